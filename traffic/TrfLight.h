/*
 * Traffic-light controllers: the road's traffic-light controls turned into controllers at every
 * test-run start and switched through their phases every model cycle, before the manoeuvre
 * step. Readers take the current phase from the public TrfLight and find the next light ahead
 * on a route with TrfLight_FindNext. Mode and State are quantities, so a phase can be forced
 * from outside in manual mode.
 *
 * Threads: TrfLight_New and TrfLight_Delete run in the test-run start thread (and at program
 * end) and write every record; TrfLight_Calc runs in the main thread's cycle and writes Mode,
 * State, tRemain and the private timing; readers run in the main thread. No locks.
 */
#ifndef KS_TRAFFIC_TRFLIGHT_H
#define KS_TRAFFIC_TRFLIGHT_H

#include <cstdint>

enum { TRFLIGHT_NPHASES = 5 };

/* One light head, as the road's light list of the control gives it. */
struct tTrfLightGeo {
    int32_t ObjId;             /* the light's road object id */
    double  Pos[3];            /* m, global */
    double  Dir[3];            /* facing direction, unit */
};

/* One controller as seen from outside. */
struct tTrfLightState {
    char*    Name;             /* heap copy of the control's name */
    uint32_t Mode;             /* 0 automatic, 1 manual */
    uint32_t State;            /* current phase 0..4 */
    int32_t  Idx;              /* controller number */
    int32_t  CtrlObjId;        /* road object id of the control */
    double   tRemain;          /* s, time left in the current phase */
    int32_t  nGeo;
    tTrfLightGeo* Geo;         /* nGeo light heads (heap, owned) */
};

struct tTrfLight {
    int32_t nLights;
    tTrfLightState* Lights;    /* nLights, in the order of the road's control list */
};
extern tTrfLight TrfLight;

/* Program start: no light, room for 10. */
void TrfLight_Init(void);
/* The quantities "TrfLight.<name>.Mode", ".State" and ".tRemain" of every existing light. */
void TrfLight_DeclQuants(void);
/* Test-run start: the controllers of the road of Env. 0 or -1 after the logged error. */
int  TrfLight_New(void);
/* One cycle of phase switching at the simulated time. 0. */
int  TrfLight_Calc(void);
/* Quantities re-pointed to dummies, start conditions deleted, records freed and zeroed. */
void TrfLight_Delete(void);
void TrfLight_Cleanup(void);

/* The first light of the name, -1 when none. */
int TrfLight_GetIdxByName(const char* name);
/* The traffic-light index of a control's road object id, -1 when none. */
int TrfLight_GetIdxByObjId(int ctrlObjId);
/* The index of the next traffic light on a route from route s within 400 m (resp. range), or
 * -1 with *dist -1.0. */
int TrfLight_FindNext(int routeObjId, double s, double* dist);
int TrfLight_FindOnRoute(int routeObjId, double s, double range, double* dist);

#endif
