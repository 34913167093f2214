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

#include "base/Log.h"   /* KS_PRINTF */
#include "quantities/OutQuant.h"

#include <cstdint>
#include <cstdio>

enum {
    SPMM_NWHEELS = 4,
    SPMM_NUNK_MAX = 13,                  /* equilibrium unknowns with the engine */
    SPMM_NWORK = 2 * SPMM_NUNK_MAX * SPMM_NUNK_MAX + 5 * SPMM_NUNK_MAX,
    SPMM_PATH_SIZE = 4096,
    SPMM_PREFIX_SIZE = 64,               /* "SPMM.<family>." and a variation number */
    SPMM_KEY_SIZE = 2 * SPMM_PREFIX_SIZE /* a prefix and the key behind it */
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

/* Test families and subtypes of a variation. */
enum {
    SPMM_TEST_VERTICAL = 0, SPMM_TEST_ROLL, SPMM_TEST_STEER, SPMM_TEST_LATCOMP,
    SPMM_TEST_ALIGNCOMP, SPMM_TEST_LONGCOMP
};
enum {
    SPMM_SUB_NONE = 0, SPMM_SUB_STANDARD, SPMM_SUB_FRICTION, SPMM_SUB_INPHASE,
    SPMM_SUB_ANTIPHASE, SPMM_SUB_WOTRAIL_IN, SPMM_SUB_WOTRAIL_ANTI, SPMM_SUB_WTRAIL_IN,
    SPMM_SUB_WTRAIL_ANTI, SPMM_SUB_BRAKING, SPMM_SUB_TRACTION, SPMM_SUB_N
};
enum { SPMM_PROFILE_LIN = 0, SPMM_PROFILE_SIN = 1 };
enum { SPMM_OPTNAME_MAX = 40 };

/* The settings of one test variation (defaults, or the configurator's keys). */
struct tSPMMVar {
    int32_t active;
    char    optName[SPMM_OPTNAME_MAX + 1];
    int32_t test;                /* SPMM_TEST_* */
    int32_t subtype;             /* SPMM_SUB_* */
    int32_t arb, pas, srl, b;    /* stabilisers, power assistance, rack lock, brake on */
    int32_t wheelCarrier[SPMM_NWHEELS];   /* longitudinal compliance: FL FR RL RR loaded */
    int32_t defaultMotion;       /* 1: the family's default profile and duration */
    int32_t profile;             /* SPMM_PROFILE_* */
    double  duration;            /* s, one cycle of the motion */
};

/* The rig's main record: the measured quantities (cleared by every variation's preparation),
 * then the variation settings. */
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
    tSPMMVar Var;                /* the variation under way */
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
    int32_t keysOnly;            /* the key check: families read their variations, run none */
    /* texts of the variation under way */
    char testName[32];
    char subtypeName[32];
    char variantStr[64];
    char wheelCarrierStr[40];
    char motionStr[40];
};

extern tSPMM      SPMM;
extern tSPMMState SPMM_init;
extern tSPMMState SPMM_staruh;
extern tSPMMRig   spmm;

/* ---------------- State and step (RigStep.cpp) ---------------- */

/* Test seam: called at the end of every rig step when set. */
extern void (*SPMM_StepHook)(void);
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

/* ---------------- Variations and motion (RigVariation.cpp) ---------------- */

/* Reads the configurator keys of one variation below prefix into SPMM.Var (test and subtype
 * set before): 0, or -1 after its error. T0 is the family's default duration (s). */
int  SPMM_ReadVariationConfig(tInfo* cfg, const char* prefix, double T0);
/* The common preparation of a variation from SPMM_init: 0, or -1 when the rack does not come
 * back to zero. */
int  SPMM_PrepareVariation(tSPMMPads* pads);
void SPMM_WriteInfo(void);
/* Least-squares line through the points with lo <= x <= hi (lo = hi = 0: the middle quarter
 * of the x range): 0, or -1 with both outputs 0 when the points do not define a line. */
int  SPMM_LinFit(int n, const double* x, const double* y, double lo, double hi, double* intercept,
                 double* slope);
void SPMM_SubtypeName(void);
void SPMM_VariantStr(void);
void SPMM_WheelCarrierStr(void);
void SPMM_MotionStr(void);
const char* SPMM_TestName(int test);

/* A range key of one row "lo hi" below prefix; a missing, malformed or longer entry keeps both
 * defaults. */
void   SPMM_ReadRange(tInfo* inf, const char* prefix, const char* key, double* lo, double* hi);
/* A fraction key below prefix clamped to 0..1 with its message. */
double SPMM_ReadFraction(tInfo* inf, const char* prefix, const char* key);

/* The motion phases of a variation: X is the moved coordinate, the step integrates the rate
 * that setRate gives; texts name lo and hi in unit (values times scale). */
struct tSPMMMotion {
    double lo, hi;               /* SI */
    double c;                    /* start fraction of lo, 0..1 */
    const char* unit;            /* "mm", "deg", "N", "Nm" */
    double scale;                /* SI to the unit of the texts */
    double (*x)(void* ctx);
    void (*setRate)(void* ctx, double r);
    void (*step)(void* ctx, int noSample);
    void (*onPhase)(void* ctx, int phase);   /* optional: 1 up, 2 down, 3 back starts */
    void* ctx;
};
/* 0, or -1 after an error when the motion cannot run or a phase does not reach its target. */
int SPMM_RunMotion(const tSPMMMotion* m);

