/*
 * Symmetric indefinite linear systems in packed storage for the smoothing-spline fit: factor
 * A = U*D*U^T with Bunch-Kaufman diagonal pivoting, estimate the reciprocal condition number,
 * and solve. The classic LINPACK packed algorithms (factor, condition estimate, solve) are kept
 * step for step, with their 1-based indices, so that their pivoting and estimate are known.
 *
 * Storage: the upper triangle column after column, element (i, j), i <= j, at j(j-1)/2 + i.
 * Also the allocation list that frees all blocks of one fit together.
 */
#include "tire/library/tireLibInt.h"

#include <cmath>
#include <cstdlib>

/* ---- Allocation list ---- */

namespace {

// Each node owns one block; allocListFree releases the two together.
struct tAllocEntry {
    int kind;
    void* block;
    tAllocEntry* next;
};

} // namespace

// error is sticky: a failed request sets it and nothing clears it, so a caller can ask for several
// blocks in a row and test once with allocListOk.
struct tAllocList {
    int mark;          /* ALLOCLIST_MARK while alive */
    int error;         /* an allocation failed */
    tAllocEntry* head;
};

tAllocList* allocListNew(void)
{
    auto* l = static_cast<tAllocList*>(std::calloc(1, sizeof(tAllocList)));
    if (l != nullptr)
        l->mark = ALLOCLIST_MARK;
    return l;
}

// The block comes back zeroed, and the spline fit relies on that for the polynomial corner of its
// matrix, which it does not write. ALLOC_VECTOR counts doubles and ignores elemSize. A count of 0
// or less or an unknown kind sets the error just as a failed allocation does.
void* allocListAdd(tAllocList* list, int kind, int count, int elemSize)
{
    if (list == nullptr || list->mark != ALLOCLIST_MARK)
        return nullptr;
    void* block = nullptr;
    if (count > 0 && (kind == ALLOC_VECTOR || (kind == ALLOC_ELEMENTS && elemSize > 0))) {
        const size_t size = kind == ALLOC_VECTOR ? sizeof(double) : static_cast<size_t>(elemSize);
        block = std::calloc(static_cast<size_t>(count), size);
    }
    auto* e = block != nullptr ? static_cast<tAllocEntry*>(std::calloc(1, sizeof(tAllocEntry))) : nullptr;
    // Without a node the list could not own the block, so it is released here.
    if (e == nullptr) {
        std::free(block);
        list->error = 1;
        return nullptr;
    }
    e->kind = kind;
    e->block = block;
    e->next = list->head;
    list->head = e;
    return block;
}

// A null list also gives 0, so this one test covers a failed allocListNew as well as a failed
// allocListAdd.
int allocListOk(const tAllocList* list)
{
    if (list == nullptr || list->mark != ALLOCLIST_MARK)
        return 0;
    return list->error == 0;
}

void allocListFree(tAllocList* list)
{
    if (list == nullptr || list->mark != ALLOCLIST_MARK)
        return;
    for (tAllocEntry* e = list->head; e != nullptr;) {
        // The link is read before the node that holds it is freed.
        tAllocEntry* next = e->next;
        std::free(e->block);
        std::free(e);
        e = next;
    }
    list->mark = 0;
    std::free(list);
}

/* ---- Packed solver ---- */

