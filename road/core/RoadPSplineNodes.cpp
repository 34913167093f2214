/*
 * Parametric-spline fits written into node lists of reference-line pieces (kind 6).
 *
 * Curved segments and point lists are fitted as parametric splines; their intervals become
 * pieces of a piece table, continuing it from one of its nodes (usually the end piece, which
 * the first interval replaces). The points are given relative to that start node.
 */
#include "road/core/RoadPSpline.h"
#include "road/core/RoadSpline.h"
#include "road/core/roadNodeList.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double Eps = 1e-9;


struct SplineDeleter {
    void operator()(tRoadPSpline* s) const { roadPSplineDelete(&s); }
};
using SplinePtr = std::unique_ptr<tRoadPSpline, SplineDeleter>;

} // namespace

int roadSplineToNodeList(tRoad* road, const double (*points)[2], const double* params,
                         const double* weights, int type, int mode, int n, int startIdx,
                         double value0, double value1, const double dir0[2], double dir1[2],
                         double offset, tRoadNodeList* list)
{
    if (points == nullptr || list == nullptr || list->Kind != NK_RefLinePoint || n < 2 ||
        n > ROAD_SPLINE_MAX_POINTS)
        return -1;
    const auto* start = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(list, startIdx));
    if (start == nullptr)
        return -1;
    const double s0 = start->s;
    double x0 = start->x[0], y0 = start->y[0];

    SplinePtr sp(roadPSplineNew(n, points, params, type, mode, weights, dir0, dir1));
    if (!sp)
        return -1;

    if (std::fabs(offset) >= Eps) {
        /* The offset curve through points moved across the first fit; the last point stays so
         * that the curve still ends where the caller asked. */
        std::vector<std::array<double, 2>> moved(static_cast<size_t>(n));
        for (int i = 0; i < n - 1; i++) {
            double p[2], tan[2];
            if (roadPSplineEval(sp.get(), sp->s[i], p, tan) < 0)
                return -1;
            moved[i] = {points[i][0] + offset * tan[1], points[i][1] - offset * tan[0]};
        }
        moved[n - 1] = {points[n - 1][0], points[n - 1][1]};
        sp.reset(roadPSplineNew(n, reinterpret_cast<const double(*)[2]>(moved.data()), params,
                                type, mode, weights, dir0, dir1));
        if (!sp)
            return -1;
        x0 -= moved[0][0];
        y0 -= moved[0][1];
    }

    const bool smoothing = type >= ROAD_SPLINE_SMOOTH_NATURAL;
    for (int i = 0; i < n - 1; i++) {
        tRoadRefLinePiece p{};
        p.id = -1;
        p.tBound[0] = value0;
        p.tBound[1] = value1;
        for (int k = 0; k < 4; k++) {
            p.x[k] = sp->x[i][k];
            p.y[k] = sp->y[i][k];
        }
        p.x[0] += x0;
        p.y[0] += y0;
        roadPieceSetNormals(&p);
        if (roadNodeListInsert(road, list, s0 + sp->s[i], &p, -1) < 0)
            return -1;
    }

    /* The closing piece: a smoothing fit need not pass through the last point, so it closes
     * where its curve ends; the interpolating ones end at the last point itself. */
    double end[2] = {points[n - 1][0], points[n - 1][1]};
    if (smoothing) {
        const double u = sp->s[n - 1] - sp->s[n - 2];
        const double* rx = sp->x[n - 2];
        const double* ry = sp->y[n - 2];
        end[0] = rx[0] + u * (rx[1] + u * (rx[2] + u * rx[3]));
        end[1] = ry[0] + u * (ry[1] + u * (ry[2] + u * ry[3]));
    }
    double e[2] = {0.0, 0.0};
    if (dir1 != nullptr) {
        const double len = std::hypot(dir1[0], dir1[1]);
        if (len > 0.0 && std::isfinite(len)) {
            dir1[0] /= len;
            dir1[1] /= len;
            e[0] = dir1[0];
            e[1] = dir1[1];
        }
    }
    tRoadRefLinePiece last{};
    last.id = -1;
    last.tBound[0] = 1e9;
    last.tBound[1] = -1e9;
    last.x[0] = end[0] + x0;
    last.x[1] = e[0];
    last.y[0] = end[1] + y0;
    last.y[1] = e[1];
    roadPieceSetNormals(&last);
    if (roadNodeListInsert(road, list, s0 + sp->s[n - 1], &last, -1) < 0)
        return -1;
    return 0;
}
