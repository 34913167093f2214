/*
 * Aerodynamics: the aero record of a body, its crosswind build-up and approach flow, and the two
 * built-in kinds. The record holds a copy of its kind's descriptor head, so the per-cycle path
 * calls the kind without a registry lookup.
 *
 * Crosswind "Linear": at every wind change the record notes the body's heading, the reference
 * point and the lateral wind it had; the lateral part of the new wind then fades in along that
 * heading over lReference metres. A zero or negative lReference means no build-up at all.
 */
#include "vehicle/Aero.h"

#include "base/Log.h"
#include "records/EnvRecord.h"
#include "numerics/DetMath.h"
#include "numerics/LinMap.h"
#include "numerics/MData.h"
#include "numerics/Vec3.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

namespace {

constexpr double Deg2Rad = 0.017453292;
constexpr const char* NoModel = "__NO_MODEL__";
constexpr int CoeffMaxValues = 512;   /* 73 rows of 7 columns */
constexpr int CoeffCols = 7;
/* No body reaches a coefficient of this size (a flat plate across the flow has about 2); a
 * larger one is a unit or typing error, and the map's single-precision values would turn it
 * into an infinity. */
constexpr double CoeffMax = 100;

/* The class's operation types; the FMU proxy of the class stores the same. */
using tAeroNewFunc = void*(tInfo*, const char*);
using tAeroCalcFunc = int(void*, void*, double);
using tAeroDeleteFunc = void(void*);
using tAeroDeclQuantsFunc = void(void*);

using vec3::dot;

int paramSetId(int ownerClass)
{
    if (ownerClass == 4)
        return InfoParamId_TrAero;
    if (ownerClass == 5)
        return InfoParamId_Tr2Aero;
    return InfoParamId_Aero;
}

/* ---------------- Kind "Dummy" ---------------- */

int dummyInstance;

void* dummyNew(tInfo*, const char*)
{
    return &dummyInstance;
}

int dummyCalc(void*, void* vIF, double)
{
    auto* IF = static_cast<tAeroIF*>(vIF);
    std::fill_n(IF->PoA_1, 3, 0.0);
    std::fill_n(IF->Frc_1, 3, 0.0);
    std::fill_n(IF->Trq_1, 3, 0.0);
    return 0;
}

/* ---------------- Kind "Coeff6x1" / "ZORCar" ---------------- */

struct tAeroCoeff6x1 {
    double  pos[3] = {};        /* m, point of attack from the input reference point */
    double  Ax = 0;             /* m^2, reference area */
    double  lReference = 0;     /* m, lever of the torque coefficients */
    double  tauMin = 0, tauMax = 0;   /* rad, table range */
    LinMap* map = nullptr;      /* six signed coefficients over the flow angle */

