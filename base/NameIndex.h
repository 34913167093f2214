/*
 * Names for records that hold them as C strings, and records found by name. The quantity
 * dictionary, the FMU proxies and the front end's dictionary take thousands of names at every
 * start: a string and a hash node each cost two heap calls and a page of fresh memory every few
 * dozen names. Here the names are copied into blocks that never move and are released together,
 * and the index keeps the records' positions in one table.
 *
 * Neither throws: out of memory is a NULL copy or a false add, and both are then as before.
 * Not thread-safe: the owner's lock guards them.
 */
#ifndef KS_CORE_BASE_NAMEINDEX_H
#define KS_CORE_BASE_NAMEINDEX_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace ksbase {

/* Copies of strings that stay where they are until clear(). */
class StrBlocks {
public:
    /* A NUL-terminated copy of s, NULL when out of memory. */
    char* add(std::string_view s)
    {
        const size_t need = s.size() + 1;
        if (blocks_.empty() || used_ + need > size_) {
            /* a string longer than a block gets one of its own */
            const size_t size = need > BlockSize ? need : BlockSize;
            char* mem = static_cast<char*>(std::malloc(size));
            if (!mem)
                return nullptr;
            try {
                blocks_.emplace_back(mem);
            } catch (const std::bad_alloc&) {
                std::free(mem);
                return nullptr;
            }
            used_ = 0;
            size_ = size;
        }
        char* p = blocks_.back().get() + used_;
        std::memcpy(p, s.data(), s.size());
        p[s.size()] = '\0';
        used_ += need;
        return p;
    }

    void clear()
    {
        blocks_.clear();
        used_ = size_ = 0;
    }

private:
    static constexpr size_t BlockSize = 8192;
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<char, Free>> blocks_;
    size_t used_ = 0, size_ = 0;
};

/* Positions (0, 1, ...) of records by their names: open addressing over a power-of-two table at
 * most half full, nothing removed but by clear(). The owner keeps the records; nameOf(pos) gives
 * a record's name (const char* or std::string_view) and must stay valid while it is indexed. */
class NameIndex {
public:
    /* The position of the record of that name, -1 when none. */
    template <class NameOf>
    int find(std::string_view name, NameOf&& nameOf) const
    {
        if (slots_.empty())
            return -1;
        const uint32_t h = hashOf(name);
        for (size_t i = h & mask();; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (s.pos < 0)
                return -1;
            if (s.hash == h && std::string_view(nameOf(s.pos)) == name)
                return s.pos;
        }
    }

    /* Adds a record whose name is not in the index yet; false when out of memory. */
    bool add(int pos, std::string_view name)
    {
        if (2 * (count_ + 1) > slots_.size() && !grow())
            return false;
        place(slots_, Slot{hashOf(name), pos});
        count_++;
        return true;
    }

    void clear()
    {
        std::vector<Slot>().swap(slots_);
        count_ = 0;
    }

private:
    struct Slot {
        uint32_t hash;
        int32_t  pos;   /* -1: empty */
    };
    std::vector<Slot> slots_;
    size_t count_ = 0;

    static uint32_t hashOf(std::string_view s) { return static_cast<uint32_t>(std::hash<std::string_view>{}(s)); }
    size_t mask() const { return slots_.size() - 1; }
    static void place(std::vector<Slot>& slots, Slot s)
    {
        const size_t m = slots.size() - 1;
        size_t i = s.hash & m;
        while (slots[i].pos >= 0)
            i = (i + 1) & m;
        slots[i] = s;
    }
    bool grow()
    {
        std::vector<Slot> bigger;
        try {
            bigger.assign(slots_.empty() ? 64 : 2 * slots_.size(), Slot{0, -1});
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (const Slot& s : slots_)
            if (s.pos >= 0)
                place(bigger, s);
        slots_.swap(bigger);
        return true;
    }
};

} // namespace ksbase

#endif
