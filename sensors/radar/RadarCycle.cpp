/*
 * Radar detection cycle: the set-up in the first simulated cycle, the schedule of detections and
 * publications, the object records' bookkeeping against the surrounding-object area, the
 * visibility test that turns an object's box into its visible box, the true relative kinematics
 * and the measurement noise with the module's random helpers.
 *
 * A record follows one area item while the item keeps its sequence number; Tracked keeps it in
 * the list while it is out of sight until its existence counter drops to 0 (RadarList.cpp).
 */
#include "sensors/radar/radarInt.h"

#include "numerics/Vec3.h"
#include "core/BodyFrameRecord.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "sensors/Surrounding.h"
#include "traffic/Traffic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using vec3::dot;

/* global vector to sensor axes */
inline void toSensor(const tRadarSensor* s, const double g[3], double out[3])
{
    // Multiplies by the transpose of Tr2Glob, which for a rotation is its inverse. The result is
    // only rotated: a point needs the sensor position subtracted first, as setPoint does, while
    // velocities and directions go in as they are.
    for (int i = 0; i < 3; i++)
        out[i] = s->Tr2Glob[0][i] * g[0] + s->Tr2Glob[1][i] * g[1] + s->Tr2Glob[2][i] * g[2];
}

// Column j of Tr2Glob is sensor axis j written in global components; j = 0 is the boresight.
inline void axis(const tRadarSensor* s, int j, double out[3])
{
    out[0] = s->Tr2Glob[0][j];
    out[1] = s->Tr2Glob[1][j];
    out[2] = s->Tr2Glob[2][j];
}

/* object-frame point to global */
inline void objToGlob(const tSurroundingObj* it, const double c[3], double out[3])
{
    const double* R = it->Rot;
    for (int i = 0; i < 3; i++)
        out[i] = it->Pos[i] + R[3 * i] * c[0] + R[3 * i + 1] * c[1] + R[3 * i + 2] * c[2];
}

/* global point to the object's axes relative to its position */
inline void globToObj(const tSurroundingObj* it, const double g[3], double out[3])
{
    // Inverse of objToGlob: the indices run down the columns of the row-major Rot, so the same
    // matrix serves both directions.
    const double* R = it->Rot;
    const double d[3] = {g[0] - it->Pos[0], g[1] - it->Pos[1], g[2] - it->Pos[2]};
    for (int i = 0; i < 3; i++)
        out[i] = R[i] * d[0] + R[3 + i] * d[1] + R[6 + i] * d[2];
}

// Fills one point in both frames, with pt->s relative to the sensor. It reads Tr2Glob and
// Mount.Pos_0, so both must already belong to the current detection. A point exactly at the sensor
// gets elevation 0 instead of a division by zero.
void setPoint(const tRadarSensor* s, tRadarPt* pt, const double g[3])
{
    const double* S = s->Mount.Pos_0;
    const double d[3] = {g[0] - S[0], g[1] - S[1], g[2] - S[2]};
    std::memcpy(pt->g, g, sizeof pt->g);
    toSensor(s, d, pt->s);
    pt->Az = std::atan2(pt->s[1], pt->s[0]);
    const double n = std::sqrt(dot(pt->s, pt->s));
    pt->El = n > 0 ? std::asin(pt->s[2] / n) : pt->s[2];
}

/* the eight corners and the centre of the box [x0, x1] x [y0, y1] (object axes) */
void buildBox(const tRadarSensor* s, const tSurroundingObj* it, tRadarObj* o, double x0, double x1, double y0,
              double y1)
{
    // The item's position is taken at mid-height, hence z from -h to h. Points 0 to 3 go round the
    // bottom face and 4 to 7 round the top in the same order; measNoise relies on the first four
    // being the footprint.
    const double h = it->Height / 2;
    const double xs[8] = {x0, x0, x1, x1, x0, x0, x1, x1};
    const double ys[8] = {y0, y1, y1, y0, y0, y1, y1, y0};
    for (int k = 0; k < 8; k++) {
        const double c[3] = {xs[k], ys[k], k < 4 ? -h : h};
        double g[3];
        objToGlob(it, c, g);
        setPoint(s, &o->Pt[k], g);
    }
    const double c[3] = {(x0 + x1) / 2, (y0 + y1) / 2, 0};
    double g[3];
    objToGlob(it, c, g);
    setPoint(s, &o->Centre, g);
    o->VisLength = x1 - x0;
    o->VisWidth = y1 - y0;
}

struct Vtx {
    double p[3];
};

double dist3(const double* S, const double* P)
{
    const double d[3] = {P[0] - S[0], P[1] - S[1], P[2] - S[2]};
    return std::sqrt(dot(d, d));
}

/* The crossing of the edge K -> C with the sphere of radius r around S nearest K, moved
 * 0.0001 m back towards K. */
