/*
 * Links and their surface: height, point and normal at a link coordinate (s, t), the lateral
 * positions of road edges, margins and lanes, the crossing of a line with a road edge, and the
 * helpers around junction areas and the lateral end offsets of a link.
 *
 * Evaluation reads the reference line's piece table, the three height profiles and the border
 * records of the lane sections; it runs for every wheel, sensor and traffic object each cycle,
 * so nothing here allocates, formats or reports, and each piece list is searched once. A vector
 * shorter than 1e-9 is never divided by its length (it is multiplied instead, giving almost 0).
 *
 * Threads: the evaluation functions only read; the main thread calls them while no update runs.
 */
#include "road/geometry/roadJunction.h"
#include "road/core/roadNodeList.h"
#include "road/core/roadUpd.h"
#include "road/eval/roadProject.h"
#include "road/geometry/roadBoxRun.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadZProfile.h"
#include "road/roadLib.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace roadboxrun;

namespace {

constexpr double Eps = 1e-9;

/* Factor that makes a vector of length len unit length, guarded. */
double unitFactor(double len) { return len < Eps ? len : 1 / len; }

double cubic(const double c[4], double u) { return ((c[3] * u + c[2]) * u + c[1]) * u + c[0]; }
double quad(const double c[3], double u) { return (c[2] * u + c[1]) * u + c[0]; }


/* The value a walk's test compares. */
double testedValue(const tRoadWalkTest& t, double base, double s)
{
    return t.On == ROAD_WT_S ? s : t.On == ROAD_WT_S_UP ? s + Eps : s - base;
}

bool testHolds(const tRoadWalkTest& t, double base, double s)
{
    const double v = testedValue(t, base, s);
    switch (t.Rel) {
    case ROAD_WT_GE: return v >= t.c;
    case ROAD_WT_LE: return v <= t.c;
    case ROAD_WT_LT: return v < t.c;
    case ROAD_WT_FAR: return std::fabs(v - t.c) > Eps;
    default: return std::fabs(v - t.c) >= Eps;
    }
}

/* Doubles as integers in their order (-0 just below +0), for searching between them. */
uint64_t orderKey(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return (b >> 63) != 0 ? ~b : b | (uint64_t{1} << 63);
}

double fromKey(uint64_t k)
{
    const uint64_t b = (k >> 63) != 0 ? k & ~(uint64_t{1} << 63) : ~k;
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

/* The least s (down to -inf) from which `holds` is true up to s0, for a condition that once
 * true stays true as s rises and is true at s0: from the guess g in steps doubling away from it,
 * then halving between the last s where it failed and the first where it held. */
template <class Cond>
double lowestHolding(const Cond& holds, double g, double s0)
{
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const uint64_t k0 = orderKey(s0), kMin = orderKey(-Inf);
    uint64_t t = k0, f = kMin;   /* holds at t, fails at f unless f is kMin */
    const uint64_t k = std::isnan(g) ? k0 : std::clamp(orderKey(g), kMin, k0);
    if (holds(fromKey(k))) {
        t = k;
        for (uint64_t step = 1;; step *= 2) {
            if (t - kMin <= step) {
                if (holds(-Inf))
                    return -Inf;
                f = kMin;
                break;
            }
            if (!holds(fromKey(t - step))) {
                f = t - step;
                break;
            }
            t -= step;
        }
    } else {
        f = k;
        for (uint64_t step = 1;; step *= 2) {
            if (k0 - f <= step) {
                t = k0;
                break;
            }
            if (holds(fromKey(f + step))) {
                t = f + step;
                break;
            }
            f += step;
        }
    }
    while (t - f > 1) {
        const uint64_t m = f + (t - f) / 2;
        if (holds(fromKey(m)))
            t = m;
        else
            f = m;
    }
    return fromKey(t);
}

/* Narrows span to where a test that holds at s0 holds around it: on the side of s0, a monotone
 * condition that implies the test, searched from where the tested value meets its limit (so a
 * search's tests go cheapest with its interval's bounds first). */
void narrowSpan(const tRoadWalkTest& t, double base, double s0, double span[2])
{
    const bool far = t.Rel == ROAD_WT_FAR || t.Rel == ROAD_WT_FAR_EQ;
    if (!far && t.On == ROAD_WT_S) {   /* a bound on s itself is where the test ends */
        if (t.Rel == ROAD_WT_GE)
            span[0] = std::max(span[0], t.c);
        else
            span[1] = std::min(span[1], t.Rel == ROAD_WT_LE ? t.c : roadNextBelow(t.c));
        return;
    }
    /* far: the side of c that s0 lies on */
    const bool above = far ? testedValue(t, base, s0) - t.c > 0 : t.Rel == ROAD_WT_GE;
    auto cond = [&](double s) {
        if (!far)
            return testHolds(t, base, s);
        const double d = testedValue(t, base, s) - t.c;
        if (t.Rel == ROAD_WT_FAR)
            return above ? d > Eps : d < -Eps;
        return above ? d >= Eps : d <= -Eps;
    };
    /* The s at which the tested value meets its limit. */
    const double limit = far ? (above ? t.c + Eps : t.c - Eps) : t.c;
    const double g = t.On == ROAD_WT_S ? limit : t.On == ROAD_WT_S_UP ? limit - Eps : limit + base;
    /* Where the condition holds at the span's end already, it holds on all of the span. */
    const double end = above ? span[0] : span[1];
    if (std::isfinite(end) && cond(end))
        return;
    if (above) {
        span[0] = std::max(span[0], lowestHolding(cond, g, s0));
    } else {
        /* The same search on -s, where the condition rises. */
        auto mirrored = [&](double x) { return cond(-x); };
        span[1] = std::min(span[1], -lowestHolding(mirrored, -g, -s0));
    }
}

/* The line's piece at s; a walk takes its kept piece where the search would find it. */
const tRoadRefLinePiece* pieceAt(const tRoadLink* link, double s, double* u,
                                 tRoadLinkWalk* walk = nullptr)
{
    const tRoadRefLinePiece* p = nullptr;
    if (walk != nullptr && walk->Piece != nullptr && s >= walk->PieceSpan[0] &&
        s <= walk->PieceSpan[1]) {
        p = walk->Piece;
    } else {
        /* A walk goes forward in s: the search from its last piece finds the same one. */
        const tRoadNodeList& pieces = link->RefLine.Pieces;
        const int i = walk != nullptr ? roadNodeListFindAlong(&pieces, s, &walk->PieceIdx)
                                      : roadNodeListFind(&pieces, s, -1, nullptr);
        if (i < 0)
            return nullptr;
        p = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&pieces, i));
        if (walk != nullptr)
            walk->Piece = p != nullptr && roadWalkPieceSpan(&pieces, i, s, walk->PieceSpan) ? p
                                                                                         : nullptr;
    }
    if (p != nullptr)
        *u = s - p->s;
    return p;
}

