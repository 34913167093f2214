/*
 * The log. See Log.h for the line format and the threading rules.
 *
 * Locks: `stateLock` guards the ring, the size count and the sink choice; `sinkLock` guards the
 * sink itself (file, memory log, standard output). Whoever needs both takes stateLock first. The
 * writer thread copies the ring out under stateLock, takes sinkLock before releasing stateLock
 * (so no later line can overtake the copied ones) and writes without holding stateLock, so
 * callers never wait for the disk.
 */
#include "base/KSThread.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "logInt.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

std::atomic<int> Log_nError{0};
std::atomic<int> Log_nWarn{0};
std::atomic<int> Log_nLog{0};

namespace {

enum { K_Info = 0, K_Warn = 1, K_Err = 2 };

constexpr int64_t defaultSizeLimit = 100LL * 1024 * 1024;
constexpr int64_t defaultOffsetEW = 10LL * 1024 * 1024;
constexpr size_t memLogMax = 8u * 1024 * 1024;   /* before the file opens */
constexpr const char* memLogName = "@LogBuffer@";
constexpr const char* noticeInfo = "(Informational log messages suppressed, log size limit exceeded)\n";
constexpr const char* noticeAll = "(All log messages suppressed, log size limit exceeded)\n";

struct State {
    std::mutex stateLock;
    std::mutex sinkLock;

    /* sink (sinkLock) */
    FILE*       fp = nullptr;
    std::string path;
    std::string mem;
    bool        memEcho = false;   /* memory log echoed to stdout after the first error */
    double      lastFlush = 0;
    std::atomic<bool> dirty{false};  /* written since the last flush */

    /* state (stateLock) */
    bool    screen = false;
    int64_t count = 0;             /* characters in the log file */
    int64_t limit = defaultSizeLimit;
    int64_t offsetEW = defaultOffsetEW;
    int     suppressed = 0;        /* 1 informational, 2 all */
    double  (*timeSrc)(void) = nullptr;
    double  lastTime = NAN;

    /* ring of the writer thread (stateLock) */
    std::vector<char> ring;
    std::vector<char> out;         /* the writer's copy */
    size_t ringHead = 0, ringUsed = 0;
    size_t ringSize = LOG_BUF_SIZE_MIN;
    int    dropped = 0;
    std::atomic<bool> writerOn{false};
    bool   stopWriter = false;
    std::condition_variable_any wake;

    std::atomic<tLogHook> hook{nullptr};

