/*
 * roadProjectPiece.h: the projection of a point onto one reference-line piece, inline for the
 * segment search, which runs it for every wheel and sensor each cycle: the call's own cost (its
 * nine arguments, saved registers and frame) was a fifth of a projection from the last u.
 *
 * roadSegProjectPoint and roadSegProjectPointEnds (roadProject.h) are these steps out of line;
 * the kept end record is filled out of line (roadSegEndsFill), only when its piece changes.
 */
#ifndef KS_ROAD_EVAL_ROADPROJECTPIECE_H
#define KS_ROAD_EVAL_ROADPROJECTPIECE_H

#include "road/eval/roadProject.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

/* Fills the end record for the piece: its key, the end data and the straight-piece and
 * constant-normal data. */
void roadSegEndsFill(const tRoadRefLinePiece* piece, tRoadSegEnds* ends);

namespace roadproj {

constexpr double Eps = 1e-9;
constexpr int MaxClamped = 8;   /* steps outside the piece before the projection gives up */
constexpr double ClampOut = 0.01;

struct Eval {
    double x, y;      /* C(u) */
    double dx, dy;    /* C'(u) */
    double ddx, ddy;  /* C''(u) */
    double dd;        /* dx dx + dy dy */
};

inline Eval evalPiece(const tRoadRefLinePiece* p, double u)
{
    Eval e;
    e.x = p->x[0] + u * (p->x[1] + u * (p->x[2] + u * p->x[3]));
    e.y = p->y[0] + u * (p->y[1] + u * (p->y[2] + u * p->y[3]));
    e.dx = p->x[1] + u * (2.0 * p->x[2] + 3.0 * p->x[3] * u);
    e.dy = p->y[1] + u * (2.0 * p->y[2] + 3.0 * p->y[3] * u);
    e.ddx = 2.0 * p->x[2] + 6.0 * p->x[3] * u;
    e.ddy = 2.0 * p->y[2] + 6.0 * p->y[3] * u;
    e.dd = e.dx * e.dx + e.dy * e.dy;
    return e;
}

/* evalPiece of a straight piece (tRoadSegEnds Straight) at a finite u: with x[2], x[3], y[2],
 * y[3] +0 the inner Horner terms are +0 and x[1], y[1] (neither -0) come out unchanged, so the
 * point is x[0] + u x[1], the derivative (x[1], y[1]) and the second derivative +0, bit for bit;
 * tanSq is x[1] x[1] + y[1] y[1] (tRoadSegEnds TanSq). */
inline Eval evalStraight(const tRoadRefLinePiece* p, double u, double tanSq)
{
    Eval e;
    e.x = p->x[0] + u * p->x[1];
    e.y = p->y[0] + u * p->y[1];
    e.dx = p->x[1];
    e.dy = p->y[1];
    e.ddx = 0;
    e.ddy = 0;
    e.dd = tanSq;
    return e;
}

inline double normalX(const tRoadRefLinePiece* p, double u)
{
    return p->nx[0] + u * (p->nx[1] + u * p->nx[2]);
}
inline double normalY(const tRoadRefLinePiece* p, double u)
{
    return p->ny[0] + u * (p->ny[1] + u * p->ny[2]);
}

/* P - C(u) parallel to the normal at u (d from endData): the foot point is u without iteration. */
inline bool onNormalAt(const double d[4], const double p[2])
{
    return std::fabs((p[0] - d[0]) * d[3] - (p[1] - d[1]) * d[2]) < Eps;
}

/* Whether the key holds the piece's bits (NaNs and signed zeros compare by their bits). */
inline bool sameKey(const tRoadRefLinePiece* pc, const double key[15])
{
    auto bits = [](const void* v) {
        uint64_t b;
        std::memcpy(&b, v, sizeof b);
        return b;
    };
    const char* block = reinterpret_cast<const char*>(pc) + offsetof(tRoadRefLinePiece, x);
    uint64_t diff = bits(&pc->ds) ^ bits(key);
    for (int i = 0; i < 14; i++)
        diff |= bits(block + i * sizeof(double)) ^ bits(key + 1 + i);
    return diff == 0;
}

/* The signed lateral distance of p from the foot (ex, ey) at u along the normal there; false
 * when the normal is too short to give one. */
inline bool footT(const tRoadRefLinePiece* pc, double u, double ex, double ey, const double p[2],
                  double& t)
{
    const double nx = normalX(pc, u), ny = normalY(pc, u);
    if (std::fabs(nx) < Eps && std::fabs(ny) < Eps)
        return false;
    const double n = std::sqrt(nx * nx + ny * ny);
    t = (std::fabs(nx) > std::fabs(ny) || std::fabs(ny) < Eps) ? (p[0] - ex) * n / nx
                                                                : (p[1] - ey) * n / ny;
    return true;
}

/* The projection with the end tests onEnd(0) (u = 0) and onEnd(1) (u = ds), the piece's
 * point and derivatives at u from evalAt(u, finite) (evalPiece's values) and the lateral
 * distance at the foot from footAt(u, ex, ey, t, finite) (footT's); finite tells a u known to
 * be finite. */
template <class EndTest, class EvalAt, class FootAt>
inline int projectOnPiece(const tRoadRefLinePiece* pc, int maxIter,
                          double tol, const double band[2], double u0,
                          const double p[2], double* uOut, double* tOut,
                          EndTest onEnd, EvalAt evalAt, FootAt footAt)
{
    const double L = pc->ds;
    int count = 1;
    double u;
    /* The point at the foot: evaluated once more only where the iteration ends at a u the
     * clamp below moves. */
    double ex = 0, ey = 0;
    bool have = false;
    if (onEnd(0)) {
        u = 0.0;
    } else if (onEnd(1)) {
        u = L;
    } else {
        u = std::clamp(u0, 0.0, L);
        /* For L >= 0 the clamped u is in [0, L] or NaN, which the outside test below never
         * takes: it is needed from the first step on only. */
        bool mayBeOutside = !(L >= 0.0);
        int nOut = 0;
        count = 0;
        Eval e = evalAt(u, false);
        for (;;) {
            ++count;
            const double rx = e.x - p[0], ry = e.y - p[1];
            const double R = rx * e.dx + ry * e.dy;
            const bool outside = mayBeOutside && (u < -Eps || u > L + Eps);
            if (!outside && std::fabs(R) < tol) {
                ex = e.x;
                ey = e.y;
                have = true;
                break;
            }
            /* formed only for a step: most projections stop at their first u */
            const double dR = e.dd + rx * e.ddx + ry * e.ddy;
            /* no step: u as it stands (clamped as a step outside would be) */
            if (dR == 0) {
                *uOut = outside ? std::clamp(u, -ClampOut, L + ClampOut) : u;
                return -1;
            }
            double step = u - R / dR;
            if (outside) {
                step = std::clamp(step, -ClampOut, L + ClampOut);
                if (++nOut >= MaxClamped) {
                    *uOut = step;
                    return -1;
                }
            }
            if (count >= maxIter || !std::isfinite(step)) {
                *uOut = step;
                return -1;
            }
            u = step;
            mayBeOutside = true;
            e = evalAt(u, true);   /* the step passed the test above */
        }
        /* Without a step (and with L >= 0) u is the clamped start, within [0, L]. */
        if (mayBeOutside && (u < 0.0 || u > L)) {
            u = std::clamp(u, 0.0, L);
            have = false;
        }
    }
    if (!have) {
        const Eval e = evalAt(u, false);
        ex = e.x;
        ey = e.y;
    }
    /* A foot the iteration stopped at (have) lies at a finite u: a residual below the tolerance
     * is finite, which at an infinite or NaN u none is. */
    double t = 0;
    const bool foot = footAt(u, ex, ey, t, have);
    *uOut = u;
    if (!foot)
        return -1;
    *tOut = t;
    /* Bounds not known yet (lower above upper) cannot put a point outside. */
    if (band != nullptr && pc->tBound[0] <= pc->tBound[1] &&
        (t > pc->tBound[1] + band[1] || t < pc->tBound[0] - band[0]))
        return -2;
    return count;
}

/* roadSegProjectPointEnds (roadProject.h), inline. */
inline int projectKept(const tRoadRefLinePiece* pc, tRoadSegEnds* ends,
                       int maxIter, double tol, const double band[2],
                       double u0, const double p[2], double* uOut,
                       double* tOut, uint32_t finish)
{
    /* A record checked without a finish names no piece, so that no later call holds it. */
    const bool held = ends->Valid != 0 && ends->Piece == pc && ends->Finish == finish;
    if (!held) {
        if (ends->Valid == 0 || !sameKey(pc, ends->Key))
            roadSegEndsFill(pc, ends);
        /* a held record has this piece and finish already */
        ends->Piece = finish != 0 ? pc : nullptr;
        ends->Finish = finish;
    }
    ends->For = pc;
    const bool straight = ends->Straight != 0;
    const bool constNormal = ends->ConstNormal != 0;
    return projectOnPiece(
        pc, maxIter, tol, band, u0, p, uOut, tOut,
        [&](int end) { return onNormalAt(ends->End[end], p); },
        [&](double u, bool finite) {
            return straight && (finite || std::isfinite(u)) ? evalStraight(pc, u, ends->TanSq)
                                                           : evalPiece(pc, u);
        },
        [&](double u, double ex, double ey, double& t, bool finite) {
            if (!constNormal || !(finite || std::isfinite(u)))
                return footT(pc, u, ex, ey, p, t);
            /* The normal at u is (nx[0], ny[0]) up to a zero's sign; the divisor is not zero. */
            if (ends->FootNone != 0)
                return false;
            t = ends->FootAxis == 0 ? (p[0] - ex) * ends->FootLen / pc->nx[0]
                                    : (p[1] - ey) * ends->FootLen / pc->ny[0];
            return true;
        });
}

} // namespace roadproj

#endif
