// Sensor object lists and traffic sign lists: barrier boxes by kind, area queries (also against
// a brute-force scan on random layouts), the 40 nearest signs, the polygon count limit.
#include "road/core/roadSensList.h"

#include "road/core/RoadSpline.h"
#include "road/core/roadSensObj.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/eval/tests/roadLookAheadTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <vector>

namespace {

using roadtest::RoadPtr;

// One deleter serves both list types: the pointer type picks the overload. A unique_ptr does not
// call its deleter on null, so a list that could not be built needs no special care in SensPtr or
// SignPtr.
struct ListDel {
    void operator()(tRoadSensObjList* l) const { RoadSensObjListDelete(l); }
    void operator()(tRoadTrfSignList* l) const { RoadTrfSignListDelete(l); }
};
using SensPtr = std::unique_ptr<tRoadSensObjList, ListDel>;
using SignPtr = std::unique_ptr<tRoadTrfSignList, ListDel>;

// A road with one 100 m straight link, on which a test places objects by s along the link and t
// across it. The order of use is: add all objects, call finish(), then build the lists. road must
// stay declared before r, since r is initialised from it.
struct SensRoad {
    RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    roadeval::BuiltLink link;

    SensRoad()
    {
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, 100)};
        spec.margin = 2;   // the barriers stand on the roadside at t = -5
        link = roadeval::addLink(r, spec);
    }
    // The ASSERT only leaves this helper, not the calling test, so after a failure here the test
    // still runs on.
    void finish() { ASSERT_EQ(RoadBuilderFinish(r), 0); }
    // With the defaults the barrier runs from s = 10 to 20 in sections of 2 m, which the tests
    // expect to see as five boxes centred at 11, 13, 15, 17 and 19. The return value is the object
    // id, negative on failure.
    int barrier(int kind, int postKind, double s0 = 10, double s1 = 20, double t = -5)
    {
        tRoadTrfBarrierParam p = {};
        p.sStart = s0;
        p.sEnd = s1;
        p.t = t;
        p.kind = kind;
        p.postKind = postKind;
        p.spacing = 2;
        return RoadAddSensorObject(r, link.RefLineId, OT_TrfBarrier, &p, -1);
    }
    // The returned id is the parent that sign() needs; a sign hangs on a mount and not on the
    // reference line.
    int mount(double s, double t)
    {
        tRoadMountParam p = {};
        p.s = s;
        p.t = t;
        p.height = 3;
        p.kind = 1;
        return RoadAddSensorObject(r, link.RefLineId, OT_Mount, &p, -1);
    }
    // The texts are cast only because the parameter fields are plain char*; they point to
    // literals, which nobody may write to.
    int sign(int mountId, const char* type = "Speed")
    {
        tRoadTrfSignParam p = {};
        p.type = const_cast<char*>(type);
        p.value = const_cast<char*>("50");
        p.width = p.height = 0.6;
        p.slotHeight = 2;
        return RoadAddSensorObject(r, mountId, OT_TrfSign, &p, -1);
    }
};

