/* The access layer: every getter over absent, empty, blank, comment-only, text and valid values,
 * with its value, its message and the exact change of the error count. */
#include "params/Params.h"
#include "base/Utils.h"
#include "params/infoInt.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// Runs the access layer over in-memory objects and scratch files and compares result, logged
// message and error count. The fixture fills one object with a key for each sort of value; tables
// of cases then name a getter, a key and the expected outcome, with results turned into text so
// that one comparison serves different types. iGetErrorCount runs on from call to call, so only
// its difference around a call is compared, while a LogCatcher made for a case sees just that
// case. The later tests cover files, setters and the search for misspelt keys with objects of
// their own, which they destroy.
class AccessTest : public testing::Test {
protected:
    void SetUp() override
    {
        inf = InfoCreate();
        InfoSetString(inf, "Empty", "");
        InfoSetString(inf, "Blank", "  \t ");
        // The value is stored with its comment sign: iGetStringDef hands it back unchanged, while
        // the required getters treat it as missing.
        InfoSetString(inf, "Comment", "  # nothing here");
        const char* text[] = {"1 10", "2 20", "3 30", nullptr};
        InfoSetText(inf, "Text", text);
        // A text key without lines exists but has no value, and iGetTable calls it a syntax error
        // where an absent key is a missing entry.
        const char* none[] = {nullptr};
        InfoSetText(inf, "NoLines", none);
        InfoSetString(inf, "Str", "some text");
        InfoSetString(inf, "Int", "42");
        InfoSetString(inf, "Hex", "0x1F");
        // The leading 0 makes strtol with base 0 read octal, so 010 is 8.
        InfoSetString(inf, "Oct", "010");
        // This is 2 to the power of 32, too large for 32 bits; the integer getters clamp it to
        // 2147483647.
        InfoSetString(inf, "Huge", "4294967296");
        // atof stops at the x and gives 1.5; the trailing character is no error.
        InfoSetString(inf, "Num", "1.5x");
        // Without digits iGetDouble gives 0 and reports nothing, unlike the integer getters, which
        // refuse such a word.
        InfoSetString(inf, "Word", "abc");
        // Blanks around the word and its upper or lower case must not matter for a boolean.
        InfoSetString(inf, "Yes", " Yes ");
        InfoSetString(inf, "On", "ON");
        InfoSetString(inf, "Y", "y");
        InfoSetString(inf, "No", "no");
        InfoSetString(inf, "Two", "2");
        InfoSetString(inf, "Zero", "0");
        // KS_PLATFORM is joined to 'Key.' at compile time. The platform getters prefer this key to
        // the plain 'Key' and fall back to the plain name, as 'Str' shows.
        InfoSetString(inf, "Key." KS_PLATFORM, "platform");
        InfoSetString(inf, "Key", "generic");
    }
    void TearDown() override { InfoDestroy(inf); }
    tInfo* inf = nullptr;
};

// Makes a null result visible as text, since building a std::string from a null pointer is
// undefined. An empty string stays distinct from it.
std::string show(const char* s)
{
    return s ? s : "NULL";
}

// Joins the lines with | and takes over the array. The lines are copied before the single free, so
// nothing reached through l is used afterwards. An array without lines would give an empty string,
// not NULL.
std::string showLines(const char** l)
{
    if (!l)
        return "NULL";
    std::string s;
    for (int i = 0; l[i]; i++)
        s += (i ? "|" : "") + std::string(l[i]);
    free(l);
    return s;
}

// Ten significant digits print 2147483647 in full and still give 1.5 or 7 without trailing zeros,
// so integers and doubles share one format.
std::string num(double v)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

using Getter = std::function<std::string(tInfo*, const char*)>;

// Maps a getter's name to a call with a uniform signature. The defaults D, 7 and 2.5 differ from
// what a failed required getter returns, and 7 for a boolean also shows that a default is passed
// through and not reduced to 1. A row with a name absent here makes at() throw, which fails the
// test.
const std::map<std::string, Getter>& getters()
{
    static const std::map<std::string, Getter> g = {
        {"iGetString", [](tInfo* i, const char* k) { return show(iGetString(i, k)); }},
        {"iGetStringDef", [](tInfo* i, const char* k) { return show(iGetStringDef(i, k, "D")); }},
        {"iGetStringDefNULL", [](tInfo* i, const char* k) { return show(iGetStringDef(i, k, nullptr)); }},
        {"iGetStringPlatform", [](tInfo* i, const char* k) { return show(iGetStringPlatform(i, k)); }},
        {"iGetStringPlatformDef", [](tInfo* i, const char* k) { return show(iGetStringPlatformDef(i, k, "D")); }},
        {"iGetInt", [](tInfo* i, const char* k) { return num(iGetInt(i, k)); }},
        {"iGetIntDef", [](tInfo* i, const char* k) { return num(iGetIntDef(i, k, 7)); }},
        {"iGetLong", [](tInfo* i, const char* k) { return num(iGetLong(i, k)); }},
        {"iGetLongDef", [](tInfo* i, const char* k) { return num(iGetLongDef(i, k, 7)); }},
        {"iGetBool", [](tInfo* i, const char* k) { return num(iGetBool(i, k)); }},
        {"iGetBoolDef", [](tInfo* i, const char* k) { return num(iGetBoolDef(i, k, 7)); }},
        {"iGetDouble", [](tInfo* i, const char* k) { return num(iGetDouble(i, k)); }},
        {"iGetDoubleDef", [](tInfo* i, const char* k) { return num(iGetDoubleDef(i, k, 2.5)); }},
        {"iGetText", [](tInfo* i, const char* k) { return showLines(iGetText(i, k)); }},
        {"iGetTextOpt", [](tInfo* i, const char* k) { return showLines(iGetTextOpt(i, k)); }},
        {"iKeyExists", [](tInfo* i, const char* k) { return num(iKeyExists(i, k)); }},
        {"iKeyHasValue", [](tInfo* i, const char* k) { return num(iKeyHasValue(i, k)); }},
    };
    return g;
}

struct Row {
    const char* getter;
    const char* key;
    // The result as text: 'NULL' for a null pointer, lines joined with |, numbers as num prints
    // them.
    const char* want;
    int count;   /* change of iGetErrorCount; a "No entry" message goes with each */
};

