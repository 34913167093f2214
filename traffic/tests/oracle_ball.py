#!/usr/bin/python3
"""The rolling ball dropped onto a flat road, written from the ball model's equations: a sphere
of radius r and mass m whose lowest point starts 1 m above the road; gravity 9.806 m/s^2, air
drag cAir |v| v with cAir = pi/2 r^2 rho; contact force max(0, (c_n - d_n v_n) (-d)^e_n) along the
normal once the penetration d = z - r is negative (limited to pmax). Solved with scipy's
solve_ivp (stopped at the first contact) and the rest penetration from c_n d^e_n = m g.

Writes data/ball.csv: r m rho c_n e_n first_contact_time rest_penetration.
Usage: oracle_ball.py [out.csv]"""
import math
import os
import sys

from scipy.integrate import solve_ivp

R, M, RHO = 0.11, 0.43, 1.205
C_N, D_N, E_N = 70000.0, 20000.0, 1.5
G = 9.806


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "data", "ball.csv")
    c_air = math.pi / 2 * R * R * RHO

    def f(_, y):
        z, v = y
        return [v, -G - c_air * abs(v) * v / M]

    def contact(_, y):
        return y[0] - R
    contact.terminal = True
    contact.direction = -1
    sol = solve_ivp(f, (0, 5), [1 + R, 0], events=contact, rtol=1e-12, atol=1e-12)
    t_contact = sol.t_events[0][0]
    d_rest = (M * G / C_N) ** (1 / E_N)
    with open(out, "w") as fh:
        fh.write("# r m rho c_n e_n t_contact d_rest\n")
        fh.write(" ".join("%.17g" % v for v in (R, M, RHO, C_N, E_N, t_contact, d_rest)) + "\n")


if __name__ == "__main__":
    main()
