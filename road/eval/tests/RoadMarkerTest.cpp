// Markers: the fill of each kind (flags, fixed lateral place, end position), refused adds, get
// and set, the builder update on links with junctions, moving and reversing with their link,
// the depends-on id, the region list, and deleting links and roads that carry markers.
#include "road/eval/roadMarker.h"

#include "road/core/roadUpd.h"
#include "road/eval/roadEvalInt.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/tests/roadConnectTestUtil.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using roadtest::RoadPtr;

/* A straight link of `len` m (segments of the given lengths) with one lane a side. */
struct MarkerRoad {
    // road owns the road and r borrows it. Members are initialised in declaration order, so road
    // must stay above r, whose initialiser reads it.
    RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    roadeval::BuiltLink link;

    explicit MarkerRoad(std::vector<double> segs = {100})
    {
        roadeval::LinkSpec spec;
        for (double len : segs)
            spec.segs.push_back(roadeval::segment(ST_Straight, len));
        link = roadeval::addLink(r, spec);
    }
    // Returns the live record inside the road, not a copy, so later calls change what it shows.
    // The type is fetched but not looked at: the id must be a marker's.
    tRoadMarker* rec(int id) const
    {
        int type = -1;
        return static_cast<tRoadMarker*>(roadObjGetData(r, id, &type));
    }
    // The speed is in km/h. A negative sEnd stands for no end of its own and puts the start in
    // both fields; an sEnd of 40 is passed on as given.
    int speed(double s, double speed, int dirValid = 1, double sEnd = -1)
    {
        tRoadMarkerParam p = {};
        p.DrvSpeed = {s, sEnd < 0 ? s : sEnd, 0, 0, 0, 0, dirValid, speed, const_cast<char*>("kmh"),
                      nullptr};
        return RoadAddMarkerAuto(r, link.ObjId, OT_MarkerDrvSpeed, &p);
    }
    // The defaults for t and tRef do not reach the record, because a stop is placed by its
    // direction. Mode is 0, control id -1 and stop time 2.5.
    int stop(double s, int dirValid = 1, double t = 3, int tRef = 2)
    {
        tRoadMarkerParam p = {};
        p.DrvStop = {s, t, 0, tRef, dirValid, 0, -1, 2.5, nullptr};
        return RoadAddMarkerAuto(r, link.ObjId, OT_MarkerDrvStop, &p);
    }
    const tRoadLink* linkRec() const { return roadtest::linkRec(r, link.ObjId); }
};

TEST(RoadMarker, FillOfEachKindSetsFlagsAndPlacement)
{
    MarkerRoad m;
    ASSERT_GE(m.link.ObjId, 0);
    // What goes in, and the flags and lateral place the record must then hold.
    struct Case {
        const char* what;
        int type;
        tRoadMarkerParam p;
        int flags;
        int tRef;
        double t;
    };
    // Gives a range from 10 to 40 with a lateral offset of 1.0. Neither the 40 nor the 1.0 is kept
    // by the record.
    auto speed = [](double v, int dir) {
        tRoadMarkerParam p = {};
        p.DrvSpeed = {10, 40, 1.0, 0, 0, 2, dir, v, const_cast<char*>("ms"), nullptr};
        return p;
    };
    auto wind = [](double v) {
        tRoadMarkerParam p = {};
        p.EnvWind = {10, 40, 0, 0, 1, v, 90, const_cast<char*>("ms"), nullptr};
        return p;
    };
    auto stop = [](int dir) {
        tRoadMarkerParam p = {};
        p.DrvStop = {20, 4.0, 0, 2, dir, 0, -1, 3, nullptr};
        return p;
    };
    tRoadMarkerParam pylon = {};
    pylon.DrvPylon = {30, 1.25, 0, 0, 1, 2.5, nullptr};
    tRoadMarkerParam trig = {};
    trig.DrivManTrigger = {30, 0, -1, 7, 8, nullptr};
    // Range or point depends on the kind, active on the value. Speed 0 and speed 1e-9 both count
    // as zero, while wind -3 is active, so the size matters and not the sign. A direction of 1
    // gives tRef -1 and t -0.5; -1 and 0 give 1 and 0.5. The pylon alone keeps its own t of 1.25.
    const Case cases[] = {
        {"speed 20", OT_MarkerDrvSpeed, speed(20, 1), MF_Range | MF_Active, -1, -0.5},
        {"speed 0", OT_MarkerDrvSpeed, speed(0, 1), MF_Range, -1, -0.5},
        {"speed 1e-9", OT_MarkerDrvSpeed, speed(1e-9, -1), MF_Range, 1, 0.5},
        {"wind -3", OT_MarkerEnvWind, wind(-3), MF_Range | MF_Active, -1, -0.5},
        {"wind 0", OT_MarkerEnvWind, wind(0), MF_Range, -1, -0.5},
        // The record's t and tRef are ignored: the driver kinds lie by their direction.
        {"stop along", OT_MarkerDrvStop, stop(1), MF_Point | MF_Active, -1, -0.5},
        {"stop against", OT_MarkerDrvStop, stop(-1), MF_Point | MF_Active, 1, 0.5},
        {"stop dir 0", OT_MarkerDrvStop, stop(0), MF_Point | MF_Active, 1, 0.5},
        {"pylon", OT_MarkerDrvPylon, pylon, MF_Point | MF_Active, 0, 1.25},
        {"trigger", OT_MarkerDrivManTrigger, trig, MF_Point | MF_Active, 1, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int id = RoadAddMarkerAuto(m.r, m.link.ObjId, c.type, &c.p);
        ASSERT_GE(id, 0);
        const tRoadMarker* rec = m.rec(id);
        EXPECT_EQ(rec->flags, c.flags);
        EXPECT_EQ(rec->tRef, c.tRef);
        EXPECT_DOUBLE_EQ(rec->t, c.t);
        EXPECT_EQ(rec->sEnd, rec->s);   // no own end outside an older road file
        EXPECT_EQ(RoadGetObjectType(m.r, id), c.type);
    }
    // A stop marker with direction 0 is kept but ignored by the update.
    ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);
    // The update returns 0 in spite of the unusable direction; a message is the only sign of it,
    // and it may stand anywhere among the road's messages.
    bool warned = false;
    for (int i = 0; i < m.r->nMsgs; ++i)
        warned |= std::string(m.r->Msgs[i].Text).find("invalid direction validity '0'") !=
                  std::string::npos;
    EXPECT_TRUE(warned);
}

