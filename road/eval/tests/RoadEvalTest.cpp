// Point evaluation on roads built through the interface: the sloped 1 km straight (height,
// normal, class, friction, lane ids, messages, -6 after a change), the cache and the global
// search counters, the adaptive link tolerance, stacked links, lateral classes, lane lists and
// the evaluation on a given link or reference line.
#include "road/eval/roadEval.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/geometry/roadBump.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadZProfile.h"
#include "road/core/tests/oracleFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <memory>
#include <vector>

using namespace roadeval;

namespace {

struct SlopedRoad : ::testing::Test {
    RoadPtr road{RoadNew()};
    BuiltLink link;
    void SetUp() override
    {
        link = addLink(road.get(), slopedStraight());
        ASSERT_GE(link.ObjId, 0);
        ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    }
    HandlePtr handle(int flags = ROAD_EO_NORMAL, int bumps = 0)
    {
        return HandlePtr(RoadNewEvalHandle(road.get(), bumps, flags, "test"));
    }
};

/* A handle's fields are ordered by cache line (roadEval.h): every new one starts on a line,
 * among allocations of other sizes too, and a reset leaves it usable. */
TEST_F(SlopedRoad, NewHandlesStartOnACacheLine)
{
    std::vector<HandlePtr> hs;
    std::vector<std::unique_ptr<char[]>> others;
    for (int k = 0; k < 8; k++) {
        others.emplace_back(new char[24 + 40 * k]);
        hs.push_back(handle());
        ASSERT_NE(hs.back(), nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(hs.back().get()) % 64, 0u) << k;
        EXPECT_EQ(hs.back()->LastLinkId, -1);
        EXPECT_EQ(hs.back()->nEvals, 0);
    }
    const double p[3] = {50, 0, 0};
    RoadResetEvalHandle(hs[0].get(), road.get());
    EXPECT_EQ(roadEvalPoint(hs[0].get(), nullptr, p), 0);
    EXPECT_EQ(hs[0]->LocSerial, road->FinishSerial);
}

/* A handle built in its caller's memory (over whatever the memory held) starts, evaluates and
 * resets byte for byte as a new one does; its end frees its name and leaves the memory. */
TEST_F(SlopedRoad, AHandleInCallerMemoryRunsAsANewOne)
{
    const int flags = ROAD_EO_NORMAL | ROAD_EO_DRIVING;
    HandlePtr ref(RoadNewEvalHandle(road.get(), 0x1C00, flags, nullptr));
    ASSERT_NE(ref, nullptr);
    alignas(tRoadEvalHandle) unsigned char mem[sizeof(tRoadEvalHandle)];
    std::memset(mem, 0xA5, sizeof mem);
    tRoadEvalHandle* h = RoadInitEvalHandle(mem, road.get(), 0x1C00, flags, nullptr);
    ASSERT_EQ(static_cast<void*>(h), static_cast<void*>(mem));
    EXPECT_EQ(std::memcmp(h, ref.get(), sizeof *h), 0);
    for (const double x : {50.0, 51.5, 700.0}) {
        const double p[3] = {x, -1.75, 0};
        tRoadGeoEvalOut a{}, b{};
        ASSERT_EQ(RoadGeoEval(ref.get(), nullptr, p, &a), 0);
        ASSERT_EQ(RoadGeoEval(h, nullptr, p, &b), 0);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << x;
        EXPECT_EQ(std::memcmp(h, ref.get(), sizeof *h), 0) << x;
    }
    RoadResetEvalHandle(h, road.get());
    RoadResetEvalHandle(ref.get(), road.get());
    EXPECT_EQ(std::memcmp(h, ref.get(), sizeof *h), 0);
    RoadEndEvalHandle(h);

    h = RoadInitEvalHandle(mem, road.get(), 0, ROAD_EO_NORMAL, "caller");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->Name, nullptr);
    EXPECT_STREQ(h->Name, "caller");
    RoadEndEvalHandle(h);   /* the sanitizers see the name freed once, the memory never */
    EXPECT_EQ(h->Name, nullptr);
    EXPECT_EQ(RoadInitEvalHandle(nullptr, road.get(), 0, ROAD_EO_NORMAL, "caller"), nullptr);
}

TEST_F(SlopedRoad, HeightNormalClassAndFrictionOnTheSlopedStraight)
{
    EXPECT_NEAR(RoadGetTotalLength(road.get()), 1000, 1e-9);
    HandlePtr h = handle();
    const double p[3] = {500, -1.75, 105};
    tRoadGeoEvalOut out;
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
    EXPECT_NEAR(out.z, 104.965, 1e-6);
    EXPECT_DOUBLE_EQ(out.x, 500);
    EXPECT_DOUBLE_EQ(out.y, -1.75);
    const double r = 1 / std::sqrt(1.0005);
    EXPECT_NEAR(out.Normal[0], -0.01 * r, 1e-9);
    EXPECT_NEAR(out.Normal[1], -0.02 * r, 1e-9);
    EXPECT_NEAR(out.Normal[2], r, 1e-9);
    EXPECT_EQ(out.Class, 1);
    EXPECT_EQ(out.OnJunction, 0);
    EXPECT_DOUBLE_EQ(out.Friction, 0.9);

    // Flags 0: no normal, the one of the call before cleared.
    HandlePtr bare = handle(0);
    ASSERT_EQ(RoadGeoEval(bare.get(), nullptr, p, &out), 0);
    EXPECT_NEAR(out.z, 104.965, 1e-6);
    EXPECT_EQ(out.Normal[0], 0);
    EXPECT_EQ(out.Normal[1], 0);
    EXPECT_EQ(out.Normal[2], 0);
    HandlePtr drv = handle(ROAD_EO_DRIVING);
    EXPECT_EQ(drv->OutFlags, 0x607);
}

// The normal from a handle's gradient: a level surface's is (-gx, -gy, 1) without the root,
// each zero's sign kept; every other gradient (tiny, NaN, infinite) goes through the root.
TEST(RoadEvalNormal, LevelSurfaceGivesTheSameBitsAsTheRoot)
{
    const double nan = std::nan(""), inf = HUGE_VAL, tiny = 5e-324;
    const double grads[][2] = {{0.0, 0.0},   {-0.0, 0.0}, {0.0, -0.0},  {-0.0, -0.0},
                               {tiny, 0.0},  {0.0, -tiny}, {1e-200, 0.0}, {0.01, 0.02},
                               {-0.0, 0.3},  {nan, 0.0},  {0.0, -nan},  {inf, -0.0}};
    for (const auto& g : grads) {
        tRoadEvalHandle h{};
        h.Grad[0] = g[0];
        h.Grad[1] = g[1];
        double n[3];
        roadEvalNormal(&h, n);
        const double r = 1.0 / std::sqrt(g[0] * g[0] + g[1] * g[1] + 1.0);
        const double want[3] = {-g[0] * r, -g[1] * r, r};
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(std::bit_cast<uint64_t>(n[i]), std::bit_cast<uint64_t>(want[i]))
                << g[0] << " " << g[1] << " " << i;
    }
}

TEST_F(SlopedRoad, ExtendedEvaluationNamesTheLaneOfEachSide)
{
    HandlePtr h = handle(ROAD_EO_DRIVING);
    tRoadGeoEvalExtOut out;
    struct Case {
        double y, hx;
        int lane, sign;
        double ahead;
    } cases[] = {{-1.75, 1, link.LaneId[1], 1, 500}, {1.75, 1, link.LaneId[0], 1, 400},
                 {1.75, -1, link.LaneId[0], -1, 600}, {-1.75, 0, link.LaneId[1], 1, 400}};
    double x = 500;
    for (const Case& c : cases) {
        const tRoadGeoEvalExtIn in = {x, c.y, 105, c.hx, 0};
        ASSERT_EQ(RoadGeoEvalExt(h.get(), nullptr, &in, &out), 0) << c.y;
        EXPECT_EQ(out.LaneId, c.lane) << c.y;
        EXPECT_EQ(out.LinkObjId, link.ObjId);
        EXPECT_EQ(out.DirSign, c.sign);
        EXPECT_NEAR(out.s, x, 1e-9);
        EXPECT_NEAR(out.t, c.y, 1e-9);
        EXPECT_NEAR(out.DistAhead, c.ahead, 1e-9);
        EXPECT_NEAR(out.tDrv, c.sign * c.y, 1e-9);
        EXPECT_EQ(out.JuncAheadObjId, -1);
        EXPECT_GT(out.Long[0] * c.sign, 0.99);   // points along the heading
        x = 600;
    }
}

