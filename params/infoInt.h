/*
 * Inside the parameter-file library: the layout of a `tInfo` and the helpers its sources share.
 *
 * Design notes
 * - The file is kept as read: Buffers hold the file contents, cut into NUL-terminated lines in
 *   place, and Lines lists the raw lines of this file in order. A line that belongs to a live key
 *   points to it; every other line (comments, blanks, directives, superseded definitions,
 *   broken lines) is raw text that the writer copies. A key changed in memory is Dirty: the
 *   writer emits its new text at the place of its first line and drops its old lines.
 * - Values of keys read from the file point into Buffers; a key set in memory owns its bytes
 *   (Store, in the key's rarely needed part, tInfoKeyExt, as are a text key's lines). Getter
 *   results stay valid until the key changes, so a key never frees bytes it has handed out
 *   except when it is changed or removed.
 * - Keys are found by a hash index over their full dotted names. Keys live in chunks that never
 *   move (tInfoKeys), so their addresses and numbers stay fixed; a removed key, and the later
 *   key of a name that a file read defines again, stay as dead entries until the object is
 *   cleared.
 * - Keys defined by an included file are Foreign: they are not written to this file unless they
 *   are changed in memory, in which case they move to its end (a later definition wins when
 *   the file is read again).
 */
#ifndef KS_PARAMS_INFOINT_H
#define KS_PARAMS_INFOINT_H

#include "params/Info.h"
#include "platform/PlatMemAlloc.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

/* Expanded named values of one key, per generation of the global named values. */
struct tInfoKeyCache {
    unsigned Gen = 0;
    std::vector<std::unique_ptr<char[]>> Cur;   /* [0] the value, [1 + i] text line i */
    std::vector<std::unique_ptr<char[]>> Old;   /* handed out earlier; freed when the key changes */
};

constexpr uint16_t INFO_NO_SRC = 0xffff;   /* a key set in memory, by no file */
constexpr size_t INFO_MAX_SRC = 0xfffe;     /* files one read may define keys from */
constexpr size_t INFO_MAX_NAME = 65535;     /* the longest valid key name, in bytes */

/* What few keys of a large file have: a text key's lines, bytes of its own, a name of its own,
 * expanded named values, a value far from the name. Kept apart so that the record of every key
 * stays small. */
struct tInfoKeyExt {
    std::vector<const char*> Lines;  /* text key */
    std::unique_ptr<char[]> Store;   /* the bytes behind Value or Lines when not in a buffer */
    std::unique_ptr<char[]> NameStore;
    std::unique_ptr<tInfoKeyCache> Cache;
    const char* Value = nullptr;     /* a string key's value that does not follow its name */
};

/* 24 bytes: a large file has hundreds of thousands of keys. A string key's value read from a
 * file follows its name in the same line, so the record holds its distance from the name. */
struct tInfoKey {
    const char* NameAt = "";         /* into a buffer, or into NameStore */
    std::unique_ptr<tInfoKeyExt> Ext;
    uint16_t    ValueAt = FarValue;  /* the value at NameAt + ValueAt, or (FarValue) Ext->Value */
    uint16_t    NameLen = 0;         /* a valid name has at most INFO_MAX_NAME bytes */
    uint16_t    Src = INFO_NO_SRC;   /* the file that defined it: index into tInfo::SrcFiles */
    /* Written by the reader, the setters and the near-miss notes only (not while another thread
     * reads); a getter writes Used alone. */
    uint8_t     Kind : 2 = INFO_KEY_NONE;
    bool        Dirty : 1 = false;     /* changed in memory: the writer regenerates its lines */
    bool        Foreign : 1 = false;   /* defined by an included file */
    bool        Listed : 1 = false;    /* has lines (or a placeholder) in the object's line list */
    bool        HasDollar : 1 = false; /* the value or a line holds '$': named values to expand */
    bool        Warned : 1 = false;    /* named once as a probable misspelling */
    bool        FromKv : 1 = false;    /* its value set by a key-value override */
    std::atomic<bool> Used{false};   /* a getter has read it (getters may run in two threads) */

    static constexpr uint16_t FarValue = 0xffff;

