/*
 * The start clutch kinds: "Dummy" (computes nothing), "Open" (the engine side turns freely),
 * "Closed" (rigid), "Manual" (a dry friction clutch on the clutch pedal with a stick-slip model)
 * and "DVA" (the transmitted torque written from outside through "PT.Clutch.DVA.Trq_A2B").
 *
 * The kinds that integrate the engine side (Open, Manual, DVA) own rot_in/rotv_in and advance
 * them per sub-step semi-implicitly: speed first, then the angle with the new speed.
 *
 * The Manual clutch sticks by the pedal alone (opening degree at most 0.01) and slips again
 * only when the pedal opens it; stuck beyond Trq_max it still transmits Trq_max, because the
 * spring's reference is moved to the limit angle and the sum is clamped.
 *
 * Threads: New and Delete in the test-run start and end threads, Calc in the main thread.
 */
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "numerics/NumUtil.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr double DegToRad = 0.017453292;
constexpr double StickLambda = 0.01;   /* opening degree at and below which the clutch sticks */

struct tClutchOpenClosed {
    double I_in, I_out;          /* kgm2 */
};

struct tClutchDVA {
    double Trq_A2B;              /* Nm, written from outside */
    double I_in, I_out;          /* kgm2 */
};

/* the DVA quantity's address while no instance lives */
double DVATrqSpare;
/* the Dummy instance: never read, only not NULL */
int DummyPlaceholder;

std::string keyPrefix(const char* suffix)
{
    return std::string("PowerTrain.Clutch") + (suffix ? suffix : "") + ".";
}

std::string instName(const char* kind)
{
    return std::string("PowerTrain.Clutch ") + kind;
}

/* An inertia that must be positive: reported and replaced by def otherwise. */
double readInertia(tInfo* inf, const std::string& key, double def, const char* what)
{
    double v = iGetDoubleDef(inf, key.c_str(), def);
    if (v <= 0.0) {
        LogErrF(EC_Init, "%s isn't allowed to be zero or negative", what);
        v = def;
    }
    return v;
}

int modelCheck(const char* kind, double I_in, double I_out)
{
    return PTClutch_ModelCheckInertias(kind, I_in, I_out);
}

} // namespace

int PTClutch_ModelCheckInertias(const char* kind, double I_in, double I_out)
{
    FILE* f = ModelCheck_GetFile();
    if (!f)
        return -1;
    std::fprintf(f, "### Clutch.Kind = %s\n", kind);
    std::fprintf(f, "Clutch.I_in =             %10.7f\n", I_in);
    std::fprintf(f, "Clutch.I_out =            %10.7f\n", I_out);
    std::fprintf(f, "\n");
    return 0;
}

namespace {

/* The start conditions of every kind here: the input side starts at the given speed. */
int startCond(void*, const tPTClutchStartCond* sc, tPTClutchIF* IF)
{
    IF->rotv_in = sc->rotv;
    return 0;
}

tClutchOpenClosed* newOpenClosed(tInfo* inf, const char* suffix, const char* kind)
{
    auto* c = new (std::nothrow) tClutchOpenClosed{};
    if (!c) {
        LogErrF(EC_Init, "%s: Out of memory.", instName(kind).c_str());
        return nullptr;
    }
    const std::string pre = keyPrefix(suffix);
    c->I_in = iGetDoubleDef(inf, (pre + "I_in").c_str(), 0.0);
    c->I_out = iGetDoubleDef(inf, (pre + "I_out").c_str(), 0.0);
    return c;
}

void dvaDecl(double* addr)
{
    DDefDouble4(nullptr, "PT.Clutch.DVA.Trq_A2B", "Nm", addr, DVA_VC);
}

void dvaFree(tClutchDVA* c)
{
    /* the dictionary must never keep the address of freed memory */
    dvaDecl(&DVATrqSpare);
    delete c;
}

tModelClassDescr baseDescr(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    return d;
}

} // namespace

/* ---------------- Dummy ---------------- */

void* PTClutch_Dummy_New(tInfo*, tPTClutchCfgIF*, const char*, const char*)
{
    return &DummyPlaceholder;
}

