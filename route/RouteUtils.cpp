/*
 * Route utilities: the flat route list of the environment's road, the Route2DynPath windows and
 * the geographic conversions.
 *
 * The list's arrays live in module-owned vectors; the public records point into them, so the
 * pointers stay valid from RouteUtils_Init to RouteUtils_Cleanup. A window update keeps its
 * elements and only drops or appends at its ends; it searches the whole element list only when
 * the window is empty or no longer valid.
 */
#include "route/RouteUtils.h"

#include "base/Log.h"
#include "records/EnvRecord.h"
#include "road/Road.h"
#include "road/eval/roadPath.h"   /* the path record: lengths, parent, connections */

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

tRU_RouteList RU_RouteList = {0, RU_Country_Other, nullptr};

namespace {

struct tRouteStore {
    std::vector<tRU_RouteElem> Elem;
    std::vector<tRU_RouteLink> Links;
    std::vector<int32_t> Junc;
};
std::vector<tRU_Route> routes;
std::vector<tRouteStore> stores;

constexpr double DegPerRad = 57.29577951, RadPerDeg = 0.017453292;

void clearList(void)
{
    routes.clear();
    stores.clear();
    RU_RouteList.nRoutes = 0;
    RU_RouteList.Routes = nullptr;
}

/* Fills the entry of route index i; 0 or the failure code of the list's message. */
int buildRoute(tRoad* road, int i, tRU_Route& r, tRouteStore& st)
{
    r.Idx = i;
    r.ObjId = RoadGetRouteObjId(road, i);
    if (r.ObjId < 0)
        return -3;
    r.Length = RoadRouteGetLengthByIdx(road, i);
    if (!(r.Length > 0))
        return -4;
    r.nLinks = RoadRouteGetNLinks(road, i);
    if (r.nLinks <= 0)
        return -7;
    tRoadRouteLinkInfo* links = nullptr;
    const int nl = RoadRouteGetLinkList(road, i, &links);
    if (nl < 0 || (nl > 0 && !links)) {
        std::free(links);
        return -5;
    }
    r.nLinks = nl;
    st.Links.resize(static_cast<size_t>(nl));
    for (int k = 0; k < nl; k++)
        st.Links[k] = {links[k].LinkId, links[k].LinkObjId, links[k].Along ? 1 : 0, links[k].s0,
                       links[k].s1};
    std::free(links);

    r.nJunc = RoadRouteGetNJunctions(road, i);
    if (r.nJunc > 0) {
        tRoadRouteJuncInfo* juncs = nullptr;
        const int nj = RoadRouteGetJunctionList(road, i, &juncs);
        if (nj < 0 || (nj > 0 && !juncs)) {
            std::free(juncs);
            return -8;
        }
        r.nJunc = nj;
        st.Junc.resize(static_cast<size_t>(nj));
        for (int k = 0; k < nj; k++)
            st.Junc[k] = juncs[k].JuncObjId;
        std::free(juncs);
    } else {
        r.nJunc = 0;
    }

    int* ids = nullptr;
    double *s0 = nullptr, *s1 = nullptr;
    const int ne = RoadGetDrvPathList(road, RoadRouteGetDrvPathObjId(road, r.ObjId), &ids, &s0, &s1);
    if (ne <= 0 || !ids || !s0 || !s1) {
        std::free(ids);
        std::free(s0);
        std::free(s1);
        return -10;
    }
    st.Elem.resize(static_cast<size_t>(ne));
    double s = 0;
    for (int k = 0; k < ne; k++) {
        tRU_RouteElem& e = st.Elem[k];
        e.PathObjId = ids[k];
        const tRoadPath* p = RoadGetPath(road, ids[k]);
        if (p && RoadGetObjectType(road, p->ParentId) == OT_Junction) {
            e.onJunc = 1;
            e.LenRef = p->Extent;
            e.Len = p->Length;
        } else {
            e.onJunc = 0;
            e.LenRef = e.Len = s1[k] - s0[k];
        }
        e.sStart = s;
        s += e.Len;
    }
    std::free(ids);
    std::free(s0);
    std::free(s1);
    r.nElem = ne;

    double loopS = 0, loopLen = 0;
    const int closed = RoadRouteGetLoopByIdx(road, i, &loopS, &loopLen);
    if (closed < 0)
        return -11;
    r.Closed = closed ? 1 : 0;
    r.LoopElem = 0;
    if (r.Closed)
        for (int k = 0; k < ne; k++)
            if (std::fabs(loopS - st.Elem[k].sStart) < 0.01) {
                r.LoopElem = k;
                break;
            }
    return 0;
}

void emptyWindow(tRU_Route2DynPath* h)
{
    h->n = 0;
    h->iFirst = -1;
    h->Covered = 0;
    h->s = 0;
}

void windowOut(const tRU_Route2DynPath* h, tRU_DynPathWindow* out)
{
    out->n = h->n;
    out->iFirst = h->iFirst;
    std::memcpy(out->Ids, h->Ids, sizeof(int32_t) * static_cast<size_t>(h->n));
    for (int k = h->n; k < RU_DYNPATH_MAX; k++)
        out->Ids[k] = 0;
    out->Covered = h->Covered;
}

bool contains(const tRU_RouteElem& e, double s)
{
    return e.sStart <= s && s < e.sStart + e.Len;
}

/* Index of the element that contains s, -1 none. */
int findElem(const tRU_Route* r, double s)
{
    for (int k = 0; k < r->nElem; k++)
        if (contains(r->Elem[k], s))
            return k;
    return -1;
}

/* Bad arguments or no entry: the window emptied, out zeroed, -1. */
int refuse(tRU_Route2DynPath* h, tRU_DynPathWindow* out)
{
    if (h)
        emptyWindow(h);
    if (out)
        *out = tRU_DynPathWindow{};
    return -1;
}

double pathLength(int pathId)
{
    const tRoadPath* p = Env.Road ? RoadGetPath(Env.Road, pathId) : nullptr;
    return p ? p->Length : 0;
}

} // namespace

