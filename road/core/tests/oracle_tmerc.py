#!/usr/bin/python3
"""Reference values for the road's Gauss-Krueger coordinate system, computed independently.

Writes tests/data/tmerc_oracle.txt, which RoadGCSTest reads. CI does not run this script: its
output is committed. Regenerate (Debian package python3-numpy):
    /usr/bin/python3 road/core/tests/oracle_tmerc.py

How the values are made: the transverse Mercator projection on the WGS84 ellipsoid (scale 1 on
the central meridian) by the Krueger series in the third flattening n to sixth order, through
the conformal latitude; this formulation is accurate to well below a millimetre within a few
hundred kilometres of the central meridian, and shares nothing with the library's power series
in the longitude difference. The central meridian is the library's zone times 3 degrees.

Record: "gk latRef lonRef zone lat lon dx dy": dx, dy are the projected point minus the projected
reference point in metres (the local coordinates for a local reference at the origin).
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

A_AXIS = 6378137.0
F = 1 / 298.257223563
N3 = F / (2 - F)
E = np.sqrt(F * (2 - F))
n = N3
RECT = A_AXIS / (1 + n) * (1 + n**2 / 4 + n**4 / 64 + n**6 / 256)
ALPHA = [
    n / 2 - 2 / 3 * n**2 + 5 / 16 * n**3 + 41 / 180 * n**4 - 127 / 288 * n**5
    + 7891 / 37800 * n**6,
    13 / 48 * n**2 - 3 / 5 * n**3 + 557 / 1440 * n**4 + 281 / 630 * n**5
    - 1983433 / 1935360 * n**6,
    61 / 240 * n**3 - 103 / 140 * n**4 + 15061 / 26880 * n**5 + 167603 / 181440 * n**6,
    49561 / 161280 * n**4 - 179 / 168 * n**5 + 6601661 / 7257600 * n**6,
    34729 / 80640 * n**5 - 3418889 / 1995840 * n**6,
    212378941 / 319334400 * n**6,
]


def tmerc(lat_deg, lon_deg, lon0_deg):
    phi = np.radians(lat_deg)
    lam = np.radians(lon_deg - lon0_deg)
    t = np.sinh(np.arctanh(np.sin(phi)) - E * np.arctanh(E * np.sin(phi)))
    xi = np.arctan2(t, np.cos(lam))
    eta = np.arctanh(np.sin(lam) / np.sqrt(1 + t * t))
    x = eta + sum(a * np.cos(2 * j * xi) * np.sinh(2 * j * eta)
                  for j, a in enumerate(ALPHA, start=1))
    y = xi + sum(a * np.sin(2 * j * xi) * np.cosh(2 * j * eta)
                 for j, a in enumerate(ALPHA, start=1))
    return RECT * x, RECT * y


def zone_of(lon_deg):
    # The library's rule: truncation, not rounding.
    z = int(np.trunc(np.trunc(lon_deg) / 3))
    if np.fmod(lon_deg, 3) >= 1.5:
        z += 1
    return z


def main():
    # About 10 km from the reference in several directions.
    offsets = [(0.09, 0.0), (0.0, 0.134), (-0.06, -0.1), (0.0636, 0.095), (-0.09, 0.0)]
    refs = [(48.0, -3.4), (48.0, -0.5), (52.5, 13.4), (-33.9, 18.4)]
    lines = ["# gk latRef lonRef zone lat lon dx dy (m)"]
    for lat0, lon0 in refs:
        zone = zone_of(lon0)
        e0, n0 = tmerc(lat0, lon0, 3 * zone)
        for dlat, dlon in offsets:
            lat, lon = lat0 + dlat, lon0 + dlon
            e, nn = tmerc(lat, lon, 3 * zone)
            lines.append("gk %.10f %.10f %d %.10f %.10f %.6f %.6f"
                         % (lat0, lon0, zone, lat, lon, e - e0, nn - n0))
    os.makedirs(DATA, exist_ok=True)
    with open(os.path.join(DATA, "tmerc_oracle.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
