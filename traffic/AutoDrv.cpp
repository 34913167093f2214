/*
 * The autonomous traffic driver: per object a horizon ahead, a follow model fed with the
 * limits, targets and light stop of each evaluation, curve-speed control and the longitudinal
 * vehicle dynamics (LVD) that bound the wanted acceleration by power, friction and resistance.
 *
 * Design notes.
 * - The logic may be under-sampled ("UpdRate"); between two evaluations the result of the
 *   previous one is ramped linearly to the newest, so the acceleration has no steps. The LVD
 *   step runs every cycle.
 * - Everything the step needs is allocated in AutoDrv_New; the step itself allocates nothing.
 */
#include "traffic/AutoDrv.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "traffic/Lights.h"
#include "traffic/TrfFollow.h"
#include "numerics/NumUtil.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "traffic/TrfLight.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr double G = 9.806;
constexpr double NoCap = 11;

tAutoDrv placeholder;   /* the quantities of freed drivers point here */

double sq(double x)
{
    return x * x;
}

double objSlope(const tTrafficObj& o)
{
    /* on the level (z 0 or -0) the arc sine is z itself, without its library call */
    const double z = std::clamp(o.Tr2Fr0[6], -1.0, 1.0);
    return z == 0 ? z : std::asin(z);
}

double friction(const tTrafficObjPriv& p)
{
    return p.Motion && p.Motion->Friction > 0 ? p.Motion->Friction : 1.0;
}

} // namespace

double AutoDrv_ClassLimit(int country, int cls, int speedType, double m)
{
    if (cls <= TrfClass_Car || (speedType != 1 && speedType != 2))
        return 0;
    const bool mw = speedType == 2;
    const bool truck = cls == TrfClass_Truck || cls == TrfClass_TruckSemi;
    const bool van = cls == TrfClass_Van || cls == TrfClass_Caravan;
    double kmh = 0;
    switch (country) {
    case RU_Country_DEU:
        if (cls == TrfClass_Bus)
            kmh = mw ? 80 : 60;
        else if (cls == TrfClass_Coach)
            kmh = mw ? 100 : 80;
        else if (truck)
            kmh = mw ? 80 : (m > 7500 ? 60 : 80);
        else if (van)
            kmh = mw ? (m > 3500 ? 100 : 130) : (m > 3500 ? 80 : 100);
        return kmh / 3.6;
    case RU_Country_FRA:
        if (cls == TrfClass_Bus)
            kmh = 70;
        else if (cls == TrfClass_Coach)
            kmh = mw ? 100 : 90;
        else if (truck)
            kmh = mw ? 90 : (m > 12000 ? 60 : 80);
        else if (van)
            kmh = mw ? (m > 3500 ? 90 : 130) : (m > 3500 ? 80 : 90);
        return kmh / 3.6;
    case RU_Country_GBR:
        if (truck)
            return mw ? (m > 7500 ? 26.666666666666668 : 31.111111111111114)
                      : (m > 7500 ? 17.77777777777778 : 22.22222222222222);
        return mw ? 31.111111111111114 : 22.22222222222222;
    case RU_Country_USA:
        return m > 4530 ? 24.583333333333336 : 0;
    default:
        return 0;
    }
}

