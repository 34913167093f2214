/* Item lines of the segment-based road description that shape the surface: bumps, meshes, CRG
 * surfaces, curbs and roadsides. Every text gives its Default line, so the widths that persist
 * between readings do not matter here. */
#include "road/core/tests/roadTestUtil.h"
#include "road/files/roadSegDef.h"

#include "road/files/roadFiles.h"
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "road/geometry/roadBump.h"
#include "road/geometry/roadLink.h"
#include "road/files/tests/roadSegDefTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using roadtest::RoadPtr;
using roadtest::fixture;
using segdeftest::SlotText;
using segdeftest::ParTxt;
using segdeftest::idsOf;

class SegDefItems : public roadfiletest::ProjectDir {
protected:
    RoadPtr road_{RoadNew()};

    int read(const std::vector<std::string>& items, bool named = false)
    {
        return segdeftest::readTwoStraights(road_.get(), items, named);
    }
    double linkLength()
    {
        const int id = RoadGetLinkObjId(road_.get(), 0);
        return id >= 0 ? static_cast<tRoadLink*>(roadObjEntry(road_.get(), id)->Record)->RefLine.Length
                       : 0;
    }
    std::vector<std::string> warnings(const std::string& part)
    {
        std::vector<std::string> out;
        for (const std::string& m : roadtest::msgsSince(road_.get(), 0))
            if (m.find(part) != std::string::npos)
                out.push_back(m);
        return out;
    }
};

TEST_F(SegDefItems, EachKindMakesItsObject)
{
    std::ofstream(roadDir_ / "grid.crg", std::ios::binary) << fixture("crg_grid.crg");
    struct Case {
        const char* line;
        int type;
        int count;
        std::vector<SlotText> slots;   /* of the first object of the type */
    } cases[] = {
        {"Beam 10 0.5 0 0.1 0.5 0.2 0.5 0.2 0 0", OT_BumpBeam, 1,
         {{0, "10"}, {1, "0.5"}, {5, "0.1"}, {6, "0.5"}, {9, "0.2"}}},
        /* Relative to the current (second) segment, which starts at 50 m. */
        {"+Beam 10 0.5 0 0.1 0.5 0.2 0.5 0.2 0 0", OT_BumpBeam, 1, {{0, "60"}}},
        /* Not-given radii across take those along. */
        {"Cone 20 -1 0 0.1 0.5 - 0.4 - 0", OT_BumpCone, 1,
         {{0, "20"}, {6, "0.5"}, {8, "0.5"}, {7, "0.4"}, {9, "0.4"}, {15, "1"}}},
        {"Wave 30 0 0 0.05 3 2 10 0 1 0.5", OT_BumpWave, 1,
         {{0, "30"}, {1, "32"}, {7, "0.05"}, {9, "10"}, {12, "1"}, {14, "0.5"}}},
        {"Mesh 40 0 0 0 0 - ; 0 1 2 ; 0 5 6 ; 10 7 8 ; 20", OT_BumpMesh, 1,
         {{0, "40"}, {24, "2"}, {25, "2"}}},
        {"Mesh 40 0 0 0 0 - tType=2 ; zScale 3 ; 0 1 2 ; 0 5 6 ; 10", OT_BumpMesh, 1,
         {{17, "2"}, {14, "3"}, {24, "1"}}},
        {"Curbs 10 20 l 0.15 0.3 0.5 0 0", OT_BumpLatProfile, 1,
         {{0, "10"}, {1, "30"}, {4, "0"}, {5, "1"}, {16, "2"}}},
        /* A negative length runs to the end; side "b" makes one profile per side. */
        {"Roadside 0 -1 b 0 1.0 ; 1 0.1 ; 2 0.3", OT_BumpLatProfile, 2,
         {{1, "0"}, {4, "1"}, {5, "1"}, {16, "2"}}},
        {"Roadside 5 10 r 0 2 latTType=0 ; 1 0.1 2 0.3 3 0.2", OT_BumpLatProfile, 1,
         {{5, "-1"}, {7, "0"}, {16, "3"}}},
        {"CRG 10 0 1 1 1 1 grid.crg", OT_BumpMesh, 1, {{0, "10"}, {5, "grid.crg"}}},
        /* A reference-line piece: a third segment, inserted when the reading ends. */
        {"CRG 0 0 1 1 1 0 grid.crg", OT_Segment, 3, {}},
    };
    for (const Case& c : cases) {
        road_.reset(RoadNew());
        ASSERT_EQ(read({c.line}), 0) << c.line;
        const std::vector<int> ids = idsOf(road_.get(), c.type);
        ASSERT_EQ(static_cast<int>(ids.size()), c.count) << c.line;
        EXPECT_TRUE(warnings("ignored").empty()) << c.line;
        EXPECT_TRUE(warnings("refused").empty()) << c.line;
        if (c.slots.empty())
            continue;
        const ParTxt rec(road_.get(), ids[0], c.type);
        ASSERT_NE(rec.rec, nullptr) << c.line;
        for (const SlotText& s : c.slots)
            EXPECT_EQ(rec.text(s.slot), s.text) << c.line << " slot " << s.slot;
    }
}

