/*
 * Covers a road's message list and the formatter that fills it: the limit on stored messages,
 * suppression by type, the conversions, cutting long texts, and taking out or clearing messages by
 * type. Types are bits, so they combine into masks. A message is formatted into a fixed buffer and
 * then stored on the handle in order of arrival; the getters return selections, and the free calls
 * also remove those messages from the list.
 */
#include "road/core/roadInt.h"
#include "road/core/tests/roadTestUtil.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

using roadtest::RoadPtr;

namespace {

/* Formats into a fresh 1024-byte buffer; returns the formatter's result. */
int format(tRoad* road, std::string* text, const char* fmt, ...)
{
    // The formatter gets no size, so the buffer must have the 1024 bytes it counts on: 1023
    // characters and the terminator.
    char out[1024] = {};
    va_list ap;
    va_start(ap, fmt);
    int rv = roadMsgFormat(road, out, fmt, ap);
    va_end(ap);
    *text = out;
    return rv;
}

} // namespace

TEST(RoadMsg, ListStopsAtTwoHundredWithAWarning)
{
    RoadPtr road(RoadNew());
    // Messages 1 to 199 are stored. The 200th call still returns its own code, but the warning
    // takes its place; later calls store nothing and return -8.
    for (int i = 1; i <= 250; ++i) {
        int rv = roadMsgAdd(road.get(), -7, 1, "error %d", i);
        if (i <= 200)
            ASSERT_EQ(rv, -7) << i;
        else
            ASSERT_EQ(rv, -8) << i;
    }
    ASSERT_EQ(road->nMsgs, 200);
    // The array doubles from 4 slots up to 256, the first size that holds 200.
    EXPECT_EQ(road->nMsgSlots, 256);
    EXPECT_STREQ(road->Msgs[198].Text, "error 199");
    const tRoadMsg& last = road->Msgs[199];
    EXPECT_EQ(last.Type, 2);
    EXPECT_EQ(last.Code, -7);
    EXPECT_STREQ(last.Text, "Maximal number of messages reached!"
                            "                                    \n"
                            "ATTENTION: There could be more Errors or Warnings! ! !");
    tRoadErr* errs = nullptr;
    // The last entry is a warning (type 2), so it is not among the errors.
    EXPECT_EQ(RoadGetErrors(road.get(), &errs), 199);
}

TEST(RoadMsg, TypesAndSuppression)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    EXPECT_EQ(roadMsgAdd(nullptr, -1, 1, "x"), -110);
    // Type 8 is accepted without being stored. 3 is two type bits at once and is refused for a
    // single message.
    EXPECT_EQ(roadMsgAdd(r, -7, 8, "trace"), 0);
    EXPECT_EQ(roadMsgAdd(r, -7, 3, "bad type"), -1);
    EXPECT_EQ(roadMsgAdd(r, -7, 1, nullptr), -1);
    EXPECT_EQ(r->nMsgs, 0);

    // The suppressed types are kept six bits higher in the returned word: (1 | 2) << 6 = 0xC0. Bit
    // 0x100 stays clear because type 4 was not named.
    EXPECT_EQ(RoadSetMsgSuppress(r, 1 | 2) & 0x1C0u, 0xC0u);
    // A suppressed error still returns its code, so callers that pass the result on keep failing.
    // A suppressed warning returns -1 and not its own -2.
    EXPECT_EQ(roadMsgAdd(r, -7, 1, "suppressed error"), -7);
    EXPECT_EQ(roadMsgAdd(r, -2, 2, "suppressed warning"), -1);
    EXPECT_EQ(roadMsgAdd(r, 0, 4, "info"), 0);
    EXPECT_EQ(r->nMsgs, 1);
    RoadSetMsgSuppress(r, 0);
    EXPECT_EQ(roadMsgAdd(r, -7, 1, "stored"), -7);
    // Here the code, 5, follows the format and comes back as the result; 42 is the first format
    // argument.
    EXPECT_EQ(roadMsgAddTyped(r, 16, "other %d", 5, 42), 5);
    EXPECT_STREQ(r->Msgs[2].Text, "other 42");
    /* A pre-formatted text is stored as it is: its '%' are not read again. */
    EXPECT_EQ(roadMsgAddFormatted(r, 2, -2, "%s", "100%d"), -2);
    EXPECT_STREQ(r->Msgs[3].Text, "100%d");
}

