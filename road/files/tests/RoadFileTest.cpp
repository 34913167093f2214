// The road-file frame: identity and versions, counting, reading and writing order, tokens, the
// writer's value formatter and the NamedValue-expansion switch around reading.
#include "road/core/tests/roadTestUtil.h"
#include "road/files/roadFiles.h"
#include "road/files/roadFilesInt.h"
#include "road/geometry/tests/roadGeomTestUtil.h"
#include "params/Info.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <climits>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using roadtest::InfoPtr;

using roadtest::RoadPtr;

namespace {

// Gives each test a scratch directory of its own. GoogleTest builds a new fixture object per test,
// so files written by one test cannot be found by the next, and TearDown deletes the whole tree
// whether the test passed or failed.
class RoadFileDir : public ::testing::Test {
protected:
    std::filesystem::path dir_;
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal. If it fails, the fatal assertion ends SetUp and
        // GoogleTest skips the test body.
        char tmpl[] = "/tmp/ks-roadfile-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Creates or overwrites a file in the scratch directory and returns its full path. The stream
    // is a temporary that dies at the end of its statement, so the text is flushed and closed
    // before a caller opens the path.
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string p = (dir_ / name).string();
        std::ofstream(p) << text;
        return p;
    }
};

/* A handle that holds a link already, so the builder can finish what reading adds to it. */
RoadPtr roadWithLink()
{
    RoadPtr road(RoadNew());
    tRoadLinkParam p = roadtest::linkParam(0, 0, 0, 100, 0);
    // EXPECT rather than ASSERT, because a fatal assertion needs a void function and this one
    // returns the handle.
    EXPECT_GE(RoadAddLink(road.get(), &p), 0);
    return road;
}

TEST(RoadFileIdent, VersionsAndProducts)
{
    // For an accepted identity the reason is the empty string, so one comparison also proves that
    // no message is left in the buffer. Rejected ones must match the text in full.
    struct Case {
        const char* ident;
        bool accepted;
        const char* reason;
    };
    // The accepted versions are not one continuous range: 7.1 passes and 7.2 fails, 9.99 passes
    // and 9.1 fails. The upper bound named in the message varies too, 9.0 for the rejected 7.2 but
    // 9.99 for 9.1 and 10.0.
    const Case cases[] = {
        {"ZORRoad 9.99", true, ""},
        {"ZORRoad 9.0", true, ""},
        {"ZORRoad 5.1", true, ""},
        {"ZORRoad 6.99", true, ""},
        {"ZORRoad 7.1", true, ""},
        {"ZORRoad 7.2", false, "invalid file version got 7.2 accept 5.0 - 9.0"},
        {"ZORRoad 9.1", false, "invalid file version got 9.1 accept 5.0 - 9.99"},
        {"ZORRoad 10.0", false, "invalid file version got 10.0 accept 5.0 - 9.99"},
        {"OtherRoad 9.0", false, "invalid product got 'OtherRoad' expected 'ZORRoad'"},
        {"ZORRoad nine", false, "invalid FileIdent 'ZORRoad nine'"},
        /* versions beyond int are reported as written, not as a wrapped number */
        {"ZORRoad 100000000000000000000.0", false,
         "invalid FileIdent 'ZORRoad 100000000000000000000.0'"},
        {"ZORRoad 9.100000000000000000000", false,
         "invalid FileIdent 'ZORRoad 9.100000000000000000000'"},
        {"ZORRoad 9", false, "invalid FileIdent 'ZORRoad 9'"},
    };
    for (const Case& c : cases) {
        // A new handle per case keeps the message search below from finding the text of an earlier
        // case.
        RoadPtr road(RoadNew());
        InfoPtr info(InfoCreate());
        InfoSetString(info.get(), "FileIdent", c.ident);
        char msg[ROAD_FMT_BUF];
        EXPECT_EQ(roadCheckFileIdent(road.get(), info.get(), nullptr, "ZORRoad", msg),
                  c.accepted ? 1 : 0)
            << c.ident;
        EXPECT_STREQ(msg, c.reason) << c.ident;
        if (!c.accepted) {
            // The same identity goes through the full reader, which must turn the refusal into -35
            // and log the same reason behind its own prefix.
            EXPECT_EQ(RoadReadInfo(road.get(), info.get()), -35) << c.ident;
            EXPECT_TRUE(roadtest::hasMsgPart(road.get(), std::string("Reading QuorVant - ") + c.reason));
        }
    }

    /* The accepted version goes to the handle, with the older route model for 5.x and 6.0. */
    RoadPtr road(RoadNew());
    InfoPtr info(InfoCreate());
    InfoSetString(info.get(), "FileIdent", "ZORRoad 6.0");
    char msg[ROAD_FMT_BUF];
    ASSERT_EQ(roadCheckFileIdent(road.get(), info.get(), nullptr, "ZORRoad", msg), 1);
    EXPECT_EQ(road->FileVersionMajor, 6);
    EXPECT_NE(road->ModelFlags & ROAD_MF_OLD_ROUTES, 0u);
    // The handle still carries the old-routes flag from the 6.0 check, so this second check shows
    // that a current version clears the flag and does not merely leave it unset.
    InfoSetString(info.get(), "FileIdent", "ZORRoad 9.99");
    ASSERT_EQ(roadCheckFileIdent(road.get(), info.get(), nullptr, "ZORRoad", msg), 1);
    EXPECT_EQ(road->FileVersionMinor, 99);
    EXPECT_EQ(road->ModelFlags & ROAD_MF_OLD_ROUTES, 0u);
}

