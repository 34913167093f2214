/*
 * Junction surface patches, built: the central patch between the two main arms and one patch
 * per further arm, each a bicubic Bezier net whose boundaries are Hermite curves through the
 * link ends (or the virtual ends of arms without link) and whose inner points carry the link
 * heights into the junction.
 *
 * Orientation: every patch has u across the road (from the side that is on the right looking
 * out along the arm) and v along the way through it, so that the plane Jacobian is positive on
 * a regular patch; the projections of the evaluation rely on that. An arm patch joins its v = 1
 * boundary to a side of its neighbour (the central patch or the previous arm's patch).
 *
 * Threads: built by the junction update only (test-run start thread); evaluation reads them.
 */
#include "road/eval/roadProject.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"

#include "road/core/RoadSpline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double Eps = 1e-9;
constexpr double Deg = M_PI / 180;
constexpr double VirtualLength = 15.0;   /* m, virtual end of an arm without length */
constexpr unsigned AutoBoundary = ROAD_SF_COMPLETED;   /* same bit: completion switches it on */

using Curve = double[3][4];   /* x[4], y[4], z[4] */

double dist3(const double a[3], const double b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// A vector shorter than Eps is left as it is, which avoids a division by zero.
void unit3(double v[3])
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l >= Eps)
        for (int k = 0; k < 3; ++k)
            v[k] /= l;
}

// Rotates the plane part counter-clockwise by an angle in radians and keeps z. A quarter turn
// takes (1, 0, z) to (0, 1, z).
void turn(const double v[3], double angle, double out[3])
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double x = v[0], y = v[1];
    out[0] = c * x - s * y;
    out[1] = s * x + c * y;
    out[2] = v[2];
}

/* The link end of an arm: the two road edges A (on the right looking out along the arm) and B,
 * their unit tangents into the junction, the lateral slopes dz/dt taken from A towards B, and
 * the points one and two thirds across with their tangents. Mirrored (main arm 1 of the central
 * patch): A on the left, tangents pointing out of the junction. */
struct EndRec {
    double A[3], B[3], TA[3], TB[3];
    double P[2][3], TP[2][3];
    double SlopeA, SlopeB;
    // Link and End are set only when this is true. A virtual end has neither, and armBuild then
    // takes heights from the junction instead of a link surface.
    bool   Linked;
    const tRoadLink* Link;
    int    End;
};

void copyPoint(const tRoadLinkPoint& p, double sign, double pos[3], double tan[3])
{
    pos[0] = p.x;
    pos[1] = p.y;
    pos[2] = p.z;
    for (int k = 0; k < 3; ++k)
        tan[k] = sign * p.Tangent[k];
}

// Fills the record from the arm's link, or from default lane widths when there is no link of
// usable length. It returns -1 when the link has no end at this junction or a point cannot be
// evaluated; the builders then leave the patch without a regular state.
int endRecord(tRoad* road, const tRoadJunction* j, const tRoadJunctionArm* arm, bool mirrored,
              EndRec* r)
{
    *r = {};
    const tRoadLink* link = roadJunctionArmLink(road, arm);
    if (link != nullptr && link->RefLine.Length >= Eps) {
        const int end = roadJunctionLinkEnd(link, j->JuncId, arm->ArmIdx);
        if (end < 0)
            return -1;
        const double s = link->End[end].sJuncEntry[0];
        /* node 0: A right (side 1), into the junction is against the link */
        const bool aRight = (end == 0) != mirrored;
        // At node 1 without mirroring the link already runs into the junction, so its tangents
        // keep their sign and A is the link's left edge. At node 0 the tangents are negated and A
        // is the right edge.
        const double tanSign = (end == 0) != mirrored ? -1.0 : 1.0;
        tRoadLinkPoint pa{}, pb{}, p1{}, p2{};
        if (roadLinkEvalEdgePoint(road, link, s, aRight ? 1 : 0, &pa) != 0 ||
            roadLinkEvalEdgePoint(road, link, s, aRight ? 0 : 1, &pb) != 0)
            return -1;
        // The step carries a sign, so it works for either order of the edges. With A at t = 4 and
        // B at t = -5 it is -3, and the points lie at 1 and -2.
        const double d = (pb.t - pa.t) / 3;
        if (roadLinkEvalPoint(road, link, s, pa.t + d, &p1) != 0 ||
            roadLinkEvalPoint(road, link, s, pb.t - d, &p2) != 0)
            return -1;
        copyPoint(pa, tanSign, r->A, r->TA);
        copyPoint(pb, tanSign, r->B, r->TB);
        copyPoint(p1, tanSign, r->P[0], r->TP[0]);
        copyPoint(p2, tanSign, r->P[1], r->TP[1]);
        // The slope is measured towards growing t, that is from right to left. When A is the left
        // edge, going from A to B runs the other way and the sign flips.
        const double slopeSign = aRight ? 1.0 : -1.0;
        r->SlopeA = slopeSign * pa.dzdt;
        r->SlopeB = slopeSign * pb.dzdt;
        r->Linked = true;
        r->Link = link;
        r->End = end;
        return 0;
    }
    const double a = arm->Angle * Deg;
    const double L = arm->DistKind == AD_Length ? arm->Dist : VirtualLength;
    const double C[3] = {j->x + L * std::cos(a), j->y + L * std::sin(a), j->z};
    // This is the unit vector to the right when looking out along the arm; for angle 0 it is (0,
    // -1).
    const double right[2] = {std::sin(a), -std::cos(a)};
    const double wr = LaneDefaultWidthR.Width[0], wl = LaneDefaultWidthL.Width[0];
    // Mirroring swaps the two edges along with their widths, so that A of main arm 1 lies on the
    // same side of the central patch as A of main arm 0.
    const double ka = mirrored ? -wl : wr, kb = mirrored ? wr : -wl;
    // The tangent points back to the junction centre, or away from it when mirrored. It has no z
    // part, as a virtual end lies flat at the junction's height.
    const double sign = mirrored ? 1.0 : -1.0;
    for (int k = 0; k < 2; ++k) {
        r->A[k] = C[k] + ka * right[k];
        r->B[k] = C[k] + kb * right[k];
    }
    r->A[2] = r->B[2] = C[2];
    const double t[3] = {sign * std::cos(a), sign * std::sin(a), 0};
    for (int k = 0; k < 3; ++k) {
        r->TA[k] = r->TB[k] = r->TP[0][k] = r->TP[1][k] = t[k];
        r->P[0][k] = r->A[k] + (r->B[k] - r->A[k]) / 3;
        r->P[1][k] = r->A[k] + 2 * (r->B[k] - r->A[k]) / 3;
    }
    return 0;
}

