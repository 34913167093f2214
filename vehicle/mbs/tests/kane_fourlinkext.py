#!/usr/bin/python3
"""Oracle of the FourLinkExtend equations: the subframe with both stabiliser-bar halves and
links, and the left carrier tree (carrier, wheel, lower and upper wishbone, trailing arm,
steering rod), 28 coordinates, built with sympy's KanesMethod from the kind's body table, its
rotation chains (carriers and links z-x-y, subframe z-y-x, bars y on the subframe, links y-x on
the bar), the point rules and the load rules: link bushings of the wishbones and the steering
rod between link and subframe, the trailing arm's on the vehicle, the four mounts between
subframe and vehicle, both slots of the stabiliser-link bushing, the bar torque about the
vehicle's y axis, with random data, state and loads (the subframe turned). The right carrier
tree is not part of it: it couples with these rows only through forces, which the C++ test
leaves at zero there (the right stabiliser link's bushing slots excepted, which act on the
right link alone). Writes data/kane_fourlinkext.txt: the data, the mass matrix (lower
triangle, row col value, in the coordinates' global indices) and the generalised forces, for
the C++ test to compare with A and B at h = 0."""
import os
import random

import sympy as sp
from sympy.physics.mechanics import (KanesMethod, Point, ReferenceFrame, RigidBody,
                                     dynamicsymbols, inertia)

import fl_kane
from fl_kane import carrier_cogs, chain, rot, v_in, wheel_loads

G = 9.806
IDX = [0, 1, 2, 6, 7, 8] + list(range(9, 25)) + [35, 36, 37, 41, 42, 43]
rnd = random.Random(1611)


def vec(lo=-0.3, hi=0.3):
    return [rnd.uniform(lo, hi) for _ in range(3)]


# ---------------------------------------------------------------- data
VECS = ("Vhcl2Carrier", "Vhcl2Sub", "Vhcl2StabiBarL", "Vhcl2StabiBarR", "Carrier2Wheel",
        "Carrier2WishLow", "Carrier2WishUpp", "Carrier2StrRod", "Carrier2TrlArm",
        "WishLow2Carrier", "WishUpp2Carrier", "StrRod2Carrier", "TrlArm2Carrier",
        "StBar2StLinkL", "StLink2StBarL", "StBar2StLinkR", "StLink2StBarR",
        # local vectors of the points
        "Wheel2Plung", "Carrier2StLink", "SpringLowWC", "DampLowWC", "WishLow2Vhcl",
        "WishLow2StLink", "SpringLowWL", "DampLowWL", "WishUpp2Vhcl", "TrlArm2Vhcl",
        "StrRod2Vhcl", "StLinkL", "StLinkR", "Vhcl2WishLow", "Vhcl2WishUpp", "Vhcl2StrRod",
        "Sub2Bush0", "Sub2Bush1", "Sub2Bush2", "Sub2Bush3")
LOADS = ("Frc2WC", "Trq2WC", "SpringFrcWC", "DamperFrcWC", "SpringFrcWL", "DamperFrcWL",
         "BushWishLowF", "BushWishLowT", "BushWishUppF", "BushWishUppT", "BushTrailArmF",
         "BushTrailArmT", "BushSteerRodF", "BushSteerRodT", "StLinkFrcWC", "StLinkTrqWC",
         "StLinkFrcWL", "StLinkTrqWL", "StLinkRFrcWC", "StLinkRTrqWC", "StLinkRFrcWL",
         "StLinkRTrqWL", "BushSub0F", "BushSub0T", "BushSub1F", "BushSub1T", "BushSub2F",
         "BushSub2T", "BushSub3F", "BushSub3T")
D = {k: vec() for k in VECS}
D.update({k: vec(-100, 100) for k in LOADS})
D["Frc2WC"][2] = 0.0                           # the frame never fills it
BODIES = ("Wheel", "Carrier", "WishLow", "WishUpp", "SteerRod", "TrailArm", "Subframe",
          "StabiBarL", "StabiLinkL", "StabiBarR", "StabiLinkR")
MASS = {b: [rnd.uniform(1, 20), rnd.uniform(0.05, 2), rnd.uniform(0.05, 2), rnd.uniform(0.05, 2)]
        for b in BODIES}
for b in ("WishLow", "WishUpp", "SteerRod", "TrailArm", "StabiLinkL", "StabiLinkR", "Sub0",
          "Sub1", "Sub2", "Sub3"):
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


C = chain(N, "C", [(q[22], "z"), (q[23], "x"), (q[24], "y")])
W = chain(C, "W", [(D["StaticToe"], "z"), (D["StaticCamber"], "x")])
WL = chain(C, "WL", [(q[9], "z"), (q[10], "x"), (q[11], "y")])
WU = chain(C, "WU", [(q[12], "z"), (q[13], "x"), (q[14], "y")])
TA = chain(C, "TA", [(q[15], "z")])
SR = chain(C, "SR", [(q[16], "z"), (q[17], "x"), (q[18], "y")])
S = chain(N, "S", [(q[41], "z"), (q[42], "y"), (q[43], "x")])
BL = chain(S, "BL", [(q[21], "y")])
BR = chain(S, "BR", [(q[37], "y")])
SLL = chain(BL, "SLL", [(q[19], "y"), (q[20], "x")])
SLR = chain(BR, "SLR", [(q[35], "y"), (q[36], "x")])

