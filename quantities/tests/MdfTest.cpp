// The MDF 4.10 writer, checked against an independent block walker and a hand-assembled file.
#include "quantities/Mdf.h"
#include "quantities/MdfInt.h"
#include "core/Core.h"
#include "quantities/DDict.h"
#include "quantities/tests/MdfWalker.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/* Little-endian fields, written the way the published tables list them. */
struct Bytes {
    // Every field helper appends here in call order, so a chain of calls reads like the field
    // table of a block.
    std::vector<uint8_t> v;
    // Appends the low bytes of x, least significant first, whatever the host's byte order: n(410,
    // 2) gives 0x9A, 0x01. bytes must not exceed 8, or the shift would pass the width of x.
    Bytes& n(uint64_t x, int bytes)
    {
        for (int i = 0; i < bytes; i++)
            v.push_back((uint8_t)(x >> (8 * i)));
        return *this;
    }
    Bytes& u8(unsigned x) { return n(x, 1); }
    Bytes& u16(unsigned x) { return n(x, 2); }
    Bytes& u32(uint32_t x) { return n(x, 4); }
    Bytes& u64(uint64_t x) { return n(x, 8); }
    // The bit pattern goes through an integer, so a double gets the same byte order as the other
    // fields.
    Bytes& f64(double d)
    {
        uint64_t x;
        memcpy(&x, &d, 8);
        return n(x, 8);
    }
    // Writes exactly len bytes: a shorter s is filled up with zeros, a longer one is cut. A
    // terminating zero is there only if len is greater than strlen(s).
    Bytes& str(const char* s, size_t len)
    {
        size_t k = strlen(s);
        for (size_t i = 0; i < len; i++)
            v.push_back(i < k ? (uint8_t)s[i] : 0);
        return *this;
    }
    Bytes& zeros(size_t len) { return str("", len); }
};

/* A file put together block by block, each block at the next 8-byte boundary. */
struct Assembler {
    // The file image so far. An index into it is a file position, which is what the links store.
    std::vector<uint8_t> b;
    // Returns the position of the new block, for use with link(). Padding goes in front of a block
    // and is not counted in any length, so the image ends with the last data byte of the last
    // block. All links start as 0 and stay so unless link() sets them.
    size_t block(const char* id, size_t nLinks, const std::vector<uint8_t>& data)
    {
        while (b.size() % 8)
            b.push_back(0);
        size_t pos = b.size();
        Bytes h;
        h.str(id, 4).zeros(4).u64(24 + 8 * nLinks + data.size()).u64(nLinks).zeros(8 * nLinks);
        b.insert(b.end(), h.v.begin(), h.v.end());
        b.insert(b.end(), data.begin(), data.end());
        return pos;
    }
    size_t text(const char* s)
    {
        // The terminating zero counts before rounding up to 8: "Src" takes 4 bytes and gets 8,
        // while a text of 8 characters takes 9 and gets 16.
        size_t n = strlen(s) + 1;
        return block("##TX", 0, Bytes().str(s, (n + 7) / 8 * 8).v);
    }
    // Overwrites link idx of the block at pos, behind its 24-byte header: link 1 of a block at 64
    // sits at 64 + 24 + 8 = 96. The index is not compared with the block's link count, so a wrong
    // one would land in its data.
    void link(size_t pos, int idx, size_t target)
    {
        for (int i = 0; i < 8; i++)
            b[pos + 24 + 8 * (size_t)idx + (size_t)i] = (uint8_t)((uint64_t)target >> (8 * i));
    }
};

class MdfTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        Log_Reset();
        mdfChunkBytes = 4096;   /* many data blocks from little data */
        // Process id and test name keep tests that run at the same time in separate directories.
        dir = fs::temp_directory_path() /
              ("ks_mdf_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Runs even if an ASSERT left the test early. The adapter and the chunk size outlive a single
    // test, and the adapter that one test installs is a local variable there, so both are put back
    // here.
    void TearDown() override
    {
        mdf_SetA2LAdapter(nullptr);
        mdfChunkBytes = MDF_CHUNK_BYTES;
        fs::remove_all(dir);
    }
    std::string path(const char* name) { return (dir / name).string(); }
};

tMdfChannel channel(const char* name, const char* unit, int type, uint32_t off)
{
    tMdfChannel c;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and work only in
    // void functions.
    EXPECT_EQ(mdf_ChannelForType(&c, name, unit, type, off), 0);
    return c;
}

