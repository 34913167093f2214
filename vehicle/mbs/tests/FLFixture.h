/* A FourLink record filled with random data for the equation tests: geometry, points, masses,
 * bushing axes, static toe and camber, and its coordinate tables bound as the kind's New binds
 * them. Loads and the Jacobians stay zero. */
#ifndef KS_VEHICLE_MBS_TESTS_FLFIXTURE_H
#define KS_VEHICLE_MBS_TESTS_FLFIXTURE_H

#include "vehicle/generated/Susp_FourLink.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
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
/* What both four-link oracles (kane_fourlink.py, kane_fourlinkext.py) give a left carrier tree
 * under the same keys: its joints, points, loads, bushing axes and loads, masses, toe, camber,
 * plunger force and corner torque. false when a key is missing or of another count. */
bool FL_FillCarrierFromOracle(tSuspFL_Side& S, tFLKeys& K);
/* Key lists into fields: 3 numbers each, 9 for each matrix, "mass Ixx Iyy Izz" for each body. */
bool FL_FillList(tFLKeys& K, std::initializer_list<std::pair<const char*, double*>> vecs,
                 std::initializer_list<std::pair<const char*, double*>> mats,
                 std::initializer_list<std::pair<const char*, tMassBody*>> bodies);
/* Unit masses and inertias for the carrier tree's six bodies (the oracles leave a side out). */
void FL_UnitCarrierBodies(tSuspFL_Side& S);
/* The oracle's state ("q", "qp": one value for each of the coordinates idx) into the record's
 * tables. */
void FL_PutOracleState(double* const* qRef, double* const* qpRef, const std::vector<int>& idx,
                       tFLKeys& K);
/* The n x n matrix A against the oracle's "M" (triplets row, column, value) and B at idx against
 * its "f", each within 1e-9 of the reference's largest magnitude. */
void FL_ExpectOracleAB(const double* A, const double* B, int n, const std::vector<int>& idx,
                       tFLKeys& K);

#endif
