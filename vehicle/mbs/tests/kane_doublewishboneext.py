#!/usr/bin/python3
"""Oracle of the DoubleWishboneExtend equations: two parts of the axle built with sympy's
KanesMethod from their body trees, masses, loads and bushings, with random data, states, loads
and rack motion.

"box": the steering box (translations x, y, z from its design place, then turns about z, x) with
the rack sliding along the box's y axis by the prescribed travel s(t) (its mass too), and the
left carrier tree: the carrier (free: translations, then turns about z, x, y), the wheel rigid on
it (static toe about z, then camber about x; mass, Ixx, Izz), the lower and upper wishbone (z, y,
x at their ball joints) and the tie rod (z, x). Coordinates 0 1 2 6 7 8 12 ... 19 23 24 25 40 41;
every other coordinate is zero, so the right tie rod, the subframe and the stabiliser link stand
in the vehicle axes. Loads: gravity 9.806 m/s^2 along -z; the wishbone bushings on their
wishbone (-T.F at the point, -T.M, T = R_body . TrFrBush2Bdy); the left tie-rod bushing, -T.F,
-T.M on the rod and +T.F, +T.M on the rack at its point; the right tie-rod bushing +T.F, +T.M on
the rack at its point; the two box mounts +T.F, +T.M on the box at its points (their first body,
the subframe, unturned); both link-bushing copies on the carrier and the lower wishbone (+T.F at
the point, +T.M, T the link's frame); springs, dampers, plunger, wheel force and torque.

"sub": the subframe (free: translations, then turns about z, y, x) with both stabiliser halves
(about y through their joint, with mass) and links (y, x at the bar end). Coordinates 9 10 11 20
21 22 34 35 36 42 43 44; the carriers and wishbones stand unturned. Loads: gravity; the four
vehicle mounts and the two box mounts, -T.F, -T.M on the subframe (T = R_sub . TrFrBush2Bdy);
the four wishbone bushings +T.F, +T.M on the subframe at its points (T the unturned wishbone's
frame); both copies of each link bushing -T.F, -T.M on the link at its point (T = R_link .
TrFrBush2Bdy); the bar torque about the vehicle y axis, + on the left half, - on the right.

Writes data/kane_doublewishboneext.txt: the inputs by name, then per state the mechanism's name,
its coordinates, q, qp and the lower triangle of the mass matrix and the right side.
"""
import os
import numpy as np
import sympy as sm
import sympy.physics.mechanics as me
from kane_frames import chain, mat_vec, rot, vecin

G = 9.806
C_BOX = [0, 1, 2, 6, 7, 8] + list(range(12, 20)) + [23, 24, 25, 40, 41]
C_SUB = [9, 10, 11, 20, 21, 22, 34, 35, 36, 42, 43, 44]

VECTORS = (
    "Vhcl2StrBox", "StrBox2StrRack", "Vhcl2Sub", "Vhcl2Carrier", "Carrier2Wheel",
    "Carrier2WishLow", "Carrier2WishUpp", "Carrier2StrRod", "WishLow2Carrier", "WishUpp2Carrier",
    "StrRod2Carrier", "Sub2StabiBarL", "Sub2StabiBarR", "StBar2StLinkL", "StBar2StLinkR",
    "StLink2StBarL", "StLink2StBarR",
    # points, from their body's centre of gravity
    "WishLow2SubF", "WishLow2SubR", "WishUpp2VhclF", "WishUpp2VhclR", "StrRod2StrRackL",
    "StrRack2StrRodL", "StrRack2StrRodR", "Carrier2StLink", "WishLow2StLink", "Carrier2Spring",
    "Carrier2Damper", "WishLow2Spring", "WishLow2Damper", "Wheel2Plung", "StrBox2SubL",
    "StrBox2SubR", "SubPt2Vhcl0", "SubPt2Vhcl1", "SubPt2Vhcl2", "SubPt2Vhcl3", "Sub2StrBoxL",
    "Sub2StrBoxR", "Sub2WishFL", "Sub2WishRL", "Sub2WishFR", "Sub2WishRR", "StLinkPL", "StLinkPR")
BUSHES = ("BushLowFL", "BushLowRL", "BushUppFL", "BushUppRL", "BushRodL", "BushRodR",
          "BushLowFR", "BushLowRR", "SubBush0", "SubBush1", "SubBush2", "SubBush3", "SubBush4",
          "SubBush5")
