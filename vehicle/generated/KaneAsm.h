/*
 * A small assembler of Kane's equations for the car variants. The car's structure is one or two
 * body groups: a group is a frame whose motion per system row is the partial velocity of its
 * origin and its partial angular velocity, together with the velocity-product accelerations
 * (the accelerations at qpp = 0). The car body Fr1 is the group of rows 0..5 (origin in Fr0,
 * the angles phi, theta, psi with R = Rz Ry Rx); the rear half of a flexible frame is a group
 * about the joint point that adds the two joint rows. Mass records lump about a group's origin,
 * wheel carriers (one row of their own) and mounted bodies (five rows) hang on a group, loads
 * act on a group at a point.
 *
 * The angle rates are generalized speeds, not the angular velocity: omega = E rv with the
 * columns e_phi, e_theta, e_psi of E. Lever arms, partial velocities and inertias are in Fr0 axes.
 * Points of a group are given in design coordinates (the Fr1 coordinates of the undeformed car)
 * and lie at R (c - base) from the group's origin, base being the origin's design coordinates.
 *
 * Everything works on caller-owned records: no allocation, no state, no logging but the print.
 */
#ifndef KS_VEHICLE_GENERATED_KANEASM_H
#define KS_VEHICLE_GENERATED_KANEASM_H

#include "core/BodyFrameRecord.h"
#include "core/Shortcuts.h"
#include "numerics/DetMath.h"
#include "numerics/MassBody.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

/* The assembly's, the solve's and the kinematics' hot functions compiled for AVX2 beside the
 * base set, chosen when the program loads: the same IEEE operations in the same order (the
 * folder compiles with -ffp-contract=off, so no fused products), in three-operand forms
 * without the copies SSE2 takes: every result keeps its bits. Not under ThreadSanitizer: its
 * instrumented chooser would run before the sanitizer's runtime exists. */
#if defined(KS_TSAN)
#define KANE_AVX2_CLONES
#else
#define KANE_AVX2_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
/* The same for a function template or one that other files call: clang clones no templates,
 * and its chooser of an outside function's copies exists only where the declaration the caller
 * sees carries the attribute too (the sanitizers' builds take the base set alone). */
#if defined(__clang__)
#define KANE_AVX2_CLONES_T
#else
#define KANE_AVX2_CLONES_T KANE_AVX2_CLONES
#endif

enum {
    KANE_NMAX = 26,
    KANE_GROUP_NMAX = 8,                     /* rows a group moves with: 0 .. n-1 */
    KANE_TWIST_NMAX = KANE_GROUP_NMAX + 5    /* a mounted body on the rear half */
};

/* The car body's rotation and what follows from its angles and rates. */
struct tKaneFr1 {
    double R[9];           /* Fr1 to Fr0, by rows */
    double e[3][3];        /* e_phi, e_theta, e_psi (Fr0) */
    double omega[3];       /* rad/s, Fr0 */
    double alpha0[3];      /* rad/s^2, angular acceleration with all angle accelerations zero */
};

/* One wheel carrier after its kinematics, Fr0 axes. */
struct tKaneCarrier {
    double r[3];           /* m, centre of mass from its group's origin */
    double Q[9];           /* carrier to Fr0: the group's R times the carrier's rotation in it */
    double Vc[3];          /* m/m, partial velocity of its coordinate */
    double Wc[3];          /* rad/m, partial angular velocity */
    double omega[3];       /* rad/s, its angular velocity */
    /* the group's omega crossed with r, with the velocity w = Vc qp relative to the group and
     * with the angular velocity Om = Wc qp relative to it, which the assembly and the
     * accelerations both take */
    double wwr[3];         /* m/s^2, omega x (omega x r) */
    double ww[3];          /* m/s^2, omega x w */
    double wOm[3];         /* rad/s^2, omega x Om */
};

/* One group: per row k < n the partial velocity V[k] of its origin and the partial angular
 * velocity W[k]; rows 0..2 are the Fr1 origin's translations (V the Fr0 unit vectors, W zero). */
