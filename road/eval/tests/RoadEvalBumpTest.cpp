// Bump evaluation: beam heights by the bump mask, friction patches with their output flag,
// waves, mesh interpolation kinds (against tests/data/bump_mesh.txt, written by
// oracle_bump_mesh.py), the knot search and RoadEvalBump.
#include "road/geometry/roadBump.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/core/tests/oracleFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using roadeval::HandlePtr;
using roadtest::RoadPtr;

// A straight 100 m link on a road of its own. Bumps go in through add, RoadBuilderFinish has to
// follow, and only then does z read heights. Each test builds a fresh one, so no bump of one case
// reaches another.
struct Flat {
    RoadPtr road{RoadNew()};
    roadeval::BuiltLink link;
    explicit Flat(double z0 = 0, bool profiles = false)
    {
        roadeval::LinkSpec s;
        s.segs = {roadeval::segment(ST_Straight, 100)};
        s.z0 = z0;
        // With profiles the surface climbs 5 over the link's 100 and has a constant slope of 0.03,
        // so heights with and without the profiles differ clearly.
        if (profiles) {
            s.elevation = {{0, z0}, {100, z0 + 5}};
            s.slope = {{0, 0.03}, {100, 0.03}};
        }
        link = roadeval::addLink(road.get(), s);
    }
    int add(int type, const tRoadBumpParam& p)
    {
        return RoadAddBump(road.get(), link.RefLineId, type, &p);
    }
    double z(int mask, double x, double y, int flags = 0, double* friction = nullptr)
    {
        // Mask and flags are fixed when the handle is made, so every call makes its own; no search
        // position carries over from the previous point either.
        HandlePtr h(RoadNewEvalHandle(road.get(), mask, flags, nullptr));
        tRoadGeoEvalOut out;
        const double p[3] = {x, y, 0};
        // EXPECT, not ASSERT: the ASSERT macros return without a value and do not compile in a
        // function returning double.
        EXPECT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
        if (friction != nullptr)
            *friction = out.Friction;
        return out.z;
    }
};

// a, b and L are positions along the beam, turned here into successive lengths, so they must
// ascend. With 0.5, 1.5 and 2 that gives a rise of 0.5, a top of 1 and a fall of 0.5.
tRoadBumpParam beam(double s, double t, double height, double width, double a, double b,
                    double L)
{
    tRoadBumpParam p;
    memset(&p, 0, sizeof p);
    p.Beam = {s, t, 0, 100, 0, height, {width, a, b - a, L - b}, 0, 0, 0, nullptr, nullptr, 0};
    return p;
}

