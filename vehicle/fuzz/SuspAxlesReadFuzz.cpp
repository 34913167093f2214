/*
 * Fuzz target of the car's axle reading: the input is a vehicle data file from which the four
 * corners' bodies, force elements (numbers or tables, buffer combinations, wheel-travel offsets)
 * and kinematics, and the external suspension-force model, are read; when that succeeds one
 * cycle of kinematics, external forces, force elements and generalized forces runs, then everything is released. Nothing may crash or leak. The log is
 * swallowed.
 */
#include "params/fuzz/fuzzInfo.h"
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "params/Params.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/Car.h"
#include "vehicle/SuspExtFrcs.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

int quiet(int, const char*)
{
    return 1;
}

bool setUp(void)
{
    Log_SetHook(quiet);
    Model_Init();
    SuspKnC_RegisterAll();
    SuspExtFrcs_Dummy_Register();
    SuspExtFrcs_SuspComponent_Register();
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "/nonexistent-ks-fuzz");
    SimCore.VhclReloaded = 1;
    BodyFrame_Init();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool init = setUp();
    (void)init;

    tInfo* inf = fuzzInfoFromBytes(data, size, "susp");
    if (inf == nullptr)
        return 0;

    std::memset(&car, 0, sizeof car);
    tSuspAxle* axles[4] = {&car.AxleF, &car.AxleR, &car.AxleR2, &car.AxleF2};
    for (int a = 0; a < 4; a++) {
        car.Axle[a] = axles[a];
        car.Corner[2 * a] = &axles[a]->Main;
        car.Corner[2 * a + 1] = &axles[a]->Opp;
    }
    Vehicle.nWheels = 4;
    Car.SimPhase = SP_Sim;
    if (CarSusp_ReadAxles(inf) == 0 && CarSusp_NewExtFrcs(inf) == 0) {
        car.Corner[0]->q[0] = 0.01;
        car.Corner[3]->q[1] = -0.2;
        CarCorner_CalcKin(0.001);
        SuspExtFrcs_In();
        SuspExtFrcs_CalcCar(0.001);
        CarCorner_CalcFrcElems(0.001);
        CarCorner_CalcGenFrc();
    }
    CarSusp_DeleteExtFrcs();
    BodyFrame_DeleteAll();
    InfoDestroy(inf);
    return 0;
}
