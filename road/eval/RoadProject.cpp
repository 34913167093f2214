/*
 * Projection numerics of reference lines: the foot point of a point on one cubic piece, the
 * search for s and t over a line's pieces, the evaluation from (s, t) and the curvatures.
 *
 * The projection is the inner loop of every road evaluation: a closed-form residual of degree
 * five and its derivative per Newton step, exits without iteration for points on the end
 * normals, and the caller's start value (usually the last u) so that one or two steps suffice.
 */
#include "road/geometry/roadJunction.h"
#include "road/eval/roadProject.h"
#include "road/eval/roadProjectPiece.h"
#include "road/geometry/roadBoxRun.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadZProfile.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace roadproj;
using namespace roadboxrun;

namespace {

/* 1/|v|, or |v| for a vector too short to divide by (it stays almost 0). */
inline double invLen(double x, double y)
{
    const double l = std::sqrt(x * x + y * y);
    return l < Eps ? l : 1.0 / l;
}

/* The point and normal at u that the end test reads: x, y, nx, ny. */
inline void endData(const tRoadRefLinePiece* pc, double u, double d[4])
{
    const Eval e = evalPiece(pc, u);
    d[0] = e.x;
    d[1] = e.y;
    d[2] = normalX(pc, u);
    d[3] = normalY(pc, u);
}


inline bool onNormal(const tRoadRefLinePiece* pc, double u, const double p[2])
{
    double d[4];
    endData(pc, u, d);
    return onNormalAt(d, p);
}

/* The bits the end data are computed from: ds and the coefficients x, y, nx, ny. */
inline void endKey(const tRoadRefLinePiece* pc, double key[15])
{
    key[0] = pc->ds;
    std::memcpy(key + 1, reinterpret_cast<const char*>(pc) + offsetof(tRoadRefLinePiece, x),
                14 * sizeof(double));
}

static_assert(offsetof(tRoadRefLinePiece, y) == offsetof(tRoadRefLinePiece, x) + 4 * sizeof(double) &&
                  offsetof(tRoadRefLinePiece, nx) == offsetof(tRoadRefLinePiece, y) + 4 * sizeof(double) &&
                  offsetof(tRoadRefLinePiece, ny) == offsetof(tRoadRefLinePiece, nx) + 3 * sizeof(double),
              "the end key copies x, y, nx and ny as one block");

/* The straight-piece data of the record (tRoadSegEnds). */
void straightData(const tRoadRefLinePiece* pc, tRoadSegEnds* ends)
{
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    constexpr uint64_t MinusZero = uint64_t{1} << 63;
    const double x1 = pc->x[1], y1 = pc->y[1];
    const double len = std::sqrt(x1 * x1 + y1 * y1);
    ends->Straight = (bits(pc->x[2]) | bits(pc->x[3]) | bits(pc->y[2]) | bits(pc->y[3])) == 0 &&
                     std::isfinite(x1) && std::isfinite(y1) && bits(x1) != MinusZero &&
                     bits(y1) != MinusZero && len > 0;
    ends->Tan[0] = x1 / len;
    ends->Tan[1] = y1 / len;
    const double f = len >= Eps ? 1 / len : len;
    ends->TanR[0] = x1 * f;
    ends->TanR[1] = y1 * f;
    /* the derivative's square at any finite u, formed as the step forms it */
    ends->TanSq = x1 * x1 + y1 * y1;
}

/* The constant-normal data of the record (tRoadSegEnds): what the foot's lateral distance reads
 * of the normal, taken from nx[0], ny[0] as footT takes it from the normal at u. */
void normalData(const tRoadRefLinePiece* pc, tRoadSegEnds* ends)
{
    auto mag = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b & ~(uint64_t{1} << 63);
    };
    const double nx = pc->nx[0], ny = pc->ny[0];
    ends->ConstNormal = (mag(pc->nx[1]) | mag(pc->nx[2]) | mag(pc->ny[1]) | mag(pc->ny[2])) == 0 &&
                        std::isfinite(nx) && std::isfinite(ny);
    ends->FootNone = std::fabs(nx) < Eps && std::fabs(ny) < Eps;
    ends->FootLen = std::sqrt(nx * nx + ny * ny);
    ends->FootAxis = std::fabs(nx) > std::fabs(ny) || std::fabs(ny) < Eps ? 0 : 1;
}


