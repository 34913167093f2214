/*
 * SimNet's shared-memory transport: one named region shared by the instances on one machine.
 * The primary (mode 1) creates it, secondaries (mode 2) open it and register. The region holds
 * a header with the configuration and a registry of up to 128 participants, a share area
 * written by the primary, one element per participant, readers-writer locks over the share
 * area and over the elements, and a reusable two-phase barrier.
 *
 * Every wait on a semaphore is bounded by the handle's time-out (SM_SetTimeout, default
 * 999 s): a partner that died inside a lock or never reaches the barrier costs the others that
 * long, then they get -1. The primary removes objects of its names left by a crashed run before
 * creating them and removes them at its close (also from its fatal-signal handler), so /dev/shm
 * holds nothing of a run afterwards.
 *
 * A handle is used by one thread. Cross-process exclusion is by the named semaphores; the
 * header's sizes and the registry change only under the configuration mutex.
 */
#ifndef KS_COSIM_SIMNET_SIMNETSHM_H
#define KS_COSIM_SIMNET_SIMNETSHM_H

#include <cstddef>
#include <cstdint>

enum {
    SM_ERR_GENERAL = -1,
    SM_ERR_NOHANDLE = -10,
    SM_ERR_SIZE = -11,
    SM_ERR_RANGE = -12,
    SM_ERR_MODE = -20,
    SM_ERR_NAME = -21,
    SM_ERR_NOROOM = -23,
    SM_ERR_OPEN = -24,
    SM_ERR_MAP = -25
};
enum { SM_PRIMARY = 1, SM_SECONDARY = 2 };
enum {
    SM_HEADER_SIZE = 15592,   /* the data area begins here */
    SM_MAX_PARTICIPANTS = 128,
    SM_REG_SLOT_SIZE = 96,
    SM_MAX_NAME = 226         /* the region's full name */
};

struct tSMHandle;

int  SM_Open(tSMHandle** h, const char* baseName, const char* partId, int mode, int* shareSize,
             int* elmAreaSize, int* elmSize, int* nElms, int nReq, int* firstElm);
void SM_CloseHandle(tSMHandle* h);   /* one handle (a process may hold several) */
void SM_Close(void);                 /* every handle of this process */
void SM_Cleanup(void);               /* SM_Close once, when a region is open */
int  SM_Detach(void);                /* the secondaries deregister without closing; 1 */
void SM_SetTimeout(tSMHandle* h, double seconds);

int  SM_PrimarySet(tSMHandle* h, const void* data, int len, int offset, int lock);
int  SM_PrimaryGet(tSMHandle* h, void* buf, int len, int offset, int lock);
int  SM_PrimarySetAll(tSMHandle* h, const void* data, int lock);
int  SM_PrimaryGetAll(tSMHandle* h, void* buf, int lock);
int  SM_SecSetElmByID(tSMHandle* h, const void* data, int index, int lock);
int  SM_SecGetElmByID(tSMHandle* h, void* buf, int index);
int  SM_SecGetAllElms(tSMHandle* h, void* buf, int lock);
int  SM_SecGetNumElms(tSMHandle* h);
int  SM_SecGetElmSize(tSMHandle* h);

/* Barrier halves: 1 passed, 0 the barrier is off, -1 a wait failed or timed out (timeout <= 0:
 * the handle's). */
int  SM_SyncEnter(tSMHandle* h, double timeout);
int  SM_SyncLeave(tSMHandle* h, double timeout);
void SM_SyncSetCount(tSMHandle* h, int n);
void SM_SyncSetMode(tSMHandle* h, int on);
int  SM_SyncTrySetMode(tSMHandle* h, int on);
void SM_SetLocalCount(tSMHandle* h, int n);
void SM_GetInfo(tSMHandle* h, int* registered, int* syncSize, int* syncCount, int* allocated, int wait);
int  SM_GetRegEntry(tSMHandle* h, unsigned char out[SM_REG_SLOT_SIZE], int order);
int  SM_CfgChanged(tSMHandle* h, int ignore);
const char* SM_ErrorText(int code);
/* The region's full name ("/" and the base name). */
const char* SM_GetName(const tSMHandle* h);
int  SM_GetSlot(const tSMHandle* h);   /* the own registry slot, -1 when not registered */

#endif
