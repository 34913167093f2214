/* The radar's detection cycle on hand-made surrounding areas (road-object items in front of a
 * sensor at rest) and on the demo road with traffic: the edge cases of the bookkeeping, groups,
 * occlusion, size estimate, ghost and false targets and the published list, the random helpers,
 * the schedule and the reproducibility of a run. */
#include "radarFixture.h"

#include "numerics/LinMap.h"
#include "road/eval/tests/roadEvalTestUtil.h"

#include <cmath>
#include <cstring>

namespace {

using radartest::RadarRun;

/* the demo radar over an area of our own */
class RadarArea : public RadarRun {
protected:
    tSurrounding area{};
    std::vector<tSurroundingObj> items = std::vector<tSurroundingObj>(16);
    int serial = 1;
    double S[3] = {0, 0, 0};
    void start(const std::map<std::string, std::string>& over = {})
    {
        key("Sensor.Radar.N", "1");
        radar(0, over);
        ASSERT_EQ(RadarSensor_New(), 0);
        for (int k = 0; k < static_cast<int>(items.size()); k++) {
            items[k] = tSurroundingObj{};
            items[k].Slot = k;
            items[k].ObjId = -1;
            items[k].Kind = -1;
            items[k].RCSClass = -1;
        }
        area.Capacity = static_cast<int32_t>(items.size());
        area.Objs = items.data();
        RadarSensor[0].Surr = &area;
        SimCore.State = SCState_Simulate;
        SimCore.CycleNo++;
        BodySensor_CalcKinSim(&RadarSensor[0].Mount);
        std::memcpy(S, RadarSensor[0].Mount.Pos_0, sizeof S);
        ASSERT_EQ(detect(0), 0);   /* the sensor's axes and planes */
    }
    /* a box of class cls whose centre lies dx ahead of and dy beside the sensor */
    tSurroundingObj& put(int k, int id, int cls, double dx, double dy, double L, double W, double H, double zOff = 0)
    {
        tSurroundingObj& it = items[k];
        if (it.Kind == -1)
            area.nRoadObj++;
        it.ObjId = id;
        it.Serial = serial++;
        it.Kind = 0;
        it.RoadObjType = 0;
        it.Valid = 1;
        it.RCSClass = cls;
        it.Length = L;
        it.Width = W;
        it.Height = H;
        it.zOff = zOff;
        it.Pos[0] = S[0] + dx;
        it.Pos[1] = S[1] + dy;
        it.Pos[2] = zOff + H / 2;
        for (int i = 0; i < 3; i++)
            it.Rot[4 * i] = 1;
        return it;
    }
    void remove(int k)
    {
        items[k].Kind = -1;
        items[k].ObjId = -1;
        items[k].Serial = 0;
        items[k].RCSClass = -1;
        area.nRoadObj--;
    }
    const tRadarObj& rec(int k) const { return RadarSensor[0].Obj[k]; }
    int detect(double t)
    {
        SimCore.CycleNo++;
        const int rc = Radar_Detect(0, t);
        Radar_Publish(0);
        return rc;
    }
};

TEST(RadarRandom, BoundedHeldAndAveraged)
{
    radarRand.seed = 7;
    int zeros = 0;
    for (int i = 0; i < 20000; i++) {
        const double n = Radar_Bounded(3);
        ASSERT_LE(std::fabs(n), 3);
        zeros += n == 0;
    }
    /* beyond three sigma the sample is dropped, not clamped: about 0.27 % read exactly 0 */
    EXPECT_GT(zeros, 20);
    EXPECT_LT(zeros, 110);
    /* held noise: from one target to the next in Size steps */
    tRadarSmoother h{};
    h.Id = -1;
    h.Size = 4;
    EXPECT_DOUBLE_EQ(Radar_HeldNoise(&h, 1, 5, 9), 5);
    const double t1 = h.Target;
    for (int j = 1; j < 4; j++)
        EXPECT_DOUBLE_EQ(Radar_HeldNoise(&h, 1, 5, 9), 5 + t1 * j / 4) << j;
    EXPECT_EQ(h.Count, 0);
    EXPECT_DOUBLE_EQ(Radar_HeldNoise(&h, 1, 5, 9), 5 + t1);
    EXPECT_NE(h.Target, t1);
    /* another id starts from 0 again */
    EXPECT_DOUBLE_EQ(Radar_HeldNoise(&h, 1, 5, 10), 5);
    tRadarSmoother a{};
    a.Id = -1;
    a.Size = 3;
    EXPECT_DOUBLE_EQ(Radar_MovAvg(&a, 1, 4), 1);
    EXPECT_DOUBLE_EQ(Radar_MovAvg(&a, 2, 4), 1.5);
    EXPECT_DOUBLE_EQ(Radar_MovAvg(&a, 3, 4), 2);
    EXPECT_DOUBLE_EQ(Radar_MovAvg(&a, 7, 4), 4);   /* the oldest falls out */
    EXPECT_DOUBLE_EQ(Radar_MovAvg(&a, 9, 5), 9);
}

TEST(RadarModel, SizeRulesAndGhostChance)
{
    tRadarSensor s{};
    s.ResolutionDistance = 0.5;
    s.ResolutionAzimuth = 0.0175;
    /* a car from behind at 80 m: 1.4 m cells across, 11.6 cells, each reflecting at 0.7 */
    EXPECT_NEAR(Radar_CellCount(&s, 4.5, 1.8, 80, M_PI), 4.5 * 1.8 / (0.5 * 1.4), 1e-12);
    EXPECT_NEAR(Radar_CellCount(&s, 4.5, 1.8, 80, M_PI), 11.57, 0.01);
    EXPECT_NEAR(Radar_ReflProb(80, 0, 0), 0.7, 1e-15);
    EXPECT_NEAR(Radar_ReflProb(80, 0.5, 1), 0.35, 1e-15);
    EXPECT_EQ(Radar_CellCount(&s, 0, 1.8, 80, 0), 0);   /* no extent, no cell */
    struct Frozen {
        int k, e, frozen;
    } rows[] = {{5, 3, 1}, {5, 6, 1}, {5, 7, 0}, {4, 5, 1}, {4, 6, 0}, {2, 1, 1}, {2, 2, 0}, {3, 2, 1}, {3, 3, 0}, {1, 0, 0}};
    for (const Frozen& r : rows)
        EXPECT_EQ(Radar_SizeFrozen(r.k, r.e), r.frozen) << r.k << " " << r.e;
    struct Cls {
        double v;
        int l, w;
    } cls[] = {{0, 0, 0}, {0.5, 1, 1}, {0.51, 2, 2}, {1.5, 2, 3}, {4.5, 4, 6}, {10, 5, 7}, {25, 7, 7}, {3, 3, 4}};
    for (const Cls& c : cls) {
        EXPECT_EQ(Radar_LengthClass(c.v), c.l) << c.v;
        EXPECT_EQ(Radar_WidthClass(c.v), c.w) << c.v;
    }
    /* a car 30 m ahead 1 m from the rail: 0.672 before the noise; a truck at 90 m never reaches
     * its 0.2 even with the noise's whole 0.05 */
    EXPECT_NEAR(Radar_GhostProb(1, 30), 24.0 / 25 * 0.7, 1e-15);
    EXPECT_NEAR(Radar_GhostProb(1, 30), 0.672, 1e-12);
    for (double e : {0.0, 0.5, 3.0, 10.0})
        EXPECT_LT(Radar_GhostProb(e, 90) + 0.05, 0.2) << e;
}

TEST(RadarModel, GroupHeadTakesTheMeanRcs)
{
    tRadarSensorPriv p{};
    tRadarObj a{}, b{}, c{};
    tRadarObj* list[3] = {&a, &b, &c};
    p.ObjList = list;
    p.nCand = 3;
    for (tRadarObj* o : list)
        o->Visible = 1;
    a.ItemIdx = 4;
    b.ItemIdx = 7;
    c.ItemIdx = 9;
    a.Meas.GroupId = b.Meas.GroupId = 4;
    a.NextInGroup = &b;
    c.Meas.GroupId = -1;
    struct Row {
        double a, b, head;
    } rows[] = {{10, 10, 10}, {10, 20, 10 * std::log10(55.0)}, {0, -180, 10 * std::log10((1 + 1e-18) / 2)}};
    for (const Row& r : rows) {
        a.Meas.RCS = r.a;
        b.Meas.RCS = r.b;
        c.Meas.RCS = 3;
        Radar_GroupRcs(&p);
        EXPECT_NEAR(a.Meas.RCS, r.head, 1e-12);
        EXPECT_EQ(b.Meas.RCS, r.b);
        EXPECT_EQ(c.Meas.RCS, 3);
    }
}

TEST_F(RadarArea, TallFootprintBeyondRangeIsInvisibleAndEdgeIsCut)
{
    start();
    const tRadarSensor* s = &RadarSensor[0];
    const tRadarSensorPriv* p = &radarSensor[0];
    tRadarObj o{};
    /* footprint 151 .. 155 m, 60 m tall */
    EXPECT_EQ(Radar_Visibility(s, p, &put(0, 5, 3, 153, 0, 4, 2, 60), &o), 0);
    /* straddling the right edge (10 deg): cut at 0.9999 of the crossing, the box narrows and the
     * centre moves into the field of view */
    const double edge = -20 * std::tan(10 * M_PI / 180);
    ASSERT_EQ(Radar_Visibility(s, p, &put(1, 6, 3, 20, edge, 1, 2, 1.5), &o), 1);
    EXPECT_LT(o.VisWidth, 2);
    EXPECT_GT(o.VisWidth, 0.9);
    EXPECT_GT(o.Centre.s[1], edge);
    EXPECT_LT(o.Centre.Az, 10 * M_PI / 180);
    EXPECT_GT(o.Centre.Az, -10 * M_PI / 180);
}

TEST_F(RadarArea, ArelXAfterAMissedDetectionAndDynProp)
{
    start();
    tSurroundingObj& it = put(0, 11, 3, 40, 0, 4.5, 1.8, 1.5);
    it.Vel[0] = 10;
    ASSERT_EQ(detect(0.05), 0);
    EXPECT_EQ(rec(0).Meas.ArelX, 0);   /* no detection before */
    EXPECT_EQ(rec(0).Meas.DynProp, 1);   /* a road object counts as stationary */
    it.Vel[0] = 12;
    ASSERT_EQ(detect(0.10), 0);
    EXPECT_NEAR(rec(0).Meas.ArelX, 2 / 0.05, 1e-9);
    it.Pos[1] = S[1] + 30;   /* out of sight for one detection */
    ASSERT_EQ(detect(0.15), 0);
    EXPECT_EQ(rec(0).Visible, 0);
    EXPECT_EQ(rec(0).Tracked, 1);
    it.Pos[1] = S[1];
    it.Vel[0] = 15;
    ASSERT_EQ(detect(0.20), 0);
    EXPECT_EQ(rec(0).Visible, 1);
    EXPECT_EQ(rec(0).Meas.ArelX, 0);
    EXPECT_NEAR(rec(0).Meas.Vrel, 15, 1e-3);   /* radial: the centre sits 0.25 m above the sensor */
}

/* A traffic object's box lies about its frame origin at the rear end, mid width and mid
 * height, as the camera draws it: the visible box of a car 20 m ahead, and turned across the
 * view, against corners worked out by hand. */
TEST_F(RadarArea, TrafficObjectBoxAboutItsFrameOrigin)
{
    start();
    const double L = 4.5, W = 1.8, H = 1.5, dx = 20, dy = -2, dz = -0.2;
    const struct {
        double yaw;
        double want[8][3];   /* relative to the sensor, global axes */
    } cases[] = {
        {0,
         {{dx, dy - W / 2, dz - H / 2}, {dx, dy + W / 2, dz - H / 2}, {dx + L, dy + W / 2, dz - H / 2},
          {dx + L, dy - W / 2, dz - H / 2}, {dx, dy - W / 2, dz + H / 2}, {dx, dy + W / 2, dz + H / 2},
          {dx + L, dy + W / 2, dz + H / 2}, {dx + L, dy - W / 2, dz + H / 2}}},
        /* heading left: its x axis is the global y, its y axis the global -x */
        {M_PI / 2,
         {{dx + W / 2, dy, dz - H / 2}, {dx - W / 2, dy, dz - H / 2}, {dx - W / 2, dy + L, dz - H / 2},
          {dx + W / 2, dy + L, dz - H / 2}, {dx + W / 2, dy, dz + H / 2}, {dx - W / 2, dy, dz + H / 2},
          {dx - W / 2, dy + L, dz + H / 2}, {dx + W / 2, dy + L, dz + H / 2}}},
    };
    for (const auto& c : cases) {
        tSurroundingObj& it = put(0, 13, 3, dx, dy, L, W, H, 0.3);
        it.Kind = 3;
        it.RoadObjType = -1;
        it.Pos[2] = S[2] + dz;   /* the origin, whatever the ground clearance */
        const double cz = std::cos(c.yaw), sz = std::sin(c.yaw);
        const double R[9] = {cz, -sz, 0, sz, cz, 0, 0, 0, 1};
        std::memcpy(it.Rot, R, sizeof R);
        tRadarObj o{};
        ASSERT_EQ(Radar_Visibility(&RadarSensor[0], &radarSensor[0], &it, &o), 1) << c.yaw;
        for (int k = 0; k < 8; k++)
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR(o.Pt[k].g[i] - S[i], c.want[k][i], 0.01) << c.yaw << " corner " << k << " axis " << i;
    }
}

/* DynProp of a moving traffic object: a standing sensor's velocity is jitter of either sign,
 * which must not make a receding object "moving along" */
TEST_F(RadarArea, DynPropOfAStandingAndAMovingSensor)
{
    car(0, 50, 0, {});
    TrafficRun::start(1);
    tTrafficObj* obj = Traffic_GetByIdx(0);
    ASSERT_NE(obj, nullptr);
    obj->State = TrfState_Moving;
    obj->DetectMask = TRAFFIC_DETECT_SENSORS;
    start();
    tSurroundingObj& it = put(0, obj->ObjId, 3, 40, 0, 4.5, 1.8, 1.5);
    it.Kind = 3;   /* the item of that traffic object */
    it.RoadObjType = -1;
    area.nRoadObj--;
    area.nTrafficObj++;
    const struct {
        double vS, vObj;
        int dynProp;
    } cases[] = {
        {1e-8, 5, 4}, {-1e-8, 5, 4}, {1e-8, -5, 4}, {0.1, 5, 4},   /* standing */
        {10, 5, 3}, {10, -5, 4}, {-10, 5, 4},                      /* moving */
    };
    double t = 0.05;
    for (const auto& c : cases) {
        fr1.v_0[0] = fr1.v_1[0] = c.vS;   /* the detection takes the sensor's velocity from its frame */
        it.Vel[0] = c.vObj;
        ASSERT_EQ(detect(t), 0);
        t += 0.05;
        ASSERT_EQ(rec(0).Visible, 1);
        ASSERT_DOUBLE_EQ(RadarSensor[0].Mount.Vel_0[0], c.vS);
        EXPECT_EQ(rec(0).Meas.DynProp, c.dynProp) << c.vS << " " << c.vObj;
    }
}

TEST_F(RadarArea, CarsSideBySideFormOneGroup)
{
    start();
    put(0, 21, 3, 40, -1.0, 4.5, 1.8, 1.5);   /* right */
    put(1, 22, 3, 40, 1.0, 4.5, 1.8, 1.5);    /* left, 0.2 m apart: 0.3 deg < 2 deg */
    ASSERT_EQ(detect(0.05), 0);
    const tRadarObj &h = rec(0), &m = rec(1);
    EXPECT_EQ(h.Meas.GroupId, 0);
    EXPECT_EQ(m.Meas.GroupId, 0);
    EXPECT_EQ(h.NextInGroup, &m);
    EXPECT_EQ(h.Meas.LeftInGroup, 22);
    EXPECT_EQ(m.Tracked, 0);   /* the head stands for the group */
    const tRadarSensor& s = RadarSensor[0];
    EXPECT_EQ(s.Out->nObj, 1);
    EXPECT_EQ(s.ObjOut[0].ObjId, 21);
    EXPECT_EQ(s.ObjOut[1].ObjId, -1);
    /* the group's extent: both cars side by side */
    EXPECT_GT(h.FootYMax - h.FootYMin, 3.7);
}

TEST_F(RadarArea, PedestrianBehindATruck)
{
    start();
    put(0, 31, 4, 20, 0, 10, 2.5, 3.5, 0.3);   /* truck, 0.3 m ground clearance */
    put(1, 32, 0, 40, 0, 0.5, 0.5, 1.8);       /* pedestrian */
    ASSERT_EQ(detect(0.05), 0);
    const tRadarObj &t = rec(0), &ped = rec(1);
    ASSERT_EQ(ped.Visible, 1);
    EXPECT_EQ(Radar_Behind(&ped, &t), 1);
    EXPECT_EQ(Radar_Behind(&t, &ped), 0);
    EXPECT_EQ(t.OccAz, 0);
    /* the truck lets 0.05 through; a clearance below 0.5 m gives c = 0.1 */
    EXPECT_NEAR(ped.OccAz, 0.95 * (1 - 0.1 * 0.3), 1e-12);
    EXPECT_NEAR(ped.OccEl, 0.95, 1e-12);
    EXPECT_EQ(ped.Meas.GroupId, -1);
}

TEST_F(RadarArea, BeyondMaxNumObjTheFarthestGoAndLeftObjectsReadMinusOne)
{
    start();
    /* fanned out in azimuth so that none hides another */
    for (int k = 0; k < 10; k++) {
        const double d = 20 + 6 * k, az = (-9 + 2 * k) * M_PI / 180;
        put(k, 100 + k, 3, d * std::cos(az), d * std::sin(az), 1, 1, 1.5);
    }
    ASSERT_EQ(detect(0.05), 0);
    const tRadarSensor& s = RadarSensor[0];
    EXPECT_EQ(s.Out->nObj, 8);
    for (int j = 0; j < 8; j++)
        EXPECT_EQ(s.ObjOut[j].ObjId, 100 + j) << j;   /* slots in distance order */
    EXPECT_EQ(rec(8).Tracked, 0);
    EXPECT_EQ(rec(9).Tracked, 0);
    EXPECT_EQ(rec(8).Slot, -1);
    /* object 103 leaves: its slot reads -1 at the next publication, the others keep theirs */
    remove(3);
    ASSERT_EQ(detect(0.10), 0);
    EXPECT_EQ(s.ObjOut[3].ObjId, 108);   /* the freed slot goes to the next new object */
    EXPECT_EQ(s.ObjOut[2].ObjId, 102);
    remove(8);
    remove(9);
    ASSERT_EQ(detect(0.15), 0);
    EXPECT_EQ(s.ObjOut[3].ObjId, -1);
    EXPECT_EQ(s.Out->nObj, 7);
}

/* Distances less than a metre apart: the list is sorted by the distances themselves (their
 * difference truncated to whole metres compared equal and kept the farther one first). */
TEST_F(RadarArea, SortKeepsTheNearerOfCloseObjects)
{
    start({{"MaxNumObj", "1"}});
    const double az = 6 * M_PI / 180;
    put(0, 71, 3, 40.6 * std::cos(az), 40.6 * std::sin(az), 1, 1, 1.5);
    put(1, 72, 3, 40.1 * std::cos(-az), 40.1 * std::sin(-az), 1, 1, 1.5);
    ASSERT_EQ(detect(0.05), 0);
    EXPECT_EQ(RadarSensor[0].ObjOut[0].ObjId, 72);
    EXPECT_EQ(rec(0).Tracked, 0);
    EXPECT_LT(radarSensor[0].ObjList[0]->Meas.Dist, radarSensor[0].ObjList[1]->Meas.Dist);
}

TEST_F(RadarArea, RelevantTargetReleasedByTheLimitKeepsItsId)
{
    start({{"MaxNumObj", "0"}});
    put(0, 41, 3, 30, 0, 4.5, 1.8, 1.5);
    ASSERT_EQ(detect(0.05), 0);
    EXPECT_EQ(RadarSensor[0].Out->RelvTgt, 41);
    EXPECT_EQ(RadarSensor[0].Out->nObj, 0);
    EXPECT_EQ(DDictFind("Sensor.Radar.RA.Obj0.ObjId"), nullptr);
}

TEST_F(RadarArea, MissingMapFailsOnlyTheCalcThatMeetsIt)
{
    start();
    LinMap_Delete(RCSMaps[4].Map);
    RCSMaps[4].Map = nullptr;
    put(0, 51, 3, 30, 0, 4.5, 1.8, 1.5);
    ASSERT_EQ(detect(0.05), 0);
    put(1, 52, 4, 50, 0, 10, 2.5, 3.5);
    trftest::LogLines log;
    EXPECT_EQ(detect(0.10), -1);
    EXPECT_EQ(log.count("RCS-Map \"Truck\" missing!"), 1);
}

TEST_F(RadarArea, FalseTargets)
{
    start({{"FalsePosActive", "1"}, {"ClutterObjMean", "0"}});
    /* the demo road is not under the sensor here: put the frame on the route */
    put(0, 61, 3, 30, 0, 4.5, 1.8, 1.5);
    ASSERT_EQ(detect(0.05), 0);
    EXPECT_EQ(radarSensor[0].nFalse, 0);
    EXPECT_EQ(radarSensor[0].nGhost, 0);   /* no road limits on the demo road */
}

TEST_F(RadarArea, FalseTargetsTakeFreshSlots)
{
    start({{"FalsePosActive", "1"}, {"ClutterObjMean", "3"}, {"MaxNumObj", "20"}});
    int seen = 0;
    for (int d = 1; d <= 5; d++) {
        ASSERT_EQ(detect(0.05 * d), 0);
        const tRadarSensorPriv& p = radarSensor[0];
        EXPECT_LE(p.nFalse, 8);
        seen += p.nFalse;
        int published = 0;
        for (int j = 0; j < 20; j++)
            if (RadarSensor[0].ObjOut[j].ObjId == -2) {
                published++;
                EXPECT_EQ(RadarSensor[0].ObjOut[j].MeasStat, 1);
                EXPECT_TRUE(std::isfinite(RadarSensor[0].ObjOut[j].SNR));
            }
        EXPECT_EQ(published, p.nFalse);
    }
    EXPECT_GT(seen, 0);
}

/* Ghosts on a straight road of our own with a guard rail 3 m right of the sensor: the sensor's
 * ghost handles evaluate that road; the candidates carry the ids of demo traffic objects. */
class RadarGhost : public RadarArea {
protected:
    roadtest::RoadPtr road{RoadNew()};
    void SetUp() override
    {
        RadarArea::SetUp();
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, 1000)};
        const roadeval::BuiltLink link = roadeval::addLink(road.get(), spec);
        ASSERT_GE(link.ObjId, 0);
        tRoadTrfBarrierParam b = {};
        b.sStart = 0;
        b.sEnd = 1000;
        b.t = -3;
        b.kind = 2;
        ASSERT_GE(RoadAddSensorObject(road.get(), link.RefLineId, OT_TrfBarrier, &b, -1), 0);
        ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
        car(0, 30, 0, {{"t 100", "v 0"}});
        car(1, 60, 0, {{"t 100", "v 0"}});
        TrafficRun::start(2);
        /* the sensor at (100, 0), 3 m left of the rail */
        fr1.t_0[0] = 100 - 3.1;
        fr1.t_0[1] = -0.4;
        fr1.t_0[2] = -0.5;
    }
    void useRoad()
    {
        tRadarSensorPriv& p = radarSensor[0];
        RoadDeleteEvalHandle(p.RoadGhost1);
        RoadDeleteEvalHandle(p.RoadGhost2);
        p.RoadGhost1 = RoadNewEvalHandle(road.get(), 0, 0, nullptr);
        p.RoadGhost2 = RoadNewEvalHandle(road.get(), 0, 0, nullptr);
    }
    tSurroundingObj& vehicle(int k, int t, int cls, double dx, double dy)
    {
        tSurroundingObj& it = cls == 4 ? put(k, o(t).ObjId, 4, dx, dy, 10, 2.5, 3.5) : put(k, o(t).ObjId, 3, dx, dy, 4.5, 1.8, 1.5);
        it.Kind = 3;
        it.RoadObjType = -1;
        area.nRoadObj--;
        area.nTrafficObj++;
        return it;
    }
};

