/* The traffic module and the object parameters on the demo road: no traffic, growing arrays and
 * the object-list messages, the quantities by name, what a test-run end keeps, and the readings
 * of names, dimensions, kinds, orientations, start lanes, lights, the single-track model and the
 * detection mask; a closed route's start position. */
#include "traffic/Traffic.h"
#include "traffic/TrafficInt.h"

#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "records/VehicleRecord.h"
#include "traffic/Lights.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "road/eval/tests/roadRouteTestUtil.h"
#include "sensors/Anim.h"
#include "trafficRunFixture.h"
#include "trafficTestUtil.h"
#include "route/RouteUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using trftest::LogLines;

// Drives the traffic module through Traffic_New, Traffic_Calc and Traffic_Delete on the demo road
// and checks what each leaves behind. The fixture tests write Traffic keys into the test-run
// parameters first, because a start reads them, and then look at the object records, the private
// arrays, the quantities, the log or the animation messages. The send hook fills the list below;
// it is emptied in SetUp only, so the messages of several starts in one test add up. The last test
// needs no demo road: it builds a closed route of its own.
std::vector<std::vector<uint8_t>> animMsgs;

/* The demo road through the environment's start, an empty vehicle data set and the traffic at
 * program start. */
class TrafficTest : public trftest::TrafficRun {
protected:
    /* The run's frame, with the animation messages kept for the tests to read. */
    void SetUp() override
    {
        // A failed assertion in the base's SetUp returns from that function only, so the failure
        // is asked for here before going on.
        TrafficRun::SetUp();
        if (HasFatalFailure())
            return;
        // The list outlives a single test, so it is emptied first. The base has just set a hook
        // that drops the messages; this one replaces it and must therefore come second. It
        // captures nothing and reaches the list as a file-level variable.
        animMsgs.clear();
        Anim_InvalidateMsgs();
        Anim_SetSendHook([](int, const void* data, int size) {
            const auto* p = static_cast<const uint8_t*>(data);
            animMsgs.emplace_back(p, p + size);
        });
    }
    /* n objects on the route, each named O<i>. */
    void objects(int n)
    {
        set("Traffic.N", std::to_string(n));
        // Name and Route are the only keys written for an object. A test that needs another value
        // sets the key again afterwards, as with the two objects named Twin.
        for (int i = 0; i < n; i++) {
            obj(i, "Name", "O" + std::to_string(i));
            obj(i, "Route", "0 1");
        }
    }
    // The messages kept so far whose first byte is 0 and whose second is id, in the order sent.
    // The size is tested first, so that a message shorter than two bytes is skipped and not read
    // past its end.
    std::vector<std::vector<uint8_t>> msgs(int id) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& m : animMsgs)
            if (m.size() >= 2 && m[0] == 0 && m[1] == id)
                out.push_back(m);
        return out;
    }
};

