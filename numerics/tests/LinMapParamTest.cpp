/*
 * Checks the text form of the maps: entries written to a tInfo under a key prefix and read back.
 * The tests look at single keys and table lines, compare evaluated values after a round trip, and
 * feed hand-written entries to the readers. Entries of type MData are accepted as well and turned
 * into maps. A reader answers an unusable entry with null, and where a LogCatcher is in place the
 * test also requires that no error was logged.
 */
#include "numerics/LinMap.h"
#include "mapTestUtil.h"
#include "numTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string str(tInfo* inf, const char* key)
{
    const char* v = iGetStringDef(inf, key, nullptr);
    return v ? v : "<none>";
}

// The returned array ends with a null pointer and belongs to the caller. The strings are copied
// before it is freed; for a missing key the loop is skipped and free gets null, which is allowed.
std::vector<std::string> lines(tInfo* inf, const char* key)
{
    std::vector<std::string> out;
    const char** l = iGetTextOpt(inf, key);
    for (size_t i = 0; l && l[i]; i++)
        out.emplace_back(l[i]);
    free(l);
    return out;
}

} // namespace

TEST(LinMapParam, ScalarEquidistantMapEntry)
{
    const double x[] = {0, 1, 2};
    const float y[] = {1, 3, 2};
    Ptr<LinMap> m(LinMap_NewDbl(x, y, 3, 1));
    InfoPtr inf(InfoCreate());
    LinMap_WriteParam(inf.get(), m.get(), "Spring");
    EXPECT_EQ(str(inf.get(), "Spring.MappingType"), "ZOR_MAPPING_1.0 LinMap");
    EXPECT_EQ(str(inf.get(), "Spring.Description"), "1D linear mapping");
    // Count, start and step of an equidistant axis.
    EXPECT_EQ(str(inf.get(), "Spring.x1"), "3\t0\t1");
    EXPECT_EQ(str(inf.get(), "Spring.x2"), "<none>");
    // Value and slope alternate, four numbers to a line. The last point repeats the slope -1 so
    // that the map can go on beyond its end.
    EXPECT_EQ(lines(inf.get(), "Spring.LinMap"),
              (std::vector<std::string>{"1\t2\t3\t-1", "2\t-1"}));
    EXPECT_EQ(lines(inf.get(), "Spring.VectorUnit"), (std::vector<std::string>{"-"}));

    // The prefix is given with its dot here and was written without one; both must lead to the
    // same keys.
    Ptr<LinMap> back(LinMap_ReadParam(inf.get(), "Spring."));
    ASSERT_TRUE(back);
    EXPECT_EQ(values1D(back.get()), values1D(m.get()));
    // The entry doesn't hold the end; it follows from start, count and step: 0 + (3 - 1) * 1 = 2.
    EXPECT_EQ(back->xEnd, 2);
}

TEST(LinMapParam, VectorMapCountsIntervals)
{
    const double x[] = {0, 0.5, 2.5};
    const float y[] = {1, 10, 2, 20, 4, -5};
    for (int mode : {0, 1}) {
        Ptr<LinMap> m(LinMap_NewVecDbl(x, 3, y, 2, mode));
        InfoPtr inf(InfoCreate());
        LinMap_WriteParam(inf.get(), m.get(), "V");
        // Three points make 2 intervals, and a vector map stores that number. What follows it
        // depends on the mode, so just the first character is compared.
        EXPECT_EQ(str(inf.get(), "V.x1").substr(0, 1), "2");
        EXPECT_EQ(lines(inf.get(), "V.LinMap").size(), 2u);   /* 8 numbers, 4 per line */
        Ptr<LinMap> back(LinMap_ReadParam(inf.get(), "V"));
        ASSERT_TRUE(back);
        EXPECT_EQ(values1D(back.get()), values1D(m.get()));
        if (mode == 1) {
            // From the interval count the end is 0 + 2 * 1.25 = 2.5; using count - 1, as for a
            // scalar map, would give 1.25.
            EXPECT_EQ(back->xEnd, 2.5);
        }
    }
}