TEST(RoadEvalBump, BeamByMask)
{
    Flat f;
    ASSERT_GE(f.add(OT_BumpBeam, beam(10, 0, 0.1, 2, 0.5, 1.5, 2)), 0);
    ASSERT_EQ(RoadBuilderFinish(f.road.get()), 0);
    struct Case {
        int mask;
        double x, y, dz;
    };
    // The beam starts at s 10: x 10.25 is half way up the 0.5 rise, x 11.75 half way down the
    // fall, both 0.05. y 1.2 lies past the half width of 1. Masks 0x10 and 0 leave the beam out,
    // 0x4 takes it in.
    const Case cases[] = {
        {ROAD_BM_ALL, 10.25, 0, 0.05}, {ROAD_BM_ALL, 11.0, 0, 0.1}, {0x4, 11.0, 0.5, 0.1},
        {ROAD_BM_ALL, 11.0, 1.2, 0},   {0x10, 11.0, 0, 0},         {0, 11.0, 0, 0},
        {ROAD_BM_ALL, 11.75, 0, 0.05},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(f.z(c.mask, c.x, c.y), c.dz, 1e-12) << c.mask << " " << c.x << " " << c.y;
}

TEST(RoadEvalBump, FrictionPatchNeedsItsOutputFlag)
{
    Flat f;
    tRoadBumpParam p;
    memset(&p, 0, sizeof p);
    p.Friction = {20, 30, -1, 0, 0, 100, 0, 0.3, 2, 0, 0, nullptr, nullptr, 0};
    ASSERT_GE(f.add(OT_BumpFriction, p), 0);
    ASSERT_EQ(RoadBuilderFinish(f.road.get()), 0);
    struct Case {
        int mask, flags;
        double mu;
    };
    // x 25 is inside the patch from 20 to 30. The patch's 0.3 appears only when both the mask bit
    // 0x2 and the output flag are set; otherwise friction reads 1.0.
    for (const Case& c : {Case{0x2, ROAD_EO_FRICTION, 0.3}, Case{0x2, 0, 1.0},
                          Case{0x4, ROAD_EO_FRICTION, 1.0}, Case{ROAD_BM_ALL, ROAD_EO_FRICTION, 0.3}}) {
        double mu = 0;
        f.z(c.mask, 25, 0, c.flags, &mu);
        EXPECT_DOUBLE_EQ(mu, c.mu) << c.mask << " " << c.flags;
    }
}

TEST(RoadEvalBump, WaveCrestIsTwiceTheAmplitude)
{
    Flat f;
    tRoadBumpParam p;
    memset(&p, 0, sizeof p);
    p.Wave.sStart = 20;
    p.Wave.sEnd = 40;
    p.Wave.tRef = 100;
    p.Wave.height = 0.04;   // amplitude 0.02
    p.Wave.width = 4;
    p.Wave.waveLength = 2;
    ASSERT_GE(f.add(OT_BumpWave, p), 0);
    ASSERT_EQ(RoadBuilderFinish(f.road.get()), 0);
    EXPECT_NEAR(f.z(ROAD_BM_ALL, 21, 0), 0.04, 1e-12);   // kx u = pi
    EXPECT_NEAR(f.z(ROAD_BM_ALL, 22, 0), 0.0, 1e-12);
    // The expected heights follow 0.02 (1 - cos(pi u)) with u counted from s 20: u 1.5 gives 0.02,
    // while u 2 is a full wave length and back at zero.
    EXPECT_NEAR(f.z(0x8, 21.5, 1), 0.02, 1e-12);
    EXPECT_NEAR(f.z(0x4, 21, 0), 0.0, 1e-12);
}

TEST(RoadEvalBump, KnotFind)
{
    const double k[4] = {0, 1, 2, 4};
    struct Case {
        double x;
        int start, rc, idx;
    };
    // Below the first knot the index is -1, from the last knot on it is 3, and a value on a knot
    // belongs to that knot. Start guesses that are wrong or even -1 must not change the result.
    const Case cases[] = {{-0.5, 2, 0, -1}, {5, 0, 0, 3}, {4, 0, 0, 3}, {1.5, 1, 0, 1},
                          {3, 0, 0, 2},    {0, 3, 0, 0}, {1.99, -1, 0, 1}};
    for (const Case& c : cases) {
        int idx = c.start;
        EXPECT_EQ(roadKnotFind(c.x, k, 4, &idx), c.rc) << c.x;
        EXPECT_EQ(idx, c.idx) << c.x;
    }
}

// The mesh of the oracle: 3 x 3 lines 1 m apart from 1 m on, heights by row and column.
TEST(RoadEvalBump, MeshInterpolationKinds)
{
    // These vectors outlive every road made in the callback, so the pointers put into the mesh
    // parameters stay valid throughout. Four spacings go with three lines.
    std::vector<double> du = {1, 1, 1, 1}, dv = {1, 1, 1, 1};
    std::vector<double> z = {0.1, 0.2, 0.1, 0.3, 0.5, 0.2, 0.1, 0.4, 0.0};
    int checked = 0;
    oracle::forEachRecord("bump_mesh.txt", [&](const std::string& key, std::istringstream& in) {
        const std::vector<double> r = oracle::readValues(in);
        if (key != "mesh" || r.size() != 4)
            return;
        const int kind = static_cast<int>(r[0]);
        Flat f;
        tRoadBumpParam p;
        memset(&p, 0, sizeof p);
        p.Mesh.s = 10;
        p.Mesh.tRef = 100;
        p.Mesh.nU = p.Mesh.nV = 3;
        p.Mesh.du = du.data();
        p.Mesh.dv = dv.data();
        p.Mesh.z = z.data();
        p.Mesh.interp = kind;
        p.Mesh.uScale = p.Mesh.vScale = 1;
        // A failed ASSERT leaves only the callback, so the remaining records still run and this
        // one is not counted.
        ASSERT_GE(f.add(OT_BumpMesh, p), 0);
        ASSERT_EQ(RoadBuilderFinish(f.road.get()), 0);
        EXPECT_NEAR(f.z(ROAD_BM_ALL, 10 + r[1], r[2]), r[3], 1e-6)
            << kind << " " << r[1] << " " << r[2];
        ++checked;
    });
    // Records with another key or length are skipped silently; without this count a file with no
    // matching records would pass.
    EXPECT_GT(checked, 10);
}

TEST(RoadEvalBump, EvalBumpFlatAndErrors)
{
    Flat f(3.0, true);
    const int id = f.add(OT_BumpBeam, beam(10, 0, 0.1, 2, 0.5, 1.5, 2));
    ASSERT_GE(id, 0);
    ASSERT_EQ(RoadBuilderFinish(f.road.get()), 0);
    // Mask 0 hides bumps from a point evaluation, yet RoadEvalBump still finds the beam, because
    // it is addressed by its id.
    HandlePtr h(RoadNewEvalHandle(f.road.get(), 0, ROAD_EO_NORMAL, nullptr));
    tRoadBumpEvalIn in = {0.5, 0.5, id, 1};
    tRoadBumpEvalOut out;
    ASSERT_EQ(RoadEvalBump(h.get(), &in, &out), 0);
    // The input 0.5 is a fraction of the beam's length: 10 + 0.5 * 2 = 11, on the flat top, hence
    // the full 0.1 above 3.
    EXPECT_NEAR(out.x, 11, 1e-9);
    EXPECT_NEAR(out.z, 3.1, 1e-9);   // the link's own height plus H, profiles left out
    EXPECT_NEAR(out.Normal[2], 1, 1e-9);
    in.Flat = 0;
    ASSERT_EQ(RoadEvalBump(h.get(), &in, &out), 0);
    // A straight climb would add 0.55 at s 11; asking for just over 0.05 keeps the check
    // independent of how the profile is interpolated.
    EXPECT_GT(out.z, 3.1 + 0.05);
    in.BumpId = 99999;
    EXPECT_EQ(RoadEvalBump(h.get(), &in, &out), -7);
    // An id that exists but belongs to a link gives -1, distinct from -7 for an id that no object
    // has.
    in.BumpId = f.link.ObjId;
    EXPECT_EQ(RoadEvalBump(h.get(), &in, &out), -1);
    EXPECT_EQ(RoadEvalBump(nullptr, &in, &out), -111);
}

} // namespace
