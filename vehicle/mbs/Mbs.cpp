/*
 * The multibody evaluator: analysis of a description, kinematics with partial velocities and
 * velocity-product accelerations, the mass matrix and right side by Kane's form, and the sparse
 * symmetric elimination. The record is reached through the description's byte offsets.
 */
#include "vehicle/mbs/Mbs.h"

#include "base/Log.h"
#include "numerics/DetMath.h"
#include "numerics/MassBody.h"
#include "vehicle/SuspMBSBush.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Offsets count bytes from the start of the record, so the pointer goes through char* before the
// addition. The result must land on a double; nothing here checks the offset, so a test against
// MBS_NONE has to come before the call wherever an offset is optional.
inline double* at(void* m, int off) { return reinterpret_cast<double*>(static_cast<char*>(m) + off); }
template <class T> inline T* rec(void* m, int off)
{
    return reinterpret_cast<T*>(static_cast<char*>(m) + off);
}

inline double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// out is written component by component while a and b are still being read, so it must be a
// separate array. The same holds for mulv, mulTv and mulm below, which is why callers keep several
// small temporaries.
inline void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
inline void mulv(const double R[9], const double v[3], double out[3])
{
    for (int r = 0; r < 3; r++)
        out[r] = R[3 * r] * v[0] + R[3 * r + 1] * v[1] + R[3 * r + 2] * v[2];
}
// Transposed product: with the body's axes as the columns of R, this takes a vector from reference
// axes into body axes, the reverse of mulv. The inertia terms and the bushing laws use the pair to
// work in the axes where their coefficients are diagonal.
inline void mulTv(const double R[9], const double v[3], double out[3])
{
    for (int c = 0; c < 3; c++)
        out[c] = R[c] * v[0] + R[3 + c] * v[1] + R[6 + c] * v[2];
}
inline void mulm(const double A[9], const double B[9], double out[9])
{
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out[3 * r + c] = A[3 * r] * B[c] + A[3 * r + 1] * B[3 + c] + A[3 * r + 2] * B[6 + c];
}
/* R · R_axis(angle) from the sine and cosine: only the two columns the turn mixes change. */
inline void turnAbout(double R[9], int axis, double s, double c)
{
    // The two other axes in cyclic order, which gives the turn its right-handed sign: axis 0 mixes
    // columns 1 and 2, axis 1 columns 2 and 0, axis 2 columns 0 and 1. From the identity, axis 2
    // with s = 1 and c = 0 gives the first row (0, -1, 0) and the second (1, 0, 0).
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    for (int r = 0; r < 3; r++) {
        // Both old values are taken before either is overwritten, since each new column needs both
        // of them.
        const double a = R[3 * r + i], b = R[3 * r + j];
        R[3 * r + i] = a * c + b * s;
        R[3 * r + j] = b * c - a * s;
    }
}
// Column c of a body's rotation is that body's axis c in reference axes, which makes it the
// direction of a turn or a translation along that axis.
inline void column(const double R[9], int c, double out[3])
{
    out[0] = R[c];
    out[1] = R[3 + c];
    out[2] = R[6 + c];
}

constexpr double Identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
/* The reference body: at rest, unturned. */
constexpr tMbsBodyState RefState = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {}, {}, {}, {}, {}, {}, {}};

// Symmetric matrices are held by their lower triangle, so the larger index is the row. With nQ = 4
// the pairs (1, 3) and (3, 1) both give 3*4 + 1 = 13.
inline int lowIdx(int nQ, int i, int j) { return i >= j ? i * nQ + j : j * nQ + i; }

// Lists the coordinates a joint owns, in the order its partial velocities are later stored:
// translations first, then turns. kinBodies relies on this order when it places a turn at nPar +
// nTrans + k. The list holds at most 3 + 3 entries, the size of the caller's array. A coordinate
// listed twice passes here and is caught by the owner table in Mbs_Plan.
bool ownCoordsValid(const tMbsDescr* d, const tMbsBodyDescr& b, int* own, int* nOwn)
{
    *nOwn = 0;
    auto add = [&](int q) {
        if (q < 0 || q >= d->nQ)
            return false;
        own[(*nOwn)++] = q;
        return true;
    };
    switch (b.joint) {
    case MBS_JOINT_FREE:
        for (int k = 0; k < 3; k++)
            if (!add(b.transCoord[k]))
                return false;
        [[fallthrough]];
    case MBS_JOINT_ROT:
        // The count is checked before the loop because it bounds the reads of rotAxis and
        // rotCoord. A free joint arrives here as well, after its three translations, so it too
        // needs at least one turn.
        if (b.nRot < 1 || b.nRot > 3)
            return false;
        for (int k = 0; k < b.nRot; k++)
            if (b.rotAxis[k] < 0 || b.rotAxis[k] > 2 || !add(b.rotCoord[k]))
                return false;
        return true;
    case MBS_JOINT_SLIDE:
        return b.slideAxis != MBS_NONE && add(b.transCoord[0]);
    case MBS_JOINT_TRAVEL:
        // A prescribed travel owns no coordinate: its position and rate come from the record, so
        // both offsets are required. The acceleration may be left out, and kinBodies then takes it
        // as zero.
        return b.travel != MBS_NONE && b.travelRate != MBS_NONE && b.travelAxis >= 0 &&
               b.travelAxis <= 2;
    case MBS_JOINT_RIGID:
        return true;
    default:
        return false;
    }
}

// Marks the pairs with row >= column, so the pattern stays a lower triangle whatever order c has.
// Coordinates {2, 0} mark (2, 2), (2, 0) and (0, 0). Repeated coordinates do no harm, as a flag is
// just set again.
void markPairs(tMbsPlan* p, const int* c, int n)
{
    for (int a = 0; a < n; a++)
        for (int b = 0; b < n; b++)
            if (c[a] >= c[b])
                p->inPattern[c[a]][c[b]] = 1;
}

// The reference body has an empty chain: length 0 and a null pointer, which a caller's loop over
// the length does not touch.
int bodyChain(const tMbsPlan* p, int body, const int** c)
{
    if (body < 0) {
        *c = nullptr;
        return 0;
    }
    *c = p->chain[body];
    return p->chainN[body];
}

/* The later neighbours of every step, refusing an order that is no permutation and fill-in. */
int planNeighbours(const char* kind, int nQ, const uint8_t (*inPattern)[MBS_NQ_MAX],
                   const int* elimOrder, tMbsPlan* p)
{
    // The pattern is filled for row >= column alone, so the test orders its two indices first and
    // can be asked either way round.
    auto in = [inPattern](int i, int j) { return inPattern[i > j ? i : j][i > j ? j : i] != 0; };
    bool done[MBS_NQ_MAX] = {};
    for (int s = 0; s < nQ; s++) {
        const int k = elimOrder[s];
        // With nQ steps, each in range and none repeated, every coordinate is met exactly once, so
        // this test is enough to prove a permutation. The range is tested before done is indexed.
        if (k < 0 || k >= nQ || done[k]) {
            LogErrF(EC_Init, "Multibody description %s: elimination order is not a permutation",
                    kind);
            return -1;
        }
        done[k] = true;
        p->elim[s] = k;
    }
    for (int s = 0; s < nQ; s++) {
        const int k = p->elim[s];
        int n = 0;
        // Scanning the later steps in order lists the neighbours by ascending elimination
        // position. Mbs_PlanTwoCopies depends on that when it joins neighbouring positions into
        // runs.
        for (int t = s + 1; t < nQ; t++)
            if (in(p->elim[t], k))
                p->N[s][n++] = p->elim[t];
        // Eliminating k changes the entry of every pair of its neighbours, so each such pair must
        // already have a place. With couplings (1, 0) and (2, 0) but no (2, 1), eliminating 0
        // first would need (2, 1) and is refused; the order 1, 2, 0 passes, because 1 and 2 each
        // have the single neighbour 0.
        for (int a = 0; a < n; a++)
            for (int b = 0; b <= a; b++)
                if (!in(p->N[s][a], p->N[s][b])) {
                    LogErrF(EC_Init, "Multibody description %s: eliminating %d fills in (%d, %d)",
                            kind, k, p->N[s][a], p->N[s][b]);
                    return -1;
                }
        p->nN[s] = n;
    }
    return 0;
}

} // namespace

