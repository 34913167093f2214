/*
 * Whether the power balance is formed this cycle: every writer of a power term (the car, its
 * suspension and tires, the trailers, the powertrain) asks before forming its terms, and the
 * balance itself (vehicle/PowerBalance.h) before it sums them. The answer reads only the shared
 * records, the simulation core and the read marks of the balance's quantities, so it lives below
 * the models that ask.
 *
 * Threads: simulation thread once per cycle; the start thread's last output step and the car's
 * reset (test-run start thread, no cycle running) ask and clear it too. No locks.
 */
#ifndef KS_RECORDS_POWERBALANCEFORMS_H
#define KS_RECORDS_POWERBALANCEFORMS_H

#include "core/Shortcuts.h"
#include "records/PowerBalanceRecord.h"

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

#endif