inline const tRoadRefLinePiece* pieceAt(const tRoadRefLine* rl, int i)
{
    return static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&rl->Pieces, i));
}

/* Window and lateral tests of a converged projection; s may be clamped into the window. */
bool accept(const tRoadRefLine* rl, double& s, double t, double margin, const double* sMin,
            const double* sMax)
{
    if (margin < 0)
        return true;
    if (sMin != nullptr && s < *sMin - Eps)
        return false;
    if (sMax != nullptr) {
        if (s > *sMax + Eps)
            return false;
        if (sMin != nullptr)
            s = std::clamp(s, *sMin, *sMax);
    }
    /* t compares with the same 1e-9 as s: a point on the line itself (t a rounding error away
     * from 0) must pass a margin of 0. */
    if (rl->Link == nullptr)
        return std::fabs(t) <= margin + Eps;
    double te = 0;
    if (t > 0) {
        roadLinkGetMarginEdgeT(rl->Link, s, 0, &te, nullptr);
        return t <= te + margin + Eps;
    }
    roadLinkGetMarginEdgeT(rl->Link, s, 1, &te, nullptr);
    return t >= te - margin - Eps;
}

} // namespace

int roadSegProjectPoint(const tRoadRefLinePiece* pc, int maxIter, double tol,
                        const double band[2], double u0, const double p[2], double* uOut,
                        double* tOut)
{
    return projectOnPiece(
        pc, maxIter, tol, band, u0, p, uOut, tOut,
        [&](int end) { return onNormal(pc, end != 0 ? pc->ds : 0.0, p); },
        [&](double u, bool) { return evalPiece(pc, u); },
        [&](double u, double ex, double ey, double& t, bool) {
            return footT(pc, u, ex, ey, p, t);
        });
}

void roadSegEndsFill(const tRoadRefLinePiece* pc, tRoadSegEnds* ends)
{
    endKey(pc, ends->Key);
    endData(pc, 0.0, ends->End[0]);
    endData(pc, pc->ds, ends->End[1]);
    ends->Valid = 1;
    straightData(pc, ends);
    normalData(pc, ends);
}

int roadSegProjectPointEnds(const tRoadRefLinePiece* pc, tRoadSegEnds* ends, int maxIter,
                            double tol, const double band[2], double u0, const double p[2],
                            double* uOut, double* tOut, uint32_t finish)
{
    return projectKept(pc, ends, maxIter, tol, band, u0, p, uOut, tOut, finish);
}

int roadSegProjectPointStd(const tRoadRefLinePiece* piece, double u0, const double p[2],
                           double* u, double* t)
{
    return roadSegProjectPoint(piece, 15, 1e-6, nullptr, u0, p, u, t);
}

int roadSegProjectPointQuick(const tRoadRefLinePiece* piece, double u0, const double p[2],
                             double* u, double* t)
{
    return roadSegProjectPoint(piece, 10, 1e-5, nullptr, u0, p, u, t);
}

int roadRefLineCalcST(const tRoadRefLine* rl, const double p[2], double* s, double* t,
                      double margin, int maxIter, double tol, const double* s0,
                      const double* sMin, const double* sMax, int* pieceIdx)
{
    if (pieceIdx != nullptr)
        *pieceIdx = -1;
    if (rl == nullptr || p == nullptr || s == nullptr || t == nullptr)
        return -1;
    const int nNodes = rl->Pieces.Count;
    const int last = nNodes - 2;   /* the last node only closes the line */
    int start = 0;
    double first = 0;
    bool forward = true;
    if (s0 != nullptr) {
        int i = roadNodeListFind(&rl->Pieces, *s0, -1, nullptr);
        const tRoadRefLinePiece* pc = pieceAt(rl, 0);
        if (i < 0 || (pc != nullptr && *s0 < pc->s))
            i = 0;
        start = i;
        pc = pieceAt(rl, i);
        if (pc == nullptr)
            return -1;
        first = *s0 - pc->s;
        if (std::fabs(*s0) < Eps) {
            first = 0.5 * pc->ds;
            if (start > last)
                forward = false;
        }
    } else {
        if (nNodes < 2)
            return -1;
        first = 0.5 * pieceAt(rl, 0)->ds;
    }

    auto tryPiece = [&](int i, const double fractions[3], double firstValue, bool useFirst) {
        const tRoadRefLinePiece* pc = pieceAt(rl, i);
        for (int k = 0; k < 3; ++k) {
            const double u0 = (k == 0 && useFirst) ? firstValue : fractions[k] * pc->ds;
            double u = 0, tt = 0;
            if (roadSegProjectPoint(pc, maxIter, tol, nullptr, u0, p, &u, &tt) < 1)
                continue;
            double ss = pc->s + u;
            *s = ss;
            *t = tt;
            if (accept(rl, ss, tt, margin, sMin, sMax)) {
                *s = ss;
                if (pieceIdx != nullptr)
                    *pieceIdx = i;
                return true;
            }
        }
        return false;
    };

    static constexpr double Later[3] = {0.5, 0.05, 0.95};
    if (forward) {
        for (int i = start; i <= last; ++i) {
            if (tryPiece(i, Later, first, i == start))
                return 0;
        }
    }
    if (s0 == nullptr || *s0 < 0)
        return -1;
    for (int i = std::min(start, last + 1) - 1; i >= 0; --i) {
        if (tryPiece(i, Later, 0, false))
            return 0;
    }
    return -1;
}