/* The reference line at a piece's u: its point, its normal and the normal's unit factor. */
struct LinePoint {
    double x, y, nx, ny, k;
};

/* `guard` selects the 1e-9 guard on the normal's length. The length is the square root of the
 * sum of squares: a piece's normal is about unit length (its u runs with s), so hypot's care for
 * overflow buys nothing here, and it cost as much as the rest of a box walk's point. */
LinePoint linePoint(const tRoadRefLinePiece* p, double u, bool guard)
{
    const double nx = quad(p->nx, u), ny = quad(p->ny, u);
    const double len = std::sqrt(nx * nx + ny * ny);
    return {cubic(p->x, u), cubic(p->y, u), nx, ny, guard ? unitFactor(len) : 1 / len};
}

void offsetXY(const LinePoint& lp, double t, double xy[2])
{
    xy[0] = lp.x + t * lp.k * lp.nx;
    xy[1] = lp.y + t * lp.k * lp.ny;
}

/* Whether the walk's kept profile pieces hold at s. */
bool profilesKept(const tRoadLinkWalk& w, double s)
{
    const double* h = w.ProfHolds;
    return w.ProfKept != 0 && s >= h[0] && s <= h[1] && s < h[2];
}

/* The pieces of the three profiles (elevation, slope, camber) at s, NULL for a profile without
 * pieces; 0, or -1 when a profile has no piece there. A walk takes its kept pieces where they
 * hold. */
int profilePiecesAt(const tRoadLink* link, double s, const tRoadNode1D* piece[3],
                    tRoadLinkWalk* walk = nullptr)
{
    if (walk != nullptr && profilesKept(*walk, s)) {
        for (int k = 0; k < 3; ++k)
            piece[k] = walk->ProfPiece[k];
        return 0;
    }
    constexpr double Inf = std::numeric_limits<double>::infinity();
    double all[3] = {-Inf, Inf, Inf};
    for (int k = 0; k < 3; ++k) {
        const tRoadZProfile* zp = link->ZProfile[k];
        double h[3];
        const int i = roadZProfilePieceAt(zp, s, walk != nullptr ? h : nullptr);
        if (i == -1) {
            if (walk != nullptr)
                walk->ProfKept = 0;
            return -1;
        }
        piece[k] = i >= 0 ? roadZProfilePiece(zp, i) : nullptr;
        if (walk != nullptr && i >= 0) {
            all[0] = std::max(all[0], h[0]);
            all[1] = std::min(all[1], h[1]);
            all[2] = std::min(all[2], h[2]);
        }
    }
    if (walk != nullptr) {
        walk->ProfKept = 1;
        for (int k = 0; k < 3; ++k)
            walk->ProfPiece[k] = piece[k];
        std::copy(all, all + 3, walk->ProfHolds);
    }
    return 0;
}

/* The profiles' values at s from their pieces, with their ds-derivatives when d is not NULL; a
 * profile without pieces gives its default value. */
void profileValues(const tRoadLink* link, const tRoadNode1D* const piece[3], double s, double v[3],
                   double* d)
{
    for (int k = 0; k < 3; ++k) {
        if (piece[k] != nullptr) {
            roadZProfilePieceEval(piece[k], s, &v[k], d != nullptr ? &d[k] : nullptr);
        } else {
            v[k] = k == 0 ? link->End[0].z : 0;
            if (d != nullptr)
                d[k] = 0;
        }
    }
}

/* The three profiles at s with their ds-derivatives when d is not NULL; 0, or -1 when a profile
 * has no piece there. */
int profilesAt(const tRoadLink* link, double s, double v[3], double* d)
{
    const tRoadNode1D* piece[3];
    if (profilePiecesAt(link, s, piece) != 0)
        return -1;
    profileValues(link, piece, s, v, d);
    return 0;
}

double heightAt(const double v[3], double t) { return v[0] + (v[1] + v[2] * t) * t; }

/* Point of the reference line at (s, t) with its unit direction; `guard` selects the 1e-9
 * guard on the normal's length. */
int pointAt(const tRoadLink* link, double s, double t, double xy[2], double dir[2], bool guard)
{
    double u = 0;
    const tRoadRefLinePiece* p = pieceAt(link, s, &u);
    if (p == nullptr)
        return -1;
    const LinePoint lp = linePoint(p, u, guard);
    offsetXY(lp, t, xy);
    if (dir != nullptr) {
        dir[0] = lp.k * lp.ny;
        dir[1] = -lp.k * lp.nx;
    }
    return 0;
}