TEST(LinMapParam, RoundTripsEvaluateIdentically)
{
    /* Values and steps of at most 6 significant digits survive "%g". */
    const double x1[] = {0, 0.5, 2}, x2[] = {-1, 0, 1.25, 5}, x3[] = {0, 1};
    // 48 is what the 3-D map needs with two elements: 3 * 4 * 2 * 2. The smaller maps use the
    // front part.
    float z[48];
    // Multiples of 0.125 from -0.5 to 0.75, which are exact in float and short in decimal.
    for (int g = 0; g < 48; g++)
        z[g] = 0.125f * (float)((g * 7) % 11) - 0.5f;
    for (int mode : {0, 1}) {
        for (int32_t vs : {1, 2}) {
            Ptr<LinMap2D> m(LinMap2D_NewVecInt(x1, 3, x2, 4, z, vs, mode, mode));
            InfoPtr inf(InfoCreate());
            LinMap2D_WriteParam(inf.get(), m.get(), "T");
            Ptr<LinMap2D> back(LinMap2D_ReadParam(inf.get(), "T"));
            ASSERT_TRUE(back) << mode << vs;
            EXPECT_EQ(values2D(back.get()), values2D(m.get())) << mode << vs;
            // Listed, the end is the last axis value; equidistant, it is -1 + 3 * 2 = 5.
            EXPECT_EQ(back->x2End, 5);

            Ptr<LinMap3D> m3(LinMap3D_NewVecDbl(x1, 3, x2, 4, x3, 2, z, vs, mode, mode, mode));
            // Written into the same tInfo as the 2-D entry, so the prefixes must keep the two
            // apart.
            LinMap3D_WriteParam(inf.get(), m3.get(), "U.");
            EXPECT_EQ(str(inf.get(), "U.Description"), "3D linear mapping");
            Ptr<LinMap3D> back3(LinMap3D_ReadParam(inf.get(), "U."));
            ASSERT_TRUE(back3) << mode << vs;
            EXPECT_EQ(values3D(back3.get()), values3D(m3.get())) << mode << vs;
        }
    }
}

TEST(LinMapParam, ValueCountMustMatchAndNothingIsLogged)
{
    // 3 points of one element need exactly 3 * 2 = 6 numbers; the tables below hold 6, 7, 5, 5 and
    // none.
    const std::string head = "S.MappingType = ZOR_MAPPING_1.0 LinMap\nS.VectorSize = 1\n"
                             "S.x1 = 3\t0\t1\n";
    struct Case {
        const char* table;
        bool ok;
    };
    const Case cases[] = {
        {"S.LinMap:\n\t1\t2\t3\t-1\n\t2\t-1\n", true},
        {"S.LinMap:\n\t1\t2\t3\t-1\n\t2\t-1\t7\n", false},
        {"S.LinMap:\n\t1\t2\t3\t-1\n\t2\n", false},
        {"S.LinMap:\n\t1 2\t3\t-1\n\t2\t-1\n", false},   /* "1 2" reads as one number */
        {"", false},                                      /* no table: the MData way fails */
    };
    // Has to exist before the first read, so that errors from any of the cases are counted.
    LogCatcher log;
    for (const Case& c : cases) {
        InfoPtr inf = infoFromText(head + c.table);
        Ptr<LinMap> m(LinMap_ReadParam(inf.get(), "S"));
        EXPECT_EQ(m != nullptr, c.ok) << c.table;
    }
    EXPECT_EQ(log.errors(), 0);
}

