/*
 * The static start of each trailer behind its towing unit, phase by phase:
 *   2 glsModelKO   body and suspension at rest without loads; open spring free lengths found
 *   3 glsLoadRes   the test-run loads put on in steps of 200 N of weight
 *   4 glsTireSlip  wheel speeds that roll freely at the start speed
 *   5 glsModel     placed on the route at the towing unit's hitch, at rest there
 *   6 glsTireSlip  the wheel speeds again in the start position
 *   7              done; 8 after a failure.
 * Each phase lets the Newton solver find offsets to the current values of its unknowns; a
 * residual evaluation is one trailer step with dt 0. Once an error is logged every residual reads
 * 0, which ends the running solve; the check after it ends the start.
 *
 * Threads: the test-run start thread, while no cycle runs; the module's equilibrium state is used
 * by one trailer at a time and is not reentrant.
 */
#include "vehicle/Trailer.h"
#include "vehicle/trailer/TrailerEquilInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/DrivManRecord.h"
#include "numerics/NumSolve.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

enum { NUNK = 16, NWORK = 2 * NUNK * NUNK + 5 * NUNK + 2 };

constexpr double LoadStep = 200.0;   /* N of weight per ramp step */
constexpr double DefaultRadius = 0.3;

/* The equilibrium state the driver and its residual functions share. */
struct tTrailerEquil {
    int    nErrStart;
    int    nIter;
    int    n;
    double x0[NUNK];
} eq;

bool trace(void)
{
    return AppStartInfo.DiagOutput != 0;
}

bool verbose(void)
{
    return SimCore.LogVerbose > 3;
}

const char* phaseName(const tTrailer* tp)
{
    return Trailer_SimPhaseName(tp->SimPhase);
}

const char* stateName(void)
{
    return SimCore_StateName(SimCore.State);
}

bool drawbar(const tTrailerModel* tr)
{
    return tr->ModelKind > TrailerModel_Semi_3Axle;
}

/* The unknown of corner i in glsModelKO: the spring's free length while it is open, else q0. */
double& cornerUnknown(tTrailerModel* tr, int i)
{
    tSuspCorner* c = tr->Corner[i];
    return c->spring.l0Free ? c->spring.offset : c->q[0];
}

bool frozen(double* f, int n)
{
    if (Log_nError == eq.nErrStart)
        return false;
    for (int i = 0; i < n; i++)
        f[i] = 0.0;
    return true;
}

/* "  %+8.2e" per value after the head, bounded by the buffer. */
void appendList(char* buf, size_t size, size_t* len, const char* head, int n, const double* v, int nHead)
{
    auto put = [&](const char* fmt, double d) {
        if (*len + 1 >= size)
            return;
        const int m = std::snprintf(buf + *len, size - *len, fmt, d);
        if (m > 0)
            *len = std::strlen(buf);
    };
    if (*len + 1 < size) {
        std::snprintf(buf + *len, size - *len, "%s", head);
        *len = std::strlen(buf);
    }
    for (int k = 0; k < n; k++)
        put(k < nHead ? (k == 0 ? " %+8.2e" : "  %+8.2e") : "  %+8.2e", v[k]);
}

/* One iteration line: the counter, the unknowns, the residuals; nHead of each list follow its
 * label directly. */
void printIter(int n, const double* x, const double* f, int nHead)
{
    char line[1024];
    size_t len = 0;
    std::snprintf(line, sizeof line, "%3d:", eq.nIter);
    len = std::strlen(line);
    appendList(line, sizeof line, &len, " x:", n, x, nHead);
    appendList(line, sizeof line, &len, "  f:", n, f, nHead);
    Log("%s\n", line);
}

tTrailerPair* pairOf(void* data)
{
    return static_cast<tTrailerPair*>(data);
}

int solve(tNumResidualFunc func, void* data, double tol)
{
    double x[NUNK], W[NWORK];
    int perm[NUNK];
    for (int i = 0; i < eq.n; i++)
        x[i] = 1e-5;
    eq.nIter = 0;
    return Num_NewtonSolve(eq.n, func, x, W, perm, data, tol);
}

int fail(tTrailer* tp)
{
    Trailer_SetSimPhase(tp, SP_End);
    return -1;
}

/* Between phases: an error logged fails the start, a changed core state ends it. */
int check(tTrailer* tp, tSCState state0)
{
    if (Log_nError != eq.nErrStart)
        return fail(tp);
    if (SimCore.State != state0) {
        Trailer_SetSimPhase(tp, SP_End);
        return -2;
    }
    return 0;
}

