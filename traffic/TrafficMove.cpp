/*
 * Traffic object path following: the move of one update along the route or dynamic path
 * ("Course" and "Pedestrian" slide their centre of mass onto the lateral target, "4Wheel" and
 * "2Wheel" drive along their course angle and steer toward a look-ahead target), the absolute
 * move toward a prescribed road position, the free motion from file channels and the ball's
 * whole step. Each ends by evaluating the road under the object and applying the result.
 *
 * Main thread's traffic step only; nothing here allocates, logs or formats.
 */
#include "traffic/TrafficInt.h"

#include "numerics/Vec3.h"
#include "records/EnvRecord.h"
#include "numerics/NumUtil.h"
#include "quantities/RTExpr.h"
#include "road/Road.h"
#include "road/eval/roadEval.h"
#include "road/eval/roadPath.h"
#include "road/eval/roadRoute.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double TwoPi = 2 * M_PI;
constexpr double WrapJump = 5.654866776461628;   /* 0.9 * 2 pi */

using vec3::cross;
using vec3::dot;
using vec3::norm;

void normalise(double v[3])
{
    // A zero vector stays zero instead of becoming NaN. Callers depend on it when a target has not
    // moved.
    const double n = norm(v);
    if (n > 0)
        for (int k = 0; k < 3; k++)
            v[k] /= n;
}
double sgn(double x)
{
    // Zero counts as positive, so an object at rest is treated as facing forward.
    return x < 0 ? -1 : 1;
}
double clamp(double x, double lim)
{
    return x > lim ? lim : x < -lim ? -lim : x;
}

/* The road frame of the object's last road application: longitudinal, lateral, normal. */
void roadFrame(const tTrafficObjPriv* p, double lon[3], double lat[3], double n[3])
{
    // RoadFr holds the three directions as columns of a row-major matrix, whereas m.Axes stores
    // them one after another. The two layouts must not be mixed up.
    for (int r = 0; r < 3; r++) {
        lon[r] = p->RoadFr[3 * r];
        lat[r] = p->RoadFr[3 * r + 1];
        n[r] = p->RoadFr[3 * r + 2];
    }
}

/* The body axes follow the travel direction d (unit) in the plane of n. Inline: every update
 * of a moving object turns them. */
inline void axesAlong(tTrafficMotion& m, const double d[3], const double n[3])
{
    double ex[3], ey[3];
    // The first product gives the lateral axis, the second the part of d lying in the plane. With
    // n = (0,0,1) and d = (1,0,0) this yields ey = (0,1,0) and ex = (1,0,0). n must be a unit
    // vector and d must not be parallel to it.
    cross(n, d, ey);
    normalise(ey);
    cross(ey, n, ex);
    for (int k = 0; k < 3; k++) {
        m.Axes[k] = ex[k];
        m.Axes[3 + k] = ey[k];
        m.Axes[6 + k] = n[k];
    }
}

/* The direction of dynamic path id at s; the last evaluation's path record is id's own where
 * the object is still on it (on the same road), which spares the look-up. */
int pathDirVec(tTrafficPathSel& sel, int id, double s, double d[2])
{
    // CurElem is read without a test, so the caller has to make sure that it is set.
    const bool own = sel.CurElem->ObjId == id && sel.Handle && sel.Handle->Road == Env.Road;
    tRoadPath* p = own ? const_cast<tRoadPath*>(sel.CurElem) : roadPathGetCommon(Env.Road, id);
    // DirPiece remembers where the last search ended, so a query near the previous one starts
    // close to its answer. routeDirVec() shares the same field.
    return roadPathDirVecAlongOf(p, s, &sel.DirPiece, d);
}

/* The direction of route id at s; the object's handle holds id's record where it follows that
 * route on the same road, which spares the look-ups of the road's query (which answers where it
 * does not). */
int routeDirVec(tTrafficPathSel& sel, int id, double s, double d[2])
{
    const tRoadEvalHandle* h = sel.Handle;
    const tRoadRoute* r = h && h->Road == Env.Road && h->RouteObjId == id ? roadEvalRoute(h) : nullptr;
    return r ? roadRouteDirVecAlongOf(r, s, &sel.DirPiece, d) : RoadGetObjectDirVec(Env.Road, id, s, d);
}

