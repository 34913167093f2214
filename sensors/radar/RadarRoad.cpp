/*
 * Radar road context: the lanes beside the sensor and the road-border distances, the obstacle
 * probability (is the object in the vehicle's predicted corridor), ghost targets that cars and
 * trucks produce by reflection at road limits (guard rails), and random false targets. Ghosts
 * and false targets exist only with FalsePosActive.
 */
#include "sensors/radar/radarInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "road/Road.h"
#include "sensors/Surrounding.h"
#include "traffic/Traffic.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

/* horizontal global vector to sensor axes */
void toSensor2(const tRadarSensor* s, const double g[3], double out[3])
{
    // Multiplies by the transposed matrix, which inverts a rotation. The result is written while g
    // is still being read, so out must not be the same array as g.
    for (int i = 0; i < 3; i++)
        out[i] = s->Tr2Glob[0][i] * g[0] + s->Tr2Glob[1][i] * g[1] + s->Tr2Glob[2][i] * g[2];
}

/* turn of the sensor point: signed radius (0 or 1e10 straight), lateral acceleration and the
 * turn centre in sensor coordinates */
struct Turn {
    // R and alat are positive for a turn to the left; the centre is relative to the sensor.
    double R, alat, xc, yc;
    bool straight;
};

// Derives the turn from the sensor point's horizontal velocity and acceleration. Below 1 m/s the
// direction of travel is too weak a basis, so the caller's straightR takes the place of the
// radius.
Turn turnOf(const tRadarSensor* s, double straightR)
{
    Turn t{};
    const double* v = s->Mount.Vel_0;
    const double* a = s->Mount.Acc_0;
    const double v2 = v[0] * v[0] + v[1] * v[1];
    t.straight = v2 < 1;
    if (v2 > 0) {
        const double vn = std::sqrt(v2);
        const double n[3] = {-v[1] / vn, v[0] / vn, 0};
        t.alat = a[0] * n[0] + a[1] * n[1];
        // At 20 m/s and 2 m/s^2 to the left the radius is 400 / 2 = 200 m. The small term avoids a
        // division by zero and has the sign of alat, so it cannot flip the turn.
        t.R = t.straight ? straightR : v2 / (t.alat + (t.alat < 0 ? -1e-7 : 1e-7));
        const double c[3] = {n[0] * t.R, n[1] * t.R, 0};
        double cs[3];
        toSensor2(s, c, cs);
        t.xc = cs[0];
        t.yc = cs[1];
    } else {
        t.R = straightR;
    }
    return t;
}

bool inCorridor(const tRadarSensor* s, const tRadarObj* o, double l, double r)
{
    if (std::fabs(s->Mount.Acc_0[1]) < 0.01)
        return -r < o->Meas.DistY && o->Meas.DistY < l;
    const Turn t = turnOf(s, 1e10);
    // The distance from the turn centre carries the sign of the turn, to be comparable with R. For
    // R = 200, l = 5 and r = 4 the corridor runs from 194.5 to 204.5.
    const double f = (t.alat < 0 ? -1 : 1) * std::hypot(o->Centre.s[0] - t.xc, o->Centre.s[1] - t.yc);
    return t.R - l - 0.5 <= f && f <= t.R + r + 0.5;
}

int evalLimits(tRoadEvalHandle* h, const double p[3], double hx, double hy, tRoadGeoEvalLocalOut* out)
{
    // A missing handle counts as a failed evaluation, so callers need only one test. A zero
    // heading falls back to the global x axis.
    if (h == nullptr)
        return -1;
    const double n = std::hypot(hx, hy);
    tRoadGeoEvalLocalIn in{p[0], p[1], p[2], n > 0 ? hx / n : 1, n > 0 ? hy / n : 0};
    return RoadGeoEvalLocal(h, &in, out);
}

