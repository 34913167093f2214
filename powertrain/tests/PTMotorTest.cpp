/* The electric machines: the class frame (kind lookup, consumer entry, quantities, power balance,
 * failures that leave nothing behind) and the kinds "Starter" and "Mapping" against the oracle
 * pt_motor_oracle.py, their efficiency and mode rules, the voltage rule and the rejected
 * parameters; the configuration reader of an outside unit. */
#include "powertrain/tests/ptTestKinds.h"
#include "powertrain/tests/ptOracleRows.h"

#include "numerics/LinMap.h"
#include "powertrain/components/PTMotorKinds.h"
#include "powertrain/frame/ptFrameInt.h"
#include "quantities/DDict.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <vector>

namespace ptmotortest {

constexpr double Rpm = 0.104719755;

std::map<std::string, double> oracle()
{
    return pttest::namedOracle("pt_motor_oracle.csv");
}

class PTMotorKinds : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PTMotor_Starter_Register();
        PTMotor_Mapping_Register();
        DDict_Init();
    }
    void TearDown() override
    {
        for (int idx = -1; idx < 4; idx++)
            PTMotor_Delete(idx);
        for (int id : {InfoParamId_PTMotor1, InfoParamId_PTMotor2, InfoParamId_PTMotor3})
            InfoParam_Bind(id, nullptr);
        DDict_Cleanup();
        PTFixture::TearDown();
    }
    /* One step of machine idx with the control unit's load, the shaft speed and the level voltage. */
    static const tPTMotorIF& step(int idx, double load, double rotv, double voltage, double dt = 0.01)
    {
        tPTMotorIF& IF = *PowerTrain_MotorIF(idx);
        (idx < 0 ? PowerTrain.MotorCUIF.ISGOut : PowerTrain.MotorCUIF.MotorOut[idx]).Load = load;
        IF.rotv = rotv;
        tPTPowerElement* e = idx < 0 ? powerTrain.ISG.PwrElem : powerTrain.Motor[idx].PwrElem;
        if (e)
            e->Voltage = voltage;
        PTMotor_Calc(dt, idx);
        return IF;
    }
    /* The crankshaft motor anew as the default starter at the given ratio. */
    static void newStarter(const char* ratio)
    {
        PTMotor_Delete(-1);
        PTParams p;
        p.set("PowerTrain.MotorISG.Ratio", ratio);
        PTLog log;
        ASSERT_EQ(PTMotor_New(p.inf, -1), 0) << log.all();
    }
    /* A traction motor 0 of kind "Mapping" with a body and the given keys. */
    PTParams& mapping(PTParams& p)
    {
        return p.set("PowerTrain.Motor.Kind", "Mapping")
            .set("PowerTrain.Motor.Bdy.mass", "40")
            .set("PowerTrain.Motor.Bdy.I", "0.1 0.1 0.1");
    }
};

TEST_F(PTMotorKinds, StarterDefaultsAgainstOracleAtZeroVoltage)
{
    const auto o = oracle();
    ASSERT_FALSE(o.empty());
    PTParams p;   /* no kind named: the ISG defaults to "Starter 1" */
    PTLog log;
    ASSERT_EQ(PTMotor_New(p.inf, -1), 0) << log.all();
    const tPTMotorCfgIF& cfg = powerTrain.ISG.CfgIF;
    EXPECT_EQ(PowerTrain.ISGIF.CfgIF, &cfg);
    EXPECT_EQ(cfg.Level, 0);
    EXPECT_EQ(cfg.Ratio, 4.0);
    ASSERT_NE(cfg.Mot.TrqMap, nullptr);
    EXPECT_EQ(cfg.Gen.TrqMap, cfg.Mot.TrqMap);
    EXPECT_NEAR(cfg.rotv_Mot_max, 7000.0 * Rpm / 4.0, 1e-9);
    EXPECT_EQ(powerTrain.PowerSupply.Consumers[0].n, 1);
    for (double crank : {0.0, 95.0, 200.0, 1500.0, 2000.0}) {
        SCOPED_TRACE(crank);
        char k[40];
        std::snprintf(k, sizeof k, "%g", crank);
        const tPTMotorIF& IF = step(-1, 1.0, crank * Rpm, 0.0);   /* a starter needs no voltage */
        EXPECT_NEAR(IF.Trq, o.at(std::string("starter_trq_") + k), 2e-3);
        EXPECT_NEAR(IF.PwrElec, o.at(std::string("starter_pwr_") + k), 0.05);
        EXPECT_NEAR(IF.Inert, 1e-6 * 16.0, 1e-18);
        EXPECT_EQ(powerTrain.ISG.PwrElem->Pwr, IF.PwrElec);
    }
    /* the values the issue names: 95.49 Nm at 200 rpm, 200 Nm (50 * 4) below 95.5 rpm, half load */
    EXPECT_NEAR(step(-1, 1.0, 200.0 * Rpm, 0.0).Trq, 95.49, 0.01);
    EXPECT_NEAR(step(-1, 1.0, 95.4 * Rpm, 0.0).Trq, 200.0, 1e-4);
    EXPECT_NEAR(step(-1, 0.5, -50.0 * Rpm, 0.0).Trq, 100.0, 1e-4);
    EXPECT_NE(DDictFind("PT.MotorISG.Trq"), nullptr);
    EXPECT_NE(DDictFind("PT.MotorISG.Voltage"), nullptr);
}