// Turns a description into index lists, so that the evaluation and the solver need no searching
// per cycle. The steps build on each other: chains, then the pairs and the pattern made from them,
// then the elimination over the pattern. A refusal logs its reason and returns -1 with p partly
// filled, so p may be used after a return of 0 alone.
int Mbs_Plan(const tMbsDescr* d, tMbsPlan* p)
{
    // The counters and flags below are raised from zero without being set first: nPattern,
    // nMultipliers, nUpdates, inPattern and divides.
    std::memset(p, 0, sizeof *p);
    if (d->nQ < 1 || d->nQ > MBS_NQ_MAX || d->nBody < 0 || d->nBody > MBS_NBODY_MAX) {
        LogErrF(EC_Init, "Multibody description %s: %d coordinates, %d bodies exceed the limits",
                d->kind, d->nQ, d->nBody);
        return -1;
    }
    p->nQ = d->nQ;
    p->nBody = d->nBody;
    int owner[MBS_NQ_MAX];
    for (int i = 0; i < d->nQ; i++)
        owner[i] = -1;
    for (int b = 0; b < d->nBody; b++) {
        const tMbsBodyDescr& bd = d->body[b];
        // Parents stand before their children, so one ascending pass finds the parent's chain
        // complete here, and its state complete in kinBodies. Body 0 can therefore hang on the
        // reference alone.
        if (bd.parent >= b || bd.parent < MBS_REF) {
            LogErrF(EC_Init, "Multibody description %s: body %s must follow its parent", d->kind,
                    bd.name);
            return -1;
        }
        int own[6], nOwn;
        if (!ownCoordsValid(d, bd, own, &nOwn)) {
            LogErrF(EC_Init, "Multibody description %s: joint of body %s is incomplete", d->kind,
                    bd.name);
            return -1;
        }
        const int nPar = bd.parent == MBS_REF ? 0 : p->chainN[bd.parent];
        if (nPar + nOwn > MBS_CHAIN_MAX) {
            LogErrF(EC_Init, "Multibody description %s: chain of body %s too long", d->kind,
                    bd.name);
            return -1;
        }
        // The child's chain starts with the parent's, place for place. Partial velocities are
        // stored by chain place, so place k of a body and of its parent mean the same coordinate;
        // kinBodies and the travel term in Mbs_Jacobians index on that basis.
        for (int k = 0; k < nPar; k++)
            p->chain[b][k] = p->chain[bd.parent][k];
        for (int k = 0; k < nOwn; k++) {
            // The owner is entered as the loop runs, so this catches a coordinate shared by two
            // joints as well as one listed twice within a joint. The coordinates of a chain are
            // thus distinct.
            if (owner[own[k]] >= 0) {
                LogErrF(EC_Init, "Multibody description %s: coordinate %d moves two joints",
                        d->kind, own[k]);
                return -1;
            }
            owner[own[k]] = b;
            p->chain[b][nPar + k] = own[k];
        }
        p->nOwnStart[b] = nPar;
        p->chainN[b] = nPar + nOwn;
    }
    // A coordinate without a joint would stand in no chain, and its row of the pattern would stay
    // empty down to the diagonal, leaving the elimination no pivot for it.
    for (int i = 0; i < d->nQ; i++)
        if (owner[i] < 0) {
            LogErrF(EC_Init, "Multibody description %s: coordinate %d has no joint", d->kind, i);
            return -1;
        }
    for (int h = 0; h < d->nHinge; h++)
        if (d->hinge[h].coord < 0 || d->hinge[h].coord >= d->nQ) {
            LogErrF(EC_Init, "Multibody description %s: hinge %d on no coordinate", d->kind, h);
            return -1;
        }

    // For each body, the pairs of chain places whose coordinates fall in the lower triangle, with
    // the target index worked out in advance. A chain of n coordinates gives n(n+1)/2 pairs: chain
    // {0, 1} gives (0,0), (1,0) and (1,1). The comparison is on coordinates and not on places,
    // because a chain need not ascend.
    int nPair = 0;
    for (int b = 0; b < d->nBody; b++) {
        p->pairStart[b] = nPair;
        for (int a = 0; a < p->chainN[b]; a++)
            for (int e = 0; e < p->chainN[b]; e++)
                if (p->chain[b][a] >= p->chain[b][e]) {
                    p->pairA[nPair] = static_cast<uint8_t>(a);
                    p->pairB[nPair] = static_cast<uint8_t>(e);
                    p->pairIdx[nPair] = p->chain[b][a] * d->nQ + p->chain[b][e];
                    nPair++;
                }
    }
    // The closing entry lets body b take its pairs from pairStart[b] up to pairStart[b + 1] with
    // no special case for the last body.
    p->pairStart[d->nBody] = nPair;

    /* The pattern: coordinates moving a common body, and the footprint of every bushing (the
     * chains of its two bodies together). */
    for (int b = 0; b < d->nBody; b++)
        markPairs(p, p->chain[b], p->chainN[b]);
    for (int k = 0; k < d->nBush; k++) {
        const tMbsBushDescr& bu = d->bush[k];
        const int *c1, *c2;
        // A bushing couples each coordinate of one body with each of the other, so the two chains
        // are joined and marked as one set. Shared ancestors appear twice in u, hence its size of
        // two full chains. Chains {0, 1} and {0, 2} add the pair (2, 1), which neither body marks
        // alone.
        const int n1 = bodyChain(p, bu.body1, &c1), n2 = bodyChain(p, bu.body2, &c2);
        int u[2 * MBS_CHAIN_MAX];
        for (int a = 0; a < n1; a++)
            u[a] = c1[a];
        for (int a = 0; a < n2; a++)
            u[n1 + a] = c2[a];
        markPairs(p, u, n1 + n2);
    }
    for (int i = 0; i < d->nQ; i++)
        for (int j = 0; j <= i; j++)
            if (p->inPattern[i][j]) {
                p->patRow[p->nPattern] = i;
                p->patCol[p->nPattern] = j;
                p->nPattern++;
            }
    // The description states how many entries it expects, so a change to its joints or bushings
    // that alters the coupling is reported at planning time and not met later as a different
    // matrix layout.
    if (p->nPattern != d->nPatternExpected) {
        LogErrF(EC_Init, "Multibody description %s: pattern of %d entries, %d expected", d->kind,
                p->nPattern, d->nPatternExpected);
        return -1;
    }

    // Fill-in is tested first, so it wins when both rule bits are set. Either planner gets p with
    // its chains, pairs and pattern ready, and its result becomes the result of this function.
    if (d->solveRules & MBS_SOLVE_FILL_IN)
        return Mbs_PlanFillIn(d->kind, d->nQ, p->inPattern, d->elimOrder, d->solveRules,
                              d->nDivisor, d->divisor, p);
    if (d->solveRules & MBS_SOLVE_TWO_COPIES)
        return Mbs_PlanTwoCopies(d->kind, d->nQ, p->inPattern, d->elimOrder, d->solveRules,
                                 d->nDivisor, d->divisor, p);

    /* The elimination: each coordinate once; the coordinates still coupled with it must be
     * coupled with each other already (no fill-in), so the stored pattern suffices. */
    if (d->solveRules & ~MBS_SOLVE_LAST_DIVIDES) {
        LogErrF(EC_Init, "Multibody description %s: unknown solver rules %d", d->kind,
                d->solveRules);
        return -1;
    }
    p->rules = d->solveRules;
    if (planNeighbours(d->kind, d->nQ, p->inPattern, d->elimOrder, p) != 0)
        return -1;
    for (int s = 0; s < d->nQ; s++) {
        const int k = p->elim[s];
        const int n = p->nN[s];
        p->pivotIdx[s] = k * d->nQ + k;
        p->mulStart[s] = p->nMultipliers;
        p->updStart[s] = p->nUpdates;
        for (int a = 0; a < n; a++) {
            const int i = p->N[s][a];
            // The multiplier of row i comes from entry (i, k), which may lie on either side of the
            // diagonal because elimination order and index order differ; lowIdx finds the stored
            // copy.
            p->mulSrc[p->nMultipliers + a] = lowIdx(d->nQ, i, k);
            p->mulRow[p->nMultipliers + a] = i;
        }
        for (int a = 0; a < n; a++)
            for (int b = 0; b < n; b++) {
                const int i = p->N[s][a], j = p->N[s][b];
                // One triangle is stored, so one of each mirrored pair of updates is kept: three
                // neighbours give 6 updates and not 9. Each stands for a(i,j) -= l(i) * a(j,k),
                // with a(j,k) unscaled.
                if (i < j)
                    continue;
                if (p->nUpdates == MBS_UPD_MAX) {
                    LogErrF(EC_Init, "Multibody description %s: elimination too large", d->kind);
                    return -1;
                }
                p->updDst[p->nUpdates] = i * d->nQ + j;
                p->updMul[p->nUpdates] = p->nMultipliers + a;
                p->updSrc[p->nUpdates] = lowIdx(d->nQ, j, k);
                p->nUpdates++;
            }
        // Advanced after the update loop, because updMul is formed from the number of multipliers
        // that stood before this step.
        p->nMultipliers += n;
    }
    p->mulStart[d->nQ] = p->nMultipliers;
    p->updStart[d->nQ] = p->nUpdates;
    p->nReciprocals = p->nDivisions = d->nQ;
    /* the last pivot has no later neighbour: it may divide instead of forming a reciprocal */
    if (d->solveRules & MBS_SOLVE_LAST_DIVIDES) {
        p->divides[d->nQ - 1] = 1;
        p->nReciprocals--;
    }
    return 0;
}

