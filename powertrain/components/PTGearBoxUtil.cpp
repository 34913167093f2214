/*
 * The building blocks of the stepped gearbox kinds: the ratio table with gear selection and a
 * timed ratio change, the gear efficiencies or torque-loss maps, and the park lock.
 *
 * A ratio change ramps the ratio linearly from where it is to the target gear's ratio within the
 * switch time and ends in the first step in which the ratio has passed the target in the
 * direction of the gear step. A change into neutral ends at once, and a change out of neutral
 * or between forward and backward gears ends in its first step, because the ratio then already
 * lies beyond the target in that direction.
 *
 * The tables are fixed arrays of 43 entries indexed by the gear number, so the steps search
 * nothing and allocate nothing. News in the test-run start thread, steps in the main thread.
 */
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "numerics/MData.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr int MaxGears = PT_NGEARS - 1;

double gearRatio(const tPTGearBoxGears& g, int gear)
{
    return gear < 0 ? g.iBwd[-gear] : g.iFwd[gear];
}

/* The target gear x brought into the table's range by its mode (not mode 2). */
int limitGear(const tPTGearBoxGears& g, int x)
{
    if (g.Mode == 1) {
        const long a = x < 0 ? -static_cast<long>(x) : x;
        return static_cast<int>(std::min<long>(a, g.nFGears));
    }
    return std::clamp(x, -g.nBGears, g.nFGears);
}

/* A ratio table below key into tab[1..]: the count, or -1 after the message when it has more
 * than 42 values. */
int readRatios(tInfo* inf, const std::string& key, bool required, double* tab, const char* name,
               const char* which)
{
    int rows = 0;
    double* v = required ? iGetTable(inf, key.c_str(), 1, &rows) : iGetTableDef(inf, key.c_str(), nullptr, 1, &rows);
    if (!v)
        return 0;
    std::unique_ptr<double, decltype(&std::free)> own(v, &std::free);
    if (rows > MaxGears) {
        LogErrF(EC_Init, "%s: Wrong number of %s gears, got %d (%d .. %d)", name, which, rows, 0, MaxGears);
        return -1;
    }
    if (!PT_GearRatiosOk(name, key.c_str(), v, rows, std::strcmp(which, "forward") == 0))
        return -1;
    for (int k = 0; k < rows; k++)
        tab[k + 1] = v[k];
    return rows;
}

/* Constant efficiencies of one direction into eta[1..42]; 0, or -1 after the message. */
int readEtaTable(tInfo* inf, const std::string& key, bool required, double* eta, const char* name,
                 const char* what)
{
    for (int k = 0; k < PT_NGEARS; k++)
        eta[k] = 1.0;
    int rows = 0;
    double* v = required ? iGetTable(inf, key.c_str(), 1, &rows) : iGetTableDef(inf, key.c_str(), nullptr, 1, &rows);
    if (!v)
        return 0;
    std::unique_ptr<double, decltype(&std::free)> own(v, &std::free);
    const int n = std::min(rows, MaxGears);
    for (int k = 0; k < n; k++) {
        if (!(v[k] > 0.0 && v[k] <= 1.0)) {
            LogErrF(EC_Init, "%s: %s gear efficiency has to be between 0...1", name, what);
            return -1;
        }
        eta[k + 1] = v[k];
    }
    /* the gears after the last value given run with that value */
    for (int k = n + 1; n > 0 && k < PT_NGEARS; k++)
        eta[k] = v[n - 1];
    return 0;
}

enum class MapKind { Eta, Loss };

/* The 2-D map of one gear from the text block key: 0 (also for a missing block, reported as
 * such), or -1 after the message. */
int readGearMap(tInfo* inf, const std::string& key, MapKind kind, int gear, bool fwd, const char* name,
                LinMap2D** out)
{
    *out = nullptr;
    const char* dir = fwd ? "forward" : "backward";
    const char** lines = iGetText(inf, key.c_str());
    if (!lines) {
        if (kind == MapKind::Eta)
            LogErrF(EC_Init, "%s: Missing %s gear efficiency for gear %i", name, dir, gear);
        else
            LogErrF(EC_Init, "%s: Missing %s gear torque loss map for gear %i", name, dir, gear);
        return 0;
    }
    std::unique_ptr<const char*, decltype(&std::free)> own(lines, &std::free);
    MData* md = MData_NewFromXYZLines(lines, name, "torque", "rotation speed", 0, 1.0, PT_RpmToRadS, 1.0, 0.001);
    const char* what = kind == MapKind::Eta ? "efficiency" : "torque loss";
    if (!md) {
        LogErrF(EC_Init, "%s: can't initialize 2D %s map '%s'", name, what, key.c_str());
        return -1;
    }
    if (kind == MapKind::Eta) {
        for (int a = 0; a < md->x1Count; a++) {
            for (int b = 0; b < md->x2Count; b++) {
                const double e = MData_GetValue(md, a, b, 0, 0);
                if (!(e > 0.0 && e <= 1.0)) {
                    MData_Delete(md);
                    LogErrF(EC_Init, "%s: %s gear %i efficiency has to be between 0...1", name,
                            fwd ? "Forward" : "Backward", gear);
                    return -1;
                }
            }
        }
    }
    *out = LinMap2D_NewFromMData(md, 1, 1);
    MData_Delete(md);
    if (!*out) {
        LogErrF(EC_Init, "%s: can't initialize 2D %s map '%s'", name, what, key.c_str());
        return -1;
    }
    return 0;
}

} // namespace

