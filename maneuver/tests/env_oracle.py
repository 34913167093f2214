#!/usr/bin/python3
"""Independent reference of the environment's dates, air and animation message.

Written from the definitions, not from the C++ code:
  day of the year       datetime.date(y, m, d).timetuple().tm_yday (proleptic Gregorian)
  time of day (h)       ((start second + t) mod 86400) / 3600, day + floor((start second + t) / 86400)
  temperature (K)       T = T0 + g h (+ offsets)
  pressure (bar)        p = p0 (1 + g h / T0)^5.255  (barometric formula of the standard atmosphere)
  density (kg/m^3)      rho = p 1e5 / (R T),  R = 287.058 J/(kg K)
  wind "const" (m/s)    the direction it comes from, clockwise from x: (-cos a, sin a, 0) v
  message 21            struct ">H6x 3d 3d 8x 3d 8x h6x": 104 bytes, big-endian

Run: /usr/bin/python3 maneuver/tests/env_oracle.py   (writes maneuver/tests/data/env_oracle.txt)
"""
import datetime
import math
import os
import struct


HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "env_oracle.txt")
R_AIR = 287.058

lines = []


def put(key, *values):
    lines.append(key + " " + " ".join(repr(float(v)) if isinstance(v, float) else str(v) for v in values))


# day of the year: year month day -> yday
for y, m, d in [(2000, 3, 1), (1900, 3, 1), (2024, 2, 29), (2023, 12, 31), (2024, 12, 31), (2014, 1, 1)]:
    put("yday", y, m, d, datetime.date(y, m, d).timetuple().tm_yday)

# time of day after t s from 23:59:59.9 (whole seconds kept): day offset, hours
start = 23 * 3600 + 59 * 60 + 59
for t in [0.2, 1.2]:
    total = start + t
    put("clock", start, t, int(math.floor(total / 86400)), (total % 86400) / 3600)
# the demo run: 23:59:55 at 0 s and 10 s
for t in [0.0, 10.0]:
    total = 23 * 3600 + 59 * 60 + 55 + t
    put("clock", 86395, t, int(math.floor(total / 86400)), (total % 86400) / 3600)

# the generic model: base 20 degC, 1.013 bar, 1000 m, gradient -0.0065 K/m
T0, p0, h, g = 293.15, 1.013, 1000.0, -0.0065
T = T0 + g * h
p = p0 * (1 + g * h / T0) ** 5.255
put("generic", T0, p0, h, g, T, p, p * 1e5 / (R_AIR * T))
# at sea level with a route offset of 1 K (the demo run: 25 degC, 0.95 bar)
T0, p0 = 298.15, 0.95
put("generic", T0, p0, 0.0, g, T0 + 1, p0, p0 * 1e5 / (R_AIR * (T0 + 1)))

# wind "const" 36 km/h from 90 deg
v, a = 36 / 3.6, math.radians(90)
w = [-math.cos(a) * v, math.sin(a) * v, 0.0]
put("wind", 36.0, 90.0, *w)

# message 21 without a geographic system, ego route index 0 and 3
for idx in [0, 3]:
    msg = struct.pack(">H6x3d3d8x3d8xh6x", 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, idx)
    assert len(msg) == 104
    put("msg21", idx, msg.hex())

os.makedirs(os.path.dirname(OUT), exist_ok=True)
with open(OUT, "w") as f:
    f.write("# written by env_oracle.py\n")
    f.write("\n".join(lines) + "\n")
