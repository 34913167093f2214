/*
 * MDF 4.10 writer (see Mdf.h for the file life). Every block is assembled in memory field by
 * field, little-endian, and appended at the 8-byte aligned end of the file; later changes are
 * 8-byte patches of single fields (links, counters, the identification).
 *
 * The file is written with pwrite on a plain descriptor: nothing waits in a user-space buffer,
 * so what a killed process leaves is exactly what was written, and a failed append can be cut
 * off again without a buffer trying to write it later.
 */
#include "quantities/Mdf.h"
#include "quantities/MdfInt.h"

#include "core/Core.h"
#include "platform/Platform.h"
#include "quantities/DDict.h"

#include <mxml.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

size_t mdfChunkBytes = MDF_CHUNK_BYTES;

namespace {

const tMdfA2LAdapter* a2lAdapter = nullptr;

/* ---------------- fields ---------------- */

void put8(uint8_t* p, unsigned v) { p[0] = (uint8_t)v; }
void put16(uint8_t* p, unsigned v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}
void putReal(uint8_t* p, double v)
{
    uint64_t u;
    memcpy(&u, &v, 8);
    put64(p, u);
}

int64_t align8(int64_t v) { return (v + 7) & ~int64_t(7); }

/* Blocks assembled in memory before they are appended in one piece at file position Base. */
class Blocks {
public:
    explicit Blocks(int64_t base) : Base(base) {}

    /* A zero-filled block; its file position. */
    int64_t add(const char* id, int nLinks, size_t dataLen)
    {
        Buf.resize((size_t)align8((int64_t)Buf.size()), 0);
        int64_t pos = Base + (int64_t)Buf.size();
        size_t len = 24 + 8 * (size_t)nLinks + dataLen;
        size_t at = Buf.size();
        Buf.resize(at + len, 0);
        memcpy(&Buf[at], id, 4);
        put64(&Buf[at + 8], len);
        put64(&Buf[at + 16], (uint64_t)nLinks);
        return pos;
    }
    /* A TX or MD block of zero-terminated text padded to 8 bytes; 0 for no text. */
    int64_t addText(const char* id, const char* text)
    {
        if (!text || !*text)
            return 0;
        size_t n = strlen(text);
        int64_t pos = add(id, 0, (size_t)align8((int64_t)n + 1));
        memcpy(data(pos), text, n);
        return pos;
    }
    uint8_t* data(int64_t pos)
    {
        size_t at = (size_t)(pos - Base);
        return &Buf[at + 24 + 8 * (size_t)Buf[at + 16]];   /* the header's link count (< 256 here) */
    }
    void link(int64_t pos, int idx, int64_t target) { put64(&Buf[(size_t)(pos - Base) + 24 + 8 * (size_t)idx], (uint64_t)target); }

    int64_t Base;
    std::vector<uint8_t> Buf;
};

/* Block layouts: link counts and data sizes. */
enum { HD_LINKS = 6, HD_DATA = 32, FH_LINKS = 2, FH_DATA = 16, DG_LINKS = 4, DG_DATA = 8, CG_LINKS = 6,
       CG_DATA = 32, CN_LINKS = 8, CN_DATA = 72, SI_LINKS = 3, SI_DATA = 8, CC_LINKS = 4, HL_DATA = 8 };
constexpr int64_t ID_SIZE = 64;
constexpr int64_t HD_POS = ID_SIZE;
constexpr uint16_t UNFIN_CYCLE_COUNTERS = 1;

int64_t linkPos(int64_t block, int idx) { return block + 24 + 8 * idx; }
int64_t dataPos(int64_t block, int nLinks, int off) { return block + 24 + 8 * nLinks + off; }

uint64_t nowNs(double wall) { return wall > 0 ? (uint64_t)llround(wall * 1e9) : 0; }

} // namespace

