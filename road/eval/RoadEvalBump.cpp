/*
 * Bump evaluation: the height, gradient, curvature and friction the bumps add at the handle's
 * point (found through the s intervals of the link or junction reference line, not by a scan),
 * and the evaluation of the road at a point given in a bump's own coordinates.
 *
 * Runs in every evaluation of the simulation cycle: no allocation, no messages.
 */
#include "road/eval/roadEval.h"
#include "road/eval/roadEvalInt.h"
#include "road/eval/roadProject.h"
#include "road/geometry/roadBump.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/core/RoadSpline.h"

#include <cmath>

namespace {

// Tolerance for range ends and for divisors close to zero.
constexpr double Eps = 1e-9;
constexpr double Pi = 3.14159265358979323846;

/* Where the bumps of one interval are evaluated. */
struct Point {
    // For a link these are the handle's own s and t; on a junction they come from projecting the
    // point on an arm link or on one of the junction's reference lines.
    double s, t;         /* on the bumps' reference line */
    double x, y;
    // Needed to turn gradients along s and t into x-y, which is how the handle stores Grad.
    double tx, ty;       /* unit direction of the line at s */
    const tRoadRefLine* rl;
};

/* Adds a gradient given along and across a bump's heading (sn, cs) to the handle. */
void addGrad(tRoadEvalHandle* h, const Point& p, int angleMode, double sn, double cs,
             double gAlong, double gAcross)
{
    /* Into the placement frame: x-y for rigid bumps, (s, t) otherwise. */
    const double g1 = gAlong * cs - gAcross * sn, g2 = gAlong * sn + gAcross * cs;
    // With an angle mode the bump's heading is measured in x-y, so one rotation is enough.
    // Otherwise the heading is relative to the line and the second rotation uses its tangent: a
    // gradient of 0.1 along s on a line pointing in +y ends up in Grad[1].
    if (angleMode != 0) {
        h->Grad[0] += g1;
        h->Grad[1] += g2;
        return;
    }
    h->Grad[0] += g1 * p.tx - g2 * p.ty;
    h->Grad[1] += g1 * p.ty + g2 * p.tx;
}

// Offset of the point from the bump's placement, turned back by the bump's heading. With sn 1 and
// cs 0, an offset of (0, 2) becomes along 2, across 0. RoadEvalBump does the reverse.
void localCoords(const tRoadBump* b, const Point& p, int angleMode, double sn, double cs,
                 double* along, double* across)
{
    double dx, dy;
    if (angleMode != 0) {
        dx = p.x - b->Place.Pos[0];
        dy = p.y - b->Place.Pos[1];
    } else {
        dx = p.s - b->refS;
        dy = p.t - b->refT;
    }
    *along = cs * dx + sn * dy;
    *across = cs * dy - sn * dx;
}

// Adds a profile of a ramp up, a flat top and a ramp down, constant across the width. Points on
// the outline itself get nothing.
void evalBeam(tRoadEvalHandle* h, const tRoadBump* b, const Point& p)
{
    const auto* d = static_cast<const tRoadBumpBeam*>(b->data);
    double a, c;
    localCoords(b, p, d->angleMode, d->sn, d->cs, &a, &c);
    if (!(a > 0 && a < d->length && std::fabs(c) < d->halfWidth))
        return;
    double g = 0;
    if (a < d->aEnd) {
        h->z += d->kUp * a;
        g = d->kUp;
    } else if (a <= d->bEnd) {
        h->z += d->height;
    } else {
        // Height is counted from the far end, where both factors are zero or negative. With length
        // 4, bEnd 3 and kDown -0.1, a point at 3.5 gets -0.5 * -0.1 = 0.05, and the height reaches
        // 0 at the end.
        h->z += (a - d->length) * d->kDown;
        g = d->kDown;
    }
    if (h->GradFlag && g != 0)
        addGrad(h, p, d->angleMode, d->sn, d->cs, g, 0);
    // A friction of 0 or less means the bump has none of its own and leaves the handle's value
    // alone. Where several bumps set one, the last evaluated wins.
    if (d->friction > 0)
        h->Friction = d->friction;
}

// Adds a flat top inside the inner ellipse and a flank that falls to 0 at the outer one. The
// squared ellipse norms qo2 and qi2 are below 1 inside their ellipse, so both region tests work
// without a square root.
void evalCone(tRoadEvalHandle* h, const tRoadBump* b, const Point& p)
{
    const auto* d = static_cast<const tRoadBumpCone*>(b->data);
    double a, c;
    localCoords(b, p, d->angleMode, d->sn, d->cs, &a, &c);
    const double A = d->outerA, B = d->outerB;
    if (A <= 0 || B <= 0)
        return;
    const double qo2 = (a / A) * (a / A) + (c / B) * (c / B);
    if (qo2 >= 1)
        return;
    const double ia = d->innerA, ib = d->innerB;
    // Without an inner ellipse the norm becomes huge, so the flat top is not taken and the height
    // formula below tends to H (1 - qo), a pointed cone.
    const double qi2 = ia != 0 && ib != 0 ? (a / ia) * (a / ia) + (c / ib) * (c / ib) : 1e300;
    if (qi2 < 1) {
        h->z += d->height;
    } else {
        /* r relative to the inner and outer ellipse radii along the same ray: with q the
         * ellipse norms, z = H qi (1 - qo) / (qi - qo). */
        const double qo = std::sqrt(qo2), qi = std::sqrt(qi2);
        // Example with outer radii 2, inner radii 1 and a point at a = 1.5: qo is 0.75, qi is 1.5,
        // den is 0.75, and the height is H * 1.5 * 0.25 / 0.75 = H / 2, as expected midway on the
        // flank. A den near 0 would blow up the quotient.
        const double den = qi - qo;
        if (den <= Eps)
            return;
        const double H = d->height;
        h->z += H * qi * (1 - qo) / den;
        // The derivatives divide by qo, so the gradient is left out right at the centre.
        if (h->GradFlag && qo > Eps) {
            // Derivatives of the two norms along and across; the loop below puts them into the
            // quotient rule for the height formula.
            const double dqo[2] = {a / (A * A * qo), c / (B * B * qo)};
            const double dqi[2] = {a / (ia * ia * qi), c / (ib * ib * qi)};
            double g[2];
            for (int k = 0; k < 2; ++k)
                g[k] = H * ((dqi[k] * (1 - qo) - qi * dqo[k]) * den -
                            qi * (1 - qo) * (dqi[k] - dqo[k])) / (den * den);
            addGrad(h, p, d->angleMode, d->sn, d->cs, g[0], g[1]);
        }
    }
    if (d->friction > 0)
        h->Friction = d->friction;
}

/* Fraction of x in cell i of knots K (i -1: before the first knot, from 0; i n-1: after the
 * last knot, to the end). */
double cellFrac(double x, const double* K, int n, double end, int i, double* width)
{
    // With knots 1 and 3 and end 4, x = 2 in cell 0 gives width 2 and fraction 0.5, and x = 0.25
    // in cell -1 gives width 1 and fraction 0.25. A cell without width returns 0 instead of
    // dividing by zero.
    const double lo = i < 0 ? 0.0 : K[i];
    const double hi = i + 1 < n ? K[i + 1] : end;
    *width = hi - lo;
    return *width > 0 ? (x - lo) / *width : 0.0;
}

// Heights are stored with j running fastest. Indices outside the grid read as height 0, which lets
// the mesh fade to the road level in the border cells and lets callers ask for neighbours without
// checks.
float gridAt(const tRoadMeshGrid* g, int i, int j)
{
    return i >= 0 && i < g->nU && j >= 0 && j < g->nV ? g->z[static_cast<size_t>(i) * g->nV + j]
                                                      : 0.0f;
}

void evalMesh(tRoadEvalHandle* h, const tRoadBump* b, const Point& p)
{
    const auto* m = static_cast<const tRoadBumpMesh*>(b->data);
    const tRoadMeshGrid* g = m->grid;
    if (g == nullptr || m->mode == 0 || !roadObjIsValid(h->Road, b->Place.ObjId))
        return;
    double a, c;
    localCoords(b, p, m->angleMode, m->sn, m->cs, &a, &c);
    // From here on positions are in grid units: hu and hv are compared with the knots in uPos and
    // vPos.
    double hu = a * m->invScaleU, hv = c * m->invScaleV;
    if (m->dataFile != nullptr) {
        /* A data file's grid starts at its first line: the ramps stretch the part before. */
        const double su = m->invScaleU, sv = m->invScaleV;
        // The ramp lengths are divisors below, so a mesh from a data file without positive lead-in
        // ramps adds nothing.
        if (m->ramp[0] <= 0 || m->ramp[2] <= 0)
            return;
        // The lead-in ramp is mapped onto the part before the first grid line, and normal scaling
        // goes on from there. With ramp 2, first line at 1 and scale 0.5, a = 1 gives 0.5 and a =
        // 4 gives 1 + 2 * 0.5 = 2.
        hu = a < m->ramp[0] ? g->uPos[0] * a / m->ramp[0] : g->uPos[0] + (a - m->ramp[0]) * su;
        hv = c < m->ramp[2] ? g->vPos[0] * c / m->ramp[2] : g->vPos[0] + (c - m->ramp[2]) * sv;
        const double lu = g->uPos[g->nU - 1], lv = g->vPos[g->nV - 1];
        // The run-out ramp is mapped onto the part after the last line, up to uPos[nU], so the
        // array holds one entry more than nU. With the last line at 10, uPos[nU] 11, scale 2 and
        // ramp 3, a raw 13 becomes 10 + 3 / 6 = 10.5.
        if (hu > lu && m->ramp[1] > 0)
            hu = lu + (hu - lu) / (su * m->ramp[1]) * (g->uPos[g->nU] - lu);
        if (hv > lv && m->ramp[3] > 0)
            hv = lv + (hv - lv) / (sv * m->ramp[3]) * (g->vPos[g->nV] - lv);
    }
    // Outside the mesh, its outline included, neither height nor friction changes.
    if (hu <= 0 || hu >= g->totalU || hv <= 0 || hv >= g->totalV)
        return;
    int i = -1, j = -1;
    // The search may return -1 before the first line and nU - 1 after the last; cellFrac and
    // gridAt both accept these border cells.
    roadKnotFind(hu, g->uPos, g->nU, &i);
    roadKnotFind(hv, g->vPos, g->nV, &j);
    double wu = 0, wv = 0;
    const double fu = cellFrac(hu, g->uPos, g->nU, g->totalU, i, &wu);
    const double fv = cellFrac(hv, g->vPos, g->nV, g->totalV, j, &wv);
    double z = 0, du = 0, dv = 0;
    // Bilinear between the four corners of the cell: with only z11 at 0.1 and both fractions 0.5
    // the height is 0.25 * 0.1 = 0.025. du and dv are changes per cell, not yet per unit of
    // length.
    if (m->interp == 1) {
        const double z00 = gridAt(g, i, j), z10 = gridAt(g, i + 1, j);
        const double z01 = gridAt(g, i, j + 1), z11 = gridAt(g, i + 1, j + 1);
        z = (1 - fu) * (1 - fv) * z00 + fu * (1 - fv) * z10 + (1 - fu) * fv * z01 + fu * fv * z11;
        du = (1 - fv) * (z10 - z00) + fv * (z11 - z01);
        dv = (1 - fu) * (z01 - z00) + fu * (z11 - z10);
    } else if (m->interp == 2 || m->interp == 3) {
        // The height of the cell's lower corner holds for the whole cell, so du and dv stay 0 and
        // no gradient is added.
        z = gridAt(g, i, j);
    } else {
        // The other modes use the 4 by 4 heights around the cell, from i - 1 to i + 2 and likewise
        // in j; those off the grid count as 0.
        double grid[16];
        for (int r = 0; r < 4; ++r)
            for (int q = 0; q < 4; ++q)
                grid[4 * r + q] = gridAt(g, i - 1 + r, j - 1 + q);
        z = h->GradFlag ? roadGridInterpGrad(fu, fv, grid, &du, &dv) : roadGridInterp(fu, fv, grid);
    }
    h->z += z * m->zScale;
    // Dividing by the cell width turns the change per cell into one per grid unit, and the inverse
    // scale into one per local unit: du 0.2, width 0.5, scale 2 and zScale 1 give 0.8. The width
    // tests keep the division from hitting zero.
    if (h->GradFlag && (du != 0 || dv != 0) && wu > 0 && wv > 0)
        addGrad(h, p, m->angleMode, m->sn, m->cs, du / wu * m->invScaleU * m->zScale,
                dv / wv * m->invScaleV * m->zScale);
    if (m->friction > 0)
        h->Friction = m->friction;
}

/* Ramp factor (1 - cos(k d)) / 2 and its derivative along d. */
void rampFactor(double k, double d, double* f, double* df)
{
    *f = (1 - std::cos(k * d)) / 2;
    *df = k * std::sin(k * d) / 2;
}

// Adds a cosine wave over a rectangle in s and t, faded by one ramp factor along and one across.
// The bump has no heading of its own: its axes follow the reference line.
void evalWave(tRoadEvalHandle* h, const tRoadBump* b, const Point& p)
{
    const auto* d = static_cast<const tRoadBumpWave*>(b->data);
    const double u = p.s - b->refS, v = p.t - b->refT;
    const double L = d->length, W = d->halfWidth;
    if (!(u > 0 && u < L && std::fabs(v) <= W))
        return;
    // Factors of 1 with derivative 0 hold where no ramp applies, so the formulas below need no
    // special cases.
    double fu = 1, dfu = 0, fv = 1, dfv = 0;
    if (u < d->ramp[0]) {
        rampFactor(d->kRamp[0], u, &fu, &dfu);
    } else if (u > L - d->ramp[1]) {
        // The end ramp is measured backwards from the end, so its derivative along u changes sign.
        // The ramp at the positive v edge below does the same.
        rampFactor(d->kRamp[1], L - u, &fu, &dfu);
        dfu = -dfu;
    }
    if (v > 0 && v > W - d->latRamp[1]) {
        rampFactor(d->kRamp[3], W - v, &fv, &dfv);
        dfv = -dfv;
    } else if (v < 0 && v < d->latRamp[0] - W) {
        // On the negative side W + v grows with v, so the derivative keeps its sign here.
        rampFactor(d->kRamp[2], W + v, &fv, &dfv);
    }
    // The wave starts at 0 at phase 0 and swings between 0 and twice halfHeight, so a positive
    // halfHeight only raises the road. ws is its derivative by the phase.
    const double A = d->halfHeight, ph = d->kx * u + d->ky * v;
    const double w = A * (1 - std::cos(ph)), ws = A * std::sin(ph);
    h->z += w * fu * fv;
    // The curvature formula needs the slopes, so a request for curvature computes and adds the
    // gradients even when GradFlag is off.
    const bool vcurv = (h->OutFlags & ROAD_EO_VCURV) != 0;
    if (h->GradFlag || vcurv) {
        // Product rule: the slope of the wave times both factors, plus the wave times the slope of
        // the factor in that direction.
        const double gu = ws * d->kx * fu * fv + w * dfu * fv;
        const double gv = ws * d->ky * fu * fv + w * fu * dfv;
        // Because the wave's axes are s and t, its slopes go straight into Grade and Slope; for
        // Grad they are turned by the line's tangent.
        h->Grade += gu;
        h->Slope += gv;
        h->Grad[0] += gu * p.tx - gv * p.ty;
        h->Grad[1] += gu * p.ty + gv * p.tx;
        if (vcurv) {
            const double wc = A * std::cos(ph);
            const double zuu = wc * d->kx * d->kx * fu * fv, zvv = wc * d->ky * d->ky * fu * fv;
            // Curvature of a curve z over a length, z'' / (1 + z'^2)^1.5, with the slope and
            // second derivative of this wave alone; the result is added to what the handle already
            // holds.
            h->VCurv[0] += zuu / std::pow(1 + gu * gu, 1.5);
            h->VCurv[1] += zvv / std::pow(1 + gv * gv, 1.5);
        }
    }
    if (d->friction > 0)
        h->Friction = d->friction;
}

// A patch that only sets friction. Its across coordinate runs from 0 to width, not to both sides
// of a centre line as for the beam, and its edges belong to it.
void evalFriction(tRoadEvalHandle* h, const tRoadBump* b, const Point& p)
{
    const auto* d = static_cast<const tRoadBumpFriction*>(b->data);
    double a, c;
    localCoords(b, p, d->angleMode, d->sn, d->cs, &a, &c);
    if (a >= -Eps && a <= d->length + Eps && c >= -Eps && c <= d->width + Eps)
        h->Friction = d->friction;
}

// Tests the handle's mask bit for the bump's kind; ROAD_BM_ALL lets all kinds through. A mesh has
// two bits: 0x40 selects any mesh, 0x20 just those flagged BF_HRV.
bool kindSelected(int mask, const tRoadBump* b)
{
    if ((mask & ROAD_BM_ALL) != 0)
        return true;
    switch (b->kind) {
    case BK_Beam: return (mask & 0x4) != 0;
    case BK_Cone: return (mask & 0x10) != 0;
    case BK_Wave: return (mask & 0x8) != 0;
    case BK_Mesh: {
        const auto* m = static_cast<const tRoadBumpMesh*>(b->data);
        return (mask & 0x40) != 0 || ((mask & 0x20) != 0 && (b->flags & BF_HRV) != 0 && m != nullptr);
    }
    default: return (mask & 0x80) != 0;   /* lateral profiles */
    }
}

/* The bumps of the interval of p's line that holds p.s. */
void evalInterval(tRoadEvalHandle* h, const tRoadBumpInterval* iv, int count, const Point& p,
                  bool onJunction)
{
    int idx = -1;
    if (iv == nullptr || count <= 0 || roadSIntervalFind(iv, count, p.s, &idx) != 0 || idx < 0)
        return;
    const tRoadBumpInterval& in = iv[idx];
    const int mask = h->BumpMask;
    // An entry of the interval is still checked against its bump's own s range, with a little
    // tolerance at both ends.
    const auto holds = [&p](const tRoadBump* b) {
        return p.s >= b->Place.sRange[0] - Eps && p.s <= b->Place.sRange[1] + Eps;
    };
    // Friction patches go first, so that a beam, cone, mesh or wave with its own friction on the
    // same spot overrides them in the second loop. kindMask spares the walk when the interval
    // holds no patch.
    if ((h->OutFlags & ROAD_EO_FRICTION) != 0 && (mask & (ROAD_BM_ALL | 0x2)) != 0 &&
        (in.kindMask & (1u << BK_Friction)) != 0) {
        for (int k = 0; k < in.n; ++k) {
            const tRoadBump* b = in.entries[k].bump;
            if (b->kind == BK_Friction && holds(b))
                evalFriction(h, b, p);
        }
    }
    for (int k = 0; k < in.n; ++k) {
        const tRoadBump* b = in.entries[k].bump;
        if (b->kind == BK_Friction || !holds(b) || !kindSelected(mask, b))
            continue;
        switch (b->kind) {
        case BK_Beam: evalBeam(h, b, p); break;
        case BK_Cone: evalCone(h, b, p); break;
        case BK_Mesh: evalMesh(h, b, p); break;
        case BK_Wave: evalWave(h, b, p); break;
        case BK_LatProfile:
        case BK_LatProfileRSL:
        case BK_LatProfileRSR: {
            if (onJunction && b->kind == BK_LatProfile)
                break;   /* the junction projection applies these */
            const auto* lp = static_cast<const tRoadBumpLatProfile*>(b->data);
            const double width = b->tMax - b->tMin;
            double q;
            // The sign tells how q, the distance into the profile, grows against t: 1 when it
            // grows with t, -1 when it grows towards smaller t. The profile evaluation needs it to
            // give the lateral gradient its direction.
            double sign = lp->rightSide != 0 ? -1 : 1;
            if (b->kind == BK_LatProfileRSL) {
                // This kind starts at the road's current edge in EdgeT[0] and the next one at
                // EdgeT[1], so both follow a changing road width instead of the fixed tMin and
                // tMax.
                q = p.t - h->EdgeT[0];
                sign = 1;
            } else if (b->kind == BK_LatProfileRSR) {
                q = h->EdgeT[1] - p.t;
                sign = -1;
            } else {
                q = lp->rightSide != 0 ? b->tMax - p.t : p.t - b->tMin;
            }
            // Points within about a micrometre-sized tolerance of either border are snapped onto
            // it, so they are not lost to the range test below: with width 3, q = 3.0000005
            // becomes 3 and q = -0.0000005 becomes 0.
            if (q >= -1e-6 && q <= 9.99e-7)
                q = 0;
            else if (q >= width - 9.99e-7 && q <= width + 1e-6)
                q = width;
            if (q < 0 || q > width)
                break;
            roadBumpProfileEval(h, b, p.s - b->Place.sRange[0], q, p.tx, p.ty, sign);
            break;
        }
        default: break;
        }
    }
}

// The direction stays (1, 0) when the piece does not exist, so callers get a unit vector in that
// case too.
void tangentAt(const tRoadRefLine* rl, int piece, double u, double* tx, double* ty)
{
    const auto* pc = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&rl->Pieces, piece));
    double xy[2], tan[2] = {1, 0};
    if (pc != nullptr)
        roadSegCalcXY(pc, u, 0, xy, tan);
    *tx = tan[0];
    *ty = tan[1];
}