int PTClutch_Dummy_Calc(void*, tPTClutchIF*, double)
{
    return 0;
}

/* ---------------- Open ---------------- */

void* PTClutch_Open_New(tInfo* inf, tPTClutchCfgIF* cfg, const char*, const char* suffix)
{
    tClutchOpenClosed* c = newOpenClosed(inf, suffix, "Open");
    if (c)
        cfg->ClKind = ClKind_Open;
    return c;
}

int PTClutch_Open_Calc(void* inst, tPTClutchIF* IF, double dt)
{
    const auto& c = *static_cast<tClutchOpenClosed*>(inst);
    const double J = IF->Inert_in + c.I_in;
    const double a = J > 0.0 ? IF->Trq_in / J : 0.0;
    IF->Trq_out = 0.0;
    IF->Trq_SuppInert = J * a;
    IF->rotv_in += a * dt;
    IF->rot_in += IF->rotv_in * dt;
    IF->i_TrqIn2Out = 0.0;
    IF->Inert_out = c.I_out;
    return 0;
}

void PTClutch_Open_Delete(void* inst)
{
    delete static_cast<tClutchOpenClosed*>(inst);
}

/* ---------------- Closed ---------------- */

void* PTClutch_Closed_New(tInfo* inf, tPTClutchCfgIF* cfg, const char*, const char* suffix)
{
    tClutchOpenClosed* c = newOpenClosed(inf, suffix, "Closed");
    if (c)
        cfg->ClKind = ClKind_Closed;
    return c;
}

int PTClutch_Closed_Calc(void* inst, tPTClutchIF* IF, double)
{
    const auto& c = *static_cast<tClutchOpenClosed*>(inst);
    IF->Trq_out = IF->Trq_in;
    IF->i_TrqIn2Out = 1.0;
    /* rigid: the gearbox carries every inertia */
    IF->Inert_out = IF->Inert_in + c.I_in + c.I_out;
    IF->rot_in = IF->rot_out;
    IF->rotv_in = IF->rotv_out;
    return 0;
}

void PTClutch_Closed_Delete(void* inst)
{
    delete static_cast<tClutchOpenClosed*>(inst);
}

/* ---------------- DVA ---------------- */

void* PTClutch_DVA_New(tInfo* inf, tPTClutchCfgIF* cfg, const char*, const char* suffix)
{
    auto* c = new (std::nothrow) tClutchDVA{};
    if (!c) {
        LogErrF(EC_Init, "%s: Out of memory.", instName("DVA").c_str());
        return nullptr;
    }
    const std::string pre = keyPrefix(suffix);
    c->I_in = readInertia(inf, pre + "I_in", 0.0001, "Clutch input inertia");
    c->I_out = readInertia(inf, pre + "I_out", 0.0001, "Clutch output inertia");
    const char* kind = iGetStringDef(inf, (pre + "ClKind").c_str(), "Friction");
    if (kind && std::strcmp(kind, "Friction") == 0) {
        cfg->ClKind = ClKind_Friction;
    } else if (kind && std::strcmp(kind, "Converter") == 0) {
        cfg->ClKind = ClKind_Converter;
    } else {
        LogErrF(EC_Init, "%s as clutch kind is not supported by the DVA clutch model", kind ? kind : "");
        dvaFree(c);
        return nullptr;
    }
    return c;
}

int PTClutch_DVA_Calc(void* inst, tPTClutchIF* IF, double dt)
{
    const auto& c = *static_cast<tClutchDVA*>(inst);
    IF->Trq_out = c.Trq_A2B;
    const double J = IF->Inert_in + c.I_in;
    const double a = (IF->Trq_in - c.Trq_A2B) / J;
    IF->Trq_SuppInert = J * a;
    IF->rotv_in += a * dt;
    IF->rot_in += IF->rotv_in * dt;
    IF->Inert_out = c.I_out;
    /* too little input torque for a meaningful ratio: keep the last one */
    if (std::fabs(IF->Trq_in) > 0.01)
        IF->i_TrqIn2Out = c.Trq_A2B / IF->Trq_in;
    return 0;
}

