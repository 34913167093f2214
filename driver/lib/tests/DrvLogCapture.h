/*
 * Test helper: a log hook that records every message of the driver library as (level, text), and
 * restores the library's default log when the test ends.
 */
#ifndef KS_DRIVER_LIB_TESTS_DRVLOGCAPTURE_H
#define KS_DRIVER_LIB_TESTS_DRVLOGCAPTURE_H

#include "driver/lib/ZORDrvLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct DrvLogLine {
    int level;
    std::string text;
    bool operator==(const DrvLogLine& o) const { return level == o.level && text == o.text; }
};

inline std::vector<DrvLogLine>& drvLogLines()
{
    static std::vector<DrvLogLine> lines;
    return lines;
}

inline void drvLogCaptureHook(int level, const char* fmt, ...)
{
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    drvLogLines().push_back({level, buf});
}

/* Installs the recording hook for its lifetime. */
class DrvLogCapture {
public:
    DrvLogCapture()
    {
        drvLogLines().clear();
        ZORDrv_LogInitHook(drvLogCaptureHook);
    }
    ~DrvLogCapture() { ZORDrv_LogClose(); }
    const std::vector<DrvLogLine>& lines() const { return drvLogLines(); }
    void clear() { drvLogLines().clear(); }
};

#endif