TEST(RoadMarker, ValuesAreStoredInSIAndReturnedInTheRecordsUnit)
{
    MarkerRoad m;
    tRoadMarkerParam p = {};
    p.EnvWind = {5, 5, 0, 0, 1, 36, 90, const_cast<char*>("kmh"), const_cast<char*>("gust")};
    const int id = RoadAddMarkerAuto(m.r, m.link.ObjId, OT_MarkerEnvWind, &p);
    ASSERT_GE(id, 0);
    const auto* v = static_cast<const tRoadMarkerValEnvWind*>(m.rec(id)->values);
    // 36 km/h / 3.6 = 10 m/s, and 90 degrees are pi / 2. The unit is kept with the marker, so
    // RoadGetMarker can convert back to 36 and 90.
    EXPECT_NEAR(v->speed, 10.0, 1e-12);
    EXPECT_NEAR(v->angle, M_PI / 2, 1e-15);
    tRoadMarkerParam out = {};
    ASSERT_EQ(RoadGetMarker(m.r, id, &out), 0);
    EXPECT_NEAR(out.EnvWind.speed, 36, 1e-9);
    EXPECT_NEAR(out.EnvWind.angle, 90, 1e-9);
    EXPECT_STREQ(out.EnvWind.unit, "kmh");
    EXPECT_STREQ(out.EnvWind.options, "gust");
    EXPECT_NE(out.EnvWind.options, m.rec(id)->options);   // a copy the caller frees
    // Clearing needs the object type to know which member of the parameter is in use. It also
    // resets the pointers, so out can be filled again below.
    roadParamClear(m.r, OT_MarkerEnvWind, &out);
    EXPECT_EQ(out.EnvWind.unit, nullptr);

    tRoadMarkerParam cmd = {};
    // Jump and plain command markers share the DrivManCmd parameters; the kind in the record comes
    // from the object type passed to the add.
    cmd.DrivManCmd = {12, 0, 1, nullptr, nullptr};
    const int c = RoadAddMarkerAuto(m.r, m.link.ObjId, OT_MarkerDrivManJump, &cmd);
    ASSERT_GE(c, 0);
    ASSERT_EQ(RoadGetMarker(m.r, c, &out), 0);
    EXPECT_STREQ(out.DrivManCmd.cmd, "");   // a missing command is stored as ""
    EXPECT_EQ(m.rec(c)->kind, MK_DrivManJump);
    roadParamClear(m.r, OT_MarkerDrivManJump, &out);
}

