/*
 * Packing of dictionary and data messages with zlib.
 *
 * A packed body is the unpacked length (u32, big-endian) followed by one zlib stream. Each
 * client keeps its own deflate stream (level 9), reset for every message, so that every message
 * unpacks on its own.
 */
#include "comm/yuxInt.h"

#include <cstdio>
#include <zlib.h>

struct tYuxPacker {
    z_stream Z{};
    bool Ok = false;
};

int yuxZlibCheck(const char* version)
{
    /* 1.2.11 or newer within major version 1: the stream format and the API we use are the same. */
    int major = 0, minor = 0, patch = 0;
    if (!version || sscanf(version, "%d.%d.%d", &major, &minor, &patch) < 2)
        return YUXERR_ZlibVersion;
    if (major != 1)
        return YUXERR_ZlibVersion;
    if (minor < 2 || (minor == 2 && patch < 11))
        return YUXERR_ZlibVersion;
    return 0;
}

const char* yuxZlibVersion(void)
{
    return zlibVersion();
}

tYuxPacker* yuxPackerNew(void)
{
    auto p = std::make_unique<tYuxPacker>();
    if (deflateInit2(&p->Z, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return nullptr;
    p->Ok = true;
    return p.release();
}

void yuxPackerDelete(tYuxPacker* p)
{
    if (!p)
        return;
    if (p->Ok)
        deflateEnd(&p->Z);
    delete p;
}

int yuxPack(tYuxPacker* p, const uint8_t* raw, size_t n, std::vector<uint8_t>& out)
{
    if (!p || !p->Ok || n > 0xffffffffu)
        return YUXERR_Pack;
    size_t bound = deflateBound(&p->Z, (uLong)n);
    out.resize(4 + bound);
    out[0] = (uint8_t)(n >> 24);
    out[1] = (uint8_t)(n >> 16);
    out[2] = (uint8_t)(n >> 8);
    out[3] = (uint8_t)n;
    p->Z.next_in = const_cast<Bytef*>(raw);
    p->Z.avail_in = (uInt)n;
    p->Z.next_out = out.data() + 4;
    p->Z.avail_out = (uInt)bound;
    int rv = deflate(&p->Z, Z_FINISH);
    size_t produced = bound - p->Z.avail_out;
    deflateReset(&p->Z);
    if (rv != Z_STREAM_END)
        return YUXERR_Pack;
    out.resize(4 + produced);
    return 0;
}

int yuxUnpack(const uint8_t* body, size_t n, size_t maxRaw, std::vector<uint8_t>& out)
{
    YuxReader r(body, n);
    uint32_t rawLen;
    if (!r.u32(&rawLen))
        return YUXERR_Unpack;
    /* over the limit unpacked is too long, like the same message sent unpacked */
    if (rawLen > maxRaw)
        return YUXERR_TooLong;
    out.resize(rawLen);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return YUXERR_Unpack;
    z.next_in = const_cast<Bytef*>(r.here());
    z.avail_in = (uInt)r.left();
    /* One spare byte shows a stream longer than announced. */
    uint8_t spare;
    z.next_out = rawLen ? out.data() : &spare;
    z.avail_out = rawLen;
    int rv = inflate(&z, Z_FINISH);
    if (rv == Z_BUF_ERROR && z.avail_out == 0 && rawLen) {
        z.next_out = &spare;
        z.avail_out = 1;
        rv = inflate(&z, Z_FINISH);
    }
    bool ok = rv == Z_STREAM_END && z.avail_out == 0 && z.total_out == rawLen && z.avail_in == 0;
    inflateEnd(&z);
    return ok ? 0 : YUXERR_Unpack;
}