void normalise3(double v[3])
{
    const double k = unitFactor(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    v[0] *= k;
    v[1] *= k;
    v[2] *= k;
}

void surfaceNormal(const double dir[2], double zs, double zt, double n[3])
{
    n[0] = dir[1] * zt - dir[0] * zs;
    n[1] = -(dir[0] * zt + dir[1] * zs);
    n[2] = 1;
    normalise3(n);
}

void tangent3(const double dir[2], double zs, double out[3])
{
    out[0] = dir[0];
    out[1] = dir[1];
    out[2] = zs;
    normalise3(out);
}

/* Signed curvature of a piece at u. */
double curvature(const tRoadRefLinePiece* p, double u)
{
    const double x1 = (3 * p->x[3] * u + 2 * p->x[2]) * u + p->x[1];
    const double y1 = (3 * p->y[3] * u + 2 * p->y[2]) * u + p->y[1];
    const double x2 = 6 * p->x[3] * u + 2 * p->x[2];
    const double y2 = 6 * p->y[3] * u + 2 * p->y[2];
    if ((std::fabs(x2) < Eps && std::fabs(y2) < Eps) ||
        (std::fabs(x1) < Eps && std::fabs(2 * p->y[2]) < Eps))
        return 0;
    return (x1 * y2 - y1 * x2) / std::pow(x1 * x1 + y1 * y1, 1.5);
}

void rotate2(double v[2], double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double x = c * v[0] - s * v[1];
    v[1] = s * v[0] + c * v[1];
    v[0] = x;
}

/* What the surface points at s read: the line's piece with s's u on it and the profiles'
 * pieces, found once for all the points at s (or kept by the walk). */
struct SurfacePieces {
    const tRoadRefLinePiece* Line;
    double u;
    const tRoadNode1D* Prof[3];
};

/* 0, or -1 when s lies off the line or off a profile. */
int surfacePiecesAt(const tRoadLink* link, double s, SurfacePieces& f, tRoadLinkWalk* walk)
{
    f.Line = pieceAt(link, s, &f.u, walk);
    return f.Line == nullptr || profilePiecesAt(link, s, f.Prof, walk) != 0 ? -1 : 0;
}

/* The surface points at s and the n lateral positions t[i] from the pieces at s. */
void surfacePointsFrom(const tRoadLink* link, const SurfacePieces& f, double s, int n,
                       const double* t, double (*xyz)[3])
{
    double v[3];
    profileValues(link, f.Prof, s, v, nullptr);
    const LinePoint lp = linePoint(f.Line, f.u, true);
    for (int i = 0; i < n; ++i) {
        offsetXY(lp, t[i], xyz[i]);
        xyz[i][2] = heightAt(v, t[i]);
    }
}

int surfacePoints(const tRoadLink* link, double s, int n, const double* t, double (*xyz)[3],
                  tRoadLinkWalk* walk)
{
    SurfacePieces f;
    if (surfacePiecesAt(link, s, f, walk) != 0)
        return -1;
    surfacePointsFrom(link, f, s, n, t, xyz);
    return 0;
}

int edgePoint(const tRoadLink* link, double s, int side, double xyz[3], double dir[3])
{
    double t = 0;
    double d[2];
    if (roadLinkGetEdgeT(link, s, side, &t, nullptr) != 0 || pointAt(link, s, t, xyz, d, false))
        return -1;
    xyz[2] = 0;
    if (dir != nullptr) {
        dir[0] = d[0];
        dir[1] = d[1];
        dir[2] = 0;
    }
    return 0;
}

} // namespace

bool roadWalkSpan(const tRoadWalkTest* tests, int n, double base, double s0, double span[2])
{
    constexpr double Inf = std::numeric_limits<double>::infinity();
    span[0] = -Inf;
    span[1] = Inf;
    for (int i = 0; i < n; ++i) {
        if (!testHolds(tests[i], base, s0))
            return false;
        narrowSpan(tests[i], base, s0, span);
    }
    return true;
}

bool roadWalkPieceSpan(const tRoadNodeList* list, int i, double s0, double span[2])
{
    const int n = list->Count;
    if (i < 0 || i > n - 2)
        return false;
    tRoadNodeHead* const* it = list->Items;
    const tRoadWalkTest tests[] = {
        {ROAD_WT_S, ROAD_WT_GE, std::max(-Eps, it[i]->s - Eps)},
        {ROAD_WT_S, ROAD_WT_LT, std::min(it[i + 1]->s - Eps, it[n - 1]->s + Eps)},
        {ROAD_WT_S, ROAD_WT_FAR, it[0]->s},
        {ROAD_WT_S, ROAD_WT_FAR, it[n - 1]->s}};
    return roadWalkSpan(tests, 4, 0, s0, span);
}

/* ---------------- Height, point and normal ---------------- */

int roadLinkCalcZ(const tRoadLink* link, double s, double t, double* z, double* dzds,
                  double* dzdt)
{
    double v[3], d[3] = {0, 0, 0};
    if (profilesAt(link, s, v, dzds != nullptr ? d : nullptr) != 0)
        return -1;
    if (z != nullptr)
        *z = heightAt(v, t);
    if (dzds != nullptr)
        *dzds = d[0] + (d[1] + d[2] * t) * t;
    if (dzdt != nullptr)
        *dzdt = v[1] + 2 * v[2] * t;
    return 0;
}

int roadLinkCalcXY(const tRoadLink* link, double s, double t, double xy[2], double dir[2])
{
    return pointAt(link, s, t, xy, dir, true);
}

int roadLinkCalcXYZAtS(const tRoadLink* link, double s, int n, const double* t, double (*xyz)[3],
                       tRoadLinkWalk* walk)
{
    if (walk != nullptr)
        roadLinkWalkOn(link, walk);
    return surfacePoints(link, s, n, t, xyz, walk);
}

