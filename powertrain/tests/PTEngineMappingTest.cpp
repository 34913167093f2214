/* The engine kind "Mapping": the generated and the text torque map against the oracle's figures
 * (pt_engine_mapping_oracle.py), the refusals of its New, the load build-up, the fuel flow, the
 * power correction, the turbo lag and what Delete leaves behind; and the demo engine idling under
 * the engine control unit "Basic" alone. */
#include "powertrain/tests/ptTestKinds.h"
#include "powertrain/tests/ptOracleRows.h"

#include "records/EnvRecord.h"
#include "numerics/LinMap.h"
#include "powertrain/components/PTEngineKinds.h"
#include "powertrain/components/ptEngineMappingInt.h"
#include "quantities/DDict.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace ptengmap {

constexpr double Rpm = 0.104719755;   /* rad/s per rpm */

const std::map<std::string, double>& mapOracle()
{
    static const std::map<std::string, double> m = pttest::namedOracle("pt_engine_mapping_oracle.csv");
    return m;
}

double O(const char* key)
{
    const auto it = mapOracle().find(key);
    EXPECT_NE(it, mapOracle().end()) << key;
    return it == mapOracle().end() ? NAN : it->second;
}

class PTEngineMappingT : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PTEngine_Mapping_Register();
        PTEngineCU_Basic_Register();
        DDict_Init();
        env0_ = Env;
        Env.AirPressure = 1.01325;
        Env.Temperature = 293.15;
        simParams0_ = SimParameters;
        std::memset(&PowerTrain.ControlIF, 0, sizeof PowerTrain.ControlIF);
        PowerTrain.ControlIF.GearBoxIn.Trq_DriveSrc_trg = PT_NOTSET;
    }
    void TearDown() override
    {
        PTEngineCU_Delete();
        PTEngine_Delete();
        SimParameters = simParams0_;
        Env = env0_;
        DDict_Cleanup();
        PTFixture::TearDown();
    }
    /* The demo engine: generated from the drag and full-load lines, exponent 1. */
    static PTParams& demo(PTParams& p)
    {
        return body(p.set("PowerTrain.Engine.Kind", "Mapping")
                        .set("PowerTrain.Engine.Mapping.Kind", "DragFullLoad")
                        .set("PowerTrain.Engine.Exponent", "1")
                        .text("PowerTrain.Engine.FullLoadPower", {"500 80", "1000 115", "2000 135", "3000 145",
                                                                  "4000 150", "5000 145", "6000 130", "6500 110",
                                                                  "7000 0"})
                        .text("PowerTrain.Engine.DragPower", {"500 -10", "7000 -40"})
                        .set("PowerTrain.Engine.I", "0.15")
                        .set("PowerTrain.Engine.nIdle", "800"));
    }
    static PTParams& body(PTParams& p)
    {
        return p.set("PowerTrain.Engine.Crankshaft.Orientation", "x-axis")
            .set("PowerTrain.Engine.Bdy.mass", "150")
            .set("PowerTrain.Engine.Bdy.I", "1 1 1");
    }
    /* A text map; idle above its lowest speed, the default stall speed. */
    static PTParams& textMap(PTParams& p, std::vector<const char*> lines)
    {
        return body(p.set("PowerTrain.Engine.Kind", "Mapping")
                        .set("PowerTrain.Engine.nIdle", "1200")
                        .set("PowerTrain.Engine.Mapping.Kind", "Linear2D")
                        .text("PowerTrain.Engine.Mapping.Data", std::move(lines)));
    }
    static tPTEngineIF& IF() { return PowerTrain.EngineIF; }
    static tPTEngineCfgIF& Cfg() { return powerTrain.Engine.CfgIF; }
    /* The engine's torque after one step of dt at n rad/s and load demand load. */
    static double trq(double n, double load, double dt = 0.001, int ign = 1, double fuel = 50.0)
    {
        const tPTClassSlot& K = powerTrain.Engine.K;
        IF().Ignition = ign;
        IF().Load = load;
        IF().FuelLevel = fuel;
        IF().rotv = n;
        Model_SlotFunc<int(void*, tPTEngineIF*, double)>(&K.Descr, MODEL_SLOT_CALC)(K.Inst, &IF(), dt);
        return IF().Trq;
    }
    static double quant(const char* name)
    {
        const tDDictEntry* e = DDictFind(name);
        EXPECT_NE(e, nullptr) << name;
        return e ? *static_cast<const double*>(e->Addr) : NAN;
    }
    tEnv env0_{};
    tInfo* simParams0_ = nullptr;
};