TEST_F(RadarGhost, CarBesideTheRailMirrorsBehindItTruckFarAwayDoesNot)
{
    start({{"FalsePosActive", "1"}, {"ClutterObjMean", "0"}});
    useRoad();
    ASSERT_NEAR(S[0], 100, 1e-9);
    ASSERT_NEAR(S[1], 0, 1e-9);
    /* the car's centre 30 m ahead, 1 m left of the rail */
    vehicle(0, 0, 3, 30, -2);
    ASSERT_EQ(detect(0.05), 0);
    const tRadarSensorPriv& p = radarSensor[0];
    ASSERT_EQ(p.nGhost, 1);
    const tRadarObj& g = p.Ghost[1];   /* the right ghost of traffic object 0 */
    const tRadarObj& c = rec(0);
    EXPECT_EQ(g.Meas.ObjId, -o(0).ObjId);
    EXPECT_NEAR(g.Meas.DistY, c.Meas.DistY - 2 * 1.0, 1e-6);
    EXPECT_NEAR(g.Meas.DistX, c.Meas.DistX, 1e-9);
    EXPECT_NEAR(g.Meas.RCS, 0.4 * c.Meas.RCS, 1e-9);
    EXPECT_NEAR(g.Meas.Length, 0.7 * c.Meas.Length, 1e-9);
    EXPECT_EQ(g.OccAz, 0);
    EXPECT_EQ(g.Meas.GroupId, -1);
    EXPECT_EQ(p.Ghost[0].Tracked, 0);   /* no rail on the left */
    int published = 0;
    for (int j = 0; j < RadarSensor[0].MaxNumObj; j++)
        published += RadarSensor[0].ObjOut[j].ObjId == -o(0).ObjId;
    EXPECT_EQ(published, 1);
    /* a truck 90 m ahead beside the rail: its chance stays below 0.2 */
    remove(0);
    vehicle(1, 1, 4, 90, -2);
    ASSERT_EQ(detect(0.10), 0);
    EXPECT_EQ(p.nGhost, 0);
    /* the car's ghost gave its output slot back with the car */
    EXPECT_EQ(p.Ghost[1].Slot, -1);
    for (int j = 0; j < RadarSensor[0].MaxNumObj; j++)
        EXPECT_EQ(p.Slot[j] == 1, RadarSensor[0].ObjOut[j].ObjId != -1) << j;
}

