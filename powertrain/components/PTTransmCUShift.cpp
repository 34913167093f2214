/*
 * The shift control and the clutch control of the automatic transmission control units, one of
 * each per controlled gearbox (main gearbox, motor gearboxes 0..7).
 *
 * Shift control: the target gear from the selector, the gear request of the control unit or the
 * driver (-99999 none), shift speeds over a reference speed ("Linear": per gear; "Linear2D": per
 * gear over the accelerator position), the least time between shifts, a manual speed range and
 * the shift avoidance. Automatic operation never skips a gear and a down-shift wins over an
 * up-shift; manual operation approaches a request one gear at a time unless SkipGears is set, and
 * without a request keeps its target.
 *
 * Clutch control, the phases around a gear change of a gearbox with its own clutch (or of the
 * impeller clutch of a converter gearbox):
 *   0 engaged --(new target, clutch closed)--> 1 opening --(Clutch_lim_open)--> 2 changing
 *   0 --(new target, clutch already open)--> 2 --(gear engaged)--> 3 closing --(closed)--> 0
 *   0 --(drive torque at an open clutch)--> 3 (driving off)
 * A position given from outside forces phase 0.
 *
 * The characteristics are fixed arrays of 43 entries indexed by the gear; tables that describe
 * more gears are refused. Readers in the test-run start thread, steps in the main thread.
 */
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/components/ptTransmAutoInt.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Reads the shift and clutch parameters of each controlled gearbox, then turns gear, speed and
// load into a target gear and a clutch position step by step. PTTransmCU_ClCtrl_Calc drives a
// step: it asks PTTransmCU_ShiftCtrl_Decide for a target where its phase permits a new decision,
// and hands that target to the gearbox output block once the clutch allows it. The two share the
// shift control record: Decide writes GearNoTrg and compares PassedTime with ShiftDelay, while
// Calc advances or restarts PassedTime. The readers must have filled both records before the first
// step, since the step code uses their limits and maps directly.
tPTTransmCUAuto tTransmCU_Automatic;

