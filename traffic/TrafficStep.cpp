/*
 * Traffic object step: one model cycle of one object. It decides whether the object is computed
 * in this cycle or only interpolated, starts the manoeuvre list, switches and initialises
 * manoeuvres, runs their longitudinal, lateral and superimposed motions, moves the object,
 * derives its pose (single-track yaw, roll and pitch), checks the manoeuvre's end, hides
 * invisible objects and derives the velocity, acceleration and angular-rate outputs.
 *
 * Main thread only, called by Traffic_Calc for every object in index order; nothing here
 * allocates, formats or does file I/O on the way of a normal cycle (the two refusals of a
 * manoeuvre log once and hide the object).
 */
#include "traffic/TrafficInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "traffic/Lights.h"
#include "numerics/NumUtil.h"
#include "quantities/RTExpr.h"
#include "records/VehicleRecord.h"
#include "route/RouteUtils.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

namespace {

constexpr double TwoPi = 2 * M_PI;
constexpr double WrapJump = 5.654866776461628;   /* 0.9 * 2 pi */
constexpr double g0 = 9.806;

constexpr int SnapN = sizeof(tTrafficKinSnap) / sizeof(double);
static_assert(SnapN == 24, "a snapshot is 24 values");
static_assert(offsetof(tTrafficKinSnap, a_1) == offsetof(tTrafficKinSnap, v_0) + 9 * sizeof(double) &&
                  offsetof(tTrafficObj, a_1) == offsetof(tTrafficObj, v_0) + 9 * sizeof(double) &&
                  offsetof(tTrafficKinSnap, omega_0) == offsetof(tTrafficKinSnap, rv) + 3 * sizeof(double) &&
                  offsetof(tTrafficObj, omega_0) == offsetof(tTrafficObj, rv) + 3 * sizeof(double),
              "the velocities and rates lie in the same order in both records");

/* The update's state into the current snapshot, the one before into the previous, and their
 * difference: copies of the runs both records share (no overlap to check), then one pass over
 * the 24 values. */
void snapOf(const tTrafficObj& o, tTrafficMotion& m)
{
    m.Snap[1] = m.Snap[0];
    tTrafficKinSnap& s = m.Snap[0];
    std::memcpy(s.t, o.t, sizeof s.t);
    std::memcpy(s.v_0, o.v_0, 12 * sizeof(double));
    std::memcpy(s.r, o.r, sizeof s.r);
    std::memcpy(s.rv, o.rv, 6 * sizeof(double));
    /* the three snapshots start on lines: pairs of values straight from memory */
    const double* a = std::assume_aligned<16>(reinterpret_cast<const double*>(&m.Snap[0]));
    const double* b = std::assume_aligned<16>(reinterpret_cast<const double*>(&m.Snap[1]));
    double* g = std::assume_aligned<16>(reinterpret_cast<double*>(&m.Grad));
    for (int c = 0; c < SnapN; c++)
        g[c] = a[c] - b[c];
}

/* out = x + k dx over a run of n values. The run's length is a constant and the snapshot does
 * not overlap the object, so the compiler takes two values at a time: each value's product and
 * sum are the same operations as one at a time. A run that starts on 16 bytes (A) in both
 * snapshots is read by the arithmetic straight from memory, a load a pair fewer. */
template <int n, size_t A = alignof(double)>
void lerp(double k, const double* __restrict x, const double* __restrict dx, double* __restrict out)
{
    x = std::assume_aligned<A>(x);
    dx = std::assume_aligned<A>(dx);
    for (int c = 0; c < n; c++)
        out[c] = x[c] + k * dx[c];
}
static_assert(offsetof(tTrafficMotion, Snap[1]) % 16 == 0 && offsetof(tTrafficMotion, Grad) % 16 == 0 &&
                  offsetof(tTrafficKinSnap, v_0) % 16 == 0 && offsetof(tTrafficKinSnap, rv) % 16 == 0 &&
                  offsetof(tTrafficKinSnap, r) % 16 == 0,
              "the paired runs start on 16 bytes");

/* Published pose = previous + k gradient. */
void interpolate(tTrafficObj& o, const tTrafficObjPriv& p, const tTrafficMotion& m)
{
    const double k = p.UpdCount * p.invN;
    const tTrafficKinSnap& a = m.Snap[1];
    const tTrafficKinSnap& g = m.Grad;
    /* straight into the object's fields, in runs the two records share */
    double r[3];
    lerp<3, 16>(k, a.r, g.r, r);
    /* an object that does not turn keeps its matrix: the rotation costs three sine pairs */
    const bool same = r[0] == o.r[0] && r[1] == o.r[1] && r[2] == o.r[2];
    lerp<3>(k, a.t, g.t, o.t);
    lerp<12, 16>(k, a.v_0, g.v_0, o.v_0);
    lerp<6, 16>(k, a.rv, g.rv, o.rv);
    o.r[0] = r[0];
    o.r[1] = r[1];
    o.r[2] = r[2];
    if (!same)
        Traffic_RotZYX(o.r, o.Tr2Fr0);
}

/* The ego's position where only the objects near it update their envelopes, else none: from
 * settings of the run, so taken once a cycle. */
const double* envelopeEgo()
{
    return traffic.UpdateEnvOnlyNearEgo && Vehicle_nTrailer >= 0 ? Vehicle.Fr1.t_0 : nullptr;
}

void envelope(tTrafficObj& o, tTrafficObjPriv& p, const double* ego)
{
    if (!(std::fabs(p.PathVel) > 0.001) || !o.EnvGlobal)
        return;
    if (ego && (std::fabs(o.t[0] - ego[0]) > 800 || std::fabs(o.t[1] - ego[1]) > 800))
        return;
    Contour_Update(&o.Envelope, o.EnvGlobal, o.Tr2Fr0, o.t);
}

void gcs(tTrafficObj& o)
{
    if (traffic.GCSActive)
        RouteUtils_Fr0ToGeo(o.t, o.GCS);
}

const tRU_Route* routeOf(const tTrafficObjPriv& p)
{
    return p.PathSel.PathMode != 2 && p.PathSel.RouteObjId >= 0 ? Traffic_RouteOf(p.PathSel)
                                                                 : nullptr;
}

void lightsOff(tTrafficObjPriv& p)
{
    p.Motion->IndReq = 0;
    if (p.Lights) {
        Lights_SetIndicator(p.Lights, 0);
        Lights_SetBrake(p.Lights, 0);
        Lights_SetReverse(p.Lights, 0);
    }
}

void recordStart(tTrafficObj& o, tTrafficObjPriv& p)
{
    tTrafficMotion& m = *p.Motion;
    m.ManStart.Time = p.Time;
    m.ManStart.Distance = o.Distance;
    m.ManStart.sRoad = o.sRoad;
    m.ManStart.tRoad = o.tRoad;
}

/* A manoeuvre (index m.ManIdx, inside the list) starts afresh. */
void startMan(tTrafficObj& o, tTrafficObjPriv& p)
{
    tTrafficMotion& m = *p.Motion;
    m.ManTime = m.ManDist = m.ManAdv = 0;
    m.WrapSAbs = 0;
    recordStart(o, p);
    m.ManStart.LongVel = m.vStart = m.v;
    tTrafficMan& man = m.Man[m.ManIdx];
    man.LongInit = man.LatInit = 0;
    man.LongSup.Init = man.LatSup.Init = 0;
    man.InputEnd = 0;
    man.Reached = 0;
    lightsOff(p);
}

bool endCond(tTrafficMan& man)
{
    double c = 0;
    return man.EndCond && UDF_Eval(man.EndCond, &c) == 0 && c != 0;
}

/* The segment of "FollowPath": a random duration and target, reached at rest. */
void followSegment(tTrafficObj& o, tTrafficObjPriv& p, tTrafficMan& man)
{
    tTrafficMotion& m = *p.Motion;
    auto& f = man.Follow;
    if (f.A <= 0.001 && std::fabs(o.tRoad) <= 0.001)
        f.A = -1;
    if (f.A < 0)
        return;
    const double u1 = Rand_Next(&p.Rand) / 2147483647.0;
    const double u2 = Rand_Next(&p.Rand) / 2147483647.0;
    f.tSeg = 0;
    f.TSeg = 5 + 25 * u1;
    const double T = f.TSeg, d = (2 * u2 - 1) * f.A - o.tRoad, w = m.vLat;
    f.c[4] = w;
    f.c[3] = 0;
    f.c[2] = -(12 * w * T - 20 * d) / (2 * T * T * T);
    f.c[1] = (16 * w * T - 30 * d) / (2 * T * T * T * T);
    f.c[0] = -(6 * w * T - 12 * d) / (2 * T * T * T * T * T);
}

/* Refusal of a kind on a dynamic path: logged, the object hidden. */
bool refuseOnDynPath(tTrafficObj& o, tTrafficObjPriv& p, int j)
{
    LogErrF(EC_Sim, "Traffic object %d: Manoever %d not supported in combination with dynamic path", o.ObjNo, j);
    Traffic_ManEnd(&o, &p, 1);
    return true;
}

/* Longitudinal set-up of the current manoeuvre; false when the object was hidden. */
bool longInit(tTrafficObj& o, tTrafficObjPriv& p, tTrafficMan& man)
{
    tTrafficMotion& m = *p.Motion;
    const int L = man.LongDyn;
    if (p.PathSel.PathMode == 2 && ((L >= TrfMan_Long_sAbs && L <= TrfMan_Long_sAbsPathST) ||
                                    man.LimitKind == TrfMan_Limit_sAbs)) {
        refuseOnDynPath(o, p, m.ManIdx);
        return false;
    }
    if (L == TrfMan_Long_auto) {
        const double* ex = m.Axes;
        if (ex[0] * p.PathSel.xRoad[0] + ex[1] * p.PathSel.xRoad[1] + ex[2] * p.PathSel.xRoad[2] < 0) {
            LogWarnF(EC_Sim, "Traffic object %d: Manoever %d does not support driving against path direction",
                     o.ObjNo, m.ManIdx);
            Traffic_ManEnd(&o, &p, 1);
            return false;
        }
        man.LongInit = 1;
        if (p.AutoDrv) {
            p.AutoDrv->DesrSpd = man.vDes;
            p.AutoDrv->CPV.sStamp = o.Distance;
        }
        return true;
    }
    AutoDrv_Reset(&o, &p);
    const double vs = m.v;
    auto remaining = [&](double limit) {
        double D = limit - o.sRoad;
        const tRU_Route* r = routeOf(p);
        if (D < 0 && r && RouteUtils_IsClosed(r)) {
            D += RouteUtils_GetLength(r);
            m.WrapSAbs = 1;
        }
        return D;
    };
    auto duration = [&](bool speedKind) {
        switch (man.LimitKind) {
        case TrfMan_Limit_t:
            return man.LimitValue;
        case TrfMan_Limit_tAbs:
            return man.LimitValue - p.Time;
        case TrfMan_Limit_s:
            if (!speedKind)
                return 0.0;
            return man.vTrg + vs != 0 ? std::fabs(man.LimitValue / ((man.vTrg + vs) / 2)) : 0.0;
        case TrfMan_Limit_sAbs: {
            const double D = remaining(man.LimitValue);
            if (!speedKind)
                return D;
            return man.vTrg + vs != 0 ? std::fabs(D / ((man.vTrg + vs) / 2)) : 0.0;
        }
        default:
            return 0.0;
        }
    };
    switch (L) {
    case TrfMan_Long_v: {
        const double T = duration(true);
        /* a duration not above 0 (limit 0, a time already passed) keeps the speed */
        man.aV = T > 0 && std::isfinite(T) ? (man.vTrg - vs) / T : 0;
        if (man.LimitKind == TrfMan_Limit_sAbs) {
            man.vStartV = vs;
            Traffic_sRouteCtrlReset(&o, &p, man.aV < 0 ? -1 : 1);
        }
        break;
    }
    case TrfMan_Long_vIFF:
        man.vIFF.Rate = m.aC;
        break;
    case TrfMan_Long_s:
    case TrfMan_Long_sAbs: {
        const double D = L == TrfMan_Long_s ? man.sTrg : remaining(man.sTrg);
        const double T = duration(false);
        tTrafficQuintic q{};
        if (Traffic_QuinticCoef(vs, man.vEnd, m.aC, T, D, &q) != 0)
            q.c[4] = vs;   /* no polynomial: the start speed stays */
        for (int k = 0; k < 5; k++)
            man.c[k] = q.c[k];
        m.Q.sCtrl_s_trg = m.Q.CoM_sRoad;
        if (L == TrfMan_Long_sAbs && man.RoadEvalST == 0)
            Traffic_sRouteCtrlReset(&o, &p, 1);
        else if (man.RoadEvalST != 0)
            Traffic_MoveAbsInit(&o, &p, man.RoadEvalST == 2, 0);
        m.Q.sCtrl_s_trg = m.Q.CoM_sRoad;
        break;
    }
    case TrfMan_Long_sAbsUser:
        man.sTrg = o.sRoad;
        m.sPrev = o.sRoad;
        if (man.RoadEvalST == 0)
            Traffic_sRouteCtrlReset(&o, &p, 1);
        else
            Traffic_MoveAbsInit(&o, &p, man.RoadEvalST == 2, 0);
        break;
    case TrfMan_Long_sAbsIFF: {
        man.sIFF.Rate[0] = vs;
        man.sIFF.Rate[1] = 0;
        TrafficIFF_Interp(m.IFF.sRoad, man.sIFF.t0, &man.sIFF.s);
        if (man.sIFF.YawChan)
            TrafficIFF_Interp(m.IFF.Yaw, man.sIFF.t0, &man.sIFF.Yaw);
        m.sPrev = man.sIFF.s;
        if (man.RoadEvalST == 0)
            Traffic_sRouteCtrlReset(&o, &p, 1);
        else
            Traffic_MoveAbsInit(&o, &p, man.RoadEvalST == 2, man.RoadEvalST == 2);
        break;
    }
    case TrfMan_Long_sAbsPathST:
        Traffic_PathSTStart(&o, &p, &man);
        break;
    default:
        break;
    }
    man.LongInit = 1;
    return true;
}

/* Lateral set-up; false when the object was hidden. */
bool latInit(tTrafficObj& o, tTrafficObjPriv& p, tTrafficMan& man)
{
    tTrafficMotion& m = *p.Motion;
    const int T = man.LatDyn;
    if (p.PathSel.PathMode == 2 &&
        (T == TrfMan_Lat_yAbsUser || T == TrfMan_Lat_yAbsIFF || man.LimitKind == TrfMan_Limit_sAbs)) {
        refuseOnDynPath(o, p, m.ManIdx);
        return false;
    }
    p.PathSel.FollowPath = 0;
    switch (T) {
    case TrfMan_Lat_y:
    case TrfMan_Lat_yAbs:
        Traffic_LatTransStart(&o, &p, &man);
        break;
    case TrfMan_Lat_yAbsUser:
        man.yUserPrev = o.tRoad;
        break;
    case TrfMan_Lat_yAbsIFF:
        man.yIFF.Rate = m.vLat;
        TrafficIFF_Interp(m.IFF.tRoad, man.yIFF.t0, &man.yIFF.y);
        man.yIFF.yPrev = man.yIFF.y;
        break;
    case TrfMan_Lat_LaneChange:
        man.yTrg = Traffic_LaneChangeTarget(&o, &p, &man);
        Traffic_LatTransStart(&o, &p, &man);
        break;
    case TrfMan_Lat_RouteChange: {
        const int rv = Traffic_PathChange(&o, &p, &man);
        if (rv == 1 || (man.LimitKind == TrfMan_Limit_t && man.LimitValue < 1.5 * SimCore.DeltaT)) {
            man.LatDyn = TrfMan_None;
            m.vLat = 0;
        } else {
            man.yTrg = 0;
            Traffic_LatTransStart(&o, &p, &man);
        }
        break;
    }
    case TrfMan_Lat_FollowPath:
        if (p.PathSel.PathMode == 2)
            p.PathSel.FollowPath = 1;
        followSegment(o, p, man);
        break;
    default:
        break;
    }
    man.LatInit = 1;
    return true;
}

void latStep(tTrafficObj& o, tTrafficObjPriv& p, tTrafficMan& man)
{
    tTrafficMotion& m = *p.Motion;
    const double tau = m.ManTime, inv = p.dtUInv;
    switch (man.LatDyn) {
    case TrfMan_Lat_y:
    case TrfMan_Lat_yAbs:
    case TrfMan_Lat_LaneChange:
    case TrfMan_Lat_RouteChange:
        if (man.LimitKind == TrfMan_Limit_t || man.LimitKind == TrfMan_Limit_tAbs) {
            const double* c = man.cy;
            m.vLat = (((5 * c[0] * tau + 4 * c[1]) * tau + 3 * c[2]) * tau + 2 * c[3]) * tau + c[4];
        } else {
            const double x = man.LimitKind == TrfMan_Limit_sAbs ? m.ManAdv : m.ManDist;
            const double y = man.CosAmp * (1 - std::cos(man.CosRate * x)) + man.yTrg;
            m.vLat = (y - man.yCosPrev) * inv;
            man.yCosPrev = y;
        }
        break;
    case TrfMan_Lat_FollowPath: {
        auto& f = man.Follow;
        if (f.A < 0) {
            m.vLat = 0;
            break;
        }
        if (std::fabs(p.PathVel) > 0.001)
            f.tSeg += p.dtU;
        if (f.tSeg > f.TSeg) {
            followSegment(o, p, man);
            if (f.A < 0) {
                m.vLat = 0;
                break;
            }
        }
        const double* c = f.c;
        const double x = f.tSeg;
        m.vLat = ((((5 * c[0] * x + 4 * c[1]) * x + 3 * c[2]) * x) * x + c[4]) * Num_CosRamp(p.PathVel, 2.7778);
        break;
    }
    case TrfMan_Lat_yAbsUser: {
        int given = 0;
        double y = Traffic_y_abs_User(p.dtU, o.ObjNo, &given);
        if (!given) {
            y = o.tRoad;
            o.tRoad = man.yUserPrev;
        }
        m.vLat = (y - man.yUserPrev) * inv;
        man.yUserPrev = y;
        break;
    }
    case TrfMan_Lat_yAbsIFF: {
        const double tm = (man.yIFF.RelTime ? m.ManTime : p.Time) + man.yIFF.t0;
        double u = man.yIFF.y;
        if (TrafficIFF_Interp(m.IFF.tRoad, tm, &u) == 1)
            man.InputEnd = 1;
        if (man.yIFF.Filter) {
            Traffic_PT2(u, &man.yIFF.y, &man.yIFF.Rate, man.yIFF.T1, man.yIFF.T2, p.dtU);
            u = man.yIFF.y;
        } else {
            man.yIFF.y = u;
        }
        if (man.RoadEvalST == 2) {
            m.Q.PathST_tRoad_trg_RA = u;
            m.RATarget = 1;
            m.vLat = 0;
        } else {
            m.vLat = (u - man.yIFF.yPrev) * inv;
            man.yIFF.yPrev = u;
        }
        break;
    }
    case TrfMan_Lat_PathST:
        break;
    default:
        m.vLat = 0;
        break;
    }
}

/* One superimposed motion's speed. */
double supStep(tTrafficObj& o, tTrafficObjPriv& p, tTrafficMan& man, tTrafficManSup& sp, int longitudinal)
{
    if (sp.Kind != TrfMan_Sup_sinus)
        return 0;
    tTrafficMotion& m = *p.Motion;
    if (!sp.Init) {
        Traffic_SinusStart(&o, &p, &man, longitudinal);
        sp.Init = 1;
    }
    const bool timeLimit = man.LimitKind == TrfMan_Limit_t || man.LimitKind == TrfMan_Limit_tAbs;
    const double x = timeLimit ? m.ManTime : man.LimitKind == TrfMan_Limit_sAbs ? m.ManAdv : m.ManDist;
    int k = 2;
    double xi = x - sp.Phase[1][0];
    if (x < sp.Phase[0][0])
        k = 0, xi = x;
    else if (x < sp.Phase[1][0])
        k = 1, xi = x - sp.Phase[0][0];
    const double w = sp.Phase[k][1], c = sp.Phase[k][2], a = sp.Phase[k][3];
    if (timeLimit)
        return a * w * std::sin(w * xi);
    const double pos = a * (1 - std::cos(w * xi)) + c;
    const double v = (pos - sp.Pos) * p.dtUInv;
    sp.Pos = pos;
    return v;
}

void mul3(const double A[9], const double B[9], double C[9])
{
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            C[3 * r + c] = A[3 * r] * B[c] + A[3 * r + 1] * B[3 + c] + A[3 * r + 2] * B[6 + c];
}

/* The single-track step, the roll and pitch of an update. */
void singleTrack(tTrafficObj& o, tTrafficObjPriv& p)
{
    tTrafficMotion& m = *p.Motion;
    const double v = p.PathVel, D = p.dtU;
    if (m.DistStep >= 1e-6 && std::fabs(v) > 1e-9 && D > 0) {
        Traffic_SingleTrackStep(&m, v, D, m.SteerAng, &m.Q.BetaAng, &m.YawRate);
        m.Psi += D * m.YawRate;
    }
    m.CourseAng = m.Q.CourseAng = m.Psi + m.Q.BetaAng;
    const double h = o.Height / 2 + o.zOff;
    if (o.MotionKind == TrfMotion_4Wheel && D > 0) {
        if (m.C_roll > 0 && m.I[0] > 0) {
            const double ay = std::fmax(-g0, std::fmin(g0, m.Q.ay));
            Traffic_RollStep(m.C_roll, m.D_roll, m.I[0], m.Mass * ay * h, D, &m.Roll_X, &m.Q.RollVel);
        }
        if (m.C_pitch > 0 && m.I[1] > 0) {
            const double ax = std::fmax(-g0, std::fmin(g0, o.LongAcc));
            Traffic_RollStep(m.C_pitch, m.D_pitch, m.I[1], -m.Mass * ax * h, D, &m.Pitch_X, &m.Q.PitchVel);
        }
    } else if (o.MotionKind == TrfMotion_2Wheel) {
        m.Roll_X = -std::atan(m.Q.ay / g0);
    }
}

/* The sine and cosine of a pitch (slot 0) or yaw (slot 1) angle. Each slot keeps the last pair
 * the pose took with the bits of its angle: an object whose angle is the same at its next update
 * (a road along a line) reads the pair instead of calling the library again. */
void keptSinCos(tTrafficMotion& m, int slot, double a, double* s, double* c)
{
    if (!m.RotSCSet) {
        /* the bits of +0, whose sine is +0 and cosine 1 */
        const double zero[4] = {0, 1, 0, 1};
        std::memcpy(m.RotSC, zero, sizeof m.RotSC);
        m.RotSCOf[0] = m.RotSCOf[1] = 0;
        m.RotSCSet = 1;
    }
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    double* kept = m.RotSC + 2 * slot;
    if (m.RotSCOf[slot] != bits) {
        Traffic_SinCos(a, &kept[0], &kept[1]);
        m.RotSCOf[slot] = bits;
    }
    *s = kept[0];
    *c = kept[1];
}

void eulerOf(tTrafficMotion& m, const double R[9], double r[3])
{
    const double rz = Traffic_Atan2(R[3], R[0]);
    double sz, cz, sy, cy;
    keptSinCos(m, 1, rz, &sz, &cz);
    const double ry = Traffic_Atan2(-R[6], R[3] * sz + R[0] * cz);
    keptSinCos(m, 0, ry, &sy, &cy);
    r[2] = rz;
    r[1] = ry;
    r[0] = Traffic_Atan2(sy * (R[1] * cz + R[4] * sz) + cy * R[7], sy * (R[2] * cz + R[5] * sz) + cy * R[8]);
}

/* Steps 12 to 17: the pose of the update. */
void pose(tTrafficObj& o, tTrafficObjPriv& p, bool firstUpdate)
{
    tTrafficMotion& m = *p.Motion;
    const double D = p.dtU, v = p.PathVel;
    if (!(o.MotionKind == TrfMotion_Pedestrian && firstUpdate)) {
        m.Q.ay += (o.rv[2] * v - m.Q.ay) * D / (0.5 + D);
        if (std::fabs(o.rv[2]) > 1e-6) {
            m.Q.Radius = v / o.rv[2];
            m.Q.Curvature = m.Q.Radius != 0 ? 1 / m.Q.Radius : 0;
        } else {
            m.Q.Radius = 1e9;
            m.Q.Curvature = 1e-9;
        }
    }
    /* the base frame, row-major: column 0 e_x, 1 e_y, 2 e_z; a course object's is the road's */
    const double* F = p.RoadFr;
    double own[9];
    const double* B = own;
    if (o.MotionKind == TrfMotion_Course) {
        B = F;
    } else if (o.MotionKind == TrfMotion_Pedestrian) {
        const double ax = F[0], ay = F[3];
        const double b[9] = {ax, -ay, 0, ay, ax, 0, 0, 0, 1};
        std::memcpy(own, b, sizeof b);
    } else {
        singleTrack(o, p);
        const double n[3] = {F[2], F[5], F[8]};
        const double hh[3] = {std::cos(m.CourseAng), std::sin(m.CourseAng), 0};
        const double ey[3] = {n[1] * hh[2] - n[2] * hh[1], n[2] * hh[0] - n[0] * hh[2], n[0] * hh[1] - n[1] * hh[0]};
        const double ex[3] = {ey[1] * n[2] - ey[2] * n[1], ey[2] * n[0] - ey[0] * n[2], ey[0] * n[1] - ey[1] * n[0]};
        for (int r = 0; r < 3; r++) {
            own[3 * r] = ex[r];
            own[3 * r + 1] = ey[r];
            own[3 * r + 2] = n[r];
        }
    }
    const double phi = m.Roll_X, th = m.Pitch_X;
    if (phi == 0 && th == 0) {
        std::memcpy(o.Tr2Fr0, B, sizeof o.Tr2Fr0);
    } else {
        const double cf = std::cos(phi), sf = std::sin(phi), ct = std::cos(th), st = std::sin(th);
        const double RyRx[9] = {ct, st * sf, st * cf, 0, cf, -sf, -st, ct * sf, ct * cf};
        mul3(B, RyRx, o.Tr2Fr0);
    }
    double raw[3];
    eulerOf(m, o.Tr2Fr0, raw);
    for (int k = 0; k < 3; k++) {
        const double d = raw[k] - m.RawR[k];
        if (d > WrapJump)
            m.RCorr[k] -= TwoPi;
        else if (d < -WrapJump)
            m.RCorr[k] += TwoPi;
        m.RawR[k] = raw[k];
        o.r[k] = raw[k] + m.RCorr[k];
    }
    if (m.Smooth_RotAng.Active) {
        const double ds = m.DistStep;
        const double k = ds / (m.Smooth_RotAng.s_filter + ds);
        if (std::isfinite(k)) {
            for (int c = 0; c < 3; c++)
                o.r[c] = m.PrevR[c] + k * (o.r[c] - m.PrevR[c]);
            double sc[6];
            Traffic_SinCos(o.r[0], &sc[0], &sc[1]);
            keptSinCos(m, 0, o.r[1], &sc[2], &sc[3]);
            keptSinCos(m, 1, o.r[2], &sc[4], &sc[5]);
            Traffic_RotZYXOf(sc, o.Tr2Fr0);
        }
    }
    double P[3] = {m.CoM[0][0], m.CoM[0][1], m.CoM[0][2]};
    if (o.MotionKind == TrfMotion_2Wheel) {
        const double low = (1 - std::cos(phi)) * (o.Height / 2 + o.zOff);
        for (int k = 0; k < 3; k++)
            P[k] -= low * F[3 * k + 2];
    }
    /* read before written: the stores cannot change what the loop reads */
    const double f = p.Fr12CoM, c[3] = {m.CoM[0][0], m.CoM[0][1], m.CoM[0][2]};
    const double t[3] = {P[0] - f * o.Tr2Fr0[0], P[1] - f * o.Tr2Fr0[3], P[2] - f * o.Tr2Fr0[6]};
    for (int k = 0; k < 3; k++) {
        o.t[k] = t[k];
        m.Q.CoM_t_0[k] = c[k];
    }
}

/* Step 18: the end of the current manoeuvre, possibly several in one cycle. */
void endCheck(tTrafficObj& o, tTrafficObjPriv& p)
{
    tTrafficMotion& m = *p.Motion;
    const double half = traffic.dtHalf;
    while (m.ManIdx >= 0 && m.ManIdx < m.nMan) {
        tTrafficMan& man = m.Man[m.ManIdx];
        const bool c = endCond(man);
        bool reached = false;
        switch (man.LimitKind) {
        case TrfMan_Limit_t:
            reached = m.ManTime + half >= man.LimitValue;
            break;
        case TrfMan_Limit_tAbs:
            reached = p.Time + Traffic.TimeOffset + half >= man.LimitValue;
            break;
        case TrfMan_Limit_s:
            reached = m.ManDist >= man.LimitValue;
            break;
        case TrfMan_Limit_sAbs:
            reached = o.sRoad >= man.LimitValue && !m.WrapSAbs;
            break;
        default:
            break;
        }
        if (!reached && !c && !man.InputEnd)
            return;
        m.ManNo = m.ManIdx = m.ManIdx + 1;
        if (m.ManIdx >= m.nMan) {
            Traffic_ManEnd(&o, &p, 0);
            return;
        }
        startMan(o, p);
    }
}

/* Step 20: velocities, accelerations and rates by differences over the update. */
void kinematics(tTrafficObj& o, tTrafficObjPriv& p)
{
    tTrafficMotion& m = *p.Motion;
    if (o.State == TrfState_Hidden) {
        for (int k = 0; k < 3; k++)
            o.v_0[k] = o.a_0[k] = o.v_1[k] = o.a_1[k] = o.rv[k] = o.omega_0[k] = 0;
        return;
    }
    const double g = p.dtUInv;
    o.LongVel = p.PathVel;
    o.LatVel = p.LatVel;
    for (int k = 0; k < 3; k++) {
        o.v_0[k] = (o.t[k] - m.PrevT[k]) * g;
        o.a_0[k] = (o.v_0[k] - m.PrevV0[k]) * g;
        double d = o.r[k] - m.PrevR[k];
        if (d > WrapJump)
            d -= TwoPi;
        else if (d < -WrapJump)
            d += TwoPi;
        o.rv[k] = d * g;
    }
    const double* R = o.Tr2Fr0;
    for (int r = 0; r < 3; r++) {
        o.v_1[r] = R[r] * o.v_0[0] + R[3 + r] * o.v_0[1] + R[6 + r] * o.v_0[2];
        o.a_1[r] = R[r] * o.a_0[0] + R[3 + r] * o.a_0[1] + R[6 + r] * o.a_0[2];
    }
    double cy, sy, cz, sz;
    keptSinCos(m, 0, o.r[1], &sy, &cy);
    keptSinCos(m, 1, o.r[2], &sz, &cz);
    o.omega_0[0] = cy * cz * o.rv[0] - sz * o.rv[1];
    o.omega_0[1] = cy * sz * o.rv[0] + cz * o.rv[1];
    o.omega_0[2] = o.rv[2] - sy * o.rv[0];
    for (int k = 0; k < 3; k++) {
        m.PrevT[k] = o.t[k];
        m.PrevV0[k] = o.v_0[k];
        m.PrevR[k] = o.r[k];
    }
}

/* An update cycle (with interpolation where interp): the part of the step after its
 * scheduling, in a function of its own so that an interpolating cycle, four in five at the
 * default rate, saves and restores none of the registers this part needs. */
[[gnu::noinline]] int updateStep(tTrafficObj& o, tTrafficObjPriv& p, bool interp, const double* ego)
{
    tTrafficMotion& m = *p.Motion;
    p.PathSel.WinKept = 0;   /* the step may change what the route window follows */
    const bool firstUpdate = p.LastUpd == 0;
    p.dtU = p.Time - p.LastUpd;
    p.dtUInv = p.dtU > 0 ? 1 / p.dtU : 0;
    p.LastUpd = p.Time;

    if (o.State == TrfState_FreeMotion) {
        if (Traffic_MoveFree(&o, &p) < 0)
            return -1;
        kinematics(o, p);
        envelope(o, p, ego);
        gcs(o);
        return 0;
    }
    if (p.PathSel.PathMode == 2 && std::fabs(p.PathVel) >= 0.001)
        Traffic_DynPathExtend(&o, &p);

    const double vBefore = p.PathVel, vcBefore = m.v, wcBefore = m.vLat;
    bool visible = true;
    bool standing = false;
    if (!m.Started) {
        double c = 0;
        const bool cond = m.StartCond && UDF_Eval(m.StartCond, &c) == 0 && c != 0;
        if (m.StartCond && !cond && m.ManNo == m.ManIdx) {
            p.PathVel = o.LongVel = m.v = m.vStart = m.ManStart.LongVel = 0;
            standing = true;
        } else if (m.StartCond) {
            if (m.ManNo == m.ManIdx)
                m.ManNo = m.ManIdx = 0;
            else
                m.ManIdx = m.ManNo;
            m.Started = 1;
            recordStart(o, p);
            o.LongVel = m.v = p.PathVel = m.vStart = m.ManStart.LongVel = o.vInit;
            if (m.Man && m.ManIdx >= 0 && m.ManIdx < m.nMan)
                startMan(o, p);
        }
    }
    if (m.Started && !standing) {
        if (!m.Man) {
            p.PathVel = o.vInit;
        } else if (m.ManNo != m.ManIdx) {
            m.ManIdx = m.ManNo;
            /* a number written from outside past the list (or below it) ends the list */
            if (m.ManIdx >= m.nMan || m.ManIdx < 0) {
                m.ManNo = m.ManIdx = m.nMan;
                Traffic_ManEnd(&o, &p, 0);
            } else {
                startMan(o, p);
            }
        }
    }
    const bool current = m.Started && !standing && m.Man && m.ManIdx >= 0 && m.ManIdx < m.nMan &&
                         o.State == TrfState_Moving;
    if (current) {
        tTrafficMan& man = m.Man[m.ManIdx];
        m.ManTime = p.Time - m.ManStart.Time;
        m.ManDist = o.Distance - m.ManStart.Distance;
        m.ManAdv = o.sRoad - m.ManStart.sRoad;
        if (m.ManAdv < 0) {
            const tRU_Route* r = routeOf(p);
            if (r && RouteUtils_IsClosed(r)) {
                m.ManAdv += RouteUtils_GetLength(r);
                m.WrapSAbs = 0;
            }
        }
        bool ok = man.LongInit || longInit(o, p, man);
        if (ok) {
            Traffic_LongDyn(&o, &p, &man);
            ok = man.LatInit || latInit(o, p, man);
        }
        if (ok) {
            latStep(o, p, man);
            m.vSup = supStep(o, p, man, man.LongSup, 1);
            m.wSup = supStep(o, p, man, man.LatSup, 0);
            visible = man.Visib != 0;
            p.PathVel = m.v + m.vSup;
            p.LatVel = m.vLat + m.wSup;
            m.ManExec = m.ManIdx;
            o.tRoad += p.LatVel * p.dtU;
            const int rv = man.RoadEvalST == 0 ? Traffic_MovePath(&o, &p) : Traffic_MoveAbsolute(&o, &p);
            if (rv < 0)
                Traffic_ManEnd(&o, &p, 1);
        }
    }
    if (!current && o.State == TrfState_Moving) {
        m.ManExec = -1;
        o.tRoad += p.LatVel * p.dtU;
        if (Traffic_MovePath(&o, &p) < 0)
            Traffic_ManEnd(&o, &p, 1);
    }

    /* after the move; an object hidden in this update keeps the end treatment's zero
     * accelerations: its speeds were set to 0 by the hiding, not by a deceleration */
    if (o.State != TrfState_Hidden) {
        const double inv = p.dtUInv;
        o.LongAcc = (p.PathVel - vBefore) * inv;
        m.aC = (m.v - vcBefore) * inv;
        m.aLat = (m.vLat - wcBefore) * inv;
    }
    if (p.Lights && m.Man && m.Started) {
        const double v = p.PathVel;
        Lights_SetReverse(p.Lights, v < -0.1);
        const bool autoKind = m.ManIdx >= 0 && m.ManIdx < m.nMan && m.Man[m.ManIdx].LongDyn == TrfMan_Long_auto;
        if (!autoKind)
            Lights_SetBrake(p.Lights, (v > 0 && o.LongAcc < -1) || (v < 0 && o.LongAcc > 1));
        if (std::fabs(v) < 0.1)
            Lights_SetBrake(p.Lights, 1);
    }
    if (o.State != TrfState_Hidden)
        pose(o, p, firstUpdate);
    if (m.Started && m.Man && m.ManIdx >= 0 && m.ManIdx < m.nMan && o.State == TrfState_Moving)
        endCheck(o, p);
    else if (!m.Man && std::fabs(o.vInit) <= 1e-6 && o.State == TrfState_Moving)
        Traffic_ManEnd(&o, &p, 0);
    if (!visible && o.State != TrfState_Hidden) {
        o.t[2] -= 1000;
        if (p.BoundInfo)
            Traffic_BoundInfoUpdate(p.BoundInfo, o.t, o.Tr2Fr0, p.PathSel.xRoad, 5);
    }
    kinematics(o, p);
    if (interp) {
        snapOf(o, m);
        interpolate(o, p, m);
    }
    envelope(o, p, ego);
    gcs(o);
    return 0;
}

} // namespace

