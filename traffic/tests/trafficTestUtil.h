/* What the traffic tests share: the log lines of a test, parameter texts set from a list, and
 * the demo project's folder. */
#ifndef KS_TRAFFIC_TESTS_TRAFFICTESTUTIL_H
#define KS_TRAFFIC_TESTS_TRAFFICTESTUTIL_H

#include "base/Log.h"
#include "params/Info.h"

#include <string>
#include <vector>

namespace trftest {

/* Every line logged while alive (kind 0 info, 1 warning, 2 error), swallowed. */
struct LogLines {
    static inline std::vector<std::pair<int, std::string>>* lines = nullptr;
    std::vector<std::pair<int, std::string>> all;
    tLogHook prev;
    LogLines()
    {
        lines = &all;
        prev = Log_SetHook([](int kind, const char* line) {
            if (lines)
                lines->emplace_back(kind, line);
            return 1;
        });
    }
    ~LogLines()
    {
        Log_SetHook(prev);
        lines = nullptr;
    }
    /* The number of lines of the kind (-1 any) that contain text. */
    int count(const std::string& text, int kind = -1) const
    {
        int n = 0;
        for (const auto& [k, l] : all)
            if ((kind < 0 || k == kind) && l.find(text) != std::string::npos)
                n++;
        return n;
    }
    bool has(const std::string& text, int kind = -1) const { return count(text, kind) > 0; }
    std::string text() const
    {
        std::string s;
        for (const auto& kl : all)
            s += kl.second;
        return s;
    }
};

/* A text key of table rows. */
inline void setRows(tInfo* inf, const std::string& key, const std::vector<std::string>& rows)
{
    std::vector<const char*> p;
    for (const std::string& r : rows)
        p.push_back(r.c_str());
    p.push_back(nullptr);
    InfoSetText(inf, key.c_str(), p.data());
}

} // namespace trftest

#endif
