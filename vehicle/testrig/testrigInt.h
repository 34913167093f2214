/*
 * Inside the test rig: its state snapshots, the pad constraint, the measured quantities, the
 * module state spmm, the step and the test families. Private to vehicle/testrig (and its tests).
 *
 * Life of a rig run (SPMM_ModelCheck): settings into spmm, the car at the origin, two
 * equilibria (SPMM_EquilibriumResidual), SPMM_staruh and SPMM_init taken, the families run
 * their variations with SPMM_Step and SPMM_Sample, the clean-up relaxes the tires. SPMM_init
 * lives from the equilibrium to the end of the run; SPMM_staruh is renewed by every variation
 * and is the reference of every relative quantity and of the rig origin.
 *
 * Units SI (m, rad, N, Nm) everywhere; the result files convert by each quantity's unit.
 * Wheel order FL, FR, RL, RR. Test-run start thread only (see TestRig.h).
 */
#ifndef KS_VEHICLE_TESTRIG_TESTRIGINT_H
#define KS_VEHICLE_TESTRIG_TESTRIGINT_H

#include "vehicle/testrig/TestRig.h"

#include <cstdint>
#include <cstdio>

enum {
    SPMM_NWHEELS = 4,
    SPMM_NUNK_MAX = 13,                  /* equilibrium unknowns with the engine */
    SPMM_NWORK = 2 * SPMM_NUNK_MAX * SPMM_NUNK_MAX + 5 * SPMM_NUNK_MAX,
    SPMM_PATH_SIZE = 4096
};

constexpr double SPMM_Dt = 0.001;              /* s, the rig's step */
constexpr double SPMM_RadToDeg = 57.29577951;

/* A snapshot of the rig state. */
struct tSPMMState {
    double heave, roll, pitch;           /* m, rad: Fr1 t_0 z, r_zyx x, y */
    double steerAng;                     /* rad, steering-wheel angle command */
    struct {
        double q0;                       /* m */
        double tz;                       /* m, total carrier translation z */
        double ry;                       /* rad, total carrier rotation about y */
        double wc[3];                    /* m, carrier origin C.t_0 */
        double cp[3];                    /* m, tire contact point, Fr0 */
        double fz;                       /* N, tire force Frc_W z */
    } Wheel[SPMM_NWHEELS];
    double engT[3], engRx, engRy;        /* m, rad; only with the engine */
    double origin[3];                    /* m, mean carrier x and y, z 0 */
    double trackF, trackR;               /* m, contact y FL - FR, RL - RR */
    double wbaseL, wbaseR;               /* m, contact x FL - RL, FR - RR */
};

/* Pad components: longitudinal, lateral force, torques about x, y, z (Fr0 axes). */
enum { SPMM_PAD_FX = 0, SPMM_PAD_FY, SPMM_PAD_TX, SPMM_PAD_TY, SPMM_PAD_TZ, SPMM_PAD_N };

/* The pad constraint of one variation: a switched-on component is held at its target. */
struct tSPMMPads {
    int32_t on[SPMM_PAD_N];
    double  target[SPMM_NWHEELS][SPMM_PAD_N];   /* N, Nm */
};

/* One wheel's measured quantities, 43 doubles (output names in SPMM_DeclQuants). */
struct tSPMMWheel {
    double wbz;                  /* m, total carrier tz, rel */
    double wc[3];                /* m, carrier origin minus the rig origin */
    double wcd[3];               /* m, carrier origin, rel */
    double tc;                   /* m, -wcd z */
    double f[3];                 /* N, pad force (tire Frc_W in Fr0) */
    double m[3];                 /* Nm, pad torque (tire Trq_W in Fr0) */
    double cp[3];                /* m, contact point minus the rig origin */
    double cpd[3];               /* m, contact point, rel */
    double cam;                  /* rad, camber */
    double steerangle;           /* rad, heading of the wheel */
    double steer;                /* rad, toe-in */
    double ry;                   /* rad, total carrier ry, rel */
    double spin;                 /* rad, wheel rotation angle */
    double vsal;                 /* m, virtual swing-arm length */
    double vsaa;                 /* rad, virtual swing-arm angle */
    double krc[2];               /* m, kinematic roll-centre point x, y minus the origin */
    double krch;                 /* m, its height minus the origin */
    double frc[2];               /* m, force roll-centre point x, y */
    double rch;                  /* m, force roll-centre height */
    double antidive_angle;       /* rad */
    double antisquat_angle;      /* rad */
    double cas;                  /* rad, castor angle (front only) */
    double trail;                /* m, castor offset */
    double scrubradius;          /* m */
    double kpangle;              /* rad, kingpin angle */
    double kpoffset;             /* m, kingpin offset */
    double kpgrd[3];             /* m, kingpin-axis ground point minus the origin */
};
static_assert(sizeof(tSPMMWheel) == 43 * sizeof(double));

