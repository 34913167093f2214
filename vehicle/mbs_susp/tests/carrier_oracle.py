"""What the multibody axles' independent checks share, written from the equations: a vehicle
file's keys, the mass, centre and inertia of bodies joined into one, and the shares of a link
(cos^2 of its elevation from the carrier joint: 0.5 cos^2 a below the horizontal, 1 - 0.5 cos^2
a above) and of a lower point (linear between the joint, 1, and a bushing's distance, 0)."""
import math
import numpy as np

def read_keys(path):
    """key = value lines of a file, '#' lines left out."""
    keys = {}
    for line in open(path):
        if '=' in line and not line.lstrip().startswith('#'):
            k, v = line.split('=', 1)
            keys[k.strip()] = v.strip()
    return keys

def combine(parts):
    """parts: (mass, inertia about own CoM, CoM) -> (mass, CoM, inertia about CoM)"""
    M = sum(p[0] for p in parts)
    c = sum(p[0] * p[2] for p in parts) / M
    I = np.zeros((3, 3))
    for m, Ib, p in parts:
        d = p - c
        I += Ib + m * (np.dot(d, d) * np.eye(3) - np.outer(d, d))
    return M, c, I

def share(d):
    a = math.asin(d[2] / np.linalg.norm(d))
    h = 0.5 * math.cos(a) ** 2
    return 1 - h if a > 0 else h

def lower_share(low, joint, bush):
    return min(1.0, max(0.0, 1.0 - np.linalg.norm(low - joint) / np.linalg.norm(bush - joint)))
