/*
 * The key index of a `tInfo`: a hash table of the live keys in buckets of one cache line. Also
 * the chunked key store.
 *
 * A bucket holds a byte of each key's hash beside the key's number, so a search compares names
 * only where those agree. A key that finds its bucket full takes the next one with room and
 * counts itself in every bucket it passed; a search stops at the first bucket that no key
 * passed, and a removal takes its key's count back out of them, so no search ever walks over
 * removed keys. The table stays at most three quarters full and grows by rebuilding. A bit
 * filter in front answers most searches for absent names.
 */
#include "infoInt.h"

#include "platform/Platform.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

void tInfoKeys::newSlab()
{
    constexpr size_t mapFrom = size_t{128} << 10;
    size_t bytes = Slabs.empty() ? ChunkBytes : 2 * Slabs.back().Bytes;
    void* p = nullptr;
    bool mapped = false;
    if (bytes >= mapFrom) {
        bytes = std::max(Plat_MemHugeBytes(), mapFrom);
        p = Plat_MemMap(bytes);
        mapped = p != nullptr;
    }
    if (p == nullptr) {   /* no region of the kernel's: the allocator's, at most as large */
        bytes = std::min(bytes, mapFrom);
        p = ::operator new(bytes);
    }
    Slabs.push_back({p, bytes, mapped});   /* room reserved by the caller */
    SlabNext = static_cast<char*>(p);
    SlabLeft = bytes;
}

tInfoKey& tInfoKeys::emplace_back()
{
    if ((N & (ChunkSize - 1)) == 0 && (N >> ChunkBits) == Chunks.size()) {
        /* Room first, so the pushes cannot fail after a block is allocated. */
        if (Chunks.size() == Chunks.capacity())
            Chunks.reserve(2 * Chunks.size() + 8);
        if (SlabLeft < ChunkBytes) {
            if (Slabs.size() == Slabs.capacity())
                Slabs.reserve(2 * Slabs.size() + 8);
            newSlab();
        }
        Chunks.push_back(reinterpret_cast<tInfoKey*>(SlabNext));
        SlabNext += ChunkBytes;
        SlabLeft -= ChunkBytes;
    }
    tInfoKey* k = &Chunks[N >> ChunkBits][N & (ChunkSize - 1)];
    ::new (static_cast<void*>(k)) tInfoKey();
    N++;
    return *k;
}

void tInfoKeys::clear()
{
    for (size_t i = 0; i < N; i++)
        std::destroy_at(&(*this)[i]);
    for (const Slab& s : Slabs) {
        if (s.Mapped)
            Plat_MemUnmap(s.P, s.Bytes);
        else
            ::operator delete(s.P);
    }
    Slabs.clear();
    SlabNext = nullptr;
    SlabLeft = 0;
    Chunks.clear();
    N = 0;
}

void tInfoBufFree::operator()(char* p) const noexcept
{
    if (Mapped > 0)
        Plat_MemUnmap(p, Mapped);
    else
        delete[] p;
}

tInfoBuf infoBufMake(size_t bytes)
{
    /* Smaller blocks, the parameter files of a run by the hundred, stay the allocator's. */
    if (bytes >= Plat_MemHugeBytes())
        if (void* p = Plat_MemMap(bytes))
            return tInfoBuf(static_cast<char*>(p), tInfoBufFree{bytes});
    return tInfoBuf(new char[bytes]);
}

uint64_t infoHash(std::string_view s)
{
    /* Eight bytes at a time with a multiply-xorshift mix: keys are short dotted names. */
    const char* p = s.data();
    size_t n = s.size();
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xff51afd7ed558ccdull);
    while (n >= 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
        p += 8;
        n -= 8;
    }
    /* The last n bytes as a little-endian word, read by whole loads: a copy of n bytes into a
     * word compiles to a byte loop whose load of the word then stalls. */
    uint64_t w = 0;
    if (s.size() >= 8 && n > 0) {
        memcpy(&w, p + n - 8, 8);
        w >>= 8 * (8 - n);
    } else if (n >= 4) {
        uint32_t lo, hi;
        memcpy(&lo, p, 4);
        memcpy(&hi, p + n - 4, 4);
        w = lo | (uint64_t(hi) << (8 * (n - 4)));
    } else if (n > 0) {
        w = uint64_t(uint8_t(p[0])) | (uint64_t(uint8_t(p[n / 2])) << (8 * (n / 2))) |
            (uint64_t(uint8_t(p[n - 1])) << (8 * (n - 1)));
    }
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 29;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 32);
}

