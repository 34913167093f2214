#!/usr/bin/python3
"""Oracle of the power-split set with the ring held at a constant speed (a drive line of
infinite inertia): the sun (ISG and sun gear, inertia J_s) and the carrier (engine and carrier,
inertia J_c) move as one degree of freedom w_s, with the carrier at w_c = (c w_r + w_s)/(1 + c)
(c ring to sun teeth, efficiency 1).

Lagrange's equation of w_s from the kinetic energy 1/2 J_s w_s^2 + 1/2 J_c w_c^2 and the virtual
power of the ISG torque T_isg at the sun and the engine torque T_e at the carrier gives the sun's
acceleration a_s. The torque the ring passes to the drive line follows from the carrier's
balance: the carrier's net torque T_e - J_c a_c splits c/(1 + c) to the ring.

Writes data/pt_powersplit_oracle.csv: c J_s J_c T_e T_isg a_s T_ring.
"""
import os
import sympy as sp

c, Js, Jc, Te, Tisg, wr = sp.symbols("c J_s J_c T_e T_isg w_r", positive=True)
t = sp.symbols("t")
ws = sp.Function("w_s")(t)
wc = (c * wr + ws) / (1 + c)
T = sp.Rational(1, 2) * Js * ws**2 + sp.Rational(1, 2) * Jc * wc**2
# generalised force of w_s: d(power)/d(w_s) with power T_isg w_s + T_e w_c
Q = sp.diff(Tisg * ws + Te * wc, ws)
a = sp.symbols("a")
eq = sp.diff(sp.diff(T, ws), t).subs(sp.diff(ws, t), a) - Q
a_s = sp.solve(sp.Eq(eq, 0), a)[0]
a_c = a_s / (1 + c)
T_ring = c / (1 + c) * (Te - Jc * a_c)

cases = [
    # c,   J_s,   J_c,   T_e,   T_isg
    (2.6, 0.007, 0.155, 100.0, 0.0),
    (2.6, 0.007, 0.155, 120.0, -30.0),
    (2.6, 0.202, 0.155, 120.0, -30.0),
    (1.8, 0.003, 0.400, -20.0, 15.0),
]
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "data", "pt_powersplit_oracle.csv"), "w") as f:
    f.write("# c J_s J_c T_e T_isg a_s T_ring\n")
    for cc, js, jc, te, ti in cases:
        sub = {c: cc, Js: js, Jc: jc, Te: te, Tisg: ti}
        f.write(" ".join("%.12g" % float(x) for x in (cc, js, jc, te, ti, a_s.subs(sub), T_ring.subs(sub))) + "\n")
