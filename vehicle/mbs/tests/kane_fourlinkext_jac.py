#!/usr/bin/python3
"""Oracle of the FourLinkExtend force Jacobians, written from the bushing law alone: all 44
coordinates (both carrier trees, the subframe with its stabiliser halves and links), the rotation
chains (carriers and links z-x-y, subframe z-y-x, trailing arms z, bars y on the subframe, links
y-x on the bar), the 14 bushings with their own and other points, and the trailing-arm joints.

Per bushing: the deflection D = own point - other point, its rate Ddot = sum_j dD/dq_j qp_j, the
axes u_k = R_own * column k of T, the local forces f_k = -(c_k u_k.D + d_k u_k.Ddot) and the
transfer factors t_rk = u_k.dD/dq_r held at the state; Jq[r][c] = sum_k t_rk df_k/dq_c and
Jqp[r][c] = sum_k t_rk df_k/dqp_c, exact total derivatives (sympy); the stabiliser-link bushing of
a side once with its carrier point and once with its lower-wishbone point, weighted s and 1 - s;
each trailing-arm joint adds -cT and -kT on its own diagonal.

Writes data/kane_fourlinkext_jac.txt: the data (keys "L.<field>", "R.<field>", mounts "M<b>.*"),
then per data set (0 random, 1 its mirror: sides swapped with y negated, T -> M T M) and state
(design, deflected, deflected and moving) the states q, qp and for s = 1 and s = 0 the 503
pattern entries of Jq and Jqp (row by row, columns ascending, lower triangle)."""
import os
import random

import sympy as sp

rnd = random.Random(16201)
NQ = 44


def vec(lo=-0.3, hi=0.3):
    return [rnd.uniform(lo, hi) for _ in range(3)]


def Rx(a):
    return sp.Matrix([[1, 0, 0], [0, sp.cos(a), -sp.sin(a)], [0, sp.sin(a), sp.cos(a)]])


def Ry(a):
    return sp.Matrix([[sp.cos(a), 0, sp.sin(a)], [0, 1, 0], [-sp.sin(a), 0, sp.cos(a)]])


def Rz(a):
    return sp.Matrix([[sp.cos(a), -sp.sin(a), 0], [sp.sin(a), sp.cos(a), 0], [0, 0, 1]])


def rot_data():
    a, b, c = (rnd.uniform(-3, 3) for _ in range(3))
    R = Rz(a) * Ry(b) * Rx(c)
    return [float(R[i, j]) for i in range(3) for j in range(3)]


# ---------------------------------------------------------------- data
SIDE_VECS = ("Vhcl2Carrier", "Vhcl2StabiBar", "Vhcl2TrlArm", "Carrier2WishLow",
             "Carrier2WishUpp", "Carrier2StrRod", "Carrier2TrlArm", "Carrier2StLink",
             "WishLow2Carrier", "WishUpp2Carrier", "StrRod2Carrier", "TrlArm2Carrier",
             "WishLow2Vhcl", "WishUpp2Vhcl", "StrRod2Vhcl", "TrlArm2Vhcl", "WishLow2StLink",
             "StBar2StLink", "StLink2StBar", "StLink", "Vhcl2WishLow", "Vhcl2WishUpp",
             "Vhcl2StrRod")
SIDE_BUSH = ("WishLow", "WishUpp", "SteerRod", "TrailArm", "StabiLink")


def new_data():
    D = {"Vhcl2Sub": vec()}
    for X in "LR":
        for k in SIDE_VECS:
            D[X + "." + k] = vec()
        for b in SIDE_BUSH:
            D[X + ".T" + b] = rot_data()
            D[X + ".c" + b] = [rnd.uniform(1e4, 1e6) for _ in range(3)]
            D[X + ".k" + b] = [rnd.uniform(10, 1000) for _ in range(3)]
        D[X + ".cT"] = [rnd.uniform(10, 500)]
        D[X + ".kT"] = [rnd.uniform(0.1, 5)]
    for b in range(4):
        D["M%d.Sub2Bush" % b] = vec()
        D["M%d.Vhcl2Bush" % b] = vec()
        D["M%d.T" % b] = rot_data()
        D["M%d.c" % b] = [rnd.uniform(1e4, 1e6) for _ in range(3)]
        D["M%d.k" % b] = [rnd.uniform(10, 1000) for _ in range(3)]
    return D


# coordinates: per side the carrier translations, then the link, bar and carrier angles
TR = {"L": 0, "R": 3}
AN = {"L": 9, "R": 25}          # WishLow z x y, WishUpp z x y, TrlArm z, StrRod z x y,
                                # StLink y x, StbBar y, Carrier z x y


def emap(i):
    """The mirror's index correspondence: left and right groups swap, the subframe stays."""
    if i < 3:
        return i + 3
    if i < 6:
        return i - 3
    if i < 9 or i > 40:
        return i
    return i + 16 if i < 25 else i - 16


