/*
 * The rest of the McPhersonExtend equation set beside the functions its record header declares
 * (vehicle/mbs_susp/SuspMBS_McPhersonExtend.h): the one-time linearisation of the bushings, the
 * accessor of its two tables, the print and the last empty function.
 *
 * Threads: Init_Calc runs in the start thread inside the kind's New and writes the record's
 * dBdq and dBdqp; afterwards the main thread's Dyn only reads them. Log_AnB reads A, B and the
 * accelerations of the thread that steps the record.
 */
#ifndef KS_VEHICLE_GENERATED_SUSP_MCPHERSONEXTEND_H
#define KS_VEHICLE_GENERATED_SUSP_MCPHERSONEXTEND_H

#include "vehicle/mbs_susp/SuspMBS_McPhersonExtend.h"

/* The linearised bushing terms dBdq, dBdqp of the record from its present state (the kind's
 * New calls it once, at the design position at rest): only the translational stiffness and
 * damping of the sixteen bushings, each axis's stiffness as its last evaluation left it. Writes
 * nothing of the record but the two tables; its scratch is static, so two calls must not run
 * at once (only the start thread calls it). */
void Susp_McPhersonExtend_MV_Init_Calc(tSuspMBS_McPhersonExtend* m);
/* The one accessor of the tables: the stored entry of row max(i, j), column min(i, j), and 0
 * where the pattern has none. */
double Susp_McPhersonExtend_dBdq(const tSuspMBS_McPhersonExtend* m, int i, int j);
double Susp_McPhersonExtend_dBdqp(const tSuspMBS_McPhersonExtend* m, int i, int j);
/* Writes A * qpp = B of the record to the log (title may be null); changes nothing. */
void Susp_McPhersonExtend_Log_AnB(const char* title, const tSuspMBS_McPhersonExtend* m);
/* the third empty function of the set beside Nop1 and Nop2; nothing calls it */
void Susp_McPhersonExtend_MV_Nop3(void);

#endif