/* The marker point ahead of (or behind) the centre of mass and the target at the object's own
 * lateral offset there. */
int markerTarget(tTrafficObj* obj, tTrafficObjPriv* priv, double Lm, tTrafficSteerTarget* tg)
{
    tTrafficMotion& m = *priv->Motion;
    const double* n = m.Axes + 6;
    /* the marker sits on the body, along the yaw angle: the course angle also holds the sideslip,
     * which follows the steering within one step and would feed it straight back */
    const double hb[3] = {std::cos(m.Psi), std::sin(m.Psi), 0};
    double ey[3], ex[3];
    cross(n, hb, ey);
    normalise(ey);
    cross(ey, n, ex);
    tTrafficRoadEval res;   /* input and result, as in Traffic_RoadUnder */
    for (int k = 0; k < 3; k++) {
        // The centre of mass is first lowered by hc along the normal to road level, then moved by
        // Lm along the body. A negative Lm puts the marker behind.
        tg->M[k] = m.CoM[0][k] - priv->hc * n[k] + Lm * ex[k];
        res.P[k] = tg->M[k];
    }
    // The road coordinate of the previous marker serves as the start value for the new evaluation.
    res.s = m.Q.Marker_sRoad;
    res.t = 0;
    tg->Lm = Lm;
    // res is input and output at once, so its position may be overwritten; the marker itself is
    // kept in tg->M. After a failure the target point is not filled in and must not be used.
    if (Traffic_PathEval(&priv->PathSel, m.MarkerHandle ? m.MarkerHandle : nullptr, 1, 0, &res, &res) != 0)
        return -1;
    m.Q.Marker_sRoad = res.s;
    m.Q.Marker_tRoad = res.t;
    // Shifts the evaluated point sideways to the object's wanted offset: with tRoad 1.5 and the
    // marker at 1.2, the target lies 0.3 along the lateral direction.
    const double dy = obj->tRoad - res.t;
    for (int k = 0; k < 3; k++) {
        tg->T[k] = res.P[k] + dy * res.Lat[k];
        m.MarkerPos[k] = tg->M[k];
    }
    return 0;
}

} // namespace

