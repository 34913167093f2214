#!/usr/bin/python3
"""Independent check of the demo strut axle file: the generalised carrier (carrier, stabiliser
link, and the strut, tie rod and wishbone by the cos^2 share of their elevation) about the
carrier's centre of mass, and the animation message (points minus the design wheel centre,
the wishbone bushing frames' roll, pitch, yaw), written from the file's geometry alone.
Writes tests/data/mcpherson_check.txt for the C++ tests."""
import math, os, struct, sys
import numpy as np
from carrier_oracle import combine, read_keys, share

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.abspath(os.path.join(here, '..', '..', '..'))
fname = os.path.join(root, 'vehicle', 'tests', 'data', 'demo_axles_2m', 'DemoMcPhersonF')
WC = {'L': np.array([1.9, 1.0, 0.298]), 'R': np.array([1.9, -1.0, 0.298])}  # DemoCar wheels

keys = read_keys(fname)

def vec(k):
    return np.array([float(t) for t in keys[k].split()])

def body(name):
    m = float(keys[name + '.mass'])
    I = np.diag(vec(name + '.I')[:3])
    return m, I

out = []
for S in 'LR':
    wc = WC[S]
    j2w = vec('Carrier%s.Joint2Wish.pos' % S)
    j2r = vec('Carrier%s.Joint2StrRod.pos' % S)
    du, dl = vec('DamperFrc%s_Upp.pos' % S), vec('DamperFrc%s_Low.pos' % S)
    wf, wr = vec('WishLow%s.BushF2Sub.pos' % S), vec('WishLow%s.BushR2Sub.pos' % S)
    rb = vec('SteerRod%s.Bush2StrRack.pos' % S)
    lb = vec('StabiLink%s.Bush2WC.pos' % S)
    bj = vec('StabiBar%s.Joint2StLink.pos' % S)
    cC = np.array([wc[0], 0.5 * (wc[1] + j2w[1]), wc[2]])
    cD = 0.5 * (du + dl)
    cS = 0.5 * (j2w + 0.5 * (wf + wr))
    cR = 0.5 * (rb + j2r)
    cL = 0.5 * (lb + bj)
    parts = []
    for name, c, f in [('Carrier' + S, cC, 1.0), ('StabiLink' + S, cL, 1.0),
                       ('Damper' + S, cD, share(du - dl)), ('SteerRod' + S, cR, share(rb - j2r)),
                       ('WishLow' + S, cS, share(0.5 * (wf + wr) - j2w))]:
        m, I = body(name)
        parts.append((m * f, I * f, c))
    M, c, I = combine(parts)
    d = cC - c
    Ic = I + M * (np.dot(d, d) * np.eye(3) - np.outer(d, d))   # about the carrier's CoM
    out.append('gencarrier %s %.9f %.9f %.9f %.9f' % (S, M, Ic[0, 0], Ic[1, 1], Ic[2, 2]))

# animation message
msg = struct.pack('>hh', 40, 0)
for S in 'LR':
    wc = WC[S]
    rL = 0.5 * (vec('SteerRodL.Bush2StrRack.pos') + vec('SteerRodR.Bush2StrRack.pos'))
    pts = [vec('Vehicle.Bush2Damp%s.pos' % S), vec('WishLow%s.BushF2Sub.pos' % S),
           vec('WishLow%s.BushR2Sub.pos' % S), rL, vec('Vehicle.Joint2StBar%s.pos' % S),
           vec('SteerRod%s.Bush2StrRack.pos' % S), vec('DamperFrc%s_Low.pos' % S),
           vec('Carrier%s.Joint2Wish.pos' % S), vec('Carrier%s.Joint2StrRod.pos' % S),
           vec('StabiLink%s.Bush2WC.pos' % S), vec('StabiBar%s.Joint2StLink.pos' % S)]
    fl = []
    for p in pts:
        fl += list(p - wc)
    for b in ('F2Sub', 'R2Sub'):
        pre = 'WishLow%s.Bush%s.' % (S, b)
        pos, ax, pl = vec(pre + 'pos'), vec(pre + 'pntaxis'), vec(pre + 'pntplane')
        ex = (ax - pos) / np.linalg.norm(ax - pos)
        ez = np.cross(ex, pl - pos); ez /= np.linalg.norm(ez)
        ey = np.cross(ez, ex)
        R = np.column_stack([ex, ey, ez])
        # R = Rz(yaw) Ry(pitch) Rx(roll)
        yaw = math.atan2(R[1, 0], R[0, 0])
        pitch = math.atan2(-R[2, 0], math.hypot(R[0, 0], R[1, 0]))
        roll = math.atan2(R[2, 1], R[2, 2])
        fl += [roll, pitch, yaw]
    msg += struct.pack('>39f', *fl)
assert len(msg) == 316
out.append('anim ' + msg.hex())
with open(os.path.join(here, 'data', 'mcpherson_check.txt'), 'w') as f:
    f.write('# written by mcpherson_check.py from vehicle/tests/data/demo_axles_2m/DemoMcPhersonF\n')
    f.write('\n'.join(out) + '\n')
print('\n'.join(out[:2]))