struct tMdfStream {
    struct Chan {
        tMdfChannel D;
        std::string Name, Unit, Comment;
    };
    tMdfWriter* W = nullptr;
    int DataBytes = 0, InvalBytes = 0, Flags = 0;
    std::vector<Chan> Chans;
    bool HasSource = false;
    std::string SrcName, SrcPath, SrcComment;
    int SrcType = 0, BusType = 0;
    bool Frozen = false, Closed = false;
    int64_t DgPos = 0, CgPos = 0, MasterPos = 0;
    int MasterIdx = -1;
    int64_t NextLink = 0;         /* the dl_dl_next of the last DL */
    int nBlocks = 0;
    int64_t FirstBlock = 0;
    uint64_t FirstBlockLen = 0;
    std::vector<uint8_t> Buf;     /* records not yet in a block */
    std::vector<uint8_t> Work;    /* transposition and deflate */
    uint64_t Cycles = 0, Bytes = 0;   /* linked records and their bytes */
    double First = 0, Last = 0;   /* master values of the first and last linked record */
    bool HasEnd = false;
    double End = 0;               /* mdf_StreamSetEndValue */

    int recSize() const { return DataBytes + InvalBytes; }
};

struct tMdfWriter {
    int Fd = -1;
    std::string Path;
    int Err = 0;                  /* errno of the first failure; from then on nothing is appended */
    bool Broken = false;          /* a write in place failed: the file is left as it is */
    int64_t End = 0;              /* bytes in the file */
    int64_t DgLink = 0;           /* the link the next DG goes into */
    double TOpen = 0;             /* SysGetTime at the open */
    std::vector<std::unique_ptr<tMdfStream>> Streams;
};

namespace {

int fail(tMdfWriter* w, int err)
{
    if (!w->Err)
        w->Err = err ? err : EIO;
    errno = w->Err;
    return -1;
}

/* Writes in place or at the end. After the first failure only writes within the file are
 * taken (the finishing patches); a failed write in place leaves the file alone from then on. */
int writeAt(tMdfWriter* w, int64_t pos, const void* p, size_t n)
{
    bool inPlace = pos + (int64_t)n <= w->End;
    if (w->Broken || (w->Err && !inPlace))
        return fail(w, w->Err);
    const uint8_t* b = static_cast<const uint8_t*>(p);
    size_t done = 0;
    while (done < n) {
        ssize_t k = pwrite(w->Fd, b + done, n - done, (off_t)(pos + (int64_t)done));
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0) {
            int err = k < 0 ? errno : ENOSPC;
            if (inPlace)
                w->Broken = true;
            return fail(w, err);
        }
        done += (size_t)k;
    }
    if (pos + (int64_t)n > w->End)
        w->End = pos + (int64_t)n;
    return 0;
}

int patch64(tMdfWriter* w, int64_t pos, uint64_t v)
{
    uint8_t b[8];
    put64(b, v);
    return writeAt(w, pos, b, 8);
}

/* fsync; a file that may not be on disk as written is not declared finished. */
int syncFile(tMdfWriter* w)
{
    int e = Plat_FSync(w->Fd);
    if (!e)
        return 0;
    w->Broken = true;
    return fail(w, e);
}

/* Appends assembled blocks at the aligned end of the file (zero padding in between). When they
 * do not fit, the file is cut back to where it ended, so no torn block takes space and nothing
 * linked changes. */
int appendBlocks(tMdfWriter* w, const Blocks& b)
{
    static const uint8_t zeros[8] = {};
    int64_t end = w->End;
    if ((b.Base > end && writeAt(w, end, zeros, (size_t)(b.Base - end)) != 0) ||
        writeAt(w, b.Base, b.Buf.data(), b.Buf.size()) != 0) {
        int err = w->Err;
        if (!w->Broken && ftruncate(w->Fd, (off_t)end) != 0)
            w->Broken = true;
        w->End = end;
        errno = err;
        return -1;
    }
    return 0;
}