namespace {

/* The curve speed (m/s) ahead, -1 inactive. */
double curveSpeed(const tTrafficObj& o, const tTrafficObjPriv& p, tAutoDrv& d, double v, double mu)
{
    d.CPV.AccMax = d.AccMax;
    const tEHorizonReq& q = TrfDetect->Req;
    const int n = q.nPoints;
    if (v < 0.001 || n < 1)
        return -1;
    const double w = std::min(d.AccLatMax, 9.75697 * mu);
    const double ds = d.DesrSpd > 0.1 ? d.DesrSpd : 0.1;
    const double k0 = 0.8 * w / (ds * ds);
    const double Dc = 0.9 * d.CPV.DecMax;
    const double Rmin = p.Motion ? p.Motion->L_sinAngMax : 0;
    const double b = p.ObjectClass > TrfClass_Car ? 0.1 : 1.0;
    double best = 14400;
    const auto point = [&](int i, double k) {
        const double D = EHorizon_Ds(&q, i) - p.CoM2Front;
        if (D < 1 || std::fabs(k) < k0)
            return;
        const double R = std::fabs(1 / k - o.tRoad);
        double alat = w;
        if (Rmin >= 1e-6 && R < Rmin + 5)
            alat = R <= Rmin ? b : b + (w - b) / 5 * (R - Rmin);
        const double C = R < 10 ? 1 : R > 100 ? 0 : (100 - R) / 90;
        const double Dp = D - std::fabs(2 / Dc) * v * C;
        const double v2 = 2 * std::fabs(Dc) * std::max(0.0, Dp) + alat * R;
        best = std::min(best, v2);
    };
    /* The points within 1 m of the front come first (ds ascends) and count as little as those
     * that curve less than k0; the first and the last point take their own curvature, the
     * others the one smoothed over their neighbours, as the horizon keeps it. */
    const double* curv = q.Pts->Curv;
    const double* mean = q.Pts->CurvMean3;
    const int last = n - 1;
    int i = 0;
    while (i < n && EHorizon_Ds(&q, i) - p.CoM2Front < 1)
        i++;
    if (i == 0) {
        point(0, curv[0]);
        i = 1;
    }
    /* a block of the ring whose bound lies below k0 holds no point that counts: the points up
     * to the last are walked by the blocks that hold them */
    constexpr int B = EHORIZON_CURV_BLOCK;
    const int first = q.Pts->CurvBlockFirst;   /* the first point's slot */
    const bool toLast = i <= last && last > 0;
    if (i < last) {
        /* the walk over the bounds goes by their address alone: most blocks are passed over */
        const double* const bound = q.Pts->CurvBlockMax;
        for (const double *at = bound + (first + i) / B, *end = bound + (first + last - 1) / B; at <= end; at++) {
            if (*at < k0)
                continue;
            const int blk = static_cast<int>(at - bound);
            const int hi = std::min(last, (blk + 1) * B - first);
            for (int j = std::max(i, blk * B - first); j < hi; j++)
                if (!(std::fabs(mean[j]) < k0))
                    point(j, mean[j]);
        }
    }
    if (toLast)
        point(last, curv[last]);
    double m = std::sqrt(best);
    if (d.DesrSpd > m) {
        const double du = d.UpdInterval > 0 ? d.UpdInterval : p.dtU;
        m = std::min(m, d.CPV.vTrg_raw + 1.5 * d.AccMax * du);
    }
    return std::max(std::min(m, 120.0), d.CPV.vMin);
}

/* AutoDrv_LVDLimits, inline in the step that runs it every cycle */
inline void lvdLimits(tAutoDrv& d, double v, double th, double mu, double ay, bool circle)
{
    double s, c;
    Num_SinCosApprox(th, &s, &c);
    const double W = d.LVD.W, mi = d.LVD.mInv;
    const double Fd = std::min(d.LVD.Pmax / std::max(std::fabs(v), 0.1), d.LVD.fx * mu * W * c);
    d.LVD.AxMax = (Fd - W * s - d.LVD.cAir * v * v) * mi;
    const double R = d.LVD.c0 + d.LVD.c1 * v + d.LVD.c2 * v * v;
    d.LVD.AxMin = (-mu * W * c - W * s - R) * mi;
    d.LVD.AxDrag = -(W * s + R) * mi;
    if (circle) {
        const double amu = G * mu;
        const double ayc = std::fabs(ay) <= amu ? ay : amu;
        d.LVD.AxMax = std::min(d.LVD.AxMax, std::sqrt(amu * amu - ayc * ayc));
    }
}

void lvdStep(tAutoDrv& d, const tTrafficObj& o, const tTrafficObjPriv& p, double mu, double dt)
{
    const double ay = p.Motion ? p.Motion->aLat : 0;
    lvdLimits(d, o.LongVel, objSlope(o), mu, ay, true);
    double u = d.AxTgt;
    if (!std::isfinite(u))
        u = d.LVD.AxMin;
    u = u < d.LVD.AxMin ? d.LVD.AxMin : std::min(u, d.LVD.AxMax);
    const double t1 = d.LVD.PT2_t1, t2 = d.LVD.PT2_t2;
    const double a = d.LVD.a + d.LVD.ad * dt;
    d.LVD.ad += dt / (t1 * t2 + dt) * (u - d.LVD.a - (t1 + t2) * d.LVD.ad);
    d.LVD.a = a;
    d.AxTgt = a;
}

void turnIndicator(const tTrafficObj& o, const tTrafficObjPriv& p, tAutoDrv& d, double v)
{
    tTrafficMotion& m = *p.Motion;
    int& req = m.TurnReq;
    if (req == 0) {
        if (o.onJunction || !(std::max(20.0, 3.6 * v * 0.7) > o.s2nextJunc))
            return;
        tRoad* road = Env.Road;
        const tTrafficPathSel& sel = p.PathSel;
        for (int k = 0; k < sel.nDynPath; k++) {
            const int id = sel.DynPathIds[k];
            const int rl = RoadGetPathTrajRefLine(road, id);   /* only connections on a junction have one */
            if (rl >= 0) {
                double back = 0, len = 0, d0[2], d1[2];
                if (RoadGetPathDistances(road, id, 0, &back, &len) != 0 || RoadGetObjectDirVec(road, rl, 0, d0) != 0 ||
                    RoadGetObjectDirVec(road, rl, len, d1) != 0)
                    break;
                if (d0[0] * d1[0] + d0[1] * d1[1] < 0.71)
                    req = d0[0] * d1[1] - d0[1] * d1[0] > 0 ? 1 : -1;
                break;
            }
            if (RoadGetObjectType(road, id) == 1004)
                break;
        }
    } else if (req == 1 || req == -1) {
        if (o.onJunction)
            d.TurnIndHold = 1;
        else if (d.TurnIndHold && o.s2lastJunc - p.Fr12CoM > 5) {
            d.TurnIndHold = 0;
            req = 0;
        }
    } else {
        req = 0;
    }
}

/* AutoDrv_TrafficLight, inline in the driver's update */
inline void trafficLight(tAutoDrv& d, const tEHorizonReq* q, double v, double front)
{
    d.Follow.TLId = -1;
    d.Follow.dDist2TL = -1;
    const int was = d.TLStopping;
    d.TLStopping = 0;
    if (q->nLights < 1)
        return;
    const double dl = q->Lights[0].ds - front;
    const int li = q->Lights[0].Idx;
    if (!(dl < d.DistPreview) || li < 0 || li >= TrfLight.nLights)
        return;
    const unsigned st = TrfLight.Lights[li].State;
    const double stop = std::max(0.01, dl);
    /* An object that began to stop for this light keeps stopping while it is not green: its
     * braking shortens the time to the line, which must not let a yellow stop counting. A red
     * light stops an object that can still stop before the line within its deceleration
     * limit; one that cannot goes on. */
    const bool stopping = was == li + 1 && st >= 2 && !(dl < -1);
    const double dec = std::fabs(d.DecMax);
    bool counts = false;
    if (stopping)
        counts = true;
    else if (st == 2)
        counts = v != 0 && stop / v >= 2;
    else if (st == 3)
        counts = !(dl < -1) && (dec > 0 ? v * v / (2 * dec) <= stop : true);
    else if (st >= 4)
        counts = true;
    d.TLStopping = counts && st >= 2 ? li + 1 : 0;
    if (counts) {
        d.Follow.TLId = TrfLight.Lights[li].CtrlObjId;
        d.Follow.dDist2TL = stop;
    }
}

} // namespace

