// Tire kind ZORTIRE: the file identity, a missing tyre file name, the defaults and repairs of
// the tyre data, keys of the tire file over the tyre file, the calc modes on a sloped road with
// leaving the road, the model check's load iteration and the message function.
#include "tire/TireZOR.h"

#include "base/Log.h"
#include "base/Model.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "tire/library/TireLib.h"
#include "tire/tests/tireModelTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace roadeval;

namespace {

// Drives the ZORTIRE functions on tires built from an in-memory Info, and in two tests through
// Tire_New from a tire file. A test fills the fixture's Info, makes the tire, passes a tTireIF to
// TireZOR_Calc and compares the written-back fields with the state in z->Inst and z->Common. The
// road tests set Env.Road before making the tire, because the road handle is fetched then.
// Env.Road and the TireTIRAInMani hook are global, so the tests that set them put them back to
// null.
const std::string kModel = std::string(KS_TEST_DATA_DIR) + "/mf52_demo_model.tdx";

struct ZorTire : ::testing::Test {
    TempDir dir;
    tInfo* inf = InfoCreate();
    tTireZOR* z = nullptr;

    // The model registry outlives a single suite, so the lookup avoids registering the kind a
    // second time when another suite in the same program has done it.
    static void SetUpTestSuite()
    {
        if (Model_Lookup(ModelClass_Tire, "ZORTIRE") == nullptr)
            Tire_ZORTIRE_Register();
    }
    void TearDown() override
    {
        // z stays null where creation is refused or the test holds its tire in a local. The road
        // handle and CPMod are reached through z->Common, so they go before the tire itself.
        if (z != nullptr) {
            TireCommon_FreeRoad(&z->Common);
            TireCPMod_Delete(z->Common.CPMod);
            TireZOR_Delete(z);
        }
        InfoDestroy(inf);
    }
    // Writes into the fixture's shared Info, so keys a test set earlier also apply to the next
    // tire made. The caller owns the result: TearDown releases it only if it is stored in z.
    tTireZOR* make(const char* ident = "Kestrion-Tire-ZORTIRE 2", const std::string& itf = kModel)
    {
        InfoSetString(inf, "FileIdent", ident);
        InfoSetString(inf, "ITFName", itf.c_str());
        return static_cast<tTireZOR*>(TireZOR_New(inf, dir.path().c_str(), 0, 1, 0));
    }
    static tTireIF wheel(double h, double v, int mode)
    {
        tTireIF IF{};
        // Elements 0, 4 and 8 are the diagonal of the 3x3 matrix: the wheel frame stands parallel
        // to the global one, without steer or camber.
        IF.C_Tr2Fr0[0] = IF.C_Tr2Fr0[4] = IF.C_Tr2Fr0[8] = 1;
        IF.WC_t_0[2] = h;
        IF.WC_v_C[0] = v;
        // A side velocity of 5 % gives a slip angle of atan(0.05), about 2.9 degrees, enough for a
        // clear lateral force.
        IF.WC_v_C[1] = 0.05 * v;
        // The spin belongs to free rolling at a radius of 0.307198 m: 20 m/s gives about 65.1
        // rad/s, so hardly any longitudinal slip arises.
        IF.Rim_rotv = v / 0.307198;
        IF.TireCalcMode = mode;
        return IF;
    }
};

TEST_F(ZorTire, FileIdentityKindAndVersion)
{
    // An absent version is accepted like version 2, while a lower or higher one is refused. The
    // last two rows separate a well-formed identity of another kind from text that does not parse
    // as an identity.
    const struct { const char* ident; const char* error; } cases[] = {
        {"Kestrion-Tire-ZORTIRE 2", nullptr},
        {"Kestrion-Tire-ZORTIRE", nullptr},
        {"Kestrion-Tire-ZORTIRE 1", "Tire 0 'ZORTIRE': Wrong version (got 1, expected 2)"},
        {"Kestrion-Tire-ZORTIRE 6", "Tire 0 'ZORTIRE': Wrong version (got 6, expected 2)"},
        {"Kestrion-Tire-MF52 2",
         "Tire 0: Wrong Kind (got 'Kestrion-Tire-MF52 2', expected 'ZORTIRE 2')"},
        {"Tire ZORTIRE",
         "Tire 0: Wrong syntax in tire kind information (FileIdent=Tire ZORTIRE)"},
    };
    for (const auto& c : cases) {
        LogCatcher log;
        tTireZOR* t = make(c.ident);
        if (c.error == nullptr) {
            ASSERT_NE(t, nullptr) << c.ident << LogCatcher::text();
            // This tire is a local that TearDown does not know, so each accepted case releases it
            // here.
            TireCommon_FreeRoad(&t->Common);
            TireCPMod_Delete(t->Common.CPMod);
            TireZOR_Delete(t);
        } else {
            EXPECT_EQ(t, nullptr);
            EXPECT_TRUE(log.has(c.error)) << LogCatcher::text();
        }
    }
}

TEST_F(ZorTire, EmptyTyreFileNameLeavesTheMessageToTheClass)
{
    const std::string path = dir.path() + "/ZorTire";
    dir.write("ZorTire", "#QUORVANT1 - Do not remove this line!\n"
                         "FileIdent = Kestrion-Tire-ZORTIRE 2\nITFName =\n");
    LogCatcher log;
    tTire t{};
    // Goes through Tire_New because the expected message comes from that layer; the kind itself
    // must add no "ZORTire" line of its own.
    EXPECT_EQ(Tire_New(&t, path.c_str(), 1, -1, 0), -3);
    EXPECT_TRUE(log.has("Tire initialisation failed")) << LogCatcher::text();
    EXPECT_FALSE(log.has("ZORTire"));
    Tire_Delete(&t);
}

TEST_F(ZorTire, UnreadableTyreFileIsReportedAndRefused)
{
    LogCatcher log;
    ::testing::internal::CaptureStdout();
    z = make("Kestrion-Tire-ZORTIRE 2", "NoSuchTyre.tdx");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(z, nullptr);
    // The fatal end is reported twice: as a block on stdout, hence the capture, and as a log line
    // with code 101.
    EXPECT_NE(out.find("FATAL_ERROR of ZORTire:\nCouldn't initialize the tire -> Exit\n"),
              std::string::npos) << out;
    EXPECT_TRUE(log.has("ZORTire: ... fatal error in TireCreateMeas. (101)")) << LogCatcher::text();
}

/* Defaults and repairs of the tyre data; the tire file's keys win over the tyre file. */
TEST_F(ZorTire, TyreDataRepairsAndTireFileKeysWin)
{
    // Linear in load and slip, for example 0.5 * 6000 * 0.1 = 300 N at the corner of the FXC grid.
    const auto flat = [](double fz, double s, double) { return 0.5 * fz * s; };
    const std::vector<int> n = {5, 9};
    std::string text = "**HEADER\nRELEASE                                           1.3\n"
                       "**MODELPARAMETERS\n"
                       "RIMWIDTH  Rim width                               7\n"
                       "NOMWIDTH  Nominal width                           205\n"
                       "ASPRATIO  Aspect ratio                            55\n"
                       "OVALLDIA  Overall diameter              m         0.64\n"
                       "ITVS      Vertical stiffness            N/m       180000\n";
    // The two groups end at different loads and slips on purpose, so the checks below show which
    // group a limit is taken from.
    text += modelBlock({"FXC"}, n, {0, -0.1}, {6000, 0.1}, {gridValues(n, {0, -0.1}, {6000, 0.1}, flat)});
    text += modelBlock({"FYC", "MZC"}, n, {0, -0.3}, {7000, 0.3},
                       {gridValues(n, {0, -0.3}, {7000, 0.3}, flat), gridValues(n, {0, -0.3}, {7000, 0.3}, flat)});
    text += "**END\n";
    const std::string tdx = dir.write("odd.tdx", text);
    z = make("Kestrion-Tire-ZORTIRE 2", tdx);
    ASSERT_NE(z, nullptr);
    tTireInfo info{};
    ASSERT_EQ(TireZOR_GetInfo(z->Inst, &info), 0);
    // The file gives these without units: 7 inches * 0.0254 = 0.1778 m, 205 mm = 0.205 m and 55 %
    // = 0.55.
    EXPECT_NEAR(info.RimWidth, 0.1778, 1e-12);
    EXPECT_NEAR(info.NomWidth, 0.205, 1e-12);
    EXPECT_NEAR(info.AspectRatio, 0.55, 1e-12);
    // The longitudinal range is 0.15 although the FXC grid ends at 0.1; the lateral limit follows
    // the FYC grid's 0.3.
    EXPECT_EQ(info.SlipRange[0], -0.15);
    EXPECT_EQ(info.SlipRange[1], 0.15);
    EXPECT_NEAR(info.SlipRange[3], 0.3, 1e-12);
    // The text names no temperature, so the default of 293.15 K, 20 degrees Celsius, applies.
    EXPECT_EQ(info.TyreTemp, 293.15);
    EXPECT_EQ(TireZOR_GetInfo(nullptr, &info), 1);

    const tTireCommon& tc = z->Common;
    EXPECT_EQ(tc.KinRollRadius, info.RollRadius);
    EXPECT_EQ(tc.RadialStiffness, 180000);
    EXPECT_NEAR(tc.NomWidth, 0.205, 1e-12);
    EXPECT_EQ(tc.NomRadius, info.NomDiam / 2);
    EXPECT_EQ(tc.RimRadius, info.RimDiam / 2);
    // The larger of the two groups' highest loads, 6000 and 7000.
    EXPECT_EQ(tc.FLoadMax, 7000);

    TireCommon_FreeRoad(&z->Common);
    TireZOR_Delete(z);
    // The key is read while the tire is created, so a new one is needed. It replaces the 180000 of
    // ITVS in both the common data and the library instance, which have to agree.
    InfoSetString(inf, "Radial.Stiffness", "250000");
    z = make("Kestrion-Tire-ZORTIRE 2", tdx);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->Common.RadialStiffness, 250000);
    EXPECT_EQ(z->Inst->VertStiff, 250000);
}