// Reads a float sent with its high byte first, whatever the byte order of the machine: the bytes
// 3F 80 00 00 give 1.0.
float getF(const uint8_t* p)
{
    // The bytes are widened to unsigned before the shift; left as int, a first byte of 128 or more
    // would be shifted into the sign bit.
    const uint32_t u = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

TEST_F(TrafficTest, WithoutObjectsNoQuantityAndNoMessage)
{
    // The first pass leaves the key out, the second sets it to 0. Both must give 1, which tells a
    // start without objects from one with objects (0) and from a failed one (-1).
    for (const char* n : {static_cast<const char*>(nullptr), "0"}) {
        if (n)
            set("Traffic.N", n);
        EXPECT_EQ(Traffic_New(tr, Env.Road), 1);
        EXPECT_EQ(Traffic.nObjs, 0);
        EXPECT_EQ(DDictFind("Traffic.nObjs"), nullptr);
        EXPECT_TRUE(msgs(24).empty());
        EXPECT_EQ(Traffic_GetByIdx(0), nullptr);
        // The empty name must not match a leftover or blank record.
        EXPECT_EQ(Traffic_GetIdxByName(""), -1);
    }
}

/* The coupling exchanges the states with SimNet's partners: a SimNet application whose coupling
 * nobody registered says so once in each run, and a coupling is stepped first in every step. */
int couplingSteps = 0;
// Counts its calls, so that the test can tell how often the coupling was stepped.
int countingCoupling(void)
{
    couplingSteps++;
    return 0;
}

TEST_F(TrafficTest, ASimNetRunWithoutTheCouplingWarnsOnceARun)
{
    // A warning is due only with a SimNetId of 0 or more and no coupling. The last case has a
    // coupling but no SimNet, and its coupling is stepped all the same.
    struct Case {
        int simNetId;   /* -1 no SimNet */
        bool coupling;
        int warnings;   /* in each run */
    } const cases[] = {{-1, false, 0}, {0, false, 1}, {1, false, 1}, {0, true, 0}, {-1, true, 0}};
    for (const Case& c : cases) {
        // One number names the case in a failure: SimNetId 1 without coupling gives 10, SimNetId
        // -1 with coupling gives -9.
        SCOPED_TRACE(c.simNetId * 10 + c.coupling);
        SimCore.SimNetId = c.simNetId;
        Traffic_SetCoupling(c.coupling ? countingCoupling : nullptr);
        couplingSteps = 0;
        for (int run = 0; run < 2; run++) {
            // Both this reset and the new LogLines belong inside the loop: the count below is of
            // one run, and the second run has to warn again.
            Log_Reset();   /* as a test-run start: the warning count starts afresh */
            trftest::LogLines log;
            Traffic_New(tr, Env.Road);
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(Traffic_Calc(0.001), 0);
            Traffic_Delete();
            EXPECT_EQ(log.count("Traffic_SetCoupling", 1), c.warnings) << log.text();
        }
        // Two runs of three steps make 6. Traffic.N is not set in this test, so the coupling is
        // stepped even without objects.
        EXPECT_EQ(couplingSteps, c.coupling ? 6 : 0);
    }
    // The id and the coupling are global and would otherwise carry over into the tests that
    // follow.
    SimCore.SimNetId = -1;
    Traffic_SetCoupling(nullptr);
}

TEST_F(TrafficTest, ArraysGrowByDoubling)
{
    // The order of the cases matters, since each start finds the arrays of the one before: 11
    // objects get 20 places, 41 no longer fit into 40 and get 80, and 3 keep the 80, as the arrays
    // do not shrink.
    for (auto [n, alloc] : {std::pair{11, 20}, std::pair{41, 80}, std::pair{3, 80}}) {
        objects(n);
        ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
        EXPECT_EQ(traffic.nAlloc, alloc) << n;
        EXPECT_EQ(Traffic.nObjs, n);
    }
}

/* The motion records are slots of one array beside the objects': a slot a run used starts the
 * next run as a fresh one does, also after the arrays grew. */
TEST_F(TrafficTest, MotionRecordsAreSlotsThatStartAfresh)
{
    // Flattens a motion record into doubles, so that two states can be compared exactly with one
    // ==. CoM takes the first 6 places, the two snapshots of Snap the next 2 * nSnap, Grad the
    // last nSnap; the single values are appended.
    const auto state = [](const tTrafficMotion& m) {
        // Counting a snapshot in doubles holds only while the struct has no members of another
        // type. A change of CoM or Snap in size also needs the offsets below changed.
        constexpr size_t nSnap = sizeof(tTrafficKinSnap) / sizeof(double);
        std::vector<double> v(6 + 3 * nSnap);
        std::memcpy(v.data(), m.CoM, sizeof m.CoM);
        std::memcpy(v.data() + 6, m.Snap, sizeof m.Snap);
        std::memcpy(v.data() + 6 + 2 * nSnap, &m.Grad, sizeof m.Grad);
        v.insert(v.end(), {m.v, m.ManTime, m.ManDist, m.Psi, m.YawRate, double(m.RotSCSet), double(m.ManIdx)});
        return v;
    };
    // Each object gets its own start speed, object 2 for example 7, so that mixed-up slots would
    // show in the comparison.
    const auto moving = [&](int n) {
        objects(n);
        for (int i = 0; i < n; i++) {
            obj(i, "ObjectKind", "Movable");
            obj(i, "Init.v", std::to_string(5 + i));
        }
    };
    moving(3);
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
    // The states right after the first start, before any step, are the reference for the later
    // starts.
    std::vector<std::vector<double>> fresh;
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(traffic.ObjsPriv[i].Motion, &traffic.Motions[i]);
        fresh.push_back(state(traffic.Motions[i]));
    }
    // The run comes before the new start in each pass, so the slots have been used when they are
    // taken again.
    for (int n : {3, 25}) {   /* the same slots, then the grown arrays */
        for (int k = 0; k < 300; k++)
            ASSERT_EQ(Traffic_Calc(0.001), 0);
        // Without this check the comparison below could pass merely because nothing had moved in
        // the 300 steps.
        EXPECT_NE(state(traffic.Motions[0]), fresh[0]);
        moving(n);
        ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
        // Only the first three slots have a reference; with 25 objects the others are not
        // compared.
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(traffic.ObjsPriv[i].Motion, &traffic.Motions[i]);
            EXPECT_EQ(state(traffic.Motions[i]), fresh[i]) << n << " " << i;
        }
    }
}

