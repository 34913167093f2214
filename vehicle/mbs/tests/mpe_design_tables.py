#!/usr/bin/python3
"""Oracle of the McPhersonExtend bushing coefficient tables at the design position at rest.

From authored design points alone: the centres of gravity are placed as the kind's New places
them, and at zero coordinates every body is unrotated, so the partial velocity of a point by a
coordinate is the unit axis of a translation (or the damper axis of a slide), or the unit axis
of an angle crossed with the point's lever about the joint that angle turns. The bushing axes
are the columns of the matrix built from "pos", "pntaxis", "pntplane". Then

    dBdq(i, j)  = -sum_b sum_k c_bk a_bki a_bkj
    dBdqp(i, j) = -sum_b sum_k d_bk a_bki a_bkj,   a_bkj = t_bk . (dp2/dq_j - dp1/dq_j)

on the lower triangle of the union of the bushing footprints. Writes
tests/data/mpe_design_tables.txt: the record's vectors, strut frames, point vectors and bushing
data that follow from the points, then every stored entry.
"""
import os
import numpy as np

rng = np.random.default_rng(154)

EX, EY, EZ = np.eye(3)


def unit(v):
    return v / np.linalg.norm(v)


# authored points of the left side (vehicle axes, m); the right side mirrors y and is then
# moved a little, so the two sides differ
LEFT = {
    "WheelCentre": (0.0, 0.78, 0.0),
    "Joint2Wish": (0.01, 0.70, -0.14),
    "Joint2StrRod": (-0.13, 0.68, -0.05),
    "DamperUpp": (-0.02, 0.58, 0.62),
    "DamperLow": (0.0, 0.64, 0.15),
    "Joint2StBar": (0.15, 0.40, -0.08),
    "Joint2StLink": (0.12, 0.60, -0.06),
    "BushWishF": (0.05, 0.36, -0.12),
    "BushWishR": (-0.30, 0.38, -0.11),
    "BushStrRod": (-0.14, 0.33, -0.04),
    "BushStLink": (-0.05, 0.62, 0.20),
    "BushSubStrBox": (-0.16, 0.30, 0.0),
    "BushSubF": (0.12, 0.42, -0.06),
    "BushSubR": (-0.45, 0.44, -0.05),
    "BushTop": (-0.021, 0.585, 0.64),
}
P = {}
for k, v in LEFT.items():
    P[k + "L"] = np.array(v)
    P[k + "R"] = np.array((v[0], -v[1], v[2])) + rng.uniform(-0.01, 0.01, 3)

BUSH = [  # name, pos key
    ("WishLF2Sub", "BushWishFL"), ("WishLR2Sub", "BushWishRL"),
    ("WishRF2Sub", "BushWishFR"), ("WishRR2Sub", "BushWishRR"),
    ("StrRodL2Rack", "BushStrRodL"), ("StrRodR2Rack", "BushStrRodR"),
    ("StLinkL2WC", "BushStLinkL"), ("StLinkR2WC", "BushStLinkR"),
    ("SubL2StrBox", "BushSubStrBoxL"), ("SubR2StrBox", "BushSubStrBoxR"),
    ("SubFL2Vhcl", "BushSubFL"), ("SubRL2Vhcl", "BushSubRL"),
    ("SubFR2Vhcl", "BushSubFR"), ("SubRR2Vhcl", "BushSubRR"),
    ("Vhcl2DampL", "BushTopL"), ("Vhcl2DampR", "BushTopR"),
]
pos = {n: P[k] for n, k in BUSH}

# centres of gravity as the New places them
cog = {}
cog["Subframe"] = (pos["SubFL2Vhcl"] + pos["SubRL2Vhcl"] + pos["SubFR2Vhcl"] + pos["SubRR2Vhcl"]) / 4
cog["SteerBox"] = (pos["SubL2StrBox"] + pos["SubR2StrBox"]) / 2
cog["SteerRack"] = (pos["StrRodL2Rack"] + pos["StrRodR2Rack"]) / 2
for s in "LR":
    wc, jw = P["WheelCentre" + s], P["Joint2Wish" + s]
    cog["Carrier" + s] = np.array((wc[0], (wc[1] + jw[1]) / 2, wc[2]))
    cog["SteerRod" + s] = (P["Joint2StrRod" + s] + pos["StrRod%s2Rack" % s]) / 2
    cog["StabiLink" + s] = (P["Joint2StLink" + s] + pos["StLink%s2WC" % s]) / 2
    cog["Wish" + s] = (jw + (pos["Wish%sF2Sub" % s] + pos["Wish%sR2Sub" % s]) / 2) / 2
    cog["Damper" + s] = (P["DamperUpp" + s] + P["DamperLow" + s]) / 2
    cog["StabiBar" + s] = P["Joint2StBar" + s]

