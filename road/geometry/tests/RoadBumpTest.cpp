// Bumps on a reference line: conversions, add refusals, placement and covered ranges, validity,
// the s intervals, mesh grids and lateral profiles, deletion with a lane, and reversal.
#include "road/geometry/roadBump.h"
#include "road/eval/tests/roadEvalTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using roadeval::BuiltLink;
using roadeval::LinkSpec;
using roadtest::RoadPtr;

// Each test builds its own road with one link made of a single straight segment, 100 long by
// default. The road must exist before the link, because the constructor adds the link to it and
// afterwards keeps only the ids in `link`.
struct Fixture {
    RoadPtr road{RoadNew()};
    BuiltLink link;
    explicit Fixture(double len = 100)
    {
        LinkSpec s;
        s.segs = {roadeval::segment(ST_Straight, len)};
        link = roadeval::addLink(road.get(), s);
    }
    // Looks the record up by id and hands out a pointer into the road's own data. The tests must
    // not free it, and must not use it after the bump is deleted.
    tRoadBump* bump(int id) const { return roadBumpOf(roadObjEntry(road.get(), id)); }
    // Compares whole messages, so the text has to match to the last character. The search starts
    // at message 0 of the road, which means a message from an earlier step of the same test also
    // counts.
    bool hasMsg(const std::string& text) const
    {
        for (const std::string& m : roadtest::msgsSince(road.get(), 0))
            if (m == text)
                return true;
        return false;
    }
};

// Fills the record by position, with lateral reference 100. The length along the beam is not given
// directly: it is rise + top + fall, so 1, 2, 1 makes a beam 4 long. The tests also pass this
// record as a cone, where the four shape numbers are read as two pairs.
tRoadBumpParam beam(double s, double t, double angle, double width, double rise, double top,
                    double fall, double height = 0.1)
{
    tRoadBumpParam p;
    memset(&p, 0, sizeof p);
    p.Beam = {s, t, 0, 100, angle, height, {width, rise, top, fall}, 0, 0, 0, nullptr, nullptr, 0};
    return p;
}

tRoadBumpParam wave(double s0, double s1, double len, double width = 4)
{
    tRoadBumpParam p;
    memset(&p, 0, sizeof p);
    p.Wave.sStart = s0;
    p.Wave.sEnd = s1;
    p.Wave.tRef = 100;
    p.Wave.height = 0.05;
    p.Wave.width = width;
    p.Wave.waveLength = len;
    return p;
}

TEST(RoadBump, ConversionsStoreAndGiveBack)
{
    Fixture f;
    // A beam with width -2: half width 1, width 2 back.
    tRoadBumpParam p = beam(10, 0, 0, -2, 1, 2, 1);
    const int b = RoadAddBump(f.road.get(), f.link.RefLineId, OT_BumpBeam, &p);
    ASSERT_GE(b, 0);
    // The sign of the width is dropped before halving, so -2 is stored as 1. The read-back doubles
    // the half width, which is why it gives 2 and not the -2 that was put in.
    EXPECT_DOUBLE_EQ(static_cast<tRoadBumpBeam*>(f.bump(b)->data)->halfWidth, 1);
    tRoadBumpParam got;
    ASSERT_EQ(RoadGetBump(f.road.get(), b, &got), 0);
    EXPECT_DOUBLE_EQ(got.Beam.shape[0], 2);
    EXPECT_DOUBLE_EQ(got.Beam.shape[2], 2);
    // Every read-back is paired with a clear for the same bump type before `got` is filled again.
    roadBumpParamClear(OT_BumpBeam, &got);

    // Cones: the pair (1, 3) orders as outer 3 / inner 1; (0.002, 0.004) gives inner -0.001.
    p = beam(20, 0, 0, 1, 3, 0.002, 0.004);
    const int c = RoadAddBump(f.road.get(), f.link.RefLineId, OT_BumpCone, &p);
    ASSERT_GE(c, 0);
    const auto* cd = static_cast<tRoadBumpCone*>(f.bump(c)->data);
    EXPECT_DOUBLE_EQ(cd->outerA, 3);
    EXPECT_DOUBLE_EQ(cd->innerA, 1);
    EXPECT_DOUBLE_EQ(cd->outerB, 0.004);
    EXPECT_NEAR(cd->innerB, -0.001, 1e-15);

    // A wave of length 4 with ramps 3 and 3 gets 2 and 2; lateral 1 and 2 on width 2 both 1.
    tRoadBumpParam w = wave(30, 34, 1, 2);
    w.Wave.ramp[0] = w.Wave.ramp[1] = 3;
    w.Wave.latRamp[0] = 1;
    // The uneven pair tells two ways of shortening apart. Cutting 1 and 2 in proportion to fit
    // width 2 would give 0.67 and 1.33; limiting each ramp to half the width gives the expected 1
    // and 1. The equal ramps of 3 on length 4 would give 2 and 2 either way.
    w.Wave.latRamp[1] = 2;
    const int wv = RoadAddBump(f.road.get(), f.link.RefLineId, OT_BumpWave, &w);
    ASSERT_GE(wv, 0);
    ASSERT_EQ(RoadGetBump(f.road.get(), wv, &got), 0);
    EXPECT_DOUBLE_EQ(got.Wave.ramp[0], 2);
    EXPECT_DOUBLE_EQ(got.Wave.ramp[1], 2);
    EXPECT_DOUBLE_EQ(got.Wave.latRamp[0], 1);
    EXPECT_DOUBLE_EQ(got.Wave.latRamp[1], 1);
    roadBumpParamClear(OT_BumpWave, &got);
}

