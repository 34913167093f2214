#!/usr/bin/python3
"""Oracle of the McPhersonExtend equations: two reduced mechanisms of the axle built with
sympy's KanesMethod from their body trees, masses, loads and bushings, with random data and
states.

Mechanism "sub": the subframe (free: x, y, z, then turns about z, y, x) with the stabiliser
halves (each turning about its own y axis through its centre) and their links (y, then x on the
half's end); gravity, the bar torque (0, Trq_y, 0) in reference axes on the left half and its
negative on the right, a subframe mount bushing (on the subframe, its first body) and the left
link's bushing (on the link, its first body). Coordinates 11 12 13 38 39 40 21 19 20 32 30 31.

Mechanism "box": the steering box (free: x, y, z, then z, x) with the rack, which travels along
the box's y axis by the prescribed t_y (rate v_y, acceleration a_y); gravity, a box mount
bushing and a tie-rod bushing on the rack (both second bodies, first bodies unturned).
Coordinates 8 9 10 36 37.

Writes data/kane_mcpherson_ext.txt: the inputs by name, then per state q, qp and the lower
triangle (in the coordinates' listed order) of the mass matrix and the right side.
"""
import os
import numpy as np
import sympy as sm
import sympy.physics.mechanics as me
from kane_frames import chain, mat_vec, rot, vecin

G = 9.806


def body(d, name, frame, P):
    m_, Ixx, Iyy, Izz = d[name]
    return me.RigidBody(name, P, frame, float(m_), (me.inertia(frame, Ixx, Iyy, Izz), P))




def mechanism_sub(rng, d):
    C = [11, 12, 13, 38, 39, 40, 21, 19, 20, 32, 30, 31]
    q = dict((i, me.dynamicsymbols("q%d" % i)) for i in C)
    u = dict((i, me.dynamicsymbols("u%d" % i)) for i in C)
    N = me.ReferenceFrame("N")
    O = me.Point("O")
    O.set_vel(N, 0)
    F = chain(N, "F", [(q[38], "z"), (q[39], "y"), (q[40], "x")])
    Pf = O.locatenew("Pf", vecin(N, d["Vhcl2Sub"]) + q[11] * N.x + q[12] * N.y + q[13] * N.z)
    bodies = [body(d, "Subframe", F, Pf)]
    halves = {}
    for side, qb, ql in (("L", 21, 19), ("R", 32, 30)):
        Bh = chain(F, "B" + side, [(q[qb], "y")])
        Pb = Pf.locatenew("Pb" + side, vecin(F, d["Sub2StabiBar" + side]))
        L = chain(Bh, "L" + side, [(q[ql], "y"), (q[ql + 1], "x")])
        Pl = Pb.locatenew("Pl" + side, vecin(Bh, d["StBar2StLink" + side]) - vecin(L, d["StLink2StBar" + side]))
        for P in (Pb, Pl):
            P.set_vel(N, P.pos_from(O).dt(N))
        bodies += [body(d, "StabiBar" + side, Bh, Pb), body(d, "StabiLink" + side, L, Pl)]
        halves[side] = (Bh, L, Pl)
    Pf.set_vel(N, Pf.pos_from(O).dt(N))
    loads = [(b.masscenter, -G * float(b.mass) * N.z) for b in bodies]
    # the bar torque: (0, Trq_y, 0) on the left half, its negative on the right
    loads.append((halves["L"][0], float(d["Trq_y"][0]) * N.y))
    loads.append((halves["R"][0], -float(d["Trq_y"][0]) * N.y))
    L, Pl = halves["L"][1], halves["L"][2]
    for name, frame, base, pt in (("SubFL2Vhcl", F, Pf, "SubFL2Vhcl"), ("StLinkL2WC", L, Pl, "StLink2CarrierL")):
        p = base.locatenew(pt, vecin(frame, d[pt]))
        p.set_vel(N, p.pos_from(O).dt(N))
        loads.append((p, -mat_vec(frame, d[name + ".T"], d[name + ".Frc"])))
        loads.append((frame, -mat_vec(frame, d[name + ".T"], d[name + ".Trq"])))
    return C, q, u, N, bodies, loads, []


