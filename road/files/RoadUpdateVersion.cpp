/*
 * Positions of version-5 road files. Those files measured s along a smooth curve through the
 * points of a reference line, each piece between two points taken as a circular arc; today s is
 * the length along the line's cubic pieces. Straights and turns agree in both measures, so only
 * links with other segments move their positions.
 *
 * Per link an s map holds the older s of every point of the piece table (node i for point i);
 * a position is found in the map's interval and carried over linearly to the same interval of
 * the pieces. A link whose map does not match its pieces keeps its positions.
 */
#include "road/files/roadUpdate.h"

#include "road/core/roadObjOps.h"
#include "road/core/roadSensObj.h"
#include "road/core/roadUpd.h"
#include "road/eval/roadLegacyRoute.h"
#include "road/eval/roadMarker.h"
#include "road/geometry/roadBump.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/geometry/roadZProfile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double Eps = 1e-9;
constexpr double DropDistSq = 0.000225;   /* m^2: points 0.015 m apart or less are one point */
constexpr double NotGiven = -999.0;

struct Vec {
    double x, y;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double norm(Vec a) { return std::sqrt(dot(a, a)); }

bool notGiven(double v) { return std::fabs(v - NotGiven) <= Eps; }

const tRoadRefLinePiece* piece(const tRoadNodeList* poly, int i)
{
    return static_cast<const tRoadRefLinePiece*>(roadNodeListGet(poly, i));
}

Vec pointOf(const tRoadNodeList* poly, int i)
{
    const tRoadRefLinePiece* p = piece(poly, i);
    return {p->x[0], p->y[0]};
}

/* Index of the piece point at s, -1 when s is no point of the table. */
int pointAt(const tRoadNodeList* poly, double s)
{
    const int i = roadNodeListFind(poly, s, -1, nullptr);
    if (i < 0)
        return -1;
    if (std::fabs(piece(poly, i)->s - s) <= Eps)
        return i;
    if (i + 1 < poly->Count && std::fabs(piece(poly, i + 1)->s - s) <= Eps)
        return i + 1;
    return -1;
}

/* Ratio of arc to chord for the chord x followed by y: the angle psi between x and x + y over
 * its sine (1 for a straight continuation). */
double arcFactor(Vec x, Vec y)
{
    const Vec xy = x + y;
    const double d = dot(x, xy);
    const double cos2 = d * d / (dot(xy, xy) * dot(x, x));
    if (std::fabs(cos2 - 1.0) <= Eps)
        return 1.0;
    const double sinPsi = std::sqrt(1.0 - cos2);
    double psi = std::asin(sinPsi);
    if (d < 0)
        psi = M_PI - psi;
    return psi / sinPsi;
}

/* Appends the older s of one segment's points (after the first) to the map; false when the
 * segment ends the map early. */
bool mapSegment(const std::vector<Vec>& pts, tRoadSMap* map)
{
    const double base = map->OldS.back();
    if (pts.size() == 2) {
        map->OldS.push_back(base + norm(pts[1] - pts[0]));
        return true;
    }
    std::vector<Vec> q{pts[0]};
    for (size_t i = 1; i < pts.size(); ++i) {
        const Vec d = pts[i] - q.back();
        if (dot(d, d) > DropDistSq)
            q.push_back(pts[i]);
    }
    if (q.size() == 2) {
        map->OldS.push_back(base + norm(pts[1] - pts[0]));
        return true;
    }
    if (q.size() < 2)
        return true;
    const size_t n = q.size();
    std::vector<Vec> c(n + 1);
    for (size_t k = 1; k < n; ++k)
        c[k] = q[k] - q[k - 1];
    const Vec closing = q[n - 1] - q[0];
    if (std::fabs(closing.x) <= Eps && std::fabs(closing.y) <= Eps) {
        c[0] = c[n - 1];
        c[n] = c[1];
    } else {
        /* Each ghost chord mirrors its neighbour's neighbour about the neighbour. */
        c[0] = 2.0 * (dot(c[1], c[2]) / dot(c[1], c[1])) * c[1] - c[2];
        c[n] = 2.0 * (dot(c[n - 1], c[n - 2]) / dot(c[n - 1], c[n - 1])) * c[n - 1] - c[n - 2];
    }
    double sum = base;
    for (size_t k = 1; k < n; ++k) {
        const double len = norm(c[k]);
        if (len < Eps)
            return false;
        const double f = (arcFactor(c[k - 1], c[k]) + arcFactor(c[k], c[k + 1])) / 2.0;
        const Vec next = c[k] + c[k + 1];
        sum += std::isnan(f) || len * len * dot(next, next) < Eps ? len : len * f;
        map->OldS.push_back(sum);
    }
    return true;
}

/* Interval i of a sorted list of values that holds v (tolerance 1e-9), -1 outside. */
int intervalOf(const std::vector<double>& s, double v)
{
    const size_t n = s.size();
    if (n < 2 || v < s.front() - Eps || v > s.back() + Eps)
        return -1;
    const auto it = std::upper_bound(s.begin(), s.end(), v);
    size_t i = it == s.begin() ? 0 : static_cast<size_t>(it - s.begin()) - 1;
    return static_cast<int>(std::min(i, n - 2));
}

/* Old s to current s inside interval i of the map. */
double oldToNew(const tRoadSMap& map, const tRoadNodeList* poly, int i, double a)
{
    const double o0 = map.OldS[static_cast<size_t>(i)];
    const double oLen = map.OldS[static_cast<size_t>(i) + 1] - o0;
    const double s0 = piece(poly, i)->s, len = piece(poly, i + 1)->s - s0;
    return oLen > 0 ? (a - o0) / oLen * len + s0 : s0;
}

/* Current s to old s; -1 when v is outside the pieces. */
int newToOld(const tRoadSMap& map, const tRoadNodeList* poly, double v, double* old)
{
    if (std::fabs(v) < Eps) {
        *old = 0;
        return 0;
    }
    const int i = roadNodeListFind(poly, v, -1, nullptr);
    if (i < 0 || i + 1 >= poly->Count || static_cast<size_t>(i) + 1 >= map.OldS.size())
        return -1;
    const double s0 = piece(poly, i)->s, len = piece(poly, i + 1)->s - s0;
    const double o0 = map.OldS[static_cast<size_t>(i)];
    const double oLen = map.OldS[static_cast<size_t>(i) + 1] - o0;
    *old = len > 0 ? (v - s0) / len * oLen + o0 : o0;
    return 0;
}

/* An absolute old s (profile nodes, lane-section starts) into the current measure; -1 when it
 * is not in the map. Negative values and values near 0 become 0. */
int mapAbsolute(const tRoadSMap& map, const tRoadNodeList* poly, double s, double* out)
{
    const double a = std::min(s, map.OldS.back());
    if (s < 0 || std::fabs(a) < Eps) {
        *out = 0;
        return 0;
    }
    const int i = intervalOf(map.OldS, a);
    if (i < 0)
        return -1;
    *out = oldToNew(map, poly, i, a);
    return 0;
}

/* The lane code an object of the lists measures t from, NULL for objects without one (and for
 * lateral profiles, whose field names a side). */
int32_t* laneRefOf(tRoadObj* e)
{
    void* r = e->Record;
    switch (e->Type) {
    case OT_BumpBeam: case OT_BumpCone: case OT_BumpFriction: case OT_BumpMesh:
    case OT_BumpWave: return &static_cast<tRoadBump*>(r)->tRef;
    case OT_Mount: return &static_cast<tRoadMount*>(r)->P.tRef;
    case OT_TrfBarrier: return &static_cast<tRoadLineObj*>(r)->B.tRef;
    case OT_RoadMarking: return &static_cast<tRoadLineObj*>(r)->M.tRef;
    case OT_RoadPainting: return &static_cast<tRoadSimpleObj*>(r)->Paint.tRef;
    case OT_GuidePost: return &static_cast<tRoadSimpleObj*>(r)->Post.laneRef;
    case OT_SignPlate: return &static_cast<tRoadSimpleObj*>(r)->Plate.tRef;
    case OT_TreeStrip: return &static_cast<tRoadSimpleObj*>(r)->Tree.laneRef;
    case OT_Geometry: return &static_cast<tRoadGeoObj*>(r)->P.laneRef;
    case OT_RoadSurface: return &static_cast<tRoadSurface*>(r)->P.tRef;
    default: break;
    }
    if (roadMarkerIsType(e->Type))
        return &static_cast<tRoadMarker*>(r)->tRef;
    return nullptr;
}

/* Lists whose objects are positioned on their own even when they name an object. */
bool listAlwaysOwn(int kind)
{
    return kind == OLK_Marker || kind == OLK_TrfSign || kind == OLK_TrfLight ||
           kind == OLK_TreeStrip || kind == OLK_GuidePost || kind == OLK_Bridge ||
           kind == OLK_Tunnel;
}

/* Calls fn(entry, place, listKind) for every object of the lists 0..13 of a reference line. */
template <class Fn>
void forEachListObject(tRoad* road, tRoadRefLine* rl, Fn fn)
{
    if (rl->ObjLists == nullptr)
        return;
    for (int k = OLK_Bump; k <= OLK_Tunnel; ++k) {
        const tRoadObjList& list = rl->ObjLists->Lists[k];
        /* A copy: nothing here adds or removes objects, but the list may be resorted. */
        std::vector<tRoadObjPlace*> items(list.Items, list.Items + list.Count);
        for (tRoadObjPlace* p : items) {
            tRoadObj* e = p != nullptr ? roadObjEntry(road, p->ObjId) : nullptr;
            if (e == nullptr || e->Record == nullptr)
                continue;
            tRoadObjSPlace sp = {};
            if (roadObjOpSPlace(road, e, &sp) != 0)
                continue;
            fn(e, p, k, sp);
        }
    }
}

bool dependsOnOther(const tRoadObjSPlace& sp)
{
    return sp.DependsOn != nullptr && *sp.DependsOn != -1;
}

/* Step of the objects' lateral reference: "no lane" was 0 in those files, it is 100 now. */
void updateLaneRefs(tRoad* road, tRoadRefLine* rl)
{
    forEachListObject(road, rl, [](tRoadObj* e, tRoadObjPlace*, int k, const tRoadObjSPlace& sp) {
        if (k == OLK_RoadMarking || k == OLK_TreeStrip)
            return;
        if (!listAlwaysOwn(k) && dependsOnOther(sp))
            return;
        int32_t* ref = laneRefOf(e);
        if (ref != nullptr && *ref == 0)
            *ref = 100;
    });
}

struct LinkCtx {
    tRoad* road;
    tRoadLink* link;
    const tRoadSMap& map;
    const tRoadNodeList* poly;
    double E[2];
    double P[2];
};

void convertProfiles(const LinkCtx& c)
{
    static const char* const Names[3] = {"elevation profile", "slope profile", "camber profile"};
    for (int k = 0; k < 3; ++k) {
        tRoadZProfile* zp = c.link->ZProfile[k];
        if (zp == nullptr)
            continue;
        tRoadNodeList& nodes = zp->Nodes;
        for (int i = 0; i < nodes.Count; ++i) {
            auto* n = static_cast<tRoadNode1D*>(roadNodeListGet(&nodes, i));
            if (n == nullptr || n->RefObj == ROAD_NODE_AUTO_REF || notGiven(n->sOffset))
                continue;
            double s = 0;
            if (mapAbsolute(c.map, c.poly, n->sOffset, &s) != 0) {
                roadMsgAdd(c.road, -2, ROAD_MSG_WARN,
                           "Combat 50 - failed to calculate s for %s node[%d/%d] s=%f\n",
                           Names[k], i, nodes.Count, n->sOffset);
                continue;
            }
            n->sOffset = s;
            if (n->sRefKind == 0)
                n->Head.s = s;
        }
        roadNodeListResort(c.road, &nodes);
    }
}

void convertLatOffset(const LinkCtx& c)
{
    if (c.link->LatOffset == nullptr)
        return;
    tRoadNodeList& nodes = c.link->LatOffset->Nodes;
    for (int i = 0; i < nodes.Count; ++i) {
        auto* n = static_cast<tRoadNode1D*>(roadNodeListGet(&nodes, i));
        if (n == nullptr || notGiven(n->sOffset))
            continue;
        double s = 0;
        if (roadUpdateConvertS(n->sRefKind, c.map, c.E, n->sOffset, c.poly, c.P, &s) != 0) {
            roadMsgAdd(c.road, -2, ROAD_MSG_WARN,
                       "Combat 50 - failed to calculate s for lateral offset node[%d/%d] s=%f\n",
                       i, nodes.Count, n->sOffset);
            continue;
        }
        n->sOffset = s;
        if (n->sRefKind == 0)
            n->Head.s = s;
    }
    roadNodeListResort(c.road, &nodes);
}

void convertObjects(const LinkCtx& c)
{
    forEachListObject(c.road, &c.link->RefLine,
                      [&c](tRoadObj* e, tRoadObjPlace*, int k, const tRoadObjSPlace& sp) {
        if (!listAlwaysOwn(k) && dependsOnOther(sp))
            return;
        for (int j = 0; j < 2; ++j) {
            if (sp.s[j] == nullptr || notGiven(*sp.s[j]))
                continue;
            const int kind = sp.sRef[j] != nullptr ? *sp.sRef[j] : 0;
            double s = 0;
            if (roadUpdateConvertS(kind, c.map, c.E, *sp.s[j], c.poly, c.P, &s) != 0) {
                if (j == 0)
                    return;   /* the object keeps all its positions */
                break;        /* it keeps its old end s */
            }
            *sp.s[j] = s;
        }
        if (k == OLK_RoadMarking || k == OLK_TreeStrip)
            return;
        int32_t* ref = laneRefOf(e);
        if (ref != nullptr && *ref == 0)
            *ref = 100;
    });
}

/* Lane sections: starts into the current measure, widths and section offsets scaled by the
 * section's length ratio. Returns the factors by section object id, for the objects that depend
 * on a section or lane. */
struct SectionScale {
    int ObjId;
    double OldStart;
    double Factor;
};

std::vector<SectionScale> convertLaneSections(const LinkCtx& c)
{
    std::vector<SectionScale> out;
    std::vector<tRoadLaneSection*> secs;
    for (tRoadLaneSection* ls = c.link->FirstLaneSection; ls != nullptr; ls = ls->Next)
        secs.push_back(ls);
    const size_t n = secs.size();
    std::vector<double> oldStart(n), newStart(n);
    for (size_t i = 0; i < n; ++i) {
        oldStart[i] = secs[i]->s0;
        newStart[i] = secs[i]->s0;
        if (i > 0 && !notGiven(secs[i]->s0)) {
            double s = 0;
            if (mapAbsolute(c.map, c.poly, secs[i]->s0, &s) == 0)
                newStart[i] = s;
        }
    }
    const double newTotal = c.link->RefLine.Length, oldTotal = c.map.OldS.back();
    for (size_t i = 0; i < n; ++i) {
        tRoadLaneSection* ls = secs[i];
        const double ln = (i + 1 < n ? newStart[i + 1] : newTotal) - newStart[i];
        const double lo = (i + 1 < n ? oldStart[i + 1] : oldTotal) - oldStart[i];
        const double f = std::fabs(lo) > Eps ? ln / lo : 1.0;
        ls->s0 = newStart[i];
        out.push_back({ls->ObjId, oldStart[i], f});
        for (int side = 0; side < 2; ++side) {
            for (int j = 0; j < ls->nLanes[side]; ++j) {
                tRoadLane* lane = ls->Lanes[side][j];
                if (lane == nullptr)
                    continue;
                tRoadNodeList& w = lane->WidthNodes;
                bool afterPoly = false;
                for (int q = 0; q < w.Count; ++q) {
                    auto* nd = static_cast<tRoadNode1D*>(roadNodeListGet(&w, q));
                    const bool poly = nd->Interp == NI_Poly;
                    if (!poly && !afterPoly && nd->RefObj != ROAD_NODE_AUTO_REF) {
                        nd->sOffset *= f;
                        nd->Head.s *= f;
                    }
                    afterPoly = poly;
                }
                roadNodeListResort(c.road, &w);
            }
        }
        if (ls->LatOffset != nullptr) {
            tRoadNodeList& o = ls->LatOffset->Nodes;
            for (int q = 0; q < o.Count; ++q) {
                auto* nd = static_cast<tRoadNode1D*>(roadNodeListGet(&o, q));
                if (nd->RefObj == ROAD_NODE_AUTO_REF)
                    continue;
                nd->sOffset *= f;
                nd->Head.s *= f;
            }
            roadNodeListResort(c.road, &o);
        }
    }
    return out;
}

/* The lane section an object measured on another object takes its factor from: the section it
 * is measured on, that of its lane, else the one that holds its start on the line. */
double dependentFactor(tRoad* road, const std::vector<SectionScale>& secs, int dependsOn,
                       double sStart)
{
    if (secs.empty())
        return 1.0;
    int secId = -1;
    if (const tRoadObj* d = roadObjEntry(road, dependsOn); d != nullptr) {
        if (d->Type == OT_LaneSection)
            secId = d->Id;
        else if (d->Type == OT_Lane && d->Record != nullptr)
            secId = static_cast<const tRoadLane*>(d->Record)->LaneSectionId;
    }
    for (const SectionScale& s : secs) {
        if (s.ObjId == secId)
            return s.Factor;
    }
    const SectionScale* best = &secs.front();
    for (const SectionScale& s : secs) {
        if (s.OldStart <= sStart + Eps)
            best = &s;
    }
    return best->Factor;
}

void convertDependants(const LinkCtx& c, const std::vector<SectionScale>& secs)
{
    forEachListObject(c.road, &c.link->RefLine,
                      [&](tRoadObj*, tRoadObjPlace* p, int k, const tRoadObjSPlace& sp) {
        if (listAlwaysOwn(k) || !dependsOnOther(sp))
            return;
        const double f = dependentFactor(c.road, secs, *sp.DependsOn, p->sRange[0]);
        for (double* s : sp.s) {
            if (s != nullptr && !notGiven(*s))
                *s *= f;
        }
    });
}

/* Junction entries of a link in both measures, kept for the routes of the older model. */
struct Entries {
    double E[2] = {0, 0};
    double P[2] = {0, 0};
};

void updateLink(tRoad* road, int idx, tRoadLink* link, tRoadSMap& map, Entries& ent)
{
    RoadBuilderUpdate(road, MAX_PHASES);
    tRoadRefLine* rl = &link->RefLine;
    const tRoadNodeList* poly = &rl->Pieces;
    roadUpdateBuildSMap(rl, &map);
    if (map.OldS.empty() || static_cast<int>(map.OldS.size()) != poly->Count) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Failed to convert positions to 6.0\n");
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Updating file - update of link %d failed", idx);
        map.OldS.clear();
        return;
    }
    LinkCtx c = {road, link, map, poly, {0, 0},
                 {link->End[0].sJuncEntry[0], link->End[1].sJuncEntry[0]}};
    if (newToOld(map, poly, c.P[0], &c.E[0]) == 0)
        newToOld(map, poly, c.P[1], &c.E[1]);
    ent = {{c.E[0], c.E[1]}, {c.P[0], c.P[1]}};

