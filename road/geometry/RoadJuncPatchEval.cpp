/*
 * Junction surface patches, evaluated: point, normal and tangents at (u, v), the inverse
 * problem (the (u, v) under a plane point, Newton's method with fixed restarts), and the
 * patch search of a junction.
 *
 * Everything here reads the coefficient blocks only and runs per cycle on a finished road: no
 * allocation, no messages, no writes to the road.
 */
#include "road/geometry/roadJunction.h"
#include "numerics/Vec3.h"

#include <algorithm>
#include <cmath>

namespace {

// Shortest vector length that is still divided by. A shorter one keeps its raw components, so
// callers can receive a vector that is not of unit length.
constexpr double Eps = 1e-9;
constexpr double GetZTol = 1e-4;
constexpr int    GetZMaxIter = 100;   /* 99 steps: the counter starts at 1 */

// Powers of one parameter with their first and second derivatives, highest power first, so index 0
// goes with the cubic coefficient and index 3 with the constant.
struct Basis {
    double p[4], d[4], dd[4];
};

Basis basis(double t)
{
    return {{t * t * t, t * t, t, 1}, {3 * t * t, 2 * t, 1, 0}, {6 * t, 2, 0, 0}};
}

// Bicubic sum: the row index of c goes with the u power, the column index with the v power. At u =
// v = 0 just the last basis entries are non-zero, so the result is c[15]. Passing d or dd in place
// of p for one parameter yields the derivative in that parameter.
double sum(const double c[16], const double a[4], const double b[4])
{
    double r = 0;
    for (int i = 0; i < 4; ++i)
        r += a[i] * (c[4 * i] * b[0] + c[4 * i + 1] * b[1] + c[4 * i + 2] * b[2] +
                     c[4 * i + 3] * b[3]);
    return r;
}

const double* block(const tRoadPatch* p, int k)
{
    return k == 0 ? p->Cx : k == 1 ? p->Cy : p->Cz;
}

/* Point and first derivatives. */
void eval1(const tRoadPatch* p, double u, double v, double P[3], double Pu[3], double Pv[3])
{
    // P may be null when just the derivatives are wanted; Pu and Pv are written unconditionally,
    // so callers hand in scratch arrays for the one they do not need.
    const Basis bu = basis(u), bv = basis(v);
    for (int k = 0; k < 3; ++k) {
        const double* c = block(p, k);
        if (P != nullptr)
            P[k] = sum(c, bu.p, bv.p);
        Pu[k] = sum(c, bu.d, bv.p);
        Pv[k] = sum(c, bu.p, bv.d);
    }
}

void unit(double* v, int n)
{
    double l = 0;
    for (int i = 0; i < n; ++i)
        l += v[i] * v[i];
    l = std::sqrt(l);
    if (l < Eps)
        return;
    for (int i = 0; i < n; ++i)
        v[i] /= l;
}

using vec3::cross;

/* Newton on x(u, v) = Px, y(u, v) = Py; the restarts at 0.4 n, 0.6 n and 0.8 n pull a start
 * that Newton alone carries away back onto the patch from three of its sides. */
int project(const tRoadPatch* p, int n, double tol, double u, double v, const double xy[2],
            double uv[2])
{
    // Each pass tests the current point before it moves, so a start that already fits returns at
    // once. The result is 0 with uv set, or -1 with uv untouched once the passes are used up.
    for (int i = 1; i < n; ++i) {
        double P[3], Pu[3], Pv[3];
        eval1(p, u, v, P, Pu, Pv);
        const double rx = P[0] - xy[0], ry = P[1] - xy[1];
        if (std::fabs(rx) < tol && std::fabs(ry) < tol) {
            uv[0] = u;
            uv[1] = v;
            return 0;
        }
        // Whole-number form of i == 0.4 n, free of rounding. It is met exactly when n is a
        // multiple of 5: n = 100 restarts at passes 40, 60 and 80, while n = 12 gets no restart at
        // all.
        if (10 * i == 4 * n) {
            u = 0, v = 0.5;
        } else if (10 * i == 6 * n) {
            u = 1, v = 0.5;
        } else if (10 * i == 8 * n) {
            u = 0.5, v = 1;
        } else {
            // Cramer's rule for Pu du + Pv dv = -(rx, ry). For x = 10u, y = 5v, start (0, 0) and
            // target (5, 2.5) the residual is (-5, -2.5) and det is 50, which gives u = 25 / 50 =
            // 0.5 and v = 25 / 50 = 0.5.
            const double det = Pu[0] * Pv[1] - Pv[0] * Pu[1];
            if (std::fabs(det) < 1e-300)
                continue;   /* no way out from here: wait for the next restart */
            // The clamp keeps the iterate on the patch. A plane point outside the patch therefore
            // leaves a residual at the border and ends in -1 instead of matching the extrapolated
            // polynomial.
            u = std::clamp(u + (Pv[0] * ry - Pv[1] * rx) / det, 0.0, 1.0);
            v = std::clamp(v + (Pu[1] * rx - Pu[0] * ry) / det, 0.0, 1.0);
        }
    }
    return -1;
}

} // namespace

