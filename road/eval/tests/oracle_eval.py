#!/usr/bin/python3
"""Reference values for the point evaluation on a clothoid link, computed independently.

Writes tests/data/eval_clothoid.txt, which RoadEvalTest reads. CI does not run this script:
its output is committed.

Regenerate (Debian packages python3-numpy, python3-scipy):
    /usr/bin/python3 road/eval/tests/oracle_eval.py

The link: a straight of 50 m from (10, 20) at heading 30 deg, then a clothoid turning left by
10 deg from a straight course to radius 300 m (length L = 2 * 300 * theta). Its course is
integrated directly: the heading h(s) is h0 plus the integral of the curvature, which grows
linearly from 0 to 1/300 over
the clothoid; positions are quad integrals of (cos h, sin h). Elevation rises linearly from 2
at s 0 to 9 at the end, the lateral slope is 0.03 everywhere, so the surface is
z(s, t) = 2 + 7 s / Ltot + 0.03 t with grade G = 7 / Ltot and slope D = 0.03; the unit normal
is (-(G tx - D ty), -(G ty + D tx), 1) normalised with the unit tangent (tx, ty).

Records: "pt s t x y z nx ny nz curvature".
"""
import math
import os

from scipy.integrate import quad

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

X0, Y0, H0 = 10.0, 20.0, math.radians(30.0)
LS = 50.0
R = 300.0
THETA = math.radians(10.0)
LC = 2 * R * THETA
LTOT = LS + LC
Z0, Z1, SLOPE = 2.0, 9.0, 0.03


def curvature(s):
    return 0.0 if s <= LS else (s - LS) / (R * LC)


def heading(s):
    if s <= LS:
        return H0
    u = s - LS
    return H0 + u * u / (2 * R * LC)


def centre(s):
    x = X0 + quad(lambda w: math.cos(heading(w)), 0, s, points=[LS] if s > LS else None,
                  epsabs=1e-13, epsrel=1e-13)[0]
    y = Y0 + quad(lambda w: math.sin(heading(w)), 0, s, points=[LS] if s > LS else None,
                  epsabs=1e-13, epsrel=1e-13)[0]
    return x, y


def main():
    os.makedirs(DATA, exist_ok=True)
    grade = (Z1 - Z0) / LTOT
    lines = ["# written by oracle_eval.py: pt s t x y z nx ny nz curvature",
             "link %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g" %
             (X0, Y0, math.degrees(H0), LS, R, math.degrees(THETA), Z0, Z1)]
    for s in (10.0, 49.0, 51.0, 75.0, 100.0, 140.0, LTOT - 0.5):
        for t in (-1.75, 0.4, 2.9):
            cx, cy = centre(s)
            h = heading(s)
            tx, ty = math.cos(h), math.sin(h)
            x, y = cx - t * ty, cy + t * tx
            z = Z0 + grade * s + SLOPE * t
            gx, gy = grade * tx - SLOPE * ty, grade * ty + SLOPE * tx
            n = math.sqrt(gx * gx + gy * gy + 1)
            lines.append("pt %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g" %
                         (s, t, x, y, z, -gx / n, -gy / n, 1 / n, curvature(s)))
    with open(os.path.join(DATA, "eval_clothoid.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
