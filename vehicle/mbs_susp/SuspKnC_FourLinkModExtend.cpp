/*
 * The kind "FourLinkModExtend": registered so that a vehicle may name it, but this distribution
 * has no model for it: New reports so and makes no instance, which stops the test-run start.
 * The other operations are never reached and do nothing.
 *
 * Threads: New runs in the start thread; no state. No locks.
 */
#include "vehicle/mbs_susp/SuspMBSKindUtil.h"
#include "vehicle/mbs_susp/SuspMBS_FourLink.h"

#include "base/Log.h"
#include "base/Model.h"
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
    return suspmbs::registerKind("FourLinkModExtend", &SuspKnC_FourLinkModExtend_New,
                                 &SuspKnC_FourLinkModExtend_Calc, &SuspKnC_FourLinkModExtend_Delete,
                                 &SuspKnC_FourLinkModExtend_SendAnim);
}
