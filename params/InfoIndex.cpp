/*
 * The key index of a `tInfo`: an open-addressing hash table of the live keys.
 *
 * Slots hold the high half of the 64-bit hash next to the key's number, so a probe compares names
 * only when those agree. The table stays at most three quarters full (tombs of erased keys
 * included); erasing leaves a tomb, and growing or rehashing drops them. Also the chunked key
 * store.
 */
#include "infoInt.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>

tInfoKey& tInfoKeys::emplace_back()
{
    if ((N & (ChunkSize - 1)) == 0 && (N >> ChunkBits) == Chunks.size()) {
        /* Room first, so the push cannot fail after the chunk is allocated. */
        if (Chunks.size() == Chunks.capacity())
            Chunks.reserve(2 * Chunks.size() + 8);
        Chunks.push_back(static_cast<tInfoKey*>(::operator new(ChunkSize * sizeof(tInfoKey))));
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
    for (tInfoKey* c : Chunks)
        ::operator delete(c);
    Chunks.clear();
    N = 0;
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

/* Two bits of one word of the filter (one cache line a lookup), from the hash's low half: the
 * slot comes from the high half. */
void tInfoIndex::filterAdd(uint64_t h)
{
    Filter[h & (Filter.size() - 1)] |= (uint64_t(1) << ((h >> 20) & 63)) | (uint64_t(1) << ((h >> 26) & 63));
}

bool tInfoIndex::filterMay(uint64_t h) const
{
    const uint64_t bits = (uint64_t(1) << ((h >> 20) & 63)) | (uint64_t(1) << ((h >> 26) & 63));
    return (Filter[h & (Filter.size() - 1)] & bits) == bits;
}

tInfoKey* tInfoIndex::find(std::string_view name) const
{
    return Slots.empty() ? nullptr : find(name, infoHash(name));
}

tInfoKey* tInfoIndex::find(std::string_view name, uint64_t h) const
{
    const uint32_t n = findNum(name, h);
    return n == tInfoKeys::NoKey ? nullptr : &Keys[n];
}

uint32_t tInfoIndex::findNum(std::string_view name, uint64_t h) const
{
    /* The filter first: most names asked for and not found stop there, and a slot line read
     * for them is a cache miss (and in a large object a miss of the address cache) for nothing. */
    if (Slots.empty() || !filterMay(h))
        return tInfoKeys::NoKey;
    const uint32_t tag = uint32_t(h >> 32);
    const size_t mask = Slots.size() - 1;
    for (size_t i = home(tag);; i = (i + 1) & mask) {
        const Slot s = Slots[i];
        if (s.Ref == 0)
            return tInfoKeys::NoKey;
        if (s.Tag == tag && s.Ref != Tomb && Keys[s.Ref - 1].name() == name)
            return s.Ref - 1;
    }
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
    if (Slots.empty())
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

void tInfoIndex::prefetch(uint64_t h) const
{
    if (!Slots.empty())
        __builtin_prefetch(&Slots[home(uint32_t(h >> 32))]);
}

void tInfoIndex::reserve(size_t more)
{
    if (more == 0)
        return;
    size_t cap = Slots.size() < 16 ? 16 : Slots.size();
    while (full(Live + more + 1, cap))
        cap *= 2;
    if (cap > Slots.size() || full(Used + more + 1, Slots.size()))
        rehash(cap);
}

void tInfoIndex::insert(uint32_t num, uint64_t h)
{
    if (full(Used + 1, Slots.size()))
        rehash(Live * 2 > Slots.size() ? Slots.size() * 2 : Slots.size() < 16 ? 16 : Slots.size());
    const uint32_t tag = uint32_t(h >> 32);
    const size_t mask = Slots.size() - 1;
    size_t i = home(tag);
    while (Slots[i].Ref != 0 && Slots[i].Ref != Tomb)
        i = (i + 1) & mask;
    if (Slots[i].Ref == 0)
        Used++;
    Slots[i] = {tag, num + 1};
    filterAdd(h);
    Live++;
}

uint32_t tInfoIndex::erase(const tInfoKey* k)
{
    if (Slots.empty())
        return tInfoKeys::NoKey;
    const uint32_t tag = uint32_t(infoHash(k->name()) >> 32);
    const size_t mask = Slots.size() - 1;
    for (size_t i = home(tag); Slots[i].Ref != 0; i = (i + 1) & mask)
        if (Slots[i].Ref != Tomb && Slots[i].Tag == tag && &Keys[Slots[i].Ref - 1] == k) {
            const uint32_t num = Slots[i].Ref - 1;
            Slots[i].Ref = Tomb;
            Live--;
            return num;
        }
    return tInfoKeys::NoKey;
}

void tInfoIndex::clear()
{
    Slots.clear();
    Filter.clear();
    Shift = 32;
    Near.store(0, std::memory_order_relaxed);
    Live = Used = 0;
}

void tInfoIndex::rehash(size_t cap)
{
    /* The key numbers are 32 bits wide: the table never needs more than 2^33 slots. */
    std::vector<Slot> old;
    old.swap(Slots);
    Slots.assign(cap, Slot{0, 0});
    Filter.assign(cap / 8, 0);   /* cap is a power of two, 16 or more */
    Shift = 32 - unsigned(std::countr_zero(cap));
    Live = Used = 0;
    const size_t mask = cap - 1;
    for (const Slot& s : old)
        if (s.Ref != 0 && s.Ref != Tomb) {
            size_t i = home(s.Tag);
            while (Slots[i].Ref != 0)
                i = (i + 1) & mask;
            Slots[i] = s;
            Live++;
            Used++;
        }
    /* The filter needs the full hash: the names are hashed again, as in a growth by insertion
     * the table is rebuilt anyway. */
    for (const Slot& s : Slots)
        if (s.Ref != 0)
            filterAdd(infoHash(Keys[s.Ref - 1].name()));
}