void hermite(const double P0[3], const double P1[3], const double D0[3], const double D1[3],
             Curve out)
{
    for (int k = 0; k < 3; ++k)
        roadHermiteToBezier(P0[k], P1[k], D0[k], D1[k], out[k]);
}

// The unit tangents are stretched by h because the curve parameter runs from 0 to 1. Callers pass
// the chord length, which puts the inner control points a third of the chord from the ends.
void hermiteScaled(const double P0[3], const double P1[3], const double T0[3],
                   const double T1[3], double h, Curve out)
{
    const double D0[3] = {T0[0] * h, T0[1] * h, T0[2] * h};
    const double D1[3] = {T1[0] * h, T1[1] * h, T1[2] * h};
    hermite(P0, P1, D0, D1, out);
}

/* Across a link end from A to B: straight in the plane, heights following the lateral slopes. */
void acrossEnd(const EndRec& r, Curve out)
{
    const double h = std::hypot(r.B[0] - r.A[0], r.B[1] - r.A[1]);
    // Using the whole chord as the derivative at both ends keeps the plane curve straight and
    // evenly spaced. The height derivative is slope times width: a slope of 0.02 over 9 m gives
    // 0.18.
    const double D0[3] = {r.B[0] - r.A[0], r.B[1] - r.A[1], r.SlopeA * h};
    const double D1[3] = {D0[0], D0[1], r.SlopeB * h};
    hermite(r.A, r.B, D0, D1, out);
}

void pointOf(const Curve c, int i, double p[3])
{
    p[0] = c[0][i];
    p[1] = c[1][i];
    p[2] = c[2][i];
}

void curveAt(const Curve c, double t, double p[3])
{
    for (int k = 0; k < 3; ++k)
        p[k] = roadBezierEval(c[k], t);
}

// Running the control points backwards gives the same curve with its parameter going from the
// other end.
void reversed(const Curve in, Curve out)
{
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i)
            out[k][i] = in[k][3 - i];
}

/* The control net of a patch, net[k][i][j] with i along u and j along v. */
void controlNet(const tRoadPatch* p, int k, double net[4][4])
{
    // The four corners are taken from U0 and U1, and the end points of V0 and V1 are not read. A
    // builder must therefore make the side curves start and end exactly where the cross boundaries
    // do.
    for (int j = 0; j < 4; ++j) {
        net[0][j] = p->U0[k][j];
        net[3][j] = p->U1[k][j];
    }
    for (int i = 1; i < 3; ++i) {
        net[i][0] = p->V0[k][i];
        net[i][3] = p->V1[k][i];
    }
    // Inner runs along u first and then along v: entries 0 and 1 are the row near V0, entries 2
    // and 3 the row near V1.
    net[1][1] = p->Inner[k][0];
    net[2][1] = p->Inner[k][1];
    net[1][2] = p->Inner[k][2];
    net[2][2] = p->Inner[k][3];
}

bool autoBoundary(const tRoad* road) { return (road->StateFlags & AutoBoundary) != 0; }

/* A shared boundary as a plane curve with the chord as parameter length. */
void planeCurve(const Curve c, tRoadRefLinePiece* pc)
{
    *pc = {};
    pc->id = -1;
    roadBezierToCurve2D(c[0], c[1], pc);
    pc->sNext = pc->ds;
}