namespace {

/* What the margin points at s read: the surface's pieces and the border record with s's u on
 * it (NULL: no record holds s, both edges at t 0). */
struct MarginPieces {
    SurfacePieces Surface;
    const tRoadLaneBorderRec* Rec;
    double RecU;
};

/* The margin pieces at s through the walk: 0, or -1 when s lies off the line or off a profile. */
inline int marginPiecesAt(const tRoadLink* link, double s, MarginPieces& f, tRoadLinkWalk* walk)
{
    f.RecU = 0;
    f.Rec = roadLinkWalkBorderRec(link, s, &f.RecU, walk);
    return surfacePiecesAt(link, s, f.Surface, walk);
}

/* The margin edges' t at s (as roadLinkGetMarginEdgesT: 0 without a record) and the surface
 * points on them, from the pieces at s. */
inline void marginPointsFrom(const tRoadLink* link, const MarginPieces& f, double s, double t[2],
                             double (*xyz)[3])
{
    if (f.Rec != nullptr) {
        t[0] = roadBorderLineValue(f.Rec, ROAD_BORDER_MARGIN_LEFT, f.RecU);
        t[1] = roadBorderLineValue(f.Rec, ROAD_BORDER_MARGIN_RIGHT, f.RecU);
    } else {
        t[0] = t[1] = 0;
    }
    surfacePointsFrom(link, f.Surface, s, 2, t, xyz);
}

/* The s around the walk's last point on which all its kept pieces hold (the line's piece, the
 * profiles' and the border record), so that a point there takes them without asking the walk;
 * empty where one of them is not kept. */
void keptSpan(const tRoadLinkWalk& w, double span[2])
{
    constexpr double Inf = std::numeric_limits<double>::infinity();
    span[0] = Inf;
    span[1] = -Inf;
    if (w.Piece == nullptr || w.Rec == nullptr || w.ProfKept == 0)
        return;
    const double* h = w.ProfHolds;
    span[0] = std::max({w.PieceSpan[0], w.RecSpan[0], h[0]});
    span[1] = std::min({w.PieceSpan[1], w.RecSpan[1], h[1], roadNextBelow(h[2])});
}

/* What the margin points read of the pieces a box walk keeps (tRoadLinkBoxForm), with the
 * constants among them found once for the pieces (roadPolyConst): on a straight piece the normal
 * and its unit factor, the margin edges of constant width, a flat surface's heights, and what
 * follows from them (the edges' offsets from the line, their heights). On the kept span the
 * points are marginPointsFrom's (the u's are finite there, between the pieces' nodes). */
using MarginForm = tRoadLinkBoxForm;

/* The form of the walk's kept pieces (all kept: keptSpan not empty), found again for the parts
 * whose pieces changed. */
const MarginForm& keptForm(const tRoadLink* link, tRoadLinkWalk& w)
{
    MarginForm& m = w.BoxForm;
    const bool surface = m.Surface != 0 && m.Rec == w.Rec &&
                         std::bit_cast<uint64_t>(m.RecBase) == std::bit_cast<uint64_t>(w.RecBase) &&
                         m.Prof[0] == w.ProfPiece[0] && m.Prof[1] == w.ProfPiece[1] &&
                         m.Prof[2] == w.ProfPiece[2];
    if (m.Line == w.Piece && surface)
        return m;
    if (m.Line != w.Piece) {
        const tRoadRefLinePiece* p = w.Piece;
        m.Line = p;
        m.Nx = m.Ny = 0;
        m.ConstNormal = roadPolyConst(p->nx, 3, &m.Nx) && roadPolyConst(p->ny, 3, &m.Ny);
        m.K = unitFactor(std::sqrt(m.Nx * m.Nx + m.Ny * m.Ny));   /* as linePoint's */
    }
    if (!surface) {
        const auto* rec = static_cast<const tRoadLaneBorderRec*>(w.Rec);
        m.Surface = 1;
        m.Rec = rec;
        m.RecS = rec->Head.s;
        m.RecBase = w.RecBase;
        const double* left = rec->Line[ROAD_BORDER_MARGIN_LEFT];
        const double* right = rec->Line[ROAD_BORDER_MARGIN_RIGHT];
        m.T[0] = m.T[1] = 0;
        m.ConstT = roadPolyConst(left, 4, &m.T[0]) && roadPolyConst(right, 4, &m.T[1]);
        m.ConstV = 1;
        for (int k = 0; k < 3; ++k) {
            const tRoadNode1D* nd = w.ProfPiece[k];
            m.Prof[k] = nd;
            m.V[k] = k == 0 ? link->End[0].z : 0;   /* a profile without pieces */
            m.ConstV = m.ConstV && (nd == nullptr || roadZProfilePieceConst(nd, &m.V[k]));
        }
    }
    m.ConstOff = m.ConstNormal && m.ConstT;
    m.ConstZ = m.ConstT && m.ConstV;
    const LinePoint lp{0, 0, m.Nx, m.Ny, m.K};
    for (int i = 0; i < 2; ++i) {
        offsetXY(lp, m.T[i], m.Off[i]);   /* as offsetXY's, from x = y = 0 */
        m.Z[i] = heightAt(m.V, m.T[i]);
    }
    return m;
}

/* A run of points of a box walk on the kept span: their s and their margin points (left 0,
 * right 1), as structures of arrays so that each quantity is one loop over the run. */
struct MarginRun {
    int n;
    double s[kRun];
    double x[2][kRun], y[2][kRun], z[2][kRun];
};

inline Lanes cubicLanes(const Lanes c[4], Lanes u) { return ((c[3] * u + c[2]) * u + c[1]) * u + c[0]; }
inline Lanes quadLanes(const Lanes c[3], Lanes u) { return (c[2] * u + c[1]) * u + c[0]; }

/* unitFactor in both lanes. */
inline Lanes unitFactorLanes(Lanes len)
{
    const Lanes small = _mm_cmplt_pd(len, lanesOf(Eps));
    return _mm_or_pd(_mm_and_pd(small, len), _mm_andnot_pd(small, lanesOf(1) / len));
}

/* marginPointsFrom at each s of the run from the form, two points at a time with the operations
 * of one (a run of odd length computes one point more, at its last s, and leaves it); the
 * heights only where the form's Z do not hold. What the loops read of the form is taken into
 * locals first: their stores would make it read again at every pair. */
void marginRunOn(const MarginForm& m, MarginRun& r)
{
    const int n = r.n;
    double* s = r.s;
    if (n % 2 != 0)
        s[n] = s[n - 1];
    const bool constT = m.ConstT != 0;
    const Lanes tc[2] = {lanesOf(m.T[0]), lanesOf(m.T[1])};
    double t[2][kRun];
    if (!constT) {
        const auto* rec = static_cast<const tRoadLaneBorderRec*>(m.Rec);
        Lanes c[2][4];
        for (int k = 0; k < 4; ++k) {
            c[0][k] = lanesOf(rec->Line[ROAD_BORDER_MARGIN_LEFT][k]);
            c[1][k] = lanesOf(rec->Line[ROAD_BORDER_MARGIN_RIGHT][k]);
        }
        const Lanes base = lanesOf(m.RecBase), recS = lanesOf(m.RecS);
        for (int i = 0; i < n; i += 2) {
            const Lanes ru = (lanesAt(s, i) - base) - recS;   /* as roadBorderLineValue's */
            lanesTo(t[0], i, cubicLanes(c[0], ru));
            lanesTo(t[1], i, cubicLanes(c[1], ru));
        }
    }
    auto tAt = [&](int e, int i) { return constT ? tc[e] : lanesAt(t[e], i); };

    const tRoadRefLinePiece& p = *m.Line;
    const Lanes ls = lanesOf(p.s);
    Lanes px[4], py[4];
    for (int k = 0; k < 4; ++k) {
        px[k] = lanesOf(p.x[k]);
        py[k] = lanesOf(p.y[k]);
    }
    if (m.ConstOff) {
        const Lanes off[2][2] = {{lanesOf(m.Off[0][0]), lanesOf(m.Off[0][1])},
                                 {lanesOf(m.Off[1][0]), lanesOf(m.Off[1][1])}};
        for (int i = 0; i < n; i += 2) {
            const Lanes u = lanesAt(s, i) - ls;
            const Lanes x = cubicLanes(px, u), y = cubicLanes(py, u);
            for (int e = 0; e < 2; ++e) {
                lanesTo(r.x[e], i, x + off[e][0]);
                lanesTo(r.y[e], i, y + off[e][1]);
            }
        }
    } else if (m.ConstNormal) {
        const Lanes nx = lanesOf(m.Nx), ny = lanesOf(m.Ny), k = lanesOf(m.K);
        for (int i = 0; i < n; i += 2) {   /* as offsetXY's */
            const Lanes u = lanesAt(s, i) - ls;
            const Lanes x = cubicLanes(px, u), y = cubicLanes(py, u);
            for (int e = 0; e < 2; ++e) {
                const Lanes te = tAt(e, i);
                lanesTo(r.x[e], i, x + te * k * nx);
                lanesTo(r.y[e], i, y + te * k * ny);
            }
        }
    } else {
        Lanes pnx[3], pny[3];
        for (int k = 0; k < 3; ++k) {
            pnx[k] = lanesOf(p.nx[k]);
            pny[k] = lanesOf(p.ny[k]);
        }
        for (int i = 0; i < n; i += 2) {   /* as linePoint's with the guard, then offsetXY's */
            const Lanes u = lanesAt(s, i) - ls;
            const Lanes nx = quadLanes(pnx, u), ny = quadLanes(pny, u);
            const Lanes k = unitFactorLanes(_mm_sqrt_pd(nx * nx + ny * ny));
            const Lanes x = cubicLanes(px, u), y = cubicLanes(py, u);
            for (int e = 0; e < 2; ++e) {
                const Lanes te = tAt(e, i);
                lanesTo(r.x[e], i, x + te * k * nx);
                lanesTo(r.y[e], i, y + te * k * ny);
            }
        }
    }

    if (m.ConstZ)   /* the heights are the form's Z */
        return;
    Lanes v[3][4];   /* a profile's cubic, or its constant value in [0] */
    bool constV[3];
    for (int k = 0; k < 3; ++k) {
        const tRoadNode1D* nd = m.Prof[k];
        constV[k] = m.ConstV || nd == nullptr;
        v[k][0] = lanesOf(m.V[k]);
        if (!constV[k]) {
            v[k][0] = lanesOf(nd->a);
            v[k][1] = lanesOf(nd->b);
            v[k][2] = lanesOf(nd->c);
            v[k][3] = lanesOf(nd->d);
        }
    }
    const Lanes ns[3] = {lanesOf(m.Prof[0] != nullptr ? m.Prof[0]->Head.s : 0),
                         lanesOf(m.Prof[1] != nullptr ? m.Prof[1]->Head.s : 0),
                         lanesOf(m.Prof[2] != nullptr ? m.Prof[2]->Head.s : 0)};
    for (int i = 0; i < n; i += 2) {
        Lanes h[3];
        for (int k = 0; k < 3; ++k)   /* as roadZProfilePieceEval's */
            h[k] = constV[k] ? v[k][0] : cubicLanes(v[k], lanesAt(s, i) - ns[k]);
        for (int e = 0; e < 2; ++e) {   /* as heightAt's */
            const Lanes te = tAt(e, i);
            lanesTo(r.z[e], i, h[0] + (h[1] + h[2] * te) * te);
        }
    }
}

} // namespace

