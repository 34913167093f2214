// The tire class: creation from files with the dummy data set and its messages, the common
// keys, the calc modes, road contact on the flat road and the force transformation, the kept
// contact frame of a degenerate wheel, and the kind Dummy.
#include "tire/Tire.h"

#include "base/Log.h"
#include "base/Model.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "records/VehicleRecord.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

const char* tireTestWheelName(int tireNo);   /* testWheelNames.cpp */

namespace {

/* Sets the "key = value" lines of text. */
void setKeys(tInfo* inf, const std::string& text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t eol = text.find('\n', pos);
        const std::string line = text.substr(pos, eol - pos);
        const size_t eq = line.find(" = ");
        if (eq != std::string::npos)
            InfoSetString(inf, line.substr(0, eq).c_str(), line.substr(eq + 3).c_str());
        pos = eol == std::string::npos ? text.size() : eol + 1;
    }
}

/* A kind whose New always fails, to see the class's generic message. */
void* failingNew(tInfo*, const char*, int, int, int) { return nullptr; }

/* The built-in kinds and the test's own, registered once for the whole program. */
struct Kinds : ::testing::Environment {
    void SetUp() override
    {
        Model_Init();
        Tire_RegisterAll();
        tModelClassDescr d{};
        Model_SetSlot(&d, MODEL_SLOT_NEW, failingNew);
        Model_RegisterStd(ModelClass_Tire, "Failing", &d);
    }
};
const auto* kinds = ::testing::AddGlobalTestEnvironment(new Kinds);

struct TireClass : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/ks_tire_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string file(const std::string& name, const std::string& body)
    {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << "#QUORVANT1 - Do not remove this line!\n" << body;
        return path;
    }
};

TEST_F(TireClass, DummyDataSetHasTheIdentityAndSixBodyKeys)
{
    tInfo* inf = InfoCreate();
    Tire_WriteDummyDataSet(inf);
    EXPECT_STREQ(iGetStringDef(inf, "FileIdent", ""), "Kestrion-Tire-Dummy 1");
    const char* keys[][2] = {{"Wheel.mass", "0.001"},      {"Wheel.I", "0.0\t0.0\t0.0"},
                             {"Carrier.mass", "0.0"},      {"Carrier.I", "0.0\t0.0\t0.0"},
                             {"WheelCarrier.mass", "0.0"}, {"WheelCarrier.I", "0.0\t0.0\t0.0"}};
    for (const auto& k : keys)
        EXPECT_STREQ(iGetStringDef(inf, k[0], ""), k[1]) << k[0];
    InfoDestroy(inf);
}

/* A dummy tire file makes a stored tire of kind Dummy; a missing file gives the dummy data set
 * and -1 with only the read's error; the twin owns its data set. */
TEST_F(TireClass, DummyFileAndMissingFile)
{
    const std::string path = file("Dummy", "FileIdent = Kestrion-Tire-Dummy 1\n");
    tTire fr{}, rlTwin{}, missing{};
    ASSERT_EQ(Tire_New(&fr, path.c_str(), 1, -1, 0), 0);
    ASSERT_EQ(Tire_New(&rlTwin, path.c_str(), 2, 1, 1), 0);
    EXPECT_EQ(Tire_Get(1), &fr);
    EXPECT_EQ(Tire_GetInstance(2, 1), &rlTwin);
    const auto* tc = static_cast<const tTireCommon*>(fr.instance);
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc->TireNo, 1);
    EXPECT_EQ(tc->Side, -1);
    EXPECT_EQ(tc->NomRadius, 0.31);
    EXPECT_EQ(tc->RadialStiffness, 200000);
    EXPECT_EQ(static_cast<const tTireCommon*>(rlTwin.instance)->Twin, 1);
    EXPECT_EQ(Model_SlotInt(&fr.Descr, TIRE_SLOT_OWNROADCONTACT), 0);

    {
        LogCatcher log;
        const int nErr = Log_nError;
        EXPECT_EQ(Tire_New(&missing, (dir + "/NoSuchTire").c_str(), 3, -1, 0), -1);
        Log_Flush();
        EXPECT_NE(missing.instance, nullptr);   /* made from the dummy data set */
        EXPECT_STREQ(iGetStringDef(missing.tireFile, "FileIdent", ""), "Kestrion-Tire-Dummy 1");
        EXPECT_EQ(Log_nError, nErr + 1) << LogCatcher::text();
        EXPECT_FALSE(log.has("Unknown tire kind"));
        EXPECT_EQ(Tire_Get(3), nullptr);
    }

    Tire_DeleteInstance(1);
    EXPECT_EQ(fr.instance, nullptr);
    Tire_Delete(&rlTwin);
    Tire_SetInstance(2, 1, nullptr);
    EXPECT_EQ(rlTwin.tireFile, nullptr);
    Tire_Delete(&missing);
    Tire_Delete(&missing);   /* deleting again does nothing */
    Tire_Delete(nullptr);
}

