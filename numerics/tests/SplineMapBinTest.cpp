/*
 * Writes spline maps to bytes, reads them back and compares the bytes, the values and the slopes,
 * then feeds the readers cut or altered bytes that must give no map. A one-dimensional map is a
 * 56-byte header, the start of each interval if the axis needs them, then the cells; a
 * two-dimensional map has an 88-byte header and the starts of both axes. The tests patch header
 * fields by byte offset, so a change of the layout has to be followed here.
 */
#include "numerics/SplineMap.h"
#include "numTestUtil.h"
#include "mapTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Five points with two elements each, stored point by point in y. The caller owns a fresh map from
// each call; mode 0 keeps the uneven axis, mode 1 replaces it by even steps.
Ptr<SplineMap> listed1D(int mode)
{
    const float x[] = {0, 1, 2.5, 3, 4};
    const float y[] = {0, 1, 2, -1, 3, 0.5f, 1, 1, -2, 0};
    return Ptr<SplineMap>(SplineMap_NewVec(x, 5, y, 2, mode));
}

Ptr<SplineMap2D> listed2D()
{
    const float x1[] = {0, 1, 3}, x2[] = {-1, 0, 0.5f, 2};
    float z[12];
    for (int g = 0; g < 12; g++)
        z[g] = (float)((g * 7) % 5);
    return Ptr<SplineMap2D>(SplineMap2D_New(x1, 3, x2, 4, z, 0, 0));
}

} // namespace

TEST(SplineMapBin, Sizes)
{
    // Four intervals with two elements make 8 cells of 16 bytes: 56 + 4 * 4 + 128 = 200. The
    // temporary map lives until the write call has ended.
    EXPECT_EQ(written([](FILE* fp) { SplineMap_WriteBin(fp, listed1D(0).get()); }).size(), 200u);
    // An evenly spaced axis follows from the header, so the 16 bytes of interval starts drop out.
    EXPECT_EQ(written([](FILE* fp) { SplineMap_WriteBin(fp, listed1D(1).get()); }).size(), 184u);
    // 2 * 3 cells of 64 bytes and 2 + 3 interval starts of 4 bytes: 88 + 20 + 384 = 492.
    EXPECT_EQ(written([](FILE* fp) { SplineMap2D_WriteBin(fp, listed2D().get()); }).size(), 492u);
}

TEST(SplineMapBin, RewriteIsByteIdenticalAndEvaluatesTheSame)
{
    Ptr<SplineMap> map = listed1D(0);
    Bytes first = written([&](FILE* fp) { SplineMap_WriteBin(fp, map.get()); });
    /* Reserved bytes of a file are kept. */
    patch<int32_t>(first, 12, 0x11223344);
    // Both edits stay inside the header, ahead of the axis at offset 56, so the read map must
    // still evaluate like the unpatched one.
    first[50] = 0x7f;
    auto maps = readAll(first, SplineMap_ReadBin);
    ASSERT_EQ(maps.size(), 1u);
    Bytes second = written([&](FILE* fp) { SplineMap_WriteBin(fp, maps[0].get()); });
    EXPECT_EQ(first, second);
    // The probes cover axis points, interior points and both sides beyond the ends; equality is
    // exact because the coefficients pass through the file unrounded.
    for (double x : {-1.0, 0.0, 1.0, 2.7, 3.0, 3.9, 5.0}) {
        double a[2], b[2];
        SplineMap_EvalVec(map.get(), x, a);
        SplineMap_EvalVec(maps[0].get(), x, b);
        EXPECT_EQ(a[0], b[0]) << x;
        EXPECT_EQ(a[1], b[1]) << x;
    }
    /* The read map keeps the first n axis points. */
    EXPECT_EQ(SplineMap_GetXValue(maps[0].get(), 3), 3);

    Ptr<SplineMap2D> m2 = listed2D();
    Bytes f2 = written([&](FILE* fp) { SplineMap2D_WriteBin(fp, m2.get()); });
    // This word follows the cell count at offset 72; a negative value there must neither stop the
    // read nor get lost in the rewrite.
    patch<int32_t>(f2, 76, -5);
    auto r2 = readAll(f2, SplineMap2D_ReadBin);
    ASSERT_EQ(r2.size(), 1u);
    EXPECT_EQ(written([&](FILE* fp) { SplineMap2D_WriteBin(fp, r2[0].get()); }), f2);
    EXPECT_EQ(SplineMap2D_Eval(r2[0].get(), 2.2, 0.3), SplineMap2D_Eval(m2.get(), 2.2, 0.3));
    EXPECT_EQ(SplineMap2D_EvalDX1(r2[0].get(), -1, 3), SplineMap2D_EvalDX1(m2.get(), -1, 3));
}

