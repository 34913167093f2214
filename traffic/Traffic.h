/*
 * The traffic simulation: the traffic objects of a test run (vehicles, people, animals, balls,
 * parked and static objects) with their public records, which sensors, the driver, the
 * animation and the couplings read, the look-ups by index, object id and name, the phase
 * functions the application calls, and the traffic lights (traffic/TrfLight.h).
 *
 * Object index convention: wherever a traffic index is stored, an index equal to nObjs names the
 * ego vehicle with its trailers. Object frame: origin at the rear end of the body box at mid
 * width; the centre of mass lies Fr12CoM ahead along x. Orientation matrices are
 * Rz(rz)*Ry(ry)*Rx(rx), row-major.
 *
 * Threads: Traffic_New and Traffic_Delete run in the test-run start and end threads while no
 * model cycle runs and write every record; Traffic_Calc and Traffic_CalcLights run in the main
 * thread's cycle and write the objects' motion and lamps; every reader runs in those threads.
 * Between a test-run end and the next start nObjs and the objects' names and poses stay, so
 * viewers and quantities still show them. No locks.
 */
#ifndef KS_TRAFFIC_TRAFFIC_H
#define KS_TRAFFIC_TRAFFIC_H

#include <cstdint>

#include "base/Model.h"
#include "road/eval/RoadSensorLanes.h"   /* tLaneInfo */
#include "traffic/Contour.h"
#include "traffic/TrfLight.h"

struct tInfo;
struct tRand;
struct tRoad;
struct tLights;

enum { TRAFFIC_NAME_LEN = 9, TRAFFIC_INFO_LEN = 79, TRAFFIC_NATTRIB = 10 };

enum tTrafficObjectKind { TrfObjKind_Movable = 0, TrfObjKind_StatWithName = 1, TrfObjKind_StatNoName = 2 };
enum tTrafficMotionKind {
    TrfMotion_Course = 0, TrfMotion_4Wheel, TrfMotion_2Wheel, TrfMotion_Pedestrian, TrfMotion_Ball
};
enum tTrafficState { TrfState_Hidden = 0, TrfState_Moving, TrfState_Static, TrfState_FreeMotion };
enum { TRAFFIC_DETECT_SENSORS = 0x1, TRAFFIC_DETECT_BOUNDINFO = 0x2 };

/* One traffic object, the record its readers use. What the traffic cycle reads and writes of it
 * every cycle, from State to omega_0 and GCS, lies in six cache lines (the records start on a
 * line), what the pass before the objects' steps reads, from State to t, in the first two. */
struct alignas(64) tTrafficObj {
    int32_t ObjNo;             /* 0 .. nObjs-1 */
    int32_t ObjId;             /* first traffic-object id + ObjNo */
    int32_t RouteObjId;        /* route followed, -1 on a dynamic path */
    int32_t ObjectKind;        /* tTrafficObjectKind */
    int32_t DetectLevel;       /* 0 not detected, 1 detected, 2 relevant target */
    char    Name[TRAFFIC_NAME_LEN + 1];
    char    Info[TRAFFIC_INFO_LEN + 1];
    uint8_t DetectMask;        /* TRAFFIC_DETECT_* */
    double  Width, Height, Length;   /* m, body box */
    double  zOff;              /* m, lower face of the box above the road */
    double  lOff;              /* m, longitudinal offset */
    tContour Envelope;         /* object frame; Radius encloses the box around the origin */
    double  Attrib[TRAFFIC_NATTRIB];
    int32_t RCSClass;          /* -1 unknown, 0 pedestrian .. 8 user 3, -2 invalid */
    double  rInit[3];          /* rad, rx, ry, rz relative to the road */
    double  RotInit[9];        /* Rz*Ry*Rx of rInit, row-major */
    double  sRoadInit, tRoadInit;   /* m, centre of mass */
    double  vInit;             /* m/s */
    int32_t State;             /* tTrafficState */
    int32_t MotionKind;        /* tTrafficMotionKind */
    double  LongVel;           /* m/s */
    double  Tr2Fr0[9];         /* object frame in the global frame, row-major */
    double  t[3];              /* m, object-frame origin, global */
    tContourFace* EnvGlobal;   /* the envelope's faces in the global frame */
    double  LongAcc;           /* m/s^2 */
    double  r[3];              /* rad, roll, pitch, yaw of Tr2Fr0 */
    double  sRoad, tRoad;      /* m */
    double  t2Ref;             /* m, lateral distance to the reference line */
    double  Distance;          /* m, travelled */
    double  LatVel;            /* m/s */
    double  v_0[3], a_0[3];    /* m/s, m/s^2, global frame */
    double  v_1[3], a_1[3];    /* m/s, m/s^2, object frame */
    double  rv[3];             /* rad/s */
    double  omega_0[3];        /* rad/s, global frame */
    double  GCS[3];            /* longitude, latitude (rad), elevation (m) */
    int32_t LinkObjId;
    int32_t LaneIdx;
    int32_t onJunction;
    int32_t JuncObjId, nextJuncObjId;
    double  s2nextJunc, s2lastJunc;   /* m */
    tLaneInfo LaneAct, LaneOnLeft, LaneOnRight;
};

