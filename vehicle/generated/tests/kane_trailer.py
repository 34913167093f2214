#!/usr/bin/python3
"""Reference states of the trailer equations of motion, by sympy's KanesMethod.

Run by hand (the sympy of /usr/bin/python3):
    /usr/bin/python3 vehicle/generated/tests/kane_trailer.py
writes tests/data/kane_trailer_semi1.txt, _semi2, _semi3, _drawbar2 and _drawbar3 (names on
the command line write only those).

The model, built from its description alone: the trailer body Fr1 moves freely in space, its
origin at (q0, q1, q2) in Fr0, turned by the angles q3, q4, q5 about x, y, z as R = Rz Ry Rx; the
generalized speeds are the coordinates' time derivatives (the angle rates, not the angular
velocity). Three rigid bodies sit on Fr1, each with its centre of mass at its own point. Each
corner k has a wheel carrier with coordinate q(6 + k): its centre runs along a path quadratic in
the coordinate, and it turns about an axis fixed in Fr1 by an angle quadratic in the coordinate
(then by a constant turn), so the corner's partial velocities and velocity-product accelerations
vary with the state. The loads: every body's weight along Fr0 z at its centre of mass; hitch and
rear coupling force and torque (Fr0 axes) at points of Fr1; aerodynamic and virtual force and
torque (Fr1 axes) at points of Fr1; force and torque on each carrier in its own axes at its
centre; and a generalized force on each corner coordinate.

A drawbar trailer adds two coordinates after the body's, q6 and q7, and its corners follow from
q8: the dolly turns by q6 about the Fr1 z axis at the pivot (a point of Fr1), the drawbar by q7
about the dolly's y axis at the hinge (a point of the dolly). Each is a rigid body whose mass
centre is its joint, with its inertia tensor about that point unchanged, while its weight acts at
its own centre of mass off the joint. The first two corners ride on the dolly, their paths and
axes in dolly axes from the pivot. The hitch force and torque act on the drawbar at a point in
drawbar axes from the hinge, and the hitch point is such a point too. The joint torques act as
pairs: +T about the joint axis on the turned body, -T on the one carrying it.

KanesMethod gives M(q) u' = f(q, u); the generalized corner forces add to f. The script writes the
inputs, the corner quantities it derives from the paths, the lower triangle of M, the right side
(f plus the generalized forces), the solved u', the kinematic outputs and every derived
acceleration, which are the accelerations of the points and frames of the sympy model with u'
put in.
"""

import os
import sys

import numpy as np
import sympy as sm
import sympy.physics.mechanics as me

GRAV = 9.806
HERE = os.path.dirname(os.path.abspath(__file__))
t = me.dynamicsymbols._t


def vec3(frame, c):
    return c[0] * frame.x + c[1] * frame.y + c[2] * frame.z


def comps(v, frame):
    return [v.dot(frame.x), v.dot(frame.y), v.dot(frame.z)]


def rot_entries(A, B):
    """The matrix that turns B components into A components, row by row."""
    ax = [A.x, A.y, A.z]
    bx = [B.x, B.y, B.z]
    return [ax[i].dot(bx[j]) for i in range(3) for j in range(3)]


def syms(name, n):
    return list(sm.symbols(name + '0:%d' % n))


def sym_inertia(frame, I):
    """Symmetric inertia dyadic from six symbols xx, yy, zz, xy, yz, zx."""
    return me.inertia(frame, I[0], I[1], I[2], I[3], I[4], I[5])