namespace {

// Entry 0 of the gear arrays stands for neutral, so the highest usable gear is one less than the
// array size.
constexpr int MaxGears = PT_NGEARS - 1;
constexpr double DegToRad = 0.017453292;

using TablePtr = std::unique_ptr<double, decltype(&std::free)>;

// A negative index means the main gearbox. Motor gearbox 0 carries no digit: -1 gives
// "ShiftCtrl.", 0 gives "ShiftCtrlM." and 3 gives "ShiftCtrlM3.". The same names serve for
// parameter keys and for quantities.
std::string shiftPrefix(int idx)
{
    if (idx < 0)
        return "ShiftCtrl.";
    return idx == 0 ? std::string("ShiftCtrlM.") : "ShiftCtrlM" + std::to_string(idx) + ".";
}

std::string clutchPrefix(int idx)
{
    if (idx < 0)
        return "ClCtrl.";
    return idx == 0 ? std::string("ClCtrlM.") : "ClCtrlM" + std::to_string(idx) + ".";
}

// Only the sign of idx is examined here, so the upper limit must already hold; the readers cap the
// index before they store it in GBIdx.
const tPTControlGearBoxCfg& gearBoxCfg(const tPTTransmCUCfgIF* cfg, int idx)
{
    return idx < 0 ? cfg->GearBox : cfg->GearBoxM[idx];
}

tPTTransmCUGearBoxIn& inBlock(tPTTransmCUIF* IF, int idx)
{
    return idx < 0 ? IF->GearBoxIn : IF->GearBoxM_In[idx];
}

tPTTransmCUGearBoxOut& outBlock(tPTTransmCUIF* IF, int idx)
{
    return idx < 0 ? IF->GearBoxOut : IF->GearBoxM_Out[idx];
}

// Gives -1, 0 or 1, used as the direction of a gear step.
int sign(int x)
{
    return (x > 0) - (x < 0);
}

double evalMap(const LinMap* m, double x)
{
    return m ? LinMap_Eval(m, x) : 0.0;
}

/* The manual speed range below key, when given: two speeds in rpm. */
void readSpeedRange(tInfo* inf, const std::string& key, const char* label, double range[2])
{
    // On a missing key or a wrong number of values, range keeps its contents. That lets the caller
    // preset defaults and call twice, the more specific key overriding the general one.
    int rows = 0;
    double* v = iGetTableDef(inf, key.c_str(), nullptr, 1, &rows);
    if (!v)
        return;
    TablePtr own(v, &std::free);
    if (rows != 2) {
        LogErrF(EC_Init, "%s: Wrong SpeedLimits for manual shifting: '%s' needs two values, got %d", label,
                key.c_str(), rows);
        return;
    }
    range[0] = v[0];
    range[1] = v[1];
}

/* Copies of map src into dst[from..to]; false when one could not be made. */
bool copyMaps(LinMap** dst, const LinMap* src, int from, int to)
{
    // Entries that already hold a map are kept, and a null source counts as success. Each gear
    // gets its own copy because freeMaps deletes every entry separately; a shared pointer would be
    // deleted twice.
    for (int g = from; g <= to; g++) {
        if (!src || dst[g])
            continue;
        dst[g] = LinMap_Copy(src);
        if (!dst[g])
            return false;
    }
    return true;
}

void freeMaps(LinMap** maps)
{
    // Clearing the pointers allows the same array to be freed again after a failed read.
    for (int k = 0; k < PT_NGEARS; k++) {
        LinMap_Delete(maps[k]);
        maps[k] = nullptr;
    }
}

// The first five texts are formatted with the label and the gear, the last one also with MaxGears.
// Down-shift comes before up-shift because readShift2D passes the down maps as the first map set.
const tPTGearMapMsgs ShiftMsgs = {
    "%s: GearBox-Control: missing values for %d. gear",
    "%s: GearBox-Control gear %d: two gas values must exist as minimum",
    "%s: GearBox-Control gear %d: gas values must begin with 0 and end with 1",
    "%s: GearBox-Control: Can't initialize shift-down characteristic for %d. gear",
    "%s: GearBox-Control: Can't initialize shift-up characteristic for %d. gear",
    "%s: GearBox-Control: gear %d is beyond the %d gears a characteristic can describe",
};

/* "Linear2D" shift maps of sc from the four-column table tab. 0 or -1. */
int readShift2D(tPTTransmCUShiftCtrl* sc, const double* tab, int rows, const char* label)
{
    // The result is the highest gear listed in the table. On -1 the reader has already reported
    // the problem and released its maps.
    const int last = PTTransmCU_ReadGearMaps(tab, rows, label, ShiftMsgs, sc->DownFwdMap, sc->UpFwdMap);
    if (last < 0)
        return -1;
    /* gear g's maps serve gear -g too; the gears beyond the last listed take its maps */
    const int nF = std::clamp(sc->nFGears, 0, MaxGears);
    const int nB = std::clamp(sc->nBGears, 0, MaxGears);
    // With four gears in the table and nF = 6, gears 5 and 6 get copies of gear 4. When the table
    // lists at least nF gears the range is empty and nothing is copied.
    bool ok = copyMaps(sc->UpFwdMap, sc->UpFwdMap[last], last + 1, nF)
              && copyMaps(sc->DownFwdMap, sc->DownFwdMap[last], last + 1, nF);
    for (int g = 1; ok && g <= nB; g++) {
        const int src = std::min(g, last);
        ok = copyMaps(sc->UpBwdMap, sc->UpFwdMap[src], g, g) && copyMaps(sc->DownBwdMap, sc->DownFwdMap[src], g, g);
    }
    if (!ok) {
        LogErrF(EC_Init, "%s: Out of memory.", label);
        // Some gears may have their copies already, so all four map sets are dropped together and
        // no half-filled characteristic remains.
        PTTransmCU_ShiftCtrl_FreeMaps(sc);
        return -1;
    }
    return 0;
}

} // namespace

/* ---------------- Readers ---------------- */