// Both outputs are optional. The normal is Pu x Pv, so its side follows from the directions of u
// and v; where the two derivatives are parallel or vanish it stays unnormalised, and the return
// value is still 0.
int roadPatchEval(const tRoadPatch* p, double u, double v, double xyz[3], double normal[3])
{
    if (p == nullptr)
        return -1;
    double Pu[3], Pv[3];
    eval1(p, u, v, xyz, Pu, Pv);
    if (normal != nullptr) {
        cross(Pu, Pv, normal);
        unit(normal, 3);
    }
    return 0;
}

// Returns the reciprocal of the length of Pu x Pv besides the unit normal. When that length is
// below Eps the normal keeps the raw cross product and the return value is Eps. The patch pointer
// must be valid.
double roadPatchNormal(const tRoadPatch* p, double u, double v, double normal[3])
{
    double Pu[3], Pv[3];
    eval1(p, u, v, nullptr, Pu, Pv);
    cross(Pu, Pv, normal);
    const double l = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] +
                               normal[2] * normal[2]);
    if (l < Eps)
        return Eps;
    for (int k = 0; k < 3; ++k)
        normal[k] /= l;
    return 1 / l;
}

void roadPatchGetTangentU(const tRoadPatch* p, double u, double v, double out[3])
{
    double Pv[3];
    eval1(p, u, v, nullptr, out, Pv);
    unit(out, 3);
}

// The height part is dropped before normalising, so the result has unit length in the plane. A
// derivative (3, 4, 12) gives (0.6, 0.8) here, but (3/13, 4/13, 12/13) from roadPatchGetTangentU.
void roadPatchGetTangentUXY(const tRoadPatch* p, double u, double v, double out[2])
{
    double Pu[3], Pv[3];
    eval1(p, u, v, nullptr, Pu, Pv);
    out[0] = Pu[0];
    out[1] = Pu[1];
    unit(out, 2);
}

void roadPatchGetTangentV(const tRoadPatch* p, double u, double v, double out[3])
{
    double Pu[3];
    eval1(p, u, v, nullptr, Pu, out);
    unit(out, 3);
}

void roadPatchGetTangentVXY(const tRoadPatch* p, double u, double v, double out[2])
{
    double Pu[3], Pv[3];
    eval1(p, u, v, nullptr, Pu, Pv);
    out[0] = Pv[0];
    out[1] = Pv[1];
    unit(out, 2);
}

int roadPatchEvalFlat(const tRoadJunction* j, const tRoadPatch* p, double u, double v,
                      double xyz[3], double normal[3])
{
    double Pu[3], Pv[3];
    eval1(p, u, v, xyz, Pu, Pv);
    // Position in the plane still comes from the patch, but height and normal are those of a level
    // junction. xyz must be given here, since its third entry is written without a test.
    xyz[2] = j->z;
    if (normal != nullptr) {
        normal[0] = normal[1] = 0;
        normal[2] = 1;
    }
    return 0;
}

// The rows of d are the first derivative in u, the first in v, the second in u and the second in
// v. The mixed derivative is not delivered, and nothing is normalised.
void roadPatchEvalDeriv(const tRoadPatch* p, double u, double v, double xyz[3], double d[4][3])
{
    const Basis bu = basis(u), bv = basis(v);
    for (int k = 0; k < 3; ++k) {
        const double* c = block(p, k);
        if (xyz != nullptr)
            xyz[k] = sum(c, bu.p, bv.p);
        d[0][k] = sum(c, bu.d, bv.p);
        d[1][k] = sum(c, bu.p, bv.d);
        d[2][k] = sum(c, bu.dd, bv.p);
        d[3][k] = sum(c, bu.p, bv.dd);
    }
}

int roadPatchProjectXY(const tRoadPatch* p, int maxIter, double tol, const double uv0[2],
                       const double xy[2], double uv[2])
{
    // A State below 1 marks a patch that must not be evaluated. project does not test this itself,
    // so each direct caller has to.
    if (p == nullptr || p->State < 1)
        return -1;
    return project(p, maxIter, tol, uv0[0], uv0[1], xy, uv);
}

