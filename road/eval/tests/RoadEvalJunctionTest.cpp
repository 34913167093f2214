// Point evaluation on junction surfaces: a junction of two arms without links, and a crossing
// of four flat links that a handle drives across, link to junction to link.
#include "road/eval/roadEval.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/tests/roadConnectTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace roadeval;

namespace {

struct JunctionRoad : ::testing::Test {
    RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    int junc = -1;
    int arms[4] = {-1, -1, -1, -1};

    void addJunction(double z, int nArms)
    {
        const tRoadJunctionParam jp = roadtest::juncParam(0, 0, z);
        junc = RoadAddJunction(r, &jp);
        ASSERT_GE(junc, 0);
        for (int i = 0; i < nArms; ++i) {
            const tRoadJunctionArmParam ap = roadtest::armParam(360.0 / nArms * i, 10);
            arms[i] = RoadAddJunctionArm(r, junc, &ap);
            ASSERT_GE(arms[i], 0);
        }
        ASSERT_EQ(RoadSetJunctionMainArms(r, junc, arms[0], arms[nArms / 2]), 0);
    }
    HandlePtr handle(int flags = ROAD_EO_NORMAL)
    {
        return HandlePtr(RoadNewEvalHandle(r, 0, flags, "test"));
    }
};

TEST_F(JunctionRoad, TwoArmsWithoutLinksGiveTheJunctionHeight)
{
    addJunction(1.5, 2);
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    ASSERT_EQ(RoadCheckJunctionArea(r, junc), 1);
    HandlePtr h = handle();
    tRoadGeoEvalOut out;
    // Both sides of the centre line (the main arm of each half) and off the area.
    const double pts[][2] = {{2, 1}, {-6, -1.5}, {0, 0}};
    for (const auto& xy : pts) {
        const double p[3] = {xy[0], xy[1], 0};
        ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0) << xy[0] << " " << xy[1];
        EXPECT_EQ(out.OnJunction, 1);
        EXPECT_EQ(out.Class, 1);
        EXPECT_NEAR(out.z, 1.5, 1e-9);
        EXPECT_NEAR(out.Normal[2], 1, 1e-9);
        EXPECT_DOUBLE_EQ(out.x, xy[0]);
        EXPECT_NE(h->Junction, nullptr);
    }
    const double far[3] = {0, 30, 0};
    EXPECT_EQ(RoadGeoEval(h.get(), nullptr, far, &out), ROAD_ERR_OFF_ROAD);
    // A global-only evaluation reports the junction's id.
    tRoadGeoEvalGlobalOut g;
    const double p[3] = {3, 0.5, 0};
    ASSERT_EQ(RoadGeoEvalGlobal(r, p, &g), 0);
    EXPECT_EQ(g.OnJunction, 1);
    EXPECT_NEAR(g.z, 1.5, 1e-9);
    EXPECT_EQ(g.Id, static_cast<tRoadJunction*>(roadObjEntry(r, junc)->Record)->JuncId);
}

/* Arms at 0, 90, 180 and 270 degrees, 10 m, main arms 0 and 180, four flat links of 50 m at
 * height 2 from the arms' ends outwards; connecting gives a link the junction's height. */
struct Crossing : JunctionRoad {
    BuiltLink links[4];
    void SetUp() override
    {
        addJunction(2, 4);
        for (int i = 0; i < 4; ++i) {
            LinkSpec s;
            s.x0 = 10 * std::cos(M_PI / 2 * i);
            s.y0 = 10 * std::sin(M_PI / 2 * i);
            s.z0 = 2;
            s.headingDeg = 90.0 * i;
            s.segs = {segment(ST_Straight, 50)};
            links[i] = addLink(r, s);
            ASSERT_GE(links[i].ObjId, 0);
            ASSERT_EQ(RoadConnectLinkToJunctionArm(r, arms[i], links[i].ObjId, 0, 0), 0);
        }
        ASSERT_EQ(RoadBuilderFinish(r), 0);
        ASSERT_EQ(RoadCheckJunctionArea(r, junc), 1);
    }
};