TEST_F(TireClass, FailuresCarryAxleAndSideAndABrokenFileIsReportedOnce)
{
    const std::string unknown = file("Unknown", "FileIdent = Kestrion-Tire-NoSuchKind 1\n");
    const std::string failing = file("Failing", "FileIdent = Kestrion-Tire-Failing 1\n");
    tTire t0{}, t1{}, t2{};
    {
        LogCatcher log;
        EXPECT_EQ(Tire_New(&t0, unknown.c_str(), 0, 1, 0), -2);
        EXPECT_EQ(Tire_New(&t1, failing.c_str(), 3, -1, 0), -3);
        Log_Flush();
        EXPECT_TRUE(log.has("Unknown tire kind, file '" + unknown + "' (front left)"));
        EXPECT_TRUE(log.has("Tire initialisation failed, file '" + failing + "' (rear right)"));
    }
    {
        /* the next wheel naming the same failed file gets the dummy data set silently */
        LogCatcher log;
        const int nErr = Log_nError;
        EXPECT_EQ(Tire_New(&t2, failing.c_str(), 4, 1, 0), -1);
        Log_Flush();
        EXPECT_EQ(Log_nError, nErr);
        EXPECT_NE(t2.instance, nullptr);
    }
    for (tTire* t : {&t0, &t1, &t2})
        Tire_Delete(t);
}

/* The names come from the source the vehicle gives; none given, a negative index or a source
 * that has no name gives "" (the quantity names and messages stay well-formed). */
TEST(TireWheelName, FromTheGivenSource)
{
    const std::string before = Tire_WheelName(12);
    Tire_SetWheelNames(nullptr);
    EXPECT_STREQ(Tire_WheelName(0), "");
    Tire_SetWheelNames([](int tireNo) -> const char* { return tireNo == 3 ? "RR" : nullptr; });
    EXPECT_STREQ(Tire_WheelName(3), "RR");
    EXPECT_STREQ(Tire_WheelName(4), "");
    EXPECT_STREQ(Tire_WheelName(-1), "");
    Tire_SetWheelNames(tireTestWheelName);   /* the tests' own names again */
    EXPECT_EQ(before, Tire_WheelName(12));
}

TEST(TireCalcMode, OfEveryPhase)
{
    const int modes[] = {0, 1, 2, 2, 4, 3, 5, 6, 7, 0, 0, 0};
    for (int phase = 0; phase < 12; phase++)
        EXPECT_EQ(Tire_CalcModeOfPhase(phase), modes[phase]) << phase;
    EXPECT_EQ(Tire_CalcModeOfPhase(-1), 0);
    EXPECT_EQ(Tire_CalcModeOfPhase(99), 0);
}

