/*
 * The car's road handles (jacks, slot car, the embedded road sensor, the tires) on the
 * environment's road, and per cycle the frame spanned by the four contact points, the frame
 * turned by the body's yaw only and the embedded road sensor under the front axle.
 *
 * Per cycle a failing road evaluation ends the sensor step quietly: the road library has
 * reported it, and the values of that and every later part keep the previous cycle's.
 *
 * Threads: Car_InitRoadData (test-run start thread) resets the count of lane entries the sensor
 * step copied and the kept route and path headings; the sensor step (main thread) reads and
 * writes them, never at the same time. The wheel frame's record of which attitude angles are
 * read is the main thread's only (asked again at each change of the read generation).
 */
#include "vehicle/CarCalc.h"

#include "numerics/DetMath.h"
#include "numerics/Vec3.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "comm/AnimPublish.h"
#include "road/eval/RoadSensorLanes.h"
#include "tire/Tire.h"
#include "route/RouteUtils.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"
#include "vehicle/generated/VhclEquations.h"

#include <cmath>
#include <initializer_list>
#include <iterator>
#include <cstdio>
#include <cstring>

namespace {

const double Identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

constexpr int NCopy = int(CAR_NLANES) < int(ROAD_EVAL_MAX_LANES) ? int(CAR_NLANES) : int(ROAD_EVAL_MAX_LANES);
/* Per side the lane-layout entries of car.Road the last copy wrote; those past it hold zeros
 * and their index. NCopy after the record was cleared: the first copy writes all. */
int LanesCopied[2] = {NCopy, NCopy};

void copy3(const double* src, double* dst)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

using vec3::dot;

void set3(double* v, double x, double y, double z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

/* v / |v|, or the fallback for a zero vector */
void unitOr(double* v, double x, double y, double z)
{
    const double n = std::sqrt(dot(v, v));
    if (n > 0.0)
        for (int i = 0; i < 3; i++)
            v[i] /= n;
    else
        set3(v, x, y, z);
}

void identityFrame(tCarFrame& f)
{
    std::memcpy(f.Tr2Fr0, Identity, sizeof f.Tr2Fr0);
    set3(f.t, 0, 0, 0);
    set3(f.ex, 1, 0, 0);
    set3(f.ey, 0, 1, 0);
    set3(f.ez, 0, 0, 1);
}

void identityAxes(tCarAxes& f)
{
    std::memcpy(f.Tr2Fr0, Identity, sizeof f.Tr2Fr0);
    set3(f.ex, 1, 0, 0);
    set3(f.ey, 0, 1, 0);
    set3(f.ez, 0, 0, 1);
}

void setColumns(double* M, const double* a, const double* b, const double* c)
{
    for (int i = 0; i < 3; i++) {
        M[3 * i] = a[i];
        M[3 * i + 1] = b[i];
        M[3 * i + 2] = c[i];
    }
}

tRoadEvalHandle* newHandle(int bumpMask, int flags, const char* name)
{
    tRoadEvalHandle* h = Env.Road ? RoadNewEvalHandle(Env.Road, bumpMask, flags, name) : nullptr;
    if (!h)
        LogErrF(EC_Init, "%s: failed to get road handle", name);
    return h;
}

int selectRoute(tRoadEvalHandle* h, const char* name, int follow)
{
    const int rv = RoadRouteSelect(h, Env.Route.ObjId, follow);
    if (rv < 0)
        LogErrF(EC_Init, "%s: failed to select route %d", name, Env.Route.ObjId);
    return rv;
}

/* Which of the body parts' roll and pitch against the wheel frame a reader takes: only their
 * quantities read them. Asked again only when the dictionary's read generation changes. */
struct AttitudeReads {
    tDDictReadCheck Check;
    bool     Roll[2] = {true, true}, Pitch[2] = {true, true};
};
AttitudeReads attitudeReads;

/* Whether part (0 A, 1 B) needs its roll and its pitch: outside the simulation phase, in a
 * model check and on the test rig always, else while a reader takes the quantity. */
void attitudeWanted(int part, bool& roll, bool& pitch)
{
    roll = pitch = true;
    if (Car.SimPhase != SP_Sim || AppStartInfo.ModelCheck != 0 || SimCore.ModelCheckInf != nullptr ||
        Vehicle.RigMode != 0)
        return;
    AttitudeReads& r = attitudeReads;
    if (DDictReadCheckDue(&r.Check)) {
        r.Roll[0] = DDictIsRead("Car.ConA.Roll_X") != 0;
        r.Pitch[0] = DDictIsRead("Car.ConA.Pitch_X") != 0;
        r.Roll[1] = DDictIsRead("Car.ConB.Roll_X") != 0;
        r.Pitch[1] = DDictIsRead("Car.ConB.Pitch_X") != 0;
    }
    roll = r.Roll[part];
    pitch = r.Pitch[part];
}

/* Roll and pitch of a body part against the wheel frame and its motion in the wheel frame. An
 * angle no reader takes keeps its last value. */
void attitudeX(tCarConSensor& S, const tBodyFrame& fr, int part)
{
    const tCarFrame& W = car.Road.FrW;
    const double xb[3] = {fr.Tr2Fr0_T[0], fr.Tr2Fr0_T[1], fr.Tr2Fr0_T[2]};
    const double yb[3] = {fr.Tr2Fr0_T[3], fr.Tr2Fr0_T[4], fr.Tr2Fr0_T[5]};
    bool roll = true, pitch = true;
    attitudeWanted(part, roll, pitch);
    if (pitch) {
        const double p = vec3::angle(W.ex, xb);
        S.Pitch_X = dot(W.ez, xb) >= 0.0 ? -p : p;
    }
    if (roll) {
        const double r = vec3::angle(W.ey, yb);
        S.Roll_X = dot(W.ez, yb) >= 0.0 ? r : -r;
    }
    const tBodySensor& B = S.Sensor;
    const double d[3] = {B.Pos_0[0] - W.t[0], B.Pos_0[1] - W.t[1], B.Pos_0[2] - W.t[2]};
    /* the axes read once: the stores below could alias the frame for all the compiler knows */
    const double ax[3][3] = {{W.ex[0], W.ex[1], W.ex[2]},
                             {W.ey[0], W.ey[1], W.ey[2]},
                             {W.ez[0], W.ez[1], W.ez[2]}};
    for (int k = 0; k < 3; k++) {
        S.t_X[k] = dot(ax[k], d);
        S.v_X[k] = dot(ax[k], B.Vel_0);
        S.a_X[k] = dot(ax[k], B.Acc_0);
    }
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

/* The heading of the route's and of the path's direction, kept with the bits of the direction
 * it was formed from: on a straight piece of road, or standing, the next cycle's is the same. */
struct Heading {
    double Long[2];
    double Angle;
    bool Valid = false;
};
Heading KeptHeading[2];

/* The route or path values (kind 0, 1) of a route result. */
template <class Out>
void routeValues(const Out& o, int kind, tCarAxes& fr, double& longSlope, double& latSlope,
                 double& curveXY, double& curveZ, double& devAng, double& devDist)
{
    devDist = o.t;
    Heading& h = KeptHeading[kind];
    if (!(h.Valid && sameBits(h.Long[0], o.Long[0]) && sameBits(h.Long[1], o.Long[1]))) {
        double dir[2] = {o.Long[0], o.Long[1]};
        const double n = std::hypot(dir[0], dir[1]);
        if (n > 0.0) {
            dir[0] /= n;
            dir[1] /= n;
        }
        h = {{o.Long[0], o.Long[1]}, detmath::atan2(dir[1], dir[0]), true};
    }
    devAng = RoadSensor_RelAngleTo(h.Angle, Car.Yaw);
    setColumns(fr.Tr2Fr0, o.Long, o.Lat, o.Normal);
    copy3(o.Long, fr.ex);
    copy3(o.Lat, fr.ey);
    copy3(o.Normal, fr.ez);
    /* atan of a zero (a flat road) is that zero, sign and all */
    longSlope = o.Grade == 0 ? o.Grade : std::atan(o.Grade);
    latSlope = o.Slope == 0 ? o.Slope : std::atan(o.Slope);
    if (car.Road.WithCurveXY)
        curveXY = o.Curv;
    if (car.Road.WithCurveZ)
        curveZ = o.VCurv;
}

void laneRec(const tLaneInfo& in, tCarLaneRec& out)
{
    out.LaneId = in.LaneId;
    out.isRight = in.isRight;
    out.Width = in.Width;
    out.tMidLane = in.tMidLane;
    out.Type = in.Type;
}

/* The geographic coordinates of the road point feed only their quantities. */
tCarReadGate gcsReads;

bool gcsRead(void)
{
    static const char* const Names[] = {"Car.Road.GCS.Long", "Car.Road.GCS.Lat",
                                        "Car.Road.GCS.Elev"};
    return Car_ReadGateOpen(&gcsReads, Names, 3);
}

/* The road point under the sensor and its normal feed nothing but the point's quantities
 * ("Car.Road.t", and with the geographic coordinates on "Car.Road.GCS.", formed from it) and the
 * record's copies: in the simulation phase with a route the geometry query runs while a reader
 * takes one of them. Where it runs, its failure ends the step as before; where it does not, the
 * route's query alone decides. (Without a route it always runs: it is then the sensor's last
 * query of the road, whose step tolerance a later query in (s, t) takes.) */
tCarReadGate pointReads;

bool pointRead(void)
{
    static const char* const Names[] = {"Car.Road.tx", "Car.Road.ty", "Car.Road.tz"};
    return Car_ReadGateOpen(&pointReads, Names, 3) || (GCSOn && gcsRead());
}

/* The path values feed nothing but their quantities ("Car.Road.Path.", the curvatures only with
 * their switches): in the simulation phase the path handle is located every cycle, as its next
 * search starts there, but its result is formed only while a reader takes one of them. */
tCarReadGate pathReads;

bool pathRead(void)
{
    static const char* const Names[] = {"Car.Road.Path.DevAng", "Car.Road.Path.DevDist",
                                        "Car.Road.Path.LongSlope", "Car.Road.Path.LatSlope",
                                        "Car.Road.Path.CurveXY", "Car.Road.Path.CurveZ"};
    /* the curvatures are quantities only with their switches: unknown names count as read */
    static const char* const NoXY[] = {Names[0], Names[1], Names[2], Names[3], Names[5]};
    const tCarRoad& R = car.Road;
    if (R.WithCurveXY)
        return Car_ReadGateOpen(&pathReads, Names, R.WithCurveZ ? 6 : 5);
    return Car_ReadGateOpen(&pathReads, NoXY, R.WithCurveZ ? 5 : 4);
}

/* The lane layout and the lanes at the point feed nothing but their quantities
 * ("Car.Road.Lane."): in the simulation phase they are copied and found while a reader takes
 * one of them. The copy rule (entries past the count zeroed up to the last copy's) leaves the
 * same record after a pause as after every cycle's copy. */
tCarReadGate laneReads;

bool laneRead(void)
{
    static const char* const Names[] = {
        "Car.Road.Lane.nLeft",            "Car.Road.Lane.nRight",
        "Car.Road.Lane.Act.LaneId",       "Car.Road.Lane.Act.isRight",
        "Car.Road.Lane.Act.Type",         "Car.Road.Lane.Act.Width",
        "Car.Road.Lane.Act.tMidLane",     "Car.Road.Lane.OnLeft.LaneId",
        "Car.Road.Lane.OnLeft.isRight",   "Car.Road.Lane.OnLeft.Type",
        "Car.Road.Lane.OnLeft.Width",     "Car.Road.Lane.OnLeft.tMidLane",
        "Car.Road.Lane.OnRight.LaneId",   "Car.Road.Lane.OnRight.isRight",
        "Car.Road.Lane.OnRight.Type",     "Car.Road.Lane.OnRight.Width",
        "Car.Road.Lane.OnRight.tMidLane"};
    return Car_ReadGateOpen(&laneReads, Names, static_cast<int>(std::size(Names)));
}

} // namespace

int Car_InitRoadData(tInfo* vhcl)
{
    (void)vhcl;
    tCarRoad& R = car.Road;
    identityFrame(R.FrW);
    identityFrame(R.FrYaw);
    /* from the handles up to the curvature switches; nothing is released here */
    char* from = reinterpret_cast<char*>(&R.RouteHandle);
    char* to = reinterpret_cast<char*>(&R.FrontAxle_x);
    std::memset(from, 0, static_cast<size_t>(to - from));
    LanesCopied[0] = LanesCopied[1] = NCopy;
    KeptHeading[0].Valid = KeptHeading[1].Valid = false;
    set3(R.Normal, 0, 0, 1);
    identityAxes(R.RouteFr);
    identityAxes(R.PathFr);
    if (Env.Route.ObjId >= 0)
        R.sRoad = Env.StartPos.s;
    const tSuspCorner* fl = car.Corner[0];
    const tSuspCorner* fr = car.Corner[1];
    R.FrontAxle_x = fl && fr ? 0.5 * (fl->wheel.pos[0] + fr->wheel.pos[0]) : 0.0;
    return 0;
}

int Car_GetRoadHandles(tInfo* vhcl)
{
    tCarRoad& R = car.Road;
    const int route = Env.Route.ObjId;
    for (int j = 0; j < CAR_NJACKS; j++) {
        char name[16];
        std::snprintf(name, sizeof name, "Jack %d", j);
        if (!(car.Jack[j].RoadHandle = newHandle(1, 0, name)))
            return -1;
    }
    if (route >= 0) {
        if (!(car.SlotCar.Handle = newHandle(0, 7, "SlotCar")))
            return -1;
        if (selectRoute(car.SlotCar.Handle, "SlotCar", 0) < 0)
            return -1;
    }
    if (!(R.GeoHandle = newHandle(0, 1, "FARoadSensor Geo")))
        return -1;
    if (route < 0) {
        Log("Road Sensor: evaluation of route/path disabled\n");
    } else {
        /* the simulation parameters win over the vehicle's */
        R.WithCurveXY = vhcl ? iGetIntDef(vhcl, "Sensor.FARoad.WithCurveXY", 0) : 0;
        R.WithCurveZ = vhcl ? iGetIntDef(vhcl, "Sensor.FARoad.WithCurveZ", 0) : 0;
        if (SimCore.SimParam) {
            R.WithCurveXY = iGetIntDef(SimCore.SimParam, "Sensor.FARoad.WithCurveXY", R.WithCurveXY);
            R.WithCurveZ = iGetIntDef(SimCore.SimParam, "Sensor.FARoad.WithCurveZ", R.WithCurveZ);
        }
        const int curv = (R.WithCurveXY ? 0x20 : 0) | (R.WithCurveZ ? 0x40 : 0);
        if (!(R.RouteHandle = newHandle(0, 0x21F | curv, "FARoadSensor Route")))
            return -1;
        if (selectRoute(R.RouteHandle, "FARoadSensor Route", 0) < 0)
            return -1;
        if (!(R.PathHandle = newHandle(0, 0x1F | curv, "FARoadSensor Path")))
            return -1;
        const int rv = selectRoute(R.PathHandle, "FARoadSensor Path", 1);
        if (rv < 0)
            return -1;
        if (rv > 0) {
            Log("%s: path not specified, only route information is calculated\n",
                "FARoadSensor Path");
            RoadDeleteEvalHandle(R.PathHandle);
            R.PathHandle = nullptr;
        }
    }
    for (tTire& T : car.TireObj)
        if (T.instance && Tire_GetRoadHandle(static_cast<tTireCommon*>(T.instance)) < 0)
            return -1;
    Car.Distance = 0.0;
    if (!SimCore.VhclReloaded)
        Anim_PublishVhclMsgs();
    GetIdle_ReadParams(SimCore.SimParam, &car.Idle);
    if (SimCore.VhclReloaded)
        return 0;
    return VhclStartCond_Read(SimCore.TestRunInf) < 0 ? -1 : 0;
}

void Car_DeleteRoadHandles(void)
{
    for (tCarJack& J : car.Jack) {
        RoadDeleteEvalHandle(J.RoadHandle);
        J.RoadHandle = nullptr;
    }
    for (tRoadEvalHandle** h : {&car.SlotCar.Handle, &car.Road.GeoHandle, &car.Road.RouteHandle,
                                &car.Road.PathHandle}) {
        RoadDeleteEvalHandle(*h);
        *h = nullptr;
    }
    for (tTire& T : car.TireObj)
        if (T.instance)
            TireCommon_FreeRoad(static_cast<tTireCommon*>(T.instance));
}

void Car_CalcWheelFrame(void)
{
    tCarFrame& W = car.Road.FrW;
    for (int i = 0; i < 4; i++)
        if (!car.Corner[i])
            return;   /* the corners are wired by the car's reset */
    const double* FL = car.Corner[0]->tire.P_t_0;
    const double* FR = car.Corner[1]->tire.P_t_0;
    const double* RL = car.Corner[2]->tire.P_t_0;
    const double* RR = car.Corner[3]->tire.P_t_0;
    /* Formed in locals and stored once: the frame is no contact point, but only reading all
     * points before the first store tells the compiler so (no overlap tests). */
    double t[3], ex[3], ey[3];
    for (int i = 0; i < 3; i++) {
        t[i] = 0.5 * (RL[i] + RR[i]);
        ex[i] = 0.5 * (FL[i] + FR[i]) - t[i];
        ey[i] = RL[i] - RR[i];
    }
    unitOr(ex, 1, 0, 0);
    unitOr(ey, 0, 1, 0);
    copy3(t, W.t);
    copy3(ex, W.ex);
    copy3(ey, W.ey);
    set3(W.ez, ex[1] * ey[2] - ex[2] * ey[1], ex[2] * ey[0] - ex[0] * ey[2],
         ex[0] * ey[1] - ex[1] * ey[0]);
    setColumns(W.Tr2Fr0, W.ex, W.ey, W.ez);

    attitudeX(car.PartA.Con, car.Fr1, 0);
    if (VehicleModelId == 1)
        attitudeX(car.PartB.Con, car.Fr1B, 1);
}

void Car_CalcYawFrame(void)
{
    tCarFrame& Y = car.Road.FrYaw;
    const double psi = car.Fr1.r_zyx[2];
    double s, c;
    detmath::sincos(psi, &s, &c);
    VhclCar_YawKept[0] = psi;
    VhclCar_YawKept[1] = s;
    VhclCar_YawKept[2] = c;
    copy3(car.Road.FrW.t, Y.t);
    const double M[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    std::memcpy(Y.Tr2Fr0, M, sizeof M);
    set3(Y.ex, c, s, 0);
    set3(Y.ey, -s, c, 0);
    set3(Y.ez, 0, 0, 1);
    const double* v = car.ConBdy1Sensor.Sensor.Vel_0;
    const double* a = car.ConBdy1Sensor.Sensor.Acc_0;
    set3(car.ConBdy1_v_Yaw, c * v[0] + s * v[1], -s * v[0] + c * v[1], v[2]);
    set3(car.ConBdy1_a_Yaw, c * a[0] + s * a[1], -s * a[0] + c * a[1], a[2]);
    car.ConBdy1_vHori = std::hypot(car.ConBdy1_v_Yaw[0], car.ConBdy1_v_Yaw[1]);
}

void Car_EvalFARoadSensor(void)
{
    if (AppStartInfo.ModelCheck)
        return;
    tCarRoad& R = car.Road;
    const double* T = car.Fr1.Tr2Fr0;
    for (int i = 0; i < 3; i++)
        R.SensPos[i] = car.Fr1.t_0[i] + R.FrontAxle_x * T[3 * i];

    if (!R.RouteHandle || pointRead()) {
        /* the evaluation writes every field of a result it returns */
        tRoadGeoEvalOut geo;
        if (RoadGeoEval(R.GeoHandle, "Embedded FARoadSensor Geo: ", R.SensPos, &geo) != 0)
            return;
        set3(R.t, geo.x, geo.y, geo.z);
        if (GCSOn && gcsRead())
            RouteUtils_Fr0ToGeo(R.t, R.GCS);
        copy3(geo.Normal, R.Normal);
    }

    if (!R.RouteHandle)
        return;
    const tRoadRouteEvalIn in = {R.sRoad, 0.0, R.SensPos[0], R.SensPos[1], R.SensPos[2]};
    /* The path result follows from the same point; both records are filled by the call. */
    tRoadRouteEvalExtOut ext;
    tRoadRouteEvalOut path;
    const bool pathValues = R.PathHandle != nullptr && pathRead();
    /* the lane layout only while a reader takes one of its quantities */
    const bool lanes = laneRead();
    int pathRv = 1;
    if (RoadRouteEvalExtPath(R.RouteHandle, "Embedded FARoadSensor Route: ", R.PathHandle,
                             "Embedded FARoadSensor Path: ", lanes ? 2 : 2 | ROAD_RE_NO_LANES,
                             &in, &ext,
                             pathValues ? &path : nullptr, &pathRv) != 0)
        return;
    R.sRoad = ext.s;
    routeValues(ext, 0, R.RouteFr, R.Route.LongSlope, R.Route.LatSlope, R.Route.CurveXY,
                R.Route.CurveZ, R.Route.DevAng, R.Route.DevDist);
    if (lanes) {
        const tRoadLaneLayout& L = ext.Lanes;
        R.LaneLayout.nLeft = L.nLeft;
        R.LaneLayout.nRight = L.nRight;
        R.LaneLayout.Head[0] = L.Ahead;
        R.LaneLayout.Head[1] = L.Behind;
        R.LaneLayout.Head[2] = L.Border[0];
        R.LaneLayout.Head[3] = L.Border[1];
        /* Our entries past those the last copy took are zero; the result's past its counts are
         * not to be read: entries of this list are copied, those the last list had beyond it
         * zeroed. */
        const tRoadLaneLayoutEntry* src[2] = {L.Left, L.Right};
        tCarLane* dst[2] = {R.LaneLayout.Left, R.LaneLayout.Right};
        const int count[2] = {L.nLeft, L.nRight};
        for (int side = 0; side < 2; side++) {
            const int n = count[side] < 0 ? 0 : (count[side] > NCopy ? NCopy : count[side]);
            const int upto = n > LanesCopied[side] ? n : LanesCopied[side];
            for (int k = 0; k < n; k++) {
                dst[side][k].Width = src[side][k].Width;
                dst[side][k].tMid = src[side][k].t;
                dst[side][k].Type = src[side][k].Type;
                dst[side][k].Index = k;
            }
            for (int k = n; k < upto; k++)
                dst[side][k] = tCarLane{0, 0, 0, k};
            LanesCopied[side] = n;
        }
        /* the lane step writes all three */
        tLaneInfo act, left, right;
        RoadSensor_EvalLanes(&ext, &act, &left, &right);
        laneRec(act, R.Lane.Act);
        laneRec(left, R.Lane.OnLeft);
        laneRec(right, R.Lane.OnRight);
    }
    R.LinkObjId = ext.LinkObjId;
    R.onJunction = ext.OnJunction;
    R.JuncObjId = ext.JuncObjId;
    R.nextJuncObjId = ext.NextJuncObjId;
    R.s2nextJunc = ext.DistToLinkEnd;
    R.s2lastJunc = ext.DistFromLinkStart;

    if (!pathValues || pathRv != 0)
        return;
    routeValues(path, 1, R.PathFr, R.Path.LongSlope, R.Path.LatSlope, R.Path.CurveXY, R.Path.CurveZ,
                R.Path.DevAng, R.Path.DevDist);
}
