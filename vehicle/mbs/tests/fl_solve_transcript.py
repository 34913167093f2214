#!/usr/bin/python3
"""Writes data/fl_spd.txt for the FourLink solution: three symmetric positive definite 38 x 38
matrices on the kind's pattern (lower triangle, row col value), each with a right side, the
accelerations of a transcript of the elimination in python floats and numpy's dense solution.

The pattern and the elimination order come from the FourLink table of later neighbours (not
from the evaluator). The transcript does the same operations in the same order: both copies of
every pair, each updated by its own product; reciprocals of every pivot but 21 and 37, which
divide once; multipliers a(i,k) * r(k) from the row copy; the forward substitution over the
unscaled pivot rows, its terms in elimination order; the back substitution in reverse order,
its terms subtracted one by one in elimination order of the later neighbours. Python floats are
IEEE doubles with every operation rounded on its own."""
import os
import numpy as np

N = 38
DIVISORS = (21, 37)


# position order: (pivot, its later neighbours in elimination order)
ORDER = [
    (12, [0, 1, 2, 19, 20, 21]),
    (28, [3, 4, 5, 35, 36, 37]),
    (9, [10, 11, 0, 1, 2, 19, 20, 21]),
    (10, [11, 0, 1, 2, 19, 20, 21]),
    (11, [0, 1, 2, 19, 20, 21]),
    (13, [14, 15, 0, 1, 2, 19, 20, 21]),
    (14, [15, 0, 1, 2, 19, 20, 21]),
    (15, [0, 1, 2, 19, 20, 21]),
    (25, [26, 27, 3, 4, 5, 35, 36, 37]),
    (26, [27, 3, 4, 5, 35, 36, 37]),
    (27, [3, 4, 5, 35, 36, 37]),
    (29, [30, 31, 3, 4, 5, 35, 36, 37]),
    (30, [31, 3, 4, 5, 35, 36, 37]),
    (31, [3, 4, 5, 35, 36, 37]),
    (6, [7, 8, 16, 17, 18, 0, 1, 2, 19, 20, 21]),
    (7, [8, 16, 17, 18, 0, 1, 2, 19, 20, 21]),
    (8, [16, 17, 18, 0, 1, 2, 19, 20, 21]),
    (16, [17, 18, 0, 1, 2, 19, 20, 21]),
    (17, [18, 0, 1, 2, 19, 20, 21]),
    (18, [0, 1, 2, 19, 20, 21]),
    (22, [23, 24, 32, 33, 34, 3, 4, 5, 35, 36, 37]),
    (23, [24, 32, 33, 34, 3, 4, 5, 35, 36, 37]),
    (24, [32, 33, 34, 3, 4, 5, 35, 36, 37]),
    (32, [33, 34, 3, 4, 5, 35, 36, 37]),
    (33, [34, 3, 4, 5, 35, 36, 37]),
    (34, [3, 4, 5, 35, 36, 37]),
    (0, [1, 2, 19, 20, 21]),
    (1, [2, 19, 20, 21]),
    (2, [19, 20, 21]),
    (19, [20, 21]),
    (20, [21]),
    (21, []),
    (3, [4, 5, 35, 36, 37]),
    (4, [5, 35, 36, 37]),
    (5, [35, 36, 37]),
    (35, [36, 37]),
    (36, [37]),
    (37, []),
]


def pattern():
    pat = {(k, k) for k, _ in ORDER}
    for k, later in ORDER:
        for i in later:
            pat.add((max(i, k), min(i, k)))
    return sorted(pat)


def check_counts():
    n = [len(later) for _, later in ORDER]
    assert sorted(k for k, _ in ORDER) == list(range(N))
    assert sum(n) == 228 and sum(v * v for v in n) == 1680
    pat = set(pattern())
    assert len(pat) == 266
    # no fill-in: every pair of later neighbours is a position of the pattern
    for _, later in ORDER:
        for i in later:
            for j in later:
                assert (max(i, j), min(i, j)) in pat
    # the sides never couple
    left = {0, 1, 2} | set(range(6, 22))
    assert all((i in left) == (j in left) for i, j in pat)


def solve(A, B, two_copies=True):
    """The transcript; with two_copies False the upper copy follows the lower one (the
    variant the rules exclude), for checking that the fixture tells them apart."""
    a = {}
    for i, j in pattern():
        a[(i, j)] = float(A[i][j])
        a[(j, i)] = float(A[i][j])
    r, l = {}, {}
    for k, later in ORDER:
        if k not in DIVISORS:
            r[k] = 1.0 / a[(k, k)]
        for i in later:
            l[(i, k)] = a[(i, k)] * r[k]
        for i in later:
            for j in later:
                if two_copies or i >= j:
                    a[(i, j)] = a[(i, j)] - l[(i, k)] * a[(k, j)]
        if not two_copies:
            for i in later:
                for j in later:
                    if i < j:
                        a[(i, j)] = a[(j, i)]
    earlier = {k: [] for k, _ in ORDER}
    for q, later in ORDER:
        for k in later:
            earlier[k].append(q)
    z = {}
    for k, _ in ORDER:
        v = float(B[k])
        for q in earlier[k]:
            v = v - a[(q, k)] * z[q]
        z[k] = v / a[(k, k)] if k in DIVISORS else v * r[k]
    x = {}
    for k, later in reversed(ORDER):
        v = z[k]
        for i in later:
            v = v - l[(i, k)] * x[i]
        x[k] = v
    return [x[k] for k in range(N)]


def main():
    check_counts()
    pat = pattern()
    rng = np.random.default_rng(159)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "fl_spd.txt")
    differs = False
    with open(out, "w") as f:
        f.write("3 %d\n" % len(pat))
        for _ in range(3):
            A = np.zeros((N, N))
            for i, j in pat:
                if i != j:
                    # magnitudes over several decades, so that roundings differ between copies
                    v = rng.uniform(-1.0, 1.0) * 10.0 ** rng.uniform(-2.0, 1.0)
                    A[i, j] = A[j, i] = v
            # diagonally dominant with a positive diagonal: positive definite
            for i in range(N):
                A[i, i] = np.sum(np.abs(A[i])) + rng.uniform(0.1, 3.0)
            assert np.all(np.linalg.eigvalsh(A) > 0)
            B = rng.uniform(-10.0, 10.0, N)
            x = solve(A, B)
            differs |= any(u != v for u, v in zip(x, solve(A, B, two_copies=False)))
            dense = np.linalg.solve(A, B)
            assert np.allclose(x, dense, rtol=1e-12, atol=1e-12)
            for i, j in pat:
                f.write("%d %d %.17g\n" % (i, j, A[i, j]))
            f.write(" ".join("%.17g" % v for v in B) + "\n")
            f.write(" ".join("%.17g" % v for v in x) + "\n")
            f.write(" ".join("%.17g" % v for v in dense) + "\n")
    assert differs, "fixture does not tell the copies apart"


if __name__ == "__main__":
    main()
