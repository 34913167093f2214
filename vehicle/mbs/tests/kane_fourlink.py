#!/usr/bin/python3
"""Oracle of the FourLink equations: the left side's eight bodies (carrier, wheel, lower and
upper wishbone, trailing arm, steering rod, stabiliser-bar half and link) with their 19
coordinates, built with sympy's KanesMethod from the body table, the rotation chains, the point
rules and the load table of the equations' description (the sides never couple), with random
data, state and loads. Writes data/kane_fourlink.txt: the data, then the mass matrix (lower
triangle, row col value, in the coordinates' global indices) and the generalised forces, for
the C++ test to compare with A and B at dt = 0. Then the Jacobians' frozen bushing law on the
same side (data/kane_fourlink_jac.txt, see the section below)."""
import os
import random

import sympy as sp
from sympy.physics.mechanics import (KanesMethod, Point, ReferenceFrame, RigidBody,
                                     dynamicsymbols, inertia)

import fl_kane
from fl_kane import carrier_cogs, chain, rot, v_in, wheel_loads

G = 9.806
IDX = [0, 1, 2] + list(range(6, 22))          # the left coordinates, in index order
rnd = random.Random(1599)


def vec(lo=-0.3, hi=0.3):
    return [rnd.uniform(lo, hi) for _ in range(3)]


# ---------------------------------------------------------------- data
D = {}
for k in ("Vhcl2Carrier", "Vhcl2StabiBar", "Carrier2Wheel", "Carrier2WishLow", "Carrier2WishUpp",
          "Carrier2StrRod", "Carrier2TrlArm", "WishLow2Carrier", "WishUpp2Carrier",
          "StrRod2Carrier", "TrlArm2Carrier", "StBar2StLink", "StLink2StBar",
          # local vectors of the points
          "Wheel2Plung", "Carrier2StLink", "SpringLowWC", "DampLowWC", "WishLow2Vhcl",
          "WishLow2StLink", "SpringLowWL", "DampLowWL", "WishUpp2Vhcl", "TrlArm2Vhcl",
          "StrRod2Vhcl", "StLink",
          # loads
          "Frc2WC", "Trq2WC", "SpringFrcWC", "DamperFrcWC", "SpringFrcWL", "DamperFrcWL",
          "BushWishLowF", "BushWishLowT", "BushWishUppF", "BushWishUppT", "BushTrailArmF",
          "BushTrailArmT", "BushSteerRodF", "BushSteerRodT", "StLinkFrcWC", "StLinkTrqWC",
          "StLinkFrcWL", "StLinkTrqWL"):
    D[k] = vec(-100, 100) if k[0].isupper() and ("Frc" in k or "Trq" in k or k.startswith("Bush")) else vec()
D["Frc2WC"][2] = 0.0                           # the frame never fills it
BODIES = ("Wheel", "Carrier", "WishLow", "WishUpp", "SteerRod", "TrailArm", "StabiBar", "StabiLink")
MASS = {b: [rnd.uniform(1, 20), rnd.uniform(0.05, 2), rnd.uniform(0.05, 2), rnd.uniform(0.05, 2)]
        for b in BODIES}
for b in ("WishLow", "WishUpp", "SteerRod", "TrailArm", "StabiLink"):
    D["T" + b] = rot(rnd)
D["StaticToe"], D["StaticCamber"] = rnd.uniform(-0.05, 0.05), rnd.uniform(-0.05, 0.05)
D["Frc2Wheel"], D["Trq2WC_z"], D["Trq_y"] = rnd.uniform(-3000, 3000), rnd.uniform(-50, 50), rnd.uniform(-50, 50)
Q = {i: rnd.uniform(-0.5, 0.5) for i in IDX}
QP = {i: rnd.uniform(-2, 2) for i in IDX}

# ---------------------------------------------------------------- model
q = {i: dynamicsymbols("q%d" % i) for i in IDX}
u = {i: dynamicsymbols("u%d" % i) for i in IDX}
N = ReferenceFrame("N")
O = Point("O")
O.set_vel(N, 0)