    std::string_view name() const { return {NameAt, NameLen}; }
    void setName(std::string_view n)   /* a valid name: checked by the callers */
    {
        const char* v = ValueAt != FarValue ? value() : nullptr;   /* else kept in Ext, or "" */
        NameAt = n.data();
        NameLen = uint16_t(n.size());
        if (v)
            setValue(v);   /* its distance from the new name */
    }
    /* A string key's value, NUL-terminated ("" for any other key). */
    const char* value() const
    {
        if (ValueAt != FarValue)   /* by address: the bytes need not be of the name's block */
            return reinterpret_cast<const char*>(uintptr_t(NameAt) + ValueAt);
        return Ext && Ext->Value ? Ext->Value : "";
    }
    void setValue(const char* v)   /* stable bytes: a buffer, or Ext->Store */
    {
        const uintptr_t d = uintptr_t(v) - uintptr_t(NameAt);
        if (d < FarValue) {
            ValueAt = uint16_t(d);
            if (Ext)
                Ext->Value = nullptr;
        } else {
            ValueAt = FarValue;
            if (*v != '\0' || Ext)
                ext().Value = v;   /* "" needs no part of its own */
        }
    }

    /* A text key's lines (none for any other key). */
    const std::vector<const char*>& lines() const
    {
        static const std::vector<const char*> none;
        return Ext ? Ext->Lines : none;
    }
    tInfoKeyExt& ext()
    {
        if (!Ext)
            Ext = std::make_unique<tInfoKeyExt>();
        return *Ext;
    }
};
static_assert(sizeof(tInfoKey) == 24);

/* The keys of an object in order of definition, numbered from 0 by that order. They live in
 * chunks of 64 that never move, so a key keeps its address and its number finds it with one
 * look into a short table of chunks (the index holds numbers, not pointers). */
class tInfoKeys {
public:
    static constexpr uint32_t NoKey = 0xffffffffu;
    tInfoKeys() = default;
    tInfoKeys(const tInfoKeys&) = delete;
    tInfoKeys& operator=(const tInfoKeys&) = delete;
    ~tInfoKeys() { clear(); }
    tInfoKey& operator[](size_t n) const { return Chunks[n >> ChunkBits][n & (ChunkSize - 1)]; }
    size_t size() const { return N; }
    tInfoKey& back() const { return (*this)[N - 1]; }
    tInfoKey& emplace_back();   /* a fresh key, number size() - 1 */
    void clear();

    template <class K>
    class Iter {
    public:
        Iter(const tInfoKeys* keys, size_t n) : Keys(keys), N(n) {}
        K& operator*() const { return (*Keys)[N]; }
        Iter& operator++() { ++N; return *this; }
        bool operator!=(const Iter& o) const { return N != o.N; }
    private:
        const tInfoKeys* Keys;
        size_t N;
    };
    Iter<tInfoKey> begin() { return {this, 0}; }
    Iter<tInfoKey> end() { return {this, N}; }
    Iter<const tInfoKey> begin() const { return {this, 0}; }
    Iter<const tInfoKey> end() const { return {this, N}; }

private:
    static constexpr unsigned ChunkBits = 6;
    static constexpr size_t ChunkSize = size_t(1) << ChunkBits;
    static constexpr size_t ChunkBytes = ChunkSize * sizeof(tInfoKey);
    /* The blocks the chunks are cut from: one chunk first, each next twice the last, and from
     * 128 kB on huge pages of the kernel's (a file of 350 000 keys faults a few times, not once
     * per 4 kB page of its keys). */
    struct Slab {
        void*  P;
        size_t Bytes;
        bool   Mapped;
    };
    void newSlab();
    std::vector<tInfoKey*> Chunks;   /* raw storage for ChunkSize keys each */
    std::vector<Slab> Slabs;
    char*  SlabNext = nullptr;       /* the last slab's room not yet cut */
    size_t SlabLeft = 0;
    size_t N = 0;
};

/* A NUL-terminated copy of s; NULL when s is beyond any text a parameter file may hold. */
std::unique_ptr<char[]> infoCopyText(std::string_view s);
/* Gives k the name: a view of stable bytes (a buffer), or a copy of them when copy is set. */
void infoNameKey(tInfoKey* k, std::string_view name, bool copy);

