#include "numerics/NumUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

TEST(LookupUtil, IntervalSearchConvention)
{
    const double a[] = {0, 1, 2};
    const float af[] = {0, 1, 2};
    struct Case {
        double x;
        int expected;
    };
    for (Case c : {Case{-1, 0}, {0, 0}, {0.5, 0}, {1, 0}, {1.5, 1}, {2, 1}, {3, 2}}) {
        EXPECT_EQ(Num_BSearchDbl(a, 3, c.x), c.expected) << "x = " << c.x;
        EXPECT_EQ(Num_BSearchFlt(af, 3, (float)c.x), c.expected) << "x = " << c.x;
    }
    const double one[] = {5};
    for (double x : {-10.0, 5.0, 10.0})
        EXPECT_EQ(Num_BSearchDbl(one, 1, x), 0);
    EXPECT_EQ(Num_BSearchDbl(nullptr, 0, 1.0), 0);
}

TEST(LookupUtil, IntervalSearchOnRepeatedValueTakesTheZeroWidthInterval)
{
    /* The lookup maps store a step as two equal x values; x on the step lands on interval 1. */
    const double a[] = {0, 1, 1, 2};
    EXPECT_EQ(Num_BSearchDbl(a, 4, 1.0), 1);
    EXPECT_EQ(Num_BSearchDbl(a, 4, 1.5), 2);
    EXPECT_EQ(Num_BSearchDbl(a, 4, 0.5), 0);
}

static int compareInt(const void* key, const void* elem, const void*)
{
    int k = *static_cast<const int*>(key), e = *static_cast<const int*>(elem);
    return k < e ? -1 : k > e ? 1 : 0;
}

TEST(LookupUtil, GenericSearchGivesPositionOrInsertionPoint)
{
    const int a[] = {10, 20, 30};
    struct Case {
        int key;
        int found;
        int idx;
    };
    for (Case c : {Case{20, 1, 1}, {25, 0, 2}, {5, 0, 0}, {35, 0, 3}, {10, 1, 0}, {30, 1, 2}}) {
        int32_t idx = -1;
        EXPECT_EQ(Util_BSearch(&idx, &c.key, a, 3, sizeof(int), compareInt), c.found) << c.key;
        EXPECT_EQ(idx, c.idx) << c.key;
    }
    int32_t idx = -1;
    int key = 1;
    EXPECT_EQ(Util_BSearch(&idx, &key, a, 0, sizeof(int), compareInt), 0);
    EXPECT_EQ(idx, 0);
}

static std::vector<std::string> takeLines(char** lines)
{
    std::vector<std::string> out;
    if (lines == nullptr)
        return out;
    for (char** l = lines; *l != nullptr; l++) {
        out.emplace_back(*l);
        free(*l);
    }
    free(lines);
    return out;
}

TEST(LookupUtil, VectorsToLines)
{
    float f[10];
    for (int i = 0; i < 10; i++)
        f[i] = (float)(i + 1);
    EXPECT_EQ(takeLines(Util_FltVecToLines(f, 10, 4)),
              (std::vector<std::string>{"1\t2\t3\t4", "5\t6\t7\t8", "9\t10"}));
    const double d[] = {0.5, -2, 1e-7, 3, 4, 5};
    EXPECT_EQ(takeLines(Util_DblVecToLines(d, 6, 0)),
              (std::vector<std::string>{"0.5\t-2\t1e-07\t3\t4", "5"}));
    EXPECT_EQ(takeLines(Util_DblVecToLines(d, 5, 5)),
              (std::vector<std::string>{"0.5\t-2\t1e-07\t3\t4"}));
    EXPECT_EQ(Util_FltVecToLines(f, 0, 4), nullptr);
    EXPECT_EQ(Util_DblVecToLines(nullptr, 3, 4), nullptr);
}
