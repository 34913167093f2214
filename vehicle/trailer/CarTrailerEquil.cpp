/*
 * The common static equilibrium of the car and its semi-trailers in the start position, after
 * each was brought to rest alone, and then the wheel spins of all at the start speed:
 *   1 the car under the tongue load the trailer start left (along the car's plane normal),
 *   2, 3 each semi-trailer behind its towing unit,
 *   4 all together, in two passes,
 *   5 every wheel of car and trailers rolling freely.
 * The car's hitch input stays at the value of phase 1 throughout: the car takes the vehicle
 * record's hitch force only from its phase 7 on. A drawbar first trailer is left as its own start
 * left it (0 at once); a drawbar second trailer takes no part.
 *
 * Threads: the test-run start thread after the trailers' own start, while no cycle runs; the
 * module's equilibrium state is not reentrant.
 */
#include "vehicle/Trailer.h"
#include "vehicle/trailer/TrailerEquilInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/DrivManRecord.h"
#include "numerics/NumSolve.h"
#include "vehicle/CarCalc.h"
#include "vehicle/CarReport.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"
#include "vehicle/startcond/CarEquilAcc.h"

#include <cmath>
#include <cstdio>

namespace {

enum { NUNK = 60, NWORK = 2 * NUNK * NUNK + 5 * NUNK + 2 };

struct tCarTrailerEquil {
    int    nErrStart;
    int    n;
    double x0[NUNK];
    double x[NUNK];
    double work[NWORK];
    int    perm[NUNK];
} eq;

int nCarWheels(void)
{
    const int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > CAR_NWHEELS ? CAR_NWHEELS : n;
}

bool semi(const tTrailerModel* tr)
{
    return tr->ModelKind >= TrailerModel_Semi_1Axle && tr->ModelKind <= TrailerModel_Semi_3Axle;
}

bool carTwin(int i)
{
    return ((i == 2 || i == 3) && car.TwinTiresOn[0]) || ((i == 4 || i == 5) && car.TwinTiresOn[1]);
}

tTire* carTwinTire(int i)
{
    return &car.TireObj[CAR_NWHEELS + i - 2];
}

bool frozen(double* f)
{
    for (int i = 0; i < eq.n; i++)
        f[i] = 0.0;
    TrailerEq_nResCalls++;
    return Log_nError != eq.nErrStart;
}

void trace(const double* x, const double* f)
{
    if (SimCore.LogVerbose > 3)
        TrailerEq_PrintIter(eq.n, x, f);
}

/* The car's phase-1 unknowns: base values from the car when x0 is given, else the car set from
 * x0 + x; the count. */
int carUnknowns(double* x0, const double* x, bool set)
{
    int k = 0;
    auto one = [&](double& v) {
        if (set)
            v = x0[k] + x[k];
        else
            x0[k] = v;
        k++;
    };
    one(car.Fr1.t_0[2]);
    one(car.Fr1.r_zyx[0]);
    one(car.Fr1.r_zyx[1]);
    if (VehicleModelId == 1) {
        one(car.FlexJoint.q[0]);
        one(car.FlexJoint.q[1]);
    }
    for (tMount& m : car.Mount)
        if (m.Active) {
            one(m.t[0]);
            one(m.t[1]);
            one(m.t[2]);
            one(m.rx);
            one(m.ry);
        }
    for (int i = 0, n = nCarWheels(); i < n; i++)
        one(car.Corner[i]->q[0]);
    return k;
}

int carResiduals(double* f)
{
    int k = 0;
    f[k++] = car.Fr1.a_0[2];
    f[k++] = car.Fr1.ra_zyx[0];
    f[k++] = car.Fr1.ra_zyx[1];
    k = CarEquil_GetFrameBodies(f, k);
    for (int i = 0, n = nCarWheels(); i < n; i++)
        f[k++] = car.Corner[i]->q[2];
    return k;
}

/* A trailer's unknowns from index k: position, roll, pitch, the corners' coordinates. */
int trailerUnknowns(tTrailerModel* tr, double* x0, const double* x, bool set, int k)
{
    auto one = [&](double& v) {
        if (set)
            v = x0[k] + x[k];
        else
            x0[k] = v;
        k++;
    };
    for (int j = 0; j < 3; j++)
        one(tr->Fr1.t_0[j]);
    one(tr->Fr1.r_zyx[0]);
    one(tr->Fr1.r_zyx[1]);
    for (int i = 0, n = TrailerEquil_nWheel(tr); i < n; i++)
        one(tr->Corner[i]->q[0]);
    return k;
}

int trailerResiduals(const tTrailerModel* tr, double* f, int k)
{
    for (int j = 0; j < 3; j++)
        f[k++] = tr->Fr1.a_0[j];
    f[k++] = tr->Fr1.ra_zyx[0];
    f[k++] = tr->Fr1.ra_zyx[1];
    for (int i = 0, n = TrailerEquil_nWheel(tr); i < n; i++)
        f[k++] = tr->Corner[i]->q[2];
    return k;
}

void stepTrailer(tTrailer* tp, tTrailerModel* tr)
{
    Trailer_SetHitchInput(tp, tr);
    TrailerEquil_ResetAcc(tr);
    Trailer_Step(tp, tr, 0.0);
    Trailer_PutHitchOutput(tp, tr);
}

/* The normal of the plane through the car's corners, upwards: the cross product of the
 * diagonals of its outer axles. */
void carPlaneNormal(double u[3])
{
    const int n = nCarWheels();
    u[0] = u[1] = 0.0;
    u[2] = 1.0;
    if (n < 4)
        return;
    const int rl = n == 4 ? 2 : n - 2;
    const double* FL = car.Corner[0]->frame.t_0;
    const double* FR = car.Corner[1]->frame.t_0;
    const double* RL = car.Corner[rl]->frame.t_0;
    const double* RR = car.Corner[rl + 1]->frame.t_0;
    double a[3], b[3], c[3];
    for (int k = 0; k < 3; k++) {
        a[k] = FL[k] - RR[k];
        b[k] = FR[k] - RL[k];
    }
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
    const double l = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (!(l > 0.0))
        return;
    const double s = c[2] < 0.0 ? -1.0 / l : 1.0 / l;
    for (int k = 0; k < 3; k++)
        u[k] = c[k] * s;
}

/* The car's hitch input: the trailer's force on the car (as the last trailer step left it in the
 * vehicle record) along the car's plane normal. */
void setCarHitchInput(void)
{
    double u[3];
    carPlaneNormal(u);
    const double* F = Vehicle.HitchFrc;
    const double un = u[0] * F[0] + u[1] * F[1] + u[2] * F[2];
    for (int k = 0; k < 3; k++)
        car.Hitch.Frc2Car[k] = u[k] * un;
}

void setTrailerPhase(tCarTrailerData& D, int phase)
{
    Trailer_SetSimPhase(D.tp1, phase);
    if (D.second)
        Trailer_SetSimPhase(D.tp2, phase);
}

int fail(tCarTrailerData& D)
{
    Car_SetSimPhase(SP_End);
    setTrailerPhase(D, SP_End);
    return -1;
}

int solve(tNumResidualFunc func, void* data, const char* text)
{
    for (int i = 0; i < eq.n; i++)
        eq.x[i] = 1e-5;
    TrailerEq_nResCalls = 0;
    const int refal = Num_NewtonSolve(eq.n, func, eq.x, eq.work, eq.perm, data, 1e-8);
    if (refal > 0)
        return refal;
    TrailerEquil_Verdict(refal, text, TrailerEq_nResCalls);
    return 0;
}

void failMsg(int phase, int refal)
{
    LogErrF(EC_Init,
            "Calculating equilibrium state for car & trailer (%d) in start position (nIter=%d, refal=%d, SCState=%u)\n",
            phase, TrailerEq_nResCalls, refal, static_cast<unsigned>(SimCore.State));
}

/* One phase's solve with its message; 0 or -1. */
int phaseSolve(tNumResidualFunc func, void* data, int phase)
{
    char text[96];
    std::snprintf(text, sizeof text, "Calculating equilibrium state for car & trailer (%d) in start position", phase);
    const int refal = solve(func, data, text);
    if (refal > 0) {
        failMsg(phase, refal);
        return -1;
    }
    return 0;
}

void setRimSpeed(tTire* T, double w)
{
    if (T)
        T->IF.Rim_rotv = w;
}

} // namespace