void AutoDrv_TrafficLight(tAutoDrv* dp, const tEHorizonReq* q, double v, double front)
{
    trafficLight(*dp, q, v, front);
}

void AutoDrv_SpeedLimits(tAutoDrv* dp, const tEHorizonReq* q, double front)
{
    tAutoDrv& d = *dp;
    const int nl = std::clamp<int>(q->nSpeed, 0, 3);
    /* the first limit is passed once the second lies behind the front */
    const int first = nl >= 2 && q->SpeedReg[1].ds - front < 0 ? 1 : 0;
    const int n = nl - first;
    for (int k = 0; k < n; k++) {
        d.Follow.SpeedLim[k].v = q->SpeedReg[first + k].v;
        d.Follow.SpeedLim[k].ds = q->SpeedReg[first + k].ds - front;
    }
    d.Follow.nSpeedLim = n;
    d.VelSign_vTrg = n > 0 && d.Follow.SpeedLim[0].v > 0 ? d.Follow.SpeedLim[0].v : -1;
}

int AutoDrv_BrakeLamp(const tAutoDrv* d, double v)
{
    return d->AxTgt < d->LVD.AxDrag || (d->AxTgt < 0 && v < 1.3888888888888888);
}

void AutoDrv_LVDLimits(tAutoDrv* d, double v, double th, double mu, double ay, int circle)
{
    lvdLimits(*d, v, th, mu, ay, circle != 0);
}

