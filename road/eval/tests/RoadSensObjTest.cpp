// Scene objects on a built road: kind defaults and normalisation, the add refusals and the
// geometry-object file rule, placement and validity in the builder update, mounts with their
// slots and the mount merge, deleting a mount with its items, records reused by kind, reversal,
// lane-bound markings and barriers when a lane section splits or a lane goes, and traffic-light
// controls.
#include "road/core/roadSensObj.h"

#include "road/core/roadUpd.h"
#include "road/eval/roadMarker.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using roadtest::RoadPtr;

bool hasMsgStart(const tRoad* r, const std::string& text)
{
    for (int i = 0; i < r->nMsgs; ++i)
        if (std::string(r->Msgs[i].Text).rfind(text, 0) == 0)
            return true;
    return false;
}

/* A straight link along +x of `len` m with one 3.5 m lane a side. */
struct SceneRoad {
    RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    roadeval::BuiltLink link;

    explicit SceneRoad(double len = 100)
    {
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, len)};
        link = roadeval::addLink(r, spec);
    }
    void update() { ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0); }
    template <class T>
    T* rec(int id) const
    {
        int type = -1;
        return static_cast<T*>(roadObjGetData(r, id, &type));
    }
    int mount(double s, double t = -5, int kind = 1, double heading = 0, int parent = -1)
    {
        tRoadMountParam p = {};
        p.s = s;
        p.t = t;
        p.height = 3;
        p.heading = heading;
        p.kind = kind;
        p.tRef = 0;
        return RoadAddSensorObject(r, parent < 0 ? link.RefLineId : parent, OT_Mount, &p, -1);
    }
    int sign(int mountId, double height, int direction = 0)
    {
        tRoadTrfSignParam p = {};
        p.type = const_cast<char*>("Speed");
        p.value = const_cast<char*>("50");
        p.width = p.height = 0.6;
        p.slotHeight = height;
        p.direction = direction;
        return RoadAddSensorObject(r, mountId, OT_TrfSign, &p, -1);
    }
    int light(int mountId, double height, int ctrl = -1)
    {
        tRoadTrfLightParam p = {ctrl, 0, 0, 0, height, 0, 0, 0, 0, 0};
        return RoadAddSensorObject(r, mountId, OT_TrfLight, &p, -1);
    }
    int marking(int parent, double s0, double s1, int mode = 0, int n = 0,
                tRoadSensPoint* pts = nullptr)
    {
        tRoadMarkingParam p = {};
        p.sStart = s0;
        p.sEnd = s1;
        p.width = 0.12;
        p.lineType = 1;
        p.mode = mode;
        p.nPoints = n;
        p.points = pts;
        return RoadAddSensorObject(r, parent, OT_RoadMarking, &p, -1);
    }
    int barrier(int parent, double s0, double s1, int kind = 1)
    {
        tRoadTrfBarrierParam p = {};
        p.sStart = s0;
        p.sEnd = s1;
        p.t = -5;
        p.kind = kind;
        return RoadAddSensorObject(r, parent, OT_TrfBarrier, &p, -1);
    }
};

TEST(RoadSensObj, RecordsAreNormalisedWhenTakenOver)
{
    SceneRoad m;
    ASSERT_GE(m.link.ObjId, 0);
    struct MountCase {
        int kind;
        double heading, want;
    } mounts[] = {{1, 200, -160}, {1, -190, 170}, {6, 60, 45}, {9, -100, -45}, {2, 540, 180}};
    for (const auto& c : mounts) {
        const int id = m.mount(10 + c.kind, -5, c.kind, c.heading);
        ASSERT_GE(id, 0);
        tRoadMountParam got = {};
        ASSERT_EQ(RoadGetSensorObject(m.r, id, &got), 0);
        EXPECT_DOUBLE_EQ(got.heading, c.want) << c.kind << " " << c.heading;
    }

    struct BarrierCase {
        int kind;
        double width, height, spacing;
        double wantWidth, wantHeight, wantSpacing;
    } barriers[] = {
        {6, 0, 0, 2, 0, 5, 2},        {2, 0, 0, 0.05, 0.155, 0.75, 3},
        {3, 0, -1, 0.1, 0.155, 1.05, 3}, {5, 0.5, 2, 4, 0.5, 2, 4},
        {4, -1, 0, 0, 0.82, 1.07, 3},
    };
    for (const auto& c : barriers) {
        tRoadTrfBarrierParam p = {};
        p.sStart = 10;
        p.sEnd = 20;
        p.kind = c.kind;
        p.width = c.width;
        p.height = c.height;
        p.spacing = c.spacing;
        const int id = RoadAddSensorObject(m.r, m.link.RefLineId, OT_TrfBarrier, &p, -1);
        ASSERT_GE(id, 0);
        tRoadTrfBarrierParam got = {};
        ASSERT_EQ(RoadGetSensorObject(m.r, id, &got), 0);
        EXPECT_DOUBLE_EQ(got.width, c.wantWidth) << c.kind;
        EXPECT_DOUBLE_EQ(got.height, c.wantHeight) << c.kind;
        EXPECT_DOUBLE_EQ(got.spacing, c.wantSpacing) << c.kind;
        roadParamClear(m.r, OT_TrfBarrier, &got);
    }

    /* Dotted lines take width as dash and gap. */
    tRoadMarkingParam mk = {};
    mk.sStart = 0;
    mk.sEnd = 50;
    mk.width = 0.12;
    mk.patternLength1 = 3;
    mk.patternLength2 = 6;
    mk.lineType = 9;
    const int dotted = RoadAddSensorObject(m.r, m.link.RefLineId, OT_RoadMarking, &mk, -1);
    tRoadMarkingParam got = {};
    ASSERT_EQ(RoadGetSensorObject(m.r, dotted, &got), 0);
    EXPECT_DOUBLE_EQ(got.patternLength1, 0.12);
    EXPECT_DOUBLE_EQ(got.patternLength2, 0.12);
    roadParamClear(m.r, OT_RoadMarking, &got);
    mk.lineType = 13;
    EXPECT_EQ(RoadAddSensorObject(m.r, m.link.RefLineId, OT_RoadMarking, &mk, -1), -1);

    /* A built-in rail material stands for the concrete texture scaled by spacing and height. */
    tRoadTrfBarrierParam jb = {};
    jb.sStart = 0;
    jb.sEnd = 30;
    jb.kind = 4;
    jb.spacing = 2.5;
    jb.railMaterial = const_cast<char*>("DefaultJB1");
    const int jersey = RoadAddSensorObject(m.r, m.link.RefLineId, OT_TrfBarrier, &jb, -1);
    tRoadMaterialParam mat = {};
    ASSERT_EQ(RoadGetObjectMaterial(m.r, jersey, 0, &mat), 0);
    EXPECT_STREQ(mat.Text, "Textures/Infrastructure/Concrete_1.jpg");
    EXPECT_FLOAT_EQ(mat.SizeU, 2.5f);
    EXPECT_FLOAT_EQ(mat.SizeV, 1.07f);
    free(mat.Text);

    /* Sign types are numbered from 0 in order of first use. */
    EXPECT_EQ(RoadGetTrfSignTypeId(m.r, "Speed"), -19);
    m.update();
    const int pole = m.mount(50);
    ASSERT_GE(m.sign(pole, 2), 0);
    EXPECT_EQ(RoadGetTrfSignTypeId(m.r, "Speed"), 0);
    EXPECT_EQ(RoadGetTrfSignTypeId(m.r, "Stop"), -19);
}