void CarTrailer_GlsCar(const double* x, double* f, void*)
{
    if (frozen(f))
        return;
    carUnknowns(eq.x0, x, true);
    CarEquil_ResetAcc();
    Car_Calc(0.0);
    carResiduals(f);
    trace(x, f);
}

void CarTrailer_GlsTrailer(const double* x, double* f, void* data)
{
    if (frozen(f))
        return;
    auto& P = *static_cast<tTrailerPair*>(data);
    trailerUnknowns(P.tr, eq.x0, x, true, 0);
    stepTrailer(P.tp, P.tr);
    trailerResiduals(P.tr, f, 0);
    trace(x, f);
}

void CarTrailer_GlsModel(const double* x, double* f, void* data)
{
    if (frozen(f))
        return;
    auto& D = *static_cast<tCarTrailerData*>(data);
    int k = carUnknowns(eq.x0, x, true);
    k = trailerUnknowns(D.tr1, eq.x0, x, true, k);
    if (D.second)
        trailerUnknowns(D.tr2, eq.x0, x, true, k);
    CarEquil_ResetAcc();
    Car_Calc(0.0);
    stepTrailer(D.tp1, D.tr1);
    if (D.second)
        stepTrailer(D.tp2, D.tr2);
    /* The car does not take the hitch force from the vehicle record before its phase 7: the
     * tongue load the trailers' own start left would stay on it while the common position moves
     * the hitch, and the car would start off its rest. Its accelerations are taken under the
     * trailer's force of this very position. */
    setCarHitchInput();
    CarEquil_ResetAcc();
    Car_Calc(0.0);
    k = carResiduals(f);
    k = trailerResiduals(D.tr1, f, k);
    if (D.second)
        trailerResiduals(D.tr2, f, k);
    trace(x, f);
}

