/*
 * Checks the helpers for paths, files, libraries, strings and time, mostly through tables of input
 * and expected result, and then the name store with its index. There is no fixture: a test that
 * counts warnings or errors resets the log itself before and after, and a test that needs files
 * makes its own directory and removes it. Many helpers report trouble through a special result, so
 * the tables put the odd input (empty, null, too long, outside a base) next to the plain one.
 */
#include "base/KSThread.h"
#include "base/Log.h"
#include "base/Model.h"
#include "base/Utils.h"
#include "base/NameIndex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(PathTest, Join)
{
    struct Case {
        const char* a;
        const char* b;
        const char* c;
        const char* expect;
    };
    // Backslashes turn into slashes and runs of them shrink to one, so "c\\d" with two backslashes
    // joins as "c/d". A drive such as "C:" starts over just like a leading slash, dropping the
    // parts before it.
    const Case cases[] = {
        {"a", "b", "c", "a/b/c"},
        {"a/", "/b", "c", "/b/c"},          /* an absolute part restarts */
        {"a", "", "c", "a/c"},               /* empty parts skipped */
        {"a\\b", "c\\\\d", "e", "a/b/c/d/e"},
        {"a//b", "c/", "d", "a/b/c/d"},
        {"x", "C:\\Data", "f", "C:/Data/f"},
        {"", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(EnvUtils_PathJoin(3, c.a, c.b, c.c), c.expect) << c.a << "|" << c.b << "|" << c.c;
    // A null part is skipped like an empty one.
    EXPECT_STREQ(EnvUtils_PathJoin(2, "a", nullptr), "a");
}

TEST(PathTest, JoinTooLongWarnsAndGivesEmpty)
{
    Log_Reset();
    // Two parts of 3000 and a separator need 6001 characters. The result is empty rather than cut,
    // since a shortened path could name some other file.
    std::string part(3000, 'p');
    EXPECT_STREQ(EnvUtils_PathJoin(2, part.c_str(), part.c_str()), "");
    EXPECT_EQ(Log_nWarn.load(), 1);
    Log_Reset();
}

TEST(PathTest, BaseDirAbs)
{
    struct Case {
        const char* path;
        const char* base;
        const char* dir;
        int abs;
    };
    // The directory is never empty: a bare name or an empty path gives ".", and a file directly
    // below the root keeps "/". A drive letter makes a path absolute.
    const Case cases[] = {
        {"a/b/c.txt", "c.txt", "a/b", 0},
        {"c.txt", "c.txt", ".", 0},
        {"/c.txt", "c.txt", "/", 1},
        {"a\\b\\c", "c", "a/b", 0},
        {"D:\\x", "x", "D:", 1},
        {"", "", ".", 0},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(EnvUtils_BaseName(c.path), c.base) << c.path;
        EXPECT_STREQ(EnvUtils_DirName(c.path), c.dir) << c.path;
        EXPECT_EQ(EnvUtils_IsAbsPath(c.path), c.abs) << c.path;
    }
    std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(std::string(EnvUtils_AbsPath("x/y")), cwd + "/x/y");
    EXPECT_STREQ(EnvUtils_AbsPath("/x\\y"), "/x/y");
    char* d = EnvUtils_PathDupSlash("a\\b\\c");
    EXPECT_STREQ(d, "a/b/c");
    // The duplicate belongs to the caller and is released with free().
    free(d);
}

TEST(PathTest, MkDirAndFiles)
{
    auto root = std::filesystem::temp_directory_path() / "ks_utils_mkdir";
    std::filesystem::remove_all(root);
    std::string file = (root / "a/b/c/file.txt").string();
    // Only the directories above the file are made; the checks below rely on the file itself not
    // existing yet.
    ASSERT_EQ(EnvUtils_MkDirForFile(file.c_str()), 0);
    EXPECT_TRUE(EnvUtils_IsDir((root / "a/b/c").string().c_str()));
    EXPECT_EQ(EnvUtils_MkDirP((root / "a/b").string().c_str()), 0);   /* existing is fine */
    EXPECT_FALSE(EnvUtils_IsFile(file.c_str()));
    // A missing file has the time 0, so 0 can be told from a real modification time.
    EXPECT_EQ(EnvUtils_FileModTime(file.c_str()), 0);
    FILE* fp = fopen(file.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    fclose(fp);
    EXPECT_TRUE(EnvUtils_IsFile(file.c_str()));
    EXPECT_GT(EnvUtils_FileModTime(file.c_str()), 1600000000);
    // One component is a regular file, so no directory can be made below it and the call must
    // report failure.
    EXPECT_NE(EnvUtils_MkDirP((root / "a/b/c/file.txt/sub").string().c_str()), 0);
    std::filesystem::remove_all(root);
}

TEST(PathTest, PathInsideABase)
{
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("ks_inside_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "base/sub");
    fs::create_directories(root / "elsewhere");
    // Three links for the cases below: one leads out of the base, one to another directory inside
    // it, and one to a target that doesn't exist.
    fs::create_directory_symlink(root / "elsewhere", root / "base/out");
    fs::create_directory_symlink(root / "base/sub", root / "base/in");
    fs::create_symlink(root / "nowhere", root / "base/dangling");
    const std::string base = (root / "base").string();
    struct Case {
        const char* rel;
        const char* expect;   /* below base; NULL: refused */
    };
    // An accepted path is joined as written: "./a" keeps its dot and "in/x" keeps the link's name.
    // "a/../b" is refused although it would end up inside. For "out/new" the last part doesn't
    // exist, so the check has to follow the link before it.
    const Case cases[] = {
        {"", ""},
        {"a", "/a"},
        {"sub/new/deeper", "/sub/new/deeper"},
        {"./a", "/./a"},
        {"in/x", "/in/x"},            /* a link that stays inside */
        {"a..b/c", "/a..b/c"},        /* ".." only as a whole component */
        {"..", nullptr},
        {"a/../b", nullptr},
        {"a\\..\\b", nullptr},
        {"/etc", nullptr},
        {"\\x", nullptr},
        {"C:x", nullptr},
        {"out", nullptr},             /* a link out of base */
        {"out/new", nullptr},
        {"dangling", nullptr},
    };
    char buf[ENVUTILS_PATH_SIZE];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        int rv = EnvUtils_PathInside(base.c_str(), c.rel, buf, sizeof buf);
        if (c.expect) {
            ASSERT_EQ(rv, 0);
            EXPECT_EQ(std::string(buf), base + c.expect);
        } else {
            EXPECT_EQ(rv, -1);
        }
    }
    // Four bytes can't hold the base and "/a". The call fails instead of handing back a cut path;
    // a base that doesn't exist or is null fails as well.
    EXPECT_EQ(EnvUtils_PathInside(base.c_str(), "a", buf, 4), -1) << "does not fit";
    EXPECT_EQ(EnvUtils_PathInside((root / "missing").c_str(), "a", buf, sizeof buf), -1);
    EXPECT_EQ(EnvUtils_PathInside(nullptr, "a", buf, sizeof buf), -1);
    fs::remove_all(root);
}

TEST(PathTest, EnvAndLibraries)
{
    EXPECT_EQ(EnvUtils_SetEnv("KS_UTILS_TEST", "v"), 0);
    EXPECT_STREQ(getenv("KS_UTILS_TEST"), "v");
    // A null value removes the variable instead of setting it to an empty text.
    EXPECT_EQ(EnvUtils_SetEnv("KS_UTILS_TEST", nullptr), 0);
    EXPECT_EQ(getenv("KS_UTILS_TEST"), nullptr);

    EXPECT_EQ(EnvUtils_LoadLibrary("/nonexistent/libnothing.so"), nullptr);
    ASSERT_NE(EnvUtils_LoadError(), nullptr);
    // Only the start is compared, because the error code and the text after it depend on the
    // system.
    EXPECT_EQ(std::string(EnvUtils_LoadError()).rfind("LoadLibrary() failed (error code ", 0), 0u);
    // Needs zlib's shared library on the machine running the test. A load that succeeds must also
    // clear the error left by the failed one above.
    void* h = EnvUtils_LoadLibrary("libz.so.1");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(EnvUtils_LoadError(), nullptr);
    EXPECT_NE(EnvUtils_GetProcAddress(h, "zlibVersion"), nullptr);
    EXPECT_EQ(EnvUtils_GetProcAddress(h, "no_such_symbol"), nullptr);
    EnvUtils_FreeLibrary(h);
}

TEST(StrTest, CatCutsAndWarns)
{
    Log_Reset();
    EXPECT_STREQ(cat("ab", "cd"), "abcd");
    EXPECT_STREQ(cat(nullptr, "x"), "x");
    std::string a(2040, 'a'), b(20, 'b');
    std::string r = cat(a.c_str(), b.c_str());
    EXPECT_EQ(r.size(), (size_t)CAT_BUF_SIZE - 1);
    // The buffer holds CAT_BUF_SIZE - 1 characters and the terminator: 2040 of the first text
    // leave room for 7 of the 20 b's.
    EXPECT_EQ(r, a + std::string(7, 'b'));
    EXPECT_EQ(Log_nWarn.load(), 1);
    /* our own buffer passed back is an error, and the result is still right */
    const char* first = cat("left", "-");
    std::string again = cat(first, "right");
    EXPECT_EQ(again, "left-right");
    EXPECT_EQ(Log_nError.load(), 1);
    Log_Reset();
}

TEST(StrTest, Words)
{
    // Room for 7 characters and the terminator, so "toolongword" with 11 can't fit.
    char buf[8];
    int pos = 0;
    const char* rest = nullptr;
    const char* s = "  one\ttwo  toolongword ";
    EXPECT_STREQ(Str_CopyNextWord(s, &pos, &rest, buf, sizeof buf), "one");
    EXPECT_STREQ(rest, "\ttwo  toolongword ");
    EXPECT_STREQ(Str_CopyNextWord(s, &pos, &rest, buf, sizeof buf), "two");
    // Null means that a word is there but too long, while an empty string means that no word is
    // left. A caller has to tell the two apart.
    EXPECT_EQ(Str_CopyNextWord(s, &pos, &rest, buf, sizeof buf), nullptr);   /* does not fit */
    pos = (int)strlen(s);
    EXPECT_STREQ(Str_CopyNextWord(s, &pos, &rest, buf, sizeof buf), "");
    EXPECT_STREQ(Str_CopyNextWord(nullptr, &pos, &rest, buf, sizeof buf), "");

    const char *ws, *we;
    ASSERT_NE(Str_NextWord("  ab cd", &ws, &we), nullptr);
    // The end pointer is one past the last character, so the pair works directly as a range.
    EXPECT_EQ(std::string(ws, we), "ab");
    EXPECT_EQ(Str_NextWord("   ", &ws, &we), nullptr);

    // A '#' makes a comment only as the first non-blank character; after other text the line still
    // counts.
    const char* lines[] = {"", "   ", " # c", "#", "x # c"};
    const int expect[] = {1, 1, 1, 1, 0};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(Str_IsBlankOrComment(lines[i]), expect[i]) << lines[i];

    // Str_CpyCat() isn't told the size, so the caller must provide room: "Key.Name" needs 9 bytes
    // with its terminator.
    char cc[16];
    EXPECT_STREQ(Str_CpyCat(cc, "Key.", "Name"), "Key.Name");
    char t[] = "  \t x y \r\n";
    EXPECT_STREQ(Str_Trim(t), "x y");
}

TEST(TimeTest, ClockAndFormat)
{
    double t0 = SysGetTime();
    SysSleep(0.0105);   /* whole milliseconds: 10 ms */
    double dt = SysGetTime() - t0;
    // Only lower bounds are checked, as a sleep may last longer on a busy machine. Each is
    // slightly below the whole milliseconds slept: 9.9 ms for 10, and 1900 us for 2000.
    EXPECT_GE(dt, 0.0099);
    int64_t u0 = SysGetTimeUs();
    SysSleepUs(2500);   /* whole milliseconds: 2 ms */
    EXPECT_GE(SysGetTimeUs() - u0, 1900);
    EXPECT_GT(SysGetTime1970(), 1.6e9);
    char buf[32];
    time_t t = 0;
    // The expected text is the epoch in UTC. Without setting the zone, a machine elsewhere would
    // print a shifted hour or even the day before.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_STREQ(SysStrFTime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t), "1970-01-01 00:00:00");
}

} // namespace

/* Names copied into blocks stay put and whole, a name longer than a block included, and the
 * index finds each by its position across its growths, nothing that was not added. */
TEST(NameIndex, CopiesStayPutAndEveryNameIsFoundAcrossGrowths)
{
    ksbase::StrBlocks text;
    ksbase::NameIndex index;
    std::vector<const char*> names;
    std::vector<std::string> want;
    // The index works with positions and asks this function for the name at one. It captures by
    // reference, so it sees names appended later; a name must be in the list before a search can
    // reach its position.
    auto nameOf = [&names](int i) { return names[(size_t)i]; };
    for (int i = 0; i < 5000; i++) {
        // Two special names sit among the plain ones: an empty one at 3 and one of 20000
        // characters at 77.
        want.push_back(i == 77 ? std::string(20000, 'x') : i == 3 ? std::string() : "q." + std::to_string(i));
        const char* copy = text.add(want.back());
        ASSERT_NE(copy, nullptr);
        names.push_back(copy);
        // Names are all different, so each must be unknown just before it is added, however full
        // the index is.
        ASSERT_EQ(index.find(want.back(), nameOf), -1);
        ASSERT_TRUE(index.add(i, want.back()));
    }
    // The second pass runs after the last growth: it shows that early pointers still hold their
    // text and early positions are still found.
    for (int i = 0; i < 5000; i++) {
        EXPECT_EQ(std::string(names[(size_t)i]), want[(size_t)i]) << i;
        EXPECT_EQ(index.find(want[(size_t)i], nameOf), i) << i;
    }
    // Near misses: beginnings of stored names, the first number not added, and a stored name with
    // one more letter.
    for (const char* miss : {"q", "q.", "q.5000", "q.12a", "x"})
        EXPECT_EQ(index.find(miss, nameOf), -1) << miss;
    // The list still holds pointers into the text, so the index is emptied first. The last search
    // then has no position left to ask a name for.
    index.clear();
    text.clear();
    EXPECT_EQ(index.find("q.1", nameOf), -1);
}