C = chain(N, "C", [(q[19], "z"), (q[20], "x"), (q[21], "y")])
W = chain(C, "W", [(D["StaticToe"], "z"), (D["StaticCamber"], "x")])
WL = chain(C, "WL", [(q[6], "z"), (q[7], "x"), (q[8], "y")])
WU = chain(C, "WU", [(q[9], "z"), (q[10], "x"), (q[11], "y")])
TA = chain(C, "TA", [(q[12], "z")])
SR = chain(C, "SR", [(q[13], "z"), (q[14], "x"), (q[15], "y")])
BB = chain(N, "BB", [(q[18], "y")])
SL = chain(BB, "SL", [(q[16], "y"), (q[17], "x")])

cog = carrier_cogs(O, N, C, D, q, {"WishLow": WL, "WishUpp": WU, "TrailArm": TA, "SteerRod": SR})
pW = cog["Wheel"]
pB = O.locatenew("pB", v_in(N, D["Vhcl2StabiBar"]))
cog["StabiBar"] = pB
JL = pB.locatenew("JL", v_in(BB, D["StBar2StLink"]))
cog["StabiLink"] = JL.locatenew("cSL", -v_in(SL, D["StLink2StBar"]))
FRAME = {"Wheel": W, "Carrier": C, "WishLow": WL, "WishUpp": WU, "SteerRod": SR, "TrailArm": TA,
         "StabiBar": BB, "StabiLink": SL}

qd = {i: sp.diff(q[i], sp.Symbol("t")) for i in IDX}
t = dynamicsymbols._t
kd = [q[i].diff(t) - u[i] for i in IDX]
subs_qd = {q[i].diff(t): u[i] for i in IDX}
for f in FRAME.values():
    f.set_ang_vel(N, f.ang_vel_in(N).subs(subs_qd))
for p in list(cog.values()) + [pW]:
    p.set_vel(N, p.pos_from(O).dt(N).subs(subs_qd))


def point(body, local, name):
    p = cog[body].locatenew(name, v_in(FRAME[body], local))
    p.set_vel(N, p.pos_from(O).dt(N).subs(subs_qd))
    return p


bodies = []
for b in BODIES:
    m, ixx, iyy, izz = MASS[b]
    if b == "Wheel":
        iyy = 0.0
    if b == "StabiBar":
        m, ixx, izz = 0.0, 0.0, 0.0
    bodies.append(RigidBody(b, cog[b], FRAME[b], m, (inertia(FRAME[b], ixx, iyy, izz), cog[b])))

loads = [(cog[b], -MASS[b][0] * G * N.z) for b in BODIES if b != "StabiBar"]
loads += wheel_loads(point, pW, C, N, D)


def bushvec(body, T, v):
    return fl_kane.bushvec(FRAME[body], T, v)


for body, bname, pname in (("WishLow", "BushWishLow", "WishLow2Vhcl"),
                           ("WishUpp", "BushWishUpp", "WishUpp2Vhcl"),
                           ("TrailArm", "BushTrailArm", "TrlArm2Vhcl"),
                           ("SteerRod", "BushSteerRod", "StrRod2Vhcl")):
    T = D["T" + body]
    loads.append((point(body, D[pname], "b" + body), -bushvec(body, T, D[bname + "F"])))
    loads.append((FRAME[body], -bushvec(body, T, D[bname + "T"])))
pSL = point("StabiLink", D["StLink"], "pSL")
for other, pname, fk, tk in (("Carrier", "Carrier2StLink", "StLinkFrcWC", "StLinkTrqWC"),
                             ("WishLow", "WishLow2StLink", "StLinkFrcWL", "StLinkTrqWL")):
    T = D["TStabiLink"]
    F = bushvec("StabiLink", T, D[fk])
    Tq = bushvec("StabiLink", T, D[tk])
    loads.append((point(other, D[pname], "s" + other), F))
    loads.append((FRAME[other], Tq))
    loads.append((pSL, -F))
    loads.append((SL, -Tq))