int RouteUtils_Init(void)
{
    clearList();
    tRoad* road = Env.Road;
    int failedId = -1, rv = 0;
    const int n = road ? RoadGetRouteCount(road) : 0;
    if (n < 0) {
        rv = -1;
    } else if (n > 0) {
        routes.assign(static_cast<size_t>(n), tRU_Route{});
        stores.assign(static_cast<size_t>(n), tRouteStore{});
        for (int i = 0; i < n && rv == 0; i++) {
            rv = buildRoute(road, i, routes[i], stores[i]);
            if (rv != 0)
                failedId = routes[i].ObjId;
        }
    }
    if (rv != 0) {
        clearList();
        if (failedId >= 0)
            LogErrF(EC_Init, "RouteUtils: failed to prepare route list due to route with objID=%d (rv=%d)",
                    failedId, rv);
        else
            LogErrF(EC_Init, "RouteUtils: failed to prepare route list (rv=%d)", rv);
        return -1;
    }
    for (size_t i = 0; i < routes.size(); i++) {
        routes[i].Elem = stores[i].Elem.data();
        routes[i].Links = stores[i].Links.empty() ? nullptr : stores[i].Links.data();
        routes[i].JuncIds = stores[i].Junc.empty() ? nullptr : stores[i].Junc.data();
    }
    RU_RouteList.nRoutes = n;
    RU_RouteList.Routes = routes.empty() ? nullptr : routes.data();

    /* a road without routes keeps the country of the last one that had them */
    if (n > 0) {
        RU_RouteList.Country = RU_Country_Other;
        if (char* c = RoadGetCountry(road)) {
            static const char* const names[] = {"DEU", "FRA", "GBR", "JPN", "USA"};
            for (int k = 0; k < 5; k++)
                if (std::strcmp(c, names[k]) == 0)
                    RU_RouteList.Country = k;
            std::free(c);
        }
    }
    return 0;
}

void RouteUtils_Cleanup(void)
{
    clearList();
}

int RouteUtils_GetCountry(void)
{
    return RU_RouteList.Country;
}

