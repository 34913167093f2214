/*
 * Inside the powertrain: a gearbox's configuration as the control units see it (kind, start
 * element, gear counts and ratio tables), which the control unit and the transmission control
 * unit both hand to their kinds. Called in the start thread by their News.
 */
#ifndef KS_POWERTRAIN_FRAME_PTGEARBOXCFG_H
#define KS_POWERTRAIN_FRAME_PTGEARBOXCFG_H

#include "powertrain/PowerTrain.h"

#include <algorithm>

/* dst cleared, then filled from gb; the counts limited to the tables' size. */
inline void PT_GearBoxCfgForControl(tPTControlGearBoxCfg* dst, const tPTGearBoxCfgIF& gb)
{
    *dst = tPTControlGearBoxCfg{};
    dst->GBKind = gb.GBKind;
    dst->ClKind = gb.ClKind;
    dst->nFGears = std::clamp(gb.nFGears, 0, PT_NGEARS - 1);
    dst->nBGears = std::clamp(gb.nBGears, 0, PT_NGEARS - 1);
    for (int k = 0; k <= dst->nFGears; k++)
        dst->iForwardGears[k] = gb.iForwardGears[k];
    for (int k = 0; k <= dst->nBGears; k++)
        dst->iBackwardGears[k] = gb.iBackwardGears[k];
}

#endif
