/* Digitized road files with numbers that are not finite: the converter refuses the text form
 * with the file and the line and leaves an existing binary alone; the road refuses a binary
 * form that carries such a point. */
#include "road/files/roadDataFile.h"
#include "road/files/tests/RoadFileLinkTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using roadfiletest::ProjectDir;
using roadtest::RoadPtr;

class DigFileTest : public ProjectDir {
protected:
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string bytes(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    /* The converter's result and what it wrote to the standard error stream. */
    int toBin(const std::string& text, std::string* err)
    {
        write("in.txt", text);
        const float widths[2] = {-1, -1};
        testing::internal::CaptureStderr();
        const int rc = RoadDigFileToBin(path("in.txt").c_str(), path("out.dig").c_str(), -1, widths,
                                        "", "", "", "");
        *err = testing::internal::GetCapturedStderr();
        return rc;
    }
};

TEST_F(DigFileTest, TextWithANumberThatIsNotFiniteIsRefusedWithFileAndLine)
{
    struct Case {
        const char* text;
        int line;
        const char* token;
    };
    const Case cases[] = {
        {": x y z\n0 0 1\nnan 0 2\n", 3, "nan"},
        {": x y z\n0 0 1\n5 inf 2\n", 3, "inf"},
        {": x y z\n0 0 1\n\n# skipped\n5 0 -INF\n", 5, "-INF"},
        {": x y slope\n0 0 1e999\n", 2, "1e999"},
        {"#NAME r\n#STARTDIR nan\n: x y\n0 0\n", 2, "nan"},
        {"#WIDTHLEFT inf\n: x y\n0 0\n", 1, "inf"},
        {"# comment\n#SMOOTH 0.5 NaN 10\n: x y\n0 0\n", 2, "NaN"},
        {"#GCS_WGS84 49 8 1e400\n: x y\n0 0\n", 1, "1e400"},
    };
    /* A good binary in place: a refused conversion must leave it as it was. */
    std::string err;
    ASSERT_EQ(toBin(": x y z\n0 0 1\n10 0 2\n", &err), 0) << err;
    const std::string good = bytes("out.dig");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toBin(c.text, &err), -1);
        const std::string want = "ERROR: ASCII-DigFile '" + path("in.txt") + "', line " +
                                 std::to_string(c.line) + ": value '" + c.token +
                                 "' is not a finite number\n";
        EXPECT_EQ(err, want);
        EXPECT_EQ(bytes("out.dig"), good);
    }

    /* Columns beyond the column line are not read; words that are no number stay as before. */
    EXPECT_EQ(toBin(": x y\n0 0 nan\n10 0 inf\n", &err), 0) << err;
    EXPECT_EQ(toBin(": x y\n0 0\n10 abc\n", &err), 0) << err;
    EXPECT_TRUE(err.empty()) << err;
}

TEST_F(DigFileTest, OpenFileConversionNamesTheLine)
{
    write("in.txt", ": x y\n0 0\n1e309 0\n");
    FILE* in = fopen(path("in.txt").c_str(), "rb");
    FILE* out = fopen(path("out.dig").c_str(), "wb");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    const float widths[2] = {-1, -1};
    testing::internal::CaptureStderr();
    EXPECT_EQ(roadDigFileRead(in, out, -1, widths, "", "", "", ""), -1);   /* closes both */
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: ASCII-DigFile, line 3: value '1e309' is not a finite number\n");
}

/* A binary file with x y z records (layout 1), written field by field. */
std::string binary(const std::vector<std::array<double, 3>>& pts)
{
    std::string v(432, '\0');
    memcpy(v.data(), "DIGROAD", 8);
    v[8] = 2;
    v[9] = 1;
    v[10] = static_cast<char>(255);
    v[14] = 0x01;   /* header size 432, big-endian */
    v[15] = static_cast<char>(0xb0);
    v[32] = 1;
    auto be = [&v](uint64_t u, int n) {
        for (int s = 8 * (n - 1); s >= 0; s -= 8)
            v.push_back(static_cast<char>(u >> s));
    };
    be(0, 4);
    be(pts.size(), 4);
    for (const auto& p : pts) {
        uint64_t u;
        memcpy(&u, &p[0], 8);
        be(u, 8);
        memcpy(&u, &p[1], 8);
        be(u, 8);
        const float z = static_cast<float>(p[2]);
        uint32_t w;
        memcpy(&w, &z, 4);
        be(w, 4);
    }
    be(5, 4);
    return v;
}

TEST_F(DigFileTest, BinaryPointThatIsNotFiniteIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<std::array<double, 3>> pts;
        const char* message;
    };
    const Case cases[] = {
        {{{0, 0, 0}, {10, 0, 0}, {nan, 0, 0}}, "dig. point 3 is not finite (x nan"},
        {{{inf, 0, 0}, {10, 0, 0}}, "dig. point 1 is not finite (x inf"},
        {{{0, 0, 0}, {10, -inf, 0}}, "dig. point 2 is not finite (x 10, y -inf"},
        {{{0, 0, 0}, {10, 0, 1e39}}, "dig. point 2 is not finite (x 10, y 0, z inf"},   /* float overflow */
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string name = "p" + std::to_string(k++) + ".dig";
        write(name, binary(c.pts));
        RoadPtr road(RoadNew());
        EXPECT_LT(roadDataFileLoad(road.get(), name.c_str(), 0), 0);
        EXPECT_TRUE(roadtest::hasMsgPart(road.get(), c.message))
            << ::testing::PrintToString(roadtest::msgsSince(road.get(), 0));
    }
    /* the same file with finite numbers loads */
    write("ok.dig", binary({{0, 0, 0}, {10, 0, 1}, {20, 0, 2}}));
    RoadPtr road(RoadNew());
    const int idx = roadDataFileLoad(road.get(), "ok.dig", 0);
    ASSERT_GE(idx, 0);
    EXPECT_EQ(roadDataFileGet(road.get(), idx)->n, 3);
}

} // namespace
