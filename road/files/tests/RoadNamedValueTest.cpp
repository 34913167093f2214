/*
 * Runs the functions that split, parse and format a value text, with or without a name in front,
 * over tables of inputs and expected results. Where a conversion has a counterpart in the C
 * library, the library's answer for the same input is the expected one, and generators with
 * constant seeds add inputs that are the same on every run. Parsers are given writable copies of
 * the table texts, and strings handed back through pointers are released here with free. The last
 * two tests build keys of many lengths and compare them with plain std::string concatenation.
 */
#include "road/files/roadFilesInt.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Rest goes to the tokenizer as its second argument. With 0 a plain text ends at the first space,
// so "12.5 rest" gives "12.5"; with 1 the whole text is the value, so "a b c\n" keeps its blanks
// and its line break.
struct Token {
    const char* Text;
    int         Rest;
    const char* Want;   /* NULL: no value */
};

// For numbers value points at the number, for strings at the characters themselves. The mark
// "<null>" keeps a call that succeeded without setting a text apart from one that gave an empty
// text.
std::string fmt(unsigned flags, const char* name, const void* value, int kind)
{
    char* out = nullptr;
    EXPECT_EQ(roadNamedValueFormat(flags, name, value, kind, &out), 0);
    std::string s = out != nullptr ? out : "<null>";
    free(out);
    return s;
}

} // namespace

TEST(RoadNamedValue, ValueTokens)
{
    // An empty value and a missing one differ: "$v=" gives "", while "$(n=)" and "$novalue" give
    // null. Brackets let a value hold blanks, as in "$(n=a b) tail", and "$(n=))" has the value
    // ")". Quotes stay part of the token, and one that is never closed gives no value.
    const Token cases[] = {
        {" \t ", 0, nullptr},          {"12.5 rest", 0, "12.5"},      {"a\tb c", 0, "a\tb"},
        {"a b c\n", 1, "a b c\n"},     {"$v=", 0, ""},                {"$v= 3", 0, " 3"},
        {"$v=3 x", 0, "3"},            {"$=7", 0, "7"},               {"$novalue", 0, nullptr},
        {"$", 0, nullptr},             {"$(n=x)", 0, "x"},            {"$(n=))", 0, ")"},
        {"$(n=)", 0, nullptr},         {"$(n=a b) tail", 0, "a b"},   {"$(n=ab\n)", 0, nullptr},
        {"\"a b\" c", 0, "\"a b\""},   {"\"a\\\"b\"", 0, "\"a\\\""},   {"\"open", 0, nullptr},
        {"\"", 0, nullptr},            {"$s=\"q r\" t", 0, "\"q r\""},
    };
    for (const auto& c : cases) {
        // The tokenizer takes a mutable pointer, so each case gets its own writable copy and the
        // literals stay untouched. Nothing frees the token, and the copy lives until it has been
        // compared.
        std::string buf = c.Text;
        const char* tok = roadValueToken(buf.data(), c.Rest);
        if (c.Want == nullptr)
            EXPECT_EQ(tok, nullptr) << c.Text;
        else
            EXPECT_STREQ(tok, c.Want) << c.Text;
    }
}

TEST(RoadNamedValue, ParseWithNameAndLength)
{
    // Length counts from the start of the text to the end of the value, name and brackets
    // included: "$speed= 30" is 7 characters up to the equals sign plus 3, so 10; "$speed=30 x"
    // stops at 9; "$(w=1.5)" counts its closing bracket for 8. A plain number leaves the name
    // null, "$=4" gives an empty one.
    struct { const char* Text; const char* Name; double Value; int Length; } cases[] = {
        {"2.5", nullptr, 2.5, 3},   {"$speed= 30", "speed", 30, 10},   {"$speed=30 x", "speed", 30, 9},
        {"$(w=1.5)", "w", 1.5, 8},  {"$=4", "", 4, 3},
    };
    for (const auto& c : cases) {
        std::string buf = c.Text;
        char* name = nullptr;
        double v = -1;
        int len = 0;
        ASSERT_EQ(roadNamedValueParse(buf.data(), &name, &v, RVK_Double, &len), 0) << c.Text;
        if (c.Name == nullptr)
            EXPECT_EQ(name, nullptr);
        else
            EXPECT_STREQ(name, c.Name) << c.Text;
        EXPECT_DOUBLE_EQ(v, c.Value) << c.Text;
        EXPECT_EQ(len, c.Length) << c.Text;
        free(name);
    }
    std::string words = "first second";
    char* s = nullptr;
    // The name and length pointers may be null when the caller wants the value alone.
    ASSERT_EQ(roadNamedValueParse(words.data(), nullptr, &s, RVK_String, nullptr), 0);
    EXPECT_STREQ(s, "first");
    free(s);
    // After the free above, s still holds the old address, so finding null below proves that the
    // failing call itself cleared it.
    EXPECT_EQ(roadNamedValueParse(nullptr, nullptr, &s, RVK_String, nullptr), -1);
    EXPECT_EQ(s, nullptr);
}

