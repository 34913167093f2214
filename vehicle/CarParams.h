/*
 * The built-in car's parameters: the reader that fills Car and car from the vehicle data set
 * (with the limits and jacks of the simulation parameters and the loads of the test run) at
 * every test-run start, the flexible joint's torque maps, the loads and mounted bodies, and the
 * mountings of the powertrain's component bodies (PTBodyMount, records/CarRecord.h), which the
 * powertrain's New reads back.
 *
 * Threads: everything here is written by the test-run start thread inside the car's New (and
 * freed by the car's Delete in the start or end thread) while no model cycle runs; the main
 * thread reads none of it meanwhile. No locks.
 */
#ifndef KS_VEHICLE_CARPARAMS_H
#define KS_VEHICLE_CARPARAMS_H

#include <cstdint>

#include "numerics/MassBody.h"
#include "records/CarRecord.h"

struct tInfo;
struct LinMap;

/* Reads the car from the vehicle data set vhcl: 0, or -1 when anything failed or an error was
 * logged meanwhile. Reads on after failures so that one run reports all of them; a failed
 * suspension reading ends it at once. Runs after the car's reset and the tires' New. */
int  Car_ReadParams(tInfo* vhcl);
/* A torque map (angle in degrees, torque) under key into *map: 0; -1 when the key is missing;
 * -2 with fewer than two points (map unchanged) or decreasing angles (map NULL). A map that
 * starts at exactly 0 is mirrored into negative angles. */
int  Car_ReadTrqMap(tInfo* inf, const char* key, LinMap** map);
/* prefix.Mounting, .RefFr, .pos and .Ori into frame, pos and ori: 0, or -1. Without the
 * Mounting key nothing is written and the result is 0. */
int  Car_ReadMounting(tInfo* inf, const char* prefix, int32_t* frame, double pos[3],
                      double ori[3]);
/* Frees what the reader allocated into car (the joint's torque maps). The car's Delete calls
 * it, and so must anything that clears car while a map may be live. */
void Car_FreeParams(void);
/* The car's reset calls this before it clears car: Car_FreeParams, and the powertrain body
 * mountings back to zero, so that a data set without them does not inherit the last one's. */
void Car_ResetParams(void);

/* A required table of exactly three values: 0, or -1 (reported, v unchanged). */
int  Car_ReadVec3(tInfo* inf, const char* key, double v[3]);
/* Refuses the mass and diagonal inertias of the body read under name (keys name.mass, name.I)
 * that the model cannot use: positive where it divides by them (massPos; bit k of iPos for
 * I[k][k]), else not negative. 0, or -1 with "Vehicle: Illegal value for key ..." logged. */
int  Car_CheckMassBody(const tMassBody* b, const char* name, bool massPos, int iPos);
/* Loads and mounted bodies, step 12 of the reader (CarLoads.cpp): 0 or -1. */
int  Car_ReadLoads(tInfo* vhcl);

#endif
