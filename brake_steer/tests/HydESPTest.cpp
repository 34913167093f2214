// The HydESP brake system: mapping and valve readers, the valve law, set-up from the demo data
// set and its variations (checks, fallbacks, the refused data sets), the per-step hydraulics,
// the volume balance over random commands, the static master-cylinder map against the scipy
// oracle (oracle_hydesp.py), and the demo car's brake through the hydraulic brake and its
// model check.
#include "brake_steer/HydESP.h"
#include "brake_steer/tests/BrakeTestUtil.h"

#include "numerics/LinMap.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/ModelCheck.h"
#include "quantities/OutQuant.h"
#include "vehicle/Car.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kDemoCar = KS_TEST_DATA_DIR "/../../../examples/demo/Data/Vehicle/DemoCarESP";

// Safe to call repeatedly. The base kinds come first because registering them may call Model_Init,
// and HydESP is added only if the registry lacks it afterwards.
void registerHydESP()
{
    /* again after a test that cleared the registry ran before */
    registerBrakeKinds();
    if (!Model_Lookup(ModelClass_HydBrakeSystem, "HydESP"))
        HydBrakeSystem_HydESP_Register();
}

// Works on one HydESP system outside the brake. load() reads the demo car and patches keys,
// create() builds the system from it, and steps() advances it with the commands the test put into
// S. The tests look into E directly, so they depend on its units: m^3 for volumes and bar for
// pressures.
struct HydESP : BrakeFixture {
    tHydBrakeCfgIF cfg{};
    tHydBrakeSystemIF S{};
    tHydESP* E = nullptr;

    void SetUp() override
    {
        BrakeFixture::SetUp();
        registerHydESP();
        // The booster state is global and outlives an instance, so without this reset a test would
        // start from what the previous one left.
        HydESP_BoosterState = tHydESPBoosterState{0, 1000, 0};
    }
    void TearDown() override
    {
        // E is null when the last set-up was refused or when none was made; Delete has to accept
        // that.
        HydESP_Delete(E);
        E = nullptr;
        BrakeFixture::TearDown();
    }
    /* The demo car with these keys replaced ("" removes a key). */
    void load(tKeys keys = {})
    {
        // Each call starts again from the unmodified demo file, so key changes of an earlier case
        // don't add up.
        InfoDestroy(vhcl);
        vhcl = InfoCreate();
        // A fatal assertion needs a function returning void, which is why loading is separate from
        // create(). On failure it leaves only load(), not the calling test.
        ASSERT_EQ(InfoRead(nullptr, vhcl, kDemoCar), 0);
        for (const auto& [k, v] : keys) {
            if (!*v)
                InfoRemoveKey(vhcl, k);
            else
                InfoSetString(vhcl, k, v);
        }
    }
    // Replaces the current system and returns null when the data set is refused. The old one is
    // deleted before cfg is reset.
    tHydESP* create(tKeys keys = {}, int nWheels = 4)
    {
        load(keys);
        HydESP_Delete(E);
        cfg = tHydBrakeCfgIF{};
        cfg.BrakeKind = BrakeKind_Hyd;
        cfg.KindName = "Hyd";
        cfg.nWheels = nWheels;
        S = tHydBrakeSystemIF{};
        S.CfgIF = &cfg;
        E = static_cast<tHydESP*>(Brake_HdyESP_New(vhcl, &cfg, "Brake.System.Kind"));
        return E;
    }
    void steps(int n, double dt)
    {
        for (int k = 0; k < n; k++)
            HydESP_Calc(E, &S, dt);
    }
    /* Every volume outside the master cylinder, m^3. */
    double storedVolume() const
    {
        // Adds up both circuits and the four wheel cylinders. Together with E->VolMC this is the
        // whole fluid volume, which the balance test relies on.
        double v = 0;
        for (int c = 0; c < 2; c++)
            v += E->Att[c].v + E->SuppL[c].v + E->LPA[c].v;
        for (const tHydESPCyl& cyl : E->Cyl)
            v += cyl.v;
        return v;
    }
};

/* ---------------- mappings and valves ---------------- */