TEST(RoadNamedValue, SlotParsersLeaveTheName)
{
    // The slot has to be heap text, because taking the value replaces what it points at:
    // "$(label=two words)" hands out the value and leaves "label" behind for the caller to free.
    char* slot = strdup("$(label=two words)");
    char* s = nullptr;
    EXPECT_EQ(roadParTxtTakeStr(&slot, &s), 0);
    EXPECT_STREQ(s, "two words");
    EXPECT_STREQ(slot, "label");
    free(s);
    free(slot);

    // Without a name the string is taken whole, blanks included, and the slot becomes null, so
    // there is no slot left to free.
    slot = strdup("rest of line");
    EXPECT_EQ(roadParTxtTakeStr(&slot, &s), 0);
    EXPECT_STREQ(s, "rest of line");
    EXPECT_EQ(slot, nullptr);
    free(s);

    // An equals sign with nothing behind it reads as 0 and succeeds, overwriting the 42.
    slot = strdup("$w=");
    int i = 42;
    EXPECT_EQ(roadParTxtTakeInt(&slot, &i), 0);
    EXPECT_EQ(i, 0);
    EXPECT_STREQ(slot, "w");
    free(slot);

    // Without an equals sign there is no value: the call fails and d keeps its 7, yet the slot is
    // still reduced to the bare name.
    slot = strdup("$w");
    double d = 7;
    EXPECT_EQ(roadParTxtTakeDbl(&slot, &d), -1);
    EXPECT_EQ(d, 7);
    EXPECT_STREQ(slot, "w");
    free(slot);

    // An empty slot answers 1, which callers can tell from both success (0) and a value that
    // cannot be read (-1).
    slot = nullptr;
    EXPECT_EQ(roadParTxtTakeDbl(&slot, &d), 1);
    float f = 0;
    EXPECT_EQ(roadValueParse("$x=0.25", &f, RVK_Float), 0);
    EXPECT_FLOAT_EQ(f, 0.25f);
}

