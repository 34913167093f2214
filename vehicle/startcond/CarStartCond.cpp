/*
 * The built-in car's static start: body, suspension and mounted bodies at rest under the car's
 * weight, the vehicle loads added step by step, wheel speeds without slip, then the car placed
 * on the road at the test run's start point and brought to rest there. The start kind of the
 * settings decides which phases run. The model check's shorter equilibrium is here too.
 *
 * Threads: the test-run start thread, while no cycle runs.
 */
#include "vehicle/startcond/CarEquilInt.h"
#include "vehicle/startcond/VhclStartCond.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "records/DrivManRecord.h"
#include "records/EnvRecord.h"
#include "route/EnvRoute.h"
#include "numerics/MassBody.h"
#include "numerics/NumUtil.h"
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double RadToDeg = 57.29577951;
constexpr double LoadStep = 50.0;        /* N of weight added per loaded solve */
constexpr double MinMassInertia = 1e-7;

/* m: how far inside the route the rearmost wheel centre is put when the start point would leave
 * it before the route's beginning, off the road, so that its contact patch is on the road. */
constexpr double RearWheelMargin = 0.5;

enum { NGroups = 4, NPerGroup = 1 + CAR_NLOADS };

/* The vehicle loads of Fr1, Fr1B, cab and platform: each group its sum record and its slots. */
struct tLoadGroups {
    tMassBody* rec[NGroups][NPerGroup];
    tMassBody  saved[NGroups][NPerGroup];

    tLoadGroups()
    {
        auto fill = [this](int g, tMassBody* sum, tMassBody* slots) {
            rec[g][0] = sum;
            for (int j = 0; j < CAR_NLOADS; j++)
                rec[g][1 + j] = &slots[j];
        };
        fill(0, &car.PartA.VhclLoads, car.PartA.VhclLoad);
        fill(1, &car.PartB.VhclLoads, car.PartB.VhclLoad);
        fill(2, &car.MountLoads[MOUNT_CAB].VhclLoads, car.MountLoads[MOUNT_CAB].VhclLoad);
        fill(3, &car.MountLoads[MOUNT_PLF].VhclLoads, car.MountLoads[MOUNT_PLF].VhclLoad);
    }
    /* Keeps a copy and takes the loads off (mass and weight 0). */
    void remove()
    {
        for (int g = 0; g < NGroups; g++)
            for (int j = 0; j < NPerGroup; j++) {
                saved[g][j] = *rec[g][j];
                rec[g][j]->mass = 0.0;
                rec[g][j]->weight = 0.0;
            }
        Car_MassTermsChanged();
    }
    void restore(int g)
    {
        for (int j = 0; j < NPerGroup; j++)
            *rec[g][j] = saved[g][j];
        Car_MassTermsChanged();
    }
    void restoreAll()
    {
        for (int g = 0; g < NGroups; g++)
            restore(g);
    }
    /* One step of the ramp: each group's sum weight 50 N nearer its full weight, or complete.
     * true once every group is complete. */
    bool step()
    {
        bool done = true;
        for (int g = 0; g < NGroups; g++) {
            double& W = rec[g][0]->weight;
            const double T = saved[g][0].weight;
            if (T >= 0 && T > W + LoadStep)
                W += LoadStep;
            else if (T < 0 && W - LoadStep > T)
                W -= LoadStep;
            else
                restore(g);
        }
        Car_MassTermsChanged();
        for (int g = 0; g < NGroups; g++)
            if (rec[g][0]->weight != saved[g][0].weight)
                done = false;
        return done;
    }
};

int nCorners(void)
{
    const int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > CAR_NWHEELS ? CAR_NWHEELS : n;
}

bool trace(void)
{
    return AppStartInfo.DiagOutput != 0;
}

bool verbose(void)
{
    return SimCore.LogVerbose > 3;
}

const char* stateName(void)
{
    return SimCore_StateName(SimCore.State);
}

const char* phaseName(void)
{
    return SPState_Name(static_cast<int>(Car.SimPhase));
}

