/* Background images: anchor points by mode from the display hook's size, the checks of the
 * builder update, the table with holes, and the road-file keys. */
#include "road/files/roadBgImage.h"
#include "road/core/roadUpd.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using roadtest::RoadPtr;

// Reports the same 640 x 480 size for whatever image it is asked about, so the anchors expected
// below follow from these two numbers alone: the centre is 320, 240.
int hook640(const char*, double, int, void*, int* w, int* h)
{
    *w = 640;
    *h = 480;
    return 7;
}

tRoadBgImageParam param(int mode, double scale = 1, const char* file = "map.png")
{
    // The record only borrows the literal behind file, so its FName must never be freed or written
    // through.
    tRoadBgImageParam p{};
    p.FName = const_cast<char*>(file);
    p.AnchorMode = mode;
    p.Scale = scale;
    return p;
}

// The hook is a process-wide pointer. Restoring it in a destructor also covers a failed ASSERT,
// which returns early from the test.
struct HookReset {
    ~HookReset() { RoadHooksReset(); }
};

TEST(RoadBgImage, AnchorByModeAndTheUpdateChecks)
{
    HookReset reset;
    RoadGetBgImageDspList = hook640;
    RoadPtr road(RoadNew());
    const struct {
        int Mode;
        double Scale, Ax, Ay;
        int Valid;
    } cases[] = {{0, 1, 320, 240, 1}, {1, 1, 0, 480, 1}, {2, 1, 640, 480, 1}, {4, 1, 640, 0, 1},
                 {0, 0, 320, 240, 0}, {0, -1, 320, 240, 0}, {0, 1e-6, 320, 240, 1}, {6, 1, 7, 8, 0}};
    // The anchor is preset to 7, 8 to show which modes overwrite it: modes 0, 1, 2 and 4 do, mode
    // 6 leaves it and is invalid. A scale of 0 or -1 still gets its centre anchor but makes the
    // object invalid, while 1e-6 passes.
    for (const auto& c : cases) {
        tRoadBgImageParam p = param(c.Mode, c.Scale);
        p.Anchor[0] = 7;
        p.Anchor[1] = 8;
        const int id = RoadAddBgImage(road.get(), &p, -1);
        ASSERT_GE(id, 0);
        RoadBuilderUpdate(road.get(), 12);
        tRoadBgImageParam out{};
        ASSERT_EQ(RoadGetBgImage(road.get(), id, &out), 0);
        EXPECT_DOUBLE_EQ(out.Anchor[0], c.Ax) << c.Mode << " " << c.Scale;
        EXPECT_DOUBLE_EQ(out.Anchor[1], c.Ay) << c.Mode << " " << c.Scale;
        EXPECT_STREQ(out.FName, "map.png");
        // The name handed out is the caller's own heap copy, freed in each pass.
        free(out.FName);
        EXPECT_EQ(roadObjIsValid(road.get(), id), c.Valid) << c.Mode << " " << c.Scale;
        RoadDeleteBgImage(road.get(), id);
    }
    // Three of the eight cases are invalid (scale 0, scale -1, mode 6), hence at least three
    // messages.
    EXPECT_TRUE(roadtest::msgsSince(road.get(), 0).size() >= 3);
}

TEST(RoadBgImage, DefaultHookAndModeFivePoints)
{
    RoadPtr road(RoadNew());
    tRoadBgImageParam p = param(5);
    p.Anchor[0] = 60;
    p.Anchor[1] = 10;
    const int bad = RoadAddBgImage(road.get(), &p, -1);
    // Reusing p after the first add is deliberate: the first image must keep its 60, 10 and stay
    // invalid although p now holds 50, 50.
    p.Anchor[0] = p.Anchor[1] = 50;
    const int good = RoadAddBgImage(road.get(), &p, -1);
    RoadBuilderUpdate(road.get(), 12);
    EXPECT_EQ(roadObjIsValid(road.get(), bad), 0);
    EXPECT_EQ(roadObjIsValid(road.get(), good), 1);
    bool found = false;
    for (const std::string& m : roadtest::msgsSince(road.get(), 0))
        found |= m.find("ignored - invalid anchor point") != std::string::npos;
    EXPECT_TRUE(found);

    /* Without a file name: created with a warning, ignored by the next update. */
    tRoadBgImageParam none{};
    none.Scale = 1;
    const int id = RoadAddBgImage(road.get(), &none, -1);
    ASSERT_GE(id, 0);
    EXPECT_EQ(roadtest::msgsSince(road.get(), road->nMsgs - 1).back(),
              "Adding/setting background image - no image file defined");
    RoadBuilderUpdate(road.get(), 12);
    EXPECT_EQ(roadObjIsValid(road.get(), id), 0);
}

TEST(RoadBgImage, TableHolesAndListing)
{
    RoadPtr road(RoadNew());
    int* ids = nullptr;
    EXPECT_EQ(RoadGetBgImageObjIds(road.get(), &ids), -1);
    tRoadBgImageParam p = param(0);
    const int a = RoadAddBgImage(road.get(), &p, -1);
    const int b = RoadAddObject(road.get(), -1, 0, OT_BgImage, &p, -1);
    ASSERT_GE(b, 0);
    RoadDeleteObject(road.get(), a);
    ASSERT_EQ(RoadGetBgImageObjIds(road.get(), &ids), 1);
    EXPECT_EQ(ids[0], b);
    free(ids);
    // The new image takes the hole left by the first one, so it is listed ahead of the older b.
    const int c = RoadAddBgImage(road.get(), &p, -1);
    ASSERT_EQ(RoadGetBgImageObjIds(road.get(), &ids), 2);
    EXPECT_EQ(ids[0], c);
    EXPECT_EQ(ids[1], b);
    free(ids);
    RoadDeleteBgImage(road.get(), c);
    RoadDeleteBgImage(road.get(), b);
    // An emptied table gives 0 and a NULL list, unlike the -1 of a road that never had an image.
    EXPECT_EQ(RoadGetBgImageObjIds(road.get(), &ids), 0);
    EXPECT_EQ(ids, nullptr);
}

} // namespace
