/*
 * Checks the helpers that the rest of the road code builds on: allocation, owned strings, number
 * texts, plane geometry and the search for data files. The plain tests work on local values and
 * free what the helpers hand back, mostly by wrapping the returned text in CStr. The file search
 * tests need real files and also change the global RoadDataDirs, so their fixture builds a small
 * folder tree before each test and clears both afterwards. Each of them sets its own directory
 * list before its first search.
 */
#include "road/core/roadInt.h"
#include "road/core/tests/roadTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

using roadtest::CStr;

namespace fs = std::filesystem;

namespace {

/* A scratch folder removed at the end; RoadDataDirs is put back to none. */
class RoadDataFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder, which TearDown deletes whole.
        root_ = fs::temp_directory_path() / ("road_util_" + std::to_string(getpid()));
        fs::create_directories(root_ / "one");
        fs::create_directories(root_ / "two" / "sub");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test looks for it.
        std::ofstream(root_ / "two" / "sub" / "tex.png") << "x";
    }
    void TearDown() override
    {
        // An array is needed even for clearing, because RoadSetDataDirs(nullptr) leaves the list
        // as it was.
        const char* none[] = {"", nullptr};
        RoadSetDataDirs(none);
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST(RoadUtil, Allocation)
{
    void* p = roadMalloc(4, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(roadRealloc(p, 0, 8), nullptr);   /* frees */
    EXPECT_EQ(roadCalloc(-1, 8), nullptr);
    // 2^20 * 2^12 is 2^32, which wraps to 0 in 32 bits, so a size check made after a 32-bit
    // multiplication would let it through.
    EXPECT_EQ(roadCalloc(1 << 20, 1 << 12), nullptr);   /* product beyond 2^31 */

    auto* a = static_cast<int*>(roadCalloc(3, sizeof(int)));
    // Values other than 0 show that growing from 3 to 8 elements keeps the old ones and clears
    // just indices 3 to 7.
    a[0] = a[1] = a[2] = 7;
    a = static_cast<int*>(roadReallocZero(a, 3, 8, sizeof(int)));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[2], 7);
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(a[i], 0) << i;
    free(a);

    // The second argument is the number of slots in use. The block grows when that number reaches
    // the slot count: 0 of 0 gives 2 slots, 1 of 2 changes nothing, 2 of 2 gives 4.
    void* grow = nullptr;
    int slots = 0;
    ASSERT_NE(roadGrowDouble(&grow, 0, &slots, 4), nullptr);
    EXPECT_EQ(slots, 2);
    void* same = roadGrowDouble(&grow, 1, &slots, 4);
    EXPECT_EQ(same, grow);
    EXPECT_EQ(slots, 2);
    roadGrowDouble(&grow, 2, &slots, 4);
    EXPECT_EQ(slots, 4);
    free(grow);
}

TEST(RoadUtil, StrSetFlags)
{
    // Flag 1 lets a new text replace a stored one, and flag 2 strips the enclosing quotes; 3 does
    // both. Without flag 1 a stored "old" survives the text "new".
    struct Case {
        const char* Stored;
        const char* Text;
        unsigned    Flags;
        const char* Want;
    } cases[] = {
        {nullptr, "\"quoted\"", 2, "quoted"},
        {nullptr, "\"quoted\"", 0, "\"quoted\""},
        {nullptr, "plain", 2, "plain"},
        {"old", "\"new\"", 3, "new"},
        {"old", "new", 0, "old"},
        {"old", "new", 1, "new"},
        {"old", "", 1, nullptr},
        {nullptr, "\"", 2, ""},
    };
    for (const auto& c : cases) {
        // The stored value must come from the heap, since flag 1 makes roadStrSet free it.
        char* field = c.Stored != nullptr ? strdup(c.Stored) : nullptr;
        roadStrSet(c.Text, &field, c.Flags);
        if (c.Want == nullptr)
            EXPECT_EQ(field, nullptr) << c.Text << " " << c.Flags;
        else
            EXPECT_STREQ(field, c.Want) << c.Text << " " << c.Flags;
        free(field);
    }
    /* Without flag 1 the old value belongs to someone else: it is dropped, not freed. */
    char owned[] = "someone else's";
    // This array is not heap memory, so an attempt to free it would be an invalid free.
    char* field = owned;
    roadStrSet(nullptr, &field, 0);
    EXPECT_EQ(field, nullptr);
    roadStrSet("x", nullptr, 3);
}

TEST(RoadUtil, TextsOfNumbersAndHash)
{
    EXPECT_EQ(CStr(roadStrDup(nullptr, nullptr)), nullptr);
    EXPECT_STREQ(CStr(roadStrDup(nullptr, "")).get(), "");
    EXPECT_STREQ(CStr(roadStrDup("a", "b")).get(), "a");
    EXPECT_STREQ(CStr(roadIntToStr(-42)).get(), "-42");
    EXPECT_STREQ(CStr(roadDblToStr(0.1)).get(), "0.1");
    EXPECT_STREQ(CStr(roadFltToStr(0.1f)).get(), "0.1");
    // Six significant digits are kept, so 1234567 is rounded to 1.23457e+06. The same rounding
    // hides that 0.1f is not exactly 0.1.
    EXPECT_STREQ(CStr(roadFltToStr(1234567.0f)).get(), "1.23457e+06");
    // 97 * 128 * 128 + 98 * 128 + 99 = 1601891, with 97, 98 and 99 the codes of a, b and c.
    EXPECT_EQ(roadStrHash("abc"), 1601891u);
    EXPECT_EQ(roadStrHash(""), 0u);
    EXPECT_NE(roadStrHash("abd"), roadStrHash("abc"));
}

TEST(RoadUtil, SmallHelpers)
{
    // 0 and 1 swap, as do 2 and 3; other values give -1.
    struct { int In, Want; } refs[] = {{0, 1}, {1, 0}, {2, 3}, {3, 2}, {4, -1}, {-1, -1}};
    for (const auto& c : refs)
        EXPECT_EQ(roadReverseSRef(c.In), c.Want) << c.In;
    int a = 1, b = 2;
    roadSwapInt(&a, &b);
    EXPECT_EQ(a, 2);
    double x = 1, y = 2;
    roadSwapDbl(&x, &y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(roadIsLittleEndian(), 1);
    double t0 = roadClock();
    // volatile stops the compiler from dropping the loop, so there is real work between the two
    // clock readings.
    volatile double sink = 0;
    for (int i = 0; i < 2000000; ++i)
        sink = sink + i * 1e-9;
    double t1 = roadClock();
    EXPECT_GE(t1, t0);
    EXPECT_LT(t1 - t0, 60.0);   /* seconds, not thousands of them */
}

TEST(RoadUtil, LineGeometry)
{
    // The start values lie outside 0 to 1, so a result left unwritten cannot pass for a crossing.
    double t[2] = {-9, -9};
    double X[2] = {};
    const double O[2] = {0, 0}, D11[2] = {1, 1}, P10[2] = {1, 0}, Dm11[2] = {-1, 1};
    EXPECT_EQ(roadIntersectSegs(O, D11, P10, Dm11, t), 1);
    EXPECT_DOUBLE_EQ(t[0], 0.5);
    EXPECT_DOUBLE_EQ(t[1], 0.5);
    const double P01[2] = {0, 1};
    EXPECT_EQ(roadIntersectSegs(O, D11, P01, D11, t), 0);   /* parallel */
    const double P30[2] = {3, 0};
    EXPECT_EQ(roadIntersectSegs(O, D11, P30, Dm11, t), 0);  /* lines meet beyond the ends */
    /* A segment a rounding error off the vertical: (-30, 0) down 80 meets y = -30 at 3/8. */
    const double Pe[2] = {-50, -30}, De[2] = {50, 0}, Pv[2] = {-30, 0}, Dv[2] = {-1.8e-14, -80};
    EXPECT_EQ(roadIntersectSegs(Pe, De, Pv, Dv, t), 1);
    // -50 + 50 * 0.4 = -30, the x of the near-vertical segment.
    EXPECT_NEAR(t[0], 0.4, 1e-12);
    EXPECT_NEAR(t[1], 0.375, 1e-12);

    // Unlike roadIntersectSegs, 0 here means one crossing point, -1 parallel lines and 1 the same
    // line. The lines have no ends, so the pair rejected above now meets at (1.5, 1.5).
    EXPECT_EQ(roadCrossLines(O, D11, P30, Dm11, t, X), 0);
    EXPECT_DOUBLE_EQ(X[0], 1.5);
    EXPECT_DOUBLE_EQ(X[1], 1.5);
    EXPECT_DOUBLE_EQ(t[0], 1.5);
    EXPECT_DOUBLE_EQ(t[1], 1.5);
    EXPECT_EQ(roadCrossLines(O, D11, P01, D11, t, X), -1);
    const double P22[2] = {2, 2};
    EXPECT_EQ(roadCrossLines(O, D11, P22, D11, t, X), 1);   /* the same line */
    // For coinciding lines the point is midway between the starts (0, 0) and (2, 2): one step
    // forward from the first, one step back from the second.
    EXPECT_DOUBLE_EQ(X[0], 1);
    EXPECT_DOUBLE_EQ(t[0], 1);
    EXPECT_DOUBLE_EQ(t[1], -1);

    double tp = 0;
    const double D20[2] = {2, 0};
    EXPECT_EQ(roadProjectOnLine(P01, O, D20, &tp), 0);
    EXPECT_DOUBLE_EQ(tp, 0.5);
    const double tiny[2] = {1e-3, 1e-3}, flat[2] = {1e-3, 0};
    EXPECT_EQ(roadProjectOnLine(P10, O, flat, &tp), 4);
    EXPECT_EQ(roadProjectOnLine(P10, O, tiny, &tp), 2);
    EXPECT_EQ(roadProjectOnLine(O, O, tiny, &tp), 3);

    double u[2] = {2, 0}, v[2] = {0, 3};
    // The angle runs from the first vector to the second, counterclockwise positive: +90 degrees
    // here, -90 degrees for e and w below.
    EXPECT_DOUBLE_EQ(roadSignedAngle(u, v), std::acos(0.0));
    EXPECT_DOUBLE_EQ(u[0], 1);   /* normalised in place */
    EXPECT_DOUBLE_EQ(v[1], 1);
    double w[2] = {0, -1};
    double e[2] = {1, 0};
    EXPECT_DOUBLE_EQ(roadSignedAngle(e, w), -std::acos(0.0));
}

TEST_F(RoadDataFiles, FindsRelativeNamesAlongTheDataDirs)
{
    std::string one = (root_ / "one").string();
    std::string two = (root_ / "two").string();
    const char* dirs[] = {"", one.c_str(), "", two.c_str(), nullptr};
    RoadSetDataDirs(dirs);
    ASSERT_NE(RoadDataDirs, nullptr);
    EXPECT_STREQ(RoadDataDirs[0], one.c_str());
    EXPECT_STREQ(RoadDataDirs[1], two.c_str());
    EXPECT_EQ(RoadDataDirs[2], nullptr);

    char* out = nullptr;
    // The file exists under the second directory alone, so the search has to go on after a miss in
    // the first.
    EXPECT_EQ(roadFindDataFile("sub/tex.png", &out), 1);
    EXPECT_EQ(std::string(CStr(out).get()), two + "/sub/tex.png");

    std::string abs = (root_ / "two" / "sub" / "tex.png").string();
    EXPECT_EQ(roadFindDataFile(abs.c_str(), &out), 1);
    EXPECT_EQ(std::string(CStr(out).get()), abs);
    EXPECT_EQ(roadFindDataFile((root_ / "missing").c_str(), &out), 0);
    // CStr has already freed the text that out pointed to, so a failed search must reset out, or
    // the caller would keep a dangling pointer.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(roadFindDataFile("C:missing", &out), 0);   /* a drive letter is absolute */
    EXPECT_EQ(roadFindDataFile("nothing/here", &out), 0);
    EXPECT_EQ(roadFindDataFile(nullptr, &out), 0);
}

TEST_F(RoadDataFiles, JoinedPathsBeyondTheLimitAreNotFound)
{
    /* A file whose joined path is exactly 1023 characters; a name that extends it to 1100
     * characters must not be found by cutting it back to that file. */
    std::string two = (root_ / "two").string();
    // The extra 1 is the slash between directory and name.
    size_t want = 1023 - two.size() - 1;
    std::string rel;
    // Each round adds 200 characters, in folder names short enough for common file systems. The
    // loop stops with 1 to 200 characters left, so the file name is never empty: 450 would give
    // two folders and a 50-character name.
    while (want - rel.size() > 200)
        rel += std::string(199, 'd') + "/";
    rel += std::string(want - rel.size(), 'f');
    ASSERT_EQ(two.size() + 1 + rel.size(), 1023u);
    // Opening an ofstream creates the file but not its folders.
    fs::create_directories(fs::path(two + "/" + rel).parent_path());
    std::ofstream(two + "/" + rel) << "x";

    const char* dirs[] = {two.c_str(), nullptr};
    RoadSetDataDirs(dirs);
    char* out = nullptr;
    EXPECT_EQ(roadFindDataFile(rel.c_str(), &out), 1);
    EXPECT_EQ(std::string(CStr(out).get()), two + "/" + rel);

    std::string longer = rel + std::string(1100 - 1023, 'x');
    EXPECT_EQ(roadFindDataFile(longer.c_str(), &out), 0);
    EXPECT_EQ(out, nullptr);

    /* A directory too long to join is skipped; the next one is still searched. */
    std::string longDir = std::string("/") + std::string(1100, 'L');
    const char* both[] = {longDir.c_str(), two.c_str(), nullptr};
    RoadSetDataDirs(both);
    EXPECT_EQ(roadFindDataFile("sub/tex.png", &out), 1);
    EXPECT_EQ(std::string(CStr(out).get()), two + "/sub/tex.png");

    // A list that ends at once sets RoadDataDirs itself to null, not to an empty array.
    const char* keep[] = {nullptr};
    RoadSetDataDirs(nullptr);   /* changes nothing */
    EXPECT_NE(RoadDataDirs, nullptr);
    RoadSetDataDirs(keep);
    EXPECT_EQ(RoadDataDirs, nullptr);
}

} // namespace
