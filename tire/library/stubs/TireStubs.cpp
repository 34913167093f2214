/*
 * Stand-ins for the tyre routine and the measurement reading until those pieces are in place:
 * the routine leaves the forces as they are, and a measurement file is refused so that a
 * creation from one fails cleanly instead of working on empty characteristics.
 */
#include "tire/library/tireLibInt.h"

int tira(tTireInst*, double)
{
    return 0;
}

tTireChars* TireReadMeasChars(const char* fname, const char*, int)
{
    tireReport(TIRE_MSG_FATAL, "Read input file:\n     %s holds tyre measurements; "
                               "fitting measurements is not available.\n",
               fname != nullptr ? fname : "");
    return nullptr;
}

void tireMeasListsFree(void)
{
}