tRU_Route* RouteUtils_GetRoute(int routeObjId)
{
    if (RU_RouteList.nRoutes <= 0 || !Env.Road || routeObjId < 0)
        return nullptr;
    const int no = RoadGetObjectNo(Env.Road, routeObjId);
    if (no < 0 || no >= RU_RouteList.nRoutes || RU_RouteList.Routes[no].ObjId != routeObjId)
        return nullptr;
    return &RU_RouteList.Routes[no];
}

double RouteUtils_GetLength(const tRU_Route* r)
{
    return r ? r->Length : 0;
}

int RouteUtils_IsClosed(const tRU_Route* r)
{
    return r ? r->Closed : 0;
}

int RouteUtils_GetNElem(const tRU_Route* r)
{
    return r ? r->nElem : 0;
}

int RouteUtils_HasElemId(int routeObjId, int id)
{
    const tRU_Route* r = RouteUtils_GetRoute(routeObjId);
    if (!r)
        return -1;
    for (int k = 0; k < r->nJunc; k++)
        if (r->JuncIds[k] == id)
            return 1;
    return 0;
}

int RouteUtils_HasLinkId(int routeObjId, int id)
{
    const tRU_Route* r = RouteUtils_GetRoute(routeObjId);
    if (!r)
        return -1;
    for (int k = 0; k < r->nLinks; k++)
        if (r->Links[k].LinkObjId == id)
            return 1;
    return 0;
}

double RouteUtils_Route2LocalS(int routeObjId, double s)
{
    if (s < 0)
        return -1;
    const tRU_Route* r = RouteUtils_GetRoute(routeObjId);
    if (!r)
        return -1;
    const int k = findElem(r, s);
    if (k < 0)
        return -1;
    const tRU_RouteElem& e = r->Elem[k];
    const double d = s - e.sStart;
    return e.onJunc && e.Len > 0 ? d * e.LenRef / e.Len : d;
}

tRU_Route2DynPath* RouteUtils_DynPathNew(int routeObjId, int nMax)
{
    auto* h = static_cast<tRU_Route2DynPath*>(std::calloc(1, sizeof(tRU_Route2DynPath)));
    if (!h) {
        LogErrF(EC_Init, "RouteUtils: failed to create a handle for Route2DynPath (rv=%d)", -1);
        return nullptr;
    }
    h->nMax = nMax < RU_DYNPATH_MAX ? (nMax < 0 ? 0 : nMax) : RU_DYNPATH_MAX;
    h->Ids = static_cast<int32_t*>(std::calloc(RU_DYNPATH_MAX, sizeof(int32_t)));
    if (!h->Ids) {
        std::free(h);
        LogErrF(EC_Init, "RouteUtils: failed to create a handle for Route2DynPath (rv=%d)", -2);
        return nullptr;
    }
    h->Route = RouteUtils_GetRoute(routeObjId);
    h->RouteObjId = h->Route ? routeObjId : -1;
    emptyWindow(h);
    return h;
}

void RouteUtils_DynPathDelete(tRU_Route2DynPath* h)
{
    if (!h)
        return;
    std::free(h->Ids);
    std::free(h);
}

int RouteUtils_DynPathSetRoute(tRU_Route2DynPath* h, int routeObjId)
{
    if (!h || routeObjId < 0)
        return -1;
    h->RouteObjId = routeObjId;
    h->Route = RouteUtils_GetRoute(routeObjId);
    if (!h->Route)
        return -1;
    emptyWindow(h);
    return 0;
}

void RouteUtils_DynPathReset(tRU_Route2DynPath* h)
{
    if (!h)
        return;
    h->RouteObjId = -1;
    h->Route = nullptr;
    emptyWindow(h);
}

void RouteUtils_DynPathClear(tRU_Route2DynPath* h)
{
    if (h)
        emptyWindow(h);
}

tRU_Route* RouteUtils_DynPathGetRoute(const tRU_Route2DynPath* h)
{
    return h ? h->Route : nullptr;
}

int RouteUtils_DynPathGetIds(const tRU_Route2DynPath* h, int32_t* buf)
{
    if (!h || !buf)
        return -1;
    std::memcpy(buf, h->Ids, sizeof(int32_t) * static_cast<size_t>(h->n));
    return h->n;
}

