#!/usr/bin/env python3
"""Independent oracle of the traffic objects' single-track, roll and pitch steps.

Single track: the linear model with linear tires, sideslip angle b at the centre of mass and yaw
rate r, speed v, steering angle d:
    m v (b' + r) = Ff + Fr,      Izz r' = lf Ff - lr Fr,
    Ff = Cf (d - b - lf r / v),  Fr = Cr (-b + lr r / v).
One backward-Euler step over D solves both equations at the new state (sympy). Driving backwards
the model runs at the signed speed with the yaw rate mirrored on the way in and out.
Roll (and pitch): I phi'' + Dm phi' + C phi = F, one backward-Euler step for (phi, phi').

Writes data/singletrack.csv: kind,v,D,delta,beta0,r0,m,Izz,Cf,Cr,lf,lr,beta,r
and kind "roll" rows: roll,C,Dm,I,F,D,phi0,w0,phi,w (the rest empty).
"""
import os

import sympy as sp

b, r = sp.symbols("b r")


def single_track(v, D, d, b0, r0, m, Izz, Cf, Cr, lf, lr):
    s = -1 if v < 0 else 1
    r_in = s * r0
    Ff = Cf * (d - b - lf * r / v)
    Fr = Cr * (-b + lr * r / v)
    sol = sp.solve([sp.Eq(m * v * ((b - b0) / D + r), Ff + Fr), sp.Eq(Izz * (r - r_in) / D, lf * Ff - lr * Fr)],
                   [b, r], dict=True)[0]
    return sp.N(sol[b], 30), s * sp.N(sol[r], 30)


def roll(C, Dm, I, F, D, phi0, w0):
    phi, w = sp.symbols("phi w")
    sol = sp.solve([sp.Eq(I * (w - w0) / D, F - Dm * w - C * phi), sp.Eq((phi - phi0) / D, w)], [phi, w], dict=True)[0]
    return sp.N(sol[phi], 30), sp.N(sol[w], 30)


def main():
    R = sp.Rational
    cars = [(R(1300), R(2600), R(140000), R(120000), R(12, 10), R(15, 10)),
            (R(280), R(100), R(20000), R(25000), R(7, 10), R(6, 10)),
            (R(18000), R(90000), R(400000), R(600000), R(2), R(4))]
    cases = []
    for car in cars:
        for v in (R(15), R(1, 2), R(-3), R(-15)):
            for D, d, b0, r0 in ((R(5, 1000), R(3, 100), R(1, 100), R(1, 10)), (R(1, 1000), R(-2, 10), R(0), R(0)),
                                 (R(2, 100), R(5, 100), R(-3, 100), R(-2, 10))):
                cases.append(("st", v, D, d, b0, r0) + car)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "singletrack.csv")
    with open(out, "w") as f:
        f.write("# kind,v,D,delta,beta0,r0,m,Izz,Cf,Cr,lf,lr,beta,r | roll,C,Dm,I,F,D,phi0,w0,phi,w "
                "(written by oracle_singletrack.py)\n")
        for c in cases:
            bn, rn = single_track(*c[1:])
            f.write(",".join([c[0]] + ["%.17g" % float(x) for x in c[1:]] + ["%.17g" % float(bn), "%.17g" % float(rn)])
                    + "\n")
        for C, Dm, I, F, D, phi0, w0 in ((R(161000), R(16100), R(650), R(5000), R(5, 1000), R(0), R(0)),
                                         (R(161000), R(16100), R(650), R(-3000), R(1, 1000), R(1, 100), R(-2, 10)),
                                         (R(483000), R(48300), R(2600), R(-9000), R(2, 100), R(-1, 100), R(1, 10))):
            phi, w = roll(C, Dm, I, F, D, phi0, w0)
            f.write(",".join(["roll"] + ["%.17g" % float(x) for x in (C, Dm, I, F, D, phi0, w0, phi, w)]) + "\n")


if __name__ == "__main__":
    main()