void curveDeriv(const tRoadRefLinePiece& pc, double u, double d[2])
{
    // The piece stores power coefficients over a parameter running from 0 to its chord length, so
    // the derivative has a length near 1 but not exactly 1.
    d[0] = pc.x[1] + 2 * pc.x[2] * u + 3 * pc.x[3] * u * u;
    d[1] = pc.y[1] + 2 * pc.y[2] * u + 3 * pc.y[3] * u * u;
}

// Patch and link record are allocated on first use and reused later with their contents reset. If
// the link record cannot be allocated, the patch remains with a null Link, which the builders test
// for.
int ensurePatch(tRoadJunctionArm* arm)
{
    if (arm->Patch == nullptr) {
        arm->Patch = static_cast<tRoadPatch*>(roadCalloc(1, sizeof(tRoadPatch)));
        if (arm->Patch == nullptr)
            return -1;
    }
    tRoadPatchLink* link = arm->Patch->Link;
    roadPatchClear(arm->Patch);
    if (link == nullptr)
        link = static_cast<tRoadPatchLink*>(roadCalloc(1, sizeof(tRoadPatchLink)));
    else
        *link = {};
    arm->Patch->Link = link;
    // Id 0 belongs to the central patch, so arm patches start at 1.
    arm->Patch->Id = arm->ArmIdx + 1;
    return link != nullptr ? 0 : -1;
}

/* Builds an arm patch against a given shared boundary (its own copy is restricted). */
int armBuild(tRoad* road, tRoadJunction* j, tRoadJunctionArm* arm, const Curve shared)
{
    tRoadPatch* p = arm->Patch;
    if (p == nullptr || p->Link == nullptr)
        return -1;
    tRoadPatchLink* link = p->Link;
    std::memcpy(p->V1, shared, sizeof p->V1);
    // The two values are the fractions cut off at the start and end of the shared boundary. With
    // 0.2 and 0.1 the arm keeps the stretch from 0.2 to 0.9.
    roadBezierRestrict(p->V1, arm->VBoundVal[1], 1 - arm->VBoundVal[3]);

    EndRec r;
    if (endRecord(road, j, arm, false, &r) != 0) {
        p->State = 0;
        return 0;
    }
    acrossEnd(r, p->V0);

    double S0[3], S1[3], T0[3], T1[3];
    pointOf(p->V1, 0, S0);
    pointOf(p->V1, 3, S1);
    /* The side boundaries arrive at the shared boundary's ends pointing out of it, as side 1
     * does with the boundary's derivative at S1. At side 0 this is deliberately the reversed
     * derivative: arriving along the derivative itself would bend the u = 0 side in across the
     * patch towards S1, and an arm meeting its neighbour squarely would be judged folded. */
    for (int k = 0; k < 3; ++k) {
        T0[k] = p->V1[k][0] - p->V1[k][1];
        T1[k] = p->V1[k][3] - p->V1[k][2];
    }
    unit3(T0);
    unit3(T1);
    const double hA = dist3(r.A, S0), hB = dist3(r.B, S1);
    double tA[3], tB[3], t0[3], t1[3];
    // The arm's angles 0 and 2 turn the sides at the link end, while the link record's angles turn
    // them at the shared boundary. Changes to the arm's angles 1 and 3 take effect only once
    // copied to the link record.
    turn(r.TA, arm->VBoundAngle[0], tA);
    turn(T0, link->VAngle[0], t0);
    turn(r.TB, arm->VBoundAngle[2], tB);
    turn(T1, link->VAngle[1], t1);
    hermiteScaled(r.A, S0, tA, t0, hA, p->U0);
    hermiteScaled(r.B, S1, tB, t1, hB, p->U1);

    const double vs[2] = {0.2, 0.4};
    // The inner points lie on chords between the two sides at v = 0.2 and 0.4, one third in from
    // side 0 and one quarter in from side 1. On a chord from 0 to 12 they fall at 4 and 9.
    for (int n = 0; n < 2; ++n) {
        double a[3], b[3];
        curveAt(p->U0, vs[n], a);
        curveAt(p->U1, vs[n], b);
        for (int k = 0; k < 3; ++k) {
            const double D = b[k] - a[k];
            p->Inner[k][2 * n] = a[k] + D / 3;
            p->Inner[k][2 * n + 1] = b[k] - D / 4;
        }
    }
    // The plane coordinates are final here. The steps below change heights only, so the z
    // coefficients have to wait until the end.
    roadPatchCalcCoeffs(p, 0);
    roadPatchCalcCoeffs(p, 1);

    /* Heights near the link end follow the link surface under them. */
    for (int i = 0; i < 2; ++i) {
        // These are the two inner points next to the link end. If the projection onto the link or
        // its height fails, the height interpolated between the sides stays.
        double& z = p->Inner[2][i];
        if (!r.Linked) {
            z = j->z;
            continue;
        }
        const double xy[2] = {p->Inner[0][i], p->Inner[1][i]};
        const double s0 = r.Link->End[r.End].sJuncEntry[0];
        double s = s0, t = 0, zz = 0;
        if (roadRefLineCalcST(&r.Link->RefLine, xy, &s, &t, 15.0, 15, 1e-6, &s0, nullptr,
                              nullptr, nullptr) >= 0 &&
            roadLinkCalcZ(r.Link, s, t, &zz, nullptr, nullptr) == 0)
            z = zz;
    }
    /* Heights near the shared boundary continue the neighbour's surface across it. */
    const tRoadPatch* nb = link->Neighbour;
    // Only a regular neighbour gives a usable surface, so it has to be built before this arm.
    // Otherwise the interpolated heights remain.
    if (nb != nullptr && nb->State == 1) {
        const bool rev = link->Reversed != 0;
        tRoadRefLinePiece pc;
        // The boundary is taken in the neighbour's own direction, not reversed, because the
        // station found on it serves as the neighbour's v.
        planeCurve(rev ? nb->U0 : nb->U1, &pc);
        // These four control points form the row next to the shared boundary and set how the
        // surface leaves it. Only their heights are written.
        double* pts[4][3] = {
            {&p->Inner[0][2], &p->Inner[1][2], &p->Inner[2][2]},
            {&p->Inner[0][3], &p->Inner[1][3], &p->Inner[2][3]},
            {&p->U0[0][2], &p->U0[1][2], &p->U0[2][2]},
            {&p->U1[0][2], &p->U1[1][2], &p->U1[2][2]},
        };
        for (auto& q : pts) {
            const double xy[2] = {*q[0], *q[1]};
            double sig = 0, d = 0;
            // A point that does not project onto the boundary keeps its height.
            if (pc.ds < Eps || roadSegProjectPointStd(&pc, pc.ds / 2, xy, &sig, &d) < 0)
                continue;
            const double v = std::clamp(sig / pc.ds, 0.0, 1.0);
            double P[3], tu[3];
            roadPatchEval(nb, rev ? 0.0 : 1.0, v, P, nullptr);
            // The neighbour's slope across the boundary is extended to the point. With d = -2 and
            // a z tangent of 0.03 the point lies 0.06 above the boundary.
            roadPatchGetTangentU(nb, rev ? 0.0 : 1.0, v, tu);
            *q[2] = P[2] - d * tu[2];
        }
    }
    roadPatchCalcCoeffs(p, 2);
    p->State = roadPatchIsRegular(p);
    return 0;
}