int roadSegCalcXY(const tRoadRefLinePiece* pc, double u, double t, double xy[2],
                  double tangent[2])
{
    const Eval e = evalPiece(pc, u);
    const double k = invLen(e.dx, e.dy);
    xy[0] = e.x - t * e.dy * k;
    xy[1] = e.y + t * e.dx * k;
    if (tangent != nullptr) {
        tangent[0] = e.dx * k;
        tangent[1] = e.dy * k;
    }
    return 0;
}

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

/* Whether the line's search finds the walk's kept piece at s (its tests: s within [-1e-9,
 * last + 1e-9], then the end nodes, then the interval [s_i - 1e-9, s_i+1 - 1e-9)). */
bool pieceHolds(const tRoadRefLineWalk& w, double s)
{
    const double* h = w.PieceHolds;
    return w.Piece != nullptr && s >= h[0] && s < h[1] && std::fabs(s - h[2]) > Eps &&
           std::fabs(s - h[3]) > Eps;
}

/* The line's piece at s; a walk takes its kept piece where the search would find it. */
const tRoadRefLinePiece* linePieceAt(const tRoadRefLine* rl, double s, tRoadRefLineWalk* walk)
{
    if (walk != nullptr && pieceHolds(*walk, s))
        return walk->Piece;
    /* A walk goes forward in s: the search from its last piece finds the same one. */
    const int i = walk != nullptr ? roadNodeListFindAlong(&rl->Pieces, s, &walk->PieceIdx)
                                  : roadNodeListFind(&rl->Pieces, s, -1, nullptr);
    const tRoadRefLinePiece* pc = pieceAt(rl, i);
    const int n = rl->Pieces.Count;
    if (walk != nullptr) {
        walk->Held[0] = Inf;
        walk->Held[1] = -Inf;
        if (pc != nullptr && i <= n - 2) {
            tRoadNodeHead* const* it = rl->Pieces.Items;
            walk->Piece = pc;
            walk->PieceHolds[0] = std::max(-Eps, it[i]->s - Eps);
            walk->PieceHolds[1] = std::min(it[i + 1]->s - Eps, it[n - 1]->s + Eps);
            walk->PieceHolds[2] = it[0]->s;
            walk->PieceHolds[3] = it[n - 1]->s;
        }
    }
    return pc;
}

/* The elevation's piece at s as roadZProfileEval takes it (0, or not 0 where the value would be
 * left untouched); a walk takes its kept piece where it holds. */
int elevationPieceAt(const tRoadZProfile* elev, double s, const tRoadNode1D** piece,
                     tRoadRefLineWalk* walk)
{
    if (walk == nullptr) {
        const int i = roadZProfilePieceAt(elev, s);
        if (i < 0)
            return i == -2 ? 1 : -1;
        *piece = roadZProfilePiece(elev, i);
        return 0;
    }
    const double* h = walk->ElevHolds;
    if (walk->Elev == nullptr || !(s >= h[0] && s <= h[1] && s < h[2])) {
        walk->Elev = nullptr;
        walk->Held[0] = Inf;
        walk->Held[1] = -Inf;
        const int i = roadZProfilePieceAt(elev, s, walk->ElevHolds);
        if (i < 0)
            return i == -2 ? 1 : -1;
        walk->Elev = roadZProfilePiece(elev, i);
    }
    *piece = walk->Elev;
    return 0;
}