TEST(RoadSensObj, SignSlotTakesTheDisplaySizeOfSignAndSupplementarySigns)
{
    const auto saved = RoadGetTrfSignDspList;
    RoadGetTrfSignDspList = [](const char* type, const char*, double, double, float* w,
                               float* h) {
        *w = std::strcmp(type, "Main") == 0 ? 0.6f : 0.8f;
        *h = std::strcmp(type, "Main") == 0 ? 0.6f : 0.3f;
        return 1;
    };
    SceneRoad m;
    m.update();
    const int pole = m.mount(30);
    tRoadTrfSignParam p = {};
    p.type = const_cast<char*>("Main");
    p.suppl1Type = const_cast<char*>("Extra");
    p.suppl2Type = const_cast<char*>("Extra");
    p.slotHeight = 2;
    const int id = RoadAddSensorObject(m.r, pole, OT_TrfSign, &p, -1);
    RoadGetTrfSignDspList = saved;
    ASSERT_GE(id, 0);
    const tRoadMount* mount = m.rec<tRoadMount>(pole);
    ASSERT_EQ(mount->nSlots, 1);
    EXPECT_NEAR(mount->Slots[0].Width, 0.8, 1e-6);
    EXPECT_NEAR(mount->Slots[0].FaceHeight, 0.6 + 2 * (0.02 + 0.3), 1e-6);
}

TEST(RoadSensObj, AddRefusals)
{
    SceneRoad m;
    m.update();
    const int pole = m.mount(20);
    ASSERT_GE(pole, 0);
    struct Case {
        const char* what;
        int parent, type;
        const char* msg;   /* nullptr: none expected */
    } cases[] = {
        {"sign on a reference line", m.link.RefLineId, OT_TrfSign,
         "Adding sensor object - failed to get parent"},
        {"connected list type", m.link.RefLineId, OT_ConTrajList, nullptr},
        {"control type", m.link.RefLineId, OT_Control, nullptr},
        {"beyond the scene types", m.link.RefLineId, 704,
         "Adding sensor object - invalid object type '704'"},
    };
    tRoadTrfSignParam any = {};
    any.type = const_cast<char*>("X");
    for (const auto& c : cases) {
        roadMsgFreeAll(m.r);
        EXPECT_EQ(RoadAddSensorObject(m.r, c.parent, c.type, &any, -1), -1) << c.what;
        if (c.msg != nullptr)
            EXPECT_TRUE(roadtest::hasMsg(m.r, c.msg)) << c.what;
        else
            EXPECT_EQ(m.r->nMsgs, 0) << c.what;
    }

    /* Paintings of old roads need a texture. */
    tRoadPaintingParam paint = {};
    paint.s = 10;
    paint.length = 2;
    m.r->FileVersionMajor = 6;
    roadMsgFreeAll(m.r);
    EXPECT_EQ(RoadAddSensorObject(m.r, m.link.RefLineId, OT_RoadPainting, &paint, -1), -1);
    EXPECT_EQ(m.r->nMsgs, 0);
    paint.texture = const_cast<char*>("arrow.png");
    EXPECT_GE(RoadAddSensorObject(m.r, m.link.RefLineId, OT_RoadPainting, &paint, -1), 0);
    m.r->FileVersionMajor = 9;
}

