/*
 * The transposed two-copy rules of the sparse elimination (Mbs.h): the pivot row is scaled by
 * the reciprocal and the column below the pivot stays unscaled, the forward substitution runs
 * over that column after the whole elimination, and the back substitution sums its terms in a
 * fixed order that puts the head neighbours before z(k). The order of every product and sum is
 * part of the rule: an equation set pinned to it is reproduced bit for bit.
 *
 * The working matrix is held in elimination order (positions), as by Mbs_SolveTwoCopies; the
 * multipliers U(k,j) take the places of the pivot row they came from.
 *
 * Threads: the plan is constant; the solution writes only the scratch and x it is given.
 */
#include "vehicle/mbs/Mbs.h"

#include "base/Log.h"

#include <cstring>

int Mbs_PlanTransposed(const char* kind, int nHead, const int* head, tMbsPlan* p)
{
    const int nQ = p->nQ;
    if (!(p->rules & MBS_SOLVE_TWO_COPIES) || nHead < 0 || nHead > nQ
        || (nHead > 0 && head == nullptr)) {
        LogErrF(EC_Init, "Multibody description %s: transposed rules need a two-copy plan",
                kind);
        return -1;
    }
    int stepOf[MBS_NQ_MAX];
    for (int s = 0; s < nQ; s++)
        stepOf[p->elim[s]] = s;
    std::memset(p->backHead, 0, sizeof p->backHead);
    for (int t = 0; t < nHead; t++) {
        if (head[t] < 0 || head[t] >= nQ) {
            LogErrF(EC_Init, "Multibody description %s: head coordinate %d out of range", kind,
                    head[t]);
            return -1;
        }
        p->backHead[stepOf[head[t]]] = 1;
    }
    p->rules |= MBS_SOLVE_TRANSPOSED;
    return 0;
}

namespace {

/* dst -= l·src over n places of two different rows (a neighbour's and the pivot row) */
inline void subScaled(double* __restrict dst, const double* __restrict src, double l, int n)
{
    for (int j = 0; j < n; j++)
        dst[j] -= l * src[j];
}

} // namespace

void Mbs_SolveTransposed(const tMbsPlan* p, const double* A, const double* B, double* a,
                         double* z, double* x)
{
    const int nQ = p->nQ;
    Mbs_LoadTwoCopies(p, A, a);
    for (int s = 0; s < nQ; s++)
        z[s] = B[p->elim[s]];

    double r[MBS_NQ_MAX];
    for (int s = 0; s < nQ; s++) {
        if (p->divides[s])
            continue;   /* no later neighbour: it divides in the forward substitution */
        const int n = p->nN[s], nRun = p->nRun[s];
        const int* pN = p->pN[s];
        double* rowk = a + s * nQ;
        const double rk = 1.0 / rowk[s];
        r[s] = rk;
        for (int t = 0; t < n; t++)
            rowk[pN[t]] = rowk[pN[t]] * rk;
        const uint8_t* runPos = p->runPos[s];
        const uint8_t* runLen = p->runLen[s];
        for (int t = 0; t < n; t++) {
            double* ri = a + pN[t] * nQ;
            const double wik = ri[s];
            for (int g = 0; g < nRun; g++)
                subScaled(ri + runPos[g], rowk + runPos[g], wik, runLen[g]);
        }
    }

    for (int s = 0; s < nQ; s++) {
        if (p->divides[s]) {
            z[s] = z[s] / a[s * nQ + s];
            continue;
        }
        const double zk = z[s] * r[s];
        z[s] = zk;
        const int* pN = p->pN[s];
        for (int t = 0; t < p->nN[s]; t++)
            z[pN[t]] -= a[pN[t] * nQ + s] * zk;
    }

    /* x replaces z from the last position down; neighbours lie at later positions */
    const int last = nQ - 1;
    for (int s = nQ - 2; s >= 0; s--) {
        const int n = p->nN[s];
        if (n == 0)
            continue;
        const int* pN = p->pN[s];
        const double* u = a + s * nQ;
        double v;
        if (pN[n - 1] == last) {
            v = -(u[last] * z[last]);
            for (int t = 0; t < n - 1; t++)
                if (p->backHead[pN[t]])
                    v -= u[pN[t]] * z[pN[t]];
            v += z[s];
            for (int t = n - 2; t >= 0; t--)
                if (!p->backHead[pN[t]])
                    v -= u[pN[t]] * z[pN[t]];
        } else {
            v = -(u[pN[0]] * z[pN[0]]);
            for (int t = 1; t < n; t++)
                v -= u[pN[t]] * z[pN[t]];
            v += z[s];
        }
        z[s] = v;
    }
    for (int s = 0; s < nQ; s++)
        x[p->elim[s]] = z[s];
}
