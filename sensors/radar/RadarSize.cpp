/*
 * Radar object size estimate: from the resolution cells an object covers, a random number of
 * reflecting cells and the spread of their positions, smoothed over time, with length and width
 * classes; the footprint is adapted to the estimate and the position noise of DistX, DistY and
 * Dist is added. Group heads take their group's merged extent and no position noise.
 */
#include "sensors/radar/radarInt.h"

#include "sensors/Surrounding.h"

#include <algorithm>
#include <cmath>

namespace {

/* one spread position: 0.5 + z/3, 0.5 beyond one, drawn again outside [0, 1.05] */
double spreadPos(void)
{
    // One position may use up several normal draws. A draw of 1.5 gives 1.0 and is kept, 1.8 gives
    // 1.1 and is drawn again, and 3.3 exceeds one after the division and becomes 0.5.
    for (;;) {
        const double z3 = Radar_Normal() / 3;
        const double v = std::fabs(z3) > 1 ? 0.5 : 0.5 + z3;
        if (v >= 0 && v <= 1.05)
            return v;
    }
}

// Keeps one corner g as anchor, shifts it along an edge when the estimate is shorter than the
// visible extent, then rebuilds the other three corners and the centre as an l by w rectangle
// along the course.
void adaptFootprint(const tRadarSensor* s, tRadarObj* o, const tSurroundingObj& it, double l, double w)
{
    const double* R = it.Rot;
    const double xg[3] = {R[0], R[3], R[6]};
    double xs[3];
    // Multiplies by the transpose of Tr2Glob, which for a rotation is its inverse, so the object's
    // x axis goes from global to sensor axes.
    for (int i = 0; i < 3; i++)
        xs[i] = s->Tr2Glob[0][i] * xg[0] + s->Tr2Glob[1][i] * xg[1] + s->Tr2Glob[2][i] * xg[2];
    double c = std::atan2(xs[1], xs[0]);
    const double rc = o->Meas.RelCourseAngle;
    // The measured course replaces the geometric one when it lies within 1 rad of it; a course of
    // exactly 0 counts as not given.
    if (rc != 0 && std::fabs(rc - c) < 1)
        c = rc;
    const double u[2] = {std::cos(c), std::sin(c)}, v[2] = {std::sin(c), -std::cos(c)};
    const double a = o->Aspect;
    const bool s4 = std::sin(4 * a) > 0;
    int g, h;
    double ratio;
    const double rl = l / o->VisLength, rw = w / o->VisWidth;
    // Corners run rear right, rear left, front left, front right. The quadrant of the aspect picks
    // g, and the sign of sin(4a) picks its neighbour h, with ratio belonging to the edge g-h. For
    // a = 0.3, g is front left, h front right and ratio the width's; for a = 1.0, h is rear left
    // and ratio the length's.
    if (a >= 0 && a < M_PI / 2) {
        g = 2;
        h = s4 ? 3 : 1;
        ratio = s4 ? rw : rl;
    } else if (a >= M_PI / 2) {
        g = 1;
        h = s4 ? 2 : 0;
        ratio = s4 ? rl : rw;
    } else if (a > -M_PI / 2) {
        g = 3;
        h = s4 ? 0 : 2;
        ratio = s4 ? rl : rw;
    } else {
        g = 0;
        h = s4 ? 1 : 3;
        ratio = s4 ? rw : rl;
    }
    // At a = 0 and ratio 0.5 the blend is 0.25, so the halved edge stays centred on the old one;
    // at 45 degrees the blend is 0 and the anchor corner stays put.
    const double blend = ratio < 1 ? std::fabs(std::cos(2 * a)) * 0.5 * (1 - ratio) : 0;
    double* G = o->Pt[g].s;
    const double* Hh = o->Pt[h].s;
    // Must run before the corners are rebuilt, since it reads the old position of h and moves g in
    // place.
    for (int i = 0; i < 3; i++)
        G[i] += blend * (Hh[i] - G[i]);
    /* signs of the along (u) and right (v) offsets of each corner from the rear right one */
    static const double alongOf[4] = {0, 0, 1, 1}, rightOf[4] = {1, 0, 0, 1};
    for (int k = 0; k < 4; k++) {
        if (k == g)
            continue;
        const double da = (alongOf[k] - alongOf[g]) * l, dr = (rightOf[k] - rightOf[g]) * w;
        o->Pt[k].s[0] = G[0] + da * u[0] + dr * v[0];
        o->Pt[k].s[1] = G[1] + da * u[1] + dr * v[1];
        o->Pt[k].s[2] = G[2];
    }
    // The corner two steps on is the diagonal one, so the midpoint of the two is the rectangle's
    // centre.
    const double* D = o->Pt[(g + 2) % 4].s;
    o->Centre.s[0] = (G[0] + D[0]) / 2;
    o->Centre.s[1] = (G[1] + D[1]) / 2;
    o->Centre.s[2] = G[2];
}

} // namespace