/* The point on a link that reaches into the junction at this arm: its pieces beyond the
 * link's junction entry. */
bool projectOnArmLink(tRoadEvalHandle* h, const tRoadLink* link, bool startsHere,
                      tRoadEvalArmSlot* slot, Point* out)
{
    const tRoadRefLine* rl = &link->RefLine;
    const int n = rl->Pieces.Count;
    const double p[2] = {h->x, h->y};
    // Accepts a piece only if the foot of the point lies within its length. On success it fills
    // the slot and the output point; a miss leaves both untouched, so the piece remembered from an
    // earlier hit survives.
    const auto tryPiece = [&](int i) {
        const auto* pc = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&rl->Pieces, i));
        double u = 0, t = 0;
        if (pc == nullptr || roadSegProjectPointQuick(pc, pc->ds / 2, p, &u, &t) < 0 ||
            u < -Eps || u > pc->ds + Eps)
            return false;
        slot->PieceIdx = i;
        slot->s = pc->s + u;
        slot->t = t;
        *out = {slot->s, t, h->x, h->y, 0, 0, rl};
        tangentAt(rl, i, u, &out->tx, &out->ty);
        return true;
    };
    if (startsHere) {
        // The link starts at this junction, so the pieces inside it are the first ones, up to
        // those that begin at or after the entry s0.
        const double s0 = roadEvalLinkS(link, 0);
        for (int i = 0; i < n; ++i) {
            const auto* pc = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&rl->Pieces, i));
            if (pc == nullptr || pc->s >= s0 - Eps)
                break;
            if (tryPiece(i))
                return true;
        }
        return false;
    }
    const double s1 = roadEvalLinkS(link, 1);
    // The link ends here, so its last pieces are the ones inside. The search starts at the piece
    // of the last hit and goes down to the entry, then tries those above: with 5 pieces and a last
    // hit at 3 it tries 3, 2 and so on, then 4.
    const int from = slot->PieceIdx >= 0 && slot->PieceIdx < n ? slot->PieceIdx : n - 1;
    for (int i = from; i >= 0; --i) {
        const auto* pc = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&rl->Pieces, i));
        if (pc == nullptr || pc->sNext <= s1 + Eps)
            break;
        if (tryPiece(i))
            return true;
    }
    for (int i = from + 1; i < n; ++i) {
        if (tryPiece(i))
            return true;
    }
    return false;
}

} // namespace

