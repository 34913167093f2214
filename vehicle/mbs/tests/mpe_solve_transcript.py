#!/usr/bin/python3
"""Writes data/mpe_spd.txt for the McPhersonExtend solution: a symmetric positive definite
41 x 41 matrix on the kind's pattern (lower triangle, row col value), a right side, the
accelerations of a transcript of the elimination in python floats and numpy's dense solution.

The pattern and the elimination order come from the table of later neighbours of the equation
set (not from the evaluator). The transcript does the same operations in the same order: both
copies of every pair, each updated by its own product; reciprocals of the pivots at positions
1 to 40 and the last pivot once as a divisor; multipliers r(k) * a(i,k) from the row copy; the
forward substitution over the unscaled pivot rows, its terms in elimination order; the back
substitution in reverse order, its terms subtracted one by one in elimination order of the
later neighbours. Python floats are IEEE doubles with every operation rounded on its own."""
import os
import numpy as np

N = 41

# position order: (pivot, its later neighbours in elimination order)
ORDER = [
    (0, [1, 2, 3, 22, 23, 24]),
    (4, [5, 6, 7, 33, 34, 35]),
    (17, [18, 1, 2, 3, 22, 23, 24, 8, 9, 10, 36, 37]),
    (18, [1, 2, 3, 22, 23, 24, 8, 9, 10, 36, 37]),
    (28, [29, 5, 6, 7, 33, 34, 35, 8, 9, 10, 36, 37]),
    (29, [5, 6, 7, 33, 34, 35, 8, 9, 10, 36, 37]),
    (14, [15, 16, 1, 2, 3, 22, 23, 24, 11, 12, 13, 38, 39, 40]),
    (15, [16, 1, 2, 3, 22, 23, 24, 11, 12, 13, 38, 39, 40]),
    (16, [1, 2, 3, 22, 23, 24, 11, 12, 13, 38, 39, 40]),
    (19, [20, 21, 1, 2, 3, 22, 23, 24, 11, 12, 13, 38, 39, 40]),
    (20, [21, 1, 2, 3, 22, 23, 24, 11, 12, 13, 38, 39, 40]),
    (21, [1, 2, 3, 22, 23, 24, 11, 12, 13, 38, 39, 40]),
    (25, [26, 27, 5, 6, 7, 33, 34, 35, 11, 12, 13, 38, 39, 40]),
    (26, [27, 5, 6, 7, 33, 34, 35, 11, 12, 13, 38, 39, 40]),
    (27, [5, 6, 7, 33, 34, 35, 11, 12, 13, 38, 39, 40]),
    (30, [31, 32, 5, 6, 7, 33, 34, 35, 11, 12, 13, 38, 39, 40]),
    (31, [32, 5, 6, 7, 33, 34, 35, 11, 12, 13, 38, 39, 40]),
    (32, [5, 6, 7, 33, 34, 35, 11, 12, 13, 38, 39, 40]),
    (1, [2, 3, 22, 23, 24, 8, 9, 10, 36, 37, 11, 12, 13, 38, 39, 40]),
    (2, [3, 22, 23, 24, 8, 9, 10, 36, 37, 11, 12, 13, 38, 39, 40]),
    (3, [22, 23, 24, 8, 9, 10, 36, 37, 11, 12, 13, 38, 39, 40]),
    (22, [23, 24, 8, 9, 10, 36, 37, 11, 12, 13, 38, 39, 40]),
    (23, [24, 8, 9, 10, 36, 37, 11, 12, 13, 38, 39, 40]),
    (24, [8, 9, 10, 36, 37, 11, 12, 13, 38, 39, 40]),
    (5, [6, 7, 33, 34, 35, 8, 9, 10, 36, 37, 11, 12, 13, 38, 39, 40]),
    (6, [7, 33, 34, 35, 8, 9, 10, 36, 37, 11, 12, 13, 38, 39, 40]),
    (7, [33, 34, 35, 8, 9, 10, 36, 37, 11, 12, 13, 38, 39, 40]),
    (33, [34, 35, 8, 9, 10, 36, 37, 11, 12, 13, 38, 39, 40]),
    (34, [35, 8, 9, 10, 36, 37, 11, 12, 13, 38, 39, 40]),
    (35, [8, 9, 10, 36, 37, 11, 12, 13, 38, 39, 40]),
    (8, [9, 10, 36, 37, 11, 12, 13, 38, 39, 40]),
    (9, [10, 36, 37, 11, 12, 13, 38, 39, 40]),
    (10, [36, 37, 11, 12, 13, 38, 39, 40]),
    (36, [37, 11, 12, 13, 38, 39, 40]),
    (37, [11, 12, 13, 38, 39, 40]),
    (11, [12, 13, 38, 39, 40]),
    (12, [13, 38, 39, 40]),
    (13, [38, 39, 40]),
    (38, [39, 40]),
    (39, [40]),
    (40, []),
]