// The evaluation with a call's own flags: without the frame flags the frame vectors keep what
// they held and every other field is bit for bit the full evaluation's; with the handle's flags
// it is the full evaluation. Lanes of both sides, both headings, none, and the road's edge.
TEST_F(SlopedRoad, ExtendedEvaluationWithTheCallsFlags)
{
    HandlePtr full = handle(ROAD_EO_DRIVING), part = handle(ROAD_EO_DRIVING), own = handle(ROAD_EO_DRIVING);
    auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    auto same = [&](const tRoadGeoEvalExtOut& a, const tRoadGeoEvalExtOut& b, bool frame) {
        const double da[] = {a.x, a.y, a.z, a.s, a.t, a.Friction, a.DistAhead, a.DistBehind, a.tDrv};
        const double db[] = {b.x, b.y, b.z, b.s, b.t, b.Friction, b.DistAhead, b.DistBehind, b.tDrv};
        for (size_t i = 0; i < std::size(da); i++)
            EXPECT_EQ(bits(da[i]), bits(db[i])) << "field " << i;
        EXPECT_EQ(a.Class, b.Class);
        EXPECT_EQ(a.LaneId, b.LaneId);
        EXPECT_EQ(a.LinkObjId, b.LinkObjId);
        EXPECT_EQ(a.JuncObjId, b.JuncObjId);
        EXPECT_EQ(a.OnJunction, b.OnJunction);
        EXPECT_EQ(a.DirSign, b.DirSign);
        EXPECT_EQ(a.JuncAheadObjId, b.JuncAheadObjId);
        if (frame)
            for (int i = 0; i < 3; i++) {
                EXPECT_EQ(bits(a.Normal[i]), bits(b.Normal[i]));
                EXPECT_EQ(bits(a.Long[i]), bits(b.Long[i]));
                EXPECT_EQ(bits(a.Lat[i]), bits(b.Lat[i]));
            }
    };
    const tRoadGeoEvalExtIn cases[] = {{500, -1.75, 105, 1, 0},   {510, 1.75, 105, 1, 0},   {520, 1.75, 105, -1, 0},
                                       {530, -1.75, 105, 0, 0},   {540, 0, 105, -1, 0.2},   {550, 0, 105, 1, 0},
                                       {560, -3.4, 105, -0.3, 1}, {570, 3.4, 105, 0.7, -1}};
    for (const tRoadGeoEvalExtIn& in : cases) {
        tRoadGeoEvalExtOut a, b, c;
        std::memset(&b, 0x5a, sizeof b);
        tRoadGeoEvalExtOut kept = b;
        ASSERT_EQ(RoadGeoEvalExt(full.get(), nullptr, &in, &a), 0) << in.x;
        ASSERT_EQ(roadGeoEvalExtFor(part.get(), nullptr, &in, ROAD_EO_DRIVING, &b), 0) << in.x;
        ASSERT_EQ(roadGeoEvalExtFor(own.get(), nullptr, &in, own->OutFlags, &c), 0) << in.x;
        same(a, b, false);
        same(a, c, true);
        EXPECT_EQ(std::memcmp(b.Normal, kept.Normal, sizeof b.Normal), 0) << in.x;
        EXPECT_EQ(std::memcmp(b.Long, kept.Long, sizeof b.Long), 0) << in.x;
        EXPECT_EQ(std::memcmp(b.Lat, kept.Lat, sizeof b.Lat), 0) << in.x;
        EXPECT_EQ(part->LaneId, full->LaneId) << in.x;
        EXPECT_EQ(part->LastLinkId, full->LastLinkId) << in.x;
    }
    // no flags: the ids without the lane, as the full evaluation of a handle without flags
    HandlePtr none = handle(0);
    tRoadGeoEvalExtOut a, b;
    ASSERT_EQ(RoadGeoEvalExt(none.get(), nullptr, &cases[0], &a), 0);
    ASSERT_EQ(roadGeoEvalExtFor(part.get(), nullptr, &cases[0], 0, &b), 0);
    same(a, b, false);
    EXPECT_EQ(b.LaneId, -1);
    EXPECT_EQ(b.DirSign, 0);
    // off the road: the error, the output not written
    const tRoadGeoEvalExtIn off = {500, 50, 105, 1, 0};
    std::memset(&b, 0x5a, sizeof b);
    const tRoadGeoEvalExtOut kept = b;
    EXPECT_EQ(roadGeoEvalExtFor(part.get(), nullptr, &off, ROAD_EO_DRIVING, &b), -120);
    EXPECT_EQ(std::memcmp(&b, &kept, sizeof b), 0);
}

TEST_F(SlopedRoad, NotFoundMessageAndUnfinishedRoad)
{
    HandlePtr h = handle();
    tRoadGeoEvalOut out;
    const double off[3] = {500, 50, 105};
    {
        LogCapture log;
        EXPECT_EQ(RoadGeoEval(h.get(), "T", off, &out), -120);
        EXPECT_EQ(RoadGeoEval(h.get(), "", off, &out), -120);
        EXPECT_EQ(RoadGeoEval(h.get(), nullptr, off, &out), -120);
        EXPECT_EQ(LogCapture::lines(),
                  (std::vector<std::string>{"2:T xyz (500.00 50.00 105.00) not found on Road",
                                            "2:xyz (500.00 50.00 105.00) not found on Road"}));
    }
    const int nMsgs = road->nMsgs;
    const double nan[3] = {NAN, 0, 0};
    EXPECT_EQ(RoadGeoEval(h.get(), nullptr, nan, &out), -120);
    EXPECT_EQ(road->LinkEPS, 1e-5);
    EXPECT_EQ(road->nMsgs, nMsgs);   // evaluation failures stay out of the message list

    const double on[3] = {500, -1.75, 105};
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, on, &out), 0);
    tRoadLinkParam lp;
    ASSERT_EQ(RoadGetLink(road.get(), link.ObjId, &lp), 0);
    lp.Friction = 0.5;
    free(lp.Material);
    lp.Material = nullptr;
    ASSERT_EQ(RoadSetLink(road.get(), link.ObjId, &lp), 0);
    EXPECT_EQ(RoadGeoEval(h.get(), nullptr, on, &out), -6);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    RoadResetEvalHandle(h.get(), road.get());
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, on, &out), 0);
    EXPECT_DOUBLE_EQ(out.Friction, 0.5);

    EXPECT_EQ(RoadGeoEval(nullptr, nullptr, on, &out), -111);
    RoadResetEvalHandle(h.get(), nullptr);
    h->Road = nullptr;
    EXPECT_EQ(RoadGeoEval(h.get(), nullptr, on, &out), -110);
}

TEST_F(SlopedRoad, CacheGlobalSearchCountAndLinkTolerance)
{
    HandlePtr h = handle();
    tRoadGeoEvalOut out;
    int nEval = 0, nGlobal = 0;
    double p[3] = {500, -1.75, 105};
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
    ASSERT_EQ(RoadEvalGetStats(h.get(), &nEval, &nGlobal), 0);
    EXPECT_EQ(nGlobal, 1);
    p[0] += 0.01;
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
    ASSERT_EQ(RoadEvalGetStats(h.get(), &nEval, &nGlobal), 0);
    EXPECT_EQ(nEval, 2);
    EXPECT_EQ(nGlobal, 1);
    EXPECT_EQ(RoadEvalGetStats(h.get(), nullptr, &nGlobal), -1);

    const struct {
        double dx, eps;
    } steps[] = {{1e-7, 1e-7}, {1e-5, 5e-6}, {1, 1e-5}, {2e-6, 1e-6}};
    for (const auto& st : steps) {
        p[0] += st.dx;
        ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
        EXPECT_NEAR(road->LinkEPS, st.eps, st.eps * 1e-6) << st.dx;
    }
    ASSERT_EQ(RoadEvalGetStats(h.get(), &nEval, &nGlobal), 0);
    EXPECT_EQ(nGlobal, 1);

    RoadResetEvalHandle(h.get(), nullptr);
    ASSERT_EQ(RoadEvalGetStats(h.get(), &nEval, &nGlobal), 0);
    EXPECT_EQ(nEval + nGlobal, 0);
    EXPECT_EQ(h->Road, road.get());
    // A point outside the road's box fails and still counts its search.
    const double far[3] = {5000, 5000, 0};
    EXPECT_EQ(RoadGeoEval(h.get(), nullptr, far, &out), -120);
    ASSERT_EQ(RoadEvalGetStats(h.get(), &nEval, &nGlobal), 0);
    EXPECT_EQ(nGlobal, 1);
}

// Lateral classes and the heights of margins and off-road points (the road edge's height).
TEST(RoadEvalLink, LateralClassesTakeTheEdgeHeight)
{
    RoadPtr road(RoadNew());
    LinkSpec spec = slopedStraight();
    spec.margin = 0.5;
    const BuiltLink link = addLink(road.get(), spec);
    ASSERT_GE(link.ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    HandlePtr h(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL, nullptr));
    const struct {
        double t;
        int rv, cls;
        double te;   // lateral position whose height is taken
    } cases[] = {{0, 0, 1, 0},         {3.5, 0, 1, 3.5},     {3.8, 0, 2, 3.5},
                 {-3.8, 0, 3, -3.5},   {4.0001, 0, 0, 3.5},  {-4.0001, 0, 0, -3.5},
                 {4.001, -120, 0, 0},  {-4.01, -120, 0, 0}};
    for (const auto& c : cases) {
        // From the cached link (the lookup boxes end at the margins).
        h.reset(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL, nullptr));
        const double p[3] = {250, c.t, 0}, centre[3] = {250, 0, 0};
        tRoadGeoEvalOut out;
        ASSERT_EQ(RoadGeoEval(h.get(), nullptr, centre, &out), 0);
        ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), c.rv) << c.t;
        if (c.rv != 0)
            continue;
        EXPECT_EQ(out.Class, c.cls) << c.t;
        EXPECT_NEAR(out.z, 102.5 + 0.02 * c.te, 1e-9) << c.t;
    }
    // Profiles left out by the bump mask: the link's constant height, no gradient.
    h.reset(RoadNewEvalHandle(road.get(), 0x1C00, ROAD_EO_NORMAL, nullptr));
    const double p[3] = {250, 1, 0};
    tRoadGeoEvalOut out;
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
    EXPECT_NEAR(out.z, 100, 1e-12);
    EXPECT_NEAR(out.Normal[2], 1, 1e-15);
}

// A bridge: the surface nearest in height to the caller's z is taken.
TEST(RoadEvalGlobal, StackedLinksChooseByHeight)
{
    RoadPtr road(RoadNew());
    LinkSpec lower;
    lower.segs = {segment(ST_Straight, 200)};
    LinkSpec upper = lower;
    upper.z0 = 5;
    upper.x0 = 100;
    upper.y0 = -100;
    upper.headingDeg = 90;
    const BuiltLink lo = addLink(road.get(), lower), up = addLink(road.get(), upper);
    ASSERT_GE(lo.ObjId, 0);
    ASSERT_GE(up.ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    const struct {
        double z;
        int link;
        double height;
    } cases[] = {{4.9, up.ObjId, 5}, {0.1, lo.ObjId, 0}, {2.6, up.ObjId, 5}};
    for (const auto& c : cases) {
        HandlePtr h(RoadNewEvalHandle(road.get(), 0, 0, nullptr));
        const double p[3] = {100, 1, c.z};
        tRoadGeoEvalOut out;
        ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
        EXPECT_NEAR(out.z, c.height, 1e-9) << c.z;
        EXPECT_EQ(h->Link->ObjId, c.link) << c.z;
        tRoadGeoEvalGlobalOut g;
        ASSERT_EQ(RoadGeoEvalGlobal(road.get(), p, &g), 0);
        EXPECT_NEAR(g.z, c.height, 1e-9);
        EXPECT_EQ(g.Id, c.link == up.ObjId ? up.LinkId : lo.LinkId);
        EXPECT_NEAR(g.Normal[2], 1, 1e-12);
    }
    // The cached link is kept while the point stays on it, whatever the height.
    HandlePtr h(RoadNewEvalHandle(road.get(), 0, 0, nullptr));
    tRoadGeoEvalOut out;
    const double onLow[3] = {99, 1, 0}, under[3] = {100, 1, 4.9};
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, onLow, &out), 0);
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, under, &out), 0);
    EXPECT_NEAR(out.z, 0, 1e-9);
    const double nowhere[3] = {100, 300, 0};
    tRoadGeoEvalGlobalOut g;
    EXPECT_EQ(RoadGeoEvalGlobal(road.get(), nowhere, &g), -120);
    EXPECT_EQ(g.Id, -1);
    EXPECT_EQ(RoadGeoEvalGlobal(nullptr, nowhere, &g), -110);
}

