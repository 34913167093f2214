// The Magic Formula kinds: forces and moments against the independent oracle's table, the
// published anchor figures, the checks and messages of New, what New leaves in the data set,
// use modes, ranges, friction, relaxation, quantities and the property file's change check.
#include "tire/TireMF.h"
#include "tire/TireMFIdentities.h"

#include "base/Log.h"
#include "base/Model.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "tire/TireStandStill.h"
#include "records/VehicleRecord.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace roadeval;

namespace {

/* A data set of the test files under a use mode: the rows of the step-equality tests. */
struct tDataSet {
    const char* kind;
    const char* name;
    const char* useMode;
};

const std::string kData = KS_TEST_DATA_DIR;

/* A road for the tires' evaluation handles; the kinds are registered once. */
struct MFTire : ::testing::Test {
    RoadPtr road{RoadNew()};
    std::vector<std::pair<const tModelClassDescr*, void*>> made;

    static void SetUpTestSuite()
    {
        if (!Model_Lookup(ModelClass_Tire, "MF52")) {
            Tire_MF52_Register();
            Tire_MF61_Register();
        }
    }
    void SetUp() override
    {
        ASSERT_GE(addLink(road.get(), slopedStraight()).ObjId, 0);
        ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
        Env.Road = road.get();
    }
    void TearDown() override
    {
        for (auto& [d, inst] : made)
            drop(d, inst);
        Env.Road = nullptr;
    }
    static void drop(const tModelClassDescr* d, void* inst)
    {
        auto* tc = static_cast<tTireCommon*>(inst);
        TireCPMod_Delete(tc->CPMod);
        TireCommon_FreeRoad(tc);
        Model_DeleteFunc(d)(inst);
    }

    /* A data set of the test data with keys set on top. */
    static tInfo* dataSet(const std::string& name, const std::map<std::string, std::string>& keys)
    {
        tInfo* inf = InfoCreate();
        EXPECT_EQ(iReadFile(nullptr, inf, (kData + "/" + name).c_str(), "Tire"), 0) << name;
        for (const auto& [k, v] : keys)
            InfoSetString(inf, k.c_str(), v.c_str());
        return inf;
    }
    /* The kind's New on a data set (freed with the fixture); NULL when it fails. */
    tTireMF* make(const char* kind, tInfo* inf, int tireNo = 0, int side = 1, int twin = 0)
    {
        const tModelClassDescr* d = Model_Lookup(ModelClass_Tire, kind);
        auto* fn = Model_SlotFunc<void*(tInfo*, const char*, int, int, int)>(d, MODEL_SLOT_NEW);
        void* inst = fn(inf, kData.c_str(), tireNo, side, twin);
        if (inst)
            made.emplace_back(d, inst);
        return static_cast<tTireMF*>(inst);
    }
    tTireMF* make(const char* kind, const std::string& name,
                  const std::map<std::string, std::string>& keys = {})
    {
        tInfo* inf = dataSet(name, keys);
        tTireMF* mf = make(kind, inf);
        InfoDestroy(inf);
        return mf;
    }
    static int calc(tTireMF* mf, tTireIF& IF, double dt)
    {
        const tModelClassDescr* d = Model_Lookup(ModelClass_Tire, mf->FitType == 61 ? "MF61" : "MF52");
        return Model_CalcFunc(d)(mf, &IF, dt);
    }
    /* Rolling straight on a level road: load, speed, slip, slip angle, inclination. */
    static tTireIF rolling(const tTireMF* mf, double Fz, double vx, double kappa, double alpha,
                           double gamma = 0, int mode = TireCalcModelCheck)
    {
        tTireIF IF{};
        IF.TireCalcMode = mode;
        IF.Frc_W[2] = Fz;
        IF.rLoaded = mf->c.UNLOADED_RADIUS - Fz / mf->Cz;
        IF.P_v0_W[0] = vx;
        IF.P_v0_W[1] = std::fabs(vx) * std::tan(alpha);
        IF.Nev_0[2] = 1;
        IF.muRoad = 1;
        IF.InclinAngle = gamma;
        const double Re = mf->FreeRadius -
                          mf->c.FNOMIN / mf->Cz *
                              (mf->c.FREFF * Fz / mf->c.FNOMIN +
                               mf->c.DREFF * std::atan(mf->c.BREFF * Fz / mf->c.FNOMIN));
        IF.Rim_rotv = (vx + kappa * std::fabs(vx)) / Re;
        return IF;
    }
};

bool near(double got, double want)
{
    return std::fabs(got - want) <= std::max(1e-6 * std::fabs(want), 1e-3);
}

/* The outputs of two tires' steps, bit for bit; what names the step in a failure. */
void expectSameOutputs(const tTireMF* a, const tTireIF& ia, const tTireMF* b, const tTireIF& ib,
                       const std::string& what)
{
    const double ga[] = {ia.Frc_W[0], ia.Frc_W[1], ia.Frc_W[2], ia.Trq_W[0], ia.Trq_W[1],
                         ia.Trq_W[2], ia.Slp, ia.Alpha, ia.TurnSlp, ia.rBelt_eff,
                         a->Dx, a->Dy, a->Kxk, a->Kya, a->kSpin};
    const double gb[] = {ib.Frc_W[0], ib.Frc_W[1], ib.Frc_W[2], ib.Trq_W[0], ib.Trq_W[1],
                         ib.Trq_W[2], ib.Slp, ib.Alpha, ib.TurnSlp, ib.rBelt_eff,
                         b->Dx, b->Dy, b->Kxk, b->Kya, b->kSpin};
    for (size_t j = 0; j < std::size(ga); j++)
        ASSERT_EQ(std::memcmp(&ga[j], &gb[j], sizeof(double)), 0)
            << what << " output " << j << ": " << ga[j] << " vs " << gb[j];
}

/* Steps two tires of one data set through the same n states, standing and rolling by turns
 * (signed slips, camber, a road friction off the data set's, model check steps), and expects
 * the same bits from both; what names the set in a failure. */
void expectSameSteps(tTireMF* a, tTireMF* b, int n, uint64_t seed, const std::string& what)
{
    uint64_t state = seed;
    auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(state >> 11) * 0x1p-53;   /* [0, 1) */
    };
    auto sgnd = [&](double x) { return next() < 0.5 ? -x : x; };
    for (int i = 0; i < n; i++) {
        const bool standing = i % 2 == 0;
        const double vx = standing ? sgnd(1e-7 * next()) : sgnd(40 * next());
        const double slip = standing ? 1e-8 : 0.3, gamma = i % 5 == 0 ? -0.0 : sgnd(0.1 * next());
        tTireIF ia = MFTire::rolling(a, 500 + 8000 * next(), vx, sgnd(slip * next()), sgnd(slip * next()),
                                     gamma, i % 7 == 0 ? TireCalcModelCheck : TireCalcSim);
        ia.Rim_turnv = sgnd(next());
        ia.muRoad = i % 3 == 0 ? 0.6 : 1;
        tTireIF ib = ia;
        ASSERT_EQ(MFTire::calc(a, ia, 0.001), 0);
        ASSERT_EQ(MFTire::calc(b, ib, 0.001), 0);
        ASSERT_NO_FATAL_FAILURE(expectSameOutputs(a, ia, b, ib, what + " step " + std::to_string(i)));
    }
}

/* Both tires stepped from rest over loads, speeds and rotations of either zero, infinite, NaN or
 * beyond the ranges. */
void expectSameSpecialSteps(tTireMF* a, tTireMF* b, std::initializer_list<double> speeds,
                            std::initializer_list<double> loads, const std::string& what)
{
    const double inf = INFINITY, nan = NAN;
    int n = 0;
    for (double vx : speeds)
        for (double Fz : loads)
            for (double rotv : {0.0, -0.0, 10.0, inf, nan}) {
                for (tTireMF* mf : {a, b})
                    mf->kappaS = mf->alphaS = 0;
                tTireIF ia = MFTire::rolling(a, 4000, 3, 0.01, 0.02, 0.01, TireCalcSim);
                ia.Frc_W[2] = Fz;
                ia.P_v0_W[0] = vx;
                ia.Rim_rotv = rotv;
                tTireIF ib = ia;
                ASSERT_EQ(MFTire::calc(a, ia, 0.001), 0);
                ASSERT_EQ(MFTire::calc(b, ib, 0.001), 0);
                ASSERT_NO_FATAL_FAILURE(
                    expectSameOutputs(a, ia, b, ib, what + "special " + std::to_string(n)));
                n++;
            }
}

TEST_F(MFTire, MatchesTheOracleTable)
{
    const auto rows = fixtureRows("mf_oracle.txt");
    ASSERT_GT(rows.size(), 1000u);
    tTireMF* mf = nullptr;
    std::string group;
    int checked = 0;
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 21u);
        if (r[3] != group) {
            group = r[3];
            const bool v61 = r[0].rfind("MF61", 0) == 0;
            mf = make(v61 ? "MF61" : "MF52", r[0], {{"Model.USE_MODE", r[1]}});
            ASSERT_NE(mf, nullptr) << r[0];
        }
        double v[9];   /* p, muRoad, Fz, rLoaded, vx, vy, Omega, turn speed, inclination */
        for (int i = 0; i < 9; i++)
            v[i] = std::stod(r[4 + i]);
        tTireIF IF{};
        IF.TireCalcMode = std::stoi(r[2]);
        mf->Press = v[0];
        IF.muRoad = v[1];
        IF.Frc_W[2] = v[2];
        IF.rLoaded = v[3];
        IF.P_v0_W[0] = v[4];
        IF.P_v0_W[1] = v[5];
        IF.Rim_rotv = v[6];
        IF.Rim_turnv = v[7];
        IF.InclinAngle = v[8];
        IF.Nev_0[2] = 1;
        calc(mf, IF, 0.001);
        const double My = IF.vBelt >= 0 ? -IF.Trq_W[1] : IF.Trq_W[1];
        const double got[] = {IF.Frc_W[2], IF.Slp,      IF.Alpha,   IF.Frc_W[0],
                              IF.Frc_W[1], IF.Trq_W[0], My,         IF.Trq_W[2]};
        const char* names[] = {"Fz", "kappa", "alpha", "Fx", "Fy", "Mx", "My", "Mz"};
        for (int i = 0; i < 8; i++) {
            const double want = std::stod(r[13 + i]);
            EXPECT_TRUE(near(got[i], want))
                << names[i] << " got " << got[i] << " want " << want << " in " << r[0]
                << " use mode " << r[1] << " mode " << r[2] << " p " << r[4] << " Fz " << r[6];
        }
        checked++;
    }
    EXPECT_EQ(checked, static_cast<int>(rows.size()));
}

