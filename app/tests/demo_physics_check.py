#!/usr/bin/env python3
"""What an engineer plotting any demo test run must not see: every test run of examples/demo
(but those that need a render process or a partner program, and DemoLearn, which runs to the
learning's end) runs in batch for its own length, at most 15 s, storing every quantity 200 times
a second; then
- no wheel of the car or its trailer carries 0 N (no wheel lifts), start transients included;
- no stored quantity is ever NaN or infinite;
- in BrakeStop at its highest deceleration and in FullThrottle's launch the body pitches at most
  2.5 deg.

Usage: demo_physics_check.py <kestrion> <examples dir> [--fmu-dir DIR] [run ...]
With --fmu-dir (the build's folder of the demo's brake FMU: DemoBrakeFMU/ and DemoBrakeFMU.fmu)
the FMU goes into the project copy as scripts/import-fmu leaves it; without it BrakeStopFMU is
left out.
Only the standard library: the check must run wherever the program builds.
"""
import concurrent.futures
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

from ergfile import read_erg

SKIP = {"DemoUSonic", "DemoRadarRSI", "DemoLidarRSI", "DemoLearn",
        "SimNetBase", "SimNetBase_Ego0", "SimNetBase_Ego1"}
TSTOP = 15
PITCH_LIMIT = {"BrakeStop": 2.5, "FullThrottle": 2.5}




def check(kestrion, demo, name, fmu_dir):
    tmp = tempfile.mkdtemp(prefix="ks_physics_")
    try:
        proj = os.path.join(tmp, "demo")
        shutil.copytree(demo, proj, symlinks=True, ignore=shutil.ignore_patterns("SimOutput"))
        if fmu_dir:
            plugins = os.path.join(proj, "Plugins")
            shutil.rmtree(os.path.join(plugins, "DemoBrakeFMU"), ignore_errors=True)
            shutil.copytree(os.path.join(fmu_dir, "DemoBrakeFMU"), os.path.join(plugins, "DemoBrakeFMU"))
            shutil.copyfile(os.path.join(fmu_dir, "DemoBrakeFMU.fmu"), os.path.join(plugins, "DemoBrakeFMU.fmu"))
        cmd = [kestrion, "-projectdir", proj, "-kv", "SimParam.TAccel=1000", "-kv", "DStore.Format=erg",
               "-kv", "DStore.Rate=200", "-kv", "DStore.Quantities=\n\t*", "-tstop", str(TSTOP), name]
        p = subprocess.run(cmd, capture_output=True, text=True, cwd=tmp, timeout=900)
        ergs = [os.path.join(dp, f) for dp, _, fs in os.walk(os.path.join(proj, "SimOutput"))
                for f in fs if f.startswith(name + "_") and f.endswith(".erg")]
        if p.returncode != 0 or not ergs:
            return [f"{name}: exit {p.returncode}, {len(ergs)} result files\n{p.stdout[-2000:]}"]
        cols, rows = read_erg(ergs[0])
        bad = []
        nonfinite = sorted({cols[j] for r in rows for j, v in enumerate(r)
                            if isinstance(v, float) and not math.isfinite(v)})
        if nonfinite:
            bad.append(f"{name}: not finite: {' '.join(nonfinite[:10])}")
        wheels = [c for c in cols if re.match(r"^(Car|Tr)\.Fz[FR][LR]2?$", c)]
        for c in wheels:
            j = cols.index(c)
            low = min(r[j] for r in rows)
            if low <= 0:
                t = rows[min(range(len(rows)), key=lambda i: rows[i][j])][cols.index("Time")]
                bad.append(f"{name}: {c} carries {low:.1f} N at {t:.3f} s")
        if name in PITCH_LIMIT and "Car.Pitch" in cols:
            j = cols.index("Car.Pitch")
            peak = max(abs(r[j]) for r in rows) * 180 / math.pi
            if peak > PITCH_LIMIT[name]:
                bad.append(f"{name}: pitch {peak:.2f} deg")
        print(f"ok: {name}" if not bad else "\n".join(bad), flush=True)
        return bad
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    kestrion, examples = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    args = sys.argv[3:]
    fmu_dir = None
    if args[:1] == ["--fmu-dir"]:
        fmu_dir, args = os.path.abspath(args[1]), args[2:]
    demo = os.path.join(examples, "demo")
    skip = SKIP | (set() if fmu_dir else {"BrakeStopFMU"})
    runs = args or sorted(f for f in os.listdir(os.path.join(demo, "Data", "TestRun")) if f not in skip)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(4, os.cpu_count() or 1))) as ex:
        bad = [b for res in ex.map(lambda n: check(kestrion, demo, n, fmu_dir), runs) for b in res]
    if bad:
        print("FAILED:\n" + "\n".join(bad))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