/* One axle's measured quantities, 14 doubles. */
struct tSPMMAxle {
    double sroll;                /* rad, roll angle */
    double mx;                   /* Nm, roll moment */
    double steerangdiff;         /* rad */
    double steerangle;           /* rad, mean heading of its wheels */
    double krc[3];               /* m, kinematic roll centre minus the origin */
    double rc[3];                /* m, force roll centre */
    double trackAbs;             /* m */
    double track;                /* m, rel */
    double wbaseAbs;             /* m, front block: left side, rear block: right side */
    double wbase;                /* m, rel */
};
static_assert(sizeof(tSPMMAxle) == 14 * sizeof(double));

/* The rig's main record: the measured quantities (cleared by every variation's preparation);
 * the variation settings follow them once the test families are built. */
struct tSPMM {
    tSPMMWheel Wheel[SPMM_NWHEELS];
    tSPMMAxle  Axle[2];          /* front, rear */
    int32_t    nCycle;           /* cycles of the variation */
    double time;                 /* s, rig time */
    double tbounce;              /* m, heave, rel */
    double troll, tpitch;        /* rad, rel */
    double srwtc;
    double tmx;                  /* Nm */
    double swa;                  /* rad, steering-wheel angle */
    double swt;                  /* Nm, steering-wheel torque */
    double steeracker;           /* rad */
    double steerratio;
    double ctf[3];               /* N, sum of the pad forces */
    double ctm[3];               /* Nm, their moment about the rig origin plus the pad torques */
};

/* The module state of one run. */
struct tSPMMRig {
    /* settings of the selection file */
    int32_t verbose;
    int32_t nCycWait;            /* 1 ms cycles of a settling phase */
    double  qRackLim;            /* m */
    double  fac_Rack2Zero;
    int32_t resetSteer;
    int32_t updateRate;          /* 1/s, clamped to 1..1000 */
    int32_t decim;               /* cycles per sample */
    char    configurator[SPMM_PATH_SIZE];
    /* set by the run */
    int32_t simState;            /* SimCore.State at entry */
    int32_t engine;              /* 1: elastically mounted engine (the engine variant) */
    double  radialDamping[SPMM_NWHEELS];   /* N s/m */
    double  refSteer;            /* rad, mean steer angle FL, FR after the kinematic settling */
    int32_t nUnknown;            /* 8, 13 with the engine */
    double  x[SPMM_NUNK_MAX];    /* offsets of the solver */
    double  ref[SPMM_NUNK_MAX];  /* base values they are added to */
    int32_t nIter;               /* residual evaluations of the current solve */
    int32_t nEval;               /* of the whole run */
    double  work[SPMM_NWORK];    /* the solver's work area */
    int32_t perm[SPMM_NUNK_MAX];
    double  steerRatio;          /* m/rad, steering wheel to rack */
    FILE*   results;             /* "SPMM_Results.txt" under its temporary name */
    char    resultsPath[SPMM_PATH_SIZE];
    /* switches of the step */
    int32_t arbOff;              /* 1: the stabilisers carry nothing */
    int32_t wheelStrap;          /* longitudinal compliance test */
};

extern tSPMM      SPMM;
extern tSPMMState SPMM_init;
extern tSPMMState SPMM_staruh;
extern tSPMMRig   spmm;

/* ---------------- State and step (RigStep.cpp) ---------------- */

/* One 1 ms rig step with the pads of the variation: 0; -1 steering or corner kinematics, -2
 * brake, -3 powertrain (the later failure wins). No allocation. */
int  SPMM_Step(const tSPMMPads* pads);
void SPMM_GetState(tSPMMState* s);
/* Advances time and cycle counter; with write set, a sample every decim cycles. */
void SPMM_Sample(int write);
void SPMM_PrintState(const char* text, double time);
/* The preparation's pads: forces x, y and torque z held at 0, torques x, y free. */
void SPMM_DefaultPads(tSPMMPads* pads);

/* ---------------- Measured quantities (RigQuants.cpp) ---------------- */

void SPMM_DeclQuants(void);
void SPMM_CalcQuants(void);
void SPMM_CalcRollCentres(void);

/* ---------------- Run (RigModelCheck.cpp) ---------------- */

void SPMM_EquilibriumResidual(const double* x, double* r, void* ctx);
void SPMM_PrintIter(const double* x, const double* r);
/* The rig's equations formed once for the current state; -1 after an error when a corner's
 * diagonal or an engine pivot is not positive and finite, else 0. */
int  SPMM_CheckEquations(void);

/* ---------------- Test families (stand-ins until built) ---------------- */

/* Each: 0 done or not selected, 1 stopped by a state change, negative failed. */
int SPMM_TestVertical(tInfo* inf, tInfo* cfg);
int SPMM_TestRoll(tInfo* inf, tInfo* cfg);
int SPMM_TestSteer(tInfo* inf, tInfo* cfg);
int SPMM_TestLatComp(tInfo* inf, tInfo* cfg);
int SPMM_TestAlignComp(tInfo* inf, tInfo* cfg);
int SPMM_TestLongComp(tInfo* inf, tInfo* cfg);

#endif
