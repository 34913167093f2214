/* Helpers of the tire library tests: a catcher of the library's messages and of stdout, an owner
 * of characteristics and the numbers of a table row. */
#ifndef KS_TIRE_TESTS_TIRELIBTESTUTIL_H
#define KS_TIRE_TESTS_TIRELIBTESTUTIL_H

#include "tire/library/TireLib.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/* Installs itself as TireErrorHandler while it lives and keeps every message with its level. */
class TireMsgCatcher {
public:
    TireMsgCatcher() : old_(TireErrorHandler)
    {
        msgs().clear();
        TireErrorHandler = handler;
        ZORTIRE_ErrInd = 0;
    }
    ~TireMsgCatcher() { TireErrorHandler = old_; }
    TireMsgCatcher(const TireMsgCatcher&) = delete;
    TireMsgCatcher& operator=(const TireMsgCatcher&) = delete;

    static std::vector<std::pair<int, std::string>>& msgs()
    {
        static std::vector<std::pair<int, std::string>> m;
        return m;
    }
    int count(int level) const
    {
        int n = 0;
        for (const auto& m : msgs())
            n += m.first == level;
        return n;
    }

private:
    static int handler(int level, const char* fmt, ...)
    {
        char buf[4096];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        msgs().emplace_back(level, buf);
        return 0;
    }
    tTireMsgFunc old_;
};

namespace tirelibtest {

struct CharsFree {
    void operator()(tTireChars* c) const { TireCharFree(c); }
};
using CharsPtr = std::unique_ptr<tTireChars, CharsFree>;

/* The numbers of a table row from column from on. */
inline std::vector<double> numbers(const std::vector<std::string>& row, size_t from = 1)
{
    std::vector<double> v;
    for (size_t i = from; i < row.size(); i++)
        v.push_back(std::atof(row[i].c_str()));
    return v;
}

} // namespace tirelibtest

#endif
