#include "numerics/Mapping.h"
#include "numerics/MData.h"
#include "numTestUtil.h"
#include "mapTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

/* Axes read by Mapping_ReadAxes, freed at the end. */
struct Axes {
    int vs = -7;
    double* x[3] = {nullptr, nullptr, nullptr};
    double start[3] = {0, 0, 0}, inv[3] = {0, 0, 0};
    int count[3] = {-1, -1, -1};
    ~Axes()
    {
        for (double* a : x)
            free(a);
    }
    int read(tInfo* inf, const char* prefix)
    {
        return Mapping_ReadAxes(inf, prefix, &vs, &x[0], &start[0], &inv[0], &count[0], &x[1],
                                &start[1], &inv[1], &count[1], &x[2], &start[2], &inv[2],
                                &count[2]);
    }
    std::vector<double> values(int a) const
    {
        return x[a] ? std::vector<double>(x[a], x[a] + count[a]) : std::vector<double>();
    }
};

} // namespace

TEST(Mapping, CheckType)
{
    struct Case {
        const char* value;   /* NULL: no key */
        const char* word;
        int want;
    };
    const Case cases[] = {
        {"ZOR_MAPPING_1.0 MData extra", "MData", 0},
        {"ZOR_MAPPING_1.0\tLinMap2D", "LinMap2D", 0},
        {"ZOR_MAPPING_1.0", "MData", 3},
        {"ZOR_MAPPING_1.0 LinMap", "MData", 3},
        {"ZOR_MAPPING_1.1 MData", "MData", 2},
        {"zor_mapping_1.0 MData", "MData", 2},
        {"ZOR_MAPPING_1.0 Anything", nullptr, 0},
        {"ZOR_MAPPING_1.0 Anything", "", 0},
        {nullptr, "MData", 1},
    };
    for (const Case& c : cases) {
        InfoPtr inf(InfoCreate());
        if (c.value)
            InfoSetString(inf.get(), "P.MappingType", c.value);
        EXPECT_EQ(Mapping_CheckType(inf.get(), "P.", c.word), c.want) << (c.value ? c.value : "-");
    }
}