cog = carrier_cogs(O, N, C, D, q, {"WishLow": WL, "WishUpp": WU, "TrailArm": TA, "SteerRod": SR})
pW = cog["Wheel"]
pS = O.locatenew("pS", v_in(N, D["Vhcl2Sub"]) + q[6] * N.x + q[7] * N.y + q[8] * N.z)
cog["Subframe"] = pS
for X, B_, SL in (("L", BL, SLL), ("R", BR, SLR)):
    piv = pS.locatenew("piv" + X, v_in(S, D["Vhcl2StabiBar" + X]))
    cog["StabiBar" + X] = piv
    JL = piv.locatenew("JL" + X, v_in(B_, D["StBar2StLink" + X]))
    cog["StabiLink" + X] = JL.locatenew("cSL" + X, -v_in(SL, D["StLink2StBar" + X]))
FRAME = {"Wheel": W, "Carrier": C, "WishLow": WL, "WishUpp": WU, "SteerRod": SR, "TrailArm": TA,
         "Subframe": S, "StabiBarL": BL, "StabiBarR": BR, "StabiLinkL": SLL, "StabiLinkR": SLR}

t = dynamicsymbols._t
kd = [q[i].diff(t) - u[i] for i in IDX]
subs_qd = {q[i].diff(t): u[i] for i in IDX}
for f in FRAME.values():
    f.set_ang_vel(N, f.ang_vel_in(N).subs(subs_qd))
for p in list(cog.values()):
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
    bodies.append(RigidBody(b, cog[b], FRAME[b], m, (inertia(FRAME[b], ixx, iyy, izz), cog[b])))

loads = [(cog[b], -MASS[b][0] * G * N.z) for b in BODIES]
loads += wheel_loads(point, pW, C, N, D)


def bushvec(body, T, v):
    return fl_kane.bushvec(FRAME[body], T, v)


# link bushings: the link's load on the subframe (the trailing arm's on the vehicle)
for body, bname, pname, subp in (("WishLow", "BushWishLow", "WishLow2Vhcl", "Vhcl2WishLow"),
                                 ("WishUpp", "BushWishUpp", "WishUpp2Vhcl", "Vhcl2WishUpp"),
                                 ("TrailArm", "BushTrailArm", "TrlArm2Vhcl", None),
                                 ("SteerRod", "BushSteerRod", "StrRod2Vhcl", "Vhcl2StrRod")):
    T = D["T" + body]
    F = bushvec(body, T, D[bname + "F"])
    Tq = bushvec(body, T, D[bname + "T"])
    loads.append((point(body, D[pname], "b" + body), -F))
    loads.append((FRAME[body], -Tq))
    if subp:
        loads.append((point("Subframe", D[subp], "s" + body), F))
        loads.append((S, Tq))
# the subframe mounts: the subframe's load on the vehicle
for b in range(4):
    T = D["TSub%d" % b]
    loads.append((point("Subframe", D["Sub2Bush%d" % b], "m%d" % b),
                  -bushvec("Subframe", T, D["BushSub%dF" % b])))
    loads.append((S, -bushvec("Subframe", T, D["BushSub%dT" % b])))
# the stabiliser-link bushings, slot by slot: the link's load on carrier or wishbone
pSL = point("StabiLinkL", D["StLinkL"], "pSLL")
for other, pname, fk, tk in (("Carrier", "Carrier2StLink", "StLinkFrcWC", "StLinkTrqWC"),
                             ("WishLow", "WishLow2StLink", "StLinkFrcWL", "StLinkTrqWL")):
    T = D["TStabiLinkL"]
    F = bushvec("StabiLinkL", T, D[fk])
    Tq = bushvec("StabiLinkL", T, D[tk])
    loads.append((point(other, D[pname], "s" + other), F))
    loads.append((FRAME[other], Tq))
    loads.append((pSL, -F))
    loads.append((SLL, -Tq))
pSR = point("StabiLinkR", D["StLinkR"], "pSLR")
for fk, tk in (("StLinkRFrcWC", "StLinkRTrqWC"), ("StLinkRFrcWL", "StLinkRTrqWL")):
    T = D["TStabiLinkR"]
    loads.append((pSR, -bushvec("StabiLinkR", T, D[fk])))
    loads.append((SLR, -bushvec("StabiLinkR", T, D[tk])))
# the trailing-arm joint torque between arm and carrier; the bar torque, opposite on the halves
loads.append((TA, -D["Trq2WC_z"] * C.z))
loads.append((C, D["Trq2WC_z"] * C.z))
loads.append((BL, D["Trq_y"] * N.y))
loads.append((BR, -D["Trq_y"] * N.y))

KM = KanesMethod(N, [q[i] for i in IDX], [u[i] for i in IDX], kd_eqs=kd)
KM.kanes_equations(bodies, loads)
vals = {q[i]: sp.Float(Q[i], 30) for i in IDX}
vals.update({u[i]: sp.Float(QP[i], 30) for i in IDX})
M = KM.mass_matrix.xreplace(vals).evalf(30).tolist()
F = KM.forcing.xreplace(vals).evalf(30).tolist()

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "kane_fourlinkext.txt")
fl_kane.write_fixture(out, D, BODIES, MASS, IDX, Q, QP, M, F)
