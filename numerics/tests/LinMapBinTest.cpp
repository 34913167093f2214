/*
 * Checks that 1-D, 2-D and 3-D maps written as binary records read back with the same values, and
 * that the readers give null for records they can't accept. Small helpers build maps with known
 * points, and the bin overloads turn a map into bytes, which a test then cuts, patches,
 * byte-reverses or joins before handing them to a reader. Maps are compared through their
 * evaluated values, so older layouts can be held against the current one. Records in layouts the
 * writers don't produce are put together field by field.
 */
#include "numerics/LinMap.h"
#include "numerics/numInt.h"
#include "mapTestUtil.h"
#include "numTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The steps are uneven, 1 and 2, so a listed axis and an equidistant one give different maps.
// Listed, the slopes are 1 and -1.25.
Ptr<LinMap> scalar1D(int mode)
{
    const double x[] = {0, 1, 3};
    const float y[] = {1, 2, -0.5f};
    return Ptr<LinMap>(LinMap_NewDbl(x, y, 3, mode));
}

// Three points of two elements: (1, 10), (2, 20), (4, -5). A vector map counts intervals, so it
// holds 2 * 2 = 4 pairs and the last point survives in the slopes.
Ptr<LinMap> vector1D()
{
    const double x[] = {0, 0.5, 2};
    const float y[] = {1, 10, 2, 20, 4, -5};
    return Ptr<LinMap>(LinMap_NewVecDbl(x, 3, y, 2, 0));
}

/* 3 x 4 points, values exact in float32. */
Ptr<LinMap2D> linListed2D()
{
    const double x1[] = {0, 0.5, 2}, x2[] = {-1, 0, 1, 4};
    float z[12];
    for (int g = 0; g < 12; g++)
        z[g] = 0.25f * (float)((g * 7) % 5);
    return Ptr<LinMap2D>(LinMap2D_NewDbl(x1, 3, x2, 4, z, 0, 0));
}

// 3 * 2 points of two elements use up the 12 values, -3.5 to 7.5. Both axes are equidistant, the
// counterpart to the listed map above.
Ptr<LinMap2D> vector2D()
{
    const double x1[] = {0, 1, 2}, x2[] = {0, 2};
    float z[12];
    for (int g = 0; g < 12; g++)
        z[g] = (float)g - 3.5f;
    return Ptr<LinMap2D>(LinMap2D_NewVecInt(x1, 3, x2, 2, z, 2, 1, 1));
}

// 2 * 3 * 4 = 24 points with m elements each. The three axes are evenly spaced, so mode 0 and mode
// 1 describe the same points and differ in how the axes are kept.
Ptr<LinMap3D> grid3D(int mode, int32_t m)
{
    const double x1[] = {0, 2}, x2[] = {0, 0.5, 1}, x3[] = {-1, 0, 1, 2};
    std::vector<float> z(24 * (size_t)m);
    for (size_t g = 0; g < z.size(); g++)
        z[g] = (float)((g * 5) % 7) - 2;
    return Ptr<LinMap3D>(LinMap3D_NewVecDbl(x1, 2, x2, 3, x3, 4, z.data(), m, mode, mode, mode));
}

Bytes bin(const LinMap* m)
{
    return written([&](FILE* fp) { LinMap_WriteBin(fp, m); });
}
Bytes bin(const LinMap2D* m)
{
    return written([&](FILE* fp) { LinMap2D_WriteBin(fp, m); });
}
Bytes bin(const LinMap3D* m)
{
    return written([&](FILE* fp) { LinMap3D_WriteBin(fp, m); });
}

/* Every 32-bit word byte-reversed: the form of the 2-D float layouts written on a machine of
 * the other byte order (all their fields are 4 bytes wide). */
Bytes reversedWords(Bytes b)
{
    // An incomplete last word would stay as it is. The bytes come in by value, so the caller's
    // record is unchanged and can be used in both orders.
    for (size_t i = 0; i + 4 <= b.size(); i += 4)
        std::reverse(b.begin() + (long)i, b.begin() + (long)i + 4);
    return b;
}

} // namespace

