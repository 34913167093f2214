/*
 * These tests drive a road's table of user marker types: a format string is turned into a packed
 * member layout, and blocks laid out that way are then filled from text, copied, printed and
 * freed. Each test makes its own road, so indices and message counts start afresh. The index of a
 * type ties the steps together, because its letters tell the freeing calls which members are
 * strings. Values and names from one definition are freed before the same pointers are used for
 * the next.
 */
#include "road/core/tests/roadTestUtil.h"
#include "road/eval/roadEvalInt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using roadtest::RoadPtr;

namespace {

// Copies the bytes out instead of casting the pointer, because a member may lie unaligned, such as
// the string pointer at offset 1 in "xsd".
template <class T>
T member(const void* block, int offset)
{
    T v{};
    memcpy(&v, static_cast<const char*>(block) + offset, sizeof v);
    return v;
}

} // namespace

TEST(RoadMarkerType, FreshHandleHasTheBuiltInTypes)
{
    RoadPtr road(RoadNew());
    const char* names[] = {"DrvSpeed", "DrvStop", "DrvPylon", "EnvWind", "DrivManTrigger",
                           "DrivManCmd", "DrivManJump"};
    const char* formats[] = {"ds", "d", "d", "dds", "ii", "s", "s"};
    ASSERT_EQ(road->nUserMarkerTypes, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(RoadGetUserMarkerTypeName(road.get(), i), names[i]);
        EXPECT_STREQ(RoadGetUserMarkerType(road.get(), i)->format, formats[i]);
        EXPECT_EQ(RoadFindUserMarkerTypeIdx(road.get(), names[i]), i);
    }
    EXPECT_EQ(RoadGetUserMarkerType(road.get(), 7), nullptr);
    EXPECT_EQ(RoadFindUserMarkerTypeIdx(road.get(), "Nope"), -18);
    // Adding a known name with the same format gives back its existing index; another format under
    // that name is refused, as is an empty name.
    EXPECT_EQ(RoadAddUserMarkerType(road.get(), "DrvSpeed", "ds"), 0);
    EXPECT_EQ(RoadAddUserMarkerType(road.get(), "DrvSpeed", "dd"), -18);
    EXPECT_EQ(RoadAddUserMarkerType(road.get(), "", "d"), -18);
}

TEST(RoadMarkerType, FormatLayouts)
{
    RoadPtr road(RoadNew());
    // Doubles are aligned to 8, string pointers are not: "id" puts d at 8, while "is" puts s at 4
    // and ends at 12. An x only skips bytes and is no member: in "xsd" the pointer takes 1 to 8,
    // so d moves from 9 up to 16 and the size is 24. A count makes one member of several values,
    // and no padding follows the last one ("f3 c" is 13).
    struct { const char* Format; int Size; int nMembers; int LastOffset; char LastLetter; } cases[] = {
        {"id", 16, 2, 8, 'd'},       {"is", 12, 2, 4, 's'},        {"d2 i", 20, 2, 16, 'i'},
        {"x4d", 16, 1, 8, 'd'},      {"xsd", 24, 2, 16, 'd'},      {"", 0, 0, -1, 0},
        {"f3 c", 13, 2, 12, 'c'},    {"d32", 256, 1, 0, 'd'},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string name = "T" + std::to_string(n++);
        int idx = RoadAddUserMarkerType(road.get(), name.c_str(), c.Format);
        ASSERT_GE(idx, 0) << c.Format;
        const tRoadUserMarkerType* t = RoadGetUserMarkerType(road.get(), idx);
        EXPECT_EQ(t->size, c.Size) << c.Format;
        EXPECT_EQ(t->nMembers, c.nMembers) << c.Format;
        if (c.nMembers > 0) {
            EXPECT_EQ(t->members[c.nMembers - 1].Offset, c.LastOffset) << c.Format;
            EXPECT_EQ(t->members[c.nMembers - 1].Letter, c.LastLetter) << c.Format;
        }
    }
    // Counts of zero add up to no values at all, yet 33 such groups are refused.
    std::string zeroCounts;
    for (int i = 0; i < 33; ++i)
        zeroCounts += "c0";
    // "d33" and "i d32" both ask for 33 values, one more than the accepted "d32".
    for (const char* bad : {"x99999d", "d1e400", "x2147483647", "d33", "i d32", zeroCounts.c_str()})
        EXPECT_EQ(RoadAddUserMarkerType(road.get(), "Bad", bad), -18) << bad;
    // The running number keeps the names distinct; a repeated name would return its old index and
    // the loop would never end.
    while (road->nUserMarkerTypes < 32)
        ASSERT_GE(RoadAddUserMarkerType(road.get(), ("F" + std::to_string(n++)).c_str(), "d"), 0);
    EXPECT_EQ(RoadAddUserMarkerType(road.get(), "The33rd", "d"), -18);
    // A full table refuses even this existing type, which gave index 0 above.
    EXPECT_EQ(RoadAddUserMarkerType(road.get(), "DrvSpeed", "ds"), -18);
}