std::string fhComment(const char* toolId, const char* toolVersion)
{
    mxmlSetWrapMargin(0);
    mxml_node_t* xml = mxmlNewXML("1.0");
    mxml_node_t* fh = mxmlNewElement(xml, "FHcomment");
    mxmlElementSetAttr(fh, "xmlns", "http://www.asam.net/mdf/v4");
    mxmlNewText(mxmlNewElement(fh, "TX"), 0, "File created");
    mxmlNewText(mxmlNewElement(fh, "tool_id"), 0, toolId && *toolId ? toolId : "Kestrion");
    mxmlNewText(mxmlNewElement(fh, "tool_vendor"), 0, "Kestrion");
    mxmlNewText(mxmlNewElement(fh, "tool_version"), 0, toolVersion && *toolVersion ? toolVersion : "-");
    char* s = mxmlSaveAllocString(xml, MXML_NO_CALLBACK);
    mxmlDelete(xml);
    std::string out = s ? s : "";
    free(s);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

int writeIdent(tMdfWriter* w, bool finished)
{
    uint8_t id[ID_SIZE] = {};
    memcpy(id, finished ? "MDF     " : "UnFinMF ", 8);
    memcpy(id + 8, "4.10    ", 8);
    memcpy(id + 16, "Kestrion", 8);
    put16(id + 28, 410);
    put16(id + 60, finished ? 0 : UNFIN_CYCLE_COUNTERS);
    return writeAt(w, 0, id, sizeof id);
}

int chanBits(const tMdfChannel& c) { return c.BitOffset + (int)c.BitCount; }

/* The raw value of a channel in a record, as a double. */
double readRaw(const tMdfChannel& c, const uint8_t* rec)
{
    uint64_t u = 0;
    int nBytes = (chanBits(c) + 7) / 8;
    for (int i = 0; i < nBytes && i < 8; i++)
        u |= (uint64_t)rec[c.ByteOffset + i] << (8 * i);
    u >>= c.BitOffset;
    if (c.BitCount < 64)
        u &= (uint64_t(1) << c.BitCount) - 1;
    if (c.DataType == MDF_DT_REAL_LE) {
        if (c.BitCount == 32) {
            float f;
            uint32_t v = (uint32_t)u;
            memcpy(&f, &v, 4);
            return f;
        }
        double d;
        memcpy(&d, &u, 8);
        return d;
    }
    if (c.DataType == MDF_DT_INT_LE && c.BitCount < 64 && (u >> (c.BitCount - 1)) & 1)
        return (double)(int64_t)(u | ~((uint64_t(1) << c.BitCount) - 1));
    if (c.DataType == MDF_DT_INT_LE)
        return (double)(int64_t)u;
    return (double)u;
}

/* Writes the stream's descriptive blocks and links its DG into the HD's chain. */
int freeze(tMdfStream* s)
{
    tMdfWriter* w = s->W;
    if (s->Frozen)
        return 0;
    for (const auto& c : s->Chans) {
        if (c.D.BitCount == 0 || c.D.BitOffset < 0 || c.D.BitOffset > 7 ||
            (int64_t)c.D.ByteOffset * 8 + chanBits(c.D) > (int64_t)s->DataBytes * 8)
            return fail(w, EINVAL);
    }
    Blocks b(align8(w->End));
    int64_t dg = b.add("##DG", DG_LINKS, DG_DATA);
    int64_t cg = b.add("##CG", CG_LINKS, CG_DATA);
    b.link(dg, 1, cg);
    uint8_t* d = b.data(cg);
    put32(d + 24, (uint32_t)s->DataBytes);
    put32(d + 28, (uint32_t)s->InvalBytes);
    if (s->HasSource) {
        int64_t si = b.add("##SI", SI_LINKS, SI_DATA);
        b.link(si, 0, b.addText("##TX", s->SrcName.c_str()));
        b.link(si, 1, b.addText("##TX", s->SrcPath.c_str()));
        b.link(si, 2, b.addText("##TX", s->SrcComment.c_str()));
        put8(b.data(si), (unsigned)s->SrcType);
        put8(b.data(si) + 1, (unsigned)s->BusType);
        b.link(cg, 3, si);
    }
    int64_t prev = 0;
    for (size_t i = 0; i < s->Chans.size(); i++) {
        const tMdfChannel& c = s->Chans[i].D;
        int64_t cn = b.add("##CN", CN_LINKS, CN_DATA);
        if (prev)
            b.link(prev, 0, cn);
        else
            b.link(cg, 1, cn);
        prev = cn;
        b.link(cn, 2, b.addText("##TX", s->Chans[i].Name.c_str()));
        b.link(cn, 6, b.addText("##TX", s->Chans[i].Unit.c_str()));
        b.link(cn, 7, b.addText("##TX", s->Chans[i].Comment.c_str()));
        if (c.Linear) {
            int64_t cc = b.add("##CC", CC_LINKS, 24 + 16);
            uint8_t* v = b.data(cc);
            put8(v, 1);            /* linear */
            put16(v + 6, 2);       /* two values: offset, factor */
            putReal(v + 24, c.Offset);
            putReal(v + 32, c.Factor);
            b.link(cn, 4, cc);
        }
        uint8_t* v = b.data(cn);
        put8(v, (unsigned)c.ChType);
        put8(v + 1, (unsigned)c.SyncType);
        put8(v + 2, (unsigned)c.DataType);
        put8(v + 3, (unsigned)c.BitOffset);
        put32(v + 4, c.ByteOffset);
        put32(v + 8, c.BitCount);
        put32(v + 12, c.Flags);
        if (c.ChType == MDF_CH_MASTER && s->MasterIdx < 0) {
            s->MasterIdx = (int)i;
            s->MasterPos = cn;
        }
    }
    /* the descriptions first, then the one link that makes them reachable */
    if (appendBlocks(w, b) != 0)
        return -1;
    if (patch64(w, w->DgLink, (uint64_t)dg) != 0)
        return -1;
    w->DgLink = linkPos(dg, 0);
    s->DgPos = dg;
    s->CgPos = cg;
    s->Frozen = true;
    return 0;
}

/* Transposes n records of m bytes into out (the bytes of each record position together). */
void transpose(const uint8_t* in, size_t len, size_t m, uint8_t* out)
{
    size_t n = len / m;
    for (size_t col = 0; col < m; col++)
        for (size_t row = 0; row < n; row++)
            out[col * n + row] = in[row * m + col];
    memcpy(out + n * m, in + n * m, len - n * m);
}

/* Writes len bytes of whole records as one data block and makes it reachable: the block is
 * complete in the file before the one link that reaches it is written, then the cycle count
 * follows. */
int linkBlock(tMdfStream* s, const uint8_t* recs, size_t len)
{
    tMdfWriter* w = s->W;
    Blocks b(align8(w->End));
    int64_t blk;
    if (s->Flags & MDF_ZIP) {
        const uint8_t* src = recs;
        uLongf zlen = compressBound((uLong)len);
        bool tr = (s->Flags & MDF_TRANSPOSE) != 0;
        s->Work.resize((tr ? len : 0) + zlen);
        if (tr) {
            transpose(recs, len, (size_t)s->recSize(), s->Work.data());
            src = s->Work.data();
        }
        uint8_t* z = s->Work.data() + (tr ? len : 0);
        if (compress2(z, &zlen, src, (uLong)len, Z_DEFAULT_COMPRESSION) != Z_OK)
            return fail(w, ENOMEM);
        blk = b.add("##DZ", 0, 24 + zlen);
        uint8_t* d = b.data(blk);
        memcpy(d, "DT", 2);
        put8(d + 2, tr ? 1 : 0);
        put32(d + 4, tr ? (uint32_t)s->recSize() : 0);
        put64(d + 8, len);
        put64(d + 16, zlen);
        memcpy(d + 24, z, zlen);
    } else {
        blk = b.add("##DT", 0, len);
        memcpy(b.data(blk), recs, len);
    }

    int64_t target = blk, at = linkPos(s->DgPos, 2);
    int64_t nextLink = s->NextLink;
    if (s->nBlocks == 1) {
        int64_t dl = b.add("##DL", 3, 8 + 16);
        b.link(dl, 1, s->FirstBlock);
        b.link(dl, 2, blk);
        put32(b.data(dl) + 4, 2);
        put64(b.data(dl) + 16, s->FirstBlockLen);
        nextLink = linkPos(dl, 0);
        target = dl;
        if (s->Flags & MDF_ZIP) {
            int64_t hl = b.add("##HL", 1, HL_DATA);
            b.link(hl, 0, dl);
            put8(b.data(hl) + 2, (s->Flags & MDF_TRANSPOSE) ? 1 : 0);
            target = hl;
        }
    } else if (s->nBlocks > 1) {
        int64_t dl = b.add("##DL", 2, 8 + 8);
        b.link(dl, 1, blk);
        put32(b.data(dl) + 4, 1);
        put64(b.data(dl) + 8, s->Bytes);
        at = s->NextLink;
        nextLink = linkPos(dl, 0);
        target = dl;
    }
    const tMdfChannel* master = s->MasterIdx >= 0 ? &s->Chans[(size_t)s->MasterIdx].D : nullptr;
    double first = master ? readRaw(*master, recs) : 0;
    double last = master ? readRaw(*master, recs + len - (size_t)s->recSize()) : 0;
    if (appendBlocks(w, b) != 0 || patch64(w, at, (uint64_t)target) != 0)
        return -1;
    s->NextLink = nextLink;
    if (s->nBlocks == 0) {
        s->FirstBlock = blk;
        s->FirstBlockLen = len;
        s->First = first;
    }
    s->Last = last;
    s->nBlocks++;
    s->Cycles += len / (size_t)s->recSize();
    s->Bytes += len;
    return patch64(w, dataPos(s->CgPos, CG_LINKS, 8), s->Cycles);
}

bool noSpace(int err) { return err == ENOSPC || err == EFBIG || err == EDQUOT; }

/* Links records as data blocks. A block the disk cannot hold was cut off again; it is split in
 * halves, and those that do not fit in turn, so the disk is filled up to less than a record
 * and a few block headers instead of losing a whole block (up to MDF_CHUNK_BYTES) at once.
 * Only the first failure of the file splits: after it nothing more is appended. */
int linkRecords(tMdfStream* s, const uint8_t* recs, size_t len)
{
    tMdfWriter* w = s->W;
    bool failedBefore = w->Err != 0;
    if (linkBlock(s, recs, len) == 0)
        return 0;
    size_t rec = (size_t)s->recSize();
    if (failedBefore || w->Broken || !noSpace(w->Err) || len <= rec)
        return -1;
    w->Err = 0;
    size_t half = len / rec / 2 * rec;
    if (linkRecords(s, recs, half) != 0 || linkRecords(s, recs + half, len - half) != 0)
        return -1;
    return 0;
}

/* The buffered records become linked data blocks. */
int flushChunk(tMdfStream* s)
{
    if (s->Buf.empty())
        return 0;
    if (!s->Frozen && freeze(s) != 0) {
        s->Buf.clear();
        return -1;
    }
    /* the records leave the buffer whether or not they reach the file: a failure stops the file */
    int rv = linkRecords(s, s->Buf.data(), s->Buf.size());
    s->Buf.clear();
    return rv;
}

int addChannelFromA2L(void* ctx, const tA2LMeasurement* m, const tA2LCompuMethod* cm);

struct ListCtx {
    tMdfStream* S;
    int64_t     Base;
    int         Rv;
};

} // namespace