TEST_F(TrafficTest, ObjectListsOfAtMost250ObjectsPerMessage)
{
    // One object more than a message holds, so the last one must go into a second message. Its yaw
    // of 90 deg sets its record apart.
    objects(251);
    obj(250, "Init.Orientation", "0 0 90");
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
    const auto m = msgs(24);
    ASSERT_EQ(m.size(), 2u);
    // A header of 4 bytes and 250 records of 36 bytes make 9004; the second message has 4 + 36 =
    // 40. Bytes 2 and 3 of the header are the number of records and their size.
    EXPECT_EQ(m[0].size(), 9004u);
    EXPECT_EQ(m[0][2], 250);
    EXPECT_EQ(m[0][3], 36);
    ASSERT_EQ(m[1].size(), 40u);
    EXPECT_EQ(m[1][2], 1);
    EXPECT_EQ(m[1][3], 36);
    const uint8_t* r = &m[1][4];
    EXPECT_STREQ(reinterpret_cast<const char*>(r), "O250");
    EXPECT_EQ(r[10], TrfObjKind_StatWithName);
    EXPECT_EQ(r[11], TrfMotion_Course);
    // The expected value is 90 times the shortened factor 0.017453292, not M_PI / 2: the module
    // turns degrees into radians with that constant.
    EXPECT_FLOAT_EQ(getF(r + 32), static_cast<float>(M_PI / 2 * 0.017453292 / (M_PI / 180)));
    EXPECT_TRUE(msgs(26).empty());
}

TEST_F(TrafficTest, ContourObjectsAreSentWithTheirPoints)
{
    objects(2);
    // Half an outline, from the rear to the front. It is mirrored to the other side, but the two
    // points on the axis are not doubled: 4 rows give 6 points.
    trftest::setRows(tr, "Traffic.1.Basics.Contour", {"0 0", "0 0.8", "4 0.8", "4 0"});
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
    const auto m = msgs(26);
    ASSERT_EQ(m.size(), 1u);
    // A header of 16 bytes, then 8 bytes for each point: x of point i lies at 16 + 8 * i and y at
    // 20 + 8 * i. Point 4 is the mirror image of "4 0.8", hence the -0.8.
    ASSERT_EQ(m[0].size(), 16u + 8 * 6);
    EXPECT_EQ(m[0][2] << 8 | m[0][3], 6);
    EXPECT_STREQ(reinterpret_cast<const char*>(&m[0][4]), "O1");
    EXPECT_FLOAT_EQ(getF(&m[0][16 + 8 * 2]), 4);
    EXPECT_FLOAT_EQ(getF(&m[0][20 + 8 * 4]), -0.8f);
    const tTrafficObj* o = Traffic_GetByIdx(1);
    EXPECT_DOUBLE_EQ(o->Width, 1.6);
    // The width is twice the 0.8 of the contour. The radius reaches over half the width, the full
    // length of 4 and half the height: the square root of 0.64 + 16 + 0.36, about 4.12.
    EXPECT_DOUBLE_EQ(o->Envelope.Radius, std::sqrt(1.6 * 1.6 / 4 + 16 + 1.2 * 1.2 / 4));
    EXPECT_EQ(o->EnvGlobal[5].No, 5);
}

/* A moving object's envelope follows it only within 800 m of the ego in x and y, where the ego's
 * place is the one of the current cycle; with the filter off it follows anywhere. */