int roadJunctionFindPatchXY(const tRoad* road, const tRoadJunction* j, const tRoadPatch** patch,
                            const tRoadPatch* skip, const double xy[2], int startAtCentre,
                            const double uvLast[2], double uv[2], int* armIdx)
{
    const int n = road->JuncMaxIter;
    const double tol = road->JuncEPS;
    const double centre[2] = {0.5, 0.5};
    const tRoadPatch* tried = *patch;
    // The patch of the previous call is tried first, since successive queries tend to stay on one
    // patch. On a hit *patch and *armIdx are left as the caller passed them; on a complete miss
    // they are unchanged too.
    if (tried != nullptr &&
        roadPatchProjectXY(tried, n, tol, startAtCentre != 0 ? centre : uvLast, xy, uv) == 0)
        return 0;
    const tRoadPatch* c = &j->CentralPatch;
    if (c != tried && j->MainArm[0] != nullptr &&
        roadPatchProjectXY(c, n, tol, uvLast, xy, uv) == 0) {
        *patch = c;
        // The central patch serves both main arms: v up to 0.5 is reported as main arm 0, the rest
        // as main arm 1.
        const tRoadJunctionArm* m = uv[1] <= 0.5 ? j->MainArm[0] : j->MainArm[1];
        *armIdx = m != nullptr ? m->ArmIdx : -1;
        return 0;
    }
    const tRoadJunctionArm* a = j->FirstArm;
    if (a == nullptr)
        return -1;
    do {
        const tRoadPatch* ap = a->Patch;
        // uvLast belongs to another patch and says nothing about this one, hence the start at the
        // centre. The patch already tried is left out to save a full run of iterations.
        if (ap != nullptr && ap != tried && ap != skip &&
            roadPatchProjectXY(ap, n, tol, centre, xy, uv) == 0) {
            *patch = ap;
            *armIdx = a->ArmIdx;
            return 0;
        }
        a = a->Next;
    } while (a != j->FirstArm);
    return -1;
}

int roadJunctionGetZ(tRoad* road, int junctionObjId, double xyz[3], double normal[3])
{
    const tRoadObj* e = roadObjEntry(road, junctionObjId);
    if (e == nullptr || e->Type != OT_Junction || e->Record == nullptr)
        return -1;
    const auto* j = static_cast<const tRoadJunction*>(e->Record);
    if (j->Kind == JK_Straight || j->Kind == JK_Fork || j->FirstArm == nullptr)
        return -1;
    const double centre[2] = {0.5, 0.5};
    const tRoadJunctionArm* a = j->FirstArm;
    do {
        // The main arms share the central patch, so it is tested once, in the ring place of main
        // arm 0, and main arm 1 contributes nothing. With a single arm both entries are the same
        // arm and the first case wins.
        const tRoadPatch* p = a == j->MainArm[0] ? &j->CentralPatch
                              : a == j->MainArm[1] ? nullptr
                                                   : a->Patch;
        double uv[2];
        if (p != nullptr && p->State >= 1 &&
            project(p, GetZMaxIter, GetZTol, centre[0], centre[1], xyz, uv) == 0) {
            double P[3];
            roadPatchEval(p, uv[0], uv[1], P, normal);
            // xyz is input and output: x and y are the query point and stay as they are, and z is
            // replaced on a hit alone.
            xyz[2] = P[2];
            return 0;
        }
        a = a->Next;
    } while (a != j->FirstArm);
    return -1;
}

/* The surface of a junction under a reference line point: the central patch, then the arm
 * patches other than the main arms'. */
int roadJunctionSurfaceZ(tRoad* road, int junctionObjId, const double xy[2], double* z,
                         double normal[3])
{
    const tRoadObj* e = roadObjEntry(road, junctionObjId);
    if (e == nullptr || e->Type != OT_Junction || e->Record == nullptr)
        return -1;
    const auto* j = static_cast<const tRoadJunction*>(e->Record);
    const double centre[2] = {0.5, 0.5};
    double uv[2], P[3];
    // Tests one patch and fills z and normal on a hit. Null pointers and patches with a State
    // below 1 count as a miss, so the loop below can pass any arm's patch.
    auto on = [&](const tRoadPatch* p) {
        if (p == nullptr || roadPatchProjectXY(p, GetZMaxIter, GetZTol, centre, xy, uv) != 0)
            return false;
        roadPatchEval(p, uv[0], uv[1], P, normal);
        *z = P[2];
        return true;
    };
    // Unlike roadJunctionGetZ there is no test of the junction kind, and the central patch is
    // tried even if the junction has no arms.
    if (on(&j->CentralPatch))
        return 0;
    const tRoadJunctionArm* a = j->FirstArm;
    if (a == nullptr)
        return -1;
    do {
        if (a != j->MainArm[0] && a != j->MainArm[1] && on(a->Patch))
            return 0;
        a = a->Next;
    } while (a != j->FirstArm);
    return -1;
}
