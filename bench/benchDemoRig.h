/*
 * DemoCar on the model check's test rig for the rig's benchmarks: the car made as a test run makes
 * it, on the straight helper road, inside the test-run start; sel is the rig's selection with
 * every test family off (a benchmark switches on what it measures).
 */
#ifndef KS_BENCH_BENCHDEMORIG_H
#define KS_BENCH_BENCHDEMORIG_H

#include "bench/benchDemoCarRoad.h"
#include "brake_steer/Steering.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "tire/Tire.h"
#include "vehicle/Aero.h"
#include "vehicle/Car.h"
#include "vehicle/CarSetup.h"
#include "vehicle/Suspension.h"
#include "vehicle/testrig/testrigInt.h"
#include "vehicle/tests/carBuild.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace benchrig {

namespace fs = std::filesystem;

// Builds a complete DemoCar in the global records and stops inside the start phase of a test run,
// so that a benchmark can call the rig on it at once. The constructor fills SimCore, Env and car,
// then keeps a byte copy of car, which restore puts back between measurements. All of this state
// is global, so one DemoRig may live at a time, and a benchmark has to test ok before it goes on.
inline const std::string DemoData = KS_SOURCE_DIR "/examples/demo/Data";

class DemoRig {
public:
    explicit DemoRig(benchmark::State& state)
    {
        benchDemoCarKinds(DemoData.c_str());
        // The process id in the name keeps benchmark programs that run side by side out of each
        // other's folder, which the destructor removes.
        out_ = fs::temp_directory_path() / ("ks_bench_rig_" + std::to_string(getpid()));
        fs::create_directories(out_);
        std::snprintf(SimCore.Dir.ModelCheck, sizeof SimCore.Dir.ModelCheck, "%s", out_.c_str());
        InfoSetString(sel, "SPMM.DoIt", "1");
        for (const char* f : {"Vertical", "Roll", "Steer", "LatComp", "AlignComp", "LongComp"})
            InfoSetString(sel, (std::string("SPMM.") + f + ".Active").c_str(), "0");
        SimCore.TestRunInf = testRun;
        SimCore.VhclReloaded = 1;
        SteeringDisabled = 0;
        Env = Env_Template;
        if (InfoRead(nullptr, vhcl, (DemoData + "/Vehicle/DemoCar").c_str()) != 0
            || road_.build(true) != 0) {
            // ok stays false, yet the object counts as constructed, so the destructor still runs
            // in full.
            state.SkipWithError("DemoCar or the road not made");
            return;
        }
        Env.Road = road_.road.get();
        Env.Route.ObjId = road_.route;
        if (Car_New(vhcl) != 0 || Steering_New(vhcl, CarCorner_LeftSteerAngleAt) != 0) {
            state.SkipWithError("Car_New or Steering_New failed");
            return;
        }
        SimCore.State = SCState_StartSim;
        Car_SetSimPhase(SP_PrepModelKO);
        // Copied after the phase change, so restore returns to this very phase. Pointers inside
        // car come back as addresses; what they point at is not restored.
        copy_ = std::make_unique<tCarPriv>();
        std::memcpy(copy_.get(), &car, sizeof car);
        ok = true;
    }
    ~DemoRig()
    {
        SimCore.State = SCState_Idle;
        Steering_Delete();
        Car_Delete();
        // The road is a member and dies after this body, so Env lets go of it first.
        Env = Env_Template;
        SimCore.TestRunInf = nullptr;
        SimCore.Dir.ModelCheck[0] = '\0';
        InfoDestroy(sel);
        InfoDestroy(testRun);
        InfoDestroy(vhcl);
        BodyFrame_Cleanup();
        Model_Cleanup();
        std::error_code ec;
        // The error_code form does not throw, which would end the program from a destructor.
        fs::remove_all(out_, ec);
    }
    void restore() const { std::memcpy(&car, copy_.get(), sizeof car); }

    tInfo* vhcl = InfoCreate();
    tInfo* testRun = InfoCreate();
    tInfo* sel = InfoCreate();
    bool ok = false;

private:
    cartest::HelperRoad road_;
    fs::path out_;
    std::unique_ptr<tCarPriv> copy_;
};

} // namespace benchrig

#endif