MASSES = ("Carrier", "Wheel", "WishLow", "WishUpp", "SteerRod", "SteerBox", "SteerRack",
          "Subframe", "StabiBarL", "StabiLinkL", "StabiBarR", "StabiLinkR")


def body(name, frame, P, mb, spin=True):
    m_, Ixx, Iyy, Izz = (float(x) for x in mb)
    return me.RigidBody(name, P, frame, m_, (me.inertia(frame, Ixx, Iyy if spin else 0.0, Izz), P))


def bush_load(frame_of_T, d, name, frame_on, point, sign):
    F = mat_vec(frame_of_T, d[name + ".T"], d[name + ".Frc"])
    M = mat_vec(frame_of_T, d[name + ".T"], d[name + ".Trq"])
    return [(point, sign * F), (frame_on, sign * M)]


def box_mechanism(d, s):
    q = dict((i, me.dynamicsymbols("q%d" % i)) for i in C_BOX)
    N = me.ReferenceFrame("N")
    O = me.Point("O")
    O.set_vel(N, 0)
    Fx = chain(N, "X", [(q[40], "z"), (q[41], "x")])
    Px = O.locatenew("Px", vecin(N, d["Vhcl2StrBox"]) + q[6] * N.x + q[7] * N.y + q[8] * N.z)
    Pk = Px.locatenew("Pk", vecin(Fx, d["StrBox2StrRack"]) + s * Fx.y)
    Fc = chain(N, "C", [(q[23], "z"), (q[24], "x"), (q[25], "y")])
    Pc = O.locatenew("Pc", vecin(N, d["Vhcl2Carrier"]) + q[0] * N.x + q[1] * N.y + q[2] * N.z)
    Fw = chain(Fc, "W", [(float(d["StaticToe"][0]), "z"), (float(d["StaticCamber"][0]), "x")])
    Pw = Pc.locatenew("Pw", vecin(Fc, d["Carrier2Wheel"]))
    Fl = chain(Fc, "WL", [(q[12], "z"), (q[13], "y"), (q[14], "x")])
    Pl = Pc.locatenew("Pl", vecin(Fc, d["Carrier2WishLow"]) - vecin(Fl, d["WishLow2Carrier"]))
    Fu = chain(Fc, "WU", [(q[15], "z"), (q[16], "y"), (q[17], "x")])
    Pu = Pc.locatenew("Pu", vecin(Fc, d["Carrier2WishUpp"]) - vecin(Fu, d["WishUpp2Carrier"]))
    Fr = chain(Fc, "SR", [(q[18], "z"), (q[19], "x")])
    Pr = Pc.locatenew("Pr", vecin(Fc, d["Carrier2StrRod"]) - vecin(Fr, d["StrRod2Carrier"]))
    for P in (Px, Pk, Pc, Pw, Pl, Pu, Pr):
        P.set_vel(N, P.pos_from(O).dt(N))
    bodies = [body("StrBox", Fx, Px, d["SteerBox"]), body("StrRack", Fx, Pk, d["SteerRack"]),
              body("Carrier", Fc, Pc, d["Carrier"]), body("Wheel", Fw, Pw, d["Wheel"], spin=False),
              body("WishLow", Fl, Pl, d["WishLow"]), body("WishUpp", Fu, Pu, d["WishUpp"]),
              body("SteerRod", Fr, Pr, d["SteerRod"])]
    loads = [(b.masscenter, -G * float(b.mass) * N.z) for b in bodies]

    def point(base, frame, name):
        p = base.locatenew(name, vecin(frame, d[name]))
        p.set_vel(N, p.pos_from(O).dt(N))
        return p

    loads += bush_load(Fl, d, "BushLowFL", Fl, point(Pl, Fl, "WishLow2SubF"), -1)
    loads += bush_load(Fl, d, "BushLowRL", Fl, point(Pl, Fl, "WishLow2SubR"), -1)
    loads += bush_load(Fu, d, "BushUppFL", Fu, point(Pu, Fu, "WishUpp2VhclF"), -1)
    loads += bush_load(Fu, d, "BushUppRL", Fu, point(Pu, Fu, "WishUpp2VhclR"), -1)
    loads += bush_load(Fr, d, "BushRodL", Fr, point(Pr, Fr, "StrRod2StrRackL"), -1)
    loads += bush_load(Fr, d, "BushRodL", Fx, point(Pk, Fx, "StrRack2StrRodL"), 1)
    loads += bush_load(N, d, "BushRodR", Fx, point(Pk, Fx, "StrRack2StrRodR"), 1)
    loads += bush_load(N, d, "SubBush4", Fx, point(Px, Fx, "StrBox2SubL"), 1)
    loads += bush_load(N, d, "SubBush5", Fx, point(Px, Fx, "StrBox2SubR"), 1)
    for copy, frame, base, pt in (("WC", Fc, Pc, "Carrier2StLink"), ("WL", Fl, Pl, "WishLow2StLink")):
        F = mat_vec(N, d["BushLinkL.T"], d["StLinkFrc" + copy + "L"])
        M = mat_vec(N, d["BushLinkL.T"], d["StLinkTrq" + copy + "L"])
        loads += [(point(base, frame, pt), F), (frame, M)]
    for src, frame, base, pt in (("SpringFrcWC", Fc, Pc, "Carrier2Spring"),
                                 ("DamperFrcWC", Fc, Pc, "Carrier2Damper"),
                                 ("SpringFrcWL", Fl, Pl, "WishLow2Spring"),
                                 ("DamperFrcWL", Fl, Pl, "WishLow2Damper")):
        loads.append((point(base, frame, pt), vecin(N, d[src])))
    loads.append((point(Pw, Fw, "Wheel2Plung"), float(d["Frc2Wheel"][0]) * N.z))
    loads.append((Pw, vecin(N, d["Frc2WC"])))
    loads.append((Fc, vecin(N, d["Trq2WC"])))
    return q, N, bodies, loads


