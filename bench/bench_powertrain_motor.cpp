/*
 * Benchmarks of the electric machines: one step of a "Mapping" traction motor with efficiency
 * maps in both modes (load build-up, mode choice, the friction curve and the 2-D map per step),
 * and one step of the motor control unit "Basic" for the ISG ("Starter") and four "Mapping"
 * motors, with a speed target, torque targets and loads mixed. Neither may allocate.
 * Run: build/release/bench/bench_powertrain_motor --benchmark_min_time=1
 */
#include "fmu/FMU.h"
#include "bench/allocCounter.h"
#include "bench/benchPowerTrainSetUp.h"

#include "base/Model.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "powertrain/PowerTrain.h"
#include "records/VehicleRecord.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

/* The keys of a "Mapping" motor below "PowerTrain.Motor" + suffix, efficiency maps in both modes. */
void mappingKeys(tInfo* inf, const std::string& suffix)
{
    // An empty suffix gives "PowerTrain.Motor.", the keys of motor 0, and "2" gives
    // "PowerTrain.Motor2.".
    const std::string pre = "PowerTrain.Motor" + suffix + ".";
    auto set = [&](const char* k, const char* v) { InfoSetString(inf, (pre + k).c_str(), v); };
    set("Kind", "Mapping");
    set("Ratio", "2");
    set("VoltageLevel", "HV1");
    set("Bdy.mass", "40");
    set("Bdy.I", "0.1 0.1 0.1");
    set("Mot.Pwr_max", "60");
    set("Mot.Trq_max", "180");
    set("Gen.TrqKind", "Map");
    static const char* const GenMap[] = {"0 0", "1000 150", "4000 150", "8000 60", nullptr};
    InfoSetText(inf, (pre + "Gen.TrqMap").c_str(), GenMap);
    // Static, so the 121 lines of the 11 x 11 grid are formatted only once. Each holds two
    // coordinates from 0 to 1 and the efficiency 0.75 + 0.01 i + 0.005 j: i = 5 and j = 2 give
    // "0.500000 0.200000 0.810000". The values run from 0.75 to 0.90.
    static std::vector<std::string> eta;
    if (eta.empty())
        for (int i = 0; i <= 10; i++)
            for (int j = 0; j <= 10; j++)
                eta.push_back(std::to_string(0.1 * i) + " " + std::to_string(0.1 * j) + " " +
                              std::to_string(0.75 + 0.1 * 0.1 * i + 0.05 * 0.1 * j));
    // Holds only pointers into the strings of eta, which must not change while the list is in use;
    // the final nullptr marks its end.
    std::vector<const char*> lines;
    for (const auto& l : eta)
        lines.push_back(l.c_str());
    lines.push_back(nullptr);
    // Motor and generator mode get the same map, so a change of mode does not change the kind of
    // work per step.
    for (const char* mode : {"Mot.", "Gen."}) {
        InfoSetString(inf, (pre + mode + "EtaKind").c_str(), "Map");
        InfoSetText(inf, (pre + mode + "EtaMap").c_str(), lines.data());
    }
}

void setup(void)
{
    benchPowerTrainRegister();
    SimCore.DeltaT = 0.001;
    SimCore.State = SCState_Simulate;
}

// Serves both benchmarks, whatever part of the set-up they reached. The control unit goes before
// the machines, and the parameter set is destroyed after its bindings are cleared.
void teardown(tInfo* inf)
{
    PTMotorCU_Delete();
    // Index -1 is the ISG, as in PTMotor_New; 0 to 3 are the traction motors.
    for (int idx = -1; idx < 4; idx++)
        PTMotor_Delete(idx);
    PTPowerSupply_Delete();
    for (int id : {InfoParamId_PTISG, InfoParamId_PTMotor0, InfoParamId_PTMotor1, InfoParamId_PTMotor2,
                   InfoParamId_PTMotor3, InfoParamId_PTMotorCU})
        InfoParam_Bind(id, nullptr);
    InfoDestroy(inf);
    Model_Cleanup();
}

