/* Helpers of the vehicle tests: a log catcher and the oracle fixtures. */
#ifndef KS_VEHICLE_TESTS_VEHICLETESTUTIL_H
#define KS_VEHICLE_TESTS_VEHICLETESTUTIL_H

#include "core/base/Log.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

/* One machine operation each, for a reference the compiler cannot rearrange: a compiler may leave
 * the sign of a NaN that arithmetic gives open (clang turns a - b c into a + (-b) c). The
 * operands are read from and the result is written to volatile places, so the operation is
 * neither folded nor fused with its neighbours. */
inline double plainAdd(double a, double b)
{
    volatile double x = a, y = b;
    volatile double r = x + y;
    return r;
}

inline double plainSub(double a, double b)
{
    volatile double x = a, y = b;
    volatile double r = x - y;
    return r;
}

inline double plainMul(double a, double b)
{
    volatile double x = a, y = b;
    volatile double r = x * y;
    return r;
}

inline double plainNeg(double a)
{
    volatile double x = a;
    volatile double r = -x;
    return r;
}

/* Collects the finished log lines while it lives (and keeps them off the screen). */
class LogCatcher {
public:
    LogCatcher() : old_(Log_SetHook(hook)) { text().clear(); }
    ~LogCatcher() { Log_SetHook(old_); }
    LogCatcher(const LogCatcher&) = delete;
    LogCatcher& operator=(const LogCatcher&) = delete;
    static std::string& text()
    {
        static std::string t;
        return t;
    }
    bool has(const std::string& s) const { return text().find(s) != std::string::npos; }

private:
    static int hook(int, const char* line)
    {
        text() += line;
        return 1;
    }
    tLogHook old_;
};

/* The lines of a fixture without its '#' comments, split into words. */
inline std::vector<std::vector<std::string>> fixtureRows(const std::string& name)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;)
            row.push_back(w);
        rows.push_back(row);
    }
    return rows;
}

#endif