    bool curved = false;
    for (tRoadSegment* seg = rl->FirstSeg; seg != nullptr; seg = seg->Next)
        curved = curved || seg->Kind > ST_TurnRight;
    if (!curved || std::fabs(rl->Length - map.OldS.back()) <= Eps) {
        updateLaneRefs(road, rl);
        return;
    }
    convertProfiles(c);
    convertLatOffset(c);
    convertObjects(c);
    const std::vector<SectionScale> secs = convertLaneSections(c);
    convertDependants(c, secs);
}

/* The course nodes that a version-5 file gave the older model's routes: along the usable part of
 * an element's link they scale with its length, behind it (in the junction) they keep their
 * distance from its end. Nodes the model added itself are left alone. */
void updateLegacyCourses(tRoad* road, const std::vector<Entries>& ents)
{
    for (int r = 0; r < road->OldRoutes.nSlots; ++r) {
        tRoadLegacyRoute* route = road->OldRoutes.Slots != nullptr ? road->OldRoutes.Slots[r]
                                                                    : nullptr;
        if (route == nullptr)
            continue;
        for (int i = 0; i < route->Elems.Count; ++i) {
            tRoadLegacyRouteElem* e = roadLegacyRouteElem(route, i);
            if (e == nullptr || e->Link == nullptr || e->Link->LinkId < 0 ||
                static_cast<size_t>(e->Link->LinkId) >= ents.size())
                continue;
            const Entries& en = ents[static_cast<size_t>(e->Link->LinkId)];
            const double a = en.E[1] - en.E[0], t = en.P[1] - en.P[0];
            /* A link whose map failed has no older entries: its nodes stay. */
            if (std::fabs(a) < Eps)
                continue;
            for (int j = 0; j < e->Path.Count; ++j) {
                tRoadLegacyPathNode* n = roadLegacyPathNode(e, j);
                if (n == nullptr || n->GivenS < 0)
                    continue;
                const double sNew = n->Head.s <= a + Eps ? n->Head.s * t / a : n->Head.s - a + t;
                n->GivenS = n->Head.s <= a + Eps ? n->GivenS * t / a : sNew;
                n->Head.s = sNew;
            }
            roadNodeListResort(road, &e->Path);
        }
    }
}

} // namespace

