/*
 * Vehicle operator: brings the vehicle from its operation state to the one the test run asks for
 * (DrivMan.OperationState_trg) by working key, start-stop button, pedals, gear or selector and
 * steering wheel, as a person would. A model of the class VhclOperator; the built-in kind is
 * ZOROperator, an FMU may take its place. It writes its commands into DrivMan.
 *
 * Operation states: 0 Absent, 1 PowerOff, 2 PowerAcc, 3 PowerOn, 4 Drive; 5 and above are user
 * states.
 *
 * Threads: New and Delete in the test-run start and end threads while no cycle runs; Calc in the
 * main thread's cycle. No locks.
 */
#ifndef KS_MANEUVER_VHCLOPERATOR_H
#define KS_MANEUVER_VHCLOPERATOR_H

struct tInfo;

enum {
    OperState_Absent = 0,
    OperState_PowerOff = 1,
    OperState_PowerAcc = 2,
    OperState_PowerOn = 3,
    OperState_Drive = 4
};

/* The vehicle's configuration as a kind sees it. */
struct tVhclOperatorCfg {
    int GearBoxKind;           /* 0 none, 1 Manual, 2 AutoWithManual, 3 AutoNoManual */
    int StartEngineWithSST;    /* the engine starts with the start-stop button, not the key */
};

/* The record handed to a kind's Calc; the FMU ports are bound to its fields. */
struct tVhclOperatorIF {
    tVhclOperatorCfg* Cfg;
    int    OperationState_trg;
    int    OperationState;
    int    OperationError;
    double Velocity;           /* m/s */
    char   OperatorFinished;   /* out: the requested state is reached and its settings applied */
    int    Key;                /* 0..4 */
    int    SST;
    double Gas;
    double Brake;
    double BrakeLever;
    double BrakePark;
    double Clutch;
    int    SelectorCtrl;
    int    GearNo;
    struct {
        double Ang;            /* rad */
        double AngVel;         /* rad/s */
        double AngAcc;         /* rad/s^2 */
        double Trq;            /* Nm */
    } Steering;
    int    UserSignal[5];
};

/* The test run's initial state, for a kind's InitState. */
struct tVhclOperatorInit {
    int    GearNo;
    int    SelectorCtrl;
    double Clutch;
    double SteerAng;           /* rad */
    double Velocity;           /* m/s */
};

/* Descriptor slot of a kind's InitState(inst, tVhclOperatorInit*, tVhclOperatorIF*) -> int, and
 * of its parameters-changed check. */
enum { VHCLOPERATOR_SLOT_INITSTATE = 8, VHCLOPERATOR_SLOT_PARAMSCHANGED = 9 };

/* Program start (from UserDriver_Init): the FMU proxy of the class. */
void VhclOperator_Init(void);
/* Test-run start: the kind of "DrivMan.VhclOperator" (default "ZOROperator 1"). 0 or -1; on
 * failure the idle operator settings are restored. */
int VhclOperator_New(tInfo* testRun);
/* Deletes the model and restores the idle operator settings. */
void VhclOperator_Delete(void);
/* One cycle: the kind's result, or 0 when inactive or finished. */
int VhclOperator_Calc(double dt);

/* The built-in kind. */
int VhclOperator_Register_ZOROperator(void);
void* ZOROperator_New(tInfo* inf, tVhclOperatorCfg* cfg, const char* key);
int   ZOROperator_Calc(void* model, tVhclOperatorIF* io, double dt);
void  ZOROperator_Delete(void* model);
void  ZOROperator_DeclQuants(void* model);
int   ZOROperator_InitState(void* model, tVhclOperatorInit* init, tVhclOperatorIF* io);

/* FMU adapters of the class. */
void* VhclOperator_FMU_New(tInfo* inf, tVhclOperatorCfg* cfg, const char* key);
int   VhclOperator_FMU_Calc(void* inst, tVhclOperatorIF* io, double dt);
void  VhclOperator_FMU_Delete(void* inst);

#endif
