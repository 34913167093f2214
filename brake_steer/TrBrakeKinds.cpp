/*
 * The brake kinds that exist for trailers: NoBrake (no torque), the overrun brake Overrun (the
 * push on the hitch, through a first-order lag), OverrunFric (the push through the stick-slip
 * friction of the overrun device), and the hydraulic system TrPresDistrib (the pedal's pressure
 * through a response delay and a second-order build-up to per-wheel torque gains).
 *
 * The overrun kinds read their trailer's hitch force and tire radius through the trailers' view
 * (TrBrake_Trailers, given to TrBrake_New), by their vehicle class (4 the first, 5 the second
 * trailer). New runs in the test-run start thread, Calc in the simulation thread without
 * allocation.
 */
#include "brake_steer/TrBrake.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "params/InfoAccess.h"
#include "numerics/StickSlip.h"

#include <cmath>
#include <memory>

namespace {

/* The zeros every NoBrake instance hands out. */
double NoBrakeZeros[6] = {0, 0, 0, 0, 0, 0};

struct tOverrun {
    int    nWheels;
    double Ratio;
    double Fmin;      /* N, magnitude */
    double Delay;     /* s */
    int    VhclClass;
};

struct tOverrunFric {
    int    nWheels;
    double Ratio;
    double Fmin;      /* N, magnitude */
    StickSlipFric* Fric;
    int    VhclClass;
};

struct tTrPresDistrib {
    int    nWheels;
    double Pedal2pMC;                 /* bar per unit pedal */
    double pMC2Trq[6];                /* Nm/bar */
    double p, pRate;                  /* bar, bar/s: the build-up's state */
    double tResp;                     /* s */
    double a, b;                      /* s */
    double tStart;                    /* s, simulation time at which the response begins */
};

int clampWheels(const tBrakeCfgIF* cfg, int most)
{
    const int n = cfg ? cfg->nWheels : 0;
    return n < 0 ? 0 : n > most ? most : n;
}

/* The trailer of a vehicle class: 0 the first, 1 the second. */
int trailerOf(int vhclClass)
{
    return vhclClass == VhclClass_Trailer2 ? 1 : 0;
}

/* The trailer's hitch along x (hitch axes) and the radius of its corner 0; zeros without the
 * trailers' view. */
tTrBrakeHitch hitchOf(int vhclClass)
{
    tTrBrakeHitch h{};
    if (const auto f = TrBrake_Trailers().Hitch)
        f(trailerOf(vhclClass), &h);
    return h;
}

void setAll(tBrakeIF* IF, int n, double T)
{
    for (int i = 0; i < n; i++)
        IF->Trq_WB[i] = T;
}

} // namespace

/* ---------------- NoBrake ---------------- */

void* TrBrake_NoBrake_New(tInfo*, tBrakeCfgIF*, const char*)
{
    return NoBrakeZeros;
}

int TrBrake_NoBrake_Calc(void* inst, tBrakeIF* IF, double)
{
    const double* z = inst ? static_cast<const double*>(inst) : NoBrakeZeros;
    for (int i = 0; i < 6; i++)
        IF->Trq_WB[i] = z[i];
    return 0;
}

int TrBrake_NoBrake_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &TrBrake_NoBrake_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &TrBrake_NoBrake_Calc);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_Brake, "NoBrake", &d);
}

/* ---------------- Overrun ---------------- */

void* TrBrake_Overrun_New(tInfo* inf, tBrakeCfgIF* cfg, const char*)
{
    auto o = std::make_unique<tOverrun>();
    o->Ratio = iGetDouble(inf, "Brake.Ratio");
    o->Fmin = std::fabs(iGetDouble(inf, "Brake.Fmin"));
    o->Delay = iGetDouble(inf, "Brake.Delay");
    o->nWheels = clampWheels(cfg, BRAKE_NWHEELS);
    o->VhclClass = cfg ? cfg->VehicleClassId : VhclClass_Trailer;
    return o.release();
}

int TrBrake_Overrun_Calc(void* inst, tBrakeIF* IF, double dt)
{
    const auto* o = static_cast<const tOverrun*>(inst);
    const int n = o->nWheels;
    const tTrBrakeHitch h = hitchOf(o->VhclClass);
    const double F = h.Frc, r = h.TireRadius;
    if (F > -o->Fmin || n == 0) {
        setAll(IF, n, 0.0);
        return 0;
    }
    const double Tinf = (-F - o->Fmin) * o->Ratio * r / n;
    /* A lag without time constant (or a step of no time) is the target itself. */
    const double den = o->Delay + dt;
    const double T = den > 0.0 ? (Tinf * dt + IF->Trq_WB[0] * o->Delay) / den : Tinf;
    setAll(IF, n, T);
    return 0;
}

void TrBrake_Overrun_Delete(void* inst)
{
    std::unique_ptr<tOverrun> own(static_cast<tOverrun*>(inst));
}

int TrBrake_Overrun_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &TrBrake_Overrun_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &TrBrake_Overrun_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &TrBrake_Overrun_Delete);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_Brake, "Overrun", &d);
}

/* ---------------- OverrunFric ---------------- */