TEST_F(TrafficTest, TheEnvelopeFollowsNearTheEgoOnly)
{
    // Vehicle is global and the test moves it, so the ego's position is saved here and put back at
    // the end.
    const double ego[3] = {Vehicle.Fr1.t_0[0], Vehicle.Fr1.t_0[1], Vehicle.Fr1.t_0[2]};
    for (const bool filter : {true, false}) {
        objects(1);
        obj(0, "ObjectKind", "Movable");
        obj(0, "Init.v", "10");
        // This key belongs to the simulation parameters and not to the test run; it is set before
        // the start that is to use it.
        InfoSetString(SimCore.SimParam, "Traffic.UpdateEnvOnlyNearEgo", filter ? "1" : "0");
        ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
        const tTrafficObj& o = traffic.Objs[0];
        ASSERT_NE(o.EnvGlobal, nullptr);
        // Puts the ego dx away from the object, runs 50 steps and tells whether the first envelope
        // point moved. At 10 m/s the object covers about 0.5 m in that time, which hardly changes
        // the distance. Either coordinate will do, as the road's heading is not assumed.
        const auto follows = [&](double dx) {
            Vehicle.Fr1.t_0[0] = o.t[0] + dx;
            Vehicle.Fr1.t_0[1] = o.t[1];
            const double x0 = o.EnvGlobal[0].p[0], y0 = o.EnvGlobal[0].p[1];
            for (int k = 0; k < 50; k++)
                EXPECT_EQ(Traffic_Calc(0.001), 0);
            return o.EnvGlobal[0].p[0] != x0 || o.EnvGlobal[0].p[1] != y0;
        };
        // Far and near take turns, so that the envelope must also start to follow again after a
        // pause; -5000 tests the other side of the distance.
        EXPECT_EQ(follows(5000), !filter);
        EXPECT_TRUE(follows(100));
        EXPECT_EQ(follows(-5000), !filter);
        EXPECT_TRUE(follows(0));
    }
    std::memcpy(Vehicle.Fr1.t_0, ego, sizeof ego);
}

/* Quantities by name; a test-run end keeps name and pose, also in the quantities. */
TEST_F(TrafficTest, QuantitiesByNameAndWhatTheEndKeeps)
{
    // Two objects share the name Twin to show who wins: the quantity belongs to the later object
    // 2, whereas the search by name returns the first, object 1.
    objects(3);
    obj(1, "Name", "Twin");
    obj(2, "Name", "Twin");
    obj(0, "Init.Road", "30 0");
    obj(0, "Init.v", "10");
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
    ASSERT_NE(DDictFind("Traffic.nObjs"), nullptr);
    ASSERT_NE(DDictFind("Traffic.Freeze"), nullptr);
    tTrafficObj* o0 = Traffic_GetByIdx(0);
    EXPECT_EQ(DDictFind("Traffic.O0.sRoad")->Addr, &o0->sRoad);
    EXPECT_EQ(DDictFind("Traffic.O0.tx")->Addr, &o0->t[0]);
    EXPECT_EQ(DDictFind("Traffic.O0.a_1.x")->Addr, &o0->a_1[0]);
    EXPECT_EQ(DDictFind("Traffic.Twin.sRoad")->Addr, &Traffic_GetByIdx(2)->sRoad);
    // The road position is that of the object's middle: the start at 30 plus half the default
    // length of 4.1 m gives 32.05.
    EXPECT_NEAR(o0->sRoad, 32.05, 1e-9);
    EXPECT_DOUBLE_EQ(o0->LongVel, 10);
    // Object ids are 16000000 plus the index. With three objects, 15999999 and 16000003 lie just
    // outside the range and must not be found.
    EXPECT_EQ(o0->ObjId, 16000000);
    EXPECT_EQ(Traffic_GetByObjId(16000002), Traffic_GetByIdx(2));
    EXPECT_EQ(Traffic_GetByObjId(15999999), nullptr);
    EXPECT_EQ(Traffic_GetIdxByObjId(15999999), -1);
    EXPECT_EQ(Traffic_GetIdxByObjId(16000003), -1);
    EXPECT_EQ(Traffic_GetIdxByName("Twin"), 1);

    Traffic_Delete();
    // The record is fetched anew, so the checks do not depend on the arrays staying where they
    // were.
    o0 = Traffic_GetByIdx(0);
    ASSERT_NE(o0, nullptr);
    EXPECT_STREQ(o0->Name, "O0");
    EXPECT_NEAR(o0->sRoad, 32.05, 1e-9);
    EXPECT_EQ(o0->LongVel, 0);
    EXPECT_EQ(o0->ObjId, 0);
    EXPECT_EQ(DDictFind("Traffic.O0.sRoad")->Addr, &o0->sRoad);
    // After the end the speed's name is still declared but no longer leads to the object, unlike
    // the road position above.
    EXPECT_NE(DDictFind("Traffic.O0.LongVel")->Addr, &o0->LongVel);
    /* the next start frees them: every quantity on a dummy */
    set("Traffic.N", "0");
    EXPECT_EQ(Traffic_New(tr, Env.Road), 1);
    EXPECT_NE(DDictFind("Traffic.O0.sRoad")->Addr, &traffic.Objs[0].sRoad);
}