struct tKaneGroup {
    int    n;
    double V[KANE_GROUP_NMAX][3];
    double W[KANE_GROUP_NMAX][3];
    double R[9];           /* group axes to Fr0 */
    double base[3];        /* m, design coordinates of the origin */
    double t[3], v[3];     /* m, m/s, origin position and velocity in Fr0 */
    double omega[3];       /* rad/s */
    double a0[3];          /* m/s^2, origin acceleration at qpp = 0 */
    double alpha0[3];      /* rad/s^2, angular acceleration at qpp = 0 */
};

/* Bodies fixed to a group lumped about its origin (group axes). */
struct tKaneRigid {
    double m;              /* kg */
    double s[3];           /* kg m, first moment */
    double J[9];           /* kg m^2, inertia about the origin */
    double sW[3];          /* N m, weights times positions */
    double W;              /* N, total weight along z of Fr0 */
};

/* The system A qpp = B of n rows; only the lower triangle of A is kept. */
struct tKaneSys {
    int    n;
    double A[KANE_NMAX][KANE_NMAX];
    double B[KANE_NMAX];
};

/* sin x and cos x, from kept (an angle, its sine, its cosine) when x has the angle's bits.
 * shortcut (kept yaw): the car body's yaw sine and cosine from the yaw frame's, one library
 * call a cycle; both sides take detmath::sincos, so the shortcut keeps every bit. */
inline void Kane_SinCosFrom(const double kept[3], double x, double* s, double* c)
{
    if (KS_SHORTCUTS && std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(kept[0])) {
        *s = kept[1];
        *c = kept[2];
    } else {
        detmath::sincos(x, s, c);
    }
}

/* The car body's kinematics and group, shared by the functions below and KaneAsm.cpp. */
namespace kanefr1 {

/* copied element by element */
inline void copy3(const double* __restrict from, double* __restrict to)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

/* Rz(psi) Ry(theta) Rx(phi) from the sines and cosines. Every variant's rotation and
 * kinematics come here, and the products are formed in this one order (the brackets), so all of
 * them give the same matrix to the bit. [2][0] is -sin(theta) itself, -0.0 at zero pitch. */
inline void rotZYX(double sp, double cp, double st, double ct, double ss, double cs, double R[9])
{
    R[0] = ct * cs;
    R[1] = st * (sp * cs) - ss * cp;
    R[2] = st * (cs * cp) + sp * ss;
    R[3] = ss * ct;
    R[4] = (sp * ss) * st + cs * cp;
    R[5] = (ss * cp) * st - sp * cs;
    R[6] = -st;
    R[7] = sp * ct;
    R[8] = cp * ct;
}

inline void fr1Kin(const double r[3], const double rv[3], double ss, double cs,
                   tKaneFr1* __restrict fr)
{
    double sp, cp;
    detmath::sincos(r[0], &sp, &cp);
    double st, ct;
    detmath::sincos(r[1], &st, &ct);
    rotZYX(sp, cp, st, ct, ss, cs, fr->R);
    fr->e[0][0] = ct * cs;
    fr->e[0][1] = ct * ss;
    fr->e[0][2] = -st;
    fr->e[1][0] = -ss;
    fr->e[1][1] = cs;
    fr->e[1][2] = 0.0;
    fr->e[2][0] = 0.0;
    fr->e[2][1] = 0.0;
    fr->e[2][2] = 1.0;
    const double p = rv[0], t = rv[1], s = rv[2];
    for (int i = 0; i < 3; i++)
        fr->omega[i] = fr->e[0][i] * p + fr->e[1][i] * t + fr->e[2][i] * s;
    /* d e_phi/dt and d e_theta/dt; e_psi is constant */
    const double dephi[3] = {-st * cs * t - ct * ss * s, -st * ss * t + ct * cs * s, -ct * t};
    const double deth[3] = {-cs * s, -ss * s, 0.0};
    for (int i = 0; i < 3; i++)
        fr->alpha0[i] = p * dephi[i] + t * deth[i];
}

/* What Kane_Fr1Group writes the same every time: the translations' rows, the angles' rows
 * turning about the origin, e_theta's zero z part and e_psi, the origin at design coordinates 0
 * with no velocity-product acceleration. */
inline void fr1GroupLayout(tKaneGroup* __restrict g)
{
    g->n = 6;
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 3; i++) {
            g->V[k][i] = k == i ? 1.0 : 0.0;
            g->W[k][i] = 0.0;
            g->V[3 + k][i] = 0.0;   /* the angles turn about the origin */
        }
    g->W[4][2] = 0.0;
    g->W[5][0] = 0.0;
    g->W[5][1] = 0.0;
    g->W[5][2] = 1.0;
    for (int i = 0; i < 3; i++) {
        g->base[i] = 0.0;
        g->a0[i] = 0.0;
    }
}

