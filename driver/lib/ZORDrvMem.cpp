/*
 * The driver library's memory accounting; see ZORDrvMem.h.
 *
 * Sizes are ints at the interface. A negative size, or a count times size beyond the int range,
 * would either allocate nonsense or corrupt the count: such a request is refused like a failing
 * runtime allocation (null, count unchanged).
 */
#include "driver/lib/ZORDrvMem.h"

#include "driver/lib/ZORDrvLog.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

/* The worker jobs allocate beside the cycle, so the counts are atomic. */
std::atomic<int> memInUse{0};
std::atomic<int> memPeak{0};
int memSizeLimit = INT_MAX;

int realProbe(size_t bytes)
{
    /* volatile: the compiler may not drop the pair and assume success */
    void* volatile p = std::malloc(bytes);
    std::free(p);
    return p != nullptr;
}

void* realAlloc(size_t bytes)
{
    return std::malloc(bytes);
}

tZORDrvMemProbe probeFunc = realProbe;
tZORDrvMemAlloc allocFunc = realAlloc;

/* Probes for free memory after a successful allocation. Returns 1 when the block may be kept,
 * 0 when memory is exhausted (reported). */
int checkFreeMemory(int which)
{
    if (probeFunc(1000000))
        return 1;
    int found = 0;
    for (int size = 900000; size >= 0; size -= 100000) {
        if (probeFunc((size_t)size)) {
            found = size;
            break;
        }
    }
    if (found <= 200000) {
        ZORDrv_Log(401, "Not enough memory (<200 kByte)");
        ZORDrv_Log(10, "Function: ZORDrv_malloc (%d)", which);
        return 0;
    }
    ZORDrv_Log(200, "Free memory less than %d kByte", found / 1000);
    ZORDrv_Log(10, "Function: ZORDrv_malloc (%d)", which);
    return 1;
}

void notePeak(void)
{
    const int used = memInUse.load();
    if ((unsigned)used > (unsigned)memPeak.load())
        memPeak.store(used);
}

void* allocCounted(int size, bool zeroed)
{
    if (size < 0)
        return nullptr;
    void* p = allocFunc((size_t)size);
    if (p == nullptr)
        return nullptr;
    if (zeroed)
        std::memset(p, 0, (size_t)size);
    memInUse += size;
    if (!checkFreeMemory(1)) {
        std::free(p);
        memInUse -= size;
        return nullptr;
    }
    notePeak();
    return p;
}

}  // namespace

void* ZORDrv_malloc(int size)
{
    return allocCounted(size, false);
}

void* ZORDrv_calloc(int count, int size)
{
    if (count < 0 || size < 0)
        return nullptr;
    long long total = (long long)count * (long long)size;
    if (total > INT_MAX)
        return nullptr;
    return allocCounted((int)total, true);
}

void* ZORDrv_realloc(int oldSize, void* block, int newSize)
{
    if (newSize < 0 || oldSize < 0)
        return nullptr;
    if (block == nullptr)
        oldSize = 0;
    if (newSize == 0) {
        /* The runtime's answer to a size of 0 differs between systems: release the block. */
        std::free(block);
        memInUse -= oldSize;
        return nullptr;
    }
    void* p = std::realloc(block, (size_t)newSize);
    if (p == nullptr)
        return nullptr;   /* the old block stays valid and counted */
    memInUse += newSize - oldSize;
    if (!checkFreeMemory(2)) {
        /* The old block went with the reallocation: the caller's pointer is now null. */
        std::free(p);
        memInUse -= newSize;
        return nullptr;
    }
    notePeak();
    return p;
}

void ZORDrv_free(int size, void* block)
{
    memInUse -= size;
    std::free(block);
}

void ZORDrv_CheckMemoryInUse(void)
{
    if (memInUse != 0) {
        ZORDrv_Log(200, "DriverMemoryInUse = %ld, should be zero.\n", (long)memInUse.load());
        ZORDrv_Log(10, "Function: ZORDrv_CheckMemoryInUse");
    }
    memInUse = 0;
}

int ZORDrv_MemInUseGet(void)
{
    return memInUse;
}

int ZORDrv_MemPeakGet(void)
{
    return memPeak;
}

void ZORDrv_MemPeakReset(void)
{
    memPeak = 0;
}

void ZORDrv_MemInUseReset(void)
{
    memInUse = 0;
}

int ZORDrv_MemSizeLimitGet(void)
{
    return memSizeLimit;
}

void ZORDrv_MemSizeLimitSet(int limit)
{
    memSizeLimit = limit;
}

void ZORDrv_MemTestHooks(tZORDrvMemAlloc alloc, tZORDrvMemProbe probe)
{
    allocFunc = alloc != nullptr ? alloc : realAlloc;
    probeFunc = probe != nullptr ? probe : realProbe;
}
