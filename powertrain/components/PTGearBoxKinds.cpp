/*
 * The simple gearbox kinds: "Dummy" (gear 0, ratio 3, computes nothing), "NoGearBox" (rigid,
 * ratio 1), "Manual" (a stepped gearbox whose ratio follows the target gear with a timed ratio
 * change, with gear losses) and "DVA" (the ratio written from outside through
 * "PT.GearBox.DVA.i"). The same kinds serve the motor gearboxes (key suffix "M", "M1", ...).
 *
 * Manual: torque flows at the momentary ratio while the ratio ramps; the loss characteristic of
 * the gear still reported (the previous one during a change) applies. In neutral the input side
 * turns freely with its own inertia.
 *
 * Dummy and NoGearBox share one static record. Threads: New and Delete in the test-run start and
 * end threads, Calc in the main thread.
 */
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

namespace {

struct tGearBoxStatic {
    int    GearNo;
    double i;
};
tGearBoxStatic GBStatic;

using tGearBoxManual = tPTGearBoxStepped;

struct tGearBoxDVA {
    double i;                       /* written from outside */
    double I_in, I_out;             /* kgm2 */
};
/* the DVA quantity's address while no instance lives */
double DVARatioSpare;

std::string keyPrefix(const char* suffix)
{
    return std::string("PowerTrain.GearBox") + (suffix ? suffix : "") + ".";
}

std::string instName(const char* kind)
{
    return std::string("PowerTrain.GearBox ") + kind;
}

double readInertia(tInfo* inf, const std::string& key, double def, const char* what)
{
    double v = iGetDoubleDef(inf, key.c_str(), def);
    if (v <= 0.0) {
        LogErrF(EC_Init, "%s isn't allowed to be zero or negative", what);
        v = def;
    }
    return v;
}

FILE* modelCheckHead(const char* kind, double I_in, double I_out)
{
    FILE* f = ModelCheck_GetFile();
    if (!f)
        return nullptr;
    std::fprintf(f, "### GearBox.Kind = %s\n", kind);
    std::fprintf(f, "GearBox.I_in =            %10.7f\n", I_in);
    std::fprintf(f, "GearBox.I_out =           %10.7f\n", I_out);
    return f;
}

void dvaDecl(double* addr)
{
    DDefDouble4(nullptr, "PT.GearBox.DVA.i", "", addr, DVA_VC);
}

void dvaFree(tGearBoxDVA* g)
{
    /* the dictionary must never keep the address of freed memory */
    dvaDecl(&DVARatioSpare);
    delete g;
}

void emptyDelete(void*)
{
}

void emptyDeclQuants(void*)
{
}

tModelClassDescr baseDescr(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    return d;
}

} // namespace

/* ---------------- Dummy ---------------- */

void* PTGearBox_Dummy_New(tInfo*, tPTGearBoxCfgIF* cfg, const char*, const char*)
{
    GBStatic = {0, 3.0};
    cfg->nFGears = 1;
    cfg->nBGears = 1;
    cfg->iForwardGears[1] = 3.0;
    cfg->iBackwardGears[1] = -4.0;
    return &GBStatic;
}

int PTGearBox_Dummy_Calc(void*, tPTGearBoxIF* IF, double)
{
    IF->GearNo = 0;
    IF->i = 3.0;
    return 0;
}

/* ---------------- NoGearBox ---------------- */

void* PTGearBox_NoGearBox_New(tInfo*, tPTGearBoxCfgIF* cfg, const char*, const char*)
{
    GBStatic = {0, 0.0};
    cfg->nFGears = 1;
    cfg->nBGears = 0;
    cfg->GBKind = GBKind_NoGearBox;
    cfg->iForwardGears[1] = 1.0;
    return &GBStatic;
}

int PTGearBox_NoGearBox_Calc(void*, tPTGearBoxIF* IF, double dt)
{
    IF->GearNo = 1;
    IF->i = 1.0;
    IF->i_TrqIn2Out = 1.0;
    IF->Trq_SuppInert = 0.0;
    IF->Inert_out = IF->Inert_in;
    IF->Trq_out = IF->Trq_in;
    IF->rotv_in = IF->rotv_out;
    IF->rot_in += IF->rotv_out * dt;
    return 0;
}

int PTGearBox_NoGearBox_StartCond(void*, const tPTGearBoxStartCond* sc, tPTGearBoxIF* IF)
{
    IF->GearNo = 1;
    IF->i = 1.0;
    IF->rotv_out = IF->rotv_in = sc->rotv_out;
    return 0;
}

/* ---------------- Manual ---------------- */

