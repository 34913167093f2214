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
from kane_frames import chain, mat_vec, rot, vecin

G = 9.806
C = [0, 1, 2] + list(range(6, 20))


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


# ---------------------------------------------------------------------------------------------
# The bushing-force derivatives of the one-time evaluation, written from their definition alone:
# points and bushing axes of a side as functions of its 17 coordinates, g = a.d(p - o)/dq,
# the deflection D = a.(p - o), the damped velocity v = a.V (V the relative velocity at fixed
# rates, minus the rack's rate for the tie rod), all derivatives by sympy; then
#   K[i][j] = -sum c_k g_k[i] dD_k/dq_j - sum d_k g_k[i] dv_k/dq_j,  D[i][j] = -sum d_k g_k[i] g_k[j]
# (the force times dg/dq left out), the link bushing for both partners blended by the switch.
# Writes data/dw_jacobians.txt: the side's data by name, then per state q, qp, the rack's travel
# and rate, and for the switch 1 then 0 the lower triangles of K and D over the 17 coordinates.

def _rx(a):
    return sm.Matrix([[1, 0, 0], [0, sm.cos(a), -sm.sin(a)], [0, sm.sin(a), sm.cos(a)]])


def _ry(a):
    return sm.Matrix([[sm.cos(a), 0, sm.sin(a)], [0, 1, 0], [-sm.sin(a), 0, sm.cos(a)]])


def _rz(a):
    return sm.Matrix([[sm.cos(a), -sm.sin(a), 0], [sm.sin(a), sm.cos(a), 0], [0, 0, 1]])


BUSHES = ("LowF", "LowR", "UppF", "UppR", "Rod", "Link")


def design_data(rng):
    """Random design points; every vector derived as the kind's set-up derives it, so that at
    zero coordinates and zero rack travel each bushing point meets its partner."""
    P = dict((n, rng.uniform(-0.4, 0.4, 3)) for n in (
        "WC", "J2WishLow", "J2WishUpp", "J2StrRod", "LowF", "LowR", "UppF", "UppR", "Rod",
        "Link", "BarJoint", "BarPivot"))
    rack = rng.uniform(-0.4, 0.4, 3)
    cC = P["WC"]
    cWL = 0.5 * (P["J2WishLow"] + 0.5 * (P["LowF"] + P["LowR"]))
    cWU = 0.5 * (P["J2WishUpp"] + 0.5 * (P["UppF"] + P["UppR"]))
    cSR = 0.5 * (P["Rod"] + P["J2StrRod"])
    cSL = 0.5 * (P["Link"] + P["BarJoint"])
    d = {
        "Vhcl2Carrier": cC, "Vhcl2StabiBar": P["BarPivot"], "Vhcl2StrRack": rack,
        "Carrier2WishLow": P["J2WishLow"] - cC, "Carrier2WishUpp": P["J2WishUpp"] - cC,
        "Carrier2StrRod": P["J2StrRod"] - cC, "WishLow2Carrier": P["J2WishLow"] - cWL,
        "WishUpp2Carrier": P["J2WishUpp"] - cWU, "StrRod2Carrier": P["J2StrRod"] - cSR,
        "StBar2StLink": P["BarJoint"] - P["BarPivot"], "StLink2StBar": P["BarJoint"] - cSL,
        "WishLow2VhclF": P["LowF"] - cWL, "WishLow2VhclR": P["LowR"] - cWL,
        "WishUpp2VhclF": P["UppF"] - cWU, "WishUpp2VhclR": P["UppR"] - cWU,
        "Vhcl2WishLowF": P["LowF"], "Vhcl2WishLowR": P["LowR"], "Vhcl2WishUppF": P["UppF"],
        "Vhcl2WishUppR": P["UppR"], "StrRod2StrRack": P["Rod"] - cSR,
        "StrRack2StrRod": P["Rod"] - rack, "StLink2Carrier": P["Link"] - cSL,
        "Carrier2StLink": P["Link"] - cC, "WishLow2StLink": P["Link"] - cWL,
    }
    for b in BUSHES:
        d["Bush" + b + ".T"] = rot(rng).reshape(9)
        d["Bush" + b + ".c"] = rng.uniform(1e4, 1e6, 3)
        d["Bush" + b + ".k"] = rng.uniform(10.0, 2000.0, 3)
    return d