TEST_F(PTEngineMappingT, GeneratedMapFigures)
{
    PTParams p;
    ASSERT_EQ(PTEngine_New(demo(p).inf), 0);
    ASSERT_NE(Cfg().TrqFull, nullptr);
    ASSERT_NE(Cfg().TrqDrag, nullptr);
    EXPECT_EQ(Cfg().TrqOpt, nullptr);   /* no fuel map */
    EXPECT_EQ(LinMap_GetCount(Cfg().TrqFull), O("gen_nSpeeds"));
    EXPECT_NEAR(Cfg().rotv_max, O("gen_rotv_max"), 1e-6);
    EXPECT_NEAR(Cfg().rotv_max / Rpm, 6889.83, 0.005);
    EXPECT_NEAR(Cfg().rotv_idle, 800 * Rpm, 1e-9);
    EXPECT_NEAR(Cfg().rotv_off, 500 * Rpm, 1e-6);   /* the lowest map speed */
    struct Case {
        double rpm, load;
        const char* key;
    } const cases[] = {
        {3000, 1.0, "gen_full_3000"},   /* the grid's, not the table's 145 */
        {6000, 1.0, "gen_full_6000"},
        {3000, 0.0, "gen_drag_3000"},
        {4321, 0.37, "gen_4321_037"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_NEAR(trq(c.rpm * Rpm, c.load), O(c.key), 2e-4);
        if (c.load == 1.0) {
            EXPECT_NEAR(LinMap_Eval(Cfg().TrqFull, c.rpm * Rpm), O(c.key), 2e-4);
        }
        if (c.load == 0.0) {
            EXPECT_NEAR(LinMap_Eval(Cfg().TrqDrag, c.rpm * Rpm), O(c.key), 2e-4);
        }
    }
    EXPECT_NEAR(O("gen_full_3000"), 144.8827, 5e-5);
    EXPECT_NEAR(O("gen_full_6000"), 129.8044, 5e-5);
    EXPECT_NEAR(O("gen_drag_3000"), -21.5385, 5e-5);
    EXPECT_NEAR(O("gen_4321_037"), 37.4959, 5e-5);
    /* ignition off: -80 Nm, mirrored for a negative speed; none at standstill, half at 1 rpm */
    EXPECT_DOUBLE_EQ(trq(300.0, 0.5, 0.001, 0), -80.0);
    EXPECT_DOUBLE_EQ(trq(-300.0, 0.5, 0.001, 0), 80.0);
    EXPECT_EQ(trq(0.0, 0.5, 0.001, 0), 0.0);
    EXPECT_NEAR(trq(1 * Rpm, 0.5, 0.001, 0), -40.0, 1e-6);
}

TEST_F(PTEngineMappingT, GeneratedMapLoadAxisHas30Points)
{
    PTParams p;
    demo(p).set("PowerTrain.Engine.Exponent", "2");
    ASSERT_EQ(PTEngine_New(p.inf), 0);
    EXPECT_NEAR(trq(3000 * Rpm, 0.5), O("gen2_3000_05"), 2e-4);
}

TEST_F(PTEngineMappingT, NewRefusals)
{
    struct Case {
        const char* key;
        const char* value;   /* NULL: the key removed */
        const char* msg;
    } const cases[] = {
        {"PowerTrain.Engine.rotvOff", "800", "Engine stalling velocity must be smaller than the idle velocity"},
        {"PowerTrain.Engine.rotvOff", "-1", "No positive engine stalling velocity (  -1.000rpm)"},
        {"PowerTrain.Engine.DragPower", "500 0\n7000 -40",
         "PowerTrain.Engine Mapping: Engine torque must be negative for low rot. speeds (  500.00rpm, gas=0: T="},
        {"PowerTrain.Engine.DragPower", "500 -10\n7000 5",
         "Engine torque must be negative for high rot. speeds ( 7000.00rpm gas=0: T="},
        {"PowerTrain.Engine.DragPower", nullptr,
         "PowerTrain.Engine Mapping: No DragPower characteristic PowerTrain.Engine.DragPower"},
        {"PowerTrain.Engine.DragPower", "700 -10\n500 -40",
         "PowerTrain.Engine Mapping: Can't generate DragPower characteristic"},
        {"PowerTrain.Engine.Exponent", "0", "Exponent must be positive ('PowerTrain.Engine.Exponent')"},
        {"PowerTrain.Engine.Mapping.Kind", "Cubic",
         "Unknown engine mapping kind 'Cubic' ('PowerTrain.Engine.Mapping.Kind')"},
        {"PowerTrain.Engine.Crankshaft.Orientation", nullptr, "No entry 'PowerTrain.Engine.Crankshaft.Orientation'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        PTParams p;
        demo(p);
        if (!c.value) {
            InfoRemoveKey(p.inf, c.key);
        } else if (std::strchr(c.value, '\n')) {
            const std::string v = c.value;
            const auto nl = v.find('\n');
            const std::string a = v.substr(0, nl), b = v.substr(nl + 1);
            p.text(c.key, {a.c_str(), b.c_str()});
        } else {
            p.set(c.key, c.value);
        }
        PTLog log;
        EXPECT_EQ(PTEngine_New(p.inf), -1);
        EXPECT_TRUE(log.has(c.msg)) << log.all();
        EXPECT_EQ(Cfg().TrqFull, nullptr);
        PTEngine_Delete();
    }
}

TEST_F(PTEngineMappingT, CorrectedValuesGoOn)
{
    PTParams p;
    demo(p).set("PowerTrain.Engine.TrqKl15Off", "0").set("PowerTrain.Engine.I", "0");
    p.set("PowerTrain.Engine.Crankshaft.Orientation", "w-axis");
    PTLog log;
    ASSERT_EQ(PTEngine_New(p.inf), 0);
    EXPECT_TRUE(log.has("PowerTrain.Engine Mapping: Engine torque for Kl15 off must be negative "
                        "('PowerTrain.Engine.TrqKl15Off')"));
    EXPECT_TRUE(log.has("Engine inertia isn't allowed to be zero or negative"));
    EXPECT_TRUE(log.has("PowerTrain.Engine.: w-axis is not a valid crankshaft orientation"));
    EXPECT_DOUBLE_EQ(trq(300.0, 0.0, 0.001, 0), -80.0);
    EXPECT_DOUBLE_EQ(IF().Inert, 0.1);
}

TEST_F(PTEngineMappingT, TextMapGrid)
{
    /* three speeds of 3, 2 and 4 gas points over gas 0..50 */
    PTParams p;
    textMap(p, {"# rpm gas Nm", "1000 0 -20", "1000 25 40", "1000 50 90", "", "2000 0 -30", "2000 50 120",
                "3000 0 -40", "3000 10 0", "3000 30 70", "3000 50 110"});
    ASSERT_EQ(PTEngine_New(p.inf), 0);
    EXPECT_EQ(LinMap_GetCount(Cfg().TrqFull), O("text_nSpeeds"));
    EXPECT_NEAR(Cfg().rotv_max, 1000 * Rpm + 7 * (2000 * Rpm) / 8, 1e-9);
    EXPECT_NEAR(trq(1700 * Rpm, 0.6), O("text_1700_06"), 1e-4);
    EXPECT_NEAR(trq(2900 * Rpm, 0.2), O("text_2900_02"), 1e-4);
    /* below the lowest map speed the torque at that speed */
    EXPECT_DOUBLE_EQ(trq(500 * Rpm, 0.6), trq(1000 * Rpm, 0.6));

    /* 40 speeds become the 100 of the limit; amplified */
    std::vector<std::string> l;
    for (int k = 0; k < 40; k++)
        for (const char* gt : {" 0 -10", " 1 100"})
            l.push_back(std::to_string(1000 + 100 * k) + gt);
    std::vector<const char*> lp;
    for (const auto& s : l)
        lp.push_back(s.c_str());
    PTEngine_Delete();
    PTParams q;
    textMap(q, lp).set("PowerTrain.Engine.Mapping.Amplify", "2");
    ASSERT_EQ(PTEngine_New(q.inf), 0);
    EXPECT_EQ(LinMap_GetCount(Cfg().TrqFull), 100);
    EXPECT_NEAR(trq(2000 * Rpm, 0.5), 2 * 45.0, 1e-4);
}

TEST_F(PTEngineMappingT, TextMapRefusals)
{
    std::vector<std::string> many, gas;
    for (int k = 0; k <= 100; k++) {
        many.push_back(std::to_string(1000 + 10 * k) + " 0 -10");
        gas.push_back("1000 " + std::to_string(k) + " 10");
    }
    gas.push_back("2000 0 -10");
    struct Case {
        std::vector<std::string> lines;
        const char* msg;
    } const cases[] = {
        {{"# a comment", "2000 0 -10", "2000 1 100", "1000 0 -10"},
         "PowerTrain.Engine Mapping: Engine rotation speed don't increase (1000rmp < 2000rpm, trq mapping line 4)"},
        {{"1000 0 -10", "1000 1", "2000 0 -10"},
         "PowerTrain.Engine Mapping: Expected three numbers in 'PowerTrain.Engine.Mapping.Data' (trq mapping line 2)"},
        {{"1000 0 -10", "1000 nan 5", "2000 0 -10"}, "Expected three numbers in"},
        {many, "Too many engine rotation speeds in 'PowerTrain.Engine.Mapping.Data' (more than 100, trq mapping "
               "line 101)"},
        {gas, "PowerTrain.Engine Mapping: Engine Torque mapping with too many gas points (101, line 101)"},
        {{"1000 0 -10", "1000 1 100", "2000 1 -10", "2000 0 100"},
         "PowerTrain.Engine Mapping: Problem in engine torque mapping (2000rpm)"},
        {{"1000 0 -10", "1000 1 100"}, "Problem in engine torque mapping (rotation speeds for gas 0)"},
        {{"1000 0 0", "1000 1 100", "2000 0 -10", "2000 1 100"},
         "Engine torque must be negative for low rot. speeds ( 1000.00rpm, gas=0: T=  0.00)"},
        {{"1000 5 -10", "2000 5 -10"}, "PowerTrain.Engine Mapping: Can't generate PowerTrain.Engine.Mapping.Data"},
        {{"1000 0 -10", "1000 1 1e300", "2000 0 -10", "2000 1 100"}, "Can't generate PowerTrain.Engine.Mapping.Data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        std::vector<const char*> lp;
        for (const auto& s : c.lines)
            lp.push_back(s.c_str());
        PTParams p;
        textMap(p, lp);
        PTLog log;
        EXPECT_EQ(PTEngine_New(p.inf), -1);
        EXPECT_TRUE(log.has(c.msg)) << log.all();
    }
}

TEST_F(PTEngineMappingT, LoadBuildUp)
{
    PTParams p;
    ASSERT_EQ(PTEngine_New(demo(p).inf), 0);
    /* tBuildUp 0: the demand at once, in every step */
    for (double load : {0.37, 0.9, 0.37})
        EXPECT_NEAR(trq(4321 * Rpm, load), load == 0.37 ? O("gen_4321_037") : trq(4321 * Rpm, load), 2e-4);

    PTEngine_Delete();
    PTParams q;
    demo(q).set("PowerTrain.Engine.tBuildUp", "0.1");
    ASSERT_EQ(PTEngine_New(q.inf), 0);
    const double n = 3000 * Rpm, drag = O("gen_drag_3000"), full = O("gen_full_3000");
    /* exponent 1: the torque is linear in the built-up load */
    double L = 0.0;
    for (int k = 0; k < 50; k++) {
        L += 0.001 / 0.101 * (1.0 - L);
        EXPECT_NEAR(trq(n, 1.0), drag + L * (full - drag), 1e-3);
    }
    /* an empty tank takes the load away with the same lag */
    const double L0 = L;
    L += 0.001 / 0.101 * (0.0 - L);
    EXPECT_NEAR(trq(n, 1.0, 0.001, 1, 0.0), drag + L * (full - drag), 1e-3);
    EXPECT_GT(L, 0.9 * L0);
    /* a step of no time changes nothing and does not divide by zero */
    EXPECT_NEAR(trq(n, 1.0, 0.0), drag + L * (full - drag), 1e-3);
}

TEST_F(PTEngineMappingT, FuelFlow)
{
    struct Case {
        const char* kind;
        double value;      /* g/kWh or g/s, the same everywhere */
        double load, rpm;
        int cutOff;
        double flow;       /* l/s */
        double be;
    } const cases[] = {
        {"Specific", 250, 1.0, 300.0 / Rpm, 0, O("fuel_flow"), 250},
        {"Specific", 250, 1.0, 300.0 / Rpm, 1, 0.0, 0},        /* cut off */
        {"Specific", 250, 1.0, 400.0, 0, 0.0, 0},              /* below the stall speed */
        {"Specific", 250, 0.0, 300.0 / Rpm, 0, 0.0, 0},        /* at the drag line */
        {"Absolute", 2, 1.0, 300.0 / Rpm, 0, 2 * 0.001 / 0.75, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.rpm) + " " + std::to_string(c.cutOff));
        PTParams p;
        const std::string v = std::to_string(c.value);
        const std::string l[4] = {"0 0 " + v, "0 200 " + v, "8000 0 " + v, "8000 200 " + v};
        /* a flat full load of 100 Nm */
        demo(p).text("PowerTrain.Engine.FullLoadPower", {"500 100", "6800 100", "7000 0"})
            .set("PowerTrain.Engine.FuelConsume", "1")
            .set("PowerTrain.Engine.FuelMap.Kind", c.kind)
            .text("PowerTrain.Engine.FuelMap.Data", {l[0].c_str(), l[1].c_str(), l[2].c_str(), l[3].c_str()});
        ASSERT_EQ(PTEngine_New(p.inf), 0);
        ASSERT_NE(Cfg().TrqOpt, nullptr);
        IF().FuelCutOff = c.cutOff;
        IF().FuelFlow = -1.0;
        const double T = trq(c.rpm * Rpm, c.load);
        if (c.load == 1.0) {
            EXPECT_NEAR(T, 100.0, 1e-4);
        }
        EXPECT_NEAR(IF().FuelFlow, c.flow, 1e-9);
        EXPECT_NEAR(quant("PT.Engine.be"), c.be, 1e-9);
        PTEngine_Delete();
    }
    EXPECT_NEAR(O("fuel_flow"), 0.0027778, 5e-8);
}

TEST_F(PTEngineMappingT, SpeedOfLeastConsumption)
{
    /* 300, 200, 300 g/kWh at 1000, 2000, 3000 rpm whatever the torque: the least about 2000 rpm */
    PTParams p;
    demo(p).set("PowerTrain.Engine.FuelConsume", "1")
        .text("PowerTrain.Engine.FuelMap.Data", {"1000 0 300", "1000 200 300", "2000 0 200", "2000 200 200",
                                                 "3000 0 300", "3000 200 300"});
    ASSERT_EQ(PTEngine_New(p.inf), 0);
    EXPECT_NEAR(Cfg().rotv_opt / Rpm, 2000.0, 20.0);
    /* without an effect of the torque the first torque tried, 0, is the best */
    EXPECT_EQ(LinMap_Eval(Cfg().TrqOpt, 2000 * Rpm), 0.0);
}

TEST_F(PTEngineMappingT, PowerCorrection)
{
    struct Case {
        double bar, kelvin, fac;
    } const cases[] = {
        {0.9, 303.15, O("pwrcorr")},
        {1.01325, 293.15, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar);
        PTParams p;
        demo(p).set("PowerTrain.Engine.PwrCorr.Active", "1");
        ASSERT_EQ(PTEngine_New(p.inf), 0);
        Env.AirPressure = c.bar;
        Env.Temperature = c.kelvin;
        EXPECT_NEAR(trq(3000 * Rpm, 1.0), O("gen_full_3000") * c.fac, 2e-4);
        if (c.fac == 1.0)
            EXPECT_EQ(quant("PT.Engine.Mapping.PwrCorr.Fac"), 1.0);
        else
            EXPECT_NEAR(quant("PT.Engine.Mapping.PwrCorr.Fac"), c.fac, 1e-9);
        PTEngine_Delete();
    }
    EXPECT_NEAR(O("pwrcorr"), 0.873458, 5e-7);
}

TEST_F(PTEngineMappingT, PlainSetUpStepsAsTheGeneralOne)
{
    /* without extras the engine takes its own copy of the step; the power correction at the
     * reference state (a factor of exactly 1) sends the same steps through the general one */
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double speeds[] = {3000 * Rpm, -50.0, -0.0, 0.0, 10.0, 300.0, 1e4, nan, 900 * Rpm};
    const double loads[] = {0.0, 0.5, 1.0, 1.3, -0.2, 0.37};
    const double dts[] = {0.001, 0.0002, 0.0};
    auto run = [&](bool general) {
        PTParams p;
        demo(p).set("PowerTrain.Engine.tBuildUp", "0.02");
        if (general)
            p.set("PowerTrain.Engine.PwrCorr.Active", "1");
        EXPECT_EQ(PTEngine_New(p.inf), 0);
        std::vector<uint64_t> out;
        for (int k = 0; k < 120; k++) {
            const double T = trq(speeds[k % 9], loads[k % 6], dts[k % 3], k % 17 == 16 ? 0 : 1, k % 11 == 10 ? 0.0 : 50.0);
            for (double v : {T, IF().Inert, IF().FuelFlow})
                out.push_back(std::bit_cast<uint64_t>(v));
        }
        PTEngine_Delete();
        return out;
    };
    EXPECT_EQ(run(false), run(true));
}

TEST_F(PTEngineMappingT, RepeatedMapPointIsTheMapsValue)
{
    /* the step takes the map's value again for the same point to the bit; loads of few bits
     * build up exactly at tBuildUp 0, speeds below the map's start share its first line, and
     * the standstill ramp is 1 at these speeds */
    PTParams p;
    ASSERT_EQ(PTEngine_New(demo(p).inf), 0);
    tPTMap2D map;
    ASSERT_EQ(PTEngMap_Generate(p.inf, "PowerTrain.Engine.", &map), 0);
    const double n0 = LinMap2D_GetX1Value(map.get(), 0), n1 = 3000 * Rpm;
    const struct {
        double n, load;
    } steps[] = {{200.0, 0.0}, {n0, 0.0},  {n1, 0.5},   {n1, 0.5},  {n1, 0.25}, {100.0, 0.0},
                 {n1, 0.75},   {std::nextafter(n1, 1e9), 0.75}, {n1, 0.75}, {-n1, 0.25}, {-n1, 0.25},
                 {n1, 1.0},    {n1, 1.0},  {n0, 0.5},   {50.0, 0.5}};
    for (const auto& s : steps) {
        const double T = LinMap2D_Eval(map.get(), std::max(s.n, n0), s.load);
        const double want = s.n < 0.0 ? -T : T;
        EXPECT_EQ(std::bit_cast<uint64_t>(trq(s.n, s.load)), std::bit_cast<uint64_t>(want))
            << "n " << s.n << " load " << s.load;
    }
}

TEST_F(PTEngineMappingT, RepeatsOnlyAStepThatWritesItselfAgain)
{
    /* After a few steps at one point the answer the frame forms, the slot's yes and the same
     * outputs in the trial record, for the next step at that point or at the trial's other speed:
     * a yes must write the outputs again to the bit, step after step. */
    struct Case {
        const char* buildUp;
        double n, load, trialN;
        int ign;
        bool repeats;
    } const cases[] = {
        {"0", 3000 * Rpm, 0.5, 3000 * Rpm, 1, true},
        {"0", -3000 * Rpm, 0.25, -3000 * Rpm, 1, true},
        {"0", 0.1, 0.5, 0.1, 1, true},                    /* on the standstill ramp */
        {"0", 3000 * Rpm, 0.5, 3001 * Rpm, 1, false},     /* another speed */
        {"0", 3000 * Rpm, 0.5, 3000 * Rpm, 0, true},      /* ignition off */
        {"0.5", 3000 * Rpm, 0.5, 3000 * Rpm, 1, false},   /* the load still building up */
    };
    auto repeats = Model_SlotFunc<int(void*, tPTEngineIF*, double)>;
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        PTEngine_Delete();
        PTParams p;
        ASSERT_EQ(PTEngine_New(demo(p).set("PowerTrain.Engine.tBuildUp", c.buildUp).inf), 0);
        for (int k = 0; k < 3; k++)
            trq(c.n, c.load, 0.001, c.ign);
        tPTEngineIF before;
        std::memcpy(&before, &IF(), sizeof before);
        tPTEngineIF trial;
        std::memcpy(&trial, &before, sizeof trial);
        trial.rotv = c.trialN;
        const tPTClassSlot& K = powerTrain.Engine.K;
        bool yes = repeats(&K.Descr, PT_SLOT_REPEATS)(K.Inst, &trial, 0.001) != 0;
        trial.rotv = before.rotv;
        yes = yes && std::memcmp(&trial, &before, sizeof trial) == 0;
        EXPECT_EQ(yes, c.repeats);
        if (yes)
            for (int k = 0; k < 3; k++) {
                trq(c.trialN, c.load, 0.001, c.ign);
                EXPECT_EQ(std::memcmp(&IF(), &before, sizeof before), 0) << k;
            }
    }
}

/* Turbo lag with a reaction time of 0.1 s, a first ramp of 200 Nm/s for 0.2 s and a second of
 * 100 Nm/s; one sub-step per 1 ms cycle. */
class PTEngineMappingTurbo : public PTEngineMappingT {
protected:
    void make(const char* active = "1")
    {
        demo(p_).set("PowerTrain.Engine.Turbo.Active", active)
            .text("PowerTrain.Engine.Turbo.tPhase_0", {"0 0.1", "8000 0.1"})
            .text("PowerTrain.Engine.Turbo.TrqGrad_1", {"0 200", "8000 200"})
            .text("PowerTrain.Engine.Turbo.tPhase_1", {"0 0.2", "8000 0.2"})
            .text("PowerTrain.Engine.Turbo.TrqGrad_2", {"0 100", "8000 100"})
            .text("PowerTrain.Engine.Turbo.Curvature_2", {"0 0", "8000 0"});
        SimParameters = sp_.set("DataDict.AddQuants", "Engine-Mapping").inf;
        ASSERT_EQ(PTEngine_New(p_.inf), 0);
        SimCore.Time = 0.0;
        SimCore.CycleNo = SimCore.CycleNoStart = 0;
    }
    /* One cycle at 3000 rpm with the pedal at load. */
    double cycle(double load)
    {
        const double T = trq(3000 * Rpm, load);
        SimCore.Time += 0.001;
        SimCore.CycleNo++;
        return T;
    }
    int phase() const
    {
        const tDDictEntry* e = DDictFind("PT.Engine.Mapping.Turbo.Phase");
        return e ? *static_cast<const int32_t*>(e->Addr) : -1;
    }
    PTParams p_, sp_;
};

TEST_F(PTEngineMappingTurbo, PedalStepHoldsThenRamps)
{
    make();
    const double drag = O("gen_drag_3000"), full = O("gen_full_3000");
    for (int k = 0; k < 10; k++)
        EXPECT_NEAR(cycle(0.0), drag, 2e-4);
    EXPECT_EQ(phase(), 3);
    /* cycle 10 is even: the slope of 500/s is sampled and the reaction starts from the drag */
    EXPECT_NEAR(cycle(1.0), full, 2e-4);
    EXPECT_EQ(phase(), 0);
    int k = 0;
    double T = 0.0;
    while (phase() == 0 && k++ < 200)
        T = cycle(1.0);
    EXPECT_NEAR(T, drag, 2e-4);
    EXPECT_NEAR(k, 100, 2);
    EXPECT_EQ(phase(), 1);
    /* the first ramp from the held torque; the map caps it at full load and ends the lag */
    for (int j = 1; j <= 50; j++)
        EXPECT_NEAR(cycle(1.0), drag + 200.0 * 0.001 * j, 1e-5);
    /* after 0.2 s below the map the second ramp, until it would pass the map */
    while (phase() == 1 && k++ < 2000)
        T = cycle(1.0);
    EXPECT_EQ(phase(), 2);
    EXPECT_NEAR(T, drag + 200.0 * 0.2, 0.5);
    const double T2 = cycle(1.0);
    EXPECT_NEAR(cycle(1.0) - T2, 0.1, 1e-6);
    while (phase() == 2 && k++ < 5000)
        T = cycle(1.0);
    EXPECT_EQ(phase(), 3);
    EXPECT_NEAR(T, full, 2e-4);
    EXPECT_NEAR(cycle(1.0), full, 2e-4);
}

TEST_F(PTEngineMappingTurbo, NoTriggerAfterInterventionOrAtLowSpeed)
{
    make();
    for (int k = 0; k < 10; k++)
        cycle(0.0);
    /* the transmission asks for less than 10 Nm: for 1 s no lag starts */
    PowerTrain.ControlIF.GearBoxIn.Trq_DriveSrc_trg = 5.0;
    cycle(0.0);
    cycle(0.0);
    PowerTrain.ControlIF.GearBoxIn.Trq_DriveSrc_trg = PT_NOTSET;
    EXPECT_NEAR(cycle(1.0), O("gen_full_3000"), 2e-4);
    cycle(0.0);
    cycle(1.0);
    EXPECT_EQ(phase(), 3);
    /* below 1.1 x idle the model is held ready */
    for (int k = 0; k < 4; k++)
        trq(850 * Rpm, k % 2);
    EXPECT_EQ(phase(), 3);
}

TEST_F(PTEngineMappingTurbo, DeleteRepointsItsQuantities)
{
    make();
    const tDDictEntry* be = DDictFind("PT.Engine.be");
    const tDDictEntry* ph = DDictFind("PT.Engine.Mapping.Turbo.Phase");
    const tDDictEntry* tb = DDictFind("PT.Engine.Mapping.tBuildUp");
    ASSERT_NE(be, nullptr);
    ASSERT_NE(ph, nullptr);
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(tb->Place, DVA_VC);
    PTEngine_Delete();
    /* read after the record is gone: ASan reports a dangling entry */
    EXPECT_EQ(*static_cast<const double*>(DDictFind("PT.Engine.be")->Addr), 0.0);
    EXPECT_EQ(*static_cast<const int32_t*>(DDictFind("PT.Engine.Mapping.Turbo.Phase")->Addr), 0);
    EXPECT_EQ(Cfg().TrqFull, nullptr);
    EXPECT_EQ(Cfg().TrqDrag, nullptr);
}

TEST_F(PTEngineMappingT, TurboTableMissingFailsNew)
{
    PTParams p;
    demo(p).set("PowerTrain.Engine.Turbo.Active", "1");
    PTLog log;
    EXPECT_EQ(PTEngine_New(p.inf), -1);
    EXPECT_TRUE(log.has("PowerTrain.Engine Mapping Turbo: Can't initialize look-up table "
                        "'PowerTrain.Engine.Turbo.TrqGrad_1' for torque gradient in phase 1"))
        << log.all();
    EXPECT_TRUE(log.has("for reaction time"));
}

TEST_F(PTEngineMappingT, ManifoldModels)
{
    PTParams p;
    demo(p).set("PowerTrain.Engine.IMP.Active", "1")
        .text("PowerTrain.Engine.IMP.RelRho_im.Data", {"0 0 0.2", "0 1 1", "8000 0 0.2", "8000 1 1"});
    ASSERT_EQ(PTEngine_New(p.inf), 0);
    const double T = trq(3000 * Rpm, 0.5);
    EXPECT_NEAR(T, O("gen_drag_3000") + 0.5 * (O("gen_full_3000") - O("gen_drag_3000")), 2e-4);
    EXPECT_NEAR(quant("PT.Engine.Mapping.IMP.relrho_im"), 0.6, 1e-5);
    EXPECT_NEAR(quant("PT.Engine.Mapping.IMP.pres_im"), 0.6 * 101325.0 * 298.15 / 293.15, 1.0);
    PTEngine_Delete();

    /* dynamic: the manifold, starting at ambient pressure, empties with the throttle closed */
    PTParams q;
    demo(q).set("PowerTrain.Engine.IMP.Active", "1")
        .set("PowerTrain.Engine.IMP.Kind", "Dynamic")
        .text("PowerTrain.Engine.IMP.Alpha", {"0 0", "1 1"})
        .text("PowerTrain.Engine.IMP.Lambda.Data", {"0 0 0.9", "0 1100 0.9", "8000 0 0.9", "8000 1100 0.9"});
    ASSERT_EQ(PTEngine_New(q.inf), 0);
    EXPECT_NEAR(quant("PT.Engine.Mapping.IMP.pres_im"), 101325.0, 1e-6);
    trq(3000 * Rpm, 0.0);
    const double n = 3000 * Rpm, dmCyl = 0.9 * 1.8e-3 * 0.5 * n / (2 * std::numbers::pi) * 1.2922476553778017;
    EXPECT_NEAR(quant("PT.Engine.Mapping.IMP.dm_cyl"), dmCyl, 1e-6 * dmCyl);
    EXPECT_EQ(quant("PT.Engine.Mapping.IMP.dm_thr"), 0.0);
    EXPECT_NEAR(quant("PT.Engine.Mapping.IMP.dpres_im"), -dmCyl * 287.058 * 298.15 / 2.9e-3, 1e-6 * 1.6e6);
    EXPECT_NEAR(quant("PT.Engine.Mapping.IMP.psi"), 0.0, 1e-12);   /* r = 1 */
    PTEngine_Delete();

    PTParams r;
    demo(r).set("PowerTrain.Engine.IMP.Active", "1")
        .set("PowerTrain.Engine.IMP.Kind", "Dynamic")
        .text("PowerTrain.Engine.IMP.Alpha", {"0.1 0", "0.9 1"});
    PTLog log;
    EXPECT_EQ(PTEngine_New(r.inf), -1);
    EXPECT_TRUE(log.has("First throttle value in look-up table 'PowerTrain.Engine.IMP.Alpha' must be 0"));
    EXPECT_TRUE(log.has("Last throttle value in look-up table 'PowerTrain.Engine.IMP.Alpha' must be 1"));
    EXPECT_TRUE(log.has("PowerTrain.Engine Mapping IMP: Can't read look-up table 'PowerTrain.Engine.IMP.Lambda.Data' "
                        "for lambda"));
}

/* The demo engine under the engine control unit "Basic" alone, idle control on, no load asked:
 * the crank integrated here with the engine's inertia settles at the idle speed, where the idle
 * controller's integral holds the load at which the map gives no torque. The control unit sees
 * the speed of this step (as in its own tests), or, as inside the powertrain, the engine's speed
 * of the sub-step before; with that delay 1 ms steps leave the loop cycling between 83.4 and
 * 84.1 rad/s, two sub-steps per millisecond settle. */
TEST_F(PTEngineMappingT, DemoEngineIdlesUnderTheControlUnit)
{
    struct Case {
        double dt;
        bool delayed;
    } const cases[] = {{0.001, false}, {0.0005, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        PTParams p;
        demo(p).set("PowerTrain.ECU.Kind", "Basic");
        PTParams sp;
        SimParameters = sp.set("DataDict.AddQuants", "ECU-Basic").inf;
        ASSERT_EQ(PTEngine_New(p.inf), 0);
        ASSERT_EQ(PTEngineCU_New(p.inf), 0);
        tPTControlIF& C = PowerTrain.ControlIF;
        C.Ignition = 1;
        C.EngineOut.set_ISC = 1;
        C.EngineOut.FuelCutOff = PT_NOTSET;
        C.EngineOut.Load = 0.0;
        C.EngineOut.Trq_trg = PT_NOTSET;
        C.EngineOut.rotv_trg = PT_NOTSET;
        PowerTrain.EngineCUIF.Engine_on = 0;
        PowerTrain.EngineIF.rotv = 0.0;
        double w = 1000 * Rpm;
        for (int k = 0; k < static_cast<int>(20.0 / c.dt); k++) {
            PowerTrain.ClutchIF.rotv_in = w;
            if (!c.delayed)
                PowerTrain.EngineIF.rotv = w;
            PTEngineCU_Calc(c.dt);
            PTEngine_Calc(c.dt);
            w += c.dt * PowerTrain.EngineIF.Trq / PowerTrain.EngineIF.Inert;
        }
        EXPECT_DOUBLE_EQ(PowerTrain.EngineIF.Inert, 0.15);
        EXPECT_NEAR(w, mapOracle().at("demo_idle_rotv"), 1e-5);
        EXPECT_NEAR(w, 83.776, 5e-4);
        EXPECT_NEAR(quant("PT.ECU.ISCtrl.Load_I"), mapOracle().at("demo_idle_load"), 1e-5);
        EXPECT_NEAR(quant("PT.ECU.ISCtrl.Load_I"), 0.10130, 5e-6);
        EXPECT_NEAR(PowerTrain.EngineCUIF.Load, mapOracle().at("demo_idle_load"), 1e-5);
        PTEngineCU_Delete();
        PTEngine_Delete();
    }
}

} // namespace ptengmap
