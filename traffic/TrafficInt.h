/*
 * The traffic simulation's private records: the module globals, the private part of every
 * object, the ego vehicle's and trailers' bookkeeping, and the records of the object's path,
 * motion, manoeuvres, boundary points and autonomous driver as far as the module and the object
 * parameters fill them; and the operations the traffic's own files call across each other.
 *
 * Internal to traffic/. Threads as in traffic/Traffic.h: the start and end threads write the
 * records, the main thread's cycle updates the motion; no locks.
 */
#ifndef KS_TRAFFIC_TRAFFICINT_H
#define KS_TRAFFIC_TRAFFICINT_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "numerics/NumUtil.h"   /* tRand */
#include "road/Road.h"           /* tRoadLaneLayout */
#include "traffic/Traffic.h"
#include "traffic/TrafficIFF.h"
#include "route/RouteUtils.h"

struct tInfo;
struct tRoad;
struct tRoadEvalHandle;
struct tRoadPath;
struct tLights;
struct tUDF;

/* n zeroed records of T on T's alignment (the per-cycle records start on a cache line), released
 * with std::free; NULL when out of memory. */
template <class T>
T* Traffic_CallocAligned(size_t n)
{
    static_assert(sizeof(T) % alignof(T) == 0);
    const size_t size = (n > 0 ? n : 1) * sizeof(T);
    void* p = std::aligned_alloc(alignof(T), size);
    if (p)
        std::memset(p, 0, size);
    return static_cast<T*>(p);
}

/* The sine and cosine of a, and atan2(y, x): a zero angle (of either sign) gives itself and 1,
 * and a zero y with x above zero gives y, as the library does, without its call; the roll and
 * pitch of an object on a flat road are zero, and so its heading on a road along x. */
inline void Traffic_SinCos(double a, double* s, double* c)
{
    if (a == 0) {
        *s = a;
        *c = 1;
        return;
    }
    *s = std::sin(a);
    *c = std::cos(a);
}
inline double Traffic_Atan2(double y, double x)
{
    return y == 0 && x > 0 ? y : std::atan2(y, x);
}

enum { TRAFFIC_MAX_DYNPATH = 10, TRAFFIC_MAX_BOUNDPNTS = 6, TRAFFIC_MSG_OBJS = 250 };
/* Most objects of one test run: "Traffic.N" is outside data and sizes two arrays. */
enum { TRAFFIC_MAX_OBJS = 10000 };
/* Most manoeuvres of one object: "Traffic.<i>.Man.N" sizes an array and its reading loops. */
enum { TRF_MAX_MAN = 10000 };

/* Manoeuvre kinds; one numbering over the limit, longitudinal, lateral and superimposed groups. */
enum tTrafficManKind {
    TrfMan_None = 0,
    TrfMan_Limit_t = 1, TrfMan_Limit_tAbs = 2, TrfMan_Limit_s = 3, TrfMan_Limit_sAbs = 4,
    TrfMan_Long_auto = 5, TrfMan_Long_a = 6, TrfMan_Long_aUser = 7, TrfMan_Long_v = 8,
    TrfMan_Long_vUser = 9, TrfMan_Long_vIFF = 10, TrfMan_Long_s = 11, TrfMan_Long_sAbs = 12,
    TrfMan_Long_sAbsUser = 13, TrfMan_Long_sAbsIFF = 14, TrfMan_Long_sAbsPathST = 15,
    TrfMan_Lat_LaneChange = 16, TrfMan_Lat_RouteChange = 17, TrfMan_Lat_FollowPath = 18,
    TrfMan_Lat_y = 19, TrfMan_Lat_yAbs = 20, TrfMan_Lat_yAbsUser = 21, TrfMan_Lat_yAbsIFF = 22,
    TrfMan_Lat_PathST = 23,
    TrfMan_Sup_off = 24, TrfMan_Sup_sinus = 25
};

enum tTrafficTreatAtEnd { TrfTreatAtEnd_Hide = 0, TrfTreatAtEnd_FreezePos, TrfTreatAtEnd_FreezeVel };

/* Object classes of "ObjectClass". */
enum tTrafficObjClass {
    TrfClass_Unknown = -1, TrfClass_Toy = 0, TrfClass_Animal, TrfClass_People, TrfClass_Bicycle,
    TrfClass_Motorcycle, TrfClass_Car, TrfClass_Van, TrfClass_Caravan, TrfClass_Bus, TrfClass_Coach,
    TrfClass_Truck, TrfClass_TruckSemi
};

/* One part of a path with time and speed profile: a plane curve in route coordinates between two
 * points, its arc-length parameterisation and its speed profile over time. */
struct tPathSTPart {
    double  L;                 /* curve parameter range: the chord length */
    double  S;                 /* arc length */
    double  u0, sigma0;        /* summed curve parameter and arc length at the part's start */
    double  cs[6], ct[6];      /* s(u), t(u): c0 .. c5 */
    double  tStart, T;         /* s, start time and duration */
    double  vs, ve;            /* m/s */
    double  p0[2], p1[2];      /* start and end point s, t */
    double  cu[8];             /* u(sigma): c0 .. c7 */
    double  prof[6];           /* arc length over time, tTrafficQuintic order c5 .. c0 */
    int32_t Standstill;
};

/* A path with time and speed profile of one manoeuvre. */
struct tPathST {
    int32_t Abs;               /* absolute route coordinates */
    int32_t nParts;
    tPathSTPart* Parts;        /* nParts (heap, owned) */
    tPathSTPart Ramp;          /* absolute trajectories only */
    double  p0[2], p1[2];      /* first and second point s, t */
    double  v0, v1;            /* m/s, scaled speeds at the first and second point */
    double  Yaw0, Yaw1;        /* rad */
    double  Curv0, Curv1;      /* rad/m */
    double  StartS, StartT;    /* m, the object's position at the manoeuvre start (relative) */
    double  TotalTime;         /* s */
    double  RampTime;          /* s */
    double  LimitTime;         /* s, the manoeuvre's limit */
    double  tPrev;             /* m, previous lateral value */
};

/* One superimposed sine motion of a manoeuvre. */
struct tTrafficManSup {
    int32_t Kind;              /* TrfMan_Sup_* */
    int32_t Init;
    double  Pos;               /* m, current superimposed position */
    double  Amp;               /* m */
    double  Period;            /* s */
    double  Omega;             /* rad/s, 2 pi / Period, 0 for a zero period */
    double  Phase[3][4];       /* phase end, angular rate, offset, amplitude */
};