/* The line's point at (s, t) on its piece pc, with the unit direction when dir is not NULL. */
inline void planePoint(const tRoadRefLinePiece* pc, double s, double t, double xyz[3],
                       double dir[3])
{
    double xy[2], d[2];
    roadSegCalcXY(pc, s - pc->s, t, xy, d);
    xyz[0] = xy[0];
    xyz[1] = xy[1];
    if (dir != nullptr) {
        dir[0] = d[0];
        dir[1] = d[1];
        dir[2] = 0;
    }
}

/* The height at s from the elevation's piece, and the surface normal when normal is not NULL
 * (dir: the point's unit direction). */
inline void heightOn(const tRoadNode1D* elev, double s, const double dir[3], double xyz[3],
                     double normal[3])
{
    double z = 0, e = 0;
    roadZProfilePieceEval(elev, s, &z, normal != nullptr ? &e : nullptr);
    xyz[2] = z;
    if (normal != nullptr) {
        const double nx = -e * dir[0], ny = -e * dir[1];
        const double k = 1.0 / std::sqrt(nx * nx + ny * ny + 1.0);
        normal[0] = nx * k;
        normal[1] = ny * k;
        normal[2] = k;
    }
}

/* roadRefLineCalcXYZ, inline for the box walk's loop. */
inline int refLinePoint(tRoad* road, const tRoadRefLine* rl, double s, double t, double xyz[3],
                        double normal[3], double dir[3], tRoadRefLineWalk* walk)
{
    if (rl == nullptr)
        return -1;
    if (walk != nullptr && walk->Line != rl)
        *walk = tRoadRefLineWalk{rl, nullptr, {}, nullptr, {}, {Inf, -Inf}};
    const tRoadRefLinePiece* pc = linePieceAt(rl, s, walk);
    if (pc == nullptr)
        return -1;
    double d[3];
    planePoint(pc, s, t, xyz, normal != nullptr || dir != nullptr ? d : nullptr);
    if (dir != nullptr)
        std::copy(d, d + 3, dir);
    auto flat = [&](double z) {
        xyz[2] = z;
        if (normal != nullptr) {
            normal[0] = normal[1] = 0;
            normal[2] = 1;
        }
    };
    if (rl->Link != nullptr) {
        const tRoadZProfile* elev = rl->Link->ZProfile[0];
        const tRoadNode1D* piece = nullptr;
        if (elev == nullptr || elevationPieceAt(elev, s, &piece, walk) != 0) {
            flat(rl->StartPos[2]);
            return 0;
        }
        heightOn(piece, s, d, xyz, normal);
        return 0;
    }
    const tRoadObj* entry = road != nullptr ? roadObjEntry(road, rl->ObjId) : nullptr;
    if (entry != nullptr && entry->Parent != nullptr && entry->Parent->Type == OT_Junction) {
        double jpos[3];
        if (roadJunctionGetPos(road, entry->Parent->Id, jpos) == 0)
            flat(jpos[2]);
    }
    return 0;
}

/* The s from s0 on for which the walk's kept pieces (the line's and the elevation's) hold where
 * they hold at s0, so that a point there takes them without asking the walk; empty where one is
 * not kept. The tests that bound it: s < [1] of the line's and the elevation's s <= [1], s < [2];
 * and an end node above s0, from which s keeps 1e-9 where it does at 2e-9 below it (s - node
 * only rises with s). */
void holdFrom(tRoadRefLineWalk& w, double s0)
{
    double* span = w.Held;
    span[0] = Inf;
    span[1] = -Inf;
    const double* e = w.ElevHolds;
    if (!pieceHolds(w, s0) || w.Elev == nullptr || !(s0 >= e[0] && s0 <= e[1] && s0 < e[2]))
        return;
    const double* h = w.PieceHolds;
    double hi = std::min({roadNextBelow(h[1]), e[1], roadNextBelow(e[2])});
    for (const double node : {h[2], h[3]}) {
        const double below = node - 2 * Eps;
        if (s0 < node)
            hi = std::min(hi, std::fabs(below - node) > Eps ? below : s0);
    }
    span[0] = s0;
    span[1] = hi;
}