void roadUpdateBuildSMap(const tRoadRefLine* rl, tRoadSMap* map)
{
    map->OldS.clear();
    const tRoadNodeList* poly = &rl->Pieces;
    if (poly->Count <= 0)
        return;
    map->OldS.push_back(0.0);
    for (const tRoadSegment* seg = rl->FirstSeg; seg != nullptr; seg = seg->Next) {
        const int b = pointAt(poly, seg->s0);
        const int c = seg->Next != nullptr ? pointAt(poly, seg->Next->s0) : poly->Count - 1;
        if (b < 0 || c < 0 || c <= b)
            return;
        /* The pieces pass through the points of a point list, so the piece points stand for
         * them in every kind of segment. */
        std::vector<Vec> pts;
        pts.reserve(static_cast<size_t>(c - b + 1));
        for (int i = b; i <= c; ++i)
            pts.push_back(pointOf(poly, i));
        if (!mapSegment(pts, map))
            return;
    }
}

int roadUpdateConvertS(int kind, const tRoadSMap& map, const double E[2], double x,
                       const tRoadNodeList* poly, const double P[2], double* out)
{
    if (kind < 0 || kind > 3 || map.OldS.empty() || poly == nullptr || poly->Count <= 0)
        return -1;
    const double lo = map.OldS.back();
    const double ln = piece(poly, poly->Count - 1)->s;
    double a = 0;
    switch (kind) {
    case 0: a = x; break;
    case 1: a = lo - x; break;
    case 2: a = x + E[0]; break;
    default: a = E[1] - x; break;
    }
    if (a < 0) {
        /* Before the start of the line: the value that names the start. */
        switch (kind) {
        case 0: *out = 0; break;
        case 1: *out = ln; break;
        case 2: *out = -P[0]; break;
        default: *out = P[1]; break;
        }
        return 0;
    }
    a = std::min(a, lo);
    double b = 0;
    if (std::fabs(a) >= Eps) {
        const int i = intervalOf(map.OldS, a);
        if (i < 0 || i + 1 >= poly->Count)
            return -1;
        b = oldToNew(map, poly, i, a);
    }
    switch (kind) {
    case 0: *out = b; break;
    case 1: *out = ln - b; break;
    case 2: *out = b - P[0]; break;
    default: *out = P[1] - b; break;
    }
    return 0;
}

void roadUpdateFileVersion(tRoad* road)
{
    if (road == nullptr)
        return;
    roadMsgAdd(road, -2, ROAD_MSG_WARN, "Updating file - from version %d.%d to version %d.%d",
               road->FileVersionMajor, road->FileVersionMinor, 9, 0);
    const size_t nLinks = static_cast<size_t>(std::max(road->Links.nSlots, 0));
    std::vector<tRoadSMap> maps(nLinks);
    std::vector<Entries> ents(nLinks);
    for (int i = 0; i < road->Links.nSlots; ++i) {
        tRoadLink* link = road->Links.Slots != nullptr ? road->Links.Slots[i] : nullptr;
        if (link != nullptr)
            updateLink(road, i, link, maps[static_cast<size_t>(i)], ents[static_cast<size_t>(i)]);
    }
    if (road->FileVersionMajor > 4)
        updateLegacyCourses(road, ents);
    roadMarkAllForUpdate(road);
    RoadBuilderFinish(road);
    for (int r = 0, n = RoadGetRouteCount(road); r < n; ++r)
        RoadRouteUpdate(road, RoadGetRouteObjId(road, r));
}
