#!/usr/bin/python3
"""Oracle of DemoCar's brake balance: which axle reaches its tires' friction first when the car
brakes straight on a road of friction factor lam (lam 1 the tire's own friction). Written from
the demo data and the equations of a rigid car, not from the program's code:

- the car (Vehicle/DemoCar): mass m, centre of mass a = 1.04 m behind the front axle on the
  wheelbase L, h above the ground (the body's and the wheels' masses and positions);
- load transfer at a deceleration z (in g): front axle Fz_f = m g (b + h z) / L, rear axle
  Fz_r = m g (a - h z) / L, b = L - a (aerodynamic lift and drag left out);
- the tire's friction at a wheel load (Tire/DemoTire.tir, Magic Formula 5.2, no camber):
  mu(Fz) = lam (PDX1 + PDX2 (Fz - FNOMIN) / FNOMIN) LMUX;
- the ideal distribution: both axles at their friction at once; its deceleration z_i solves
  z = (mu(Fz_f/2) Fz_f + mu(Fz_r/2) Fz_r) / (m g), and its rear share is mu(Fz_r/2) Fz_r / (m g z_i);
- an installed distribution with rear share phi (the brake torques per bar, "pWB2Trq", over the
  wheels' rolling radii, taken equal) brakes the front axle with (1 - phi) m g z and the rear with
  phi m g z: the front axle locks first when the deceleration at which the front reaches its
  friction is below the one at which the rear reaches its.

Writes data/brake_balance_oracle.txt: summary lines "# key value" (phi_installed the rear share
of DemoCar's pWB2Trq; phi_ideal_max the ideal rear share at lam 1, which an installed share must
stay below; z_front_lock_lam1 the deceleration in g at which DemoCar's front axle reaches its
friction at lam 1) and rows "lam z_ideal phi_ideal z_front z_rear" over lam 0.1 to 1.
Run: /usr/bin/python3 app/tests/brake_balance_oracle.py
"""
import os
import re

from scipy.optimize import brentq

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "..", "examples", "demo", "Data")


def keys(path):
    out = {}
    with open(path) as f:
        for line in f:
            m = re.match(r"^\s*([A-Za-z0-9_.]+)\s*=\s*([^$#]*)", line)
            if m:
                out[m.group(1)] = m.group(2).strip()
    return out


def nums(text):
    return [float(x) for x in text.split()]


car = keys(os.path.join(DEMO, "Vehicle", "DemoCar"))
tir = keys(os.path.join(DEMO, "Tire", "DemoTire.tir"))

G = 9.81
# masses and centres: the body, the carriers and the wheels (x forward, z up)
parts = [("Body", "Body")] + [(f"WheelCarrier.{c}", f"WheelCarrier.{c}") for c in ("fl", "fr", "rl", "rr")] \
    + [(f"Wheel.{c}", f"Wheel.{c}") for c in ("fl", "fr", "rl", "rr")]
m = sum(float(car[p + ".mass"]) for p, _ in parts)
x = sum(float(car[p + ".mass"]) * nums(car[p + ".pos"])[0] for p, _ in parts) / m
h = sum(float(car[p + ".mass"]) * nums(car[p + ".pos"])[2] for p, _ in parts) / m
xf = nums(car["WheelCarrier.fl.pos"])[0]
xr = nums(car["WheelCarrier.rl.pos"])[0]
L = xf - xr
a = xf - x          # centre of mass behind the front axle
b = L - a

trq = nums(car["Brake.System.pWB2Trq"])
phi = (trq[2] + trq[3]) / sum(trq)

PDX1, PDX2 = float(tir["PDX1"]), float(tir["PDX2"])
FZ0, LMUX = float(tir["FNOMIN"]), float(tir["LMUX"])


def mu(fz, lam):
    return lam * (PDX1 + PDX2 * (fz - FZ0) / FZ0) * LMUX


def loads(z):
    W = m * G
    return W * (b + h * z) / L, W * (a - h * z) / L


def ideal(lam):
    def f(z):
        ff, fr = loads(z)
        return (mu(ff / 2, lam) * ff + mu(fr / 2, lam) * fr) / (m * G) - z
    z = brentq(f, 1e-6, 3.0)
    ff, fr = loads(z)
    return z, mu(fr / 2, lam) * fr / (m * G * z)


def axle_lock(lam, share, front):
    """The deceleration (g) at which the axle braked with this share of the force meets its
    friction; inf when it never does before the rear axle unloads."""
    def f(z):
        ff, fr = loads(z)
        fz = ff if front else fr
        return share * m * G * z - mu(fz / 2, lam) * fz
    zmax = a / h * 0.999
    if f(zmax) < 0:
        return float("inf")
    return brentq(f, 1e-6, zmax)


rows = []
for k in range(1, 11):
    lam = k / 10
    zi, pi = ideal(lam)
    rows.append((lam, zi, pi, axle_lock(lam, 1 - phi, True), axle_lock(lam, phi, False)))

out = os.path.join(HERE, "data", "brake_balance_oracle.txt")
with open(out, "w") as f:
    f.write("# DemoCar's brake balance against the ideal one (app/tests/brake_balance_oracle.py)\n")
    f.write(f"# mass {m:.6g}\n# a {a:.6g}\n# h {h:.6g}\n# wheelbase {L:.6g}\n")
    f.write(f"# phi_installed {phi:.6g}\n# phi_ideal_max {rows[-1][2]:.6g}\n")
    f.write(f"# z_front_lock_lam1 {rows[-1][3]:.6g}\n")
    f.write("# lam z_ideal phi_ideal z_front z_rear\n")
    for r in rows:
        f.write(" ".join(f"{v:.6g}" for v in r) + "\n")
print(open(out).read())