/* The published figures: pure slip at the nominal load with only the main coefficients. */
TEST_F(MFTire, PureSlipAnchors)
{
    std::map<std::string, std::string> keys = {{"Model.USE_MODE", "3"}, {"Range.Consider", "0"}};
    for (const char* k : {"PCX1", "PDX1", "PDX2", "PDX3", "PEX1", "PEX2", "PEX3", "PEX4", "PKX1",
                          "PKX2", "PKX3", "PHX1", "PHX2", "PVX1", "PVX2"})
        keys[std::string("Long.") + k] = "0";
    for (const char* k : {"PCY1", "PDY1", "PDY2", "PDY3", "PEY1", "PEY2", "PEY3", "PEY4", "PKY1",
                          "PKY2", "PKY3", "PHY1", "PHY2", "PHY3", "PVY1", "PVY2", "PVY3", "PVY4"})
        keys[std::string("Lat.") + k] = "0";
    keys["Long.PCX1"] = "1.65";
    keys["Long.PDX1"] = "1.2";
    keys["Long.PKX1"] = "21.7";
    keys["Lat.PCY1"] = "1.3";
    keys["Lat.PDY1"] = "1";
    keys["Lat.PKY1"] = "-20";
    keys["Lat.PKY2"] = "1.5";
    tTireMF* mf = make("MF52", "MF52_Demo", keys);
    ASSERT_NE(mf, nullptr);

    tTireIF IF = rolling(mf, 4000, 20, 0.05, 0);
    calc(mf, IF, 0.001);
    EXPECT_NEAR(mf->Kxk / (1.65 * mf->Dx), 10.959596, 1e-6);
    EXPECT_NEAR(IF.Frc_W[0], 3532.76, 0.01);

    IF = rolling(mf, 4000, 20, 0, 0.05);
    calc(mf, IF, 0.001);
    EXPECT_NEAR(mf->Kya, -73846.15, 0.01);
    EXPECT_NEAR(IF.Frc_W[1], -2876.88, 0.01);
}

TEST_F(MFTire, NewChecksAndMessages)
{
    struct Case {
        const char* kind;
        const char* dataSet;
        std::map<std::string, std::string> keys;
        const char* message;   /* nullptr: New succeeds */
    } cases[] = {
        {"MF52", "MF52_Demo", {{"Model.FITTYP", "5"}}, nullptr},
        {"MF52", "MF52_Demo", {{"FileIdent", "Kestrion-Tire-MF52 2"}}, nullptr},
        {"MF61", "MF61_Demo", {{"Model.FITTYP", "6"}},
         "Tire 0 MF61: Wrong fit type (got 6, expected 61)"},
        {"MF52", "MF52_Demo", {{"FileIdent", "Kestrion-Tire-MF61 1"}},
         "Tire 0 MF52: Wrong Kind (got 'MF61', expected 'MF52')"},
        {"MF52", "MF52_Demo", {{"FileIdent", "Kestrion-Tire-MF52 4"}},
         "Tire 0 MF52: Wrong version (got 'Kestrion-Tire-MF52 4', expected 'Kestrion-Tire-MF52 3')"},
        {"MF52", "MF52_Demo", {{"FileIdent", "Quux"}},
         "Tire 0 MF52: Wrong syntax in tire kind information (FileIdent=Quux)"},
        {"MF52", "MF52_Demo", {{"Model.PROPERTY_FILE_FORMAT", "MF_06"}},
         "Tire 0 MF52: Unsupported property file format 'MF_06'"},
        {"MF52", "MF52_Demo", {{"Model.USE_MODE", "15"}, {"Model.VXLOW", "0"}},
         "Tire 0 MF52: 'Model.VXLOW' must be positive"},
        {"MF52", "MF52_Demo", {{"Model.USE_MODE", "14"}, {"Model.VXLOW", "0"}}, nullptr},
        {"MF52", "MF52_Demo", {{"Vertical.FNOMIN", "0"}}, "Tire 0 MF52: 'Vertical.FNOMIN' must be positive"},
        {"MF52", "MF52_Demo", {{"Scale.LMUY", "0"}}, "Tire 0 MF52: 'Scale.LMUY' isn't allowed to be zero"},
        {"MF52", "MF52_Demo", {{"muRoad", "0"}}, "Tire 0 MF52: 'muRoad' must be positive"},
        {"MF61", "MF61_Demo", {{"Model.LONGVL", "0"}}, "Tire 0 MF61: 'Model.LONGVL' isn't allowed to be zero"},
        {"MF52", "MF52_Demo", {{"AdamsPropertyFile", "NoSuch.tir"}},
         "Tire MagicFormula: File "},
        {"MF52", "MF52_Demo", {{"StandStill.DampSide", "0"}},
         "Damping of the standstill model must be positive."},
    };
    for (const Case& c : cases) {
        LogCatcher log;
        tInfo* inf = dataSet(c.dataSet, c.keys);
        tTireMF* mf = make(c.kind, inf);
        InfoDestroy(inf);
        Log_Flush();
        if (!c.message) {
            EXPECT_NE(mf, nullptr) << LogCatcher::text();
        } else {
            EXPECT_EQ(mf, nullptr) << c.message;
            EXPECT_TRUE(log.has(c.message)) << LogCatcher::text();
        }
    }
}

/* A property file without the free radius: the data set's file is named. */
TEST_F(MFTire, MissingRadiusNamesTheDataSet)
{
    char tmpl[] = "/tmp/ks_mf_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    {
        std::ifstream in(kData + "/Kes205_55R16.tir");
        std::ofstream out(dir + "/NoRadius.tir");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("UNLOADED_RADIUS", 0) != 0)
                out << line << "\n";
        std::ofstream(dir + "/Tire") << "#QUORVANT1 - Do not remove this line!\n"
                                        "FileIdent = Kestrion-Tire-MF52 3\n"
                                        "AdamsPropertyFile = " << dir << "/NoRadius.tir\n";
    }
    tInfo* inf = InfoCreate();
    ASSERT_EQ(iReadFile(nullptr, inf, (dir + "/Tire").c_str(), "Tire"), 0);
    LogCatcher log;
    EXPECT_EQ(make("MF52", inf), nullptr);
    Log_Flush();
    EXPECT_TRUE(log.has("Tire 0 MF52: Initialization failed, file '" + dir + "/Tire'"))
        << LogCatcher::text();
    InfoDestroy(inf);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(MFTire, NewPublishesTheDimensions)
{
    tInfo* inf = dataSet("MF52_Demo", {});
    tTireMF* mf = make("MF52", inf);
    ASSERT_NE(mf, nullptr);
    EXPECT_NEAR(iGetDoubleDef(inf, "KinRollRadius", 0), 0.307198, 1e-6);
    EXPECT_EQ(iGetDoubleDef(inf, "Radial.Stiffness", 0), 210000);
    EXPECT_EQ(iGetDoubleDef(inf, "NomRadius", 0), 0.316);
    EXPECT_EQ(iGetDoubleDef(inf, "FLoadMax", 0), 4000);
    EXPECT_NEAR(mf->Common.KinRollRadius, 0.307198, 1e-6);
    EXPECT_EQ(mf->Common.RadialStiffness, 210000);
    EXPECT_EQ(mf->Common.RadialDamping, 50);
    EXPECT_STREQ(iGetStringDef(inf, "FileIdent", ""), "Kestrion-Tire-MagicFormula\t2");
    InfoDestroy(inf);

    /* 6.1: stiffness at the inflation pressure, free radius scaled by Q_RE0 */
    inf = dataSet("MF61_Demo", {});
    mf = make("MF61", inf);
    ASSERT_NE(mf, nullptr);
    EXPECT_NEAR(iGetDoubleDef(inf, "Radial.Stiffness", 0), 210000 * (1 + 0.7 * 0.1), 1e-6);
    EXPECT_NEAR(iGetDoubleDef(inf, "NomRadius", 0), 0.316 * 0.998, 1e-9);
    EXPECT_NEAR(mf->Press, 2.2, 1e-12);
    InfoDestroy(inf);
}

