/*
 * Our own small operating-system layer (POSIX). Everything above it speaks only these calls, so
 * the rest of the program never includes a system header for threads, clocks, processes,
 * libraries, signals or the file system.
 *
 * Results: 0 on success, else an errno value (functions returning int), unless said otherwise.
 */
#ifndef KS_PLATFORM_PLATFORM_H
#define KS_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <string>
#include <sys/types.h>

/* ---------------- Threads ---------------- */

struct tPlatThread {
    pthread_t Handle;
    int       Valid;
};

/* Starts fn(arg) with at least stackSize bytes of stack (never below the system minimum). */
int    Plat_ThreadCreate(tPlatThread* th, size_t stackSize, void* (*fn)(void*), void* arg);
/* Waits at most timeout seconds (< 0: for ever). 0 joined, ETIMEDOUT still running. */
int    Plat_ThreadJoin(tPlatThread* th, double timeout);
void   Plat_ThreadDetach(tPlatThread* th);
/* Best effort: a nice value for the calling thread (-20..19). EPERM when not allowed. */
int    Plat_ThreadSetNice(int nice);
int    Plat_ThreadIdSelf(void);      /* kernel thread id */
int    Plat_IsThread(const tPlatThread* th);   /* the calling thread is th */
size_t Plat_ThreadStackMin(void);

/* Recursive mutexes. */
int  Plat_MutexInitRecursive(pthread_mutex_t* m);

/* ---------------- Time ---------------- */

int64_t Plat_MonoTimeNs(void);       /* CLOCK_MONOTONIC */
double  Plat_WallTime(void);         /* s since 1970 */
void    Plat_SleepNs(int64_t ns);    /* relative, restarted after signals */
void    Plat_SleepUntilNs(int64_t monoNs);   /* absolute deadline on the monotonic clock */
int     Plat_LocalTime(time_t t, struct tm* out);

/* ---------------- Files and directories ---------------- */

enum { PLAT_FILE = 1, PLAT_DIR = 2, PLAT_OTHER = 3 };
/* 0 when the path does not exist, else PLAT_FILE, PLAT_DIR or PLAT_OTHER; *mtime (s since 1970)
 * and *size when given. */
int  Plat_Stat(const char* path, int64_t* mtime, int64_t* size);
int  Plat_MkDir(const char* path);   /* EEXIST when it exists */
int  Plat_ChDir(const char* path);
int  Plat_GetCwd(char* buf, size_t size);
int  Plat_ExePath(char* buf, size_t size);
int  Plat_HostName(char* buf, size_t size);
int  Plat_Rename(const char* from, const char* to);   /* atomic replace within one folder */
int  Plat_Remove(const char* path);
/* The temporary name beside path of a file written whole and then renamed over path:
 * "<path>.tmp<pid>", this process's alone, so that test runs started side by side in one project
 * never write or rename each other's. */
std::string Plat_TempSibling(const char* path);
int  Plat_IsExecutable(const char* path);   /* 1: exists with the owner-execute bit */
/* Creates an empty file that must not exist yet (atomic against other processes): 0, EEXIST, or
 * another errno. */
int  Plat_CreateNew(const char* path);
int  Plat_FSync(int fd);
/* Opens a file the user named, for reading, without ever waiting: a pipe, a device or a folder
 * has no end to rely on (a pipe would block in open, a device never end) and is refused, as is
 * a file larger than maxBytes (< 0: no bound). The stream, or NULL with *err (when given) set:
 * EISDIR a folder, EINVAL anything else that is not a regular file, EFBIG beyond the bound, or
 * the system's errno value. */
FILE* Plat_OpenRegular(const char* path, int64_t maxBytes, int* err);
/* Bound for the readers of named data files: far beyond any real one. */
constexpr int64_t PLAT_INPUT_FILE_MAX = (int64_t)1 << 31;
/* The reason for an error of Plat_OpenRegular, for messages: "a folder, not a file", "not a
 * regular file", "File too large" or the system's text. */
const char* Plat_OpenRegularWhy(int err);
int  Plat_GetPid(void);
int  Plat_GetUid(void);
int  Plat_SetEnv(const char* name, const char* value);  /* value NULL: unset */

/* ---------------- Libraries loaded at run time ---------------- */

void* Plat_DlOpen(const char* path, char* err, size_t errSize);
/* As Plat_DlOpen, but the library stays mapped after its last Plat_DlClose: for libraries that
 * keep threads or exit handlers of their own and cannot be unmapped safely. */