void CarTrailer_GlsTireSlip(const double* x, double* f, void* data)
{
    if (frozen(f))
        return;
    auto& D = *static_cast<tCarTrailerData*>(data);
    const int nc = nCarWheels();
    int k = 0;
    for (int i = 0; i < nc; i++, k++) {
        const double w = eq.x0[k] + x[k];
        setRimSpeed(&car.TireObj[i], w);
        if (carTwin(i))
            setRimSpeed(carTwinTire(i), w);
    }
    tTrailerModel* trs[2] = {D.tr1, D.second ? D.tr2 : nullptr};
    for (tTrailerModel* tr : trs) {
        if (!tr)
            continue;
        for (int i = 0, n = TrailerEquil_nWheel(tr); i < n; i++, k++) {
            const double w = eq.x0[k] + x[k];
            setRimSpeed(tr->Tire[i], w);
            if (Trailer_HasTwinTire(tr, i))
                setRimSpeed(tr->Tire[TRAILER_NWHEELS + i], w);
        }
    }
    for (int i = 0; i < nc; i++) {
        CarCorner_TireStatic(0.0, car.Corner[i], &car.TireObj[i]);
        if (carTwin(i))
            CarCorner_TireStatic(0.0, car.Corner[i], carTwinTire(i));
    }
    const tTrailer* tps[2] = {D.tp1, D.tp2};
    for (int t = 0; t < 2; t++) {
        tTrailerModel* tr = trs[t];
        if (!tr)
            continue;
        for (int i = 0, n = TrailerEquil_nWheel(tr); i < n; i++) {
            TrCorner_TireCalc(0.0, tr->Corner[i], tr->Tire[i], tps[t]->SimPhase);
            if (Trailer_HasTwinTire(tr, i))
                TrCorner_TireCalc(0.0, tr->Corner[i], tr->Tire[TRAILER_NWHEELS + i], tps[t]->SimPhase);
        }
    }
    k = 0;
    for (int i = 0; i < nc; i++, k++)
        f[k] = car.TireObj[i].IF.vBelt - car.TireObj[i].IF.P_v0_W[0];
    for (tTrailerModel* tr : trs) {
        if (!tr)
            continue;
        for (int i = 0, n = TrailerEquil_nWheel(tr); i < n; i++, k++)
            f[k] = tr->Tire[i]->IF.vBelt - tr->Tire[i]->IF.P_v0_W[0];
    }
    trace(x, f);
}

