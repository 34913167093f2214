// The scratchpad: type lookup by the first 63 characters, the type and note limits with their
// one warning, empty lines for missing fields, overflowed notes, the stamp field, the number
// format's check, big audits, producers in several threads, and what a python3 client on
// channel 2 receives (spad_client.py beside this file).
#include "comm/SPad.h"

#include "comm/Yux.h"
#include "driver/tests/Channel2Client.h"
#include "base/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Filled by logHook and read by countOf. It lives at namespace scope because the log hook is a
// plain function with nowhere else to keep its state, so SetUp has to empty it before each test.
std::vector<std::string> warnings;
// Keeps only lines of a non-zero kind, so plain messages of kind 0 never enter the counts.
int logHook(int kind, const char* line)
{
    if (kind != 0)
        warnings.push_back(line);
    return 0;
}
// Counts the lines that contain the text, not its occurrences: a line holding it twice still adds
// one. A short text therefore also matches longer warnings that include it.
int countOf(const std::string& text)
{
    int n = 0;
    for (const std::string& w : warnings)
        n += w.find(text) != std::string::npos;
    return n;
}

// The list of field names ends at the null pointer; no count is passed along with it.
const char* const Fields3[] = {"a", "b", "c", nullptr};

// Each test starts on a freshly initialised scratchpad with its own log hook installed. The
// previous hook is kept in prev and put back only after SPad_Cleanup, so whatever the cleanup logs
// does not reach it.
class SPadTest : public ::testing::Test {
protected:
    tLogHook prev = nullptr;
    void SetUp() override
    {
        Log_Reset();
        warnings.clear();
        prev = Log_SetHook(logHook);
        // A value inherited from the environment would raise the type limit and break the limit
        // test, so it goes before SPad_Init. This also cleans up after a big-audit test that
        // stopped early at a failed assertion.
        unsetenv("KS_BIGAUDIT");
        ASSERT_EQ(SPad_Init(nullptr, 2, nullptr), 0);
    }
    void TearDown() override
    {
        SPad_Cleanup();
        Log_SetHook(prev);
        Log_Reset();
    }
};