void PTClutch_DVA_Delete(void* inst)
{
    dvaFree(static_cast<tClutchDVA*>(inst));
}

void PTClutch_DVA_DeclQuants(void* inst)
{
    if (inst)
        dvaDecl(&static_cast<tClutchDVA*>(inst)->Trq_A2B);
}

int PTClutch_DVA_ModelCheckInfo(void* inst, tInfo*)
{
    const auto* c = static_cast<tClutchDVA*>(inst);
    return c ? modelCheck("DVA", c->I_in, c->I_out) : -1;
}

/* ---------------- Manual ---------------- */

void PTClutch_Manual_Delete(void* inst)
{
    auto* m = static_cast<tPTClutchFriction*>(inst);
    if (!m)
        return;
    LinMap_Delete(m->Curve);
    delete m;
}

int PTClutch_FrictionRead(tInfo* inf, tPTClutchFriction* m, const char* prefix)
{
    const std::string pre = prefix;
    auto d = [&](const char* k, double def) { return iGetDoubleDef(inf, (pre + k).c_str(), def); };
    m->I_in = readInertia(inf, pre + "I_in", 0.0001, "Clutch input inertia");
    m->I_out = readInertia(inf, pre + "I_out", 0.0001, "Clutch output inertia");
    m->ConnectPos = std::clamp(d("ConnectPos", 0.3), 0.0, 1.0);
    m->DisconnectPos = std::clamp(d("DisconnectPos", 0.7), 0.0, 1.0);
    if (m->DisconnectPos <= m->ConnectPos)
        LogErrF(EC_Init, "Clutch.Connect (%.3f) must be smaller than Disconnect (%.3f)", m->ConnectPos,
                m->DisconnectPos);
    else
        m->InvRange = 1.0 / (m->DisconnectPos - m->ConnectPos);
    const double trqMax = std::clamp(d("Trq_max", 300.0), 1.0, 1e6);
    const double slope = std::clamp(d("slope", 0.1 * trqMax), 1.0, 1000.0);
    Num_SmoothSatInit(&m->Fric, slope, trqMax);

    const char* kind = iGetStringDef(inf, (pre + "c.Kind").c_str(), "Linear");
    m->CurveKind = kind && std::strcmp(kind, "Curve") == 0;
    if (!m->CurveKind) {
        m->c = std::clamp(d("c", 1500.0), 0.001, 1e100);
        return 0;
    }
    const double amplify = d("c.Amplify", 1.0);
    const std::string key = pre + "c.Data";
    int rows = 0;
    float* t = iGetTableFloatDef(inf, key.c_str(), nullptr, 2, &rows);
    if (!t || rows < 1) {
        std::free(t);
        LogErrF(EC_Init, "Failed to read the parameter '%s'", key.c_str());
        return -1;
    }
    std::vector<float> x(rows), y(rows);
    for (int r = 0; r < rows; r++) {
        x[r] = static_cast<float>(t[r] * DegToRad);
        y[r] = static_cast<float>(t[rows + r] * amplify);
    }
    std::free(t);
    m->Curve = LinMap_NewFlt(x.data(), y.data(), rows, 0);
    if (!m->Curve) {
        LogErrF(EC_Init, "Can't initialize curve '%s'", key.c_str());
        return -1;
    }
    return 0;
}

void* PTClutch_Manual_New(tInfo* inf, tPTClutchCfgIF* cfg, const char*, const char* suffix)
{
    const int err0 = PT_ErrCount();
    const std::string name = instName("Manual");
    auto* m = new (std::nothrow) tPTClutchFriction{};
    if (!m) {
        LogErrF(EC_Init, "%s: Out of memory.", name.c_str());
        return nullptr;
    }
    if (PTClutch_FrictionRead(inf, m, keyPrefix(suffix).c_str()) < 0) {
        PTClutch_Manual_Delete(m);
        return nullptr;
    }
    cfg->ClKind = ClKind_Friction;
    if (PT_ErrCount() != err0) {
        PTClutch_Manual_Delete(m);
        return nullptr;
    }
    return m;
}