// A cell includes its lower knot but not its upper one, so a value on a knot belongs to exactly
// one cell. Reads knot[1], so it must not be called on the last knot.
int roadKnotIntervalCmp(double key, const double* knot)
{
    if (key < knot[0])
        return -1;
    if (key >= knot[1])
        return 1;
    return 0;
}

// Finds the cell of x among ascending knots. *idx is read as a first guess, so it must be set
// before the call, and receives the result. With knots 0, 2, 5: x = -1 gives -1, x = 2 gives 1 and
// x = 5 gives 2. Returns -1 without knots.
int roadKnotFind(double x, const double* knots, int count, int* idx)
{
    if (knots == nullptr || count <= 0) {
        *idx = -1;
        return -1;
    }
    if (x < knots[0]) {
        *idx = -1;
        return 0;
    }
    if (x >= knots[count - 1]) {
        *idx = count - 1;
        return 0;
    }
    /* The cached cell and its neighbours first: points move little between calls. */
    const int c = *idx;
    for (int i : {c, c + 1, c - 1}) {
        if (i >= 0 && i + 1 < count && roadKnotIntervalCmp(x, knots + i) == 0) {
            *idx = i;
            return 0;
        }
    }
    // Bisection over the cells that have both knots; x before the first or from the last knot on
    // was settled above.
    int lo = 0, hi = count - 2;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int r = roadKnotIntervalCmp(x, knots + mid);
        if (r == 0) {
            *idx = mid;
            return 0;
        }
        if (r < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    *idx = -1;
    return -1;
}

// Adds one lateral profile: a piecewise cubic over the distance q from its edge, faded along the
// road by the ramp factor F at distance u from its start. The caller must have set h->z and
// h->Grad, as this adds to them.
void roadBumpProfileEval(tRoadEvalHandle* h, const tRoadBump* b, double u, double q, double tx,
                         double ty, double sign)
{
    const auto* lp = static_cast<const tRoadBumpLatProfile*>(b->data);
    // A cubic piece lies between two neighbouring points, so n points make n - 1 pieces and fewer
    // than two make none.
    if (lp == nullptr || lp->n < 2)
        return;
    const int last = lp->n - 1;
    double val = 0, dval = 0;
    const auto cubicAt = [&](int i, double x) {
        const double* c = lp->pieces[i];
        val = c[0] + x * (c[1] + x * (c[2] + x * c[3]));
        dval = c[1] + x * (2 * c[2] + 3 * c[3] * x);
    };
    if (std::fabs(q) <= Eps) {
        val = lp->pieces[0][0];
        dval = lp->pieces[0][1];
    } else if (std::fabs(q - lp->tPos[last]) <= Eps) {
        // At the outer end the last piece supplies the slope, while the height is replaced by the
        // stored point value, free of the rounding in the polynomial.
        cubicAt(last - 1, lp->tPos[last] - lp->tPos[last - 1]);
        val = lp->values[last];
    } else {
        int i = 0;
        // A q on an inner point belongs to the piece that starts there: with points 0, 1, 3, q = 1
        // uses piece 1 at 0. The search stops at the last piece.
        while (i < last - 1 && q >= lp->tPos[i + 1])
            ++i;
        cubicAt(i, q - lp->tPos[i]);
    }
    const double len = b->Place.sRange[1] - b->Place.sRange[0];
    double F = 1, dF = 0;
    const auto poly = [](const double* c, double x, double* f, double* df) {
        *f = c[0] + x * (c[1] + x * (c[2] + x * c[3]));
        *df = c[1] + x * (2 * c[2] + 3 * c[3] * x);
    };
    // Ramp lengths of 0 mean no ramp, and the start ramp wins if both cover u. The end ramp's
    // cubic counts from its own beginning: length 50, ramp 10 and u = 45 evaluate it at 5.
    if (lp->rampLen[0] != 0 && u < lp->rampLen[0])
        poly(lp->rampStart, u, &F, &dF);
    else if (lp->rampLen[1] != 0 && u > len - lp->rampLen[1])
        poly(lp->rampEnd, u - (len - lp->rampLen[1]), &F, &dF);
    h->z += val * F;
    if (h->GradFlag) {
        double rx = tx, ry = ty;
        // For this kind the direction is turned by the angle of the right edge's slope before the
        // gradient is applied.
        if (b->kind == BK_LatProfileRSR) {
            const double a = std::atan(h->EdgeSlopeR);
            rx = tx * std::cos(a) - ty * std::sin(a);
            ry = tx * std::sin(a) + ty * std::cos(a);
        }
        const double gl = val * dF, gq = sign * dval;
        // The part along the profile follows (rx, ry), the part across follows its left normal
        // (-ry, rx).
        h->Grad[0] += gl * rx - gq * ry;
        h->Grad[1] += gl * ry + gq * rx;
    }
}

namespace {

/* The bumps of the link intervals under the handle's point (the link has intervals). */
void linkBumps(tRoadEvalHandle* h, const tRoadLink* link)
{
    // Takes s, t and the tangent straight from the handle, so the point must have been located on
    // the link before the bumps are evaluated.
    const Point p = {h->s, h->t, h->x, h->y, h->Tangent[0], h->Tangent[1], &link->RefLine};
    evalInterval(h, static_cast<const tRoadBumpInterval*>(link->BumpIntervals.Entries),
                 link->BumpIntervals.n, p, false);
}

/* The bumps of junction j's arm links and reference lines under the handle's point. */
void junctionBumps(tRoadEvalHandle* h, const tRoadJunction* j)
{
    // The handle keeps one projection slot per arm, so the loop is also bounded by the size of
    // that array.
    for (int a = 0; a < j->nArmSlots && a < ROAD_EVAL_N_ARM_SLOTS && j->Arms != nullptr; ++a) {
        const tRoadJunctionArm* arm = j->Arms[a];
        if (arm == nullptr)
            continue;
        int type = -1;
        const auto* link = static_cast<const tRoadLink*>(roadObjGetData(h->Road, arm->LinkId, &type));
        if (link == nullptr || type != OT_Link || link->BumpIntervals.n <= 0)
            continue;
        // The arm index is compared as well as the junction, since both ends of a link may meet
        // the same junction.
        const bool starts = link->End[0].JuncObjId == j->ObjId && link->End[0].Arm == a;
        Point p{};
        // Bumps of an arm link count only if the point projects onto its part inside the junction.
        // The handle's slot for the arm speeds up the next search.
        if (projectOnArmLink(h, link, starts, &h->ArmSlots[a], &p))
            evalInterval(h, static_cast<const tRoadBumpInterval*>(link->BumpIntervals.Entries),
                         link->BumpIntervals.n, p, true);
    }
    for (int i = 0; i < j->nRefLineSlots && j->RefLines != nullptr; ++i) {
        const tRoadRefLine* rl = j->RefLines[i];
        int count = 0;
        const tRoadBumpInterval* iv = roadJunctionBumpIntervals(j, i, &count);
        if (rl == nullptr || iv == nullptr || count <= 0)
            continue;
        const double xy[2] = {h->x, h->y};
        double s = 0, t = 0;
        int piece = -1;
        const double s0 = iv[0].s0;
        // A line on which the point cannot be located is passed over; the others are still
        // evaluated.
        if (roadRefLineCalcST(rl, xy, &s, &t, -1, 15, 1e-6, &s0, nullptr, nullptr, &piece) != 0)
            continue;
        Point p = {s, t, h->x, h->y, 1, 0, rl};
        if (piece >= 0) {
            const auto* pc = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&rl->Pieces, piece));
            // The tangent is taken at the distance from the piece's start, hence s - pc->s.
            // Without a piece the direction stays at the (1, 0) set above.
            if (pc != nullptr)
                tangentAt(rl, piece, s - pc->s, &p.tx, &p.ty);
        }
        evalInterval(h, iv, count, p, true);
    }
}

} // namespace