TEST(RoadSensObj, GeometryObjectsNeedAFile)
{
    SceneRoad m;
    tRoadGeoObjParam p = {};
    p.sStart = 10;
    p.sEnd = 20;
    p.scaleX = p.scaleY = p.scaleZ = 1;
    roadMsgFreeAll(m.r);
    EXPECT_EQ(RoadAddSensorObject(m.r, m.link.RefLineId, OT_Geometry, &p, -1), -1);
    EXPECT_EQ(m.r->nMsgs, 0);
    p.file = const_cast<char*>("");
    EXPECT_EQ(RoadAddSensorObject(m.r, m.link.RefLineId, OT_Geometry, &p, -1), -1);
    EXPECT_TRUE(roadtest::hasMsg(m.r, "Adding/setting geometry object - no geometry object file defined"));

    p.file = const_cast<char*>("house.obj");
    p.scaleX = 2;
    const int id = RoadAddSensorObject(m.r, m.link.RefLineId, OT_Geometry, &p, -1);
    ASSERT_GE(id, 0);
    /* The default bounding-box hook gives (0, -2.5, 0) .. (5, 2.5, 5), scaled per axis. */
    tRoadGeoObjParam got = {};
    ASSERT_EQ(RoadGetSensorObject(m.r, id, &got), 0);
    EXPECT_DOUBLE_EQ(got.SensorBBox[3], 10);
    EXPECT_DOUBLE_EQ(got.SensorBBox[1], -2.5);
    roadParamClear(m.r, OT_Geometry, &got);

    roadMsgFreeAll(m.r);
    p.file = nullptr;
    EXPECT_EQ(roadGeoObjFromParam(m.r, &p, m.rec<tRoadGeoObj>(id)), -19);
    EXPECT_TRUE(roadtest::hasMsg(m.r, "Adding/setting geometry object - no geometry object file defined"));
    EXPECT_STREQ(m.rec<tRoadGeoObj>(id)->P.file, "house.obj");
}

TEST(RoadSensObj, PlacementAndValidity)
{
    SceneRoad m(100);
    const int line = m.link.RefLineId;
    const int shortBarrier = m.barrier(line, 10, 10.0005);
    const int barrier = m.barrier(line, 10, 60);
    tRoadPaintingParam paint = {};
    paint.s = 1;
    paint.length = 4;
    paint.texture = const_cast<char*>("arrow.png");
    const int painting = RoadAddSensorObject(m.r, line, OT_RoadPainting, &paint, -1);
    tRoadSurfaceParam surf = {};
    surf.sStart = 50;
    surf.sEnd = 60;
    surf.heading = 225;
    surf.width1 = 2;
    surf.width2 = 1;
    const int surface = RoadAddSensorObject(m.r, line, OT_RoadSurface, &surf, -1);
    tRoadSensPoint close[] = {{0, 0}, {0.0005, 0}};
    const int polyline = m.marking(line, 5, 50, 1, 2, close);
    ASSERT_GE(shortBarrier, 0);
    ASSERT_GE(polyline, 0);
    m.update();

    EXPECT_TRUE(hasMsgStart(m.r, "Traffic barrier " + std::to_string(shortBarrier) +
                                     " ignored - invalid length 0.000500"));
    EXPECT_TRUE(hasMsgStart(m.r, "Road marking " + std::to_string(polyline) +
                                     " ignored - invalid min. dist between points 0.000499"));
    EXPECT_FALSE(roadObjIsValid(m.r, shortBarrier));
    EXPECT_TRUE(roadObjIsValid(m.r, barrier));
    EXPECT_FALSE(roadObjIsValid(m.r, polyline));

    const auto* pt = m.rec<tRoadSimpleObj>(painting);
    EXPECT_TRUE(roadObjIsValid(m.r, painting));
    EXPECT_DOUBLE_EQ(pt->H.Place.sRange[0], 0);
    EXPECT_DOUBLE_EQ(pt->H.Place.sRange[1], 3);

    const auto* sf = m.rec<tRoadSurface>(surface);
    EXPECT_TRUE(roadObjIsValid(m.r, surface));
    EXPECT_NEAR(sf->H.Place.sRange[0], 42.93, 0.005);
    EXPECT_NEAR(sf->H.Place.sRange[1], 51.41, 0.005);
    EXPECT_NEAR(sf->H.tRange[0], -8.49, 0.005);
    EXPECT_NEAR(sf->H.tRange[1], 0, 1e-9);

    const auto* b = m.rec<tRoadLineObj>(barrier);
    EXPECT_NEAR(b->H.Place.Pos[0], 10, 1e-6);
    EXPECT_NEAR(b->H.Place.Pos[1], -5, 1e-6);
    EXPECT_NEAR(b->EndXYZ[1][0], 60, 1e-6);
}

