/*
 * Runs the road-wide settings through their set and get calls: driving side, the speed table and
 * its unit, object speed types and the movie parameters. Each test builds its own road in a
 * RoadPtr, so no setting or message carries over to the next. Besides return codes, the tests read
 * fields such as Msgs and Movie to see what a call stored. Steps inside a test build on each
 * other, so their order matters.
 */
#include "road/core/roadInt.h"
#include "road/core/tests/roadTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using roadtest::RoadPtr;

namespace {

int settingsRecord;

} // namespace

TEST(RoadSettings, DrivingSide)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    RoadSetDrivingSide(r, 0);
    EXPECT_EQ(RoadGetDrivingSide(r), -1);
    EXPECT_EQ(r->ModelFlags & 0x20u, 0x20u);
    EXPECT_EQ(r->nMsgs, 0);
    RoadSetDrivingSide(r, 1);
    EXPECT_EQ(RoadGetDrivingSide(r), 1);
    EXPECT_EQ(RoadGetDrivingSide(nullptr), -99);

    // Outside edit mode the replaced value 0 left no message; from here on the same call adds one.
    RoadSetEditMode(r, 1);
    RoadSetDrivingSide(r, 0);
    ASSERT_EQ(r->nMsgs, 1);
    EXPECT_STREQ(r->Msgs[0].Text, "Setting driving side - 'center' is not an option anymore - "
                                  "changed to 'right-hand driving'");
    // Only the count is raised, with no link behind it, so it goes back to 0 before the road is
    // released.
    r->Links.n = 1;   /* a link exists */
    RoadSetDrivingSide(r, 1);
    EXPECT_EQ(RoadGetDrivingSide(r), -1);
    EXPECT_EQ(r->Msgs[1].Code, -2);
    r->Links.n = 0;
}

TEST(RoadSettings, SpeedTableInItsUnit)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    EXPECT_EQ(RoadGetRSTSpeed(r, 2), -1);
    EXPECT_EQ(RoadGetRSTSpeed(r, 8), 0);
    EXPECT_EQ(RoadSetRSTSpeed(r, 8, 1), -1);
    EXPECT_EQ(RoadSetRSTUnit(r, ""), -1);
    ASSERT_EQ(RoadSetRSTUnit(r, "kmh"), 0);
    ASSERT_EQ(RoadSetRSTSpeed(r, 0, 50), 0);
    EXPECT_EQ(RoadGetRSTSpeed(r, 0), 13.88888888888889);
    EXPECT_EQ(roadGetRSTSpeedInUnit(r, 0), 50);
    RoadSetRSTSpeed(r, 1, -3);
    EXPECT_EQ(roadGetRSTSpeedInUnit(r, 1), -1);
    RoadSetRSTUnit(r, "KMH");   /* units are exact texts */
    RoadSetRSTSpeed(r, 0, 50);
    EXPECT_EQ(RoadGetRSTSpeed(r, 0), 50);
    char* unit = RoadGetRSTUnit(r);
    EXPECT_STREQ(unit, "KMH");
    free(unit);

    EXPECT_DOUBLE_EQ(roadConvSpeed(36, "kmh", "other"), 10);
    EXPECT_DOUBLE_EQ(roadConvSpeed(10, "other", "kmh"), 36);
    EXPECT_DOUBLE_EQ(roadConvSpeed(10, "mph", "kmh"), 10 * 0.4470400004105615 * 3.6);
    EXPECT_EQ(roadConvSpeed(10, nullptr, "kmh"), 10);
}

TEST(RoadSettings, ObjectSpeedTypes)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    int lane = roadObjAdd(r, -1, OT_Lane, &settingsRecord, -1);
    EXPECT_EQ(RoadGetObjectSpeedType(r, lane), 7);
    EXPECT_EQ(RoadSetObjectSpeedType(r, lane, 3), -1);
    roadObjDel(r, lane);
    EXPECT_EQ(RoadGetObjectSpeedType(r, lane), -7);
    EXPECT_STREQ(r->Msgs[r->nMsgs - 1].Text, "getting road speed type - invalid object id '0'");
}

TEST(RoadSettings, MovieSettings)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    tRoadMovieParam in{};
    for (int i = 0; i < 7; ++i)
        in.Val[i] = i + 1;
    in.Val[2] = 0.02;
    in.BgGeoFName = const_cast<char*>("\"bg.obj\"");
    in.TerrainFName = const_cast<char*>("t.crg");
    ASSERT_EQ(RoadSetMovie(r, &in), 0);
    // The stored array has an extra slot: Val[3] is the square of Val[2], 0.02 * 0.02 = 0.0004,
    // and the caller's Val[3], 4, moves to Val[4]. Reading back undoes the shift.
    EXPECT_DOUBLE_EQ(r->Movie->Val[3], 0.0004);
    EXPECT_DOUBLE_EQ(r->Movie->Val[4], 4);

    tRoadMovieParam out{};
    ASSERT_EQ(RoadGetMovie(r, &out), 0);
    EXPECT_DOUBLE_EQ(out.Val[3], 4);
    EXPECT_STREQ(out.BgGeoFName, "bg.obj");
    EXPECT_EQ(out.BgGeoOptions, nullptr);
    // The strings handed out belong to the caller, who frees them.
    free(out.BgGeoFName);
    free(out.TerrainFName);

    EXPECT_EQ(RoadSetTerrainFName(r, nullptr), 0);
    EXPECT_EQ(r->Movie->TerrainFName, nullptr);
    EXPECT_EQ(RoadSetMovie(nullptr, &in), -110);
    EXPECT_EQ(RoadGetMovie(nullptr, &out), -1);
}