int CarTrailer_StartCond(void)
{
    const tSCState state0 = SimCore.State;
    eq.nErrStart = Log_nError;
    if (!semi(&trailer))
        return 0;
    tCarTrailerData D{&Trailer, &Trailer2, &trailer, &trailer2, Vehicle_nTrailer == 2 && semi(&trailer2) ? 1 : 0};

    Car_SetSimPhase(SP_PrepOrientation);
    for (double& v : eq.x0)
        v = 0.0;

    setCarHitchInput();

    /* phase 1: the car alone */
    eq.n = carUnknowns(eq.x0, nullptr, false);
    if (phaseSolve(CarTrailer_GlsCar, nullptr, 1) < 0)
        return fail(D);

    /* phases 2 and 3: each semi-trailer behind its towing unit */
    for (int t = 0; t < (D.second ? 2 : 1); t++) {
        tTrailerPair P{t == 0 ? D.tp1 : D.tp2, t == 0 ? D.tr1 : D.tr2};
        Trailer_SetSimPhase(P.tp, SP_PrepOrientation);
        eq.n = trailerUnknowns(P.tr, eq.x0, nullptr, false, 0);
        if (phaseSolve(CarTrailer_GlsTrailer, &P, 2 + t) < 0)
            return fail(D);
    }

    /* phase 4: all together, twice, each pass from where the previous left the model */
    for (int pass = 0; pass < 2; pass++) {
        int k = carUnknowns(eq.x0, nullptr, false);
        k = trailerUnknowns(D.tr1, eq.x0, nullptr, false, k);
        if (D.second)
            k = trailerUnknowns(D.tr2, eq.x0, nullptr, false, k);
        eq.n = k;
        const int refal = solve(CarTrailer_GlsModel, &D, "Calculating equilibrium state for car & trailer (4) in start position");
        if (refal > 0) {
            LogErrF(EC_Init,
                    "Calculating equilibrium state for car & trailer (4.%d) in start position (nIter=%d, refal=%d, SCState=%u)\n",
                    pass, TrailerEq_nResCalls, refal, static_cast<unsigned>(SimCore.State));
            return fail(D);
        }
    }

    Car_SetSimPhase(SP_PrepWhlRoad);
    setTrailerPhase(D, SP_PrepWhlRoad);
    /* the combination starts as one body: every trailer with the car's velocity, not along its
     * own x axis, which the hitch's height pitches (1.3 deg gave a semi-trailer 0.47 m/s upwards
     * at 72 km/h, a hitch force of 24 kN in the first cycle and its rear wheels off the road) */
    const double v = DrivMan.Init.Velocity;
    for (int k = 0; k < 3; k++)
        car.Fr1.v_0[k] = v * car.Fr1.Tr2Fr0[3 * k];
    for (tTrailerModel* tr : {D.tr1, D.second ? D.tr2 : nullptr})
        if (tr)
            for (int k = 0; k < 3; k++)
                tr->Fr1.v_0[k] = car.Fr1.v_0[k];
    CarEquil_ResetAcc();
    Car_Calc(0.0);
    stepTrailer(D.tp1, D.tr1);
    if (D.second)
        stepTrailer(D.tp2, D.tr2);

    /* phase 5: the wheels of all */
    {
        int k = 0;
        for (int i = 0, n = nCarWheels(); i < n; i++)
            eq.x0[k++] = Vehicle.Wheel[i] ? Vehicle.Wheel[i]->rotv : car.TireObj[i].IF.Rim_rotv;
        for (tTrailerModel* tr : {D.tr1, D.second ? D.tr2 : nullptr})
            if (tr)
                for (int i = 0, n = TrailerEquil_nWheel(tr); i < n; i++)
                    eq.x0[k++] = tr->WheelRot[i].rotv;
        eq.n = k;
        if (phaseSolve(CarTrailer_GlsTireSlip, &D, 5) < 0)
            return fail(D);
    }

    if (Log_nError != eq.nErrStart)
        return fail(D);
    if (SimCore.State != state0) {
        Car_SetSimPhase(SP_End);
        setTrailerPhase(D, SP_End);
        return -2;
    }

    for (int i = 0, n = nCarWheels(); i < n; i++)
        if (Vehicle.Wheel[i])
            Vehicle.Wheel[i]->rotv = car.TireObj[i].IF.Rim_rotv;
    if (!SimCore.Reco.Active) {
        for (int k = 0; k < 3; k++)
            Vehicle.StartPos[k] = car.Fr1.t_0[k];
        Vehicle.StartRot[0] = car.Fr1.r_zyx[0];
        Vehicle.StartRot[1] = car.Fr1.r_zyx[2];
        Vehicle.StartRot[2] = car.Fr1.r_zyx[1];
    }
    for (tTrailerModel* tr : {D.tr1, D.second ? D.tr2 : nullptr})
        if (tr)
            for (int i = 0, n = TrailerEquil_nWheel(tr); i < n; i++)
                tr->WheelRot[i].rotv = tr->Tire[i] ? tr->Tire[i]->IF.Rim_rotv : 0.0;

    Vehicle_SetStartSpeeds();
    Car_SetSimPhase(SP_Sim);
    setTrailerPhase(D, SP_Sim);

    if (AppStartInfo.DiagOutput || SimCore.LogVerbose > 3) {
        CarCorner_PrintTireStatus("Vehicle&Trailer after starting conditions calculation with trailer");
        if (Vhcl_Log_AnB)
            Vhcl_Log_AnB("");
        Trailer_PrintAnB(D.tr1, "");
        if (D.second)
            Trailer_PrintAnB(D.tr2, "");
        Log("\n");
    }
    return 0;
}
