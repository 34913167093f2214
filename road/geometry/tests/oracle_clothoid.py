#!/usr/bin/python3
"""Reference values for the clothoid geometry of segments, computed independently.

Writes tests/data/clothoid_oracle.txt, which RoadRefLineGeomTest reads. CI does not run this
script: its output is committed.

Regenerate (Debian packages python3-numpy, python3-scipy):
    /usr/bin/python3 road/geometry/tests/oracle_clothoid.py

How the values are made:
- Fresnel integrals of a clothoid with parameter A: scipy.integrate.quad of cos and sin of
  w^2 / (2 A^2) from 0 to x; beside them the sums of the first 34 terms of their power series
  in exact rational arithmetic (fractions), which is what the library evaluates: up to
  x/A = 5.6 the two agree, at 7 the truncated series is off by some centimetres.
- Clothoid segment ends: the heading along the segment is integrated directly. A segment
  turning by theta from curvature k1 = v/R1 to k2 = v/R2 (v = +1 left, -1 right) over its
  length L = 2 theta / (1/R1 + 1/R2) has curvature k(s) = k1 + (k2 - k1) s / L and heading
  h(s) = h0 + k1 s + (k2 - k1) s^2 / (2 L); the end is the start plus quad of (cos h, sin h)
  over [0, L]. No closed form of the clothoid enters.
"""
import math
import os
from fractions import Fraction

from scipy.integrate import quad

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
INF = 1.1579208923731618e77


def fresnel(x, A):
    c = quad(lambda w: math.cos(w * w / (2 * A * A)), 0, x, epsabs=1e-14, epsrel=1e-13, limit=200)[0]
    s = quad(lambda w: math.sin(w * w / (2 * A * A)), 0, x, epsabs=1e-14, epsrel=1e-13, limit=200)[0]
    return c, s


def series34(x, A):
    a = Fraction(x) / Fraction(A)
    c = sum(Fraction((-1) ** n) * a ** (4 * n + 1) / (math.factorial(2 * n) * 4 ** n * (4 * n + 1))
            for n in range(34))
    s = sum(Fraction((-1) ** n) * a ** (4 * n + 3) /
            (math.factorial(2 * n + 1) * 2 ** (2 * n + 1) * (4 * n + 3)) for n in range(34))
    return float(c * Fraction(A)), float(s * Fraction(A))


def cloth_end(left, r1, r2, angle_deg, x0, y0, heading_deg):
    v = 1.0 if left else -1.0
    theta = math.radians(angle_deg)
    k1 = 0.0 if r1 >= INF else v / r1
    k2 = 0.0 if r2 >= INF else v / r2
    length = 2 * theta / (abs(k1) + abs(k2))
    h0 = math.radians(heading_deg)

    def h(s):
        return h0 + k1 * s + (k2 - k1) * s * s / (2 * length)

    ex = x0 + quad(lambda s: math.cos(h(s)), 0, length, epsabs=1e-13, epsrel=1e-13, limit=400)[0]
    ey = y0 + quad(lambda s: math.sin(h(s)), 0, length, epsabs=1e-13, epsrel=1e-13, limit=400)[0]
    hend = h(length)
    return length, ex, ey, math.cos(hend), math.sin(hend)


def main():
    os.makedirs(DATA, exist_ok=True)
    lines = [
        "# Clothoid geometry: written by oracle_clothoid.py, do not edit.",
        "# fresnel x A C S (quadrature) C34 S34 (34-term series)",
        "# cloth left R1 R2 angle x0 y0 heading length ex ey edx edy",
    ]
    for x, A in [(0.1, 100.0), (5.0, 50.0), (30.0, 40.0), (69.813, 83.554), (150.0, 60.0),
                 (280.0, 50.0), (350.0, 50.0)]:
        c, s = fresnel(x, A)
        c34, s34 = series34(x, A)
        lines.append("fresnel %.17g %.17g %.17g %.17g %.17g %.17g" % (x, A, c, s, c34, s34))
    cases = [
        (1, INF, 100.0, 20.0, 0.0, 0.0, 0.0),
        (0, INF, 100.0, 20.0, 10.0, -5.0, 30.0),
        (1, 50.0, 10.0, 90.0, 0.0, 0.0, 90.0),
        (0, 10.0, 50.0, 90.0, 3.0, 4.0, 200.0),
        (1, 200.0, 60.0, 25.0, 0.0, 0.0, -45.0),
        (1, 60.0, 200.0, 25.0, 1.0, 1.0, 10.0),
        (0, 100.0, INF, 75.0, 0.0, 0.0, 0.0),
    ]
    for left, r1, r2, ang, x0, y0, hd in cases:
        length, ex, ey, dx, dy = cloth_end(left, r1, r2, ang, x0, y0, hd)
        lines.append("cloth %d %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g"
                     % (left, r1, r2, ang, x0, y0, hd, length, ex, ey, dx, dy))
    with open(os.path.join(DATA, "clothoid_oracle.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
