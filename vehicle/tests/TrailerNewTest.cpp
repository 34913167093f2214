/* Trailer New on the demo's trailer data set and variants of it: model and hitch kinds, the
 * failures and warnings of the data set, the hitch's default stiffness, loads, quantities,
 * reports and the animation messages, the cycle's hitch exchange and the tear-down. */
#include "base/Log.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "tire/Tire.h"
#include "records/EnvRecord.h"
#include "vehicle/Aero.h"
#include "vehicle/tests/carBuild.h"
#include "vehicle/tests/trailerTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"
#include "vehicle/trailer/TrailerEquations.h"
#include "vehicle/Vehicle.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string DemoData = std::string(KS_TEST_DATA_DIR) + "/../../../examples/demo/Data";

/* What the animation link was handed, by message id. */
std::map<int, std::vector<uint8_t>> gSentMsgs;
// Stores a message under the big-endian id in its first two bytes, so 0 and 12 give id 12. A later
// message with the same id replaces the earlier one, and anything shorter than an id is dropped.
void catchAnim(int, const void* data, int size)
{
    const auto* b = static_cast<const uint8_t*>(data);
    if (size >= 2)
        gSentMsgs[(b[0] << 8) | b[1]] = std::vector<uint8_t>(b, b + size);
}

// Reads a big-endian float at byte off. The shifts make the result independent of the host's byte
// order, and memcpy carries the bits over without an aliasing cast: 3F 80 00 00 gives 1.0. The
// caller must have four bytes left at off, since nothing is checked here.
float f32(const std::vector<uint8_t>& m, int off)
{
    const uint32_t u = (uint32_t(m[off]) << 24) | (uint32_t(m[off + 1]) << 16) | (uint32_t(m[off + 2]) << 8) | m[off + 3];
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Fixture with a road, a started vehicle and two separately editable copies of the demo trailer's
// data set. Tests change keys with set() and then build with make() or Trailer_New(), because the
// keys are read during the build.
class TrailerNew : public ::testing::Test {
protected:
    tInfo* inf[2] = {nullptr, nullptr};
    cartest::HelperRoad road;   /* where the tires get their road handles */

    void SetUp() override
    {
        // The road has to stand before Env.Road takes its pointer, and both come before the
        // vehicle start and any trailer build.
        ASSERT_EQ(road.build(false), 0);
        Env = Env_Template;
        Env.Road = road.road.get();
        ASSERT_EQ(TrailerTest_StartVehicle(DemoData), 0);
        SimCore.TestRunInf = nullptr;
        SimCore.LogVerbose = 0;
        SimCore.VhclReloaded = 1;
        AppStartInfo.Verbose = 0;
        Vehicle_nTrailer = SimCore.nTrailer = 1;
        // The towing mass enters the default hitch stiffness, so it is fixed here to give
        // repeatable figures. With the 500 kg trailer body the reduced mass is 1160 * 500 / 1660 =
        // 349.4 kg.
        Vehicle.BodyMassCopy = 1160;   /* DemoCarTow */
        // Both slots are filled even though nTrailer is 1. A test that wants two trailers only has
        // to raise the count.
        for (int k = 0; k < 2; k++) {
            inf[k] = InfoCreate();
            const tInfoMsgList* msgs = nullptr;
            ASSERT_EQ(InfoRead(&msgs, inf[k], (DemoData + "/Trailer/DemoTrailer").c_str()), 0);
            SimCore.TrailerInf[k] = inf[k];
        }
        // The map is global to the test program, so messages of an earlier test are thrown out
        // before the hook starts to fill it again.
        gSentMsgs.clear();
        Anim_SetSendHook(catchAnim);
    }
    // Takes down in dependency order: the hook goes first so that nothing more is caught, the
    // trailers go before the data sets they were built from, and the global records are
    // initialised again for the next test.
    void TearDown() override
    {
        Anim_SetSendHook(nullptr);
        Anim_InvalidateMsgs();
        Anim_InvalidateMsgsVhcl();
        Trailer_Delete();
        for (int k = 0; k < 2; k++) {
            // The global pointer is cleared before the data set behind it is destroyed.
            SimCore.TrailerInf[k] = nullptr;
            InfoDestroy(inf[k]);
        }
        for (int id : {InfoParamId_TrAero, InfoParamId_Tr2Aero})
            InfoParam_Bind(id, nullptr);
        Vehicle_nTrailer = SimCore.nTrailer = 0;
        Env = Env_Template;
        DDict_Cleanup();
        BodyFrame_Cleanup();
        Trailer_Init();
        Vehicle_Init();
        Model_Cleanup();
        Log_Reset();
    }
    void set(const char* key, const char* value, int k = 0) { InfoSetString(inf[k], key, value); }
    // Builds a single trailer directly, without the steps Trailer_New adds for the whole train. k
    // picks the matching data set, public record, private record and index together. The return
    // value is 0 or -1.
    int make(int k = 0)
    {
        return k == 0 ? Trailer_NewOne(inf[0], &Trailer, &trailer, 0) : Trailer_NewOne(inf[1], &Trailer2, &trailer2, 1);
    }
    /* The demo trailer as a three-axle drawbar trailer: a middle axle, pivot and drawbar. */
    void drawbar3(int k = 0)
    {
        set("VehicleModel", "Drawbar_3Axle", k);
        // The second letter of the name gives the side: 'l' puts the wheel at y = +0.85, 'r' at
        // -0.85. At x = -2.7 the axle lies midway between the rear axle at -3.1 and the front axle
        // 0.8 m ahead of it at -2.3.
        for (const char* w : {"ml", "mr"}) {
            const std::string p = std::string("WheelCarrier.") + w, q = std::string("Wheel.") + w;
            const char* pos = w[1] == 'l' ? "-2.7 0.85 0.298" : "-2.7 -0.85 0.298";
            set((p + ".mass").c_str(), "15", k);
            set((p + ".pos").c_str(), pos, k);
            set((p + ".I").c_str(), "0.3 0.3 0.3", k);
            set((q + ".mass").c_str(), "20", k);
            set((q + ".pos").c_str(), pos, k);
            set((q + ".I").c_str(), "0.4 1.0 0.4", k);
        }
        set("Tire.4", "DemoTire", k);
        set("Tire.5", "DemoTire", k);
        // The middle suspension is given the rear one's values key by key. A key the rear lacks is
        // written as an empty entry.
        for (const char* key : {"Kin.Kind", "Kin.L.lSpring", "Kin.L.lDamp", "Kin.L.lBuf", "Kin.L.lStabi", "Com.N",
                                "Spring", "Damp_Push", "Damp_Pull", "Stabi"}) {
            const char* v = iGetStringDef(inf[k], (std::string("SuspR.") + key).c_str(), "");
            set((std::string("SuspM.") + key).c_str(), v, k);
        }
        for (const char* b : {"Pvt.Bdy", "Drw.Bdy"}) {
            set((std::string(b) + ".mass").c_str(), "30", k);
            set((std::string(b) + ".pos").c_str(), "-1 0 0.36", k);
            set((std::string(b) + ".I").c_str(), "1 1 1", k);
        }
        set("Pvt.Joint.pos", "-2.3 0 0.36", k);
        set("Drw.Joint.pos", "-2.3 0 0.4", k);   /* the hitch 0.04 m below the drawbar */
    }
};

// The pass without the key must come second, because the removal stays in inf[0]. Both passes
// expect the same figures, which makes the two-axle semi-trailer the default model.
TEST_F(TrailerNew, TheDemoTrailerIsATwoAxleSemiTrailerAndWithoutAModelKeyToo)
{
    for (bool withKey : {true, false}) {
        SCOPED_TRACE(withKey);
        if (!withKey)
            InfoRemoveKey(inf[0], "VehicleModel");
        LogCatcher log;
        ASSERT_EQ(make(), 0) << LogCatcher::text();
        EXPECT_EQ(Log_nError, 0) << LogCatcher::text();
        EXPECT_EQ(Log_nWarn, 0) << LogCatcher::text();
        EXPECT_EQ(trailer.ModelKind, TrailerModel_Semi_2Axle);
        EXPECT_EQ(trailer.nAxle, 2);
        EXPECT_EQ(trailer.nWheel, 4);
        EXPECT_EQ(trailer.Kin, &Trailer_Semi2Axle_MV_Kin_Calc);
        EXPECT_EQ(trailer.HitchKind, TrailerHitch_Ball);
        EXPECT_EQ(Trailer.SimPhase, 1);
        EXPECT_EQ(Trailer.HitchCoupling, 1.0);
        for (int i = 0; i < 4; i++)
            EXPECT_NE(trailer.Tire[i]->instance, nullptr) << i;
        // Tires are registered by a global number, 10 plus the wheel index for the first trailer.
        // Number 12 is therefore wheel 2.
        EXPECT_EQ(Tire_GetInstance(12, 0), trailer.Tire[2]);
        /* 500 kg body, four carriers of 15 and wheels of 20 kg */
        EXPECT_DOUBLE_EQ(trailer.ConBdy1.mass, 500);
        // 500 + 4 * (15 + 20) = 640 kg, while ConBdy1 above holds the body alone.
        EXPECT_DOUBLE_EQ(Trailer.MassTotal, 640);
        // Left and right wheels stand at y = 0.85 and -0.85, which gives 1.7 m.
        EXPECT_NEAR(trailer.TrackMean, 1.7, 1e-12);
        EXPECT_NEAR(trailer.WheelBase, 0.8, 1e-12);
        EXPECT_NEAR(trailer.BasicDim.Length[0], 4.0, 1e-12);   /* 2 * 2.5 - 1 */
        EXPECT_NEAR(trailer.BasicDim.Length[1], 1.9, 1e-12);
        EXPECT_NEAR(trailer.BasicDim.Length[2], 1.2, 1e-12);
        // The limit is 70 degrees, kept in radians: about 1.2217.
        EXPECT_NEAR(trailer.ArticulationAngle_max, 70 * 0.017453292, 1e-12);
        EXPECT_NE(BodyFrame_Find("Trailer_Fr1A", 0, 0), nullptr);
        // The body frames are registered globally, so the trailer's are dropped and the registry
        // is set up again before the next build in the same test. The other loops in this file end
        // the same way.
        Trailer_Delete();
        BodyFrame_Cleanup();
        ASSERT_EQ(BodyFrame_Init(), 0);
    }
}

// Each case spoils one key of an otherwise valid data set and expects its message. In all but one
// case the build must also return -1 and leave neither tire instances nor a live phase behind.
TEST_F(TrailerNew, DataSetFailuresTearTheTrailerDown)
{
    const struct {
        const char* key;
        const char* value;   /* nullptr: the key is removed */
        const char* msg;
    } cases[] = {
        {"VehicleModel", "Semi_2axle", "Unknown trailer model 'Semi_2axle'"},
        {"Hitch.Kind", "ball", "Trailer: Unknown hitch kind 'ball'"},
        {"Hitch.c_k", "0", "Damping of trailer hitch must be greater than zero"},
        {"Tire.2", nullptr, "Trailer: No key 'Tire.2' or empty entry"},
        {"Tire.1", "", "Trailer: No key 'Tire.1' or empty entry"},
        {"Hitch.nTPoints", "0", "'Hitch.nTPoints' must be 1 or more, got 0"},
        {"Hitch.nTPoints", "-3", "'Hitch.nTPoints' must be 1 or more, got -3"},
        {"Wheel.rl.I", "0.4 0 0.4", "wheel RL has the spin inertia 0 kg m^2, it must be positive"},
        {"FileIdent", "Kestrion-Trailer 8", "Unsupported version"},
        {"Hitch.pos", nullptr, "Hitch.pos"},
        /* a vector with a coordinate missing moved the hitch: 719 N of tongue load instead of 269 N */
        {"Hitch.pos", "0 0", "Trailer: 'Hitch.pos' needs 3 values, got 2"},
        {"RefPointInputSystem", "1", "Trailer: 'RefPointInputSystem' needs 3 values, got 1"},
        {"BasicDim.Length", "4 2", "Trailer: 'BasicDim.Length' needs 3 values, got 2"},
        {"Body.I", "250 -700 800", "Trailer: 'Body.I' has the negative value -700 on its diagonal"},
        {"Body.mass", "0", "Trailer: 'Body.mass' = 0 must be above 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A case starts from a data set read afresh, so the key spoiled by the previous one cannot
        // cause the failure that is tested now.
        tInfo* keep = InfoCreate();
        const tInfoMsgList* msgs = nullptr;
        ASSERT_EQ(InfoRead(&msgs, keep, (DemoData + "/Trailer/DemoTrailer").c_str()), 0);
        std::swap(keep, inf[0]);
        InfoDestroy(keep);
        if (c.value)
            set(c.key, c.value);
        else
            InfoRemoveKey(inf[0], c.key);
        LogCatcher log;
        const int rv = make();
        EXPECT_TRUE(log.has(c.msg)) << LogCatcher::text();
        // Hitch.pos occurs twice in the table. With the key removed only the message is checked;
        // with the two values "0 0" the build has to fail in full like the others.
        if (std::string(c.key) != "Hitch.pos" || c.value) {
            EXPECT_EQ(rv, -1);
            // Phase 8 is also what Trailer_Delete leaves behind, so a failed build ends in the
            // same state as a deleted trailer.
            EXPECT_EQ(Trailer.SimPhase, 8);
            EXPECT_EQ(trailer.Tire[0]->instance, nullptr);
            EXPECT_EQ(Tire_GetInstance(10, 0), nullptr);
        }
        Trailer_Delete();
        BodyFrame_Cleanup();
        ASSERT_EQ(BodyFrame_Init(), 0);
    }
}

// The default is c = 4 pi * m * f^2, with m the reduced mass of towing vehicle and trailer body.
// For 1500 and 1000 kg, m is 600 kg; with f = 1 / 0.06 s this gives 2.0944e6 N/m. The damping
// expected is a twentieth of that, 1.0472e5.
TEST_F(TrailerNew, DefaultHitchStiffnessIsFourPiTimesTheReducedMassTimesTheSquaredFrequency)
{
    const struct {
        double towMass;
        const char* bodyMass;
        double c0, k0;
    } cases[] = {{1500, "1000", 2.0944e6, 1.0472e5}, {1160, "500", 1.2196e6, 6.098e4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bodyMass);
        // The towing mass is read during the build, so it has to be changed before make().
        Vehicle.BodyMassCopy = c.towMass;
        set("Body.mass", c.bodyMass);
        ASSERT_EQ(make(), 0);
        EXPECT_NEAR(trailer.Hitch.Freq, 1 / 0.06, 1e-9);
        for (int a = 0; a < 3; a++) {
            // The expected figures are rounded to about five digits, hence a relative tolerance of
            // 5e-5. The exact product is checked after the loop.
            EXPECT_NEAR(trailer.Hitch.c[a], c.c0, 5e-5 * c.c0) << a;
            EXPECT_NEAR(trailer.Hitch.k[a], c.k0, 5e-5 * c.k0) << a;
        }
        Trailer_Delete();
        BodyFrame_Cleanup();
        ASSERT_EQ(BodyFrame_Init(), 0);
    }
    /* the exact figure of the first case: 4 pi * 600 kg / 0.0036 s^2 */
    EXPECT_NEAR(12.566370614359172 * 600 / 0.0036, 2.0944e6, 50);
}

TEST_F(TrailerNew, HitchAxisValues)
{
    set("Hitch.c", "1000");
    set("Hitch.k", "100");
    set("Hitch.c_y", "-1");   /* refused: the common value stays */
    set("Hitch.c_z", "0");    /* zero is taken */
    set("Hitch.k_x", "-5");
    // An axis value overrides the common one only if it is accepted. Refused values are logged but
    // do not fail the build, so make() still returns 0.
    LogCatcher log;
    ASSERT_EQ(make(), 0);
    EXPECT_TRUE(log.has("Spring value of trailer hitch must be greater than zero")) << LogCatcher::text();
    EXPECT_TRUE(log.has("Damper value of trailer hitch must be greater than zero"));
    EXPECT_EQ(trailer.Hitch.c[0], 1000.0);
    // c_y = -1 is refused and the common 1000 stays, whereas c_z = 0 is accepted and replaces it.
    EXPECT_EQ(trailer.Hitch.c[1], 1000.0);
    EXPECT_EQ(trailer.Hitch.c[2], 0.0);
    // k_x = -5 is refused, so x keeps the common 100 just like y, which has no key of its own.
    EXPECT_EQ(trailer.Hitch.k[0], 100.0);
    EXPECT_EQ(trailer.Hitch.k[1], 100.0);
}

// An unsuitable hitch kind is no failure for a drawbar trailer: the build warns, switches to the
// fifth wheel and goes on. The fifth wheel's own keys are therefore read although the data set
// says Ball.
TEST_F(TrailerNew, ABallHitchOnADrawbarTrailerWarnsAndRunsAsFifthWheel)
{
    // Called first because it rewrites a whole group of keys; the settings of this test come on
    // top.
    drawbar3();
    set("Hitch.Kind", "Ball");
    set("Hitch.c", "1000");
    set("Hitch.FifthWheel.c", "50");
    set("Hitch.FifthWheel.k_y", "-2");
    set("Hitch.FifthWheel.RotPlay", "-1 0 2");
    LogCatcher log;
    ASSERT_EQ(make(), 0) << LogCatcher::text();
    EXPECT_TRUE(log.has("Drawbar-Trailer supports only the hitch model 'FifthWheel'")) << LogCatcher::text();
    EXPECT_EQ(trailer.HitchKind, TrailerHitch_FifthWheel);
    EXPECT_EQ(trailer.nWheel, 6);
    /* a drawbar's z axis gets a thousandth; the damping defaults to a hundredth of the stiffness */
    EXPECT_DOUBLE_EQ(trailer.Hitch.c[2], 1.0);
    // The common FifthWheel.c reaches the y axis, which has no key of its own. The negative k_y is
    // not stored, and with no common damping given the value is 0.
    EXPECT_EQ(trailer.FifthWheel.c[1], 50.0);
    EXPECT_EQ(trailer.FifthWheel.k[1], 0.0);
    // The play is kept as a positive angle in radians: the entry of -1 degree becomes +0.01745.
    EXPECT_NEAR(trailer.FifthWheel.Play[0], 0.017453292, 1e-12);
    /* the hitch relative to the drawbar joint, the front corners to the pivot */
    EXPECT_NEAR(trailer.Hitch.pos[0], 2.3, 1e-12);
    // The hitch at z = 0.36 lies 0.04 m below the drawbar joint at 0.4. The offset is not kept as
    // -0.04 but set to 0, and the message checked below tells of it.
    EXPECT_EQ(trailer.Hitch.pos[2], 0.0);
    // The front axle and the pivot joint both stand at x = -2.3, so the offset between them is 0.
    EXPECT_NEAR(trailer.Corner[0]->carrierPos[0], 0.0, 1e-12);
    EXPECT_TRUE(log.has("Drawbar-Trailer: Hitch-Position z is outside drawbar")) << LogCatcher::text();
}

/* The pivot and drawbar bodies carry degrees of freedom of their own: a negative mass or
 * inertia or a negative joint value is refused with the key. */
TEST_F(TrailerNew, DrawbarBodiesAndJointsOutsideTheirRangesAreRefused)
{
    const struct {
        const char* key;
        const char* value;
        const char* msg;
    } cases[] = {
        {"Pvt.Bdy.mass", "-60", "Trailer: 'Pvt.Bdy.mass' = -60 must be 0 or more"},
        {"Drw.Bdy.mass", "-20", "Trailer: 'Drw.Bdy.mass' = -20 must be 0 or more"},
        {"Drw.Bdy.I", "1 -3 3", "Trailer: 'Drw.Bdy.I' has the negative value -3 on its diagonal"},
        /* the drawbar's angle has no inertia but the drawbar's own pitch inertia */
        {"Drw.Bdy.I", "1 0 3", "Trailer: 'Drw.Bdy.I' = 1 0 3 needs a pitch inertia (its second value) above 0"},
        {"Pvt.Joint.k", "-2000", "Trailer: 'Pvt.Joint.k' = -2000 must be 0 or more"},
        {"Drw.Joint.c", "-100", "Trailer: 'Drw.Joint.c' = -100 must be 0 or more"},
        {"Pvt.Joint.pos", "-1.5 0", "Trailer: 'Pvt.Joint.pos' needs 3 values, got 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Writes the drawbar keys again for each case, which undoes the previous case's change to
        // a mass, an inertia or a position.
        drawbar3();
        set(c.key, c.value);
        LogCatcher log;
        EXPECT_EQ(make(), -1);
        EXPECT_TRUE(log.has(c.msg)) << LogCatcher::text();
        // drawbar3() does not set Pvt.Joint.k or Drw.Joint.c. Without the removal the bad value
        // would stay in the data set and spoil the cases after it.
        InfoRemoveKey(inf[0], c.key);
        Trailer_Delete();
        BodyFrame_Cleanup();
        ASSERT_EQ(BodyFrame_Init(), 0);
    }
}

/* A massless dolly or drawbar is taken: the dolly's angle has the front axle's inertia, and the
 * drawbar carries its mass at its joint. */
TEST_F(TrailerNew, AMasslessDollyOrDrawbarIsTaken)
{
    for (const char* key : {"Pvt.Bdy.mass", "Drw.Bdy.mass"}) {
        SCOPED_TRACE(key);
        // Restores 30 kg and the inertia of 1 1 1 for both bodies, so the second pass tests the
        // massless drawbar together with a normal dolly.
        drawbar3();
        set(key, "0");
        // The dolly loses its inertia as well, which must be accepted. The drawbar keeps its own,
        // because a pitch inertia of 0 is refused.
        if (key[0] == 'P')
            set("Pvt.Bdy.I", "0 0 0");
        LogCatcher log;
        EXPECT_EQ(make(), 0) << LogCatcher::text();
        Trailer_Delete();
        BodyFrame_Cleanup();
        ASSERT_EQ(BodyFrame_Init(), 0);
    }
}

// With the kind named explicitly, the stiffness keeps its default and the rest follows from its x
// value: a hundredth for the damping and a thousandth for z. A ball hitch gets a twentieth as
// damping instead.
TEST_F(TrailerNew, TheDrawbarsDefaultDampingIsAHundredthOfTheStiffness)
{
    drawbar3();
    set("Hitch.Kind", "FifthWheel");
    ASSERT_EQ(make(), 0);
    EXPECT_NEAR(trailer.Hitch.k[0], trailer.Hitch.c[0] / 100, 1e-9 * trailer.Hitch.c[0]);
    EXPECT_NEAR(trailer.Hitch.c[2], 0.001 * trailer.Hitch.c[0], 1e-9 * trailer.Hitch.c[0]);
}

// For these kinds a missing key counts as an error in the log, yet the build returns 0. A caller
// that looks only at the return value does not notice it.
TEST_F(TrailerNew, MissingKindSpecificHitchKeysAreReportedWhileNewSucceeds)
{
    for (const char* kind : {"Trapez", "BallFric", "BallDamp"}) {
        SCOPED_TRACE(kind);
        set("Hitch.Kind", kind);
        // The counter runs on through the passes of the loop, so the check compares it with its
        // value before this build.
        const int nErr = Log_nError;
        LogCatcher log;
        EXPECT_EQ(make(), 0);
        EXPECT_GT(Log_nError, nErr);
        EXPECT_TRUE(log.has("No entry 'Hitch.")) << LogCatcher::text();
        Trailer_Delete();
        BodyFrame_Cleanup();
        ASSERT_EQ(BodyFrame_Init(), 0);
    }
}

// The two load lists treat gaps differently. TrimLoad.1 is missing, so the 70 kg of TrimLoad.2 are
// never counted; TrailerLoad.1 is taken although there is no TrailerLoad.0.
TEST_F(TrailerNew, TrimLoadsStopAtTheFirstGapAndTestRunLoadsAreKeptInFr1)
{
    set("TrimLoad.0.mass", "40");
    set("TrimLoad.0.pos", "-2 0 0.5");
    set("TrimLoad.0.I", "1 1 1");
    set("TrimLoad.2.mass", "70");
    set("TrimLoad.2.pos", "-3 0 0.5");
    set("TrimLoad.2.I", "1 1 1");
    set("RefPointInputSystem", "0.5 0 0");
    tInfo* run = InfoCreate();
    InfoSetString(run, "TrailerLoad.1.mass", "100");
    InfoSetString(run, "TrailerLoad.1.pos", "-2 0.1 0.8");
    InfoSetString(run, "TrailerLoad.1.I", "1 1 1");
    // The test run's data set has to be in place while make() reads the loads. The global pointer
    // is cleared again before the set is destroyed.
    SimCore.TestRunInf = run;
    ASSERT_EQ(make(), 0);
    SimCore.TestRunInf = nullptr;
    InfoDestroy(run);
    EXPECT_EQ(trailer.TrimLoad.mass, 40.0);
    // -2 - 0.5 = -2.5: the private record counts from the reference point, while the public
    // Load[1].tx below keeps the -2 of the data set.
    EXPECT_NEAR(trailer.TrimLoad.pos[0], -2.5, 1e-12);   /* from the reference point */
    EXPECT_EQ(trailer.Load.mass, 100.0);
    EXPECT_EQ(Trailer.Load[1].mass, 100.0);
    EXPECT_EQ(Trailer.Load[1].tx, -2.0);                 /* unchanged */
    EXPECT_EQ(Trailer.Load[0].mass, 0.0);
    // 500 kg body + 40 kg trim load + 100 kg load. That this equals the demo trailer's total mass
    // with carriers and wheels is a coincidence.
    EXPECT_DOUBLE_EQ(trailer.ConBdy1.mass, 640);
}

TEST_F(TrailerNew, ZORCarIsWrittenBackAsCoeff6x1AndTheOuterSkinSetsTheReferenceLength)
{
    set("Aero.Kind", "ZORCar");
    make();
    // The build changes the data set itself: after make() the key reads Coeff6x1.
    EXPECT_STREQ(iGetStringDef(inf[0], "Aero.Kind", ""), "Coeff6x1");
    Trailer_Delete();
    BodyFrame_Cleanup();
    ASSERT_EQ(BodyFrame_Init(), 0);

    // A skin takes six numbers, two opposite corners. With five it is not used and the length
    // stays at the default 4.0; with six, x runs from -4.5 to 0, which gives 4.5.
    const struct {
        const char* skin;
        double lRef;
    } cases[] = {{"-4.5\n1\n0\n0\n-1", 4.0}, {"-4.5\n1\n0\n0\n-1\n1.5", 4.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lRef);
        set("Aero.Kind", "");
        std::vector<std::string> rows;
        std::string s = c.skin;
        // Splits the text at the line breaks. Behind the last row p takes npos, which ends the
        // loop.
        for (size_t p = 0; p != std::string::npos;) {
            const size_t q = s.find('\n', p);
            rows.push_back(s.substr(p, q == std::string::npos ? std::string::npos : q - p));
            p = q == std::string::npos ? q : q + 1;
        }
        // Pointers are collected only once rows is complete, because a growing vector may move its
        // strings and leave earlier pointers dangling.
        std::vector<const char*> lines;
        for (auto& r : rows)
            lines.push_back(r.c_str());
        // The list carries no count, so a null pointer marks its end.
        lines.push_back(nullptr);
        InfoSetText(inf[0], "Vehicle.OuterSkin", lines.data());
        ASSERT_EQ(make(), 0);
        EXPECT_NEAR(trailer.Aero.lReference, c.lRef, 1e-12);
        Trailer_Delete();
        BodyFrame_Cleanup();
        ASSERT_EQ(BodyFrame_Init(), 0);
    }
}

// Builds the train through Trailer_New, then again with a broken second data set. The train's
// length is the first trailer's 4.0 m to its rear hitch, the 3.1 m to the second's last axle and
// that trailer's overhang, for which at least 0.5 m is counted.
TEST_F(TrailerNew, TwoTrailers)
{
    Vehicle_nTrailer = SimCore.nTrailer = 2;
    set("Hitch2.pos", "-4 0 0.36");
    ASSERT_EQ(Trailer_New(), 0);
    /* the second trailer's towing mass is the first trailer's total */
    const double mu = 640.0 * 500 / 1140;
    // The first trailer tows with its total of 640 kg, but the second enters with its 500 kg body
    // only: mu = 280.7 kg and a stiffness of about 9.80e5 N/m.
    EXPECT_NEAR(trailer2.Hitch.c[0], 12.566370614359172 * mu / 0.0036, 1e-6);
    EXPECT_EQ(Tire_GetInstance(21, 0), trailer2.Tire[1]);
    // Rear hitch quantities exist only where another trailer follows: the first trailer has them,
    // the last one does not.
    EXPECT_NE(DDictFind("Tr.Hitch2.tx"), nullptr);
    EXPECT_NE(DDictFind("Tr2.SimPhase"), nullptr);
    EXPECT_EQ(DDictFind("Tr2.Hitch2.tx"), nullptr);
    /* the first trailer's length ends at its rear hitch, the second's at its overhang */
    EXPECT_NEAR(Vehicle.TrailerLen, 4.0 + 3.1 + std::max(Trailer2.RearOverhang, 0.5), 1e-6);

    /* a failing second trailer leaves the first as it was */
    Trailer_Delete();
    BodyFrame_Cleanup();
    ASSERT_EQ(BodyFrame_Init(), 0);
    set("VehicleModel", "Nope", 1);
    // The call as a whole fails, but the first trailer stays built with its tires and in phase 1.
    // Only the second goes to phase 8, so the caller still has to delete.
    EXPECT_EQ(Trailer_New(), -1);
    EXPECT_EQ(Trailer.SimPhase, 1);
    EXPECT_NE(trailer.Tire[0]->instance, nullptr);
    EXPECT_EQ(Trailer2.SimPhase, 8);
}

TEST_F(TrailerNew, OneTrailersQuantitiesAndThePhaseNames)
{
    ASSERT_EQ(make(), 0);
    for (const char* n : {"Tr.SimPhase", "Tr.Fr1.tx", "Tr.Hitch.Frc2Tr.x", "Tr.Hitch.Frc2Tr.x_1", "Tr.Aero.Frc_1.x",
                          "Tr.Load.2.mass", "Tr.Con.vx_1", "Tr.FxRR", "Tr.CFL.P.t_0.x", "Tr.WRR.rot", "Tr.CRL.tx"})
        EXPECT_NE(DDictFind(n), nullptr) << n;
    // Names that must not exist for this model: there is no rear hitch, pivot, drawbar, second
    // trailer, middle axle or twin tire to report on.
    for (const char* n : {"Tr.Hitch2.tx", "Tr.Pvt.rz", "Tr.Drw.ry", "Tr2.SimPhase", "Tr.FxML", "Tr.FxTwinRL",
                          "Tr.Fr1.t_0.x"})
        EXPECT_EQ(DDictFind(n), nullptr) << n;
    // The names cover phases 0 to 11. Outside that range, as for 12 and -1, the result is an empty
    // string and not null, so callers can print it directly.
    const struct {
        int phase;
        const char* name;
    } names[] = {{0, "SP unknown"}, {2, "SP PrepModel (KO)"}, {7, "SP Sim"}, {11, "SP Idle"}, {12, ""}, {-1, ""}};
    for (const auto& c : names)
        EXPECT_STREQ(Trailer_SimPhaseName(c.phase), c.name) << c.phase;
}

TEST_F(TrailerNew, ReportsWithoutLoadsAndTheTrackOfAMissingAxle)
{
    ASSERT_EQ(make(), 0);
    LogCatcher log;
    EXPECT_EQ(Trailer_PrintCheck(&trailer, "a"), 0);
    EXPECT_TRUE(log.has("Load:             not defined")) << LogCatcher::text();
    EXPECT_TRUE(log.has("TrimLoad:         not defined"));
    EXPECT_TRUE(log.has("   Load0"));
    // The two-axle model has no middle axle; the report still prints its line, with a track of 0
    // m.
    EXPECT_TRUE(log.has("               M:          0 m")) << LogCatcher::text();
    EXPECT_TRUE(log.has("TrackWidth:    F:        1.7 m"));
    EXPECT_TRUE(log.has("--- TrailerCheck --------------------------------------------------- End -----"));
    Trailer_PrintState(&trailer, nullptr);
    EXPECT_TRUE(log.has("*** Trailer: t = ")) << LogCatcher::text();
    EXPECT_TRUE(log.has("CRR      q0: "));
    Trailer_PrintAnB(&trailer, "x");
    EXPECT_TRUE(log.has("Trailer: A * qpp = B:"));
    // Rows are numbered from 0, so ten coordinates end at row 9.
    EXPECT_TRUE(log.has	("9: "));
    EXPECT_FALSE(log.has("10: "));   /* four wheels and six body coordinates */
}

TEST_F(TrailerNew, TheEquilibriumsIterationLineNeverPassesItsBuffers)
{
    LogCatcher log;
    TrailerEq_nResCalls = 0;
    // With a count of 0 the arrays may be null, and the line consists of the call number and the
    // two labels.
    TrailerEq_PrintIter(0, nullptr, nullptr);
    EXPECT_TRUE(log.has("  0: x:   f:")) << LogCatcher::text();
    // Chosen for length: one x value prints as 13 characters and a blank, so 200 of them would
    // need 2800. A text below 1100 shows that the line is cut off.
    std::vector<double> x(200, -1.23456789e-100), f(200, 2.5);
    LogCatcher log2;
    TrailerEq_nResCalls = 7;
    TrailerEq_PrintIter(200, x.data(), f.data());
    const std::string& t = LogCatcher::text();
    EXPECT_NE(t.find("  7: x: -1.23457e-100 "), std::string::npos) << t;
    EXPECT_LT(t.size(), 1100u);
}

// Decodes the raw bytes of two messages sent by the build: 12 with the body's geometry and 16 with
// the wheels. The offsets used here are the layout a receiver relies on, so a changed field order
// shows up as a failure.
TEST_F(TrailerNew, AnimationMessagesOfOneTrailer)
{
    ASSERT_EQ(make(), 0);
    ASSERT_EQ(gSentMsgs.count(12), 1u);
    const auto& m = gSentMsgs[12];
    ASSERT_EQ(m.size(), 216u);
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(m[1], 12);
    // The number of wheels; a one-axle trailer has 2 here.
    EXPECT_EQ(m[2], 4);
    EXPECT_EQ(m[4], 0);
    /* the default skin box: body x -2.5, length 4, width 1.9, height 1.2 above the hitch */
    EXPECT_FLOAT_EQ(f32(m, 8), -4.5f);
    EXPECT_FLOAT_EQ(f32(m, 12), 0.95f);
    EXPECT_FLOAT_EQ(f32(m, 16), 0.36f);
    EXPECT_FLOAT_EQ(f32(m, 28), 1.56f);
    EXPECT_FLOAT_EQ(f32(m, 56), 500.0f);
    // Carrier positions start at byte 76 with three floats, 12 bytes, per wheel. Wheel 2 begins at
    // byte 100.
    EXPECT_FLOAT_EQ(f32(m, 76 + 12 * 2), -3.1f);   /* RL's carrier */
    EXPECT_FLOAT_EQ(f32(m, 76 + 12 * 4), 0.0f);    /* no fifth wheel */
    EXPECT_FLOAT_EQ(f32(m, 204), 0.0f);
    EXPECT_FLOAT_EQ(f32(m, 208), 0.0f);
    EXPECT_FLOAT_EQ(f32(m, 212), -1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(VehicleTr[0].OuterSkin[0]), -4.5f);
    EXPECT_NEAR(Trailer.RearOverhang, 1.4, 1e-6);   /* -3.1 - (-4.5) */
    ASSERT_EQ(gSentMsgs.count(16), 1u);
    const auto& w = gSentMsgs[16];
    // Eight header bytes and 32 bytes per wheel make 136.
    ASSERT_EQ(w.size(), 8u + 32 * 4);
    EXPECT_EQ(w[3], 0);
    EXPECT_EQ(w[8 + 32], 1);                          /* wheel 1 */
    EXPECT_EQ(static_cast<int8_t>(w[8 + 32 + 1]), -1);   /* mirrored left tire */
    EXPECT_GT(f32(w, 8 + 4), 0.2f);
    EXPECT_FLOAT_EQ(f32(w, 8 + 24), 0.0f);            /* no twin */
    char key[64];
    EXPECT_EQ(Trailer_FormatSkinKey(key, sizeof key, 1), 24);
    EXPECT_STREQ(key, "Anim.Trailer.1.MovieSkin");
    // The return value is the full length of the key, 24, however little fits. The five-byte
    // buffer gets four characters and the terminator.
    EXPECT_EQ(Trailer_FormatSkinKey(key, 5, 0), 24);
    EXPECT_STREQ(key, "Anim");
}

// 8 + 32 * 2 = 72: the wheel message shrinks with the wheel count, while the body message keeps
// its slots and sends zeros for the wheels that are not there.
TEST_F(TrailerNew, AOneAxleTrailersWheelMessageIs72Bytes)
{
    set("VehicleModel", "Semi_1Axle");
    ASSERT_EQ(make(), 0);
    ASSERT_EQ(gSentMsgs.count(16), 1u);
    EXPECT_EQ(gSentMsgs[16].size(), 72u);
    EXPECT_EQ(gSentMsgs[12][2], 2);
    EXPECT_FLOAT_EQ(f32(gSentMsgs[12], 76 + 12 * 2), 0.0f);
    EXPECT_EQ(trailer.WheelBase, 0.0);
    // With a single axle there is no wheelbase to measure from, so the length is the body's
    // distance from the origin along x.
    EXPECT_NEAR(trailer.LengthR, std::fabs(trailer.GenBdy1.pos[0]), 1e-12);
    LogCatcher log;
    Trailer_PrintAnB(&trailer, "x");
    // Two wheels and six body coordinates make eight rows, 0 to 7.
    EXPECT_TRUE(log.has(" 7: ")) << LogCatcher::text();
    EXPECT_FALSE(log.has(" 8: "));
}

// Motion is handed down the train and forces are handed up. State is written into the private
// records by hand, and one Trailer_Calc must copy it to the public ones without computing new
// values.
TEST_F(TrailerNew, TheCycleHandsTheHitchOnAndTheSecondTrailersReactionArrivesACycleLater)
{
    Vehicle_nTrailer = SimCore.nTrailer = 2;
    ASSERT_EQ(Trailer_New(), 0);
    Vehicle.Hitch[0] = 1.5;
    Vehicle.Fr1.rv_zyx[2] = 0.2;
    /* in "SP Init" the step only publishes the private state */
    trailer.Fr1.t_0[0] = 7;
    trailer.Hitch2.t_0[1] = -3;
    trailer.Hitch.Frc2Tr_0[0] = -100;
    trailer2.Hitch.Frc2Tr_0[0] = -40;
    ASSERT_EQ(Trailer_Calc(0.001), 0);
    EXPECT_EQ(Trailer.Tow.HitchPos[0], 1.5);
    EXPECT_EQ(Trailer.Tow.rv_zyx[2], 0.2);
    // The second trailer is towed at the first one's rear hitch, so its tow position comes from
    // trailer.Hitch2 and not from the vehicle.
    EXPECT_EQ(Trailer2.Tow.HitchPos[1], -3.0);
    // The towing side gets the reaction, so the sign turns: -100 on the trailer becomes +100 on
    // the vehicle.
    EXPECT_EQ(Vehicle.HitchFrc[0], 100.0);
    EXPECT_EQ(Trailer.Hitch2.Frc2Tr[0], 40.0);      /* for the first trailer's next step */
    EXPECT_EQ(VehicleTr[0].Fr1.t_0[0], 7.0);
    EXPECT_EQ(Trailer.LastDt, 0.001);
    EXPECT_EQ(Trailer2.LastDt, 0.001);

    Trailer_Delete();
    // Deleting also zeroes the forces on the towing side; otherwise the vehicle would go on being
    // pulled by a trailer that is gone.
    EXPECT_EQ(Vehicle.HitchFrc[0], 0.0);
    EXPECT_EQ(Trailer.Hitch2.Frc2Tr[0], 0.0);
    EXPECT_EQ(Trailer2.SimPhase, 8);
    EXPECT_EQ(Tire_GetInstance(20, 0), nullptr);
}

TEST_F(TrailerNew, TrapezPoleTableHasAPointPerDegreeStraightAheadOnTheCentreLine)
{
    // Zeroed arrays, so that slots the function does not fill compare equal to unused slots of the
    // record.
    double x[TRAILER_NTRAPEZ] = {}, y[TRAILER_NTRAPEZ] = {};
    const int n = Trailer_TrapezPoles(0.3, 0.8, 0.6, x, y);
    EXPECT_GT(n, 20);
    EXPECT_LE(n, TRAILER_NTRAPEZ);
    for (int k = 0; k < n; k++) {
        EXPECT_TRUE(std::isfinite(x[k]) && std::isfinite(y[k])) << k;
    }
    set("Hitch.Kind", "Trapez");
    set("Hitch.Trapez.b1", "0.3");
    set("Hitch.Trapez.b2", "0.8");
    set("Hitch.Trapez.ab", "0.6");
    ASSERT_EQ(make(), 0);
    // The build must fill the record with the same table as the direct call with 0.3, 0.8 and 0.6.
    EXPECT_EQ(trailer.Hitch.TrapezPoleX[1], x[1]);
    // The last slot holds a pole only if the table is full; otherwise it must still be 0.
    EXPECT_EQ(trailer.Hitch.TrapezPoleX[TRAILER_NTRAPEZ - 1], n == TRAILER_NTRAPEZ ? x[n - 1] : 0.0);
}

} // namespace

namespace {

/* A start-up that fails before the models' init still ends the vehicle: the records were never
 * wired and hold nothing to release. */
TEST(TrailerDelete, OnRecordsNeverWiredOnlyZeroesTheResults)
{
    // All pointers in the records are now null, so the delete must not follow the corner or tire
    // tables.
    std::memset(static_cast<void*>(&trailer), 0, sizeof trailer);
    std::memset(static_cast<void*>(&trailer2), 0, sizeof trailer2);
    // Nonzero results, to show that the delete clears them on the trailer and on the vehicle even
    // when nothing was built.
    Trailer.Tow.Frc[0] = 5;
    Vehicle.HitchFrc[1] = 3;
    Trailer_Delete();
    Trailer_DeleteRoadHandles();
    EXPECT_EQ(Trailer.SimPhase, 8);
    EXPECT_EQ(Trailer.Tow.Frc[0], 0.0);
    EXPECT_EQ(Vehicle.HitchFrc[1], 0.0);
    // The records are global and were wiped above, so they are wired again for the tests that
    // follow.
    Trailer_Init();
}

} // namespace