tInfoIndex::Places tInfoIndex::match(const Bucket& b, uint8_t t)
{
    /* Eight and four places at a time: a place equal to t is a zero byte after the XOR, found
     * exactly (no borrow from one byte into the next). */
    constexpr uint64_t low7 = 0x7f7f7f7f7f7f7f7full;
    const uint64_t spread = 0x0101010101010101ull * t;
    uint64_t w0;
    uint32_t w1;
    memcpy(&w0, b.Tags, 8);
    memcpy(&w1, b.Tags + 8, 4);
    auto zeros = [](uint64_t x) { return ~(((x & low7) + low7) | x | low7); };
    return {zeros(w0 ^ spread), zeros(uint64_t(w1 ^ uint32_t(spread))) & 0x80808080u};
}

tInfoKey* tInfoIndex::find(std::string_view name) const
{
    return Buckets.empty() ? nullptr : find(name, infoHash(name));
}

tInfoKey* tInfoIndex::find(std::string_view name, uint64_t h) const
{
    const uint32_t n = findNum(name, h);
    return n == tInfoKeys::NoKey ? nullptr : &Keys[n];
}

uint32_t tInfoIndex::findNum(std::string_view name, uint64_t h) const
{
    return Buckets.empty() || !filterMay(h) ? tInfoKeys::NoKey : findInBuckets(name, h);
}

uint32_t tInfoIndex::findInBuckets(std::string_view name, uint64_t h) const
{
    const uint8_t t = tag(h);
    size_t i = home(h);
    /* Bounded by the bucket count: after removals every bucket may have been passed. */
    for (size_t n = Buckets.size(); n > 0; n--, i = next(i)) {
        const Bucket& b = Buckets[i];
        for (Places m = match(b, t); m; m.drop()) {
            const uint32_t num = b.Nums[m.first()];
            if (Keys[num].name() == name)
                return num;
        }
        if (b.Passed == 0)
            break;
    }
    return tInfoKeys::NoKey;
}

tInfoKey* tInfoIndex::findNear(std::string_view name) const
{
    const size_t last = Near.load(std::memory_order_relaxed), n = Keys.size();
    /* The steps from one key asked for to the next one present, most frequent first (a road
     * file reads about four in five keys so). Only live keys have a kind. */
    for (const int step : {1, -1, 2, 3, 4, -2}) {
        const size_t i = last + size_t(ptrdiff_t(step));
        if (i < n) {
            tInfoKey& k = Keys[i];
            if (k.name().size() == name.size() && k.Kind != INFO_KEY_NONE && k.name() == name) {
                Near.store(uint32_t(i), std::memory_order_relaxed);
                return &k;
            }
        }
    }
    if (Buckets.empty())
        return nullptr;
    const uint32_t num = findNum(name, infoHash(name));
    if (num == tInfoKeys::NoKey)
        return nullptr;
    Near.store(num, std::memory_order_relaxed);
    return &Keys[num];
}

void tInfoIndex::insert(uint32_t num)
{
    insert(num, infoHash(Keys[num].name()));
}

void tInfoIndex::reserve(size_t more)
{
    /* Two thirds full with that many more: the size a file's count of names asks for. */
    if (more > 0 && (Buckets.empty() || full(Live + more, Buckets.size())))
        rehash(std::max<size_t>((Live + more + 7) / 8, 2));
}

void tInfoIndex::insert(uint32_t num, uint64_t h)
{
    if (Buckets.empty() || full(Live + 1, Buckets.size()))
        rehash(std::max<size_t>(2 * Buckets.size(), 2));
    place(num, h);
    Live++;
}

