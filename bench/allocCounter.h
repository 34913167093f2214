// Counts every allocation through operator new, so a benchmark can show that its loop allocates
// nothing. Include it in exactly one file of a benchmark program: it replaces the global
// operator new and delete.
#ifndef KS_BENCH_ALLOCCOUNTER_H
#define KS_BENCH_ALLOCCOUNTER_H

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> nAllocs {0};

void* countedAlloc(std::size_t n) noexcept
{
    nAllocs.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
}

/* Every form that pairs with the deletes below is replaced, the array and the nothrow ones too:
 * a form left to the runtime (a sanitizer's own, say) would hand out memory that free may not
 * release. The aligned forms stay the runtime's, with their own deletes. */
void* operator new(std::size_t n)
{
    if (void* p = countedAlloc(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    if (void* p = countedAlloc(n))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return countedAlloc(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return countedAlloc(n);
}
/* The replaced new takes its memory from malloc, so free is the matching release. */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

#endif