TEST_F(MdfTest, MinimalFileMatchesTheHandAssembledOneByteForByte)
{
    std::string p = path("min.mf4");
    // Taken before the file is opened, and its counterpart after the file is closed, so that both
    // time stamps in the file must lie in between.
    double before = SysGetTime1970();
    tMdfWriter* w = mdf_Create();
    ASSERT_EQ(mdf_FileOpen(w, p.c_str(), "ToolX", "1.2"), 0);
    // A record is 12 bytes: a double at offset 0 and a 32-bit integer at offset 8, without padding
    // between records.
    tMdfStream* s = mdf_StreamOpen(w, 12, 0, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(mdf_StreamCfgSource(s, "Src", "Path", nullptr, 4, 0), 0);
    tMdfChannel t = channel("Time", "s", DDT_Double, 0);
    t.ChType = MDF_CH_MASTER;
    t.SyncType = MDF_SYNC_TIME;
    ASSERT_EQ(mdf_StreamAddChannelDesc(s, &t), 0);
    tMdfChannel v = channel("Val", "N", DDT_Int, 8);
    ASSERT_EQ(mdf_StreamAddChannelDesc(s, &v), 0);
    Bytes recs;
    // Three records, 36 bytes in all. The integers cover a negative value (-1, four bytes 0xFF), a
    // small one and one with a high bit set. The same buffer later serves as the expected data
    // block.
    recs.f64(0.1).u32((uint32_t)-1).f64(0.2).u32(7).f64(0.3).u32(1u << 30);
    ASSERT_EQ(mdf_StreamWrite(s, recs.v.data(), 12, 3), 3);
    ASSERT_EQ(mdf_StreamSetEndValue(s, 0.3), 0);
    ASSERT_EQ(mdf_FileCloseAtAppTime(w, SysGetTime()), 0);
    mdf_Delete(w);
    double after = SysGetTime1970();

    Assembler a;
    // The identification block is 8 + 8 + 8 + 4 + 2 + 30 + 2 + 2 = 64 bytes, so the header block
    // lands at 64 without padding.
    a.b = Bytes().str("MDF     ", 8).str("4.10    ", 8).str("Kestrion", 8).zeros(4).u16(410).zeros(30).u16(0).u16(0).v;
    // The order of the block() calls from here on fixes the file positions, so it has to follow
    // the order in which the writer puts its blocks down. The time stamp is 0 here and is blanked
    // in the written file before comparing.
    size_t hd = a.block("##HD", 6, Bytes().u64(0).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0).f64(0).f64(0).v);
    size_t fh = a.block("##FH", 2, Bytes().u64(0).u16(0).u16(0).u8(0).zeros(3).v);
    const char* xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><FHcomment xmlns=\"http://www.asam.net/mdf/v4\">"
                      "<TX>File created</TX><tool_id>ToolX</tool_id><tool_vendor>Kestrion</tool_vendor>"
                      "<tool_version>1.2</tool_version></FHcomment>";
    // (strlen + 8) / 8 * 8 is the same rounding as in text(): one byte for the terminating zero,
    // then up to a multiple of 8.
    size_t md = a.block("##MD", 0, Bytes().str(xml, (strlen(xml) + 8) / 8 * 8).v);
    size_t dg = a.block("##DG", 4, Bytes().zeros(8).v);
    // The 3 is the number of records, the 12 the data bytes of each, and the 0 after it the
    // invalidation bytes.
    size_t cg = a.block("##CG", 6, Bytes().u64(0).u64(3).u16(0).u16(0).zeros(4).u32(12).u32(0).v);
    size_t si = a.block("##SI", 3, Bytes().u8(4).u8(0).u8(0).zeros(5).v);
    // Declarators in one declaration are evaluated from left to right, so the name block comes
    // before the path block. The same holds for the name and unit pairs below.
    size_t siName = a.text("Src"), siPath = a.text("Path");
    // The data section of a channel block: 24 bytes of small fields, then six doubles, 72 bytes in
    // all. The first two doubles are the range, at offsets 24 and 32.
    auto cnData = [](int type, int sync, int dt, uint32_t off, uint32_t bits, uint32_t flags, double lo, double hi) {
        return Bytes().u8(type).u8(sync).u8(dt).u8(0).u32(off).u32(bits).u32(flags).u32(0).u8(0).u8(0).u16(0)
            .f64(lo).f64(hi).f64(0).f64(0).f64(0).f64(0).v;
    };
    // For the master the flag 8 goes with a filled range: 0.1 is the time of the first record, 0.3
    // the end value set above. The second channel has neither flag nor range.
    size_t cn1 = a.block("##CN", 8, cnData(2, 1, 4, 0, 64, 8, 0.1, 0.3));
    size_t cn1Name = a.text("Time"), cn1Unit = a.text("s");
    size_t cn2 = a.block("##CN", 8, cnData(0, 0, 2, 8, 32, 0, 0, 0));
    size_t cn2Name = a.text("Val"), cn2Unit = a.text("N");
    size_t dt = a.block("##DT", 0, recs.v);
    // Links can be set only now, when the positions of all targets are known. Those not set here
    // are expected to be 0 in the written file as well.
    a.link(hd, 0, dg);
    a.link(hd, 1, fh);
    a.link(fh, 1, md);
    a.link(dg, 1, cg);
    a.link(dg, 2, dt);
    a.link(cg, 1, cn1);
    a.link(cg, 3, si);
    a.link(si, 0, siName);
    a.link(si, 1, siPath);
    a.link(cn1, 0, cn2);
    a.link(cn1, 2, cn1Name);
    a.link(cn1, 6, cn1Unit);
    a.link(cn2, 2, cn2Name);
    a.link(cn2, 6, cn2Unit);

    std::vector<uint8_t> got = mdfwalk::readBytes(p);
    // Has to stop the test on a mismatch, since the loops below use positions from one buffer as
    // indexes into the other.
    ASSERT_EQ(got.size(), a.b.size());
    /* the two time stamps: now, in ns since 1970 */
    for (size_t at : {hd + 24 + 6 * 8, fh + 24 + 2 * 8}) {
        uint64_t ns = 0;
        for (int i = 0; i < 8; i++) {
            ns |= (uint64_t)got[at + (size_t)i] << (8 * i);
            // Blanked while it is read, so that the comparison below finds the zeros of the
            // assembled file.
            got[at + (size_t)i] = 0;
        }
        EXPECT_GE(ns / 1e9, before - 1);
        EXPECT_LE(ns / 1e9, after + 1);
    }
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_EQ(got[i], a.b[i]) << "first difference at byte " << i;
}