void circleCut(const double* S, const Vtx& K, const Vtx& C, double r, Vtx& out)
{
    // Solves |K + t*d - S| = r as a quadratic in t. With K 90 m and C 110 m ahead of S and r =
    // 100: a = 400, b = 3600, c = -1900, the roots are -9.5 and 0.5, and t = 0.5 puts the cut at
    // 100 m.
    const double d[3] = {C.p[0] - K.p[0], C.p[1] - K.p[1], C.p[2] - K.p[2]};
    const double f[3] = {K.p[0] - S[0], K.p[1] - S[1], K.p[2] - S[2]};
    const double a = dot(d, d), b = 2 * dot(f, d), c = dot(f, f) - r * r;
    const double len = std::sqrt(a);
    double t = 0;
    if (a > 0) {
        // For an edge that just touches the sphere, rounding can make the discriminant slightly
        // negative, and the square root would then give NaN.
        const double disc = std::max(0.0, b * b - 4 * a * c);
        const double sq = std::sqrt(disc);
        const double t1 = (-b - sq) / (2 * a), t2 = (-b + sq) / (2 * a);
        /* the root in [0, 1] nearest K */
        t = (t1 >= 0 && t1 <= 1) ? t1 : t2;
        t = std::clamp(t, 0.0, 1.0);
        // The 0.0001 m is turned into a fraction of the edge length. Pulling back leaves the new
        // vertex on the kept side of the limit, and the lower bound 0 stops it from passing K on a
        // very short edge.
        t = len > 0 ? std::max(0.0, t - 0.0001 / len) : 0;
    }
    for (int i = 0; i < 3; i++)
        out.p[i] = K.p[i] + t * d[i];
}

/* The crossing of the edge K -> C with the plane (N, off), at 0.9999 of the way from K. */
void planeCut(const tRadarPlane& pl, const Vtx& K, const Vtx& C, Vtx& out)
{
    // a and b are signed distances from the plane, K on the kept side and C beyond it. With a = 3
    // and b = -1, t = 3 / 4, so the cut lies three quarters of the way to C before the 0.9999 is
    // applied.
    const double a = dot(pl.N, K.p) - pl.Off, b = dot(pl.N, C.p) - pl.Off;
    const double t = a != b ? a / (a - b) : 0;
    for (int i = 0; i < 3; i++)
        out.p[i] = K.p[i] + 0.9999 * t * (C.p[i] - K.p[i]);
}

/* One clipping stage of the polygon; inside(v) keeps, cut(K, C, out) makes the new vertex.
 * Returns the number of new vertices. */
template <class In, class Cut>
int clipStage(Vtx* poly, int& n, In inside, Cut cut)
{
    // Walks the closed polygon edge by edge and emits the end point B if it is kept, plus a cut
    // wherever the edge changes side, so the vertex order is preserved. An edge adds at most two
    // vertices and the loop stops at 14, so the 16 entries of out and of the caller's poly
    // suffice. With n = 0 the loop body, and with it the modulo, is not reached.
    Vtx out[16];
    int m = 0, made = 0;
    for (int i = 0; i < n && m < 14; i++) {
        const Vtx& A = poly[i];
        const Vtx& B = poly[(i + 1) % n];
        const bool ia = inside(A), ib = inside(B);
        if (ia && ib) {
            out[m++] = B;
        } else if (ia && !ib) {
            cut(A, B, out[m++]);
            made++;
        } else if (!ia && ib) {
            cut(B, A, out[m++]);
            out[m++] = B;
            made++;
        }
    }
    std::copy(out, out + m, poly);
    n = m;
    return made;
}

} // namespace

/* ---------------- random helpers ---------------- */

double Radar_Uniform(void)
{
    // The helpers below all draw from the one radarRand state, so an added, removed or reordered
    // draw changes the noise of everything computed after it.
    return Rand_Next(&radarRand) / 2147483647.0;
}

double Radar_Normal(void)
{
    // Polar method for a standard normal value: points are redrawn until they fall inside the unit
    // circle. s = 0 has to be rejected too, because the logarithm and the division need s > 0.
    double x, y, s;
    do {
        x = 2 * Radar_Uniform() - 1;
        y = 2 * Radar_Uniform() - 1;
        s = x * x + y * y;
    } while (s <= 0 || s >= 1);
    return x * std::sqrt(-2 * std::log(s) / s);
}

double Radar_Bounded(double limit)
{
    // The limit is three standard deviations: a limit of 0.3 gives a deviation of 0.1. A draw
    // outside the limit becomes 0 and is not clamped, so no values pile up at the edges. A limit
    // of 0 switches the noise off.
    const double n = Radar_Normal() * limit / 3;
    return (n > limit || n < -limit) ? 0 : n;
}

