/*
 * DemoCar's parameters (the demo project's data) and a straight road built in code, as the car's
 * set-up and start benchmarks use them: the car's model kinds registered, the test run and the
 * environment on that road; the destructor leaves the registries and the environment empty.
 */
#ifndef KS_BENCH_BENCHDEMOCARROAD_H
#define KS_BENCH_BENCHDEMOCARROAD_H

#include "brake_steer/Steering.h"
#include "core/Core.h"
#include "tire/Tire.h"
#include "vehicle/Aero.h"
#include "vehicle/CarSetup.h"
#include "vehicle/tests/carBuild.h"

#include <cstdio>
#include <string>

/* DemoCar's model kinds registered on empty registries, the vehicle and body-frame records
 * initialised and the data folder set to the demo's. */
inline void benchDemoCarKinds(const char* dataDir)
{
    Model_Init();
    SuspKnC_RegisterAll();
    Tire_RegisterAll();
    Aero_Coeff6x1_Register();   /* DemoCar's aerodynamics */
    Steering_GenAngle_Register();
    Vehicle_Init();
    BodyFrame_Init();
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dataDir);
}

struct BenchDemoCarRoad {
    tInfo* vhcl = nullptr;
    tInfo* testRun = nullptr;
    cartest::HelperRoad road;
    bool ok = false;   /* DemoCar read and the road built */

    BenchDemoCarRoad()
    {
        const std::string data = KS_SOURCE_DIR "/examples/demo/Data";
        benchDemoCarKinds(data.c_str());
        vhcl = InfoCreate();
        testRun = InfoCreate();
        if (InfoRead(nullptr, vhcl, (data + "/Vehicle/DemoCar").c_str()) != 0 || road.build(true) != 0)
            return;
        SimCore.TestRunInf = testRun;
        SimCore.VhclReloaded = 1;
        SteeringDisabled = 0;
        Env = Env_Template;
        Env.Road = road.road.get();
        Env.Route.ObjId = road.route;
        ok = true;
    }
    ~BenchDemoCarRoad()
    {
        Env = Env_Template;
        SimCore.TestRunInf = nullptr;
        InfoDestroy(testRun);
        InfoDestroy(vhcl);
        BodyFrame_Cleanup();
        Model_Cleanup();
    }
};

#endif
