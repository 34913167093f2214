/* The rig's test families: the variation frame (configurator keys, names, fits, the motion
 * phases on a stand-in coordinate) and each family run on the car built in code, with the
 * derived figures checked against oracle_families.py. */
#include "vehicle/testrig/testrigInt.h"

#include "vehicle/tests/carBuild.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include "brake_steer/Steering.h"
#include "base/Log.h"
#include "records/DrivManRecord.h"
#include "records/VehicleControlRecord.h"
#include "params/InfoAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using cartest::CarBuild;

// A file that cannot be opened gives an empty string, so the searches in it fail as ordinary
// expectations.
std::string readText(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using FamDat = tAsciiCols;

FamDat readFamDat(const fs::path& p) { return readAsciiCols(p.string()); }

// The first space of a line separates the key from its text. Blank lines and lines starting with
// '#' are skipped. The values stay text, because some keys hold one number and others a list for
// famNumbers.
std::map<std::string, std::string> familyOracle()
{
    std::map<std::string, std::string> m;
    std::ifstream in(KS_TEST_DATA_DIR "/rig_families.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t sp = line.find(' ');
        m[line.substr(0, sp)] = line.substr(sp + 1);
    }
    return m;
}

// Reading stops at the first word that is not a number.
std::vector<double> famNumbers(const std::string& s)
{
    std::istringstream ls(s);
    std::vector<double> v;
    for (double x; ls >> x;)
        v.push_back(x);
    return v;
}

/* The figure after a label of "SPMM_Results.txt"; NAN when the label is missing. */
double famFigure(const std::string& text, const std::string& label)
{
    // The first occurrence counts, and strtod ends at the unit behind the figure. NAN for an
    // absent label makes each numeric expectation on it fail, as comparisons with NAN are false.
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return NAN;
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// An empty column gives -1e300, which fails the range checks; fmax passes over NAN entries.
double famMax(const std::vector<double>& v)
{
    double m = -1e300;
    for (double x : v)
        m = std::fmax(m, x);
    return m;
}

double famMin(const std::vector<double>& v)
{
    double m = 1e300;
    for (double x : v)
        m = std::fmin(m, x);
    return m;
}

// The names as they stand in the keys "SPMM.<name>.Active".
const char* const Families[] = {"Vertical", "Roll", "Steer", "LatComp", "AlignComp", "LongComp"};

/* The rig run of SPMM_ModelCheck on the car built in code with families switched on by key. */
class RigFamily : public ::testing::Test {
protected:
    CarBuild cb;
    fs::path dir;
    // The selection keys handed to SPMM_ModelCheck; the tests add to them through set() and on().
    tInfo* sel = nullptr;
    tInfo* steerInf = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(cb.make(), 0);
        SimCore.State = SCState_StartSim;
        Car_SetSimPhase(SP_PrepModelKO);
        // Process number and test name keep runs that happen side by side out of each other's
        // files.
        dir = fs::temp_directory_path() /
              ("ks_rigfam_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier failed run with the same name may have left, since the tests also
        // check that certain files do not exist.
        fs::remove_all(dir);
        fs::create_directories(dir / "Misc");
        // Results and data share one directory, so the rig writes its files where the tests read
        // them and finds the configurator in "Misc" below it.
        std::snprintf(SimCore.Dir.ModelCheck, sizeof SimCore.Dir.ModelCheck, "%s", dir.c_str());
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dir.c_str());
        sel = InfoCreate();
        set("SPMM.DoIt", "1");
        set("SPMM.nCycWait", "50");
        // A family without an "Active" key counts as selected, as the key check test shows, so
        // each one is switched off here and a test names those it wants.
        for (const char* f : Families)
            set((std::string("SPMM.") + f + ".Active").c_str(), "0");
        // The kind has to be registered before Steering_New can create a "GenAngle" steering.
        Steering_GenAngle_Register();
        steerInf = InfoCreate();
        InfoSetString(steerInf, "Steering.Kind", "GenAngle 1");
        InfoSetString(steerInf, "Steering.Rack2StWhl", "80");
        ASSERT_EQ(Steering_New(steerInf, CarCorner_LeftSteerAngleAt), 0);
        SteeringDisabled = 0;
        // Comes last so that messages of the set-up do not enter Log_nError, which the tests
        // expect to be 0.
        Log_Reset();
    }
    void TearDown() override
    {
        // The hook is global and may reach a test's local data through a file-level pointer.
        // Clearing it here also covers a test that left early at a failed ASSERT.
        SPMM_StepHook = nullptr;
        Steering_Delete();
        InfoDestroy(steerInf);
        InfoDestroy(sel);
        SimCore.Dir.ModelCheck[0] = SimCore.Dir.Data[0] = '\0';
        DrivMan.SteerBy = 0;
        // The files of a failed test are kept for inspection.
        if (!HasFailure())
            fs::remove_all(dir);
        Log_Reset();
    }
    void set(const char* key, const char* v) { InfoSetString(sel, key, v); }
    void on(const char* family) { set((std::string("SPMM.") + family + ".Active").c_str(), "1"); }
    /* a configurator file in "Misc" */
    void configurator(const std::string& body)
    {
        // The stream truncates, so a second call within a test replaces the first configurator.
        std::ofstream(dir / "Misc" / "RigCfg") << "#QUORVANT1 - Do not remove this line!\n" << body;
        set("SPMM.Configurator.FName", "RigCfg");
    }
    std::string results() const { return readText(dir / "SPMM_Results.txt"); }
    FamDat dat(const char* name) const { return readFamDat(dir / (std::string(name) + ".dat")); }
    std::string info(const char* name) const { return readText(dir / (std::string(name) + ".dat.info")); }
};

/* ---------------- The frame without the car ---------------- */

class RigFrame : public ::testing::Test {
protected:
    tInfo* cfg = nullptr;
    void SetUp() override
    {
        cfg = InfoCreate();
        // These tests call the rig's functions without a run that would fill the module state, so
        // both records start from zero.
        SPMM = tSPMM{};
        spmm = tSPMMRig{};
        Log_Reset();
    }
    void TearDown() override
    {
        InfoDestroy(cfg);
        Log_Reset();
    }
    // Puts SPMM.Var into the state that SPMM_ReadVariationConfig expects: test and subtype set,
    // the default motion with a linear profile, all four carriers loaded. The switches arb, pas,
    // srl and b stay 0.
    void var(int test, int subtype)
    {
        SPMM.Var = tSPMMVar{};
        SPMM.Var.active = 1;
        SPMM.Var.test = test;
        SPMM.Var.subtype = subtype;
        SPMM.Var.defaultMotion = 1;
        SPMM.Var.duration = 80.0;
        for (int& w : SPMM.Var.wheelCarrier)
            w = 1;
    }
};

/* The motion keys of a variation: the profile compares exactly, the duration is bounded, the
 * motion text follows them. */
TEST_F(RigFrame, MotionKeys)
{
    // The field sine is compared with Var.profile directly, as SPMM_PROFILE_SIN is 1. A refused
    // value leaves the default motion and so an empty text, while 20000 is clamped to 10000 and
    // still counts as a motion of its own. The corrections return 0 and raise no error.
    const struct {
        const char* profile;
        const char* duration;
        int rv, sine, deflt;
        double T;
        const char* motion;
        const char* msg;
    } cases[] = {
        {"Sin", nullptr, 0, 1, 0, 80.0, " sin80.0", nullptr},
        {"Lin", nullptr, 0, 0, 1, 80.0, "", nullptr},
        {"sin", nullptr, 0, 0, 1, 80.0, "", "Unsupported motion profile 'sin'. 'Lin' is taken"},
        {"Lin", "0", 0, 0, 1, 80.0, "", "Invalid motion duration <= 0.0. Default value is taken"},
        {"Lin", "20000", 0, 0, 0, 10000.0, " lin10000.0",
         "Cycle duration <= 10000.0 required. Value 10000.0 is taken"},
        {"Lin", "40", 0, 0, 0, 40.0, " lin40.0", nullptr},
    };
    // All cases share cfg, so a case without a duration has to remove the key the case before may
    // have set.
    for (const auto& c : cases) {
        var(SPMM_TEST_ROLL, SPMM_SUB_NONE);
        InfoSetString(cfg, "SPMM.Roll.0.Config.Motion.Profile", c.profile);
        if (c.duration)
            InfoSetString(cfg, "SPMM.Roll.0.Config.Motion.CycleDuration", c.duration);
        else
            InfoRemoveKey(cfg, "SPMM.Roll.0.Config.Motion.CycleDuration");
        LogCatcher log;
        EXPECT_EQ(SPMM_ReadVariationConfig(cfg, "SPMM.Roll.0", 80.0), c.rv);
        EXPECT_EQ(SPMM.Var.profile, c.sine) << c.profile;
        EXPECT_EQ(SPMM.Var.defaultMotion, c.deflt) << c.profile << " " << (c.duration ? c.duration : "");
        EXPECT_EQ(SPMM.Var.duration, c.T);
        SPMM_MotionStr();
        EXPECT_STREQ(spmm.motionStr, c.motion);
        if (c.msg) {
            EXPECT_TRUE(log.has(std::string("SPMM.Roll.0: ") + c.msg)) << log.text();
        }
        EXPECT_EQ(Log_nError, 0);
    }
}

/* The switch, wheel-carrier and name keys, with their corrections and errors. */
TEST_F(RigFrame, SwitchAndNameKeys)
{
    // One character more than SPMM_OPTNAME_MAX allows.
    const std::string name41(41, 'n');
    // Three outcomes are told apart: a malformed row fails with -1, a switch that contradicts the
    // test is corrected with a message, and four zeros for the carriers return 0 but make the
    // variation inactive.
    const struct {
        int test, subtype;
        const char* key;
        const char* value;
        int rv, active;
        const char* msg;
    } cases[] = {
        {SPMM_TEST_ROLL, 0, ".Config.ARB_PAS_SRL_B", "0 1 1 0", 0, 1, nullptr},
        {SPMM_TEST_ROLL, 0, ".Config.ARB_PAS_SRL_B", "1 1", -1, 1, "Error reading key Config.ARB_PAS_SRL_B"},
        {SPMM_TEST_STEER, 0, ".Config.ARB_PAS_SRL_B", "1 1 1 1", 0, 1,
         "Steering Rack Lock can't be activated for Steering Test and remains inactive"},
        {SPMM_TEST_LONGCOMP, SPMM_SUB_BRAKING, ".Config.WheelCarrier_FL_FR_RL_RR", "0 0 1 1", 0, 1, nullptr},
        {SPMM_TEST_LONGCOMP, SPMM_SUB_BRAKING, ".Config.WheelCarrier_FL_FR_RL_RR", "1 1 1", -1, 1,
         "Error reading key Config.WheelCarrier_FL_FR_RL_RR"},
        {SPMM_TEST_LONGCOMP, SPMM_SUB_BRAKING, ".Config.WheelCarrier_FL_FR_RL_RR", "1 -1 1 1", -1, 1,
         "Invalid negative value in key Config.WheelCarrier_FL_FR_RL_RR"},
        {SPMM_TEST_LONGCOMP, SPMM_SUB_BRAKING, ".Config.WheelCarrier_FL_FR_RL_RR", "0 0 0 0", 0, 0,
         "All wheelcarriers are deactivated through key Config.WheelCarrier_FL_FR_RL_RR"},
        {SPMM_TEST_LONGCOMP, SPMM_SUB_TRACTION, ".Config.ARB_PAS_SRL_B", "1 1 0 1", 0, 1,
         "Brake can't be activated for Longitudinal Traction Test and remains inactive"},
        {SPMM_TEST_LONGCOMP, SPMM_SUB_BRAKING, ".Config.ARB_PAS_SRL_B", "1 1 0 0", 0, 1,
         "Brake can't be deactivated for Longitudinal Braking Test and remains active"},
        {SPMM_TEST_ROLL, 0, ".OptName", name41.c_str(), 0, 1,
         "Optional name exceeds maximum size of 40 characters and is therefore cut off"},
    };
    for (const auto& c : cases) {
        // A new set per case, since the keys differ and one from an earlier case would be read
        // again.
        InfoDestroy(cfg);
        cfg = InfoCreate();
        var(c.test, c.subtype);
        InfoSetString(cfg, (std::string("P") + c.key).c_str(), c.value);
        Log_Reset();
        LogCatcher log;
        EXPECT_EQ(SPMM_ReadVariationConfig(cfg, "P", 80.0), c.rv) << c.key << " " << c.value;
        EXPECT_EQ(SPMM.Var.active, c.active) << c.value;
        // A refusal logs exactly one error; corrections leave a message without counting as
        // errors.
        EXPECT_EQ(Log_nError, c.rv < 0 ? 1 : 0) << log.text();
        if (c.msg) {
            EXPECT_TRUE(log.has(std::string("P: ") + c.msg)) << log.text();
        }
    }
    /* what the corrections leave */
    var(SPMM_TEST_STEER, 0);
    // The rack lock asked for here is dropped for the steering test, while the 0 for power
    // assistance is taken as given.
    InfoSetString(cfg, "P.Config.ARB_PAS_SRL_B", "1 0 1 1");
    ASSERT_EQ(SPMM_ReadVariationConfig(cfg, "P", 80.0), 0);
    EXPECT_EQ(SPMM.Var.srl, 0);
    EXPECT_EQ(SPMM.Var.pas, 0);
    // The switch row of the steering case must not reach the braking case.
    InfoDestroy(cfg);
    cfg = InfoCreate();
    var(SPMM_TEST_LONGCOMP, SPMM_SUB_BRAKING);
    InfoSetString(cfg, "P.Config.WheelCarrier_FL_FR_RL_RR", "0 0 1 1");
    InfoSetString(cfg, "P.OptName", name41.c_str());
    ASSERT_EQ(SPMM_ReadVariationConfig(cfg, "P", 80.0), 0);
    EXPECT_EQ(std::string(SPMM.Var.optName), std::string(40, 'n'));
    SPMM_WheelCarrierStr();
    EXPECT_STREQ(spmm.wheelCarrierStr, "Rear");
}

/* The texts of a variation. */
TEST_F(RigFrame, Names)
{
    // The index is the carrier row read as a binary number with FL = 8, FR = 4, RL = 2, RR = 1.
    // For example 3 is RL and RR, "Rear"; 10 is FL and RL, "LHS"; 9 is the diagonal "FL, RR".
    const char* const carriers[16] = {"",       "RR",      "RL",     "Rear",   "FR",      "RHS",
                                      "RL, FR", "RHS, RL", "FL",     "FL, RR", "LHS",     "LHS, RR",
                                      "Front",  "RHS, FL", "LHS, FR", "All"};
    var(SPMM_TEST_LONGCOMP, SPMM_SUB_TRACTION);
    SPMM.Var.arb = SPMM.Var.pas = 1;
    for (int bits = 0; bits < 16; bits++) {
        for (int i = 0; i < 4; i++)
            SPMM.Var.wheelCarrier[i] = (bits >> (3 - i)) & 1;
        // Called ahead of SPMM_VariantStr in each round so that the carrier text belongs to the
        // same bits as the variant text checked next.
        SPMM_WheelCarrierStr();
        EXPECT_STREQ(spmm.wheelCarrierStr, carriers[bits]) << bits;
        SPMM_VariantStr();
        // The carriers appear in brackets unless all four are loaded; with none loaded the
        // brackets stay empty, "ARB PAS ()".
        const std::string want = bits == 15 ? "ARB PAS" : std::string("ARB PAS (") + carriers[bits] + ")";
        EXPECT_EQ(spmm.variantStr, want) << bits;
    }
    // Outside the longitudinal test the carrier text is empty although var() loads all four.
    var(SPMM_TEST_ROLL, 0);
    SPMM_WheelCarrierStr();
    EXPECT_STREQ(spmm.wheelCarrierStr, "");
    // The switches print in the fixed order ARB, PAS, SRL, B, and "None" stands for all off.
    const struct {
        int arb, pas, srl, b;
        const char* text;
    } sw[] = {{0, 0, 0, 0, "None"}, {1, 1, 0, 1, "ARB PAS B"}, {0, 0, 1, 0, "SRL"}, {1, 1, 1, 1, "ARB PAS SRL B"}};
    for (const auto& s : sw) {
        SPMM.Var.arb = s.arb;
        SPMM.Var.pas = s.pas;
        SPMM.Var.srl = s.srl;
        SPMM.Var.b = s.b;
        SPMM_VariantStr();
        EXPECT_STREQ(spmm.variantStr, s.text);
    }
    // Indexed by SPMM_SUB_*. The loop runs to SPMM_SUB_N, so a subtype added to that enum needs
    // its text here at the same position.
    const char* const subs[] = {"", "Standard", "Friction", "In Phase", "Anti-Phase",
                                "Without Trail In Phase", "Without Trail Anti-Phase",
                                "With Trail In Phase", "With Trail Anti-Phase", "Braking", "Traction"};
    for (int s = 0; s < SPMM_SUB_N; s++) {
        SPMM.Var.subtype = s;
        SPMM_SubtypeName();
        EXPECT_STREQ(spmm.subtypeName, subs[s]);
    }
}

/* The fits against numpy, and points that define no line. */
TEST_F(RigFrame, LinFit)
{
    // Each fit has four rows in the oracle: the x values, the y values, the window lo and hi, and
    // the result as intercept and slope.
    auto o = familyOracle();
    for (int c = 0; c < 4; c++) {
        const std::string k = "fit" + std::to_string(c);
        const auto x = famNumbers(o[k + "_x"]), y = famNumbers(o[k + "_y"]);
        const auto w = famNumbers(o[k + "_window"]), r = famNumbers(o[k + "_result"]);
        ASSERT_EQ(x.size(), y.size());
        ASSERT_EQ(r.size(), 2u);
        // The 7 marks outputs that were not written; the failing fits below have to turn it into
        // 0.
        double a = 7, b = 7;
        EXPECT_EQ(SPMM_LinFit(static_cast<int>(x.size()), x.data(), y.data(), w[0], w[1], &a, &b), 0);
        EXPECT_NEAR(a, r[0], 1e-10) << c;
        EXPECT_NEAR(b, r[1], 1e-10) << c;
    }
    // Equal x values have no spread, so no slope can be formed from them.
    const double x[] = {2, 2, 2}, y[] = {1, 2, 3};
    double a = 7, b = 7;
    EXPECT_EQ(SPMM_LinFit(3, x, y, 0, 0, &a, &b), -1);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
    a = b = 7;
    EXPECT_EQ(SPMM_LinFit(3, x, y, 5, 6, &a, &b), -1);   /* no point in the window */
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
}

/* The motion phases on a stand-in coordinate that integrates the rate. */
struct FakeAxis {
    // x is the coordinate and rate what setRate gave last; the remaining fields record what the
    // motion did to them. NAN marks a first value not yet seen.
    double x = 0, rate = 0;
    double minBeforeSample = 1e300, firstSampleTime = NAN, approachRate = NAN;
    double peak = -1e300, low = 1e300;
    int phase = 0, samples = 0, noSampleSteps = 0;
    std::vector<int> phases;
};
// The callbacks are lambdas without captures, as tSPMMMotion takes plain function pointers. They
// reach the case's axis through this pointer, and ctx stays null.
FakeAxis* axis;

TEST_F(RigFrame, MotionPhases)
{
    const struct {
        int profile;
        double c, lo, hi, T;
    } cases[] = {
        {SPMM_PROFILE_LIN, 0.0, -3000, 3000, 240},
        {SPMM_PROFILE_LIN, 0.5, -3000, 3000, 240},
        {SPMM_PROFILE_SIN, 0.0, -20, 40, 60},
        {SPMM_PROFILE_SIN, 0.5, -3000, 3000, 240},
    };
    for (const auto& c : cases) {
        // A fresh axis per case, as the extremes, the phases and the first-value marks must not
        // carry over.
        FakeAxis a;
        axis = &a;
        var(SPMM_TEST_LATCOMP, SPMM_SUB_WOTRAIL_IN);
        SPMM.Var.profile = c.profile;
        SPMM.Var.duration = c.T;
        tSPMMMotion m{};
        m.lo = c.lo;
        m.hi = c.hi;
        m.c = c.c;
        m.unit = "N";
        m.scale = 1;
        m.x = [](void*) { return axis->x; };
        // The first rate a motion sets is kept apart: with a start fraction it is the rate of the
        // approach.
        m.setRate = [](void*, double r) {
            if (std::isnan(axis->approachRate))
                axis->approachRate = r;
            axis->rate = r;
        };
        // Steps without a sample move the axis but leave SPMM.time alone, so the time measured at
        // the end covers the sampled phases and not the approach. A sampled step notes the time
        // before advancing it, which puts the first sample at the start time.
        m.step = [](void*, int noSample) {
            axis->x += axis->rate * SPMM_Dt;
            if (noSample) {
                axis->noSampleSteps++;
                if (axis->samples == 0)
                    axis->minBeforeSample = std::fmin(axis->minBeforeSample, axis->x);
                return;
            }
            if (axis->samples++ == 0)
                axis->firstSampleTime = SPMM.time;
            SPMM.time += SPMM_Dt;
            axis->peak = std::fmax(axis->peak, axis->x);
            axis->low = std::fmin(axis->low, axis->x);
        };
        m.onPhase = [](void*, int p) { axis->phases.push_back(p); };
        SPMM.time = 0;
        ASSERT_EQ(SPMM_RunMotion(&m), 0);
        // A cycle runs from 0 to hi, to lo and back to 0, a path of 2 (hi - lo). For -3000 to 3000
        // N in 240 s that is 50 N/s.
        const double r = 2 * (c.hi - c.lo) / c.T;
        // The sine has the amplitude (hi - lo) / 2 and the angular rate 2 pi / T, so its fastest
        // rate is pi (hi - lo) / T: 78.5 N/s for the same range and time.
        const double rMax = c.profile ? 3.1415927 * (c.hi - c.lo) / c.T : r;   /* A omega */
        // The approach to the start fraction does not announce itself through onPhase.
        EXPECT_EQ(a.phases, (std::vector<int>{1, 2, 3}));
        // A phase ends at the first step past its target, so the axis may overshoot 0 by about one
        // step at the fastest rate.
        EXPECT_NEAR(a.x, 0.0, 1.01 * rMax * SPMM_Dt + 1e-9);
        if (c.c != 0.0) {
            /* first to c times lo at 25 times the rate without samples, then back to 0 */
            EXPECT_NEAR(a.minBeforeSample, c.c * c.lo * (c.profile ? 0.9999 : 1.0), 25 * r * SPMM_Dt + 1e-9);
            // With 50 N/s this is -1250 N/s towards -1500 N, a step of 1.25 N. The sine profile
            // makes its approach at the same constant rate.
            EXPECT_DOUBLE_EQ(a.approachRate, -25 * r);
            EXPECT_GT(a.noSampleSteps, 0);
            EXPECT_NEAR(a.firstSampleTime, 0.0, 0.02);
        } else {
            EXPECT_EQ(a.noSampleSteps, 0);
            EXPECT_EQ(a.firstSampleTime, 0.0);
        }
        if (c.profile == SPMM_PROFILE_LIN) {
            // One step of overshoot at most, 0.05 N in the 240 s cases.
            EXPECT_NEAR(a.peak, c.hi, r * SPMM_Dt + 1e-9);
            EXPECT_NEAR(a.low, c.lo, r * SPMM_Dt + 1e-9);
        } else {
            /* the sine stops a hair short of its limits: they are shrunk for the comparisons */
            EXPECT_GE(a.peak, 0.9999 * c.hi);
            EXPECT_LE(a.peak, c.hi + rMax * SPMM_Dt);
            EXPECT_LE(a.low, 0.9999 * c.lo);
        }
        EXPECT_NEAR(SPMM.time, c.T, 0.01 * c.T) << c.profile << " " << c.c;
    }
}

/* A rate that is not positive would never end a phase: the motion refuses it. */
TEST_F(RigFrame, MotionThatCannotEnd)
{
    var(SPMM_TEST_ROLL, 0);
    // The rate is the path divided by the duration, here 4 / infinity = 0.
    SPMM.Var.duration = INFINITY;
    tSPMMMotion m{};
    m.lo = -1;
    m.hi = 1;
    m.unit = "deg";
    m.scale = 1;
    // The coordinate never moves, so the message can come only from a check of the motion itself
    // and not from its progress.
    m.x = [](void*) { return 0.0; };
    m.setRate = [](void*, double) {};
    m.step = [](void*, int) {};
    LogCatcher log;
    EXPECT_EQ(SPMM_RunMotion(&m), -1);
    EXPECT_TRUE(log.has("SPMM Roll test: invalid motion")) << log.text();
}

/* The key check reads the settings and every selected family's variations as a run does, and
 * refuses what a run refuses, without a car and without a rig step. */
TEST_F(RigFrame, KeyCheckReadsWithoutRunning)
{
    // Static so that the hook, a lambda without captures, can count in it; set to 0 on entry
    // because it outlives the test.
    static int steps;
    steps = 0;
    SPMM_StepHook = [] { steps++; };
    // A selection with DoIt = 0 passes even with an absurd cycle count, and a bad subtype passes
    // when its family is inactive: what a run would not read is not refused. 100 variations are
    // the last accepted count. A duration over 10000 s that follows from range and rate is
    // refused, whereas the key CycleDuration in MotionKeys is clamped.
    const struct {
        const char* sel;
        const char* cfg; /* nullptr: no configurator */
        int rv;
        const char* msg;
    } cases[] = {
        {"SPMM.DoIt = 0\nSPMM.nCycWait = 2000000000\n", nullptr, 0, nullptr},
        {"SPMM.DoIt = 1\n", nullptr, 0, nullptr},
        {"SPMM.DoIt = 1\n", "SPMM.Vertical.N = 1\nSPMM.Vertical.0.Subtype = Friction\nSPMM.Roll.N = 2\n"
                            "SPMM.LongComp.N = 1\nSPMM.LongComp.0.Subtype = Traction\n", 0, nullptr},
        {"SPMM.DoIt = 1\nSPMM.nCycWait = 1000001\n", nullptr, -1,
         "'SPMM.nCycWait' = 1000001 exceeds the limit of 1000000 cycles"},
        {"SPMM.DoIt = 1\n", "SPMM.Vertical.N = 1\nSPMM.Vertical.0.Subtype = Standardd\n", -1,
         "SPMM.Vertical.0: Please specify a valid subtype"},
        {"SPMM.DoIt = 1\nSPMM.Vertical.Active = 0\n", "SPMM.Vertical.N = 1\nSPMM.Vertical.0.Subtype = x\n", 0,
         nullptr},
        {"SPMM.DoIt = 1\n", "SPMM.Roll.N = 100\n", 0, nullptr},
        {"SPMM.DoIt = 1\n", "SPMM.Roll.N = 2000000000\n", -1,
         "SPMM.Roll.N = 2000000000 exceeds the limit of 100 variations"},
        {"SPMM.DoIt = 1\nSPMM.Roll.rotv = 1e-9\n", nullptr, -1,
         "SPMM.Roll.0: motion duration 3.49066e+08 s exceeds the limit of 10000 s (range and rate keys)"},
        {"SPMM.DoIt = 1\n", "SPMM.LongComp.N = 1\nSPMM.LongComp.0.Subtype = Braking\n"
                            "SPMM.LongComp.0.Config.WheelCarrier_FL_FR_RL_RR = 1 -1 1 1\n", -1,
         "Invalid negative value in key Config.WheelCarrier_FL_FR_RL_RR"},
    };
    /* "key = value" lines into a new tInfo */
    auto keys = [](const char* text) {
        tInfo* inf = InfoCreate();
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            // Splits at " = " with its spaces, three characters, so a value may itself hold
            // spaces, as the carrier row does.
            const size_t eq = line.find(" = ");
            InfoSetString(inf, line.substr(0, eq).c_str(), line.substr(eq + 3).c_str());
        }
        return inf;
    };
    for (const auto& c : cases) {
        tInfo* sel = keys(c.sel);
        tInfo* conf = c.cfg ? keys(c.cfg) : nullptr;
        Log_Reset();
        LogCatcher log;
        EXPECT_EQ(SPMM_CheckKeys(sel, conf), c.rv) << c.sel << (c.cfg ? c.cfg : "");
        if (c.msg)
            EXPECT_TRUE(log.has(c.msg)) << log.text();
        else
            EXPECT_EQ(Log_nError, 0) << log.text();
        // Holds after refusals too: a flag left at 1 would make a later run read its variations
        // and carry out none.
        EXPECT_EQ(spmm.keysOnly, 0);
        // A count over the limit must not stay behind in the module state, whether it was refused
        // or the rig was not selected.
        EXPECT_LE(spmm.nCycWait, 1000000);
        InfoDestroy(conf);
        InfoDestroy(sel);
    }
    // Counted over all the cases together.
    EXPECT_EQ(steps, 0) << "the key check stepped the rig";
    SPMM_StepHook = nullptr;
}