TEST(SplineMapBin, MapsInSequenceAndBothPrecisions)
{
    const double x[] = {0, 1, 2, 4}, y[] = {1, 3, 2, 0};
    Ptr<SplineMapDbl> a(SplineMapDbl_New(x, y, 4, 0)), b(SplineMapDbl_New(x, y, 4, 1));
    Bytes two = written([&](FILE* fp) {
        SplineMapDbl_WriteBin(fp, a.get());
        SplineMapDbl_WriteBin(fp, b.get());
    });
    // Three intervals each: the listed map takes 56 + 24 + 96 = 176 bytes, the even one 152
    // without the interval starts.
    EXPECT_EQ(two.size(), (56 + 3 * 8 + 3 * 32) + (56 + 3 * 32u));
    size_t consumed = 0;
    auto maps = readAll(two, SplineMapDbl_ReadBin, &consumed);
    ASSERT_EQ(maps.size(), 2u);
    // Each read has to stop exactly where its map ends, or the next one would start at the wrong
    // byte.
    EXPECT_EQ(consumed, two.size());
    EXPECT_EQ(SplineMapDbl_Eval(maps[0].get(), 3.3), SplineMapDbl_Eval(a.get(), 3.3));
    EXPECT_EQ(SplineMapDbl_Eval(maps[1].get(), 3.3), SplineMapDbl_Eval(b.get(), 3.3));

    const double x1[] = {0, 2}, x2[] = {0, 1, 5};
    const double z[] = {0, 1, 2, 3, 4, 6};
    Ptr<SplineMap2DDbl> c(SplineMap2DDbl_New(x1, 2, x2, 3, z, 1, 0));
    Bytes f = written([&](FILE* fp) {
        SplineMap2DDbl_WriteBin(fp, c.get());
        SplineMap2DDbl_WriteBin(fp, c.get());
    });
    // The x1 axis is evenly spaced and writes no starts; x2 is listed and writes two. One map
    // takes 88 + 16 + 256 = 360 bytes.
    EXPECT_EQ(f.size(), 2 * (88 + 2 * 8 + 2 * 128u));
    auto maps2 = readAll(f, SplineMap2DDbl_ReadBin);
    ASSERT_EQ(maps2.size(), 2u);
    EXPECT_EQ(SplineMap2DDbl_EvalDX2(maps2[1].get(), 1.5, 3),
              SplineMap2DDbl_EvalDX2(c.get(), 1.5, 3));
}