/* Angle (rad) and trim (m) of one side of an irregular arm patch from where a line out of its
 * corner meets the shared boundary. */
void fitSide(int side, const tRoadRefLinePiece& pc, const double corner[2], const double dir[2],
             bool* meetsEnd, double* angle, double* trim)
{
    // The trim is a length along the boundary; autoFit turns it into a fraction. A line that
    // misses the boundary, extended by 5 m at both ends, gives 10 degrees outwards and no trim.
    const double Ls = pc.ds;
    const double lx[4] = {corner[0], dir[0], 0, 0}, ly[4] = {corner[1], dir[1], 0, 0};
    const double tr[2] = {-100, 100}, ur[2] = {-5, Ls + 5};
    double pt[2], lam = 0, sig = 0;
    *trim = 0;
    if (roadIntersectLineCubic(lx, ly, tr, pc.x, pc.y, ur, pt, &lam, &sig) != 0) {
        *angle = (side == 0 ? -10 : 10) * Deg;
        return;
    }
    double d[2];
    curveDeriv(pc, std::max(sig, 0.0), d);
    // The direction is of unit length and the derivative nearly so, which makes this close to the
    // cosine of the crossing angle. The clamp below keeps acos defined when it slightly exceeds 1.
    const double c = d[0] * dir[0] + d[1] * dir[1];
    const double th = std::acos(std::clamp(c, -1.0, 1.0));
    double lamP = std::max(lam, 1.5);
    const double e = side == 0 ? sig : Ls - sig;   /* distance from the corner's own end */
    const double sgn = side == 0 ? -1.0 : 1.0;
    // Chooses an angle from the squared ratio of the distance to the boundary and the distance
    // along it. It grows from 10 to 90 degrees, or falls from 170 to 90 when the hit lies beyond
    // the corner's own end. With lam = 4 and e = 1 the ratio is 16 and the angle about 50.7
    // degrees.
    auto slide = [&]() {
        if (std::fabs(e) < Eps)
            return 90 * Deg;
        // The case e = 0 has returned above, so the division is defined.
        const double r = (lam / e) * (lam / e);
        const double base = e >= -Eps ? 10.0 : 170.0, span = e >= -Eps ? 80.0 : -80.0;
        if (r < 1.5)
            return base * Deg;
        if (r <= 30)
            return (base + (r - 1.5) / 28.5 * span) * Deg;
        return 90 * Deg;
    };
    if (side == 0) {
        *meetsEnd = *meetsEnd || sig < 0.5;
        // Crossings steeper than 60 degrees use the sliding angle. Flatter ones blend by w, which
        // falls from 1 at c = 0.5 to 0 at c = 1. For c = 0.75, th is 41.4 degrees, w is 0.5 and
        // the angle is about -35 degrees.
        if (c <= 0.5 || c >= 1) {
            *angle = sgn * slide();
        } else if (sig < 0.5) {
            *angle = th - 180 * Deg;
            return;
        } else {
            const double w = 2 * (1 - c);
            lamP = 1.5 * w;
            *angle = w * w * w * (th + 10 * Deg) - th;
        }
    } else {
        *meetsEnd = *meetsEnd || sig > Ls - 0.5;
        // This mirrors side 0 with the cosine negated. The flag carries over from side 0, so side
        // 0 has to be fitted first.
        if (c <= -1 || c >= -0.5) {
            *angle = sgn * slide();
        } else if (*meetsEnd) {
            *angle = 180 * Deg - th;
            return;
        } else {
            const double w = 2 * (c + 1);
            lamP = 1.5 * w;
            *angle = th - w * w * w * (th + 10 * Deg);
        }
    }
    *trim = e > lamP ? e - lamP : 0;
}