def sub_mechanism(d):
    q = dict((i, me.dynamicsymbols("q%d" % i)) for i in C_SUB)
    N = me.ReferenceFrame("N")
    O = me.Point("O")
    O.set_vel(N, 0)
    Fs = chain(N, "S", [(q[42], "z"), (q[43], "y"), (q[44], "x")])
    Ps = O.locatenew("Ps", vecin(N, d["Vhcl2Sub"]) + q[9] * N.x + q[10] * N.y + q[11] * N.z)
    parts = []
    for side, qb, ql in (("L", 22, 20), ("R", 36, 34)):
        Fb = chain(Fs, "B" + side, [(q[qb], "y")])
        Pb = Ps.locatenew("Pb" + side, vecin(Fs, d["Sub2StabiBar" + side]))
        Fk = chain(Fb, "K" + side, [(q[ql], "y"), (q[ql + 1], "x")])
        Pk = Pb.locatenew("Pk" + side, vecin(Fb, d["StBar2StLink" + side]) -
                          vecin(Fk, d["StLink2StBar" + side]))
        parts.append((side, Fb, Pb, Fk, Pk))
    for P in [Ps] + [p[2] for p in parts] + [p[4] for p in parts]:
        P.set_vel(N, P.pos_from(O).dt(N))
    bodies = [body("Subframe", Fs, Ps, d["Subframe"])]
    for side, Fb, Pb, Fk, Pk in parts:
        bodies += [body("StabiBar" + side, Fb, Pb, d["StabiBar" + side]),
                   body("StabiLink" + side, Fk, Pk, d["StabiLink" + side])]
    loads = [(b.masscenter, -G * float(b.mass) * N.z) for b in bodies]

    def point(base, frame, name):
        p = base.locatenew(name, vecin(frame, d[name]))
        p.set_vel(N, p.pos_from(O).dt(N))
        return p

    for b in range(4):
        loads += bush_load(Fs, d, "SubBush%d" % b, Fs, point(Ps, Fs, "SubPt2Vhcl%d" % b), -1)
    loads += bush_load(Fs, d, "SubBush4", Fs, point(Ps, Fs, "Sub2StrBoxL"), -1)
    loads += bush_load(Fs, d, "SubBush5", Fs, point(Ps, Fs, "Sub2StrBoxR"), -1)
    for bu, pt in (("BushLowFL", "Sub2WishFL"), ("BushLowRL", "Sub2WishRL"),
                   ("BushLowFR", "Sub2WishFR"), ("BushLowRR", "Sub2WishRR")):
        loads += bush_load(N, d, bu, Fs, point(Ps, Fs, pt), 1)
    for side, Fb, Pb, Fk, Pk in parts:
        p = point(Pk, Fk, "StLinkP" + side)
        for copy in ("WC", "WL"):
            F = mat_vec(Fk, d["BushLink%s.T" % side], d["StLinkFrc%s%s" % (copy, side)])
            M = mat_vec(Fk, d["BushLink%s.T" % side], d["StLinkTrq%s%s" % (copy, side)])
            loads += [(p, -F), (Fk, -M)]
    loads.append((parts[0][1], float(d["Trq_y"][0]) * N.y))
    loads.append((parts[1][1], -float(d["Trq_y"][0]) * N.y))
    return q, N, bodies, loads