double Radar_MovAvg(tRadarSmoother* s, double v, int id)
{
    // Average over the last Size values of one object, newest in Hist[0]. Another id restarts the
    // average at one value, so two objects are not mixed. With Size 0 the Count stays 0 and v
    // comes back unsmoothed.
    if (s->Id == id) {
        if (s->Count < s->Size)
            s->Count++;
    } else {
        s->Id = id;
        s->Count = s->Size == 0 ? 0 : 1;
    }
    // Shifts from the old end towards the new one, so no entry is overwritten before it has been
    // copied; the oldest drops out once the window is full.
    for (int k = s->Count - 2; k >= 0; k--)
        s->Hist[k + 1] = s->Hist[k];
    s->Hist[0] = v;
    if (s->Count == 0)
        return v;
    double sum = 0;
    for (int k = 0; k < s->Count; k++)
        sum += s->Hist[k];
    return sum / s->Count;
}

double Radar_HeldNoise(tRadarSmoother* s, double limit, double v, int id)
{
    // Noise that glides linearly from Prev to Target over Size calls, with a new draw only when
    // Count is back at 0. For a new id with Size 10 and a drawn target of 0.1, the offsets are 0,
    // 0.01, 0.02 up to 0.09, then 0.1 as the next target is drawn. Count means a ramp position
    // here but a fill level in Radar_MovAvg, so one smoother must not serve both. Size must be at
    // least 1.
    if (s->Id == id && s->Count != 0) {
        // The difference is multiplied by Count before dividing by Size; Count / Size on its own
        // would be an integer division and give 0.
        const double r = v + s->Prev + (s->Target - s->Prev) * s->Count / s->Size;
        s->Count = s->Count + 1 == s->Size ? 0 : s->Count + 1;
        return r;
    }
    // A new object starts its ramp at zero offset; a known one continues from the target it has
    // just reached, so the noise has no jump.
    if (s->Id != id) {
        s->Count = 0;
        s->Id = id;
        s->Prev = 0;
    } else {
        s->Prev = s->Target;
    }
    s->Target = Radar_Bounded(limit);
    s->Count = s->Count + 1 == s->Size ? 0 : s->Count + 1;
    return v + s->Prev;
}

void Radar_ResetHist(tRadarHist* h)
{
    // Id -1 marks a smoother as unused, which is what histInUse looks for. Size has to be set
    // after the clearing assignment, which would otherwise wipe it.
    for (int j = 0; j < RADAR_NSMOOTH; j++) {
        tRadarSmoother& s = h->S[j];
        s = tRadarSmoother{};
        s.Id = -1;
        s.Size = j == RadarSm_RCS ? 19 : 10;
    }
}

/* ---------------- field of view and visibility ---------------- */

void Radar_SetPlanes(tRadarSensor* s, tRadarSensorPriv* p)
{
    // The four normals point into the field of view, so a point is inside where all the products
    // are >= 0. With a 90 degree azimuth, PlaneR.N is 0.707 x + 0.707 y: the boresight gives
    // 0.707, the direction (1, -1) gives 0 and lies on the edge. Tr2Glob must be up to date before
    // the call.
    double x[3], y[3], z[3];
    axis(s, 0, x);
    axis(s, 1, y);
    axis(s, 2, z);
    const double a = s->FoVAzim / 2, e = s->FoVElev / 2;
    const double sa = std::sin(a), ca = std::cos(a), se = std::sin(e), ce = std::cos(e);
    for (int i = 0; i < 3; i++) {
        p->PlaneR.N[i] = sa * x[i] + ca * y[i];
        p->PlaneL.N[i] = sa * x[i] - ca * y[i];
        p->PlaneU.N[i] = se * x[i] - ce * z[i];
        p->PlaneD.N[i] = se * x[i] + ce * z[i];
        p->Bore[i] = x[i];
    }
    /* at 180 degrees the cosines leave rounding dust: all four are then the boresight */
    if (s->FoVAzim >= M_PI)
        for (int i = 0; i < 3; i++)
            p->PlaneR.N[i] = p->PlaneL.N[i] = x[i];
    // The comparison also catches angles above 180 degrees, which are thus cut down to the
    // half-space in front of the sensor.
    if (s->FoVElev >= M_PI)
        for (int i = 0; i < 3; i++)
            p->PlaneU.N[i] = p->PlaneD.N[i] = x[i];
    // With Off = N * S, N * P - Off for a global point P equals N * (P - S). Radar_Visibility uses
    // both forms: the second for its corner tests, the first when clipping.
    const double* S = s->Mount.Pos_0;
    for (tRadarPlane* pl : {&p->PlaneR, &p->PlaneL, &p->PlaneU, &p->PlaneD})
        pl->Off = dot(pl->N, S);
}

