/*
 * Traffic object longitudinal motion: one update of the commanded speed (or, for the absolute
 * kinds, of the target route position) by the manoeuvre's longitudinal kind, the route-position
 * controller that keeps an object on its route position while its own path is longer or shorter,
 * and the setters of the user functions.
 *
 * The user functions are module globals written by user code before a test run; the main
 * thread's traffic step reads them. Nothing here allocates.
 */
#include "traffic/PathST.h"
#include "traffic/TrafficInt.h"

#include "route/RouteUtils.h"

#include <cmath>

namespace {

// Null until a setter is called, and a setter given null clears them again. The users below test
// for that: a missing acceleration or speed function keeps the object's current LongAcc or
// LongVel, a missing position function its current sRoad.
tTrfFunc_vUser vUser;
tTrfFunc_dtUser aUser, sAbsUser;
tTrfFunc_yUser yAbsUser;

// Gives null on a dynamic path (mode 2) or without a route id; wrap and posError then return their
// value without any lap correction.
const tRU_Route* routeOf(tTrafficObjPriv* priv)
{
    return priv->PathSel.PathMode != 2 && priv->PathSel.RouteObjId >= 0
               ? Traffic_RouteOf(priv->PathSel)
               : nullptr;
}

// Corrects by one lap at most, so s may lie no more than a lap outside the route. With a length of
// 1000, 1003 becomes 3 and -2 becomes 998, while exactly 1000 stays.
double wrap(double s, const tRU_Route* r)
{
    const double L = RouteUtils_GetLength(r);
    if (r && RouteUtils_IsClosed(r) && L > 0) {
        if (s > L)
            s -= L;
        else if (s < 0)
            s += L;
    }
    return s;
}

/* The position error, the shorter way across a closed route's closing point. */
double posError(double e, double v, const tRU_Route* r)
{
    // On a closed route of 1000 m, target 2 and position 998 give e = -996, which becomes 4: the
    // object is 4 m behind, not almost a lap ahead.
    const double L = RouteUtils_GetLength(r);
    if (r && RouteUtils_IsClosed(r) && L > 0 && std::fabs(e) > L / 2)
        e += e > 0 ? -L : L;
    // The result scales a signed speed. Driving backwards, a target ahead has the smaller s, so
    // the sign is turned to keep a positive error meaning "go faster".
    return v < 0 ? -e : e;
}

double timeOf(const tTrafficObjPriv* priv, const tTrafficMotion& m, int relTime)
{
    return relTime ? m.ManTime : priv->Time;
}

/* The speed from a position that the controller keeps on the route. */
void followPosition(tTrafficObj* obj, tTrafficObjPriv* priv, double s, double sRef)
{
    tTrafficMotion& m = *priv->Motion;
    const tRU_Route* r = routeOf(priv);
    // sPrev holds the unwrapped input, so the difference stays smooth when s runs on past the
    // closing point; only the published target is wrapped.
    double v = priv->dtUInv * (s - m.sPrev);
    m.Q.sCtrl_s_trg = wrap(s, r);
    // Compares the previous target with the position, so sPrev may be overwritten only after this
    // line.
    const double e = posError(m.sPrev - sRef, v, r);
    m.sPrev = s;
    m.v = v * Traffic_sRouteCtrl(&obj->Distance, priv, e, 0, 0);
}

} // namespace

void Traffic_SetFunc_vUser(tTrfFunc_vUser f)
{
    vUser = f;
}
void Traffic_SetFunc_aUser(tTrfFunc_dtUser f)
{
    aUser = f;
}
void Traffic_SetFunc_s_abs_User(tTrfFunc_dtUser f)
{
    sAbsUser = f;
}
void Traffic_SetFunc_y_abs_User(tTrfFunc_yUser f)
{
    yAbsUser = f;
}

// Through given the caller can tell a missing function from one that returned 0.
double Traffic_y_abs_User(double dt, int objNo, int* given)
{
    *given = yAbsUser != nullptr;
    return yAbsUser ? yAbsUser(dt, objNo) : 0;
}

