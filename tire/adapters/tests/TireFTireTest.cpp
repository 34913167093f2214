// Tire kind FTire against its stand-in library "cti" found through KS_FTIRE_HOME: the library
// started once and closed with the last tire, the version check, a missing or too long
// installation folder, the start record, the pressure from the file and from direct variable
// access, the additional outputs, the dummy road, the rim orientation by mode, the preparation
// load, the refused model check and failures of the library.
#include "tire/adapters/TireFTire.h"

#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "tire/adapters/tests/adapterTestUtil.h"
#include "tire/adapters/tests/standin/StandIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace adaptertest;

namespace {

const char* const kLib = KS_STANDIN_FTIRE;

// Each test gets its own World and its own tire files. The tests delete their tires themselves, so
// the tire files, destroyed in TearDown, outlive the tires made from them.
struct FTire : ::testing::Test {
    World w;
    std::vector<tInfo*> files;
    void SetUp() override
    {
        setenv(KS_FTIRE_HOME_ENV, KS_STANDIN_FTIRE_HOME, 1);
        w.dir.write("tyre.ftr", "stand-in data\n");
    }
    void TearDown() override
    {
        for (tInfo* f : files)
            InfoDestroy(f);
        unsetenv(KS_FTIRE_HOME_ENV);
        // Cleared for tests that set these two and leave them set. A failure left in the
        // environment would break the first tire of the next test.
        unsetenv("KS_STANDIN_FTIRE_VERSION");
        unsetenv("KS_STANDIN_FAIL");
        // A tire left over would keep the library loaded, and its counters would run on into the
        // next test, where exact counts are expected.
        EXPECT_FALSE(loaded(kLib)) << "every test deletes its tires";
    }
    tInfo* tireFile(std::initializer_list<std::pair<const char*, const char*>> keys = {})
    {
        tInfo* inf = InfoCreate();
        InfoSetString(inf, "FileIdent", "Kestrion-Tire-FTire 1");
        InfoSetString(inf, "TirePropertyFile", "tyre.ftr");
        // The caller's keys are written after the defaults, so a key given here can also replace
        // one of them.
        for (const auto& k : keys)
            InfoSetString(inf, k.first, k.second);
        files.push_back(inf);
        return inf;
    }
    // Returns NULL when New refuses the tire. Even tire numbers get side 1, odd ones -1, and
    // without a tire file of its own each call makes a fresh one.
    tTireFTire* make(int tireNo, tInfo* inf = nullptr)
    {
        return static_cast<tTireFTire*>(TireFTire_New(inf != nullptr ? inf : tireFile(),
                                                      w.dir.path().c_str(), tireNo,
                                                      tireNo % 2 ? -1 : 1, 0));
    }
    // Asked for anew at each use, because the library goes with the last tire and comes back with
    // the next; a kept pointer would not survive that. Use it only while a tire exists.
    static tFTireStandIn* st() { return standIn<tFTireStandIn>(kLib); }
    // An upright wheel at height h, moving forward at 10. The rim speed 10 / 0.3 = 33.3 fits the
    // rolling radius 0.30 that the tire reports, so the wheel rolls without slip.
    static tTireIF wheel(double x, double h, int mode, double rimRot = 0)
    {
        tTireIF IF{};
        // Elements 0, 4 and 8 are the diagonal of the 3x3 matrix. With the rest zeroed by the
        // initialiser this is the identity, so forces in the C and W frames can be compared
        // directly.
        IF.C_Tr2Fr0[0] = IF.C_Tr2Fr0[4] = IF.C_Tr2Fr0[8] = 1;
        IF.WC_t_0[0] = x;
        IF.WC_t_0[2] = h;
        IF.WC_v_C[0] = 10;
        IF.Rim_rotv = 10 / 0.3;
        IF.Rim_rot = rimRot;
        IF.TireCalcMode = mode;
        return IF;
    }
};

TEST_F(FTire, StartedOnceAndClosedWithTheLastTire)
{
    std::vector<tTireFTire*> t;
    for (int i = 0; i < 4; i++) {
        t.push_back(make(i));
        ASSERT_NE(t.back(), nullptr) << LogCatcher::text();
    }
    // Four tires share one start of the library, while the data file is loaded once per tire.
    EXPECT_EQ(st()->nInit, 1);
    EXPECT_EQ(st()->InitRecordOk, 1);
    EXPECT_EQ(st()->nLoad, 4);
    EXPECT_NEAR(t[0]->Common.NomWidth, 0.205, 1e-12);
    EXPECT_NEAR(t[0]->Common.KinRollRadius, 0.30, 1e-12);
    EXPECT_NEAR(t[0]->Common.RadialStiffness, 220000, 1e-9);
    for (int i = 0; i < 3; i++)
        TireFTire_Delete(t[i]);
    // Three of four tires are gone: each closed its own tire, but the library itself must stay
    // open for the fourth. After the last Delete the counters can't be read any more, so only the
    // unloading is checked.
    EXPECT_EQ(st()->nClose, 0);
    EXPECT_EQ(st()->nCloseTire, 3);
    TireFTire_Delete(t[3]);
    EXPECT_FALSE(loaded(kLib));

    /* A failed first tire closes the library again. */
    setenv("KS_STANDIN_FAIL", "ctiLoadTireData", 1);
    LogCatcher log;
    // New returned NULL, so there is no tire to delete and New itself must undo the start of the
    // library. The check in TearDown covers this.
    EXPECT_EQ(make(0), nullptr);
    EXPECT_TRUE(log.has("FTire: Error occurred when loading data file "));
}

/* The free ring of the library leaves the wheel of a tire file that carries the wheel's data; a
 * tire file without it keeps leaving the wheel to the vehicle data set (no wheel of negative mass
 * and inertia written into it). */
TEST_F(FTire, FreeRingLeavesTheWheelOfTheTireFileOnly)
{
    tInfo* own = tireFile({{"Wheel.mass", "20"}, {"Wheel.I", "1 2 3"}});
    tInfo* none = tireFile();
    tTireFTire* a = make(0, own);
    tTireFTire* b = make(1, none);
    ASSERT_NE(a, nullptr) << LogCatcher::text();
    ASSERT_NE(b, nullptr) << LogCatcher::text();
    // The ring takes 5 from the mass, 20 - 5 = 15, and 0.35, 0.6 and 0.35 from the inertias, so 1
    // 2 3 becomes 0.65 1.4 2.65, written back with four decimals.
    EXPECT_EQ(iGetDoubleDef(own, "Wheel.mass", 0), 15);
    EXPECT_STREQ(iGetStringDef(own, "Wheel.I", ""), "0.6500 1.4000 2.6500");
    EXPECT_FALSE(iKeyExists(none, "Wheel.mass"));
    EXPECT_FALSE(iKeyExists(none, "Wheel.I"));
    TireFTire_Delete(a);
    TireFTire_Delete(b);
}

TEST_F(FTire, MajorVersionsAndInstallation)
{
    // The warning depends on the whole version word: "2020-1" passes quietly but a bare "2020"
    // warns. A warning does not refuse the tire.
    const struct { const char* version; bool warns; } cases[] = {
        {"2020-1", false}, {"2019", false}, {"2018", true}, {"2020", true}};
    for (const auto& c : cases) {
        setenv("KS_STANDIN_FTIRE_VERSION", c.version, 1);
        LogCatcher log;
        tTireFTire* t = make(0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(log.has("of the FTire library is not officially supported"), c.warns) << c.version;
        if (c.warns) {
            EXPECT_TRUE(log.has(std::string("This version (") + c.version +
                                ") of the FTire library is not officially supported by Kestrion."));
        }
        // Deleting the tire unloads the library, so the next round loads it again and meets the
        // new version word.
        TireFTire_Delete(t);
    }
    {
        unsetenv(KS_FTIRE_HOME_ENV);
        LogCatcher log;
        EXPECT_EQ(make(0), nullptr);
        EXPECT_TRUE(log.has("FTire: Could not find FTire Home folder"));
        setenv(KS_FTIRE_HOME_ENV, KS_STANDIN_FTIRE_HOME, 1);
    }
    {
        /* A folder longer than the loader's field is cut there, never copied past it. */
        InfoSetString(w.sim, "FTire.InstallationDir", std::string(300, 'd').c_str());
        LogCatcher log;
        EXPECT_EQ(make(0), nullptr);
        // The folder is cut to 255 characters before "/lib/cti.so" is appended, so the suffix
        // stays whole. The environment variable is valid again here, which shows that the key
        // FTire.InstallationDir goes before it.
        EXPECT_TRUE(log.has("FTire: Could not open '" + std::string(255, 'd') + "/lib/cti.so'"))
            << LogCatcher::text();
        EXPECT_TRUE(log.has("FTire: Could not open FTire shared library"));
        InfoSetString(w.sim, "FTire.InstallationDir", KS_STANDIN_FTIRE_HOME);
        // After the failed attempts a good folder must work at once: a failure may leave nothing
        // behind in the loader.
        tTireFTire* t = make(0);
        EXPECT_NE(t, nullptr);
        TireFTire_Delete(t);
    }
}

TEST_F(FTire, PressureFromTheFileAndFromOutside)
{
    ASSERT_EQ(DDict_Init(), 0);
    tTireFTire* t = make(0);
    ASSERT_NE(t, nullptr);
    TireFTire_DeclQuants(t);
    tTireIF IF = wheel(0, 0.29, TireCalcSim);
    ASSERT_EQ(TireFTire_Calc(t, &IF, 0.001), 0);
    // The tire file names no pressure and nothing was written from outside, so the library keeps
    // its own and is not called for it.
    EXPECT_EQ(st()->nPressure, 0);

    tDDictEntry* e = DDictFind("FTire.FL.PressureSetFromExt");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(DVA_WriteQuantValue(e, 2.7), 0);
    // The written value reaches the quantity at this place, so it has to be applied before the
    // Calc that passes it on.
    DVA_ApplyAtPlace(DVA_IO_In);
    ASSERT_EQ(TireFTire_Calc(t, &IF, 0.001), 0);
    EXPECT_EQ(st()->nPressure, 1);
    EXPECT_DOUBLE_EQ(st()->Pressure, 2.7);
    DVA_ReleaseAll();
    TireFTire_Delete(t);

    t = make(0, tireFile({{"TirePressure", "2.2"}, {"RoadTemp", "30"}}));
    ASSERT_NE(t, nullptr);
    // New itself passes the pressure of the tire file, before the first Calc. The count starts
    // afresh because the library was unloaded with the previous tire.
    EXPECT_EQ(st()->nPressure, 1);
    // Kept in kelvin: 30 + 273.15 = 303.15. The library gets it back in degC, as the check of 30
    // below shows.
    EXPECT_DOUBLE_EQ(t->RoadTemp, 303.15);
    /* Modes that compute nothing still pass temperatures and pressure. */
    for (int mode : {TireCalcOff, TireCalcInit, TireCalcEnd}) {
        IF = wheel(0, 0.29, mode);
        EXPECT_EQ(TireFTire_Calc(t, &IF, 0.001), 0);
    }
    // One call from New and one from each of the three modes: 1 + 3 = 4.
    EXPECT_EQ(st()->nPressure, 4);
    EXPECT_DOUBLE_EQ(st()->RoadTemp, 30);
    EXPECT_EQ(st()->nCompute, 0);
    TireFTire_Delete(t);
}

TEST_F(FTire, AdditionalOutputs)
{
    ASSERT_EQ(DDict_Init(), 0);
    tInfo* inf = tireFile();
    // Eleven names for ten places. "a b " loses its trailing blank and becomes a_b in the
    // dictionary, "nope" is unknown by name in New, and "gone" is found by name but fails when
    // Calc reads it by number.
    const char* names[] = {"a b ", "nope", "gone", "x3", "x4", "x5", "x6", "x7", "x8", "x9", "eleventh", nullptr};
    InfoSetText(inf, "AdditionalOutputNames", names);
    LogCatcher log;
    tTireFTire* t = make(0, inf);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nAddOut, 10);
    EXPECT_TRUE(log.has("FTire: Outputsignal 'nope' not found."));
    EXPECT_FALSE(log.has("eleventh"));
    TireFTire_DeclQuants(t);
    tTireIF IF = wheel(0, 0.29, TireCalcSim);
    ASSERT_EQ(TireFTire_Calc(t, &IF, 0.001), 0);
    tDDictEntry* e = DDictFind("FTire.FL.a_b");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*static_cast<double*>(e->Addr), 42.0);
    // An output that can't be read stays 0 and does not make Calc fail.
    EXPECT_EQ(t->AddOut[2], 0.0);
    EXPECT_TRUE(log.has("FTire: Outputsignal 'gone' not found by Number."));
    TireFTire_Delete(t);
    e = DDictFind("FTire.FL.a_b");
    ASSERT_NE(e, nullptr);   /* still there, over the module's storage */
    EXPECT_NE(DDictFind("FTire.FL.Frc_ISO.z"), nullptr);
}

