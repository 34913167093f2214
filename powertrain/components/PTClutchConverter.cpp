/*
 * The clutch kind "Converter": a hydrodynamic torque converter with a lock-up clutch between the
 * engine (pump) and the gearbox (turbine). The hydraulic torques follow the characteristic-curve
 * model: capacity factor k_E and torque ratio mue over the speed ratio give the pump torque
 * k_E * w_pump^2 and the turbine torque mue times it (in overrun the turbine drives). The
 * lock-up clutch is a spring-damper whose strength follows the clutch position Pos (0 closed,
 * at and above LockUp.DisconnectPos open); its torque has no limit.
 *
 * The lock-up reference angles are taken in every step in which the clutch is fully open, so the
 * first closing step starts without torsion. The characteristic reader here also serves the
 * gearbox kind "Auto_Conv".
 *
 * Threads: New and Delete in the test-run start and end threads, Calc in the main thread.
 */
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/components/ptTransmAutoInt.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "numerics/MData.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

namespace {

constexpr int MaxRows = 40;

struct tClutchConverter {
    LinMap* kEMap;               /* speed ratio -> Nms^2 (Adjust applied), owned */
    LinMap* mueMap;              /* speed ratio -> torque ratio, owned */
    double  I_in, I_out;         /* kgm2, pump and turbine side */
    tPTConvHydr H;
    double  DisconnectPos;       /* Pos at and above which the lock-up is open */
    double  c;                   /* Nm/rad */
    double  d;                   /* Nms/rad */
    double  rot_in0, rot_out0;   /* rad, reference angles taken while open */
    double  Trq_Spring;          /* Nm, lock-up torque */
};

/* One characteristic: the table at pre + name as a map over the speed ratio, values times
 * factor. -1 when the reader fails at once. */
int readOne(tInfo* inf, const std::string& pre, const std::string& head, const char* name, bool isKE,
            double factor, int mapFailsAtOnce, LinMap** out)
{
    const std::string key = pre + name;
    double buf[2 * MaxRows];
    int rows = 0;
    const int rv = iGetTableBufOpt(inf, key.c_str(), buf, 2 * MaxRows, 2, &rows);
    if (rv != 0 || rows < 3 || rows > MaxRows) {
        LogErrF(EC_Init, "%sNo or too few values for '%s'", head.c_str(), key.c_str());
        return -1;
    }
    const double* x = buf;
    const double* y = buf + rows;
    if (x[0] < 0.0 || x[rows - 1] > 1.0) {
        LogErrF(EC_Init, "%sx values outside [0 .. 1] for '%s'", head.c_str(), key.c_str());
        return -1;
    }
    if (isKE) {
        if (x[0] > 0.0) {
            LogErrF(EC_Init, "%sFound no values for x=%g for '%s'", head.c_str(), 0.0, key.c_str());
            return -1;
        }
        if (x[rows - 1] < 1.0) {
            LogErrF(EC_Init, "%sFound no values for x=%g for '%s'", head.c_str(), 1.0, key.c_str());
            return -1;
        }
        if (y[rows - 1] > 0.0) {
            LogErrF(EC_Init, "%sy(%g)=%g must be zero for '%s'", head.c_str(), 1.0, y[rows - 1], key.c_str());
            return -1;
        }
        const double dx = x[rows - 1] - x[rows - 2];
        const double slope = dx > 0.0 ? (y[rows - 1] - y[rows - 2]) * factor / dx : 0.0;
        if (!(slope < 0.0)) {
            LogErrF(EC_Init, "%sNegative derivation expected for '%s', got dy/dx(%6.4f)=%g", head.c_str(),
                    key.c_str(), x[rows - 1], slope);
            return -1;
        }
    }
    MData* md = MData_New(rows, 0, 0, 1);
    if (!md) {
        LogErrF(EC_Init, "%sCan't allocate mapping '%s'", head.c_str(), name);
        return 0;
    }
    for (int r = 0; r < rows; r++) {
        MData_SetX1Value(md, r, x[r]);
        MData_SetValue(md, r, 0, 0, 0, y[r] * factor);
    }
    *out = LinMap_NewFromMData(md, 0);
    MData_Delete(md);
    if (!*out) {
        LogErrF(EC_Init, "%sCan't init mapping 'Converter.%s'", head.c_str(), name);
        return mapFailsAtOnce ? -1 : 0;
    }
    return 0;
}

std::string instName(void)
{
    return "PowerTrain.Clutch Converter";
}

double readInertia(tInfo* inf, const std::string& key, const char* what)
{
    double v = iGetDoubleDef(inf, key.c_str(), 0.0001);
    if (v <= 0.0) {
        LogErrF(EC_Init, "%s isn't allowed to be zero or negative", what);
        v = 0.0001;
    }
    return v;
}

} // namespace

/* ---------------- Characteristic ---------------- */

int PTConv_ReadChar(tInfo* inf, const std::string& pre, const std::string& head, int mapFailsAtOnce, LinMap** kE,
                    LinMap** mue)
{
    *kE = *mue = nullptr;
    const double adjust = iGetDouble(inf, (pre + "Adjust").c_str());
    if (readOne(inf, pre, head, "k_E", true, adjust, mapFailsAtOnce, kE) < 0
        || readOne(inf, pre, head, "mue", false, 1.0, mapFailsAtOnce, mue) < 0) {
        LinMap_Delete(*kE);
        LinMap_Delete(*mue);
        *kE = *mue = nullptr;
        return -1;
    }
    return 0;
}