TEST(RoadFileCount, GapFreeRunsByVersion)
{
    InfoPtr info(InfoCreate());
    // Number 2 is left out on purpose: counting starts at 0 and ends at the first gap, so Link.3
    // does not count and the result is 2.
    for (int n : {0, 1, 3})
        InfoSetInt(info.get(), ("Link." + std::to_string(n) + ".ID").c_str(), n);
    EXPECT_EQ(roadFileCountObjs(9, info.get(), nullptr, "Link"), 2);
    // With a prefix the keys looked for start with "Road.", and none of those exist here.
    EXPECT_EQ(roadFileCountObjs(9, info.get(), "Road", "Link"), 0);

    /* Version 6: links by their junctions key, routes by a non-empty LinkList table. */
    InfoSetString(info.get(), "Link.0.Junctions", "-1 -1");
    InfoSetString(info.get(), "Route.0.LinkList", "3 4");
    InfoSetString(info.get(), "Route.1.LinkList", "");
    // Link.1 still has its ID key, but version 6 goes by the junctions key, which only Link.0 has,
    // so the count drops from 2 to 1.
    EXPECT_EQ(roadFileCountObjs(6, info.get(), nullptr, "Link"), 1);
    EXPECT_EQ(roadFileCountObjs(6, info.get(), nullptr, "Route"), 1);
    // The same route keys count as nothing for version 5; the LinkList rule holds for version 6.
    EXPECT_EQ(roadFileCountObjs(5, info.get(), nullptr, "Route"), 0);
    EXPECT_EQ(roadFileCountObjs(6, info.get(), nullptr, "BgImage"), 0);
}