TEST(RoadSensObj, MountSlotsPlacementAndMerge)
{
    SceneRoad m;
    m.update();
    const int pole = m.mount(40);
    ASSERT_GE(pole, 0);
    const int low = m.sign(pole, 2.0);
    const int high = m.sign(pole, 2.5);
    const int second = m.sign(pole, 2.5);
    const tRoadMount* mount = m.rec<tRoadMount>(pole);
    ASSERT_EQ(mount->nSlots, 3);
    EXPECT_EQ(mount->Slots[0].Item->ObjId, high);
    EXPECT_EQ(mount->Slots[1].Item->ObjId, second);
    EXPECT_EQ(mount->Slots[2].Item->ObjId, low);
    int* ids = nullptr;
    ASSERT_EQ(RoadGetMountSignIds(m.r, pole, &ids), 3);
    EXPECT_EQ(ids[2], low);
    free(ids);
    ids = reinterpret_cast<int*>(&ids);
    EXPECT_EQ(RoadGetMountLightIds(m.r, pole, &ids), 0);
    EXPECT_EQ(ids, nullptr);

    m.update();
    /* A pole at (40, -5) facing along the line: a sign of direction -1 faces +x, 0.04 ahead. */
    tRoadTrfSignDesc d = {};
    ASSERT_EQ(RoadGetTrfSignDesc(m.r, low, &d), 0);
    EXPECT_EQ(d.valid, 1);
    EXPECT_NEAR(d.x, 40.04, 1e-6);
    EXPECT_NEAR(d.y, -5, 1e-6);
    EXPECT_NEAR(d.height, 2.0, 1e-6);
    EXPECT_NEAR(d.heading, 0, 1e-6);
    EXPECT_STREQ(d.type, "Speed");
    free(d.type);
    free(d.style);

    /* Turned by -90 degrees the frame's forward axis is -y. */
    const int turned = m.mount(70, -5, 1, -90);
    const int facing = m.sign(turned, 2);
    m.update();
    ASSERT_EQ(RoadGetTrfSignDesc(m.r, facing, &d), 0);
    EXPECT_NEAR(d.heading, 270, 1e-6);
    free(d.type);
    free(d.style);

    /* A second pole of the same kind and place is the existing one, except while reading. */
    EXPECT_EQ(m.mount(40), pole);
    tRoadMountParam same = {};
    same.s = 40;
    same.t = -5;
    same.kind = 1;
    EXPECT_EQ(RoadMountExists(m.r, m.link.ObjId, &same), pole);
    m.r->StateFlags |= ROAD_SF_READING;
    const int another = m.mount(40);
    m.r->StateFlags &= ~unsigned(ROAD_SF_READING);
    EXPECT_GE(another, 0);
    EXPECT_NE(another, pole);

    /* A kind-4 mount with a light stays invalid. */
    const int plate = m.mount(80, -5, 4);
    ASSERT_GE(m.light(plate, 1), 0);
    m.update();
    EXPECT_FALSE(roadObjIsValid(m.r, plate));
}

TEST(RoadSensObj, MountSlotsGrowAndAreOrderedHighestFirstKeepingEqualOnes)
{
    SceneRoad m;
    m.update();
    const int pole = m.mount(40);
    ASSERT_GE(pole, 0);
    /* Seven items: the slots grow past their first blocks, each item keeping its index. */
    const double heights[] = {2.0, 2.5, 2.5, 1.5, 3.0, 2.5, 1.0};
    std::vector<int> ids;
    for (double h : heights)
        ids.push_back(m.sign(pole, h));
    auto* mount = m.rec<tRoadMount>(pole);
    ASSERT_EQ(mount->nSlots, 7);
    const auto order = [&] {
        std::vector<int> out;
        for (int i = 0; i < mount->nSlots; ++i) {
            out.push_back(mount->Slots[i].Item->ObjId);
            EXPECT_EQ(reinterpret_cast<const tRoadMountItem*>(mount->Slots[i].Item)->Slot, i);
        }
        return out;
    };
    EXPECT_EQ(order(), (std::vector<int>{ids[4], ids[1], ids[2], ids[5], ids[0], ids[3], ids[6]}));

    /* Heights changed in place are sorted again by the update; equal ones keep their order. */
    mount->Slots[6].Height = 2.5;   /* ids[6] */
    mount->Slots[0].Height = 0.5;   /* ids[4] */
    ASSERT_EQ(roadMountUpdate(m.r, mount), 0);
    EXPECT_EQ(order(), (std::vector<int>{ids[1], ids[2], ids[5], ids[6], ids[0], ids[3], ids[4]}));
}

TEST(RoadSensObj, GantryOnTheLeftTurnsItsItems)
{
    SceneRoad m;
    m.update();
    tRoadMountParam p = {};
    p.s = 50;
    p.t = 5;
    p.tRef = 1;
    p.kind = 6;
    p.height = 6;
    p.armLength = 8;
    const int gantry = RoadAddSensorObject(m.r, m.link.RefLineId, OT_Mount, &p, -1);
    tRoadTrfSignParam s = {};
    s.type = const_cast<char*>("Lane");
    s.laneRef = -2;   /* over the right lane, centre t -1.75 */
    const int sign = RoadAddSensorObject(m.r, gantry, OT_TrfSign, &s, -1);
    ASSERT_GE(sign, 0);
    m.update();
    tRoadMountDesc md = {};
    ASSERT_EQ(RoadGetMountDesc(m.r, gantry, &md), 0);
    EXPECT_NEAR(md.heading, 180, 1e-6);
    EXPECT_NEAR(md.poleHeight, 6, 1e-9);
    tRoadTrfSignDesc d = {};
    ASSERT_EQ(RoadGetTrfSignDesc(m.r, sign, &d), 0);
    /* Frame turned by pi, item direction -1 times side -1 turns it back: faces +x. */
    EXPECT_NEAR(std::fmod(d.heading, 360.0), 0, 1e-6);
    EXPECT_NEAR(d.y, -1.75, 1e-6);
    EXPECT_NEAR(d.height, 6, 1e-6);
    free(d.type);
    free(d.style);
}

TEST(RoadSensObj, DeletingAMountTakesItsItemsAndControlMembership)
{
    SceneRoad m;
    m.update();
    tRoadTrfLightCtrlParam cp = {};
    const int ctrl = RoadAddControl(m.r, OT_Control, &cp);
    ASSERT_GE(ctrl, 0);
    const int pole = m.mount(30);
    const int s1 = m.sign(pole, 2), s2 = m.sign(pole, 3);
    const int light = m.light(pole, 4, ctrl);
    ASSERT_GE(light, 0);
    EXPECT_EQ(RoadGetTrfLightCtrlId(m.r, light), ctrl);
    tRoadTrfLightCtrlLightList lights = {};
    ASSERT_EQ(RoadGetTrfLightCtrlLights(m.r, ctrl, &lights), 0);
    EXPECT_EQ(lights.count, 1);
    free(lights.elems);

    const int before = roadGetObjCount(m.r);
    RoadDeleteObject(m.r, pole);
    EXPECT_EQ(roadGetObjCount(m.r), before - 4);
    for (int id : {pole, s1, s2, light})
        EXPECT_EQ(RoadGetObjectType(m.r, id), -1) << id;
    ASSERT_EQ(RoadGetTrfLightCtrlLights(m.r, ctrl, &lights), 0);
    EXPECT_EQ(lights.count, 0);
    EXPECT_EQ(lights.elems, nullptr);
    EXPECT_EQ(m.rec<tRoadRefLine>(m.link.RefLineId)->ObjLists->Lists[OLK_TrfSign].Count, 0);
}

