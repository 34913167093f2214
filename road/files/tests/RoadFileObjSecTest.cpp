// Object sections of road files: bumps, markers and scene objects read, written and read back,
// the shared keys (ID, Material, Tag, Options) and the value layouts of the kinds.
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "road/files/tests/RoadFileObjSecTestUtil.h"
#include "road/files/roadFileObjSec.h"
#include "road/files/roadParTxtRec.h"
#include "road/core/roadSensObj.h"
#include "road/eval/roadMarker.h"
#include "road/geometry/roadBump.h"
#include "road/geometry/roadQuery.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <random>
#include <filesystem>
#include <sstream>

using namespace roadfiletest;

namespace {

class ObjSec : public ProjectDir {
protected:
    /* Reads a body (after the identity line) into a new handle. */
    RoadPtr read(const std::string& body, const char* version = "9.0", int* rc = nullptr)
    {
        writeRoad("objs.rd", body, version);
        RoadPtr road(RoadNew());
        const int r = RoadReadFile(road.get(), path("objs.rd").c_str());
        if (rc != nullptr)
            *rc = r;
        else
            EXPECT_EQ(r, 0);
        return road;
    }
};

template <class T>
T* recordOf(tRoad* road, int id)
{
    tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr ? static_cast<T*>(e->Record) : nullptr;
}

int countIn(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

/* Objects of a type on the road. */
int countType(tRoad* road, int type)
{
    int n = 0;
    for (int id = 0; id <= roadGetHighestObjId(road); ++id)
        n += RoadGetObjectType(road, id) == type ? 1 : 0;
    return n;
}

/* A bare link with reference line 2 and lane 17, for the short cases. */
std::string shortNetwork()
{
    return "MaxUsedObjId = 999\n"
           "Link.0.ID = 1\nLink.0.Junctions = -1 -1 -1 -1\nLink.0.Node0 = 0 0 0 0\n"
           "Link.0.RL.ID = 2\nLink.0.Seg.0.ID = 3\nLink.0.Seg.0.Type = Straight\n"
           "Link.0.Seg.0.Param = 1000 0 0 0 0 0 0 0\n"
           "Link.0.LaneSection.0.ID = 16\nLink.0.LaneSection.0.Start = 0\n"
           "Link.0.LaneSection.0.LaneL.0.ID = 17\n"
           "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n";
}

TEST_F(ObjSec, EveryKindRoundTripsByteIdenticalWithTagsAndOptions)
{
    RoadPtr road = read(objSecRoadBody());
    const RoundTrip rt = roundTrip(road.get(), roadDir_.string());
    EXPECT_EQ(withoutCreator(rt.First), withoutCreator(rt.Second));

    /* Every section came back, and every object kept its tag: tags are written now. */
    const char* sections[] = {"Bump.5.Type",      "Marker.7.Type",   "RoadBridge.0 =",
                              "RoadTunnel.0 =",   "GuidePost.0 =",   "GeoObject.0 =",
                              "RoadPainting.0 =", "RoadSurface.0 =", "SignPlate.0 =",
                              "TreeStrip.0 ="};
    for (const char* s : sections)
        EXPECT_NE(rt.Second.find(std::string("RL.2.") + s), std::string::npos) << s;
    EXPECT_EQ(countIn(rt.Second, ".Tag = "), 22);
    EXPECT_STREQ(RoadGetObjectTag(rt.Again.get(), 307), "TreeTag");
    EXPECT_STREQ(RoadGetObjectTag(rt.Again.get(), 103), "WaveTag");

    /* Speed and user markers keep their options through a read (they were written but lost). */
    EXPECT_STREQ(recordOf<tRoadMarker>(rt.Again.get(), 200)->options, "speed options");
    EXPECT_STREQ(recordOf<tRoadMarker>(rt.Again.get(), 207)->options, "user options");
    EXPECT_NE(rt.Second.find("RL.2.Marker.7.Options = user options"), std::string::npos);

    /* Old names and computed kinds: "LatProfileML" comes back as the kind it is. */
    EXPECT_NE(rt.Second.find("RL.2.Bump.4.Type = LatProfileRSL"), std::string::npos);
    EXPECT_EQ(recordOf<tRoadBump>(rt.Again.get(), 104)->kind, BK_LatProfileRSL);
    EXPECT_NE(rt.Second.find("RL.2.Bump.5.HRV = 1"), std::string::npos);
    EXPECT_NE(rt.Second.find("RL.2.RoadBridge.0 = 200 0 220 0 1 2 2 0 0 Standard"),
              std::string::npos);
    /* Materials stand in file order: record texts 5 and 6 third and fourth. */
    EXPECT_NE(rt.Second.find("RL.2.Bump.2.Material.0 = asphalt.png 1 0 1 1 2 0 0.5 0.25"),
              std::string::npos);
}

TEST_F(ObjSec, ValuesOfTheKinds)
{
    RoadPtr road = read(objSecRoadBody());
    tRoad* r = road.get();

    /* DrvSpeed of a 9.0 file: 50 km/h stored in m/s, end s the start s. */
    const auto* speed = recordOf<tRoadMarker>(r, 200);
    ASSERT_NE(speed, nullptr);
    EXPECT_NEAR(static_cast<tRoadMarkerValDrvSpeed*>(speed->values)->speed, 13.8889, 1e-4);
    EXPECT_DOUBLE_EQ(speed->sEnd, speed->s);

    /* Mesh grid nU 3, nV 2: value i of line j is u-line i, v-line j. */
    tRoadBumpParam mp = {};
    ASSERT_EQ(RoadGetBump(r, 105, &mp), 0);
    ASSERT_EQ(mp.Mesh.nU, 3);
    ASSERT_EQ(mp.Mesh.nV, 2);
    EXPECT_NEAR(mp.Mesh.z[2 * 2 + 1], 0.05, 1e-7);
    EXPECT_NEAR(mp.Mesh.z[1 * 2 + 0], 0.01, 1e-7);
    roadParamClear(r, OT_BumpMesh, &mp);

    /* Material appearance: a colour name, or four numbers joined by commas. */
    const tRoadMaterial* red = recordOf<tRoadBump>(r, 100)->material;
    ASSERT_NE(red, nullptr);
    EXPECT_FLOAT_EQ(red->Red, 1);
    EXPECT_FLOAT_EQ(red->Green, 0);
    EXPECT_FLOAT_EQ(red->Blue, 0);
    const tRoadMaterial* blue = recordOf<tRoadBump>(r, 101)->material;
    ASSERT_NE(blue, nullptr);
    EXPECT_FLOAT_EQ(blue->Blue, 1);
    EXPECT_FLOAT_EQ(blue->Red, 0);
    EXPECT_FLOAT_EQ(blue->Alpha, 0.5f);

    /* Bridge choice words: "Standard" 1, then Type1 and Type2. */
    const auto* bridge = recordOf<tRoadSimpleObj>(r, 300);
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->Bridge.opt1, 1);
    EXPECT_EQ(bridge->Bridge.opt2, 1);
    EXPECT_EQ(bridge->Bridge.opt3, 2);
    EXPECT_EQ(recordOf<tRoadSimpleObj>(r, 301)->Tunnel.opt1, 0);

    /* The user marker's values are the rest of its value. */
    tRoadParTxtRec um(OT_MarkerUser);
    ASSERT_EQ(roadGetObjectParTxt(r, 207, OT_MarkerUser, um.get()), 0);
    EXPECT_STREQ(um.text(9), "2.5 abc");
}

TEST_F(ObjSec, MaterialValueNeedsTwelveTokens)
{
    RoadPtr road = read(objSecRoadBody());
    InfoPtr info(InfoCreate());
    const std::string k = "RL.2.Bump.0";
    struct Case {
        const char* Value;
        bool Kept;
    } cases[] = {
        {"blue 0 0 0 0 0 0 1 1 0 0", true},      /* eleven tokens */
        {"blue 0 0 0 - 0 0 1 1 0 0 0", true},    /* a "-" */
        {"", true},
        {"blue 0 0 0 0 0 0 1 1 0 0 0 extra", false},   /* a thirteenth token is ignored */
    };
    for (const Case& c : cases) {
        RoadSetObjectTag(road.get(), 100, "x");   /* keeps the message list moving */
        const int before = road->nMsgs;
        tRoadMaterialParTxt red = {};
        for (int i = 0; i < ROAD_MATERIAL_PARTXT_N; ++i)
            red.Texts[i] = strdup(i == 0 ? "red" : "0");
        roadSetMaterialParTxt(road.get(), 100, 0, &red);
        roadMaterialParTxtClear(&red);
        InfoSetString(info.get(), (k + ".Material.0").c_str(), c.Value);
        roadReadMaterial(road.get(), info.get(), 100, k.c_str(), 0);
        const tRoadMaterial* m = recordOf<tRoadBump>(road.get(), 100)->material;
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Red == 1 && m->Blue == 0, c.Kept) << c.Value;
        const std::vector<std::string> msgs = roadtest::msgsSince(road.get(), before);
        const bool warned = !msgs.empty() &&
                            msgs.back() == "Reading '" + k + ".Material.0' - invalid parameters ignored";
        EXPECT_EQ(warned, c.Kept) << c.Value;
    }
}

