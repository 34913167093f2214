#!/usr/bin/python3
"""Oracle of the DoubleWishbone equations: the left corner of the axle built with sympy's
KanesMethod from its body tree, masses, loads and bushings, with random data, states and loads.

Bodies: the carrier (free: translations x, y, z from its design place, then turns about z, x,
y), the wheel rigid on it (turned by the static toe about z, then the camber about x; its mass
and Ixx, Izz, not its spin inertia), the lower and upper wishbone (turns about z, y, x at their
ball joints), the tie rod (z, x at its ball joint), the stabiliser half (about the vehicle y axis
through its bearing; its Iyy only, no mass) and the link (y, then x at the bar end). Loads:
gravity 9.806 m/s^2 along -z on the bodies with mass; the four wishbone bushings and the tie-rod
bushing on their bodies (-T.F at the bushing point, -T.M, with T = R_body . TrFrBush2Bdy; the
counterparts on the vehicle and the rack take nothing, so the rack's travel does not enter);
both copies of the link bushing (-T.F, -T.M on the link at its point, +T.F, +T.M on the carrier
at its point or on the lower wishbone at its point, T = R_link . TrFrBush2Bdy); the spring and
damper vectors on the carrier and on the lower wishbone at their points; the plunger force
upwards at the plunger point; the wheel force at the wheel centre and the wheel torque on the
carrier; the bar torque about y on the half.

Coordinates 0 1 2 6 7 ... 19. Writes data/kane_doublewishbone.txt: the inputs by name, then per
state q, qp and the lower triangle (in that order) of the mass matrix and the right side.
"""
import os
import numpy as np
import sympy as sm
import sympy.physics.mechanics as me

G = 9.806
C = [0, 1, 2] + list(range(6, 20))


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


def body(name, frame, P, m_, Ixx, Iyy, Izz):
    return me.RigidBody(name, P, frame, float(m_), (me.inertia(frame, Ixx, Iyy, Izz), P))


def mechanism(d):
    q = dict((i, me.dynamicsymbols("q%d" % i)) for i in C)
    u = dict((i, me.dynamicsymbols("u%d" % i)) for i in C)
    N = me.ReferenceFrame("N")
    O = me.Point("O")
    O.set_vel(N, 0)
    Fc = chain(N, "C", [(q[17], "z"), (q[18], "x"), (q[19], "y")])
    Pc = O.locatenew("Pc", vecin(N, d["Vhcl2Carrier"]) + q[0] * N.x + q[1] * N.y + q[2] * N.z)
    Fw = chain(Fc, "W", [(float(d["StaticToe"][0]), "z"), (float(d["StaticCamber"][0]), "x")])
    Pw = Pc.locatenew("Pw", vecin(Fc, d["Carrier2Wheel"]))
    Fl = chain(Fc, "WL", [(q[6], "z"), (q[7], "y"), (q[8], "x")])
    Pl = Pc.locatenew("Pl", vecin(Fc, d["Carrier2WishLow"]) - vecin(Fl, d["WishLow2Carrier"]))
    Fu = chain(Fc, "WU", [(q[9], "z"), (q[10], "y"), (q[11], "x")])
    Pu = Pc.locatenew("Pu", vecin(Fc, d["Carrier2WishUpp"]) - vecin(Fu, d["WishUpp2Carrier"]))
    Fr = chain(Fc, "SR", [(q[12], "z"), (q[13], "x")])
    Pr = Pc.locatenew("Pr", vecin(Fc, d["Carrier2StrRod"]) - vecin(Fr, d["StrRod2Carrier"]))
    Fb = chain(N, "B", [(q[16], "y")])
    Pb = O.locatenew("Pb", vecin(N, d["Vhcl2StabiBar"]))
    Fk = chain(Fb, "LK", [(q[14], "y"), (q[15], "x")])
    Pk = Pb.locatenew("Pk", vecin(Fb, d["StBar2StLink"]) - vecin(Fk, d["StLink2StBar"]))
    for P in (Pc, Pw, Pl, Pu, Pr, Pb, Pk):
        P.set_vel(N, P.pos_from(O).dt(N))

    def mb(name):
        return [float(x) for x in d[name]]

    mC, mW, mL, mU, mR, mB, mK = (mb(n) for n in ("Carrier", "Wheel", "WishLow", "WishUpp",
                                                   "SteerRod", "StabiBar", "StabiLink"))
    bodies = [body("Carrier", Fc, Pc, *mC), body("Wheel", Fw, Pw, mW[0], mW[1], 0.0, mW[3]),
              body("WishLow", Fl, Pl, *mL), body("WishUpp", Fu, Pu, *mU),
              body("SteerRod", Fr, Pr, *mR), body("StabiBar", Fb, Pb, 0.0, 0.0, mB[2], 0.0),
              body("StabiLink", Fk, Pk, *mK)]
    loads = [(b.masscenter, -G * float(b.mass) * N.z) for b in bodies if float(b.mass) != 0.0]

    def point(base, frame, name):
        p = base.locatenew(name, vecin(frame, d[name]))
        p.set_vel(N, p.pos_from(O).dt(N))
        return p

    for bush, frame, base, pt in (("BushLowF", Fl, Pl, "WishLow2VhclF"),
                                  ("BushLowR", Fl, Pl, "WishLow2VhclR"),
                                  ("BushUppF", Fu, Pu, "WishUpp2VhclF"),
                                  ("BushUppR", Fu, Pu, "WishUpp2VhclR"),
                                  ("BushRod", Fr, Pr, "StrRod2StrRack")):
        p = point(base, frame, pt)
        loads.append((p, -mat_vec(frame, d[bush + ".T"], d[bush + ".Frc"])))
        loads.append((frame, -mat_vec(frame, d[bush + ".T"], d[bush + ".Trq"])))
    pk = point(Pk, Fk, "StLink2Carrier")
    for copy, frame, base, pt in (("WC", Fc, Pc, "Carrier2StLink"), ("WL", Fl, Pl, "WishLow2StLink")):
        F = mat_vec(Fk, d["BushLink.T"], d["StLinkFrc" + copy])
        M = mat_vec(Fk, d["BushLink.T"], d["StLinkTrq" + copy])
        p = point(base, frame, pt)
        loads += [(pk, -F), (Fk, -M), (p, F), (frame, M)]
    for src, frame, base, pt in (("SpringFrcWC", Fc, Pc, "Carrier2Spring"),
                                 ("DamperFrcWC", Fc, Pc, "Carrier2Damper"),
                                 ("SpringFrcWL", Fl, Pl, "WishLow2Spring"),
                                 ("DamperFrcWL", Fl, Pl, "WishLow2Damper")):
        loads.append((point(base, frame, pt), vecin(N, d[src])))
    pp = point(Pw, Fw, "Wheel2Plung")
    loads.append((pp, float(d["Frc2Wheel"][0]) * N.z))
    loads.append((Pw, vecin(N, d["Frc2WC"])))
    loads.append((Fc, vecin(N, d["Trq2WC"])))
    loads.append((Fb, float(d["Trq_y"][0]) * N.y))
    return q, u, N, bodies, loads