// Turns the target into a steering angle: a controller on the lateral distance, plus feed-forward
// from the target's direction of travel. The caller must set m.DistStep for the present update
// first, because the filters here run over distance and not over time.
int Traffic_SteerCtrl(tTrafficObjPriv* priv, const tTrafficSteerTarget* target)
{
    tTrafficMotion& m = *priv->Motion;
    auto& sc = m.SteerCtrl;
    auto& Q = m.Q;
    const double v = priv->PathVel, va = std::fabs(v), dt = priv->dtU, delta = m.DistStep;
    double u[3];
    // The target's own displacement since the last call gives the direction of travel, reversed
    // when driving backwards so that it points along the vehicle.
    for (int k = 0; k < 3; k++)
        u[k] = (target->T[k] - m.TrgPrev[k]) * (v < 0 ? -1 : 1);
    std::memcpy(m.TrgPrev, target->T, sizeof m.TrgPrev);
    const double LmPrev = m.LmPrev;
    // Stored before the standstill return, so that the comparison of look-ahead distances below
    // always refers to the previous call.
    m.LmPrev = target->Lm;
    // At standstill the steering and its integral go to zero at once, without the rate limit used
    // below, so no old correction is left when the object moves off.
    if (va < 0.001) {
        Q.Marker_yDiff = Q.Marker_yDiff_off = 0;
        m.yRawPrev = 0;
        m.SteerAng = Q.SteerAng_I = 0;
        Q.SteerVel = 0;
        return 0;
    }
    normalise(u);
    const double* ez = m.Axes + 6;
    double side[3];
    cross(ez, u, side);
    const double TM[3] = {target->T[0] - target->M[0], target->T[1] - target->M[1], target->T[2] - target->M[2]};
    // The signed distance from marker to target across the target's course, positive to the left.
    // If the target has not moved, u and side are zero and so is this distance.
    const double yRaw = dot(TM, side);
    /* a target that jumps (lane change start, path switch) is absorbed, then let go over ~2 m */
    if (std::fabs(yRaw - m.yRawPrev) > 0.02)
        Q.Marker_yDiff_off = yRaw;
    m.yRawPrev = yRaw;
    // For a jump from 0 to 3 with a step of 0.1 the offset becomes 3 - 0.1 / 2.1 * 3 = 2.857, so
    // the controller first sees only 0.143.
    Q.Marker_yDiff_off -= delta / (2 + delta) * Q.Marker_yDiff_off;
    const double yPrev = Q.Marker_yDiff;
    const double y = yRaw - Q.Marker_yDiff_off;
    Q.Marker_yDiff = y;
    const double P = sc.p * y + (dt > 0 ? sc.d * (y - yPrev) / dt : 0);
    const double F = Num_CosRamp(va - 0.001, sc.VelLimStr2ST);
    // F is multiplied into the stored integral and not just into its output, so a factor below 1
    // shrinks the integral in every update.
    Q.SteerAng_I = clamp(Q.SteerAng_I + sc.i * y * dt, sc.Ang_max) * F;
    double ds = (P + Q.SteerAng_I) * F;

    // When the look-ahead distance changes, as on a switch between forward and backward marker,
    // the target's displacement is no longer pure travel and its direction would mislead the
    // feed-forward.
    if (sc.PilotOn && std::fabs(target->Lm - LmPrev) <= 0.001 && dt > 0) {
        double phi = std::atan2(u[1], u[0]);
        const double prev = Q.Marker_CourseAng;
        // Keeps the angle continuous with the previous one, so it can grow beyond pi on a long
        // bend and the rate computed from it shows no jump.
        while (phi - prev > WrapJump)
            phi -= TwoPi;
        while (phi - prev < -WrapJump)
            phi += TwoPi;
        Q.Marker_CourseAng = m.MarkerCourseAng = phi;
        const double lag = delta / (0.01 + delta);
        m.CAngLag += lag * (m.L * (phi - m.Psi) / (m.lr + target->Lm) - m.CAngLag);
        double cang = m.CAngLag * F;
        const double w = (phi - prev) / dt;
        // Above this speed the part computed from the yaw rate fades in by G while the part from
        // the course angle fades out by 1 - G. The bound also keeps the division by v away from
        // zero.
        if (va >= 2.7778) {
            Traffic_PT2(w, &m.PilotW, &m.PilotWRate, sc.PT2_s1, sc.PT2_s2, delta);
            const double G = Num_CosRamp(va - 2.7778, 2.7778);
            Q.SteerAng_PC = (m.Mass * v * v * m.Cr_lr_Cf_lf + m.Cf_Cr_L2) * m.PilotW / (v * m.L_Cf_Cr) * G;
            cang *= 1 - G;
        } else {
            // Clearing the filter state makes it start from zero when the speed is reached again.
            m.PilotW = m.PilotWRate = 0;
            Q.SteerAng_PC = 0;
        }
        Q.SteerAng_CAng = cang;
        ds += Q.SteerAng_CAng + Q.SteerAng_PC;
    } else {
        // Only the feed-forward outputs and the rate filter are cleared; the lagged course angle
        // and the marker's course angle keep their last values.
        Q.SteerAng_CAng = Q.SteerAng_PC = 0;
        m.PilotW = m.PilotWRate = 0;
    }
    ds = clamp(ds, sc.Ang_max);
    // The angle is limited first and then its change per update: with AngVel_max 0.5 and dt 0.005
    // it moves by at most 0.0025. With dt = 0 it stays where it was.
    const double prevAng = m.SteerAng, step = sc.AngVel_max * dt;
    if (ds > prevAng + step)
        ds = prevAng + step;
    else if (ds < prevAng - step)
        ds = prevAng - step;
    m.SteerAng = ds;
    Q.SteerVel = dt > 0 ? (ds - prevAng) / dt : 0;
    return 0;
}