/* The rest of Kane_Fr1Group: what the angles, their rates and the origin's motion give. fr1Kin
 * writes e_theta's z part and e_psi as the constants fr1GroupLayout writes. */
inline void fr1GroupMotion(const tKaneFr1& fr, const double t0[3], const double v0[3],
                           tKaneGroup* __restrict g)
{
    for (int i = 0; i < 3; i++)
        g->W[3][i] = fr.e[0][i];
    g->W[4][0] = fr.e[1][0];
    g->W[4][1] = fr.e[1][1];
    for (int i = 0; i < 9; i += 3)
        copy3(fr.R + i, g->R + i);
    copy3(t0, g->t);
    copy3(v0, g->v);
    copy3(fr.omega, g->omega);
    copy3(fr.alpha0, g->alpha0);
}

} // namespace kanefr1

void Kane_RotZYX(const double r[3], double R[9]);
void Kane_Fr1Kin(const double r[3], const double rv[3], tKaneFr1* fr);
/* The same with the yaw angle's sine and cosine from yaw when it holds them (Kane_SinCosFrom). */
void Kane_Fr1KinKept(const double r[3], const double rv[3], const double yaw[3], tKaneFr1* fr);
/* The car body as the group of rows 0..5, its origin at t0 moving with v0 (Fr0). */
void Kane_Fr1Group(const tKaneFr1& fr, const double t0[3], const double v0[3], tKaneGroup* g);
/* A vehicle body's frame: its kinematics and its group from the frame's angles and origin, the
 * rotation and angular velocity written back to the frame. */
inline void Kane_BodyFr1Group(tBodyFrame& fr1, const tKaneFr1* fr, tKaneGroup* g)
{
    Kane_Fr1Group(*fr, fr1.t_0, fr1.v_0, g);
    for (int i = 0; i < 9; i++)
        fr1.Tr2Fr0[i] = fr->R[i];
    for (int i = 0; i < 3; i++)
        fr1.omega_0[i] = fr->omega[i];
}
inline void Kane_BodyFr1(tBodyFrame& fr1, tKaneFr1* fr, tKaneGroup* g)
{
    Kane_Fr1Kin(fr1.r_zyx, fr1.rv_zyx, fr);
    Kane_BodyFr1Group(fr1, fr, g);
}
/* The same with the yaw angle's sine and cosine from yaw when it holds them. */
inline void Kane_BodyFr1(tBodyFrame& fr1, const double yaw[3], tKaneFr1* fr, tKaneGroup* g)
{
    Kane_Fr1KinKept(fr1.r_zyx, fr1.rv_zyx, yaw, fr);
    Kane_BodyFr1Group(fr1, fr, g);
}
/* The same, where built says that g holds what this function gave it before and has not been
 * written since: the parts that are the same every time (Kane_Fr1Group's constants) are then
 * left as they are. The group is laid out as Kane_GroupIsFr1 asks, whichever built is.
 */
inline void Kane_BodyFr1On(tBodyFrame& fr1, const double yaw[3], bool built,
                           tKaneFr1* __restrict fr, tKaneGroup* __restrict g)
{
    double ss, cs;
    Kane_SinCosFrom(yaw, fr1.r_zyx[2], &ss, &cs);
    kanefr1::fr1Kin(fr1.r_zyx, fr1.rv_zyx, ss, cs, fr);
    if (!built)
        kanefr1::fr1GroupLayout(g);
    kanefr1::fr1GroupMotion(*fr, fr1.t_0, fr1.v_0, g);
    for (int i = 0; i < 9; i += 3)
        kanefr1::copy3(fr->R + i, fr1.Tr2Fr0 + i);
    kanefr1::copy3(fr->omega, fr1.omega_0);
}
/* The rear half of a flexible frame on the car body's group a: turned about the joint point J
 * (design coordinates) by bx about a's x axis, then by by about the turned y axis, with the
 * rates bvx, bvy as rows a.n and a.n + 1. The group's origin is the joint point. Writes t_0,
 * v_0, omega_0 and Tr2Fr0 of the half's frame (its origin at design coordinates 0) and that
 * origin's position from the group's origin (Fr0 axes) into origin. */
