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

#include <cstdint>

#include "numerics/NumUtil.h"   /* tRand */
#include "traffic/Traffic.h"
#include "vehicle/route/RouteUtils.h"

struct tInfo;
struct tRoad;
struct tRoadEvalHandle;
struct tLights;
struct tUDF;

enum { TRAFFIC_MAX_DYNPATH = 10, TRAFFIC_MAX_BOUNDPNTS = 6, TRAFFIC_MSG_OBJS = 250 };
/* Most objects of one test run: "Traffic.N" is outside data and sizes two arrays. */
enum { TRAFFIC_MAX_OBJS = 10000 };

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

/* One manoeuvre, the fields the module lists and frees. */
struct tTrafficMan {
    int32_t LimitKind;         /* TrfMan_Limit_* */
    double  LimitValue;        /* s or m; 1e99 unlimited */
    tUDF*   EndCond;           /* compiled end condition, NULL none */
    int32_t LongDyn;           /* TrfMan_Long_* */
    double  aMan;              /* m/s^2, "a" */
    double  vTrg;              /* m/s, "v" */
    double  sTrg;              /* m, "s" and "s_abs" */
    int32_t LatDyn;            /* TrfMan_Lat_* */
    double  yTrg;              /* m, "y" and "y_abs" */
    struct {
        int32_t Kind;          /* TrfMan_Sup_* */
        double  Amp;           /* m */
        double  Omega;         /* rad/s */
    } LongSup, LatSup;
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

/* Parameters of the rolling ball (filled by the ball model's reader). */
struct tTrafficBall {
    double Radius;             /* m */
};

/* The motion and manoeuvre state of a movable or free-motion object. */
struct tTrafficMotion {
    int32_t nMan;
    tTrafficMan* Man;          /* nMan (heap, owned) */
    int32_t ManNo, ManNoReq;   /* current and requested manoeuvre */
    int32_t Started;           /* the manoeuvre list has started */
    int32_t Standing;          /* the object stands for good (no speed, no manoeuvre, frozen) */
    int32_t TreatAtEnd;        /* tTrafficTreatAtEnd */
    tUDF*   StartCond;         /* start condition of the list, NULL none */
    double  v;                 /* m/s, speed */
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
    tTrafficMotionQuants Q;
};

/* The object's choice of road description. */
struct tTrafficPathSel {
    int32_t PathMode;          /* 0 route followed, 1 route not followed, 2 dynamic path */
    int32_t RouteIdx;
    int32_t RouteObjId;
    int32_t nDynPath;          /* "DynPath.N" */
    int32_t DynPathIds[TRAFFIC_MAX_DYNPATH];
    double  xRoad[3];          /* unsmoothed road x axis */
    tRU_Route2DynPath* DynPath;
    int32_t CurElem;
    int32_t nGSCalls;          /* global road searches */
    tRoadEvalHandle* Handle;
};

struct tTrafficBoundPnt {
    int32_t PathObjId;
    double  s, t;              /* m */
};

/* The boundary points of an object, the ego vehicle or a trailer. */
struct tTrafficBoundInfo {
    int32_t ObjId;
    int32_t nPnts;             /* 6 for a length of at least 6 m, else 4 */
    double  xRear, Length, Height, HalfWidth, Radius;   /* m */
    struct {
        tRoadEvalHandle* Handle;
        tTrafficBoundPnt* OnPath;   /* nPathMax entries (heap, owned) */
    } Pnt[TRAFFIC_MAX_BOUNDPNTS];
};

/* The autonomous driver of an object, as far as the module resets it. */
struct tAutoDrv {
    tTrfFollowSlot Follow;
    int32_t CollPartner;       /* traffic index, -1 none */
    int32_t nHorizonEvals;
    double  Mass;              /* kg */
};

struct tTrafficObjPriv {
    tRand   Rand;              /* seeded with "RandomSeed" */
    int32_t ObjectClass;       /* tTrafficObjClass */
    double  hc;                /* m, box centre above the road: Height/2 + zOff */
    double  RoadFr[9];         /* road frame, row-major */
    int32_t UpdCount;          /* cycles to the next update */
    double  Time;              /* s, the object's own time */
    double  dtUpd;             /* s, update period */
    tTrafficPathSel PathSel;
    double  Fr12CoM;           /* m, origin to the centre of mass */
    double  CoM2Front;         /* m, Length - Fr12CoM */
    double  Fr12CoM_b;         /* m, Length - (Length - Fr12CoM) */
    double  PathVel;           /* m/s, speed along the path */
    double  LatVel;            /* m/s */
    tTrafficMotion*    Motion;      /* movable and free-motion objects */
    tAutoDrv*          AutoDrv;
    tTrafficBoundInfo* BoundInfo;
    tLights*           Lights;      /* classes above Bicycle */
    int32_t Lighting;          /* "Lighting" */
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

struct tLaneChangePoint;
struct tTrafficLinkInfo {
    int32_t ObjId;
    int32_t nPnts[2];          /* direction 1, -1 */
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
    tTrafficLinkInfo* LinkInfo;
    void*   EdgeDetectOpt;
    tTrafficEgoPart Ego[3];    /* ego vehicle, trailer 1, trailer 2 */
    int32_t BoundActive;       /* boundary points, link info and route windows are kept */
    int32_t nBound;            /* boundary-info records made */
};
extern tTrafficPriv traffic;

/* The coupling's exchange of the ego-vehicle and traffic states, first in every traffic step;
 * negative on failure. */
int  SimNet_Trf_Update(void);

/* ---- traffic module (Traffic.cpp) ---- */
void Traffic_Free(int keep);
int  Traffic_PublishAnim(void);
void Traffic_DeclObjQuants(int i, int real, int dummy);
tTrafficBoundInfo* Traffic_BoundInfoNew(int objId, tRoad* road, double xRear, double length, double width,
                                        double height, double radius, const char* name);
void Traffic_BoundInfoDelete(tTrafficBoundInfo* b);
tRoadEvalHandle* Traffic_AutoRoadHandleNew(tRoad* road, int routeIdx, int follow, int flags, const char* name);

/* ---- object parameters (TrafficParam.cpp) ---- */
int  Traffic_ReadObjClass(tInfo* inf, int i);
int  Traffic_ReadObjParams(tInfo* inf, tRoad* road, int i);
int  Traffic_CheckStartPos(tTrafficObjPriv* priv, double* s, const char* name, const char* suffix);
/* Rz(rz)*Ry(ry)*Rx(rx), row-major. */
void Traffic_RotZYX(const double r[3], double R[9]);

/* ---- operations of the traffic built by later work (stand-ins in traffic/stubs/) ---- */
int  Traffic_StartPose(int i);
int  Traffic_BallParamsRead(tInfo* inf, int i, tTrafficBall* ball);
int  Traffic_ReadManeuvers(tInfo* inf, int i, double speedFac);
int  Traffic_SetDynPath(int i, int n, const int32_t* ids, int report);
int  TrafficIFF_Init(tInfo* inf);
void TrafficIFF_Delete(void);
int  Traffic_ObjStep(int i, double dt);
void* Traffic_EdgeDetectOptNew(const char* prefix);
void Traffic_EdgeDetectOptDelete(void* opt);
int  Traffic_BoundInfoUpdate(tTrafficBoundInfo* b, const double t[3], const double Tr2Fr0[9],
                             const double xRoad[3], double v);
int  Traffic_LaneChangePointsNew(tRoad* road, int linkIdx, int dir);
int  TrfDetect_New(int nBoundInfo);
void TrfDetect_Delete(void);
int  TrfDetect_InitHorizon(int i);
int  AutoDrv_New(tInfo* inf, int i, const char* prefix, double mass);
void AutoDrv_Delete(tAutoDrv* d);
void AutoDrv_DeclQuants(int i, int dummy);

#endif
