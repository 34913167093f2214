/*
 * Field writers of the vehicle's viewer messages: each multi-byte field goes big-endian at its
 * byte offset into a zeroed buffer, floats in IEEE single precision. Internal to vehicle/.
 */
#ifndef KS_VEHICLE_VEHICLEMSGINT_H
#define KS_VEHICLE_VEHICLEMSGINT_H

#include <cstdint>
#include <cstring>

namespace vhclmsg {

inline void putU8(uint8_t* buf, int off, int v)
{
    buf[off] = static_cast<uint8_t>(v);
}

inline void putI16(uint8_t* buf, int off, int v)
{
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    buf[off] = static_cast<uint8_t>(u >> 8);
    buf[off + 1] = static_cast<uint8_t>(u);
}

inline void putF32(uint8_t* buf, int off, double v)
{
    const float f = static_cast<float>(v);
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    for (int k = 0; k < 4; k++)
        buf[off + k] = static_cast<uint8_t>(u >> (24 - 8 * k));
}

inline void putF32s(uint8_t* buf, int off, const double* v, int n)
{
    for (int k = 0; k < n; k++)
        putF32(buf, off + 4 * k, v[k]);
}

} // namespace vhclmsg

#endif
