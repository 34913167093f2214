/* "Marker" lines of the segment-based road description: scene objects, driver, manoeuvre and
 * user markers. Every text gives its Default line, so the widths that persist between readings
 * do not matter here. */
#include "road/files/roadSegDef.h"

#include "road/eval/roadMarker.h"
#include "road/files/roadFiles.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using roadtest::RoadPtr;

std::vector<int> idsOf(tRoad* road, int type)
{
    std::vector<int> out;
    for (int id = 0; id <= roadGetHighestObjId(road); ++id)
        if (RoadGetObjectType(road, id) == type)
            out.push_back(id);
    return out;
}

/* The text record of an object as the road gives it back. */
struct ParTxt {
    int type;
    tRoadParTxt* rec = nullptr;
    ParTxt(tRoad* road, int id, int t) : type(t)
    {
        roadParTxtNew(t, &rec);
        if (rec != nullptr && roadGetObjectParTxt(road, id, t, rec) != 0)
            roadParTxtDelete(&rec, t);
    }
    ~ParTxt() { roadParTxtDelete(&rec, type); }
    ParTxt(const ParTxt&) = delete;
    ParTxt& operator=(const ParTxt&) = delete;
    std::string text(int slot) const
    {
        return rec != nullptr && rec[slot].Text != nullptr ? rec[slot].Text : "";
    }
};

struct SlotText {
    int slot;
    const char* text;
};

class SegDefMarker : public ::testing::Test {
protected:
    RoadPtr road_{RoadNew()};

    /* Two straights (50 m, then 100 m) and the lines behind them; the reading's result. */
    int read(const std::vector<std::string>& items, bool named = false)
    {
        if (named)
            road_->StateFlags |= ROAD_SF_KEEP_NAMED;
        std::vector<std::string> text = {"FileIdent ZORRoad 4.5",
                                         "Default 3.5 3.5 1.0 1.0 1 1 0 0 0 0 0 0",
                                         "Straight 50", "Straight 100"};
        text.insert(text.end(), items.begin(), items.end());
        std::vector<const char*> ptrs;
        for (const std::string& s : text)
            ptrs.push_back(s.c_str());
        ptrs.push_back(nullptr);
        return RoadReadSegDefLines(road_.get(), ptrs.data(), nullptr);
    }
    std::vector<int> segments() { return idsOf(road_.get(), OT_Segment); }
    int parentOf(int id) { return roadObjEntry(road_.get(), id)->Parent->Id; }
    int refLine() { return roadGetLinkRefLineObjId(road_.get(), 0); }
    std::string texture(int id)
    {
        tRoadMaterialParTxt m = {};
        std::string out;
        if (roadGetMaterialParTxt(road_.get(), id, 0, &m) == 0 && m.Texts[0] != nullptr)
            out = m.Texts[0];
        roadMaterialParTxtClear(&m);
        return out;
    }
};

const tRoadMarker* markerOf(tRoad* road, int id)
{
    return static_cast<const tRoadMarker*>(roadObjEntry(road, id)->Record);
}

TEST_F(SegDefMarker, EachKindMakesItsObjectOnTheReferenceLine)
{
    struct Case {
        const char* line;
        int type;
        int count;
        std::vector<SlotText> slots;   /* of the first object of the type */
        const char* texture = nullptr; /* its material */
    } cases[] = {
        {"Marker GuidePost 10 40 25 3 l", OT_GuidePost, 1,
         {{0, "10"}, {1, "50"}, {2, "3"}, {3, "25"}, {5, "0"}, {6, "1"}}},
        {"Marker TreeStrip 0 100 10 5 r 1 2 3 4 5 Trees", OT_TreeStrip, 1,
         {{1, "100"}, {2, "-5"}, {3, "10"}, {4, "3"}, {5, "2"}, {6, "1"}, {7, "5"}, {8, "4"},
          {11, "-1"}}},
        {"Marker SignPlate 20 5 1 2 3 4 5 6", OT_SignPlate, 1,
         {{0, "20"}, {1, "1"}, {2, "2"}, {3, "4"}, {4, "3"}, {5, "5"}, {6, "6"}}},
        /* The heading is stored as -p; the geometry turns it back for texts this old. */
        {"Marker RoadPainting 30 0 5 2 1 1 0 x Arrow.png", OT_RoadPainting, 1,
         {{0, "30"}, {1, "5"}, {2, "2"}, {3, "1"}, {4, "1"}}, "Arrow.png"},
        {"Marker GeoObj 40 10 7 2 l 1 1 1 0 2 0 Tree.obj", OT_Geometry, 1,
         {{0, "40"}, {1, "50"}, {2, "2"}, {3, "7"}, {5, "2"}, {6, "2"}, {7, "2"}, {21, "1"},
          {23, "Tree.obj"}}},
        {"Marker Bridge 0 30 6 1 1 5 10 Deck.jpg", OT_Bridge, 1,
         {{1, "30"}, {2, "1"}, {4, "6"}, {6, "10"}, {8, "0"}, {9, "1"}}, "Deck.jpg"},
        /* "- " takes the default texture. */
        {"Marker Tunnel 0 30 5 6 7 8 9 - ", OT_Tunnel, 1,
         {{1, "30"}, {4, "8"}, {5, "9"}, {7, "6"}, {8, "7"}, {9, "5"}},
         "Textures/Concrete_1.jpg"},
        {"Marker VelSign 10 40 30 kmh", OT_MarkerDrvSpeed, 1,
         {{0, "10"}, {6, "1"}, {7, "30"}, {8, "kmh"}}},
        {"Marker Stop 20 0 3", OT_MarkerDrvStop, 1, {{0, "20"}, {4, "1"}, {6, "-1"}, {7, "3"}}},
        {"Marker Pylon 30 0 0.5 2.5", OT_MarkerDrvPylon, 1,
         {{0, "30"}, {1, "0.5"}, {5, "2.5"}}},
        {"Marker SideWind 0 100 10 90 kmh", OT_MarkerEnvWind, 1,
         {{0, "0"}, {5, "10"}, {6, "90"}, {7, "kmh"}}},
        {"Marker TriggerPoint 40 0 3 4", OT_MarkerDrivManTrigger, 1,
         {{0, "40"}, {2, "1"}, {3, "4"}, {4, "3"}}},
        {"Marker Cmd 50 0  DVAwr Car.v Abs 1 10", OT_MarkerDrivManCmd, 1,
         {{0, "50"}, {3, "DVAwr Car.v Abs 1 10"}}},
        {"Marker DMjmp 60 0 2", OT_MarkerDrivManJump, 1, {{0, "60"}, {3, "2"}}},
        /* Relative to the current (second) segment, which starts at 50 m. */
        {"+Marker Stop 10 0 3", OT_MarkerDrvStop, 1, {{0, "60"}}},
    };
    for (const Case& c : cases) {
        road_.reset(RoadNew());
        ASSERT_EQ(read({c.line}), 0) << c.line;
        const std::vector<int> ids = idsOf(road_.get(), c.type);
        ASSERT_EQ(static_cast<int>(ids.size()), c.count) << c.line;
        EXPECT_EQ(parentOf(ids[0]), refLine()) << c.line;
        const ParTxt rec(road_.get(), ids[0], c.type);
        ASSERT_NE(rec.rec, nullptr) << c.line;
        for (const SlotText& s : c.slots)
            EXPECT_EQ(rec.text(s.slot), s.text) << c.line << " slot " << s.slot;
        if (c.texture != nullptr)
            EXPECT_EQ(texture(ids[0]), c.texture) << c.line;
    }
}

} // namespace
