#!/usr/bin/python3
"""Transcript of the DoubleWishboneExtend solution, step by step as its rules state them, in
IEEE doubles (Python floats: every operation rounded on its own, no fused multiply-add).

The pattern of A comes from the row groups and their blocks; the coupled sets from the block
table of the elimination (each row's own block after it, plus the block's coupled rows). The
working matrix keeps both copies of every pair; the 36 fill-in pairs between the two carriers
start at 0. Factorisation: r(p) = 1.0 / d(p) for all pivots but the last, l(i, p) = r(p) *
W[i][p], W[i][k] -= l(i, p) * u(p, k) over C(p) x C(p). Forward pass afterwards: z(p) = y(p) *
r(p), y(i) -= z(p) * u(p, i). Back substitution: x(44) = y(44) / d(44), then x(p) = z(p) minus
the terms l(i, p) * x(i), subtracted one by one in elimination order of i.

Writes data/dwe_solve.txt: per case the lower-triangle pattern entries of A ("A i k value"),
B, and by step the pivot, reciprocal, multipliers, row values, column values (the W[i][p] from
which each multiplier is formed), z and x, all as hexadecimal floats.
"""
import os
import random

NQ = 45
G = {
    "WCLt": [0, 1, 2], "WCRt": [3, 4, 5], "BOXt": [6, 7, 8], "SUBt": [9, 10, 11],
    "WLL": [12, 13, 14], "WUL": [15, 16, 17], "SRL": [18, 19], "SLL": [20, 21], "SBL": [22],
    "WCLr": [23, 24, 25], "WLR": [26, 27, 28], "WUR": [29, 30, 31], "SRR": [32, 33],
    "SLR": [34, 35], "SBR": [36], "WCRr": [37, 38, 39], "BOXr": [40, 41], "SUBr": [42, 43, 44],
}
ROWS = {
    "WCLt": ["WCLt"], "WCRt": ["WCRt"], "BOXt": ["BOXt", "WCLt", "WCRt"],
    "SUBt": ["SUBt", "WCLt", "WCRt", "BOXt"],
    "WLL": ["WCLt", "WLL", "SUBt"], "WUL": ["WCLt", "WUL"], "SRL": ["WCLt", "SRL", "BOXt"],
    "SLL": ["SUBt", "SLL", "WCLt", "WLL"], "SBL": ["SUBt", "SLL", "SBL", "WCLt", "WLL"],
    "WCLr": ["WCLt", "WLL", "WUL", "SRL", "WCLr", "BOXt", "SUBt", "SLL", "SBL"],
    "WLR": ["WCRt", "WLR", "SUBt"], "WUR": ["WCRt", "WUR"], "SRR": ["WCRt", "SRR", "BOXt"],
    "SLR": ["SUBt", "SLR", "WCRt", "WLR"], "SBR": ["SUBt", "SLR", "SBR", "WCRt", "WLR"],
    "WCRr": ["WCRt", "WLR", "WUR", "SRR", "WCRr", "BOXt", "SUBt", "SLR", "SBR"],
    "BOXr": ["BOXt", "BOXr", "WCLt", "WCRt", "SUBt", "SRL", "WCLr", "SRR", "WCRr"],
    "SUBr": ["SUBt", "SLL", "SBL", "SLR", "SBR", "SUBr", "WCLt", "WCRt", "BOXt", "WLL", "WCLr",
             "WLR", "WCRr", "BOXr"],
}
# the elimination blocks: rows in order, coupled rows outside the block
L = [0, 1, 2, 23, 24, 25]
R = [3, 4, 5, 37, 38, 39]
BOX = [6, 7, 8, 40, 41]
SUB = [9, 10, 11, 42, 43, 44]
BLOCKS = [
    ([15, 16, 17], L), ([29, 30, 31], R), ([18, 19], BOX + L), ([32, 33], BOX + R),
    ([12, 13, 14], [20, 21, 22] + L + SUB), ([20, 21, 22], L + SUB),
    ([26, 27, 28], [34, 35, 36] + R + SUB), ([34, 35, 36], R + SUB),
    ([6, 7, 8], [40, 41] + L + R + SUB), ([40, 41], L + R + SUB),
    ([0, 1, 2], [23, 24, 25] + R + SUB), ([23, 24, 25], R + SUB),
    ([3, 4, 5], [37, 38, 39] + SUB), ([37, 38, 39], SUB), ([9, 10, 11], [42, 43, 44]),
    ([42, 43, 44], []),
]