TEST(Mapping, ReadAxesEquidistantListedAndAbsent)
{
    InfoPtr inf = infoFromText("M.VectorSize = 2\n"
                               "M.x1 = 3 0 0.5\n"
                               "M.x2 = 3\n"
                               "M.x2Values:\n\t1\t2\n\t3\t4\n"
                               "N.VectorSize = 1\nN.x1 = 2\nN.x1Values = 5\t6\nN.x2 = 0\n");
    Axes a;
    EXPECT_EQ(a.read(inf.get(), "M."), 0);
    EXPECT_EQ(a.vs, 2);
    EXPECT_EQ(a.values(0), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(a.inv[0], 2);
    EXPECT_EQ(a.start[0], 0);
    EXPECT_EQ(a.values(1), (std::vector<double>{1, 2, 3}));   /* the 4 is ignored */
    EXPECT_EQ(a.inv[1], 0);
    EXPECT_EQ(a.count[2], 0);   /* no x3 key: no x3 axis */
    EXPECT_EQ(a.x[2], nullptr);

    /* An x2 of count 0 needs no values key. */
    Axes b;
    EXPECT_EQ(b.read(inf.get(), "N."), 0);
    EXPECT_EQ(b.values(0), (std::vector<double>{5, 6}));
    EXPECT_EQ(b.count[1], 0);

    /* Absent groups are not read. */
    int vs, n1;
    double *x1 = nullptr, s1, i1;
    EXPECT_EQ(Mapping_ReadAxes2D(inf.get(), "M.", &vs, &x1, &s1, &i1, &n1, nullptr, nullptr,
                                 nullptr, nullptr),
              0);
    EXPECT_EQ(n1, 3);
    free(x1);
}

TEST(Mapping, ReadAxesFailures)
{
    LogCatcher log;
    /* Each entry has VectorSize 1 and the lines given; the failing axis has no array. */
    struct Case {
        const char* keys;
        int failedAxis;   /* -1: failed at once, nothing handed out */
    };
    const Case cases[] = {
        {"M.x1 = 3\nM.x1Values = 1\t2\nM.x2 = 1 0 1\n", 0},   /* too few values */
        {"M.x1 = 3\nM.x2 = 1 0 1\n", 0},                        /* no values key */
        {"M.x1 = 0\nM.x2 = 1 0 1\n", 0},                        /* listed x1 needs its key */
        {"M.x1 = 2 0 1\nM.x2 = 2\n", 1},
        {"M.x1 = 2 0 1\nM.x2 = 1 0 1\nM.x3 = 2\n", 2},
        {"M.x1 = 3 0\nM.x2 = 1 0 1\n", -1},                     /* no step */
        {"M.x1 = 3 0 0\nM.x2 = 1 0 1\n", -1},                   /* step 0 */
        {"M.x1 = 3 0 abc\nM.x2 = 1 0 1\n", -1},                 /* step no number */
        {"M.x1 = 3 0 nan\nM.x2 = 1 0 1\n", -1},
        {"M.x1 = 0 0 1\nM.x2 = 1 0 1\n", -1},                   /* equidistant without points */
        {"M.x1 = -2\nM.x1Values = 1\nM.x2 = 1 0 1\n", -1},      /* negative count */
        {"M.x1 = 2 0 1\nM.x2 = -1\n", -1},
        {"M.x1 = 9e9 0 1\nM.x2 = 1 0 1\n", -1},                 /* beyond int32 */
        {"M.x1 = 100000 0 1\nM.x2 = 100000 0 1\n", -1},         /* product beyond int32 */
        {"M.x1 = 2 0 1\n", -1},                                 /* no x2 ("No entry") */
    };
    for (const Case& c : cases) {
        InfoPtr inf = infoFromText(std::string("M.VectorSize = 1\n") + c.keys);
        Axes a;
        EXPECT_EQ(a.read(inf.get(), "M."), 1) << c.keys;
        for (int k = 0; k < 3; k++) {
            bool expectArray = c.failedAxis >= 0 && k != c.failedAxis && a.count[k] > 0;
            EXPECT_EQ(a.x[k] != nullptr, expectArray) << c.keys << " axis " << k;
        }
    }
    /* Only the missing key is reported. */
    EXPECT_EQ(log.errors(), 1);
    EXPECT_NE(log.text().find("No entry 'M.x2'"), std::string::npos);

    InfoPtr neg = infoFromText("M.VectorSize = -1\nM.x1 = 2 0 1\nM.x2 = 1 0 1\n");
    Axes a;
    EXPECT_EQ(a.read(neg.get(), "M."), 1);
}

TEST(Mapping, ReadAxes2DFltStaysWithinTheCallersArrays)
{
    InfoPtr inf = infoFromText("M.VectorSize = 1\nM.x1 = 4 1 0.5\nM.x2 = 5\n"
                               "M.x2Values = 1\t2\t3\t4\t5\n");
    float x1[5], x2[5], s1, s2, i1, i2;
    int vs, n1, n2;
    std::fill(std::begin(x2), std::end(x2), -1.0f);
    EXPECT_EQ(Mapping_ReadAxes2DFlt(inf.get(), "M.", &vs, x1, &s1, &i1, &n1, x2, &s2, &i2, &n2, 5),
              0);
    EXPECT_EQ(n1, 4);
    EXPECT_EQ(x1[3], 2.5f);
    EXPECT_EQ(i1, 2.0f);
    EXPECT_EQ(x2[4], 5.0f);

    float small1[4], small2[4] = {-1, -1, -1, -1};
    EXPECT_EQ(Mapping_ReadAxes2DFlt(inf.get(), "M.", &vs, small1, &s1, &i1, &n1, small2, &s2, &i2,
                                    &n2, 4),
              1);
    EXPECT_EQ(small2[0], -1.0f);
}

TEST(Mapping, MDataWriteGivesTheDocumentedEntry)
{
    Ptr<MData> md(MData_New(3, 2, 0, 1));
    for (int i = 0; i < 3; i++)
        MData_SetX1Value(md.get(), i, 10.0 * i);
    MData_SetX2Value(md.get(), 0, 1);
    MData_SetX2Value(md.get(), 1, 2);
    MData_SetAxes(md.get(), 1, 0, 0);
    for (int i = 0; i < 6; i++)
        md->values[(size_t)i] = (float)(i + 1);
    InfoPtr inf(InfoCreate());
    MData_WriteParam(inf.get(), md.get(), "Map");
    EXPECT_EQ(infoText(inf.get()), "Map.MappingType = ZOR_MAPPING_1.0 MData\n"
                                   "Map.VectorSize = 1\n"
                                   "Map.Description = Mapping data\n"
                                   "Map.x1Description = x1\n"
                                   "Map.x1Unit =\n"
                                   "Map.x2Description = x2\n"
                                   "Map.x2Unit =\n"
                                   "Map.x3Description = x3\n"
                                   "Map.x3Unit =\n"
                                   "Map.VectorDescription:\n\t\n"
                                   "Map.VectorUnit:\n\t-\n"
                                   "Map.x1 = 3\t0\t10\n"
                                   "Map.x2 = 2\n"
                                   "Map.x2Values:\n\t1\t2\n"
                                   "Map.x3 = 0\n"
                                   "Map.MData:\n\t1\t2\n\t3\t4\n\t5\t6\n");

    /* Read back: the same record. */
    Ptr<MData> back(MData_ReadParam(inf.get(), "Map."));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->x1Count, 3);
    EXPECT_EQ(back->x2Count, 2);
    EXPECT_EQ(back->x3Count, 0);
    EXPECT_EQ(back->x1InvStep, 0.1);
    EXPECT_EQ(back->x1End, 20);
    EXPECT_EQ(back->x2Start, 1);
    EXPECT_EQ(back->x2End, 2);
    EXPECT_EQ(back->x1Values, md->x1Values);
    EXPECT_EQ(back->values, md->values);
}

