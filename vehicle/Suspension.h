/*
 * What the car calls of the suspension: corner set-up, per-cycle kinematics and forces, the
 * mounted bodies. Until the suspension is built a stand-in (vehicle/stubs/SuspStandIn.cpp) answers with
 * rigid corners that move along q0 against a linear spring and damper.
 *
 * Threads: set-up in the test-run start thread, the cycle functions in the simulation thread;
 * they work on the corners inside car (vehicle/Car.h). No locks.
 */
#ifndef KS_VEHICLE_SUSPENSION_H
#define KS_VEHICLE_SUSPENSION_H

struct tInfo;
struct tSuspCorner;

void   CarCorner_Init(void);
int    CarSusp_ReadAxles(tInfo* inf);
int    CarSusp_NewExtFrcs(tInfo* inf);
void   CarSusp_DeleteExtFrcs(void);
int    CarCorner_CalcKin(double dt);
void   SuspCorner_AddRelVel(tSuspCorner* c);
int    CarCorner_CalcFrcElems(double dt);
int    CarCorner_CalcGenFrc(void);
int    SuspExtFrcs_In(void);
int    SuspExtFrcs_CalcCar(double dt);
void   Mount_CalcFrc(void);
void   SuspCorner_SumFrc(tSuspCorner* c);
int    Mount_ReadAll(tInfo* inf);
int    Mount_DeclQuants(void);
void   Mount_DeleteFrcElems(void);
double CarCorner_WheelSpinInertia(int i);
void   CarCorner_DeleteTires(void);
void   CarCorner_PrintTireStatus(const char* title);
void   Car_PrintComments(const char* title);

#endif
