/* The fresh powertrain of the powertrain benchmarks: the model registry, the dictionary, the FMU
 * class proxies and the powertrain's kinds registered anew on an empty vehicle, 1 ms cycles. */
#ifndef KS_BENCH_BENCHPOWERTRAINSETUP_H
#define KS_BENCH_BENCHPOWERTRAINSETUP_H

#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "params/Info.h"
#include "powertrain/PowerTrain.h"
#include "quantities/DDict.h"
#include "vehicle/Vehicle.h"

/* The model registry, the FMU class proxies and the powertrain's kinds registered anew on an
 * empty vehicle. */
inline void benchPowerTrainRegister()
{
    Model_Init();
    FMU_Cleanup(); /* each set-up registers the class proxies afresh */
    PowerTrain_Init();
    PowerTrain_RegisterAll();
    Vehicle_Init();
}

/* For a component: in Simulate, with a parameter set holding the given key-value pairs (the
 * caller destroys it). */
inline tInfo* benchPowerTrainSetUp(const char* const (*keys)[2], int nKeys)
{
    DDict_Init();
    benchPowerTrainRegister();
    SimCore.DeltaT = 0.001;
    SimCore.State = SCState_Simulate;
    tInfo* inf = InfoCreate();
    for (int k = 0; k < nKeys; k++)
        InfoSetString(inf, keys[k][0], keys[k][1]);
    return inf;
}

/* For a whole car's powertrain: a car of four wheels (1 kg m^2, 0.31 m) whose brake asks for no
 * drive torque, as its step writes every cycle. */
inline void benchPowerTrainOnFourWheels()
{
    DDict_Init();
    benchPowerTrainRegister();
    Vehicle.nWheels = 4;
    for (int i = 0; i < 4; i++)
        Vehicle.WhlIyy[i] = 1.0;
    Vehicle.WhlRadius = 0.31;
    for (double& trg : Vehicle.Trq_DriveSrc_trg)
        trg = -99999.0;
    SimCore.DeltaT = 0.001;
    SimCore.VhclClass = 1;
}

#endif