static bool frontOrRear(double aspect)
{
    return std::fabs(aspect) < M_PI / 4 || std::fabs(aspect) > 3 * M_PI / 4;
}

// The cell is capped at the object's own extent, so a box with positive extents and a positive
// cell counts at least 1. With L 4, W 2, resD 1 and a cross cell of 1.6, seen from the front, the
// count is 8 / 1.6 = 5.
double Radar_CellCount(const tRadarSensor* s, double L, double W, double R, double aspect)
{
    const double resD = s->ResolutionDistance, cell = s->ResolutionAzimuth * R;
    const double den = frontOrRear(aspect) ? std::min(L, resD) * std::min(W, cell) : std::min(W, resD) * std::min(L, cell);
    /* a box without extent covers no cell (0/0 otherwise) */
    return den > 0 ? L * W / den : 0;
}

// Without occlusion the value falls from about 0.98 at R = 0 through 0.7 at 80 towards 0.4 far
// away. Half occluded in both directions scales it by 0.75.
double Radar_ReflProb(double R, double occAz, double occEl)
{
    return (1 - std::fabs(occAz * occEl)) * (0.7 - 0.6 * std::atan((R - 80) * 0.1) / M_PI);
}

// Class 3 freezes with 1 or 2 cells and class 4 with up to 5; classes 0 and 1 never freeze.
int Radar_SizeFrozen(int K, int e)
{
    return ((K == 2 || K == 3) && e < K) || (K >= 4 && e <= K + 1);
}

// Upper bounds are inclusive: 0.5 is class 1, 3 is class 3, and anything above 20 is class 7. The
// negated comparison puts NaN in class 0.
int Radar_LengthClass(double l)
{
    static const double b[] = {0, 0.5, 2, 4, 6, 10, 20};
    for (int k = 0; k < 7; k++)
        if (!(l > b[k]))
            return k;
    return 7;
}

int Radar_WidthClass(double w)
{
    static const double b[] = {0, 0.5, 1, 2, 3, 4, 6};
    for (int k = 0; k < 7; k++)
        if (!(w > b[k]))
            return k;
    return 7;
}