TEST_F(MFTire, UseModeRangesAndFriction)
{
    /* use mode 10 is 11: longitudinal only, relaxed */
    tTireMF* mf = make("MF52", "MF52_Demo", {{"Model.USE_MODE", "10"}});
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(mf->Digit, 1);
    tTireIF IF = rolling(mf, 4000, 20, 0.05, 0.05, 0, TireCalcSim);
    calc(mf, IF, 0.001);
    EXPECT_EQ(IF.Frc_W[1], 0);
    EXPECT_EQ(IF.Trq_W[2], 0);
    EXPECT_GT(IF.Slp, 0);
    EXPECT_LT(IF.Slp, 0.01);   /* follows its relaxation length */

    /* the direction a use mode leaves out has no peak force and no stiffness, whatever the
     * instance held; the other direction has both */
    for (const char* useMode : {"1", "2"}) {
        mf = make("MF52", "MF52_Demo", {{"Model.USE_MODE", useMode}});
        ASSERT_NE(mf, nullptr);
        mf->Dx = mf->Dy = mf->Kxk = mf->Kya = 7;
        IF = rolling(mf, 4000, 20, 0.05, 0.05);
        calc(mf, IF, 0);
        const bool lon = useMode[0] == '1';
        EXPECT_EQ(mf->Dx == 0, !lon) << useMode;
        EXPECT_EQ(mf->Kxk == 0, !lon) << useMode;
        EXPECT_EQ(mf->Dy == 0, lon) << useMode;
        EXPECT_EQ(mf->Kya == 0, lon) << useMode;
    }

    /* ranges in degrees */
    mf = make("MF52", "MF52_Demo",
              {{"Units.ANGLE", "deg"}, {"Range.ALPMAX", "15"}, {"Range.ALPMIN", "-15"},
               {"Model.USE_MODE", "4"}});
    ASSERT_NE(mf, nullptr);
    EXPECT_NEAR(mf->c.ALPMAX, 0.26179938, 1e-8);
    IF = rolling(mf, 4000, 20, 0, 0.5);
    calc(mf, IF, 0);
    const double FyLimited = IF.Frc_W[1];
    EXPECT_NEAR(IF.Alpha, 0.5, 1e-12);   /* the output keeps the true slip angle */
    IF = rolling(mf, 4000, 20, 0, 0.26179938);
    calc(mf, IF, 0);
    EXPECT_NEAR(IF.Frc_W[1], FyLimited, 1e-6);

    /* road friction against the data set's */
    mf = make("MF52", "MF52_Demo", {{"Model.USE_MODE", "4"}});
    ASSERT_NE(mf, nullptr);
    IF = rolling(mf, 4000, 20, 0.05, 0.05);
    calc(mf, IF, 0);
    const double Dx = mf->Dx, Dy = mf->Dy;
    IF = rolling(mf, 4000, 20, 0.05, 0.05);
    IF.muRoad = 0.5;
    calc(mf, IF, 0);
    EXPECT_NEAR(mf->Dx, Dx / 2, 1e-9);
    EXPECT_NEAR(mf->Dy, Dy / 2, 1e-9);

    /* the load-and-speed rolling-resistance law */
    mf = make("MF52", "MF52_Demo", {{"Model.USE_MODE", "4"}, {"Roll.Kind", "TrqLoadVel"}});
    ASSERT_NE(mf, nullptr);
    IF = rolling(mf, 4000, 20, 0, 0);
    calc(mf, IF, 0);
    const double v = IF.vBelt * 3.6;
    const double My = std::pow(220, -0.5) * std::pow(4000, 1.04) * (0.1 + 2e-4 * v + 4e-7 * v * v) *
                      IF.rLoaded;
    EXPECT_NEAR(IF.Trq_W[1], -My, 1e-9);

    /* set-up phases carry no tire forces */
    IF = rolling(mf, 4000, 20, 0.05, 0.05, 0, TireCalcPrepModel);
    IF.Frc_W[0] = IF.Trq_W[2] = 7;
    calc(mf, IF, 0);
    EXPECT_EQ(IF.Frc_W[0], 0);
    EXPECT_EQ(IF.Trq_W[2], 0);
    EXPECT_EQ(mf->Fx, 0);
}

/* At zero slip and slip angle a rolling tire still gives the curves' shifts: ply steer,
 * conicity, camber thrust and the residual aligning moment. A standing tire has none of them; they
 * fade in with the raised cosine over VXLOW (1 m/s in this data set) and are whole from there on.
 * With shifts as small as these the curves are linear in them, so each force at zero slip scales
 * with the fade. */
TEST_F(MFTire, ShiftsAtZeroSlipFadeOutAtRest)
{
    tTireMF* mf = make("MF52", "MF52_Demo", {{"Model.USE_MODE", "4"}});
    ASSERT_NE(mf, nullptr);
    ASSERT_EQ(mf->c.VXLOW, 1);
    const double gamma = -0.02;
    auto zeroSlip = [&](double vx) {
        tTireIF IF = rolling(mf, 3000, vx, 0, 0, gamma, TireCalcSim);
        calc(mf, IF, 0);
        return std::array<double, 3>{IF.Frc_W[0], IF.Frc_W[1], IF.Trq_W[2]};
    };
    const auto whole = zeroSlip(1.0);
    for (int k = 0; k < 3; k++)
        EXPECT_GT(std::fabs(whole[k]), 1.0) << k;   /* N, N, Nm: the shifts are there when rolling */
    const auto fast = zeroSlip(3.0);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(fast[k], whole[k], 1e-9 * std::fabs(whole[k])) << k;
    const struct {
        double vx, fade;
    } cases[] = {{0.0, 0.0}, {0.25, 0.14644661}, {0.5, 0.5}, {0.75, 0.85355339}};
    for (const auto& c : cases) {
        const auto got = zeroSlip(c.vx);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(got[k], c.fade * whole[k], 0.01 * std::fabs(whole[k])) << c.vx << " " << k;
    }

    /* at rest the slip of the stand-still model still makes the force */
    tTireIF IF = rolling(mf, 3000, 0, 0, 0, gamma, TireCalcSim);
    IF.Rim_rotv = 0.01;
    calc(mf, IF, 0);
    EXPECT_GT(IF.Slp, 0);
    EXPECT_GT(IF.Frc_W[0], 10);
}

/* A static evaluation (dt 0) stands for the steady state: the relaxed slips equal the inputs,
 * whatever the states held before. */
TEST_F(MFTire, StaticEvaluationTakesTheSteadyRelaxedSlips)
{
    tTireMF* relaxed = make("MF52", "MF52_Demo", {{"Model.USE_MODE", "14"}});
    tTireMF* plain = make("MF52", "MF52_Demo", {{"Model.USE_MODE", "4"}});
    ASSERT_NE(relaxed, nullptr);
    ASSERT_NE(plain, nullptr);
    tTireIF IF = rolling(relaxed, 4000, 20, -0.02, 0.01, 0, TireCalcSim);
    calc(relaxed, IF, 0.001);   /* states part of the way */
    IF = rolling(relaxed, 4000, 20, 0.03, 0.02, 0, TireCalcSim);
    calc(relaxed, IF, 0);
    EXPECT_NEAR(IF.Slp, 0.03, 1e-12);
    EXPECT_NEAR(IF.Alpha, 0.02, 1e-12);
    tTireIF ref = rolling(plain, 4000, 20, 0.03, 0.02, 0, TireCalcSim);
    calc(plain, ref, 0);
    EXPECT_NEAR(IF.Frc_W[0], ref.Frc_W[0], 1e-9);
    EXPECT_NEAR(IF.Frc_W[1], ref.Frc_W[1], 1e-9);
}

/* Below v_zero with the ramp every time constant is t_zero; without it L / v_switch. */
TEST_F(MFTire, RelaxationTimeConstants)
{
    const double dt = 0.001;
    for (int ramp : {0, 1}) {
        tTireMF* mf = make("MF52", "MF52_Demo",
                           {{"Model.USE_MODE", "14"}, {"RelaxL2T.WithRamp", std::to_string(ramp)},
                            {"RelaxL2T.t_zero", "0.02"}});
        ASSERT_NE(mf, nullptr);
        tTireIF IF = rolling(mf, 4000, 3, 0.05, 0.05, 0, TireCalcSim);
        calc(mf, IF, dt);
        const double sa = mf->c.PTY1 * std::sin(2 * std::atan(4000 / (mf->c.PTY2 * 4000))) *
                          (1 - mf->c.PKY3 * 0) * 0.316;
        const double tau = ramp ? 0.02 : sa / 10;
        EXPECT_NEAR(IF.Alpha, 0.05 * dt / (tau + dt), 1e-9) << ramp;
    }
}

/* A wheel released from a lock, on a road held at speed, against the oracle's table of
 * speeds, frictions and remaining brake torques: the lag holds no more deflection than the
 * sliding patch carries and lets go of a deflection the wheel's slip has turned against, so the
 * wheel comes up to the road's speed and little further, where the plain lag ran it on to several
 * times the road speed, its tire driving. A rolling wheel braked into a lock: its force comes to
 * the sliding force, as without the lag. And one braked by a torque the road holds settles, where
 * the plain lag kept its force swinging by 160 to 380 N. */
/* The slope the step keeps for the next one's slip lag (SlipSlope) is the pure-slip Fx curve's
 * slope at the step's slip over its slope at zero slip (its shift included): against central
 * differences of the step's own force, in the linear range, near the peak on either side and
 * past it, at three loads. */
TEST_F(MFTire, KeptSlipSlopeIsTheForceCurvesSlope)
{
    tTireMF* mf = make("MF52", "MF52_Demo");
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(mf->SlipSlope, 1.0);   /* before the first step: the plain lag */
    const auto fxAt = [&](double Fz, double kappa, double* slip, double* slope) {
        tTireIF IF = rolling(mf, Fz, 20.0, kappa, 0);
        EXPECT_EQ(calc(mf, IF, 0), 0);
        *slip = IF.Slp;
        if (slope)
            *slope = mf->SlipSlope;
        return IF.Frc_W[0];
    };
    const auto fdSlope = [&](double Fz, double kappa) {
        constexpr double h = 1e-6;
        double k0, k1;
        const double f0 = fxAt(Fz, kappa - h, &k0, nullptr), f1 = fxAt(Fz, kappa + h, &k1, nullptr);
        return (f1 - f0) / (k1 - k0);
    };
    const double slips[] = {-0.6, -0.15, -0.09, -0.02, 0.004, 0.04, 0.1, 0.3};
    for (const double Fz : {2000.0, 4000.0, 7000.0}) {
        const double dfz = (Fz - mf->Fz0p) / mf->Fz0p;
        const double SHx = (mf->c.PHX1 + mf->c.PHX2 * dfz) * mf->c.LHX;
        const double atZero = fdSlope(Fz, -SHx);
        ASSERT_GT(atZero, 0);
        bool pastPeak = false, linear = false;
        for (const double kappa : slips) {
            SCOPED_TRACE(testing::Message() << "Fz " << Fz << " kappa " << kappa);
            double slip, kept;
            fxAt(Fz, kappa, &slip, &kept);
            ASSERT_NEAR(slip, kappa, 1e-9);
            EXPECT_NEAR(kept, fdSlope(Fz, kappa) / atZero, 1e-6);
            pastPeak |= kept < 0;
            linear |= kept > 0.95;
        }
        EXPECT_TRUE(pastPeak && linear);
    }
}

