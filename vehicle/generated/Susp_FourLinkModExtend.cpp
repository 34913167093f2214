/*
 * The placeholder set of "FourLinkModExtend": the empty slots and the common listing.
 */
#include "vehicle/generated/Susp_FourLinkModExtend.h"

#include "vehicle/generated/SuspEqnsKind.h"

void Susp_FourLinkModExtend_MV_Kin_Nop(void) {}
void Susp_FourLinkModExtend_MV_Dyn_Nop(void) {}
void Susp_FourLinkModExtend_MV_Nop2(void) {}

void Susp_FourLinkModExtend_Log_AnB(const char* title, const tSuspMBS_FourLinkModExtend* m)
{
    SuspEqns_LogAnB<SUSP_FOURLINKMODEXT_NQ>(title, m->A, m->B, m->qppRow);
}