// Works from cheap to costly: rejection by margins, acceptance by margins, limit flags of the
// footprint corners, and finally polygon clipping. The box in o is written only when 1 is
// returned; on 0 it keeps its earlier content, which is what trueKinematics then reads for a
// tracked object out of sight.
int Radar_Visibility(const tRadarSensor* s, const tRadarSensorPriv* p, const tSurroundingObj* it, tRadarObj* o)
{
    const double L = it->Length, W = it->Width, H = it->Height;
    // 1.74 is just above the square root of 3, so m is at least the box's space diagonal and no
    // two points of the box are further apart. A corner more than m beyond a limit therefore puts
    // the whole box beyond it. For 4.5 x 1.8 x 1.5 m, m is 7.83 m against a true diagonal of about
    // 5.07 m.
    const double U = std::max({L, W, H}), m = 1.74 * U;
    // Items of Kind 0 have their position in the middle of their length, the others at the rear
    // end, so the box runs from -L/2 to L/2 or from 0 to L.
    const double shift = it->Kind == 0 ? -L / 2 : 0;
    const double* S = s->Mount.Pos_0;
    const double Rmax = s->Range_max, Rmin = s->Range_min;
    const double rOut = (Rmax + m) * (Rmax + m);
    // The limits are squared to compare with h2 without a root. Rmin - m must not be squared when
    // negative, or near objects would be rejected; likewise aOut = -1 makes the quick acceptance
    // impossible when the range is no larger than the margin.
    const double rIn = Rmin < m ? 0 : (Rmin - m) * (Rmin - m);
    const double aIn = (Rmin + m) * (Rmin + m), aOut = Rmax - m > 0 ? (Rmax - m) * (Rmax - m) : -1;
    double P[8][3], D[8][3];
    Surrounding_BoxCorners(it->Pos, it->Rot, it->Kind, L, W, H, P);
    int accept = -1;
    for (int k = 0; k < 8; k++) {
        for (int i = 0; i < 3; i++)
            D[k][i] = P[k][i] - S[i];
        const double* d = D[k];
        const double nU = dot(p->PlaneU.N, d), nD = dot(p->PlaneD.N, d);
        if (nU < -m || nD < -2 * U)
            return 0;
        if (k > 4)
            continue;
        // Horizontal distance only, whereas the flags and the clipping further down use the full
        // 3D distance.
        const double h2 = d[0] * d[0] + d[1] * d[1];
        const double nL = dot(p->PlaneL.N, d), nR = dot(p->PlaneR.N, d);
        if (dot(p->Bore, d) < -m || std::fabs(d[0]) > Rmax + m || std::fabs(d[1]) > Rmax + m || h2 > rOut ||
            h2 < rIn || nL < -m || nR < -m)
            return 0;
        // One corner at least m inside the side planes and the range limits proves this for the
        // whole box. In elevation it is enough that the corner itself lies between the planes:
        // height never trims the box, here or in the clipping. Which corner was found does not
        // matter later, only that accept is >= 0.
        if (accept < 0 && nL >= m && nR >= m && nU > 0 && nD > 0 && h2 > aIn && h2 < aOut)
            accept = k;
    }
    if (accept >= 0) {
        buildBox(s, it, o, shift, L + shift, -W / 2, W / 2);
        return 1;
    }
    /* flags of the footprint corners */
    int flags[4], all = 0xf, any = 0;
    // One bit per limit: 1 right, 2 left, 4 too near, 8 too far. Flags 1, 1, 1, 3 give all = 1:
    // every corner is beyond the right edge and the object is out. Flags 1, 0, 0, 2 give all = 0
    // and any = 3, so the footprint has to be clipped. any = 0 means it is wholly inside.
    for (int k = 0; k < 4; k++) {
        const double* d = D[k];
        const double r = std::sqrt(dot(d, d));
        flags[k] = (dot(p->PlaneR.N, d) < 0 ? 1 : 0) | (dot(p->PlaneL.N, d) < 0 ? 2 : 0) | (r < Rmin ? 4 : 0) |
                   (r > Rmax ? 8 : 0);
        all &= flags[k];
        any |= flags[k];
    }
    // Elevation check: a corner lies between the upper and lower plane, or two successive corners
    // lie on different sides of one of them. The second case catches a tall box that spans the
    // beam with no corner in it.
    bool band = false;
    for (int k = 0; k < 8 && !band; k++) {
        const double u = dot(p->PlaneU.N, D[k]), dd = dot(p->PlaneD.N, D[k]);
        if (u >= 0 && dd >= 0)
            band = true;
        if (k < 7) {
            const double u2 = dot(p->PlaneU.N, D[k + 1]), d2 = dot(p->PlaneD.N, D[k + 1]);
            if ((u >= 0) != (u2 >= 0) || (dd >= 0) != (d2 >= 0))
                band = true;
        }
    }
    if (all != 0 || !band)
        return 0;
    if (any == 0) {
        buildBox(s, it, o, shift, L + shift, -W / 2, W / 2);
        return 1;
    }
    // The first four corners must go round the footprint in order, since clipStage joins each
    // vertex to the next. The stages share poly and n, each working on what the previous one left.
    Vtx poly[16];
    int n = 4;
    for (int k = 0; k < 4; k++)
        std::memcpy(poly[k].p, P[k], sizeof poly[k].p);
    int made = 0;
    made += clipStage(
        poly, n, [&](const Vtx& v) { return dist3(S, v.p) <= Rmax; },
        [&](const Vtx& K, const Vtx& C, Vtx& out) { circleCut(S, K, C, Rmax, out); });
    made += clipStage(
        poly, n, [&](const Vtx& v) { return dist3(S, v.p) >= Rmin; },
        [&](const Vtx& K, const Vtx& C, Vtx& out) { circleCut(S, K, C, Rmin, out); });
    made += clipStage(
        poly, n, [&](const Vtx& v) { return dot(p->PlaneL.N, v.p) - p->PlaneL.Off >= 0; },
        [&](const Vtx& K, const Vtx& C, Vtx& out) { planeCut(p->PlaneL, K, C, out); });
    made += clipStage(
        poly, n, [&](const Vtx& v) { return dot(p->PlaneR.N, v.p) - p->PlaneR.Off >= 0; },
        [&](const Vtx& K, const Vtx& C, Vtx& out) { planeCut(p->PlaneR, K, C, out); });
    // Some corner breaks a limit here, so a polygon that survives has gained cut vertices; none
    // made, or none left, means nothing is visible.
    if (made == 0 || n == 0)
        return 0;
    // The visible box is the rectangle along the object's axes that encloses the clipped polygon,
    // so it can be larger than the polygon itself when a limit cuts it at an angle. n >= 1
    // guarantees that the start values are replaced.
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (int k = 0; k < n; k++) {
        double q[3];
        globToObj(it, poly[k].p, q);
        x0 = std::min(x0, q[0]);
        x1 = std::max(x1, q[0]);
        y0 = std::min(y0, q[1]);
        y1 = std::max(y1, q[1]);
    }
    buildBox(s, it, o, x0, x1, y0, y1);
    return 1;
}