def mechanism_box(rng, d):
    C = [8, 9, 10, 36, 37]
    q = dict((i, me.dynamicsymbols("q%d" % i)) for i in C)
    u = dict((i, me.dynamicsymbols("u%d" % i)) for i in C)
    t = me.dynamicsymbols._t
    ty0, vy, ay = (float(d["StrRack"][k]) for k in range(3))
    ty = ty0 + vy * t + ay * t ** 2 / 2   # the prescribed travel, taken at t = 0
    N = me.ReferenceFrame("N")
    O = me.Point("O")
    O.set_vel(N, 0)
    X = chain(N, "X", [(q[36], "z"), (q[37], "x")])
    Px = O.locatenew("Px", vecin(N, d["Vhcl2StrBox"]) + q[8] * N.x + q[9] * N.y + q[10] * N.z)
    Pk = Px.locatenew("Pk", vecin(X, d["StrBox2StrRack"]) + ty * X.y)
    for P in (Px, Pk):
        P.set_vel(N, P.pos_from(O).dt(N))
    bodies = [body(d, "SteerBox", X, Px), body(d, "SteerRack", X, Pk)]
    loads = [(b.masscenter, -G * float(b.mass) * N.z) for b in bodies]
    for name, base, pt in (("SubL2StrBox", Px, "StrBox2SubL"), ("StrRodL2Rack", Pk, "StrRack2StrRodL")):
        p = base.locatenew(pt, vecin(X, d[pt]))
        p.set_vel(N, p.pos_from(O).dt(N))
        loads.append((p, mat_vec(N, d[name + ".T"], d[name + ".Frc"])))
        loads.append((X, mat_vec(N, d[name + ".T"], d[name + ".Trq"])))
    return C, q, u, N, bodies, loads, [t]


def main():
    rng = np.random.default_rng(153)
    d = {}
    for name in ("Vhcl2Sub", "Sub2StabiBarL", "StBar2StLinkL", "StLink2StBarL", "Sub2StabiBarR",
                 "StBar2StLinkR", "StLink2StBarR", "SubFL2Vhcl",
                 "StLink2CarrierL", "Vhcl2StrBox", "StrBox2StrRack", "StrBox2SubL",
                 "StrRack2StrRodL"):
        d[name] = rng.uniform(-0.3, 0.3, 3)
    d["Trq_y"] = np.array([rng.uniform(-100, 100)])
    d["StrRack"] = np.array([rng.uniform(-0.05, 0.05), rng.uniform(-0.5, 0.5), rng.uniform(-3, 3)])
    for b in ("SubFL2Vhcl", "StLinkL2WC", "SubL2StrBox", "StrRodL2Rack"):
        d[b + ".T"] = rot(rng).reshape(9)
        d[b + ".Frc"] = rng.uniform(-1000, 1000, 3)
        d[b + ".Trq"] = rng.uniform(-50, 50, 3)
    for b in ("Subframe", "StabiBarL", "StabiLinkL", "StabiBarR", "StabiLinkR", "SteerBox", "SteerRack"):
        d[b] = np.concatenate(([rng.uniform(0.5, 20)], rng.uniform(0.01, 1.0, 3)))

    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "kane_mcpherson_ext.txt")
    with open(out, "w") as fo:
        for k, v in d.items():
            fo.write(k + " " + " ".join("%.17g" % x for x in np.atleast_1d(v)) + "\n")
        for tag, build in (("sub", mechanism_sub), ("box", mechanism_box)):
            C, q, u, N, bodies, loads, _ = build(rng, d)
            qs = [q[i] for i in C]
            us = [u[i] for i in C]
            kd = [q[i].diff() - u[i] for i in C]
            km = me.KanesMethod(N, q_ind=qs, u_ind=us, kd_eqs=kd)
            km.kanes_equations(bodies, loads)
            t = me.dynamicsymbols._t
            Mf = sm.lambdify([qs, us, t], km.mass_matrix, "numpy")
            Ff = sm.lambdify([qs, us, t], km.forcing, "numpy")
            n = len(C)
            fo.write(tag + ".coords " + " ".join(str(i) for i in C) + "\n")
            for s in range(3):
                qv = rng.uniform(-0.4, 0.4, n)
                uv = rng.uniform(-3.0, 3.0, n)
                M = np.array(Mf(qv, uv, 0.0), dtype=float)
                F = np.array(Ff(qv, uv, 0.0), dtype=float).reshape(n)
                fo.write(tag + ".q " + " ".join("%.17g" % x for x in qv) + "\n")
                fo.write(tag + ".qp " + " ".join("%.17g" % x for x in uv) + "\n")
                fo.write(tag + ".A " + " ".join("%.17g" % M[i, j] for i in range(n) for j in range(i + 1)) + "\n")
                fo.write(tag + ".B " + " ".join("%.17g" % x for x in F) + "\n")


if __name__ == "__main__":
    main()
