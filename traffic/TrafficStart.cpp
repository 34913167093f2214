/*
 * Traffic object start placement: at every test-run start each object's parameters (road
 * position, orientation relative to the road, dimensions, height offset, first manoeuvre) become
 * a complete start state: pose of the object frame, Euler angles, road coordinates and lanes,
 * the local road frame, the global envelope and the motion memories the per-cycle motion
 * continues from. Parked vehicles are fitted to the road surface with four wheel contacts.
 *
 * Called by Traffic_New in the test-run start thread, once per object in index order. Problems
 * are warnings; every object gets a defined pose.
 */
#include "traffic/PathST.h"
#include "numerics/Vec3.h"
#include "traffic/TrafficInt.h"

#include "base/Log.h"
#include "params/InfoAccess.h"
#include "road/eval/RoadSensorLanes.h"
#include "route/RouteUtils.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double OverhangDef = 0.8;   /* m, front and rear, for the ground fit */

void copy3(const double* a, double* b)
{
    b[0] = a[0];
    b[1] = a[1];
    b[2] = a[2];
}

using vec3::cross;
using vec3::mulMM;
using vec3::mulMV;

// A zero vector passes through unchanged instead of being divided by zero, so a caller may get
// back a vector whose length is not 1.
void normalise(double v[3])
{
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (n > 0)
        for (int k = 0; k < 3; k++)
            v[k] /= n;
}

// Matrices here are row-major, so column c, the body axis c seen in the outer frame, lies at
// indices c, 3 + c and 6 + c.
void column(const double R[9], int c, double out[3])
{
    out[0] = R[c];
    out[1] = R[3 + c];
    out[2] = R[6 + c];
}

int evalST(tTrafficPathSel& sel, double s, double t, tTrafficRoadEval& out)
{
    tTrafficRoadEval in{};
    in.s = s;
    in.t = t;
    return Traffic_PathEval(&sel, nullptr, 0, 0, &in, &out);
}

int evalXYZ(tTrafficPathSel& sel, const double p[3], double sHint, tTrafficRoadEval& out)
{
    tTrafficRoadEval in{};
    in.s = sHint;
    copy3(p, in.P);
    return Traffic_PathEval(&sel, nullptr, 2, 0, &in, &out);
}

/* A wheel point moved onto the road where the road has it. */
void project(tTrafficPathSel& sel, double p[3], double sHint)
{
    tTrafficRoadEval res;
    if (evalXYZ(sel, p, sHint, res) == 0 && res.Class != 0)
        copy3(res.P, p);
}

// Inverts R = Rz Ry Rx. Yaw comes first, from the x axis; turning it back out leaves cos(pitch) as
// the second argument of the pitch, and both roll arguments are the plain sine and cosine of the
// roll, so they do not vanish at a pitch of 90 degrees. For a pure yaw of 90 degrees R[3] = 1 and
// R[0] = 0, giving yaw pi/2, pitch 0 and roll atan2(0, 1) = 0.
void eulerOf(const double R[9], double r[3])
{
    r[2] = std::atan2(R[3], R[0]);
    const double cz = std::cos(r[2]), sz = std::sin(r[2]);
    r[1] = std::atan2(-R[6], R[0] * cz + R[3] * sz);
    const double cy = std::cos(r[1]), sy = std::sin(r[1]);
    r[0] = std::atan2(sy * (R[1] * cz + R[4] * sz) + cy * R[7], sy * (R[2] * cz + R[5] * sz) + cy * R[8]);
}