TEST_F(HydESP, TransferMappingShapesAndErrors)
{
    // Three pressures by two control values, each row being pressure, control, opening: fully open
    // at control 0 and closed at control 1.
    const char* six = "0 0 1  0 1 0  100 0 1  100 1 0  200 0 1  200 1 0";
    struct Case {
        const char* rows;
        const char* error;   /* nullptr: reads */
    } cases[] = {
        {six, nullptr},
        {"0 0 1  0 1 0  100 0 1  100 1 0  200 0 1  200 1 0  300 0 1",
         "Brake.System HydESP: Points (x y) not rectangular or incomplete mapping (min 2x2), key T.transfer.mapping"},
        {"0 1 0  0 0 1  100 0 1  100 1 0",
         "Brake.System HydESP: 2nd column values are not in a rising order, key T.transfer.mapping, line 1"},
        {"0 0 1  0 1 0  100 1 0  100 0 1",
         "Brake.System HydESP: Points (x y) not rectangular, key T.transfer.mapping, line 2"},
        {"0 0 1  100 1 0", "not rectangular or incomplete mapping (min 2x2)"},
        {"100 0 1  100 1 0  0 0 1  0 1 0", "1st column values are not in a rising order, key T.transfer.mapping, line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        LogCatcher log;
        const int nErr = Log_nError;
        load({{"T.transfer.mapping", c.rows}});
        // The reader returns a usable map even after an error, so its caller needs no null check,
        // and the caller owns the map. The factor 2 makes the scaling visible in the values below.
        LinMap2D* m = HydESP_ReadTransferMap(vhcl, "T.transfer.mapping", 2);
        ASSERT_NE(m, nullptr);
        if (!c.error) {
            EXPECT_EQ(Log_nError, nErr);
            EXPECT_EQ(LinMap2D_GetX1Count(m), 3);
            EXPECT_EQ(LinMap2D_GetX2Count(m), 2);
            EXPECT_EQ(LinMap2D_GetX1Value(m, 2), 200);
            EXPECT_EQ(LinMap2D_Eval(m, 150, 0), 2);   /* scaled by the factor */
            EXPECT_EQ(LinMap2D_Eval(m, 150, 1), 0);
        } else {
            EXPECT_TRUE(log.has(c.error)) << LogCatcher::text();
            // The message must also count as an error, not just appear in the log.
            EXPECT_GT(Log_nError, nErr);
            /* the normally-open default in its place */
            EXPECT_EQ(LinMap2D_Eval(m, 0, 0), 1);
            EXPECT_EQ(LinMap2D_Eval(m, 0, 1), 0);
        }
        LinMap2D_Delete(m);
    }
}

TEST_F(HydESP, DeltaTMappingWithABadTimeKeepsBothRateMaps)
{
    // Holds the default maps, whose addresses are kept below: unchanged pointers prove that
    // nothing was replaced or freed.
    tHydESPValveDyn dyn{};
    HydESP_ValveDynDefault(&dyn, 0);
    LinMap* open = dyn.OpenRate;
    LinMap* close = dyn.CloseRate;
    LogCatcher log;
    // Each row is pressure, opening time, closing time. Only the last closing time is bad, but the
    // opening times are dropped with it, so the two maps never come from different sources.
    load({{"V.deltaT.mapping", "0 0.01 0.02  100 0.01 0"}});
    HydESP_ReadValveDyn(vhcl, "V", &dyn);
    EXPECT_TRUE(log.has("Brake: Valve dynamics deltaT close <= 0, key 'V.deltaT.mapping'"));
    EXPECT_EQ(dyn.OpenRate, open);
    EXPECT_EQ(dyn.CloseRate, close);

    load({{"V.deltaT.mapping", "0 0.01 0.02  100 0.005 0.04"}});
    HydESP_ReadValveDyn(vhcl, "V", &dyn);
    // The times are turned into rates first and interpolated afterwards: 1 / 0.01 = 100 and 1 /
    // 0.005 = 200 give 150 at 50 bar. Interpolating the times would give about 133.
    EXPECT_NEAR(LinMap_Eval(dyn.OpenRate, 50), 150, 1e-3);
    EXPECT_NEAR(LinMap_Eval(dyn.CloseRate, 0), 50, 1e-3);
    HydESP_ValveDynFree(&dyn);
}

TEST_F(HydESP, OrificeAndPipeInSeries)
{
    /* k m^3/s/sqrt(bar), qPipe m^3/(s bar), dp bar: the flow solves dp = q^2/k^2 + q/qPipe */
    const double cases[][3] = {{1e-5, 2e-6, 50}, {1e-5, 1, 0.01}, {2e-5, 1e-9, 1e-3}, {1e-6, 1e-5, 180}, {5e-6, 5e-8, 3}};
    // The cases range from flow limited by the orifice to flow limited almost entirely by the
    // pipe. In the latter, the textbook root of the quadratic subtracts nearly equal numbers and
    // loses digits, which the tolerance of 1e-12 would reveal.
    for (const auto& c : cases) {
        const double k = c[0], pipe = c[1], dp = c[2], dt = 0.001;
        SCOPED_TRACE(testing::Message() << k << " " << pipe << " " << dp);
        const double v = HydESP_OrificeVolume(k, pipe, dp, dt);
        const double q = v / dt;
        // Inserts the flow into the law again and compares the ratio with 1, so the tolerance is
        // relative and equally strict for 0.001 and 180 bar.
        EXPECT_NEAR((q * q / (k * k) + q / pipe) / dp, 1.0, 1e-12);
        // The reversed pressure must give exactly the negated volume, so direction brings in no
        // error of its own.
        EXPECT_EQ(HydESP_OrificeVolume(k, pipe, -dp, dt), -v);
    }
    EXPECT_EQ(HydESP_OrificeVolume(1e-5, 2e-6, 0, 0.001), 0);

    /* the same law through an open valve */
    tHydESPValveDyn dyn{};
    HydESP_ValveDynDefault(&dyn, 1);
    tHydESPValve V{};
    V.qOri = 1e-5;
    V.qPipe = 2e-6;
    // The opening has to stay at 1 through the step at control 0, or the volume would not equal
    // that of the plain orifice.
    V.alpha = 1;
    V.Dyn = &dyn;
    V.dp = 40;
    EXPECT_DOUBLE_EQ(HydESP_ValveStep(&V, 0, 0.001), HydESP_OrificeVolume(1e-5, 2e-6, 40, 0.001));
    V.dp = -40;
    EXPECT_DOUBLE_EQ(HydESP_ValveStep(&V, 0, 0.001), -HydESP_OrificeVolume(1e-5, 2e-6, 40, 0.001));
    V.dp = 0;
    EXPECT_EQ(HydESP_ValveStep(&V, 0, 0.001), 0);
    HydESP_ValveDynFree(&dyn);
}

TEST_F(HydESP, TwoStageValveHysteresis)
{
    /* rates of 0: the opening stays where the test puts it */
    tHydESPValveDyn dyn{};
    dyn.Transfer = HydESP_ValveMapDefault(0);
    const float x[2] = {0, 200}, zero[2] = {0, 0};
    dyn.OpenRate = LinMap_NewFlt(x, zero, 2, 1);
    dyn.CloseRate = LinMap_NewFlt(x, zero, 2, 1);
    // The coefficients are scaled by 1e-6 on reading: the large stage becomes 1e-5, the small one
    // 1e-6. The valve changes to the small stage above 50 bar and back to the large one below 20
    // bar.
    load({{"Out.qOriGr", "10"}, {"Out.qOriSm", "1"}, {"Out.qPipe", "1000"}, {"Out.pSm2Gr", "20"}, {"Out.pGr2Sm", "50"}});
    tHydESPValve V{};
    HydESP_ReadValve(vhcl, "Out", &V);
    // The dynamics are attached by hand, since reading a valve covers only its flow data here.
    V.Dyn = &dyn;
    ASSERT_EQ(V.state, 1);
    const double dt = 0.001;
    auto stepAt = [&](double alpha, double dp) {
        V.alpha = alpha;
        V.dp = dp;
        return HydESP_ValveStep(&V, 0, dt);
    };
    // The rows build on each other because V.state carries over. 40 bar keeps stage 1, 60 switches
    // to 2, 30 and 21 stay in 2, 19 returns to 1, and 30 now stays in 1. The same 30 bar thus
    // gives either stage, depending on what came before.
    struct Row {
        double alpha, dp;
        int state;
    } rows[] = {{0.04, 40, 1}, {0.04, 60, 2}, {0.5, 30, 2}, {1.0, 21, 2}, {1.0, 19, 1}, {0.04, 30, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.alpha << " " << r.dp);
        const double v = stepAt(r.alpha, r.dp);
        EXPECT_EQ(V.state, r.state);
        // The expected flow uses the orifice of the active stage scaled by the opening; at 0.04
        // and 40 bar that is 0.04 * 1e-5 = 4e-7.
        const double ori = r.state == 2 ? 1e-6 : 1e-5;
        EXPECT_DOUBLE_EQ(v, HydESP_OrificeVolume(r.alpha * ori, 1000e-6, r.dp, dt));
    }
    HydESP_ValveDynFree(&dyn);
}

TEST_F(HydESP, ValveWithoutPipeWarnsAndUsesOne)
{
    LogCatcher log;
    load({{"W.qOri", "10"}});
    tHydESPValve V{};
    HydESP_ReadValve(vhcl, "W", &V);
    EXPECT_TRUE(log.has("Brake: Invalid Value for W.qPipe (0.000000)"));
    // The replacement is taken as it is, without the 1e-6 scaling, so the pipe then offers hardly
    // any resistance compared with the orifice.
    EXPECT_EQ(V.qPipe, 1);
    EXPECT_EQ(V.qPipeRef, 1);
    // 0 marks a valve with a single stage; two-stage valves start in state 1.
    EXPECT_EQ(V.state, 0);
    EXPECT_DOUBLE_EQ(V.qOri, 10e-6);
}

TEST_F(HydESP, Version3ConvertsStandardMappingsAndDropsTwoStageKeys)
{
    LogCatcher log;
    // The mapping given here has only control and opening, without a pressure column, and the
    // two-stage keys test which valves may keep them.
    ASSERT_NE(create({{"Brake.System.Kind", "HydESP 3"},
                      {"PV.transfer.mapping", "0 1  1 0"},
                      {"Outlet_fl.qOriGr", "3"},
                      {"Inlet_fl.qOriGr", "3"}}),
              nullptr)
        << LogCatcher::text();
    EXPECT_TRUE(log.has("Brake: Unsupported in model 'HydESP' version 3, key 'Outlet_fl.qOriGr'"));
    // The outlet's key is removed from the data set itself, so later readers can't find it, while
    // the inlet's key stays.
    EXPECT_EQ(InfoGetKeyKind(vhcl, "Outlet_fl.qOriGr"), 0);
    EXPECT_NE(InfoGetKeyKind(vhcl, "Inlet_fl.qOriGr"), 0);
    EXPECT_EQ(InfoGetKeyKind(vhcl, "PV.transfer.mapping"), 2);
    const LinMap2D* m = E->PVDyn.Transfer;
    // The conversion adds a pressure axis reaching 1000 bar with the same openings throughout, so
    // the result at 500 bar depends on the control alone.
    EXPECT_EQ(LinMap2D_GetX1Value(m, 1), 1000);
    EXPECT_EQ(LinMap2D_Eval(m, 500, 0), 1);
    EXPECT_EQ(LinMap2D_Eval(m, 500, 1), 0);
    // Both PV valves point to one shared dynamics record inside E.
    EXPECT_EQ(E->Valve[HydESPValve_PV + 1].Dyn, &E->PVDyn);
}

/* ---------------- set-up ---------------- */

TEST_F(HydESP, DemoSetUp)
{
    // Cleared first so that the 1 below can only come from the set-up.
    Vehicle.HasESP = 0;
    ASSERT_NE(create(), nullptr) << LogCatcher::text();
    EXPECT_EQ(Vehicle.HasESP, 1);
    // The entries are wheel indices and the slots are circuits: slots 0 and 1 hold FR and RL for
    // circuit 0, slots 2 and 3 hold FL and RR for circuit 1.
    const int32_t x[4] = {1, 2, 0, 3};
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(E->Circuit[k], x[k]);
    /* axle keys: one characteristic and one valve dynamics per axle */
    EXPECT_EQ(E->Cyl[0].pv, E->Cyl[1].pv);
    EXPECT_EQ(E->Cyl[2].pv, E->Cyl[3].pv);
    // Wheel 1 uses the map of wheel 0 but isn't registered as its owner; freeing by owner
    // therefore releases a shared map once.
    EXPECT_EQ(E->CylMapOwned[1], nullptr);
    EXPECT_EQ(E->Valve[HydESPValve_In + 1].Dyn, &E->InDyn[0]);
    for (int i = 0; i < 4; i++) {
        ASSERT_NE(cfg.Trq_stat[i], nullptr);
        EXPECT_NEAR(LinMap_Eval(E->Wheel[i].Ratio, 30), 0.8, 1e-6);
    }
    EXPECT_EQ(cfg.Trq_stat[4], nullptr);
    /* one stage, run-out at 100 bar */
    EXPECT_DOUBLE_EQ(E->Booster.F1in, E->Booster.F2in);
    // The run-out pressure times the piston area, plus the spring force, divided by the
    // amplification: (100 * 49 N + 57.5 N) / 5 = 991.5 N.
    EXPECT_NEAR(E->Booster.F1in, (100 * 4.9e-4 * 1e5 + 57.5) / 5, 1e-9);
    /* settled at pedal 0 with the valves at their control-0 openings and the pump off */
    EXPECT_EQ(S.pMC, 0);
    EXPECT_EQ(E->pMC, 0);
    EXPECT_EQ(E->nPump, 0);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(E->Valve[HydESPValve_In + i].alpha, 1);
        EXPECT_EQ(E->Valve[HydESPValve_Out + i].alpha, 0);
        // The static maps are taken during set-up, so the cylinders have been under pressure
        // before; a small remainder is allowed.
        EXPECT_LT(std::fabs(E->Cyl[i].p), 0.1);
    }
    /* the booster leaves the run with the signal just taken from 1 */
    EXPECT_EQ(LinMap_Eval(cfg.Ped2pMC, 0), 0);
    // At full pedal the front wheel has to brake harder than the rear one.
    EXPECT_GT(LinMap_Eval(cfg.Trq_stat[0], 1), LinMap_Eval(cfg.Trq_stat[2], 1));
}