TEST_F(Crossing, InsideTheCrossingGivesTheLinksHeight)
{
    HandlePtr h = handle();
    tRoadGeoEvalOut out;
    const double pts[][2] = {{0, 0}, {3, -2}, {-7, 1}, {1, 8}, {-1, -8}};
    for (const auto& xy : pts) {
        const double p[3] = {xy[0], xy[1], 2};
        ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0) << xy[0] << " " << xy[1];
        EXPECT_EQ(out.OnJunction, 1) << xy[0] << " " << xy[1];
        EXPECT_EQ(out.Class, 1);
        EXPECT_NEAR(out.z, 2, 1e-6) << xy[0] << " " << xy[1];
        EXPECT_NEAR(out.Normal[2], 1, 1e-6);
    }
}

TEST_F(Crossing, AWarmHandleDrivesFromLinkToLinkAcrossIt)
{
    // West link to east link, then south to north, 1 cm steps in one lane.
    struct Run {
        double x0, y0, dx, dy;
    };
    const Run runs[] = {{-40, -1.75, 0.01, 0}, {1.75, -40, 0, 0.01}};
    for (const Run& run : runs) {
        HandlePtr h = handle();
        tRoadGeoEvalOut out;
        int onJunction = 0, transitions = 0, last = 0;
        for (int i = 0; i <= 8000; ++i) {
            const double p[3] = {run.x0 + i * run.dx, run.y0 + i * run.dy, 2};
            ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0) << p[0] << " " << p[1];
            ASSERT_NEAR(out.z, 2, 1e-6) << p[0] << " " << p[1];
            ASSERT_EQ(out.Class, 1) << p[0] << " " << p[1];
            onJunction += out.OnJunction;
            transitions += out.OnJunction != last;
            last = out.OnJunction;
        }
        EXPECT_EQ(out.OnJunction, 0);
        EXPECT_EQ(transitions, 2);       // onto the junction once, off it once
        EXPECT_NEAR(onJunction, 2000, 10);   // the 20 m between the arm ends
        int evals = 0, searches = 0;
        ASSERT_EQ(RoadEvalGetStats(h.get(), &evals, &searches), 0);
        EXPECT_EQ(evals, 8001);
        EXPECT_EQ(searches, 1);          // the cold start only
    }
}

TEST_F(Crossing, TheCentralPatchNamesTheMainArmOfItsHalfAndSideArmsTheirOwn)
{
    HandlePtr h = handle();
    tRoadJunction* j = static_cast<tRoadJunction*>(roadObjEntry(r, junc)->Record);
    const double pts[][2] = {{-5, 0.5}, {5, -0.5}, {0.5, 7}, {-0.5, -7}};
    tRoadGeoEvalOut out;
    int seen[4] = {-1, -1, -1, -1};
    for (int k = 0; k < 4; ++k) {
        const double p[3] = {pts[k][0], pts[k][1], 2};
        ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
        ASSERT_EQ(h->Junction, j);
        seen[k] = h->ArmIdx;
    }
    const int a180 = static_cast<tRoadJunctionArm*>(roadObjEntry(r, arms[2])->Record)->ArmIdx;
    const int a0 = static_cast<tRoadJunctionArm*>(roadObjEntry(r, arms[0])->Record)->ArmIdx;
    const int a90 = static_cast<tRoadJunctionArm*>(roadObjEntry(r, arms[1])->Record)->ArmIdx;
    const int a270 = static_cast<tRoadJunctionArm*>(roadObjEntry(r, arms[3])->Record)->ArmIdx;
    EXPECT_TRUE((seen[0] == a180 && seen[1] == a0) || (seen[0] == a0 && seen[1] == a180))
        << seen[0] << " " << seen[1];
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(seen[2], a90);
    EXPECT_EQ(seen[3], a270);

    // An s/t point cannot be projected onto a junction; a failed projection drops the patch.
    const double p[3] = {0, 0, 2};
    EXPECT_EQ(roadJunctionProjectPoint(h.get(), j, h->Patch, p, 1, 0), -1);
    const double off[3] = {40, 40, 2};
    EXPECT_EQ(roadJunctionProjectPoint(h.get(), j, h->Patch, off, 0, 0), -1);
    EXPECT_EQ(h->Patch, nullptr);
}

