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


def rot(rng):
    a = rng.normal(size=(3, 3))
    qm, r = np.linalg.qr(a)
    qm = qm @ np.diag(np.sign(np.diag(r)))
    if np.linalg.det(qm) < 0:
        qm[:, 0] = -qm[:, 0]
    return qm


def vecin(frame, x):
    return float(x[0]) * frame.x + float(x[1]) * frame.y + float(x[2]) * frame.z


def mat_vec(frame, T, v):
    return vecin(frame, np.asarray(T).reshape(3, 3) @ np.asarray(v))


def chain(parent, name, turns):
    f = parent
    for k, (ang, ax) in enumerate(turns):
        g = me.ReferenceFrame(name + str(k))
        g.orient_axis(f, getattr(f, ax), ang)
        f = g
    return f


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


if __name__ == "__main__":
    main()
