/*
 * Elastically mounted bodies of the car (cab 0, platform 1, engine 2) and their force elements.
 * A body sits on a joint and is held either by five generalized elements on its joint
 * coordinates (x, y, z, rx, ry: kind "GenFrc") or by three to five mounting points, each with
 * three elements along the point's axes ("3xFrc" .. "5xFrc").
 *
 * Element ids within one body: 0..4 "Frc_X", "Frc_Y", "Frc_Z", "Trq_X", "Trq_Y"; 5 + 3e + j for
 * axis j (X, Y, Z) of point element e, so 5..19.
 *
 * Threads: the records live inside the car. The test-run start thread reads them and the end
 * thread frees what the elements own, while no model cycle runs; the main thread computes the
 * forces every cycle. No locks.
 */
#ifndef KS_VEHICLE_MOUNT_H
#define KS_VEHICLE_MOUNT_H

#include "core/BodyFrameRecord.h"
#include "numerics/MassBody.h"
#include "records/CarRecord.h"
#include "vehicle/BodySensor.h"

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

struct LinMap;
struct tHydromount;   /* the fluid-filled mount, a kind of element with its own state */

/* The mounted bodies' slots MOUNT_CAB, MOUNT_PLF, MOUNT_ENG and their count MOUNT_N are in
 * records/CarRecord.h: the public car record has one output each. */
enum {
    MOUNT_NGENFRC = 5,     /* elements of a GenFrc joint */
    MOUNT_NPOINTS = 5,     /* at most this many point elements */
    MOUNT_NELEMIDS = 20    /* element ids 0..19 */
};

/* Joint kinds (tMount::JointKind); 3..5 is the number of point elements. */
enum {
    MountJoint_None = 0,
    MountJoint_GenFrc = 2,
    MountJoint_3xFrc = 3,
    MountJoint_4xFrc = 4,
    MountJoint_5xFrc = 5
};

/* Element kinds (tMountFrcEl::Kind). */
enum {
    MountFrcEl_Coeff = 0,
    MountFrcEl_Curve = 1,
    MountFrcEl_DVA = 2,
    MountFrcEl_User = 3,
    MountFrcEl_Hydromount = 4
};

/* A user force law: time step (s), deflection, deflection rate -> force. */
typedef double (*tUserFrcElFunc)(double dt, double l, double v);

/* One force element: a deflection and its rate to one force. */
struct tMountFrcEl {
    int32_t        Kind;         /* MountFrcEl_* */
    tUserFrcElFunc UserFunc;     /* kind "User", or NULL */
    LinMap*        SpringMap;    /* kind "Curve": force over deflection, owned */
    LinMap*        DamperMap;    /* kind "Curve": force over rate, owned */
    double c;                    /* N/m (N m/rad for Trq_X, Trq_Y) */
    double cAmplify;
    double d;                    /* N s/m (N m s/rad) */
    double dAmplify;
    double x0;                   /* m or rad, deflection of zero spring force */
    double Preload;              /* N, static load along the element */
    double l;                    /* m or rad, deflection (set by the caller) */
    double v;                    /* m/s or rad/s, rate (set by the caller) */
    double Frc;                  /* N or N m, restoring for a positive deflection with x0 0 */
    tHydromount* Hydromount;     /* kind "Hydromount", owned; NULL otherwise */
};

/* An element of a GenFrc joint: the generated equations take the negated force. */
struct tMountGenFrcEl {
    tMountFrcEl El;
    double      NegFrc;          /* -El.Frc */
};

/* One mounting point of a point joint. */
struct tMountFrcPoint {
    tMountFrcEl El[3];           /* along the point's X, Y, Z axes */
    tBodySensor BodyPoint;       /* the point on the mounted body */
    tBodySensor CarrierPoint;    /* the point on the carrier frame */
    double      Rot[9];          /* the element axes in the carrier frame (column j is axis j) */
};

/* A force and its application point, in the frame of the body it acts on. */
struct tMountFrcAppl {
    double Frc[3];               /* N */
    double Pos[3];               /* m */
};