/* The demo road with two cars ahead of the sensor, through the module's own cycle. */
class RadarTraffic : public RadarRun {
protected:
    void SetUp() override
    {
        RadarRun::SetUp();
        fr1.t_0[1] = -1.75;
    }
    void begin(int nCars, const std::map<std::string, std::string>& over = {})
    {
        for (int i = 0; i < nCars; i++) {
            car(i, 30 + 30 * i, 0, {{"t 100", "v 0"}});
            obj(i, "RCSClass", "RCS_Car");
        }
        start(nCars);
        key("Sensor.Radar.N", "1");
        radar(0, over);
        ASSERT_EQ(RadarSensor_New(), 0);
        SimCore.State = SCState_StartLastCycle;
        ASSERT_EQ(cycle(), 0);
        SimCore.State = SCState_Simulate;
    }
    /* the published records of n cycles, whole */
    std::vector<tRadarObjOut> runRecords(int n)
    {
        std::vector<tRadarObjOut> all;
        for (int k = 0; k < n; k++) {
            EXPECT_EQ(cycle(), 0);
            for (int j = 0; j < RadarSensor[0].MaxNumObj; j++)
                all.push_back(RadarSensor[0].ObjOut[j]);
        }
        return all;
    }
};

TEST_F(RadarTraffic, DetectMaskZeroOneIsNeverACandidate)
{
    begin(2);
    o(0).DetectMask = 0;   /* "0 1": seen by other sensors, not by the radar */
    for (int k = 0; k < 120; k++)
        ASSERT_EQ(cycle(), 0);
    const tRadarSensorPriv& p = radarSensor[0];
    EXPECT_EQ(p.nCand, 1);
    EXPECT_EQ(p.ObjList[0]->Meas.ObjId, o(1).ObjId);
    EXPECT_EQ(RadarSensor[0].Out->nObj, 1);
    /* 120 cycles at a detection every 50 from cycle 1: three publications */
    EXPECT_EQ(RadarSensor[0].Out->RolCount, 3u);
}