TEST(RoadFileToken, TokenRules)
{
    // The result is 0 when a token was taken, 1 for a lone dash and -1 when only blanks are left.
    // A null token does not by itself mean failure: an empty pair of quotes gives 0 and no token.
    struct Case {
        const char* value;
        int rc;
        const char* token;   /* NULL: none */
        const char* rest;
    };
    // A dash counts as the empty marker only when it stands alone, so "-5 6" yields the token
    // "-5". Semicolons separate like blanks: "; 4;5" skips the first one and stops before the
    // second. Quotes and brackets left open end at the end of the text without an error.
    const Case cases[] = {
        {"- 5", 1, nullptr, " 5"},
        {"-", 1, nullptr, ""},
        {"-5 6", 0, "-5", " 6"},
        {"  \"a b\" c", 0, "a b", " c"},
        {"\"a\\\"b\"", 0, "a\"b", ""},
        {"\"open", 0, "open", ""},
        {"\"\"", 0, nullptr, ""},
        {"$(X=a b) 7", 0, "$(X=a b)", " 7"},
        {"$(X=\"q\\\"r\")", 0, "$(X=q\"r)", ""},
        {"$(X=1", 0, "$(X=1", ""},
        {"; 4;5", 0, "4", ";5"},
        {"ab\tc", 0, "ab", "\tc"},
        {"x", 0, "x", ""},
        {"  \t", -1, nullptr, ""},
    };
    for (const Case& c : cases) {
        // The reader advances this copy of the pointer, so c.value still holds the whole input for
        // the failure messages.
        const char* cur = c.value;
        char* tok = nullptr;
        EXPECT_EQ(roadTokenNext(&tok, &cur), c.rc) << c.value;
        if (c.token == nullptr)
            EXPECT_EQ(tok, nullptr) << c.value;
        else
            EXPECT_STREQ(tok, c.token) << c.value;
        EXPECT_STREQ(cur, c.rest) << c.value;
        // The token is heap memory owned by the caller. For the cases without a token this frees a
        // null pointer, which does nothing.
        free(tok);
    }
    // Blanks and equals signs ahead of the token are skipped, while the one inside "$X=5" stays
    // part of it. The next call meets the lone dash and gives 1, and the one after that finds the
    // end and gives -1.
    const char* cur = " = =$X=5 -";
    char* tok = nullptr;
    EXPECT_EQ(roadTokenNextAfterEq(&tok, &cur), 0);
    EXPECT_STREQ(tok, "$X=5");
    free(tok);
    EXPECT_EQ(roadTokenNextAfterEq(&tok, &cur), 1);
    EXPECT_EQ(roadTokenNextAfterEq(&tok, &cur), -1);
}

/* A whole int in C notation, the whole text consumed: the same answers as strtol with base 0
 * for the decimals summed in place and for every form handed on. */
TEST(RoadFileToken, WholeIntsAsStrtolReadsThem)
{
    // Covers both sides of the int limits, octal and hex prefixes, and digits that do not fit
    // their base: "08" stops after the 0 and must fail. Leading blanks are accepted as strtol
    // accepts them, trailing ones are not.
    std::vector<std::string> texts = {
        "0", "-0", "+0", "7", "-7", "+7", "00", "07", "08", "0x1A", "-0x10", "0X", "010",
        "999999999", "1000000000", "2147483647", "2147483648", "-2147483648", "-2147483649",
        "99999999999999999999", "", " 5", "5 ", "5x", "+", "-", "+-3", "1.0", "\t-12", "\xef\xbc\x91"};
    // The fixed seed makes every run test the same 300 texts.
    std::mt19937 rng(219);
    for (int i = 0; i < 300; ++i) {
        // The generator yields 0 to 4294967295; taking off 2147483648 spreads the values over the
        // whole int range. The next line cuts each to a random prefix of at least one character,
        // so a bare "-" can turn up.
        std::string t = std::to_string(static_cast<int64_t>(rng()) - (int64_t(1) << 31));
        texts.push_back(t.substr(0, 1 + rng() % t.size()));
    }
    for (const std::string& t : texts) {
        // strtol sets errno on overflow but never resets it to 0, so an earlier overflow would
        // otherwise spoil this answer.
        errno = 0;
        char* end = nullptr;
        const long v = strtol(t.c_str(), &end, 0);
        // An end pointer still at the start means no digits, as for "+"; one short of the
        // terminator means leftovers, as for "5x". The int limits are checked separately because
        // long may be wider.
        const bool want = !t.empty() && errno == 0 && end != t.c_str() && *end == '\0' &&
                          v >= INT_MIN && v <= INT_MAX;
        // The value -99 shows that a refused text leaves the output untouched.
        int got = -99;
        EXPECT_EQ(roadWholeInt(t.c_str(), &got), want) << '"' << t << '"';
        if (want)
            EXPECT_EQ(got, v) << '"' << t << '"';
        else
            EXPECT_EQ(got, -99) << '"' << t << '"';
    }
}

