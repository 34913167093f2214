#!/usr/bin/python3
"""Reference heights of a mesh bump whose grid comes from a data file, computed independently.

Writes tests/data/bump_datamesh.txt, which RoadBumpDataMeshTest reads. CI does not run this
script: its output is committed. Regenerate (Debian packages python3-numpy, python3-scipy):
    /usr/bin/python3 road/geometry/tests/oracle_bump_datamesh.py

The data file's grid has three lines each way, at grid coordinates 1, 2, 3, and ends at 4 (its
first and last spacings are 1, as a surface file's conversion makes them). The mesh lays it on
the road with a u scale of 2 m per grid unit, a v scale of 1 and a height scale of 1.5, and
blends it into the road over ramps: 0.5 m before the first u line, 2 m after the last, 0.5 m
before the first v line and 1 m after the last. On the road the surface therefore has its lines
at along = 0.5, 2.5, 4.5 (m from the mesh origin) and across = 0.5, 1.5, 2.5, and falls to 0 at
along 0 and 6.5 and at across 0 and 3.5.
- kind 1: bilinear interpolation over those road positions with the zero edges (scipy's
  RegularGridInterpolator, method "linear");
- kind 2: the height of the lower corner of the cell holding the point (not on the lines, where
  a step belongs to either side);
- kind 0: Keys' cubic convolution (a = -1/2) over the 4 x 4 neighbours in grid coordinates,
  the road position mapped onto grid coordinates piecewise linearly between the line positions
  above (ramps onto the first and last grid spacing), neighbours outside counting 0.

Records: dmesh kind along across z
"""
import os

import numpy as np
from scipy.interpolate import RegularGridInterpolator

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "bump_datamesh.txt")

Z = np.array([[0.1, 0.2, 0.1], [0.3, 0.5, 0.2], [0.1, 0.4, 0.0]])
ZSCALE = 1.5
SU, SV = 2.0, 1.0
RAMP_U0, RAMP_U1, RAMP_V0, RAMP_V1 = 0.5, 2.0, 0.5, 1.0

ZE = np.zeros((5, 5))
ZE[1:4, 1:4] = Z * ZSCALE
GRID = np.arange(5.0)   # grid coordinates of the edges and lines
ALONG = np.array([0, RAMP_U0, RAMP_U0 + SU, RAMP_U0 + 2 * SU, RAMP_U0 + 2 * SU + RAMP_U1])
ACROSS = np.array([0, RAMP_V0, RAMP_V0 + SV, RAMP_V0 + 2 * SV, RAMP_V0 + 2 * SV + RAMP_V1])


def keys(x, a=-0.5):
    x = abs(x)
    if x <= 1:
        return (a + 2) * x**3 - (a + 3) * x**2 + 1
    if x < 2:
        return a * x**3 - 5 * a * x**2 + 8 * a * x - 4 * a
    return 0.0


def ext(i, j):
    return ZE[i, j] if 0 <= i <= 4 and 0 <= j <= 4 else 0.0


def cubic(h, o):
    i, j = int(np.floor(h)), int(np.floor(o))
    fu, fv = h - i, o - j
    return sum(ext(i + m, j + n) * keys(fu - m) * keys(fv - n)
               for m in range(-1, 3) for n in range(-1, 3))


def main():
    lin = RegularGridInterpolator((ALONG, ACROSS), ZE, method="linear")
    grid_points = [(ALONG[i], ACROSS[j]) for i in range(1, 4) for j in range(1, 4)]
    between = [(0.25, 0.2), (1.3, 1.1), (3.0, 2.0), (5.0, 0.9), (6.0, 3.2), (4.5, 2.9),
               (2.0, 0.3), (5.9, 2.6), (0.1, 1.5)]
    with open(OUT, "w") as f:
        f.write("# dmesh kind along across z  (oracle_bump_datamesh.py)\n")
        for a, c in grid_points + between:
            h = float(np.interp(a, ALONG, GRID))
            o = float(np.interp(c, ACROSS, GRID))
            i = int(np.searchsorted(ALONG, a, side="right")) - 1
            j = int(np.searchsorted(ACROSS, c, side="right")) - 1
            f.write(f"dmesh 1 {a!r} {c!r} {float(lin([a, c])[0]):.12g}\n")
            if (a, c) not in grid_points:   # a step right on a line is either side's
                f.write(f"dmesh 2 {a!r} {c!r} {ext(i, j):.12g}\n")
            f.write(f"dmesh 0 {a!r} {c!r} {cubic(h, o):.12g}\n")


if __name__ == "__main__":
    main()