TEST(LinMapBin, RoundTripsEvaluateIdenticallyAndHaveTheDocumentedSizes)
{
    for (int mode : {0, 1}) {
        Ptr<LinMap> m = scalar1D(mode);
        Bytes f = bin(m.get());
        // 48 header bytes and 3 pairs of 8 bytes make 72; a listed axis adds 3 doubles, giving 96.
        EXPECT_EQ(f.size(), mode == 0 ? 96u : 72u);
        auto back = readAll(f, LinMap_ReadBin);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(values1D(back[0].get()), values1D(m.get()));
        EXPECT_EQ(LinMap_EvalIntegral(back[0].get(), 2.5), LinMap_EvalIntegral(m.get(), 2.5));
        EXPECT_EQ(back[0]->version, 3);
        // Writing the map again must give the same bytes, which also catches stored fields that
        // evaluation doesn't use.
        EXPECT_EQ(bin(back[0].get()), f);
    }
    Ptr<LinMap> v = vector1D();
    auto vb = readAll(bin(v.get()), LinMap_ReadBin);
    ASSERT_EQ(vb.size(), 1u);
    EXPECT_EQ(values1D(vb[0].get()), values1D(v.get()));

    for (Ptr<LinMap2D> (*make)() : {linListed2D, vector2D}) {
        Ptr<LinMap2D> m = make();
        Bytes f = bin(m.get());
        auto back = readAll(f, LinMap2D_ReadBin);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(values2D(back[0].get()), values2D(m.get()));
        // The 2-D writer uses the layout called version 1 further down, yet the map in memory
        // carries 3 after reading.
        EXPECT_EQ(back[0]->version, 3);
    }
    // 64 header bytes, 3 + 4 axis slots of 8 bytes and 12 float values: 64 + 56 + 48 = 168.
    EXPECT_EQ(bin(linListed2D().get()).size(), 168u);

    for (int mode : {0, 1}) {
        for (int32_t vs : {1, 3}) {
            Ptr<LinMap3D> m = grid3D(mode, vs);
            Bytes f = bin(m.get());
            if (mode == 1 && vs == 1) {
                // No axis points are stored here. The header ends with the point count at 96 and 4
                // bytes of padding, so 104 + 24 * 4 = 200.
                EXPECT_EQ(f.size(), 200u);
            }
            auto back = readAll(f, LinMap3D_ReadBin);
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(values3D(back[0].get()), values3D(m.get()));
        }
    }
}

TEST(LinMapBin, MapsFollowEachOtherInOneStream)
{
    Bytes f = bin(scalar1D(0).get());
    Bytes g = bin(vector1D().get());
    f.insert(f.end(), g.begin(), g.end());
    size_t consumed = 0;
    auto maps = readAll(f, LinMap_ReadBin, &consumed);
    ASSERT_EQ(maps.size(), 2u);
    // A reader must stop exactly at the end of its record; one byte off and the second map's
    // version word would be read from the wrong place.
    EXPECT_EQ(consumed, f.size());
    EXPECT_EQ(values1D(maps[1].get()), values1D(vector1D().get()));
}

TEST(LinMapBin, TwoDimensionalListedAxisIsWrittenAsFloatsWithPadding)
{
    Bytes f = bin(linListed2D().get());
    int32_t stored;
    std::memcpy(&stored, f.data() + 48, 4);
    // This layout stores four times the point count, 48 for 12 points, so a reader has to divide
    // before comparing it with the axis counts.
    EXPECT_EQ(stored, 12 * 4);
    float axis[3];
    std::memcpy(axis, f.data() + 64, sizeof axis);
    EXPECT_EQ(axis[1], 0.5f);
    EXPECT_EQ(axis[2], 2.0f);
    // The axis has 3 slots of 8 bytes, 64 to 88, but its floats fill just 64 to 76; the rest must
    // be zero and not leftover memory.
    EXPECT_EQ(Bytes(f.begin() + 76, f.begin() + 88), Bytes(12, 0));
}

