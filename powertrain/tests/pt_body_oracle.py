#!/usr/bin/env python3
"""Oracle of the component bodies: the inertia tensor of a body turned into the vehicle frame by
its mounting angles (alpha about x, beta about y, gamma about z; R = Rz(gamma) Ry(beta) Rx(alpha),
I_vehicle = R I R^T), and the crankshaft axes (the columns of R).

Writes data/pt_readbody.txt; each case one line:
  alpha beta gamma (deg)  mass  Ixx Iyy Izz Iyz Ixz Ixy  then the nine entries of R I R^T row by row,
  then the nine entries of R row by row.
"""
import os
import numpy as np

def rx(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])

def ry(b):
    c, s = np.cos(b), np.sin(b)
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])

def rz(g):
    c, s = np.cos(g), np.sin(g)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])

cases = [
    # angles (deg), mass, Ixx Iyy Izz Iyz Ixz Ixy
    ((10.0, 20.0, 30.0), 10.0, (1.0, 2.0, 3.0, 0.0, 0.0, 0.0)),
    ((0.0, 0.0, 90.0), 150.0, (5.0, 7.0, 9.0, 0.5, -0.25, 1.5)),
    ((-35.0, 12.5, 160.0), 42.0, (0.8, 1.9, 2.4, -0.1, 0.3, 0.05)),
    ((0.0, 0.0, 0.0), 1.0, (4.0, 5.0, 6.0, 0.0, 0.0, 0.0)),
]

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "pt_readbody.txt")
with open(out, "w") as f:
    f.write("# alpha beta gamma (deg) mass Ixx Iyy Izz Iyz Ixz Ixy | R I R^T (rows) | R (rows)\n")
    for (a, b, g), m, (ixx, iyy, izz, iyz, ixz, ixy) in cases:
        I = np.array([[ixx, ixy, ixz], [ixy, iyy, iyz], [ixz, iyz, izz]])
        R = rz(np.radians(g)) @ ry(np.radians(b)) @ rx(np.radians(a))
        J = R @ I @ R.T
        vals = [a, b, g, m, ixx, iyy, izz, iyz, ixz, ixy] + list(J.flatten()) + list(R.flatten())
        f.write(" ".join("%.17g" % v for v in vals) + "\n")
print("wrote", out)