// Plans the variant that stores both triangles in elimination order. It can be called by Mbs_Plan
// on the pattern already in p, or with a pattern of its own, so it checks its arguments again and
// rebuilds the pattern list and the counters itself.
int Mbs_PlanTwoCopies(const char* kind, int nQ, const uint8_t (*inPattern)[MBS_NQ_MAX],
                      const int* elimOrder, int rules, int nDivisor, const int* divisor,
                      tMbsPlan* p)
{
    if (nQ < 1 || nQ > MBS_NQ_MAX || !(rules & MBS_SOLVE_TWO_COPIES)
        || (rules & ~(MBS_SOLVE_TWO_COPIES | MBS_SOLVE_LAST_DIVIDES)) || nDivisor < 0
        || nDivisor > nQ || (nDivisor > 0 && divisor == nullptr)) {
        LogErrF(EC_Init, "Multibody description %s: solver rules %d are not available", kind,
                rules);
        return -1;
    }
    p->nQ = nQ;
    p->rules = rules;
    // Mbs_Plan passes p's own pattern, where source and destination are the same memory; memcpy
    // must not be given overlapping blocks.
    if (inPattern != p->inPattern)
        std::memcpy(p->inPattern, inPattern, sizeof p->inPattern);
    p->nPattern = 0;
    for (int i = 0; i < nQ; i++)
        for (int j = 0; j <= i; j++)
            if (p->inPattern[i][j]) {
                p->patRow[p->nPattern] = i;
                p->patCol[p->nPattern] = j;
                p->nPattern++;
            }
    if (planNeighbours(kind, nQ, p->inPattern, elimOrder, p) != 0)
        return -1;
    // The inverse of elim, from a coordinate to its step: elim = {2, 0, 1} gives stepOf[2] = 0,
    // stepOf[0] = 1 and stepOf[1] = 2. It can be filled without gaps because planNeighbours has
    // proved the order to be a permutation.
    int stepOf[MBS_NQ_MAX];
    for (int s = 0; s < nQ; s++) {
        stepOf[p->elim[s]] = s;
        p->divides[s] = 0;
    }
    for (int t = 0; t < nDivisor; t++) {
        if (divisor[t] < 0 || divisor[t] >= nQ) {
            LogErrF(EC_Init, "Multibody description %s: divisor pivot %d out of range", kind,
                    divisor[t]);
            return -1;
        }
        p->divides[stepOf[divisor[t]]] = 1;
    }
    // The last step has no later neighbours, so this flag passes the check in the loop below,
    // whatever the pattern.
    if (rules & MBS_SOLVE_LAST_DIVIDES)
        p->divides[nQ - 1] = 1;
    p->nMultipliers = p->nUpdates = p->nReciprocals = 0;
    for (int s = 0; s < nQ; s++) {
        const int n = p->nN[s];
        if (p->divides[s] && n > 0) {
            /* its multipliers would need the reciprocal the rule does not form */
            LogErrF(EC_Init, "Multibody description %s: divisor pivot %d has later neighbours",
                    kind, p->elim[s]);
            return -1;
        }
        p->mulStart[s] = p->nMultipliers;
        p->updStart[s] = p->nUpdates;
        p->nMultipliers += n;
        // With both triangles kept, the whole n by n block is updated: three neighbours count 9
        // updates, where the one-triangle plan counts 6.
        p->nUpdates += n * n;
        p->nReciprocals += p->divides[s] ? 0 : 1;
    }
    p->mulStart[nQ] = p->nMultipliers;
    p->updStart[nQ] = p->nUpdates;
    p->nDivisions = nQ;
    // Groups the neighbours' positions into runs of consecutive places, so that the solver can
    // sweep arrays without an index lookup. Positions 3, 4, 6 become two runs, start 3 with length
    // 2 and start 6 with length 1.
    for (int s = 0; s < nQ; s++) {
        int r = -1;
        p->nRun[s] = 0;
        for (int t = 0; t < p->nN[s]; t++) {
            const int q = stepOf[p->N[s][t]];
            p->pN[s][t] = q;
            // The position extends the open run when it equals that run's start plus its length. r
            // = -1 means no run is open yet, so the first neighbour starts one.
            if (r >= 0 && q == p->runPos[s][r] + p->runLen[s][r]) {
                p->runLen[s][r]++;
                continue;
            }
            /* neighbours in elimination order: their positions ascend */
            r = p->nRun[s]++;
            p->runPos[s][r] = static_cast<uint8_t>(q);
            p->runLen[s][r] = 1;
        }
    }
    // Each stored entry has two places in the reordered matrix, one per triangle, and one source
    // in the caller's lower triangle. With nQ = 3 and elim = {2, 0, 1}, entry (1, 0) lies at step
    // 2, step 1: patPos = 7, patPosT = 5, patSrc = 3. On the diagonal the two places are the same.
    for (int e = 0; e < p->nPattern; e++) {
        const int i = stepOf[p->patRow[e]], j = stepOf[p->patCol[e]];
        p->patPos[e] = i * nQ + j;
        p->patPosT[e] = j * nQ + i;
        p->patSrc[e] = p->patRow[e] * nQ + p->patCol[e];
    }
    return 0;
}

// Fills the record's pointer tables with addresses inside the record itself. It has to run before
// the kinematics, the right side or the Jacobians, which reach the coordinates through these
// tables. A record copied byte by byte to another place still points into the old one until it is
// bound again.
void Mbs_Bind(const tMbsDescr* d, void* m)
{
    double** qpp = rec<double*>(m, d->qppRef);
    double** qp = rec<double*>(m, d->qpRef);
    double** q = rec<double*>(m, d->qRef);
    for (int i = 0; i < d->nQ; i++) {
        q[i] = at(m, d->coord[i].q);
        qp[i] = at(m, d->coord[i].qp);
        qpp[i] = at(m, d->coord[i].qpp);
    }
    double* refRot = at(m, d->refRot);
    std::memcpy(refRot, Identity, sizeof Identity);
    for (int k = 0; k < d->nPoint; k++) {
        const int b = d->point[k].body;
        // A point on the reference uses the identity stored in the record. A point on a body uses
        // the rotation that kinBodies writes out, and so follows the last call made with out set.
        // A body whose rotation is not routed into the record leaves the pointer null.
        rec<tSuspMBS_Pnt>(m, d->point[k].pnt)->Tr2Fr0 =
            b == MBS_REF ? refRot : d->body[b].rotOut != MBS_NONE ? at(m, d->body[b].rotOut) : nullptr;
    }
}