def kane(q, C, N, bodies, loads):
    u = dict((i, me.dynamicsymbols("u%d" % i)) for i in C)
    qs = [q[i] for i in C]
    us = [u[i] for i in C]
    kd = [q[i].diff() - u[i] for i in C]
    km = me.KanesMethod(N, q_ind=qs, u_ind=us, kd_eqs=kd)
    km.kanes_equations(bodies, loads)
    return qs, us, km


def main():
    rng = np.random.default_rng(169)
    d = {}
    for name in VECTORS:
        d[name] = rng.uniform(-0.3, 0.3, 3)
    d["StaticToe"] = np.array([rng.uniform(-0.05, 0.05)])
    d["StaticCamber"] = np.array([rng.uniform(-0.05, 0.05)])
    for b in BUSHES:
        d[b + ".T"] = rot(rng).reshape(9)
        d[b + ".Frc"] = rng.uniform(-1000, 1000, 3)
        d[b + ".Trq"] = rng.uniform(-50, 50, 3)
    for side in ("L", "R"):
        d["BushLink%s.T" % side] = rot(rng).reshape(9)
        for copy in ("WC", "WL"):
            d["StLinkFrc%s%s" % (copy, side)] = rng.uniform(-1000, 1000, 3)
            d["StLinkTrq%s%s" % (copy, side)] = rng.uniform(-50, 50, 3)
    for src in ("SpringFrcWC", "DamperFrcWC", "SpringFrcWL", "DamperFrcWL", "Frc2WC"):
        d[src] = rng.uniform(-2000, 2000, 3)
    d["Trq2WC"] = rng.uniform(-200, 200, 3)
    d["Frc2Wheel"] = np.array([rng.uniform(0, 5000)])
    d["Trq_y"] = np.array([rng.uniform(-100, 100)])
    d["Rack"] = np.array([rng.uniform(-0.05, 0.05), rng.uniform(-0.5, 0.5), rng.uniform(-3, 3)])
    for b in MASSES:
        d[b] = np.concatenate(([rng.uniform(0.5, 20)], rng.uniform(0.01, 1.0, 3)))

    t = me.dynamicsymbols._t
    s = me.dynamicsymbols("s")
    rack = {s.diff(t, 2): float(d["Rack"][2]), s.diff(t): float(d["Rack"][1]), s: float(d["Rack"][0])}
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "kane_doublewishboneext.txt")
    lines = []
    for name, C, build in (("box", C_BOX, lambda: box_mechanism(d, s)), ("sub", C_SUB, lambda: sub_mechanism(d))):
        q, N, bodies, loads = build()
        qs, us, km = kane(q, C, N, bodies, loads)
        Mx = me.msubs(km.mass_matrix, rack)
        Fx = me.msubs(km.forcing, rack)
        Mf = sm.lambdify([qs, us], Mx, "numpy")
        Ff = sm.lambdify([qs, us], Fx, "numpy")
        n = len(C)
        for _ in range(2):
            qv = rng.uniform(-0.4, 0.4, n)
            uv = rng.uniform(-3.0, 3.0, n)
            M = np.array(Mf(qv, uv), dtype=float)
            F = np.array(Ff(qv, uv), dtype=float).reshape(n)
            lines.append("state " + name)
            lines.append("coords " + " ".join(str(i) for i in C))
            lines.append("q " + " ".join("%.17g" % x for x in qv))
            lines.append("qp " + " ".join("%.17g" % x for x in uv))
            lines.append("A " + " ".join("%.17g" % M[i, j] for i in range(n) for j in range(i + 1)))
            lines.append("B " + " ".join("%.17g" % x for x in F))
    with open(out, "w") as fo:
        for k, v in d.items():
            fo.write(k + " " + " ".join("%.17g" % x for x in np.atleast_1d(v)) + "\n")
        for ln in lines:
            fo.write(ln + "\n")



