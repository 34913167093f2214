/*
 * Brake class: the interface record through which the vehicle, the powertrain and the selected
 * brake kind exchange pedal, park brake, wheel torques, regenerative and drive-source targets,
 * and the phase entry points the vehicle glue calls. The hydraulic brake kind "Hyd" is built
 * from a hydraulic system and a control unit of their own model classes, which talk through the
 * two records HydSys and HydCtrl inside tBrakeIF.
 *
 * Threads: New and Delete (of the class and of every kind) run in the test-run start and end
 * threads while no model cycle runs; Calc runs in the main thread. The start and end threads
 * write Brake, TrBrake, TrBrake2 and BrakeDisabled; the main thread reads them only between
 * those phases. No locks.
 */
#ifndef KS_BRAKE_STEER_BRAKE_H
#define KS_BRAKE_STEER_BRAKE_H

#include <cstdint>

struct tInfo;
struct LinMap;

enum {
    BRAKE_NWHEELS = 8,       /* wheel and drive-source slots of every brake record */
    BRAKE_NVALVES = 16,
    BRAKE_NAUX = 11
};

/* A drive-source target that asks the powertrain for nothing. */
constexpr double Brake_NoRequest = -99999.0;

/* Valve command slots of the hydraulic interfaces. */
enum {
    BrakeValve_FL_Inlet = 0, BrakeValve_FR_Inlet, BrakeValve_RL_Inlet, BrakeValve_RR_Inlet,
    BrakeValve_FL_Outlet, BrakeValve_FR_Outlet, BrakeValve_RL_Outlet, BrakeValve_RR_Outlet,
    BrakeValve_PV_1, BrakeValve_PV_2, BrakeValve_SV_1, BrakeValve_SV_2,
    BrakeValve_V_1, BrakeValve_V_2, BrakeValve_V_3, BrakeValve_V_4
};

/* Hydraulic sub-model configuration: BrakeKind values. */
enum { BrakeKind_Hyd = 1, BrakeKind_Air = 2 };

struct tBrakeCfgIF {
    int VehicleClassId;      /* 0 Generic, 1 Car, 2 MCycle, 3 Truck, 4 Trailer, 5 Trailer2 */
    int nWheels;             /* at most 8 */
};

struct tHydBrakeCfgIF {
    int VehicleClassId;
    int nWheels;
    int BrakeKind;           /* BrakeKind_* */
    const char* KindName;    /* the Brake kind, "Hyd" */
    LinMap* Trq_stat[BRAKE_NWHEELS];   /* Nm over pedal 0..1, absolute; NULL when not known */
    LinMap* Ped2pMC;                   /* bar over pedal 0..1; NULL when not known */
    int MapsOwned;           /* non-zero: the maps belong to this record */
};

struct tHydBrakeSystemIF {
    tHydBrakeCfgIF* CfgIF;
    int32_t Use_pMCInput;            /* 1: pMC_in replaces the pressure from the pedal */
    double  pMC_in;                  /* bar */
    double  Pedal;                   /* 0..1 */
    double  Park;                    /* 0..1 */
    double  T_env;                   /* K */
    double  Valve[BRAKE_NVALVES];    /* 0..1, BrakeValve_* order */
    double  PumpCtrl;
    double  BooSignal;
    int32_t Rel_SW;                  /* release switch 0/1 */
    double  pMC;                     /* bar */
    double  pWB[BRAKE_NWHEELS];      /* bar */
    double  Trq_WB[BRAKE_NWHEELS];   /* Nm */
    double  Trq_PB[BRAKE_NWHEELS];   /* Nm, cleared by Hyd before every Calc */
    double  PuRetVolt;               /* V */
    double  PedFrc;                  /* N */
    double  PedTravel;               /* m */
    double  PistTravel;              /* m */
    double  DiaphTravel;             /* m */
    double  Aux[BRAKE_NAUX];         /* passed to the control unit unchanged */
};