/* One manoeuvre of an object's list (zero-filled when the list is made). What every update of
 * the current manoeuvre reads (its kinds, limit, set-up flags, end flags, visibility and the
 * superimposed motions' kinds) comes first, in the record's first lines; the kinds' own data
 * follow. */
struct tTrafficMan {
    int32_t LimitKind;         /* TrfMan_Limit_* */
    double  LimitValue;        /* s or m; 1e99 unlimited */
    tUDF*   EndCond;           /* compiled end condition, NULL none */
    int32_t LongDyn;           /* TrfMan_Long_* */
    int32_t LongInit;
    int32_t LatDyn;            /* TrfMan_Lat_* */
    int32_t LatInit;
    int32_t Visib;             /* 0 hides the object */
    int32_t RoadEvalST;        /* 0 route coordinates, 1 at the centre of mass, 2 at the rear axle */
    int32_t InputEnd;
    int32_t Reached;           /* the longitudinal target is reached */
    double  aAuto;             /* m/s^2 */
    tTrafficManSup LongSup, LatSup;
    double  vTrg;              /* m/s, "v" */
    double  aV, vStartV;       /* m/s^2, m/s */
    struct {
        int32_t RelTime, Filter;
        double  t0;            /* s */
        double  Rate;
        double  T1, T2;        /* s */
    } vIFF;
    double  aMan;              /* m/s^2, "a" and "aUser" */
    double  vDes;              /* m/s, "auto" */
    double  c[5];              /* quintic of "s" and "s_abs": c5 .. c1 */
    double  vEnd;              /* m/s */
    double  sTrg;              /* m, "s" and "s_abs" */
    struct {
        int32_t RelTime, Filter, YawChan;
        double  t0;            /* s */
        double  s, Yaw;        /* m, rad, filtered */
        double  Rate[2];
        double  T1, T2;        /* s */
    } sIFF;
    tPathST PathST;
    double  cy[5];             /* lateral quintic c5 .. c1 */
    double  vyEnd;             /* m/s */
    double  yTrg;              /* m, "y" and "y_abs" */
    double  yUserPrev;         /* m */
    double  CosAmp, CosRate;   /* half amplitude (m) and rate (1/m) of a transition over distance */
    double  yCosPrev;          /* m, previous target of that transition */
    struct {
        int32_t RelTime, Filter;
        double  t0;            /* s */
        double  y, yPrev;      /* m */
        double  Rate;
        double  T1, T2;        /* s */
    } yIFF;
    struct {
        int32_t NewPath;       /* 1 "new": onto the target lane's own path */
        int32_t nLanes;        /* relative change, positive to the left */
        int32_t DrivingOnly;   /* count driving lanes only */
        int32_t Abs;           /* absolute change to Side/LaneNo */
        int32_t Side;          /* 1 right */
        int32_t LaneNo;
    } Lane;
    struct {
        int32_t Mode;          /* 0 route followed, 1 route not followed, 2 dynamic path */
        int32_t RouteIdx, RouteObjId;
        int32_t nIds;
        int32_t Ids[TRAFFIC_MAX_DYNPATH];
    } Path;
    struct {
        double  c[5];
        double  A;             /* m; -1 once switched off */
        double  tSeg, TSeg;    /* s, segment time and duration */
    } Follow;
    void*   Buffer;            /* the manoeuvre's own data (heap, owned), NULL none */
};

/* Values the motion step shows in the optional "Traffic-Motion" quantities. */
struct tTrafficMotionQuants {
    double Radius, Curvature, ay;                      /* m, 1/m, m/s^2 */
    double SteerAng_I, SteerAng_PC, SteerAng_CAng;     /* rad */
    double BetaAng, CourseAng;                         /* rad */
    double SteerVel;                                   /* rad/s */
    double CoM_v, CoM_sRoad, CoM_tRoad;                /* m/s, m, m */
    double CoM_t_0[3], CoM_v_0[3];                     /* m, m/s */
    double Course_vLong, Course_vLat, Course_tRoad_corr;
    double Course_rz_corr, Course_rz_corr_I, Course_rz_corr_PC;   /* rad */
    double Marker_sRoad, Marker_tRoad, Marker_yDiff, Marker_yDiff_off;   /* m */
    double Marker_CourseAng;                           /* rad */
    double PathST_sRoad_trg_CoM, PathST_sRoad_trg_RA, PathST_tRoad_trg_RA;   /* m */
    double PathST_YawAng_trg, PathST_LongVel_RA;       /* rad, m/s */
    double RollVel, PitchVel;                          /* rad/s */
    double sCtrl_fac, sCtrl_fac_vst, sCtrl_fac_I, sCtrl_v_trg, sCtrl_s_trg, sCtrl_x_diff;
};

/* The rolling ball: a rigid sphere on a compliant contact. */
struct tTrafficBall {
    double zMin;               /* m, lowest road z minus 10 */
    double r;                  /* m, radius */
    double mInv;               /* 1/kg */
    double IInv;               /* 1/(kg m^2), thin spherical shell */
    double c_n;                /* N/m^e_n */
    double d_n;                /* N s/m^(e_n+1) */
    double e_n;
    double mu;
    double mu_d;               /* N s/m, slip-speed limit of the friction force */
    double pmax;               /* m, largest penetration used */
    double cAir;               /* kg/m, pi/2 r^2 rho */
    double d_roll;             /* N m s */
    double pos[3];             /* m, centre, global */
    double ang[3];             /* rad, rx, ry, rz */
    double v[3];               /* m/s */
    double omega[3];           /* rad/s, global */
    double vOut[3];            /* m/s */
    double angRate[3];         /* rad/s */
    double acc[3];             /* m/s^2 */
    double alpha[3];           /* rad/s^2 */
    double F[3];               /* N, contact plus drag */
    double T[3];               /* N m, about the centre */
};

/* One kinematic snapshot of an object. */
struct tTrafficKinSnap {
    /* the runs of even length first: each pair of values the interpolation takes at once then
     * lies on 16 bytes, which its arithmetic reads straight from memory */
    double v_0[3], a_0[3];     /* m/s, m/s^2, global */
    double v_1[3], a_1[3];     /* m/s, m/s^2, object frame */
    double rv[3];              /* rad/s */
    double omega_0[3];         /* rad/s */
    double r[3];               /* rad */
    double t[3];               /* m */
};