/* The starter takes the control unit's look-up of its curve only for the same curve at the same
 * speed to the bit; its Delete forgets the look-up, whose curve dies with it. */
TEST_F(PTMotorKinds, StarterSharesTheCurveLookUpOnlyForTheSameArgument)
{
    PTParams p;
    PTLog log;
    ASSERT_EQ(PTMotor_New(p.inf, -1), 0) << log.all();
    const LinMap* map = powerTrain.ISG.CfgIF.Mot.TrqMap;
    tPTCurveLookup& lk = powerTrain.ISG.TrqLookup;
    const double w = 1500.0 * Rpm;
    const double own = step(-1, 1.0, w, 0.0).Trq;
    EXPECT_EQ(lk.Map, map);
    EXPECT_EQ(lk.x, w * 4.0);
    EXPECT_EQ(own, LinMap_Eval(map, w * 4.0) * 4.0);

    /* a value left by the control unit for this speed is taken; one bit away it is not */
    lk.y = 123.0;
    EXPECT_EQ(step(-1, 1.0, w, 0.0).Trq, 123.0 * 4.0);
    lk.y = 123.0;
    const double next = std::nextafter(w, 1e9);
    EXPECT_EQ(step(-1, 1.0, next, 0.0).Trq, LinMap_Eval(map, next * 4.0) * 4.0);

    /* a signed zero is its own argument, another curve its own curve */
    lk = {map, 0.0, 123.0};
    EXPECT_EQ(PT_CurveEval(&lk, map, -0.0), LinMap_Eval(map, -0.0));
    EXPECT_TRUE(std::signbit(lk.x));
    const float xs[] = {0.0f, 1.0f}, ys[] = {5.0f, 7.0f};
    LinMap* other = LinMap_NewFlt(xs, ys, 2, 0);
    ASSERT_NE(other, nullptr);
    lk = {map, 0.5, 123.0};
    EXPECT_EQ(PT_CurveEval(&lk, other, 0.5), 6.0);
    EXPECT_EQ(PT_CurveEval(nullptr, other, 0.5), 6.0);
    LinMap_Delete(other);

    PTMotor_Delete(-1);
    EXPECT_EQ(lk.Map, nullptr);
}

/* A zero load command gives the torque of the curve times that zero, to the sign, also where the
 * look-up is left out: through the curve, at its knots, where it falls to its zero tail and
 * beyond, backwards, at a NaN speed and at another ratio. */
TEST_F(PTMotorKinds, StarterAtZeroLoadGivesTheCurvesZero)
{
    for (const char* ratio : {"4", "3"}) {
        SCOPED_TRACE(ratio);
        ASSERT_NO_FATAL_FAILURE(newStarter(ratio));
        const LinMap* map = powerTrain.ISG.CfgIF.Mot.TrqMap;
        const double r = powerTrain.ISG.CfgIF.Ratio;
        std::vector<double> speeds = {0.0, -0.0, 10.0, 95.4 * Rpm, 200.0 * Rpm, 2000.0 * Rpm, 7000.0 * Rpm,
                                      7700.0 * Rpm, 7800.0 * Rpm, 9000.0 * Rpm, -1500.0 * Rpm, 1e300, std::nan("")};
        for (int k = 0; k < 400; k++)
            speeds.push_back(k * 8.0 * Rpm);   /* through the curve's zero tail at either ratio */
        for (double n : speeds)
            for (double load : {0.0, -0.0}) {
                const double trq = step(-1, load, n, 0.0).Trq;
                const double want = LinMap_Eval(map, std::fabs(n * r)) * load * r;
                EXPECT_EQ(std::memcmp(&trq, &want, sizeof trq), 0) << n << " " << load;
            }
    }
}