/* clang-format off */
const Row rows[] = {
    /* Required strings: missing = absent, empty, blank, '#' first, or a text key. */
    {"iGetString", "Absent", "NULL", 1},   {"iGetString", "Empty", "NULL", 1},
    {"iGetString", "Blank", "NULL", 1},    {"iGetString", "Comment", "NULL", 1},
    {"iGetString", "Text", "NULL", 1},     {"iGetString", "Str", "some text", 0},
    /* String defaults only for an absent key. */
    {"iGetStringDef", "Absent", "D", 0},   {"iGetStringDef", "Empty", "", 0},
    {"iGetStringDef", "Blank", "  \t ", 0}, {"iGetStringDef", "Comment", "  # nothing here", 0},
    {"iGetStringDef", "Text", "D", 0},     {"iGetStringDef", "Str", "some text", 0},
    {"iGetStringDefNULL", "Absent", "NULL", 0},
    {"iGetStringPlatform", "Key", "platform", 0}, {"iGetStringPlatform", "Str", "some text", 0},
    {"iGetStringPlatform", "Absent", "NULL", 1},
    {"iGetStringPlatformDef", "Key", "platform", 0}, {"iGetStringPlatformDef", "Absent", "D", 0},
    /* Integers: strtol base 0, 32 bits. */
    {"iGetInt", "Absent", "0", 1},  {"iGetInt", "Empty", "0", 1},  {"iGetInt", "Blank", "0", 1},
    {"iGetInt", "Comment", "0", 1}, {"iGetInt", "Text", "0", 1},   {"iGetInt", "Int", "42", 0},
    {"iGetInt", "Hex", "31", 0},    {"iGetInt", "Oct", "8", 0},    {"iGetInt", "Huge", "2147483647", 0},
    {"iGetIntDef", "Absent", "7", 0}, {"iGetIntDef", "Empty", "7", 0}, {"iGetIntDef", "Blank", "7", 0},
    {"iGetIntDef", "Comment", "7", 0}, {"iGetIntDef", "Text", "7", 0}, {"iGetIntDef", "Hex", "31", 0},
    {"iGetLong", "Absent", "0", 1},  {"iGetLong", "Comment", "0", 1}, {"iGetLong", "Oct", "8", 0},
    {"iGetLongDef", "Blank", "7", 0}, {"iGetLongDef", "Int", "42", 0},
    /* Booleans. */
    {"iGetBool", "Absent", "0", 1}, {"iGetBool", "Empty", "0", 1}, {"iGetBool", "Text", "0", 1},
    {"iGetBool", "Yes", "1", 0},    {"iGetBool", "On", "1", 0},    {"iGetBool", "Y", "1", 0},
    {"iGetBool", "Two", "1", 0},    {"iGetBool", "No", "0", 0},    {"iGetBool", "Zero", "0", 0},
    {"iGetBoolDef", "Absent", "7", 0}, {"iGetBoolDef", "Comment", "7", 0}, {"iGetBoolDef", "Yes", "1", 0},
    /* Doubles: atof. */
    {"iGetDouble", "Absent", "0", 1}, {"iGetDouble", "Empty", "0", 1}, {"iGetDouble", "Blank", "0", 1},
    {"iGetDouble", "Comment", "0", 1}, {"iGetDouble", "Text", "0", 1}, {"iGetDouble", "Num", "1.5", 0},
    {"iGetDouble", "Word", "0", 0},
    {"iGetDoubleDef", "Absent", "2.5", 0}, {"iGetDoubleDef", "Empty", "2.5", 0},
    {"iGetDoubleDef", "Blank", "2.5", 0}, {"iGetDoubleDef", "Comment", "2.5", 0},
    {"iGetDoubleDef", "Text", "2.5", 0},  {"iGetDoubleDef", "Num", "1.5", 0},
    /* Texts: a string key gives one line. */
    {"iGetText", "Absent", "NULL", 1}, {"iGetText", "Empty", "NULL", 1}, {"iGetText", "Blank", "NULL", 1},
    {"iGetText", "Comment", "NULL", 1}, {"iGetText", "NoLines", "NULL", 1},
    {"iGetText", "Text", "1 10|2 20|3 30", 0}, {"iGetText", "Str", "some text", 0},
    {"iGetTextOpt", "Absent", "NULL", 0}, {"iGetTextOpt", "Empty", "NULL", 0},
    {"iGetTextOpt", "Blank", "NULL", 0}, {"iGetTextOpt", "Comment", "NULL", 0},
    {"iGetTextOpt", "Text", "1 10|2 20|3 30", 0}, {"iGetTextOpt", "Str", "some text", 0},
    /* Existence. */
    {"iKeyExists", "Absent", "0", 0}, {"iKeyExists", "Empty", "1", 0}, {"iKeyExists", "NoLines", "1", 0},
    {"iKeyHasValue", "Empty", "0", 0}, {"iKeyHasValue", "NoLines", "0", 0}, {"iKeyHasValue", "Blank", "1", 0},
    {"iKeyHasValue", "Text", "1", 0},
};
/* clang-format on */

TEST_F(AccessTest, EveryGetterOverEveryKindOfValue)
{
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.getter) + "(" + r.key + ")");
        LogCatcher log;
        int before = iGetErrorCount();
        EXPECT_EQ(getters().at(r.getter)(inf, r.key), r.want);
        EXPECT_EQ(iGetErrorCount() - before, r.count);
        std::string want = r.count ? std::string("No entry '") + r.key + "', file '(no associated file)'" : "";
        if (r.count) {
            EXPECT_NE(log.errors().find(want), std::string::npos) << log.all();
        }
        // Ties messages to the count: a getter that logs twice, or logs without counting, fails
        // here even if its value is right.
        EXPECT_EQ(log.nErrors(), r.count);
    }
}