enum { TRFFOLLOW_NLIMITS = 3, TRFFOLLOW_NTARGETS = 2 };

/* The follow slot of an autonomously driving traffic object: its follow model (TrfFollow) and
 * what the object's driver hands it each update. The traffic simulation owns the slot; the
 * follow model's New fills the descriptor, instance and limits, Delete clears them. */
struct tTrfFollowSlot {
    tModelClassDescr Descr;    /* copy of the kind's descriptor; empty without a model */
    void*   Inst;              /* the kind's instance */
    /* limits the kind reports at New */
    double  AccMax;            /* m/s^2 */
    double  DecMax;            /* m/s^2, negative */
    double  DecComf;           /* m/s^2, negative */
    double  DistPreview;       /* m */
    double  TimeReact;         /* s */
    /* inputs of each update, written by the object's driver */
    double  DesrSpd;           /* m/s, desired speed */
    int32_t nSpeedLim;         /* 0..3 */
    struct {
        double v;              /* m/s; entry 0 the current limit, a negative speed none */
        double ds;             /* m, distance to it (not read for entry 0) */
    } SpeedLim[TRFFOLLOW_NLIMITS];
    int32_t nTargets;          /* 0..2 */
    struct {
        int32_t ObjId;
        double  v;             /* m/s */
        double  a;             /* m/s^2 */
        double  ds;            /* m, gap */
    } Targets[TRFFOLLOW_NTARGETS];  /* nearest first */
    int32_t TLId;              /* traffic-light controller to stop at, -1 none */
    double  dDist2TL;          /* m, distance to its stop line, 0 or below none */
    double  AccCapa;           /* m/s^2, acceleration capability of the object */
    double  DecUrgent;         /* m/s^2, urgency deceleration bound (negative) */
};

struct tTraffic {
    int32_t nObjs;             /* "Traffic.N"; quantity "Traffic.nObjs" */
    int32_t Freeze;            /* not 0: Calc and CalcLights do nothing */
    double  TimeOffset;        /* s, added to the objects' time in absolute-time limits */
};
extern tTraffic Traffic;

/* Program start: room for 10 objects. 0. */
int  Traffic_Init(void);
/* Test-run start with the test run and the road: 0, 1 without traffic objects, -1 after the
 * logged failure (everything freed). */
int  Traffic_New(tInfo* inf, tRoad* road);
/* One model cycle (state Simulate): 0, or -1 at the first failing step. */
int  Traffic_Calc(double dt);
/* The coupling that exchanges the traffic states with partner applications, first in every
 * traffic step (negative fails the step): the application registers SimNet's exchange at program
 * start (App_RegisterHooks; main thread, no cycle running). Without one the step goes on alone,
 * and a test run of a SimNet application (SimCore.SimNetId set) warns of it at its start. */