// The corners go round the rectangle in order, so the four points form a simple outline. The
// default nMax lies above the box count of every layout here, so a result is cut short only where
// a test asks for it. The sensor position stays at the origin unless the caller sets it.
tRoadSensArea rect(double x0, double y0, double x1, double y1, int nMax = 1000)
{
    tRoadSensArea a = {};
    a.nPoints = 4;
    const double pts[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    std::memcpy(a.Points, pts, sizeof pts);
    a.nMax = nMax;
    return a;
}

// Runs the query and returns exactly the boxes it reported. The buffer has at least one entry even
// for nMax = 0, and res.n starts at -1 so that a query returning 0 without writing the count fails
// the comparison. The tests treat the boxes as the list's own, so keep the list alive while using
// them.
std::vector<const tRoadSensBox*> query(const tRoadSensObjList* l, const tRoadSensArea& a)
{
    std::vector<const tRoadSensBox*> boxes(static_cast<size_t>(std::max(a.nMax, 1)));
    tRoadSensObjResult res = {boxes.data(), -1};
    const int n = RoadSensObjListInArea(l, &a, &res);
    EXPECT_EQ(n, res.n);
    boxes.resize(static_cast<size_t>(std::max(n, 0)));
    return boxes;
}

TEST(RoadSensList, GuardRailPostsAndBands)
{
    SensRoad m;
    const int id = m.barrier(2, 1);
    ASSERT_GE(id, 0);
    m.finish();
    const tRoadSensArea all = rect(-10, -10, 110, 10);

    SensPtr posts(RoadSensObjListNew(m.r, ROAD_SOL_POSTS));
    ASSERT_NE(posts, nullptr);
    auto got = query(posts.get(), all);
    ASSERT_EQ(got.size(), 5u);
    // The boxes are expected in order along the road, so index i stands for the post at x = 11 +
    // 2i.
    for (int i = 0; i < 5; ++i) {
        const tRoadSensBox* b = got[i];
        EXPECT_EQ(b->cls, 20);
        EXPECT_EQ(b->objId, id);
        EXPECT_NEAR(b->x, 11 + 2 * i, 1e-6);
        // The assembly is 0.155 deep and centred on t = -5; the post, 0.1 deep, ends flush with
        // one edge of it, so its centre is shifted by 0.0275 to y = -4.9725.
        EXPECT_NEAR(b->y, -5 + (0.155 - 0.1) / 2, 1e-6);
        // The post reaches 0.1 below the surface: its centre at 0.275 and half height of 0.375
        // span z = -0.1 to 0.65.
        EXPECT_NEAR(b->z, 0.75 / 2 - 0.1, 1e-6);
        EXPECT_NEAR(b->length, 0.1, 1e-12);
        EXPECT_NEAR(b->height, 0.75, 1e-12);
        EXPECT_NEAR(b->xAxis[0], -1, 1e-9);   // right of the road, right-hand traffic
        EXPECT_NEAR(b->yAxis[1], -1, 1e-9);
    }

    SensPtr both(RoadSensObjListNew(m.r, ROAD_SOL_BARRIERS));
    got = query(both.get(), all);
    ASSERT_EQ(got.size(), 10u);
    int bands = 0;
    for (const tRoadSensBox* b : got)
        if (b->cls == 30) {
            ++bands;
            EXPECT_NEAR(b->height, 0.62, 1e-12);
            EXPECT_NEAR(b->length, 2, 1e-12);
            EXPECT_NEAR(b->width, 0.05, 1e-12);
            // The band ends flush with the other edge of the same depth: its centre is at -5.0525
            // and its outer face at -5.0775.
            EXPECT_NEAR(b->y, -5 - (0.155 - 0.05) / 2, 1e-6);
            // A band 0.62 high with its top at 0.75 has its centre at 0.44 and its lower edge at
            // 0.13.
            EXPECT_NEAR(b->z, 0.75 - 0.31, 1e-6);
        }
    EXPECT_EQ(bands, 5);
    // The bands alone give five, so the ten boxes above are the posts and bands added up, with
    // none counted twice.
    SensPtr bandOnly(RoadSensObjListNew(m.r, ROAD_SOL_BANDS));
    EXPECT_EQ(RoadSensObjListCount(bandOnly.get()), 5);
}

TEST(RoadSensList, BarrierKindsGiveTheirBoxes)
{
    struct Case {
        int kind, postKind;
        int count, cls;
    } cases[] = {
        {4, 1, 0, 0}, {0, 1, 0, 0}, {1, 3, 0, 0}, {1, 2, 10, 21}, {3, 99, 10, 22},
        {5, 7, 5, 22}, {6, 0, 5, 23}, {7, 0, 5, 23},
    };
    // Each case gets a road of its own, so the counts never add up over the cases. A count of 0
    // still needs the barrier itself to be accepted: it exists on the road but yields no box.
    for (const Case& c : cases) {
        SensRoad m;
        ASSERT_GE(m.barrier(c.kind, c.postKind), 0);
        m.finish();
        SensPtr l(RoadSensObjListNew(m.r, ROAD_SOL_BARRIERS));
        auto got = query(l.get(), rect(-10, -10, 110, 10));
        EXPECT_EQ(static_cast<int>(got.size()), c.count) << c.kind << " " << c.postKind;
        if (!got.empty()) {
            // Where bands (class 30) are in the list too, either kind may come first, so the class
            // is read from the first box that is no band, looking no further than the second.
            EXPECT_EQ(got[0]->cls == 30 ? got[1]->cls : got[0]->cls, c.cls) << c.kind;
        }
    }
}

TEST(RoadSensList, AreaQueryLimits)
{
    SensRoad m;
    m.barrier(2, 1);
    m.finish();
    SensPtr l(RoadSensObjListNew(m.r, ROAD_SOL_POSTS));
    EXPECT_EQ(query(l.get(), rect(-50, -10, -20, 10)).size(), 0u);   // left of every box
    // Five posts lie in the area but only three fit. The cut keeps the first ones along the road,
    // at 11, 13 and 15.
    auto three = query(l.get(), rect(-10, -10, 110, 10, 3));
    ASSERT_EQ(three.size(), 3u);
    EXPECT_NEAR(three[2]->x, 15, 1e-6);

    tRoadSensArea a = rect(-10, -10, 110, 10);
    // Ten points are the most an area may have, so 11 is the first count above the limit. A bad
    // count gives an empty result, not an error code.
    for (int n : {0, -1, 11, 1000}) {
        a.nPoints = n;
        EXPECT_EQ(query(l.get(), a).size(), 0u) << n;
    }
    a = rect(-10, -10, 110, 10, 0);
    EXPECT_EQ(query(l.get(), a).size(), 0u);
    // A list needs at least one kind of box and a road; otherwise the result is null and not an
    // empty list.
    EXPECT_EQ(RoadSensObjListNew(m.r, 0), nullptr);
    EXPECT_EQ(RoadSensObjListNew(nullptr, 1), nullptr);
}

/* Random polygons of 3..10 points around a centre. */
tRoadSensArea randomArea(std::mt19937& rng)
{
    std::uniform_real_distribution<double> cx(-10, 110), cy(-8, 8), rad(1, 30), ang(0, 2 * M_PI);
    tRoadSensArea a = {};
    // rng() % 8 is 0 to 7, so the polygon has 3 to 10 points and reaches the limit without passing
    // it.
    a.nPoints = 3 + static_cast<int>(rng() % 8);
    // Far above the 300 boxes of the layout, so the cut at nMax can never pass for a wrong query
    // result.
    a.nMax = 100000;
    const double x = cx(rng), y = cy(rng);
    std::vector<double> angles(static_cast<size_t>(a.nPoints));
    for (double& v : angles)
        v = ang(rng);
    // Sorted angles make the outline turn round the centre instead of jumping back and forth
    // across it. The radii stay random, so dented, non-convex areas are tested as well.
    std::sort(angles.begin(), angles.end());
    for (int i = 0; i < a.nPoints; ++i) {
        const double rr = rad(rng);
        a.Points[i][0] = x + rr * std::cos(angles[i]);
        a.Points[i][1] = y + rr * std::sin(angles[i]);
    }
    return a;
}

TEST(RoadSensList, RandomLayoutsMatchABruteForceScan)
{
    SensRoad m;
    // The fixed seed makes a failure repeatable with the same build. Expect no exact positions,
    // though: the order in which the two arguments of mount() are drawn is up to the compiler.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> s(1, 99), t(-5, 5);
    for (int i = 0; i < 150; ++i) {
        const int mt = m.mount(s(rng), t(rng));
        ASSERT_GE(mt, 0);
        ASSERT_GE(m.sign(mt, i % 3 == 0 ? "Stop" : "Speed"), 0);
    }
    m.finish();
    SensPtr poles(RoadSensObjListNew(m.r, ROAD_SOL_POLES | ROAD_SOL_SIGNS));
    // An area covering everything yields the reference set: 150 poles and 150 signs, one box each.
    const auto everything = query(poles.get(), rect(-1e6, -1e6, 1e6, 1e6));
    ASSERT_EQ(everything.size(), 300u);
    SignPtr signs(RoadTrfSignListNew(m.r, -1, 0, nullptr));
    ASSERT_NE(signs, nullptr);

    for (int q = 0; q < 200; ++q) {
        const tRoadSensArea a = randomArea(rng);
        // A multiset, so that a box reported twice fails the comparison; a plain set would hide
        // it.
        std::multiset<const tRoadSensBox*> want;
        for (const tRoadSensBox* b : everything) {
            const double c[2] = {b->x, b->y};
            // The centre alone decides: a box whose outline reaches into the area but whose centre
            // lies outside does not count.
            if (roadPointInPolygon(c, a.nPoints, a.Points))
                want.insert(b);
        }
        const auto got = query(poles.get(), a);
        EXPECT_EQ(std::multiset<const tRoadSensBox*>(got.begin(), got.end()), want) << q;

        std::set<int> wantSigns;
        for (const tRoadSensBox* b : want)
            if (b->cls == 11)
                wantSigns.insert(b->objId);
        tRoadTrfSignResult res;
        tRoadSensArea sa = a;
        const int n = RoadTrfSignListInArea(signs.get(), &sa, &res);
        // The sign result holds at most 40 entries. With more signs inside, the two sets would
        // differ by design, so such areas are left out.
        if (wantSigns.size() <= 40) {
            std::set<int> gotSigns;
            for (int i = 0; i < n; ++i)
                gotSigns.insert(res.Info[i].ObjId);
            // The sign list keys on the sign position, boxes on the centre 2.5 mm in front.
            std::vector<int> diff;
            std::set_symmetric_difference(gotSigns.begin(), gotSigns.end(), wantSigns.begin(),
                                          wantSigns.end(), std::back_inserter(diff));
            // A sign that close to an edge can be inside by one point and outside by the other, so
            // a single difference is allowed.
            EXPECT_LE(diff.size(), 1u) << q;
        }
    }
}

TEST(RoadSensList, FortyNearestSignsInOrder)
{
    SensRoad m;
    std::vector<int> ids;
    // The signs stand at x = 90 down to 2. Thus ids[0] is the farthest one and ids.back() the
    // nearest.
    for (int i = 45; i >= 1; --i)   // added far to near: the order must come from the query
        ids.push_back(m.sign(m.mount(2.0 * i, -4), i % 2 ? "Speed" : "Stop"));
    m.sign(m.mount(95, -4));        // outside the polygon
    m.finish();
    SignPtr all(RoadTrfSignListNew(m.r, -1, 0, nullptr));
    // The edge at x = 91 takes in all 45 signs, five more than the result can hold, and leaves out
    // the one at 95.
    tRoadSensArea a = rect(0, -10, 91, 10);
    a.SensPos[0] = 0;
    a.SensPos[1] = -4;
    tRoadTrfSignResult res;
    ASSERT_EQ(RoadTrfSignListInArea(all.get(), &a, &res), 40);
    EXPECT_EQ(res.n, 40);
    // The signs stand 2 m apart in one line with the sensor, so no two distances are equal and the
    // order can be checked strictly.
    for (int i = 1; i < 40; ++i)
        EXPECT_LT(res.Info[i - 1].SensDist2, res.Info[i].SensDist2);
    EXPECT_EQ(res.Info[0].ObjId, ids.back());
    EXPECT_NEAR(res.Info[0].SensDiff[0], res.Info[0].Pos[0], 1e-12);
    // The squared distance includes the height. The + 4 comes from the sensor at y = -4, while its
    // x and z are 0.
    EXPECT_NEAR(res.Info[0].SensDist2, res.Info[0].Pos[0] * res.Info[0].Pos[0] +
                                           std::pow(res.Info[0].Pos[1] + 4, 2) +
                                           res.Info[0].Pos[2] * res.Info[0].Pos[2], 1e-9);
    EXPECT_STREQ(res.Info[0].Value, "50");
    // The 40th nearest sign is i = 40 at x = 80; those from 82 to 90 are dropped.
    EXPECT_NEAR(res.Info[39].Pos[0], 80, 0.1);

    // A refused polygon must also reset res.n, which still holds 40 from the query before.
    a.nPoints = 11;
    EXPECT_EQ(RoadTrfSignListInArea(all.get(), &a, &res), 0);
    EXPECT_EQ(res.n, 0);

    // A type filter keeps only the wanted numbers; a route index naming no route gives none.
    tRoadTrfSignInfo info;
    ASSERT_EQ(RoadGetTrfSign(m.r, ids[0], &info), 0);
    // Type numbers are read from a sign of the road rather than written into the test. In spite of
    // its name, the variable holds the number of "Speed".
    const int stop = info.TypeNo;   // i = 45 is odd: "Speed"
    SignPtr one(RoadTrfSignListNew(m.r, -1, 1, &stop));
    a.nPoints = 4;
    // The odd i from 1 to 45 make 23 signs. The extra sign at 95 is a "Speed" too but lies outside
    // the area.
    EXPECT_EQ(RoadTrfSignListInArea(one.get(), &a, &res), 23);
    EXPECT_EQ(RoadTrfSignListNew(m.r, 0, 0, nullptr), nullptr);
    // The id of a link exists but names no sign, which gives an error code of its own.
    EXPECT_EQ(RoadGetTrfSign(m.r, m.link.ObjId, &info), -7);
}

TEST(RoadSensList, SignTextsAreCutToTheirFields)
{
    SensRoad m;
    // Both texts are longer than their fields, so each is cut: 300 characters to 255 and 40 to 31.
    // The comparison as std::string also needs the terminating zero to be in place after the cut.
    const std::string longValue(300, 'v'), longType(40, 't');
    const int mt = m.mount(10, -4);
    tRoadTrfSignParam p = {};
    p.type = const_cast<char*>(longType.c_str());
    p.value = const_cast<char*>(longValue.c_str());
    const int id = RoadAddSensorObject(m.r, mt, OT_TrfSign, &p, -1);
    ASSERT_GE(id, 0);
    m.finish();
    tRoadTrfSignInfo info;
    ASSERT_EQ(RoadGetTrfSign(m.r, id, &info), 0);
    EXPECT_EQ(std::string(info.Type), longType.substr(0, 31));
    EXPECT_EQ(std::string(info.Value), longValue.substr(0, 255));

    tRoadTrfSignInfo* list = nullptr;
    // The call returns the count and allocates the array, which the caller releases with free().
    ASSERT_EQ(RoadGetTrfSignList(m.r, -1, &list), 1);
    EXPECT_EQ(list[0].Dir, 1);
    EXPECT_NEAR(list[0].RouteDist, 10, 0.1);   // the sign sits where its mount slot puts it
    free(list);
    EXPECT_EQ(RoadGetTrfSignList(nullptr, -1, &list), -110);
    EXPECT_EQ(RoadGetTrfSignList(m.r, 3, &list), -21);
}

/* Traffic lights of a straight road with a route along its right lane: two controls of two
 * lights each, a stop marker tied to each control on the route's lane, one tied to a control on
 * the opposite lane and one tied to none. */
struct LightRoad : roadahead::Straight {
    int ctrl[2] = {-1, -1};
    int lights[2][2] = {{-1, -1}, {-1, -1}};

    LightRoad()
    {
        const char* names[2] = {"Main", "Side"};
        for (int c = 0; c < 2; ++c) {
            tRoadTrfLightCtrlParam cp = {};
            cp.name = const_cast<char*>(names[c]);
            ctrl[c] = RoadAddControl(r, OT_Control, &cp);
            for (int k = 0; k < 2; ++k) {
                tRoadMountParam mp = {};
                // The poles stand at s = 100 and 110 for the first control, 300 and 310 for the
                // second; the stops at 95 and 295 lie 5 m before each pair.
                mp.s = 100 + 200 * c + 10 * k;
                mp.t = -4;
                mp.height = 3;
                mp.kind = 1;
                const int pole = RoadAddSensorObject(r, link.RefLineId, OT_Mount, &mp, -1);
                // The light type differs within a pair (3 and 4), so the test can tell the two
                // lights of a control apart.
                tRoadTrfLightParam lp = {ctrl[c], 3 + k, 0, 1, 2.5, 0, 0, 0, 0, 0};
                lights[c][k] = RoadAddSensorObject(r, pole, OT_TrfLight, &lp, -1);
            }
        }
        stop(95, ctrl[0], 1);
        stop(295, ctrl[1], 1);
        stop(500, -1, 1);         // a plain stop: no control, no entry
        stop(700, ctrl[0], -1);   // valid against the route only: not on its lane's path
        makeRoute();
    }
    void stop(double s, int ctrlId, int dirValid)
    {
        tRoadMarkerParam p = {};
        p.DrvStop = {s, 0, 0, 0, dirValid, 0, ctrlId, 2.0, nullptr};
        EXPECT_GE(RoadAddMarkerAuto(r, link.ObjId, OT_MarkerDrvStop, &p), 0);
    }
};

// Owns the entries of one call. Freeing needs the count as well as the pointer, so n must take the
// call's return value. Do not copy it: both copies would free the same entries.
struct LightList {
    tRoadTrfLightEntry* e = nullptr;
    int n = 0;
    ~LightList() { RoadTrfLightEntriesFree(e, n); }
};

TEST(RoadSensList, TrfLightListOfControlsAndRoute)
{
    LightRoad m;
    ASSERT_EQ(m.update(), 0);
    const tRoadRoute* route = m.rec();
    ASSERT_NE(route, nullptr);

    /* Every control: one entry per light, with the control's name. */
    LightList all;
    all.n = RoadGetTrfLightList(m.r, -1, &all.e);
    ASSERT_EQ(all.n, 4);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k) {
            // Entries are grouped by control and keep the order in which the lights were added:
            // the first light of the second control is entry 2.
            const tRoadTrfLightEntry& e = all.e[2 * c + k];
            EXPECT_EQ(e.CtrlId, m.ctrl[c]);
            EXPECT_EQ(e.ObjId, m.lights[c][k]);
            EXPECT_EQ(e.LightType, 3 + k);
            EXPECT_STREQ(e.CtrlName, c == 0 ? "Main" : "Side");
            // A control without a text must give an empty string; a null pointer would fail here.
            EXPECT_STREQ(e.CtrlText, "");
        }

    /* Along the route: the stop markers tied to a control, at their route position. */
    LightList along;
    along.n = RoadGetTrfLightList(m.r, route->Slot, &along.e);
    // Four stops were added but only those at 95 and 295 meet both conditions, a control and the
    // route's own lane.
    ASSERT_EQ(along.n, 2);
    const double want[2] = {95, 295};
    for (int c = 0; c < 2; ++c) {
        const tRoadTrfLightEntry& e = along.e[c];
        EXPECT_EQ(e.CtrlId, m.ctrl[c]);
        // These entries come from stop markers and not from lights, so there is no light object to
        // name.
        EXPECT_EQ(e.ObjId, -1);
        EXPECT_EQ(e.LightType, 16);
        EXPECT_NEAR(e.Pos, want[c], 1e-6);
        EXPECT_STREQ(e.CtrlName, c == 0 ? "Main" : "Side");
    }

    struct Case {
        const char* what;
        tRoad* road;
        int index;
        int rc;
    } cases[] = {
        {"no road", nullptr, -1, -110},
        {"no such route", m.r, route->Slot + 1, -21},
        {"index below -1", m.r, -2, -21},
    };
    for (const Case& c : cases) {
        tRoadTrfLightEntry* out = nullptr;
        EXPECT_EQ(RoadGetTrfLightList(c.road, c.index, &out), c.rc) << c.what;
        // A failed call must leave the pointer null, so the caller has nothing to free.
        EXPECT_EQ(out, nullptr) << c.what;
    }

    /* The older route model knows no route of a road read from current files. */
    m.r->ModelFlags |= ROAD_MF_OLD_ROUTES;
    tRoadTrfLightEntry* out = nullptr;
    EXPECT_EQ(RoadGetTrfLightList(m.r, 0, &out), -21);
    // The list over all controls does not depend on routes, so the flag leaves its four entries as
    // they were.
    EXPECT_EQ(RoadGetTrfLightList(m.r, -1, &out), 4);
    RoadTrfLightEntriesFree(out, 4);
    m.r->ModelFlags &= ~ROAD_MF_OLD_ROUTES;
}

} // namespace