TEST_F(HydESP, SetUpVariations)
{
    struct Case {
        const char* what;
        tKeys keys;
        const char* message;                     /* expected in the log; "!..." not in it; "" */
        bool ok;
        // Runs only after a successful set-up, as the functions dereference t.E without testing
        // it.
        std::function<void(HydESP&)> check;
    };
    const Case cases[] = {
        {"II", {{"CircuitConfig", "II"}}, "", true,
         [](HydESP& t) {
             for (int k = 0; k < 4; k++)
                 EXPECT_EQ(t.E->Circuit[k], k);
         }},
        {"x", {{"CircuitConfig", "x"}}, "Brake.System: Bad kind of brake circuit configuration", false, nullptr},
        {"runOutOpt equal", {{"Boo.runOutOpt", "100"}}, "!runOutOpt", true,
         [](HydESP& t) { EXPECT_EQ(t.E->Booster.F1in, t.E->Booster.F2in); }},
        {"runOutOpt 0", {{"Boo.runOutOpt", "0"}, {"Boo.ampliOpt", "8"}},
         "Boo.runOutOpt must be positive and lower then Boo.runOut, Optional Booster Parameters will be ignored", true,
         [](HydESP& t) {
             // An invalid optional run-out discards the optional amplification of 8 too, leaving a
             // booster with one stage.
             EXPECT_EQ(t.E->Booster.ampliOpt, t.E->Booster.ampli);
             EXPECT_EQ(t.E->Booster.F1in, t.E->Booster.F2in);
         }},
        {"two stages", {{"Boo.runOutOpt", "20"}, {"Boo.ampliOpt", "8"}}, "", true,
         [](HydESP& t) {
             // The first stage ends at 20 bar: (980 + 57.5) / 8 = 129.7 N. The remaining 80 bar
             // are amplified by 5 and add 3920 / 5 = 784 N, so the second stage ends at about
             // 913.7 N.
             const double F1in = (4.9e-4 * 20e5 + 57.5) / 8;
             EXPECT_NEAR(t.E->Booster.F1in, F1in, 1e-9);
             EXPECT_NEAR(t.E->Booster.F2in, F1in + 80 * 4.9e-4 * 1e5 / 5, 1e-9);
         }},
        {"ratio 0.7 and -1", {{"Pist_fl.ratio", "0.7"}, {"Pist_fr.ratio", "-1"}}, "", true,
         [](HydESP& t) {
             EXPECT_NEAR(LinMap_Eval(t.E->Wheel[0].Ratio, 80), 0.7, 1e-6);
             // A negative ratio is replaced by 0.8 instead of being refused.
             EXPECT_NEAR(LinMap_Eval(t.E->Wheel[1].Ratio, 80), 0.8, 1e-6);
         }},
        {"ratio mapping", {{"Pist_rl.ratio.mapping", "0 0.5  100 0.9"}}, "", true,
         [](HydESP& t) { EXPECT_NEAR(LinMap_Eval(t.E->Wheel[2].Ratio, 50), 0.7, 1e-6); }},
        {"two park values", {{"Park.Torque_max", "300 300"}},
         "Brake.System 'HydESP' missing key 'Park.Torque_max', using default values for park brake. Please edit your "
         "brake parameter file!",
         true,
         [](HydESP& t) {
             // Values that were given are kept, and only the missing ones are filled from the
             // defaults.
             const double want[4] = {300, 300, 1000, 1000};
             for (int i = 0; i < 4; i++)
                 EXPECT_EQ(t.E->TrqParkMax[i], want[i]);
         }},
        {"five park values", {{"Park.Torque_max", "1 2 3 4 5"}}, "Too many points for table 'Park.Torque_max'", false,
         nullptr},
        {"wheel p-V keys", {{"Cyl_f.pv.mapping", ""}, {"Cyl_fl.pv.mapping", "0 0 100 1"}, {"Cyl_fr.pv.mapping", "0 0 100 2"}},
         "", true,
         [](HydESP& t) {
             // With keys per wheel the two front cylinders must not share a curve.
             EXPECT_NE(t.E->Cyl[0].pv, t.E->Cyl[1].pv);
             // The curve's volumes are given in cm^3. This wheel reaches 100 bar at 2 cm^3, so 1
             // cm^3, or 1e-6 m^3, gives 50 bar.
             EXPECT_NEAR(LinMap_Eval(t.E->Cyl[1].pv, 1e-6), 50, 1e-3);
         }},
        {"p-V from (0, 0.1)", {{"Cyl_r.pv.mapping", "0 0.1  100 1"}}, "Brake: First row has to be all zero, key 'Cyl_r.pv.mapping'",
         false, nullptr},
        {"p-V not rising", {{"Cyl_r.pv.mapping", "0 0  100 1  100 2"}},
         "Brake: Pressure values must increase strictly monotonic, key 'Cyl_r.pv.mapping'", false, nullptr},
        {"p-V one row", {{"Cyl_r.pv.mapping", "0 0"}}, "Brake: Too few points, key 'Cyl_r.pv.mapping'", false, nullptr},
        {"pump mapping", {{"Pump.qMax", ""}, {"Pump.cLoss", ""}, {"Pump.Flow.mapping", "0 0 0  0 1 4  200 0 0  200 1 2"}},
         "", true, [](HydESP& t) { EXPECT_NEAR(t.E->qMax, 4e-6, 1e-12); }},
        {"qMax needs cLoss", {{"Pump.cLoss", ""}}, "No entry 'Pump.cLoss'", false, nullptr},
        {"qMax skips the mapping", {{"Pump.Flow.mapping", "junk"}}, "", true,
         [](HydESP& t) {
             // With Pump.qMax present the mapping key isn't parsed, so its unreadable content does
             // no harm.
             EXPECT_NEAR(t.E->qMax, 5e-6, 1e-15);
             // The map is built from the two scalars as a linear loss over pressure: 5e-6 - 200 *
             // 0.01e-6 = 3e-6 m^3/s at 200 bar and full speed.
             EXPECT_NEAR(LinMap2D_Eval(t.E->PumpMap, 200, 1), 5e-6 - 200 * 0.01e-6, 1e-12);
         }},
        {"pump without flow", {{"Pump.qMax", ""}, {"Pump.Flow.mapping", "0 0 0  0 1 0  200 0 0  200 1 0"}},
         "key 'Pump.Flow.mapping'", false, nullptr},
        {"LPA.pMin 3", {{"LPA.pMin", "3"}}, "", true,
         [](HydESP& t) {
             // The start volume is 1 % of the 3e-6 m^3 capacity. Pressure then rises by 2 bar over
             // the remaining 2.97e-6 m^3, a slope of about 6.7e5 bar/m^3.
             EXPECT_NEAR(t.E->LPA[1].vStart, 3e-8, 1e-20);
             EXPECT_NEAR(t.E->LPA[0].slope, 2 / (3e-6 - 3e-8), 1e-3);
         }},
        {"LPA pMin above pMax", {{"LPA.pMin", "6"}}, "Brake: LPA.pMin must be lower than LPA.pMax", false, nullptr},
        {"LPA.vMax 0.01", {{"LPA.vMax", "0.01"}}, "key 'LPA.vMax'", false, nullptr},
        {"pEdge above p63", {{"Pump.pEdge", "2"}}, "Brake: Pump.p63Prcnt must be superior to Pump.pEdge", false, nullptr},
        {"Pump.Full 0", {{"Pump.Full", "0"}}, "Brake: Pump.Full must be greater than zero", false, nullptr},
        {"MC area 0", {{"MC.area", "0"}}, "Brake.System: Master cylinder piston area <= 0", false, nullptr},
        {"wheel area missing", {{"Pist_r.area", ""}, {"Pist_rl.area", "10"}}, "Brake: No 'Pist_rr.area' found", false,
         nullptr},
        {"inlet check missing", {{"InCheckV_f.qOri", ""}}, "Brake: No 'InCheckV_fl.qOri' found", false, nullptr},
        {"bad booster", {{"Boo.type", "Turbo"}}, "Brake: Bad booster model selected; using standard model", false, nullptr},
        {"no external booster", {{"Boo.type", "external"}}, "Brake: No external booster model available", false, nullptr},
        {"gradient without map", {{"Boo.type", "PressureGradient"}, {"Boo.pMax", "150"}},
         "Brake.System HydESP: Can't create mapping, key 'Boo.pGrad.mapping'", false, nullptr},
        {"gradient booster", {{"Boo.type", "PressureGradient"}, {"Boo.pMax", "150"}, {"Boo.pGrad.mapping", "0 0  1 20000"}},
         "", true,
         [](HydESP& t) {
             EXPECT_EQ(t.E->BoosterFunc, &HydESP_BoosterPGrad);
             // 1 bar on the piston area is 49 N, so 150 bar plus the 50 N preload gives 7400 N.
             EXPECT_NEAR(t.E->Booster.FMax, 150 * 4.9e-4 * 1e5 + 50, 1e-9);
         }},
        {"fluid", {{"Fluid.Ref.Temp", "293"}, {"Fluid.P1.nue", "1.5"}, {"Fluid.P1.Temp", "373"}, {"Fluid.P2.nue", "1800"},
                   {"Fluid.P2.Temp", "233"}},
         "", true,
         [](HydESP& t) {
             // The reference temperature counts as already applied after set-up. The viscosity
             // points may come in either order, and here the hot one is first.
             EXPECT_EQ(t.E->TempApplied, 293);
             /* the points swapped into rising temperature; nu_ref between them */
             EXPECT_LT(t.E->ViscSlope, 0);
             EXPECT_GT(t.E->nu_ref, 1.5);
             EXPECT_LT(t.E->nu_ref, 1800);
         }},
        {"fluid nue 0.9", {{"Fluid.Ref.Temp", "293"}, {"Fluid.P1.nue", "1800"}, {"Fluid.P1.Temp", "233"}, {"Fluid.P2.nue", "0.9"},
                           {"Fluid.P2.Temp", "373"}},
         "key 'Fluid.P2.nue'", false, nullptr},
        {"fluid equal temperatures", {{"Fluid.Ref.Temp", "293"}, {"Fluid.P1.nue", "1800"}, {"Fluid.P1.Temp", "233"},
                                      {"Fluid.P2.nue", "2"}, {"Fluid.P2.Temp", "233"}},
         "Brake: Fluid.P1.Temp must be != Fluid.P2.Temp ", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCatcher log;
        // Also deletes the system of the previous case, so e is valid only until the next pass.
        tHydESP* e = create(c.keys);
        EXPECT_EQ(e != nullptr, c.ok) << LogCatcher::text();
        // The leading '!' turns the expectation round and is skipped before the search.
        if (*c.message == '!') {
            EXPECT_FALSE(log.has(c.message + 1)) << LogCatcher::text();
        } else if (*c.message) {
            EXPECT_TRUE(log.has(c.message)) << LogCatcher::text();
        }
        if (e && c.check)
            c.check(*this);
    }
}

TEST_F(HydESP, OrificeCoefficientsNotAboveZeroAreRefused)
{
    // The single-stage coefficients must be above zero, while the coefficients of a two-stage
    // valve are refused only when negative. The value -1e-300 shows that the sign decides and no
    // tolerance is applied.
    struct Case {
        tKeys keys;
        const char* message;   /* "" when the set-up succeeds */
    };
    const Case cases[] = {
        {{{"SV.qOri", "0"}}, "Brake: Orifice coefficient must be greater than zero, key 'SV.qOri' (0)"},
        {{{"PV.qOri", "-20"}}, "key 'PV.qOri' (-20)"},
        {{{"Outlet_r.qOri", "-1e-300"}}, "key 'Outlet_r.qOri' (-1e-300)"},
        {{{"PLim.qOri", "0"}}, "key 'PLim.qOri' (0)"},
        {{{"LPAcheckV.qOri", "-5"}}, "key 'LPAcheckV.qOri' (-5)"},
        {{{"PVcheckV.qOri", "0"}}, "key 'PVcheckV.qOri' (0)"},
        {{{"InCheckV_r.qOri", "-5"}}, "key 'InCheckV_r.qOri' (-5)"},
        {{{"InCheckV_f.qOri", ""}, {"InCheckV_fl.qOri", "5"}, {"InCheckV_fr.qOri", "0"}}, "key 'InCheckV_fr.qOri' (0)"},
        {{{"Inlet_f.qOriGr", "-10"}}, "Brake: Orifice coefficient must not be negative, key 'Inlet_f.qOriGr' (-10)"},
        {{{"Inlet_f.qOriGr", "10"}, {"Inlet_f.qOriSm", "-1"}}, "key 'Inlet_f.qOriSm' (-1)"},
        /* a two-stage valve needs no .qOri, and its small stage may be left out */
        {{{"Inlet_f.qOriGr", "10"}, {"Inlet_f.qOri", ""}}, ""},
        {{{"SV.qOri", "1e-3"}}, ""},
    };
    for (const Case& c : cases) {
        // Names a case by its first key, so that key should be the one that identifies it.
        SCOPED_TRACE(c.keys.begin()->first);
        LogCatcher log;
        tHydESP* e = create(c.keys);
        EXPECT_EQ(e != nullptr, !*c.message) << LogCatcher::text();
        if (*c.message) {
            EXPECT_TRUE(log.has(c.message)) << LogCatcher::text();
        }
    }

    /* a missing coefficient is reported once, as a missing key */
    LogCatcher log;
    EXPECT_EQ(create({{"SV.qOri", ""}}), nullptr);
    EXPECT_TRUE(log.has("SV.qOri")) << LogCatcher::text();
    EXPECT_FALSE(log.has("Orifice coefficient")) << LogCatcher::text();
}

TEST_F(HydESP, SixWheelsAndBadDataSetsReportEveryFault)
{
    LogCatcher log;
    // The demo keys are unchanged, so the wheel count alone causes the refusal.
    EXPECT_EQ(create({}, 6), nullptr);
    EXPECT_TRUE(log.has("Brake.System 'HydESP' supports only 2-Axle-Vehicle"));

    /* one New names every bad key */
    EXPECT_EQ(create({{"Pump.Full", "-1"}, {"LPA.vMax", "0.01"}, {"CircuitConfig", "H"}, {"MC.area", "-2"}}), nullptr);
    // The set-up must go on after the first fault; returning early would leave the later messages
    // out of the log.
    for (const char* m : {"Pump.Full must be greater than zero", "key 'LPA.vMax'", "Bad kind of brake circuit",
                          "Master cylinder piston area <= 0"})
        EXPECT_TRUE(log.has(m)) << m;
    // cfg was reset by create(), so a null map shows that a refused set-up publishes no static
    // characteristic.
    EXPECT_EQ(cfg.Ped2pMC, nullptr);
}

/* ---------------- per step ---------------- */

TEST_F(HydESP, WheelTorqueAndWheelPressure)
{
    ASSERT_NE(create({{"Pist_f.area", "20"}, {"Pist_f.rBrake", "0.1"}}), nullptr);
    const LinMap* pv = E->Cyl[0].pv;
    // Only pressure above 0.5 bar makes torque. For 10.5 bar that is 10e5 Pa * 20e-4 m^2 * 0.1 m *
    // 0.8 = 160 Nm. At 0.5 bar and below the torque is 0 and never negative.
    struct Row {
        double p, trq, pWB;
    } rows[] = {{10.5, 160, 10.5}, {0.5, 0, 0.5}, {0.3, 0, 0.3}, {-0.5, 0, -0.5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.p);
        // Pressure is derived from the cylinder's volume, so the test sets the volume that belongs
        // to the wanted pressure.
        E->Cyl[0].v = LinMap_EvalInverse(pv, r.p);
        if (r.p < 0)
            E->Cyl[0].v = r.p / 1e7;   /* below the table: its first slope, 1e7 bar/m^3 */
        // A step of length 0 updates pressure and torque but moves no fluid, so the volume just
        // set is kept.
        steps(1, 0);
        EXPECT_NEAR(E->Cyl[0].p, r.p, 1e-4);
        EXPECT_NEAR(S.Trq_WB[0], r.trq, 1e-3);
        EXPECT_NEAR(S.pWB[0], r.pWB, 1e-4);
    }
    /* pWB never below pEdge (-0.8 bar) */
    E->Cyl[0].v = -2 / 1e7;
    steps(1, 0);
    EXPECT_NEAR(E->Cyl[0].p, -2, 1e-4);
    // Only the reported wheel pressure is limited; the internal cylinder pressure above really
    // goes to -2 bar.
    EXPECT_EQ(S.pWB[0], -0.8);
}

TEST_F(HydESP, ZeroStepMovesNothing)
{
    ASSERT_NE(create(), nullptr);
    // Brings the system into motion first, so there are pressure differences that could move
    // fluid.
    S.Pedal = 0.4;
    steps(30, 0.001);
    S.PumpCtrl = 1;
    for (int k = 0; k < 12; k++)
        S.Valve[k] = 0.5;
    // A plain copy of the struct: its pointers still refer to the maps of E, so it serves for
    // comparing values and must not be deleted.
    const tHydESP before = *E;
    steps(1, 0);
    for (int k = 0; k < HYDESP_NVALVES; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(E->Valve[k].alpha, before.Valve[k].alpha);
        EXPECT_EQ(E->Valve[k].vStep, 0);
        // The flow must be 0 as well, although volume divided by a step of 0 would not be a
        // number.
        EXPECT_EQ(E->Valve[k].q, 0);
    }
    EXPECT_EQ(E->PumpSpeed, before.PumpSpeed);
    EXPECT_EQ(E->PumpQ[0], 0);
    for (int c = 0; c < 2; c++)
        EXPECT_EQ(E->Att[c].v, before.Att[c].v);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(E->Cyl[i].v, before.Cyl[i].v);
    EXPECT_EQ(E->VolMC, before.VolMC);
}

TEST_F(HydESP, MasterCylinderInputAndUnderPressure)
{
    ASSERT_NE(create(), nullptr);
    HydESP_BoosterState = tHydESPBoosterState{0, 1000, 0};
    S.Use_pMCInput = 1;
    S.pMC_in = 50;
    // The given pressure replaces the one from pedal and booster in the same step.
    steps(1, 0.001);
    EXPECT_EQ(S.pMC, 50);
    EXPECT_EQ(S.Rel_SW, 1);
    // The wheel follows only through the valves and lines, so it gets 0.3 s to come within 1 bar.
    steps(300, 0.001);
    EXPECT_NEAR(E->Cyl[0].p, 50, 1);

    /* a piston pulled back beyond the bore: -1 bar and the travel reset */
    S.Use_pMCInput = 0;
    // Puts the piston forward without having displaced any fluid, so that releasing the pedal
    // forces the case under test.
    E->xPist = 0.01;
    S.Pedal = 0;
    steps(1, 0.001);
    EXPECT_EQ(S.pMC, -1);
    EXPECT_EQ(E->xPist, 0);
    EXPECT_EQ(S.PistTravel, 0);
}

TEST_F(HydESP, PumpMotorFollowsFullAndZero)
{
    ASSERT_NE(create(), nullptr);
    S.PumpCtrl = 1;
    steps(100, 0.001);   /* Pump.Full 0.1 s */
    const double map = E->PumpMapValue;
    EXPECT_NEAR(map, 5e-6, 1e-8);   /* Pump.dp near 0 */
    // Speed closes 0.001 / 0.1 = 1 % of its gap to the command per step. After 100 steps it is 1 -
    // 0.99^100, about 0.634.
    const double n1 = 1 - std::pow(1 - 0.01, 100);
    // nPump is the motor speed weighted by the current map flow relative to the maximum, so it
    // differs from PumpSpeed once the pump works against pressure.
    EXPECT_NEAR(E->nPump, n1 * map / 5e-6, 1e-9);
    EXPECT_NEAR(S.PuRetVolt, 8 * E->nPump, 1e-12);
    S.PumpCtrl = 0;
    steps(300, 0.001);   /* Pump.Zero 0.3 s */
    // With the pump switched off, the last map value is held and isn't read again at control 0.
    EXPECT_EQ(E->PumpMapValue, map);
    // Run-down has its own time constant: each step keeps 299/300 of the speed, which leaves about
    // 0.37 of n1 after 300 steps.
    EXPECT_NEAR(E->PumpSpeed, n1 * std::pow(1 - 1.0 / 300, 300), 1e-9);
    /* the pump only ever delivers */
    for (int c = 0; c < 2; c++)
        EXPECT_GE(E->PumpQ[c], 0);
}

TEST_F(HydESP, PumpFlowByDirectVariableAccess)
{
    ASSERT_NE(create(), nullptr);
    // Declares the quantities of this system, so that the write request below finds the pump flow
    // by its name.
    HydESP_DeclQuants(E);
    ASSERT_EQ(WriteRequest_helper("Brake.Hyd.Sys.ESP.Pu_0.q", DVAMode_Abs, -1, 0, 0, 2e-6, nullptr), 0);
    const double att0 = E->Att[0].v, att1 = E->Att[1].v, sup0 = E->SuppL[0].v;
    steps(1, 0.001);
    EXPECT_EQ(E->PumpQ[0], 2e-6);
    // The overwritten flow must also enter the volume moved: 2e-6 m^3/s * 0.001 s = 2e-9 m^3.
    EXPECT_EQ(E->PumpV[0], 2e-9);
    EXPECT_EQ(E->PumpQ[1], 0);
    /* the volume leaves the supply line and enters the chamber of circuit 0 only */
    EXPECT_NEAR(E->SuppL[0].v - sup0, -2e-9, 1e-12);
    // Only a lower bound, since part of the delivered volume may already leave the chamber in the
    // same step.
    EXPECT_GT(E->Att[0].v - att0, 1e-9);
    EXPECT_NEAR(E->Att[1].v, att1, 1e-12);
}

TEST_F(HydESP, TargetPressureBoosterDelayThenRise)
{
    ASSERT_NE(create({{"Boo.type", "TargetPressure"}, {"Boo.delay", "0.01"}, {"Boo.sign2press", "50"},
                      {"Boo.relF", "20"}, {"Boo.63Prcnt", "0.05"}}),
              nullptr)
        << LogCatcher::text();
    const tHydESPBooster& B = E->Booster;
    // A signal of 1 asks for 50 bar, which on the piston area is 2450 N; the preload of 50 N is
    // added for the target below.
    EXPECT_NEAR(B.ForcePerSignal, 50 * 4.9e-4 * 1e5, 1e-9);
    EXPECT_EQ(B.F0, 50);
    HydESP_BoosterState = tHydESPBoosterState{0, 1000, 0};
    S.BooSignal = 1;
    const double dt = 0.001;
    int held = 0;
    double f = 0;
    for (int k = 0; k < 40; k++) {
        // The booster function is called on its own, without the hydraulics, so its force can be
        // compared with a closed formula.
        f = HydESP_BoosterStd(&E->Booster, &S, 0, dt);
        if (f == 0)
            held++;
    }
    // 0.01 s in 1 ms steps gives ten held steps; an eleventh is allowed for rounding in the delay.
    EXPECT_GE(held, 10);
    EXPECT_LE(held, 11);
    EXPECT_EQ(S.Rel_SW, 0);
    /* after the delay: f_k = target (1 - (1 - dt Rate63)^k) */
    const double target = B.ForcePerSignal + B.F0;
    // The rate is 1 / 0.05 = 20 per second, so each step closes 2 % of the gap. With ten held
    // steps, 30 remain, and the force reaches about 45 % of the 2500 N target.
    EXPECT_NEAR(f, target * (1 - std::pow(1 - dt * 20, 40 - held)), 1e-6 * target);
    // A force of 25 lies above Boo.relF of 20, which sets the switch that stayed 0 at force 0.
    HydESP_BoosterStd(&E->Booster, &S, 25, dt);
    EXPECT_EQ(S.Rel_SW, 1);
}

TEST_F(HydESP, VolumeBalanceOverRandomCommands)
{
    ASSERT_NE(create(), nullptr);
    // The fixed seed makes the generator's sequence the same on each run.
    std::mt19937 rng(61);
    std::uniform_real_distribution<double> u01(0, 1);
    int checked = 0;
    double worst = 0;
    for (int k = 0; k < 6000; k++) {
        if (k % 40 == 0) {
            // The pedal never goes below 0.15, which keeps the piston forward for most of the run.
            S.Pedal = 0.15 + 0.85 * u01(rng);
            for (int v = 0; v < 12; v++)
                S.Valve[v] = u01(rng) < 0.5 ? 0 : u01(rng);
            S.PumpCtrl = u01(rng) < 0.5 ? 0 : u01(rng);
        }
        // The balance holds only while the piston is past the bore, at the start and at the end of
        // the step. Otherwise the master cylinder can exchange fluid from outside the sum.
        const bool closed = E->xPist > E->xCompBore;
        const double vol0 = storedVolume(), mc0 = E->VolMC;
        HydESP_Calc(E, &S, 0.001);
        if (closed && E->xPist > E->xCompBore) {
            // What the master cylinder loses must appear in the chambers, lines and cylinders.
            const double err = std::fabs((mc0 - E->VolMC) - (storedVolume() - vol0));
            worst = std::max(worst, err);
            checked++;
        }
        // std::max keeps worst when err is NaN, so a broken state has to be caught here.
        ASSERT_TRUE(std::isfinite(S.pMC) && std::isfinite(E->Cyl[0].p)) << k;
    }
    // Makes sure that the condition above did not skip so many steps that the balance is hardly
    // tested.
    EXPECT_GT(checked, 4000);
    EXPECT_LT(worst, 1e-18);   /* volumes are about 1e-6 m^3: rounding only */
}

TEST_F(HydESP, StaticMasterCylinderMapMatchesOracle)
{
    ASSERT_NE(create(), nullptr);
    auto rows = fixtureRows("hydesp_static.txt");
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& r : rows) {
        const double pedal = std::stod(r[0]), p = std::stod(r[1]);
        SCOPED_TRACE(pedal);
        // The tolerance is 1 % of the oracle's pressure, so it scales with the pedal position of
        // the row.
        EXPECT_NEAR(LinMap_Eval(cfg.Ped2pMC, pedal), p, 0.01 * p);
    }
}

