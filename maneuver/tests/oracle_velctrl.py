#!/usr/bin/env python3
"""Oracle of the demo's speed-control run (test run Maneuvers).

The manoeuvres' speed controller (VelControl: predicted speed, the PID step with its tolerance
band, the bumpless preset, reaching the speed, the end once it is held) and the Manual braking
manoeuvre are written here from their equations, over a point mass that stands in for the car.
The point mass is fitted to two runs of the program with the demo car: BrakeStop (72 km/h,
30 % pedal from 1 s) and the same run without the pedal (coasting). Its parts: a drag
c0 + c2 v^2, a master-cylinder pressure that follows the pedal with a dead time and a
first-order lag, and a deceleration per bar.

  oracle_velctrl.py --extract BRAKESTOP.erg COAST.erg   writes data/velctrl_plant.txt
  oracle_velctrl.py                                      writes data/velctrl_oracle.txt

The C++ test (app/tests/DemoManeuversTest.cpp) runs Maneuvers and compares its figures with
the oracle's within the bands written beside them.
"""
import os
import struct
import sys

import numpy as np
from scipy.optimize import least_squares

HERE = os.path.dirname(os.path.abspath(__file__))
PLANT = os.path.join(HERE, "data", "velctrl_plant.txt")
ORACLE = os.path.join(HERE, "data", "velctrl_oracle.txt")
DT = 0.001


# ------------------------------------------------------------------ reading the program's runs

