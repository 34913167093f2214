/*
 * Checks how a material text becomes a colour or a texture, how materials are replaced and
 * deleted, and how texture coordinates follow from size, alignment, mirroring and rotation. The
 * setters take the address of the caller's material pointer: they create, replace or null it, so
 * most tests pass one pointer through a chain of calls where each step depends on the last. The
 * coordinate test needs no road and fills the struct directly.
 */
#include "road/core/roadInt.h"
#include "road/core/tests/roadTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using roadtest::RoadPtr;

namespace {

} // namespace

TEST(RoadMaterial, TextsGiveColoursOrTextures)
{
    RoadPtr road(RoadNew());
    // Three or four numbers, or a known name, make a colour, with alpha 1 when it is not given.
    // Other texts are texture names: a single number, and "Grey", since names are case-sensitive.
    // A texture has -1 in red, green and blue.
    struct {
        const char* Text;
        float Rgba[4];
        const char* TexFName;
    } cases[] = {
        {"0,0,1", {0, 0, 1, 1}, nullptr},
        {"0.2,0.4,0.6,0.5", {0.2f, 0.4f, 0.6f, 0.5f}, nullptr},
        {"grey", {0.5f, 0.5f, 0.5f, 1}, nullptr},
        {"yellow", {1, 1, 0, 1}, nullptr},
        {"0.5", {-1, -1, -1, 1}, "0.5"},
        {"asphalt.jpg", {-1, -1, -1, 1}, "asphalt.jpg"},
        {"Grey", {-1, -1, -1, 1}, "Grey"},
    };
    for (const auto& c : cases) {
        tRoadMaterial* mat = nullptr;
        tRoadMaterialParam param{};
        // The cast only fits the field's type; a literal must not be written through it.
        param.Text = const_cast<char*>(c.Text);
        // Size and rotation are passed in the colour cases too, to show that a colour drops them
        // and keeps SizeU at 0.
        param.SizeModeU = 1;
        param.SizeU = 2.5f;
        param.Rotation = 30;
        ASSERT_EQ(roadMaterialSet(road.get(), &param, &mat), 0) << c.Text;
        EXPECT_STREQ(mat->Text, c.Text);
        EXPECT_FLOAT_EQ(mat->Red, c.Rgba[0]) << c.Text;
        EXPECT_FLOAT_EQ(mat->Green, c.Rgba[1]) << c.Text;
        EXPECT_FLOAT_EQ(mat->Blue, c.Rgba[2]) << c.Text;
        EXPECT_FLOAT_EQ(mat->Alpha, c.Rgba[3]) << c.Text;
        if (c.TexFName == nullptr) {
            EXPECT_EQ(mat->TexFName, nullptr);
            EXPECT_EQ(mat->TexUnit, nullptr);
            EXPECT_EQ(mat->SizeU, 0);
        } else {
            EXPECT_STREQ(mat->TexFName, c.TexFName);
            EXPECT_STREQ(mat->TexUnit, "m");
            EXPECT_EQ(mat->SizeModeU, 1);
            EXPECT_FLOAT_EQ(mat->SizeU, 2.5f);
            EXPECT_FLOAT_EQ(mat->Rotation, 30);
        }
        tRoadMaterialParam got{};
        ASSERT_EQ(roadMaterialGet(road.get(), mat, &got), 0);
        EXPECT_STREQ(got.Text, c.Text);
        // The returned text is a copy that the caller frees; the material keeps its own.
        free(got.Text);
        // Deleting also nulls the pointer, so the next case starts without a material.
        roadMaterialDelete(road.get(), &mat);
        EXPECT_EQ(mat, nullptr);
    }
}

TEST(RoadMaterial, SetReplacesAndMissingTextDeletes)
{
    RoadPtr road(RoadNew());
    tRoadMaterial* mat = nullptr;
    tRoadMaterialParam param{};
    param.Text = const_cast<char*>("tex.png");
    ASSERT_EQ(roadMaterialSet(road.get(), &param, &mat), 0);
    param.Text = const_cast<char*>("1,0,0");
    // The same pointer goes in again, so the old material must be released before the new one
    // takes its place.
    ASSERT_EQ(roadMaterialSet(road.get(), &param, &mat), 0);
    EXPECT_EQ(mat->TexFName, nullptr);   /* the texture is dropped for the colour */
    EXPECT_FLOAT_EQ(mat->Red, 1);
    param.Text = nullptr;
    // A missing text removes the existing material and still returns -1, so this failure code does
    // not mean that nothing changed.
    EXPECT_EQ(roadMaterialSet(road.get(), &param, &mat), -1);
    EXPECT_EQ(mat, nullptr);
    EXPECT_EQ(roadMaterialSet(road.get(), nullptr, &mat), -1);
    EXPECT_EQ(roadMaterialSet(road.get(), &param, nullptr), -1);
    EXPECT_EQ(roadMaterialGet(road.get(), nullptr, &param), -1);
}

