/*
 * Stand-ins for the equations of the four-link, twist-beam and double-wishbone kinds until
 * they are generated (each set goes when its kind's equations arrive). The one-time evaluation,
 * called once at the end of every New, reports that the equations are missing (an error, so
 * the test-run start stops); the kinematics and the dynamics do nothing. Nothing of the record
 * changes.
 *
 * The report belongs to each New rather than to a remembered record: a record freed and a new
 * one made at the same address would otherwise go unreported and the start run on without
 * equations.
 *
 * Threads: called from the start thread and the main thread, never at once; no state. No locks.
 */
#include "vehicle/mbs_susp/SuspMBS_DoubleWishboneExtend.h"
#include "vehicle/mbs_susp/SuspMBS_FourLink.h"
#include "vehicle/mbs_susp/SuspMBS_TwistBeam.h"

#include "core/Log.h"

namespace {

void missing(const char* name) { LogErrF(EC_Init, "Suspension equations '%s' not available", name); }

} // namespace

void Susp_FourLinkExtend_MV_Kin_Calc(tSuspMBS_FourLinkExtend*) {}
void Susp_FourLinkExtend_MV_Dyn_Calc(tSuspMBS_FourLinkExtend*, double, double) {}
void Susp_FourLinkExtend_MV_Init_Calc(tSuspMBS_FourLinkExtend*) { missing("FourLinkExtend"); }
void Susp_DoubleWishboneExtend_MV_Kin_Calc(tSuspMBS_DoubleWishboneExtend*) {}
void Susp_DoubleWishboneExtend_MV_Dyn_Calc(tSuspMBS_DoubleWishboneExtend*, double, double) {}
void Susp_DoubleWishboneExtend_MV_Init_Calc(tSuspMBS_DoubleWishboneExtend*) { missing("DoubleWishboneExtend"); }