TEST_F(ObjSec, SectionsBelowTheirReferenceLineAndIdKeys)
{
    /* Reference lines 3 and 7: RL.7 is read for line 7, RL.5 names no line and is never read. */
    const std::string body =
        "MaxUsedObjId = 999\n"
        "Link.0.ID = 1\nLink.0.Junctions = -1 -1 -1 -1\nLink.0.Node0 = 0 0 0 0\n"
        "Link.0.RL.ID = 3\nLink.0.Seg.0.ID = 4\nLink.0.Seg.0.Type = Straight\n"
        "Link.0.Seg.0.Param = 100 0 0 0 0 0 0 0\n"
        "Link.1.ID = 5\nLink.1.Junctions = -1 -1 -1 -1\nLink.1.Node0 = 0 50 0 0\n"
        "Link.1.RL.ID = 7\nLink.1.Seg.0.ID = 8\nLink.1.Seg.0.Type = Straight\n"
        "Link.1.Seg.0.Param = 100 0 0 0 0 0 0 0\n"
        "RL.7.Bump.0.Type = Friction\nRL.7.Bump.0.ID = 20\n"
        "RL.7.Bump.0.Param = 10 0 20 0 0 0 0 0.5 0 3\n"
        "RL.5.Bump.0.Type = Friction\nRL.5.Bump.0.ID = 21\n"
        "RL.5.Bump.0.Param = 10 0 20 0 0 0 0 0.5 0 3\n";
    RoadPtr road = read(body);
    const auto* b = recordOf<tRoadBump>(road.get(), 20);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parentId, 7);
    EXPECT_EQ(RoadGetObjectType(road.get(), 21), -1);
    EXPECT_EQ(countType(road.get(), OT_BumpFriction), 1);

    /* ID: wanted id and reference object; -1 or nothing the parent; no number automatic. */
    const std::string ids =
        "RL.2.Bump.0.Type = Friction\nRL.2.Bump.0.ID = 42 17\n"
        "RL.2.Bump.0.Param = 10 0 20 0 0 0 0 0.5 0 3\n"
        "RL.2.Bump.1.Type = Friction\nRL.2.Bump.1.ID = 43 -1\n"
        "RL.2.Bump.1.Param = 30 0 40 0 0 0 0 0.5 0 3\n"
        "RL.2.Bump.2.Type = Friction\nRL.2.Bump.2.ID = none\n"
        "RL.2.Bump.2.Param = 50 0 60 0 0 0 0 0.5 0 3\n";
    RoadPtr r2 = read(shortNetwork() + ids);
    ASSERT_NE(recordOf<tRoadBump>(r2.get(), 42), nullptr);
    EXPECT_EQ(recordOf<tRoadBump>(r2.get(), 42)->dependsOnId, 17);
    ASSERT_NE(recordOf<tRoadBump>(r2.get(), 43), nullptr);
    EXPECT_EQ(recordOf<tRoadBump>(r2.get(), 43)->dependsOnId, -1);
    EXPECT_EQ(countType(r2.get(), OT_BumpFriction), 3);
    /* Written back, the bump on the lane names it as second number. */
    const RoundTrip rt = roundTrip(r2.get(), roadDir_.string());
    EXPECT_NE(rt.First.find("RL.2.Bump.0.ID = 42 17"), std::string::npos);
    EXPECT_NE(rt.First.find("RL.2.Bump.1.ID = 43 2"), std::string::npos);
    EXPECT_EQ(withoutCreator(rt.First), withoutCreator(rt.Second));
}

