/* Helpers of the measurement tests: measurement file texts and a stand-in for the process end. */
#ifndef KS_TIRE_TESTS_TIREMEASTESTUTIL_H
#define KS_TIRE_TESTS_TIREMEASTESTUTIL_H

#include "tire/library/tireLibInt.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

/* A channel line in its columns: name 1-10, text 11-40, unit 41-50, factor, BO, CO 51-80. */
inline std::string measChan(const std::string& name, const std::string& unit = "",
                            const std::string& factor = "", const std::string& bo = "",
                            const std::string& co = "")
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%-10s%-30s%-10s%-10s%-10s%s", name.c_str(), "Channel",
                  unit.c_str(), factor.c_str(), bo.c_str(), co.c_str());
    std::string s(buf);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s + "\n";
}

struct tMeasBlock {
    std::vector<std::string> channels;  /* names, unit factor 1 */
    std::vector<std::vector<double>> rows;
};

inline std::string measBlockText(const tMeasBlock& b)
{
    std::string s = "**MEASURCHANNELS\n";
    for (const auto& c : b.channels)
        s += measChan(c);
    s += "**MEASURDATA\n";
    char buf[64];
    for (const auto& r : b.rows) {
        for (double v : r) {
            std::snprintf(buf, sizeof buf, "%.17g ", v);
            s += buf;
        }
        s += "\n";
    }
    return s;
}

inline std::string measFileText(const std::vector<tMeasBlock>& blocks)
{
    std::string s = "**HEADER\nRELEASE   Release                                 1.3\n";
    for (const auto& b : blocks)
        s += measBlockText(b);
    return s + "**END\n";
}

struct MeasForceDel {
    void operator()(tMeasForce* m) const { measForceFree(m); }
};
using MeasForcePtr = std::unique_ptr<tMeasForce, MeasForceDel>;

/* Reads a measurement text into the two records without the axes transformation. */
inline void measReadText(const std::string& text, tMeasForce* x, tMeasForce* y,
                         tTireParams* p = nullptr, int transform = 0)
{
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (f == nullptr)
        return;
    char kind[4];
    TireReadMeasFile(p, f, kind, transform, x, y);
    std::fclose(f);
}

/* Keeps the process alive through a fatal end and counts the ends. */
class FatalEndCatcher {
public:
    FatalEndCatcher() : old_(TireFatalEnd)
    {
        ends() = 0;
        TireFatalEnd = [](int code) { ends() += code == 1; };
    }
    ~FatalEndCatcher() { TireFatalEnd = old_; }
    FatalEndCatcher(const FatalEndCatcher&) = delete;
    FatalEndCatcher& operator=(const FatalEndCatcher&) = delete;
    static int& ends()
    {
        static int n = 0;
        return n;
    }

private:
    tTireFatalEnd old_;
};

#endif
