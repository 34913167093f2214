// Bumps through their text records: every bump type is added from a record, turned back into a
// record and added again; both records show the slots in the order of the type's layout, with
// their NamedValue names, and the second bump equals the first. The mesh grid and the lateral
// profile arrays travel with them.
#include "road/files/roadFiles.h"
#include "road/geometry/roadBump.h"
#include "road/eval/tests/roadEvalTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using roadtest::RoadPtr;

namespace {

using Texts = std::vector<const char*>;

/* A record that frees itself. */
struct Rec {
    int type;
    tRoadParTxt* p = nullptr;
    explicit Rec(int t) : type(t) { EXPECT_EQ(roadParTxtNew(t, &p), 0); }
    ~Rec() { roadParTxtDelete(&p, type); }
    Rec(const Rec&) = delete;
    Rec& operator=(const Rec&) = delete;
};

char** strArray(const Texts& v)
{
    auto** a = static_cast<char**>(calloc(v.size(), sizeof(char*)));
    for (size_t i = 0; i < v.size(); ++i)
        a[i] = v[i] != nullptr ? strdup(v[i]) : nullptr;
    return a;
}

/* One bump type: its scalar slots, the arrays behind its count slots, and what the record of
 * the added bump shows where it differs from the input. */
struct Case {
    int type;
    Texts scalars;                            /* every slot before the first count slot */
    std::vector<Texts> arrays;                /* mesh: u axis, v axis, then the grid rows */
    std::map<int, const char*> changed;       /* scalar slot -> text of the read-back record */
};

/* The first count slot of a bump type: where its scalar slots end. */
int scalarEnd(int type)
{
    switch (type) {
    case OT_BumpMesh: return 24;
    case OT_BumpLatProfile: return 16;
    default: return roadParTxtCount(type);
    }
}

void fill(Rec& r, const Case& c)
{
    for (size_t k = 0; k < c.scalars.size(); ++k)
        r.p[k].Text = c.scalars[k] != nullptr ? strdup(c.scalars[k]) : nullptr;
    if (c.type == OT_BumpMesh) {
        r.p[24].Text = strdup(std::to_string(c.arrays[0].size() - 1).c_str());
        r.p[25].Text = strdup(std::to_string(c.arrays[1].size() - 1).c_str());
        r.p[26].Arr = strArray(c.arrays[0]);
        r.p[27].Arr = strArray(c.arrays[1]);
        const size_t rows = c.arrays.size() - 2;
        r.p[28].Rows = static_cast<char***>(calloc(rows, sizeof(char**)));
        for (size_t i = 0; i < rows; ++i)
            r.p[28].Rows[i] = strArray(c.arrays[2 + i]);
    } else if (c.type == OT_BumpLatProfile) {
        r.p[16].Text = strdup(std::to_string(c.arrays[0].size()).c_str());
        r.p[17].Arr = strArray(c.arrays[0]);
        r.p[18].Arr = strArray(c.arrays[1]);
    }
}

/* Every text of a bump record, arrays included, as "slot[index]=text". */
std::vector<std::string> flat(const tRoadParTxt* p, int type)
{
    std::vector<std::string> out;
    const auto add = [&](const std::string& where, const char* s) {
        out.push_back(where + "=" + (s != nullptr ? s : "<null>"));
    };
    const int end = scalarEnd(type);
    for (int k = 0; k < end; ++k)
        add(std::to_string(k), p[k].Text);
    if (type == OT_BumpMesh) {
        const int nu = roadParTxtSlotCount(p, 24), nv = roadParTxtSlotCount(p, 25);
        add("24", p[24].Text);
        add("25", p[25].Text);
        for (int i = 0; p[26].Arr != nullptr && i <= nu; ++i)
            add("26[" + std::to_string(i) + "]", p[26].Arr[i]);
        for (int i = 0; p[27].Arr != nullptr && i <= nv; ++i)
            add("27[" + std::to_string(i) + "]", p[27].Arr[i]);
        for (int i = 0; p[28].Rows != nullptr && i < nu; ++i)
            for (int j = 0; j < nv; ++j)
                add("28[" + std::to_string(i) + "][" + std::to_string(j) + "]", p[28].Rows[i][j]);
    } else if (type == OT_BumpLatProfile) {
        const int n = roadParTxtSlotCount(p, 16);
        add("16", p[16].Text);
        for (int i = 0; p[17].Arr != nullptr && i < n; ++i)
            add("17[" + std::to_string(i) + "]", p[17].Arr[i]);
        for (int i = 0; p[18].Arr != nullptr && i < n; ++i)
            add("18[" + std::to_string(i) + "]", p[18].Arr[i]);
    }
    return out;
}

/* What the read-back record must show: the input with the changed slots replaced, and the count
 * slots as the arrays give them. */
std::vector<std::string> expected(const Case& c)
{
    Rec r(c.type);
    fill(r, c);
    for (const auto& [k, text] : c.changed) {
        free(r.p[k].Text);
        r.p[k].Text = text != nullptr ? strdup(text) : nullptr;
    }
    return flat(r.p, c.type);
}

const Case Cases[] = {
    {OT_BumpBeam,
     {"10", "1.5", "1", "0", "30", "$H=0.1", "4", "0.5", "1", "0.25", "0.8", "0", "0", nullptr,
      "fast", "1"},
     {},
     {{13, ""}}},
    {OT_BumpCone,
     {"40", "-0.5", "0", "0", "90", "0.2", "2", "1", "3", "$R=1.5", "0", "0", "0", nullptr,
      nullptr, "0"},
     {},
     {{13, ""}, {14, ""}}},
    {OT_BumpFriction,
     {"5", "15", "-1", "0", "1", "0", "10", "$MU=0.3", "2.5", "0", "0", nullptr, "wet", "1"},
     {},
     {{11, ""}}},
    {OT_BumpMesh,
     {"60", "0.75", "0", "0", "45", nullptr, "0", "0", "0", "0", "1", "0", "0", "0", "2", "1",
      "0.5", "$IP=1", "0.9", "0", "0", nullptr, "grid", "0"},
     {{"0.5", "$DU=1", "0.5"},
      {"0.25", "1", "1", "0.25"},
      {"0", "0.125", "$Z=0.25"},
      {"0.5", "0.75", "1"}},
     /* A grid mesh reads back with mode 0 and its ramps taken from the outer spacings. */
     {{5, ""}, {6, "0.5"}, {7, "0.5"}, {8, "0.125"}, {9, "0.125"}, {10, "0"}, {21, ""}}},
    {OT_BumpLatProfile,
     {"20", "35", "0", "0", "1", "-1", "0", "1", "2", "$ON=3", "0", "1", "0.5", "0", nullptr,
      "edge"},
     {{"0.1", "$LH=0.2", "0.3"}, {"1", "0.5", "$W=1"}},
     /* The right-edge flag is filled by the get. */
     {{6, "1"}, {14, ""}}},
    {OT_BumpWave,
     {"20", "30", "0.5", "0", "0", "0", "0", "$WH=0.05", "3", "2", "0.9", "1", "1.5", "0.25",
      "0.5", "waves"},
     {},
     {}},
};

/* The fields the cases above give, read from the added bump: a record whose slots land in the
 * wrong fields would still convert back and forth unnoticed. */
void checkFields(int type, const tRoadBumpParam& p)
{
    switch (type) {
    case OT_BumpBeam:
        EXPECT_EQ(p.Beam.sRef, 1);
        EXPECT_DOUBLE_EQ(p.Beam.t, 1.5);
        EXPECT_NEAR(p.Beam.angle, 30, 1e-9);
        EXPECT_DOUBLE_EQ(p.Beam.height, 0.1);
        EXPECT_DOUBLE_EQ(p.Beam.shape[0], 4);
        EXPECT_DOUBLE_EQ(p.Beam.shape[3], 0.25);
        EXPECT_DOUBLE_EQ(p.Beam.friction, 0.8);
        EXPECT_STREQ(p.Beam.options, "fast");
        EXPECT_EQ(p.Beam.angleMode, 1);
        break;
    case OT_BumpCone:
        EXPECT_DOUBLE_EQ(p.Cone.s, 40);
        EXPECT_DOUBLE_EQ(p.Cone.height, 0.2);
        EXPECT_DOUBLE_EQ(p.Cone.shape[2], 3);
        EXPECT_DOUBLE_EQ(p.Cone.shape[3], 1.5);
        break;
    case OT_BumpFriction:
        EXPECT_DOUBLE_EQ(p.Friction.sEnd, 15);
        EXPECT_DOUBLE_EQ(p.Friction.t, -1);
        EXPECT_EQ(p.Friction.sRefEnd, 1);
        EXPECT_DOUBLE_EQ(p.Friction.friction, 0.3);
        EXPECT_DOUBLE_EQ(p.Friction.width, 2.5);
        EXPECT_STREQ(p.Friction.options, "wet");
        EXPECT_EQ(p.Friction.angleMode, 1);
        break;
    case OT_BumpMesh: {
        const tRoadMeshParam& m = p.Mesh;
        EXPECT_DOUBLE_EQ(m.t, 0.75);
        EXPECT_NEAR(m.angle, 45, 1e-9);
        EXPECT_DOUBLE_EQ(m.zScale, 2);
        EXPECT_DOUBLE_EQ(m.vScale, 0.5);
        EXPECT_EQ(m.interp, 1);
        EXPECT_DOUBLE_EQ(m.friction, 0.9);
        EXPECT_STREQ(m.options, "grid");
        ASSERT_EQ(m.nU, 2);
        ASSERT_EQ(m.nV, 3);
        ASSERT_TRUE(m.du != nullptr && m.dv != nullptr && m.z != nullptr);
        EXPECT_DOUBLE_EQ(m.du[1], 1);
        EXPECT_DOUBLE_EQ(m.dv[0], 0.25);
        EXPECT_DOUBLE_EQ(m.z[2], 0.25);   /* row 0, column 2 */
        EXPECT_DOUBLE_EQ(m.z[4], 0.75);   /* row 1, column 1 */
        break;
    }
    case OT_BumpLatProfile: {
        const tRoadLatProfileParam& l = p.LatProfile;
        EXPECT_DOUBLE_EQ(l.sEnd, 35);
        EXPECT_EQ(l.sRefEnd, 1);
        EXPECT_EQ(l.side, -1);
        EXPECT_EQ(l.interp, 1);
        EXPECT_DOUBLE_EQ(l.rampLen[0], 2);
        EXPECT_DOUBLE_EQ(l.rampLen[1], 3);
        EXPECT_EQ(l.rampType[1], 1);
        EXPECT_DOUBLE_EQ(l.extra, 0.5);
        EXPECT_STREQ(l.options, "edge");
        ASSERT_EQ(l.n, 3);
        ASSERT_TRUE(l.values != nullptr && l.dt != nullptr);
        EXPECT_DOUBLE_EQ(l.values[1], 0.2);
        EXPECT_DOUBLE_EQ(l.dt[1], 0.5);
        break;
    }
    case OT_BumpWave: {
        const tRoadWaveParam& w = p.Wave;
        EXPECT_DOUBLE_EQ(w.t, 0.5);
        EXPECT_DOUBLE_EQ(w.height, 0.05);
        EXPECT_DOUBLE_EQ(w.width, 3);
        EXPECT_DOUBLE_EQ(w.waveLength, 2);
        EXPECT_DOUBLE_EQ(w.friction, 0.9);
        EXPECT_DOUBLE_EQ(w.ramp[1], 1.5);
        EXPECT_DOUBLE_EQ(w.latRamp[0], 0.25);
        EXPECT_DOUBLE_EQ(w.latRamp[1], 0.5);
        EXPECT_STREQ(w.options, "waves");
        break;
    }
    default: FAIL() << type;
    }
}

struct BumpRoad {
    RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    roadeval::BuiltLink built;
    BumpRoad()
    {
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, 100)};
        built = roadeval::addLink(r, spec);
    }
};

} // namespace