TEST_F(SegDefItems, CrgPieceIsLaidOverTheLineAndItsFailureEndsTheReading)
{
    std::ofstream(roadDir_ / "grid.crg", std::ios::binary) << fixture("crg_grid.crg");
    ASSERT_EQ(read({"CRG 10 0 1 1 1 0 grid.crg"}), 0);
    int files = 0;
    for (int id : idsOf(road_.get(), OT_Segment))
        files += static_cast<const tRoadSegment*>(roadObjEntry(road_.get(), id)->Record)->Kind ==
                         ST_File
                     ? 1
                     : 0;
    EXPECT_EQ(files, 1);
    EXPECT_NEAR(linkLength(), 150, 1e-6);   /* laid over the straights, not added to them */

    /* Beyond the end of the road there is nothing to lay it over. */
    road_.reset(RoadNew());
    EXPECT_EQ(read({"CRG 150 0 1 1 1 0 grid.crg"}), -1);
    EXPECT_EQ(RoadGetLinkCount(road_.get()), 0);
}

TEST_F(SegDefItems, MeshGridHoldsLinesAndRows)
{
    ASSERT_EQ(read({"Mesh 40 0 0 0 0 - ; 0 1 2 ; 0 5 6 ; 10 $h=7 8 ; 20"}), 0);
    const std::vector<int> ids = idsOf(road_.get(), OT_BumpMesh);
    ASSERT_EQ(ids.size(), 1u);
    const ParTxt rec(road_.get(), ids[0], OT_BumpMesh);
    ASSERT_NE(rec.rec, nullptr);
    ASSERT_NE(rec.rec[26].Arr, nullptr);
    ASSERT_NE(rec.rec[28].Rows, nullptr);
    std::vector<std::string> u, v, rows;
    for (int i = 0; i < 3; ++i) {
        u.emplace_back(rec.rec[26].Arr[i]);
        v.emplace_back(rec.rec[27].Arr[i]);
    }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            rows.emplace_back(rec.rec[28].Rows[i][j]);
    EXPECT_EQ(u, (std::vector<std::string>{"0", "10", "20"}));
    EXPECT_EQ(v, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(rows, (std::vector<std::string>{"5", "6", "7", "8"}));
}

TEST_F(SegDefItems, MissingWordsWarnAndTheRoadBuilds)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Beam 10 0.5 0 0.1", "Beam ignored: wrong parameters"},
        {"Cone 20 -1 0 0.1 0.5", "Cone ignored: wrong parameters"},
        {"Wave 30 0 0 0.05", "Wave ignored: wrong parameters"},
        {"Mesh 40 0", "Mesh ignored: wrong parameters"},
        {"CRG 10 0 1 1 1", "CRG ignored: wrong parameters"},
        {"CRG 10 0 1 1 1 1 grid.crg tex", "CRG ignored: wrong parameters"},
        {"Curbs 10 20 l 0.15 0.3", "Curb ignored: wrong parameters"},
        {"Roadside 0 10 r", "Roadside ignored: wrong parameters"},
    };
    for (const auto& [line, msg] : cases) {
        road_.reset(RoadNew());
        ASSERT_EQ(read({line, "Straight 20"}), 0) << line;
        EXPECT_EQ(warnings(msg).size(), 1u) << line;
        EXPECT_NEAR(linkLength(), 170, 1e-9) << line;
        for (int type : {OT_BumpBeam, OT_BumpCone, OT_BumpWave, OT_BumpMesh, OT_BumpLatProfile})
            EXPECT_TRUE(idsOf(road_.get(), type).empty()) << line;
        EXPECT_EQ(idsOf(road_.get(), OT_Segment).size(), 3u) << line;
    }
}

