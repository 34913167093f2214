#!/usr/bin/env python3
"""Whole-program check of the test rig: the model check of DemoRun with the demo's selection
(the rig's roll and steering families) on a temporary copy of examples/demo, and
"SPMM_Results.txt" against figures from the demo car's data.

The head, worked out from the data sets read here: the carriers' x and y from the rig origin
midway between the axles (DemoCar: x 2.7 and 0.1 m, y +-0.775 m, so +-1300 and +-775 mm), camber
0.01 rad (0.573 deg), toe-in 0.001 rad front and 0.0015 rad rear at design, each wheel's static
load from the masses and positions (the body's share by its lever between the axles, its own
carrier and wheel) and its centre at the tire's loaded radius under that load.

Roll stiffness of an axle, worked out from the data sets read here: per side the spring rate
plus twice the stabiliser rate (the bar sees the travel difference of the two wheels), plus the
push buffer's rate when it already acts within the fit window (the middle quarter of the roll
range), in series with the tire's vertical stiffness; the wheels and their contact points half
the track from the centre plane: K = 2 k (t / 2)^2 (Nm/rad). Distributions follow.
Steering: rack 1/80 m per rad of steering wheel, front steer slope 5 rad/m: ratio 16. The
kinematics of the demo has no kingpin: inclination and castor 0.0.

The motions: roll 0, +5, -5, 0 deg at 0.25 deg/s (80 s); steering wheel 0, +400, -400, 0 deg
at 16 deg/s (100 s).

Usage: rig_demo_check.py <kestrion> <examples dir>
"""
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

DEG = 57.29577951


def keys(path):
    """The single-line keys of a data set."""
    out = {}
    for line in open(path):
        m = re.match(r"^([A-Za-z0-9_.]+)\s*=\s*(.*?)\s*(\$.*)?$", line)
        if m:
            out[m.group(1)] = m.group(2)
    return out


def table(path, key):
    """The rows of a text key ("key:" followed by tab-indented lines)."""
    rows, on = [], False
    for line in open(path):
        if line.startswith(key + ":"):
            on = True
            continue
        if on:
            if not line.startswith("\t"):
                break
            rows.append([float(v) for v in line.split()])
    return rows


def vec(k, key):
    return [float(v) for v in k[key].split()]


def tire_keys(data, k):
    return keys(os.path.join(data, "Tire", keys(os.path.join(data, "Tire", k["Tire.0"]))["AdamsPropertyFile"]))


def expected_head(data):
    """Wheel centres x, y, z mm from the rig origin and static loads N, FL FR RL RR."""
    k = keys(os.path.join(data, "Vehicle", "DemoCar"))
    tire = tire_keys(data, k)
    r0, kt = float(tire["UNLOADED_RADIUS"]), float(tire["VERTICAL_STIFFNESS"])
    g = 9.806
    x_f, x_r = vec(k, "WheelCarrier.fl.pos")[0], vec(k, "WheelCarrier.rl.pos")[0]
    m_b, x_b = float(k["Body.mass"]), vec(k, "Body.pos")[0]
    x0 = (x_f + x_r) / 2
    out = []
    for w in ("fl", "fr", "rl", "rr"):
        pos = vec(k, "WheelCarrier.%s.pos" % w)
        share = (x_b - x_r) / (x_f - x_r) if w[0] == "f" else (x_f - x_b) / (x_f - x_r)
        fz = (m_b * share / 2 + float(k["WheelCarrier.%s.mass" % w]) + float(k["Wheel.%s.mass" % w])) * g
        out.append((1000 * (pos[0] - x0), 1000 * pos[1], 1000 * (r0 - fz / kt), fz))
    return out


def expected_roll(data):
    car = os.path.join(data, "Vehicle", "DemoCar")
    k = keys(car)
    kt = float(tire_keys(data, k)["VERTICAL_STIFFNESS"])
    out = {}
    for axle, s in (("Front", "SuspF"), ("Rear", "SuspR")):
        ks = float(k[s + ".Spring"]) + 2 * float(k[s + ".Stabi"])
        travel = 1.25 / DEG * 1.0 * kt / (ks + kt)   # spring travel at the window's end
        tz0 = float(k[s + ".Buf_Push.tz0"])
        if abs(tz0) < travel:
            buf = table(car, s + ".Buf_Push")
            ks += (buf[-1][1] - buf[0][1]) / (buf[-1][0] - buf[0][0])
        half = vec(k, "Wheel.%sl.pos" % s[-1].lower())[1]
        out[axle] = 2 * ks * kt / (ks + kt) * half * half / DEG
    return out


def column(path, name):
    lines = open(path).read().splitlines()
    names = lines[0].split()
    i = names.index(name)
    return [float(l.split()[i]) for l in lines[2:] if l.strip()]


