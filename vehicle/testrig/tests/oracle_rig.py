#!/usr/bin/python3
"""Reference values of the rig's equations of motion, from sympy's KanesMethod.

The model as the rig sees it: the body's heave, roll and pitch are given functions of time
(its x, y and yaw stay), four wheel carriers move relative to the body on paths quadratic in
their travel q and turn about axes fixed in the body by angles quadratic in q; an engine sits
on a five-coordinate joint (translations along the body axes, then rx about the body x axis and
ry about the turned y axis) under its weight, four mount-point forces, the joint elements and
the support torques about its own x and y axes. Each carrier carries a generalized force on its
travel, a force and torque in its own axes at its origin (its centre of mass) and its weight.

Writes tests/data/rig_oracle.txt: per state the inputs the rig's equations read, the lower
triangle of A, B, the accelerations and the frame outputs (all Fr0), in 30-digit arithmetic.
Run: /usr/bin/python3 oracle_rig.py
"""
import os
import random

import mpmath
import sympy as sp
from sympy.physics.mechanics import (KanesMethod, Point, ReferenceFrame, RigidBody,
                                     dynamicsymbols, inertia)

mpmath.mp.dps = 30
G = sp.Rational(9806, 1000)
rng = random.Random(110)


def rnd(a, b):
    return sp.Float(rng.uniform(a, b), 30)


t = sp.symbols('t')
N = ReferenceFrame('N')
O = Point('O')
O.set_vel(N, 0)

# the prescribed body
zb, rxb, ryb = dynamicsymbols('zb rxb ryb')
x0, y0, rz = sp.symbols('x0 y0 rz')
B1 = ReferenceFrame('B1')
B1.orient_body_fixed(N, (rz, ryb, rxb), 'ZYX')
P1 = O.locatenew('P1', x0 * N.x + y0 * N.y + zb * N.z)
P1.set_vel(N, zb.diff(t) * N.z)

q = dynamicsymbols('q0:4')
u = dynamicsymbols('u0:4')
qe = dynamicsymbols('ex ey ez erx ery')
ue = dynamicsymbols('uex uey uez uerx uery')
Q = list(q) + list(qe)
U = list(u) + list(ue)
kd = [Q[i].diff(t) - U[i] for i in range(9)]

# fixed geometry and mass data of the four carriers and the engine
corners = []
for k in range(4):
    front, left = k < 2, k % 2 == 0
    pos = [sp.Float(1.4 if front else -1.3, 30) + rnd(-0.05, 0.05),
           sp.Float(0.8 if left else -0.8, 30) + rnd(-0.05, 0.05), rnd(0.25, 0.35)]
    a = [rnd(-0.1, 0.1), rnd(-0.1, 0.1), sp.Float(1, 30) + rnd(-0.1, 0.1)]
    b = [rnd(-0.5, 0.5) for _ in range(3)]
    n = [rnd(-1, 1) for _ in range(3)]
    nn = sp.sqrt(sum(c * c for c in n))
    n = [c / nn for c in n]
    c1, c2 = rnd(-0.5, 0.5), rnd(-2, 2)
    m = rnd(20, 45)
    Ixx, Iyy, Izz = rnd(0.5, 1.5), rnd(0.8, 2), rnd(0.5, 1.5)
    Ixy, Iyz, Izx = rnd(-0.1, 0.1), rnd(-0.1, 0.1), rnd(-0.1, 0.1)
    corners.append(dict(pos=pos, a=a, b=b, n=n, c1=c1, c2=c2, m=m,
                        I=[[Ixx, Ixy, Izx], [Ixy, Iyy, Iyz], [Izx, Iyz, Izz]]))
eng = dict(J=[rnd(1.5, 2.0), rnd(-0.1, 0.1), rnd(0.3, 0.5)], m=rnd(120, 200),
           c=[rnd(-0.05, 0.05) for _ in range(3)])
Ie = [[rnd(8, 12), rnd(-1, 1), rnd(-1, 1)], [0, rnd(6, 10), rnd(-1, 1)], [0, 0, rnd(8, 12)]]
Ie[1][0], Ie[2][0], Ie[2][1] = Ie[0][1], Ie[0][2], Ie[1][2]
eng['I'] = Ie
mounts = [[rnd(-0.3, 0.3), rnd(-0.3, 0.3), rnd(-0.2, 0.2)] for _ in range(4)]

# loads as symbols (random per state)
gen = sp.symbols('gen0:4')
frc = [sp.symbols(f'F{k}_0:3') for k in range(4)]
trq = [sp.symbols(f'T{k}_0:3') for k in range(4)]
fm = [sp.symbols(f'Fm{j}_0:3') for j in range(4)]
Gx, Gy, Gz, Hx, Hy, Sx, Sy = sp.symbols('Gx Gy Gz Hx Hy Sx Sy')


def vec(frame, c):
    return c[0] * frame.x + c[1] * frame.y + c[2] * frame.z


