#!/usr/bin/python3
"""Oracle of one rigid axle step of an open differential (no coupling): Lagrange's equations of
the two wheel speeds wL, wR with the input shaft turning at i (wL + wR) / 2.

Kinetic energy  T = 1/2 (Isrc + Iin_red) (i (wL + wR) / 2)^2 + 1/2 (Iout + IyyL) wL^2
                  + 1/2 (Iout + IyyR) wR^2,   Iin_red = I_in + I_Cage / i^2
(Both wheels of an axle have the same inertia, as the step assumes.)
Generalised forces: the output torque Tin i eta (eta, or 1/eta when Tin < 0) shared by both
outputs (virtual power Tin i eta (dwL + dwR) / 2) plus each wheel's load torque.
Writes dl_axle_step.csv: inputs and the wheel accelerations, the differential's input speed
after one explicit step of dt from rest and the housing reaction torque.
"""
import os
import numpy as np

cases = [
    # Tin,   Isrc, i,   I_in, I_Cage, I_out, eta,  IyyL, IyyR, TL,    TR
    (100.0,  0.05, 3.9, 0.01, 0.0,    0.01,  0.98, 1.0,  1.0,  0.0,   0.0),
    (-100.0, 0.05, 3.9, 0.01, 0.0,    0.01,  0.98, 1.0,  1.0,  0.0,   0.0),
    (250.0,  0.20, 4.1, 0.02, 0.05,   0.03,  0.95, 1.2,  1.2,  -80.0, -20.0),
    (-40.0,  0.00, 2.8, 0.01, 0.02,   0.02,  1.00, 0.9,  0.9,  30.0,  -60.0),
]
dt = 0.001
rows = []
for Tin, Isrc, i, I_in, I_Cage, I_out, eta, IyyL, IyyR, TL, TR in cases:
    Ired = I_in + I_Cage / i**2
    a = (Isrc + Ired) * i**2 / 4.0
    M = np.array([[a + I_out + IyyL, a], [a, a + I_out + IyyR]])
    e = eta if Tin >= 0 else 1.0 / eta
    Tout = Tin * i * e
    Q = np.array([Tout / 2.0 + TL, Tout / 2.0 + TR])
    aL, aR = np.linalg.solve(M, Q)
    rotv_in = i * 0.5 * (aL + aR) * dt
    rows.append((Tin, Isrc, i, I_in, I_Cage, I_out, eta, IyyL, IyyR, TL, TR, aL, aR, rotv_in, -Tout))

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "data", "dl_axle_step.csv"), "w") as f:
    f.write("# Tin Isrc i I_in I_Cage I_out eta IyyL IyyR TL TR rotaL rotaR rotv_in Trq_React\n")
    for r in rows:
        f.write(" ".join("%.12g" % x for x in r) + "\n")