TEST(RoadFileToken, ValueFormatter)
{
    char* buf = nullptr;
    int cap = 0;
    // All calls share one growing buffer, so the result is copied into a string before the next
    // call overwrites it.
    const auto fmt = [&](const char* f, auto... a) {
        EXPECT_EQ(roadValueFormat(&buf, &cap, f, a...), 0) << f;
        return std::string(buf);
    };
    // The letters do not mean what they mean in printf: %d takes a double and prints 15 decimals,
    // %D prints three, and %i is the one for ints. With %g, 1e-10 becomes a plain 0.
    EXPECT_EQ(fmt("%g", 1e-10), "0");
    EXPECT_EQ(fmt("%g", 0.1), "0.1");
    EXPECT_EQ(fmt("%f", 1.0 / 3), "0.333333");
    EXPECT_EQ(fmt("%d", 1.5), "1.500000000000000");
    EXPECT_EQ(fmt("%d", 1e-12), "0.000000000001000");
    EXPECT_EQ(fmt("%D", 1.23456), "1.235");
    // An empty string is written as a pair of quotes when another value follows, so that the
    // values keep their places; on its own, as in the next check, it gives empty text.
    EXPECT_EQ(fmt("%s %i", "", 3), "\"\" 3");
    EXPECT_EQ(fmt("%s", ""), "");
    EXPECT_EQ(fmt("%S", "\"quoted\""), "quoted");
    EXPECT_EQ(fmt("100%% %x"), "100% %x");
    // Called directly because the helper expects success: %S followed by another value is refused.
    EXPECT_EQ(roadValueFormat(&buf, &cap, "%S %i", "a", 1), -1);
    /* The buffer grows past its first size. */
    const std::string longText(3000, 'a');
    EXPECT_EQ(fmt("%s;%s", longText.c_str(), "b"), longText + ";b");
    free(buf);

    char* s = roadFmtNew("%g %g", 1.0, 2.5);
    EXPECT_STREQ(s, "1 2.5");
    free(s);
    char* app = nullptr;
    int appCap = 0;
    // Starting from a null buffer and capacity 0, the function allocates for itself. A third
    // argument of 0 appends behind a blank, giving "1 2"; a 1 starts over, leaving just "3".
    roadFmtAppend(&app, &appCap, 0, "%i", 1);
    roadFmtAppend(&app, &appCap, 0, "%i", 2);
    EXPECT_STREQ(app, "1 2");
    roadFmtAppend(&app, &appCap, 1, "%i", 3);
    EXPECT_STREQ(app, "3");
    free(app);
}

// The converters are not interchangeable: "Standard" is 1 for two of them and 0 for
// roadStandardFromStr. Unknown input differs as well, with 7 for a speed type, 9 for a null
// segment type and -99 for "Type4". Numbers without a word give an empty string, not null.
TEST(RoadFileToken, EnumerationWords)
{
    EXPECT_EQ(roadGCSProjFromStr("GaussKrueger"), 1);
    EXPECT_EQ(roadGCSProjFromStr("flatearth"), 2);
    EXPECT_STREQ(roadGCSProjToStr(5), "");
    EXPECT_EQ(roadSegTypeFromStr("Connect"), 8);
    EXPECT_EQ(roadSegTypeFromStr(nullptr), 9);
    EXPECT_STREQ(roadSegTypeToStr(6), "PointList");
    EXPECT_EQ(roadSpeedTypeFromStr("dirttrack"), 5);
    EXPECT_EQ(roadSpeedTypeFromStr("highway"), 7);
    EXPECT_STREQ(roadSpeedTypeToStr(7), "undefined");
    EXPECT_EQ(roadNoneStdFromStr("Standard"), 1);
    EXPECT_EQ(roadStdTypeFromStr("Standard"), 1);
    EXPECT_EQ(roadStdTypeFromStr("Type3"), 3);
    EXPECT_EQ(roadStdTypeFromStr("Type4"), -99);
    EXPECT_STREQ(roadStdTypeToStr(4), "");
    EXPECT_EQ(roadStandardFromStr("Standard"), 0);
    EXPECT_STREQ(roadStandardToStr(1), "");
}

