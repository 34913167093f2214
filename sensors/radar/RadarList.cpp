/*
 * Radar grouping, occlusion and the published object list: which candidates the radar cannot
 * separate (a group, whose head stands for it), how much of each object is hidden behind others,
 * the relevant target, track maintenance with stable output slots, and the publication of at
 * most MaxNumObj records indexed by slot.
 *
 * Groups and occlusion work on the candidates visible in this cycle only: an object out of
 * sight has no extreme points of this cycle to compare.
 */
#include "sensors/radar/radarInt.h"

#include "sensors/Surrounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The first pass clears last cycle's grouping on each candidate, seen or not, and moves the
// extreme-point pointers of the visible ones to this cycle's extremes. The scan compares against
// the old pointers, so they must already be valid. Radar_Behind and Radar_Occlusion read the
// result and have to run later.
void Radar_Groups(tRadarSensor* s, tRadarSensorPriv* p)
{
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* o = p->ObjList[c];
        o->Meas.GroupId = -1;
        o->NextInGroup = nullptr;
        if (!o->Visible)
            continue;
        // Radar_Occlusion skips objects whose OccAz is 1, so a value left from the last cycle
        // would shut them out.
        o->OccAz = 0;
        for (int k = 0; k < 8; k++) {
            tRadarPt* pt = &o->Pt[k];
            if (pt->Az > o->PtMaxAz->Az)
                o->PtMaxAz = pt;
            if (pt->Az < o->PtMinAz->Az)
                o->PtMinAz = pt;
            if (pt->El > o->PtMaxEl->El)
                o->PtMaxEl = pt;
            if (pt->El < o->PtMinEl->El)
                o->PtMinEl = pt;
        }
    }
    const double k = s->Separability;
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* h = p->ObjList[c];
        if (!h->Visible || h->Meas.GroupId != -1)
            continue;
        tRadarObj* tail = h;
        // Candidates are compared with the head h, not with its members, so groups do not chain:
        // one that is close to a member but not to h stays out.
        for (int j = c + 1; j < p->nCand; j++) {
            tRadarObj* q = p->ObjList[j];
            if (!q->Visible || q->Meas.GroupId != -1)
                continue;
            // Facing edges must lie within the scaled resolution, as a gap or as a small overlap.
            // With a limit of 0.03, h over 0 to 0.05 and q over 0.07 to 0.10 differ by 0.02 and
            // pass.
            const bool az = std::fabs(h->PtMaxAz->Az - q->PtMinAz->Az) < s->ResolutionAzimuth * k ||
                            std::fabs(h->PtMinAz->Az - q->PtMaxAz->Az) < s->ResolutionAzimuth * k;
            if (az && std::fabs(h->Meas.Dist - q->Meas.Dist) < s->ResolutionDistance * k &&
                std::fabs(h->Meas.Vrel - q->Meas.Vrel) < s->ResolutionSpeed * k) {
                // The head gets its own ItemIdx as GroupId once it has a member. Later code relies
                // on this: GroupId equal to ItemIdx marks a head, -1 a lone object.
                h->Meas.GroupId = q->Meas.GroupId = h->ItemIdx;
                tail->NextInGroup = q;
                tail = q;
            }
        }
    }
}

namespace {

/* side of point c relative to the line a -> b in the sensor's x-y plane */
double side(const tRadarPt* a, const tRadarPt* b, const tRadarPt* c)
{
    return (b->s[0] - a->s[0]) * (c->s[1] - a->s[1]) - (b->s[1] - a->s[1]) * (c->s[0] - a->s[0]);
}

/* the sign that the sensor (origin) has relative to the line a -> b */
double sensorSide(const tRadarPt* a, const tRadarPt* b)
{
    // Cross product of side() with c at the origin.
    return (b->s[0] - a->s[0]) * (-a->s[1]) - (b->s[1] - a->s[1]) * (-a->s[0]);
}

} // namespace

