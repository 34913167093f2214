/*
 * Stand-in for the rest of the suspension until it is built: mounted bodies stay rigid, no
 * reports. Each function goes when the suspension part that owns it is built.
 *
 * The tire coupling (CarCorner_TireIn, CarCorner_TireCalc) runs each tire at its carrier's frame
 * origin and fills the corner's tire result block and the carrier force sums; no power terms.
 */
#include "vehicle/Suspension.h"

#include "tire/Tire.h"
#include "vehicle/Car.h"

namespace {

constexpr double Placeholder = 1e-9;           /* mass and inertia of an inactive mount */

bool isTwinCorner(const tSuspCorner* c)
{
    return ((c->index == 2 || c->index == 3) && car.TwinTiresOn[0]) ||
           ((c->index == 4 || c->index == 5) && car.TwinTiresOn[1]);
}

void copy3(const double* a, double* b)
{
    b[0] = a[0];
    b[1] = a[1];
    b[2] = a[2];
}

void mul3(const double* M, const double* v, double* out)
{
    for (int i = 0; i < 3; i++)
        out[i] = M[3 * i] * v[0] + M[3 * i + 1] * v[1] + M[3 * i + 2] * v[2];
}

/* The carrier sums from the tire blocks alone: main tire, plus the twin on a twin corner. */
void sumTireFrc(tSuspCorner* c)
{
    const bool twin = isTwinCorner(c);
    for (int k = 0; k < 3; k++) {
        c->Frc2C_2[k] = c->tire.FrcC[k] + (twin ? c->tireTwin.FrcC[k] : 0.0);
        c->Trq2C_2[k] = c->tire.TrqC[k] + (twin ? c->tireTwin.TrqC[k] : 0.0);
    }
    mul3(c->rotRel, c->Frc2C_2, c->Frc2C_1);
    mul3(c->rotRel, c->Trq2C_2, c->Trq2C_1);
}

} // namespace

void CarCorner_TireIn(tSuspCorner* c, tTire* T)
{
    if (!c || !T)
        return;
    tTireIF& IF = T->IF;
    const tBodyFrame& f = c->frame;
    copy3(f.t_0, IF.WC_t_0);
    copy3(f.v_1, IF.WC_v_C);
    copy3(f.omega_1, IF.C_omega_C);
    for (int k = 0; k < 9; k++)
        IF.C_Tr2Fr0[k] = f.Tr2Fr0[k];
    if (isTwinCorner(c)) {
        /* Only the lateral offset enters the velocity: the twin sits on the spin axis. */
        const double* o = IF.TwinOffset_C;
        mul3(f.Tr2Fr0, o, IF.TwinOffset_0);
        for (int k = 0; k < 3; k++)
            IF.WC_t_0[k] += IF.TwinOffset_0[k];
        IF.WC_v_C[0] -= f.omega_1[2] * o[1];
        IF.WC_v_C[2] += f.omega_1[0] * o[1];
    }
    IF.TireCalcMode = Tire_CalcModeOfPhase(static_cast<int>(Car.SimPhase));
}

void CarCorner_TireCalc(double dt, tSuspCorner* c, tTire* T)
{
    if (!c || !T || !T->instance)
        return;
    auto* tc = static_cast<tTireCommon*>(T->instance);
    tTireIF& IF = T->IF;
    tCornerTireOut& out = tc->Twin ? c->tireTwin : c->tire;

    auto* calc = Model_CalcFunc(&T->Descr);
    if (Model_SlotInt(&T->Descr, TIRE_SLOT_OWNROADCONTACT) == 0) {
        Tire_RoadContact(tc, &IF, dt);
        if (calc)
            calc(T->instance, &IF, dt);
        Tire_TransformForces(tc, &IF);
    } else if (calc) {
        calc(T->instance, &IF, dt);
    }

    /* A lifted wheel carries nothing, except while the start conditions still place the car. */
    const uint32_t ph = Car.SimPhase;
    if (ph != SP_PrepModelKO && ph != SP_PrepModel && ph != SP_PrepOrientation &&
        IF.Frc_W[2] <= 0.0) {
        for (int k = 0; k < 3; k++)
            out.FrcC[k] = out.TrqC[k] = out.Frc_W[k] = out.Trq_W[k] = 0.0;
        out.Trq_T2W = 0.0;
        out.reserved = 0.0;
        sumTireFrc(c);
        return;
    }

    out.onRoad = static_cast<char>(IF.onRoad);
    out.vBelt = IF.vBelt;
    out.CP_dist = IF.rLoaded;
    copy3(IF.P_t_0, out.P_t_0);
    copy3(IF.P_v0_W, out.P_v0_W);
    copy3(IF.WC2P_0, out.CP_0);
    copy3(IF.Nev_0, out.Z_W_0);
    copy3(IF.Frc_C, out.FrcC);
    copy3(IF.Trq_C, out.TrqC);
    out.TrqC[1] = 0.0;     /* the spin-axis torque goes to the wheel as Trq_T2W */
    copy3(IF.Frc_W, out.Frc_W);
    copy3(IF.Trq_W, out.Trq_W);
    out.Trq_T2W = IF.Trq_C[1];
    if (car.TrqT2W_withEffRollRadius)
        out.Trq_T2W -= (IF.rBelt_eff - IF.rLoaded) * IF.Frc_W[0];
    for (int k = 0; k < 9; k++)
        out.Tr_W2Fr0[k] = IF.W_Tr2Fr0[k];
    sumTireFrc(c);
}

void Mount_CalcFrc(void)
{
}

void SuspCorner_SumFrc(tSuspCorner* c)
{
    (void)c;
}

int Mount_ReadAll(tInfo* inf)
{
    (void)inf;
    for (int m = 0; m < MOUNT_N; m++) {
        tMount& mt = car.Mount[m];
        mt.Active = 0;
        mt.RelBody.mass = Placeholder;
        for (int k = 0; k < 3; k++)
            mt.RelBody.I[k][k] = Placeholder;
        car.MountTab[m] = &mt;
    }
    car.MountFirstActive = MOUNT_N;
    return 0;
}

int Mount_DeclQuants(void)
{
    return 0;
}

void Mount_DeleteFrcElems(void)
{
}

void CarCorner_DeleteTires(void)
{
}

void CarCorner_PrintTireStatus(const char* title)
{
    (void)title;
}

void Car_PrintComments(const char* title)
{
    (void)title;
}