TEST_F(TrafficTest, NamesKindsAndOrientations)
{
    objects(6);
    // Twelve letters are cut to nine.
    obj(0, "Name", "TwelveLetter");
    // Two manoeuvres that both end at 0 s leave an object standing; one limit of 5 s, as for
    // object 2, is enough to make it movable.
    obj(1, "Man.N", "2");
    obj(1, "Man.0.Limit", "t 0");
    obj(1, "Man.1.Limit", "t 0");
    obj(2, "Man.N", "2");
    obj(2, "Man.0.Limit", "t 0");
    obj(2, "Man.1.Limit", "t 5");
    // Roll and pitch exceed the limit on either side and are cut to 20 and -20 deg, that is 20 *
    // 0.017453292 = 0.34906584. The yaw of 200 deg is not limited.
    obj(3, "Init.Orientation", "30 -30 200");
    obj(3, "ObjectKind", "Movable");
    obj(3, "Init.Road", "50 0");   /* the centre of mass lies 1.93 m behind the origin */
    // A ball loses its roll angle but keeps pitch and yaw.
    obj(4, "Motion.Kind", "Ball");
    obj(4, "Init.Orientation", "10 5 90");
    obj(5, "ObjectKind", "Parked");
    set("Traffic.SpeedUnit", "KMH");
    obj(3, "Init.v", "36");
    LogLines log;
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0) << log.text();
    EXPECT_TRUE(log.has("Traffic 0: name 'TwelveLetter' too long; was renamed to 'TwelveLet'", 1)) << log.text();
    EXPECT_STREQ(Traffic_GetByIdx(0)->Name, "TwelveLet");
    EXPECT_EQ(Traffic_GetByIdx(0)->ObjectKind, TrfObjKind_StatWithName);   /* no speed, no manoeuvre */
    EXPECT_EQ(Traffic_GetByIdx(1)->ObjectKind, TrfObjKind_StatWithName);
    EXPECT_EQ(Traffic_GetByIdx(1)->State, TrfState_Static);
    EXPECT_EQ(Traffic_GetByIdx(2)->ObjectKind, TrfObjKind_Movable);
    EXPECT_EQ(Traffic_GetByIdx(5)->ObjectKind, TrfObjKind_StatNoName);
    // A parked object has no quantities at all, while a standing one with a name has its position
    // but no speed.
    EXPECT_EQ(DDictFind("Traffic.O5.sRoad"), nullptr);
    EXPECT_EQ(DDictFind("Traffic.O1.LongVel"), nullptr);
    ASSERT_NE(DDictFind("Traffic.O1.sRoad"), nullptr);
    const tTrafficObj* o3 = Traffic_GetByIdx(3);
    constexpr double deg = 0.017453292;
    EXPECT_EQ(log.count("Traffic object 3: rx angle too high. Value is limited to 20 deg", 1), 1);
    EXPECT_EQ(log.count("Traffic object 3: ry angle too high. Value is limited to 20 deg", 1), 1);
    EXPECT_DOUBLE_EQ(o3->rInit[0], 0.34906584);
    EXPECT_DOUBLE_EQ(o3->rInit[1], -0.34906584);
    EXPECT_DOUBLE_EQ(o3->rInit[2], 200 * deg);
    EXPECT_DOUBLE_EQ(o3->vInit, 36);   /* "KMH" is not "kmh" */
    const tTrafficObj* ball = Traffic_GetByIdx(4);
    EXPECT_EQ(ball->rInit[0], 0);
    EXPECT_DOUBLE_EQ(ball->rInit[1], 5 * deg);
    EXPECT_DOUBLE_EQ(ball->rInit[2], 90 * deg);
    /* the rotation matrix of the start orientation: Rz Ry Rx */
    const double c = std::cos(200 * deg), s = std::sin(200 * deg);
    // The matrix is stored row by row, so places 0, 3 and 6 are its first column. Rx does not
    // affect that column, which is why the roll angle is missing from the expected values.
    const double cy = std::cos(-0.34906584), sy = std::sin(-0.34906584);
    EXPECT_NEAR(o3->RotInit[0], c * cy, 1e-15);
    EXPECT_NEAR(o3->RotInit[6], -sy, 1e-15);
    EXPECT_NEAR(o3->RotInit[3], s * cy, 1e-15);
}

