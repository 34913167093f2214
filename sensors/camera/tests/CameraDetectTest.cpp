/* Camera detection with the rendering library on hand-made items: the pixels and projected box
 * of random poses against the oracle's fixture, the cover threshold with an occluder that is
 * never reported, the weather, the existence counter and slots, the limit of nObj, the sort,
 * a sign's facing and values, and the filled output. */
#include "camFixture.h"

#include "road/Road.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

using camtest::CameraArea;

struct Pose {
    double x, y, z, L, W, H, yaw, pitch;
    int n, minX, maxX, minY, maxY;
};

std::vector<Pose> readOracle()
{
    std::ifstream f(KS_CAMERA_DATA "/camera_oracle.txt");
    std::vector<Pose> v;
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        Pose p{};
        s >> p.x >> p.y >> p.z >> p.L >> p.W >> p.H >> p.yaw >> p.pitch >> p.n >> p.minX >> p.maxX >> p.minY >> p.maxY;
        if (s)
            v.push_back(p);
    }
    return v;
}

TEST_F(CameraArea, PixelsAndBoxOfRandomPosesMatchTheOracle)
{
    start();
    const std::vector<Pose> poses = readOracle();
    ASSERT_GE(poses.size(), 20u);
    int id = 100;
    for (const Pose& p : poses) {
        if (items[0].Kind != -1)
            remove(0);
        put(0, id++, 11, p.x, p.y, p.z, p.L, p.W, p.H, p.yaw, p.pitch);
        update();
        const tCameraTrack& t = rec(0);
        ASSERT_EQ(t.ListIdx >= 0, true);
        EXPECT_NEAR(t.nPixels, p.n, 0.02 * p.n) << p.x << " " << p.y << " " << p.z;
        EXPECT_EQ(CameraSensor[0].nObjPixels, t.nPixels);
        EXPECT_NEAR(t.BoxMinX, p.minX, 1);
        EXPECT_NEAR(t.BoxMaxX, p.maxX, 1);
        EXPECT_NEAR(t.BoxMinY, p.minY, 1);
        EXPECT_NEAR(t.BoxMaxY, p.maxY, 1);
    }
}

TEST_F(CameraArea, CoverAgainstThresholdAndAnOccluderNeverReported)
{
    /* a 2 m square sign face-on at 10 m, about 90 x 90 pixels; an occluder of kind 60 at 8 m
     * covers the share of its width given, from the left */
    struct Row {
        double hidden;
        int detected;
    } rows[] = {{0.6, 0}, {0.4, 1}, {0.0, 1}};
    for (const Row& r : rows) {
        start();
        put(0, 7, 11, 10, 0, 0, 0.1, 2, 2);
        const double edge = (1 - 2 * r.hidden) * 1.0 / 9.95 * 7.95;   /* y of the occluder's right edge */
        if (r.hidden > 0)
            put(1, 8, 60, 8, (edge + 3) / 2, 0, 0.1, 3 - edge, 4);
        update();
        const tCameraTrack& t = rec(0);
        const double box = (t.BoxMaxX - t.BoxMinX + 1.0) * (t.BoxMaxY - t.BoxMinY + 1.0);
        EXPECT_NEAR(t.nPixels / box, (1 - r.hidden) * 0.98, 0.03) << r.hidden;
        EXPECT_EQ(out().nObj, r.detected) << r.hidden;
        EXPECT_EQ(find(7) != nullptr, r.detected == 1);
        EXPECT_EQ(find(8), nullptr);   /* hides, never reported */
        EXPECT_EQ(rec(1).Item, nullptr);
        CameraSensor_Delete();
    }
}

TEST_F(CameraArea, WeatherScalesTheConfidence)
{
    struct Row {
        const char* threshold;
        double rain, fog;
        int detected;
        double factor;
    } rows[] = {{"0 0.5", 0, 1000, 1, 1}, {"0 0.5", 400, 1000, 0, 0}, {"0 0", 400, 1000, 1, 0},
                {"0 0.5", 100, 100, 0, 0.375}, {"0 0.3", 100, 100, 1, 0.375}};
    for (const Row& r : rows) {
        start({{"Threshold", r.threshold}});
        Env.RainRate = r.rain;
        Env.VisRangeInFog = r.fog;
        EXPECT_NEAR(Camera_Weather(&CameraSensor[0]), r.factor, 1e-12);
        put(0, 7, 11, 10, 0, 0, 0.1, 2, 2);
        update();
        EXPECT_EQ(out().nObj, r.detected) << r.threshold << " " << r.rain;
        const tCameraTrack& t = rec(0);
        const double box = (t.BoxMaxX - t.BoxMinX + 1.0) * (t.BoxMaxY - t.BoxMinY + 1.0);
        EXPECT_GT(t.nPixels / box, 0.9);
        if (r.detected) {
            EXPECT_NEAR(out().Obj[0].Confidence, t.nPixels / box * r.factor, 1e-12);
        }
        CameraSensor_Delete();
    }
}

