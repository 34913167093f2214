/*
 * The shortened lever of a description's shortLever body T (the torsion beam of the extended
 * twist-beam axle): T's turn is kept off the translation t of each of its FREE children (the
 * arms). With d = R_T·t of the child whose subtree holds a body:
 * - the velocities of that subtree's attachment points leave out ω_T × d;
 * - in the rows of T's angles, the subtree's masses and loads use the lever p − O_T − d, i.e.
 *   the partial velocity v_i − W_i × d, while every column and every other row keeps the
 *   exact v: A(i, j) loses m·(W_i × d)·v_j for the row i of a T angle, Q_i loses F·(W_i × d)
 *   with F the subtree body's resultant force (loads, weight and the exact inertia force).
 * The mass matrix so stored is not the exact one once an arm translates; it is the model's.
 *
 * Called by Mbs_Kin and Mbs_Dyn after their exact terms; no allocation, no state of its own.
 */
#include "vehicle/mbs/Mbs.h"

#include "numerics/MassBody.h"
#include "vehicle/SuspMBSBush.h"

#include <cstring>

namespace {

inline double* at(void* m, int off) { return reinterpret_cast<double*>(static_cast<char*>(m) + off); }

inline void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
inline double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

/* The FREE child of T whose subtree holds body b, or MBS_NONE. */
int armOf(const tMbsDescr* d, int b)
{
    const int T = d->shortLever;
    while (b != MBS_REF && d->body[b].parent != T)
        b = d->body[b].parent;
    if (b == MBS_REF || b == T || d->body[b].joint != MBS_JOINT_FREE)
        return MBS_NONE;
    return b;
}

/* d = R_T·t of that child's own translation. */
void armShift(const tMbsDescr* d, void* m, const tMbsWork* w, int arm, double out[3])
{
    double* const* qRef = reinterpret_cast<double* const*>(static_cast<char*>(m) + d->qRef);
    const tMbsBodyDescr& bd = d->body[arm];
    const double t[3] = {*qRef[bd.transCoord[0]], *qRef[bd.transCoord[1]], *qRef[bd.transCoord[2]]};
    const double* R = w->body[d->shortLever].R;
    for (int r = 0; r < 3; r++)
        out[r] = R[3 * r] * t[0] + R[3 * r + 1] * t[1] + R[3 * r + 2] * t[2];
}

} // namespace

void Mbs_ShortLeverKin(const tMbsDescr* d, const tMbsPlan*, void* m, tMbsWork* w)
{
    const double* omT = w->body[d->shortLever].omega;
    for (int k = 0; k < d->nPoint; k++) {
        const int b = d->point[k].body;
        if (b == MBS_REF)
            continue;
        const int arm = armOf(d, b);
        if (arm == MBS_NONE)
            continue;
        double s[3], ws[3];
        armShift(d, m, w, arm, s);
        cross(omT, s, ws);
        tSuspMBS_Pnt* pt = reinterpret_cast<tSuspMBS_Pnt*>(static_cast<char*>(m) + d->point[k].pnt);
        for (int c = 0; c < 3; c++)
            pt->v_0[c] -= ws[c];
    }
}

void Mbs_ShortLeverDyn(const tMbsDescr* d, const tMbsPlan* p, void* m, tMbsWork* w)
{
    const int T = d->shortLever;
    const tMbsBodyDescr& td = d->body[T];
    const int nTrans = td.joint == MBS_JOINT_FREE ? 3 : 0;
    const int first = p->nOwnStart[T] + nTrans;   /* chain index of T's first angle */
    const int nAng = td.nRot;
    double* A = at(m, d->A);

    for (int b = 0; b < d->nBody; b++) {
        const int arm = armOf(d, b);
        if (arm == MBS_NONE)
            continue;
        const tMbsBodyState& S = w->body[b];
        double s[3], u[3][3];
        armShift(d, m, w, arm, s);
        for (int k = 0; k < nAng; k++) {
            cross(S.W[first + k], s, u[k]);
            w->Q[p->chain[b][first + k]] -= dot(w->F[b], u[k]);
        }
        const tMbsBodyDescr& bd = d->body[b];
        /* the right side alone: A waits for the next full evaluation */
        if (w->rhsOnly || bd.mass == MBS_NONE || !(bd.massMask & MBS_M_MASS))
            continue;
        const double mass = reinterpret_cast<const tMassBody*>(at(m, bd.mass))->mass;
        for (int k = p->pairStart[b]; k < p->pairStart[b + 1]; k++) {
            const int row = p->pairA[k] - first;   /* pairA is the entry's row */
            if (row < 0 || row >= nAng)
                continue;
            A[p->pairIdx[k]] -= mass * dot(u[row], S.V[p->pairB[k]]);
        }
    }
}