typedef int (*tTrafficCouplingFunc)(void);
void Traffic_SetCoupling(tTrafficCouplingFunc fn);
/* The lamps of every object, after the vehicle control: 0 or -1. */
int  Traffic_CalcLights(double dt);
/* Test-run end: names, kinds, states and poses stay. */
void Traffic_Delete(void);
/* Program end. */
void Traffic_Cleanup(void);

/* Look-ups: NULL or -1 outside the objects of the current test run. */
tTrafficObj* Traffic_GetByIdx(int i);
tTrafficObj* Traffic_GetByObjId(int objId);
int          Traffic_GetIdxByObjId(int objId);
int          Traffic_GetIdxByName(const char* name);
tLights*     Traffic_GetLightsByObjId(int objId);

/* User functions of the "User" manoeuvre kinds, set by user code before a test run (NULL: the
 * object keeps its "LongVel", "LongAcc", "sRoad" or "tRoad" as written from outside). */
typedef double (*tTrfFunc_vUser)(tTrafficObj* obj, int objNo, int longDyn);   /* m/s */
typedef double (*tTrfFunc_dtUser)(double dt, int objNo, int longDyn);          /* m/s^2 or m */
typedef double (*tTrfFunc_yUser)(double dt, int objNo);                        /* m */
void Traffic_SetFunc_vUser(tTrfFunc_vUser f);
void Traffic_SetFunc_aUser(tTrfFunc_dtUser f);
void Traffic_SetFunc_s_abs_User(tTrfFunc_dtUser f);
void Traffic_SetFunc_y_abs_User(tTrfFunc_yUser f);

/* ---- envelope summaries and edge detection of objects with boundary points ---- */
struct tRoadEvalHandle;
struct tTrafficEdgeDetectOpt;

/* The boundary points of a traffic object, the ego vehicle or a trailer, filled for a caller. */
struct tTrafficObjEnvelope {
    int32_t ObjId;             /* in */
    int32_t nPnts;             /* 4 or 6 */
    struct {
        tRoadEvalHandle* Handle;
        double x, y, z;
    } Pnt[6];                  /* rear right, rear left, front left, front right, left, right */
    double  Length, Width, Height, Radius;   /* m */
    double  CoM2Front, Rear2CoM;             /* m */
    double  Q[3];              /* m, reference point */
    double  ex[3], ey[3];      /* body x and y axes */
};

/* Query of Traffic_GetObjEnvelopePath: one boundary point mapped onto a path. */
struct tTrafficEnvelopePath {
    int32_t ObjId;             /* in */
    int32_t PntIdx;            /* in, 0 .. 5 */
    int32_t PathObjId;         /* in */
    int32_t AltPathObjId;      /* in, -1 none */
    double  MaxDist;           /* in, m: the cache is refilled after a longer move */
    int32_t OutPathObjId, ObjType, LaneId, RoadId, LaneLayout;
    double  s, t, RefOffset;   /* m */
    double  Long[3], Lat[3];
};

/* Visibility counts of an object's boundary points (0, 1 or 2). */
struct tTrafficEdgeVis {
    int32_t n[6];
};

/* 0, or -1 for a NULL record, an id that is no traffic object, ego vehicle or trailer, or one
 * without boundary points. */
int  Traffic_GetObjEnvelope(tTrafficObjEnvelope* env);
/* 0 with the output filled, or -1. */
int  Traffic_GetObjEnvelopePath(tTrafficEnvelopePath* q);
/* The counts for an observer at obs (global); opt NULL counts the faces only. 0. */
int  Traffic_EdgeDetect(const tTrafficEdgeDetectOpt* opt, const double obs[3], const tTrafficObjEnvelope* env,
                        tTrafficEdgeVis* vis);

/* The random draws (Traffic_RandNormal and its family). */
#include "traffic/TrafficRand.h"

#endif
