/*
 * The car's model check, inside the vehicle module: the state its procedures share
 * (carModelCheck), the sweep table's row, the text helpers, the mass and axle blocks of
 * "ModelCheck.txt" and the procedures Car_ModelCheck runs in its fixed order.
 *
 * The procedures take the selection object and return 1 when their ".DoIt" key does not select
 * them, 0 when they ran, -1 on failure. carModelCheck lives only during one Car_ModelCheck: the
 * copy of car and the sweep table are made after the check's equilibrium and freed on its way
 * out. Test-run start thread only, while no cycle runs; not reentrant.
 */
#ifndef KS_VEHICLE_MODELCHECK_MODELCHECKINT_H
#define KS_VEHICLE_MODELCHECK_MODELCHECKINT_H

#include <cstddef>
#include <cstdio>

struct tInfo;
struct tCarPriv;

/* A swept value: increment per step, start, end, and the value of the current step (or the
 * model's value read back after it). */
struct tKnCSweepRange {
    double inc, start, end, value;
};

/* One wheel's row of the sweep table (wheel order FL, FR, RL, RR, RL2, RR2, FL2, FR2). */
struct tKnCSweepCorner {
    tKnCSweepRange q0Key, q0pKey;     /* ranges of the ".q0" and ".q0p" keys, m and m/s */
    tKnCSweepRange q0, q1, q2;        /* m; q2 (steering) is read back, never swept */
    tKnCSweepRange q0p, q1p, q2p;     /* m/s */
    tKnCSweepRange zero;              /* never set: the source of q1 sweeps that stay at 0 */
    tKnCSweepRange FrcX, FrcY, FrcZ;  /* N, external force on the carrier, Fr1 */
    tKnCSweepRange TrqX, TrqY, TrqZ;  /* Nm */
    double disp[6];                   /* m, rad: carrier tx, ty, tz, rx, ry, rz */
    double dDisp[6];                  /* change since the step before */
    double dDisp_dqSteer[6];          /* per change of the rack position */
    double dDisp_dSteerAng[6];        /* per change of the steering-wheel angle */
    double spring[3];                 /* m, N, m/m: length, force, length per wheel travel */
    double buffer[3];
    double stabi[3];
    double damper[4];                 /* m, m/s, N, m/m: length, speed, force, per wheel travel */
    double frcExtTot[8];              /* N: external and total of spring, buffer, damper, stabi */
    double axleFrc;                   /* N, the corner's axle force, sign inverted */
    double tireRadius;                /* m, unloaded radius used for the contact point */
    double C_1[3], P_1[3], contactOfs_1[3];   /* m, carrier, contact point, carrier to it; Fr1 */
    double C_0[3], P_0[3], contactOfs_0[3];   /* m, the same in Fr0 */
    double Mount2P_1[3];              /* m, mount point to contact point, Fr1 */
    double Mount2P_1Ref[3];           /* m, Mount2P_1 at the start of the variation */
    double spinAxis_0[3];             /* wheel spin axis, Fr0 */
    double wheelUp_0[3];              /* in the wheel plane, normal to the road-wheel x axis */
    double FrW[9];                    /* axes x, y, z of the road-wheel frame in Fr0 */
};

enum { MODELCHECK_FNAME_SIZE = 4096 };

struct tCarModelCheck {
    /* The first fourteen doubles are cleared together at the start of every sweep variation. */
    double qSteer[3];          /* m: rack-position increment, start, end of a variation */
    double rackPos;            /* m, mean rack position at the last evaluated step */
    double dRackPos;           /* m, its change since the step before */
    double steerAngSweep[3];   /* rad: steering-wheel angle increment, start, end */
    double steerAng;           /* rad, steering-wheel angle at the last evaluated step */
    double dSteerAng;          /* rad */
    double drz;                /* rad, steer angle of wheel 0 minus that of wheel 1 */
    double iStAng2rz;          /* steering ratio by steering-wheel angle */
    double iqSteer2rz;         /* rad/m, steering ratio by rack position */
    double dSteerAng_dq;       /* rad/m */
    int    logFrc;             /* "ModelCheck.Log" asks for the force variations' ranges */
    int    logKin;             /* and for the kinematic ones */
    char   fileName[MODELCHECK_FNAME_SIZE];   /* shared buffer for result-file names */
    tCarPriv*   carCopy;       /* car after the check's equilibrium; every check restores it */
    const char* baseName;      /* base name of the result file under way (not owned) */
    int    nErrorStart;        /* Log_nError at the start of the check under way */
    double trackCircleDiam;    /* m */
    double trackWidthR, trackWidthF;   /* m */
    double wheelBaseR, wheelBaseF;     /* m */
    double time;               /* s, "Time" of the result files */
    struct {
        int              n;    /* rows: the car's wheels */
        tKnCSweepCorner* row;
    } sweepTable;
};

extern tCarModelCheck carModelCheck;

/* Text helpers of the procedures: each returns the number of characters written. */
int ModelCheck_SPrintf(char* buf, const char* fmt, ...);
int ModelCheck_FPrintf(FILE* fp, const char* fmt, ...);
/* Formats into carModelCheck.fileName whatever buffer the caller names. */
int ModelCheck_FNamePrintf(char* ignored, const char* fmt, ...);
/* Reads "%d %d %d" whatever format the caller names; the number of integers read. */
int ModelCheck_Scan3Int(const char* text, const char* ignored, int* a, int* b, int* c);

/* The report blocks of total and sprung masses (withFr0: the centres of mass in Fr0 too) and of
 * the axles. */
void ModelCheck_PrintMassBlock(FILE* fp, int withFr0);
void ModelCheck_PrintAxleBlock(FILE* fp);

/* Turns the steering wheel by 50 rad at rest; 0 when the rack moves, else -1 after
 * "ModelCheck KnC: None steering rack motion". Leaves DrivMan's SteerBy at 1. */
int ModelCheck_SteerRackCheck(void);

/* The procedures in Car_ModelCheck's order. */
int ModelCheck_VehicleCharBeforePre(void);   /* 0, or -1 when the report is not open */
int SPMM_ModelCheck(tInfo* inf);             /* non-zero is a failure */
int ModelCheck_SuspKnCSweeps(tInfo* inf);
int ModelCheck_Aero(tInfo* inf);
int ModelCheck_EngineTrq(tInfo* inf);
int ModelCheck_Tire(tInfo* inf);
int ModelCheck_SuspForceElSweeps(tInfo* inf);
int ModelCheck_DriveUnitMount(tInfo* inf);

/* Test seam: when set, Car_ModelCheck calls it with 0 just before it makes the copy of car and
 * the sweep table (a std::bad_alloc thrown there counts as a failed allocation) and with 1 right
 * after. */
extern void (*ModelCheck_TestHook)(int stage);

#endif
