/*
 * The key index of a `tInfo`: an open-addressing hash table of the live keys.
 *
 * Slots hold the full 64-bit hash next to the key pointer, so a probe compares names only when
 * the hashes agree. The table stays at most half full (tombs of erased keys included); erasing
 * leaves a tomb, and growing or rehashing drops them.
 */
#include "infoInt.h"

#include <cstring>

char tInfoIndex::tombMark;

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
    uint64_t w = 0;
    memcpy(&w, p, n);
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 29;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 32);
}

/* Two bits of one word of the filter (one cache line a lookup), from hash bits the slot index
 * does not use (tables below 2^32 slots). */
void tInfoIndex::filterAdd(uint64_t h)
{
    Filter[(h >> 32) & (Filter.size() - 1)] |= (uint64_t(1) << ((h >> 16) & 63)) |
                                              (uint64_t(1) << ((h >> 24) & 63));
}

bool tInfoIndex::filterMay(uint64_t h) const
{
    const uint64_t bits = (uint64_t(1) << ((h >> 16) & 63)) | (uint64_t(1) << ((h >> 24) & 63));
    return (Filter[(h >> 32) & (Filter.size() - 1)] & bits) == bits;
}

tInfoKey* tInfoIndex::find(std::string_view name) const
{
    return Slots.empty() ? nullptr : find(name, infoHash(name));
}

tInfoKey* tInfoIndex::find(std::string_view name, uint64_t h) const
{
    if (Slots.empty() || !filterMay(h))
        return nullptr;
    size_t mask = Slots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& s = Slots[i];
        if (!s.Key)
            return nullptr;
        if (s.Hash == h && s.Key != tomb() && s.Key->Name == name)
            return s.Key;
    }
}

void tInfoIndex::insert(tInfoKey* k)
{
    insert(k, infoHash(k->Name));
}

void tInfoIndex::reserve(size_t more)
{
    if (more == 0)
        return;
    size_t cap = Slots.size() < 16 ? 16 : Slots.size();
    while ((Live + more + 1) * 2 > cap)
        cap *= 2;
    if (cap > Slots.size() || (Used + more + 1) * 2 > Slots.size())
        rehash(cap);
}

void tInfoIndex::insert(tInfoKey* k, uint64_t h)
{
    if ((Used + 1) * 2 > Slots.size())
        rehash(Live * 4 > Slots.size() ? Slots.size() * 2 : Slots.size() < 16 ? 16 : Slots.size());
    size_t mask = Slots.size() - 1;
    size_t i = h & mask;
    while (Slots[i].Key && Slots[i].Key != tomb())
        i = (i + 1) & mask;
    if (!Slots[i].Key)
        Used++;
    Slots[i] = {h, k};
    filterAdd(h);
    Live++;
}

void tInfoIndex::erase(const tInfoKey* k)
{
    if (Slots.empty())
        return;
    uint64_t h = infoHash(k->Name);
    size_t mask = Slots.size() - 1;
    for (size_t i = h & mask; Slots[i].Key; i = (i + 1) & mask)
        if (Slots[i].Key == k) {
            Slots[i].Key = tomb();
            Live--;
            return;
        }
}

void tInfoIndex::clear()
{
    Slots.clear();
    Filter.clear();
    Live = Used = 0;
}

void tInfoIndex::rehash(size_t cap)
{
    std::vector<Slot> old;
    old.swap(Slots);
    Slots.assign(cap, Slot{0, nullptr});
    Filter.assign(cap / 16, 0);   /* cap is a power of two, 16 or more */
    Live = Used = 0;
    size_t mask = cap - 1;
    for (const Slot& s : old)
        if (s.Key && s.Key != tomb()) {
            size_t i = s.Hash & mask;
            while (Slots[i].Key)
                i = (i + 1) & mask;
            Slots[i] = s;
            filterAdd(s.Hash);
            Live++;
            Used++;
        }
}
