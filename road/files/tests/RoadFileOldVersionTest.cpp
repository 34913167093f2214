// Road files of version 5: a junction that cannot be read ends reading while the updates and the
// final build still run, and a road read from such a file is written as a current file.
#include "road/core/tests/roadTestUtil.h"
#include "road/files/roadFiles.h"
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "road/geometry/tests/roadGeomTestUtil.h"
#include "params/Info.h"
#include "params/infoInt.h"
#include "params/StrVec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

using roadtest::InfoPtr;

using roadtest::RoadPtr;

using roadfiletest::infoFrom;
namespace {

/* Every string key with its value. */
std::map<std::string, std::string> keys(tInfo* info)
{
    std::map<std::string, std::string> out;
    char** list = InfoGetKeyList(info, nullptr, INFO_KEYLIST_ALL);
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
        const char* v = nullptr;
        out[list[i]] = InfoGetString(&v, info, list[i]) == 0 && v != nullptr ? v : "<none>";
    }
    StrVec_Free(list);
    return out;
}

const char* Link51 = "Link.0.Junctions = -1 -1 -1 -1\n"
                     "Link.0.Node0 = 0 0 0 0\n"
                     "Link.0.Seg.0.Type = Straight\n"
                     "Link.0.Seg.0.Param = 200 0 0 0 0 0 0 0\n"
                     "Link.0.LaneSection.0.Start = 0\n"
                     "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
                     "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n";

} // namespace

// Junction 1 names a main arm beyond its arm list: reading stops there, so the link behind it is
// not created; the route-model update and the final build run all the same.
TEST(RoadFileOldVersion, JunctionFailureStopsReadingButNotTheUpdates)
{
    struct Case {
        const char* mainArms1;
        int rc;
        bool linkRead;
    };
    const Case cases[] = {{"0 1", 0, true}, {"0 2", -13, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mainArms1);
        const std::string text = std::string("FileIdent = ZORRoad 5.1\n"
                                             "Junction.0.Knot = -300 0 0\n"
                                             "Junction.0.ArmAlpha = 0 180\n"
                                             "Junction.0.ArmRadius = 10 10\n"
                                             "Junction.0.MainArms = 0 1\n"
                                             "Junction.0.ID = 30\n"
                                             "Junction.1.Knot = 500 0 0\n"
                                             "Junction.1.ArmAlpha = 0 180\n"
                                             "Junction.1.MainArms = ") +
                                 c.mainArms1 + "\n" + Link51;
        RoadPtr road(RoadNew());
        InfoPtr in = infoFrom(text);
        EXPECT_EQ(RoadReadInfo(road.get(), in.get()), c.rc);
        EXPECT_EQ(roadtest::hasMsgPart(road.get(), "Reading junction 'Junction.1' failed"), !c.linkRead);
        EXPECT_EQ(RoadGetObjectType(road.get(), 30), OT_Junction);
        EXPECT_EQ(RoadGetLinkCount(road.get()), c.linkRead ? 1 : 0);

        /* The route model of the old file was updated and the road was built at the end. */
        EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "Updating route from version 5.1 to version 9.0"));
        EXPECT_EQ(road->ModelFlags & ROAD_MF_OLD_ROUTES, 0u);
        EXPECT_NE(road->Finished, 0);
        EXPECT_EQ(road->StateFlags & (ROAD_SF_READING | ROAD_SF_READ_RUNNING), 0u);
    }
}

// A road read from a 5.1 file is written as 9.0 with the paths of the current route model, a
// fresh creator (only 5.0 and 6.0 files hand theirs on) and the highest id it wrote.
TEST(RoadFileOldVersion, Version51RoadIsWrittenAsCurrentFile)
{
    RoadPtr road(RoadNew());
    InfoPtr in = infoFrom(std::string("FileIdent = ZORRoad 5.1\n"
                                      "FileCreator = Kestrion 5.0.1\n") +
                          Link51);
    ASSERT_EQ(RoadReadInfo(road.get(), in.get()), 0);
    ASSERT_EQ(RoadGetLinkCount(road.get()), 1);

    InfoPtr out(InfoCreate());
    ASSERT_EQ(RoadWriteInfo(road.get(), out.get(), nullptr), 0);
    const std::map<std::string, std::string> written = keys(out.get());
    EXPECT_EQ(written.at("FileIdent"), "ZORRoad 9.0");
    EXPECT_EQ(written.at("FileCreator").rfind("roadutil ", 0), 0u) << written.at("FileCreator");

    /* The lane paths the route-model update made are written. */
    int lanePaths = 0;
    for (const auto& [k, v] : written)
        lanePaths += k.rfind("LanePath.", 0) == 0 && k.find('.', 9) == std::string::npos;
    EXPECT_EQ(lanePaths, 2);

    /* MaxUsedObjId: the highest id written, in ID keys or as the first number of a path. */
    int highest = -1;
    for (const auto& [k, v] : written) {
        const bool idKey = k.size() > 3 && k.compare(k.size() - 3, 3, ".ID") == 0;
        const bool path = k.rfind("LanePath.", 0) == 0;
        if (!idKey && !path)
            continue;
        std::istringstream ids(v);
        for (int id = 0; ids >> id;) {
            highest = std::max(highest, id);
            if (path)
                break;   /* the rest of a path's value is not an id */
        }
    }
    ASSERT_GE(highest, 0);
    EXPECT_EQ(written.at("MaxUsedObjId"), std::to_string(highest));

    /* Read back as a current file, it writes the same keys again (creator and object count aside). */
    RoadPtr again(RoadNew());
    ASSERT_EQ(RoadReadInfo(again.get(), out.get()), 0);
    EXPECT_FALSE(roadtest::hasMsgPart(again.get(), "Updating route"));
    InfoPtr out2(InfoCreate());
    ASSERT_EQ(RoadWriteInfo(again.get(), out2.get(), nullptr), 0);
    std::map<std::string, std::string> second = keys(out2.get());
    std::map<std::string, std::string> first = written;
    /* The old file's link also got an empty lateral offset, which no file keeps. */
    for (const char* k : {"FileCreator", "nObjects"}) {
        first.erase(k);
        second.erase(k);
    }
    EXPECT_EQ(second, first);
}

// Only 5.0 and 6.0 files hand their creator on to the written file.
TEST(RoadFileOldVersion, CreatorOfVersion50IsKept)
{
    RoadPtr road(RoadNew());
    InfoPtr in = infoFrom(std::string("FileIdent = ZORRoad 5.0\n"
                                      "FileCreator = Kestrion 5.0.1\n") +
                          Link51);
    ASSERT_EQ(RoadReadInfo(road.get(), in.get()), 0);
    InfoPtr out(InfoCreate());
    ASSERT_EQ(RoadWriteInfo(road.get(), out.get(), nullptr), 0);
    const char* v = nullptr;
    ASSERT_EQ(InfoGetString(&v, out.get(), "FileCreator"), 0);
    EXPECT_STREQ(v, "Kestrion 5.0.1");
}