/* ---------------- the demo car's brake ---------------- */

struct HydESPBrake : HydESP {
    // Temporary tree for the model check's input and results. The tests of this fixture reach
    // HydESP through Brake_New and Brake_Calc, so E stays null and only load() is used from the
    // base.
    fs::path dir;
    void SetUp() override
    {
        HydESP::SetUp();
        dir = fs::temp_directory_path() / ("ks_hydesp_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes results of an earlier run with the same name, so that the info file read later
        // is from this one.
        fs::remove_all(dir);
        fs::create_directories(dir / "Data" / "Misc");
        snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", (dir / "Data").c_str());
        snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "%s", (dir / "out").c_str());
        SimCore.Dir.ModelCheck[0] = '\0';
        SimCore.SimParam = InfoCreate();
        SimCore.TestRunInf = InfoCreate();
    }
    void TearDown() override
    {
        // Closes the check and its outputs before their data sets and directory go; the brake
        // itself is deleted in the base tear-down.
        ModelCheck_Close();
        OutQuant_Cleanup();
        InfoDestroy(SimCore.SimParam);
        InfoDestroy(SimCore.TestRunInf);
        SimCore.SimParam = SimCore.TestRunInf = nullptr;
        fs::remove_all(dir);
        HydESP::TearDown();
    }
};

