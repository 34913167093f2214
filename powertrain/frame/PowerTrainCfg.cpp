/*
 * The powertrain class configuration of a powertrain that an outside model serves: read from the
 * keys below "PowerTrain." instead of being completed by a kind's New.
 */
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "params/InfoAccess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct tNamed {
    const char* name;
    int value;
};

/* The value of name in the table; -1 when it is not there. */
int lookupName(const tNamed* t, int n, const char* name)
{
    // The comparison is exact and case-sensitive, and a null name matches nothing, so it ends in
    // -1 as well.
    for (int k = 0; k < n; k++)
        if (name && std::strcmp(t[k].name, name) == 0)
            return t[k].value;
    return -1;
}

/* A one-column ratio table into tab[1..]: at most 42 values are taken; the count given. */
int readRatios(tInfo* inf, const char* key, double* tab, bool required, const std::string& name, bool forward)
{
    int rows = 0;
    // An optional table that is absent gives 0 rows, which the caller accepts for backward gears
    // but reports as an error for forward gears.
    double* v = required ? iGetTable(inf, key, 1, &rows) : iGetTableDef(inf, key, nullptr, 1, &rows);
    if (!v)
        return 0;
    // Only the copy is limited, not the returned count: with 50 rows 42 are stored and 50 is
    // returned, which lets the caller report the excess.
    const int take = std::min(rows, PT_NGEARS - 1);
    (void)PT_GearRatiosOk(name.c_str(), key, v, take, forward);   /* the message fails the reading */
    // Shifted by one so that the first row lands in tab[1]; tab[0] and the entries above take keep
    // what they held.
    for (int k = 0; k < take; k++)
        tab[k + 1] = v[k];
    std::free(v);
    return rows;
}

} // namespace

int PowerTrain_ReadCfgIF(tInfo* inf, tPowerTrainCfgIF* cfg, const char* kindName)
{
    // Errors do not stop the reading, so one pass reports them all; the count taken here is
    // compared at the end to form the result.
    const int err0 = PT_ErrCount();
    const std::string label = std::string("PowerTrain ") + (kindName ? kindName : "");

    cfg->StartEngineWithSST = iGetIntDef(inf, "PowerTrain.Control.StartEngineWithSST", 1);

    // The values are what cfg->PTKind stores and are not in row order (BEV is 6, HEV_Any 7). The
    // row count is passed by hand to lookupName and must follow a change of the table.
    static const tNamed PTKinds[] = {{"Generic", 0},        {"HEV_Parallel_P1", 1}, {"HEV_Parallel_P2", 2},
                                     {"HEV_AxleSplit", 3},  {"HEV_PowerSplit", 4},  {"HEV_Serial", 5},
                                     {"HEV_Any", 7},        {"BEV", 6}};
    const char* ptKey = "PowerTrain.PTKind";
    // Without a string, or with an unknown name, cfg->PTKind keeps its value from before the call.
    if (const char* s = iGetString(inf, ptKey)) {
        const int k = lookupName(PTKinds, 8, s);
        if (k < 0)
            LogErrF(EC_Init,
                    "%s: %s = %s is not a valid Powertrain kind. Following kinds are supported: Generic, "
                    "HEV_Parallel_P1, HEV_Parallel_P2, HEV_AxleSplit, HEV_PowerSplit, HEV_Serial, HEV_Any, BEV",
                    label.c_str(), ptKey, s);
        else
            cfg->PTKind = k;
    }

    static const tNamed GBKinds[] = {{"NoGearBox", 0}, {"Manual", 1}, {"AutoWithManual", 2}, {"AutoNoManual", 3}};
    const char* gbKey = "PowerTrain.GearBox.GBKind";
    if (const char* s = iGetString(inf, gbKey)) {
        const int k = lookupName(GBKinds, 4, s);
        if (k < 0)
            LogErrF(EC_Init,
                    "%s:  %s = %s is not a valid Gearbox kind. Following kinds are supported: NoGearBox, Manual, "
                    "AutoWithManual, AutoNoManual",
                    label.c_str(), gbKey, s);
        else
            cfg->GBKind = k;
    }

    // Uses the kind now in cfg, which is the caller's if the key set none. For the other kinds the
    // gear counts and ratios stay untouched.
    if (cfg->GBKind == GBKind_Manual || cfg->GBKind == GBKind_AutoWithManual) {
        const int nF = readRatios(inf, "PowerTrain.GearBox.iForwardGears", cfg->iForwardGears, true, label, true);
        if (nF < 1 || nF > PT_NGEARS - 1)
            LogErrF(EC_Init, "%s: Wrong number of forward gears, got %d (%d .. %d)", label.c_str(), nF, 1,
                    PT_NGEARS - 1);
        // Clamped even after an error, because the count serves as the highest index into the
        // ratio array.
        cfg->nFGears = std::clamp(nF, 0, PT_NGEARS - 1);
        const int nB = readRatios(inf, "PowerTrain.GearBox.iBackwardGears", cfg->iBackwardGears, false, label, false);
        if (nB > PT_NGEARS - 1)
            LogErrF(EC_Init, "%s: Wrong number of backward gears, got %d (%d .. %d)", label.c_str(), nB, 0,
                    PT_NGEARS - 1);
        cfg->nBGears = std::clamp(nB, 0, PT_NGEARS - 1);
    }

    cfg->DL_iDiff_mean = iGetDoubleDef(inf, "PowerTrain.DL.iDiff_mean", 3.0);
    // Given in rpm and stored in rad/s: the default of 8000 becomes about 837.8. The speed below
    // goes from km/h to m/s, 260 becoming about 72.2.
    cfg->Engine_rotv_max = iGetDoubleDef(inf, "PowerTrain.Engine.rotv_max", 8000.0) * PT_RpmToRadS;
    cfg->Engine_rotv_idle = iGetDoubleDef(inf, "PowerTrain.Engine.rotv_idle", 800.0) * PT_RpmToRadS;
    cfg->Velocity_max = iGetDoubleDef(inf, "PowerTrain.Control.Velocity_max", 260.0) * PT_KmhToMS;
    return PT_ErrCount() != err0 ? -1 : 0;
}