namespace {

/* The opening degree at pedal travel pos. */
inline double openingOf(const tPTClutchFriction& m, double pos)
{
    return pos <= m.ConnectPos ? 0.0 : pos >= m.DisconnectPos ? 1.0 : (pos - m.ConnectPos) * m.InvRange;
}

/* The input side stepped with the transmitted torque T, the rest handed on. */
inline void stepInputSide(const tPTClutchFriction& m, tPTClutchIF* IF, double T, double dt)
{
    IF->Trq_out = T;
    const double J = IF->Inert_in + m.I_in;
    const double a = (IF->Trq_in - T) / J;
    IF->Trq_SuppInert = J * a;
    IF->rotv_in += a * dt;
    IF->rot_in += IF->rotv_in * dt;
    IF->i_TrqIn2Out = 1.0 - m.lambda;
    IF->Inert_out = m.I_out;
}

/* The torsion filter of a step (display only): cleared outside a run. */
inline bool filterRuns(void)
{
    return SimCore.State >= SCState_StartWait && SimCore.State <= SCState_Simulate;
}

} // namespace

double PTClutch_FrictionTrq(tPTClutchFriction* m, double pos, double rot_in, double rotv_in, double rot_out,
                            double rotv_out, double* phiShown)
{
    const double trqMax = m->Fric.limit;
    const double s = rotv_in - rotv_out;
    m->drotv = s;
    const double lambda = openingOf(*m, pos);
    m->PedalPos = m->lambda = lambda;

    /* the pedal alone decides between stuck and slipping */
    if (!m->Stick && lambda <= StickLambda) {
        m->Stick = 1;
        m->rot_in0 = rot_in;
        m->rot_out0 = rot_out;
    } else if (m->Stick && lambda > StickLambda) {
        m->Stick = 0;
    }

    const double F = Num_SmoothSat(&m->Fric, s);
    double Ts = 0.0;
    *phiShown = 0.0;
    if (m->Stick) {
        const double phi = (rot_in - m->rot_in0) - (rot_out - m->rot_out0);
        Ts = m->CurveKind ? LinMap_Eval(m->Curve, phi) : m->c * phi;
        *phiShown = phi;
        if (std::fabs(Ts) > trqMax) {
            /* the angle at which the secant stiffness reaches the limit */
            const double phiLim = phi != 0.0 ? std::copysign(trqMax / std::fabs(Ts / phi), phi) : 0.0;
            m->rot_in0 = rot_in - phiLim - (rot_out - m->rot_out0);
            *phiShown = phiLim;
        }
    }
    const double T = std::clamp(Ts + F, -trqMax, trqMax) * (1.0 - lambda);
    m->Trq_In2Out = T;
    return T;
}

void PTClutch_FrictionCalc(tPTClutchFriction* m, tPTClutchIF* IF, double dt)
{
    double phiShown = 0.0;
    const double T = PTClutch_FrictionTrq(m, IF->Pos, IF->rot_in, IF->rotv_in, IF->rot_out, IF->rotv_out, &phiShown);
    stepInputSide(*m, IF, T, dt);

    if (!filterRuns())
        m->drot_Stick = 0.0;
    else if (m->Stick)
        m->drot_Stick += 0.1 * (phiShown - m->drot_Stick);
    else
        m->drot_Stick -= 0.05 * m->drot_Stick;
}

int PTClutch_Manual_Calc(void* inst, tPTClutchIF* IF, double dt)
{
    PTClutch_FrictionCalc(static_cast<tPTClutchFriction*>(inst), IF, dt);
    return 0;
}

/* Stuck, the spring reads the angles: only a slipping clutch that stays so repeats. Slipping,
 * the step writes the slip, the opening, the friction's input and output, the torque and the
 * filter: each formed here as PTClutch_FrictionTrq's slipping branch forms it and compared by
 * name, instead of stepping a copy of the whole instance. */