bodies, loads, cframes, cpoints = [], [], [], []
for k, cd in enumerate(corners):
    qk = q[k]
    th = cd['c1'] * qk + cd['c2'] * qk ** 2
    Ck = ReferenceFrame(f'C{k}')
    Ck.orient_axis(B1, vec(B1, cd['n']), th)
    p = [cd['pos'][i] + cd['a'][i] * qk + cd['b'][i] * qk ** 2 for i in range(3)]
    Pk = P1.locatenew(f'P{k}', vec(B1, p))
    Pk.set_vel(N, Pk.pos_from(O).dt(N))
    I = cd['I']
    Ik = inertia(Ck, I[0][0], I[1][1], I[2][2], I[0][1], I[1][2], I[0][2])
    bodies.append(RigidBody(f'body{k}', Pk, Ck, cd['m'], (Ik, Pk)))
    loads.append((Pk, vec(Ck, frc[k]) - G * cd['m'] * N.z))
    loads.append((Ck, vec(Ck, trq[k])))
    cframes.append(Ck)
    cpoints.append(Pk)

E = ReferenceFrame('E')
E.orient_body_fixed(B1, (qe[3], qe[4], 0), 'XYZ')
J = eng['J']
OE = P1.locatenew('OE', vec(B1, [J[0] + qe[0], J[1] + qe[1], J[2] + qe[2]]))
OE.set_vel(N, OE.pos_from(O).dt(N))
GE = OE.locatenew('GE', vec(E, eng['c']))
GE.set_vel(N, GE.pos_from(O).dt(N))
I = eng['I']
bodies.append(RigidBody('eng', GE, E, eng['m'],
                        (inertia(E, I[0][0], I[1][1], I[2][2], I[0][1], I[1][2], I[0][2]), GE)))
loads.append((GE, -G * eng['m'] * N.z))
for j, mp in enumerate(mounts):
    Mj = OE.locatenew(f'M{j}', vec(E, mp))
    Mj.set_vel(N, Mj.pos_from(O).dt(N))
    loads.append((Mj, vec(N, fm[j])))
loads.append((OE, vec(B1, [Gx, Gy, Gz])))
loads.append((E, Hx * B1.x + Hy * B1.y + Sx * E.x + Sy * E.y))

km = KanesMethod(N, q_ind=Q, u_ind=U, kd_eqs=kd)
km.kanes_equations(bodies, loads)
MM = km.mass_matrix
FF = km.forcing
for k in range(4):
    FF[k] += gen[k]

# frame outputs as functions of the state and of the accelerations
udot = sp.symbols('ud0:9')
bz = sp.symbols('zb zbd zbdd rxb rxbd rxbdd ryb rybd rybdd')
repl = {}
for f, (p0, p1, p2) in zip((zb, rxb, ryb), (bz[0:3], bz[3:6], bz[6:9])):
    repl[f.diff(t, 2)] = p2
    repl[f.diff(t)] = p1
    repl[f] = p0
for i in range(9):
    repl[U[i].diff(t)] = udot[i]
    repl[Q[i].diff(t, 2)] = udot[i]
    repl[Q[i].diff(t)] = U[i]


def nz(e):
    e = sp.sympify(e)
    # derivatives first, then the functions themselves
    e = e.xreplace({k: v for k, v in repl.items() if isinstance(k, sp.Derivative)})
    return e.xreplace({k: v for k, v in repl.items() if not isinstance(k, sp.Derivative)})


def comps(v):
    return [nz(v.dot(N.x)), nz(v.dot(N.y)), nz(v.dot(N.z))]


outputs = {}
outputs['Fr1.omega_0'] = comps(B1.ang_vel_in(N))
outputs['Fr1.alpha_0'] = comps(B1.ang_acc_in(N))
for k in range(4):
    Pk, Ck = cpoints[k], cframes[k]
    outputs[f'C{k}.t_0'] = comps(Pk.pos_from(O))
    outputs[f'C{k}.v_0'] = comps(Pk.vel(N))
    outputs[f'C{k}.omega_0'] = comps(Ck.ang_vel_in(N))
    outputs[f'C{k}.a_0'] = comps(Pk.acc(N))
    outputs[f'C{k}.alpha_0'] = comps(Ck.ang_acc_in(N))
    outputs[f'C{k}.Tr2Fr0'] = [nz(e) for e in N.dcm(Ck)]
outputs['Eng.t_0'] = comps(OE.pos_from(O))
outputs['Eng.v_0'] = comps(OE.vel(N))
outputs['Eng.omega_0'] = comps(E.ang_vel_in(N))
outputs['Eng.a_0'] = comps(OE.acc(N))
outputs['Eng.alpha_0'] = comps(E.ang_acc_in(N))
outputs['Eng.Tr2Fr0'] = [nz(e) for e in N.dcm(E)]

# the corner kinematics as the rig reads it, from the same paths
cornerIn = []
for k, cd in enumerate(corners):
    qk = q[k]
    th = cd['c1'] * qk + cd['c2'] * qk ** 2
    thd = sp.diff(th, qk)
    thdd = sp.diff(th, qk, 2)
    Ck = cframes[k]
    cornerIn.append({
        'trans': [cd['a'][i] * qk + cd['b'][i] * qk ** 2 for i in range(3)],
        'rot': list(B1.dcm(Ck)),
        'dtrans': [cd['a'][i] + 2 * cd['b'][i] * qk for i in range(3)],
        'drot': [n * thd for n in cd['n']],
        'bias': [2 * cd['b'][i] * U[k] ** 2 for i in range(3)] + [n * thdd * U[k] ** 2 for n in cd['n']],
    })

