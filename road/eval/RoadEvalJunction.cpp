/*
 * The junction surface for an evaluation handle: which patch holds a point (the cached patch
 * and its last (u, v) first), the handle set up on it, and height, gradient, vertical
 * curvatures and heading from the patch.
 *
 * A point moving a few centimetres over a junction costs one to three Newton steps on the
 * cached patch; nothing here allocates or writes the road.
 */
#include "road/eval/roadEval.h"

#include "road/geometry/roadJunction.h"
#include "road/roadLib.h"
#include "numerics/DetMath.h"
#include "numerics/Vec3.h"

#include <cmath>

namespace {

constexpr double Eps = 1e-9;

/* 1/l, or 1 when l is too short to divide by (the value is then taken as it is). */
double inv(double l) { return l >= Eps ? 1 / l : 1; }

} // namespace

int roadJunctionFindPatch(tRoadEvalHandle* h, const tRoadJunction* j, tRoadPatch** patch,
                          const double p[3], int startAtCentre, double uv[2], int* armIdx)
{
    /* Routes pick their arm first once they exist; until then the plain order. */
    const tRoadPatch* found = *patch;
    int arm = h->ArmIdx;
    if (roadJunctionFindPatchXY(h->Road, j, &found, h->Patch, p, startAtCentre, h->PatchUV, uv,
                                &arm) != 0)
        return -1;
    *patch = const_cast<tRoadPatch*>(found);
    *armIdx = arm;
    return 0;
}

int roadJunctionProjectPoint(tRoadEvalHandle* h, tRoadJunction* j, tRoadPatch* patch,
                             const double p[3], int mode, int startAtCentre)
{
    if ((mode & 1) != 0)
        return -1;   /* an s/t point has no meaning on a junction */
    /* Lateral-profile bumps across junctions come with the bumps. */
    double uv[2];
    int arm = -1;
    if (roadJunctionFindPatch(h, j, &patch, p, startAtCentre, uv, &arm) != 0) {
        h->Patch = nullptr;
        return -1;
    }
    if (h->Route == nullptr && h->LegacyRoute == nullptr)
        roadPatchGetTangentVXY(patch, uv[0], uv[1], h->Tangent);
    h->TangentZ = 0;
    h->PatchUV[0] = uv[0];
    h->PatchUV[1] = uv[1];
    h->x = p[0];
    h->y = p[1];
    h->z = p[2];
    h->Patch = patch;
    if (patch == &j->CentralPatch) {
        const tRoadJunctionArm* m = uv[1] < 0.5 ? j->MainArm[0] : j->MainArm[1];
        h->ArmIdx = m != nullptr ? m->ArmIdx : -1;
    } else {
        h->ArmIdx = arm;
    }
    h->Junction = j;
    for (tRoadEvalArmSlot& a : h->ArmSlots) {
        a.PieceIdx = -1;
        a.s = 0;
    }
    roadEvalDropLink(h);
    return roadEvalPatchSurface(h, h->BumpMask > 0);
}

int roadEvalPatchSurface(tRoadEvalHandle* h, int bumps)
{
    const tRoadPatch* pt = h->Patch;
    const tRoadJunction* j = h->Junction;
    const double u = h->PatchUV[0], v = h->PatchUV[1];
    const bool vcurv = (h->OutFlags & ROAD_EO_VCURV) != 0;
    double P[3], d[4][3];
    roadPatchEvalDeriv(pt, u, v, P, d);
    if (h->GradFlag || vcurv) {
        const double* Pu = d[0];
        const double* Pv = d[1];
        const double N[3] = {Pu[1] * Pv[2] - Pu[2] * Pv[1], Pu[2] * Pv[0] - Pu[0] * Pv[2],
                             Pu[0] * Pv[1] - Pu[1] * Pv[0]};
        if (std::fabs(N[2]) >= Eps) {
            h->Grad[0] = -N[0] / N[2];
            h->Grad[1] = -N[1] / N[2];
        }
        if (vcurv) {
            const double iN = inv(vec3::norm(N));
            const double zv = Pv[2] * inv(vec3::norm(Pv)), zu = Pu[2] * inv(vec3::norm(Pu));
            h->VCurv[0] = d[3][2] * inv(vec3::norm(d[3])) / std::pow(1 + zv * zv, 1.5) * iN;
            h->VCurv[1] = d[2][2] * inv(vec3::norm(d[2])) / std::pow(1 + zu * zu, 1.5) * iN;
            double hv[2] = {Pv[0], Pv[1]};
            const double l = std::sqrt(hv[0] * hv[0] + hv[1] * hv[1]);
            if (l >= Eps) {
                hv[0] /= l;
                hv[1] /= l;
            }
            h->PatchHeading = std::fabs(hv[0]) < Eps && std::fabs(hv[1]) < Eps
                                  ? 0
                                  : detmath::atan2(hv[1], hv[0]);
        }
    }
    h->Friction = j->Friction;
    h->z = P[2];
    if (bumps)
        roadEvalBumps(h);
    return 0;
}
