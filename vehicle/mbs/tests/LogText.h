/* The log as text for the listing tests: a hook that appends every finished line, the text cut
 * into lines, what one call writes, and the first row of an A * qpp = B listing. Each test
 * clears the text before it sets the hook. */
#ifndef KS_VEHICLE_MBS_TESTS_LOGTEXT_H
#define KS_VEHICLE_MBS_TESTS_LOGTEXT_H

#include "base/Log.h"

#include <cstdio>
#include <string>
#include <vector>

namespace mbs_test {

inline std::string& logText()
{
    static std::string t;
    return t;
}

inline int hook(int, const char* line)
{
    logText() += line;
    return 1;
}

/* The lines of s, each with its '\n'; a last line without one is kept as it is. */
inline std::vector<std::string> lines(const std::string& s)
{
    std::vector<std::string> out;
    for (size_t p = 0; p < s.size();) {
        const size_t q = s.find('\n', p);
        if (q == std::string::npos) {
            out.push_back(s.substr(p));
            break;
        }
        out.push_back(s.substr(p, q - p + 1));
        p = q + 1;
    }
    return out;
}

/* The lines that print() writes to the log, the hook set for the call alone. */
template <class Print> std::vector<std::string> logLines(Print&& print)
{
    logText().clear();
    const tLogHook old = Log_SetHook(hook);
    print();
    Log_SetHook(old);
    return lines(logText());
}

/* Row 0 of an n-coordinate listing whose A has a00 alone in that row: a00, n - 1 zeros, then
 * qpp0 = b0. */
inline std::string listingRow0(int n, double a00, double qpp0, double b0)
{
    char buf[64];
    std::string row0 = "\t\t 0:";
    std::snprintf(buf, sizeof buf, "  %12g", a00);
    row0 += buf;
    for (int j = 1; j < n; j++)
        row0 += "             0";
    std::snprintf(buf, sizeof buf, "  %12g = %12g\n", qpp0, b0);
    row0 += buf;
    return row0;
}

} // namespace mbs_test

#endif