TEST_F(SlopedRoad, LinkAndRefLineEvaluation)
{
    HandlePtr h = handle(ROAD_EO_NORMAL | ROAD_EO_LAT | ROAD_EO_GRADE | ROAD_EO_SLOPE |
                         ROAD_EO_CURV | ROAD_EO_WIDTH);
    tRoadLinkEvalIn in = {link.LinkId, 1, 500, -1.75, 0, 0, 0};
    tRoadLinkEvalOut out;
    ASSERT_EQ(RoadLinkEval(h.get(), nullptr, &in, &out), 0);
    EXPECT_NEAR(out.x, 500, 1e-9);
    EXPECT_NEAR(out.y, -1.75, 1e-9);
    EXPECT_NEAR(out.z, 104.965, 1e-9);
    EXPECT_NEAR(out.Grade, 0.01, 1e-12);
    EXPECT_NEAR(out.Slope, 0.02, 1e-12);
    EXPECT_NEAR(out.Width[0], 3.5, 1e-9);
    EXPECT_NEAR(out.Width[1], 3.5, 1e-9);
    EXPECT_EQ(out.Curv, 0);
    EXPECT_EQ(out.s, 0);
    EXPECT_NEAR(out.Long[0], 1 / std::sqrt(1.0001), 1e-12);
    EXPECT_NEAR(out.Long[2], 0.01 / std::sqrt(1.0001), 1e-12);
    EXPECT_NEAR(out.Lat[1], 1, 1e-3);   // left, tilted by the slope

    // s/t beyond the left margin: class 0, height at the left road edge.
    in.t = 5;
    ASSERT_EQ(RoadLinkEval(h.get(), nullptr, &in, &out), 0);
    EXPECT_EQ(out.Class, 0);
    EXPECT_NEAR(out.z, 105 + 0.02 * 3.5, 1e-9);
    in.t = -3.5;
    ASSERT_EQ(RoadLinkEval(h.get(), nullptr, &in, &out), 0);
    EXPECT_EQ(out.Class, 1);
    in.s = 1200;
    {
        LogCapture log;
        EXPECT_EQ(RoadLinkEval(h.get(), "L", &in, &out), -120);
        ASSERT_EQ(LogCapture::lines().size(), 1u);
        EXPECT_EQ(LogCapture::lines()[0].rfind("2:L st 1200.00 -3.50 (xy ", 0), 0u);
    }
    in.Obj = 99;
    EXPECT_EQ(RoadLinkEval(h.get(), nullptr, &in, &out), -121);

    // x/y mode gives s and t.
    in = {link.LinkId, 0, 0, 0, 321, 1, 100};
    ASSERT_EQ(RoadLinkEval(h.get(), nullptr, &in, &out), 0);
    EXPECT_NEAR(out.s, 321, 1e-6);
    EXPECT_NEAR(out.t, 1, 1e-6);

    // The reference line by its object id; any other object is refused.
    in = {link.RefLineId, 1, 250, 1, 0, 0, 0};
    ASSERT_EQ(RoadRefLineEval(h.get(), nullptr, &in, &out), 0);
    EXPECT_NEAR(out.z, 102.5 + 0.02, 1e-9);
    in = {link.RefLineId, 0, 0, 0, 700, -2, 0};
    ASSERT_EQ(RoadRefLineEval(h.get(), nullptr, &in, &out), 0);
    EXPECT_NEAR(out.s, 700, 1e-6);
    EXPECT_NEAR(out.t, -2, 1e-6);
    for (const int id : {link.ObjId, link.LaneId[0], -1, 1 << 20}) {
        in.Obj = id;
        EXPECT_EQ(RoadRefLineEval(h.get(), nullptr, &in, &out), -122) << id;
    }
}

TEST_F(SlopedRoad, LaneListSeenAlongAndAgainstTheLink)
{
    HandlePtr h = handle();
    tRoadGeoEvalLanesOut out;
    tRoadGeoEvalLanesIn in = {300, -1, 0, 1, 0};
    ASSERT_EQ(RoadGeoEvalLanes(h.get(), nullptr, &in, &out), 0);
    EXPECT_EQ(out.nLeft, 1);
    EXPECT_EQ(out.nRight, 1);
    EXPECT_EQ(out.LaneSide, 1);
    EXPECT_EQ(out.LaneIdx, 0);
    EXPECT_EQ(out.LaneId, link.LaneId[1]);
    EXPECT_EQ(out.LinkObjId, link.ObjId);
    EXPECT_EQ(out.LaneSectionId, link.LaneSectionId);
    EXPECT_NEAR(out.Ahead, 700, 1e-9);
    EXPECT_NEAR(out.Behind, 300, 1e-9);
    EXPECT_NEAR(out.Border[0], 4.5, 1e-9);
    EXPECT_NEAR(out.Border[1], 2.5, 1e-9);
    EXPECT_NEAR(out.Right[0].t, -1.75, 1e-9);
    EXPECT_NEAR(out.Right[0].Width, 3.5, 1e-9);

    in.hx = -1;   // against s: the road's right lane is on the heading's left
    ASSERT_EQ(RoadGeoEvalLanes(h.get(), nullptr, &in, &out), 0);
    EXPECT_EQ(out.LaneSide, 0);
    EXPECT_EQ(out.LaneId, link.LaneId[1]);
    EXPECT_NEAR(out.Left[0].t, 1.75, 1e-9);
    EXPECT_NEAR(out.Ahead, 300, 1e-9);
    EXPECT_NEAR(out.Border[0], 2.5, 1e-9);
}

TEST_F(SlopedRoad, LocalEvaluationWithoutLimits)
{
    HandlePtr h = handle();
    const tRoadGeoEvalLocalIn in = {400, 2, 0, 1, 0};
    tRoadGeoEvalLocalOut out;
    ASSERT_EQ(RoadGeoEvalLocal(h.get(), &in, &out), 0);   // global search first
    EXPECT_NEAR(out.s, 400, 1e-6);
    EXPECT_NEAR(out.t, 2, 1e-6);
    EXPECT_EQ(out.LimitId[0], -1);
    EXPECT_EQ(out.LimitId[1], -1);
    EXPECT_EQ(out.Dist[0], 0);
    const tRoadGeoEvalLocalIn next = {400.5, 2, 0, 1, 0};
    ASSERT_EQ(RoadGeoEvalLocal(h.get(), &next, &out), 0);   // from the cached piece
    EXPECT_NEAR(out.s, 400.5, 1e-6);
    EXPECT_NEAR(out.Normal[1], out.Dir[0], 1e-12);
    int nEval = 0, nGlobal = 0;
    RoadEvalGetStats(h.get(), &nEval, &nGlobal);
    EXPECT_EQ(nEval, 0);
    EXPECT_EQ(nGlobal, 1);
}

} // namespace

namespace {

// On a left turn the surface frame follows the circle: s, t from the centre's distance and
// angle, curvature 1/R; a full circle closes its line and a jump across its seam is refused
// from the cache (the global search finds the point instead).
TEST(RoadEvalLink, TurnFrameAndClosedLoopSeam)
{
    RoadPtr road(RoadNew());
    const double R = 200 / (2 * M_PI);
    LinkSpec spec;
    spec.segs = {segment(ST_TurnLeft, R, 360)};
    const BuiltLink link = addLink(road.get(), spec);
    ASSERT_GE(link.ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    HandlePtr h(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL | ROAD_EO_CURV, nullptr));
    // Centre at (0, R): s = R * angle, t = R - distance from the centre.
    auto at = [&](double s, double t) {
        const double a = s / R;
        return tRoadGeoEvalExtIn{(R - t) * std::sin(a), R - (R - t) * std::cos(a), 0, 1, 0};
    };
    tRoadGeoEvalExtOut out;
    for (const double s : {20.0, 57.3, 150.0, 199.8}) {
        const tRoadGeoEvalExtIn in = at(s, -1);
        ASSERT_EQ(RoadGeoEvalExt(h.get(), nullptr, &in, &out), 0) << s;
        EXPECT_NEAR(out.s, s, 1e-3) << s;
        EXPECT_NEAR(out.t, -1, 1e-4) << s;
        EXPECT_NEAR(out.Long[0], std::cos(s / R), 1e-4) << s;
        EXPECT_NEAR(out.Long[1], std::sin(s / R), 1e-4) << s;
    }
    tRoadLinkEvalIn li = {link.LinkId, 1, 100, 0, 0, 0, 0};
    tRoadLinkEvalOut lo;
    ASSERT_EQ(RoadLinkEval(h.get(), nullptr, &li, &lo), 0);
    EXPECT_NEAR(lo.Curv, 1 / R, 1e-4);

    // Back to 199.8 through the extended evaluation (it names the link), then across the seam.
    HandlePtr loop(RoadNewEvalHandle(road.get(), 0, 0, nullptr));
    tRoadGeoEvalExtIn in = at(199.8, 0);
    ASSERT_EQ(RoadGeoEvalExt(loop.get(), nullptr, &in, &out), 0);
    int nEval = 0, nGlobal = 0;
    RoadEvalGetStats(loop.get(), &nEval, &nGlobal);
    ASSERT_EQ(nGlobal, 1);
    in = at(0.5, 0);
    tRoadGeoEvalOut g;
    const double p[3] = {in.x, in.y, 0};
    ASSERT_EQ(RoadGeoEval(loop.get(), nullptr, p, &g), 0);
    RoadEvalGetStats(loop.get(), &nEval, &nGlobal);
    EXPECT_EQ(nGlobal, 2);
    EXPECT_NEAR(loop->s, 0.5, 1e-3);
}

} // namespace