// Second attempt for an arm patch whose default angles gave no regular net. It reads the corners
// from the sides left by the previous armBuild, so it cannot run before one. The rebuilt patch may
// still be irregular.
void autoFit(tRoad* road, tRoadJunction* j, tRoadJunctionArm* arm, const Curve shared)
{
    tRoadPatch* p = arm->Patch;
    tRoadRefLinePiece pc;
    planeCurve(shared, &pc);
    if (pc.ds < Eps)
        return;
    double dir[2];
    // In both cases the direction leads from the arm into the junction. It is normalised below
    // because fitSide uses it for cosines.
    if (roadJunctionArmLink(road, arm) != nullptr) {
        dir[0] = -arm->Edges[1].Dir[0];
        dir[1] = -arm->Edges[1].Dir[1];
    } else {
        dir[0] = -std::cos(arm->Angle * Deg);
        dir[1] = -std::sin(arm->Angle * Deg);
    }
    const double l = std::hypot(dir[0], dir[1]);
    if (l < Eps)
        return;
    dir[0] /= l;
    dir[1] /= l;
    const double cA[2] = {p->U0[0][0], p->U0[1][0]}, cB[2] = {p->U1[0][0], p->U1[1][0]};
    bool meetsEnd = false;
    double a0, a1, t0, t1;
    fitSide(0, pc, cA, dir, &meetsEnd, &a0, &t0);
    fitSide(1, pc, cB, dir, &meetsEnd, &a1, &t1);
    arm->VBoundAngle[1] = a0;
    arm->VBoundAngle[3] = a1;
    arm->VBoundVal[1] = t0 / pc.ds;
    arm->VBoundVal[3] = t1 / pc.ds;
    // armBuild reads these copies for the angles at the shared boundary and the arm's own values
    // for the trims, so both have to be set before the rebuild.
    p->Link->VAngle[0] = a0;
    p->Link->VAngle[1] = a1;
    armBuild(road, j, arm, shared);
}

void armPatchAt(tRoadPatch* p, const tRoadPatch* central, int side, tRoadJunctionArm* prev)
{
    tRoadPatchLink* l = p->Link;
    l->PrevArm = prev;
    // A previous arm without a patch leads to the central patch. Both pointers only refer to
    // records owned elsewhere.
    l->Neighbour = prev != nullptr && prev->Patch != nullptr ? prev->Patch
                                                             : const_cast<tRoadPatch*>(central);
    // Only a side 0 arm lying directly on the central patch uses the neighbour's U0, run
    // backwards. In the other cases it is U1 in its own direction.
    l->Reversed = l->Neighbour == central && side == 0 ? 1 : 0;
}

} // namespace

/* ---------------- Net helpers ---------------- */

void roadPatchClear(tRoadPatch* p)
{
    // Id and link record survive the reset, so the patch keeps its place and the link record is
    // not leaked.
    const int32_t id = p->Id;
    tRoadPatchLink* link = p->Link;
    *p = {};
    p->Id = id;
    p->Link = link;
    /* An arm patch that is cleared counts as built but unusable until it is rebuilt. */
    p->State = link != nullptr ? 0 : -1;
}

// Frees the link record with the patch, but not the arm and neighbour it points to. The caller's
// pointer becomes null, so a second call does nothing.
void roadPatchFree(tRoadPatch** p)
{
    if (*p == nullptr)
        return;
    free((*p)->Link);
    free(*p);
    *p = nullptr;
}

// Replaces the curve in place by its part from a to b, running from 0 to 1 again. Derivatives
// shrink by b - a, since the new parameter covers only that stretch; from 0.2 to 0.9 the factor is
// 0.7. A cubic is fixed by its end values and end derivatives, so the part is exact up to
// rounding.
void roadBezierRestrict(double bez[3][4], double a, double b)
{
    for (int k = 0; k < 3; ++k) {
        double c[4];
        roadBezierToPoly(bez[k], c);
        auto val = [&](double t) { return ((c[3] * t + c[2]) * t + c[1]) * t + c[0]; };
        auto der = [&](double t) { return (3 * c[3] * t + 2 * c[2]) * t + c[1]; };
        roadHermiteToBezier(val(a), val(b), der(a) * (b - a), der(b) * (b - a), bez[k]);
    }
}