TEST_F(HydESPBrake, ValvesHoldAndReleaseOneWheel)
{
    load();
    ASSERT_EQ(Brake_New(vhcl), 0) << LogCatcher::text();
    Brake.T_env = 293.15;
    // 0.5 s at constant pedal lets the pressures settle, so later changes come from the valves
    // alone.
    ASSERT_EQ(run(500, 0.001, 0.3), 0);
    const tHydBrakeSystemIF& Sys = Brake.HydSys;
    EXPECT_NEAR(Sys.pMC, 34.9, 0.5);
    // The right front wheel is on the other circuit and serves as reference for the undisturbed
    // pressure.
    const double pFR = Sys.pWB[1];
    EXPECT_NEAR(Sys.pWB[0], pFR, 0.1);
    EXPECT_GT(Brake.Trq_WB[0], 500);

    // At control 0 the inlet is open and the outlet closed. Control 1 on both cuts FL off from its
    // supply and drains it.
    ASSERT_EQ(WriteRequest_helper("Brake.Hyd.CU.Valve_In_FL", DVAMode_Abs, -1, 0, 0, 1, nullptr), 0);
    ASSERT_EQ(WriteRequest_helper("Brake.Hyd.CU.Valve_Out_FL", DVAMode_Abs, -1, 0, 0, 1, nullptr), 0);
    ASSERT_EQ(run(500, 0.001, 0.3), 0);
    /* FL is on circuit 1 of the X split, with RR */
    const double pLPA = Sys.pWB[0];
    // The wheel doesn't empty to 0 but falls to the low pressure of the volume it drains into.
    EXPECT_LT(pLPA, 5);
    EXPECT_GT(pLPA, 1);
    EXPECT_NEAR(Sys.pWB[1], pFR, 0.01 * pFR);
    // RR shares the circuit with FL and gets twice the tolerance of FR, whose circuit isn't
    // touched.
    EXPECT_NEAR(Sys.pWB[3], pFR, 0.02 * pFR);
}