/* What a box walk's points (t 0) read of the kept pieces, with the constants among them found
 * once for the pieces (roadPolyConst): on a straight piece the derivative, so its unit factor
 * and the offsets of t 0 along the normal; on a flat one the height. On the kept span the points
 * are planePoint's and heightOn's (the u's are finite there, between the pieces' nodes). */
struct LineBoxForm {
    const tRoadRefLinePiece* Line;
    bool ConstDir;   /* Off holds */
    double Off[2];
    const tRoadNode1D* Elev;
    bool ConstZ;     /* Z holds */
    double Z;
};

LineBoxForm lineBoxForm(const tRoadRefLinePiece* pc, const tRoadNode1D* elev)
{
    LineBoxForm f{pc, false, {0, 0}, elev, false, 0};
    /* evalPiece's derivative is Horner's rule over these (the sums and products commute) */
    const double dxc[3] = {pc->x[1], 2.0 * pc->x[2], 3.0 * pc->x[3]};
    const double dyc[3] = {pc->y[1], 2.0 * pc->y[2], 3.0 * pc->y[3]};
    double dx = 0, dy = 0;
    f.ConstDir = roadPolyConst(dxc, 3, &dx) && roadPolyConst(dyc, 3, &dy);
    const double t = 0, k = invLen(dx, dy);   /* as roadSegCalcXY's */
    f.Off[0] = t * dy * k;
    f.Off[1] = t * dx * k;
    f.ConstZ = roadZProfilePieceConst(elev, &f.Z);
    return f;
}

/* A run of points of a box walk on the held span: their s and their points. */
struct LineRun {
    int n;
    double s[kRun];
    double x[kRun], y[kRun], z[kRun];
};

/* planePoint and heightOn at (s, 0) of each s of the run from the form, two points at a time
 * with the operations of one (evalPiece's, invLen's and roadSegCalcXY's; a run of odd length
 * computes one point more, at its last s, and leaves it); the heights only where the form's Z
 * does not hold. */
void lineRunOn(const LineBoxForm& f, LineRun& r)
{
    const int n = r.n;
    double* s = r.s;
    if (n % 2 != 0)
        s[n] = s[n - 1];
    const tRoadRefLinePiece& pc = *f.Line;
    const Lanes ps = lanesOf(pc.s);
    Lanes x[4], y[4];
    for (int k = 0; k < 4; ++k) {
        x[k] = lanesOf(pc.x[k]);
        y[k] = lanesOf(pc.y[k]);
    }
    if (f.ConstDir) {
        const Lanes off[2] = {lanesOf(f.Off[0]), lanesOf(f.Off[1])};
        for (int i = 0; i < n; i += 2) {
            const Lanes u = lanesAt(s, i) - ps;
            lanesTo(r.x, i, (x[0] + u * (x[1] + u * (x[2] + u * x[3]))) - off[0]);
            lanesTo(r.y, i, (y[0] + u * (y[1] + u * (y[2] + u * y[3]))) + off[1]);
        }
    } else {
        const Lanes x2 = lanesOf(2.0 * pc.x[2]), y2 = lanesOf(2.0 * pc.y[2]);
        const Lanes x3 = lanesOf(3.0 * pc.x[3]), y3 = lanesOf(3.0 * pc.y[3]);
        const Lanes t = _mm_setzero_pd(), eps = lanesOf(Eps), one = lanesOf(1.0);
        for (int i = 0; i < n; i += 2) {
            const Lanes u = lanesAt(s, i) - ps;
            const Lanes ex = x[0] + u * (x[1] + u * (x[2] + u * x[3]));
            const Lanes ey = y[0] + u * (y[1] + u * (y[2] + u * y[3]));
            const Lanes dx = x[1] + u * (x2 + x3 * u), dy = y[1] + u * (y2 + y3 * u);
            const Lanes l = _mm_sqrt_pd(dx * dx + dy * dy);
            const Lanes small = _mm_cmplt_pd(l, eps);
            const Lanes k = _mm_or_pd(_mm_and_pd(small, l), _mm_andnot_pd(small, one / l));
            lanesTo(r.x, i, ex - t * dy * k);
            lanesTo(r.y, i, ey + t * dx * k);
        }
    }
    if (f.ConstZ)
        return;
    const tRoadNode1D& nd = *f.Elev;
    const Lanes ns = lanesOf(nd.Head.s), a = lanesOf(nd.a), b = lanesOf(nd.b), c = lanesOf(nd.c),
                d = lanesOf(nd.d);
    for (int i = 0; i < n; i += 2) {   /* as roadZProfilePieceEval's */
        const Lanes u = lanesAt(s, i) - ns;
        lanesTo(r.z, i, ((d * u + c) * u + b) * u + a);
    }
}

} // namespace