/* ---------------- The families on the car ---------------- */

/* Without configurator the families run 2, 1, 1, 4, 2 and 2 variations, each into its file. */
TEST_F(RigFamily, DefaultVariationsAndFiles)
{
    // The keys below narrow the ranges and set the rates so that all twelve variations stay short.
    for (const char* f : Families)
        on(f);
    set("SPMM.UpdateRate", "100");
    set("SPMM.Vertical.Std.range", "0.9 1.1");
    set("SPMM.Vertical.Std.vel", "20");
    set("SPMM.Vertical.Fric.range", "-1 1");
    set("SPMM.Roll.range", "-0.2 0.2");
    set("SPMM.Roll.rotv", "0.02");
    set("SPMM.Steer.range", "-10 10");
    set("SPMM.Steer.rotv", "0.3");
    for (const char* f : {"LatComp", "LongComp"}) {
        set((std::string("SPMM.") + f + ".range").c_str(), "-300 300");
        set((std::string("SPMM.") + f + ".dFrc_dt").c_str(), "600");
        set((std::string("SPMM.") + f + ".Frc_ZeroThreshold").c_str(), "20");
    }
    set("SPMM.AlignComp.range", "-30 30");
    set("SPMM.AlignComp.dTrq_dt", "60");
    LogCatcher log;
    ASSERT_EQ(SPMM_ModelCheck(sel), 0) << log.text();
    EXPECT_EQ(Log_nError, 0) << log.text();
    const char* const files[] = {"SPMM_Vertical_00", "SPMM_Vertical_01", "SPMM_Roll_00", "SPMM_Steer_00",
                                 "SPMM_LatComp_00",  "SPMM_LatComp_01",  "SPMM_LatComp_02",
                                 "SPMM_LatComp_03",  "SPMM_AlignComp_00", "SPMM_AlignComp_01",
                                 "SPMM_LongComp_00", "SPMM_LongComp_01"};
    for (const char* f : files) {
        EXPECT_TRUE(fs::exists(dir / (std::string(f) + ".dat"))) << f;
        EXPECT_TRUE(fs::exists(dir / (std::string(f) + ".dat.info"))) << f;
    }
    // The next number of each family must not exist, which bounds the count of variations from
    // above as the list before bounds it from below.
    for (const char* f : {"SPMM_Vertical_02", "SPMM_Roll_01", "SPMM_Steer_01", "SPMM_LatComp_04",
                          "SPMM_AlignComp_02", "SPMM_LongComp_02"})
        EXPECT_FALSE(fs::exists(dir / (std::string(f) + ".dat"))) << f;
    const std::string t = results();
    for (const char* h : {"\nRoll: ARB PAS B\n\n", "\nSteering: ARB PAS B\n\n", "\nLateral: ARB PAS\n\n",
                          "\nAligning: ARB PAS B\n\n", "\nLongitudinal: Braking\n\n",
                          "\nLongitudinal: Traction\n\n"})
        EXPECT_NE(t.find(h), std::string::npos) << h << t;
    // The sections of the results file follow the order in which the families run.
    EXPECT_LT(t.find("\nRoll:"), t.find("\nSteering:"));
    EXPECT_LT(t.find("\nLateral:"), t.find("\nAligning:"));
    EXPECT_LT(t.find("\nAligning:"), t.find("\nLongitudinal:"));

    /* the info lines: the vertical family's after the motion, the straps of the traction test */
    const std::string v0 = info("SPMM_Vertical_00");
    EXPECT_NE(v0.find("SPMM.Subtype = Standard"), std::string::npos) << v0;
    const FamDat d0 = dat("SPMM_Vertical_00");
    ASSERT_GT(d0.rows, 2u);
    char dur[64];
    // The standard vertical motion is limited by axle loads, so its length is known only at the
    // end. The info file has to state the time of the last sample.
    std::snprintf(dur, sizeof dur, "SPMM.MotionDuration = %.1f", d0["time"].back());
    EXPECT_NE(v0.find(dur), std::string::npos) << v0;
    EXPECT_NE(info("SPMM_LongComp_00").find("SPMM.WheelStrapsOn = no"), std::string::npos);
    // Braking runs with the brake on and the straps off, traction the other way round.
    const std::string l1 = info("SPMM_LongComp_01");
    EXPECT_NE(l1.find("SPMM.WheelStrapsOn = yes"), std::string::npos) << l1;
    EXPECT_NE(l1.find("SPMM.BOn = no"), std::string::npos) << l1;
    EXPECT_NE(info("SPMM_LongComp_00").find("SPMM.BOn = yes"), std::string::npos);
    EXPECT_NE(info("SPMM_LatComp_00").find("SPMM.BOn = no"), std::string::npos);
    EXPECT_NE(info("SPMM_Roll_00").find("SPMM.MotionProfile = Linear"), std::string::npos);
    /* traction: the wheels cannot turn */
    const FamDat l = dat("SPMM_LongComp_01");
    // An empty column would let the loop below pass without a check.
    ASSERT_GT(l.rows, 2u);
    for (double s : l["lfspin"])
        EXPECT_EQ(s, 0.0);
    // The switches of the step must be back at 0 after the run, as they would otherwise alter the
    // next one.
    EXPECT_EQ(spmm.wheelStrap, 0);
    EXPECT_EQ(spmm.arbOff, 0);
}

