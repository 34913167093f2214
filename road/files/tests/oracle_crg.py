#!/usr/bin/python3
"""Writes the OpenCRG fixtures of RoadCrgTest.cpp and the grid they must give.

One surface, 5 m long at 0.1 m steps (51 rows), three long sections at v = -1, 0 and 1 m:
  crg_grid.crg      text data, single precision, fields of 10 characters
  crg_grid_bin.crg  the same header with big-endian single-precision binary rows
  crg_grid.txt      per row: "grid i g(-1) g(0) g(1)", the heights minus the centre elevation

The centre long section (v = 0) rises linearly, 1/64 m per row, so the centre elevation that
the reader fits through its thinned points is that straight line exactly; every height is a
multiple of 1/64 m, exact in a float and in a 10-character text field. The expected grid is
computed here from those definitions alone: height minus centre line.
"""
import os
import struct

import numpy as np

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
ROWS = 51
STEP = 0.1

i = np.arange(ROWS)
centre = i / 64.0
right = centre + ((i * 3) % 5) / 64.0
left = centre + ((i * 7) % 11 - 5) / 64.0
heights = np.stack([right, centre, left], axis=1)  # columns in file order: v = -1, 0, 1

# The long sections are defined left first, so the reader must sort them by v.
COLUMNS = [("1.000", 2), ("-1.000", 0), ("0.000", 1)]


def header(fmt):
    lines = [
        "* CRG file written by oracle_crg.py",
        "$CT",
        "a straight test surface",
        "$",
        "$ROAD_CRG",
        "reference_line_start_u = 0.0",
        f"reference_line_increment = {STEP}",
        "$",
        "$ROAD_CRG_MODS",
        "scale_z_grid = 1.0",
        "$",
        "$KD_DEFINITION",
        f"#:{fmt}",
        "U:reference line u,m,0.0,5.0,0.1",
    ]
    for v, _ in COLUMNS:
        lines.append(f"D:long section at v = {v},m")
    lines += ["$", "$$$$"]
    return "\n".join(lines) + "\n"


def file_rows():
    return [[heights[r, col] for _, col in COLUMNS] for r in range(ROWS)]


def main():
    os.makedirs(HERE, exist_ok=True)
    with open(os.path.join(HERE, "crg_grid.crg"), "w") as f:
        f.write(header("KRIF"))
        for row in file_rows():
            text = "".join(f"{z:10.6f}" for z in row)
            assert len(text) == 10 * len(row)
            f.write(text + "\n")
    with open(os.path.join(HERE, "crg_grid_bin.crg"), "wb") as f:
        f.write(header("KRBI").encode())
        for row in file_rows():
            f.write(b"".join(struct.pack(">f", z) for z in row))
    with open(os.path.join(HERE, "crg_grid.txt"), "w") as f:
        f.write("# grid row  v=-1  v=0  v=1: height minus centre elevation (crg_grid*.crg)\n")
        for r in range(ROWS):
            g = heights[r] - centre[r]
            assert all(np.float32(z) == z for z in heights[r])
            f.write("grid %d %.9f %.9f %.9f\n" % (r, g[0], g[1], g[2]))


if __name__ == "__main__":
    main()