TEST_F(TrafficTest, StartLanesOfTheRoute)
{
    objects(4);
    // The second value names a lane by side and number instead of giving a lateral position.
    obj(0, "Init.Road", "100 L0");
    obj(1, "Init.Road", "100 L1");
    obj(2, "Init.Road", "100 L");
    obj(3, "Init.Road", "100 R0");
    obj(3, "Route", "Route 0");   /* by name, route not followed: t from the reference line */
    LogLines log;
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0) << log.text();
    EXPECT_NEAR(Traffic_GetByIdx(0)->tRoad, 3.5, 1e-9);   /* 1.75 minus the route's offset -1.75 */
    EXPECT_NEAR(Traffic_GetByIdx(0)->sRoad, 102.05, 1e-9);
    // A lane that cannot be used is logged as an error, yet the start succeeds and the object
    // begins at t = 0.
    EXPECT_TRUE(log.has("Traffic object 1: start lane information could not be used 'L1'", 2));
    EXPECT_TRUE(log.has("Traffic object 2: start lane information could not be used 'L'", 2));
    EXPECT_EQ(Traffic_GetByIdx(1)->tRoad, 0);
    EXPECT_NEAR(Traffic_GetByIdx(3)->tRoad, -1.75, 1e-9);
    EXPECT_EQ(traffic.ObjsPriv[3].PathSel.PathMode, 1);
}

