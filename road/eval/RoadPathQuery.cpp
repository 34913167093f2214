/*
 * Queries on single paths: the base-line point at a path s, where a reference-line s or a point
 * lies along a path, the distances to the ends of a path and to its link's junction entries,
 * the paths that can be entered from a path or lead into it, and the building and listing of a
 * driving path.
 *
 * The internal queries allocate nothing and print nothing (path evaluation runs them); the
 * public ones report their failures to the road's message list and hand out arrays the caller
 * frees.
 */
#include "road/eval/roadPath.h"

#include "road/core/roadUpd.h"
#include "road/eval/roadEval.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double Eps = 1e-9;

bool legacy(const tRoad* road)
{
    return (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
}

int dirOf(const tRoadPath* p)
{
    return p->Dir == -1 ? -1 : 1;
}

/* Path s per base reference-line s: a junction connection path's own curve is longer than
 * the stretch of its base line. */
double pathScale(const tRoadPath* p)
{
    return p->Type == OT_ConPath && p->Extent > Eps ? p->Length / p->Extent : 1.0;
}

/* The path's start and end reference-line s in path direction (user path: its end nodes). */
bool pathRange(const tRoad* road, const tRoadPath* p, double* s0, double* s1)
{
    if (const tRoadUserPath* up = roadUserPathOf(const_cast<tRoadPath*>(p));
        up != nullptr && up->Nodes.Count == 0)
        return false;
    return roadPathGetRefRange(road, p->ObjId, s0, s1) >= 0;
}

/* Copies the entries of a connection list that `keep` accepts into two new arrays; the count,
 * or -4 without memory. */
template <class Keep>
int copyConnList(tRoad* road, const tRoadPathConnList& list, const char* op, int** ids,
                 double** s, Keep keep)
{
    *ids = nullptr;
    *s = nullptr;
    if (list.n <= 0 || list.Items == nullptr)
        return 0;
    auto* outIds = static_cast<int*>(roadMalloc(list.n, sizeof(int)));
    auto* outS = static_cast<double*>(roadMalloc(list.n, sizeof(double)));
    if (outIds == nullptr || outS == nullptr) {
        std::free(outIds);
        std::free(outS);
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "%s - memory allocation failed", op);
        return -4;
    }
    int n = 0;
    for (int i = 0; i < list.n; ++i) {
        const tRoadPathConn& c = list.Items[i];
        if (c.Path == nullptr || !keep(c.s))
            continue;
        outIds[n] = c.Path->ObjId;
        outS[n] = c.s;
        ++n;
    }
    if (n == 0) {
        std::free(outIds);
        std::free(outS);
        return 0;
    }
    /* Shrinking never fails in practice; the full arrays serve when it does. */
    if (auto* p = static_cast<int*>(roadRealloc(outIds, n, sizeof(int))); p != nullptr)
        outIds = p;
    if (auto* p = static_cast<double*>(roadRealloc(outS, n, sizeof(double))); p != nullptr)
        outS = p;
    *ids = outIds;
    *s = outS;
    return n;
}

bool leavesAt(double s) { return s >= -Eps; }
bool joinsAt(double s) { return s <= 1e9; }

/* The out (successors) or in (predecessors) paths of a path, for the public queries. */
int inOutPaths(tRoad* road, int id, int out, int** ids, double** s)
{
    const char* op = out ? "Getting possible out paths" : "Getting possible in paths";
    if (road->MaxUsedObjId < id || roadObjEntry(road, id) == nullptr) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "%s - failed", op);
        return -1;
    }
    const tRoadPath* p = roadPathGetCommon(road, id);
    if (p == nullptr)
        return 0;
    return out ? copyConnList(road, p->Succ, op, ids, s, leavesAt)
               : copyConnList(road, p->Pred, op, ids, s, joinsAt);
}

tRoadDrvPath* drvPathOf(tRoad* road, const char* op, int id)
{
    if (roadObjCheck(road, op, id, OT_DrvPath) != 0)
        return nullptr;
    int type = -1;
    return static_cast<tRoadDrvPath*>(roadObjGetData(road, id, &type));
}

/* The path-s failures of RoadGetPathS and RoadGetPathSExt; not stored while editing. */
void pathSFailed(tRoad* road, const double* s)
{
    if ((road->StateFlags & ROAD_SF_EDIT) != 0)
        return;
    if (s == nullptr)
        roadMsgAdd(road, ROAD_ERR_PATH_S, ROAD_MSG_ERR, "Getting path s - failed to calculate s");
    else
        roadMsgAdd(road, ROAD_ERR_PATH_S, ROAD_MSG_ERR,
                   "Getting path s - failed to calculate xy and direction vector at %f", *s);
}

} // namespace

/* ---------------- Internal queries ---------------- */

