/*
 * Stand-in for the aerodynamics' New until its kinds are built: no model, so the car meets no
 * air; the reference length's default stays as the car's reader set it.
 */
#include "vehicle/Car.h"

int Aero_New(tInfo* vhcl, tAero* aero, int ownerClass)
{
    (void)vhcl;
    (void)ownerClass;
    if (aero)
        aero->Instance = nullptr;
    return 0;
}
