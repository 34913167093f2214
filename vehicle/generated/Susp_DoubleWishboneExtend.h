/*
 * The rest of the DoubleWishboneExtend equation set beside the functions its record header
 * declares (vehicle/mbs_susp/SuspMBS_DoubleWishboneExtend.h): the description and plan for the
 * multibody evaluator and the two empty functions the frame calls without the integrator.
 *
 * Threads: the plan is formed once, on first use (the kind's New, start thread), and constant
 * afterwards. Init_Calc runs in the start thread inside the kind's New; the main thread's Dyn
 * only reads the record's dQdq and dQdqp. Log_AnB reads A, B and the accelerations and writes
 * nothing of the record.
 */
#ifndef KS_VEHICLE_GENERATED_SUSP_DOUBLEWISHBONEEXTEND_H
#define KS_VEHICLE_GENERATED_SUSP_DOUBLEWISHBONEEXTEND_H

#include "vehicle/mbs_susp/SuspMBS_DoubleWishboneExtend.h"

const tMbsDescr* Susp_DoubleWishboneExtend_Descr(void);
/* null when the description does not analyse (logged once, EC_Init) */
const tMbsPlan* Susp_DoubleWishboneExtend_Plan(void);
/* Points the record's coordinate tables and attachment points at their fields (the kind's New
 * does the same itself): 0, or -1 without a plan. */
int Susp_DoubleWishboneExtend_Bind(tSuspMBS_DoubleWishboneExtend* m);
/* The equation print on the common layout ("susp: A * qpp = B:  <title>", then one line per
 * row); a title longer than SUSP_DWX_TITLE_MAX characters is cut there. */
enum { SUSP_DWX_TITLE_MAX = 2024 };
void Susp_DoubleWishboneExtend_Log_AnB(const char* title, const tSuspMBS_DoubleWishboneExtend* m);
void Susp_DoubleWishboneExtend_MV_Kin_Nop(void);
void Susp_DoubleWishboneExtend_MV_Dyn_Nop(void);

#endif