int Traffic_MovePath(tTrafficObj* obj, tTrafficObjPriv* priv)
{
    tTrafficMotion& m = *priv->Motion;
    tTrafficPathSel& sel = priv->PathSel;
    const double dt = priv->dtU;
    double lon[3], lat[3], n[3];
    roadFrame(priv, lon, lat, n);
    double* C = m.CoM[0];
    double* Cp = m.CoM[1];
    double& v = priv->PathVel;
    double delta;
    if (obj->MotionKind == TrfMotion_4Wheel || obj->MotionKind == TrfMotion_2Wheel) {
        // The course direction is horizontal; axesAlong() turns it into the plane of the road, so
        // the object also moves up and down slopes.
        const double h[3] = {std::cos(m.CourseAng), std::sin(m.CourseAng), 0};
        axesAlong(m, h, n);
        const double* ex = m.Axes;
        for (int k = 0; k < 3; k++) {
            C[k] += ex[k] * v * dt;
            m.Q.CoM_v_0[k] = ex[k] * v;
            Cp[k] = C[k];
        }
        m.Q.CoM_v = std::fabs(v);
        // Must be set before Traffic_SteerCtrl(), which uses it as the step of its filters.
        delta = std::fabs(v) * dt;
        m.DistStep = delta;
        tTrafficSteerTarget tg;
        // The marker lies on the side toward which the object travels. It is computed after the
        // move because it uses the new centre of mass.
        if (markerTarget(obj, priv, v >= 0 ? m.Fr12Mar_forw : m.Fr12Mar_backw, &tg) != 0)
            return -1;
        Traffic_SteerCtrl(priv, &tg);
    } else {
        const double vLat = priv->LatVel;
        // The lateral distance left once the intended lateral speed has done its part. That part
        // is added again further down, so the correction and the planned motion do not count
        // twice.
        double e = obj->tRoad - m.Q.CoM_tRoad - vLat * dt;
        if (!obj->onJunction && sel.CurElem && Env.Road) {
            const int id = sel.PathMode == 2 ? (sel.nDynPath > 0 ? sel.DynPathIds[0] : -1) : sel.RouteObjId;
            double d[2];
            /* a path's or route's direction looked for from the last piece; where a path's fails,
             * as the road's query does for a path, the query for any other kind of object */
            const bool got = id >= 0 && (sel.PathMode == 2 ? pathDirVec(sel, id, obj->sRoad, d) == 0 ||
                                                                 RoadGetObjectDirVec(Env.Road, id, obj->sRoad, d) == 0
                                                           : routeDirVec(sel, id, obj->sRoad, d) == 0);
            // The cross product of the two directions is the cosine between path and road when d
            // is a unit vector: 1 if they run parallel, less if they diverge. This carries the
            // deviation over to the road's lateral axis.
            if (got)
                e *= (sel.CurElem->Dir < 0 ? -1 : 1) * (d[0] * lat[1] - d[1] * lat[0]);
        }
        double move;
        if (!m.Smooth_tRoad.Active) {
            // Without smoothing the entire deviation is removed in a single update.
            move = e;
        } else if (m.DistStep > 1e-6 && dt > 0) {
            const double dS = m.DistStep;
            // A nearly straight road gets a tiny curvature of the same sign, so that 1 / kap stays
            // finite. With curvature 0.01 and tRoad 2 the radius at the object is 98.
            const double kap = std::fabs(m.Curv) > 1e-6 ? m.Curv : (m.Curv < 0 ? -1e-9 : 1e-9);
            const double rho = 1 / kap - obj->tRoad;
            Traffic_PT2(0.5 * obj->Length / rho, &m.Q.Course_rz_corr_PC, &m.rzPCRate, m.Smooth_tRoad.PT2_t1,
                        m.Smooth_tRoad.PT2_t2, dS);
            m.Q.Course_rz_corr_I = clamp(m.Q.Course_rz_corr_I + m.Smooth_tRoad.i * e * dt, 0.08726646);
            double rz = m.Smooth_tRoad.p * e + m.Q.Course_rz_corr_I + m.Q.Course_rz_corr_PC +
                        m.Smooth_tRoad.d * (e - m.Q.Course_tRoad_corr) / dt;
            rz = clamp(rz, 0.78539814);
            // At low speed the angle shrinks with the speed, so at 0.5 m/s half of it remains.
            if (std::fabs(v) <= 1)
                rz *= std::fabs(v);
            m.Q.Course_rz_corr = rz;
            m.Q.Course_tRoad_corr = e;
            move = std::sin(rz) * v * dt;
        } else {
            move = 0;
        }
        const double det = lon[0] * lat[1] - lon[1] * lat[0];
        const double vl = dt > 0 && std::fabs(det) > 1e-9 ? (move + vLat * dt) / dt / det : 0;
        m.Q.Course_vLat = vl;
        // The lateral part has priority. If it exceeds the speed, the speed is raised to it;
        // otherwise the longitudinal part is what remains, for example 4 for v = 5 and vl = 3. The
        // test also keeps the root's argument from going negative. v refers to priv->PathVel, so
        // the change persists.
        if (std::fabs(v) < std::fabs(vl)) {
            m.Q.Course_vLong = 0;
            v = sgn(v) * std::fabs(vl);
        } else {
            m.Q.Course_vLong = sgn(v) * std::sqrt(v * v - vl * vl);
        }
        double D[3];
        for (int k = 0; k < 3; k++) {
            C[k] += (lat[k] * vl + lon[k] * m.Q.Course_vLong) * dt;
            D[k] = C[k] - Cp[k];
        }
        delta = norm(D);
        for (int k = 0; k < 3; k++) {
            m.Q.CoM_v_0[k] = dt > 0 ? D[k] / dt : 0;
            Cp[k] = C[k];
        }
        m.Q.CoM_v = dt > 0 ? delta / dt : 0;
        // Too short a move has no reliable direction, so the axes keep their last orientation.
        if (delta > 1e-6) {
            for (int k = 0; k < 3; k++)
                D[k] /= delta;
            // A Course object driving backwards keeps facing forward, while a pedestrian turns to
            // face the way it walks.
            if (obj->MotionKind == TrfMotion_Course && v < 0)
                for (double& x : D)
                    x = -x;
            axesAlong(m, D, n);
        }
    }
    return Traffic_RoadUnder(obj, priv, delta);
}