namespace {

/* Every value of the record the kinematics of body b read (besides its parent's state), in a
 * fixed order; their number. */
int kinInputs(const tMbsDescr* d, void* m, double* const* q, double* const* qp, int b,
              double* in)
{
    // This list must match what kinBodies reads: a value used there but absent here would let a
    // body keep an outdated state after that value changed. The count must also fit
    // MBS_KIN_IN_MAX; a free joint with three turns and both joint points gives 6 + 3 + 6 + 3 = 18
    // values.
    const tMbsBodyDescr& bd = d->body[b];
    int n = 0;
    auto put3 = [&](const double* v) {
        in[n++] = v[0], in[n++] = v[1], in[n++] = v[2];
    };
    if (bd.joint == MBS_JOINT_FREE || bd.joint == MBS_JOINT_ROT) {
        for (int k = 0; k < bd.nRot; k++) {
            in[n++] = *qp[bd.rotCoord[k]];
            in[n++] = *q[bd.rotCoord[k]];
        }
    } else if (bd.turn == MBS_TURN_ANGLES) {
        in[n++] = *at(m, bd.turnOff);
        in[n++] = *at(m, bd.turnOff2);
    } else if (bd.turn == MBS_TURN_FRAME) {
        const double* F = at(m, bd.turnOff);
        for (int k = 0; k < 9; k++)
            in[n++] = F[k];
    }
    if (bd.jointOnParent != MBS_NONE)
        put3(at(m, bd.jointOnParent));
    if (bd.joint == MBS_JOINT_FREE) {
        for (int k = 0; k < 3; k++) {
            in[n++] = *q[bd.transCoord[k]];
            in[n++] = *qp[bd.transCoord[k]];
        }
    } else if (bd.joint == MBS_JOINT_SLIDE) {
        const double* u = at(m, bd.slideAxis);
        // The stride lets the axis be a column of a matrix stored by rows: stride 1 reads u[0],
        // u[1], u[2], and stride 3 reads u[0], u[3], u[6].
        in[n++] = u[0], in[n++] = u[bd.slideStride], in[n++] = u[2 * bd.slideStride];
        in[n++] = *q[bd.transCoord[0]];
        in[n++] = *qp[bd.transCoord[0]];
    } else if (bd.joint == MBS_JOINT_TRAVEL) {
        in[n++] = *at(m, bd.travel);
        in[n++] = *at(m, bd.travelRate);
        if (bd.travelAccel != MBS_NONE)
            in[n++] = *at(m, bd.travelAccel);
    }
    if (bd.jointOnBody != MBS_NONE)
        put3(at(m, bd.jointOnBody));
    return n;
}

/* The bodies' rotations, origins, velocities and partials into the workspace; with out set
 * also the rotations and origins the description routes into the record. A body keeps the
 * state of the last call when its inputs are the same bits and its parent kept its own (a
 * difference column of a Jacobian moves the bodies downstream of one coordinate only). */
void kinBodies(const tMbsDescr* d, const tMbsPlan* p, void* m, tMbsWork* w, bool out)
{
    double* const* q = rec<double*>(m, d->qRef);
    double* const* qp = rec<double*>(m, d->qpRef);
    // The stored inputs mean something for this description and plan only. With another pair,
    // every body is computed anew, whatever kinIn holds.
    const bool known = w->kinDescr == d && w->kinPlan == p;
    bool kept[MBS_NBODY_MAX];

    for (int b = 0; b < d->nBody; b++) {
        const tMbsBodyDescr& bd = d->body[b];
        const tMbsBodyState& P = bd.parent == MBS_REF ? RefState : w->body[bd.parent];
        tMbsBodyState& S = w->body[b];
        const int nPar = p->nOwnStart[b];

        double in[MBS_KIN_IN_MAX];
        const int nIn = kinInputs(d, m, q, qp, b, in);
        // A recomputed parent forces its children to follow, and ascending order means
        // kept[parent] is already decided. The comparison is of bits and not of values, so +0
        // against -0 counts as a change and a body is then recomputed without need, while a kept
        // state is exactly what a new computation would give.
        kept[b] = known && (bd.parent == MBS_REF || kept[bd.parent]) && w->kinN[b] == nIn
                  && std::memcmp(in, w->kinIn[b], sizeof(double) * nIn) == 0;
        // A kept body still writes its outputs: the last computation may have come from
        // Mbs_Jacobians, which calls with out false and leaves the record's copies as they were.
        if (kept[b]) {
            if (out && bd.rotOut != MBS_NONE)
                std::memcpy(at(m, bd.rotOut), S.R, sizeof S.R);
            if (out && bd.originOut != MBS_NONE)
                std::memcpy(at(m, bd.originOut), S.O, sizeof S.O);
            continue;
        }
        w->kinN[b] = nIn;
        std::memcpy(w->kinIn[b], in, sizeof(double) * nIn);

        /* Rotation, and the partial angular velocities of the own turns: the axis of a turn is
         * fixed in the frame reached by the turns before it. */
        std::memcpy(S.R, P.R, sizeof S.R);
        double omRel[3] = {0, 0, 0};           /* relative angular velocity so far */
        double alpha0[3] = {P.alpha0[0], P.alpha0[1], P.alpha0[2]};
        int nTrans = 0;
        if (bd.joint == MBS_JOINT_FREE)
            nTrans = 3;
        if (bd.joint == MBS_JOINT_SLIDE)
            nTrans = 1;
        if (bd.joint == MBS_JOINT_FREE || bd.joint == MBS_JOINT_ROT) {
            for (int k = 0; k < bd.nRot; k++) {
                const int c = bd.rotCoord[k];
                double* Wk = S.W[nPar + nTrans + k];
                // The axis is read before the turn is applied. Its own turn leaves that column
                // unchanged, but later turns move it, so reading it after the loop would give a
                // wrong direction.
                column(S.R, bd.rotAxis[k], Wk);
                const double rate = *qp[c];
                // om holds the parent's angular velocity and the turns before this one. It carries
                // the axis of this turn along, so om x (axis * rate) is the angular acceleration
                // that remains with every qpp zero. The turn's own rate is left out, being
                // parallel to the axis and adding nothing.
                double om[3] = {P.omega[0] + omRel[0], P.omega[1] + omRel[1],
                                P.omega[2] + omRel[2]};
                double Wr[3] = {Wk[0] * rate, Wk[1] * rate, Wk[2] * rate}, t[3];
                cross(om, Wr, t);
                for (int r = 0; r < 3; r++) {
                    alpha0[r] += t[r];
                    omRel[r] += Wr[r];
                }
                const double a = *q[c];
                double sa, ca;
                detmath::sincos(a, &sa, &ca);
                turnAbout(S.R, bd.rotAxis[k], sa, ca);
            }
        } else if (bd.turn == MBS_TURN_ANGLES) {
            // These angles set the orientation and nothing else: omRel and alpha0 are not touched,
            // so the body keeps the parent's angular velocity and gets no partial velocity from
            // them.
            const double a0 = *at(m, bd.turnOff), a1 = *at(m, bd.turnOff2);
            double s0, c0, s1, c1;
            detmath::sincos(a0, &s0, &c0);
            detmath::sincos(a1, &s1, &c1);
            turnAbout(S.R, bd.turnAxis[0], s0, c0);
            turnAbout(S.R, bd.turnAxis[1], s1, c1);
        } else if (bd.turn == MBS_TURN_FRAME) {
            // The turn applied is F times its own transpose. For an orthonormal F that is the
            // identity up to rounding, so the body then keeps the parent's orientation. The
            // product gets its own array because mulm must not write into an operand.
            const double* F = at(m, bd.turnOff);
            double FFt[9], Ft[9];
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    Ft[3 * r + c] = F[3 * c + r];
            mulm(F, Ft, FFt);
            mulm(P.R, FFt, S.R);
        }
        for (int r = 0; r < 3; r++) {
            S.omega[r] = P.omega[r] + omRel[r];
            S.alpha0[r] = alpha0[r];
        }

        /* The joint's translation s in parent axes and its rate. */
        double s[3] = {0, 0, 0}, sd[3] = {0, 0, 0}, sdd[3] = {0, 0, 0}, axes[3][3] = {};
        if (bd.jointOnParent != MBS_NONE) {
            const double* j = at(m, bd.jointOnParent);
            s[0] = j[0], s[1] = j[1], s[2] = j[2];
        }
        if (bd.joint == MBS_JOINT_FREE) {
            // The free joint translates along the parent's axes, so the partial velocities are the
            // columns of P.R, and q is added to the joint point in parent axes before the common
            // rotation below.
            for (int k = 0; k < 3; k++) {
                const int c = bd.transCoord[k];
                s[k] += *q[c];
                sd[k] = *qp[c];
                column(P.R, k, axes[k]);
            }
        } else if (bd.joint == MBS_JOINT_SLIDE) {
            const double* u = at(m, bd.slideAxis);
            // The slide axis is given in parent axes and used at the length it has: an axis of
            // length 2 moves the body two units per unit of q, and its partial velocity scales
            // alike.
            const double ux = u[0], uy = u[bd.slideStride], uz = u[2 * bd.slideStride];
            const double t = *q[bd.transCoord[0]], v = *qp[bd.transCoord[0]];
            s[0] += ux * t, s[1] += uy * t, s[2] += uz * t;
            sd[0] = ux * v, sd[1] = uy * v, sd[2] = uz * v;
            const double uv[3] = {ux, uy, uz};
            mulv(P.R, uv, axes[0]);
        } else if (bd.joint == MBS_JOINT_TRAVEL) {
            // The prescribed travel enters position, velocity and acceleration but no axes entry,
            // since nTrans stays 0: it moves the body without being a degree of freedom.
            s[bd.travelAxis] += *at(m, bd.travel);
            sd[bd.travelAxis] = *at(m, bd.travelRate);
            if (bd.travelAccel != MBS_NONE)
                sdd[bd.travelAxis] = *at(m, bd.travelAccel);
        }
        // r1 runs from the parent's origin to the joint and r2 from the body's own origin to the
        // same joint, both in reference axes. The body's origin is therefore P.O + r1 - r2: r1 =
        // (0, 0, 1) and r2 = (0, 0, 0.2) put it 0.8 above the parent's. A body without a joint
        // point has its origin at the joint.
        double r1[3], dr1[3], r2[3] = {0, 0, 0};
        mulv(P.R, s, r1);
        mulv(P.R, sd, dr1);
        if (bd.jointOnBody != MBS_NONE)
            mulv(S.R, at(m, bd.jointOnBody), r2);

        /* Origin, its velocity and its acceleration with every qpp zero. */
        double t1[3], t2[3], t3[3], t4[3];
        cross(P.omega, r1, t1);
        cross(S.omega, r2, t2);
        for (int r = 0; r < 3; r++) {
            S.O[r] = P.O[r] + r1[r] - r2[r];
            S.vO[r] = P.vO[r] + t1[r] + dr1[r] - t2[r];
        }
        // The acceleration with qpp zero is built term by term: the parent's a0, alpha x r1 and
        // omega x (omega x r1), then twice omega x dr1 for motion along a turning frame, less the
        // two matching terms of r2 with the body's own rates. t3 and t4 are reused along the way,
        // while t1 and t2 must keep their velocity products until the last of these steps.
        double a[3];
        cross(P.alpha0, r1, t3);
        cross(P.omega, t1, t4);
        for (int r = 0; r < 3; r++)
            a[r] = P.a0[r] + t3[r] + t4[r];
        cross(P.omega, dr1, t3);
        cross(S.alpha0, r2, t4);
        for (int r = 0; r < 3; r++)
            a[r] += 2.0 * t3[r] - t4[r];
        if (bd.joint == MBS_JOINT_TRAVEL) {
            /* the prescribed travel's own acceleration, along the parent's axis */
            mulv(P.R, sdd, t3);
            for (int r = 0; r < 3; r++)
                a[r] += t3[r];
        }
        cross(S.omega, t2, t3);
        for (int r = 0; r < 3; r++)
            S.a0[r] = a[r] - t3[r];

        /* Partial velocities: the parent's chain carried over, then the own coordinates. */
        for (int k = 0; k < nPar; k++) {
            // A coordinate further up the chain turns parent and body as one, so the body's origin
            // gets the parent's partial velocity plus W x r1 - W x r2, and W itself is copied
            // unchanged. That exact copy makes shared turns cancel to zero in the relative terms
            // of a bushing.
            cross(P.W[k], r1, t1);
            cross(P.W[k], r2, t2);
            for (int r = 0; r < 3; r++) {
                S.W[k][r] = P.W[k][r];
                S.V[k][r] = P.V[k][r] + t1[r] - t2[r];
            }
        }
        for (int k = 0; k < nTrans; k++)
            for (int r = 0; r < 3; r++) {
                S.V[nPar + k][r] = axes[k][r];
                // The workspace keeps its contents between calls, so the zero angular part of a
                // translation has to be written out.
                S.W[nPar + k][r] = 0.0;
            }
        for (int k = nPar + nTrans; k < p->chainN[b]; k++) {
            // An own turn leaves the joint point at rest, so the origin swings around it: its
            // partial velocity is -W x r2. The W entries were filled by the turn loop above.
            cross(S.W[k], r2, t2);
            for (int r = 0; r < 3; r++)
                S.V[k][r] = -t2[r];
        }

        if (out && bd.rotOut != MBS_NONE)
            std::memcpy(at(m, bd.rotOut), S.R, sizeof S.R);
        if (out && bd.originOut != MBS_NONE)
            std::memcpy(at(m, bd.originOut), S.O, sizeof S.O);
    }
    // Recorded after the last body, when each state and its stored inputs belong to this
    // description and plan.
    w->kinDescr = d;
    w->kinPlan = p;
}

/* Position and velocity of an attachment point from the workspace (reference axes). */
void pointState(const tMbsWork* w, int b, const tSuspMBS_Pnt* pt, double pos[3], double vel[3])
{
    if (b < 0) {
        for (int c = 0; c < 3; c++)
            pos[c] = pt->pDesign[c], vel[c] = 0.0;
        return;
    }
    const tMbsBodyState& S = w->body[b];
    double r[3], wr[3];
    mulv(S.R, pt->pDesign, r);
    cross(S.omega, r, wr);
    for (int c = 0; c < 3; c++) {
        pos[c] = S.O[c] + r[c];
        vel[c] = S.vO[c] + wr[c];
    }
}

} // namespace