TEST_F(HydESPBrake, ModelCheckOfTheDemoBrake)
{
    // The fixture sets no phase, so the test puts the car into the one the check is started from.
    Car_SetSimPhase(SP_PrepModel);
    load();
    ASSERT_EQ(Brake_New(vhcl), 0) << LogCatcher::text();
    // The temporary stream closes the file at the end of the statement, before ModelCheck_Begin
    // reads it.
    std::ofstream(dir / "Data" / "Misc" / "ModelCheck")
        << "#QUORVANT1 - Do not remove this line!\nOutputDir = MC\nFormat = ascii\nBrake.DoIt = 1\n";
    ASSERT_EQ(ModelCheck_Begin(), 0);
    ASSERT_EQ(Brake_ModelCheck(SimCore.ModelCheckInf, Car_SetSimPhase), 0) << LogCatcher::text();
    tInfo* info = InfoCreate();
    ASSERT_EQ(InfoRead(nullptr, info, (dir / "out" / "MC" / "Brake_FullActivation.dat.info").c_str()), 0);
    char key[64];
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        snprintf(key, sizeof key, "Brake.ResponseTime.%d", i);
        // A missing key gives -1 and fails the comparison below just as a wheel without response
        // would.
        const double resp = iGetDoubleDef(info, key, -1);
        snprintf(key, sizeof key, "Brake.BuildUpTime.%d", i);
        const double build = iGetDoubleDef(info, key, -1);
        EXPECT_GT(resp, 0);
        EXPECT_GT(build, 0);
    }
    InfoDestroy(info);
}

} // namespace
