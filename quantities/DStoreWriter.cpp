/*
 * The format writers of the data storage and the output quantities: erg, FORTRAN binary,
 * ASCII table (STORAGE.md gives their layouts) and MDF 4.10 through the MDF writer.
 *
 * The three record formats keep their own buffer and hand it to an unbuffered file in whole
 * records, so the file always ends on a record boundary that is known (Confirmed): after a
 * failed write the file is cut back to it and stays readable.
 *
 * A killed process can stop in the middle of a write: the kernel copies a write a page (or a
 * folio) at a time and gives up between two. The binary formats' readers count whole records; a
 * text table has no such count, so a table written in place has a keeper (see tDSKeeper) that
 * cuts a killed writer's file back to its last whole write.
 */
#include "quantities/DStoreInt.h"

#include "base/DoubleText.h"
#include "core/Core.h"
#include "core/Shortcuts.h"
#include "params/Info.h"
#include "platform/Platform.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little,
              "records are assembled in the host's byte order and stored little-endian");

/* The keeper of a text table written in place: a process of its own, forked at the open, that
 * waits on a pipe whose only writer is this process. Whatever way this process ends, its last
 * thread's end closes the pipe, after every write has returned or given up; the keeper then cuts
 * the file back to the bytes of the whole writes it was told of (Whole, in memory shared with it)
 * and ends. A normal close tells it the whole file, so it cuts nothing, and waits for its end.
 * The keeper blocks every signal and leaves the process group, so that a signal meant for the
 * program (a terminal's interrupt, a kill of the group) leaves it to its work; only SIGKILL of
 * the keeper itself stops it. */
struct tDSKeeper {
    pid_t Pid = -1;
    int Pipe = -1;                           /* the write end, closed on exec */
    std::atomic<int64_t>* Whole = nullptr;   /* shared with the keeper */

    tDSKeeper() = default;
    tDSKeeper(const tDSKeeper&) = delete;
    tDSKeeper& operator=(const tDSKeeper&) = delete;
    ~tDSKeeper()
    {
        if (Pipe >= 0)
            close(Pipe);
        int st;
        while (Pid > 0 && waitpid(Pid, &st, 0) < 0 && errno == EINTR) {
        }
        if (Whole)
            munmap(Whole, sizeof *Whole);
    }
};

namespace {

/* The keeper's whole life, in the child of a process that may run threads: system calls only. */
[[noreturn]] void keeperRun(int fd, int pipeRd, const std::atomic<int64_t>* whole)
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    setpgid(0, 0);
    prctl(PR_SET_NAME, "dstore-keeper");
    /* nothing else of the program's stays open: its sockets, files and the other keepers' pipes */
    const unsigned lo = (unsigned)std::min(fd, pipeRd), hi = (unsigned)std::max(fd, pipeRd);
    if (lo > 0)
        close_range(0, lo - 1, 0);
    if (hi > lo + 1)
        close_range(lo + 1, hi - 1, 0);
    close_range(hi + 1, ~0u, 0);
    char c;
    while (read(pipeRd, &c, 1) != 0 && errno == EINTR) {
    }
    const int64_t keep = whole->load(std::memory_order_acquire);
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > keep)
        (void)!ftruncate(fd, keep);
    _exit(0);
}

/* o's keeper, or a warning that a kill may leave its last line cut. */
void keeperStart(tDSOut* o)
{
    auto k = std::make_unique<tDSKeeper>();
    void* m = mmap(nullptr, sizeof *k->Whole, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int pp[2] = {-1, -1};
    if (m != MAP_FAILED) {
        k->Whole = new (m) std::atomic<int64_t>(0);
        if (pipe2(pp, O_CLOEXEC) == 0) {
            k->Pipe = pp[1];
            k->Pid = fork();
            if (k->Pid == 0)
                keeperRun(fileno(o->Fp), pp[0], k->Whole);
            close(pp[0]);
        }
    }
    if (k->Pid > 0) {
        o->Keeper = std::move(k);
        return;
    }
    LogWarnF(EC_General, "DataStorage: '%s' has no keeper (%s): a kill may leave its last line cut", o->Path.c_str(),
             strerror(errno));
}

} // namespace