/* ---------------- the interface ---------------- */

void mdf_SetA2LAdapter(const tMdfA2LAdapter* adapter)
{
    a2lAdapter = adapter;
}

int mdf_ChannelForType(tMdfChannel* ch, const char* name, const char* unit, int ddictType, uint32_t offset)
{
    static const struct {
        int DT, Bits;
    } map[DDT_nTypes] = {
        {MDF_DT_REAL_LE, 64}, {MDF_DT_REAL_LE, 32}, {MDF_DT_INT_LE, 64}, {MDF_DT_UINT_LE, 64},
        {-1, 0},              {-1, 0},              {MDF_DT_INT_LE, 32}, {MDF_DT_UINT_LE, 32},
        {MDF_DT_INT_LE, 16},  {MDF_DT_UINT_LE, 16}, {MDF_DT_INT_LE, 8},  {MDF_DT_UINT_LE, 8},
    };
    if (!ch || ddictType < 0 || ddictType >= DDT_nTypes || map[ddictType].DT < 0)
        return -1;
    *ch = tMdfChannel{};
    ch->Name = name;
    ch->Unit = unit;
    ch->DataType = map[ddictType].DT;
    ch->BitCount = (uint32_t)map[ddictType].Bits;
    ch->ByteOffset = offset;
    return 0;
}

