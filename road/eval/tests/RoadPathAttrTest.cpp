// Path attribute lists and object lists: the default speed, explicit and "road speed" markers,
// the walk over lane sections with propagation, the carry onto junction connection paths, wind
// and user kinds at a path position, the object list range, and deleting a path's markers.
#include "road/eval/roadPathAttr.h"

#include "road/eval/roadMarker.h"
#include "road/eval/tests/roadLookAheadTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using roadahead::addSpeed;
using roadahead::entries;
using roadahead::Straight;
using roadahead::TypeSpeed;

constexpr double Kmh = 1 / 3.6;

TEST(RoadPathAttr, WithoutMarkersEveryPathHoldsItsSpeedTypeSpeed)
{
    roadroute::Chain c;
    RoadSetRSTSpeed(c.r, 7, TypeSpeed);
    ASSERT_EQ(RoadBuilderUpdate(c.r, MAX_PHASES), 0);
    for (int id : {c.lp[0], c.lpLeft[1], c.cp[0], c.cpBack[1]}) {
        const tRoadPathAttrList* l = roadPathGetAttrList(c.r, id, MK_DrvSpeed);
        ASSERT_NE(l, nullptr) << id;
        ASSERT_EQ(l->n, 1);
        EXPECT_EQ(l->Items[0].s, 0);
        EXPECT_EQ(l->Items[0].Value, TypeSpeed);
        EXPECT_EQ(l->Items[0].MarkerId, -1);
        EXPECT_EQ(l->Items[0].Set, 0);
        EXPECT_EQ(roadPathGetObjList(c.r, id)->n, 0);
    }
    /* Seven built-in kinds: speed and wind lists only; no list for other kinds or ids. */
    EXPECT_EQ(c.r->nPathAttrLists, 2);
    EXPECT_NE(roadPathGetAttrList(c.r, c.lp[0], MK_EnvWind), nullptr);
    EXPECT_EQ(roadPathGetAttrList(c.r, c.lp[0], MK_DrvStop), nullptr);
    EXPECT_EQ(roadPathGetAttrList(c.r, -1, MK_DrvSpeed), nullptr);
    EXPECT_EQ(roadPathGetAttrList(c.r, c.links[0], MK_DrvSpeed), nullptr);
}

TEST(RoadPathAttr, SpeedMarkersSetTheirLanesAndExplicitOnesCarryIntoTheJunction)
{
    roadroute::Chain c;
    RoadSetRSTSpeed(c.r, 7, TypeSpeed);
    const int m50 = addSpeed(c.r, c.links[0], 40, 50);
    const int road = addSpeed(c.r, c.links[1], 30, -1);
    ASSERT_GE(m50, 0);
    ASSERT_GE(road, 0);
    ASSERT_EQ(RoadBuilderUpdate(c.r, MAX_PHASES), 0);

    auto lp0 = entries(c.r, c.lp[0], MK_DrvSpeed);
    ASSERT_EQ(lp0.size(), 2u);
    EXPECT_NEAR(lp0[1].s, 40, 1e-9);
    EXPECT_NEAR(lp0[1].v, 50 * Kmh, 1e-9);
    EXPECT_EQ(lp0[1].set, 1);
    /* Valid along the link only: the left lane keeps its default. */
    EXPECT_EQ(entries(c.r, c.lpLeft[0], MK_DrvSpeed).size(), 1u);
    /* The junction connection path starts with the explicit speed in force where it leaves. */
    auto cp0 = entries(c.r, c.cp[0], MK_DrvSpeed);
    ASSERT_EQ(cp0.size(), 1u);
    EXPECT_NEAR(cp0[0].v, 50 * Kmh, 1e-9);
    EXPECT_EQ(cp0[0].set, 1);

    /* A negative speed stands for the speed type's and is not carried on. */
    auto lp1 = entries(c.r, c.lp[1], MK_DrvSpeed);
    ASSERT_EQ(lp1.size(), 2u);
    EXPECT_NEAR(lp1[1].v, TypeSpeed, 1e-9);
    EXPECT_EQ(lp1[1].set, 0);
    auto cp1 = entries(c.r, c.cp[1], MK_DrvSpeed);
    ASSERT_EQ(cp1.size(), 1u);
    EXPECT_EQ(cp1[0].set, 0);
}

