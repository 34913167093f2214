/* The ASAP2 database from its parameter-file form, and its agreement with the A2L form. */
#include "a2lTestUtil.h"

#include "params/Params.h"

#include <fstream>

namespace {

using a2ltest::A2LFixture;

// Checks the ASAP2 database that A2L_ReadParams builds from parameter text. The first two tests
// write small tables through read() and compare the result field by field, including rows that
// must be dropped and the warnings they cause; the last one loads one ECU from an A2L file and
// from a parameter file and expects equal databases. The parameter object belongs to the fixture,
// while each test frees the projects it reads.
class A2LParams : public A2LFixture {
protected:
    // Owned by the fixture: read() replaces it and TearDown destroys the last one.
    tInfo* inf = nullptr;
    void TearDown() override
    {
        InfoDestroy(inf);
        A2LFixture::TearDown();
    }
    /* A parameter object from text (the header line is added). */
    tInfo* read(const std::string& text)
    {
        std::string path = tmpDir() + "/ASAP2Parameters";
        std::ofstream(path) << INFO_HEADER_LINE "\n" << text;
        // The object of an earlier read() ends here, so a test must not use that pointer after
        // calling read() again.
        InfoDestroy(inf);
        inf = InfoCreate();
        EXPECT_EQ(InfoRead(nullptr, inf, path.c_str()), 0);
        return inf;
    }
};

// Good rows mixed with faulty ones: a second conv1, a misspelled kind, rows with too few fields,
// an array size that is no number and a method that does not exist. Each has its expectation in
// the test below, so a row added here shifts the counts and indexes there.
const char* const tables = "Project = PF\n"
                           "Modules:\n\tA\n\tB\n"
                           "A.Compu_Methods:\n"
                           "\tconv1 km/h %6.2 RAT_FUNC 0 1 0 0 0 1 Straight 2 3\n"
                           "\tconv2 km/h %6.2 LINEAR 0.1 0\n"
                           "\ttab - %d TAB_VERB\n"
                           "\ttypo - %d RAT_FUNC 1 2 3 4 5 6 Straigt 7 8\n"
                           "\tconv1 other %d TAB_INTP\n"
                           "\tshort - %d LINEAR 1\n"
                           "A.Characteristics:\n"
                           "\tk 0x2000 0 VALUE MSB_LAST 0 1 conv1 0 1 3 0 RL\n"
                           "A.Measurements:\n"
                           "\t# a comment line, and an empty one\n"
                           "\t\n"
                           "\tv 0x1000:1 2 UWORD MSB_FIRST 0 100 conv1 0 1 3 1 0.5 1 - 1,2 - -\n"
                           "\tbad 0x1002 2 UWORD MSB_FIRST 0 100 conv1 0 1 3 1 0.5 x - - - -\n"
                           "\tw 0x1004 1 UBYTE MSB_LAST 0 1 nosuch 0 1 3 1 0.5 1 - - - -\n"
                           "\tfromk 0x2000 2 UWORD MSB_LAST 0 1 conv2 0x30 1 -1 0 0 1 7 - 3,0x10 k\n"
                           "\tshort 0x2000 2 UWORD\n"
                           "B.Measurements = b1 0x10 1 UBYTE LITTLE_ENDIAN 0 1 conv1 0 1 3 1 0 1 - - - -\n"
                           "B.Compu_Methods = conv1 - %d TAB_VERB\n";

TEST_F(A2LParams, TablesFieldByField)
{
    tA2LProject* p = A2L_ReadParams(read(tables), nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->Name, "PF");
    ASSERT_EQ(p->nModules, 2);
    tA2LModule& a = p->Modules[0];
    EXPECT_STREQ(a.Name, "A");
    EXPECT_EQ(a.ModCommon.ByteOrder, 0);

    // Six rows go in. The second conv1 is kept as entry 4, so only "short", with one coefficient
    // for LINEAR, is missing.
    ASSERT_EQ(a.nCompuMethods, 5);   /* the line with too few fields is ignored */
    // The coefficients 0 1 0 0 0 1 describe the identity, which would give factor 1 and offset 0;
    // the 2 and 3 can only come from the end of the row.
    EXPECT_EQ(a.CompuMethods[0].Kind, A2L_Straight);   /* taken as written, not derived */
    EXPECT_EQ(a.CompuMethods[0].Factor, 2);
    EXPECT_EQ(a.CompuMethods[0].Offset, 3);
    const tA2LCompuMethod& c2 = a.CompuMethods[1];
    EXPECT_EQ(c2.ConversionType, A2L_CT_LINEAR);
    EXPECT_EQ(c2.a, 0.1);
    EXPECT_EQ(c2.b, 0);
    // This row names no kind, so the defaults Straight, 1 and 0 apply; the 0.1 stays in
    // coefficient a and does not become the factor.
    EXPECT_EQ(c2.Kind, A2L_Straight);
    EXPECT_EQ(c2.Factor, 1);
    EXPECT_EQ(c2.Offset, 0);
    EXPECT_STREQ(c2.Unit, "km/h");
    EXPECT_STREQ(c2.Format, "%6.2");
    EXPECT_EQ(a.CompuMethods[2].ConversionType, A2L_CT_TAB_VERB);
    EXPECT_EQ(A2L_CompuPhys(&a.CompuMethods[2], 7), 7);   /* identity */
    // "Straigt" matches no kind and ends as A2L_Const, yet the row is kept and its six
    // coefficients are read, the last being 6.
    EXPECT_EQ(a.CompuMethods[3].Kind, A2L_Const);         /* misspelled kind */
    EXPECT_EQ(a.CompuMethods[3].f, 6);

    // Of five rows "bad", "w" and "short" are dropped, the last for its missing fields. "fromk"
    // therefore has index 1.
    ASSERT_EQ(a.nMeasurements, 2);   /* "x" as array size and the unknown method skip lines */
    const tA2LMeasurement& v = a.Measurements[0];
    EXPECT_STREQ(v.Name, "v");
    EXPECT_EQ(v.Address, 0x1000u);
    // The number after the colon in 0x1000:1 is the address extension.
    EXPECT_EQ(v.AddressExtension, 1);
    EXPECT_EQ(v.ElementSize, 2);
    EXPECT_EQ(v.DataType, A2L_DT_UWORD);
    EXPECT_EQ(v.ByteOrder, 1);
    EXPECT_EQ(v.LowerLimit, 0);
    EXPECT_EQ(v.UpperLimit, 100);
    // Conversion is an index into CompuMethods. Entries 0 and 4 are both called conv1, and the
    // lookup takes the lower one.
    EXPECT_EQ(v.Conversion, 0);   /* the first conv1 */
    EXPECT_EQ(v.RefreshRate, 1);
    EXPECT_EQ(v.RefreshScalingUnit, 3);
    EXPECT_EQ(v.Resolution, 1);
    EXPECT_EQ(v.Accuracy, 0.5);
    EXPECT_EQ(v.ArraySize, 1);
    // A "-" in an event column gives an empty list.
    EXPECT_EQ(v.nFixedEvents, 0);
    ASSERT_EQ(v.nAvailableEvents, 2);
    EXPECT_EQ(v.AvailableEvents[0], 1);
    EXPECT_EQ(v.AvailableEvents[1], 2);
    EXPECT_EQ(v.nDefaultEvents, 0);
    EXPECT_EQ(v.Characteristic, -1);
    const tA2LMeasurement& k = a.Measurements[1];
    // The last column names a characteristic and is stored as its index: k is entry 0. Without a
    // name it is -1, as for v.
    EXPECT_EQ(k.Characteristic, 0);
    EXPECT_EQ(k.AddressExtension, 0);   /* no colon */
    EXPECT_EQ(k.ArraySize, 1);
    ASSERT_EQ(k.nFixedEvents, 1);
    EXPECT_EQ(k.FixedEvents[0], 7);
    ASSERT_EQ(k.nDefaultEvents, 2);
    // List items may be hexadecimal: "3,0x10" gives 3 and 16.
    EXPECT_EQ(k.DefaultEvents[1], 0x10);
    EXPECT_TRUE(logHas("XCP: CompuMethod nosuch for Measurement w not found!"));
    // Only the unknown method of w warns; the malformed rows are dropped silently.
    EXPECT_EQ(Log_nWarn.load(), 1);

    ASSERT_EQ(a.nCharacteristics, 1);
    EXPECT_STREQ(a.Characteristics[0].Deposit, "RL");
    EXPECT_EQ(a.Characteristics[0].RefreshRate, 1);
    EXPECT_EQ(a.Characteristics[0].RefreshScalingUnit, 3);

    /* the second module reads its own tables; one-line string keys are one-line tables, and
     * its measurements were read after its compu methods whatever the file's order */
    tA2LModule& b = p->Modules[1];
    EXPECT_STREQ(b.Name, "B");
    ASSERT_EQ(b.nMeasurements, 1);
    EXPECT_EQ(b.Measurements[0].ByteOrder, 1);   /* LITTLE_ENDIAN counts as MSB_FIRST */
    // The index counts within B's own table, not across modules.
    EXPECT_EQ(b.Measurements[0].Conversion, 0);
    A2L_FreeProject(p);
}

TEST_F(A2LParams, MissingKeysAndCharacteristicWarning)
{
    tA2LProject* p = A2L_ReadParams(read("Project = X\n"), nullptr);
    ASSERT_NE(p, nullptr);
    // A missing module list still gives a project, only an empty one, and it has to be freed like
    // any other.
    EXPECT_EQ(p->nModules, 0);
    A2L_FreeProject(p);
    p = A2L_ReadParams(read("ECU.Modules = M\nECU.M.ModCommon = MSB_FIRST\n"
                            "ECU.M.Characteristics = k 0x1 0 VALUE MSB_LAST 0 1 none 0 1 3 0 RL\n"),
                       "ECU.");
    ASSERT_EQ(p->nModules, 1);
    // With the prefix "ECU." every key is looked up under it. The text has no ECU.Project, and the
    // name is then an empty string rather than NULL.
    EXPECT_STREQ(p->Name, "");
    EXPECT_EQ(p->Modules[0].ModCommon.ByteOrder, 1);
    // "none" is no special word here: it is looked up like any method name, and the characteristic
    // is dropped when that fails.
    EXPECT_EQ(p->Modules[0].nCharacteristics, 0);
    EXPECT_TRUE(logHas("XCP: CompuMethod none for Characteristic k not found!"));
    A2L_FreeProject(p);
}

/* The same ECU written both ways gives the same database. */
TEST_F(A2LParams, AgreesWithTheA2LForm)
{
    tA2LProject* fa = A2L_ReadFile(data("same.a2l").c_str(), nullptr);
    tInfo* pf = InfoCreate();
    ASSERT_EQ(InfoRead(nullptr, pf, data("same.par").c_str()), 0);
    tA2LProject* fp = A2L_ReadParams(pf, nullptr);
    // The parameter object goes before the comparison, so the project must not depend on its
    // strings any more.
    InfoDestroy(pf);
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fp, nullptr);
    EXPECT_STREQ(fa->Name, fp->Name);
    ASSERT_EQ(fa->nModules, 1);
    ASSERT_EQ(fp->nModules, 1);
    const tA2LModule& a = fa->Modules[0];
    const tA2LModule& b = fp->Modules[0];
    EXPECT_STREQ(a.Name, b.Name);
    EXPECT_EQ(a.ModCommon.ByteOrder, b.ModCommon.ByteOrder);

