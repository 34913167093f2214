/*
 * Tire coupling of the car corners: hands a corner's carrier kinematics to its tire (and to the
 * twin tire of a twin corner), runs the tire step of the car's tires in the groups made with the
 * tires, and copies the results into the corner's tire block together with the tire's power
 * terms. The carrier force sums are formed later by the
 * generalized forces (SuspGenFrc.cpp).
 *
 * Threads: the simulation thread in the cycle, the test-run start thread in the start conditions
 * (CarCorner_TireStatic*) and the car's New (CarCorner_TireGroupsNew), the end thread
 * (CarCorner_DeleteTires); never two at once.
 */
#include "vehicle/Suspension.h"

#include "numerics/Vec3.h"
#include "tire/Tire.h"
#include "vehicle/Car.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/Vehicle.h"

#include <cstddef>
#include <cstring>

namespace {

bool isTwinCorner(const tSuspCorner* c)
{
    return ((c->index == 2 || c->index == 3) && car.TwinTiresOn[0]) ||
           ((c->index == 4 || c->index == 5) && car.TwinTiresOn[1]);
}

int nCarWheels(void)
{
    const int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > CAR_NWHEELS ? CAR_NWHEELS : n;
}

/* three doubles as one block: a pair and a single move, where element by element it takes three */
void copy3(const double* a, double* b)
{
    std::memcpy(b, a, 3 * sizeof(double));
}

using vec3::mulMV;
using vec3::dot;

/* a . (column k of the row-major matrix M) */
double dotCol(const double* a, const double* M, int k)
{
    return a[0] * M[k] + a[1] * M[3 + k] + a[2] * M[6 + k];
}

/* The power set of a tire: the twin set for a twin tire (wheels 2..5 only); NULL when the
 * corner has none (trailer corners). */
tPowerTire* powerSet(const tSuspCorner* c, bool twin)
{
    const int i = c->index;
    if (twin)
        return i >= 2 && i < 2 + POWER_NTWINS ? &PowerDelta.Tire.Twin[i - 2] : nullptr;
    return i >= 0 && i < POWER_NWHEELS ? &PowerDelta.Tire.Whl[i] : nullptr;
}

void powerTerms(const tSuspCorner* c, const tTireIF& IF, tPowerTire* p)
{
    const double* W = IF.W_Tr2Fr0;
    const double* R = c->frame.Tr2Fr0;
    const double* v = c->frame.v_0;
    const double* w = c->frame.omega_0;
    p->LongSlip = IF.Frc_W[0] * (IF.vBelt - IF.P_v0_W[0]);
    p->LatSlip = -IF.Frc_W[1] * IF.P_v0_W[1];
    p->VertDefl = -IF.Frc_W[2] * dot(IF.Nev_0, v);
    p->CambDefl = -IF.Trq_W[0] * dotCol(w, W, 0);
    p->RollResist = -IF.Trq_W[1] * IF.Rim_rotv;
    /* spin axis s: the carrier's y column */
    const double s[3] = {R[1], R[4], R[7]};
    p->ToeSlip = -IF.Trq_W[2] * dotCol(w, W, 2) - IF.Rim_rotv * IF.Trq_W[2] * dotCol(s, W, 2);
    p->Total = p->LongSlip + p->LatSlip + p->VertDefl + p->CambDefl + p->RollResist + p->ToeSlip;
}

} // namespace

