#!/usr/bin/python3
"""Oracle of the FullThrottleBEV demo run: the electric demo car (DemoCarBEV, rear-wheel drive) stands on the brake until 3 s, the selector goes to drive at 3 s and full throttle is
given from 3.5 s. Written from the component equations and the demo data, not from the
program's code:

- control "BEV" with the gas interpretation "Linear" (0 to 400 Nm): the demand is the motor's
  torque target, limited to the motor's full-load torque at its speed; the battery's 150 kW
  never limits the 80 kW motor; the motor control unit then asks for full load (its torque
  feed-forward is 1 and its torque controller only pushes against the clamp);
- motor "Mapping" with limit values: a 100-point curve over its speed of the torque limit up to
  half the corner speed (power limit / torque limit), then 96 points of constant power up to
  the speed limit, then 0; the load follows the command through the first-order lag tBuildUp
  in every sub-step;
  the torque on its shaft is load (curve + Fric w) - Fric w (Fric 3e-4 Nm s/rad), the electric
  power (load (curve + Fric w)) w / eta; ratio 1, no gearbox;
- drive line "GenRear": rigid open rear differential, efficiency 0.98, I_in 0.01, I_out 0.01
  kgm2 per side, the front wheels free;
- HV battery "Chen" (no correction curve), two RC branches; its current the HV1
  power (the motor's) over the voltage of the previous sub-step; charge, branch voltages, then
  the terminal voltage, every sub-step;
- tires, vehicle and the 1 ms cycle with 5 sub-steps as in oracle_fullthrottle.py (the demo
  tire, quasi-static axle loads, aerodynamic drag and lift); the brake holds the car and its
  wheels while pressed.

The motor's, the differential's and the battery's figures and the car's are read from the data
set examples/demo/Data/Vehicle/DemoCarBEV (which includes DemoCar).

Writes data/bev_oracle.txt: a summary block ("# key value" lines) and every 10 ms a row t,
Car.vx [m/s], PT.Motor.rotv [rad/s], PT.BCU.SOC_HV [%], PT.PwrSupply.HV1.Voltage [V].
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from oracle_fullthrottle import (I_WHEEL, I_WHEEL_F, KMH, MASS, RPM, Tire, aero,  # noqa: E402
                                 crossing, read_info, wheel_loads)

BEV = read_info("DemoCarBEV")
_m = "PowerTrain.Motor."
# motor
TRQ_MAX, PWR_MAX = float(BEV[_m + "Mot.Trq_max"]), 1000.0 * float(BEV[_m + "Mot.Pwr_max"])
ROTV_MAX = float(BEV[_m + "Mot.rotv_max"]) * RPM
ETA, FRIC = float(BEV[_m + "Mot.Eta"]), 3e-4
I_MOTOR, T_BUILDUP = float(BEV[_m + "I"]), float(BEV[_m + "tBuildUp"])
# drive line (the differential's inertias and efficiency are DemoPowerTrain.inc's)
DIFF_I = float(BEV["PowerTrain.DL.RDiff.i"])
DIFF_ETA, DIFF_I_IN, DIFF_I_OUT = (float(BEV["PowerTrain.DL.RDiff." + k]) for k in ("Eta", "I_in", "I_out"))
# HV battery
_b = "PowerTrain.PowerSupply.BattHV."
CAP, VOC, R0, R1, C1, R2, C2, SOC0 = (float(BEV[_b + k]) for k in
                                      ("Capacity", "Voltage_oc", "R0", "R1", "C1", "R2", "C2", "SOC"))
# control
TRQ_FULL = float(BEV["PowerTrain.Control.GasInterpret.TrqFull"])
TRQ_ZERO = float(BEV["PowerTrain.Control.GasInterpret.TrqZero"])

DT, NSUB, T_END = 0.001, 5, 15.0


def motor_curve():
    ref = PWR_MAX / TRQ_MAX
    x = [0.0, 0.5 * ref]
    y = [TRQ_MAX, TRQ_MAX]
    for k in range(96):
        w = ref + k * (ROTV_MAX - ref) / 95.0
        x.append(w)
        y.append(PWR_MAX / w)
    x += [1.1 * ROTV_MAX, 1.1 * ROTV_MAX + 1.04719755]
    y += [0.0, 0.0]
    return np.array(x, dtype=np.float32).astype(float), np.array(y, dtype=np.float32).astype(float)


def simulate():
    cx, cy = motor_curve()
    curve = lambda w: float(np.interp(abs(w), cx, cy))
    tf, tr = Tire(), Tire()
    w_f = w_r = 0.0
    vx = ax_prev = 0.0
    load = 0.0
    aoc = SOC0 / 100.0 * CAP
    u1 = u2 = 0.0
    volt = VOC
    trq = pwr = 0.0
    rows, log = [], []
    ncyc = int(round(T_END / DT)) + 1
    for k in range(ncyc):
        t = k * DT
        brake = t < 3.0
        gas = 1.0 if t >= 3.5 else 0.0
        drive = t >= 3.0
        demand = TRQ_ZERO + gas * (TRQ_FULL - TRQ_ZERO) if drive else 0.0
        wm = DIFF_I * w_r
        full = curve(wm)
        target = min(demand, full)
        cmd = min(target / full, 1.0) if full > 0 else 0.0

        fz_f, fz_r = wheel_loads(vx, ax_prev)
        if brake:
            fx_f = fx_r = t2w_f = t2w_r = 0.0
        else:
            fx_f, t2w_f = tf.step(vx, w_f, fz_f, DT)
            fx_r, t2w_r = tr.step(vx, w_r, fz_r, DT)

        h = DT / NSUB
        for _ in range(NSUB):
            wm = DIFF_I * w_r
            load += (cmd - load) * h / (T_BUILDUP + h)
            tmot = load * (curve(wm) + FRIC * abs(wm)) if volt > 0 else 0.0
            trq = tmot - FRIC * wm
            pwr = tmot * wm / ETA
            if brake:
                w_f = w_r = 0.0
            else:
                eta = DIFF_ETA if trq >= 0 else 1.0 / DIFF_ETA
                J = 2.0 * (I_WHEEL + DIFF_I_OUT) + (I_MOTOR + DIFF_I_IN) * DIFF_I ** 2
                w_r += (trq * DIFF_I * eta + 2.0 * t2w_r) / J * h
                w_f += t2w_f / I_WHEEL_F * h
            cur = pwr / volt if volt > 0 else 0.0
            aoc = min(max(aoc - cur * h / 3600.0, 0.0), CAP)
            u1 += (cur / C1 - u1 / (R1 * C1)) * h
            u2 += (cur / C2 - u2 / (R2 * C2)) * h
            volt = max(VOC - R0 * cur - u1 - u2, 0.0)
        a = (2.0 * (fx_f + fx_r) - aero(vx)[0]) / MASS if not brake else 0.0
        vx += a * DT
        ax_prev = a
        soc = aoc / CAP * 100.0
        log.append((t, vx, DIFF_I * w_r, soc, volt))
        if k % 10 == 0:
            rows.append((t, vx, DIFF_I * w_r, soc, volt))
    return np.array(log), rows


def main():
    log, rows = simulate()
    t, vx, rotv, soc, volt = log.T
    t100 = crossing(t, vx, 100 * KMH)
    t20 = crossing(t, vx, 20 * KMH)
    i = int(np.searchsorted(t, t100))
    summary = [("t_100kmh", t100), ("t_20kmh", t20), ("t_20_100", t100 - t20),
               ("rotv_100kmh", rotv[i]), ("soc_100kmh", soc[i]), ("soc_drop_100kmh", SOC0 - soc[i]),
               ("voltage_100kmh", volt[i]), ("voltage_min", volt[t >= 3.5].min()),
               ("vx_end_kmh", vx[-1] * 3.6)]
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "bev_oracle.txt")
    with open(out, "w") as f:
        f.write("# FullThrottleBEV oracle (oracle_bev.py); summary: '# key value'\n")
        for key, val in summary:
            f.write(f"# {key} {val:.6g}\n")
        f.write("# t[s] Car.vx[m/s] PT.Motor.rotv[rad/s] PT.BCU.SOC_HV[%] PT.PwrSupply.HV1.Voltage[V]\n")
        for r in rows:
            f.write(f"{r[0]:.3f} {r[1]:.6f} {r[2]:.4f} {r[3]:.5f} {r[4]:.4f}\n")
    for key, val in summary:
        print(f"{key:24s} {val:.6g}")


if __name__ == "__main__":
    main()