/* One elastically mounted body. */
struct tMount {
    int32_t    Active;           /* 1: elastically mounted in this test run */
    int32_t    JointKind;        /* MountJoint_*; 2..5 whenever Active */
    tBodyFrame Frame;            /* "Vehicle_FrCab", "Vehicle_FrPlf", "Vehicle_FrEng" */
    double     JointPos[3];      /* m, relative to the input reference point */
    tMassBody  RelBody;          /* centre of mass relative to JointPos */
    tMassBody  Body;             /* as read, relative to the input reference point */
    tMassBody  TrimLoad;         /* filled by the car's parameter reader */
    double     TrimLoadPos0[3];  /* m, TrimLoad.pos as read */
    tMassBody  Load;             /* loads and powertrain bodies on it, likewise */
    tMassBody  PTBodies;         /* engine: the powertrain bodies mounted on its frame as read,
                                  * relative to JointPos; the powertrain hands them to Body and
                                  * RelBody after the car's New */
    double     Ori[3];           /* rad, mounting angles (engine only) */
    double     Rot[9];           /* engine mount frame Rz Ry Rx of Ori; zero for cab and platform */
    double     t[3];             /* m, joint coordinates and their derivatives */
    double     v[3];             /* m/s */
    double     a[3];             /* m/s^2 */
    double     rx, ry;           /* rad */
    double     rvx, rvy;         /* rad/s */
    double     rax, ray;         /* rad/s^2 */
    tMountGenFrcEl GenFrcEl[MOUNT_NGENFRC];    /* GenFrc joint */
    tMountFrcPoint FrcPoint[MOUNT_NPOINTS];    /* point joint */
    tMountFrcAppl  FrcOnBody[MOUNT_NPOINTS];   /* per point: force on the mounted body */
    tMountFrcAppl  FrcOnFr1A[MOUNT_NPOINTS];   /* reaction where the carrier point is on Fr1A */
    tMountFrcAppl  FrcOnFr1B[MOUNT_NPOINTS];   /* reaction where it is on any other frame */
};

struct tInfo;

/* ---------------- Mounted bodies ---------------- */

/* Test-run start, after the car reset: reads cab, platform and engine in this order; -1 at the
 * first record that fails (the later ones stay unmounted), else 0. Sets MountFirstActive. */
int  Mount_ReadAll(tInfo* inf);
/* One record: 0 also for a body that is not mounted, -1 on failure (errors logged, EC_Init). */
int  Mount_Read(tInfo* inf, int idx);
/* After the loads are read: -1 with an error (EC_Init) when the mounted engine would enter the
 * equations without mass or without inertia about its joint axes (its trim loads on "FrEng" and
 * the powertrain bodies on its frame together), else 0. */
int  Mount_CheckEngineBody(void);
/* "Car.Cab.tx" .. of the active records; 0. */
int  Mount_DeclQuants(void);
/* Per cycle, between the body kinematics and the generated dynamics; no allocation. */
void Mount_CalcFrc(void);
/* Test-run end: frees what the elements of all three records own, active or not. */
void Mount_DeleteFrcElems(void);
/* "Cab", "Plf", "Eng"; "" for any other index. */
const char* Mount_ShortName(int idx);

/* Point helpers on record idx, p changed in place: p - JointPos, p + JointPos, a vehicle point
 * into the mount frame (Rot^T (p - JointPos)) and back (Rot p + JointPos). */
void Mount_SubJointPos(int idx, double p[3]);
void Mount_AddJointPos(int idx, double p[3]);
void Mount_ToMountFrame(int idx, double p[3]);
void Mount_TransformPoint(int idx, double p[3]);
/* Rot of record idx, by rows. */
void Mount_GetRot(int idx, double rot[9]);

/* ---------------- Force elements ---------------- */

/* Reads the element below the key prefix E of body idx (0 cab, 1 platform, 2 engine) into el.
 * comX, comY: the body's centre of mass relative to its joint; load: static load vector (N);
 * axis: unit vector of a point element, zero for ids 0..4. 0, or -1 when a characteristic is
 * missing or unusable or the hydromount could not be made (errors logged, EC_Init). */
int  Mount_ReadFrcElem(tInfo* inf, int idx, const char* E, tMountFrcEl* el, const double* comX,
                       const double* comY, const double load[3], const double axis[3], int id);
/* Frc of the element by its kind's law; the caller has stored l and v. */
void Mount_FrcElCalc(tMountFrcEl* el, double l, double v, double dt);

/* User force laws by element id 0..19, one table per body, process-wide; taken over by the
 * reader at the next test-run start. NULL is ignored; an id outside 0..19 is logged and refused.
 * User code installs them before the test run starts (start thread only). */
void Set_UserCabFrcElFunc(tUserFrcElFunc func, int id);
void Set_UserPlfFrcElFunc(tUserFrcElFunc func, int id);
void Set_UserEngFrcElFunc(tUserFrcElFunc func, int id);

/* ---------------- Hydromount ---------------- */

