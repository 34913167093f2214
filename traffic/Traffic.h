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

#endif
