/* String lists and text objects. */
#include "params/Params.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks string lists, which are char* arrays ended by a null pointer, and the text object that
// grows such a list in its Lines field. The helper renders a list as bracketed text, so one
// comparison covers count, order and empty elements. A null list renders as NULL, which keeps it
// apart from an empty list, whose text is empty.
std::string join(const char* const* l)
{
    if (!l)
        return "NULL";
    std::string s;
    for (int i = 0; l[i]; i++)
        s += "[" + std::string(l[i]) + "]";
    return s;
}

} // namespace

TEST(StrVec, SplitCountDupFree)
{
    // The expected texts fix the rule that a separator ends an element: "a,b," gives two elements,
    // not three, while "x\n\n" gives x and one empty element. Separator 0 splits at line ends,
    // where \r\n counts as one.
    struct Case {
        const char* s;
        char sep;
        const char* want;
    } cases[] = {
        {"a,b,,c", ',', "[a][b][][c]"},
        {"a,b,", ',', "[a][b]"},
        {"", ',', ""},
        {"one\r\ntwo\nthree", 0, "[one][two][three]"},
        {"x\n\n", 0, "[x][]"},
    };
    for (auto& c : cases) {
        char** l = StrVec_Split(c.s, c.sep);
        ASSERT_NE(l, nullptr) << c.s;
        EXPECT_EQ(join(l), c.want) << c.s;
        char** d = StrVec_Dup(l);
        EXPECT_EQ(join(d), c.want);
        EXPECT_EQ(StrVec_Count(d), StrVec_Count(l));
        StrVec_Free(d);
        StrVec_Free(l);
    }
    EXPECT_EQ(StrVec_Split(nullptr, ','), nullptr);
    EXPECT_EQ(StrVec_Dup(nullptr), nullptr);
    EXPECT_EQ(StrVec_Count(nullptr), 0);
    StrVec_Free(nullptr);

    char text[] = "a\t\tb\tc";
    char* save = nullptr;
    std::string got;
    // strtok_r writes into its text, hence the array, and merges neighbouring separators: the two
    // tabs yield no empty field, where StrVec_Split would keep one.
    for (char* t = strtok_r(text, "\t", &save); t; t = strtok_r(nullptr, "\t", &save))
        got += std::string("[") + t + "]";
    EXPECT_EQ(got, "[a][b][c]");
}

TEST(TxtObj, GrowsStaysTerminatedAndFeedsInfoSetText)
{
    tTxtObj* t = TxtObj_New(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Capacity, 16);
    EXPECT_EQ(t->Lines[0], nullptr);
    // Forty appends (index -1) outgrow the first capacity of 16.
    for (int i = 0; i < 40; i++)
        ASSERT_EQ(TxtObj_Insert(t, -1, std::to_string(i).c_str()), 0);
    EXPECT_EQ(t->Count, 40);
    EXPECT_EQ(t->Lines[40], nullptr);
    EXPECT_EQ(TxtObj_Insert(t, 0, "first"), 0);
    // After the insert at 0 the count is 41, so index 41 appends. That makes 42 lines, and 43 is
    // then one past the last index allowed.
    EXPECT_EQ(TxtObj_Insert(t, 41, "last"), 0);
    EXPECT_EQ(TxtObj_Insert(t, 43, "beyond"), -1);
    EXPECT_EQ(TxtObj_Insert(t, -2, "x"), -1);
    EXPECT_STREQ(t->Lines[0], "first");
    EXPECT_STREQ(t->Lines[1], "0");
    EXPECT_STREQ(t->Lines[41], "last");
    EXPECT_EQ(t->Lines[42], nullptr);

    const char* more[] = {"m1", "m2", nullptr};
    EXPECT_EQ(TxtObj_AppendList(t, more), 0);
    EXPECT_STREQ(t->Lines[43], "m2");

    tInfo* inf = InfoCreate();
    EXPECT_EQ(InfoSetText(inf, "T", t->Lines), 0);
    TxtObj_Clear(t);
    EXPECT_EQ(t->Count, 0);
    EXPECT_EQ(t->Lines[0], nullptr);
    const char** lines = nullptr;
    ASSERT_EQ(InfoGetText(&lines, inf, "T"), 0);
    EXPECT_STREQ(lines[43], "m2");   /* InfoSetText copied them */
    free(lines);
    InfoDestroy(inf);

    tTxtObj* c = TxtObj_NewFromList(more);
    EXPECT_EQ(join(c->Lines), "[m1][m2]");
    TxtObj_Delete(c);
    TxtObj_Delete(t);
    TxtObj_Delete(nullptr);
}