def main():
    rng = np.random.default_rng(167)
    d = {}
    for name in ("Vhcl2Carrier", "Carrier2Wheel", "Carrier2WishLow", "Carrier2WishUpp",
                 "Carrier2StrRod", "WishLow2Carrier", "WishUpp2Carrier", "StrRod2Carrier",
                 "Vhcl2StabiBar", "StBar2StLink", "StLink2StBar", "WishLow2VhclF",
                 "WishLow2VhclR", "WishUpp2VhclF", "WishUpp2VhclR", "StrRod2StrRack",
                 "StLink2Carrier", "Carrier2StLink", "WishLow2StLink", "Carrier2Spring",
                 "Carrier2Damper", "WishLow2Spring", "WishLow2Damper", "Wheel2Plung"):
        d[name] = rng.uniform(-0.3, 0.3, 3)
    d["StaticToe"] = np.array([rng.uniform(-0.05, 0.05)])
    d["StaticCamber"] = np.array([rng.uniform(-0.05, 0.05)])
    for b in ("BushLowF", "BushLowR", "BushUppF", "BushUppR", "BushRod", "BushLink"):
        d[b + ".T"] = rot(rng).reshape(9)
        if b != "BushLink":
            d[b + ".Frc"] = rng.uniform(-1000, 1000, 3)
            d[b + ".Trq"] = rng.uniform(-50, 50, 3)
    for copy in ("WC", "WL"):
        d["StLinkFrc" + copy] = rng.uniform(-1000, 1000, 3)
        d["StLinkTrq" + copy] = rng.uniform(-50, 50, 3)
    for src in ("SpringFrcWC", "DamperFrcWC", "SpringFrcWL", "DamperFrcWL", "Frc2WC"):
        d[src] = rng.uniform(-2000, 2000, 3)
    d["Trq2WC"] = rng.uniform(-200, 200, 3)
    d["Frc2Wheel"] = np.array([rng.uniform(0, 5000)])
    d["Trq_y"] = np.array([rng.uniform(-100, 100)])
    d["RackTravel"] = np.array([rng.uniform(-0.05, 0.05), rng.uniform(-0.5, 0.5), rng.uniform(-3, 3)])
    for b in ("Carrier", "Wheel", "WishLow", "WishUpp", "SteerRod", "StabiBar", "StabiLink"):
        d[b] = np.concatenate(([rng.uniform(0.5, 20)], rng.uniform(0.01, 1.0, 3)))

    q, u, N, bodies, loads = mechanism(d)
    qs = [q[i] for i in C]
    us = [u[i] for i in C]
    kd = [q[i].diff() - u[i] for i in C]
    km = me.KanesMethod(N, q_ind=qs, u_ind=us, kd_eqs=kd)
    km.kanes_equations(bodies, loads)
    Mf = sm.lambdify([qs, us], km.mass_matrix, "numpy")
    Ff = sm.lambdify([qs, us], km.forcing, "numpy")
    n = len(C)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "kane_doublewishbone.txt")
    with open(out, "w") as fo:
        for k, v in d.items():
            fo.write(k + " " + " ".join("%.17g" % x for x in np.atleast_1d(v)) + "\n")
        fo.write("coords " + " ".join(str(i) for i in C) + "\n")
        for s in range(3):
            qv = rng.uniform(-0.4, 0.4, n)
            uv = rng.uniform(-3.0, 3.0, n)
            M = np.array(Mf(qv, uv), dtype=float)
            F = np.array(Ff(qv, uv), dtype=float).reshape(n)
            fo.write("q " + " ".join("%.17g" % x for x in qv) + "\n")
            fo.write("qp " + " ".join("%.17g" % x for x in uv) + "\n")
            fo.write("A " + " ".join("%.17g" % M[i, j] for i in range(n) for j in range(i + 1)) + "\n")
            fo.write("B " + " ".join("%.17g" % x for x in F) + "\n")


if __name__ == "__main__":
    main()