/* Failures of the second pass fail the start with the object's number. */
TEST_F(TrafficTest, RefusedParameters)
{
    // Each case spoils a single key. The message must carry the object's number, so that a user
    // can find the entry.
    struct Case {
        const char* key;
        const char* value;
        const char* msg;
    } cases[] = {
        {"Basics.Dimension", "0 1.7 1.2", "Traffic object 0: Dimension values must be positive"},
        {"Basics.Dimension", "4 1.7", "Traffic object 0: Wrong Dimension parameter"},
        {"Basics.Dimension", "4 1.7 1.2 9", "Traffic object 0: Wrong Dimension parameter"},
        {"Basics.Offset", "x", "Traffic object 0: Wrong Offsets (z,lOff)"},
        {"Route", "0", "Traffic object 0: Wrong number of route parameter"},
        {"Route", "-1 1", "Traffic object 0: Route Id must be positive"},
        {"Route", "Nowhere 1", "Traffic object 0: Wrong route name 'Nowhere'"},
        {"Init.Road", "-5 0", "Traffic object 0: Start road position must be positive"},
        {"Init.Road", "700 0", "Traffic object 0: Start road position is outside of route/path length"},
        {"Init.Orientation", "1 2", "Traffic object 0: Wrong Orientation parameter"},
        {"DetectMask", "x", "Traffic object 0: Wrong parameters for detection mask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        objects(1);
        // Written after objects(1), so that the cases for Route replace the valid route set there.
        obj(0, c.key, c.value);
        LogLines log;
        EXPECT_EQ(Traffic_New(tr, Env.Road), -1);
        EXPECT_TRUE(log.has(c.msg, 2)) << log.text();
        EXPECT_TRUE(log.has("Can't get parameters of traffic object 0 (2)", 2));
        EXPECT_EQ(Traffic.nObjs, 0);
        // objects(1) would not overwrite a bad Basics or Init key, which would then fail the next
        // case too. The new parameters go into both pointers: the module's side uses TestRunInf,
        // the helpers and TearDown use tr.
        InfoDestroy(tr);
        SimCore.TestRunInf = tr = InfoCreate();
    }
    // The parameters are empty again after the last case, so this object has no Route key.
    LogLines log;
    set("Traffic.N", "1");
    EXPECT_EQ(Traffic_New(tr, Env.Road), -1);
    EXPECT_TRUE(log.has("Traffic object 0: No parameter found for route/path selection", 2));
    set("Traffic.N", "1");
    // Without a road the start must fail by itself, before the missing route matters.
    EXPECT_EQ(Traffic_New(tr, nullptr), -1);
    EXPECT_TRUE(log.has("No valid road for traffic objects available", 2));
}

TEST_F(TrafficTest, LightsOfMotorcyclesNotOfBicycles)
{
    objects(2);
    // Both objects ask for lights and differ only in their class, so the class alone decides.
    for (int i = 0; i < 2; i++) {
        obj(i, "ObjectKind", "Movable");
        obj(i, "Lighting", "1");
    }
    obj(0, "ObjectClass", "Motorcycle");
    obj(1, "ObjectClass", "Bicycle");
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
    ASSERT_NE(Traffic_GetLightsByObjId(16000000), nullptr);
    EXPECT_EQ(Traffic_GetLightsByObjId(16000001), nullptr);
    EXPECT_EQ(Lights_GetIgnition(Traffic_GetLightsByObjId(16000000)), 1);
    ASSERT_NE(DDictFind("Traffic.O0.Lights.bm"), nullptr);
    EXPECT_EQ(DDictFind("Traffic.O1.Lights.bm"), nullptr);
    EXPECT_EQ(Traffic_CalcLights(0.001), 0);
    // The light step must also succeed while the traffic is frozen.
    Traffic.Freeze = 1;
    EXPECT_EQ(Traffic_CalcLights(0.001), 0);
}

TEST_F(TrafficTest, SingleTrackModel)
{
    objects(2);
    // A long vehicle with the other values left to their defaults, so the derived constants can be
    // worked out by hand.
    obj(0, "Motion.Kind", "4Wheel");
    obj(0, "Basics.Dimension", "18 2.5 3.5");
    obj(0, "Motion.C_pitch", "5e6");
    obj(0, "ObjectKind", "Movable");
    obj(1, "Motion.Kind", "2Wheel");
    obj(1, "ObjectKind", "Movable");
    obj(1, "DetectMask", "1");
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
    const tTrafficMotion* m = traffic.ObjsPriv[0].Motion;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->C_pitch, 0);   /* longer than 13 m */
    EXPECT_DOUBLE_EQ(m->D_pitch, 5e5);
    EXPECT_DOUBLE_EQ(m->OverhangFront, 1.5);
    EXPECT_DOUBLE_EQ(m->OverhangRear, 2.5);
    // Wheelbase: 18 less the overhangs 1.5 and 2.5 gives 14.
    EXPECT_DOUBLE_EQ(m->L, 18 - 4);
    EXPECT_DOUBLE_EQ(m->L_sinAngMax, 14 / std::sin(40 * 0.017453292));
    // The axles lie 6.5 m behind and 7.5 m ahead of the middle: 780000 - 1050000 = -270000.
    EXPECT_DOUBLE_EQ(m->Cr_lr_Cf_lf, 120000 * (9 - 2.5) - 140000 * (9 - 1.5));
    EXPECT_DOUBLE_EQ(m->SteerCtrl.PT2_s1, 0.31 * 14);
    const tTrafficMotion* bike = traffic.ObjsPriv[1].Motion;
    EXPECT_DOUBLE_EQ(bike->I[0], 25);
    EXPECT_DOUBLE_EQ(bike->Mass, 280);
    /* one number: the second flag stays set */
    EXPECT_EQ(Traffic_GetByIdx(1)->DetectMask, TRAFFIC_DETECT_SENSORS | TRAFFIC_DETECT_BOUNDINFO);
    EXPECT_EQ(Traffic_GetByIdx(0)->DetectMask, TRAFFIC_DETECT_SENSORS | TRAFFIC_DETECT_BOUNDINFO);
}

/* A zero wheelbase, a cornering stiffness or a steering limit not above 0 would divide by zero
 * in the derived constants and the steering: refused, naming the key. */