/* After a Generic cycle's first sub-step the frame leaves out a step the starter says would
 * repeat its last: each pair of speeds (the second in a later sub-step) must give the full step's
 * outputs to the bit, at the edges of the steady speed ranges and beyond, backwards, at signed
 * zeros, infinities and NaN, for zero and other loads. */
TEST_F(PTMotorKinds, StarterLeftOutOnlyWhereItsStepWouldRepeat)
{
    for (const char* ratio : {"4", "3"}) {
        SCOPED_TRACE(ratio);
        ASSERT_NO_FATAL_FAILURE(newStarter(ratio));
        const tPTMotorSteady& st = powerTrain.ISG.Steady;
        step(-1, 0.0, 1.0, 0.0);
        const double lowMax = st.rotvHi;   /* the top of the curve's positive range */
        step(-1, 0.0, 1e6, 0.0);
        const double zeroMin = st.rotvLo;  /* the bottom of its zero tail */
        ASSERT_GT(lowMax, 1.0);
        ASSERT_LT(zeroMin, 1e6);
        const double inf = HUGE_VAL, big = std::numeric_limits<double>::max();
        std::vector<double> speeds = {1.0, 500.0, 1e6, 0.0, std::numeric_limits<double>::denorm_min(), big, inf,
                                      std::nan("")};
        for (double e : {lowMax, zeroMin})
            for (double x : {std::nextafter(e, 0.0), e, std::nextafter(e, inf)})
                speeds.push_back(x);
        for (size_t k = 0, n = speeds.size(); k < n; k++)
            speeds.push_back(-speeds[k]);
        auto out = [](const tPTMotorIF& IF) {
            return std::vector<uint64_t>{std::bit_cast<uint64_t>(IF.Trq), std::bit_cast<uint64_t>(IF.PwrElec),
                                         std::bit_cast<uint64_t>(IF.Inert),
                                         std::bit_cast<uint64_t>(powerTrain.ISG.PwrElem->Pwr)};
        };
        for (double load0 : {0.0, -0.0, 0.5})
            for (double load1 : {0.0, -0.0, 0.5})
                for (double n0 : speeds)
                    for (double n1 : speeds) {
                        step(-1, load0, n0, 0.0);
                        powerTrain.LaterSubStep = 1;
                        const auto got = out(step(-1, load1, n1, 0.0));
                        powerTrain.LaterSubStep = 0;
                        const auto want = out(step(-1, load1, n1, 0.0));
                        EXPECT_EQ(got, want) << n0 << " " << n1 << " load " << load0 << " " << load1;
                    }
    }
}

