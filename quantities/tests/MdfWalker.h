// A reader of MDF 4.1 files for the tests, written from the published block tables and sharing
// nothing with the writer: it follows every link from the header, checks each block's identity,
// length and link count, and returns every channel group's records (inflated and
// un-transposed where the data blocks are DZ).
//
// Strict (the default) it refuses unfinished files ("UnFinMF ") as strict readers do. Lenient it
// reads them the way finalising readers do: where the unfinalized flags say the cycle counters
// need an update, the count comes from the data found.
#ifndef KS_QUANTITIES_TESTS_MDFWALKER_H
#define KS_QUANTITIES_TESTS_MDFWALKER_H

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mdfwalk {

struct Channel {
    std::string Name, Unit, Comment;
    int      Type = 0, Sync = 0, DataType = 0, BitOffset = 0;
    uint32_t ByteOffset = 0, BitCount = 0, Flags = 0;
    double   RangeMin = 0, RangeMax = 0;
    bool     Linear = false;
    // The defaults make a channel without a conversion block its own physical value.
    double   P1 = 0, P2 = 1;   // physical = P1 + P2 * raw
};

// One record is DataBytes + InvalBytes long, and Records holds them back to back. SourceType stays
// -1 when the group has no readable source block.
struct Group {
    uint32_t DataBytes = 0, InvalBytes = 0;
    uint64_t Cycles = 0;
    std::string SourceName, SourcePath;
    int SourceType = -1;
    std::vector<Channel> Channels;
    std::vector<uint8_t> Records;   // all records in order
    // Counts the DT and DZ blocks whose bytes went into Records; one that could not be read is not
    // counted.
    int nDataBlocks = 0;
    bool Zipped = false, Transposed = false;
};

struct File {
    std::string Ident, Version, Program;
    uint16_t VersionNum = 0, Unfinished = 0;
    uint64_t StartNs = 0, HistoryNs = 0;
    std::string HistoryComment;
    std::vector<Group> Groups;
    std::vector<std::string> Errors;   // empty when the file is sound
    std::set<int64_t> Visited;         // block positions reached through links
    uint64_t BlocksEnd = 0;            // the end of the furthest block reached
};

enum { Strict = 0, Lenient = 1 };

// Findings are collected in F.Errors instead of being thrown, and the walk goes on wherever the
// next link is still known. One object is good for one walk: F is never reset, so a second would
// add every group again and report blocks as reached twice.
class Walker {
public:
    explicit Walker(std::vector<uint8_t> bytes, int mode = Strict) : B(std::move(bytes)), Mode(mode) {}

    File walk()
    {
        // The reads below use fixed positions up to byte 61, so the 64 bytes have to be there
        // first.
        if (B.size() < 64) {
            err("file shorter than the identification block");
            return F;
        }
        F.Ident.assign((const char*)&B[0], 8);
        F.Version.assign((const char*)&B[8], 8);
        F.Program.assign((const char*)&B[16], 8);
        F.VersionNum = (uint16_t)u(28, 2);
        F.Unfinished = (uint16_t)u(60, 2);
        if (F.Ident != "MDF     " && (Mode == Strict || F.Ident != "UnFinMF ")) {
            err("not a finished MDF file: '" + F.Ident + "'");
            return F;
        }
        // Reported without stopping, as the blocks can still be followed.
        if (F.Ident == "MDF     " && F.Unfinished != 0)
            err("finished file with unfinalized flags");
        // The header block is the only one not reached through a link; it follows the
        // identification block directly.
        Blk hd = block(64, "##HD");
        if (!hd.Ok)
            return F;
        expect(hd, 6, 32);
        F.StartNs = u(hd.Data, 8);
        for (int64_t fh = hd.L[1]; fh; ) {
            Blk b = block(fh, "##FH");
            if (!b.Ok)
                break;
            expect(b, 2, 16);
            // Keeps the first entry that has a comment. Later ones are still checked for their
            // form.
            if (F.HistoryComment.empty()) {
                F.HistoryNs = u(b.Data, 8);
                F.HistoryComment = text(b.L[1], "##MD");
            }
            fh = b.L[0];
        }
        if (!hd.L[1])
            err("HD without file history");
        for (int64_t dg = hd.L[0]; dg; ) {
            Blk b = block(dg, "##DG");
            if (!b.Ok)
                break;
            expect(b, 4, 8);
            // Records are taken as plain bytes without an id in front, which is right only for an
            // id size of 0.
            if (B[b.Data] != 0)
                err("record id size is not 0");
            // If the channel group cannot be read, no entry is added, but the chain goes on with
            // the next data group.
            readGroup(b);
            dg = b.L[0];
        }
        return F;
    }

private:
    struct Blk {
        // Stays false on every early return of block(). L and Data may be used only when it is
        // true.
        bool Ok = false;
        int64_t Pos = 0;
        uint64_t Len = 0;
        std::vector<int64_t> L;
        size_t Data = 0;    // offset of the data section
        size_t DataLen = 0;
    };

    std::vector<uint8_t> B;
    int Mode;
    File F;

    void err(const std::string& e) { F.Errors.push_back(e); }

    // Reads n bytes, least significant first, without a range check: the caller must know that
    // they lie inside B.
    uint64_t u(size_t at, int n) const
    {
        uint64_t v = 0;
        for (int i = 0; i < n; i++)
            v |= (uint64_t)B[at + (size_t)i] << (8 * i);
        return v;
    }
    double real(size_t at) const
    {
        uint64_t v = u(at, 8);
        double d;
        memcpy(&d, &v, 8);
        return d;
    }

    // The gate for every link. The position is checked first so that the 24 header bytes can be
    // read, then the identity, then the length, which must cover header and links and end inside
    // the file. A channel group with 6 links and 32 data bytes has 24 + 48 + 32 = 104.
    Blk block(int64_t pos, const char* id)
    {
        Blk b;
        b.Pos = pos;
        if (pos <= 0 || pos % 8 != 0 || (uint64_t)pos + 24 > B.size()) {
            err("link " + std::to_string(pos) + " to " + id + " outside the file or not aligned");
            return b;
        }
        std::string have((const char*)&B[(size_t)pos], 4);
        if (have != id) {
            err("block at " + std::to_string(pos) + " is " + have + ", wanted " + id);
            return b;
        }
        if (u((size_t)pos + 4, 4) != 0)
            err(have + ": reserved bytes not 0");
        b.Len = u((size_t)pos + 8, 8);
        uint64_t n = u((size_t)pos + 16, 8);
        if (b.Len < 24 + 8 * n || pos + b.Len > B.size()) {
            err(have + " at " + std::to_string(pos) + ": bad length");
            return b;
        }
        for (uint64_t i = 0; i < n; i++)
            b.L.push_back((int64_t)u((size_t)pos + 24 + 8 * i, 8));
        b.Data = (size_t)pos + 24 + 8 * n;
        // The largest end counts, because links may also lead backwards. Padding behind a block is
        // not included, so a test can compare this with the file size to find leftover bytes.
        F.BlocksEnd = std::max<uint64_t>(F.BlocksEnd, (uint64_t)pos + b.Len);
        b.DataLen = (size_t)(b.Len - 24 - 8 * n);
        b.Ok = true;
        // Text blocks may be shared by several links. Any other block reached twice is an error,
        // though it is still returned as readable.
        if (!F.Visited.insert(pos).second && have != "##TX" && have != "##MD")
            err(have + " at " + std::to_string(pos) + " reached twice");
        return b;
    }

    // Only records a mismatch; the caller decides whether to go on. Passing the block's own
    // DataLen checks the link count alone.
    void expect(const Blk& b, size_t links, size_t data)
    {
        std::string id((const char*)&B[(size_t)b.Pos], 4);
        if (b.L.size() != links)
            err(id + ": " + std::to_string(b.L.size()) + " links, wanted " + std::to_string(links));
        if (b.DataLen != data)
            err(id + ": " + std::to_string(b.DataLen) + " data bytes, wanted " + std::to_string(data));
    }

    /* A TX or MD block: zero-terminated text padded with zeros. */
    std::string text(int64_t pos, const char* orId = nullptr)
    {
        // A link of 0 means that there is no text, which is not an error.
        if (!pos)
            return "";
        // Looks at the identity ahead of block(), hence the range check of its own. If it is not
        // the alternative the caller allows, a TX block is demanded, and block() reports anything
        // else.
        std::string id = pos > 0 && (uint64_t)pos + 4 <= B.size() ? std::string((const char*)&B[(size_t)pos], 4) : "";
        Blk b = block(pos, orId && id == orId ? orId : "##TX");
        if (!b.Ok)
            return "";
        expect(b, 0, b.DataLen);
        // Bounded by the data length, so a text without terminating zero is reported and not read
        // past its end. "Src" in 8 bytes gives n = 3, and bytes 3 to 7 must be 0.
        size_t n = strnlen((const char*)&B[b.Data], b.DataLen);
        if (n == b.DataLen)
            err("text block without terminating zero");
        for (size_t i = n; i < b.DataLen; i++)
            if (B[b.Data + i] != 0)
                err("text block padding not zero");
        return std::string((const char*)&B[b.Data], n);
    }

    void readGroup(const Blk& dg)
    {
        Group g;
        Blk cg = block(dg.L[1], "##CG");
        if (!cg.Ok)
            return;
        expect(cg, 6, 32);
        if (cg.L[0])
            err("more than one channel group in a data group");
        g.Cycles = u(cg.Data + 8, 8);
        g.DataBytes = (uint32_t)u(cg.Data + 24, 4);
        g.InvalBytes = (uint32_t)u(cg.Data + 28, 4);
        if (cg.L[3]) {
            Blk si = block(cg.L[3], "##SI");
            if (si.Ok) {
                expect(si, 3, 8);
                g.SourceName = text(si.L[0]);
                g.SourcePath = text(si.L[1]);
                // The result is dropped; the call is there to check the block and count it as
                // reached.
                text(si.L[2], "##MD");
                g.SourceType = B[si.Data];
            }
        }
        for (int64_t cn = cg.L[1]; cn; ) {
            Blk b = block(cn, "##CN");
            if (!b.Ok)
                break;
            expect(b, 8, 72);
            Channel c;
            c.Name = text(b.L[2]);
            c.Unit = text(b.L[6], "##MD");
            c.Comment = text(b.L[7], "##MD");
            c.Type = B[b.Data];
            c.Sync = B[b.Data + 1];
            c.DataType = B[b.Data + 2];
            c.BitOffset = B[b.Data + 3];
            c.ByteOffset = (uint32_t)u(b.Data + 4, 4);
            c.BitCount = (uint32_t)u(b.Data + 8, 4);
            c.Flags = (uint32_t)u(b.Data + 12, 4);
            c.RangeMin = real(b.Data + 24);
            c.RangeMax = real(b.Data + 32);
            // In bits, and the end may touch the end of the record: 32 bits at byte 8 of a 12-byte
            // record give 64 + 32 = 96, which passes.
            if (c.ByteOffset * 8 + c.BitOffset + c.BitCount > g.DataBytes * 8)
                err("channel " + c.Name + " reaches past the record");
            if (b.L[4]) {
                Blk cc = block(b.L[4], "##CC");
                if (cc.Ok) {
                    int type = B[cc.Data];
                    int nVal = (int)u(cc.Data + 6, 2);
                    // The values follow 24 bytes of fixed fields, 8 bytes each, so a linear
                    // conversion with its two values has 40 data bytes.
                    if (cc.L.size() < 4 || cc.DataLen != 24 + 8 * (size_t)nVal)
                        err("CC block of " + c.Name + " has a bad size");
                    // Other conversion types get the size check only and leave the channel with
                    // Linear false.
                    if (type == 1 && nVal == 2) {
                        c.Linear = true;
                        c.P1 = real(cc.Data + 24);
                        c.P2 = real(cc.Data + 32);
                    }
                }
            }
            if (b.L[1] || b.L[3] || b.L[5])
                err("unexpected composition, source or data link in " + c.Name);
            g.Channels.push_back(c);
            cn = b.L[0];
        }
        // Comes before the count check below, which needs the records in their inflated form.
        readData(dg.L[2], g);
        size_t rec = g.DataBytes + g.InvalBytes;
        // The count is taken from the data only if the flag asks for it and the bytes are a whole
        // number of records: 4096 bytes at 8 per record give 512. Otherwise the stored count
        // stands and the next check reports any difference. Testing rec first also keeps a record
        // size of 0 out of the division.
        if (rec && Mode == Lenient && F.Ident == "UnFinMF " && (F.Unfinished & 1) && g.Records.size() % rec == 0)
            g.Cycles = g.Records.size() / rec;   // the counter may lag behind the last linked block
        if (rec && g.Records.size() != g.Cycles * rec)
            err("data holds " + std::to_string(g.Records.size()) + " bytes, cycle count says " +
                std::to_string(g.Cycles * rec));
        F.Groups.push_back(std::move(g));
    }

    /* A DT or DZ block appended to the group's records. */
    void dataBlock(int64_t pos, Group& g)
    {
        std::string id = pos > 0 && (uint64_t)pos + 4 <= B.size() ? std::string((const char*)&B[(size_t)pos], 4) : "";
        if (id == "##DZ") {
            Blk b = block(pos, "##DZ");
            if (!b.Ok)
                return;
            expect(b, 0, b.DataLen);
            if (memcmp(&B[b.Data], "DT", 2) != 0)
                err("DZ does not hold a DT");
            int zip = B[b.Data + 2];
            uint32_t param = (uint32_t)u(b.Data + 4, 4);
            uint64_t org = u(b.Data + 8, 8), len = u(b.Data + 16, 8);
            if (b.DataLen != 24 + len) {
                err("DZ length does not match its data length");
                return;
            }
            std::vector<uint8_t> out(org);
            // Goes in as the room available and comes back as the bytes produced. Both the return
            // code and this length must be right, since a shorter result would still return Z_OK.
            uLongf outLen = (uLongf)org;
            if (uncompress(out.data(), &outLen, &B[b.Data + 24], (uLong)len) != Z_OK || outLen != org) {
                err("DZ data do not inflate to their original length");
                return;
            }
            g.Zipped = true;
            if (zip == 1) {
                g.Transposed = true;
                if (param == 0) {
                    err("transposition without columns");
                    return;
                }
                // Undoes a transposition with param bytes per row. Bytes after the last full row
                // were never transposed and are copied as they are. With param 3 and 8 bytes, rows
                // is 2, and "adbecfgh" becomes "abcdefgh".
                size_t rows = org / param;
                std::vector<uint8_t> t(out.size());
                for (size_t r = 0; r < rows; r++)
                    for (size_t c = 0; c < param; c++)
                        t[r * param + c] = out[c * rows + r];
                memcpy(t.data() + rows * param, out.data() + rows * param, org - rows * param);
                out.swap(t);
            } else if (zip != 0 || param != 0) {
                err("unknown zip type or parameter");
            }
            g.Records.insert(g.Records.end(), out.begin(), out.end());
        } else {
            // Whatever is not a DZ must be a DT, so a link to any other block is reported by
            // block().
            Blk b = block(pos, "##DT");
            if (!b.Ok)
                return;
            expect(b, 0, b.DataLen);
            g.Records.insert(g.Records.end(), &B[b.Data], &B[b.Data] + b.DataLen);
        }
        g.nDataBlocks++;
    }

    // Accepts the three ways a group can point to its data: one data block directly, a chain of
    // lists, or a header block in front of such a chain. A link of 0 means no records.
    void readData(int64_t pos, Group& g)
    {
        if (!pos)
            return;
        std::string id = (uint64_t)pos + 4 <= B.size() ? std::string((const char*)&B[(size_t)pos], 4) : "";
        if (id == "##HL") {
            Blk hl = block(pos, "##HL");
            if (!hl.Ok)
                return;
            expect(hl, 1, 8);
            pos = hl.L[0];
            // Set without looking, so that the loop below takes the list path and its block() call
            // checks the identity.
            id = "##DL";
        }
        if (id != "##DL") {
            dataBlock(pos, g);
            return;
        }
        for (int64_t dl = pos; dl; ) {
            Blk b = block(dl, "##DL");
            if (!b.Ok)
                return;
            if (B[b.Data] & 1) {
                err("equal-length data lists are not written");
                return;
            }
            uint32_t n = (uint32_t)u(b.Data + 4, 4);
            expect(b, 1 + n, 8 + 8 * (size_t)n);
            // expect() has only reported the mismatch. Without this return, the loop below could
            // index links and offsets that the block does not have.
            if (b.L.size() != 1 + n || b.DataLen != 8 + 8 * (size_t)n)
                return;
            for (uint32_t i = 0; i < n; i++) {
                // Offsets count inflated bytes from the start of the group's data, also for DZ
                // blocks, and so must equal what Records holds by now: 0, 4096, 8192 for blocks of
                // 4096 bytes.
                uint64_t off = u(b.Data + 8 + 8 * i, 8);
                if (off != g.Records.size())
                    err("dl_offset " + std::to_string(off) + " where the data stand at " + std::to_string(g.Records.size()));
                // Link 0 leads to the next list, so the data blocks start at link 1.
                dataBlock(b.L[1 + i], g);
            }
            dl = b.L[0];
        }
    }
};

// A file that cannot be opened gives an empty vector, which walk() then reports as too short.
inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Works on a copy of the file in memory, taken at the time of the call, so later writes do not
// alter the result.
inline File walkFile(const std::string& path, int mode = Strict)
{
    return Walker(readBytes(path), mode).walk();
}

} // namespace mdfwalk

#endif
