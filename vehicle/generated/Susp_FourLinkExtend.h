/*
 * The rest of the FourLinkExtend equation set beside the functions its record header declares
 * (vehicle/mbs_susp/SuspMBS_FourLink.h): its description for the multibody evaluator, the
 * binding of a record for tests, the listing and the empty functions of the set.
 *
 * Threads: Init_Calc runs in the start thread inside the kind's New and writes the record's Jq
 * and Jqp; afterwards the main thread's Dyn only reads them. Log_AnB reads A, B and the
 * accelerations of the thread that steps the record.
 */
#ifndef KS_VEHICLE_GENERATED_SUSP_FOURLINKEXTEND_H
#define KS_VEHICLE_GENERATED_SUSP_FOURLINKEXTEND_H

#include "vehicle/mbs_susp/SuspMBS_FourLink.h"

/* The description and its analysis (null when the analysis failed, logged once). */
const tMbsDescr* Susp_FourLinkExtend_Descr(void);
const tMbsPlan* Susp_FourLinkExtend_Plan(void);
/* Points qRef, qpRef, qppRef and every attachment point's rotation at the record's fields, as
 * the kind's New does; 0, or -1 when the description did not analyse. */
int Susp_FourLinkExtend_Bind(tSuspMBS_FourLinkExtend* m);
/* Writes A * qpp = B of the record to the log (title may be null); changes nothing. */
void Susp_FourLinkExtend_Log_AnB(const char* title, const tSuspMBS_FourLinkExtend* m);
/* the empty functions of the set: in place of Kin and Dyn, and three without a caller */
void Susp_FourLinkExtend_MV_Kin_Nop(void);
void Susp_FourLinkExtend_MV_Dyn_Nop(void);
void Susp_FourLinkExtend_MV_Nop2(void);
void Susp_FourLinkExtend_MV_Nop3(void);
void Susp_FourLinkExtend_MV_Nop7(void);

#endif