/* does candidate q block the path from A to the reflection point P (x-y plane)? */
bool blocks(const tRadarObj* q, const double A[3], const double P[3])
{
    const double dx = P[0] - A[0], dy = P[1] - A[1];
    const double qx = q->Centre.g[0] - A[0], qy = q->Centre.g[1] - A[1];
    const double len = std::hypot(dx, dy);
    // An object farther from A than P is, or behind A, cannot block; the zero length is caught
    // here before the division by len.
    if (std::hypot(qx, qy) > len || qx * dx + qy * dy < 0 || len <= 0)
        return false;
    const double perp = std::fabs(qx * dy - qy * dx) / len;
    // The offset from the path is cut to whole metres before the comparison: 4.9 m becomes 4 and
    // still blocks for an object 4.5 m long, 5.0 m does not.
    const double whole = std::trunc(perp);
    return whole < q->Meas.Width || whole < q->Meas.Length;
}

} // namespace

void Radar_SkinLimits(double* yL, double* yR)
{
    // Taking the larger and smaller of the two y values makes the result independent of the order
    // in which the skin stores its corners.
    const double* sk = Vehicle.OuterSkin;
    *yL = std::max(sk[1], sk[4]) + 0.12;
    *yR = std::min(sk[1], sk[4]) - 0.12;
}

double Radar_GhostProb(double e, double dist)
{
    // Falls linearly with both distances: e = 5 and dist = 50 give 0.8 * 0.5 = 0.4. Beyond 25 m
    // and 100 m both factors would be negative and their product positive, so the caller has to
    // check the limits first.
    return (25 - e) / 25 * (100 - dist) / 100;
}

void Radar_Lanes(tRadarSensor* s, tRadarSensorPriv* p)
{
    const double* S = s->Mount.Pos_0;
    tRoadGeoEvalLanesIn in{S[0], S[1], S[2] - s->Mount.pos[2], p->Bore[0], p->Bore[1]};
    tRoadGeoEvalLanesOut out;
    // The counts are cleared before the evaluation, so a failure yields no lanes, while the border
    // distances keep their last values.
    s->nLanesL = s->nLanesR = 0;
    if (p->RoadLanes == nullptr || RoadGeoEvalLanes(p->RoadLanes, nullptr, &in, &out) < 0)
        return;
    s->DistToLeftBorder = out.Border[0];
    s->DistToRightBorder = out.Border[1];
    const int m = out.LaneIdx;
    if (m < 0)
        return;
    /* the sensor's own list counts outwards from the reference line: in the right list the
     * lanes up to the sensor's lie on its left, in the left list on its right */
    const bool right = out.LaneSide == 1;
    const tRoadGeoEvalLane* lanes = right ? out.Right : out.Left;
    const int n = std::min<int>(right ? out.nRight : out.nLeft, ROAD_EVAL_MAX_LANES);
    for (int i = 0; i < n; i++) {
        if (lanes[i].Type != 0 || lanes[i].Width < 1.5)
            continue;
        // The sensor's own lane m is counted too. With three usable lanes and m = 1, the right
        // list gives 2 left and 1 right, the left list 1 left and 2 right.
        if ((i <= m) == right)
            s->nLanesL++;
        else
            s->nLanesR++;
    }
}

void Radar_ObstProb(tRadarSensor* s, tRadarSensorPriv* p)
{
    double yL, yR;
    Radar_SkinLimits(&yL, &yR);
    // With 0 as the straight radius, the limits C and D below reduce to the skin limits plus 0.3
    // m.
    const Turn t = turnOf(s, 0);
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* o = p->ObjList[c];
        if (!o->Visible)
            continue;
        double wmin = 1e300, wmax = -1e300;
        for (int k = 0; k < 4; k++) {
            const double* q = o->Pt[k].s;
            const double w = t.straight ? q[1] : (t.alat < 0 ? -1 : 1) * std::hypot(q[0] - t.xc, q[1] - t.yc);
            wmin = std::min(wmin, w);
            wmax = std::max(wmax, w);
        }
        const double C = yL + t.R + 0.3, D = yR + t.R - 0.3;
        // Outside the corridor the probability falls by 1 per metre of gap. Driving straight with
        // C = 1.3 and D = -1.3, an object from 1.8 to 3.6 is 0.5 m away and gets 0.5.
        if (C < wmin || D > wmax)
            o->Meas.ProbObst = std::max(0.0, 1 - std::min(std::fabs(D - wmax), std::fabs(C - wmin)));
        else
            o->Meas.ProbObst = 1;
    }
    // The head takes the highest probability of its group, because Radar_Tracks drops the other
    // members. This needs the values of all members, hence a second loop.
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* o = p->ObjList[c];
        if (!o->Visible || o->Meas.GroupId != o->ItemIdx)
            continue;
        for (const tRadarObj* q = o->NextInGroup; q; q = q->NextInGroup)
            o->Meas.ProbObst = std::max(o->Meas.ProbObst, q->Meas.ProbObst);
    }
}

