/*
 * The traffic simulation as the ego vehicle's modules see it: the traffic objects, their count
 * and the traffic lights.
 *
 * Threads: the traffic objects and lights are written by the traffic simulation in the main
 * thread's cycle and at the test-run start; every reader here runs in the same threads.
 */
#ifndef KS_TRAFFIC_TRAFFIC_H
#define KS_TRAFFIC_TRAFFIC_H

#include <cstdint>

#include "core/Model.h"

struct tRand;

/* One traffic object, the fields its readers use. */
struct tTrafficObj {
    int32_t     Id;            /* object id: 16000000 + the object's index */
    const char* Name;
    double      v_0[3];        /* m/s, velocity, global frame */
    double      LongVel;       /* m/s */
    double      LongAcc;       /* m/s^2 */
    double      Length;        /* m */
    double      Width;         /* m */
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
    int32_t nObjs;             /* number of traffic objects */
};
extern tTraffic Traffic;

/* The traffic object of an object id, NULL when the id is no traffic object. */
tTrafficObj* Traffic_GetByObjId(int objId);

/* One traffic light: its state (1 to 4) and the time left in its phase. */
struct tTrfLight {
    int32_t State;
    double  tRemain;           /* s */
};
/* The traffic lights by index, NULL without any. */
extern tTrfLight* TrfLight;

/* The index of the next traffic light on a route from route s within 400 m, or -1 with *dist
 * -1.0. */
int TrfLight_FindNext(int routeObjId, double s, double* dist);
/* The traffic-light index of a road object id, -1 when none. */
int TrfLight_GetIdxByObjId(int objId);

/* A normally distributed number of mean m and deviation sigma from the caller's generator, which
 * advances by one draw. */
double Traffic_RandNormal(tRand* g, double m, double sigma);
/* The inverse of the standard normal distribution (rational approximation), p in [0, 1]. */
double Traffic_InvNormal(double p);

#endif