    ~tAeroCoeff6x1() { LinMap_Delete(map); }
};

/* Coefficients 1, 2, 5 and 6 of the table are given in the wind's sense; the body axes count
 * them the other way round. */
constexpr double CoeffSign[6] = {-1, -1, 1, 1, -1, -1};

LinMap* coeffMap(const double* tab, int rows)
{
    std::unique_ptr<MData, void (*)(MData*)> md(MData_New(rows, 0, 0, 6), MData_Delete);
    if (!md)
        return nullptr;
    for (int r = 0; r < rows; r++) {
        MData_SetX1Value(md.get(), r, tab[r] * Deg2Rad);
        for (int k = 0; k < 6; k++)
            MData_SetValue(md.get(), r, 0, 0, k, CoeffSign[k] * tab[(k + 1) * rows + r]);
    }
    return LinMap_NewFromMData(md.get(), 0);
}

/* Coefficients beyond what any body has are refused, the first bad value named. Any strictly
 * increasing angles make a table, the flow angle being clamped to it; but it lies in (-180, 180]
 * degrees, so a row beyond is only interpolated towards: said once, as it may tell of a wrong
 * unit. */
bool coeffTableValid(tInfo* inf, const double* tab, int rows)
{
    for (int r = 0; r < rows; r++)
        if (std::fabs(tab[r]) > 180) {
            LogWarnNoteF(EC_Init, "Aero %s: Flow angle %g deg in row %d of '%s', file '%s', lies beyond -180..180 deg: "
                     "taken, the flow angle only comes near it between the rows around +-180 deg", "Coeff6x1",
                     tab[r], r + 1, "Aero.Coeff", InfoGetFileName(inf));
            break;
        }
    for (int r = 0; r < rows; r++) {
        for (int k = 1; k < CoeffCols; k++)
            if (std::fabs(tab[k * rows + r]) > CoeffMax) {
                LogErrF(EC_Init,
                        "Aero %s: Coefficient %g out of range -%g..%g in row %d, column %d of '%s', file '%s'",
                        "Coeff6x1", tab[k * rows + r], CoeffMax, CoeffMax, r + 1, k + 1, "Aero.Coeff",
                        InfoGetFileName(inf));
                return false;
            }
    }
    return true;
}

void* coeffNew(tInfo* inf, const char*)
{
    const int nErr0 = Log_nError;
    const int pErr0 = iGetErrorCount();
    auto m = std::make_unique<tAeroCoeff6x1>();

    double ref[3] = {0, 0, 0};
    int rows = 0;
    iGetTableBufOpt(inf, "RefPointInputSystem", ref, 3, 1, &rows);
    m->Ax = iGetDouble(inf, "Aero.Ax");
    if (m->Ax < 0)   /* the air would push the car along */
        LogErrF(EC_Init, "Aero %s: Negative frontal area %g of '%s', file '%s'", "Coeff6x1", m->Ax, "Aero.Ax",
                InfoGetFileName(inf));
    if (iGetTableBuf(inf, "Aero.pos", m->pos, 3, 1, &rows) == 0 && rows != 3)
        LogErrF(EC_Init, "Aero %s: Key '%s' needs 3 values", "Coeff6x1", "Aero.pos");
    for (int i = 0; i < 3; i++)
        m->pos[i] -= ref[i];
    m->lReference = iGetDouble(inf, "Aero.lReference");
    if (m->lReference < 0) {
        LogErrF(EC_Init, "Aero %s: Reference length out of range (l=%g < 0)", "Coeff6x1", m->lReference);
        m->lReference = 0;
    }

    double tab[CoeffMaxValues];
    rows = 0;
    if (iGetTableBuf(inf, "Aero.Coeff", tab, CoeffMaxValues, CoeffCols, &rows) == 0 && rows > 0
        && coeffTableValid(inf, tab, rows)) {
        m->map = coeffMap(tab, rows);
        if (!m->map) {
            LogErrF(EC_Init, "Can't generate aero mapping");
        } else {
            m->tauMin = tab[0] * Deg2Rad;
            m->tauMax = tab[rows - 1] * Deg2Rad;
        }
    }
    if (m->map && Log_nError == nErr0) {
        /* Straight-ahead flow must hold the car back; at other angles a pull forwards is real
         * (a tail wind, the sail effect of a side wind). */
        double c[6];
        const double tau0 = std::clamp(0.0, m->tauMin, m->tauMax);   /* straight-ahead flow, in the table */
        LinMap_EvalVec(m->map, tau0, c);
        if (c[0] > 0) {
            char at[160] = "";
            if (tau0 != 0)
                std::snprintf(at, sizeof at, " (straight-ahead flow, clamped to the table's %s angle)",
                              tau0 > 0 ? "first" : "last");
            LogErrF(EC_Init, "Aero %s: Negative drag coefficient %g at flow angle %g deg%s in '%s', file '%s': the "
                    "air would push the car along", "Coeff6x1", -c[0], tau0 / Deg2Rad, at, "Aero.Coeff",
                    InfoGetFileName(inf));
        }
    }
    if (Log_nError != nErr0 || iGetErrorCount() != pErr0)
        return nullptr;
    return m.release();
}

double clampTau(const tAeroCoeff6x1* m, tAeroIF* IF)
{
    IF->tau_1 = std::clamp(IF->tau_1, m->tauMin, m->tauMax);
    return IF->tau_1;
}

int coeffCalc(void* inst, void* vIF, double)
{
    const auto* m = static_cast<const tAeroCoeff6x1*>(inst);
    auto* IF = static_cast<tAeroIF*>(vIF);
    std::copy_n(m->pos, 3, IF->PoA_1);
    double c[6];
    LinMap_EvalVec(m->map, clampTau(m, IF), c);
    /* The vertical approach flow is left out: the table describes the flow in the ground plane. */
    const double v = std::hypot(IF->ApproachVel_1[0], IF->ApproachVel_1[1]);
    const double q = 0.5 * Env.AirDensity * m->Ax * v * v;
    for (int i = 0; i < 3; i++) {
        IF->Frc_1[i] = c[i] * q;
        IF->Trq_1[i] = c[3 + i] * q * m->lReference;
    }
    return 0;
}

void coeffDelete(void* inst)
{
    delete static_cast<tAeroCoeff6x1*>(inst);
}

/* ---------------- Record ---------------- */

void copyHead(tAero* aero, const tModelClassDescr* d)
{
    aero->Version = d->Version;
    aero->CompatVersion = d->CompatVersion;
    tModelSlot* head[] = {&aero->New, &aero->Calc, &aero->Delete, &aero->DeclQuants,
                          &aero->Slot5, &aero->Slot6, &aero->Slot7, &aero->ParamsChanged};
    for (int i = 0; i < 8; i++)
        *head[i] = d->Slot[i];
}

template <class F>
F* slotFunc(const tModelSlot& s)
{
    return reinterpret_cast<F*>(s.Func);
}

/* The linear crosswind build-up; the effective wind into aero->Wind_0. */
void linearCrosswind(tAero* a, bool changed)
{
    const double* R = a->BodyTr2Fr0;
    const double ex[3] = {R[0], R[3], R[6]};
    const double ey[3] = {R[1], R[4], R[7]};
    const double ez[3] = {R[2], R[5], R[8]};
    if (changed) {
        std::copy_n(ex, 3, a->ChangeEx_0);
        std::copy_n(a->RefPos_0, 3, a->ChangeRefPos_0);
        a->ChangeWindLat = a->WindLat;
    }
    double d = 1.0;
    if (a->lReference > 0) {
        const double travel[3] = {a->RefPos_0[0] - a->ChangeRefPos_0[0], a->RefPos_0[1] - a->ChangeRefPos_0[1],
                                  a->RefPos_0[2] - a->ChangeRefPos_0[2]};
        d = std::clamp(dot(travel, a->ChangeEx_0) / a->lReference, 0.0, 1.0);
    }
    const double* w = a->WindIn_0;
    a->WindLat = a->ChangeWindLat + d * (dot(w, ey) - a->ChangeWindLat);
    const double wx = dot(w, ex), wz = dot(w, ez);
    for (int i = 0; i < 3; i++)
        a->Wind_0[i] = wx * ex[i] + a->WindLat * ey[i] + wz * ez[i];
}

} // namespace