namespace {

// Every link of the benchmark network (straights, turns, clothoids; their pieces' lateral
// bounds may still be unknown) is found by the global search at points on both lanes, with
// the height the link gives at that s and t.
TEST(RoadEvalGlobal, NetworkPointsAreFoundOnTheirLinks)
{
    RoadPtr road(RoadNew());
    const std::vector<BuiltLink> links = addNetwork(road.get());
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    HandlePtr h(RoadNewEvalHandle(road.get(), 0, 0, nullptr));
    for (const BuiltLink& l : links) {
        ASSERT_GE(l.ObjId, 0);
        for (const double s : {3.0, 250.0, 500.0, 777.7, 999.0}) {
            for (const double t : {1.75, -1.75, 3.9}) {
                tRoadLinkEvalIn in = {l.LinkId, 1, s, t, 0, 0, 0};
                tRoadLinkEvalOut at;
                ASSERT_EQ(RoadLinkEval(h.get(), nullptr, &in, &at), 0);
                const double p[3] = {at.x, at.y, at.z + 0.3};
                tRoadGeoEvalGlobalOut g;
                ASSERT_EQ(RoadGeoEvalGlobal(road.get(), p, &g), 0) << l.ObjId << " " << s << " " << t;
                EXPECT_EQ(g.Id, l.LinkId);
                EXPECT_NEAR(g.z, at.z, 1e-6);
                EXPECT_EQ(g.Class, t > 3.5 ? 2 : 1);
            }
        }
    }
}

} // namespace

namespace {

// Overlapping links at one height: a driving lane wins over another link's roadside lane in
// the global search, and an x/y evaluation on a given link refuses a point of its neighbour.
TEST(RoadEvalGlobal, DrivingLaneBeatsRoadsideLaneAndLinkEvalStaysOnItsLink)
{
    RoadPtr road(RoadNew());
    LinkSpec a;
    a.segs = {segment(ST_Straight, 100)};
    a.margin = 0.5;   // roadside from t 3.5 to 4
    LinkSpec b = a;
    b.y0 = 7.2;       // its right lane spans y 3.7 to 7.2
    const BuiltLink lb = addLink(road.get(), b);   // met first: the roadside comes after it
    const BuiltLink la = addLink(road.get(), a);
    ASSERT_GE(la.ObjId, 0);
    ASSERT_GE(lb.ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    const double p[3] = {50, 3.8, 0};
    tRoadGeoEvalGlobalOut g;
    ASSERT_EQ(RoadGeoEvalGlobal(road.get(), p, &g), 0);
    EXPECT_EQ(g.Id, lb.LinkId);
    EXPECT_EQ(g.Class, 1);

    HandlePtr h(RoadNewEvalHandle(road.get(), 0, 0, nullptr));
    const tRoadLinkEvalIn onB = {la.LinkId, 0, 0, 0, 50, 6, 0};
    tRoadLinkEvalOut out;
    EXPECT_EQ(RoadLinkEval(h.get(), nullptr, &onB, &out), -120);
    tRoadGeoEvalOut o;
    const double q[3] = {50, 6, 0};
    EXPECT_EQ(RoadGeoEval(h.get(), nullptr, q, &o), 0);
}

} // namespace

namespace {

// A straight and a clothoid with a linear elevation and a constant slope, against the oracle's
// course, height, normal and curvature (oracle_eval.py). The line's cubic pieces follow the
// clothoid's shape within a fraction of a millimetre, but their parameter is not exactly its
// arc length: along the line s may drift by up to a centimetre.
TEST(RoadEvalLink, ClothoidLinkAgainstTheOracle)
{
    std::vector<double> def;
    std::vector<std::vector<double>> pts;
    oracle::forEachRecord("eval_clothoid.txt", [&](const std::string& key, std::istringstream& in) {
        if (key == "link")
            def = oracle::readValues(in);
        else if (key == "pt")
            pts.push_back(oracle::readValues(in));
    });
    ASSERT_EQ(def.size(), 8u);
    ASSERT_EQ(pts.size(), 21u);
    RoadPtr road(RoadNew());
    LinkSpec spec;
    spec.x0 = def[0];
    spec.y0 = def[1];
    spec.headingDeg = def[2];
    const double lc = 2 * def[4] * def[5] * M_PI / 180, len = def[3] + lc;
    spec.segs = {segment(ST_Straight, def[3]), segment(ST_ClothLeft, ROAD_INF_RADIUS, def[4], def[5])};
    spec.z0 = def[6];
    spec.elevation = {{0, def[6]}, {len, def[7]}};
    spec.slope = {{0, 0.03}, {len, 0.03}};
    const BuiltLink link = addLink(road.get(), spec);
    ASSERT_GE(link.ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    EXPECT_NEAR(RoadGetTotalLength(road.get()), len, 1e-6);
    HandlePtr h(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL | ROAD_EO_CURV, nullptr));
    for (const auto& r : pts) {
        const double s = r[0], t = r[1];
        const tRoadGeoEvalExtIn in = {r[2], r[3], r[4] + 0.2, 0, 0};
        tRoadGeoEvalExtOut out;
        ASSERT_EQ(RoadGeoEvalExt(h.get(), nullptr, &in, &out), 0) << s << " " << t;
        EXPECT_NEAR(out.s, s, 1.5e-2) << s << " " << t;
        EXPECT_NEAR(out.t, t, 5e-4) << s << " " << t;
        // The surface at the s and t found: z(s, t) = z0 + (z1 - z0) s / L + 0.03 t.
        EXPECT_NEAR(out.z, def[6] + (def[7] - def[6]) * out.s / len + 0.03 * out.t, 1e-9);
        EXPECT_NEAR(out.z, r[4], 1e-3) << s << " " << t;
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(out.Normal[i], r[5 + i], 1e-6) << s << " " << t << " " << i;
        const tRoadLinkEvalIn li = {link.LinkId, 1, s, t, 0, 0, 0};
        tRoadLinkEvalOut lo;
        ASSERT_EQ(RoadLinkEval(h.get(), nullptr, &li, &lo), 0);
        EXPECT_NEAR(std::hypot(lo.x - r[2], lo.y - r[3]), 0, 1.5e-2) << s << " " << t;
        EXPECT_NEAR(lo.z, r[4], 1e-9) << s << " " << t;
        EXPECT_NEAR(lo.Curv, r[8], 2e-5) << s << " " << t;
    }
}

} // namespace

namespace {

// A handle restricted to its link (as path evaluation sets it) finds its point through the
// link's lookup boxes without a cached piece; an unrestricted one needs the global search.
TEST_F(SlopedRoad, RestrictedHandleFindsItsLinkThroughTheLookupBoxes)
{
    HandlePtr h = handle(0);
    h->Link = road->Links.Slots[link.LinkId];
    h->State |= ROAD_EH_RESTRICTED;
    const double p[3] = {612.5, 2.25, 0};
    ASSERT_EQ(roadEvalLinkPoint(h.get(), p), 0);
    EXPECT_NEAR(h->s, 612.5, 1e-6);
    EXPECT_NEAR(h->t, 2.25, 1e-6);
    EXPECT_NEAR(h->z, 106.125 + 0.045, 1e-9);
    const double off[3] = {612.5, 30, 0};
    h->PieceIdx = -1;
    EXPECT_EQ(roadEvalLinkPoint(h.get(), off), -1);
    EXPECT_EQ(roadEvalLocate(h.get(), off), -1);   // no global search when restricted
    EXPECT_EQ(h->nGlobalSearches, 0);

    HandlePtr free = handle(0);
    free->Link = h->Link;
    EXPECT_EQ(roadEvalLinkPoint(free.get(), p), -1);
}

} // namespace

namespace {

// Two lanes a side: lane indices and sides follow the heading.
TEST(RoadEvalLanes, TwoLanesASideSeenAlongAndAgainst)
{
    RoadPtr road(RoadNew());
    LinkSpec spec;
    spec.segs = {segment(ST_Straight, 200)};
    const BuiltLink link = addLink(road.get(), spec);
    ASSERT_GE(link.ObjId, 0);
    const tRoadLaneParam outer = {{3, 3}, 0, 0, {0, 0, 0}, 0, nullptr};
    const int outerL = RoadAddLane(road.get(), link.LaneSectionId, 0, &outer, -1);
    const int outerR = RoadAddLane(road.get(), link.LaneSectionId, 1, &outer, -1);
    ASSERT_GE(outerL, 0);
    ASSERT_GE(outerR, 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    HandlePtr h(RoadNewEvalHandle(road.get(), 0, 0, nullptr));
    const struct {
        double t, hx;
        int side, idx, lane;
        double centre0;   // centre of the first entry on the holding side, heading frame
    } cases[] = {{-1, 1, 1, 0, link.LaneId[1], -1.75},   {5, 1, 0, 1, outerL, 1.75},
                 {5, -1, 1, 1, outerL, -1.75},           {-5, -1, 0, 1, outerR, 1.75},
                 {-1, -1, 0, 0, link.LaneId[1], 1.75}};
    for (const auto& c : cases) {
        const tRoadGeoEvalLanesIn in = {100, c.t, 0, c.hx, 0};
        tRoadGeoEvalLanesOut out;
        ASSERT_EQ(RoadGeoEvalLanes(h.get(), nullptr, &in, &out), 0);
        EXPECT_EQ(out.nLeft, 2);
        EXPECT_EQ(out.nRight, 2);
        EXPECT_EQ(out.LaneSide, c.side) << c.t << " " << c.hx;
        EXPECT_EQ(out.LaneIdx, c.idx) << c.t << " " << c.hx;
        EXPECT_EQ(out.LaneId, c.lane) << c.t << " " << c.hx;
        const tRoadGeoEvalLane* e = c.side == 0 ? out.Left : out.Right;
        EXPECT_NEAR(e[0].t, c.centre0, 1e-9);
        EXPECT_NEAR(e[1].t, c.centre0 / 1.75 * 5, 1e-9);
        EXPECT_NEAR(e[1].Width, 3, 1e-9);
    }
}

} // namespace

namespace flatProfiles {

/* The link record behind a link object id. */
tRoadLink* linkOf(tRoad* road, int objId)
{
    int type = -1;
    return static_cast<tRoadLink*>(roadObjGetData(road, objId, &type));
}

tRoadEvalHandle stateOf(const tRoadEvalHandle* h)
{
    tRoadEvalHandle s;
    std::memcpy(static_cast<void*>(&s), h, sizeof s);
    s.Name = nullptr;
    s.Facts = {};   /* what each handle found out about the profiles, not a location */
    return s;
}

} // namespace flatProfiles

/* A profile of one zero piece is marked by the finish and skipped by the evaluation: heights,
 * normals, vertical curvatures and the handle's state are those of its full evaluation, bit for
 * bit, on the piece, at its ends, past them (no piece holds the point) and at NaN; a -0 or a
 * non-zero coefficient, a profile of two pieces and a rebuilt profile are not marked. */
TEST(RoadEvalLink, FlatProfilesAreSkippedBitForBit)
{
    RoadPtr road{RoadNew()};
    LinkSpec flat;
    flat.segs = {segment(ST_Straight, 150), segment(ST_TurnLeft, 80, 60)};
    const double len = 150 + 80 * M_PI / 3;
    flat.elevation = {{0, 0}, {len, 0}};
    flat.slope = {{0, 0}, {len, 0}};
    const BuiltLink fl = addLink(road.get(), flat);
    ASSERT_EQ(addProfile(road.get(), fl.ObjId, OT_CamberProfile, {{0, 0}, {len, 0}}), 0);
    LinkSpec hilly = flat;
    hilly.y0 = 300;
    hilly.elevation = {{0, 2}, {len / 2, 3}, {len, 2}};
    const BuiltLink hl = addLink(road.get(), hilly);
    ASSERT_GE(fl.ObjId, 0);
    ASSERT_GE(hl.ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    tRoadLink* L = flatProfiles::linkOf(road.get(), fl.ObjId);
    tRoadLink* H = flatProfiles::linkOf(road.get(), hl.ObjId);
    ASSERT_NE(L->ZProfile[0], nullptr);
    ASSERT_NE(L->ZProfile[1], nullptr);
    EXPECT_EQ(L->ZProfile[0]->ZeroPiece, 1);
    EXPECT_EQ(L->ZProfile[1]->ZeroPiece, 1);
    ASSERT_NE(L->ZProfile[2], nullptr);   // all three flat: the height skips them together
    EXPECT_EQ(L->ZProfile[2]->ZeroPiece, 1);
    EXPECT_EQ(H->ZProfile[0]->ZeroPiece, 0);   // two pieces, not zero
    EXPECT_EQ(H->ZProfile[1]->ZeroPiece, 1);

    const int flags = ROAD_EO_NORMAL | ROAD_EO_VCURV | 0x1E;
    HandlePtr fast(RoadNewEvalHandle(road.get(), 0, flags, "fast"));
    HandlePtr full(RoadNewEvalHandle(road.get(), 0, flags, "full"));
    int nFound = 0;
    for (int i = 0; i <= 700; i++) {
        const double x = -3 + 0.3 * i;   // from before the link's start on
        const double y = -1.5 + 0.02 * i;
        const double p[3] = {i == 350 ? NAN : x, i < 400 ? -1 : y, 0};
        tRoadGeoEvalOut a{}, b{};
        const int ra = RoadGeoEval(fast.get(), nullptr, p, &a);
        int saved[3];
        for (int k = 0; k < 3; k++)
            if (L->ZProfile[k] != nullptr) {
                saved[k] = L->ZProfile[k]->ZeroPiece;
                L->ZProfile[k]->ZeroPiece = 0;
            }
        const int rb = RoadGeoEval(full.get(), nullptr, p, &b);
        for (int k = 0; k < 3; k++)
            if (L->ZProfile[k] != nullptr)
                L->ZProfile[k]->ZeroPiece = saved[k];
        SCOPED_TRACE(testing::Message() << "point " << i);
        ASSERT_EQ(ra, rb);
        const tRoadEvalHandle sa = flatProfiles::stateOf(fast.get());
        const tRoadEvalHandle sb = flatProfiles::stateOf(full.get());
        ASSERT_EQ(std::memcmp(&sa, &sb, sizeof sa), 0);
        if (ra == 0) {
            nFound++;
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        }
    }
    EXPECT_GT(nFound, 400);

    // Only a piece that is +0 bit for bit counts.
    tRoadZProfile* zp = L->ZProfile[0];
    auto* nd = reinterpret_cast<tRoadNode1D*>(zp->Pieces.Items[0]);
    nd->c = -0.0;
    roadZProfileMarkZero(zp);
    EXPECT_EQ(zp->ZeroPiece, 0);
    nd->c = 0.0;
    roadZProfileMarkZero(zp);
    EXPECT_EQ(zp->ZeroPiece, 1);
    // A rebuilt profile waits for the next finish.
    ASSERT_EQ(roadZProfileUpdate(road.get(), zp), 0);
    EXPECT_EQ(zp->ZeroPiece, 0);
}

namespace linkFacts {

double cubicAt(const double c[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }

/* The handle's lateral values against the cubics of its border record, bit for bit. */
void expectCubicsBits(const tRoadEvalHandle* h)
{
    const tRoadLaneBorderRec* rec = h->BorderRec;
    ASSERT_NE(rec, nullptr);
    const double x = h->BorderS;
    const double* r = rec->Line[BL_EdgeR];
    const double slope = (3.0 * r[3] * x + 2.0 * r[2]) * x + r[1];
    const double want[6] = {cubicAt(rec->Line[BL_EdgeL], x),   cubicAt(r, x),
                            slope,
                            cubicAt(rec->Line[BL_MarginL], x), cubicAt(rec->Line[BL_MarginR], x),
                            cubicAt(rec->Line[BL_Centre], x)};
    const double got[6] = {h->EdgeT[0],   h->EdgeT[1],   h->EdgeSlopeR,
                           h->MarginT[0], h->MarginT[1], h->CentreOffset};
    EXPECT_EQ(std::memcmp(want, got, sizeof want), 0)
        << "x " << x << " edges " << got[0] << " " << got[1] << " centre " << got[5];
}

} // namespace linkFacts

/* A road edited and finished again after a handle evaluated on it: the handle finds the point
 * among the new records as a fresh handle does, never through the link, lane section or border
 * record it had kept from before (they may have been rebuilt or freed). */
TEST(RoadEvalLink, AHandleForgetsTheOldRecordsAfterANewFinish)
{
    RoadPtr road{RoadNew()};
    LinkSpec plain;
    plain.segs = {segment(ST_Straight, 200)};
    plain.margin = 1;
    const BuiltLink a = addLink(road.get(), plain);
    ASSERT_GE(a.ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    HandlePtr h(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL, "kept"));
    const double p[3] = {50, 4.0, 0};
    tRoadGeoEvalOut before{};
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &before), 0);
    ASSERT_NE(h->BorderRec, nullptr);

    /* a wide lane on the left: the point now lies on a lane, not beside the road */
    const tRoadLaneParam wide = {{6, 6}, 0, 0, {0, 0, 0}, 0, nullptr};
    ASSERT_GE(RoadAddLane(road.get(), a.LaneSectionId, 0, &wide, -1), 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    HandlePtr fresh(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL, "fresh"));
    tRoadGeoEvalOut kept{}, want{};
    ASSERT_EQ(RoadGeoEval(fresh.get(), nullptr, p, &want), 0);
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &kept), 0);
    EXPECT_EQ(h->BorderRec, fresh->BorderRec);
    EXPECT_EQ(h->LaneSection, fresh->LaneSection);
    EXPECT_EQ(kept.Class, want.Class);
    EXPECT_EQ(h->EdgeT[0], fresh->EdgeT[0]);
    EXPECT_EQ(std::memcmp(&kept, &want, sizeof kept), 0);
    EXPECT_EQ(before.Class, 2);
    EXPECT_EQ(kept.Class, 1);
}