TEST_F(RoadFileDir, ReadFileFailures)
{
    RoadPtr road(RoadNew());
    const std::string missing = (dir_ / "missing.rd").string();
    EXPECT_EQ(RoadReadFile(road.get(), missing.c_str()), -30);
    EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "File '" + missing + "' not found"));
    // A null name gives the same code as a file that does not exist.
    EXPECT_EQ(RoadReadFile(road.get(), nullptr), -30);

    // The identity is valid, but the file lacks the header line, and that alone gives -40.
    const std::string plain = write("plain.rd", "FileIdent = ZORRoad 9.0\n");
    EXPECT_EQ(RoadReadFile(road.get(), plain.c_str()), -40);
    EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "seems not to be a correct QuorVant"));
    const std::string shortFile = write("short.rd", "#QUO");
    EXPECT_EQ(RoadReadFile(road.get(), shortFile.c_str()), -40);
}

TEST_F(RoadFileDir, WriteThenReadBack)
{
    RoadPtr road = roadWithLink();
    const std::string path = (dir_ / "out.rd").string();
    ASSERT_EQ(RoadWriteFile(road.get(), path.c_str(), nullptr), 0);
    EXPECT_EQ(road->StateFlags & ROAD_SF_WRITING, 0u);

    InfoPtr info(InfoCreate());
    ASSERT_GE(InfoRead(nullptr, info.get(), path.c_str()), 0);
    const char* v = nullptr;
    ASSERT_EQ(InfoGetString(&v, info.get(), "FileIdent"), 0);
    EXPECT_STREQ(v, "ZORRoad 9.0");
    ASSERT_EQ(InfoGetString(&v, info.get(), "FileCreator"), 0);
    // rfind with position 0 is a prefix test; whatever follows the comma is left open.
    EXPECT_EQ(std::string(v).rfind(std::string("roadutil ") + RoadLibVersion + ", ", 0), 0u);
    ASSERT_EQ(InfoGetString(&v, info.get(), "LibVersion"), 0);
    EXPECT_STREQ(v, RoadLibVersion);
    EXPECT_EQ(InfoGetKeyKind(info.get(), "MaxUsedObjId"), INFO_KEY_STRING);

    /* The file reads back onto a handle that can be finished. */
    RoadPtr again = roadWithLink();
    EXPECT_EQ(RoadReadFile(again.get(), path.c_str()), 0);
    EXPECT_EQ(again->StateFlags & (ROAD_SF_READING | ROAD_SF_READ_RUNNING), 0u);

    /* A stored creator is written as it is; a prefixed road gets none. */
    RoadSetFileCreator(road.get(), "editor 2");
    InfoPtr out(InfoCreate());
    ASSERT_EQ(RoadWriteInfo(road.get(), out.get(), nullptr), 0);
    ASSERT_EQ(InfoGetString(&v, out.get(), "FileCreator"), 0);
    EXPECT_STREQ(v, "editor 2");
    InfoPtr prefixed(InfoCreate());
    ASSERT_EQ(RoadWriteInfo(road.get(), prefixed.get(), "Road"), 0);
    EXPECT_EQ(InfoGetKeyKind(prefixed.get(), "Road.FileIdent"), INFO_KEY_STRING);
    // Checked with and without the prefix, so the creator has not slipped out under the bare key
    // either.
    EXPECT_EQ(InfoGetKeyKind(prefixed.get(), "Road.FileCreator"), INFO_KEY_NONE);
    EXPECT_EQ(InfoGetKeyKind(prefixed.get(), "FileCreator"), INFO_KEY_NONE);
}

TEST_F(RoadFileDir, TestRunWithFileNameReadsOnlyThatFile)
{
    RoadPtr source = roadWithLink();
    const std::string path = (dir_ / "net.rd").string();
    ASSERT_EQ(RoadWriteFile(source.get(), path.c_str(), nullptr), 0);

    RoadPtr road = roadWithLink();
    InfoPtr testRun(InfoCreate());
    InfoSetString(testRun.get(), "Road.FName", path.c_str());
    // Were this identity checked, reading would end with -35 and an "invalid product" message; the
    // result 0 and the missing message show that only the named file counts.
    InfoSetString(testRun.get(), "Road.FileIdent", "OtherRoad 1.0");   /* ignored */
    EXPECT_EQ(RoadReadInfo(road.get(), testRun.get()), 0);
    EXPECT_FALSE(roadtest::hasMsgPart(road.get(), "invalid product"));
}

