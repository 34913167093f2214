#!/usr/bin/env python3
"""Oracle of the control unit's arithmetic, from its equations alone:
- maximum speed: 500 engine speeds evenly from idle to maximum; v = w R / i_top / i_diff; the
  first speed at which w * T_full(w) - c * v^3 is not positive (else the last);
- exploited power: first-order filter a += (b - a) dt / (0.1 + dt) from 0 towards a step b;
- battery management: Int_SOC = clamp(Int_SOC + i_SOC (SOC - SOC_trg) dt, Pwr_Gen_max, 0);
- fuel consumption: l/100km = 1e5 * q / v, at most 200.

Writes data/pt_control_oracle.csv: name,value per line.
"""
import os
import numpy as np

rpm = 0.104719755
rows = []

def vmax(c, trq=200.0, idle=800.0, nmax=6000.0, itop=1.0, idiff=3.5, r=0.3):
    if c <= 1e-6:
        return -1.0, -1
    w = idle * rpm + (nmax * rpm - idle * rpm) * np.arange(500) / 499.0
    v = w * r / itop / idiff
    surplus = w * trq - c * v ** 3
    bad = np.nonzero(surplus <= 0.0)[0]
    k = int(bad[0]) if len(bad) else 499
    return float(v[k]), k

for c in (2.0, 0.4, 0.0):
    v, k = vmax(c)
    rows.append((f"vmax_{c}", v))
    rows.append((f"vmax_k_{c}", k))

# exploited power after n cycles of dt towards b = 50 %
dt, b, a = 0.001, 50.0, 0.0
for _ in range(100):
    a += (b - a) * dt / (0.1 + dt)
rows.append(("pwrexp_100", a))

# battery management integrator after n cycles at SOC 60 % below 70 %
for n in (1, 10, 5000):
    i = 0.0
    for _ in range(n):
        i = min(max(i + 50.0 * (60.0 - 70.0) * dt, -2000.0), 0.0)
    rows.append((f"battman_int_{n}", i))

rows.append(("fuel_act", min(1e5 * 0.002 / 20.0, 200.0)))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "pt_control_oracle.csv")
with open(out, "w") as f:
    for name, v in rows:
        f.write(f"{name},{v:.10g}\n")
