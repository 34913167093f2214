#!/usr/bin/python3
"""Oracle of the Mapping engine's maps and formulas, from their equations alone:
- generated map: speeds from the smaller first to the larger last table speed, 60 equidistant
  speeds x 30 equidistant loads, T(n, g) = w Full(n) + (1 - w) Drag(n), w = g^Exponent, both
  curves linear between their points; looked up bilinearly, clamped at the borders;
  rotv_max = the second-to-last grid speed;
- text map: gas values normalised over the whole block, each speed's torque(gas) line sampled at
  G = largest group size gas values 0..1, then each gas line over the speeds sampled at
  S = min(3 * speeds, 100) equidistant speeds;
- specific fuel flow: |be T n 1e-6 / (3600 rho)| in l/s;
- power correction: 1 / ((p_ref / p)^cP (T / T_ref)^cT);
- idle balance of the demo engine: the load at which the map gives 0 Nm at the idle speed.

Writes data/pt_engine_mapping_oracle.csv: name,value per line.
"""
import os
import numpy as np

rpm = 0.104719755
rows = []


def bilinear(xs, ys, table, x, y):
    """table[i, j] at (xs[i], ys[j]), equidistant axes, coordinates clamped."""
    x = min(max(x, xs[0]), xs[-1])
    y = min(max(y, ys[0]), ys[-1])
    i = min(int((x - xs[0]) / (xs[1] - xs[0])), len(xs) - 2)
    j = min(int((y - ys[0]) / (ys[1] - ys[0])), len(ys) - 2)
    tx = (x - xs[i]) / (xs[1] - xs[0])
    ty = (y - ys[j]) / (ys[1] - ys[0])
    a = table[i, j] + tx * (table[i + 1, j] - table[i, j])
    b = table[i, j + 1] + tx * (table[i + 1, j + 1] - table[i, j + 1])
    return a + ty * (b - a)


def lin(xp, yp, x):
    """Linear through the points, extrapolated with the end pieces."""
    xp = np.asarray(xp, float)
    yp = np.asarray(yp, float)
    if x <= xp[0]:
        return yp[0] + (x - xp[0]) * (yp[1] - yp[0]) / (xp[1] - xp[0])
    if x >= xp[-1]:
        return yp[-1] + (x - xp[-1]) * (yp[-1] - yp[-2]) / (xp[-1] - xp[-2])
    return float(np.interp(x, xp, yp))


# ---- generated map of the demo engine ----
full = np.array([[500, 80], [1000, 115], [2000, 135], [3000, 145], [4000, 150], [5000, 145],
                 [6000, 130], [6500, 110], [7000, 0]], float)
drag = np.array([[500, -10], [7000, -40]], float)
expo = 1.0
fx, fy = full[:, 0] * rpm, full[:, 1]
dx, dy = drag[:, 0] * rpm, drag[:, 1]
n0, n1 = max(min(fx[0], dx[0]), 0.0), max(fx[-1], dx[-1])
speeds = n0 + (n1 - n0) * np.arange(60) / 59.0
loads = np.arange(30) / 29.0
grid = np.empty((60, 30))
for i, n in enumerate(speeds):
    for j, g in enumerate(loads):
        w = g ** expo
        grid[i, j] = w * lin(fx, fy, n) + (1 - w) * lin(dx, dy, n)

rows.append(("gen_nSpeeds", len(speeds)))
rows.append(("gen_nLoads", len(loads)))
rows.append(("gen_full_3000", bilinear(speeds, loads, grid, 3000 * rpm, 1.0)))
rows.append(("gen_full_6000", bilinear(speeds, loads, grid, 6000 * rpm, 1.0)))
rows.append(("gen_drag_3000", bilinear(speeds, loads, grid, 3000 * rpm, 0.0)))
rows.append(("gen_4321_037", bilinear(speeds, loads, grid, 4321 * rpm, 0.37)))
rows.append(("gen_rotv_max", speeds[-2]))
rows.append(("gen_rotv_max_rpm", speeds[-2] / rpm))

# the load axis: with exponent 2 the torque between two grid loads is linear in the load, not in
# its square
grid2 = np.empty((60, 30))
for i, n in enumerate(speeds):
    for j, g in enumerate(loads):
        w = g ** 2.0
        grid2[i, j] = w * lin(fx, fy, n) + (1 - w) * lin(dx, dy, n)
rows.append(("gen2_3000_05", bilinear(speeds, loads, grid2, 3000 * rpm, 0.5)))

# idle balance: torque linear in the load at one speed (exponent 1), zero at the load below
f800 = bilinear(speeds, loads, grid, 800 * rpm, 1.0)
d800 = bilinear(speeds, loads, grid, 800 * rpm, 0.0)
rows.append(("demo_idle_rotv", 800 * rpm))
rows.append(("demo_idle_load", -d800 / (f800 - d800)))

# ---- text map: three speeds with groups of different gas values ----
# (rpm, gas, Nm); gas runs 0..50 over the block and is normalised to 0..1
text = {1000: [(0, -20), (25, 40), (50, 90)],
        2000: [(0, -30), (50, 120)],
        3000: [(0, -40), (10, 0), (30, 70), (50, 110)]}
gmin, gmax = 0.0, 50.0
G = max(len(v) for v in text.values())
gas = np.arange(G) / (G - 1.0)
gspeeds = np.array(sorted(text)) * rpm
S = min(3 * len(text), 100)
on_gas = np.array([[lin([(g - gmin) / (gmax - gmin) for g, _ in text[k]], [t for _, t in text[k]], x)
                    for x in gas] for k in sorted(text)])
tspeeds = gspeeds[0] + (gspeeds[-1] - gspeeds[0]) * np.arange(S) / (S - 1.0)
ttable = np.array([[lin(gspeeds, on_gas[:, j], n) for j in range(G)] for n in tspeeds])
rows.append(("text_nSpeeds", S))
rows.append(("text_nLoads", G))
rows.append(("text_1700_06", bilinear(tspeeds, gas, ttable, 1700 * rpm, 0.6)))
rows.append(("text_2900_02", bilinear(tspeeds, gas, ttable, 2900 * rpm, 0.2)))

# ---- fuel flow from a specific consumption of 250 g/kWh ----
rows.append(("fuel_flow", abs(250.0 * 100.0 * 300.0 * 1e-6 / (3600.0 * 0.75))))

# ---- power correction at 0.9 bar and 30 degC against 1013.25 hPa and 20 degC ----
rows.append(("pwrcorr", 1.0 / ((101325.0 / 90000.0) ** 1.0 * (303.15 / 293.15) ** 0.5)))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "pt_engine_mapping_oracle.csv")
with open(out, "w") as f:
    for name, v in rows:
        f.write(f"{name},{v:.10g}\n")