/* Tables: value, message and count for each way a table can be wrong. */
TEST_F(AccessTest, Tables)
{
    // Five values cannot fill rows of two columns.
    InfoSetString(inf, "Odd", "1 2 3 4 5");
    InfoSetString(inf, "Bad", "1 x 3 4");
    InfoSetString(inf, "Row", "1 2 3");
    // The first line is not a row of values: the table read has two rows, listed by column as 1 3
    // 2 4.
    const char* m[] = {"#MATRIX1 2 2", "1 2", "3 4", nullptr};
    InfoSetText(inf, "Mat", m);
    InfoSetString(inf, "NaN", "1 2 nan 4");
    // 1e999 overflows a double to infinity, so it is refused although it is written as a number.
    const char* big[] = {"1 2", "3 1e999", nullptr};
    InfoSetText(inf, "Big", big);
    // Lines starting with # are skipped at the head and also, indented, between two rows.
    const char* headed[] = {"# 'Speed [kmh]'\t'Slip [%]'", "1 2", "  # a note between the rows", "3 4", nullptr};
    InfoSetText(inf, "Headed", headed);

    struct Case {
        const char* call;
        const char* key;
        // Room in the buffer, in elements and not rows: 'Text' needs 3 rows of 2, so 6 is enough
        // and 5 is not. It is 0 for the getters that allocate.
        int cap;
        const char* want;   /* result, rows and values, or the result code */
        const char* msg;    /* part of the error, "" for none */
        // Checked apart from msg, since the two do not go together for tables: iGetTableBuf on an
        // absent key counts 2, iGetTableBufOpt on 'Odd' logs but counts 0, and on 'NoLines' it
        // counts 1 without a message.
        int count;
    } cases[] = {
        {"iGetTable", "Text", 0, "rows 3: 1 2 3 10 20 30", "", 0},
        {"iGetTable-", "Text", 0, "rows 3: 1 10 2 20 3 30", "", 0},
        {"iGetTable", "Mat", 0, "rows 2: 1 3 2 4", "", 0},
        {"iGetTable", "Headed", 0, "rows 2: 1 3 2 4", "", 0},
        {"iGetTable", "Absent", 0, "NULL", "Missing entry 'Absent', file", 1},
        {"iGetTable", "Blank", 0, "NULL", "Missing entry 'Blank'", 1},
        {"iGetTable", "Bad", 0, "NULL", "Syntax error 'Bad', file", 1},
        {"iGetTable", "Odd", 0, "NULL", "Syntax error 'Odd'", 1},
        {"iGetTable", "NoLines", 0, "NULL", "Syntax error 'NoLines'", 1},
        {"iGetTableFloat", "Text", 0, "rows 3: 1 2 3 10 20 30", "", 0},
        {"iGetTableFloat", "Absent", 0, "NULL", "Missing entry 'Absent'", 1},
        {"iGetTableDef", "Absent", 0, "NULL", "", 0},
        {"iGetTableDef", "Comment", 0, "NULL", "", 0},
        {"iGetTableDef", "Odd", 0, "NULL", "Wrong number of elements or syntax error in 'Odd', file", 1},
        {"iGetTableDef", "Text", 0, "rows 3: 1 2 3 10 20 30", "", 0},
        {"iGetTableFloatDef", "Bad", 0, "NULL", "Wrong number of elements or syntax error in 'Bad'", 1},
        {"iGetTableFloatDef", "Text", 0, "rows 3: 1 2 3 10 20 30", "", 0},
        {"iGetTableBuf", "Text", 6, "0 rows 3: 1 2 3 10 20 30 -9 -9", "", 0},
        {"iGetTableBuf", "Row", 3, "0 rows 1: 1 2 3 -9 -9 -9 -9 -9", "", 0},
        {"iGetTableBuf", "Text", 5, "-1 rows 0: -9 -9 -9 -9 -9 -9 -9 -9", "Too many points for table 'Text', file", 1},
        {"iGetTableBuf", "Absent", 8, "-1 rows 0: -9 -9 -9 -9 -9 -9 -9 -9", "Missing entry 'Absent'", 2},
        {"iGetTableBuf", "Bad", 8, "-1 rows 0: -9 -9 -9 -9 -9 -9 -9 -9", "Syntax error 'Bad'", 2},
        {"iGetTableBuf", "NoLines", 8, "-1 rows 0: -9 -9 -9 -9 -9 -9 -9 -9", "", 1},
        {"iGetTableBufOpt", "Text", 8, "0 rows 3: 1 2 3 10 20 30 -9 -9", "", 0},
        {"iGetTableBufOpt", "Absent", 8, "1 rows 0: -9 -9 -9 -9 -9 -9 -9 -9", "", 0},
        {"iGetTableBufOpt", "Empty", 8, "1 rows 0: -9 -9 -9 -9 -9 -9 -9 -9", "", 0},
        {"iGetTableBufOpt", "Odd", 8, "1 rows 0: -9 -9 -9 -9 -9 -9 -9 -9", "Wrong number of elements", 0},
        {"iGetTableBufOpt", "Text", 5, "-1 rows 0: -9 -9 -9 -9 -9 -9 -9 -9", "", 1},
        {"iGetTableBufOpt", "NoLines", 8, "-1 rows 0: -9 -9 -9 -9 -9 -9 -9 -9", "", 1},
        /* NaN and infinities are refused by every getter, naming the word */
        {"iGetTable", "NaN", 0, "NULL", "Not a finite number 'nan' in 'NaN', file '(no associated file)'", 1},
        {"iGetTable", "Big", 0, "NULL", "Not a finite number '1e999' in 'Big'", 1},
        {"iGetTableFloat", "NaN", 0, "NULL", "Not a finite number 'nan' in 'NaN'", 1},
        {"iGetTableDef", "NaN", 0, "NULL", "Not a finite number 'nan' in 'NaN'", 1},
        {"iGetTableFloatDef", "Big", 0, "NULL", "Not a finite number '1e999' in 'Big'", 1},
        {"iGetTableBuf", "NaN", 8, "-1 rows 0: -9 -9 -9 -9 -9 -9 -9 -9", "Not a finite number 'nan' in 'NaN'", 1},
        {"iGetTableBufOpt", "Big", 8, "-1 rows 0: -9 -9 -9 -9 -9 -9 -9 -9", "Not a finite number '1e999' in 'Big'", 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.call) + "(" + c.key + ")");
        LogCatcher log;
        int before = iGetErrorCount();
        std::string call = c.call;
        // An impossible count, so that a getter which leaves rows unset is noticed.
        int rows = -5;
        std::string got;
        // Reads rows by reference, so it must be called after the getter has set it. The generic
        // pointer serves both float and double tables.
        auto list = [&](auto* t, int n) {
            std::string s = "rows " + std::to_string(rows) + ":";
            for (int i = 0; i < n; i++)
                s += " " + num(t[i]);
            return s;
        };
        if (call == "iGetTable" || call == "iGetTable-" || call == "iGetTableDef") {
            // A negative column count asks for row order: 'Text' then gives 1 10 2 20 3 30, while
            // 2 gives it column by column as 1 2 3 10 20 30. Comparing with a std::string compares
            // characters, not addresses.
            int nc = call == "iGetTable-" ? -2 : c.key == std::string("Row") ? 3 : 2;
            double* t = call == "iGetTableDef" ? iGetTableDef(inf, c.key, nullptr, nc, &rows) : iGetTable(inf, c.key, nc, &rows);
            got = t ? list(t, rows * 2) : "NULL";
            // Holds for a null table too: rows must have been set, to 0 or more.
            EXPECT_EQ(rows < 0, false);
            // The table belongs to the caller, and free accepts the null of a failed call.
            free(t);
        } else if (call == "iGetTableFloat" || call == "iGetTableFloatDef") {
            float* t = call == "iGetTableFloat" ? iGetTableFloat(inf, c.key, 2, &rows)
                                                : iGetTableFloatDef(inf, c.key, nullptr, 2, &rows);
            got = t ? list(t, rows * 2) : "NULL";
            free(t);
        } else {
            // Filled with -9 so that untouched elements show: 'Text' leaves the last two alone,
            // and a refused table must leave the whole buffer as it was.
            double buf[8];
            for (double& b : buf)
                b = -9;
            int nc = c.key == std::string("Row") ? 3 : 2;
            // Expected results are 0 for a table read, 1 where the optional getter finds nothing
            // it can use, as for 'Absent' or 'Odd', and -1 for a table that does not fit, has no
            // lines or holds a non-finite number.
            int rv = call == "iGetTableBuf" ? iGetTableBuf(inf, c.key, buf, c.cap, nc, &rows)
                                            : iGetTableBufOpt(inf, c.key, buf, c.cap, nc, &rows);
            got = std::to_string(rv) + " " + list(buf, 8);
        }
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(iGetErrorCount() - before, c.count);
        // An empty msg forbids logged errors even in the cases where the count rises.
        if (*c.msg) {
            EXPECT_NE(log.errors().find(c.msg), std::string::npos) << log.all();
        } else {
            EXPECT_EQ(log.nErrors(), 0) << log.all();
        }
    }
}

