/*
 * The rest of the DoubleWishbone equation set beside the functions its record header declares
 * (vehicle/mbs_susp/SuspMBS_DoubleWishbone.h): the description and plan for the multibody
 * evaluator, the print and the two empty functions the frame calls without the integrator.
 *
 * Threads: the plan is formed once, on first use (the kind's New, start thread), and constant
 * afterwards. Init_Calc runs in the start thread inside the kind's New and writes the record's
 * dQdq and dQdqp; afterwards the main thread's Dyn only reads them. Log_AnB reads A, B and the
 * accelerations of the thread that steps the record.
 */
#ifndef KS_VEHICLE_GENERATED_SUSP_DOUBLEWISHBONE_H
#define KS_VEHICLE_GENERATED_SUSP_DOUBLEWISHBONE_H

#include "vehicle/mbs_susp/SuspMBS_DoubleWishbone.h"

const tMbsDescr* Susp_DoubleWishbone_Descr(void);
/* null when the description does not analyse (logged once, EC_Init) */
const tMbsPlan* Susp_DoubleWishbone_Plan(void);
/* Points the record's coordinate tables and attachment points at their fields (the kind's New
 * does the same itself): 0, or -1 without a plan. */
int Susp_DoubleWishbone_Bind(tSuspMBS_DoubleWishbone* m);
/* Writes A * qpp = B of the record to the log (title may be null); changes nothing. */
void Susp_DoubleWishbone_Log_AnB(const char* title, const tSuspMBS_DoubleWishbone* m);
void Susp_DoubleWishbone_MV_Kin_Nop(void);
void Susp_DoubleWishbone_MV_Dyn_Nop(void);

#endif