TEST_F(FTire, RoadsAndRimOrientationByMode)
{
    tTireFTire* t = make(0);
    ASSERT_NE(t, nullptr);
    const double rimRot = 0.4;
    // The mode code the library must get for each calc mode: 2 for three preparation modes, 12 for
    // the wheel on the road, 1 for the simulation.
    const struct { int mode; int code; } modes[] = {
        {TireCalcPrepModel, 2}, {TireCalcPrepOrientation, 2}, {TireCalcPrepWhlPlane, 2},
        {TireCalcPrepWhlRoad, 12}, {TireCalcSim, 1}};
    for (const auto& m : modes) {
        tTireIF IF = wheel(0, 0.29, m.mode, rimRot);
        ASSERT_EQ(TireFTire_Calc(t, &IF, 0.001), 0);
        EXPECT_EQ(st()->Mode, m.code);
        /* Column x of the rim: turned about y by the rim angle only while simulating. */
        const double turn = m.mode == TireCalcSim ? rimRot : 0.0;
        EXPECT_NEAR(st()->Rot[0], std::cos(turn), 1e-12) << m.mode;
        EXPECT_NEAR(st()->Rot[2], -std::sin(turn), 1e-12) << m.mode;
        EXPECT_EQ(IF.onRoad, 1);
        if (m.mode == TireCalcPrepModel) {
            const double d = 0.31 - 0.29;
            // With d = 0.02 this is 4400 + 40 + 49.03 = 4489.03: a linear and a quadratic spring
            // term plus the weight of the ring's mass of 5.
            EXPECT_NEAR(IF.Frc_W[2], 220000 * d + 1e5 * d * d + 9.806 * 5, 1e-6);
            EXPECT_EQ(IF.Frc_W[0], 0.0);
        } else if (m.mode == TireCalcSim) {
            // While simulating the load is the library's own spring force, 220000 * 0.02 = 4400,
            // without the quadratic term and the weight.
            EXPECT_NEAR(IF.Frc_W[2], 220000 * 0.02, 1e-6);
            EXPECT_NEAR(IF.Frc_C[2], IF.Frc_W[2], 1e-6);
            EXPECT_NEAR(IF.rLoaded, 0.29, 1e-12);
            EXPECT_NEAR(IF.vBelt, 0.30 * IF.Rim_rotv, 1e-12);
            EXPECT_NEAR(IF.P_v0_W[0], 10, 1e-9);
        }
    }
    LogCatcher log;
    tTireIF IF = wheel(2000, 0.29, TireCalcSim);
    ASSERT_EQ(TireFTire_Calc(t, &IF, 0.001), 0);
    // Off the road the callback reports an error to the library, yet Calc still returns 0: the
    // step goes on with onRoad cleared and a message in the log.
    EXPECT_EQ(st()->RoadErr, 1);
    EXPECT_EQ(IF.onRoad, 0);
    EXPECT_TRUE(log.has("Vehicle leaves road at about x=2000, y=0 z=0"));

    IF = wheel(0, 0.29, TireCalcModelCheck);
    EXPECT_EQ(TireFTire_Calc(t, &IF, 0.001), -1);
    EXPECT_TRUE(log.has("Model Check not possible for FTire tires, please refer to the analyze tab"));

    // The library is already loaded, so the failure is written straight into its record instead of
    // going through the environment.
    tStandInFail& fail = st()->Fail;
    std::snprintf(fail.Entry, sizeof fail.Entry, "ctiComputeForces");
    IF = wheel(0, 0.29, TireCalcSim);
    EXPECT_EQ(TireFTire_Calc(t, &IF, 0.001), -1);
    EXPECT_TRUE(log.has("Error in Calculation of FTire (mode 1, error code 4)"));
    TireFTire_Delete(t);
}

TEST_F(FTire, DummyRoadIsFlatWithFrictionOneInEveryMode)
{
    // Set before New. At x = 2000 the project's road would report an error, so RoadErr 0 below
    // shows that the flat road took its place.
    InfoSetString(w.sim, "FTire.DummyRoad", "1");
    tTireFTire* t = make(0);
    ASSERT_NE(t, nullptr);
    LogCatcher log;
    for (int mode : {TireCalcPrepModel, TireCalcPrepOrientation, TireCalcPrepWhlPlane,
                     TireCalcPrepWhlRoad, TireCalcSim}) {
        tTireIF IF = wheel(2000, 0.29, mode);   /* far off the project's road */
        ASSERT_EQ(TireFTire_Calc(t, &IF, 0.001), 0);
        EXPECT_EQ(st()->RoadZ, 0.0);
        EXPECT_EQ(st()->RoadMu, 1.0);
        EXPECT_EQ(st()->RoadErr, 0);
    }
    EXPECT_FALSE(log.has("y=0 z=")) << "the road callback never ran";
    TireFTire_Delete(t);
}

} // namespace