TEST(RoadSensObj, ADeletedObjectsRecordServesTheNextOfItsKind)
{
    /* The records of mounts, signs, markings, markers and lane paths are blocks of the road's store by their
     * size: one deleted is given back for the next of its kind (a block given back with another
     * size would serve a record it does not fit), and those left go with the road (ASan sees no
     * free of a block the allocator did not make, and no leak). */
    SceneRoad m;
    m.update();
    tRoadMarkerParam speed = {};
    speed.DrvSpeed = {40, 40, 0, 0, 0, 0, 1, 50, const_cast<char*>("kmh"), nullptr};
    struct Kind {
        const char* name;
        std::function<int()> add;
    };
    int pole = m.mount(30);
    const Kind kinds[] = {
        {"sign", [&] { return m.sign(pole, 2); }},
        {"marking", [&] { return m.marking(m.link.RefLineId, 10, 20); }},
        {"marker", [&] { return RoadAddMarkerAuto(m.r, m.link.ObjId, OT_MarkerDrvSpeed, &speed); }},
        {"mount", [&] { return pole = m.mount(60); }},
        {"lane path", [&] { return RoadAddLanePathWithId(m.r, m.link.LaneId[1], nullptr, -1); }},
    };
    for (const Kind& k : kinds) {
        const int id = k.add();
        ASSERT_GE(id, 0) << k.name;
        const void* rec = m.rec<void>(id);
        ASSERT_NE(rec, nullptr) << k.name;
        RoadDeleteObject(m.r, id);
        ASSERT_EQ(RoadGetObjectType(m.r, id), -1) << k.name;
        const int again = k.add();
        ASSERT_GE(again, 0) << k.name;
        EXPECT_EQ(m.rec<void>(again), rec) << k.name;
    }
    m.update();
    EXPECT_EQ(RoadGetObjectType(m.r, m.sign(pole, 2)), OT_TrfSign);
}

TEST(RoadSensObj, InstancesOfTreeStripsGuidePostsAndGeometryRows)
{
    SceneRoad m(200);
    tRoadTreeStripParam t = {};
    t.sStart = 10;
    t.sEnd = 110;
    t.t = -3;
    t.spacing = 10;
    t.spread = 2;
    t.width = 4;
    t.height = 8;
    t.widthVar = 0.3;
    t.heightVar = 0.2;
    t.laneRef = -1;
    t.model = const_cast<char*>("tree.obj");
    const int strip = RoadAddSensorObject(m.r, m.link.RefLineId, OT_TreeStrip, &t, -1);
    tRoadGuidePostParam g = {10, 50, 0.5, 20, 0, 0, -1, nullptr};
    const int posts = RoadAddSensorObject(m.r, m.link.RefLineId, OT_GuidePost, &g, -1);
    tRoadGeoObjParam geo = {};
    geo.sStart = 10;
    geo.sEnd = 30;
    geo.t = 2;
    geo.spacing = 10;
    geo.scaleX = geo.scaleY = geo.scaleZ = 1;
    geo.zOffset = 0.5;
    geo.heading = 30;
    geo.file = const_cast<char*>("bench.obj");
    const int row = RoadAddSensorObject(m.r, m.link.RefLineId, OT_Geometry, &geo, -1);
    tRoadBridgeParam br = {};
    br.sStart = 50;
    br.sEnd = 80;
    br.marginLeft = br.marginRight = 1;
    const int bridge = RoadAddSensorObject(m.r, m.link.RefLineId, OT_Bridge, &br, -1);
    ASSERT_GE(strip, 0);
    ASSERT_EQ(RoadBuilderFinish(m.r), 0);

    tRoadSensObjInstance* a = nullptr;
    tRoadSensObjInstance* b = nullptr;
    const int n = RoadGetSensObjInstances(m.r, strip, 0, &a);
    ASSERT_EQ(n, 11);
    ASSERT_EQ(RoadGetSensObjInstances(m.r, strip, 0, &b), n);
    /* field by field: the record's padding after objId holds whatever the heap had */
    for (int i = 0; i < n; ++i) {
        const tRoadSensObjInstance &p = a[i], &q = b[i];
        const double pv[9] = {p.x, p.y, p.z, p.roll, p.pitch, p.heading, p.scaleX, p.scaleY, p.scaleZ};
        const double qv[9] = {q.x, q.y, q.z, q.roll, q.pitch, q.heading, q.scaleX, q.scaleY, q.scaleZ};
        EXPECT_EQ(std::memcmp(pv, qv, sizeof pv), 0) << i;
        EXPECT_EQ(p.objId, q.objId) << i;
        EXPECT_EQ(p.text, q.text) << i;
        EXPECT_EQ(p.file, q.file) << i;
    }
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(a[i].heading, 10);
        EXPECT_LE(a[i].heading, 170);
        EXPECT_LT(a[i].y, -3.5);   /* beyond the right edge, spread away from the road */
    }
    /* An array in the out pointer is refused and left alone. */
    roadMsgFreeAll(m.r);
    EXPECT_EQ(RoadGetSensObjInstances(m.r, strip, 0, &a), -1);
    EXPECT_TRUE(roadtest::hasMsg(m.r, "Getting sensor object list - invalid parameter 'list'"));
    free(a);
    free(b);

    tRoadSensObjInstance* p = nullptr;
    ASSERT_EQ(RoadGetSensObjInstances(m.r, posts, 0, &p), 3);
    EXPECT_NEAR(p[1].x, 30, 1e-6);
    EXPECT_NEAR(p[1].y, -3.0, 1e-6);   /* the right edge plus 0.5 */
    EXPECT_NEAR(p[1].heading, 180, 1e-6);
    free(p);

    tRoadSensObjInstance* q = nullptr;
    ASSERT_EQ(RoadGetSensObjInstances(m.r, row, 0, &q), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(q[i].x, 10 + 10 * i, 1e-6);
        EXPECT_NEAR(q[i].y, 2, 1e-6);
        EXPECT_NEAR(q[i].z, 0.5, 1e-6);
        EXPECT_NEAR(q[i].heading, 30, 1e-6);
        EXPECT_STREQ(q[i].file, "bench.obj");
    }
    free(q);

    /* A bridge spans the road (two 3.5 m lanes) and its margins. */
    EXPECT_TRUE(roadObjIsValid(m.r, bridge));
    EXPECT_NEAR(m.rec<tRoadSimpleObj>(bridge)->Width, 9, 1e-6);
}

