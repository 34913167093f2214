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
#include <cstdint>
#include <cstdio>
#include <vector>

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

/* The short wheel names of the check: "FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2"; "" for
 * any other index. */
const char* ModelCheck_WheelName(int i);

/* The report blocks of total and sprung masses (withFr0: the centres of mass in Fr0 too) and of
 * the axles. */
void ModelCheck_PrintMassBlock(FILE* fp, int withFr0);
void ModelCheck_PrintAxleBlock(FILE* fp);

/* Clears Steering's interface from SteerBy through the right rack side and the three fields after
 * it: what the rack check and the sweeps drive. */
void ModelCheck_ClearSteeringIF(void);
/* m, the mean of the left and right rack positions. */
double ModelCheck_MeanRackPos(void);

/* Turns the steering wheel by 50 rad at rest; 0 when the rack moves, else -1 after
 * "ModelCheck KnC: None steering rack motion". Leaves DrivMan's SteerBy at 1. */
int ModelCheck_SteerRackCheck(void);

/* The engine torque check's sample and per-gear records that its file quantities point at. */
struct tEngineTrqSample {
    double  Time;                /* s, grows by 100 per engine step */
    int32_t iGas, iRot;          /* indices of the pedal value and the speed */
    double  nRot;                /* rad/s, engine speed */
    double  Torque;              /* Nm */
    double  Power;               /* W */
    double  Gas;                 /* pedal value 0..1 */
};
struct tEngineTrqGear {
    double iDriveLine;           /* gear times differential ratio, negative for reverse gears */
    double vVehicle;             /* m/s */
    double kappa;                /* 1/m, ratio per wheel radius */
    double Frc_drive;            /* N */
    double Pwr_drive;            /* W */
};
enum { ENGINETRQ_NGEARS = 84 };  /* forward gears first, then the reverse gears */
extern tEngineTrqGear ModelCheck_EngineTrqGears[ENGINETRQ_NGEARS];
/* Declares the quantities and header lines of one engine result file: 0, or -1 for a wheel
 * radius that is not positive (then set to 0.3). */
int ModelCheck_EngineTrqQuants(tEngineTrqGear* gears, tEngineTrqSample* s);

/* One swept variable of the tire check: its values start + i * inc, written to *target. */
struct tTireCheckVar {
    int32_t n;                   /* number of values */
    double  start, end;
    int32_t i;                   /* current index */
    double  inc;
    double* target;
};

/* The procedures in Car_ModelCheck's order. */
int ModelCheck_VehicleCharBeforePre(void);   /* 0, or -1 when the report is not open */
int SPMM_ModelCheck(tInfo* inf);             /* non-zero is a failure */
int ModelCheck_SuspKnCSweeps(tInfo* inf);
int ModelCheck_Aero(tInfo* inf);
int ModelCheck_EngineTrq(tInfo* inf);
int ModelCheck_Tire(tInfo* inf);
int ModelCheck_SuspForceElSweeps(tInfo* inf);
int ModelCheck_DriveUnitMount(tInfo* inf);

/* The report after pre-processing (through Car_VehicleCharAfterPre, vehicle/Car.h): 1 when
 * "VehicleChar_AfterPre.DoIt" is not 1, 0 written, -1 without an open report. */

/* Suspension sweeps. Setup reads the ranges of variation key V for N steps (below 2 counts as 2)
 * and set-up kind (2 "SuspKnC.Parallel", 3 "SuspKnC.AntiParallel", 1 the others) into the
 * sweep table; SetStep applies step k (-3 .. N - 1) to the car's corners and the steering
 * wheel; Eval reads the car back into the table after a step; ContactPoint places wheel i's
 * contact point under its wheel centre; Quants declares the table's result quantities. */
void ModelCheck_SweepSetup(tInfo* inf, const char* V, int N, int kind);
void ModelCheck_SweepSetStep(int k);
void ModelCheck_SweepEval(void);
void ModelCheck_SweepContactPoint(int i);
void ModelCheck_SweepQuants(void);
/* One sub-step of dt of the standing car: steering, corner kinematics, body kinematics,
 * external suspension forces when switched on, force elements and generalized forces; no body
 * equations. */
void ModelCheck_SweepSubStep(double dt);
/* The common info lines of a sweep file and the suspensions' kinematics file names. */
void ModelCheck_SweepInfoLines(void);

/* The excitation grid of the drive-unit mount check as read and corrected from the selection. */
struct tDriveUnitGrid {
    const char* outFName = nullptr;   /* base name of the result files (owned by the selection) */
    int force = 1;                    /* mount force element, counted from 1 */
    int comps[3] = {0, 0, 0};         /* directions x, y, z; non-zero: simulated */
    int nSimCycles = 30;
    int nEvalCycles = 1;
    std::vector<double> freqs;        /* Hz */
    std::vector<double> ampls;        /* mm */
};
/* Reads and checks the grid: 0, or -1 after its error (with "ModelCheck Drive Unit Mount"). */
int ModelCheck_DriveUnitGrid(tInfo* inf, tDriveUnitGrid* g);

/* Test seam: when set, Car_ModelCheck calls it with 0 just before it makes the copy of car and
 * the sweep table (a std::bad_alloc thrown there counts as a failed allocation) and with 1 right
 * after. */
extern void (*ModelCheck_TestHook)(int stage);

#endif
