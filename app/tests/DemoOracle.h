// What the demo runs compared with an oracle share: the test fixture that copies the demo
// project into a temporary directory (kept when the test failed, for a look at its files), and
// the reader of an oracle's fixture file, its summary lines "# key value" and its rows.
#ifndef KS_APP_TESTS_DEMOORACLE_H
#define KS_APP_TESTS_DEMOORACLE_H

#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace kstest {

class DemoCopyTest : public ::testing::Test {
protected:
    explicit DemoCopyTest(const char* prefix) : prefix_(prefix) {}
    void SetUp() override { copyDemo(prefix_, root, proj, out); }
    void TearDown() override
    {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(root, ec);
    }
    fs::path root, proj, out;

private:
    const char* prefix_;
};

template <class Row>
struct OracleFixture {
    std::map<std::string, double> fig;
    std::vector<Row> rows;
};

/* Every "# key value" line into fig; every other line that is neither empty nor a comment and
 * from which readRow(stream, row) reads a whole row into rows. */
template <class Row, class ReadRow>
OracleFixture<Row> readOracleFixture(const std::string& path, ReadRow readRow)
{
    OracleFixture<Row> o;
    std::ifstream in(path);
    std::string line;
    const std::regex fig(R"(^# (\w+) ([-+0-9.eE]+)$)");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, fig)) {
            o.fig[m[1]] = std::stod(m[2]);
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ss(line);
        Row r{};
        if (readRow(ss, r))
            o.rows.push_back(r);
    }
    return o;
}

} // namespace kstest

#endif
