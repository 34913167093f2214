// The autonomous drivers' search for candidates through the detection grid against the scan over
// all objects it replaces, on a scene of many objects: a 1.7 km hairpin link (two 800 m legs
// 60 m apart), where objects far along the road are near in the plane.
#include "trafficRunFixture.h"

#include "traffic/AutoDrv.h"

#include "records/EnvRecord.h"
#include "traffic/TrfFollow.h"

#include "road/core/roadUpd.h"
#include "road/eval/tests/roadEvalTestUtil.h"

#include <cmath>
#include <cstring>
#include <vector>

using trftest::TrafficRun;

namespace {

class SearchRun : public TrafficRun {
protected:
    roadtest::RoadPtr own{RoadNew()};
    tRoad* demo = nullptr;
    int demoRoute = -1;
    int lane[2] = {-1, -1};   /* the lane paths: left (against the link), right */
    void SetUp() override
    {
        TrafficRun::SetUp();
        static const int registered = TrfFollow_Register();
        (void)registered;
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, 800), roadeval::segment(ST_TurnLeft, 30, 180),
                     roadeval::segment(ST_Straight, 800)};
        const roadeval::BuiltLink link = roadeval::addLink(own.get(), spec);
        ASSERT_GE(link.ObjId, 0);
        ASSERT_EQ(RoadBuilderFinish(own.get()), 0);
        for (int k = 0; k < 2; k++) {
            lane[k] = RoadGetLanePathObjId(own.get(), link.LaneId[k]);
            ASSERT_GE(lane[k], 0);
        }
        demo = Env.Road;
        Env.Road = own.get();
        demoRoute = Env.Route.ObjId;
        Env.Route.ObjId = -1;   /* the ego's route lies on the demo road */
    }
    void TearDown() override
    {
        Traffic_Cleanup();
        Env.Road = demo;
        Env.Route.ObjId = demoRoute;
        TrafficRun::TearDown();
    }
    void autoCar(int i, int path, double s, double v, const std::string& man)
    {
        obj(i, "Name", "A" + std::to_string(i));
        obj(i, "ObjectClass", "Car");
        obj(i, "DynPath", std::to_string(path));
        obj(i, "Init.Road", std::to_string(s) + " 0");
        obj(i, "Init.v", std::to_string(v));
        obj(i, "DetectMask", "1 1");
        obj(i, "Man.N", "1");
        obj(i, "Man.0.Limit", "t 100");
        obj(i, "Man.0.LongDyn", man);
        obj(i, "AutoDrv.UpdRate", "0");
        obj(i, "AutoDrv.AccLatMax", "4");
        obj(i, "AutoDrv.Cautious", "0.5");
        const char* gen[][2] = {{"DistPreview", "150"}, {"DecComf", "-2"}, {"DecMax", "-6"}, {"AccMax", "2"},
                                {"PCtrlSpd", "0.5"}, {"DistStand", "5"}, {"TimeGap", "1.5"}, {"RelSpdRef", "0"},
                                {"TAdaptDist", "2"}, {"TAdaptRelSpd_low", "2"}, {"TAdaptRelSpd_high", "1"}};
        for (auto& g : gen)
            obj(i, std::string("AutoDrv.Long.Gen.") + g[0], g[1]);
        obj(i, "LVD.tBuildUp", "0.2");
        obj(i, "LVD.AxMax", "9");
        obj(i, "LVD.vMax", "180");
        obj(i, "LVD.Pmax", "80");
    }
    static std::vector<tTrfDetectCand> cands()
    {
        return {TrfDetect->Cand, TrfDetect->Cand + TrfDetect->nCand};
    }
};

/* Every driver, every 0.1 s over 3 s, finds from the grid the same candidates in the same order
 * (with the same distances) as the scan over all objects, among them objects on the other leg
 * of the hairpin; and the grid leaves most objects out of the search. */
