/*
 * The driver library's memory accounting: the library's arrays (course points, splines, tables,
 * work arrays) are allocated through these functions, which count the bytes in use and the peak
 * and refuse an allocation that leaves the process with less than about 200 kB (it is reported
 * here, once, and the caller reports its own out-of-memory case). The caller passes the size of a
 * block again when it frees it: no sizes are stored. The instance record and the small records of
 * splines and tables use the plain allocator.
 *
 * Threads: the counters are plain integers without a lock; all allocations happen in the thread
 * that calls the library (its jobs run inline).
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

#endif