TEST(RoadMarker, RangeEndIsKeptOnlyWhileReadingAnOlderFile)
{
    struct Case {
        unsigned flags;
        int major, minor;
        bool ownEnd;
    };
    // An own end survives only if the road is being read and the file version is 8.0 or lower: 7.3
    // and 8.0 keep the 40, 8.1 and 9.0 do not. Version 8.0 without the reading flag loses it too.
    const Case cases[] = {
        {ROAD_SF_READING, 8, 0, true},  {ROAD_SF_READING, 7, 3, true},
        {ROAD_SF_READING, 8, 1, false}, {ROAD_SF_READING, 9, 0, false},
        {0, 8, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        MarkerRoad m;
        m.r->StateFlags |= c.flags;
        m.r->FileVersionMajor = c.major;
        m.r->FileVersionMinor = c.minor;
        const int id = m.speed(10, 20, 1, 40);
        // The flag matters during the add alone. The record keeps its end of 40 after the flag is
        // cleared.
        m.r->StateFlags &= ~c.flags;
        ASSERT_GE(id, 0);
        EXPECT_DOUBLE_EQ(m.rec(id)->sEnd, c.ownEnd ? 40 : 10);
        tRoadMarkerParam out = {};
        ASSERT_EQ(RoadGetMarker(m.r, id, &out), 0);
        EXPECT_DOUBLE_EQ(out.DrvSpeed.sEnd, 10);   // get reports the start in both end fields
        roadParamClear(m.r, OT_MarkerDrvSpeed, &out);
    }
}

TEST(RoadMarker, RefusedAddsRegisterNothing)
{
    MarkerRoad m;
    tRoadMarkerParam p = {};
    p.DrvPylon = {10, 0, 0, 0, 1, 2, nullptr};
    // Compared after the refusals, so an object that was registered and then left behind would
    // show up.
    const int before = roadGetObjCount(m.r);
    for (int type : {410, 470, 399, 403}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(RoadAddMarkerAuto(m.r, m.link.ObjId, type, &p), -1);
        EXPECT_TRUE(roadtest::hasMsg(m.r, "Adding marker - unknown marker type '" + std::to_string(type) +
                                    "'"));
        // The message carries -18 although the call itself returns -1, so the two codes must not
        // be mixed up.
        EXPECT_EQ(m.r->Msgs[m.r->nMsgs - 1].Code, -18);
        EXPECT_EQ(RoadAddObject(m.r, m.link.ObjId, 0, type, &p, -1), -1);
    }
    // Through the generic API a marker type is handed to the markers.
    EXPECT_GE(RoadAddObject(m.r, m.link.ObjId, 0, OT_MarkerDrvPylon, &p, -1), 0);
    // The one accepted pylon is the only new object; the eight refused calls added none.
    EXPECT_EQ(roadGetObjCount(m.r), before + 1);

    // A user marker of an unknown type, and a lane code a segment cannot carry.
    tRoadMarkerParam u = {};
    // The type name is looked up among the road's user types. This road has none, so the add fails
    // whatever the other fields hold.
    u.User = {5, 5, 0, 0, 0, 0, 1, 1, const_cast<char*>("NoSuchType"), nullptr};
    EXPECT_EQ(RoadAddMarkerAuto(m.r, m.link.ObjId, OT_MarkerUser, &u), -1);
    tRoadMarkerParam s = {};
    // The same record goes onto a segment instead of the link. What a marker depends on decides
    // which lateral references are valid, here the 3.
    s.DrvSpeed = {5, 5, 0, 0, 0, 3, 1, 10, nullptr, nullptr};
    const int seg = RoadGetFirstSegment(m.r, m.link.RefLineId);
    ASSERT_GE(seg, 0);
    EXPECT_EQ(RoadAddMarkerAuto(m.r, seg, OT_MarkerDrvSpeed, &s), -1);
    EXPECT_TRUE(roadtest::hasMsg(m.r, "Adding marker - invalid parameters"));
    EXPECT_EQ(roadGetObjCount(m.r), before + 1);
}

TEST(RoadMarker, GetAndSetCheckIdsAndUserTypes)
{
    MarkerRoad m;
    // The format string describes the memory layout of the values: dS stands for a double followed
    // by a char*. Gate below must keep that order, or the copy would read the wrong bytes.
    ASSERT_GE(RoadAddUserMarkerType(m.r, "Gate", "dS"), MK_FirstUser);
    ASSERT_GE(RoadAddUserMarkerType(m.r, "Other", "d"), MK_FirstUser);
    struct Gate {
        double w;
        char* name;
    } g = {12.5, const_cast<char*>("abc")};
    tRoadMarkerParam p = {};
    p.User = {5, 5, 1.5, 0, 0, 0, 1, 1, const_cast<char*>("Gate"), &g};
    const int id = RoadAddMarkerAuto(m.r, m.link.ObjId, OT_MarkerUser, &p);
    ASSERT_GE(id, 0);
    EXPECT_EQ(m.rec(id)->flags, MF_Range | MF_Active);

    tRoadMarkerParam out = {};
    ASSERT_EQ(RoadGetMarker(m.r, id, &out), 0);
    EXPECT_STREQ(out.User.typeName, "Gate");
    ASSERT_NE(out.User.values, nullptr);
    const auto* got = static_cast<const Gate*>(out.User.values);
    EXPECT_EQ(got->w, 12.5);
    EXPECT_STREQ(got->name, "abc");
    EXPECT_NE(got->name, static_cast<const Gate*>(m.rec(id)->values)->name);   // deep copy
    roadParamClear(m.r, OT_MarkerUser, &out);

    // Another existing type is refused, the marker stays as it was but is marked for update.
    ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);
    // The marker must not be pending here, otherwise the check after the refused set could not
    // tell that the set itself marked it.
    ASSERT_FALSE(roadUpdIsPending(m.r, id));
    tRoadMarkerParam other = p;
    other.User.typeName = const_cast<char*>("Other");
    // The new s makes a partly applied set visible: the record must still say 5 after the refusal.
    other.User.s = 50;
    EXPECT_EQ(RoadSetMarker(m.r, id, &other), -18);
    EXPECT_TRUE(roadtest::hasMsg(m.r, "Setting marker -  it is not allowed to change the marker type"));
    EXPECT_TRUE(roadUpdIsPending(m.r, id));
    EXPECT_DOUBLE_EQ(m.rec(id)->s, 5);
    other.User.typeName = const_cast<char*>("Nope");
    EXPECT_EQ(RoadSetMarker(m.r, id, &other), -18);
    EXPECT_TRUE(roadtest::hasMsg(m.r, "Setting marker - unknown user defined marker 'Nope'"));

    // A set of the same type replaces the strings in place.
    Gate g2 = {3, const_cast<char*>("xyz")};
    p.User.values = &g2;
    // active takes the role that the value plays for speed and wind: 0 drops MF_Active and leaves
    // MF_Range.
    p.User.active = 0;
    ASSERT_EQ(RoadSetMarker(m.r, id, &p), 0);
    EXPECT_STREQ(static_cast<const Gate*>(m.rec(id)->values)->name, "xyz");
    EXPECT_EQ(m.rec(id)->flags, MF_Range);

    // Ids: bad id -7, not a marker -1.
    EXPECT_EQ(RoadGetMarker(m.r, 999999, &out), -7);
    EXPECT_EQ(RoadSetMarker(m.r, -3, &p), -7);
    EXPECT_EQ(RoadGetMarker(m.r, m.link.ObjId, &out), -1);
    EXPECT_EQ(RoadDeleteMarker(m.r, m.link.ObjId), -1);
    EXPECT_EQ(RoadDeleteMarker(m.r, 999999), -7);
}