TEST(RoadMaterial, SetStrOnlyCreatesAMissingMaterial)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    tRoadMaterial* mat = nullptr;

    /* While a file of version 7 or newer is read, nothing happens. */
    r->FileVersionMajor = 7;
    // Bit 0x1 marks a file being read. It stays set from here on, and from version 6 down the call
    // works despite it.
    r->StateFlags |= 0x1;
    roadMaterialSetStr(r, &mat, "tex.png", 2, 3, 1);
    EXPECT_EQ(mat, nullptr);
    r->FileVersionMajor = 6;
    // Sizes are 2 in u and 3 in v. Mode 1 keeps them as given sizes and aligns only u.
    roadMaterialSetStr(r, &mat, "tex.png", 2, 3, 1);
    ASSERT_NE(mat, nullptr);
    EXPECT_STREQ(mat->TexFName, "tex.png");
    EXPECT_EQ(mat->SizeModeU, 1);
    EXPECT_EQ(mat->AlignU, 1);
    EXPECT_EQ(mat->AlignV, 0);
    EXPECT_FLOAT_EQ(mat->SizeV, 3);

    roadMaterialSetStr(r, &mat, "red", 0, 0, 0);   /* an existing one stays */
    EXPECT_STREQ(mat->Text, "tex.png");
    roadMaterialDelete(r, &mat);

    // Mode 2 keeps both sizes and sets AlignV to 2. In mode 3 a size of 0 leaves that axis at size
    // mode 0, while v with 3 gets mode 1. Mode 7 ignores the given 2 and stores a SizeU of 1.
    struct { int Mode; double SizeU, SizeV; int ModeU, ModeV, AlignU, AlignV; float WantU; } modes[] = {
        {2, 2, 3, 1, 1, 0, 2, 2}, {3, 0, 3, 0, 1, 0, 0, 0}, {7, 2, 3, 0, 0, 0, 0, 1},
    };
    for (const auto& m : modes) {
        roadMaterialSetStr(r, &mat, "t.png", m.SizeU, m.SizeV, m.Mode);
        ASSERT_NE(mat, nullptr);
        EXPECT_EQ(mat->SizeModeU, m.ModeU) << m.Mode;
        EXPECT_EQ(mat->SizeModeV, m.ModeV) << m.Mode;
        EXPECT_EQ(mat->AlignU, m.AlignU) << m.Mode;
        EXPECT_EQ(mat->AlignV, m.AlignV) << m.Mode;
        EXPECT_FLOAT_EQ(mat->SizeU, m.WantU) << m.Mode;
        roadMaterialDelete(r, &mat);
    }

    roadMaterialSetStr(r, &mat, "0,1,0", 2, 3, 1);
    ASSERT_NE(mat, nullptr);
    EXPECT_FLOAT_EQ(mat->Green, 1);
    EXPECT_EQ(mat->SizeU, 0);
    roadMaterialDelete(r, &mat);

    // An empty text still creates a material, with neither text nor colour; a null text creates
    // none.
    roadMaterialSetStr(r, &mat, "", 2, 3, 1);
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->Text, nullptr);
    EXPECT_EQ(mat->SizeU, 0);
    EXPECT_FLOAT_EQ(mat->Red, -1);
    roadMaterialDelete(r, &mat);

    roadMaterialSetStr(r, &mat, nullptr, 2, 3, 1);
    EXPECT_EQ(mat, nullptr);
}

TEST(RoadMaterial, TextureCoordinates)
{
    tRoadMaterial mat{};
    float u = 0, v = 0;
    // With no size set the whole extent counts as one texture: 1 / 4 in u and 1 / 2 in v, both
    // negated.
    ASSERT_EQ(roadMaterialTexCoord(&mat, 4, 2, 1, 1, &u, &v, 0, 0), 0);
    EXPECT_FLOAT_EQ(u, -0.25f);
    EXPECT_FLOAT_EQ(v, -0.5f);

    /* Given size 2 in u, aligned at the edge of side 0, mirrored in v. */
    mat.SizeModeU = 1;
    mat.SizeU = 2;
    mat.AlignU = 1;
    mat.MirrorV = 1;
    ASSERT_EQ(roadMaterialTexCoord(&mat, 4, 2, 1, 1, &u, &v, 0, 0), 0);
    EXPECT_FLOAT_EQ(u, 1.5f);     /* -((1 - 4) / 2) */
    EXPECT_FLOAT_EQ(v, 0.5f);     /* -((1 - 0) * 0.5 * -1) */

    /* A repeat count of 2 over the extent, rotated by 90 degrees. */
    tRoadMaterial rep{};
    rep.SizeModeU = rep.SizeModeV = 2;
    rep.SizeU = rep.SizeV = 2;
    rep.Rotation = 90;
    ASSERT_EQ(roadMaterialTexCoord(&rep, 4, 4, 3, 1, &u, &v, 0, 0), 0);
    /* h = 2, k = 0.5, o = 1: U = 1, V = 0; a = -90 deg */
    EXPECT_NEAR(u, 0, 1e-6);
    EXPECT_NEAR(v, -1, 1e-6);

    mat.SizeModeU = 3;
    EXPECT_EQ(roadMaterialTexCoord(&mat, 4, 2, 1, 1, &u, &v, 0, 0), -1);
    // The size mode is made valid again so that the bad alignment is the only reason left to
    // refuse.
    mat.SizeModeU = 0;
    mat.AlignV = 5;
    EXPECT_EQ(roadMaterialTexCoord(&mat, 4, 2, 1, 1, &u, &v, 0, 0), -1);
    EXPECT_EQ(roadMaterialTexCoord(nullptr, 4, 2, 1, 1, &u, &v, 0, 0), -1);
}