int AutoDrv_New(tInfo* inf, int i, const char* prefix, double mass)
{
    if (i < 0 || i >= Traffic.nObjs)
        return -1;
    tTrafficObjPriv& p = traffic.ObjsPriv[i];
    tAutoDrv* d = p.AutoDrv;
    if (!d)
        return -1;
    const std::string ad = std::string(prefix) + "AutoDrv.";
    const std::string lvd = std::string(prefix) + "LVD.";
    auto req = [&](const std::string& k) { return iGetDouble(inf, k.c_str()); };
    auto def = [&](const std::string& k, double v) { return iGetDoubleDef(inf, k.c_str(), v); };
    /* required keys that are missing count as errors of the parameter layer */
    const int nErr0 = iGetErrorCount() + Log_nError;
    const double m = mass > 0 ? mass : 1500;
    d->Mass = m;
    d->LVD.mInv = 1 / m;
    d->LVD.W = m * G;
    d->LVD.Pmax = req(lvd + "Pmax") * 1000;
    d->LVD.fx = std::min(1.0, req(lvd + "AxMax") * m / (G * m));
    const double vMaxKmh = req(lvd + "vMax");
    /* a top speed not above 0 makes the air and resistance terms infinite */
    if (!(vMaxKmh > 0)) {
        LogErrF(EC_Init, "Traffic object %d: '%svMax' must be above 0", i, lvd.c_str());
        return -1;
    }
    const double vMax = vMaxKmh / 3.6;
    d->LVD.cAir = d->LVD.Pmax / (vMax * vMax * vMax);
    d->LVD.tBuildUp = req(lvd + "tBuildUp");
    d->LVD.PT2_t1 = def(lvd + "PT2_t1", 0.005 * d->LVD.tBuildUp);
    d->LVD.PT2_t2 = def(lvd + "PT2_t2", 0.625 * d->LVD.tBuildUp);
    d->LVD.c0 = def(lvd + "ResistFrc.c0", 0.4 * m);
    d->LVD.c1 = def(lvd + "ResistFrc.c1", 0);
    d->LVD.c2 = def(lvd + "ResistFrc.c2", d->LVD.cAir - d->LVD.c0 / (vMax * vMax) - d->LVD.c1 / vMax);

    const int rate = iGetInt(inf, (ad + "UpdRate").c_str());
    d->UpdInterval = rate > 0 ? std::max(1.0 / rate, p.dtUpd > 0 ? p.dtUpd : SimCore.DeltaT) : -1;
    const double dtF = d->UpdInterval > 0 ? d->UpdInterval : (p.dtUpd > 0 ? p.dtUpd : SimCore.DeltaT);
    if (TrfFollow_New(inf, i, &d->Follow, ad.c_str(), dtF) != 0)
        return -1;
    d->AccMax = d->Follow.AccMax;
    d->DecMax = d->Follow.DecMax;
    d->DecComf = d->Follow.DecComf;
    d->DistPreview = d->Follow.DistPreview;
    /* the follow models' New reports no lateral-speed factor */
    d->LatVelFac = 0;

    d->AccLatMax = req(ad + "AccLatMax");
    d->DistPreviewMin = def(ad + "DistPreviewMin", 10);
    d->ModeMask = iGetIntDef(inf, (ad + "ModeMask").c_str(), 1);
    d->Cautious = std::clamp(req(ad + "Cautious"), 0.0, 1.0);
    if (iGetErrorCount() + Log_nError != nErr0)
        return -1;
    const double cp = def(ad + "CPV.p", 2.2);
    d->CPV.PCtrlSpd = def(ad + "CPV.PCtrlSpd", cp);
    d->CPV.ICtrlSpd = def(ad + "CPV.ICtrlSpd", 0.6);
    d->CPV.sBuildUp = def(ad + "CPV.sBuildUp", 3);
    const double axMin = def(ad + "CPV.AxMin", -2);
    d->CPV.DecMax = -std::fabs(def(ad + "CPV.DecMax", axMin));
    d->CPV.DecMax09 = 0.9 * d->CPV.DecMax;
    d->CPV.vMin = def(ad + "CPV.vMin", 10) / 3.6;
    d->CPV.Filt = d->CPV.vTrg_raw = 120;
    d->VelSign_vTrg = d->dDist = d->Follow.dDist2TL = -1;
    d->TrgId = d->Follow.TLId = d->PathOL.TrgId = -1;
    d->CollisionWithId = -1;

    tEHorizonCfg cfg{};
    cfg.Mode = p.PathSel.PathMode;
    cfg.RouteId = p.PathSel.RouteObjId;
    cfg.Flags = EHORIZON_CURV | EHORIZON_TRFLIGHTS | EHORIZON_SPEEDLIMITS;
    cfg.MaxNewPoints = 5;
    cfg.Spacing = 2;
    cfg.Length = d->DistPreview + p.CoM2Front;
    char name[48];
    std::snprintf(name, sizeof name, "Traffic %d AutoDrv", i);
    d->Horizon = EHorizon_New(&cfg, name);
    if (!d->Horizon)
        return -1;
    d->VelLim4ObjClass = iGetIntDef(inf, (ad + "VelLim4ObjClass").c_str(), 1);
    return 0;
}

