// Tire kind TameTire against its stand-in library: loading once for all tires, the kind and
// version check, the property-file scan and what it publishes, the calc modes, the sign of the
// rolling resistance, the wheel load passed, failures of the library and the quantities.
#include "tire/adapters/TireTame.h"

#include "quantities/DDict.h"
#include "tire/adapters/tests/adapterTestUtil.h"
#include "tire/adapters/tests/standin/StandIn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace adaptertest;

namespace {

const char* const kTameLib = KS_STANDIN_TAME;
// A property file that passes the scan: an accepted solver mode and frame, then the dimensions and
// the stiffness that are published into the tire file.
const char* const kGoodProp = "SolverMode = 1\nCalcFrame = 1\nVERTICAL_STIFFNESS = 200000\n"
                              "UNLOADED_RADIUS = 0.31\nWIDTH = 0.205\nASPECT_RATIO = 0.55\n"
                              "RIM_RADIUS = 0.2\n";

// TearDown does not look at the library here, so tests that care about unloading check it
// themselves.
struct Tame : ::testing::Test {
    World w;
    std::vector<tInfo*> files;
    void SetUp() override
    {
        InfoSetString(w.sim, "TameTire.LibPath", kTameLib);
        w.dir.write("tyre.tpf", kGoodProp);
    }
    void TearDown() override
    {
        for (tInfo* f : files)
            InfoDestroy(f);
        // A test may leave the failure set, so it is cleared here before the next test loads the
        // library.
        unsetenv("KS_STANDIN_FAIL");
        unsetenv("KS_STANDIN_FAILCODE");
    }
    tInfo* tireFile(const char* ident = "Kestrion-Tire-TameTire 1", const char* prop = "tyre.tpf")
    {
        tInfo* inf = InfoCreate();
        InfoSetString(inf, "FileIdent", ident);
        InfoSetString(inf, "PropertyFile", prop);
        files.push_back(inf);
        return inf;
    }
    // A twin tire has the same number as its partner and differs only in the last argument.
    tTireTame* make(int tireNo, tInfo* inf = nullptr, int twin = 0)
    {
        return static_cast<tTireTame*>(TireTame_New(inf != nullptr ? inf : tireFile(),
                                                    w.dir.path().c_str(), tireNo,
                                                    tireNo % 2 ? -1 : 1, twin));
    }
    // Valid only while a tire holds the library; the last Delete unloads it.
    static tTameStandIn* st() { return standIn<tTameStandIn>(kTameLib); }
};

TEST_F(Tame, LibraryLoadedOnceForFourTiresAndUnloadedWithTheLast)
{
    ASSERT_FALSE(loaded(kTameLib));
    std::vector<tTireTame*> t;
    for (int i = 0; i < 4; i++) {
        t.push_back(make(i));
        ASSERT_NE(t.back(), nullptr) << LogCatcher::text();
        // New gets the side as 1 or -1, but the library is told 0 or 1: tires 0 and 2 give 0,
        // tires 1 and 3 give 1.
        EXPECT_EQ(st()->LastSide, i % 2) << "side flag is the tire number modulo 2";
    }
    EXPECT_EQ(st()->nInit, 4);
    EXPECT_EQ(st()->nReinit, 4);
    EXPECT_DOUBLE_EQ(st()->Reinit[1], 20.0);   /* the ambient temperature by default */
    for (int i = 0; i < 3; i++) {
        TireTame_Delete(t[i]);
        // The tire count keeps the library in memory until the fourth Delete.
        EXPECT_TRUE(loaded(kTameLib));
    }
    EXPECT_EQ(st()->nEnd, 3);
    TireTame_Delete(t[3]);
    EXPECT_FALSE(loaded(kTameLib));
}

TEST_F(Tame, FailedFirstNewUnloadsTheLibrary)
{
    setenv("KS_STANDIN_FAIL", "tametire_init", 1);
    // The code must show up unchanged in the message, followed by the library's own error text on
    // a new line.
    setenv("KS_STANDIN_FAILCODE", "-3", 1);
    LogCatcher log;
    EXPECT_EQ(make(0), nullptr);
    EXPECT_TRUE(log.has("TameTire FL returns error -3:\nstand-in told to fail")) << LogCatcher::text();
    EXPECT_FALSE(loaded(kTameLib));
}

TEST_F(Tame, RefusedFilesAndLibrariesLoadNothing)
{
    {
        LogCatcher log;
        // The version in FileIdent is checked before the library is touched, so a wrong one loads
        // nothing.
        EXPECT_EQ(make(0, tireFile("Kestrion-Tire-TameTire 2")), nullptr);
        EXPECT_TRUE(log.has("Tire 0 'TameTire': Wrong version (got 2, expected 1)"));
        EXPECT_FALSE(loaded(kTameLib));
    }
    {
        LogCatcher log;
        InfoSetString(w.sim, "TameTire.LibPath", "/nonexistent/tametire.so");
        EXPECT_EQ(make(0), nullptr);
        EXPECT_TRUE(log.has("TameTire: Could not load library '/nonexistent/tametire.so': "
                            "LoadLibrary() failed"))
            << LogCatcher::text();
    }
    {
        LogCatcher log;
        // A library that opens but has none of the expected entry points: this fails one step
        // later than a missing file, and the handle has to be given back.
        InfoSetString(w.sim, "TameTire.LibPath", KS_STANDIN_MFSWIFT);
        EXPECT_EQ(make(0), nullptr);
        EXPECT_TRUE(log.has("TameTire: can't get symbols from given library.")) << LogCatcher::text();
        EXPECT_FALSE(loaded(KS_STANDIN_MFSWIFT));
    }
}

/* The scan of the property file: what fails it and what it publishes into the tire file. */
TEST_F(Tame, PropertyFileScan)
{
    // Each row is a whole property file. A SolverMode of 0 counts as not specified, a wrong solver
    // mode is reported even if the frame is wrong too, and the last of two SolverMode lines may
    // differ from the first. Without dimensions the scan still passes, with a stiffness of 55000
    // and no radius.
    const struct {
        const char* text;
        int rv;
        const char* error;
        const char* stiffness;   /* "Radial.Stiffness" afterwards, NULL: none */
        const char* radius;      /* "NomRadius" afterwards */
    } cases[] = {
        {kGoodProp, 0, nullptr, "200000", "0.31"},
        {"SolverMode = 3\nCalcFrame = 7\n", -1, "Tire 0 'TameTire': supports only solvermode 1 and 2", nullptr, nullptr},
        {"SolverMode = 0\nCalcFrame = 1\n", -1, "Tire 0 'TameTire': SolverMode not specified in Tire Property File", nullptr, nullptr},
        {"SolverMode = 2\nCalcFrame = 2\n", -1, "Tire 0 'TameTire': supports only the calculation frame 1", nullptr, nullptr},
        {"SolverMode = 2\n", -1, "Tire 0 'TameTire': CalcFrame not specified in Tire Property File", nullptr, nullptr},
        {"SolverMode = 2\nCalcFrame = 1\nSolverMode = 1\n", 0, nullptr, "55000", nullptr},
    };
    for (const auto& c : cases) {
        LogCatcher log;
        const std::string path = w.dir.write("scan.tpf", c.text);
        // A fresh tire file for each row, so nothing published by an earlier row can be mistaken
        // for a result of this one.
        tInfo* inf = tireFile();
        EXPECT_EQ(TireTame_ReadPropertyFile(inf, path.c_str(), 0), c.rv) << c.text;
        if (c.error) {
            EXPECT_TRUE(log.has(c.error)) << LogCatcher::text();
        }
        // EXPECT_STREQ takes two NULLs as equal, so a NULL in the table demands that the key is
        // absent.
        EXPECT_STREQ(iGetStringDef(inf, "Radial.Stiffness", nullptr), c.stiffness) << c.text;
        EXPECT_STREQ(iGetStringDef(inf, "NomRadius", nullptr), c.radius) << c.text;
        // The rolling radius is published together with the nominal radius or not at all.
        EXPECT_EQ(iKeyExists(inf, "KinRollRadius"), c.radius != nullptr);
        // Damping 0 is published after a good scan only. A failed scan leaves the tire file
        // without it.
        EXPECT_STREQ(iGetStringDef(inf, "Radial.Damping", nullptr), c.rv == 0 ? "0" : nullptr);
    }
    LogCatcher log;
    EXPECT_EQ(TireTame_ReadPropertyFile(tireFile(), "/nonexistent.tpf", 2), -1);
    EXPECT_TRUE(log.has("Tire 2 'TameTire': Can't read Tire Property File '/nonexistent.tpf'."));
}

/* A failed scan is logged but the tire is still made. */
TEST_F(Tame, ScanErrorsDoNotStopNew)
{
    w.dir.write("bad.tpf", "SolverMode = 9\n");
    LogCatcher log;
    const int nErr0 = Log_nError;
    tTireTame* t = make(0, tireFile("Kestrion-Tire-TameTire 1", "bad.tpf"));
    ASSERT_NE(t, nullptr);
    // New logs the error of the scan and goes on, so the error count is the sign that something
    // was wrong.
    EXPECT_GT(Log_nError, nErr0);
    // With no key published the tire falls back to a damping of 8750; after a good scan it would
    // be 0.
    EXPECT_DOUBLE_EQ(t->Common.RadialDamping, 8750);   /* nothing published */
    TireTame_Delete(t);
}

TEST_F(Tame, CalcByModeWithTheLibrarysResults)
{
    // Tire number 1, so the failure message at the end names the tire FR.
    tTireTame* t = make(1);
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(t->Common.RadialStiffness, 200000);
    EXPECT_DOUBLE_EQ(t->Common.RadialDamping, 0);
    tTireIF IF{};
    IF.Frc_W[2] = 4000;
    IF.P_v0_W[0] = 20;
    IF.P_v0_W[1] = 0.2;
    IF.muRoad = 1;
    IF.Rim_turnv = 0.5;
    SimCore.Time = 12.5;

    // In these two modes Calc succeeds without asking the library and leaves the forces alone.
    for (int mode : {TireCalcPrepModel, TireCalcPrepOrientation}) {
        IF.TireCalcMode = mode;
        EXPECT_EQ(TireTame_Calc(t, &IF, 0.001), 0);
    }
    EXPECT_EQ(st()->nUse, 0);
    EXPECT_EQ(IF.Frc_W[0], 0.0);

    // Rolling forward, rolling backward, and a wheel load below zero, which has to be raised to 0.
    const struct { double rotv; double fz; double mySign; } cases[] = {
        {20 / 0.3 * 1.01, 4000, 1}, {-20 / 0.3, 4000, -1}, {20 / 0.3, -150, 1},
    };
    int calls = 0;
    for (const auto& c : cases) {
        IF.TireCalcMode = TireCalcSim;
        IF.Rim_rotv = c.rotv;
        IF.Frc_W[2] = c.fz;
        ASSERT_EQ(TireTame_Calc(t, &IF, 0.001), 0);
        EXPECT_EQ(st()->nUse, ++calls);
        const double fz = c.fz < 0 ? 0 : c.fz;
        EXPECT_EQ(st()->Fz, fz);
        // The library gets the load as an argument and also sees the interface record, so the
        // raised load must be in the record before the call.
        EXPECT_EQ(st()->FzSeenInIF, fz);
        EXPECT_EQ(IF.Frc_W[2], fz);
        // The rolling resistance acts against the rotation: at a load of 4000 it is -0.01 * 0.31 *
        // 4000 = -12.4 forward and +12.4 backward. Without load it vanishes.
        EXPECT_DOUBLE_EQ(IF.Trq_W[1], c.mySign * -0.01 * 0.31 * fz);
        // The belt speed is the rolling radius times the rim speed and keeps its sign: 0.3 * 67.33
        // = 20.2 forward, -20 backward.
        EXPECT_DOUBLE_EQ(IF.vBelt, 0.3 * c.rotv);
    }
    EXPECT_DOUBLE_EQ(st()->Time, 12.5);
    // Three simulated steps of 0.5 * 0.001 add up to 0.0015. The preparation steps before them
    // turned nothing.
    EXPECT_NEAR(st()->Heading, 3 * 0.5 * 0.001, 1e-15);
    EXPECT_DOUBLE_EQ(st()->TempAmb, 20);
    EXPECT_DOUBLE_EQ(t->TempCore, 30);
    EXPECT_DOUBLE_EQ(t->Press, 2.4);
    // The stiffness began at 200000 from the property file and was renewed by the library, so the
    // next road contact works with 210000.
    EXPECT_DOUBLE_EQ(t->Common.RadialStiffness, 210000);

    /* The model check runs at time 0 and keeps the heading. */
    AppStartInfo.ModelCheck = 1;
    // The record still asks for the simulation. The application's flag alone makes this a model
    // check, and it is cleared at once so that later tests are not affected.
    ASSERT_EQ(TireTame_Calc(t, &IF, 0.001), 0);
    AppStartInfo.ModelCheck = 0;
    EXPECT_EQ(st()->Time, 0.0);
    EXPECT_NEAR(st()->Heading, 3 * 0.5 * 0.001, 1e-15);

    tStandInFail& fail = st()->Fail;
    std::snprintf(fail.Entry, sizeof fail.Entry, "tametire_use");
    // Written into the loaded library's record; the code has to appear in the message, and Calc
    // returns -1.
    fail.Code = -7;
    LogCatcher log;
    EXPECT_EQ(TireTame_Calc(t, &IF, 0.001), -1);
    EXPECT_TRUE(log.has("TameTire FR returns error -7:\nstand-in told to fail"));
    TireTame_Delete(t);
}

TEST_F(Tame, QuantitiesOutliveTheTire)
{
    ASSERT_EQ(DDict_Init(), 0);
    tTireTame* t = make(0);
    // The twin has the same tire number, so its quantities need the extra "Twin" in their names to
    // stay apart.
    tTireTame* twin = make(0, nullptr, 1);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(twin, nullptr);
    TireTame_DeclQuants(t);
    TireTame_DeclQuants(twin);
    // Set in the instance and read back through the dictionary, which shows that the entry points
    // into the tire itself while the tire lives.
    t->TempCore = 55;
    tDDictEntry* e = DDictFind("TameTire.FL.TempCore");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*static_cast<double*>(e->Addr), 55);
    EXPECT_NE(DDictFind("TameTire.FL.Twin.TempTrack"), nullptr);
    TireTame_Delete(twin);
    TireTame_Delete(t);
    // Looked up again because Delete moves the entry's address away from the instance. The 55 is
    // gone with it and the value reads 0.
    e = DDictFind("TameTire.FL.TempCore");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*static_cast<double*>(e->Addr), 0.0);   /* the module's storage, not freed memory */
    EXPECT_FALSE(loaded(kTameLib));
}

