#!/usr/bin/python3
"""Independent check of the demo twist-beam rear axles and the demo double-wishbone front axle:
the generalised carrier about the carrier's centre of mass and the animation message, written
from the files' geometry alone.

Generalised carrier: the carrier, then each link by the cos^2 share of its elevation from its
carrier joint (0.5 cos^2 a below the horizontal, 1 - 0.5 cos^2 a above), damper and spring by
the linear share of their lower point between the carrier joint (1) and the bushing's distance
(0). Twist beam: the trailing arm, its bushing to the vehicle as the far end and the distance.
Double wishbone: the stabiliser link whole, steering rod, lower and upper wishbone (far end the
rack bushing, the midpoint of the two vehicle bushings), the distance of the front lower
bushing from the lower ball joint. Animation: big-endian; points minus the design wheel centre,
the bushing frames' angles about x, y, z with R = Rz Ry Rx.
Writes tests/data/twistbeam_dw_check.txt for the C++ tests."""
import math, os, struct
import numpy as np
from carrier_oracle import combine, lower_share, read_keys, share

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.abspath(os.path.join(here, '..', '..', '..'))
chassis = os.path.join(root, 'vehicle', 'tests', 'data', 'demo_axles_2m')

def read(name):
    return read_keys(os.path.join(chassis, name))

def gen(keys, cC, parts):
    vec = lambda k: np.array([float(t) for t in keys[k].split()])
    parts = [p for p in parts if p[0] > 0]
    M, c, I = combine(parts)
    d = cC - c
    Ic = I + M * (np.dot(d, d) * np.eye(3) - np.outer(d, d))
    return M, Ic[0, 0], Ic[1, 1], Ic[2, 2]

def angles(keys, pre):
    vec = lambda k: np.array([float(t) for t in keys[k].split()])
    pos, ax, pl = vec(pre + 'pos'), vec(pre + 'pntaxis'), vec(pre + 'pntplane')
    ex = (ax - pos) / np.linalg.norm(ax - pos)
    ez = np.cross(ex, pl - pos); ez /= np.linalg.norm(ez)
    ey = np.cross(ez, ex)
    R = np.column_stack([ex, ey, ez])
    g = math.atan2(R[1, 0], R[0, 0])
    b = math.atan2(-R[2, 0], math.hypot(R[0, 0], R[1, 0]))
    a = math.atan2(R[2, 1], R[2, 2])
    return [a, b, g]

out = []

# ---- twist beams at DemoCar's rear wheels, suspension 2 ----
for name, ext in (('DemoTwistBeamR', False), ('DemoTwistBeamExtR', True)):
    keys = read(name)
    vec = lambda k: np.array([float(t) for t in keys[k].split()])
    body = lambda n: (float(keys[n + '.mass']), np.diag(vec(n + '.I')[:3]))
    msg = bytearray(struct.pack('>hh', 42, 2))
    for S in 'LR':
        wc = np.array([0.1, 1.0 if S == 'L' else -1.0, 0.298])
        J = vec('Carrier%s.Joint2TrailArm.pos' % S)
        P = vec('TrailArm%s.Bush2Vhcl.pos' % S)
        cC = np.array([wc[0], 0.5 * (P[1] + wc[1]), wc[2]])
        m, I = body('TrailArm' + S)
        f = share(P - J)
        parts = [(*body('Carrier' + S), cC), (m * f, I * f, 0.5 * (P + J))]
        for el, key in (('Damper', 'DamperFrc'), ('Spring', 'SpringFrc')):
            up, low = vec('%s%s_Upp.pos' % (key, S)), vec('%s%s_Low.pos' % (key, S))
            m, I = body(el + S)
            f = lower_share(low, J, P)
            parts.append((m * f, I * f, 0.5 * (up + low)))
        out.append('%s gencarrier %s %.9f %.9f %.9f %.9f' % ((name, S) + gen(keys, cC, parts)))
        beam = vec('TrailArm%s.Bush2TorsBeam.pos' % S) if ext else vec('TrailArm%s.Joint2TorsBeam.pos' % S)
        pts = [P, vec('DamperFrc%s_Upp.pos' % S), vec('SpringFrc%s_Upp.pos' % S), J,
               vec('DamperFrc%s_Low.pos' % S), vec('SpringFrc%s_Low.pos' % S), beam]
        fl = [x for p in pts for x in (p - wc)] + angles(keys, 'TrailArm%s.Bush2Vhcl.' % S)
        msg += struct.pack('>24f', *fl)
    assert len(msg) == 196
    out.append('%s anim %s' % (name, msg.hex()))

