#!/usr/bin/env python3
"""The layer check (scripts/include-edges) on a copy of the tree: the copy as it is passes, and
each fault planted in it fails with its own line: a library that declares one above it or one of
its own layer, two libraries that declare each other, and an include of a model folder that the
allowed list has no edge for, written as a path from beside the file or in angle brackets.

Usage: layer_checks_test.py [<source tree>] (default: the tree this script lies in)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SRC = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else \
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SKIP = {"build", ".git", "examples"}


def copy_tree(dst):
    for top in os.listdir(SRC):
        if top in SKIP or top.startswith("."):
            continue
        src = os.path.join(SRC, top)
        if os.path.isdir(src):
            shutil.copytree(src, os.path.join(dst, top), ignore=shutil.ignore_patterns("build"))
        else:
            shutil.copy2(src, dst)


def check(root):
    r = subprocess.run([sys.executable, os.path.join(root, "scripts", "include-edges")],
                       capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def edit(path, old, new):
    with open(path) as f:
        text = f.read()
    if old not in text:
        raise SystemExit(f"layer_checks_test: '{old}' not in {path}")
    with open(path, "w") as f:
        f.write(text.replace(old, new, 1))


def deps_line(root, folder, lib):
    """The CMake file of folder and the text 'ks_module(<lib>' whose DEPS get the planted entry."""
    path = os.path.join(root, folder, "CMakeLists.txt")
    with open(path) as f:
        text = f.read()
    m = re.search(r"ks_module\(" + lib + r"\b[^)]*?\bDEPS\b", text, re.S)
    if not m:
        raise SystemExit(f"layer_checks_test: no DEPS of {lib} in {path}")
    return path, m.group(0)


def main():
    failures = []
    # (what is planted, how, a text the check's output must hold)
    plants = [
        ("an upward dependency", lambda r: (lambda p, t: edit(p, t, t + " ks_maneuver"))(*deps_line(r, "vehicle", "ks_vehicle")),
         "ks_vehicle (vehicle/, layer 8) declares ks_maneuver (maneuver/, layer 11): up the layers"),
        ("a dependency across", lambda r: (lambda p, t: edit(p, t, t + " ks_core"))(*deps_line(r, "numerics", "ks_numerics")),
         "declares ks_core (core/, layer 3): across the layers"),
        ("a declared cycle", lambda r: (lambda p, t: edit(p, t, t + " ks_vehicle"))(*deps_line(r, "vehicle/generated", "ks_vehicle_generated")),
         "declare each other in a cycle"),
        ("an include from beside the file", lambda r: edit(os.path.join(r, "tire", "Tire.cpp"), '#include "tire/Tire.h"',
                                                           '#include "tire/Tire.h"\n#include "../vehicle/Vehicle.h"'),
         "tire -> vehicle is not allowed (tire/Tire.cpp)"),
        ("an include in angle brackets", lambda r: edit(os.path.join(r, "tire", "Tire.cpp"), '#include "tire/Tire.h"',
                                                        '#include "tire/Tire.h"\n#include <vehicle/Vehicle.h>'),
         "tire -> vehicle is not allowed (tire/Tire.cpp)"),
    ]
    with tempfile.TemporaryDirectory(prefix="ks_layers_") as tmp:
        clean = os.path.join(tmp, "clean")
        copy_tree(clean)
        rc, out = check(clean)
        if rc != 0:
            failures.append(f"the tree as it is fails:\n{out}")
        for name, plant, want in plants:
            tree = os.path.join(tmp, re.sub(r"\W+", "_", name))
            shutil.copytree(clean, tree)
            plant(tree)
            rc, out = check(tree)
            if rc == 0 or want not in out:
                failures.append(f"{name}: exit {rc}, want a line with '{want}':\n{out}")
            shutil.rmtree(tree)
    for f in failures:
        print("FAILED:", f)
    if not failures:
        print(f"layer_checks_test: the tree passes, {len(plants)} planted faults fail")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