tMdfWriter* mdf_Create(void)
{
    return new (std::nothrow) tMdfWriter();
}

const char* mdf_GetFileExt(const char* version)
{
    return !version || !*version || strncmp(version, "4.", 2) == 0 ? ".mf4" : ".mdf";
}

int mdf_FileOpen(tMdfWriter* w, const char* path, const char* toolId, const char* toolVersion)
{
    if (!w || !path || !*path || w->Fd >= 0) {
        errno = EINVAL;
        return -1;
    }
    errno = 0;
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    *w = tMdfWriter();
    w->Fd = fd;
    w->Path = path;
    w->TOpen = SysGetTime();
    uint64_t t = nowNs(SysGetTime1970());

    Blocks b(HD_POS);
    int64_t hd = b.add("##HD", HD_LINKS, HD_DATA);
    int64_t fh = b.add("##FH", FH_LINKS, FH_DATA);
    std::string xml = fhComment(toolId, toolVersion);
    b.link(fh, 1, b.addText("##MD", xml.c_str()));
    b.link(hd, 1, fh);
    put64(b.data(hd), t);
    put64(b.data(fh), t);
    w->DgLink = linkPos(hd, 0);
    if (writeIdent(w, false) != 0 || appendBlocks(w, b) != 0) {
        /* a file without its header is no MDF file: it goes */
        int err = errno;
        close(w->Fd);
        w->Fd = -1;
        Plat_Remove(path);
        errno = err;
        return -1;
    }
    return 0;
}