/* The motion and manoeuvre state of a movable or free-motion object. An interpolating cycle reads
 * its first line and the previous snapshot with the gradient, six lines from Snap[1] on (the
 * record starts on a line, traffic.Motions). */
struct alignas(64) tTrafficMotion {
    int32_t Started;           /* the manoeuvre list has started */
    int32_t Standing;          /* the object stands for good (no speed, no manoeuvre, frozen) */
    int32_t nMan;
    tTrafficMan* Man;          /* nMan (heap, owned) */
    int32_t ManNo, ManNoReq;   /* requested manoeuvre ("ManNo") and its pending copy */
    int32_t ManIdx, ManExec;   /* current manoeuvre, the one executed last cycle; -1 none */
    int32_t WrapSAbs;          /* an "s_abs" target beyond the end of a closed route */
    int32_t IndReq;            /* indicator request */
    int32_t MergeReq, TurnReq; /* the autonomous driver's indicator requests: merge and turn */
    int32_t ForcedInd;         /* not 0: the indicator the autonomous driver shows */
    struct {
        int32_t v, sRoad, tRoad, Yaw;   /* file-input channels, -1 none */
        int32_t x, y, z, rx, ry, rz;
    } IFF;
    struct {
        double P, I, D, PT2_s1, PT2_s2;
    } sRouteCtrl;
    int32_t TreatAtEnd;        /* tTrafficTreatAtEnd */
    tUDF*   StartCond;         /* start condition of the list, NULL none */
    double  v;                 /* m/s, speed */
    double  vLat, aLat;        /* m/s, m/s^2, commanded lateral motion */
    double  Curv;              /* 1/m, of the last applied road result */
    double  Friction;
    double  DistStep;          /* m, distance moved in the last step */
    double  CoM[2][3];         /* m, centre of mass: current, previous */
    double  Axes[9];           /* body x, y, z axes (rows) */
    double  CourseAng, MarkerCourseAng;   /* rad */
    double  MarkerPos[3];      /* m */
    alignas(64) tTrafficKinSnap Snap[2];   /* current, previous */
    tTrafficKinSnap Grad;      /* current minus previous snapshot; beside them for the interpolation */
    struct {
        double Time;           /* s, object time at the start */
        double Distance, sRoad, tRoad;   /* m */
        double LongVel;        /* m/s */
    } ManStart;
    double  Mass;              /* kg */
    double  SteerAng, Roll_X, Pitch_X;   /* rad */
    tRoadEvalHandle* MarkerHandle;       /* single-track marker road handle */
    tTrafficBall* Ball;
    struct {
        int32_t Active;
        double  inv_s_filter;  /* 1/m */
    } Smooth_xuv;
    struct {
        int32_t Active;
        double  p, i, d;       /* yaw correction controller */
        double  PT2_t1, PT2_t2;
    } Smooth_tRoad;
    struct {
        int32_t Active;
        double  s_filter;      /* m */
    } Smooth_RotAng;
    /* single-track model */
    double  OverhangFront, OverhangRear;   /* m */
    double  lf, lr, L;         /* m, front and rear axle to the centre of mass, wheelbase */
    double  Fr12Mar_forw, Fr12Mar_backw;   /* m, markers relative to the centre of mass */
    double  Cf, Cr;            /* N/rad */
    double  I[3], invI[3];     /* kg m^2, 1/(kg m^2) */
    double  C_roll, D_roll;    /* Nm/rad, Nms/rad */
    double  C_pitch, D_pitch;
    struct {
        double  Ang_max;       /* rad */
        double  AngVel_max;    /* rad/s */
        double  p, i, d;
        double  VelLimStr2ST;  /* m/s */
        int32_t PilotOn;
        double  PT2_s1, PT2_s2;   /* m */
    } SteerCtrl;
    /* derived constants of the single-track model */
    double  L_sinAngMax;       /* m, L/sin(Ang_max) */
    double  L_Cf_Cr;           /* L*Cf*Cr */
    double  Cr_lr_Cf_lf;       /* Cr*lr - Cf*lf */
    double  Cf_Cr_L2;          /* Cf*Cr*L^2 */
    /* ---- the object step's own state ---- */
    double  vSup, wSup;        /* m/s, superimposed longitudinal and lateral speed */
    double  aC;                /* m/s^2, acceleration of the commanded speed */
    double  ManTime, ManDist, ManAdv;   /* elapsed time (s), distance and route advance (m) */
    double  vStart;            /* m/s, speed at the manoeuvre start */
    double  PrevT[3], PrevV0[3], PrevR[3];   /* of the last update */
    double  RawR[3], RCorr[3]; /* raw Euler angles of the last update, their 2 pi corrections */
    /* the last sine and cosine the pose took of a pitch and of a yaw angle, with the bits of the
     * angles they belong to: read again while the angles are the same */
    double  RotSC[4];          /* sin and cos of the pitch, sin and cos of the yaw */
    uint64_t RotSCOf[2];       /* the bits of the two angles */
    int     RotSCSet;          /* RotSC holds */
    double  Psi, YawRate;      /* rad, rad/s, single-track model */
    /* route-position controller */
    double  sCtrlDir;          /* -1 decelerating, else 1 */
    double  sCtrlZ;            /* rate of the distance filter */
    double  sCtrlPrevDist, sCtrlPrevS;   /* m */
    double  sPrev;             /* m, previous position of "s_abs_User" and "s_abs_IFF" */
    /* steering controller */
    double  TrgPrev[3];        /* m, target point of the last call */
    double  yRawPrev;          /* m */
    double  LmPrev;            /* m */
    double  PilotW, PilotWRate;          /* rad/s, filtered heading rate and its rate */
    double  CAngLag;           /* rad, lagged course-angle steering term */
    double  rzPCRate;          /* rate of the curvature pre-control filter */
    /* absolute motion */
    int32_t FirstStepAbs, RATarget, YawTarget;
    double  AbsPrev[3];        /* m, last target point */
    double  AbsDir[3];         /* target direction memory */
    double  AbsAng;            /* rad, filtered angle between body and target direction */
    tTrafficMotionQuants Q;
};

/* The elements a walk along a dynamic path visits (the autonomous driver's lane-change point
 * and distance searches), kept for the path it was walked on: a function of the road (and the
 * link list made from it at the start) and the path's ids only, walked again when either
 * differs. */