void tInfoIndex::insertFrom(uint32_t first, std::vector<std::pair<uint32_t, uint32_t>>& again)
{
    const size_t end = Keys.size();
    if (first >= end)
        return;
    reserve(end - first);
    /* Each key's hash a few keys ahead, with its bucket asked for then: the names are read in
     * order, the buckets at random. */
    constexpr size_t ahead = 8;
    uint64_t hashes[ahead];
    auto ask = [&](size_t n) {
        const uint64_t h = infoHash(Keys[n].name());
        hashes[n % ahead] = h;
        __builtin_prefetch(&Buckets[home(h)], 1);
        __builtin_prefetch(&Filter[filterWord(h)], 1);
    };
    for (size_t n = first; n < end && n < first + ahead; n++)
        ask(n);
    for (size_t n = first; n < end; n++) {
        const uint64_t h = hashes[n % ahead];
        if (n + ahead < end)
            ask(n + ahead);
        /* The filter inline: almost every key of a file is new, and stops there. */
        const uint32_t held = filterMay(h) ? findInBuckets(Keys[n].name(), h) : tInfoKeys::NoKey;
        if (held != tInfoKeys::NoKey)
            again.emplace_back(held, uint32_t(n));
        else {
            place(uint32_t(n), h);
            Live++;
        }
    }
}

void tInfoIndex::place(uint32_t num, uint64_t h)
{
    /* The table is never full: a bucket with room follows. */
    for (size_t i = home(h);; i = next(i)) {
        Bucket& b = Buckets[i];
        if (const Places m = match(b, 0); m) {
            const unsigned j = m.first();
            b.Tags[j] = tag(h);
            b.Nums[j] = num;
            Filter[filterWord(h)] |= filterBits(h);
            return;
        }
        b.Passed++;
    }
}

uint32_t tInfoIndex::erase(const tInfoKey* k)
{
    return Buckets.empty() ? tInfoKeys::NoKey : erase(k, infoHash(k->name()));
}

uint32_t tInfoIndex::erase(const tInfoKey* k, uint64_t h)
{
    if (Buckets.empty())
        return tInfoKeys::NoKey;
    const uint8_t t = tag(h);
    const size_t from = home(h);
    size_t i = from;
    for (size_t n = Buckets.size(); n > 0; n--, i = next(i)) {
        Bucket& b = Buckets[i];
        for (Places m = match(b, t); m; m.drop()) {
            const unsigned j = m.first();
            if (&Keys[b.Nums[j]] == k) {
                b.Tags[j] = 0;
                for (size_t p = from; p != i; p = next(p))
                    Buckets[p].Passed--;
                Live--;
                return b.Nums[j];
            }
        }
        if (b.Passed == 0)
            break;
    }
    return tInfoKeys::NoKey;
}

tInfoIndex::Table::Table(size_t buckets)
{
    /* Of the size asked for: every page of the table is touched, so a table rounded up to whole
     * huge pages (a third more for a file of 350 000 keys) would cost its clearing for nothing. */
    const size_t bytes = buckets * sizeof(Bucket);
    if (bytes >= Plat_MemHugeBytes()) {
        if (void* p = Plat_MemMap(bytes)) {
            B = static_cast<Bucket*>(p);
            N = buckets;
            Mapped = true;
            return;
        }
    }
    B = new Bucket[buckets]();
    N = buckets;
}

void tInfoIndex::Table::release()
{
    if (Mapped)
        Plat_MemUnmap(B, N * sizeof(Bucket));
    else
        delete[] B;
    B = nullptr;
    N = 0;
    Mapped = false;
}

void tInfoIndex::clear()
{
    Buckets.release();
    Filter.clear();
    Near.store(0, std::memory_order_relaxed);
    Live = 0;
}

void tInfoIndex::rehash(size_t buckets)
{
    /* The buckets hold no full hash: the names are hashed again (and the filter made anew, of
     * the live keys). */
    Table old(buckets);
    old.swap(Buckets);
    Filter.assign(std::min<size_t>(Buckets.size(), size_t(1) << 24), 0);
    for (const Bucket& b : old)
        for (unsigned j = 0; j < Ways; j++)
            if (b.Tags[j] != 0)
                place(b.Nums[j], infoHash(Keys[b.Nums[j]].name()));
}