TEST_F(ObjSec, IncompleteSectionsAreSkippedOrEndTheirList)
{
    struct Case {
        const char* Name;
        std::string Sections;
        int Type;
        int Expected;
    };
    const Case cases[] = {
        {"wave of 14 tokens makes nothing",
         "RL.2.Bump.0.Type = Wave\nRL.2.Bump.0.Param = 50 0 60 0 0 0 0.9 0 0.05 3 2 0.5 0.5 1\n",
         OT_BumpWave, 0},
        {"wave of 15 tokens",
         "RL.2.Bump.0.Type = Wave\nRL.2.Bump.0.Param = 50 0 60 0 0 0 0.9 0 0.05 3 2 0.5 0.5 1 1\n",
         OT_BumpWave, 1},
        {"a gap ends the bumps",
         "RL.2.Bump.0.Type = Friction\nRL.2.Bump.0.Param = 10 0 20 0 0 0 0 0.5 0 3\n"
         "RL.2.Bump.2.Type = Friction\nRL.2.Bump.2.Param = 30 0 40 0 0 0 0 0.5 0 3\n",
         OT_BumpFriction, 1},
        {"unknown word: no bump, the next is read",
         "RL.2.Bump.0.Type = Hill\nRL.2.Bump.0.Param = 10 0 20 0 0 0 0 0.5 0 3\n"
         "RL.2.Bump.0.Tag = Lost\n"
         "RL.2.Bump.1.Type = Friction\nRL.2.Bump.1.Param = 30 0 40 0 0 0 0 0.5 0 3\n",
         OT_BumpFriction, 1},
        {"profile without table is not made",
         "RL.2.Bump.0.Type = LatProfile\nRL.2.Bump.0.Param = 70 0 80 0 0 1 0 2 0 2 0 0\n",
         OT_BumpLatProfile, 0},
        {"mesh grid count below 1",
         "RL.2.Bump.0.Type = Mesh\nRL.2.Bump.0.Param = 90 0 0 0 0 0.7 0 0 2\n",
         OT_BumpMesh, 0},
        {"mesh grid with a short elevation table",
         "RL.2.Bump.0.Type = Mesh\nRL.2.Bump.0.Param = 90 0 0 0 0 0.7 0 3 2\n"
         "RL.2.Bump.0.DeltaU:\n\t0 1 1 1\nRL.2.Bump.0.DeltaV:\n\t-1 1 1\n"
         "RL.2.Bump.0.Elevation:\n\t0 0.01 0.02\n",
         OT_BumpMesh, 0},
        {"an incomplete bridge ends the bridges",
         "RL.2.RoadBridge.0 = 200 0 220 0 1 2 2 0 0 Standard grey\n"
         "RL.2.RoadBridge.1 = 300 0 320 0 1 2 2 0 0 Standard\n"
         "RL.2.RoadBridge.2 = 400 0 420 0 1 2 2 0 0 Standard grey\n",
         OT_Bridge, 1},
        {"guide posts after an incomplete one are read",
         "RL.2.GuidePost.0 = 0 0 100 0 5 0 50\nRL.2.GuidePost.1 = 0 0 100 0 5 0\n"
         "RL.2.GuidePost.2 = 0 0 100 0 -5 0 50\n",
         OT_GuidePost, 2},
        {"a command marker without text",
         "RL.2.Marker.0.Type = DrivManCmd\nRL.2.Marker.0.Param = 150 0 1\n",
         OT_MarkerDrivManCmd, 1},
    };
    for (const Case& c : cases) {
        RoadPtr road = read(shortNetwork() + c.Sections);
        EXPECT_EQ(countType(road.get(), c.Type), c.Expected) << c.Name;
        EXPECT_FALSE(roadtest::hasMsgPart(road.get(), "Lost")) << c.Name;
    }
}