[[gnu::flatten]] int roadLinkMarginPointsAt(const tRoadLink* link, double s, double t[2],
                                            double (*xyz)[3], tRoadLinkWalk* walk)
{
    MarginPieces f;
    if (marginPiecesAt(link, s, f, walk) != 0)
        return -1;
    marginPointsFrom(link, f, s, t, xyz);
    return 0;
}

/* The whole walk of one box in one call: a point costs no call of its own, the box stays in
 * registers between the points, and while s stays on the span where all the walk's kept pieces
 * hold the points go in runs (MarginRun) that take them as they are, in the form found for them
 * once (MarginForm). */
[[gnu::flatten]] double roadLinkMarginBox(const tRoadLink* link, double start, double end,
                                          const tRoadLinkBoxRule& rule, double box[6],
                                          tRoadLinkWalk* walk)
{
    double b[6];
    std::copy(box, box + 6, b);
    /* On held the pieces of a point are the walk's kept ones (from the last box at first). */
    double held[2];
    roadLinkWalkOn(link, walk);
    keptSpan(*walk, held);
    const MarginForm* form = held[0] <= held[1] ? &keptForm(link, *walk) : nullptr;
    MarginPieces f;
    MarginRun run;
    /* The rule in locals: the run's stores do not make them read again. */
    const double step = rule.Step, maxSpan = rule.MaxSpan, riseSpan = rule.RiseSpan,
                 rise = rule.Rise;
    double s = start;
    for (;;) {
        if (s >= held[0] && s <= held[1]) {
            /* The run: the s on held up to the one where the span or the end closes the box. */
            bool closed = false;
            const int n = runSteps(run.s, &s, start, end, step, maxSpan, held[0], held[1], &closed);
            run.n = n;
            marginRunOn(*form, run);
            /* The heights point by point, for the rise that may close the box earlier; constant
             * ones give the box its height extent at the first point. */
            int taken = n;
            double zLo = b[2], zHi = b[5];
            if (form->ConstZ) {
                zLo = std::min(std::min(zLo, form->Z[0]), form->Z[1]);
                zHi = std::max(std::max(zHi, form->Z[0]), form->Z[1]);
                for (int i = 0; i < n && zHi - zLo > rise; ++i)
                    if (run.s[i] - start > riseSpan) {
                        taken = i + 1;
                        closed = true;
                        break;
                    }
            } else {
                for (int i = 0; i < n; ++i) {
                    zLo = std::min(std::min(zLo, run.z[0][i]), run.z[1][i]);
                    zHi = std::max(std::max(zHi, run.z[0][i]), run.z[1][i]);
                    if (zHi - zLo > rise && run.s[i] - start > riseSpan) {
                        taken = i + 1;
                        closed = true;
                        break;
                    }
                }
            }
            b[2] = zLo;
            b[5] = zHi;
            const double* const edges[2][2] = {{run.x[0], run.y[0]}, {run.x[1], run.y[1]}};
            double* const lo[2] = {&b[0], &b[1]};
            double* const hi[2] = {&b[3], &b[4]};
            widenRun<2>(lo, hi, edges, taken);
            if (closed) {
                s = run.s[taken - 1];
                break;
            }
            continue;
        }
        if (marginPiecesAt(link, s, f, walk) == 0) {
            /* The pieces found at s, the kept ones where held comes out not empty: then the
             * point at s is the first of a run. Without lanes the margin query leaves t = 0: the
             * reference line bounds the box. */
            keptSpan(*walk, held);
            if (held[0] <= held[1])
                form = &keptForm(link, *walk);
            if (s >= held[0] && s <= held[1])
                continue;
            double t[2], xyz[2][3];
            marginPointsFrom(link, f, s, t, xyz);
            for (int k = 0; k < 2; ++k) {
                for (int i = 0; i < 3; ++i) {
                    b[i] = std::min(b[i], xyz[k][i]);
                    b[i + 3] = std::max(b[i + 3], xyz[k][i]);
                }
            }
        } else {
            held[0] = 1;   /* s lies off the line or off a profile: no points */
            held[1] = 0;
        }
        const double span = s - start;
        if (s >= end || span > maxSpan || (b[5] - b[2] > rise && span > riseSpan))
            break;
        s = std::min(s + step, end);
    }
    std::copy(b, b + 6, box);
    return s;
}