TEST_F(CameraArea, ExistenceSlotAndRectangle)
{
    start();
    put(0, 7, 11, 20, 1, 0.5, 0.2, 1.5, 1);
    update();
    const tCameraTrack& t = rec(0);
    EXPECT_EQ(t.Exist, 3);
    EXPECT_EQ(t.Tracked, 1);
    EXPECT_EQ(t.Slot, 0);
    ASSERT_EQ(out().nObj, 1);
    const tCameraObj& o = out().Obj[0];
    EXPECT_EQ(o.ObjID, 7);
    EXPECT_EQ(o.Type, CameraObj_TSign);
    EXPECT_EQ(o.nVisPixels, t.nPixels);
    /* the near face at 19.9 m, from the depth of the extreme pixels; the sides to a pixel */
    const double px = 19.9 / 447.8;   /* m per pixel at that depth */
    EXPECT_NEAR(o.MBR.BL_X, 19.9, 0.01);
    EXPECT_DOUBLE_EQ(o.MBR.TR_X, o.MBR.BL_X);
    EXPECT_NEAR(std::min(o.MBR.BL_Y, o.MBR.TR_Y), 0.25, 2 * px);
    EXPECT_NEAR(std::max(o.MBR.BL_Y, o.MBR.TR_Y), 1.75, 2 * px);
    EXPECT_NEAR(o.MBR.BL_Z, 0.0, 2 * px);
    EXPECT_NEAR(o.MBR.TR_Z, 1.0, 2 * px);
    EXPECT_NEAR(t.DistSq, 19.9 * 19.9 + 0.25 * 0.25, 0.5);
    /* the unused slots: ints -1, every double 0 (no not-a-number reaches a result file) */
    const tCameraObj& e = out().Obj[1];
    EXPECT_EQ(e.ObjID, -1);
    EXPECT_EQ(e.Facing, -1);
    EXPECT_EQ(e.Confidence, 0);
    EXPECT_EQ(e.SignMain.Val0, 0);
    EXPECT_EQ(e.SignSuppl2.Val1, 0);
    EXPECT_EQ(e.MBR.TR_Z, 0);
    for (int i = 0; i < 6; i++)
        update();
    EXPECT_EQ(t.Exist, 7);
    /* out of range: reported while the counter lasts, reset at the seventh miss */
    items[0].Pos[0] = S[0] + 200;
    for (int i = 1; i <= 7; i++) {
        update();
        if (i < 7) {
            EXPECT_EQ(t.Exist, 7 - i);
            EXPECT_EQ(out().nObj, 1) << i;
            EXPECT_EQ(t.InView, 0);
        }
    }
    EXPECT_EQ(t.Exist, 0);
    EXPECT_EQ(t.Tracked, 0);
    EXPECT_EQ(t.Slot, -1);
    EXPECT_EQ(CameraSensor[0].Slots[0], -1);
    EXPECT_EQ(out().nObj, 0);
}

/* A traffic object's frame origin lies at the rear end of its body box at mid width and mid
 * height: its box reaches H/2 below and above it whatever its ground clearance zOff. A car 8 m
 * ahead, its rear face square to the view, reported to a few millimetres with a fine image. */