void printStatus(const char* text)
{
    CarCorner_PrintTireStatus(text);
    if (Vhcl_Log_AnB != nullptr)
        Vhcl_Log_AnB("");
    Log("\n");
}

void printText(const char* text)
{
    if (verbose())
        printStatus(text);
}

void traceIteration(void)
{
    Log("nIteration: %d %d %s\n", carEquil.nIter, static_cast<int>(SimCore.State), phaseName());
}

/* One phase's solve on the prepared base values: a positive solver result fails the start; an
 * iteration limit reached with a residual still up to 1 is taken, but not silently. */
int solve(void (*func)(const double*, double*, void*), const char* text)
{
    const int refal = CarEquil_Solve(func);
    CarEquil_ResetAcc();
    if (refal > 0) {
        LogErrF(EC_Init, "%s (nIter=%d, refal=%d, SCState=%u)\n", text, carEquil.nIter, refal,
                static_cast<unsigned>(SimCore.State));
        Car_SetSimPhase(SP_End);
        return -1;
    }
    if (refal >= -3 && refal <= -1)
        LogWarnF(EC_Init, "%s: iteration limit reached, residual not below %g; state taken as it is "
                 "(nIter=%d, refal=%d)", text, refal == -1 ? 0.1 : refal == -2 ? 0.01 : 1e-3,
                 carEquil.nIter, refal);
    Car_Calc(0.0);
    return 0;
}

/* Between phases: an error logged during the start fails it, a changed core state (a stop
 * request) ends it. */
int checks(tSCState state0)
{
    if (Log_nError != carEquil.nErrStart) {
        Car_SetSimPhase(SP_End);
        return -1;
    }
    if (SimCore.State != state0) {
        Car_SetSimPhase(SP_End);
        return -2;
    }
    return 0;
}

bool bodyWithoutMass(const tMount& m)
{
    const tMassBody& b = m.RelBody;
    return !(b.mass > MinMassInertia && b.I[0][0] > MinMassInertia && b.I[1][1] > MinMassInertia
             && b.I[2][2] > MinMassInertia);
}

/* The start values of the settings into the car; the start is static, so no rate of an earlier
 * run may act through the dampers while it is computed. */
void applyStartValues(const tVhclStartCond& S)
{
    tBodyFrame& F = car.Fr1;
    for (int k = 0; k < 3; k++) {
        F.t_0[k] = S.Fr1_t_0[k];
        F.r_zyx[k] = S.Fr1_r_zyx[k];
        F.v_0[k] = F.rv_zyx[k] = F.omega_0[k] = 0.0;
    }
    if (VehicleModelId == 1)
        for (int k = 0; k < 2; k++) {
            car.FlexJoint.q[k] = S.Fr1B_r[k];
            car.FlexJoint.qp[k] = 0.0;
        }
    for (int b = 0; b < MOUNT_N; b++) {
        tMount& m = car.Mount[b];
        if (!m.Active)
            continue;
        for (int k = 0; k < 3; k++) {
            m.t[k] = S.Body[b].t[k];
            m.v[k] = 0.0;
        }
        m.rx = S.Body[b].r_xy[0];
        m.ry = S.Body[b].r_xy[1];
        m.rvx = m.rvy = 0.0;
    }
    for (int i = 0, n = nCorners(); i < n; i++) {
        tSuspCorner* c = car.Corner[i];
        const tVhclStartCondCorner& C = S.Corner[i];
        c->q[0] = C.q[0];
        c->q[3] = C.q[1];
        c->q[6] = C.q[2];
        c->q[1] = c->q[4] = c->q[7] = 0.0;
        c->spring.offset = C.Spring_l0;
    }
}

/* The longitudinal offset along the route that a start needs whose rearmost wheel centre would
 * stand before the route's beginning, off the road: it puts that wheel RearWheelMargin inside.
 * 0 when every wheel is on the route, and always on a closed route, which has no beginning to
 * fall off. */
