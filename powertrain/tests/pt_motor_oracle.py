#!/usr/bin/env python3
"""Oracle of the electric machine kinds, from their equations alone (no code shared):

Torque limit of limit values (speeds in rad/s, torques in Nm): the points (0, T0), (x1, T1), then
96 points s_k = w_ref + k (w_max - w_ref) / 95 with the torque P / s_k, then (1.1 w_max, 0) and
(1.1 w_max + 1.04719755, 0); motor and Starter: T0 = T1 = T_max, x1 = w_ref / 2; generator:
T0 = 0, x1 = w(T_max); w_ref = P / T_max. A map: its points (rpm converted) and the same two
closing zero points. Between points linear, beyond the last the last line goes on.
The friction curve adds Fric * s to the motor's torques and takes it off the generator's.

Starter: w = Ratio n, T = curve(|w|) Load, Trq = T Ratio, PwrElec = Trq n.
Mapping, per step: Load += (cmd - Load) dt / (tBuildUp + dt); w = Ratio n; motor mode when
(Load >= 0 and n >= -0.5) or (Load < 0 and n < 0.5); T = 0 at a voltage <= 0, else
Load * frictionCurve_mode(|w|); eta = etaMap_mode(|w| / w_max, |T| / T_max) with both clamped to
the map (0..1 here), the maps being bilinear functions that a linear grid reproduces exactly;
PwrElec = T w / eta (motor) or eta T w (generator); Trq = (T - w Fric) Ratio.

Writes data/pt_motor_oracle.csv: name,value per line.
"""
import os
import numpy as np

rpm = 0.104719755
rows = []


def limit_curve(t0, x1, t1, tmax, pwr, wref, wmax):
    x = [0.0, x1]
    y = [t0, t1]
    for k in range(96):
        s = wref + k * (wmax - wref) / 95.0
        x.append(s)
        y.append(pwr / s)
    x += [1.1 * wmax, 1.1 * wmax + 1.04719755]
    y += [0.0, 0.0]
    return np.array(x, dtype=np.float32).astype(float), np.array(y, dtype=np.float32).astype(float)


def evalc(x, y, s):
    if s >= x[-1]:
        return y[-1] + (s - x[-1]) * (y[-1] - y[-2]) / (x[-1] - x[-2])
    return float(np.interp(s, x, y))


# Starter with its defaults: 2 kW, 50 Nm, 7000 rpm, ratio 4
P, T, R = 2000.0, 50.0, 4.0
wc = P / T
sx, sy = limit_curve(T, 0.5 * wc, T, T, P, wc, 7000 * rpm)
for crank_rpm in (0.0, 95.0, 200.0, 1500.0, 2000.0):
    n = crank_rpm * rpm
    trq = evalc(sx, sy, abs(R * n)) * R
    rows.append((f"starter_trq_{crank_rpm:g}", trq))
    rows.append((f"starter_pwr_{crank_rpm:g}", trq * n))

# Mapping: ratio 2, friction 3e-4, build-up 0.02 s
Ratio, Fric, tb = 2.0, 3e-4, 0.02
# motor mode: limit values 30 kW, 150 Nm, 9000 rpm
mP, mT, mW = 30000.0, 150.0, 9000 * rpm
mref = mP / mT
mx, my = limit_curve(mT, 0.5 * mref, mT, mT, mP, mref, mW)
myf = my + Fric * mx
# generator mode: a map in rpm and Nm
gtab = [(0.0, 0.0), (1000.0, 120.0), (3000.0, 120.0), (6000.0, 60.0)]
gx = [r * rpm for r, _ in gtab]
gy = [t for _, t in gtab]
gW, gT = gx[-1], max(gy)
gx += [1.1 * gW, 1.1 * gW + 1.04719755]
gy += [0.0, 0.0]
gx = np.array(gx, dtype=np.float32).astype(float)
gyf = np.array(gy, dtype=np.float32).astype(float) - Fric * gx


def eta_mot(a, b):
    return 0.80 + 0.10 * a + 0.08 * b - 0.06 * a * b


def eta_gen(a, b):
    return 1.05 * (0.85 + 0.05 * a + 0.05 * b - 0.04 * a * b)


dt = 0.01
steps = [  # command, driven-shaft speed rad/s, voltage V
    (1.0, 50.0, 400.0), (1.0, 50.0, 400.0), (1.0, 150.0, 400.0), (0.6, 300.0, 400.0),
    (-1.0, 300.0, 400.0), (-1.0, 300.0, 400.0), (-0.8, 40.0, 400.0), (-0.5, 0.3, 400.0),
    (-0.5, -0.3, 400.0), (0.5, -200.0, 400.0), (0.5, 100.0, 0.0), (1.0, 500.0, 400.0),
]
load = 0.0
for i, (cmd, n, volt) in enumerate(steps):
    load += (cmd - load) * dt / (tb + dt)
    w = Ratio * n
    motor = (load >= 0 and n >= -0.5) or (load < 0 and n < 0.5)
    if motor:
        tq = 0.0 if volt <= 0 else load * evalc(mx, myf, abs(w))
        a, b = min(max(abs(w) / mW, 0), 1), min(max(abs(tq) / mT, 0), 1)
        eta = eta_mot(a, b)
        pel = tq * w / eta
    else:
        tq = 0.0 if volt <= 0 else load * evalc(gx, gyf, abs(w))
        a, b = min(max(abs(w) / gW, 0), 1), min(max(abs(tq) / gT, 0), 1)
        eta = eta_gen(a, b)
        pel = eta * tq * w
    rows.append((f"map_{i}_trq", (tq - w * Fric) * Ratio))
    rows.append((f"map_{i}_pwrelec", pel))

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "data", "pt_motor_oracle.csv"), "w") as f:
    for name, v in rows:
        f.write(f"{name},{v:.10g}\n")