TEST(SplineMapBin, MissingAxisArraysWriteTheStart)
{
    /* One point: inverse step 0 without an axis array. */
    const float x = 2.5f, y = 4;
    Ptr<SplineMap> one(SplineMap_New(&x, &y, 1, 0));
    Bytes f = written([&](FILE* fp) { SplineMap_WriteBin(fp, one.get()); });
    // One interval: a single start of 4 bytes and a single cell of 16.
    ASSERT_EQ(f.size(), 56 + 4 + 16u);
    float axis;
    std::memcpy(&axis, f.data() + 56, 4);
    EXPECT_EQ(axis, 2.5f);
    auto back = readAll(f, SplineMap_ReadBin);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(SplineMap_Eval(back[0].get(), -7), 4);
    EXPECT_EQ(SplineMap_Eval(back[0].get(), 9), 4);

    /* Equidistant 2-D axis with equal ends. */
    const float x1[] = {0, 1}, x2[] = {3, 3, 3};
    const float z[] = {0, 1, 2, 3, 4, 5};
    Ptr<SplineMap2D> flat(SplineMap2D_New(x1, 2, x2, 3, z, 1, 1));
    Bytes f2 = written([&](FILE* fp) { SplineMap2D_WriteBin(fp, flat.get()); });
    // Here x1 has a usable step and writes nothing, while x2 has inverse step 0 and writes its two
    // interval starts although its mode is 1.
    ASSERT_EQ(f2.size(), 88 + 2 * 4 + 2 * 64u);
    float v[2];
    std::memcpy(v, f2.data() + 88, 8);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], 3);
    auto back2 = readAll(f2, SplineMap2D_ReadBin);
    ASSERT_EQ(back2.size(), 1u);
    EXPECT_NEAR(SplineMap2D_Eval(back2[0].get(), 0.5, 3), SplineMap2D_Eval(flat.get(), 0.5, 3),
                1e-6);
}

TEST(SplineMapBin, TruncatedFilesGiveNull)
{
    Bytes f1 = written([](FILE* fp) { SplineMap_WriteBin(fp, listed1D(0).get()); });
    // Cuts the file at every length short of the full one, so the end falls in the header, the
    // axis and the cells in turn.
    for (size_t n = 0; n < f1.size(); n++)
        EXPECT_TRUE(readAll(head(f1, n), SplineMap_ReadBin).empty()) << n;
    Bytes f2 = written([](FILE* fp) { SplineMap2D_WriteBin(fp, listed2D().get()); });
    for (size_t n = 0; n < f2.size(); n++)
        EXPECT_TRUE(readAll(head(f2, n), SplineMap2D_ReadBin).empty()) << n;
    EXPECT_EQ(SplineMap_ReadBin(nullptr), nullptr);
}

TEST(SplineMapBin, HostileHeadersGiveNull)
{
    const Bytes f1 = written([](FILE* fp) { SplineMap_WriteBin(fp, listed1D(0).get()); });
    // Works on a copy, so the edits of one case do not carry over into the next; true means that
    // no map was read.
    auto bad1 = [&](auto edit) {
        Bytes b = f1;
        edit(b);
        return readAll(b, SplineMap_ReadBin).empty();
    };
    EXPECT_TRUE(bad1([](Bytes& b) { patch<int32_t>(b, 4, -4); }));           /* n < 0 */
    EXPECT_TRUE(bad1([](Bytes& b) { patch<int32_t>(b, 8, -2); }));           /* V < 0 */
    EXPECT_TRUE(bad1([](Bytes& b) { patch<int32_t>(b, 40, 9); }));           /* C != n V */
    EXPECT_TRUE(bad1([](Bytes& b) { patch<double>(b, 16, NAN); }));
    EXPECT_TRUE(bad1([](Bytes& b) { patch<double>(b, 32, INFINITY); }));
    /* Counts far beyond the stream: no huge allocation, just a failed read. */
    EXPECT_TRUE(bad1([](Bytes& b) {
        // These counts agree with each other, 0x7fffffff * 1, so the count check alone cannot
        // refuse them; the read has to fail on the missing data.
        patch<int32_t>(b, 4, 0x7fffffff);
        patch<int32_t>(b, 8, 1);
        patch<int32_t>(b, 40, 0x7fffffff);
    }));
    EXPECT_TRUE(bad1([](Bytes& b) {   /* n V overflows 32 bits */
        // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and would then match the cell count 0
        // set below.
        patch<int32_t>(b, 4, 65536);
        patch<int32_t>(b, 8, 65536);
        patch<int32_t>(b, 40, 0);
    }));

    const Bytes f2 = written([](FILE* fp) { SplineMap2D_WriteBin(fp, listed2D().get()); });
    auto bad2 = [&](auto edit) {
        Bytes b = f2;
        edit(b);
        return readAll(b, SplineMap2D_ReadBin).empty();
    };
    EXPECT_TRUE(bad2([](Bytes& b) { patch<int32_t>(b, 8, -1); }));
    // The grid has 2 * 3 = 6 cells, so a count of 7 contradicts the other fields.
    EXPECT_TRUE(bad2([](Bytes& b) { patch<int32_t>(b, 72, 7); }));
    EXPECT_TRUE(bad2([](Bytes& b) { patch<double>(b, 56, -INFINITY); }));
    EXPECT_TRUE(bad2([](Bytes& b) {
        // Two such counts multiply to 2^62 - 2^32 + 1, whose low 32 bits are the 1 set at offset
        // 72; the product of all three exceeds 64 bits as well.
        patch<int32_t>(b, 4, 0x7fffffff);
        patch<int32_t>(b, 8, 0x7fffffff);
        patch<int32_t>(b, 12, 0x7fffffff);
        patch<int32_t>(b, 72, 1);
    }));

    /* Zero counts are consistent: an empty map that evaluates to 0. */
    Bytes empty(56, 0);
    // The 56 bytes are a complete header that calls for no axis and no cells, so one read succeeds
    // and the next meets the end.
    auto maps = readAll(empty, SplineMap_ReadBin);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(SplineMap_Eval(maps[0].get(), 1.0), 0);
}

