/*
 * Manoeuvre start profiles: the quintic helpers, the lateral transition of "y", "y_abs" and the
 * lane and path changes, the three segments of a "sinus" superimposed motion, and the start of a
 * trajectory with time and speed profile from the object's state.
 *
 * Runs in the main thread's traffic step when a manoeuvre starts; nothing here allocates.
 */
#include "traffic/PathST.h"
#include "traffic/TrafficInt.h"

#include "base/Log.h"
#include "traffic/Lights.h"
#include "route/RouteUtils.h"

#include <cmath>

// Solves p(x) = c[0] x^5 + ... + c[5] for p(0) = p0, p(T) = p1, start rate vs, end rate ve, start
// acceleration as and end acceleration 0. From rest to rest with T = 1 and p1 - p0 = 1 the leading
// coefficients are 6, -15, 10.
int Traffic_QuinticCoefOffs(double vs, double ve, double as, double T, double p0, double p1, tTrafficQuintic* out)
{
    double* c = out->c;
    c[5] = 0;
    // Written as a negation so that a NaN duration fails here too.
    if (!(T > 0) || !std::isfinite(T)) {
        /* the coefficients divide by powers of the duration: no polynomial, no motion */
        c[0] = c[1] = c[2] = c[3] = c[4] = 0;
        c[5] = p0;
        return -1;
    }
    const double d = p1 - p0, T2 = T * T, T3 = T2 * T;
    c[0] = (12 * d - 6 * (vs + ve) * T - as * T2) / (2 * T3 * T2);
    c[1] = (-30 * d + (16 * vs + 14 * ve) * T + 3 * as * T2) / (2 * T2 * T2);
    c[2] = (20 * d - (12 * vs + 8 * ve) * T - 3 * as * T2) / (2 * T3);
    c[3] = as / 2;
    c[4] = vs;
    c[5] = p0;
    return 0;
}

// Same polynomial over a displacement d, but c[5] keeps what the caller had in it, also on
// failure. It is read first, so out must be initialised.
int Traffic_QuinticCoef(double vs, double ve, double as, double T, double d, tTrafficQuintic* out)
{
    const double c0 = out->c[5];
    const int rv = Traffic_QuinticCoefOffs(vs, ve, as, T, 0, d, out);
    out->c[5] = c0;
    return rv;
}

double Traffic_QuinticEval(const tTrafficQuintic* q, double x)
{
    const double* c = q->c;
    return ((((c[0] * x + c[1]) * x + c[2]) * x + c[3]) * x + c[4]) * x + c[5];
}

double Traffic_QuinticRate(const tTrafficQuintic* q, double x)
{
    const double* c = q->c;
    return (((5 * c[0] * x + 4 * c[1]) * x + 3 * c[2]) * x + 2 * c[3]) * x + c[4];
}

// The result is a time for the two time limits and a distance for the two s limits; callers need
// LimitKind to know which. An absolute limit already passed gives a negative value, except on a
// closed route.
double Traffic_ManDuration(tTrafficObj* obj, tTrafficObjPriv* priv, const tTrafficMan* man)
{
    switch (man->LimitKind) {
    case TrfMan_Limit_t:
    case TrfMan_Limit_s:
        return man->LimitValue;
    case TrfMan_Limit_tAbs:
        return man->LimitValue - priv->Time;
    case TrfMan_Limit_sAbs: {
        double D = man->LimitValue - obj->sRoad;
        const tRU_Route* r = priv->PathSel.PathMode != 2 ? RouteUtils_GetRoute(priv->PathSel.RouteObjId) : nullptr;
        // On a closed route a target behind the object lies ahead across the seam: length 1000,
        // sRoad 900 and limit 100 give -800 + 1000 = 200. Only one length is added.
        if (D < 0 && r && RouteUtils_IsClosed(r)) {
            D += RouteUtils_GetLength(r);
            if (priv->Motion)
                priv->Motion->WrapSAbs = 1;
        }
        return D;
    }
    default:
        return 0;
    }
}

void Traffic_LatTransStart(tTrafficObj* obj, tTrafficObjPriv* priv, tTrafficMan* man)
{
    tTrafficMotion& m = *priv->Motion;
    const double d = man->LatDyn == TrfMan_Lat_y ? man->yTrg : man->yTrg - obj->tRoad;
    const double D = Traffic_ManDuration(obj, priv, man);
    // A time limit gets the quintic, which takes over the current lateral speed and acceleration.
    // With D not above 0 its coefficients are all zero, so the return code is not needed.
    if (man->LimitKind == TrfMan_Limit_t || man->LimitKind == TrfMan_Limit_tAbs) {
        tTrafficQuintic q{};
        Traffic_QuinticCoef(m.vLat, man->vyEnd, m.aLat, D, d, &q);
        for (int k = 0; k < 5; k++)
            man->cy[k] = q.c[k];
    } else {
        // Half a cosine wave over the distance D. yTrg now becomes the start position, so d must
        // be taken from it beforehand.
        man->CosAmp = d / 2;
        man->CosRate = D > 0 ? M_PI / D : 0;
        man->yTrg = obj->tRoad;
        man->yCosPrev = obj->tRoad;
    }
    if (std::fabs(d) > 1 && priv->Lights) {
        m.IndReq = d > 1 ? 1 : -1;
        Lights_SetIndicator(priv->Lights, m.IndReq);
    }
}

