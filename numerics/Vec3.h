/*
 * Small 3-vector and 3x3-matrix helpers over plain double arrays, for the models that work on
 * frames and positions: dot and cross products, the length, the angle between two vectors,
 * differences, midpoints, the rotation
 * of a vector by a matrix and by its transpose, the product of two matrices, and the rotation
 * matrix of three angles about x, y and z. Angles and their sines through DetMath.h, the same
 * bits on every processor.
 *
 * Matrices are row-major double[9]. The sums run in index order (x, then y, then z), so a
 * caller that spelled them out by hand gets the same bits from these. Header only, no state:
 * any thread, any cycle.
 */
#ifndef KS_NUMERICS_VEC3_H
#define KS_NUMERICS_VEC3_H

#include "numerics/DetMath.h"

#include <cmath>

namespace vec3 {

inline double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline double norm(const double v[3])
{
    return std::sqrt(dot(v, v));
}

/* out = a x b; out may be a or b. */
inline void cross(const double a[3], const double b[3], double out[3])
{
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

/* The angle between a and b (rad, 0..pi): from the cross product's length and the dot product,
 * exact near 0 and pi, where the arc cosine of the dot product loses half its digits (a level
 * axis then shows some 1e-8 rad). */
inline double angle(const double a[3], const double b[3])
{
    double c[3];
    cross(a, b, c);
    return detmath::atan2(norm(c), dot(a, b));
}

/* out = a - b */
inline void sub(const double a[3], const double b[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = a[k] - b[k];
}

/* out = (a + b) / 2 */
inline void mid(const double a[3], const double b[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = 0.5 * (a[k] + b[k]);
}

/* out = M v; out must not be v. */
inline void mulMV(const double M[9], const double v[3], double out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = M[3 * i] * v[0] + M[3 * i + 1] * v[1] + M[3 * i + 2] * v[2];
}

/* out = M^T v: back from the frame whose axes are M's columns; out must not be v. */
inline void mulMtV(const double M[9], const double v[3], double out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = M[i] * v[0] + M[3 + i] * v[1] + M[6 + i] * v[2];
}

/* out = A B; out must be neither A nor B. */
inline void mulMM(const double A[9], const double B[9], double out[9])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
}

/* R = Rz(rz) Ry(ry) Rx(rx) (rad): a frame turned first about x, then y, then z of the parent. */
inline void rotZYX(double rx, double ry, double rz, double R[9])
{
    double sx, cx, sy, cy, sz, cz;
    detmath::sincos(rx, &sx, &cx);
    detmath::sincos(ry, &sy, &cy);
    detmath::sincos(rz, &sz, &cz);
    R[0] = cy * cz;
    R[1] = sx * sy * cz - cx * sz;
    R[2] = cx * sy * cz + sx * sz;
    R[3] = cy * sz;
    R[4] = sx * sy * sz + cx * cz;
    R[5] = cx * sy * sz - sx * cz;
    R[6] = -sy;
    R[7] = sx * cy;
    R[8] = cx * cy;
}

} // namespace vec3

#endif