TEST_F(MFTire, WheelReleasedFromALockKeepsToTheRoad)
{
    const auto rows = fixtureRows("mf_release.txt");
    ASSERT_GT(rows.size(), 1500u);
    constexpr double Fz = 5000, J = 1.0, dt = 0.001;
    int cases = 0, locks = 0, holds = 0;
    for (size_t i = 0; i < rows.size();) {
        const bool hold = rows[i][0] == "hold";
        const bool lock = hold || rows[i][0] == "lock";
        ASSERT_TRUE(lock || rows[i][0] == "case") << rows[i][0];
        const double vx = std::stod(rows[i][1]), mu = std::stod(rows[i][2]);
        const double tb = std::stod(rows[i][3]), want = std::stod(rows[i][4]);
        const std::string what = rows[i][0] + " vx " + rows[i][1] + " mu " + rows[i][2] + " Tb " + rows[i][3];
        tTireMF* mf = make("MF52", "MF52_Demo");
        ASSERT_NE(mf, nullptr);
        const double Tb = tb * mu * Fz * mf->c.UNLOADED_RADIUS;
        /* locked, or rolling freely, the lag caught up: a static evaluation */
        tTireIF IF = rolling(mf, Fz, vx, lock ? 0 : -1, 0, 0, TireCalcSim);
        IF.muRoad = mu;
        double Om = IF.Rim_rotv;
        calc(mf, IF, 0);
        ASSERT_NEAR(IF.Slp, lock ? 0 : -1, 1e-12) << what;
        double worst = 0, fxMax = 0, fxLo = 1e9, fxHi = -1e9;
        const int n_end = hold ? 1000 : lock ? 600 : 400;
        for (int n = 0; n < n_end; n++) {
            IF = rolling(mf, Fz, vx, 0, 0, 0, TireCalcSim);
            IF.muRoad = mu;
            IF.Rim_rotv = Om;
            calc(mf, IF, dt);
            if (n % 5 == 0) {
                const auto& r = rows[++i];
                ASSERT_EQ(r.size(), 4u) << what << " t " << n * dt;
                EXPECT_NEAR(Om, std::stod(r[1]), 1e-6 * vx / 0.3) << what << " t " << r[0];
                EXPECT_NEAR(IF.Slp, std::stod(r[2]), 1e-7) << what << " t " << r[0];
                EXPECT_NEAR(IF.Frc_W[0], std::stod(r[3]), 1e-4 * Fz) << what << " t " << r[0];
                if (n >= n_end - 5 - 500) {
                    fxLo = std::min(fxLo, IF.Frc_W[0]);
                    fxHi = std::max(fxHi, IF.Frc_W[0]);
                }
            }
            worst = std::max(worst, IF.vBelt / vx);
            if (IF.vBelt > vx)
                fxMax = std::max(fxMax, IF.Frc_W[0]);
            Om = std::max(0.0, Om + dt * (-IF.rLoaded * IF.Frc_W[0] + IF.Trq_W[1] - Tb) / J);
        }
        i++;
        if (hold) {
            EXPECT_NEAR(fxHi - fxLo, want, 1e-3) << what;
            EXPECT_LT(fxHi - fxLo, 0.02 * mu * Fz) << what;
            EXPECT_GT(Om, 0) << what;
            holds++;
            continue;
        }
        if (lock) {
            EXPECT_EQ(Om, 0) << what;
            EXPECT_NEAR(IF.Frc_W[0], want, 1e-6 * Fz) << what;
            locks++;
            continue;
        }
        EXPECT_NEAR(worst, want, 1e-6) << what;
        EXPECT_LE(worst, 1.1) << what;
        /* a wheel faster than the road is braked by its tire, never driven on */
        EXPECT_GE(fxMax, 0) << what;
        cases++;
    }
    EXPECT_EQ(cases, 24);
    EXPECT_EQ(locks, 4);
    EXPECT_EQ(holds, 8);
}

TEST_F(MFTire, QuantitiesTwinsAndPressure)
{
    ASSERT_EQ(DDict_Init(), 0);
    const tModelClassDescr* d61 = Model_Lookup(ModelClass_Tire, "MF61");
    /* each tire reads its own data set: the property file replaces the identity */
    tInfo* infTwin = dataSet("MF61_Demo", {});
    tInfo* infFL = dataSet("MF61_Demo", {});
    tTireMF* twin = make("MF61", infTwin, 2, 1, 1);
    tTireMF* fl = make("MF61", infFL, 0, 1, 0);
    InfoDestroy(infTwin);
    InfoDestroy(infFL);
    ASSERT_NE(twin, nullptr);
    ASSERT_NE(fl, nullptr);
    Model_DeclQuantsFunc(d61)(twin);
    Model_DeclQuantsFunc(d61)(fl);
    ASSERT_NE(DDictFind("MFTire.RL.Twin.Dx"), nullptr);
    ASSERT_NE(DDictFind("MFTire.FL.Dy"), nullptr);
    tDDictEntry* press = DDictFind("MFTire.FL.Press");
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->Place, DVA_IO_In);
    EXPECT_EQ(press->Addr, &fl->Press);

    tTireIF IF = rolling(fl, 4000, 20, 0.05, 0.05, 0, TireCalcSim);
    calc(fl, IF, 0.001);
    const double Fz22 = IF.Frc_W[2];
    ASSERT_EQ(DVA_WriteQuantValue(press, 2.6), 0);
    DVA_ApplyAtPlace(DVA_IO_In);
    EXPECT_EQ(fl->Press, 2.6);
    IF = rolling(fl, 4000, 20, 0.05, 0.05, 0, TireCalcSim);
    calc(fl, IF, 0.001);
    EXPECT_GT(IF.Frc_W[2], Fz22 * 1.05);   /* stiffer at the higher pressure */

    /* after Delete the names stay and point away from the freed tire */
    drop(d61, twin);
    made.erase(made.begin());
    tDDictEntry* dx = DDictFind("MFTire.RL.Twin.Dx");
    ASSERT_NE(dx, nullptr);
    EXPECT_EQ(*static_cast<double*>(dx->Addr), 0);
    DVA_ReleaseAll();
    DDict_Cleanup();
}

/* The terms of the pressure and the road friction are kept between steps: a tire that keeps
 * them gives, bit for bit, what one forming them anew in every step gives, through changes of
 * the pressure (also back to a value seen before), of the friction and of the sign of a zero. */
TEST_F(MFTire, KeptPressureAndFrictionTermsFollowEveryChange)
{
    tTireMF* kept = make("MF61", "MF61_Demo");
    tTireMF* fresh = make("MF61", "MF61_Demo");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(fresh, nullptr);
    const double nom = kept->c.NOMPRES;
    const struct {
        double p, mu;
    } steps[] = {{nom, 1},        {nom, 1},   {2.6, 1},    {2.6, 0.7}, {nom, 0.7},
                 {nom * 1.5, 0.0}, {nom, -0.0}, {nom, 0.0}, {2.6, 0.7}, {2.6, 0.7}};
    int i = 0;
    for (const auto& st : steps) {
        tTireIF a = rolling(kept, 4000 + 100 * i, 20, 0.05, 0.04, 0.01, TireCalcSim);
        a.muRoad = st.mu;
        tTireIF b = a;
        kept->Press = fresh->Press = st.p;
        fresh->slow.valid = 0;
        ASSERT_EQ(calc(kept, a, 0.001), 0);
        ASSERT_EQ(calc(fresh, b, 0.001), 0);
        const double ga[] = {a.Frc_W[0], a.Frc_W[1], a.Frc_W[2], a.Trq_W[0], a.Trq_W[1], a.Trq_W[2],
                             a.rBelt_eff, kept->Dx, kept->Dy, kept->Kya};
        const double gb[] = {b.Frc_W[0], b.Frc_W[1], b.Frc_W[2], b.Trq_W[0], b.Trq_W[1], b.Trq_W[2],
                             b.rBelt_eff, fresh->Dx, fresh->Dy, fresh->Kya};
        for (size_t j = 0; j < std::size(ga); j++)
            EXPECT_EQ(std::memcmp(&ga[j], &gb[j], sizeof(double)), 0)
                << "step " << i << " output " << j << ": " << ga[j] << " vs " << gb[j];
        i++;
    }
    /* the step at the higher pressure did change the forces */
    tTireIF lo = rolling(kept, 4000, 20, 0.05, 0.04, 0.01, TireCalcSim), hi = lo;
    kept->Press = nom;
    calc(kept, lo, 0);
    kept->Press = nom * 1.5;
    calc(kept, hi, 0);
    EXPECT_NE(lo.Frc_W[1], hi.Frc_W[1]);
}

/* The library rounds atan, sin and cos below 2^-27, atan2 of such a quotient by a power of two
 * up to 1, and exp below 2^-54 the way their series say (x, x, 1, y / x, 1): the stand-still
 * model skips the last two calls for a standing tire's slips. A walk over the whole range down to the subnormals,
 * both signs and the neighbours of the bounds. */