TEST(LinMapParam, EntriesOfTypeMData)
{
    const std::string entry = "K.MappingType = ZOR_MAPPING_1.0 MData\nK.VectorSize = 1\n"
                              "K.x1 = 3\t0\t5\nK.x2 = 2\nK.x2Values = 1\t4\nK.x3 = 0\n"
                              "K.MData:\n\t1\t2\t3\n\t4\t5\t7\n";
    InfoPtr inf = infoFromText(entry);
    Ptr<MData> md(MData_ReadParam(inf.get(), "K"));
    ASSERT_TRUE(md);
    // The reader must choose the mode for each axis from the entry: x1 gives start and step and
    // becomes equidistant, x2 lists its values and stays listed.
    Ptr<LinMap2D> want(LinMap2D_NewFromMData(md.get(), 1, 0));
    Ptr<LinMap2D> got(LinMap2D_ReadParam(inf.get(), "K"));
    ASSERT_TRUE(got);
    EXPECT_EQ(values2D(got.get()), values2D(want.get()));
    EXPECT_NE(got->x1InvStep, 0);
    EXPECT_EQ(got->x2InvStep, 0);

    /* The 1-D reader over the same kind of entry. */
    InfoPtr one = infoFromText("K.MappingType = ZOR_MAPPING_1.0 MData\nK.VectorSize = 1\n"
                               "K.x1 = 3\nK.x1Values = 0\t1\t5\nK.x2 = 0\nK.MData = 2\t0\t8\n");
    Ptr<LinMap> m1(LinMap_ReadParam(one.get(), "K"));
    ASSERT_TRUE(m1);
    // 2.5 lies between the points (1, 0) and (5, 8), so the value is 0 + 1.5 * 2 = 3.
    EXPECT_EQ(LinMap_Eval(m1.get(), 2.5), 3);

    /* Another map's entry gives NULL. */
    const double x[] = {0, 1}, y[] = {0, 1};
    const float z[] = {1, 2, 3, 4};
    Ptr<LinMap2D> m2(LinMap2D_NewDbl(x, 2, y, 2, z, 0, 0));
    InfoPtr other(InfoCreate());
    LinMap2D_WriteParam(other.get(), m2.get(), "X");
    // The 2-D entry is complete and valid, so these refusals depend on its type; the last one asks
    // for a prefix that has no entry.
    EXPECT_EQ(LinMap_ReadParam(other.get(), "X"), nullptr);
    EXPECT_EQ(LinMap3D_ReadParam(other.get(), "X"), nullptr);
    EXPECT_EQ(LinMap2D_ReadParam(other.get(), "Y"), nullptr);
}

TEST(LinMapParam, HostileCountsAreRefusedBeforeAllocating)
{
    // In turn: a negative count, a step of 0, a step that isn't a number, 60000 * 60000 = 3.6e9
    // points, which exceeds int32, and a count that fits but comes with a table of two numbers.
    const char* const cases[] = {
        "x1 = -3\nx1Values = 1\nx2 = 1 0 1\nLinMap2D = 1\n",
        "x1 = 1 0 1\nx2 = 1 0 0\nLinMap2D = 1\n",
        "x1 = 1 0 1\nx2 = 1 0 x\nLinMap2D = 1\n",
        "x1 = 60000 0 1\nx2 = 60000 0 1\nLinMap2D = 1\n",
        "x1 = 2000000000 0 1\nx2 = 1 0 1\nLinMap2D = 1\t2\n",
    };
    LogCatcher log;
    for (const char* c : cases) {
        InfoPtr inf = infoFromText(std::string("MappingType = ZOR_MAPPING_1.0 LinMap2D\n"
                                               "VectorSize = 1\n") +
                                   c);
        // A null prefix reads keys without any prefix, as the empty string does in the 1-D call
        // below.
        EXPECT_EQ(LinMap2D_ReadParam(inf.get(), nullptr), nullptr) << c;
    }
    InfoPtr vs = infoFromText("MappingType = ZOR_MAPPING_1.0 LinMap\nVectorSize = -2\n"
                              "x1 = 1 0 1\nLinMap = 1\t0\n");
    EXPECT_EQ(LinMap_ReadParam(vs.get(), ""), nullptr);
    EXPECT_EQ(log.errors(), 0);
}

TEST(LinMapParam, WriterStopsAtAListedAxisWithoutValues)
{
    // Filled by hand, since the axis must claim 3 points while its list stays empty. The point
    // count still agrees, 2 * 3 * 1 = 6, which leaves the empty list as the reason to stop.
    LinMap2D m;
    m.x1Count = 2;
    m.x1InvStep = 1;
    m.x2Count = 3;   /* listed, but no values */
    m.vectorSize = 1;
    m.pointCount = 6;
    m.values.assign(6, 1.0f);
    InfoPtr inf(InfoCreate());
    LinMap2D_WriteParam(inf.get(), &m, "W");
    // The count is written before the missing values are noticed; the values and the table after
    // it must not appear.
    EXPECT_EQ(str(inf.get(), "W.x2"), "3");
    EXPECT_FALSE(iKeyExists(inf.get(), "W.x2Values"));
    EXPECT_FALSE(iKeyExists(inf.get(), "W.LinMap2D"));
}
