// Road markings, traffic barriers and mounts with signs and lights in road files: round trips,
// the controls and stop markers made from lights of older files, and the rules of the section
// values (point lists, item counts, sign sizes, older words and signs).
#include "road/files/roadFileTrfScene.h"
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "road/files/tests/roadStraightLink.h"
#include "road/files/tests/RoadFileObjSecTestUtil.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

using namespace roadfiletest;

namespace {

/* One straight 1000 m link (object 1) whose reference line is object 2. */
const std::string LinkBody = straightLink() + "MaxUsedObjId = 100\n";

/* A marking with a point list, a barrier with two materials and a point list, and a mount with
 * two signs and a light, all tagged; the sign carries options. */
const char* const SceneBody =
    "Control.TrfLight.0 = 50 CtrlMain \"\" 0 10 3 10 2 0\n"
    "RL.2.RoadMarking.0.ID = 60 2\n"
    "RL.2.RoadMarking.0 = 10 0 50 0 1.75 0 0.12 0 1 2 0 3 6 0 0 0 white\n"
    "RL.2.RoadMarking.0.Material.0 = white 0 0 0 0 0 0 1 1 0 0 0\n"
    "RL.2.RoadMarking.0.Tag = centreLine\n"
    "RL.2.RoadMarking.0.PointList:\n"
    "\t0 0\n"
    "\t20 0.5\n"
    "\t40 0\n"
    "RL.2.TrafficBarrier.0.ID = 61 2\n"
    "RL.2.TrafficBarrier.0 = 20 0 80 0 -4 0 0.3 0.8 1 2 4 0 0 0 0 0 0\n"
    "RL.2.TrafficBarrier.0.Material.0 = grey 0 0 0 0 0 0 1 1 0 0 0\n"
    "RL.2.TrafficBarrier.0.Material.1 = red 0 0 0 0 0 0 0.5 0.5 0 0 0\n"
    "RL.2.TrafficBarrier.0.Tag = rail\n"
    "RL.2.TrafficBarrier.0.PointList:\n"
    "\t0 -4\n"
    "\t30 -4.5\n"
    "\t60 -4\n"
    "RL.2.Mount.0.ID = 62 2\n"
    "RL.2.Mount.0 = 100 0 -6 0 3 6 0 0 0 5 6\n"
    "RL.2.Mount.0.Tag = gantry\n"
    "RL.2.Mount.0.0.ID = 63\n"
    "RL.2.Mount.0.0 = 0 5.5 -1 0 0 0 0 0 1 0 Limit Default 50 0.6 0.6 0 Extra Default 30 0.4 "
    "0.2 0 - - - 0 0 0\n"
    "RL.2.Mount.0.0.Size = 0.6 0.6\n"
    "RL.2.Mount.0.0.Options = glare 1\n"
    "RL.2.Mount.0.0.Tag = limit50\n"
    "RL.2.Mount.0.1.ID = 64\n"
    "RL.2.Mount.0.1 = 0 4.5 -1 0 0 0 0 0 1 0 Stop Default \"\" 0.6 0.6 0 - - - 0 0 0 - - - 0 0 0\n"
    "RL.2.Mount.0.1.Size = 0.6 0.6\n"
    "RL.2.Mount.0.2.ID = 65\n"
    "RL.2.Mount.0.2 = 1 50 3 -2 0 0 0 0 0 1 0\n"
    "RL.2.Mount.0.2.Tag = signal\n";

int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

std::vector<int> idList(int n, int* ids)
{
    std::vector<int> v(ids, ids + std::max(n, 0));
    free(ids);
    return v;
}

std::vector<int> mountIds(tRoad* road, int refLine = 2)
{
    int* ids = nullptr;
    const int n = RoadGetMountIds(road, refLine, &ids);
    return idList(n, ids);
}

std::vector<int> lightIds(tRoad* road, int mount)
{
    int* ids = nullptr;
    const int n = RoadGetMountLightIds(road, mount, &ids);
    return idList(n, ids);
}

std::vector<int> signIds(tRoad* road, int mount)
{
    int* ids = nullptr;
    const int n = RoadGetMountSignIds(road, mount, &ids);
    return idList(n, ids);
}

std::vector<int> ctrlIds(tRoad* road)
{
    int* ids = nullptr;
    const int n = RoadGetTrfLightCtrlIds(road, &ids);
    return idList(n, ids);
}

/* The s of the stop markers of a control, in list order. */
std::vector<double> stopS(tRoad* road, int ctrl)
{
    tRoadTrfLightCtrlMarkerList list = {};
    std::vector<double> s;
    if (RoadGetTrfLightCtrlStopMarkers(road, ctrl, &list) < 0)
        return s;
    for (int i = 0; i < list.count; ++i) {
        tRoadMarkerParamDrvStop p = {};
        if (RoadGetObject(road, list.ids[i], OT_MarkerDrvStop, &p) == 0) {
            s.push_back(p.s);
            EXPECT_EQ(p.stopMode, 2);
            EXPECT_EQ(p.ctrlId, ctrl);
            EXPECT_EQ(p.sRef, 1);
            free(p.options);
        }
    }
    free(list.ids);
    return s;
}

/* The sections are read and written as the road-file reader and writer do for one reference
 * line: on a road whose link (and controls) come from a file, with the handle's file version
 * and state set as while a file of that version is read. */
class TrfScene : public ProjectDir {
protected:
    RoadPtr read(const std::string& body, const char* version)
    {
        return readPath(writeRoad("scene.rd", body, version), body, version);
    }
    /* Reads the sections of a file; its control keys go into the base road first. */
    RoadPtr readPath(const std::string& path, const std::string& body, const char* version)
    {
        std::string controls;
        std::istringstream in(body);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Control.", 0) == 0)
                controls += line + "\n";
        }
        RoadPtr road(RoadNew());
        const std::string base = writeRoad("base.rd", std::string(LinkBody) + controls, "9.0");
        EXPECT_EQ(RoadReadFile(road.get(), base.c_str()), 0);
        InfoPtr info(InfoCreate());
        EXPECT_GE(InfoRead(nullptr, info.get(), path.c_str()), 0);
        tRoad* r = road.get();
        int major = 9, minor = 0;
        sscanf(version, "%d.%d", &major, &minor);
        r->FileVersionMajor = major;
        r->FileVersionMinor = minor;
        r->StateFlags |= ROAD_SF_READING;
        roadReadTrfSceneObjects(r, info.get(), "RL.2", 2);
        r->StateFlags &= ~ROAD_SF_READING;
        EXPECT_GE(RoadBuilderFinish(r), 0);
        return road;
    }
    /* The road's markings, barriers and mounts of reference line 2 written to a file: its text. */
    std::string write(tRoad* road, const std::string& name)
    {
        InfoPtr info(InfoCreate());
        InfoSetString(info.get(), "FileIdent", "ZORRoad 9.0");
        tRoadWriteState ws{};
        road->StateFlags |= ROAD_SF_WRITING;
        roadWriteTrfSceneObjects(road, info.get(), "RL.2", 2, &ws);
        road->StateFlags &= ~ROAD_SF_WRITING;
        EXPECT_EQ(InfoWrite(info.get(), path(name).c_str()), 0);
        return fileText(path(name));
    }
};