TEST(RoadParTxtBump, EveryBumpTypeRoundTripsThroughItsRecord)
{
    for (const bool writing : {false, true}) {
        for (const Case& c : Cases) {
            SCOPED_TRACE(std::to_string(c.type) + (writing ? " writing" : ""));
            BumpRoad f;
            ASSERT_GE(f.built.RefLineId, 0);
            Rec in(c.type);
            fill(in, c);
            const std::vector<std::string> given = flat(in.p, c.type);
            const int a = roadAddObjectParTxtAuto(f.r, f.built.RefLineId, -1, c.type, in.p, -1);
            ASSERT_GE(a, 0) << roadtest::msgsSince(f.r, 0).size();
            EXPECT_EQ(flat(in.p, c.type), given);   /* the caller's record is not changed */
            tRoadBumpParam bp;
            memset(&bp, 0, sizeof bp);
            ASSERT_EQ(RoadGetBump(f.r, a, &bp), 0);
            checkFields(c.type, bp);
            roadBumpParamClear(c.type, &bp);

            if (writing)
                f.r->StateFlags |= ROAD_SF_WRITING;
            Rec outA(c.type);
            ASSERT_EQ(roadGetObjectParTxt(f.r, a, c.type, outA.p), 0);
            f.r->StateFlags &= ~ROAD_SF_WRITING;
            EXPECT_EQ(flat(outA.p, c.type), expected(c));

            /* The record adds a second bump equal to the first. */
            const int b = roadAddObjectParTxtAuto(f.r, f.built.RefLineId, -1, c.type, outA.p, -1);
            ASSERT_GE(b, 0);
            if (writing)
                f.r->StateFlags |= ROAD_SF_WRITING;
            Rec outB(c.type);
            ASSERT_EQ(roadGetObjectParTxt(f.r, b, c.type, outB.p), 0);
            f.r->StateFlags &= ~ROAD_SF_WRITING;
            EXPECT_EQ(flat(outB.p, c.type), flat(outA.p, c.type));

            /* Setting the first bump from its own record changes nothing. */
            ASSERT_EQ(roadSetObjectParTxt(f.r, a, c.type, outA.p), 0);
            Rec again(c.type);
            ASSERT_EQ(roadGetObjectParTxt(f.r, a, c.type, again.p), 0);
            if (!writing) {
                EXPECT_EQ(flat(again.p, c.type), flat(outA.p, c.type));
            }
        }
    }
}