// For each suitable traffic object, tries one mirror image per side of the road and appends those
// that pass to ObjList behind the candidates. Each traffic object owns two fixed records, so a
// ghost finds its output slot again in the next cycle. If the evaluation at the sensor fails, it
// returns -1 before nList is set.
int Radar_Ghosts(tRadarSensor* s, tRadarSensorPriv* p)
{
    p->nGhost = 0;
    const double* S = s->Mount.Pos_0;
    const double low[3] = {S[0], S[1], S[2] - s->Mount.pos[2]};
    tRoadGeoEvalLocalOut at;
    if (evalLimits(p->RoadGhost1, low, p->Bore[0], p->Bore[1], &at) < 0) {
        LogErrF(EC_General, "RadarSensor: RoadLimEval failed!");
        return -1;
    }
    const double lS = at.Dist[0], rS = at.Dist[1];
    const tSurrounding* a = s->Surr;
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* o = p->ObjList[c];
        const tSurroundingObj& it = a->Objs[o->ItemIdx];
        if (it.Kind != 3)
            continue;
        const int t = Traffic_GetIdxByObjId(o->Meas.ObjId);
        // Records 2t and 2t + 1 must both exist: t = 3 uses 6 and 7 and needs nGhostRec of at
        // least 8.
        if (t < 0 || 2 * t + 1 >= p->nGhostRec)
            continue;
        tRadarObj* rec[2] = {&p->Ghost[2 * t], &p->Ghost[2 * t + 1]};
        bool made[2] = {false, false};
        // Releases the records that got no ghost this cycle. Each exit of the loop body below has
        // to call it.
        const auto finish = [&]() {
            for (int k = 0; k < 2; k++)
                if (!made[k])
                    Radar_ReleaseObj(p, rec[k]);
        };
        const double dist = o->Meas.Dist;
        if ((o->RcsClass != 3 && o->RcsClass != 4) || dist < 8 || dist > 100 ||
            !inCorridor(s, o, lS > 0 ? lS : 25, rS > 0 ? rS : 25)) {
            finish();
            continue;
        }
        const double xg[3] = {it.Rot[0], it.Rot[3], it.Rot[6]};
        tRoadGeoEvalLocalOut ob;
        if (evalLimits(p->RoadGhost1, o->Centre.g, xg[0], xg[1], &ob) < 0 || ob.Dist[0] > 25 || ob.Dist[1] > 25) {
            finish();
            continue;
        }
        // The limits were evaluated along the object's own heading. For an oncoming object left
        // and right are swapped, so that E[k] and G[k] mean the same side of the road.
        const bool against = xg[0] * p->Bore[0] + xg[1] * p->Bore[1] < 0;
        const double E[2] = {against ? ob.Dist[1] : ob.Dist[0], against ? ob.Dist[0] : ob.Dist[1]};
        const double G[2] = {lS, rS};
        const bool reverse = p->Bore[0] * ob.Dir[0] + p->Bore[1] * ob.Dir[1] < 0;
        for (int k = 0; k < 2; k++) {
            const double side = (k == 0 ? 1 : -1) * (reverse ? -1 : 1);
            // A distance of 0 means no limit on that side; it would also be a zero divisor for q.
            if (E[k] == 0 || G[k] == 0 || (E[k] - G[k] > 3 && dist < 20))
                continue;
            const double pr = Radar_GhostProb(E[k], dist) + Radar_Bounded(0.05);
            if (pr < (o->RcsClass == 4 ? 0.2 : 0.5))
                continue;
            // The path divides in the ratio of the two distances from the limit, as equal angles
            // at a mirror require: G = 3 and E = 6 give q = 0.5 and tt = 1/3, a third of the way
            // to the object.
            const double q = G[k] / E[k], tt = q / (q + 1);
            const double d[3] = {o->Centre.g[0] - S[0], o->Centre.g[1] - S[1], o->Centre.g[2] - S[2]};
            const double R0[3] = {S[0] + tt * d[0], S[1] + tt * d[1], S[2] + tt * d[2]};
            tRoadGeoEvalLocalOut rp;
            if (evalLimits(p->RoadGhost2, R0, p->Bore[0], p->Bore[1], &rp) < 0 || !(rp.Dist[k] > 0))
                continue;
            const double* u = rp.Normal;
            double sg = k == 0 ? 1 : -1;
            // The cross product tells on which side of the line of sight the normal points; the
            // sign is turned if that is not side k.
            if (d[1] * u[0] - d[0] * u[1] > 0)
                sg = -sg;
            const double P[3] = {R0[0] + rp.Dist[k] * sg * u[0], R0[1] + rp.Dist[k] * sg * u[1], R0[2]};
            bool blocked = false;
            // Both legs are checked, sensor to reflection point and object to reflection point,
            // against every other candidate.
            for (int j = 0; j < p->nCand && !blocked; j++) {
                const tRadarObj* b = p->ObjList[j];
                if (b != o)
                    blocked = blocks(b, S, P) || blocks(b, o->Centre.g, P);
            }
            if (blocked)
                continue;
            tRadarObj& g = *rec[k];
            // The copy below overwrites the whole record, so the ghost's own slot is saved across
            // it.
            const int slot = g.Slot;
            g = *o;
            g.Slot = slot;
            // The copied pointers still point into the source object's Pt; they are moved to the
            // same index in the ghost's own array.
            g.PtMaxAz = &g.Pt[o->PtMaxAz - o->Pt];
            g.PtMinAz = &g.Pt[o->PtMinAz - o->Pt];
            g.PtMaxEl = &g.Pt[o->PtMaxEl - o->Pt];
            g.PtMinEl = &g.Pt[o->PtMinEl - o->Pt];
            g.NextInGroup = nullptr;
            const double ng[3] = {ob.Normal[0], ob.Normal[1], 0};
            double ns[3];
            toSensor2(s, ng, ns);
            tRadarObjOut& m = g.Meas;
            // A mirror image lies twice the object's distance from the limit away: for E = 4 it
            // moves by 8 m along the normal. Distance, angles and power are then derived again
            // from the new position.
            m.DistX += 2 * E[k] * side * ns[0];
            m.DistY += 2 * E[k] * side * ns[1];
            m.DistZ += 2 * E[k] * side * ns[2];
            m.Dist = std::sqrt(m.DistX * m.DistX + m.DistY * m.DistY + m.DistZ * m.DistZ);
            g.AzimNoisy = std::atan2(m.DistY, m.DistX);
            m.Elev = std::atan2(m.DistZ, std::hypot(m.DistX, m.DistY));
            m.ObjId = -o->Meas.ObjId;
            m.Length *= 0.7;
            m.Width *= 0.7;
            m.RCS *= 0.4;
            m.SignalStrength = Radar_Power(s, p, g.Gain, m.RCS, m.Dist, g.AtmLoss);
            m.SNR = m.SignalStrength - s->NoisePower;
            g.OccAz = g.OccEl = 0;
            m.GroupId = m.LeftInGroup = -1;
            // Radar_Tracks gives slots only to records with MeasStat 1, and the copied status may
            // be another.
            if (g.Slot < 0)
                m.MeasStat = 1;
            m.LengthClass = Radar_LengthClass(m.Length);
            m.WidthClass = Radar_WidthClass(m.Width);
            // HistOf runs parallel to ObjList; ghosts have no smoothing history.
            p->HistOf[p->nCand + p->nGhost] = nullptr;
            p->ObjList[p->nCand + p->nGhost++] = &g;
            made[k] = true;
        }
        finish();
    }
    /* ghosts of objects that are no candidate any more would keep their output slots for good */
    for (int k = 0; k < p->nGhostRec; k++) {
        tRadarObj* g = &p->Ghost[k];
        bool listed = false;
        for (int j = p->nCand; j < p->nCand + p->nGhost && !listed; j++)
            listed = p->ObjList[j] == g;
        if (!listed && (g->Tracked || g->Slot >= 0))
            Radar_ReleaseObj(p, g);
    }
    p->nList = p->nCand + p->nGhost;
    return 0;
}

