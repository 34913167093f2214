// The property-file reader: names of sections, keys and tables, values with comments and
// units, quoted texts, tables and the header's description, the header checks, and keys the
// data set already holds.
#include "tire/TirFile.h"

#include "base/Log.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kDemoTir = std::string(KS_TEST_DATA_DIR) + "/Kes205_55R16.tir";

// Joins the lines of a text key into one string with '|' after each, so a single comparison checks
// line count, order and content. Two lines "a" and "b" give "a|b|"; an absent key gives an empty
// string.
std::string text(tInfo* inf, const char* key)
{
    std::string t;
    if (const char** lines = iGetTextOpt(inf, key)) {
        for (const char** l = lines; *l; l++)
            (t += *l) += '|';
        // One free releases the result: the loop only reads the strings, and the array ends at its
        // null pointer.
        std::free(lines);
    }
    return t;
}

// Each test gets its own parameter object and a scratch file whose name holds the process id, so
// test processes running at the same time do not overwrite each other's file.
struct TirFile : ::testing::Test {
    tInfo* inf = InfoCreate();
    std::string path = "/tmp/ks_tirfile_" + std::to_string(getpid()) + ".tir";
    void TearDown() override
    {
        InfoDestroy(inf);
        // The result is ignored because a test need not have created the file.
        std::remove(path.c_str());
    }
    /* A file with a valid header followed by body. */
    const char* write(const std::string& body, const std::string& version = "3.0")
    {
        std::ofstream(path) << "[MDI_HEADER]\nFILE_TYPE = 'tir'\nFILE_VERSION = " << version
                            << "\nFILE_FORMAT = 'ASCII'\n" << body;
        return path.c_str();
    }
};

TEST_F(TirFile, ReadsTheTestTire)
{
    // Unlike the coefficient below, this key does not keep its earlier value: the table expects
    // the reader's own identification afterwards.
    InfoSetString(inf, "FileIdent", "Kestrion-Tire-MF52 3");
    InfoSetString(inf, "Long.PDX1", "1.0");   /* the data set's own value wins */
    ASSERT_EQ(TirFile_Read(inf, kDemoTir.c_str()), 0);
    // Values are compared as text, so a number must arrive exactly as the file spells it.
    const char* expect[][2] = {
        {"FileIdent", "Kestrion-Tire-MagicFormula\t2"},
        {"Model.FITTYP", "6"},
        {"Model.PROPERTY_FILE_FORMAT", "MF_05"},
        {"Model.TYRESIDE", "LEFT"},
        {"Dim.UNLOADED_RADIUS", "0.316"},
        {"Range.FZMAX", "10000"},
        {"Range.ALPMIN", "-1.5708"},
        {"Long.PDX1", "1.0"},
        {"Long.PKX1", "21.7"},
        {"Align.QDZ1", "0.09"},
        {"MDI_Header.FILE_VERSION", "3.0"},
    };
    for (const auto& e : expect)
        EXPECT_STREQ(iGetStringDef(inf, e[0], "(none)"), e[1]) << e[0];
    EXPECT_EQ(text(inf, "Description"),
              "Kestrion 205/55 R16 test tire|Magic Formula 5.2 coefficients|");
    // A table is stored as a text key named by its column names joined with commas, one line per
    // row, with the spacing inside a row kept.
    EXPECT_EQ(text(inf, "Shape.radial,width"), "1.0    0.0|1.0    0.4|1.0    0.9|0.9    1.0|");
}

/* Small files: what a line turns into. */
TEST_F(TirFile, LinesToKeys)
{
    const std::string longNumber(140, '7');
    const std::string longName(300, 'k');
    write("[MY_SECTION]\n"
          "A = 1.5e3 <m> $ comment\n"
          "B = word\n"
          "C = \"double quoted\" $x\n"
          "D = 'open quote\n"
          "<N/m> E_STIFF = -2\n"
          "F = " + longNumber + "\n"
          "(SUB)\n"
          "G=+.5\n"
          "{ fz  <N>  kappa fx }\n"
          "  1 0.1 100\n"
          "nil 2\n"
          "-3 .2 +4\n"
          "$ a comment closes the table\n"
          "8 9\n"
          "[LATERAL_COEFFICIENTS]\n"
          "  PCY1\t=\t1.3\t\n"
          "\r\n");
    ASSERT_EQ(TirFile_Read(inf, path.c_str()), 0);
    const char* expect[][2] = {
        {"MY_SECTION.A", "1.5e3"},
        {"MY_SECTION.B", ""},
        {"MY_SECTION.C", "double quoted"},
        {"MY_SECTION.D", "open quote"},
        {"MY_SECTION.E_STIFF", "-2"},
        {"MY_SECTION.SUB.G", "+.5"},
        {"Lat.PCY1", "1.3"},
    };
    // The default "(none)" tells a missing key from an empty one: B, whose value is a bare
    // unquoted word, must exist with an empty value.
    for (const auto& e : expect)
        EXPECT_STREQ(iGetStringDef(inf, e[0], "(none)"), e[1]) << e[0];
    // A value is cut to 127 characters, so 13 of the 140 digits are dropped without failing the
    // read.
    EXPECT_EQ(std::string(iGetStringDef(inf, "MY_SECTION.F", "")), longNumber.substr(0, 127));
    // Units are dropped from the column names and leading blanks from the rows. The comment line
    // ends the table, so "8 9" must not show up as a fourth row.
    EXPECT_EQ(text(inf, "MY_SECTION.SUB.fz,kappa,fx"), "1 0.1 100|nil 2|-3 .2 +4|");
}