void CarCorner_TireIn(tSuspCorner* c, tTire* T)
{
    if (!c || !T)
        return;
    tTireIF& IF = T->IF;
    const tBodyFrame& f = c->frame;
    /* as blocks: the element loops paired no moves and checked the records for overlap */
    std::memcpy(IF.WC_t_0, f.t_0, sizeof IF.WC_t_0);
    std::memcpy(IF.WC_v_C, f.v_1, sizeof IF.WC_v_C);
    std::memcpy(IF.C_omega_C, f.omega_1, sizeof IF.C_omega_C);
    std::memcpy(IF.C_Tr2Fr0, f.Tr2Fr0, sizeof IF.C_Tr2Fr0);
    if (isTwinCorner(c)) {
        /* Only the lateral offset enters the velocity: the twin sits on the spin axis. */
        const double* o = IF.TwinOffset_C;
        mulMV(f.Tr2Fr0, o, IF.TwinOffset_0);
        for (int k = 0; k < 3; k++)
            IF.WC_t_0[k] += IF.TwinOffset_0[k];
        IF.WC_v_C[0] -= f.omega_1[2] * o[1];
        IF.WC_v_C[2] += f.omega_1[0] * o[1];
    }
    IF.TireCalcMode = Tire_CalcModeOfPhase(static_cast<int>(Car.SimPhase));
    IF.FlatRoad = Vehicle.TireFlatRoad;
}

namespace {

/* CarCorner_TireStore of the corner's tire step */
inline int tireStore(const tTireIF& IF, tCornerTireOut& out, uint32_t phase,
                     int withEffRollRadius)
{
    /* A lifted wheel carries nothing, except while the start conditions still place the
     * vehicle. The load first: a wheel on the road needs no look at the phase. */
    if (IF.Frc_W[2] <= 0.0 && phase != SP_PrepModelKO && phase != SP_PrepModel &&
        phase != SP_PrepOrientation) {
        for (int k = 0; k < 3; k++)
            out.FrcC[k] = out.TrqC[k] = out.Frc_W[k] = out.Trq_W[k] = 0.0;
        out.Trq_T2W = 0.0;
        out.reserved = 0.0;
        return 0;
    }

    out.onRoad = static_cast<char>(IF.onRoad);
    out.vBelt = IF.vBelt;
    out.CP_dist = IF.rLoaded;
    copy3(IF.P_t_0, out.P_t_0);
    copy3(IF.P_v0_W, out.P_v0_W);
    /* neighbours on both sides are copied as one block each */
    static_assert(offsetof(tTireIF, Nev_0) == offsetof(tTireIF, WC2P_0) + 3 * sizeof(double) &&
                  offsetof(tCornerTireOut, Z_W_0) == offsetof(tCornerTireOut, CP_0) + 3 * sizeof(double));
    static_assert(offsetof(tTireIF, Trq_C) == offsetof(tTireIF, Frc_C) + 3 * sizeof(double) &&
                  offsetof(tCornerTireOut, TrqC) == offsetof(tCornerTireOut, FrcC) + 3 * sizeof(double));
    static_assert(offsetof(tTireIF, Trq_W) == offsetof(tTireIF, Frc_W) + 3 * sizeof(double) &&
                  offsetof(tCornerTireOut, Trq_W) == offsetof(tCornerTireOut, Frc_W) + 3 * sizeof(double));
    std::memcpy(out.CP_0, IF.WC2P_0, 6 * sizeof(double));      /* CP_0, Z_W_0 */
    std::memcpy(out.FrcC, IF.Frc_C, 6 * sizeof(double));       /* FrcC, TrqC */
    out.TrqC[1] = 0.0;     /* the spin-axis torque goes to the wheel as Trq_T2W */
    std::memcpy(out.Frc_W, IF.Frc_W, 6 * sizeof(double));      /* Frc_W, Trq_W */
    std::memcpy(out.Tr_W2Fr0, IF.W_Tr2Fr0, sizeof out.Tr_W2Fr0);

    out.Trq_T2W = IF.Trq_C[1];
    if (withEffRollRadius)
        out.Trq_T2W -= (IF.rBelt_eff - IF.rLoaded) * IF.Frc_W[0];
    return 1;
}

} // namespace

int CarCorner_TireStore(const tTireIF& IF, tCornerTireOut& out, uint32_t phase, int withEffRollRadius)
{
    return tireStore(IF, out, phase, withEffRollRadius);
}

