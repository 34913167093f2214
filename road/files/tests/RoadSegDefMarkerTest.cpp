/* "Marker" lines of the segment-based road description: scene objects, driver, manoeuvre and
 * user markers. Every text gives its Default line, so the widths that persist between readings
 * do not matter here. */
#include "road/files/roadSegDef.h"

#include "road/eval/roadMarker.h"
#include "road/core/roadSensObj.h"
#include "road/files/roadFiles.h"
#include "road/geometry/tests/roadGeomTestUtil.h"
#include "road/files/tests/roadSegDefTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using roadtest::RoadPtr;
using segdeftest::SlotText;
using segdeftest::ParTxt;
using segdeftest::idsOf;

constexpr int OnTheLine = -1;   /* placed on the reference line itself, not on a segment */

class SegDefMarker : public ::testing::Test {
protected:
    // Tests that loop over cases replace this road before each reading, since objects of an
    // earlier case would be counted by idsOf too.
    RoadPtr road_{RoadNew()};

    // Reads a description with two straights, 50 m and 100 m long, followed by the items. The
    // current segment is therefore the second one, from 50 m to 150 m, unless an item adds
    // another. With named set, the words may carry names such as "$S=10".
    int read(const std::vector<std::string>& items, bool named = false)
    {
        return segdeftest::readTwoStraights(road_.get(), items, named);
    }
    std::vector<int> segments() { return idsOf(road_.get(), OT_Segment); }
    /* The object an item is placed on: its segment, or OnTheLine. */
    int parentOf(int id)
    {
        // The two families of objects keep their parent in different record types, told apart by
        // whether the type number reaches OT_Mount. The id must exist, as the entry is used
        // unchecked; take it from idsOf.
        const tRoadObj* e = roadObjEntry(road_.get(), id);
        return e->Type >= OT_Mount ? static_cast<const tRoadSensObj*>(e->Record)->DependsOn
                                   : static_cast<const tRoadMarker*>(e->Record)->dependsOnId;
    }
    // Searches the messages from the first one on, so what comes back covers the whole life of the
    // current road. The tests use the size of the list to check that a message came exactly once
    // or not at all.
    std::vector<std::string> msgs(const std::string& part)
    {
        std::vector<std::string> out;
        for (const std::string& m : roadtest::msgsSince(road_.get(), 0))
            if (m.find(part) != std::string::npos)
                out.push_back(m);
        return out;
    }
    std::string texture(int id)
    {
        // The texts are released by roadMaterialParTxtClear whether or not the call succeeded, so
        // the struct starts zeroed and the name is copied out first. An object without a texture
        // gives an empty string.
        tRoadMaterialParTxt m = {};
        std::string out;
        if (roadGetMaterialParTxt(road_.get(), id, 0, &m) == 0 && m.Texts[0] != nullptr)
            out = m.Texts[0];
        roadMaterialParTxtClear(&m);
        return out;
    }
};

// Valid just for the marker types below OT_Mount; the cast is not checked, and other objects have
// a different record.
const tRoadMarker* markerOf(tRoad* road, int id)
{
    return static_cast<const tRoadMarker*>(roadObjEntry(road, id)->Record);
}

TEST_F(SegDefMarker, EachKindMakesItsObjectOnTheReferenceLine)
{
    // The slots follow the record, not the order of the words. In "GuidePost 10 40 25 3 l" start
    // 10 and length 40 become start 10 and end 50, and the offset 3 comes before the spacing word
    // 25. For the tree strip, side "r" turns offset 5 into -5, and its words 1 2 3 land in slots
    // 6, 5 and 4. Blanks ahead of a command are not part of its text.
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
        // This has to stop the test on a mismatch, because ids[0] is used right after it.
        ASSERT_EQ(static_cast<int>(ids.size()), c.count) << c.line;
        // With a plain length even a "+" item stays on the line: "+Marker Stop 10" is stored as
        // 60, the 50 m of the segment start already added.
        EXPECT_EQ(parentOf(ids[0]), OnTheLine) << c.line;
        const ParTxt rec(road_.get(), ids[0], c.type);
        ASSERT_NE(rec.rec, nullptr) << c.line;
        for (const SlotText& s : c.slots)
            EXPECT_EQ(rec.text(s.slot), s.text) << c.line << " slot " << s.slot;
        // A null texture means that the case makes no claim about the material.
        if (c.texture != nullptr) {
            EXPECT_EQ(texture(ids[0]), c.texture) << c.line;
        }
    }
}

