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

import spd_transcript as spd

N = 34

# (pivots of the group in order, the group's list); C: the carrier's coordinates
C = [0, 1, 2, 17, 18, 19]
LEFT = spd.order_of_groups([
    ([12, 13], C),
    ([9, 10, 11], C),
    ([6, 7, 8, 14, 15, 16], C),
    (C, []),
])


def mirror(k):
    return k + 3 if k < 3 else k + 14


ORDER = LEFT + [(mirror(k), [mirror(i) for i in later]) for k, later in LEFT]
DIVISORS = (19, 33)


def pattern():
    return spd.pattern(ORDER)


def check_counts():
    n = [len(later) for _, later in ORDER]
    assert sum(n) == 200 and sum(v * v for v in n) == 1480
    pat = set(pattern())
    assert len(pat) == 234
    spd.check_no_fill(ORDER, pat)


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
    rng = np.random.default_rng(167)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "dw_spd.txt")
    with open(out, "w") as f:
        f.write("3\n")
        done = 0
        while done < 3:
            A, B = spd.random_spd(rng, N, pat)
            x = solve(A, B)
            one = solve(A, B, two_copies=False)
            if all(u == v for u, v in zip(x, one)):
                # this draw does not tell the copies apart: take the next
                continue
            done += 1
            dense = np.linalg.solve(A, B)
            assert np.allclose(x, dense, rtol=1e-12, atol=1e-12)
            f.write("%d\n" % len(pat))
            spd.write_set(f, pat, A, B, x, dense)


if __name__ == "__main__":
    main()