# ---------------------------------------------------------------------------------------------
# The bushing-force derivatives of the one-time evaluation over all 45 coordinates, written from
# their definition alone: every bushing's point p on its owner, its partner point o and its axes
# A = R_owner.TrFrBush2Bdy as functions of the coordinates and the rack's travel s (the rack
# rides on the steering box along the box's y axis), J = A^T d(p - o)/dq, the deflection
# D = A^T (p - o), the damped velocity v = A^T (dp/dt - do/dt) at fixed rates and rack rate,
# derivatives by sympy; then
#   K[i][j] = -sum c_k J_k[i] dD_k/dq_j - sum k_k J_k[i] dv_k/dq_j,  D[i][j] = -sum k_k J_k[i] J_k[j]
# (the force times dJ/dq left out); the link bushing with the carrier (weight f) or the lower
# wishbone (1 - f) as partner. Keys name the record's fields (S0, S1 the sides).
# Writes data/dwx_jacobians.txt: the data, then per state q, qp, the rack's travel and rate, and
# for f = 1 then f = 0 the lower triangles of K and D over the 45 coordinates.

def _rx(a):
    return sm.Matrix([[1, 0, 0], [0, sm.cos(a), -sm.sin(a)], [0, sm.sin(a), sm.cos(a)]])


def _ry(a):
    return sm.Matrix([[sm.cos(a), 0, sm.sin(a)], [0, 1, 0], [-sm.sin(a), 0, sm.cos(a)]])


def _rz(a):
    return sm.Matrix([[sm.cos(a), -sm.sin(a), 0], [sm.sin(a), sm.cos(a), 0], [0, 0, 1]])


NQ = 45
SIDE_BUSH = ("Bush0", "Bush1", "Bush2", "Bush3", "Bush4", "BushStabiLink")


def jac_design(rng):
    """Random design points; the vectors derived from them so that at zero coordinates and zero
    rack travel every bushing point meets its partner."""
    U = lambda: rng.uniform(-0.4, 0.4, 3)
    d = {}
    sub_mount = [U() for _ in range(4)]
    box_mount = [U() for _ in range(2)]
    sides = [dict((n, U()) for n in ("WC", "J2WishLow", "J2WishUpp", "J2StrRod", "LowF", "LowR",
                                     "UppF", "UppR", "Rod", "Link", "BarJoint", "BarPivot"))
             for _ in range(2)]
    cS = sum(sub_mount) / 4.0
    cX = 0.5 * (box_mount[0] + box_mount[1])
    cK = 0.5 * (sides[0]["Rod"] + sides[1]["Rod"])
    d["Vhcl2Sub"], d["Vhcl2StrBox"], d["StrBox2StrRack"] = cS, cX, cK - cX
    for b in range(4):
        d["Vhcl2SubPt%d" % b] = sub_mount[b]
        d["SubPt2Vhcl%d" % b] = sub_mount[b] - cS
    for s in range(2):
        d["Sub2StrBoxP%d" % s] = box_mount[s] - cS
        d["StrBox2SubP%d" % s] = box_mount[s] - cX
    for s, P in enumerate(sides):
        cC = P["WC"]
        cWL = 0.5 * (P["J2WishLow"] + 0.5 * (P["LowF"] + P["LowR"]))
        cWU = 0.5 * (P["J2WishUpp"] + 0.5 * (P["UppF"] + P["UppR"]))
        cSR = 0.5 * (P["Rod"] + P["J2StrRod"])
        cSL = 0.5 * (P["Link"] + P["BarJoint"])
        v = {
            "Vhcl2Carrier": cC, "Sub2StabiBar": P["BarPivot"] - cS,
            "Carrier2WishLow": P["J2WishLow"] - cC, "Carrier2WishUpp": P["J2WishUpp"] - cC,
            "Carrier2StrRod": P["J2StrRod"] - cC, "WishLow2Carrier": P["J2WishLow"] - cWL,
            "WishUpp2Carrier": P["J2WishUpp"] - cWU, "StrRod2Carrier": P["J2StrRod"] - cSR,
            "StBar2StLink": P["BarJoint"] - P["BarPivot"], "StLink2StBar": P["BarJoint"] - cSL,
            "WishLow2SubFP": P["LowF"] - cWL, "WishLow2SubRP": P["LowR"] - cWL,
            "Sub2WishFP": P["LowF"] - cS, "Sub2WishRP": P["LowR"] - cS,
            "WishUpp2VhclFP": P["UppF"] - cWU, "WishUpp2VhclRP": P["UppR"] - cWU,
            "Vhcl2WishUppFP": P["UppF"], "Vhcl2WishUppRP": P["UppR"],
            "StrRod2StrRackP": P["Rod"] - cSR, "StrRack2StrRodP": P["Rod"] - cK,
            "StLinkP": P["Link"] - cSL, "Carrier2StLinkP": P["Link"] - cC,
            "WishLow2StLinkP": P["Link"] - cWL,
        }
        for k, x in v.items():
            d["S%d.%s" % (s, k)] = x
    bushes = ["S%d.%s" % (s, b) for s in range(2) for b in SIDE_BUSH] + \
             ["SubBush%d" % b for b in range(6)]
    for b in bushes:
        d[b + ".T"] = rot(rng).reshape(9)
        d[b + ".c"] = rng.uniform(1e4, 1e6, 3)
        d[b + ".k"] = rng.uniform(10.0, 2000.0, 3)
    return d