struct tDynPathWalk {
    const tRoad* Road;         /* NULL: never walked */
    int32_t n;
    int32_t nPoints;           /* lane-change points on the visited links in their directions */
    int32_t Ids[TRAFFIC_MAX_DYNPATH];
    int32_t nVisits;
    struct {
        int32_t k;             /* element index */
        int32_t Link;          /* its parent link */
        int32_t Dir;           /* its direction on the link */
        double  Run;           /* m, the walk's running distance there */
    } Visit[TRAFFIC_MAX_DYNPATH];
};

/* The object's choice of road description. */
struct tTrafficPathSel {
    /* the pass before the steps reads these: its first cache line in the object's record */
    int32_t PathMode;          /* 0 route followed, 1 route not followed, 2 dynamic path */
    int32_t RouteIdx;
    int32_t RouteObjId;
    int32_t nDynPath;          /* "DynPath.N" */
    double  xRoad[3];          /* unsmoothed road x axis */
    tRU_Route2DynPath* DynPath;
    const tRoadPath* CurElem;  /* element of the last evaluation, NULL none */
    tRoadEvalHandle* Handle;
    int32_t DynPathIds[TRAFFIC_MAX_DYNPATH];
    /* the inputs of the route window's last update, in the ids' line: the next update is due
     * when they change or an update step of the object ran since (it may change the window) */
    int32_t WinKept;           /* 1: the window holds the update of WinS and WinV */
    double  WinS, WinV;        /* m, m/s */
    int32_t RandCont;          /* the dynamic path is extended by random choice */
    int32_t Stop;              /* the continuation chose no turn */
    int32_t FollowPath;        /* "FollowPath" wanders on the dynamic path */
    double  DynPathLen[TRAFFIC_MAX_DYNPATH];    /* m, travelled on each element */
    double  DynPathEntry[TRAFFIC_MAX_DYNPATH];  /* m, path s where each element is entered */
    double  DynPathExit[TRAFFIC_MAX_DYNPATH];   /* m, and left */
    double  sLeave;            /* m, road s at which the first element is left */
    double  LookAhead;         /* m, connections nearer than this on the first element are passed */
    int32_t nGSCalls;          /* global road searches */
    tDynPathWalk Walk;         /* the last walk along the dynamic path */
    int32_t DirPiece;          /* reference-line piece of the last direction (first element or route) */
};

/* The common result of every road evaluation of an object: each writes every field (zeros where
 * it fails), a dynamic path's and an extended route's all but the lane entries past the layout's
 * counts. */
struct tTrafficRoadEval {
    double  P[3];              /* m, global point */
    double  Normal[3];
    double  Long[3];           /* along the route or path */
    double  Lat[3];            /* to the left */
    double  s, t;              /* m */
    double  RefOffset;         /* m, lateral offset of the route or path from the reference line */
    double  Border[2];         /* m, to the left and the right road border */
    double  Curv;              /* 1/m */
    double  VCurv;             /* as the road evaluation delivers it */
    double  Friction;
    double  Grade, Slope;
    double  s2nextJunc, s2lastJunc;   /* m, extended results only */
    int32_t onJunction;
    int32_t LinkObjId, JuncObjId, nextJuncObjId;
    int32_t Class;             /* 0 off road, 1 lanes or junction, 2/3 left/right margin */
    tRoadLaneLayout Lanes;     /* read by its counts (the entries past them may be left) */
    const tRoadPath* Elem;     /* path or route element holding the point, NULL none */
};

/* One cached mapping of a boundary point onto a path. */
struct tTrafficBoundPntPath {
    int32_t PathObjId;
    int32_t ObjType;           /* 1002 lane path, 1003 user path, 1004 connection path */
    int32_t LaneId;            /* -1 unless a lane path */
    int32_t RoadId;            /* link of the result */
    int32_t LaneLayout;        /* lane index of the result's lane layout */
    double  s, t;              /* m */
    double  RefOffset;         /* m */
    double  Long[3], Lat[3];
};

/* The road data of a boundary point from its road evaluation. */
struct tTrafficBoundRoad {
    int32_t OnJunction;
    int32_t DirSign;           /* +1 the distances below run along increasing link s, -1 against
                                * it (the heading's sign where the evaluation took one) */
    int32_t LinkObjId, JuncObjId, LaneId;
    double  s, t;              /* m, link s and t */
    double  s2lastJunc, s2nextJunc;   /* m, along DirSign */
};

/* One mapping of a boundary point onto the path an autonomous driver's horizon takes through a
 * junction. */
struct tTrafficBoundDrvPath {
    int32_t PathObjId;
    double  t, s;              /* m, lateral offset and path s */
};
enum { TRAFFIC_MAX_DRVPATHS = 100 };

/* The cached mappings of one boundary point onto paths (Traffic_GetObjEnvelopePath), and the
 * autonomous drivers' own of this cycle (AutoDrv_TargetsAhead: emptied with the point's Valid
 * flag, so when the point moved; a full one skips the point). */
struct tTrafficBoundPathCache {
    int32_t n;                 /* entries of OnPath */
    double  Pos[3];            /* m, where OnPath was filled */
    tTrafficBoundPntPath* OnPath;   /* nPathMax entries (heap, owned) */
    int32_t nDrv;              /* entries of Drv */
    tTrafficBoundDrvPath* Drv;      /* TRAFFIC_MAX_DRVPATHS entries (heap, owned); NULL on a road
                                     * without junctions */
};

/* The boundary points of an object, the ego vehicle or a trailer. Order: 0 rear right, 1 rear
 * left, 2 front left, 3 front right, 4 middle of the left side, 5 of the right side.
 * Every cycle's update reads and writes the first two cache lines and each point's P and Valid,
 * which lie inside one line each (the record starts on a line, Traffic_BoundInfoNew): at 1000
 * objects a record is gone from the core's cache by its next cycle, so each line it touches is
 * a miss. */