void Traffic_SingleTrackStep(const tTrafficMotion* mp, double v, double D, double delta, double* beta, double* r)
{
    const tTrafficMotion& m = *mp;
    /* reverse driving: the forward model at |v| with the yaw rate mirrored */
    const double s = v < 0 ? -1 : 1, va = std::fabs(v);
    const double M = m.Mass, Izz = m.I[2], Cf = m.Cf, Cr = m.Cr, lf = m.lf, lr = m.lr, K = m.Cr_lr_Cf_lf;
    const double J = Cf * lf * lf + Cr * lr * lr;
    const double Dn = Izz * M * va * va + s * va * D * (Izz * (Cf + Cr) + M * J) + D * D * (m.Cf_Cr_L2 + M * va * va * K);
    const double bs = *beta + s * Cf * D * delta / (M * va), rs = *r + s * Cf * lf * D * delta / Izz;
    const double rn = s / Dn * (Izz * va * (s * M * va + (Cf + Cr) * D) * rs + K * D * M * va * va * bs);
    const double bn = s / Dn * (M * va * (s * Izz * va + J * D) * bs + (K - M * va * va) * D * Izz * rs);
    *r = rn;
    *beta = bn;
}

void Traffic_RollStep(double C, double Dm, double I, double F, double D, double* ang, double* rate)
{
    const double N = C * D * D + Dm * D + I;
    const double b = D * F / I;
    const double w0 = *rate;
    *rate = (I * (w0 + b) - C * D * *ang) / N;
    *ang = (*ang * (Dm * D + I) + D * I * (w0 + b)) / N;
}