void Kane_JointGroup(const tKaneGroup& a, const double J[3], double bx, double by, double bvx,
                     double bvy, tKaneGroup* g, tBodyFrame* frame, double origin[3]);
/* A body turned about one of group a's axes (0 x, 1 y, 2 z) at the joint point J (a's design
 * coordinates) by angle, with the rate as row a.n: R_g = R_a R_axis(angle). The group's origin is
 * the joint and its points are given from the joint in its own axes (base 0), so a body whose
 * mass acts at the joint lumps there with no first moment. Serves any chain of hinges, one row
 * each, such as a drawbar trailer's dolly on Fr1 and its drawbar on the dolly. */
void Kane_AxisGroup(const tKaneGroup& a, const double J[3], int axis, double angle, double rate,
                    tKaneGroup* g);
/* One carrier's arguments of Kane_CarrierKin. */
struct tKaneCarrierKinArgs {
    const double* refPos;
    const double* trans;
    const double* rot;
    const double* dt;
    const double* dr;
    double        qp;
};

/* Kane_CarrierKin for N carriers on one group at once (N = 1 or 2), carrier n with in[n] into
 * ck[n] and frame[n]: to the bit what Kane_CarrierKin gives each of them. Compiled in this
 * folder's one unit (KaneAsm.cpp, without contraction) for N = 1, 2 and either BaseZero. */
template <int N, bool BaseZero = false>
void Kane_CarrierKinLanes(const tKaneGroup& g, const tKaneCarrierKinArgs* in,
                          tKaneCarrier* const* ck, tBodyFrame* const* frame);
/* Carrier kinematics on group g: centre of mass at refPos + trans (design coordinates),
 * carrier rotation rot in the group's axes, partial velocities dt, dr (group axes) per unit
 * rate qp of its coordinate; writes t_0, v_0, omega_0 and Tr2Fr0 of its frame. The
 * carrier-axis v_1, omega_1 follow from the velocities with the corner's own rates added
 * (SuspCorner_AddRelVel, run after it before they are read).
 * BaseZero: the caller knows g's base to be +0 in every coordinate (the car body's group as
 * Kane_BodyFr1On lays it out); x - (+0) is x for every x, so the subtraction is left out. */
template <bool BaseZero = false>
inline void Kane_CarrierKin(const tKaneGroup& g, const double refPos[3], const double trans[3],
                            const double rot[9], const double dt[3], const double dr[3],
                            double qp, tKaneCarrier* __restrict ck, tBodyFrame* __restrict frame)
{
    const tKaneCarrierKinArgs in{refPos, trans, rot, dt, dr, qp};
    tKaneCarrier* const cks[1] = {ck};
    tBodyFrame* const frames[1] = {frame};
    Kane_CarrierKinLanes<1, BaseZero>(g, &in, cks, frames);
}
/* A point of group g at pos (design coordinates): its lever arm r from the group's origin,
 * its position t and velocity v (all Fr0). */
void Kane_GroupPointKin(const tKaneGroup& g, const double pos[3], double r[3], double t[3],
                        double v[3]);

void Kane_Begin(tKaneSys* sys, int n);
/* One row's entries of A (its lower triangle) and of B set to zero. */
inline void Kane_ZeroRow(tKaneSys* sys, int row)
{
    for (int j = 0; j <= row; j++)
        sys->A[row][j] = 0.0;
    sys->B[row] = 0.0;
}
/* Kane_Begin for a system whose rows 0..5 (with fr1Rows) and rows from .. to - 1 (own rows of
 * carriers, from > 5) take their first terms from Kane_AddGroupFirstOn and
 * Kane_AddCarrierPairsFirstOn, which write the rest of them: of those rows only the entries the
 * short sums leave alone are zeroed here, the structural zeros A[1][0], A[2][0], A[2][1],
 * A[5][2] and an own row's columns 6 .. row - 1. */