int roadRefLineCalcXYZ(tRoad* road, const tRoadRefLine* rl, double s, double t, double xyz[3],
                       double normal[3], double dir[3], tRoadRefLineWalk* walk)
{
    return refLinePoint(road, rl, s, t, xyz, normal, dir, walk);
}

/* The whole walk of one box in one call: a point costs no call of its own, the box stays in
 * registers between the points, and while s stays on the span where the walk's kept pieces
 * hold the points go in runs (LineRun) that take them as they are. */
[[gnu::flatten]] double roadRefLineBox(tRoad* road, const tRoadRefLine* rl, double start,
                                       double end, double step, double maxSpan, double box[6],
                                       tRoadRefLineWalk* walk)
{
    double b[6];
    std::copy(box, box + 6, b);
    /* On the walk's Held a point takes its kept pieces (from the last box at first): on a
     * link's line with an elevation profile. */
    tRoadRefLineWalk own{};
    if (walk == nullptr)
        walk = &own;
    if (walk->Line != rl)
        *walk = tRoadRefLineWalk{rl, nullptr, {}, nullptr, {}, {Inf, -Inf}};
    const bool lifted = rl != nullptr && rl->Link != nullptr && rl->Link->ZProfile[0] != nullptr;
    double held[2] = {Inf, -Inf};
    LineBoxForm form{};
    auto takeHeld = [&] {
        if (lifted) {
            held[0] = walk->Held[0];
            held[1] = walk->Held[1];
            if (held[0] <= held[1])
                form = lineBoxForm(walk->Piece, walk->Elev);
        }
    };
    takeHeld();
    LineRun run;
    double s = start;
    for (;;) {
        if (s >= held[0] && s <= held[1]) {
            /* The run: the s on held up to the one where the span or the end closes the box. */
            bool closed = false;
            const int n = runSteps(run.s, &s, start, end, step, maxSpan, held[0], held[1], &closed);
            run.n = n;
            lineRunOn(form, run);
            const double* const xy[1][2] = {{run.x, run.y}};
            double* const lo[2] = {&b[0], &b[1]};
            double* const hi[2] = {&b[3], &b[4]};
            widenRun<1>(lo, hi, xy, n);
            if (form.ConstZ) {   /* the same height at every point */
                b[2] = std::min(b[2], form.Z);
                b[5] = std::max(b[5], form.Z);
            } else {
                const double* const z[1][2] = {{run.z, run.z}};
                double* const zLo[2] = {&b[2], &b[2]};
                double* const zHi[2] = {&b[5], &b[5]};
                widenRun<1>(zLo, zHi, z, n);
            }
            if (closed) {
                s = run.s[n - 1];
                break;
            }
            continue;
        }
        if (lifted) {
            /* The pieces at s, and where the walk keeps them, the point at s starts a run. */
            const tRoadNode1D* elev = nullptr;
            if (linePieceAt(rl, s, walk) != nullptr &&
                elevationPieceAt(rl->Link->ZProfile[0], s, &elev, walk) == 0)
                holdFrom(*walk, s);
            takeHeld();
            if (s >= held[0] && s <= held[1])
                continue;
        }
        double xyz[3] = {0, 0, 0};   /* a junction's line without its position leaves z */
        if (refLinePoint(road, rl, s, 0, xyz, nullptr, nullptr, walk) == 0) {
            if (lifted)
                holdFrom(*walk, s);
            for (int i = 0; i < 3; ++i) {
                b[i] = std::min(b[i], xyz[i]);
                b[i + 3] = std::max(b[i + 3], xyz[i]);
            }
        }
        takeHeld();
        if (s >= end || s - start > maxSpan)
            break;
        s = std::min(s + step, end);
    }
    std::copy(b, b + 6, box);
    return s;
}