    /* the first error's text since Log_MarkFirstError (its own lock: any thread may log one) */
    std::mutex  firstLock;
    std::string firstError;
    bool        firstSeen = false;
};

State S;

thread_local char pend[LOG_LINE_SIZE];
thread_local size_t pendLen = 0;

int64_t envSize(const char* name, int64_t def)
{
    const char* v = getenv(name);
    if (!v || !*v)
        return def;
    char* end;
    long long n = strtoll(v, &end, 10);
    return (*end == '\0' && n >= 0) ? (int64_t)n : def;
}

/* ---- sink: sinkLock held ---- */

void sinkWrite(const char* s, size_t n)
{
    S.dirty = true;
    if (S.fp) {
        fwrite(s, 1, n, S.fp);
        return;
    }
    if (S.mem.size() + n <= memLogMax)
        S.mem.append(s, n);
    if (S.memEcho)
        fwrite(s, 1, n, stdout);
}

void sinkFlush(bool force)
{
    double now = SysGetTime();
    if (!force && now - S.lastFlush < 0.2)
        return;
    S.lastFlush = now;
    S.dirty = false;
    if (S.fp)
        fflush(S.fp);
    fflush(stdout);
}

/* ---- ring: stateLock held ---- */

void ringPut(const char* s, size_t n)
{
    size_t pos = (S.ringHead + S.ringUsed) % S.ringSize;
    size_t first = n < S.ringSize - pos ? n : S.ringSize - pos;
    memcpy(S.ring.data() + pos, s, first);
    memcpy(S.ring.data(), s + first, n - first);
    S.ringUsed += n;
}

/* Moves the ring's content into S.out; returns its length. */
size_t ringTake()
{
    size_t n = S.ringUsed;
    size_t first = n < S.ringSize - S.ringHead ? n : S.ringSize - S.ringHead;
    memcpy(S.out.data(), S.ring.data() + S.ringHead, first);
    memcpy(S.out.data() + first, S.ring.data(), n - first);
    S.ringHead = S.ringUsed = 0;
    return n;
}

/* Writes what waits in the ring, in the caller's thread; stateLock held. */
void drainNow()
{
    if (!S.writerOn || S.ringUsed == 0)
        return;
    size_t n = ringTake();
    std::lock_guard<std::mutex> g(S.sinkLock);
    sinkWrite(S.out.data(), n);
}

/* Hands one finished line to the sink or the ring; stateLock held. */
void put(int kind, const char* s, size_t n)
{
    if (!S.writerOn) {
        std::lock_guard<std::mutex> g(S.sinkLock);
        sinkWrite(s, n);
        sinkFlush(kind != K_Info);
        return;
    }
    char note[96];
    size_t nn = 0;
    if (S.dropped > 0)
        nn = (size_t)snprintf(note, sizeof note, "\t\t(%d log lines dropped, log buffer full)\n", S.dropped);
    if (S.ringUsed + nn + n > S.ringSize) {
        if (kind == K_Info) {
            S.dropped++;
            return;
        }
        drainNow();   /* errors and warnings are never dropped */
        if (nn + n > S.ringSize) {
            std::lock_guard<std::mutex> g(S.sinkLock);
            if (nn)
                sinkWrite(note, nn);
            sinkWrite(s, n);
            S.dropped = 0;
            return;
        }
    }
    if (nn) {
        ringPut(note, nn);
        S.dropped = 0;
    }
    ringPut(s, n);
}

/* One finished line with the TIME line in front when due; stateLock held. */
void deliverLocked(int kind, const char* s, size_t n)
{
    if (S.timeSrc) {
        double t = S.timeSrc();
        if (std::isnan(S.lastTime) || t < S.lastTime || t - S.lastTime >= 2.0) {
            S.lastTime = t;
            char tl[64];
            int tn = snprintf(tl, sizeof tl, "TIME\t\t%.3f\n", t);
            put(K_Info, tl, (size_t)tn);
        }
    }
    if (kind != K_Info && !S.fp && !S.memEcho) {
        /* The first error or warning before the log file exists: show what is logged so far. */
        drainNow();
        std::lock_guard<std::mutex> g(S.sinkLock);
        fwrite(S.mem.data(), 1, S.mem.size(), stdout);
        S.memEcho = true;
    }
    put(kind, s, n);
}

/* Size accounting for a text of kind; false when the text must be dropped. stateLock held. */
bool admitLocked(int kind, size_t n)
{
    if (!S.fp || S.limit <= 0)
        return true;
    /* Saturated: a limit near the top of the range means no limit, not a negative sum. */
    int64_t all = S.offsetEW > INT64_MAX - S.limit ? INT64_MAX : S.limit + S.offsetEW;
    int64_t lim = kind == K_Info ? S.limit : all;
    if (S.count >= lim) {
        int level = S.count >= all ? 2 : 1;
        if (S.suppressed < level) {
            S.suppressed = level;
            std::lock_guard<std::mutex> g(S.sinkLock);
            const char* msg = level == 2 ? noticeAll : noticeInfo;
            drainNow();
            sinkWrite(msg, strlen(msg));
            sinkFlush(true);
        }
        return false;
    }
    S.count += (int64_t)n;
    return true;
}

void emitPending()
{
    if (pendLen == 0)
        return;
    if (pend[pendLen - 1] != '\n' && pendLen < LOG_LINE_SIZE - 1)
        pend[pendLen++] = '\n';
    pend[pendLen] = '\0';
    Log_nLog++;
    tLogHook hook = S.hook.load();
    if (!hook || hook(K_Info, pend) == 0) {
        std::lock_guard<std::mutex> g(S.stateLock);
        deliverLocked(K_Info, pend, pendLen);
    }
    pendLen = 0;
}

/* Formats into buf; the length, with the text cut (and a warning) when it does not fit. */
size_t formatText(char* buf, size_t size, const char* fmt, va_list ap)
{
    int n = vsnprintf(buf, size, fmt ? fmt : "", ap);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    if ((size_t)n >= size) {
        logWarnLine(EC_General, "Log: message cut to %d characters", (int)size - 1);
        /* A cut line still ends where its caller meant it to end. */
        size_t fl = fmt ? strlen(fmt) : 0;
        if (fl > 0 && fmt[fl - 1] == '\n')
            buf[size - 2] = '\n';
        return size - 1;
    }
    return (size_t)n;
}

/* Writes a whole line "<tag>\t\t<text>\n" of kind (stateLock not held). */
void writeLine(int kind, const char* tag, const char* text, bool admit)
{
    char line[LOG_LINE_SIZE + 32];
    int n = snprintf(line, sizeof line, "%s\t\t%s", tag, text);
    size_t len = n < 0 ? 0 : ((size_t)n < sizeof line - 1 ? (size_t)n : sizeof line - 2);
    if (len == 0 || line[len - 1] != '\n')
        line[len++] = '\n';
    line[len] = '\0';
    std::lock_guard<std::mutex> g(S.stateLock);
    if (admit && !admitLocked(kind, len))
        return;
    if (S.screen && S.fp && kind != K_Info)
        fwrite(line, 1, len, stdout);
    deliverLocked(kind, line, len);
}

void errorLine(int ec, int action, const char* text)
{
    tLogHook hook = S.hook.load();
    char line[LOG_LINE_SIZE + 16];
    snprintf(line, sizeof line, "ERROR\t\t%s\n", text);
    int swallowed = hook ? hook(K_Err, line) : 0;
    {
        std::lock_guard<std::mutex> g(S.firstLock);
        if (!S.firstSeen) {
            S.firstSeen = true;
            S.firstError = text;
            while (!S.firstError.empty() && (S.firstError.back() == '\n' || S.firstError.back() == '\r'))
                S.firstError.pop_back();
        }
    }
    Log_nError++;
    errClassApply(ec, action);
    if (!swallowed)
        writeLine(K_Err, "ERROR", text, true);
}

/* counted: the class's warning limit counts it (a note goes past the limit) */
void warnText(int ec, const char* text, bool counted = true)
{
    ec = errClassMap(ec);
    switch (counted ? errClassCountWarning(ec, SysGetTime()) : WARN_OK) {
    case WARN_TOO_MANY:
        errorLine(ec, errClassAction(ec), "Too many warnings");
        return;
    case WARN_DROP:
        Log_nWarn++;
        return;
    default:
        break;
    }
    tLogHook hook = S.hook.load();
    char line[LOG_LINE_SIZE + 16];
    snprintf(line, sizeof line, "WARNING\t\t%s\n", text);
    int swallowed = hook ? hook(K_Warn, line) : 0;
    Log_nWarn++;
    if (!swallowed)
        writeLine(K_Warn, "WARNING", text, true);
}

void errText(int ec, const char* text)
{
    ec = errClassMap(ec);
    int action = errClassAction(ec);
    if (action == EA_Warn) {
        warnText(ec, text);
        return;
    }
    if (action == EA_Ignore) {
        writeLine(K_Info, "", text, true);
        return;
    }
    errorLine(ec, action, text);
}

void writerMain(void*)
{
    std::unique_lock<std::mutex> lk(S.stateLock);
    for (;;) {
        S.wake.wait_for(lk, std::chrono::milliseconds(250), [] { return S.stopWriter; });
        size_t n = S.ringUsed ? ringTake() : 0;
        std::unique_lock<std::mutex> sink(S.sinkLock);
        lk.unlock();
        if (n)
            sinkWrite(S.out.data(), n);
        sinkFlush(false);
        sink.unlock();
        lk.lock();
        if (S.stopWriter && S.ringUsed == 0)
            break;
    }
}

} // namespace