// Converts one coordinate from control points to power coefficients. It must run again after any
// change to that coordinate's control points.
void roadPatchCalcCoeffs(tRoadPatch* p, int coord)
{
    static constexpr double M[4][4] = {
        {-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}};
    double B[4][4], MB[4][4];
    controlNet(p, coord, B);
    for (int a = 0; a < 4; ++a)
        for (int j = 0; j < 4; ++j) {
            MB[a][j] = 0;
            for (int i = 0; i < 4; ++i)
                MB[a][j] += M[a][i] * B[i][j];
        }
    double* c = coord == 0 ? p->Cx : coord == 1 ? p->Cy : p->Cz;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            double s = 0;
            for (int j = 0; j < 4; ++j)
                s += MB[a][j] * M[b][j];
            // The highest powers come first: entry 4a + b belongs to u^(3-a) v^(3-b). Entry 15 is
            // the constant, which equals the corner at u = v = 0.
            c[4 * a + b] = s;
        }
}

// Tests the Bernstein coefficients of the plane Jacobian instead of sampling points. The Jacobian
// lies between the smallest and largest coefficient, so with none below -Eps it cannot be
// noticeably negative anywhere. The test is strict: a patch may be refused although its Jacobian
// is positive throughout.
int roadPatchIsRegular(const tRoadPatch* p)
{
    static constexpr double C2[3] = {1, 2, 1}, C3[4] = {1, 3, 3, 1};
    static constexpr double C5[6] = {1, 5, 10, 10, 5, 1};
    double X[4][4], Y[4][4];
    controlNet(p, 0, X);
    controlNet(p, 1, Y);
    /* Derivatives as Bernstein nets: along u degree (2, 3), along v degree (3, 2). */
    double xu[3][4], yu[3][4], xv[4][3], yv[4][3];
    // One double loop serves both directions; for the v derivatives the two indices swap roles.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            xu[i][j] = 3 * (X[i + 1][j] - X[i][j]);
            yu[i][j] = 3 * (Y[i + 1][j] - Y[i][j]);
            xv[j][i] = 3 * (X[j][i + 1] - X[j][i]);
            yv[j][i] = 3 * (Y[j][i + 1] - Y[j][i]);
        }
    double J[6][6] = {};
    /* J = xu yv - xv yu; a product of Bernstein forms of degrees (2, 3) and (3, 2). */
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 3; ++l) {
                    // The weights turn a product of two Bernstein terms into one term of degree 5.
                    // For i = 1 and k = 1 the weight is 2 * 3 / 10 = 0.6.
                    const double wu = C2[i] * C3[k] / C5[i + k];
                    const double wv = C3[j] * C2[l] / C5[j + l];
                    J[i + k][j + l] += wu * wv * (xu[i][j] * yv[k][l] - yu[i][j] * xv[k][l]);
                }
    for (auto& row : J)
        for (double c : row)
            if (-c > Eps)
                return 0;
    return 1;
}

/* ---------------- Builders ---------------- */

int roadJunctionBuildPatch(tRoad* road, tRoadJunction* j)
{
    tRoadPatch* p = &j->CentralPatch;
    // With no link record, clearing sets State to -1, meaning not built. It stays so if a main arm
    // is missing or a link end cannot be evaluated.
    p->Link = nullptr;
    p->Id = 0;
    roadPatchClear(p);
    tRoadJunctionArm* m0 = j->MainArm[0];
    tRoadJunctionArm* m1 = j->MainArm[1];
    if (m0 == nullptr || m1 == nullptr)
        return 0;
    if (autoBoundary(road)) {
        for (tRoadJunctionArm* m : {m0, m1})
            for (int i = 0; i < 4; ++i)
                m->VBoundVal[i] = m->VBoundAngle[i] = 0;
    }
    EndRec r0, r1;
    // Main arm 1 is read mirrored, so A joins A and B joins B without the sides crossing, and both
    // ends' tangents point the same way through the junction.
    if (endRecord(road, j, m0, false, &r0) != 0 || endRecord(road, j, m1, true, &r1) != 0)
        return 0;
    hermiteScaled(r0.A, r1.A, r0.TA, r1.TA, dist3(r0.A, r1.A), p->U0);
    hermiteScaled(r0.B, r1.B, r0.TB, r1.TB, dist3(r0.B, r1.B), p->U1);
    acrossEnd(r0, p->V0);
    acrossEnd(r1, p->V1);
    // A cubic's inner control points lie a third of the end derivative from its ends, hence the
    // division by 3. Each inner point continues the surface of its link straight into the
    // junction.
    const double h[2] = {dist3(r0.P[0], r1.P[0]) / 3, dist3(r0.P[1], r1.P[1]) / 3};
    for (int n = 0; n < 2; ++n)
        for (int k = 0; k < 3; ++k) {
            p->Inner[k][n] = r0.P[n][k] + h[n] * r0.TP[n][k];
            /* main arm 1's tangents point out of the junction */
            p->Inner[k][2 + n] = r1.P[n][k] - h[n] * r1.TP[n][k];
        }
    for (int k = 0; k < 3; ++k)
        roadPatchCalcCoeffs(p, k);
    p->State = roadPatchIsRegular(p);
    return 0;
}

