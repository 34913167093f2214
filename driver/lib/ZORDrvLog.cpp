/*
 * The driver library's log record, default hook and set-up functions. See ZORDrvLog.h for the
 * levels and the threads.
 */
#include "driver/lib/ZORDrvLog.h"

#include <cstdarg>
#include <cstring>

// Usable before any set-up call: with active 0 and fp null the default hook writes to standard
// output and ZORDrv_Log skips the flush.
tZORDrvLog ZORDrvLog = {0, {0}, nullptr, ZORDrv_LogDefaultHook, nullptr, 1};

namespace {

/* Formats into buf; a text longer than the buffer is cut (callers pass paths of up to 2047
 * characters). */
void formatInto(char (&buf)[ZORDrvLog_MsgLen], const char* fmt, va_list ap)
{
    if (fmt == nullptr) {
        buf[0] = '\0';
        return;
    }
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    // A negative result means a formatting error, so buf may hold no usable text; it is emptied so
    // that callers can still read it as a string.
    if (n < 0)
        buf[0] = '\0';
}

/* What every set-up function does first. */
void resetSetUp(void)
{
    // Closing first releases the previous log file before the set-up function overwrites fp.
    // RawFunc is cleared too, so a raw function has to be installed after the set-up call.
    if (ZORDrvLog.active)
        ZORDrv_LogClose();
    ZORDrvLog.RawFunc = nullptr;
    ZORDrvLog.Banner = 1;
    ZORDrvLog.Hook = ZORDrv_LogDefaultHook;
}

}  // namespace

int ZORDrv_Log(int level, const char* fmt, ...)
{
    char text[ZORDrvLog_MsgLen];
    va_list ap;
    va_start(ap, fmt);
    formatInto(text, fmt, ap);
    va_end(ap);

    // The finished text travels as an argument of "%s", so a percent sign in it is not interpreted
    // a second time by the hook.
    if (ZORDrvLog.Hook != nullptr)
        ZORDrvLog.Hook(level, "%s", text);
    else if (ZORDrvLog.RawFunc != nullptr)
        ZORDrvLog.RawFunc(&level, text, (int)strlen(text));
    if (ZORDrvLog.fp != nullptr)
        fflush(ZORDrvLog.fp);
    return 0;
}

void ZORDrv_LogDefaultHook(int level, const char* fmt, ...)
{
    if (level >= 500)
        return;
    char text[ZORDrvLog_MsgLen];
    va_list ap;
    va_start(ap, fmt);
    formatInto(text, fmt, ap);
    va_end(ap);

    /* Each format adds its own line end; a text of line ends only is written as it is. The raw
     * level writes the text exactly as formatted. */
    if (level != 2) {
        // Example: "abc\r\n" becomes "abc", while "\n\n" reaches end 0 and stays whole, so the
        // format below adds a third line end.
        size_t len = strlen(text);
        size_t end = len;
        while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r'))
            end--;
        if (end > 0)
            text[end] = '\0';
    }

    FILE* out = stdout;
    // The test of active matters after ZORDrv_LogClose, which leaves fp at stderr: without it
    // later messages would go there instead of to standard output.
    if (level != 0 && ZORDrvLog.active && ZORDrvLog.fp != nullptr)
        out = ZORDrvLog.fp;

    // The tests run in ascending order, so each needs only its upper bound: 10 gives a tabbed
    // line, 200 a WARNING and 401 a FATALERROR. Negative levels count as continuation lines.
    if (level == 0)
        fprintf(out, "%s\n", text);
    else if (level == 1)
        fprintf(out, "\t%s", text);
    else if (level == 2)
        fputs(text, out);
    else if (level < 100)
        fprintf(out, "\t%s\n", text);
    else if (level < 200)
        fprintf(out, "MESSAGE\t%s\n", text);
    else if (level < 300)
        fprintf(out, "WARNING\t%s\n", text);
    else if (level < 400)
        fprintf(out, "ERROR\t%s\n", text);
    else
        fprintf(out, "FATALERROR\t%s\n", text);
}

int ZORDrv_LogInitHook(tZORDrvLogHook hook)
{
    resetSetUp();
    ZORDrvLog.active = 1;
    ZORDrvLog.FName[0] = '\0';
    // An earlier close may have left stderr here; null makes the default hook use standard output.
    ZORDrvLog.fp = nullptr;
    if (hook != nullptr)
        ZORDrvLog.Hook = hook;
    return 0;
}

int ZORDrv_LogOpenHook(const char* name, tZORDrvLogHook hook)
{
    resetSetUp();
    // Unlike ZORDrv_LogInitHook, a null hook is stored as it is, which makes ZORDrv_Log turn to
    // RawFunc.
    ZORDrvLog.Hook = hook;
    if (name != nullptr && name[0] != '\0') {
        snprintf(ZORDrvLog.FName, sizeof ZORDrvLog.FName, "%s", name);
        ZORDrvLog.fp = fopen(ZORDrvLog.FName, "w");
        if (ZORDrvLog.fp == nullptr) {
            ZORDrvLog.active = 0;
            // Goes through the hook just installed; the default one prints level 0 to standard
            // output, so no open file is needed.
            ZORDrv_Log(0, "Can't open the ZORDriver logfile '%s'", name);
            return 1;
        }
    } else {
        ZORDrvLog.FName[0] = '\0';
        ZORDrvLog.fp = stderr;
    }
    ZORDrvLog.active = 1;
    return 0;
}

int ZORDrv_LogOpen(const char* name)
{
    return ZORDrv_LogOpenHook(name, ZORDrv_LogDefaultHook);
}

void ZORDrv_LogClose(void)
{
    if (!ZORDrvLog.active)
        return;
    // The standard streams belong to the whole process and stay open.
    if (ZORDrvLog.fp != nullptr && ZORDrvLog.fp != stdout && ZORDrvLog.fp != stderr)
        fclose(ZORDrvLog.fp);
    ZORDrvLog.FName[0] = '\0';
    ZORDrvLog.fp = stderr;
    ZORDrvLog.RawFunc = nullptr;
    ZORDrvLog.Banner = 1;
    ZORDrvLog.active = 0;
    ZORDrvLog.Hook = ZORDrv_LogDefaultHook;
}

void ZORDrv_LogBannerOn(void)
{
    ZORDrvLog.Banner = 1;
}

void ZORDrv_LogBannerOff(void)
{
    ZORDrvLog.Banner = 0;
}

// Prints whatever the Banner flag says; testing it is up to the caller. Each line is a separate
// hook call, so messages of other threads can fall in between.
void ZORDrv_LogBanner(int level)
{
    static const char line[] =
        "_____________________________________________________________________________";
    static_assert(sizeof line - 1 == 77);
    ZORDrv_Log(level, "%s", line);
    ZORDrv_Log(level, "%s", "");
    ZORDrv_Log(level, " ZORDriver  Version %s", ZORDrv_LibVersion);
    ZORDrv_Log(level, "%s", line);
    ZORDrv_Log(level, "%s", "");
    ZORDrv_Log(level, " Version %s #%s compiled %s@%s %s", ZORDrv_LibVersion, ZORDrv_BuiltVersion,
               ZORDrv_CompileBy, ZORDrv_CompileSystem, ZORDrv_CompileTime);
    ZORDrv_Log(level, "%s", "");
    ZORDrv_Log(level, "%s", "");
}