TEST_F(TrfScene, MarkingBarrierAndMountRoundTripWithTagsOptionsAndMaterials)
{
    RoadPtr road = read(SceneBody, "9.0");
    const std::string first = write(road.get(), "a.rd");
    RoadPtr again = readPath(path("a.rd"), SceneBody, "9.0");
    const std::string second = write(again.get(), "b.rd");
    EXPECT_EQ(first, second);

    const std::string& f = first;
    EXPECT_NE(f.find("RL.2.RoadMarking.0.Tag = centreLine"), std::string::npos) << f;
    EXPECT_NE(f.find("RL.2.TrafficBarrier.0.Tag = rail"), std::string::npos);
    EXPECT_NE(f.find("RL.2.TrafficBarrier.0.Material.1 = red"), std::string::npos);
    EXPECT_NE(f.find("RL.2.Mount.0.Tag = gantry"), std::string::npos);
    EXPECT_NE(f.find("RL.2.Mount.0.0.Tag = limit50"), std::string::npos);
    EXPECT_NE(f.find("RL.2.Mount.0.2.Tag = signal"), std::string::npos);
    EXPECT_NE(f.find("RL.2.Mount.0.0.Options = glare 1"), std::string::npos);
    EXPECT_NE(f.find("RL.2.Mount.0.0.Size = 0.6 0.6"), std::string::npos);
    EXPECT_EQ(countOf(f, "RL.2.Mount.0.1.Tag"), 0);
    EXPECT_NE(f.find("RL.2.Mount.0.2 = 1 50 "), std::string::npos);
    EXPECT_EQ(countOf(f, "RL.2.RoadMarking.0.PointList:"), 1);
    EXPECT_EQ(countOf(f, "RL.2.TrafficBarrier.0.PointList:"), 1);

    EXPECT_STREQ(RoadGetObjectTag(again.get(), 63), "limit50");
    EXPECT_STREQ(RoadGetObjectTag(again.get(), 62), "gantry");
    EXPECT_EQ(RoadGetTrfLightCtrlId(again.get(), 65), 50);
    const std::vector<int> mounts = mountIds(again.get());
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(signIds(again.get(), mounts[0]).size(), 2u);
    EXPECT_EQ(lightIds(again.get(), mounts[0]).size(), 1u);
    tRoadTrfBarrierParam b = {};
    ASSERT_EQ(RoadGetSensorObject(again.get(), 61, &b), 0);
    EXPECT_EQ(b.nPoints, 3);
    free(b.points);
    free(b.railMaterial);
    free(b.postMaterial);
    free(b.text);
}

