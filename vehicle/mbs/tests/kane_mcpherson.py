#!/usr/bin/python3
"""Oracle of the McPherson equations: one corner (every joint kind of the description) built
with sympy's KanesMethod from the corner's body tree, masses, loads and bushings, with random
data and states. Writes data/kane_mcpherson.txt: the inputs by name, then per state q, qp and
the lower triangle of the mass matrix and the right side (h = 0: A = M, B = Q).

Coordinates (left corner): 0 damper travel, 1..3 carrier x, y, z, 8..10 wishbone z, y, x,
11, 12 steering rod z, x, 13, 14 stabilizer link y, x, 15 bar half y, 16..18 carrier z, x, y.
"""
import os
import numpy as np
import sympy as sm
import sympy.physics.mechanics as me
from kane_frames import rot

G = 9.806
COORDS = [0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18]


def main():
    rng = np.random.default_rng(2026)
    vec = lambda s=0.3: rng.uniform(-s, s, 3)
    d = {}
    for name in ("Vhcl2CarrierL", "Vhcl2StabiBarL", "Carrier2WheelL", "Carrier2WishbnL",
                 "Carrier2StrRodL", "Carrier2DamperL", "Wishbn2CarrierL", "StrRod2CarrierL",
                 "StBar2StLinkL", "StLink2StBarL",
                 # attachment point vectors
                 "DampL2Vhcl", "StrRod2StrRackL", "StLink2CarrierL", "Carrier2StLinkL",
                 "Wishbn2VhclFL", "Wishbn2VhclRL", "DampFrc2DampL", "DampFrc2WCL",
                 "SpringFrc2DampL", "SpringFrc2WCL", "Wheel2PlungL",
                 # loads, reference axes
                 "Frc2WC", "Trq2WC", "SpringFrcL", "DamperFrcL"):
        d[name] = vec()
    d["Frc2WC"] = rng.uniform(-500, 500, 3)
    d["Frc2WC"][2] = 0.0
    d["Trq2WC"] = rng.uniform(-200, 200, 3)
    d["SpringFrcL"] = rng.uniform(-3000, 3000, 3)
    d["DamperFrcL"] = rng.uniform(-800, 800, 3)
    d["Frc2WheelL"] = np.array([rng.uniform(1000, 5000)])
    d["Trq_y"] = np.array([rng.uniform(-100, 100)])
    d["StaticToeL"] = np.array([rng.uniform(-0.05, 0.05)])
    d["StaticCamberL"] = np.array([rng.uniform(-0.05, 0.05)])
    d["DampFrameL"] = rot(rng).reshape(9)
    for b in ("Vhcl2DampL", "WishLF2Vhcl", "WishLR2Vhcl", "StrRodL2Rack", "StLinkL2WC"):
        d[b + ".T"] = rot(rng).reshape(9)
        d[b + ".Frc"] = rng.uniform(-1000, 1000, 3)
        d[b + ".Trq"] = rng.uniform(-50, 50, 3)
    for b in ("WheelL", "CarrierL", "DamperL", "WishLowL", "SteerRodL", "StabiBarL", "StabiLinkL"):
        d[b] = np.concatenate(([rng.uniform(0.5, 20)], rng.uniform(0.01, 1.0, 3)))

    q = dict((i, me.dynamicsymbols("q%d" % i)) for i in COORDS)
    u = dict((i, me.dynamicsymbols("u%d" % i)) for i in COORDS)
    N = me.ReferenceFrame("N")
    O = me.Point("O")
    O.set_vel(N, 0)

    def V(frame, name):
        x = d[name]
        return float(x[0]) * frame.x + float(x[1]) * frame.y + float(x[2]) * frame.z

    def chain(parent, name, turns):
        f = parent
        for k, (ang, ax) in enumerate(turns):
            g = me.ReferenceFrame(name + str(k))
            g.orient_axis(f, getattr(f, ax), ang)
            f = g
        return f

    def mat_vec(frame, M, v):
        w = np.asarray(M).reshape(3, 3) @ np.asarray(v)
        return float(w[0]) * frame.x + float(w[1]) * frame.y + float(w[2]) * frame.z

    C = chain(N, "C", [(q[16], "z"), (q[17], "x"), (q[18], "y")])
    Pc = O.locatenew("Pc", V(N, "Vhcl2CarrierL") + q[1] * N.x + q[2] * N.y + q[3] * N.z)
    W = chain(C, "W", [(float(d["StaticToeL"][0]), "z"), (float(d["StaticCamberL"][0]), "x")])
    Pw = Pc.locatenew("Pw", V(C, "Carrier2WheelL"))
    Cm = d["DampFrameL"].reshape(3, 3)
    uax = Cm[:, 1]
    Pd = Pc.locatenew("Pd", V(C, "Carrier2DamperL") + q[0] * (float(uax[0]) * C.x + float(uax[1]) * C.y + float(uax[2]) * C.z))
    D = C   # C·Cᵀ: the carrier's orientation
    S = chain(C, "S", [(q[8], "z"), (q[9], "y"), (q[10], "x")])
    Ps = Pc.locatenew("Ps", V(C, "Carrier2WishbnL") - V(S, "Wishbn2CarrierL"))
    R = chain(C, "R", [(q[11], "z"), (q[12], "x")])
    Pr = Pc.locatenew("Pr", V(C, "Carrier2StrRodL") - V(R, "StrRod2CarrierL"))
    Bf = chain(N, "B", [(q[15], "y")])
    Pb = O.locatenew("Pb", V(N, "Vhcl2StabiBarL"))
    L = chain(Bf, "L", [(q[13], "y"), (q[14], "x")])
    Pl = Pb.locatenew("Pl", V(Bf, "StBar2StLinkL") - V(L, "StLink2StBarL"))
    for P in (Pc, Pw, Pd, Ps, Pr, Pl):
        P.set_vel(N, P.pos_from(O).dt(N))
    Pb.set_vel(N, 0)

    def body(name, frame, P, key, mask, mass=True):
        m_, Ixx, Iyy, Izz = d[key]
        I = me.inertia(frame, Ixx * mask[0], Iyy * mask[1], Izz * mask[2])
        return me.RigidBody(name, P, frame, float(m_) if mass else 0.0, (I, P))

    bodies = [body("wheel", W, Pw, "WheelL", (1, 0, 1)), body("carrier", C, Pc, "CarrierL", (1, 1, 1)),
              body("damper", D, Pd, "DamperL", (1, 1, 1)), body("wish", S, Ps, "WishLowL", (1, 1, 1)),
              body("rod", R, Pr, "SteerRodL", (1, 1, 1)),
              body("bar", Bf, Pb, "StabiBarL", (0, 1, 0), mass=False),
              body("link", L, Pl, "StabiLinkL", (1, 1, 1))]
    loads = []
    for bd, key in zip(bodies, ("WheelL", "CarrierL", "DamperL", "WishLowL", "SteerRodL", None, "StabiLinkL")):
        if key:
            loads.append((bd.masscenter, -G * float(d[key][0]) * N.z))

    def point(base, frame, name):
        p = base.locatenew(name, V(frame, name))
        p.set_vel(N, p.pos_from(O).dt(N))
        return p

    loads.append((Pw, V(N, "Frc2WC")))
    loads.append((C, V(N, "Trq2WC")))
    loads.append((point(Pw, W, "Wheel2PlungL"), float(d["Frc2WheelL"][0]) * N.z))
    loads.append((point(Pc, C, "SpringFrc2WCL"), V(N, "SpringFrcL")))
    loads.append((point(Pd, D, "SpringFrc2DampL"), -V(N, "SpringFrcL")))
    loads.append((point(Pc, C, "DampFrc2WCL"), V(N, "DamperFrcL")))
    loads.append((point(Pd, D, "DampFrc2DampL"), -V(N, "DamperFrcL")))
    # bushings: the load of the first body (which carries the axes) on the second
    bush = [("Vhcl2DampL", None, None, None, (Pd, D, "DampL2Vhcl")),
            ("WishLF2Vhcl", S, Ps, "Wishbn2VhclFL", None),
            ("WishLR2Vhcl", S, Ps, "Wishbn2VhclRL", None),
            ("StrRodL2Rack", R, Pr, "StrRod2StrRackL", None),
            ("StLinkL2WC", L, Pl, "StLink2CarrierL", (Pc, C, "Carrier2StLinkL"))]
    for name, f1, P1, pt1, second in bush:
        frame = f1 if f1 is not None else N
        T = d[name + ".T"]
        f = mat_vec(frame, T, d[name + ".Frc"])
        t = mat_vec(frame, T, d[name + ".Trq"])
        if f1 is not None:
            loads.append((point(P1, f1, pt1), -f))
            loads.append((f1, -t))
        if second is not None:
            P2, f2, pt2 = second
            loads.append((point(P2, f2, pt2), f))
            loads.append((f2, t))
    loads.append((Bf, float(d["Trq_y"][0]) * N.y))

    qs = [q[i] for i in COORDS]
    us = [u[i] for i in COORDS]
    kd = [q[i].diff() - u[i] for i in COORDS]
    km = me.KanesMethod(N, q_ind=qs, u_ind=us, kd_eqs=kd)
    km.kanes_equations(bodies, loads)
    Mf = sm.lambdify([qs, us], km.mass_matrix, "numpy")
    Ff = sm.lambdify([qs, us], km.forcing, "numpy")

    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "kane_mcpherson.txt")
    with open(out, "w") as fo:
        for k, v in d.items():
            fo.write(k + " " + " ".join("%.17g" % x for x in np.atleast_1d(v)) + "\n")
        for s in range(3):
            qv = rng.uniform(-0.4, 0.4, 15)
            uv = rng.uniform(-3.0, 3.0, 15)
            M = np.array(Mf(qv, uv), dtype=float)
            F = np.array(Ff(qv, uv), dtype=float).reshape(15)
            fo.write("state.q " + " ".join("%.17g" % x for x in qv) + "\n")
            fo.write("state.qp " + " ".join("%.17g" % x for x in uv) + "\n")
            fo.write("state.A " + " ".join("%.17g" % M[i, j] for i in range(15) for j in range(i + 1)) + "\n")
            fo.write("state.B " + " ".join("%.17g" % x for x in F) + "\n")


if __name__ == "__main__":
    main()