int RouteUtils_DynPathGetWindow(const tRU_Route2DynPath* h, tRU_DynPathWindow* out)
{
    if (!out)
        return -1;
    if (!h) {
        *out = tRU_DynPathWindow{};
        return -1;
    }
    windowOut(h, out);
    return 0;
}

int RouteUtils_DynPathUpdate(tRU_Route2DynPath* h, double v, double P, double s, tRU_DynPathWindow* out)
{
    if (s < 0 || !h || !out || !h->Route)
        return refuse(h, out);
    const tRU_Route* r = h->Route;
    const tRU_RouteElem* E = r->Elem;
    const int N = r->nElem;
    h->s = s;

    if (h->n > 0) {
        if (std::fabs(v) < 0.1) {
            windowOut(h, out);
            return 0;
        }
        const int g = h->iFirst;
        bool keep = false;
        if (g >= 0 && g < N && g + h->n <= N && E[g].sStart <= s) {
            if (contains(E[g], s)) {
                keep = true;
            } else if (g + 1 < N && h->n != 1 && s < E[g + 1].sStart + E[g + 1].Len) {
                h->iFirst = g + 1;
                h->n--;
                std::memmove(h->Ids, h->Ids + 1, sizeof(int32_t) * static_cast<size_t>(h->n));
                keep = true;
            }
        }
        if (!keep) {
            h->n = 0;
            h->iFirst = -1;
        }
    }
    if (h->n == 0) {
        const int k = findElem(r, s);
        if (k < 0 || h->nMax < 1) {
            h->Covered = 0;
            h->s = 0;
            h->iFirst = -1;
            h->n = 0;
            *out = tRU_DynPathWindow{};
            return 0;
        }
        h->iFirst = k;
        h->n = 1;
        h->Ids[0] = E[k].PathObjId;
    }
    const int f = h->iFirst;
    double cov = E[f].Len - (s - E[f].sStart);
    for (int k = 1; k < h->n; k++)
        cov += E[f + k].Len;
    h->Covered = cov;

    bool closure = true;
    while (f + h->n < N && P > h->Covered) {
        if (h->n >= h->nMax)
            break;
        if (h->n > 1) {
            if (E[f].onJunc) {
                const int last = h->Ids[h->n - 1];
                double back = 0, ahead = 0;
                if (Env.Road && RoadGetPathDistances(Env.Road, last, pathLength(last), &back, &ahead) == 0 &&
                    ahead < 0.5) {
                    closure = false;
                    break;
                }
            } else if (E[f + h->n - 2].onJunc) {
                break;
            }
        }
        const tRU_RouteElem& e = E[f + h->n];
        h->Ids[h->n++] = e.PathObjId;
        h->Covered += e.Len;
    }
    if (closure && P > h->Covered) {
        bool toNext = true;
        if (N > 1 && h->n < h->nMax && f + h->n == N) {
            if (!r->Closed) {
                toNext = false;
            } else {
                const tRU_RouteElem& e = E[r->LoopElem];
                h->Ids[h->n++] = e.PathObjId;
                h->Covered += e.Len;
                toNext = P > h->Covered;
            }
        }
        if (toNext && r->Closed && f == N - 1)
            h->Covered += pathLength(h->Ids[0]);
    }
    windowOut(h, out);
    return 0;
}

int RouteUtils_DynPathUpdateBack(tRU_Route2DynPath* h, double, double D, double s, tRU_DynPathWindow* out)
{
    if (s < 0 || !h || !out || !h->Route)
        return refuse(h, out);
    const tRU_Route* r = h->Route;
    const tRU_RouteElem* E = r->Elem;
    const int N = r->nElem;
    h->s = s;
    int g = h->iFirst;
    if (g >= N)
        g = -1;
    if (g >= 0 && contains(E[g], s)) {
        /* stays */
    } else if (g >= 0 && s >= E[g].sStart + E[g].Len && g + 1 < N && contains(E[g + 1], s)) {
        g = g + 1;
    } else {
        g = findElem(r, s);
    }
    if (g < 0) {
        emptyWindow(h);
        *out = tRU_DynPathWindow{};
        return 0;
    }
    h->iFirst = g;
    h->n = 0;
    double sum = 0;
    if (h->nMax > 0 && D > 0) {
        int k = g;
        for (;;) {
            h->Ids[h->n++] = E[k].PathObjId;
            sum += k == g ? s - E[k].sStart : E[k].Len;
            if (sum >= D || h->n >= h->nMax || k == 0)
                break;
            k--;
        }
        if (k == 0 && D > sum && h->n < h->nMax && h->n == g + 1 && r->Closed && N > 0) {
            h->Ids[h->n++] = E[N - 1].PathObjId;
            sum += E[N - 1].Len;
        }
    }
    h->Covered = sum;
    windowOut(h, out);
    return 0;
}