/* Streams written in turns, so their blocks interleave in the file. */
TEST_F(MdfTest, LargeStreamsReadBackThroughEveryBlockKind)
{
    const int flagsCases[] = {0, MDF_ZIP, MDF_ZIP | MDF_TRANSPOSE};
    for (int flags : flagsCases) {
        SCOPED_TRACE(flags);
        std::string p = path("big.mf4");
        tMdfWriter* w = mdf_Create();
        ASSERT_EQ(mdf_FileOpen(w, p.c_str(), "T", "1"), 0);
        tMdfStream* a = mdf_StreamOpen(w, 24, 0, flags);
        tMdfStream* b = mdf_StreamOpen(w, 8, 0, flags);
        tMdfChannel c = channel("Time", "s", DDT_Double, 0);
        c.ChType = MDF_CH_MASTER;
        c.SyncType = MDF_SYNC_TIME;
        ASSERT_EQ(mdf_StreamAddChannelDesc(a, &c), 0);
        // One descriptor serves both streams, as the time is the double at offset 0 in either
        // record.
        ASSERT_EQ(mdf_StreamAddChannelDesc(b, &c), 0);
        tMdfChannel x = channel("x", "m", DDT_Double, 8), n = channel("n", "", DDT_LLong, 16);
        ASSERT_EQ(mdf_StreamAddChannelDesc(a, &x), 0);
        ASSERT_EQ(mdf_StreamAddChannelDesc(a, &n), 0);

        // With chunks of 4096 bytes, 170 whole records of 24 bytes (4080 bytes) fit in a block,
        // and 680 / 170 = 4. Changing the count, the record size or the chunk size changes the
        // block count expected below.
        const int nRec = 680;   /* 16320 bytes in stream a: four data blocks */
        std::vector<uint8_t> wantA, wantB;
        for (int i = 0; i < nRec; i++) {
            Bytes r;
            // The integer is negative for the first seven records. Going through int64_t extends
            // the sign to all 64 bits.
            r.f64(i * 0.001).f64(std::sin(i * 0.01)).u64((uint64_t)(int64_t)(i - 7));
            ASSERT_EQ(mdf_StreamWrite(a, r.v.data(), 24, 1), 1);
            wantA.insert(wantA.end(), r.v.begin(), r.v.end());
            // Stream b gets every third time, 227 records or 1816 bytes. That never fills a chunk,
            // so its data stay in the writer until the file is closed.
            if (i % 3 == 0) {
                Bytes q;
                q.f64(i * 0.001);
                ASSERT_EQ(mdf_StreamWrite(b, q.v.data(), 8, 1), 1);
                wantB.insert(wantB.end(), q.v.begin(), q.v.end());
            }
        }
        // Well past the last stored time of 0.679, so the range check below shows that a value set
        // here wins over the last record.
        ASSERT_EQ(mdf_StreamSetEndValue(a, 200.0), 0);
        // Only stream a is closed by hand; b is left to the closing of the file, so both ways are
        // covered.
        ASSERT_EQ(mdf_StreamClose(a), 0);
        ASSERT_EQ(mdf_FileCloseAtAppTime(w, SysGetTime()), 0);
        mdf_Delete(w);

        // Errors comes first in the checks because the remaining fields mean little after a broken
        // link. The message with Errors[0] is built only on failure, so an empty list is never
        // indexed.
        mdfwalk::File f = mdfwalk::walkFile(p);
        ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
        EXPECT_EQ(f.Ident, "MDF     ");
        EXPECT_EQ(f.Version, "4.10    ");
        EXPECT_EQ(f.VersionNum, 410);
        EXPECT_EQ(f.Unfinished, 0);
        EXPECT_NE(f.HistoryComment.find("<tool_id>T</tool_id>"), std::string::npos);
        ASSERT_EQ(f.Groups.size(), 2u);
        const mdfwalk::Group& ga = f.Groups[0];
        EXPECT_EQ(ga.Cycles, (uint64_t)nRec);
        EXPECT_EQ(ga.nDataBlocks, 4);
        EXPECT_EQ(ga.Zipped, (flags & MDF_ZIP) != 0);
        EXPECT_EQ(ga.Transposed, (flags & MDF_TRANSPOSE) != 0);
        EXPECT_TRUE(ga.Records == wantA);
        EXPECT_TRUE(f.Groups[1].Records == wantB);
        ASSERT_EQ(ga.Channels.size(), 3u);
        EXPECT_EQ(ga.Channels[0].Type, 2);
        EXPECT_EQ(ga.Channels[0].Sync, 1);
        EXPECT_EQ(ga.Channels[0].Flags & 8u, 8u);
        EXPECT_EQ(ga.Channels[0].RangeMin, 0.0);
        EXPECT_EQ(ga.Channels[0].RangeMax, 200.0);
        EXPECT_EQ(ga.Channels[2].DataType, 2);
        EXPECT_EQ(ga.Channels[2].BitCount, 64u);
        EXPECT_EQ(ga.Channels[1].Unit, "m");
        // The next pass uses the same name, and must not be able to read this pass's result.
        fs::remove(p);
    }
}

