/*
 * Segment geometry: the exact end pose, length and trimming of each segment kind, and the
 * Fresnel integrals of the clothoid.
 *
 * Everything here works on one segment record; nothing reads the piece table. The end formulas
 * are the closed forms of the curves the update samples, so a chain of segments laid forward
 * with roadSegGetEnd ends where the built piece table ends.
 */
#include "road/geometry/roadRefLine.h"
#include "road/core/RoadPSpline.h"
#include "road/core/roadUpd.h"
#include "road/roadLib.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr double Eps = 1e-9;
constexpr double DegToRad = M_PI / 180.0;
constexpr int NFresnel = 34;

/* Series coefficients in z = a^4: C = A·a·Σ c_n z^n, S = A·a³·Σ s_n z^n. */
constexpr std::array<double, NFresnel> fresnelCoef(bool sine)
{
    std::array<double, NFresnel> c{};
    double fact = 1.0;   /* (2n)! for C, (2n+1)! for S */
    double pow = 1.0;    /* 4^n for C, 2^(2n+1) for S */
    if (sine) {
        fact = 1.0;
        pow = 2.0;
    }
    for (int n = 0; n < NFresnel; ++n) {
        if (n > 0) {
            if (sine)
                fact *= static_cast<double>(2 * n) * static_cast<double>(2 * n + 1);
            else
                fact *= static_cast<double>(2 * n - 1) * static_cast<double>(2 * n);
            pow *= 4.0;
        }
        const double sign = (n % 2 == 0) ? 1.0 : -1.0;
        const double odd = sine ? 4.0 * n + 3.0 : 4.0 * n + 1.0;
        c[static_cast<size_t>(n)] = sign / (fact * pow * odd);
    }
    return c;
}

constexpr auto CoefC = fresnelCoef(false);
constexpr auto CoefS = fresnelCoef(true);

/* Horner's scheme unrolled at compile time: the series is one fixed nested polynomial. */
template <size_t... I>
inline double nested(const std::array<double, NFresnel>& c, double z, std::index_sequence<I...>)
{
    double r = 0.0;
    ((r = r * z + c[NFresnel - 1 - I]), ...);
    return r;
}

inline double series(const std::array<double, NFresnel>& c, double z)
{
    return nested(c, z, std::make_index_sequence<NFresnel>{});
}

void rotate(const double in[2], double angle, double out[2])
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double x = in[0], y = in[1];
    out[0] = c * x - s * y;
    out[1] = s * x + c * y;
}

void normalise(double v[2])
{
    const double l = std::hypot(v[0], v[1]);
    if (l >= Eps) {
        v[0] /= l;
        v[1] /= l;
    }
}

bool isLeft(int kind) { return kind == ST_TurnLeft || kind == ST_ClothLeft; }

/* A of a clothoid from its radii and its angle in degrees. */
double clothA(double r1, double r2, double angleDeg)
{
    const double theta = angleDeg * DegToRad;
    return r1 * r2 * std::sqrt(2.0 * theta / std::fabs(r1 * r1 - r2 * r2));
}

/* Pose at the end of a straight, turn or clothoid laid forward from (pos, dir). */
int layForward(const tRoadSegment* seg, double pos[2], double dir[2])
{
    const double* P = seg->P;
    const double v = isLeft(seg->Kind) ? 1.0 : -1.0;
    switch (seg->Kind) {
    case ST_Straight:
        pos[0] += P[0] * dir[0];
        pos[1] += P[0] * dir[1];
        return 0;
    case ST_TurnLeft:
    case ST_TurnRight: {
        double u[2] = {dir[0], dir[1]};
        normalise(u);
        const double R = P[0], theta = P[1] * DegToRad;
        const double a = R * std::sin(theta), b = v * R * (1.0 - std::cos(theta));
        pos[0] += a * u[0] - b * u[1];
        pos[1] += a * u[1] + b * u[0];
        rotate(u, v * theta, dir);
        return 0;
    }
    case ST_ClothLeft:
    case ST_ClothRight: {
        const double r1 = P[0], r2 = P[1];
        const double A = clothA(r1, r2, P[2]);
        const double l1 = A * A / r1, l2 = A * A / r2;
        if (!std::isfinite(A) || A <= 0 || !std::isfinite(l1) || !std::isfinite(l2))
            return -1;
        const double dC = roadFresnelC(l2, A) - roadFresnelC(l1, A);
        const double dS = roadFresnelS(l2, A) - roadFresnelS(l1, A);
        const double phi = v * l1 / (2.0 * r1);
        const double cp = std::cos(phi), sp = std::sin(phi);
        double X, Y;
        if (r2 <= r1) {
            X = dC * cp + v * dS * sp;
        } else {
            X = -dC * cp - v * dS * sp;
        }
        Y = -dC * sp + v * dS * cp;
        const double u[2] = {dir[0], dir[1]};
        pos[0] += X * u[0] - Y * u[1];
        pos[1] += X * u[1] + Y * u[0];
        rotate(u, v * P[2] * DegToRad, dir);
        normalise(dir);
        return 0;
    }
    default:
        return -1;
    }
}