int PTClutch_Manual_Repeats(void* inst, tPTClutchIF* trial, double dt)
{
    const auto& m = *static_cast<const tPTClutchFriction*>(inst);
    if (m.Stick)
        return 0;
    const double lambda = openingOf(m, trial->Pos);
    if (lambda <= StickLambda)
        return 0;
    const double s = trial->rotv_in - trial->rotv_out;
    tSmoothSat fric = m.Fric;
    const double F = Num_SmoothSat(&fric, s);
    const double Ts = 0.0;   /* no spring while slipping; the sum as the step forms it */
    const double T = std::clamp(Ts + F, -m.Fric.limit, m.Fric.limit) * (1.0 - lambda);
    const double drot = filterRuns() ? m.drot_Stick - 0.05 * m.drot_Stick : 0.0;
    const double was[7] = {m.drotv, m.PedalPos, m.lambda, m.Fric.x, m.Fric.y, m.Trq_In2Out, m.drot_Stick};
    const double now[7] = {s, lambda, lambda, fric.x, fric.y, T, drot};
    if (!Num_SameBits(was, now, sizeof was))
        return 0;
    stepInputSide(m, trial, T, dt);
    return 1;
}

void PTClutch_Manual_DeclQuants(void* inst)
{
    if (!inst || !SimParam_IsAddQuant("Clutch-Manual"))
        return;
    auto& m = *static_cast<tPTClutchFriction*>(inst);
    PTPrefix p("PT.C.Man.");
    DDefDouble(p.get(), "Trq_In2Out", "Nm", &m.Trq_In2Out, DVA_None);
    DDefDouble(p.get(), "Pedal.Pos", "", &m.PedalPos, DVA_None);
    DDefDouble(p.get(), "Trq_fric", "Nm", &m.Fric.y, DVA_None);
    DDefDouble(p.get(), "Trq_max_fric", "Nm", &m.Fric.limit, DVA_None);
    DDefDouble(p.get(), "drotv_In2Out", "rad/s", &m.drotv, DVA_None);
    DDefDouble(p.get(), "lambda", "", &m.lambda, DVA_None);
    DDefDouble(p.get(), "drot_Stick", "rad", &m.drot_Stick, DVA_None);
}

int PTClutch_Manual_ModelCheckInfo(void* inst, tInfo*)
{
    const auto* m = static_cast<tPTClutchFriction*>(inst);
    return m ? modelCheck("Manual", m->I_in, m->I_out) : -1;
}

/* ---------------- Registrations ---------------- */

void PTClutch_Dummy_Register(void)
{
    tModelClassDescr d = baseDescr();
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTClutch_Dummy_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTClutch_Dummy_Calc);
    Model_RegisterStd(ModelClass_PTClutch, "Dummy", &d);
}

void PTClutch_Open_Register(void)
{
    tModelClassDescr d = baseDescr();
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTClutch_Open_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTClutch_Open_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTClutch_Open_Delete);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &startCond);
    Model_RegisterStd(ModelClass_PTClutch, "Open", &d);
}

void PTClutch_Closed_Register(void)
{
    tModelClassDescr d = baseDescr();
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTClutch_Closed_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTClutch_Closed_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTClutch_Closed_Delete);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &startCond);
    Model_RegisterStd(ModelClass_PTClutch, "Closed", &d);
}

void PTClutch_Manual_Register(void)
{
    tModelClassDescr d = baseDescr();
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTClutch_Manual_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTClutch_Manual_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTClutch_Manual_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTClutch_Manual_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PTClutch_Manual_ModelCheckInfo);
    Model_SetSlot(&d, PT_SLOT_REPEATS, &PTClutch_Manual_Repeats);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &startCond);
    Model_RegisterStd(ModelClass_PTClutch, "Manual", &d);
}

void PTClutch_DVA_Register(void)
{
    tModelClassDescr d = baseDescr();
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTClutch_DVA_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTClutch_DVA_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTClutch_DVA_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTClutch_DVA_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PTClutch_DVA_ModelCheckInfo);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &startCond);
    Model_RegisterStd(ModelClass_PTClutch, "DVA", &d);
}
