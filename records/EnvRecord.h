/*
 * The environment record Env: the test run's road, the ego vehicle's start route or road link and
 * start position, date and time, weather and wind; the geographic switch GCSOn, the object-id
 * ranges and the I/O record of an environment model. The environment (maneuver/Env.h) fills them.
 *
 * Env is reset to Env_Template at program start, at every test-run start and at program end.
 *
 * Threads: the test-run start thread fills Env, GCSOn and ObjId_Offset while no model cycle runs;
 * the main thread advances time, weather and wind in Env every cycle. No locks.
 */
#ifndef KS_RECORDS_ENVRECORD_H
#define KS_RECORDS_ENVRECORD_H

#include <cstdint>

struct tRoad;

struct tEnv {
    tRoad* Road;                   /* the test run's road, NULL without one */
    struct {
        int32_t ObjId;             /* ego route, -1 when the start is on a road link */
        int32_t Closed;            /* 1: the route contains a loop */
        double  Length;            /* m */
    } Route;
    /* Yaw is kept with s and t (also for a road-link start) so that it reads Env.StartPos.Yaw. */
    struct {
        double s;                  /* m, along the route */
        double t;                  /* m, lateral, positive to the left */
        double Yaw;                /* rad, heading relative to the road direction */
    } StartPos;
    struct {
        int32_t ObjId;             /* start road link, -1 on a route */
        double  s;                 /* m */
        double  t;                 /* m */
    } Link;
    struct {
        int32_t SecOfDay;          /* s, whole seconds */
        int32_t YearDay;           /* 1 for 1 January */
        int32_t Year, Month, Day;
        double  DeltaUTC;          /* h, local time minus UTC */
        double  DST;               /* h, daylight saving */
    } StartTime;
    struct {
        int32_t Active;            /* the navigation sensor is active */
    } GNav;
    int32_t YearDay;               /* current day of the year ("Env.YearDay") */
    double  Time;                  /* h, 0..24 */
    double  Temperature;           /* K (the template's 20 is replaced at every start) */
    double  AirDensity;            /* kg/m^3 */
    double  AirPressure;           /* bar */
    double  AirHumidity;           /* fraction 0..1 (the template's 60 is replaced at every start) */
    double  SolarRadiation;        /* W/m^2 */
    double  RainRate;              /* mm/h */
    double  VisRangeInFog;         /* m */
    double  WindVel_tot[3];        /* m/s, total wind at the ego vehicle, global */
    double  WindVel_ext[3];        /* m/s, added to all bodies by users and plug-ins */
    double  WindVel_Tr[2][3];      /* m/s, total wind at the trailers */
};

extern tEnv Env;
extern const tEnv Env_Template;

/* 1 when the environment's road has a geographic coordinate system (set by the environment's
 * test-run start). */
extern int32_t GCSOn;

/* The first ids of the ego vehicle's and the traffic's ranges. */
enum { ENV_OBJID_EGO = 15000000, ENV_OBJID_TRAFFIC = 16000000 };

/* Object-id ranges of the moving objects: [0] 0, [1] the ego vehicle 15000000, [2] its first
 * trailer (the second is one more), [3] the first traffic object 16000000 (object i is
 * 16000000 + i). Ids below the ego's are road objects. Set by Env_New, cleared by Env_Init. */
extern int ObjId_Offset[4];

/* The I/O record of an environment model, one per body and cycle. */
struct tEnvIF {
    int32_t YearDay;               /* in, days */
    double  Time;                  /* in, h */
    struct {
        double Long, Lat;          /* in, rad */
        double Elev;               /* in, m */
    } PoI_GCS;
    double sRoad;                  /* in, m, the body's route s (-1 unknown) */
    double AeroMarker_0[3];        /* in, m, the body's reference point, global */
    double Temperature;            /* in/out, K */
    double AirDensity;             /* in/out, kg/m^3 */
    double AirPressure;            /* in/out, bar */
    double AirHumidity;            /* in/out, fraction */
    double SolarRadiation;         /* in/out, W/m^2 */
    double WindVel_0[3];           /* in/out, m/s, global */
};

/* Kinds of Env_GetObjKind. */
enum tEnvObjKind {
    EnvObjKind_Road = 0,
    EnvObjKind_Vehicle = 1,
    EnvObjKind_Trailer = 2,
    EnvObjKind_Traffic = 3
};

#endif