int Aero_New(tInfo* vhcl, tAero* aero, int ownerClass)
{
    const int nErr0 = Log_nError;
    aero->IF = tAeroIF{};
    /* The build-up starts from calm air: a wind at the first Calc is a change. */
    for (double* v : {aero->WindPrev_0, aero->ChangeEx_0, aero->ChangeRefPos_0, aero->Wind_0})
        std::fill_n(v, 3, 0.0);
    aero->WindLat = aero->ChangeWindLat = 0;

    tIdentifiedParams ip{};
    tInfo* inf = Vehicle_IdentifyParams(&ip, vhcl, ModelClass_Aero, "Aero", NoModel);
    if (!inf)
        return -1;
    const int id = paramSetId(ownerClass);
    InfoParam_Bind(id, inf);
    /* From here on a separate file belongs to the binding, whatever the outcome. */
    struct SeparateRelease {
        int id;
        bool on;
        ~SeparateRelease()
        {
            if (on)
                InfoParam_MarkForDeletion(id);
        }
    } release{id, ip.SeparateFile != 0};
    if (!ip.KindName)
        return -1;

    const std::string kind = ip.KindName;
    if (kind == NoModel) {
        if (ownerClass <= 3)
            Vehicle.AeroDragFactor = 0;
        return 0;
    }
    const int version = ip.Version < 0 ? 0 : ip.Version;
    /* A separate file's version is that of the file format (checked on identifying), not the
     * kind's: look the kind up by its name then. */
    const std::string value = ip.SeparateFile ? kind : kind + " " + std::to_string(version);
    const tModelClassDescr* d = Model_Lookup(ModelClass_Aero, value.c_str());
    if (!d) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "Aero", kind.c_str(), version);
        return -1;
    }
    copyHead(aero, d);
    if (!iKeyExists(inf, "Aero.lReference"))
        InfoSetDouble(inf, "Aero.lReference", aero->lReference);

    /* The crosswind belongs to the vehicle, not to a separate aero file. */
    const char* cw = iGetStringDef(vhcl, "Aero.Crosswind.Kind", "Step");
    aero->CrosswindKind = cw && std::strcmp(cw, "Linear") == 0 ? 1 : 0;

    if (auto fnNew = slotFunc<tAeroNewFunc>(aero->New)) {
        aero->Instance = fnNew(inf, ip.SeparateFile ? "FileIdent" : "Aero.Kind");
        if (!aero->Instance) {
            const tModelClassDescr none{};
            copyHead(aero, &none);   /* no Calc may run without its instance */
            return -1;
        }
    }
    InfoParam_GetModelDescr(id, d, aero->Instance);
    if (auto decl = slotFunc<tAeroDeclQuantsFunc>(aero->DeclQuants))
        decl(aero->Instance);

    if (ownerClass <= 3) {
        /* One m/s of head wind: the drag force is then the factor itself. */
        aero->IF.ApproachVel_1[0] = 1;
        aero->IF.ApproachVel_1[1] = aero->IF.ApproachVel_1[2] = 0;
        aero->IF.tau_1 = 0;
        auto calc = slotFunc<tAeroCalcFunc>(aero->Calc);
        const bool ok = calc && calc(aero->Instance, &aero->IF, 0.0) >= 0;
        Vehicle.AeroDragFactor = ok ? std::fabs(aero->IF.Frc_1[0]) : 0.0;
    }
    return Log_nError != nErr0 ? -1 : 0;
}