def jac_bushings(d, q, s):
    """Per bushing (name, bushing data key, p, o, A) as sympy expressions in q and s."""
    V = lambda n: sm.Matrix(list(d[n]))
    RX = _rz(q[40]) * _rx(q[41])
    rX = V("Vhcl2StrBox") + sm.Matrix(q[6:9])
    rK = rX + RX * (V("StrBox2StrRack") + sm.Matrix([0, s, 0]))
    RS = _rz(q[42]) * _ry(q[43]) * _rx(q[44])
    rS = V("Vhcl2Sub") + sm.Matrix(q[9:12])
    out = []
    for side in range(2):
        S = lambda n: V("S%d.%s" % (side, n))
        o = 0 if side == 0 else 14                       # angle offset of the right side
        RC = _rz(q[23 + o]) * _rx(q[24 + o]) * _ry(q[25 + o])
        rC = S("Vhcl2Carrier") + sm.Matrix(q[3 * side:3 * side + 3])
        RWL = RC * _rz(q[12 + o]) * _ry(q[13 + o]) * _rx(q[14 + o])
        RWU = RC * _rz(q[15 + o]) * _ry(q[16 + o]) * _rx(q[17 + o])
        RSR = RC * _rz(q[18 + o]) * _rx(q[19 + o])
        rWL = rC + RC * S("Carrier2WishLow") - RWL * S("WishLow2Carrier")
        rWU = rC + RC * S("Carrier2WishUpp") - RWU * S("WishUpp2Carrier")
        rSR = rC + RC * S("Carrier2StrRod") - RSR * S("StrRod2Carrier")
        RB = RS * _ry(q[22 + o])
        rB = rS + RS * S("Sub2StabiBar")
        RL = RB * _ry(q[20 + o]) * _rx(q[21 + o])
        rL = rB + RB * S("StBar2StLink") - RL * S("StLink2StBar")
        T = lambda b: sm.Matrix(3, 3, list(d["S%d.%s.T" % (side, b)]))
        key = lambda b: "S%d.%s" % (side, b)
        pk = rL + RL * S("StLinkP")
        out += [
            ("LowF", key("Bush0"), rWL + RWL * S("WishLow2SubFP"), rS + RS * S("Sub2WishFP"), RWL * T("Bush0")),
            ("LowR", key("Bush1"), rWL + RWL * S("WishLow2SubRP"), rS + RS * S("Sub2WishRP"), RWL * T("Bush1")),
            ("UppF", key("Bush2"), rWU + RWU * S("WishUpp2VhclFP"), S("Vhcl2WishUppFP"), RWU * T("Bush2")),
            ("UppR", key("Bush3"), rWU + RWU * S("WishUpp2VhclRP"), S("Vhcl2WishUppRP"), RWU * T("Bush3")),
            ("Rod", key("Bush4"), rSR + RSR * S("StrRod2StrRackP"), rK + RX * S("StrRack2StrRodP"), RSR * T("Bush4")),
            ("LinkC%d" % side, key("BushStabiLink"), pk, rC + RC * S("Carrier2StLinkP"), RL * T("BushStabiLink")),
            ("LinkW%d" % side, key("BushStabiLink"), pk, rWL + RWL * S("WishLow2StLinkP"), RL * T("BushStabiLink")),
        ]
    for b in range(4):
        out.append(("Mount", "SubBush%d" % b, rS + RS * V("SubPt2Vhcl%d" % b), V("Vhcl2SubPt%d" % b),
                    RS * sm.Matrix(3, 3, list(d["SubBush%d.T" % b]))))
    for b in range(2):
        out.append(("Box", "SubBush%d" % (4 + b), rS + RS * V("Sub2StrBoxP%d" % b),
                    rX + RX * V("StrBox2SubP%d" % b), RS * sm.Matrix(3, 3, list(d["SubBush%d.T" % (4 + b)]))))
    return out