TEST_F(PTMotorKinds, MappingWithEfficiencyMapsAgainstOracle)
{
    const auto o = oracle();
    PTParams p;
    mapping(p)
        .set("PowerTrain.Motor.Ratio", "2")
        .set("PowerTrain.Motor.tBuildUp", "0.02")
        .set("PowerTrain.Motor.VoltageLevel", "HV1")
        .set("PowerTrain.Motor.Mot.Pwr_max", "30")
        .set("PowerTrain.Motor.Mot.Trq_max", "150")
        .set("PowerTrain.Motor.Mot.rotv_max", "9000")
        .set("PowerTrain.Motor.Mot.EtaKind", "Map")
        .set("PowerTrain.Motor.Gen.TrqKind", "Map")
        .text("PowerTrain.Motor.Gen.TrqMap", {"0 0", "1000 120", "3000 120", "6000 60"})
        .set("PowerTrain.Motor.Gen.EtaKind", "Map")
        .set("PowerTrain.Motor.Gen.EtaMap.Amplify", "1.05");
    /* bilinear in normed speed a and normed torque b, on uneven groups of a */
    auto etaLines = [](double c0, double ca, double cb, double cab) {
        std::vector<std::string> l;
        for (double a : {0.0, 0.25, 0.5, 1.0})
            for (double b : {0.0, 0.5, 1.0}) {
                char s[80];
                std::snprintf(s, sizeof s, "%g %g %.10g", a, b, c0 + ca * a + cb * b + cab * a * b);
                l.emplace_back(s);
            }
        return l;
    };
    const auto mot = etaLines(0.80, 0.10, 0.08, -0.06), gen = etaLines(0.85, 0.05, 0.05, -0.04);
    std::vector<const char*> ml, gl;
    for (const auto& s : mot)
        ml.push_back(s.c_str());
    for (const auto& s : gen)
        gl.push_back(s.c_str());
    p.text("PowerTrain.Motor.Mot.EtaMap", ml).text("PowerTrain.Motor.Gen.EtaMap", gl);
    PTLog log;
    ASSERT_EQ(PTMotor_New(p.inf, 0), 0) << log.all();
    EXPECT_EQ(log.errors(), 0) << log.all();
    const tPTMotorCfgIF& cfg = powerTrain.Motor[0].CfgIF;
    EXPECT_EQ(cfg.Level, 1);
    EXPECT_EQ(powerTrain.PowerSupply.Consumers[1].n, 1);
    EXPECT_NEAR(cfg.rotv_Mot_max, 9000.0 * Rpm / 2.0, 1e-9);
    EXPECT_NEAR(cfg.rotv_Gen_max, 6000.0 * Rpm / 2.0, 1e-9);
    EXPECT_NEAR(cfg.Bdy.Body.mass, 40.0, 1e-12);

    PowerCalcOn = 1;
    struct Step {
        double cmd, n, volt;
    } const steps[] = {{1.0, 50.0, 400.0},   {1.0, 50.0, 400.0},   {1.0, 150.0, 400.0}, {0.6, 300.0, 400.0},
                       {-1.0, 300.0, 400.0}, {-1.0, 300.0, 400.0}, {-0.8, 40.0, 400.0}, {-0.5, 0.3, 400.0},
                       {-0.5, -0.3, 400.0},  {0.5, -200.0, 400.0}, {0.5, 100.0, 0.0},   {1.0, 500.0, 400.0}};
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i);
        const std::string k = "map_" + std::to_string(i++) + "_";
        const tPTMotorIF& IF = step(0, s.cmd, s.n, s.volt);
        const double trq = o.at(k + "trq"), pwr = o.at(k + "pwrelec");
        EXPECT_NEAR(IF.Trq, trq, 1e-4 * std::max(1.0, std::fabs(trq)));
        EXPECT_NEAR(IF.PwrElec, pwr, 1e-4 * std::max(1.0, std::fabs(pwr)));
        EXPECT_EQ(IF.Voltage, s.volt);
        EXPECT_EQ(powerTrain.Motor[0].PwrElem->Pwr, IF.PwrElec);
        EXPECT_DOUBLE_EQ(PowerDelta.PT.Motor[0], IF.PwrElec - IF.Trq * IF.rotv);
    }
    EXPECT_NEAR(PowerTrain.MotorIF[0].Inert, 0.01 * 4.0, 1e-15);   /* reduced by the ratio squared */
    EXPECT_NE(DDictFind("PT.Motor.PwrElec"), nullptr);
    EXPECT_NE(DDictFind("PT.Motor.rot"), nullptr);
    PTMotor_Delete(0);
    EXPECT_EQ(powerTrain.Motor[0].K.Inst, nullptr);
    EXPECT_EQ(cfg.Mot.TrqMap, nullptr);
    EXPECT_EQ(powerTrain.Motor[0].PwrElem, nullptr);
}

/* Constant efficiency 0.9, no friction, load at once: motor and generator power, the mode at
 * standstill by the sign of the command, and no torque without voltage. */
