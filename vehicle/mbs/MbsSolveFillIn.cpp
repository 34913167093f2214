/*
 * The two-copy elimination for an order that fills in: the plan is the two-copy plan of the
 * filled pattern (A's pattern plus the positions the order fills in), with A's own pattern
 * kept for the assembly; the solution starts the filled positions at 0 in both copies, so they
 * carry only what the elimination puts there.
 *
 * Unlike the two-copy solution of Mbs.cpp it keeps every working value where a test can read
 * it (pivots, row and column values, multipliers, reciprocals, z), and it runs the forward
 * pass after the factorisation: the values are the same, each y(i) still receives its terms
 * in elimination order.
 *
 * Threads: the plan is formed once in the start thread; the solution writes only the
 * workspace and x it is given. Nothing allocates, locks or logs in the solution.
 */
#include "vehicle/mbs/Mbs.h"

#include "base/Log.h"

#include <cstring>

int Mbs_PlanFillIn(const char* kind, int nQ, const uint8_t (*inPattern)[MBS_NQ_MAX],
                   const int* elimOrder, int rules, int nDivisor, const int* divisor,
                   tMbsPlan* p)
{
    if (nQ < 1 || nQ > MBS_NQ_MAX || !(rules & MBS_SOLVE_TWO_COPIES)
        || !(rules & MBS_SOLVE_FILL_IN)) {
        LogErrF(EC_Init, "Multibody description %s: solver rules %d are not available", kind,
                rules);
        return -1;
    }
    bool seen[MBS_NQ_MAX] = {};
    for (int s = 0; s < nQ; s++) {
        const int k = elimOrder[s];
        if (k < 0 || k >= nQ || seen[k]) {
            LogErrF(EC_Init, "Multibody description %s: elimination order is not a permutation",
                    kind);
            return -1;
        }
        seen[k] = true;
    }
    /* inPattern may be the plan's own table, which the two-copy plan overwrites */
    uint8_t own[MBS_NQ_MAX][MBS_NQ_MAX];
    uint8_t filled[MBS_NQ_MAX][MBS_NQ_MAX];
    std::memcpy(own, inPattern, sizeof own);
    std::memcpy(filled, inPattern, sizeof filled);
    auto in = [&filled](int i, int j) { return filled[i > j ? i : j][i > j ? j : i] != 0; };
    for (int s = 0; s < nQ; s++) {
        const int k = elimOrder[s];
        int nb[MBS_NQ_MAX], n = 0;
        for (int t = s + 1; t < nQ; t++)
            if (in(elimOrder[t], k))
                nb[n++] = elimOrder[t];
        for (int a = 0; a < n; a++)
            for (int b = 0; b < n; b++)
                if (nb[a] >= nb[b])
                    filled[nb[a]][nb[b]] = 1;
    }
    if (Mbs_PlanTwoCopies(kind, nQ, filled, elimOrder, rules & ~MBS_SOLVE_FILL_IN, nDivisor,
                          divisor, p) != 0)
        return -1;
    p->rules = rules;

    int stepOf[MBS_NQ_MAX];
    for (int s = 0; s < nQ; s++)
        stepOf[p->elim[s]] = s;
    p->nFillPairs = 0;
    int nFill = 0;
    for (int i = 0; i < nQ; i++)
        for (int j = 0; j < i; j++)
            if (filled[i][j] && !own[i][j]) {
                p->fillPos[nFill++] = stepOf[i] * nQ + stepOf[j];
                p->fillPos[nFill++] = stepOf[j] * nQ + stepOf[i];
                p->nFillPairs++;
            }
    /* the assembly and the coefficient lookups keep A's own pattern */
    std::memcpy(p->inPattern, own, sizeof own);
    p->nPattern = 0;
    for (int i = 0; i < nQ; i++)
        for (int j = 0; j <= i; j++)
            if (own[i][j]) {
                const int e = p->nPattern++;
                p->patRow[e] = i;
                p->patCol[e] = j;
                p->patPos[e] = stepOf[i] * nQ + stepOf[j];
                p->patPosT[e] = stepOf[j] * nQ + stepOf[i];
                p->patSrc[e] = i * nQ + j;
            }
    return 0;
}

void Mbs_SolveFillIn(const tMbsPlan* p, const double* A, const double* B, tMbsWork* w, double* x)
{
    const int nQ = p->nQ;
    double* a = w->a;
    for (int k = 0; k < 2 * p->nFillPairs; k++)
        a[p->fillPos[k]] = 0.0;
    Mbs_LoadTwoCopies(p, A, a);

    /* Factorisation: multipliers from the column values, updates of both copies with the
     * unscaled row values, each product rounded before it is subtracted. */
    for (int s = 0; s < nQ; s++) {
        if (p->divides[s]) {
            w->rPivot[s] = 0.0;
            continue;
        }
        const int n = p->nN[s], nRun = p->nRun[s];
        const int* pN = p->pN[s];
        const uint8_t* runPos = p->runPos[s];
        const uint8_t* runLen = p->runLen[s];
        const double* rowk = a + s * nQ;
        const double r = 1.0 / rowk[s];
        w->rPivot[s] = r;
        double* l = w->l + p->mulStart[s];
        for (int t = 0; t < n; t++)
            l[t] = r * a[pN[t] * nQ + s];
        int t = 0;
        for (; t + 1 < n; t += 2) {
            double* __restrict ri = a + pN[t] * nQ;
            double* __restrict rj = a + pN[t + 1] * nQ;
            const double li = l[t], lj = l[t + 1];
            for (int g = 0; g < nRun; g++) {
                const int j0 = runPos[g], j1 = j0 + runLen[g];
                for (int j = j0; j < j1; j++) {
                    const double u = rowk[j];
                    ri[j] -= li * u;
                    rj[j] -= lj * u;
                }
            }
        }
        for (; t < n; t++) {
            double* ri = a + pN[t] * nQ;
            const double li = l[t];
            for (int g = 0; g < nRun; g++) {
                const int j0 = runPos[g], j1 = j0 + runLen[g];
                for (int j = j0; j < j1; j++)
                    ri[j] -= li * rowk[j];
            }
        }
    }

    /* Forward pass over the row values; a divisor pivot (no later neighbour) divides. */
    double* z = w->b;
    for (int s = 0; s < nQ; s++)
        z[s] = B[p->elim[s]];
    for (int s = 0; s < nQ; s++) {
        const double* rowk = a + s * nQ;
        if (p->divides[s]) {
            z[s] = z[s] / rowk[s];
            continue;
        }
        const double zk = z[s] * w->rPivot[s];
        z[s] = zk;
        for (int g = 0; g < p->nRun[s]; g++) {
            const int j0 = p->runPos[s][g], j1 = j0 + p->runLen[s][g];
            for (int j = j0; j < j1; j++)
                z[j] -= zk * rowk[j];
        }
    }

    /* Back substitution with the multipliers, terms subtracted in elimination order. */
    double xs[MBS_NQ_MAX];
    for (int s = nQ - 1; s >= 0; s--) {
        const double* l = w->l + p->mulStart[s];
        const int* pN = p->pN[s];
        double v = z[s];
        for (int t = 0; t < p->nN[s]; t++)
            v -= l[t] * xs[pN[t]];
        xs[s] = v;
    }
    for (int s = 0; s < nQ; s++)
        x[p->elim[s]] = xs[s];
}