inline void Kane_BeginFirst(tKaneSys* sys, int n, bool fr1Rows, int from, int to)
{
    sys->n = n;
    for (int i = fr1Rows ? 6 : 0; i < n; i++) {
        if (i >= from && i < to) {
            for (int j = 6; j < i; j++)
                sys->A[i][j] = 0.0;
        } else {
            Kane_ZeroRow(sys, i);
        }
    }
    if (fr1Rows)
        sys->A[1][0] = sys->A[2][0] = sys->A[2][1] = sys->A[5][2] = 0.0;
}
void Kane_RigidBegin(tKaneRigid* rig);
/* Adds a body with its centre of mass at pos from the lump's origin and its inertia, both in
 * the lump's axes. */
void Kane_RigidAdd(tKaneRigid* rig, const tMassBody* body, const double pos[3]);
/* Adds a body whose mass and inertia act at the lump's origin (no parallel-axis shift, no first
 * moment) while its weight acts at pos (lump's axes): a joint body of a hinge chain. */
void Kane_RigidAddAtOrigin(tKaneRigid* rig, const tMassBody* body, const double pos[3]);
/* Loads on a body into a force at its origin and a moment about it, Fr0 axes, for a body
 * turned into Fr0 by R. The force Frc acts at pos (body axes, from the origin); Frc and Trq are
 * in body axes for AddLoad1, in Fr0 axes for AddLoad0. NULL leaves a part out. */
void Kane_AddLoad1(const double R[9], const double Frc[3], const double pos[3],
                   const double Trq[3], double F[3], double M[3]);
void Kane_AddLoad0(const double R[9], const double Frc[3], const double pos[3],
                   const double Trq[3], double F[3], double M[3]);
/* The same for a load on group g at pos in design coordinates. */
void Kane_GroupLoad1(const tKaneGroup& g, const double Frc[3], const double pos[3],
                     const double Trq[3], double F[3], double M[3]);
void Kane_GroupLoad0(const tKaneGroup& g, const double Frc[3], const double pos[3],
                     const double Trq[3], double F[3], double M[3]);
/* Kane_GroupLoad1 with a torque alone (no force, no point), to the bit: g's R times Trq added
 * to M. */
inline void Kane_GroupTorque1(const tKaneGroup& g, const double Trq[3], double* __restrict M)
{
    const double* R = g.R;
    double t[3];
    for (int i = 0; i < 3; i++)
        t[i] = R[3 * i] * Trq[0] + R[3 * i + 1] * Trq[1] + R[3 * i + 2] * Trq[2];
    for (int i = 0; i < 3; i++)
        M[i] += t[i];
}
/* Below this bound on a sum of magnitudes (of a rotation's entries, of a point's coordinates)
 * no product of a rotation with a point nor any sum on the way can overflow; NaN fails it. */
constexpr double KANE_SMALL = 1e150;
/* The largest magnitude of v[0 .. n - 1] as bits without the sign: magnitudes order as these
 * integers, and NaN lies above every finite value and infinity. (An OR of the bits is no such
 * bound: 2.7 | 0.775 has the exponent of infinity.) */
inline uint64_t Kane_MaxMagBits(const double* v, int n)
{
    uint64_t m = 0;
    for (int i = 0; i < n; i++)
        m = std::max(m, std::bit_cast<uint64_t>(v[i]) << 1);
    return m;
}
/* Whether g's rotation and origin are finite with their sums of magnitudes below KANE_SMALL:
 * told by each entry of the rotation below KANE_SMALL / 16 and each coordinate of the origin
 * below KANE_SMALL / 4 (NaN fails). The rotation's bits are bounded by their OR, which is at
 * least the largest and so never calls a large entry small: a rotation's entries within +-1
 * keep it below 2, at a third of the largest's cost. BaseZero: the caller knows g's base to be
 * +0 (Kane_CarrierKin's). */
template <bool BaseZero = false>
inline bool Kane_GroupSmall(const tKaneGroup& g)
{
    uint64_t r = 0;
    for (int i = 0; i < 9; i++)
        r |= std::bit_cast<uint64_t>(g.R[i]);
    constexpr uint64_t boundR = std::bit_cast<uint64_t>(KANE_SMALL / 16) << 1;
    constexpr uint64_t boundB = std::bit_cast<uint64_t>(KANE_SMALL / 4) << 1;
    return (r << 1) < boundR && (BaseZero || Kane_MaxMagBits(g.base, 3) < boundB);
}
/* Whether the load Kane_GroupLoad0 or Kane_GroupLoad1 would add on group g adds only zeros of
 * either sign to F and M: every given component of Frc and Trq is a zero and the lever from g's
 * origin is finite, with groupSmall what Kane_GroupSmall gave for g. x + (+-0) is x for every x
 * but -0, so leaving such a load out keeps every bit of sums that are never -0 (a sum begun at
 * +0 never is: x + y is -0 only where both are). */