TEST_F(SegDefMarker, SideWordsMakeOneObjectPerSide)
{
    // Slot 2 holds the lateral offset for the three kinds, while the slot of the side differs by
    // kind, so each case names it. "b" gives two objects, left before right, with offset and side
    // both negated. "c" gives one object without a side, and "C" two that differ in the sign of
    // the offset alone.
    struct Case {
        const char* line;
        int type;
        int sideSlot;
        std::vector<std::pair<std::string, std::string>> tAndSide;   /* per object, in order */
    } cases[] = {
        {"Marker GuidePost 0 100 25 3 l", OT_GuidePost, 6, {{"3", "1"}}},
        {"Marker GuidePost 0 100 25 3 r", OT_GuidePost, 6, {{"-3", "-1"}}},
        {"Marker GuidePost 0 100 25 3 b", OT_GuidePost, 6, {{"3", "1"}, {"-3", "-1"}}},
        {"Marker TreeStrip 0 100 10 5 b 1 2 3 4 5", OT_TreeStrip, 11, {{"5", "1"}, {"-5", "-1"}}},
        {"Marker GeoObj 0 100 7 2 b 1 1 1 0 2 0 Tree.obj", OT_Geometry, 21,
         {{"2", "1"}, {"-2", "-1"}}},
        /* (Lateral reference 0 of these old texts is "none", 100, today.) */
        {"Marker GeoObj 0 100 7 2 c 1 1 1 0 2 0 Tree.obj", OT_Geometry, 21, {{"2", "100"}}},
        {"Marker GeoObj 0 100 7 2 C 1 1 1 0 2 0 Tree.obj", OT_Geometry, 21,
         {{"2", "100"}, {"-2", "100"}}},
        /* Any other letter, or a longer word, builds nothing. */
        {"Marker GeoObj 0 100 7 2 x 1 1 1 0 2 0 Tree.obj", OT_Geometry, 21, {}},
        {"Marker GuidePost 0 100 25 3 lr", OT_GuidePost, 6, {}},
    };
    for (const Case& c : cases) {
        road_.reset(RoadNew());
        ASSERT_EQ(read({c.line}), 0) << c.line;
        const std::vector<int> ids = idsOf(road_.get(), c.type);
        // An empty list asks that no object came about, although the reading itself succeeded.
        ASSERT_EQ(ids.size(), c.tAndSide.size()) << c.line;
        for (size_t k = 0; k < ids.size(); ++k) {
            const ParTxt rec(road_.get(), ids[k], c.type);
            EXPECT_EQ(rec.text(2), c.tAndSide[k].first) << c.line << " object " << k;
            EXPECT_EQ(rec.text(c.sideSlot), c.tAndSide[k].second) << c.line << " object " << k;
        }
    }
}

TEST_F(SegDefMarker, LengthMinusTwoRunsToTheEndOfTheCurrentSegment)
{
    // These items mix kinds that know the length -2 with kinds that don't. Some starts count from
    // the start of the road, and the "+" line counts from the segment start at 50 m.
    ASSERT_EQ(read({"Marker VelSign 60 -2 20 kmh", "+Marker Bridge 20 -2 6 1 1 5 10 Deck.jpg",
                    "Marker GuidePost 70 -2 25 3 b", "Marker SideWind 80 -1 10 90 ms",
                    "Marker SignPlate 90 -2 1 2 3 4 5 6",
                    "Marker TrfBarrier 60 -2 2 b GuardRail 0 -1 -1 0 0"}),
              0);
    const int seg = segments().at(1);   /* from 50 m to 150 m */
    const std::vector<int> speed = idsOf(road_.get(), OT_MarkerDrvSpeed);
    ASSERT_EQ(speed.size(), 1u);
    // The length -2 moves the marker from the line to the current segment, which is what sets it
    // apart from a marker with a plain length.
    EXPECT_EQ(parentOf(speed[0]), seg);
    /* Still where the text put it along the road, not 60 m into the segment. */
    EXPECT_NEAR(markerOf(road_.get(), speed[0])->Place.sRange[0], 60, 1e-9);
    const std::vector<int> bridges = idsOf(road_.get(), OT_Bridge);
    ASSERT_EQ(bridges.size(), 1u);
    EXPECT_EQ(parentOf(bridges[0]), seg);
    const ParTxt bridge(road_.get(), bridges[0], OT_Bridge);
    EXPECT_EQ(bridge.text(0), "20");   /* "+": 20 m into the segment */
    // An open end is stored as end 0 with slot 8 set to 1. A bridge with a given length has its
    // end in slot 1 and 0 in slot 8.
    EXPECT_EQ(bridge.text(1), "0");
    EXPECT_EQ(bridge.text(8), "1");
    for (int id : idsOf(road_.get(), OT_GuidePost))
        EXPECT_EQ(parentOf(id), seg);
    // The loop above would pass on an empty list, so the count is checked as well: one post row
    // for each side of "b".
    EXPECT_EQ(idsOf(road_.get(), OT_GuidePost).size(), 2u);
    /* One barrier per side, each 10 m into the segment (the start is shifted once). */
    const std::vector<int> barriers = idsOf(road_.get(), OT_TrfBarrier);
    ASSERT_EQ(barriers.size(), 2u);
    for (int id : barriers) {
        EXPECT_EQ(parentOf(id), seg);
        // Start 60 less the segment start 50 gives 10. Were the shift applied again for the second
        // side, that barrier would stand at -40.
        EXPECT_EQ(ParTxt(road_.get(), id, OT_TrfBarrier).text(0), "10");
    }
    /* -1 runs to the end of the line; kinds without the rule stay on the line. */
    const std::vector<int> wind = idsOf(road_.get(), OT_MarkerEnvWind);
    ASSERT_EQ(wind.size(), 1u);
    EXPECT_EQ(parentOf(wind[0]), OnTheLine);
    const std::vector<int> plates = idsOf(road_.get(), OT_SignPlate);
    ASSERT_EQ(plates.size(), 1u);
    EXPECT_EQ(parentOf(plates[0]), OnTheLine);
}