# ---- double wishbone at DemoCar's front wheels, suspension 0 ----
name = 'DemoDoubleWishboneF'
keys = read(name)
vec = lambda k: np.array([float(t) for t in keys[k].split()])
body = lambda n: (float(keys[n + '.mass']), np.diag(vec(n + '.I')[:3]))
sw = bytes([int(keys['WithSteering']), int(keys['Vehicle.SpringFrcOnWC']),
            int(keys['Vehicle.DamperFrcOnWC']), int(keys['StabiLink.BushFrcOnWC'])])
msg = bytearray(struct.pack('>hh', 43, 0))
rack = 0.5 * (vec('SteerRodL.Bush2StrRack.pos') + vec('SteerRodR.Bush2StrRack.pos'))
for S in 'LR':
    wc = np.array([1.9, 1.0 if S == 'L' else -1.0, 0.298])
    JL, JU, JS = (vec('Carrier%s.Joint2%s.pos' % (S, k)) for k in ('WishLow', 'WishUpp', 'StrRod'))
    LF, LR = vec('WishLow%s.BushF2Vhcl.pos' % S), vec('WishLow%s.BushR2Vhcl.pos' % S)
    UF, UR = vec('WishUpp%s.BushF2Vhcl.pos' % S), vec('WishUpp%s.BushR2Vhcl.pos' % S)
    RB = vec('SteerRod%s.Bush2StrRack.pos' % S)
    LB = vec('StabiLink%s.Bush2WC.pos' % S)
    BJ = vec('StabiBar%s.Joint2StLink.pos' % S)
    cC = np.array([wc[0], 0.5 * (wc[1] + 0.5 * (JL[1] + JU[1])), wc[2]])
    parts = [(*body('Carrier' + S), cC), (*body('StabiLink' + S), 0.5 * (LB + BJ))]
    for n, far, j in (('SteerRod', RB, JS), ('WishLow', 0.5 * (LF + LR), JL), ('WishUpp', 0.5 * (UF + UR), JU)):
        m, I = body(n + S)
        f = share(far - j)
        parts.append((m * f, I * f, 0.5 * (far + j)))
    for el, key in (('Damper', 'DamperFrc'), ('Spring', 'SpringFrc')):
        up, low = vec('%s%s_Upp.pos' % (key, S)), vec('%s%s_Low.pos' % (key, S))
        m, I = body(el + S)
        f = lower_share(low, JL, LF)
        parts.append((m * f, I * f, 0.5 * (up + low)))
    out.append('%s gencarrier %s %.9f %.9f %.9f %.9f' % ((name, S) + gen(keys, cC, parts)))
    pts = [LF, LR, UF, UR, vec('DamperFrc%s_Upp.pos' % S), vec('SpringFrc%s_Upp.pos' % S), rack,
           vec('Vehicle.Joint2StBar%s.pos' % S), RB, JL, JU, JS, vec('DamperFrc%s_Low.pos' % S),
           vec('SpringFrc%s_Low.pos' % S), LB, BJ]
    fl = [x for p in pts for x in (p - wc)]
    for pre in ('WishLow%s.BushF2Vhcl.', 'WishLow%s.BushR2Vhcl.', 'WishUpp%s.BushF2Vhcl.',
                'WishUpp%s.BushR2Vhcl.', 'SteerRod%s.Bush2StrRack.'):
        fl += angles(keys, pre % S)
    msg += sw + struct.pack('>63f', *fl)
assert len(msg) == 516
out.append('%s anim %s' % (name, msg.hex()))

with open(os.path.join(here, 'data', 'twistbeam_dw_check.txt'), 'w') as f:
    f.write('# written by twistbeam_dw_check.py from vehicle/tests/data/demo_axles_2m/DemoTwistBeamR,\n')
    f.write('# DemoTwistBeamExtR and DemoDoubleWishboneF\n')
    f.write('\n'.join(out) + '\n')
print('\n'.join(l for l in out if 'gencarrier' in l))
