/*
 * Glue between the car records and the generated equations: steering, drive and brake torques,
 * wheel speeds, the trailer's hitch loads and the test run's vehicle loads go into the fields
 * the equations read; their results go out into Car and Vehicle with a few derived values
 * (kinematic roll, side slip, speeds, track radius).
 *
 * What carries over (the previous side-slip angle and speed, the distance, the load slots' last
 * values) lives in the records; the module keeps only which of its quantities that feed nothing
 * else a reader takes, and whether the side slip was left in the last call.
 */
#include "vehicle/CarCalc.h"

#include "numerics/DetMath.h"
#include "numerics/Vec3.h"
#include "brake_steer/Steering.h"
#include "core/Shortcuts.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "numerics/MassBody.h"
#include "quantities/DDict.h"
#include "route/RouteUtils.h"
#include "vehicle/Car.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/Vehicle.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <cstring>

namespace {

constexpr double G = 9.806;
constexpr double TwoPi = 6.283185307179586;

int nWheels(void)
{
    const int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > CAR_NWHEELS ? CAR_NWHEELS : n;
}

/* Whether wheel i has a twin tire, by the wheels of Car_TwinMask. */
bool hasTwin(unsigned twins, int i)
{
    return (twins >> i & 1u) != 0;
}

/* A block copy: the output records are distinct from the inputs, and two moves copy what
 * takes six element by element. */
void copy3(const double* src, double* dst)
{
    std::memcpy(dst, src, 3 * sizeof(double));
}

using vec3::dot;

void steerCorner(tSuspCorner* c, const tSteeringIFWheel& w, double ratio, bool withAcc)
{
    if (!c)
        return;
    c->q[6] = w.q * ratio;
    c->q[7] = w.qp * ratio;
    if (withAcc)
        c->q[8] = w.qpp * ratio;
}

/* A load target's slots, their values at the last change and their sum. */
struct LoadTarget {
    tMassBody* slots;
    tMassBody* prev;
    tMassBody* sum;
};

template <class Rec>
LoadTarget loadsOf(Rec& r)
{
    return {r.VhclLoad, r.VhclLoadPrev, &r.VhclLoads};
}

/* The load targets: body parts A and B, cab, platform. */
LoadTarget loadTarget(int target)
{
    switch (target) {
    case 0: return loadsOf(car.PartA);
    case 1: return loadsOf(car.PartB);
    case 2: return loadsOf(car.MountLoads[MOUNT_CAB]);
    default: return loadsOf(car.MountLoads[MOUNT_PLF]);
    }
}

void sumSlots(tMassBody* sum, const tMassBody* slots)
{
    MassBody_Copy(sum, &slots[0]);
    for (int j = 1; j < CAR_NLOADS; j++)
        MassBody_Add(sum, &slots[j]);
}

void dropSmall(tMassBody* b)
{
    if (std::fabs(b->mass) < 0.01) {
        b->mass = 0.0;
        b->weight = 0.0;
    }
}

/* Kinematic roll angle of a wheel pair from their carrier positions. */
double rollKin(const double* pL, const double* pR, const double* y)
{
    double d[3] = {pL[0] - pR[0], pL[1] - pR[1], pL[2] - pR[2]};
    const double len = std::sqrt(dot(d, d));
    for (double& v : d)
        v /= len;
    const double* x = car.Road.FrW.ex;
    const double xd[3] = {x[1] * d[2] - x[2] * d[1], x[2] * d[0] - x[0] * d[2],
                          x[0] * d[1] - x[1] * d[0]};
    const double a = vec3::angle(d, y);
    return dot(xd, y) < 0.0 ? -a : a;
}

void midpoint(const double* a, const double* b, double* m)
{
    for (int k = 0; k < 3; k++)
        m[k] = 0.5 * (a[k] + b[k]);
}

/* Which kinematic roll angles a reader takes; asked again only when the dictionary's read
 * generation changes. */
struct RollKinReads {
    tDDictReadCheck Check;
    bool     F = true, R = true;
};
RollKinReads rollKinReads;

void outRollKin(void)
{
    if (nWheels() < 4)
        return;
    /* only their quantities and the test rig read them: outside the simulation phase, in a model
     * check and on the rig they are always computed */
    bool wantF = true, wantR = true;
    if (Car.SimPhase == SP_Sim && AppStartInfo.ModelCheck == 0 && SimCore.ModelCheckInf == nullptr
        && Vehicle.RigMode == 0) {
        RollKinReads& r = rollKinReads;
        if (DDictReadCheckDue(&r.Check)) {
            r.F = DDictIsRead("Car.RollKin_F") != 0;
            r.R = DDictIsRead("Car.RollKin_R") != 0;
        }
        wantF = r.F;
        wantR = r.R;
    }
    const double* R = car.Fr1.Tr2Fr0;
    const double yA[3] = {R[1], R[4], R[7]};
    const double* RB = VehicleModelId == 1 ? car.Fr1B.Tr2Fr0 : R;
    const double yB[3] = {RB[1], RB[4], RB[7]};
    auto p = [](int i) { return car.Corner[i]->frame.t_0; };
    if (!wantF) {
    } else if (Vehicle_nAxle == 2 && nWheels() >= 8) {
        double l[3], r[3];
        midpoint(p(0), p(6), l);
        midpoint(p(1), p(7), r);
        Car.RollKin_F = rollKin(l, r, yA);
    } else {
        Car.RollKin_F = rollKin(p(0), p(1), yA);
    }
    if (!wantR) {
    } else if (Vehicle_nAxle == 0 || nWheels() < 6) {
        Car.RollKin_R = rollKin(p(2), p(3), yB);
    } else {
        double l[3], r[3];
        midpoint(p(2), p(4), l);
        midpoint(p(3), p(5), r);
        Car.RollKin_R = rollKin(l, r, yB);
    }
}

/* The side-slip values feed only their quantities. Skipped is set by a call that left them:
 * the next one that forms them has no angle of its previous call. */
tCarReadGate slipReads;
bool slipSkipped = false;

void outSideSlip(void)
{
    static const char* const Names[] = {"Car.SideSlipAngle", "Car.SideSlipAngle2",
                                        "Car.SideSlipAngleVel"};
    if (!Car_ReadGateOpen(&slipReads, Names, 3)) {
        slipSkipped = true;
        return;
    }
    /* the side slip looks at the speed of the previous call */
    const double prevSlip = Car.SideSlipAngle;
    if (Car.Con.vHori > 1.0) {
        Car.SideSlipAngle = detmath::atan2(car.ConBdy1_v_Yaw[1], car.ConBdy1_v_Yaw[0]);
        Car.SideSlipAngle2 = Car.SideSlipAngle < 0.0 ? Car.SideSlipAngle + TwoPi
                                                     : Car.SideSlipAngle;
    } else {
        Car.SideSlipAngle = Car.SideSlipAngle2 = 0.0;
    }
    Car.SideSlipAngleVel = car.dt > 0.0 && !slipSkipped ? (Car.SideSlipAngle - prevSlip) / car.dt : 0.0;
    slipSkipped = false;
}

/* The horizontal accelerations and the track radius feed only their quantities. */
tCarReadGate trackReads;
const char* const TrackNames[] = {"Car.atHori", "Car.alHori", "Car.Con.atHori", "Car.Con.alHori",
                                  "Car.TrackRadius", "Car.TrackCurv"};

void outSpeeds(void)
{
    outSideSlip();

    const double* V = car.ConBdy1Sensor.Sensor.Vel_0;
    const double* A = car.ConBdy1Sensor.Sensor.Acc_0;
    Car.Con.vHori = std::hypot(V[0], V[1]);
    Car.Con.v = std::hypot(Car.Con.vHori, V[2]);
    if (!Car_ReadGateOpen(&trackReads, TrackNames, 6))
        return;
    double ex = V[0], ey = V[1];
    if (Car.Con.vHori > 1e-7) {
        ex /= Car.Con.vHori;
        ey /= Car.Con.vHori;
    }
    Car.Con.atHori = A[0] * ex + A[1] * ey;
    Car.Con.alHori = ex * A[1] - ey * A[0];

    const double rMax = car.TrackRadius_max;
    double r;
    if (std::fabs(Car.Con.alHori) > 1e-7) {
        r = Car.Con.vHori * Car.Con.vHori / Car.Con.alHori;
        if (std::fabs(r) > rMax)
            r = r < 0.0 ? -std::fabs(rMax) : std::fabs(rMax);
    } else {
        r = Car.Con.vHori * Car.Con.vHori / 1e-7;
        if (r > rMax)
            r = std::fabs(rMax);
    }
    Car.TrackRadius = r;
    Car.TrackCurv = std::fabs(r) > 1e-7 ? 1.0 / r : 0.0;
}

inline void outWheel(tCarWheel& W, const tSuspCorner* c, const tCornerTireOut& T,
                     const tTireIF* IF)
{
    copy3(c->frame.t_0, W.tC);
    copy3(T.P_t_0, W.tP);
    const bool left = (c->index & 1) == 0;
    W.Camber = left ? -c->tot[SUSP_RX] : c->tot[SUSP_RX];
    copy3(T.P_v0_W, &W.vx);
    W.Radius = T.CP_dist;
    if (IF) {
        W.muRoad = IF->muRoad;
        W.InclinAngle = IF->InclinAngle;
        W.WheelSpd_ = IF->Rim_rotv;
        W.WheelTurnSpd_ = IF->Rim_turnv;
        W.v = IF->Rim_rotv * IF->rBelt_eff;
        W.SlipAngle = IF->Alpha;
        W.LongSlip = IF->Slp;
        W.TurnSlip = IF->TurnSlp;
        /* a wheel standing still keeps its angle */
        if (Car.Con.v > 0.1)
            W.rot = IF->Rim_rot;
    }
    W.Fx = T.Frc_W[0];
    W.Fy = T.Frc_W[1];
    W.Fz = T.Frc_W[2];
    W.TrqOvert = T.Trq_W[0];
    W.TrqRoll = T.Trq_W[1];
    W.TrqAlign = T.Trq_W[2];
    W.Trq_T2W = T.Trq_T2W;
}

/* What Vehicle's wheel record takes of the carrier and the tire, in locals: the records they
 * are stored to are not read back. */
struct tWheelOut {
    double pose[6];          /* carrier tx, ty, tz, rx, ry, rz */
    double frc[3], trqT2W;   /* tire force in wheel axes, tire torque on the wheel */
};

/* Vehicle's record of wheel i, with the twin tire's as the car's wheel record i + 6 has it. */
inline void outVehicleWheel(tVehicleWheel* W, int i, bool twin, const tWheelOut& o)
{
    const tCarWheel& CW = Car.Wheel[i];
    W->tx = o.pose[0];
    W->ty = o.pose[1];
    W->tz = o.pose[2];
    W->rx = o.pose[3];
    W->ry = o.pose[4];
    W->rz = o.pose[5];
    W->Fx = o.frc[0];
    W->Fy = o.frc[1];
    W->Fz = o.frc[2];
    W->Trq_T2W = o.trqT2W;
    W->Trq_WhlBearing = car.Corner[i]->bearing.trq;
    if (!twin) {
        W->LongSlip = CW.LongSlip;
        W->SideSlip = CW.SlipAngle;
        W->vBelt = CW.v;
    } else {
        const tCarWheel& TW = Car.Wheel[i + 6];
        W->FxTwin = TW.Fx;
        W->FyTwin = TW.Fy;
        W->FzTwin = TW.Fz;
        W->Trq_T2W = o.trqT2W + TW.Trq_T2W;
        W->LongSlip = 0.5 * (CW.LongSlip + TW.LongSlip);
        W->SideSlip = 0.5 * (CW.SlipAngle + TW.SlipAngle);
        W->vBelt = 0.5 * (CW.v + TW.v);
    }
}

void outWheels(void)
{
    const unsigned twins = Car_TwinMask();
    for (int i = 0, n = nWheels(); i < n; i++) {
        const tSuspCorner* c = car.Corner[i];
        /* taken before the stores below, which the compiler cannot tell from the corner */
        tWheelOut o;
        for (int k = 0; k < 6; k++)
            o.pose[k] = c->tot[SUSP_TX + k];
        for (int k = 0; k < 3; k++)
            o.frc[k] = c->tire.Frc_W[k];
        o.trqT2W = c->tire.Trq_T2W;
        outWheel(Car.Wheel[i], c, c->tire, car.Tire[i]);
        tCarCarrier& C = Car.Carrier[i];
        for (int k = 0; k < 3; k++) {
            C.t[k] = o.pose[k];
            C.r[k] = o.pose[3 + k];
        }
        const bool left = (c->index & 1) == 0;
        C.Toe = left ? -o.pose[5] : o.pose[5];
        C.SteerAngle = o.pose[5];
        C.Spare = o.pose[4];
        copy3(c->frame.a_0, C.C_a_0);
        copy3(c->Frc2C_1, &C.Glue[0]);
        copy3(c->Trq2C_1, &C.Glue[3]);
        if (hasTwin(twins, i)) {
            tCarWheel& T = Car.Wheel[i + 6];
            outWheel(T, c, c->tireTwin, car.TireTwin[i]);
            /* position, camber and contact velocities as the main wheel's */
            copy3(Car.Wheel[i].tC, T.tC);
            T.Camber = Car.Wheel[i].Camber;
            T.vx = Car.Wheel[i].vx;
            T.vy = Car.Wheel[i].vy;
            T.vz = Car.Wheel[i].vz;
        }
        /* nothing the output step writes later reads or writes Vehicle's wheels */
        if (tVehicleWheel* W = Vehicle.Wheel[i])
            outVehicleWheel(W, i, hasTwin(twins, i), o);
    }
}

void outRoad(void)
{
    const tCarRoad& R = car.Road;
    copy3(R.FrW.t, Car.FrW.t);
    std::memcpy(Car.FrW.Tr2Fr0, R.FrW.Tr2Fr0, sizeof Car.FrW.Tr2Fr0);
    tCarRoadOut& O = Car.Road;
    copy3(R.SensPos, O.SensPos);
    copy3(R.t, O.t);
    copy3(R.GCS, O.GCS);
    copy3(R.Normal, O.Normal);
    O.sRoad = R.sRoad;
    O.LinkObjId = R.LinkObjId;
    O.onJunction = R.onJunction;
    O.JuncObjId = R.JuncObjId;
    O.nextJuncObjId = R.nextJuncObjId;
    O.s2nextJunc = R.s2nextJunc;
    O.s2lastJunc = R.s2lastJunc;
    O.RouteLongSlope = R.Route.LongSlope;
    O.RouteLatSlope = R.Route.LatSlope;
    O.RouteCurveXY = R.Route.CurveXY;
    O.RouteCurveZ = R.Route.CurveZ;
    O.RouteDevAng = R.Route.DevAng;
    O.RouteDevDist = R.Route.DevDist;
    O.PathLongSlope = R.Path.LongSlope;
    O.PathLatSlope = R.Path.LatSlope;
    O.PathCurveXY = R.Path.CurveXY;
    O.PathCurveZ = R.Path.CurveZ;
    O.PathDevAng = R.Path.DevAng;
    O.PathDevDist = R.Path.DevDist;
    Car.sRoad = O.sRoad;
}

void outVehicle(void)
{
    tVehicle& V = Vehicle;
    V.sRoad = Car.Road.sRoad;
    V.tRoad = Car.Road.RouteDevDist;
    V.Distance = Car.Distance;
    V.v = Car.Con.v;
    copy3(Car.FrW.t, V.FrW.t_0);
    std::memcpy(V.FrW.Tr2Fr0, Car.FrW.Tr2Fr0, sizeof V.FrW.Tr2Fr0);
    V.Road.LinkObjId = Car.Road.LinkObjId;
    V.Road.onJunction = Car.Road.onJunction;
    V.Road.JuncObjId = Car.Road.JuncObjId;
    V.Road.nextJuncObjId = Car.Road.nextJuncObjId;
    V.Road.s2nextJunc = Car.Road.s2nextJunc;
    V.Road.s2lastJunc = Car.Road.s2lastJunc;
    const double vals[12] = {Car.Road.RouteLongSlope, Car.Road.RouteLatSlope,
                             Car.Road.RouteCurveXY,   Car.Road.RouteCurveZ,
                             Car.Road.RouteDevAng,    Car.Road.RouteDevDist,
                             Car.Road.PathLongSlope,  Car.Road.PathLatSlope,
                             Car.Road.PathCurveXY,    Car.Road.PathCurveZ,
                             Car.Road.PathDevAng,     Car.Road.PathDevDist};
    std::memcpy(V.Road.Values, vals, sizeof vals);

    const tBodySensor& P = car.PoI;
    copy3(P.Pos_0, V.PoI);
    copy3(P.Vel_0, V.PoI_v);
    copy3(P.Acc_0, V.PoI_a);
    copy3(P.Vel_B, V.PoI_v_1);
    copy3(P.Acc_B, V.PoI_a_1);
    if (GCSOn) {
        double geo[3] = {V.PoI_GCS_Long, V.PoI_GCS_Lat, V.PoI_GCS_Elev};   /* kept on failure */
        RouteUtils_Fr0ToGeo(P.Pos_0, geo);
        V.PoI_GCS_Long = geo[0];
        V.PoI_GCS_Lat = geo[1];
        V.PoI_GCS_Elev = geo[2];
    } else
        V.PoI_GCS_Elev = P.Pos_0[2];

    V.Roll = Car.Roll;
    V.RollVel = Car.RollVel;
    V.RollAcc = Car.RollAcc;
    V.Pitch = Car.Pitch;
    V.PitchVel = Car.PitchVel;
    V.PitchAcc = Car.PitchAcc;
    V.Yaw = Car.Yaw;
    V.YawRate = Car.YawRate;
    V.YawAcc = Car.YawAcc;
    V.Fr1B_rx = Car.Fr1B.r[0];
    V.Fr1B_ry = Car.Fr1B.r[1];
    copy3(Car.Hitch.t, V.Hitch);
    copy3(Car.Hitch.v, V.Hitch_v);
    copy3(Car.AeroMarker_0, V.AeroMarker_0);
    /* the registry owns the frame's name: Vehicle keeps its own header fields, so only the
     * state before them is copied */
    static_assert(offsetof(tBodyFrame, name) == sizeof(double) * 75, "state before the header");
    std::memcpy(&V.Fr1, &car.Fr1, offsetof(tBodyFrame, name));

}

void outPower(void)
{
    Car_FormGenInertias();
    const tMassBody& M = car.GenBdy1;
    const tBodySensor& S = car.GenBdy1Sensor;
    const double* v = S.Vel_0;
    PowerDelta.Grvt = -M.weight * v[2];
    double Ia[3];
    for (int i = 0; i < 3; i++)
        Ia[i] = M.I[i][0] * S.Alpha_0[0] + M.I[i][1] * S.Alpha_0[1] + M.I[i][2] * S.Alpha_0[2];
    PowerDelta.Inert_Chassis = M.mass * dot(v, S.Acc_0) + dot(S.Omega_0, Ia);
}

} // namespace