// Must run before Mbs_Dyn, which reads the body states from the workspace and does not compute
// them. Besides the states it writes the position and velocity of every attachment point into the
// record, for the users of t_0 and v_0.
void Mbs_Kin(const tMbsDescr* d, const tMbsPlan* p, void* m, tMbsWork* w)
{
    kinBodies(d, p, m, w, true);
    for (int k = 0; k < d->nPoint; k++) {
        tSuspMBS_Pnt* pt = rec<tSuspMBS_Pnt>(m, d->point[k].pnt);
        const int b = d->point[k].body;
        if (b == MBS_REF) {
            std::memcpy(pt->t_0, pt->pDesign, sizeof pt->t_0);
            std::memset(pt->v_0, 0, sizeof pt->v_0);
            continue;
        }
        const tMbsBodyState& S = w->body[b];
        double r[3], wr[3];
        mulv(S.R, pt->pDesign, r);
        cross(S.omega, r, wr);
        for (int c = 0; c < 3; c++) {
            pt->t_0[c] = S.O[c] + r[c];
            pt->v_0[c] = S.vO[c] + wr[c];
        }
    }
    if (d->shortLever != MBS_NONE)
        Mbs_ShortLeverKin(d, p, m, w);
}

namespace {

/* f at the point r (reference axes, from the origin) of body b into its resultants. */
void addForce(tMbsWork* w, int b, const double f[3], const double r[3], double sign)
{
    // The reference does not move, so a load on it has no effect and is dropped. Callers can apply
    // both sides of a force pair without testing which side is the reference.
    if (b < 0)
        return;
    double rxf[3];
    // Forces are gathered at the body's origin, so each one brings the moment r x f about it. One
    // projection per body then serves any number of loads.
    cross(r, f, rxf);
    for (int c = 0; c < 3; c++) {
        w->F[b][c] += sign * f[c];
        w->Mo[b][c] += sign * rxf[c];
    }
}

void addTorque(tMbsWork* w, int b, const double t[3], double sign)
{
    if (b < 0)
        return;
    for (int c = 0; c < 3; c++)
        w->Mo[b][c] += sign * t[c];
}

void leverOf(const tMbsWork* w, int b, const tSuspMBS_Pnt* pt, double r[3])
{
    // Without a point the force acts at the body's origin and has no moment.
    if (b < 0 || !pt) {
        r[0] = r[1] = r[2] = 0.0;
        return;
    }
    mulv(w->body[b].R, pt->pDesign, r);
}

} // namespace

namespace {

/* every v and every dQdq on the pattern finite (with SSE2: all of dQdq), and no b a negative zero
 * or NaN (see Mbs_Dyn's implicit terms) */
bool implicitTermsVanish(const tMbsPlan* p, int nQ, const double* v, const double* b,
                         const double* dQdq)
{
    // A step in which some b is -0 goes through the full loop: adding +0 would turn it into +0,
    // and leaving the loop out would give other bits.
    for (int i = 0; i < nQ; i++)
        if (!std::isfinite(v[i]) || std::isnan(b[i]) || (b[i] == 0.0 && std::signbit(b[i])))
            return false;
#if defined(__SSE2__)
    /* 0·x is NaN for an infinity or a NaN and the sum keeps it: the whole block in pairs, which
     * is cheaper than the pattern's scattered entries */
    (void)p;
    const int nn = nQ * nQ;
    // Each lane gathers zeros as long as every entry is finite, and one infinity or NaN makes the
    // sum NaN for good. This needs strict floating-point arithmetic, as a build that simplifies x
    // * 0 to 0 would answer true every time. Entries outside the pattern count too; a non-finite
    // one there merely sends the caller through its full loop.
    const __m128d zero = _mm_setzero_pd();
    __m128d s0 = zero, s1 = zero;
    int k = 0;
    for (; k + 4 <= nn; k += 4) {
        s0 = _mm_add_pd(s0, _mm_mul_pd(_mm_loadu_pd(dQdq + k), zero));
        s1 = _mm_add_pd(s1, _mm_mul_pd(_mm_loadu_pd(dQdq + k + 2), zero));
    }
    double rest = 0.0;
    // The entries left after the groups of four: nQ = 3 gives 9 entries, two passes of four and
    // one here.
    for (; k < nn; k++)
        rest += dQdq[k] * 0.0;
    const __m128d s = _mm_add_pd(s0, s1);
    return !std::isnan(_mm_cvtsd_f64(s) + _mm_cvtsd_f64(_mm_unpackhi_pd(s, s)) + rest);
#else
    /* the exponent bits all set: an infinity or a NaN */
    constexpr uint64_t kExp = 0x7ff0000000000000ull;
    unsigned bad = 0;
    for (int e = 0; e < p->nPattern; e++) {
        uint64_t u;
        std::memcpy(&u, &dQdq[p->patRow[e] * nQ + p->patCol[e]], sizeof u);
        bad |= (u & kExp) == kExp;
    }
    return bad == 0;
#endif
}

} // namespace