TEST(RoadMsg, FormatterConversions)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    std::string s;
    // %f behaves like %g with six significant digits, and values as small as 1e-10 print as a
    // plain 0.
    struct { const char* Fmt; double D; const char* Want; } doubles[] = {
        {"%f", 1e-10, "0"},         {"%f", 123.4567, "123.457"},     {"%f", -2.5, "-2.5"},
        {"%g", 0.1, "0.1"},         {"%f", 1e7, "1e+07"},            {"%g", 1e-10, "0"},
        {"v=%f m", 0.25, "v=0.25 m"},
    };
    for (const auto& c : doubles) {
        EXPECT_EQ(format(r, &s, c.Fmt, c.D), 0);
        EXPECT_EQ(s, c.Want) << c.Fmt << " " << c.D;
    }
    struct { const char* Fmt; int I; const char* Want; } ints[] = {
        {"%d", -5, "-5"}, {"%l", -5, "-5"}, {"%h", 12, "12"}, {"%h of %%", 3, "3 of %"},
    };
    for (const auto& c : ints) {
        EXPECT_EQ(format(r, &s, c.Fmt, c.I), 0);
        EXPECT_EQ(s, c.Want) << c.Fmt;
    }
    /* An unknown conversion is copied and takes no argument. */
    format(r, &s, "%x then %d", 7);
    EXPECT_EQ(s, "%x then 7");
    format(r, &s, "end %");
    EXPECT_EQ(s, "end %");
    // Null and empty strings print as a pair of quotes, so a missing name stays visible in the
    // message.
    format(r, &s, "[%s][%s][%s]", nullptr, "", "abc");
    EXPECT_EQ(s, "[\"\"][\"\"][abc]");
    int x = 0;
    format(r, &s, "%p", static_cast<void*>(&x));
    EXPECT_FALSE(s.empty());

    /* Reference mode prints references only for objects that exist. */
    RoadSetEditMode(r, 1);
    // The road has no object 12, so even in edit mode the plain number is printed.
    format(r, &s, "%h", 12);
    EXPECT_EQ(s, "12");
}

TEST(RoadMsg, LongTextIsCutAtTheArgumentThatDoesNotFit)
{
    RoadPtr road(RoadNew());
    // 1020 characters leave room for 3 of the usable 1023: exactly the dots. A number is never
    // split, so the 7 characters of 123.457 are dropped whole and without dots.
    std::string big(1020, 'a');
    std::string s;
    /* a text that does not fit is cut where it stops fitting, marked with "..." */
    EXPECT_EQ(format(road.get(), &s, "%s%s", big.c_str(), "bcdef"), -1);
    EXPECT_EQ(s, big + "...");
    EXPECT_EQ(format(road.get(), &s, "%s%f", big.c_str(), 123.4567), -1);
    EXPECT_EQ(s, big);
    const std::string name(5000, 'n');
    EXPECT_EQ(format(road.get(), &s, "Reading '%s' failed", name.c_str()), -1);
    // "Reading '" takes 9 characters and the dots 3, leaving 1011 for the name.
    EXPECT_EQ(s, "Reading '" + name.substr(0, 1023 - 9 - 3) + "...");
    std::string plain(2000, 'p');
    EXPECT_EQ(format(road.get(), &s, plain.c_str()), -1);
    EXPECT_EQ(s.size(), 1023u);

    // The cut text is stored all the same. The -1 here is the code passed in.
    EXPECT_EQ(roadMsgAdd(road.get(), -1, 1, "%s%s", big.c_str(), "bcdef"), -1);
    ASSERT_EQ(road->nMsgs, 1);
    EXPECT_EQ(strlen(road->Msgs[0].Text), 1023u);
}

