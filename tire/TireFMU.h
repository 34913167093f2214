/*
 * FMU proxies of the tire class and of its contact-point modifier class: a tire kind (or a
 * contact-point kind) that no compiled code provides may be an FMU. The registrations announce
 * the adapters and what such an FMU exchanges; the adapters run it.
 *
 * A tire FMU that does not declare "Tire.ConsidersCalcMode" in its own parameter file is stepped
 * only in the simulation calc mode; in the set-up modes the adapter writes substitute values
 * (rolling without slip at the tire radius) so the FMU never sees the car's set-up phases.
 *
 * Threads: registration once in the main thread at program start; New and Delete in the
 * test-run start and end threads, Calc in the simulation thread. No module state, no locks.
 */
#ifndef KS_TIRE_TIREFMU_H
#define KS_TIRE_TIREFMU_H

#include "tire/Tire.h"

#include <cstdint>

struct tFMU_Inst;

/* The tire adapter's instance. It begins with the common data, as every tire kind's does. */
struct tTireFMU {
    tTireCommon Common;
    tFMU_Inst*  Inst;
    int32_t     ConsidersCalcMode;   /* 1: the FMU is stepped in every calc mode */
    int32_t     TireNo;              /* "CfgIF." values bound to the instance */
    int32_t     Side;
    int32_t     Twin;
};

void Tire_FMU_Register(void);
void TireCPMod_FMU_Register(void);

#endif