// Assembles and solves (M - c²·dQdq - c·dQdqp) qpp = Q + c·dQdq·qp with c = theta * h, where the
// loads are linearised at q + c(qp + c qpp) and qp + c qpp. With h = 0.001 and theta = 0.5, c is
// 0.0005. It uses the Jacobians as they stand in the record. With rhsOnly set, B alone is updated
// and A and the accelerations stay as they were.
void Mbs_Dyn(const tMbsDescr* d, const tMbsPlan* p, void* m, tMbsWork* w, double h, double theta)
{
    const int nQ = d->nQ;
    const double c = theta * h;
    double* A = at(m, d->A);
    double* B = at(m, d->B);
    const double* dQdq = at(m, d->dQdq);
    const double* dQdqp = at(m, d->dQdqp);
    double* const* qp = rec<double*>(m, d->qpRef);
    double** qpp = rec<double*>(m, d->qppRef);
    const bool rhsOnly = w->rhsOnly != 0;

    /* the right side alone leaves A to the next full evaluation, which clears it first */
    if (!rhsOnly)
        for (int e = 0; e < p->nPattern; e++)
            A[p->patRow[e] * nQ + p->patCol[e]] = 0.0;
    for (int i = 0; i < nQ; i++)
        w->Q[i] = 0.0;
    std::memset(w->F, 0, sizeof w->F);
    std::memset(w->Mo, 0, sizeof w->Mo);

    /* Bodies: mass part of A; weights and velocity-product inertia forces into the resultants,
     * which are projected on the partial velocities once every load is in. */
    for (int b = 0; b < d->nBody; b++) {
        const tMbsBodyDescr& bd = d->body[b];
        if (bd.mass == MBS_NONE || !bd.massMask)
            continue;
        const tMassBody* mb = reinterpret_cast<const tMassBody*>(at(m, bd.mass));
        const tMbsBodyState& S = w->body[b];
        const int n = p->chainN[b];
        // A term whose bit is missing from massMask is taken as zero here, both in the mass matrix
        // and in the velocity products. The weight below reads mb->mass directly and depends on
        // its own bit, so a body can have weight without inertia.
        const double mass = bd.massMask & MBS_M_MASS ? mb->mass : 0.0;
        const double I[3] = {bd.massMask & MBS_M_IXX ? mb->I[0][0] : 0.0,
                             bd.massMask & MBS_M_IYY ? mb->I[1][1] : 0.0,
                             bd.massMask & MBS_M_IZZ ? mb->I[2][2] : 0.0};
        if (!rhsOnly) {
            // The partial angular velocities go into body axes, where the inertia is constant and
            // its diagonal suffices for the products below. In reference axes a full tensor would
            // have to be turned at each evaluation.
            double WB[MBS_CHAIN_MAX][3];
            for (int k = 0; k < n; k++)
                mulTv(S.R, S.W[k], WB[k]);
            for (int k = p->pairStart[b]; k < p->pairStart[b + 1]; k++) {
                const int a = p->pairA[k], e = p->pairB[k];
                A[p->pairIdx[k]] += mass * dot(S.V[a], S.V[e]) + I[0] * WB[a][0] * WB[e][0] +
                                    I[1] * WB[a][1] * WB[e][1] + I[2] * WB[a][2] * WB[e][2];
            }
        }
        if (bd.massMask & MBS_M_WEIGHT)
            w->F[b][2] -= d->gravity * mb->mass;
        if (bd.massMask & MBS_M_VELPROD) {
            // The torque needed with every qpp zero, I·alpha0 + omega x (I·omega), is formed in
            // body axes and turned back to reference axes, where Mo is gathered. Force and torque
            // enter with a minus sign because they stand on the right side of the equations.
            double om[3], al[3], Iom[3], gyro[3];
            mulTv(S.R, S.omega, om);
            mulTv(S.R, S.alpha0, al);
            for (int r = 0; r < 3; r++)
                Iom[r] = I[r] * om[r];
            cross(om, Iom, gyro);
            double tq[3], tq0[3];
            for (int r = 0; r < 3; r++)
                tq[r] = I[r] * al[r] + gyro[r];
            mulv(S.R, tq, tq0);
            for (int r = 0; r < 3; r++) {
                w->F[b][r] -= mass * S.a0[r];
                w->Mo[b][r] -= tq0[r];
            }
        }
    }

    /* Applied loads. */
    for (int k = 0; k < d->nLoad; k++) {
        const tMbsLoadDescr& ld = d->load[k];
        const double* src = at(m, ld.src);
        const tSuspMBS_Pnt* pt = ld.point == MBS_NONE ? nullptr : rec<tSuspMBS_Pnt>(m, ld.point);
        double r[3];
        switch (ld.kind) {
        case MBS_LOAD_FORCE:
            leverOf(w, ld.body, pt, r);
            addForce(w, ld.body, src, r, ld.sign);
            break;
        case MBS_LOAD_FORCE_Z: {
            const double f[3] = {0.0, 0.0, *src};
            leverOf(w, ld.body, pt, r);
            addForce(w, ld.body, f, r, ld.sign);
            break;
        }
        case MBS_LOAD_TORQUE:
            addTorque(w, ld.body, src, ld.sign);
            break;
        case MBS_LOAD_GEN:
            // A generalised load goes straight to its coordinate and skips the projection over the
            // bodies.
            w->Q[ld.coord] += ld.sign * *src;
            break;
        case MBS_LOAD_TORQUE_Y: {
            const double t[3] = {0.0, *src, 0.0};
            addTorque(w, ld.body, t, ld.sign);
            break;
        }
        case MBS_LOAD_FORCE_XY: {
            const double f[3] = {src[0], src[1], 0.0};
            leverOf(w, ld.body, pt, r);
            addForce(w, ld.body, f, r, ld.sign);
            break;
        }
        case MBS_LOAD_JOINT_TORQUE: {
            // The body's rotation is needed for this load, so a negative index has to leave before
            // it is used. The torque is given in body axes and acts in the opposite sense on the
            // parent; if that is the reference, addTorque drops it.
            if (ld.body < 0)
                break;
            double t0[3];
            mulv(w->body[ld.body].R, src, t0);
            addTorque(w, ld.body, t0, ld.sign);
            addTorque(w, d->body[ld.body].parent, t0, -ld.sign);
            break;
        }
        }
    }
    for (int k = 0; k < d->nBush; k++) {
        const tMbsBushDescr& bu = d->bush[k];
        const tSuspMBS_Bush* bs = rec<tSuspMBS_Bush>(m, bu.bush);
        const double* R1 = bu.body1 == MBS_REF ? Identity : w->body[bu.body1].R;
        double W[9], f[3], t[3], r[3];
        // W takes bushing axes to reference axes by way of body 1, on which the bushing frame
        // sits. Force and torque act with plus on body 2 and minus on body 1, each force at its
        // own attachment point, so the lever is worked out twice.
        mulm(R1, bs->TrFrBush2Bdy, W);
        mulv(W, bu.frc == MBS_NONE ? bs->Frc : at(m, bu.frc), f);
        mulv(W, bu.trq == MBS_NONE ? bs->Trq : at(m, bu.trq), t);
        leverOf(w, bu.body2, rec<tSuspMBS_Pnt>(m, bu.point2), r);
        addForce(w, bu.body2, f, r, 1.0);
        addTorque(w, bu.body2, t, 1.0);
        leverOf(w, bu.body1, rec<tSuspMBS_Pnt>(m, bu.point1), r);
        addForce(w, bu.body1, f, r, -1.0);
        addTorque(w, bu.body1, t, -1.0);
    }

    // Every load must be in F and Mo by now. Each coordinate of the chain receives F·V + Mo·W, the
    // power of the resultants at a unit rate of that coordinate. Bodies without mass are included,
    // since loads may act on them.
    for (int b = 0; b < d->nBody; b++) {
        const tMbsBodyState& S = w->body[b];
        for (int k = 0; k < p->chainN[b]; k++)
            w->Q[p->chain[b][k]] += dot(w->F[b], S.V[k]) + dot(w->Mo[b], S.W[k]);
    }
    // Has to come before the copy of w->Q into b below; anything added to Q after that copy would
    // not reach B.
    if (d->shortLever != MBS_NONE)
        Mbs_ShortLeverDyn(d, p, m, w);

    /* The implicit terms on the pattern. */
    /* locals: the compiler need not reload through the record's pointers after each store */
    double v[MBS_NQ_MAX], b[MBS_NQ_MAX];
    for (int i = 0; i < nQ; i++) {
        v[i] = *qp[i];
        b[i] = w->Q[i];
    }
    /* With c zero (a static step) and A not wanted, each term of B is a zero, and adding a zero
     * leaves a non-zero and +0 as they are: the loop is left out where that is certain, i.e.
     * every rate and every dQdq finite (else 0·x is NaN) and no b -0 (which a +0 term turns to
     * +0) or NaN. */
    if (!(rhsOnly && c == 0.0 && implicitTermsVanish(p, nQ, v, b, dQdq))) {
        for (int e = 0; e < p->nPattern; e++) {
            const int i = p->patRow[e], j = p->patCol[e], ij = i * nQ + j;
            if (!rhsOnly)
                A[ij] -= c * (c * dQdq[ij] + dQdqp[ij]);
            // Each off-diagonal entry is stored once and serves two rows: (i, j) acts with v[j] on
            // row i and with v[i] on row j. On the diagonal the second term would count the entry
            // twice, so it is left out.
            b[i] += c * dQdq[ij] * v[j];
            if (i != j)
                b[j] += c * dQdq[ij] * v[i];
        }
    }
    for (int i = 0; i < nQ; i++)
        B[i] = b[i];
    if (rhsOnly)
        return;

    Mbs_Solve(p, A, B, w, w->x);
    for (int i = 0; i < nQ; i++)
        *qpp[i] = w->x[i];
}

namespace {

/* ∂J/∂q_j of coordinate i for a point at r (reference axes, from the origin) of a body with
 * state S, i and j at chain places ia, ja: the coordinate applied later gives the partial
 * velocity, which the earlier one turns rigidly, so H = W_early × J_late (symmetric). */
void pointHessian(const tMbsBodyState& S, int ia, int ja, const double r[3], double out[3])
{
    // Chain place gives the order in which the joints apply: the lower place is the earlier
    // coordinate. Its turn carries everything after it, including the partial velocity of the
    // later one, so swapping ia and ja gives the same result.
    const int e = ia < ja ? ia : ja, l = ia < ja ? ja : ia;
    double wr[3], Jl[3];
    cross(S.W[l], r, wr);
    for (int c = 0; c < 3; c++)
        Jl[c] = S.V[l][c] + wr[c];
    cross(S.W[e], Jl, out);
}

int chainPlace(const tMbsPlan* p, int b, int q)
{
    // -1 means that the coordinate does not move the body; for the reference that holds for each
    // coordinate. Callers skip the body's term in that case.
    if (b < 0)
        return -1;
    for (int a = 0; a < p->chainN[b]; a++)
        if (p->chain[b][a] == q)
            return a;
    return -1;
}

/* The full law's addition f·∂J_b,i/∂q_j to the lower triangle, J_b,i = Wᵀ·rel_i: the change of
 * the relative partial velocity (F·H) and the turning of the bushing frame with body 1
 * (∂Wᵀ/∂q_j·x = −Wᵀ·(ω1_j × x)). f is the law without free length. */
void fullLawTerms(const tMbsDescr* d, const tMbsPlan* p, const tMbsWork* w, const tMbsBushDescr& bu,
                  const tSuspMBS_Pnt* p1, const tSuspMBS_Pnt* p2, const double W[9],
                  const double cs[3], const double k[3], const double dPos[3],
                  const double dVel[3], const double (*rel)[3], const bool* inS, double* dQdq)
{
    const int nQ = d->nQ;
    double tp[3], tv[3], f[3], F[3];
    mulTv(W, dPos, tp);
    mulTv(W, dVel, tv);
    for (int c = 0; c < 3; c++)
        f[c] = -cs[c] * tp[c] - k[c] * tv[c];
    // The force is turned into reference axes once, so each pair below needs just a dot product
    // there and no rotation of its own change vector.
    mulv(W, f, F);
    double r1[3] = {0, 0, 0}, r2[3] = {0, 0, 0};
    if (bu.body1 >= 0)
        mulv(w->body[bu.body1].R, p1->pDesign, r1);
    if (bu.body2 >= 0)
        mulv(w->body[bu.body2].R, p2->pDesign, r2);
    for (int e = 0; e < p->nPattern; e++) {
        const int i = p->patRow[e], j = p->patCol[e];
        if (!inS[i] || !inS[j])
            continue;
        double h[3] = {0, 0, 0}, t[3];
        const int b2i = chainPlace(p, bu.body2, i), b2j = chainPlace(p, bu.body2, j);
        if (b2i >= 0 && b2j >= 0) {
            pointHessian(w->body[bu.body2], b2i, b2j, r2, t);
            for (int c = 0; c < 3; c++)
                h[c] += t[c];
        }
        const int b1i = chainPlace(p, bu.body1, i), b1j = chainPlace(p, bu.body1, j);
        if (b1i >= 0 && b1j >= 0) {
            pointHessian(w->body[bu.body1], b1i, b1j, r1, t);
            for (int c = 0; c < 3; c++)
                h[c] -= t[c];
        }
        // This term needs j in body 1's chain but not i: the bushing frame turns with j, and
        // rel[i] may come from body 2 alone.
        if (b1j >= 0) {
            cross(w->body[bu.body1].W[b1j], rel[i], t);
            for (int c = 0; c < 3; c++)
                h[c] -= t[c];
        }
        dQdq[i * nQ + j] += dot(F, h);
    }
}

} // namespace