/* ---------------- bookkeeping ---------------- */

namespace {

bool typeIgnored(int t) { return t == 10 || t == 11 || t == 12; }

bool histInUse(const tRadarHist* h)
{
    for (const tRadarSmoother& s : h->S)
        if (s.Id != -1)
            return true;
    return false;
}

// Takes the record out of use: with ItemIdx -1, Radar_Detect and Radar_MissingMap pass over it.
void noClass(tRadarSensorPriv* p, tRadarObj* o)
{
    Radar_ReleaseObj(p, o);
    o->Meas.ObjId = -1;
    o->ItemIdx = -1;
    o->RcsClass = 0;
}

/* first cycle: every record from its item */
int firstCycle(tRadarSensor* s, tRadarSensorPriv* p)
{
    // Record k belongs to area item k. Storing the serial here makes the first Radar_Bookkeeping
    // see a known object, not a changed one.
    const tSurrounding* a = s->Surr;
    for (int k = 0; k < a->Capacity && k < p->nSlots; k++) {
        const tSurroundingObj& it = a->Objs[k];
        tRadarObj& o = s->Obj[k];
        if (it.Kind != 0 || (p->DetectRoadObjs && !typeIgnored(it.RoadObjType))) {
            if (it.RCSClass == -1 || it.Kind == -1) {
                o.Meas.ObjId = -1;
                o.ItemIdx = -1;
                o.Slot = -1;
                o.RcsClass = 0;
                o.Seq = 0;
                continue;
            }
            o.Meas.ObjId = it.ObjId;
            o.Slot = -1;
            o.RcsClass = it.RCSClass;
            o.ItemIdx = k;
            o.Seq = it.Serial;
            // -1 was handled above as "not detectable"; any other value out of range is an error,
            // because the class is later used as an index into RCSMaps and RadarClassName.
            if (it.RCSClass < 0 || it.RCSClass >= RADAR_NCLASS) {
                LogErrF(EC_Init, "TrafficObject has an invalid RCS-Class assigned.");
                return -1;
            }
        } else {
            o.Meas.ObjId = o.ItemIdx = o.Slot = -1;
        }
    }
    return 0;
}

} // namespace

// Gathers the classes in use and fails on the first one without a map. It runs again at each
// detection because bookkeeping may have brought in a new class. s must point into RadarSensor, as
// its private data is found by the pointer difference.
int Radar_MissingMap(tRadarSensor* s)
{
    bool used[RADAR_NCLASS] = {};
    const tRadarSensorPriv* p = &radarSensor[s - RadarSensor];
    for (int k = 0; k < p->nSlots; k++) {
        const tRadarObj& o = s->Obj[k];
        if (o.ItemIdx >= 0 && o.Meas.ObjId != -1 && o.RcsClass >= 0 && o.RcsClass < RADAR_NCLASS)
            used[o.RcsClass] = true;
    }
    for (int c = 0; c < RADAR_NCLASS; c++)
        if (used[c] && RCSMaps[c].Map == nullptr) {
            LogErrF(EC_Init, "RCS-Map \"%s\" missing!", RadarClassName[c]);
            return -1;
        }
    return 0;
}

