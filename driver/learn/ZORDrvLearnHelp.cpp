/*
 * Small operations the learning procedures share: the recording of the speed-dependent limits
 * (ZORDrv_LearnAccLimits, on the speed-bin map the LearnAero job fits), the reset of the
 * longitudinal controller onto a pedal value, the per-gear engine-speed windows that make the gear
 * logic choose one gear, and the mass-dependent part of the starting preview times.
 *
 * The recording writes the map the LearnAero job reads, so the procedures call it only while that
 * job is idle. Runs in the thread that steps the driver.
 */
#include "driver/learn/ZORDrvLearn.h"

#include "driver/lib/ZORDrvInst.h"
#include "driver/longitudinal/ZORDrvLod.h"

#include <algorithm>

void ZORDrv_LearnAccLimits(tZORDrvInst* inst)
{
    auto& L = inst->Lod;
    if (L.tLearnSample <= 0.01)
        return;
    L.tLearnSample = 0;
    /* a car being lost gives no limit of the car */
    if ((inst->Learn.VehicleLimits || inst->Learn.ControllerDyn) && ZORDrv_LearnCritWatch(inst))
        return;
    /* The bin search, the recording of a vehicle-limits run and the race driver's adaptation are
     * those of the limit learning of the speed correction. */
    ZORDrv_LongDynMapSample(inst);
}

void ZORDrv_LearnResetLong(tZORDrvInst* inst, double p)
{
    auto& L = inst->Lod;
    L.tDynDir = 0;
    L.RampDir = 0;
    L.tDynT0 = L.tSwitch = inst->Time - 100;
    L.tPreviewDDC = std::max(L.tPreviewAcc, L.tPreviewBra);
    L.AccBraState = p > 0 ? 1 : -1;
    L.PedalOld = L.Pedal = p;
    ZORDrv_LongDynPedalReset(inst, 1);
}

void ZORDrv_LearnForceGear(tZORDrvInst* inst, int g)
{
    const auto& B = inst->LearnBlk;
    const auto& Ln = inst->Learn;
    const int n = std::clamp((int)B.nGears, 0, (int)ZORDrv_nGearMax);
    if (g == -1) {
        for (int k = 1; k <= n; ++k) {
            inst->nEngMin[k] = B.nEng0125;
            inst->nEngMax[k] = B.nEng075;
        }
        return;
    }
    for (int k = 1; k <= n; ++k) {
        if (k < g) {
            /* the gear logic shifts up out of the lower gears ... */
            inst->nEngMin[k] = Ln.nEngineIdle;
            inst->nEngMax[k] = B.nEng0125;
        } else if (k > g) {
            /* ... and down out of the higher ones */
            inst->nEngMin[k] = k == g + 1 ? B.nEng0625 : B.nEng05;
            inst->nEngMax[k] = Ln.nEngineMax;
        } else {
            inst->nEngMin[k] = B.nEng0125;
            inst->nEngMax[k] = 1.2 * Ln.nEngineMax;
        }
    }
}

void ZORDrv_LearnPreviewFromMass(tZORDrvInst* inst)
{
    const double m = inst->Vehicle.Mass;
    auto& K = inst->Knowl.Long;
    if (m > 3500)
        K.tPreviewAcc += 0.4 + (m - 3500) / 34500 * 0.6;
    else if (m > 1000)
        K.tPreviewAcc += (m - 1000) / 2500 * 0.4;
    K.tPreviewBra = 0.75 * K.tPreviewAcc;
}