TEST(RoadNamedValue, FormatsInAndOutOfWriteMode)
{
    double third = 1.0 / 3, tenth = 0.1, tiny = 1e-20;
    // Floats need their own precision: with 15 digits 0.1f would show as 0.100000001490116, with 6
    // it reads 0.1.
    float ftenth = 0.1f;
    int n = -3;
    EXPECT_EQ(fmt(0, nullptr, &third, RVK_Double), "0.333333333333333");
    EXPECT_EQ(fmt(0, nullptr, &tenth, RVK_Double), "0.1");
    EXPECT_EQ(fmt(0, nullptr, &ftenth, RVK_Float), "0.1");
    EXPECT_EQ(fmt(0, nullptr, &tiny, RVK_Double), "1e-20");
    EXPECT_EQ(fmt(7, "n", &tenth, RVK_Double), "$n=0.1");
    /* Numbers read the same as printf's "%.15g" ("%.6g" for floats) writes them, at the edges of
     * the exponent form, of the range and for signed zeros and values that are not numbers. */
    std::vector<double> nums = {0.0, -0.0, 657.07963267949, 1e15, 1e16, 123456789012345678.0,
                                1e-4, 1.5e-5, -2.5e300, 5e-324, 1.0 / 7, HUGE_VAL, -HUGE_VAL, NAN,
                                -NAN, 200, -90, 999999999999999, -999999999999999, 1e15 - 0.5,
                                999999, 1e6, 1000001, 99999.5, 4294967296.0};
    /* whole numbers of every length about the precisions, and halves */
    std::mt19937_64 rng(219);
    // The modulus runs from 2 to 2^56, about 7.2e16, so the whole numbers grow from 1 to 17 digits
    // and cross both precisions, 6 and 15, where "%g" changes to the exponent form.
    for (int i = 0; i < 400; ++i) {
        const double w = static_cast<double>(rng() % (uint64_t(1) << (1 + i % 56)));
        nums.push_back(i % 3 == 0 ? -w : w);
        nums.push_back(w + 0.5);
    }
    for (const double v : nums) {
        char want[64];
        snprintf(want, sizeof want, "%.15g", v);
        EXPECT_EQ(fmt(0, nullptr, &v, RVK_Double), want) << want;
        const float f = static_cast<float>(v);
        snprintf(want, sizeof want, "%.6g", static_cast<double>(f));
        EXPECT_EQ(fmt(0, nullptr, &f, RVK_Float), want) << want;
        snprintf(want, sizeof want, "$n=%.15g", v);
        EXPECT_EQ(fmt(7, "n", &v, RVK_Double), want) << want;
    }
    /* Integers as "%d" writes them; after a long name the text is cut at 1023 characters inside
     * the number, as snprintf cuts it. */
    const int ints[] = {0, 7, -1, 1000, INT_MAX, INT_MIN};
    // The dollar sign, 1015 letters and the equals sign take 1017 of the 1023 characters, leaving
    // 6 for the number: -2147483648 ends as "-21474", while 1000 still fits whole.
    const std::string longName(1015, 'k');
    for (const int i : ints) {
        char want[1100];
        snprintf(want, sizeof want, "%d", i);
        EXPECT_EQ(fmt(0, nullptr, &i, RVK_Int), want) << want;
        snprintf(want, sizeof want, "$%s=%d", longName.c_str(), i);
        // For a text that is already shorter this writes behind its end, inside the 1100 bytes,
        // and changes nothing.
        want[1023] = '\0';
        EXPECT_EQ(fmt(0, longName.c_str(), &i, RVK_Int), want) << i;
    }
    for (const double v : nums) {
        char want[1100];
        snprintf(want, sizeof want, "$%s=%.15g", longName.c_str(), v);
        want[1023] = '\0';
        EXPECT_EQ(fmt(0, longName.c_str(), &v, RVK_Double), want) << v;
    }
    EXPECT_EQ(fmt(7, "n", &n, RVK_Int), "$n=-3");
    EXPECT_EQ(fmt(0, "", &n, RVK_Int), "-3");
    // Flags 7 put a named string in brackets and quote an unnamed one that holds a blank; a quote
    // inside the value brings escaped quotes even within brackets. Flags 0 write name and value as
    // they are. An empty unnamed string stays empty under 7, without quotes.
    struct { unsigned Flags; const char* Name; const char* Value; const char* Want; } strs[] = {
        {7, "n", "v", "$(n=v)"},          {0, "n", "v", "$n=v"},
        {7, nullptr, "a b", "\"a b\""},   {0, nullptr, "a b", "a b"},
        {7, nullptr, "say \"hi\"", "\"say \\\"hi\\\"\""},
        {7, "n", "say \"hi\"", "$(n=\"say \\\"hi\\\"\")"},
        {0, nullptr, "say \"hi\"", "say \"hi\""},
        {7, "n", "", "$(n=)"},            {0, "n", "", "$n="},   {7, nullptr, "", ""},
        {7, "n", "a b", "$(n=a b)"},
    };
    for (const auto& c : strs)
        EXPECT_EQ(fmt(c.Flags, c.Name, c.Value, RVK_String), c.Want) << c.Value;
    // A null string is formatted successfully as an empty text, dropping even its name, while a
    // null pointer to a number is an error.
    EXPECT_EQ(fmt(7, "n", nullptr, RVK_String), "");
    char* out = nullptr;
    EXPECT_EQ(roadNamedValueFormat(0, nullptr, nullptr, RVK_Double, &out), -1);

    /* A formatted text is cut at 1023 characters. */
    std::string big(2000, 'x');
    EXPECT_EQ(fmt(7, "name", big.c_str(), RVK_String).size(), 1023u);
    EXPECT_EQ(fmt(0, nullptr, big.c_str(), RVK_Raw).size(), 1023u);

    // Each call replaces the text in the slot, so only the last one is freed here. The flag
    // 0x10000 gives the bracketed form that 7 gives in the calls above.
    char* slot = strdup("old");
    EXPECT_EQ(roadObjFmtStr(0x10000, "n", "v", &slot), 0);
    EXPECT_STREQ(slot, "$(n=v)");
    EXPECT_EQ(roadObjFmtStr(0, "n", "v", &slot), 0);
    EXPECT_STREQ(slot, "$n=v");
    free(slot);
}