/* The first manoeuvre's start from file channels or a trajectory. */
void firstManStart(tTrafficObj& o, tTrafficObjPriv& p, double lr)
{
    tTrafficMotion* m = p.Motion;
    // Without a first manoeuvre the configured start position, orientation and speed stay as they
    // are.
    if (!m || m->nMan < 1 || !m->Man)
        return;
    tTrafficMan& man = m->Man[0];
    tTrafficPathSel& sel = p.PathSel;
    tTrafficRoadEval res;
    if (man.LongDyn == TrfMan_Long_sAbsIFF && man.LatDyn == TrfMan_Lat_yAbsIFF) {
        double tS = man.sIFF.t0, tT = man.yIFF.t0, s = 0, t = 0;
        TrafficIFF_Interp(m->IFF.sRoad, tS, &s);
        TrafficIFF_Interp(m->IFF.tRoad, tT, &t);
        // In this mode the channels describe a point lying lr behind the centre of mass. The point
        // is taken to global coordinates, moved forward by lr along the heading and evaluated back
        // to s and t. With lr = 0 both points coincide.
        if (man.RoadEvalST == 2) {
            evalST(sel, s, t, res);
            const double psiRoad = std::atan2(res.Long[1], res.Long[0]);
            double d[3] = {0, 0, 0}, psi = 0;
            if (m->IFF.Yaw > 0) {
                TrafficIFF_Interp(m->IFF.Yaw, tS, &psi);
                d[0] = std::cos(psi);
                d[1] = std::sin(psi);
            } else {
                // No yaw channel: the heading is taken from the path itself. The search steps 0.01
                // s until the point has moved at least 1 mm, so the direction is not taken from a
                // vanishing difference. At 0.03 m/s the distances are 0.3, 0.6, 0.9 and 1.2 mm,
                // and the fourth step ends it.
                double s2 = s, t2 = t;
                /* a channel that never moves ends the search after 100 s of samples */
                for (int k = 0; k < 10000 && std::hypot(s2 - s, t2 - t) < 0.001; k++) {
                    // Both times advance together, because the two channels may start at different
                    // offsets.
                    tS += 0.01;
                    tT += 0.01;
                    TrafficIFF_Interp(m->IFF.sRoad, tS, &s2);
                    TrafficIFF_Interp(m->IFF.tRoad, tT, &t2);
                }
                for (int k = 0; k < 3; k++)
                    d[k] = (s2 - s) * res.Long[k] + (t2 - t) * res.Lat[k];
                normalise(d);
                psi = std::atan2(d[1], d[0]);
            }
            double com[3];
            for (int k = 0; k < 3; k++)
                com[k] = res.P[k] + lr * d[k];
            tTrafficRoadEval c;
            evalXYZ(sel, com, s, c);
            o.sRoadInit = c.s;
            o.tRoadInit = c.t;
            // rInit is relative to the road, since the start pose multiplies the road frame by
            // RotInit. A global yaw of 1.2 on a road heading 1.0 gives 0.2.
            o.rInit[2] = psi - psiRoad;
            Traffic_RotZYX(o.rInit, o.RotInit);
        } else if (man.RoadEvalST == 1 && m->IFF.Yaw > 0) {
            // Here s and t need no shift by lr; the channels supply just the heading, and the
            // configured road position stays.
            evalST(sel, s, t, res);
            double yaw = 0;
            TrafficIFF_Interp(m->IFF.Yaw, tS, &yaw);
            o.rInit[2] = yaw - std::atan2(res.Long[1], res.Long[0]);
            Traffic_RotZYX(o.rInit, o.RotInit);
        }
    } else if (man.LongDyn == TrfMan_Long_sAbsPathST && man.PathST.Abs && man.PathST.RampTime == 0) {
        // Yaw0 is already relative to the road, so unlike the yaw channel it is used without
        // subtracting the road's heading.
        o.rInit[2] = man.PathST.Yaw0;
        o.vInit = man.PathST.v0;
        Traffic_RotZYX(o.rInit, o.RotInit);
        double s = 0, t = 0;
        PathST_Eval(&man, 0, &s, &t);
        if (man.RoadEvalST == 1) {
            o.sRoadInit = s;
            o.tRoadInit = t;
        } else {
            evalST(sel, s, t, res);
            const double psi = std::atan2(res.Long[1], res.Long[0]) + o.rInit[2];
            const double com[3] = {res.P[0] + lr * std::cos(psi), res.P[1] + lr * std::sin(psi), res.P[2]};
            tTrafficRoadEval c;
            evalXYZ(sel, com, s, c);
            o.sRoadInit = c.s;
            o.tRoadInit = c.t;
        }
    }
}

/* Front and rear overhang of the ground fit: exactly two values, else 0.8 and 0.8. */
void readOverhangs(tInfo* inf, int i, double* front, double* rear)
{
    *front = *rear = OverhangDef;
    if (!inf)
        return;
    char key[64];
    std::snprintf(key, sizeof key, "Traffic.%d.Motion.Overhang", i);
    double buf[2] = {OverhangDef, OverhangDef};
    int rows = 0;
    // The defaults are replaced as a pair: a failed read or a row count other than two leaves both
    // at 0.8.
    if (iGetTableBufOpt(inf, key, buf, 2, 1, &rows) == 0 && rows == 2) {
        *front = buf[0];
        *rear = buf[1];
    }
}