// To be called before the first Traffic_MoveAbsolute() of a manoeuvre. The targets start at the
// object's present position, and AbsDir gives a direction for as long as the target has not moved.
void Traffic_MoveAbsInit(tTrafficObj* obj, tTrafficObjPriv* priv, int rearAxle, int bodyAxis)
{
    tTrafficMotion& m = *priv->Motion;
    m.FirstStepAbs = 1;
    m.RATarget = rearAxle;
    m.Q.sCtrl_fac_I = 0;
    m.AbsAng = 0;
    for (int k = 0; k < 3; k++)
        m.AbsDir[k] = bodyAxis ? m.Axes[k] : priv->RoadFr[3 * k];
    m.Q.PathST_sRoad_trg_CoM = obj->sRoad;
    m.Q.PathST_sRoad_trg_RA = obj->sRoad;
    m.Q.PathST_tRoad_trg_RA = obj->tRoad;
    // The zeros are no real position. FirstStepAbs keeps the first update from using the
    // displacement measured from them.
    m.AbsPrev[0] = m.AbsPrev[1] = m.AbsPrev[2] = 0;
    m.Q.sCtrl_s_trg = m.Q.CoM_sRoad;
}

int Traffic_MoveAbsolute(tTrafficObj* obj, tTrafficObjPriv* priv)
{
    tTrafficMotion& m = *priv->Motion;
    const double dt = priv->dtU;
    tTrafficRoadEval in{}, Tr{};
    const bool ra = m.RATarget != 0;
    in.s = ra ? m.Q.PathST_sRoad_trg_RA : m.Q.PathST_sRoad_trg_CoM;
    in.t = ra ? m.Q.PathST_tRoad_trg_RA : obj->tRoad;
    // Evaluated before anything is moved, so a failure leaves the object where it was.
    if (Traffic_PathEvalExt(&priv->PathSel, 0, &in, &Tr) != 0)
        return -1;
    double* C = m.CoM[0];
    double* Cp = m.CoM[1];
    double& v = priv->PathVel;
    double delta;
    if (obj->MotionKind == TrfMotion_Course || obj->MotionKind == TrfMotion_Pedestrian) {
        double n[3] = {Tr.Normal[0], Tr.Normal[1], Tr.Normal[2]};
        // A pedestrian stands upright, whatever the slope under it.
        if (obj->MotionKind == TrfMotion_Pedestrian)
            n[0] = n[1] = 0, n[2] = 1;
        double D[3];
        for (int k = 0; k < 3; k++) {
            // These kinds are placed exactly on the target with no controller between; speed and
            // direction then follow from the displacement.
            C[k] = Tr.P[k] + priv->hc * n[k];
            D[k] = C[k] - Cp[k];
            m.Q.CoM_v_0[k] = dt > 0 ? D[k] / dt : 0;
            Cp[k] = C[k];
        }
        delta = norm(D);
        v = dt > 0 ? delta / dt : 0;
        if (obj->MotionKind == TrfMotion_Course && dot(D, m.Axes) < 0)
            v = -v;
        if (dt > 0 && delta / dt > 0.001) {
            for (int k = 0; k < 3; k++)
                D[k] /= delta;
            if (obj->MotionKind == TrfMotion_Course && v < 0)
                for (double& x : D)
                    x = -x;
            axesAlong(m, D, n);
        }
        m.DistStep = delta;
        obj->Distance += delta;
        m.Q.CoM_v = std::fabs(v);
        return Traffic_ApplyRoadEval(obj, priv, &Tr) != 0 ? -1 : 0;
    }
    /* single-track objects drive toward the target and steer onto it */
    double lon[3], lat[3], n[3];
    roadFrame(priv, lon, lat, n);
    double dir[3], mv[3];
    for (int k = 0; k < 3; k++)
        mv[k] = Tr.P[k] - m.AbsPrev[k];
    const double moved = norm(mv);
    const bool first = m.FirstStepAbs != 0;
    // The direction comes from a prescribed yaw angle if there is one, else from the target's
    // movement, else from the direction last used.
    if (m.YawTarget) {
        dir[0] = std::cos(m.Q.PathST_YawAng_trg), dir[1] = std::sin(m.Q.PathST_YawAng_trg), dir[2] = 0;
    } else if (!first && moved > 0.001 * dt) {
        std::memcpy(dir, mv, sizeof dir);
    } else {
        std::memcpy(dir, m.AbsDir, sizeof dir);
    }
    // Takes out the share along the road normal, so the direction lies in the road plane before it
    // is normalised.
    const double dn = dot(dir, n);
    for (int k = 0; k < 3; k++)
        dir[k] -= dn * n[k];
    normalise(dir);
    const double travel = v < 0 ? -1 : 1;
    if (dot(dir, m.Axes) * travel < 0 && !m.YawTarget)
        for (double& x : dir)
            x = -x;
    std::memcpy(m.AbsDir, dir, sizeof dir);
    const double* ex = m.Axes;
    double P[3];
    // In rear axle mode the point compared with the target lies lr behind the centre of mass.
    for (int k = 0; k < 3; k++)
        P[k] = ra ? C[k] - m.lr * ex[k] : C[k];
    double vT = dt > 0 ? moved / dt : 0;
    if (ra) {
        // Rounding can push the product of two unit vectors slightly above 1, and acos() would
        // then return NaN.
        const double c = clamp(dot(dir, ex), 1.0);
        const double ang = std::acos(c), dS = m.DistStep;
        m.AbsAng += dS / (0.2 + dS) * (ang - m.AbsAng);
        const double ca = std::cos(m.AbsAng);
        // The centre of mass covers more ground than the rear axle when the body is at an angle to
        // the course: 0.2 rad raises the speed by about 2 percent. The bound stops the factor from
        // growing beyond 10.
        if (ca > 0.1)
            vT /= ca;
    }
    const double TP[3] = {Tr.P[0] + priv->hc * n[0] - P[0], Tr.P[1] + priv->hc * n[1] - P[1],
                          Tr.P[2] + priv->hc * n[2] - P[2]};
    const double xd = dot(TP, dir);
    m.Q.sCtrl_x_diff = xd;
    m.Q.sCtrl_fac_I += m.sRouteCtrl.I * xd * dt;
    // The distance still missing along the course scales the target's speed: 0.1 ahead with P = 1
    // and no integral gives 1.1. Since it is a factor, a resting target gives speed 0.
    m.Q.sCtrl_fac = 1 + m.sRouteCtrl.P * xd + m.Q.sCtrl_fac_I;
    // In the first update the previous target is not known, so the present speed is kept.
    if (!first)
        v = m.Q.sCtrl_fac * vT * (dot(mv, dir) < 0 ? -1 : 1);
    m.FirstStepAbs = 0;
    std::memcpy(m.AbsPrev, Tr.P, sizeof m.AbsPrev);
    const double h[3] = {std::cos(m.CourseAng), std::sin(m.CourseAng), 0};
    axesAlong(m, h, n);
    for (int k = 0; k < 3; k++) {
        C[k] += m.Axes[k] * v * dt;
        m.Q.CoM_v_0[k] = m.Axes[k] * v;
        Cp[k] = C[k];
    }
    m.Q.CoM_v = std::fabs(v);
    delta = std::fabs(v) * dt;
    m.DistStep = delta;
    tTrafficSteerTarget tg;
    // Going forward the reference point is the centre of mass itself; going backwards it lies
    // behind, and just beyond the rear axle in rear axle mode.
    const double Lm = v >= 0 ? 0 : (ra ? -m.lr - 0.05 : m.Fr12Mar_backw);
    for (int k = 0; k < 3; k++) {
        tg.M[k] = C[k] - priv->hc * n[k] + Lm * m.Axes[k];
        tg.T[k] = Tr.P[k];
    }
    tg.Lm = Lm;
    Traffic_SteerCtrl(priv, &tg);
    if (Traffic_RoadUnder(obj, priv, delta) != 0)
        return -1;
    if (ra) {
        // The lateral speed is taken from the difference before tRoad is set to the demanded
        // value; the other way round it would be zero.
        priv->LatVel = dt > 0 ? (in.t - obj->tRoad) / dt : 0;
        obj->tRoad = in.t;
    }
    return 0;
}