int PTTransmCU_ReadGearMaps(const double* tab, int rows, const char* label, const tPTGearMapMsgs& msg,
                            LinMap** mapsA, LinMap** mapsB)
{
    // The table is stored column after column: with rows = 5, the gears are at 0..4, the positions
    // at 5..9, the first speed column at 10..14 and the second at 15..19.
    const double* gear = tab;
    const double* pos = tab + rows;
    const double* colA = tab + 2 * rows;
    const double* colB = tab + 3 * rows;
    // Every error exit goes through here, so the caller gets either complete map sets or empty
    // ones.
    auto fail = [&] {
        freeMaps(mapsA);
        freeMaps(mapsB);
        return -1;
    };
    // r walks through the rows while g is the gear expected next. The gears must therefore form
    // contiguous blocks in ascending order from 1.
    int r = 0, g = 1;
    for (; r < rows; g++) {
        // This check has to precede the writes to mapsA[g] and mapsB[g], whose last valid index is
        // MaxGears.
        if (g > MaxGears) {
            LogErrF(EC_Init, msg.tooMany, label, g, MaxGears);
            return fail();
        }
        // A table listing gears 1 and 3 stops here with g = 2, and gear 2 is reported as missing.
        if (gear[r] != g) {
            LogErrF(EC_Init, msg.missing, label, g);
            return fail();
        }
        const int r0 = r;
        while (r < rows && gear[r] == g)
            r++;
        const int n = r - r0;
        if (n < 2) {
            LogErrF(EC_Init, msg.twoRows, label, g);
            return fail();
        }
        // The comparison is exact, so the end positions must be written as 0 and 1. At least two
        // rows are assured by now, hence first and last are different rows.
        if (pos[r0] != 0.0 || pos[r - 1] != 1.0) {
            LogErrF(EC_Init, msg.ends, label, g);
            return fail();
        }
        // The map is built from float arrays; the speeds are converted from rpm because Decide
        // compares them with speeds in rad/s.
        std::vector<float> x(n), a(n), b(n);
        for (int k = 0; k < n; k++) {
            x[k] = static_cast<float>(pos[r0 + k]);
            a[k] = static_cast<float>(colA[r0 + k] * PT_RpmToRadS);
            b[k] = static_cast<float>(colB[r0 + k] * PT_RpmToRadS);
        }
        mapsA[g] = LinMap_NewFlt(x.data(), a.data(), n, 0);
        if (!mapsA[g]) {
            LogErrF(EC_Init, msg.mapA, label, g);
            return fail();
        }
        mapsB[g] = LinMap_NewFlt(x.data(), b.data(), n, 0);
        if (!mapsB[g]) {
            LogErrF(EC_Init, msg.mapB, label, g);
            return fail();
        }
    }
    // g has already moved on to the gear after the last one read.
    return g - 1;
}