/* The live keys by full name: a hash table whose buckets are cache lines of twelve keys, each
 * held as a byte of its hash (never 0: 0 marks a free place) and its number. A key lives in the
 * bucket its hash names or, when that one is full, in the next one with room; each bucket
 * counts the keys that passed it so, and a search goes on to the next bucket only while that
 * count is not zero. A lookup so touches one bucket for the most part, then the key and its
 * name where a byte matches; a removal leaves no mark in the buckets. At most three quarters of
 * the places are in use. In front, a bit filter of one word a bucket (two bits a key) answers
 * most lookups of absent names: readers ask for many optional keys, and in a large file every
 * line read is a cache miss, least often in the filter, an eighth of the buckets' size. The
 * buckets of a large object lie on huge pages (but for the rest after the last whole one): a
 * lookup then misses no address cache for the most part. */
class tInfoIndex {
public:
    explicit tInfoIndex(const tInfoKeys& keys) : Keys(keys) {}
    tInfoIndex(const tInfoIndex&) = delete;
    tInfoIndex& operator=(const tInfoIndex&) = delete;
    tInfoKey* find(std::string_view name) const;
    tInfoKey* find(std::string_view name, uint64_t hash) const;   /* hash: infoHash(name) */
    uint32_t  findNum(std::string_view name, uint64_t hash) const;   /* its number, or NoKey */
    /* find for the getters. Readers ask for the keys of an object about in the order of the
     * file, so the keys next to the one found last are tried first: a live key of that name
     * is the one the index holds, so the answer is find's. */
    tInfoKey* findNear(std::string_view name) const;
    void      insert(uint32_t num);   /* key num's name set; no live key of that name */
    void      insert(uint32_t num, uint64_t hash);
    void      reserve(size_t more);  /* room for that many more keys without growing */
    /* Inserts the keys numbered from first on, in order, with their names set; a key whose name
     * an earlier one holds is not inserted but listed in again as (the key held, this one). A
     * file's keys are inserted so once it is read: the buckets are asked for a few keys ahead,
     * where one by one every key waited for its bucket. */
    void      insertFrom(uint32_t first, std::vector<std::pair<uint32_t, uint32_t>>& again);
    uint32_t  erase(const tInfoKey* k);   /* the number of the key taken out, or NoKey */
    uint32_t  erase(const tInfoKey* k, uint64_t hash);
    void      clear();

private:
    static constexpr unsigned Ways = 12;
    struct alignas(64) Bucket {
        uint8_t  Tags[Ways];   /* 0: free */
        uint32_t Passed;       /* keys that found it full and live in a later bucket */
        uint32_t Nums[Ways];
    };
    static_assert(sizeof(Bucket) == 64);
    /* The bucket of a hash from its high half (any bucket count), its byte from the low one. */
    size_t home(uint64_t h) const { return size_t((uint64_t(uint32_t(h >> 32)) * Buckets.size()) >> 32); }
    static uint8_t tag(uint64_t h) { return uint8_t(h) != 0 ? uint8_t(h) : uint8_t(1); }
    /* The places of a bucket that hold a byte: the top bit of byte i of Lo (places 0 to 7) or
     * of byte i - 8 of Hi (8 to 11) set, lowest first. */
    struct Places {
        uint64_t Lo, Hi;
        explicit operator bool() const { return (Lo | Hi) != 0; }
        unsigned first() const
        {
            return Lo != 0 ? unsigned(std::countr_zero(Lo)) / 8 : 8 + unsigned(std::countr_zero(Hi)) / 8;
        }
        void drop() { Lo != 0 ? Lo &= Lo - 1 : Hi &= Hi - 1; }
    };
    /* Where b holds the byte t (t == 0: where b is free). */
    static Places match(const Bucket& b, uint8_t t);
    size_t next(size_t i) const { return i + 1 < Buckets.size() ? i + 1 : 0; }
    static bool full(size_t live, size_t buckets) { return live * 4 > buckets * Ways * 3; }
    void place(uint32_t num, uint64_t hash);
    void rehash(size_t buckets);
    const tInfoKeys& Keys;
    /* Zeroed buckets: from the heap, or from 2 MB on a region of huge pages. */
    class Table {
    public:
        Table() = default;
        explicit Table(size_t buckets);
        Table(const Table&) = delete;
        Table& operator=(const Table&) = delete;
        ~Table() { release(); }
        void swap(Table& o) noexcept
        {
            std::swap(B, o.B);
            std::swap(N, o.N);
            std::swap(Mapped, o.Mapped);
        }
        size_t size() const { return N; }
        bool empty() const { return N == 0; }
        Bucket& operator[](size_t i) const { return B[i]; }
        const Bucket* begin() const { return B; }
        const Bucket* end() const { return B + N; }
        void release();
    private:
        Bucket* B = nullptr;
        size_t N = 0;
        bool Mapped = false;
    };
    Table Buckets;
    /* A word a bucket (at most 2^24), its word from the hash's bits 8 to 31 and its two bits from
     * bits 32 to 43; removed keys keep their bits until the table is rebuilt. */
    std::vector<uint64_t> Filter;
    size_t filterWord(uint64_t h) const { return size_t(((h >> 8) & 0xffffff) * Filter.size() >> 24); }
    static uint64_t filterBits(uint64_t h) { return uint64_t(1) << ((h >> 32) & 63) | uint64_t(1) << ((h >> 38) & 63); }
    bool filterMay(uint64_t h) const { return (Filter[filterWord(h)] & filterBits(h)) == filterBits(h); }
    uint32_t findInBuckets(std::string_view name, uint64_t hash) const;   /* findNum past the filter */
    mutable std::atomic<uint32_t> Near{0};   /* the number findNear found last */
    size_t Live = 0;
};