TEST_F(SearchRun, TheGridFindsWhatTheScanFindsInTheSameOrder)
{
    constexpr int N = 120;
    for (int i = 0; i < N; i++) {
        const int path = lane[i % 3 == 2 ? 0 : 1];
        const double s = 5 + 40 * (i / 3) + 3 * (i % 3);   /* over both legs */
        if (i % 10 == 7)
            autoCar(i, path, s, 0, "v 0");   /* a standing obstacle */
        else
            autoCar(i, path, s, 14 + i % 7, "auto " + std::to_string(20 + i % 7));
    }
    start(N);
    ASSERT_NE(TrfDetect, nullptr);
    int compared = 0, found = 0, farAlong = 0, searched = 0, searchedAhead = 0;
    for (int step = 0; step < 30; step++) {
        run(100);
        for (int i = 0; i < N; i++) {
            tTrafficObjPriv& pp = p(i);
            if (!pp.AutoDrv || o(i).State != TrfState_Moving)
                continue;
            AutoDrv_Calc(&o(i), &pp, 0.001);
            AutoDrv_FindCandidates(&o(i), pp.AutoDrv, 1);
            const std::vector<tTrfDetectCand> scan = cands();
            AutoDrv_FindCandidates(&o(i), pp.AutoDrv, 0);
            const std::vector<tTrfDetectCand> byGrid = cands();
            ASSERT_EQ(byGrid.size(), scan.size()) << "object " << i << " at step " << step;
            for (size_t c = 0; c < scan.size(); c++) {
                EXPECT_EQ(byGrid[c].Bound, scan[c].Bound) << "object " << i << " candidate " << c;
                EXPECT_EQ(std::memcmp(&byGrid[c].d2, &scan[c].d2, sizeof(double)), 0);
                const int k = Traffic_GetIdxByObjId(scan[c].Bound->ObjId);
                EXPECT_EQ(scan[c].Idx, k >= 0 ? k : Traffic.nObjs);   /* the record's own index */
                EXPECT_EQ(byGrid[c].Idx, scan[c].Idx);
                if (k >= 0 && std::fabs(o(k).sRoad - o(i).sRoad) > 500)
                    farAlong++;
            }
            const int32_t* near = nullptr;
            const double reach = std::min(500.0, TrfDetect_GridMaxRadius() + pp.AutoDrv->range) + 1;
            searched += TrfDetect_GridNear(pp.AutoDrv->Front, reach, &near);
            const double dir[2] = {o(i).Tr2Fr0[0], o(i).Tr2Fr0[3]};
            searchedAhead += TrfDetect_GridNearAhead(pp.AutoDrv->Front, reach, dir, &near);
            found += static_cast<int>(scan.size());
            compared++;
        }
    }
    EXPECT_GT(compared, 2000);
    EXPECT_GT(found, compared);
    EXPECT_GT(farAlong, 0);                  /* the hairpin's other leg was searched too */
    EXPECT_LT(searched, compared * N / 3);   /* the grid looked at a third of the objects at most */
    EXPECT_LT(searchedAhead, searched * 2 / 3);   /* and left out those behind */
}

/* The grid's search ahead along a direction: an object whose reference point lies a little less
 * than its corners' reach (Length + HalfWidth) and 1 m behind the searching point is still
 * found, a little more is left out, and every object left out has no corner less than 1 m
 * behind; a direction that is not a number leaves out nothing. */
TEST_F(SearchRun, TheGridLeavesOutOnlyObjectsWithNoCornerAhead)
{
    constexpr int N = 3;
    for (int i = 0; i < N; i++)
        autoCar(i, lane[1], 100 + 50 * i, 10, "auto 10");
    start(N);
    ASSERT_NE(TrfDetect, nullptr);
    const tTrafficBoundInfo& b = *p(0).BoundInfo;
    const double m = b.Length + b.HalfWidth + 1;   /* every car alike */
    const double s = 0.6, c = 0.8;
    const double dirs[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {s, c}, {-c, s}, {-s, -c}};
    const auto found = [](const double P[3], double reach, const double* dir) {
        const int32_t* near = nullptr;
        const int n = dir ? TrfDetect_GridNearAhead(P, reach, dir, &near) : TrfDetect_GridNear(P, reach, &near);
        for (int k = 0; k < n; k++)
            if (near[k] == 0)
                return true;
        return false;
    };
    for (const auto& u : dirs)
        for (const double behind : {m - 0.01, m + 0.01, m + 20, 0.5 * m, -m}) {
            /* the searching point ahead of the object's point by `behind` along u */
            const double P[3] = {b.Q[0] + behind * u[0], b.Q[1] + behind * u[1], b.Q[2]};
            const bool in = found(P, m + 25, u);
            EXPECT_EQ(in, behind < m) << u[0] << " " << u[1] << " " << behind;
            EXPECT_TRUE(found(P, m + 25, nullptr));
            if (in)
                continue;
            for (int k = 0; k < 4; k++) {
                const double ahead = (b.Pnt[k].P[0] - P[0]) * u[0] + (b.Pnt[k].P[1] - P[1]) * u[1];
                EXPECT_LT(ahead, -1) << u[0] << " " << u[1] << " " << behind << " corner " << k;
            }
        }
    const double nan[2] = {NAN, 0};
    EXPECT_TRUE(found(b.Q, 1, nan));
}