// Returns 1 if p lies behind q as seen from the sensor. Without a shared azimuth there is no
// occlusion. Otherwise p's two edge points are tested against the line through q's edges. For q at
// x = 10 with y from -1 to 1, sensorSide gives 20, so sg is -1; p's edges at x = 20 then give +20
// each, which is behind.
int Radar_Behind(const tRadarObj* p, const tRadarObj* q)
{
    if (!(q->PtMinAz->Az <= p->PtMaxAz->Az && p->PtMinAz->Az <= q->PtMaxAz->Az))
        return 0;
    /* the sensor's side of q's line is the negative one */
    double ss = sensorSide(q->PtMinAz, q->PtMaxAz);
    const double sg = ss > 0 ? -1 : 1;
    const double a = sg * side(q->PtMinAz, q->PtMaxAz, p->PtMinAz), b = sg * side(q->PtMinAz, q->PtMaxAz, p->PtMaxAz);
    if (a > 0 && b > 0)
        return 1;
    if (a < 0 && b < 0)
        return 0;
    // p straddles q's line, so the test is turned round: p is behind if both edges of q lie on the
    // sensor's side of p's line.
    ss = sensorSide(p->PtMinAz, p->PtMaxAz);
    const double sp = ss > 0 ? -1 : 1;
    const double c = sp * side(p->PtMinAz, p->PtMaxAz, q->PtMinAz), d = sp * side(p->PtMinAz, p->PtMaxAz, q->PtMaxAz);
    return c < 0 && d < 0 ? 1 : 0;
}

void Radar_Occlusion(tRadarSensor* s, tRadarSensorPriv* p)
{
    const tSurrounding* a = s->Surr;
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* o = p->ObjList[c];
        if (!o->Visible || o->OccAz == 1)
            continue;
        const double azMin = o->PtMinAz->Az, azMax = o->PtMaxAz->Az;
        const double elMin = o->PtMinEl->El, elMax = o->PtMaxEl->El;
        // The hulls start inverted. If no occluder widens them, the covered fraction comes out
        // negative and the clamps below turn it into 0.
        double hullMin = azMax, hullMax = azMin, f = 1, hmin = 1e6;
        double eHullMin = elMax, eHullMax = elMin;
        for (int j = 0; j < p->nCand; j++) {
            const tRadarObj* q = p->ObjList[j];
            if (j == c || !q->Visible || q->OccAz == 1 || !Radar_Behind(o, q))
                continue;
            const double tr = RadarTransmission[q->RcsClass];
            // Transmissions multiply over all objects in front, even those that overlap too little
            // to widen a hull.
            f *= tr;
            hmin = std::min(hmin, a->Objs[q->ItemIdx].zOff);
            const double elOver = std::min(elMax, q->PtMaxEl->El) - std::max(elMin, q->PtMinEl->El);
            if (elOver > 0.1 * (elMax - elMin)) {
                hullMin = std::min(hullMin, q->PtMinAz->Az);
                hullMax = std::max(hullMax, q->PtMaxAz->Az);
            }
            const double azOver = std::min(azMax, q->PtMaxAz->Az) - std::max(azMin, q->PtMinAz->Az);
            if (azOver > 0.1 * (azMax - azMin)) {
                eHullMin = std::min(eHullMin, q->PtMinEl->El);
                eHullMax = std::max(eHullMax, q->PtMaxEl->El);
            }
        }
        // Occluders raised off the ground let a little through below them: a lowest zOff of 0.4 m
        // gives a factor of 1 - 0.1 * 0.4 = 0.96.
        const double cl = hmin < 0.1 ? 0 : hmin < 0.5 ? 0.1 : hmin < 2.5 ? 0.001 : 0;
        const double ext = azMax - azMin;
        const double frac = ext > 0 ? (std::min(azMax, hullMax) - std::max(azMin, hullMin)) / ext : 0;
        // An object over 0 to 0.10 behind a hull from 0.04 to 0.20 is covered by 0.6; with f = 0.5
        // and no ground factor OccAz is 0.3.
        o->OccAz = std::max(0.0, (1 - cl * hmin) * (1 - f) * frac);
        if (o->OccEl == 1)
            continue;
        const double eext = elMax - elMin;
        const double efrac = eext > 0 ? (std::min(elMax, eHullMax) - std::max(elMin, eHullMin)) / eext : 0;
        o->OccEl = std::max(0.0, efrac) * (1 - f);
    }
}