    // Entries are compared index by index, so both forms must list them in the same order. The
    // count is asserted first, because with unequal counts the loop could run past the shorter
    // table.
    ASSERT_EQ(a.nCompuMethods, b.nCompuMethods);
    for (int i = 0; i < a.nCompuMethods; i++) {
        const tA2LCompuMethod &x = a.CompuMethods[i], &y = b.CompuMethods[i];
        SCOPED_TRACE(x.Name);
        EXPECT_STREQ(x.Name, y.Name);
        EXPECT_STREQ(x.Unit, y.Unit);
        EXPECT_STREQ(x.Format, y.Format);
        EXPECT_EQ(x.ConversionType, y.ConversionType);
        EXPECT_EQ(x.Kind, y.Kind);
        EXPECT_EQ(x.Factor, y.Factor);
        EXPECT_EQ(x.Offset, y.Offset);
        // All six coefficients in one check. The doubles are compared exactly, so both readers
        // must turn the text into the same value, not merely a close one.
        EXPECT_EQ(std::vector<double>({x.a, x.b, x.c, x.d, x.e, x.f}),
                  std::vector<double>({y.a, y.b, y.c, y.d, y.e, y.f}));
    }
    ASSERT_EQ(a.nRecordLayouts, b.nRecordLayouts);
    EXPECT_STREQ(a.RecordLayouts[0].Name, b.RecordLayouts[0].Name);
    EXPECT_EQ(a.RecordLayouts[0].Position, b.RecordLayouts[0].Position);
    EXPECT_EQ(a.RecordLayouts[0].DataType, b.RecordLayouts[0].DataType);
    EXPECT_EQ(a.RecordLayouts[0].IndexMode, b.RecordLayouts[0].IndexMode);
    EXPECT_EQ(a.RecordLayouts[0].AddressType, b.RecordLayouts[0].AddressType);