u = {s: unit(P["DamperUpp" + s] - P["DamperLow" + s]) for s in "LR"}
frame = {}
for s in "LR":
    c1 = u[s]
    c2 = unit(np.cross(EX, c1))
    c0 = np.cross(c1, c2)
    frame[s] = np.column_stack((c0, c1, c2))

vec = {"Vhcl2Sub": cog["Subframe"], "Vhcl2StrBox": cog["SteerBox"],
       "StrBox2StrRack": cog["SteerRack"] - cog["SteerBox"]}
for s in "LR":
    c = cog["Carrier" + s]
    vec["Vhcl2Carrier" + s] = c
    vec["Carrier2Wheel" + s] = P["WheelCentre" + s] - c
    vec["Carrier2Wishbn" + s] = P["Joint2Wish" + s] - c
    vec["Carrier2StrRod" + s] = P["Joint2StrRod" + s] - c
    vec["Carrier2Damper" + s] = cog["Damper" + s] - c
    vec["Wishbn2Carrier" + s] = P["Joint2Wish" + s] - cog["Wish" + s]
    vec["StrRod2Carrier" + s] = P["Joint2StrRod" + s] - cog["SteerRod" + s]
    vec["Sub2StabiBar" + s] = P["Joint2StBar" + s] - cog["Subframe"]
    vec["StBar2StLink" + s] = P["Joint2StLink" + s] - P["Joint2StBar" + s]
    vec["StLink2StBar" + s] = P["Joint2StLink" + s] - cog["StabiLink" + s]

# the two points of every bushing: (body, point-vector name)
ENDS = {}
for s in "LR":
    for fr in "FR":
        ENDS["Wish%s%s2Sub" % (s, fr)] = (("Wish" + s, "WishLow2Sub%s%s" % (fr, s)),
                                          ("Subframe", "Sub2Wish%s%s" % (fr, s)))
        ENDS["Sub%s%s2Vhcl" % (fr, s)] = (("Subframe", "Sub%s%s2Vhcl" % (fr, s)),
                                          (None, "Vhcl2Sub%s%s" % (fr, s)))
    ENDS["StrRod%s2Rack" % s] = (("SteerRod" + s, "StrRod2StrRack" + s),
                                 ("SteerRack", "StrRack2StrRod" + s))
    ENDS["StLink%s2WC" % s] = (("StabiLink" + s, "StLink2Carrier" + s),
                               ("Carrier" + s, "Carrier2StLink" + s))
    ENDS["Sub%s2StrBox" % s] = (("Subframe", "Sub2StrBox" + s), ("SteerBox", "StrBox2Sub" + s))
    ENDS["Vhcl2Damp" + s] = ((None, "Vhcl2Damp" + s), ("Damper" + s, "Damp%s2Vhcl" % s))

pnt = {}
for b, (e1, e2) in ENDS.items():
    for body, name in (e1, e2):
        pnt[name] = pos[b] - (cog[body] if body else 0.0)

# the joints: per body its parent, its coordinates with their axes and the turning centre
L = dict(slide=0, tr=(1, 2, 3), car=(22, 23, 24), wish=(14, 15, 16), rod=(17, 18),
         link=(19, 20), bar=21)
R = dict(slide=4, tr=(5, 6, 7), car=(33, 34, 35), wish=(25, 26, 27), rod=(28, 29),
         link=(30, 31), bar=32)