TEST(MFTinyArgs, LibraryGivesTheSeriesValues)
{
    uint64_t state = 0x9e3779b97f4a7c15u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    auto below = [&](int maxExp) {   /* magnitude below 2^maxExp, spread over the exponents */
        const double m = 1 + static_cast<double>(next() >> 12) * 0x1p-52;   /* [1, 2) */
        const int e = -1074 + static_cast<int>(next() % static_cast<uint64_t>(1074 + maxExp));
        const double x = std::ldexp(m, e - 1);
        return (next() & 1) ? -x : x;
    };
    std::vector<double> xs = {0.0, -0.0, 0x1p-1074, -0x1p-1074, std::nextafter(0x1p-27, 0.0),
                              -std::nextafter(0x1p-27, 0.0)};
    for (int i = 0; i < 400000; i++)
        xs.push_back(below(-27));
    long bad = 0;
    for (double x : xs) {
        if (!(std::fabs(x) < 0x1p-27))
            continue;
        const double a = std::atan(x), sn = std::sin(x), cs = std::cos(x);
        bad += std::memcmp(&a, &x, sizeof x) != 0;
        bad += std::memcmp(&sn, &x, sizeof x) != 0;
        bad += cs != 1.0;
        for (int k = 0; k <= 10; k++) {   /* y / 2^-k with the same quotient */
            const double y = std::ldexp(x, -k);
            if (y == 0 && x != 0)
                continue;
            const double q = y * std::ldexp(1.0, k), at = std::atan2(y, std::ldexp(1.0, -k));
            bad += std::memcmp(&at, &q, sizeof q) != 0;
        }
        const double e = std::ldexp(x, -27);
        if (std::fabs(e) < 0x1p-54)
            bad += std::exp(e) != 1.0;
    }
    EXPECT_EQ(bad, 0);
    /* and the bounds are where the series stop rounding away */
    EXPECT_NE(std::cos(0x1p-26), 1.0);
    EXPECT_NE(std::exp(-0x1p-53), 1.0);
}

/* The step's identities cos(atan x) = 1 / sqrt(1 + x^2) and sin(2 atan x) = 2x / (1 + x^2) over
 * zeros, subnormals, tiny, ordinary, huge and non-finite x of both signs: within 2 ulp of the
 * closed forms in long double (whose range holds every square), to the bit where the library
 * calls round exactly (zeros and tiny x) and NaN for NaN. Against the library calls within 2 ulp
 * up to |x| = 1; beyond, the calls lose about |x| ulp (atan's rounding next to pi/2 comes out
 * of a cosine or sine near zero), so there the identity is the more accurate one and the bound
 * widens by that. Past |x| ~ 1e154 the square overflows and both give 0, as at +-inf, their
 * limit (the calls leave ~1e-16 there). */
TEST(MFIdentities, MatchTheClosedFormsAndTheLibraryCalls)
{
    constexpr double ulp = 0x1p-52;
    const double inf = HUGE_VAL;
    const double xs[] = {0.0,     -0.0,    0x1p-1074, -0x1p-1060, 1e-300, -1e-20, 1e-8,
                         -1e-3,   0.5,     -0.9,      1.0,        -1.0,   3.0,    -10.0,
                         1e3,     -1e8,    1e20,      -1e150,     1e154,  1e155,  -1e300,
                         1.7e308, inf,     -inf};
    for (const double x : xs) {
        SCOPED_TRACE(testing::Message() << "x " << x);
        const double c = tiremf::cosAtan(x), sn = tiremf::sin2Atan(x);
        const long double xl = x, sq = xl * xl;
        const bool overflow = !std::isfinite(x * x);   // past about 1.34e154
        if (overflow) {
            EXPECT_EQ(c, 0.0);
            EXPECT_EQ(sn, 0.0);
            EXPECT_EQ(std::signbit(sn), std::signbit(x));
            if (std::isfinite(x)) {   // the true values are that small
                EXPECT_LT(1 / std::sqrt(static_cast<double>(1 + sq / 1e300) * 1e300), 1e-150);
                EXPECT_LT(std::fabs(static_cast<double>(2 * xl / (1 + sq))), 1e-150);
            }
            continue;
        }
        const double cRef = static_cast<double>(1 / sqrtl(1 + sq));
        const double sRef = static_cast<double>(2 * xl / (1 + sq));
        EXPECT_LE(std::fabs(c - cRef), 2 * ulp * cRef);
        EXPECT_LE(std::fabs(sn - sRef), 2 * ulp * std::fabs(sRef));
        const double cLib = std::cos(std::atan(x)), sLib = std::sin(2 * std::atan(x));
        const double widen = std::fabs(x) <= 1 ? 0 : 2 * std::fabs(x);
        EXPECT_LE(std::fabs(c - cLib), (2 + widen) * ulp * cLib);
        EXPECT_LE(std::fabs(sn - sLib), (2 + widen) * ulp * std::fabs(sLib));
        if (std::fabs(x) < 1e-8) {   // the calls round exactly here: the same bits
            EXPECT_EQ(std::memcmp(&c, &cLib, sizeof c), 0);
            EXPECT_EQ(std::memcmp(&sn, &sLib, sizeof sn), 0);
        }
    }
    const double nan = std::nan("");
    EXPECT_TRUE(std::isnan(tiremf::cosAtan(nan)));
    EXPECT_TRUE(std::isnan(tiremf::sin2Atan(nan)));
}

/* Within the tolerance of a faster version against the plain one: relative 1e-9, with an
 * absolute floor of the quantity's scale. */
bool withinTolerance(double got, double want, double scale)
{
    if (std::isnan(got) || std::isnan(want))
        return std::isnan(got) && std::isnan(want);
    return std::fabs(got - want) <= 1e-9 * std::max({std::fabs(got), std::fabs(want), scale});
}

/* The kind's step of several tires at once, as the car calls it: in groups of at most four
 * tires of one group key (Tire_SetGroups), in their order. */
int calcGroup(std::vector<tTireMF*> mfs, std::vector<tTireIF*> ifs, double dt)
{
    const tModelClassDescr* d = Model_Lookup(ModelClass_Tire, mfs[0]->FitType == 61 ? "MF61" : "MF52");
    auto* fn = Model_SlotFunc<int(void* const*, void* const*, int, double)>(d, TIRE_SLOT_CALCGROUP);
    std::vector<bool> done(mfs.size());
    for (size_t i = 0; i < mfs.size(); i++) {
        if (done[i])
            continue;
        std::vector<void*> insts, vIFs;
        for (size_t j = i; j < mfs.size() && insts.size() < TIRE_NLANES; j++)
            if (!done[j] && mfs[j]->Common.GroupKey == mfs[i]->Common.GroupKey) {
                done[j] = true;
                insts.push_back(mfs[j]);
                vIFs.push_back(ifs[j]);
            }
        if (const int r = fn(insts.data(), vIFs.data(), static_cast<int>(insts.size()), dt))
            return r;
    }
    return 0;
}

/* The steps of DemoCar's tires sampled from four demo runs (driving, standing, braking to a
 * stop, cornering), recorded once from the scalar step of one tire at a time: the tires stepped
 * side by side give the same within the tolerance, and so does a single tire's step.
 * With KS_TIRE_DEMO_STEPS_RECORD naming a file, the test is the fixture's recorder instead: it
 * writes the fixture there with each row's results made again by the single tire's step from the
 * row's inputs and state (for a change of the step that is meant to change them; the rows'
 * inputs and states stay as sampled), and checks nothing. */