# the trailing-arm joint torque between arm and carrier, the bar torque on the left half
loads.append((TA, -D["Trq2WC_z"] * C.z))
loads.append((C, D["Trq2WC_z"] * C.z))
loads.append((BB, D["Trq_y"] * N.y))

KM = KanesMethod(N, [q[i] for i in IDX], [u[i] for i in IDX], kd_eqs=kd)
KM.kanes_equations(bodies, loads)
vals = {q[i]: Q[i] for i in IDX}
vals.update({u[i]: QP[i] for i in IDX})
syms = [q[i] for i in IDX] + [u[i] for i in IDX]
args = [Q[i] for i in IDX] + [QP[i] for i in IDX]
Mf = sp.lambdify(syms, KM.mass_matrix, "numpy")
Ff = sp.lambdify(syms, KM.forcing, "numpy")
M = Mf(*args)
F = Ff(*args)

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "kane_fourlink.txt")
fl_kane.write_fixture(out, D, BODIES, MASS, IDX, Q, QP, M, F)

# ---------------------------------------------------------------- Jacobians
# The frozen bushing law of the Jacobian evaluation, from its rule alone: per bushing b the
# stretch D_b = O_b - P_b (counterpart minus the point on the link that carries the axes), its
# rate at the given velocities, the axes e_a = columns of R_body * T_b turning with the body,
# the axis forces F_a = -c_a (e_a . D_b) - k_a (e_a . dD_b/dt) and the projections
# pi_a,i = e_a . dD_b/dq_i held at the state: Jq(i, j) = sum pi_a,i dF_a/dq_j, Jqp(i, j) =
# sum pi_a,i dF_a/dqp_j; the trailing-arm hinge adds -cT and -kT on (12, 12). Exact derivatives.
# Writes data/kane_fourlink_jac.txt: the bushing rates, the hinge, then per state (design,
# deflected, moving) and stabiliser switch (1: counterpart on the carrier, 0: on the wishbone)
# the 19 x 19 lower triangles of Jq and Jqp.
import itertools

JB = ("WishLow", "WishUpp", "TrailArm", "SteerRod", "StabiLink")
RATES = {b: ([rnd.uniform(1e4, 1e6) for _ in range(3)], [rnd.uniform(10, 1000) for _ in range(3)])
         for b in JB}
HINGE = (rnd.uniform(10, 500), rnd.uniform(0.1, 5))
STATES = [({i: 0.0 for i in IDX}, {i: 0.0 for i in IDX}),
          ({i: rnd.uniform(-0.4, 0.4) for i in IDX}, {i: 0.0 for i in IDX}),
          ({i: rnd.uniform(-0.4, 0.4) for i in IDX}, {i: rnd.uniform(-2, 2) for i in IDX})]

xs = {i: sp.Symbol("x%d" % i) for i in IDX}
vs = {i: sp.Symbol("v%d" % i) for i in IDX}
to_plain = {q[i]: xs[i] for i in IDX}


def posN(p):
    return p.pos_from(O).to_matrix(N).subs(to_plain)


def axesN(body, T):
    cols = []
    for a in range(3):
        col = [T[3 * r + a] for r in range(3)]
        cols.append(v_in(FRAME[body], col).to_matrix(N).subs(to_plain))
    return cols


vhcl = {"WishLow": "Vhcl2WishLow", "WishUpp": "Vhcl2WishUpp", "TrailArm": "Vhcl2TrlArm",
        "SteerRod": "Vhcl2StrRod"}
own = {"WishLow": "WishLow2Vhcl", "WishUpp": "WishUpp2Vhcl", "TrailArm": "TrlArm2Vhcl",
       "SteerRod": "StrRod2Vhcl"}
# the vehicle-fixed counterparts: random positions of their own
for b in vhcl:
    D[vhcl[b]] = vec()