void logWarnLine(int ec, const char* fmt, ...)
{
    char text[LOG_LINE_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    warnText(ec, text);
}

int LogV(const char* fmt, va_list ap)
{
    char text[LOG_LINE_SIZE];
    size_t n = formatText(text, sizeof text, fmt, ap);
    if (n == 0)
        return 0;
    {
        std::lock_guard<std::mutex> g(S.stateLock);
        if (!admitLocked(K_Info, n))
            return 0;
        if (S.screen && S.fp)
            fwrite(text, 1, n, stdout);
    }
    if (pendLen + n > LOG_LINE_SIZE - 1)
        emitPending();
    const char* t = text;
    size_t tn = n;
    if (pendLen == 0 && text[0] != '\t') {
        pend[0] = pend[1] = '\t';
        pendLen = 2;
        if (tn > LOG_LINE_SIZE - 1 - 2)
            tn = LOG_LINE_SIZE - 1 - 2;
    }
    memcpy(pend + pendLen, t, tn);
    pendLen += tn;
    if (tn < n && text[n - 1] == '\n')
        pend[pendLen - 1] = '\n';   /* cut for the tabs: the line still ends here */
    if (pend[pendLen - 1] == '\n')
        emitPending();
    return (int)n;
}

int Log(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = LogV(fmt, ap);
    va_end(ap);
    return n;
}

void LogTagF(const char* tag, const char* fmt, ...)
{
    char text[LOG_LINE_SIZE];
    va_list ap;
    va_start(ap, fmt);
    formatText(text, sizeof text, fmt, ap);
    va_end(ap);
    Log_nLog++;
    tLogHook hook = S.hook.load();
    if (hook) {
        char line[LOG_LINE_SIZE + 64];
        snprintf(line, sizeof line, "%s\t\t%s\n", tag ? tag : "", text);
        if (hook(K_Info, line))
            return;
    }
    /* The lines of a run's end and of the program's end are written whatever the size limit:
     * they are what a reader of a flooded log looks for. */
    static const char* const endTags[] = {"SIM", "SIM_END", "SIM_ABORT", "SHUTDOWN"};
    bool end = false;
    for (const char* t : endTags)
        end = end || (tag && strcmp(tag, t) == 0);
    writeLine(K_Info, tag ? tag : "", text, !end);
}

void LogErrF(int ec, const char* fmt, ...)
{
    char text[LOG_LINE_SIZE];
    va_list ap;
    va_start(ap, fmt);
    formatText(text, sizeof text, fmt, ap);
    va_end(ap);
    errText(ec, text);
}

void LogWarnF(int ec, const char* fmt, ...)
{
    char text[LOG_LINE_SIZE];
    va_list ap;
    va_start(ap, fmt);
    formatText(text, sizeof text, fmt, ap);
    va_end(ap);
    warnText(ec, text);
}

void LogWarnNoteF(int ec, const char* fmt, ...)
{
    char text[LOG_LINE_SIZE];
    va_list ap;
    va_start(ap, fmt);
    formatText(text, sizeof text, fmt, ap);
    va_end(ap);
    warnText(ec, text, false);
}

void LogErrText(int ec, const char* text)
{
    errText(ec, text ? text : "");
}

void LogWarnText(int ec, const char* text)
{
    warnText(ec, text ? text : "");
}

void LogKindV(int kind, int ec, const char* fmt, va_list ap)
{
    if (kind != 1 && kind != 2) {
        LogV(fmt, ap);
        return;
    }
    char text[LOG_LINE_SIZE];
    formatText(text, sizeof text, fmt, ap);
    size_t n = strlen(text);
    if (n > 0 && text[n - 1] == '\n')   /* outside libraries often end their texts with one */
        text[n - 1] = '\0';
    if (kind == 2)
        errText(ec, text);
    else
        warnText(ec, text);
}

void Log_Flush(void)
{
    std::lock_guard<std::mutex> g(S.stateLock);
    drainNow();
    std::lock_guard<std::mutex> s(S.sinkLock);
    sinkFlush(true);
}

void Log_Poll(void)
{
    if (!S.dirty.load(std::memory_order_relaxed) || S.writerOn)
        return;
    std::lock_guard<std::mutex> s(S.sinkLock);
    sinkFlush(false);
}

tLogHook Log_SetHook(tLogHook hook)
{
    return S.hook.exchange(hook);
}

void Log_SetTimeSource(double (*timeFunc)(void))
{
    std::lock_guard<std::mutex> g(S.stateLock);
    S.timeSrc = timeFunc;
    S.lastTime = NAN;
}

void Log_SetSizeLimit(int64_t limit, int64_t offsetEW)
{
    std::lock_guard<std::mutex> g(S.stateLock);
    S.limit = limit < 0 ? 0 : limit;
    S.offsetEW = offsetEW < 0 ? 0 : offsetEW;
    S.suppressed = 0;
}

void Log_Init(void)
{
    std::lock_guard<std::mutex> g(S.stateLock);
    S.limit = envSize("LOG_SIZE_LIMIT", defaultSizeLimit);
    S.offsetEW = envSize("LOG_SIZE_OFFSET_EW", defaultOffsetEW);
    int64_t rs = envSize("LOG_BUF_SIZE", LOG_BUF_SIZE_MIN);
    /* The ring is allocated whole: a size beyond any use would fail the start. */
    constexpr int64_t maxRing = (int64_t)256 << 20;
    S.ringSize = rs < LOG_BUF_SIZE_MIN ? (size_t)LOG_BUF_SIZE_MIN : (size_t)std::min(rs, maxRing);
}

int Log_OpenFile(const char* path)
{
    if (!path || !*path)
        return -1;
    std::lock_guard<std::mutex> g(S.stateLock);
    drainNow();
    std::lock_guard<std::mutex> s(S.sinkLock);
    FILE* fp = fopen(path, "ae");
    if (!fp)
        return -1;
    if (S.fp)
        fclose(S.fp);
    S.fp = fp;
    S.path = path;
    fseek(fp, 0, SEEK_END);
    long size = ftell(fp);
    S.count = size > 0 ? size : 0;
    S.suppressed = 0;
    fwrite(S.mem.data(), 1, S.mem.size(), fp);
    S.count += (int64_t)S.mem.size();
    S.mem.clear();
    S.memEcho = false;
    fflush(fp);
    Plat_SetSignalLogFd(fileno(fp));
    return 0;
}

void Log_SetScreen(int on)
{
    std::lock_guard<std::mutex> g(S.stateLock);
    S.screen = on != 0;
}

int Log_StartWriter(void)
{
    if (!KSTh_GetAttr(KSTh_Logging, KSTH_ATTR_THREADED))
        return 0;   /* the caller writes every line at once */
    {
        std::lock_guard<std::mutex> g(S.stateLock);
        if (S.writerOn)
            return 0;
        S.ring.assign(S.ringSize, 0);
        S.out.assign(S.ringSize, 0);
        S.ringHead = S.ringUsed = 0;
        S.stopWriter = false;
        S.writerOn = true;
    }
    if (KSTh_Create(KSTh_Logging, writerMain) != 0) {
        std::lock_guard<std::mutex> g(S.stateLock);
        S.writerOn = false;
        return -1;
    }
    return 0;
}

void Log_StopWriter(void)
{
    {
        std::lock_guard<std::mutex> g(S.stateLock);
        if (!S.writerOn)
            return;
        S.stopWriter = true;
    }
    S.wake.notify_all();
    bool stopped = KSTh_Join(KSTh_Logging, 10.0) == 0;
    if (!stopped)
        KSTh_Cancel(KSTh_Logging);
    {
        std::lock_guard<std::mutex> g(S.stateLock);
        drainNow();
        S.writerOn = false;
        std::lock_guard<std::mutex> s(S.sinkLock);
        sinkFlush(true);
    }
    if (!stopped)
        Log("Log thread won't stop.\n");
}

void Log_Close(void)
{
    Log_StopWriter();
    std::lock_guard<std::mutex> g(S.stateLock);
    std::lock_guard<std::mutex> s(S.sinkLock);
    if (S.fp) {
        Plat_SetSignalLogFd(-1);
        fclose(S.fp);
        S.fp = nullptr;
    }
    S.path.clear();
    S.count = 0;
    S.suppressed = 0;
}

const char* Log_FileName(void)
{
    return S.fp ? S.path.c_str() : memLogName;
}

const char* Log_MemoryText(void)
{
    return S.mem.c_str();
}

void Log_MarkFirstError(void)
{
    std::lock_guard<std::mutex> g(S.firstLock);
    S.firstSeen = false;
    S.firstError.clear();
}

int Log_FirstError(char* buf, size_t size)
{
    std::lock_guard<std::mutex> g(S.firstLock);
    if (buf && size > 0)
        snprintf(buf, size, "%s", S.firstError.c_str());
    return S.firstSeen ? 1 : 0;
}

void Log_Reset(void)
{
    Log_MarkFirstError();
    Log_Close();
    {
        std::lock_guard<std::mutex> g(S.stateLock);
        std::lock_guard<std::mutex> s(S.sinkLock);
        S.mem.clear();
        S.memEcho = false;
        S.screen = false;
        S.timeSrc = nullptr;
        S.lastTime = NAN;
        S.dropped = 0;
    }
    S.hook = nullptr;
    pendLen = 0;
    Log_nError = 0;
    Log_nWarn = 0;
    Log_nLog = 0;
    ErrClass_ResetDefaults();
    Log_Init();
}