TEST(RoadMarkerType, ValuesTextDefinesTypesAndBlocks)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    char** names = nullptr;
    void* block = nullptr;
    // No type "Gate" exists yet, so the format is derived from the text: a number becomes d, a
    // word S.
    ASSERT_EQ(roadUserMarkerDefine(r, &names, "Gate", "12.5 abc", &block), 0);
    int kind = RoadFindUserMarkerTypeIdx(r, "Gate");
    ASSERT_GE(kind, 0);
    EXPECT_STREQ(RoadGetUserMarkerType(r, kind)->format, "dS");
    EXPECT_DOUBLE_EQ(member<double>(block, 0), 12.5);
    EXPECT_STREQ(member<char*>(block, 8), "abc");
    roadUserMarkerFreeValues(r, kind, &block);
    roadUserMarkerFreeParams(r, kind, &names);
    EXPECT_EQ(names, nullptr);

    // Quotes keep "1 2" together, the semicolon separates values, and 1e3x is a string because it
    // is not a number to its end. The name w belongs to the third value, hence names[2]; the last
    // pointer lies at 3 * 8 = 24.
    ASSERT_EQ(roadUserMarkerDefine(r, &names, "Mixed", "\"1 2\";1e3x $(w=1e3) \"q\"", &block), 0);
    kind = RoadFindUserMarkerTypeIdx(r, "Mixed");
    EXPECT_STREQ(RoadGetUserMarkerType(r, kind)->format, "SSdS");
    EXPECT_STREQ(names[2], "w");
    EXPECT_STREQ(member<char*>(block, 0), "1 2");
    EXPECT_STREQ(member<char*>(block, 24), "q");
    roadUserMarkerFreeValues(r, kind, &block);
    roadUserMarkerFreeParams(r, kind, &names);

    // The text gives d where the built-in type has s, so nothing is handed out and one message is
    // logged.
    ASSERT_EQ(roadUserMarkerDefine(r, &names, "DrivManCmd", "5", &block), -1);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(names, nullptr);
    ASSERT_EQ(r->nMsgs, 1);
    EXPECT_STREQ(r->Msgs[0].Text, "Adding/Setting user marker - marker 'DrivManCmd' with "
                                  "different format 's' vs. 'd' already exists");
    EXPECT_EQ(roadUserMarkerDefine(r, &names, "Empty", "", &block), 0);
    EXPECT_EQ(RoadFindUserMarkerTypeIdx(r, "Empty"), road->nUserMarkerTypes - 1);
}