def sigma(i):
    """The sign of coordinate i under y -> -y: y translations and x, z angles turn over."""
    if i < 9:
        return -1 if i % 3 == 1 else 1
    if i > 40:
        return 1 if i == 42 else -1
    a = (i - 9) % 16
    # z x y, z x y, z, z x y, y x, y, z x y
    kinds = "zxyzxyzzxyyxyzxy"
    return 1 if kinds[a] == "y" else -1


def mirror(D):
    M = [1, -1, 1]
    E = {"Vhcl2Sub": [M[c] * D["Vhcl2Sub"][c] for c in range(3)]}
    for X, Y in (("L", "R"), ("R", "L")):
        for k in SIDE_VECS:
            E[X + "." + k] = [M[c] * D[Y + "." + k][c] for c in range(3)]
        for b in SIDE_BUSH:
            T = D[Y + ".T" + b]
            E[X + ".T" + b] = [M[r] * T[3 * r + c] * M[c] for r in range(3) for c in range(3)]
            E[X + ".c" + b] = list(D[Y + ".c" + b])
            E[X + ".k" + b] = list(D[Y + ".k" + b])
        E[X + ".cT"], E[X + ".kT"] = list(D[Y + ".cT"]), list(D[Y + ".kT"])
    for b in range(4):
        for k in ("Sub2Bush", "Vhcl2Bush"):
            E["M%d.%s" % (b, k)] = [M[c] * D["M%d.%s" % (b, k)][c] for c in range(3)]
        T = D["M%d.T" % b]
        E["M%d.T" % b] = [M[r] * T[3 * r + c] * M[c] for r in range(3) for c in range(3)]
        E["M%d.c" % b], E["M%d.k" % b] = list(D["M%d.c" % b]), list(D["M%d.k" % b])
    return E


# ---------------------------------------------------------------- kinematics
x = [sp.Symbol("x%d" % i) for i in range(NQ)]
v = [sp.Symbol("v%d" % i) for i in range(NQ)]


def col(l):
    return sp.Matrix(l)


def build(D):
    """Per bushing: (own rotation, own point, other point, T, c, k, weight key)."""
    RS = Rz(x[41]) * Ry(x[42]) * Rx(x[43])
    rS = col(D["Vhcl2Sub"]) + col([x[6], x[7], x[8]])
    els = []
    for X in "LR":
        t, a = TR[X], AN[X]
        g = lambda k: col(D[X + "." + k])
        RC = Rz(x[a + 13]) * Rx(x[a + 14]) * Ry(x[a + 15])
        rC = g("Vhcl2Carrier") + col([x[t], x[t + 1], x[t + 2]])
        R = {"WishLow": RC * Rz(x[a]) * Rx(x[a + 1]) * Ry(x[a + 2]),
             "WishUpp": RC * Rz(x[a + 3]) * Rx(x[a + 4]) * Ry(x[a + 5]),
             "TrailArm": RC * Rz(x[a + 6]),
             "SteerRod": RC * Rz(x[a + 7]) * Rx(x[a + 8]) * Ry(x[a + 9])}
        joint = {"WishLow": ("Carrier2WishLow", "WishLow2Carrier"),
                 "WishUpp": ("Carrier2WishUpp", "WishUpp2Carrier"),
                 "TrailArm": ("Carrier2TrlArm", "TrlArm2Carrier"),
                 "SteerRod": ("Carrier2StrRod", "StrRod2Carrier")}
        r = {b: rC + RC * g(joint[b][0]) - R[b] * g(joint[b][1]) for b in R}
        RB = RS * Ry(x[a + 12])
        rB = rS + RS * g("Vhcl2StabiBar")
        RL = RB * Ry(x[a + 10]) * Rx(x[a + 11])
        rL = rB + RB * g("StBar2StLink") - RL * g("StLink2StBar")
        own = {"WishLow": "WishLow2Vhcl", "WishUpp": "WishUpp2Vhcl", "SteerRod": "StrRod2Vhcl"}
        sub = {"WishLow": "Vhcl2WishLow", "WishUpp": "Vhcl2WishUpp", "SteerRod": "Vhcl2StrRod"}
        for b in own:
            els.append((R[b], r[b] + R[b] * g(own[b]), rS + RS * g(sub[b]), D[X + ".T" + b],
                        D[X + ".c" + b], D[X + ".k" + b], None))
        els.append((R["TrailArm"], r["TrailArm"] + R["TrailArm"] * g("TrlArm2Vhcl"),
                    g("Vhcl2TrlArm"), D[X + ".TTrailArm"], D[X + ".cTrailArm"],
                    D[X + ".kTrailArm"], None))
        pL = rL + RL * g("StLink")
        els.append((RL, pL, rC + RC * g("Carrier2StLink"), D[X + ".TStabiLink"],
                     D[X + ".cStabiLink"], D[X + ".kStabiLink"], (X, 1)))
        els.append((RL, pL, r["WishLow"] + R["WishLow"] * g("WishLow2StLink"),
                     D[X + ".TStabiLink"], D[X + ".cStabiLink"], D[X + ".kStabiLink"], (X, 0)))
    for b in range(4):
        els.append((RS, rS + RS * col(D["M%d.Sub2Bush" % b]), col(D["M%d.Vhcl2Bush" % b]),
                    D["M%d.T" % b], D["M%d.c" % b], D["M%d.k" % b], None))
    return els


