/*
 * Two doubles in one register for the vehicle's per-cycle vector products: each lane of an
 * operation rounds as the scalar operation does, so a value formed in a lane by the same
 * operations in the same order has the bits of the scalar one. Two products that share their
 * matrix take the matrix's loads and half the arithmetic once. The same registers compare
 * blocks of state bit for bit, sixteen bytes at a time.
 */
#ifndef KS_VEHICLE_LANEMATH_H
#define KS_VEHICLE_LANEMATH_H

typedef double tLanes __attribute__((vector_size(16)));

[[gnu::always_inline]] inline tLanes lanesBoth(double x)
{
    return tLanes{x, x};
}

[[gnu::always_inline]] inline void lanesPut(double& a, double& b, tLanes v)
{
    a = v[0];
    b = v[1];
}

/* Two lanes picked out of a and b: indices 0 and 1 are a's lanes, 2 and 3 b's. */
template <int i, int j>
[[gnu::always_inline]] inline tLanes lanesPick(tLanes a, tLanes b)
{
#if defined(__clang__)
    return __builtin_shufflevector(a, b, i, j);
#else
    typedef long long tSel __attribute__((vector_size(16)));
    return __builtin_shuffle(a, b, tSel{i, j});
#endif
}

/* Two adjacent doubles, from and to places of any alignment. */
[[gnu::always_inline]] inline tLanes lanesLoad(const double* p)
{
    tLanes v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void lanesStore(double* p, tLanes v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

/* The bits in which the n 16-byte words at a and at b differ, or-ed together: a change check
 * of a block in a few vector operations, without the call of a library comparison. */
typedef long long tLaneBits __attribute__((vector_size(16)));

[[gnu::always_inline]] inline tLaneBits lanesBitsDiffer(const void* a, const void* b, int n)
{
    tLaneBits d = {0, 0};
    for (int k = 0; k < n; k++) {
        tLaneBits u, v;
        __builtin_memcpy(&u, static_cast<const char*>(a) + 16 * k, sizeof u);
        __builtin_memcpy(&v, static_cast<const char*>(b) + 16 * k, sizeof v);
        d |= u ^ v;
    }
    return d;
}

[[gnu::always_inline]] inline bool lanesNoBits(tLaneBits d)
{
    return (d[0] | d[1]) == 0;
}

/* ru := M u and rv := M v, M by rows: r[i] = M[3i] x[0] + M[3i+1] x[1] + M[3i+2] x[2] for each.
 * Every input is read before the first write. */
[[gnu::always_inline]] inline void lanesMulMV2(const double M[9], const double u[3], const double v[3],
                                               double ru[3], double rv[3])
{
    const tLanes x0 = {u[0], v[0]}, x1 = {u[1], v[1]}, x2 = {u[2], v[2]};
    tLanes r[3];
    for (int i = 0; i < 3; i++)
        r[i] = lanesBoth(M[3 * i]) * x0 + lanesBoth(M[3 * i + 1]) * x1 + lanesBoth(M[3 * i + 2]) * x2;
    for (int i = 0; i < 3; i++)
        lanesPut(ru[i], rv[i], r[i]);
}

#endif
