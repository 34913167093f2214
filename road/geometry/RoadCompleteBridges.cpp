/*
 * RoadCompleteBridges.cpp: the bridge step of road completion. Reference lines are walked as
 * polylines sampled from their pieces; wherever two of them (or one with itself) cross at
 * heights at least 0.5 m apart, the upper link gets a bridge over the lower road.
 */
#include "road/geometry/roadComplete.h"

#include "road/core/RoadSpline.h"
#include "road/core/roadSensObj.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadBump.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double MinHeightStep = 0.5;     /* m, lower crossings are at grade */
constexpr double SampleStep = 2.0;        /* m along curved pieces */
constexpr int    MaxSamplesPerPiece = 4096;
constexpr double EdgeWidth = 0.25;        /* m, bridge edge parts without lateral profiles */
constexpr double SameBridgeTol = 1e-6;
constexpr int    StyleStandard = 1;
constexpr const char* BridgeTexture = "Textures/Infrastructure/Concrete_01.jpg";

struct PolyPoint {
    double x, y, s;
    double len;   /* to the next point */
};

struct Polyline {
    std::vector<PolyPoint> Pts;
    double Box[4] = {0, 0, 0, 0};   /* min x, min y, max x, max y */
};

double cubicAt(const double c[4], double u) { return c[0] + u * (c[1] + u * (c[2] + u * c[3])); }

bool pieceIsStraight(const tRoadRefLinePiece* pc)
{
    constexpr double Tol = 1e-12;
    return std::fabs(pc->x[2]) < Tol && std::fabs(pc->x[3]) < Tol && std::fabs(pc->y[2]) < Tol &&
           std::fabs(pc->y[3]) < Tol;
}

/* Sample points of a reference line: the ends of every piece, and on curved pieces points
 * about every SampleStep metres in between. */
Polyline polylineOf(const tRoadRefLine& rl)
{
    Polyline pl;
    const tRoadRefLinePiece* last = nullptr;
    for (int i = 0; i < rl.Pieces.Count; ++i) {
        const auto* pc = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&rl.Pieces, i));
        if (pc == nullptr || !(pc->ds > 1e-9) || !(pc->sNext > pc->s))
            continue;
        const int n = pieceIsStraight(pc)
                          ? 1
                          : std::clamp(static_cast<int>(std::ceil(pc->ds / SampleStep)), 2,
                                       MaxSamplesPerPiece);
        for (int k = 0; k < n; ++k) {
            const double u = pc->ds * k / n;
            pl.Pts.push_back({cubicAt(pc->x, u), cubicAt(pc->y, u),
                              pc->s + (pc->sNext - pc->s) * k / n, 0});
        }
        last = pc;
    }
    if (last == nullptr)
        return pl;
    pl.Pts.push_back({cubicAt(last->x, last->ds), cubicAt(last->y, last->ds), last->sNext, 0});
    pl.Box[0] = pl.Box[2] = pl.Pts[0].x;
    pl.Box[1] = pl.Box[3] = pl.Pts[0].y;
    for (size_t k = 0; k < pl.Pts.size(); ++k) {
        PolyPoint& p = pl.Pts[k];
        p.len = k + 1 < pl.Pts.size() ? pl.Pts[k + 1].s - p.s : 0;
        pl.Box[0] = std::min(pl.Box[0], p.x);
        pl.Box[1] = std::min(pl.Box[1], p.y);
        pl.Box[2] = std::max(pl.Box[2], p.x);
        pl.Box[3] = std::max(pl.Box[3], p.y);
    }
    return pl;
}

bool boxesOverlap(const double a[4], const double b[4])
{
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

/* Segment k runs from point k-1 to point k. */
void segBox(const Polyline& pl, int k, double box[4])
{
    const PolyPoint& a = pl.Pts[k - 1];
    const PolyPoint& b = pl.Pts[k];
    box[0] = std::min(a.x, b.x);
    box[1] = std::min(a.y, b.y);
    box[2] = std::max(a.x, b.x);
    box[3] = std::max(a.y, b.y);
}

/* Tests segment ka of a against segment kb of b; at a hit, a bridge where the heights differ. */
void testSegs(tRoad* road, tRoadLink* la, const Polyline& a, int ka, tRoadLink* lb,
              const Polyline& b, int kb)
{
    double boxA[4], boxB[4];
    segBox(a, ka, boxA);
    segBox(b, kb, boxB);
    if (!boxesOverlap(boxA, boxB))
        return;
    const PolyPoint& a0 = a.Pts[ka - 1];
    const PolyPoint& b0 = b.Pts[kb - 1];
    const double P[2] = {a0.x, a0.y}, D[2] = {a.Pts[ka].x - a0.x, a.Pts[ka].y - a0.y};
    const double Q[2] = {b0.x, b0.y}, E[2] = {b.Pts[kb].x - b0.x, b.Pts[kb].y - b0.y};
    double uv[2];
    if (roadIntersectSegs(P, D, Q, E, uv) != 1)
        return;
    roadCompleteBridge(road, la, lb, D, E, a0.s + uv[0] * a0.len, b0.s + uv[1] * b0.len);
}

/* Widest lateral profile bump on each side (left, right) of the line that reaches into
 * [s0, s1]. */
void profileExtents(const tRoadRefLine& rl, double s0, double s1, double& left, double& right)
{
    if (rl.ObjLists == nullptr)
        return;
    const tRoadObjList& bumps = rl.ObjLists->Lists[OLK_Bump];
    for (int i = 0; i < bumps.Count; ++i) {
        tRoadBump* b = roadBumpOfPlace(bumps.Items[i]);
        if (b->type != OT_BumpLatProfile || b->data == nullptr)
            continue;
        if (b->Place.sRange[1] < s0 || b->Place.sRange[0] > s1)
            continue;
        const auto* lp = static_cast<const tRoadBumpLatProfile*>(b->data);
        if (lp->n < 1 || lp->tPos == nullptr)
            continue;
        const double extent = std::fabs(lp->tPos[0] - lp->tPos[lp->n - 1]);
        if (b->tRef == 1)
            left = std::max(left, extent);
        else if (b->tRef == -1)
            right = std::max(right, extent);
    }
}

/* Reading a road that was written with its bridges runs this step again: the same crossing
 * must not get a second bridge. */
bool hasBridge(const tRoadRefLine& rl, double s0, double s1, double height)
{
    if (rl.ObjLists == nullptr)
        return false;
    const tRoadObjList& list = rl.ObjLists->Lists[OLK_Bridge];
    for (int i = 0; i < list.Count; ++i) {
        const auto* o = reinterpret_cast<const tRoadSimpleObj*>(list.Items[i]);
        const tRoadBridgeParam& p = o->Bridge;
        if (std::fabs(p.sStart - s0) <= SameBridgeTol && std::fabs(p.sEnd - s1) <= SameBridgeTol &&
            std::fabs(p.extra - height) <= SameBridgeTol)
            return true;
    }
    return false;
}

} // namespace

