/*
 * Digitized road files: the text form people write, the binary form the road library loads
 * (RoadDigFileToBin converts one into the other), the point reader of the binary form and the
 * header query.
 *
 * Binary layout, every number of more than one byte big-endian, written field by field:
 *   0 "DIGROAD\0" | 8 format version (2; 1 = older 368-byte header) | 9 1 | 10 GCS mode
 *   (0 FlatEarth, 1 GaussKrueger, 255 none) | 11 0 | 12 int32 header size 432 | 16 float start
 *   direction | 20, 24 float widths left, right | 28 int32 text columns | 32 record layout |
 *   33 version[8] | 41 name[32] | 73 text[256] | 329 LIC[32] | 361..367 0 | 368 3 float
 *   smoothing | 380 0 | 384 3 double GCS_FR0 | 408 3 double GCS_WGS84
 * then blocks: int32 tag; tag 0 is followed by an int32 count and that many records (x, y
 * doubles, then floats by layout: 1 z; 2 slope; 3 z slope; 4 and 5 two and four more), any
 * other tag stands alone; the converter ends with tag 5.
 *
 * The converter writes under a temporary name beside the target and renames it only when the
 * whole file was written, so a failed conversion leaves an existing binary as it was. Counts in
 * a binary come from outside: a negative one is refused, and arrays grow with the records
 * actually read, never by a count the file claims. Numbers that are not finite are refused in
 * both forms: in the text form with the file and line, in the binary form with the point.
 */
#include "road/files/roadDataFile.h"
#include "road/files/roadFilesInt.h"
#include "platform/Platform.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int HeaderSize = 432;
constexpr int OldHeaderSize = 368;
constexpr char Seps[] = " \t;\r\n";