TEST_F(ObjSec, MarkerWithMissingTokenWarnsWithColon)
{
    RoadPtr road = read(shortNetwork() +
                        "RL.2.Marker.0.Type = DrvSpeed\nRL.2.Marker.0.Param = 100 0 1 50\n"
                        "RL.2.Marker.1.Type = DrvPylon\nRL.2.Marker.1.Param = 120 0 1 0 - 2\n"
                        "RL.2.Marker.2.Type = DrvSpeed\n");
    EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "Reading 'RL.2.Marker.0.Param' - invalid parameters: ignored"));
    EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "Reading 'RL.2.Marker.1.Param' - invalid parameters: ignored"));
    EXPECT_FALSE(roadtest::hasMsgPart(road.get(), "RL.2.Marker.2"));
    EXPECT_EQ(countType(road.get(), OT_MarkerDrvSpeed), 0);
}

TEST_F(ObjSec, OlderMarkerFormsOfAn80File)
{
    /* Older orders: references and t of both ends, one token read and dropped. */
    const std::string sections =
        "RL.2.Marker.0.Type = Wind\nRL.2.Marker.0.ID = 50\n"
        "RL.2.Marker.0.Param = 130 0 140 0 x 1 10 90 ms\nRL.2.Marker.0.Tag = Gust\n"
        "RL.2.Marker.1.Type = Pylon\nRL.2.Marker.1.Param = 120 0 1 0 x 1 2.5\n"
        "RL.2.Marker.2.Type = Trigger\nRL.2.Marker.2.Param = 140 0 1 3 4\n"
        "RL.2.Marker.3.Type = DrvSpeed\nRL.2.Marker.3.Param = 100 0 110 0 0 0 x 1 50 kmh\n"
        "RL.2.Marker.4.Type = Bridge\nRL.2.Marker.4.ID = 60\n"
        "RL.2.Marker.4.Param = 200 0 220 0 1 2 2 0 0 Standard grey\n"
        "RL.2.Marker.4.Param.Tag = OldBridge\n";
    RoadPtr road = read(shortNetwork() + sections, "8.0");
    tRoad* r = road.get();
    /* Both wind directions, each with the end marker the 8.0 update puts behind a range. */
    ASSERT_EQ(countType(r, OT_MarkerEnvWind), 4);
    const auto* first = recordOf<tRoadMarker>(r, 50);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->dirValid, 1);
    EXPECT_STREQ(RoadGetObjectTag(r, 50), "Gust");
    int other = -1;
    for (int id = 0; id <= roadGetHighestObjId(r); ++id) {
        const char* tag = RoadGetObjectTag(r, id);
        if (id != 50 && RoadGetObjectType(r, id) == OT_MarkerEnvWind && tag != nullptr &&
            strcmp(tag, "Gust") == 0)
            other = id;
    }
    ASSERT_GE(other, 0);
    EXPECT_EQ(recordOf<tRoadMarker>(r, other)->dirValid, -1);
    const auto* speed = [&]() -> const tRoadMarker* {
        for (int id = 0; id <= roadGetHighestObjId(r); ++id) {
            if (RoadGetObjectType(r, id) == OT_MarkerDrvSpeed)
                return recordOf<tRoadMarker>(r, id);
        }
        return nullptr;
    }();
    ASSERT_NE(speed, nullptr);
    /* The range [100, 110] acts from 100 on; an end marker stands at 110. */
    EXPECT_DOUBLE_EQ(speed->sEnd, 100);
    EXPECT_EQ(countType(r, OT_MarkerDrvSpeed), 2);
    /* The older bridge marker is a bridge with the marker's id, and no marker. */
    EXPECT_EQ(RoadGetObjectType(r, 60), OT_Bridge);
    EXPECT_STREQ(RoadGetObjectTag(r, 60), "OldBridge");

    const RoundTrip rt = roundTrip(r, roadDir_.string());
    EXPECT_EQ(countIn(rt.First, ".Type = EnvWind"), 4);
    EXPECT_EQ(countIn(rt.First, ".Type = DrvPylon"), 1);
    EXPECT_EQ(countIn(rt.First, ".Type = DrivManTrigger"), 1);
    EXPECT_EQ(withoutCreator(rt.First), withoutCreator(rt.Second));
}

int geoBoxCalls = 0;
int fakeGeoBox(const char* /*file*/, double mn[3], double mx[3], int* value)
{
    ++geoBoxCalls;
    for (int i = 0; i < 3; ++i) {
        mn[i] = -2.0 - i;
        mx[i] = 2.0 + i;
    }
    *value = 0;
    return 0;
}