struct alignas(64) tTrafficBoundInfo {
    int32_t Init;              /* set after the first full update */
    int32_t nPnts;             /* 6 for a length of at least 6 m, else 4 */
    int32_t GridSlot;          /* traffic index + 1 in the detection grid, 0 none (the ego parts) */
    int32_t ObjId;
    double  xRear, Length, HalfWidth;   /* m */
    double  Q[3];              /* m, reference point (rear end, mid width), global */
    double  ex[3], ey[3];      /* body x and y axes, global */
    double  RoadDir[2];        /* x, y of the road's longitudinal axis at the first full update */
    double  Radius;            /* m */
    struct {
        tTrafficBoundRoad Road;
        double  P[3];          /* m, global */
        int32_t Valid;         /* road data evaluated since the last move */
        int32_t RoadFound;     /* the evaluation reported lanes or a junction */
        tRoadEvalHandle* Handle;
    } Pnt[TRAFFIC_MAX_BOUNDPNTS];
    double  Height;            /* m */
    tTrafficBoundPathCache OnPath[TRAFFIC_MAX_BOUNDPNTS];
    int32_t InSlot;            /* made in a slot of traffic.Bounds, not allocated */
};

/* Edge-detection options. */
struct tTrafficEdgeDetectOpt {
    int32_t Active;
    double  Dim2DistRatio2;    /* Dim2DistRatio squared */
    double  TanAspect;         /* tan(AspectAngle) */
    double  TanAspectCompl;    /* tan(90 deg - AspectAngle) */
};

struct tLaneChangePoint;
struct tEHorizon;

/* The autonomous driver of an object (traffic/AutoDrv.h has its operations); a slot of
 * traffic.Drivers, starting on a line. */
struct alignas(64) tAutoDrv {
    tEHorizon* Horizon;        /* owned */
    int32_t EH_nRoadEval;
    int32_t EH_nP;
    int32_t CollisionWithId;   /* traffic index (nObjs: the ego), -1 none */
    int32_t VelLim4ObjClass;
    double  UpdInterval;       /* s, -1 every cycle */
    double  tSinceUpd;         /* s */
    double  AxTgt;             /* m/s^2, output */
    double  AxStart, AxNext, AxSlope;
    double  AccLatMax;
    double  AccMax, DecMax, DecComf;
    double  LatVelFac;         /* s */
    double  Cautious;
    double  DistPreview, DistPreviewMin;   /* m */
    double  DesrSpd;           /* m/s */
    double  sFront, sRear;     /* m */
    double  range;             /* m */
    double  Front[3];          /* m, middle of the front end */
    int32_t TurnIndHold;
    double  VelSign_vTrg;      /* m/s, -1 none */
    int32_t TrgId;             /* traffic index, -1 none */
    double  dDist;             /* m, -1 none */
    tTrfFollowSlot Follow;     /* limits, targets and the light stop go to the follow model here */
    int32_t TLStopping;        /* 1 + index of the light the object began to stop for, 0 none */
    int32_t ModeMask;
    struct {
        int32_t State;
        int32_t TrgId;
        double  s2Ref, vTrgRef;   /* m, m/s */
    } PathOL;
    const tLaneChangePoint* MergePoint;
    int32_t MergeEntry;
    int32_t nGap;
    int32_t GapIds[10];
    double  sToZone;           /* m */
    struct {
        double  PCtrlSpd, ICtrlSpd;
        double  DecMax, DecMax09;   /* m/s^2, negative */
        double  AccMax;
        double  sBuildUp, vMin;     /* m, m/s */
        double  vTrg;               /* m/s, filtered */
        double  Filt, sStamp;       /* filter state (120 idle), distance stamp (m) */
        double  AxTgt;              /* m/s^2 */
        double  vTrg_raw;           /* m/s */
        double  Int;                /* integrator */
    } CPV;
    struct {
        double  a, ad;              /* m/s^2, m/s^3: the lag's state */
        double  AxMin, AxMax, AxDrag;   /* m/s^2 */
        double  mInv, W;            /* 1/kg, N */
        double  Pmax;               /* W */
        double  fx;
        double  cAir;
        double  c0, c1, c2;
        double  tBuildUp, PT2_t1, PT2_t2;   /* s */
    } LVD;
    double  Mass;              /* kg */
    double  dtLogic;           /* s, time step of the last logic evaluation */
    double  AxCmd;             /* m/s^2, the LVD's input of this cycle */
};

/* The cycle's reads come first: at 1000 objects a record is gone from the core's cache by the
 * object's next cycle, so every line a cycle touches is a miss. The first line holds all an
 * interpolating cycle reads, the path selection's first line what the pass before the steps
 * reads (the arrays of these records start on a line, Traffic.cpp). */
struct alignas(64) tTrafficObjPriv {
    tTrafficMotion*    Motion;      /* movable and free-motion objects */
    tAutoDrv*          AutoDrv;
    tTrafficBoundInfo* BoundInfo;
    double  Time;              /* s, the object's own time */
    double  invN;              /* 1/nCycUpd */
    double  PathVel;           /* m/s, speed along the path */
    int32_t nCycUpd;           /* cycles per update */
    int32_t UpdCount;          /* cycles to the next update */
    int32_t nCycleOffset;      /* cycles before the first update */
    int32_t OffsCount;         /* cycles of the offset passed */
    /* the updates' own */
    double  LastUpd;           /* s, object time of the last update */
    double  dtU, dtUInv;       /* s, 1/s, time since the update before (0: 1/dtU 0) */
    double  LatVel;            /* m/s */
    double  Fr12CoM;           /* m, origin to the centre of mass */
    double  hc;                /* m, box centre above the road: Height/2 + zOff */
    tLights*           Lights;      /* classes above Bicycle */
    int32_t AdaptRate;         /* the update interval follows the speed */
    int32_t ObjectClass;       /* tTrafficObjClass */
    double  RoadFr[9];         /* road frame, row-major */
    double  CoM2Front;         /* m, Length - Fr12CoM */
    double  Fr12CoM_b;         /* m, Length - (Length - Fr12CoM) */
    double  dtUpd;             /* s, update period */
    tRand   Rand;              /* seeded with "RandomSeed" */
    int32_t Lighting;          /* "Lighting" */
    alignas(64) tTrafficPathSel PathSel;
};

struct tTrafficEgoPart {
    tRU_Route2DynPath* DynPath;
    int32_t nDynPathIds;
    int32_t DynPathIds[TRAFFIC_MAX_DYNPATH];
    double  Extent;            /* m */
    double  Radius, Width, Length, Height;   /* m */
    double  xRear;             /* m, x of the outer skin's rear end */
    tTrafficBoundInfo* BoundInfo;
};