/* A solve of the phase; on failure its message with the counter, the result and the state (by
 * number or by name as the message has it). */
int solvePhase(tTrailerPair& P, tNumResidualFunc func, double tol, const char* text, bool stateByName)
{
    const int refal = solve(func, &P, tol);
    if (refal > 0) {
        if (stateByName)
            LogErrF(EC_Init, "%s (nIter=%d, refal=%d, SCState=%s)\n", text, eq.nIter, refal, stateName());
        else
            LogErrF(EC_Init, "%s (nIter=%d, refal=%d, SCState=%d)\n", text, eq.nIter, refal,
                    static_cast<int>(SimCore.State));
        return -1;
    }
    TrailerEquil_Verdict(refal, text, eq.nIter);
    TrailerEquil_ResetAcc(P.tr);
    Trailer_Step(P.tp, P.tr, 0.0);
    return 0;
}

/* Where the unknowns of glsModelKO (ko) or glsModel live, and the accelerations that must
 * vanish with them: the body's place and attitude (glsModelKO without the lateral place), per
 * corner the open spring's free length (glsModelKO) or the travel, a drawbar's angle. The yaw is
 * never one. Returns the count. */
int layout(tTrailerModel* tr, bool ko, double** u, double** a)
{
    tBodyFrame& F = tr->Fr1;
    int k = 0;
    auto add = [&](double& value, double& acc) {
        u[k] = &value;
        a[k++] = &acc;
    };
    add(F.t_0[0], F.a_0[0]);
    if (!ko)
        add(F.t_0[1], F.a_0[1]);
    add(F.t_0[2], F.a_0[2]);
    add(F.r_zyx[0], F.ra_zyx[0]);
    add(F.r_zyx[1], F.ra_zyx[1]);
    for (int i = 0, n = TrailerEquil_nWheel(tr); i < n; i++)
        add(ko ? cornerUnknown(tr, i) : tr->Corner[i]->q[0], tr->Corner[i]->q[2]);
    if (drawbar(tr))
        add(tr->Drw.ry, tr->Drw.rya);
    return k;
}

void takeBase(tTrailerModel* tr, bool ko)
{
    double* u[NUNK];
    double* a[NUNK];
    eq.n = layout(tr, ko, u, a);
    for (int i = 0; i < eq.n; i++)
        eq.x0[i] = *u[i];
}

/* One residual evaluation of glsModelKO or glsModel. */
void modelResiduals(const double* x, double* f, void* data, bool ko)
{
    tTrailerPair& P = *pairOf(data);
    tTrailerModel* tr = P.tr;
    eq.nIter++;
    if (frozen(f, eq.n))
        return;
    double* u[NUNK];
    double* a[NUNK];
    const int n = layout(tr, ko, u, a);
    for (int i = 0; i < n; i++)
        *u[i] = eq.x0[i] + x[i];
    TrailerEquil_ResetAcc(tr);
    Trailer_Step(P.tp, tr, 0.0);
    for (int i = 0; i < n; i++)
        f[i] = *a[i];
    if (verbose())
        printIter(eq.n, x, f, ko ? 4 : 3);
}

double tireRadius(const tTrailerModel* tr, int i)
{
    const tTire* T = tr->Tire[i];
    const auto* d = T ? static_cast<const tTireCommon*>(T->instance) : nullptr;
    return d && d->KinRollRadius > 0.0 ? d->KinRollRadius : DefaultRadius;
}

void printTireSpin(const tTrailerModel* tr)
{
    const int n = TrailerEquil_nWheel(tr);
    Log("%3d: TireRim rotv:  ", eq.nIter);
    for (int i = 0; i < n; i++)
        Log("%+12.3e ", tr->Tire[i]->IF.Rim_rotv);
    Log(" Tire slip:  ");
    for (int i = 0; i < n; i++)
        Log("%+12.3e ", tr->Tire[i]->IF.Slp);
    Log("\n");
}

void printStateAnB(const tTrailerModel* tr, const char* label)
{
    Trailer_PrintState(tr, label);
    Trailer_PrintAnB(tr, "");
    Log("\n");
}

int wheelSpin(tTrailerPair& P, const char* text, bool stateByName)
{
    tTrailerModel* tr = P.tr;
    const int n = TrailerEquil_nWheel(tr);
    eq.n = n;
    for (int i = 0; i < n; i++)
        eq.x0[i] = DrivMan.Init.Velocity / tireRadius(tr, i);
    if (solvePhase(P, Trailer_GlsTireSlip, 1e-6, text, stateByName) < 0)
        return -1;
    if (trace())
        printTireSpin(tr);
    if (verbose())
        printStateAnB(tr, "Equilibrium for wheels");
    return 0;
}