TEST_F(ObjSec, GeometryBoxFromKeyOrFromFile)
{
    RoadGetObjectBB = fakeGeoBox;
    geoBoxCalls = 0;
    const std::string geo = "RL.2.GeoObject.0 = 300 0 300 0 5 0 0 0 0 0 0 1 1 1 0 Post.obj\n"
                            "RL.2.GeoObject.0.ID = 50\n"
                            "RL.2.GeoObject.1 = 310 0 310 0 5 0 0 0 0 0 0 1 1 1 0 Post.obj\n"
                            "RL.2.GeoObject.1.ID = 51\n"
                            "RL.2.GeoObject.1.SensorBBox = 1 -1 1 -1 1 0\n"
                            "RL.2.GeoObject.2 = 320 0 320 0 5 0 0 0 0 0 0 1 1 1 0 Post.obj\n"
                            "RL.2.GeoObject.2.ID = 52\n"
                            "RL.2.GeoObject.2.SensorBBox = 1 -1 1 -1 1 0 2\n";
    RoadPtr road = read(shortNetwork() + geo);
    /* Missing and incomplete boxes come from the file; a complete one does not ask. */
    EXPECT_GE(geoBoxCalls, 2);
    tRoadParTxtRec rec(OT_Geometry);
    ASSERT_EQ(roadGetObjectParTxt(road.get(), 50, OT_Geometry, rec.get()), 0);
    EXPECT_STREQ(rec.text(12), "1");
    EXPECT_STREQ(rec.text(13), "-2");
    EXPECT_STREQ(rec.text(18), "4");
    tRoadParTxtRec given(OT_Geometry);
    ASSERT_EQ(roadGetObjectParTxt(road.get(), 52, OT_Geometry, given.get()), 0);
    EXPECT_STREQ(given.text(18), "2");
    RoadHooksReset();
}

TEST_F(ObjSec, OlderFilesPaintingsAndProfiles)
{
    const std::string sections =
        "RL.2.RoadPainting.0 = 310 0 2 0 3 1 30 arrow.png\nRL.2.RoadPainting.0.ID = 50\n"
        "RL.2.Bump.0.Type = LatProfile\nRL.2.Bump.0.ID = 51\n"
        "RL.2.Bump.0.Param = 70 0 80 0 0 2 0 2 0 2 0 0\n"
        "RL.2.Bump.0.Material = asphalt.png\n"
        "RL.2.Bump.0.Profile:\n\t0 0\n\t1 0.05\n";
    RoadPtr road = read(shortNetwork() + sections, "5.1");
    const auto* p = recordOf<tRoadSimpleObj>(road.get(), 50);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->Paint.heading, -30);
    tRoadBumpParam bp = {};
    ASSERT_EQ(RoadGetBump(road.get(), 51, &bp), 0);
    EXPECT_EQ(bp.LatProfile.side, 1);
    const tRoadMaterial* m = recordOf<tRoadBump>(road.get(), 51)->material;
    ASSERT_NE(m, nullptr);   /* older material key; texture length 1.0 without Material.sTex */
    EXPECT_STREQ(m->Text, "asphalt.png");
    EXPECT_FLOAT_EQ(m->SizeU, 1.0f);
    EXPECT_EQ(bp.LatProfile.interp, 1);
    roadParamClear(road.get(), OT_BumpLatProfile, &bp);
}

TEST_F(ObjSec, SectionsBelowOtherParentKeysAreRead)
{
    /* A road file's reader probes only the sections of the keys that hold some: the sections
     * below a link, a segment and a lane are read, alone and together, and a marker below a
     * lane is not (no reader looks for one there). */
    struct Case {
        const char* Parent;
        int Markers;
    };
    const Case cases[] = {{"Link.0", 1}, {"Link.0.Seg.0", 1}, {"Link.0.LaneSection.0.LaneR.0", 0}};
    std::string all;
    int id = 100;
    for (const Case& c : cases) {
        const std::string P = c.Parent;
        std::string one = P + ".Bump.0.Type = Friction\n" + P + ".Bump.0.ID = " + std::to_string(id++) +
                          "\n" + P + ".Bump.0.Param = 10 0 20 0 0 0 0 0.5 0 3\n";
        one += P + ".Marker.0.ID = " + std::to_string(id++) + "\n" + P + ".Marker.0.Type = DrvSpeed\n" + P +
               ".Marker.0.Param = 100 0 1 50 kmh\n";
        one += P + ".GuidePost.0 = 0 0 100 0 5 0 50\n" + P + ".GuidePost.0.ID = " + std::to_string(id++) + "\n";
        one += P + ".Mount.0.ID = " + std::to_string(id++) + "\n" + P + ".Mount.0 = 100 0 -6 0 3 6 0 0 0 5 0\n";
        SCOPED_TRACE(P);
        RoadPtr road = read(objSecNetwork() + one);
        EXPECT_EQ(countType(road.get(), OT_BumpFriction), 1);
        EXPECT_EQ(countType(road.get(), OT_MarkerDrvSpeed), c.Markers);
        EXPECT_EQ(countType(road.get(), OT_GuidePost), 1);
        EXPECT_EQ(countType(road.get(), OT_Mount), 1);
        all += one;
    }
    RoadPtr road = read(objSecNetwork() + all);
    EXPECT_EQ(countType(road.get(), OT_BumpFriction), 3);
    EXPECT_EQ(countType(road.get(), OT_MarkerDrvSpeed), 2);
    EXPECT_EQ(countType(road.get(), OT_GuidePost), 3);
    EXPECT_EQ(countType(road.get(), OT_Mount), 3);
}

/* A road file's text as the road keys of a test run: "Road." before every key but the routes'
 * (which carry no prefix there). */
std::string asTestRun(const std::string& body)
{
    std::istringstream in(body);
    std::string line, out = "FileIdent = Kestrion-TestRun 1.0\n";
    while (std::getline(in, line)) {
        const bool bare = line.empty() || line[0] == '\t' || line[0] == '#' ||
                          line.rfind("Route.", 0) == 0;
        out += (bare ? "" : "Road.") + line + "\n";
    }
    return out;
}