/* Through the tire class: the kind registered, a tire made from its file and deleted, and a
 * library that cannot be loaded failing the tire. */
TEST_F(Tame, ThroughTheTireClass)
{
    // The kind may already be registered by another test in the same program, so it is registered
    // only if the lookup finds nothing.
    if (Model_Lookup(ModelClass_Tire, "TameTire") == nullptr)
        Tire_TameTire_Register();
    const std::string file = w.dir.write("TameFL", "#QUORVANT1 - Do not remove this line!\n"
                                                   "FileIdent = Kestrion-Tire-TameTire 1\n"
                                                   "PropertyFile = tyre.tpf\n");
    tTire tire{};
    ASSERT_EQ(Tire_New(&tire, file.c_str(), 0, 1, 0), 0) << LogCatcher::text();
    // The slot is 0, so the tire class does the road contact before it calls this kind.
    EXPECT_EQ(Model_SlotInt(&tire.Descr, TIRE_SLOT_OWNROADCONTACT), 0);
    EXPECT_TRUE(loaded(kTameLib));
    Tire_Delete(&tire);
    EXPECT_FALSE(loaded(kTameLib));

    InfoSetString(w.sim, "TameTire.LibPath", "/nonexistent/tametire.so");
    LogCatcher log;
    tTire bad{};
    // When the kind's New fails, Tire_New passes it on as -3.
    EXPECT_EQ(Tire_New(&bad, file.c_str(), 1, -1, 0), -3);
    EXPECT_TRUE(log.has("TameTire: Could not load library '/nonexistent/tametire.so'"));
    // Delete is also called for a tire whose New failed, and it has to cope with one that has no
    // instance.
    Tire_Delete(&bad);
}

} // namespace