TEST_F(TrfScene, LightsOfAn80FileMakeSharedControlsAndStopMarkers)
{
    /* Mount 0: kind 6, s 100 from the end; two lights of control "CtrlA" facing 1 and -1 with
     * the stop flag. Mount 1: two lights without a control name and without the flag. */
    RoadPtr road = read(
        "RL.2.Mount.0.ID = 70 2\n"
        "RL.2.Mount.0 = 100 1 -6 0 2 6 0 0 0\n"
        "RL.2.Mount.0.0.ID = 71\n"
        "RL.2.Mount.0.0 = 1 3.0 0.5 0 0 0 0 CtrlA 0 1 0 - 0 1 10 3 10 2 0\n"
        "RL.2.Mount.0.1.ID = 72\n"
        "RL.2.Mount.0.1 = 1 3.5 0.5 0 0 0 0 CtrlA 0 -1 0 - 0 1 10 3 10 2 0\n"
        "RL.2.Mount.1.ID = 73 2\n"
        "RL.2.Mount.1 = 300 0 -6 0 2 1 0 0 0\n"
        "RL.2.Mount.1.0.ID = 74\n"
        "RL.2.Mount.1.0 = 1 3.0 0 0 0 0 0 - 0 1 0 - 0 0 10 3 10 2 0\n"
        "RL.2.Mount.1.1.ID = 75\n"
        "RL.2.Mount.1.1 = 1 3.5 0 0 0 0 0 - 0 1 0 - 0 0 10 3 10 2 0\n",
        "8.0");
    tRoad* r = road.get();
    const std::vector<int> ctrls = ctrlIds(r);
    ASSERT_EQ(ctrls.size(), 3u);
    const int a = RoadGetTrfLightCtrlId(r, 71);
    EXPECT_GE(a, 0);
    EXPECT_EQ(RoadGetTrfLightCtrlId(r, 72), a);
    int found = -1;
    EXPECT_EQ(roadTrfLightCtrlCheckName(r, "CtrlA", -1, &found), -2);
    EXPECT_EQ(found, a);
    const int c74 = RoadGetTrfLightCtrlId(r, 74), c75 = RoadGetTrfLightCtrlId(r, 75);
    EXPECT_GE(c74, 0);
    EXPECT_GE(c75, 0);
    EXPECT_NE(c74, c75);
    EXPECT_NE(c74, a);

    /* Facing 1 with reference 1: s + 3.3; facing -1: s - 3.3. */
    std::vector<double> s = stopS(r, a);
    std::sort(s.begin(), s.end());
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0], 96.7, 1e-9);
    EXPECT_NEAR(s[1], 103.3, 1e-9);
    EXPECT_TRUE(stopS(r, c74).empty());

    /* A light facing -1 has its lateral position negated. */
    tRoadTrfLightParam lp = {};
    ASSERT_EQ(RoadGetSensorObject(r, 72, &lp), 0);
    EXPECT_NEAR(lp.slotLateral, -0.5, 1e-12);
    ASSERT_EQ(RoadGetSensorObject(r, 71, &lp), 0);
    EXPECT_NEAR(lp.slotLateral, 0.5, 1e-12);
}

TEST_F(TrfScene, CheckNameFindsControlsByName)
{
    RoadPtr road = read("Control.TrfLight.0 = 50 CtrlMain \"\" 0 10 3 10 2 0\n", "9.0");
    int out = 123;
    EXPECT_EQ(roadTrfLightCtrlCheckName(road.get(), "Other", -1, &out), 0);
    EXPECT_EQ(out, 123);
    EXPECT_EQ(roadTrfLightCtrlCheckName(road.get(), "CtrlMain", -1, &out), -2);
    EXPECT_EQ(out, 50);
    EXPECT_EQ(roadTrfLightCtrlCheckName(road.get(), "CtrlMain", 77, &out), -1);
    EXPECT_EQ(out, -1);
}

