// Tire kind TASS_MF against its stand-in library: the words of the tire file, the vertical law
// and its pressure correction, the belt taken out of the wheel, the time and inputs by calc
// mode, the vertical law in the preparation, leaving the road, the model check's load
// iteration, an incomplete library and the message function.
#include "tire/adapters/TireMFSwift.h"

#include "base/Log.h"
#include "tire/adapters/tests/adapterTestUtil.h"
#include "tire/adapters/tests/standin/StandIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace adaptertest;

namespace {

const char* const kMFSwiftLib = KS_STANDIN_MFSWIFT;

// The library path comes from the simulation parameters here, not from the environment. As with
// the other kinds, a test has to delete its tires before the fixture ends.
struct MFSwift : ::testing::Test {
    World w;
    std::vector<tInfo*> files;
    void SetUp() override
    {
        InfoSetString(w.sim, "TASS_MF.LibPath", kMFSwiftLib);
        // Q_FZ1 and the unloaded radius are left out on purpose of the checks: the expected values
        // below work out Q_FZ1 from the stiffness and use a radius of 0.3.
        w.dir.write("tyre.tir", "[MDI_HEADER]\nFILE_TYPE ='tir'\nFILE_VERSION = 3.0\n"
                                "FILE_FORMAT ='ASCII'\n[VERTICAL]\nFNOMIN = 4000\n"
                                "VERTICAL_STIFFNESS = 200000\nQ_RE0 = 0.98\nQ_FZ2 = 0\n");
    }
    void TearDown() override
    {
        for (tInfo* f : files)
            InfoDestroy(f);
        EXPECT_FALSE(loaded(kMFSwiftLib)) << "every test deletes its tires";
    }
    tInfo* tireFile(std::initializer_list<std::pair<const char*, const char*>> keys = {})
    {
        tInfo* inf = InfoCreate();
        InfoSetString(inf, "FileIdent", "Kestrion-Tire-TASS_MF 1");
        InfoSetString(inf, "AdamsPropertyFile", "tyre.tir");
        InfoSetString(inf, "TyreSide", "auto");
        InfoSetString(inf, "ContactMethod", "smooth_road");
        InfoSetString(inf, "Dynamics", "linear");
        InfoSetString(inf, "SlipForces", "combined");
        // Written last, so a test can replace a default word such as Dynamics by naming it again.
        for (const auto& k : keys)
            InfoSetString(inf, k.first, k.second);
        files.push_back(inf);
        return inf;
    }
    tTireMFSwift* make(int tireNo, tInfo* inf = nullptr)
    {
        return static_cast<tTireMFSwift*>(TireMFSwift_New(inf != nullptr ? inf : tireFile(),
                                                          w.dir.path().c_str(), tireNo,
                                                          tireNo % 2 ? -1 : 1, 0));
    }
    static tMFSwiftStandIn* st() { return standIn<tMFSwiftStandIn>(kMFSwiftLib); }
    /* A wheel standing upright at x, rolling forward at v. */
    static tTireIF wheel(double x, double h, double v, int mode)
    {
        tTireIF IF{};
        IF.C_Tr2Fr0[0] = IF.C_Tr2Fr0[4] = IF.C_Tr2Fr0[8] = 1;
        IF.WC_t_0[0] = x;
        IF.WC_t_0[2] = h;
        IF.WC_v_C[0] = v;
        // The rim speed fits a rolling radius of 0.29, the height most steps use: at v = 10 it is
        // 34.5.
        IF.Rim_rotv = v / 0.29;
        IF.TireCalcMode = mode;
        return IF;
    }
};

TEST_F(MFSwift, WordsOfTheTireFile)
{
    {
        LogCatcher log;
        tTireMFSwift* t = make(0, tireFile({{"RoadMethod", "default_flat"}}));
        ASSERT_NE(t, nullptr) << LogCatcher::text();
        EXPECT_TRUE(log.has("Road Method not set to external Road"));
        // A flat road of the library's own needs no road callback, so none may be registered. The
        // external road, used by the default tire file, registers one.
        EXPECT_EQ(st()->RoadType, 1);
        EXPECT_EQ(st()->HasCallback, 0);
        EXPECT_EQ(std::string(iGetStringDef(files.back(), "FileIdent", "")), "Kestrion-Tire-TASS_MF 1");
        TireMFSwift_Delete(t);
    }
    {
        LogCatcher log;
        tTireMFSwift* t = make(0, tireFile({{"RoadMethod", "bumpy"}}));
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(log.has("MF-Tyre/MF-Swift: road_method = bumpy is not valid"));
        // An unknown road method is logged and replaced by method 0, and the tire is still made.
        // An unknown word for the dynamics, next, refuses the tire.
        EXPECT_EQ(t->RoadMethod, 0);
        TireMFSwift_Delete(t);
    }
    {
        LogCatcher log;
        EXPECT_EQ(make(0, tireFile({{"Dynamics", "springy"}})), nullptr);
        EXPECT_TRUE(log.has("MF-Tyre/MF-Swift: dynamics = springy is not valid"));
        EXPECT_FALSE(loaded(kMFSwiftLib));
    }
    /* "auto": left for even, right for odd tire numbers; the library loaded once for all. */
    std::vector<tTireMFSwift*> t;
    for (int i = 0; i < 6; i++) {
        t.push_back(make(i));
        ASSERT_NE(t.back(), nullptr);
        // The library counts sides from 1: left is 1 and right is 2, so tire 3 gives 3 % 2 = 1 and
        // side 2.
        EXPECT_EQ(t.back()->TireSide, i % 2 ? 2 : 1);
        EXPECT_EQ(st()->TireSide, i % 2 ? 2 : 1);
    }
    EXPECT_EQ(st()->HasCallback, 1);
    // Six tires share one simulation object, created with the first of them.
    EXPECT_EQ(st()->nSimCreate, 1);
    for (tTireMFSwift* x : t)
        TireMFSwift_Delete(x);
}

TEST_F(MFSwift, VerticalLawAndPressureCorrection)
{
    const struct {
        std::vector<std::pair<const char*, const char*>> keys;
        // Without Q_FZ1 it follows from the stiffness: sqrt((200000 * 0.3 / 4000)^2 - 4 * Q_FZ2) =
        // 15 for Q_FZ2 = 0. With Q_FZ2 = 60 the radicand is 225 - 240 = -15 and the result is set
        // to 0.
        double qfz1, stiffness, fnom;
    } cases[] = {
        {{}, 15, 200000, 4000},
        {{{"Vertical.Q_FZ1", "12"}}, 12, 200000, 4000},
        {{{"Vertical.Q_FZ2", "60"}}, 0, 200000, 4000},   /* negative radicand */
        {{{"OperCond.NOMPRES", "200000"}, {"Vertical.PFZ1", "0.5"}}, 15, 200000, 4000},
        {{{"OperCond.INFLPRES", "250000"}, {"OperCond.NOMPRES", "200000"}, {"Vertical.PFZ1", "0.5"}},
         15, 225000, 4500},
    };
    for (const auto& c : cases) {
        tInfo* inf = tireFile();
        // Keys of the tire file go before the property file: Q_FZ2 = 60 given here beats the 0
        // written in tyre.tir.
        for (const auto& k : c.keys)
            InfoSetString(inf, k.first, k.second);
        tTireMFSwift* t = make(0, inf);
        ASSERT_NE(t, nullptr) << LogCatcher::text();
        EXPECT_NEAR(t->QFz1, c.qfz1, 1e-12);
        // Inflation 250000 against nominal 200000 is a relative change of 0.25, and with PFZ1 =
        // 0.5 the factor is 1 + 0.5 * 0.25 = 1.125: 225000 and a load of 4500. Both scale alike,
        // so Q_FZ1 stays 15. Without INFLPRES nothing is corrected.
        EXPECT_NEAR(t->VertStiffness, c.stiffness, 1e-9);
        EXPECT_NEAR(t->FNom, c.fnom, 1e-9);
        EXPECT_NEAR(t->Common.RadialStiffness, c.stiffness, 1e-9);
        // The rolling radius is Q_RE0 times the unloaded radius, 0.98 * 0.3 = 0.294.
        EXPECT_NEAR(t->Common.KinRollRadius, 0.98 * 0.3, 1e-12);
        EXPECT_EQ(t->Common.RadialDamping, 0);
        TireMFSwift_Delete(t);
    }
}

TEST_F(MFSwift, RigidRingTakesTheBeltOutOfTheWheel)
{
    // The rigid ring brings its own belt, which would otherwise count twice: 20 - 6 = 14, and the
    // inertias lose 0.5, 0.9 and 0.5. With linear dynamics the texts must stay exactly as they
    // were given.
    const struct { const char* dynamics; const char* mass; const char* I; } cases[] = {
        {"rigid_ring", "14", "0.5000 1.1000 2.5000"},
        {"linear", "20", "1 2 3"},
    };
    for (const auto& c : cases) {
        tInfo* inf = tireFile({{"Dynamics", c.dynamics}, {"Wheel.mass", "20"}, {"Wheel.I", "1 2 3"}});
        tTireMFSwift* t = make(0, inf);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(iGetStringDef(inf, "Wheel.mass", ""), c.mass);
        EXPECT_STREQ(iGetStringDef(inf, "Wheel.I", ""), c.I);
        TireMFSwift_Delete(t);
    }
}

TEST_F(MFSwift, TimeAndInputsByCalcMode)
{
    tTireMFSwift* t = make(0);
    ASSERT_NE(t, nullptr);
    const double dt = 0.001;
    for (int mode : {TireCalcOff, TireCalcInit, TireCalcEnd}) {
        tTireIF IF = wheel(0, 0.29, 10, mode);
        // The record is compared byte by byte with this copy, so a mode that computes nothing may
        // not touch a single field.
        const tTireIF before = IF;
        EXPECT_EQ(TireMFSwift_Calc(t, &IF, dt), 0);
        EXPECT_EQ(std::memcmp(&IF, &before, sizeof IF), 0) << mode;
    }
    EXPECT_EQ(st()->nUpdate, 0);

    // In the preparation the library gets time -1, and the first two modes also hide the forward
    // speed from it. The simulation counts its own steps from dt, so the order of the rows
    // matters.
    const struct { int mode; double time; double vx; } steps[] = {
        {TireCalcPrepModel, -1, 0}, {TireCalcPrepOrientation, -1, 0},
        {TireCalcPrepWhlPlane, -1, 10}, {TireCalcPrepWhlRoad, -1, 10},
        {TireCalcSim, dt, 10}, {TireCalcSim, 2 * dt, 10}, {TireCalcSim, 3 * dt, 10},
    };
    for (const auto& s : steps) {
        tTireIF IF = wheel(0, 0.29, 10, s.mode);
        ASSERT_EQ(TireMFSwift_Calc(t, &IF, dt), 0);
        EXPECT_NEAR(st()->Input[0], s.time, 1e-15) << s.mode;
        EXPECT_EQ(st()->Input[4], s.vx) << s.mode;
        EXPECT_EQ(IF.onRoad, 1);
        if (s.mode == TireCalcPrepOrientation) {
            /* The load of the vertical law, not the library's spring. */
            const double rho = (0.98 * 0.3 - 0.29) / 0.3;
            // rho = (0.294 - 0.29) / 0.3 = 0.0133, so the load is 15 * 0.0133 * 4000 = 800. The
            // library's spring would give 2000, which tells the two laws apart.
            EXPECT_NEAR(IF.Frc_W[2], 15 * rho * 4000, 1e-9);
            EXPECT_NEAR(IF.Frc_C[2], IF.Frc_W[2], 1e-9);
        } else if (s.mode == TireCalcSim) {
            // The library's spring works from the unloaded radius: 0.3 - 0.29 = 0.01, times 200000
            // gives 2000.
            EXPECT_NEAR(IF.Frc_W[2], 200000 * 0.01, 1e-9);
            EXPECT_NEAR(IF.P_t_0[2], 0, 1e-9);
            EXPECT_NEAR(IF.WC2P_0[2], -0.29, 1e-9);
            EXPECT_NEAR(IF.W_Tr2Fr0[0], 1, 1e-12);
            EXPECT_NEAR(IF.vBelt, IF.rBelt_eff * IF.Rim_rotv, 1e-12);
        }
    }
    /* Leaving and re-entering the simulation starts the time again. */
    tTireIF IF = wheel(0, 0.29, 10, TireCalcPrepWhlRoad);
    TireMFSwift_Calc(t, &IF, dt);
    IF.TireCalcMode = TireCalcSim;
    TireMFSwift_Calc(t, &IF, dt);
    // The step in a preparation mode reset the count, so this reads dt and not 4 * dt.
    EXPECT_NEAR(st()->Input[0], dt, 1e-15);

    /* Off the road the callback answers 0 and the library carries on without a road. */
    LogCatcher log;
    IF = wheel(2000, 0.29, 10, TireCalcSim);
    // Leaving the road is no error for the caller: Calc returns 0 and reports it through onRoad
    // and the log.
    EXPECT_EQ(TireMFSwift_Calc(t, &IF, dt), 0);
    EXPECT_EQ(st()->CallbackAnswer, 0);
    EXPECT_EQ(IF.onRoad, 0);
    EXPECT_TRUE(log.has("Vehicle leaves road at about x=2000, y=0 z=0.29")) << LogCatcher::text();

    tStandInFail& fail = st()->Fail;
    std::snprintf(fail.Entry, sizeof fail.Entry, "mfs_api_tire_update");
    IF = wheel(0, 0.29, 10, TireCalcSim);
    EXPECT_EQ(TireMFSwift_Calc(t, &IF, dt), -1);
    EXPECT_TRUE(log.has("MF-Tyre/MF-Swift: stand-in told to fail"));
    TireMFSwift_Delete(t);
}

TEST_F(MFSwift, ModelCheckFindsTheLoad)
{
    tTireMFSwift* t = make(0);
    ASSERT_NE(t, nullptr);
    // The wanted load and the inclination. A negative load is replaced by 0.001, so the search
    // still has a small positive target.
    const struct { double fz, gamma; } cases[] = {{4000, 0.0}, {6500, 0.05}, {-100, 0.02}};
    for (const auto& c : cases) {
        tTireIF IF{};
        IF.TireCalcMode = TireCalcModelCheck;
        IF.Frc_W[2] = c.fz;
        IF.InclinAngle = c.gamma;
        IF.muRoad = 0.7;
        IF.P_v0_W[0] = 5;
        IF.Rim_rotv = 5 / 0.29;
        ASSERT_EQ(TireMFSwift_Calc(t, &IF, 0.001), 0);
        const double want = c.fz > 0 ? c.fz : 0.001;
        EXPECT_EQ(IF.Frc_W[2], want);
        // Frc_W keeps the wanted load exactly, while the library's own force, found by iteration,
        // only has to come within 0.01 of it.
        EXPECT_NEAR(t->Frc[2], want, 0.01) << c.fz;
        EXPECT_EQ(IF.muRoad, 0.7);
        EXPECT_EQ(st()->RoadMu, 0.7);   /* the model check's friction through the callback */
    }
    TireMFSwift_Delete(t);
}

TEST_F(MFSwift, IncompleteOrFailingLibraryIsRefused)
{
    {
        LogCatcher log;
        InfoSetString(w.sim, "TASS_MF.LibPath", KS_STANDIN_MFSWIFT_PARTIAL);
        EXPECT_EQ(make(0), nullptr);
        EXPECT_TRUE(log.has("MF-Tyre/MF-Swift: Problem loading MF-Tire/MF-Swift library API."));
        // The library could be opened but lacks entry points, so New has to let go of it again
        // before it returns.
        EXPECT_FALSE(loaded(KS_STANDIN_MFSWIFT_PARTIAL));
        InfoSetString(w.sim, "TASS_MF.LibPath", kMFSwiftLib);
    }
    for (const char* entry : {"mfs_api_simulation_create", "mfs_api_tire_init"}) {
        LogCatcher log;
        // Set before New, so the library already fails while the first tire is being made. This
        // fixture does not clear the variable, so the loop does it itself right after the attempt.
        setenv("KS_STANDIN_FAIL", entry, 1);
        EXPECT_EQ(make(0), nullptr);
        unsetenv("KS_STANDIN_FAIL");
        EXPECT_TRUE(log.has(std::string(entry) == "mfs_api_tire_init"
                                ? "MF-Tyre/MF-Swift: Error initializing tire"
                                : "MF-Tyre/MF-Swift: Error creating global simulation object"))
            << LogCatcher::text();
        // Both failures come after the library was loaded, so refusing the first tire must also
        // unload it.
        EXPECT_FALSE(loaded(kMFSwiftLib));
    }
}

TEST_F(MFSwift, MessagesOfTheLibrary)
{
    LogCatcher log;
    TireMFSwift_Message(3, "broken");
    // A NULL text has to be survived. Nothing is expected in the log for it.
    TireMFSwift_Message(3, nullptr);
    TireMFSwift_Message(1, "general news");
    EXPECT_TRUE(log.has("MF-Tyre/MF-Swift: broken"));
    EXPECT_TRUE(log.has("general news"));
    const std::string longText(3000, 'x');
    TireMFSwift_Message(3, longText.c_str());
    // The library's text is cut to 1023 characters, a 1024 buffer less its terminator. The prefix
    // does not count, or fewer than 1023 would be left.
    EXPECT_TRUE(log.has(std::string(1023, 'x')));
    EXPECT_FALSE(log.has(std::string(1024, 'x')));
}

} // namespace