/*
 * A hydraulically damped element: a static characteristic at the slowly varying mean deflection
 * plus a linear model with two fluid states (flow u, chamber state z) whose six parameters
 * (identified per measured amplitude at creation) follow the amplitude estimated from the
 * element's own deflection history.
 *
 * Threads: New and Delete run in the test-run start and end threads (or the model check) and
 * are the only writers of the record and of the analysis tables shared by all hydromounts; the
 * main thread steps the records with CalcFrc meanwhile reading those tables. The shared tables
 * live while at least one hydromount does.
 */
struct tHydromount {
    ~tHydromount();
    int32_t Kind = 0;                /* 0 Quasilinear, 101 .._NoDecoupler, 102 .._Decoupler; recorded only */
    LinMap* StaticMap = nullptr;     /* N over m, already amplified; owned */
    double  Amplify = 0;
    double  xPre = 0;                /* m, where the static characteristic gives the preload */
    double  Preload = 0;             /* N */
    std::vector<double> DynData;     /* columns one after the other: amplitude m, frequency Hz,
                                      * stiffness N/m (amplified), phase rad */
    int32_t nDynRows = 0;
    std::vector<int32_t> GroupFirst; /* first row of each amplitude group */
    std::vector<int32_t> GroupRows;
    std::vector<double>  GroupAmp;   /* m, the amplitude of the group's first row */
    int32_t nGroups = 0;
    double  AmpMax = 0, AmpMin = 0;  /* m */
    LinMap* k1Map = nullptr;         /* N/m over amplitude m; all six owned */
    LinMap* c1Map = nullptr;         /* N s/m */
    LinMap* IMap = nullptr;          /* inertia of the flow */
    LinMap* RMap = nullptr;          /* resistance of the flow */
    LinMap* RdMap = nullptr;         /* resistance of the decoupler path */
    LinMap* CMap = nullptr;          /* N/m, coupling of x and the chamber state */
    int32_t allInertiaFree = 1;
    int32_t allWithInertia = 1;
    double  inertiaThreshold = 0;
    std::vector<double> Hist;        /* m, deflection ring of the shared length L */
    int32_t PeakBin = 0;             /* of the last short spectrum */
    int32_t HistIdx = 0;             /* write index; the ring read upwards runs newest to oldest */
    std::array<double, 128> ShortWin{};
    std::array<double, 64>  LongWin{};
    std::array<std::complex<double>, 128> Spec{};
    double Mean = 0;                 /* m, running mean of the ring */
    double u = 0;                    /* flow */
    double z = 0;                    /* m, chamber state */
    double FrcStatic = 0, FrcDyn = 0, Frc = 0;   /* N, of the last step */
    double PeakMag = 0;              /* of the last amplitude estimate's spectrum peak */
    double Amp = 0;                  /* m, last amplitude estimate */
};

/* Reads the element below prefix (e.g. "Eng.Frc.0.Z") and identifies its parameters; NULL after
 * its own error message (EC_Init). preload (N) is the default of ".Hydromount.Static.Preload". */
tHydromount* Hydromount_New(tInfo* inf, const char* prefix, double preload);
/* Force (N) at deflection l (m) and rate v (m/s), advancing the element by dt (s); allocates
 * nothing. */
double       Hydromount_CalcFrc(tHydromount* hm, double l, double v, double dt);
/* Clears fluid states, mean and history; NULL ignored. */
void         Hydromount_Reset(tHydromount* hm);
/* NULL ignored; the last one also releases the shared analysis tables. */
void         Hydromount_Delete(tHydromount* hm);

/* ---------------- Dynamic stiffness test of the engine mount ---------------- */

/*
 * Drives one element of the engine mount alone with l = A sin(2 pi f t) for every frequency
 * (Hz) and amplitude (mm) and writes per selected component c and amplitude k the model-check
 * file <baseName>_COMP_cc_AMPL_kk with the columns Frequency, DynStiff_Sim (N/mm) and
 * PhaseAngle_Sim (deg). pointNo selects the point element (ignored for GenFrc); comps[c] != 0
 * selects component c. A rigid engine writes the header-only file "DriveUnitMount_rigid".
 * Overwrites l, v, Frc of the element (and a hydromount's states). 0 or -1 (errors logged with
 * testName). Test-run start thread.
 */
int Mount_DynStiffSim(const double* freqs, int nFreqs, const double* amps, int nAmps, double dt,
                      int nSimPeriods, int nEvalPeriods, int pointNo, const int* comps,
                      int nComps, const char* baseName, const char* testName);

#endif
