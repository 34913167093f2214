// Shared by the tests of the follow models and the assistance kinds: the python oracle's figures
// and a log capture.
#ifndef KS_MANEUVER_TESTS_ADASTESTUTIL_H
#define KS_MANEUVER_TESTS_ADASTESTUTIL_H

#include "base/Log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace adastest {

/* "<name> <value>" lines of tests/data/adas_oracle.txt (written by adas_oracle.py). */
inline double oracle(const std::string& name)
{
    static const std::map<std::string, double> values = [] {
        std::map<std::string, double> m;
        std::ifstream in(KS_TEST_DATA_DIR "/adas_oracle.txt");
        std::string key;
        double v;
        while (in >> key >> v)
            m[key] = v;
        return m;
    }();
    auto it = values.find(name);
    EXPECT_NE(it, values.end()) << "no oracle value " << name;
    return it == values.end() ? 0.0 : it->second;
}

/* Every error and warning line while it lives. */
class LogLines {
public:
    LogLines() { prev = Log_SetHook(hook); lines().clear(); }
    ~LogLines() { Log_SetHook(prev); }
    bool has(const std::string& text) const
    {
        for (const std::string& l : lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    int count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& l : lines())
            n += l.find(text) != std::string::npos;
        return n;
    }
    std::string all() const
    {
        std::string s;
        for (const std::string& l : lines())
            s += l;
        return s;
    }
    void clear() { lines().clear(); }

private:
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    static int hook(int kind, const char* line)
    {
        if (kind != 0)
            lines().push_back(line);
        return 0;
    }
    tLogHook prev = nullptr;
};

} // namespace adastest

#endif