/* A killed writer leaves an unfinished file that reads up to the last block it linked: a full
 * block or a flush; before any record the channel group is there with 0 records. */
TEST_F(MdfTest, OpenFileIsUnfinishedAndReadableUpToTheLastBlock)
{
    for (int flags : {0, MDF_ZIP | MDF_TRANSPOSE}) {
        SCOPED_TRACE(flags);
        std::string p = path("open.mf4");
        tMdfWriter* w = mdf_Create();
        ASSERT_EQ(mdf_FileOpen(w, p.c_str(), "T", "1"), 0);
        // The walker opens the file on its own while the writer still holds it, so it sees just
        // what has reached the operating system, not what the writer keeps in memory.
        mdfwalk::File f0 = mdfwalk::walkFile(p, mdfwalk::Lenient);
        EXPECT_TRUE(f0.Errors.empty());
        EXPECT_EQ(f0.Ident, "UnFinMF ");
        EXPECT_EQ(f0.Unfinished, 1);
        EXPECT_TRUE(f0.Groups.empty());
        EXPECT_FALSE(mdfwalk::walkFile(p).Errors.empty());   /* strict readers refuse it */

        tMdfStream* s = mdf_StreamOpen(w, 8, 0, flags);
        tMdfChannel c = channel("Time", "s", DDT_Double, 0);
        c.ChType = MDF_CH_MASTER;
        ASSERT_EQ(mdf_StreamAddChannelDesc(s, &c), 0);
        // Puts the descriptions into the file before any record exists, which is what lets the
        // next walk find a group with one channel.
        ASSERT_EQ(mdf_StreamCfgComplete(s), 0);
        mdfwalk::File f1 = mdfwalk::walkFile(p, mdfwalk::Lenient);
        ASSERT_TRUE(f1.Errors.empty()) << f1.Errors[0];
        ASSERT_EQ(f1.Groups.size(), 1u);
        EXPECT_EQ(f1.Groups[0].Channels.size(), 1u);
        EXPECT_EQ(f1.Groups[0].Cycles, 0u);

        // 512 records of 8 bytes fill a block, and the total is 512 * 5 / 2 + 10 = 1290: two full
        // blocks and a part of a third.
        const int perBlock = 4096 / 8, total = perBlock * 5 / 2 + 10;
        std::vector<uint8_t> all;
        for (int i = 0; i < total; i++) {
            Bytes r;
            r.f64(i);
            all.insert(all.end(), r.v.begin(), r.v.end());
        }
        /* after each step: the file as a killed process would leave it */
        struct Step {
            int  n;       /* records written */
            bool flush;
            int  linked;  /* records readable after it */
        };
        // Written and linked after each step: 512 and 512; 1027 and 1024, with 3 records still
        // buffered; 1031 and 1031 by the flush; no change by a flush with nothing new; 1287 and
        // 1287; 1290 and 1287. The last 3 are left for closing to write.
        const Step steps[] = {{perBlock, false, perBlock},        {perBlock + 3, false, 2 * perBlock},
                              {4, true, 2 * perBlock + 7},         {0, true, 2 * perBlock + 7},
                              {perBlock / 2, true, total - 3},    {3, false, total - 3}};
        int written = 0;
        for (const Step& k : steps) {
            // The fourth step passes 0 records, which has to return 0 and not an error.
            ASSERT_EQ(mdf_StreamWrite(s, all.data() + (size_t)written * 8, 8, k.n), k.n);
            written += k.n;
            if (k.flush) {
                ASSERT_EQ(mdf_FileFlush(w), 0);
            }
            mdfwalk::File f = mdfwalk::walkFile(p, mdfwalk::Lenient);
            ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
            EXPECT_EQ(f.Ident, "UnFinMF ");
            ASSERT_EQ(f.Groups.size(), 1u);
            // The size is settled first, because std::equal below reads as many bytes from all as
            // Records holds.
            ASSERT_EQ(f.Groups[0].Records.size(), (size_t)k.linked * 8);
            EXPECT_TRUE(std::equal(f.Groups[0].Records.begin(), f.Groups[0].Records.end(), all.begin()));
        }
        ASSERT_EQ(written, total);
        ASSERT_EQ(mdf_FileCloseAtAppTime(w, SysGetTime()), 0);
        // A strict walk this time: closing has to write the 3 buffered records, clear the flags
        // and turn the identification into that of a finished file.
        mdfwalk::File f = mdfwalk::walkFile(p);
        ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
        EXPECT_EQ(f.Ident, "MDF     ");
        EXPECT_EQ(f.Unfinished, 0);
        EXPECT_TRUE(f.Groups[0].Records == all);
        /* the master's range: the first and the last stored value */
        EXPECT_EQ(f.Groups[0].Channels[0].RangeMin, 0.0);
        EXPECT_EQ(f.Groups[0].Channels[0].RangeMax, total - 1.0);

        /* the writer opens the next file */
        std::string p2 = path("next.mf4");
        // The same writer object is used again, so closing must have left no state of the first
        // file behind.
        ASSERT_EQ(mdf_FileOpen(w, p2.c_str(), "T", "1"), 0);
        mdf_Delete(w);   /* closes it */
        EXPECT_EQ(mdfwalk::walkFile(p2).Ident, "MDF     ");
        fs::remove(p);
        fs::remove(p2);
    }
}