TEST(RoadMsg, ErrorAndTextListsKeepTheOtherMessagesInOrder)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    roadMsgAdd(r, -2, 2, "w1");
    roadMsgAdd(r, -2, 2, "w2");
    // Starts from a non-null value to show that the call itself writes null when there are no
    // errors.
    tRoadErr* errs = reinterpret_cast<tRoadErr*>(1);
    EXPECT_EQ(RoadGetErrors(r, &errs), 0);
    EXPECT_EQ(errs, nullptr);
    RoadFreeErrors(r);
    EXPECT_EQ(r->nMsgs, 2);

    roadMsgAdd(r, -7, 1, "e1");
    roadMsgAdd(r, 0, 4, "i1");
    roadMsgAdd(r, -12, 1, "e2");
    roadMsgAdd(r, -2, 2, "w3");
    roadMsgAdd(r, -13, 1, "e3");
    ASSERT_EQ(RoadGetErrors(r, &errs), 3);
    EXPECT_EQ(errs[0].Code, -7);
    EXPECT_STREQ(errs[2].Text, "e3");
    // Frees the fetched list and removes the errors from the road, so errs must not be read after
    // this.
    RoadFreeErrors(r);
    ASSERT_EQ(r->nMsgs, 4);
    const char* order[] = {"w1", "w2", "i1", "w3"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(r->Msgs[i].Text, order[i]);
    EXPECT_EQ(r->nMsgSlots, 8);

    char** texts = nullptr;
    // The text getter refuses errors; they are fetched with RoadGetErrors.
    EXPECT_EQ(RoadGetMsgTexts(r, 1, &texts), -1);
    ASSERT_EQ(RoadGetMsgTexts(r, 2, &texts), 3);
    EXPECT_STREQ(texts[2], "w3");
    EXPECT_EQ(RoadGetMsgTexts(r, 8, &texts), 0);

    tRoadMsgList list{};
    // Three warnings and one info come back in their stored order, which puts the info third.
    ASSERT_EQ(RoadGetMsgList(r, 2 | 4, &list), 4);
    EXPECT_EQ(list.Msgs[2].Type, 4);
    RoadFreeMsgList(r, &list);
    EXPECT_EQ(list.Msgs, nullptr);
    EXPECT_EQ(RoadGetMsgList(nullptr, 2, &list), -110);

    RoadFreeMsgTexts(r, 2);
    ASSERT_EQ(r->nMsgs, 1);
    EXPECT_STREQ(r->Msgs[0].Text, "i1");
    EXPECT_EQ(r->nMsgSlots, 4);
    roadMsgClearTypes(r, 4);
    EXPECT_EQ(r->nMsgs, 0);
    // With the last message gone the array is released too, so the next add has to allocate a new
    // one.
    EXPECT_EQ(r->Msgs, nullptr);
    EXPECT_EQ(roadMsgAdd(r, -1, 1, "again"), -1);
    EXPECT_EQ(r->nMsgs, 1);
}

TEST(RoadMsg, ClearTypesSizesTheKeptArray)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    for (int i = 0; i < 3; ++i)
        roadMsgAdd(r, -2, 2, "w");
    for (int i = 0; i < 3; ++i)
        roadMsgAdd(r, -1, 1, "e");
    roadMsgAdd(r, 0, 4, "i");
    // The new size is a doubling of 4 that stays above the kept count: 4 messages get 8 slots, 3
    // get 4. One slot is thus free for the next add.
    roadMsgClearTypes(r, 1);        /* keeps 4 */
    EXPECT_EQ(r->nMsgs, 4);
    EXPECT_EQ(r->nMsgSlots, 8);
    roadMsgClearTypes(r, 4);        /* keeps 3 */
    EXPECT_EQ(r->nMsgs, 3);
    EXPECT_EQ(r->nMsgSlots, 4);
}