namespace {

/* y += t * x over n elements. */
void axpy(int n, double t, const double* x, double* y)
{
    for (int i = 0; i < n; i++)
        y[i] += t * x[i];
}

double dot(int n, const double* x, const double* y)
{
    double s = 0;
    for (int i = 0; i < n; i++)
        s += x[i] * y[i];
    return s;
}

double asum(int n, const double* x)
{
    double s = 0;
    for (int i = 0; i < n; i++)
        s += std::fabs(x[i]);
    return s;
}

void scal(int n, double s, double* x)
{
    for (int i = 0; i < n; i++)
        x[i] *= s;
}

void swapd(double& a, double& b)
{
    const double t = a;
    a = b;
    b = t;
}

/* 1-based index of the largest magnitude among n elements. */
int iamax(int n, const double* x)
{
    // x[0] is read unconditionally, so n must be at least 1. The strict comparison below lets the
    // first of equal magnitudes win.
    int best = 1;
    double m = std::fabs(x[0]);
    for (int i = 1; i < n; i++)
        if (std::fabs(x[i]) > m) {
            m = std::fabs(x[i]);
            best = i + 1;
        }
    return best;
}

/* Applies the inverse of the 2x2 block of D at rows k-1, k (column k starts behind ik). */
void solve2x2Block(const double* ap, int ik, int k, double* b)
{
    const int ikm1 = ik - (k - 1);
    // Dividing through by the off-diagonal element is possible because a 2x2 pivot is chosen only
    // when that element is nonzero. Example: the block [0 2; 2 0] with b = (4, 6) gives ak = akm1
    // = 0, bk = 3, bkm1 = 2, denom = -1 and the result (3, 2).
    const double akm1k = ap[ik + k - 2];
    const double ak = ap[ik + k - 1] / akm1k;
    const double akm1 = ap[ikm1 + k - 2] / akm1k;
    const double bk = b[k - 1] / akm1k;
    const double bkm1 = b[k - 2] / akm1k;
    const double denom = ak * akm1 - 1.0;
    b[k - 1] = (akm1 * bk - bkm1) / denom;
    b[k - 2] = (ak * bkm1 - bk) / denom;
}

/* Solves U*D*w = z in place for the condition estimate, choosing the signs of e to make w
 * grow (first) or plainly (second, with e = 0); rescales z and the returned norm factor so
 * that nothing overflows. */
void solveUD(const double* ap, int m, const int* kpvt, double* z, bool chooseSigns, double& scale)
{
#define AP(i) ap[(i) - 1]
#define Z(i) z[(i) - 1]
    double ek = 1.0;
    int k = m;
    // Offset of column m in the packed array: for m = 3 it is 3, so that column holds elements 4
    // to 6.
    int ik = m * (m - 1) / 2;
    while (k != 0) {
        const int kk = ik + k;
        const int ikm1 = ik - (k - 1);
        // A negative kpvt entry marks a 2x2 block; its interchange then concerns row k-1 instead
        // of row k, which is what kps expresses.
        const int ks = kpvt[k - 1] < 0 ? 2 : 1;
        const int kp = std::abs(kpvt[k - 1]);
        const int kps = k + 1 - ks;
        // The plain pass skips the topmost block, which has no rows above it to update; the
        // sign-choosing pass must still add ek there.
        if (chooseSigns || k != ks) {
            if (kp != kps)
                swapd(Z(kps), Z(kp));
            if (chooseSigns) {
                // ek takes the sign of Z(k), so the sum can only grow in magnitude: Z(k) = -0.3
                // with ek = 1 becomes -1.3.
                if (Z(k) != 0)
                    ek = std::copysign(ek, Z(k));
                Z(k) += ek;
            }
            axpy(k - ks, Z(k), &AP(ik + 1), z);
            if (ks == 2) {
                if (chooseSigns) {
                    if (Z(k - 1) != 0)
                        ek = std::copysign(ek, Z(k - 1));
                    Z(k - 1) += ek;
                }
                axpy(k - ks, Z(k - 1), &AP(ikm1 + 1), z);
            }
        }
        if (ks == 1) {
            // Shrinking all of z first keeps the quotient at magnitude 1 or less: Z(k) = 4 over a
            // pivot of 0.5 gives s = 0.125, Z(k) = 0.5 and the quotient 1. The first pass shrinks
            // ek to match, the second records the factor in scale.
            if (std::fabs(Z(k)) > std::fabs(AP(kk))) {
                const double s = std::fabs(AP(kk)) / std::fabs(Z(k));
                scal(m, s, z);
                if (chooseSigns)
                    ek *= s;
                else
                    scale *= s;
            }
            // For a zero pivot and a nonzero Z(k), the scaling above has already made z all zero.
            // The 1.0 then replaces the division, and in the second pass the norm factor is 0,
            // which drives rcond to 0.
            if (AP(kk) != 0)
                Z(k) /= AP(kk);
            else
                Z(k) = 1.0;
        } else {
            solve2x2Block(ap, ik, k, z);
        }
        // Moves ik to the column of the new k. Example: a 2x2 block at k = 5, ik = 10 leads to k =
        // 3 and ik = 10 - 3 - 4 = 3.
        k -= ks;
        ik -= k;
        if (ks == 2)
            ik -= k + 1;
    }
#undef AP
#undef Z
}

} // namespace

