/*
 * The data dictionary (see DDict.h).
 *
 * Entries live in chunks of records that are never moved nor freed before the cleanup (a few
 * heap calls for a whole dictionary instead of one per quantity), their names and units in
 * blocks of text (base/NameIndex.h); an index of their positions serves lookups by name and
 * a name-sorted array, brought up to date lazily after definitions (the new names sorted and
 * merged in), serves the walks (publishing, dumping, storage selection). The sorted array holds
 * each name's first sixteen bytes as two numbers beside the entry: most comparisons end there
 * without touching the names.
 */
#include "quantities/DDict.h"
#include "base/Log.h"
#include "base/NameIndex.h"
#include "core/Shortcuts.h"
#include "base/Utils.h"
#include "params/Info.h"
#include "platform/Platform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

std::atomic<unsigned> DDict_ReadGenValue{1};

namespace {

template <class T>
double readAs(const void* a)
{
    T v;
    memcpy(&v, a, sizeof v);
    return (double)v;
}

/* Doubles become integers rounded to the nearest value and limited to the type's range; NaN
 * becomes 0. Plain conversion would be undefined for such values. */
template <class T>
T toInt(double v)
{
    if (std::isnan(v))
        return 0;
    v = std::nearbyint(v);
    const double lo = (double)std::numeric_limits<T>::lowest();
    const double hi = (double)std::numeric_limits<T>::max();
    if (v <= lo)
        return std::numeric_limits<T>::lowest();
    if (v >= hi)
        return std::numeric_limits<T>::max();
    return (T)v;
}

template <class T>
void writeAs(void* a, double v)
{
    T t;
    if constexpr (std::is_floating_point_v<T>)
        t = (T)v;
    else
        t = toInt<T>(v);
    memcpy(a, &t, sizeof t);
}

/* An entry with its name's sort key: the first sixteen bytes as two numbers, big-endian,
 * NUL-padded. Numbers compare as strcmp compares those bytes; equal keys of names shorter than
 * sixteen bytes are equal names, else the rest of the names decides. */
struct SortKey {
    uint64_t hi, lo;
};

struct Sorted {
    SortKey      key;
    tDDictEntry* e;
};

SortKey sortKey(std::string_view name)
{
    SortKey k{0, 0};
    for (size_t i = 0; i < 8; i++)
        k.hi = k.hi << 8 | (i < name.size() ? (unsigned char)name[i] : 0u);
    for (size_t i = 8; i < 16; i++)
        k.lo = k.lo << 8 | (i < name.size() ? (unsigned char)name[i] : 0u);
    return k;
}

bool sortsBefore(const Sorted& a, const Sorted& b)
{
    if (a.key.hi != b.key.hi)
        return a.key.hi < b.key.hi;
    if ((a.key.hi & 0xff) == 0)
        return false;
    if (a.key.lo != b.key.lo)
        return a.key.lo < b.key.lo;
    return (a.key.lo & 0xff) != 0 && strcmp(a.e->Name + 16, b.e->Name + 16) < 0;
}

struct Record {
    tDDictEntry E{};   /* E.Name and E.Unit point into the dictionary's text */
    SortKey Key{};     /* sortKey(E.Name) */
};

/* Records by position: chunks of a fixed count, allocated as the dictionary grows; a record is
 * made in its slot when it is added (a chunk's untouched rest costs no page). */
constexpr size_t ChunkBits = 8;
constexpr size_t ChunkSize = size_t(1) << ChunkBits;
static_assert(std::is_trivially_destructible_v<Record>, "chunks are freed without destructors");
struct ChunkFree {
    void operator()(Record* p) const { std::free(p); }
};
using Chunk = std::unique_ptr<Record, ChunkFree>;

struct Dict {
    bool active = false;
    std::vector<Chunk> chunks;
    size_t count = 0;          /* records in use */
    ksbase::NameIndex index;   /* positions of records */
    ksbase::StrBlocks names;   /* names and units */
    std::vector<Sorted> sorted;
    bool sortedDirty = false;
    std::recursive_mutex mu;
    tDDictDefineHook defHook = nullptr;
    tDDictPublishHook publishHook = nullptr;
    tDDictEntryHook republishHook = nullptr;
    std::unordered_map<std::string, std::pair<int, int>> overrides;
    std::vector<std::unique_ptr<double>> pseudo;   /* the values of the quantity list's pseudo quantities */
};

Dict D;

/* Read marks: a generation any change of an answer of DDictIsRead bumps, and the count of active
 * readers of every quantity. */
std::atomic<unsigned>& readGen = DDict_ReadGenValue;
std::atomic<int> readAll{0};

void bumpReadGen(void)
{
    readGen.fetch_add(1, std::memory_order_acq_rel);
}

void markRead(tDDictEntry& e)
{
    std::atomic_ref<int> m(e.ReadMark);
    if (m.load(std::memory_order_acquire) == 0 && m.exchange(1, std::memory_order_acq_rel) == 0)
        bumpReadGen();
}

const char* const placeNames[DVA_nPlaces] = {"None", "IO_In", "DM", "VC", "BC", "PTC", "IO_Out", "Private"};

Record& recordAt(size_t pos)
{
    return D.chunks[pos >> ChunkBits].get()[pos & (ChunkSize - 1)];
}

Record* findRecord(std::string_view name)
{
    const int i = D.index.find(name, [](int r) { return recordAt((size_t)r).E.Name; });
    return i < 0 ? nullptr : &recordAt((size_t)i);
}

Record* newRecord(std::string_view name)
{
    if (D.count == D.chunks.size() * ChunkSize) {
        if (D.chunks.empty())
            D.chunks.reserve(16);
        Chunk c(static_cast<Record*>(std::malloc(ChunkSize * sizeof(Record))));
        if (!c)
            throw std::bad_alloc();
        D.chunks.push_back(std::move(c));
    }
    const char* text = D.names.add(name);
    if (!text)
        throw std::bad_alloc();
    Record& r = *::new (&recordAt(D.count)) Record{};   /* also the slot of a failed add */
    r.E.Name = text;
    r.E.Unit = "";
    r.E.Id = (int)D.count;
    r.Key = sortKey(name);
    if (!D.index.add(r.E.Id, name))
        throw std::bad_alloc();
    D.count++;
    D.sortedDirty = true;
    bumpReadGen();   /* a name that counted as read because unknown may not be */
    return &r;
}

/* A changed unit gets a copy of its own: the old text stays valid for whoever holds it. */
void setUnit(Record* r, const char* unit)
{
    if (!unit || !*unit) {
        r->E.Unit = "";
        return;
    }
    if (strcmp(r->E.Unit, unit) == 0)
        return;
    const char* text = D.names.add(unit);
    if (!text)
        throw std::bad_alloc();
    r->E.Unit = text;
}

void applyOverride(tDDictEntry* e)
{
    if (D.overrides.empty())   /* the usual case: no key string made for the look-up */
        return;
    auto it = D.overrides.find(e->Name);
    if (it != D.overrides.end()) {
        e->nStates = it->second.first;
        e->FirstState = it->second.second;
    }
}

/* Parts of a name joined: in the caller's buffer when they fit (the usual case, no heap call),
 * else in `big`. NUL-terminated. */
class JoinedName {
public:
    JoinedName(std::string_view a, std::string_view b)
    {
        if (a.size() + b.size() < sizeof buf_) {
            memcpy(buf_, a.data(), a.size());
            memcpy(buf_ + a.size(), b.data(), b.size());
            len_ = a.size() + b.size();
            buf_[len_] = '\0';
            str_ = buf_;
        } else {
            big_.reserve(a.size() + b.size());
            big_.append(a).append(b);
            len_ = big_.size();
            str_ = big_.c_str();
        }
    }
    JoinedName(const JoinedName&) = delete;
    JoinedName& operator=(const JoinedName&) = delete;
    const char* c_str() const { return str_; }
    std::string_view view() const { return {str_, len_}; }

private:
    char buf_[256];
    std::string big_;
    const char* str_;
    size_t len_;
};

tDDictEntry* define(const tDDictPrefix* pfx, const char* name, const char* unit, int type, void* addr, int place,
                    int flags)
{
    if (!name || type < 0 || type >= DDT_nTypes)
        return nullptr;
    if (type == DDT_Long)
        type = DDT_Int;
    else if (type == DDT_ULong)
        type = DDT_UInt;
    const JoinedName full(pfx && pfx->Text ? pfx->Text : "", name);
    if (D.defHook) {
        D.defHook(full.c_str(), unit ? unit : "", type, addr, place, flags);
        return nullptr;
    }
    if (!D.active || !addr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(D.mu);
    Record* r = findRecord(full.view());
    if (r && !r->E.Placeholder && r->E.Type != type) {
        LogErrF(EC_Init, "DDictDefXXX(\"%s\", ...): Type change from '%s' to '%s' not permitted", full.c_str(),
                DDictTypeName(r->E.Type), DDictTypeName(type));
        return nullptr;
    }
    if (!r)
        r = newRecord(full.view());
    tDDictEntry& e = r->E;
    e.Type = type;
    e.Addr = addr;
    e.Place = place >= 0 && place < DVA_nPlaces ? place : DVA_None;
    e.Read = DDTypeInfo[type].Read;
    e.Flags = (e.Placeholder ? 0 : e.Flags) | flags;
    e.Placeholder = 0;
    if (unit || !*e.Unit)
        setUnit(r, unit);
    applyOverride(&e);
    return &e;
}

/* Brings the sorted array up to date; under the lock. */
void sortNew(void)
{
    if (!D.sortedDirty && D.sorted.size() == D.count)
        return;
    /* Records are only appended and names are unique: the ones defined since the last sort are
     * sorted alone and merged in, which gives the order a full sort gives. */
    const size_t old = D.sorted.size() <= D.count ? D.sorted.size() : 0;
    D.sorted.resize(old);
    D.sorted.reserve(D.count);
    for (size_t i = old; i < D.count; i++) {
        Record& r = recordAt(i);
        D.sorted.push_back(Sorted{r.Key, &r.E});
    }
    auto mid = D.sorted.begin() + (std::ptrdiff_t)old;
    std::sort(mid, D.sorted.end(), sortsBefore);
    std::inplace_merge(D.sorted.begin(), mid, D.sorted.end(), sortsBefore);
    D.sortedDirty = false;
}

} // namespace

const tDDTypeInfo DDTypeInfo[DDT_nTypes] = {
    {"double", 8, readAs<double>, writeAs<double>},
    {"float", 4, readAs<float>, writeAs<float>},
    {"llong", 8, readAs<int64_t>, writeAs<int64_t>},
    {"ullong", 8, readAs<uint64_t>, writeAs<uint64_t>},
    {"long", 4, readAs<int32_t>, writeAs<int32_t>},
    {"ulong", 4, readAs<uint32_t>, writeAs<uint32_t>},
    {"int", 4, readAs<int32_t>, writeAs<int32_t>},
    {"uint", 4, readAs<uint32_t>, writeAs<uint32_t>},
    {"short", 2, readAs<int16_t>, writeAs<int16_t>},
    {"ushort", 2, readAs<uint16_t>, writeAs<uint16_t>},
    {"char", 1, readAs<signed char>, writeAs<signed char>},
    {"uchar", 1, readAs<unsigned char>, writeAs<unsigned char>},
};

int DDict_Init(void)
{
    std::lock_guard<std::recursive_mutex> g(D.mu);
    D.active = true;
    return 0;
}

void DDict_Cleanup(void)
{
    std::lock_guard<std::recursive_mutex> g(D.mu);
    D.active = false;
    D.index.clear();
    D.sorted.clear();
    D.chunks.clear();
    D.count = 0;
    D.names.clear();
    D.overrides.clear();
    D.pseudo.clear();   /* after the entries that point at them */
    D.sortedDirty = false;
    D.defHook = nullptr;
    bumpReadGen();
}

int DDict_Count(void)
{
    return (int)D.count;
}

tDDictEntry* DDict_GetSorted(int idx)
{
    std::lock_guard<std::recursive_mutex> g(D.mu);
    sortNew();
    return idx >= 0 && idx < (int)D.sorted.size() ? D.sorted[(size_t)idx].e : nullptr;
}

int DDict_Walk(int sorted, int (*fn)(tDDictEntry* e, void* arg), void* arg)
{
    if (!fn)
        return 0;
    std::lock_guard<std::recursive_mutex> g(D.mu);
    if (sorted)
        sortNew();
    /* the count as of the start: an entry fn defines is not walked */
    const size_t n = sorted ? D.sorted.size() : D.count;
    size_t i = 0;
    while (i < n) {
        tDDictEntry* e = sorted ? D.sorted[i].e : &recordAt(i).E;
        i++;
        if (fn(e, arg))
            break;
    }
    return (int)i;
}

/* ---------------- prefixes ---------------- */

static void prefixFormat(tDDictPrefix* p, const char* fmt, va_list ap)
{
    char buf[256];
    if (fmt)
        vsnprintf(buf, sizeof buf, fmt, ap);
    else
        buf[0] = '\0';
    free(p->Text);
    p->Text = Str_Dup(buf);
    p->Len = (int)strlen(buf);
}

tDDictPrefix* DDictPrefixNew(const char* fmt, ...)
{
    auto* p = static_cast<tDDictPrefix*>(calloc(1, sizeof(tDDictPrefix)));
    if (!p)
        return nullptr;
    va_list ap;
    va_start(ap, fmt);
    prefixFormat(p, fmt, ap);
    va_end(ap);
    return p;
}

void DDictPrefixSet(tDDictPrefix* pfx, const char* fmt, ...)
{
    if (!pfx)
        return;
    va_list ap;
    va_start(ap, fmt);
    prefixFormat(pfx, fmt, ap);
    va_end(ap);
}

void DDictPrefixDelete(tDDictPrefix* pfx)
{
    if (!pfx)
        return;
    free(pfx->Text);
    free(pfx->NameBuf);
    free(pfx);
}

/* ---------------- definitions ---------------- */

tDDictEntry* DDefDouble(tDDictPrefix* p, const char* n, const char* u, double* a, int pl)
{
    return define(p, n, u, DDT_Double, a, pl, 0);
}
tDDictEntry* DDefDouble4(tDDictPrefix* p, const char* n, const char* u, double* a, int pl)
{
    return define(p, n, u, DDT_Double, a, pl, DDICT_FLAG_DOUBLE4);
}
tDDictEntry* DDefFloat(tDDictPrefix* p, const char* n, const char* u, float* a, int pl)
{
    return define(p, n, u, DDT_Float, a, pl, 0);
}
tDDictEntry* DDefLLong(tDDictPrefix* p, const char* n, const char* u, int64_t* a, int pl)
{
    return define(p, n, u, DDT_LLong, a, pl, 0);
}
tDDictEntry* DDefULLong(tDDictPrefix* p, const char* n, const char* u, uint64_t* a, int pl)
{
    return define(p, n, u, DDT_ULLong, a, pl, 0);
}
tDDictEntry* DDefInt(tDDictPrefix* p, const char* n, const char* u, int32_t* a, int pl)
{
    return define(p, n, u, DDT_Int, a, pl, 0);
}
tDDictEntry* DDefUInt(tDDictPrefix* p, const char* n, const char* u, uint32_t* a, int pl)
{
    return define(p, n, u, DDT_UInt, a, pl, 0);
}
tDDictEntry* DDefShort(tDDictPrefix* p, const char* n, const char* u, int16_t* a, int pl)
{
    return define(p, n, u, DDT_Short, a, pl, 0);
}
tDDictEntry* DDefUShort(tDDictPrefix* p, const char* n, const char* u, uint16_t* a, int pl)
{
    return define(p, n, u, DDT_UShort, a, pl, 0);
}
tDDictEntry* DDefChar(tDDictPrefix* p, const char* n, const char* u, signed char* a, int pl)
{
    return define(p, n, u, DDT_Char, a, pl, 0);
}
tDDictEntry* DDefUChar(tDDictPrefix* p, const char* n, const char* u, unsigned char* a, int pl)
{
    return define(p, n, u, DDT_UChar, a, pl, 0);
}

tDDictEntry* DDefAny(tDDictPrefix* pfx, const char* name, const char* unit, int type, void* addr, int place,
                     int flags, int nStates, int firstState)
{
    tDDictEntry* e = define(pfx, name, unit, type, addr, place, flags);
    if (e && nStates > 0)
        DDefStates(e, nStates, firstState);
    return e;
}

static void defVec(tDDictPrefix* pfx, const char* name, const char* unit, double* a, int place, int flags,
                   const char* const sfx[3])
{
    for (int i = 0; i < 3; i++) {
        const JoinedName n(name ? name : "", sfx[i]);
        define(pfx, n.c_str(), unit, DDT_Double, a ? a + i : nullptr, place, flags);
    }
}

static const char* const dotSfx[3] = {".x", ".y", ".z"};
static const char* const noDotSfx[3] = {"x", "y", "z"};

void DDefVecDouble(tDDictPrefix* p, const char* n, const char* u, double* a, int pl)
{
    defVec(p, n, u, a, pl, 0, dotSfx);
}
void DDefVecDouble4(tDDictPrefix* p, const char* n, const char* u, double* a, int pl)
{
    defVec(p, n, u, a, pl, DDICT_FLAG_DOUBLE4, dotSfx);
}
void DDefVecDoubleNoDot(tDDictPrefix* p, const char* n, const char* u, double* a, int pl)
{
    defVec(p, n, u, a, pl, 0, noDotSfx);
}
void DDefVecDouble4NoDot(tDDictPrefix* p, const char* n, const char* u, double* a, int pl)
{
    defVec(p, n, u, a, pl, DDICT_FLAG_DOUBLE4, noDotSfx);
}

tDDictEntry* DDefStates(tDDictEntry* e, int nStates, int firstState)
{
    if (!e || e->Type == DDT_Double || e->Type == DDT_Float)
        return e;
    std::lock_guard<std::recursive_mutex> g(D.mu);
    if (!D.overrides.empty() && D.overrides.count(e->Name)) {
        applyOverride(e);
    } else {
        e->nStates = nStates;
        e->FirstState = firstState;
    }
    if (D.republishHook)
        D.republishHook(e);
    return e;
}

tDDictEntry* DDefFlags(tDDictEntry* e, int flags)
{
    if (e)
        e->Flags = (e->Flags & DDICT_FLAG_DOUBLE4) | flags;
    return e;
}

/* ---------------- lookup ---------------- */

tDDictEntry* DDictFind(const char* name)
{
    if (!name || !D.active)
        return nullptr;
    Record* r = findRecord(name);
    if (!r || r->E.Placeholder)
        return nullptr;
    markRead(r->E);   /* the caller may read it from now on */
    return &r->E;
}

void* DDictLookup(const char* name, int* type, tDDictReadFunc* rd, tDDictWriteFunc* wr)
{
    tDDictEntry* e = DDictFind(name);
    if (!e)
        return nullptr;
    if (type)
        *type = e->Type;
    if (rd)
        *rd = DDTypeInfo[e->Type].Read;
    if (wr)
        *wr = DDTypeInfo[e->Type].Write;
    return e->Addr;
}

tDDictEntry* DDictGetOrPlaceholder(const char* name)
{
    if (!name || !*name || !D.active)
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(D.mu);
    Record* r = findRecord(name);
    if (r) {
        markRead(r->E);
        return &r->E;
    }
    r = newRecord(name);
    tDDictEntry& e = r->E;
    markRead(e);   /* kept when the quantity is declared */
    e.Type = DDT_Double;
    e.Addr = &e.Scratch;
    e.Read = DDTypeInfo[DDT_Double].Read;
    e.Placeholder = 1;
    return &e;
}

int DDictIsPlaceholder(const tDDictEntry* e)
{
    return e && e->Placeholder;
}

void DDictMarkRead(tDDictEntry* e)
{
    if (e)
        markRead(*e);
}

int DDictIsRead(const char* name)
{
    /* shortcut (values while read): the modules that compute values only for their quantities
     * skip them while nobody reads them (some five thousand instructions a cycle of the demo
     * car); without the shortcuts every quantity counts as read */
    if (!KS_SHORTCUTS || readAll.load(std::memory_order_acquire) > 0 || !name || !D.active)
        return 1;
    const Record* r = findRecord(name);
    return !r || std::atomic_ref<int>(const_cast<int&>(r->E.ReadMark)).load(std::memory_order_acquire) != 0;
}

void DDictReadAllBegin(void)
{
    readAll.fetch_add(1, std::memory_order_acq_rel);
    bumpReadGen();
}

void DDictReadAllEnd(void)
{
    int n = readAll.load(std::memory_order_acquire);
    while (n > 0 && !readAll.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel))
        ;
    bumpReadGen();
}

