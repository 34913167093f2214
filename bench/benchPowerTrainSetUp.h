/* The fresh powertrain of the component benchmarks: the model registry, the dictionary, the
 * FMU class proxies and the powertrain's kinds registered anew, an empty vehicle, 1 ms cycles in
 * Simulate, and a parameter set holding the given key-value pairs (the caller destroys it). */
#ifndef KS_BENCH_BENCHPOWERTRAINSETUP_H
#define KS_BENCH_BENCHPOWERTRAINSETUP_H

#include "core/base/Model.h"
#include "core/SimCore.h"
#include "cosim/FMU.h"
#include "params/Info.h"
#include "powertrain/PowerTrain.h"
#include "quantities/DDict.h"
#include "vehicle/Vehicle.h"

inline tInfo* benchPowerTrainSetUp(const char* const (*keys)[2], int nKeys)
{
    Model_Init();
    DDict_Init();
    FMU_Cleanup(); /* each set-up registers the class proxies afresh */
    PowerTrain_Init();
    PowerTrain_RegisterAll();
    Vehicle_Init();
    SimCore.DeltaT = 0.001;
    SimCore.State = SCState_Simulate;
    tInfo* inf = InfoCreate();
    for (int k = 0; k < nKeys; k++)
        InfoSetString(inf, keys[k][0], keys[k][1]);
    return inf;
}

#endif
