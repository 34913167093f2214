/*
 * The clutch kind "DMF": a dual-mass flywheel in front of the Manual kind's dry friction clutch.
 * The primary flywheel A1 is the crank side (rot_in/rotv_in of the interface); the secondary A2
 * carries the friction clutch and is this kind's own state. A1 and A2 are joined by two equal
 * arc springs, each a chain of n sliding masses (1..5) rubbing in the primary's channel under
 * their centrifugal and radial spring load, and by a basic friction torque.
 *
 * Elements of a spring chain, nearest to A1 first: A1, mass 0 .. mass n-1, A2; segment i joins
 * element i and element i+1. A segment's torque splits into a tangential share C (it turns the
 * masses) and a radial share S (it presses them into the channel), with C and S the cosine and
 * sine of pi/(2n+1).
 *
 * The basic friction acts with its full value also at equal speeds, and the torsion angle shown
 * while the clutch sticks is not filtered: both keep the behaviour the model was tuned with.
 *
 * Threads: New, DeclQuants and Delete in the test-run start and end threads (they write the
 * instance), Calc and the start conditions in the main thread.
 */
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

namespace {

constexpr int MaxMasses = 5;
constexpr double Pi = 3.14159265358979323846;

struct tClutchDMF {
    tPTClutchFriction Fric;           /* the friction clutch between A2 and the gearbox; first */
    int    n;                         /* sliding masses per arc spring, 1..5 */
    double I_prim, I_sec;             /* kgm2 */
    double c, k;                      /* Nm/rad, Nm s/rad of one segment */
    double m_seg;                     /* kg */
    double I_seg;                     /* kgm2 */
    double r_m, r_a;                  /* m */
    double mu;
    double drotv_lim;                 /* rad/s */
    double S, C;
    double rot_A1, rotv_A1;           /* rad, rad/s: copies of the primary at the step start */
    double rot_A2, rotv_A2;           /* rad, rad/s */
    double rotacc_A2;                 /* rad/s^2 */
    double rot_m[MaxMasses], rotv_m[MaxMasses];   /* rad, rad/s */
    double drotv_m[MaxMasses];        /* rad/s, mass speed minus rotv_A1 */
    double Trq_Fric_m[MaxMasses];     /* Nm */
    double Trq_Seg[MaxMasses + 1];    /* Nm */
    double Trq_Rad[MaxMasses + 1], Trq_Tan[MaxMasses + 1];   /* Nm */
    double Trq_fric;                  /* Nm, basic friction */
};

const char* const Name = "PowerTrain.Clutch DMF";

double clampKey(tInfo* inf, const std::string& key, double def, double lo, double hi)
{
    return std::clamp(iGetDoubleDef(inf, key.c_str(), def), lo, hi);
}

} // namespace

void PTClutch_DMF_Delete(void* inst)
{
    auto* m = static_cast<tClutchDMF*>(inst);
    if (!m)
        return;
    LinMap_Delete(m->Fric.Curve);
    delete m;
}

