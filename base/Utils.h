/*
 * Time, path, library and string helpers of the core.
 *
 * Helpers documented as returning a "static buffer" return a buffer of the calling thread that
 * stays valid until that thread's next call of the same helper; callers copy it at once.
 */
#ifndef KS_CORE_UTILS_H
#define KS_CORE_UTILS_H

#include <cstddef>
#include <cstdint>
#include <ctime>

/* ---------------- Time ---------------- */

double  SysGetTime(void);        /* s of the monotonic cycle clock; take differences */
int64_t SysGetTimeUs(void);      /* µs of the same clock */
double  SysGetTime1970(void);    /* s since 1970 (wall clock) */
void    SysSleep(double s);      /* truncated to whole milliseconds */
void    SysSleepUs(int64_t us);  /* truncated to whole milliseconds: 0 below 1000 µs */
/* Local time t (s since 1970; NULL: now) formatted with strftime into buf. Returns buf. */
char*   SysStrFTime(char* buf, size_t size, const char* fmt, const time_t* t);

/* ---------------- Paths ---------------- */

enum { ENVUTILS_PATH_SIZE = 4097 };

/* Joins n parts with '/' (static buffer): empty parts are skipped, '\\' becomes '/', doubled
 * '/' are dropped, a part beginning with '/', '\\' or "X:" restarts the path. Warns and gives
 * "" when the result does not fit. */
const char* EnvUtils_PathJoin(int n, ...);
const char* EnvUtils_BaseName(const char* path);     /* pointer into path */
const char* EnvUtils_DirName(const char* path);      /* static buffer; "." when none */
int         EnvUtils_IsAbsPath(const char* path);
const char* EnvUtils_AbsPath(const char* path);      /* static buffer; "" when too long */
char*       EnvUtils_PathDupSlash(const char* path); /* heap copy (free()), '\\' made '/' */
int         EnvUtils_MkDirP(const char* path);       /* 0 or -1 */
int         EnvUtils_MkDirForFile(const char* path); /* 0 or -1 */
int64_t     EnvUtils_FileModTime(const char* path);  /* s since 1970, 0 on failure */
int         EnvUtils_IsFile(const char* path);
int         EnvUtils_IsDir(const char* path);
int         EnvUtils_SetEnv(const char* name, const char* value);   /* value NULL: unset */
/* rel resolved against the folder base into buf ("base/rel"; base itself for ""): 0, or -1 when
 * rel is absolute ("/", "\\" or "X:" first), has a ".." component, resolves outside base through
 * a symbolic link of an existing part, or does not fit. For names that arrive from outside
 * (network, option values) and must stay inside a folder. */
int         EnvUtils_PathInside(const char* base, const char* rel, char* buf, size_t size);

void*       EnvUtils_LoadLibrary(const char* path);
void*       EnvUtils_GetProcAddress(void* handle, const char* name);
void        EnvUtils_FreeLibrary(void* handle);
const char* EnvUtils_LoadError(void);                /* last load failure or NULL */

/* ---------------- Strings ---------------- */

enum { CAT_BUF_SIZE = 2048 };

/* a followed by b in a static buffer (a cut to 2047 characters, the whole cut to fit, with a
 * warning). */
const char* cat(const char* a, const char* b);
/* a followed by b in buf, which the caller sizes for both; returns buf. */
char* Str_CpyCat(char* buf, const char* a, const char* b);
/* The next white-space-separated word of s: its start and one past its end; NULL at the end. */
const char* Str_NextWord(const char* s, const char** start, const char** end);
/* Copies the word at s[*pos] (after white space) into buf and moves *pos behind it; *rest (if
 * given) points behind the word. "" at the end or for s NULL. NULL when the word does not fit. */
char* Str_CopyNextWord(const char* s, int* pos, const char** rest, char* buf, size_t size);
int   Str_IsBlankOrComment(const char* line);   /* 1: empty, blank only or '#' first */
char* Str_Dup(const char* s);                   /* heap copy (free()); NULL for NULL */
/* Removes leading and trailing white space in place; returns s. */
char* Str_Trim(char* s);
/* Case-insensitive comparison. */
int   Str_CaseCmp(const char* a, const char* b);

/* ---------------- Version ---------------- */

struct tSimCoreInfo {
    const char* Platform;      /* "linux64": outside binaries live in such folders */
    const char* Version;       /* "9.1.1" */
    int         VersionNum;    /* major*10000 + minor*100 + patch */
    const char* Arch;          /* processor architecture ("-arch") */
    const char* BuildStamp;    /* compile date and time */
};
extern const tSimCoreInfo SimCoreInfo;

#define KS_PLATFORM "linux64"

#endif