/* ---------------- Ratio table ---------------- */

tPTGearBoxGears* PTGearBox_GearsNew(tInfo* inf, const char* prefix, const char* name)
{
    auto* g = new (std::nothrow) tPTGearBoxGears{};
    if (!g) {
        LogErrF(EC_Init, "%s: Out of memory.", name);
        return nullptr;
    }
    const std::string pre = prefix;
    const int nF = readRatios(inf, pre + "iForwardGears", true, g->iFwd, name, "forward");
    const int nB = nF < 0 ? 0 : readRatios(inf, pre + "iBackwardGears", false, g->iBwd, name, "backward");
    if (nF < 0 || nB < 0) {
        delete g;
        return nullptr;
    }
    g->nFGears = nF;
    g->nBGears = nB;
    const int nFit = iGetInt(inf, (pre + "nFit").c_str());
    g->tSwitch = nFit > 0 ? nFit * 0.001 : 0.05;
    g->Mode = nB == 0 && nF >= 2 ? 1 : nB == 0 && nF == 1 ? 2 : 0;
    return g;
}

void PTGearBox_GearsDelete(tPTGearBoxGears* g)
{
    delete g;
}

void PTGearBox_GearsDeclQuants(tPTGearBoxGears* g, const char* prefix)
{
    if (!g)
        return;
    PTPrefix p(prefix);
    DDefDouble4(p.get(), "i", "", &g->i, DVA_None);
    DDefDouble4(p.get(), "iGear", "", &g->iGear, DVA_None);
    DDefDouble4(p.get(), "didt", "", &g->didt, DVA_None);
    DDefInt(p.get(), "SwitchNGears", "", &g->SwitchNGears, DVA_None);
}

void PTGearBox_GearsSet(tPTGearBoxGears* g, int neutralOnPark, int x)
{
    if (g->Mode == 2)
        g->GearNo = 1;
    else if (neutralOnPark && x == -9)
        g->GearNo = 0;
    else
        g->GearNo = limitGear(*g, x);
    g->iGear = g->i = gearRatio(*g, g->GearNo);
    g->SwitchNGears = 0;
    g->didt = 0.0;
}

namespace {

/* The bodies of the ratio change, the efficiencies and the stepped step, so that the kinds' step
 * functions of this file take them without a call. */
inline void gearsSwitch(tPTGearBoxGears* g, tPTGearBoxIF* IF, double dt)
{
    const double iExt = PowerTrain.GearBox.i_Ext;
    if (g->Mode == 2) {
        g->GearNo = 1;
        g->iGear = g->i = g->iFwd[1];
        g->SwitchNGears = 0;
        IF->GearNo = 1;
        IF->i = g->iFwd[1] + iExt;
        return;
    }
    const int target = limitGear(*g, PT_GearTargetOrKeep(IF->GearNoTrg, g->GearNo));
    bool running = g->SwitchNGears != 0;
    if (target != g->GearNo) {
        g->SwitchNGears = target - g->GearNo;
        g->GearNo = target;
        g->iGear = gearRatio(*g, target);
        g->didt = (g->iGear - g->i) / g->tSwitch;
        running = true;
    }
    if (running) {
        bool done;
        if (g->iGear == 0.0 || g->didt == 0.0) {
            /* into neutral, or between gears of one ratio: nothing to ramp */
            done = true;
        } else {
            g->i += dt * g->didt;
            done = g->SwitchNGears > 0 ? g->iGear > g->i : g->i > g->iGear;
        }
        if (done) {
            g->i = g->iGear;
            g->SwitchNGears = 0;
            IF->GearNo = g->GearNo;
        }
    } else {
        IF->GearNo = g->GearNo;
    }
    IF->i = g->i + iExt;
}

} // namespace

void PTGearBox_GearsSwitch(tPTGearBoxGears* g, tPTGearBoxIF* IF, double dt)
{
    gearsSwitch(g, IF, dt);
}