inline bool Kane_GroupLoadIsZero(bool groupSmall, const double* Frc, const double* pos,
                                 const double* Trq)
{
    /* a zero of either sign has no bit set but the sign */
    auto zero = [](const double* v) {
        return !v || ((std::bit_cast<uint64_t>(v[0]) | std::bit_cast<uint64_t>(v[1])
                       | std::bit_cast<uint64_t>(v[2])) << 1) == 0;
    };
    /* each coordinate below KANE_SMALL / 4, so their sum below KANE_SMALL */
    constexpr uint64_t bound = std::bit_cast<uint64_t>(KANE_SMALL / 4) << 1;
    return groupSmall && zero(Frc) && zero(Trq)
        && (!Frc || !pos || Kane_MaxMagBits(pos, 3) < bound);
}
/* Whether g is laid out as Kane_Fr1Group builds the car body's group (six rows, the angles'
 * rows turning about the origin, e_theta without a z part, e_psi the Fr0 z axis). */
bool Kane_GroupIsFr1(const tKaneGroup& g);
/* The bodies lumped on a group with their weights and the loads F, M about its origin. */
void Kane_AddGroup(tKaneSys* sys, const tKaneGroup& g, const tKaneRigid& rig, const double F[3],
                   const double M[3]);
/* The same with fr1 = Kane_GroupIsFr1(g) asked by the caller. */
void Kane_AddGroupOn(tKaneSys* sys, const tKaneGroup& g, bool fr1, const tKaneRigid& rig,
                     const double F[3], const double M[3]);
/* The same where nothing has been added to rows 0..5 since Kane_Begin or Kane_BeginFirst with
 * fr1Rows, to the bit: the short sums' terms, never -0, are stored rather than added to zeros;
 * the full sums zero the rows first. */
void Kane_AddGroupFirstOn(tKaneSys* sys, const tKaneGroup& g, bool fr1, const tKaneRigid& rig,
                          const double F[3], const double M[3]);
/* One carrier body on group g (inertia in carrier axes) with its weight, the force and torque
 * on it in carrier axes, the bias accelerations (translational, angular; group axes) and the
 * generalized force on its row. ck is what Kane_CarrierKin gave on the same g. */
void Kane_AddCarrier(tKaneSys* sys, const tKaneGroup& g, const tKaneCarrier& ck,
                     const tMassBody* body, const double bias[6], const double Frc_2[3],
                     const double Trq_2[3], double genFrc, int row);
/* Kane_AddCarrier with fr1 = Kane_GroupIsFr1(g) asked by the caller, once for all uses of an
 * unchanged g (the ...On functions); any other fr1 is wrong. A lone carrier takes the general
 * sums on any group; the car body's short sums are the pairs'. */
void Kane_AddCarrierOn(tKaneSys* sys, const tKaneGroup& g, bool fr1, const tKaneCarrier& ck,
                       const tMassBody* body, const double bias[6], const double Frc_2[3],
                       const double Trq_2[3], double genFrc, int row);
/* One carrier's arguments of Kane_AddCarrierOn, the generalized force by its address (read when
 * the carrier is added): all fixed for a carrier, so a record may be kept between cycles. */
struct tKaneCarrierIn {
    const tKaneCarrier* ck;
    const tMassBody*    body;
    const double*       bias;
    const double*       Frc_2;
    const double*       Trq_2;
    const double*       genFrc;
    int                 row;
};
/* Kane_AddCarrierOn for in[0], then for in[1], both on g: the two at once in the car body's
 * short sums where both have a diagonal inertia, no bias and rows of their own. */
void Kane_AddCarrierPairOn(tKaneSys* sys, const tKaneGroup& g, bool fr1,
                           const tKaneCarrierIn in[2]);