def pattern():
    pat = {(k, k) for k, _ in ORDER}
    for k, later in ORDER:
        for i in later:
            pat.add((max(i, k), min(i, k)))
    return sorted(pat)


def check_counts():
    n = [len(later) for _, later in ORDER]
    assert sum(n) == 431 and sum(v * v for v in n) == 5245
    for lo, hi, mul, upd in ((0, 11, 124, 1476), (11, 21, 135, 1839), (21, 40, 172, 1930)):
        assert sum(n[lo:hi]) == mul and sum(v * v for v in n[lo:hi]) == upd
    # no fill-in: every pair of later neighbours is a position of the pattern
    pat = set(pattern())
    for _, later in ORDER:
        for i in later:
            for j in later:
                assert (max(i, j), min(i, j)) in pat


def solve(A, B, two_copies=True):
    """The transcript; with two_copies False the upper copy follows the lower one (the
    variant the rules exclude), for checking that the fixture tells them apart."""
    a = {}
    for i, j in pattern():
        a[(i, j)] = float(A[i][j])
        a[(j, i)] = float(A[i][j])
    r, l = {}, {}
    for pos, (k, later) in enumerate(ORDER):
        d = a[(k, k)]
        if pos < 40:
            r[k] = 1.0 / d
        for i in later:
            l[(i, k)] = r[k] * a[(i, k)]
        for i in later:
            for j in later:
                if two_copies or i >= j:
                    a[(i, j)] = a[(i, j)] - l[(i, k)] * a[(k, j)]
        if not two_copies:
            for i in later:
                for j in later:
                    if i < j:
                        a[(i, j)] = a[(j, i)]
    d40 = a[(40, 40)]
    earlier = {k: [] for k, _ in ORDER}
    for q, later in ORDER:
        for k in later:
            earlier[k].append(q)
    z = {}
    for pos, (k, _) in enumerate(ORDER):
        v = float(B[k])
        for q in earlier[k]:
            v = v - a[(q, k)] * z[q]
        z[k] = v * r[k] if pos < 40 else v / d40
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
    assert len(pat) == 472
    rng = np.random.default_rng(155)
    A = np.zeros((N, N))
    for i, j in pat:
        if i != j:
            # magnitudes over several decades, so that roundings differ between the copies
            v = rng.uniform(-1.0, 1.0) * 10.0 ** rng.uniform(-2.0, 1.0)
            A[i, j] = A[j, i] = v
    # diagonally dominant with a positive diagonal: positive definite
    for i in range(N):
        A[i, i] = np.sum(np.abs(A[i])) + rng.uniform(0.1, 3.0)
    assert np.all(np.linalg.eigvalsh(A) > 0)
    B = rng.uniform(-10.0, 10.0, N)
    x = solve(A, B)
    one = solve(A, B, two_copies=False)
    assert any(u != v for u, v in zip(x, one)), "fixture does not tell the copies apart"
    dense = np.linalg.solve(A, B)
    assert np.allclose(x, dense, rtol=1e-12, atol=1e-12)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "mpe_spd.txt")
    with open(out, "w") as f:
        f.write("%d\n" % len(pat))
        for i, j in pat:
            f.write("%d %d %.17g\n" % (i, j, A[i, j]))
        f.write(" ".join("%.17g" % v for v in B) + "\n")
        f.write(" ".join("%.17g" % v for v in x) + "\n")
        f.write(" ".join("%.17g" % v for v in dense) + "\n")


if __name__ == "__main__":
    main()