TEST_F(MFTire, GroupStepMatchesTheRecordedDemoSteps)
{
    const char* record = std::getenv("KS_TIRE_DEMO_STEPS_RECORD");
    const auto rows = fixtureRows("mf_demo_steps.txt");
    ASSERT_GT(rows.size(), 1000u);
    constexpr int kIn = 16, kState = 27;
    /* the scale of each result: its largest magnitude over the recording */
    std::array<double, kState> scale{};
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), static_cast<size_t>(kIn + 2 * kState));
        for (int j = 0; j < kState; j++)
            scale[j] = std::max(scale[j], std::fabs(std::stod(r[kIn + kState + j])));
    }
    /* one tire per wheel and way of stepping, from the demo's data set (a left tire) */
    std::map<std::pair<int, bool>, tTireMF*> tires;
    auto tire = [&](int no, int side, bool grouped) {
        tTireMF*& mf = tires[{no, grouped}];
        if (!mf) {
            tInfo* inf = dataSet("MF52_Demo", {{"Side", "left"}});
            mf = make("MF52", inf, no, side);
            InfoDestroy(inf);
        }
        return mf;
    };
    /* a row's inputs and state into a tire and its interface */
    auto load = [&](const std::vector<std::string>& r, tTireMF* mf, tTireIF& IF) {
        double v[kIn + kState];
        for (int j = 0; j < kIn + kState; j++)
            v[j] = std::stod(r[j]);
        IF = tTireIF{};
        IF.TireCalcMode = static_cast<int>(v[3]);
        IF.rLoaded = v[4];
        std::copy(v + 5, v + 8, IF.P_v0_W);
        IF.Rim_rotv = v[8];
        IF.Rim_turnv = v[9];
        IF.InclinAngle = v[10];
        IF.muRoad = v[11];
        std::copy(v + 12, v + 15, IF.Nev_0);
        const double* st = v + kIn;
        std::copy(st, st + 3, IF.Frc_W);
        std::copy(st + 3, st + 6, IF.Trq_W);
        IF.Slp = st[6];
        IF.Alpha = st[7];
        IF.TurnSlp = st[8];
        IF.rBelt_eff = st[9];
        IF.vBelt = st[10];
        mf->Dx = st[11];
        mf->Dy = st[12];
        mf->Kxk = st[13];
        mf->Kya = st[14];
        mf->kappaS = st[15];
        mf->alphaS = st[16];
        mf->Fx = st[17];
        mf->Fy = st[18];
        tTireStandStill* ss = mf->Common.StandStill;
        ss->Mode = static_cast<int32_t>(st[19]);
        ss->zL = st[20];
        ss->zS = st[21];
        ss->zLp = st[22];
        ss->zSp = st[23];
        ss->FL = st[24];
        ss->FS = st[25];
        mf->SlipSlope = st[26];
        return v[2];   /* dt */
    };
    auto expectRow = [&](const std::vector<std::string>& r, const tTireMF* mf, const tTireIF& IF,
                         const std::string& what) {
        const tTireStandStill* ss = mf->Common.StandStill;
        const double got[kState] = {IF.Frc_W[0], IF.Frc_W[1], IF.Frc_W[2], IF.Trq_W[0], IF.Trq_W[1],
                                    IF.Trq_W[2], IF.Slp, IF.Alpha, IF.TurnSlp, IF.rBelt_eff, IF.vBelt,
                                    mf->Dx, mf->Dy, mf->Kxk, mf->Kya, mf->kappaS, mf->alphaS, mf->Fx,
                                    mf->Fy, static_cast<double>(ss->Mode), ss->zL, ss->zS, ss->zLp,
                                    ss->zSp, ss->FL, ss->FS, mf->SlipSlope};
        for (int j = 0; j < kState; j++) {
            const double want = std::stod(r[kIn + kState + j]);
            EXPECT_TRUE(withinTolerance(got[j], want, scale[j]))
                << what << " result " << j << ": " << got[j] << " against " << want;
        }
    };
    if (record != nullptr) {
        std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/mf_demo_steps.txt");
        std::ofstream outFile(record);
        for (std::string line; std::getline(in, line) && !line.empty() && line[0] == '#';)
            outFile << line << "\n";   /* the header */
        for (const auto& r : rows) {
            tTireMF* one = tire(std::stoi(r[0]), std::stoi(r[1]), false);
            tTireIF IF;
            const double dtOne = load(r, one, IF);
            ASSERT_EQ(calc(one, IF, dtOne), 0);
            const tTireStandStill* ss = one->Common.StandStill;
            const double got[kState] = {IF.Frc_W[0], IF.Frc_W[1], IF.Frc_W[2], IF.Trq_W[0], IF.Trq_W[1],
                                        IF.Trq_W[2], IF.Slp, IF.Alpha, IF.TurnSlp, IF.rBelt_eff, IF.vBelt,
                                        one->Dx, one->Dy, one->Kxk, one->Kya, one->kappaS, one->alphaS, one->Fx,
                                        one->Fy, static_cast<double>(ss->Mode), ss->zL, ss->zS, ss->zLp,
                                        ss->zSp, ss->FL, ss->FS, one->SlipSlope};
            for (int j = 0; j < kIn + kState; j++)
                outFile << r[j] << ' ';
            char num[40];
            for (int j = 0; j < kState; j++) {
                std::snprintf(num, sizeof num, "%.17g", got[j]);
                outFile << num << (j + 1 < kState ? " " : "\n");
            }
        }
        ASSERT_TRUE(outFile.good()) << record;
        GTEST_SKIP() << "the fixture recorded to " << record;
    }
    /* four recorded steps at a time through the group step, then each row alone */
    int checked = 0;
    for (size_t i0 = 0, n = 0; i0 < rows.size(); i0 += n) {
        /* up to four rows of one dt (the start's static evaluations have 0) */
        n = 1;
        while (n < 4 && i0 + n < rows.size() && rows[i0 + n][2] == rows[i0][2])
            n++;
        std::vector<tTireMF*> mfs;
        std::vector<tTireIF> ifs(n);
        std::vector<tTireIF*> ifp;
        double dt = 0;
        for (size_t k = 0; k < n; k++) {
            const auto& r = rows[i0 + k];
            /* a lane each: the same wheel twice in a chunk takes a second tire of its own */
            tTireMF* mf = tire(std::stoi(r[0]) + 100 * static_cast<int>(k), std::stoi(r[1]), true);
            dt = load(r, mf, ifs[k]);
            mfs.push_back(mf);
            ifp.push_back(&ifs[k]);
        }
        ASSERT_EQ(calcGroup(mfs, ifp, dt), 0);
        for (size_t k = 0; k < n; k++) {
            expectRow(rows[i0 + k], mfs[k], ifs[k], "grouped row " + std::to_string(i0 + k));
            tTireMF* one = tire(std::stoi(rows[i0 + k][0]), std::stoi(rows[i0 + k][1]), false);
            tTireIF IF;
            const double dtOne = load(rows[i0 + k], one, IF);
            ASSERT_EQ(calc(one, IF, dtOne), 0);
            expectRow(rows[i0 + k], one, IF, "single row " + std::to_string(i0 + k));
            checked++;
        }
    }
    EXPECT_EQ(checked, static_cast<int>(rows.size()));
}

/* Tires of other data sets, use modes and fit types in one group, and tires in a set-up phase
 * among them: each gives what its own step alone gives (its lane of a group of its own), within
 * the tolerance. */
TEST_F(MFTire, MixedGroupGivesEachTiresOwnStep)
{
    const tDataSet sets[] = {{"MF52", "MF52_Demo", "14"}, {"MF52", "MF52_Demo", "15"}, {"MF52", "MF52_Demo", "4"},
                {"MF52", "MF52_Full", "14"}, {"MF61", "MF61_Demo", "14"}, {"MF61", "MF61_Full", "15"}};
    uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(state >> 11) * 0x1p-53;   /* [0, 1) */
    };
    std::vector<tTireMF*> grouped, alone;
    for (const auto& set : sets) {
        grouped.push_back(make(set.kind, set.name, {{"Model.USE_MODE", set.useMode}}));
        alone.push_back(make(set.kind, set.name, {{"Model.USE_MODE", set.useMode}}));
        ASSERT_NE(grouped.back(), nullptr) << set.name;
        ASSERT_NE(alone.back(), nullptr) << set.name;
    }
    const int n = static_cast<int>(grouped.size());
    for (int i = 0; i < 400; i++) {
        std::vector<tTireIF> a(n), b(n);
        std::vector<tTireIF*> ap;
        for (int k = 0; k < n; k++) {
            const bool standing = (i + k) % 4 == 0;
            const double vx = standing ? 1e-3 * (next() - 0.5) : 40 * (next() - 0.3);
            const int mode = (i + k) % 11 == 0 ? TireCalcPrepModel : (i + k) % 7 == 0 ? TireCalcModelCheck : TireCalcSim;
            a[k] = rolling(grouped[k], 500 + 6000 * next(), vx, 0.2 * (next() - 0.5), 0.2 * (next() - 0.5),
                           0.06 * (next() - 0.5), mode);
            a[k].Rim_turnv = next() - 0.5;
            a[k].muRoad = i % 3 == 0 ? 0.7 : 1;
            b[k] = a[k];
            ap.push_back(&a[k]);
        }
        const double dt = i % 50 == 0 ? 0.0 : 0.001;
        ASSERT_EQ(calcGroup(grouped, ap, dt), 0);
        for (int k = 0; k < n; k++) {
            ASSERT_EQ(calc(alone[k], b[k], dt), 0);
            const double ga[] = {a[k].Frc_W[0], a[k].Frc_W[1], a[k].Frc_W[2], a[k].Trq_W[0], a[k].Trq_W[1],
                                 a[k].Trq_W[2], a[k].Slp, a[k].Alpha, a[k].TurnSlp, a[k].vBelt,
                                 grouped[k]->Dx, grouped[k]->Dy, grouped[k]->Kxk, grouped[k]->Kya};
            const double gb[] = {b[k].Frc_W[0], b[k].Frc_W[1], b[k].Frc_W[2], b[k].Trq_W[0], b[k].Trq_W[1],
                                 b[k].Trq_W[2], b[k].Slp, b[k].Alpha, b[k].TurnSlp, b[k].vBelt,
                                 alone[k]->Dx, alone[k]->Dy, alone[k]->Kxk, alone[k]->Kya};
            /* the scales of a tire's forces, moments and slips at these loads */
            const double sc[] = {1e4, 1e4, 1e4, 1e3, 1e3, 1e3, 1, 1, 1, 50, 1e4, 1e4, 1e5, 1e5};
            for (size_t j = 0; j < std::size(ga); j++)
                EXPECT_TRUE(withinTolerance(ga[j], gb[j], sc[j]))
                    << sets[k].name << " " << sets[k].useMode << " step " << i << " result " << j
                    << ": " << ga[j] << " against " << gb[j];
        }
    }
}

/* A set groups its tires once: a kind with its own road contact alone, the others at most four
 * a group of one group step and key, each tire once and in its order. Stepped through the
 * set, a car's mixed tires give the bits each gives stepped alone. */
int ownCalls = 0;
int countOwnCalc(void*, void*, double)
{
    ownCalls++;
    return 0;
}