/* The four load bodies of the test-run loads, taken off for the unloaded phases. */
struct tSavedLoads {
    tMassBody* rec[4];
    tMassBody  saved[4];
    explicit tSavedLoads(tTrailerModel* tr) : rec{&tr->Load, &tr->Load0, &tr->Load1, &tr->Load2}
    {
        for (int j = 0; j < 4; j++) {
            saved[j] = *rec[j];
            rec[j]->mass = rec[j]->weight = 0.0;
        }
    }
    void restore()
    {
        for (int j = 0; j < 4; j++)
            *rec[j] = saved[j];
    }
};

void printLoadPos(const char* what, const tMassBody& m, const tMassBody& body)
{
    if (m.mass == 0.0) {
        Log("%-18snot defined\n", what);
        return;
    }
    Log("%-18s%10g m    %10g m    %10g m  earthfixed\n", what, m.pos[0], m.pos[1], m.pos[2]);
    Log("                  %10g m    %10g m    %10g m  Body\n", m.pos[0] - body.pos[0], m.pos[1] - body.pos[1],
        m.pos[2] - body.pos[2]);
}

/* Phase 3: the loads in steps, a solve after each; -2 for a changed state, -1 for a failed solve. */
int loadRamp(tTrailerPair& P, tSavedLoads& loads, tSCState state0)
{
    tTrailer* tp = P.tp;
    tTrailerModel* tr = P.tr;
    const double Gs = loads.saved[0].weight;
    for (int i = 1;; i++) {
        double& G = tr->Load.weight;
        bool last = false;
        if (Gs >= 0 && Gs > G + LoadStep) {
            G += LoadStep;
        } else if (Gs < 0 && G - LoadStep > Gs) {
            G -= LoadStep;
        } else {
            loads.restore();
            tr->LiveLoads = 1;
            last = true;
        }
        takeBase(tr, true);
        if (solvePhase(P, Trailer_GlsModelKO, 1e-6, "Calculating loaded equilibrium state for trailer", false) < 0)
            return -1;
        if (trace() || verbose()) {
            Log("G=%8.1f i=%4d Trailer: %+8g %+8g %+8g %+8g %+8g %+8g %+8g %+8g %+8g %+8g\n", tr->Load.weight, i,
                tr->Fr1.t_0[0], tr->Fr1.t_0[2], tr->Fr1.r_zyx[0], tr->Fr1.r_zyx[1], tr->Corner[0]->q[0],
                tr->Corner[1]->q[0], tr->Corner[2]->q[0], tr->Corner[3]->q[0], tr->Corner[4]->q[0],
                tr->Corner[5]->q[0]);
            if (drawbar(tr))
                Log("Drw+Pvt: %+8g %+8g\n", tr->Drw.ry, tr->Pvt.rz);
            double f1[3];
            const double* R = tr->Fr1.Tr2Fr0;
            for (int k = 0; k < 3; k++)
                f1[k] = R[k] * tr->Hitch.Frc2Tr_0[0] + R[3 + k] * tr->Hitch.Frc2Tr_0[1] + R[6 + k] * tr->Hitch.Frc2Tr_0[2];
            Log("Hitch2Car.Frc.z: %8.4f\n", f1[2]);
        }
        if (Log_nError != eq.nErrStart || SimCore.State != state0) {
            loads.restore();
            if (SimCore.State != state0) {
                Trailer_SetSimPhase(tp, SP_End);
                return -2;
            }
            return 0;
        }
        if (trace()) {
            Log("nIteration: %d\n", eq.nIter);
            Trailer_PrintEquilState(tr);
        }
        if (last)
            return 0;
    }
}