def jac_terms(d, qv, qpv, sv, spv):
    """K and D (45 x 45) of the plain bushings, and of each link copy apart."""
    qs = list(sm.symbols("q0:%d" % NQ))
    s, sp = sm.symbols("s sp")
    sub = dict(zip(qs, qv))
    sub[s] = sv
    sub[sp] = spv
    plain = (np.zeros((NQ, NQ)), np.zeros((NQ, NQ)))
    links = {}
    for name, key, p, o, A in jac_bushings(d, qs, s):
        rel = p - o
        used = sorted(rel.free_symbols.union(A.free_symbols) - {s}, key=lambda x: qs.index(x))
        idx = [qs.index(x) for x in used]
        Jrel = rel.jacobian(used)
        # the velocity at fixed rates: the coordinates' share plus the rack's along its axis
        vel = Jrel * sm.Matrix([qpv[i] for i in idx]) + rel.diff(s) * sp
        c, kd = d[key + ".c"], d[key + ".k"]
        g = A.T * Jrel                                   # 3 x n
        dD = (A.T * rel).jacobian(used)                  # the deflections' gradients
        dv = (A.T * vel).jacobian(used)                  # at fixed rates
        f = sm.lambdify([used, s, sp], [g, dD, dv], "numpy", cse=True)
        gn, dDn, dvn = (np.array(x, dtype=float) for x in f([sub[x] for x in used], sv, spv))
        K = np.zeros((NQ, NQ))
        Dm = np.zeros((NQ, NQ))
        for a in range(3):
            K[np.ix_(idx, idx)] -= np.outer(gn[a], c[a] * dDn[a] + kd[a] * dvn[a])
            Dm[np.ix_(idx, idx)] -= kd[a] * np.outer(gn[a], gn[a])
        if name.startswith("Link"):
            links[name] = (K, Dm)
        else:
            plain[0][:] += K
            plain[1][:] += Dm
    return plain, links


def jacobians_main():
    rng = np.random.default_rng(170)
    d = jac_design(rng)
    states = [(np.zeros(NQ), np.zeros(NQ), 0.0, 0.0)]
    qg = rng.uniform(-0.5, 0.5, NQ)
    qg[[23, 13, 37, 42]] = [2.5, -1.9, -2.2, 1.7]          # angles of several radians too
    sg = rng.uniform(-0.04, 0.04)
    states.append((qg, np.zeros(NQ), sg, 0.0))
    states.append((qg, rng.uniform(-3.0, 3.0, NQ), sg, rng.uniform(-0.5, 0.5)))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "dwx_jacobians.txt")
    with open(out, "w") as fo:
        for k, v in d.items():
            fo.write(k + " " + " ".join("%.17g" % x for x in np.atleast_1d(v)) + "\n")
        for qv, qpv, sv, spv in states:
            (K0, D0), L = jac_terms(d, qv, qpv, sv, spv)
            fo.write("q " + " ".join("%.17g" % x for x in qv) + "\n")
            fo.write("qp " + " ".join("%.17g" % x for x in qpv) + "\n")
            fo.write("rack %.17g %.17g\n" % (sv, spv))
            for f in (1.0, 0.0):
                K = K0 + sum(f * L["LinkC%d" % s][0] + (1 - f) * L["LinkW%d" % s][0] for s in range(2))
                D = D0 + sum(f * L["LinkC%d" % s][1] + (1 - f) * L["LinkW%d" % s][1] for s in range(2))
                for key, Mx in (("K", K), ("D", D)):
                    fo.write(key + " " + " ".join("%.17g" % Mx[i, j] for i in range(NQ)
                                                  for j in range(i + 1)) + "\n")


if __name__ == "__main__":
    import sys
    if sys.argv[1:] == ["jacobians"]:
        jacobians_main()
    else:
        main()
        jacobians_main()