TEST(RoadFileWrite, ObjIdsRaiseTheMaximumOfTheirWrite)
{
    InfoPtr info(InfoCreate());
    // Both states start zeroed, so each maximum comes only from the ids written with that state.
    tRoadWriteState a{}, b{};
    roadWriteObjId(&a, info.get(), "Link.0", 12, -1);
    // The second id counts towards the maximum too, which is why b reaches 40 and not 5. The -1 in
    // the call above stands for no second id.
    roadWriteObjId(&b, info.get(), "Link.1", 5, 40);
    EXPECT_EQ(a.MaxObjId, 12);
    EXPECT_EQ(b.MaxObjId, 40);   /* each write keeps its own */
    const char* v = nullptr;
    ASSERT_EQ(InfoGetString(&v, info.get(), "Link.1.ID"), 0);
    EXPECT_STREQ(v, "5 40");
    // Options that begin with an empty quoted string count as none: the call succeeds and writes
    // no key, even though text follows.
    EXPECT_EQ(roadWriteOptions(info.get(), "Link.0", "\"\" x"), 0);
    EXPECT_EQ(InfoGetKeyKind(info.get(), "Link.0.Options"), INFO_KEY_NONE);
    // Without an object prefix the key is plain "Options".
    roadWriteOptions(info.get(), nullptr, "fast");
    EXPECT_EQ(InfoGetKeyKind(info.get(), "Options"), INFO_KEY_STRING);
}

// Reading in NamedValue mode switches the parameter library's expansion off; whatever the
// outcome, a parameter file read afterwards still expands its named values.
TEST_F(RoadFileDir, NamedValueExpansionIsRestoredAfterReading)
{
    const std::string good = (dir_ / "good.rd").string();
    {
        RoadPtr src = roadWithLink();
        ASSERT_EQ(RoadWriteFile(src.get(), good.c_str(), nullptr), 0);
    }
    // This file has the header line, so it gets past the check that gives -40 and is refused only
    // for its version.
    const std::string bad = write("bad.rd", std::string(INFO_HEADER_LINE) +
                                                "\nFileIdent = ZORRoad 7.2\n");
    const std::string missing = (dir_ / "none.rd").string();
    // One file reads well, one is refused after it was opened and one does not exist, so each way
    // out of reading has to restore the switch.
    for (const std::string& file : {good, bad, missing}) {
        RoadPtr road = roadWithLink();
        RoadSetEditMode(road.get(), 1);
        ASSERT_EQ(roadSetKeepNamedValues(road.get()), 0);
        RoadSetEditMode(road.get(), 0);
        // Set directly after edit mode is left, so the read is certain to start with the flag on.
        road->StateFlags |= ROAD_SF_KEEP_NAMED;
        // The result is ignored on purpose, since it differs between the three files and only the
        // switch matters here.
        RoadReadFile(road.get(), file.c_str());
        EXPECT_EQ(InfoGetNamedValueExpansion(), 1) << file;

        InfoPtr later(InfoCreate());
        // The value "$N=3" reads back as "3" when expansion is on, which tests the effect and not
        // just the reported setting.
        const std::string par = write("later.par", std::string(INFO_HEADER_LINE) +
                                                       "\nK = $N=3\n");
        ASSERT_GE(InfoRead(nullptr, later.get(), par.c_str()), 0);
        const char* v = nullptr;
        ASSERT_EQ(InfoGetString(&v, later.get(), "K"), 0);
        EXPECT_STREQ(v, "3") << file;
    }

    /* A caller that had the expansion off keeps it off. */
    InfoSetNamedValueExpansion(0);
    RoadPtr road = roadWithLink();
    road->StateFlags |= ROAD_SF_KEEP_NAMED;
    RoadReadFile(road.get(), good.c_str());
    EXPECT_EQ(InfoGetNamedValueExpansion(), 0);
    // The switch belongs to no handle and would stay off for later tests in this process. The
    // check above is an EXPECT, so this line runs even if it fails.
    InfoSetNamedValueExpansion(1);
}

} // namespace