/* Parked vehicles: the four wheel contacts on the road give the pose. */
void groundFit(tInfo* inf, tTrafficObj& o, tTrafficObjPriv& p, double R[9], double C[3])
{
    double ohF, ohR;
    readOverhangs(inf, o.ObjNo, &ohF, &ohR);
    // Overhangs longer than the object leave no wheelbase, so the pose from the road frame stays.
    // With the defaults this skips objects shorter than 1.6 m.
    if (ohF + ohR > o.Length)
        return;
    tTrafficPathSel& sel = p.PathSel;
    // Signed distances from the centre of mass to the axles. Length 4.5, Fr12CoM 2.0 and overhangs
    // of 0.8 give lf = 1.7 and lrr = 1.2, a wheelbase of 2.9.
    const double lf = o.Length - p.Fr12CoM - ohF, lrr = p.Fr12CoM - ohR, w = o.Width, hc = p.hc;
    const double s = o.sRoadInit;
    double FL[3], FR[3], RL[3], RR[3], ey[3], v[3];
    column(R, 1, ey);
    const double vf[3] = {lf, w / 2, -hc}, vr[3] = {-lrr, w / 2, -hc};
    mulMV(R, vf, v);
    for (int k = 0; k < 3; k++)
        FL[k] = C[k] + v[k];
    project(sel, FL, s);
    // The right wheel is set off from the left one after its projection, so it starts near the
    // road's actual height there. The rear pair does the same.
    for (int k = 0; k < 3; k++)
        FR[k] = FL[k] - w * ey[k];
    project(sel, FR, s);
    mulMV(R, vr, v);
    for (int k = 0; k < 3; k++)
        RL[k] = C[k] + v[k];
    project(sel, RL, s);
    for (int k = 0; k < 3; k++)
        RR[k] = RL[k] - w * ey[k];
    project(sel, RR, s);
    double x[3], y[3], z[3], Mr[3];
    for (int k = 0; k < 3; k++) {
        Mr[k] = (RL[k] + RR[k]) / 2;
        x[k] = (FL[k] + FR[k]) / 2 - Mr[k];
        y[k] = RL[k] - RR[k];
    }
    normalise(x);
    normalise(y);
    // The rear axle direction y is kept and x is rebuilt perpendicular to it. Four contacts on a
    // twisted road need not lie in one plane, and R must stay a pure rotation. y and z are
    // perpendicular unit vectors, so x needs no normalising.
    cross(x, y, z);
    normalise(z);
    cross(y, z, x);
    const double Fit[9] = {x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]};
    // Yaw is left out because the wheel points were placed with the yawed R and Fit already
    // contains it. Initial roll and pitch are lost in the projection, so they are applied again on
    // top.
    const double rxy[3] = {o.rInit[0], o.rInit[1], 0};
    double Ryx[9];
    Traffic_RotZYX(rxy, Ryx);
    mulMM(Fit, Ryx, R);
    // Uses the new R: from the middle of the rear contacts, lrr forward and hc up along the fitted
    // axes.
    for (int k = 0; k < 3; k++)
        C[k] = Mr[k] + lrr * R[3 * k] + hc * R[3 * k + 2];
}

} // namespace

