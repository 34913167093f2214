/*
 * Aerodynamics of a body that meets the air (the car, each trailer): one tAero record per body
 * binds an aero kind of the model class Aero, turns the body's motion and the wind into the
 * approach flow in body axes and lets the kind compute point of attack, force and torque. A
 * "Linear" crosswind lets a change of the wind act gradually over the record's lReference of
 * travel instead of at once.
 *
 * Kinds: "Dummy" (no force) and one coefficient model registered as "ZORCar" and "Coeff6x1"
 * (six coefficients over the flow angle, scaled with the dynamic pressure).
 *
 * Threads: the kinds register in the main thread's register phase. Aero_New writes the record,
 * the parameter binding and Vehicle.AeroDragFactor in the test-run start thread; Aero_Calc
 * writes only the record, from the owner's calculation (simulation thread, or the start thread
 * while the start conditions run). The main thread reads none of it meanwhile. No locks.
 */
#ifndef KS_VEHICLE_AERO_H
#define KS_VEHICLE_AERO_H

struct tInfo;
struct tAero;
struct tAeroIF;

/* Binds the aero parameters of the owner (vehicle class: 4 Trailer, 5 Trailer2 under "TrAero",
 * "Tr2Aero", the others under "Aero") and makes the kind's instance. The owner presets
 * aero->lReference first. Owners of class 3 and below also get Vehicle.AeroDragFactor (0
 * without a model). 0, or -1 when anything logged an error meanwhile. */
int  Aero_New(tInfo* vhcl, tAero* aero, int ownerClass);
/* The effective wind (crosswind build-up), the approach flow and the kind's Calc. The owner
 * fills RefPos_0, WindIn_0, BodyVel_0 and BodyTr2Fr0 first. Without a kind the flow angles
 * are left as they are while FlowAngleUnread is set. 0, or -1 when the kind failed. */
int  Aero_Calc(tAero* aero, double dt);
void Aero_ClearOut(tAero* aero);   /* zeroes the interface */
void Aero_Clear(tAero* aero);      /* zeroes the record */
void Aero_Delete(tAero* aero);     /* frees the kind's instance, then zeroes the record */
void Aero_Cleanup(void);

/* The coefficient model's six signed coefficients at IF->tau_1, which is clamped into the
 * table's angle range first (and written back). */
void Aero_Coeff6x1_GetCoeffs(void* inst, tAeroIF* IF, double coeff[6]);

void Aero_Dummy_Register(void);
void Aero_Coeff6x1_Register(void);

#endif
