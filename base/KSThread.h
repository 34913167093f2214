/*
 * The thread table: every thread of the program is one of 64 kinds, each with name, stack size,
 * priority, alternate priority, handle, thread id and a run-as-thread flag. A kind whose flag is
 * off runs its work in the calling thread (KSTh_Create returns after the work is done).
 *
 * Kinds 0..7 are fixed; 32..63 are added by name. By default only sim_start, sim_stop and the
 * named kinds run as threads.
 */
#ifndef KS_CORE_KSTHREAD_H
#define KS_CORE_KSTHREAD_H

#include <cstdint>
#include <pthread.h>

enum tKSThKind {
    KSTh_Main = 0,
    KSTh_Logging = 1,
    KSTh_DStore = 2,
    KSTh_Driver = 3,
    KSTh_SimStart = 4,
    KSTh_SimStop = 5,
    KSTh_Oversample = 6,
    KSTh_XCP = 7,
    KSTh_FirstNamed = 32,
    KSTh_nKinds = 64
};

/* Attribute numbers of KSTh_GetAttr / KSTh_SetAttr. */
enum {
    KSTH_ATTR_NAME = 0,       /* read only (use KSTh_GetName) */
    KSTH_ATTR_STACK = 1,      /* stack size in bytes */
    KSTH_ATTR_PRIO = 2,
    KSTH_ATTR_PRIO2 = 3,      /* alternate priority */
    KSTH_ATTR_TID = 4,        /* read only */
    KSTH_ATTR_THREADED = 5    /* run-as-thread flag */
};

typedef void (*tKSThFunc)(void* arg);

void KSTh_Init(void);                 /* fills the fixed kinds with their defaults */
void KSTh_Cleanup(void);              /* forgets the named kinds; ended threads are joined, running ones detached */
int  KSTh_AddKind(const char* name);  /* 32..63, the existing kind of that name, -1 when full */
int  KSTh_FindKind(const char* name); /* -1 when none */
const char* KSTh_GetName(int kind);   /* NULL for an unused kind */

/* Starts the kind's work fn(arg) in its own thread, or runs it here when the kind's flag is off.
 * 0, or -1 for a bad kind, a kind already running or a failing thread creation (logged). */
int  KSTh_Create(int kind, tKSThFunc fn, void* arg = nullptr);
/* Called by the work itself at its end (optional: returning from fn does the same). */
void KSTh_Exit(int kind);
int  KSTh_IsRunning(int kind);
/* Whether the thread of any of the fixed kinds in kindBits (bit 1 << kind each) runs. */
int  KSTh_AnyRunning(uint64_t kindBits);
/* Waits up to timeout seconds for the kind's thread to end: 0 ended (or none), -1 still running. */
int  KSTh_Join(int kind, double timeout);
/* Gives up a thread that will not end: it is detached and forgotten. Killing it could leave the
 * log, communication or heap locks held, so the process goes on and a restart is recommended. */
void KSTh_Cancel(int kind);
int  KSTh_SetAttr(int kind, int attr, int64_t value);
int64_t KSTh_GetAttr(int kind, int attr);
/* The run-as-thread defaults of the command line: "-sst" and batch mode switch main, logging,
 * dstore, sim_start and sim_stop off. */
void KSTh_SetSingleThread(void);
/* Gives the calling thread the priority of a kind (the main loop runs in the program's own
 * thread). Best effort: a refusal is logged once. */
void KSTh_ApplyPrioToCaller(int kind);

/* Critical sections: recursive mutexes. */
typedef pthread_mutex_t tKSThMutex;
int  KSTh_MutexInit(tKSThMutex* m);
void KSTh_MutexLock(tKSThMutex* m);
void KSTh_MutexUnlock(tKSThMutex* m);
void KSTh_MutexDelete(tKSThMutex* m);

/* Thread primitives handed to the driver library for its worker jobs. create returns 0 when the
 * job runs (in a thread of kind "driver", or already done inline when that kind's flag is off),
 * 11 at system limits, 22 for invalid attributes. */
typedef int (*tKSThJobFunc)(void* inst);
int KSTh_JobCreate(int* tid, int hint, tKSThJobFunc fn, void* inst);
int KSTh_JobDetach(int* tid);
int KSTh_JobDelete(int* tid);

#endif