void Radar_Size(tRadarSensor* s, tRadarSensorPriv* p)
{
    const tSurrounding* a = s->Surr;
    // The boxes of all visible candidates are built in a pass of their own, because a group head
    // below merges boxes of members that may come later in the list.
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* o = p->ObjList[c];
        if (!o->Visible)
            continue;
        o->FootXMin = o->FootYMin = 1e300;
        o->FootXMax = o->FootYMax = -1e300;
        for (int k = 0; k < 4; k++) {
            o->FootXMin = std::min(o->FootXMin, o->Pt[k].s[0]);
            o->FootXMax = std::max(o->FootXMax, o->Pt[k].s[0]);
            o->FootYMin = std::min(o->FootYMin, o->Pt[k].s[1]);
            o->FootYMax = std::max(o->FootYMax, o->Pt[k].s[1]);
        }
    }
    const double resD = s->ResolutionDistance, accD = s->AccuracyDistance;
    for (int c = 0; c < p->nCand; c++) {
        tRadarObj* o = p->ObjList[c];
        if (!o->Visible)
            continue;
        tRadarObjOut& m = o->Meas;
        tRadarHist* hist = p->HistOf[c];
        // The previous size and class are saved before being overwritten; the step limit, the
        // fallback and the freeze below need them.
        const double oldL = m.Length, oldW = m.Width;
        const int oldClass = m.LengthClass;
        m.Length = o->VisLength;
        m.Width = o->VisWidth;
        const bool head = m.GroupId != -1 && m.GroupId == o->ItemIdx && o->NextInGroup != nullptr;
        if (head) {
            // Distances are halved in at each member, so order matters: 10, then 12 and 14, gives
            // 11 and then 12.5.
            for (const tRadarObj* q = o->NextInGroup; q; q = q->NextInGroup) {
                o->FootXMin = std::min(o->FootXMin, q->FootXMin);
                o->FootXMax = std::max(o->FootXMax, q->FootXMax);
                o->FootYMin = std::min(o->FootYMin, q->FootYMin);
                o->FootYMax = std::max(o->FootYMax, q->FootYMax);
                m.DistX = (m.DistX + q->Meas.DistX) / 2;
                m.DistY = (m.DistY + q->Meas.DistY) / 2;
            }
            const double fx = o->FootXMax - o->FootXMin, fy = o->FootYMax - o->FootYMin;
            // A group moving mainly sideways has its length along y, so the extents swap roles.
            const bool lateral = std::fabs(m.VrelY) > std::fabs(m.VrelX) + 3;
            m.Length = lateral ? fy : fx;
            m.Width = lateral ? fx : fy;
        }
        const double R = o->TrueDist, cell = s->ResolutionAzimuth * R;
        const bool frontRear = frontOrRear(o->Aspect);
        const double L = m.Length, W = m.Width;
        const double N = Radar_CellCount(s, L, W, R, o->Aspect);
        const double pr = Radar_ReflProb(R, o->OccAz, o->OccEl);
        int i = 0;
        // Small counts draw each cell, with a fraction rounded up to a whole trial; from 51 on the
        // truncated expected number is used, which bounds the draws.
        if (N < 51) {
            const int trials = static_cast<int>(std::ceil(N));
            for (int t = 0; t < trials; t++)
                if (Radar_Uniform() <= pr)
                    i++;
        } else {
            i = static_cast<int>(pr * N);
        }
        // e is at least 1 so that the position loop always runs, while i keeps the true count for
        // the decisions on size below.
        const int e = std::max(i, 1);
        double lo = 1e300, hi = -1e300;
        for (int k = 0; k < e; k++) {
            const double v = spreadPos();
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        const double spread = e == 1 ? 0 : hi - lo;
        double Lr, Wr;
        if (frontRear) {
            // Reflections are shared over the cells across the width to get the depth in range
            // cells: e = 6 and W / cell = 2 give k = 4, and n is 4 or 3 with equal chance. The
            // noise can lengthen the result but not take it below n cells.
            const int k = static_cast<int>(e / std::max(1.0, W / cell) + 1);
            const bool flip = Radar_Uniform() < 0.5;
            const int n = flip && k < e ? k : (k == 0 ? 0 : k - 1);
            const double noise = Radar_Bounded(2 * resD);
            Lr = std::max(std::fabs(noise + resD * n), resD * n);
            Wr = spread * W;
        } else {
            // Seen from the side the roles swap: range cells give the width and the spread gives
            // the length. With L / cell = 2.7 and e = 7, n is 7 / 2 = 3.
            const int cells = static_cast<int>(L / cell);
            const int n = cells == 0 ? e : e / cells;
            const double noise = Radar_Bounded(2 * resD);
            Wr = std::max(std::fabs(noise + resD * n), resD * n);
            Lr = spread * L;
        }
        if (m.MeasStat == 1) {
            m.Length = (i > 1 ? Lr : 0) + Radar_Bounded(accD);
            m.Width = (i > 1 ? Wr : 0) + Radar_Bounded(accD);
        } else if (i < 2) {
            m.Length = oldL;
            m.Width = oldW;
        } else {
            // A change above 30 % of the old value is cut to 30 % of itself: from 4 to 6 becomes
            // 4.6, while 4 to 5 passes whole.
            if (std::fabs(Lr - oldL) > 0.3 * oldL)
                Lr = oldL + 0.3 * (Lr - oldL);
            if (std::fabs(Wr - oldW) > 0.3 * oldW)
                Wr = oldW + 0.3 * (Wr - oldW);
            m.Length = Lr + Radar_Bounded(accD);
            m.Width = Wr + Radar_Bounded(accD);
        }
        // The accuracy noise can push a small size below zero.
        m.Length = std::fabs(m.Length);
        m.Width = std::fabs(m.Width);
        const bool freeze = m.MeasStat != 1 && Radar_SizeFrozen(oldClass, e);
        tRadarSmoother* sl = &hist->S[RadarSm_Length];
        tRadarSmoother* sw = &hist->S[RadarSm_Width];
        if (!freeze) {
            m.Length = Radar_MovAvg(sl, m.Length, m.ObjId);
            m.Width = Radar_MovAvg(sw, m.Width, m.ObjId);
        } else {
            // A frozen object still feeds its old size to the smoothers, and their result is
            // dropped so that the output stays exactly the old size.
            Radar_MovAvg(sl, oldL, m.ObjId);
            Radar_MovAvg(sw, oldW, m.ObjId);
            m.Length = oldL;
            m.Width = oldW;
        }
        if (!head) {
            // A length off by more than 10 % triggers this, never the width alone. It has to
            // precede the noise below, which starts from the centre it moves.
            if (std::fabs(m.Length - o->VisLength) > 0.1 * o->VisLength)
                adaptFootprint(s, o, a->Objs[o->ItemIdx], m.Length, m.Width);
            const double ca = std::cos(o->TrueAz), sa = std::sin(o->TrueAz), accA = s->AccuracyAzimuth;
            // Range and azimuth accuracy are projected on x and y: straight ahead sx is accD and
            // sy is R * accA, and at 90 degrees they swap.
            const double sx = std::hypot(accD * ca, R * sa * accA), sy = std::hypot(R * ca * accA, accD * sa);
            m.DistX = Radar_HeldNoise(&hist->S[RadarSm_DistX], sx, o->Centre.s[0], m.ObjId);
            m.DistY = Radar_HeldNoise(&hist->S[RadarSm_DistY], sy, o->Centre.s[1], m.ObjId);
            const double* q = o->Centre.s;
            m.Dist = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]) + Radar_Bounded(accD);
        }
        // Classes come from the final size; the length class is what the next call reads as
        // oldClass.
        m.LengthClass = Radar_LengthClass(m.Length);
        m.WidthClass = Radar_WidthClass(m.Width);
    }
}