double startOffsetForWheels(void)
{
    if (Env.Route.Closed)
        return 0;
    const double c = std::cos(Env.StartPos.Yaw), sn = std::sin(Env.StartPos.Yaw);
    bool any = false;
    double rear = 0;   /* m, the rearmost wheel centre along the route from the car's origin */
    for (int i = 0, n = nCorners(); i < n; i++) {
        const double* p = car.Corner[i]->wheel.pos;
        const double along = c * p[0] - sn * p[1];
        rear = any ? std::min(rear, along) : along;
        any = true;
    }
    if (!any || Env.StartPos.s + rear >= 0)
        return 0;
    return RearWheelMargin - (Env.StartPos.s + rear);
}

/* Puts the car at the test run's start point on the road, its axes those of the road half a
 * wheel base ahead on a route, and turns its velocity with it. Without a road or when the start
 * point cannot be found (logged) the car stays where it is. */
void placeOnRoad(void)
{
    tBodyFrame& F = car.Fr1;
    double pos[3], roll = 0, pitch = 0, yaw = 0;
    if (SimCore.Reco.Active) {
        for (int k = 0; k < 3; k++)
            pos[k] = Vehicle.StartPos[k];
        roll = Vehicle.StartRot[0];
        yaw = Vehicle.StartRot[1];
        pitch = Vehicle.StartRot[2];
    } else {
        if (Env.Road == nullptr)
            return;
        const bool onRoute = Env.Route.ObjId >= 0;
        const double ds = Car_StartRouteOffset();
        if (ds > 0)
            Log("StartCondition: vehicle start moved from s=%.3f m to s=%.3f m on the route to put "
                "its wheels on the road\n", Env.StartPos.s, Env.StartPos.s + ds);
        const double dsAxes = ds + (onRoute ? 0.5 * std::fabs(car.WheelBase) : 0.0);
        const double dt = DrivMan.Init.LaneOffset;
        double ex[3], ey[3], ez[3];
        if (Env_GetStartPos("StartCondition: ", ds, dt, pos, nullptr, nullptr, nullptr) < 0
            || Env_GetStartPos("StartCondition: ", dsAxes, dt, nullptr, ex, ey, ez) < 0)
            return;
        Num_AnglesZYXFromAxes(ex, ey, &roll, &pitch, &yaw);
        if (verbose()) {
            Log("Vehicle Positioning:\n");
            Log("  RouteCoord:       s=%8.3f\n", Env.StartPos.s + ds);
            Log("  Position:         pos=[%8.3f; %8.3f; %8.3f]\n", pos[0], pos[1], pos[2]);
            Log("  Orientation:     ex=[%8.3f; %8.3f; %8.3f]\n", ex[0], ex[1], ex[2]);
            Log("                   ey=[%8.3f; %8.3f; %8.3f]\n", ey[0], ey[1], ey[2]);
            Log("                   ez=[%8.3f; %8.3f; %8.3f]\n", ez[0], ez[1], ez[2]);
            Log("  Rotation Angles ZYX=[%8.3f; %8.3f; %8.3f]\n", roll * RadToDeg, pitch * RadToDeg,
                yaw * RadToDeg);
        }
    }

    double Rold[9];
    if (Vhcl_MV_Fr1_Tr2Fr0_Calc != nullptr)
        Vhcl_MV_Fr1_Tr2Fr0_Calc();
    std::copy(F.Tr2Fr0, F.Tr2Fr0 + 9, Rold);
    for (int k = 0; k < 3; k++)
        F.t_0[k] += pos[k];
    F.r_zyx[0] += roll;
    F.r_zyx[1] += pitch;
    F.r_zyx[2] += yaw;
    if (Vhcl_MV_Fr1_Tr2Fr0_Calc != nullptr)
        Vhcl_MV_Fr1_Tr2Fr0_Calc();
    const double* Rnew = F.Tr2Fr0;
    double w[3];
    for (int j = 0; j < 3; j++)
        w[j] = Rold[j] * F.v_0[0] + Rold[3 + j] * F.v_0[1] + Rold[6 + j] * F.v_0[2];
    for (int i = 0; i < 3; i++)
        F.v_0[i] = Rnew[3 * i] * w[0] + Rnew[3 * i + 1] * w[1] + Rnew[3 * i + 2] * w[2];
}