void Vhcl_MV_InSteer(void)
{
    steerCorner(car.Corner[0], Steering.L, 1.0, true);
    steerCorner(car.Corner[1], Steering.R, 1.0, true);
    if (Vehicle_nAxle == 2) {
        steerCorner(car.Corner[6], Steering.L, car.SteerRatioF2, true);
        steerCorner(car.Corner[7], Steering.R, car.SteerRatioF2, true);
    } else if (Vehicle_nAxle == 0) {
        if (car.Corner[2] && (car.Corner[2]->coordFlags & SUSP_COORD_Q2))
            steerCorner(car.Corner[2], Steering.RL, 1.0, false);
        if (car.Corner[3] && (car.Corner[3]->coordFlags & SUSP_COORD_Q2))
            steerCorner(car.Corner[3], Steering.RR, 1.0, false);
    }
}

void Vhcl_MV_InCorners(void)
{
    if (Car.SimPhase <= SP_PrepWhlRoad)
        return;
    const bool starting = SimCore.State == SCState_StartSim
                          || SimCore.State == SCState_StartLastCycle;
    for (int i = 0, n = nWheels(); i < n; i++) {
        const tVehicleWheel* W = Vehicle.Wheel[i];
        tSuspCorner* c = car.Corner[i];
        if (!W || !c)
            continue;
        /* read before the writes: the compiler cannot tell the records apart */
        const double w = starting ? Vehicle.WhlRotvStart[i] : W->rotv;
        const double rot = W->rot;
        c->trqB2WC = W->Trq_B2WC;
        c->trqDL2WC = W->Trq_DL2WC;
        if (tTireIF* IF = car.Tire[i]) {
            IF->Rim_rotv = w;
            IF->Rim_rot = rot;
        }
        if (tTireIF* IF = hasTwin(Car_TwinMask(), i) ? car.TireTwin[i] : nullptr) {
            IF->Rim_rotv = w;
            IF->Rim_rot = rot;
        }
    }
    copy3(Vehicle.Trq_Supp2Bdy1, car.Trq_Supp2Bdy1);
    copy3(Vehicle.Trq_Supp2Bdy1B, car.Trq_Supp2Bdy1B);
    car.Trq_Supp2BdyEng[0] = Vehicle.Trq_Supp2BdyEng[0];
    car.Trq_Supp2BdyEng[1] = Vehicle.Trq_Supp2BdyEng[1];
}