TEST(RoadMarker, StopMarkerKeepsItsControlIdAndMode)
{
    MarkerRoad m;
    const int id = m.stop(30);
    ASSERT_GE(id, 0);
    // Taken before the set and read again after it. This works because RoadSetMarker writes into
    // the existing values block; a newly allocated block would leave v dangling.
    const auto* v = static_cast<const tRoadMarkerValDrvStop*>(m.rec(id)->values);
    EXPECT_EQ(v->ctrlId, -1);
    tRoadMarkerParam p = {};
    // The last numbers are direction 1, stop mode 2, control id 5 and stop time 4.0.
    p.DrvStop = {30, 0, 0, 0, 1, 2, 5, 4.0, nullptr};
    ASSERT_EQ(RoadSetMarker(m.r, id, &p), 0);
    EXPECT_EQ(v->ctrlId, 5);
    EXPECT_EQ(v->stopMode, 2);
    EXPECT_EQ(v->stopTime, 4.0);
}

TEST(RoadMarker, UpdatePlacesMarkersBetweenTheJunctionEntries)
{
    roadtest::ConnectRoad c;
    tRoad* r = c.r;
    const int j = c.junction(0, 0, 0);
    const int arm = c.arm(j, 0, 10);
    roadeval::LinkSpec spec;
    spec.segs = {roadeval::segment(ST_Straight, 100)};
    const roadeval::BuiltLink l = roadeval::addLink(r, spec);
    ASSERT_GE(l.ObjId, 0);
    ASSERT_EQ(RoadConnectLinkToJunctionArm(r, arm, l.ObjId, 0, 0), 0);
    // The entry s read next is a result of the update, so the link has to be connected and updated
    // before any marker position can be worked out.
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const double j0 = RoadGetLinkJuncEntryS(r, l.ObjId, 0);
    ASSERT_GT(j0, 1);

    // sRef tells where s is counted from: 0 the link's start, 1 its end going backwards, 2 the
    // junction entry.
    struct Case {
        double s;
        int sRef;
        double want;
    };
    const double len = RoadGetLinkLength(r, l.ObjId);
    // Places are held within j0 and len. An s of 2 or -4 lies before the entry and lands on j0,
    // len + 10 lands on len, and 10 counted from the end gives len - 10. At the open end the limit
    // is the link's end itself.
    const Case cases[] = {
        {2, 0, j0},         // before the start junction entry: moved onto it
        {j0 + 5, 0, j0 + 5},
        {0, 2, j0},         // from the junction entry
        {10, 1, len - 10},  // from the end (an open end: no entry there)
        {-4, 0, j0},
        {len + 10, 0, len},
    };
    std::vector<int> ids;
    for (const Case& k : cases) {
        tRoadMarkerParam p = {};
        p.DrvPylon = {k.s, 0, k.sRef, 0, 1, 2, nullptr};
        ids.push_back(RoadAddMarkerAuto(r, l.ObjId, OT_MarkerDrvPylon, &p));
        ASSERT_GE(ids.back(), 0);
    }
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    int type = -1;
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        const auto* m = static_cast<const tRoadMarker*>(roadObjGetData(r, ids[i], &type));
        // A marker that had to be moved onto a limit stays valid; it is not dropped.
        EXPECT_TRUE(roadObjIsValid(r, ids[i]));
        EXPECT_NEAR(m->Place.sRange[0], cases[i].want, 1e-9);
        // The place along the link and the one along its reference line agree on this link.
        EXPECT_NEAR(m->sRL, cases[i].want, 1e-9);
        // The surface point lies on the link: the centre line of a straight along x.
        EXPECT_NEAR(m->Place.Pos[0], cases[i].want + roadtest::linkRec(r, l.ObjId)->RefLine.StartPos[0],
                    1e-6);
        EXPECT_NEAR(m->normal[2], 1, 1e-9);
    }
}