// A mesh's grid values are written as floats: 6 significant digits, names kept per element.
TEST(RoadParTxtBump, MeshGridValuesAreFloats)
{
    BumpRoad f;
    Case c = Cases[3];
    c.arrays[2] = {"0.123456789", "$Z=0.25", "-1"};
    Rec in(OT_BumpMesh);
    fill(in, c);
    const int id = roadAddObjectParTxtAuto(f.r, f.built.RefLineId, -1, OT_BumpMesh, in.p, -1);
    ASSERT_GE(id, 0);
    Rec out(OT_BumpMesh);
    ASSERT_EQ(roadGetObjectParTxt(f.r, id, OT_BumpMesh, out.p), 0);
    ASSERT_NE(out.p[28].Rows, nullptr);
    EXPECT_STREQ(out.p[28].Rows[0][0], "0.123457");
    EXPECT_STREQ(out.p[28].Rows[0][1], "$Z=0.25");
    EXPECT_STREQ(out.p[28].Rows[0][2], "-1");
}

// The visualisation switch of a mesh keeps its NamedValue name; other bumps have none.
TEST(RoadParTxtBump, VisualisationSwitchKeepsItsName)
{
    BumpRoad f;
    Rec in(OT_BumpMesh);
    fill(in, Cases[3]);
    const int mesh = roadAddObjectParTxtAuto(f.r, f.built.RefLineId, -1, OT_BumpMesh, in.p, -1);
    ASSERT_GE(mesh, 0);

    char text[] = "$HRV=1";
    ASSERT_EQ(roadSetHRVParTxt(f.r, mesh, text), 0);
    EXPECT_EQ(RoadGetBumpHRV(f.r, mesh), 1);
    char* out = nullptr;
    ASSERT_EQ(roadGetHRVParTxt(f.r, mesh, &out), 0);
    EXPECT_STREQ(out, "$HRV=1");

    /* A plain value drops the name; the old text of the out pointer is replaced. */
    char plain[] = "0";
    ASSERT_EQ(roadSetHRVParTxt(f.r, mesh, plain), 0);
    ASSERT_EQ(roadGetHRVParTxt(f.r, mesh, &out), 0);
    EXPECT_STREQ(out, "0");
    free(out);
    out = nullptr;

    /* Without a value the set fails; the name is gone, the value stays. */
    char named[] = "$HRV=1";
    ASSERT_EQ(roadSetHRVParTxt(f.r, mesh, named), 0);
    char none[] = "  ";
    EXPECT_EQ(roadSetHRVParTxt(f.r, mesh, none), -1);
    EXPECT_EQ(roadSetHRVParTxt(f.r, mesh, nullptr), -1);
    ASSERT_EQ(roadGetHRVParTxt(f.r, mesh, &out), 0);
    EXPECT_STREQ(out, "1");
    free(out);
    out = nullptr;

    Rec beam(OT_BumpBeam);
    fill(beam, Cases[0]);
    const int b = roadAddObjectParTxtAuto(f.r, f.built.RefLineId, -1, OT_BumpBeam, beam.p, -1);
    ASSERT_GE(b, 0);
    char one[] = "1";
    EXPECT_EQ(roadSetHRVParTxt(f.r, b, one), -1);
    EXPECT_EQ(roadGetHRVParTxt(f.r, b, &out), -1);
    EXPECT_EQ(out, nullptr);
}