def read_erg(path):
    names, types = {}, {}
    with open(path + ".info", encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("File.At."):
                key, _, val = line.partition("=")
                parts = key.strip().split(".")
                idx, what = int(parts[2]), parts[3]
                (names if what == "Name" else types if what == "Type" else {})[idx] = val.strip()
    order = sorted(names)
    codes = {"double": "d", "float": "f", "int": "i", "uint": "I", "short": "h", "ushort": "H",
             "char": "b", "uchar": "B"}
    fmt = "<" + "".join(codes[types[i]] for i in order)
    size = struct.calcsize(fmt)
    raw = open(path, "rb").read()
    rows = [struct.unpack_from(fmt, raw, k * size) for k in range(len(raw) // size)]
    data = np.array(rows, dtype=float).reshape(len(rows), len(order))
    return {names[i]: data[:, k] for k, i in enumerate(order)}


def extract(brakestop, coast):
    b, c = read_erg(brakestop), read_erg(coast)
    with open(PLANT, "w") as f:
        f.write("# The demo car's runs the point mass is fitted to, every 5 ms: written by\n")
        f.write("# oracle_velctrl.py --extract from BrakeStop and from BrakeStop without the pedal.\n")
        f.write("# run t vx pedal pMC\n")
        for tag, r in (("brake", b), ("coast", c)):
            for k in range(0, len(r["Time"]), 5):
                f.write("%s %.3f %.9g %.6g %.9g\n" % (tag, r["Time"][k], r["Car.vx"][k],
                                                    r["VC.Brake"][k], r["Brake.Hyd.Sys.pMC"][k]))


def read_plant():
    runs = {"brake": [], "coast": []}
    with open(PLANT) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            w = line.split()
            runs[w[0]].append([float(x) for x in w[1:]])
    return {k: np.array(v) for k, v in runs.items()}


# ------------------------------------------------------------------ the point mass

class Plant:
    """dv/dt = -(c0 + c2 v^2) - kb p while moving; p, the pressure that brakes the wheels,
    follows K pedal after a dead time td with the time constant tau."""

    def __init__(self, c0, c2, K, td, tau, kb):
        self.c0, self.c2, self.K, self.td, self.tau, self.kb = c0, c2, K, td, tau, kb
        self.v, self.p = 0.0, 0.0
        self.pedals = []

    def start(self, v):
        self.v, self.p, self.pedals = v, 0.0, []

    def step(self, pedal, dt):
        """One cycle with this cycle's pedal; returns the new speed and acceleration."""
        self.pedals.append(pedal)
        lag = int(round(self.td / dt))
        late = self.pedals[-1 - lag] if len(self.pedals) > lag else 0.0
        self.p += (self.K * late - self.p) * dt / self.tau
        if self.v <= 0.0:
            return 0.0, 0.0
        a = -(self.c0 + self.c2 * self.v * self.v) - self.kb * self.p
        v = max(self.v + a * dt, 0.0)
        a = (v - self.v) / dt
        self.v = v
        return v, a


def fit():
    runs = read_plant()
    coast, brake = runs["coast"], runs["brake"]
    # drag from the coasting run: the speed's slope against c0 + c2 v^2
    t, v = coast[:, 0], coast[:, 1]
    keep = t > 0.5
    dvdt = np.gradient(v, t)
    A = np.column_stack([np.ones(keep.sum()), v[keep] ** 2])
    c0, c2 = np.linalg.lstsq(A, -dvdt[keep], rcond=None)[0]
    # pressure per pedal from the steady braking phase; the brake's dead time, lag (master
    # cylinder to the wheels' deceleration) and deceleration per bar from the speed trace of
    # the braking, simulated with the drag above
    t, vb, ped, p = brake.T
    steady = (t > 2.0) & (vb > 0.5)
    K = np.mean(p[steady]) / np.mean(ped[steady])
    win = (t >= 0.5) & (vb > 0.5)

    def speeds(x):
        td, tau, kb = x
        m = Plant(c0, c2, K, td, tau, kb)
        m.start(vb[0])
        out, k = [], 0
        steps = int(round((t[win][-1]) / DT))
        pedal = lambda tt: float(np.interp(tt, t, ped))
        for n in range(1, steps + 1):
            v, _ = m.step(pedal(n * DT), DT)
            out.append(v)
        out = np.array(out)
        return np.interp(t[win], DT * np.arange(1, steps + 1), out) - vb[win]

    td, tau, kb = least_squares(speeds, [0.01, 0.1, 0.12], bounds=([0.0, 1e-3, 0.0], [0.2, 1.0, 1.0]),
                                diff_step=1e-3).x
    return Plant(c0, c2, K, td, tau, kb)


# ------------------------------------------------------------------ the controller

class PID:
    """The PID step with the integral multiplied by the time step, output limits, overall
    gain and a tolerance band with hysteresis."""

    def __init__(self, k, p, i, d, tol, lo, hi):
        self.k = abs(k)
        self.p, self.i, self.d = p, i, d
        self.tol = abs(tol) * 0.5
        self.lo, self.hi = lo, hi
        self.target = self.target0 = 0.0
        self.reset()

    def reset(self):
        self.band, self.out, self.integral, self.err, self.derr = 0, 0.0, 0.0, 0.0, 0.0

    def set_target(self, x):
        self.target = self.target0 = x

    def calc_dt(self, dt, y):
        if dt == 0:
            return self.k * self.out
        e = self.target - y
        de = (e - self.err) / dt
        I = self.integral + e
        hold = False
        if self.tol > 0:
            if (self.band == 1 and y > self.target0) or (self.band == -1 and y < self.target0):
                self.band, e, de, I = 0, 0.0, (0.0 - self.err) / dt, self.integral
                hold = True
            elif self.band == 0:
                hold = True
        elif self.band == 0:
            hold = True
        if hold:
            if e < -self.tol:
                self.band, self.target = -1, self.target0 + self.tol
            elif e > self.tol:
                self.band, self.target = 1, self.target0 - self.tol
            h = self.out
        else:
            h = self.p * e + self.d * de + self.i * dt * I
            if (self.band > 0 and y > self.target0) or (self.band < 0 and y < self.target0):
                self.band = 0
        self.err, self.derr, self.integral = e, de, I
        self.out = min(max(h, self.lo / self.k), self.hi / self.k)
        return self.k * self.out

    def set_out_dt(self, y, u, dt):
        u = self.lo if u < self.lo else min(u, self.hi)
        if self.k != 0:
            u /= self.k
        ii = self.i * dt if dt > 0 else self.i
        if ii != 0:
            self.integral = (u - (y - self.target) * (self.p + ii)) / ii
        self.out = u
        self.band = -1 if self.err > self.tol else 1 if self.err < -self.tol else 0


# ------------------------------------------------------------------ the run

def run(plant):
    """Maneuvers: 0 Manual for 1 s, 1 VelControl 36 km/h (band 0, sensitivity 1, end when
    reached), 2 Manual brake 0.3 until vx < 0.01. Laws run from the cycle after a manoeuvre's
    start; the end test is TimeLimit > Time + 1.5 dt; the next manoeuvre starts the cycle after
    one ends."""
    plant.start(20.0)
    tprog, tkeep = 1.0, 1.0            # the longitudinal controller's settings
    speed = 36.0 / 3.6
    fig = {}
    t, ax, vx = 0.0, 0.0, 20.0
    man, state, mtime, tlimit = 0, 0, 0.0, 1.0
    gas = brake = 0.0
    pid = reached = tReached = inband = None
    log = []
    while t < 30.0:
        t = round(t + DT, 9)
        if state == 0:                  # a manoeuvre starts: no law in this cycle
            state, mtime = 1, 0.0
            fig.setdefault("man%d_start" % man, t)
            if man == 1:
                pid = PID(1.0, 1e-5, 0.1, 2e-5, 0.0, -0.2, 1.0)
                c = max(vx, 0.0)
                inband = 1 if (c <= speed or abs(c - speed) < max(0.1388888888888889, 0.02 * speed)) else -1
                pid.set_target(speed)
                pid.set_out_dt(vx + ax * tprog, gas, DT)
                reached, tReached, tlimit = False, None, 1e300
            elif man == 2:
                brake_start, tlimit = brake, 1e300
                fig["vx_man2"] = vx
        else:
            mtime += DT
            if man == 1:
                p = max(vx + ax * tprog, 0.0)
                u = pid.calc_dt(DT, p)
                if u >= 0:
                    brake, gas = 0.0, min(u, 1.0)
                else:
                    gas, brake = 0.0, min(-u, 1.0)
                if not reached and ((inband == -1 and abs(vx) < speed) or (inband == 1 and abs(vx) > speed)):
                    reached, tReached = True, t
                    fig["t_vx10"] = t
                    pid.reset()
                    pid.set_out_dt(abs(vx), 0.2 * gas if gas >= 0 else 0.2 * brake, DT)
                if reached and t - tReached >= tkeep:
                    tlimit = mtime - DT
            elif man == 2:
                brake, gas = 0.3, 0.0
            ended = not (tlimit > mtime + 1.5 * DT)
            if man == 2 and vx < 0.01:
                ended = True
            if ended:
                if man == 2:
                    fig["t_end"] = t
                    break
                man, state = man + 1, 0
        vx, ax = plant.step(brake, DT)
        log.append((t, vx, brake))
        if "t_brake02" not in fig and brake >= 0.2 - 1e-12:
            fig["t_brake02"] = t
        fig["brake_max"] = max(fig.get("brake_max", 0.0), brake if man == 1 else 0.0)
    return fig, log


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--extract":
        extract(sys.argv[2], sys.argv[3])
        return
    plant = fit()
    fig, _ = run(plant)
    bands = {"man1_start": 0.0015, "t_brake02": 0.03, "brake_max": 1e-9, "t_vx10": 0.1,
             "man2_start": 0.1, "vx_man2": 0.1, "t_end": 0.15}
    with open(ORACLE, "w") as f:
        f.write("# Figures of the Maneuvers run from oracle_velctrl.py: name value band\n")
        f.write("# plant c0=%.6g c2=%.6g K=%.6g td=%.4g tau=%.4g kb=%.6g\n"
                % (plant.c0, plant.c2, plant.K, plant.td, plant.tau, plant.kb))
        for name in ("man1_start", "t_brake02", "brake_max", "t_vx10", "man2_start", "vx_man2", "t_end"):
            f.write("%s %.6f %g\n" % (name, fig[name], bands[name]))
    print(open(ORACLE).read())


if __name__ == "__main__":
    main()