uint64_t infoHash(std::string_view s);

struct tInfoLine {
    const char* Text;                /* raw line without its end; NULL for a key added in memory */
    uint32_t    Len;
    uint32_t    Key;                 /* the number of the live key these lines define, or NoKey */
};

/* The bytes of a file as read, or of the keys set at once: a large block lies on a region of the
 * kernel's (Plat_MemMap, huge pages where it gives them), so that reading a file of megabytes
 * into it faults once per 2 MB instead of once per 4 kB page. */
struct tInfoBufFree {
    size_t Mapped = 0;   /* the region's bytes; 0 for a block of new[] */
    void operator()(char* p) const noexcept;
};
using tInfoBuf = std::unique_ptr<char[], tInfoBufFree>;
/* A block of `bytes`; throws std::bad_alloc as new[] does. */
tInfoBuf infoBufMake(size_t bytes);

struct tInfoMsgRec {
    std::string File;
    int         Line;
    std::string Text;
    std::string Src;
    bool        HasSrc;
};

struct tInfo {
    std::string FileName;
    std::string Header;                              /* the file's header line as read */
    std::vector<tInfoBuf> Buffers;                   /* contents of the file and its includes */
    tInfoKeys Keys;                                  /* in order of definition */
    tInfoIndex Index{Keys};
    tPlatBigVector<tInfoLine> Lines;   /* a large file's on huge pages */
    std::deque<std::string> Texts;                   /* lines added in memory */
    std::vector<std::string> Tags;                   /* sorted */
    std::vector<tInfoMsgRec> MsgRecs;
    std::vector<tInfoMsg> MsgView;
    tInfoMsgList Msgs{0, nullptr};
    std::vector<std::string> SrcFiles;               /* [0] the file read, then its includes */
    /* Names a getter asked for and did not find: with the keys no getter read they show
     * misspellings. Its own lock, as the getters' reads may come from two threads. */
    struct MissHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::mutex MissLock;
    std::unordered_set<std::string, MissHash, std::equal_to<>> Misses;
    /* INFO_MISS_NAMES at the creation; InfoSetMissNotesOf sets it (with patterns the names are
     * kept as infoMissPattern forms them). */
    std::atomic<int> NoteMisses{1};
};

/* ---------------- Reading and writing ---------------- */

/* Reads a file's contents from memory (name: its path, for includes and messages); as InfoRead. */
int infoReadBuffer(tInfo* inf, const char* name, const char* data, size_t len);
/* The bounds of one read with all its includes (files, bytes); tests lower them. 0: the
 * defaults (10 000 files, 256 MiB); at most INFO_MAX_SRC files. Not for use while another
 * thread reads. */
void infoSetReadBounds(int files, size_t bytes);
/* The text InfoWrite writes. */
std::string infoRender(const tInfo* inf);

/* ---------------- Keys (Info.cpp) ---------------- */

tInfoKey* infoFind(const tInfo* inf, std::string_view name);
/* The number of a live key (as its lines name it). */
uint32_t infoKeyNum(const tInfo* inf, const tInfoKey* k);
/* infoFind for a getter: marks the key read, or notes the name as asked for and missing. */
tInfoKey* infoLookup(tInfo* inf, std::string_view name);
/* A key name the format can hold: not empty, no white space or '=', not starting with a
 * character that opens another kind of line. */