TEST_F(MFTire, SetGroupsItsTiresOnceAndStepsEachAsAlone)
{
    const tDataSet sets[] = {{"MF52", "MF52_Demo", "14"}, {"MF52", "MF52_Demo", "14"}, {"MF61", "MF61_Demo", "14"},
                {"MF52", "MF52_Demo", "15"}, {"MF52", "MF52_Demo", "14"}, {"MF52", "MF52_Demo", "14"},
                {"MF52", "MF52_Demo", "14"}, {"MF52", "MF52_Full", "4"}};
    constexpr int n = static_cast<int>(std::size(sets));
    tTire grouped[n]{}, alone[n]{};
    for (int k = 0; k < n; k++)
        for (tTire* t : {&grouped[k], &alone[k]}) {
            t->Descr = *Model_Lookup(ModelClass_Tire, sets[k].kind);
            t->instance = make(sets[k].kind, sets[k].name, {{"Model.USE_MODE", sets[k].useMode}});
            ASSERT_NE(t->instance, nullptr) << sets[k].name;
        }
    tTire own{}, empty{};
    Model_SetSlotInt(&own.Descr, TIRE_SLOT_OWNROADCONTACT, 1);
    Model_SetSlot(&own.Descr, MODEL_SLOT_CALC, countOwnCalc);
    tTireCommon ownCommon{};
    own.instance = &ownCommon;

    std::vector<tTire*> list;
    for (int k = 0; k < n; k++) {
        list.push_back(&grouped[k]);
        if (k == 2)
            list.insert(list.end(), {&own, nullptr, &empty});
    }
    tTireSet set;
    ASSERT_EQ(Tire_SetGroups(&set, list.data(), static_cast<int>(list.size())), 0);
    ASSERT_EQ(set.nOwn, 1);
    EXPECT_EQ(set.Own[0], &own);
    /* the first four of 5.2 "14", then 6.1, "15", the fifth "14" and "4" */
    const std::vector<std::vector<int>> want = {{0, 1, 4, 5}, {2}, {3}, {6}, {7}};
    ASSERT_EQ(set.nGroups, static_cast<int>(want.size()));
    for (int g = 0; g < set.nGroups; g++) {
        const tTireGroup& G = set.Groups[g];
        ASSERT_EQ(G.n, static_cast<int>(want[g].size())) << "group " << g;
        for (int l = 0; l < G.n; l++) {
            EXPECT_EQ(G.T[l], &grouped[want[g][l]]) << "group " << g << " lane " << l;
            EXPECT_EQ(G.Common[l]->GroupKey, G.Common[0]->GroupKey);
            EXPECT_NE(G.Step, nullptr);
        }
    }
    std::vector<tTire*> many(TIRE_SET_MAX + 1, &grouped[0]);
    tTireSet tooMany;
    EXPECT_EQ(Tire_SetGroups(&tooMany, many.data(), static_cast<int>(many.size())), -1);

    /* rolling on the flat road, each step another load, speed and slip */
    uint64_t state = 777;
    auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(state >> 11) * 0x1p-53;
    };
    for (int i = 0; i < 200; i++) {
        for (int k = 0; k < n; k++) {
            tTireIF IF{};
            const double R = static_cast<const tTireCommon*>(grouped[k].instance)->NomRadius;
            const double vx = i % 9 == 0 ? 1e-3 * next() : 30 * next();
            IF.TireCalcMode = i % 13 == 0 ? TireCalcPrepModel : TireCalcSim;
            IF.FlatRoad = 1;
            IF.C_Tr2Fr0[0] = IF.C_Tr2Fr0[4] = IF.C_Tr2Fr0[8] = 1;
            IF.Nev_0[2] = 1;
            IF.WC_t_0[2] = R - 0.02 * next();
            IF.WC_v_C[0] = vx;
            IF.WC_v_C[1] = 2 * (next() - 0.5);
            IF.Rim_rotv = vx / R * (1 + 0.2 * (next() - 0.5));
            IF.C_omega_C[1] = IF.Rim_rotv;
            IF.muRoad = 1;
            grouped[k].IF = alone[k].IF = IF;
        }
        ownCalls = 0;
        Tire_CalcSet(&set, 0.001);
        EXPECT_EQ(ownCalls, 1);
        for (int k = 0; k < n; k++) {
            tTire* one = &alone[k];
            tTireSet single;
            ASSERT_EQ(Tire_SetGroups(&single, &one, 1), 0);
            Tire_CalcSet(&single, 0.001);
            const tTireIF &a = grouped[k].IF, &b = alone[k].IF;
            EXPECT_EQ(std::memcmp(a.Frc_C, b.Frc_C, sizeof a.Frc_C), 0) << "tire " << k << " step " << i;
            EXPECT_EQ(std::memcmp(a.Trq_C, b.Trq_C, sizeof a.Trq_C), 0) << "tire " << k << " step " << i;
            EXPECT_EQ(std::memcmp(a.Frc_W, b.Frc_W, sizeof a.Frc_W), 0) << "tire " << k << " step " << i;
            EXPECT_EQ(std::memcmp(a.Trq_W, b.Trq_W, sizeof a.Trq_W), 0) << "tire " << k << " step " << i;
            EXPECT_EQ(std::memcmp(&a.vBelt, &b.vBelt, sizeof a.vBelt), 0) << "tire " << k << " step " << i;
        }
    }
}

/* A 5.2 data set with QSY2 to QSY4 zero takes QSY1 for the rolling resistance's sum: it must
 * give, bit for bit, what the full sum gives, for ordinary steps and for loads, speeds and slips
 * of either zero, infinite, NaN or beyond the speed bound. A term off zero by the least amount
 * keeps the full sum, and so does the 6.1 fit type. */
TEST_F(MFTire, ConstantRollingResistanceGivesTheFullSumsBits)
{
    tTireMF* known = make("MF52", "MF52_Demo");
    tTireMF* full = make("MF52", "MF52_Demo");
    ASSERT_NE(known, nullptr);
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(known->RollKind, kRollConst);
    full->RollKind = kRollGeneral;
    ASSERT_NO_FATAL_FAILURE(expectSameSteps(known, full, 1000, 99, "MF52_Demo"));
    const double inf = INFINITY, nan = NAN;
    ASSERT_NO_FATAL_FAILURE(expectSameSpecialSteps(
        known, full, {0.0, -0.0, inf, -inf, nan, -nan, 1e61, -1e61, 1e300, 3.0, -3.0},
        {4000.0, inf, nan, 0.0}, ""));
    const std::map<std::string, std::string> kept[] = {
        {{"Roll.QSY2", "5e-324"}}, {{"Roll.QSY3", "-5e-324"}}, {{"Roll.QSY4", "5e-324"}},
        {{"Roll.QSY1", "0"}, {"Roll.QSY2", "0.002"}}};
    for (const auto& keys : kept) {
        tTireMF* mf = make("MF52", "MF52_Demo", keys);
        ASSERT_NE(mf, nullptr) << keys.begin()->first;
        EXPECT_NE(mf->RollKind, kRollConst) << keys.begin()->first;
    }
    tTireMF* v61 = make("MF61", "MF61_Demo");
    ASSERT_NE(v61, nullptr);
    EXPECT_NE(v61->RollKind, kRollConst);
}

TEST_F(MFTire, MirroredDataSetAndPropertyFileChange)
{
    tTireMF* left = make("MF52", "MF52_Demo", {{"Model.USE_MODE", "4"}});
    tTireMF* mirrored = make("MF52", "MF52_Demo", {{"Side", "right"}, {"Model.USE_MODE", "4"}});
    ASSERT_NE(left, nullptr);
    ASSERT_NE(mirrored, nullptr);
    EXPECT_EQ(left->Mirror, 0);
    EXPECT_EQ(mirrored->Mirror, 1);
    tTireIF a = rolling(left, 4000, 20, 0.05, -0.04, -0.02);
    tTireIF b = rolling(mirrored, 4000, 20, 0.05, 0.04, 0.02);
    calc(left, a, 0);
    calc(mirrored, b, 0);
    EXPECT_NEAR(b.Frc_W[1], -a.Frc_W[1], 1e-9);
    EXPECT_NEAR(b.Trq_W[2], -a.Trq_W[2], 1e-9);
    EXPECT_NEAR(b.Trq_W[0], -a.Trq_W[0], 1e-9);
    EXPECT_NEAR(b.Frc_W[0], a.Frc_W[0], 1e-9);
    EXPECT_NEAR(b.Alpha, 0.04, 1e-12);

    auto* changed = Model_SlotFunc<int(void*)>(Model_Lookup(ModelClass_Tire, "MF52"), 8);
    EXPECT_EQ(changed(left), 0);
    left->PropMTime.tv_sec -= 10;   /* as if the file had been written since */
    EXPECT_EQ(changed(left), 1);
    left->HasPropFile = 0;
    EXPECT_EQ(changed(left), 0);
}

/* The whole creation path from the tire file, as the car makes its tires. */
/* The class contact leaves Frc_W.x, .y, Trq_W and vBelt to the Magic Formula step: on every
 * way through the step (the set-up phases' early return too) the contact and step must leave
 * the interface, bit for bit, as when the contact writes them first. What the fields held
 * before the contact must not show. */
TEST_F(MFTire, ContactLeavesTheForcesToTheStep)
{
    const int modes[] = {TireCalcPrepModel, TireCalcPrepOrientation, TireCalcPrepWhlPlane,
                         TireCalcPrepWhlRoad, TireCalcSim, TireCalcInit, TireCalcEnd, TireCalcOff};
    for (const char* name : {"MF52_Demo", "MF61_Demo"}) {
        const char* kind = name[2] == '6' ? "MF61" : "MF52";
        tTireMF* own = make(kind, name);
        tTireMF* old = make(kind, name);
        ASSERT_NE(own, nullptr) << name;
        ASSERT_NE(old, nullptr) << name;
        EXPECT_EQ(own->Common.StepWritesForces, 1) << name;
        old->Common.StepWritesForces = 0;
        ASSERT_EQ(Tire_GetRoadHandle(&own->Common), 0);
        ASSERT_EQ(Tire_GetRoadHandle(&old->Common), 0);
        tTireIF a;
        std::memset(&a, 0, sizeof a);
        for (int k = 0; k < 9; k++)
            a.C_Tr2Fr0[k] = k % 4 == 0 ? 1.0 : 0.0;
        a.Nev_0[2] = 1;
        a.muRoad = 1;
        tTireIF b = a;
        int step = 0;
        for (int mode : modes)
            for (int i = 0; i < 20; i++, step++) {
                for (tTireIF* p : {&a, &b}) {
                    p->TireCalcMode = mode;
                    p->WC_t_0[0] = 0.01 * step;
                    p->WC_t_0[2] = own->FreeRadius - 0.01 - 0.0002 * i;
                    p->WC_v_C[0] = 0.5 * i;
                    p->WC_v_C[2] = 0.01 * (i % 3 - 1);
                    p->C_omega_C[2] = 0.02 * (i % 5 - 2);
                    p->Rim_rotv = (0.5 * i + 0.1 * (i % 4 - 2)) / own->Re0;
                }
                const double junk = i % 2 ? std::nan("") : -1e300;
                a.Frc_W[0] = a.Frc_W[1] = a.Trq_W[0] = a.Trq_W[1] = a.Trq_W[2] = a.vBelt = junk;
                b.Frc_W[0] = b.Frc_W[1] = b.Trq_W[0] = b.Trq_W[1] = b.Trq_W[2] = b.vBelt = -junk;
                Tire_RoadContact(&own->Common, &a, 0.001);
                ASSERT_EQ(calc(own, a, 0.001), 0);
                Tire_RoadContact(&old->Common, &b, 0.001);
                ASSERT_EQ(calc(old, b, 0.001), 0);
                ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << name << " mode " << mode << " step " << i;
            }
    }
}

