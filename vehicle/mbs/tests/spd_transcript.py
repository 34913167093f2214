"""What the solver transcripts of the multibody kinds (dw_, fl_, fle_, mpe_solve_transcript.py)
do alike: the elimination order of pivot groups, the pattern of an elimination order (pivot, its later neighbours), the check that the
order fills nothing in, a random symmetric positive definite matrix on the pattern with its right
side, the elimination with both copies of every pair, the forward pass over the rows, the back
substitution, and the fixture's lines of one set. Python floats are IEEE doubles with every
operation rounded on its own."""
import numpy as np


def order_of_groups(groups):
    """The elimination order of pivot groups (the group's pivots in order, the list every one
    of them has after the group's later pivots): (pivot, its later neighbours) each."""
    order = []
    for piv, lst in groups:
        for a, k in enumerate(piv):
            order.append((k, piv[a + 1:] + lst))
    return order


def pattern(order):
    pat = {(k, k) for k, _ in order}
    for k, later in order:
        for i in later:
            pat.add((max(i, k), min(i, k)))
    return sorted(pat)


def check_no_fill(order, pat):
    """every pair of later neighbours is a position of the pattern"""
    pat = set(pat)
    for _, later in order:
        for i in later:
            for j in later:
                assert (max(i, j), min(i, j)) in pat


def random_spd(rng, n, pat):
    """A on the pattern, off-diagonal magnitudes over several decades (so that roundings differ
    between the copies), diagonally dominant with a positive diagonal; then B."""
    A = np.zeros((n, n))
    for i, j in pat:
        if i != j:
            v = rng.uniform(-1.0, 1.0) * 10.0 ** rng.uniform(-2.0, 1.0)
            A[i, j] = A[j, i] = v
    for i in range(n):
        A[i, i] = np.sum(np.abs(A[i])) + rng.uniform(0.1, 3.0)
    assert np.all(np.linalg.eigvalsh(A) > 0)
    B = rng.uniform(-10.0, 10.0, n)
    return A, B


def eliminate(order, pat, A, divides, two_copies=True):
    """Both copies of every pair, each updated by its own product; the reciprocal of every pivot
    k but those divides(k) names; multipliers a(i,k) * r(k) from the row copy. With two_copies
    False the upper copy follows the lower one (the variant the rules exclude). Returns the
    eliminated entries a, the reciprocals r and the multipliers l."""
    a = {}
    for i, j in pat:
        a[(i, j)] = float(A[i][j])
        a[(j, i)] = float(A[i][j])
    r, l = {}, {}
    for k, later in order:
        if not divides(k):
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
    return a, r, l


def forward_rows(order, a, r, B, divides):
    """z in elimination order, each row's terms over the unscaled earlier pivot rows in their
    order, then scaled by the reciprocal or divided by the pivot"""
    earlier = {k: [] for k, _ in order}
    for q, later in order:
        for k in later:
            earlier[k].append(q)
    z = {}
    for k, _ in order:
        v = float(B[k])
        for q in earlier[k]:
            v = v - a[(q, k)] * z[q]
        z[k] = v / a[(k, k)] if divides(k) else v * r[k]
    return z


def back_substitute(order, z, l, n):
    """in reverse order, the terms subtracted one by one in elimination order of the later
    neighbours"""
    x = {}
    for k, later in reversed(order):
        v = z[k]
        for i in later:
            v = v - l[(i, k)] * x[i]
        x[k] = v
    return [x[k] for k in range(n)]


def write_set(f, pat, A, B, x, dense):
    for i, j in pat:
        f.write("%d %d %.17g\n" % (i, j, A[i, j]))
    f.write(" ".join("%.17g" % v for v in B) + "\n")
    f.write(" ".join("%.17g" % v for v in x) + "\n")
    f.write(" ".join("%.17g" % v for v in dense) + "\n")