void roadCompleteBridge(tRoad* road, tRoadLink* a, tRoadLink* b, const double da[2],
                        const double db[2], double sa, double sb)
{
    double za = 0, zb = 0;
    if (roadLinkCalcZ(a, sa, 0, &za, nullptr, nullptr) != 0 ||
        roadLinkCalcZ(b, sb, 0, &zb, nullptr, nullptr) != 0 ||
        !(std::fabs(za - zb) >= MinHeightStep))
        return;
    const bool aUp = za > zb;
    tRoadLink* U = aUp ? a : b;
    tRoadLink* D = aUp ? b : a;
    const double su = aUp ? sa : sb;
    const double sd = aUp ? sb : sa;
    const double* dU = aUp ? da : db;
    const double* dD = aUp ? db : da;
    const double h = std::fabs(za - zb);

    /* l = 1 / sin of the crossing angle, signed by the side from which the lower road comes. */
    const double cross = dD[0] * dU[1] - dD[1] * dU[0];
    const double l = std::hypot(dU[0], dU[1]) * std::hypot(dD[0], dD[1]) / cross;
    if (!std::isfinite(l) || std::fabs(l) < 1e-9)
        return;

    double left = 0, right = 0;
    if (roadLinkGetEdgesT(D, sd, &left, nullptr, &right, nullptr) != 0)
        return;
    const double e1 = l > 0 ? right : left;
    const double e2 = l > 0 ? left : right;
    const double d1 = std::max(1.0, -l * e1);
    const double d2 = std::min(-1.0, -l * e2);

    tRoadBridgeParam p{};
    p.sStart = su - d1 - h - 1;
    p.sEnd = su - d2 + h + 1;
    p.extra = h;
    if (hasBridge(U->RefLine, p.sStart, p.sEnd, p.extra))
        return;
    p.marginLeft = p.marginRight = EdgeWidth;
    profileExtents(U->RefLine, p.sStart, p.sEnd, p.marginLeft, p.marginRight);
    const double angle = (M_PI - std::asin(1.0 / l)) * 180.0 / M_PI;
    p.skewStart = p.skewEnd = angle;
    p.opt1 = p.opt2 = p.opt3 = StyleStandard;
    std::string texture = BridgeTexture;
    p.texture = texture.data();
    roadAddSensorObjectAuto(road, U->ObjId, OT_Bridge, &p);
}

void roadCompleteBridges(tRoad* road)
{
    std::vector<tRoadLink*> links;
    std::vector<Polyline> lines;
    for (int i = 0; i < road->Links.nSlots; ++i) {
        if (tRoadLink* L = road->Links.Slots[i]) {
            links.push_back(L);
            lines.push_back(polylineOf(L->RefLine));
        }
    }

    /* A link that crosses itself (a loop over or under its own start). */
    for (size_t i = 0; i < links.size(); ++i) {
        const Polyline& pl = lines[i];
        const int count = static_cast<int>(pl.Pts.size());
        if (count <= 3)
            continue;
        for (int k = 1; k <= count - 3; ++k)
            for (int m = k + 2; m <= count - 1; ++m)
                testSegs(road, links[i], pl, k, links[i], pl, m);
    }

    for (size_t i = 0; i < links.size(); ++i) {
        for (size_t j = i + 1; j < links.size(); ++j) {
            const Polyline& a = lines[i];
            const Polyline& b = lines[j];
            if (a.Pts.size() < 2 || b.Pts.size() < 2 || !boxesOverlap(a.Box, b.Box))
                continue;
            for (int ka = 1; ka < static_cast<int>(a.Pts.size()); ++ka)
                for (int kb = 1; kb < static_cast<int>(b.Pts.size()); ++kb)
                    testSegs(road, links[i], a, ka, links[j], b, kb);
        }
    }
    RoadBuilderUpdate(road, MAX_PHASES);
}
