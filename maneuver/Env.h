/*
 * Environment: the record Env with the test run's road, the ego vehicle's start route or road
 * link and start position, date and time, weather and wind; and the geographic switch GCSOn.
 *
 * Env is reset to Env_Template at program start, at every test-run start and at program end.
 *
 * Threads: the test-run start thread fills Env, GCSOn and ObjId_Offset, reads the road and
 * creates the wind states and the environment model; the end thread tells the road hooks and
 * frees the road and the model; neither runs while a model cycle runs. The main thread advances
 * time, weather and wind in Env every cycle (Env_Calc); readers are the models in the same
 * threads. Road hooks are added and removed at program start and end and in the start and end
 * threads. No locks.
 */
#ifndef KS_MANEUVER_ENV_H
#define KS_MANEUVER_ENV_H

#include "records/EnvRecord.h"
#include "route/EnvRoute.h"
#include "traffic/EnvObjKind.h"

#include <cstdint>

struct tRoad;
struct tInfo;

/* Program start: Env to its template, no hook, no road; registers the FMU proxy of the
 * environment model class with its ports. 0. */
int Env_Init(void);
/* The "Env." quantities. */
int Env_DeclQuants(void);
/* Test-run start: start date and time, the weather of the test run, its road (the file of
 * "Road.FName" below <data>/Road, else the road keys of the test run), the ego route
 * ("Road.VhclRoute" by name, else "Road.RouteId", default 0) or road link ("Road.LinkObjId")
 * with the start position "Road.VhclStartPos" (s, t, yaw in degrees), the wind, the environment
 * model ("Env.Kind"), the geographic message; then the road hooks are told (0). 0; -1 (route
 * list, geographic message, unknown wind kind, month outside 1..12); -3 road or start position
 * (a road made stays in Env.Road for Env_Delete); -4 / -5 the wind state of the vehicle / a
 * trailer. */
int Env_New(void);
/* Every cycle, first: the other-I/O hook; in Simulate the time of day, the wind at the vehicle
 * and its trailers and the environment model. 0. */
int Env_Calc(double dt);
/* Test-run end and program end: tells the road hooks (1), frees the road, the wind states and
 * the environment model. */
void Env_Delete(void);
/* Program end: Env_Delete, the hook list freed, Env to its template. */
void Env_Cleanup(void);

/* A road hook: called as fn(arg, 0) after a test run's road is set up and fn(arg, 1) before it
 * is freed. Adding a registered pair again or removing an unknown one does nothing. */
typedef void (*tEnvRoadHook)(void* arg, int deleting);
void Env_AddRoadHook(tEnvRoadHook fn, void* arg);
void Env_DelRoadHook(tEnvRoadHook fn, void* arg);

/* Publishes the animation message of the geographic reference and the ego route (id 21, 104
 * bytes). 0, or -1 when a route end cannot be evaluated. */
int Env_SendGeoMsg(void);

/* The built-in environment kind "Generic" (elevation gradient, temperature offsets along the
 * route and over the day, barometric pressure and air density). */
int Environment_Register_Generic(void);
void* EnvGeneric_New(tInfo* inf, const char* key);
int   EnvGeneric_Calc(void* model, void* io, double dt);   /* io: a tEnvIF */
void  EnvGeneric_Delete(void* model);

/* The FMU adapters of the environment model class. */
void* Env_FMU_New(tInfo* inf, const char* key);
int   Env_FMU_Calc(void* inst, void* io, double dt);      /* io: a tEnvIF */
void  Env_FMU_Delete(void* inst);

#endif
