/*
 * What the car (and later the trailers) call of the suspension: corner and axle set-up, the
 * force-element readers, per-cycle kinematics, force elements and generalized forces, the tire
 * coupling, the external suspension forces (the class itself: vehicle/SuspExtFrcs.h), the
 * mounted bodies (vehicle/Mount.h); the car's reports (vehicle/CarReport.h).
 *
 * Global corner index of the force functions: 0..9 the car, 10 + i and 20 + i the corners of the
 * first and second trailer; any other index finds no corner and gives force 0.
 *
 * Threads: set-up in the test-run start thread, the cycle functions in the simulation thread;
 * they work on the corners inside car (vehicle/Car.h). No locks.
 */
#ifndef KS_VEHICLE_SUSPENSION_H
#define KS_VEHICLE_SUSPENSION_H

#include <cstdint>

struct tCornerTireOut;
struct tInfo;
struct tSuspCorner;
struct tSuspFrcChar;
struct tSuspExtFrcs;
struct tTire;
struct tTireIF;
struct tWhlBearing;

/* Clears and wires the car's corners. */
void   CarCorner_Init(void);
/* The steering's inputs from the corners, before every steering step (Steering_Calc and
 * Steering_CalcDisabled): the generalized force and inertia of the front corners on their steer
 * coordinates into Steering.L and .R, with the second front axle's share (car.SteerRatioF2) added
 * in vehicles of more than five wheels, and the rear corners' into .RL and .RR of a two-axle car.
 * A corner that is not built adds nothing. */
void   CarCorner_SteerLoads(void);
/* The steering's sign test on the front corners (tSteeringFrontKin, for Steering_New). */
bool   CarCorner_LeftSteerAngleAt(double q, double* angle);
int    CarSusp_ReadAxles(tInfo* inf);
int    CarSusp_NewExtFrcs(tInfo* inf);
void   CarSusp_DeleteExtFrcs(void);
int    CarCorner_CalcKin(double dt);
void   SuspCorner_AddRelVel(tSuspCorner* c);
/* SuspCorner_AddRelVel of every car corner, in order. */
void   CarCorner_AddRelVel(void);
int    CarCorner_CalcFrcElems(double dt);
int    CarCorner_CalcGenFrc(void);
int    SuspExtFrcs_In(void);
int    SuspExtFrcs_CalcCar(double dt);
void   Mount_CalcFrc(void);
int    Mount_ReadAll(tInfo* inf);
int    Mount_DeclQuants(void);
void   Mount_DeleteFrcElems(void);
double CarCorner_WheelSpinInertia(int i);

/* Set-up (test-run start thread). WheelCarrier_Read: always 0. CarSusp_ReadAxles: 0, -2 spring
 * or stabiliser, -4 kinematics and compliance. CarSusp_NewExtFrcs: 0, -1 force elements, -3 the
 * external-force model, -2 the tandem beam. Readers of force elements: 0 or -1 (errors logged,
 * class Initialization). */
int  WheelCarrier_Read(tInfo* inf, tSuspCorner* c, tTire* T, tTire* T2, int twin,
                       const double ref[3]);
int  CarSusp_ReadBogie(tInfo* inf);
int  SuspFrcEl_ReadSpringStabi(tInfo* inf, tSuspCorner* c, const char* S);
int  SuspFrcEl_ReadOthers(tInfo* inf, tSuspCorner* c, const char* S);
int  SuspFrcEl_ReadChar(tInfo* inf, tSuspFrcChar* C, const char* key);
void SuspFrcEl_ReadBuffer(tInfo* inf, tSuspFrcChar* C, tSuspCorner* c, const char* key, int push);
/* Offset of a buffer from the wheel travel key + ".tz0": the buffer length where the corner's
 * tz reaches it (0 with an error when it can't be found). Runs the axle's kinematics. */
void SuspFrcEl_ReadTz0(tInfo* inf, double* offset, const char* key, tSuspCorner* c);
int  WhlBearing_Read(tInfo* inf, tWhlBearing* b, const char* S);

/* Per cycle (simulation thread; no allocation). */
void SuspCorner_CalcKin(tSuspCorner* c);
/* Carrier rotation R and angle-rate matrix J (by rows) from the sines and cosines of rx, ry, rz:
 * rotOrder 1 R = Ry Rz Rx, else R = Rz Rx Ry. */
void SuspCorner_RotMat(int rotOrder, const double sn[3], const double cs[3], double R[9],
                       double J[9]);
int  SuspFrcEl_Calc(tSuspCorner* c, double dt);
/* 1 when the spring's free length is still to be found, else 0. */
int  SuspCorner_SpringFrc(int index, double l, double* force);
int  SuspCorner_StabiFrc(int index, double a, double b, double* force, double* mirrorForce);
void WhlBearing_Calc(tWhlBearing* b, double load, double w);
void SuspCorner_CalcGenFrcBody(tSuspCorner* c, int twin, double w);
void SuspCorner_CalcFrcElemGen(tSuspCorner* c);

/* The external suspension-force model of a vehicle (vehicle/SuspExtFrcs.h): New makes *handle
 * (NULL when the data set names no model: 0 then) and returns 0 or -1; Delete frees it and sets
 * NULL. SuspExtFrcs_In and _CalcCar are the car's per-cycle glue: 1 when the car has no model;
 * else 0, and _CalcCar the class Calc's result (0 or -1) after copying the forces. */
int  SuspExtFrcs_New(tInfo* inf, tSuspExtFrcs** handle, int vehicleClassId, int nWheels);
void SuspExtFrcs_Delete(tSuspExtFrcs** handle);

/* Tire coupling of a car corner. TireIn hands the carrier's kinematics to the tire (a twin
 * corner's tires shifted by their TwinOffset_C) and sets the calc mode from the car's phase.
 * TireCalc runs the tire and fills the corner's tire block (tireTwin for a twin tire), Trq_T2W
 * and, with PowerCalcOn, the tire's power set; outside the phases 2, 3, 5 a tire with
 * Frc_W.z <= 0 only zeroes the block's forces and torques. TireStatic runs both; TireStaticIdx
 * the same on the car's wheel i, its twin tire when twin is non-zero. DeleteTires deletes the
 * car's tires (twins of twin corners too) and clears their instance slots. */
void   CarCorner_TireIn(tSuspCorner* c, tTire* T);
void   CarCorner_TireCalc(double dt, tSuspCorner* c, tTire* T);
/* The car's tires grouped for their steps once they are made (the wheels' corners and tires,
 * twin corners' twins too; Tire_SetGroups); Delete forgets the groups before the tires go.
 * TireCalcAll is TireCalc of all of them, their steps side by side by those groups. */
void   CarCorner_TireGroupsNew(void);
void   CarCorner_TireGroupsDelete(void);
void   CarCorner_TireCalcAll(double dt);
/* The tire's results of one evaluation (IF) into a corner's tire block: 0 for a wheel off the
 * ground outside the start's placing phases, whose forces and torques are zeroed; 1 stored.
 * withEffRollRadius: the wheel torque takes the effective rolling radius. */
int    CarCorner_TireStore(const tTireIF& IF, tCornerTireOut& out, uint32_t phase, int withEffRollRadius);
void   CarCorner_TireStatic(double dt, tSuspCorner* c, tTire* T);
void   CarCorner_TireStaticIdx(double dt, int i, int twin);
void   CarCorner_DeleteTires(void);
void   CarCorner_PrintTireStatus(const char* title);
int    Car_PrintComments(const char* comment);

#endif