// Overwrites ap with D and the multipliers, working from the last column to the first. The result
// is 0, or the index of the zero pivot met last, which is the smallest such k; factoring continues
// past it.
int symPackedFactor(double* ap, int m, int* kpvt)
{
#define AP(i) ap[(i) - 1]
#define KPVT(i) kpvt[(i) - 1]
    // About 0.6404, the Bunch-Kaufman threshold that balances the bounds on element growth between
    // one 2x2 step and two 1x1 steps.
    const double alpha = (1.0 + std::sqrt(17.0)) / 8.0;
    int info = 0;
    int k = m;
    int ik = m * (m - 1) / 2;
    while (k > 0) {
        if (k == 1) {
            KPVT(1) = 1;
            if (AP(1) == 0)
                info = 1;
            break;
        }
        /* Kind of elimination: the pivot block size and whether to interchange. */
        const int km1 = k - 1;
        const int kk = ik + k;
        const double absakk = std::fabs(AP(kk));
        const int imax = iamax(k - 1, &AP(ik + 1));
        const int imk = ik + imax;
        const double colmax = std::fabs(AP(imk));
        int kstep = 1;
        bool swap = false;
        const int im = imax * (imax - 1) / 2;
        // A diagonal of at least alpha times the largest element above it is used as it stands.
        // Otherwise row imax is examined too. A fit with rho = 0 starts with a zero diagonal,
        // which is why 1x1 pivots alone would not do.
        if (absakk < alpha * colmax) {
            double rowmax = 0;
            // Row imax lies in two places: to the right of its diagonal it is spread over columns
            // imax+1 to k, one element in each, and the rest is the stored column imax above the
            // diagonal. rowmax covers both, so it is never below colmax.
            int imj = im + 2 * imax;
            for (int j = imax + 1; j <= k; j++) {
                rowmax = std::fmax(rowmax, std::fabs(AP(imj)));
                imj += j;
            }
            if (imax != 1) {
                const int jmax = iamax(imax - 1, &AP(im + 1));
                rowmax = std::fmax(rowmax, std::fabs(AP(jmax + im)));
            }
            if (std::fabs(AP(imax + im)) >= alpha * rowmax) {
                swap = true;
            } else if (absakk < alpha * colmax * (colmax / rowmax)) {
                kstep = 2;
                swap = imax != km1;
            }
        }
        if (std::fmax(absakk, colmax) == 0) {
            /* Column k is zero: note it and go on. */
            KPVT(k) = k;
            info = k;
        } else if (kstep == 1) {
            if (swap) {
                // Symmetric interchange of rows and columns imax and k within the stored triangle.
                // Element (imax, k) serves as a transit cell: this loop puts the old diagonal of
                // imax there, the next loop moves it to (k, k) and finally restores the original
                // (imax, k). The loops must therefore run in this order.
                for (int i = 1; i <= imax; i++)
                    swapd(AP(im + i), AP(ik + i));
                int imj = ik + imax;
                for (int jj = imax; jj <= k; jj++) {
                    const int j = k + imax - jj;
                    swapd(AP(ik + j), AP(imj));
                    imj -= j - 1;
                }
            }
            int ij = ik - (k - 1);
            // Columns are updated from right to left, because each update still needs the original
            // elements 1 to j of column k and only then may AP(jk) be replaced. Multipliers are
            // stored negated, so the solvers add. Example: a11 = 4, a12 = a22 = 2 gives mulk = -1,
            // a11 = 2 and a stored a12 of -1.
            for (int jj = 1; jj <= km1; jj++) {
                const int j = k - jj;
                const int jk = ik + j;
                const double mulk = -AP(jk) / AP(kk);
                axpy(j, mulk, &AP(ik + 1), &AP(ij + 1));
                AP(jk) = mulk;
                ij -= j - 1;
            }
            KPVT(k) = swap ? imax : k;
        } else {
            const int km1k = ik + k - 1;
            const int ikm1 = ik - (k - 1);
            if (swap) {
                for (int i = 1; i <= imax; i++)
                    swapd(AP(im + i), AP(ikm1 + i));
                int imj = ikm1 + imax;
                for (int jj = imax; jj <= km1; jj++) {
                    const int j = km1 + imax - jj;
                    swapd(AP(ikm1 + j), AP(imj));
                    imj -= j - 1;
                }
                // Brings the largest element of column k to (k-1, k), where it is the off-diagonal
                // of the pivot block and the divisor below.
                swapd(AP(km1k), AP(imk));
            }
            const int km2 = k - 2;
            if (km2 != 0) {
                const double ak = AP(kk) / AP(km1k);
                const int km1km1 = ikm1 + k - 1;
                const double akm1 = AP(km1km1) / AP(km1k);
                // The sign is opposite to the denominator in solve2x2Block, which yields the
                // multipliers already negated.
                const double denom = 1.0 - ak * akm1;
                int ij = ik - (k - 1) - (k - 2);
                for (int jj = 1; jj <= km2; jj++) {
                    const int j = km1 - jj;
                    const int jk = ik + j;
                    const double bk = AP(jk) / AP(km1k);
                    const int jkm1 = ikm1 + j;
                    const double bkm1 = AP(jkm1) / AP(km1k);
                    const double mulk = (akm1 * bk - bkm1) / denom;
                    const double mulkm1 = (ak * bkm1 - bk) / denom;
                    axpy(j, mulk, &AP(ik + 1), &AP(ij + 1));
                    axpy(j, mulkm1, &AP(ikm1 + 1), &AP(ij + 1));
                    AP(jk) = mulk;
                    AP(jkm1) = mulkm1;
                    ij -= j - 1;
                }
            }
            // Both entries of a 2x2 block carry the same negative value, so a walk downwards
            // recognizes the block at k and a walk upwards at k-1. Without an interchange the
            // value is -(k-1).
            KPVT(k) = swap ? -imax : 1 - k;
            KPVT(k - 1) = KPVT(k);
        }
        ik -= k - 1;
        if (kstep == 2)
            ik -= k - 2;
        k -= kstep;
    }
    return info;
#undef AP
#undef KPVT
}