TEST(RoadSensObj, ReversingTwiceGivesBackEveryRecord)
{
    SceneRoad m;
    const int line = m.link.RefLineId;
    m.update();
    const int pole = m.mount(30, -4, 1, 20);
    const int sign = m.sign(pole, 2);
    tRoadSensPoint pts[] = {{0, 0}, {10, 1}, {20, 0}};
    const int curve = m.marking(line, 10, 40, 2, 3, pts);
    tRoadMarkingParam mk = {};
    mk.sStart = 5;
    mk.sEnd = 30;
    mk.sRefEnd = 1;
    mk.t = 2;
    mk.tRef = 2;
    mk.lineType = 7;
    mk.width = 0.1;
    const int broken = RoadAddSensorObject(m.r, line, OT_RoadMarking, &mk, -1);
    tRoadGeoObjParam geo = {};
    geo.sStart = 10;
    geo.sEnd = 20;
    geo.heading = 30;
    geo.file = const_cast<char*>("x.obj");
    const int geom = RoadAddSensorObject(m.r, line, OT_Geometry, &geo, -1);
    tRoadSurfaceParam surf = {};
    surf.sStart = 10;
    surf.sEnd = 12;
    surf.heading = 200;
    surf.width1 = 1;
    const int surface = RoadAddSensorObject(m.r, line, OT_RoadSurface, &surf, -1);
    ASSERT_GE(broken, 0);
    ASSERT_GE(surface, 0);

    auto snapshot = [&]() {
        std::string out;
        auto add = [&out](const void* p, size_t n) {
            out.append(static_cast<const char*>(p), n);
        };
        tRoadMountParam mp = {};
        RoadGetSensorObject(m.r, pole, &mp);
        add(&mp, sizeof mp);
        tRoadTrfSignParam sp = {};
        RoadGetSensorObject(m.r, sign, &sp);
        add(&sp.direction, sizeof sp.direction);
        add(&sp.laneRef, sizeof sp.laneRef);
        add(&sp.slotLateral, sizeof sp.slotLateral);
        roadParamClear(m.r, OT_TrfSign, &sp);
        for (int id : {curve, broken}) {
            tRoadMarkingParam p = {};
            RoadGetSensorObject(m.r, id, &p);
            add(&p.sStart, 3 * sizeof(double));
            add(&p.sRefStart, 4 * sizeof(int32_t));
            for (int i = 0; i < p.nPoints; ++i)
                add(&p.points[i], sizeof p.points[i]);
            roadParamClear(m.r, OT_RoadMarking, &p);
        }
        tRoadGeoObjParam gp = {};
        RoadGetSensorObject(m.r, geom, &gp);
        gp.heading = std::fmod(gp.heading + 360, 360);
        add(&gp.sStart, 3 * sizeof(double));
        add(&gp.heading, sizeof gp.heading);
        add(&gp.sRefStart, 3 * sizeof(int32_t));
        roadParamClear(m.r, OT_Geometry, &gp);
        tRoadSurfaceParam su = {};
        RoadGetSensorObject(m.r, surface, &su);
        su.heading = std::fmod(su.heading + 360, 360);
        add(&su.sStart, 3 * sizeof(double));
        add(&su.sRefStart, 3 * sizeof(int32_t));
        add(&su.heading, sizeof su.heading);
        roadParamClear(m.r, OT_RoadSurface, &su);
        return out;
    };
    const std::string before = snapshot();
    tRoadRefLine* rl = m.rec<tRoadRefLine>(line);
    ASSERT_EQ(roadRefLineReverseObjects(m.r, rl), 0);
    tRoadMarkingParam once = {};
    ASSERT_EQ(RoadGetSensorObject(m.r, broken, &once), 0);
    EXPECT_EQ(once.lineType, 8);
    EXPECT_EQ(once.tRef, -2);
    EXPECT_DOUBLE_EQ(once.sStart, 30);
    roadParamClear(m.r, OT_RoadMarking, &once);
    ASSERT_EQ(roadRefLineReverseObjects(m.r, rl), 0);
    EXPECT_EQ(snapshot(), before);
}