/* Whether the grid's search within reach of (x, y) names traffic index i. */
bool gridFinds(int i, double x, double y, double reach)
{
    const double P[3] = {x, y, 0};
    const int32_t* near = nullptr;
    const int n = TrfDetect_GridNear(P, reach, &near);
    for (int k = 0; k < n; k++)
        if (near[k] == i)
            return true;
    return false;
}

/* Points the grid must still sort right: the cells either side of 0, a point beyond the clamped
 * cell numbers (found there), and points that are not finite (in no cell, so never found, and
 * out of their old cell). */
TEST_F(SearchRun, TheGridPlacesEdgePoints)
{
    constexpr int N = 4;
    for (int i = 0; i < N; i++)
        autoCar(i, lane[1], 100 + 50 * i, 10, "auto 10");
    start(N);
    ASSERT_NE(TrfDetect, nullptr);
    const int slot = p(0).BoundInfo->GridSlot;
    ASSERT_EQ(slot, 1);
    const auto finds = [](double x, double y, double reach) { return gridFinds(0, x, y, reach); };
    const double home[3] = {p(0).BoundInfo->Q[0], p(0).BoundInfo->Q[1], 0};
    ASSERT_TRUE(finds(home[0], home[1], 1));
    const struct {
        double x, y;
        bool found;   /* searched from 1 m beside it, reach 2 m */
    } cases[] = {{-1e-300, 5, true}, {0, -1e-300, true}, {-0.0, 0, true}, {-128, 127.999, true},
                 {1e300, -1e300, true}, {-1e20, 3, true}, {HUGE_VAL, 0, false}, {0, -HUGE_VAL, false},
                 {NAN, 0, false}, {0, NAN, false}};
    for (const auto& c : cases) {
        const double Q[3] = {c.x, c.y, 0};
        TrfDetect_GridMove(slot, Q);
        EXPECT_EQ(finds(c.x + 1, c.y, 2), c.found) << c.x << " " << c.y;
        EXPECT_EQ(finds(c.x - 1, c.y, 2), c.found) << c.x << " " << c.y;
        EXPECT_FALSE(finds(home[0], home[1], 1)) << c.x << " " << c.y;   /* gone from its old cell */
        TrfDetect_GridMove(slot, home);
        EXPECT_TRUE(finds(home[0], home[1], 1)) << c.x << " " << c.y;
    }
}

/* The grid is made afresh at each start: after a second start with more objects, an object beyond
 * the first start's count moves to another cell and is found there only; after the end a move
 * places nothing. */
TEST_F(SearchRun, TheGridMovesTheObjectsOfEachStart)
{
    for (int i = 0; i < 2; i++)
        autoCar(i, lane[1], 100 + 50 * i, 10, "auto 10");
    start(2);
    for (int i = 0; i < 6; i++)
        autoCar(i, lane[1], 100 + 50 * i, 10, "auto 10");
    start(6);
    const tTrafficBoundInfo* b = p(5).BoundInfo;
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->GridSlot, 6);
    const double home[2] = {b->Q[0], b->Q[1]};
    ASSERT_TRUE(gridFinds(5, home[0], home[1], 1));
    const double far[3] = {home[0] + 5000, home[1] - 3000, 0};
    TrfDetect_GridMove(b->GridSlot, far);
    EXPECT_TRUE(gridFinds(5, far[0] + 1, far[1], 2));
    EXPECT_FALSE(gridFinds(5, home[0], home[1], 1));
    Traffic_Cleanup();
    TrfDetect_GridMove(6, home);
    EXPECT_FALSE(gridFinds(5, home[0], home[1], 1));
    EXPECT_FALSE(gridFinds(5, far[0], far[1], 1));
}

} // namespace