void Traffic_SinusStart(tTrafficObj* obj, tTrafficObjPriv* priv, tTrafficMan* man, int longitudinal)
{
    tTrafficManSup& sp = longitudinal ? man->LongSup : man->LatSup;
    const double A = sp.Amp, T = sp.Period, w = sp.Omega;
    const double D = Traffic_ManDuration(obj, priv, man);
    double(*ph)[4] = sp.Phase;   /* end, rate, offset, amplitude */
    sp.Pos = 0;
    // The segments fit offset + amplitude * (1 - cos(rate * x)): 0 to A in a quarter period, then
    // A cos(w x), then back to 0.
    ph[0][0] = T / 4, ph[0][1] = 2 * w, ph[0][2] = 0, ph[0][3] = A / 2;
    ph[1][1] = w, ph[1][2] = A, ph[1][3] = -A;
    ph[2][1] = 2 * w, ph[2][2] = -A, ph[2][3] = A / 2;
    if (T == 0) {
        ph[0][0] = ph[1][0] = ph[2][0] = 0;
        ph[1][1] = ph[2][1] = 0;
        return;
    }
    const double n = D / T;
    double frac = n - std::floor(n);
    constexpr double eps = 1e-9;
    // Rounding can leave a whole number of periods just below the next integer; count it as whole.
    if (frac > 1 - eps)
        frac = 0;
    if (std::fabs(frac) < eps || std::fabs(frac - 0.5) < eps) {
        // Leaves a quarter period for the return to 0. n = 2 ends the middle segment at 1.75 T, at
        // -A; n = 1.5 ends it at 1.25 T, at +A, hence the swapped signs below.
        ph[1][0] = (n - 0.5) * T + T / 4;
        if (std::fabs(frac - 0.5) < eps)
            ph[2][2] = A, ph[2][3] = -A / 2;
    } else if (std::fabs(frac - 0.25) < eps) {
        // The duration ends on a peak, so the middle segment runs to D and leaves no time for the
        // third.
        ph[1][0] = (n - 0.25) * T + T / 4;
    } else if (n < 0.25) {
        ph[0][0] = ph[1][0] = 0;
        /* a duration not above 0 moves nothing rather than dividing by it */
        ph[2][1] = n > 0 ? M_PI / (T * n) : 0;
        ph[2][2] = 0;
        ph[2][3] = A / 2 * (1 - std::cos(w * T * n));
    } else {
        // The middle segment stops at the last peak before the end, and the rest o is a half
        // cosine that ends with zero rate. For n = 0.9: o = 0.15, the middle ends at 0.75 T at -A,
        // and a = 0.206 A leads to -0.588 A, the sine's own value there.
        const double mm = n - 0.25, o = std::fmod(mm, 0.5);
        ph[1][0] = (mm - o) * T + T / 4;
        ph[2][1] = o * T != 0 ? M_PI / (o * T) : 0;
        const double whole = mm - o;
        ph[2][2] = std::fabs(whole - std::round(whole)) < eps ? A : -A;
        const double a = std::fabs(ph[2][2] * 0.5 * (1 - std::cos(o * w * T)));
        ph[2][3] = ph[2][2] > 0 ? -a : a;
    }
    // Keeps the segment ends in order: n = 0 takes the whole-period case and gives -T/4, which is
    // raised to T/4.
    if (ph[1][0] < ph[0][0])
        ph[1][0] = ph[0][0];
}

void Traffic_PathSTStart(tTrafficObj* obj, tTrafficObjPriv* priv, tTrafficMan* man)
{
    tTrafficMotion& m = *priv->Motion;
    tTrafficPathSel& sel = priv->PathSel;
    m.YawTarget = 0;
    m.FirstStepAbs = 1;
    const bool com = man->RoadEvalST == 1;
    m.RATarget = com ? 0 : 1;
    double P[3];
    const double* ex = m.Axes;
    for (int k = 0; k < 3; k++) {
        m.AbsDir[k] = ex[k];
        P[k] = com ? m.CoM[0][k] : m.CoM[0][k] - m.lr * ex[k];
    }
    man->yTrg = obj->tRoad;
    m.Q.sCtrl_fac_I = 0;
    tTrafficRoadEval in{}, res{};
    // Moves the reference point down the object's own vertical axis by hc before the road is
    // searched.
    for (int k = 0; k < 3; k++)
        in.P[k] = P[k] - priv->hc * m.Axes[6 + k];
    in.s = m.Q.CoM_sRoad;
    const int rv = Traffic_PathEval(&sel, nullptr, 1, 0, &in, &res);
    // Without a road result the object's last road position stands in, and the path direction
    // becomes the global x axis, so yawRel is the plain yaw angle.
    if (rv != 0) {
        res.s = obj->sRoad;
        res.t = obj->tRoad;
        res.Long[0] = 1;
    }
    const double yawRel = obj->r[2] - std::atan2(res.Long[1], res.Long[0]);
    const double v = priv->PathVel * (com ? 1 : std::cos(m.Q.BetaAng));
    const double p[2] = {res.s, res.t};
    tPathST& pst = man->PathST;
    if (pst.Abs && pst.RampTime > 0) {
        if (PathST_StartRamp(man, &sel, p, v, obj->LongAcc, yawRel) != 0) {
            LogErrF(EC_Sim, "Traffic object %d: failed to initialize the rampup polynom for the free path motion "
                            "maneuver",
                    obj->ObjNo);
            // With the ramp time cleared the manoeuvre goes on without a ramp.
            pst.RampTime = 0;
        }
    } else if (!pst.Abs) {
        if (PathST_StartRelative(man, &sel, p, v, obj->LongAcc, yawRel) != 0)
            LogErrF(EC_Sim, "Traffic object %d: failed to modify the first polynom for the relativ path motion in "
                            "maneuver 'PathST'",
                    obj->ObjNo);
        pst.StartS = res.s;
        pst.StartT = res.t;
    }
    pst.tPrev = com ? res.t : 0;
}
