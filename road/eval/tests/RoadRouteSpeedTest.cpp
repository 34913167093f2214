// Speed regions and stop markers ahead along routes and path chains: region rules, the loop
// reduction and its guards, the lap restart, stop searches that wrap on closed routes, the
// iterator's refusals and its answer after the route is gone.
#include "road/eval/roadPathAttr.h"

#include "road/eval/roadMarker.h"
#include "road/eval/tests/roadLookAheadTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

using roadahead::addSpeed;
using roadahead::addStop;
using roadahead::Straight;
using roadahead::TypeSpeed;

constexpr double KmhToMs = 1 / 3.6;

struct SpeedIterDel {
    void operator()(tRoadRouteSpeedIter* it) const { RoadRouteDeleteSpeedIter(it); }
};
using SpeedIterPtr = std::unique_ptr<tRoadRouteSpeedIter, SpeedIterDel>;

std::vector<tRoadSpeedRegion> speeds(tRoadRouteSpeedIter* it, double s)
{
    tRoadSpeedRegion out[3] = {};
    const int n = RoadRouteGetSpeed(it, s, out);
    return n > 0 ? std::vector<tRoadSpeedRegion>(out, out + n) : std::vector<tRoadSpeedRegion>{};
}

void expectRegions(const std::vector<tRoadSpeedRegion>& got,
                   std::initializer_list<tRoadSpeedRegion> want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    size_t k = 0;
    for (const tRoadSpeedRegion& w : want) {
        EXPECT_NEAR(got[k].speed, w.speed, 1e-6) << what << " region " << k;
        EXPECT_NEAR(got[k].s, w.s, 1e-6) << what << " region " << k;
        ++k;
    }
}

TEST(RoadRouteSpeed, RegionsAheadOnAnOpenRoute)
{
    Straight st;
    RoadSetRSTSpeed(st.r, 7, -1);   /* no speed of its own: regions of "road speed" are -1 */
    ASSERT_GE(addSpeed(st.r, st.link.ObjId, 100, 50), 0);
    ASSERT_GE(addSpeed(st.r, st.link.ObjId, 300, -1), 0);   /* back to the road's speed */
    ASSERT_GE(addSpeed(st.r, st.link.ObjId, 500, -1), 0);   /* the same again: merged */
    ASSERT_GE(addSpeed(st.r, st.link.ObjId, 700, 30), 0);
    st.makeRoute();
    SpeedIterPtr it(RoadRouteNewSpeedIter(st.r, st.route, 1000, "driver"));
    ASSERT_NE(it, nullptr);
    EXPECT_STREQ(it->name, "driver");

    const double v50 = 50 * KmhToMs, v30 = 30 * KmhToMs;
    expectRegions(speeds(it.get(), 0), {{-1, 0}, {v50, 100}, {-1, 300}}, "at 0");
    EXPECT_NEAR(v50, 13.89, 0.005);
    /* Region 0 is the one in force, behind s; the equal road-speed entries are one region. */
    expectRegions(speeds(it.get(), 150), {{v50, 100}, {-1, 300}, {v30, 700}}, "at 150");
    expectRegions(speeds(it.get(), 800), {{v30, 700}}, "at 800");
    /* A short look-ahead ends the window; going back finds the earlier regions again. */
    ASSERT_EQ(RoadRouteResetSpeedIter(it.get(), st.route, 50), 0);
    expectRegions(speeds(it.get(), 60), {{-1, 0}, {v50, 100}}, "short window");
    expectRegions(speeds(it.get(), 10), {{-1, 0}}, "back");

    EXPECT_EQ(RoadRouteGetSpeed(it.get(), 1000, nullptr), 0);
    EXPECT_TRUE(speeds(it.get(), 1000).empty());
    EXPECT_TRUE(speeds(it.get(), std::numeric_limits<double>::quiet_NaN()).empty());
    EXPECT_EQ(RoadRouteGetSpeed(nullptr, 0, nullptr), 0);
}

/* The regions an iterator gives from its last walk against a walk from the same state, bit for
 * bit: a car creeping on, crossing entries and the end of the window at ulps from their tests,
 * stepping back and going on after the road changed. */