void Vhcl_MV_InHitch(void)
{
    if (Car.SimPhase <= SP_PrepWhlRoad || Vehicle_nTrailer == 0)
        return;
    copy3(Vehicle.HitchFrc, Car.Hitch.Frc2Car);
    copy3(Vehicle.HitchTrq, Car.Hitch.Trq2Car);
    copy3(Vehicle.HitchFrc, car.Hitch.Frc2Car);
    copy3(Vehicle.HitchTrq, car.Hitch.Trq2Car);
}

void Vhcl_MV_InMass(void)
{
    if (Car.SimPhase != SP_Sim)
        return;
    /* shortcut (loads taken): loads with the bits this step took last are in their slots
     * already, and each slot equals its last value: nothing but the reset and the loads' reading
     * writes the slots besides. */
    static_assert(sizeof car.LoadsTaken == sizeof Car.Load, "one record per load");
    if (KS_SHORTCUTS && car.LoadsTakenValid && std::memcmp(car.LoadsTaken, Car.Load, sizeof Car.Load) == 0)
        return;
    std::memcpy(car.LoadsTaken, Car.Load, sizeof Car.Load);
    car.LoadsTakenValid = 1;
    bool changed = false;
    for (int j = 0; j < CAR_NLOADS; j++) {
        const tCarLoadOut& L = Car.Load[j];
        const int target = L.MountFrame < 0 || L.MountFrame > 3 ? 3 : L.MountFrame;
        tMassBody& slot = loadTarget(target).slots[j];
        tMassBody& prev = loadTarget(target).prev[j];
        slot.mass = L.mass;
        slot.pos[0] = L.t[0];   /* element by element: cheaper here than the block copy */
        slot.pos[1] = L.t[1];
        slot.pos[2] = L.t[2];
        /* any bit counts, so that a direct write of the same value with another sign of zero
         * or a NaN still rebuilds */
        if (!KS_SHORTCUTS || std::memcmp(&slot, &prev, sizeof slot) != 0) {
            slot.weight = -G * slot.mass;
            prev = slot;
            changed = true;
        }
    }
    if (!changed)
        return;
    Car_MassTermsChanged();
    for (int t = 0; t < 4; t++)
        sumSlots(loadTarget(t).sum, loadTarget(t).slots);
    dropSmall(&car.PartA.VhclLoads);
    dropSmall(&car.PartB.VhclLoads);
    for (int k : {MOUNT_CAB, MOUNT_PLF}) {
        tCarMountLoads& ML = car.MountLoads[k];
        if (ML.VhclLoads.mass == 0.0)
            ML.VhclLoads.weight = 0.0;
        /* rebuilt also when the loads lose their mass, or the last mass would stay */
        tMassBody rel[CAR_NLOADS];
        for (int j = 0; j < CAR_NLOADS; j++) {
            MassBody_Copy(&rel[j], &ML.VhclLoad[j]);
            for (int i = 0; i < 3; i++)
                rel[j].pos[i] -= car.Mount[k].JointPos[i];
        }
        sumSlots(&ML.VhclLoadsJ, rel);
        dropSmall(&ML.VhclLoadsJ);
        /* the record the equations read */
        MassBody_Copy(&car.Mount[k].Load, &ML.VhclLoadsJ);
    }
}

