#!/usr/bin/python3
"""Reference bridges over crossing roads, computed independently from the plane geometry.

Writes tests/data/bridge_oracle.txt, which RoadAutoMarkingTest reads. CI does not run this
script: its output is committed.

Regenerate (Debian package python3-numpy):
    /usr/bin/python3 road/geometry/tests/oracle_bridge.py

Set-up of each case: the upper road is a straight centre line through the origin at heading
hu (degrees), starting 100 m before it, at height zu; the lower road is a straight centre line
through the origin at heading hd, at height 0, with its left road edge wl to the left of its
centre line and its right edge wr to the right (one lane a side of those widths).

How the values are made: the s at which the upper centre line meets each edge line of the
lower road is found by solving the 2 x 2 linear system P(s) = Q(r) with numpy (P the upper
centre line, Q an edge line, both as points plus multiples of their unit directions). The
bridge reaches from the lower of the two s values to the higher, but at least 1 m either side
of the crossing, and is lengthened by the height difference plus 1 m at each end, so that its
ramps clear the lower road. Its two skew angles are 180 degrees minus the acute angle (signed)
between the roads: the angle of the lower road seen from the upper road's direction, with
sin folded into [-90, 90].

Records:
    case hu hd wl wr zu  s_start s_end height skew
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "bridge_oracle.txt")

S_CROSS = 100.0


def unit(deg):
    a = np.radians(deg)
    return np.array([np.cos(a), np.sin(a)])


def meet(p0, du, q0, dd):
    """s along p0 + s*du where it meets the line q0 + r*dd."""
    s, _ = np.linalg.solve(np.column_stack([du, -dd]), q0 - p0)
    return s


def bridge(hu, hd, wl, wr, zu):
    du, dd = unit(hu), unit(hd)
    start = -S_CROSS * du                 # s = 0 of the upper road
    left_normal = np.array([-dd[1], dd[0]])
    s_left = meet(start, du, wl * left_normal, dd)
    s_right = meet(start, du, -wr * left_normal, dd)
    lo = min(s_left, s_right, S_CROSS - 1.0)
    hi = max(s_left, s_right, S_CROSS + 1.0)
    h = abs(zu)
    # Signed angle from the lower road's direction to the upper road's.
    phi = np.arctan2(dd[0] * du[1] - dd[1] * du[0], dd @ du)
    folded = np.degrees(np.arcsin(np.sin(phi)))
    return lo - h - 1.0, hi + h + 1.0, h, 180.0 - folded


CASES = [
    # hu, hd, wl, wr, zu
    (0.0, 90.0, 3.5, 3.5, 6.0),
    (0.0, 270.0, 3.5, 3.5, 6.0),
    (0.0, 60.0, 3.5, 3.5, 6.0),
    (30.0, 135.0, 5.5, 3.5, 4.0),
    (120.0, 70.0, 3.0, 7.0, 2.5),
    (200.0, 320.0, 0.4, 0.3, 5.0),    # narrow road: at least 1 m either side
]


def main():
    with open(OUT, "w") as f:
        for hu, hd, wl, wr, zu in CASES:
            s0, s1, h, skew = bridge(hu, hd, wl, wr, zu)
            f.write("case %.17g %.17g %.17g %.17g %.17g  %.17g %.17g %.17g %.17g\n"
                    % (hu, hd, wl, wr, zu, s0, s1, h, skew))


if __name__ == "__main__":
    main()
