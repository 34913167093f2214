/*
 * The gearbox kind "CVT": a continuously variable ratio between Ratio_min and Ratio_max behind
 * the engine (never a motor gearbox). The ratio follows the target of the CVT control unit: it
 * rises at most with the rate of a full sweep in "CVT.tBuildUp" and falls to a lower target in
 * one step; a reverse target takes -Ratio_max at once, target 0 is neutral. The losses are the
 * gear characteristics of the ratio points ("iForwardGears", ascending), the output torque
 * interpolated linearly between the two points around the momentary ratio.
 *
 * For the rest of the powertrain the kind is an automatic without manual gears (GBKind 3) with
 * one forward "gear" whose table holds Ratio_max at index 0 and Ratio_min at index 1, and one
 * backward gear -Ratio_max; the control unit reads its ratio range from there.
 *
 * Threads: New, DeclQuants and Delete in the test-run start and end threads (they write the
 * instance and the "didt" quantity's address), Calc and the start conditions in the main thread.
 */
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr int MaxPoints = PT_NGEARS - 1;
const char* const Name = "PowerTrain.GearBox CVT";

struct tGearBoxCVT {
    double Ratio_max, Ratio_min;
    double I_in, I_out;           /* kgm2 */
    double tBuildUp;              /* s, full sweep */
    double didt;                  /* 1/s, rate of the last rise */
    double didt_max;              /* 1/s */
    int    nPoints;               /* 0..42 */
    double Points[PT_NGEARS];     /* ratio point k at index k (1..nPoints) */
    tPTGearBoxEff*      Loss;     /* owned; gear k = ratio point k */
    tPTGearBoxParkLock* ParkLock; /* owned */
};

/* where "didt" points while no instance lives */
double DidtSpare;

void declDidt(double* addr)
{
    DDefDouble(nullptr, "PT.GearBox.CVT.didt", "1/s", addr, DVA_None);
}

void freeCVT(tGearBoxCVT* g)
{
    PTGearBox_EffDelete(g->Loss);
    PTGearBox_ParkLockDelete(g->ParkLock);
    delete g;
}

/* The output torque at ratio r: the characteristics of the two points around |r|, interpolated. */
double lossTrq(const tGearBoxCVT& g, double r, double T, double w)
{
    double out = 0.0, eta = 1.0;
    const int n = g.nPoints;
    if (n == 0) {
        PTGearBox_EffApply(g.Loss, 0, r, T, w, &out, &eta);
        return out;
    }
    const double a = std::fabs(r);
    if (a < g.Points[1]) {
        PTGearBox_EffApply(g.Loss, 1, r, T, w, &out, &eta);
        return out;
    }
    if (a >= g.Points[n]) {
        PTGearBox_EffApply(g.Loss, n, r, T, w, &out, &eta);
        return out;
    }
    int k = 1;
    while (k + 1 < n && g.Points[k + 1] <= a)
        k++;
    double Tk = 0.0, Tk1 = 0.0;
    PTGearBox_EffApply(g.Loss, k, r, T, w, &Tk, &eta);
    PTGearBox_EffApply(g.Loss, k + 1, r, T, w, &Tk1, &eta);
    /* the fraction is taken from |r| so that reverse interpolates like forward */
    return Tk + (a - g.Points[k]) / (g.Points[k + 1] - g.Points[k]) * (Tk1 - Tk);
}

} // namespace

void PTGearBox_CVT_Delete(void* inst)
{
    if (!inst)
        return;
    declDidt(&DidtSpare);
    freeCVT(static_cast<tGearBoxCVT*>(inst));
}

void* PTGearBox_CVT_New(tInfo* inf, tPTGearBoxCfgIF* cfg, const char*, const char* suffix)
{
    if (suffix && suffix[0] != '\0') {
        LogErrF(EC_Init, "%s: CVT model can only be used together with an engine", Name);
        return nullptr;
    }
    auto* g = new (std::nothrow) tGearBoxCVT{};
    if (!g) {
        LogErrF(EC_Init, "%s: Out of memory.", Name);
        return nullptr;
    }
    const int err0 = PT_ErrCount();
    const std::string pre = "PowerTrain.GearBox.";
    auto req = [&](const char* k) { return iGetDouble(inf, (pre + k).c_str()); };
    g->I_in = req("I_in");
    g->I_out = req("I_out");
    g->Ratio_max = req("Ratio_max");
    g->Ratio_min = req("Ratio_min");
    g->tBuildUp = req("CVT.tBuildUp");
    bool ok = true;
    if (!(g->Ratio_max > 0.0 && g->Ratio_min > 0.0 && g->tBuildUp > 0.0 && g->I_in > 0.0 && g->I_out > 0.0)) {
        LogErrF(EC_Init, "Check your CVT parameters to be greater than zero!");
        ok = false;
    } else if (g->Ratio_min > g->Ratio_max) {
        /* the clamps of the ratio target need an ordered range */
        LogErrF(EC_Init, "%s: Ratio_min (%g) must not exceed Ratio_max (%g)", Name, g->Ratio_min, g->Ratio_max);
        ok = false;
    }
    g->didt_max = ok ? (g->Ratio_max - g->Ratio_min) / g->tBuildUp : 0.0;
    g->ParkLock = PTGearBox_ParkLockNew(inf, pre.c_str(), Name);

    int rows = 0;
    double* t = iGetTable(inf, (pre + "iForwardGears").c_str(), 1, &rows);
    std::unique_ptr<double, decltype(&std::free)> own(t, &std::free);
    if (t && rows > MaxPoints) {
        LogErrF(EC_Init, "%s: Wrong number of ratio points, got %d (%d .. %d)", Name, rows, 0, MaxPoints);
        ok = false;
    } else if (t && !PT_GearRatiosOk(Name, (pre + "iForwardGears").c_str(), t, rows, true)) {
        ok = false;
    } else if (t) {
        g->nPoints = rows;
        for (int k = 0; k < rows; k++) {
            g->Points[k + 1] = t[k];
            if (k > 0 && !(t[k] > t[k - 1])) {
                LogErrF(EC_Init, "%s: The ratio points of 'iForwardGears' must ascend", Name);
                ok = false;
                break;
            }
        }
    }
    if (ok)
        g->Loss = PTGearBox_EffNew(inf, g->nPoints, 0, pre.c_str(), Name);
    if (!ok || !g->Loss || !g->ParkLock || PT_ErrCount() != err0) {
        freeCVT(g);
        return nullptr;
    }
    cfg->nFGears = 1;
    cfg->iForwardGears[0] = g->Ratio_max;
    cfg->iForwardGears[1] = g->Ratio_min;
    cfg->nBGears = 1;
    cfg->iBackwardGears[1] = -g->Ratio_max;
    cfg->GBKind = GBKind_AutoNoManual;
    if (PT_ReadBodyInto(inf, (pre + "Bdy").c_str(), &cfg->Bdy, 1) < 0 || PT_ErrCount() != err0) {
        freeCVT(g);
        return nullptr;
    }
    return g;
}

