// Runs the program on copies of the demo whose road file holds a broken value: every run must
// end at once with exit 1 and an error that names the key or the file, never drive on a road the
// reader or the road library quietly changed.
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kstest::readFile;

struct tRoadCase {
    const char* Name;
    const char* Key;     /* the line of DemoRoad that starts with this key ... */
    const char* Value;   /* ... gets this value; NULL removes the line */
    const char* Shown;   /* what the error line must name */
};

void PrintTo(const tRoadCase& c, std::ostream* os)
{
    *os << c.Name;
}

/* DemoRoad with the value of one key replaced. */
std::string editRoad(const std::string& road, const std::string& key, const char* value)
{
    std::string outText;
    std::istringstream in(road);
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
        if (line.rfind(key + " = ", 0) == 0) {
            found = true;
            if (value == nullptr)
                continue;
            line = key + " = " + value;
        }
        outText += line + "\n";
    }
    EXPECT_TRUE(found) << key;
    return outText;
}

class RoadInputRun : public ::testing::TestWithParam<tRoadCase> {
protected:
    fs::path root, proj, out;

    void SetUp() override { kstest::copyDemo("ks_roadin_", root, proj, out); }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

TEST_P(RoadInputRun, EndsAtOnceWithAnErrorNamingTheKey)
{
    const tRoadCase& c = GetParam();
    const fs::path roadFile = proj / "Data/Road/DemoRoad";
    const std::string edited = editRoad(readFile(roadFile), c.Key, c.Value);
    std::ofstream(roadFile, std::ios::trunc) << edited;

    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = kstest::spawnProgram(root, out,
                                     {"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop",
                                      "1", "DemoRun"});
    int code = -1;
    const int waited = Plat_WaitProcess(pid, 10, &code);
    kstest::reap(pid);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(waited, 0) << "still running after 10 s";
    EXPECT_LT(secs, 10.0);
    const std::string text = readFile(out) + kstest::firstLog(proj);
    EXPECT_EQ(code, 1) << text;
    bool named = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        named = named || (line.find("ERROR") != std::string::npos &&
                          line.find(c.Shown) != std::string::npos);
    EXPECT_TRUE(named) << "no error line names '" << c.Shown << "':\n" << text;
}

const tRoadCase Cases[] = {
    {"StraightOfInfiniteLength", "Link.0.Seg.0.Param", "inf 0 0 0 0 0 0 0", "Link.0.Seg.0"},
    {"StraightOfNaNLength", "Link.0.Seg.0.Param", "nan 0 0 0 0 0 0 0", "Link.0.Seg.0"},
    {"LengthBeyondDouble", "Link.0.Seg.2.Param", "1e999 0 0 0 0 0 0 0", "Link.0.Seg.2"},
    {"StraightOf2000km", "Link.0.Seg.0.Param", "2e6 0 0 0 0 0 0 0", "Link.0.Seg.0"},
    {"TurnOfAbsurdAngle", "Link.0.Seg.1.Param", "100 1e9 0 0 0 0 0 0", "Link.0.Seg.1"},
    {"NamedValueNaN", "Link.0.Seg.2.Param", "$L=nan 0 0 0 0 0 0 0", "Link.0.Seg.2"},
    {"LaneWidthNaN", "Link.0.LaneSection.0.LaneR.0", "0 nan 3.5 0 0 0 0",
     "Link.0.LaneSection.0.LaneR.0"},
    {"LaneWidthInf", "Link.0.LaneSection.0.LaneL.0", "0 3.5 -inf 0 0 0 0",
     "Link.0.LaneSection.0.LaneL.0"},
    {"LinkNodeNaN", "Link.0.Node1", "300 nan 0 90", "Link.0.Node1"},
    {"LaneSectionStartInf", "Link.0.LaneSection.0.Start", "inf", "Link.0.LaneSection.0.Start"},
    {"LinkWithoutSegments", "Link.0.Seg.0.Type", nullptr, "Link.0"},
};

INSTANTIATE_TEST_SUITE_P(Malformed, RoadInputRun, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
