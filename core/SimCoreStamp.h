/*
 * The module CPU-time stamps of the cycle with their test inline: only one cycle of every
 * TSInterval takes them (SimCore_TStamp), so in the others a stamp costs a load and a branch
 * instead of a call. Main thread only: SimCore_Out writes the flag, the cycle's modules read it.
 */
#ifndef KS_CORE_SIMCORESTAMP_H
#define KS_CORE_SIMCORESTAMP_H

#include "core/SimCore.h"

extern int SimCore_TStampCycle;   /* non-zero: this cycle takes its stamps */

inline void SimCore_TStampIf(int slot)
{
    if (SimCore_TStampCycle)
        SimCore_TStamp(slot);
}

#endif