int Aero_Calc(tAero* a, double dt)
{
    bool changed = false;
    for (int i = 0; i < 3; i++) {
        /* written so that a NaN counts as a change */
        if (!(a->WindIn_0[i] == a->WindPrev_0[i]))
            changed = true;
        a->WindPrev_0[i] = a->WindIn_0[i];
    }
    if (a->CrosswindKind == 1)
        linearCrosswind(a, changed);
    else
        std::copy_n(a->WindIn_0, 3, a->Wind_0);

    /* Approach flow in body axes: R^T (wind - body velocity). */
    const double* R = a->BodyTr2Fr0;
    const double rel[3] = {a->Wind_0[0] - a->BodyVel_0[0], a->Wind_0[1] - a->BodyVel_0[1],
                           a->Wind_0[2] - a->BodyVel_0[2]};
    for (int i = 0; i < 3; i++)
        a->IF.ApproachVel_1[i] = R[i] * rel[0] + R[3 + i] * rel[1] + R[6 + i] * rel[2];
    auto calc = slotFunc<tAeroCalcFunc>(a->Calc);
    if (calc || !a->FlowAngleUnread) {
        double tau = detmath::atan2(-a->IF.ApproachVel_1[1], -a->IF.ApproachVel_1[0]);
        if (tau <= -M_PI)
            tau = M_PI;   /* the range is (-pi, pi] */
        a->IF.tau_1 = tau;
        a->IF.tau_1Wrapped = tau < 0 ? tau + 2 * M_PI : tau;
    }
    if (!calc)
        return 0;
    return calc(a->Instance, &a->IF, dt) < 0 ? -1 : 0;
}

void Aero_ClearOut(tAero* aero)
{
    if (aero)
        aero->IF = tAeroIF{};
}

void Aero_Clear(tAero* aero)
{
    *aero = tAero{};
}

void Aero_Delete(tAero* aero)
{
    auto del = slotFunc<tAeroDeleteFunc>(aero->Delete);
    if (aero->Instance && del)
        del(aero->Instance);
    Aero_Clear(aero);
}

void Aero_Cleanup(void)
{
}

void Aero_Coeff6x1_GetCoeffs(void* inst, tAeroIF* IF, double coeff[6])
{
    const auto* m = static_cast<const tAeroCoeff6x1*>(inst);
    LinMap_EvalVec(m->map, clampTau(m, IF), coeff);
}

namespace {

tModelClassDescr aeroDescr(tAeroNewFunc* fnNew, tAeroCalcFunc* fnCalc, tAeroDeleteFunc* fnDelete)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, fnNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, fnCalc);
    if (fnDelete)
        Model_SetSlot(&d, MODEL_SLOT_DELETE, fnDelete);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return d;
}

} // namespace

void Aero_Dummy_Register(void)
{
    const tModelClassDescr d = aeroDescr(&dummyNew, &dummyCalc, nullptr);
    Model_RegisterStd(ModelClass_Aero, "Dummy", &d);
}

void Aero_Coeff6x1_Register(void)
{
    const tModelClassDescr d = aeroDescr(&coeffNew, &coeffCalc, &coeffDelete);
    Model_RegisterStd(ModelClass_Aero, "ZORCar", &d);
    Model_RegisterStd(ModelClass_Aero, "Coeff6x1", &d);
}
