/*
 * The placeholder set of "FourLinkModExtend": the empty slots and the common listing.
 */
#include "vehicle/generated/Susp_FourLinkModExtend.h"

#include "vehicle/generated/KaneAsm.h"

void Susp_FourLinkModExtend_MV_Kin_Nop(void) {}
void Susp_FourLinkModExtend_MV_Dyn_Nop(void) {}
void Susp_FourLinkModExtend_MV_Nop2(void) {}

void Susp_FourLinkModExtend_Log_AnB(const char* title, const tSuspMBS_FourLinkModExtend* m)
{
    double qpp[SUSP_FOURLINKMODEXT_NQ];
    for (int i = 0; i < SUSP_FOURLINKMODEXT_NQ; i++)
        qpp[i] = m->qppRow[i] != nullptr ? *m->qppRow[i] : 0.0;
    Kane_LogAnB(title, m->A, SUSP_FOURLINKMODEXT_NQ, m->B, qpp, SUSP_FOURLINKMODEXT_NQ, "susp");
}
