/*
 * The driver library's log: every message of the library goes through ZORDrv_Log, which hands the
 * text to a hook. The host normally installs its own hook (ZORDrv_LogInitHook) so that messages
 * reach the program's log; otherwise the default hook writes to a log file of the library's own,
 * or to standard output. Nothing else of the program is used.
 *
 * Levels: 0 plain text (always standard output), 1 text continued without line end, 2 raw text,
 * other values below 100 continuation lines, 100..199 messages, 200..299 warnings, 300..399 errors,
 * 400..499 fatal errors, 500 and above nothing. Every problem is one line at its level followed by
 * a level-10 line "Function: ZORDrv_<name>".
 *
 * Threads: ZORDrvLog is one process-wide record without a lock. The set-up functions run in the
 * test-run start and end threads while no driver step runs; ZORDrv_Log may be called from any
 * thread that calls the library, so a host hook must be safe to call from several threads.
 */
#ifndef KS_DRIVER_LIB_ZORDRVLOG_H
#define KS_DRIVER_LIB_ZORDRVLOG_H

#include <cstdio>

typedef void (*tZORDrvLogHook)(int level, const char* fmt, ...);
/* The level is passed by address, as the raw interface has always done. */
typedef void (*tZORDrvLogRawFunc)(int* level, const char* text, int len);

enum { ZORDrvLog_MsgLen = 1024, ZORDrvLog_FNameLen = 2048 };

struct tZORDrvLog {
    int               active;                      /* set up (file or hook mode) */
    char              FName[ZORDrvLog_FNameLen];   /* the log file's name, empty without one */
    FILE*             fp;                          /* log file, stderr or null */
    tZORDrvLogHook    Hook;                        /* receives every message */
    tZORDrvLogRawFunc RawFunc;                     /* used only without a hook */
    int               Banner;                      /* 1: ZORDrv_IOInit prints the banner */
};
extern tZORDrvLog ZORDrvLog;

/* Build information, set by the build. */
extern const char ZORDrv_LibInfo[];        /* "(@@)ZORDriver win64 <version> <date>" */
extern const char ZORDrv_LibVersion[];     /* "<major>.<minor>" */
extern const char ZORDrv_BuiltVersion[];   /* build number */
extern const char ZORDrv_CompileBy[];
extern const char ZORDrv_CompileSystem[];
extern const char ZORDrv_CompileTime[];

/* Formats with the printf rules (a longer text is cut to 1023 characters) and hands it on. */
int  ZORDrv_Log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ZORDrv_LogDefaultHook(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

/* Host mode: messages reach only the hook (null keeps the default hook). Returns 0. */
int  ZORDrv_LogInitHook(tZORDrvLogHook hook);
/* File mode: an empty or null name selects standard error. 0, or 1 when the file can't be
 * opened (the log is then inactive). */
int  ZORDrv_LogOpen(const char* name);
int  ZORDrv_LogOpenHook(const char* name, tZORDrvLogHook hook);
void ZORDrv_LogClose(void);
void ZORDrv_LogBannerOn(void);
void ZORDrv_LogBannerOff(void);
void ZORDrv_LogBanner(int level);

#endif