// One step of a second-order lag with time constants T1 and T2; y and yd are its state and must be
// kept between calls. y advances with the old rate, so a jump in x shows one call later: x = 1
// from rest with T1 = T2 = 0.1 and h = 0.01 leaves y at 0 and sets yd to 0.5.
void Traffic_PT2(double x, double* y, double* yd, double T1, double T2, double h)
{
    const double y0 = *y;
    *y = y0 + h * *yd;
    const double den = T1 * T2 + h;
    // With h and a time constant both 0 the division is skipped and the rate stays as it was.
    if (den > 0)
        *yd += (x - y0 - (T1 + T2) * *yd) * h / den;
}

// Starts the factor at dir, 1 or -1 like the base value in Traffic_sRouteCtrl, and takes the
// present distance and position as reference, so the first step doesn't count what was driven
// before.
void Traffic_sRouteCtrlReset(tTrafficObj* obj, tTrafficObjPriv* priv, double dir)
{
    tTrafficMotion& m = *priv->Motion;
    m.sCtrlDir = dir;
    m.Q.sCtrl_fac_vst = dir;
    m.Q.sCtrl_fac_I = 0;
    m.Q.sCtrl_x_diff = 0;
    m.sCtrlZ = 0;
    m.sCtrlPrevDist = obj->Distance;
    m.sCtrlPrevS = m.Q.CoM_sRoad;
}

// Returns a factor for the caller's speed (mode 0) or acceleration amount (mode 1): a filtered
// ratio of driven distance to route progress plus a PID part on the error x. With decel the ratio
// is negative, so the caller multiplies by the absolute acceleration.
double Traffic_sRouteCtrl(const double* dist, tTrafficObjPriv* priv, double x, int mode, int decel)
{
    tTrafficMotion& m = *priv->Motion;
    const double b = decel ? -1 : 1;
    const double vp = std::fabs(priv->PathVel);
    // The factor is later multiplied by the speed; dividing the PID part by it from 1 m/s upwards
    // keeps the correction about equal at all speeds.
    const double d = vp >= 1 && mode == 0 ? 1 / vp : 1;
    const double xPrev = m.Q.sCtrl_x_diff;
    m.Q.sCtrl_x_diff = x;
    const tRU_Route* r = routeOf(priv);
    if (priv->PathSel.RouteObjId < 0 || !r) {
        // The references move on even without a route, so a later route starts with the difference
        // of one step.
        m.sCtrlPrevDist = *dist;
        m.sCtrlPrevS = m.Q.CoM_sRoad;
        m.Q.sCtrl_fac_vst = b;
        m.sCtrlZ = 0;
    } else {
        // A step above 3 m is taken as a jump over the closing point: 999.9 to 0.1 on 1000 m gives
        // 999.8, corrected to 0.2.
        double ds = std::fabs(m.Q.CoM_sRoad - m.sCtrlPrevS);
        if (ds > 3)
            ds = std::fabs(ds - RouteUtils_GetLength(r));
        const double dd = *dist - m.sCtrlPrevDist;
        m.sCtrlPrevDist = *dist;
        m.sCtrlPrevS = m.Q.CoM_sRoad;
        // Near standstill the ratio would divide by almost nothing, so the filter falls back to
        // its base value.
        if (ds > 1e-6 && dd > 1e-6) {
            // On the outside of a bend, 1.05 m driven per 1 m of route gives 1.05 in mode 0, so
            // the speed is raised by 5 %.
            const double h = (mode == 1 ? ds / dd : dd / ds) * b;
            const double g = mode == 1 ? dd : ds;
            const double T1 = m.sRouteCtrl.PT2_s1, T2 = m.sRouteCtrl.PT2_s2;
            const double f0 = m.Q.sCtrl_fac_vst;
            // The same lag as Traffic_PT2, but stepped over distance instead of time, so PT2_s1
            // and PT2_s2 are lengths.
            m.Q.sCtrl_fac_vst = f0 + g * m.sCtrlZ;
            m.sCtrlZ += g / (T1 * T2 + g) * (h - f0 - (T1 + T2) * m.sCtrlZ);
        } else {
            m.Q.sCtrl_fac_vst = b;
            m.sCtrlZ = 0;
        }
    }
    const double dt = priv->dtU;
    m.Q.sCtrl_fac_I += m.sRouteCtrl.I * x * dt * d;
    m.Q.sCtrl_fac = m.Q.sCtrl_fac_vst + m.sRouteCtrl.P * x * d + m.Q.sCtrl_fac_I +
                    (dt > 0 ? m.sRouteCtrl.D * (x - xPrev) / dt * d : 0);
    return m.Q.sCtrl_fac;
}