// Returns -1 when no usable shift characteristic results; the other parameter problems are logged
// and reading goes on with what is there.
int PTTransmCU_ShiftCtrl_Read(tInfo* inf, tPTTransmCUShiftCtrl* sc, const char* kindPrefix, const char* label,
                              int index, const tPTTransmCUCfgIF* cfg)
{
    // Only the upper end is capped; a negative index passes through and selects the main gearbox.
    index = std::min(index, PT_NGEARBOXM - 1);
    sc->GBIdx = index;
    const std::string kp = kindPrefix;
    const std::string pre = kp + shiftPrefix(index);
    const tPTControlGearBoxCfg& gb = gearBoxCfg(cfg, index);
    sc->nFGears = std::clamp(gb.nFGears, 0, MaxGears);
    sc->nBGears = std::clamp(gb.nBGears, 0, MaxGears);
    // With a single forward gear there is nothing to decide: Decide answers gear 1 for GearRange
    // 2. No further keys are read, so the remaining fields keep what the caller put there.
    if (sc->nBGears == 0 && sc->nFGears == 1) {
        sc->GearRange = 2;
        return 0;
    }
    // GearRange 1 marks a gearbox with forward gears only, for which Decide treats backward
    // requests as forward ones.
    sc->GearRange = sc->nFGears >= 2 && sc->nBGears == 0 ? 1 : 0;

    const std::string kindKey = pre + "Kind";
    const char* kind = iGetStringDef(inf, kindKey.c_str(), "Linear");
    const char* rref = iGetStringDef(inf, (pre + "RotvRef").c_str(), "GearBox_In");
    // Any other text, including a misspelt one, selects the gearbox input without a message.
    sc->RotvRef = std::strcmp(rref, "Engine") == 0        ? PTRotvRef_Engine
                  : std::strcmp(rref, "GearBox_Out") == 0 ? PTRotvRef_GearBoxOut
                                                          : PTRotvRef_GearBoxIn;
    sc->ShiftDelay = iGetDoubleDef(inf, (pre + "ShiftDelay").c_str(), 0.5);
    // The value of "ShiftDelay" is the default for "Delay", so "Delay" wins when both keys are
    // given.
    sc->ShiftDelay = iGetDoubleDef(inf, (pre + "Delay").c_str(), sc->ShiftDelay);
    sc->SkipGears = iGetLongDef(inf, (pre + "SkipGears").c_str(), 0);

    // The avoidance keys are built without the gearbox index, so all gearboxes under this kind
    // prefix share them.
    const char* avoid = iGetStringDef(inf, (kp + "ShiftCtrl.ShiftAvoid").c_str(), "");
    if (std::strcmp(avoid, "Basic") == 0) {
        sc->ShiftAvoidMode = 0;
        sc->ShiftAvoid_active = 1;
    } else if (std::strcmp(avoid, "DVA") == 0) {
        // This mode starts inactive. ShiftAvoid_active is declared as a quantity in
        // PTTransmCU_ShiftCtrl_DeclQuants, and while it is set Decide holds the target without
        // testing any threshold.
        sc->ShiftAvoidMode = 1;
        sc->ShiftAvoid_active = 0;
    } else if (std::strcmp(avoid, "User") == 0) {
        sc->ShiftAvoidMode = 2;
        sc->ShiftAvoid_active = 1;
        if (User_ShiftAvoidFunc)
            sc->UserShiftAvoid = User_ShiftAvoidFunc;
        if (User_ShiftAvoid_New)
            User_ShiftAvoid_New();
    } else if (avoid[0] == '\0') {
        sc->ShiftAvoid_active = 0;
    } else {
        LogErrF(EC_Init, "%s is not a valid %s%s", avoid, (kp + "ShiftCtrl.").c_str(), "ShiftAvoid mode");
    }
    sc->AccLat_min = iGetDoubleDef(inf, (kp + "ShiftCtrl.AccLat_min").c_str(), 0.0);
    // Speed and steering angle are converted to m/s and rad, the units in which Decide compares
    // them with the vehicle state.
    sc->Speed_min = iGetDoubleDef(inf, (kp + "ShiftCtrl.Speed_min").c_str(), 0.0) * PT_KmhToMS;
    sc->AngSteer_min = iGetDoubleDef(inf, (kp + "ShiftCtrl.AngSteer_min").c_str(), 0.0) * DegToRad;

    const std::string tabKey = pre + "nShift";
    if (std::strcmp(kind, "Linear") == 0) {
        sc->Kind = PTShift_Linear;
        int rows = 0;
        double* t = iGetTableDef(inf, tabKey.c_str(), nullptr, 3, &rows);
        TablePtr own(t, &std::free);
        if (!t || rows < 1) {
            LogErrF(EC_Init, "%s: Wrong parametrization of GearBox-Control shift limits for Linear", label);
            return -1;
        }
        // Gears beyond the table take its last row. With three rows, gear 5 uses row index 2, thus
        // t[5] for the down-shift and t[8] for the up-shift speed. Backward gears get the same
        // limits as forward ones.
        const int used = std::min(rows, MaxGears);
        for (int g = 1; g <= MaxGears; g++) {
            const int r = std::min(g, used) - 1;
            sc->DownFwd[g] = sc->DownBwd[g] = t[rows + r] * PT_RpmToRadS;
            sc->UpFwd[g] = sc->UpBwd[g] = t[2 * rows + r] * PT_RpmToRadS;
        }
    } else if (std::strcmp(kind, "Linear2D") == 0) {
        sc->Kind = PTShift_Linear2D;
        int rows = 0;
        double* t = iGetTableDef(inf, tabKey.c_str(), nullptr, 4, &rows);
        TablePtr own(t, &std::free);
        if (!t || rows < 1) {
            LogErrF(EC_Init, "%s: Wrong parametrization of GearBox-Control shift limits for Linear2D", label);
            return -1;
        }
        if (readShift2D(sc, t, rows, label) < 0)
            return -1;
    } else {
        /* without characteristic the control would shift up whenever the delay has passed */
        LogErrF(EC_Init, "%s: %s = %s is not a valid shift characteristic kind (Linear, Linear2D)", label,
                kindKey.c_str(), kind);
        return -1;
    }

    // The defaults are in rpm. The general "ManShift" range is read first and the gearbox's own
    // "Man" range second, so the latter takes precedence.
    double range[2] = {800.0, 7000.0};
    readSpeedRange(inf, kp + "ManShift.SpeedRange", label, range);
    readSpeedRange(inf, pre + "Man.SpeedRange", label, range);
    if (range[0] < 0.0 || range[0] >= range[1]) {
        LogErrF(EC_Init, "%s: Wrong SpeedLimits for manual shifting(rotv_Min=%5.1frpm, rotv_Max=%5.1frpm)", label,
                range[0], range[1]);
        // These are the default 800 and 7000 rpm expressed in rad/s. A rejected range does not
        // make the reader fail.
        sc->ManSpeed[0] = 83.775804;
        sc->ManSpeed[1] = 733.038285;
    } else {
        sc->ManSpeed[0] = range[0] * PT_RpmToRadS;
        sc->ManSpeed[1] = range[1] * PT_RpmToRadS;
    }
    return 0;
}