int roadPathBasePointAt(tRoad* road, int id, double s, int fromEnd, double xy[2], double dir[2])
{
    const tRoadRefLine* rl = roadPathGetRefLineDir(road, id, nullptr);
    double refS = 0, p[2], d[2];
    if (rl == nullptr || roadPathSToRefS(road, id, s, fromEnd, &refS) != 0 ||
        roadRefLineCalcXY(road, rl, refS, 0, p, d, 0) != 0)
        return -1;
    if (xy != nullptr) {
        xy[0] = p[0];
        xy[1] = p[1];
    }
    if (dir != nullptr) {
        dir[0] = d[0];
        dir[1] = d[1];
    }
    return 0;
}

int roadPathDistInfoAt(tRoad* road, int id, int mode, double margin, double refS, int* ref,
                       double* s)
{
    const tRoadPath* p = roadPathGetCommon(road, id);
    double s0 = 0, s1 = 0;
    if (p == nullptr || !pathRange(road, p, &s0, &s1))
        return -1;
    const double k = pathScale(p);
    return roadPathDistInfo(refS * k, s0 * k, s1 * k, p->Length, margin, dirOf(p), mode, ref, s);
}

int roadPathDistInfoAtXY(tRoad* road, int id, int mode, double margin, const double xy[2],
                         int* ref, double* s)
{
    double st[2];
    if (roadPathProjectPoint(road, id, xy, st, margin) != 0)
        return -1;
    return roadPathDistInfoAt(road, id, mode, margin, st[0], ref, s);
}

int roadPathDistFromEnd(tRoad* road, int id, const double xy[2], int which, double* dist)
{
    const tRoadPath* p = roadPathGetCommon(road, id);
    double s0 = 0, s1 = 0, st[2];
    if (p == nullptr || (which != 0 && which != 1) || !pathRange(road, p, &s0, &s1) ||
        roadPathProjectPoint(road, id, xy, st, 0) != 0)
        return -1;
    const int d = dirOf(p);
    const double fromStart = d * (st[0] - s0), toEnd = d * (s1 - st[0]);
    if (fromStart < -Eps || toEnd < -Eps)
        return -1;
    if (dist != nullptr)
        *dist = which == 0 ? fromStart : toEnd;
    return 0;
}

/* ---------------- Driving paths ---------------- */

int RoadAddPathToDrvPath(tRoad* road, int drvPathId, int pathId)
{
    if (road == nullptr || legacy(road))
        return -1;
    const char* op = "adding path to driving path";
    tRoadDrvPath* dp = drvPathOf(road, op, drvPathId);
    if (dp == nullptr || roadObjCheck(road, op, pathId, -1) != 0)
        return -7;
    tRoadPath* p = roadPathGetCommon(road, pathId);
    if (p == nullptr) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Adding path to driving path - invalid path object type '%d'",
                   RoadGetObjectType(road, pathId));
        return -1;
    }
    /* The old elements stay when the array cannot grow. */
    auto* elems =
        static_cast<tRoadDrvPathElem*>(roadRealloc(dp->Elems, dp->nElems + 1, sizeof(tRoadDrvPathElem)));
    if (elems == nullptr) {
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding path to driving path - memory allocation failed");
        return -4;
    }
    dp->Elems = elems;
    tRoadDrvPathElem& e = elems[dp->nElems++];
    e = tRoadDrvPathElem{};   /* the rest is the driving-path update's */
    e.Path = p;
    const int route = RoadGetObjectParent(road, drvPathId, nullptr);
    if (route >= 0)
        roadUpdMarkObj(road, route);
    roadUpdMarkObj(road, drvPathId);
    return 0;
}

int RoadGetDrvPathList(tRoad* road, int drvPathId, int** ids, double** s0, double** s1)
{
    if (road == nullptr || legacy(road) || ids == nullptr || s0 == nullptr || s1 == nullptr)
        return -1;
    *ids = nullptr;
    *s0 = *s1 = nullptr;
    const tRoadDrvPath* dp = drvPathOf(road, "get driving path list", drvPathId);
    if (dp == nullptr)
        return -7;
    const int n = dp->nElems;
    if (dp->Elems == nullptr || n <= 0)
        return 0;
    auto* a = static_cast<int*>(roadMalloc(n, sizeof(int)));
    auto* b = static_cast<double*>(roadMalloc(n, sizeof(double)));
    auto* c = static_cast<double*>(roadMalloc(n, sizeof(double)));
    if (a == nullptr || b == nullptr || c == nullptr) {
        std::free(a);
        std::free(b);
        std::free(c);
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Get driving path list - memory allocation failed");
        return -4;
    }
    for (int i = 0; i < n; ++i) {
        const tRoadDrvPathElem& e = dp->Elems[i];
        a[i] = e.Path != nullptr ? e.Path->ObjId : -1;
        b[i] = e.s0;
        c[i] = e.s1;
    }
    *ids = a;
    *s0 = b;
    *s1 = c;
    return n;
}

/* ---------------- In and out paths ---------------- */

int RoadGetPathOutPaths(tRoad* road, int pathId, int** ids, double** s)
{
    if (road == nullptr || legacy(road) || ids == nullptr || s == nullptr)
        return -1;
    return inOutPaths(road, pathId, 1, ids, s);
}