TEST_F(CameraArea, TrafficObjectBoxAboutItsFrameOrigin)
{
    car(0, 50, 0, {});
    TrafficRun::start(1);
    tTrafficObj* o = Traffic_GetByIdx(0);
    ASSERT_NE(o, nullptr);
    start({{"Resolution", "1600 1200"}, {"ResolutionFactor", "1"}, {"Range", "1 50"}});
    const double L = 4.5, W = 1.8, H = 1.5, dx = 8, dy = 0.5, tz = 0.75;
    o->Length = L;
    o->Width = W;
    o->Height = H;
    o->zOff = 0.3;   /* enters the height of the origin above the road, not the box about it */
    const double t[3] = {S[0] + dx, S[1] + dy, tz};
    std::memcpy(o->t, t, sizeof t);
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(o->Tr2Fr0, I, sizeof I);
    o->State = TrfState_Static;
    o->DetectMask = TRAFFIC_DETECT_SENSORS;
    tSurroundingObj& it = items[0];
    it.ObjId = o->ObjId;
    it.Serial = serial++;
    it.Kind = 3;
    it.RoadObjType = -1;
    it.Valid = 1;
    it.RCSClass = 3;
    it.Length = L;
    it.Width = W;
    it.Height = H;
    it.zOff = o->zOff;
    std::memcpy(it.Pos, t, sizeof t);
    std::memcpy(it.Rot, I, sizeof I);
    area.nTrafficObj = 1;
    /* the corners: lower face rear right, then up, round the box counter-clockwise from above */
    double c[8][3];
    Camera_BoxCorners(&it, c);
    const double want[8][3] = {{dx, dy - W / 2, tz - H / 2}, {dx, dy - W / 2, tz + H / 2},
                               {dx, dy + W / 2, tz - H / 2}, {dx, dy + W / 2, tz + H / 2},
                               {dx + L, dy + W / 2, tz - H / 2}, {dx + L, dy + W / 2, tz + H / 2},
                               {dx + L, dy - W / 2, tz - H / 2}, {dx + L, dy - W / 2, tz + H / 2}};
    for (int k = 0; k < 8; k++) {
        EXPECT_NEAR(c[k][0] - S[0], want[k][0], 1e-9) << k;
        EXPECT_NEAR(c[k][1] - S[1], want[k][1], 1e-9) << k;
        EXPECT_NEAR(c[k][2], want[k][2], 1e-9) << k;
    }
    update();
    ASSERT_EQ(out().nObj, 1);
    const tCameraObj* m = find(o->ObjId);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Type, CameraObj_Car);
    EXPECT_NEAR(m->MBR.BL_X, dx, 0.01);
    EXPECT_NEAR(std::min(m->MBR.BL_Y, m->MBR.TR_Y), dy - W / 2, 0.01);
    EXPECT_NEAR(std::max(m->MBR.BL_Y, m->MBR.TR_Y), dy + W / 2, 0.01);
    EXPECT_NEAR(m->MBR.BL_Z, tz - H / 2 - S[2], 0.01);
    EXPECT_NEAR(m->MBR.TR_Z, tz + H / 2 - S[2], 0.01);
}

TEST_F(CameraArea, AMissInTheFirstUpdateLeavesNothing)
{
    start({{"Threshold", "0 0.8"}});
    put(0, 7, 11, 20, 0, 0, 0.2, 1, 1, 0.8, 0.5);   /* turned: its box is larger than its pixels */
    update();
    EXPECT_EQ(rec(0).Exist, 0);
    EXPECT_EQ(rec(0).Tracked, 0);
    EXPECT_EQ(out().nObj, 0);
}

TEST_F(CameraArea, NObjTwoDropsTheFarthest)
{
    start({{"nObj", "2"}});
    put(0, 30, 11, 30, 0, 0, 0.2, 2, 2);
    put(1, 10, 11, 10, -3, 0, 0.2, 2, 2);
    put(2, 20, 11, 20, 3, 0, 0.2, 2, 2);
    update();
    ASSERT_EQ(out().nObj, 2);
    EXPECT_NE(find(10), nullptr);
    EXPECT_NE(find(20), nullptr);
    EXPECT_EQ(find(30), nullptr);
    EXPECT_EQ(rec(0).Tracked, 0);
    EXPECT_EQ(rec(0).Item, nullptr);
    /* the nearest took the first slot */
    EXPECT_EQ(out().Obj[0].ObjID, 10);
    EXPECT_EQ(out().Obj[1].ObjID, 20);
    /* slots stay with their objects from update to update */
    update();
    EXPECT_EQ(out().Obj[0].ObjID, 10);
    EXPECT_EQ(out().Obj[1].ObjID, 20);
}

TEST_F(CameraArea, AnObjectLeavingASlotPastTheLastOccupiedOneFreesItsOutputSlot)
{
    start();
    put(0, 10, 11, 10, -2, 0, 0.2, 1, 1);
    put(5, 50, 11, 20, 2, 0, 0.2, 1, 1);
    update();
    ASSERT_EQ(out().nObj, 2);
    const int slot = rec(5).Slot;
    ASSERT_GE(slot, 0);
    /* the area drops the object of slot 5: slot 0 is now its last occupied slot */
    remove(5);
    update();
    EXPECT_EQ(rec(5).Item, nullptr);
    EXPECT_EQ(rec(5).Slot, -1);
    EXPECT_EQ(CameraSensor[0].Slots[slot], -1);
    EXPECT_EQ(out().nObj, 1);
    EXPECT_EQ(find(50), nullptr);
}