TEST_F(SPadTest, LongNamesAreCutTo63AndTypesStaySorted)
{
    const std::string longName(70, 'x');
    tSPadNote* n = SPad_StartNote(longName.c_str(), 4, 0x12345, Fields3, 1, 2);
    ASSERT_NE(n, nullptr);
    tSPadType* t = SPad_FindType(longName.substr(0, 63).c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(SPad_FindType((longName.substr(0, 63) + "yyy").c_str()), t);   /* cut the same way */
    EXPECT_EQ(std::string(SPad_TypeGetName(t)), longName.substr(0, 63));
    // Only the low 16 bits of the type number are kept: 0x12345 becomes 0x2345.
    EXPECT_EQ(SPad_TypeGetNo(t), 0x2345);
    EXPECT_EQ(SPad_FindType(longName.substr(0, 62).c_str()), nullptr);
    // Added out of order on purpose: the index follows the sorted names, not the order of
    // creation. The long name of x's sorts last, at index 3, which makes 4 the first index past
    // the end.
    for (const char* name : {"b", "a", "c"})
        SPad_StartNote(name, 1, 0, nullptr, 0, 0);
    ASSERT_EQ(SPad_GetTypeCount(), 4);
    EXPECT_STREQ(SPad_TypeGetName(SPad_GetType(0)), "a");
    EXPECT_STREQ(SPad_TypeGetName(SPad_GetType(1)), "b");
    EXPECT_STREQ(SPad_TypeGetName(SPad_GetType(2)), "c");
    EXPECT_EQ(SPad_GetType(4), nullptr);
    EXPECT_EQ(SPad_GetType(-1), nullptr);
    /* field names: cut to 15 characters, looked up by name, the stamp's name */
    const char* const longField[] = {"a_field_name_longer_than_15", nullptr};
    tSPadType* lf = SPad_NoteGetType(SPad_StartNote("F", 1, 0, longField, 0, 0));
    EXPECT_STREQ(SPad_TypeGetField(lf, 0), "a_field_name_lo");
    EXPECT_EQ(SPad_TypeFieldIndex(lf, "a_field_name_lo"), 0);
    EXPECT_EQ(SPad_TypeFieldIndex(lf, "x"), -1);
    EXPECT_STREQ(SPad_TypeGetField(lf, SPAD_STAMP_FIELD), "Timestamp");
    EXPECT_EQ(SPad_TypeGetField(lf, 1), nullptr);
    SPad_Clear();
    EXPECT_EQ(SPad_GetTypeCount(), 0);
}

TEST_F(SPadTest, TheTypeAndNoteLimitsWarnOnce)
{
    // Every type is created with a single note slot, and the loop uses it up. T5 below is
    // therefore a known type that is already full.
    for (int k = 0; k < 128; k++)
        ASSERT_NE(SPad_StartNote(("T" + std::to_string(k)).c_str(), 1, k, nullptr, 0, 0), nullptr) << k;
    EXPECT_EQ(SPad_StartNote("T128", 1, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(SPad_StartNote("T129", 1, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(countOf("SPad_StartNote(T128): Max. number of note types exceeded!"), 1);
    // The shorter text would match a warning for T129 as well, so a count of 1 shows that the
    // second refusal stayed silent.
    EXPECT_EQ(countOf("Max. number of note types exceeded"), 1);
    /* a known type still gets notes until its slots are used up */
    EXPECT_EQ(SPad_StartNote("T5", 1, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(SPad_StartNote("T5", 1, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(countOf("SPad_StartNote(T5): Max. number of notes exceeded!"), 1);
}

TEST_F(SPadTest, BigAuditsAllow10000Types)
{
    setenv("KS_BIGAUDIT", "1", 1);
    // SetUp has already initialised without the variable, so the larger limit needs a second
    // SPad_Init after setenv.
    SPad_Init(nullptr, 2, nullptr);
    char name[16];
    for (int k = 0; k < 10000; k++) {
        // The zero padding makes the sorted order equal the numeric one, so index 9999 is Q09999.
        // Without it Q10 would sort before Q2.
        std::snprintf(name, sizeof name, "Q%05d", k);
        ASSERT_NE(SPad_StartNote(name, 1, 0, nullptr, 0, 0), nullptr) << k;
    }
    EXPECT_EQ(SPad_StartNote("Z", 1, 0, nullptr, 0, 0), nullptr);
    EXPECT_STREQ(SPad_TypeGetName(SPad_GetType(9999)), "Q09999");
    unsetenv("KS_BIGAUDIT");
}

TEST_F(SPadTest, FieldsStampMissingValuesAndVectors)
{
    tSPadNote* n = SPad_StartNote("Demo", 3, 7, Fields3, 1.5, 20.25);
    SPad_AddInt(n, -42);
    SPad_AddString(n, "text");
    EXPECT_EQ(SPad_NoteGetField(n, 0), nullptr) << "not readable before it is finished";
    EXPECT_EQ(SPad_TypeGetNote(SPad_NoteGetType(n), 0), nullptr);
    EXPECT_EQ(SPad_FinishNote(n), 0);
    // Finishing is a one-time step: the second call reports -1 and leaves the note readable as it
    // was.
    EXPECT_EQ(SPad_FinishNote(n), -1);
    SPad_AddInt(n, 5);   /* ignored */
    EXPECT_STREQ(SPad_NoteGetField(n, 0), "-42");
    EXPECT_STREQ(SPad_NoteGetField(n, 1), "text");
    EXPECT_STREQ(SPad_NoteGetField(n, 2), "") << "a missing field is an empty value";
    EXPECT_EQ(SPad_NoteGetField(n, 3), nullptr);
    // The stamp holds the two times with six decimals and then the note's running number within
    // its type, which starts at 0.
    EXPECT_STREQ(SPad_NoteGetField(n, SPAD_STAMP_FIELD), "1.500000 20.250000 0");
    int nf = 0;
    const char* const* f = SPad_NoteGetFields(n, &nf);
    ASSERT_EQ(nf, 3);
    EXPECT_STREQ(f[1], "text");
    // A refused SPad_StartNote gives null, and finishing null is accepted, so a producer need not
    // check before it finishes.
    EXPECT_EQ(SPad_FinishNote(nullptr), 0);

    tSPadType* t = SPad_NoteGetType(n);
    // Null field names are fine for a known type: it keeps the three names from its first note,
    // and a missing third value still reads as empty.
    tSPadNote* v = SPad_StartNote("Demo", 3, 7, nullptr, 0, 0);
    const int iv[] = {1, -2, 3};
    const double dv[] = {0.5, 1e-7};
    const float fv[] = {2.5f};
    // A vector takes one field, its elements parted by single blanks. Three vectors thus fill
    // exactly the three fields.
    SPad_AddIntVec(v, iv, 3);
    SPad_AddDoubleVec(v, dv, 2);
    SPad_AddFloatVec(v, fv, 1);
    ASSERT_EQ(SPad_FinishNote(v), 0);
    EXPECT_STREQ(SPad_NoteGetField(v, 0), "1 -2 3");
    EXPECT_STREQ(SPad_NoteGetField(v, 1), "0.5 1e-07");
    EXPECT_STREQ(SPad_NoteGetField(v, 2), "2.5");
    EXPECT_STREQ(SPad_NoteGetField(v, SPAD_STAMP_FIELD), "0.000000 0.000000 1");
    EXPECT_EQ(SPad_TypeGetNNotes(t), 2);
    EXPECT_EQ(SPad_TypeGetNote(t, 1), v);

    /* a value with a line feed yields two fields */
    tSPadNote* w = SPad_StartNote("Demo", 3, 7, nullptr, 0, 0);
    SPad_AddF(w, "%s\n%d", "x", 9);
    ASSERT_EQ(SPad_FinishNote(w), 0);
    EXPECT_STREQ(SPad_NoteGetField(w, 0), "x");
    EXPECT_STREQ(SPad_NoteGetField(w, 1), "9");
    EXPECT_STREQ(SPad_NoteGetField(w, 2), "");
}

TEST_F(SPadTest, AnOverflowedNoteIsNeitherSentNorSplit)
{
    tSPadNote* n = SPad_StartNote("Big", 2, 0, Fields3, 0, 0);
    SPad_AddString(n, std::string(400, 'a').c_str());
    // The header counts towards the limit too. The two values with their line feeds make only 502
    // characters, but the type line and the stamp add 32.
    SPad_AddString(n, std::string(100, 'b').c_str());   /* beyond 510 characters */
    SPad_AddInt(n, 1);                                   /* ignored */
    EXPECT_EQ(SPad_FinishNote(n), -1);
    tSPadType* t = SPad_NoteGetType(n);
    EXPECT_EQ(SPad_TypeGetNote(t, 0), nullptr) << "the reader never sees it";
    EXPECT_EQ(SPad_NoteGetField(n, 0), nullptr);
    /* just within: "asyndataBig\n" + the stamp + a value bringing the text to 510, plus its line
     * feed; the missing fields then no longer fit either */
    tSPadNote* m = SPad_StartNote("Big", 2, 0, nullptr, 0, 0);
    // 12 characters for the type line and 20 for the stamp give 32, so the value below is 478
    // characters long.
    const int head = static_cast<int>(std::string("asyndataBig\n0.000000 0.000000 1\n").size());
    SPad_AddString(m, std::string(510 - head, 'c').c_str());
    EXPECT_EQ(SPad_FinishNote(m), -1);
    /* seventeen fields overflow too */
    tSPadNote* k = SPad_StartNote("Many", 1, 0, nullptr, 0, 0);
    // The number of fields is what stops this note, not its length: the values 0 to 16 with their
    // line feeds take just 41 characters.
    for (int i = 0; i < 17; i++)
        SPad_AddInt(k, i);
    EXPECT_EQ(SPad_FinishNote(k), -1);
}

TEST_F(SPadTest, NumberFormatTakesOneFloatingConversionOnly)
{
    // A format is used only if it consumes exactly one double; literal text and %% around it are
    // allowed. The others would misread the argument (%d, %s, %ld), need a further one (%f %f,
    // %*g), write through a pointer (%n) or print no value (abc). They fall back to the default,
    // which gives 3.14159.
    const struct { const char* fmt; const char* want; } cases[] = {
        {"%.3f", "3.142"},    {"%10.2e", "  3.14e+00"}, {"%+G", "+3.14159"}, {"v=%g m", "v=3.14159 m"},
        {"%%%.1f", "%3.1"},   {"%d", "3.14159"},        {"%s", "3.14159"},   {"%f %f", "3.14159"},
        {"%n", "3.14159"},    {"%*g", "3.14159"},       {"%ld", "3.14159"},  {"abc", "3.14159"},
        {"%.1234567890123f", "3.14159"},                {nullptr, "3.14159"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fmt ? c.fmt : "NULL");
        // The type has one note slot, so without clearing, the second case would get no note.
        // Clearing also drops the format set by the case before.
        SPad_Clear();
        const char* const field[] = {"v", nullptr};
        tSPadNote* n = SPad_StartNote("F", 1, 0, field, 0, 0);
        SPad_TypeSetFormat(SPad_NoteGetType(n), c.fmt);
        SPad_AddDouble(n, 3.14159);
        ASSERT_EQ(SPad_FinishNote(n), 0);
        EXPECT_STREQ(SPad_NoteGetField(n, 0), c.want);
    }
}

/* The default number format and the stamp read as printf's "%g" and "%f" would write them. */
TEST_F(SPadTest, DefaultFormatsReadAsPrintfWritesThem)
{
    // The values sit on the edges of %g: 0.0001 stays in fixed notation while 0.00001234567 turns
    // to an exponent, and 999999.4999 gives 999999 while 999999.5 rounds up to 1e+06. Negative
    // zero must keep its sign.
    const double values[] = {0, -0.0, 1e-7, 0.0001, 0.00001234567, 2.5, 3.14159265, 123456, 1234567, 999999.5,
                             -42.125, 1e300, -1e-300, 5e-324, 0.1 + 0.2, 1.0 / 3, 999999.4999, 1e15};
    const char* const field[] = {"v", nullptr};
    int k = 0;
    for (double v : values) {
        SCOPED_TRACE(v);
        const double t = std::fabs(v) < 1e100 ? v : 0;   /* a stamp of 1e300 would not fit */
        tSPadNote* n = SPad_StartNote("G", 100, 0, field, t, -t);
        SPad_AddDouble(n, v);
        ASSERT_EQ(SPad_FinishNote(n), 0);
        char want[512];
        std::snprintf(want, sizeof want, "%g", v);
        EXPECT_STREQ(SPad_NoteGetField(n, 0), want);
        // k follows the running number in the stamp, so it must advance once per note. Passing t
        // and -t covers both signs, including -0.000000.
        std::snprintf(want, sizeof want, "%f %f %u", t, -t, k++);
        EXPECT_STREQ(SPad_NoteGetField(n, SPAD_STAMP_FIELD), want);
    }
    /* a stamp too long for a note overflows it */
    tSPadNote* big = SPad_StartNote("G", 100, 0, field, 1e300, 1e300);
    SPad_AddDouble(big, 1);
    EXPECT_EQ(SPad_FinishNote(big), -1);
}

TEST_F(SPadTest, ProducersInSeveralThreads)
{
    std::vector<std::thread> th;
    std::atomic<int> finished{0};
    for (int k = 0; k < 4; k++)
        th.emplace_back([k, &finished] {
            for (int i = 0; i < 200; i++) {
                // Odd rounds share one type and even rounds use the thread's own: 4 times 100
                // notes make the 400 in Shared, and four own types plus Shared make 5. The
                // temporary name lives until the call returns.
                tSPadNote* n = SPad_StartNote(i % 2 ? "Shared" : ("Own" + std::to_string(k)).c_str(), 1000, 0, Fields3, i, k);
                SPad_AddInt(n, i);
                SPad_AddDouble(n, k);
                // Results are only counted here and checked after the join, once no producer is
                // running any more.
                finished += SPad_FinishNote(n) == 0;
            }
        });
    for (std::thread& t : th)
        t.join();
    EXPECT_EQ(finished, 800);
    EXPECT_EQ(SPad_TypeGetNNotes(SPad_FindType("Shared")), 400);
    EXPECT_EQ(SPad_GetTypeCount(), 5);
}

/* ---------------- a python3 client on channel 2 ---------------- */

std::recursive_mutex commLock;
// The mutex is recursive, so a thread that already holds it can lock it again without blocking
// itself.
void lockIt() { commLock.lock(); }
void unlockIt() { commLock.unlock(); }

// Hex keeps messages with line feeds on one line and makes each byte visible: a line feed becomes
// 0a. The loop variable is unsigned so that bytes from 0x80 up do not give a negative index.
std::string hexOf(const std::string& s)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST_F(SPadTest, APython3ClientOnChannel2ReceivesTheDefinitionAndTheNote)
{
    if (std::system("python3 -c 'import struct, socket' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3";
    std::vector<std::string> got;
    int rc = -1;
    // A fatal assertion inside the helper only leaves the helper; the macro ends this test as
    // well, before it compares incomplete results.
    ASSERT_NO_FATAL_FAILURE(drvtest::runChannel2Client(
        KS_SPAD_CLIENT, lockIt, unlockIt,
        [] {
            // SPad_StartNoteNow takes its times from this function, so the stamps are fixed and
            // can be compared as text. SPad_StartNote uses the times it is given, hence the zeros
            // for End.
            const auto time = [](double* t1, double* t2) {
                *t1 = 1.25;
                *t2 = 30.5;
            };
            SPad_Init(nullptr, 2, time);
            tSPadNote* a = SPad_StartNoteNow("QuantAudit-Speed", 2, 0, Fields3);   /* no definition */
            SPad_AddInt(a, 1);
            SPad_FinishNote(a);
            tSPadNote* n = SPad_StartNoteNow("Demo", 2, 0, Fields3);
            SPad_AddInt(n, 5);
            SPad_AddString(n, "x");   /* "c" is missing */
            SPad_FinishNote(n);
            SPad_FinishNote(SPad_StartNote("End", 1, 0, nullptr, 0, 0));
        },
        &got, &rc));
    EXPECT_EQ(rc, 0);
    // The whole sequence is compared, so an extra or misplaced message fails too. A definition
    // comes once, ahead of the first note of its type; End has no fields, so nothing follows its
    // DEF line. Each missing field still sends its line feed.
    const std::vector<std::string> want = {
        hexOf("asyndataQuantAudit-Speed\n1.250000 30.500000 0\n1\n\n\n"),
        hexOf("asyndataDemo\nDEF\na\nb\nc\n"),
        hexOf("asyndataDemo\n1.250000 30.500000 0\n5\nx\n\n"),
        hexOf("asyndataEnd\nDEF\n"),
        hexOf("asyndataEnd\n0.000000 0.000000 0\n"),
    };
    EXPECT_EQ(got, want);
}

} // namespace