/* The points of a point-list segment in their fit order. */
std::vector<std::array<double, 2>> pointListPoints(const tRoadSegment* seg)
{
    std::vector<const tRoadNode2D*> nodes;
    for (int i = 0; i < seg->Points.Count; ++i) {
        const auto* n = static_cast<const tRoadNode2D*>(roadNodeListGet(&seg->Points, i));
        if (n != nullptr)
            nodes.push_back(n);
    }
    if ((seg->Flags & ROAD_SEG_OWN_S) != 0) {
        std::stable_sort(nodes.begin(), nodes.end(), [](const tRoadNode2D* a,
                                                        const tRoadNode2D* b) {
            return a->Position < b->Position;
        });
    }
    std::vector<std::array<double, 2>> pts;
    pts.reserve(nodes.size());
    for (const auto* n : nodes)
        pts.push_back({n->x, n->y});
    return pts;
}

int pointListEnd(tRoad* road, tRoadSegment* seg, int reverse, double pos[2], double dir[2])
{
    const auto pts = pointListPoints(seg);
    if (pts.empty())
        return -1;
    const auto& last = pts.back();
    double end[2];
    if (seg->P[2] == 0) {
        end[0] = pos[0] + last[0];
        end[1] = pos[1] + last[1];
    } else {
        /* Absolute points are relative to the junction position on a junction line. */
        end[0] = seg->Origin[0] + last[0];
        end[1] = seg->Origin[1] + last[1];
    }
    const double given[2] = {pos[0], pos[1]};
    const double givenDir[2] = {dir[0], dir[1]};
    pos[0] = end[0];
    pos[1] = end[1];
    if (!reverse) {
        dir[0] = seg->P[0];
        dir[1] = seg->P[1];
        return 0;
    }
    dir[0] = -seg->P[0];
    dir[1] = -seg->P[1];
    seg->P[0] = givenDir[0];
    seg->P[1] = givenDir[1];
    roadPointListReverse(road, &seg->Points, given);
    return 0;
}

} // namespace

/* ---------------- Fresnel integrals ---------------- */

double roadFresnelC(double x, double A)
{
    const double a = x / A;
    const double a2 = a * a;
    return A * a * series(CoefC, a2 * a2);
}

double roadFresnelS(double x, double A)
{
    const double a = x / A;
    const double a2 = a * a;
    return A * a * a2 * series(CoefS, a2 * a2);
}

/* ---------------- Length, end, trim ---------------- */

double roadSegCalcLength(tRoad* road, tRoadSegment* seg)
{
    if (seg == nullptr)
        return -1;
    const double* P = seg->P;
    switch (seg->Kind) {
    case ST_Straight:
        return P[0];
    case ST_TurnLeft:
    case ST_TurnRight:
        return P[0] * P[1] * DegToRad;
    case ST_ClothLeft:
    case ST_ClothRight:
        return std::fabs(P[5] - P[4]);
    case ST_PointList: {
        /* Fitted pieces present: the length the update measured on them. */
        if ((seg->Flags & ROAD_SEG_LOCAL_PIECES) != 0)
            return seg->Length;
        const auto pts = pointListPoints(seg);
        for (int i = 0; i < seg->Points.Count; ++i) {
            const auto* n = static_cast<const tRoadNodeHead*>(roadNodeListGet(&seg->Points, i));
            if (n != nullptr && n->Id >= 0 && road != nullptr)
                roadUpdMarkDependants(road, roadObjEntry(road, n->Id));
        }
        if (pts.size() < 2)
            return -1;
        const double dir1[2] = {P[0], P[1]};
        double* s = roadSplineArcParams(static_cast<int>(pts.size()),
                                        reinterpret_cast<const double(*)[2]>(pts.data()), P[3],
                                        static_cast<int>(P[4]), nullptr, dir1);
        if (s == nullptr)
            return -1;
        const double len = s[pts.size() - 1];
        free(s);
        return len;
    }
    case ST_File:
        return roadSegFileCalcLength(road, seg);
    default:
        return -1;
    }
}