syms = list(Q) + list(U) + list(bz) + [x0, y0, rz] + list(gen) + [s for f in frc for s in f] \
    + [s for f in trq for s in f] + [s for f in fm for s in f] + [Gx, Gy, Gz, Hx, Hy, Sx, Sy]
allsyms = syms + list(udot)
MMn = MM.applyfunc(nz)
FFn = FF.applyfunc(nz)
fM = sp.lambdify(syms, MMn, 'mpmath')
fF = sp.lambdify(syms, FFn, 'mpmath')
fOut = {k: sp.lambdify(allsyms, [nz(e) for e in v], 'mpmath') for k, v in outputs.items()}
fIn = [{k: sp.lambdify(syms, [nz(e) for e in v], 'mpmath') for k, v in ci.items()}
       for ci in cornerIn]


def fmt(vals):
    return ' '.join(mpmath.nstr(mpmath.mpf(v), 20, min_fixed=-1, max_fixed=-1) for v in vals)


here = os.path.dirname(os.path.abspath(__file__))
lines = ['# rig equations reference: per state "state n", inputs, A (lower rows), B, qpp, outputs',
         '# written by oracle_rig.py; Fr0 axes, SI units; corners FL FR RL RR, engine x y z rx ry']
for k, cd in enumerate(corners):
    lines.append(f'corner{k} ' + fmt(cd['pos']) + ' ' + fmt([cd['m']]) + ' '
                 + fmt([e for r in cd['I'] for e in r]))
lines.append('engine ' + fmt(eng['J']) + ' ' + fmt([eng['m']]) + ' ' + fmt(eng['c']) + ' '
             + fmt([e for r in eng['I'] for e in r]))
for j, mp in enumerate(mounts):
    lines.append(f'mountpos{j} ' + fmt(mp))

for s in range(6):
    st = {}
    for i in range(4):
        st[q[i]] = rnd(-0.08, 0.08)
        st[u[i]] = rnd(-0.5, 0.5)
    for i in range(3):
        st[qe[i]] = rnd(-0.01, 0.01)
        st[ue[i]] = rnd(-0.1, 0.1)
    for i in (3, 4):
        st[qe[i]] = rnd(-0.05, 0.05)
        st[ue[i]] = rnd(-0.5, 0.5)
    vals = [rnd(-0.1, 0.1), rnd(-0.3, 0.3), rnd(-2, 2),     # heave, rate, acceleration
            rnd(-0.08, 0.08), rnd(-0.5, 0.5), rnd(-3, 3),   # roll
            rnd(-0.08, 0.08), rnd(-0.5, 0.5), rnd(-3, 3)]   # pitch
    st.update(dict(zip(bz, vals)))
    st[x0], st[y0], st[rz] = rnd(-5, 5), rnd(-5, 5), rnd(-3, 3)
    for k in range(4):
        st[gen[k]] = rnd(-3000, 3000)
        for i in range(3):
            st[frc[k][i]] = rnd(-2000, 2000) if i < 2 else rnd(2000, 5000)
            st[trq[k][i]] = rnd(-300, 300)
    for j in range(4):
        for i in range(3):
            st[fm[j][i]] = rnd(-500, 500)
    for s_ in (Gx, Gy, Gz, Hx, Hy, Sx, Sy):
        st[s_] = rnd(-300, 300)
    args = [st[x] for x in syms]
    Mn = mpmath.matrix(fM(*args))
    Fn = mpmath.matrix(fF(*args))
    acc = mpmath.lu_solve(Mn, Fn)
    aargs = args + [acc[i] for i in range(9)]

    lines.append(f'state {s}')
    lines.append('body ' + fmt([st[x0], st[y0]] + vals + [st[rz]]))
    for k in range(4):
        lines.append(f'q{k} ' + fmt([st[q[k]], st[u[k]]]))
        for name, f in fIn[k].items():
            lines.append(f'{name}{k} ' + fmt(f(*args)))
        lines.append(f'load{k} ' + fmt([st[gen[k]]] + [st[x] for x in frc[k]] + [st[x] for x in trq[k]]))
    lines.append('engq ' + fmt([st[x] for x in qe] + [st[x] for x in ue]))
    lines.append('engload ' + fmt([st[x] for f in fm for x in f] + [st[x] for x in (Gx, Gy, Gz, Hx, Hy, Sx, Sy)]))
    for i in range(9):
        lines.append(f'A{i} ' + fmt([Mn[i, j] for j in range(i + 1)]))
    lines.append('B ' + fmt([Fn[i] for i in range(9)]))
    lines.append('qpp ' + fmt([acc[i] for i in range(9)]))
    for name, f in fOut.items():
        lines.append(name + ' ' + fmt(f(*aargs)))

with open(os.path.join(here, 'data', 'rig_oracle.txt'), 'w') as fp:
    fp.write('\n'.join(lines) + '\n')
