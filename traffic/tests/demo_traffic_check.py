#!/usr/bin/env python3
"""The demo test run DemoTraffic as a whole run of the program: it ends cleanly, the traffic
listing is in the log, and the results hold the objects where their keys place them on the demo
road (the centre of mass 2.05 m, half the default length, ahead of the given start; the left
lane's centre 1.75 m left of the reference line, the followed route in the right lane at -1.75),
placed with their object frames at the rear end, mid width, 0.2 + 1.2/2 m above the road; and the
car's road sensor "RS" 250 m ahead on the 100 m arc that follows the road's first 200 m (route on
the reference line, path on the right lane's centre at radius 101.75 m).

Usage: demo_traffic_check.py <kestrion> <examples folder>"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile


def check_road_sensor(names, row, expect):
    """The sensor's preview point 250 m ahead of the car, from the arc's geometry."""
    def val(n):
        expect(n in names, "the result stores %s" % n)
        return row[names.index(n)] if n in names else float("nan")
    s = val("Car.Road.sRoad") + 250
    phi = (s - 200) / 100   # rad into the arc of radius 100 m, centre (200, 100)
    expect(0 < phi < math.pi / 2, "the preview lies on the arc (s %g)" % s)
    want = {"Route.tx": 200 + 100 * math.sin(phi), "Route.ty": 100 - 100 * math.cos(phi),
            "Route.DevAng": -phi, "Lane.Act.Width": 3.5, "Lane.Act.tMidLane": -1.75,
            "Lane.OnLeft.tMidLane": 1.75}
    tol = {"Route.tx": 0.01, "Route.ty": 0.01, "Route.DevAng": 1e-3}
    for k, v in want.items():
        got = val("Sensor.Road.RS." + k)
        expect(abs(got - v) < tol.get(k, 1e-6), "RS %s is %g (got %g)" % (k, v, got))
    for k, v in (("Route.CurveXY", 0.01), ("Path.CurveXY", 1 / 101.75)):
        got = val("Sensor.Road.RS." + k)
        expect(abs(got - v) < 0.005 * v, "RS %s is %g within 0.5 %% (got %g)" % (k, v, got))
    d = val("Sensor.Road.RS.Path.DevDist") - val("Sensor.Road.RS.Route.DevDist")
    expect(abs(d - 1.75) < 1e-3, "RS path and route deviations differ by 1.75 m (got %g)" % d)
    for k, v in (("onRoad", 1), ("Lane.Act.LaneId", 0), ("Lane.Act.isRight", 1), ("Lane.OnLeft.LaneId", 0),
                 ("Lane.OnLeft.isRight", 0), ("Lane.OnRight.LaneId", -1)):
        got = val("Sensor.Road.RS." + k)
        expect(got == v, "RS %s is %d (got %g)" % (k, v, got))


def main():
    exe, examples = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix="ks_demo_traffic_")
    failures = []

    def expect(cond, what):
        if not cond:
            failures.append(what)

    try:
        proj = os.path.join(root, "demo")
        shutil.copytree(os.path.join(examples, "demo"), proj, ignore=shutil.ignore_patterns("SimOutput"))
        tr = os.path.join(proj, "Data", "TestRun", "DemoTraffic")
        with open(tr) as f:
            text = f.read()
        with open(tr, "w") as f:
            f.write(re.sub(r"(?m)^DStore\.Format = .*$", "DStore.Format = ascii", text))
        p = subprocess.run([exe, "-projectdir", proj, "-kv", "SimParam.TAccel=1000", "-tstop", "2", "DemoTraffic"],
                           cwd=root, env=dict(os.environ, YUXPORT="0"), stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=600)
        expect(p.returncode == 0, "the program exits 0 (got %d)" % p.returncode)
        host = os.path.join(proj, "SimOutput")
        hostdir = os.path.join(host, os.listdir(host)[0])
        logdir = os.path.join(hostdir, "Log")
        with open(os.path.join(logdir, os.listdir(logdir)[0]), errors="replace") as f:
            log = f.read()
        expect(not [l for l in log.splitlines() if l.startswith("ERROR")], "no error in the log")
        expect(not [l for l in log.splitlines() if l.startswith("WARNING") and "YUX:" not in l],
               "no warning in the log but the link's")
        for line in ("Traffic.N =\t2", "Object No. 0: Lead", "Object No. 1: Parked",
                     "Init: s/y Road= (32.05; 0)m", "Init: s/y Road= (102.05; 3.5)m"):
            expect(line in log, "the log lists %r" % line)
        dat = [n for n in os.listdir(hostdir) if n.endswith(".dat")]
        expect(len(dat) == 1, "one ascii result")
        if dat:
            with open(os.path.join(hostdir, dat[0])) as f:
                lines = f.read().splitlines()
            names = lines[0].split("\t")
            last = [float(v) for v in lines[-1].split("\t")]
            # the Lead drives at 10 m/s through its first manoeuvre; its published pose runs one
            # update (5 ms) behind its road coordinate
            time = last[names.index("Time")] if "Time" in names else float("nan")
            for name, value in (("Traffic.Lead.sRoad", 32.05 + 10 * time), ("Traffic.Lead.tx", 30 + 10 * time)):
                expect(name in names, "the result stores %s" % name)
                if name in names:
                    got = last[names.index(name)]
                    expect(abs(got - value) < 0.1, "%s is %g within 0.1 (got %g)" % (name, value, got))
            want = {"Traffic.nObjs": 2, "Traffic.Parked.sRoad": 102.05,
                    "Traffic.Parked.tRoad": 3.5, "Traffic.Lead.LongVel": 10}
            want.update({"Traffic.Lead.ty": -1.75, "Traffic.Lead.tz": 0.8,
                         "Traffic.Parked.tx": 100, "Traffic.Parked.ty": 1.75, "Traffic.Parked.tz": 0.8,
                         "Traffic.Lead.rx": 0, "Traffic.Lead.ry": 0, "Traffic.Lead.rz": 0,
                         "Traffic.Parked.rx": 0, "Traffic.Parked.ry": 0, "Traffic.Parked.rz": 0,
                         "Traffic.Lead.Lane.Act.isRight": 1, "Traffic.Parked.Lane.Act.isRight": 0})
            for name, value in want.items():
                expect(name in names, "the result stores %s" % name)
                if name in names:
                    got = last[names.index(name)]
                    expect(abs(got - value) < 1e-4, "%s is %g (got %g)" % (name, value, got))
            check_road_sensor(names, last, expect)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