int startPhases(tTrailerPair& P, tSCState state0)
{
    tTrailer* tp = P.tp;
    tTrailerModel* tr = P.tr;
    const int n = TrailerEquil_nWheel(tr);
    tSavedLoads loads(tr);
    int rv;

    Trailer_SetSimPhase(tp, SP_PrepModelKO);
    if (trace())
        Log("*** Trailer %s: glsModelKO\n", phaseName(tp));
    tr->LiveLoads = 0;
    takeBase(tr, true);
    if (solvePhase(P, Trailer_GlsModelKO, 1e-6, "Calculating equilibrium state for trailer", false) < 0) {
        loads.restore();
        return fail(tp);
    }
    if (verbose()) {
        printStateAnB(tr, "After PrepModel");
        for (int i = 0; i < n; i++)
            if (tr->Corner[i]->spring.l0Free)
                Log("Trailer-%s-Springl0: %8.4f\n", SuspCorner_Name(tr->Corner[i]->index), tr->Corner[i]->spring.offset);
        Log("\n");
    }
    /* the free lengths found stay, for this start and for later runs of the same model */
    for (int i = 0; i < n; i++)
        tr->Corner[i]->spring.l0Free = 0;
    if ((rv = check(tp, state0)) != 0) {
        loads.restore();
        return rv;
    }

    Trailer_SetSimPhase(tp, SP_PrepModel);
    if (trace())
        Log("*** Trailer %s: glsLoadRes\n", phaseName(tp));
    if ((rv = loadRamp(P, loads, state0)) != 0) {
        loads.restore();
        return rv == -1 ? fail(tp) : rv;
    }
    if (trace()) {
        printLoadPos("Load:", loads.saved[0], tr->Body);
        printLoadPos("TrimLoad:", tr->TrimLoad, tr->Body);
    }
    if (verbose())
        printStateAnB(tr, "Trailer with extra loads");
    if ((rv = check(tp, state0)) != 0)
        return rv;

    Trailer_SetSimPhase(tp, SP_PrepWhlPlane);
    if (trace())
        Log("*** Trailer: glsTireSlip %s, %s\n", phaseName(tp), stateName());
    if (wheelSpin(P, "Calculating equilibrium state for wheels/slip", true) < 0)
        return fail(tp);
    if ((rv = check(tp, state0)) != 0)
        return rv;

    Trailer_SetSimPhase(tp, SP_PrepOrientation);
    if (trace())
        Log("*** Trailer: %s, glsModel, %s\n", phaseName(tp), stateName());
    Trailer_TakeHitchInputs(tp, tr);
    Trailer_PlaceOnRoute(tr);
    if (trace() || verbose())
        printStateAnB(tr, "Trailer in start position on the road (before static cond.)");
    takeBase(tr, false);
    if (solvePhase(P, Trailer_GlsModel, 1e-8, "Calculating equilibrium state for trailer in start position", true) < 0)
        return fail(tp);
    if (trace()) {
        Log("nIteration: %d\n", eq.nIter);
        Trailer_PrintEquilState(tr);
    }
    if (trace() || verbose())
        printStateAnB(tr, "Trailer in start position on the road");
    if ((rv = check(tp, state0)) != 0)
        return rv;

    Trailer_SetSimPhase(tp, SP_PrepWhlRoad);
    if (trace())
        Log("*** Trailer: %s, glsTireSlip, %s\n", phaseName(tp), stateName());
    if (wheelSpin(P, "Calculating equilibrium state for wheels in start position", false) < 0)
        return fail(tp);
    return 0;
}

} // namespace

void TrailerEquil_ResetAcc(tTrailerModel* tr)
{
    tBodyFrame& F = tr->Fr1;
    for (int k = 0; k < 3; k++)
        F.a_0[k] = F.alpha_0[k] = F.ra_zyx[k] = 0.0;
    if (drawbar(tr))
        tr->Drw.rya = tr->Pvt.rza = 0.0;
    for (int i = 0; i < TRAILER_NWHEELS; i++) {
        tr->Corner[i]->q[2] = 0.0;
        tr->WheelRot[i].rota = 0.0;
    }
}

int TrailerEquil_Verdict(int refal, const char* text, int nIter)
{
    if (refal > 0)
        return 1;
    if (refal >= -3 && refal <= -1)
        LogWarnF(EC_Init, "%s: iteration limit reached, residual not below %g; state taken as it is "
                 "(nIter=%d, refal=%d)", text, refal == -1 ? 0.1 : refal == -2 ? 0.01 : 1e-3, nIter, refal);
    return 0;
}

int TrailerEquil_nWheel(const tTrailerModel* tr)
{
    const int n = tr->nWheel;
    return n < 0 ? 0 : n > TRAILER_NWHEELS ? TRAILER_NWHEELS : n;
}

void Trailer_GlsModelKO(const double* x, double* f, void* data)
{
    modelResiduals(x, f, data, true);
}

void Trailer_GlsModel(const double* x, double* f, void* data)
{
    modelResiduals(x, f, data, false);
}