int Radar_Bookkeeping(tRadarSensor* s, tRadarSensorPriv* p)
{
    const tSurrounding* a = s->Surr;
    const int nObjs = a->nRoadObj + a->nTrafficObj;
    // Counts the occupied items so that the loop can end early: with three objects at 0, 2 and 5
    // it stops after index 5 and does not walk the full capacity.
    int met = 0;
    for (int k = 0; k < a->Capacity && k < p->nSlots && met < nObjs; k++) {
        const tSurroundingObj& it = a->Objs[k];
        tRadarObj& o = s->Obj[k];
        if (it.Serial != 0)
            met++;
        bool drop = false;
        if (it.Kind == 0) {
            drop = !p->DetectRoadObjs || typeIgnored(it.RoadObjType);
        } else if (it.Kind == 3) {
            // Looked up anew each time, since a traffic object can be hidden or have its detect
            // mask changed during the run. An object that is not found is dropped like a hidden
            // one.
            const tTrafficObj* t = Traffic_GetByObjId(it.ObjId);
            drop = t == nullptr || t->State == TrfState_Hidden || !(t->DetectMask & TRAFFIC_DETECT_SENSORS);
        }
        if (drop) {
            Radar_ReleaseObj(p, &o);
            o.ItemIdx = -1;
            continue;
        }
        if (it.RCSClass == -1 || it.Kind == -1) {
            noClass(p, &o);
            continue;
        }
        // An item that is not valid but has kept its serial leaves the record untouched, so a
        // tracked object can outlast a gap. A different serial means another object has taken the
        // place.
        if (it.Valid == 0) {
            if (o.Seq != it.Serial)
                Radar_ReleaseObj(p, &o);
        } else if (it.Valid == 1) {
            if (it.Serial != o.Seq) {
                // Released before the new identity is written, so that the release applies to the
                // old object and cannot undo the values set below.
                Radar_ReleaseObj(p, &o);
                o.Meas.ObjId = it.ObjId;
                o.RcsClass = it.RCSClass;
                o.Seq = it.Serial;
                o.ItemIdx = k;
                if (it.RCSClass < 0 || it.RCSClass >= RADAR_NCLASS) {
                    LogErrF(EC_Init, "Object has an invalid RCS-Class assigned.");
                    return -1;
                }
            }
        } else {
            Radar_ReleaseObj(p, &o);
        }
    }
    return 0;
}

/* ---------------- kinematics and noise ---------------- */