/* The road a parameter set holds, written, with every object's tag (the writer leaves some
 * out) and what reading it logged. The driving side is written only for a road read from a
 * file of its own: left out. */
std::string readAndWrite(const std::string& text, const std::string& dir)
{
    LogCapture log;
    InfoPtr info = infoFrom(text);
    RoadPtr road(RoadNew());
    EXPECT_EQ(RoadReadInfo(road.get(), info.get()), 0);
    const std::string file = dir + "/written.rd";
    EXPECT_EQ(RoadWriteFile(road.get(), file.c_str(), nullptr), 0);
    std::istringstream in(withoutCreator(fileText(file)));
    std::string line, out;
    while (std::getline(in, line))
        out += line.rfind("PathMode", 0) == 0 ? "" : line + "\n";
    for (int id = 0; id <= roadGetHighestObjId(road.get()); ++id) {
        const char* tag = RoadGetObjectTag(road.get(), id);
        if (tag != nullptr && tag[0] != '\0')
            out += "tag " + std::to_string(id) + " " + tag + "\n";
    }
    return out + log.all();
}

TEST_F(ObjSec, ARoadFileReadsAsTheSameKeysInATestRun)
{
    /* A plain road file's reader looks up the optional keys (tags, options, materials,
     * offsets, profiles, widths, ...) only below the keys that hold them; a road in a test run
     * looks up every one. Both give the same road, with every optional key in its place. */
    const std::string optional =
        "Link.0.Tag = LinkTag\n"
        "Link.0.Movie = 0.5 1 0.02 1.5 1.5 1 1\n"
        "Link.0.Friction = 0.8\n"
        "Link.0.Material.0 = blue 0 0 0 0 0 0 1 1 0 0 0\n"
        "Link.0.Seg.0.Tag = SegTag\n"
        "Link.0.LaneSection.0.Tag = SectionTag\n"
        "Link.0.LaneSection.0.LaneL.0.Tag = LaneTag\n"
        "Link.0.LaneSection.0.LaneL.0.Material.0 = tex.png 1 1 2 2 0 0 0.5 0.25 1 2 30\n"
        "Link.0.LaneSection.0.LaneR.0.Width:\n"
        "\t15 -1 50 0 0 4 -999 -999 -999\n"
        "Link.0.LaneSection.0.LateralCenterLineOffset.ID = 22\n"
        "Link.0.LaneSection.0.LateralCenterLineOffset:\n"
        "\t23 -1 10 0 0 -0.5 -999 -999 -999\n"
        "Link.0.LateralCenterLineOffset.ID = 30\n"
        "Link.0.LateralCenterLineOffset:\n"
        "\t31 -1 0 0 1 0.5 -999 -999 -999\n"
        "Link.0.ElevationProfile.ID = 40\n"
        "Link.0.ElevationProfile.Tag = ElevTag\n"
        "Link.0.ElevationProfile.Params = 0 0.5\n"
        "Link.0.ElevationProfile:\n"
        "\t41 -1 0 0 0 0 0\n"
        "\t42 -1 100 0 0 5 0.05\n"
        "Link.0.SlopeProfile.Tag = SlopeTag\n"
        "RL.2.Mount.0.ID = 60 2\n"
        "RL.2.Mount.0 = 100 0 -6 0 1 6 0 0 0 5 0\n"
        "RL.2.Mount.0.Options = mount options\n"
        "RL.2.Mount.0.Tag = MountTag\n"
        "RL.2.Mount.0.0.ID = 63\n"
        "RL.2.Mount.0.0 = 0 5.5 -1 0 0 0 0 0 1 0 Limit Default 50 0.6 0.6 0 - - \"\" 0 0 0 - - "
        "\"\" 0 0 0\n"
        "RL.2.Mount.0.0.Size = 0.6 0.6\n"
        "RL.2.Mount.0.0.Options = glare 1\n"
        "RL.2.Mount.0.0.Tag = limit50\n";
    const std::string body = "FileIdent = ZORRoad 9.0\n" + objSecRoadBody(optional);
    const std::string plain = readAndWrite(body, dir_.string());
    EXPECT_EQ(plain, readAndWrite(asTestRun(body), dir_.string()));
    for (const char* key : {"Link.0.Tag = LinkTag", "Link.0.Movie = ", "Link.0.Friction = 0.8",
                            "Link.0.Material.0 = blue", "tag 3 SegTag",
                            "LaneSection.0.Tag = SectionTag", "LaneL.0.Tag = LaneTag",
                            "LaneL.0.Material.0 = tex.png", "LaneR.0.Width:",
                            "LaneSection.0.LateralCenterLineOffset:",
                            "Link.0.LateralCenterLineOffset:", "tag 40 ElevTag", " SlopeTag\n",
                            "Mount.0.Tag = MountTag", "Mount.0.0.Options = glare 1",
                            "Mount.0.0.Tag = limit50", "Bump.0.Options = beam options",
                            "Marker.7.Options = user options", "TreeStrip.0.Tag = TreeTag"})
        EXPECT_NE(plain.find(key), std::string::npos) << key;

    /* The demo project's roads. */
    const std::filesystem::path demo =
        std::filesystem::path(KS_TEST_DATA_DIR "/../../../../examples/demo/Data/Road")
            .lexically_normal();
    for (const auto& f : std::filesystem::directory_iterator(demo)) {
        std::string text = fileText(f.path().string());
        text.erase(0, text.find('\n') + 1);   /* the identity line infoFrom puts back */
        EXPECT_EQ(readAndWrite(text, dir_.string()), readAndWrite(asTestRun(text), dir_.string()))
            << f.path();
    }
}

} // namespace