/* Lanes of constant width take the border lines' constants, a widening lane its cubics, both
 * bit for bit as the cubics give them; a -0 constant is not taken (its cubic gives +0). What
 * the handle found out holds for one finish: a record or profile with new contents at its old
 * address after the next finish is seen by the same handle at once. */
TEST(RoadEvalLink, LinkFactsFollowEveryFinish)
{
    RoadPtr road{RoadNew()};
    LinkSpec plain;
    plain.segs = {segment(ST_Straight, 200)};
    plain.margin = 1;
    plain.elevation = {{0, 0}, {200, 0}};
    plain.slope = {{0, 0}, {200, 0}};
    const BuiltLink a = addLink(road.get(), plain);
    ASSERT_GE(a.ObjId, 0);
    ASSERT_EQ(addProfile(road.get(), a.ObjId, OT_CamberProfile, {{0, 0}, {200, 0}}), 0);
    LinkSpec wide = plain;
    wide.y0 = 100;
    const BuiltLink b = addLink(road.get(), wide);
    ASSERT_GE(b.ObjId, 0);
    const tRoadLaneParam widening = {{3, 4.5}, 0, 0, {0, 0, 0}, 0, nullptr};
    ASSERT_GE(RoadAddLane(road.get(), b.LaneSectionId, 0, &widening, -1), 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    const uint32_t serial0 = road->FinishSerial;
    EXPECT_NE(serial0, 0u);

    HandlePtr h(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL, "facts"));
    int nConst = 0, nCubic = 0;
    for (const double y0 : {0.0, 100.0})
        for (int i = 0; i <= 420; i++) {
            const double x = -5 + 0.5 * i;
            const double p[3] = {x, y0 - 6 + 0.03 * i, 0};
            tRoadGeoEvalOut out{};
            if (RoadGeoEval(h.get(), nullptr, p, &out) != 0 || h->Link == nullptr)
                continue;
            SCOPED_TRACE(testing::Message() << "y0 " << y0 << " point " << i);
            linkFacts::expectCubicsBits(h.get());
            (h->Facts.Const != 0 ? nConst : nCubic)++;
            if (y0 == 0.0) {
                EXPECT_NE(h->Facts.Const, 0);
            }
            EXPECT_EQ(out.z, 0.0);
        }
    EXPECT_GT(nConst, 300);
    EXPECT_GT(nCubic, 300);

    // Flat profiles under tangents of every sign (a link heading south-west, turning right):
    // height, gradient, grade, slope and curvatures as the full evaluation of the profiles
    // gives them, bit for bit.
    {
        RoadPtr turn{RoadNew()};
        LinkSpec sw = plain;
        sw.headingDeg = 200;
        sw.segs = {segment(ST_Straight, 40), segment(ST_TurnRight, 150, 40)};
        const double len = 40 + 150;
        sw.elevation = {{0, 0}, {len, 0}};
        sw.slope = {{0, 0}, {len, 0}};
        const BuiltLink c = addLink(turn.get(), sw);
        ASSERT_GE(c.ObjId, 0);
        ASSERT_EQ(addProfile(turn.get(), c.ObjId, OT_CamberProfile, {{0, 0}, {len, 0}}), 0);
        ASSERT_EQ(RoadBuilderFinish(turn.get()), 0);
        tRoadLink* L = flatProfiles::linkOf(turn.get(), c.ObjId);
        const int flags = ROAD_EO_NORMAL | ROAD_EO_VCURV | 0x1E;
        HandlePtr fast(RoadNewEvalHandle(turn.get(), 0, flags, "fast"));
        HandlePtr full(RoadNewEvalHandle(turn.get(), 0, flags, "full"));
        int nSigns[4] = {0, 0, 0, 0}, nFlat = 0;
        HandlePtr probe(RoadNewEvalHandle(turn.get(), 0, 0, nullptr));
        for (int i = 0; i <= 400; i++) {
            /* points along the link, up to 3 m to either side */
            const tRoadLinkEvalIn in = {c.LinkId, 1, std::min(len, 0.475 * i), (i % 7) - 3.0,
                                        0, 0, 0};
            tRoadLinkEvalOut lo{};
            if (RoadLinkEval(probe.get(), nullptr, &in, &lo) != 0)
                continue;
            const double xy[3] = {lo.x, lo.y, 0};
            tRoadGeoEvalOut a{}, b{};
            const int ra = RoadGeoEval(fast.get(), nullptr, xy, &a);
            for (tRoadZProfile* zp : L->ZProfile)
                zp->ZeroPiece = 0;
            const int rb = RoadGeoEval(full.get(), nullptr, xy, &b);
            for (tRoadZProfile* zp : L->ZProfile)
                zp->ZeroPiece = 1;
            SCOPED_TRACE(testing::Message() << "turn point " << i);
            ASSERT_EQ(ra, rb);
            if (ra != 0)
                continue;
            nFlat += fast->Facts.Flat;   // from the second point on (the pieces are cached then)
            EXPECT_EQ(full->Facts.Flat, 0);
            const tRoadEvalHandle sa = flatProfiles::stateOf(fast.get());
            const tRoadEvalHandle sb = flatProfiles::stateOf(full.get());
            EXPECT_EQ(std::memcmp(&sa, &sb, sizeof sa), 0);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
            nSigns[(fast->Tangent[0] < 0 ? 1 : 0) + (fast->Tangent[1] < 0 ? 2 : 0)]++;
        }
        EXPECT_GT(nFlat, 300);
        EXPECT_GT(nSigns[3], 20);   // both components negative
        EXPECT_GT(nSigns[1] + nSigns[2], 20);
    }

    // A -0 constant: +0 as its cubic gives it, not the constant's sign.
    const double p[3] = {50, -1, 0};
    tRoadGeoEvalOut out{};
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
    ASSERT_NE(h->Facts.Const, 0);
    auto* rec = h->BorderRec;
    const double keep = rec->Line[BL_Centre][0];
    rec->Line[BL_Centre][0] = -0.0;
    road->FinishSerial = roadNextFinishSerial();   // as a finish after the change would
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
    EXPECT_EQ(h->Facts.Const, 0);
    linkFacts::expectCubicsBits(h.get());
    EXPECT_FALSE(std::signbit(h->CentreOffset));
    rec->Line[BL_Centre][0] = keep;
    road->FinishSerial = roadNextFinishSerial();

    // An edit and the next finish: the flat elevation raised (the same profile record, still
    // one piece), taken by the same handle. (After a new finish the handle first searches the
    // point afresh; the second evaluation is one on a known link again.)
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
    ASSERT_EQ(h->Facts.Flat, 1);
    const tRoadZProfile* elevRec = flatProfiles::linkOf(road.get(), a.ObjId)->ZProfile[0];
    const int elev = RoadGetZProfileObjId(road.get(), a.ObjId, OT_ElevProfile);
    ASSERT_GE(elev, 0);
    tRoadNodeParam raised[2] = {{0, 0.5, -999, -999, -999, 0, 1}, {200, 0.5, -999, -999, -999, 0, 1}};
    const tRoadZProfileParam zp = {2, raised, 1, 0};
    ASSERT_EQ(RoadSetZProfile(road.get(), elev, &zp), 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    EXPECT_NE(road->FinishSerial, serial0);
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
    linkFacts::expectCubicsBits(h.get());
    EXPECT_EQ(flatProfiles::linkOf(road.get(), a.ObjId)->ZProfile[0], elevRec);
    EXPECT_EQ(h->Facts.Flat, 0);
    EXPECT_EQ(out.z, 0.5);
}

/* What a handle finds out while its road has no finish serial (0) holds for that evaluation
 * only: border lines changed in place between two evaluations are seen by the next one, as by a
 * fresh handle, bit for bit; the kept range, facts and end record are not taken then. */
TEST(RoadEvalLink, FactsFoundWithoutAFinishAreNotKept)
{
    RoadPtr road{RoadNew()};
    LinkSpec plain;
    plain.segs = {segment(ST_Straight, 200)};
    plain.margin = 1;
    ASSERT_GE(addLink(road.get(), plain).ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    HandlePtr h(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL, "kept"));
    const double p[3] = {50, -1, 0};
    tRoadGeoEvalOut out{};
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
    const uint32_t serial = road->FinishSerial;
    road->FinishSerial = 0;
    for (int i = 0; i < 2; i++)   // the second on the handle's link, from what it keeps
        ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
    ASSERT_NE(h->Facts.Const, 0);
    auto* rec = h->BorderRec;
    ASSERT_NE(rec, nullptr);
    double* lines[2] = {rec->Line[BL_Centre], rec->Line[BL_EdgeR]};
    const double keep[2] = {lines[0][0], lines[1][0]};
    /* a centre shifted, then the right edge moved past the point: the class follows */
    for (const double shift : {0.25, 2.0}) {
        lines[0][0] = keep[0] + shift;
        lines[1][0] = keep[1] - shift;
        SCOPED_TRACE(testing::Message() << "shift " << shift);
        HandlePtr fresh(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL, "fresh"));
        tRoadGeoEvalOut got{}, want{};
        ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &got), 0);
        ASSERT_EQ(RoadGeoEval(fresh.get(), nullptr, p, &want), 0);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
        linkFacts::expectCubicsBits(h.get());
        EXPECT_EQ(h->CentreOffset, keep[0] + shift);
        EXPECT_EQ(got.Class, want.Class);
    }
    lines[0][0] = keep[0];
    lines[1][0] = keep[1];
    road->FinishSerial = serial;
}