void Trailer_GlsTireSlip(const double* x, double* f, void* data)
{
    tTrailerPair& P = *pairOf(data);
    tTrailerModel* tr = P.tr;
    eq.nIter++;
    if (frozen(f, eq.n))
        return;
    const int n = TrailerEquil_nWheel(tr);
    for (int i = 0; i < n; i++) {
        const double w = eq.x0[i] + x[i];
        tr->Tire[i]->IF.Rim_rotv = w;
        if (Trailer_HasTwinTire(tr, i) && tr->Tire[TRAILER_NWHEELS + i])
            tr->Tire[TRAILER_NWHEELS + i]->IF.Rim_rotv = w;
    }
    TrailerEquil_ResetAcc(tr);
    for (int i = 0; i < n; i++) {
        TrCorner_TireCalc(0.0, tr->Corner[i], tr->Tire[i], P.tp->SimPhase);
        if (Trailer_HasTwinTire(tr, i))
            TrCorner_TireCalc(0.0, tr->Corner[i], tr->Tire[TRAILER_NWHEELS + i], P.tp->SimPhase);
    }
    for (int i = 0; i < n; i++)
        f[i] = tr->Tire[i]->IF.vBelt - tr->Tire[i]->IF.P_v0_W[0];
    if (verbose())
        printIter(eq.n, x, f, 0);
}

void Trailer_PrintEquilState(const tTrailerModel* tr)
{
    const tBodyFrame& F = tr->Fr1;
    Log("Trailer txyz,rxyz: %+8g %+8g %+8g   %+8g %+8g %+8g -> %+8g %+8g %+8g  %+8g %+8g %+8g\n", F.t_0[0], F.t_0[1],
        F.t_0[2], F.r_zyx[0], F.r_zyx[1], F.r_zyx[2], F.a_0[0], F.a_0[1], F.a_0[2], F.ra_zyx[0], F.ra_zyx[1],
        F.ra_zyx[2]);
    const int n = TrailerEquil_nWheel(tr);
    Log("C tz:            ");
    for (int i = 0; i < n; i++)
        Log("%+8g ", tr->Corner[i]->q[0]);
    Log("-> ");
    for (int i = 0; i < n; i++)
        Log("%+8g ", tr->Corner[i]->q[2]);
    Log("\n");
    if (drawbar(tr))
        Log("Drw+Pvt: %+8g %+8g -> %+8g %+8g\n", tr->Drw.ry, tr->Pvt.rz, tr->Drw.rya, tr->Pvt.rza);
}

int Trailer_StartCondOne(tTrailer* tp, tTrailerModel* tr)
{
    eq.nErrStart = Log_nError;
    const tSCState state0 = SimCore.State;
    const int n = TrailerEquil_nWheel(tr);
    if (SimCore.VhclReloaded) {
        std::memcpy(tr->Vhcl.Hitch.t_0, tr->Hitch.t_0, sizeof tr->Vhcl.Hitch.t_0);
    } else {
        /* the model of the previous run: start from zero coordinates at the origin */
        tBodyFrame& F = tr->Fr1;
        for (int k = 0; k < 3; k++) {
            F.t_0[k] = F.v_0[k] = F.r_zyx[k] = F.rv_zyx[k] = 0.0;
            tr->Hitch.t_0[k] = tr->Hitch.v_0[k] = 0.0;
            tr->Vhcl.Hitch.t_0[k] = 0.0;
        }
        for (int i = 0; i < n; i++)
            tr->Corner[i]->q[0] = tr->Corner[i]->q[1] = 0.0;
    }
    tTrailerPair P{tp, tr};
    const int rv = startPhases(P, state0);
    if (rv != 0)
        return rv;
    if (Log_nError != eq.nErrStart)
        return fail(tp);
    for (int i = 0; i < TRAILER_NWHEELS; i++)
        tr->WheelRot[i].rotv = tr->Tire[i] ? tr->Tire[i]->IF.Rim_rotv : 0.0;
    if (SimCore.State != state0) {
        Trailer_SetSimPhase(tp, SP_End);
        return -2;
    }
    Trailer_SetSimPhase(tp, SP_Sim);
    Trailer_Step(tp, tr, 0.0);
    return 0;
}

int Trailer_StartCond(void)
{
    Trailer_SetHitchInput(&Trailer, &trailer);
    if (Trailer_StartCondOne(&Trailer, &trailer) < 0)
        return -1;
    Trailer_PutHitchOutput(&Trailer, &trailer);
    if (Vehicle_nTrailer == 2) {
        Trailer_SetHitchInput(&Trailer2, &trailer2);
        if (Trailer_StartCondOne(&Trailer2, &trailer2) < 0)
            return -1;
        Trailer_PutHitchOutput(&Trailer2, &trailer2);
    }
    return 0;
}