int bodyPositionSolve(const char* text)
{
    tCarEquil& E = carEquil;
    E.nUnk = CarEquil_ModelBase(E.x0, true);
    return solve(Car_GlsModel, text);
}

/* Zero slip is not where a rolling wheel is in balance: its tire's rolling resistance (and the
 * force a tire gives at zero slip) must be carried by a longitudinal force, or the wheel spins
 * down after the start and the changed ground forces pitch the body. From the zero-slip speeds,
 * find the speeds at which no torque turns a wheel. A car whose tires give no spin torque has
 * no such point; it keeps the zero-slip speeds. */
void rollingBalance(void)
{
    tCarEquil& E = carEquil;
    const int n = nCorners();
    double w[CAR_NWHEELS];
    for (int i = 0; i < n; i++)
        w[i] = E.x0[i] = car.TireObj[i].IF.Rim_rotv;
    const int nIterSlip = E.nIter;
    const int refal = CarEquil_Solve(Car_GlsWheelTrq);
    E.nIter += nIterSlip;
    CarEquil_ResetAcc();
    if (refal > 0) {
        for (int i = 0; i < n; i++) {
            E.x0[i] = w[i];
            E.x[i] = 0.0;
        }
        double f[CAR_NWHEELS];
        Car_GlsTireSlip(E.x, f, nullptr);
        CarEquil_ResetAcc();
    }
    Car_Calc(0.0);
}

int wheelSpeedSolve(const char* text)
{
    tCarEquil& E = carEquil;
    const int n = nCorners();
    E.nUnk = n;
    for (int i = 0; i < n; i++)
        E.x0[i] = Vehicle.WhlRotvStart[i];
    if (solve(Car_GlsTireSlip, text) < 0)
        return -1;
    rollingBalance();
    if (trace()) {
        traceIteration();
        Car_PrintWheelSpin();
    }
    return 0;
}

int springPreloads(tSCState state0)
{
    tCarEquil& E = carEquil;
    if (trace())
        Log("*** Vehicle SimPhasePrepModelKO: glsKinCfg %s, %s\n", stateName(), phaseName());
    E.x0[0] = E.x0[1] = E.x0[2] = 0.0;
    const int nBase = CarEquil_ModelBase(E.x, true);
    const int nCorner = 3 + nCorners();
    /* the frame and body part of the body-position layout follows the three spring patterns */
    int k = 3;
    for (int j = nCorner; j < nBase; j++)
        E.x0[k++] = E.x[j];
    E.nUnk = k;
    if (solve(Car_GlsKinCfg, "Calculating vehicle equilibrium state") < 0)
        return -1;
    if (trace()) {
        traceIteration();
        Car_PrintEquilState();
        Log("C Spring.l0:  ");
        for (int i = 0, n = nCorners(); i < n; i++)
            Log("%+8g  ", car.Corner[i]->spring.offset);
        Log("\n");
    }
    printText("After PrepModelKO");
    return checks(state0);
}

int vehicleEquilibrium(tSCState state0)
{
    tCarEquil& E = carEquil;
    if (trace())
        Log("*** Vehicle SimPhasePrepModel: glsModel %s, %s\n", stateName(), phaseName());
    if (CarEquil_AnyBodyOn()) {
        int on[MOUNT_N];
        CarEquil_BodiesOff(on);
        E.nUnk = CarEquil_ModelBase(E.x0, false);
        const int rv = solve(Car_GlsModel, "Calculating vehicle equilibrium state without elastically mounted bodies");
        CarEquil_BodiesRestore(on);
        if (rv < 0)
            return -1;
    }
    if (bodyPositionSolve("Calculating vehicle equilibrium state") < 0)
        return -1;
    if (trace()) {
        traceIteration();
        Car_PrintEquilState();
    }
    const int n = nCorners();
    if (verbose()) {
        printStatus("After PrepModel");
        for (int i = 0; i < n; i++)
            if (car.Corner[i]->spring.l0Free)
                Log("Vehicle-%s-Springl0: %8.4f\n", SuspCorner_Name(i), car.Corner[i]->spring.offset);
        Log("\n");
    }
    /* from here on the corners' travels are the unknowns */
    for (int i = 0; i < n; i++)
        car.Corner[i]->spring.l0Free = 0;
    return checks(state0);
}