TEST(RoadPathAttr, MarkerWalksOverLaneSectionsAndPropagates)
{
    Straight st;
    /* Sections from 0, 300 and 600; a marker at 100 valid along the link. */
    const tRoadLaneSectionParam a = {300}, b = {600};
    ASSERT_GE(RoadAddLaneSection(st.r, st.link.ObjId, &a), 0);
    ASSERT_GE(RoadAddLaneSection(st.r, st.link.ObjId, &b), 0);
    ASSERT_GE(addSpeed(st.r, st.link.ObjId, 100, 80), 0);
    ASSERT_EQ(st.update(), 0);

    const tRoadLink* link = roadtest::linkRec(st.r, st.link.ObjId);
    std::vector<int> right;
    for (const tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr; ls = ls->Next)
        right.push_back(ls->Lanes[1][0]->LanePathId);
    ASSERT_EQ(right.size(), 3u);
    auto first = entries(st.r, right[0], MK_DrvSpeed);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NEAR(first[1].s, 100, 1e-9);
    /* The later sections' lanes continue a lane path: they start with the speed by
     * propagation. */
    for (int k = 1; k < 3; ++k) {
        auto e = entries(st.r, right[k], MK_DrvSpeed);
        ASSERT_EQ(e.size(), 1u) << k;
        EXPECT_NEAR(e[0].v, 80 * Kmh, 1e-9);
        EXPECT_EQ(e[0].set, 1);
    }

    /* A successor that starts with its own explicit speed keeps it and stops the carry. */
    const int own = addSpeed(st.r, st.link.ObjId, 300, 30);
    ASSERT_GE(own, 0);
    ASSERT_EQ(st.update(), 0);
    auto mid = entries(st.r, right[1], MK_DrvSpeed);
    ASSERT_EQ(mid.size(), 1u);
    EXPECT_NEAR(mid[0].v, 30 * Kmh, 1e-9);
    EXPECT_NEAR(entries(st.r, right[2], MK_DrvSpeed)[0].v, 30 * Kmh, 1e-9);
}

TEST(RoadPathAttr, WindAndUserKindsAtAPathPosition)
{
    Straight st;
    ASSERT_GE(RoadAddUserMarkerType(st.r, "Gate", ""), 0);
    const int kind = RoadFindUserMarkerTypeIdx(st.r, "Gate");
    ASSERT_GE(roadahead::addWind(st.r, st.link.ObjId, 200, 12, 90), 0);
    tRoadMarkerParam up = {};
    up.User = {500, 500, 0, 0, 0, 0, 1, 1, const_cast<char*>("Gate"), nullptr};
    ASSERT_GE(RoadAddMarkerAuto(st.r, st.link.ObjId, OT_MarkerUser, &up), 0);
    ASSERT_EQ(st.update(), 0);
    ASSERT_EQ(st.r->nPathAttrLists, 3);

    double w[3] = {9, 9, 9};
    ASSERT_EQ(roadPathGetWindAtS(st.r, st.lp, 100, w), 0);
    EXPECT_EQ(w[0], 0);
    ASSERT_EQ(roadPathGetWindAtS(st.r, st.lp, 250, w), 0);
    EXPECT_NEAR(w[0], 12, 1e-9);
    EXPECT_NEAR(w[1], M_PI / 2, 1e-9);
    EXPECT_EQ(w[2], 0);
    EXPECT_EQ(roadPathGetWindAtS(st.r, st.lp, 1000.1, w), -1);
    EXPECT_EQ(roadPathGetWindAtS(st.r, -1, 10, w), -1);
    EXPECT_EQ(roadPathGetWindAtS(st.r, st.link.ObjId, 10, w), -1);

    int active = -1;
    double v[3] = {0, 0, 0};
    ASSERT_EQ(roadPathGetAttrAtS(st.r, st.lp, 100, MK_DrvSpeed, &active, v), 0);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(v[0], -1.0);   /* no marker: the speed type's */
    ASSERT_EQ(roadPathGetAttrAtS(st.r, st.lp, 100, kind, &active, v), 0);
    EXPECT_EQ(active, 0);
    ASSERT_EQ(roadPathGetAttrAtS(st.r, st.lp, 600, kind, &active, v), 0);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(roadPathGetAttrAtS(st.r, st.lp, 600, MK_DrvPylon, &active, v), -1);
}

