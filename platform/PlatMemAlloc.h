/*
 * PlatMemAlloc.h: the allocator of large arrays (a std::vector's): a block of a huge page or
 * more is a region of the kernel's (Plat_MemMap: huge pages where it gives them, so that filling
 * megabytes faults once per 2 MB instead of once per 4 kB page), a smaller one the allocator's.
 * Small arrays, of which a run has thousands, cost no mapping of their own.
 *
 * Threads: no state; a block goes back on any thread.
 */
#ifndef KS_PLATFORM_PLATMEMALLOC_H
#define KS_PLATFORM_PLATMEMALLOC_H

#include "platform/Platform.h"

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

template <class T>
struct tPlatBigAlloc {
    using value_type = T;
    tPlatBigAlloc() = default;
    template <class U>
    tPlatBigAlloc(const tPlatBigAlloc<U>&) noexcept {}
    T* allocate(size_t n)
    {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (!mapped(bytes))
            return static_cast<T*>(::operator new(bytes));
        void* p = Plat_MemMap(bytes);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (mapped(bytes))
            Plat_MemUnmap(p, bytes);
        else
            ::operator delete(p);
    }
    template <class U>
    bool operator==(const tPlatBigAlloc<U>&) const noexcept { return true; }

private:
    static bool mapped(size_t bytes) { return bytes >= Plat_MemHugeBytes(); }
};
template <class T>
using tPlatBigVector = std::vector<T, tPlatBigAlloc<T>>;

#endif