/* Lane-change points of a link: one list per direction (index 0 direction +1, 1 direction -1). */
enum { LCP_MAX_ENTRIES = 20 };
struct tLaneChangePoint {
    double  Pos;               /* m, link position where the paths meet */
    double  Friction;
    double  vLimit;            /* m/s, -1 none */
    double  Slope;             /* rad */
    int32_t nEntries;
    struct {
        int32_t PathObjId;
        int32_t Continues;     /* 1 the path continues, 0 it ends here */
        int32_t MergeDir;      /* lane-code difference towards the continuing lane, 0 run together */
        double  ZoneStart;     /* m, link position where the merge zone begins */
    } E[LCP_MAX_ENTRIES];
};
struct tTrafficLinkInfo {
    int32_t ObjId;
    int32_t nPnts[2];          /* direction 1, -1 */
    int32_t nAlloc[2];
    tLaneChangePoint* Pnts[2]; /* (heap, owned by the lane-change points) */
};

struct tTrafficPriv {
    double  dtHalf;            /* s */
    int32_t GCSActive;
    int32_t StatObjOldQuants;
    int32_t CalcGlobalSearchCalls;
    int32_t UpdateEnvOnlyNearEgo;
    int32_t LatAnticipation;
    int32_t UnderSampling;
    int32_t nPathMax;
    int32_t nAlloc;
    int32_t nLinks;
    tTrafficObj*     Objs;
    tTrafficObjPriv* ObjsPriv;
    tTrafficMotion*  Motions;  /* one a slot of Objs, in index order (a movable object's Motion
                                * points to its own): the cycle's passes walk them in memory order */
    tTrafficBoundInfo* Bounds; /* one a slot, in index order: a traffic object's BoundInfo */
    tAutoDrv* Drivers;         /* one a slot, in index order: a traffic object's AutoDrv */
    size_t  ObjsBytes;         /* the region holding the five arrays above (Traffic.cpp) */
    char*   Blocks;            /* the run's region of the blocks beside the records (Traffic_BlockAlloc) */
    size_t  BlocksBytes, BlocksUsed;
    tTrafficLinkInfo* LinkInfo;
    int32_t* LinkIdxById;      /* a link's index in LinkInfo by its object id - LinkIdBase, -1 none
                                * (heap, with LinkInfo; nLinkIds entries, the span of the link ids) */
    int32_t  LinkIdBase;
    int32_t  nLinkIds;
    tTrafficEdgeDetectOpt* EdgeDetectOpt;
    tTrafficEgoPart Ego[3];    /* ego vehicle, trailer 1, trailer 2 */
    int32_t BoundActive;       /* boundary points, link info and route windows are kept */
    int32_t nBound;            /* boundary-info records made */
};
extern tTrafficPriv traffic;

/* ---- traffic module (Traffic.cpp) ---- */
void Traffic_Free(int keep);
int  Traffic_PublishAnim(void);
void Traffic_DeclObjQuants(int i, int real, int dummy);
/* slot not NULL: the record is made there (a traffic object's slot of traffic.Bounds), else
 * allocated; either goes with Traffic_BoundInfoDelete. */
tTrafficBoundInfo* Traffic_BoundInfoNew(int objId, tRoad* road, double xRear, double length, double width,
                                        double height, double radius, const char* name,
                                        tTrafficBoundInfo* slot = nullptr);
void Traffic_BoundInfoDelete(tTrafficBoundInfo* b);
/* A zeroed block of the run's region, on a cache line, NULL without room there (the caller then
 * takes the heap). What an object's update reads beside its records (its path's road handle, its
 * manoeuvre list, its driver's horizon and follow model, the corners' road handles) is made there
 * in the order the objects are made: on small pages each such block took page translations of its
 * own. A run of fewer than 128 objects has no region (its blocks fit the heap's small pages). The
 * region goes with Traffic_Free, after every record that holds a block. */
void* Traffic_BlockAlloc(size_t bytes);
/* n zeroed records of size bytes: in the run's region where it has room, else calloc'd; either
 * goes with Traffic_BlockFree (which leaves a block of the region to the region). */
void* Traffic_BlockCalloc(size_t n, size_t size);
void  Traffic_BlockFree(void* p);
/* p lies in the run's region. */
bool  Traffic_BlockOwns(const void* p);
/* A road handle in the run's region where it has room, else on the heap; either goes with
 * Traffic_RoadHandleDelete. */
tRoadEvalHandle* Traffic_RoadHandleNew(tRoad* road, int bumpMask, int outFlags, const char* owner);
void Traffic_RoadHandleDelete(tRoadEvalHandle* h);
tRoadEvalHandle* Traffic_AutoRoadHandleNew(tRoad* road, int routeIdx, int follow, int flags, const char* name);

/* ---- object parameters (TrafficParam.cpp) ---- */
int  Traffic_ReadObjClass(tInfo* inf, int i);
int  Traffic_ReadObjParams(tInfo* inf, tRoad* road, int i);
int  Traffic_CheckStartPos(tTrafficObjPriv* priv, double* s, const char* name, const char* suffix);
/* Rz(rz)*Ry(ry)*Rx(rx), row-major; sc not NULL: the sine and cosine of r[1], then of r[2]. */
void Traffic_RotZYX(const double r[3], double R[9], double sc[4] = nullptr);
/* The same from the angles' sines and cosines: sin rx, cos rx, sin ry, cos ry, sin rz, cos rz. */
void Traffic_RotZYXOf(const double sc[6], double R[9]);

/* ---- road coupling (TrafficRoad.cpp) ---- */
/* Evaluates the selection at in (mode 0 at s/t, 1 and 2 at xyz with s as hint) into out; handle
 * NULL: the selection's own; ext: the extended route result. The road library's result. */
int  Traffic_PathEval(tTrafficPathSel* sel, tRoadEvalHandle* handle, int mode, int ext, const tTrafficRoadEval* in,
                      tTrafficRoadEval* out);
int  Traffic_PathEvalExt(tTrafficPathSel* sel, int mode, const tTrafficRoadEval* in, tTrafficRoadEval* out);
/* 0, or -1 when the result jumps more than half an open route's length. */
int  Traffic_ApplyRoadEval(tTrafficObj* obj, tTrafficObjPriv* priv, const tTrafficRoadEval* res);
/* After a move by delta: the distance, the road under the centre of mass applied, the centre
 * of mass at the road's height; 0 or -1. */
