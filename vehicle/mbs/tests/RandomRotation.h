/* A random rotation matrix for the evaluator tests' frames: Rz(a)·Ry(b)·Rx(c), row-major, with
 * angles drawn from [-3, 3). */
#ifndef KS_VEHICLE_MBS_TESTS_RANDOMROTATION_H
#define KS_VEHICLE_MBS_TESTS_RANDOMROTATION_H

#include <cmath>
#include <cstring>
#include <random>

inline void randomRotation(std::mt19937& rng, double R[9])
{
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    /* The angles are drawn in the order a, b, c, so a seed fixes the matrix. */
    const double a = u(rng), b = u(rng), c = u(rng);
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b),
                 cc = std::cos(c), sc = std::sin(c);
    const double M[9] = {ca * cb, ca * sb * sc - sa * cc, ca * sb * cc + sa * sc,
                         sa * cb, sa * sb * sc + ca * cc, sa * sb * cc - ca * sc,
                         -sb,     cb * sc,                cb * cc};
    /* The size is taken from M, nine doubles, because R is only a pointer here. With all angles 0
       the result is the identity. */
    std::memcpy(R, M, sizeof M);
}

#endif
