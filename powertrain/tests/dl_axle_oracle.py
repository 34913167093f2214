#!/usr/bin/python3
"""Oracle of one rigid axle step of an open differential (no coupling): Lagrange's equations of
the two wheel speeds wL, wR with the input shaft turning at i (wL + wR) / 2.

Kinetic energy  T = 1/2 (Isrc + Iin_red) (i (wL + wR) / 2)^2 + 1/2 (Iout + IyyL) wL^2
                  + 1/2 (Iout + IyyR) wR^2,   Iin_red = I_in + I_Cage / i^2
(Both wheels of an axle have the same inertia, as the step assumes.)
Generalised forces: the output torque Tin i e shared by both outputs (virtual power
Tin i e (dwL + dwR) / 2) plus each wheel's load torque. The loss lies on the side the power
leaves: e = eta while the input's torque and speed w_in have one sign or the input is at rest
(power flows to the wheels, forwards or in reverse), 1/eta while they are opposed by 0.1 rad/s
or more (power flows back from the wheels), linear in between; the step takes w_in at its start.
Writes dl_axle_step.csv: inputs (w0, both wheels' start speed) and the wheel accelerations, the
differential's input speed after one explicit step of dt, the housing reaction torque and the
factor e at the speed after the step (the ratio the step reports).
"""
import os
import numpy as np

cases = [
    # Tin,   Isrc, i,   I_in, I_Cage, I_out, eta,  IyyL, IyyR, TL,    TR,    w0
    (100.0,  0.05, 3.9, 0.01, 0.0,    0.01,  0.98, 1.0,  1.0,  0.0,   0.0,   0.0),
    (-100.0, 0.05, 3.9, 0.01, 0.0,    0.01,  0.98, 1.0,  1.0,  0.0,   0.0,   0.0),
    (250.0,  0.20, 4.1, 0.02, 0.05,   0.03,  0.95, 1.2,  1.2,  -80.0, -20.0, 0.0),
    (-40.0,  0.00, 2.8, 0.01, 0.02,   0.02,  1.00, 0.9,  0.9,  30.0,  -60.0, 0.0),
    # driving in reverse, rolling back against the drive, braking by the engine forwards
    (-100.0, 0.05, 3.9, 0.01, 0.0,    0.01,  0.98, 1.0,  1.0,  0.0,   0.0,   -10.0),
    (100.0,  0.05, 3.9, 0.01, 0.0,    0.01,  0.98, 1.0,  1.0,  0.0,   0.0,   -10.0),
    (-100.0, 0.05, 3.9, 0.01, 0.0,    0.01,  0.98, 1.0,  1.0,  0.0,   0.0,   10.0),
    # within the blend, half way
    (100.0,  0.05, 4.0, 0.01, 0.0,    0.01,  0.98, 1.0,  1.0,  0.0,   0.0,   -0.0125),
]


def factor(eta, T, w):
    along = w if T >= 0 else -w
    if along >= 0:
        return eta
    x = min(1.0, -along / 0.1)
    return eta + x * (1.0 / eta - eta)


dt = 0.001
rows = []
for Tin, Isrc, i, I_in, I_Cage, I_out, eta, IyyL, IyyR, TL, TR, w0 in cases:
    Ired = I_in + I_Cage / i**2
    a = (Isrc + Ired) * i**2 / 4.0
    M = np.array([[a + I_out + IyyL, a], [a, a + I_out + IyyR]])
    e = factor(eta, Tin, i * w0)
    Tout = Tin * i * e
    Q = np.array([Tout / 2.0 + TL, Tout / 2.0 + TR])
    aL, aR = np.linalg.solve(M, Q)
    rotv_in = i * (w0 + 0.5 * (aL + aR) * dt)
    rows.append((Tin, Isrc, i, I_in, I_Cage, I_out, eta, IyyL, IyyR, TL, TR, w0, aL, aR, rotv_in, -Tout,
                 factor(eta, Tin, rotv_in)))

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "data", "dl_axle_step.csv"), "w") as f:
    f.write("# Tin Isrc i I_in I_Cage I_out eta IyyL IyyR TL TR w0 rotaL rotaR rotv_in Trq_React e_after\n")
    for r in rows:
        f.write(" ".join("%.12g" % x for x in r) + "\n")