TEST(RoadBump, AddRefusals)
{
    Fixture f;
    tRoadBumpParam p = beam(10, 0, 0, 4, 1, 2, 1);
    EXPECT_EQ(RoadAddBump(f.road.get(), f.link.RefLineId, 206, &p), -1);
    EXPECT_TRUE(f.hasMsg("Adding bump - unknown bump type '206'"));
    EXPECT_EQ(RoadAddBump(f.road.get(), f.link.LaneSectionId, OT_BumpBeam, &p), -1);
    EXPECT_TRUE(f.hasMsg("Adding bump - failed to get parent"));
    // Under a segment a friction patch needs a lateral reference of 0, +-1 or 100; a beam not.
    int seg = -1;
    // The link gives no segment id here, so the ids are scanned from 0 until the first segment
    // turns up.
    for (int id = 0; id < 40 && seg < 0; ++id)
        if (RoadGetObjectType(f.road.get(), id) == OT_Segment)
            seg = id;
    tRoadBumpParam fr;
    memset(&fr, 0, sizeof fr);
    // The sixth number is the lateral reference; 2 is outside the values a segment accepts.
    fr.Friction = {20, 30, 1, 0, 0, 2, 0, 0.5, 3, 0, 0, nullptr, nullptr, 0};
    EXPECT_EQ(RoadAddBump(f.road.get(), seg, OT_BumpFriction, &fr), -1);
    // The message matters as much as the -1: it shows that the parameters were refused and not the
    // parent.
    EXPECT_TRUE(f.hasMsg("Adding bump - invalid parameters"));
    p.Beam.tRef = 2;
    EXPECT_GE(RoadAddBump(f.road.get(), seg, OT_BumpBeam, &p), 0);
    // A refused add leaves nothing in the bump list.
    const auto* rl = static_cast<tRoadRefLine*>(roadObjEntry(f.road.get(), f.link.RefLineId)->Record);
    // Three adds have been refused by now and one has succeeded. The single entry is the beam
    // added under the segment, so a bump bound to a segment is still listed at the reference line.
    EXPECT_EQ(rl->ObjLists->Lists[OLK_Bump].Count, 1);
    // The inner call adds a second beam, so the count above has to be checked first. The add
    // itself is meant to work; the -1 comes from the visualization setting, which a beam does not
    // have.
    EXPECT_EQ(RoadSetBumpHRV(f.road.get(), RoadAddBump(f.road.get(), f.link.RefLineId,
                                                       OT_BumpBeam, &p), 1),
              -1);
    EXPECT_TRUE(f.hasMsg(
        "Setting bump high resolution visualization - only available for mesh bumps"));
}