void AutoDrv_Delete(tAutoDrv* d)
{
    if (!d)
        return;
    EHorizon_Delete(d->Horizon);
    TrfFollow_Delete(&d->Follow);
    *d = tAutoDrv{};   /* the object's slot of traffic.Drivers */
}

void AutoDrv_DeclQuants(int i, int dummy)
{
    if (i < 0 || i >= Traffic.nObjs || !traffic.ObjsPriv[i].AutoDrv)
        return;
    tAutoDrv& d = dummy ? placeholder : *traffic.ObjsPriv[i].AutoDrv;
    tDDictPrefix* pfx = DDictPrefixNew("Traffic.%s.AutoDrv.", traffic.Objs[i].Name);
    DDefDouble4(pfx, "AxTgt", "m/s^2", &d.AxTgt, DVA_None);
    DDefDouble4(pfx, "DesrSpd", "m/s", &d.DesrSpd, DVA_IO_In);
    if (SimParam_IsAddQuant("Traffic-AutoDrv")) {
        DDefDouble(pfx, "dDist2TL", "m", &d.Follow.dDist2TL, DVA_None);
        DDefDouble(pfx, "dDist", "m", &d.dDist, DVA_None);
        DDefDouble(pfx, "VelSign.vTrg", "m/s", &d.VelSign_vTrg, DVA_None);
        DDefDouble(pfx, "CPV.vTrg", "m/s", &d.CPV.vTrg, DVA_None);
        DDefDouble(pfx, "CPV.vTrg_raw", "m/s", &d.CPV.vTrg_raw, DVA_None);
        DDefDouble(pfx, "CPV.AxTgt", "m/s^2", &d.CPV.AxTgt, DVA_None);
        DDefInt(pfx, "TrgId", "", &d.TrgId, DVA_None);
        DDefInt(pfx, "CollisionWithId", "", &d.CollisionWithId, DVA_None);
        DDefInt(pfx, "EH_nRoadEval", "", &d.EH_nRoadEval, DVA_None);
        DDefInt(pfx, "EH_nP", "", &d.EH_nP, DVA_None);
        DDefDouble(pfx, "range", "m", &d.range, DVA_None);
        DDefInt(pfx, "PathOL.State", "", &d.PathOL.State, DVA_None);
        DDefInt(pfx, "PathOL.TrgId", "", &d.PathOL.TrgId, DVA_None);
        DDefDouble(pfx, "PathOL.s2Ref", "m", &d.PathOL.s2Ref, DVA_None);
        DDefDouble(pfx, "PathOL.vTrgRef", "m/s", &d.PathOL.vTrgRef, DVA_None);
        DDictPrefixSet(pfx, "Traffic.%s.LVD.", traffic.Objs[i].Name);
        DDefDouble(pfx, "AxMin", "m/s^2", &d.LVD.AxMin, DVA_None);
        DDefDouble(pfx, "AxMax", "m/s^2", &d.LVD.AxMax, DVA_None);
        DDefDouble(pfx, "AxDrag", "m/s^2", &d.LVD.AxDrag, DVA_None);
    }
    DDictPrefixDelete(pfx);
}

void AutoDrv_SetRoute(tTrafficObj*, tTrafficObjPriv* priv)
{
    if (!priv || !priv->AutoDrv)
        return;
    priv->AutoDrv->PathOL.State = 0;
    EHorizon_SetRoute(priv->AutoDrv->Horizon, priv->PathSel.PathMode, priv->PathSel.RouteObjId);
}

