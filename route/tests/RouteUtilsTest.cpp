/* Route utilities: the route list of a road, the Route2DynPath window ahead and behind on an
 * open chain and on a closed ring of eight 50 m user paths, the element entry and exit, and a
 * road without routes. */
#include "route/RouteUtils.h"

#include "maneuver/Env.h"
#include "road/Road.h"
#include "road/eval/tests/roadRouteTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

/* Eight user paths of 50 m, end to start, on one straight 400 m link, or on a ring of two half
 * circles of 200 m (four paths each, the last meeting the first). */
struct Paths : roadroute::RoadBase {
    std::vector<int> ids;
    int route = -1;
    explicit Paths(bool ring)
    {
        std::vector<int> links;
        if (ring) {
            const double R = 200 / M_PI;
            for (int k = 0; k < 2; ++k) {
                roadeval::LinkSpec spec;
                spec.y0 = 2 * R * k;
                spec.headingDeg = 180.0 * k;
                spec.segs = {roadeval::segment(ST_TurnLeft, R, 180)};
                links.push_back(roadeval::addLink(r, spec).ObjId);
            }
        } else {
            roadeval::LinkSpec spec;
            spec.segs = {roadeval::segment(ST_Straight, 400)};
            links.push_back(roadeval::addLink(r, spec).ObjId);
        }
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        for (int k = 0; k < 8; ++k) {
            const int link = links[ring ? k / 4 : 0];
            const double s0 = 50.0 * (ring ? k % 4 : k);
            ids.push_back(userPath(link, {{s0, 0}, {s0 + 50, 0}}));
        }
        route = RoadAddRoute(r);
        const int drv = RoadRouteAddDrvPath(r, route, -1);
        for (int p : ids)
            EXPECT_EQ(RoadAddPathToDrvPath(r, drv, p), 0);
        EXPECT_EQ(RoadRouteUpdate(r, route), 0);
        Env.Road = r;
        EXPECT_EQ(RouteUtils_Init(), 0);
    }
    ~Paths()
    {
        RouteUtils_Cleanup();
        Env.Road = nullptr;
    }
};

struct Window {
    int iFirst, n;
    double covered;
};

void expectWindow(const tRU_DynPathWindow& w, const Paths& p, Window want)
{
    EXPECT_EQ(w.iFirst, want.iFirst);
    ASSERT_EQ(w.n, want.n);
    for (int k = 0; k < w.n; k++)
        EXPECT_EQ(w.Ids[k], p.ids[(want.iFirst + k) % 8]) << k;
    EXPECT_NEAR(w.Covered, want.covered, 1e-6);
}

TEST(RouteUtils, RouteListOfEightElements)
{
    Paths p(false);
    ASSERT_EQ(RU_RouteList.nRoutes, 1);
    const tRU_Route* r = RouteUtils_GetRoute(p.route);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nElem, 8);
    EXPECT_EQ(r->Closed, 0);
    EXPECT_NEAR(r->Length, 400, 1e-6);
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(r->Elem[k].PathObjId, p.ids[k]);
        EXPECT_NEAR(r->Elem[k].sStart, 50.0 * k, 1e-6);
        EXPECT_NEAR(r->Elem[k].Len, 50, 1e-6);
        EXPECT_EQ(r->Elem[k].onJunc, 0);
    }
    EXPECT_EQ(RouteUtils_HasLinkId(p.route, r->Links[0].LinkObjId), 1);
    EXPECT_EQ(RouteUtils_HasLinkId(p.route, 12345), 0);
    EXPECT_EQ(RouteUtils_HasElemId(p.route, 12345), 0);
    EXPECT_EQ(RouteUtils_HasElemId(p.route + 1000, 1), -1);
    EXPECT_NEAR(RouteUtils_Route2LocalS(p.route, 160), 10, 1e-6);
    EXPECT_EQ(RouteUtils_Route2LocalS(p.route, 401), -1);
    EXPECT_EQ(RouteUtils_Route2LocalS(p.route, -1), -1);
    EXPECT_EQ(RouteUtils_GetRoute(p.route + 1000), nullptr);
}