namespace {

/* The bushing's torque, Trq = −cT·r − kT·ṙ in bushing axes with r the turn of body 2 against
 * body 1 (small: r ≈ Jr·Δq), projected on the coordinates through Jr_i = Wᵀ·(ω2_i − ω1_i):
 * the frozen law's −Σ cT Jr_i Jr_j and −Σ kT Jr_i Jr_j on the pattern. */
void rotTerms(const tMbsPlan* p, const tMbsWork* w, const tMbsBushDescr& bu, const tSuspMBS_Bush* bs,
              const double W[9], int nQ, double* dQdq, double* dQdqp)
{
    double rel[MBS_NQ_MAX][3], Jr[MBS_NQ_MAX][3];
    bool inS[MBS_NQ_MAX];
    for (int i = 0; i < nQ; i++) {
        inS[i] = false;
        rel[i][0] = rel[i][1] = rel[i][2] = 0.0;
    }
    // Relative partial angular velocity, body 2 less body 1. A coordinate above both bodies has
    // the same W in each, so its difference is exactly zero and it adds no stiffness.
    auto addBody = [&](int b, double sign) {
        if (b < 0)
            return;
        const tMbsBodyState& S = w->body[b];
        for (int a = 0; a < p->chainN[b]; a++) {
            const int q = p->chain[b][a];
            for (int c = 0; c < 3; c++)
                rel[q][c] += sign * S.W[a][c];
            inS[q] = true;
        }
    };
    addBody(bu.body2, 1.0);
    addBody(bu.body1, -1.0);
    for (int i = 0; i < nQ; i++)
        if (inS[i])
            mulTv(W, rel[i], Jr[i]);
    for (int e = 0; e < p->nPattern; e++) {
        const int i = p->patRow[e], j = p->patCol[e];
        // Jr is filled for the coordinates of the footprint and no others, so the rest must be
        // skipped before it is read.
        if (!inS[i] || !inS[j])
            continue;
        double kc = 0.0, kd = 0.0;
        for (int c = 0; c < 3; c++) {
            kc += bs->cT[c] * Jr[i][c] * Jr[j][c];
            kd += bs->kT[c] * Jr[i][c] * Jr[j][c];
        }
        dQdq[i * nQ + j] -= kc;
        dQdqp[i * nQ + j] -= kd;
    }
}

} // namespace

// Refreshes the workspace by itself and so can be called on a record whose coordinates were just
// changed, without Mbs_Kin. It leaves the routed rotations and origins and the points' t_0 and v_0
// alone. The result is the lower triangle on the pattern, which Mbs_Dyn reads for both rows.
void Mbs_Jacobians(const tMbsDescr* d, const tMbsPlan* p, void* m, tMbsWork* w)
{
    const int nQ = d->nQ;
    double* dQdq = at(m, d->dQdq);
    double* dQdqp = at(m, d->dQdqp);
    double* const* qp = rec<double*>(m, d->qpRef);
    kinBodies(d, p, m, w, false);
    for (int e = 0; e < p->nPattern; e++)
        dQdq[p->patRow[e] * nQ + p->patCol[e]] = dQdqp[p->patRow[e] * nQ + p->patCol[e]] = 0.0;

    for (int k = 0; k < d->nBush; k++) {
        const tMbsBushDescr& bu = d->bush[k];
        /* the copy the switch does not hand the bushing to */
        if (bu.weight != MBS_NONE && ((*rec<int>(m, bu.weight) != 0) != (bu.weightOn != 0)))
            continue;
        const tSuspMBS_Bush* bs = rec<tSuspMBS_Bush>(m, bu.bush);
        const tSuspMBS_Pnt* p1 = rec<tSuspMBS_Pnt>(m, bu.point1);
        const tSuspMBS_Pnt* p2 = rec<tSuspMBS_Pnt>(m, bu.point2);
        const double* R1 = bu.body1 == MBS_REF ? Identity : w->body[bu.body1].R;
        double W[9];
        mulm(R1, bs->TrFrBush2Bdy, W);

        /* the relative partial velocity of the two points per coordinate */
        double rel[MBS_NQ_MAX][3];
        bool inS[MBS_NQ_MAX];
        for (int i = 0; i < nQ; i++) {
            inS[i] = false;
            rel[i][0] = rel[i][1] = rel[i][2] = 0.0;
        }
        // The partial velocity of a point is V + W x r, with r the lever in reference axes. Both
        // bodies add into one table indexed by coordinate, so shared coordinates keep the
        // difference between the two points, and inS marks the footprint that later steps must
        // respect.
        auto addPoint = [&](int b, const tSuspMBS_Pnt* pt, double sign) {
            if (b < 0)
                return;
            const tMbsBodyState& S = w->body[b];
            double r[3];
            mulv(S.R, pt->pDesign, r);
            for (int a = 0; a < p->chainN[b]; a++) {
                const int q = p->chain[b][a];
                double wr[3];
                cross(S.W[a], r, wr);
                for (int c = 0; c < 3; c++)
                    rel[q][c] += sign * (S.V[a][c] + wr[c]);
                inS[q] = true;
            }
        };
        addPoint(bu.body2, p2, 1.0);
        addPoint(bu.body1, p1, -1.0);

        double dPos[3], dVel[3], x1[3], v1[3], x2[3], v2[3];
        pointState(w, bu.body1, p1, x1, v1);
        pointState(w, bu.body2, p2, x2, v2);
        for (int c = 0; c < 3; c++) {
            dPos[c] = x2[c] - x1[c];
            dVel[c] = v2[c] - v1[c];
        }
        // Dir[].c multiplies the displacement and k the relative velocity, one value per bushing
        // axis.
        const double cs[3] = {bs->Dir[0].c, bs->Dir[1].c, bs->Dir[2].c};
        /* J and ∂f/∂q per coordinate of the footprint */
        double J[MBS_NQ_MAX][3], df[MBS_NQ_MAX][3];
        for (int i = 0; i < nQ; i++)
            if (inS[i]) {
                mulTv(W, rel[i], J[i]);
                for (int c = 0; c < 3; c++)
                    df[i][c] = -cs[c] * J[i][c];
            }
        /* the relative velocity's change with q_j at fixed velocities: with the chain in the
         * order the joints apply, ∂V_i/∂q_j = W_j × V_i and ∂W_i/∂q_j = W_j × W_i when q_j
         * comes before q_i, else W_i × V_j and 0; the lever turns by W_j × r */
        double dvq[MBS_NQ_MAX][3];
        for (int i = 0; i < nQ; i++)
            dvq[i][0] = dvq[i][1] = dvq[i][2] = 0.0;
        auto addRate = [&](int b, const tSuspMBS_Pnt* pt, double sign) {
            if (b < 0)
                return;
            const tMbsBodyState& S = w->body[b];
            double r[3];
            mulv(S.R, pt->pDesign, r);
            const int n = p->chainN[b];
            for (int ia = 0; ia < n; ia++) {
                // Every term of this coordinate is multiplied by its rate, so at rest the inner
                // loop can be left out.
                const double qpi = *qp[p->chain[b][ia]];
                if (qpi == 0.0)
                    continue;
                for (int ja = 0; ja < n; ja++) {
                    double dV[3], dW[3] = {0.0, 0.0, 0.0}, wr[3], t1[3], t2[3];
                    if (ja < ia) {
                        cross(S.W[ja], S.V[ia], dV);
                        cross(S.W[ja], S.W[ia], dW);
                    } else {
                        cross(S.W[ia], S.V[ja], dV);
                    }
                    cross(S.W[ja], r, wr);
                    cross(S.W[ia], wr, t1);
                    cross(dW, r, t2);
                    // The sum runs over i, the coordinate whose rate is taken, and is stored under
                    // j, the coordinate being varied.
                    double* o = dvq[p->chain[b][ja]];
                    for (int c = 0; c < 3; c++)
                        o[c] += sign * qpi * (dV[c] + t2[c] + t1[c]);
                }
            }
        };
        /* a prescribed travel's rate along its parent's axis turns with the coordinates
         * before it: ∂(rate·R_parent·e)/∂q_j = W_j × (rate·R_parent·e) */
        auto addTravelRate = [&](int b, double sign) {
            // Climbs from the body to the reference, because each prescribed travel on the way
            // adds to the body's velocity. A travel mounted on the reference is skipped: its axis
            // does not turn with any coordinate.
            for (int a = b; a >= 0; a = d->body[a].parent) {
                const tMbsBodyDescr& ad = d->body[a];
                if (ad.joint != MBS_JOINT_TRAVEL || ad.parent < 0)
                    continue;
                const tMbsBodyState& P = w->body[ad.parent];
                const double rate = *at(m, ad.travelRate);
                double vt[3];
                column(P.R, ad.travelAxis, vt);
                for (int c = 0; c < 3; c++)
                    vt[c] *= rate;
                for (int ja = 0; ja < p->chainN[ad.parent]; ja++) {
                    double t[3];
                    // W is read from body b although ja counts the places of the travel's parent.
                    // That is valid because a chain begins with the chains of its ancestors, and W
                    // is handed down unchanged.
                    cross(w->body[b].W[ja], vt, t);
                    double* o = dvq[p->chain[b][ja]];
                    for (int c = 0; c < 3; c++)
                        o[c] += sign * t[c];
                }
            }
        };
        addRate(bu.body2, p2, 1.0);
        addRate(bu.body1, p1, -1.0);
        if (bu.body2 >= 0)
            addTravelRate(bu.body2, 1.0);
        if (bu.body1 >= 0)
            addTravelRate(bu.body1, -1.0);
        // Placed where dvq is complete and has not yet been turned into df, so it works on the sum
        // of all the rate terms.
        if (d->bushSmallDisp)
            Mbs_SmallDispRates(d, p, m, w, bu, W, rel, J, dVel, dvq);
        for (int j = 0; j < nQ; j++)
            if (inS[j]) {
                double t[3];
                mulTv(W, dvq[j], t);
                for (int c = 0; c < 3; c++)
                    df[j][c] -= bs->k[c] * t[c];
            }
        /* the bushing frame turns with body 1: ∂Wᵀ/∂q_j·x = −Wᵀ·(ω_j × x) */
        if (bu.body1 >= 0) {
            const tMbsBodyState& S = w->body[bu.body1];
            for (int a = 0; a < p->chainN[bu.body1]; a++) {
                const int j = p->chain[bu.body1][a];
                double wd[3], wv[3], td[3], tv[3];
                cross(S.W[a], dPos, wd);
                cross(S.W[a], dVel, wv);
                mulTv(W, wd, td);
                mulTv(W, wv, tv);
                // The sign is plus because two minus signs meet: the law is -c·x - k·v, and the
                // derivative of the transposed frame brings another.
                for (int c = 0; c < 3; c++)
                    df[j][c] += cs[c] * td[c] + bs->k[c] * tv[c];
            }
        }
        if (d->bushLaw == MBS_BUSH_FULL)
            fullLawTerms(d, p, w, bu, p1, p2, W, cs, bs->k, dPos, dVel, rel, inS, dQdq);
        if (d->bushLaw == MBS_BUSH_FULL && d->bushSmallDisp)
            Mbs_SmallDispForce(d, p, m, w, bu, W, cs, bs->k, dPos, dVel, dQdq);
        for (int e = 0; e < p->nPattern; e++) {
            const int i = p->patRow[e], j = p->patCol[e];
            if (!inS[i] || !inS[j])
                continue;
            const int ij = i * nQ + j;
            dQdq[ij] += dot(J[i], df[j]);
            // J·diag(k)·J, subtracted because the damping force opposes the velocity. It needs no
            // frame or lever derivative, as those depend on position.
            dQdqp[ij] -= bs->k[0] * J[i][0] * J[j][0] + bs->k[1] * J[i][1] * J[j][1] +
                         bs->k[2] * J[i][2] * J[j][2];
        }
        if (d->bushRot && bs->WithRot)
            rotTerms(p, w, bu, bs, W, nQ, dQdq, dQdqp);
    }
    if (d->nHinge > 0)
        Mbs_Hinges(d, m);
}