namespace {

void trueKinematics(tRadarSensor* s, tRadarObj* o, const tSurroundingObj& it)
{
    o->TrueX = o->Centre.s[0];
    o->TrueY = o->Centre.s[1];
    o->TrueZ = o->Centre.s[2];
    o->TrueDist = std::sqrt(o->TrueX * o->TrueX + o->TrueY * o->TrueY + o->TrueZ * o->TrueZ);
    o->TrueAz = std::atan2(o->TrueY, o->TrueX);
    o->TrueEl = std::atan2(o->TrueZ, std::hypot(o->TrueX, o->TrueY));
    // Must be saved before TrueVx is overwritten below; measNoise forms the acceleration from the
    // two.
    o->VxPrev = o->TrueVx;
    const double* R = it.Rot;
    // Moves the velocity from the item's reference point to the middle of its length by adding
    // omega x c. For a 4 m long object heading along x and yawing at 0.5 rad/s, c is (2, 0, 0) and
    // AbsV[1] grows by 1 m/s. Kind 0 needs no shift.
    const double lever = it.Kind == 0 ? 0 : it.Length / 2;
    const double c[3] = {R[0] * lever, R[3] * lever, R[6] * lever};
    const double* w = it.Omega;
    o->AbsV[0] = it.Vel[0] + w[1] * c[2] - w[2] * c[1];
    o->AbsV[1] = it.Vel[1] + w[2] * c[0] - w[0] * c[2];
    o->AbsV[2] = it.Vel[2] + w[0] * c[1] - w[1] * c[0];
    const double* S = s->Mount.Pos_0;
    const double* vS = s->Mount.Vel_0;
    const double* wS = s->Mount.Omega_0;
    const double r[3] = {o->Centre.g[0] - S[0], o->Centre.g[1] - S[1], o->Centre.g[2] - S[2]};
    // Part of the relative velocity that comes from the sensor's own rotation: in the axes of a
    // turning sensor even a standing object moves.
    const double wr[3] = {wS[1] * r[2] - wS[2] * r[1], wS[2] * r[0] - wS[0] * r[2], wS[0] * r[1] - wS[1] * r[0]};
    const double vr[3] = {o->AbsV[0] - vS[0] - wr[0], o->AbsV[1] - vS[1] - wr[1], o->AbsV[2] - vS[2] - wr[2]};
    double v[3];
    toSensor(s, vr, v);
    o->TrueVx = v[0];
    o->TrueVy = v[1];
    o->TrueVz = v[2];
    // The rotation term can be left out here, because omega x r is perpendicular to r and adds
    // nothing along the line of sight. The radial speed is positive when the object moves away.
    const double va[3] = {o->AbsV[0] - vS[0], o->AbsV[1] - vS[1], o->AbsV[2] - vS[2]};
    o->TrueVrad = o->TrueDist > 0 ? dot(r, va) / o->TrueDist : 0;
    // The course is the object's longitudinal axis unless it moves at 0.1 m/s or more; below that
    // the direction of the velocity vector is not meaningful.
    double d[3] = {R[0], R[3], R[6]};
    if (it.Kind != 0 && std::sqrt(dot(o->AbsV, o->AbsV)) >= 0.1)
        std::memcpy(d, o->AbsV, sizeof d);
    double ds[3];
    toSensor(s, d, ds);
    o->Meas.RelCourseAngle = std::atan2(ds[1], ds[0]) + Radar_Bounded(0.02);
}

void measNoise(tRadarSensor* s, tRadarSensorPriv* p, tRadarObj* o, tRadarHist* h, const tSurroundingObj& it,
               double now)
{
    // The aspect angles are taken in the object's axes, from the centre and the four footprint
    // corners of the visible box towards the sensor.
    const double* S = s->Mount.Pos_0;
    double q[3];
    globToObj(&it, S, q);
    double cc[3];
    globToObj(&it, o->Centre.g, cc);
    o->Aspect = std::atan2(q[1] - cc[1], q[0] - cc[0]);
    double lo = 1e9, hi = -1e9;
    for (int k = 0; k < 4; k++) {
        double c[3];
        globToObj(&it, o->Pt[k].g, c);
        const double a = std::atan2(q[1] - c[1], q[0] - c[0]);
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    o->AspectMin = lo;
    o->AspectMax = hi;
    o->AzimNoisy = o->TrueAz + Radar_Bounded(s->AccuracyAzimuth);
    o->Meas.Elev = o->TrueEl;
    o->Meas.Dist = o->TrueDist + Radar_Bounded(s->AccuracyDistance);
    // DistX and DistY get the true values at this point, while DistZ is built from the distance
    // that already carries noise.
    o->Meas.DistX = o->TrueX;
    o->Meas.DistY = o->TrueY;
    o->Meas.DistZ = o->Meas.Dist * std::sin(o->Meas.Elev);
    o->Meas.Vrel = o->TrueVrad + Radar_Bounded(s->AccuracySpeed);
    o->Meas.VrelX = Radar_HeldNoise(&h->S[RadarSm_VrelX], s->AccuracySpeed, o->TrueVx, o->Meas.ObjId);
    o->Meas.VrelY = Radar_HeldNoise(&h->S[RadarSm_VrelY], s->AccuracySpeed, o->TrueVy, o->Meas.ObjId);
    // The acceleration needs a velocity from exactly one detection earlier. With a Period of 50
    // cycles at 1000 cycles per second, dt = 0.05 s gives 50 and passes, while dt = 0.1 s gives
    // 100, so a detection was missed and ArelX is 0. The 1e-9 absorbs rounding in dt.
    const double dt = now - o->TimePrev;
    /* a new object has no earlier velocity to differ from: without this its first detection
     * shortly after the start read the whole relative speed over one cycle as acceleration */
    if (o->Meas.MeasStat == 1 || !(dt > 0) || p->Period + 1e-9 < SimCore.CycPerSec * dt)
        o->Meas.ArelX = 0;   /* new, or missed the previous detection */
    else
        o->Meas.ArelX = (o->TrueVx - o->VxPrev) / dt + Radar_Bounded(s->AccuracySpeed);
    // Reached for visible objects only, so the time stands still while an object is hidden and the
    // gap shows up in dt.
    o->TimePrev = now;
}

} // namespace

/* ---------------- detection and publication ---------------- */

int Radar_Detect(int i, double now)
{
    tRadarSensor* s = &RadarSensor[i];
    tRadarSensorPriv* p = &radarSensor[i];
    if (Radar_Bookkeeping(s, p) != 0 || Radar_MissingMap(s) != 0)
        return -1;
    p->Ready = 1;
    // The mount's pose has to be refreshed first: Tr2Glob, the planes and the visibility test are
    // built on it in that order.
    BodySensor_CalcKinSim(&s->Mount);
    const tBodyFrame* fr = s->Mount.Frame;
    // Tr2Glob is the frame's rotation times the mounting rotation; without a frame the identity is
    // used, leaving the mounting rotation alone.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            double v = 0;
            for (int j = 0; j < 3; j++)
                v += (fr ? fr->Tr2Fr0[3 * r + j] : (r == j ? 1.0 : 0.0)) * s->TrMount[j][c];
            s->Tr2Glob[r][c] = v;
        }
    Radar_SetPlanes(s, p);

