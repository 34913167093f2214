/* Meshes whose grid comes from a data file: the surface on the road at its grid points and
 * between them (against tests/data/bump_datamesh.txt, written by oracle_bump_datamesh.py), the
 * data's centre heights merged into the elevation, the grids a data file may not hand out, and
 * the mesh bump of a file segment.
 *
 * No reader makes a surface grid yet (surface files come with the segment-based road), so the
 * tests load a point list from a test project and give its record the grid a surface file's
 * conversion would: lines at grid coordinates 1, 2, 3 with first and last spacings 1. */
#include "road/core/roadUpd.h"
#include "road/core/tests/oracleFixture.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadBump.h"
#include "road/geometry/roadFileSeg.h"
#include "road/geometry/roadZProfile.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using roadeval::HandlePtr;
using roadtest::RoadPtr;

const std::vector<double> Z = {0.1, 0.2, 0.1, 0.3, 0.5, 0.2, 0.1, 0.4, 0.0};

class DataMeshTest : public ::testing::Test {
protected:
    std::filesystem::path dir_;
    RoadPtr road_{RoadNew()};
    void SetUp() override
    {
        char tmpl[] = "/tmp/ks-datamesh-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const std::string d = dir_.string();
        const char* dirs[] = {d.c_str(), nullptr};
        RoadSetDataDirs(dirs);
    }
    void TearDown() override
    {
        road_.reset();
        const char* none[] = {"", nullptr};
        RoadSetDataDirs(none);
        std::filesystem::remove_all(dir_);
    }
    /* A straight point list of n + 1 points 1 m apart along x with heights zOf(x), loaded, and
     * the surface grid above given to its record (v lines from -1 m). */
    tRoadDataFile* surfaceFile(const char* name, int n, double (*zOf)(double))
    {
        std::ofstream f(dir_ / name);
        f << ": x y z\n";
        for (int i = 0; i <= n; ++i)
            f << i << " 0 " << zOf(i) << "\n";
        f.close();
        const int idx = roadDataFileLoad(road_.get(), name, 0);
        EXPECT_GE(idx, 0);
        tRoadDataFile* df = roadDataFileGet(road_.get(), idx);
        if (df == nullptr)
            return nullptr;
        const double du[4] = {1, 1, 1, 1}, dv[4] = {1, 1, 1, 1};
        df->Mesh = roadMeshGridNew(3, 3, du, dv, Z.data());
        EXPECT_NE(df->Mesh, nullptr);
        if (df->Mesh != nullptr)
            df->Mesh->vOffset = -1;
        return df;
    }
    roadeval::BuiltLink straight(double len)
    {
        roadeval::LinkSpec s;
        s.segs = {roadeval::segment(ST_Straight, len)};
        return roadeval::addLink(road_.get(), s);
    }
    double z(double x, double y)
    {
        HandlePtr h(RoadNewEvalHandle(road_.get(), ROAD_BM_ALL, 0, nullptr));
        tRoadGeoEvalOut out;
        const double p[3] = {x, y, 0};
        EXPECT_EQ(RoadGeoEval(h.get(), nullptr, p, &out), 0);
        return out.z;
    }
    const tRoadBump* bump(int id) const { return roadBumpOf(roadObjEntry(road_.get(), id)); }
};

double flatZ(double) { return 0; }
double risingZ(double x) { return 0.3 * x; }

/* The mesh of the oracle: ramps 0.5 and 2 m along, 0.5 and 1 m across, 2 m per grid unit
 * along, height scale 1.5, placed at s 10 on the line. */
tRoadBumpParam fileMesh(const char* name, int interp, int useElev)
{
    tRoadBumpParam p;
    memset(&p, 0, sizeof p);
    tRoadMeshParam& m = p.Mesh;
    m.s = 10;
    m.tRef = 100;
    m.fname = const_cast<char*>(name);
    m.ramp[0] = 0.5;
    m.ramp[1] = 2;
    m.ramp[2] = 0.5;
    m.ramp[3] = 1;
    m.mode = 1;
    m.useElev = useElev;
    m.zScale = 1.5;
    m.uScale = 2;
    m.vScale = 1;
    m.interp = interp;
    return p;
}