TEST_F(SegDefMarker, BridgeStyleWordsByName)
{
    // Up to three words after the texture fill opt1, opt2 and opt3 in that order, and a missing
    // one takes 1. A word that its place does not know gives -99 and the bridge is still built, as
    // with "Type1" in first place.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {"1", "1", "1"}},
        {" None Type3", {"0", "3", "1"}},
        {" Standard Type2 Bogus", {"1", "2", "-99"}},
        {" Type1 Standard None", {"-99", "1", "0"}},
    };
    for (const auto& [words, slots] : cases) {
        road_.reset(RoadNew());
        // Each set of words brings its own leading blank, so the empty case leaves the line
        // without a trailing one.
        const std::string line = std::string("Marker Bridge 0 30 6 1 1 5 10 Deck.jpg") + words;
        ASSERT_EQ(read({line}), 0) << line;
        const std::vector<int> ids = idsOf(road_.get(), OT_Bridge);
        ASSERT_EQ(ids.size(), 1u) << line;
        tRoadBridgeParam p = {};
        ASSERT_EQ(RoadGetObject(road_.get(), ids[0], OT_Bridge, &p), 0) << line;
        EXPECT_EQ(std::to_string(p.opt1), slots[0]) << line;
        EXPECT_EQ(std::to_string(p.opt2), slots[1]) << line;
        EXPECT_EQ(std::to_string(p.opt3), slots[2]) << line;
        // The parameters filled by RoadGetObject can hold memory of their own, and the clean-up
        // needs the object type to know their layout.
        roadSensObjParamClear(OT_Bridge, &p);
    }
}

TEST_F(SegDefMarker, CommandsAndUserMarkersTakeTheRestOfTheLine)
{
    ASSERT_EQ(read({"Marker Cmd 10 0", "Marker Cmd 20 0   ", "Marker DMjmp 30 0",
                    "Marker LaneChange 40 20 1.5 \"left lane\" 3",
                    "+Marker Flag 5 -2"}),
              0);
    // A command without text, or with blanks alone, makes no marker. A jump without its target is
    // different: it is built and keeps an empty text.
    EXPECT_TRUE(idsOf(road_.get(), OT_MarkerDrivManCmd).empty());
    const std::vector<int> jumps = idsOf(road_.get(), OT_MarkerDrivManJump);
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(ParTxt(road_.get(), jumps[0], OT_MarkerDrivManJump).text(3), "");

    const std::vector<int> user = idsOf(road_.get(), OT_MarkerUser);
    ASSERT_EQ(user.size(), 2u);
    const ParTxt lc(road_.get(), user[0], OT_MarkerUser);
    // A kind word that the reader does not know becomes the name of a user marker. Start and
    // length are taken off, and the rest of the line is kept as it stands, quotes included.
    EXPECT_EQ(lc.text(8), "LaneChange");
    EXPECT_EQ(lc.text(0), "40");
    EXPECT_EQ(lc.text(9), "1.5 \"left lane\" 3");
    EXPECT_EQ(parentOf(user[0]), OnTheLine);
    /* A user marker from the text is in effect (an inactive one ends a range). */
    EXPECT_NE(markerOf(road_.get(), user[0])->flags & MF_Active, 0);
    const ParTxt flag(road_.get(), user[1], OT_MarkerUser);
    EXPECT_EQ(flag.text(8), "Flag");
    EXPECT_EQ(flag.text(9), "");
    EXPECT_EQ(parentOf(user[1]), segments().at(1));
    // "+" with start 5 gives 50 + 5 = 55 along the road, and the length -2 hangs the marker on the
    // segment.
    EXPECT_NEAR(markerOf(road_.get(), user[1])->Place.sRange[0], 55, 1e-9);
}