TEST_F(TrfScene, MountItemCountOfIntMaxReadsOnlyTheItemsPresent)
{
    RoadPtr road = read(
        "Control.TrfLight.0 = 50 CtrlMain \"\" 0 10 3 10 2 0\n"
        "RL.2.Mount.0.ID = 62 2\n"
        "RL.2.Mount.0 = 100 0 -6 0 2147483647 0 0 0 0 5 2.5\n"
        "RL.2.Mount.0.0 = 1 50 3 0 0 0 0 0 0 1 0\n"
        "RL.2.Mount.0.7 = 1 50 2 0 0 0 0 0 0 1 0\n"
        "RL.2.Mount.0.7.Tag = seventh\n",
        "9.0");
    EXPECT_EQ(lightIds(road.get(), 62).size(), 2u);
}

/* Section values and the objects they make (or not). */
TEST_F(TrfScene, SectionValueRules)
{
    const std::string sign = " 0 2.5 -1 0 0 0 0 0 -1 0 Limit Default 50 0.6 0.6 0 - - - 0 0 0 "
                             "- - - 0 0 0\n";
    RoadPtr road = read(
        "Control.TrfLight.0 = 50 CtrlMain \"\" 0 10 3 10 2 0\n"
        /* Mode 0 without points: made; mode 2 without points: not made, no message. */
        "RL.2.RoadMarking.0.ID = 80\n"
        "RL.2.RoadMarking.0 = 10 24 50 324 1.75 0 0.12 0 1 0 0 3 6 0 0 0 -\n"
        "RL.2.RoadMarking.1.ID = 81\n"
        "RL.2.RoadMarking.1 = 10 0 50 0 1.75 0 0.12 0 1 2 0 3 6 0 0 0 -\n"
        /* A fifth token that is not a whole number skips the mount with its items. */
        "RL.2.Mount.0.ID = 82\n"
        "RL.2.Mount.0 = 100 0 -6 0 3x 0 0 0 0 5 2.5\n"
        "RL.2.Mount.0.0.ID = 83\n"
        "RL.2.Mount.0.0 = 1 50 3 0 0 0 0 0 0 1 0\n"
        /* Count 3 with item 1 missing: items 0 and 2; a sign without Size is not made. */
        "RL.2.Mount.1.ID = 84\n"
        "RL.2.Mount.1 = 200 0 -6 0 3 0 0 0 0 5 2.5\n"
        "RL.2.Mount.1.0.ID = 85\n"
        "RL.2.Mount.1.0 = 1 50 3 0 0 0 0 0 0 1 0\n"
        "RL.2.Mount.1.2.ID = 86\n"
        "RL.2.Mount.1.2 =" + sign +
        "RL.2.Mount.1.2.Size = 0.6 0.6\n"
        "RL.2.Mount.1.3.ID = 87\n"
        "RL.2.Mount.1.3 = 1 50 2 0 0 0 0 0 0 1 0\n"
        "RL.2.Mount.2.ID = 88\n"
        "RL.2.Mount.2 = 300 0 -6 0 1 0 0 0 0 5 2.5\n"
        "RL.2.Mount.2.0.ID = 89\n"
        "RL.2.Mount.2.0 =" + sign,
        "9.0");
    tRoad* r = road.get();
    tRoadMarkingParam m = {};
    ASSERT_EQ(RoadGetSensorObject(r, 80, &m), 0);
    EXPECT_EQ(m.sRefStart, 0);
    EXPECT_EQ(m.sRefEnd, 1);
    free(m.material);
    free(m.text);
    free(m.points);
    EXPECT_EQ(RoadGetObjectType(r, 81), -1);
    EXPECT_FALSE(roadtest::hasMsgPart(r, "RoadMarking.1"));

    EXPECT_EQ(RoadGetObjectType(r, 82), -1);
    EXPECT_EQ(RoadGetObjectType(r, 83), -1);
    EXPECT_EQ(RoadGetObjectType(r, 85), OT_TrfLight);
    EXPECT_EQ(RoadGetObjectType(r, 86), OT_TrfSign);
    EXPECT_EQ(RoadGetObjectType(r, 87), -1);   /* beyond the count */
    EXPECT_EQ(RoadGetObjectType(r, 89), -1);   /* no Size */

    /* A 9.0 sign facing -1 keeps its lateral position. */
    tRoadTrfSignParam sp = {};
    ASSERT_EQ(RoadGetSensorObject(r, 86, &sp), 0);
    EXPECT_NEAR(sp.slotLateral, -1, 1e-12);
    roadParamClearType(r, OT_TrfSign, &sp);
}

