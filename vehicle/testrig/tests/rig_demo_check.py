#!/usr/bin/env python3
"""Whole-program check of the test rig: the model check of DemoRun with the demo's selection
(the rig selected) on a temporary copy of examples/demo, and the head of "SPMM_Results.txt"
against figures from the demo car's data: carriers at x 1.9 and 0.1 m, y +-1 m (so +-900 and
+-1000 mm from the rig origin), camber 0.01 rad (0.573 deg), toe-in 0.001 rad front and
0.0015 rad rear at design (a few mm of travel move it by hundredths of a degree), the wheel
centre 302.46 mm high and 2843.74 N on each wheel.

Usage: rig_demo_check.py <kestrion> <examples dir>
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile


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
        text = open(found[0]).read()
    fails = []

    def expect(cond, what):
        print(("ok: " if cond else "FAILED: ") + what)
        if not cond:
            fails.append(what)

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
    expect(rows["X wheel center [mm]"] == [900.0, 900.0, -900.0, -900.0], "x of the wheel centres")
    expect(rows["Y wheel center [mm]"] == [1000.0, -1000.0, 1000.0, -1000.0], "y of the wheel centres")
    expect(all(abs(z - 302.46) <= 0.1 for z in rows["Z wheel center [mm]"]), "z of the wheel centres")
    toe = rows["Toe [deg]"]
    deg = 57.29577951
    expect(all(abs(t - 0.001 * deg) <= 0.02 for t in toe[:2]), "front toe")
    expect(all(abs(t - 0.0015 * deg) <= 0.02 for t in toe[2:]), "rear toe")
    expect(all(abs(abs(c) - 0.57) <= 0.01 for c in rows["Camber [deg]"]), "camber")
    expect(all(abs(f - 2843.74) <= 0.005 * 2843.74 for f in rows["Normal force [N]"]),
           "normal forces")
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())