TEST_F(RadarTraffic, PeriodZeroDetectsEveryCycle)
{
    SimCore.CycPerSec = 500;
    begin(1, {{"CycleTime", "1"}});
    for (int k = 0; k < 5; k++)
        ASSERT_EQ(cycle(), 0);
    EXPECT_EQ(RadarSensor[0].Out->RolCount, 5u);
    SimCore.CycPerSec = 1000;
}

TEST_F(RadarTraffic, SameSeedSameRecordsAndNoNaNAt24GHz)
{
    begin(2);
    const std::vector<tRadarObjOut> a = runRecords(300);
    ASSERT_EQ(RadarSensor_New(), 0);
    SimCore.State = SCState_StartLastCycle;
    ASSERT_EQ(cycle(), 0);
    SimCore.State = SCState_Simulate;
    const std::vector<tRadarObjOut> b = runRecords(300);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(tRadarObjOut)), 0);
    EXPECT_EQ(RadarSensor[0].Out->nObj, 2);
    /* another seed: other fluctuations */
    SimCore.RandomSeed = 43;
    ASSERT_EQ(RadarSensor_New(), 0);
    SimCore.State = SCState_StartLastCycle;
    ASSERT_EQ(cycle(), 0);
    SimCore.State = SCState_Simulate;
    const std::vector<tRadarObjOut> c = runRecords(300);
    EXPECT_NE(std::memcmp(a.data(), c.data(), a.size() * sizeof(tRadarObjOut)), 0);
    /* at 24 GHz there is no clutter model: every published double stays a number */
    key("Sensor.Radar.0.Frequency", "24");
    ASSERT_EQ(RadarSensor_New(), 0);
    SimCore.State = SCState_StartLastCycle;
    ASSERT_EQ(cycle(), 0);
    SimCore.State = SCState_Simulate;
    for (const tRadarObjOut& r : runRecords(300)) {
        for (double v : {r.Dist, r.DistX, r.DistY, r.DistZ, r.Vrel, r.VrelX, r.VrelY, r.ArelX, r.Length, r.Width, r.RCS,
                         r.SignalStrength, r.SNR, r.ProbDetect, r.ProbObst, r.RelCourseAngle})
            ASSERT_TRUE(std::isfinite(v)) << r.ObjId;
    }
    EXPECT_EQ(RadarSensor[0].Out->nObj, 2);
}

} // namespace