TEST(RoadPathAttr, ObjectListHoldsTheMarkersWithinThePath)
{
    Straight st(200);
    const int p1 = roadahead::addStop(st.r, st.link.ObjId, 150);
    const int p0 = roadahead::addPylon(st.r, st.link.ObjId, 50);
    const int back = roadahead::addPylon(st.r, st.link.ObjId, 60, -1);
    const int across = addSpeed(st.r, st.link.ObjId, 180, 40);
    ASSERT_EQ(st.update(), 0);
    (void)back;
    /* Reaching on to 250, beyond the lane path's end (200). */
    int type = -1;
    static_cast<tRoadMarker*>(roadObjGetData(st.r, across, &type))->Place.sRange[1] = 250;
    roadPathObjListUpdate(st.r, st.lp);

    const tRoadPathObjList* objs = roadPathGetObjList(st.r, st.lp);
    ASSERT_NE(objs, nullptr);
    ASSERT_EQ(objs->n, 2);
    EXPECT_EQ(objs->Items[0].ObjId, p0);
    EXPECT_NEAR(objs->Items[0].s, 50, 1e-9);
    EXPECT_EQ(objs->Items[1].ObjId, p1);
    for (int k = 0; k < objs->n; ++k)
        EXPECT_NE(objs->Items[k].ObjId, across);
    /* The marker knows the path it lies on. */
    auto* m = static_cast<tRoadMarker*>(roadObjGetData(st.r, p0, &type));
    ASSERT_EQ(m->workN[0], 1);
    EXPECT_EQ(static_cast<tRoadMarkerPathRef*>(m->workBuf)[0].PathId, st.lp);
    EXPECT_EQ(roadPathGetObjList(st.r, st.link.ObjId), nullptr);
}

TEST(RoadPathAttr, ListsAreKeptUntilAnInputChanges)
{
    Straight st;
    RoadSetRSTSpeed(st.r, 7, TypeSpeed);
    ASSERT_EQ(st.update(), 0);
    /* A value no build writes shows whether the next update built the lists again. */
    auto stamp = [&] { roadPathGetAttrList(st.r, st.lp, MK_DrvSpeed)->Items[0].Value = -7; };
    auto start = [&] { return entries(st.r, st.lp, MK_DrvSpeed)[0].v; };

    stamp();
    ASSERT_EQ(st.update(), 0);
    EXPECT_EQ(start(), -7) << "nothing changed: kept";

    RoadSetRSTSpeed(st.r, 7, 2 * TypeSpeed);
    ASSERT_EQ(st.update(), 0);
    EXPECT_NEAR(start(), 2 * TypeSpeed, 1e-9) << "speed of the speed type";

    stamp();
    const int m = addSpeed(st.r, st.link.ObjId, 100, 80);
    ASSERT_GE(m, 0);
    ASSERT_EQ(st.update(), 0);
    EXPECT_NEAR(start(), 2 * TypeSpeed, 1e-9) << "marker added";
    EXPECT_EQ(entries(st.r, st.lp, MK_DrvSpeed).size(), 2u);

    stamp();
    RoadDeleteObject(st.r, m);
    ASSERT_EQ(st.update(), 0);
    EXPECT_EQ(entries(st.r, st.lp, MK_DrvSpeed).size(), 1u) << "marker deleted";
    EXPECT_NEAR(start(), 2 * TypeSpeed, 1e-9);

    stamp();
    ASSERT_EQ(st.r->nPathAttrLists, 2);
    ASSERT_GE(RoadAddUserMarkerType(st.r, "Gate", ""), 0);
    ASSERT_EQ(st.update(), 0);
    EXPECT_EQ(st.r->nPathAttrLists, 3) << "marker type added";
    EXPECT_NEAR(start(), 2 * TypeSpeed, 1e-9);
    /* The path's slots grew with the kinds: the new kind's list is there, the wind's kept. */
    const tRoadPathAttrList* gate = roadPathGetAttrList(st.r, st.lp, MK_FirstUser);
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->n, 1);
    EXPECT_EQ(entries(st.r, st.lp, MK_EnvWind).size(), 1u);
}

TEST(RoadPathAttr, DeletingAPathTakesItsMarkersAlong)
{
    roadroute::Chain c;
    const int up = c.userPath(c.links[1], {{10, 0}, {90, 0}});
    tRoadMarkerParam p = {};
    p.DrvSpeed = {20, 20, 0, 0, 0, 0, 1, 30, const_cast<char*>("kmh"), nullptr};
    const int onPath = RoadAddMarkerAuto(c.r, up, OT_MarkerDrvSpeed, &p);
    ASSERT_GE(onPath, 0);
    ASSERT_EQ(RoadBuilderUpdate(c.r, MAX_PHASES), 0);
    auto e = entries(c.r, up, MK_DrvSpeed);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_NEAR(e[1].s, 20, 1e-9);
    EXPECT_EQ(e[1].set, 1);

    RoadDeleteObject(c.r, up);
    EXPECT_EQ(RoadGetObjectType(c.r, onPath), -1);
    EXPECT_EQ(RoadBuilderUpdate(c.r, MAX_PHASES), 0);
}

} // namespace
