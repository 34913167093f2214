#!/usr/bin/python3
"""Independent check of the demo four-link rear axle file: the generalised carrier (carrier,
the four links by the cos^2 share of their elevation from the carrier joint, damper and spring
by the share of their lower point between the lower wishbone's carrier joint and its bushing)
about the carrier's centre of mass, and the 468-byte animation message (points minus the
design wheel centre, the link bushing frames' angles, every group of four bytes from byte 8
reversed), written from the file's geometry alone. Writes tests/data/fourlink_check.txt for
the C++ tests."""
import math, os, struct
import numpy as np
from carrier_oracle import combine, lower_share, read_keys, share

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.abspath(os.path.join(here, '..', '..', '..'))
fname = os.path.join(root, 'vehicle', 'tests', 'data', 'demo_axles_2m', 'DemoFourLinkR')
WC = {'L': np.array([0.1, 1.0, 0.298]), 'R': np.array([0.1, -1.0, 0.298])}  # DemoCar rear wheels
SUSPNO = 2

keys = read_keys(fname)

def vec(k):
    return np.array([float(t) for t in keys[k].split()])

def body(name):
    return float(keys[name + '.mass']), np.diag(vec(name + '.I')[:3])

out = []
for S in 'LR':
    wc = WC[S]
    J = {l: vec('Carrier%s.Joint2%s.pos' % (S, k)) for l, k in
         (('WishLow', 'WishLow'), ('WishUpp', 'WishUpp'), ('SteerRod', 'StrRod'), ('TrailArm', 'TrailArm'))}
    P = {l: vec('%s%s.Bush2Vhcl.pos' % (l, S)) for l in J}
    cC = np.array([wc[0], 0.5 * (wc[1] + 0.5 * (J['WishLow'][1] + J['WishUpp'][1])), wc[2]])
    parts = [(*body('Carrier' + S), cC)]
    for l in ('TrailArm', 'WishLow', 'WishUpp', 'SteerRod'):
        m, I = body(l + S)
        f = share(P[l] - J[l])
        parts.append((m * f, I * f, 0.5 * (P[l] + J[l])))
    for el, key in (('Damper', 'DamperFrc'), ('Spring', 'SpringFrc')):
        up, low = vec('%s%s_Upp.pos' % (key, S)), vec('%s%s_Low.pos' % (key, S))
        m, I = body(el + S)
        f = lower_share(low, J['WishLow'], P['WishLow'])
        parts.append((m * f, I * f, 0.5 * (up + low)))
    parts = [p for p in parts if p[0] > 0]
    M, c, I = combine(parts)
    d = cC - c
    Ic = I + M * (np.dot(d, d) * np.eye(3) - np.outer(d, d))
    out.append('gencarrier %s %.9f %.9f %.9f %.9f' % (S, M, Ic[0, 0], Ic[1, 1], Ic[2, 2]))

def angles(pre):
    pos, ax, pl = vec(pre + 'pos'), vec(pre + 'pntaxis'), vec(pre + 'pntplane')
    ex = (ax - pos) / np.linalg.norm(ax - pos)
    ez = np.cross(ex, pl - pos); ez /= np.linalg.norm(ez)
    ey = np.cross(ez, ex)
    R = np.column_stack([ex, ey, ez])     # bushing axes into the link's (vehicle) axes
    g = math.atan2(R[1, 0], R[0, 0])
    b = math.atan2(-R[2, 0], math.hypot(R[0, 0], R[1, 0]))
    a = math.atan2(R[2, 1], R[2, 2])
    return [a, b, g]

sw = {k: int(keys[k]) for k in ('Vehicle.SpringFrcOnWC', 'Vehicle.DamperFrcOnWC', 'StabiLink.BushFrcOnWC')}
msg = bytearray(struct.pack('>hh', 41, SUSPNO))
msg += bytes([sw['Vehicle.SpringFrcOnWC'], sw['Vehicle.DamperFrcOnWC'], sw['StabiLink.BushFrcOnWC'], 0])
for S in 'LR':
    wc = WC[S]
    pts = [vec('TrailArm%s.Bush2Vhcl.pos' % S), vec('WishUpp%s.Bush2Vhcl.pos' % S),
           vec('WishLow%s.Bush2Vhcl.pos' % S), vec('SteerRod%s.Bush2Vhcl.pos' % S),
           vec('DamperFrc%s_Upp.pos' % S), vec('SpringFrc%s_Upp.pos' % S),
           vec('Vehicle.Joint2StBar%s.pos' % S), vec('Carrier%s.Joint2TrailArm.pos' % S),
           vec('Carrier%s.Joint2WishUpp.pos' % S), vec('Carrier%s.Joint2WishLow.pos' % S),
           vec('Carrier%s.Joint2StrRod.pos' % S), vec('DamperFrc%s_Low.pos' % S),
           vec('SpringFrc%s_Low.pos' % S), vec('StabiLink%s.Bush.pos' % S),
           vec('StabiBar%s.Joint2StLink.pos' % S)]
    fl = []
    for p in pts:
        fl += list(p - wc)
    for l in ('TrailArm', 'WishUpp', 'WishLow', 'SteerRod'):
        fl += angles('%s%s.Bush2Vhcl.' % (l, S))
    block = bytearray(struct.pack('>57f', *fl))
    # every group of four from byte 8 on is reversed
    for i in range(0, len(block), 4):
        block[i:i + 4] = block[i:i + 4][::-1]
    msg += block
    if S == 'L':
        msg += bytes([0, sw['StabiLink.BushFrcOnWC'], sw['Vehicle.DamperFrcOnWC'], sw['Vehicle.SpringFrcOnWC']])
assert len(msg) == 468
out.append('anim ' + msg.hex())
with open(os.path.join(here, 'data', 'fourlink_check.txt'), 'w') as f:
    f.write('# written by fourlink_check.py from vehicle/tests/data/demo_axles_2m/DemoFourLinkR\n')
    f.write('\n'.join(out) + '\n')
print('\n'.join(out[:2]))