namespace {

constexpr size_t FLUSH_BYTES = 256 * 1024;

const char* curFile(const tDSOut* o)
{
    return o->TmpPath.empty() ? o->Path.c_str() : o->TmpPath.c_str();
}

int setErr(tDSOut* o, int err)
{
    if (!o->Err)
        o->Err = err ? err : EIO;
    errno = o->Err;
    return -1;
}

/* ---------------- the record formats ---------------- */

int rawOpen(tDSOut* o, const char* path, int tmp)
{
    o->Path = path;
    o->TmpPath = tmp ? Plat_TempSibling(path) : std::string();
    errno = 0;
    o->Fp = fopen(curFile(o), "wb");
    if (!o->Fp)
        return -1;
    setvbuf(o->Fp, nullptr, _IONBF, 0);   /* our own buffer holds whole records */
    o->Confirmed = 0;
    o->HeaderBytes = 0;
    o->nRec = 0;
    o->nChan = 0;
    o->Err = 0;
    return 0;
}

/* A text table written in place gets its keeper. */
int asciiOpen(tDSOut* o, const char* path, int tmp)
{
    if (rawOpen(o, path, tmp) != 0)
        return -1;
    if (!tmp)
        keeperStart(o);
    return 0;
}

int rawFlush(tDSOut* o)
{
    if (o->Err)
        return setErr(o, o->Err);
    if (o->Buf.empty())
        return 0;
    errno = 0;
    if (fwrite(o->Buf.data(), 1, o->Buf.size(), o->Fp) != o->Buf.size()) {
        int err = errno;
        std::error_code ec;
        std::filesystem::resize_file(curFile(o), (uintmax_t)o->Confirmed, ec);
        o->Buf.clear();
        return setErr(o, err);
    }
    o->Confirmed += (int64_t)o->Buf.size();
    o->Buf.clear();
    if (o->Keeper)
        o->Keeper->Whole->store(o->Confirmed, std::memory_order_release);
    return 0;
}

int rawAddChannel(tDSOut* o, int ch, const tDSChanLayout* lay)
{
    if (o->nChan > 0 || !lay->Cols || ch < 0) {
        errno = EINVAL;
        return -1;
    }
    o->nChan = 1;
    o->RecSize = lay->RecSize;
    o->Cols = *lay->Cols;
    return 0;
}

/* n bytes at the end of the buffer (the buffer's allocator copies no element by element). */
void append(tDSOut* o, const void* p, size_t n)
{
    const size_t at = o->Buf.size();
    o->Buf.resize(at + n);
    if (n)
        memcpy(o->Buf.data() + at, p, n);
}

int ergWrite(tDSOut* o, int, const uint8_t* recs, int n)
{
    if (o->Err)
        return setErr(o, o->Err);
    append(o, recs, (size_t)n * (size_t)o->RecSize);
    o->nRec += n;
    return o->Buf.size() >= FLUSH_BYTES ? rawFlush(o) : 0;
}

/* Sequential unformatted records: the length before and after each record. */
int fortranWrite(tDSOut* o, int, const uint8_t* recs, int n)
{
    if (o->Err)
        return setErr(o, o->Err);
    uint8_t len[4];
    for (int i = 0; i < 4; i++)
        len[i] = (uint8_t)((uint32_t)o->RecSize >> (8 * i));
    for (int r = 0; r < n; r++) {
        const uint8_t* p = recs + (size_t)r * (size_t)o->RecSize;
        append(o, len, 4);
        append(o, p, (size_t)o->RecSize);
        append(o, len, 4);
    }
    o->nRec += n;
    return o->Buf.size() >= FLUSH_BYTES ? rawFlush(o) : 0;
}

/* o's columns as runs of one type and their kept texts at their start. */
void asciiColumns(tDSOut* o)
{
    o->Runs.clear();
    for (const tDSColumn& c : o->Cols)
        if (!o->Runs.empty() && o->Runs.back().Type == c.Type)
            o->Runs.back().n++;
        else
            o->Runs.push_back({c.Type, 1});
    o->LastText.assign(o->Cols.size(), tDSOut::tText{});
}

int asciiAddChannel(tDSOut* o, int ch, const tDSChanLayout* lay)
{
    if (rawAddChannel(o, ch, lay) != 0)
        return -1;
    std::string head;
    for (size_t i = 0; i < o->Cols.size(); i++)
        head.append(i ? "\t" : "").append(o->Cols[i].Name);
    head += '\n';
    for (size_t i = 0; i < o->Cols.size(); i++)
        head.append(i ? "\t" : "").append(o->Cols[i].Unit.empty() ? "-" : o->Cols[i].Unit);
    head += '\n';
    append(o, head.data(), head.size());
    o->HeaderBytes = (int64_t)head.size();
    asciiColumns(o);
    return 0;
}

/* Longest text of one column and its tab: a double's shortest text, a 64-bit integer's 20 digits
 * and sign. */
constexpr size_t COL_TEXT_MAX = 32;
static_assert(sizeof(tDSOut::tText::Txt) >= COL_TEXT_MAX && sizeof(tDSOut::tText::Txt) >= STR_DOUBLE_ROOM);
/* A double's shortest text is at most 24 characters ("-2.2250738585072014e-308"): with the tab
 * after it, COL_TEXT_MAX bytes hold it. */
static_assert(COL_TEXT_MAX >= 24 + 1);

/* A value as std::to_chars writes it and a tab, at p (COL_TEXT_MAX bytes free); the end. */
template <typename T>
char* putValue(char* p, const uint8_t* src)
{
    T v;
    memcpy(&v, src, sizeof v);
    p = std::to_chars(p, p + COL_TEXT_MAX - 1, v).ptr;
    *p = '\t';
    return p + 1;
}

/* n floating-point values as putValue writes them, their texts kept for the next record. */
template <typename T>
char* putFloats(char* p, const uint8_t* src, uint32_t n, tDSOut::tText* last)
{
    for (tDSOut::tText* const end = last + n; last != end; src += sizeof(T), last++) {
        uint64_t bits = 0;
        memcpy(&bits, src, sizeof(T));
        /* shortcut (kept text): a value that repeats in every bit takes its text again */
        if (!KS_SHORTCUTS || bits != last->Bits) {
            T v;
            memcpy(&v, src, sizeof v);
            int len;
            if constexpr (std::is_same_v<T, double>)
                len = Str_DoubleText(last->Txt, v);
            else
                len = (int)(std::to_chars(last->Txt, last->Txt + COL_TEXT_MAX - 1, v).ptr - last->Txt);
            last->Txt[len] = '\t';
            last->Len = (uint8_t)(len + 1);
            last->Bits = bits;
        }
        memcpy(p, last->Txt, COL_TEXT_MAX);   /* a fixed size: a few moves; only Len bytes count */
        p += last->Len;
    }
    return p;
}

/* n values of one integer type as putValue writes them. */
template <typename T>
char* putInts(char* p, const uint8_t* src, uint32_t n)
{
    for (uint32_t j = 0; j < n; j++, src += sizeof(T))
        p = putValue<T>(p, src);
    return p;
}

/* The lines of k records at p; the end of the text. Each column's text is followed by a tab, the
 * last one's replaced by the line end (a line without columns is the line end alone). The runs are held in locals: the text is written through
 * char pointers, which might alias the record as far as the compiler knows. */
char* asciiLines(char* p, const uint8_t* src, int k, size_t recSize, const tDSOut::tRun* const runs, size_t nRuns,
                 tDSOut::tText* const last)
{
    for (int r = 0; r < k; r++, src += recSize) {
        const uint8_t* v = src;
        tDSOut::tText* lt = last;
        char* const line = p;
        for (size_t i = 0; i < nRuns; i++) {
            const uint32_t n = runs[i].n;
            switch (runs[i].Type) {
            case DDT_Double: p = putFloats<double>(p, v, n, lt); lt += n; v += 8 * n; break;
            case DDT_Float: p = putFloats<float>(p, v, n, lt); lt += n; v += 4 * n; break;
            case DDT_LLong: p = putInts<int64_t>(p, v, n); lt += n; v += 8 * n; break;
            case DDT_ULLong: p = putInts<uint64_t>(p, v, n); lt += n; v += 8 * n; break;
            case DDT_Int: p = putInts<int32_t>(p, v, n); lt += n; v += 4 * n; break;
            case DDT_UInt: p = putInts<uint32_t>(p, v, n); lt += n; v += 4 * n; break;
            case DDT_Short: p = putInts<int16_t>(p, v, n); lt += n; v += 2 * n; break;
            case DDT_UShort: p = putInts<uint16_t>(p, v, n); lt += n; v += 2 * n; break;
            case DDT_Char: p = putInts<int8_t>(p, v, n); lt += n; v += n; break;
            default: p = putInts<uint8_t>(p, v, n); lt += n; v += n; break;
            }
        }
        if (p == line)
            p++;
        p[-1] = '\n';
    }
    return p;
}

int asciiWrite(tDSOut* o, int, const uint8_t* recs, int n)
{
    if (o->Err)
        return setErr(o, o->Err);
    const size_t nCols = o->Cols.size();
    if (o->LastText.size() != nCols)
        asciiColumns(o);
    /* Lines are written in room for their longest form, made for as many lines at a time as fit
     * in a flush, then cut to their length. */
    const size_t lineMax = nCols * COL_TEXT_MAX + 1;
    const int perRoom = (int)std::max<size_t>(1, FLUSH_BYTES / lineMax);
    const tDSOut::tRun* const runs = o->Runs.data();
    const size_t nRuns = o->Runs.size();
    tDSOut::tText* const last = o->LastText.data();
    const size_t recSize = (size_t)o->RecSize;
    for (int r0 = 0; r0 < n; r0 += perRoom) {
        const int k = std::min(perRoom, n - r0);
        const size_t start = o->Buf.size();
        o->Buf.resize(start + (size_t)k * lineMax);
        char* const room = reinterpret_cast<char*>(o->Buf.data() + start);
        const uint8_t* const src = recs + (size_t)r0 * recSize;
        char* const end = asciiLines(room, src, k, recSize, runs, nRuns, last);
        o->Buf.resize(start + (size_t)(end - room));
    }
    o->nRec += n;
    return o->Buf.size() >= FLUSH_BYTES ? rawFlush(o) : 0;
}

int rawClose(tDSOut* o)
{
    if (!o->Fp)
        return 0;
    int rv = rawFlush(o);
    o->Keeper.reset();   /* the file is whole: the keeper finds nothing to cut */
    /* A result file written in place waits for no disk: it is a row of whole records, read up to
     * its last whole one, and one written under a temporary name must be whole before the rename
     * shows it (the output quantities' "whole or not at all"). */
    if (rv == 0 && !o->TmpPath.empty()) {
        int e = Plat_FSync(fileno(o->Fp));
        if (e)
            rv = setErr(o, e);
    }
    errno = 0;
    if (fclose(o->Fp) != 0 && rv == 0)
        rv = setErr(o, errno);
    o->Fp = nullptr;
    if (!o->TmpPath.empty()) {
        if (rv == 0) {
            int e = Plat_Rename(o->TmpPath.c_str(), o->Path.c_str());
            if (e)
                rv = setErr(o, e);
        }
        if (rv != 0)
            Plat_Remove(o->TmpPath.c_str());
    }
    if (rv != 0)
        errno = o->Err;
    return rv;
}

/* ---------------- MDF ---------------- */

int mdfOpen(tDSOut* o, const char* path, int)
{
    o->Path = path;
    o->Err = 0;
    o->Mdf = mdf_Create();
    if (!o->Mdf) {
        errno = ENOMEM;
        return -1;
    }
    if (mdf_FileOpen(o->Mdf, path, "Kestrion", SimCoreInfo.Version) != 0) {
        int err = errno;
        mdf_Delete(o->Mdf);
        o->Mdf = nullptr;
        errno = err;
        return -1;
    }
    o->T0 = SysGetTime();
    return 0;
}

int mdfAddChannel(tDSOut* o, int ch, const tDSChanLayout* lay)
{
    if (ch < 0 || !o->Mdf) {
        errno = EINVAL;
        return -1;
    }
    tMdfStream* s = mdf_StreamOpen(o->Mdf, lay->RecSize, 0, lay->Compress & (MDF_ZIP | MDF_TRANSPOSE));
    if (!s)
        return -1;
    if (lay->HasSource)
        mdf_StreamCfgSource(s, lay->SrcName, lay->SrcPath, lay->SrcComment, lay->SrcType, 0);
    else
        mdf_StreamCfgSource(s, "Kestrion", "DataDict", nullptr, 4 /* tool */, 0);
    int rv = 0;
    if (lay->Cols) {
        uint32_t off = 0;
        for (size_t i = 0; i < lay->Cols->size(); i++) {
            const tDSColumn& c = (*lay->Cols)[i];
            tMdfChannel d;
            if (mdf_ChannelForType(&d, c.Name.c_str(), c.Unit.c_str(), c.Type, off) != 0) {
                rv = -1;
                continue;
            }
            if (i == 0) {   /* "Time" leads every sampled channel */
                d.ChType = MDF_CH_MASTER;
                d.SyncType = MDF_SYNC_TIME;
            }
            if (mdf_StreamAddChannelDesc(s, &d) != 0)
                rv = -1;
            off += (uint32_t)DDTypeInfo[c.Type].Size;
        }
    }
    if (lay->Meas) {
        for (size_t i = 0; i < lay->Meas->size(); i++) {
            const tDStoreMeasItem& m = (*lay->Meas)[i];
            if (mdf_StreamAddChannel(s, m.Meas, m.CompuMethod, (int64_t)(m.KindBase >> 32), i ? MDF_CH_VALUE : MDF_CH_MASTER,
                                     i ? MDF_SYNC_NONE : MDF_SYNC_TIME, 0) != 0)
                rv = -1;
        }
    }
    if ((size_t)ch >= o->Streams.size()) {
        o->Streams.resize((size_t)ch + 1, nullptr);
        o->StreamRec.resize((size_t)ch + 1, 0);
    }
    o->Streams[(size_t)ch] = s;
    o->StreamRec[(size_t)ch] = lay->RecSize;
    if (rv != 0) {
        errno = EINVAL;
        return -1;
    }
    /* the channels are readable from now on, even before the first record */
    if (mdf_StreamCfgComplete(s) != 0)
        return setErr(o, errno);
    return 0;
}

int mdfWrite(tDSOut* o, int ch, const uint8_t* recs, int n)
{
    if ((size_t)ch >= o->Streams.size() || !o->Streams[(size_t)ch]) {
        errno = EINVAL;
        return -1;
    }
    if (mdf_StreamWrite(o->Streams[(size_t)ch], recs, o->StreamRec[(size_t)ch], n) != n)
        return setErr(o, errno);
    o->nRec += n;
    return 0;
}

/* The records so far become linked data blocks, as the record formats hand theirs to the file. */
int mdfFlush(tDSOut* o)
{
    if (o->Err)
        return setErr(o, o->Err);
    if (o->Mdf && mdf_FileFlush(o->Mdf) != 0)
        return setErr(o, errno);
    return 0;
}

/* The value range of the master channel is that of the stored records. */
int mdfClose(tDSOut* o)
{
    if (!o->Mdf)
        return 0;
    int rv = mdf_FileCloseAtAppTime(o->Mdf, o->T0);
    int err = errno;
    mdf_Delete(o->Mdf);
    o->Mdf = nullptr;
    o->Streams.clear();
    o->StreamRec.clear();
    if (rv != 0)
        return setErr(o, err);
    return 0;
}

const tDSFormat fmtFortran = {"fortran", ".bin", "fortran", 0, 1, rawOpen, rawAddChannel, fortranWrite, rawFlush,
                              rawClose};
const tDSFormat fmtMdf = {"mdf", ".mf4", "mdf", 1, 1, mdfOpen, mdfAddChannel, mdfWrite, mdfFlush, mdfClose};

} // namespace

