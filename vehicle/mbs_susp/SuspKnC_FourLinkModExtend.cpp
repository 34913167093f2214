/*
 * The kind "FourLinkModExtend": registered so that a vehicle may name it, but this distribution
 * has no model for it: New reports so and makes no instance, which stops the test-run start.
 * The other operations are never reached and do nothing.
 *
 * Threads: New runs in the start thread; no state. No locks.
 */
#include "vehicle/mbs_susp/SuspMBS_FourLink.h"

#include "core/base/Log.h"
#include "core/base/Model.h"
#include "vehicle/SuspKnC.h"

#include <cstdio>

void* SuspKnC_FourLinkModExtend_New(tInfo*, tSuspKnCCfg*, const char*, const char*)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s %s", "Suspension KnC", "FourLinkModExtend");
    LogErrF(EC_Init, "%s: Model not part of Kestrion Distribution.", name);
    return nullptr;
}

int SuspKnC_FourLinkModExtend_Calc(void*, tSuspKnCIF*, tSuspKnCIF*, double) { return 0; }
void SuspKnC_FourLinkModExtend_Delete(void*) {}
void SuspKnC_FourLinkModExtend_SendAnim(void*, int, int) {}

int SuspKnC_FourLinkModExtend_Register(void)
{
    tModelClassDescr d {};
    d.Version = 1;
    d.CompatVersion = 0;
    Model_SetSlot(&d, MODEL_SLOT_NEW, &SuspKnC_FourLinkModExtend_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &SuspKnC_FourLinkModExtend_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &SuspKnC_FourLinkModExtend_Delete);
    Model_SetSlot(&d, SUSPKNC_SLOT_ANIM, &SuspKnC_FourLinkModExtend_SendAnim);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_SuspKnC, "FourLinkModExtend", &d);
}
