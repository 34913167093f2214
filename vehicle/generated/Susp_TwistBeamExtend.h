/*
 * The equation set of the multibody suspension kind "TwistBeamExtend" beyond the three
 * functions its frame calls (declared in SuspMBS_TwistBeam.h): the description and analysis
 * for the evaluator, the empty slots and the listing of A·qpp = B.
 *
 * Threads: the analysis is formed once, on first use (New, start thread), and is constant
 * afterwards. Kin, Dyn and Init write only the record they are given (its workspace, its
 * one-time terms K and D), from the thread that runs the model. No locks.
 */
#ifndef KS_VEHICLE_GENERATED_SUSP_TWISTBEAMEXTEND_H
#define KS_VEHICLE_GENERATED_SUSP_TWISTBEAMEXTEND_H

#include "vehicle/mbs_susp/SuspMBS_TwistBeam.h"

const tMbsDescr* Susp_TwistBeamExtend_Descr(void);
/* null when the description is refused (logged once) */
const tMbsPlan* Susp_TwistBeamExtend_Plan(void);

void Susp_TwistBeamExtend_MV_Kin_Nop(tSuspMBS_TwistBeamExtend* m);
void Susp_TwistBeamExtend_MV_Dyn_Nop(tSuspMBS_TwistBeamExtend* m, double h, double dano);
void Susp_TwistBeamExtend_MV_Nop2(void);
void Susp_TwistBeamExtend_MV_Nop3(void);
void Susp_TwistBeamExtend_MV_Nop7(void);
/* A (lower triangle, zeros above), the accelerations and B, one log line per row */
void Susp_TwistBeamExtend_Log_AnB(const char* title, const tSuspMBS_TwistBeamExtend* m);

#endif
