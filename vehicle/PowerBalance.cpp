/*
 * The power balance. The drive line's own power is written by the powertrain every cycle
 * before this step, so adding the bearing losses to it does not accumulate across cycles;
 * without a powertrain (the program's internal first run) the balance clears it itself.
 * Differentials, shafts, hang-on and inertias are part of the drive-line value and stay out of
 * the powertrain total; the brake power is signed, the bearing power is a loss and counts
 * absolute. Whether it is formed at all is records/PowerBalanceForms.h's answer.
 */
#include "vehicle/PowerBalance.h"

#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"

#include <cmath>

void PowerBalance_Calc(void)
{
    if (!PowerBalance_Forms())
        return;
    tPowerDelta& D = PowerDelta;
    int n = Vehicle.nWheels;
    if (n > POWER_NWHEELS)
        n = POWER_NWHEELS;

    /* without a powertrain nobody writes the drive line's own part: it is none, and the sum of
     * the last cycle must not become the base of this one's */
    if (!Vehicle.PTPresent)
        D.PT.DriveLine = 0.0;
    for (int w = 0; w < n; w++) {
        const tVehicleWheel* wh = Vehicle.Wheel[w];
        D.PT.DriveLine += std::fabs(wh->Trq_WhlBearing * wh->rotv);
    }

    double pt = D.PT.Engine + D.PT.ISG;
    for (double m : D.PT.Motor)
        pt += m;
    pt += D.PT.Clutch + D.PT.GearBox;
    for (double g : D.PT.GearBoxM)
        pt += g;
    pt += D.PT.PlanetGear + D.PT.DriveLine + D.PT.Battery_LV + D.PT.Battery_HV
        + D.PT.PowerSupply;
    D.PT.Total = pt;

    for (int w = 0; w < n; w++) {
        const tVehicleWheel* wh = Vehicle.Wheel[w];
        D.Brake.Whl[w] = wh->Trq_B2WC * wh->rotv;
    }

    double brake = 0.0, susp = 0.0, tire = 0.0, suspStore = 0.0;
    for (int w = 0; w < n; w++) {
        brake += D.Brake.Whl[w];
        susp += D.Susp.Whl[w].Total;
        tire += D.Tire.Whl[w].Total;
        /* twins of RL, RR (rear axle flag) and RL2, RR2 (second rear axle flag) */
        if (w >= 2 && w <= 5 && car.TwinTiresOn[(w - 2) / 2])
            tire += D.Tire.Twin[w - 2].Total;
        suspStore += D.Susp.Whl[w].Spring + D.Susp.Whl[w].Buffer + D.Susp.Whl[w].Stabi;
    }
    D.Brake.Total = brake;
    D.Susp.Total = susp;
    D.Tire.Total = tire;

    tPowerStore& S = PowerStore;
    tPowerLoss& L = PowerLoss;
    S.PT = D.PT.Battery_HV + D.PT.Battery_LV + D.PT.Inert + D.PT.Inert_DL + D.PT.Spring_DL;
    S.Susp = suspStore;
    L.Susp = D.Susp.Total - S.Susp;
    L.PT = D.PT.Total - S.PT - D.PT.Engine;

    D.Total = D.PT.Total + D.Tire.Total + D.Susp.Total + D.Brake.Total + D.Aero.Total
        + D.Inert_Chassis + D.Hitch.Total + D.Grvt;

    S.Grvt = D.Grvt;
    S.Inert_Chassis = D.Inert_Chassis;
    S.Total = S.Susp + S.PT + S.Brake + S.Tire + S.Aero + S.Hitch + D.Grvt + D.Inert_Chassis;

    L.Brake = D.Brake.Total - S.Brake;
    L.Tire = D.Tire.Total - S.Tire;
    L.Aero = D.Aero.Total - S.Aero;
    L.Hitch = D.Hitch.Total - S.Hitch;
    L.Grvt = D.Grvt - S.Grvt;
    L.Inert_Chassis = D.Inert_Chassis - S.Inert_Chassis;
    L.Total = L.PT + L.Brake + L.Tire + L.Susp + L.Aero + L.Hitch + L.Grvt + L.Inert_Chassis;
}
