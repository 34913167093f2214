// The table of the figures the demo's README quotes from its runs: every figure of the table
// stands in the README as quoted, and the test that checks it exists, so that a figure is not
// quoted without the test that fails when it moves.
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(ReadmeFigures, EveryQuotedFigureStandsInTheReadmeAndHasItsTest)
{
    const fs::path readme = fs::path(KS_EXAMPLES) / "demo/README.md";
    const fs::path tests = fs::path(KS_EXAMPLES) / "../app/tests";
    const std::string text = kstest::readFile(readme);
    const size_t from = text.find("## Figures quoted here and the tests that check them");
    ASSERT_NE(from, std::string::npos);
    const std::string table = text.substr(from, text.find("\n## ", from + 1) - from);
    /* the README without the table: where the figures are quoted */
    const std::string rest = text.substr(0, from) + text.substr(from + table.size());
    std::istringstream in(table);
    const std::regex row(R"(^\| `([^`]+)` \| [^|]+ \| (.+) \| [^|]+ \|$)");
    const std::regex check("`([A-Za-z0-9]+\\.cpp)`: `([A-Za-z0-9]+)\\.([A-Za-z0-9]+)`");
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row))
            continue;
        rows++;
        const std::string figure = m[1];
        const std::string checks = m[2];
        SCOPED_TRACE(figure);
        EXPECT_NE(rest.find(figure), std::string::npos) << "not quoted as in the table";
        int named = 0;
        for (std::sregex_iterator it(checks.begin(), checks.end(), check), end; it != end; ++it) {
            named++;
            const std::string src = kstest::readFile(tests / (*it)[1].str());
            ASSERT_FALSE(src.empty()) << (*it)[1];
            const std::regex test("TEST(_F|_P)?\\(" + (*it)[2].str() + ", " + (*it)[3].str() + "\\)");
            EXPECT_TRUE(std::regex_search(src, test)) << (*it)[0];
        }
        EXPECT_GT(named, 0) << line;
    }
    EXPECT_GE(rows, 20);
}

}  // namespace
