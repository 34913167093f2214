#!/usr/bin/python3
"""Writes data/dw_spd.txt for the DoubleWishbone solution: three symmetric positive definite
34 x 34 matrices on the kind's pattern (lower triangle, row col value), each with a right side,
the accelerations of a transcript of the elimination in python floats and numpy's dense
solution.

The pattern and the elimination order come from the table of later neighbours of the equation
set (per corner: tie rod, upper wishbone, lower wishbone, link, bar half, then the carrier's
translations and angles; the right corner the mirror, index plus 14 and q0..q2 to q3..q5), not
from the evaluator. The transcript does the same operations in the same order: both copies of
every pair, each updated by its own product; reciprocals of every pivot but the corners' last
(q19, q33), which divide once; multipliers a(i,k) * r(k) from the row copy; the forward pass
over the unscaled pivot rows in elimination order; the back substitution in reverse order, its
terms subtracted one by one in elimination order of the later neighbours. The corners share
nothing, so the left corner is done first, then the right. Python floats are IEEE doubles with
every operation rounded on its own."""
import os
import numpy as np

N = 34

LEFT = [
    (12, [13, 0, 1, 2, 17, 18, 19]),
    (13, [0, 1, 2, 17, 18, 19]),
    (9, [10, 11, 0, 1, 2, 17, 18, 19]),
    (10, [11, 0, 1, 2, 17, 18, 19]),
    (11, [0, 1, 2, 17, 18, 19]),
    (6, [7, 8, 14, 15, 16, 0, 1, 2, 17, 18, 19]),
    (7, [8, 14, 15, 16, 0, 1, 2, 17, 18, 19]),
    (8, [14, 15, 16, 0, 1, 2, 17, 18, 19]),
    (14, [15, 16, 0, 1, 2, 17, 18, 19]),
    (15, [16, 0, 1, 2, 17, 18, 19]),
    (16, [0, 1, 2, 17, 18, 19]),
    (0, [1, 2, 17, 18, 19]),
    (1, [2, 17, 18, 19]),
    (2, [17, 18, 19]),
    (17, [18, 19]),
    (18, [19]),
    (19, []),
]


def mirror(k):
    return k + 3 if k < 3 else k + 14


ORDER = LEFT + [(mirror(k), [mirror(i) for i in later]) for k, later in LEFT]
DIVISORS = (19, 33)


def pattern():
    pat = {(k, k) for k, _ in ORDER}
    for k, later in ORDER:
        for i in later:
            pat.add((max(i, k), min(i, k)))
    return sorted(pat)


def check_counts():
    n = [len(later) for _, later in ORDER]
    assert sum(n) == 200 and sum(v * v for v in n) == 1480
    pat = set(pattern())
    assert len(pat) == 234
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
    r, l, d = {}, {}, {}
    for k, later in ORDER:
        d[k] = a[(k, k)]
        if k not in DIVISORS:
            r[k] = 1.0 / d[k]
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
    b = [float(v) for v in B]
    z = {}
    for k, later in ORDER:
        z[k] = b[k] / d[k] if k in DIVISORS else b[k] * r[k]
        for i in later:
            b[i] = b[i] - a[(k, i)] * z[k]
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
    rng = np.random.default_rng(167)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "dw_spd.txt")
    with open(out, "w") as f:
        f.write("3\n")
        done = 0
        while done < 3:
            A = np.zeros((N, N))
            for i, j in pat:
                if i != j:
                    # magnitudes over several decades, so that roundings differ between copies
                    v = rng.uniform(-1.0, 1.0) * 10.0 ** rng.uniform(-2.0, 1.0)
                    A[i, j] = A[j, i] = v
            for i in range(N):
                A[i, i] = np.sum(np.abs(A[i])) + rng.uniform(0.1, 3.0)
            assert np.all(np.linalg.eigvalsh(A) > 0)
            B = rng.uniform(-10.0, 10.0, N)
            x = solve(A, B)
            one = solve(A, B, two_copies=False)
            if all(u == v for u, v in zip(x, one)):
                # this draw does not tell the copies apart: take the next
                continue
            done += 1
            dense = np.linalg.solve(A, B)
            assert np.allclose(x, dense, rtol=1e-12, atol=1e-12)
            f.write("%d\n" % len(pat))
            for i, j in pat:
                f.write("%d %d %.17g\n" % (i, j, A[i, j]))
            f.write(" ".join("%.17g" % v for v in B) + "\n")
            f.write(" ".join("%.17g" % v for v in x) + "\n")
            f.write(" ".join("%.17g" % v for v in dense) + "\n")


if __name__ == "__main__":
    main()