/* An axis without length: equidistant or listed, before and after the file, the same values. */
TEST(SplineMapBin, AxisWithoutLengthEvaluatesAlikeAfterARoundTrip)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double probes[] = {-inf, -5, 1.5, 2, 2.5, 3, 100, inf};
    const double xd[] = {2, 2, 2}, yd[] = {-2.5, 4, -1.5};
    const float xf[] = {2, 2, 2}, yf[] = {-2.5f, 4, -1.5f};
    const float x1[] = {0, 1}, x2[] = {3, 3, 3}, z[] = {0, 1, 2, 3, 4, 5};
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Ptr<SplineMapDbl> d(SplineMapDbl_New(xd, yd, 3, mode));
        Ptr<SplineMap> f(SplineMap_New(xf, yf, 3, mode));
        Ptr<SplineMap2D> m2(SplineMap2D_New(x1, 2, x2, 3, z, 0, mode));
        ASSERT_TRUE(d && f && m2);
        auto d2 = readAll(written([&](FILE* fp) { SplineMapDbl_WriteBin(fp, d.get()); }), SplineMapDbl_ReadBin);
        auto f2 = readAll(written([&](FILE* fp) { SplineMap_WriteBin(fp, f.get()); }), SplineMap_ReadBin);
        auto m22 = readAll(written([&](FILE* fp) { SplineMap2D_WriteBin(fp, m2.get()); }), SplineMap2D_ReadBin);
        ASSERT_EQ(d2.size() + f2.size() + m22.size(), 3u);
        // With no length to the axis, the first table value holds everywhere, at the infinities
        // too: -2.5 rather than 4 or -1.5.
        for (double x : probes) {
            SCOPED_TRACE(x);
            EXPECT_EQ(SplineMapDbl_Eval(d.get(), x), -2.5);
            EXPECT_EQ(SplineMapDbl_Eval(d2[0].get(), x), -2.5);
            EXPECT_EQ(SplineMapDbl_EvalDeriv(d2[0].get(), x), 0);
            EXPECT_EQ(SplineMap_Eval(f2[0].get(), x), SplineMap_Eval(f.get(), x));
            if (std::isfinite(x)) {
                EXPECT_EQ(SplineMap2D_Eval(m22[0].get(), 0.5, x), SplineMap2D_Eval(m2.get(), 0.5, x));
                // The first x2 row is 0, 1, which gives 0.5 halfway along x1; the second row would
                // give 2.5.
                EXPECT_EQ(SplineMap2D_Eval(m22[0].get(), 0.5, x), 0.5);
            }
        }
    }
}