def main():
    exe, examples = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        proj = os.path.join(tmp, "demo")
        shutil.copytree(os.path.join(examples, "demo"), proj)
        run = subprocess.run([exe, "-projectdir", proj, "-mc", "-tstop", "1", "DemoRun"],
                             cwd=proj, capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            return 1
        found = glob.glob(os.path.join(proj, "SimOutput", "*", "ModelCheck", "SPMM_Results.txt"))
        if len(found) != 1:
            print("no SPMM_Results.txt:", run.stdout)
            return 1
        mcdir = os.path.dirname(found[0])
        text = open(found[0]).read()
        files = sorted(os.path.basename(f) for f in glob.glob(os.path.join(mcdir, "SPMM_*.dat")))
        roll_t = column(os.path.join(mcdir, "SPMM_Roll_00.dat"), "time")
        roll_x = column(os.path.join(mcdir, "SPMM_Roll_00.dat"), "troll")
        steer_t = column(os.path.join(mcdir, "SPMM_Steer_00.dat"), "time")
        steer_x = column(os.path.join(mcdir, "SPMM_Steer_00.dat"), "swa")
        expect_roll = expected_roll(os.path.join(proj, "Data"))
        head = expected_head(os.path.join(proj, "Data"))
    fails = []

    def expect(cond, what):
        print(("ok: " if cond else "FAILED: ") + what)
        if not cond:
            fails.append(what)

    def figure(label):
        m = re.search(re.escape(label) + r"\s*(-?[0-9.]+)", text)
        return float(m.group(1)) if m else math.nan

    expect(text.startswith("#" * 77 + "\n# SPMM modelcheck configuration and derived results\n"),
           "the head")
    expect("\nVehicle           :  DemoCar\n" in text, "the vehicle")
    rows = {}
    for line in text.splitlines():
        for label in ("X wheel center [mm]", "Y wheel center [mm]", "Z wheel center [mm]",
                      "Toe [deg]", "Camber [deg]", "Normal force [N]"):
            if line.startswith(label):
                rows[label] = [float(v) for v in line[20:].split()]
    expect(len(rows) == 6 and all(len(v) == 4 for v in rows.values()), "the set-up table")
    if fails:
        return 1
    print("   wheel centres and loads by hand:", " ".join("(%.2f %.2f %.2f %.2f)" % h for h in head))
    expect(rows["X wheel center [mm]"] == [round(h[0], 2) for h in head], "x of the wheel centres")
    expect(rows["Y wheel center [mm]"] == [round(h[1], 2) for h in head], "y of the wheel centres")
    expect(all(abs(z - h[2]) <= 0.1 for z, h in zip(rows["Z wheel center [mm]"], head)), "z of the wheel centres")
    toe = rows["Toe [deg]"]
    expect(all(abs(t - 0.001 * DEG) <= 0.02 for t in toe[:2]), "front toe")
    expect(all(abs(t - 0.0015 * DEG) <= 0.02 for t in toe[2:]), "rear toe")
    expect(all(abs(abs(c) - 0.57) <= 0.01 for c in rows["Camber [deg]"]), "camber")
    expect(all(abs(f - h[3]) <= 0.005 * h[3] for f, h in zip(rows["Normal force [N]"], head)),
           "normal forces")

    expect(files == ["SPMM_Roll_00.dat", "SPMM_Steer_00.dat"], "only the roll and steering files")
    kf, kr = figure("Roll Stiffness (Front):"), figure("Roll Stiffness (Rear):")
    print(f"   roll stiffness {kf} {kr}, expected {expect_roll['Front']:.1f} {expect_roll['Rear']:.1f}")
    expect(abs(kf - expect_roll["Front"]) <= 0.02 * expect_roll["Front"], "front roll stiffness")
    expect(abs(kr - expect_roll["Rear"]) <= 0.02 * expect_roll["Rear"], "rear roll stiffness")
    expect(abs(figure("Roll Stiffness (Total):") - (kf + kr)) <= 1.0, "total roll stiffness")
    share = 100 * expect_roll["Front"] / (expect_roll["Front"] + expect_roll["Rear"])
    df, dr = figure("Roll Stiffness Distribution (Front):"), figure("Roll Stiffness Distribution (Rear):")
    expect(abs(df - share) <= 0.5 and abs(df + dr - 100.0) <= 0.11, "roll stiffness distribution")
    expect(abs(figure("Steering ratio at 0 degrees (Front):") - 16.0) <= 0.16, "steering ratio")
    expect(figure("Kingpin Inclination Angle (FL):") == 0.0, "kingpin inclination")
    expect(figure("Kingpin Castor Angle (FL):") == 0.0, "kingpin castor")

    def motion(t, x, lo, hi, T, what):
        rate = 2 * (hi - lo) / T
        k = 0
        while k + 1 < len(x) and x[k + 1] > x[k]:
            k += 1
        expect(abs(max(x) - hi) <= 0.2 * rate and abs(min(x) - lo) <= 0.2 * rate
               and abs(t[-1] - T) <= 0.3 and abs(t[k] - T / 4) <= 0.3
               and abs((x[k // 2 + 1] - x[k // 2]) / (t[k // 2 + 1] - t[k // 2]) - rate) <= 1e-3 * rate,
               what)

    motion(roll_t, roll_x, -5, 5, 80, "roll 0, +5, -5, 0 deg at 0.25 deg/s")
    motion(steer_t, steer_x, -400, 400, 100, "steering 0, +400, -400, 0 deg at 16 deg/s")
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())
