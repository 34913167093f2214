// The electronic horizon on roads read from a segment description: the number of points and its
// limit, the ring kept from one update to the next (moving on, jumping back a little or too far),
// the budget once the simulation runs, a looping route, a path chain whose successor changes, and
// the argument errors of both modes.
#include "traffic/EHorizon.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "road/Road.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadLane.h"
#include "road/eval/tests/roadLookAheadTestUtil.h"
#include "road/eval/tests/roadRouteTestUtil.h"
#include "route/RouteUtils.h"

#include <cmath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ehLines;
int ehLogHook(int kind, const char* line)
{
    if (kind != 0)
        ehLines.push_back(line);
    return 0;
}
bool ehLogged(const std::string& text)
{
    for (const std::string& l : ehLines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

/* A road of the test's own as the environment's while it lives (it is freed after it). */
struct EnvRoad {
    explicit EnvRoad(tRoad* r) { Env.Road = r; }
    ~EnvRoad() { Env.Road = nullptr; }
};

/* A second lane right of the straight's one, the road updated: the lane paths of both. */
void addOuterLane(roadahead::Straight& st, int* inner, int* outer)
{
    const tRoadLaneParam lane = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
    ASSERT_GE(RoadAddLane(st.r, st.link.LaneSectionId, 1, &lane, -1), 0);
    ASSERT_EQ(RoadBuilderUpdate(st.r, MAX_PHASES), 0);
    int type = -1;
    const auto* ls = static_cast<tRoadLaneSection*>(roadObjGetData(st.r, st.link.LaneSectionId, &type));
    *inner = ls->Lanes[1][0]->LanePathId;
    *outer = ls->Lanes[1][1]->LanePathId;
}

/* The straight with its outer lane and a change from the inner lane to it between 200 and 230 m,
 * built and finished. */
void addLaneChange(roadahead::Straight& st, int* inner, int* outer, int* change)
{
    ASSERT_NO_FATAL_FAILURE(addOuterLane(st, inner, outer));
    const tRoadConPathParam cp = {200.0, 230.0, 1.0, -1, -1, 0, 0, *inner, *outer, 31};
    *change = RoadAddConPathWithId(st.r, st.link.ObjId, 0, &cp, -1, -1);
    ASSERT_GE(*change, 0);
    ASSERT_EQ(RoadBuilderUpdate(st.r, MAX_PHASES), 0);
    ASSERT_EQ(RoadBuilderFinish(st.r), 0);
}

/* The straight with its outer lane and two changes from the inner lane to it, from 200 and from
 * 260 m, each 60 m long, built and finished. */
void addTwoChanges(roadahead::Straight& st, int* inner, int* outer, int change[2])
{
    ASSERT_NO_FATAL_FAILURE(addOuterLane(st, inner, outer));
    for (int k = 0; k < 2; k++) {
        const tRoadConPathParam cp = {200.0 + 60 * k, 260.0 + 60 * k, 1.0, -1, -1, 0, 0, *inner, *outer, 31};
        change[k] = RoadAddConPathWithId(st.r, st.link.ObjId, 0, &cp, -1, -1);
        ASSERT_GE(change[k], 0);
    }
    ASSERT_EQ(RoadBuilderUpdate(st.r, MAX_PHASES), 0);
    ASSERT_EQ(RoadBuilderFinish(st.r), 0);
}

class EHorizonTest : public ::testing::Test {
protected:
    tLogHook prev = nullptr;
    tEHorizon* eh = nullptr;
    tEHorizonReq req{};
    int route = -1;

    void SetUp() override
    {
        Log_Reset();
        ehLines.clear();
        prev = Log_SetHook(ehLogHook);
        SimCore.State = SCState_StartSim;
    }
    void TearDown() override
    {
        EHorizon_Delete(eh);
        if (Env.Road)
            RoadDelete(Env.Road);
        Env.Road = nullptr;
        SimCore.State = SCState_Unknown;
        Log_SetHook(prev);
        Log_Reset();
    }
    /* The test run's road from its segment description; its first route. */
    void road(std::vector<const char*> def)
    {
        def.insert(def.begin(), "FileIdent ZORRoad 4.5");
        def.push_back(nullptr);
        tInfo* inf = InfoCreate();
        InfoSetText(inf, "Road.Definition", def.data());
        Env.Road = RoadNew();
        ASSERT_EQ(RoadReadInfo(Env.Road, inf), 0);
        InfoDestroy(inf);
        route = RoadGetRouteObjId(Env.Road, 0);
        ASSERT_GE(route, 0);
    }
    void make(double length, double spacing, int maxNew = 5, int mode = EHorizon_RouteFollow)
    {
        const tEHorizonCfg cfg{mode, route, EHORIZON_CURV, maxNew, spacing, length};
        eh = EHorizon_New(&cfg, "H");
        ASSERT_NE(eh, nullptr) << (ehLines.empty() ? "" : ehLines.back());
    }
    int update(double s, double reqLength = 0)
    {
        req.S = s;
        req.ReqLength = reqLength;
        return EHorizon_Update(eh, &req);
    }
};

TEST_F(EHorizonTest, PointCountAndItsLimit)
{
    road({"Straight 1000"});
    make(1000, 2);
    EXPECT_EQ(eh->Size, 250);
    EXPECT_TRUE(ehLogged("H: maximum number of preview points exceeded. Number is limited to 250"));
    EHorizon_Delete(eh);
    eh = nullptr;
    make(101, 2);   /* 50.5 rounds half away from zero */
    EXPECT_EQ(eh->Size, 52);
    const tEHorizonCfg bad{EHorizon_Route, route, 0, 5, 0, 100};
    EXPECT_EQ(EHorizon_New(&bad, "Z"), nullptr);
    EXPECT_TRUE(ehLogged("Z: failed to initialize new EHorizon struct"));
    const tEHorizonCfg noRoute{EHorizon_Route, 99999, 0, 5, 2, 100};
    EXPECT_EQ(EHorizon_New(&noRoute, "R"), nullptr);
    EXPECT_TRUE(ehLogged("R: failed to initialize new EHorizon struct"));
}

/* The request's length over the spacing rounds half away from zero, plus the point at the
 * position; a length beyond the ring's size (even one no int holds) gives the size. */
TEST_F(EHorizonTest, RequestedLengthRoundsToItsPointCount)
{
    road({"Straight 1000"});
    make(400, 2);
    ASSERT_EQ(eh->Size, 201);
    const struct {
        double length;
        int points;
    } cases[] = {{41, 22}, {40.999, 21}, {39, 21}, {0.5, 1}, {1, 2}, {std::nextafter(1.0, 0.0), 1},
                 {400, 201}, {403, 201}, {1e300, 201}, {HUGE_VAL, 201}};
    for (const auto& c : cases) {
        ASSERT_EQ(update(10, c.length), 0) << c.length;
        EXPECT_EQ(req.nPoints, c.points) << c.length;
    }
}

TEST_F(EHorizonTest, TheRingIsKeptWhileItsPointsLieAhead)
{
    road({"Straight 1000"});
    make(100, 2);
    /* before Simulate the whole horizon at once */
    ASSERT_EQ(update(100), 0);
    EXPECT_EQ(EHorizon_GetNPoints(eh), 51);
    ASSERT_EQ(req.nPoints, 51);
    EXPECT_NEAR(EHorizon_Ds(&req, 0), 2, 1e-9);
    EXPECT_NEAR(EHorizon_Ds(&req, 50), 102, 1e-9);
    for (int k = 1; k < req.nPoints; k++)
        EXPECT_NEAR(std::hypot(req.Pts->x[k] - req.Pts->x[k - 1], req.Pts->y[k] - req.Pts->y[k - 1]), 2,
                    1e-6);

    SimCore.State = SCState_Simulate;
    ASSERT_EQ(update(103), 0);
    EXPECT_EQ(EHorizon_GetNPoints(eh), 1) << "moving 3 m on evaluates one new point";
    EXPECT_NEAR(EHorizon_Ds(&req, 0), 1, 1e-9);
    EXPECT_NEAR(req.Pts->s[50], 204, 1e-9);

    /* the first kept point is at 104: 4 m before it less the spacing keeps the ring */
    ASSERT_EQ(update(104 - 2 - 4), 0);
    EXPECT_EQ(EHorizon_GetNPoints(eh), 0);
    EXPECT_NEAR(req.Pts->s[0], 104, 1e-9);
    /* 6 m before clears it; the budget then allows five points per update */
    ASSERT_EQ(update(104 - 2 - 6), 0);
    EXPECT_EQ(EHorizon_GetNPoints(eh), 5);
    EXPECT_EQ(req.nPoints, 5);
    EXPECT_NEAR(req.Pts->s[0], 98, 1e-9);

    /* a shorter preview hands out fewer points */
    ASSERT_EQ(update(96, 6), 0);
    EXPECT_EQ(req.nPoints, 4);
    /* outside the route; the ring keeps its points */
    EXPECT_EQ(update(1001), EHORIZON_ERR_NOTONROUTE);
    EXPECT_EQ(update(-1), EHORIZON_ERR_NOTONROUTE);
    EXPECT_GT(eh->nValid, 0);
}

TEST_F(EHorizonTest, AcrossTheEndOfALoopingRoute)
{
    road({"Default 3.5 3.5 1.0 1.0 1 1 0 0 0 0 0 0", "TurnLeft 50 180 - - - - 2", "TurnLeft 50 180 - - - - -2"});
    ASSERT_EQ(RoadRouteGetLoop(Env.Road, route, nullptr, nullptr), 1);
    const double L = RoadRouteGetLength(Env.Road, route);
    make(40, 2);
    EXPECT_EQ(eh->Loop, 1);
    ASSERT_EQ(update(L - 5), 0);
    ASSERT_EQ(req.nPoints, 21);
    for (int k = 0; k < req.nPoints; k++) {
        EXPECT_NEAR(EHorizon_Ds(&req, k), 2.0 * (k + 1), 1e-6) << k;
        EXPECT_GT(EHorizon_Ds(&req, k), 0) << k;
    }
    EXPECT_LT(req.Pts->s[20], 40);   /* continued from the loop's start */
    /* on across the end: the points from before the end are dropped, the others kept */
    SimCore.State = SCState_Simulate;
    ASSERT_EQ(update(std::fmod(L - 5 + 7, L)), 0);
    EXPECT_EQ(EHorizon_GetNPoints(eh), 3);
    for (int k = 0; k < req.nPoints; k++)
        EXPECT_GT(EHorizon_Ds(&req, k), 0) << k;
    EXPECT_NEAR(EHorizon_Ds(&req, 0), 1, 1e-6);
}

/* Many small moves along a curved route: the ring moves its points to its start again and again;
 * each update still hands out points 2 m apart along the route with their distances ahead, the
 * segments to the next point, the neighbours' mean curvature of the points in between and the
 * runs a scan over the points finds. */
TEST_F(EHorizonTest, FieldsKeptRightOverManyUpdates)
{
    road({"Straight 100", "TurnLeft 50 90", "Straight 60", "TurnRight 30 90", "Straight 400"});
    make(60, 2, 3);
    SimCore.State = SCState_Simulate;
    int checked = 0;
    bool curved = false, straightBlock = false;
    for (double S = 0; S < 500; S += 0.7) {
        ASSERT_EQ(update(S, std::fmod(S, 9) < 3 ? 30 : 0), 0) << S;
        const int n = req.nPoints;
        ASSERT_GT(n, 1) << S;
        const tEHorizonPoints& P = *req.Pts;
        for (int k = 0; k < n; k++) {
            ASSERT_NEAR(EHorizon_Ds(&req, k), P.s[k] - S, 1e-12) << S << " " << k;
            if (k > 0) {
                ASSERT_NEAR(P.s[k] - P.s[k - 1], 2, 1e-9) << S << " " << k;
            }
            /* the route's driving path there, which runs along the link */
            ASSERT_GE(P.PathId[k], 0) << S << " " << k;
            ASSERT_EQ(P.Dir[k], 1) << S << " " << k;
            if (k > 0 && k < n - 1) {
                ASSERT_DOUBLE_EQ(P.CurvMean3[k], 0.25 * P.Curv[k - 1] + 0.5 * P.Curv[k] + 0.25 * P.Curv[k + 1])
                    << S << " " << k;
                curved = curved || P.CurvMean3[k] != 0;
                /* the block bound holds every mean of its block, and straight blocks bound 0 */
                const double bound = P.CurvBlockMax[(P.CurvBlockFirst + k) / EHORIZON_CURV_BLOCK];
                ASSERT_LE(std::fabs(P.CurvMean3[k]), bound) << S << " " << k;
                straightBlock = straightBlock || bound == 0;
            }
        }
        std::vector<tEHorizonRun> runs;
        for (int k = 0; k < n; k++) {
            const tEHorizonRun r{P.OnJunction[k] != 0, P.OnJunction[k] ? P.JuncObjId[k] : P.LinkObjId[k], k};
            if (runs.empty() || runs.back().OnJunction != r.OnJunction || runs.back().ObjId != r.ObjId)
                runs.push_back(r);
        }
        ASSERT_EQ(req.nRuns, static_cast<int>(runs.size())) << S;
        for (size_t k = 0; k < runs.size(); k++) {
            EXPECT_EQ(req.Runs[k].OnJunction, runs[k].OnJunction);
            EXPECT_EQ(req.Runs[k].ObjId, runs[k].ObjId);
            EXPECT_EQ(req.Runs[k].First, runs[k].First);
        }
        checked++;
    }
    EXPECT_GT(checked, 700);
    EXPECT_TRUE(curved);
    EXPECT_TRUE(straightBlock);
}

/* Path mode: a stop shows while it lies within the preview, at its distance ahead; one added
 * with a new finish of the road shows too, though the chain had none before. */
TEST_F(EHorizonTest, PathModeStopsAheadAlsoAfterANewFinish)
{
    roadahead::Straight st;
    ASSERT_EQ(RoadBuilderFinish(st.r), 0);
    const EnvRoad env(st.r);
    const tEHorizonCfg cfg{EHorizon_Path, -1, EHORIZON_CURV | EHORIZON_TRFLIGHTS, 5, 2, 150};
    const std::unique_ptr<tEHorizon, void (*)(tEHorizon*)> h(EHorizon_New(&cfg, "H"), EHorizon_Delete);
    ASSERT_NE(h, nullptr);
    req.nPath = 1;
    req.PathIds[0] = st.lp;
    for (double S : {100.0, 200.0}) {
        req.S = S;
        ASSERT_EQ(EHorizon_Update(h.get(), &req), 0);
        EXPECT_EQ(req.nLights, 0) << S;
    }
    ASSERT_GE(roadahead::addStop(st.r, st.link.ObjId, 300), 0);
    ASSERT_EQ(RoadBuilderUpdate(st.r, MAX_PHASES), 0);
    ASSERT_EQ(RoadBuilderFinish(st.r), 0);
    int shown = 0;
    for (double S = 120; S <= 400; S += 20) {
        req.S = S;
        ASSERT_EQ(EHorizon_Update(h.get(), &req), 0) << S;
        const bool ahead = 300 - S >= 0 && 300 - S <= 150;
        ASSERT_EQ(req.nLights, ahead ? 1 : 0) << S;
        if (ahead) {
            EXPECT_NEAR(req.Lights[0].ds, 300 - S, 1e-6) << S;
            shown++;
        }
    }
    EXPECT_EQ(shown, 8);
}

/* A chain of the same length with another element leaving the first at another place: the
 * points are those of a horizon made for it afresh, not of the element positions before. */
TEST_F(EHorizonTest, PathModeChainWithAnotherSuccessor)
{
    roadahead::Straight st;
    int inner = -1, outer = -1, change[2];
    ASSERT_NO_FATAL_FAILURE(addTwoChanges(st, &inner, &outer, change));
    /* the horizons go first, then the road is no longer the environment's, then it is freed */
    const EnvRoad env(st.r);
    const tEHorizonCfg cfg{EHorizon_Path, -1, EHORIZON_CURV, 5, 2, 150};
    using Horizon = std::unique_ptr<tEHorizon, void (*)(tEHorizon*)>;
    Horizon kept(EHorizon_New(&cfg, "H"), EHorizon_Delete), fresh(EHorizon_New(&cfg, "F"), EHorizon_Delete);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(fresh, nullptr);
    tEHorizonReq a{}, b{};
    for (tEHorizonReq* r : {&a, &b}) {
        r->S = 150;
        r->nPath = 2;
        r->PathIds[0] = inner;
    }
    a.PathIds[1] = change[0];
    ASSERT_EQ(EHorizon_Update(kept.get(), &a), 0);
    a.PathIds[1] = change[1];
    b.PathIds[1] = change[1];
    ASSERT_EQ(EHorizon_Update(kept.get(), &a), 0);
    ASSERT_EQ(EHorizon_Update(fresh.get(), &b), 0);
    ASSERT_EQ(a.nPoints, b.nPoints);
    ASSERT_GT(a.nPoints, 60);
    for (int k = 0; k < a.nPoints; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(a.Pts->x[k], b.Pts->x[k]);
        EXPECT_EQ(a.Pts->y[k], b.Pts->y[k]);
        EXPECT_EQ(a.Pts->ElemId[k], b.Pts->ElemId[k]);
        EXPECT_EQ(EHorizon_Ds(&a, k), EHorizon_Ds(&b, k));
    }
}

/* Path mode over many updates along a chain of three elements on one link (a lane, a lane
 * change, the next lane), the ring moving its points several times: the distances ahead run on
 * by the spacing across the elements, the points' elements follow the chain, and the runs are
 * one on the link whatever the elements. */
TEST_F(EHorizonTest, PathModeChainKeptRightOverManyUpdates)
{
    roadahead::Straight st;
    int inner = -1, outer = -1, change = -1;
    ASSERT_NO_FATAL_FAILURE(addLaneChange(st, &inner, &outer, &change));
    const EnvRoad env(st.r);
    const tEHorizonCfg cfg{EHorizon_Path, -1, EHORIZON_CURV, 5, 2, 60};
    std::unique_ptr<tEHorizon, void (*)(tEHorizon*)> h(EHorizon_New(&cfg, "H"), EHorizon_Delete);
    ASSERT_NE(h, nullptr);
    SimCore.State = SCState_Simulate;
    tEHorizonReq r{};
    r.nPath = 3;
    r.PathIds[0] = inner;
    r.PathIds[1] = change;
    r.PathIds[2] = outer;
    bool allThree = false;
    for (double S = 150; S < 199.5; S += 0.3) {
        r.S = S;
        r.ReqLength = std::fmod(S, 7) < 2 ? 30 : 0;
        ASSERT_EQ(EHorizon_Update(h.get(), &r), 0) << S;
        const int n = r.nPoints;
        ASSERT_GT(n, 1) << S;
        int elem = 0;
        for (int k = 0; k < n; k++) {
            if (k > 0) {
                ASSERT_NEAR(EHorizon_Ds(&r, k) - EHorizon_Ds(&r, k - 1), 2, 1e-9) << S << " " << k;
            }
            while (elem < 3 && r.Pts->ElemId[k] != r.PathIds[elem])
                elem++;
            ASSERT_LT(elem, 3) << S << " " << k;   /* in chain order */
        }
        allThree = allThree || elem == 2;
        ASSERT_GE(EHorizon_Ds(&r, 0), 0) << S;
        ASSERT_LE(EHorizon_Ds(&r, 0), 2 + 1e-9) << S;
        ASSERT_EQ(r.nRuns, 1) << S;
        EXPECT_EQ(r.Runs[0].OnJunction, 0);
        EXPECT_EQ(r.Runs[0].ObjId, st.link.ObjId);
        EXPECT_EQ(r.Runs[0].First, 0);
    }
    EXPECT_TRUE(allThree);
}

/* Drives a path-mode horizon along each chain in turn (each the one before less the element
 * passed) from `from` on the first chain's first element to each first element's exit, checking
 * every point's distance ahead: its element's entry along the request's chain plus its position
 * on the element, less the request's position on the first, exactly. */
void driveChains(const std::vector<std::vector<int>>& chains, double from, int* updates, int* atEnd)
{
    const tEHorizonCfg cfg{EHorizon_Path, -1, EHORIZON_CURV, 5, 2, 100};
    std::unique_ptr<tEHorizon, void (*)(tEHorizon*)> h(EHorizon_New(&cfg, "H"), EHorizon_Delete);
    ASSERT_NE(h, nullptr);
    for (const std::vector<int>& chain : chains) {
        const int n = static_cast<int>(chain.size());
        ASSERT_LE(n, 5);
        double entry[5], exit[5], len[5], at[5];
        for (int k = 0; k < n; k++) {
            const int prev = k > 0 ? chain[k - 1] : -1, next = k + 1 < n ? chain[k + 1] : -1;
            ASSERT_EQ(RouteUtils_GetElemEntryExit(chain[k], prev, next, &entry[k], &exit[k], &len[k]), 0);
            at[k] = k == 0 ? 0 : at[k - 1] + len[k - 1];
        }
        const double dir = exit[0] >= entry[0] ? 1 : -1;
        for (double along = 0; along < std::fabs(exit[0] - from); along += 0.3) {
            tEHorizonReq r{};
            r.S = from + dir * along;
            r.nPath = n;
            std::copy(chain.begin(), chain.end(), r.PathIds);
            r.ReqLength = std::fmod(along, 9) < 3 ? 40 : 0;   /* the preview shrinks and grows */
            SimCore.State = (*updates)++ == 0 ? SCState_StartSim : SCState_Simulate;
            ASSERT_EQ(EHorizon_Update(h.get(), &r), 0) << r.S;
            ASSERT_GE(r.nPoints, 1) << r.S;
            *atEnd += r.nPoints < 20;
            const double along0 = std::fabs(r.S - entry[0]);
            for (int k = 0; k < r.nPoints; k++) {
                const int e = static_cast<int>(std::find(chain.begin(), chain.end(), r.Pts->ElemId[k]) - chain.begin());
                ASSERT_LT(e, n) << r.S << " " << k;
                ASSERT_EQ(EHorizon_Ds(&r, k), at[e] + r.Pts->s[k] - along0) << r.S << " " << k;
            }
        }
        from = n > 1 ? entry[1] : 0;
    }
    SimCore.State = SCState_Unknown;
}

/* Path mode over many updates while the chain drops each element passed (the points kept on the
 * others then lie nearer the chain's start), up to the chain's end: a lane change on one link,
 * and links through two junctions. */
TEST_F(EHorizonTest, PathModeDistancesFollowTheChainOverManyUpdates)
{
    {
        SCOPED_TRACE("lane change");
        roadahead::Straight st(400);
        int inner = -1, outer = -1, change = -1;
        ASSERT_NO_FATAL_FAILURE(addLaneChange(st, &inner, &outer, &change));
        const EnvRoad env(st.r);
        int updates = 0, atEnd = 0;
        ASSERT_NO_FATAL_FAILURE(driveChains({{inner, change, outer}, {change, outer}, {outer}}, 150, &updates, &atEnd));
        EXPECT_GT(updates, 500);
        EXPECT_GT(atEnd, 10);   /* the preview reached the chain's end */
    }
    {
        SCOPED_TRACE("junctions");
        roadroute::Chain c;
        ASSERT_EQ(RoadBuilderFinish(c.r), 0);
        const EnvRoad env(c.r);
        const std::vector<int> all = {c.lp[0], c.cp[0], c.lp[1], c.cp[1], c.lp[2]};
        std::vector<std::vector<int>> chains;
        for (size_t k = 0; k < all.size(); k++)
            chains.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(k), all.end());
        int updates = 0, atEnd = 0;
        ASSERT_NO_FATAL_FAILURE(driveChains(chains, 10, &updates, &atEnd));
        EXPECT_GT(updates, 500);
        EXPECT_GT(atEnd, 10);
    }
}

/* A horizon switched from a chain of paths to a route and back hands out the distances ahead
 * of the mode it is in from the first update after each switch. */
TEST_F(EHorizonTest, DistancesAheadFollowASwitchOfMode)
{
    roadahead::Straight st(400);
    const int route = st.makeRoute();
    ASSERT_EQ(RoadBuilderFinish(st.r), 0);
    const EnvRoad env(st.r);
    const tEHorizonCfg cfg{EHorizon_Path, -1, EHORIZON_CURV, 5, 2, 60};
    std::unique_ptr<tEHorizon, void (*)(tEHorizon*)> h(EHorizon_New(&cfg, "H"), EHorizon_Delete);
    ASSERT_NE(h, nullptr);
    for (const int mode : {EHorizon_Path, EHorizon_Route, EHorizon_Path, EHorizon_RouteFollow}) {
        SCOPED_TRACE(mode);
        EHorizon_SetRoute(h.get(), mode, mode == EHorizon_Path ? -1 : route);
        tEHorizonReq r{};
        r.S = mode == EHorizon_Path ? 100 : 50;
        r.nPath = 1;
        r.PathIds[0] = st.lp;
        ASSERT_EQ(EHorizon_Update(h.get(), &r), 0);
        ASSERT_GT(r.nPoints, 20);
        for (int k = 0; k < r.nPoints; k++)
            ASSERT_NEAR(EHorizon_Ds(&r, k), 2.0 * (k + 1), 1e-9) << k;
    }
}

TEST_F(EHorizonTest, PathModePointsKnowTheirPathItsDirectionAndItsLateralPosition)
{
    /* both lanes of a straight link, 3.5 m wide: each runs its own way, and in its driving
     * direction each lies 1.75 m right of the reference line */
    roadahead::Straight st(400);
    ASSERT_EQ(RoadBuilderFinish(st.r), 0);
    const EnvRoad env(st.r);
    const tEHorizonCfg cfg{EHorizon_Path, -1, EHORIZON_CURV, 5, 2, 100};
    struct {
        int path, dir;
    } lanes[] = {{st.lp, 1}, {st.lpLeft, -1}};
    for (const auto& l : lanes) {
        SCOPED_TRACE(l.dir);
        std::unique_ptr<tEHorizon, void (*)(tEHorizon*)> h(EHorizon_New(&cfg, "H"), EHorizon_Delete);
        ASSERT_NE(h, nullptr);
        tEHorizonReq r{};
        r.S = 100;   /* on the path, along its own direction */
        r.nPath = 1;
        r.PathIds[0] = l.path;
        ASSERT_EQ(EHorizon_Update(h.get(), &r), 0);
        ASSERT_GT(r.nPoints, 40);
        for (int k = 0; k < r.nPoints; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(r.Pts->PathId[k], l.path);
            EXPECT_EQ(r.Pts->Dir[k], l.dir);
            EXPECT_NEAR(r.Pts->t[k], -1.75, 1e-9);
            /* the distance to the link's end ahead falls by the spacing */
            EXPECT_NEAR(r.Pts->DistToNextJunc[k], 300 - 2 * (k + 1), 1e-9);
        }
    }
}

/* The horizon's speed limits ahead are the road's answer for its chain after each change that
 * alters what the chain's paths are: another successor in the chain, a path of the chain deleted
 * (the same finish) and a new finish with another speed on the chain. */
TEST_F(EHorizonTest, PathModeSpeedsFollowTheChainAndTheRoad)
{
    roadahead::Straight st;
    int inner = -1, outer = -1, change[2];
    ASSERT_NO_FATAL_FAILURE(addTwoChanges(st, &inner, &outer, change));
    ASSERT_GE(roadahead::addSpeed(st.r, st.link.ObjId, 230, 40), 0);
    ASSERT_GE(roadahead::addSpeed(st.r, st.link.ObjId, 290, 70), 0);
    ASSERT_EQ(RoadBuilderUpdate(st.r, MAX_PHASES), 0);
    ASSERT_EQ(RoadBuilderFinish(st.r), 0);
    const EnvRoad env(st.r);
    const tEHorizonCfg cfg{EHorizon_Path, -1, EHORIZON_CURV | EHORIZON_SPEEDLIMITS, 5, 2, 150};
    const std::unique_ptr<tEHorizon, void (*)(tEHorizon*)> h(EHorizon_New(&cfg, "H"), EHorizon_Delete);
    ASSERT_NE(h, nullptr);
    req.S = 150;
    req.nPath = 3;
    req.PathIds[0] = inner;
    req.PathIds[2] = outer;
    const auto expectRoads = [&](const char* step, int least) {
        SCOPED_TRACE(step);
        ASSERT_EQ(EHorizon_Update(h.get(), &req), 0);
        const int chain[] = {req.PathIds[0], req.PathIds[1], req.PathIds[2], -1};
        const tRoadPathChainReq q{chain, ~0, req.S, 150};
        tRoadSpeedRegion sp[3];
        const int m = std::max(RoadGetPathChainSpeeds(st.r, &q, sp), 0);
        ASSERT_EQ(req.nSpeed, m);
        EXPECT_GE(m, least);
        for (int k = 0; k < m; k++) {
            EXPECT_EQ(req.SpeedReg[k].v, sp[k].speed) << k;
            EXPECT_EQ(req.SpeedReg[k].ds, sp[k].s) << k;
        }
    };
    for (int k : {0, 1, 0}) {
        req.PathIds[1] = change[k];
        expectRoads(k == 0 ? "first successor" : "second successor", 2);
    }
    ASSERT_GE(roadahead::addSpeed(st.r, st.link.ObjId, 170, 50), 0);
    ASSERT_EQ(RoadBuilderUpdate(st.r, MAX_PHASES), 0);
    ASSERT_EQ(RoadBuilderFinish(st.r), 0);
    expectRoads("a speed added, a new finish", 3);
    RoadDeleteObject(st.r, change[0]);
    expectRoads("the successor deleted", 0);
}

TEST_F(EHorizonTest, PathModeArguments)
{
    road({"Straight 1000"});
    make(100, 2, 5, EHorizon_Path);
    req.nPath = 11;
    EXPECT_EQ(update(0), EHORIZON_ERR_NPATH);
    req.nPath = 0;
    EXPECT_EQ(update(0), EHORIZON_ERR_NPATH);
    req.nPath = 2;
    req.PathIds[0] = 1;
    req.PathIds[1] = 2;
    EXPECT_EQ(update(0), EHORIZON_ERR_ELEMPOS);   /* the route utilities know no element yet */
    /* a switch to a route takes effect at the next update */
    EHorizon_SetRoute(eh, EHorizon_Route, route);
    EXPECT_EQ(update(10), 0);
    EXPECT_EQ(req.nPoints, 51);
    EHorizon_SetRoute(eh, EHorizon_Route, 99999);
    EXPECT_EQ(update(10), EHORIZON_ERR_ROUTE);
    EHorizon_SetRoute(nullptr, 0, 0);
}

} // namespace
