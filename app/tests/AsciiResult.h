/* The demo test runs whose results the tests read as ASCII: a run on the test's own copy of the
 * demo project with the test run's store switched to ASCII, and the result read back (the
 * names of its first line, one row of numbers per further line, the unit line passed over). */
#ifndef KS_APP_TESTS_ASCIIRESULT_H
#define KS_APP_TESTS_ASCIIRESULT_H

#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kstest {

struct AsciiResult {
    std::vector<std::string> names;
    std::vector<std::vector<double>> rows;
    int col(const std::string& n) const
    {
        for (size_t k = 0; k < names.size(); k++)
            if (names[k] == n)
                return static_cast<int>(k);
        ADD_FAILURE() << "no column " << n;
        return 0;
    }
};

inline AsciiResult readAscii(const std::filesystem::path& p)
{
    AsciiResult r;
    std::ifstream in(p);
    std::string line;
    if (!std::getline(in, line))
        return r;
    std::stringstream hs(line);
    for (std::string w; hs >> w;)
        r.names.push_back(w);
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::vector<double> row;
        std::string w;
        bool num = true;
        while (ss >> w) {
            char* end = nullptr;
            const double v = std::strtod(w.c_str(), &end);
            if (end == w.c_str() || *end) {
                num = false;
                break;
            }
            row.push_back(v);
        }
        if (num && row.size() == r.names.size())
            r.rows.push_back(row);
    }
    return r;
}

/* The demo test run tr for tstop s (at 1000 times real time) on a fresh copy of the project
 * (root, proj, out as copyDemo makes them) with its results stored as ASCII; it must end with
 * exit code 0. */
inline void runDemoAscii(const char* prefix, const char* tr, const char* tstop, std::filesystem::path& root,
                         std::filesystem::path& proj, std::filesystem::path& out)
{
    copyDemo(prefix, root, proj, out);
    const std::filesystem::path trp = proj / "Data/TestRun" / tr;
    std::string text = readFile(trp);
    const size_t at = text.find("DStore.Format = erg");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 19, "DStore.Format = ascii");
    std::ofstream(trp, std::ios::binary) << text;
    const pid_t pid =
        spawnProgram(root, out, {"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", tstop, tr});
    int code = -1;
    EXPECT_EQ(Plat_WaitProcess(pid, 300, &code), 0);
    reap(pid);
    ASSERT_EQ(code, 0) << readFile(out);
}

/* The ASCII result file the project's last run wrote (empty when there is none). */
inline std::filesystem::path asciiResultFile(const std::filesystem::path& proj)
{
    std::filesystem::path dat;
    std::error_code ec;
    for (const auto& host : std::filesystem::directory_iterator(proj / "SimOutput", ec))
        for (const auto& f : std::filesystem::directory_iterator(host.path(), ec))
            if (f.path().extension() == ".dat")
                dat = f.path();
    return dat;
}

} // namespace kstest

#endif