TEST_F(DataMeshTest, SurfaceAtGridPointsAndBetweenThem)
{
    ASSERT_NE(surfaceFile("surf.txt", 4, flatZ), nullptr);
    const roadeval::BuiltLink link = straight(100);
    int checked = 0;
    for (int kind : {1, 2, 0}) {
        const tRoadBumpParam p = fileMesh("surf.txt", kind, 0);
        const int id = RoadAddBump(road_.get(), link.RefLineId, OT_BumpMesh, &p);
        ASSERT_GE(id, 0) << roadtest::msgsSince(road_.get(), 0).back();
        ASSERT_EQ(RoadBuilderFinish(road_.get()), 0);
        /* The first grid line lies at the given s, the first v line at t = the grid's v offset;
         * the mesh origin is a ramp before both. */
        const tRoadBump* b = bump(id);
        EXPECT_NEAR(b->refS, 9.5, 1e-9);
        EXPECT_NEAR(b->refT, -1.5, 1e-9);
        EXPECT_NEAR(b->Place.sRange[0], 9.5, 1e-9);
        EXPECT_NEAR(b->Place.sRange[1], 16.0, 1e-9);
        oracle::forEachRecord("bump_datamesh.txt", [&](const std::string& key,
                                                       std::istringstream& in) {
            const std::vector<double> r = oracle::readValues(in);
            if (key != "dmesh" || r.size() != 4 || static_cast<int>(r[0]) != kind)
                return;
            EXPECT_NEAR(z(9.5 + r[1], -1.5 + r[2]), r[3], 1e-6)
                << "kind " << kind << " along " << r[1] << " across " << r[2];
            ++checked;
        });
        RoadDeleteBump(road_.get(), id);
    }
    EXPECT_GT(checked, 40);
    /* The grid stays with its file: a mesh set to no grid at all lets go of it unfreed. */
    const tRoadBumpParam p = fileMesh("surf.txt", 1, 0);
    const int id = RoadAddBump(road_.get(), link.RefLineId, OT_BumpMesh, &p);
    ASSERT_GE(id, 0);
    tRoadBumpParam none;
    memset(&none, 0, sizeof none);
    none.Mesh.s = 10;
    EXPECT_EQ(RoadSetBump(road_.get(), id, &none), 0);
    RoadDeleteBump(road_.get(), id);
    EXPECT_NE(roadDataFileMeshGrid(road_.get(), 0), nullptr);
}

TEST_F(DataMeshTest, CentreHeightsMergedIntoTheElevation)
{
    /* Heights rising 0.3 per metre of data: with 2 m per grid unit and a height scale of 1.5
     * the road rises 0.225 per metre from the first grid line (s 10) over the 8 m of data
     * stretched to 16 m, and keeps the height reached behind it. */
    ASSERT_NE(surfaceFile("rise.txt", 8, risingZ), nullptr);
    const roadeval::BuiltLink link = straight(100);
    const tRoadBumpParam p = fileMesh("rise.txt", 1, 1);
    const int id = RoadAddBump(road_.get(), link.RefLineId, OT_BumpMesh, &p);
    ASSERT_GE(id, 0);
    ASSERT_EQ(RoadBuilderFinish(road_.get()), 0);
    const tRoadZProfile* elev = roadtest::linkRec(road_.get(), link.ObjId)->ZProfile[ROAD_ZP_ELEV];
    ASSERT_NE(elev, nullptr);
    const double cases[][2] = {{5, 0}, {10, 0}, {14, 0.9}, {22, 2.7}, {26, 3.6}, {60, 3.6}};
    for (const auto& c : cases) {
        double v = -1;
        ASSERT_EQ(roadZProfileEval(elev, c[0], &v, nullptr), 0);
        EXPECT_NEAR(v, c[1], 1e-6) << "s " << c[0];
    }

    /* Switching the elevation off, or deleting the mesh, takes its heights out again. */
    const auto elevAt = [&](double s) {
        double h = -1;
        EXPECT_EQ(roadZProfileEval(roadtest::linkRec(road_.get(), link.ObjId)->ZProfile[ROAD_ZP_ELEV],
                                   s, &h, nullptr),
                  0);
        return h;
    };
    tRoadBumpParam off = fileMesh("rise.txt", 1, 0);
    ASSERT_EQ(RoadSetBump(road_.get(), id, &off), 0);
    ASSERT_EQ(RoadBuilderFinish(road_.get()), 0);
    EXPECT_NEAR(elevAt(22), 0, 1e-9);
    ASSERT_EQ(RoadSetBump(road_.get(), id, &p), 0);
    ASSERT_EQ(RoadBuilderFinish(road_.get()), 0);
    EXPECT_NEAR(elevAt(22), 2.7, 1e-6);
    RoadDeleteBump(road_.get(), id);
    ASSERT_EQ(RoadBuilderFinish(road_.get()), 0);
    EXPECT_NEAR(elevAt(22), 0, 1e-9);
}

