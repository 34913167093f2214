#include "numerics/MData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using MDataPtr = std::unique_ptr<MData, void (*)(MData*)>;

MDataPtr make(int32_t n1, int32_t n2, int32_t n3, int32_t v)
{
    return MDataPtr(MData_New(n1, n2, n3, v), MData_Delete);
}

} // namespace

TEST(MData, NewSizesAndTheX2Rule)
{
    MDataPtr a = make(5, 0, 0, 2);
    ASSERT_TRUE(a);
    EXPECT_EQ(MData_GetX2Count(a.get()), 1);
    EXPECT_EQ(a->x2Values.size(), 1u);
    EXPECT_EQ(a->values.size(), 10u);
    EXPECT_TRUE(a->x3Values.empty());

    MDataPtr b = make(0, 0, 0, 3);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->values.size(), 3u);
    EXPECT_TRUE(b->x1Values.empty() && b->x2Values.empty() && b->x3Values.empty());
    EXPECT_EQ(MData_GetX2Count(b.get()), 0);

    MDataPtr c = make(3, 2, 0, 0);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->values.empty());
    MData_SetValue(c.get(), 0, 0, 0, 0, 1.0);   /* no table: ignored */
    MData_Delete(nullptr);
}

TEST(MData, SetValueChecksIndices)
{
    MDataPtr md = make(0, 0, 0, 1);
    MData_SetValue(md.get(), 0, 0, 0, 0, 4.5);
    EXPECT_EQ(MData_GetValue(md.get(), 0, 0, 0, 0), 4.5);
    MData_SetValue(md.get(), 0, 1, 0, 0, 9.0);
    MData_SetValue(md.get(), -1, 0, 0, 0, 9.0);
    MData_SetValue(md.get(), 0, 0, 0, 1, 9.0);
    EXPECT_EQ(MData_GetValue(md.get(), 0, 0, 0, 0), 4.5);

    MDataPtr grid = make(2, 3, 2, 2);
    MData_SetValue(grid.get(), 1, 2, 1, 1, 7.0);
    EXPECT_EQ(grid->values[1 + 2 * (1 + 2 * (2 + 3 * 1))], 7.0f);
    EXPECT_EQ(MData_GetValue(grid.get(), 1, 2, 1, 1), 7.0);
    MData2D_SetValue(grid.get(), 1, 1, 0, 3.0);
    EXPECT_EQ(MData2D_GetValue(grid.get(), 1, 1, 0), 3.0);
}

TEST(MData, SetAxes)
{
    MDataPtr md = make(3, 2, 0, 1);
    for (int i = 0; i < 3; i++)
        MData_SetX1Value(md.get(), i, 2.0 * i);
    MData_SetX1Value(md.get(), 3, 99);   /* beyond the count: ignored */
    MData_SetX2Value(md.get(), 0, 5);
    MData_SetX2Value(md.get(), 1, 5);
    EXPECT_EQ(MData_SetAxes(md.get(), 1, 0, 0), 0);
    EXPECT_EQ(md->x1InvStep, 0.5);
    EXPECT_EQ(MData_GetX1Value(md.get(), 1), 2);
    EXPECT_EQ(MData_GetX1Value(md.get(), 7), 14);
    EXPECT_EQ(MData_GetX2Value(md.get(), 1), 5);
    EXPECT_EQ(MData_GetX2Value(md.get(), 2), 0);

    /* Equal ends of an equidistant axis: 1, and the later axes keep their state. */
    md->x3InvStep = 3;
    EXPECT_EQ(MData_SetAxes(md.get(), 0, 1, 0), 1);
    EXPECT_EQ(md->x1InvStep, 0);
    EXPECT_EQ(md->x3InvStep, 3);
}

TEST(MData, ResizeKeepsCommonContents)
{
    MDataPtr md = make(3, 2, 0, 2);
    for (int i = 0; i < 3; i++)
        MData_SetX1Value(md.get(), i, 10.0 * i);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 2; j++)
            for (int k = 0; k < 2; k++)
                MData_SetValue(md.get(), i, j, 0, k, 100 * i + 10 * j + k);
    MData_SetAxes(md.get(), 1, 0, 0);

    MData* p = md.release();
    ASSERT_EQ(MData_Resize(&p, 2, 0, 0, 0), 0);
    md.reset(p);
    EXPECT_EQ(md->x1Count, 5);
    EXPECT_EQ(md->x1InvStep, 0);
    EXPECT_EQ(md->x1Values, (std::vector<double>{0, 10, 20, 0, 0}));
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 2; j++)
            for (int k = 0; k < 2; k++)
                EXPECT_EQ(MData_GetValue(md.get(), i, j, 0, k), i < 3 ? 100 * i + 10 * j + k : 0);

    p = md.release();
    ASSERT_EQ(MData2D_Resize(&p, -1, 0, -5), 0);
    md.reset(p);
    EXPECT_EQ(md->vectorSize, 1);
    EXPECT_EQ(md->x1Count, 4);
    EXPECT_EQ(MData_GetValue(md.get(), 2, 1, 0, 0), 210);
}

TEST(MData, ShiftMovesAxisAndGrid)
{
    struct Case {
        int32_t d;
        std::vector<double> axis;
    };
    for (const Case& c : {Case{1, {10, 10, 20}}, Case{-1, {20, 30, 30}}, Case{3, {10, 20, 30}}}) {
        MDataPtr md = make(3, 2, 0, 1);
        for (int i = 0; i < 3; i++) {
            MData_SetX1Value(md.get(), i, 10.0 * (i + 1));
            for (int j = 0; j < 2; j++)
                MData_SetValue(md.get(), i, j, 0, 0, 10.0 * (i + 1) + j);
        }
        MData_Shift(md.get(), c.d, 0, 0, 0);
        EXPECT_EQ(md->x1Values, c.axis) << c.d;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 2; j++)
                EXPECT_EQ(MData_GetValue(md.get(), i, j, 0, 0), c.axis[(size_t)i] + j) << c.d;
    }

    MDataPtr v = make(1, 0, 0, 3);
    for (int k = 0; k < 3; k++)
        MData_SetValue(v.get(), 0, 0, 0, k, k + 1);
    MData2D_Shift(v.get(), 0, 0, 1);
    EXPECT_EQ(v->values, (std::vector<float>{1, 1, 2}));
    MData2D_Shift(v.get(), 0, 0, -2);
    EXPECT_EQ(v->values, (std::vector<float>{2, 1, 2}));
}

TEST(MData, Print)
{
    MDataPtr md = make(2, 2, 0, 1);
    MData_SetX1Value(md.get(), 0, 0);
    MData_SetX1Value(md.get(), 1, 5);
    MData_SetX2Value(md.get(), 0, 1);
    MData_SetX2Value(md.get(), 1, 2);
    MData_SetAxes(md.get(), 1, 0, 0);
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
            MData_SetValue(md.get(), i, j, 0, 0, 1 + i + 2 * j);

    char* buf = nullptr;
    size_t size = 0;
    FILE* fp = open_memstream(&buf, &size);
    ASSERT_NE(fp, nullptr);
    MData2D_Print(fp, md.get());
    fclose(fp);
    std::string text(buf, size);
    free(buf);
    EXPECT_EQ(text, "x1 = 2 0 5\nx2 = 2\nx3 = 0\nVectorSize = 1\n"
                    "x2Values:\n\t1\n\t2\n\n"
                    "MData:\n"
                    "\t           1\t\n\t           3\t\n\t\n"
                    "\t           2\t\n\t           4\t\n\t\n\n");
}
