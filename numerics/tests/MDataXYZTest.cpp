#include "numerics/MData.h"
#include "numTestUtil.h"
#include "mapTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/* Builds from the lines with names "speed" and "torque", scales 1 and tolerance 0.01. */
Ptr<MData> build(const std::vector<std::string>& text, double sx = 1, double sy = 1, double sz = 1)
{
    std::vector<const char*> lines;
    for (const std::string& s : text)
        lines.push_back(s.c_str());
    lines.push_back(nullptr);
    return Ptr<MData>(
        MData_NewFromXYZLines(lines.data(), "Boost", "speed", "torque", 0, sx, sy, sz, 0.01));
}

} // namespace

TEST(MDataXYZ, TwoGroupsResampledOntoOneGrid)
{
    /* z = x + 2 y, so every resampled point lies on the same plane. */
    Ptr<MData> md = build({"0 0 0", "0 1 2", "0 3 6", "  # second group", "", "10 0 10",
                         "10 2 14", "10 3 16"});
    ASSERT_TRUE(md);
    EXPECT_EQ(md->x1Count, 20);
    EXPECT_EQ(md->x2Count, 30);
    EXPECT_EQ(md->vectorSize, 1);
    EXPECT_EQ(md->x1InvStep, 0);   /* evenly spaced, but left listed */
    EXPECT_DOUBLE_EQ(MData_GetX1Value(md.get(), 19), 10);
    EXPECT_DOUBLE_EQ(MData_GetX2Value(md.get(), 29), 3);
    for (int k : {0, 7, 19})
        for (int m : {0, 11, 29}) {
            double x = MData_GetX1Value(md.get(), k), y = MData_GetX2Value(md.get(), m);
            EXPECT_NEAR(MData_GetValue(md.get(), k, m, 0, 0), x + 2 * y, 1e-5) << k << " " << m;
        }
}

TEST(MDataXYZ, ScalesOneLineGroupsAndTheTolerance)
{
    /* One-line groups are constant along y; x differing by less than the tolerance (also
     * downwards) stays in its group. */
    Ptr<MData> md = build({"36 0 1", "36.001 5 1", "35.995 10 1", "72 0 4"}, 1 / 3.6, 0.5, 2);
    ASSERT_TRUE(md);
    EXPECT_EQ(md->x1Count, 20);
    EXPECT_EQ(md->x2Count, 30);
    EXPECT_NEAR(MData_GetX1Value(md.get(), 0), 10, 1e-5);
    EXPECT_NEAR(MData_GetX1Value(md.get(), 19), 20, 1e-5);
    EXPECT_NEAR(MData_GetX2Value(md.get(), 29), 5, 1e-6);
    EXPECT_NEAR(MData_GetValue(md.get(), 19, 0, 0, 0), 8, 1e-6);
    EXPECT_NEAR(MData_GetValue(md.get(), 19, 29, 0, 0), 8, 1e-6);
    EXPECT_NEAR(MData_GetValue(md.get(), 0, 17, 0, 0), 2, 1e-6);

    Ptr<MData> empty = build({"# nothing", "   "});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->x1Count, 0);
    EXPECT_EQ(empty->x2Count, 0);
}

TEST(MDataXYZ, ErrorsNameTheProblem)
{
    std::vector<std::string> many, tooLong;
    for (int i = 0; i <= 1000; i++) {
        many.push_back(std::to_string(i) + " 0 1");
        tooLong.push_back("5 " + std::to_string(i) + " 1");
    }
    struct Case {
        std::vector<std::string> lines;
        const char* message;
    };
    const Case cases[] = {
        {{"# head", "", "0 1 2", "0 2"}, "Boost: expected three values at line 3"},
        {{"0 0 1", "10 0 1", "9.5 1 1"}, "Boost: first argument 'speed' must increase"},
        {{"0 0 1", "0 2 1", "0 1 1"}, "Boost: problem in generating aequidistant torque curves"},
        {many, "Boost: too many different values for the speed (max is 1000)"},
        {tooLong, "Boost: too many different values for the torque (max is 1000)"},
    };
    for (const Case& c : cases) {
        LogCatcher log;
        EXPECT_FALSE(build(c.lines)) << c.message;
        EXPECT_EQ(log.errors(), 1) << c.message;
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
    }

    /* 1000 groups and 1000 values in a group are still accepted. */
    many.pop_back();
    tooLong.pop_back();
    Ptr<MData> md = build(many);
    ASSERT_TRUE(md);
    EXPECT_EQ(md->x1Count, 1000);
    EXPECT_EQ(md->x2Count, 10);
    md = build(tooLong);
    ASSERT_TRUE(md);
    EXPECT_EQ(md->x1Count, 10);
    EXPECT_EQ(md->x2Count, 1000);
}