tMdfStream* mdf_StreamOpen(tMdfWriter* w, int dataBytes, int invalBytes, int flags)
{
    if (!w || w->Fd < 0 || dataBytes < 0 || invalBytes < 0) {
        errno = EINVAL;
        return nullptr;
    }
    auto s = std::make_unique<tMdfStream>();
    s->W = w;
    s->DataBytes = dataBytes;
    s->InvalBytes = invalBytes;
    s->Flags = flags & (MDF_ZIP | MDF_TRANSPOSE);
    w->Streams.push_back(std::move(s));
    return w->Streams.back().get();
}

int mdf_StreamCfgRecordSize(tMdfStream* s, int dataBytes, int invalBytes)
{
    if (!s || s->Frozen || s->Closed || dataBytes < 0 || invalBytes < 0)
        return -1;
    s->DataBytes = dataBytes;
    s->InvalBytes = invalBytes;
    return 0;
}

int mdf_StreamCfgSource(tMdfStream* s, const char* name, const char* path, const char* comment, int srcType,
                        int busType)
{
    if (!s || s->Frozen || s->Closed)
        return -1;
    s->HasSource = true;
    s->SrcName = name ? name : "";
    s->SrcPath = path ? path : "";
    s->SrcComment = comment ? comment : "";
    s->SrcType = srcType;
    s->BusType = busType;
    return 0;
}

int mdf_StreamAddChannelDesc(tMdfStream* s, const tMdfChannel* ch)
{
    if (!s || !ch || !ch->Name || s->Frozen || s->Closed)
        return -1;
    tMdfStream::Chan c;
    c.D = *ch;
    c.Name = ch->Name;
    c.Unit = ch->Unit ? ch->Unit : "";
    c.Comment = ch->Comment ? ch->Comment : "";
    s->Chans.push_back(std::move(c));
    return 0;
}

int mdf_StreamAddChannel(tMdfStream* s, const tA2LMeasurement* m, const tA2LCompuMethod* cm, int64_t base,
                         int chType, int syncType, int flags)
{
    tMdfChannel d{};
    if (!s || !m || !a2lAdapter || !a2lAdapter->Describe || a2lAdapter->Describe(m, cm, base, &d) != 0)
        return -1;
    d.ChType = chType;
    d.SyncType = syncType;
    d.Flags |= (uint32_t)flags;
    return mdf_StreamAddChannelDesc(s, &d);
}

namespace {
int addChannelFromA2L(void* ctx, const tA2LMeasurement* m, const tA2LCompuMethod* cm)
{
    auto* c = static_cast<ListCtx*>(ctx);
    if (mdf_StreamAddChannel(c->S, m, cm, c->Base, MDF_CH_VALUE, MDF_SYNC_NONE, 0) != 0)
        c->Rv = -1;
    return 0;
}
} // namespace

int mdf_StreamAddChannelList(tMdfStream* s, const tA2LProject* p, uint32_t first, uint32_t end, int64_t base,
                             int ext)
{
    if (!s || !p || !a2lAdapter || !a2lAdapter->ForEach)
        return -1;
    ListCtx ctx{s, base, 0};
    if (a2lAdapter->ForEach(p, first, end, ext, addChannelFromA2L, &ctx) != 0)
        return -1;
    return ctx.Rv;
}

int mdf_StreamSetEndValue(tMdfStream* s, double value)
{
    if (!s || s->Closed)
        return -1;
    s->HasEnd = true;
    s->End = value;
    return 0;
}

int mdf_StreamCfgComplete(tMdfStream* s)
{
    if (!s || s->Closed)
        return -1;
    return freeze(s);
}

