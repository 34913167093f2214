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

import spd_transcript as spd

N = 38
DIVISORS = (21, 37)


# (pivots of the group in order, the group's list); CL, CR: the carriers' coordinates
CL = [0, 1, 2, 19, 20, 21]
CR = [3, 4, 5, 35, 36, 37]
ORDER = spd.order_of_groups([
    ([12], CL),
    ([28], CR),
    ([9, 10, 11], CL),
    ([13, 14, 15], CL),
    ([25, 26, 27], CR),
    ([29, 30, 31], CR),
    ([6, 7, 8, 16, 17, 18], CL),
    ([22, 23, 24, 32, 33, 34], CR),
    (CL, []),
    (CR, []),
])


def pattern():
    return spd.pattern(ORDER)


def check_counts():
    n = [len(later) for _, later in ORDER]
    assert sorted(k for k, _ in ORDER) == list(range(N))
    assert sum(n) == 228 and sum(v * v for v in n) == 1680
    pat = set(pattern())
    assert len(pat) == 266
    # no fill-in: every pair of later neighbours is a position of the pattern
    spd.check_no_fill(ORDER, pat)
    # the sides never couple
    left = {0, 1, 2} | set(range(6, 22))
    assert all((i in left) == (j in left) for i, j in pat)


def solve(A, B, two_copies=True):
    """The transcript; with two_copies False the upper copy follows the lower one (the
    variant the rules exclude), for checking that the fixture tells them apart."""
    divides = DIVISORS.__contains__
    a, r, l = spd.eliminate(ORDER, pattern(), A, divides, two_copies)
    z = spd.forward_rows(ORDER, a, r, B, divides)
    return spd.back_substitute(ORDER, z, l, N)


def main():
    check_counts()
    pat = pattern()
    rng = np.random.default_rng(159)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "fl_spd.txt")
    differs = False
    with open(out, "w") as f:
        f.write("3 %d\n" % len(pat))
        for _ in range(3):
            A, B = spd.random_spd(rng, N, pat)
            x = solve(A, B)
            differs |= any(u != v for u, v in zip(x, solve(A, B, two_copies=False)))
            dense = np.linalg.solve(A, B)
            assert np.allclose(x, dense, rtol=1e-12, atol=1e-12)
            spd.write_set(f, pat, A, B, x, dense)
    assert differs, "fixture does not tell the copies apart"


if __name__ == "__main__":
    main()