int DDictReady(void)
{
    return D.publishHook ? D.publishHook() : 0;
}

void DDictSetPublishHook(tDDictPublishHook hook)
{
    D.publishHook = hook;
}

void DDictSetRepublishHook(tDDictEntryHook hook)
{
    D.republishHook = hook;
}

tDDictDefineHook DDictSetDefineHook(tDDictDefineHook hook)
{
    tDDictDefineHook old = D.defHook;
    D.defHook = hook;
    return old;
}

int DDictOverride(const char* const* lines)
{
    int rv = 0;
    for (int i = 0; lines && lines[i]; i++) {
        if (Str_IsBlankOrComment(lines[i]))
            continue;
        char name[256];
        int n = 0, first = 0;
        if (sscanf(lines[i], "%255s %d %d", name, &n, &first) != 3 || n < 0) {
            LogErrF(EC_Init, "DDictOverride: '<name> <number of states> <first state>' expected, found '%s'",
                    lines[i]);
            rv = -1;
            continue;
        }
        std::lock_guard<std::recursive_mutex> g(D.mu);
        D.overrides[name] = {n, first};
        if (Record* r = findRecord(name))
            applyOverride(&r->E);
    }
    return rv;
}

int DDictDVAPlaceFromName(const char* name)
{
    for (int i = 0; name && i < DVA_nPlaces; i++)
        if (strcmp(placeNames[i], name) == 0)
            return i;
    return -1;
}