int RoadGetPathInPaths(tRoad* road, int pathId, int** ids, double** s)
{
    if (road == nullptr || legacy(road) || ids == nullptr || s == nullptr)
        return -1;
    return inOutPaths(road, pathId, 0, ids, s);
}

int RoadGetDrvPathOutPaths(tRoad* road, int drvPathId, int** ids, double** s)
{
    if (road == nullptr || legacy(road) || ids == nullptr || s == nullptr)
        return -1;
    *ids = nullptr;
    *s = nullptr;
    const tRoadDrvPath* dp = drvPathOf(road, "getting possible out paths", drvPathId);
    if (dp == nullptr)
        return -7;
    if (dp->nElems <= 0 || dp->Elems == nullptr)
        return 0;
    const tRoadPath* last = dp->Elems[dp->nElems - 1].Path;
    if (last == nullptr)
        return 0;
    /* The successors that leave the last path at or after its start. */
    const int n = roadPathGetOutPathsFrom(road, last->ObjId, 0, ids, s);
    if (n < 0)
        roadMsgAdd(road, n, ROAD_MSG_ERR, "Getting possible out paths - failed");
    return n;
}

int RoadGetDrvPathInPaths(tRoad* road, int drvPathId, int** ids, double** s)
{
    if (road == nullptr || legacy(road) || ids == nullptr || s == nullptr)
        return -1;
    *ids = nullptr;
    *s = nullptr;
    const tRoadDrvPath* dp = drvPathOf(road, "getting possible in paths", drvPathId);
    if (dp == nullptr)
        return -7;
    if (dp->nElems <= 0 || dp->Elems == nullptr || dp->Elems[0].Path == nullptr)
        return 0;
    return inOutPaths(road, dp->Elems[0].Path->ObjId, 0, ids, s);
}

/* ---------------- Path s of a point, distances ---------------- */

double RoadGetPathS(tRoad* road, int pathId, int which, double xy[2], double dir[2],
                    double* slope)
{
    if (road == nullptr || legacy(road) || xy == nullptr)
        return -1;
    if (roadObjCheck(road, "getting path s", pathId, -1) != 0)
        return -7;
    const tRoadPath* p = roadPathGetCommon(road, pathId);
    double st[2], s = 0;
    if (p == nullptr || roadPathProjectPoint(road, pathId, xy, st, 0) != 0 ||
        roadPathRefSToSRel(road, pathId, st[0], which, &s) != 0) {
        pathSFailed(road, nullptr);
        return ROAD_ERR_PATH_S;
    }
    /* Measured along the path itself, as every other path s. */
    s = std::min(s * pathScale(p), p->Length);
    if (roadPathPointAt(road, pathId, s, which, xy, dir, nullptr, slope) != 0) {
        pathSFailed(road, &s);
        return ROAD_ERR_PATH_S;
    }
    return s;
}

int RoadGetPathSExt(tRoad* road, int pathId, int which, double margin, double xy[2],
                    double dir[2], double* slope, double* s, int* state)
{
    if (road == nullptr || legacy(road) || xy == nullptr || dir == nullptr || slope == nullptr ||
        s == nullptr || state == nullptr || (which != 0 && which != 1) ||
        (which == 0 && *state > 1))
        return -1;
    if (roadObjCheck(road, "getting path s", pathId, -1) != 0)
        return -7;
    if (which == 1)
        *state = 0;
    double ps = 0;
    int ref = *state;
    if (roadPathDistInfoAtXY(road, pathId, which, margin, xy, &ref, &ps) != 0) {
        pathSFailed(road, nullptr);
        return ROAD_ERR_PATH_S;
    }
    *state = ref;
    *s = ps;
    if (roadPathPointAt(road, pathId, ps, ref, xy, dir, nullptr, slope) != 0) {
        pathSFailed(road, &ps);
        return ROAD_ERR_PATH_S;
    }
    return 0;
}

int RoadGetPathDistances(tRoad* road, int pathId, double s, double* back, double* ahead)
{
    if (road == nullptr || legacy(road))
        return -1;
    if (roadObjCheck(road, "getting path distances", pathId, -1) != 0)
        return -7;
    const tRoadPath* p = roadPathGetCommon(road, pathId);
    if (p == nullptr)
        return -1;
    double r = 0;
    if (roadPathSToRefS(road, pathId, s, 0, &r) != 0)
        return ROAD_ERR_PATH_S;
    double b = 0, a = 0;
    const tRoadLink* link = roadPathGetBaseLink(road, pathId, nullptr);
    if (link == nullptr) {
        /* A path s runs from the path start whichever way the path lies on its base line. */
        b = s;
        a = p->Length - s;
    } else {
        const double s0 = link->End[0].sJuncEntry[0], s1 = link->End[1].sJuncEntry[0];
        if (dirOf(p) == 1) {
            b = r - s0;
            a = s1 - r;
        } else {
            b = s1 - r;
            a = r - s0;
        }
    }
    if (back != nullptr)
        *back = b;
    if (ahead != nullptr)
        *ahead = a;
    return 0;
}