int Traffic_MoveFree(tTrafficObj* obj, tTrafficObjPriv* priv)
{
    tTrafficMotion& m = *priv->Motion;
    const double tm = priv->Time, dt = priv->dtU;
    const int32_t ch[6] = {m.IFF.x, m.IFF.y, m.IFF.z, m.IFF.rx, m.IFF.ry, m.IFF.rz};
    // The channel list is laid out as three positions followed by three angles, so k and 3 + k
    // belong together.
    for (int k = 0; k < 3; k++) {
        TrafficIFF_Interp(ch[k], tm, &obj->t[k]);
        TrafficIFF_Interp(ch[3 + k], tm, &obj->r[k]);
    }
    double* C = m.CoM[0];
    double* Cp = m.CoM[1];
    const double* R = obj->Tr2Fr0;
    tTrafficRoadEval in{}, res{};
    for (int k = 0; k < 3; k++) {
        // Elements 0, 3 and 6 are the body's longitudinal axis and elements 2, 5 and 8 its
        // vertical one. They lead from the object's origin to the centre of mass and from there
        // down to road level.
        C[k] = obj->t[k] + priv->Fr12CoM * R[3 * k];
        in.P[k] = C[k] - priv->hc * R[3 * k + 2];
    }
    in.s = obj->sRoad;
    // If the evaluation fails the object keeps its last road data and still follows the channels;
    // the function returns 0 either way.
    if (Traffic_PathEval(&priv->PathSel, nullptr, 1, priv->PathSel.PathMode != 2, &in, &res) == 0) {
        obj->tRoad = res.t;
        Traffic_ApplyRoadEval(obj, priv, &res);
    }
    // Done after the road result has been applied, so the matrix left behind follows the angles
    // from the channels.
    Traffic_RotZYX(obj->r, obj->Tr2Fr0);
    double D[3];
    for (int k = 0; k < 3; k++) {
        D[k] = C[k] - Cp[k];
        m.Q.CoM_v_0[k] = dt > 0 ? D[k] / dt : 0;
        Cp[k] = C[k];
    }
    const double delta = norm(D);
    // The speed is a magnitude here, so moving backwards also gives a positive value.
    m.Q.CoM_v = priv->PathVel = dt > 0 ? delta / dt : 0;
    obj->Distance += delta;
    m.DistStep = delta;
    return 0;
}