    ASSERT_EQ(a.nCharacteristics, b.nCharacteristics);
    for (int i = 0; i < a.nCharacteristics; i++) {
        const tA2LCharacteristic &x = a.Characteristics[i], &y = b.Characteristics[i];
        EXPECT_STREQ(x.Name, y.Name);
        EXPECT_STREQ(x.Deposit, y.Deposit);
        EXPECT_EQ(x.Address, y.Address);
        EXPECT_EQ(x.AddressExtension, y.AddressExtension);
        EXPECT_EQ(x.ByteOrder, y.ByteOrder);
        EXPECT_EQ(x.LowerLimit, y.LowerLimit);
        EXPECT_EQ(x.UpperLimit, y.UpperLimit);
        // Comparing indexes is enough, as the method tables were found equal entry by entry above.
        EXPECT_EQ(x.Conversion, y.Conversion);
        EXPECT_EQ(x.BitMask, y.BitMask);
        EXPECT_EQ(x.RefreshRate, y.RefreshRate);
        EXPECT_EQ(x.RefreshScalingUnit, y.RefreshScalingUnit);
        EXPECT_EQ(x.MaxDiff, y.MaxDiff);
    }
    ASSERT_EQ(a.nMeasurements, b.nMeasurements);
    for (int i = 0; i < a.nMeasurements; i++) {
        const tA2LMeasurement &x = a.Measurements[i], &y = b.Measurements[i];
        SCOPED_TRACE(x.Name);
        EXPECT_STREQ(x.Name, y.Name);
        EXPECT_EQ(x.Address, y.Address);
        EXPECT_EQ(x.AddressExtension, y.AddressExtension);
        EXPECT_EQ(x.DataType, y.DataType);
        EXPECT_EQ(x.ByteOrder, y.ByteOrder);
        EXPECT_EQ(x.LowerLimit, y.LowerLimit);
        EXPECT_EQ(x.UpperLimit, y.UpperLimit);
        EXPECT_EQ(x.Conversion, y.Conversion);
        EXPECT_EQ(x.ArraySize, y.ArraySize);
        EXPECT_EQ(x.Resolution, y.Resolution);
        EXPECT_EQ(x.Accuracy, y.Accuracy);
        EXPECT_EQ(x.RefreshRate, y.RefreshRate);
        EXPECT_EQ(x.RefreshScalingUnit, y.RefreshScalingUnit);
        EXPECT_EQ(x.Characteristic, y.Characteristic);
        // The type follows from several entries together (data type, conversion, bit mask, record
        // layout), so this also checks that the links between the tables work alike in both
        // projects.
        EXPECT_EQ(A2L_MeasurementQuantType(fa, 0, i, nullptr, nullptr),
                  A2L_MeasurementQuantType(fp, 0, i, nullptr, nullptr));
    }
    A2L_FreeProject(fa);
    A2L_FreeProject(fp);
}

} // namespace