namespace {

/* A stepped tire's corner and where its results go. */
struct CornerTire {
    tSuspCorner* c;
    tTire*       T;
    tCornerTireOut* out;
    tPowerTire*  power;   /* NULL: the corner has no power set */
};

/* Tires grouped for their steps, with where each one's results go; made with the tires. */
struct CornerTires {
    tTireSet   set;
    CornerTire to[TIRE_SET_MAX];
    int        n;
};

CornerTires carTires;

/* Groups n tires, T[i] on corner c[i] (a tire without its corner does not step). */
void groupTires(CornerTires& g, tSuspCorner* const* c, tTire* const* T, int n)
{
    tTire* step[TIRE_SET_MAX];
    g.n = 0;
    for (int i = 0; i < n; i++) {
        step[i] = c[i] ? T[i] : nullptr;
        if (!step[i] || !step[i]->instance)
            continue;
        const bool twin = static_cast<tTireCommon*>(T[i]->instance)->Twin != 0;
        g.to[g.n++] = {c[i], T[i], twin ? &c[i]->tireTwin : &c[i]->tire, powerSet(c[i], twin)};
    }
    Tire_SetGroups(&g.set, step, n);
}

void calcTires(const CornerTires& g, double dt)
{
    Tire_CalcSet(&g.set, dt);
    const uint32_t phase = Car.SimPhase;
    const int effR = car.TrqT2W_withEffRollRadius;
    const bool power = PowerBalance_Forms();
    for (int i = 0; i < g.n; i++) {
        const CornerTire& t = g.to[i];
        if (tireStore(t.T->IF, *t.out, phase, effR) && power && t.power)
            powerTerms(t.c, t.T->IF, t.power);
    }
}

} // namespace

void CarCorner_TireGroupsNew(void)
{
    static_assert(CAR_NWHEELS + CAR_NTWINS <= TIRE_SET_MAX);
    tSuspCorner* corners[CAR_NWHEELS + CAR_NTWINS];
    tTire* tires[CAR_NWHEELS + CAR_NTWINS];
    int m = 0;
    const int n = nCarWheels();
    for (int i = 0; i < n; i++) {
        corners[m] = car.Corner[i];
        tires[m++] = &car.TireObj[i];
        if (car.Corner[i] && isTwinCorner(car.Corner[i])) {
            corners[m] = car.Corner[i];
            tires[m++] = &car.TireObj[CAR_NWHEELS + i - 2];
        }
    }
    groupTires(carTires, corners, tires, m);
}

void CarCorner_TireGroupsDelete(void)
{
    carTires = CornerTires{};
}

void CarCorner_TireCalcAll(double dt)
{
    calcTires(carTires, dt);
}

void CarCorner_TireCalc(double dt, tSuspCorner* c, tTire* T)
{
    if (!c || !T || !T->instance)
        return;
    CornerTires one;
    groupTires(one, &c, &T, 1);
    calcTires(one, dt);
}

void CarCorner_TireStatic(double dt, tSuspCorner* c, tTire* T)
{
    CarCorner_TireIn(c, T);
    CarCorner_TireCalc(dt, c, T);
}

void CarCorner_TireStaticIdx(double dt, int i, int twin)
{
    if (i < 0 || i >= CAR_NWHEELS)
        return;
    tSuspCorner* c = car.Corner[i];
    if (!c)
        return;
    /* only twin corners have a twin tire in use */
    if (twin && !isTwinCorner(c))
        return;
    CarCorner_TireStatic(dt, c, twin ? &car.TireObj[CAR_NWHEELS + i - 2] : &car.TireObj[i]);
}

void CarCorner_DeleteTires(void)
{
    CarCorner_TireGroupsDelete();
    const int n = nCarWheels();
    for (int i = 0; i < n; i++) {
        Tire_Delete(&car.TireObj[i]);
        Tire_SetInstance(i, 0, nullptr);
        if (car.Corner[i] && isTwinCorner(car.Corner[i])) {
            Tire_Delete(&car.TireObj[CAR_NWHEELS + i - 2]);
            Tire_SetInstance(i, 1, nullptr);
        }
    }
}