/* ---------------- Efficiencies and losses ---------------- */

void PTGearBox_EffDelete(tPTGearBoxEff* e)
{
    if (!e)
        return;
    for (int k = 0; k < PT_NGEARS; k++) {
        LinMap2D_Delete(e->EtaFwdMap[k]);
        LinMap2D_Delete(e->EtaBwdMap[k]);
        LinMap2D_Delete(e->TrqLossFwdMap[k]);
        LinMap2D_Delete(e->TrqLossBwdMap[k]);
    }
    delete e;
}

tPTGearBoxEff* PTGearBox_EffNew(tInfo* inf, int nF, int nB, const char* prefix, const char* name)
{
    auto* e = new (std::nothrow) tPTGearBoxEff{};
    if (!e) {
        LogErrF(EC_Init, "%s: Out of memory.", name);
        return nullptr;
    }
    std::unique_ptr<tPTGearBoxEff, decltype(&PTGearBox_EffDelete)> own(e, &PTGearBox_EffDelete);
    nF = std::clamp(nF, 0, MaxGears);
    nB = std::clamp(nB, 0, MaxGears);
    const std::string pre = prefix;
    const std::string kindKey = pre + "LossKind";
    const char* kind = iGetString(inf, kindKey.c_str());
    if (!kind)
        return nullptr;
    for (int k = 0; k < PT_NGEARS; k++)
        e->EtaFwd[k] = e->EtaBwd[k] = 1.0;

    if (std::strcmp(kind, "none") == 0) {
        e->LossKind = PTGB_LossNone;
    } else if (std::strcmp(kind, "Constant") == 0) {
        e->LossKind = PTGB_LossConstant;
        if (readEtaTable(inf, pre + "EtaForwardGears", true, e->EtaFwd, name, "Forward") < 0
            || readEtaTable(inf, pre + "EtaBackwardGears", false, e->EtaBwd, name, "Backward") < 0)
            return nullptr;
        e->EtaFwd[0] = e->EtaBwd[0] = 1.0;
    } else if (std::strcmp(kind, "EtaLinear2D") == 0 || std::strcmp(kind, "Linear2D") == 0) {
        const bool eta = kind[0] == 'E';
        e->LossKind = eta ? PTGB_LossEtaLinear2D : PTGB_LossLinear2D;
        const MapKind mk = eta ? MapKind::Eta : MapKind::Loss;
        const char* fwdName = eta ? ".EtaForwardGears" : ".TrqLossForwardGears";
        const char* bwdName = eta ? ".EtaBackwardGears" : ".TrqLossBackwardGears";
        LinMap2D** fwd = eta ? e->EtaFwdMap : e->TrqLossFwdMap;
        LinMap2D** bwd = eta ? e->EtaBwdMap : e->TrqLossBwdMap;
        double v0 = 1e10;
        for (int dir = 0; dir < 2; dir++) {
            const int n = dir == 0 ? nF : nB;
            for (int g = 1; g <= n; g++) {
                const std::string key = pre + std::to_string(g) + (dir == 0 ? fwdName : bwdName);
                LinMap2D** slot = dir == 0 ? &fwd[g] : &bwd[g];
                if (readGearMap(inf, key, mk, g, dir == 0, name, slot) < 0)
                    return nullptr;
                if (*slot && !eta && LinMap2D_GetX2Count(*slot) > 0)
                    v0 = std::min(v0, LinMap2D_GetX2Value(*slot, 0));
            }
        }
        if (!eta)
            e->Vel2ZeroSpeed = iGetDoubleDef(inf, (pre + "Vel2ZeroSpeed").c_str(), v0);
    } else {
        LogErrF(EC_Init, "%s: %s = %s is not a valid gear efficiency kind.", name, kindKey.c_str(), kind);
        return nullptr;
    }
    return own.release();
}

namespace {

inline void effApply(const tPTGearBoxEff* e, int g, double i, double T, double w,
                     double* Trq_out, double* etaOrLoss)
{
    g = std::clamp(g, -MaxGears, MaxGears);
    const int k = g < 0 ? -g : g;
    switch (e->LossKind) {
    case PTGB_LossConstant:
    case PTGB_LossEtaLinear2D: {
        double eta = 1.0;
        if (e->LossKind == PTGB_LossConstant) {
            eta = g >= 0 ? e->EtaFwd[k] : e->EtaBwd[k];
        } else if (g != 0) {
            const LinMap2D* m = g > 0 ? e->EtaFwdMap[k] : e->EtaBwdMap[k];
            eta = m ? LinMap2D_Eval(m, T, w) : 1.0;
        }
        /* power flowing back through the gears: the loss is on the other side */
        eta = PT_EtaByPowerFlow(eta, T, w);
        *etaOrLoss = eta;
        *Trq_out = T * i * eta;
        return;
    }
    case PTGB_LossLinear2D: {
        double loss = 0.0;
        if (g != 0) {
            const LinMap2D* m = g > 0 ? e->TrqLossFwdMap[k] : e->TrqLossBwdMap[k];
            loss = m ? LinMap2D_Eval(m, T, w) * Num_CosRamp(w, e->Vel2ZeroSpeed) : 0.0;
        }
        *etaOrLoss = loss;
        *Trq_out = (T - loss) * i;
        return;
    }
    default:
        *Trq_out = T * i;
        return;
    }
}

} // namespace