/* The bits of the steps, for the check that compares processors (same_bits_on_cpus.py runs this
 * test natively and on emulated processors without AVX2 and FMA and compares the files): mixed
 * groups of both fit types with turn slip, standing and rolling tires, and single tires through
 * the tire class's road contact on a tilted carrier. Written to the file KS_TIRE_BITS_FILE names. */
TEST_F(MFTire, StepsWriteTheirBitsForTheProcessorCheck)
{
    const char* path = std::getenv("KS_TIRE_BITS_FILE");
    if (!path)
        GTEST_SKIP() << "KS_TIRE_BITS_FILE names no file";
    std::ofstream out(path);
    ASSERT_TRUE(out) << path;
    const auto put = [&out](std::initializer_list<double> vs) {
        for (double v : vs) {
            uint64_t u;
            std::memcpy(&u, &v, sizeof u);
            out << std::hex << u << ' ';
        }
        out << '\n';
    };
    uint64_t state = 2024;
    auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(state >> 11) * 0x1p-53;   /* [0, 1) */
    };
    const tDataSet sets[] = {{"MF52", "MF52_Demo", "14"}, {"MF52", "MF52_Full", "15"}, {"MF52", "MF52_Demo", "4"},
                {"MF61", "MF61_Demo", "14"}, {"MF61", "MF61_Full", "15"}, {"MF61", "MF61_Full", "14"}};
    std::vector<tTireMF*> mfs;
    for (const auto& set : sets) {
        mfs.push_back(make(set.kind, set.name, {{"Model.USE_MODE", set.useMode}}));
        ASSERT_NE(mfs.back(), nullptr) << set.name;
    }
    /* groups of one step kind, as the car makes them */
    const std::vector<std::vector<int>> groups = {{0, 2}, {1}, {3, 5}, {4}};
    for (int i = 0; i < 300; i++)
        for (const auto& g : groups) {
            std::vector<tTireIF> ifs(g.size());
            std::vector<tTireMF*> gm;
            std::vector<tTireIF*> gi;
            for (size_t k = 0; k < g.size(); k++) {
                tTireMF* mf = mfs[g[k]];
                const bool standing = (i + k) % 5 == 0;
                const double vx = standing ? 2e-3 * (next() - 0.5) : 45 * (next() - 0.2);
                ifs[k] = rolling(mf, 300 + 7000 * next(), vx, 0.4 * (next() - 0.5), 0.3 * (next() - 0.5),
                                 0.1 * (next() - 0.5), i % 9 == 0 ? TireCalcModelCheck : TireCalcSim);
                ifs[k].Rim_turnv = 2 * (next() - 0.5);
                ifs[k].muRoad = 0.4 + 0.6 * next();
                gm.push_back(mf);
                gi.push_back(&ifs[k]);
            }
            ASSERT_EQ(calcGroup(gm, gi, i % 40 == 0 ? 0.0 : 0.001), 0);
            for (size_t k = 0; k < g.size(); k++) {
                const tTireIF& IF = ifs[k];
                put({IF.Frc_W[0], IF.Frc_W[1], IF.Frc_W[2], IF.Trq_W[0], IF.Trq_W[1], IF.Trq_W[2], IF.Slp,
                     IF.Alpha, IF.TurnSlp, IF.vBelt, gm[k]->Dx, gm[k]->Dy, gm[k]->Kxk, gm[k]->Kya});
            }
        }
    /* the road contact's inclination and slip velocities on a carrier tilted about x and z */
    for (const char* name : {"MF52_Demo", "MF61_Demo"}) {
        tTireMF* mf = make(name[2] == '6' ? "MF61" : "MF52", name);
        ASSERT_NE(mf, nullptr) << name;
        ASSERT_EQ(Tire_GetRoadHandle(&mf->Common), 0);
        for (int i = 0; i < 200; i++) {
            tTireIF IF;
            std::memset(&IF, 0, sizeof IF);
            const double rx = 0.2 * (next() - 0.5), rz = 0.3 * (next() - 0.5);
            const double sx = std::sin(rx), cx = std::cos(rx), sz = std::sin(rz), cz = std::cos(rz);
            const double R[9] = {cz, -sz * cx, sz * sx, sz, cz * cx, -cz * sx, 0, sx, cx};
            std::memcpy(IF.C_Tr2Fr0, R, sizeof R);
            IF.TireCalcMode = TireCalcSim;
            IF.muRoad = 1;
            IF.WC_t_0[0] = 0.05 * i;
            IF.WC_t_0[2] = mf->FreeRadius - 0.02 * next();
            IF.WC_v_C[0] = 30 * next();
            IF.WC_v_C[1] = next() - 0.5;
            IF.C_omega_C[2] = 0.2 * (next() - 0.5);
            IF.Rim_rotv = IF.WC_v_C[0] * (1 + 0.2 * (next() - 0.5)) / mf->Re0;
            Tire_RoadContact(&mf->Common, &IF, 0.001);
            ASSERT_EQ(calc(mf, IF, 0.001), 0);
            put({IF.InclinAngle, IF.P_v0_W[0], IF.P_v0_W[1], IF.P_v0_W[2], IF.Frc_W[0], IF.Frc_W[1], IF.Frc_W[2],
                 IF.Trq_W[0], IF.Trq_W[1], IF.Trq_W[2], IF.Slp, IF.Alpha});
        }
    }
    out.close();
    EXPECT_TRUE(out) << path;
}

TEST_F(MFTire, MadeByTheTireClass)
{
    /* the test tire and the demo project's tire with its own property file */
    for (const std::string& file : {kData + "/MF52_Demo", kData + "/../../../examples/demo/Data/Tire/DemoTire"}) {
        SCOPED_TRACE(file);
        tTire t{};
        ASSERT_EQ(Tire_New(&t, file.c_str(), 0, 1, 0), 0);
        const auto* tc = static_cast<const tTireCommon*>(t.instance);
        EXPECT_NEAR(tc->KinRollRadius, 0.307198, 1e-6);
        EXPECT_EQ(tc->NomRadius, 0.316);
        EXPECT_NE(tc->StandStill, nullptr);
        Tire_DeleteInstance(0);
    }
}

/* The wheels of a test run that name one tire read its property file once: a file changed behind
 * the reader's back (same size and time) reaches only the next test run's wheels. */
TEST_F(MFTire, TheWheelsOfATestRunReadTheirPropertyFileOnce)
{
    char tmpl[] = "/tmp/ks-tire-once-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, demo = kData + "/../../../examples/demo/Data/Tire/";
    const auto slurp = [](const std::string& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto put = [](const std::string& f, const std::string& text) {
        std::ofstream(f, std::ios::binary | std::ios::trunc) << text;
    };
    put(dir + "/DemoTire", slurp(demo + "DemoTire"));
    const std::string tir = slurp(demo + "DemoTire.tir");
    const std::string was = "PDX1                     = 1.2 ", now = "PDX1                     = 1.3 ";
    const size_t at = tir.find(was);
    ASSERT_NE(at, std::string::npos);
    std::string changed = tir;
    changed.replace(at, was.size(), now);
    put(dir + "/DemoTire.tir", tir);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/DemoTire.tir").c_str(), &st), 0);
    const std::string file = dir + "/DemoTire";
    const auto pdx1 = [](const tTire& t) {
        const char* v = nullptr;
        return InfoGetString(&v, t.tireFile, "Long.PDX1") == 0 && v ? std::stod(v) : -1.0;
    };

    std::array<tTire, 4> wheels{};
    for (int k = 0; k < 4; k++) {
        ASSERT_EQ(Tire_New(&wheels[k], file.c_str(), k, k % 2 ? -1 : 1, 0), 0) << k;
        if (k == 0) {   /* the file changes after the first wheel's read, keeping size and time */
            put(dir + "/DemoTire.tir", changed);
            const timespec times[2] = {st.st_atim, st.st_mtim};
            ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/DemoTire.tir").c_str(), times, 0), 0);
        }
        EXPECT_EQ(pdx1(wheels[k]), 1.2) << "wheel " << k << " read the file again";
    }
    for (int k = 0; k < 4; k++)
        Tire_DeleteInstance(k);
    tTire next{};
    ASSERT_EQ(Tire_New(&next, file.c_str(), 0, 1, 0), 0);   /* the next test run's first wheel */
    EXPECT_EQ(pdx1(next), 1.3);
    Tire_DeleteInstance(0);
    for (const char* f : {"/DemoTire", "/DemoTire.tir"})
        std::remove((dir + f).c_str());
    rmdir(dir.c_str());
}

} // namespace
