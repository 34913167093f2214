/*
 * Stand-ins for the generated trailer equations not built yet: the three-axle semi-trailer and
 * the drawbar trailers. Each logs once per test run that the equations of its kind are missing
 * and changes nothing, so a trailer that selects one stays at rest instead of failing silently.
 */
#include "vehicle/trailer/TrailerEquations.h"

#include "core/Log.h"
#include "core/SimCore.h"

namespace {

/* The test run in which each kind last reported itself; -1 never. */
enum { NKINDS = 5 };
int ReportedRun[NKINDS] = {-1, -1, -1, -1, -1};

void notAvailable(int kind, const char* name)
{
    if (ReportedRun[kind] == SimCore.TestRun.StartNo)
        return;
    ReportedRun[kind] = SimCore.TestRun.StartNo;
    LogErrF(EC_Sim, "Trailer equations '%s' not available", name);
}

} // namespace

void Trailer_Semi3Axle_MV_Kin_Calc(tTrailerModel*) { notAvailable(2, "Semi_3Axle"); }
void Trailer_Semi3Axle_MV_Dyn_Calc(tTrailerModel*) { notAvailable(2, "Semi_3Axle"); }
void Trailer_Semi3Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel*) { notAvailable(2, "Semi_3Axle"); }

void Trailer_Drawbar2Axle_MV_Kin_Calc(tTrailerModel*) { notAvailable(3, "Drawbar_2Axle"); }
void Trailer_Drawbar2Axle_MV_Dyn_Calc(tTrailerModel*) { notAvailable(3, "Drawbar_2Axle"); }
void Trailer_Drawbar2Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel*) { notAvailable(3, "Drawbar_2Axle"); }

void Trailer_Drawbar3Axle_MV_Kin_Calc(tTrailerModel*) { notAvailable(4, "Drawbar_3Axle"); }
void Trailer_Drawbar3Axle_MV_Dyn_Calc(tTrailerModel*) { notAvailable(4, "Drawbar_3Axle"); }
void Trailer_Drawbar3Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel*) { notAvailable(4, "Drawbar_3Axle"); }
