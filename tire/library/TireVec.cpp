/*
 * Small 3-vector and row-major 3x3 matrix helpers of the tire library's per-step geometry. They
 * work on the caller's arrays only; results go through a temporary where an output may alias
 * an input, so w = a x w and C = A B with C == A are safe.
 */
#include "tire/library/TireLib.h"

#include "numerics/Vec3.h"

#include <cmath>

double vecDotN(const double* a, const double* b, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; i++)
        s += a[i] * b[i];
    return s;
}

void vecFill(double* v, int n, double value)
{
    for (int i = 0; i < n; i++)
        v[i] = value;
}

void mat3Mul(const double* A, const double* B, double* C)
{
    // Entry (r, c) sits at 3 * r + c: r = 1, c = 2 gives t[5] = A[3] * B[2] + A[4] * B[5] + A[5] *
    // B[8].
    double t[9];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            t[3 * r + c] = A[3 * r] * B[c] + A[3 * r + 1] * B[3 + c] + A[3 * r + 2] * B[6 + c];
    mat3Copy(t, C);
}

void mat3MulCol(const double* A, const double* B, int j, double* v)
{
    // A column lies at stride 3 in row-major storage, so j = 1 picks B[1], B[4], B[7]; j must be 0
    // to 2. The result is column j of A B without forming the other two.
    const double col[3] = {B[j], B[3 + j], B[6 + j]};
    mat3MulVec(A, col, v);
}

void mat3MulVec(const double* A, const double* v, double* w)
{
    double t[3];
    vec3::mulMV(A, v, t);
    vec3Copy(t, w);
}

double vec3Dot(const double* a, const double* b, double* out)
{
    const double s = vec3::dot(a, b);
    if (out != nullptr)
        *out = s;
    return s;
}

void mat3Copy(const double* A, double* B)
{
    for (int i = 0; i < 9; i++)
        B[i] = A[i];
}

void mat3Identity(double* A)
{
    // The multiples of 4 below 9, indices 0, 4 and 8, are the diagonal.
    for (int i = 0; i < 9; i++)
        A[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

void mat3Transpose(const double* A, double* B)
{
    // With B == A and no temporary, r = 0, c = 1 would put A[1] over A[3] before A[3] is read for
    // its own new place.
    double t[9];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            t[3 * c + r] = A[3 * r + c];
    mat3Copy(t, B);
}

double vec3Norm(const double* v)
{
    return vec3::norm(v);
}

void vec3Scale(double s, const double* v, double* w)
{
    for (int i = 0; i < 3; i++)
        w[i] = s * v[i];
}

void mat3FromRows(const double* r0, const double* r1, const double* r2, double* A)
{
    double t[9];
    for (int i = 0; i < 3; i++) {
        t[i] = r0[i];
        t[3 + i] = r1[i];
        t[6 + i] = r2[i];
    }
    mat3Copy(t, A);
}

void mat3SetColUnit(double* A, int j, const double* v)
{
    const double n = vec3Norm(v);
    // A zero vector gives a zero column instead of a division by zero. For v = (0, 3, 4), n is 5
    // and s is 0.2, so the column becomes (0, 0.6, 0.8).
    const double s = n > 0.0 ? 1.0 / n : 0.0;
    const double t[3] = {v[0] * s, v[1] * s, v[2] * s};
    for (int r = 0; r < 3; r++)
        A[3 * r + j] = t[r];
}

void vec3Add(const double* a, const double* b, double* w)
{
    for (int i = 0; i < 3; i++)
        w[i] = a[i] + b[i];
}

void vec3Sub(const double* a, const double* b, double* w)
{
    for (int i = 0; i < 3; i++)
        w[i] = a[i] - b[i];
}

void vec3Cross(const double* a, const double* b, double* w)
{
    vec3::cross(a, b, w);
}

void mat3SetColCross(const double* A, int i, const double* B, int j, double* C, int k)
{
    // Both columns are copied out before C is written, so C may be A or B and k may equal i or j.
    // With the identity, i = 0 and j = 1 give the column (0, 0, 1).
    const double a[3] = {A[i], A[3 + i], A[6 + i]};
    const double b[3] = {B[j], B[3 + j], B[6 + j]};
    double w[3];
    vec3Cross(a, b, w);
    for (int r = 0; r < 3; r++)
        C[3 * r + k] = w[r];
}

void mat3SetColCrossUnit(const double* A, int i, const double* B, int j, double* C, int k)
{
    const double a[3] = {A[i], A[3 + i], A[6 + i]};
    const double b[3] = {B[j], B[3 + j], B[6 + j]};
    double w[3];
    vec3Cross(a, b, w);
    // A cross product of exactly zero, as from a zero column, leaves column k zero.
    mat3SetColUnit(C, k, w);
}

void mat3CopyCol(const double* A, int i, double* B, int j)
{
    const double t[3] = {A[i], A[3 + i], A[6 + i]};
    for (int r = 0; r < 3; r++)
        B[3 * r + j] = t[r];
}

void vec3Copy(const double* v, double* w)
{
    if (v == w)
        return;
    for (int i = 0; i < 3; i++)
        w[i] = v[i];
}