/* Grids a data file does not hand out: a mesh naming such a file is refused. */
TEST_F(DataMeshTest, BrokenGridsAreRefused)
{
    tRoadDataFile* df = surfaceFile("bad.txt", 4, flatZ);
    ASSERT_NE(df, nullptr);
    const roadeval::BuiltLink link = straight(100);
    tRoadMeshGrid* g = df->Mesh;
    ASSERT_NE(roadDataFileMeshGrid(road_.get(), 0), nullptr);
    struct Case {
        const char* what;
        void (*breakIt)(tRoadMeshGrid*);
        void (*mend)(tRoadMeshGrid*);
    };
    const Case cases[] = {
        {"end spacing not the last cell", [](tRoadMeshGrid* x) { x->du[3] = 2; },
         [](tRoadMeshGrid* x) { x->du[3] = 1; }},
        {"start spacing not the first line", [](tRoadMeshGrid* x) { x->dv[0] = 0.5; },
         [](tRoadMeshGrid* x) { x->dv[0] = 1; }},
        {"lines out of order", [](tRoadMeshGrid* x) { x->uPos[1] = 0.5; },
         [](tRoadMeshGrid* x) { x->uPos[1] = 2; }},
        {"extent not the last position", [](tRoadMeshGrid* x) { x->totalV = 7; },
         [](tRoadMeshGrid* x) { x->totalV = 4; }},
        {"a height that is no number", [](tRoadMeshGrid* x) { x->z[4] = NAN; },
         [](tRoadMeshGrid* x) { x->z[4] = 0.5f; }},
        {"no lines", [](tRoadMeshGrid* x) { x->nV = 0; }, [](tRoadMeshGrid* x) { x->nV = 3; }},
    };
    for (const Case& c : cases) {
        c.breakIt(g);
        EXPECT_EQ(roadDataFileMeshGrid(road_.get(), 0), nullptr) << c.what;
        const tRoadBumpParam p = fileMesh("bad.txt", 1, 0);
        const int before = static_cast<int>(roadtest::msgsSince(road_.get(), 0).size());
        EXPECT_EQ(RoadAddBump(road_.get(), link.RefLineId, OT_BumpMesh, &p), -1) << c.what;
        const std::vector<std::string> msgs = roadtest::msgsSince(road_.get(), before);
        ASSERT_FALSE(msgs.empty());
        EXPECT_NE(msgs.back().find("Mesh bump error - invalid parameters"), std::string::npos);
        c.mend(g);
        EXPECT_NE(roadDataFileMeshGrid(road_.get(), 0), nullptr) << c.what;
    }
    EXPECT_EQ(roadDataFileMeshGrid(road_.get(), 5), nullptr);
    EXPECT_EQ(roadDataFileMeshGrid(road_.get(), -1), nullptr);
}

class FileSegMeshTest : public DataMeshTest {
protected:
    int link_ = -1, line_ = -1;
    int addFileSeg(const char* name, int meshOn, int reversed)
    {
        tRoadLinkParam lp = roadtest::linkParam(0, 0, 0, 30, 0);
        link_ = RoadAddLink(road_.get(), &lp);
        EXPECT_GE(link_, 0);
        line_ = roadtest::refLineId(road_.get(), link_);
        tRoadSegmentParam st = roadtest::segParam(ST_Straight, 10);
        EXPECT_GE(RoadAddSegment(road_.get(), line_, &st, -1, -1, -1), 0);
        tRoadSegmentParam p = segParam(name, meshOn, reversed);
        return RoadAddSegment(road_.get(), line_, &p, -1, -1, -1);
    }
    static tRoadSegmentParam segParam(const char* name, int meshOn, int reversed)
    {
        tRoadSegmentParam p{};
        p.Kind = ST_File;
        p.FName = const_cast<char*>(name);
        p.FileVal[0] = 0.5;
        p.FileVal[1] = 2;
        p.FileVal[2] = 0.5;
        p.FileVal[3] = 1;
        p.tOffset = 0.5;
        p.xyScale = 1;
        p.MeshBumpScale1 = 3;   /* v scale */
        p.MeshBumpScale2 = 2;   /* height scale */
        p.MeshBumpOn = meshOn;
        p.InterpType = 1;
        p.Reversed = reversed;
        return p;
    }
    tRoadSegment* seg(int id) const
    {
        return static_cast<tRoadSegment*>(roadObjEntry(road_.get(), id)->Record);
    }
};