TEST(RoadNamedValue, Scanning)
{
    // Runs of separators count as one and leading ones are skipped, so no empty token appears. A
    // null text continues from pos, which turns null with the last token and makes the next call
    // answer null.
    char text[] = ";;a;b;;c";
    char* pos = nullptr;
    EXPECT_STREQ(roadStrTok(text, ";", &pos), "a");
    EXPECT_STREQ(roadStrTok(nullptr, ";", &pos), "b");
    EXPECT_STREQ(roadStrTok(nullptr, ";", &pos), "c");
    EXPECT_EQ(pos, nullptr);
    EXPECT_EQ(roadStrTok(nullptr, ";", &pos), nullptr);
    EXPECT_EQ(roadStrSpn("  \tx", " \t"), 3);
    EXPECT_EQ(roadStrSpn(nullptr, " "), 0);
}

// Numbers that are not finite are refused by every conversion of a value text, plain or named;
// texts that hold no number at all are no number reader's business.
TEST(RoadNamedValue, NonFiniteNumbersAreRefused)
{
    const char* bad[] = {"inf", "-inf", "nan", "-nan", "NaN", "infinity", "1e999", "$w=nan",
                         "$(w=inf)", "nanx"};
    for (const char* t : bad) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(roadValueTextFinite(t));
        double d = 5;
        EXPECT_EQ(roadValueParse(t, &d, RVK_Double), -1);
        // A refused number overwrites the 5 with 0, unlike a missing value, which leaves the
        // target alone.
        EXPECT_EQ(d, 0);
        float f = 5;
        EXPECT_EQ(roadValueParse(t, &f, RVK_Float), -1);
        EXPECT_EQ(f, 0);
        char* slot = strdup(t);
        double v = 5;
        EXPECT_EQ(roadParTxtTakeDbl(&slot, &v), -1);
        EXPECT_EQ(v, 0);
        free(slot);
    }
    /* beyond float, still a double */
    float f = 5;
    EXPECT_EQ(roadValueParse("1e39", &f, RVK_Float), -1);
    double d = 0;
    EXPECT_EQ(roadValueParse("1e39", &d, RVK_Double), 0);
    EXPECT_EQ(d, 1e39);

    // True means only that no infinite or undefined number was found, so words, an empty text and
    // null pass as well.
    const char* fine[] = {"3.5", "-1e300", "$w=2", "Default", "", "-", "tex.png", nullptr};
    for (const char* t : fine)
        EXPECT_TRUE(roadValueTextFinite(t)) << (t != nullptr ? t : "NULL");
    /* plain decimals about the length where one can overflow, a number behind a line break, a
     * second token that is not the value */
    EXPECT_FALSE(roadValueTextFinite(std::string(309, '9').c_str()));
    // The largest double is about 1.8e308: 309 nines come to about 1e309 and overflow, 299 nines
    // stay below 1e300.
    EXPECT_TRUE(roadValueTextFinite(std::string(299, '9').c_str()));
    EXPECT_TRUE(roadValueTextFinite(("-" + std::string(298, '9') + " x").c_str()));
    EXPECT_FALSE(roadValueTextFinite("\n1e999"));
    EXPECT_FALSE(roadValueTextFinite(" 1e999 2"));
    EXPECT_TRUE(roadValueTextFinite("12 1e999"));
}

/* The number conversion answers what strtod and sscanf answer, bit for bit and to the same end,
 * for the plain decimals it converts itself and for every form it hands on. */