/* What the pass over a file's key names answers: every list and recorded name a parent holds
 * is found (an answer "absent" for one held would lose its objects), names and lists it does not
 * hold are mostly left out, and names that are not recorded are always looked up. */
TEST(RoadKeyParents, HeldListsAndNamesAreFoundAbsentOnesLeftOut)
{
    const InfoPtr info = infoFrom("Link.0.ID = 0\n"
                                  "Link.0.Seg.0.Type = Straight\n"
                                  "Link.0.LaneSection.0.LaneL.0 = 0 3.5\n"
                                  "Link.0.LaneSection.0.LaneL.0.Tag = kerb\n"
                                  "Link.0.Friction = 0.9\n"
                                  "RL.1.RoadMarking.0 = 0\n"
                                  "RL.1.Mount.0 = 100\n"
                                  "RL.1.Mount.0.0 = 0\n"
                                  "RL.1.Marker.0.Options = x\n"
                                  "Link.0.CamberProfile.ID = 7\n");
    RoadPtr road(RoadNew());
    /* Without the pass every question answers "may hold". */
    EXPECT_TRUE(tRoadKeyNames(road.get(), "RL.1").mayHoldList("TreeStrip"));
    EXPECT_TRUE(tRoadKeyNames(road.get(), "Link.0").mayHold("Tag"));

    tRoadKeyParentsScope scope;
    scope.Fill(road.get(), info.get());
    struct Case {
        const char* Parent;
        const char* Word;
        bool List;   /* a list word, else a name directly below */
        bool Want;
    };
    const Case cases[] = {
        {"Link.0", "Seg", true, true},
        {"Link.0", "LaneSection", true, true},
        {"Link.0.LaneSection.0", "LaneL", true, true},
        {"RL.1", "RoadMarking", true, true},
        {"RL.1", "Mount", true, true},
        {"RL.1", "Marker", true, true},
        {"RL.1.Mount", "0", true, true},
        /* Words whose single bit was that of a held list on every link. */
        {"RL.1", "TreeStrip", true, false},
        {"Link.0", "RoadTunnel", true, false},
        {"Link.0.LaneSection.0", "LaneR", true, false},
        {"Link.0.LaneSection.0.LaneL.0", "Tag", false, true},
        {"Link.0", "Friction", false, true},
        {"RL.1.Marker.0", "Options", false, true},
        {"Link.0", "Tag", false, false},
        /* Keys below a recorded name count for it. */
        {"Link.0", "CamberProfile", false, true},
        {"Link.0", "SlopeProfile", false, false},
        /* A name and a list word no key of the file has. */
        {"Link.0", "HRV", false, false},
        {"RL.1", "Bump", true, false},
        {"RL.1.Mount.0", "Options", false, false},
        /* Not recorded: always looked up. */
        {"Link.0", "ID", false, true},
        {"Link.9", "Type", false, true},
    };
    for (const Case& c : cases) {
        const tRoadKeyNames names(road.get(), c.Parent);
        EXPECT_EQ(c.List ? names.mayHoldList(c.Word) : names.mayHold(c.Word), c.Want)
            << c.Parent << ' ' << c.Word;
        EXPECT_EQ(c.List ? roadKeyMayHoldList(road.get(), c.Parent, c.Word)
                         : roadKeyMayHold(road.get(), c.Parent, c.Word),
                  c.Want)
            << c.Parent << ' ' << c.Word << " alone";
    }
    EXPECT_FALSE(roadReadMayHold(road.get(), "Link.1", "Seg"));   /* a parent with no lists */
    scope.Close();
    EXPECT_TRUE(tRoadKeyNames(road.get(), "RL.1").mayHoldList("TreeStrip"));
}

/* The elements of a parent's lists stop at the highest number any of them has (gaps and other
 * lists of the parent included, a number too long for an int still counted); past it a list's
 * end is not looked up. */