int roadLinkCalcXYZ(const tRoadLink* link, const double st[2], double xyz[3], double dir[2],
                    double normal[3])
{
    if (pointAt(link, st[0], st[1], xyz, dir, true) != 0)
        return -1;
    double zs = 0, zt = 0;
    if (roadLinkCalcZ(link, st[0], st[1], &xyz[2], normal != nullptr ? &zs : nullptr,
                      normal != nullptr ? &zt : nullptr) != 0)
        return -1;
    if (normal != nullptr)
        surfaceNormal(dir, zs, zt, normal);
    return 0;
}

int roadLinkCalcXYZById(tRoad* road, int linkId, double s, double t, double xyz[3],
                        double normal[3])
{
    if (roadLinkIdInvalid(road, linkId) || std::isnan(s) || std::isnan(t))
        return -1;
    const double st[2] = {s, t};
    double dir[2];
    return roadLinkCalcXYZ(road->Links.Slots[linkId], st, xyz, dir, normal);
}

int roadLinkCalcXYZAtXY(tRoad*, const tRoadLink* link, const double xy[2], double st[2],
                        double xyz[3], double dir[2], double normal[3])
{
    const double hint = std::max(st[0], 0.0);
    if (roadRefLineCalcST(&link->RefLine, xy, &st[0], &st[1], 0, 15, 1e-6, &hint, nullptr,
                          nullptr, nullptr) < 0)
        return -1;
    if (xyz == nullptr || dir == nullptr)
        return 0;
    return roadLinkCalcXYZ(link, st, xyz, dir, normal);
}

int roadLinkEvalPoint(tRoad*, const tRoadLink* link, double s, double t, tRoadLinkPoint* out)
{
    double xy[2], dir[2], z = 0, zs = 0, zt = 0;
    if (pointAt(link, s, t, xy, dir, true) != 0 || roadLinkCalcZ(link, s, t, &z, &zs, &zt) != 0)
        return -1;
    out->s = s;
    out->t = t;
    out->x = xy[0];
    out->y = xy[1];
    out->z = z;
    out->dzds = zs;
    out->dzdt = zt;
    out->Dir[0] = dir[0];
    out->Dir[1] = dir[1];
    surfaceNormal(dir, zs, zt, out->Normal);
    tangent3(dir, zs, out->Tangent);
    return 0;
}

int roadLinkEvalEdgePoint(tRoad* road, const tRoadLink* link, double s, int side,
                          tRoadLinkPoint* out)
{
    double t = 0, slope = 0;
    if (roadLinkGetEdgeT(link, s, side, &t, &slope) != 0 ||
        roadLinkEvalPoint(road, link, s, t, out) != 0)
        return -1;
    if (std::fabs(slope) >= Eps) {
        rotate2(out->Dir, std::atan2(slope, 1));
        const double k = unitFactor(std::hypot(out->Dir[0], out->Dir[1]));
        out->Dir[0] *= k;
        out->Dir[1] *= k;
        tangent3(out->Dir, out->dzds, out->Tangent);
    }
    return 0;
}

/* ---------------- Edges, margins and lanes ---------------- */

int roadLinkGetEdgeT(const tRoadLink* link, double s, int side, double* t, double* slope)
{
    *t = 0;
    if (slope != nullptr)
        *slope = 0;
    if (side != 0 && side != 1)
        return -1;
    double dummy = 0;
    return roadLinkBorderValue(link, s, side, t, slope != nullptr ? slope : &dummy) == 0 ? 0 : -1;
}

int roadLinkGetEdgesT(const tRoadLink* link, double s, double* left, double* leftSlope,
                      double* right, double* rightSlope)
{
    if (roadLinkGetEdgeT(link, s, 0, left, leftSlope) != 0)
        return -1;
    return roadLinkGetEdgeT(link, s, 1, right, rightSlope);
}