TEST(RoadMarker, MovingTheStartAndReversingTheLink)
{
    // Two segments, 300 m in all. The speed marker lies 130 from the start, and the pylon 20
    // before the end, which is at 280.
    MarkerRoad m({100, 200});
    ASSERT_GE(m.link.ObjId, 0);
    const int at130 = m.speed(130, 30);
    tRoadMarkerParam pylon = {};
    pylon.DrvPylon = {20, 1.5, 1, 2, -1, 2, nullptr};
    const int fromEnd = RoadAddMarkerAuto(m.r, m.link.ObjId, OT_MarkerDrvPylon, &pylon);
    ASSERT_GE(at130, 0);
    ASSERT_GE(fromEnd, 0);
    ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);
    EXPECT_NEAR(m.rec(at130)->Place.sRange[0], 130, 1e-9);

    // Deleting the first 100 m segment: the marker measured from the start follows the road.
    ASSERT_EQ(RoadDeleteSegment(m.r, RoadGetFirstSegment(m.r, m.link.RefLineId)), 0);
    ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);
    // The speed marker's own s is rewritten, 130 - 100 = 30. The pylon keeps its 20, since its end
    // did not move, and its place becomes 200 - 20 = 180.
    EXPECT_NEAR(m.rec(at130)->s, 30, 1e-9);
    EXPECT_NEAR(m.rec(at130)->Place.sRange[0], 30, 1e-9);
    EXPECT_NEAR(m.rec(fromEnd)->s, 20, 1e-9);
    EXPECT_NEAR(m.rec(fromEnd)->Place.sRange[0], 180, 1e-9);

    // Reversing twice restores the given placement; once mirrors it.
    struct Given {
        // A copy of the placement as stored. Records change in place, so a pointer kept from
        // before the reversal would show the new values.
        double s, sEnd, t;
        int sRef, sEndRef, tRef, dirValid;
    };
    auto given = [&](int id) {
        const tRoadMarker* r = m.rec(id);
        return Given{r->s, r->sEnd, r->t, r->sRef, r->sEndRef, r->tRef, r->dirValid};
    };
    const Given a0 = given(at130), p0 = given(fromEnd);
    ASSERT_EQ(RoadReverseLink(m.r, m.link.ObjId), 0);
    ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);
    const Given p1 = given(fromEnd);
    // The reversal flips the direction, the reference end and the signs of tRef and t, but leaves
    // s at 20. The pylon was 20 before the old end, so it is now 20 after the new start.
    EXPECT_EQ(p1.dirValid, 1);
    EXPECT_EQ(p1.sRef, 0);
    EXPECT_EQ(p1.tRef, -2);
    EXPECT_DOUBLE_EQ(p1.t, -1.5);
    EXPECT_NEAR(m.rec(fromEnd)->Place.sRange[0], 20, 1e-9);   // same ground, the other way
    EXPECT_EQ(given(at130).tRef, 1);
    // 200 - 30 = 170, seen from the new start.
    EXPECT_NEAR(m.rec(at130)->Place.sRange[0], 170, 1e-9);
    ASSERT_EQ(RoadReverseLink(m.r, m.link.ObjId), 0);
    ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);
    // Compared exactly, even the doubles: two reversals must not leave any rounding behind, or
    // markers would drift with repeated reversing.
    for (const auto& [was, id] : {std::pair{a0, at130}, std::pair{p0, fromEnd}}) {
        const Given now = given(id);
        EXPECT_EQ(now.s, was.s);
        EXPECT_EQ(now.sEnd, was.sEnd);
        EXPECT_EQ(now.t, was.t);
        EXPECT_EQ(now.sRef, was.sRef);
        EXPECT_EQ(now.sEndRef, was.sEndRef);
        EXPECT_EQ(now.tRef, was.tRef);
        EXPECT_EQ(now.dirValid, was.dirValid);
    }
}

