/*
 * The last value of a pure function of a few doubles, with the bits of the arguments it was
 * formed for. A standing tire's load, camber, speed and belt speed keep their bits from step to
 * step: its calls on them are taken from here instead of the maths library.
 */
#ifndef KS_TIRE_TIREMEMO_H
#define KS_TIRE_TIREMEMO_H

#include <bit>
#include <cstdint>
#include <cstring>

template <int N>
struct tTireMemo {
    uint64_t Key[N] = {};
    double   Val = 0;
    int      Set = 0;
};

/* f(args...), taken from m when the arguments have the bits of its last call, else called and
 * kept (On); without On the plain call. f reads nothing but its arguments, so a hit gives what
 * the call gives; NaN and signed zeros compare by their bits. */
template <bool On, int N, class F, class... A>
inline double TireMemo_Call(tTireMemo<N>& m, F f, A... args)
{
    static_assert(sizeof...(A) == N);
    if constexpr (On) {
        const uint64_t key[N] = {std::bit_cast<uint64_t>(static_cast<double>(args))...};
        if (m.Set && std::memcmp(m.Key, key, sizeof key) == 0)
            return m.Val;
        m.Val = f(args...);
        std::memcpy(m.Key, key, sizeof key);
        m.Set = 1;
        return m.Val;
    }
    return f(args...);
}

#endif