JOINT = {}   # body: (parent, [(coord, kind, axis, centre)])
for s, ix in (("L", L), ("R", R)):
    c = cog["Carrier" + s]
    JOINT["Carrier" + s] = (None, [(ix["tr"][k], "t", e, None) for k, e in enumerate((EX, EY, EZ))]
                            + [(ix["car"][0], "r", EZ, c), (ix["car"][1], "r", EX, c),
                               (ix["car"][2], "r", EY, c)])
    JOINT["Damper" + s] = ("Carrier" + s, [(ix["slide"], "t", u[s], None)])
    jw = P["Joint2Wish" + s]
    JOINT["Wish" + s] = ("Carrier" + s, [(ix["wish"][0], "r", EZ, jw), (ix["wish"][1], "r", EY, jw),
                                         (ix["wish"][2], "r", EX, jw)])
    jr = P["Joint2StrRod" + s]
    JOINT["SteerRod" + s] = ("Carrier" + s, [(ix["rod"][0], "r", EZ, jr), (ix["rod"][1], "r", EX, jr)])
    JOINT["StabiBar" + s] = ("Subframe", [(ix["bar"], "r", EY, P["Joint2StBar" + s])])
    jl = P["Joint2StLink" + s]
    JOINT["StabiLink" + s] = ("StabiBar" + s, [(ix["link"][0], "r", EY, jl),
                                               (ix["link"][1], "r", EX, jl)])
cs = cog["Subframe"]
JOINT["Subframe"] = (None, [(11, "t", EX, None), (12, "t", EY, None), (13, "t", EZ, None),
                            (38, "r", EZ, cs), (39, "r", EY, cs), (40, "r", EX, cs)])
cb = cog["SteerBox"]
JOINT["SteerBox"] = (None, [(8, "t", EX, None), (9, "t", EY, None), (10, "t", EZ, None),
                            (36, "r", EZ, cb), (37, "r", EX, cb)])
JOINT["SteerRack"] = ("SteerBox", [])

NQ = 41


def partials(body, p):
    g = np.zeros((NQ, 3))
    while body:
        parent, joints = JOINT[body]
        for q, kind, axis, centre in joints:
            g[q] = axis if kind == "t" else np.cross(axis, p - centre)
        body = parent
    return g


def footprint(body):
    out = set()
    while body:
        parent, joints = JOINT[body]
        out |= {q for q, *_ in joints}
        body = parent
    return out


data = {}
for b, _ in BUSH:
    p0 = pos[b] + rng.uniform(-0.1, 0.1, 3)
    pa = pos[b] + rng.uniform(-0.1, 0.1, 3)   # pntaxis
    pp = pos[b] + rng.uniform(-0.1, 0.1, 3)   # pntplane
    x = unit(pa - pos[b])
    z = unit(np.cross(x, pp - pos[b]))
    y = np.cross(z, x)
    A = np.column_stack((x, y, z))
    c = rng.uniform(1e5, 2e6, 3)
    d = rng.uniform(100.0, 2000.0, 3)
    data[b] = (A, c, d)

Kq = np.zeros((NQ, NQ))
Kqp = np.zeros((NQ, NQ))
pattern = np.zeros((NQ, NQ), dtype=bool)
for b, _ in BUSH:
    (b1, _), (b2, _) = ENDS[b]
    g = (partials(b2, pos[b]) if b2 else 0.0) - (partials(b1, pos[b]) if b1 else 0.0)
    A, c, d = data[b]
    a = g @ A            # a[j, k] = t_k . g_j (axes unturned at the design position)
    Kq -= (a * c) @ a.T
    Kqp -= (a * d) @ a.T
    fp = sorted(footprint(b1) | footprint(b2))
    for i in fp:
        for j in fp:
            pattern[i, j] = True

rows = [int(pattern[i, :i + 1].sum()) for i in range(NQ)]
assert sum(rows) == 472 and rows[40] == 35 and rows[0] == 1, rows

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "data", "mpe_design_tables.txt"), "w") as f:
    f.write("# McPhersonExtend tables at the design position; written by mpe_design_tables.py\n")
    for n in sorted(vec):
        f.write("vec %s %s\n" % (n, " ".join("%.17g" % x for x in vec[n])))
    for s in "LR":
        f.write("frame %s %s\n" % (s, " ".join("%.17g" % x for x in frame[s].reshape(9))))
    for n in sorted(pnt):
        f.write("pnt %s %s\n" % (n, " ".join("%.17g" % x for x in pnt[n])))
    for b, _ in BUSH:
        A, c, d = data[b]
        f.write("bush %s %s %s %s\n" % (b, " ".join("%.17g" % x for x in c),
                                        " ".join("%.17g" % x for x in d),
                                        " ".join("%.17g" % x for x in A.reshape(9))))
    for i in range(NQ):
        for j in range(i + 1):
            if pattern[i, j]:
                f.write("e %d %d %.17g %.17g\n" % (i, j, Kq[i, j], Kqp[i, j]))