/* A subtype that is not one of the family's keys ends the family; a family without "N" runs
 * nothing. */
TEST_F(RigFamily, ConfiguratorSubtypeAndCount)
{
    on("Vertical");
    on("Roll");
    configurator("SPMM.Vertical.N = 1\nSPMM.Vertical.0.Subtype = Standardd\n");
    {
        LogCatcher log;
        EXPECT_EQ(SPMM_ModelCheck(sel), -1);
        EXPECT_TRUE(log.has("SPMM.Vertical.0: Please specify a valid subtype")) << log.text();
        EXPECT_TRUE(log.has("Calculating SPMM vertical motion failed")) << log.text();
    }
    // The failure just provoked has raised the error count, which has to be 0 for the second run.
    Log_Reset();
    // The one vertical variation is inactive and Roll has no "N", so the run succeeds without a
    // data file from either family.
    configurator("SPMM.Vertical.N = 1\nSPMM.Vertical.0.Active = 0\n");
    LogCatcher log;
    EXPECT_EQ(SPMM_ModelCheck(sel), 0) << log.text();
    EXPECT_EQ(Log_nError, 0) << log.text();
    EXPECT_FALSE(fs::exists(dir / "SPMM_Vertical_00.dat"));
    EXPECT_FALSE(fs::exists(dir / "SPMM_Roll_00.dat"));
    EXPECT_EQ(results().find("\nRoll:"), std::string::npos);
}