void Vhcl_MV_Out(void)
{
    if (Car.SimPhase == SP_Sim) {
        Car_CalcWheelFrame();
        Car_CalcYawFrame();
        Car_EvalFARoadSensor();
    }
    const tBodyFrame& F = car.Fr1;
    Car.dt = car.dt;
    copy3(F.t_0, Car.Fr1.t);
    copy3(F.v_0, Car.Fr1.v);
    copy3(F.a_0, Car.Fr1.a);
    copy3(F.r_zyx, Car.Fr1.r);
    copy3(F.rv_zyx, Car.Fr1.rv);
    copy3(F.ra_zyx, Car.Fr1.ra);
    std::memcpy(Car.Fr1.Tr2Fr0, F.Tr2Fr0, sizeof Car.Fr1.Tr2Fr0);
    for (int i = 0; i < 2; i++) {
        Car.Fr1B.r[i] = car.FlexJoint.q[i];
        Car.Fr1B.rv[i] = car.FlexJoint.qp[i];
        Car.Fr1B.ra[i] = car.FlexJoint.qpp[i];
    }

    const tBodySensor& Con = car.ConBdy1Sensor.Sensor;
    copy3(Con.Pos_0, Car.Con.t);
    copy3(Con.Vel_0, Car.Con.v_0);
    copy3(Con.Acc_0, Car.Con.a_0);
    copy3(Con.Vel_B, Car.Con.v_1);
    copy3(Con.Acc_B, Car.Con.a_1);
    const tBodySensor& Gen = car.GenBdy1Sensor;
    copy3(Gen.Pos_0, Car.Gen.t);
    copy3(Gen.Vel_B, Car.Gen.v_1);
    copy3(Gen.Acc_0, Car.Gen.a_0);
    copy3(Gen.Acc_B, Car.Gen.a_1);

    for (int k = car.MountFirstActive < 0 ? 0 : car.MountFirstActive; k < MOUNT_N; k++) {
        const tMount& m = car.Mount[k];
        if (!m.Active)
            continue;
        tCarMountOut& O = Car.Mount[k];
        copy3(m.t, O.t);
        copy3(m.v, O.v);
        copy3(m.a, O.a);
        O.rx = m.rx;
        O.ry = m.ry;
        O.rvx = m.rvx;
        O.rvy = m.rvy;
        O.rax = m.rax;
        O.ray = m.ray;
    }

    Car.Roll = F.r_zyx[0];
    Car.RollVel = F.rv_zyx[0];
    Car.RollAcc = F.ra_zyx[0];
    Car.Pitch = F.r_zyx[1];
    Car.PitchVel = F.rv_zyx[1];
    Car.PitchAcc = F.ra_zyx[1];
    Car.Yaw = F.r_zyx[2];
    Car.YawRate = F.rv_zyx[2];
    Car.YawAcc = F.ra_zyx[2];

    outRollKin();
    outSpeeds();
    outWheels();

    copy3(car.AeroMarker_0, Car.AeroMarker_0);
    copy3(car.HitchMount.Pos_0, Car.Hitch.t);
    copy3(car.HitchMount.Vel_0, Car.Hitch.v);

    if (SimCore.State == SCState_Simulate && Car.SimPhase == SP_Sim && Car.StandbyMode == 0)
        Car.Distance += car.dt * Car.Con.v;

    outRoad();
    outVehicle();
    /* the terms feed nothing but the balance's own quantities */
    if (PowerBalance_Forms())
        outPower();
}
