/*
 * The wheel names the vehicle gives the tires, for the tire tests, which run without the
 * vehicle: a car's wheels (tire indices 0..7), then both trailers' (10.., 20..). Given during
 * static initialisation, as the vehicle gives its own.
 */
#include "tire/Tire.h"

const char* tireTestWheelName(int tireNo)
{
    static const char* const car[] = {"FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2"};
    static const char* const trailer[] = {"FL", "FR", "RL", "RR", "ML", "MR"};
    if (tireNo < 10)
        return tireNo < 8 ? car[tireNo] : "";
    const int i = tireNo < 20 ? tireNo - 10 : tireNo - 20;
    return i < 6 ? trailer[i] : "";
}

namespace {

[[maybe_unused]] const bool namesGiven = (Tire_SetWheelNames(tireTestWheelName), true);

} // namespace