/* Standard with "Std.Init.RelMax" 0.5 first drops at 25 times 2.9 mm/s until an axle carries
 * 1.1 times its static load; then the unload, load and back phases with samples. */
struct PreLoad {
    // 0 means that the reference loads have not been taken yet.
    double front0 = 0, rear0 = 0;
    // The vertical body velocities in order, each change recorded once.
    std::vector<double> vz;
    double ratio = 0, prevRatio = 0;   /* the larger axle load ratio, last two drop steps */
};
// Gives the hook, a plain function pointer, access to the test's local record.
PreLoad* pre;

TEST_F(RigFamily, VerticalStandardPreLoad)
{
    on("Vertical");
    set("SPMM.Vertical.Std.Init.RelMax", "0.5");
    set("SPMM.Vertical.Std.range", "0.8 2.2");
    set("SPMM.Vertical.Std.vel", "10");
    configurator("SPMM.Vertical.N = 1\nSPMM.Vertical.0.Subtype = Standard\n");
    PreLoad p;
    pre = &p;
    SPMM_StepHook = [] {
        // Tried at each step until the snapshot holds a front load, and kept unchanged from then
        // on.
        if (pre->front0 == 0) {
            pre->front0 = SPMM_staruh.Wheel[0].fz + SPMM_staruh.Wheel[1].fz;
            pre->rear0 = SPMM_staruh.Wheel[2].fz + SPMM_staruh.Wheel[3].fz;
        }
        const double vz = car.Fr1.v_0[2];
        // Separates the drop at -0.25 m/s from the sampled motion at 0.01 m/s. Once the drop is
        // over, ratio and prevRatio keep the values of its last two steps.
        if (vz < -0.05) {
            const double f = car.Corner[0]->tire.Frc_W[2] + car.Corner[1]->tire.Frc_W[2];
            const double r = car.Corner[2]->tire.Frc_W[2] + car.Corner[3]->tire.Frc_W[2];
            pre->prevRatio = pre->ratio;
            pre->ratio = std::fmax(f / pre->front0, r / pre->rear0);
        }
        // The velocity is constant over many steps, so storing changes alone keeps the list short.
        if (pre->vz.empty() || pre->vz.back() != vz)
            pre->vz.push_back(vz);
    };
    LogCatcher log;
    ASSERT_EQ(SPMM_ModelCheck(sel), 0) << log.text();
    SPMM_StepHook = nullptr;
    /* the settling holds the body; the first motion is the drop */
    std::vector<double> moving;
    // Leaves out the standstill and joins equal neighbours, so the entries are the successive
    // velocities of the motion.
    for (double v : p.vz)
        if (v != 0.0 && (moving.empty() || moving.back() != v))
            moving.push_back(v);
    ASSERT_GE(moving.size(), 3u);
    EXPECT_NEAR(moving[0], -0.25, 1e-12);   /* 25 * 10 mm/s */
    /* the drop ends with the step that brings an axle to 0.5 * 2.2 times its load */
    EXPECT_GE(p.ratio, 1.1);
    // Together with the check before, this shows that the drop stopped at the very first step that
    // reached the limit.
    EXPECT_LT(p.prevRatio, 1.1);
    const FamDat d = dat("SPMM_Vertical_00");
    ASSERT_GT(d.rows, 5u);
    /* the samples begin at the reference height, not during the pre-load */
    EXPECT_LT(std::fabs(d["tbounce"].front()), 3.0);
    // The sampled motion has to pass to both sides of the reference height.
    EXPECT_GT(famMax(d["tbounce"]), 0.0);
    EXPECT_LT(famMin(d["tbounce"]), 0.0);
    const std::string i = info("SPMM_Vertical_00");
    char dur[64];
    std::snprintf(dur, sizeof dur, "SPMM.MotionDuration = %.1f", SPMM.Var.duration);
    EXPECT_NE(i.find(dur), std::string::npos) << i;
}