TEST_F(TirFile, LongLinesAndSyntaxErrorsAreCountedInPieces)
{
    /* 300 characters without "=": the first 255 are one line, the rest the next. */
    write("[X]\n" + std::string(300, 'y') + "\nnonsense\n");
    ErrClass_SetWarnLimit(EC_General, 100, 1);   /* see all three warnings */
    // The catcher must exist before the read, and the log is flushed before it is searched.
    LogCatcher log;
    ASSERT_EQ(TirFile_Read(inf, path.c_str()), 0);
    Log_Flush();
    const std::string at = "Tire MagicFormula: File " + path + ": Syntax error in line ";
    EXPECT_TRUE(log.has(at + "6")) << LogCatcher::text();
    EXPECT_TRUE(log.has(at + "7")) << LogCatcher::text();
    EXPECT_TRUE(log.has(at + "8")) << LogCatcher::text();
}

TEST_F(TirFile, HeaderChecksAndMissingFile)
{
    // A null error marks a header that must be accepted; otherwise it is the start of the expected
    // message, to which the loop adds the file name. Versions 2 and 3 pass while 1 and 4 fail, and
    // a missing key is reported like an empty value.
    struct Case {
        std::string head;
        const char* error;
    } cases[] = {
        {"FILE_TYPE = 'tir'\nFILE_VERSION = 2\nFILE_FORMAT = 'ASCII'\n", nullptr},
        {"FILE_TYPE = 'tir'\nFILE_VERSION = 1\nFILE_FORMAT = 'ASCII'\n",
         "Tire MagicFormula: Unsupported FILE_VERSION '1'"},
        {"FILE_TYPE = 'tir'\nFILE_VERSION = 4\nFILE_FORMAT = 'ASCII'\n",
         "Tire MagicFormula: Unsupported FILE_VERSION '4'"},
        {"FILE_TYPE = 'tyr'\nFILE_VERSION = 3\nFILE_FORMAT = 'ASCII'\n",
         "Tire MagicFormula: Unsupported FILE_TYPE 'tyr'"},
        {"FILE_TYPE = 'tir'\nFILE_VERSION = 3\n",
         "Tire MagicFormula: Unsupported FILE_FORMAT ''"},
        {"FILE_TYPE = 'tir'\nFILE_FORMAT = 'ASCII'\n",
         "Tire MagicFormula: Unsupported FILE_VERSION ''"},
    };
    for (const Case& c : cases) {
        // A new object for each case, since keys left from an earlier header would still be held
        // during the next read.
        tInfo* one = InfoCreate();
        std::ofstream(path) << "[MDI_HEADER]\n" << c.head;
        LogCatcher log;
        EXPECT_EQ(TirFile_Read(one, path.c_str()), c.error ? -1 : 0) << c.head;
        Log_Flush();
        if (c.error) {
            EXPECT_TRUE(log.has(std::string(c.error) + ", file '" + path + "'")) << LogCatcher::text();
        }
        InfoDestroy(one);
    }

    LogCatcher log;
    const std::string missing = path + ".none";
    EXPECT_EQ(TirFile_Read(inf, missing.c_str()), -1);
    Log_Flush();
    EXPECT_TRUE(log.has("Tire MagicFormula: File " + missing + ": " + std::strerror(ENOENT)))
        << LogCatcher::text();
}