/* A file size limit stands in for a full disk: the writes past it fail (EFBIG). */
struct FileSizeLimit {
    struct rlimit Old;
    void (*OldSig)(int);
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &Old);
        // By default SIGXFSZ ends the process. Only when it is ignored does the write return with
        // EFBIG.
        OldSig = signal(SIGXFSZ, SIG_IGN);
        // Starting from the old values keeps the hard limit as it is. Lowering that as well would
        // stop an unprivileged process from raising the limit again in the destructor.
        struct rlimit lim = Old;
        lim.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    }
    ~FileSizeLimit()
    {
        // The limit goes first, so that the signal does not get its old action back while a write
        // could still raise it.
        setrlimit(RLIMIT_FSIZE, &Old);
        signal(SIGXFSZ, OldSig);
    }
};

/* The block that does not fit is cut off again and its records go in as smaller blocks as far
 * as they fit, nothing is appended after that, and the file is finished in place: strict readers
 * read every linked record. A single block far larger than the free space loses no more than
 * blocks of 20 records do. */
TEST_F(MdfTest, FullDiskCutsTheTornBlockOffAndFinishesTheFile)
{
    // Small flushes and one large flush run with and without compression; the case with -8 lacks 8
    // bytes even for the descriptions.
    const struct {
        int  flags;
        int  extra;     /* bytes allowed past the descriptions (negative: they do not fit) */
        int  perFlush;  /* records written between flushes */
    } cases[] = {{0, 5000, 20}, {MDF_ZIP, 5000, 20}, {0, -8, 20}, {0, 5000, 2000}, {MDF_ZIP | MDF_TRANSPOSE, 5000, 2000}};
    mdfChunkBytes = MDF_CHUNK_BYTES;   /* 2000 records are one block of six times the free space */
    for (const auto& k : cases) {
        SCOPED_TRACE("flags " + std::to_string(k.flags) + " extra " + std::to_string(k.extra) + " per flush " +
                     std::to_string(k.perFlush));
        std::string p = path("full.mf4");
        /* the size of the descriptions, from a file without limit */
        uint64_t head;
        {
            tMdfWriter* w = mdf_Create();
            ASSERT_EQ(mdf_FileOpen(w, p.c_str(), "T", "1"), 0);
            tMdfStream* s = mdf_StreamOpen(w, 16, 0, k.flags);
            tMdfChannel t = channel("Time", "s", DDT_Double, 0), x = channel("x", "", DDT_ULLong, 8);
            t.ChType = MDF_CH_MASTER;
            mdf_StreamAddChannelDesc(s, &t);
            mdf_StreamAddChannelDesc(s, &x);
            ASSERT_EQ(mdf_StreamCfgComplete(s), 0);
            // Measured before mdf_Delete, when the file holds the descriptions and no records. The
            // second writer below must describe its stream in exactly the same way, or the limit
            // would fall in a different place.
            head = fs::file_size(p);
            mdf_Delete(w);
        }
        const int64_t limit = (int64_t)head + k.extra;
        // Set only after the measuring pass. It stays in force through closing and deleting the
        // writer, and ends with this pass of the loop, also on continue or a failed ASSERT.
        FileSizeLimit lim((rlim_t)limit);
        tMdfWriter* w = mdf_Create();
        ASSERT_EQ(mdf_FileOpen(w, p.c_str(), "T", "1"), 0);
        tMdfStream* s = mdf_StreamOpen(w, 16, 0, k.flags);
        tMdfChannel t = channel("Time", "s", DDT_Double, 0), x = channel("x", "", DDT_ULLong, 8);
        t.ChType = MDF_CH_MASTER;
        mdf_StreamAddChannelDesc(s, &t);
        mdf_StreamAddChannelDesc(s, &x);
        int described = mdf_StreamCfgComplete(s);
        EXPECT_EQ(described, k.extra > 0 ? 0 : -1);

        /* records that do not compress, until a flush fails */
        std::vector<uint8_t> all;
        // Must not be 0, since the shifts and xors below map 0 to 0. The fixed start makes each
        // run store the same bytes.
        uint64_t rnd = 88172645463325252ull;
        // Bytes covered by flushes that succeeded. These must be readable later, whatever happens
        // to the flush that fails.
        size_t flushed = 0;
        uintmax_t sizeAtFailure = 0;
        for (int i = 0, failed = 0; i < 2000 && !failed; i++) {
            Bytes r;
            rnd ^= rnd << 13, rnd ^= rnd >> 7, rnd ^= rnd << 17;
            r.f64(i * 0.001).u64(rnd);
            all.insert(all.end(), r.v.begin(), r.v.end());
            // With 20 per flush, the flushes come at i = 19, 39 and so on; with 2000 there is a
            // single one, at i = 1999, for 32000 bytes. A failed write skips the flush.
            if (mdf_StreamWrite(s, r.v.data(), 16, 1) != 1 ||
                (i % k.perFlush == k.perFlush - 1 && mdf_FileFlush(w) != 0))
                failed = 1;
            else if (i % k.perFlush == k.perFlush - 1)
                flushed = all.size();
            if (failed) {
                /* after the failure nothing more goes in */
                sizeAtFailure = fs::file_size(p);
                EXPECT_EQ(mdf_StreamWrite(s, r.v.data(), 16, 1), -1);
                EXPECT_EQ(mdf_FileFlush(w), 0);   /* nothing buffered */
                EXPECT_EQ(fs::file_size(p), sizeAtFailure);
            }
        }
        // Cleared so that EFBIG must come from the closing call, which reports the earlier failure
        // even though the file it leaves is readable.
        errno = 0;
        EXPECT_EQ(mdf_FileCloseAtAppTime(w, SysGetTime()), -1);
        EXPECT_EQ(errno, EFBIG);
        mdf_Delete(w);

        mdfwalk::File f = mdfwalk::walkFile(p);
        ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
        EXPECT_EQ(f.Ident, "MDF     ");
        EXPECT_EQ(fs::file_size(p), f.BlocksEnd);   /* the torn block takes no space */
        EXPECT_LE((int64_t)fs::file_size(p), limit);
        if (k.extra < 0) {
            EXPECT_TRUE(f.Groups.empty());
            continue;
        }
        EXPECT_EQ(fs::file_size(p), sizeAtFailure);   /* closing only patches in place */
        /* full up to less than one more record's block (DT or DZ with its DL, 8-byte aligned) */
        EXPECT_GT((int64_t)fs::file_size(p), limit - 160);
        ASSERT_EQ(f.Groups.size(), 1u);
        const std::vector<uint8_t>& got = f.Groups[0].Records;
        EXPECT_GE(got.size(), flushed);
        ASSERT_LT(got.size(), all.size());
        // With one flush for all records, flushed is still 0 and the check above proves nothing.
        // This one demands at least 5000 / 3 = 1666 bytes, that is 105 records.
        ASSERT_GE(got.size(), (size_t)k.extra / 3);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin()));
        EXPECT_EQ(f.Groups[0].Cycles, got.size() / 16);
        EXPECT_EQ(f.Groups[0].Channels[0].RangeMin, 0.0);
        // The same product as when the record was made, so the doubles can be compared exactly.
        // The last record that went in counts, not the last one offered.
        EXPECT_EQ(f.Groups[0].Channels[0].RangeMax, (double)(got.size() / 16 - 1) * 0.001);
    }
}