TEST_F(PTMotorKinds, MappingEfficiencyModeAndVoltage)
{
    PTParams p;
    mapping(p)
        .set("PowerTrain.Motor.Fric", "0")
        .set("PowerTrain.Motor.tBuildUp", "0")
        .set("PowerTrain.Motor.Mot.Eta", "0.9")
        .set("PowerTrain.Motor.Gen.Eta", "0.9");
    PTLog log;
    ASSERT_EQ(PTMotor_New(p.inf, 0), 0) << log.all();
    /* the generator limit rises from 0 to 200 Nm at 200 rpm (20.94 rad/s) */
    const double genAt1 = 200.0 / (200.0 * Rpm);
    struct Case {
        const char* what;
        double cmd, n, volt, trq, pwr;
    } const cases[] = {
        {"motor 10 kW", 1.0, 50.0, 400.0, 200.0, 10000.0 / 0.9},
        {"generator 10 kW", -1.0, 50.0, 400.0, -200.0, -9000.0},
        {"negative command at 0.3 rad/s: motor", -1.0, 0.3, 400.0, -200.0, -200.0 * 0.3 / 0.9},
        {"negative command at 1 rad/s: generator", -1.0, 1.0, 400.0, -genAt1, -0.9 * genAt1},
        {"no voltage", 1.0, 50.0, 0.0, 0.0, 0.0},
        {"negative voltage", -1.0, 50.0, -12.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tPTMotorIF& IF = step(0, c.cmd, c.n, c.volt);
        EXPECT_NEAR(IF.Trq, c.trq, 1e-3);
        EXPECT_NEAR(IF.PwrElec, c.pwr, 0.05);
    }
}

TEST_F(PTMotorKinds, RejectedParametersLeaveNoMachine)
{
    struct Case {
        int idx;
        std::vector<std::pair<const char*, const char*>> keys;
        const char* msg;
    } const cases[] = {
        {-1, {{"PowerTrain.MotorISG.Trq_max", "0"}}, "PowerTrain.MotorISG.Trq_max must be positive and non zero"},
        {-1, {{"PowerTrain.MotorISG.Ratio", "0"}}, "PowerTrain.MotorISG.Ratio must be positive and non zero"},
        {-1, {{"PowerTrain.MotorISG.rotv_max", "100"}}, "PowerTrain.Motor Starter: failed to initialize maximum torque map"},
        {0, {{"PowerTrain.Motor.Mot.Trq_max", "0"}}, "PowerTrain.Motor.Mot.Trq_max must be positive and non zero"},
        {0, {{"PowerTrain.Motor.Gen.TrqKind", "Map"}, {"PowerTrain.Motor.Gen.TrqMap", "100 50\n2000 50"}},
         "PowerTrain.Motor Mapping: first rotation value in map 'PowerTrain.Motor.Gen.TrqMap' must be zero"},
        {0, {{"PowerTrain.Motor.Mot.TrqKind", "Map"}, {"PowerTrain.Motor.Mot.TrqMap", "0 50\n2000 0"}},
         "PowerTrain.Motor Mapping: motor/generator torque must be positive and non zero"},
        {0, {{"PowerTrain.Motor.Mot.TrqKind", "Map"}}, "can't initialize map 'PowerTrain.Motor.Mot.TrqMap'"},
        {0, {{"PowerTrain.Motor.Gen.rotv_Trq_max", "3000"}},
         "PowerTrain.Motor Mapping: generator speed for maximum torque=3000 rpm must be smaller than the reference "
         "speed=2387.32 rpm"},
        {0, {{"PowerTrain.Motor.Mot.rotv_max", "1000"}}, "PowerTrain.Motor Mapping: can't initialize torque map"},
        {0, {{"PowerTrain.Motor.Gen.EtaKind", "Map"}},
         "PowerTrain.Motor Mapping: can't initialize efficiency map 'PowerTrain.Motor.Gen.EtaMap'"},
        {0, {{"PowerTrain.Motor.Bdy.mass", ""}}, "PowerTrain.Motor.Bdy.mass"},
        /* no efficiency would give torque without drawing power */
        {0, {{"PowerTrain.Motor.Mot.Eta", "0"}}, "PowerTrain.Motor Mapping: 'PowerTrain.Motor.Mot.Eta' = 0 must be above 0"},
        {0, {{"PowerTrain.Motor.Gen.Eta", "-0.5"}},
         "PowerTrain.Motor Mapping: 'PowerTrain.Motor.Gen.Eta' = -0.5 must be above 0"},
        {1, {{"PowerTrain.Motor1.Kind", "Linear"}}, "PowerTrain.Motor1: Unknown kind 'Linear', version 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        PTParams p;
        mapping(p);
        for (const auto& [k, v] : c.keys) {
            if (!std::strchr(v, '\n')) {
                p.set(k, v);
                continue;
            }
            std::vector<std::string> rows;   /* a table: one text line per row */
            for (std::string r, all = v; !all.empty(); all.erase(0, r.size() + 1))
                rows.push_back(r = all.substr(0, all.find('\n')));
            std::vector<const char*> lines;
            for (const auto& r : rows)
                lines.push_back(r.c_str());
            p.text(k, lines);
        }
        PTLog log;
        EXPECT_EQ(PTMotor_New(p.inf, c.idx), -1);
        EXPECT_TRUE(log.has(c.msg)) << log.all();
        const auto& slot = c.idx < 0 ? powerTrain.ISG : powerTrain.Motor[c.idx];
        EXPECT_EQ(slot.K.Inst, nullptr);
        EXPECT_EQ(slot.PwrElem, nullptr);
        EXPECT_EQ(slot.CfgIF.Mot.TrqMap, nullptr);
        EXPECT_EQ(powerTrain.PowerSupply.Consumers[0].n, 0);
        step(c.idx, 1.0, 10.0, 12.0);   /* a machine without kind steps without effect */
        EXPECT_EQ(PowerTrain_MotorIF(c.idx)->Trq, 0.0);
    }
    PTParams p;
    PTLog log;
    EXPECT_EQ(PTMotor_New(p.inf, 4), -1);
    EXPECT_TRUE(log.has("no electric machine with index 4"));
}

/* A level grows by doubling, and the entries handed out before never move (the machines keep
 * their addresses). */
TEST_F(PTMotorKinds, LevelGrowsWithoutMovingItsEntries)
{
    std::vector<tPTPowerElement*> got;
    for (int k = 0; k < 6; k++)
        got.push_back(PTPowerSupply_AddConsumer(0));
    EXPECT_EQ(powerTrain.PowerSupply.Consumers[0].cap, 10);
    EXPECT_EQ(powerTrain.PowerSupply.Consumers[0].n, 6);
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(powerTrain.PowerSupply.Consumers[0].Elems[k], got[k]) << k;
    EXPECT_EQ(PTPowerSupply_AddConsumer(3), nullptr);
    PTPowerSupply_Delete();
    EXPECT_EQ(powerTrain.PowerSupply.Consumers[0].n, 0);
    PTParams p;
    ASSERT_EQ(PTMotor_New(p.inf, -1), 0);
    /* without a power supply kind the levels' voltages reach the entries as they stand */
    PowerTrain.PowerSupplyIF.Voltage_LV = 13.5;
    PTPowerSupply_Calc(0.001);
    EXPECT_EQ(powerTrain.ISG.PwrElem->Voltage, 13.5);
}

TEST_F(PTMotorKinds, ConfigurationOfAnOutsideUnit)
{
    PTParams p;
    p.set("PowerTrain.Motor1.VoltageLevel", "HV2")
        .set("PowerTrain.Motor1.Ratio", "3")
        .text("PowerTrain.Motor1.Mot.TrqMap", {"0 300", "10000 100"})
        .text("PowerTrain.Motor1.Gen.TrqMap", {"0 250", "10000 80"})
        .set("PowerTrain.Motor1.Gen.rotv_max", "6000")
        .set("PowerTrain.Motor1.Bdy.mass", "30")
        .set("PowerTrain.Motor1.Bdy.I", "0.1 0.1 0.1");
    tPTMotorCfgIF cfg{};
    PTLog log;
    ASSERT_EQ(PTMotor_ReadCfgIF(p.inf, &cfg, "FMU", "1"), 0) << log.all();
    EXPECT_EQ(cfg.Level, 2);
    EXPECT_EQ(cfg.Ratio, 3.0);
    EXPECT_NEAR(LinMap_Eval(cfg.Mot.TrqMap, 5000.0 * Rpm), 200.0, 1e-3);
    EXPECT_NEAR(LinMap_Eval(cfg.Gen.TrqMap, 5000.0 * Rpm), 165.0, 1e-3);
    EXPECT_NEAR(cfg.rotv_Mot_max, 8000.0 * Rpm, 1e-9);
    EXPECT_NEAR(cfg.rotv_Gen_max, 6000.0 * Rpm, 1e-9);
    EXPECT_NEAR(cfg.Bdy.Body.mass, 30.0, 1e-12);
    LinMap_Delete(cfg.Mot.TrqMap);
    LinMap_Delete(cfg.Gen.TrqMap);

    /* a wrong level and a missing curve: both reported, nothing kept */
    p.set("PowerTrain.Motor1.VoltageLevel", "HV3").set("PowerTrain.Motor1.Gen.TrqMap", "");
    cfg = tPTMotorCfgIF{};
    EXPECT_EQ(PTMotor_ReadCfgIF(p.inf, &cfg, "FMU", "1"), -1);
    EXPECT_TRUE(log.has("PowerTrain.Motor1 FMU: PowerTrain.Motor1.VoltageLevel = HV3 is not a valid PowerSupply "
                        "voltage level"))
        << log.all();
    EXPECT_TRUE(log.has("PowerTrain.Motor1 FMU: Can't initalize maximum generator torque look-up table "
                        "'PowerTrain.Motor1.Gen.TrqMap'"));
    EXPECT_EQ(cfg.Mot.TrqMap, nullptr);
    EXPECT_EQ(cfg.Gen.TrqMap, nullptr);
}

} // namespace ptmotortest