void* Plat_DlOpenResident(const char* path, char* err, size_t errSize);
void* Plat_DlSym(void* handle, const char* name);
void  Plat_DlClose(void* handle);

/* ---------------- Processes ---------------- */

/* Starts program argv[0] (looked up in PATH when it has no '/') with the given arguments. */
int  Plat_Spawn(const char* const argv[], pid_t* pid);
/* Starts the program file path with argv as its argument vector (argv[0] may differ). */
int  Plat_SpawnPath(const char* path, const char* const argv[], pid_t* pid);
/* Waits for a spawned process (timeout < 0: for ever): 0 with *exitCode set (128 + signal
 * number when a signal ended it), ETIMEDOUT, or another errno value. */
int  Plat_WaitProcess(pid_t pid, double timeout, int* exitCode);
/* Replaces the process: closes every descriptor from 3 on, then executes path. Returns only
 * on failure (errno value). */
int  Plat_ExecSelf(const char* path, const char* const argv[]);

/* ---------------- Memory regions ---------------- */

/* The size of a transparent huge page (2 MB). */
size_t Plat_MemHugeBytes(void);
/* A zeroed private region of `bytes`, NULL without memory. A region of a huge page or more is
 * aligned to them and advised for transparent huge pages (plain pages where the kernel has
 * none, and for the rest after its last whole huge page). It goes back whole, with its size,
 * through Plat_MemUnmap. */
void*  Plat_MemMap(size_t bytes);
void   Plat_MemUnmap(void* p, size_t bytes);   /* NULL is ignored */

/* ---------------- Named shared memory and semaphores ---------------- */

/* POSIX names: one leading '/', no other '/', at most 251 characters after it. The objects
 * outlive their processes: whoever creates them unlinks them at its end. All are made with
 * mode 0600. */
struct tPlatShm {
    void*  Addr;
    size_t Size;
    int    Fd;      /* -1 when closed */
};
/* Creates a zeroed region of size bytes, removing an object of that name left by a crashed
 * run first. */
int  Plat_ShmCreate(tPlatShm* shm, const char* name, size_t size);
/* Opens an existing region; size 0 maps it whole. ENOENT when it does not exist, EINVAL when
 * it is smaller than size. */
int  Plat_ShmOpen(tPlatShm* shm, const char* name, size_t size);
int  Plat_ShmRemap(tPlatShm* shm, size_t size);        /* maps it again with this size */
size_t Plat_ShmFileSize(const tPlatShm* shm);          /* the object's current size */
void Plat_ShmClose(tPlatShm* shm);
int  Plat_ShmUnlink(const char* name);                 /* ENOENT when there is none */

typedef void* tPlatSem;
/* Creates a semaphore with the initial count, replacing one of that name left behind. */
int  Plat_SemCreate(tPlatSem* sem, const char* name, unsigned initial);
int  Plat_SemOpen(tPlatSem* sem, const char* name);   /* ENOENT when there is none */
int  Plat_SemPost(tPlatSem sem);
/* Waits at most timeout seconds (< 0: for ever) on the monotonic clock; an interrupted wait
 * goes on. 0, ETIMEDOUT, or another errno value. */
int  Plat_SemWait(tPlatSem sem, double timeout);
void Plat_SemClose(tPlatSem* sem);
int  Plat_SemUnlink(const char* name);
/* The file-system paths of a shared-memory and a semaphore name, for removing them from a
 * signal handler with unlink() alone (false when the buffer is too small). */
bool Plat_ShmPath(const char* name, char* buf, size_t size);
bool Plat_SemPath(const char* name, char* buf, size_t size);
int  Plat_UnlinkPath(const char* path);                /* async-signal-safe */

/* ---------------- Signals ---------------- */

/* Handlers only set flags. SIGINT and SIGTERM raise the shut-down request count; when a
 * shut-down was already requested (an earlier signal, or Plat_SetShutdownPending) they write
 * "Simulation program terminates" to fd 2 and the log descriptor and end the process with exit
 * code 1. SIGSEGV writes "Caught signal SIGSEGV
 * (11)" the same way and ends with 1 (not installed under sanitizers). SIGPIPE is ignored. */
void Plat_InstallSignalHandlers(int withSegv);
void Plat_IgnoreSigPipe(void);
int  Plat_SignalCount(void);         /* SIGINT/SIGTERM received so far */
const char* Plat_LastSignalName(void);   /* "SIGINT", "SIGTERM", "" before any */
void Plat_SetShutdownPending(int on);
void Plat_SetSignalLogFd(int fd);    /* where the handlers also write their line; -1 none */

#endif