TEST_F(TrfScene, OlderFilesNegateSignsAndKeepTrfBarrierTextures)
{
    RoadPtr road = read(
        "RL.2.TrfBarrier.0.ID = 90\n"
        "RL.2.TrfBarrier.0 = 20 0 80 0 -4 0 0.3 0.8 1 0 4 0 0 0 grey -\n"
        "RL.2.Mount.0.ID = 91\n"
        "RL.2.Mount.0 = 100 0 -6 0 1 0 0 0 0\n"
        "RL.2.Mount.0.0.ID = 92\n"
        "RL.2.Mount.0.0 = 0 2.5 -1 0 0 0 0 0 -1 0 Limit \"\" 50 0.6 0.6 0 - - - 0 0 0 - - - 0 0 "
        "0\n"
        "RL.2.Mount.0.0.Size = 0.6 0.6\n",
        "6.0");
    tRoad* r = road.get();
    tRoadTrfBarrierParam b = {};
    ASSERT_EQ(RoadGetSensorObject(r, 90, &b), 0);
    EXPECT_EQ(b.postKind, 2);
    EXPECT_EQ(b.railScaleU, 0);
    EXPECT_EQ(b.railScaleV, 0);
    free(b.railMaterial);
    free(b.postMaterial);
    free(b.text);
    free(b.points);

    tRoadTrfSignParam sp = {};
    ASSERT_EQ(RoadGetSensorObject(r, 92, &sp), 0);
    EXPECT_NEAR(sp.slotLateral, 1, 1e-12);
    EXPECT_STREQ(sp.style, "Default");
    roadParamClearType(r, OT_TrfSign, &sp);
}

/* The whole road with every other object kind: markings, barriers and the mount come back
 * through the road-file frame, byte-identical but for the creator line. */
TEST_F(TrfScene, WholeRoadWithEveryKindRoundTrips)
{
    writeRoad("whole.rd", objSecRoadBody(SceneBody));
    RoadPtr road(RoadNew());
    ASSERT_EQ(RoadReadFile(road.get(), path("whole.rd").c_str()), 0);
    const RoundTrip rt = roundTrip(road.get(), roadDir_.string());
    EXPECT_EQ(withoutCreator(rt.First), withoutCreator(rt.Second));
    for (const char* k : {"RL.2.RoadMarking.0.Tag = centreLine", "RL.2.TrafficBarrier.0.Material.1",
                          "RL.2.Mount.0.0.Tag = limit50", "RL.2.Mount.0.2 = 1 50 ",
                          "Control.TrfLight.0 = 50 CtrlMain"})
        EXPECT_NE(rt.Second.find(k), std::string::npos) << k;
    EXPECT_EQ(RoadGetTrfLightCtrlId(rt.Again.get(), 65), 50);
}

/* The same older lights read as a whole 8.0 file through the frame. */
TEST_F(TrfScene, OlderLightsThroughTheFrame)
{
    writeRoad("old.rd", std::string(LinkBody) +
                            "RL.2.Mount.0.ID = 70 2\n"
                            "RL.2.Mount.0 = 100 1 -6 0 2 6 0 0 0\n"
                            "RL.2.Mount.0.0.ID = 71\n"
                            "RL.2.Mount.0.0 = 1 3.0 0 0 0 0 0 CtrlA 0 1 0 - 0 1 10 3 10 2 0\n"
                            "RL.2.Mount.0.1.ID = 72\n"
                            "RL.2.Mount.0.1 = 1 3.5 0 0 0 0 0 CtrlA 0 -1 0 - 0 1 10 3 10 2 0\n",
              "8.0");
    RoadPtr road(RoadNew());
    ASSERT_EQ(RoadReadFile(road.get(), path("old.rd").c_str()), 0);
    const int a = RoadGetTrfLightCtrlId(road.get(), 71);
    ASSERT_GE(a, 0);
    EXPECT_EQ(RoadGetTrfLightCtrlId(road.get(), 72), a);
    std::vector<double> s = stopS(road.get(), a);
    std::sort(s.begin(), s.end());
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0], 96.7, 1e-9);
    EXPECT_NEAR(s[1], 103.3, 1e-9);
}

} // namespace
