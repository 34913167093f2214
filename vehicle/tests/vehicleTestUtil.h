/* Helpers of the vehicle tests: a log catcher, the oracle fixtures and an ASCII result file's
 * columns. */
#ifndef KS_VEHICLE_TESTS_VEHICLETESTUTIL_H
#define KS_VEHICLE_TESTS_VEHICLETESTUTIL_H

#include "base/Log.h"

#include <fstream>
#include <map>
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

/* The same rows as numbers (std::stod of each word). */
inline std::vector<std::vector<double>> fixtureNumbers(const std::string& name)
{
    std::vector<std::vector<double>> out;
    for (const auto& row : fixtureRows(name)) {
        std::vector<double> v;
        for (const std::string& w : row)
            v.push_back(std::stod(w));
        out.push_back(v);
    }
    return out;
}

/* A body frame's state from an oracle row v: the rotation (9), the position (3) where withPos,
 * then velocity, acceleration, angular velocity and angular acceleration (3 each); the index
 * after them. */
template <class Frame> int putFrameRow(Frame* fr, const double* v, bool withPos)
{
    for (int i = 0; i < 9; ++i)
        fr->Tr2Fr0[i] = v[i];
    int at = 9;
    for (double* x : {withPos ? fr->t_0 : nullptr, fr->v_0, fr->a_0, fr->omega_0, fr->alpha_0}) {
        if (x == nullptr)
            continue;
        for (int i = 0; i < 3; ++i)
            x[i] = v[at + i];
        at += 3;
    }
    return at;
}

/* An ASCII result file (names, units, then one row of numbers a line) by column: rows with as
 * many numbers as names; an unknown column is empty. */
struct tAsciiCols {
    std::map<std::string, std::vector<double>> col;
    size_t rows = 0;
    bool exists = false;
    const std::vector<double>& operator[](const std::string& n) const
    {
        static const std::vector<double> none;
        auto it = col.find(n);
        return it == col.end() ? none : it->second;
    }
};

inline tAsciiCols readAsciiCols(const std::string& path)
{
    tAsciiCols d;
    std::ifstream in(path);
    d.exists = in.good();
    std::string line;
    std::vector<std::string> names;
    for (int n = 0; std::getline(in, line); n++) {
        std::istringstream ls(line);
        if (n == 0) {
            for (std::string w; ls >> w;)
                names.push_back(w);
            continue;
        }
        if (n == 1)
            continue;
        std::vector<double> r;
        for (double v; ls >> v;)
            r.push_back(v);
        if (r.size() != names.size() || r.empty())
            continue;
        for (size_t i = 0; i < names.size(); i++)
            d.col[names[i]].push_back(r[i]);
        d.rows++;
    }
    return d;
}

#endif