/* The motions of the families with their default rates: Friction 0, +20, -20, 0 mm in 80 s;
 * roll 0, +3, -3, 0 deg at 0.25 deg/s; steering 0, +400, -400, 0 deg at 16 deg/s. The roll and
 * steering figures against the oracle. */
TEST_F(RigFamily, DefaultMotionsAndFigures)
{
    on("Vertical");
    on("Roll");
    on("Steer");
    /* the built car's inner wheels would lift beyond about 4.5 deg of roll: the demo's check
     * runs the default roll range */
    set("SPMM.Roll.range", "-3 3");
    configurator("SPMM.Vertical.N = 1\nSPMM.Vertical.0.Subtype = Friction\n"
                 "SPMM.Roll.N = 1\nSPMM.Steer.N = 1\n");
    LogCatcher log;
    ASSERT_EQ(SPMM_ModelCheck(sel), 0) << log.text();
    EXPECT_EQ(Log_nError, 0) << log.text();
    // Ranges in the units of the data files, mm and deg, and the length of a cycle in seconds.
    const struct {
        const char* file;
        const char* x;
        double lo, hi, T;
    } motions[] = {{"SPMM_Vertical_00", "tbounce", -20, 20, 80},
                   {"SPMM_Roll_00", "troll", -3, 3, 48},
                   {"SPMM_Steer_00", "swa", -400, 400, 100}};
    for (const auto& m : motions) {
        const FamDat d = dat(m.file);
        ASSERT_GT(d.rows, 100u) << m.file;
        const auto& x = d[m.x];
        const auto& t = d["time"];
        // The path of a cycle over its time: 2 * 40 / 80 = 1 mm/s, 2 * 6 / 48 = 0.25 deg/s and 2 *
        // 800 / 100 = 16 deg/s.
        const double rate = 2 * (m.hi - m.lo) / m.T;
        // The peak may fall between two samples; the allowance is the way covered in 0.2 s.
        EXPECT_NEAR(famMax(x), m.hi, 0.2 * rate) << m.file;
        EXPECT_NEAR(famMin(x), m.lo, 0.2 * rate) << m.file;
        EXPECT_NEAR(t.back(), m.T, 0.3) << m.file;
        /* the rising start at the rate, the peak after a quarter of the cycle */
        size_t k = 0;
        // Climbs to the first sample that is not higher than the one before, the end of the upward
        // phase.
        while (k + 1 < x.size() && x[k + 1] > x[k])
            k++;
        // The ranges are symmetric, so the way to hi is a quarter of the path: 20, 12 and 25 s.
        EXPECT_NEAR(t[k], m.T / 4, 0.3) << m.file;
        // The slope is taken between two neighbouring samples half-way up, away from both ends of
        // the phase.
        EXPECT_NEAR((x[k / 2 + 1] - x[k / 2]) / (t[k / 2 + 1] - t[k / 2]), rate, 1e-3 * rate) << m.file;
    }
    auto o = familyOracle();
    const std::string r = results();
    // The labels include their padding, so a change of spacing in the results file turns the
    // figure into NAN.
    const double Kf = famFigure(r, "Roll Stiffness (Front): "), Kr = famFigure(r, "Roll Stiffness (Rear):  ");
    EXPECT_NEAR(Kf, std::stod(o["roll_stiffness_front"]), 0.02 * std::stod(o["roll_stiffness_front"])) << r;
    EXPECT_NEAR(Kr, std::stod(o["roll_stiffness_rear"]), 0.02 * std::stod(o["roll_stiffness_rear"])) << r;
    // The three figures are rounded separately when printed, hence the allowance of 1.
    EXPECT_NEAR(famFigure(r, "Roll Stiffness (Total): "), Kf + Kr, 1.0);
    // Front and rear of the built car are equally stiff in roll, so both shares print as 50.0.
    EXPECT_EQ(famFigure(r, "Roll Stiffness Distribution (Front):  "), 50.0) << r;
    EXPECT_EQ(famFigure(r, "Roll Stiffness Distribution (Rear):   "), 50.0) << r;
    const double ratio = std::stod(o["steer_ratio"]);
    EXPECT_NEAR(famFigure(r, "Steering ratio at 0 degrees (Front):  "), ratio, 0.01 * ratio) << r;
    for (const char* w : {"FL", "FR"}) {
        EXPECT_EQ(famFigure(r, std::string("Kingpin Inclination Angle (") + w + "):  "), 0.0) << r;
        EXPECT_EQ(famFigure(r, std::string("Kingpin Castor Angle (") + w + "):       "), 0.0) << r;
    }
    /* the front wheels steer alike: the difference is their toe-in of 0.003 rad each */
    EXPECT_NEAR(famFigure(r, "Front Steer Angle Difference (+25 deg):  "), 0.006 * 57.29577951, 0.06) << r;
    EXPECT_NEAR(famFigure(r, "Front Steer Angle Difference (-25 deg):  "), 0.006 * 57.29577951, 0.06) << r;
}

