/*
 * Binary values: a block packed with zlib and written as Base64 text lines under a header line
 * "#BINARY1 <size> <packed size> <crc32 of the data, 8 hex digits>".
 *
 * Reading checks every field against the data before trusting it: the packed size against the
 * decoded text, the size against what zlib can unpack from that much (at most 1032:1), and the
 * unpacked length and checksum against the header. Unpacking streams through a small buffer,
 * so a check never allocates the announced size.
 */
#include "infoInt.h"

#include <zlib.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int lineChars = 76;
constexpr const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

/* Decodes Base64 text (blanks ignored, '=' padding only at the end). */
bool b64Decode(const std::vector<const char*>& lines, size_t first, std::vector<unsigned char>& out)
{
    uint32_t acc = 0;
    int bits = 0, pad = 0;
    size_t chars = 0;
    for (size_t i = first; i < lines.size(); i++) {
        for (const char* p = lines[i]; *p; p++) {
            char c = *p;
            if (c == ' ' || c == '\t')
                continue;
            if (c == '=') {
                pad++;
                chars++;
                continue;
            }
            int v = b64Value(c);
            if (v < 0 || pad > 0)
                return false;
            acc = (acc << 6) | (uint32_t)v;
            bits += 6;
            chars++;
            if (bits >= 8) {
                bits -= 8;
                out.push_back((unsigned char)(acc >> bits));
            }
        }
    }
    return chars % 4 == 0 && pad <= 2;
}

bool parseHeader(const char* h, uint64_t& size, uint64_t& zsize, uint32_t& crc)
{
    h += strlen(INFO_BINARY_TAG);
    char extra;
    unsigned long long s, z;
    unsigned int c;
    char hex[16];
    if (sscanf(h, " %20llu %20llu %15s %c", &s, &z, hex, &extra) != 3)
        return false;
    if (strlen(hex) != 8 || strspn(hex, "0123456789abcdefABCDEF") != 8 || sscanf(hex, "%8x", &c) != 1)
        return false;
    if (strchr(h, '-'))
        return false;
    size = s;
    zsize = z;
    crc = c;
    return true;
}

/* One deflate state per thread, reset for each block: the same stream as compress() gives,
 * without allocating and clearing some 256 KiB of state for every small block. */
struct Deflater {
    z_stream s{};
    bool     ok = false;
    Deflater() { ok = deflateInit(&s, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~Deflater()
    {
        if (ok)
            deflateEnd(&s);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

bool deflateBlock(const void* data, size_t size, unsigned char* out, uLongf* outLen)
{
    thread_local Deflater d;
    if (!d.ok || size > UINT_MAX || *outLen > UINT_MAX || deflateReset(&d.s) != Z_OK)
        return false;
    d.s.next_in = (Bytef*)data;
    d.s.avail_in = (uInt)size;
    d.s.next_out = out;
    d.s.avail_out = (uInt)*outLen;
    if (deflate(&d.s, Z_FINISH) != Z_STREAM_END)
        return false;
    *outLen = d.s.total_out;
    return true;
}

} // namespace

bool infoBinaryEncode(const void* data, size_t size, std::vector<std::string>& lines)
{
    uLongf zlen = compressBound((uLong)size);
    std::vector<unsigned char> z(zlen);
    if (!deflateBlock(data, size, z.data(), &zlen))
        return false;
    uint32_t crc = (uint32_t)crc32(0L, (const Bytef*)data, (uInt)size);
    char head[96];
    snprintf(head, sizeof head, "%s %zu %lu %08" PRIx32, INFO_BINARY_TAG, size, (unsigned long)zlen, crc);
    lines.clear();
    lines.emplace_back(head);
    std::string line;
    for (size_t i = 0; i < zlen; i += 3) {
        uint32_t v = (uint32_t)z[i] << 16;
        size_t n = zlen - i < 3 ? zlen - i : 3;
        if (n > 1)
            v |= (uint32_t)z[i + 1] << 8;
        if (n > 2)
            v |= z[i + 2];
        line += alphabet[(v >> 18) & 63];
        line += alphabet[(v >> 12) & 63];
        line += n > 1 ? alphabet[(v >> 6) & 63] : '=';
        line += n > 2 ? alphabet[v & 63] : '=';
        if (line.size() >= lineChars) {
            lines.push_back(line);   /* a copy: line keeps its room for the next one */
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return true;
}

bool infoBinaryDecode(const std::vector<const char*>& lines, std::vector<unsigned char>* out, std::string* why)
{
    auto fail = [why](const char* text) {
        if (why)
            *why = text;
        return false;
    };
    uint64_t size, zsize;
    uint32_t crc;
    if (lines.empty() || strncmp(lines[0], INFO_BINARY_TAG, strlen(INFO_BINARY_TAG)) != 0 ||
        !parseHeader(lines[0], size, zsize, crc))
        return fail("bad header line");
    std::vector<unsigned char> z;
    if (!b64Decode(lines, 1, z))
        return fail("bad Base64 text");
    if (z.size() != zsize)
        return fail("packed size does not match the data");
    if (size > (uint64_t)INT32_MAX || size > zsize * 1032 + 64)
        return fail("size does not match the packed data");
    if (size == 0 && zsize == 0)
        return true;

    z_stream s{};
    if (inflateInit(&s) != Z_OK)
        return fail("zlib failed");
    unsigned char chunk[65536];
    if (out)
        out->resize((size_t)size);
    s.next_in = z.data();
    s.avail_in = (uInt)z.size();
    uint64_t total = 0;
    uLong sum = crc32(0L, Z_NULL, 0);
    int rc;
    do {
        unsigned char* dst = out && total < size ? out->data() + total : chunk;
        size_t room = out && total < size ? (size_t)(size - total) : sizeof chunk;
        if (room > (1u << 30))
            room = 1u << 30;
        s.next_out = dst;
        s.avail_out = (uInt)room;
        rc = inflate(&s, Z_NO_FLUSH);
        size_t got = room - s.avail_out;
        sum = crc32(sum, dst, (uInt)got);
        total += got;
        if (total > size)
            break;
    } while (rc == Z_OK);
    inflateEnd(&s);
    if (rc != Z_STREAM_END || s.avail_in != 0) {
        if (out)
            out->clear();
        return fail(total > size ? "size does not match the packed data" : "data does not unpack");
    }
    if (total != size || (uint32_t)sum != crc) {
        if (out)
            out->clear();
        return fail(total != size ? "size does not match the packed data" : "checksum does not match");
    }
    return true;
}
