/*
 * The small-displacement rule of the full bushing law (tMbsDescr::bushSmallDisp, with
 * MBS_BUSH_FULL and a shortLever body T): at a bushing point in the subtree of a FREE child of
 * T (an arm), T's angles turn the point as if the child's translation t were zero. With
 * s = R_T·t and ω_i the partial angular velocity of T's angle i:
 * - the rows' partial velocities of T's angles lose ω_i × s (the columns keep the exact
 *   derivative of the deflection, which contains s);
 * - the deflection rate loses ω_T × s, and its position derivative at held rates loses
 *   ∂(ω_T × s)/∂q, i.e. Σ_i qp_i·(ω_i × (ω_c × s) + [c before i] (ω_c × ω_i) × s) for T's
 *   angle c and Σ_i qp_i·ω_i × (R_T·e_k) for the child's translation k;
 * - the force terms F·∂u_i/∂q_c of T's angle rows lose F·∂(ω_i × s)/∂q_c in the same columns.
 * So a T-angle row neither sees a translation through its lever nor through the rates.
 *
 * Called by Mbs_Jacobians at the two places it names; no allocation, no state of its own.
 */
#include "vehicle/mbs/Mbs.h"

#include "vehicle/SuspMBSBush.h"

namespace {

inline void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
inline double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void mulTv(const double R[9], const double v[3], double out[3])
{
    for (int r = 0; r < 3; r++)
        out[r] = R[r] * v[0] + R[3 + r] * v[1] + R[6 + r] * v[2];
}
inline void mulv(const double R[9], const double v[3], double out[3])
{
    for (int r = 0; r < 3; r++)
        out[r] = R[3 * r] * v[0] + R[3 * r + 1] * v[1] + R[3 * r + 2] * v[2];
}

/* The FREE child of T whose subtree holds body b, or MBS_NONE. */
int smallDispArm(const tMbsDescr* d, int b)
{
    const int T = d->shortLever;
    if (T == MBS_NONE || b < 0)
        return MBS_NONE;
    while (b != MBS_REF && d->body[b].parent != T)
        b = d->body[b].parent;
    if (b == MBS_REF || b == T || d->body[b].joint != MBS_JOINT_FREE)
        return MBS_NONE;
    return b;
}

/* What one side of a bushing needs: the body's chain place of T's first angle, s = R_T·t and
 * the columns of R_T (the directions of the child's translations). */
struct tSide {
    int body, arm, first, nAng;
    double sign;
    double s[3];
    double e[3][3];
};

bool sideOf(const tMbsDescr* d, const tMbsPlan* p, void* m, const tMbsWork* w, int b,
            double sign, tSide* out)
{
    const int arm = smallDispArm(d, b);
    if (arm == MBS_NONE)
        return false;
    const int T = d->shortLever;
    const tMbsBodyDescr& td = d->body[T];
    out->body = b;
    out->arm = arm;
    out->first = p->nOwnStart[T] + (td.joint == MBS_JOINT_FREE ? 3 : 0);
    out->nAng = td.nRot;
    out->sign = sign;
    double* const* qRef = reinterpret_cast<double* const*>(static_cast<char*>(m) + d->qRef);
    const tMbsBodyDescr& ad = d->body[arm];
    const double t[3] = {*qRef[ad.transCoord[0]], *qRef[ad.transCoord[1]], *qRef[ad.transCoord[2]]};
    const double* R = w->body[T].R;
    mulv(R, t, out->s);
    for (int k = 0; k < 3; k++)
        for (int c = 0; c < 3; c++)
            out->e[k][c] = R[3 * c + k];
    return true;
}

/* ∂(ω_i × s)/∂q_c for T's angles i (place ki) and c (place kc) of the side's chain. */
void angleTerm(const tMbsBodyState& S, const tSide& sd, int ki, int kc, double out[3])
{
    const double* wi = S.W[sd.first + ki];
    const double* wc = S.W[sd.first + kc];
    double t[3], u[3];
    cross(wc, sd.s, t);
    cross(wi, t, out);
    if (kc < ki) {
        cross(wc, wi, u);
        cross(u, sd.s, t);
        for (int c = 0; c < 3; c++)
            out[c] += t[c];
    }
}

} // namespace