const tDSFormat DStoreFmt_Erg = {"erg", ".erg", "erg", 0, 1, rawOpen, rawAddChannel, ergWrite, rawFlush, rawClose};
const tDSFormat DStoreFmt_Ascii = {"ascii", ".dat", "ascii", 0, 0, asciiOpen, asciiAddChannel, asciiWrite, rawFlush,
                                   rawClose};

const tDSFormat* DStoreFormat_Find(const char* name)
{
    static const tDSFormat* const all[] = {&DStoreFmt_Erg, &fmtFortran, &DStoreFmt_Ascii, &fmtMdf};
    if (!name)
        return nullptr;
    for (const tDSFormat* f : all)
        if (Str_CaseCmp(name, f->Name) == 0)
            return f;
    return nullptr;
}

tDSOut::tDSOut() = default;

tDSOut::~tDSOut()
{
    if (Fp)
        fclose(Fp);
    if (Mdf)
        mdf_Delete(Mdf);
}

void DStoreInfo_SetLayout(tInfo* inf, const tDSFormat* fmt, const std::vector<tDSColumn>& cols)
{
    InfoSetString(inf, "File.Format", fmt->Info);
    if (fmt->Binary)
        InfoSetString(inf, "File.ByteOrder", "LittleEndian");
    char key[64];
    for (size_t i = 0; i < cols.size(); i++) {
        snprintf(key, sizeof key, "File.At.%zu.Name", i + 1);
        InfoSetString(inf, key, cols[i].Name.c_str());
        snprintf(key, sizeof key, "File.At.%zu.Type", i + 1);
        InfoSetString(inf, key, DDictTypeName(cols[i].Type));
        snprintf(key, sizeof key, "File.At.%zu.Unit", i + 1);
        InfoSetString(inf, key, cols[i].Unit.c_str());
    }
}