// m.v carries over from step to step, and the acceleration kinds add to it. Position kinds write a
// road target into Q when RoadEvalST asks for it; otherwise their speed is corrected by the route
// controller.
void Traffic_LongDyn(tTrafficObj* obj, tTrafficObjPriv* priv, tTrafficMan* man)
{
    tTrafficMotion& m = *priv->Motion;
    const double dt = priv->dtU, tau = m.ManTime;
    const tRU_Route* r = routeOf(priv);
    switch (man->LongDyn) {
    case TrfMan_Long_auto: {
        obj->LongVel = priv->PathVel;
        obj->LatVel = priv->LatVel;
        const double a = AutoDrv_Calc(obj, priv, dt);
        man->aAuto = a;
        const double v = m.v + a * dt;
        /* the driver's own target acceleration is its business: no speed below 0 */
        m.v = v < 0 ? 0 : v;
        break;
    }
    case TrfMan_Long_a:
        m.v += man->aMan * dt;
        break;
    case TrfMan_Long_aUser: {
        const double a = aUser ? aUser(dt, obj->ObjNo, man->LongDyn) : obj->LongAcc;
        man->aMan = a;
        m.v += a * dt;
        break;
    }
    case TrfMan_Long_v: {
        const double a = man->aV;
        double v;
        if (man->LimitKind != TrfMan_Limit_sAbs) {
            v = m.v + a * dt;
        } else {
            // Speed due after the distance ManAdv at constant a: from 10 m/s with a = 2, 11 m give
            // sqrt(100 + 44) = 12. When braking, q can fall below 0 and is then held at 0.
            const double q = man->vStartV * man->vStartV + 2 * a * m.ManAdv;
            m.Q.sCtrl_v_trg = std::sqrt(q > 0 ? q : 0);
            const double fac = Traffic_sRouteCtrl(&obj->Distance, priv, m.Q.sCtrl_v_trg - m.v, 1, a < 0);
            v = m.v + fac * std::fabs(a) * dt;
        }
        // The sign of a decides from which side vTrg is passed; the speed then ends exactly on it.
        if ((a >= 0 && v > man->vTrg) || (a < 0 && v < man->vTrg)) {
            v = man->vTrg;
            man->Reached = 1;
        }
        m.v = v;
        break;
    }
    case TrfMan_Long_vUser:
        m.v = vUser ? vUser(obj, obj->ObjNo, man->LongDyn) : obj->LongVel;
        break;
    case TrfMan_Long_vIFF: {
        double x = m.v;
        const int rv = TrafficIFF_Interp(m.IFF.v, timeOf(priv, m, man->vIFF.RelTime) + man->vIFF.t0, &x);
        man->Reached = rv == 1;
        if (rv == 1)
            man->InputEnd = 1;
        // With the filter, m.v is itself the filter state, so nothing else may change it between
        // steps without disturbing the lag.
        if (man->vIFF.Filter)
            Traffic_PT2(x, &m.v, &man->vIFF.Rate, man->vIFF.T1, man->vIFF.T2, dt);
        else
            m.v = x;
        break;
    }
    case TrfMan_Long_s:
    case TrfMan_Long_sAbs: {
        const double* c = man->c;
        // Derivative of a fifth-order position polynomial in manoeuvre time, without constant
        // term. With only c[3] = 1 and c[4] = 10 set, tau = 2 gives 14.
        m.v = (((5 * c[0] * tau + 4 * c[1]) * tau + 3 * c[2]) * tau + 2 * c[3]) * tau + c[4];
        if (man->LongDyn == TrfMan_Long_s && man->RoadEvalST == 0)
            break;
        const double sPrev = m.Q.sCtrl_s_trg;
        m.Q.sCtrl_s_trg = wrap(sPrev + m.v * dt, r);
        if (man->RoadEvalST) {
            m.Q.PathST_sRoad_trg_CoM = m.Q.sCtrl_s_trg;
        } else {
            const double e = posError(sPrev - obj->sRoad, m.v, r);
            m.v *= Traffic_sRouteCtrl(&obj->Distance, priv, e, 0, 0);
        }
        break;
    }
    case TrfMan_Long_sAbsUser: {
        const double s = sAbsUser ? sAbsUser(dt, obj->ObjNo, man->LongDyn) : obj->sRoad;
        if (man->RoadEvalST)
            m.Q.PathST_sRoad_trg_CoM = s;
        else
            followPosition(obj, priv, s, m.Q.CoM_sRoad);
        break;
    }
    case TrfMan_Long_sAbsIFF: {
        const double tm = timeOf(priv, m, man->sIFF.RelTime) + man->sIFF.t0;
        // Starts from the last value, which is also the filter state; both branches below store
        // the new one for the next step.
        double s = man->sIFF.s;
        if (TrafficIFF_Interp(m.IFF.sRoad, tm, &s) == 1)
            man->InputEnd = 1;
        if (man->sIFF.Filter) {
            Traffic_PT2(s, &man->sIFF.s, &man->sIFF.Rate[0], man->sIFF.T1, man->sIFF.T2, dt);
            s = man->sIFF.s;
        } else {
            man->sIFF.s = s;
        }
        if (man->sIFF.YawChan) {
            double y = man->sIFF.Yaw;
            TrafficIFF_Interp(m.IFF.Yaw, tm, &y);
            if (man->sIFF.Filter)
                Traffic_PT2(y, &man->sIFF.Yaw, &man->sIFF.Rate[1], man->sIFF.T1, man->sIFF.T2, dt);
            else
                man->sIFF.Yaw = y;
        }
        if (man->RoadEvalST == 1 || man->RoadEvalST == 2) {
            if (man->RoadEvalST == 1)
                m.Q.PathST_sRoad_trg_CoM = s;
            else
                m.Q.PathST_sRoad_trg_RA = s;
            if (man->sIFF.YawChan) {
                m.Q.PathST_YawAng_trg = man->sIFF.Yaw;
                m.YawTarget = 1;
            }
        } else {
            followPosition(obj, priv, s, obj->sRoad);
        }
        break;
    }
    case TrfMan_Long_sAbsPathST: {
        double s = 0, t = 0;
        PathST_Eval(man, tau, &s, &t);
        const tPathST& p = man->PathST;
        // A relative path is shifted so that its first point falls on the start position: with
        // p0[0] = 5 and StartS = 120, s = 8 becomes 123.
        if (!p.Abs) {
            s += p.StartS - p.p0[0];
            t += p.StartT - p.p0[1];
        }
        if (man->RoadEvalST == 1) {
            m.Q.PathST_sRoad_trg_CoM = s;
            // tPrev is kept after the shift, so both values of the difference are in the same
            // coordinates.
            m.vLat = priv->dtUInv * (t - man->PathST.tPrev);
            man->PathST.tPrev = t;
        } else {
            m.Q.PathST_sRoad_trg_RA = s;
            m.Q.PathST_tRoad_trg_RA = t;
            m.vLat = 0;
        }
        break;
    }
    // Kinds without a case of their own hold the present route position, or the speed from the
    // manoeuvre's start when RoadEvalST is 0.
    default:
        if (man->RoadEvalST == 1)
            m.Q.PathST_sRoad_trg_CoM = obj->sRoad;
        else if (man->RoadEvalST == 0)
            m.v = m.vStart;
        break;
    }
}