double Mbs_Coef(const tMbsPlan* p, const double* tab, int i, int j)
{
    // The tables hold the lower triangle, so a request above the diagonal is swapped: (0, 2) reads
    // row 2, column 0.
    if (i < j) {
        const int t = i;
        i = j;
        j = t;
    }
    // After the swap j is the smaller index and i the larger, so these two comparisons cover the
    // range of both. Places off the pattern are not kept up by the evaluator, so they are answered
    // with 0 and not read.
    if (j < 0 || i >= p->nQ || !p->inPattern[i][j])
        return 0.0;
    return tab[i * p->nQ + j];
}

namespace {

/* dst -= l·src over n places of two different rows */
inline void subScaled(double* __restrict dst, const double* __restrict src, double l, int n)
{
    // The __restrict promise lets the compiler use vector operations, and it holds because a pivot
    // row is not among its own later neighbours.
    for (int j = 0; j < n; j++)
        dst[j] -= l * src[j];
}
/* the same for two rows at once: each pivot-row value loaded once */
inline void subScaled2(double* __restrict d1, double* __restrict d2, const double* __restrict src,
                       double l1, double l2, int n)
{
    for (int j = 0; j < n; j++) {
        const double v = src[j];
        d1[j] -= l1 * v;
        d2[j] -= l2 * v;
    }
}

} // namespace

void Mbs_SolveTwoCopies(const tMbsPlan* p, const double* A, const double* B, double* a,
                        double* z, double* x)
{
    /* a and z in elimination order: a pivot's later neighbours then lie in a few runs of
     * consecutive places, which the updates sweep without index lookups */
    const int nQ = p->nQ;
    // From here rows and columns count elimination steps, not coordinates. a and z are work arrays
    // that get overwritten; A and B stay as they are.
    Mbs_LoadTwoCopies(p, A, a);
    /* z first holds B less the terms of the pivots before: they arrive in elimination order */
    for (int s = 0; s < nQ; s++)
        z[s] = B[p->elim[s]];
    double l[MBS_NQ_MAX];
    for (int s = 0; s < nQ; s++) {
        const int n = p->nN[s], nRun = p->nRun[s];
        const int* pN = p->pN[s];
        const uint8_t* runPos = p->runPos[s];
        const uint8_t* runLen = p->runLen[s];
        double* rowk = a + s * nQ;
        // The plan refuses a dividing pivot that has later neighbours, so skipping the reduction
        // here loses nothing.
        if (p->divides[s]) {
            /* no later neighbour: the pivot serves once, as the divisor of z(k) */
            z[s] = z[s] / rowk[s];
            continue;
        }
        const double r = 1.0 / rowk[s];
        z[s] = z[s] * r;
        /* the multipliers from the row copies; the pivot row stays unscaled */
        for (int t = 0; t < n; t++)
            l[t] = r * a[pN[t] * nQ + s];
        // Rows are taken in pairs with a single one left over when n is odd: n = 5 gives two pairs
        // and one row. The multipliers were all read beforehand, and the updates sweep the columns
        // of later neighbours only, so column s is not disturbed.
        int t = 0;
        for (; t + 1 < n; t += 2) {
            double* ri = a + pN[t] * nQ;
            double* rj = a + pN[t + 1] * nQ;
            for (int g = 0; g < nRun; g++)
                subScaled2(ri + runPos[g], rj + runPos[g], rowk + runPos[g], l[t], l[t + 1],
                           runLen[g]);
        }
        for (; t < n; t++) {
            double* ri = a + pN[t] * nQ;
            for (int g = 0; g < nRun; g++)
                subScaled(ri + runPos[g], rowk + runPos[g], l[t], runLen[g]);
        }
        /* the forward terms of k over its unscaled pivot row, z(k) being final */
        const double zk = z[s];
        // The unscaled row goes with the z already divided by the pivot, the same product as
        // multiplier times undivided right side: pivot 4, entry 2 and right side 8 give 2 * (8/4)
        // = 4, and likewise (2/4) * 8 = 4. The row must still be unscaled here, so the multipliers
        // are stored afterwards.
        for (int g = 0; g < nRun; g++) {
            const int j0 = runPos[g], j1 = j0 + runLen[g];
            for (int j = j0; j < j1; j++)
                z[j] -= rowk[j] * zk;
        }
        /* the pivot row has served: its places keep the multipliers for the back substitution */
        for (int t = 0; t < n; t++)
            rowk[pN[t]] = l[t];
    }
    /* back substitution in reverse order; x first in elimination order as well (in z) */
    for (int s = nQ - 1; s >= 0; s--) {
        const double* lk = a + s * nQ;
        double v = z[s];
        // The runs lie at later positions, whose z already holds the solution because the steps go
        // backwards. A dividing step has no runs and keeps its quotient.
        for (int g = 0; g < p->nRun[s]; g++) {
            const int j0 = p->runPos[s][g], j1 = j0 + p->runLen[s][g];
            for (int j = j0; j < j1; j++)
                v -= lk[j] * z[j];
        }
        z[s] = v;
    }
    for (int s = 0; s < nQ; s++)
        x[p->elim[s]] = z[s];
}

// Picks the solver that matches the plan's rules; each relies on lists that its own planner
// filled, so the rules of a plan must not be changed afterwards. The general path below leaves A
// and B as they are, working on copies in w.
void Mbs_Solve(const tMbsPlan* p, const double* A, const double* B, tMbsWork* w, double* x)
{
    if (p->rules & MBS_SOLVE_TRANSPOSED) {
        Mbs_SolveTransposed(p, A, B, w->a, w->b, x);
        return;
    }
    if (p->rules & MBS_SOLVE_FILL_IN) {
        Mbs_SolveFillIn(p, A, B, w, x);
        return;
    }
    if (p->rules & MBS_SOLVE_TWO_COPIES) {
        Mbs_SolveTwoCopies(p, A, B, w->a, w->b, x);
        return;
    }
    const int nQ = p->nQ;
    double* a = w->a;
    double* b = w->b;
    double* l = w->l;
    for (int e = 0; e < p->nPattern; e++) {
        const int ij = p->patRow[e] * nQ + p->patCol[e];
        a[ij] = A[ij];
    }
    for (int i = 0; i < nQ; i++)
        b[i] = B[i];

    for (int s = 0; s < nQ; s++) {
        // Marked with a zero reciprocal, which is not used: the back substitution divides by the
        // pivot itself.
        if (p->divides[s]) {             /* no later neighbour: nothing to reduce */
            w->rPivot[s] = 0.0;
            continue;
        }
        const double r = 1.0 / a[p->pivotIdx[s]];
        w->rPivot[s] = r;
        for (int t = p->mulStart[s]; t < p->mulStart[s + 1]; t++)
            l[t] = a[p->mulSrc[t]] * r;
        // The column entries a(j,k) have to stay unscaled while these updates read them, so the
        // multipliers go into l and not back into a.
        for (int u = p->updStart[s]; u < p->updStart[s + 1]; u++)
            a[p->updDst[u]] -= l[p->updMul[u]] * a[p->updSrc[u]];
        // The right side of the pivot row is used undivided here; its reciprocal is applied in the
        // back substitution.
        const double bk = b[p->elim[s]];
        for (int t = p->mulStart[s]; t < p->mulStart[s + 1]; t++)
            b[p->mulRow[t]] -= l[t] * bk;
    }
    // Steps go backwards so that each x on the right is already known. For rows (4, 2) and (2, 3)
    // with right side (8, 7): the multiplier is 0.5, the second pivot 3 - 0.5*2 = 2 and its right
    // side 7 - 0.5*8 = 3, so x1 = 1.5 and x0 = 8*0.25 - 0.5*1.5 = 1.25.
    for (int s = nQ - 1; s >= 0; s--) {
        double v = p->divides[s] ? b[p->elim[s]] / a[p->pivotIdx[s]]
                                 : b[p->elim[s]] * w->rPivot[s];
        for (int t = p->mulStart[s]; t < p->mulStart[s + 1]; t++)
            v -= l[t] * x[p->mulRow[t]];
        x[p->elim[s]] = v;
    }
}