TEST(TireCommon, ReadsDimensionsAndRollingResistance)
{
    struct Case {
        const char* keys;
        double rim, factor;
        int kind;
        const char* error;
    } cases[] = {
        {"AspectRatio = 0.55\nNomWidth = 0.2\nNomRadius = 0.3\n", 0.19, 0, 0, nullptr},
        {"RimRadius = 0.21\nAspectRatio = 0.55\n", 0.21, 0, 0, nullptr},
        {"RollResist.Kind = TrqLoad\nRollResist.TrqLoad = 0.01\n", 0.19, 0.01, 1, nullptr},
        {"RollResist.Kind = TrqVelocity\nRollResist.Factor = 0.02\n", 0.19, 0.02, 2, nullptr},
        {"RollResist.Kind = FLoad\n", 0.19, 0, 0, "Roll resist kind 'FLoad' not supported anymore"},
        {"RollResist.Kind = Quux\n", 0.19, 0, 0,
         "Unknown tire roll resist kind 'Quux' for key 'RollResist.Kind'"},
    };
    for (const Case& c : cases) {
        tInfo* inf = InfoCreate();
        setKeys(inf, c.keys);
        tTireCommon tc{};
        TireCommon_Init(&tc);
        LogCatcher log;
        const int rv = TireCommon_Read(&tc, inf, 2, 1, 0);
        Log_Flush();
        EXPECT_EQ(rv, 0) << c.keys;
        EXPECT_NEAR(tc.RimRadius, c.rim, 1e-12) << c.keys;
        EXPECT_EQ(tc.RollResistKind, c.kind) << c.keys;
        EXPECT_DOUBLE_EQ(tc.RollResistFactor, c.factor) << c.keys;
        if (c.error) {
            EXPECT_TRUE(log.has(c.error)) << c.keys;
        }
        TireCommon_FreeRoad(&tc);
        InfoDestroy(inf);
    }
    /* a TrqLoad law without its factor is a missing required key */
    tInfo* inf = InfoCreate();
    setKeys(inf, "RollResist.Kind = TrqLoad\n");
    tTireCommon tc{};
    TireCommon_Init(&tc);
    LogCatcher log;
    EXPECT_EQ(TireCommon_Read(&tc, inf, 2, 1, 0), -1);
    InfoDestroy(inf);
}

/* ---- contact and forces on the flat road ---- */

struct FlatContact : ::testing::Test {
    tTireCommon tc{};
    tTireIF IF{};
    void SetUp() override
    {
        TireCommon_Init(&tc);
        tc.NomRadius = 0.31;
        tc.KinRollRadius = 0.31;
        tc.RadialStiffness = 200000;
        tc.RadialDamping = 2000;
        IF.TireCalcMode = TireCalcPrepModel;
        IF.WC_t_0[2] = 0.30;
        rotX(0);
    }
    void rotX(double phi)
    {
        const double c = std::cos(phi), s = std::sin(phi);
        const double m[9] = {1, 0, 0, 0, c, -s, 0, s, c};
        std::copy(m, m + 9, IF.C_Tr2Fr0);
    }
    void contact()
    {
        Tire_RoadContact(&tc, &IF, 0.001);
        EXPECT_EQ(IF.Frc_W[0], 0);
    }
};

TEST_F(FlatContact, RadialForceLoadedRadiusAndCamber)
{
    contact();
    EXPECT_NEAR(IF.rLoaded, 0.30, 1e-12);
    EXPECT_NEAR(IF.Frc_W[2], 2000, 1e-6);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(IF.P_t_0[i], 0, 1e-12);
    EXPECT_EQ(IF.muRoad, 1);
    EXPECT_EQ(IF.onRoad, 1);
    EXPECT_EQ(IF.InclinAngle, 0);

    IF.WC_v_C[2] = -0.1;
    contact();
    EXPECT_NEAR(IF.Frc_W[2], 2200, 1e-6);
    EXPECT_NEAR(IF.P_v0_W[2], -0.1, 1e-12);

    IF.WC_v_C[2] = 0;
    rotX(0.05);
    contact();
    EXPECT_NEAR(IF.InclinAngle, 0.05, 1e-12);
    EXPECT_NEAR(IF.rLoaded, 0.30 / std::cos(0.05), 1e-12);
    EXPECT_NEAR(IF.rLoaded, 0.300375, 1e-6);

    /* lifted: the force goes negative, the corner decides */
    IF.WC_t_0[2] = 0.32;
    rotX(0);
    contact();
    EXPECT_NEAR(IF.Frc_W[2], -2000, 1e-6);

    /* belt speed and a spinning wheel's contact point moves backwards */
    IF.Rim_rotv = 10;
    IF.C_omega_C[1] = 10;
    IF.WC_t_0[2] = 0.30;
    contact();
    EXPECT_NEAR(IF.vBelt, 3.1, 1e-12);
    EXPECT_NEAR(IF.P_v0_W[0], -3.0, 1e-12);
}

