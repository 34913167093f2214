/*
 * Environment: the record Env with the test run's road, the ego vehicle's start route or road
 * link and start position, date and time, weather and wind; and the geographic switch GCSOn.
 *
 * Env is reset to Env_Template at program start, at every test-run start and at program end.
 *
 * Threads: the test-run start thread fills Env (and GCSOn) and the end thread frees its road
 * while no model cycle runs; the main thread advances time and wind every cycle; readers are the
 * models in the same threads. No locks.
 */
#ifndef KS_MANEUVER_ENV_H
#define KS_MANEUVER_ENV_H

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

/* Program start: Env to its template. 0. */
int Env_Init(void);
/* Test-run start: the weather of the test run, its road (the file of "Road.FName" below
 * <data>/Road, else the road keys of the test run), the ego route "Road.RouteId" (default 0)
 * with its length and the start position "Road.VhclStartPos" (s, t, yaw in degrees). 0, or -3
 * when the road cannot be made or read or the route or start position is unusable (the road's
 * errors are logged; a road made stays in Env.Road for Env_Delete). */
int Env_New(void);
/* The start point on the ego route, moved by ds along and dt across it (m), with the heading
 * turned by the start yaw, its lateral (to the left) and the road normal; every output is a
 * global 3-vector and may be NULL. 0, or -1 with messages under the prefix. */
int Env_GetStartPos(const char* prefix, double ds, double dt, double pos[3], double heading[3],
                    double lateral[3], double up[3]);
/* Test-run end and program end: frees the road. */
void Env_Delete(void);
/* The "Env." quantities. */
int Env_DeclQuants(void);

#endif