struct FileCloser {
    void operator()(FILE* fp) const { fclose(fp); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

/* ---------------- Big-endian fields ---------------- */

void putU32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
void putU64(unsigned char* p, uint64_t v)
{
    putU32(p, static_cast<uint32_t>(v >> 32));
    putU32(p + 4, static_cast<uint32_t>(v));
}
void putI32(unsigned char* p, int32_t v) { putU32(p, static_cast<uint32_t>(v)); }
void putF32(unsigned char* p, float v)
{
    uint32_t u;
    memcpy(&u, &v, 4);
    putU32(p, u);
}
void putF64(unsigned char* p, double v)
{
    uint64_t u;
    memcpy(&u, &v, 8);
    putU64(p, u);
}
uint32_t getU32(const unsigned char* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
int32_t getI32(const unsigned char* p) { return static_cast<int32_t>(getU32(p)); }
float getF32(const unsigned char* p)
{
    const uint32_t u = getU32(p);
    float v;
    memcpy(&v, &u, 4);
    return v;
}
double getF64(const unsigned char* p)
{
    const uint64_t u = (uint64_t{getU32(p)} << 32) | getU32(p + 4);
    double v;
    memcpy(&v, &u, 8);
    return v;
}

/* Bytes of a record's floats after x and y by layout; -1 for an unknown layout. */
int extraBytes(int layout)
{
    static constexpr int Extra[] = {0, 4, 4, 8, 16, 24};
    return layout >= 0 && layout <= 5 ? Extra[layout] : -1;
}

/* ---------------- The text form ---------------- */

struct DigHeader {
    std::string Name, Version, Text, Lic;
    double StartDir = 0, Width[2] = {0, 0};
    double Smooth[3] = {-1, 0, 0};
    double Fr0[3] = {0, 0, 0}, Wgs84[3] = {0, 0, 0};
    int GCSMode = 255;
    int nCols = 0, Layout = 0;
};

void copyField(unsigned char* dst, size_t size, const std::string& s)
{
    const size_t n = std::min(s.size(), size - 1);
    memcpy(dst, s.data(), n);
}

void encodeHeader(const DigHeader& h, unsigned char out[HeaderSize])
{
    memset(out, 0, HeaderSize);
    memcpy(out, "DIGROAD", 8);
    out[8] = 2;
    out[9] = 1;
    out[10] = static_cast<unsigned char>(h.GCSMode);
    putI32(out + 12, HeaderSize);
    putF32(out + 16, static_cast<float>(h.StartDir));
    putF32(out + 20, static_cast<float>(h.Width[0]));
    putF32(out + 24, static_cast<float>(h.Width[1]));
    putI32(out + 28, h.nCols);
    out[32] = static_cast<unsigned char>(h.Layout);
    copyField(out + 33, 8, h.Version);
    copyField(out + 41, 32, h.Name);
    copyField(out + 73, 256, h.Text);
    copyField(out + 329, 32, h.Lic);
    for (int i = 0; i < 3; ++i) {
        putF32(out + 368 + 4 * i, static_cast<float>(h.Smooth[i]));
        putF64(out + 384 + 8 * i, h.Fr0[i]);
        putF64(out + 408 + 8 * i, h.Wgs84[i]);
    }
}

/* Where the text form is read, for the messages: the file's name (NULL when only the open file
 * is known) and the number of the current line. A non-finite number fails the conversion. */
struct TextPos {
    const char* File = nullptr;
    int Line = 0;
    bool Refused = false;
};

/* A number token; a non-finite one (nan, inf, beyond the range of double) is refused with the
 * file and the line, as the road files are. */
double number(TextPos& at, const char* token)
{
    if (!roadValueTextFinite(token)) {
        if (!at.Refused)
            fprintf(stderr, "ERROR: ASCII-DigFile%s%s%s, line %d: value '%s' is not a finite number\n",
                    at.File != nullptr ? " '" : "", at.File != nullptr ? at.File : "",
                    at.File != nullptr ? "'" : "", at.Line, token);
        at.Refused = true;
        return 0;
    }
    return atof(token);
}

/* n numbers from the tokens behind pos; false when fewer are there. */
bool readNumbers(TextPos& at, char** pos, double* out, int n)
{
    for (int i = 0; i < n; ++i) {
        char* t = roadStrTok(nullptr, Seps, pos);
        if (t == nullptr)
            return false;
        out[i] = number(at, t);
    }
    return true;
}

/* Applies one "#" header line; false when it ends the header reading (too few values). */
bool applyHeaderLine(TextPos& at, DigHeader& h, char* line)
{
    /* The key is the first token behind the line's first character. */
    char* k = line + 1 + strspn(line + 1, Seps);
    if (*k == '\0')
        return true;
    char* kEnd = k + strcspn(k, Seps);
    /* Rest of the line: behind the key and the one separator that ends it. */
    const std::string rest = *kEnd != '\0' ? std::string(kEnd + 1) : std::string();
    const std::string key(k, kEnd);
    char* pos = *kEnd != '\0' ? kEnd + 1 : nullptr;
    double v[3];
    if (key == "NAME")
        h.Name = rest;
    else if (key == "VERSION")
        h.Version = rest;
    else if (key == "LIC")
        h.Lic = rest;
    else if (key == "TXT")
        h.Text = h.Text.empty() ? rest : h.Text + "\n" + rest;
    else if (key == "STARTDIR" || key == "WIDTHLEFT" || key == "WIDTHRIGHT") {
        if (readNumbers(at, &pos, v, 1))
            (key == "STARTDIR" ? h.StartDir : h.Width[key == "WIDTHLEFT" ? 0 : 1]) = v[0];
    } else if (key == "SMOOTH" || key == "GCS_FR0" || key == "GCS_WGS84") {
        if (!readNumbers(at, &pos, v, 3))
            return false;
        double* dst = key == "SMOOTH" ? h.Smooth : key == "GCS_FR0" ? h.Fr0 : h.Wgs84;
        std::copy(v, v + 3, dst);
    } else if (key == "GCS_MODE") {
        char* name = roadStrTok(nullptr, Seps, &pos);
        if (name == nullptr)
            return false;
        const int m = roadGCSProjFromName(name);
        h.GCSMode = m == 2 ? 255 : m;
    }
    return true;
}

/* Column names behind ":": x, y, z, q or slope; the first other name ends the list. */
bool readColumns(char* line, DigHeader& h, int cols[4])
{
    for (int i = 0; i < 4; ++i)
        cols[i] = -1;
    char* pos = nullptr;
    int n = 0;
    for (char* t = roadStrTok(line, Seps, &pos); t != nullptr && n < 8;
         t = roadStrTok(nullptr, Seps, &pos), ++n) {
        int slot = strcmp(t, "x") == 0 ? 0 : strcmp(t, "y") == 0 ? 1 : strcmp(t, "z") == 0 ? 2
                 : strcmp(t, "q") == 0 || strcmp(t, "slope") == 0 ? 3 : -1;
        if (slot < 0)
            break;
        cols[slot] = n;
    }
    h.nCols = n;
    h.Layout = (cols[2] >= 0 ? 1 : 0) + (cols[3] >= 0 ? 2 : 0);
    return cols[0] >= 0 && cols[1] >= 0;
}

/* Splits a data line: false for a line without tokens or a "#" line. */
bool dataValues(TextPos& at, char* line, int nCols, double vals[8])
{
    char* pos = nullptr;
    char* t = roadStrTok(line, Seps, &pos);
    if (t == nullptr || t[0] == '#')
        return false;
    for (int c = 0; c < nCols && t != nullptr; ++c, t = roadStrTok(nullptr, Seps, &pos))
        vals[c] = number(at, t);
    return true;
}

bool writeAll(FILE* fp, const unsigned char* p, size_t n) { return fwrite(p, 1, n, fp) == n; }

/* Converts the open text file into out (positioned at 0); 0 or -1. file names the text file
 * in messages (NULL: unknown). */
int convert(FILE* in, FILE* out, float startDir, const float widths[2], const char* version,
            const char* name, const char* text, const char* lic, const char* file)
{
    DigHeader h;
    TextPos at;
    at.File = file;
    char line[1024];
    char* ended = nullptr;
    while (roadDigReadLine(in, line) != nullptr) {
        ++at.Line;
        const char* p = line + strspn(line, " \t");
        if (*p != '#' && *p != '\0') {
            ended = line;
            break;
        }
        if (line[0] == '#' && !applyHeaderLine(at, h, line))
            break;
    }
    if (at.Refused)
        return -1;
    auto given = [](const char* s) { return s != nullptr && s[0] != '\0'; };
    if (given(version))
        h.Version = version;
    if (given(name))
        h.Name = name;
    if (given(text))
        h.Text = text;
    if (given(lic))
        h.Lic = lic;
    if (startDir >= 0)
        h.StartDir = startDir;
    for (int i = 0; i < 2; ++i) {
        if (widths != nullptr && widths[i] >= 0)
            h.Width[i] = std::fabs(widths[i]);
    }
    if (ended == nullptr)
        return -1;
    char* colon = ended + strspn(ended, " \t");
    if (*colon != ':')
        return -1;
    int cols[4];
    if (!readColumns(colon + 1, h, cols))
        return -1;

    /* Counting reads every value too: a refused number stops the conversion before anything
     * is written. */
    const long dataStart = ftell(in);
    int32_t count = 0;
    double vals[8] = {};
    while (!at.Refused && roadDigReadLine(in, line) != nullptr) {
        ++at.Line;
        if (dataValues(at, line, h.nCols, vals) && count < INT32_MAX)
            ++count;
    }
    if (at.Refused || dataStart < 0 || fseek(in, dataStart, SEEK_SET) != 0)
        return -1;

    unsigned char hdr[HeaderSize];
    encodeHeader(h, hdr);
    unsigned char blk[8];
    putI32(blk, 0);
    putI32(blk + 4, count);
    if (!writeAll(out, hdr, HeaderSize) || !writeAll(out, blk, 8))
        return -1;
    int32_t written = 0;
    while (written < count && roadDigReadLine(in, line) != nullptr) {
        if (!dataValues(at, line, h.nCols, vals))
            continue;
        unsigned char rec[24];
        size_t n = 0;
        putF64(rec, vals[cols[0]]);
        putF64(rec + 8, vals[cols[1]]);
        n = 16;
        if (cols[2] >= 0) {
            putF32(rec + n, static_cast<float>(vals[cols[2]]));
            n += 4;
        }
        if (cols[3] >= 0) {
            putF32(rec + n, static_cast<float>(vals[cols[3]]));
            n += 4;
        }
        if (!writeAll(out, rec, n))
            return -1;
        ++written;
    }
    putI32(blk, 5);
    if (!writeAll(out, blk, 4))
        return -1;
    /* The header again at the start, as the format's writers always did. */
    if (fseek(out, 0, SEEK_SET) != 0 || !writeAll(out, hdr, HeaderSize))
        return -1;
    return 0;
}

int convertAndClose(FILE* in, FILE* out, float startDir, const float widths[2], const char* version,
                    const char* name, const char* text, const char* lic, const char* file)
{
    const int rv = convert(in, out, startDir, widths, version, name, text, lic, file);
    const bool closedIn = fclose(in) == 0;
    const bool closedOut = fclose(out) == 0;
    return rv == 0 && closedIn && closedOut ? 0 : -1;
}

/* Reads the fixed header: the header size and format version checked; -36 when refused. */
int readHeader(FILE* fp, unsigned char hdr[HeaderSize], int* version, int* size)
{
    const size_t got = fread(hdr, 1, HeaderSize, fp);
    if (got < static_cast<size_t>(OldHeaderSize) || memcmp(hdr, "DIGROAD", 8) != 0)
        return -36;
    *version = hdr[8];
    *size = getI32(hdr + 12);
    if (*version != 1 && *version != 2)
        return -36;
    if (*version == 2 && got < static_cast<size_t>(HeaderSize))
        return -36;
    if (*size == 428 || *size > HeaderSize)
        return -36;
    if (*version == 1 && fseek(fp, OldHeaderSize, SEEK_SET) != 0)
        return -36;
    return 0;
}

} // namespace

int roadGCSProjFromName(const char* name)
{
    if (name != nullptr && strcmp(name, "FlatEarth") == 0)
        return 0;
    if (name != nullptr && strcmp(name, "GaussKrueger") == 0)
        return 1;
    return 2;
}

char* roadDigReadLine(FILE* fp, char buf[1024])
{
    return roadReadLineN(fp, buf, 1024);
}

int roadDigFileRead(FILE* in, FILE* out, float startDir, const float widths[2],
                    const char* version, const char* name, const char* text, const char* lic)
{
    return convertAndClose(in, out, startDir, widths, version, name, text, lic, nullptr);
}

int RoadDigFileToBin(const char* textPath, const char* binPath, float startDir,
                     const float widths[2], const char* version, const char* name,
                     const char* text, const char* lic)
{
    FILE* in = textPath != nullptr ? Plat_OpenRegular(textPath, PLAT_INPUT_FILE_MAX, nullptr) : nullptr;
    if (in == nullptr) {
        fputs("ERROR: Opening ASCII-DigFile for reading\n", stderr);
        return -32;
    }
    /* A temporary file beside the target: a failed conversion must not touch an existing
     * binary. */
    std::string tmp = binPath != nullptr ? std::string(binPath) + ".XXXXXX" : std::string();
    const int fd = binPath != nullptr ? mkstemp(tmp.data()) : -1;
    FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (out == nullptr) {
        if (fd >= 0) {
            close(fd);
            unlink(tmp.c_str());
        }
        fclose(in);
        fputs("ERROR: Opening File for binary writing\n", stderr);
        return -32;
    }
    if (convertAndClose(in, out, startDir, widths, version, name, text, lic, textPath) != 0 ||
        rename(tmp.c_str(), binPath) != 0) {
        unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

int roadDigFileReadBin(tRoad* road, FILE* fp, tRoadDataFile* df)
{
    unsigned char hdr[HeaderSize];
    int version = 0, size = 0;
    if (readHeader(fp, hdr, &version, &size) != 0)
        return -36;
    const int layout = hdr[32];
    const int extra = extraBytes(layout);
    if (extra < 0)
        return -36;
    const bool hasZ = layout == 1 || layout >= 3;
    const bool hasQ = layout >= 2;

    const double minDist2 = road->MinDist * road->MinDist;
    double minD2 = 1e9, dropZ = 0, dropQ = 0;
    bool dropped = false, lastDropped = false;
    double dropPt[2] = {0, 0};
    std::vector<std::array<double, 2>> pts;
    unsigned char rec[16 + 24];
    unsigned char word[4];
    int nRecords = 0;   /* counted from 1 in the messages */
    bool done = false;
    while (!done && fread(word, 1, 4, fp) == 4) {
        if (getI32(word) != 0)
            continue;   /* any other tag stands alone */
        if (fread(word, 1, 4, fp) != 4)
            break;
        const int32_t count = getI32(word);
        if (count < 0)
            return -36;
        for (int32_t i = 0; i < count; ++i) {
            if (fread(rec, 1, static_cast<size_t>(16 + extra), fp) != static_cast<size_t>(16 + extra)) {
                done = true;   /* a block cut short ends the reading */
                break;
            }
            nRecords += nRecords < INT32_MAX ? 1 : 0;
            const double x = getF64(rec), y = getF64(rec + 8);
            const double z = hasZ ? getF32(rec + 16) : 0.0;
            const double q = hasQ ? getF32(rec + (layout == 2 ? 16 : 20)) : 0.0;
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(q)) {
                roadMsgAdd(road, -36, ROAD_MSG_ERR,
                           "Reading ext. file - dig. point %d is not finite (x %g, y %g, z %g, slope %g)",
                           nRecords, x, y, z, q);
                return -36;
            }
            if (pts.empty()) {
                df->Origin[0] = x;
                df->Origin[1] = y;
                df->Origin[2] = z;
            }
            const std::array<double, 2> p = {x - df->Origin[0], y - df->Origin[1]};
            if (!pts.empty()) {
                const double dx = p[0] - pts.back()[0], dy = p[1] - pts.back()[1];
                const double d2 = dx * dx + dy * dy;
                if (d2 < minDist2) {
                    dropped = lastDropped = true;
                    minD2 = std::min(minD2, d2);
                    dropPt[0] = p[0];
                    dropPt[1] = p[1];
                    dropZ = z;
                    dropQ = q;
                    continue;
                }
            }
            lastDropped = false;
            const int idx = static_cast<int>(pts.size());
            if (idx == INT32_MAX - 1)
                return -36;
            pts.push_back(p);
            if ((hasZ && roadDataChannelAdd(road, &df->Height, idx, z) != 0) ||
                (hasQ && roadDataChannelAdd(road, &df->Slope, idx, q) != 0))
                return -36;
        }
    }
    if (dropped) {
        if (lastDropped) {
            const int idx = static_cast<int>(pts.size());
            pts.push_back({dropPt[0], dropPt[1]});
            if ((hasZ && roadDataChannelAdd(road, &df->Height, idx, dropZ) != 0) ||
                (hasQ && roadDataChannelAdd(road, &df->Slope, idx, dropQ) != 0))
                return -36;
        }
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Reading ext. file - number of dig. points reduced (detected min. dist %fm, "
                   "allowed %fm)",
                   std::sqrt(minD2), road->MinDist);
    }
    if (!pts.empty()) {
        df->Points = static_cast<double(*)[2]>(roadMalloc(static_cast<int>(pts.size()), 16));
        if (df->Points == nullptr)
            return -36;
        memcpy(df->Points, pts.data(), pts.size() * 16);
        df->n = static_cast<int32_t>(pts.size());
    }
    return 0;
}

int RoadDigFileGetInfo(const char* path, tRoadDigFileInfo* info)
{
    if (info == nullptr)
        return -32;
    *info = tRoadDigFileInfo{};
    FilePtr fp(path != nullptr ? Plat_OpenRegular(path, PLAT_INPUT_FILE_MAX, nullptr) : nullptr);
    if (!fp)
        return -32;
    unsigned char hdr[HeaderSize];
    int version = 0, size = 0;
    if (readHeader(fp.get(), hdr, &version, &size) != 0)
        return -36;
    unsigned char blk[8] = {};
    if (fread(blk, 1, 8, fp.get()) != 8)
        memset(blk, 0, sizeof blk);
    auto cstr = [](char* dst, const unsigned char* src, size_t max) {
        size_t n = 0;
        while (n < max && src[n] != 0)
            ++n;
        memcpy(dst, src, n);
        dst[n] = '\0';
    };
    cstr(info->Name, hdr + 41, 31);
    cstr(info->Version, hdr + 33, 7);
    cstr(info->Text, hdr + 73, 255);
    info->Width[0] = getF32(hdr + 20);
    info->Width[1] = getF32(hdr + 24);
    info->StartDir = getF32(hdr + 16);
    info->nPoints = getI32(blk) == 0 ? getI32(blk + 4) : 0;
    if (size == HeaderSize && version == 2) {
        info->GCSMode = static_cast<signed char>(hdr[10]);
        for (int i = 0; i < 3; ++i) {
            info->Smooth[i] = getF32(hdr + 368 + 4 * i);
            info->GCS_Fr0[i] = getF64(hdr + 384 + 8 * i);
            info->GCS_WGS84[i] = getF64(hdr + 408 + 8 * i);
        }
    } else {
        info->GCSMode = -1;
        info->Smooth[0] = -1;
    }
    return 0;
}