void AutoDrv_Reset(tTrafficObj* obj, tTrafficObjPriv* priv)
{
    if (!priv || !priv->AutoDrv)
        return;
    tAutoDrv& d = *priv->AutoDrv;
    d.VelSign_vTrg = d.dDist = d.Follow.dDist2TL = -1;
    d.TLStopping = 0;
    d.Follow.nTargets = 0;
    d.TrgId = d.Follow.TLId = -1;
    d.AxTgt = d.tSinceUpd = d.AxStart = d.AxNext = d.AxSlope = d.CPV.Int = 0;
    d.CPV.Filt = d.CPV.vTrg_raw = 120;
    AutoDrv_LVDLimits(&d, obj->LongVel, objSlope(*obj), friction(*priv), 0, 0);
    d.LVD.a = d.LVD.ad = 0;
    TrfFollow_Update(obj, &d.Follow);
    if (priv->Lights && priv->Motion)
        priv->Motion->MergeReq = 0;
}

void AutoDrv_FindCandidates(const tTrafficObj* obj, const tAutoDrv* dp, int scan)
{
    tTrfDetect& r = *TrfDetect;
    const tTrafficObj& o = *obj;
    const tAutoDrv& d = *dp;
    r.nCand = 0;
    auto consider = [&](tTrafficBoundInfo* b, int idx) {
        if (!b || r.nCand >= r.Capacity)
            return;
        const double dx = b->Q[0] - d.Front[0], dy = b->Q[1] - d.Front[1], dz = b->Q[2] - d.Front[2];
        if (std::fabs(dx) > 500 || std::fabs(dy) > 500)
            return;
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (d2 > sq(b->Radius + d.range))
            return;
        const double* ex = &o.Tr2Fr0[0];
        bool ahead = false;
        for (int k = 0; k < 4 && !ahead; k++) {
            const double* P = b->Pnt[k].P;
            ahead = (P[0] - d.Front[0]) * ex[0] + (P[1] - d.Front[1]) * ex[3] + (P[2] - d.Front[2]) * ex[6] >= 0.1;
        }
        if (!ahead)
            return;
        r.Cand[r.nCand++] = {b, d2, idx};
    };
    auto object = [&](int k) {
        if (k == o.ObjNo || traffic.Objs[k].State == TrfState_Hidden || !traffic.ObjsPriv[k].BoundInfo)
            return;
        const tTrafficObj& c = traffic.Objs[k];
        /* on the horizon: its link or junction is covered */
        bool on = false;
        if (c.onJunction) {
            for (int q = 0; q < r.nJuncs && !on; q++)
                on = r.JuncIds[q] == c.JuncObjId;
        } else {
            for (int q = 0; q < r.nLinks && !on; q++)
                on = r.LinkIds[q] == c.LinkObjId;
            for (int q = 0; q < r.nJuncs && !on; q++)
                on = (c.s2nextJunc < traffic.ObjsPriv[k].CoM2Front && r.JuncIds[q] == c.nextJuncObjId) ||
                     (c.s2lastJunc < traffic.ObjsPriv[k].Fr12CoM && r.JuncIds[q] == c.JuncObjId);
        }
        if (on)
            consider(traffic.ObjsPriv[k].BoundInfo, k);
    };
    for (int k = 0; k < 3; k++)
        consider(traffic.Ego[k].BoundInfo, Traffic.nObjs);
    if (scan) {
        for (int k = 0; k < Traffic.nObjs; k++)
            object(k);
        return;
    }
    /* A candidate's point lies within 500 m and within its radius plus the range in x and y (1 m
     * more against rounding; a range below the radius still accepts its excess); the grid gives
     * those objects in its own order, and the ones taken are put in index order, as the scan
     * meets them. */
    const double reach = std::min(500.0, TrfDetect_GridMaxRadius() + std::fabs(d.range)) + 1;
    const int32_t* near = nullptr;
    /* On the level (the own x axis a unit vector without height) the ahead test below is one of
     * the ground plane, so the grid leaves out the objects whose corners cannot pass it. */
    const double* ex = &o.Tr2Fr0[0];
    const double dir[2] = {ex[0], ex[3]};
    const bool level = ex[6] == 0 && ex[0] * ex[0] + ex[3] * ex[3] <= 1 + 1e-9;
    const int n = level ? TrfDetect_GridNearAhead(d.Front, reach, dir, &near)
                             : TrfDetect_GridNear(d.Front, reach, &near);
    const int first = r.nCand;
    for (int j = 0; j < n; j++)
        object(near[j]);
    /* Usually one to three, sorted by insertion; a crowd goes to the library sort. */
    tTrfDetectCand* c = r.Cand + first;
    const int m = r.nCand - first;
    const auto before = [](const tTrfDetectCand& a, const tTrfDetectCand& b) {
        return a.Bound->GridSlot < b.Bound->GridSlot;
    };
    if (m > 32) {
        std::sort(c, c + m, before);
        return;
    }
    for (int k = 1; k < m; k++) {
        const tTrfDetectCand v = c[k];
        int j = k;
        for (; j > 0 && before(v, c[j - 1]); j--)
            c[j] = c[j - 1];
        c[j] = v;
    }
}