TEST(LinMapBin, OlderAndByteReversedLayouts)
{
    Ptr<LinMap2D> m = linListed2D();
    const std::vector<double> want = values2D(m.get());
    const Bytes v1 = bin(m.get());

    auto reversed = readAll(reversedWords(v1), LinMap2D_ReadBin);
    ASSERT_EQ(reversed.size(), 1u);
    EXPECT_EQ(values2D(reversed[0].get()), want);

    /* Version 2: 72-byte header, the point count as it is. */
    Bytes v2(v1.begin(), v1.begin() + 64);
    // The longer header has 8 more bytes before the axes. They are filled with a nonzero pattern
    // so that a reader that uses them, or fails to skip them, gives wrong values.
    v2.insert(v2.end(), 8, 0xee);
    v2.insert(v2.end(), v1.begin() + 64, v1.end());
    patch<int32_t>(v2, 0, 2);
    patch<int32_t>(v2, 48, 12);
    for (const Bytes& f : {v2, reversedWords(v2)}) {
        auto back = readAll(f, LinMap2D_ReadBin);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(values2D(back[0].get()), want);
    }

    /* Version 3 of the 2-D map: the record's header with doubles. */
    numint::HeaderWriter h;
    h.put<int32_t>(3);
    // Four bytes of padding put the doubles on an 8-byte offset.
    h.putZeros(4);
    // Start and end of x1, start and end of x2, then the two inverse steps; an inverse step of 0
    // marks a listed axis, so both axes follow as doubles.
    for (double d : {0.0, 2.0, -1.0, 4.0, 0.0, 0.0})
        h.put<double>(d);
    for (int32_t i : {3, 4, 1, 12})
        h.put<int32_t>(i);
    for (double d : {0.0, 0.5, 2.0, -1.0, 0.0, 1.0, 4.0})
        h.put<double>(d);
    for (float z : m->values)
        h.put<float>(z);
    auto v3 = readAll(h.bytes(), LinMap2D_ReadBin);
    ASSERT_EQ(v3.size(), 1u);
    EXPECT_EQ(values2D(v3[0].get()), want);

    /* A byte-reversed version 3 is not recognised. */
    Bytes r3 = h.bytes();
    // Just the version word is swapped, so the refusal rests on it alone: 3 is read as 0x03000000,
    // or 50331648.
    patch<int32_t>(r3, 0, (int32_t)__builtin_bswap32(3));
    EXPECT_TRUE(readAll(r3, LinMap2D_ReadBin).empty());

    /* 1-D version 2: float header, axis values in the first half of their 8-byte block. */
    numint::HeaderWriter o;
    o.put<int32_t>(2);
    for (float f : {0.0f, 3.0f, 0.0f})
        o.put<float>(f);
    // Count, vector size, a filler word the result must not depend on, and the pair count.
    for (int32_t i : {3, 1, 0x5a5a5a5a, 3})
        o.put<int32_t>(i);
    o.putZeros(8);
    // The 3 axis values take 3 * 8 = 24 bytes, of which the first 12 are used. 77, 88 and 99 would
    // show up as axis points if the reader took the second half.
    for (float f : {0.0f, 1.0f, 3.0f, 77.0f, 88.0f, 99.0f})
        o.put<float>(f);
    Ptr<LinMap> ref = scalar1D(0);
    for (const LinMapPair& p : ref->pairs) {
        o.put<float>(p.value);
        o.put<float>(p.slope);
    }
    auto old = readAll(o.bytes(), LinMap_ReadBin);
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(values1D(old[0].get()), values1D(ref.get()));
    /* Written again it is a version-3 file. */
    EXPECT_EQ(bin(old[0].get()), bin(ref.get()));
}