/* Kane_AddCarrierPairOn for the pairs in[0..1], in[2..3], .. of nPairs, in that order, all on g:
 * the car body's rows read and written once for all of them where every carrier takes the car
 * body's short sums. */
void Kane_AddCarrierPairsOn(tKaneSys* sys, const tKaneGroup& g, bool fr1,
                            const tKaneCarrierIn* in, int nPairs);
/* The same where no carrier's own row has been written since Kane_Begin or Kane_BeginFirst and
 * no two carriers share one: the short sums' own-row terms stored rather than added to zeros;
 * the full sums zero the own rows first. */
void Kane_AddCarrierPairsFirstOn(tKaneSys* sys, const tKaneGroup& g, bool fr1,
                                 const tKaneCarrierIn* in, int nPairs);
/* A torque pair between the groups a and b (b on a's rows and more): T (a's axes, z not used)
 * acts +T on a and -T on b. The rows both share cancel; each further row k of b takes
 * -W[k] . T. */
void Kane_AddJointTorque(tKaneSys* sys, const tKaneGroup& a, const tKaneGroup& b,
                         const double T[2]);

/* Root-free LDL^T in the natural order, no pivoting, no pivot test: each pivot inverted once
 * and multiplied. Rows 0..2 share the pivot A[0][0] (they do not couple), so one reciprocal
 * serves them: n - 2 divisions. Needs A[1][0] = A[2][0] = A[2][1] = A[5][2] = 0 and
 * A[0][0] = A[1][1] = A[2][2], as the Fr1 rows give; a singular A gives non-finite qpp. */
void Kane_Solve(const tKaneSys* sys, double* qpp);
/* A group's origin acceleration a and angular acceleration alpha from the solved qpp. */
void Kane_GroupAcc(const tKaneGroup& g, const double* qpp, double a[3], double alpha[3]);
/* The same with fr1 = Kane_GroupIsFr1(g) asked by the caller. On the car body's group (rows
 * 0..2 the translations, V_k = e_k and W_k = 0, as every group's) the products of the zero
 * V_3..V_5, W_0..W_2, e_theta's z and e_psi's x, y are left out. */
inline void Kane_GroupAccOn(const tKaneGroup& g, bool fr1, const double* qpp,
                            double* __restrict a, double* __restrict alpha)
{
    if (fr1) {
        const double* W3 = g.W[3];
        const double* W4 = g.W[4];
        const double sa[3] = {g.a0[0] + qpp[0], g.a0[1] + qpp[1], g.a0[2] + qpp[2]};
        const double sal[3] = {g.alpha0[0] + W3[0] * qpp[3] + W4[0] * qpp[4],
                               g.alpha0[1] + W3[1] * qpp[3] + W4[1] * qpp[4],
                               g.alpha0[2] + W3[2] * qpp[3] + qpp[5]};
        for (int i = 0; i < 3; i++) {
            a[i] = sa[i];
            alpha[i] = sal[i];
        }
        return;
    }
    for (int i = 0; i < 3; i++) {
        a[i] = g.a0[i];
        alpha[i] = g.alpha0[i];
    }
    for (int k = 0; k < g.n; k++)
        for (int i = 0; i < 3; i++) {
            a[i] += g.V[k][i] * qpp[k];
            alpha[i] += g.W[k][i] * qpp[k];
        }
}
/* The acceleration of the group's point at r from its origin (Fr0 axes). */
void Kane_GroupPointAcc(const tKaneGroup& g, const double a[3], const double alpha[3],
                        const double r[3], double out[3]);
/* a x r plus the centripetal part wwr = w x (w x r) formed before, in the order pointAcc adds
 * them */
inline void Kane_PointAccWith(const double a[3], const double r[3], const double wwr[3],
                              double out[3])
{
    const double t[3] = {a[1] * r[2] - a[2] * r[1], a[2] * r[0] - a[0] * r[2],
                         a[0] * r[1] - a[1] * r[0]};
    for (int i = 0; i < 3; i++)
        out[i] = wwr[i] + t[i];
}
/* One carrier's arguments of Kane_CarrierAcc besides its kinematics. */
struct tKaneCarrierAccArgs {
    const double* dt;
    const double* dr;
    const double* bias;
    double        qpp;
};
/* Kane_CarrierAcc for N carriers on one group at once (N = 1 or 2), carrier n with ck[n] and
 * in[n] into frame[n]: to the bit what Kane_CarrierAcc gives each of them. Compiled in
 * KaneAsm.cpp for N = 1, 2. */
