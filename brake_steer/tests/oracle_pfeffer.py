#!/usr/bin/python3
"""Reference for the Pfeffer steering chain without friction, joint or assistance: steering
wheel, intermediate shaft and rack under a 2 Nm hand-torque step against a rack spring of
2 x 5000 N/m, with linear damping. Integrated with scipy's solve_ivp (Radau, tight tolerances);
writes data/pfeffer_oracle.txt: t, steering-wheel angle, shaft angle, rack position."""
import numpy as np
from scipy.integrate import solve_ivp

DEG = 0.017453292
r = 100.0                    # rad/m, Steering.Rack2StWhl
i = 1 / r                    # m/rad
m_rack = 3.0                 # kg
k_mesh = 4e6                 # N/m
k_H = 3 / DEG                # Nm/rad
k_TB = 2 / DEG
k_col = 12 / DEG
d = 0.6                      # Nm s/rad, both springs
I_col = 0.026
I_im = 0.001
c_col = 0.06                 # Nm s/rad, column damping (linear: limit far away)
c_rack = 550.0               # N s/m
k_rack = 2 * 5000.0          # N/m, L.Frc + R.Frc = -k_rack x
T_hand = 2.0                 # Nm

k_upp = k_col
k_low = 1 / (1 / k_H + 1 / k_TB + 1 / (k_mesh * i * i))


def rhs(t, y):
    phi_sw, om_sw, phi_u, om_u, x, v = y
    phi_p, om_p = r * x, r * v
    t_upp = k_upp * (phi_sw - phi_u) + d * (om_sw - om_u)
    t_low = k_low * (phi_u - phi_p) + d * (om_u - om_p)
    al_sw = (T_hand - t_upp - c_col * om_sw) / I_col
    al_u = (t_upp - t_low) / I_im
    a = (r * t_low - k_rack * x - c_rack * v) / m_rack
    return [om_sw, al_sw, om_u, al_u, v, a]


t_eval = np.arange(0, 1.0 + 1e-9, 0.01)
sol = solve_ivp(rhs, (0, 1.0), [0, 0, 0, 0, 0, 0], method="Radau", t_eval=t_eval, rtol=1e-10, atol=1e-12)
assert sol.success
with open(__file__.rsplit("/", 1)[0] + "/data/pfeffer_oracle.txt", "w") as f:
    f.write("# t phi_sw phi_u x  (s rad rad m), written by oracle_pfeffer.py\n")
    for k, t in enumerate(sol.t):
        f.write("%.3f %.10e %.10e %.10e\n" % (t, sol.y[0][k], sol.y[2][k], sol.y[4][k]))