TEST(RoadRouteSpeed, KeptRegionsAreTheWalksOwn)
{
    Straight st;
    RoadSetRSTSpeed(st.r, 7, -1);
    for (const auto& [s, v] : {std::pair{100.0, 50.0}, {300.0, -1.0}, {500.0, -1.0}, {700.0, 30.0},
                               {720.0, 40.0}, {740.0, 20.0}, {900.0, 60.0}})
        ASSERT_GE(addSpeed(st.r, st.link.ObjId, s, v), 0);
    st.makeRoute();
    SpeedIterPtr it(RoadRouteNewSpeedIter(st.r, st.route, 150, nullptr));
    ASSERT_NE(it, nullptr);

    std::vector<double> path;
    for (double s = 0; s < 995; s += 0.37)
        path.push_back(s);
    /* x - 1e-9 against an entry, x + 150 - 1e-9 against the next one, and steps back */
    for (const double at : {100.0, 700.0, 550.0, 570.0, 750.0})
        for (int k = -30; k <= 30; ++k)
            path.push_back(at + k * 1e-10);
    for (const double s : {650.0, 640.0, 90.0, 200.0, 199.0, 560.0})
        path.push_back(s);

    auto step = [&](double s, int& hits) {
        tRoadRouteSpeedIter fresh = *it;
        fresh.kept.Valid = 0;
        const double keptX = it->kept.x;
        tRoadSpeedRegion a[3], b[3];
        for (tRoadSpeedRegion* o : {a, b})
            for (int i = 0; i < 3; ++i)
                o[i] = {-7.5, -7.5};
        const int na = RoadRouteGetSpeed(it.get(), s, a);
        const int nb = RoadRouteGetSpeed(&fresh, s, b);
        ASSERT_EQ(na, nb) << s;
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << s;
        EXPECT_EQ(it->elem, fresh.elem) << s;
        EXPECT_EQ(it->entry, fresh.entry) << s;
        EXPECT_EQ(std::memcmp(&it->lastS, &fresh.lastS, sizeof(double)), 0) << s;
        if (it->kept.Valid != 0 && it->kept.x == keptX && s != keptX)
            ++hits;
    };
    int hits = 0;
    for (const double s : path)
        step(s, hits);
    EXPECT_GT(hits, 2000);

    /* A rebuild counts as a change: an entry changed in place is read again. */
    step(600, hits);
    int type = -1;
    auto* lp = static_cast<tRoadLanePath*>(roadObjGetData(st.r, st.lp, &type));
    ASSERT_NE(lp, nullptr);
    tRoadPathAttrList* l = lp->AttrLists.Items[0];
    ASSERT_NE(l, nullptr);
    for (int i = 0; i < l->n; ++i)
        if (std::fabs(l->Items[i].s - 700) < 1e-6)
            l->Items[i].Value = 33 * KmhToMs;
    ++st.r->IterChanges;
    step(600.5, hits);
    tRoadSpeedRegion out[3] = {};
    ASSERT_EQ(RoadRouteGetSpeed(it.get(), 601, out), 3);
    EXPECT_EQ(out[1].speed, 33 * KmhToMs);
}

TEST(RoadRouteSpeed, AnEntryAtTheSameSReplacesTheEarlierOne)
{
    Straight st;
    ASSERT_GE(addSpeed(st.r, st.link.ObjId, 200, 50), 0);
    st.makeRoute();
    int type = -1;
    auto* lp = static_cast<tRoadLanePath*>(roadObjGetData(st.r, st.lp, &type));
    ASSERT_EQ(roadPathAttrListSet(st.r, &lp->AttrLists.Items[0], 200.0 + 1e-12, 70 * KmhToMs, -1, 1), 0);
    ASSERT_EQ(lp->AttrLists.Items[0]->n, 2);
    SpeedIterPtr it(RoadRouteNewSpeedIter(st.r, st.route, 500, nullptr));
    expectRegions(speeds(it.get(), 0), {{TypeSpeed, 0}, {70 * KmhToMs, 200}}, "replaced");
}