// An item without its data is left out without a warning of its own; the reader names the
// line in an error.
TEST_F(SegDefItems, IncompleteDataLeavesTheItemOutNamingTheLine)
{
    const char* cases[] = {
        "Mesh 40 0 0 0 0 -",                          /* no grid at all */
        "Mesh 40 0 0 0 0 - ; 0 1 2 ; 0 5 6",          /* grid not closed by a single u line */
        "Mesh 40 0 0 0 0 - ; 0 1 2 ; 0 5 ; 10",       /* a row lacking a height */
        "Roadside 0 10 l 0 1",                        /* no profile points */
        "Roadside 0 10 l 0 1 ; 1 0.1 ; 2",            /* a width without its height */
        "Curbs 0 10 x 0.15 0.3 0.5 0 0",              /* no such side */
    };
    for (const char* line : cases) {
        road_.reset(RoadNew());
        ASSERT_EQ(read({line}), 0) << line;
        EXPECT_TRUE(idsOf(road_.get(), OT_BumpMesh).empty()) << line;
        EXPECT_TRUE(idsOf(road_.get(), OT_BumpLatProfile).empty()) << line;
        EXPECT_TRUE(warnings("ignored").empty()) << line;
        const std::string word(line, strcspn(line, " "));
        EXPECT_EQ(warnings("Road.Definition, line 5: item '" + word + "' refused").size(), 1u)
            << line;
    }
}

TEST_F(SegDefItems, NamedValueModeHangsItemsOnTheirSegment)
{
    ASSERT_EQ(read({"+Beam $S=10 0.5 0 0.1 0.5 0.2 0.5 0.2 0 0",
                    "Wave 30 0 0 0.05 3 $L=2 10 0 1 0.5"},
                   true),
              0);
    const std::vector<int> segs = idsOf(road_.get(), OT_Segment);
    ASSERT_EQ(segs.size(), 2u);
    const std::vector<int> beams = idsOf(road_.get(), OT_BumpBeam);
    ASSERT_EQ(beams.size(), 1u);
    /* Placed from the second segment: the bump depends on it and starts 10 m into it. */
    const tRoadBump* b = roadBumpOf(roadObjEntry(road_.get(), beams[0]));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->dependsOnId, segs[1]);
    EXPECT_NEAR(b->refS, 60, 1e-9);
    const ParTxt beam(road_.get(), beams[0], OT_BumpBeam);
    ASSERT_NE(beam.rec, nullptr);
    EXPECT_NE(beam.text(0).find("$S"), std::string::npos) << beam.text(0);
    /* The wave's length cannot keep its name: its end is a plain number. */
    EXPECT_EQ(warnings("Converting wave bump - unable to keep NamedValue '$L=2' - keep '2'").size(),
              1u);
    const std::vector<int> waves = idsOf(road_.get(), OT_BumpWave);
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(ParTxt(road_.get(), waves[0], OT_BumpWave).text(1), "32");
}

} // namespace