int PTGearBox_CVT_Calc(void* inst, tPTGearBoxIF* IF, double dt)
{
    auto& g = *static_cast<tGearBoxCVT*>(inst);
    double b = IF->i_trg;
    double r = 0.0;
    if (b > 0.0) {
        b = std::clamp(b, g.Ratio_min, g.Ratio_max);
        if (IF->i > 0.0) {
            IF->GearNo = 1;
            const double rate = std::min((b - IF->i) / dt, g.didt_max);
            g.didt = rate;
            r = IF->i + rate * dt;
        } else {
            /* out of neutral or reverse: start at the driving-off ratio */
            r = g.Ratio_max;
        }
    } else if (b < 0.0) {
        b = std::clamp(b, -g.Ratio_max, -g.Ratio_min);
        IF->GearNo = -1;
        r = -g.Ratio_max;
    } else {
        IF->GearNo = 0;
    }
    IF->i_trg = b;
    IF->i = r;
    IF->rotv_in = IF->rotv_out * r;
    IF->rot_in += IF->rotv_in * dt;
    IF->Inert_out = g.I_in * r * r + g.I_out;
    const double T = r != 0.0 ? lossTrq(g, r, IF->Trq_in, IF->rotv_in) : 0.0;
    IF->Trq_out = T;
    IF->i_TrqIn2Out = IF->Trq_in != 0.0 ? T / IF->Trq_in : r;
    IF->Trq_out += PTGearBox_ParkLockCalc(g.ParkLock, IF);
    return 0;
}

int PTGearBox_CVT_StartCond(void* inst, const tPTGearBoxStartCond* sc, tPTGearBoxIF* IF)
{
    const auto& g = *static_cast<tGearBoxCVT*>(inst);
    IF->GearNo = 1;
    IF->rotv_out = sc->rotv_out;
    /* a start is in drive: a target outside the forward range (unset, neutral) starts at the
     * driving-off ratio */
    double r = IF->i_trg >= g.Ratio_min && IF->i_trg <= g.Ratio_max ? IF->i_trg : g.Ratio_max;
    const double lim = 0.9 * powerTrain.Engine.CfgIF.rotv_max;
    const double w = std::fabs(sc->rotv_out);
    if (lim > 0.0 && w * r >= lim) {
        while (r > g.Ratio_min && w * r >= lim)
            r = std::max(g.Ratio_min, r - 0.1);
        if (w * r >= lim)
            LogErrF(EC_Init, "Error, starting velocity too high!");
    }
    IF->i_trg = r;
    IF->i = r;
    IF->rotv_in = IF->rotv_out * r;
    return 0;
}

void PTGearBox_CVT_DeclQuants(void* inst)
{
    if (inst)
        declDidt(&static_cast<tGearBoxCVT*>(inst)->didt);
}

int PTGearBox_CVT_ModelCheckInfo(void* inst, tInfo*)
{
    const auto* g = static_cast<tGearBoxCVT*>(inst);
    FILE* f = ModelCheck_GetFile();
    if (!g || !f)
        return -1;
    std::fprintf(f, "### GearBox.Kind = %s\n", "CVT");
    std::fprintf(f, "GearBox.I_in =            %10.7f\n", g->I_in);
    std::fprintf(f, "GearBox.I_out =           %10.7f\n", g->I_out);
    std::fprintf(f, "CVT maximum ratio: %f", g->Ratio_max);
    std::fprintf(f, "CVT minimum ratio: %f ", g->Ratio_min);
    std::fprintf(f, "CVT backwards ratio: %f ", -g->Ratio_max);
    std::fprintf(f, "\n\n");
    return 0;
}

void PTGearBox_CVT_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTGearBox_CVT_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTGearBox_CVT_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTGearBox_CVT_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTGearBox_CVT_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PTGearBox_CVT_ModelCheckInfo);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &PTGearBox_CVT_StartCond);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTGearBox, "CVT", &d);
}