int roadLinkGetMarginEdgeT(const tRoadLink* link, double s, int side, double* t, double* slope)
{
    *t = 0;
    if (slope != nullptr)
        *slope = 0;
    if (side != 0 && side != 1)
        return -1;
    double dummy = 0;
    return roadLinkBorderValue(link, s, ROAD_BORDER_MARGIN_LEFT + side, t,
                               slope != nullptr ? slope : &dummy) == 0
               ? 0
               : -1;
}

int roadLinkGetMarginEdgesT(const tRoadLink* link, double s, double* left, double* leftSlope,
                            double* right, double* rightSlope)
{
    /* Both edges from one search of the border record. */
    *left = *right = 0;
    if (leftSlope != nullptr)
        *leftSlope = 0;
    if (rightSlope != nullptr)
        *rightSlope = 0;
    const int lines[2] = {ROAD_BORDER_MARGIN_LEFT, ROAD_BORDER_MARGIN_LEFT + 1};
    double t[2], slope[2];
    if (roadLinkBorderValues(link, s, 2, lines, t, slope) != 0)
        return -1;
    *left = t[0];
    *right = t[1];
    if (leftSlope != nullptr)
        *leftSlope = slope[0];
    if (rightSlope != nullptr)
        *rightSlope = slope[1];
    return 0;
}

int roadLinkGetRoadsideWidth(const tRoadLink* link, double s, int side, double* width)
{
    if (side != 0 && side != 1)
        return -1;
    return roadLinkRoadsideEntryWidth(link, s, side, width);
}

int roadLinkGetLaneWidthCentre(const tRoadLink* link, double s, int side, int index,
                               double* width, double* centre)
{
    if ((side != 0 && side != 1) || index < 0)
        return -1;
    double w = 0, c = 0;
    if (roadLinkLaneEntry(link, s, side, index, &w, &c) != 0)
        return -1;
    if (width != nullptr)
        *width = w;
    if (centre != nullptr)
        *centre = c;
    return 0;
}

int roadLinkGetCenterLineOffset(const tRoadLink* link, double s, double* t, double* slope)
{
    double tt = 0, ss = 0;
    const int rv = roadLinkCenterLineOffsetAdd(link, s, &tt, &ss);
    *t = tt;
    if (slope != nullptr)
        *slope = ss;
    return rv;
}

int RoadGetLaneWidth(tRoad* road, int linkObjId, int code, double s, double* width, double* t)
{
    if (int rv = roadObjCheck(road, "getting lane width", linkObjId, OT_Link); rv != 0)
        return rv;
    const auto* link = static_cast<const tRoadLink*>(roadObjEntry(road, linkObjId)->Record);
    double w = 0, tt = 0;
    int rv = 0;
    if (code == 100) {
    } else if (code == 0) {
        roadLinkGetCenterLineOffset(link, s, &tt, nullptr);
    } else if (code == 1 || code == -1) {
        rv = roadLinkGetEdgeT(link, s, code == 1 ? 0 : 1, &tt, nullptr);
    } else if (code >= 2 && code <= 31) {
        rv = roadLinkGetLaneWidthCentre(link, s, 0, code - 2, &w, &tt);
    } else if (code <= -2 && code >= -31) {
        rv = roadLinkGetLaneWidthCentre(link, s, 1, -code - 2, &w, &tt);
    } else {
        return -1;
    }
    if (width != nullptr)
        *width = w;
    if (t != nullptr)
        *t = tt;
    return rv;
}

int roadLinkGetLaneNormal(tRoad* road, const tRoadLink* link, double s, int code,
                          double normal[2])
{
    double u = 0;
    const tRoadRefLinePiece* p = pieceAt(link, s, &u);
    if (p == nullptr)
        return -1;
    const LinePoint lp = linePoint(p, u, true);
    double n[2] = {lp.nx * lp.k, lp.ny * lp.k};
    if (code != 0) {
        double width = 0, t = 0, sigma = 0;
        const tRoadObj* entry = roadObjEntry(road, link->ObjId);
        if (entry == nullptr || roadLinkGetLaneBordersT(road, entry, s, code, &width, &t, &sigma) < 0)
            return -1;
        const double kappa = curvature(p, u);
        if (std::fabs(kappa) >= Eps)
            sigma /= 1 - kappa * t;
        if (std::fabs(sigma) >= Eps)
            rotate2(n, std::atan2(sigma, 1));
        const double k = unitFactor(std::hypot(n[0], n[1]));
        n[0] *= k;
        n[1] *= k;
    }
    normal[0] = n[0];
    normal[1] = n[1];
    return 0;
}

/* ---------------- Points across the link ---------------- */

int roadLinkGetRefPoint(const tRoadLink* link, double s, double xyz[3], double dir[3])
{
    double d[2];
    if (pointAt(link, s, 0, xyz, d, false) != 0)
        return -1;
    xyz[2] = 0;
    dir[0] = d[0];
    dir[1] = d[1];
    dir[2] = 0;
    return 0;
}

int roadLinkGetEdgePoint(const tRoadLink* link, double s, int side, double xyz[3], double dir[3])
{
    return edgePoint(link, s, side, xyz, dir);
}

int roadLinkGetCrossPoints(const tRoadLink* link, double s, double left[3], double leftDir[3],
                           double ref[3], double refDir[3], double right[3], double rightDir[3])
{
    if (edgePoint(link, s, 0, left, leftDir) != 0 || roadLinkGetRefPoint(link, s, ref, refDir))
        return -1;
    return edgePoint(link, s, 1, right, rightDir);
}

int roadLinkGetCrossEdges(const tRoadLink* link, double s, tRoadArmEdge* left, tRoadArmEdge* ref,
                          tRoadArmEdge* right)
{
    return roadLinkGetCrossPoints(link, s, left->Pos, left->Dir, ref->Pos, ref->Dir, right->Pos,
                                  right->Dir);
}