TEST(RoadSensObj, LaneBoundObjectsFollowSplitsAndGoWithTheirLane)
{
    SceneRoad m(160);
    m.update();
    RoadSetEditMode(m.r, 1);
    const int lane = m.link.LaneId[1];
    ASSERT_GE(lane, 0);
    const int before = m.marking(lane, 20, 80);
    const int behind = m.marking(lane, 120, 150);
    const int across = m.marking(lane, 60, 130);
    ASSERT_GE(across, 0);
    m.update();
    const tRoadLaneSectionParam ls = {100};
    const int section = RoadAddLaneSection(m.r, m.link.ObjId, &ls);
    ASSERT_GE(section, 0);
    m.update();

    struct Want {
        int id;
        double s0, s1;
        int ref1;
        bool onOld;
    } wants[] = {{before, 20, 80, 0, true}, {behind, 20, 50, 0, false},
                 {across, 60, 0, 1, true}};
    for (const auto& w : wants) {
        tRoadMarkingParam p = {};
        ASSERT_EQ(RoadGetSensorObject(m.r, w.id, &p), 0);
        EXPECT_DOUBLE_EQ(p.sStart, w.s0) << w.id;
        EXPECT_DOUBLE_EQ(p.sEnd, w.s1) << w.id;
        EXPECT_EQ(p.sRefEnd, w.ref1) << w.id;
        EXPECT_EQ(m.rec<tRoadLineObj>(w.id)->H.DependsOn == lane, w.onOld) << w.id;
        roadParamClear(m.r, OT_RoadMarking, &p);
    }
    const auto* moved = m.rec<tRoadLineObj>(behind);
    EXPECT_NEAR(moved->H.Place.sRange[0], 120, 1e-9);
    EXPECT_NEAR(m.rec<tRoadLineObj>(across)->H.Place.sRange[1], 100, 1e-6);
    const int newLane = moved->H.DependsOn;
    /* The rest of the marking across the split: a copy from 0 to 30 on the new lane. */
    const tRoadObjList& list =
        m.rec<tRoadRefLine>(m.link.RefLineId)->ObjLists->Lists[OLK_RoadMarking];
    ASSERT_EQ(list.Count, 4);
    int copies = 0;
    for (int i = 0; i < list.Count; ++i) {
        const auto* o = reinterpret_cast<const tRoadLineObj*>(list.Items[i]);
        if (o->H.Place.ObjId == before || o->H.Place.ObjId == behind ||
            o->H.Place.ObjId == across)
            continue;
        ++copies;
        EXPECT_EQ(o->H.DependsOn, newLane);
        EXPECT_DOUBLE_EQ(o->M.sStart, 0);
        EXPECT_DOUBLE_EQ(o->M.sEnd, 30);
        EXPECT_NEAR(o->H.Place.sRange[1], 130, 1e-6);
    }
    EXPECT_EQ(copies, 1);

    const int rail = m.barrier(newLane, 0, 40);
    ASSERT_GE(rail, 0);
    RoadDeleteLane(m.r, newLane);
    EXPECT_EQ(RoadGetObjectType(m.r, rail), -1);
    EXPECT_EQ(RoadGetObjectType(m.r, behind), -1);
    EXPECT_EQ(RoadGetObjectType(m.r, before), OT_RoadMarking);
}

/* ---------------- Traffic-light controls ---------------- */

tRoadTrfLightCtrlParam ctrlParam(const char* name = nullptr)
{
    tRoadTrfLightCtrlParam p = {};
    p.name = const_cast<char*>(name);
    p.phaseTimes[0] = 20;
    p.phaseTimes[1] = 3;
    return p;
}

std::string ctrlName(tRoad* r, int id)
{
    tRoadTrfLightCtrlParam p = {};
    if (RoadGetTrfLightCtrl(r, id, &p) != 0)
        return "?";
    std::string s = p.name != nullptr ? p.name : "";
    free(p.name);
    free(p.startCond);
    return s;
}