bool infoValidKeyName(std::string_view name);
/* Sets a string key; false when the name or value cannot be written. */
bool infoSetValue(tInfo* inf, std::string_view name, std::string_view value);
bool infoSetLines(tInfo* inf, std::string_view name, const std::vector<std::string_view>& lines);
void infoRemove(tInfo* inf, tInfoKey* k);
/* Forgets what a key holds, with every pointer it handed out. */
void infoResetValue(tInfoKey* k);
/* Drops keys, lines, buffers and messages (tags stay). */
void infoClear(tInfo* inf);
bool infoHasTag(const tInfo* inf, std::string_view tag);
/* Whether a one-line value counts as missing: empty, blank, or '#' first after blanks. */
bool infoMissingText(const char* v);

/* The number of slips between two dotted names taken for a misspelling of the other (1 or 2),
 * or -1 when they are not. */
int infoSlipDistance(std::string_view a, std::string_view b);

/* Values with named values expanded (when switched on). */
const char* infoKeyValue(tInfoKey* k);
const char* infoKeyLine(tInfoKey* k, size_t i);

/* ---------------- Messages ---------------- */

void infoAddMsg(tInfo* inf, const std::string& file, int line, std::string text, const char* src,
                size_t srcLen);
void infoPublishMsgs(tInfo* inf);   /* refreshes inf->Msgs after MsgRecs changed */

/* ---------------- Access layer (InfoAccess.cpp) ---------------- */

void infoCountErrors(int n);   /* adds to iGetErrorCount() */

/* ---------------- Library-wide settings (InfoNamed.cpp) ---------------- */

bool     infoExpansionOn(void);
unsigned infoNamedGen(void);
/* text with every named-value form replaced by its value. */
std::string infoExpand(const char* text);
/* Applies the key-value overrides: those for tag only, or (tag empty) every untagged override
 * and those of the object's tags. */
void infoApplyOverrides(tInfo* inf, std::string_view tag);
/* Whether an override, tagged or not, sets the key name. */
bool infoOverridesKey(std::string_view name);
/* A key an override set was read (by any object): no override of that name is a misspelling. */
void infoNoteKeyValueRead(std::string_view name);
/* A key an override set is unread in an object beside meant, slips away: the override's
 * candidate, the nearest one kept. */
void infoNoteKeyValueMiss(std::string_view name, const std::string& meant, int slips);
/* The name with every component of digits alone as "#" ("Link.#.Friction"): the form in which
 * an object with patterns notes a name asked for in vain. */
void infoMissPattern(std::string_view name, std::string& out);
bool infoIsLive(const tInfo* inf);

/* ---------------- Bindings (InfoParam.cpp) ---------------- */

void   infoParamForget(const tInfo* inf);   /* an object being destroyed leaves its bindings */
tInfo* infoParamBound(int id);              /* the object bound to id, or NULL */

/* ---------------- Binary values (InfoBinary.cpp) ---------------- */

/* Header word of a binary text key. */
#define INFO_BINARY_TAG "#BINARY1"
#define INFO_MATRIX_TAG "#MATRIX1"
/* The text lines of data packed as a binary value; false when zlib fails. */
bool infoBinaryEncode(const void* data, size_t size, std::vector<std::string>& lines);
/* Checks and unpacks the lines of a binary text key; on failure false and why. out may be NULL
 * (check only). */
bool infoBinaryDecode(const std::vector<const char*>& lines, std::vector<unsigned char>* out,
                      std::string* why);

/* ---------------- Tables (InfoTable.cpp) ---------------- */

enum { TAB_OK = 0, TAB_MISSING = 1, TAB_SYNTAX = 2, TAB_NONFINITE = 3 };
/* The words of a key's table (a text key's "#MATRIX1" line skipped): TAB_OK, or TAB_MISSING
 * (absent, or a string key with a missing value). The views stay valid until the key changes. */
int infoTableWords(tInfo* inf, const char* key, std::vector<std::string_view>& out);
/* The same as numbers; TAB_SYNTAX for a word that is no number, else TAB_NONFINITE for NaN or an
 * infinity. */
int infoTableValues(tInfo* inf, const char* key, std::vector<double>& out);
/* Numbers of a matrix text key; false with why when the lines do not match the header. */
bool infoCheckMatrix(const std::vector<const char*>& lines, std::string* why);

#endif