void PTGearBox_Manual_Delete(void* inst)
{
    auto* m = static_cast<tGearBoxManual*>(inst);
    if (!m)
        return;
    PTGearBox_EffDelete(m->Loss);
    PTGearBox_GearsDelete(m->Gears);
    delete m;
}

void* PTGearBox_Manual_New(tInfo* inf, tPTGearBoxCfgIF* cfg, const char*, const char* suffix)
{
    const int err0 = PT_ErrCount();
    const std::string name = instName("Manual");
    auto* m = new (std::nothrow) tGearBoxManual{};
    if (!m) {
        LogErrF(EC_Init, "%s: Out of memory.", name.c_str());
        return nullptr;
    }
    const std::string pre = keyPrefix(suffix);
    m->I_in = readInertia(inf, pre + "I_in", 0.0001, "Gearbox input inertia");
    m->I_out = readInertia(inf, pre + "I_out", 0.05, "Gearbox output inertia");
    m->Gears = PTGearBox_GearsNew(inf, pre.c_str(), name.c_str());
    if (!m->Gears) {
        PTGearBox_Manual_Delete(m);
        return nullptr;
    }
    const tPTGearBoxGears& g = *m->Gears;
    cfg->nFGears = g.nFGears;
    cfg->nBGears = g.nBGears;
    for (int k = 0; k < PT_NGEARS; k++) {
        cfg->iForwardGears[k] = k >= 1 && k <= g.nFGears ? g.iFwd[k] : 0.0;
        cfg->iBackwardGears[k] = k >= 1 && k <= g.nBGears ? g.iBwd[k] : 0.0;
    }
    cfg->GBKind = GBKind_Manual;
    m->Loss = PTGearBox_EffNew(inf, g.nFGears, g.nBGears, pre.c_str(), name.c_str());
    if (!m->Loss) {
        PTGearBox_Manual_Delete(m);
        return nullptr;
    }
    if (PT_ReadBodyInto(inf, (pre + "Bdy").c_str(), &cfg->Bdy, 1) < 0 || PT_ErrCount() != err0) {
        PTGearBox_Manual_Delete(m);
        return nullptr;
    }
    return m;
}

int PTGearBox_Manual_StartCond(void* inst, const tPTGearBoxStartCond* sc, tPTGearBoxIF* IF)
{
    auto& m = *static_cast<tGearBoxManual*>(inst);
    PTGearBox_GearsSet(m.Gears, 0, sc->GearNo);
    IF->rotv_out = sc->rotv_out;
    IF->GearNo = m.Gears->GearNo;
    IF->i = m.Gears->i;
    IF->rotv_in = IF->rotv_out * IF->i;
    return 0;
}

void PTGearBox_Manual_DeclQuants(void* inst)
{
    if (inst && SimParam_IsAddQuant("GearBox-Manual"))
        PTGearBox_GearsDeclQuants(static_cast<tGearBoxManual*>(inst)->Gears, "PT.GearBox.Man.");
}

int PTGearBox_Manual_ModelCheckInfo(void* inst, tInfo*)
{
    const auto* m = static_cast<tGearBoxManual*>(inst);
    FILE* f = m ? modelCheckHead("Manual", m->I_in, m->I_out) : nullptr;
    if (!f)
        return -1;
    PTGearBox_ModelCheckRatios(f, m->Gears);
    return 0;
}

void PTGearBox_ModelCheckRatios(FILE* f, const tPTGearBoxGears* gears)
{
    const tPTGearBoxGears& g = *gears;
    std::fprintf(f, "Ratio forward  gears [%d]: ", g.nFGears);
    for (int k = 1; k <= g.nFGears; k++)
        std::fprintf(f, "  %10.7f", g.iFwd[k]);
    std::fprintf(f, "\n");
    std::fprintf(f, "Ratio backward gears [%d]: ", g.nBGears);
    for (int k = 1; k <= g.nBGears; k++)
        std::fprintf(f, "  %10.7f", g.iBwd[k]);
    std::fprintf(f, "\n\n");
}

/* ---------------- DVA ---------------- */