int  Traffic_RoadUnder(tTrafficObj* obj, tTrafficObjPriv* priv, double delta);
void Traffic_DynPathExtend(tTrafficObj* obj, tTrafficObjPriv* priv);
void Traffic_ManEnd(tTrafficObj* obj, tTrafficObjPriv* priv, int hide);
int  Traffic_GetGSCalls(const tRoadEvalHandle* handle);
/* The route list's entry of the selection's route, NULL none: the one its window's handle keeps
 * for that route (the list stays as it is for the run), else looked up (the step of every object
 * on a route asks for it twice). */
const tRU_Route* Traffic_RouteOf(const tTrafficPathSel& sel);

/* ---- start placement (TrafficStart.cpp) ---- */
int  Traffic_StartPose(tInfo* inf, int i);

/* ---- ball (TrafficBall.cpp) ---- */
int  Traffic_BallParamsRead(tInfo* inf, int i, tTrafficBall* ball);
void Traffic_BallStart(tTrafficObj* obj, tTrafficObjPriv* priv, tTrafficBall* ball);
int  Traffic_BallMotion(tTrafficObj* obj, tTrafficObjPriv* priv, double dt);

/* ---- manoeuvres (TrafficMan.cpp) ---- */
int  Traffic_ReadManeuvers(tInfo* inf, int i, double speedFac);

/* ---- lane and path changes (TrafficLaneChange.cpp) ---- */
int    Traffic_SetDynPath(int i, int n, const int32_t* ids, int report);
double Traffic_LaneChangeTarget(tTrafficObj* obj, tTrafficObjPriv* priv, const tTrafficMan* man);
int    Traffic_PathChange(tTrafficObj* obj, tTrafficObjPriv* priv, const tTrafficMan* man);
void   Traffic_DynPathUpdateMoving(tTrafficObj* obj, tTrafficObjPriv* priv);

/* ---- transition profiles (TrafficProfile.cpp) ---- */
/* c5 .. c0 of a quintic, p(x) = c5 x^5 + .. + c0. */
struct tTrafficQuintic {
    double c[6];
};
/* p(0) = 0, p'(0) = vs, p''(0) = as, p(T) = d, p'(T) = ve, p''(T) = 0; c0 untouched. A duration
 * not above 0 gives no polynomial: c5 .. c1 are 0 and -1 is returned, else 0. */
int    Traffic_QuinticCoef(double vs, double ve, double as, double T, double d, tTrafficQuintic* out);
/* The same from p0 to p1 with c0 = p0. */
int    Traffic_QuinticCoefOffs(double vs, double ve, double as, double T, double p0, double p1,
                               tTrafficQuintic* out);
double Traffic_QuinticEval(const tTrafficQuintic* q, double x);
double Traffic_QuinticRate(const tTrafficQuintic* q, double x);
/* The duration of a manoeuvre from its limit (time or distance); 0 without a limit. */
double Traffic_ManDuration(tTrafficObj* obj, tTrafficObjPriv* priv, const tTrafficMan* man);
void   Traffic_LatTransStart(tTrafficObj* obj, tTrafficObjPriv* priv, tTrafficMan* man);
void   Traffic_SinusStart(tTrafficObj* obj, tTrafficObjPriv* priv, tTrafficMan* man, int longitudinal);
void   Traffic_PathSTStart(tTrafficObj* obj, tTrafficObjPriv* priv, tTrafficMan* man);

/* ---- longitudinal motion (TrafficLong.cpp) ---- */
void   Traffic_LongDyn(tTrafficObj* obj, tTrafficObjPriv* priv, tTrafficMan* man);
double Traffic_sRouteCtrl(const double* dist, tTrafficObjPriv* priv, double x, int mode, int decel);
/* Resets the route-position controller with the direction factor dir. */
void   Traffic_sRouteCtrlReset(tTrafficObj* obj, tTrafficObjPriv* priv, double dir);
/* The PT2 filter of the file inputs: y and its rate yd follow x with T1, T2 over step h. */
void   Traffic_PT2(double x, double* y, double* yd, double T1, double T2, double h);
double Traffic_y_abs_User(double dt, int objNo, int* given);

/* ---- path following (TrafficMove.cpp) ---- */
struct tTrafficSteerTarget {
    double M[3], T[3];         /* m, marker and target point */
    double Lm;                 /* m, marker distance */
};
int  Traffic_MovePath(tTrafficObj* obj, tTrafficObjPriv* priv);
int  Traffic_MoveAbsolute(tTrafficObj* obj, tTrafficObjPriv* priv);
int  Traffic_MoveFree(tTrafficObj* obj, tTrafficObjPriv* priv);
void Traffic_BallStep(tTrafficObj* obj, tTrafficObjPriv* priv, double dt);
int  Traffic_SteerCtrl(tTrafficObjPriv* priv, const tTrafficSteerTarget* target);
/* Initialises the position following of Traffic_MoveAbsolute; rearAxle 1 controls the rear axle,
 * bodyAxis 1 takes the body x axis as the first direction (else the road's). */
void Traffic_MoveAbsInit(tTrafficObj* obj, tTrafficObjPriv* priv, int rearAxle, int bodyAxis);

/* ---- object step (TrafficStep.cpp) ---- */
int  Traffic_ObjStep(int i, double dt);
/* Traffic_ObjStep for every object in index order; -1 at the first that fails. */
int  Traffic_ObjSteps(double dt);
/* One backward-Euler step of the linear single-track model at speed v over D with the steering
 * angle delta: the sideslip angle beta and the yaw rate r in place. */
void Traffic_SingleTrackStep(const tTrafficMotion* m, double v, double D, double delta, double* beta, double* r);
/* One backward-Euler step of I phi'' + Dm phi' + C phi = F over D: angle and rate in place. */
void Traffic_RollStep(double C, double Dm, double I, double F, double D, double* ang, double* rate);

/* ---- boundary points and edge detection (TrafficBound.cpp) ---- */
tTrafficEdgeDetectOpt* Traffic_EdgeDetectOptNew(const char* prefix);
void Traffic_EdgeDetectOptDelete(tTrafficEdgeDetectOpt* opt);
/* The first full update of a record: its points meet the road. */
void Traffic_BoundFirst(tTrafficBoundInfo* b, const double xRoad[3]);

/* ---- detection grid, its every-cycle move (TrfDetect.cpp; the queries in AutoDrv.h) ---- */
/* An object's node: its cell (INT64_MIN none), its reference point when it was last placed, the
 * links of its bucket's list. What the search reads of an object, in one piece. */
