/*
 * Stand-in for the aerodynamics until its kinds are built: the air exerts no force, so the car
 * runs as in a vacuum rather than with forces nobody computed.
 */
#include "vehicle/CarCalc.h"

#include "vehicle/Car.h"

#include <cstring>

void Aero_ClearOut(tAero* aero)
{
    if (!aero)
        return;
    std::memset(aero->IF.PoA_1, 0, sizeof aero->IF.PoA_1);
    std::memset(aero->IF.Frc_1, 0, sizeof aero->IF.Frc_1);
    std::memset(aero->IF.Trq_1, 0, sizeof aero->IF.Trq_1);
}

int Aero_Calc(tAero* aero, double dt)
{
    (void)dt;
    Aero_ClearOut(aero);
    return 0;
}
