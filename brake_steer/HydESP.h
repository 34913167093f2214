/*
 * The hydraulic brake system HydESP: pedal, booster, master cylinder and an ESP hydraulic unit
 * with two circuits (changeover, suction, inlet and outlet solenoid valves, pump elements, low-
 * pressure accumulators) for a two-axle vehicle. The kind belongs to the hydraulic brake "Hyd";
 * the rest of the program reaches it through the model-class registry, the tests through here.
 *
 * Units inside: pressures bar (relative), volumes m^3, flows m^3/s, forces N, lengths m,
 * temperatures K. Wheels 0 FL, 1 FR, 2 RL, 3 RR; circuits 0 and 1.
 *
 * Threads: New and Delete run in the test-run start and end threads while no cycle runs, Calc in
 * the main thread. The booster functions keep their force and timer states in module state
 * shared by every instance (never reset): New's static characteristic run writes them in the
 * start thread, Calc in the main thread, never at the same time. HydESP_SetExternalBooster is
 * meant to be called before a test run starts.
 */
#ifndef KS_BRAKE_STEER_HYDESP_H
#define KS_BRAKE_STEER_HYDESP_H

#include "brake_steer/Brake.h"

#include <cstdint>

struct tInfo;
struct LinMap;
struct LinMap2D;
struct tDDictEntry;

enum { HYDESP_NWHEELS = 4, HYDESP_NVALVES = 12 };

/* Valve slots of tHydESP::Valve. */
enum {
    HydESPValve_In = 0,      /* + wheel */
    HydESPValve_Out = 4,     /* + wheel */
    HydESPValve_PV = 8,      /* + circuit */
    HydESPValve_SV = 10      /* + circuit */
};

struct tHydESPValveDyn {
    LinMap2D* Transfer;      /* target opening over (dp bar, control) */
    LinMap*   OpenRate;      /* 1/s over dp bar */
    LinMap*   CloseRate;     /* 1/s over dp bar */
};

struct tHydESPValve {
    double  qOri;            /* m^3/s/sqrt(bar); of a two-stage valve the large orifice */
    double  qOriSm;          /* m^3/s/sqrt(bar), small orifice */
    double  qPipe;           /* m^3/(s bar), in use */
    double  qPipeRef;        /* m^3/(s bar), at the reference temperature */
    double  pSm2Gr;          /* bar */
    double  pGr2Sm;          /* bar */
    int32_t state;           /* 0 single orifice, 1 large, 2 small orifice in use */
    double  alpha;           /* opening 0..1 */
    tHydESPValveDyn* Dyn;    /* two valves may share one */
    double  vStep;           /* m^3 of the last step, before smoothing */
    double  vSmooth;         /* m^3 */
    double  q;               /* m^3/s */
    double  dp;              /* bar, upstream minus downstream */
};

/* Passive orifice in series with a pipe (check valves). */
struct tHydESPOrifice {
    double qOri, qPipe, qPipeRef;   /* m^3/s/sqrt(bar), m^3/(s bar), m^3/(s bar) */
    double vStep;                   /* m^3 */
    double q;                       /* m^3/s */
    double dp;                      /* bar */
};

struct tHydESPPLim {
    double pOpen;            /* bar */
    double pOpenGrad;        /* bar per unit valve control */
    double qOri, qPipe, qPipeRef;
    double dp;               /* bar */
};

struct tHydESPBooster {
    double ampli, ampliOpt;
    double F2in, F1in;       /* N, input force at run-out and at the end of the first stage */
    double F2out, F1out;     /* N */
    double Delay;            /* s */
    double Rate63;           /* 1/s */
    double ForcePerSignal;   /* N per unit booster signal */
    double F0;               /* N */
    double RelF;             /* N */
    double FMax;             /* N */
    LinMap* GradMap;         /* N/s over booster signal */
};

typedef double (*tHydESPBoosterFunc)(void* par, tHydBrakeSystemIF* IF, double force, double dt);

struct tHydESPCyl {
    LinMap* pv;              /* bar over m^3 */
    double  p;               /* bar */
    double  v;               /* m^3 */
};

struct tHydESPLPA {
    double vStart, vMax, v;  /* m^3 */
    double pMin, pMax, p;    /* bar */
    double slope;            /* bar/m^3 */
};

struct tHydESPChamber {
    double dp2dv;            /* bar/m^3 */
    double v;                /* m^3 */
    double p;                /* bar */
};

struct tHydESPWheelBrake {
    double  Area;            /* m^2 */
    double  rBrake;          /* m */
    LinMap* Ratio;           /* brake factor over bar */
};