int loadRamp(tLoadGroups& loads, tSCState state0)
{
    if (trace())
        Log("*** Vehicle %s: glsModel, %s\n", phaseName(), stateName());
    bool done = false;
    while (!done) {
        done = loads.step();
        if (bodyPositionSolve("Calculating loaded equilibrium state for car") < 0)
            return -1;
        if (trace() || verbose()) {
            Log("nIteration: %d %d %s G=%8.1f\n", carEquil.nIter, static_cast<int>(SimCore.State), phaseName(),
                loads.rec[0][0]->weight);
            Car_PrintEquilState();
        }
        if (Log_nError != carEquil.nErrStart || SimCore.State != state0) {
            loads.restore(0);
            if (SimCore.State != state0) {
                Car_SetSimPhase(SP_End);
                return -2;
            }
        }
    }
    if (trace()) {
        traceIteration();
        Car_PrintEquilState();
    }
    CarEquil_ResetAcc();
    Car_Calc(0.0);
    printText("Vehicle with extra loads");
    return checks(state0);
}

int startPhases(const tVhclStartCond& S, tLoadGroups& loads, tSCState state0)
{
    const bool value = S.Kind == VSC_Value;
    const int n = nCorners();
    int rv;

    Car_SetSimPhase(SP_PrepModelKO);
    if (!value) {
        if (S.Kind == VSC_KinCfg && (rv = springPreloads(state0)) != 0)
            return rv;
        if ((rv = vehicleEquilibrium(state0)) != 0)
            return rv;
    }

    Car_SetSimPhase(SP_PrepModel);
    if (value) {
        loads.restoreAll();
    } else if ((rv = loadRamp(loads, state0)) != 0) {
        return rv;
    }

    Car_SetSimPhase(SP_PrepWhlPlane);
    for (int k = 0; k < 3; k++)
        car.Fr1.v_0[k] = S.Fr1_v_0[k];
    for (int i = 0; i < n; i++)
        Vehicle.WhlRotvStart[i] = S.Corner[i].rotv;
    if (!value) {
        if (trace())
            Log("*** Vehicle: glsTireSlip %s, %s\n", phaseName(), stateName());
        Car_Calc(0.0);
        if (wheelSpeedSolve("Calculating equilibrium state for wheels/slip") < 0)
            return -1;
        printText("Equilibrium for powertrain and wheels");
        if ((rv = checks(state0)) != 0)
            return rv;
    }

    Car_SetSimPhase(SP_PrepOrientation);
    if (!value) {
        if (trace())
            Log("*** Vehicle: %s, glsModel, %s\n", phaseName(), stateName());
        placeOnRoad();
        if (bodyPositionSolve("Calculating equilibrium state for car in start position") < 0)
            return -1;
        if (trace()) {
            traceIteration();
            Car_PrintEquilState();
        }
        printText("Vehicle in start position on the road");
        if ((rv = checks(state0)) != 0)
            return rv;
    }

    for (int k = 0; k < 3; k++) {
        Car.Fr1.t[k] = car.Fr1.t_0[k];
        Car.Fr1.r[k] = car.Fr1.r_zyx[k];
    }
    if (!SimCore.Reco.Active) {
        for (int k = 0; k < 3; k++)
            Vehicle.StartPos[k] = car.Fr1.t_0[k];
        Vehicle.StartRot[0] = car.Fr1.r_zyx[0];
        Vehicle.StartRot[1] = car.Fr1.r_zyx[2];
        Vehicle.StartRot[2] = car.Fr1.r_zyx[1];
    }
    Car_SetSimPhase(SP_PrepWhlRoad);
    if (!value) {
        if (trace())
            Log("*** Vehicle: %s, glsTireSlip, %s\n", phaseName(), stateName());
        if (wheelSpeedSolve("Calculating equilibrium state for powertrain/wheels in start position") < 0)
            return -1;
        /* The body was placed with the tires' vertical forces alone; a rolling car's ground forces
         * (rolling resistance, side forces) pitch and roll it: settle it under them, then the
         * wheels once more for the loads that moves. */
        if (bodyPositionSolve("Calculating equilibrium state for car in start position") < 0 ||
            wheelSpeedSolve("Calculating equilibrium state for powertrain/wheels in start position") < 0)
            return -1;
        for (int i = 0; i < n; i++)
            Vehicle.WhlRotvStart[i] = car.TireObj[i].IF.Rim_rotv;
        printText("Second equilibrium for powertrain and wheels");
        if ((rv = checks(state0)) != 0)
            return rv;
    }
    return 0;
}

} // namespace