void* PTClutch_DMF_New(tInfo* inf, tPTClutchCfgIF* cfg, const char*, const char* suffix)
{
    const int err0 = PT_ErrCount();
    auto* m = new (std::nothrow) tClutchDMF{};
    if (!m) {
        LogErrF(EC_Init, "%s: Out of memory.", Name);
        return nullptr;
    }
    const std::string pre = std::string("PowerTrain.Clutch") + (suffix ? suffix : "") + ".";
    if (PTClutch_FrictionRead(inf, &m->Fric, pre.c_str()) < 0) {
        PTClutch_DMF_Delete(m);
        return nullptr;
    }
    const std::string d = pre + "DMF.";
    m->c = clampKey(inf, d + "c", 3000.0, 0.001, 1e100);
    m->k = clampKey(inf, d + "k", 5.0, 0.001, 1e100);
    m->r_m = clampKey(inf, d + "rm", 0.114, 0.001, 1e100);
    m->r_a = clampKey(inf, d + "ra", 0.125, 0.001, 1e100);
    if (m->r_a <= m->r_m)
        LogErrF(EC_Init, "DMF middle line Radius (%.3f) must be smaller than outer radius (%.3f)", m->r_m, m->r_a);
    m->mu = clampKey(inf, d + "mu", 0.01, 0.0001, 1.0);
    m->Trq_fric = clampKey(inf, d + "Trq_fric", 10.0, 0.001, 50.0);
    const double n = iGetDoubleDef(inf, (d + "n_mass").c_str(), 3.0);
    /* NaN and values below 1 give one mass */
    m->n = n >= MaxMasses ? MaxMasses : n >= 1.0 ? static_cast<int>(n) : 1;
    m->m_seg = clampKey(inf, d + "mass", 0.326, 0.001, 1e100) / m->n;
    m->I_seg = clampKey(inf, d + "I_spring", 0.008463, 0.00001, 1e100) / m->n;
    m->I_prim = clampKey(inf, d + "I_prim", 0.01, 0.00001, 1e100);
    m->I_sec = clampKey(inf, d + "I_sec", 0.01, 0.00001, 1e100);
    m->drotv_lim = iGetDoubleDef(inf, (d + "drotv_lim").c_str(), 0.005);
    m->S = std::sin(Pi / (2 * m->n + 1));
    m->C = std::cos(Pi / (2 * m->n + 1));
    cfg->ClKind = ClKind_Friction;
    if (PT_ErrCount() != err0) {
        PTClutch_DMF_Delete(m);
        return nullptr;
    }
    return m;
}

int PTClutch_DMF_Calc(void* inst, tPTClutchIF* IF, double dt)
{
    auto& m = *static_cast<tClutchDMF*>(inst);
    const int n = m.n;

    /* the friction clutch with A2 as its input side */
    double phi = 0.0;
    const double Tcl = PTClutch_FrictionTrq(&m.Fric, IF->Pos, m.rot_A2, m.rotv_A2, IF->rot_out, IF->rotv_out, &phi);
    const bool running = SimCore.State >= SCState_StartWait && SimCore.State <= SCState_Simulate;
    m.Fric.drot_Stick = running && m.Fric.Stick ? phi : 0.0;

    const double w1 = IF->rotv_in, q1 = IF->rot_in;
    m.rot_A1 = q1;
    m.rotv_A1 = w1;
    const double T0f = w1 >= m.rotv_A2 ? m.Trq_fric : -m.Trq_fric;

    for (int j = 0; j < n; j++)
        m.drotv_m[j] = m.rotv_m[j] - w1;

    /* segment i between element i and i + 1 of the chain A1, masses, A2 */
    for (int i = 0; i <= n; i++) {
        const double qa = i == 0 ? q1 : m.rot_m[i - 1], wa = i == 0 ? w1 : m.rotv_m[i - 1];
        const double qb = i == n ? m.rot_A2 : m.rot_m[i], wb = i == n ? m.rotv_A2 : m.rotv_m[i];
        const double T = m.c * (qa - qb) + m.k * (wa - wb);
        m.Trq_Seg[i] = T;
        m.Trq_Rad[i] = m.S * T;
        m.Trq_Tan[i] = m.C * T;
    }

    const double centri = m.m_seg * w1 * w1 * m.r_m * m.r_a;
    double sumFric = 0.0;
    for (int j = 0; j < n; j++) {
        const double N = std::max(0.0, m.Trq_Rad[j] + m.Trq_Rad[j + 1] + centri);
        const double F = m.mu * N * std::tanh(2.0 * std::fabs(m.drotv_m[j]) / m.drotv_lim);
        const double s = m.drotv_m[j] < 0.0 ? -1.0 : 1.0;
        m.Trq_Fric_m[j] = F;
        sumFric += s * F;
        m.rotv_m[j] += (m.Trq_Tan[j] - m.Trq_Tan[j + 1] - s * F) / m.I_seg * dt;
        m.rot_m[j] += m.rotv_m[j] * dt;
    }

    /* both arc springs act on the flywheels */
    const double J1 = IF->Inert_in + m.I_prim;
    const double a1 = (IF->Trq_in - 2.0 * m.Trq_Tan[0] - T0f + 2.0 * sumFric) / J1;
    IF->Trq_SuppInert = a1 * J1;
    IF->rotv_in += a1 * dt;
    IF->rot_in += IF->rotv_in * dt;

    const double J2 = m.I_sec + m.Fric.I_in;
    m.rotacc_A2 = (T0f + 2.0 * m.Trq_Tan[n] - Tcl) / J2;
    m.rotv_A2 += m.rotacc_A2 * dt;
    m.rot_A2 += m.rotv_A2 * dt;

    IF->Trq_out = Tcl;
    IF->Inert_out = m.Fric.I_out;
    IF->i_TrqIn2Out = 1.0 - m.Fric.lambda;
    return 0;
}

