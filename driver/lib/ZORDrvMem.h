/*
 * The driver library's memory accounting: the library's arrays (course points, splines, tables,
 * work arrays) are allocated through these functions, which count the bytes in use and the peak
 * and refuse an allocation that leaves the process with less than about 200 kB (it is reported
 * here, once, and the caller reports its own out-of-memory case). The caller passes the size of a
 * block again when it frees it: no sizes are stored. The instance record and the small records of
 * splines and tables use the plain allocator.
 *
 * Threads: the worker jobs allocate in their own threads beside the cycle; the counters are
 * atomic (the peak is a best estimate under such overlap).
 */
#ifndef KS_DRIVER_LIB_ZORDRVMEM_H
#define KS_DRIVER_LIB_ZORDRVMEM_H

#include <cstddef>

void* ZORDrv_malloc(int size);
void* ZORDrv_calloc(int count, int size);
void* ZORDrv_realloc(int oldSize, void* block, int newSize);
void  ZORDrv_free(int size, void* block);   /* a null block only lowers the count */

/* Logs the bytes still in use (a warning) and resets the count to 0. */
void ZORDrv_CheckMemoryInUse(void);
int  ZORDrv_MemInUseGet(void);
int  ZORDrv_MemPeakGet(void);
void ZORDrv_MemPeakReset(void);
void ZORDrv_MemInUseReset(void);
/* Kept for the host's "Driver.MemSizeLimit"; nothing compares against it. */
int  ZORDrv_MemSizeLimitGet(void);
void ZORDrv_MemSizeLimitSet(int limit);

/* Test hooks. Under overcommit the free-memory probe never fails and the runtime allocator rarely
 * does, so tests put their own in place: probe(bytes) answers non-zero when a block of that size
 * could be had; alloc(bytes) stands for the runtime allocator of ZORDrv_malloc and ZORDrv_calloc.
 * Null restores the real one. */
typedef int (*tZORDrvMemProbe)(size_t bytes);
typedef void* (*tZORDrvMemAlloc)(size_t bytes);
void ZORDrv_MemTestHooks(tZORDrvMemAlloc alloc, tZORDrvMemProbe probe);

/* Typed arrays of n elements through the accounting above; freeN clears the pointer, resizeN keeps
 * the first min(oldN, newN) elements and leaves p unchanged (false) when the block cannot grow. */
namespace zordrv_mem {

template <class T> T* allocN(int n)
{
    return n > 0 ? static_cast<T*>(ZORDrv_malloc(n * (int)sizeof(T))) : nullptr;
}

template <class T> void freeN(T*& p, int n)
{
    if (p != nullptr)
        ZORDrv_free(n * (int)sizeof(T), p);
    p = nullptr;
}

template <class T> bool resizeN(T*& p, int oldN, int newN)
{
    if (newN <= 0) {
        freeN(p, oldN);
        return true;
    }
    T* q = p == nullptr ? allocN<T>(newN)
                        : static_cast<T*>(ZORDrv_realloc(oldN * (int)sizeof(T), p, newN * (int)sizeof(T)));
    if (q == nullptr)
        return false;
    p = q;
    return true;
}

} // namespace zordrv_mem

#endif