TEST(RoadNamedValue, NumbersConvertAsTheLibraryDoes)
{
    std::vector<std::string> texts = {
        "0", "-0", "+0", "12.5", "  7", "\t-3.25x", "+4.5e3", "-.5", ".5", "5.", "1.e5", "1e",
        "1e+", "1e-3", "0x1p4", "-0X10", "0x", "inf", "-Infinity", "nan", "nan(1)", "+-3", "-+3",
        "+", "-", ".", ".e5", "", "   ", "abc", "1e400", "-1e400", "1e-400", "4e-320",
        "2.2250738585072011e-308", "9007199254740993", "0.1000000000000000055511151231257827",
        "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649"
        "0e-1", "1,5", "3\r", "\v8", "00012", "1_000",
        /* about the bounds of the digits read in place: 2^53, 19 digits, 22 after the point */
        "9007199254740992", "9007199254740992.5", "900719925474099.3", "0.9007199254740993",
        "1234567890123456789", "12345678901234567890", "18446744073709551617", "-0.0",
        "0.0000000000000000000001", "0.00000000000000000000001", "1.0000000000000000000001",
        "0000000000000000000000000001.5", "-.0000000000000000000000", "12.5 3", "7.25\n1"};
    std::mt19937_64 rng(219);
    for (int i = 0; i < 2000; ++i) {
        double d = 0;
        const uint64_t bits = rng();
        // Random bits taken as a double reach every exponent, subnormals, infinities and NaN
        // included, which random decimals would hardly do.
        std::memcpy(&d, &bits, sizeof d);
        char buf[64];
        snprintf(buf, sizeof buf, i % 2 != 0 ? "%.17g" : "%.6g", d);
        texts.emplace_back(buf);
        texts.push_back(std::to_string(rng() % 100000) + "." + std::to_string(rng()));
        /* up to 24 digits with the point anywhere or nowhere, as a road file writes numbers */
        std::string digits = std::to_string(rng()) + std::to_string(rng());
        digits.resize(1 + rng() % 24);
        // For three digits the position runs from 0 to 4: 0 puts the point in front, 3 behind the
        // last digit, and 4 means none. The check below is needed because insert throws for a
        // position past the end.
        const size_t point = rng() % (digits.size() + 2);
        if (point <= digits.size())
            digits.insert(point, ".");
        texts.push_back((rng() % 3 == 0 ? "-" : "") + digits);
    }
    for (const std::string& t : texts) {
        char* endLib = nullptr;
        char* endOurs = nullptr;
        const double lib = strtod(t.c_str(), &endLib);
        const double ours = roadStrToD(t.c_str(), &endOurs);
        uint64_t a = 0, b = 0;
        // Comparing bits tells -0 from 0 and lets a NaN equal itself, neither of which == on
        // doubles would do.
        std::memcpy(&a, &lib, sizeof a);
        std::memcpy(&b, &ours, sizeof b);
        EXPECT_EQ(a, b) << '"' << t << '"';
        EXPECT_EQ(endLib - t.c_str(), endOurs - t.c_str()) << '"' << t << '"';
    }

    /* atoi's value for its plain decimals and for every form and range it hands on */
    std::vector<std::string> whole = {
        "", " ", "7", "-7", "+7", "+-7", "-+7", "+", "-", " \t\v+42x", "007", "-0", "0x10",
        "12.9", "1e5", "2147483647", "2147483648", "-2147483649", "99999999999",
        "9223372036854775807", "9223372036854775808", "-9223372036854775809",
        "99999999999999999999999", "\n5", "5\n", "x5"};
    // Cutting the text to 1 to 20 characters varies the number's size and can leave a lone minus
    // sign.
    for (int i = 0; i < 500; ++i)
        whole.push_back(std::to_string(static_cast<int64_t>(rng())).substr(0, 1 + rng() % 20));
    for (const std::string& t : whole)
        EXPECT_EQ(roadTextToInt(t.c_str()), atoi(t.c_str())) << '"' << t << '"';

    const char* ints[] = {"", "  ", "7", " -7 8", "+3 4 5 6", "3,4", "3 x", "x 3", "- 3",
                          "99999999999 1", "-2147483649 2", "0x10 2", "12\n34", "1e5 6", "5 ",
                          "+-3 4", "-0 +0 00", "3-4 5", " +12\t-13", "9223372036854775808 1"};
    for (const char* t : ints) {
        // The -9 shows which fields were never written: "3,4" stores 3, returns 1 and must leave
        // the other two alone. An empty text must return sscanf's EOF, not 0.
        int lib[3] = {-9, -9, -9}, ours[3] = {-9, -9, -9};
        const int nLib = sscanf(t, "%d %d %d", &lib[0], &lib[1], &lib[2]);
        EXPECT_EQ(roadScanInts(t, ours, 3), nLib) << '"' << t << '"';
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(ours[k], lib[k]) << '"' << t << "\" " << k;
    }
}

/* A decimal taken as it stands instead of its formatted value must read as the formatted value
 * reads; the texts it refuses go through the formatter. */