/* Numbers that an int or a float member cannot hold are refused like values of the wrong kind. */
TEST(RoadMarkerType, ValuesBeyondAMembersRangeAreRefused)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    // Registered beforehand, so the numbers must fit an int and a float; derived from the text,
    // both would be doubles.
    ASSERT_GE(RoadAddUserMarkerType(r, "Count", "if"), 0);
    // The int range includes its lowest value, and 2147483647.5 passes because without its
    // fraction it is the largest int. 1e39 exceeds the largest float, about 3.4e38.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"7 1.5", true},      {"-2147483648 0", true}, {"1e67 1", false},
                 {"-3e9 1", false},    {"1 1e39", false},       {"2147483647.5 0", true}};
    for (const auto& c : cases) {
        char** names = nullptr;
        void* block = nullptr;
        EXPECT_EQ(roadUserMarkerDefine(r, &names, "Count", c.text, &block) == 0, c.ok) << c.text;
        EXPECT_EQ(block != nullptr, c.ok) << c.text;
        const int kind = RoadFindUserMarkerTypeIdx(r, "Count");
        // Runs for refused rows too, where the block is null.
        roadUserMarkerFreeValues(r, kind, &block);
        roadUserMarkerFreeParams(r, kind, &names);
    }
}

TEST(RoadMarkerType, BlocksWithGapsAreCopiedFormattedAndFreedByTheirLetters)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    int kind = RoadAddUserMarkerType(r, "Gap", "xsd");
    const tRoadUserMarkerType* type = RoadGetUserMarkerType(r, kind);
    /* The string pointer lies unaligned at offset 1. */
    auto* block = static_cast<char*>(calloc(1, static_cast<size_t>(type->size)));
    // On the heap because the block owns its strings: freeing the values releases this one as
    // well.
    char* s = strdup("two words");
    memcpy(block + 1, &s, sizeof s);
    double d = 1.5;
    memcpy(block + 16, &d, sizeof d);

    void* copy = nullptr;
    ASSERT_EQ(roadUserMarkerCopyParams(type, block, &copy), 0);
    EXPECT_STREQ(member<char*>(copy, 1), "two words");
    // The copy has a string of its own, so both blocks can be freed independently.
    EXPECT_NE(member<char*>(copy, 1), s);
    EXPECT_DOUBLE_EQ(member<double>(copy, 16), 1.5);

    char* text = nullptr;
    ASSERT_EQ(roadUserMarkerFormatParams(r, nullptr, "Gap", copy, &text), 0);
    EXPECT_STREQ(text, "\"two words\" 1.5");
    free(text);
    r->StateFlags = 0x2;   /* edit mode: every value followed by a line break */
    // Names go by member, not by letter: the x does not count, so entry 1 belongs to d, and the
    // null entry 0 leaves the string without a prefix.
    char* names[32] = {};
    names[1] = const_cast<char*>("speed");
    ASSERT_EQ(roadUserMarkerFormatParams(r, names, "Gap", copy, &text), 0);
    EXPECT_STREQ(text, "\"two words\"\n$speed=1.5\n");
    free(text);
    EXPECT_EQ(roadUserMarkerFormatParams(r, nullptr, "Nope", copy, &text), -1);
    EXPECT_EQ(text, nullptr);

    roadUserMarkerFreeValues(r, kind, &copy);
    void* orig = block;
    roadUserMarkerFreeValues(r, kind, &orig);
    EXPECT_EQ(orig, nullptr);
}

TEST(RoadMarkerType, FormattedTextIsLimited)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    int kind = RoadAddUserMarkerType(r, "Long", "ss");
    const tRoadUserMarkerType* type = RoadGetUserMarkerType(r, kind);
    void* block = calloc(1, static_cast<size_t>(type->size));
    std::string half(600, 'a');
    char* a = strdup(half.c_str());
    char* b = strdup(half.c_str());
    memcpy(block, &a, sizeof a);
    memcpy(static_cast<char*>(block) + 8, &b, sizeof b);
    // A non-null start value shows that a failure sets the pointer to null and does not just leave
    // it alone. The two strings alone need 1200 characters.
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(roadUserMarkerFormatParams(r, nullptr, "Long", block, &text), -1);
    EXPECT_EQ(text, nullptr);
    roadUserMarkerFreeValues(r, kind, &block);
}