TEST_F(FlatContact, ForcesMoveToTheWheelCentreAndTheTwinsMainCentre)
{
    contact();
    IF.Frc_W[0] = 1000;
    IF.Frc_W[2] = 4000;
    Tire_TransformForces(&tc, &IF);
    const double frc[3] = {1000, 0, 4000}, trq[3] = {0, -300, 0};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(IF.Frc_C[i], frc[i], 1e-9);
        EXPECT_NEAR(IF.Trq_C[i], trq[i], 1e-9);
    }
    IF.TwinOffset_0[1] = 0.3;
    Tire_TransformForces(&tc, &IF);
    const double twin[3] = {1200, -300, -300};
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(IF.Trq_C[i], twin[i], 1e-9);
}

/* The inclination against the oracle's 40-digit figures for the rotations it rounded: level
 * wheels at any heading show exactly 0, small cambers keep their digits. */
TEST_F(FlatContact, InclinationMatchesTheOracleToTheLastDigits)
{
    const auto rows = fixtureRows("inclination_flat.txt");
    ASSERT_GT(rows.size(), 60u);
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 10u);
        for (int i = 0; i < 9; i++)
            IF.C_Tr2Fr0[i] = std::stod(r[i]);
        const double want = std::stod(r[9]);
        contact();
        if (want == 0)
            EXPECT_EQ(IF.InclinAngle, 0) << "level wheel, row " << r[0] << " " << r[1];
        else
            EXPECT_NEAR(IF.InclinAngle, want, 4e-16 * std::fabs(want))
                << "camber " << want << ", heading row " << r[0] << " " << r[1];
    }
}

/* Off the road classes the flat road is used whatever the mode, and the Dummy kind clears
 * what it does not give and reports its rolling radius. */
TEST_F(FlatContact, DummyCalcLeavesOnlyTheRadialForce)
{
    const tModelClassDescr* d = Model_Lookup(ModelClass_Tire, "Dummy");
    ASSERT_NE(d, nullptr);
    contact();
    IF.Slp = IF.Alpha = 1;
    IF.Trq_W[1] = 5;
    IF.Frc_W[1] = 7;
    ASSERT_EQ(Model_CalcFunc(d)(&tc, &IF, 0.001), 0);
    EXPECT_EQ(IF.Slp, 0);
    EXPECT_EQ(IF.Alpha, 0);
    EXPECT_EQ(IF.Frc_W[1], 0);
    EXPECT_EQ(IF.Trq_W[1], 0);
    EXPECT_NEAR(IF.Frc_W[2], 2000, 1e-6);
    /* its rolling radius, which the car's belt speed is made of */
    EXPECT_EQ(IF.rBelt_eff, tc.KinRollRadius);
}

/* A spin axis along the road normal leaves no heading: the previous frame and contact vector
 * stay, nothing turns NaN. */
TEST_F(FlatContact, SpinAxisAlongTheNormalKeepsThePreviousFrame)
{
    contact();
    double W[9], c[3];
    std::copy(IF.W_Tr2Fr0, IF.W_Tr2Fr0 + 9, W);
    std::copy(IF.WC2P_0, IF.WC2P_0 + 3, c);
    rotX(M_PI / 2);   /* spin axis now (0, 0, 1) */
    contact();
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(IF.W_Tr2Fr0[i], W[i]);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(IF.WC2P_0[i], c[i]);
    EXPECT_TRUE(std::isfinite(IF.Frc_W[2]));
    /* the new spin axis against the kept lateral axis: upright to the wheel plane */
    EXPECT_NEAR(IF.InclinAngle, M_PI / 2, 1e-12);
    EXPECT_TRUE(std::isfinite(IF.P_v0_W[0]));
}

} // namespace