namespace plainRange {

tRoadBumpParam beam(double s, double height)
{
    tRoadBumpParam p;
    std::memset(&p, 0, sizeof p);
    p.Beam = {s, 0, 0, 100, 0, height, {3, 1, 3, 1}, 0, 0, 0, nullptr, nullptr, 0};
    return p;
}

} // namespace plainRange

/* Flat links with an end transition of the centre line at one end and a beam near the other:
 * in between the height takes the flat values without the shift and the bump call (inside the
 * middle lane section without looking at the link facts again). Its range
 * ends exactly where the transition's or the bumps' own tests start to hold, and along and
 * across both links heights, normals, curvatures, friction and the handle's state are those of
 * the full evaluation of the profiles, shift and bumps, bit for bit. */
TEST(RoadEvalLink, PlainRangeBetweenAnEndTransitionAndABump)
{
    RoadPtr road{RoadNew()};
    LinkSpec spec;
    spec.segs = {segment(ST_Straight, 200)};
    spec.margin = 1;
    spec.elevation = {{0, 0}, {200, 0}};
    spec.slope = {{0, 0}, {200, 0}};
    BuiltLink built[2];
    for (int k = 0; k < 2; k++) {
        spec.y0 = 100.0 * k;
        built[k] = addLink(road.get(), spec);
        ASSERT_GE(built[k].ObjId, 0);
        ASSERT_EQ(addProfile(road.get(), built[k].ObjId, OT_CamberProfile, {{0, 0}, {200, 0}}),
                  0);
        const tRoadBumpParam b = plainRange::beam(k == 0 ? 170 : 20, 0.05);
        ASSERT_GE(RoadAddBump(road.get(), built[k].RefLineId, OT_BumpBeam, &b), 0);
        /* a middle lane section whose kept record range lies in the plain range */
        for (const double s0 : {50.0, 120.0}) {
            const tRoadLaneSectionParam lsp = {s0};
            ASSERT_GE(RoadAddLaneSection(road.get(), built[k].ObjId, &lsp), 0);
        }
    }
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    /* link 0 shifted at its start, link 1 at its end, as a junction arm's alignment does */
    tRoadLink* L[2] = {flatProfiles::linkOf(road.get(), built[0].ObjId),
                       flatProfiles::linkOf(road.get(), built[1].ObjId)};
    L[0]->End[0].LatOffset = 0.5;
    L[1]->End[1].LatOffset = -0.5;
    for (tRoadLink* l : L)
        ASSERT_EQ(roadLinkBuildEndOffsets(road.get(), l), 0);
    ASSERT_GT(L[0]->End[0].LatOffsetLen, 0);
    ASSERT_GT(L[1]->End[1].LatOffsetLen, 0);
    road->FinishSerial = roadNextFinishSerial();   // as a finish after the change would

    const int flags = ROAD_EO_NORMAL | ROAD_EO_VCURV | ROAD_EO_FRICTION | 0x1E;
    HandlePtr fast(RoadNewEvalHandle(road.get(), ROAD_BM_ALL, flags, "fast"));
    HandlePtr full(RoadNewEvalHandle(road.get(), ROAD_BM_ALL, flags, "full"));
    int nPlain[2] = {0, 0}, nOther[2] = {0, 0}, nBump = 0, nKeptPlain = 0, nKeptSmall = 0;
    for (int k = 0; k < 2; k++)
        for (int i = 0; i <= 840; i++) {
            const double p[3] = {-5 + 0.25 * i, 100.0 * k + (i % 9) * 0.5 - 2, 0};
            tRoadGeoEvalOut a{}, b{};
            const int ra = RoadGeoEval(fast.get(), nullptr, p, &a);
            for (tRoadLink* l : L)
                for (tRoadZProfile* zp : l->ZProfile)
                    zp->ZeroPiece = 0;
            const int rb = RoadGeoEval(full.get(), nullptr, p, &b);
            for (tRoadLink* l : L)
                for (tRoadZProfile* zp : l->ZProfile)
                    zp->ZeroPiece = 1;
            SCOPED_TRACE(testing::Message() << "link " << k << " point " << i);
            ASSERT_EQ(ra, rb);
            const tRoadEvalHandle sa = flatProfiles::stateOf(fast.get());
            const tRoadEvalHandle sb = flatProfiles::stateOf(full.get());
            ASSERT_EQ(std::memcmp(&sa, &sb, sizeof sa), 0);
            if (ra != 0)
                continue;
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
            const tRoadEvalFacts& f = fast->Facts;
            const double s = fast->s;
            if (f.Link == fast->Link)
                (s >= f.PlainLo && s <= f.PlainHi ? nPlain : nOther)[k]++;
            nKeptPlain += f.RangePlain != 0 && s >= f.RangeLo && s <= f.RangeHi;
            nKeptSmall += f.RangeSmallTe != 0 && s >= f.RangeLo && s <= f.RangeHi;
            nBump += a.z > 0;
        }
    EXPECT_GT(nPlain[0], 400);
    EXPECT_GT(nPlain[1], 400);
    EXPECT_GT(nOther[0], 100);   // the transition's 25 m and the beam's 5 m
    EXPECT_GT(nOther[1], 100);
    EXPECT_GT(nBump, 10);
    EXPECT_GT(nKeptPlain, 200);   // the middle sections' ranges stand in for the plain test
    EXPECT_GT(nKeptSmall, 200);   // and for the lateral term's test

    // The range's ends: the transition's test fails at them and holds one step outside; the
    // beam's range starts one step past the plain range's end (and ends one step before the
    // other link's range starts).
    HandlePtr probe(RoadNewEvalHandle(road.get(), ROAD_BM_ALL, 0, nullptr));
    for (int k = 0; k < 2; k++) {
        const double p[3] = {100, 100.0 * k, 0};
        tRoadGeoEvalOut out{};
        ASSERT_EQ(RoadGeoEval(probe.get(), nullptr, p, &out), 0);   // found afresh
        ASSERT_EQ(RoadGeoEval(probe.get(), nullptr, p, &out), 0);   // on its cached pieces
        ASSERT_EQ(probe->Link, L[k]);
        ASSERT_EQ(probe->Facts.Link, L[k]);
        const tRoadEvalFacts& f = probe->Facts;
        const tRoadLink& l = *L[k];
        const double len = l.RefLine.Length;
        const auto* iv = static_cast<const tRoadBumpInterval*>(l.BumpIntervals.Entries);
        const tRoadBump* bump = nullptr;
        for (int i = 0; i < l.BumpIntervals.n && bump == nullptr; i++)
            if (iv[i].n > 0)
                bump = iv[i].entries[0].bump;
        ASSERT_NE(bump, nullptr);
        if (k == 0) {
            const double a = l.End[0].LatOffsetLen - 1e-9;
            EXPECT_FALSE(f.PlainLo < a);
            EXPECT_TRUE(std::nextafter(f.PlainLo, -HUGE_VAL) < a);
            EXPECT_EQ(std::nextafter(f.PlainHi, HUGE_VAL), bump->Place.sRange[0] - 1e-9);
        } else {
            const double e = l.End[1].LatOffsetLen;
            EXPECT_FALSE(len - f.PlainHi < e);
            EXPECT_TRUE(len - std::nextafter(f.PlainHi, HUGE_VAL) < e);
            EXPECT_EQ(std::nextafter(f.PlainLo, -HUGE_VAL), bump->Place.sRange[1] + 1e-9);
        }
    }
}

