#!/usr/bin/python3
"""Writes data/fle_spd.txt for the FourLinkExtend solution: three symmetric positive definite
44 x 44 matrices on the kind's pattern (lower triangle, row col value), each with a right side,
the accelerations of a transcript of the elimination in python floats and numpy's dense
solution.

The pattern and the later neighbours come from the kind's table of pivot groups (not from the
evaluator). The transcript does the operations in the stated order: both copies of every pair
start from the same entry; per pivot but the last the reciprocal r = 1/W(k,k), the scaled pivot
row U(k,j) = W(k,j)·r, the updates W(i,j) -= W(i,k)·U(k,j) with the unscaled column for every
ordered pair of later neighbours; after the elimination the forward substitution z = c(k)·r,
c(j) -= W(j,k)·z over the unscaled column, x43 = c43 / W(43,43); the back substitution with
the terms of 24, 40, 6, 7, 8, 41, 42 before z(k) (the first one that of 43) and the others after
it in reverse order, or for the two trailing arms all terms in pivot order, then z(k). Python
floats are IEEE doubles with every operation rounded on its own."""
import os
import numpy as np

import spd_transcript as spd

N = 44
# (pivots of the group in order, the group's list)
GROUPS = [
    ([15], [0, 1, 2, 22, 23, 24]),
    ([31], [3, 4, 5, 38, 39, 40]),
    ([12, 13, 14], [0, 1, 2, 22, 23, 24, 6, 7, 8, 41, 42, 43]),
    ([16, 17, 18], [0, 1, 2, 22, 23, 24, 6, 7, 8, 41, 42, 43]),
    ([28, 29, 30], [3, 4, 5, 38, 39, 40, 6, 7, 8, 41, 42, 43]),
    ([32, 33, 34], [3, 4, 5, 38, 39, 40, 6, 7, 8, 41, 42, 43]),
    ([9, 10, 11], [19, 20, 21, 0, 1, 2, 22, 23, 24, 6, 7, 8, 41, 42, 43]),
    ([19, 20, 21], [0, 1, 2, 22, 23, 24, 6, 7, 8, 41, 42, 43]),
    ([25, 26, 27], [35, 36, 37, 3, 4, 5, 38, 39, 40, 6, 7, 8, 41, 42, 43]),
    ([35, 36, 37], [3, 4, 5, 38, 39, 40, 6, 7, 8, 41, 42, 43]),
    ([0, 1, 2], [22, 23, 24, 6, 7, 8, 41, 42, 43]),
    ([22, 23, 24], [6, 7, 8, 41, 42, 43]),
    ([3, 4, 5], [38, 39, 40, 6, 7, 8, 41, 42, 43]),
    ([38, 39, 40], [6, 7, 8, 41, 42, 43]),
    ([6, 7, 8], [41, 42, 43]),
    ([41, 42, 43], []),
]
HEAD = (24, 40, 6, 7, 8, 41, 42)
ORDER = spd.order_of_groups(GROUPS)


def pattern():
    return spd.pattern(ORDER)


def check_counts():
    n = [len(later) for _, later in ORDER]
    assert sorted(k for k, _ in ORDER) == list(range(N))
    assert sum(n) == 459 and sum(v * v for v in n) == 5623 and max(n) == 17
    pat = set(pattern())
    assert len(pat) == 503
    rows = [sum(1 for i, j in pat if i == r) for r in range(N)]
    assert rows == [1, 2, 3, 1, 2, 3, 7, 8, 9, 7, 8, 9, 7, 8, 9, 4, 7, 8, 9, 10, 11, 12, 20, 21,
                    22, 7, 8, 9, 7, 8, 9, 4, 7, 8, 9, 10, 11, 12, 20, 21, 22, 40, 41, 42]
    spd.check_no_fill(ORDER, pat)


def solve(A, B):
    W = {}
    for i, j in pattern():
        W[(i, j)] = float(A[i][j])
        W[(j, i)] = float(A[i][j])
    r, U = {}, {}
    for k, later in ORDER[:-1]:
        r[k] = 1.0 / W[(k, k)]
        for j in later:
            U[(k, j)] = W[(k, j)] * r[k]
        for i in later:
            for j in later:
                W[(i, j)] = W[(i, j)] - W[(i, k)] * U[(k, j)]
    c = [float(v) for v in B]
    z = {}
    for k, later in ORDER[:-1]:
        z[k] = c[k] * r[k]
        for j in later:
            c[j] = c[j] - W[(j, k)] * z[k]
    x = {43: c[43] / W[(43, 43)]}
    for k, later in reversed(ORDER[:-1]):
        if 43 not in later:
            v = -(U[(k, later[0])] * x[later[0]])
            for j in later[1:]:
                v = v - U[(k, j)] * x[j]
            v = v + z[k]
        else:
            v = -(U[(k, 43)] * x[43])
            for j in later:
                if j in HEAD:
                    v = v - U[(k, j)] * x[j]
            v = v + z[k]
            for j in reversed(later):
                if j not in HEAD and j != 43:
                    v = v - U[(k, j)] * x[j]
        x[k] = v
    return [x[k] for k in range(N)], W


def main():
    check_counts()
    pat = pattern()
    rng = np.random.default_rng(161)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "fle_spd.txt")
    with open(out, "w") as f:
        f.write("3 %d\n" % len(pat))
        for n in range(3):
            A, B = spd.random_spd(rng, N, pat)
            x, W = solve(A, B)
            dense = np.linalg.solve(A, B)
            assert np.allclose(x, dense, rtol=1e-12, atol=1e-12)
            spd.write_set(f, pat, A, B, x, dense)


if __name__ == "__main__":
    main()