TEST(RoadTrfLightCtrl, NamesAreUniqueAndDefaultNamesReuseGaps)
{
    SceneRoad m;
    const tRoadTrfLightCtrlParam unnamed = ctrlParam();
    int ids[3];
    for (int& id : ids)
        id = RoadAddControl(m.r, OT_Control, &unnamed);
    EXPECT_EQ(ctrlName(m.r, ids[0]), "CtrlTL000");
    EXPECT_EQ(ctrlName(m.r, ids[1]), "CtrlTL001");
    EXPECT_EQ(ctrlName(m.r, ids[2]), "CtrlTL002");
    RoadDeleteTrfLightCtrl(m.r, ids[1]);
    EXPECT_EQ(ctrlName(m.r, RoadAddControl(m.r, OT_Control, &unnamed)), "CtrlTL001");

    /* An existing name: reused with a warning when no id is wanted, else refused. */
    const tRoadTrfLightCtrlParam named = ctrlParam("Main");
    const int main = RoadAddControl(m.r, OT_Control, &named);
    const int count = roadGetObjCount(m.r);
    EXPECT_EQ(RoadAddControl(m.r, OT_Control, &named), main);
    EXPECT_TRUE(roadtest::hasMsg(m.r, "Adding traffic light control - using already existing control "
                            "with name 'Main'"));
    EXPECT_EQ(RoadAddTrfLightCtrl(m.r, OT_Control, &named, 5000), -1);
    EXPECT_EQ(roadGetObjCount(m.r), count);
    EXPECT_EQ(RoadAddControl(m.r, OT_Route, &named), -1);

    /* Set: a taken name changes nothing; an empty name keeps the old one. */
    tRoadTrfLightCtrlParam set = ctrlParam("CtrlTL000");
    set.initState = 3;
    EXPECT_EQ(RoadSetTrfLightCtrl(m.r, main, &set), -1);
    tRoadTrfLightCtrlParam got = {};
    ASSERT_EQ(RoadGetTrfLightCtrl(m.r, main, &got), 0);
    EXPECT_EQ(got.initState, 0);
    free(got.name);
    set.name = const_cast<char*>("");
    set.startCond = const_cast<char*>("Time > 3");
    EXPECT_EQ(RoadSetTrfLightCtrl(m.r, main, &set), 0);
    ASSERT_EQ(RoadGetTrfLightCtrl(m.r, main, &got), 0);
    EXPECT_STREQ(got.name, "Main");
    EXPECT_STREQ(got.startCond, "Time > 3");
    EXPECT_EQ(got.initState, 3);
    free(got.name);
    free(got.startCond);

    /* The list appends to what the caller's vector holds; every element stands for a control. */
    tRoadTrfLightCtrlInfoVec vec = {};
    vec.elems = static_cast<tRoadTrfLightCtrlInfo*>(calloc(2, sizeof(tRoadTrfLightCtrlInfo)));
    vec.count = 2;
    tRoad* few = RoadNew();
    for (int i = 0; i < 3; ++i)
        RoadAddControl(few, OT_Control, &unnamed);
    EXPECT_EQ(RoadGetTrfLightCtrlList(few, &vec), 5);
    for (int i = 2; i < vec.count; ++i) {
        EXPECT_EQ(vec.elems[i].lightType, 16);
        EXPECT_STREQ(vec.elems[i].startCond, "");
        free(vec.elems[i].name);
        free(vec.elems[i].startCond);
    }
    free(vec.elems);
    /* A vector that cannot grow keeps what it had. */
    tRoadTrfLightCtrlInfo one = {};
    tRoadTrfLightCtrlInfoVec full = {&one, INT32_MAX - 1};
    EXPECT_EQ(RoadGetTrfLightCtrlList(few, &full), -4);
    EXPECT_EQ(full.elems, &one);
    EXPECT_EQ(full.count, INT32_MAX - 1);
    int* ctrlIds = nullptr;
    EXPECT_EQ(RoadGetTrfLightCtrlIds(few, &ctrlIds), 3);
    free(ctrlIds);
    RoadDelete(few);
    tRoad* none = RoadNew();
    EXPECT_EQ(RoadGetTrfLightCtrlIds(none, &ctrlIds), -1);
    RoadDelete(none);
    EXPECT_EQ(RoadGetTrfLightCtrlIds(nullptr, &ctrlIds), -110);
}

TEST(RoadTrfLightCtrl, LightsAndStopMarkersAsMembers)
{
    SceneRoad m;
    m.update();
    const tRoadTrfLightCtrlParam p = ctrlParam();
    const int a = RoadAddControl(m.r, OT_Control, &p), b = RoadAddControl(m.r, OT_Control, &p);
    const int pole = m.mount(60);
    const int light = m.light(pole, 4);
    ASSERT_GE(light, 0);
    EXPECT_EQ(RoadAddTrfLightToCtrl(m.r, a, light), 0);
    EXPECT_EQ(RoadAddTrfLightToCtrl(m.r, a, light), 0);
    tRoadTrfLightCtrlLightList lights = {};
    ASSERT_EQ(RoadGetTrfLightCtrlLights(m.r, a, &lights), 0);
    EXPECT_EQ(lights.count, 1);
    free(lights.elems);
    EXPECT_EQ(RoadDelTrfLightFromCtrl(m.r, b, light), -1);
    EXPECT_EQ(RoadAddTrfLightToCtrl(m.r, a, pole), -7);

    /* A stop marker moves with its control id. */
    auto stop = [&](double s, int ctrl) {
        tRoadMarkerParam mp = {};
        mp.DrvStop = {s, 0, 0, 0, 1, 0, ctrl, 2.0, nullptr};
        return RoadAddMarkerAuto(m.r, m.link.ObjId, OT_MarkerDrvStop, &mp);
    };
    const int s1 = stop(40, a), s2 = stop(45, a);
    ASSERT_GE(s2, 0);
    tRoadTrfLightCtrlMarkerList markers = {};
    ASSERT_EQ(RoadGetTrfLightCtrlStopMarkers(m.r, a, &markers), 0);
    EXPECT_EQ(markers.count, 2);
    free(markers.ids);
    tRoadMarkerParam mp = {};
    ASSERT_EQ(RoadGetMarker(m.r, s1, &mp), 0);
    mp.DrvStop.ctrlId = b;
    ASSERT_EQ(RoadSetMarker(m.r, s1, &mp), 0);
    free(mp.DrvStop.options);
    ASSERT_EQ(RoadGetTrfLightCtrlStopMarkers(m.r, a, &markers), 0);
    ASSERT_EQ(markers.count, 1);
    EXPECT_EQ(markers.ids[0], s2);
    free(markers.ids);
    ASSERT_EQ(RoadGetTrfLightCtrlStopMarkers(m.r, b, &markers), 0);
    ASSERT_EQ(markers.count, 1);
    EXPECT_EQ(markers.ids[0], s1);
    free(markers.ids);
    EXPECT_EQ(RoadAddStopMarkerToCtrl(m.r, b, light), -7);

    /* Deleting a control deletes its stop markers and lets its lights go. */
    RoadDeleteObject(m.r, a);
    EXPECT_EQ(RoadGetObjectType(m.r, s2), -1);
    EXPECT_EQ(RoadGetObjectType(m.r, s1), OT_MarkerDrvStop);
    EXPECT_EQ(RoadGetTrfLightCtrlId(m.r, light), -1);
    EXPECT_EQ(RoadGetObjectType(m.r, light), OT_TrfLight);
    EXPECT_EQ(RoadGetTrfLightCtrlLights(m.r, a, &lights), -7);
}

} // namespace