/* The window ahead, one update after the other on the same handle. */
TEST(RouteUtils, WindowAheadOnAnOpenRoute)
{
    Paths p(false);
    tRU_Route2DynPath* h = RouteUtils_DynPathNew(p.route, 10);
    ASSERT_NE(h, nullptr);
    struct Step {
        double v, s;
        int rv;
        Window want;
    } steps[] = {
        {10, 160, 0, {3, 5, 40 + 200}},   /* s in element 3: elements 3 to 7 */
        {0.05, 205, 0, {3, 5, 40 + 200}}, /* standing: the window as it was */
        {10, 210, 0, {4, 4, 40 + 150}},   /* one element ahead: the first drops */
        {10, 320, 0, {6, 2, 30 + 50}},    /* two elements ahead: rebuilt */
        {10, 400.5, 0, {0, 0, 0}},        /* beyond the route: zeroed, not a failure */
        {10, -1, -1, {0, 0, 0}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.s);
        tRU_DynPathWindow w;
        EXPECT_EQ(RouteUtils_DynPathUpdate(h, st.v, 200, st.s, &w), st.rv);
        expectWindow(w, p, st.want);
    }
    /* the position on the first element and the window copies */
    tRU_DynPathWindow w;
    ASSERT_EQ(RouteUtils_DynPathUpdate(h, 10, 200, 160, &w), 0);
    EXPECT_NEAR(RouteUtils_DynPathGetLocalS(h), 10, 1e-6);
    int32_t ids[10];
    EXPECT_EQ(RouteUtils_DynPathGetIds(h, ids), 5);
    EXPECT_EQ(ids[0], p.ids[3]);
    tRU_DynPathWindow copy;
    EXPECT_EQ(RouteUtils_DynPathGetWindow(h, &copy), 0);
    EXPECT_EQ(copy.n, 5);
    /* a capacity of 3 stops the window at three elements */
    tRU_Route2DynPath* small = RouteUtils_DynPathNew(p.route, 3);
    ASSERT_EQ(RouteUtils_DynPathUpdate(small, 10, 200, 160, &w), 0);
    expectWindow(w, p, {3, 3, 40 + 100});
    /* behind s: the rest of the element down to the distance */
    ASSERT_EQ(RouteUtils_DynPathUpdateBack(small, 10, 70, 160, &w), 0);
    EXPECT_EQ(w.iFirst, 3);
    ASSERT_EQ(w.n, 3);
    EXPECT_EQ(w.Ids[1], p.ids[2]);
    EXPECT_EQ(w.Ids[2], p.ids[1]);
    EXPECT_NEAR(w.Covered, 10 + 50 + 50, 1e-6);
    RouteUtils_DynPathDelete(small);
    RouteUtils_DynPathClear(h);
    EXPECT_EQ(RouteUtils_DynPathGetLocalS(h), -1);
    RouteUtils_DynPathReset(h);
    EXPECT_EQ(RouteUtils_DynPathUpdate(h, 10, 200, 160, &w), -1);
    EXPECT_EQ(RouteUtils_DynPathSetRoute(h, p.route), 0);
    EXPECT_EQ(RouteUtils_DynPathUpdate(h, 10, 200, 160, &w), 0);
    EXPECT_EQ(RouteUtils_DynPathSetRoute(h, p.route + 1000), -1);
    RouteUtils_DynPathDelete(h);
}

TEST(RouteUtils, WindowOnAClosedRouteContinuesWithTheLoopElement)
{
    Paths p(true);
    const tRU_Route* r = RouteUtils_GetRoute(p.route);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Closed, 1);
    EXPECT_EQ(r->LoopElem, 0);
    tRU_Route2DynPath* h = RouteUtils_DynPathNew(p.route, 10);
    tRU_DynPathWindow w;
    /* from element 6 the window reaches the last element and takes the loop element */
    ASSERT_EQ(RouteUtils_DynPathUpdate(h, 10, 200, 330, &w), 0);
    ASSERT_EQ(w.n, 3);
    EXPECT_EQ(w.Ids[2], p.ids[0]);
    EXPECT_NEAR(w.Covered, 20 + 50 + 50, 1e-6);
    /* starting at the last element adds the first path's length once */
    RouteUtils_DynPathClear(h);
    ASSERT_EQ(RouteUtils_DynPathUpdate(h, 10, 200, 370, &w), 0);
    ASSERT_EQ(w.n, 2);
    EXPECT_EQ(w.iFirst, 7);
    EXPECT_EQ(w.Ids[1], p.ids[0]);
    EXPECT_NEAR(w.Covered, 30 + 50 + 50, 1e-6);
    /* behind element 0 the window wraps to the last element */
    ASSERT_EQ(RouteUtils_DynPathUpdateBack(h, 10, 100, 20, &w), 0);
    ASSERT_EQ(w.n, 2);
    EXPECT_EQ(w.Ids[1], p.ids[7]);
    EXPECT_NEAR(w.Covered, 70, 1e-6);
    RouteUtils_DynPathDelete(h);
}