int roadLinkIntersectEdge(tRoad*, const tRoadLink* link, int side, const double P[2],
                          double angle, double st[2], double* tol)
{
    const double eps = tol == nullptr || std::fabs(*tol) < Eps ? 1e-4 : *tol;
    const double start[2] = {st[0], st[1]};
    auto fail = [&] {
        st[0] = start[0];
        st[1] = start[1];
        return -1;
    };
    double s = st[0], t = 0, sigma = 0, E[2], d[2];
    if (roadLinkGetEdgeT(link, s, side, &t, &sigma) != 0 || roadLinkCalcXY(link, s, t, E, d))
        return fail();
    const double phi = std::fabs(d[0]) < Eps && std::fabs(d[1]) < Eps
                           ? angle
                           : std::atan2(d[1], d[0]) + angle;
    const double line[2] = {-std::sin(phi), std::cos(phi)};
    const double c = (side == 0 ? t : -t) / (std::cos(angle) + std::sin(angle) * sigma);
    const double guess[2] = {P[0] + c * line[0], P[1] + c * line[1]};
    double sg = s, tg = t;
    if (roadRefLineCalcST(&link->RefLine, guess, &sg, &tg, 2 * std::fabs(t), 15, 1e-6, &s,
                          nullptr, nullptr, nullptr) < 0)
        return fail();
    s = sg;
    for (int i = 0; i < 31; ++i) {
        if (roadLinkGetEdgeT(link, s, side, &t, nullptr) != 0)
            t = 0;
        if (roadLinkCalcXY(link, s, t, E, nullptr) != 0)
            return fail();
        double delta = 0;
        if (roadProjectOnLine(E, P, line, &delta) != 0 || std::fabs(delta) < eps) {
            st[0] = s;
            st[1] = t;
            if (tol != nullptr)
                *tol = delta;
            return 0;
        }
        s += delta;
    }
    return fail();
}

/* ---------------- Junction areas and end offsets ---------------- */

double roadLinkJuncEntryShare(tRoad* road, const tRoadLink* link, double share)
{
    for (const tRoadLinkEnd& end : link->End) {
        const int kind = end.Junc >= 0 ? roadJunctionKind(road, end.Junc) : -1;
        if (end.Junc < 0 || kind == 10 || kind == 20)
            return 0.99;
    }
    return share;
}

double roadLinkJuncEntryLimit(tRoad* road, tRoadLink* link, int e)
{
    const tRoadRefLine& rl = link->RefLine;
    const double L = rl.Length;
    if (RoadLibVersionMajor <= 6) {
        const double limit = roadLinkJuncEntryShare(road, link, 0.45) * L;
        const tRoadLinkEnd& end = link->End[e];
        if (L >= Eps && end.Junc >= 0 && end.Arm >= 0)
            roadJunctionArmLowerDist(road, end.Junc, end.Arm, limit);
        return limit;
    }
    const tRoadLinkEnd& other = link->End[1 - e];
    if (other.Junc < 0 || other.Arm < 0)
        return 0.99 * L;
    const int kind = roadJunctionKind(road, other.Junc);
    if (kind == 10 || kind == 20 || kind == 99)
        return L;
    int distKind = -1;
    double dist = 0;
    if (roadJunctionArmDist(road, other.Junc, other.Arm, &distKind, &dist) != 0)
        return 0.99 * L;
    switch (distKind) {
    case 1: return 0.5 * L;
    case 0: return 0.99 * L - dist;
    case 2: {
        const tRoadLinkEnd& own = link->End[e];
        if (rl.nSegs == 1 && own.Arm >= 0 && other.Arm >= 0)
            return -1;
        const tRoadSegment* seg = e == 0 ? rl.FirstSeg : rl.LastSeg;
        return seg != nullptr ? seg->Length : 0;
    }
    default: return 0.99 * L;
    }
}

int roadLinkBuildEndOffsets(tRoad*, tRoadLink* link)
{
    const double L = link->RefLine.Length;
    const bool has[2] = {std::fabs(link->End[0].LatOffset) >= Eps,
                         std::fabs(link->End[1].LatOffset) >= Eps};
    const double D = L > 50 ? 25 : has[0] && has[1] ? L / 2 : std::min(L, 25.0);
    for (int e = 0; e < 2; ++e) {
        tRoadLinkEnd& end = link->End[e];
        if (!has[e] || D < Eps) {
            if (!has[e])
                end.LatOffset = 0;
            end.LatOffsetCoef[0] = end.LatOffsetCoef[1] = end.LatOffsetCoef[2] = 0;
            end.LatOffsetLen = 0;
            continue;
        }
        const double a = end.LatOffset;
        end.LatOffsetCoef[0] = 0;
        end.LatOffsetCoef[1] = -3 * a / (D * D);
        end.LatOffsetCoef[2] = 2 * a / (D * D * D);
        end.LatOffsetLen = D;
    }
    return 0;
}

int roadLinkIdInvalid(const tRoad* road, int linkId)
{
    return road == nullptr || linkId < 0 || linkId >= road->Links.nSlots ||
                   road->Links.Slots[linkId] == nullptr
               ? 1
               : 0;
}

int roadLinkEndArmInvalid(const tRoad* road, const tRoadLinkEnd* end)
{
    /* Arm slots keep their index when an arm before them is deleted: ask the slot table. */
    return roadJunctionArmIdInvalid(road, end->Junc, end->Arm);
}

int roadLinkTouchEndJunctions(tRoad* road, int linkObjId)
{
    const tRoadObj* e = roadObjEntry(road, linkObjId);
    if (e == nullptr || e->Type != OT_Link || e->Record == nullptr)
        return 0;
    auto* link = static_cast<tRoadLink*>(e->Record);
    for (int k = 0; k < 2; ++k) {
        const tRoadLinkEnd& end = link->End[k];
        if (end.Junc >= 0 && end.ArmObjId != -1 &&
            roadJunctionMainArmObjId(road, end.Junc) == end.ArmObjId)
            roadJunctionTakeLinkHeight(road, end.Junc, link, k);
    }
    return 0;
}

void roadLinkMarkEndJunctions(tRoad* road, const tRoadLink* link)
{
    for (const tRoadLinkEnd& end : link->End) {
        if (end.JuncObjId != -1)
            roadUpdMarkObj(road, end.JuncObjId);
    }
}