TEST(RoadRouteSpeed, LoopReducesSAndRestartsAtTheLoopStart)
{
    Straight st;
    ASSERT_GE(addSpeed(st.r, st.link.ObjId, 300, 60), 0);
    ASSERT_GE(addSpeed(st.r, st.link.ObjId, 400, 40), 0);
    st.makeRoute();
    st.loop(200, 800);

    SpeedIterPtr a(RoadRouteNewSpeedIter(st.r, st.route, 100, nullptr));
    SpeedIterPtr b(RoadRouteNewSpeedIter(st.r, st.route, 100, nullptr));
    const auto at350 = speeds(a.get(), 350);
    expectRegions(at350, {{60 * KmhToMs, 300}, {40 * KmhToMs, 400}}, "350");
    const auto at1150 = speeds(b.get(), 1150);
    ASSERT_EQ(at1150.size(), at350.size());
    for (size_t k = 0; k < at350.size(); ++k) {
        EXPECT_EQ(at1150[k].speed, at350[k].speed);
        EXPECT_EQ(at1150[k].s, at350[k].s);
    }
    EXPECT_DOUBLE_EQ(b->lastS, 350);
    /* Past the end the window reaches round into the next lap (the loop start element begins at
     * the loop start). */
    st.loop(0, 1000);
    expectRegions(speeds(a.get(), 950), {{40 * KmhToMs, 400}, {TypeSpeed, 1000}}, "wrap");

    /* Guards: a huge s is reduced in one step, a non-finite one gives nothing. */
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_GT(RoadRouteGetSpeed(b.get(), 1e300, std::vector<tRoadSpeedRegion>(3).data()), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_TRUE(speeds(b.get(), std::numeric_limits<double>::infinity()).empty());
    /* A loop without length counts as none: nothing beyond the end. */
    st.loop(200, 0);
    EXPECT_TRUE(speeds(b.get(), 1150).empty());
    st.loop(200, -5);
    EXPECT_TRUE(speeds(b.get(), 1e300).empty());
}

TEST(RoadRouteSpeed, IteratorRefusalsAndAGoneRoute)
{
    Straight st;
    ASSERT_GE(addSpeed(st.r, st.link.ObjId, 100, 50), 0);
    st.makeRoute();
    EXPECT_EQ(RoadRouteNewSpeedIter(st.r, st.link.ObjId, 100, nullptr), nullptr);
    EXPECT_EQ(RoadRouteNewSpeedIterByIdx(st.r, 1, 100, nullptr), nullptr);
    SpeedIterPtr it(RoadRouteNewSpeedIterByIdx(st.r, 0, 200, nullptr));
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(RoadRouteResetSpeedIter(it.get(), st.link.ObjId, 200), -21);
    EXPECT_EQ(RoadRouteResetSpeedIter(nullptr, st.route, 100), -111);
    EXPECT_EQ(speeds(it.get(), 0).size(), 2u);

    /* A rebuild keeps the iterator working; a deleted route leaves it answering nothing. */
    ASSERT_EQ(st.update(), 0);
    EXPECT_EQ(speeds(it.get(), 0).size(), 2u);
    RoadRouteDelete(st.r, st.route);
    EXPECT_TRUE(speeds(it.get(), 0).empty());
    /* Not even when a new route takes the old one's id. */
    const int again = RoadAddRouteWithId(st.r, st.route);
    ASSERT_EQ(again, st.route);
    ASSERT_GE(RoadRouteAddDrvPath(st.r, again, -1), 0);
    EXPECT_TRUE(speeds(it.get(), 0).empty());
}

TEST(RoadRouteStops, StopsOfARouteAndTheNearestAhead)
{
    Straight st;
    const int s100 = addStop(st.r, st.link.ObjId, 100, 0);
    const int s200 = addStop(st.r, st.link.ObjId, 200, 1);
    const int s300 = addStop(st.r, st.link.ObjId, 300, 0);
    const int s400 = addStop(st.r, st.link.ObjId, 400, 0);
    const int s500 = addStop(st.r, st.link.ObjId, 500, 0);
    addStop(st.r, st.link.ObjId, 250, 0, -1);   /* the other way */
    st.makeRoute();

    tRoadRouteStopMarker* all = nullptr;
    int n = -1;
    ASSERT_EQ(RoadRouteGetStopMarkers(st.r, st.route, 1, &all, &n), 4);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(all[0].markerId, s100);
    EXPECT_NEAR(all[1].s, 300, 1e-9);
    EXPECT_EQ(all[0].ctrlId, -1);
    free(all);
    all = nullptr;
    EXPECT_EQ(RoadRouteGetStopMarkers(st.r, st.route, 2, &all, &n), 1);
    EXPECT_EQ(all[0].markerId, s200);
    free(all);
    EXPECT_EQ(RoadRouteGetStopMarkers(st.r, st.link.ObjId, 1, &all, &n), 0);
    EXPECT_EQ(RoadRouteGetStopMarkers(nullptr, st.route, 1, &all, &n), -110);

    int route = st.route;
    tRoadRouteStopMarker ahead[3];
    const tRoadRouteStopQuery q = {&route, 1, 50, 1000};
    ASSERT_EQ(RoadRouteFindStopMarkers(st.r, &q, ahead), 3);   /* four ahead: the nearest three */
    EXPECT_EQ(ahead[0].markerId, s100);
    EXPECT_NEAR(ahead[0].s, 50, 1e-9);
    EXPECT_EQ(ahead[1].markerId, s300);
    EXPECT_EQ(ahead[2].markerId, s400);
    const tRoadRouteStopQuery none = {&route, 0, 0, 1000};
    EXPECT_EQ(RoadRouteFindStopMarkers(st.r, &none, ahead), 0);
    const tRoadRouteStopQuery late = {&route, 1, 450, 5000};   /* longer than the route */
    ASSERT_EQ(RoadRouteFindStopMarkers(st.r, &late, ahead), 1);
    EXPECT_EQ(ahead[0].markerId, s500);
}

TEST(RoadRouteStops, ClosedRouteSearchesWrapAtTheLoopStart)
{
    struct Case {
        double loopS;
        double marker;
        double dist;
    } cases[] = {{0, 20, 70}, {200, 240, 90}};
    for (const Case& c : cases) {
        Straight st;
        const int m = addStop(st.r, st.link.ObjId, c.marker);
        st.makeRoute();
        st.loop(c.loopS, 1000 - c.loopS);
        int route = st.route;
        tRoadRouteStopMarker ahead[3];
        const tRoadRouteStopQuery q = {&route, 1, 950, 100};
        ASSERT_EQ(RoadRouteFindStopMarkers(st.r, &q, ahead), 1) << c.loopS;
        EXPECT_EQ(ahead[0].markerId, m);
        EXPECT_NEAR(ahead[0].s, c.dist, 1e-9) << c.loopS;
    }
}

TEST(RoadRouteStops, LinkOffsetOfTheRouteStart)
{
    Straight st;
    st.makeRoute();
    tRoadRoute* r = st.rec();
    r->StartOffset = 30;
    EXPECT_NEAR(roadRouteLinkGetOffset(r, 0), 30, 1e-9);
    EXPECT_EQ(roadRouteLinkGetOffset(r, 1), 0);
    r->Elems[0].Dir = -1;
    EXPECT_NEAR(roadRouteLinkGetOffset(r, 0), 970, 1e-9);
    r->StartOffset = 1200;
    EXPECT_EQ(roadRouteLinkGetOffset(r, 0), 0);
}

TEST(RoadPathChain, SpeedsAndStopsAlongAChainOfPaths)
{
    roadroute::Chain c;
    RoadSetRSTSpeed(c.r, 7, TypeSpeed);
    ASSERT_GE(addSpeed(c.r, c.links[0], 60, 50), 0);
    const int stop0 = addStop(c.r, c.links[1], 20, 0);
    const int stop2 = addStop(c.r, c.links[1], 50, 2);
    ASSERT_EQ(RoadBuilderUpdate(c.r, MAX_PHASES), 0);

    const int chain[] = {c.lp[0], c.cp[0], c.lp[1], -1};
    tRoadPathChainReq req = {chain, 0, 10, 1000};
    tRoadSpeedRegion sp[3];
    ASSERT_EQ(RoadGetPathChainSpeeds(c.r, &req, sp), 3);
    EXPECT_NEAR(sp[0].speed, TypeSpeed, 1e-9);
    EXPECT_NEAR(sp[1].speed, 50 * KmhToMs, 1e-9);
    EXPECT_NEAR(sp[1].s, 50, 1e-9);
    /* Not connected: lp[1] does not follow lp[0]. */
    const int broken[] = {c.lp[0], c.lp[1], -1};
    req.chain = broken;
    EXPECT_EQ(RoadGetPathChainSpeeds(c.r, &req, sp), -1);

    const tRoadPath* p0 = roadPathGetCommon(c.r, c.lp[0]);
    const tRoadPath* cp = roadPathGetCommon(c.r, c.cp[0]);
    double leave = -1;
    for (int k = 0; k < p0->Succ.n; ++k)
        if (p0->Succ.Items[k].Path == cp)
            leave = p0->Succ.Items[k].s;
    ASSERT_GE(leave, 0);
    tRoadPathChainStop stops[3];
    struct Case {
        int mask;
        int n;
        int first;
    } cases[] = {{0, 0, -1}, {1, 1, stop0}, {4, 1, stop2}, {5, 2, stop0}};
    req.chain = chain;
    for (const Case& k : cases) {
        req.modeMask = k.mask;
        ASSERT_EQ(RoadGetPathChainStops(c.r, &req, stops), k.n) << k.mask;
        if (k.n > 0) {
            EXPECT_EQ(stops[0].markerId, k.first) << k.mask;
        }
    }
    req.modeMask = 1;
    ASSERT_EQ(RoadGetPathChainStops(c.r, &req, stops), 1);
    /* From s 10 to the leave position, along the connection path, then to the stop on the next
     * lane path. */
    const tRoadPath* p1 = roadPathGetCommon(c.r, c.lp[1]);
    double join = -1;
    for (int k = 0; k < p1->Pred.n; ++k)
        if (p1->Pred.Items[k].Path == cp)
            join = p1->Pred.Items[k].s;
    const tRoadPathObjList* objs = roadPathGetObjList(c.r, c.lp[1]);
    ASSERT_EQ(objs->Items[0].ObjId, stop0);
    EXPECT_NEAR(stops[0].dist, (leave - 10) + cp->Extent + (objs->Items[0].s - join), 1e-6);
}

/* The chain resolved once and walked from each position gives the one-step answer, bit for bit:
 * whole chains, the look-ahead ending in a path, a chain broken after the walk's end (its count)
 * and before it (-1), and a chain longer than the room for its paths. */
TEST(RoadPathChain, ResolvedChainWalksAsTheOneStepQuery)
{
    roadroute::Chain c;
    RoadSetRSTSpeed(c.r, 7, TypeSpeed);
    ASSERT_GE(addSpeed(c.r, c.links[0], 60, 50), 0);
    ASSERT_GE(addSpeed(c.r, c.links[0], 80, 30), 0);
    ASSERT_GE(addSpeed(c.r, c.links[2], 40, 70), 0);
    ASSERT_EQ(RoadBuilderUpdate(c.r, MAX_PHASES), 0);

    const int whole[] = {c.lp[0], c.cp[0], c.lp[1], c.cp[1], c.lp[2], -1};
    const int broken[] = {c.lp[0], c.cp[0], c.lp[2], -1};   /* breaks at the connection path */
    const int gone[] = {c.lp[0], 99999, -1};                /* at the first path */
    struct Case {
        const int* chain;
        int n;   /* elements resolved */
    } cases[] = {{whole, 5}, {whole + 2, 3}, {broken, 2}, {gone, 1}};
    int answers[5] = {};
    for (const Case& k : cases) {
        tRoadPathChainSpeedElem el[5];
        ASSERT_EQ(RoadPathChainSpeedsResolve(c.r, k.chain, el, 5), k.n);
        for (double s : {0.0, 10.0, 60.0, 70.0, 99.0})
            for (double ahead : {1.0, 15.0, 45.0, 1000.0}) {
                SCOPED_TRACE(testing::Message() << k.n << " " << s << " " << ahead);
                const tRoadPathChainReq req = {k.chain, 0, s, ahead};
                tRoadSpeedRegion a[3], b[3];
                const int m = RoadGetPathChainSpeeds(c.r, &req, a);
                ASSERT_EQ(RoadPathChainSpeedsAlong(el, k.n, s, ahead, b), m);
                answers[m + 1]++;
                for (int j = 0; j < m; ++j) {
                    EXPECT_EQ(b[j].speed, a[j].speed) << j;
                    EXPECT_EQ(b[j].s, a[j].s) << j;
                }
            }
    }
    for (int m : {-1, 1, 2, 3})   /* none (0) is never an answer: the speed at s comes first */
        EXPECT_GT(answers[m + 1], 0) << "no answer of " << m;
    tRoadPathChainSpeedElem el[4];
    EXPECT_EQ(RoadPathChainSpeedsResolve(c.r, whole, el, 4), -1);
}

} // namespace
