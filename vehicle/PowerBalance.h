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

#include "core/Shortcuts.h"
#include "records/PowerBalance.h"

#include <cstdint>

/* The answers kept for PowerBalance_Forms: the simulation phase's of one cycle, and the one of
 * the car's step in progress; < 0 none. Car_SetSimPhase drops both on every change of phase, so
 * that a stretch of another phase within one cycle number (a model check) asks anew. */
struct tPowerBalancePriv {
    uint32_t KeptCycle;   /* SimCore.CycleNo of KeptForms */
    int32_t  KeptForms;
    int32_t  StepForms;   /* between PowerBalance_StepBegin and PowerBalance_StepEnd */
};
extern tPowerBalancePriv powerBalance;

/* PowerBalance_Forms without the car step's answer. */
int PowerBalance_FormsAsk(void);

/* 1 when the balance and the terms that feed only it are formed this cycle. Nothing but the
 * balance's own quantities ("PwrD.", "PwrS.", "PwrL.") reads them, and they keep no state (the
 * powertrain writes its part anew every cycle), so in the simulation phase of a test run they
 * are formed only while a reader takes one of those quantities; always outside it, in a model
 * check, during the rig's variations and with the per-cycle tire report. 0 when PowerCalcOn is
 * 0. Writers of terms ask it before forming them; the simulation phase's answer is taken once
 * per cycle, so that the terms of a cycle and its balance follow one answer. Simulation thread. */
inline int PowerBalance_Forms(void)
{
    /* shortcut (kept balance answer): the car step's answer, taken once for all its writers */
    const int32_t step = powerBalance.StepForms;
    return KS_SHORTCUTS && step >= 0 ? step : PowerBalance_FormsAsk();
}

/* The car's step asks once for all its term writers: nothing it calls between these writes an
 * input of the answer (PowerCalcOn, the simulation state and cycle count, the model-check, rig
 * and verbosity flags); the phase changes only through Car_SetSimPhase, which ends the step's
 * answer. The user's hooks run outside. */
void PowerBalance_StepBegin(void);
void PowerBalance_StepEnd(void);

/* Nothing when PowerBalance_Forms is 0. Reads the wheel count, each wheel's Trq_WhlBearing, Trq_B2WC
 * and rotv of Vehicle, Vehicle.PTPresent (no powertrain: the drive line's own part is 0) and the
 * car's twin-tire flags. */
void PowerBalance_Calc(void);

#endif
