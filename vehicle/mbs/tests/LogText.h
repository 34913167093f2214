/* The log as text for the listing tests: a hook that appends every finished line, and the text
 * cut into lines. Each test clears the text before it sets the hook. */
#ifndef KS_VEHICLE_MBS_TESTS_LOGTEXT_H
#define KS_VEHICLE_MBS_TESTS_LOGTEXT_H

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

} // namespace mbs_test

#endif