/* Lateral WithTrail: each wheel's torque about z is -0.03 m times its lateral force. */
TEST_F(RigFamily, LateralWithTrail)
{
    on("LatComp");
    set("SPMM.LatComp.range", "-600 600");
    set("SPMM.LatComp.dFrc_dt", "600");
    // Variation 0 checks the torque that comes with the trail and variation 1 the signs in
    // anti-phase.
    configurator("SPMM.LatComp.N = 2\nSPMM.LatComp.0.Subtype = WithTrail_InPhase\n"
                 "SPMM.LatComp.1.Subtype = WithoutTrail_AntiPhase\n");
    LogCatcher log;
    ASSERT_EQ(SPMM_ModelCheck(sel), 0) << log.text();
    const FamDat d = dat("SPMM_LatComp_00");
    ASSERT_GT(d.rows, 5u);
    for (const char* w : {"lf", "rf", "lr", "rr"}) {
        const auto& fy = d[std::string(w) + "fy"];
        const auto& mz = d[std::string(w) + "mz"];
        ASSERT_EQ(fy.size(), mz.size());
        // At 600 N the torque is -18 Nm; the tolerance grows with the force to 0.007 Nm there.
        for (size_t k = 0; k < fy.size(); k++)
            EXPECT_NEAR(mz[k], -0.03 * fy[k], 1e-3 + 1e-5 * std::fabs(fy[k])) << w << k;
        EXPECT_NEAR(famMax(fy), 600, 1.0) << w;
    }
    /* anti-phase: the right wheels against the left, no torque */
    const FamDat a = dat("SPMM_LatComp_01");
    ASSERT_GT(a.rows, 5u);
    // The left front wheel is the reference: its force returns with the same sign at the left rear
    // and negated on the right.
    for (size_t k = 0; k < a.rows; k++) {
        EXPECT_NEAR(a["rffy"][k], -a["lffy"][k], 1e-2);
        EXPECT_NEAR(a["rrfy"][k], -a["lffy"][k], 1e-2);
        EXPECT_NEAR(a["lrfy"][k], a["lffy"][k], 1e-2);
        EXPECT_NEAR(a["lfmz"][k], 0.0, 1e-3);
    }
}

