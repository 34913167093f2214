/*
 * Stand-ins for the generated equations of the variants not built yet. Their kinematics and
 * dynamics log once per test run that the variant is missing and change nothing, so a data set
 * that selects one runs on with a body at rest instead of failing silently.
 */
#include "vehicle/generated/VhclEquations.h"

#include "core/Log.h"
#include "core/SimCore.h"

namespace {

/* The test run in which each variant last reported itself; -1 never. */
enum { NSTUBS = 6 };
int ReportedRun[NSTUBS] = {-1, -1, -1, -1, -1, -1};

void notAvailable(int idx, const char* name)
{
    if (ReportedRun[idx] == SimCore.TestRun.StartNo)
        return;
    ReportedRun[idx] = SimCore.TestRun.StartNo;
    LogErrF(EC_Sim, "Vehicle variant '%s' not available", name);
}

} // namespace


void Vhcl_Car4AxleFlex_MV_Kin_Calc(void) { notAvailable(5, "Car4AxleFlex"); }
void Vhcl_Car4AxleFlex_MV_Dyn_Calc(void) { notAvailable(5, "Car4AxleFlex"); }
void Vhcl_Car4AxleFlex_MV_Fr1_Tr2Fr0_Calc(void) {}
void Vhcl_Car4AxleFlex_Log_AnB(const char* title) { (void)title; }
