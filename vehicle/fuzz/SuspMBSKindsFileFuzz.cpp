/*
 * Fuzz target of the multibody axle kinds other than the plain McPherson (which has its own):
 * the input's first byte chooses the kind (its distance from '0' modulo the table's size, so
 * that '0'..'6' name them in the seeds), the rest is read as that kind's data file, and the kind's New takes
 * it or refuses it with a message. Front kinds sit at DemoCar's front wheels, rear kinds at its
 * rear wheels. Nothing may crash, leak or hang. The log is swallowed.
 */
#include "params/fuzz/fuzzInfo.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/MassBody.h"
#include "params/Params.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/mbs_susp/SuspMBS_DoubleWishbone.h"
#include "vehicle/mbs_susp/SuspMBS_DoubleWishboneExtend.h"
#include "vehicle/mbs_susp/SuspMBS_FourLink.h"
#include "vehicle/mbs_susp/SuspMBS_McPhersonExtend.h"
#include "vehicle/mbs_susp/SuspMBS_TwistBeam.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Kind {
    void* (*make)(tInfo*, tSuspKnCCfg*, const char*, const char*);
    void (*destroy)(void*);
    bool front;
};

const Kind kKinds[] = {
    {SuspKnC_DoubleWishbone_New, SuspKnC_DoubleWishbone_Delete, true},
    {SuspKnC_DoubleWishboneExtend_New, SuspKnC_DoubleWishboneExtend_Delete, true},
    {SuspKnC_FourLink_New, SuspKnC_FourLink_Delete, false},
    {SuspKnC_FourLinkExtend_New, SuspKnC_FourLinkExtend_Delete, false},
    {SuspKnC_TwistBeam_New, SuspKnC_TwistBeam_Delete, false},
    {SuspKnC_TwistBeamExtend_New, SuspKnC_TwistBeamExtend_Delete, false},
    {SuspKnC_McPhersonExtend_New, SuspKnC_McPhersonExtend_Delete, true},
};
constexpr size_t kNKinds = sizeof kKinds / sizeof kKinds[0];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = [] {
        Log_SetHook([](int, const char*) { return 1; });
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        SimCore.DeltaT = 0.001;
        SimCore.State = SCState_Idle;
        return true;
    }();
    (void)init;
    if (size < 1)
        return 0;
    const int n = static_cast<int>(kNKinds);
    const Kind& kind = kKinds[((data[0] - '0') % n + n) % n];
    tInfo* inf = fuzzInfoFromBytes(data + 1, size - 1, "mbskinds");
    if (inf == nullptr)
        return 0;
    tMassBody wheel[2]{}, twin[2]{}, carrier[2]{};
    for (int s = 0; s < 2; s++) {
        wheel[s].mass = 20;
        wheel[s].I[0][0] = 0.4, wheel[s].I[1][1] = 1.0, wheel[s].I[2][2] = 0.4;
        wheel[s].pos[0] = kind.front ? 1.9 : 0.1, wheel[s].pos[1] = s ? -1.0 : 1.0, wheel[s].pos[2] = 0.298;
        carrier[s] = wheel[s];
        if (kind.make == SuspKnC_McPhersonExtend_New)   /* its demo carrier's own inertia */
            carrier[s].I[0][0] = 0.716, carrier[s].I[1][1] = 0.514, carrier[s].I[2][2] = 0.314;
    }
    tInfo* tire = InfoCreate();
    InfoSetString(tire, "NomRadius", "0.3135");
    InfoSetString(tire, "RimRadius", "0.2032");
    InfoSetString(tire, "Radial.Stiffness", "210000");
    tSuspKnCCfg cfg{};
    cfg.SuspNo = kind.front ? 0 : 2;
    cfg.WheelBdy = &wheel[0], cfg.WheelBdyOpp = &wheel[1];
    cfg.TwinWheelBdy = &twin[0], cfg.TwinWheelBdyOpp = &twin[1];
    cfg.WCBdy = &carrier[0], cfg.WCBdyOpp = &carrier[1];
    cfg.TireInf = cfg.TireInfOpp = tire;
    if (void* inst = kind.make(inf, &cfg, nullptr, nullptr))
        kind.destroy(inst);
    InfoDestroy(tire);
    InfoDestroy(inf);
    return 0;
}