def bushing_terms(body, P, Opos):
    """(pi, F) of one bushing: pi[a][i] and F[a] as expressions in xs, vs."""
    Dl = Opos - P
    dD = {i: sp.diff(Dl, xs[i]) for i in IDX}
    rate = sp.zeros(3, 1)
    for i in IDX:
        rate += dD[i] * vs[i]
    e = axesN(body, D["T" + body])
    c, k = RATES[body]
    F = [-c[a] * (e[a].T * Dl)[0] - k[a] * (e[a].T * rate)[0] for a in range(3)]
    pi = [{i: (e[a].T * dD[i])[0] for i in IDX} for a in range(3)]
    return pi, F


terms = {}
for b in vhcl:
    terms[b] = bushing_terms(b, posN(point(b, D[own[b]], "j" + b)), sp.Matrix(D[vhcl[b]]))
pSLj = posN(point("StabiLink", D["StLink"], "jSL"))
terms["StabiLink1"] = bushing_terms("StabiLink", pSLj,
                                    posN(point("Carrier", D["Carrier2StLink"], "jC")))
terms["StabiLink0"] = bushing_terms("StabiLink", pSLj,
                                    posN(point("WishLow", D["WishLow2StLink"], "jW")))

allsyms = [xs[i] for i in IDX] + [vs[i] for i in IDX]
compiled = {}
for key, (pi, F) in terms.items():
    pif = [[sp.lambdify(allsyms, pi[a][i]) for i in IDX] for a in range(3)]
    dFq = [[sp.lambdify(allsyms, sp.diff(F[a], xs[j])) for j in IDX] for a in range(3)]
    dFv = [[sp.lambdify(allsyms, sp.diff(F[a], vs[j])) for j in IDX] for a in range(3)]
    compiled[key] = (pif, dFq, dFv)


def jacobians(state, switch):
    Qs, Vs = state
    args = [Qs[i] for i in IDX] + [Vs[i] for i in IDX]
    n = len(IDX)
    Jq = [[0.0] * n for _ in range(n)]
    Jqp = [[0.0] * n for _ in range(n)]
    for key in ("WishLow", "WishUpp", "TrailArm", "SteerRod", "StabiLink%d" % switch):
        pif, dFq, dFv = compiled[key]
        for a in range(3):
            pis = [float(f(*args)) for f in pif[a]]
            dq = [float(f(*args)) for f in dFq[a]]
            dv = [float(f(*args)) for f in dFv[a]]
            for r, s in itertools.product(range(n), range(n)):
                Jq[r][s] += pis[r] * dq[s]
                Jqp[r][s] += pis[r] * dv[s]
    t = IDX.index(12)
    Jq[t][t] -= HINGE[0]
    Jqp[t][t] -= HINGE[1]
    return Jq, Jqp


outj = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "kane_fourlink_jac.txt")
with open(outj, "w") as f:
    for b in JB:
        f.write("c.%s %s\n" % (b, " ".join("%.17g" % x for x in RATES[b][0])))
        f.write("k.%s %s\n" % (b, " ".join("%.17g" % x for x in RATES[b][1])))
    for b in vhcl:
        f.write("%s %s\n" % (vhcl[b], " ".join("%.17g" % x for x in D[vhcl[b]])))
    f.write("hinge %.17g %.17g\n" % HINGE)
    for s, st in enumerate(STATES):
        f.write("q%d %s\n" % (s, " ".join("%.17g" % st[0][i] for i in IDX)))
        f.write("qp%d %s\n" % (s, " ".join("%.17g" % st[1][i] for i in IDX)))
        for sw in (1, 0):
            Jq, Jqp = jacobians(st, sw)
            for name, J in (("Jq", Jq), ("Jqp", Jqp)):
                f.write("%s%d_%d %s\n" % (name, s, sw, " ".join(
                    "%.17g" % J[a][b2] for a in range(len(IDX)) for b2 in range(a + 1))))