void BM_MotorMappingCalcEtaMaps(benchmark::State& state)
{
    setup();
    tInfo* inf = InfoCreate();
    mappingKeys(inf, "");
    // The power element is tested as well because the voltage is written through it next.
    if (PTMotor_New(inf, 0) != 0 || !powerTrain.Motor[0].PwrElem) {
        state.SkipWithError("Mapping motor set-up failed");
    } else {
        // No power supply is stepped in the loop, so this voltage holds for the whole measurement.
        powerTrain.Motor[0].PwrElem->Voltage = 400.0;
        tPTMotorIF& IF = PowerTrain.MotorIF[0];
        /* the command swings through both modes, the speed through the constant-power range */
        std::vector<double> load(1024), rotv(1024);
        // The load swings seven times as fast as the speed, with a period of about 150 steps
        // against 1047, so both signs of the load meet low and high speeds. The speed runs from 50
        // to 350 rad/s.
        for (int k = 0; k < 1024; k++) {
            load[k] = std::sin(7.0 * 0.006 * k);
            rotv[k] = 200.0 + 150.0 * std::sin(0.006 * k);
        }
        const long a0 = nAllocs.load();
        unsigned k = 0;
        for (auto _ : state) {
            // Both inputs come from the same table row; the counter moves on only with the second
            // access.
            PowerTrain.MotorCUIF.MotorOut[0].Load = load[k & 1023];
            IF.rotv = rotv[k++ & 1023];
            PTMotor_Calc(0.0002, 0);
            benchmark::DoNotOptimize(IF.PwrElec);
        }
        const long allocs = nAllocs.load() - a0;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the step allocated");
    }
    teardown(inf);
}
BENCHMARK(BM_MotorMappingCalcEtaMaps);

void BM_MotorCUCalcISGAndFourMotors(benchmark::State& state)
{
    setup();
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "PowerTrain.MCU.Kind", "Basic");
    // The ISG gets no keys of its own here, unlike the four motors below.
    bool ok = PTMotor_New(inf, -1) == 0;
    for (int k = 0; k < 4; k++) {
        mappingKeys(inf, k == 0 ? "" : std::to_string(k));
        ok = ok && PTMotor_New(inf, k) == 0;
    }
    // The count has to be in place before PTMotorCU_New; it does not include the ISG.
    powerTrain.MotorCU.CfgIF.nMotor = 4;
    ok = ok && PTMotorCU_New(inf) == 0;
    if (!ok) {
        state.SkipWithError("ISG, motors or motor control unit set-up failed");
    } else {
        tPTControlIF& C = PowerTrain.ControlIF;
        C.Ignition = 1;
        // The three values are load, torque and speed, and exactly one is set for each machine.
        // The others need PT_NOTSET, as 0 would itself be a target.
        C.ISGOut = {PT_NOTSET, 40.0, PT_NOTSET};           /* torque target */
        C.MotorOut[0] = {PT_NOTSET, PT_NOTSET, 300.0};     /* speed target */
        C.MotorOut[1] = {PT_NOTSET, -120.0, PT_NOTSET};    /* generator torque */
        C.MotorOut[2] = {0.4, PT_NOTSET, PT_NOTSET};       /* load */
        C.MotorOut[3] = {PT_NOTSET, 250.0, PT_NOTSET};     /* torque above the limit */
        std::vector<double> speed(1024);
        for (int k = 0; k < 1024; k++)
            speed[k] = 250.0 + 100.0 * std::sin(0.006 * k);
        const long a0 = nAllocs.load();
        unsigned k = 0;
        for (auto _ : state) {
            const double n = speed[k++ & 1023];
            // The ISG turns at three times the motor speed: 450 to 1050 rad/s against 150 to 350.
            PowerTrain.ISGIF.rotv = 3.0 * n;
            for (auto& m : PowerTrain.MotorIF)
                m.rotv = n;
            PTMotorCU_Calc(0.0002);
            // The last motor's load is the result of the torque request above the limit.
            benchmark::DoNotOptimize(PowerTrain.MotorCUIF.MotorOut[3].Load);
        }
        const long allocs = nAllocs.load() - a0;
        state.counters["allocs"] = static_cast<double>(allocs);
        if (allocs != 0)
            state.SkipWithError("the step allocated");
    }
    teardown(inf);
}
BENCHMARK(BM_MotorCUCalcISGAndFourMotors);

} // namespace