// The place query against the extended query without flags, the two handles side by side: the
// same code, place fields and handle state on the links, across the junction, after a jump to
// another arm and off the road (the place left as it was).
TEST_F(Crossing, ThePlaceIsTheExtendedQueryWithoutFlags)
{
    const int flags = ROAD_EO_NORMAL | ROAD_EO_LONG | ROAD_EO_LAT | ROAD_EO_DRIVING;
    HandlePtr ext = handle(flags), place = handle(flags);
    auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    std::vector<std::array<double, 3>> pts;
    for (int i = 0; i <= 1600; ++i)   // west to east in the right lane, 5 cm steps
        pts.push_back({-40 + 0.05 * i, -1.75, 2});
    pts.push_back({1.75, 45, 2});      // a jump onto the north link
    pts.push_back({1.75, 45.07, 2});
    pts.push_back({30, 30, 2});        // off the road
    pts.push_back({-1.75, -30, 2});    // back onto the south link
    pts.push_back({-1.75, -3, 2});     // onto the junction from there
    int onJunction = 0, offRoad = 0;
    for (const auto& p : pts) {
        const tRoadGeoEvalExtIn in = {p[0], p[1], p[2], 1, 0};
        tRoadGeoEvalExtOut a;
        tRoadEvalPlace b;
        std::memset(&b, 0x5a, sizeof b);
        const tRoadEvalPlace kept = b;
        const int ra = roadGeoEvalExtFor(ext.get(), nullptr, &in, 0, &a);
        const int rb = roadEvalPlace(place.get(), nullptr, p.data(), &b);
        ASSERT_EQ(ra, rb) << p[0] << " " << p[1];
        if (ra != 0) {
            offRoad++;
            EXPECT_EQ(std::memcmp(&b, &kept, sizeof b), 0);
        } else {
            EXPECT_EQ(bits(a.s), bits(b.s)) << p[0] << " " << p[1];
            EXPECT_EQ(bits(a.t), bits(b.t)) << p[0] << " " << p[1];
            EXPECT_EQ(a.LinkObjId, b.LinkObjId);
            EXPECT_EQ(a.JuncObjId, b.JuncObjId);
            EXPECT_EQ(a.OnJunction, b.OnJunction);
            EXPECT_EQ(a.Class, b.Class);
            onJunction += b.OnJunction;
        }
        // what a later step reads of the handle (the place leaves the tangent, gradient and
        // friction of its last surface where the height needs no step)
        const tRoadEvalHandle &x = *ext, &y = *place;
        const double dx[] = {x.s, x.t, x.x, x.y, x.z};
        const double dy[] = {y.s, y.t, y.x, y.y, y.z};
        for (size_t i = 0; i < std::size(dx); i++)
            EXPECT_EQ(bits(dx[i]), bits(dy[i])) << "field " << i << " at " << p[0] << " " << p[1];
        EXPECT_EQ(x.Link, y.Link);
        EXPECT_EQ(x.Junction, y.Junction);
        EXPECT_EQ(x.PieceIdx, y.PieceIdx);
        EXPECT_EQ(x.Travel, y.Travel);
        EXPECT_EQ(x.BorderRec, y.BorderRec);
        EXPECT_EQ(x.Class, y.Class);
        EXPECT_EQ(x.LastLinkId, y.LastLinkId);
        EXPECT_EQ(x.LastJuncId, y.LastJuncId);
        EXPECT_EQ(x.LaneId, y.LaneId);
        EXPECT_EQ(x.nEvals, y.nEvals);
    }
    EXPECT_GT(onJunction, 300);   // the walk crossed the junction
    EXPECT_EQ(offRoad, 1);
}

} // namespace
