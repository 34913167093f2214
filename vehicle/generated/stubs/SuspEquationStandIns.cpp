/*
 * Stand-ins for the equations of the four-link, twist-beam and double-wishbone kinds until
 * they are generated (each set goes when its kind's equations arrive): the first call on a
 * model record reports that the equations are missing (an error, so the test-run start stops)
 * and nothing of the record changes.
 *
 * Threads: called from the start thread and the main thread, never at once; the remembered
 * record is this file's only state. No locks.
 */
#include "vehicle/mbs_susp/SuspMBS_FourLink.h"
#include "vehicle/mbs_susp/SuspMBS_TwistBeam.h"

#include "core/Log.h"

namespace {

const void* gLastWarned = nullptr;

void missing(const void* rec, const char* name)
{
    if (rec == gLastWarned)
        return;
    gLastWarned = rec;
    LogErrF(EC_Init, "Suspension equations '%s' not available", name);
}

} // namespace

void Susp_FourLink_MV_Kin_Calc(tSuspMBS_FourLink* m) { missing(m, "FourLink"); }
void Susp_FourLink_MV_Dyn_Calc(tSuspMBS_FourLink* m, double, double) { missing(m, "FourLink"); }
void Susp_FourLink_MV_Init_Calc(tSuspMBS_FourLink* m) { missing(m, "FourLink"); }
void Susp_FourLinkExtend_MV_Kin_Calc(tSuspMBS_FourLinkExtend* m) { missing(m, "FourLinkExtend"); }
void Susp_FourLinkExtend_MV_Dyn_Calc(tSuspMBS_FourLinkExtend* m, double, double)
{
    missing(m, "FourLinkExtend");
}
void Susp_FourLinkExtend_MV_Init_Calc(tSuspMBS_FourLinkExtend* m) { missing(m, "FourLinkExtend"); }
void Susp_TwistBeam_MV_Kin_Calc(tSuspMBS_TwistBeam* m) { missing(m, "TwistBeam"); }
void Susp_TwistBeam_MV_Dyn_Calc(tSuspMBS_TwistBeam* m, double, double) { missing(m, "TwistBeam"); }
void Susp_TwistBeam_MV_Init_Calc(tSuspMBS_TwistBeam* m) { missing(m, "TwistBeam"); }
void Susp_TwistBeamExtend_MV_Kin_Calc(tSuspMBS_TwistBeamExtend* m) { missing(m, "TwistBeamExtend"); }
void Susp_TwistBeamExtend_MV_Dyn_Calc(tSuspMBS_TwistBeamExtend* m, double, double)
{
    missing(m, "TwistBeamExtend");
}
void Susp_TwistBeamExtend_MV_Init_Calc(tSuspMBS_TwistBeamExtend* m)
{
    missing(m, "TwistBeamExtend");
}