int PTClutch_DMF_StartCond(void* inst, const tPTClutchStartCond* sc, tPTClutchIF* IF)
{
    auto& m = *static_cast<tClutchDMF*>(inst);
    m.rotv_A2 = sc->rotv;
    IF->rotv_in = sc->rotv;
    for (int j = 0; j < m.n; j++)
        m.rotv_m[j] = sc->rotv;
    return 0;
}

void PTClutch_DMF_DeclQuants(void* inst)
{
    if (!inst || !SimParam_IsAddQuant("Clutch-DMF"))
        return;
    auto& m = *static_cast<tClutchDMF*>(inst);
    PTPrefix p("PT.C.DMF.");
    tDDictPrefix* q = p.get();
    DDefDouble4(q, "rotv_A1", "rad/s", &m.rotv_A1, DVA_None);
    DDefDouble4(q, "rotv_A2", "rad/s", &m.rotv_A2, DVA_None);
    char name[32];
    for (int i = 0; i <= m.n; i++) {
        std::snprintf(name, sizeof name, "Trq_Spring_%d", i);
        DDefDouble4(q, name, "Nm", &m.Trq_Seg[i], DVA_None);
    }
    for (int j = 0; j < m.n; j++) {
        std::snprintf(name, sizeof name, "m%d.rotv", j);
        DDefDouble4(q, name, "rad/s", &m.rotv_m[j], DVA_None);
        std::snprintf(name, sizeof name, "m%d.drotv", j);
        DDefDouble4(q, name, "rad/s", &m.drotv_m[j], DVA_None);
        std::snprintf(name, sizeof name, "m%d.Trq_Fric", j);
        DDefDouble4(q, name, "Nm", &m.Trq_Fric_m[j], DVA_None);
    }
    DDefDouble4(q, "Trq_In2Out", "Nm", &m.Fric.Trq_In2Out, DVA_None);
    DDefDouble4(q, "Pedal.Pos", "", &m.Fric.PedalPos, DVA_None);
    DDefDouble4(q, "Trq_fric", "Nm", &m.Fric.Fric.y, DVA_None);
    DDefDouble4(q, "Trq_max_fric", "Nm", &m.Fric.Fric.limit, DVA_None);
    DDefDouble4(q, "drotv_In2Out", "rad/s", &m.Fric.drotv, DVA_None);
    DDefDouble4(q, "lambda", "", &m.Fric.lambda, DVA_None);
    DDefDouble4(q, "drot_Stick", "rad", &m.Fric.drot_Stick, DVA_None);
}

int PTClutch_DMF_ModelCheckInfo(void* inst, tInfo*)
{
    const auto* m = static_cast<tClutchDMF*>(inst);
    return m ? PTClutch_ModelCheckInertias("DMF", m->Fric.I_in, m->Fric.I_out) : -1;
}

void PTClutch_DMF_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTClutch_DMF_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTClutch_DMF_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTClutch_DMF_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTClutch_DMF_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PTClutch_DMF_ModelCheckInfo);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &PTClutch_DMF_StartCond);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTClutch, "DMF", &d);
}