TEST_F(TrafficTest, SingleTrackParametersThatWouldDivideByZero)
{
    // The overhangs of 2.05 m each use up the default length of 4.1 m, which leaves a wheelbase of
    // 0.
    struct Case {
        const char* key;
        const char* value;
        const char* msg;
    } cases[] = {
        {"Motion.Overhang", "2.05 2.05", "wheelbase (lf + lr = 0 m) must be positive"},
        {"Motion.Cf", "0", "parameter 'Motion.Cf' must be positive"},
        {"Motion.Cr", "-1", "parameter 'Motion.Cr' must be positive"},
        {"Motion.SteerCtrl.Ang_max", "0", "parameter 'Motion.SteerCtrl.Ang_max' must be positive"},
    };
    // Both model kinds go through every case, since either one divides by these values.
    for (const char* kind : {"4Wheel", "2Wheel"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind) + " " + c.key);
            objects(1);
            obj(0, "Motion.Kind", kind);
            obj(0, "ObjectKind", "Movable");
            obj(0, c.key, c.value);
            LogLines log;
            EXPECT_EQ(Traffic_New(tr, Env.Road), -1);
            // The failure is reported at three levels: the parameter, the motion model and the
            // object.
            EXPECT_TRUE(log.has(std::string("Traffic object 0: ") + c.msg, 2)) << log.text();
            EXPECT_TRUE(log.has("Traffic object 0: Failed to get motion model parameters", 2));
            EXPECT_TRUE(log.has("Can't get parameters of traffic object 0 (2)", 2));
            InfoDestroy(tr);
            SimCore.TestRunInf = tr = InfoCreate();
        }
}

TEST_F(TrafficTest, ListingOfTheObjects)
{
    // The object has no Basics keys, so the listing shows the default size, as width, height and
    // length. The start at 30 is printed as 32.05, the middle of the object.
    objects(1);
    set("Traffic.Print", "1");
    obj(0, "Info", "the lead");
    obj(0, "Init.Road", "30 0");
    obj(0, "Init.v", "10");
    LogLines log;
    ASSERT_EQ(Traffic_New(tr, Env.Road), 0);
    EXPECT_TRUE(log.has("Traffic.N =\t1"));
    EXPECT_TRUE(log.has("Object No. 0: O0"));
    EXPECT_TRUE(log.has("  Info: the lead"));
    EXPECT_TRUE(log.has("  Basics: 1.7x1.2x4.1m  zOff= 0.2m  lOff= 0 m"));
    EXPECT_TRUE(log.has("  Init: s/y Road= (32.05; 0)m"));
    EXPECT_TRUE(log.has("  Manoevers: n=0"));
}

/* A closed route of 500 m whose loop starts at 0: a negative start counts back from its end. */
TEST(TrafficStartPos, OnAClosedRoute)
{
    roadroute::RoadBase b;
    // Each link is a half circle 250 m long. The second starts where the first ends, 2 * R to the
    // side and turned by 180 deg, so the two close into a circle.
    const double R = 250 / M_PI;
    int paths[2];
    for (int k = 0; k < 2; ++k) {
        roadeval::LinkSpec spec;
        spec.y0 = 2 * R * k;
        spec.headingDeg = 180.0 * k;
        spec.segs = {roadeval::segment(ST_TurnLeft, R, 180)};
        const int link = roadeval::addLink(b.r, spec).ObjId;
        ASSERT_EQ(RoadBuilderUpdate(b.r, MAX_PHASES), 0);
        paths[k] = b.userPath(link, {{0, 0}, {250, 0}});
    }
    const int route = roadroute::addRoute(b.r, {paths[0], paths[1]});
    ASSERT_EQ(RoadRouteUpdate(b.r, route), 0);
    // RouteUtils_Init is given no road, so Env.Road must be set before it.
    Env.Road = b.r;
    ASSERT_EQ(RouteUtils_Init(), 0);
    tTrafficObjPriv p{};
    p.PathSel.RouteObjId = route;
    // The value is corrected in place by one length of the route: -20 becomes 480 and 520 becomes
    // 20, while 100 is left as it is.
    for (auto [s, want] : {std::pair{-20.0, 480.0}, std::pair{520.0, 20.0}, std::pair{100.0, 100.0}}) {
        double v = s;
        EXPECT_EQ(Traffic_CheckStartPos(&p, &v, "Obj", ""), 0);
        EXPECT_NEAR(v, want, 1e-6) << s;
    }
    RouteUtils_Cleanup();
    // The road belongs to b, which ends with the test; the global pointer must not outlast it.
    Env.Road = nullptr;
}

} // namespace