/* A copy owns every text of the record (a traffic sign has the most) and clearing frees them all
 * (the leak check of the sanitizer build sees one that stays). */
TEST(RoadSensObjParam, CopyOwnsEveryTextAndClearFreesThem)
{
    tRoadTrfSignParam src{};
    // Ten different texts, so a copy that mixes up two fields is noticed. The three arrays here
    // share one order: a text added to the record must go into each at the same index.
    char* const texts[] = {const_cast<char*>("t"), const_cast<char*>("v"), const_cast<char*>("s"),
                           const_cast<char*>("1t"), const_cast<char*>("1v"), const_cast<char*>("1s"),
                           const_cast<char*>("2t"), const_cast<char*>("2v"), const_cast<char*>("2s"),
                           const_cast<char*>("o")};
    char** const fields[] = {&src.type, &src.value, &src.style, &src.suppl1Type,
                             &src.suppl1Value, &src.suppl1Style, &src.suppl2Type,
                             &src.suppl2Value, &src.suppl2Style, &src.options};
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = texts[i];
    src.width = 0.6;

    tRoadTrfSignParam dst{};
    ASSERT_EQ(roadSensObjParamCopy(OT_TrfSign, &src, &dst), 0);
    EXPECT_EQ(dst.width, 0.6);
    char** const copied[] = {&dst.type, &dst.value, &dst.style, &dst.suppl1Type,
                             &dst.suppl1Value, &dst.suppl1Style, &dst.suppl2Type,
                             &dst.suppl2Value, &dst.suppl2Style, &dst.options};
    for (size_t i = 0; i < std::size(copied); ++i) {
        ASSERT_NE(*copied[i], nullptr) << i;
        // Equal text at another address proves a real copy. With a shared pointer, clearing dst
        // would free a string literal.
        EXPECT_NE(*copied[i], texts[i]) << i;
        EXPECT_STREQ(*copied[i], texts[i]) << i;
    }
    roadSensObjParamClear(OT_TrfSign, &dst);
    // The fields must be null after clearing, so that no pointer to freed memory stays in the
    // record.
    for (size_t i = 0; i < std::size(copied); ++i)
        EXPECT_EQ(*copied[i], nullptr) << i;

    /* A barrier's texts and its point list. */
    tRoadSensPoint pts[2]{};
    tRoadTrfBarrierParam b{};
    b.text = const_cast<char*>("bar");
    b.railMaterial = const_cast<char*>("rail");
    b.nPoints = 2;
    b.points = pts;
    tRoadTrfBarrierParam bc{};
    ASSERT_EQ(roadSensObjParamCopy(OT_TrfBarrier, &b, &bc), 0);
    EXPECT_STREQ(bc.railMaterial, "rail");
    // A text missing in the source stays null in the copy and does not turn into an empty string.
    EXPECT_EQ(bc.postMaterial, nullptr);
    EXPECT_NE(bc.points, pts);
    roadSensObjParamClear(OT_TrfBarrier, &bc);
    EXPECT_EQ(bc.text, nullptr);
    EXPECT_EQ(bc.railMaterial, nullptr);
    EXPECT_EQ(bc.points, nullptr);
    // The count goes back to 0 together with the pointer, so no loop over nPoints can run into the
    // freed points.
    EXPECT_EQ(bc.nPoints, 0);
}
