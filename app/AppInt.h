/* Between the files of the application part (app internal). */
#ifndef KS_APP_APPINT_H
#define KS_APP_APPINT_H

#include <cstdint>

struct tInfo;

/* What the idle check needs of the vehicle; the vehicle glue keeps it current. */
struct tAppVhclState {
    double Speed;            /* m/s */
    double WheelSpeed[8];    /* m/s at the rim */
    int    nWheels;
    double SteerAng;         /* rad */
};
extern tAppVhclState AppVhcl;

extern int32_t SteeringDisabled;
extern int32_t BrakeDisabled;

/* The vehicle glue. */
int  Vhcl_Init(void);
int  Vhcl_Register(void);
int  Vhcl_DeclQuants(void);
int  Vhcl_New(void);
int  Vhcl_StartCond(void);                  /* the static start conditions of the vehicle */
void Vhcl_FillDefaultDataSet(tInfo* vhcl);  /* the data set when a test run names none */
void Vhcl_DataSetLoaded(tInfo* vhcl);       /* the loaded data set's kind and extra data */
int  Vhcl_Calc(double dt);
int  Vhcl_GetIdle(double dt);
void Vhcl_IgnitionOff(void);
void Vhcl_Delete(void);
void Vhcl_End(void);
void Vhcl_Cleanup(void);

/* The calls up (app/AppHooks.cpp): the two hooks, registered once at start-up before the
 * modules' Init, and the views the vehicle glue hands down as arguments. */
struct tPTCarBodies;
struct tPTModelCheckRig;
void App_RegisterHooks(void);
tPTCarBodies     App_PTCarBodies(void);       /* the car's Car_AddPTBodies, Car_AddPTBodies2 */
tPTModelCheckRig App_PTModelCheckRig(void);   /* vehicle control, operator, gearbox, masses */

/* Data storage (app/AppStorage.cpp): set-up, the per-cycle sampling and writing in the out
 * phase of Simulate, the end. Init installs the core's storage hooks. */
int  AppStorage_Init(void);
void AppStorage_Out(void);
void AppStorage_Cleanup(void);

/* Communication (app/AppComm.cpp): start-up step 4 (0, or negative when the link cannot be
 * made), the poll of the out phase, the cyclic status messages, the end. */
int  AppComm_Init(void);
int  AppComm_LinkUp(void);      /* 1 while the link is up */
void AppComm_Poll(void);
void AppComm_SendStatus(void);
void AppComm_Cleanup(void);
/* The message pump's lock, for a module whose tables the pump's handlers change while the start
 * thread works on them (the GPU sensor processes). */
void AppComm_PumpLock(void);
void AppComm_PumpUnlock(void);

/* The code a failed New step of module idx (tAppModuleIdx) gives the test-run start: the
 * module's own, or for the sensor block the code of the raw-signal sensor it names (-31
 * ultrasonic, -32 radar, -33 legacy radar, -36 lidar, -37 camera). */
int  App_NewChainCode(int idx, int rv);

#endif