TEST(TirFileNames, TokensAndKeyNames)
{
    // The size includes the terminating zero, so size 4 turns "ABCDEFGH" into "ABC". Units in
    // angle brackets are skipped, and with '}' as terminator several names are joined by commas.
    struct Case {
        const char* text;
        char term;
        int size;
        const char* token;
    } cases[] = {
        {"MODEL]", ']', 64, "MODEL"},
        {"  COMMENTS )", ')', 64, "COMMENTS"},
        {"FITTYP = 6 $x", '=', 256, "FITTYP"},
        {"<m> RADIUS<m> = 1", '=', 256, "RADIUS"},
        {" fz <N> kappa\tfx }", '}', 256, "fz,kappa,fx"},
        {"$ only a comment", '=', 256, ""},
        {"ABCDEFGH]", ']', 4, "ABC"},
        {"<unclosed", '=', 256, ""},
        {"", '=', 256, ""},
    };
    for (const Case& c : cases) {
        char out[256];
        // Filling the buffer with a nonzero character makes a missing terminator or an untouched
        // buffer show up, above all where the expected token is empty.
        std::memset(out, 'z', sizeof out);
        TirFile_Token(out, c.size, c.text, c.term);
        EXPECT_STREQ(out, c.token) << c.text;
    }

    // Columns are section, subsection, key and expected name. Empty subsections and keys add no
    // dot, but an empty section keeps the dot before the key.
    const char* names[][4] = {
        {"DIMENSION", "", "WIDTH", "Dim.WIDTH"},
        {"MDI_HEADER", "COMMENTS", "comment_string", "MDI_Header.COMMENTS.comment_string"},
        {"SLIP_ANGLE_RANGE", "", "ALPMAX", "Range.ALPMAX"},
        {"dimension", "", "WIDTH", "dimension.WIDTH"},   /* aliases are case-sensitive */
        {"", "", "KEY", ".KEY"},
        {"MODEL", "", "", "Model"},
    };
    for (const auto& n : names) {
        char* k = TirFile_KeyName(n[0], n[1], n[2]);
        EXPECT_STREQ(k, n[3]);
        // The returned name is allocated for the caller, who must free it.
        std::free(k);
    }
}

/* What a parameter object holds, as the writer puts it in a file. */
std::string written(tInfo* inf, const std::string& file)
{
    if (InfoWrite(inf, file.c_str()) != 0)
        return "(not written)";
    std::ifstream in(file);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    return t;
}

/* Shared reads play one parse into every object: the same keys, comments, tables and warnings
 * in the same order as a read of its own, each object keeping its own overrides; a changed or
 * forgotten file is parsed again. */
TEST_F(TirFile, SharedReadsGiveWhatOwnReadsGive)
{
    write("[MODEL]\nFITTYP = 6\n$ comment\nnonsense\n[SHAPE]\n{radial width}\n 1.0 0.0\n"
          " 0.9 1.0\n[LONGITUDINAL_COEFFICIENTS]\nPCX1 = 1.65 $shape\nPDX1 = 1.2\n");
    const std::string out = path + ".out";
    ErrClass_SetWarnLimit(EC_General, 100, 1);
    // Reads the file into a new object and returns the return code, the warning state and the
    // written parameters as one string, so one comparison covers them all. Sharing is a global
    // switch, turned on only around the read.
    const auto readInto = [&](bool share, const char* override) {
        tInfo* one = InfoCreate();
        InfoSetString(one, "FileIdent", "Kestrion-Tire-MF52 3");
        if (override)
            InfoSetString(one, "Long.PDX1", override);
        LogCatcher log;
        TirFile_ShareReads(share ? 1 : 0);
        const int rv = TirFile_Read(one, path.c_str());
        TirFile_ShareReads(0);
        Log_Flush();
        const bool warned = log.has("Syntax error in line 8");
        std::string t = std::to_string(rv) + (warned ? " warned\n" : "\n") + written(one, out);
        InfoDestroy(one);
        return t;
    };
    TirFile_ForgetShared();
    // Both references are made with sharing off, before anything is recorded.
    const std::string own = readInto(false, nullptr), ownOverride = readInto(false, "0.9");
    // Makes sure the reference is a successful read with its warning; otherwise two equal failures
    // would satisfy the comparisons below.
    EXPECT_NE(own.find("0 warned"), std::string::npos) << own;
    EXPECT_NE(own.find("Shape.radial,width"), std::string::npos) << own;
    EXPECT_EQ(readInto(true, nullptr), own);           /* parses and records */
    EXPECT_EQ(readInto(true, "0.9"), ownOverride);     /* played back */
    // Repeated without the override to show that the 0.9 of the previous object did not get into
    // the recording.
    EXPECT_EQ(readInto(true, nullptr), own);

    /* another size: parsed again, not played back */
    write("[LONGITUDINAL_COEFFICIENTS]\nPDX1 = 1.25\n");
    const std::string changed = readInto(false, nullptr);
    // The contents must differ, or an outdated playback would pass the next check unnoticed.
    EXPECT_NE(changed, own);
    EXPECT_EQ(readInto(true, nullptr), changed);

    /* the same size written again (within the file time's resolution): only forgetting helps,
     * which each test run's first tire does */
    write("[LONGITUDINAL_COEFFICIENTS]\nPDX1 = 1.75\n");
    TirFile_ForgetShared();
    const std::string same = readInto(true, nullptr);
    EXPECT_NE(same.find("1.75"), std::string::npos) << same;
    EXPECT_EQ(same, readInto(false, nullptr));
    // Drops the recording so that later tests start without it.
    TirFile_ForgetShared();
}

} // namespace