int PTTransmCU_ClCtrl_Read(tInfo* inf, tPTTransmCUClCtrl* cc, const char* prefix, int index)
{
    // The function always returns 0, since every key has a default. Gradients are clutch travel
    // per second: with the defaults, opening from 0 to 0.8 at 100 1/s takes about 8 ms.
    index = std::min(index, PT_NGEARBOXM - 1);
    cc->GBIdx = index;
    const std::string pre = std::string(prefix) + clutchPrefix(index);
    auto d = [&](const char* k, double def) { return iGetDoubleDef(inf, (pre + k).c_str(), def); };
    cc->Grad_open = d("Grad_open", 100.0);
    cc->Grad_open_minrotv = d("Grad_open_minrotv", 10.0);
    cc->Grad_close = d("Grad_close", 15.0);
    cc->Clutch_lim_open = d("Clutch_lim_open", 0.8);
    cc->Trq_lim_start = d("Trq_lim_start", 5.0);
    cc->I_Trq = d("I_Trq", 0.1);
    cc->I_rotv = d("I_rotv", 0.02);
    cc->P_rotv = d("P_rotv", 0.002);
    // The slip limit is given in rpm and converted, because Calc compares it with a difference of
    // shaft speeds in rad/s.
    cc->rotv_lim_ctrl = d("rotv_lim_ctrl", 100.0) * PT_RpmToRadS;
    return 0;
}

/* ---------------- Shift decision ---------------- */