TEST(RoadBump, PlacementCoversItsRectangle)
{
    // Expected ranges follow from the shape. The first beam starts at s = 10, runs 1 + 2 + 1 = 4
    // along s and spreads 4 / 2 to each side. Turned by 90 degrees, its length runs over t from 0
    // to 4 and its width over s from 8 to 12. A cone lies around its centre instead, so turning it
    // just swaps the reaches 2 and 1.
    struct Case {
        int type;
        tRoadBumpParam p;
        double s0, s1, t0, t1;
    };
    tRoadBumpParam fr;
    memset(&fr, 0, sizeof fr);
    // The patch runs from 20 to 30 before turning. The angle of 180 turns it about its start, so
    // it covers s from 20 back to 10 and t from 1 down to -2.
    fr.Friction = {20, 30, 1, 0, 0, 100, 180, 0.5, 3, 0, 0, nullptr, nullptr, 0};
    const Case cases[] = {
        {OT_BumpBeam, beam(10, 0, 0, 4, 1, 2, 1), 10, 14, -2, 2},
        {OT_BumpBeam, beam(10, 0, 90, 4, 1, 2, 1), 8, 12, 0, 4},
        {OT_BumpCone, beam(50, 0, 0, 2, 0.5, 1, 0.5), 48, 52, -1, 1},
        {OT_BumpCone, beam(50, 0, 90, 2, 0.5, 1, 0.5), 49, 51, -2, 2},
        {OT_BumpFriction, fr, 10, 20, -2, 1},
    };
    for (const Case& c : cases) {
        // A fresh road for each case keeps the bumps from influencing each other's ranges.
        Fixture f;
        const int id = RoadAddBump(f.road.get(), f.link.RefLineId, c.type, &c.p);
        ASSERT_GE(id, 0);
        // The covered ranges are read only after the build has finished.
        ASSERT_EQ(RoadBuilderFinish(f.road.get()), 0);
        const tRoadBump* b = f.bump(id);
        EXPECT_TRUE(roadObjIsValid(f.road.get(), id));
        EXPECT_NEAR(b->Place.sRange[0], c.s0, 1e-9) << c.type;
        EXPECT_NEAR(b->Place.sRange[1], c.s1, 1e-9) << c.type;
        EXPECT_NEAR(b->tMin, c.t0, 1e-9) << c.type;
        EXPECT_NEAR(b->tMax, c.t1, 1e-9) << c.type;
    }
}

TEST(RoadBump, WavesWithoutExtentOrWavelengthStayInvalid)
{
    // One wave has no length, the other two have a wavelength of 0 or below. The add still returns
    // an id and the build still returns 0; the refusal shows only in the validity and the message.
    for (const tRoadBumpParam& p : {wave(10, 10, 1), wave(10, 20, 0), wave(10, 20, -1)}) {
        Fixture f;
        const int id = RoadAddBump(f.road.get(), f.link.RefLineId, OT_BumpWave, &p);
        ASSERT_GE(id, 0);
        ASSERT_EQ(RoadBuilderFinish(f.road.get()), 0);
        EXPECT_FALSE(roadObjIsValid(f.road.get(), id));
        EXPECT_TRUE(f.hasMsg("Wave " + std::to_string(id) + " ignored - invalid definition"));
        // No NaN reaches the surface.
        roadeval::HandlePtr h(RoadNewEvalHandle(f.road.get(), ROAD_BM_ALL, 0, nullptr));
        tRoadGeoEvalOut out;
        const double pt[3] = {15, 0, 0};
        ASSERT_EQ(RoadGeoEval(h.get(), nullptr, pt, &out), 0);
        // An exact comparison is enough to catch NaN, since NaN compares unequal to everything, 0
        // included.
        EXPECT_EQ(out.z, 0);
    }
}