TEST(Mapping, MDataValuesPerLine)
{
    struct Case {
        int32_t n2, vs;
        const char* firstLine;
    };
    const Case cases[] = {{3, 1, "0\t1\t2"}, {1, 8, "0\t1\t2\t3\t4"}, {7, 1, "0\t1\t2\t3\t4"},
                          {0, 2, "0\t1"}};
    for (const Case& c : cases) {
        Ptr<MData> md(MData_New(2, c.n2, 0, c.vs));
        for (size_t i = 0; i < md->values.size(); i++)
            md->values[i] = (float)i;
        InfoPtr inf(InfoCreate());
        MData_WriteParam(inf.get(), md.get(), "");
        const char** lines = iGetTextOpt(inf.get(), "MData");
        ASSERT_NE(lines, nullptr);
        EXPECT_STREQ(lines[0], c.firstLine) << c.n2 << " " << c.vs;
        free(lines);
    }
}

TEST(Mapping, MDataTableMustHoldExactlyItsValues)
{
    /* Counts 2, 1, 0 and vector size 2: four numbers. */
    const std::string head = "M.MappingType = ZOR_MAPPING_1.0 MData\nM.VectorSize = 2\n"
                             "M.x1 = 2 0 1\nM.x2 = 1\nM.x2Values = 7\nM.x3 = 0\n";
    struct Case {
        const char* table;
        bool ok;
    };
    const Case cases[] = {
        {"M.MData:\n\t1\t2\n\t\n\t3\t4\n", true},
        {"M.MData = 1\t2\t3\t4\n", true},
        {"M.MData:\n\t1\t2\n\t3\t4\t5\n", false},
        {"M.MData:\n\t1\t2\n\t3\n", false},
        {"M.MData = 1 2 3 4\n", false},   /* a blank does not separate */
        {"", false},
    };
    LogCatcher log;
    for (const Case& c : cases) {
        InfoPtr inf = infoFromText(head + c.table);
        Ptr<MData> md(MData_ReadParam(inf.get(), "M"));
        EXPECT_EQ(md != nullptr, c.ok) << c.table;
        if (md) {
            EXPECT_EQ(md->values, (std::vector<float>{1, 2, 3, 4}));
        }
    }
    EXPECT_EQ(log.errors(), 0);

    /* A huge grid is refused before anything is allocated for it. */
    InfoPtr big = infoFromText("M.MappingType = ZOR_MAPPING_1.0 MData\nM.VectorSize = 1\n"
                               "M.x1 = 2000000000 0 1\nM.MData = 1\t2\n");
    EXPECT_EQ(MData_ReadParam(big.get(), "M"), nullptr);
    InfoPtr wrongType = infoFromText("M.MappingType = ZOR_MAPPING_1.0 LinMap\nM.VectorSize = 1\n"
                                     "M.x1 = 2 0 1\nM.x2 = 0\nM.MData = 1\t2\n");
    EXPECT_EQ(MData_ReadParam(wrongType.get(), "M"), nullptr);
    EXPECT_EQ(MData2D_ReadParam(wrongType.get(), "M"), nullptr);
}

TEST(Mapping, LongPrefixesAndKeysFit)
{
    /* Well beyond the 128 and 256 characters a fixed buffer would hold. */
    std::string prefix(300, 'p');
    Ptr<MData> md(MData_New(2, 0, 0, 1));
    MData_SetX1Value(md.get(), 1, 1);
    md->values = {5, 6};
    InfoPtr inf(InfoCreate());
    MData2D_WriteParam(inf.get(), md.get(), prefix.c_str());
    Ptr<MData> back(MData2D_ReadParam(inf.get(), prefix.c_str()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->values, md->values);
    EXPECT_EQ(back->x1Values, md->x1Values);
}

TEST(Mapping, DblVecKeyFamily)
{
    InfoPtr inf = infoFromText("A = 1, 2; 3\nB = 4 x 5\nC:\n\t1 10\n\t2,20\n\t3\n");
    double v[4] = {-1, -1, -1, -1};
    EXPECT_EQ(DblVecKey(inf.get(), "A", v, 3), 0);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 3);
    EXPECT_NE(DblVecKey(inf.get(), "A", v, 2), 0);
    EXPECT_NE(DblVecKey(inf.get(), "A", v, 4), 0);
    /* A word that is no number repeats the number before it. */
    EXPECT_EQ(DblVecKey(inf.get(), "B", v, 3), 0);
    EXPECT_EQ(v[1], 4);

    EXPECT_EQ(DblVecKeyUpTo(inf.get(), "A", v, 4), 0);
    EXPECT_NE(DblVecKeyUpTo(inf.get(), "A", v, 2), 0);

    double* pairs = nullptr;
    int n = -1;
    DblVecKeyPairs(inf.get(), "C", &pairs, &n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::vector<double>(pairs, pairs + 6), (std::vector<double>{1, 2, 3, 10, 20, 0}));
    free(pairs);

    LogCatcher log;
    int before = iGetErrorCount();
    EXPECT_NE(DblVecKey(inf.get(), "Missing", v, 1), 0);
    DblVecKeyPairs(inf.get(), "Missing", &pairs, &n);
    EXPECT_EQ(pairs, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(iGetErrorCount() - before, 2);
    EXPECT_EQ(log.errors(), 2);
}