/* What the calibration subsystem's records look like to this test's adapter. */
struct MdfFakeMeas {
    const char* Name;
    uint32_t    Addr;
    int         Ext;
};

int fakeDescribe(const tA2LMeasurement* m, const tA2LCompuMethod* cm, int64_t base, tMdfChannel* out)
{
    // The test passes its own records under the adapter's pointer types, and only these two
    // callbacks turn them back.
    auto* fm = reinterpret_cast<const MdfFakeMeas*>(m);
    // The offset in the record is the address less the base: "a" at 0x100 with base 0xFC gives 4.
    if (mdf_ChannelForType(out, fm->Name, "rpm", DDT_UShort, (uint32_t)(fm->Addr - base)) != 0)
        return -1;
    // Only tested for null, never read, so the test can pass the address of any object.
    if (cm) {
        out->Linear = 1;
        out->Factor = 0.5;
        out->Offset = 10;
    }
    return 0;
}

// Two of the four must be left out by the test's query: "b" for its extension, "d" for its
// address.
MdfFakeMeas fakeProject[] = {{"a", 0x100, 0}, {"b", 0x102, 1}, {"c", 0x104, 0}, {"d", 0x200, 0}};

// Takes addresses from first up to but not including end; a negative ext matches every extension.
// The conversion handed on is null, so channels added this way have no scaling.
int fakeForEach(const tA2LProject*, uint32_t first, uint32_t end, int ext,
                int (*add)(void*, const tA2LMeasurement*, const tA2LCompuMethod*), void* ctx)
{
    for (const MdfFakeMeas& m : fakeProject)
        if (m.Addr >= first && m.Addr < end && (ext < 0 || ext == m.Ext))
            add(ctx, reinterpret_cast<const tA2LMeasurement*>(&m), nullptr);
    return 0;
}