TEST(RoadBump, TwoBeamsGiveFiveIntervals)
{
    Fixture f;
    // The beams cover 10 to 14 and 12 to 16. Their ends cut the line of 100 at 10, 12, 14 and 16,
    // which makes five intervals, the empty ones before, and after the beams included.
    const tRoadBumpParam a = beam(10, 0, 0, 4, 1, 2, 1), b = beam(12, 0, 0, 4, 1, 2, 1);
    const int ia = RoadAddBump(f.road.get(), f.link.RefLineId, OT_BumpBeam, &a);
    const int ib = RoadAddBump(f.road.get(), f.link.RefLineId, OT_BumpBeam, &b);
    ASSERT_EQ(RoadBuilderFinish(f.road.get()), 0);
    int n = 0;
    tRoadBumpInterval* iv = roadRefLineBuildBumpIntervals(f.road.get(), f.link.RefLineId, 0xFFFF, &n);
    ASSERT_NE(iv, nullptr);
    ASSERT_EQ(n, 5);
    const tRoadBump* A = f.bump(ia);
    const tRoadBump* B = f.bump(ib);
    // Flag 0x1 marks the interval in which a bump begins and 0x2 the one in which it ends. In 12
    // to 14 the first beam ends while the second begins, so both are listed with different flags.
    struct Want {
        double s0, s1;
        std::vector<std::pair<const tRoadBump*, int>> entries;
    };
    const Want want[] = {{0, 10, {}},
                         {10, 12, {{A, 0x1}}},
                         {12, 14, {{A, 0x2}, {B, 0x1}}},
                         {14, 16, {{B, 0x2}}},
                         {16, 100, {}}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(iv[i].s0, want[i].s0) << i;
        EXPECT_DOUBLE_EQ(iv[i].s1, want[i].s1) << i;
        // Stops the test on a wrong count, because the loop below indexes the expected entries
        // with the interval's own count.
        ASSERT_EQ(iv[i].n, static_cast<int>(want[i].entries.size())) << i;
        for (int k = 0; k < iv[i].n; ++k) {
            EXPECT_EQ(iv[i].entries[k].bump, want[i].entries[k].first) << i;
            EXPECT_EQ(iv[i].entries[k].flags, want[i].entries[k].second) << i;
        }
    }
    // The mask has one bit per kind, not per bump, so two beams set a single bit.
    EXPECT_EQ(iv[2].kindMask, 1u << BK_Beam);
    // The caller owns the interval array and gives it back together with its count.
    roadBumpIntervalsFree(&iv, &n);
}

TEST(RoadBump, MeshGridSpacings)
{
    struct Case {
        std::vector<double> du;
        std::vector<double> pos;   // empty: the grid fails
    };
    // The first number is the offset of the first grid line, the others are steps. Plain sums of
    // the first case are 0.5, 0.5, 1.5, 2.0; the coinciding pair is spread by 0.001 each way. In
    // the last case the pair sits at 1.001, and the same spreading would put its lower line at
    // 1.000, on top of the first line, so no grid can be made.
    const Case cases[] = {{{0.5, 0, 1.0, 0.5}, {0.499, 0.501, 1.5, 2.0}},
                          {{0, 1.0, 1.0}, {0.002, 1.001, 2.001}},
                          {{1.0, 0.001, 0.0, 1.0}, {}}};
    for (const Case& c : cases) {
        // There is one more grid line than cells, and with one cell across, `z` needs one height
        // per cell along u.
        const int nU = static_cast<int>(c.du.size()) - 1;
        const std::vector<double> dv = {0.5, 0.5};
        const std::vector<double> z(static_cast<size_t>(nU), 0.1);
        tRoadMeshGrid* g = roadMeshGridNew(nU, 1, c.du.data(), dv.data(), z.data());
        if (c.pos.empty()) {
            EXPECT_EQ(g, nullptr);
            continue;
        }
        ASSERT_NE(g, nullptr);
        for (int i = 0; i <= nU; ++i)
            EXPECT_NEAR(g->uPos[i], c.pos[static_cast<size_t>(i)], 1e-12) << i;
        EXPECT_NEAR(g->totalU, c.pos.back(), 1e-12);
        roadMeshDataDelete(&g);
    }
    // Through a bump: a failing grid is reported, a read-back gives the spacings and mode 0 ...
    Fixture f;
    std::vector<double> du = {1.0, 0.001, 0.0, 1.0}, dv = {0.5, 0.5}, z = {0, 0, 0};
    tRoadBumpParam p;
    memset(&p, 0, sizeof p);
    p.Mesh.nU = 3;
    p.Mesh.nV = 1;
    p.Mesh.du = du.data();
    p.Mesh.dv = dv.data();
    p.Mesh.z = z.data();
    // The scale is expected to have no effect on spacings given as arrays: it reads back as 1 and
    // the spacings come back as given.
    p.Mesh.uScale = -2;
    p.Mesh.tRef = 100;
    EXPECT_EQ(RoadAddBump(f.road.get(), f.link.RefLineId, OT_BumpMesh, &p), -1);
    EXPECT_TRUE(f.hasMsg("Mesh bump error - invalid parameters"));
    // `p.Mesh.du` holds the address of this vector's elements, so the new list must not be longer
    // than the old one.
    du = {0.5, 0, 1.0, 0.5};
    const int id = RoadAddBump(f.road.get(), f.link.RefLineId, OT_BumpMesh, &p);
    ASSERT_GE(id, 0);
    tRoadBumpParam got;
    ASSERT_EQ(RoadGetBump(f.road.get(), id, &got), 0);
    EXPECT_EQ(got.Mesh.mode, 0);
    EXPECT_DOUBLE_EQ(got.Mesh.uScale, 1);
    ASSERT_EQ(got.Mesh.nU, 3);
    // The zero step comes back as 0, not as the 0.002 between the spread grid lines, so the record
    // can be set again and describes the same grid.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(got.Mesh.du[i], du[static_cast<size_t>(i)]);
    ASSERT_EQ(RoadSetBump(f.road.get(), id, &got), 0);
    EXPECT_EQ(static_cast<tRoadBumpMesh*>(f.bump(id)->data)->mode, 1);
    roadBumpParamClear(OT_BumpMesh, &got);
    // ... and a mesh with a file but no channel switch fails before loading anything.
    p.Mesh.fname = const_cast<char*>("bump.crg");
    EXPECT_EQ(RoadAddBump(f.road.get(), f.link.RefLineId, OT_BumpMesh, &p), -1);
    // The missing read error shows that the refusal came before any attempt to open the file.
    EXPECT_FALSE(f.hasMsg("Mesh bump error - failed to read file 'bump.crg' (-30)"));
}