TEST_F(SegDefMarker, MissingRequiredWordsLeaveTheItemOutQuietly)
{
    // Each line ends too early for its kind, some by a single word. A "-" in place of a required
    // value does not help either, as the second TriggerPoint line shows.
    const std::pair<const char*, int> cases[] = {
        {"Marker GuidePost 0 100", OT_GuidePost},
        {"Marker GuidePost 0 100 25 3", OT_GuidePost},
        {"Marker TreeStrip 0 100 10 5 b 1 2 3 4", OT_TreeStrip},
        {"Marker SignPlate 20 5 1 2 3 4 5", OT_SignPlate},
        {"Marker RoadPainting 30 0 5 - 1 1", OT_RoadPainting},
        {"Marker GeoObj 0 100 7 2 l 1 1 1 0 2", OT_Geometry},
        {"Marker Bridge 0 30 6 1 1 5", OT_Bridge},
        /* A word with a default fails once the line has ended. */
        {"Marker Bridge 0 30 6 1 1 5 10", OT_Bridge},
        {"Marker Tunnel 0 30 5 6 7 8", OT_Tunnel},
        {"Marker VelSign 10 40", OT_MarkerDrvSpeed},
        {"Marker VelSign 10 40 30", OT_MarkerDrvSpeed},
        {"Marker Stop 20 0", OT_MarkerDrvStop},
        {"Marker Pylon 30 0 0.5", OT_MarkerDrvPylon},
        {"Marker SideWind 0 100 10", OT_MarkerEnvWind},
        {"Marker TriggerPoint 40 0 3", OT_MarkerDrivManTrigger},
        {"Marker TriggerPoint 40 0 - 3", OT_MarkerDrivManTrigger},
        {"Marker Stop", OT_MarkerDrvStop},
        {"Marker LaneChange", OT_MarkerUser},
    };
    for (const auto& [line, type] : cases) {
        road_.reset(RoadNew());
        // The straight after the faulty line proves that the reader carried on: it must appear as
        // the third segment.
        ASSERT_EQ(read({line, "Straight 20"}), 0) << line;
        EXPECT_TRUE(idsOf(road_.get(), type).empty()) << line;
        EXPECT_EQ(segments().size(), 3u) << line;   /* the reading went on */
        EXPECT_TRUE(msgs("ignored").empty()) << line;
    }
}

TEST_F(SegDefMarker, MarkerLineWithoutKindIsSkipped)
{
    ASSERT_EQ(read({"Marker", "Marker   ", "Marker Stop 20 0 3"}), 0);
    EXPECT_EQ(idsOf(road_.get(), OT_MarkerDrvStop).size(), 1u);
    // A missing kind must not be taken for a user marker with an empty name.
    EXPECT_TRUE(idsOf(road_.get(), OT_MarkerUser).empty());
    /* Like every item, a marker before the first segment ends the reading. */
    road_.reset(RoadNew());
    // The shared helper puts its straights ahead of the items, so this order needs lines of its
    // own. The list ends with a null pointer.
    const char* early[] = {"FileIdent ZORRoad 4.5", "Marker Stop 20 0 3", "Straight 50", nullptr};
    EXPECT_EQ(RoadReadSegDefLines(road_.get(), early, nullptr), -1);
}