/* Modes on the sloped road: 2 and 3 stop the wheel, 4 and 5 keep its velocities, all four run
 * job 12 without time; 6 steps. Off the road mode 5 is quiet and mode 6 fails. */
TEST_F(ZorTire, CalcModesAndLeavingTheRoad)
{
    RoadPtr road{RoadNew()};
    ASSERT_GE(addLink(road.get(), slopedStraight()).ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    Env.Road = road.get();
    z = make();
    ASSERT_NE(z, nullptr);
    ASSERT_NE(z->Common.RoadHandle, nullptr);
    tTireInst* ti = z->Inst;
    // The road climbs 1 % from height 100, so at x = 200 the surface lies at 102.
    const double ground = 100 + 0.01 * 200;
    // The rows run in order on one tire and depend on each other: time grows to 0.002, the
    // preparation modes set it to 0, and the next simulation step therefore starts again at 0.001.
    const struct { int mode, job; bool stopped; double time; } cases[] = {
        {TireCalcSim, 4, false, 0.001}, {TireCalcSim, 4, false, 0.002},
        {TireCalcPrepModel, 12, true, 0.0}, {TireCalcPrepWhlPlane, 12, false, 0.0},
        {TireCalcSim, 4, false, 0.001}, {TireCalcInit, 3, true, 0.0},
    };
    for (const auto& c : cases) {
        // The centre stands 0.29 above the surface, about 17 mm less than the 0.307198 rolling
        // radius, so the tire is pressed onto the road. A new tTireIF is built for each row
        // because the call writes its results into it.
        tTireIF IF = wheel(ground + 0.29, 20, c.mode);
        IF.WC_t_0[0] = 200;
        ASSERT_EQ(TireZOR_Calc(z, &IF, 0.001), 0) << c.mode;
        EXPECT_EQ(ti->Job, c.job);
        EXPECT_EQ(ti->WC_Vel[0], c.stopped ? 0.0 : 20.0);
        EXPECT_EQ(ti->SpinRate == 0.0, c.stopped);
        EXPECT_NEAR(ti->Time, c.time, 1e-15) << c.mode;
        EXPECT_EQ(IF.onRoad, 1);
        EXPECT_NEAR(IF.muRoad, 0.9, 1e-12);
        EXPECT_GT(IF.Frc_W[2], 1000.0);
        EXPECT_NEAR(IF.P_t_0[2], ground, 1e-3);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(IF.WC2P_0[i], IF.P_t_0[i] - IF.WC_t_0[i], 1e-12);
        EXPECT_NEAR(IF.vBelt, IF.rBelt_eff * IF.Rim_rotv, 1e-12);
        // Only job 4 must show side force from the 1 m/s lateral velocity; in the other jobs the
        // longitudinal force is exactly 0, even where the wheel keeps its speed.
        if (c.job == 4)
            EXPECT_GT(std::fabs(IF.Frc_W[1]), 10.0);
        else
            EXPECT_EQ(IF.Frc_W[0], 0.0);
    }
    for (int mode : {TireCalcPrepWhlRoad, TireCalcSim}) {
        LogCatcher log;
        tTireIF IF = wheel(ground + 0.29, 20, mode);
        IF.WC_t_0[0] = 200;
        // y = 40 lies beside the road. The same position must pass silently with 0 in the
        // preparation mode, but return -1 with a message in simulation.
        IF.WC_t_0[1] = 40;
        EXPECT_EQ(TireZOR_Calc(z, &IF, 0.001), mode == TireCalcSim ? -1 : 0);
        EXPECT_EQ(log.has("Vehicle leaves road at x=2e+02, y=40 (SP Sim/7)"), mode == TireCalcSim)
            << LogCatcher::text();
    }
    // Env.Road is a plain pointer and would dangle once the local road is destroyed.
    Env.Road = nullptr;
}

/* The model check stands the wheel at a load: a negative load starts lifted at the height of
 * the given load and ends at 0.001 N; a positive one converges on it. */
double gFirstDefl = -1;
// Keeps the deflection of the first call only, which belongs to the start height before the
// iteration moves the wheel. A negative gFirstDefl means none has been seen, so it must be reset
// before each measurement.
void firstDeflection(double, double, double defl, double, double*, double*, double*)
{
    if (gFirstDefl < 0)
        gFirstDefl = defl;
}

TEST_F(ZorTire, ModelCheckIteratesTheLoad)
{
    z = make();
    ASSERT_NE(z, nullptr);
    const tTireCommon& tc = z->Common;
    TireTIRAInMani = firstDeflection;
    for (double g : {0.0, 0.05}) {
        gFirstDefl = -1;
        tTireIF IF{};
        IF.TireCalcMode = TireCalcModelCheck;
        IF.InclinAngle = g;
        IF.muRoad = 0.7;
        IF.Frc_W[2] = -100;
        // No road is set here: the caller supplies friction and inclination, and both must come
        // back unchanged.
        ASSERT_EQ(TireZOR_Calc(z, &IF, 0.001), 0);
        /* On the flat road the loaded radius of the first round is h / cos(gamma). */
        const double h0 = std::cos(g) * (tc.KinRollRadius + 100 / tc.RadialStiffness);
        // The cosines cancel, so both inclinations start at the same loaded radius, KinRollRadius
        // + 100 / RadialStiffness; at 210000 N/m the lift is about 0.48 mm.
        EXPECT_NEAR(z->Inst->R0 - gFirstDefl, h0 / std::cos(g), 1e-12);
        EXPECT_EQ(IF.Frc_W[2], 0.001);
        // The interface reports the target load exactly, while the library's own force need only
        // come within 0.1 N of it, the tolerance of the iteration.
        EXPECT_LE(std::fabs(z->Inst->Frc_KWork[2] - 0.001), 0.1);
        EXPECT_EQ(IF.muRoad, 0.7);

        IF.Frc_W[2] = 4000;
        IF.P_v0_W[0] = 10;
        // The belt speed equals the forward speed, so the loaded wheel rolls without longitudinal
        // slip.
        IF.vBelt = 10;
        ASSERT_EQ(TireZOR_Calc(z, &IF, 0.001), 0);
        EXPECT_EQ(IF.Frc_W[2], 4000);
        EXPECT_LE(std::fabs(z->Inst->Frc_KWork[2] - 4000), 0.1);
        EXPECT_EQ(z->Inst->Mu, 0.7);
        EXPECT_NEAR(IF.InclinAngle, g, 1e-12);
    }
    TireTIRAInMani = nullptr;
}

/* The car frees its tires' road handles at a test-run end and gets new ones at the next start,
 * on that run's road, while it keeps the tires: the tire evaluates the handle it holds now. */
TEST_F(ZorTire, EvaluatesTheRoadHandleTheTireHoldsNow)
{
    RoadPtr first{RoadNew()};
    ASSERT_GE(addLink(first.get(), slopedStraight()).ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(first.get()), 0);
    Env.Road = first.get();
    z = make();
    ASSERT_NE(z, nullptr);
    tTireIF IF = wheel(102.29, 20, TireCalcSim);
    IF.WC_t_0[0] = 200;
    ASSERT_EQ(TireZOR_Calc(z, &IF, 0.001), 0);
    EXPECT_NEAR(IF.P_t_0[2], 102, 1e-3);

    /* test-run end, then the next start on a flat road at height 0 with friction 0.5 */
    TireCommon_FreeRoad(&z->Common);
    // The handle is given back before its road is destroyed.
    first.reset();
    LinkSpec flat;
    flat.segs = {segment(ST_Straight, 1000)};
    // Height 0 instead of 102 and friction 0.5 instead of 0.9 make any result from the earlier
    // road stand out.
    flat.friction = 0.5;
    RoadPtr next{RoadNew()};
    ASSERT_GE(addLink(next.get(), flat).ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(next.get()), 0);
    Env.Road = next.get();
    // Fetches the handle from Env.Road, which must already point to the next road.
    ASSERT_EQ(Tire_GetRoadHandle(&z->Common), 0);
    IF = wheel(0.29, 20, TireCalcSim);
    IF.WC_t_0[0] = 200;
    ASSERT_EQ(TireZOR_Calc(z, &IF, 0.001), 0);
    EXPECT_EQ(IF.onRoad, 1);
    EXPECT_NEAR(IF.P_t_0[2], 0.0, 1e-9);
    EXPECT_NEAR(IF.muRoad, 0.5, 1e-12);
    EXPECT_GT(IF.Frc_W[2], 1000.0);
    // The local road dies at the end of the test body, before TearDown runs, so the handle is
    // released here.
    TireCommon_FreeRoad(&z->Common);
    Env.Road = nullptr;
}

TEST(ZorTireMessage, OnlyFatalAndErrorReachTheLog)
{
    LogCatcher log;
    // The return value is the length of the formatted text, even for levels that are not logged:
    // 28 characters with "a" filled in, and 6 for "warn 1".
    EXPECT_EQ(TireZOR_Message(TIRE_MSG_LINE, "File \"%s\" stored in tyre pool", "a"), 28);
    EXPECT_EQ(TireZOR_Message(TIRE_MSG_WARNING, "warn %d", 1), 6);
    EXPECT_FALSE(log.has("stored in tyre pool"));
    EXPECT_FALSE(log.has("warn"));
    TireZOR_Message(TIRE_MSG_FATAL, "bad %s", "unit");
    TireZOR_Message(TIRE_MSG_ERROR, "no %s", "contour");
    // The log line carries a number by level: 101 for a fatal message, 200 for an error.
    EXPECT_TRUE(log.has("ZORTire: bad unit (101)")) << LogCatcher::text();
    EXPECT_TRUE(log.has("ZORTire: no contour (200)"));
}

/* The demo project's ZORTIRE tire reads the demo model file beside it. */
TEST_F(ZorTire, DemoTireOfTheLibrary)
{
    const std::string demo =
        std::string(KS_TEST_DATA_DIR) + "/../../../examples/demo/Data/Tire/DemoTire_ZOR";
    tTire t{};
    ASSERT_EQ(Tire_New(&t, demo.c_str(), 0, 1, 0), 0);
    // Only a view into the tire that t owns; it is not stored in z, since Tire_Delete releases it
    // and TearDown would do so again.
    auto* zt = static_cast<tTireZOR*>(t.instance);
    ASSERT_NE(zt, nullptr);
    EXPECT_NEAR(zt->Common.KinRollRadius, 0.307198, 1e-9);
    EXPECT_EQ(zt->Common.RadialStiffness, 210000);
    EXPECT_EQ(Model_SlotInt(&t.Descr, TIRE_SLOT_OWNROADCONTACT), 1);
    tTireIF IF{};
    IF.TireCalcMode = TireCalcModelCheck;
    IF.Frc_W[2] = 4000;
    IF.muRoad = 1;
    // Calls through the model descriptor, the way a user of tTire reaches the kind, instead of
    // naming TireZOR_Calc.
    EXPECT_EQ(Model_CalcFunc(&t.Descr)(t.instance, &IF, 0.001), 0);
    EXPECT_NEAR(IF.Frc_C[2], 4000, 0.1);
    Tire_Delete(&t);
}

} // namespace