struct tTrfGridNode {
    int64_t cx = INT64_MIN, cy = INT64_MIN;
    double  x = 0, y = 0;
    int32_t next = -1, prev = -1;
};
/* The grid's nodes (traffic index order) and per node its cell's x and y bounds (lo <= p < hi,
 * NaN none): what the move reads. Set with the grid; count 0 without one. */
struct tTrfGridMove {
    tTrfGridNode* node;
    const double* box;
    size_t count;
};
extern tTrfGridMove TrfGridMove;
/* The node of traffic index i into the cell of its point Q, which has left its cell's bounds. */
void TrfDetect_GridRelink(int i, const double Q[3]);
/* The object of boundary slot slot (its traffic index + 1; 0 and below none) to its reference
 * point Q. Here so that the boundary update takes it in place of a call: mostly the point stays
 * in its cell, which the cell's bounds answer (the division by the cell size, a power of two, is
 * exact, so they answer as its number would). */
inline void TrfDetect_GridMove(int slot, const double Q[3])
{
    const size_t i = static_cast<size_t>(slot) - 1;   /* slot 0 and below: beyond every node */
    if (i >= TrfGridMove.count)
        return;
    const double x = Q[0], y = Q[1];
    tTrfGridNode& e = TrfGridMove.node[i];
    e.x = x;
    e.y = y;
    const double* b = TrfGridMove.box + 4 * i;
    if (!(x >= b[0] && x < b[1] && y >= b[2] && y < b[3]))
        TrfDetect_GridRelink(static_cast<int>(i), Q);
}
/* The points of record b from the pose t, Tr2Fr0 at speed v (xRoad: the road's direction, for
 * the first update); a standing record (below 0.1 m/s) keeps them. Here so that the pass over
 * every object each cycle takes it in place of a call. */
inline int Traffic_BoundInfoUpdate(tTrafficBoundInfo* b, const double t[3], const double R[9],
                                   const double xRoad[3], double v)
{
    if (!b)
        return 0;
    const bool first = !b->Init;
    if (!first && std::fabs(v) < 0.1)
        return 0;
    /* the inputs taken before the first store, so that the record's stores need not be checked
     * against them (the caller's pose may lie anywhere) */
    const double ex[3] = {R[0], R[3], R[6]};
    const double ey[3] = {R[1], R[4], R[7]};
    const double o[3] = {t[0], t[1], t[2]};
    const double w2 = b->HalfWidth, l = b->Length, x = b->xRear;
    auto* P = b->Pnt;
    for (int c = 0; c < 3; c++) {
        const double Q = o[c] + x * ex[c];
        P[0].P[c] = Q - w2 * ey[c];
        P[1].P[c] = Q + w2 * ey[c];
        P[2].P[c] = P[1].P[c] + l * ex[c];
        P[3].P[c] = P[0].P[c] + l * ex[c];
        b->Q[c] = Q;
        b->ex[c] = ex[c];
        b->ey[c] = ey[c];
    }
    /* moved: the road data wait for their next evaluation (a record has 4 or 6 points) */
    P[0].Valid = P[1].Valid = P[2].Valid = P[3].Valid = 0;
    if (b->nPnts == 6) {
        for (int c = 0; c < 3; c++) {
            P[4].P[c] = (P[1].P[c] + P[2].P[c]) / 2;
            P[5].P[c] = (P[0].P[c] + P[3].P[c]) / 2;
        }
        P[4].Valid = P[5].Valid = 0;
    }
    TrfDetect_GridMove(b->GridSlot, b->Q);   /* none for a slot of 0 (the ego parts) */
    if (first)
        Traffic_BoundFirst(b, xRoad);
    return 0;
}
/* Traffic_EdgeDetect on the box's four corners P (x, y, z each) with its axes, size and count of
 * points, where the caller holds them elsewhere than in an envelope. */
void Traffic_EdgeDetectBox(const tTrafficEdgeDetectOpt* opt, const double v[3], const double* const P[4],
                           const double ex[3], const double ey[3], double length, double width, int nPnts,
                           tTrafficEdgeVis* vis);

/* ---- lane-change points (LaneChangePts.cpp) ---- */
/* Analyses link linkIdx of the link table for the paths of direction dir (+1, -1) and appends
 * its points to that direction's list: 0, or -1 when memory, a handle, an evaluation or the
 * speed search of a new point fails. */
int  Traffic_LaneChangePointsNew(tRoad* road, int linkIdx, int dir);
/* Adds the entries of paths A and B to a point within 20 m that already names one of them, or
 * to a new point at a; 0 or -1. */
int  Traffic_LaneChangePointAdd(tRoad* road, tTrafficLinkInfo* li, int dir, double a, double zone, int pathA,
                                double oA, int flagA, int pathB, int flagB, int mergeDir);
/* The points of a link (object id) for a direction (<= 0 the second list); NULL none. One
 * look-up in LinkIdxById: the drivers ask several times a step, on roads of thousands of links. */
const tLaneChangePoint* Traffic_LaneChangePoints(int linkObjId, int dir, int* n);
/* The link list of road (one entry a link slot), its index by object id and every link's
 * lane-change points in both directions: 0, or -1 (memory, or a link's points failed). */
int  Traffic_LinkInfoNew(tRoad* road);
void Traffic_LinkInfoDelete(void);

/* ---- shared detection record (TrfDetect.cpp) ---- */
int  TrfDetect_New(int nBoundInfo);
void TrfDetect_Delete(void);
int  TrfDetect_InitHorizon(int i);

/* ---- autonomous driver (AutoDrv.cpp) ---- */
int  AutoDrv_New(tInfo* inf, int i, const char* prefix, double mass);
void AutoDrv_Delete(tAutoDrv* d);
void AutoDrv_DeclQuants(int i, int dummy);
/* The autonomous driver follows the object's new route or path. */
void AutoDrv_SetRoute(tTrafficObj* obj, tTrafficObjPriv* priv);
/* The autonomous driver's acceleration of this update (m/s^2), and its reset when a manoeuvre
 * of another kind starts. */
double AutoDrv_Calc(tTrafficObj* obj, tTrafficObjPriv* priv, double dt);
void   AutoDrv_Reset(tTrafficObj* obj, tTrafficObjPriv* priv);

#endif