double RouteUtils_DynPathGetLocalS(const tRU_Route2DynPath* h)
{
    if (!h || h->n <= 0 || h->iFirst < 0 || !h->Route || h->iFirst >= h->Route->nElem)
        return -1;
    const tRU_RouteElem* E = h->Route->Elem;
    const tRU_RouteElem& e = E[h->iFirst];
    const double d = h->s - e.sStart;
    if (e.onJunc)
        return e.Len > 0 ? d * e.LenRef / e.Len : d;
    double entry = 0;
    if (h->iFirst > 0 && Env.Road) {
        const tRoadPath* p = RoadGetPath(Env.Road, e.PathObjId);
        const int prev = E[h->iFirst - 1].PathObjId;
        if (p)
            for (int k = 0; k < p->Pred.n; k++)
                if (p->Pred.Items[k].Path && p->Pred.Items[k].Path->ObjId == prev) {
                    if (p->Pred.Items[k].s >= 0)
                        entry = p->Pred.Items[k].s;
                    break;
                }
    }
    return d + entry;
}

int RouteUtils_GetElemEntryExit(int pathId, int prevId, int nextId, double* entry, double* exit,
                                double* length)
{
    const tRoadPath* p = Env.Road ? RoadGetPath(Env.Road, pathId) : nullptr;
    if (!p)
        return -1;
    if ((prevId >= 0 && !RoadGetPath(Env.Road, prevId)) || (nextId >= 0 && !RoadGetPath(Env.Road, nextId)))
        return -1;
    const double ratio = p->Extent > 0 ? p->Length / p->Extent : 1;
    double en = 0, ex = p->Length;
    if (prevId >= 0) {
        bool found = false;
        for (int k = 0; k < p->Pred.n && !found; k++)
            if (p->Pred.Items[k].Path && p->Pred.Items[k].Path->ObjId == prevId) {
                found = true;
                en = p->Pred.Items[k].s < 0 ? 0 : p->Pred.Items[k].s * ratio;
            }
        if (!found)
            return -1;
    }
    if (nextId >= 0) {
        bool found = false;
        for (int k = 0; k < p->Succ.n && !found; k++)
            if (p->Succ.Items[k].Path && p->Succ.Items[k].Path->ObjId == nextId) {
                found = true;
                ex = p->Succ.Items[k].s < 0 ? p->Length : p->Succ.Items[k].s * ratio;
            }
        if (!found)
            return -1;
    }
    if (entry)
        *entry = en;
    if (exit)
        *exit = ex;
    if (length)
        *length = ex - en;
    return 0;
}

int RouteUtils_SetGCS(const double xyz[3], const double geo[3], int projection)
{
    if (!Env.Road)
        return 0;
    const double g[3] = {geo[1] * DegPerRad, geo[0] * DegPerRad, geo[2]};
    return RoadSetGCS(Env.Road, projection, xyz, g);
}

int RouteUtils_Fr0ToGeo(const double xyz[3], double out[3])
{
    if (!Env.Road)
        return 0;
    double g[3];
    const int rv = RoadFr0ToGCS(Env.Road, xyz, g);
    if (rv == 0) {
        out[0] = g[1] * RadPerDeg;
        out[1] = g[0] * RadPerDeg;
        out[2] = g[2];
    }
    return rv;
}

int RouteUtils_GeoToFr0(const double geo[3], double xyz[3])
{
    if (!Env.Road)
        return 0;
    const double g[3] = {geo[1] * DegPerRad, geo[0] * DegPerRad, geo[2]};
    return RoadGCSToFr0(Env.Road, g, xyz);
}