void PTTransmCU_ShiftCtrl_Decide(tPTTransmCUShiftCtrl* sc, tPTTransmCUIF* IF, int gbClutch, int lowSpeed)
{
    // The decision is left in sc->GearNoTrg; passing it on to the gearbox is the task of the
    // clutch control. An early return without an assignment keeps the previous target.
    if (sc->GearRange == 2) {
        sc->GearNoTrg = 1;
        return;
    }
    const int idx = sc->GBIdx;
    const tPTTransmCUGearBoxIn& in = inBlock(IF, idx);
    tPTTransmCUGearBoxOut& out = outBlock(IF, idx);
    const int n = in.GearNo;
    int R = out.GearNoTrg;
    // PT_NOTSET must be excluded before taking the absolute value, otherwise the "no request"
    // marker would turn into a real request. A request of -2 becomes 2.
    if (sc->GearRange == 1 && R != PT_NOTSET) {
        R = std::abs(R);
        out.GearNoTrg = R;
    }

    if (sc->ShiftAvoid_active) {
        switch (sc->ShiftAvoidMode) {
        case 0:
            // All three conditions must hold to freeze the target. With the default thresholds of
            // 0, the lateral acceleration and steering tests are always met.
            if (Vehicle.v >= sc->Speed_min && std::fabs(Vehicle.PoI_a_1[1]) >= sc->AccLat_min
                && std::fabs(Vehicle.Steer.Ang) >= sc->AngSteer_min)
                return;
            break;
        case 2:
            // A return value of 0 from the user function holds the current target; any other value
            // lets the decision proceed.
            if (sc->UserShiftAvoid && sc->UserShiftAvoid() == 0)
                return;
            break;
        default:
            return;
        }
    }

    // The main gearbox without its own clutch is judged by the separate clutch in front of it, the
    // others by the clutch block of their gearbox.
    const tPTTransmCUClutchIn& cl = gbClutch || idx >= 0 ? in.Clutch : IF->ClutchIn;
    const double h = std::fabs(cl.rotv_in);
    const double g = std::fabs(cl.rotv_out);
    // Despite its name this gates shifts in both directions: it tells that the least time since
    // the last shift has passed.
    const bool up = sc->PassedTime >= sc->ShiftDelay;
    const int nF = sc->nFGears, nB = sc->nBGears;
    int T = sc->GearNoTrg;

    if (IF->SelectorCtrl == 2 || R != PT_NOTSET) {
        /* manual operation; without a request the target stays */
        if (R != PT_NOTSET) {
            // From neutral the first gear in the requested direction is taken without waiting for
            // the delay; a request of 0 stays in neutral.
            if (n == 0) {
                sc->GearNoTrg = sign(R);
                return;
            }
            // A change of direction goes straight to the first gear of the other side, again
            // independent of the delay.
            if (n > 0 && R < 0) {
                sc->GearNoTrg = -1;
                return;
            }
            if (n < 0 && R > 0) {
                sc->GearNoTrg = 1;
                return;
            }
            if (up)
                T = std::clamp(R, -nB, nF);
            // In gear 2 with a request for 5 the target becomes 3, and the next step follows once
            // gear 3 is in and the delay has passed. A request for 0 from gear 3 runs through 2
            // and 1 in the same way.
            if (std::abs(T - n) > 1 && sc->SkipGears == 0) {
                T = n + sign(T - n);
                T = n > 0 ? std::clamp(T, 1, std::max(nF, 1)) : std::clamp(T, std::min(-nB, -1), -1);
            }
        }
        // At the upper speed limit an up-shift is forced unless the target is already higher, and
        // it stops at the highest gear. The mirrored case below needs lowSpeed and stops at first
        // gear, so it never ends in neutral.
        if (h >= sc->ManSpeed[1] && up) {
            if (n > 0 && T <= n)
                T = std::min(n + 1, nF);
            else if (n < 0 && T >= n)
                T = std::max(n - 1, -nB);
        } else if (lowSpeed && h <= sc->ManSpeed[0] && up) {
            if (n > 0 && T >= n)
                T = std::max(n - 1, 1);
            else if (n < 0 && T <= n)
                T = std::min(n + 1, -1);
        }
        sc->GearNoTrg = T;
        return;
    }

    const double w = sc->RotvRef == PTRotvRef_Engine ? h : sc->RotvRef == PTRotvRef_GearBoxIn ? g : std::fabs(in.rotv_out);
    double u = 0.0, v = 0.0;
    // Limits the index to the characteristic arrays whatever gear the gearbox reports.
    const int k = std::min(std::abs(n), MaxGears);
    // In neutral u and v stay 0, which does no harm because the branches below choose first gear
    // without looking at them.
    if (n != 0 && sc->Kind == PTShift_Linear) {
        u = n > 0 ? sc->UpFwd[k] : sc->UpBwd[k];
        v = n > 0 ? sc->DownFwd[k] : sc->DownBwd[k];
    } else if (n != 0 && sc->Kind == PTShift_Linear2D) {
        u = evalMap(n > 0 ? sc->UpFwdMap[k] : sc->UpBwdMap[k], IF->Load);
        v = evalMap(n > 0 ? sc->DownFwdMap[k] : sc->DownBwdMap[k], IF->Load);
    }
    const int sel = IF->SelectorCtrl;
    if (sel == 1 || (sel == -1 && sc->GearRange == 1)) {
        if (n <= 0) {
            T = 1;
        } else {
            // If neither condition holds, T keeps the earlier target, so a shift already ordered
            // is not withdrawn. The down-shift test comes second and overwrites the up-shift when
            // both speeds match.
            if (n < nF && w >= u && up)
                T = n + 1;
            if (n != 1 && w <= v && up)
                T = n - 1;
        }
    } else if (sel == -1) {
        if (n >= 0) {
            T = -1;
        } else {
            // Backward gears count away from zero, so an up-shift goes from -1 to -2 and a
            // down-shift from -2 to -1.
            if (-n < nB && w >= u && up)
                T = n - 1;
            if (n != -1 && w <= v && up)
                T = n + 1;
        }
    } else if (sel == -9) {
        // Selector position -9 combines a neutral target with the request for the park brake.
        T = 0;
        out.set_ParkBrake = 1;
    } else {
        // Any other selector value is itself the target gear, taken without delay; 0 gives
        // neutral.
        T = sel;
    }
    sc->GearNoTrg = T;
}

/* ---------------- Clutch control ---------------- */