// The record keeps raw pointers into both vectors, so they must outlive each call that uses it,
// and a later change to them reaches the record too. Both need the same number of elements, as
// only the size of `values` is passed on.
tRoadBumpParam latProfile(int side, std::vector<double>& values, std::vector<double>& dt,
                          int interp = 1)
{
    tRoadBumpParam p;
    memset(&p, 0, sizeof p);
    p.LatProfile.sStart = 10;
    p.LatProfile.sEnd = 50;
    p.LatProfile.side = side;
    p.LatProfile.interp = interp;
    p.LatProfile.n = static_cast<int>(values.size());
    p.LatProfile.values = values.data();
    p.LatProfile.dt = dt.data();
    p.LatProfile.rampLen[0] = 2;
    p.LatProfile.rampType[0] = 0;
    p.LatProfile.rampLen[1] = 2;
    p.LatProfile.rampType[1] = 1;
    return p;
}

TEST(RoadBump, LateralProfiles)
{
    Fixture f;
    std::vector<double> v = {0.1, 0.3}, dt = {0.5, 1.0};
    tRoadBumpParam p = latProfile(-1, v, dt);
    const int id = RoadAddBump(f.road.get(), f.link.RefLineId, OT_BumpLatProfile, &p);
    ASSERT_GE(id, 0);
    const tRoadBump* b = f.bump(id);
    EXPECT_EQ(b->kind, BK_LatProfileRSR);
    const auto* lp = static_cast<const tRoadBumpLatProfile*>(b->data);
    // Two values give three points, because a point of height 0 at distance 0 is put in front. The
    // distances add up to 0, 0.5 and 1.5. The slopes are 0.1 / 0.5 = 0.2 and (0.3 - 0.1) / 1.0 =
    // 0.2.
    ASSERT_EQ(lp->n, 3);
    EXPECT_DOUBLE_EQ(lp->tPos[2], 1.5);
    EXPECT_DOUBLE_EQ(lp->values[2], 0.3);
    EXPECT_NEAR(lp->pieces[0][1], 0.2, 1e-12);
    EXPECT_NEAR(lp->pieces[1][0], 0.1, 1e-12);
    EXPECT_NEAR(lp->pieces[1][1], 0.2, 1e-12);
    // Smooth start over 2: 0.75 x^2 - 0.25 x^3; linear end (1, -0.5).
    EXPECT_DOUBLE_EQ(lp->rampStart[2], 0.75);
    EXPECT_DOUBLE_EQ(lp->rampStart[3], -0.25);
    EXPECT_DOUBLE_EQ(lp->rampEnd[0], 1);
    EXPECT_DOUBLE_EQ(lp->rampEnd[1], -0.5);
    // Interpolation 3 is refused and the profile stays.
    p.LatProfile.interp = 3;
    EXPECT_EQ(RoadSetBump(f.road.get(), id, &p), -17);
    EXPECT_TRUE(f.hasMsg("Adding/setting lateral profile ignored - invalid transition type"));
    dt[1] = -1;
    // The interpolation goes back to a valid value, so that the negative distance is the only
    // reason left to refuse. The change to `dt` is already visible through the record's pointer.
    p.LatProfile.interp = 1;
    EXPECT_EQ(RoadSetBump(f.road.get(), id, &p), -17);
    EXPECT_TRUE(f.hasMsg(
        "Adding/setting lateral profile ignored - all 'dt' values must be positive (dt[1]=-1)"));
    // `lp` was taken before the refused calls and is still read here: a refused set must leave the
    // stored data in place.
    EXPECT_EQ(lp->n, 3);
    // Two profiles of the same kind: the first ends where the second begins.
    dt[1] = 1;
    tRoadBumpParam q = latProfile(-1, v, dt);
    q.LatProfile.sStart = 30;
    q.LatProfile.sEnd = 60;
    ASSERT_GE(RoadAddBump(f.road.get(), f.link.RefLineId, OT_BumpLatProfile, &q), 0);
    ASSERT_EQ(RoadBuilderFinish(f.road.get()), 0);
    // The first profile was given as 10 to 50 and the second starts at 30. The cut is made by the
    // build, in the placed range.
    EXPECT_DOUBLE_EQ(b->Place.sRange[1], 30);
}