// Side 1 holds the arms after main arm 0 up to main arm 1, side 0 those on the remaining way
// round. It must run before the side patches are built, as it creates the patches and sets the
// previous arms.
int roadJunctionCollectSideArms(tRoadJunction* j, int side)
{
    j->nSideArms[side] = 0;
    tRoadJunctionArm* start = j->MainArm[side == 1 ? 0 : 1];
    tRoadJunctionArm* stop = j->MainArm[side == 1 ? 1 : 0];
    if (start == nullptr || stop == nullptr || j->nArms <= 2)
        return 0;
    // The list is allocated once at full size and kept; later calls only refill it.
    if (j->SideArms[side] == nullptr) {
        j->SideArms[side] = static_cast<tRoadJunctionArm**>(
            roadCalloc(ROAD_JUNC_MAX_ARMS, sizeof(tRoadJunctionArm*)));
        if (j->SideArms[side] == nullptr)
            return -1;
    }
    // Coming back to the start also ends the walk, so it stops even when the other main arm is not
    // met.
    for (tRoadJunctionArm* a = start->Next; a != stop && a != start; a = a->Next) {
        if (ensurePatch(a) != 0)
            return -1;
        j->SideArms[side][j->nSideArms[side]++] = a;
    }
    const bool pair = j->Kind == JK_StraightExt && j->nSideArms[side] == 2;
    for (int i = 0; i < j->nSideArms[side]; ++i) {
        tRoadJunctionArm* a = j->SideArms[side][i];
        // Two arms on one side of an extended straight junction both refer to the starting main
        // arm, not to each other. Otherwise the arms form a chain in which each one leans on the
        // arm before it.
        a->Patch->Link->PrevArm = pair ? start : a->Prev;
    }
    return 0;
}

int roadJunctionBuildSidePatches(tRoad* road, tRoadJunction* j, int side)
{
    const int n = j->nSideArms[side];
    const bool pair = j->Kind == JK_StraightExt && n == 2;
    // The order matters: an arm takes its boundary and heights from the previous arm's patch,
    // which must be finished by then. The central patch has to be built earlier for the same
    // reason.
    for (int i = 0; i < n; ++i) {
        tRoadJunctionArm* arm = j->SideArms[side][i];
        tRoadPatch* p = arm->Patch;
        if (p == nullptr || p->Link == nullptr)
            continue;
        tRoadJunctionArm* prev = p->Link->PrevArm;
        roadPatchClear(p);
        armPatchAt(p, &j->CentralPatch, side, prev);
        tRoadPatchLink* link = p->Link;
        link->VAngle[0] = arm->VBoundAngle[1];
        link->VAngle[1] = arm->VBoundAngle[3];
        Curve shared;
        if (link->Reversed != 0)
            reversed(link->Neighbour->U0, shared);
        else
            std::memcpy(shared, link->Neighbour->U1, sizeof shared);

        if (pair) {
            /* Two arms on one side of a stretched straight junction share the boundary. */
            link->VAngle[0] *= 0.1;
            link->VAngle[1] *= 0.1;
            // The first arm gets the start of the boundary and the second its end, each at most
            // half, so they never overlap. The share shrinks from 0.5 to 0.26 until the patch is
            // regular; if none is, the last attempt stays.
            for (int step = 0; step < 25; ++step) {
                const double d = 0.5 - 0.01 * step;
                Curve part;
                std::memcpy(part, shared, sizeof part);
                if (i == 0)
                    roadBezierRestrict(part, 0, d);
                else
                    roadBezierRestrict(part, 1 - d, 1);
                armBuild(road, j, arm, part);
                if (p->State == 1)
                    break;
            }
            continue;
        }
        // In automatic mode the arm's stored trims and angles are overwritten, so manual values
        // last only while the mode is off.
        if (autoBoundary(road)) {
            static constexpr double Defaults[4] = {10 * Deg, -10 * Deg, -10 * Deg, 10 * Deg};
            for (int k = 0; k < 4; ++k) {
                arm->VBoundVal[k] = 0;
                arm->VBoundAngle[k] = Defaults[k];
            }
            link->VAngle[0] = arm->VBoundAngle[1];
            link->VAngle[1] = arm->VBoundAngle[3];
        }
        armBuild(road, j, arm, shared);
        // The fit runs only in automatic mode, so boundaries set by hand are kept even if the
        // patch is irregular.
        if (autoBoundary(road) && p->State != 1 && std::fabs(arm->VBoundVal[1]) < Eps &&
            std::fabs(arm->VBoundVal[3]) < Eps)
            autoFit(road, j, arm, shared);
    }
    return 0;
}