void Traffic_BallStep(tTrafficObj* obj, tTrafficObjPriv* priv, double dt)
{
    tTrafficMotion& m = *priv->Motion;
    priv->dtU = dt;
    priv->dtUInv = dt > 0 ? 1 / dt : 0;
    if (!m.Started) {
        double c = 0;
        // A condition that cannot be evaluated counts as not met and is tried again in the next
        // step. Until the start the function returns before any motion.
        if (m.StartCond && UDF_Eval(m.StartCond, &c) == 0 && c != 0) {
            m.Started = 1;
            m.ManStart.Time = priv->Time;
            m.ManStart.Distance = obj->Distance;
            m.ManStart.sRoad = obj->sRoad;
            m.ManStart.tRoad = obj->tRoad;
            obj->LongVel = m.v = priv->PathVel = obj->vInit;
        } else if (!m.StartCond) {
            m.Started = 1;
        }
        if (!m.Started)
            return;
    }
    const double vOld = obj->LongVel;
    // The result is acted on only at the very end, so road data, velocities and outline still
    // belong to the last position when the manoeuvre is ended.
    const int rv = Traffic_BallMotion(obj, priv, dt);
    obj->LongVel = priv->PathVel;
    obj->LongAcc = dt > 0 ? (obj->LongVel - vOld) / dt : 0;
    tTrafficRoadEval in{}, res{};
    // The road is sought at the lowest point of the ball, one radius below its centre along the
    // global vertical.
    for (int k = 0; k < 3; k++)
        in.P[k] = m.CoM[0][k] - (m.Ball ? m.Ball->r : 0) * (k == 2 ? 1 : 0);
    in.s = obj->sRoad;
    if (Traffic_PathEval(&priv->PathSel, nullptr, 1, priv->PathSel.PathMode != 2, &in, &res) == 0) {
        obj->tRoad = res.t;
        Traffic_ApplyRoadEval(obj, priv, &res);
    }
    tTrafficKinSnap& s = m.Snap[1];
    const double g = priv->dtUInv;
    if (obj->State != TrfState_Hidden) {
        for (int k = 0; k < 3; k++) {
            // Velocities and accelerations are differences from the snapshot of the last step.
            // With dt = 0 the factor g is 0 and they all become zero.
            obj->v_0[k] = (obj->t[k] - s.t[k]) * g;
            obj->a_0[k] = (obj->v_0[k] - s.v_0[k]) * g;
            double d = obj->r[k] - s.r[k];
            if (d > WrapJump)
                d -= TwoPi;
            else if (d < -WrapJump)
                d += TwoPi;
            obj->rv[k] = d * g;
        }
        const double* R = obj->Tr2Fr0;
        for (int r = 0; r < 3; r++) {
            // Multiplying by the transposed matrix turns the global vectors into the body's frame.
            obj->v_1[r] = R[r] * obj->v_0[0] + R[3 + r] * obj->v_0[1] + R[6 + r] * obj->v_0[2];
            obj->a_1[r] = R[r] * obj->a_0[0] + R[3 + r] * obj->a_0[1] + R[6 + r] * obj->a_0[2];
        }
        double cy, sy, cz, sz;
        Traffic_SinCos(obj->r[1], &sy, &cy);
        Traffic_SinCos(obj->r[2], &sz, &cz);
        // The angle rates are about successive axes and have to be combined to give the angular
        // velocity in the global frame. For a pure yaw rate only the third component remains.
        obj->omega_0[0] = cy * cz * obj->rv[0] - sz * obj->rv[1];
        obj->omega_0[1] = cy * sz * obj->rv[0] + cz * obj->rv[1];
        obj->omega_0[2] = obj->rv[2] - sy * obj->rv[0];
        // Saved only after all differences have been formed, as the next step needs these values
        // for comparison.
        std::memcpy(s.t, obj->t, sizeof s.t);
        std::memcpy(s.v_0, obj->v_0, sizeof s.v_0);
        std::memcpy(s.r, obj->r, sizeof s.r);
    } else {
        for (int k = 0; k < 3; k++)
            obj->v_0[k] = obj->a_0[k] = obj->v_1[k] = obj->a_1[k] = obj->rv[k] = obj->omega_0[k] = 0;
    }
    if (obj->EnvGlobal)
        Contour_Update(&obj->Envelope, obj->EnvGlobal, obj->Tr2Fr0, obj->t);
    if (rv < 0)
        Traffic_ManEnd(obj, priv, 1);
}
