#!/usr/bin/env python3
"""Static roll stiffness of the demo's twist-beam rear axle (examples/demo/Data/Chassis/
DemoTwistBeamR), from its data alone: the beam and both trailing arms as rigid bodies in small
displacements about the design position, the body held. Each arm hangs on its body bushing (three
translational rates in the bushing's axes from "pos", "pntaxis", "pntplane"; its turning rates of
20 N m/rad are left out), is joined to the beam at its joint point (a point joint, rigid in
translation) by the joint's rotational rates (x, y, z of "TrailArm?.cT", in vehicle axes at the
design position), and carries the carrier (rigid on the arm for vertical loads: the carrier's toe
spring does not enter) with the wheel centre and the road spring's lower point; the spring acts
along the line of its two points with DemoCarTwistBeam's rate. Opposite vertical forces at the
wheel centres give the roll stiffness at the wheels, K = F t^2 / (zL - zR), equal forces the
bounce wheel rate. DemoCar's rear axle (its linear kinematics) has spring t^2 / 2 + bar t^2.

Writes app/tests/data/twistbeam_roll_oracle.txt ("# key value" lines).
Usage: twistbeam_roll_oracle.py [examples/demo/Data]
"""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, '..', '..', 'examples', 'demo', 'Data')


def keys(path):
    out = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            if '=' in line and not line.startswith(('#', '\t')):
                k, v = line.split('=', 1)
                out[k.strip()] = v.strip()
    return out


axle = keys(os.path.join(DATA, 'Chassis', 'DemoTwistBeamR'))
car = keys(os.path.join(DATA, 'Vehicle', 'DemoCar'))
tbcar = keys(os.path.join(DATA, 'Vehicle', 'DemoCarTwistBeam'))
vec = lambda k: np.array([float(x) for x in axle[k].split()])


def skew(r):
    return np.array([[0, -r[2], r[1]], [r[2], 0, -r[0]], [-r[1], r[0], 0]])


# coordinates: beam, left arm, right arm; each [ux, uy, uz, thx, thy, thz] about its own point
N = 18
slot = {'B': 0, 'L': 6, 'R': 12}
ref = {'B': 0.5 * (vec('TrailArmL.Joint2TorsBeam.pos') + vec('TrailArmR.Joint2TorsBeam.pos')),
       'L': vec('TrailArmL.Joint2TorsBeam.pos'), 'R': vec('TrailArmR.Joint2TorsBeam.pos')}
wheel = {'L': np.array([0.1, 0.775, 0.304]), 'R': np.array([0.1, -0.775, 0.304])}


def point(body, p):
    """Displacement of the point p of a body, 3 x N."""
    G = np.zeros((3, N))
    i = slot[body]
    G[:, i:i + 3] = np.eye(3)
    G[:, i + 3:i + 6] = -skew(p - ref[body])
    return G


def turn(body):
    G = np.zeros((3, N))
    i = slot[body]
    G[:, i + 3:i + 6] = np.eye(3)
    return G


def stiffness(twist):
    K = np.zeros((N, N))
    spring = float(tbcar['SuspR.Spring'])
    for s in 'LR':
        pre = 'TrailArm%s.Bush2Vhcl.' % s
        pos = vec(pre + 'pos')
        ex = vec(pre + 'pntaxis') - pos
        ex /= np.linalg.norm(ex)
        ez = np.cross(ex, vec(pre + 'pntplane') - pos)
        ez /= np.linalg.norm(ez)
        W = np.column_stack([ex, np.cross(ez, ex), ez])
        C = W @ np.diag([float(axle[pre + 'c_' + a]) for a in 'xyz']) @ W.T
        G = point(s, pos)
        K += G.T @ C @ G
        J = ref[s]
        G = point(s, J) - point('B', J)
        K += 1e12 * G.T @ G
        cT = vec('TrailArm%s.cT' % s).copy()
        cT[1] = twist
        G = turn(s) - turn('B')
        K += G.T @ np.diag(cT) @ G
        lo, up = vec('SpringFrc%s_Low.pos' % s), vec('SpringFrc%s_Upp.pos' % s)
        e = (up - lo) / np.linalg.norm(up - lo)
        g = e @ point(s, lo)
        K += spring * np.outer(g, g)
    return K


def travel(twist, sign):
    """Wheel-centre travels (m) under 1 kN up at the left wheel and sign kN at the right one."""
    f = point('L', wheel['L'])[2] * 1000.0 + point('R', wheel['R'])[2] * 1000.0 * sign
    u = np.linalg.solve(stiffness(twist), f)
    return point('L', wheel['L'])[2] @ u, point('R', wheel['R'])[2] @ u, u


t = 2 * wheel['L'][1]
twist = vec('TrailArmL.cT')[1]
zL, zR, u = travel(twist, -1)
roll = 1000.0 * t * t / (zL - zR)
twist_ratio = (u[slot['L'] + 4] - u[slot['B'] + 4]) / (0.5 * (zL - zR))
zs, _, _ = travel(1.0, -1)
roll_springs = 1000.0 * t * t / (2 * zs)
bounce = 1000.0 / travel(twist, 1)[0]
demo_rear = float(car['SuspR.Spring']) * t * t / 2 + float(car['SuspR.Stabi']) * t * t

out = os.path.join(HERE, 'data', 'twistbeam_roll_oracle.txt')
with open(out, 'w', encoding='utf-8') as f:
    f.write('# Static roll stiffness of DemoTwistBeamR (app/tests/twistbeam_roll_oracle.py)\n')
    f.write('# joint_twist %.6g\n' % twist)
    f.write('# roll_stiffness %.6g\n' % roll)
    f.write('# roll_stiffness_springs %.6g\n' % roll_springs)
    f.write('# twist_per_opposite_travel %.6g\n' % abs(twist_ratio))
    f.write('# bounce_wheel_rate %.6g\n' % bounce)
    f.write('# democar_rear_roll_stiffness %.6g\n' % demo_rear)
print(open(out, encoding='utf-8').read(), end='')