void symPackedSolveUT(const double* ap, int m, const int* kpvt, double* b)
{
#define AP(i) ap[(i) - 1]
#define B(i) b[(i) - 1]
    int k = 1;
    int ik = 0;
    while (k <= m) {
        const int ks = kpvt[k - 1] < 0 ? 2 : 1;
        if (k != 1) {
            // The multipliers sit in columns, so the transposed step is a dot product. The
            // interchange follows it, the reverse of the order in symPackedSolve.
            B(k) += dot(k - 1, &AP(ik + 1), b);
            if (ks == 2)
                B(k + 1) += dot(k - 1, &AP(ik + k + 1), b);
            const int kp = std::abs(kpvt[k - 1]);
            if (kp != k)
                swapd(B(k), B(kp));
        }
        ik += k;
        if (ks == 2)
            ik += k + 1;
        k += ks;
    }
#undef AP
#undef B
}

void symPackedSolve(const double* ap, int m, const int* kpvt, double* b)
{
#define AP(i) ap[(i) - 1]
#define B(i) b[(i) - 1]
    /* Backwards: the transformations and D inverse. */
    int k = m;
    int ik = m * (m - 1) / 2;
    while (k != 0) {
        const int kk = ik + k;
        if (kpvt[k - 1] >= 0) {
            if (k != 1) {
                const int kp = kpvt[k - 1];
                if (kp != k)
                    swapd(B(k), B(kp));
                axpy(k - 1, B(k), &AP(ik + 1), b);
            }
            // D is divided by without a test for zero, so the caller must judge rcond first, as
            // alpha2 does.
            B(k) /= AP(kk);
            k -= 1;
            ik -= k;
        } else {
            const int ikm1 = ik - (k - 1);
            if (k != 2) {
                const int kp = std::abs(kpvt[k - 1]);
                if (kp != k - 1)
                    swapd(B(k - 1), B(kp));
                axpy(k - 2, B(k), &AP(ik + 1), b);
                axpy(k - 2, B(k - 1), &AP(ikm1 + 1), b);
            }
            solve2x2Block(ap, ik, k, b);
            k -= 2;
            ik -= (k + 1) + k;
        }
    }
#undef AP
#undef B
    /* Forwards: the transposed transformations. */
    symPackedSolveUT(ap, m, kpvt, b);
}

// A return of 1 means that the work vector could not be allocated, with ap still unfactored.
// Singularity does not change the return value; it shows only in rcond.
int symPackedFactorCond(double* ap, int m, int* kpvt, double* rcond)
{
#define AP(i) ap[(i) - 1]
    auto* z = static_cast<double*>(std::calloc(static_cast<size_t>(m > 0 ? m : 1), sizeof(double)));
    if (z == nullptr)
        return 1;

    /* 1-norm of A from its upper half. */
    int j1 = 1;
    // Must precede the factorization, which overwrites A. Each off-diagonal element counts for its
    // column and, by symmetry, for its row: a11 = 1, a12 = -2, a22 = 3 gives the sums 3 and 5, so
    // anorm = 5.
    for (int j = 1; j <= m; j++) {
        z[j - 1] = asum(j, &AP(j1));
        int ij = j1;
        j1 += j;
        for (int i = 1; i <= j - 1; i++) {
            z[i - 1] += std::fabs(AP(ij));
            ij++;
        }
    }
    double anorm = 0;
    for (int j = 0; j < m; j++)
        anorm = std::fmax(anorm, z[j]);

    symPackedFactor(ap, m, kpvt);

    /* rcond = |y| / (|A| |z|) with A y = z and z chosen to make y large. */
    for (int j = 0; j < m; j++)
        z[j] = 0;
    double unused = 1.0;
    solveUD(ap, m, kpvt, z, true, unused);
    scal(m, 1.0 / asum(m, z), z);
    symPackedSolveUT(ap, m, kpvt, z);
    scal(m, 1.0 / asum(m, z), z);

    // From here each rescaling of z is also applied to ynorm. For the 1x1 matrix [4], z becomes
    // 0.25, ynorm 4 and rcond 4 / 4 = 1.
    double ynorm = 1.0;
    solveUD(ap, m, kpvt, z, false, ynorm);
    double s = 1.0 / asum(m, z);
    scal(m, s, z);
    ynorm *= s;
    symPackedSolveUT(ap, m, kpvt, z);
    s = 1.0 / asum(m, z);
    scal(m, s, z);
    ynorm *= s;
    *rcond = anorm != 0 ? ynorm / anorm : 0.0;
    std::free(z);
    return 0;
#undef AP
}