def pattern():
    pat = set()
    for rg, cols in ROWS.items():
        for cg in cols:
            for i in G[rg]:
                for k in G[cg]:
                    if k <= i:
                        pat.add((i, k))
    return pat


def order_and_sets():
    order, C = [], {}
    for rows, coupled in BLOCKS:
        for n, p in enumerate(rows):
            order.append(p)
            C[p] = rows[n + 1:] + coupled
    step = dict((p, s) for s, p in enumerate(order))
    for p in order:
        C[p] = sorted(C[p], key=lambda i: step[i])
    return order, C


def solve(A, B, pat, order, C):
    W = [[None] * NQ for _ in range(NQ)]
    for (i, k) in pat:
        W[i][k] = A[(i, k)]
        W[k][i] = A[(i, k)]
    fill = 0
    for p in order:
        for i in C[p]:
            for k in C[p]:
                if W[i][k] is None:
                    W[i][k] = 0.0
                    fill += 1
    rec = {"d": [], "r": [], "l": [], "u": [], "w": [], "z": [], "nupd": 0, "fill": fill}
    r = {}
    l = {}
    u = {}
    for s, p in enumerate(order):
        d = W[p][p]
        rec["d"].append(d)
        if s < NQ - 1:
            r[p] = 1.0 / d
        rec["r"].append(r.get(p, 0.0))
        for i in C[p]:
            rec["w"].append(W[i][p])
            l[(i, p)] = r[p] * W[i][p]
            rec["l"].append(l[(i, p)])
        for k in C[p]:
            u[(p, k)] = W[p][k]
            rec["u"].append(u[(p, k)])
        for i in C[p]:
            for k in C[p]:
                W[i][k] = W[i][k] - l[(i, p)] * u[(p, k)]
                rec["nupd"] += 1
    y = list(B)
    z = {}
    for s, p in enumerate(order[:-1]):
        z[p] = y[p] * r[p]
        rec["z"].append(z[p])
        for i in C[p]:
            y[i] = y[i] - z[p] * u[(p, i)]
    x = [0.0] * NQ
    last = order[-1]
    x[last] = y[last] / W[last][last]
    rec["z"].append(x[last])
    for p in reversed(order[:-1]):
        v = z[p]
        for i in C[p]:
            v = v - l[(i, p)] * x[i]
        x[p] = v
    rec["x"] = x
    return rec


def main():
    pat = pattern()
    assert len(pat) == 524, len(pat)
    order, C = order_and_sets()
    assert sorted(order) == list(range(NQ))
    assert sum(len(C[p]) for p in order) == 515
    assert sum(len(C[p]) ** 2 for p in order) == 7181
    rng = random.Random(169)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "dwe_solve.txt")
    with open(out, "w") as fo:
        fo.write("order " + " ".join(str(p) for p in order) + "\n")
        for case in range(3):
            # symmetric on the pattern, diagonally dominant: positive definite
            A = {}
            rowsum = [0.0] * NQ
            for (i, k) in sorted(pat):
                if i != k:
                    v = rng.uniform(-1.0, 1.0) * (10.0 ** rng.uniform(-1, 2))
                    A[(i, k)] = v
                    rowsum[i] += abs(v)
                    rowsum[k] += abs(v)
            for i in range(NQ):
                A[(i, i)] = rowsum[i] * rng.uniform(1.05, 3.0) + rng.uniform(0.1, 5.0)
            B = [rng.uniform(-100.0, 100.0) for _ in range(NQ)]
            rec = solve(A, B, pat, order, C)
            assert rec["nupd"] == 7181 and rec["fill"] == 72
            # the two copies of a pair part in the last bits: one copy would not do
            assert sum(1 for a, b in zip(rec["u"], rec["w"]) if a != b) > 0
            fo.write("case %d\n" % case)
            for (i, k) in sorted(pat):
                fo.write("A %d %d %s\n" % (i, k, A[(i, k)].hex()))
            for key in ("B", "d", "r", "l", "u", "w", "z", "x"):
                vals = B if key == "B" else rec[key]
                fo.write(key + " " + " ".join(v.hex() for v in vals) + "\n")


if __name__ == "__main__":
    main()
