/* Helpers of the tire library tests: model-file texts over grids and temporary files. */
#ifndef KS_TIRE_TESTS_TIREMODELTESTUTIL_H
#define KS_TIRE_TESTS_TIREMODELTESTUTIL_H

#include "tire/library/TireLib.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

/* A folder under /tmp removed with its files when the holder goes. When it cannot be made (a
 * full disk) the program stops: a fallback path would be removed with all it holds. */
class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/ks_tirelib_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            std::perror("TempDir: mkdtemp");
            std::abort();
        }
        path_ = tmpl;
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string p = path_ + "/" + name;
        FILE* f = std::fopen(p.c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        return p;
    }

private:
    std::string path_;
};

using tGridFunc = std::function<double(double fz, double slip, double third)>;

/* Values of f over an equidistant grid, last axis fastest. */
inline std::vector<double> gridValues(const std::vector<int>& n, const std::vector<double>& lo,
                                      const std::vector<double>& hi, const tGridFunc& f)
{
    auto at = [&](size_t k, int j) {
        return n[k] > 1 ? lo[k] + j * (hi[k] - lo[k]) / (n[k] - 1) : lo[k];
    };
    std::vector<double> v;
    const int n2 = n.size() > 2 ? n[2] : 1;
    for (int i = 0; i < n[0]; i++)
        for (int j = 0; j < n[1]; j++)
            for (int m = 0; m < n2; m++)
                v.push_back(f(at(0, i), at(1, j), n.size() > 2 ? at(2, m) : 0.0));
    return v;
}

/* One MODELDEFINITION with its MODELCOEFFICIENTS block; values five to a line. */
inline std::string modelBlock(const std::vector<std::string>& channels, const std::vector<int>& n,
                              const std::vector<double>& lo, const std::vector<double>& hi,
                              const std::vector<std::vector<double>>& lists, int iaddparam = 0,
                              const std::string& ref = TireModelRefLine())
{
    std::string s = "**MODELDEFINITION\n" + ref + "\n";
    char buf[64];
    for (const auto& c : channels) {
        std::snprintf(buf, sizeof buf, "%-10s%-30s%s\n", c.c_str(), "Channel", "N");
        s += buf;
    }
    s += "**MODELCOEFFICIENTS\n";
    s += "iaddparam  = " + std::to_string(iaddparam) + "\n";
    s += "rho   =  0.000e+00\n";
    s += "ndim  = " + std::to_string(n.size()) + "\n";
    s += "n_val =";
    for (int k : n)
        s += "   " + std::to_string(k);
    s += "\nx_val_min    [1 ... ndim] = ";
    for (double v : lo) {
        std::snprintf(buf, sizeof buf, "%.17g ", v);
        s += buf;
    }
    s += "\nx_val_max    [1 ... ndim] = ";
    for (double v : hi) {
        std::snprintf(buf, sizeof buf, "%.17g ", v);
        s += buf;
    }
    s += "\n";
    for (const auto& list : lists) {
        s += "f_values\n";
        for (size_t i = 0; i < list.size(); i++) {
            std::snprintf(buf, sizeof buf, "%.9e ", list[i]);
            s += buf;
            if ((i + 1) % 5 == 0 || i + 1 == list.size())
                s += "\n";
        }
    }
    return s;
}

/* A two-group model file: Fx over (load 0..fzMax, kappa +-1), Fy and Mz (and Mx when given)
 * over (load, alpha +-0.5). */
inline std::string modelFile(const tGridFunc& fx, const tGridFunc& fy, const tGridFunc& mz,
                             const tGridFunc& mx = nullptr, double fzMax = 8000.0,
                             int nLoad = 9, int nSlip = 41, const std::string& params = "")
{
    const std::vector<int> n = {nLoad, nSlip};
    std::string s = "**HEADER\nRELEASE                                           1.3\n" + params;
    s += modelBlock({"FXC"}, n, {0.0, -1.0}, {fzMax, 1.0}, {gridValues(n, {0, -1}, {fzMax, 1}, fx)});
    std::vector<std::vector<double>> lat = {gridValues(n, {0, -0.5}, {fzMax, 0.5}, fy),
                                            gridValues(n, {0, -0.5}, {fzMax, 0.5}, mz)};
    if (mx)
        lat.push_back(gridValues(n, {0, -0.5}, {fzMax, 0.5}, mx));
    s += modelBlock({"FYC", "MZC", mx ? "MXC" : "MZC"}, n, {0.0, -0.5}, {fzMax, 0.5}, lat);
    return s + "**END\n";
}

#endif