TEST(RouteUtils, EntryAndExitOfAnElement)
{
    Paths p(false);
    double entry = -9, exit = -9, len = -9;
    ASSERT_EQ(RouteUtils_GetElemEntryExit(p.ids[2], -1, -1, &entry, &exit, &len), 0);
    EXPECT_EQ(entry, 0);
    EXPECT_NEAR(exit, 50, 1e-6);
    EXPECT_NEAR(len, 50, 1e-6);
    EXPECT_EQ(RouteUtils_GetElemEntryExit(123456, -1, -1, &entry, &exit, &len), -1);
    /* between its neighbours: from the start to the end */
    ASSERT_EQ(RouteUtils_GetElemEntryExit(p.ids[2], p.ids[1], p.ids[3], &entry, &exit, nullptr), 0);
    EXPECT_NEAR(entry, 0, 1e-6);
    EXPECT_NEAR(exit, 50, 1e-6);
    /* a path that is no neighbour */
    EXPECT_EQ(RouteUtils_GetElemEntryExit(p.ids[2], p.ids[5], -1, &entry, &exit, &len), -1);
}

TEST(RouteUtils, ARoadWithoutRoutes)
{
    {
        Paths p(false);
        RoadSetCountry(p.r, "FRA");
        ASSERT_EQ(RouteUtils_Init(), 0);
        EXPECT_EQ(RouteUtils_GetCountry(), RU_Country_FRA);
        RoadSetCountry(p.r, "Fra");   /* compared exactly */
        ASSERT_EQ(RouteUtils_Init(), 0);
        EXPECT_EQ(RouteUtils_GetCountry(), RU_Country_Other);
        RoadSetCountry(p.r, "USA");
        ASSERT_EQ(RouteUtils_Init(), 0);
    }
    roadroute::RoadBase b;
    roadeval::LinkSpec spec;
    spec.segs = {roadeval::segment(ST_Straight, 100)};
    roadeval::addLink(b.r, spec);
    ASSERT_EQ(RoadBuilderUpdate(b.r, MAX_PHASES), 0);
    Env.Road = b.r;
    EXPECT_EQ(RouteUtils_Init(), 0);
    EXPECT_EQ(RU_RouteList.nRoutes, 0);
    EXPECT_EQ(RouteUtils_GetCountry(), RU_Country_USA);   /* kept from the last road with routes */
    EXPECT_EQ(RouteUtils_GetRoute(0), nullptr);
    EXPECT_EQ(RouteUtils_Route2LocalS(0, 10), -1);
    tRU_Route2DynPath* h = RouteUtils_DynPathNew(0, 10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->RouteObjId, -1);
    tRU_DynPathWindow w;
    EXPECT_EQ(RouteUtils_DynPathUpdate(h, 10, 200, 10, &w), -1);
    RouteUtils_DynPathDelete(h);
    /* no geographic system: the road's failure, outputs kept */
    double out[3] = {7, 7, 7};
    const double xyz[3] = {1, 2, 3};
    EXPECT_LT(RouteUtils_Fr0ToGeo(xyz, out), 0);
    EXPECT_EQ(out[0], 7);
    RouteUtils_Cleanup();
    Env.Road = nullptr;
    EXPECT_EQ(RouteUtils_Fr0ToGeo(xyz, out), 0);   /* without road */
}

} // namespace