int mdf_StreamWrite(tMdfStream* s, const void* records, int recLen, int count)
{
    if (!s || s->Closed || !records || count < 0 || recLen != s->recSize() || recLen <= 0) {
        errno = EINVAL;
        return -1;
    }
    tMdfWriter* w = s->W;
    if (w->Err || (!s->Frozen && freeze(s) != 0))
        return fail(w, w->Err);
    const uint8_t* p = static_cast<const uint8_t*>(records);
    size_t len = (size_t)recLen * (size_t)count;
    size_t chunk = mdfChunkBytes / (size_t)recLen * (size_t)recLen;
    if (chunk == 0)
        chunk = (size_t)recLen;
    while (len > 0) {
        size_t n = chunk - s->Buf.size();
        if (n > len)
            n = len;
        s->Buf.insert(s->Buf.end(), p, p + n);
        p += n;
        len -= n;
        if (s->Buf.size() >= chunk && flushChunk(s) != 0)
            return -1;
    }
    return count;
}

int mdf_StreamFlush(tMdfStream* s)
{
    if (!s || s->Closed)
        return -1;
    return flushChunk(s);
}

int mdf_FileFlush(tMdfWriter* w)
{
    if (!w || w->Fd < 0) {
        errno = EINVAL;
        return -1;
    }
    int rv = 0;
    for (auto& s : w->Streams)
        if (!s->Closed && flushChunk(s.get()) != 0)
            rv = -1;
    return rv;
}

int mdf_StreamClose(tMdfStream* s)
{
    if (!s || s->Closed)
        return -1;
    tMdfWriter* w = s->W;
    int rv = 0;
    if ((!s->Frozen && freeze(s) != 0) || flushChunk(s) != 0)
        rv = -1;
    /* the value range of what is linked: a patch in place, so a file whose last block did not
     * fit gets it as well */
    if (s->Frozen && s->MasterIdx >= 0 && (s->Cycles > 0 || s->HasEnd) &&
        !s->Chans[(size_t)s->MasterIdx].D.Linear) {
        uint8_t v[16];
        const tMdfChannel& c = s->Chans[(size_t)s->MasterIdx].D;
        /* cn_flags (value range valid), then the range after cn_inval_bit_pos .. attachment count */
        put32(v, c.Flags | 8u);
        if (writeAt(w, dataPos(s->MasterPos, CN_LINKS, 12), v, 4) != 0)
            rv = -1;
        putReal(v, s->Cycles > 0 ? s->First : s->End);
        putReal(v + 8, s->HasEnd ? s->End : s->Last);
        if (writeAt(w, dataPos(s->MasterPos, CN_LINKS, 24), v, 16) != 0)
            rv = -1;
    }
    s->Closed = true;
    s->Buf = {};
    s->Work = {};
    return rv;
}

int mdf_FileCloseAtAppTime(tMdfWriter* w, double t0)
{
    if (!w || w->Fd < 0) {
        errno = EINVAL;
        return -1;
    }
    int rv = 0;
    for (auto& s : w->Streams)
        if (!s->Closed && mdf_StreamClose(s.get()) != 0)
            rv = -1;
    /* Everything that failed was cut back, so unless a patch in place failed the file is whole
     * up to its last link and is finished: start time, then (after the rest is on disk) the
     * identification. The cycle counters were kept current block by block. */
    double wall = SysGetTime1970() - (SysGetTime() - t0);
    if (patch64(w, dataPos(HD_POS, HD_LINKS, 0), nowNs(wall)) != 0)
        rv = -1;
    if (!w->Broken && syncFile(w) == 0 && writeIdent(w, true) == 0)
        syncFile(w);
    if (w->Broken)
        rv = -1;
    if (close(w->Fd) != 0)
        rv = fail(w, errno);
    int err = w->Err;
    w->Fd = -1;
    w->Streams.clear();
    w->Err = 0;
    w->Broken = false;
    w->End = 0;
    if (rv != 0 || err) {
        errno = err ? err : EIO;
        return -1;
    }
    return 0;
}

void mdf_Delete(tMdfWriter* w)
{
    if (!w)
        return;
    if (w->Fd >= 0)
        mdf_FileCloseAtAppTime(w, w->TOpen);
    delete w;
}