// Order matters: the first manoeuvre may replace the road position, heading and speed, the road
// frame is built from that position, the ground fit may replace the pose, and the motion memories
// copy the final result.
int Traffic_StartPose(tInfo* inf, int i)
{
    tTrafficObj& o = traffic.Objs[i];
    tTrafficObjPriv& p = traffic.ObjsPriv[i];
    tTrafficMotion* m = p.Motion;
    tTrafficPathSel& sel = p.PathSel;
    const bool singleTrack = o.MotionKind == TrfMotion_4Wheel || o.MotionKind == TrfMotion_2Wheel;
    const double lr = m && singleTrack ? m->lr : 0;

    firstManStart(o, p, lr);
    const double s0 = o.sRoadInit, t0 = o.tRoadInit;

    tTrafficRoadEval base, off;
    const int rvBase = evalST(sel, s0, 0, base);
    double elon[3], elat[3];
    copy3(base.Long, elon);
    copy3(base.Lat, elat);
    if (rvBase != 0) {
        /* no road under the start: a level frame along x rather than a zero matrix */
        elon[0] = 1, elon[1] = elon[2] = 0;
        elat[1] = 1, elat[0] = elat[2] = 0;
    }
    if (sel.PathMode != 2)
        base.onJunction = 0;
    tTrafficRoadEval in{};
    in.s = s0;
    in.t = t0;
    const int rvOff = Traffic_PathEvalExt(&sel, 0, &in, &off);

    double P[3], n[3];
    if (rvOff == 0 && off.Class != 0) {
        copy3(off.P, P);
        // The position comes from the point at t0, but the normal from the reference line at t =
        // 0.
        copy3(base.Normal, n);
        if (rvBase != 0)
            n[0] = n[1] = 0, n[2] = 1;
    } else {
        n[0] = n[1] = 0;
        n[2] = 1;
        // Objects with neither a start speed nor a manoeuvre may stand beside the road without a
        // warning.
        if (o.State != TrfState_FreeMotion && m && (std::fabs(o.vInit) > 1e-6 || m->nMan > 0))
            LogWarnF(EC_Init, "Moveable traffic object %d is deactivated since placed outside of the road", o.ObjNo);
        // Where the road gives no usable point, the position is extrapolated sideways from the
        // reference line: t0 = -12 with elat = (0, 1, 0) lowers y by 12.
        if (base.onJunction || !off.Elem || rvOff != 0)
            for (int k = 0; k < 3; k++)
                P[k] = base.P[k] + t0 * elat[k];
        else
            copy3(off.P, P);
    }

    double ex[3], ey[3];
    // The normal is kept and the path direction is laid into the plane perpendicular to it.
    cross(n, elon, ey);
    cross(ey, n, ex);
    double* F = p.RoadFr;
    for (int k = 0; k < 3; k++) {
        F[3 * k] = ex[k];
        F[3 * k + 1] = ey[k];
        F[3 * k + 2] = n[k];
    }
    // longInit() compares the body x axis with this direction to refuse autonomous driving against
    // the path.
    copy3(ex, sel.xRoad);

    RoadSensor_EvalLaneLayout(&off.Lanes, &o.LaneAct, &o.LaneOnLeft, &o.LaneOnRight);
    o.LaneIdx = off.Lanes.LaneIdx;
    o.LinkObjId = off.LinkObjId;
    o.onJunction = off.onJunction;
    o.JuncObjId = off.JuncObjId;
    o.nextJuncObjId = off.nextJuncObjId;
    o.s2nextJunc = off.s2nextJunc;
    o.s2lastJunc = off.s2lastJunc;
    sel.CurElem = off.Elem;
    o.t2Ref = sel.PathMode == 1 ? t0 : t0 + off.RefOffset;

    double R[9], C[3];
    mulMM(F, o.RotInit, R);
    for (int k = 0; k < 3; k++)
        C[k] = P[k] + p.hc * n[k];
    if (p.ObjectClass >= TrfClass_Car && (!m || m->Standing))
        groundFit(inf, o, p, R, C);
    std::memcpy(o.Tr2Fr0, R, sizeof o.Tr2Fr0);
    // o.t is the origin of the object frame, which lies Fr12CoM behind the centre of mass along
    // the body x axis.
    for (int k = 0; k < 3; k++)
        o.t[k] = C[k] - p.Fr12CoM * R[3 * k];
    // Read back from the final matrix, because the ground fit may have changed the angles given in
    // rInit.
    eulerOf(R, o.r);
    if (o.EnvGlobal)
        Contour_Update(&o.Envelope, o.EnvGlobal, R, o.t);
    if (traffic.GCSActive)
        RouteUtils_Fr0ToGeo(o.t, o.GCS);
    o.LongVel = o.vInit;

    if (m) {
        // Both stored positions get the same value, so a difference between them starts at zero
        // rather than as a jump.
        copy3(C, m->CoM[0]);
        copy3(C, m->CoM[1]);
        copy3(C, m->Q.CoM_t_0);
        m->Q.CoM_sRoad = s0;
        m->Q.CoM_tRoad = t0;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                m->Axes[3 * r + c] = R[3 * c + r];   /* rows: the body axes */
        m->CourseAng = m->MarkerCourseAng = m->Q.CourseAng = m->Q.Marker_CourseAng = o.r[2];
        m->Q.Marker_sRoad = s0;
        for (int k = 0; k < 3; k++) {
            // The marker lies on the ground, hc below the centre of mass along the body z axis.
            m->MarkerPos[k] = C[k] + m->Fr12Mar_forw * R[3 * k] - p.hc * R[3 * k + 2];
            o.v_0[k] = o.vInit * R[3 * k];
        }
        copy3(o.v_0, m->Q.CoM_v_0);
        // interpolate() builds on Snap[1] in cycles before the first update, so the full start
        // state must be there. The copy has to follow the setting of o.t, o.r and o.v_0.
        tTrafficKinSnap& s = m->Snap[0];
        copy3(o.t, s.t);
        copy3(o.v_0, s.v_0);
        copy3(o.a_0, s.a_0);
        copy3(o.v_1, s.v_1);
        copy3(o.a_1, s.a_1);
        copy3(o.r, s.r);
        copy3(o.rv, s.rv);
        copy3(o.omega_0, s.omega_0);
        m->Snap[1] = s;
        /* the object step differences against these and integrates the yaw from here */
        copy3(o.t, m->PrevT);
        copy3(o.v_0, m->PrevV0);
        copy3(o.r, m->PrevR);
        // pose() finds full-turn jumps by comparing with RawR. Starting at yaw 3.1 with a next raw
        // value of -3.1, the difference of -6.2 adds 2 pi; from a RawR of 0 the jump would go
        // unnoticed.
        copy3(o.r, m->RawR);
        m->Psi = o.r[2];
        copy3(m->MarkerPos, m->TrgPrev);
        if (o.MotionKind == TrfMotion_Ball && m->Ball)
            Traffic_BallStart(&o, &p, m->Ball);
    }
    return 0;
}