// Picks the nearest visible candidate, in the horizontal plane, with an obstacle probability above
// 0. It needs ProbObst from Radar_ObstProb and leaves an object id in RelvTgt, which Radar_Tracks
// exchanges for the output slot.
void Radar_RelvTgt(tRadarSensor* s, tRadarSensorPriv* p)
{
    s->RelvTgt = -1;
    double best = 0;
    for (int c = 0; c < p->nCand; c++) {
        const tRadarObj* o = p->ObjList[c];
        if (!o->Visible || !(o->Meas.ProbObst > 0))
            continue;
        const double d2 = o->Meas.DistX * o->Meas.DistX + o->Meas.DistY * o->Meas.DistY;
        if (s->RelvTgt == -1 || d2 < best) {
            s->RelvTgt = o->Meas.ObjId;
            best = d2;
        }
    }
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* o = p->ObjList[c];
        o->Meas.LeftInGroup = -1;
        if (o->Meas.GroupId == -1 || o->Meas.GroupId != o->ItemIdx)
            continue;
        double az = o->AzimNoisy;
        o->Meas.LeftInGroup = o->Meas.ObjId;
        // Azimuth grows to the left, so the largest noisy azimuth is the leftmost member.
        for (const tRadarObj* q = o->NextInGroup; q; q = q->NextInGroup)
            if (q->AzimNoisy > az) {
                az = q->AzimNoisy;
                o->Meas.LeftInGroup = q->Meas.ObjId;
            }
    }
}

// Drops lost objects and group members, sorts by distance, keeps the nearest MaxNumObj and then
// hands out slots, so that released slots can be reused in the same cycle. The sort moves ObjList
// but not HistOf, and mixes ghosts among candidates: code that pairs the two arrays or loops to
// nCand must run earlier.
void Radar_Tracks(tRadarSensor* s, tRadarSensorPriv* p)
{
    const int n = p->nList;
    for (int c = 0; c < n; c++) {
        tRadarObj* o = p->ObjList[c];
        if (o->Meas.ProbExist > 0)
            o->Tracked = 1;
        else if (o->Tracked)
            Radar_ReleaseObj(p, o);
        if (o->Meas.GroupId != -1 && o->Meas.GroupId != o->ItemIdx && o->Tracked)
            Radar_ReleaseObj(p, o);   /* the head stands for its group */
    }
    /* the distances themselves: a difference truncated to whole metres is no ordering */
    std::sort(p->ObjList, p->ObjList + n, [](const tRadarObj* a, const tRadarObj* b) { return a->Meas.Dist < b->Meas.Dist; });
    int kept = 0;
    for (int c = 0; c < n; c++) {
        tRadarObj* o = p->ObjList[c];
        if (!o->Tracked)
            continue;
        if (kept < s->MaxNumObj)
            kept++;
        else
            Radar_ReleaseObj(p, o);
    }
    p->nObj = 0;
    for (int c = 0; c < n && p->nObj < s->MaxNumObj; c++) {
        tRadarObj* o = p->ObjList[c];
        if (!o->Tracked)
            continue;
        // An object that already has a slot keeps it, whatever its new place in the sorted list;
        // this keeps the output stable.
        if (o->Meas.MeasStat == 1 && o->Slot < 0) {
            int free = -1;
            for (int k = 0; k < s->MaxNumObj && free < 0; k++)
                if (p->Slot[k] == -1)
                    free = k;
            if (free < 0) {
                o->Slot = -1;
                o->Tracked = 0;
                continue;
            }
            p->Slot[free] = 1;
            o->Slot = free;
        }
        if (s->RelvTgt == o->Meas.ObjId)
            s->RelvTgt = o->Slot;
        p->nObj++;
    }
}

void Radar_Publish(int i)
{
    tRadarSensor* s = &RadarSensor[i];
    tRadarSensorPriv* p = &radarSensor[i];
    s->RolCount++;
    // Clearing every record first makes slots without an object read as ObjId -1. Records go to
    // their slot, not their list position, so gaps are normal.
    for (int j = 0; j < s->MaxNumObj; j++) {
        s->ObjOut[j] = tRadarObjOut{};
        s->ObjOut[j].ObjId = -1;
    }
    int n = 0;
    for (int c = 0; c < p->nList && n < s->MaxNumObj; c++) {
        const tRadarObj* o = p->ObjList[c];
        if (!o->Tracked)
            continue;
        n++;
        if (o->Slot >= 0 && o->Slot < s->MaxNumObj)
            s->ObjOut[o->Slot] = o->Meas;
    }
    tRadarOut& h = *s->Out;
    h.RolCount = s->RolCount;
    h.nObj = p->nObj;
    h.RelvTgt = s->RelvTgt;
    h.nLanesL = s->nLanesL;
    h.nLanesR = s->nLanesR;
    h.DistToLeftBorder = s->DistToLeftBorder;
    h.DistToRightBorder = s->DistToRightBorder;
}