void PTGearBox_EffApply(const tPTGearBoxEff* e, int g, double i, double T, double w, double* Trq_out,
                        double* etaOrLoss)
{
    effApply(e, g, i, T, w, Trq_out, etaOrLoss);
}

/* ---------------- The stepped step ---------------- */

namespace {

inline void steppedCalc(tPTGearBoxGears* g, const tPTGearBoxEff* e, double I_in,
                        double I_out, tPTGearBoxIF* IF, double dt)
{
    const double J = IF->Inert_in + I_in;
    gearsSwitch(g, IF, dt);
    const double i = IF->i;
    if (i != 0.0) {
        IF->rotv_in = IF->rotv_out * i;
        IF->Trq_SuppInert = 0.0;
        IF->Inert_out = J * i * i + I_out;
    } else {
        /* neutral: the input side turns freely */
        IF->Inert_out = I_out;
        const double a = IF->Trq_in / J;
        IF->Trq_SuppInert = J * a;
        IF->rotv_in += a * dt;
    }
    IF->rot_in += IF->rotv_in * dt;
    double eta = 1.0;
    effApply(e, IF->GearNo, i, IF->Trq_in, IF->rotv_in, &IF->Trq_out, &eta);
    IF->i_TrqIn2Out = IF->Trq_in != 0.0 ? IF->Trq_out / IF->Trq_in : i;
}

} // namespace

void PTGearBox_SteppedCalc(tPTGearBoxGears* g, const tPTGearBoxEff* e, double I_in, double I_out,
                           tPTGearBoxIF* IF, double dt)
{
    steppedCalc(g, e, I_in, I_out, IF, dt);
}

int PTGearBox_SteppedKindCalc(void* inst, tPTGearBoxIF* IF, double dt)
{
    auto& m = *static_cast<tPTGearBoxStepped*>(inst);
    steppedCalc(m.Gears, m.Loss, m.I_in, m.I_out, IF, dt);
    return 0;
}

/* In neutral, where the drive line's speed is read nowhere, with the ratio settled: without a
 * change to start or to run, the ratio change writes only the interface's gear and ratio, so the
 * step runs on the instance itself. */
int PTGearBox_SteppedKindRepeats(void* inst, tPTGearBoxIF* trial, double dt)
{
    const auto& m = *static_cast<const tPTGearBoxStepped*>(inst);
    tPTGearBoxGears* g = m.Gears;
    if (g->Mode == 2 || g->SwitchNGears != 0 || limitGear(*g, trial->GearNoTrg) != g->GearNo)
        return 0;
    steppedCalc(g, m.Loss, m.I_in, m.I_out, trial, dt);
    return trial->i == 0.0;
}

/* ---------------- Park lock ---------------- */

tPTGearBoxParkLock* PTGearBox_ParkLockNew(tInfo* inf, const char* prefix, const char* name)
{
    auto* pl = new (std::nothrow) tPTGearBoxParkLock{};
    if (!pl) {
        LogErrF(EC_Init, "%s: Out of memory.", name);
        return nullptr;
    }
    const std::string pre = prefix;
    pl->c = iGetDoubleDef(inf, (pre + "ParkLock.c").c_str(), 3000.0);
    pl->d = iGetDoubleDef(inf, (pre + "ParkLock.d").c_str(), 100.0);
    return pl;
}

void PTGearBox_ParkLockDelete(tPTGearBoxParkLock* pl)
{
    delete pl;
}

double PTGearBox_ParkLockCalc(tPTGearBoxParkLock* pl, const tPTGearBoxIF* IF)
{
    /* the control units preset the request to "not set" and the automatic ones write it only
     * for park: no request must not hold the car */
    if (IF->set_parkBrake == 0 || IF->set_parkBrake == PT_NOTSET) {
        pl->Active = 0;
        return 0.0;
    }
    if (IF->set_parkBrake != pl->Active) {
        pl->rot0 = IF->rot_out;
        pl->Active = IF->set_parkBrake;
    }
    return (pl->rot0 - IF->rot_out) * pl->c - pl->d * IF->rotv_out;
}