TEST(RoadMarker, DependsOnTheLinkIsStoredAsMinusOne)
{
    MarkerRoad m({100, 200});
    // 130 lies 30 m into the second segment, which starts at 100.
    const int id = m.speed(130, 30);
    ASSERT_GE(id, 0);
    ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);
    // A new marker depends on its link. The record holds -1 for that, and the getter turns it back
    // into the link's id.
    EXPECT_EQ(RoadGetObjectDependsOn(m.r, id), m.link.ObjId);

    // On the second segment, keeping its place: 30 from that segment's start.
    const int seg2 = RoadGetNextSegment(m.r, RoadGetFirstSegment(m.r, m.link.RefLineId));
    ASSERT_EQ(RoadSetObjectDependsOn(m.r, id, seg2, 1), 0);
    // A segment's id is stored as it is; s is now counted from the segment's start, 130 - 100 =
    // 30.
    EXPECT_EQ(m.rec(id)->dependsOnId, seg2);
    EXPECT_EQ(RoadGetObjectDependsOn(m.r, id), seg2);
    EXPECT_NEAR(m.rec(id)->s, 30, 1e-9);
    ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);
    EXPECT_NEAR(m.rec(id)->Place.sRange[0], 130, 1e-9);

    // The link and its reference line mean the same thing here. Both are stored as -1, and s goes
    // back to 130 so that the marker stays where it is.
    for (int target : {m.link.ObjId, m.link.RefLineId}) {
        ASSERT_EQ(RoadSetObjectDependsOn(m.r, id, target, 1), 0);
        EXPECT_EQ(m.rec(id)->dependsOnId, -1);
        EXPECT_NEAR(m.rec(id)->s, 130, 1e-9);
        ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);
        EXPECT_NEAR(m.rec(id)->Place.sRange[0], 130, 1e-9);
    }
    EXPECT_EQ(RoadSetObjectDependsOn(m.r, id, m.link.LaneSectionId, 0), -1);   // not allowed
}

TEST(RoadMarker, MarkersOnALanePathFollowTheNewPathWhenTheSectionSplits)
{
    MarkerRoad m;
    ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);
    int type = -1;
    // Looks up the path of a lane by its index in LaneId, 1 for the right lane and 0 for the left.
    const auto pathOf = [&](int side) {
        return static_cast<tRoadLane*>(roadObjGetData(m.r, m.link.LaneId[side], &type))->LanePathId;
    };
    const int right = pathOf(1), left = pathOf(0);
    ASSERT_GE(right, 0);
    ASSERT_GE(left, 0);
    tRoadMarkerParam p = {};
    // Counted from the start of the path, so this stop lies at 70.
    p.DrvStop = {70, 0, 0, 0, 1, 0, -1, 2, nullptr};
    const int ahead = RoadAddMarkerAuto(m.r, right, OT_MarkerDrvStop, &p);
    p.DrvStop = {60, 0, 1, 0, 1, 0, -1, 2, nullptr};   // 60 from the path's far end: at 40
    const int behind = RoadAddMarkerAuto(m.r, right, OT_MarkerDrvStop, &p);
    ASSERT_GE(ahead, 0);
    ASSERT_GE(behind, 0);
    EXPECT_EQ(RoadGetObjectDependsOn(m.r, ahead), right);
    ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);
    ASSERT_TRUE(roadObjIsValid(m.r, ahead));
    EXPECT_NEAR(m.rec(ahead)->Place.sRange[0], 70, 1e-9);
    EXPECT_NEAR(m.rec(behind)->Place.sRange[0], 40, 1e-9);
    double t = 0, w = 0;
    ASSERT_EQ(RoadGetLaneTW(m.r, m.link.LaneId[1], 70, &t, &w), 0);
    // A stop of direction 1 sits 0.5 to the negative side. On a path that offset is taken from the
    // lane's t at this s, not from the reference line.
    EXPECT_NEAR(m.rec(ahead)->tRL, t - 0.5, 1e-9);   // measured from the path

    // As if the right lane's section were split at 50 with a new section 30 long.
    tRoadLink* link = roadtest::linkRec(m.r, m.link.ObjId);
    // Nothing is really split: the left lane's path only plays the part of the new one. Markers
    // beyond 50 go over to it, so the stop at 70 moves and the one at 40 stays. The latter is
    // counted from the far end, which is now 30 nearer: 60 - 30 = 30.
    ASSERT_EQ(roadRefLineMovePathObjects(m.r, link->RefLine.ObjLists, 50, 30, right, left), 0);
    EXPECT_EQ(m.rec(ahead)->dependsOnId, left);
    EXPECT_EQ(m.rec(behind)->dependsOnId, right);
    EXPECT_NEAR(m.rec(behind)->s, 30, 1e-9);
    ASSERT_EQ(RoadBuilderUpdate(m.r, MAX_PHASES), 0);
    EXPECT_NEAR(m.rec(ahead)->Place.sRange[0], 70, 1e-9);   // same place, other path
}