double Car_StartRouteOffset(void)
{
    return Env.Road != nullptr && Env.Route.ObjId >= 0 ? startOffsetForWheels() : 0.0;
}

int Car_StartCond(void)
{
    tCarEquil& E = carEquil;
    E.nErrStart = Log_nError;
    const tSCState state0 = SimCore.State;
    const tVhclStartCond& S = car.vhclStartCond;

    for (int b = 0; b < MOUNT_N; b++)
        if (car.Mount[b].Active && bodyWithoutMass(car.Mount[b])) {
            LogErrF(EC_Init, "Elastically mounted body '%s' without mass or inertia.\n", Mount_ShortName(b));
            Car_SetSimPhase(SP_End);
            return -1;
        }

    tLoadGroups loads;
    loads.remove();
    applyStartValues(S);

    Car_SetSimPhase(SP_PrepModel);
    Car_Calc(0.0);
    if (trace() || verbose())
        printStatus("Vehicle before starting conditions calculation");

    const int rv = startPhases(S, loads, state0);
    if (rv != 0)
        return rv;

    Vehicle_SetStartSpeeds();
    /* wheels and tires begin the run at the start speeds */
    for (int i = 0, n = nCorners(); i < n; i++) {
        const double w = Vehicle.WhlRotvStart[i];
        if (Vehicle.Wheel[i] != nullptr)
            Vehicle.Wheel[i]->rotv = w;
        car.TireObj[i].IF.Rim_rotv = w;
        if (((i == 2 || i == 3) && car.TwinTiresOn[0]) || ((i == 4 || i == 5) && car.TwinTiresOn[1]))
            car.TireObj[CAR_NWHEELS + i - 2].IF.Rim_rotv = w;
    }
    Car_SetSimPhase(SP_Sim);
    Vhcl_MV_Out();
    if (trace() || verbose())
        printStatus("Vehicle after starting conditions calculation");
    return 0;
}

int Car_StartCondMC(void)
{
    tCarEquil& E = carEquil;
    const int phase0 = static_cast<int>(Car.SimPhase);
    E.nErrStart = Log_nError;
    tLoadGroups loads;
    loads.remove();
    Car_SetSimPhase(SP_PrepModelKO);

    if (CarEquil_AnyBodyOn()) {
        int on[MOUNT_N];
        CarEquil_BodiesOff(on);
        E.nUnk = CarEquil_ModelBase(E.x0, false);
        const int refal = CarEquil_Solve(Car_GlsModel);
        CarEquil_ResetAcc();
        if (refal > 0) {
            CarEquil_BodiesRestore(on);
            Car_SetSimPhase(phase0);
            return -1;
        }
        Car_Calc(0.0);
        CarEquil_BodiesRestore(on);
    }
    E.nUnk = CarEquil_ModelBase(E.x0, true);
    const int refal = CarEquil_Solve(Car_GlsModel);
    if (refal > 0) {
        Car_SetSimPhase(phase0);
        return -1;
    }
    CarEquil_ResetAcc();
    Car_Calc(0.0);
    Car_SetSimPhase(phase0);
    loads.restoreAll();
    return 0;
}