struct tHydBrakeControlIF {
    tHydBrakeCfgIF* CfgIF;
    double  Pedal;                       /* 0..1; what is left here after point BC goes to the system */
    double  Park;                        /* 0..1 */
    double  Trq_Reg_max[BRAKE_NWHEELS];  /* Nm */
    double  Trq_Reg[BRAKE_NWHEELS];      /* Nm */
    double  T_env;                       /* K */
    double  Trq_WB[BRAKE_NWHEELS];       /* Nm, the system's, previous step */
    double  Trq_PB[BRAKE_NWHEELS];       /* Nm, previous step */
    int32_t Rel_SW;
    double  pMC;                         /* bar */
    double  pWB[BRAKE_NWHEELS];          /* bar */
    double  PuRetVolt;                   /* V */
    double  PedFrc;                      /* N */
    double  PedTravel;                   /* m */
    double  PistTravel;                  /* m */
    double  DiaphTravel;                 /* m */
    double  Aux[BRAKE_NAUX];
    double  Trq_Reg_trg[BRAKE_NWHEELS];       /* Nm */
    double  Trq_DriveSrc_trg[BRAKE_NWHEELS];  /* Nm, Brake_NoRequest: none */
    double  Valve[BRAKE_NVALVES];             /* 0..1 */
    double  PumpCtrl;
    double  BooSignal;
};

struct tBrakeIF {
    tBrakeCfgIF* CfgIF;
    double T_env;                             /* K */
    double Pedal;                             /* 0..1 */
    double Park;                              /* 0..1 */
    double Trq_Reg_max[BRAKE_NWHEELS];        /* Nm */
    double Trq_Reg[BRAKE_NWHEELS];            /* Nm */
    double Trq_WB[BRAKE_NWHEELS];             /* Nm, from the kind */
    double Trq_PB[BRAKE_NWHEELS];             /* Nm, from the kind */
    double Trq_Reg_trg[BRAKE_NWHEELS];        /* Nm, from the kind */
    double Trq_DriveSrc_trg[BRAKE_NWHEELS];   /* Nm per drive source, Brake_NoRequest: none */
    double Trq_tot[BRAKE_NWHEELS];            /* Nm, handed to the wheel */
    double Trq_ext[BRAKE_NWHEELS];            /* Nm, from outside (DVA, user code) */
    tHydBrakeControlIF HydCtrl;
    tHydBrakeSystemIF  HydSys;
};

extern tBrakeIF Brake;       /* the car */
extern tBrakeIF TrBrake;     /* first trailer (its trailer brake runs it) */
extern tBrakeIF TrBrake2;    /* second trailer */

/* 1 when the vehicle data set gives the brake no simulated kind; set by the vehicle glue at
 * every test-run start. */
extern int32_t BrakeDisabled;

/* Phase functions of the class; 0 or -1. */
int  Brake_Init(void);
int  Brake_DeclQuants(void);
int  Brake_New(tInfo* vhcl);
int  Brake_Calc(double dt);
int  Brake_CalcDisabled(double dt);
int  Brake_CalcIn(void);          /* steps 1-3 of Brake_Calc, for user code */
int  Brake_Delete(void);
int  Brake_Cleanup(void);

/* The car's setter of its simulation phase (Car.SimPhase and what hangs on it, Car_SetSimPhase),
 * with which the model check runs the kind in the phase of the simulation and puts the phase back
 * after it. NULL (no car above the brake): the check runs in the phase it finds. */
typedef void (*tBrakeSetSimPhaseFunc)(int phase);
/* The brake model check with the model-check parameters: 1 not selected ("Brake.DoIt" other
 * than 1), 0 done, -1 failed. Test-run start thread, after Brake_New. */
int  Brake_ModelCheck(tInfo* inf, tBrakeSetSimPhaseFunc setSimPhase);

/* Registrations (the application's Register phase calls all but AirBasic). */
int Brake_Dummy_Register(void);
int Brake_Hyd_Register(void);
int HydBrakeSystem_PresDistrib_Register(void);
int HydBrakeControl_HydBasic_Register(void);
int HydBrakeControl_HydHIL_Register(void);
int AirBrakeControl_AirBasic_Register(void);   /* offered to user code only */

/* Reads "Brake.System.Wheel.<i>.Trq_stat" and "Brake.System.Ped2pMC" into cfg. 0 or -1. */
int HydBrake_ReadStaticMaps(tInfo* inf, tHydBrakeCfgIF* cfg, const char* kindName);

#endif
