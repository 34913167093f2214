// Materials in road files: the token order of the value, incomplete values, and writing back.
#include "road/core/tests/roadTestUtil.h"
#include "road/files/roadFiles.h"
#include "road/geometry/tests/roadGeomTestUtil.h"
#include "params/Info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using roadtest::InfoPtr;

using roadtest::RoadPtr;

namespace {

// A road with one link and a separate, empty parameter set. A test puts a material value into
// info, reads it onto the link, then inspects it with get() or write(). Each instance has its own
// road and info, so cases don't see each other's materials or messages.
struct MatFixture {
    RoadPtr road{RoadNew()};
    InfoPtr info{InfoCreate()};
    int link = -1;
    MatFixture()
    {
        tRoadLinkParam p = roadtest::linkParam(0, 0, 0, 100, 0);
        link = RoadAddLink(road.get(), &p);
    }
    // The caller frees Text of the returned record, as the tests do with free().
    tRoadMaterialParam get()
    {
        tRoadMaterialParam m = {};
        EXPECT_EQ(RoadGetObjectMaterial(road.get(), link, 0, &m), 0);
        return m;
    }
    std::string write()
    {
        InfoPtr out(InfoCreate());
        tRoadMaterial* mat = roadtest::linkRec(road.get(), link)->Material;
        // The flag is set just for this call and cleared after it, so a later read on the same
        // road does not run in the writing state.
        road->StateFlags |= ROAD_SF_WRITING;
        roadWriteMaterial0(road.get(), out.get(), "Link.0", link, mat);
        road->StateFlags &= ~ROAD_SF_WRITING;
        /* The value as written, names not expanded. */
        const int expand = InfoGetNamedValueExpansion();
        InfoSetNamedValueExpansion(0);
        const char* v = nullptr;
        // The text is copied into a std::string here, because out and what it holds go away on
        // return.
        std::string got = InfoGetString(&v, out.get(), "Link.0.Material.0") == 0 ? v : "<none>";
        InfoSetNamedValueExpansion(expand);
        return got;
    }
};

} // namespace

TEST(RoadFileMaterial, FileOrderSwapsTheMappingPairs)
{
    MatFixture f;
    // Thirteen tokens from tex.png to extra. The alignments are 2 and the size modes 0, so
    // exchanging these two pairs would fail the checks below.
    InfoSetString(f.info.get(), "Link.0.Material.0", "= tex.png 1 1 2 2 0 0 0.5 0.25 1 2 30 extra");
    roadReadMaterial(f.road.get(), f.info.get(), f.link, "Link.0", 0);
    tRoadMaterialParam m = f.get();
    ASSERT_NE(m.Text, nullptr);
    EXPECT_STREQ(m.Text, "tex.png");
    /* Third and fourth tokens are the alignments, fifth and sixth the size modes. */
    EXPECT_EQ(m.MirrorU, 1);
    EXPECT_EQ(m.MirrorV, 1);
    EXPECT_EQ(m.AlignU, 2);
    EXPECT_EQ(m.AlignV, 2);
    EXPECT_EQ(m.SizeModeU, 0);
    EXPECT_EQ(m.SizeModeV, 0);
    EXPECT_FLOAT_EQ(m.SizeU, 0.5f);
    EXPECT_FLOAT_EQ(m.SizeV, 0.25f);
    EXPECT_FLOAT_EQ(m.Rotation, 30.0f);
    free(m.Text);
    /* The thirteenth token was ignored; written back in the same order. */
    EXPECT_EQ(f.write(), "tex.png 1 1 2 2 0 0 0.5 0.25 1 2 30");
}

TEST(RoadFileMaterial, IncompleteValuesKeepTheMaterial)
{
    const char* bad[] = {
        "red 0 0 0 0 0 0 1 1 0 0",         /* eleven tokens */
        "red 0 0 - 0 0 0 1 1 0 0 0",       /* "-" inside */
        "- 0 0 0 0 0 0 1 1 0 0 0",         /* "-" first */
        "",                                /* empty */
    };
    for (const char* v : bad) {
        SCOPED_TRACE(v);
        MatFixture f;
        InfoSetString(f.info.get(), "Link.0.Material.0", "blue 0 0 0 0 0 0 1 1 0 0 0");
        roadReadMaterial(f.road.get(), f.info.get(), f.link, "Link.0", 0);
        // The message count before the second read is also the index of the first message that
        // read adds, used for Msgs below.
        const int before = f.road->nMsgs;
        InfoSetString(f.info.get(), "Link.0.Material.0", v);
        roadReadMaterial(f.road.get(), f.info.get(), f.link, "Link.0", 0);
        const auto msgs = roadtest::msgsSince(f.road.get(), before);
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0], "Reading 'Link.0.Material.0' - invalid parameters ignored");
        EXPECT_EQ(f.road->Msgs[before].Code, -2);
        tRoadMaterialParam m = f.get();
        // Still "blue" from the first read: a rejected value changes nothing, not even the text
        // token that stands before the bad one.
        EXPECT_STREQ(m.Text, "blue");
        free(m.Text);
    }
}

TEST(RoadFileMaterial, QuotedTextAndNamedValueRoundTrip)
{
    MatFixture f;
    const std::string v = "\"tex/asphalt 2.png\" 0 0 0 0 1 1 $SU=0.2 4 0 0 0";
    InfoSetString(f.info.get(), "Link.0.Material.0", v.c_str());
    /* As a road read in NamedValue mode sees it: names not expanded. */
    const int expand = InfoGetNamedValueExpansion();
    // The setting takes no handle and so outlasts this test's objects; it is put back right after
    // the read.
    InfoSetNamedValueExpansion(0);
    roadReadMaterial(f.road.get(), f.info.get(), f.link, "Link.0", 0);
    InfoSetNamedValueExpansion(expand);
    tRoadMaterialParam m = f.get();
    EXPECT_STREQ(m.Text, "tex/asphalt 2.png");
    EXPECT_FLOAT_EQ(m.SizeU, 0.2f);
    free(m.Text);
    // The size was read as 0.2, yet the quotes and "$SU=0.2" come back literally, not as a plain
    // number.
    EXPECT_EQ(f.write(), v);

    /* No material: no key; a missing key leaves the material alone. */
    MatFixture none;
    EXPECT_EQ(none.write(), "<none>");
    roadReadMaterial(none.road.get(), none.info.get(), none.link, "Link.0", 0);
    EXPECT_EQ(roadtest::linkRec(none.road.get(), none.link)->Material, nullptr);
}
