/*
 * Log: the program's one log, with error classes.
 *
 * Every line has three tab-separated columns: a tag, an (empty) second column and the text.
 * Informational lines have an empty tag ("\t\ttext"), errors "ERROR\t\ttext", warnings
 * "WARNING\t\ttext", tagged lines "SIM_START\t\ttext" and so on.
 *
 * Until Log_OpenFile() the log lives in memory ("@LogBuffer@"). The first error or warning copies
 * that memory log to standard output and echoes everything there from then on.
 *
 * Threads: any thread may log. Each thread assembles its own pending line (Log called with
 * pieces that end without "\n"); a finished line is written under one lock, so lines of two
 * threads never mix. With the writer thread (Log_StartWriter) finished lines go into a ring that
 * the "logging" thread drains every 0.25 s; a full ring drops informational lines (a later line
 * says how many), never errors or warnings. Without it the caller writes the line at once.
 */
#ifndef KS_CORE_LOG_H
#define KS_CORE_LOG_H

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#  define KS_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#  define KS_PRINTF(f, a)
#endif

/* Counters of errors, warnings and written lines; read them before and after a phase. */
extern std::atomic<int> Log_nError;
extern std::atomic<int> Log_nWarn;
extern std::atomic<int> Log_nLog;

enum { LOG_LINE_SIZE = 2048 };           /* one call's formatted text and one pending line */
enum { LOG_BUF_SIZE_MIN = 20480 };       /* smallest ring of the writer thread */

/* Informational text, printf-style; pieces without "\n" build one line. Returns the number of
 * characters handled (0 when suppressed by the size limit). */
int  Log(const char* fmt, ...) KS_PRINTF(1, 2);
int  LogV(const char* fmt, va_list ap);
/* A whole line with a tag ("SIM_START", "IDLE", ...) in its first column. */
void LogTagF(const char* tag, const char* fmt, ...) KS_PRINTF(2, 3);

void LogErrF(int ec, const char* fmt, ...) KS_PRINTF(2, 3);
void LogWarnF(int ec, const char* fmt, ...) KS_PRINTF(2, 3);
/* A warning the class's warning limit does not count: the program's own notes beside what the
 * models report (a misspelt key, a value replaced by its fallback), which must neither hide a
 * model's warning nor fail a run. A WARNING line, counted in Log_nWarn. */
void LogWarnNoteF(int ec, const char* fmt, ...) KS_PRINTF(2, 3);
void LogErrText(int ec, const char* text);
void LogWarnText(int ec, const char* text);
/* For outside libraries: kind 1 warning, 2 error, anything else informational. */
void LogKindV(int kind, int ec, const char* fmt, va_list ap);
void Log_Flush(void);
/* Once per cycle: flushes what the callers wrote when the last flush is 0.2 s old. */
void Log_Poll(void);

/* The line hook sees every finished line (tag included, with its "\n"); a non-zero answer
 * swallows the line. kind: 0 informational or tagged, 1 warning, 2 error. */
typedef int (*tLogHook)(int kind, const char* line);
tLogHook Log_SetHook(tLogHook hook);

/* Source of the simulation time for the "TIME" lines; a line is written before a message when
 * at least 2 s of that time passed since the last one. NULL: no TIME lines. */
void Log_SetTimeSource(double (*timeFunc)(void));

/* Set-up, called by the core in this order. */
void Log_Init(void);                     /* memory log, no writer; reads LOG_* environment */
int  Log_OpenFile(const char* path);     /* append; moves the memory log into it; 0 or -1 */
void Log_SetScreen(int on);              /* echo raw texts to standard output ("-screen") */
int  Log_StartWriter(void);              /* the "logging" thread kind; inline when its flag is off */
void Log_StopWriter(void);               /* drains; "Log thread won't stop." after 10 s */
void Log_Close(void);                    /* back to the memory log */
const char* Log_FileName(void);          /* "@LogBuffer@" while in memory */
/* Size limits in characters (0: no limit); the environment variables LOG_SIZE_LIMIT and
 * LOG_SIZE_OFFSET_EW give them at Log_Init. */
void Log_SetSizeLimit(int64_t limit, int64_t offsetEW);
/* The memory log as text (tests, and the start-up failure path). */
const char* Log_MemoryText(void);
/* The first error logged since the mark (its text without the line end): a batch run's end line
 * names it. Log_FirstError copies it into buf (cut to size) and returns 1, or 0 when none. */
void Log_MarkFirstError(void);
int  Log_FirstError(char* buf, size_t size);
/* Back to the state right after Log_Init (tests). */
void Log_Reset(void);

/* ---------------- Error classes ---------------- */

enum tErrClassIdx {
    EC_General = 0,
    EC_Init,
    EC_Sim,
    EC_CycleTime,
    EC_EngineStalled,
    EC_TrailerArtAngle,
    EC_HWIO,
    EC_GPUSensor,
    EC_nClasses
};

enum tErrAction {
    EA_Stop = 0,     /* end the test run normally */
    EA_Abort,        /* abort it at once */
    EA_Abort1,       /* abort after 1 s of simulated time */
    EA_Abort10,
    EA_Abort30,
    EA_Warn,         /* log as a warning; the run goes on */
    EA_Ignore,       /* log as an informational line; not counted */
    EA_nActions
};

struct tErrClass {
    int    Action;           /* tErrAction */
    int    Save;             /* save the storage history when this class ends a run */
    int    WarnLimit;        /* warnings allowed per interval before "Too many warnings" */
    double WarnInterval;     /* s of wall-clock time */
    char   Text[64];
};

/* The record itself: other threads may change it meanwhile; read it only where no test run
 * starts or ends, else take a copy. */
const tErrClass* ErrClass_Get(int ec);                  /* NULL when undefined */
int  ErrClass_GetCopy(int ec, tErrClass* out);          /* under the classes' lock; 0 or -1 */
int  ErrClass_Set(int ec, const tErrClass* cls);        /* 0 or -1 */
int  ErrClass_SetAction(int ec, int action);
int  ErrClass_SetSave(int ec, int save);
int  ErrClass_SetText(int ec, const char* text);
int  ErrClass_SetWarnLimit(int ec, int count, double interval);
void ErrClass_ResetDefaults(void);
const char* ErrClass_ActionName(int action);            /* "stop", "abort", ... or NULL */
int  ErrClass_ActionFromName(const char* name);         /* -1 when unknown */
/* Seconds after which an action aborts (0 for stop and abort, -1 for warn and ignore). */
double ErrClass_ActionDelay(int action);

/* What an error of a class does to a running test run; the core installs it. */
typedef void (*tErrActionHook)(int ec, int action);
void ErrClass_SetActionHook(tErrActionHook hook);

#endif