TEST(RoadNamedValue, DecimalsThatKeepTheirValue)
{
    // Up to 15 significant digits survive "%.15g". Leading zeros do not count, so
    // "0.000000000000001" is kept, but trailing ones do, so "100000000000000.0" has 16 and is
    // refused.
    const struct {
        const char* Text;
        bool Keeps;
    } cases[] = {
        {"0", true}, {"-0", true}, {"+7", true}, {".5", true}, {"5.", true}, {"-.25", true},
        {"0.1", true}, {"2.675", true}, {"0.600000023841858", true}, {"13.8888888888889", true},
        {"123456789012345", true}, {"0.000000000000001", true}, {"100000000000000.0", false},
        {"1234567890123456", false}, {"0.1234567890123456", false}, {"0.30000000000000004", false},
        {"1e5", false}, {"0x10", false}, {"inf", false}, {"nan", false}, {"", false},
        {".", false}, {"-", false}, {"+-1", false}, {"1.2.3", false}, {"1,5", false},
        {"$v=1", false}, {"\"1\"", false}, {" 1", false}, {"1 ", false}};
    for (const auto& c : cases)
        EXPECT_EQ(roadDecimalKeepsValue(c.Text), c.Keeps) << '"' << c.Text << '"';

    std::mt19937_64 rng(2191);
    std::vector<std::string> texts;
    for (const auto& c : cases)
        texts.emplace_back(c.Text);
    for (int i = 0; i < 20000; ++i) {
        /* up to 17 digits, leading zeros and the point anywhere or nowhere */
        std::string digits = std::string(rng() % 4, '0') + std::to_string(rng());
        digits.resize(1 + rng() % 17);
        const size_t point = rng() % (digits.size() + 2);
        if (point <= digits.size())
            digits.insert(point, ".");
        texts.push_back((rng() % 3 == 0 ? "-" : "") + digits);
    }
    for (const std::string& t : texts) {
        // Refusing is no failure here, since a refused text merely takes the longer way; only a
        // text wrongly kept could change a value.
        if (!roadDecimalKeepsValue(t.c_str()))
            continue;
        const double asRead = roadStrToD(t.c_str(), nullptr);
        char text[ROAD_VALUE_FMT_BUF];
        roadNamedValueFormatIn(0, nullptr, &asRead, RVK_Double, text);
        const double formatted = roadStrToD(text, nullptr);
        uint64_t a = 0, b = 0;
        std::memcpy(&a, &asRead, sizeof a);
        std::memcpy(&b, &formatted, sizeof b);
        EXPECT_EQ(a, b) << '"' << t << "\" as \"" << text << '"';
    }
}

/* Keys below another, on both sides of the key buffer's size. */
TEST(RoadNamedValue, SubKeysOfEveryLength)
{
    // The dot and "Tag" add 4 characters, so lengths 123 and 124 give keys of 127 and 128. An
    // empty name adds no dot, and an empty key still gets one, as in ".ID".
    for (size_t n : {0, 1, 6, 122, 123, 124, 127, 128, 300}) {
        const std::string key(n, 'k');
        for (const char* name : {"", "ID", "Tag"}) {
            const std::string want = *name != '\0' ? key + "." + name : key;
            const tRoadSubKey k(key, name);
            EXPECT_STREQ(k.c_str(), want.c_str()) << n << ' ' << name;
            EXPECT_EQ(k.str(), want);
        }
    }
}

/* A reused key buffer on both sides of its size, long after short and short after long; a
 * value copied in whole the same way. */
TEST(RoadNamedValue, ReusedKeysOfEveryLength)
{
    // One object serves all the lengths, so characters or a length left over from the previous,
    // longer or shorter key would show in the next comparison.
    tRoadKeyBuf k;
    for (size_t n : {0, 120, 1, 126, 127, 128, 5, 300, 2, 126, 253, 254, 255, 256, 3, 600, 0}) {
        const std::string base(n, 'b');
        // The number follows the base without a separator: 126 letters and "42" make 128
        // characters.
        k.setNumbered(base, 42);
        EXPECT_STREQ(k.c_str(), (base + "42").c_str()) << n;
        EXPECT_EQ(k.view(), base + "42");
        k.set(base, ".Seg.");
        EXPECT_STREQ(k.c_str(), (base + ".Seg.").c_str()) << n;
        k.assign(base);
        EXPECT_STREQ(k.c_str(), base.c_str()) << n;
        EXPECT_EQ(k.view().size(), n);
    }
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would have
    // a wider type.
    k.setNumbered("L.", -2147483647 - 1);
    EXPECT_STREQ(k.c_str(), "L.-2147483648");
}