void PTConv_Hydraulic(const LinMap* kE, const LinMap* mue, double wp, double wt, tPTConvHydr* h)
{
    double nu = 0.0;
    if (wp != 0.0 && wt != 0.0 && (wp > 0.0) == (wt > 0.0)) {
        const double ap = std::fabs(wp), at = std::fabs(wt);
        nu = at <= ap ? at / ap : ap / at;
    }
    nu = std::clamp(nu, 0.0, 1.0);
    h->w_ratio = nu;
    h->mue = mue ? LinMap_Eval(mue, nu) : 0.0;
    h->k_E = kE ? LinMap_Eval(kE, nu) : 0.0;
    if (wp >= wt) {
        h->Trq_p = h->k_E * wp * wp;
        h->Trq_t = h->mue * h->Trq_p;
    } else {
        /* overrun: the turbine drives the pump */
        h->Trq_t = -h->k_E * wt * wt;
        h->Trq_p = h->mue * h->Trq_t;
    }
}

/* ---------------- Clutch kind ---------------- */

void PTClutch_Converter_Delete(void* inst)
{
    auto* m = static_cast<tClutchConverter*>(inst);
    if (!m)
        return;
    LinMap_Delete(m->kEMap);
    LinMap_Delete(m->mueMap);
    delete m;
}

void* PTClutch_Converter_New(tInfo* inf, tPTClutchCfgIF* cfg, const char*, const char* suffix)
{
    const int err0 = PT_ErrCount();
    auto* m = new (std::nothrow) tClutchConverter{};
    if (!m) {
        LogErrF(EC_Init, "%s: Out of memory.", instName().c_str());
        return nullptr;
    }
    const std::string pre = std::string("PowerTrain.Clutch") + (suffix ? suffix : "") + ".";
    m->I_in = readInertia(inf, pre + "I_in", "Clutch input inertia");
    m->I_out = readInertia(inf, pre + "I_out", "Clutch output inertia");
    if (PTConv_ReadChar(inf, pre, "", 0, &m->kEMap, &m->mueMap) < 0) {
        PTClutch_Converter_Delete(m);
        return nullptr;
    }
    m->c = iGetDoubleDef(inf, (pre + "LockUp.c").c_str(), 1000.0);
    m->d = iGetDoubleDef(inf, (pre + "LockUp.d").c_str(), 50.0);
    m->DisconnectPos = iGetDoubleDef(inf, (pre + "LockUp.DisconnectPos").c_str(), 0.9);
    cfg->ClKind = ClKind_Converter;
    if (PT_ErrCount() != err0) {
        PTClutch_Converter_Delete(m);
        return nullptr;
    }
    return m;
}

int PTClutch_Converter_Calc(void* inst, tPTClutchIF* IF, double dt)
{
    auto& m = *static_cast<tClutchConverter*>(inst);
    const double wp = IF->rotv_in, wt = IF->rotv_out;
    PTConv_Hydraulic(m.kEMap, m.mueMap, wp, wt, &m.H);

    const double pos = IF->Pos, D = m.DisconnectPos;
    double open, TL = 0.0;
    if (pos >= D) {
        open = 1.0;
        m.rot_in0 = IF->rot_in;
        m.rot_out0 = IF->rot_out;
    } else {
        open = pos <= 0.0 ? 0.0 : pos / D;
    }
    const double closed = 1.0 - open;
    if (closed > 0.0) {
        const double phi = (IF->rot_in - m.rot_in0) - (IF->rot_out - m.rot_out0);
        TL = (m.c * phi + m.d * (wp - wt)) * closed;
    }
    m.Trq_Spring = TL;
    IF->Trq_out = TL + m.H.Trq_t;
    IF->Inert_out = m.I_out;
    IF->i_TrqIn2Out = m.H.mue * open + closed;

    const double J = IF->Inert_in + m.I_in;
    const double a = (IF->Trq_in - m.H.Trq_p - TL) / J;
    IF->Trq_SuppInert = J * a;
    IF->rotv_in += a * dt;
    IF->rot_in += IF->rotv_in * dt;
    return 0;
}

void PTClutch_Converter_DeclQuants(void* inst)
{
    if (!inst || !SimParam_IsAddQuant("Clutch-Converter"))
        return;
    auto& m = *static_cast<tClutchConverter*>(inst);
    PTPrefix p("PT.C.Conv.");
    DDefDouble4(p.get(), "k_E", "Nms^2", &m.H.k_E, DVA_None);
    DDefDouble4(p.get(), "mue", "", &m.H.mue, DVA_None);
    DDefDouble4(p.get(), "w_ratio", "", &m.H.w_ratio, DVA_None);
    DDefDouble4(p.get(), "Trq_in", "Nm", &m.H.Trq_p, DVA_None);
    DDefDouble4(p.get(), "Trq_out", "Nm", &m.H.Trq_t, DVA_None);
    DDefDouble4(p.get(), "Trq_Spring", "Nm", &m.Trq_Spring, DVA_None);
}

int PTClutch_Converter_ModelCheckInfo(void* inst, tInfo*)
{
    const auto* m = static_cast<tClutchConverter*>(inst);
    FILE* f = m ? ModelCheck_GetFile() : nullptr;
    if (!f)
        return -1;
    std::fprintf(f, "### Clutch.Kind = %s\n", "Converter");
    std::fprintf(f, "Clutch.I_in =             %10.7f\n", m->I_in);
    std::fprintf(f, "Clutch.I_out =            %10.7f\n", m->I_out);
    std::fprintf(f, "\n");
    return 0;
}

int PTClutch_Converter_StartCond(void*, const tPTClutchStartCond* sc, tPTClutchIF* IF)
{
    IF->rotv_in = sc->rotv;
    return 0;
}

void PTClutch_Converter_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTClutch_Converter_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTClutch_Converter_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTClutch_Converter_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTClutch_Converter_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PTClutch_Converter_ModelCheckInfo);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &PTClutch_Converter_StartCond);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTClutch, "Converter", &d);
}
