#!/usr/bin/env python3
"""The demo test run DemoTraffic as a whole run of the program: it ends cleanly, the traffic
listing is in the log, and the results hold the objects where their keys place them on the demo
road (the centre of mass 2.05 m, half the default length, ahead of the given start; the left
lane's centre 1.75 m left of the reference line, the followed route in the right lane at -1.75).

Usage: demo_traffic_check.py <kestrion> <examples folder>"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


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
            want = {"Traffic.nObjs": 2, "Traffic.Lead.sRoad": 32.05, "Traffic.Parked.sRoad": 102.05,
                    "Traffic.Parked.tRoad": 3.5, "Traffic.Lead.LongVel": 10}
            for name, value in want.items():
                expect(name in names, "the result stores %s" % name)
                if name in names:
                    got = last[names.index(name)]
                    expect(abs(got - value) < 1e-4, "%s is %g (got %g)" % (name, value, got))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
