/* The battery "Chen" (against the RC oracle), the power supply kinds with their converters and
 * consumer lists, and the battery control unit kinds. */
#include "powertrain/tests/ptTestKinds.h"

#include "powertrain/components/PTElec.h"
#include "numerics/LinMap.h"
#include "quantities/DDict.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the electrical side in layers: a battery alone, a DC/DC converter alone, a whole supply
// with consumers, and the supply together with its control unit. Battery tests create one through
// chen(), set its current and step it; supply tests write consumer powers and read sums, currents
// and voltages from the PowerTrain interfaces. A supply step uses the battery voltages of the step
// before, and the control unit runs ahead of the supply, so many expected values lag by one step.
// Components, dictionary and SimCore are global and are put back in TearDown.
class PTElec : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PTBattery_Chen_Register();
        PTBatteryCU_LV_Register();
        PTBatteryCU_LV_HV1_Register();
        PTPowerSupply_LV_Register();
        PTPowerSupply_LV_HV1_Register();
        PTPowerSupply_LV_HV1_HV2_Register();
        DDict_Init();
        SimCore.Learning = 0;
    }
    void TearDown() override
    {
        PTBattery_Delete(batt_);
        PTBatteryCU_Delete();
        PTPowerSupply_Delete();
        DDict_Cleanup();
        // One test switches learning on, which changes the start charge of a new battery, so it
        // must not reach the next test.
        SimCore.Learning = 0;
        PTFixture::TearDown();
    }
    /* Battery "LV" of kind Chen with the extra keys; NULL when it fails. */
    tPTBattery* chen(PTParams& p)
    {
        // The kind is set here, so a test adds only the keys it cares about, and does so before
        // the call. The battery of an earlier call is deleted first, since batt_ holds one at a
        // time for TearDown.
        p.set("PowerTrain.PowerSupply.BattLV.Kind", "Chen");
        PTBattery_Delete(batt_);
        batt_ = PTBattery_New(p.inf, "LV");
        return batt_;
    }
    static double quant(const char* name)
    {
        // Reads the entry as a double. An undeclared name gives NAN, which equals nothing, so the
        // check fails instead of reading through a null pointer.
        const tDDictEntry* e = DDictFind(name);
        return e ? *static_cast<const double*>(e->Addr) : NAN;
    }
    static bool hasPrefix(const char* prefix)
    {
        for (int k = 0; k < DDict_Count(); k++)
            if (std::string(DDict_GetSorted(k)->Name).rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    tPTBattery* batt_ = nullptr;
};

TEST_F(PTElec, ChenWithDefaultsDischarges)
{
    PTParams p;
    tPTBattery* b = chen(p);
    ASSERT_NE(b, nullptr);
    // 70 % of 10 Ah.
    EXPECT_DOUBLE_EQ(b->IF.AOC, 7.0);
    EXPECT_EQ(b->Cfg.SOC, 70.0);
    EXPECT_EQ(b->Cfg.Capacity, 10.0);
    EXPECT_EQ(b->Cfg.Voltage, 12.0);
    b->IF.Current = 36.0;
    // 36 A over 100000 steps of 1 ms are 3600 As, or 1 Ah. The charge falls from 7 to 6 Ah, which
    // is 60 % of the capacity.
    for (int k = 0; k < 100000; k++)
        PTBattery_Calc(b, 0.001);
    EXPECT_NEAR(b->IF.AOC, 6.0, 1e-9);
    EXPECT_NEAR(b->IF.AOC / b->Cfg.Capacity * 100.0, 60.0, 1e-7);
    EXPECT_NEAR(b->IF.Voltage, 11.9159, 5e-5);
    // The energy is the remaining charge times the present voltage in kWh: 6 Ah x 11.9159 V =
    // 71.495 Wh.
    EXPECT_NEAR(b->IF.Energy, 0.071495, 5e-7);
    EXPECT_EQ(b->IF.Pwr_max, 100000.0);
    EXPECT_EQ(quant("PT.BattLV.Volt_oc"), 12.0);
    EXPECT_NEAR(quant("PT.BattLV.AOC"), 6.0, 1e-9);
}

/* A current profile of discharge, charge, heavy discharge and rest, with and without a voltage
 * correction curve, against the explicit RC steps of the oracle. */
TEST_F(PTElec, ChenFollowsTheOracle)
{
    std::ifstream f(std::string(KS_TEST_DATA_DIR) + "/pt_battery_oracle.csv");
    ASSERT_TRUE(f.good());
    struct Row {
        int curve, step;
        double I, aoc, v, e;
    };
    std::vector<Row> rows;
    for (std::string line; std::getline(f, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        Row r{};
        char c;
        std::istringstream s(line);
        // The single character between the numbers takes up the separator.
        s >> r.curve >> c >> r.step >> c >> r.I >> c >> r.aoc >> c >> r.v >> c >> r.e;
        rows.push_back(r);
    }
    ASSERT_EQ(rows.size(), 160u);
    // Positive current discharges the battery and negative current charges it. The last phase, at
    // 0 A, lets the voltage recover.
    auto current = [](double t) { return t < 20.0 ? 36.0 : t < 40.0 ? -20.0 : t < 60.0 ? 100.0 : 0.0; };
    for (int withCurve = 0; withCurve < 2; withCurve++) {
        SCOPED_TRACE(withCurve);
        PTParams p;
        if (withCurve)
            p.text("PowerTrain.PowerSupply.BattLV.VoltCorr_SOC", {"0 0.75", "50 1", "100 1.125"});
        tPTBattery* b = chen(p);
        ASSERT_NE(b, nullptr);
        size_t next = 0;
        // Skips to the first row of this half, so both halves can share one table.
        while (next < rows.size() && rows[next].curve != withCurve)
            next++;
        for (int k = 1; k <= 80000 && next < rows.size(); k++) {
            // The current belongs to the start of the step: step 20000 begins at 19.999 s and
            // still runs with 36 A.
            b->IF.Current = current((k - 1) * 0.001);
            PTBattery_Calc(b, 0.001);
            // The row index moves on only at a match, so the oracle has to keep the rows of a
            // curve together and in rising step order.
            if (rows[next].step != k || rows[next].curve != withCurve)
                continue;
            const Row& r = rows[next++];
            ASSERT_NEAR(b->IF.AOC, r.aoc, 1e-9) << k;
            ASSERT_NEAR(b->IF.Voltage, r.v, 1e-6) << k;
            ASSERT_NEAR(b->IF.Energy, r.e, 1e-8) << k;
        }
    }
}

TEST_F(PTElec, ChenRefusesBadParameters)
{
    // A case gives either a plain value or, with a null value, the lines of a table.
    struct Case {
        const char* key;
        const char* value;
        std::vector<const char*> table;
        const char* msg;
    } const cases[] = {
        {"Capacity", "0", {}, "PowerTrain.PowerSupply.Batt Chen: Parameter 'PowerTrain.PowerSupply.BattLV.Capacity' must be positive and non zero"},
        {"C2", "0", {}, "Parameter 'PowerTrain.PowerSupply.BattLV.C2' must be positive and non zero"},
        {"VoltCorr_SOC", nullptr, {"5 1", "100 1"}, "first SOC value in curve 'PowerTrain.PowerSupply.BattLV.VoltCorr_SOC' must be zero"},
        {"VoltCorr_SOC", nullptr, {"0 1", "99 1"}, "last SOC value in curve 'PowerTrain.PowerSupply.BattLV.VoltCorr_SOC' must be 100"},
        {"Kind", "Nope", {}, "PowerTrain.PowerSupply.BattLV: Unknown kind 'Nope', version 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        PTParams p;
        const std::string key = std::string("PowerTrain.PowerSupply.BattLV.") + c.key;
        PTLog log;
        // The kind case cannot go through chen(), which would overwrite the unknown kind with
        // "Chen".
        if (std::string(c.key) == "Kind") {
            p.set(key.c_str(), c.value);
            EXPECT_EQ(PTBattery_New(p.inf, "LV"), nullptr);
        } else {
            if (c.value)
                p.set(key.c_str(), c.value);
            else
                p.text(key.c_str(), c.table);
            EXPECT_EQ(chen(p), nullptr);
        }
        EXPECT_TRUE(log.has(c.msg)) << log.all();
        /* what was declared on the refused battery now points elsewhere (ASan) */
        if (const tDDictEntry* e = DDictFind("PT.BattLV.Volt_oc")) {
            // The volatile target keeps the compiler from dropping a read whose result is not
            // used.
            volatile double v = *static_cast<const double*>(e->Addr);
            (void)v;
        }
    }
}

TEST_F(PTElec, ChenEdgesOfChargeVoltageAndPower)
{
    {   /* a negative capacity is taken by its size */
        PTParams p;
        p.set("PowerTrain.PowerSupply.BattLV.Capacity", "-10");
        ASSERT_NE(chen(p), nullptr);
        EXPECT_EQ(batt_->Cfg.Capacity, 10.0);
        EXPECT_DOUBLE_EQ(batt_->IF.AOC, 7.0);
    }
    /* without a curve the open-circuit voltage is gone at 0.01 % and below */
    for (const char* soc : {"0.01", "0.005", "0.02"}) {
        SCOPED_TRACE(soc);
        PTParams p;
        p.set("PowerTrain.PowerSupply.BattLV.SOC", soc);
        ASSERT_NE(chen(p), nullptr);
        PTBattery_Calc(batt_, 0.001);
        // The limit itself belongs to the empty side: 0.01 and 0.005 give 0 V, 0.02 already gives
        // the full 12 V.
        EXPECT_EQ(quant("PT.BattLV.Volt_oc"), std::atof(soc) > 0.01 ? 12.0 : 0.0);
    }
    struct Case {
        const char* kind;
        int simulate;
        double want;
    } const cases[] = {
        {"ByCurrent", 1, 4800.0}, {"Const", 1, 100000.0}, {"DVA", 0, 200000.0}, {"DVA", 1, 1234.0},
    };
    // With "DVA" the value written from outside survives only in Simulate; in other states the
    // step puts the default back. The other two kinds overwrite it in Simulate as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.simulate));
        PTParams p;
        p.set("PowerTrain.PowerSupply.BattLV.PwrMax.Kind", c.kind);
        ASSERT_NE(chen(p), nullptr);
        SimCore.State = c.simulate ? SCState_Simulate : SCState_StartLastCycle;
        // Written after the battery is created and right before the step, so whatever remains or
        // changes is the work of that one step.
        batt_->IF.Pwr_max = 1234.0;   /* as an outside writer left it */
        PTBattery_Calc(batt_, 0.001);
        EXPECT_EQ(batt_->IF.Pwr_max, c.want);
    }
}

TEST_F(PTElec, ChenStartsFullWhenTheDriverLearns)
{
    // Learning has to be on before the battery is created: the start charge is fixed then, 90 % of
    // 10 Ah = 9 Ah, and no step is run.
    SimCore.Learning = 1;
    PTParams p;
    ASSERT_NE(chen(p), nullptr);
    EXPECT_EQ(batt_->Cfg.SOC, 90.0);
    EXPECT_DOUBLE_EQ(batt_->IF.AOC, 9.0);
}

/* Empty and at 0 V: an error each step in Simulate, the values held at 0, the step goes on. */
TEST_F(PTElec, ChenEmptyReportsEachStepAndLimits)
{
    PTParams p;
    p.set("PowerTrain.PowerSupply.BattLV.SOC", "0");
    ASSERT_NE(chen(p), nullptr);
    batt_->IF.Current = 10.0;
    PTLog log;
    // The step returns 0 in spite of the two errors, as an empty battery is reported but does not
    // end the run.
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(PTBattery_Calc(batt_, 0.001), 0);
    int empty = 0, zero = 0;
    // Counts occurrences by searching on from just behind the last hit. Three steps must leave
    // three messages, so a repeated error is not held back.
    for (size_t pos = 0, n = 0; (n = log.all().find("Empty battery", pos)) != std::string::npos; pos = n + 1)
        empty++;
    for (size_t pos = 0, n = 0; (n = log.all().find("Zero battery voltage", pos)) != std::string::npos; pos = n + 1)
        zero++;
    EXPECT_EQ(empty, 3);
    EXPECT_EQ(zero, 3);
    EXPECT_EQ(batt_->IF.AOC, 0.0);
    EXPECT_EQ(batt_->IF.Voltage, 0.0);
    EXPECT_EQ(batt_->IF.Energy, 0.0);
    /* the correction curve's energy at an empty battery is 0, not a division by 0 */
    PTParams q;
    q.set("PowerTrain.PowerSupply.BattLV.SOC", "0");
    q.text("PowerTrain.PowerSupply.BattLV.VoltCorr_SOC", {"0 0.75", "100 1.125"});
    ASSERT_NE(chen(q), nullptr);
    PTBattery_Calc(batt_, 0.001);
    EXPECT_EQ(batt_->IF.Energy, 0.0);
}

/* ---------------- power supply ---------------- */

TEST_F(PTElec, ConverterLimitsKeepsAndEfficiency)
{
    PTParams p;
    p.set("C.Eta", "0.9");
    tPTPowerSupplyDCDC c;
    ASSERT_EQ(PTPowerSupply_DCDCNew(p.inf, &c, "C.", "conv"), 0);
    EXPECT_EQ(c.Pwr_max, 2000.0);
    EXPECT_EQ(c.fac_Voltage, 2.5);
    // The cases share one converter and their order matters: the second, "not set", keeps the 1000
    // W of the first. Towards LV the loss is added on the HV1 side, 1000 / 0.9 = 1111 W; in the
    // other direction it is taken off, 1000 x 0.9 = 900 W. Demands beyond 2000 W are cut in both
    // directions before the efficiency is applied.
    struct Case {
        double P;
        double wantPwr, wantHV1;
    } const cases[] = {
        {1000.0, 1000.0, 1000.0 / 0.9}, {PT_NOTSET, 1000.0, 1000.0 / 0.9}, {-1000.0, -1000.0, -900.0},
        {5000.0, 2000.0, 2000.0 / 0.9}, {-5000.0, -2000.0, -1800.0},
    };
    for (const Case& k : cases) {
        double eta = 0.0;
        // The 1 switches on the keep rule for a demand that is not set.
        const double hv1 = PTPowerSupply_DCDCStep(&c, k.P, 1, &eta);
        EXPECT_DOUBLE_EQ(c.Pwr, k.wantPwr) << k.P;
        EXPECT_NEAR(hv1, k.wantHV1, 1e-9) << k.P;
        EXPECT_EQ(eta, 0.9);
    }
    /* without the keep rule the "not set" value is an ordinary (limited) demand */
    double eta;
    PTPowerSupply_DCDCStep(&c, PT_NOTSET, 0, &eta);
    // PT_NOTSET is a large negative number, so as a plain demand it ends at the lower limit.
    EXPECT_EQ(c.Pwr, -2000.0);
    /* efficiency 0: nothing drawn instead of a division */
    c.Eta = 0.0;
    EXPECT_EQ(PTPowerSupply_DCDCStep(&c, 500.0, 1, &eta), 0.0);
}

TEST_F(PTElec, ConverterMapChecks)
{
    // The efficiency map runs over power divided by Pwr_max, so it has to span exactly 0 to 1 and
    // may not hold negative efficiencies.
    struct Case {
        std::vector<const char*> map;
        const char* msg;
    } const cases[] = {
        {{"0 0.8", "0.9 0.95"}, "conv: last value of normed power in 'C.EtaMap' must be one"},
        {{"0.1 0.8", "1 0.95"}, "conv: first value of normed power in 'C.EtaMap' must be zero"},
        {{"0 -0.1", "1 0.95"}, "conv: efficiency value in 'C.EtaMap' must be positive"},
        {{}, "conv: can't initialize map 'C.EtaMap'"},
    };
    for (const Case& k : cases) {
        PTParams p;
        p.set("C.EtaKind", "Map");
        // An empty list leaves the key out altogether, which tests the missing map.
        if (!k.map.empty())
            p.text("C.EtaMap", k.map);
        PTLog log;
        tPTPowerSupplyDCDC c;
        EXPECT_EQ(PTPowerSupply_DCDCNew(p.inf, &c, "C.", "conv"), -1);
        EXPECT_TRUE(log.has(k.msg)) << log.all();
    }
    PTParams p;
    // Pwr_max is read in kW and taken by its size, so -4 becomes 4000 W.
    p.set("C.EtaKind", "Map").set("C.Pwr_max", "-4").text("C.EtaMap", {"0 0.5", "1 0.9"});
    tPTPowerSupplyDCDC c;
    ASSERT_EQ(PTPowerSupply_DCDCNew(p.inf, &c, "C.", "conv"), 0);
    double eta;
    PTPowerSupply_DCDCStep(&c, -2000.0, 1, &eta);
    // The demand enters the map by its size: 2000 / 4000 = 0.5, halfway between 0.5 and 0.9, which
    // gives 0.7.
    EXPECT_NEAR(eta, 0.7, 1e-6);
    // The converter lives on the stack and is not part of a supply, so the test has to delete its
    // map.
    LinMap_Delete(c.EtaMap);
}

class PTElecSupply : public PTElec {
protected:
    // Sets both batteries whatever the kind, so the same helper serves the LV kind too. Keys for
    // converters, auxiliary load or control unit go into p before the call.
    void newSupply(const char* kind, PTParams& p)
    {
        p.set("PowerTrain.PowerSupply.Kind", kind)
            .set("PowerTrain.PowerSupply.BattLV.Kind", "Chen")
            .set("PowerTrain.PowerSupply.BattHV.Kind", "Chen")
            .set("PowerTrain.PowerSupply.BattHV.Voltage_oc", "300")
            .set("PowerTrain.PowerSupply.BattHV.Capacity", "20");
        PTLog log;
        // A failed ASSERT leaves only this helper and not the calling test, which would then carry
        // on without a supply.
        ASSERT_EQ(PTPowerSupply_New(p.inf), 0) << log.all();
        // Most tests here run no control unit, so its outputs are written by hand: ignition on and
        // no converter target.
        PowerTrain.BatteryCUIF.Ignition = 1;
        PowerTrain.BatteryCUIF.Pwr_HV1toLV_trg = PT_NOTSET;
    }
    static tPTPowerSupplyIF& IF() { return PowerTrain.PowerSupplyIF; }
};

TEST_F(PTElecSupply, LevelsConvertersAndBalance)
{
    PTParams p;
    p.set("PowerTrain.PowerSupply.DCDC_HV1_LV.Eta", "0.9").set("PowerTrain.PowerSupply.Pwr_LV_aux", "120");
    newSupply("LV_HV1_HV2", p);
    EXPECT_EQ(powerTrain.PowerSupply.Cfg.BattHV.Voltage_oc, 300.0);
    EXPECT_EQ(powerTrain.PowerSupply.Cfg.BattHV.Capacity, 20.0);
    EXPECT_TRUE(hasPrefix("PT.PwrSupply."));
    // The argument is the voltage level: 0 for LV, 1 for HV1, 2 for HV2. The test keeps the
    // element, writes its power and reads its voltage back after the step.
    tPTPowerElement* lv = PTPowerSupply_AddConsumer(0);
    tPTPowerElement* hv = PTPowerSupply_AddConsumer(1);
    tPTPowerElement* hv2 = PTPowerSupply_AddConsumer(2);
    lv->Pwr = 480.0;
    hv->Pwr = 3000.0;
    hv2->Pwr = 1000.0;
    PowerCalcOn = 1;
    /* the first step has no voltage yet: no current, the batteries report theirs */
    PTPowerSupply_Calc(0.001);
    EXPECT_EQ(IF().BattLV.Current, 0.0);
    EXPECT_EQ(IF().Voltage_LV, 12.0);
    EXPECT_EQ(IF().Voltage_HV1, 300.0);
    EXPECT_EQ(lv->Voltage, 12.0);
    EXPECT_EQ(hv->Voltage, 300.0);
    PowerTrain.BatteryCUIF.Pwr_HV1toLV_trg = 500.0;
    PTPowerSupply_Calc(0.001);
    EXPECT_EQ(IF().Pwr_HV1toLV, 500.0);
    EXPECT_EQ(IF().Pwr_HV1toLV_max, 2000.0);
    EXPECT_EQ(IF().Eta_HV1toLV, 0.9);
    // 480 W of the consumer and 120 W of auxiliary load make 600 W, of which the converter covers
    // 500.
    EXPECT_DOUBLE_EQ(IF().Pwr_LV, 600.0 - 500.0);
    EXPECT_DOUBLE_EQ(IF().Pwr_HV1toHV2, 1000.0);
    // HV2 has no battery of its own. Its 1000 W come over the converter from HV1, so its balance
    // is 0.
    EXPECT_DOUBLE_EQ(IF().Pwr_HV2, 0.0);
    // HV1 carries its own consumer, the LV converter with its loss and the HV2 demand: 3000 +
    // 555.6 + 1000 = 4555.6 W.
    EXPECT_NEAR(IF().Pwr_HV1, 3000.0 + 500.0 / 0.9 + 1000.0, 1e-9);
    // The currents use the voltages of the step before, still the unloaded 12 V and 300 V.
    EXPECT_NEAR(IF().BattLV.Current, 100.0 / 12.0, 1e-12);
    EXPECT_NEAR(IF().BattHV.Current, IF().Pwr_HV1 / 300.0, 1e-12);
    /* HV2 follows the HV1 voltage of the step before */
    const double v1 = IF().Voltage_HV1;
    PTPowerSupply_Calc(0.001);
    EXPECT_DOUBLE_EQ(IF().Voltage_HV2, 2.5 * v1);
    EXPECT_EQ(hv2->Voltage, IF().Voltage_HV2);
    /* a target of "not set" keeps the converter where it was */
    PowerTrain.BatteryCUIF.Pwr_HV1toLV_trg = PT_NOTSET;
    PTPowerSupply_Calc(0.001);
    EXPECT_EQ(IF().Pwr_HV1toLV, 500.0);
    EXPECT_DOUBLE_EQ(PowerDelta.PT.Battery_LV, -IF().BattLV.Current * IF().Voltage_LV);
    EXPECT_DOUBLE_EQ(PowerDelta.PT.Battery_HV, -IF().BattHV.Current * IF().Voltage_HV1);
    // 4480 W are the three consumers, 480 + 3000 + 1000. What the batteries give beyond that, the
    // auxiliary load and the converter loss, is booked on the supply.
    EXPECT_NEAR(PowerDelta.PT.PowerSupply,
                IF().BattLV.Current * IF().Voltage_LV + IF().BattHV.Current * IF().Voltage_HV1 - 4480.0, 1e-9);
    /* ignition off (the control unit then asks nothing of the converter either): no demand on
     * any level, the auxiliary load included */
    PowerTrain.BatteryCUIF.Ignition = 0;
    // No control unit runs here to withdraw the target, so the test does. The consumers keep their
    // powers, which shows that the ignition alone removes their demand.
    PowerTrain.BatteryCUIF.Pwr_HV1toLV_trg = 0.0;
    PTPowerSupply_Calc(0.001);
    EXPECT_EQ(IF().Pwr_HV2, 0.0);
    EXPECT_EQ(IF().Pwr_HV1toHV2, 0.0);
    EXPECT_EQ(IF().Pwr_LV, 0.0);
    EXPECT_EQ(IF().Pwr_HV1, 0.0);
}

TEST_F(PTElecSupply, KindsNullAndFailures)
{
    {
        PTParams p;
        // Without a kind the supply is still accepted: success, no instance and no quantities in
        // the dictionary.
        ASSERT_EQ(PTPowerSupply_New(p.inf), 0);
        EXPECT_EQ(powerTrain.PowerSupply.K.Inst, nullptr);
        EXPECT_FALSE(hasPrefix("PT.PwrSupply."));
        EXPECT_FALSE(hasPrefix("PT.Batt"));
    }
    struct Case {
        const char* kind;
        const char* drop;   /* the battery kind key left out */
        const char* msg;
    } const cases[] = {
        {"LV", "PowerTrain.PowerSupply.BattLV.Kind", "PowerTrain.PowerSupply LV: Failed to initialize LV battery"},
        {"LV_HV1", "PowerTrain.PowerSupply.BattHV.Kind", "PowerTrain.PowerSupply LV_HV1: Failed to initialize HV battery"},
        {"Other", "", "PowerTrain.PowerSupply: Unknown kind 'Other', version 0"},
    };
    for (const Case& c : cases) {
        PTParams p;
        p.set("PowerTrain.PowerSupply.Kind", c.kind);
        // Gives both batteries a kind except the one the case leaves out, so a failure comes from
        // that battery alone.
        for (const char* k : {"PowerTrain.PowerSupply.BattLV.Kind", "PowerTrain.PowerSupply.BattHV.Kind"})
            if (std::string(k) != c.drop)
                p.set(k, "Chen");
        PTLog log;
        EXPECT_EQ(PTPowerSupply_New(p.inf), -1);
        EXPECT_TRUE(log.has(c.msg)) << log.all();
        // A refused supply leaves no instance behind, even when the LV battery had already been
        // made before the HV battery failed.
        EXPECT_EQ(powerTrain.PowerSupply.K.Inst, nullptr);
    }
    /* the LV kind has no converter and no HV battery */
    PTParams p;
    newSupply("LV", p);
    PTPowerSupply_AddConsumer(0)->Pwr = 120.0;
    PTPowerSupply_Calc(0.001);
    // The second step is needed: the first has no voltage yet and gives no current. Then 120 W /
    // 12 V = 10 A.
    PTPowerSupply_Calc(0.001);
    EXPECT_DOUBLE_EQ(IF().BattLV.Current, 10.0);
    EXPECT_EQ(IF().BattHV.Current, 0.0);
    EXPECT_EQ(quant("PT.BattLV.Current"), 10.0);
}

TEST_F(PTElecSupply, KindlessSupplyInTheSubStepsOfACycle)
{
    /* five sub-steps as a Generic cycle runs them (the consumer's power, the control unit, the
     * supply): the control unit's copy takes the supply's sums of the sub-step before */
    const tPTBatteryCUIF& B = PowerTrain.BatteryCUIF;
    // One cycle of five sub-steps with 100 to 104 W. The flags mark the place in the cycle:
    // EarlySubStep in all but the last, LaterSubStep in all but the first, EarlierSubStep in the
    // first three.
    auto cycle = [](tPTPowerElement* lv, std::vector<double>* copied) {
        for (int s = 0; s < 5; s++) {
            powerTrain.EarlySubStep = s < 4;
            powerTrain.LaterSubStep = s > 0;
            powerTrain.EarlierSubStep = s < 3;
            lv->Pwr = 100.0 + s;
            PTBatteryCU_Calc(0.001);
            // Taken between the two calls, so it holds what the control unit copied before the
            // supply forms its new sum.
            copied->push_back(PowerTrain.BatteryCUIF.Pwr_LV);
            PTPowerSupply_Calc(0.001);
        }
        powerTrain.EarlySubStep = powerTrain.LaterSubStep = powerTrain.EarlierSubStep = 0;
    };
    for (const char* bcu : {"null 1", "LV"}) {
        SCOPED_TRACE(bcu);
        PTParams p;
        p.set("PowerTrain.BCU.Kind", bcu);
        ASSERT_EQ(PTPowerSupply_New(p.inf), 0);
        ASSERT_EQ(PTBatteryCU_New(p.inf), 0);
        tPTPowerElement* lv = PTPowerSupply_AddConsumer(0);
        // The control unit passes the ignition on to the supply, so it is switched on at the power
        // train interface here.
        PowerTrain.IF.Ignition = 1;
        std::vector<double> copied;
        cycle(lv, &copied);
        cycle(lv, &copied);
        // The last copy was made before the supply saw 104 W and still shows the 103 W of the
        // fourth sub-step.
        EXPECT_EQ(B.Pwr_LV, 103.0);
        EXPECT_EQ(IF().Pwr_LV, 104.0);
        if (std::string(bcu) == "LV") {
            /* a kind reads its copy in every sub-step (the first one the supply's value before) */
            const std::vector<double> expect = {100.0, 101.0, 102.0, 103.0, 104.0, 100.0, 101.0, 102.0, 103.0};
            EXPECT_EQ(std::vector<double>(copied.begin() + 1, copied.end()), expect);
        } else {
            // Without a kind only the last copy of the cycle is checked, not those of the
            // sub-steps before it.
            EXPECT_EQ(copied[9], 103.0);
        }
        // Both go before the next pass, the control unit first as in TearDown, so the second kind
        // starts from new consumers and sums.
        PTBatteryCU_Delete();
        PTPowerSupply_Delete();
    }
}

TEST_F(PTElecSupply, ReadCfgOfAnOutsideModel)
{
    PTParams p;
    p.set("PowerTrain.PowerSupply.BattLV.Capacity", "55").set("PowerTrain.PowerSupply.BattHV.Active", "0");
    tPTPowerSupplyCfg cfg{};
    // A marker: the HV battery is switched off by its Active key, so its configuration must be
    // left as it is.
    cfg.BattHV.Capacity = -1.0;
    ASSERT_EQ(PTPowerSupply_ReadCfg(p.inf, &cfg, "FMU"), 0);
    EXPECT_EQ(cfg.BattLV.Capacity, 55.0);
    EXPECT_EQ(cfg.BattLV.SOC_max, 90.0);
    EXPECT_EQ(cfg.BattHV.Capacity, -1.0);
    tPTBatteryCfg bc{};
    PTLog log;
    EXPECT_EQ(PTBattery_ReadCfg(p.inf, &bc, "FMU", "LV"), -1);   /* the bodies are required here */
    // The call fails because of the bodies, yet the capacity has been read by then, so a failure
    // does not mean an untouched struct.
    EXPECT_EQ(bc.Capacity, 55.0);
}

/* ---------------- battery control unit ---------------- */

TEST_F(PTElecSupply, ControlUnitKinds)
{
    {
        PTParams p;
        ASSERT_EQ(PTBatteryCU_New(p.inf), 0);
        EXPECT_FALSE(hasPrefix("PT.BCU."));
    }
    PTParams p;
    p.set("PowerTrain.BCU.Kind", "LV_HV1");
    newSupply("LV_HV1", p);
    // The supply must exist already: the control unit takes the battery data from it, here the 20
    // Ah of the HV battery.
    ASSERT_EQ(PTBatteryCU_New(p.inf), 0);
    EXPECT_TRUE(hasPrefix("PT.BCU.SOC_HV"));
    EXPECT_EQ(powerTrain.BatteryCU.Cfg.BattHV.Capacity, 20.0);
    PowerTrain.IF.Ignition = 1;
    PowerTrain.ControlIF.PwrSupplyOut.Pwr_HV1toLV_trg = 300.0;
    // The first call passes the target of 300 W on, the supply carries it out, and the second call
    // reads back the power reached and the charge. With one call less, Pwr_HV1toLV would not yet
    // show it.
    PTBatteryCU_Calc(0.001);
    PTPowerSupply_Calc(0.001);
    PTBatteryCU_Calc(0.001);
    const tPTBatteryCUIF& B = PowerTrain.BatteryCUIF;
    EXPECT_DOUBLE_EQ(B.SOC_LV, 70.0);
    EXPECT_NEAR(B.SOC_HV, 70.0, 1e-6);
    EXPECT_EQ(B.SOH_HV, 100.0);
    EXPECT_EQ(B.Pwr_HV1toLV_trg, 300.0);
    EXPECT_EQ(B.Pwr_HV1toLV, 300.0);
    // With the ignition off the control unit reports zeros, although the batteries keep their
    // charge.
    PowerTrain.IF.Ignition = 0;
    PTBatteryCU_Calc(0.001);
    for (double v : {B.SOC_LV, B.SOC_HV, B.SOH_LV, B.SOH_HV, B.Pwr_HV1toLV_trg})
        EXPECT_EQ(v, 0.0);
    PTBatteryCU_Delete();
    PTLog log;
    // Replaces the valid kind in the same parameters; the earlier control unit has been deleted
    // just before.
    p.set("PowerTrain.BCU.Kind", "Nope");
    EXPECT_EQ(PTBatteryCU_New(p.inf), -1);
    EXPECT_TRUE(log.has("PowerTrain.BCU: Unknown kind 'Nope', version 0"));
}

} // namespace
