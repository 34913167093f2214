"""The frames the Kane oracles of the multibody axles build their bodies in: a random rotation
(a proper orthogonal matrix from the QR of a normal sample, signs fixed), a numeric vector in a
frame's axes, a stored row-major 3x3 matrix applied to a vector, and a chain of turns about a
frame's own axes."""
import numpy as np
import sympy.physics.mechanics as me


def rot(rng):
    a = rng.normal(size=(3, 3))
    qm, r = np.linalg.qr(a)
    qm = qm @ np.diag(np.sign(np.diag(r)))
    if np.linalg.det(qm) < 0:
        qm[:, 0] = -qm[:, 0]
    return qm


def vecin(frame, x):
    return float(x[0]) * frame.x + float(x[1]) * frame.y + float(x[2]) * frame.z


def mat_vec(frame, T, v):
    return vecin(frame, np.asarray(T).reshape(3, 3) @ np.asarray(v))


def chain(parent, name, turns):
    f = parent
    for k, (ang, ax) in enumerate(turns):
        g = me.ReferenceFrame(name + str(k))
        g.orient_axis(f, getattr(f, ax), ang)
        f = g
    return f