TEST_F(CameraArea, EachCameraRendersWithItsOwnViewport)
{
    /* the context is made for the first camera; the second has half its resolution */
    camera(1, {{"Resolution", "320 240"}});
    start({}, 2);
    tCameraSensor& c1 = CameraSensor[1];
    ASSERT_EQ(c1.Resolution[0], 160);
    c1.Surr = &area;
    c1.SurrIdx = -1;
    put(0, 7, 11, 10, 0.5, 0.3, 0.2, 1.5, 1);
    update();
    Camera_Update(&c1, &CameraSensorOut[1]);
    const int n0 = rec(0).nPixels, n1 = c1.Track[0].nPixels;
    ASSERT_GT(n0, 1000);
    EXPECT_NEAR(n1, n0 / 4.0, 0.05 * n0 / 4);
    EXPECT_NEAR(c1.Track[0].BoxMinX, rec(0).BoxMinX / 2.0, 1);
    EXPECT_EQ(CameraSensorOut[1].nObj, 1);
}

TEST(CameraSort, SquaredDistancesCompareAsDoubles)
{
    /* 10.9 and 10.2 used to compare equal (a difference cut to an integer) */
    const double d[] = {10.9, 10.2, 3.7, 10.9, 0, 250.5, 3.2, 10.55};
    std::vector<tCameraTrack> t(std::size(d));
    std::vector<tCameraTrack*> list;
    for (size_t i = 0; i < t.size(); i++) {
        t[i].DistSq = d[i];
        t[i].ListIdx = static_cast<int>(i);
        list.push_back(&t[i]);
    }
    Camera_SortList(list.data(), static_cast<int>(list.size()));
    for (size_t i = 1; i < list.size(); i++)
        EXPECT_LE(list[i - 1]->DistSq, list[i]->DistSq) << i;
    EXPECT_EQ(list[3]->DistSq, 10.2);
    EXPECT_EQ(list[4]->DistSq, 10.55);
    EXPECT_EQ(list[5]->ListIdx, 0);   /* equal ones in list order */
    EXPECT_EQ(list[6]->ListIdx, 3);
}

TEST(CameraSign, FacingAndValues)
{
    const double ori[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Row {
        double face;     /* x of the sign's direction */
        char flag;
        int facing, values;
    } rows[] = {{-1, 0, 1, 1}, {1, 0, 0, 0}, {1, 1, 0, 1}, {-1, 1, 1, 1}};
    for (const Row& r : rows) {
        tRoadTrfSignInfo info{};
        info.FaceDir[0] = r.face;
        info.Flag = r.flag;
        std::snprintf(info.Value, sizeof info.Value, "%s", "50 7.5 9");
        std::snprintf(info.Suppl[0].Value, sizeof info.Suppl[0].Value, "%s", "3");
        tCameraObj o;
        std::memset(&o, 0xFF, sizeof o);
        o.Facing = 0;
        o.MBR = {20, 1, 0, 20, 2, 1};
        EXPECT_EQ(CameraSensor_SignValues(&o, &info, ori), r.values) << r.face << " " << int(r.flag);
        EXPECT_EQ(o.Facing, r.facing);
        if (r.values) {
            EXPECT_EQ(o.SignMain.Val0, 50);
            EXPECT_EQ(o.SignMain.Val1, 7.5);
            EXPECT_EQ(o.SignSuppl1.Val0, 3);
            EXPECT_EQ(o.SignSuppl1.Val1, 0);
            EXPECT_EQ(o.SignSuppl2.Val0, 0);
        } else {
            EXPECT_TRUE(std::isnan(o.SignMain.Val0));   /* seen from behind: no values */
        }
    }
}

TEST(CameraTable, InterpolationAndEnds)
{
    double x[] = {0, 10, 50}, y[] = {0.2, 0.4, 0.8};
    const tCameraTable t{3, x, y};
    EXPECT_DOUBLE_EQ(CameraSensor_TableEval(&t, -5), 0.2);
    EXPECT_DOUBLE_EQ(CameraSensor_TableEval(&t, 5), 0.3);
    EXPECT_DOUBLE_EQ(CameraSensor_TableEval(&t, 30), 0.6);
    EXPECT_DOUBLE_EQ(CameraSensor_TableEval(&t, 80), 0.8);
    const tCameraTable one{1, x + 1, y + 1};
    EXPECT_DOUBLE_EQ(CameraSensor_TableEval(&one, 1e3), 0.4);
}

TEST(CameraNoise, PolarSamplesAreStandardNormal)
{
    cameraRand.seed = 42;
    double s = 0, s2 = 0;
    const int n = 20000;
    for (int i = 0; i < n; i++) {
        const double v = Camera_Normal();
        s += v;
        s2 += v * v;
    }
    EXPECT_NEAR(s / n, 0, 0.03);
    EXPECT_NEAR(s2 / n, 1, 0.04);
}

} // namespace