/* Numbers a model cannot compute with: an error naming key and value, counted once, and 0 or the
 * default instead. */
TEST_F(AccessTest, NonFiniteNumbersAreRefused)
{
    struct Case {
        const char* value;
        // False where the text yields a NaN or an infinity. 1e-400 underflows towards 0, which is
        // finite, so it is accepted.
        bool finite;
    } cases[] = {{"nan", false}, {"NaN", false}, {"-nan", false}, {"inf", false}, {" -Infinity", false},
                 {"1e999", false}, {"-1e400", false}, {"1e308", true}, {"-0", true}, {"1e-400", true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        InfoSetString(inf, "Val", c.value);
        // Runs the required getter first, then the one with the default 2.5, each with its own log
        // and its own difference of the count.
        for (bool def : {false, true}) {
            LogCatcher log;
            int before = iGetErrorCount();
            double v = def ? iGetDoubleDef(inf, "Val", 2.5) : iGetDouble(inf, "Val");
            EXPECT_EQ(iGetErrorCount() - before, c.finite ? 0 : 1);
            if (c.finite) {
                // Accepted values must agree exactly with atof; for '-0' the comparison does not
                // look at the sign, as -0 equals 0.
                EXPECT_EQ(v, atof(c.value));
                EXPECT_EQ(log.nErrors(), 0);
            } else {
                EXPECT_EQ(v, def ? 2.5 : 0.0);
                EXPECT_EQ(log.nErrors(), 1);
                // The value is quoted as stored, so ' -Infinity' keeps its leading blank in the
                // message.
                std::string want = std::string("Not a finite number '") + c.value + "' in 'Val', file '(no associated file)'";
                EXPECT_NE(log.errors().find(want), std::string::npos) << log.all();
            }
        }
    }
    /* the object layer refuses such a table too */
    InfoSetString(inf, "Val", "1 inf");
    int rows = 0;
    EXPECT_EQ(InfoGetTable(inf, "Val", 2, &rows), nullptr);
}

/* An integer key whose value starts with no integer: an error naming key and value, counted
 * once, and 0 or the default instead of strtol's 0. A leading integer is read as before. */
TEST_F(AccessTest, NonIntegersAreRefused)
{
    struct Case {
        const char* value;
        int want;   /* for a refused value: 0 */
        // A leading integer is enough: '2.5' gives 2 and '1 2' gives 1 without an error, while '-'
        // and ' x1' have no digit where the number should begin.
        bool ok;
    } cases[] = {{"nan", 0, false},  {"-inf", 0, false}, {"abc", 0, false},  {"-", 0, false},
                 {" x1", 0, false},  {"12", 12, true},   {" -3", -3, true},  {"0x1F", 31, true},
                 {"010", 8, true},   {"2.5", 2, true},   {"1 2", 1, true},   {"4294967296", INT32_MAX, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        InfoSetString(inf, "Val", c.value);
        // 0 and 1 are the int getters, 2 and 3 the long ones; odd numbers take the default 7. The
        // long getters are held to 32 bits as well, so 4294967296 gives INT32_MAX from all four.
        for (int getter = 0; getter < 4; getter++) {
            LogCatcher log;
            int before = iGetErrorCount();
            int v = getter == 0 ? iGetInt(inf, "Val") : getter == 1 ? iGetIntDef(inf, "Val", 7)
                  : getter == 2 ? iGetLong(inf, "Val") : iGetLongDef(inf, "Val", 7);
            const bool def = getter % 2 == 1;
            EXPECT_EQ(iGetErrorCount() - before, c.ok ? 0 : 1);
            // For 'abc' the four getters give 0, 7, 0, 7; for '12' each gives 12 and the default
            // plays no part.
            EXPECT_EQ(v, c.ok ? c.want : def ? 7 : 0);
            if (!c.ok) {
                std::string want = std::string("Not an integer '") + c.value + "' in 'Val', file '(no associated file)'";
                EXPECT_NE(log.errors().find(want), std::string::npos) << log.all();
            }
        }
    }
}

TEST(AccessFiles, ReadMergePrintAndWrite)
{
    ScratchDir dir;
    writeText(dir / "a.par", INFO_HEADER_LINE "\nA = 1\nShared = a\n");
    writeText(dir / "b.par", INFO_HEADER_LINE "\nB = 2\nShared = b\nbroken\n");
    tInfo* inf = InfoCreate();
    LogCatcher log;

    EXPECT_EQ(iReadFile(nullptr, inf, (dir / "a.par").c_str(), "Vehicle"), 0);
    EXPECT_EQ(log.nErrors(), 0);
    // A file that cannot be opened gives a negative result, to be told from the 1 that a file with
    // one syntax error gives.
    EXPECT_LT(iReadFile(nullptr, inf, (dir / "none.par").c_str(), "Vehicle"), 0);
    EXPECT_NE(log.errors().find("Vehicle: Can't read file '" + (dir / "none.par") + "': No such file or directory"),
              std::string::npos)
        << log.all();
    log.clear();
    // An empty label drops the 'label: ' prefix, so the text starts directly after the tabs.
    EXPECT_LT(iReadFile(nullptr, inf, (dir / "none.par").c_str(), ""), 0);
    EXPECT_NE(log.errors().find("ERROR\t\tCan't read file"), std::string::npos) << log.all();

    /* Syntax messages: into the list when one is given, else logged under the label. */
    const tInfoMsgList* msgs = nullptr;
    log.clear();
    EXPECT_EQ(iReadFile(&msgs, inf, (dir / "b.par").c_str(), "Road"), 1);
    EXPECT_EQ(log.nErrors(), 0);
    // Ends the test if the list has no entry, since Msg[0] is read next. The correct lines of the
    // file must have been taken over in spite of the broken one.
    ASSERT_EQ(msgs->Count, 1);
    EXPECT_EQ(msgs->Msg[0].Line, 4);
    EXPECT_EQ(iGetInt(inf, "B"), 2);
    EXPECT_EQ(iReadFile(nullptr, inf, (dir / "b.par").c_str(), "Road"), 1);
    EXPECT_EQ(log.nErrors(), 1);
    EXPECT_NE(log.all().find("\tline 4: Missing '=' after key 'broken'\n"), std::string::npos) << log.all();
    EXPECT_NE(log.all().find("\t  \"broken\"\n"), std::string::npos) << log.all();

    /* Merging copies the keys over; a missing file is skipped. */
    EXPECT_EQ(iReadFile(nullptr, inf, (dir / "a.par").c_str(), "x"), 0);
    // Both files define Shared; the one merged in wins, so its value becomes b.
    EXPECT_EQ(iMergeFile(&msgs, inf, (dir / "b.par").c_str(), "x"), 1);
    EXPECT_EQ(msgs->Count, 1);
    EXPECT_EQ(iGetInt(inf, "A"), 1);
    EXPECT_EQ(iGetInt(inf, "B"), 2);
    EXPECT_STREQ(iGetString(inf, "Shared"), "b");
    // The same path made iReadFile return a negative value.
    EXPECT_EQ(iMergeFile(nullptr, inf, (dir / "none.par").c_str(), "x"), 0);

    EXPECT_EQ(iWriteFile(inf, (dir / "out.par").c_str()), 0);
    // Shared keeps its place before B but carries the merged value, and the broken line is not
    // written out.
    EXPECT_EQ(readText(dir / "out.par"), INFO_HEADER_LINE "\nA = 1\nShared = b\nB = 2\n");
    InfoDestroy(inf);
}

TEST(AccessSetters, SetRenameAndLists)
{
    tInfo* a = InfoCreate();
    tInfo* b = InfoCreate();
    EXPECT_EQ(iSetStringF(a, "F", "%d-%s", 3, "x"), 0);
    EXPECT_STREQ(iGetString(a, "F"), "3-x");
    std::string longText(3000, 'z');
    // The formatted text is cut to 2047 characters without an error: 3000 go in and the call still
    // returns 0.
    EXPECT_EQ(iSetStringF(a, "Long", "%s", longText.c_str()), 0);
    EXPECT_EQ(strlen(iGetString(a, "Long")), 2047u);

    // The result is 1 if the key was there and was left alone, 0 if it was set.
    EXPECT_EQ(iSetStringIfAbsent(a, "F", "y"), 1);
    EXPECT_STREQ(iGetString(a, "F"), "3-x");
    EXPECT_EQ(iSetStringIfAbsent(a, "G", "y"), 0);
    const char* t[] = {"l", nullptr};
    // G exists as a string, and that is enough to keep the text out: presence counts, not the kind
    // of key.
    EXPECT_EQ(iSetTextIfAbsent(a, "G", t), 1);
    EXPECT_EQ(iSetTextIfAbsent(a, "T", t), 0);
    EXPECT_EQ(InfoGetKeyKind(a, "T"), INFO_KEY_TEXT);

    EXPECT_EQ(iRenameKey(a, "G", "F"), 0);   /* replaces F, keeps G's place */
    EXPECT_EQ(iKeyExists(a, "G"), 0);
    EXPECT_STREQ(iGetString(a, "F"), "y");
    EXPECT_EQ(iRenameKey(a, "Nope", "X"), -1);
    char** keys = InfoGetKeyList(a, nullptr, INFO_KEYLIST_ALL);
    // The order before the rename was F, Long, G, T. With G taking over the name F, the list is
    // Long, F, T, so F stands at index 1.
    ASSERT_EQ(StrVec_Count(keys), 3);
    EXPECT_STREQ(keys[1], "F");
    StrVec_Free(keys);

    InfoSetString(b, "K", "from b");
    // The first object's K is empty: iListFindKey passes it over and finds the second object,
    // while iListGetStringDef takes the empty string.
    InfoSetString(a, "K", "");
    tInfo* list[] = {a, b, nullptr};
    EXPECT_EQ(iListFindKey(list, "K", nullptr), b);
    // A key without a value in the list gives its last object when no default object is passed.
    EXPECT_EQ(iListFindKey(list, "Q", nullptr), b);
    EXPECT_EQ(iListFindKey(list, "Q", a), a);
    EXPECT_STREQ(iListGetStringDef(list, "K", "d"), "");
    EXPECT_STREQ(iListGetStringDef(list, "Q", "d"), "d");
    InfoDestroy(a);
    InfoDestroy(b);
}

/* A run of keys set at once is what setting them one by one if absent makes: the same values,
 * the same file text, and the same object under later changes. */
TEST(AccessSetters, StringsIfAbsentAtOnceAsOneByOne)
{
    // Names and values pair up by index. Among them are keys the object already has, a key given
    // twice, a name with a blank, a value with a line break, a null name and a null value.
    const char* keys[] = {"Own.kept", "New.a", "New.a", "bad key", "New.line", "FileIdent",
                          "New.dollar", "Own.text", nullptr, "New.empty", "New.b"};
    const char* values[] = {"file", "1", "2", "x", "one\ntwo", "Kestrion-Tire 1", "$W=4",
                            "t", "nothing", nullptr, "3.5e-2"};
    // Must equal the length of both arrays, as it bounds the bulk call and the loop alike.
    constexpr int n = 11;
    // Builds the same starting object for both ways, with a value, a text and a comment, so a
    // later difference can only come from how the keys were set.
    const auto start = [] {
        tInfo* inf = InfoCreate();
        InfoSetString(inf, "Own.kept", "own");     /* the data set's own value wins */
        const char* lines[] = {"row 1", nullptr};
        InfoSetText(inf, "Own.text", lines);
        InfoAddCommentAfter(inf, nullptr, "section");
        return inf;
    };
    tInfo* bulk = start();
    tInfo* single = start();
    // Five names are valid and not yet there: New.a, FileIdent, New.dollar, New.empty and New.b.
    // The second New.a meets the first and is not counted.
    EXPECT_EQ(InfoSetStringsIfAbsent(bulk, keys, values, n), 5);
    // Spells out how the bulk call must treat nulls: a null name is skipped, a null value becomes
    // the empty string.
    for (int i = 0; i < n; i++)
        if (keys[i] != nullptr)
            iSetStringIfAbsent(single, keys[i], values[i] != nullptr ? values[i] : "");
    // The rendered text shows order and comments too, which comparing single values would miss.
    EXPECT_EQ(infoRender(bulk), infoRender(single));
    for (const char* k : {"Own.kept", "New.a", "FileIdent", "New.empty", "New.b"})
        EXPECT_STREQ(iGetStringDef(bulk, k, "-"), iGetStringDef(single, k, "-")) << k;
    EXPECT_STREQ(iGetString(bulk, "Own.kept"), "own");
    EXPECT_STREQ(iGetString(bulk, "New.a"), "1");
    EXPECT_EQ(iKeyExists(bulk, "bad key") + iKeyExists(bulk, "New.line"), 0);
    EXPECT_EQ(InfoGetKeyKind(bulk, "Own.text"), INFO_KEY_TEXT);
    double w = 0;
    // The stored text '$W=4' must read as the number 4 when it was set in bulk.
    EXPECT_EQ(InfoGetDouble(&w, bulk, "New.dollar"), 0);
    EXPECT_EQ(w, 4);

    /* Later changes: a key set again, one renamed, one removed, one more added one by one. */
    for (tInfo* inf : {bulk, single}) {
        InfoSetString(inf, "New.a", "changed");
        iRenameKey(inf, "New.b", "Renamed.b");
        InfoRemoveKey(inf, "New.empty");
        iSetStringIfAbsent(inf, "New.a", "ignored");
        iSetStringIfAbsent(inf, "Later", "5");
    }
    EXPECT_EQ(infoRender(bulk), infoRender(single));
    EXPECT_STREQ(iGetString(bulk, "Renamed.b"), "3.5e-2");

    // Zero entries are a valid call that sets nothing; a null array of names or a null object
    // gives -1.
    EXPECT_EQ(InfoSetStringsIfAbsent(bulk, keys, values, 0), 0);
    EXPECT_EQ(InfoSetStringsIfAbsent(bulk, nullptr, values, 1), -1);
    EXPECT_EQ(InfoSetStringsIfAbsent(nullptr, keys, values, 1), -1);
    InfoDestroy(bulk);
    InfoDestroy(single);
}

} // namespace

/* Which names are taken for a slip of the keyboard of each other, and how many slips apart. */
TEST(NearMiss, SlipsBetweenNames)
{
    const struct {
        std::string a, b;
        // Number of slips, or -1 if the names are not to be taken for each other, which includes
        // equal names. 'TimeLmt' lacks two letters of 'TimeLimit' and gives 2, while two swapped
        // neighbours count as one slip.
        int d;
    } cases[] = {
        {"DrivMan.0.TimeLimt", "DrivMan.0.TimeLimit", 1},   /* a letter left out */
        {"SimParam.TAcel", "SimParam.TAccel", 1},
        {"Body.mas", "Body.mass", 1},
        {"Body.mass", "Body.msas", 1},                      /* neighbours swapped */
        {"DrivMan.0.Timelimit", "DrivMan.0.TimeLimit", 1},   /* a letter in the wrong case */
        {"DrivMan.0.TimeLmt", "DrivMan.0.TimeLimit", 2},
        {"DrivMan.0.TimeLimit", "DrivMan.1.TimeLimit", -1},  /* another element */
        {"DrivMan.0.TimeLimt", "DrivMan.1.TimeLimit", -1},
        {"Tire1.mass", "Tire2.mass", -1},
        {"SuspF.Kind", "SuspR.Kind", -1},                    /* capitals tell names apart */
        {"PowerTrain.ECU.Kind", "PowerTrain.BCU.Kind", -1},
        {"PowerTrain.GearBox.Kind", "PowerTrain.GearBoxM.Kind", -1},
        {"Aero.Ax", "Aero.Ay", -1},                          /* two-letter words */
        {"Frc_x", "Frc_y", -1},
        {"Body.mass", "Body.mass", -1},
        {"Body.mass", "Body.mass.x", -1},
        {"SimParam.TAccel", "SimParam.TAccelIdle", -1},
        {"Vehicle.Length", "Vehicle.Lngth", 1},
        /* words of capitals: a letter doubled, dropped from a pair or swapped, none replaced */
        {"Scale.LMUXX", "Scale.LMUX", 1},
        {"Scale.LMUX", "Scale.LMXU", 1},
        {"Long.PCFX1", "Long.PCX1", -1},
        {"Long.PCX1", "Long.PCY1", -1},
        {"Long.PKX11", "Long.PKX1", -1},
        /* two slips at the ends of a long word, three, and one beside a transposition */
        {"Body.massive", "Body.asiv", -1},
        {"Body.massive", "Body.assiv", 2},
        {"Body.massive", "Body.amssiev", 2},
        {"Body.massive", "Body.amsisev", -1},
        {"Body.amssive", "Body.massive", 1},
        {"Body.Friction_max_all", "Body.Friction_mx_al", 2},
        {std::string(70, 'a') + ".b", std::string(68, 'a') + ".b", 2},
    };
    for (const auto& c : cases) {
        // Which of the two names is the misspelt one must not matter, so both orders are checked.
        EXPECT_EQ(infoSlipDistance(c.a, c.b), c.d) << c.a << " / " << c.b;
        EXPECT_EQ(infoSlipDistance(c.b, c.a), c.d) << c.b << " / " << c.a;
    }
}

/* With the notes of one object off, a name asked for in vain is not kept (no slip found), the
 * other objects note theirs, and the previous setting comes back. */
TEST(NearMiss, NotesOffForOneObjectKeepNoNames)
{
    ScratchDir dir;
    writeText(dir / "Car", INFO_HEADER_LINE "\nBody.mas = 1400\n");
    tInfo* quiet = InfoCreate();
    tInfo* other = InfoCreate();
    // Both objects hold the same misspelt key; only the setting of their notes will differ.
    for (tInfo* inf : {quiet, other})
        ASSERT_EQ(InfoRead(nullptr, inf, (dir / "Car").c_str()), 0);
    // The call returns the previous setting: 1 here, and 0 when the notes are turned on again
    // below.
    EXPECT_EQ(InfoSetMissNotesOf(quiet, 0), 1);
    EXPECT_EQ(InfoSetMissNotesOf(nullptr, 0), -1);
    for (tInfo* inf : {quiet, other})
        (void)iGetDoubleDef(inf, "Body.mass", 0);
    // Without a callback the search only counts. The request for Body.mass was not recorded in
    // this object, so Body.mas has no name to be near to.
    EXPECT_EQ(InfoForEachNearMiss(quiet, nullptr, nullptr), 0);
    EXPECT_EQ(InfoForEachNearMiss(other, nullptr, nullptr), 1);
    EXPECT_EQ(InfoSetMissNotesOf(quiet, 1), 0);
    (void)iGetDoubleDef(quiet, "Body.mass", 0);
    // The same request, made again with the notes on, is recorded and the slip is found.
    EXPECT_EQ(InfoForEachNearMiss(quiet, nullptr, nullptr), 1);
    InfoDestroy(quiet);
    InfoDestroy(other);
}

/* A key nothing read, beside a name asked for in vain or a key read, is named once with the
 * file that defines it, an include too; keys of other elements and keys read stay silent. */
TEST(NearMiss, UnreadKeysNearNamesAskedForAreNamedWithTheirFile)
{
    ScratchDir dir;
    // TimeLimt is a slip of a name requested below. DrivMan.1.TimeLimit is itself read, and
    // SuspF.Kind stays silent because SuspR names another element.
    writeText(dir / "Data/TestRun/Run", INFO_HEADER_LINE "\nDrivMan.0.TimeLimt = 1\nDrivMan.1.TimeLimit = 2\n"
                                        "SuspF.Kind = x\n!include ../Vehicle/Car.inc\n");
    // The include is given relative to the file that includes it, and a message about its key must
    // name the include, not Run.
    writeText(dir / "Data/Vehicle/Car.inc", "Body.mass = 1130\nBody.mas = 1400\nUnrelated.Key = 3\n");
    tInfo* inf = InfoCreate();
    ASSERT_EQ(InfoRead(nullptr, inf, (dir / "Data/TestRun/Run").c_str()), 0);
    // A request that finds its key marks it as read; one in vain leaves a name to compare with.
    // Body.mass is found, so Body.mas is reported for being near a key that was read.
    for (const char* k : {"DrivMan.0.TimeLimit", "DrivMan.1.TimeLimit", "DrivMan.2.TimeLimit", "Body.mass", "SuspR.Kind"})
        (void)iGetDoubleDef(inf, k, 0);
    EXPECT_FALSE(iKeyExists(inf, "DrivMan.1.DistLimit"));

    LogCatcher log;
    /* the project folder as "-projectdir demo/." gives it */
    EXPECT_EQ(iWarnNearMisses(inf, (dir.str() + "/.").c_str()), 2);
    EXPECT_NE(log.all().find("Key 'DrivMan.0.TimeLimt' in 'Data/TestRun/Run' is not used; did you mean "
                             "'DrivMan.0.TimeLimit'?"),
              std::string::npos)
        << log.all();
    EXPECT_NE(log.all().find("Key 'Body.mas' in 'Data/Vehicle/Car.inc' is not used; did you mean 'Body.mass'?"),
              std::string::npos)
        << log.all();

    /* once per key; a key set in memory since is no longer missing */
    log.clear();
    EXPECT_EQ(iWarnNearMisses(inf, dir.str().c_str()), 0);
    EXPECT_EQ(log.all(), "");

    /* read anew, the file is looked at anew; a key read now is quiet */
    ASSERT_EQ(InfoRead(nullptr, inf, (dir / "Data/TestRun/Run").c_str()), 0);
    (void)iGetDoubleDef(inf, "DrivMan.0.TimeLimit", 0);
    (void)iGetDoubleDef(inf, "Body.mass", 0);
    (void)iGetDoubleDef(inf, "Body.mas", 0);
    // Body.mas was itself read this time, so one slip is left. Without a project folder the
    // message carries the full path.
    EXPECT_EQ(iWarnNearMisses(inf, nullptr), 1);
    EXPECT_NE(log.all().find("Key 'DrivMan.0.TimeLimt' in '" + (dir / "Data/TestRun/Run") + "'"), std::string::npos)
        << log.all();
    InfoDestroy(inf);
}

/* A reader of numbered objects that keeps the kinds of name it asked for in vain, names a slip
 * of such a name with the key's own numbers; the names it leaves out below any key too; a key
 * set in memory is named with the file a reader gave it. */
TEST(NearMiss, KindsOfNamesAndNamesBelowAnyKeyAndKeysOfAnotherFormat)
{
    ScratchDir dir;
    // The file has two slips: Wdth, whose right name is requested in full, and Frction, for which
    // only the bare word 'Friction' is handed over.
    writeText(dir / "Road", INFO_HEADER_LINE "\nLink.0.ID = 0\nLink.1.ID = 1\nLink.1.Wdth = 3\n"
                                             "Link.0.Seg.0.Frction = 0.5\nLink.0.Seg.0.Type = x\nUnrelated.Key = 1\n");
    tInfo* inf = InfoCreate();
    ASSERT_EQ(InfoRead(nullptr, inf, (dir / "Road").c_str()), 0);
    // The result is the mode in force before, which shows that a new object notes plain names.
    EXPECT_EQ(InfoSetMissNotesOf(inf, INFO_MISS_PATTERNS), INFO_MISS_NAMES);
    // ID is found in both links and Width in neither, so the two requests for Width are the ones
    // made in vain.
    for (int i = 0; i < 2; i++)
        for (const char* n : {"ID", "Width"})
            (void)iGetStringDef(inf, ("Link." + std::to_string(i) + "." + n).c_str(), "");
    (void)iGetStringDef(inf, "Link.0.Seg.0.Type", "");
    const char* names[] = {"Friction", "Tag"};
    // Stands in for requests by full name: Friction is then compared with keys below Link.0.Seg.0,
    // although nothing asks for that name there.
    EXPECT_EQ(InfoNoteMissNames(inf, names, 2), 0);
    /* patterns last beyond the read, as the road's reader turns them off again */
    EXPECT_EQ(InfoSetMissNotesOf(inf, INFO_MISS_NAMES), INFO_MISS_PATTERNS);
    ASSERT_EQ(InfoSetString(inf, "Long.LMUXX", "1"), 0);   /* a property file's key, in memory */
    (void)iGetStringDef(inf, "Long.LMUX", "");
    // A key set in memory has no file of its own; the name given here is the one the callback
    // receives for it.
    EXPECT_EQ(InfoSetKeySource(inf, "Long.LMUXX", "Tire.tir"), 0);
    EXPECT_EQ(InfoSetKeySource(inf, "Link.0.ID", "Other"), 0);   /* a file's key stays its own */
    // A source cannot be given to a key the object does not have.
    EXPECT_EQ(InfoSetKeySource(inf, "No.Such", "Tire.tir"), -1);

    std::map<std::string, std::string> named;
    // The context comes back as a void pointer and is cast to the map again. Only the last part of
    // the path is kept, so the expected text does not depend on the scratch folder. The result is
    // the number of slips reported.
    EXPECT_EQ(InfoForEachNearMiss(
                  inf,
                  [](void* c, const char* key, const char* file, const char* meant) {
                      (*static_cast<std::map<std::string, std::string>*>(c))[key] = std::string(meant) + " @" +
                                                                                     std::filesystem::path(file).filename().string();
                  },
                  &named),
              3);
    EXPECT_EQ(named, (std::map<std::string, std::string>{{"Link.1.Wdth", "Link.1.Width @Road"},
                                                         {"Link.0.Seg.0.Frction", "Link.0.Seg.0.Friction @Road"},
                                                         {"Long.LMUXX", "Long.LMUX @Tire.tir"}}));
    InfoDestroy(inf);
}

/* A key-value override that no object read is named once with the key meant, found in the one
 * object that asked for it; an override read by any object, or near nothing, stays silent. */
TEST(NearMiss, KeyValueOverridesNobodyReadAreNamedOnce)
{
    ScratchDir dir;
    writeText(dir / "Run", INFO_HEADER_LINE "\nDrivMan.0.TimeLimit = 1\n");
    writeText(dir / "Car", INFO_HEADER_LINE "\nBody.mass = 1130\n");
    // Overrides are global, so any left by an earlier test would be compared as well.
    InfoClearKeyValues();
    // Three of these are slips: one of a key in Run, one of a key in Car, and one limited to the
    // tag Car. Body.mass and Far.Away are both requested below, so they must stay silent.
    for (const char* kv : {"DrivMan.0.TimeLimt", "Body.mas", "Car:Body.mas", "Body.mass", "Far.Away"})
        ASSERT_EQ(InfoSetKeyValue(kv, "1"), 0);
    tInfo* run = InfoCreate();
    tInfo* car = InfoCreate();
    ASSERT_EQ(InfoRead(nullptr, run, (dir / "Run").c_str()), 0);
    ASSERT_EQ(InfoRead(nullptr, car, (dir / "Car").c_str()), 0);
    (void)iGetDoubleDef(run, "DrivMan.0.TimeLimit", 0);
    (void)iGetDoubleDef(car, "Body.mass", 0);
    (void)iGetDoubleDef(run, "Far.Away", 0);   /* read in one object, unread in the other */
    // The tag makes the override 'Car:Body.mas' apply to this object.
    InfoAddTag(car, "Car");
    // Both objects are searched before the overrides are asked for, and the counts are not needed
    // here. The same order is kept for the third object below.
    for (tInfo* inf : {run, car})
        (void)InfoForEachNearMiss(inf, nullptr, nullptr);
    std::map<std::string, std::string> named;
    auto collect = [](void* c, const char* key, const char* meant) {
        (*static_cast<std::map<std::string, std::string>*>(c))[key] = meant;
    };
    // The map is keyed by the override as it was given, tag included, while the name meant comes
    // without the tag.
    EXPECT_EQ(InfoForEachKeyValueMiss(collect, &named), 3);
    EXPECT_EQ(named, (std::map<std::string, std::string>{{"DrivMan.0.TimeLimt", "DrivMan.0.TimeLimit"},
                                                         {"Body.mas", "Body.mass"},
                                                         {"Car:Body.mas", "Body.mass"}}));
    EXPECT_EQ(InfoForEachKeyValueMiss(collect, &named), 0);   /* once */

    /* the override read since: silent when set again */
    ASSERT_EQ(InfoSetKeyValue("Body.mas", "2"), 0);
    tInfo* again = InfoCreate();
    ASSERT_EQ(InfoRead(nullptr, again, (dir / "Car").c_str()), 0);
    (void)iGetDoubleDef(again, "Body.mas", 0);
    (void)InfoForEachNearMiss(again, nullptr, nullptr);
    // A null callback is accepted when only the count matters.
    EXPECT_EQ(InfoForEachKeyValueMiss(nullptr, nullptr), 0);
    // Clears the global overrides, so that objects made by later tests do not see them.
    InfoClearKeyValues();
    for (tInfo* inf : {run, car, again})
        InfoDestroy(inf);
}
