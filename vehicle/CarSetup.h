/*
 * The built-in car's lifecycle: program start (Car_Init), the reset that wires the car's
 * tables, the set-up of one car for a test run (Car_New), its release (Car_Delete) and the
 * program-end cleanup. The powertrain's New adds its component bodies through
 * Car_AddPTBodies and Car_AddPTBodies2, which the vehicle glue hands to it; user code installs the
 * two hooks of the car's cycle.
 *
 * Threads: Car_Init and Car_Cleanup run in the main thread, Car_New and the two AddPTBodies in
 * the test-run start thread, Car_Delete in the end thread (or the start thread before a newly
 * read data set's New); no model cycle runs meanwhile and the main thread reads none of the car
 * records then. The stored user hooks are written by user code at program start only. No locks.
 */
#ifndef KS_VEHICLE_CARSETUP_H
#define KS_VEHICLE_CARSETUP_H

#include "vehicle/Car.h"

#include <cstddef>

struct tInfo;
struct tMassBody;

/* Program start: records zero, tables wired, steering initialised, FMU proxies declared. */
void Car_Init(void);
/* Records zero (with the power balance) and the tables wired into car. */
void Car_Reset(void);
/* One car for the test run from the vehicle data set: 0; -1 errors logged or the steering
 * failed; -2 tires; -3 wrong file identity or parameters; -4 road data; -5 road handles.
 * Whatever it made before a failure stays until Car_Delete. */
int  Car_New(tInfo* vhcl);
/* Frees what Car_New made; safe to call again and before any New. */
void Car_Delete(void);
void Car_Cleanup(void);

/* The powertrain's bodies: on Fr1A, Fr1B, the engine frame, the cab, the platform. 0. */
int  Car_AddPTBodies(const tMassBody* bA, const tMassBody* bB, const tMassBody* bEng,
                     const tMassBody* bCab, const tMassBody* bPlf);
/* One body per corner, corner order FL, FR, RL, RR, RL2, RR2, FL2, FR2. 0. */
int  Car_AddPTBodies2(const tMassBody* const b[CAR_NWHEELS]);

/* Stored now, taken over by the next Car_New. */
void Car_SetUserFuncA(tCarUserFuncA f);
void Car_SetUserFuncB(tCarUserFuncB f);

/* printf into buf (always terminated); the length that was needed, as snprintf gives it. */
int  Car_FormatKey(char* buf, size_t size, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

#endif
