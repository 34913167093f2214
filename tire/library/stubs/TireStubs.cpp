/*
 * Stand-in for the measurement reading until it is in place: a measurement file is refused so
 * that a creation from one fails cleanly instead of working on empty characteristics.
 */
#include "tire/library/tireLibInt.h"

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
