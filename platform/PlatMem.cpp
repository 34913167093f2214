/*
 * Large regions of memory straight from the kernel, for stores that hand out many small blocks
 * of their own. A region of a huge page or more is aligned to them and advised for transparent
 * huge pages, so touching its whole huge pages costs one fault each instead of one per page; the
 * rest of a region that is no whole number of them is plain pages, so a table sized to what it
 * needs is not rounded up to a huge page the kernel would clear whole at its first touch. Where
 * the kernel gives none (huge pages off, or none free) it works as plain pages.
 */
#include "platform/Platform.h"

#include <cstdint>
#include <sys/mman.h>

/* The leak checker scans the heap and the globals, not mappings of our own: a region is made a
 * root of its scan, or blocks that only a region's records point to would count as leaked. */
#if defined(__SANITIZE_ADDRESS__)
#define KS_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define KS_LEAK_CHECK 1
#endif
#endif
#ifdef KS_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

/* The huge page of x86-64 and of arm64 with 4 kB pages. */
constexpr size_t HugeBytes = size_t{2} << 20;
/* The smallest page either has: a region's end is rounded to it. */
constexpr size_t PageBytes = size_t{4} << 10;

void leakCheckAdd([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes)
{
#ifdef KS_LEAK_CHECK
    __lsan_register_root_region(p, bytes);
#endif
}

} // namespace

size_t Plat_MemHugeBytes(void) { return HugeBytes; }

void* Plat_MemMap(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    if (bytes < HugeBytes) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        leakCheckAdd(p, bytes);
        return p;
    }
    /* Map one huge page more and give back the ends around the aligned part (its end on a page,
     * where the kernel's unmapping of `bytes` ends too). */
    const size_t whole = (bytes + PageBytes - 1) / PageBytes * PageBytes;
    const size_t span = whole + HugeBytes;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + HugeBytes - 1) & ~(uintptr_t{HugeBytes} - 1);
    const size_t head = aligned - start;
    if (head > 0)
        munmap(raw, head);
    if (span - head - whole > 0)
        munmap(reinterpret_cast<void*>(aligned + whole), span - head - whole);
    void* p = reinterpret_cast<void*>(aligned);
    (void)madvise(p, whole, MADV_HUGEPAGE);   /* only advice: EINVAL without huge pages */
    leakCheckAdd(p, bytes);
    return p;
}

void Plat_MemUnmap(void* p, size_t bytes)
{
    if (p != nullptr && bytes > 0) {
#ifdef KS_LEAK_CHECK
        __lsan_unregister_root_region(p, bytes);
#endif
        munmap(p, bytes);
    }
}