int roadEvalLinkCalcXYZ(tRoad* road, const tRoadLink* link, double s, double t, double xyz[3],
                        double normal[3], double dir[3])
{
    return link != nullptr ? roadRefLineCalcXYZ(road, &link->RefLine, s, t, xyz, normal, dir)
                           : -1;
}

int roadSegIndexTrack(const tRoadRefLine* rl, double s, int* idx)
{
    if (idx == nullptr)
        return -1;
    /* The node list decides, the cached index only speeds it up: callers evaluate the piece at
     * s - piece start without a range test, so a position the line does not hold must fail
     * rather than leave an earlier piece to be extrapolated. An end position that rounding put
     * just beyond the last node still takes the last piece. */
    int i = -1;
    if (rl != nullptr && roadRefLineNPieces(rl) > 0 && !std::isnan(s))
        i = roadNodeListFind(&rl->Pieces, s, *idx, nullptr);
    *idx = i;
    return i < 0 ? -1 : 0;
}

int roadRefLineGetBordersT(tRoad*, const tRoadRefLine* rl, double s, double out[2])
{
    if (rl == nullptr || out == nullptr || rl->Link == nullptr)
        return -1;
    const int right = roadLinkGetEdgeT(rl->Link, s, 1, &out[1], nullptr);
    const int left = roadLinkGetEdgeT(rl->Link, s, 0, &out[0], nullptr);
    return right == 0 && left == 0 ? 0 : -1;
}

namespace {

double curvature(double dx, double dy, double ddx, double ddy)
{
    if ((std::fabs(dx) < Eps && std::fabs(dy) < Eps) ||
        (std::fabs(ddx) < Eps && std::fabs(ddy) < Eps))
        return 0;
    const double v2 = dx * dx + dy * dy;
    return (dx * ddy - dy * ddx) / (v2 * std::sqrt(v2));
}

} // namespace

double roadSegCurvature(const tRoadRefLinePiece* pc, double u)
{
    const Eval e = evalPiece(pc, u);
    return curvature(e.dx, e.dy, e.ddx, e.ddy);
}

double roadSegOffsetCurvature(const tRoadRefLinePiece* pc, double u, const double w[4], double b)
{
    const Eval e = evalPiece(pc, u);
    const double wv = w[0] + b * (w[1] + b * (w[2] + b * w[3]));
    const double w1 = w[1] + b * (2.0 * w[2] + 3.0 * w[3] * b);
    const double w2 = 2.0 * w[2] + 6.0 * w[3] * b;
    const double nx = normalX(pc, u), ny = normalY(pc, u);
    const double nx1 = pc->nx[1] + 2.0 * pc->nx[2] * u, ny1 = pc->ny[1] + 2.0 * pc->ny[2] * u;
    const double nx2 = 2.0 * pc->nx[2], ny2 = 2.0 * pc->ny[2];
    const double X1 = e.dx + w1 * nx + wv * nx1;
    const double Y1 = e.dy + w1 * ny + wv * ny1;
    const double X2 = e.ddx + w2 * nx + 2.0 * w1 * nx1 + wv * nx2;
    const double Y2 = e.ddy + w2 * ny + 2.0 * w1 * ny1 + wv * ny2;
    return curvature(X1, Y1, X2, Y2);
}

int roadSIntervalCmp(double s, const tRoadBumpInterval* interval)
{
    if (s < interval->s0 - Eps)
        return -1;
    if (s > interval->s1 + Eps)
        return 1;
    return 0;
}

int roadSIntervalFind(const tRoadBumpInterval* records, int count, double s, int* idx)
{
    int found = -1;
    if (records != nullptr && count == 1) {
        found = 0;
    } else if (records != nullptr && count > 1) {
        int lo = 0, hi = count - 1;
        while (lo <= hi) {
            const int mid = lo + (hi - lo) / 2;
            const int c = roadSIntervalCmp(s, &records[mid]);
            if (c == 0) {
                found = mid;
                break;
            }
            if (c < 0)
                hi = mid - 1;
            else
                lo = mid + 1;
        }
    }
    if (idx != nullptr)
        *idx = found;
    return found < 0 ? -1 : 0;
}