TEST(LinMapBin, UnknownVersionsGiveNullAfterTheVersionWord)
{
    // The reader is wrapped to return a bool, so maps of three types fit one table; the wrapper's
    // Ptr frees a map that is returned against expectation.
    struct Case {
        Bytes file;
        int32_t version;
        std::function<bool(FILE*)> read;
    };
    const Bytes f1 = bin(scalar1D(0).get()), f2 = bin(linListed2D().get()), f3 = bin(grid3D(1, 1).get());
    const Case cases[] = {
        {f1, 0, [](FILE* fp) { return Ptr<LinMap>(LinMap_ReadBin(fp)) != nullptr; }},
        {f1, 4, [](FILE* fp) { return Ptr<LinMap>(LinMap_ReadBin(fp)) != nullptr; }},
        {f2, 4, [](FILE* fp) { return Ptr<LinMap2D>(LinMap2D_ReadBin(fp)) != nullptr; }},
        {f3, 1, [](FILE* fp) { return Ptr<LinMap3D>(LinMap3D_ReadBin(fp)) != nullptr; }},
        {f3, 2, [](FILE* fp) { return Ptr<LinMap3D>(LinMap3D_ReadBin(fp)) != nullptr; }},
    };
    for (const Case& c : cases) {
        // The stream reads straight from this buffer, so the copy must live until fclose.
        Bytes b = c.file;
        patch<int32_t>(b, 0, c.version);
        FILE* fp = fmemopen(b.data(), b.size(), "rb");
        ASSERT_NE(fp, nullptr);
        EXPECT_FALSE(c.read(fp)) << c.version;
        // Refusal comes before any further field is read, which leaves the stream right behind the
        // 4-byte version word.
        EXPECT_EQ(ftell(fp), 4) << c.version;
        fclose(fp);
    }
    EXPECT_EQ(LinMap_ReadBin(nullptr), nullptr);
    EXPECT_EQ(LinMap2D_ReadBin(nullptr), nullptr);
    EXPECT_EQ(LinMap3D_ReadBin(nullptr), nullptr);
}

TEST(LinMapBin, TruncatedFilesGiveNull)
{
    const Bytes files1[] = {bin(scalar1D(0).get()), bin(vector1D().get())};
    // Every length from 0 to one byte short of the record is tried, so the cut falls inside the
    // header, the axis and the pairs in turn.
    for (const Bytes& f : files1)
        for (size_t n = 0; n < f.size(); n++)
            EXPECT_TRUE(readAll(head(f, n), LinMap_ReadBin).empty()) << n;
    const Bytes f2 = bin(linListed2D().get());
    // The byte-reversed record is cut as well, since the reader must also notice a short read when
    // it swaps words.
    for (const Bytes& f : {f2, reversedWords(f2)})
        for (size_t n = 0; n < f.size(); n++)
            EXPECT_TRUE(readAll(head(f, n), LinMap2D_ReadBin).empty()) << n;
    const Bytes f3 = bin(grid3D(0, 2).get());
    for (size_t n = 0; n < f3.size(); n++)
        EXPECT_TRUE(readAll(head(f3, n), LinMap3D_ReadBin).empty()) << n;
}