// Rebuilds one arm from the neighbour set by roadJunctionBuildSidePatches and fails with -1 if
// there is none. Other arms that join this patch are not rebuilt.
int roadJunctionArmBuildPatch(tRoad* road, tRoadJunction* j, tRoadJunctionArm* arm)
{
    if (arm == nullptr || arm->Patch == nullptr || arm->Patch->Link == nullptr ||
        arm->Patch->Link->Neighbour == nullptr)
        return -1;
    const tRoadPatchLink* link = arm->Patch->Link;
    Curve shared;
    if (link->Reversed != 0)
        reversed(link->Neighbour->U0, shared);
    else
        std::memcpy(shared, link->Neighbour->U1, sizeof shared);
    return armBuild(road, j, arm, shared);
}

void roadJunctionCountPatches(tRoad* road, int* nPatches, int* nBad)
{
    *nPatches = *nBad = 0;
    for (int i = 0; i < road->Junctions.nSlots; ++i) {
        const tRoadJunction* j = road->Junctions.Slots[i];
        if (j == nullptr)
            continue;
        auto count = [&](const tRoadPatch* p) {
            ++*nPatches;
            if (p->State == 0)
                ++*nBad;
        };
        const tRoadPatch& c = j->CentralPatch;
        // The central patch of a straight junction or fork is left out of both counts, and so is
        // one that was never built.
        if (j->Kind != JK_Straight && j->Kind != JK_Fork && (c.State == 0 || c.State == 1))
            count(&c);
        const tRoadJunctionArm* a = j->FirstArm;
        if (a == nullptr)
            continue;
        do {
            // The main arms share the central patch counted above, so they are skipped here.
            if (a->Patch != nullptr && a != j->MainArm[0] && a != j->MainArm[1])
                count(a->Patch);
            a = a->Next;
        } while (a != j->FirstArm);
    }
}

/* ---------------- Public queries ---------------- */

int RoadCheckJunctionArea(tRoad* road, int objId)
{
    const tRoadObj* e = roadObjEntry(road, objId);
    if (e == nullptr || (e->Type != OT_Junction && e->Type != OT_JunctionArm)) {
        roadObjCheck(road, "checking junction area", objId, OT_Junction);
        return -7;
    }
    if (e->Type == OT_JunctionArm) {
        const auto* arm = static_cast<const tRoadJunctionArm*>(e->Record);
        const auto* j = static_cast<const tRoadJunction*>(e->Parent->Record);
        if (arm == j->MainArm[0] || arm == j->MainArm[1])
            return j->CentralPatch.State;
        return arm->Patch != nullptr ? arm->Patch->State : -1;
    }
    const auto* j = static_cast<const tRoadJunction*>(e->Record);
    if (j->CentralPatch.State != 1)
        return j->CentralPatch.State;
    const tRoadJunctionArm* a = j->FirstArm;
    if (a == nullptr)
        return 1;
    // The first arm patch in the ring that is not regular decides the result; arms without a patch
    // are ignored.
    do {
        if (a->Patch != nullptr && a != j->MainArm[0] && a != j->MainArm[1] &&
            a->Patch->State != 1)
            return a->Patch->State;
        a = a->Next;
    } while (a != j->FirstArm);
    return 1;
}

int RoadEvalJunctionArm(tRoad* road, int armObjId, double u, double v, double xyz[3],
                        double normal[3])
{
    if (roadObjCheck(road, "eval junctionarm", armObjId, OT_JunctionArm) != 0)
        return -7;
    const tRoadObj* e = roadObjEntry(road, armObjId);
    const auto* arm = static_cast<const tRoadJunctionArm*>(e->Record);
    const auto* j = static_cast<const tRoadJunction*>(e->Parent->Record);
    // Both main arms give the same surface, with v running from main arm 0 to main arm 1 for
    // either of them.
    const tRoadPatch* p =
        arm == j->MainArm[0] || arm == j->MainArm[1] ? &j->CentralPatch : arm->Patch;
    return roadPatchEval(p, u, v, xyz, normal);
}

// Returns the count stored in the road without recounting, or -1 without a road.
int RoadGetJunctionPatchCount(const tRoad* road)
{
    return road != nullptr ? road->nPatches : -1;
}

int RoadGetJunctionBadPatchCount(const tRoad* road)
{
    return road != nullptr ? road->nPatchesFailed : -1;
}

// Only switches the flag; existing patches keep their shape until they are built again. The result
// is the whole set of state flags, not just this one, and 0 without a road.
int RoadSetJunctionAutoBoundary(tRoad* road, int on)
{
    if (road == nullptr)
        return 0;
    if (on != 0)
        road->StateFlags |= AutoBoundary;
    else
        road->StateFlags &= ~AutoBoundary;
    return static_cast<int>(road->StateFlags);
}
