/*
 * The power balance's records: every component writes its dissipated or transferred power (W)
 * into PowerDelta during the cycle; the balance (vehicle/PowerBalance.h) forms the group sums and
 * splits each group into a stored (PowerStore) and a lost (PowerLoss) part.
 *
 * The layout of PowerDelta is its quantity order ("PwrD." names); per-wheel entries are in
 * wheel order FL, FR, RL, RR, RL2, RR2, FL2, FR2, the twins those of RL, RR, RL2, RR2.
 *
 * Threads: simulation thread once per cycle; the car's reset (test-run start thread, no cycle
 * running) clears the records. No locks.
 */
#ifndef KS_RECORDS_POWERBALANCERECORD_H
#define KS_RECORDS_POWERBALANCERECORD_H

#include <cstdint>

enum { POWER_NWHEELS = 8, POWER_NTWINS = 4 };

struct tPowerTire {
    double LongSlip, LatSlip, VertDefl, CambDefl, RollResist, ToeSlip, Total;
};

struct tPowerSusp {
    double Spring, Damper, Buffer, Stabi, Total;
};

struct tPowerDelta {
    struct {
        double Engine, ISG;
        double Motor[8];             /* "Motor", "Motor1" .. "Motor7" */
        double Clutch, GearBox;
        double GearBoxM[8];
        double PlanetGear, FDiff, Spare1, RDiff, Spare2, CDiff, Spare3, Spare4;
        double HangOn, Shafts, DriveLine, Inert;
        double Inert_DL, Spring_DL, Battery_LV, Battery_HV, PowerSupply;
        double Total;
    } PT;
    struct {
        double Whl[POWER_NWHEELS];   /* "PwrD.Brake.Total<wheel>" */
        double Total;
    } Brake;
    struct {
        tPowerTire Whl[POWER_NWHEELS];
        tPowerTire Twin[POWER_NTWINS];
        double     Total;
    } Tire;
    struct {
        tPowerSusp Whl[POWER_NWHEELS];
        double     Total;
    } Susp;
    struct {
        double Drag, Side, Lift, Pitch, Roll, Yaw, Total;
    } Aero;
    struct {
        double Frc_x, Frc_y, Frc_z, Trq_x, Trq_y, Trq_z, Total;
    } Hitch;
    double Grvt;
    double Inert_Chassis;
    double Total;
};
static_assert(sizeof(tPowerDelta) == 190 * sizeof(double), "PowerDelta is 190 doubles");

/* PowerStore and PowerLoss ("PwrS.", "PwrL."). */
struct tPowerSplit {
    double PT, Brake, Tire, Susp, Aero, Hitch, Grvt, Inert_Chassis, Total;
};
typedef tPowerSplit tPowerStore;
typedef tPowerSplit tPowerLoss;

extern int32_t     PowerCalcOn;     /* 1: the balance is computed; 0 at program start */
extern tPowerDelta PowerDelta;
extern tPowerStore PowerStore;
extern tPowerLoss  PowerLoss;

#endif