/* A route along the first lane section of a flat link, with a beam in that section or in the
 * last one: a route handle keeping its record ranges and one forgetting them before each point
 * give the same route results, to the bit. The section's range stands in for the plain test
 * only with the beam past it. */
TEST(RoadEvalLink, ARouteTakesTheKeptRangesPlainTestAsItsLinkPointDoes)
{
    for (const double beamAt : {170.0, 20.0}) {
        SCOPED_TRACE(testing::Message() << "beam at " << beamAt);
        RoadPtr road{RoadNew()};
        LinkSpec spec;
        spec.segs = {segment(ST_Straight, 200)};
        spec.elevation = {{0, 0}, {200, 0}};
        spec.slope = {{0, 0}, {200, 0}};
        const BuiltLink built = addLink(road.get(), spec);
        ASSERT_GE(built.ObjId, 0);
        ASSERT_EQ(addProfile(road.get(), built.ObjId, OT_CamberProfile, {{0, 0}, {200, 0}}), 0);
        const tRoadBumpParam b = plainRange::beam(beamAt, 0.05);
        ASSERT_GE(RoadAddBump(road.get(), built.RefLineId, OT_BumpBeam, &b), 0);
        for (const double s0 : {50.0, 120.0}) {
            const tRoadLaneSectionParam lsp = {s0};
            ASSERT_GE(RoadAddLaneSection(road.get(), built.ObjId, &lsp), 0);
        }
        /* the first section's right lane */
        int type = -1;
        const auto* lane = static_cast<const tRoadLane*>(
            roadObjGetData(road.get(), built.LaneId[1], &type));
        ASSERT_NE(lane, nullptr);
        const int route = RoadAddRoute(road.get());
        const int drv = RoadRouteAddDrvPath(road.get(), route, -1);
        ASSERT_EQ(RoadAddPathToDrvPath(road.get(), drv, lane->LanePathId), 0);
        ASSERT_EQ(RoadBuilderFinish(road.get()), 0);

        HandlePtr kept(RoadNewEvalHandle(road.get(), ROAD_BM_ALL, 0x21F, "kept"));
        HandlePtr fresh(RoadNewEvalHandle(road.get(), ROAD_BM_ALL, 0x21F, "fresh"));
        ASSERT_EQ(RoadRouteSelect(kept.get(), route, 0), 0);
        ASSERT_EQ(RoadRouteSelect(fresh.get(), route, 0), 0);
        int nPlain = 0, nBump = 0, nFound = 0;
        double hint = 0;
        for (int i = 0; i <= 176; i++) {
            const double x = 5 + 0.25 * i;
            const tRoadRouteEvalIn in = {hint, 0, x, (i % 9) * 0.5 - 2, 0};
            SCOPED_TRACE(testing::Message() << "x " << x);
            fresh->Facts.RangeSerial = 0;
            tRoadRouteEvalOut a{}, w{};
            const int rw = RoadRouteEval(fresh.get(), nullptr, 1, &in, &w);
            ASSERT_EQ(RoadRouteEval(kept.get(), nullptr, 1, &in, &a), rw);
            if (rw != 0)
                continue;
            nFound++;
            EXPECT_EQ(std::memcmp(&a, &w, sizeof a), 0);
            hint = a.s;
            const tRoadEvalFacts& f = kept->Facts;
            nPlain += f.RangePlain != 0 && kept->s >= f.RangeLo && kept->s <= f.RangeHi;
            nBump += a.z > 0;
        }
        EXPECT_GT(nFound, 170);
        if (beamAt > 50) {
            EXPECT_GT(nPlain, 150);
        } else {
            EXPECT_EQ(nPlain, 0);
            EXPECT_GT(nBump, 5);
        }
    }
}

/* The kept record range's constant lines take the record s unchecked: a range is kept only
 * where every s in it gives a finite section and record s. With a link, section and record
 * near the largest double (patched, as a finish after the change would see them) the record s
 * overflows far out; the lateral class with the range kept gives what the look-up's tests give
 * at every s, to the bit, and no range is kept there. */