def compile_element(el):
    R, P, O, T, c, k, wkey = el
    Dl = P - O
    syms = sorted({int(str(s)[1:]) for s in Dl.free_symbols | R.free_symbols})
    J = {i: sp.diff(Dl, x[i]) for i in syms}
    rate = sp.zeros(3, 1)
    for i in syms:
        rate += J[i] * v[i]
    u = [R * col([T[3 * r + a] for r in range(3)]) for a in range(3)]
    f = [-c[a] * (u[a].T * Dl)[0] - k[a] * (u[a].T * rate)[0] for a in range(3)]
    exprs = []
    for a in range(3):
        exprs += [(u[a].T * J[i])[0] for i in syms]
        exprs += [sp.diff(f[a], x[j]) for j in syms]
        exprs += [sp.diff(f[a], v[j]) for j in syms]
    fn = sp.lambdify(x + v, exprs, cse=True)
    return syms, fn, wkey


def jacobians(compiled, D, q, qp, switch):
    n = NQ
    Jq = [[0.0] * n for _ in range(n)]
    Jqp = [[0.0] * n for _ in range(n)]
    args = list(q) + list(qp)
    for syms, fn, wkey in compiled:
        w = 1.0
        if wkey is not None:
            w = float(switch) if wkey[1] == 1 else float(1 - switch)
        vals = [float(z) for z in fn(*args)]
        m = len(syms)
        for a in range(3):
            base = 3 * m * a
            t = vals[base:base + m]
            dq = vals[base + m:base + 2 * m]
            dv = vals[base + 2 * m:base + 3 * m]
            for ri, r in enumerate(syms):
                for ci, cc in enumerate(syms):
                    Jq[r][cc] += w * t[ri] * dq[ci]
                    Jqp[r][cc] += w * t[ri] * dv[ci]
    for X, i in (("L", 15), ("R", 31)):
        Jq[i][i] -= D[X + ".cT"][0]
        Jqp[i][i] -= D[X + ".kT"][0]
    return Jq, Jqp


def pattern(compiled):
    pat = set()
    for syms, _, _ in compiled:
        for r in syms:
            for c in syms:
                if c <= r:
                    pat.add((r, c))
    for i in (15, 31):
        pat.add((i, i))
    return sorted(pat)


D0 = new_data()
D1 = mirror(D0)
q1 = [rnd.uniform(-0.3, 0.3) for _ in range(NQ)]
q2 = [rnd.uniform(-0.3, 0.3) for _ in range(NQ)]
qp2 = [rnd.uniform(-2, 2) for _ in range(NQ)]
STATES0 = [([0.0] * NQ, [0.0] * NQ), (q1, [0.0] * NQ), (q2, qp2)]
# the mirrored states: q'_i = sigma_i q_e(i)
STATES1 = [([sigma(i) * q[emap(i)] for i in range(NQ)],
            [sigma(i) * qp[emap(i)] for i in range(NQ)]) for q, qp in STATES0]

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "kane_fourlinkext_jac.txt")
with open(out, "w") as fo:
    for ds, (D, STATES) in enumerate(((D0, STATES0), (D1, STATES1))):
        for key in sorted(D):
            fo.write("d%d.%s %s\n" % (ds, key, " ".join("%.17g" % z for z in D[key])))
        compiled = [compile_element(el) for el in build(D)]
        pat = pattern(compiled)
        assert len(pat) == 503, len(pat)
        if ds == 0:
            fo.write("pattern %s\n" % " ".join("%d %d" % rc for rc in pat))
        for s, (q, qp) in enumerate(STATES):
            fo.write("d%d.q%d %s\n" % (ds, s, " ".join("%.17g" % z for z in q)))
            fo.write("d%d.qp%d %s\n" % (ds, s, " ".join("%.17g" % z for z in qp)))
            for sw in (1, 0):
                Jq, Jqp = jacobians(compiled, D, q, qp, sw)
                for name, J in (("Jq", Jq), ("Jqp", Jqp)):
                    fo.write("d%d.%s%d_%d %s\n" % (ds, name, s, sw,
                                                   " ".join("%.17g" % J[r][c] for r, c in pat)))
