/*
 * Fuzz target of the HydESP mapping readers: the input is a parameter file; the version-3
 * rewriting runs on it, then the dynamics, transfer and orifice keys of the valves "PV" and
 * "Inlet_fl" and the three-column table "Pump.Flow.mapping" are read, and every map read is
 * evaluated and stepped (a reader must never hand out a map that reads past its arrays). The
 * log is swallowed.
 */
#include "brake_steer/HydESP.h"
#include "base/Log.h"
#include "numerics/LinMap.h"
#include "params/fuzz/fuzzInfo.h"

#include <cmath>
#include <cstdint>

namespace {

const double kProbe[] = {-1e300, -1, 0, 0.5, 2, 1e9, NAN};

int quiet(int, const char*)
{
    return 1;
}

void stepValve(tInfo* inf, const char* name)
{
    tHydESPValveDyn dyn{};
    HydESP_ValveDynDefault(&dyn, 1);
    HydESP_ReadValveDyn(inf, name, &dyn);
    tHydESPValve V{};
    HydESP_ReadValve(inf, name, &V);
    V.Dyn = &dyn;
    for (double dp : kProbe)
        for (double u : kProbe) {
            V.dp = dp;
            (void)HydESP_ValveStep(&V, u, 0.001);
        }
    HydESP_ValveDynFree(&dyn);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Log_SetHook(quiet);
    tInfo* inf = fuzzInfoFromBytes(data, size, "hydesp");
    if (!inf)
        return 0;
    HydESP_ConvertVersion3(inf);
    stepValve(inf, "PV");
    stepValve(inf, "Inlet_fl");
    LinMap2D* m = HydESP_ReadTransferMap(inf, "Pump.Flow.mapping", 1e-6);
    for (double x : kProbe)
        (void)LinMap2D_Eval(m, x, -x);
    LinMap2D_Delete(m);
    InfoDestroy(inf);
    return 0;
}