void* PTGearBox_DVA_New(tInfo* inf, tPTGearBoxCfgIF* cfg, const char*, const char* suffix)
{
    auto* g = new (std::nothrow) tGearBoxDVA{};
    if (!g) {
        LogErrF(EC_Init, "%s: Out of memory.", instName("DVA").c_str());
        return nullptr;
    }
    const std::string pre = keyPrefix(suffix);
    g->I_in = readInertia(inf, pre + "I_in", 0.0001, "Gearbox input inertia");
    g->I_out = readInertia(inf, pre + "I_out", 0.05, "Gearbox output inertia");
    /* the counts index the ratio tables everywhere downstream */
    cfg->nFGears = std::clamp(iGetIntDef(inf, (pre + "nForwardGears").c_str(), 5), 0, PT_NGEARS - 1);
    cfg->nBGears = std::clamp(iGetIntDef(inf, (pre + "nBackwardGears").c_str(), 1), 0, PT_NGEARS - 1);
    cfg->iForwardGears[1] = iGetDoubleDef(inf, (pre + "iForwardGear1").c_str(), 3.4);
    cfg->iBackwardGears[1] = iGetDoubleDef(inf, (pre + "iBackwardGear1").c_str(), -4.0);
    if (!PT_GearRatiosOk(instName("DVA").c_str(), (pre + "iForwardGear1").c_str(), &cfg->iForwardGears[1], 1, true) ||
        !PT_GearRatiosOk(instName("DVA").c_str(), (pre + "iBackwardGear1").c_str(), &cfg->iBackwardGears[1], 1,
                         false)) {
        dvaFree(g);
        return nullptr;
    }
    cfg->GBKind = GBKind_Manual;
    if (PT_ReadBodyInto(inf, (pre + "Bdy").c_str(), &cfg->Bdy, 1) < 0) {
        dvaFree(g);
        return nullptr;
    }
    return g;
}

int PTGearBox_DVA_Calc(void* inst, tPTGearBoxIF* IF, double dt)
{
    const auto& g = *static_cast<tGearBoxDVA*>(inst);
    const double r = g.i;
    const double J = IF->Inert_in + g.I_in;
    IF->i = r;
    IF->i_TrqIn2Out = r;
    IF->Trq_out = r * IF->Trq_in;
    IF->Inert_out = r * r * J + g.I_out;
    if (r != 0.0)
        IF->rotv_in = IF->rotv_out * r;
    else
        IF->rotv_in += dt * IF->Trq_in / J;
    IF->rot_in += IF->rotv_in * dt;
    return 0;
}

void PTGearBox_DVA_Delete(void* inst)
{
    dvaFree(static_cast<tGearBoxDVA*>(inst));
}

void PTGearBox_DVA_DeclQuants(void* inst)
{
    if (inst)
        dvaDecl(&static_cast<tGearBoxDVA*>(inst)->i);
}

int PTGearBox_DVA_StartCond(void* inst, const tPTGearBoxStartCond* sc, tPTGearBoxIF* IF)
{
    const auto& g = *static_cast<tGearBoxDVA*>(inst);
    IF->GearNo = 1;
    IF->i = g.i;
    IF->rotv_out = sc->rotv_out;
    IF->rotv_in = g.i * sc->rotv_out;
    return 0;
}

int PTGearBox_DVA_ModelCheckInfo(void* inst, tInfo*)
{
    const auto* g = static_cast<tGearBoxDVA*>(inst);
    FILE* f = g ? modelCheckHead("DVA", g->I_in, g->I_out) : nullptr;
    if (!f)
        return -1;
    std::fprintf(f, "\n");
    return 0;
}

/* ---------------- Registrations ---------------- */

void PTGearBox_Dummy_Register(void)
{
    tModelClassDescr d = baseDescr();
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTGearBox_Dummy_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTGearBox_Dummy_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &emptyDelete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &emptyDeclQuants);
    Model_RegisterStd(ModelClass_PTGearBox, "Dummy", &d);
}

void PTGearBox_NoGearBox_Register(void)
{
    tModelClassDescr d = baseDescr();
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTGearBox_NoGearBox_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTGearBox_NoGearBox_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &emptyDelete);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &PTGearBox_NoGearBox_StartCond);
    Model_RegisterStd(ModelClass_PTGearBox, "NoGearBox", &d);
}

void PTGearBox_Manual_Register(void)
{
    tModelClassDescr d = baseDescr();
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTGearBox_Manual_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTGearBox_SteppedKindCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTGearBox_Manual_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTGearBox_Manual_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PTGearBox_Manual_ModelCheckInfo);
    Model_SetSlot(&d, PT_SLOT_REPEATS, &PTGearBox_SteppedKindRepeats);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &PTGearBox_Manual_StartCond);
    Model_RegisterStd(ModelClass_PTGearBox, "Manual", &d);
}

void PTGearBox_DVA_Register(void)
{
    tModelClassDescr d = baseDescr();
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTGearBox_DVA_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTGearBox_DVA_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTGearBox_DVA_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTGearBox_DVA_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PTGearBox_DVA_ModelCheckInfo);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &PTGearBox_DVA_StartCond);
    Model_RegisterStd(ModelClass_PTGearBox, "DVA", &d);
}