void* TrBrake_OverrunFric_New(tInfo* inf, tBrakeCfgIF* cfg, const char*)
{
    auto o = std::make_unique<tOverrunFric>();
    o->Ratio = iGetDouble(inf, "Brake.Ratio");
    o->Fmin = std::fabs(iGetDouble(inf, "Brake.Fmin"));
    const double adjust = iGetDouble(inf, "Brake.Fric.Adjust");
    const double myG = iGetDouble(inf, "Brake.Fric.myG");
    const double myH = iGetDouble(inf, "Brake.Fric.myH");
    o->nWheels = clampWheels(cfg, BRAKE_NWHEELS);
    o->VhclClass = cfg ? cfg->VehicleClassId : VhclClass_Trailer;
    const auto mass = TrBrake_Trailers().BodyMass;
    const double bodyMass = mass ? mass(trailerOf(o->VhclClass)) : 0.0;
    o->Fric = StickSlipFric_New(myG, myH, 0.1 * bodyMass * adjust);
    if (!o->Fric)
        return nullptr;
    return o.release();
}

int TrBrake_OverrunFric_Calc(void* inst, tBrakeIF* IF, double)
{
    auto* o = static_cast<tOverrunFric*>(inst);
    const int n = o->nWheels;
    const tTrBrakeHitch h = hitchOf(o->VhclClass);
    const double F = h.Frc, r = h.TireRadius;
    if (F > -o->Fmin || n == 0) {
        setAll(IF, n, 0.0);
        return 0;
    }
    const double f = StickSlipFric_Calc(o->Fric, 1, SimCore.Time, -h.dt, -h.dv, -h.da, -F);
    setAll(IF, n, std::fabs(f * o->Ratio * r / n));
    return 0;
}

void TrBrake_OverrunFric_Delete(void* inst)
{
    std::unique_ptr<tOverrunFric> o(static_cast<tOverrunFric*>(inst));
    if (o)
        StickSlipFric_Delete(o->Fric);
}

int TrBrake_OverrunFric_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &TrBrake_OverrunFric_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &TrBrake_OverrunFric_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &TrBrake_OverrunFric_Delete);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_Brake, "OverrunFric", &d);
}

/* ---------------- TrPresDistrib ---------------- */

void TrPresDistrib_TimeConstants(double T, double* a, double* b, int* corrected)
{
    T = std::fabs(T);
    *corrected = 0;
    if (T == 0.0) {
        *a = *b = 0.0;
        return;
    }
    if (T < 0.08) {
        /* the constants of 80 ms */
        *corrected = 1;
        *a = 0.006888;
        *b = 0.052808;
        return;
    }
    *a = 0.0861 * T;
    *b = 0.6601 * T;
}

void* HydBrakeSystem_TrPresDistrib_New(tInfo* inf, tHydBrakeCfgIF* cfg, const char*)
{
    const int nErr0 = iGetErrorCount();
    auto P = std::make_unique<tTrPresDistrib>();
    const int n0 = cfg ? cfg->nWheels : 0;
    P->nWheels = n0 < 0 ? 0 : n0 > 6 ? 6 : n0;
    P->Pedal2pMC = iGetDoubleDef(inf, "Brake.System.Pedal2pMC", 100);
    int rows = 0;
    if (iGetTableBuf(inf, "Brake.System.pMC2Trq", P->pMC2Trq, P->nWheels, 1, &rows) == 0 && rows != P->nWheels)
        LogErrF(EC_Init, "%s '%s': key '%s' needs %d values, one per wheel, got %d", "HydBrakeSystem",
                "TrPresDistrib", "Brake.System.pMC2Trq", P->nWheels, rows);
    P->tResp = iGetDoubleDef(inf, "Brake.System.tResp", 0.05);
    const double T = std::fabs(iGetDoubleDef(inf, "Brake.System.tBuildUp", 0.2));
    int corrected = 0;
    TrPresDistrib_TimeConstants(T, &P->a, &P->b, &corrected);
    if (T == 0.0)
        P->tResp = 0.0;
    if (corrected)
        LogWarnF(EC_Init, "HydBrakeSystem 'TrPresDistrib': build-up time can only be zero or greater than "
                 "80ms. Time is corrected to 80ms");
    if (iGetErrorCount() != nErr0)
        return nullptr;
    return P.release();
}

int HydBrakeSystem_TrPresDistrib_Calc(void* inst, tHydBrakeSystemIF* IF, double dt)
{
    auto& P = *static_cast<tTrPresDistrib*>(inst);
    const double t = SimCore.Time;
    if (IF->pMC <= 1e-6 && IF->Pedal > 1e-6)
        P.tStart = t + P.tResp;
    IF->pMC = IF->Use_pMCInput ? IF->pMC_in : IF->Pedal * P.Pedal2pMC;
    double p = 0.0;
    if (t >= P.tStart) {
        if (P.a != 0.0 && P.b != 0.0) {
            p = P.p + P.pRate * dt;
            P.pRate += (IF->pMC - P.p - (P.a + P.b) * P.pRate) * dt / (P.a * P.b + dt);
            P.p = p;
        } else {
            p = IF->pMC;
        }
    }
    for (int i = 0; i < P.nWheels; i++)
        IF->Trq_WB[i] = P.pMC2Trq[i] * p;
    return 0;
}

void HydBrakeSystem_TrPresDistrib_Delete(void* inst)
{
    std::unique_ptr<tTrPresDistrib> own(static_cast<tTrPresDistrib*>(inst));
}

int HydBrakeSystem_TrPresDistrib_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &HydBrakeSystem_TrPresDistrib_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &HydBrakeSystem_TrPresDistrib_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &HydBrakeSystem_TrPresDistrib_Delete);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_HydBrakeSystem, "TrPresDistrib", &d);
}