int PTTransmCU_ClCtrl_Calc(tPTTransmCUClCtrl* cc, tPTTransmCUShiftCtrl* sc, tPTTransmCUIF* IF, double dt,
                           int lowSpeed, int own)
{
    const int idx = cc->GBIdx;
    const tPTTransmCUGearBoxIn& in = inBlock(IF, idx);
    tPTTransmCUGearBoxOut& out = outBlock(IF, idx);
    const int n = in.GearNo;
    double p0, f, g, Ta, Tb;
    if (own) {
        // The output position doubles as input: PT_NOTSET_D means no outside demand. As the result
        // is written to the same field at the end, the caller must put the marker back before each
        // step, or the control's own last position would count as given from outside.
        p0 = out.Clutch.Pos;
        f = in.Clutch.rotv_in;
        g = in.Clutch.rotv_out;
        Ta = in.Clutch.Trq_in;
        Tb = in.Clutch.Trq_out;
    } else {
        p0 = out.Clutch_dis.Pos;
        // Without an own clutch, the slip lies between the output of the separate clutch block and
        // the input of the gearbox's clutch block, so speeds and torques are taken from these two.
        f = IF->ClutchIn.rotv_out;
        g = in.Clutch.rotv_in;
        Ta = IF->ClutchIn.Trq_out;
        Tb = in.Clutch.Trq_in;
    }
    const bool low = lowSpeed && sc->ManSpeed[0] > std::fabs(f);
    const double lim = cc->Clutch_lim_open;
    // Cleared in each step; only the phases that want the drive source without torque set it to 0
    // below.
    out.Trq_DriveSrc_trg = PT_NOTSET;
    bool restart = false;
    double x;

    if (p0 != PT_NOTSET_D) {
        // Integrator and position follow the outside value, so the control continues from there
        // without a jump when the demand ends.
        cc->Integ = cc->Pos = p0;
        cc->Phase = 0;
        PTTransmCU_ShiftCtrl_Decide(sc, IF, 1, lowSpeed);
        // The new gear is passed on only while the clutch is open far enough. The delay is
        // restarted in each such step and so counts from the moment the gear is reached.
        if (sc->GearNoTrg != n && p0 >= lim) {
            out.GearNoTrg = sc->GearNoTrg;
            restart = true;
        } else {
            out.GearNoTrg = n;
        }
        x = p0;
    } else {
        switch (cc->Phase) {
        case 0: {
            PTTransmCU_ShiftCtrl_Decide(sc, IF, 1, lowSpeed);
            // At low input speed the clutch rests fully open instead of closed, which keeps a slow
            // drive source from being dragged down.
            cc->Pos = cc->Integ = low ? 1.0 : 0.0;
            const int T = sc->GearNoTrg;
            if (T == n) {
                out.GearNoTrg = n;
                // With the gear unchanged, an open clutch and enough surplus torque on the input
                // side, closing begins; neutral and park are excluded as they transmit nothing.
                if (Ta - Tb > cc->Trq_lim_start && cc->Pos >= lim && n != 0 && n != -9)
                    cc->Phase = 3;
            } else if (T == 0 || n == -9) {
                // Going to neutral or leaving park needs no clutch sequence, so the gear is passed
                // on at once and the phase stays 0.
                out.GearNoTrg = T;
            } else if (cc->Pos >= lim) {
                out.GearNoTrg = T;
                cc->Phase = 2;
            } else {
                // The old gear must stay requested until the clutch has opened; phase 2 passes the
                // target on.
                out.GearNoTrg = n;
                cc->Phase = 1;
            }
            x = cc->Pos;
            break;
        }
        case 1:
            cc->Pos += cc->Grad_open * dt;
            if (cc->Pos >= lim) {
                // The integrator is set along with the position because phase 3 starts closing
                // from it.
                cc->Pos = cc->Integ = lim;
                cc->Phase = 2;
            }
            out.GearNoTrg = n;
            out.Trq_DriveSrc_trg = 0.0;
            x = cc->Pos;
            break;
        case 2:
            out.GearNoTrg = sc->GearNoTrg;
            // Phases 1 and 2 do not ask for a new decision, so the target stays fixed until the
            // gearbox reports it as engaged. The delay to the next shift starts then.
            if (n == sc->GearNoTrg) {
                cc->Phase = 3;
                restart = true;
            }
            out.Trq_DriveSrc_trg = 0.0;
            x = cc->Pos;
            break;
        case 3: {
            // y is the stored integral part, q a proportional part that acts on this step's
            // position only.
            double y = cc->Integ, q = 0.0;
            if (low) {
                // When the input speed drops too low during closing, the clutch opens again. Once
                // it is open far enough a new decision is allowed, and another target leads
                // straight back to the gear change.
                y += cc->Grad_open_minrotv * dt;
                if (y >= lim) {
                    PTTransmCU_ShiftCtrl_Decide(sc, IF, 1, 1);
                    if (sc->GearNoTrg != n)
                        cc->Phase = 2;
                }
            } else {
                const double s = std::fabs(f - g);
                if (std::abs(n) > 1) {
                    // Above first gear the closing speed follows the slip. With the defaults, a
                    // slip of 50 rad/s and dt = 0.001 s, the integrator goes from 0.8 to 0.799 and
                    // q is -0.1, giving a position of 0.699. Below the slip limit it closes at the
                    // fixed rate Grad_close.
                    y -= s > cc->rotv_lim_ctrl ? cc->I_rotv * s * dt : cc->Grad_close * dt;
                    q = -cc->P_rotv * s;
                    out.Trq_DriveSrc_trg = 0.0;
                } else {
                    // In first gear, forward or backward, the torque surplus closes the clutch; a
                    // deficit opens it again. The drive source keeps its torque here, since it is
                    // needed for driving off.
                    y -= s > cc->rotv_lim_ctrl ? cc->I_Trq * (Ta - Tb) * dt : cc->Grad_close * dt;
                }
            }
            // Limiting the integrator itself keeps it from running beyond the clutch travel, so it
            // responds immediately when the sign changes.
            y = std::clamp(y, 0.0, 1.0);
            cc->Integ = y;
            x = std::clamp(y + q, 0.0, 1.0);
            // The clamp yields exactly 0, which makes this comparison reliable. The proportional
            // part can close the clutch while y is still positive, hence the integrator is cleared
            // too.
            if (x == 0.0) {
                cc->Integ = 0.0;
                cc->Phase = 0;
            }
            cc->Pos = x;
            out.GearNoTrg = n;
            break;
        }
        default:
            x = cc->Pos;
            out.GearNoTrg = n;
            break;
        }
    }
    if (own)
        out.Clutch.Pos = x;
    else
        out.Clutch_dis.Pos = x;
    // A restart begins at dt, not 0, because the current step already counts towards the delay.
    sc->PassedTime = restart ? dt : sc->PassedTime + dt;
    return 0;
}

