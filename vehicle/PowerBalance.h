/*
 * Power balance of the vehicle: every component writes its dissipated or transferred power
 * (W) into PowerDelta during the cycle; PowerBalance_Calc, once per cycle after the vehicle,
 * trailer, brake and powertrain steps, adds the wheel-bearing and brake powers, forms the group
 * sums and splits each group into a stored (PowerStore) and a lost (PowerLoss) part.
 *
 * The layout of PowerDelta is its quantity order ("PwrD." names); per-wheel entries are in
 * wheel order FL, FR, RL, RR, RL2, RR2, FL2, FR2, the twins those of RL, RR, RL2, RR2.
 *
 * Threads: simulation thread once per cycle; the car's reset (test-run start thread, no cycle
 * running) clears the records. No locks.
 */
#ifndef KS_VEHICLE_POWERBALANCE_H
#define KS_VEHICLE_POWERBALANCE_H

#include "records/PowerBalanceRecord.h"
#include "records/PowerBalanceForms.h"   /* PowerBalance_Forms: whether it is formed */

/* Nothing when PowerBalance_Forms is 0. Reads the wheel count, each wheel's Trq_WhlBearing, Trq_B2WC
 * and rotv of Vehicle, Vehicle.PTPresent (no powertrain: the drive line's own part is 0) and the
 * car's twin-tire flags. */
void PowerBalance_Calc(void);

#endif