int roadSegGetEnd(tRoad* road, tRoadSegment* seg, int reverse, double pos[2], double dir[2])
{
    if (seg == nullptr || pos == nullptr || dir == nullptr)
        return -1;
    if (seg->Kind == ST_PointList)
        return pointListEnd(road, seg, reverse, pos, dir);
    if (seg->Kind < ST_Straight || seg->Kind > ST_ClothRight)
        return -1;
    if (!reverse)
        return layForward(seg, pos, dir);

    /* Travel backwards from the given end: the segment read in that direction, then turned
     * into the form that leads forward to the given pose. */
    double p[2] = {pos[0], pos[1]};
    double d[2] = {-dir[0], -dir[1]};
    if (layForward(seg, p, d) != 0)
        return -1;
    pos[0] = p[0];
    pos[1] = p[1];
    dir[0] = -d[0];
    dir[1] = -d[1];
    roadSegTurnRound(seg);
    return 0;
}

void roadSegTurnRound(tRoadSegment* seg)
{
    switch (seg->Kind) {
    case ST_TurnLeft: seg->Kind = ST_TurnRight; break;
    case ST_TurnRight: seg->Kind = ST_TurnLeft; break;
    case ST_ClothLeft:
    case ST_ClothRight:
        seg->Kind = seg->Kind == ST_ClothLeft ? ST_ClothRight : ST_ClothLeft;
        std::swap(seg->P[0], seg->P[1]);
        std::swap(seg->P[4], seg->P[5]);
        break;
    default: break;
    }
}

namespace {

/* Trims d off the start (atStart) or the end. Works on a copy: a refused trim leaves the
 * segment as it was, so the next update does not build from half-changed values. */
int trim(tRoadSegment* seg, double d, bool atStart)
{
    if (seg == nullptr || seg->Kind < ST_Straight || seg->Kind > ST_ClothRight)
        return -1;
    double P[8];
    std::copy(seg->P, seg->P + 8, P);
    switch (seg->Kind) {
    case ST_Straight:
        P[0] -= d;
        break;
    case ST_TurnLeft:
    case ST_TurnRight:
        P[1] -= d / P[0] / DegToRad;
        break;
    default: {
        double r1 = P[0], r2 = P[1];
        double A = clothA(r1, r2, P[2]);
        const double l1 = A * A / r1, l2 = A * A / r2;
        if (atStart)
            r1 = A * A / (r1 > r2 ? l1 + d : l1 - d);
        else
            r2 = A * A / (r1 > r2 ? l2 - d : l2 + d);
        const double angle = A * A * std::fabs(r1 * r1 - r2 * r2) / (2.0 * r1 * r1 * r2 * r2);
        const double angleDeg = angle / DegToRad;
        A = clothA(r1, r2, angleDeg);
        const double n1 = A * A / r1, n2 = A * A / r2;
        if (!std::isfinite(A) || A <= 0 || !(r1 > 0) || !(r2 > 0) || !std::isfinite(n1) ||
            !std::isfinite(n2) || std::max(n1, n2) / A > 7.0)
            return -1;
        P[0] = r1;
        P[1] = r2;
        P[2] = angleDeg;
        P[3] = A;
        P[4] = n1;
        P[5] = n2;
        break;
    }
    }
    std::copy(P, P + 8, seg->P);
    if (atStart)
        seg->s0 += d;
    seg->Length -= d;
    return 0;
}

} // namespace

int roadSegTrimStart(tRoadSegment* seg, double d) { return trim(seg, d, true); }
int roadSegTrimEnd(tRoadSegment* seg, double d) { return trim(seg, d, false); }

/* ---------------- Lookup ---------------- */

tRoadSegment* roadRefLineFindSeg(const tRoadRefLine* rl, double s)
{
    if (rl == nullptr)
        return nullptr;
    for (tRoadSegment* seg = rl->FirstSeg; seg != nullptr; seg = seg->Next) {
        if (s >= seg->s0 - Eps && s < seg->s0 + seg->Length - Eps)
            return seg;
    }
    return nullptr;
}

int roadSegIsAutoConnect(const tRoadSegment* seg)
{
    return seg != nullptr && seg->Kind == ST_Connect && std::fabs(seg->P[5] - 1.0) <= Eps ? 1 : 0;
}
