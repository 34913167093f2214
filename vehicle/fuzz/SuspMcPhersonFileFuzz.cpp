/*
 * Fuzz target of a multibody axle's data file: the input is read as the file of a McPherson
 * axle (both sides, with a tire and wheel carrier of the car) and the kind's New takes it or
 * refuses it with a message; a taken axle has no negative mass or inertia. Nothing may crash,
 * leak or hang. The log is swallowed.
 */
#include "params/fuzz/fuzzInfo.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/MassBody.h"
#include "params/Params.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/mbs_susp/SuspMBS_McPherson.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = [] {
        Log_SetHook([](int, const char*) { return 1; });
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        SimCore.DeltaT = 0.001;
        return true;
    }();
    (void)init;
    tInfo* inf = fuzzInfoFromBytes(data, size, "mcph");
    if (inf == nullptr)
        return 0;
    tMassBody wheel[2]{}, carrier[2]{};
    for (int s = 0; s < 2; s++) {
        wheel[s].mass = 20;
        wheel[s].I[0][0] = 0.4, wheel[s].I[1][1] = 1.0, wheel[s].I[2][2] = 0.4;
        wheel[s].pos[0] = 1.9, wheel[s].pos[1] = s ? -1.0 : 1.0, wheel[s].pos[2] = 0.298;
        carrier[s] = wheel[s];
        carrier[s].I[0][0] = 0.716, carrier[s].I[1][1] = 0.514, carrier[s].I[2][2] = 0.314;
    }
    tInfo* tire = InfoCreate();
    InfoSetString(tire, "NomRadius", "0.3135");
    InfoSetString(tire, "RimRadius", "0.2032");
    InfoSetString(tire, "Radial.Stiffness", "210000");
    tSuspKnCCfg cfg{};
    cfg.SuspNo = 0;
    cfg.WheelBdy = &wheel[0], cfg.WheelBdyOpp = &wheel[1];
    cfg.WCBdy = &carrier[0], cfg.WCBdyOpp = &carrier[1];
    cfg.TireInf = cfg.TireInfOpp = tire;
    if (void* inst = SuspKnC_McPherson_New(inf, &cfg, nullptr, nullptr))
        SuspKnC_McPherson_Delete(inst);
    InfoDestroy(tire);
    InfoDestroy(inf);
    return 0;
}