TEST(RoadMarker, RegionListCarriesRangesUntilReplaced)
{
    MarkerRoad m;
    // Own ends as an older file gives them.
    m.r->StateFlags |= ROAD_SF_READING;
    m.r->FileVersionMajor = 8;
    const int a = m.speed(10, 30, 1, 60);
    const int b = m.speed(30, 50, 1, 80);
    // Cleared before c and d are added, so the reading rule for own ends covers a and b alone.
    m.r->StateFlags &= ~unsigned(ROAD_SF_READING);
    const int c = m.stop(40);
    const int d = m.speed(50, 50, -1);   // other direction: never replaces a or b
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    ASSERT_GE(d, 0);
    ASSERT_EQ(RoadBuilderFinish(m.r), 0);
    const tRoadLink* link = m.linkRec();
    const auto* reg = static_cast<const tRoadMarkerRegion*>(link->Markers.Entries);
    ASSERT_NE(reg, nullptr);

    // One expected region: its range, and the markers in it in their stored order.
    struct Want {
        double s0, s1;
        std::vector<std::pair<int, int>> entries;   // marker id, flags
    };
    // The regions cover the link without gaps, and a point marker gets one of zero length. Flag
    // 0x1 says that the marker begins in this region, 0x2 that it ends there. So b has 0x1 at 30,
    // 0 in between and 0x2 in the region up to 80. A point has both, 0x3.
    const std::vector<Want> want = {
        {0, 10, {}},
        {10, 30, {{a, 0x3}}},                 // cut back where b begins
        {30, 40, {{b, 0x1}}},
        {40, 40, {{b, 0}, {c, 0x3}}},
        {40, 50, {{b, 0}}},
        {50, 50, {{b, 0}, {d, 0x3}}},
        {50, 80, {{b, 0x2}}},
        {80, 100, {}},
    };
    ASSERT_EQ(link->Markers.n, static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(reg[i].s0, want[i].s0, 1e-9);
        EXPECT_NEAR(reg[i].s1, want[i].s1, 1e-9);
        ASSERT_EQ(reg[i].n, static_cast<int>(want[i].entries.size()));
        // A region without markers has a null entries pointer, so n must be checked before it is
        // read.
        EXPECT_EQ(reg[i].entries == nullptr, want[i].entries.empty());
        int mask = 0;
        for (size_t k = 0; k < want[i].entries.size(); ++k) {
            EXPECT_EQ(reg[i].entries[k].marker->Place.ObjId, want[i].entries[k].first);
            EXPECT_EQ(reg[i].entries[k].flags, want[i].entries[k].second);
            // The region's mask has bit 1 << kind set for each marker in it, so a search can skip
            // a region without reading its entries.
            mask |= 1 << reg[i].entries[k].marker->kind;
        }
        EXPECT_EQ(reg[i].kindMask, mask);
    }
    // The cut is also written back into a's place: it was given 60 as its end, but b, of the same
    // kind and direction, takes over at 30.
    EXPECT_NEAR(m.rec(a)->Place.sRange[1], 30, 1e-9);

    int entry = 7;
    // Region 3 is the zero-length one at 40, where the stop is the second entry, index 1.
    EXPECT_EQ(roadMarkerRegionFindMarker(reg, link->Markers.n, 3, MK_DrvStop, 1, &entry), m.rec(c));
    EXPECT_EQ(entry, 1);
    // The kind alone is not enough: region 3 has a speed marker, but of direction 1. An index of 8
    // equals the count and is outside, and a null list gives null whatever count is passed.
    EXPECT_EQ(roadMarkerRegionFindMarker(reg, link->Markers.n, 3, MK_DrvSpeed, -1, &entry), nullptr);
    EXPECT_EQ(roadMarkerRegionFindMarker(reg, link->Markers.n, 8, MK_DrvSpeed, 1, &entry), nullptr);
    EXPECT_EQ(roadMarkerRegionFindMarker(nullptr, 3, 0, MK_DrvSpeed, 1, &entry), nullptr);

    /* Built again, the regions take the blocks of the road's store the last build gave back. */
    const void* before = link->Markers.Entries;
    for (int k = 0; k < 3; ++k) {
        roadLinkUpdateMarkerRegions(m.r, const_cast<tRoadLink*>(link), 1);
        EXPECT_EQ(link->Markers.Entries, before) << k;
        ASSERT_EQ(link->Markers.n, static_cast<int>(want.size()));
    }
    // Read again from the link, because the rebuild gave back the array that reg pointed to, even
    // if the new one has the same address.
    reg = static_cast<const tRoadMarkerRegion*>(link->Markers.Entries);
    EXPECT_EQ(reg[3].n, 2);
    EXPECT_EQ(reg[3].entries[1].marker->Place.ObjId, c);

    // Only valid markers of the mask count.
    int n = -1;
    // The caller owns this array and hands it back together with its count. One stop at 40 makes
    // three regions, the empty ones on both sides included.
    tRoadMarkerRegion* stops = roadLinkCollectMarkers(m.r, m.link.ObjId, 1 << MK_DrvStop, &n);
    ASSERT_NE(stops, nullptr);
    EXPECT_EQ(n, 3);   // [0, 40], the stop, [40, 100]
    roadMarkerRegionsFree(m.r, stops, n);
    // Without a matching marker the result is null and n is 0, not one empty region over the whole
    // link.
    EXPECT_EQ(roadLinkCollectMarkers(m.r, m.link.ObjId, 1 << MK_EnvWind, &n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST(RoadMarker, DeletingMarkersLinksAndRoadsFreesEverything)
{
    MarkerRoad m;
    // Two strings, so a marker of this type owns two separate allocations besides its values
    // block.
    ASSERT_GE(RoadAddUserMarkerType(m.r, "Note", "Ss"), 0);
    struct Note {
        char* a;
        char* b;
    } note = {const_cast<char*>("x"), const_cast<char*>("y")};
    tRoadMarkerParam u = {};
    u.User = {5, 5, 0, 0, 0, 0, 1, 1, const_cast<char*>("Note"), &note};
    tRoadMarkerParam cmd = {};
    cmd.DrivManCmd = {20, 0, 1, const_cast<char*>("DVA"), const_cast<char*>("opt")};
    const int user = RoadAddMarkerAuto(m.r, m.link.ObjId, OT_MarkerUser, &u);
    const int speed = m.speed(10, 50);
    ASSERT_GE(user, 0);
    ASSERT_GE(speed, 0);
    ASSERT_GE(RoadAddMarkerAuto(m.r, m.link.ObjId, OT_MarkerDrivManCmd, &cmd), 0);
    ASSERT_GE(m.stop(60), 0);
    // Points at the link's own list, so Count follows the deletes below without being fetched
    // again.
    const tRoadObjList* list = roadLinkGetObjList(m.r, const_cast<tRoadLink*>(m.linkRec()),
                                                  OLK_Marker);
    ASSERT_EQ(list->Count, 4);
    // From here the link also has its region list, whose entries point to marker records, so the
    // deletes below run with that list in place.
    ASSERT_EQ(RoadBuilderFinish(m.r), 0);

    // The generic delete must also take the marker off the link's list, just as RoadDeleteMarker
    // does for the next one.
    RoadDeleteObject(m.r, speed);
    EXPECT_EQ(RoadGetObjectType(m.r, speed), -1);
    EXPECT_EQ(list->Count, 3);
    EXPECT_EQ(RoadDeleteMarker(m.r, user), 0);
    EXPECT_EQ(list->Count, 2);

    // A second link with markers is deleted whole, then the road with the rest.
    roadeval::LinkSpec spec;
    spec.y0 = 50;
    spec.segs = {roadeval::segment(ST_Straight, 80)};
    const roadeval::BuiltLink l2 = roadeval::addLink(m.r, spec);
    ASSERT_GE(RoadAddMarkerAuto(m.r, l2.ObjId, OT_MarkerUser, &u), 0);
    // Added through the reference line's id instead of the link's, and yet it must go when the
    // link is deleted.
    const int onLine = RoadAddMarkerAuto(m.r, l2.RefLineId, OT_MarkerDrivManCmd, &cmd);
    ASSERT_GE(onLine, 0);
    ASSERT_EQ(RoadBuilderFinish(m.r), 0);
    const int before = roadGetObjCount(m.r);
    RoadDeleteLink(m.r, l2.ObjId);
    EXPECT_EQ(RoadGetObjectType(m.r, onLine), -1);
    // Fewer than before - 2 means that at least three objects went: the link and its two markers.
    EXPECT_LT(roadGetObjCount(m.r), before - 2);
    // The rest goes with the road (ASan checks both).
}

} // namespace
