/*
 * Helpers of one trailer wheel: the tire evaluation of a corner and the wheel's rotation step
 * with the brake acting as a friction torque. Called by the trailer step and the trailer start
 * conditions on the thread that steps the trailer; no allocation.
 */
#include "vehicle/Trailer.h"
#include "vehicle/Vehicle.h"

#include <cmath>

namespace {

void copy3(const double* a, double* b)
{
    b[0] = a[0];
    b[1] = a[1];
    b[2] = a[2];
}

/* Tire calc mode of a trailer phase; phases 12 and above keep the mode. */
int calcModeOf(int phase, int current)
{
    static const int modes[12] = {TireCalcOff,         TireCalcInit,         TireCalcPrepModel,
                                  TireCalcPrepModel,   TireCalcPrepWhlPlane, TireCalcPrepOrientation,
                                  TireCalcPrepWhlRoad, TireCalcSim,          TireCalcEnd,
                                  TireCalcOff,         TireCalcOff,          TireCalcOff};
    return phase >= 0 && phase < 12 ? modes[phase] : current;
}

} // namespace

void TrCorner_TireCalc(double dt, tSuspCorner* c, tTire* T, int phase)
{
    if (!c || !T || !T->instance)
        return;
    auto* tc = static_cast<tTireCommon*>(T->instance);
    tTireIF& IF = T->IF;
    const tBodyFrame& f = c->frame;
    copy3(f.t_0, IF.WC_t_0);
    copy3(f.v_1, IF.WC_v_C);
    copy3(f.omega_1, IF.C_omega_C);
    for (int k = 0; k < 9; k++)
        IF.C_Tr2Fr0[k] = f.Tr2Fr0[k];

    /* A twin or shifted tire sits on the wheel's y axis at its lateral offset. */
    const double a = IF.TwinOffset_C[1];
    if (a != 0.0) {
        for (int k = 0; k < 3; k++) {
            IF.TwinOffset_0[k] = a * f.Tr2Fr0[3 * k + 1];
            IF.WC_t_0[k] += IF.TwinOffset_0[k];
        }
        IF.WC_v_C[0] -= f.omega_1[2] * a;
        IF.WC_v_C[2] += f.omega_1[0] * a;
    }
    IF.TireCalcMode = calcModeOf(phase, IF.TireCalcMode);
    IF.FlatRoad = Vehicle.TireFlatRoad;

    auto* calc = Model_CalcFunc(&T->Descr);
    if (Model_SlotInt(&T->Descr, TIRE_SLOT_OWNROADCONTACT) != 0) {
        if (calc)
            calc(T->instance, &IF, dt);
    } else {
        Tire_RoadContact(tc, &IF, dt);
        if (calc)
            calc(T->instance, &IF, dt);
        Tire_TransformForces(tc, &IF);
    }

    tCornerTireOut& out = tc->Twin ? c->tireTwin : c->tire;
    /* one switch for both trailers, kept in the first one's record */
    CarCorner_TireStore(IF, out, phase, trailer.TrqT2W_withEffRollRadius);
}

double TrWheel_RotStep(const tSuspCorner* c, tTrWheelRot* s, double dt)
{
    const double J = c->wheel.I[1][1] + c->wheelTwin.I[1][1];
    const double T1 = c->tire.Trq_T2W + c->tireTwin.Trq_T2W;
    const double T2 = c->bearing.trq;
    const double Text = s->TrqExt;
    const double Tmax = s->TrqFricAvail;
    double T;
    if (Tmax > 0.0 && dt > 0.0) {
        const double g = J * s->rotv / dt + T1 + T2 + Text;   /* what stops the wheel in this step */
        const double h = std::fabs(g) < Tmax ? std::fabs(g) : Tmax;
        if (g < 0.0) {
            T = Text + h;
            s->TrqFric = h;
        } else {
            T = Text - h;
            s->TrqFric = -h;
        }
    } else {
        s->TrqFric = 0.0;
        T = Text;
    }
    s->rota = (T + T1 + T2) / J;
    s->rotv += s->rota * dt;
    s->rot += s->rotv * dt;
    return s->rot;
}
