/*
 * Stand-ins for the four-link kinds' equations until they are generated: the first call on a
 * model record reports that the equations are missing (an error, so the test-run start stops)
 * and nothing of the record changes.
 *
 * Threads: called from the start thread and the main thread, never at once; the remembered
 * record is this file's only state. No locks.
 */
#include "vehicle/mbs_susp/SuspMBS_FourLink.h"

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