void Mbs_SmallDispRates(const tMbsDescr* d, const tMbsPlan* p, void* m, const tMbsWork* w,
                        const tMbsBushDescr& bu, const double W[9], double (*rel)[3],
                        double (*J)[3], double dVel[3], double (*dvq)[3])
{
    double* const* qp = reinterpret_cast<double* const*>(static_cast<char*>(m) + d->qpRef);
    const int bodies[2] = {bu.body1, bu.body2};
    const double signs[2] = {-1.0, 1.0};
    for (int q = 0; q < 2; q++) {
        tSide sd;
        if (!sideOf(d, p, m, w, bodies[q], signs[q], &sd))
            continue;
        const tMbsBodyState& S = w->body[sd.body];
        const int* chain = p->chain[sd.body];
        for (int ki = 0; ki < sd.nAng; ki++) {
            const int i = chain[sd.first + ki];
            const double* wi = S.W[sd.first + ki];
            const double qpi = *qp[i];
            double t[3];
            cross(wi, sd.s, t);
            for (int c = 0; c < 3; c++) {
                rel[i][c] -= sd.sign * t[c];
                dVel[c] -= sd.sign * qpi * t[c];
            }
            mulTv(W, rel[i], J[i]);
            if (qpi == 0.0)
                continue;
            for (int kc = 0; kc < sd.nAng; kc++) {
                angleTerm(S, sd, ki, kc, t);
                double* o = dvq[chain[sd.first + kc]];
                for (int c = 0; c < 3; c++)
                    o[c] -= sd.sign * qpi * t[c];
            }
            for (int k = 0; k < 3; k++) {
                cross(wi, sd.e[k], t);
                double* o = dvq[d->body[sd.arm].transCoord[k]];
                for (int c = 0; c < 3; c++)
                    o[c] -= sd.sign * qpi * t[c];
            }
        }
    }
}

void Mbs_SmallDispForce(const tMbsDescr* d, const tMbsPlan* p, void* m, const tMbsWork* w,
                        const tMbsBushDescr& bu, const double W[9], const double cs[3],
                        const double k[3], const double dPos[3], const double dVel[3],
                        double* dQdq)
{
    const int nQ = d->nQ;
    double tp[3], tv[3], f[3], F[3];
    mulTv(W, dPos, tp);
    mulTv(W, dVel, tv);
    for (int c = 0; c < 3; c++)
        f[c] = -cs[c] * tp[c] - k[c] * tv[c];
    mulv(W, f, F);
    const int bodies[2] = {bu.body1, bu.body2};
    const double signs[2] = {-1.0, 1.0};
    for (int q = 0; q < 2; q++) {
        tSide sd;
        if (!sideOf(d, p, m, w, bodies[q], signs[q], &sd))
            continue;
        const tMbsBodyState& S = w->body[sd.body];
        const int* chain = p->chain[sd.body];
        for (int ki = 0; ki < sd.nAng; ki++) {
            const int i = chain[sd.first + ki];
            double t[3];
            for (int kc = 0; kc < sd.nAng; kc++) {
                const int j = chain[sd.first + kc];
                if (j > i || !p->inPattern[i][j])
                    continue;
                angleTerm(S, sd, ki, kc, t);
                dQdq[i * nQ + j] -= sd.sign * dot(F, t);
            }
            for (int e = 0; e < 3; e++) {
                const int j = d->body[sd.arm].transCoord[e];
                if (j > i || !p->inPattern[i][j])
                    continue;
                cross(S.W[sd.first + ki], sd.e[e], t);
                dQdq[i * nQ + j] -= sd.sign * dot(F, t);
            }
        }
    }
}