/* Longitudinal on RL and RR only: X is RL's force, FL and FR carry none and print 0.0. */
TEST_F(RigFamily, LongitudinalRearCarriers)
{
    on("LongComp");
    set("SPMM.LongComp.range", "-600 600");
    set("SPMM.LongComp.dFrc_dt", "600");
    configurator("SPMM.LongComp.N = 1\nSPMM.LongComp.0.Subtype = Braking\n"
                 "SPMM.LongComp.0.Config.WheelCarrier_FL_FR_RL_RR = 0 0 1 1\n");
    LogCatcher log;
    ASSERT_EQ(SPMM_ModelCheck(sel), 0) << log.text();
    const FamDat d = dat("SPMM_LongComp_00");
    ASSERT_GT(d.rows, 5u);
    // The moved coordinate has to come from a loaded wheel. With the front carriers off that is
    // RL, so the full range must appear in its force.
    EXPECT_NEAR(famMax(d["lrfx"]), 600, 1.0);
    EXPECT_NEAR(famMin(d["lrfx"]), -600, 1.0);
    EXPECT_NEAR(famMax(d["rrfx"]), 600, 1.0);
    for (size_t k = 0; k < d.rows; k++) {
        // The unloaded front carriers are held at a force of 0 throughout the motion.
        EXPECT_NEAR(d["lffx"][k], 0.0, 1e-6);
        EXPECT_NEAR(d["rffx"][k], 0.0, 1e-6);
    }
    const std::string r = results();
    EXPECT_NE(r.find("\nLongitudinal: Braking\n\n"), std::string::npos) << r;
    EXPECT_NE(r.find("Anti-Dive Force Tangent (FL): 0.0 deg\n"), std::string::npos) << r;
    EXPECT_NE(r.find("Anti-Dive Force Tangent (FR): 0.0 deg\n"), std::string::npos) << r;
    // With the carriers 0 0 1 1 the variant text gains "(Rear)", which it does not carry when all
    // four are loaded.
    EXPECT_NE(info("SPMM_LongComp_00").find("SPMM.VariantStr = ARB PAS B (Rear)"), std::string::npos);
}

} // namespace
