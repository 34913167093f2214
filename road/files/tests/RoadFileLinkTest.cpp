// Road-file links, reference lines and segments: reading from a project, the write-read-write
// round trip, every segment kind, the segment errors, and free link ends.
#include "road/files/tests/RoadFileLinkTestUtil.h"

#include <cmath>

using namespace roadfiletest;

namespace {

const char* StraightLink =
    "Link.0.ID = 1\n"
    "Link.0.Junctions = -1 -1 -1 -1\n"
    "Link.0.Node0 = 0 0 0 0\n"
    "Link.0.RL.ID = 2\n"
    "Link.0.Seg.0.ID = 3\n"
    "Link.0.Seg.0.Type = Straight\n"
    "Link.0.Seg.0.Param = 1000 0 0 0 0 0 0 0\n"
    "Link.0.LaneSection.0.ID = 4\n"
    "Link.0.LaneSection.0.Start = 0\n"
    "Link.0.LaneSection.0.LaneL.0.ID = 5\n"
    "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
    "Link.0.LaneSection.0.LaneR.0.ID = 6\n"
    "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
    "MaxUsedObjId = 6\n";

} // namespace

TEST_F(ProjectDir, StraightLinkReadsFromProjectAndRoundTrips)
{
    writeRoad("Straight", StraightLink);
    RoadPtr road(RoadNew());
    ASSERT_EQ(RoadReadFile(road.get(), "Straight"), 0);
    EXPECT_NEAR(RoadGetTotalLength(road.get()), 1000.0, 1e-9);
    EXPECT_EQ(RoadGetObjectType(road.get(), 1), OT_Link);
    EXPECT_EQ(RoadGetObjectType(road.get(), 5), OT_Lane);

    const RoundTrip rt = roundTrip(road.get(), roadDir_.string());
    EXPECT_EQ(withoutCreator(rt.First), withoutCreator(rt.Second));
    InfoPtr info(InfoCreate());
    ASSERT_GE(InfoRead(nullptr, info.get(), path("rt-a.rd").c_str()), 0);
    int maxId = -1;
    ASSERT_EQ(InfoGetInt(&maxId, info.get(), "MaxUsedObjId"), 0);
    EXPECT_EQ(maxId, highestIdIn(rt.First));
    EXPECT_NEAR(RoadGetTotalLength(rt.Again.get()), 1000.0, 1e-9);
}