// Entry point for the handle's current position. A mask of 0 or less switches the bumps off, and a
// handle on a link never looks at its junction.
void roadEvalBumps(tRoadEvalHandle* h)
{
    if (h == nullptr || h->BumpMask <= 0)
        return;
    if (const tRoadLink* link = h->Link; link != nullptr) {
        /* A link without bump intervals (most of them) has nothing to add: no call, no frame. */
        if (link->BumpIntervals.Entries != nullptr && link->BumpIntervals.n > 0)
            linkBumps(h, link);
        return;
    }
    if (const tRoadJunction* j = h->Junction; j != nullptr)
        junctionBumps(h, j);
}

// Converts the bump's own coordinates u and v to a point on the road and evaluates there. Returns
// -111 without a handle, -110 without a road, -7 for bad arguments or id, -1 for a bump without
// data or not on a reference line, and -120 when the point cannot be computed.
int RoadEvalBump(tRoadEvalHandle* h, const tRoadBumpEvalIn* in, tRoadBumpEvalOut* out)
{
    if (h == nullptr)
        return -111;
    tRoad* road = h->Road;
    if (road == nullptr)
        return -110;
    if (in == nullptr || out == nullptr || roadObjCheck(road, "evaluate bump", in->BumpId, -1) != 0)
        return -7;
    const tRoadObj* e = roadObjEntry(road, in->BumpId);
    const tRoadBump* b = roadBumpOf(e);
    if (b == nullptr || b->data == nullptr || e->Parent == nullptr ||
        e->Parent->Type != OT_RefLine)
        return -1;
    const auto* rl = static_cast<const tRoadRefLine*>(e->Parent->Record);
    // Flat switches off elevation, slope and camber, and the case below adds the bit of the bump's
    // kind. The mask selects kinds, not single bumps, so others of the same kind at the point
    // count too. The handle keeps this mask after the call.
    h->BumpMask = in->Flat != 0 ? ROAD_BM_NO_ELEV | ROAD_BM_NO_SLOPE | ROAD_BM_NO_CAMBER
                                : ROAD_BM_ALL;
    const double u = in->u, v = in->v;
    double along = 0, across = 0, sn = 0, cs = 1;
    int angleMode = 0;
    switch (b->kind) {
    case BK_Beam: {
        const auto* d = static_cast<const tRoadBumpBeam*>(b->data);
        h->BumpMask |= 0x4;
        // u runs from 0 to 1 over the length, and v from 0 to 1 across the full width, so v = 0.5
        // is the centre line and v = 0 gives -halfWidth.
        along = u * d->length;
        across = (2 * v - 1) * d->halfWidth;
        sn = d->sn, cs = d->cs, angleMode = d->angleMode;
        break;
    }
    case BK_Cone: {
        const auto* d = static_cast<const tRoadBumpCone*>(b->data);
        h->BumpMask |= 0x10;
        along = v * d->outerA * std::cos(2 * Pi * u) - v * d->outerB * std::sin(2 * Pi * u);
        across = v * d->outerA * std::sin(2 * Pi * u) + v * d->outerB * std::cos(2 * Pi * u);
        sn = d->sn, cs = d->cs, angleMode = d->angleMode;
        break;
    }
    case BK_Friction: {
        const auto* d = static_cast<const tRoadBumpFriction*>(b->data);
        h->BumpMask |= 0x2;
        along = u * d->length;
        // The patch is measured from one side, so v = 0 gives 0 here and v = 1 the full width.
        across = v * d->width;
        sn = d->sn, cs = d->cs, angleMode = d->angleMode;
        break;
    }
    case BK_Mesh: {
        const auto* d = static_cast<const tRoadBumpMesh*>(b->data);
        h->BumpMask |= 0x40;
        // The size in local units is the grid size divided by the inverse scale, the reverse of
        // what evalMesh does with hu. Without a grid it is 0 and the point falls on the bump's
        // origin.
        const double tu = d->grid != nullptr ? d->grid->totalU / d->invScaleU : 0;
        const double tv = d->grid != nullptr ? d->grid->totalV / d->invScaleV : 0;
        along = u * tu;
        across = v * tv;
        sn = d->sn, cs = d->cs, angleMode = d->angleMode;
        break;
    }
    case BK_Wave: {
        const auto* d = static_cast<const tRoadBumpWave*>(b->data);
        h->BumpMask |= 0x8;
        along = u * d->length;
        across = (2 * v - 1) * d->halfWidth;
        break;
    }
    default: {
        /* Lateral profiles: on the line at the road edge of the profile's side. */
        const auto* lp = static_cast<const tRoadBumpLatProfile*>(b->data);
        const double len = b->Place.sRange[1] - b->Place.sRange[0];
        const double s = b->refS + u * len;
        // The sign of tRef picks the side; on a link the actual road border at s replaces refT.
        const bool left = b->tRef > 0;
        double t = b->refT, edges[2];
        if (rl->Link != nullptr && roadRefLineGetBordersT(road, rl, s, edges) == 0)
            t = left ? edges[0] : edges[1];
        double xy[2], dir[2] = {1, 0};
        if (roadRefLineCalcXY(road, rl, s, t, xy, dir, 0) != 0)
            return -120;
        // For a flat evaluation the handle is zeroed by hand; otherwise the road is evaluated at
        // the edge point. Either way h then holds the base to which the profile is added.
        if (in->Flat != 0) {
            h->x = xy[0];
            h->y = xy[1];
            h->z = 0;
            h->Grad[0] = h->Grad[1] = h->Grade = h->Slope = 0;
            h->VCurv[0] = h->VCurv[1] = 0;
        } else {
            const double p[3] = {xy[0], xy[1], 0};
            tRoadGeoEvalOut go;
            if (RoadGeoEval(h, nullptr, p, &go) != 0)
                return -120;
        }
        const double w = lp->n > 0 ? lp->tPos[lp->n - 1] : 0.0;
        const double sign = left ? 1 : -1;
        // The normal is built from Grad, so the gradient is switched on for this one call and the
        // caller's setting restored afterwards.
        const int gradFlag = h->GradFlag;
        h->GradFlag = 1;
        roadBumpProfileEval(h, b, u * len, v * w, dir[0], dir[1], sign);
        h->GradFlag = gradFlag;
        // The output point lies v * w sideways from the edge, to the left for a left profile and
        // to the right otherwise. With direction (1, 0), a left profile and v * w = 2, y grows by
        // 2.
        out->x = xy[0] - sign * v * w * dir[1];
        out->y = xy[1] + sign * v * w * dir[0];
        out->z = h->z;
        out->Normal[0] = out->Normal[1] = out->Normal[2] = 0;
        if ((h->OutFlags & ROAD_EO_NORMAL) != 0) {
            // The upward normal of a surface with gradient (gx, gy) is (-gx, -gy, 1), scaled to
            // length 1.
            const double n[3] = {-h->Grad[0], -h->Grad[1], 1};
            const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + 1);
            for (int k = 0; k < 3; ++k)
                out->Normal[k] = n[k] / l;
        }
        return 0;
    }
    }
    double p[3] = {0, 0, 0};
    // Turns the local offset by the bump's heading, undoing localCoords: sn 1, cs 0, along 2 and
    // across 0 give (0, 2). A wave has no heading, so its offset is used as it is.
    const double dx = b->kind == BK_Wave ? along : along * cs - across * sn;
    const double dy = b->kind == BK_Wave ? across : along * sn + across * cs;
    // With an angle mode the offset is already in x-y and is added to the placement position.
    // Otherwise it is an offset in s and t, and the reference line supplies x-y.
    if (angleMode != 0 && b->kind != BK_Wave) {
        p[0] = b->Place.Pos[0] + dx;
        p[1] = b->Place.Pos[1] + dy;
    } else if (roadRefLineCalcXY(road, rl, b->refS + dx, b->refT + dy, p, nullptr, 1) != 0) {
        return -120;
    }
    tRoadGeoEvalOut go;
    if (RoadGeoEval(h, nullptr, p, &go) != 0)
        return -120;
    out->x = go.x;
    out->y = go.y;
    out->z = go.z;
    // The normal is written in any case, as zeros when it was not requested, so the caller does
    // not read old values.
    for (int k = 0; k < 3; ++k)
        out->Normal[k] = (h->OutFlags & ROAD_EO_NORMAL) != 0 ? go.Normal[k] : 0.0;
    return 0;
}