class Model:
    def __init__(self, ncorner, drawbar=False):
        self.nc = ncorner
        self.drawbar = drawbar
        self.r0 = 8 if drawbar else 6     # first corner row
        n = self.r0 + ncorner
        self.n = n
        q = me.dynamicsymbols('q0:%d' % n)
        u = me.dynamicsymbols('u0:%d' % n)
        self.q, self.u = q, u
        N = me.ReferenceFrame('N')
        O = me.Point('O')
        O.set_vel(N, 0)
        F1 = N.orientnew('F1', 'Body', [q[5], q[4], q[3]], 'ZYX')
        P1 = O.locatenew('P1', q[0] * N.x + q[1] * N.y + q[2] * N.z)
        P1.set_vel(N, P1.pos_from(O).dt(N))
        self.N, self.O, self.F1, self.P1 = N, O, F1, P1
        P = {}   # every parameter symbol, by group
        bodies, loads = [], []

        def point_on_fr1(name, pos):
            pt = P1.locatenew(name, vec3(F1, pos))
            pt.set_vel(N, pt.pos_from(O).dt(N))
            return pt

        # the three bodies on Fr1
        for name in ('body', 'trim', 'load'):
            m = sm.Symbol(name + '_m')
            I = syms(name + '_I', 6)
            pos = syms(name + '_pos', 3)
            w = sm.Symbol(name + '_w')
            P[name] = (m, I, pos, w)
            cm = point_on_fr1(name + '_cm', pos)
            bodies.append(me.RigidBody(name, cm, F1, m, (sym_inertia(F1, I), cm)))
            loads.append((cm, w * N.z))

        def point_at(base, frame, name, pos):
            pt = base.locatenew(name, vec3(frame, pos))
            pt.set_vel(N, pt.pos_from(O).dt(N))
            return pt

        # the dolly and the drawbar: mass at the joint, weight at the centre of mass
        hframe, hbase = F1, P1
        self.cframe = [(F1, P1)] * ncorner
        if drawbar:
            D2 = F1.orientnew('D2', 'Axis', [q[6], F1.z])
            D3 = D2.orientnew('D3', 'Axis', [q[7], D2.y])
            self.D2, self.D3 = D2, D3
            joint = {}
            for name, frame, base, axis, other in (('pvt', D2, P1, F1.z, F1),
                                                   ('drw', D3, None, D2.y, D2)):
                m = sm.Symbol(name + '_m')
                I = syms(name + '_I', 6)
                pos = syms(name + '_pos', 3)      # centre of mass from the joint, own axes
                w = sm.Symbol(name + '_w')
                jp = syms(name + '_jp', 3)        # joint: pivot in Fr1, hinge in dolly axes
                T = sm.Symbol(name + '_Trq')
                P[name] = (m, I, pos, w, jp, T)
                if base is None:
                    jpt = point_at(joint['pvt'], D2, 'drw_joint', jp)
                else:
                    jpt = point_at(base, F1, 'pvt_joint', jp)
                joint[name] = jpt
                bodies.append(me.RigidBody(name, jpt, frame, m, (sym_inertia(frame, I), jpt)))
                loads.append((point_at(jpt, frame, name + '_cm', pos), w * N.z))
                loads.append((frame, T * axis))
                loads.append((other, -T * axis))
            hframe, hbase = D3, joint['drw']
            self.cframe = [(D2, joint['pvt'])] * 2 + [(F1, P1)] * (ncorner - 2)

        # the force elements: hitch and rear coupling in Fr0 axes, aero and virtual in Fr1 axes
        for name, axes in (('hitch', N), ('hitch2', N), ('aero', F1), ('virtual', F1)):
            pos = syms(name + '_fp', 3)
            frc = syms(name + '_F', 3)
            trq = syms(name + '_T', 3)
            P[name] = (pos, frc, trq)
            on, base = (hframe, hbase) if name == 'hitch' else (F1, P1)
            pt = point_at(base, on, name + '_fpt', pos)
            loads.append((pt, vec3(axes, frc)))
            loads.append((on, vec3(axes, trq)))

        # the coupling points whose motion is computed
        self.cpoints = []
        for name in ('hitch', 'hitch2'):
            pos = syms(name + '_pos', 3)
            P[name + '_pt'] = pos
            on, base = (hframe, hbase) if name == 'hitch' else (F1, P1)
            self.cpoints.append(point_at(base, on, name + '_pt', pos))

        # the corners
        self.carriers = []
        for k in range(ncorner):
            qk = q[self.r0 + k]
            Fb, Pb = self.cframe[k]
            p0 = syms('c%d_p0_' % k, 3)       # design position
            t1 = syms('c%d_t1_' % k, 3)       # path: p0 + t1 q + t2 q^2
            t2 = syms('c%d_t2_' % k, 3)
            ax = syms('c%d_ax' % k, 3)        # unit axis in Fr1
            a1, a2 = sm.symbols('c%d_a1 c%d_a2' % (k, k))   # angle a1 q + a2 q^2
            b = syms('c%d_b' % k, 3)          # the constant turn after it (angles z, y, x)
            m = sm.Symbol('c%d_m' % k)
            I = syms('c%d_I' % k, 6)
            w = sm.Symbol('c%d_w' % k)
            frc = syms('c%d_F' % k, 3)
            trq = syms('c%d_T' % k, 3)
            Q = sm.Symbol('c%d_Q' % k)
            P['c%d' % k] = dict(p0=p0, t1=t1, t2=t2, ax=ax, a1=a1, a2=a2, b=b, m=m, I=I, w=w,
                                F=frc, T=trq, Q=Q)
            dtv = [t1[i] * qk + t2[i] * qk ** 2 for i in range(3)]
            C0 = Fb.orientnew('C0_%d' % k, 'Axis', [a1 * qk + a2 * qk ** 2, vec3(Fb, ax)])
            C = C0.orientnew('C_%d' % k, 'Body', [b[0], b[1], b[2]], 'ZYX')
            cm = Pb.locatenew('c%d_cm' % k, vec3(Fb, [p0[i] + dtv[i] for i in range(3)]))
            cm.set_vel(N, cm.pos_from(O).dt(N))
            bodies.append(me.RigidBody('c%d' % k, cm, C, m, (sym_inertia(C, I), cm)))
            loads.append((cm, w * N.z))
            loads.append((cm, vec3(C, frc)))
            loads.append((C, vec3(C, trq)))
            self.carriers.append(dict(C=C, cm=cm, dt=vec3(Fb, dtv), k=k, F=Fb))

        self.P = P
        self.bodies = bodies
        kd = [q[i].diff(t) - u[i] for i in range(n)]
        self.kane = me.KanesMethod(N, q_ind=q, u_ind=u, kd_eqs=kd)
        self.kane.kanes_equations(bodies, loads)
        genfrc = [0] * self.r0 + [P['c%d' % k]['Q'] for k in range(ncorner)]
        self.A = self.kane.mass_matrix
        self.B = self.kane.forcing + sm.Matrix(genfrc)

        # plain symbols for q, u, u' in the outputs
        self.Qs = syms('Q', n)
        self.Us = syms('U', n)
        self.UDs = syms('UD', n)

    def plain(self, expr):
        """q', u' to U, UD (q'' to UD), then q, u to Q, U."""
        n = self.n
        d2 = {self.q[i].diff(t, 2): self.UDs[i] for i in range(n)}
        d1 = {self.q[i].diff(t): self.Us[i] for i in range(n)}
        d1.update({self.u[i].diff(t): self.UDs[i] for i in range(n)})
        d0 = {self.q[i]: self.Qs[i] for i in range(n)}
        d0.update({self.u[i]: self.Us[i] for i in range(n)})
        e = sm.sympify(expr)
        return e.xreplace(d2).xreplace(d1).xreplace(d0)

    def params(self):
        out = []
        for key in sorted(self.P):
            v = self.P[key]
            if isinstance(v, dict):
                for kk in sorted(v):
                    x = v[kk]
                    out += list(x) if isinstance(x, (list, tuple)) else [x]
            else:
                for x in v:
                    out += list(x) if isinstance(x, (list, tuple)) else [x]
        return out

    def outputs(self):
        """Every written quantity as a list of (name, expressions)."""
        N, F1 = self.N, self.F1
        out = []
        out.append(('A', [self.A[i, j] for i in range(self.n) for j in range(i + 1)]))
        out.append(('B', list(self.B)))
        out.append(('R', rot_entries(N, F1)))
        out.append(('omega', comps(F1.ang_vel_in(N), N)))
        out.append(('alpha', comps(F1.ang_acc_in(N), N)))
        for name, pt in zip(('hitch', 'hitch2'), self.cpoints):
            out.append((name + '_t', comps(pt.pos_from(self.O), N)))
            out.append((name + '_v', comps(pt.vel(N), N)))
            out.append((name + '_a', comps(pt.acc(N), N)))
        if self.drawbar:
            out.append(('pvt_R', rot_entries(N, self.D2)))
            out.append(('drw_R', rot_entries(N, self.D3)))
        for c in self.carriers:
            k, C, cm = c['k'], c['C'], c['cm']
            F1 = c['F']     # the carrying body's axes
            qk = self.q[self.r0 + k]
            qd = qk.diff(t)
            wrel = C.ang_vel_in(F1)
            vrel = c['dt'].dt(F1)
            out.append(('c%d_t' % k, comps(cm.pos_from(self.O), N)))
            out.append(('c%d_v' % k, comps(cm.vel(N), N)))
            out.append(('c%d_omega' % k, comps(C.ang_vel_in(N), N)))
            out.append(('c%d_R' % k, rot_entries(N, C)))
            out.append(('c%d_a' % k, comps(cm.acc(N), N)))
            out.append(('c%d_alpha' % k, comps(C.ang_acc_in(N), N)))
            # the corner quantities, Fr1 axes, from the path
            out.append(('c%d_dt' % k, comps(c['dt'], F1)))
            out.append(('c%d_rot' % k, rot_entries(F1, C)))
            out.append(('c%d_dtdq' % k, [sm.diff(e, qd) for e in comps(vrel, F1)]))
            out.append(('c%d_drdq' % k, [sm.diff(e, qd) for e in comps(wrel, F1)]))
            qdd = qk.diff(t, 2)
            out.append(('c%d_aconv' % k,
                        [e.subs(qdd, 0) for e in comps(vrel.dt(F1), F1)]))
            out.append(('c%d_alconv' % k,
                        [e.subs(qdd, 0) for e in comps(C.ang_acc_in(F1), F1)]))
        return out