struct tHydESP {
    int32_t Circuit[4];      /* circuit 0 wheel A, B, circuit 1 wheel A, B */
    /* fluid: lg(lg nu) = ViscOffset + ViscSlope*T; both 0: no fluid model */
    double nu_ref, TempApplied, ViscSlope, ViscOffset;
    double Pedal2PedalFrc;   /* N at full pedal */
    double PedalRatio;
    double TrqParkMax[HYDESP_NWHEELS];   /* Nm at full lever */
    tHydESPBooster Booster;
    double BoosterF;         /* N */
    /* master cylinder */
    double Area, InvArea;    /* m^2, 1/m^2 */
    double SpringConst;      /* N/m */
    double SpringLoad;       /* N */
    double xCompBore;        /* m */
    double FBore;            /* N */
    double pMC;              /* bar */
    double VolMC;            /* m^3, falls by what the cylinder delivers */
    double xPist;            /* m */
    tHydESPWheelBrake Wheel[HYDESP_NWHEELS];
    tHydESPCyl Cyl[HYDESP_NWHEELS];
    /* pump */
    LinMap2D* PumpMap;       /* m^3/s over (dp bar, control) */
    double qMax;             /* m^3/s */
    double RateFull, RateZero;   /* 1/s */
    double pEdge, p63;       /* bar */
    double PumpMapValue;     /* m^3/s, last flow-mapping value */
    double nPump;
    double PumpSpeed;        /* 0..1 */
    double genVmax;          /* V */
    double PuRetVolt;        /* V */
    double PumpV[2];         /* m^3 per step */
    double PumpQ[2];         /* m^3/s */
    double PumpDp[2];        /* bar */
    double PumpDpMean;       /* bar */
    tDDictEntry* PumpQQuant[2];
    tHydESPLPA LPA[2];
    tHydESPChamber Att[2], SuppL[2];
    tHydESPValve Valve[HYDESP_NVALVES];
    tHydESPPLim PLim[2];
    tHydESPOrifice PVcheckV[2], LPAcheckV[2], InCheckV[HYDESP_NWHEELS];
    tHydESPBoosterFunc BoosterFunc;
    void* BoosterPar;
    /* owned characteristics */
    tHydESPValveDyn InDyn[HYDESP_NWHEELS], OutDyn[HYDESP_NWHEELS], SVDyn, PVDyn;
    LinMap* CylMapOwned[HYDESP_NWHEELS];
    LinMap* StatTrq[BRAKE_NWHEELS];
    LinMap* StatPMC;
    int32_t Declared;        /* its quantities are in the dictionary */
};

/* ---- valves and mappings ---- */
void      HydESP_ReadValve(tInfo* inf, const char* name, tHydESPValve* V);
void      HydESP_ReadValveDyn(tInfo* inf, const char* name, tHydESPValveDyn* dyn);
LinMap2D* HydESP_ReadTransferMap(tInfo* inf, const char* key, double factor);   /* never NULL */
LinMap2D* HydESP_ValveMapDefault(int normallyOpen);
LinMap2D* HydESP_PumpMapDefault(double qMax, double cLoss);
/* Fills dyn with the built-in transfer and rate maps (the old ones are not freed). */
void      HydESP_ValveDynDefault(tHydESPValveDyn* dyn, int normallyOpen);
void      HydESP_ValveDynFree(tHydESPValveDyn* dyn);
/* The version-3 transfer mappings and two-stage keys, rewritten in inf. */
void      HydESP_ConvertVersion3(tInfo* inf);
/* Volume (m^3) through the valve in dt, in the direction of V->dp; updates alpha and state. */
double    HydESP_ValveStep(tHydESPValve* V, double u, double dt);
/* Volume through orifice k in series with pipe conductance qPipe at dp bar for dt (signed). */
double    HydESP_OrificeVolume(double k, double qPipe, double dp, double dt);

/* ---- the kind ---- */
int   HydBrakeSystem_HydESP_Register(void);
void* Brake_HdyESP_New(tInfo* inf, tHydBrakeCfgIF* cfg, const char* key);
void  HydESP_Delete(void* inst);
void  HydESP_SetExternalBooster(tHydESPBoosterFunc fn, void* par);
void  HydESP_ReadBoosterMech(tInfo* inf, tHydESP* E);
int   HydESP_Calc(void* inst, tHydBrakeSystemIF* IF, double dt);
int   HydESP_CalcFixedStep(void* inst, tHydBrakeSystemIF* IF);
void  HydESP_DeclQuants(void* inst);
/* Points the quantities of a deleted instance at a resting block until the next declaration. */
void  HydESP_ParkQuants(void);
void  HydESP_SetFluidTemp(tHydESP* E, double T);
double HydESP_BoosterStd(void* par, tHydBrakeSystemIF* IF, double force, double dt);
double HydESP_BoosterPGrad(void* par, tHydBrakeSystemIF* IF, double force, double dt);

/* The booster functions' shared states, for tests that need a known start. */
struct tHydESPBoosterState {
    double TPForce;          /* N, target-pressure force state */
    double TPTimer;          /* s; 1000: no delay running */
    double GradForce;        /* N */
};
extern tHydESPBoosterState HydESP_BoosterState;

#endif