TEST_F(FileSegMeshTest, MeshSwitchGivesTheSegmentItsMeshBump)
{
    ASSERT_NE(surfaceFile("seg.txt", 20, flatZ), nullptr);
    const int segId = addFileSeg("seg.txt", 1, 0);
    ASSERT_GE(segId, 0);
    ASSERT_EQ(RoadBuilderUpdate(road_.get(), 12), 0);
    const int meshId = seg(segId)->File->MeshBumpId;
    ASSERT_GE(meshId, 0) << roadtest::msgsSince(road_.get(), 0).back();
    const tRoadBump* b = bump(meshId);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, OT_BumpMesh);
    EXPECT_EQ(roadObjEntry(road_.get(), meshId)->Parent->Id, line_);
    EXPECT_NEAR(b->sStart, 10, 1e-9);   /* the segment's start s */
    EXPECT_NEAR(b->t, 0.5, 1e-12);
    const auto* m = static_cast<const tRoadBumpMesh*>(b->data);
    EXPECT_NEAR(m->angle, 0, 1e-12);
    EXPECT_EQ(m->mode, 3);
    EXPECT_EQ(m->interp, 1);
    EXPECT_NEAR(m->zScale, 2, 1e-12);
    EXPECT_NEAR(m->invScaleU, 1, 1e-12);
    EXPECT_NEAR(m->invScaleV, 1.0 / 3, 1e-12);
    EXPECT_NEAR(m->ramp[1], 2, 1e-12);
    EXPECT_TRUE(roadObjIsValid(road_.get(), meshId));
    /* The segment's mesh is its own: not handed out, reached through the segment. */
    tRoadBumpParam out;
    memset(&out, 0, sizeof out);
    EXPECT_EQ(RoadGetBump(road_.get(), meshId, &out), -1);
    EXPECT_EQ(RoadSetBumpHRV(road_.get(), segId, 1), 0);
    EXPECT_EQ(RoadGetBumpHRV(road_.get(), meshId), 1);

    /* A second update changes the same bump. */
    ASSERT_EQ(RoadBuilderUpdate(road_.get(), 12), 0);
    EXPECT_EQ(seg(segId)->File->MeshBumpId, meshId);

    /* The switch off deletes it. */
    tRoadSegmentParam off = segParam("seg.txt", 0, 0);
    ASSERT_EQ(RoadSetSegment(road_.get(), segId, &off), 0);
    ASSERT_EQ(RoadBuilderUpdate(road_.get(), 12), 0);
    EXPECT_EQ(seg(segId)->File->MeshBumpId, -1);
    EXPECT_EQ(roadObjEntry(road_.get(), meshId), nullptr);
}

TEST_F(FileSegMeshTest, ReversedSegmentsMeshStartsAtItsEndFacingBack)
{
    ASSERT_NE(surfaceFile("seg.txt", 20, flatZ), nullptr);
    const int segId = addFileSeg("seg.txt", 1, 1);
    ASSERT_GE(segId, 0);
    ASSERT_EQ(RoadBuilderUpdate(road_.get(), 12), 0);
    const tRoadSegment* s = seg(segId);
    ASSERT_GE(s->File->MeshBumpId, 0);
    const tRoadBump* b = bump(s->File->MeshBumpId);
    EXPECT_NEAR(s->Length, 20, 1e-6);
    EXPECT_NEAR(b->sStart, s->s0 + s->Length, 1e-9);
    EXPECT_NEAR(static_cast<const tRoadBumpMesh*>(b->data)->angle, M_PI, 1e-12);
}

TEST_F(FileSegMeshTest, DataWithoutGridMakesNoMesh)
{
    std::ofstream(dir_ / "plain.txt") << ": x y\n0 0\n10 0\n20 0\n";
    const int segId = addFileSeg("plain.txt", 1, 0);
    ASSERT_GE(segId, 0);
    ASSERT_EQ(RoadBuilderUpdate(road_.get(), 12), 0);
    EXPECT_EQ(seg(segId)->File->MeshBumpId, -1);
    EXPECT_EQ(seg(segId)->File->ChannelMask & 32, 0);
}

} // namespace