TEST(LinMapBin, HostileHeadersGiveNull)
{
    /* Offsets: 1-D count 32, vector size 36, pairs 40, start 8, inverse step 24; 2-D (version 1)
     * start 4, counts 28, 32, vector size 36, points 48; 3-D counts 80..96, points 96. */
    using Edit = std::function<void(Bytes&)>;
    const Bytes f1 = bin(scalar1D(0).get());
    // Count and pair count are changed together where possible, so that 0 = 0 * 1 or -3 = -3 * 1
    // agree and the range check itself has to refuse them.
    const Edit bad1[] = {
        [](Bytes& b) { patch<int32_t>(b, 32, 0); patch<int32_t>(b, 40, 0); },
        [](Bytes& b) { patch<int32_t>(b, 32, -3); patch<int32_t>(b, 40, -3); },
        [](Bytes& b) { patch<int32_t>(b, 36, 0); patch<int32_t>(b, 40, 0); },
        [](Bytes& b) { patch<int32_t>(b, 40, 4); },
        [](Bytes& b) { patch<double>(b, 8, NAN); },
        [](Bytes& b) { patch<double>(b, 24, INFINITY); },
        /* counts far beyond the stream: a failed read, no huge allocation */
        [](Bytes& b) { patch<int32_t>(b, 32, INT32_MAX); patch<int32_t>(b, 40, INT32_MAX); },
        /* count * vector size beyond 32 bits */
        [](Bytes& b) {
            // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and would then match the stored
            // pair count of 0.
            patch<int32_t>(b, 32, 65536);
            patch<int32_t>(b, 36, 65536);
            patch<int32_t>(b, 40, 0);
        },
    };
    for (const Edit& e : bad1) {
        // Each edit starts from a fresh copy, so a refusal is due to that edit alone.
        Bytes b = f1;
        e(b);
        EXPECT_TRUE(readAll(b, LinMap_ReadBin).empty());
    }

    const Bytes f2 = bin(linListed2D().get());
    // 11 * 4 stands for one point too few. 12 * 4 + 1 = 49 would pass as 12 after an integer
    // division by 4, so the remainder has to be checked too.
    const Edit bad2[] = {
        [](Bytes& b) { patch<int32_t>(b, 48, 11 * 4); },
        [](Bytes& b) { patch<int32_t>(b, 48, 12 * 4 + 1); },
        [](Bytes& b) { patch<int32_t>(b, 28, 0); patch<int32_t>(b, 48, 0); },
        [](Bytes& b) { patch<int32_t>(b, 36, -1); },
        /* a refused count must not match a point count of -1 */
        [](Bytes& b) { patch<int32_t>(b, 28, 0); patch<int32_t>(b, 48, -4); },
        [](Bytes& b) { patch<float>(b, 4, NAN); },
        /* consistent counts far beyond the stream */
        [](Bytes& b) {
            patch<int32_t>(b, 28, 20000);
            patch<int32_t>(b, 32, 20000);
            // 20000 * 20000 * 4 is 1.6e9 and still fits in int32, so the counts agree and it is
            // the short stream that must stop the read.
            patch<int32_t>(b, 48, 20000 * 20000 * 4);
        },
    };
    for (const Edit& e : bad2) {
        Bytes b = f2;
        e(b);
        EXPECT_TRUE(readAll(b, LinMap2D_ReadBin).empty());
        // The edit is made before the reversal, so the swapped record carries the same wrong value
        // and must be refused on that path too.
        EXPECT_TRUE(readAll(reversedWords(b), LinMap2D_ReadBin).empty());
    }

    const Bytes f3 = bin(grid3D(1, 1).get());
    // The first edit claims 23 points for 2 * 3 * 4 = 24; the others cover counts of zero and
    // below, an infinite inverse step and products that are far too large.
    const Edit bad3[] = {
        [](Bytes& b) { patch<int32_t>(b, 96, 23); },
        [](Bytes& b) { patch<int32_t>(b, 88, 0); patch<int32_t>(b, 96, 0); },
        [](Bytes& b) { patch<int32_t>(b, 88, -3); patch<int32_t>(b, 96, -1); },
        [](Bytes& b) { patch<double>(b, 72, -INFINITY); },
        [](Bytes& b) {
            patch<int32_t>(b, 80, 1000);
            patch<int32_t>(b, 84, 1000);
            patch<int32_t>(b, 88, 1000);
            patch<int32_t>(b, 96, 1000 * 1000 * 1000);
        },
        [](Bytes& b) {
            patch<int32_t>(b, 80, 2000);
            patch<int32_t>(b, 84, 2000);
            patch<int32_t>(b, 88, 2000);
            // The true product 8e9 doesn't fit in 32 bits. The unsigned product wraps to
            // 3705032704, stored as -589934592, so a check done in 32 bits would find the counts
            // consistent.
            patch<int32_t>(b, 96, (int32_t)(2000u * 2000u * 2000u));
        },
    };
    for (const Edit& e : bad3) {
        Bytes b = f3;
        e(b);
        EXPECT_TRUE(readAll(b, LinMap3D_ReadBin).empty());
    }
}

TEST(LinMapBin, OnePointGridAxisEvaluatesEverywhere)
{
    /* An equidistant axis of one point, which only a file can give: no neighbour is read,
     * not even for a NaN argument. */
    numint::HeaderWriter h;
    h.put<int32_t>(3);
    h.putZeros(4);
    // x1 starts and ends at 1 with inverse step 1, which makes it equidistant; x2 has inverse step
    // 0 and is therefore listed.
    for (double d : {1.0, 1.0, 0.0, 0.0, 1.0, 0.0})
        h.put<double>(d);
    for (int32_t i : {1, 1, 1, 1})
        h.put<int32_t>(i);
    h.put<double>(0.0);   /* the listed x2 axis */
    h.put<float>(7.5f);
    auto maps = readAll(h.bytes(), LinMap2D_ReadBin);
    ASSERT_EQ(maps.size(), 1u);
    // -1e300 lies far outside what an integer index can hold, and NaN fails every ordered
    // comparison, so the interval must be settled without relying on either.
    for (double x : {-1e300, 1.0, 3.0, (double)NAN})
        EXPECT_EQ(LinMap2D_Eval(maps[0].get(), x, x), 7.5) << x;
}