/* A phase that has not reached its target after this many steps fails the variation. */
int  SPMM_PhaseStepLimit(double duration);

/* One test family: its table row and its own part of a variation. */
struct tSPMMFamily {
    int32_t test;
    const char* key;                     /* "Vertical." ... behind "SPMM." */
    int32_t nDefault;                    /* variations without configurator */
    const int32_t* defaultSubtype;       /* per default variation; NULL: none */
    const char* const* subtypeKeys;      /* configurator's subtype keys; NULL: none */
    const int32_t* subtypeOfKey;
    int32_t nSubtypeKeys;
    int32_t arb, pas, srl, b;
    const char* fileFmt;                 /* "SPMM_Roll_%02d" ... */
    double duration;                     /* s, default */
    int32_t infoAtEnd;                   /* the family writes the info lines itself */
    void* ctx;
    void (*afterPrepare)(void* ctx);     /* optional: before the result file */
    int (*body)(void* ctx, tSPMMPads* pads);   /* logs, motion, derived results: 0 or -1 */
};
/* "SPMM.<key>" into prefix (SPMM_PREFIX_SIZE); 1 when the family's "Active" key selects it. */
int SPMM_FamilyPrefix(tInfo* inf, const char* key, char* prefix);
/* The loop over the variations (steps 2 to 4 of a family). */
int SPMM_RunFamily(tInfo* cfg, const char* prefix, const tSPMMFamily* f);

/* The rig's keys read and checked as a run reads them, without touching the car or writing a
 * file: the selection's settings and every selected family's variations (configurator cfg or
 * NULL). 0 when the rig would not run or every key was taken, -1 on a refusal. */
int SPMM_CheckKeys(tInfo* inf, tInfo* cfg);

/* The in-memory logs of a variation, taken once after its motion and freed with the set. */
class SPMMLogs {
public:
    SPMMLogs() = default;
    SPMMLogs(const SPMMLogs&) = delete;
    SPMMLogs& operator=(const SPMMLogs&) = delete;
    ~SPMMLogs();
    /* the log of quantity name (taken at the first call); NULL when it has none */
    const tOutQuantLog* get(const char* name);

private:
    enum { MAX = 40 };
    char name_[MAX][32] = {};
    tOutQuantLog* log_[MAX] = {};
    int n_ = 0;
};

/* A fit of the derived results (SPMM_LinFit) of log y over log x. */
struct tSPMMFit {
    double intercept, slope;
    int rv;
};
tSPMMFit SPMM_FitLogs(SPMMLogs& logs, const char* xName, const char* yName, double lo, double hi);
/* Appends to "SPMM_Results.txt" when it is open. */
void SPMM_Result(const char* fmt, ...) KS_PRINTF(1, 2);

extern const char* const SPMM_WheelName[SPMM_NWHEELS];   /* "FL" .. "RR" */
extern const char* const SPMM_WheelPrefix[SPMM_NWHEELS]; /* "lf" .. "rr" */

/* ---------------- Test families ---------------- */

/* The vertical family's load controller. */
struct tSPMMVertCtrl {
    double front0, rear0;        /* N, reference axle loads */
    double P_pitch;              /* rad/s per percent */
    double I_pitch;
    double pitchInt;             /* rad/s */
};
/* The roll family's load controller. */
struct tSPMMCtrl {
    double front0, rear0;        /* N */
    double P_pitch, P_vert, I_pitch, I_vert;
    double pitchInt;             /* rad/s */
    double vertInt;              /* m/s */
};

void SPMM_VerticalStep(const tSPMMPads* pads, tSPMMVertCtrl* ctrl, int control, int noSample);
void SPMM_RollStep(const tSPMMPads* pads, tSPMMCtrl* ctrl, int noSample);
void SPMM_CalcRoll(void);
void SPMM_SteerStep(const tSPMMPads* pads, int noSample);
void SPMM_CalcSteer(double dt);
void SPMM_LatCompStep(tSPMMPads* pads, double rate, double trail, int antiPhase, double threshold,
                      int noSample);
void SPMM_AlignCompStep(tSPMMPads* pads, double rate, int antiPhase, int noSample);
void SPMM_LongCompStep(tSPMMPads* pads, double rate, int straps, double threshold, int iWheel,
                       int noSample);
void SPMM_CalcLatComp(void);
void SPMM_CalcLongComp(void);

/* Each: 0 done or not selected, 1 stopped by a state change, negative failed. */
int SPMM_TestVertical(tInfo* inf, tInfo* cfg);
int SPMM_TestRoll(tInfo* inf, tInfo* cfg);
int SPMM_TestSteer(tInfo* inf, tInfo* cfg);
int SPMM_TestLatComp(tInfo* inf, tInfo* cfg);
int SPMM_TestAlignComp(tInfo* inf, tInfo* cfg);
int SPMM_TestLongComp(tInfo* inf, tInfo* cfg);

#endif