    /* candidates */
    const tSurrounding* a = s->Surr;
    const int nObjs = a->nRoadObj + a->nTrafficObj;
    p->nCand = 0;
    int met = 0;
    for (int k = 0; k < a->Capacity && k < p->nSlots && met < nObjs; k++) {
        const tSurroundingObj& it = a->Objs[k];
        if (it.Serial != 0)
            met++;
        tRadarObj& o = s->Obj[k];
        if (o.ItemIdx == -1 || it.ObjId == -1 || it.Kind == -1 || (it.Kind == 0 && !p->DetectRoadObjs))
            continue;
        // Three outcomes follow: a tracked object stays a candidate even when out of sight, a
        // newly visible one is initialised, and one that is neither loses its history and its
        // record's state. HistOf and ObjList are filled in step, so index c means the same object
        // in both.
        o.Visible = Radar_Visibility(s, p, &it, &o);
        tRadarHist* h = &p->Hist[k];
        if (o.Tracked) {
            p->HistOf[p->nCand] = h;
            p->ObjList[p->nCand++] = &o;
        } else if (o.Visible) {
            o.PtMaxAz = o.PtMinAz = o.PtMaxEl = o.PtMinEl = &o.Pt[0];
            // Classes 0, 1 and from 6 up start at 3, classes 2 to 4 at 4; class 5 keeps the value
            // the record already has.
            const int c = o.RcsClass;
            if (c == 0 || c == 1 || c >= 6)
                o.Meas.ProbExist = 3;
            else if (c != 5)
                o.Meas.ProbExist = 4;
            o.Meas.MeasStat = 0;
            Radar_ResetHist(h);
            p->HistOf[p->nCand] = h;
            p->ObjList[p->nCand++] = &o;
        } else if (histInUse(h)) {
            Radar_ResetHist(h);
            Radar_ReleaseObj(p, &o);
        }
    }
    p->nList = p->nCand;
    // A new object goes from 0 to 1 in this detection and from 1 to 3 in the next. The loop must
    // run before measNoise, which takes 1 as "new" and then sets no acceleration.
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* o = p->ObjList[c];
        trueKinematics(s, o, a->Objs[o->ItemIdx]);
        if (o->Meas.MeasStat == 0)
            o->Meas.MeasStat = 1;
        else if (o->Meas.MeasStat == 1)
            o->Meas.MeasStat = 3;
    }
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* o = p->ObjList[c];
        if (o->Visible)
            measNoise(s, p, o, p->HistOf[c], a->Objs[o->ItemIdx], now);
    }
    Radar_Groups(s, p);
    Radar_Occlusion(s, p);
    Radar_Signal(s, p);
    Radar_Existence(s, p);
    Radar_Size(s, p);
    Radar_ObstProb(s, p);
    Radar_Lanes(s, p);
    Radar_RelvTgt(s, p);
    if (p->FalsePosActive) {
        if (Radar_Ghosts(s, p) != 0)
            return -1;
        Radar_FalseTargets(s, p);
    }
    Radar_Tracks(s, p);
    return 0;
}

int RadarSensor_Calc(double)
{
    const int state = SimCore.State;
    if (state != SCState_StartLastCycle && state != SCState_Simulate)
        return 0;
    // The first pass, in SCState_StartLastCycle, prepares clutter map and records without touching
    // the counter; detections start with SCState_Simulate. An error in one sensor ends the loop
    // for the remaining ones.
    for (int i = 0; i < RadarCount; i++) {
        tRadarSensor* s = &RadarSensor[i];
        tRadarSensorPriv* p = &radarSensor[i];
        if (!s->Active || s->Obj == nullptr || s->SurrIdx < 0 || s->SurrIdx >= SurroundingCount)
            continue;
        /* areas may move when another sensor widens the table: look the record up anew */
        s->Surr = &Surrounding[s->SurrIdx];
        if (state == SCState_StartLastCycle) {
            if (Radar_ClutterMap(s, p) != 0)
                return -1;
            Surrounding_Update(s->SurrIdx);
            if (firstCycle(s, p) != 0 || Radar_MissingMap(s) != 0)
                return -1;
            continue;
        }
        // The area is updated in every simulated cycle, not just in those with a detection.
        Surrounding_Update(s->SurrIdx);
        // With Period 50 and Latency 10, a detection at Counter 50 resets it to 0, the result is
        // published 10 cycles later and the next detection follows after 50.
        if (p->Counter == p->Period || p->Period == 0) {
            if (Radar_Detect(i, SimCore.Time) != 0)
                return -1;
            p->Counter = 0;
        }
        // Tested after the reset, so Latency 0 publishes in the detection's own cycle. With a
        // Period above 0, a Latency must stay below it to be reached between detections. Ready
        // holds back publication until a detection has run.
        if (p->Counter == p->Latency && p->Ready == 1)
            Radar_Publish(i);
        p->Counter++;
    }
    return 0;
}
