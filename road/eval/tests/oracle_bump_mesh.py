#!/usr/bin/python3
"""Reference heights of a mesh bump for its three interpolation kinds, computed independently.

Writes tests/data/bump_mesh.txt, which RoadEvalBumpTest reads. CI does not run this script: its
output is committed. Regenerate (Debian packages python3-numpy, python3-scipy):
    /usr/bin/python3 road/eval/tests/oracle_bump_mesh.py

The mesh (evaluated on a road 3.5 m wide each side of its line): grid lines at u = 1, 2, 3 and v = 1, 2, 3 (spacings 1 from the mesh origin, mesh
ending at 4), heights Z[i][j] on line u_i, v_j; the mesh edges (u or v = 0 and 4) count as
height 0, as do all points beyond them.
- kind 1: bilinear interpolation over the rectangle grid including the zero edges, done with
  scipy's RegularGridInterpolator (method "linear");
- kind 2: the height of the cell's lower corner (a step surface);
- kind 0: Keys' cubic convolution (kernel parameter a = -1/2) over the 4 x 4 neighbours on the
  unit grid, neighbours outside the grid counting 0.

Records: mesh kind u v z
"""
import os

import numpy as np
from scipy.interpolate import RegularGridInterpolator

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "bump_mesh.txt")

Z = np.array([[0.1, 0.2, 0.1], [0.3, 0.5, 0.2], [0.1, 0.4, 0.0]])
# Heights on the knots 0..4 with the zero edges.
ZE = np.zeros((5, 5))
ZE[1:4, 1:4] = Z
KNOTS = np.arange(5.0)


def keys(x, a=-0.5):
    x = abs(x)
    if x <= 1:
        return (a + 2) * x**3 - (a + 3) * x**2 + 1
    if x < 2:
        return a * x**3 - 5 * a * x**2 + 8 * a * x - 4 * a
    return 0.0


def ext(i, j):
    return ZE[i, j] if 0 <= i <= 4 and 0 <= j <= 4 else 0.0


def cubic(u, v):
    i, j = int(np.floor(u)), int(np.floor(v))
    fu, fv = u - i, v - j
    return sum(ext(i + m, j + n) * keys(fu - m) * keys(fv - n)
               for m in range(-1, 3) for n in range(-1, 3))


def main():
    lin = RegularGridInterpolator((KNOTS, KNOTS), ZE, method="linear")
    pts = [(0.5, 0.5), (1.25, 1.75), (1.5, 2.5), (2.2, 1.1), (2.9, 2.9), (3.5, 1.5), (1.0, 2.0),
           (0.25, 3.25), (2.5, 2.5)]
    with open(OUT, "w") as f:
        f.write("# mesh kind u v z  (oracle_bump_mesh.py)\n")
        for u, v in pts:
            f.write(f"mesh 1 {u!r} {v!r} {float(lin([u, v])[0]):.12g}\n")
            f.write(f"mesh 2 {u!r} {v!r} {ext(int(np.floor(u)), int(np.floor(v))):.12g}\n")
            f.write(f"mesh 0 {u!r} {v!r} {cubic(u, v):.12g}\n")


if __name__ == "__main__":
    main()