const char* DDictDVAPlaceName(int place)
{
    return place >= 0 && place < DVA_nPlaces ? placeNames[place] : "unknown";
}

const char* DDictTypeName(int type)
{
    return type >= 0 && type < DDT_nTypes ? DDTypeInfo[type].Name : "";
}

double DDictRead(const tDDictEntry* e)
{
    return e && e->Addr ? DDTypeInfo[e->Type].Read(e->Addr) : 0.0;
}

void DDictWrite(tDDictEntry* e, double v)
{
    if (e && e->Addr)
        DDTypeInfo[e->Type].Write(e->Addr, v);
}

/* ---------------- pseudo quantities and the dump ---------------- */

int DDict_ReadQuantList(const char* path)
{
    /* The rules of the parameter reader: a regular file (a device or a pipe has no end to rely
     * on), of bounded size, read whole. */
    constexpr int64_t maxListSize = (int64_t)64 << 20;
    constexpr size_t maxName = 511, maxUnit = 63;
    int64_t size = 0;
    errno = 0;
    int kind = Plat_Stat(path, nullptr, &size);
    const char* why = kind == 0 ? strerror(errno ? errno : ENOENT)
                      : kind == PLAT_DIR ? "a folder, not a file"
                      : kind != PLAT_FILE ? "not a regular file"
                      : size > maxListSize ? "File too large"
                                           : nullptr;
    std::string text;
    FILE* fp = why ? nullptr : fopen(path, "rb");
    if (fp) {
        text.resize((size_t)size + 1);
        size_t n = fread(text.data(), 1, text.size(), fp);
        if (ferror(fp))
            why = strerror(errno ? errno : EIO);
        else if (n > (size_t)size)
            why = "the file grew while read";
        text.resize(n);
        fclose(fp);
    } else if (!why) {
        why = strerror(errno ? errno : EIO);
    }
    if (why) {
        LogErrF(EC_Init, "KS_QUANTLIST: can't read '%s': %s", path, why);
        return -1;
    }
    int lineNo = 0, rv = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        lineNo++;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find('\0') != std::string::npos) {
            LogErrF(EC_Init, "KS_QUANTLIST '%s', line %d: the line holds a NUL character", path, lineNo);
            rv = -1;
            continue;
        }
        if (Str_IsBlankOrComment(line.c_str()))
            continue;
        const char *ns = "", *ne = ns, *us = "", *ue = us;
        Str_NextWord(line.c_str(), &ns, &ne);   /* the line is not blank: a name */
        Str_NextWord(ne, &us, &ue);             /* the unit may be missing */
        bool longName = (size_t)(ne - ns) > maxName;
        if (longName || (size_t)(ue - us) > maxUnit) {
            LogErrF(EC_Init, "KS_QUANTLIST '%s', line %d: %s longer than %d characters", path, lineNo,
                    longName ? "quantity name" : "unit", (int)(longName ? maxName : maxUnit));
            rv = -1;
            continue;
        }
        std::string name(ns, ne), unit(us, ue);
        if (DDictFind(name.c_str()))
            continue;
        D.pseudo.push_back(std::make_unique<double>(0.0));
        DDefDouble(nullptr, name.c_str(), unit.c_str(), D.pseudo.back().get(), DVA_IO_In);
    }
    return rv;
}

int DumpDDict(const char* path)
{
    tInfo* inf = InfoCreate();
    if (!inf)
        return -1;
    InfoSetString(inf, "FileIdent", "Kestrion-DataDict 1");
    struct Dump {
        tInfo* inf;
        int k;
    } d{inf, 0};
    DDict_Walk(1, [](tDDictEntry* e, void* arg) {
        Dump& d = *static_cast<Dump*>(arg);
        if (e->Placeholder)
            return 0;
        char key[64];
        snprintf(key, sizeof key, "Quant.%d", d.k++);
        InfoSetStringF(d.inf, key, "%s %s %s %s %d %d", e->Name, DDictTypeName(e->Type), e->Unit[0] ? e->Unit : "-",
                       DDictDVAPlaceName(e->Place), e->nStates, e->FirstState);
        return 0;
    }, &d);
    InfoSetInt(inf, "nQuant", d.k);
    int rv = InfoWrite(inf, path);
    InfoDestroy(inf);
    if (rv != 0)
        LogErrF(EC_General, "Can't write the data dictionary to '%s'", path);
    return rv == 0 ? 0 : -1;
}