/* ---------------- Quantities and maps ---------------- */

void PTTransmCU_ShiftCtrl_DeclQuants(tPTTransmCUAuto* inst, int spare)
{
    if (!inst)
        return;
    /* which blocks exist is the instance's; where the quantities point, the spare's on request */
    tPTTransmCUAuto* r = spare ? &tTransmCU_Automatic : inst;
    // The phase and the elapsed time are declared only when one of these additional quantity
    // groups was requested.
    const bool diag = SimParam_IsAddQuant("TCU-Auto_AMT") || SimParam_IsAddQuant("TCU-Auto_Conv_AMT");
    PTPrefix p("PT.TCU.");
    tDDictPrefix* q = p.get();
    tPTTransmCUGBCtrl& m = r->GB[0];
    // The condition looks at inst while the addresses come from r, so the declared set of names is
    // the same with and without spare.
    if (inst->GB[0].Active) {
        DDefInt(q, "ShiftCtrl.ShiftAvoid_active", "", &m.SC.ShiftAvoid_active, DVA_PTC);
        if (diag) {
            DDefStates(DDefInt(q, "ClCtrl.Phase", "", &m.CC.Phase, DVA_None), 4, 0);
            DDefDouble4(q, "ShiftCtrl.PassedTime", "s", &m.SC.PassedTime, DVA_None);
        }
    }
    // Entry 0 of GB is the main gearbox, so motor gearbox k sits at 1 + k.
    for (int k = 0; k < PT_NGEARBOXM; k++) {
        tPTTransmCUGBCtrl& b = r->GB[1 + k];
        if (!inst->GB[1 + k].Active)
            continue;
        const std::string sp = "PT.TCU." + shiftPrefix(k);
        p.set(sp.c_str());
        DDefInt(q, "ShiftAvoid_active", "", &b.SC.ShiftAvoid_active, DVA_PTC);
        if (diag) {
            DDefDouble4(q, "PassedTime", "s", &b.SC.PassedTime, DVA_None);
            // The prefix switches to the clutch names for the phase; the next pass sets the shift
            // prefix again before declaring anything.
            p.set(("PT.TCU." + clutchPrefix(k)).c_str());
            DDefStates(DDefInt(q, "Phase", "", &b.CC.Phase, DVA_None), 4, 0);
        }
    }
}

void PTTransmCU_ShiftCtrl_FreeMaps(tPTTransmCUShiftCtrl* sc)
{
    // Releases the maps only; the record and its other parameters stay usable.
    freeMaps(sc->UpFwdMap);
    freeMaps(sc->DownFwdMap);
    freeMaps(sc->UpBwdMap);
    freeMaps(sc->DownBwdMap);
}

void PTTransmCU_Auto_FreeMaps(tPTTransmCUAuto* inst)
{
    if (!inst)
        return;
    // The lock and unlock maps belong to the instance itself, the shift maps to its gearbox
    // blocks, active or not. The instance is not freed here.
    freeMaps(inst->LockFwd);
    freeMaps(inst->LockBwd);
    freeMaps(inst->UnlockFwd);
    freeMaps(inst->UnlockBwd);
    for (tPTTransmCUGBCtrl& b : inst->GB)
        PTTransmCU_ShiftCtrl_FreeMaps(&b.SC);
}