// Draws a Poisson-distributed number of targets with mean ClutterObjMean, at most nFalseRec, and
// appends them to the list. Radar_Ghosts must have set nList before.
void Radar_FalseTargets(tRadarSensor* s, tRadarSensorPriv* p)
{
    for (int k = 0; k < p->nFalseRec; k++)
        Radar_ReleaseObj(p, &p->False[k]);
    const double lim = std::exp(-p->ClutterObjMean);
    double prod = 1;
    int n = 0;
    while (n < p->nFalseRec) {
        // Random factors are multiplied until the product drops below exp(-mean). For a mean of 1
        // the limit is 0.368: factors 0.8, 0.6 and 0.5 give 0.8, 0.48 and 0.24, so n is 2.
        prod *= 1 - Radar_Uniform();
        if (prod < lim)
            break;
        n++;
    }
    p->nFalse = n;
    const double fov = s->FoVAzim;
    for (int k = 0; k < n; k++) {
        tRadarObj& f = p->False[k];
        f = tRadarObj{};
        tRadarObjOut& m = f.Meas;
        f.Aspect = Radar_Uniform() * 2 * M_PI - M_PI;
        m.DistX = s->Range_min + Radar_Uniform() * (s->Range_max - s->Range_min);
        m.DistY = m.DistX * std::tan(Radar_Uniform() * fov - fov / 2);
        m.DistZ = Radar_Uniform() * 0.3;
        m.Dist = std::sqrt(m.DistX * m.DistX + m.DistY * m.DistY + m.DistZ * m.DistZ);
        m.VrelX = Radar_Uniform() * 30;
        m.VrelY = Radar_Uniform() * 30;
        m.Vrel = std::hypot(m.VrelX, m.VrelY);
        m.ArelX = 0;
        m.Length = 0.1 + Radar_Uniform() * 1.4;
        m.Width = 0.1 + Radar_Uniform() * 1.4;
        m.LengthClass = Radar_LengthClass(m.Length);
        m.WidthClass = Radar_WidthClass(m.Width);
        f.AzimNoisy = std::atan2(m.DistY, m.DistX);
        m.Elev = std::atan2(m.DistZ, std::hypot(m.DistX, m.DistY));
        f.Gain = s->GainMap ? LinMap2D_Eval(s->GainMap, m.Elev, f.AzimNoisy) : 0;
        // Attenuation is in dB/km and the wave travels both ways, hence 2 / 1000: 0.5 dB/km at 200
        // m gives -0.2 dB.
        f.AtmLoss = -s->Attenuation * m.Dist * 0.002;
        /* without a pedestrian map a false target reflects 1 m^2 before the 10 dB */
        m.RCS = (RCSMaps[0].Map ? Radar_MapToDb(&RCSMaps[0], f.Aspect) : 0) - 10;
        m.SignalStrength = Radar_Power(s, p, f.Gain, m.RCS, m.Dist, f.AtmLoss);
        m.SNR = m.SignalStrength - s->NoisePower;
        m.ProbDetect = Radar_ProbDetect(s->DetectThreshold, m.SNR);
        m.ObjId = -2;
        // The cleared record has Slot 0, which is a real slot. With -1, Tracked, and ProbExist and
        // MeasStat of 1, Radar_Tracks keeps the target and looks for a slot for it.
        f.Slot = -1;
        f.ItemIdx = -1;
        f.Tracked = 1;
        f.RcsClass = 0;
        f.Visible = 1;
        m.DynProp = 3;
        m.ProbExist = 1;
        m.MeasStat = 1;
        m.GroupId = -1;
        m.LeftInGroup = -1;
        m.ProbObst = 0;
        m.RelCourseAngle = 0;
        f.NextInGroup = nullptr;
        p->HistOf[p->nList] = nullptr;
        p->ObjList[p->nList++] = &f;
    }
}