TEST(RoadEvalLink, TheKeptRecordRangeHoldsOnlyFiniteRecordS)
{
    RoadPtr road{RoadNew()};
    LinkSpec plain;
    plain.segs = {segment(ST_Straight, 200)};
    ASSERT_GE(addLink(road.get(), plain).ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    HandlePtr h(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL, "kept"));
    HandlePtr ref(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL, "looked up"));
    const double p[3] = {50, 1, 0};
    tRoadGeoEvalOut out{};
    ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
    ASSERT_EQ(RoadGeoEval(ref.get(), nullptr, p, &out), 0);
    ASSERT_EQ(h->LaneSection, ref->LaneSection);
    ASSERT_EQ(h->BorderRec, ref->BorderRec);
    ASSERT_NE(h->Facts.Const, 0);
    auto* link = const_cast<tRoadLink*>(h->Link);
    tRoadLaneSection* ls = h->LaneSection;
    tRoadLaneBorderRec* rec = h->BorderRec;
    const double keep[5] = {link->RefLine.Length, ls->s0, ls->Length, rec->Head.s,
                            rec->Head.sNext};
    struct Case {
        double len, s0, length, recS, recNext;
        bool ranged;   // a range holding s = 1e300 is kept
    } const cases[] = {{1.7e308, 0, 1.7e308, -1.7e308, 1.7e308, false},
                       {9e306, -1e306, 1e307, 0, 9.9e306, true}};
    for (const Case& c : cases) {
        link->RefLine.Length = c.len;
        ls->s0 = c.s0;
        ls->Length = c.length;
        rec->Head.s = c.recS;
        rec->Head.sNext = c.recNext;
        road->FinishSerial = roadNextFinishSerial();
        for (const double s : {1e300, 1e306, 1e308, 0.5 * c.len, 100.0}) {
            SCOPED_TRACE(testing::Message() << "len " << c.len << " s " << s);
            ref->Facts.RangeSerial = 0;   // the look-up's tests at every s
            const int want = roadEvalClassifyLateral(ref.get(), s);
            ASSERT_EQ(roadEvalClassifyLateral(h.get(), s), want);
            for (const auto& [a, b] :
                 {std::pair{h->SectionS, ref->SectionS}, std::pair{h->BorderS, ref->BorderS},
                  std::pair{h->EdgeT[0], ref->EdgeT[0]}, std::pair{h->EdgeT[1], ref->EdgeT[1]},
                  std::pair{h->MarginT[0], ref->MarginT[0]},
                  std::pair{h->CentreOffset, ref->CentreOffset}})
                EXPECT_EQ(std::bit_cast<uint64_t>(a), std::bit_cast<uint64_t>(b));
            EXPECT_EQ(h->Class, ref->Class);
        }
        const tRoadEvalFacts& f = h->Facts;
        EXPECT_EQ(f.RangeConst != 0 && f.RangeLo <= 1e300 && 1e300 <= f.RangeHi, c.ranged);
    }
    link->RefLine.Length = keep[0];
    ls->s0 = keep[1];
    ls->Length = keep[2];
    rec->Head.s = keep[3];
    rec->Head.sNext = keep[4];
    road->FinishSerial = roadNextFinishSerial();
}

/* Two handles walking along a link of three lane sections, forward and back, with points on
 * either side of every section start and link end, closer than the lookups' tolerance and just
 * beyond it, and across the edges and the margin band by less and more than their tolerances; one of them forgets before each point the s range in which it may keep its border
 * record without the tests. Both evaluate every point alike, to the bit, with the same section,
 * record and local s: the range never stands in for a test that would decide otherwise. */
TEST(RoadEvalLink, TheKeptRecordRangeDecidesAsTheTestsDo)
{
    RoadPtr road{RoadNew()};
    LinkSpec plain;
    plain.segs = {segment(ST_Straight, 200)};
    const BuiltLink a = addLink(road.get(), plain);
    ASSERT_GE(a.ObjId, 0);
    const double starts[] = {50.0, 120.0};
    for (const double s0 : starts) {
        const tRoadLaneSectionParam lsp = {s0};
        ASSERT_GE(RoadAddLaneSection(road.get(), a.ObjId, &lsp), 0);
    }
    const int mid = RoadGetLaneSectionObjId(road.get(), a.ObjId, 80.0);
    ASSERT_GE(mid, 0);
    const tRoadLaneParam widening = {{3, 4.5}, 0, 0, {0, 0, 0}, 0, nullptr};
    ASSERT_GE(RoadAddLane(road.get(), mid, 0, &widening, -1), 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);

    std::vector<double> ss;
    for (const double b : {0.0, 50.0, 120.0, 200.0})
        for (const double d : {0.0, 1e-12, 5e-10, 1e-9, 2e-9, 1e-7, 3e-7, 1e-3, 0.5})
            for (const double sign : {-1.0, 1.0})
                if (b + sign * d >= 0 && b + sign * d <= 200)
                    ss.push_back(b + sign * d);
    for (double s = 0.25; s < 200; s += 7.5)
        ss.push_back(s);
    std::sort(ss.begin(), ss.end());
    std::vector<double> walk = ss;
    walk.insert(walk.end(), ss.rbegin(), ss.rend());

    HandlePtr h(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL, "walking"));
    HandlePtr fresh(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL, "testing"));
    int nOnLink = 0, nRange = 0;
    for (const double s : walk)
        for (const double y : {1.0, -2.5, 3.5 + 5e-10, 3.5 + 2e-9, -3.5 - 5e-10, -3.5 - 2e-9,
                               3.5 + 4.9e-4, 3.5 + 5.1e-4, -3.5 - 4.9e-4, -3.5 - 5.1e-4}) {
            SCOPED_TRACE(testing::Message() << std::setprecision(17) << "s " << s << " y " << y);
            const double p[3] = {s, y, 0};
            fresh->Facts.RangeSerial = 0;
            nRange += h->Facts.RangeSerial != 0 && s >= h->Facts.RangeLo &&
                      s <= h->Facts.RangeHi;
            tRoadGeoEvalOut got{}, want{};
            const int rcWant = RoadGeoEval(fresh.get(), nullptr, p, &want);
            ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &got), rcWant);
            if (rcWant != 0)
                continue;
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
            EXPECT_EQ(h->LaneSection, fresh->LaneSection);
            EXPECT_EQ(h->BorderRec, fresh->BorderRec);
            EXPECT_EQ(std::bit_cast<uint64_t>(h->SectionS), std::bit_cast<uint64_t>(fresh->SectionS));
            EXPECT_EQ(std::bit_cast<uint64_t>(h->BorderS), std::bit_cast<uint64_t>(fresh->BorderS));
            nOnLink += h->Link != nullptr;
        }
    EXPECT_GT(nOnLink, int(walk.size()));
    EXPECT_GT(nRange, int(walk.size()) / 2);
}

/* A link whose usable s range ends inside its lane sections, as junctions at both ends leave
 * it: a kept record range that reaches past a junction entry must not stand in for the link
 * point's end tests, one inside the usable range may. A handle keeping its ranges and one
 * forgetting them before each point agree on every point near the entries, to the bit. */
TEST(RoadEvalLink, TheKeptRangeStandsInForTheLinkEndTestsOnlyInsideTheEntries)
{
    RoadPtr road{RoadNew()};
    LinkSpec plain;
    plain.segs = {segment(ST_Straight, 200)};
    const BuiltLink a = addLink(road.get(), plain);
    ASSERT_GE(a.ObjId, 0);
    for (const double s0 : {50.0, 120.0}) {
        const tRoadLaneSectionParam lsp = {s0};
        ASSERT_GE(RoadAddLaneSection(road.get(), a.ObjId, &lsp), 0);
    }
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    tRoadLink* link = road->Links.Slots[a.LinkId];
    ASSERT_NE(link, nullptr);
    /* the entries of junctions at both ends, inside the first and the last section */
    const double entry[2] = {30.0, 160.0};
    link->End[0].sJuncEntry[0] = entry[0];
    link->End[1].sJuncEntry[0] = entry[1];
    road->FinishSerial = roadNextFinishSerial();   // as a finish after the change would

    std::vector<double> ss;
    for (const double b : {entry[0], 50.0, 120.0, entry[1]})
        for (const double d : {0.0, 5e-10, 1e-9, 2e-9, 1e-7, 1e-3, 0.5, 5.0})
            for (const double sign : {-1.0, 1.0})
                ss.push_back(b + sign * d);
    std::sort(ss.begin(), ss.end());
    std::vector<double> walk = ss;
    walk.insert(walk.end(), ss.rbegin(), ss.rend());

    HandlePtr h(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL, "walking"));
    HandlePtr fresh(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL, "testing"));
    int nInside = 0, nAcross = 0;
    for (const double s : walk) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "s " << s);
        const double p[3] = {s, 1.0, 0};
        fresh->Facts.RangeSerial = 0;
        tRoadGeoEvalOut got{}, want{};
        const int rcWant = RoadGeoEval(fresh.get(), nullptr, p, &want);
        ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &got), rcWant);
        EXPECT_EQ(h->Link, fresh->Link);
        EXPECT_EQ(std::bit_cast<uint64_t>(h->s), std::bit_cast<uint64_t>(fresh->s));
        if (rcWant == 0) {
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
        }
        const tRoadEvalFacts& f = h->Facts;
        if (f.RangeSerial != 0 && f.RangeLo <= f.RangeHi)
            (f.RangeOnLink != 0 ? nInside : nAcross)++;
    }
    /* the middle section's range lies inside the entries, the outer ones reach past them */
    EXPECT_GT(nInside, 0);
    EXPECT_GT(nAcross, 0);
}

/* A kept range of constant lanes stands in for the height's lateral-term test only while its
 * edges and margin bounds lie below 1e150; a lane wider than that keeps the test, and both
 * handles (one forgetting its range before every point) give the same bits either way. */
TEST(RoadEvalLink, TheLateralTermShortcutNeedsSmallLines)
{
    for (const double width : {3.5, 3e150}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        RoadPtr road{RoadNew()};
        LinkSpec plain;
        plain.segs = {segment(ST_Straight, 200)};
        const BuiltLink a = addLink(road.get(), plain);
        ASSERT_GE(a.ObjId, 0);
        const int ls = RoadGetLaneSectionObjId(road.get(), a.ObjId, 100.0);
        ASSERT_GE(ls, 0);
        const tRoadLaneParam wide = {{width, width}, 0, 0, {0, 0, 0}, 0, nullptr};
        ASSERT_GE(RoadAddLane(road.get(), ls, 0, &wide, -1), 0);
        ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
        HandlePtr h(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL | ROAD_EO_VCURV, "kept"));
        HandlePtr fresh(RoadNewEvalHandle(road.get(), 0, ROAD_EO_NORMAL | ROAD_EO_VCURV, "ref"));
        int nSmall = 0, nRange = 0;
        for (double x = 20; x < 180; x += 3.25)
            for (const double y : {0.5, 2.0, -1.5}) {
                SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
                const double p[3] = {x, y, 0};
                fresh->Facts.RangeSerial = 0;
                tRoadGeoEvalOut got{}, want{};
                const int rc = RoadGeoEval(fresh.get(), nullptr, p, &want);
                ASSERT_EQ(RoadGeoEval(h.get(), nullptr, p, &got), rc);
                if (rc == 0) {
                    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
                }
                const tRoadEvalFacts& f = h->Facts;
                if (f.RangePlain != 0 && h->s >= f.RangeLo && h->s <= f.RangeHi) {
                    nRange++;
                    nSmall += f.RangeSmallTe != 0;
                }
            }
        EXPECT_GT(nRange, 50);
        EXPECT_EQ(nSmall, width < 1e150 ? nRange : 0);
    }
}