double AutoDrv_Calc(tTrafficObj* obj, tTrafficObjPriv* priv, double dt)
{
    tAutoDrv* dp = priv ? priv->AutoDrv : nullptr;
    if (!dp || !TrfDetect)
        return 0;
    tAutoDrv& d = *dp;
    tTrafficObj& o = *obj;
    tTrafficObjPriv& p = *priv;
    const double v = o.LongVel;
    const double mu = friction(p);   /* the curve speed's and the LVD's */

    bool logic = true;
    double Dt = dt;
    if (d.UpdInterval > 0) {
        d.tSinceUpd += dt;
        if (d.tSinceUpd < d.UpdInterval - 1e-6) {
            logic = false;
            d.AxTgt = d.AxStart + d.tSinceUpd * d.AxSlope;
        } else {
            Dt = d.tSinceUpd;
            d.tSinceUpd = 0;
        }
    }
    if (logic) {
        d.dtLogic = Dt;
        /* 2. geometry, from the pose read before the first store (the driver's record could
         * otherwise be the object's, and the compiler tests that at every step) */
        const double L = o.Length, sRoad = o.sRoad;
        const double front[3] = {o.t[0] + L * o.Tr2Fr0[0], o.t[1] + L * o.Tr2Fr0[3], o.t[2] + L * o.Tr2Fr0[6]};
        const double sFront = sRoad + p.CoM2Front, sRear = sRoad - p.Fr12CoM;
        d.Front[0] = front[0];
        d.Front[1] = front[1];
        d.Front[2] = front[2];
        d.sFront = sFront;
        d.sRear = sRear;
        /* 3. range */
        double e = TrfFollow_GetDesiredDist(&o, &d.Follow, 1, v, v);
        e = std::max(e, v * v / (2 * std::fabs(d.DecMax)) + 2 * std::fabs(v));
        e = std::max(e, v * v / (2 * std::fabs(d.CPV.DecMax09)) + 2 * std::fabs(v));
        if (d.TrgId >= 0)
            e = std::max(e, d.dDist + 1);
        d.range = e < d.DistPreviewMin ? d.DistPreviewMin : std::min(d.DistPreview, e);
        /* 4. horizon */
        TrfDetect_FillReq(&o, &p, d.range);
        if (EHorizon_Update(d.Horizon, &TrfDetect->Req) != 0)
            return d.DecComf;
        tTrfDetect& r = *TrfDetect;
        /* 5. covered links and junctions */
        d.EH_nRoadEval = EHorizon_GetNPoints(d.Horizon);
        d.EH_nP = r.Req.nPoints;
        /* the horizon's runs on one link or junction: an id is listed at its first run's first
         * point (the counts kept apart from the record, which the lists' stores could be) */
        const int nRuns = r.Req.nRuns;
        int nLinks = 0, nJuncs = 0;
        const auto listed = [](const int32_t* ids, int n, int id) {
            for (int q = 0; q < n; q++)
                if (ids[q] == id)
                    return true;
            return false;
        };
        for (int k = 0; k < nRuns; k++) {
            const tEHorizonRun& run = r.Req.Runs[k];
            const int id = run.ObjId;
            if (run.OnJunction != 0) {
                if (!listed(r.JuncIds, nJuncs, id) && nJuncs < TRFDETECT_MAX_IDS) {
                    r.JuncIds[nJuncs] = id;
                    r.JuncFirstPoint[nJuncs] = run.First;
                    nJuncs++;
                }
            } else if (!listed(r.LinkIds, nLinks, id) && nLinks < TRFDETECT_MAX_IDS) {
                r.LinkIds[nLinks] = id;
                r.LinkFirstPoint[nLinks] = run.First;
                r.LinkLastPoint[nLinks] = (k + 1 < nRuns ? r.Req.Runs[k + 1].First : r.Req.nPoints) - 1;
                nLinks++;
            }
        }
        r.nLinks = nLinks;
        r.nJuncs = nJuncs;
        /* 6. candidates: the ego parts, then the other objects */
        AutoDrv_FindCandidates(&o, &d, 0);
        /* 7. curve speed */
        double capCurve = NoCap;
        const double raw = curveSpeed(o, p, d, v, mu);
        d.CPV.vTrg_raw = raw;
        if (raw > 0) {
            const double ds = o.Distance - d.CPV.sStamp;
            d.CPV.Filt += (raw - d.CPV.Filt) * ds / (d.CPV.sBuildUp + ds);
            d.CPV.vTrg = d.CPV.Filt;
            const double err = d.CPV.vTrg - v;
            double F;
            if (std::fabs(err) < 1.388) {
                d.CPV.Int += err;
                F = d.CPV.ICtrlSpd * d.CPV.Int * Dt + d.CPV.PCtrlSpd * err;
                if (F < d.CPV.DecMax || F > d.CPV.AccMax)
                    d.CPV.Int -= err;
            } else {
                d.CPV.Int = 0;
                F = d.CPV.PCtrlSpd * err;
            }
            d.CPV.AxTgt = std::clamp(F, d.CPV.DecMax, std::max(d.CPV.DecMax, d.CPV.AccMax));
            capCurve = std::min(d.CPV.AxTgt, NoCap);
        } else {
            d.CPV.Filt = d.CPV.vTrg_raw = 120;
            d.CPV.AxTgt = 0;
            d.CPV.Int = 0;
        }
        d.CPV.sStamp = o.Distance;
        /* 8. traffic light, 9. speed limits */
        trafficLight(d, &r.Req, v, p.CoM2Front);
        AutoDrv_SpeedLimits(&d, &r.Req, p.CoM2Front);
        /* 10. object-class limit */
        if (d.VelLim4ObjClass && p.ObjectClass > TrfClass_Car) {
            const int type = RoadGetObjectSpeedType(Env.Road, o.onJunction ? o.JuncObjId : o.LinkObjId);
            const double g = AutoDrv_ClassLimit(RouteUtils_GetCountry(), p.ObjectClass, type, d.Mass);
            if (g > 0) {
                if (d.Follow.nSpeedLim > 0)
                    d.Follow.SpeedLim[0].v = d.Follow.SpeedLim[0].v > 0 ? std::min(g, d.Follow.SpeedLim[0].v) : g;
                else {
                    d.Follow.nSpeedLim = 1;
                    d.Follow.SpeedLim[0].v = g;
                }
            }
        }
        /* 11. caps */
        double a = AutoDrv_TargetsAhead(&o, &p, &d);
        a = std::min(a, capCurve);
        a = std::min(a, AutoDrv_Merge(&o, &p, &d));
        /* 12. turn indicator */
        if (p.Lights && p.Motion)
            turnIndicator(o, p, d, v);
        /* 13. follow model */
        d.Follow.DesrSpd = d.DesrSpd;
        double u = TrfFollow_Calc(&o, &d.Follow, Dt, a);
        if (!std::isfinite(u))
            u = NoCap;
        d.AxTgt = u;
        if (d.UpdInterval > 0) {
            d.AxStart = d.AxNext;
            d.AxNext = u;
            d.AxTgt = d.AxStart;
            d.AxSlope = (u - d.AxStart) / d.UpdInterval;
        }
        /* 14. indicator */
        if (p.Lights && p.Motion) {
            const tTrafficMotion& m = *p.Motion;
            const int s = m.ForcedInd != 0 ? m.ForcedInd
                                           : (m.MergeReq + m.TurnReq > 0) - (m.MergeReq + m.TurnReq < 0);
            if (s != Lights_GetIndicator(p.Lights))
                Lights_SetIndicator(p.Lights, s);
        }
    }
    d.AxCmd = d.AxTgt;
    /* 15. LVD */
    lvdStep(d, o, p, mu, dt);
    /* 16. brake light */
    if (p.Lights)
        Lights_SetBrake(p.Lights, AutoDrv_BrakeLamp(&d, v));
    return d.AxTgt;
}