TEST_F(SegDefMarker, DrivingSideGivesTheLateralReference)
{
    for (const int side : {-1, 1}) {
        road_.reset(RoadNew());
        // The side belongs to the road, so it has to be set again after the reset and before the
        // reading that uses it.
        RoadSetDrivingSide(road_.get(), side);
        ASSERT_EQ(read({"Marker Flag 10 20", "Marker VelSign 10 20 30 kmh"}), 0);
        const std::vector<int> user = idsOf(road_.get(), OT_MarkerUser);
        ASSERT_EQ(user.size(), 1u);
        const ParTxt rec(road_.get(), user[0], OT_MarkerUser);
        EXPECT_EQ(rec.text(5), side == 1 ? "1" : "-1") << side;
        // The offset is the same for both driving sides; just the reference in slot 5 changes
        // sign.
        EXPECT_EQ(rec.text(2), "-0.5") << side;
        EXPECT_EQ(idsOf(road_.get(), OT_MarkerDrvSpeed).size(), 1u);
    }
}

TEST_F(SegDefMarker, NamedValueModeHangsMarkersOnTheirSegment)
{
    // None of these items has the length -2, and the first has no "+" either. In named-value mode
    // the posts and the stop marker still depend on the segment, where a plain reading would leave
    // them on the line.
    ASSERT_EQ(read({"Marker GuidePost $S=10 20 25 $T=3 b", "+Marker Stop $P=5 0 3",
                    "Marker VelSign 0 $L=30 20 kmh"},
                   true),
              0);
    const int seg = segments().at(1);
    const std::vector<int> posts = idsOf(road_.get(), OT_GuidePost);
    ASSERT_EQ(posts.size(), 2u);
    const ParTxt left(road_.get(), posts[0], OT_GuidePost);
    const ParTxt right(road_.get(), posts[1], OT_GuidePost);
    EXPECT_EQ(parentOf(posts[0]), seg);
    EXPECT_EQ(left.text(0), "$S=10");
    EXPECT_EQ(left.text(2), "$T=3");
    EXPECT_EQ(right.text(2), "$T=-3");   /* the name stays bound to the changed value */
    const std::vector<int> stops = idsOf(road_.get(), OT_MarkerDrvStop);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(parentOf(stops[0]), seg);
    // The named start still counts from the segment: 50 + 5 = 55.
    EXPECT_NEAR(markerOf(road_.get(), stops[0])->Place.sRange[0], 55, 1e-9);
    // The length of a speed marker cannot keep its name, so the number 30 is used and the loss is
    // reported once.
    EXPECT_EQ(
        msgs("Converting length of drv speed - unable to keep NamedValue '$L=30' - keep 30").size(),
        1u);
}

// Traffic furniture through whole descriptions: unnamed lights are counted per reading, and a
// sign on the lanes "r,l" stands twice, the right one with its offset mirrored.
TEST_F(SegDefMarker, FurnitureLinesOfADescription)
{
    const std::string light = "Marker TrfLight 30 0 3 4 l p \"\" 2.6 0 90 0 1 10 3 20 2 0 always";
    // Two readings in one process show that the numbering starts afresh: a counter carried over
    // would name the lights of the second one TL002 and TL003.
    for (int reading = 0; reading < 2; ++reading) {
        road_.reset(RoadNew());
        ASSERT_EQ(read({light, light}), 0);
        std::vector<std::string> names;
        for (int id : idsOf(road_.get(), OT_Control))
            names.push_back(ParTxt(road_.get(), id, OT_Control).text(0));
        EXPECT_EQ(names, (std::vector<std::string>{"TL000", "TL001"})) << reading;
    }
    road_.reset(RoadNew());
    ASSERT_EQ(read({"Marker TrfSign 40 0 Limit 4 r,l p Default 2.6 1 0 0 0 - Default 0 0 - "
                    "Default 0 0"}),
              0);
    const std::vector<int> mounts = idsOf(road_.get(), OT_Mount);
    ASSERT_EQ(mounts.size(), 2u);
    // The mounts come in the order of the lane word "r,l", so the right one is first, with offset
    // 4 turned into -4 and side -1.
    EXPECT_EQ(ParTxt(road_.get(), mounts[0], OT_Mount).text(1), "-4");
    EXPECT_EQ(ParTxt(road_.get(), mounts[0], OT_Mount).text(8), "-1");
    EXPECT_EQ(ParTxt(road_.get(), mounts[1], OT_Mount).text(1), "4");
    EXPECT_EQ(ParTxt(road_.get(), mounts[1], OT_Mount).text(8), "1");
    // The sign is doubled along with its mount; the two mounts do not share one.
    EXPECT_EQ(idsOf(road_.get(), OT_TrfSign).size(), 2u);
}

} // namespace