def rand_inertia(rng, scale):
    """Six entries xx, yy, zz, xy, yz, zx of a positive definite tensor."""
    L = rng.normal(size=(3, 3))
    J = scale * (L @ L.T + 3.0 * np.eye(3))
    return [J[0, 0], J[1, 1], J[2, 2], J[0, 1], J[1, 2], J[2, 0]], J


def rand_unit(rng):
    v = rng.normal(size=3)
    return list(v / np.linalg.norm(v))


def draw(model, rng):
    """One random state: values of every parameter symbol, q and u."""
    P = model.P
    val = {}
    u3 = lambda lo, hi: list(rng.uniform(lo, hi, 3))
    for name, m, sc in (('body', 6000.0, 4000.0), ('trim', 300.0, 60.0), ('load', 2000.0, 800.0)):
        ms, I, pos, w = P[name]
        mass = m * rng.uniform(0.5, 1.5)
        val[ms] = mass
        for s, x in zip(I, rand_inertia(rng, sc)[0]):
            val[s] = x
        for s, x in zip(pos, [rng.uniform(-5, 3), rng.uniform(-0.5, 0.5), rng.uniform(0.3, 2)]):
            val[s] = x
        val[w] = -GRAV * mass * rng.uniform(0.9, 1.1)
    if model.drawbar:
        for name, m, sc, jp in (('pvt', 60.0, 10.0, [-1.5, 0.0, 0.5]),
                                ('drw', 20.0, 1.0, [-0.9, 0.0, -0.14])):
            ms, I, pos, w, jps, T = P[name]
            mass = m * rng.uniform(0.5, 1.5)
            val[ms] = mass
            for s, x in zip(I, rand_inertia(rng, sc)[0]):
                val[s] = x
            for s, x in zip(pos, u3(-0.4, 0.4)):
                val[s] = x
            val[w] = -GRAV * mass * rng.uniform(0.9, 1.1)
            for s, x in zip(jps, [x + rng.uniform(-0.2, 0.2) for x in jp]):
                val[s] = x
            val[T] = rng.uniform(-3e3, 3e3)
    for name in ('hitch', 'hitch2', 'aero', 'virtual'):
        pos, frc, trq = P[name]
        for s, x in zip(pos, u3(-6, 6)):
            val[s] = x
        for s, x in zip(frc, u3(-5e3, 5e3)):
            val[s] = x
        for s, x in zip(trq, u3(-2e3, 2e3)):
            val[s] = x
    for name in ('hitch_pt', 'hitch2_pt'):
        for s, x in zip(P[name], u3(-6, 6)):
            val[s] = x
    for k in range(model.nc):
        c = P['c%d' % k]
        x0 = model.x0[k // 2]
        y0 = 0.95 if k % 2 == 0 else -0.95
        for s, x in zip(c['p0'], [x0 + rng.uniform(-0.1, 0.1), y0, rng.uniform(0.4, 0.6)]):
            val[s] = x
        for s, x in zip(c['t1'], [rng.uniform(-0.1, 0.1), rng.uniform(-0.1, 0.1),
                                  rng.uniform(0.8, 1.1)]):
            val[s] = x
        for s, x in zip(c['t2'], u3(-0.8, 0.8)):
            val[s] = x
        for s, x in zip(c['ax'], rand_unit(rng)):
            val[s] = x
        val[c['a1']] = rng.uniform(-0.6, 0.6)
        val[c['a2']] = rng.uniform(-2.0, 2.0)
        for s, x in zip(c['b'], u3(-0.5, 0.5)):
            val[s] = x
        mass = rng.uniform(80, 250)
        val[c['m']] = mass
        for s, x in zip(c['I'], rand_inertia(rng, 4.0)[0]):
            val[s] = x
        val[c['w']] = -GRAV * mass * rng.uniform(0.9, 1.1)
        for s, x in zip(c['F'], [rng.uniform(-3e3, 3e3), rng.uniform(-3e3, 3e3),
                                 rng.uniform(5e3, 3e4)]):
            val[s] = x
        for s, x in zip(c['T'], u3(-800, 800)):
            val[s] = x
        val[c['Q']] = rng.uniform(-2e4, 2e4)
    n = model.n
    nj = model.r0 - 6
    q = list(rng.uniform(-50, 50, 3)) + [rng.uniform(-0.3, 0.3), rng.uniform(-0.4, 0.4),
                                         rng.uniform(-3.1, 3.1)] + list(
        rng.uniform(-0.6, 0.6, nj)) + list(rng.uniform(-0.08, 0.08, model.nc))
    u = list(rng.uniform(-25, 25, 3)) + list(rng.uniform(-0.8, 0.8, 3)) + list(
        rng.uniform(-1.0, 1.0, nj)) + list(rng.uniform(-1.0, 1.0, model.nc))
    return val, q, u


def fmt(v):
    return ' '.join(repr(float(x)) for x in v)


def main():
    # tag, corners, seed, drawbar, x of the axles (front, rear, middle: the middle is last)
    jobs = (('semi1', 2, 11, False, [-1.0]), ('semi2', 4, 12, False, [-1.0, -2.4]),
            ('semi3', 6, 13, False, [-1.0, -3.8, -2.4]),
            ('drawbar2', 4, 14, True, [0.0, -4.5]),
            ('drawbar3', 6, 15, True, [0.0, -5.2, -3.9]))
    want = sys.argv[1:]
    for tag, nc, seed, drawbar, x0 in jobs:
        if want and tag not in want:
            continue
        model = Model(nc, drawbar)
        model.x0 = x0
        params = model.params()
        outs = model.outputs()
        args = params + model.Qs + model.Us + model.UDs
        names = [o[0] for o in outs]
        sizes = [len(o[1]) for o in outs]
        flat = [model.plain(e) for o in outs for e in o[1]]
        fn = sm.lambdify(args, flat, modules='numpy', cse=True)
        iA = names.index('A')
        iB = names.index('B')
        off = np.cumsum([0] + sizes)

        def part(vals, name):
            i = names.index(name)
            return vals[off[i]:off[i + 1]]

        rng = np.random.default_rng(seed)
        n = model.n
        lines = ['# kane_trailer.py: %s, %d coordinates, by sympy KanesMethod; one block per '
                 'state, ends with "end"' % (tag, n)]
        for s in range(6):
            val, q, u = draw(model, rng)
            pv = [val[p] for p in params]
            # A and B do not depend on u', so a first pass with u' = 0 gives them
            v0 = np.array(fn(*(pv + q + u + [0.0] * n)), dtype=float)
            Al = part(v0, 'A')
            A = np.zeros((n, n))
            idx = 0
            for i in range(n):
                for j in range(i + 1):
                    A[i, j] = A[j, i] = Al[idx]
                    idx += 1
            B = np.array(part(v0, 'B'))
            ud = np.linalg.solve(A, B)
            v = np.array(fn(*(pv + q + u + list(ud))), dtype=float)
            assert np.allclose(part(v, 'A'), Al) and np.allclose(part(v, 'B'), B)

            P = model.P
            lines.append('state %d' % s)
            lines.append('q ' + fmt(q))
            lines.append('u ' + fmt(u))
            for name in ('body', 'trim', 'load'):
                m, I, pos, w = P[name]
                Iv = [val[x] for x in I]
                full = [Iv[0], Iv[3], Iv[5], Iv[3], Iv[1], Iv[4], Iv[5], Iv[4], Iv[2]]
                lines.append('%s %s' % (name, fmt([val[m]] + full + [val[x] for x in pos]
                                                  + [val[w]])))
            if drawbar:
                # mass, inertia (9), centre of mass (3), weight, joint (3), angle, rate, torque
                for name, row in (('pvt', 6), ('drw', 7)):
                    m, I, pos, w, jp, T = P[name]
                    Iv = [val[x] for x in I]
                    full = [Iv[0], Iv[3], Iv[5], Iv[3], Iv[1], Iv[4], Iv[5], Iv[4], Iv[2]]
                    lines.append('%s %s' % (name, fmt([val[m]] + full + [val[x] for x in pos]
                                                      + [val[w]] + [val[x] for x in jp]
                                                      + [q[row], u[row], val[T]])))
            for name in ('hitch', 'hitch2', 'aero', 'virtual'):
                pos, frc, trq = P[name]
                extra = [val[x] for x in P[name + '_pt']] if name in ('hitch', 'hitch2') else []
                lines.append('%s %s' % (name, fmt([val[x] for x in pos + frc + trq] + extra)))
            for k in range(nc):
                c = P['c%d' % k]
                Iv = [val[x] for x in c['I']]
                full = [Iv[0], Iv[3], Iv[5], Iv[3], Iv[1], Iv[4], Iv[5], Iv[4], Iv[2]]
                row = [k, q[model.r0 + k], u[model.r0 + k]] + [val[x] for x in c['p0']]
                for key in ('dt', 'rot', 'dtdq', 'drdq', 'aconv', 'alconv'):
                    row += list(part(v, 'c%d_%s' % (k, key)))
                row += [val[c['m']]] + full + [val[c['w']]]
                row += [val[x] for x in c['F']] + [val[x] for x in c['T']] + [val[c['Q']]]
                lines.append('corner ' + fmt(row))
            lines.append('A ' + fmt(part(v, 'A')))
            lines.append('B ' + fmt(B))
            lines.append('qpp ' + fmt(ud))
            lines.append('fr1 ' + fmt(list(part(v, 'R')) + list(part(v, 'omega'))
                                      + list(part(v, 'alpha'))))
            if drawbar:
                lines.append('joints_out ' + fmt(list(part(v, 'pvt_R'))
                                                 + list(part(v, 'drw_R'))))
            for name in ('hitch', 'hitch2'):
                lines.append('%s_out %s' % (name, fmt(list(part(v, name + '_t'))
                                                     + list(part(v, name + '_v'))
                                                     + list(part(v, name + '_a')))))
            for k in range(nc):
                row = [k]
                for key in ('t', 'v', 'omega', 'R', 'a', 'alpha'):
                    row += list(part(v, 'c%d_%s' % (k, key)))
                lines.append('carrier ' + fmt(row))
            lines.append('end')
        path = os.path.join(HERE, 'data', 'kane_trailer_%s.txt' % tag)
        with open(path, 'w') as f:
            f.write('\n'.join(lines) + '\n')
        print('wrote', path, file=sys.stderr)


if __name__ == '__main__':
    main()