TEST_F(MdfTest, MeasurementRecordsNeedTheAdapterAndMisuseIsRefused)
{
    EXPECT_STREQ(mdf_GetFileExt(nullptr), ".mf4");
    EXPECT_STREQ(mdf_GetFileExt("4.10"), ".mf4");
    EXPECT_STREQ(mdf_GetFileExt("3.30"), ".mdf");

    tMdfWriter* w = mdf_Create();
    errno = 0;
    // A failed open must leave the writer usable, as the next open on it has to succeed.
    EXPECT_NE(mdf_FileOpen(w, path("no/such/dir/x.mf4").c_str(), "T", "1"), 0);
    EXPECT_EQ(errno, ENOENT);
    std::string p = path("a2l.mf4");
    ASSERT_EQ(mdf_FileOpen(w, p.c_str(), "T", "1"), 0);
    EXPECT_NE(mdf_FileOpen(w, p.c_str(), "T", "1"), 0);   /* one file at a time */
    tMdfStream* s = mdf_StreamOpen(w, 4, 0, 0);
    MdfFakeMeas ts{"ts", 0xFC, 0};
    int cm = 0;
    // No adapter is set yet, so the call is refused. It must not leave a half-added channel
    // either: the file is expected to hold exactly three.
    EXPECT_EQ(mdf_StreamAddChannel(s, reinterpret_cast<const tA2LMeasurement*>(&ts), nullptr, 0xFC, 2, 1, 0), -1);

    tMdfA2LAdapter ad{fakeDescribe, fakeForEach};
    mdf_SetA2LAdapter(&ad);
    // Replaces the size of 4 given at opening. This works only before the first record; the same
    // call further down is refused.
    ASSERT_EQ(mdf_StreamCfgRecordSize(s, 10, 0), 0);
    ASSERT_EQ(mdf_StreamAddChannel(s, reinterpret_cast<const tA2LMeasurement*>(&ts),
                                   reinterpret_cast<const tA2LCompuMethod*>(&cm), 0xFC, 2, 1, 0), 0);
    // With base 0xFC, "a" goes to offset 4 and "c" to 8, where its two bytes end exactly at the
    // record size of 10.
    ASSERT_EQ(mdf_StreamAddChannelList(s, reinterpret_cast<const tA2LProject*>(fakeProject), 0x100, 0x106, 0xFC, 0), 0);
    uint8_t rec[10] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0};
    // Refused as a whole: the file must end up with the one record written next and nothing of
    // this one.
    EXPECT_EQ(mdf_StreamWrite(s, rec, 9, 1), -1);   /* not the record size */
    ASSERT_EQ(mdf_StreamWrite(s, rec, 10, 1), 1);
    tMdfChannel late = channel("late", "", DDT_Char, 0);
    EXPECT_EQ(mdf_StreamAddChannelDesc(s, &late), -1);   /* frozen by the first record */
    EXPECT_EQ(mdf_StreamCfgRecordSize(s, 8, 0), -1);
    ASSERT_EQ(mdf_FileCloseAtAppTime(w, SysGetTime()), 0);
    mdf_Delete(w);

    mdfwalk::File f = mdfwalk::walkFile(p);
    ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
    ASSERT_EQ(f.Groups.size(), 1u);
    const auto& ch = f.Groups[0].Channels;
    ASSERT_EQ(ch.size(), 3u);   /* ts, a, c: b has another extension */
    EXPECT_EQ(ch[0].Name, "ts");
    EXPECT_EQ(ch[0].Type, 2);
    EXPECT_TRUE(ch[0].Linear);
    EXPECT_EQ(ch[0].P1, 10);
    EXPECT_EQ(ch[0].P2, 0.5);
    EXPECT_EQ(ch[1].Name, "a");
    EXPECT_EQ(ch[1].ByteOffset, 4u);
    EXPECT_EQ(ch[2].Name, "c");
    EXPECT_EQ(ch[2].ByteOffset, 8u);
    EXPECT_EQ(f.Groups[0].Records, std::vector<uint8_t>(rec, rec + 10));
}

} // namespace
