/* A FourLink record filled with random data for the equation tests: geometry, points, masses,
 * bushing axes, static toe and camber, and its coordinate tables bound as the kind's New binds
 * them. Loads and the Jacobians stay zero. */
#ifndef KS_VEHICLE_MBS_TESTS_FLFIXTURE_H
#define KS_VEHICLE_MBS_TESTS_FLFIXTURE_H

#include "vehicle/generated/Susp_FourLink.h"

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

constexpr int FL_NQ = SUSP_FOURLINK_NQ;
constexpr int FL_NPNT = 36;

/* the 18 points of a side in the order of the description: plunger, 3 on the carrier, 4 on the
 * lower wishbone, one each on upper wishbone, trailing arm, steering rod and link, 6 vehicle */
tSuspMBS_Pnt* FL_Point(tSuspMBS_FourLink* m, int k);
/* 0 plunger, 1..3 carrier, 4..7 lower wishbone, 8..10 other links, 11 link, 12..17 vehicle */
int FL_PointGroup(int k);
std::unique_ptr<tSuspMBS_FourLink> FL_New(std::mt19937& rng);
void FL_SetState(tSuspMBS_FourLink* m, const double* q, const double* qp);
/* the six masses that move with the carrier of side s */
double FL_CarrierGroupMass(const tSuspMBS_FourLink* m, int s);

/* A fixture of the python oracles in tests/data: key, then its numbers, one key a line. */
using tFLKeys = std::map<std::string, std::vector<double>>;
tFLKeys FL_ReadKeys(const char* file);
/* The left side of the record from kane_fourlink.txt's data (geometry, points, masses, loads,
 * bushing axes); the right side's bodies unit masses. false when a key is missing. */
bool FL_FillFromOracle(tSuspMBS_FourLink* m, tFLKeys& K);

#endif
