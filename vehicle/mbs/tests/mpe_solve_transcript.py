#!/usr/bin/python3
"""Writes data/mpe_spd.txt for the McPhersonExtend solution: a symmetric positive definite
41 x 41 matrix on the kind's pattern (lower triangle, row col value), a right side, the
accelerations of a transcript of the elimination in python floats and numpy's dense solution.

The pattern and the elimination order come from the table of later neighbours of the equation
set (not from the evaluator). The transcript does the same operations in the same order: both
copies of every pair, each updated by its own product; reciprocals of the pivots at positions
1 to 40 and the last pivot once as a divisor; multipliers r(k) * a(i,k) from the row copy (one
product: either order gives the same bits); the forward substitution over the unscaled pivot
rows, its terms in elimination order; the back substitution in reverse order, its terms
subtracted one by one in elimination order of the later neighbours. Python floats are IEEE doubles with every operation rounded on its own."""
import os
import numpy as np

import spd_transcript as spd

N = 41

# (pivots of the group in order, the group's list); CL, CR, S, T: the coordinate blocks the
# groups' lists share, in elimination order
CL = [1, 2, 3, 22, 23, 24]
CR = [5, 6, 7, 33, 34, 35]
S = [8, 9, 10, 36, 37]
T = [11, 12, 13, 38, 39, 40]
ORDER = spd.order_of_groups([
    ([0], CL),
    ([4], CR),
    ([17, 18], CL + S),
    ([28, 29], CR + S),
    ([14, 15, 16], CL + T),
    ([19, 20, 21], CL + T),
    ([25, 26, 27], CR + T),
    ([30, 31, 32], CR + T),
    (CL, S + T),
    (CR, S + T),
    (S, T),
    (T, []),
])


def pattern():
    return spd.pattern(ORDER)


def check_counts():
    n = [len(later) for _, later in ORDER]
    assert sum(n) == 431 and sum(v * v for v in n) == 5245
    for lo, hi, mul, upd in ((0, 11, 124, 1476), (11, 21, 135, 1839), (21, 40, 172, 1930)):
        assert sum(n[lo:hi]) == mul and sum(v * v for v in n[lo:hi]) == upd
    spd.check_no_fill(ORDER, pattern())


def solve(A, B, two_copies=True):
    """The transcript; with two_copies False the upper copy follows the lower one (the
    variant the rules exclude), for checking that the fixture tells them apart. The last
    pivot (40) divides once."""
    divides = (40).__eq__
    a, r, l = spd.eliminate(ORDER, pattern(), A, divides, two_copies)
    z = spd.forward_rows(ORDER, a, r, B, divides)
    return spd.back_substitute(ORDER, z, l, N)


def main():
    check_counts()
    pat = pattern()
    assert len(pat) == 472
    rng = np.random.default_rng(155)
    A, B = spd.random_spd(rng, N, pat)
    x = solve(A, B)
    one = solve(A, B, two_copies=False)
    assert any(u != v for u, v in zip(x, one)), "fixture does not tell the copies apart"
    dense = np.linalg.solve(A, B)
    assert np.allclose(x, dense, rtol=1e-12, atol=1e-12)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "mpe_spd.txt")
    with open(out, "w") as f:
        f.write("%d\n" % len(pat))
        spd.write_set(f, pat, A, B, x, dense)


if __name__ == "__main__":
    main()