TEST(RoadKeyParents, ElementsPastTheHighestAreLeftOut)
{
    const InfoPtr info = infoFrom("Link.0.Seg.0.ID = 0\n"
                                  "Link.0.Seg.2.Type = Straight\n"
                                  "Link.0.LaneSection.0.Start = 0\n"
                                  "RL.1.Mount.0.0.ID = 3\n"
                                  "RL.1.Bump.99999999999.ID = 4\n"
                                  "RL.2.Marker.07 = x\n"
                                  "RL.2.Marker.1x.ID = 5\n");
    RoadPtr road(RoadNew());
    EXPECT_TRUE(tRoadKeyNames(road.get(), "Link.0").mayHoldElement(1 << 30));
    tRoadKeyParentsScope scope;
    scope.Fill(road.get(), info.get());
    const struct {
        const char* Parent;
        int K;
        bool Want;
    } cases[] = {
        {"Link.0", 2, true},  {"Link.0", 3, false}, {"Link.0.LaneSection.0", 0, false},
        {"RL.1.Mount", 0, true}, {"RL.1.Mount", 1, false}, {"RL.1", 2147483647, true},
        {"RL.2", 7, true},    {"RL.2", 8, false},   {"RL.3", 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tRoadKeyNames(road.get(), c.Parent).mayHoldElement(c.K), c.Want)
            << c.Parent << ' ' << c.K;
}

/* A file with more parents than the look-ups try next to the one found last: every parent's
 * lists are found whether the readers ask in the file's order, backwards or at random, and a
 * parent the file does not hold has none (those passing the filter are settled by the index). */
TEST(RoadKeyParents, ManyParentsAskedInAnyOrder)
{
    constexpr int N = 3000;
    std::string text;
    for (int i = 0; i < N; ++i) {
        const std::string L = "Link." + std::to_string(i);
        text += L + ".Seg.0.ID = 1\n" + L + ".LaneSection.0.LaneL.0 = 0\n";
        text += "RL." + std::to_string(i) + ".Mount.0 = 1\n";
    }
    const InfoPtr info = infoFrom(text);
    RoadPtr road(RoadNew());
    tRoadKeyParentsScope scope;
    scope.Fill(road.get(), info.get());
    std::vector<int> order(N);
    for (int i = 0; i < N; ++i)
        order[i] = i;
    std::mt19937 rng(11);
    for (int round = 0; round < 3; ++round) {
        if (round == 1)
            std::reverse(order.begin(), order.end());
        if (round == 2)
            std::shuffle(order.begin(), order.end(), rng);
        for (const int i : order) {
            const std::string L = "Link." + std::to_string(i);
            const tRoadKeyNames link(road.get(), L);
            EXPECT_TRUE(link.mayHoldList("Seg") && link.mayHoldList("LaneSection")) << L;
            EXPECT_TRUE(tRoadKeyNames(road.get(), L + ".LaneSection.0").mayHoldList("LaneL")) << L;
            EXPECT_TRUE(tRoadKeyNames(road.get(), "RL." + std::to_string(i)).mayHoldList("Mount"));
            EXPECT_FALSE(tRoadKeyNames(road.get(), L + ".Seg.0").mayHoldAnyList()) << L;
            EXPECT_FALSE(tRoadKeyNames(road.get(), "Link.x" + std::to_string(i)).mayHoldAnyList());
        }
    }
}

namespace {

/* The key-parents table of the names in rounds of shuffled orders: every list the names show (a
 * part after the first followed by a number) is found, and with elements also that number. */
void expectListsInAnyOrder(const std::vector<std::string>& names, unsigned seed, int rounds, bool elements)
{
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::mt19937 rng(seed);
    for (int round = 0; round < rounds; ++round) {
        std::string text;
        for (size_t i : order)
            text += names[i] + " = 1\n";
        const InfoPtr info = infoFrom(text);
        RoadPtr road(RoadNew());
        tRoadKeyParentsScope scope;
        scope.Fill(road.get(), info.get());
        for (const std::string& n : names) {
            size_t from = n.find('.');
            while (from != std::string::npos) {
                const size_t dot = n.find('.', from + 1);
                if (dot == std::string::npos)
                    break;
                if (dot + 1 < n.size() && isdigit(static_cast<unsigned char>(n[dot + 1])) != 0) {
                    const std::string parent = n.substr(0, from);
                    const std::string word = n.substr(from + 1, dot - from - 1);
                    const tRoadKeyNames held(road.get(), parent);
                    EXPECT_TRUE(held.mayHoldList(word)) << parent << ' ' << word << " in round " << round;
                    if (elements) {
                        EXPECT_TRUE(held.mayHoldElement(atoi(n.c_str() + dot + 1)))
                            << parent << ' ' << word << " in round " << round;
                    }
                }
                from = dot;
            }
        }
        std::shuffle(order.begin(), order.end(), rng);
    }
}

} // namespace

/* Every list a file holds is found whatever the order of its keys: a key that starts as the
 * one before it (its sibling, its child, a key named as the one before's parent) shares that
 * one's lists only up to where the two differ. */
TEST(RoadKeyParents, EveryHeldListIsFoundInAnyOrderOfTheKeys)
{
    const std::vector<std::string> names = {
        "Link.5.Seg", "Link.5.Seg.0.ID", "Link.5.Seg.0.Type", "Link.5.Seg.1", "Link.5.Segx.2",
        "RL.1.Mount.0", "RL.1.Mount.0.0", "RL.1.Mount.0.0.Size", "RL.1.Mount.0.1.ID",
        "RL.1.Mount.1.ID", "RL.1.Marker", "RL.1.Marker.0.Type", "RL.12.Bump.0", "RL.1",
        "A.B.3", "A.B.3.C.4.D.5", "A.B.3.C", "A.Bx.3", "x.7", "Tag", "Link.6.Seg.Type",
        "Link.6.Seg.0.ID", "RL.2.Mount.Tag", "RL.2.Mount.0.ID"};
    expectListsInAnyOrder(names, 7, 200, false);
}

/* Names far deeper than usual (more dots than the pass remembers of the name before) and names
 * that share the name before's text up to the middle of a part ("Mount" and "Mountain", "RL.1"
 * and "RL.12"): every list and the highest element of each are still found. */
TEST(RoadKeyParents, DeepNamesAndNamesSharingPartOfAPart)
{
    std::string deep = "D";
    for (int i = 0; i < 50; ++i)
        deep += ".P" + std::to_string(i) + "." + std::to_string(i % 7);
    std::vector<std::string> names = {deep + ".ID", deep + ".Q.3", deep.substr(0, deep.size() - 1) + "9.Q.5",
                                      deep.substr(0, 200) + "x.4.ID", "RL.1.Mount.0.ID",
                                      "RL.1.Mountain.3.ID", "RL.12.Mount.2", "RL.1.Mount.1",
                                      "RL.1.Mount.1.0.Size", "RL.1.Mount.10.ID"};
    expectListsInAnyOrder(names, 5, 50, true);
}
