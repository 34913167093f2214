#!/usr/bin/env python3
"""The program's own code gives the same bits on every x86-64 processor: the tire steps' bits and a
30 s DemoDrive, natively and on processors that qemu emulates without AVX2 and FMA (the x86-64
base set and one with SSE4.2).

  same_bits_on_cpus.py --qemu <qemu-x86_64> --tire-tests <tire_tests> --kestrion <kestrion>
                       --demo <examples/demo>

The tire steps' bits (MFTire.StepsWriteTheirBitsForTheProcessorCheck) must be equal on every
processor. The demo run on the emulated processor must equal, bit for bit, the native run made with
the C library told to take its base-set functions (GLIBC_TUNABLES without AVX2 and FMA): the
program's AVX2 copies and its vector math then meet the base set's. The END distance of a native
run with the C library's own choice must equal the emulated run's within END_TOLERANCE: the
models' sines, cosines and arc tangents come from the deterministic functions, and what the C
library's processor variants still reach may move it no further. Exits 1 on a difference, 2 when
a run fails.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

CPUS = ["qemu64", "Nehalem"]
BASE_LIBC = "glibc.cpu.hwcaps=-AVX512F,-AVX2,-FMA,-FMA4,-AVX"
END_TOLERANCE = 0.005   # m, DemoDrive's 30 s END distance between processors


def run(cmd, env=None, cwd=None):
    p = subprocess.run(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if p.returncode != 0:
        print(f"failed ({p.returncode}): {' '.join(cmd)}\n{p.stdout[-3000:]}")
        sys.exit(2)


def first_difference(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        la, lb = fa.read().split(b"\n"), fb.read().split(b"\n")
    for i, (x, y) in enumerate(zip(la, lb)):
        if x != y:
            return f"line {i + 1}:\n  {x[:200].decode()}\n  {y[:200].decode()}"
    return None if len(la) == len(lb) else f"{len(la)} against {len(lb)} lines"


def tire_bits(args, tmp):
    files = {}
    for cpu in ["native"] + CPUS:
        out = os.path.join(tmp, f"tire_{cpu}.txt")
        env = dict(os.environ, KS_TIRE_BITS_FILE=out)
        prefix = [] if cpu == "native" else [args.qemu, "-cpu", cpu]
        run(prefix + [args.tire_tests, "--gtest_filter=MFTire.StepsWriteTheirBitsForTheProcessorCheck"], env=env)
        files[cpu] = out
    bad = 0
    for cpu in CPUS:
        d = first_difference(files["native"], files[cpu])
        print(f"tire steps, native against {cpu}: {'same bits' if d is None else 'differ at ' + d}")
        bad += d is not None
    return bad


def demo_run(args, tmp, name, prefix, env):
    proj = os.path.join(tmp, name)
    shutil.copytree(args.demo, proj, symlinks=True, ignore=shutil.ignore_patterns("SimOutput"))
    run(prefix + [args.kestrion, "-projectdir", proj, "-kv", "SimParam.TAccel=1000", "-noyux",
                  "-tstop", "30", "DemoDrive"], env=env, cwd=tmp)
    found = glob.glob(os.path.join(proj, "SimOutput", "*", "DemoDrive_*.dat"))
    if len(found) != 1:
        print(f"{name}: {len(found)} result files")
        sys.exit(2)
    return found[0]


def end_distance(path):
    with open(path) as f:
        names = f.readline().split()
        f.readline()
        rows = [line.split() for line in f if line.strip()]
    col = names.index("Car.Distance")
    return float(rows[-1][col]) - float(rows[0][col])


def demo(args, tmp):
    env = dict(os.environ)
    env.pop("GLIBC_TUNABLES", None)
    native = demo_run(args, tmp, "native", [], env)
    base_libc = demo_run(args, tmp, "native_base_libc", [], dict(env, GLIBC_TUNABLES=BASE_LIBC))
    emulated = demo_run(args, tmp, "nehalem", [args.qemu, "-cpu", "Nehalem"], env)
    d = first_difference(base_libc, emulated)
    print(f"DemoDrive, native with the C library's base set against Nehalem: "
          f"{'same bits' if d is None else 'differ at ' + d}")
    same = first_difference(native, emulated) is None
    print(f"DemoDrive, native with the C library's own choice against Nehalem: "
          f"{'same bits' if same else 'differ'}")
    dn, de = end_distance(native), end_distance(emulated)
    far = not abs(dn - de) <= END_TOLERANCE
    print(f"DemoDrive END distance: native {dn:.6f} m, Nehalem {de:.6f} m, "
          f"difference {abs(dn - de):.6f} m ({'above' if far else 'within'} {END_TOLERANCE} m)")
    return (d is not None) + far


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--qemu", required=True)
    ap.add_argument("--tire-tests", required=True)
    ap.add_argument("--kestrion", required=True)
    ap.add_argument("--demo", required=True)
    args = ap.parse_args()
    if not shutil.which(args.qemu):
        print(f"no qemu-x86_64 ('{args.qemu}'): scripts/install-deps installs it (qemu-user)")
        return 2
    tmp = tempfile.mkdtemp(prefix="ks_same_bits_")
    try:
        bad = tire_bits(args, tmp)
        bad += demo(args, tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