template <int N>
void Kane_CarrierAccLanes(const tKaneGroup& g, const tKaneCarrier* const* ck, const double a[3],
                          const double alpha[3], const tKaneCarrierAccArgs* in,
                          tBodyFrame* const* frame);
/* A carrier's a_0 and alpha_0 from its group's solved motion a, alpha (ck as Kane_CarrierKin
 * gave it on the same g). */
inline void Kane_CarrierAcc(const tKaneGroup& g, const tKaneCarrier& ck, const double a[3],
                            const double alpha[3], const double dt[3], const double dr[3],
                            const double bias[6], double qpp, tBodyFrame* __restrict frame)
{
    const tKaneCarrier* const cks[1] = {&ck};
    const tKaneCarrierAccArgs in{dt, dr, bias, qpp};
    tBodyFrame* const frames[1] = {frame};
    Kane_CarrierAccLanes<1>(g, cks, a, alpha, &in, frames);
}
/* Lower triangle of the n rows into A (row length ld) and B; the upper triangle is untouched. */
void Kane_Store(const tKaneSys* sys, double* A, int ld, double* B);
/* The same for n = N rows into rows of length LD, both known when compiled: inline, each row's
 * lower part copied whole in wide moves to addresses fixed at the call. */
template <int N, int LD>
inline void Kane_StoreRows(const tKaneSys* __restrict sys, double* __restrict A,
                           double* __restrict B)
{
    for (int i = 0; i < N; i++)
        std::memcpy(A + LD * i, sys->A[i], sizeof(double) * (i + 1));
    std::memcpy(B, sys->B, sizeof(double) * N);
}
/* The print: a title line "<prefix>: A * qpp = B:  <title>", then per row the row's entries of
 * A, zeros up to column n, qpp, B. One layout for every equation set; the prefix names it. */
void Kane_LogAnB(const char* title, const double* A, int ld, const double* B,
                 const double* qpp, int n, const char* prefix = "car");

/* A body on a five-coordinate joint on a group: the joint frame sits at jointPos (design
 * coordinates) with the group's axes; the body's origin is displaced from it by t along those
 * axes and the body is turned by rx about x, then by ry about the turned y axis (no turn about
 * z). Its rows are t x, y, z, rx, ry. Fr0 axes unless said otherwise. */
struct tKaneMounted {
    double rM[3];          /* m, origin from the group's origin */
    double Q[9];           /* body axes to Fr0: R Rx(rx) Ry(ry) */
    double ex[3], ey[3];   /* the axes of rx and ry */
    double w[3];           /* m/s, origin velocity relative to the group */
    double Om[3];          /* rad/s, angular velocity relative to the group */
    double omega[3];       /* rad/s */
    double sx, cx;         /* sine and cosine of rx */
    double rvx, rvy;       /* rad/s */
};

/* The mounted body's kinematics; writes t_0, v_0, omega_0 and Tr2Fr0 of its frame. */
void Kane_MountedKin(const tKaneGroup& g, const double jointPos[3], const double t[3],
                     const double v[3], double rx, double ry, double rvx, double rvy,
                     tKaneMounted* mk, tBodyFrame* frame);
/* A force (Fr0) at pos (body axes, from its origin) into the resultant F and the moment M
 * about the body's origin. */
void Kane_MountedLoad(const tKaneMounted& mk, const double Frc0[3], const double pos[3],
                      double F[3], double M[3]);
/* The mounted body, its records lumped about its origin in its own axes (Kane_RigidAdd), with
 * its weights and the applied loads F, M about its origin, into its group's rows and
 * row .. row+4. */
void Kane_AddMounted(tKaneSys* sys, const tKaneGroup& g, const tKaneMounted& mk,
                     const tKaneRigid& rig, const double F[3], const double M[3], int row);
/* Its frame's a_0 and alpha_0 from its group's solved motion a, alpha; acc: a x, y, z (group
 * axes), rax, ray. */
void Kane_MountedAcc(const tKaneGroup& g, const tKaneMounted& mk, const double a[3],
                     const double alpha[3], const double acc[5], tBodyFrame* frame);

#endif
