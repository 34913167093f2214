#!/usr/bin/python3
"""Writes data/mcph_spd.txt: a symmetric positive definite 30 x 30 matrix on the McPherson
pattern (lower triangle, row col value), a right side and numpy's dense solution.
The pattern is built here from the rows of the equations' table, not from the evaluator."""
import os
import numpy as np

N = 30


def pattern():
    rows = {}
    for d, t, w, r, s, c in ((0, 1, 8, 11, 13, 16), (4, 5, 19, 22, 24, 27)):
        rows[d] = [d]
        for i in range(t, t + 3):
            rows[i] = [d] + list(range(t, i + 1))
        for base, n in ((w, 3), (r, 2), (s, 3)):
            for i in range(base, base + n):
                rows[i] = list(range(t, t + 3)) + list(range(base, i + 1))
        for i in range(c, c + 3):
            rows[i] = [d] + list(range(t, t + 3)) + list(range(w, i + 1))
    return [(i, j) for i in range(N) for j in rows[i]]


def main():
    rng = np.random.default_rng(150)
    pat = pattern()
    assert len(pat) == 182
    A = np.zeros((N, N))
    for i, j in pat:
        v = rng.uniform(-1.0, 1.0)
        A[i, j] = A[j, i] = v
    # diagonally dominant with a positive diagonal: positive definite
    for i in range(N):
        A[i, i] = np.sum(np.abs(A[i])) - abs(A[i, i]) + rng.uniform(0.5, 2.0)
    assert np.all(np.linalg.eigvalsh(A) > 0)
    b = rng.uniform(-10.0, 10.0, N)
    x = np.linalg.solve(A, b)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "mcph_spd.txt")
    with open(out, "w") as f:
        f.write("%d\n" % len(pat))
        for i, j in pat:
            f.write("%d %d %.17g\n" % (i, j, A[i, j]))
        f.write(" ".join("%.17g" % v for v in b) + "\n")
        f.write(" ".join("%.17g" % v for v in x) + "\n")


if __name__ == "__main__":
    main()