namespace {

/* Traffic_ObjStep; the cycle's loop over the objects takes it in place of a call an object. m is
 * the object's motion slot, which p.Motion points to (newMotion), taken by its index: its lines
 * are asked for beside the object's and the private record's instead of after the pointer
 * arrives, and each of the three is a miss of the core's cache at 1000 objects. */
int objStep(tTrafficObj& o, tTrafficObjPriv& p, tTrafficMotion& m, double dt, const double* ego)
{
    if (o.State == TrfState_Hidden || o.State == TrfState_Static || !p.Motion)
        return 0;
    if (o.State == TrfState_Moving && m.Standing)
        return 0;
    if (o.MotionKind == TrfMotion_Ball) {
        Traffic_BallStep(&o, &p, dt);
        return 0;
    }
    p.Time += dt;

    bool interp = false;
    if (o.State != TrfState_FreeMotion && p.nCycUpd > 1 && traffic.UnderSampling) {
        interp = true;
        bool only = false;
        if (p.OffsCount < p.nCycleOffset) {
            p.OffsCount++;
            only = true;
        } else if (++p.UpdCount < p.nCycUpd) {
            only = true;
        }
        if (only) {
            interpolate(o, p, m);
            envelope(o, p, ego);
            gcs(o);
            return 0;
        }
        p.UpdCount = 0;
        if (p.AdaptRate) {
            const int N = SimCore.CycPerSec > 0 ? SimCore.CycPerSec : 1;
            const double v = std::fabs(p.PathVel);
            const double T = v > 0 ? 0.1 / v : 100;
            long n = std::lround(std::floor(N * T + 0.5));
            const long lo = N / 200, hi = N / 50;
            if (n > hi)
                n = hi;
            if (n < lo)
                n = lo;
            if (n < 1)
                n = 1;
            p.nCycUpd = static_cast<int32_t>(n);
            p.invN = 1.0 / static_cast<double>(n);
        }
    }
    return updateStep(o, p, interp, ego);
}

} // namespace

int Traffic_ObjStep(int i, double dt)
{
    return objStep(traffic.Objs[i], traffic.ObjsPriv[i], traffic.Motions[i], dt, envelopeEgo());
}

int Traffic_ObjSteps(double dt)
{
    /* the arrays stay where they are for the run: their places are read once */
    tTrafficObj* o = traffic.Objs;
    tTrafficObjPriv* p = traffic.ObjsPriv;
    tTrafficMotion* m = traffic.Motions;
    const double* ego = envelopeEgo();
    for (int i = 0, n = Traffic.nObjs; i < n; i++)
        if (objStep(o[i], p[i], m[i], dt, ego) < 0)
            return -1;
    return 0;
}