TEST(RoadBump, LaneDeletionAndReversal)
{
    Fixture f;
    tRoadBumpParam p = beam(10, 2, 30, 4, 1, 2, 1);
    p.Beam.tRef = 0;
    const int onLine = RoadAddBump(f.road.get(), f.link.RefLineId, OT_BumpBeam, &p);
    tRoadBumpParam w = wave(20, 40, 2);
    w.Wave.ramp[0] = 1;
    const int wv = RoadAddBump(f.road.get(), f.link.RefLineId, OT_BumpWave, &w);
    const int onLane = RoadAddBump(f.road.get(), f.link.LaneId[1], OT_BumpBeam, &p);
    ASSERT_GE(onLine, 0);
    ASSERT_GE(wv, 0);
    ASSERT_GE(onLane, 0);
    ASSERT_EQ(RoadBuilderFinish(f.road.get()), 0);

    ASSERT_EQ(RoadReverseLink(f.road.get(), f.link.ObjId), 0);
    tRoadBumpParam got;
    ASSERT_EQ(RoadGetBump(f.road.get(), onLine, &got), 0);
    // The position keeps its number and changes its reference: 10 from the start becomes 10 from
    // the end. The lateral position changes sign, and the angle turns by half a circle, 30 + 180 =
    // 210.
    EXPECT_DOUBLE_EQ(got.Beam.s, 10);
    EXPECT_EQ(got.Beam.sRef, 1);
    EXPECT_DOUBLE_EQ(got.Beam.t, -2);
    EXPECT_NEAR(got.Beam.angle, 210, 1e-9);
    roadBumpParamClear(OT_BumpBeam, &got);
    ASSERT_EQ(RoadGetBump(f.road.get(), wv, &got), 0);
    // The old end, 40, becomes the start, still as the old number and not as 100 - 40. The ramp of
    // length 1 moves from the start to the end with it.
    EXPECT_DOUBLE_EQ(got.Wave.sStart, 40);
    EXPECT_DOUBLE_EQ(got.Wave.ramp[1], 1);
    roadBumpParamClear(OT_BumpWave, &got);
    // Twice gives everything back.
    ASSERT_EQ(RoadReverseLink(f.road.get(), f.link.ObjId), 0);
    ASSERT_EQ(RoadGetBump(f.road.get(), onLine, &got), 0);
    EXPECT_EQ(got.Beam.sRef, 0);
    EXPECT_DOUBLE_EQ(got.Beam.t, 2);
    // 210 + 180 = 390 has to come back as 30, so the angle is wrapped into one full turn.
    EXPECT_NEAR(got.Beam.angle, 30, 1e-9);
    roadBumpParamClear(OT_BumpBeam, &got);
    ASSERT_EQ(RoadGetBump(f.road.get(), wv, &got), 0);
    EXPECT_DOUBLE_EQ(got.Wave.sStart, 20);
    EXPECT_DOUBLE_EQ(got.Wave.ramp[0], 1);
    roadBumpParamClear(OT_BumpWave, &got);

    // Deleting the lane deletes the bump bound to it, not the others.
    RoadDeleteLane(f.road.get(), f.link.LaneId[1]);
    // An id whose object is gone reports type -1. This bump was added with the same parameters as
    // the one on the reference line; only the parent decides which of them goes.
    EXPECT_EQ(RoadGetObjectType(f.road.get(), onLane), -1);
    EXPECT_EQ(RoadGetObjectType(f.road.get(), onLine), OT_BumpBeam);
}

} // namespace