def side_bushings(d, q, rack_t):
    """Per bushing: (point p, partner o, axis matrix R_b.M_b) as sympy expressions; the link
    bushing twice, with the carrier and with the lower wishbone as partner."""
    V = lambda n: sm.Matrix(list(d[n]))
    RC = _rz(q[17]) * _rx(q[18]) * _ry(q[19])
    RWL = RC * _rz(q[6]) * _ry(q[7]) * _rx(q[8])
    RWU = RC * _rz(q[9]) * _ry(q[10]) * _rx(q[11])
    RSR = RC * _rz(q[12]) * _rx(q[13])
    RSB = _ry(q[16])
    RSL = RSB * _ry(q[14]) * _rx(q[15])
    rC = V("Vhcl2Carrier") + sm.Matrix([q[0], q[1], q[2]])
    JWL = rC + RC * V("Carrier2WishLow")
    JWU = rC + RC * V("Carrier2WishUpp")
    JSR = rC + RC * V("Carrier2StrRod")
    rWL = JWL - RWL * V("WishLow2Carrier")
    rWU = JWU - RWU * V("WishUpp2Carrier")
    rSR = JSR - RSR * V("StrRod2Carrier")
    rSB = V("Vhcl2StabiBar")
    JSL = rSB + RSB * V("StBar2StLink")
    rSL = JSL - RSL * V("StLink2StBar")
    rackJ = V("Vhcl2StrRack") + V("StrRack2StrRod") + sm.Matrix([0, rack_t, 0])
    M = lambda b: sm.Matrix(3, 3, list(d["Bush" + b + ".T"]))
    pk = rSL + RSL * V("StLink2Carrier")
    return {
        "LowF": (rWL + RWL * V("WishLow2VhclF"), V("Vhcl2WishLowF"), RWL * M("LowF")),
        "LowR": (rWL + RWL * V("WishLow2VhclR"), V("Vhcl2WishLowR"), RWL * M("LowR")),
        "UppF": (rWU + RWU * V("WishUpp2VhclF"), V("Vhcl2WishUppF"), RWU * M("UppF")),
        "UppR": (rWU + RWU * V("WishUpp2VhclR"), V("Vhcl2WishUppR"), RWU * M("UppR")),
        "Rod": (rSR + RSR * V("StrRod2StrRack"), rackJ, RSR * M("Rod")),
        "LinkC": (pk, rC + RC * V("Carrier2StLink"), RSL * M("Link")),
        "LinkW": (pk, rWL + RWL * V("WishLow2StLink"), RSL * M("Link")),
    }


def side_terms(d, qv, qpv, rack_t, rack_v):
    """K and D (17 x 17, coordinate order C) per bushing at one state, for each term set."""
    qs = sm.symbols("q0:%d" % len(C))
    q = dict((c, qs[k]) for k, c in enumerate(C))
    sub = dict(zip(qs, qv))
    out = {}
    for name, (p, o, A) in side_bushings(d, q, rack_t).items():
        b = "Link" if name.startswith("Link") else name
        c, kd = d["Bush" + b + ".c"], d["Bush" + b + ".k"]
        rel = p - o
        Jrel = rel.jacobian(qs)                          # d(p - o)/dq, 3 x 17
        K = np.zeros((len(C), len(C)))
        D = np.zeros((len(C), len(C)))
        for k in range(3):
            a = A[:, k]
            g = (a.T * Jrel)                             # 1 x 17
            dD = sm.Matrix([a.dot(rel)]).jacobian(qs)    # deflection gradient
            Vb = Jrel * sm.Matrix(list(qpv))
            if b == "Rod":
                Vb = Vb - sm.Matrix([0, rack_v, 0])
            dv = sm.Matrix([a.dot(Vb)]).jacobian(qs)     # at fixed rates
            gn = np.array(g.subs(sub).evalf(), dtype=float).reshape(-1)
            dDn = np.array(dD.subs(sub).evalf(), dtype=float).reshape(-1)
            dvn = np.array(dv.subs(sub).evalf(), dtype=float).reshape(-1)
            K -= np.outer(gn, c[k] * dDn + kd[k] * dvn)
            D -= kd[k] * np.outer(gn, gn)
        out[name] = (K, D)
    return out


def jacobians_main():
    rng = np.random.default_rng(168)
    d = design_data(rng)
    n = len(C)
    states = [(np.zeros(n), np.zeros(n), 0.0, 0.0)]
    qg = rng.uniform(-0.5, 0.5, n)
    qg[[C.index(17), C.index(7)]] = [2.5, -1.9]          # angles of several radians too
    tg = rng.uniform(-0.04, 0.04)
    states.append((qg, np.zeros(n), tg, 0.0))
    states.append((qg, rng.uniform(-3.0, 3.0, n), tg, rng.uniform(-0.5, 0.5)))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "dw_jacobians.txt")
    with open(out, "w") as fo:
        for k, v in d.items():
            fo.write(k + " " + " ".join("%.17g" % x for x in np.atleast_1d(v)) + "\n")
        fo.write("coords " + " ".join(str(i) for i in C) + "\n")
        for qv, qpv, t, v in states:
            T = side_terms(d, qv, qpv, t, v)
            fo.write("q " + " ".join("%.17g" % x for x in qv) + "\n")
            fo.write("qp " + " ".join("%.17g" % x for x in qpv) + "\n")
            fo.write("rack %.17g %.17g\n" % (t, v))
            for w in (1.0, 0.0):
                K = sum(T[b][0] for b in BUSHES[:5]) + w * T["LinkC"][0] + (1 - w) * T["LinkW"][0]
                D = sum(T[b][1] for b in BUSHES[:5]) + w * T["LinkC"][1] + (1 - w) * T["LinkW"][1]
                for key, Mx in (("K", K), ("D", D)):
                    fo.write(key + " " + " ".join("%.17g" % Mx[i, j] for i in range(n)
                                                  for j in range(i + 1)) + "\n")


if __name__ == "__main__":
    import sys
    if sys.argv[1:] == ["jacobians"]:
        jacobians_main()
    else:
        main()
        jacobians_main()
