// Junction surface patches: the Bezier net arithmetic against the python oracle, the central
// and side patches of junctions whose arms have no links (virtual ends), the projections with
// their restarts, the junction update of the special kinds, and the points of interest.
#include "road/geometry/roadJunction.h"

#include "road/core/roadUpd.h"
#include "road/core/tests/oracleFixture.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadZProfile.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

using namespace roadtest;

namespace {

void setNet(tRoadPatch* p, const std::vector<double>& n)   // n[c*16 + i*4 + j]
{
    auto N = [&](int c, int i, int j) { return n[c * 16 + i * 4 + j]; };
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 4; ++k) {
            p->U0[c][k] = N(c, 0, k);
            p->U1[c][k] = N(c, 3, k);
            p->V0[c][k] = N(c, k, 0);
            p->V1[c][k] = N(c, k, 3);
        }
        p->Inner[c][0] = N(c, 1, 1);
        p->Inner[c][1] = N(c, 2, 1);
        p->Inner[c][2] = N(c, 1, 2);
        p->Inner[c][3] = N(c, 2, 2);
        roadPatchCalcCoeffs(p, c);
    }
}

TEST(RoadJuncPatch, NetArithmeticMatchesTheOracle)
{
    std::map<int, tRoadPatch> patches;
    int nCoef = 0, nPoints = 0;
    oracle::forEachRecord("patch_oracle.txt", [&](const std::string& key, auto& in) {
        int k = -1;
        in >> k;
        const std::vector<double> v = oracle::readValues(in);
        tRoadPatch& p = patches[k];
        if (key == "net") {
            ASSERT_EQ(v.size(), 48u);
            p = {};
            setNet(&p, v);
            p.State = 1;
        } else if (key == "coef") {
            ASSERT_EQ(v.size(), 48u);
            for (int i = 0; i < 16; ++i) {
                EXPECT_NEAR(p.Cx[i], v[i], 1e-9) << k << " x " << i;
                EXPECT_NEAR(p.Cy[i], v[16 + i], 1e-9) << k << " y " << i;
                EXPECT_NEAR(p.Cz[i], v[32 + i], 1e-9) << k << " z " << i;
            }
            ++nCoef;
        } else if (key == "regular") {
            EXPECT_EQ(roadPatchIsRegular(&p), static_cast<int>(v[0])) << k;
        } else if (key == "point") {
            double P[3], n[3];
            ASSERT_EQ(roadPatchEval(&p, v[0], v[1], P, n), 0);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(P[c], v[2 + c], 1e-9) << k;
                EXPECT_NEAR(n[c], v[5 + c], 1e-9) << k;
            }
            // The inverse problem finds the same (u, v) from the plane point.
            const double xy[2] = {v[2], v[3]}, start[2] = {0.5, 0.5};
            double uv[2];
            if (k == 0 && roadPatchProjectXY(&p, 100, 1e-10, start, xy, uv) == 0) {
                EXPECT_NEAR(uv[0], v[0], 1e-6);
                EXPECT_NEAR(uv[1], v[1], 1e-6);
                ++nPoints;
            }
        }
    });
    EXPECT_EQ(nCoef, 3);
    EXPECT_EQ(nPoints, 5);
    EXPECT_EQ(roadPatchEval(nullptr, 0, 0, nullptr, nullptr), -1);
}

TEST(RoadJuncPatch, RestrictionKeepsTheCurve)
{
    double c[3][4] = {{0, 1, 3, 4}, {0, 2, 2, 0}, {1, 1, 2, 2}};
    double r[3][4];
    std::memcpy(r, c, sizeof r);
    roadBezierRestrict(r, 0.25, 0.75);
    for (double s : {0.0, 0.3, 1.0})
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(roadBezierEval(r[k], s), roadBezierEval(c[k], 0.25 + 0.5 * s), 1e-12);
}

TEST(RoadJuncPatch, ProjectionRestartsAndItsLimit)
{
    // A patch whose u = 0 side is collapsed into one point: Newton cannot leave that side,
    // so only the restart onto u = 1 (iteration 60 of 100) brings the search onto the patch.
    tRoadPatch p{};
    std::vector<double> n(48);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            n[i * 4 + j] = i == 0 ? 0 : 10 * j / 3.0 - 5;       // x
            n[16 + i * 4 + j] = i == 0 ? 0 : 3.0 * i;           // y
            n[32 + i * 4 + j] = 1;                              // z
        }
    setNet(&p, n);
    p.State = 1;
    const double xy[2] = {1, 6}, far[2] = {0, 0.1};
    double uv[2] = {-1, -1};
    EXPECT_EQ(roadPatchProjectXY(&p, 39, 1e-4, far, xy, uv), -1);   // no restart below 40
    ASSERT_EQ(roadPatchProjectXY(&p, 100, 1e-4, far, xy, uv), 0);
    double P[3];
    roadPatchEval(&p, uv[0], uv[1], P, nullptr);
    EXPECT_NEAR(P[0], 1, 1e-4);
    EXPECT_NEAR(P[1], 6, 1e-4);
    // With n 1 no step is made, even from the answer itself; a degenerate patch is never used.
    EXPECT_EQ(roadPatchProjectXY(&p, 1, 1e-4, uv, xy, uv), -1);
    p.State = 0;
    EXPECT_EQ(roadPatchProjectXY(&p, 100, 1e-4, far, xy, uv), -1);
}

TEST(RoadJuncPatch, FoldedNetIsNotRegular)
{
    tRoadPatch p{};
    std::vector<double> n(48);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            n[i * 4 + j] = j;           // x along v
            n[16 + i * 4 + j] = -i;     // y against u: positive orientation
        }
    setNet(&p, n);
    EXPECT_EQ(roadPatchIsRegular(&p), 1);
    n[16 + 1 * 4 + 1] = -5;             // an inner point pulled beyond the far side
    setNet(&p, n);
    EXPECT_EQ(roadPatchIsRegular(&p), 0);
    for (int k = 0; k < 16; ++k)
        n[16 + k] = -n[16 + k];         // mirrored: turned over
    setNet(&p, n);
    EXPECT_EQ(roadPatchIsRegular(&p), 0);
}

/* ---------------- Junctions with virtual arm ends ---------------- */

struct Junc {
    RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    int junc = -1;

    explicit Junc(double z = 0)
    {
        tRoadJunctionParam p{};
        p.z = z;
        p.Friction = 1;
        p.SpeedType = 7;
        junc = RoadAddJunction(r, &p);
    }
    tRoadJunction* rec() const
    {
        return static_cast<tRoadJunction*>(roadObjEntry(r, junc)->Record);
    }
    tRoadJunctionArm* arm(int id) const
    {
        return static_cast<tRoadJunctionArm*>(roadObjEntry(r, id)->Record);
    }
    int add(double angle, double dist = 0)
    {
        tRoadJunctionArmParam p{};
        p.Angle = angle;
        p.Dist = dist;
        p.DistKind = AD_Length;
        p.LinkId = -1;
        return RoadAddJunctionArm(r, junc, &p);
    }
    void mains(int a0, int a1) { ASSERT_EQ(RoadSetJunctionMainArms(r, junc, a0, a1), 0); }
    void update() { ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0); }
};

void expectPoint(const double p[3], double x, double y, double z, double tol = 1e-9)
{
    EXPECT_NEAR(p[0], x, tol);
    EXPECT_NEAR(p[1], y, tol);
    EXPECT_NEAR(p[2], z, tol);
}

TEST(RoadJuncPatch, CentralPatchBetweenVirtualEnds)
{
    Junc f(2.0);
    const int a0 = f.add(180), a1 = f.add(0);
    f.mains(a0, a1);
    f.update();
    EXPECT_EQ(f.rec()->Kind, JK_Straight);
    EXPECT_EQ(f.rec()->CentralPatch.State, -1);

    // Two arms at distance 0 of a two-arm junction meet in the point: no surface.
    Junc g(2.0);
    const int b0 = g.add(0), b1 = g.add(90);
    g.mains(b0, b1);
    g.update();
    EXPECT_EQ(g.rec()->Kind, JK_TwoArm);
    EXPECT_EQ(g.rec()->CentralPatch.State, -1);
    EXPECT_EQ(RoadCheckJunctionArea(g.r, g.junc), -1);

    // Distance 10: a regular patch from 10 m out at 180 to 10 m out at 0, 3.5 m to each side.
    tRoadJunctionArmParam ap{};
    RoadGetJunctionArm(f.r, a0, &ap);
    ap.Dist = 10;
    ASSERT_EQ(RoadSetJunctionArm(f.r, a0, &ap), 0);
    RoadGetJunctionArm(f.r, a1, &ap);
    ap.Dist = 10;
    ASSERT_EQ(RoadSetJunctionArm(f.r, a1, &ap), 0);
    f.update();
    EXPECT_EQ(f.rec()->Kind, JK_StraightExt);
    EXPECT_EQ(RoadCheckJunctionArea(f.r, f.junc), 1);
    EXPECT_EQ(RoadCheckJunctionArea(f.r, a0), 1);
    const tRoadPatch& c = f.rec()->CentralPatch;
    double P[3], n[3];
    ASSERT_EQ(RoadEvalJunctionArm(f.r, a1, 0, 0, P, n), 0);   // main arm: the central patch
    expectPoint(P, -10, 3.5, 2);                                // A0: right looking out at 180
    roadPatchEval(&c, 1, 1, P, n);
    expectPoint(P, 10, -3.5, 2);                                // B1: right looking out at 0
    expectPoint(n, 0, 0, 1);
    roadPatchEval(&c, 0.5, 0.5, P, n);
    expectPoint(P, 0, 0, 2);

    double xyz[3] = {3, -1, 99};
    ASSERT_EQ(roadJunctionGetZ(f.r, f.junc, xyz, n), 0);
    EXPECT_NEAR(xyz[2], 2, 1e-9);
    double z = 0;
    const double xy[2] = {-9, 3};
    EXPECT_EQ(roadJunctionSurfaceZ(f.r, f.junc, xy, &z, n), 0);
    EXPECT_NEAR(z, 2, 1e-9);
    double outside[3] = {0, 20, 99};
    EXPECT_EQ(roadJunctionGetZ(f.r, f.junc, outside, n), -1);
    EXPECT_EQ(outside[2], 99);

    ASSERT_EQ(RoadBuilderFinish(f.r), 0);
    EXPECT_EQ(RoadGetJunctionPatchCount(f.r), 1);
    EXPECT_EQ(RoadGetJunctionBadPatchCount(f.r), 0);
    EXPECT_EQ(RoadCheckJunctionArea(f.r, 12345), -7);
    EXPECT_EQ(RoadEvalJunctionArm(f.r, f.junc, 0, 0, P, n), -7);
}

/* The arm patch's v = 1 side lies on the neighbour's side everywhere. */
void expectJoined(const tRoadPatch& arm, const tRoadPatch& nb, bool reversed)
{
    for (double s : {0.0, 0.3, 0.5, 0.8, 1.0}) {
        double a[3], b[3];
        roadPatchEval(&arm, s, 1, a, nullptr);
        if (reversed)
            roadPatchEval(&nb, 0, 1 - s, b, nullptr);
        else
            roadPatchEval(&nb, 1, s, b, nullptr);
        expectPoint(a, b[0], b[1], b[2], 1e-9);
    }
}

TEST(RoadJuncPatch, SidePatchesJoinTheCentralPatch)
{
    // A crossing of virtual arms 10 m long: main arms west and east, side arms north (side 0,
    // joined to the reversed u = 0 side of the central patch) and south (side 1, its u = 1).
    Junc f(1.0);
    const int w = f.add(180, 10), e = f.add(0, 10);
    const int n = f.add(90, 10), s = f.add(270, 10);
    f.mains(w, e);
    RoadSetJunctionAutoBoundary(f.r, 1);
    f.update();
    EXPECT_EQ(f.rec()->Kind, JK_General);
    ASSERT_EQ(f.rec()->nSideArms[0], 1);
    ASSERT_EQ(f.rec()->nSideArms[1], 1);
    EXPECT_EQ(f.rec()->SideArms[0][0], f.arm(n));
    EXPECT_EQ(f.rec()->SideArms[1][0], f.arm(s));
    const tRoadPatch* pn = f.arm(n)->Patch;
    const tRoadPatch* ps = f.arm(s)->Patch;
    ASSERT_NE(pn, nullptr);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(pn->Link->Reversed, 1);
    EXPECT_EQ(ps->Link->Reversed, 0);
    expectJoined(*pn, f.rec()->CentralPatch, true);
    expectJoined(*ps, f.rec()->CentralPatch, false);
    EXPECT_EQ(f.arm(w)->Patch, nullptr);   // main arms belong to the central patch
    EXPECT_EQ(RoadCheckJunctionArea(f.r, f.junc), 1);

    // The north patch starts at the virtual end, A on the right looking out (east).
    double P[3];
    roadPatchEval(pn, 0, 0, P, nullptr);
    expectPoint(P, 3.5, 10, 1);
    roadPatchEval(pn, 1, 0, P, nullptr);
    expectPoint(P, -3.5, 10, 1);
    double xyz[3] = {0.5, 7, 0}, nrm[3];
    ASSERT_EQ(roadJunctionGetZ(f.r, f.junc, xyz, nrm), 0);   // found on the north patch
    EXPECT_NEAR(xyz[2], 1, 1e-9);
    ASSERT_EQ(RoadEvalJunctionArm(f.r, n, 0.5, 0.5, P, nrm), 0);
    EXPECT_NEAR(nrm[2], 1, 1e-9);

    // Each arm patch is found by the patch search with its arm.
    const tRoadPatch* found = nullptr;
    double uv[2];
    int armIdx = -1;
    const double south[2] = {0.2, -7}, last[2] = {0.5, 0.5};
    ASSERT_EQ(roadJunctionFindPatchXY(f.r, f.rec(), &found, nullptr, south, 1, last, uv,
                                      &armIdx),
              0);
    EXPECT_EQ(found, ps);
    EXPECT_EQ(armIdx, f.arm(s)->ArmIdx);
    const double west[2] = {-6, 0.5}, east[2] = {6, 0.5};
    found = nullptr;
    ASSERT_EQ(roadJunctionFindPatchXY(f.r, f.rec(), &found, nullptr, west, 1, last, uv, &armIdx),
              0);
    EXPECT_EQ(armIdx, f.arm(w)->ArmIdx);   // v <= 0.5: main arm 0
    armIdx = -1;                           // the given patch holding the point keeps the arm
    ASSERT_EQ(roadJunctionFindPatchXY(f.r, f.rec(), &found, nullptr, east, 1, last, uv, &armIdx),
              0);
    EXPECT_EQ(armIdx, -1);
    found = nullptr;
    ASSERT_EQ(roadJunctionFindPatchXY(f.r, f.rec(), &found, nullptr, east, 1, last, uv, &armIdx),
              0);
    EXPECT_EQ(armIdx, f.arm(e)->ArmIdx);

    ASSERT_EQ(RoadBuilderFinish(f.r), 0);
    EXPECT_EQ(RoadGetJunctionPatchCount(f.r), 3);
    EXPECT_EQ(RoadGetJunctionBadPatchCount(f.r), 0);

    // Deleting a side arm drops its patch; the update builds the rest again; the junction
    // goes with its patches (ASan watches both).
    RoadDeleteJunctionArm(f.r, s);
    f.update();
    EXPECT_EQ(f.rec()->nSideArms[1], 0);
    EXPECT_EQ(RoadCheckJunctionArea(f.r, f.junc), 1);
    RoadDeleteJunction(f.r, f.junc);
    EXPECT_EQ(RoadGetJunctionCount(f.r), 0);
}

TEST(RoadJuncPatch, SpecialKindsHaveNoSurface)
{
    // Fork: two main arms at 0, the third opposite; all distances go to 0 and no patch stays.
    Junc f(3.0);
    const int m0 = f.add(0, 10), m1 = f.add(0, 10), side = f.add(180, 10);
    f.mains(m0, m1);
    f.update();
    ASSERT_EQ(f.rec()->Kind, JK_Fork);
    EXPECT_EQ(f.rec()->CentralPatch.State, -1);
    EXPECT_EQ(f.arm(side)->Patch, nullptr);
    EXPECT_EQ(f.arm(side)->Dist, 0);
    double xyz[3] = {0, 0, 42}, n[3];
    EXPECT_EQ(roadJunctionGetZ(f.r, f.junc, xyz, n), -1);
    EXPECT_EQ(xyz[2], 42);
    EXPECT_EQ(RoadGetJunctionSideLink(f.r, f.rec()->JuncId, nullptr), nullptr);   // no links

    // A crossing that becomes a straight junction frees the side patches it had.
    Junc g;
    const int w = g.add(180, 10), e = g.add(0, 10), b = g.add(0, 10);
    g.mains(w, e);
    g.update();
    ASSERT_EQ(g.rec()->Kind, JK_StraightExt);
    tRoadJunctionArmParam ap{};
    for (int id : {w, e, b}) {
        RoadGetJunctionArm(g.r, id, &ap);
        ap.Dist = 0;
        ASSERT_EQ(RoadSetJunctionArm(g.r, id, &ap), 0);
    }
    g.update();
    ASSERT_EQ(g.rec()->Kind, JK_Straight);
    EXPECT_EQ(g.arm(b)->Patch, nullptr);
    EXPECT_EQ(g.rec()->CentralPatch.State, -1);
}

/* ---------------- Points of interest ---------------- */

double angleOf(const tRoadJunctionArmPOI& p)
{
    return std::atan2(p.Point[1], p.Point[0]) * 180 / M_PI;
}

TEST(RoadJuncPOI, SymbolsOfTheSpecialKinds)
{
    Junc f(1.5);
    const int m0 = f.add(0), m1 = f.add(0), side = f.add(180);
    f.mains(m0, m1);
    f.update();
    tRoadJunctionArmPOI p{};
    EXPECT_EQ(RoadGetJunctionArmPOI(f.r, m1, &p), -1);   // not finished
    ASSERT_EQ(RoadBuilderFinish(f.r), 0);
    ASSERT_EQ(f.rec()->Kind, JK_Fork);
    ASSERT_EQ(f.arm(m0)->Next, f.arm(m1));
    struct Case {
        int arm;
        double angle, length;
    };
    for (const Case& c : {Case{m1, 10, 7.5}, Case{m0, -10, 7.5}, Case{side, 180, 7.0}}) {
        ASSERT_EQ(RoadGetJunctionArmPOI(f.r, c.arm, &p), 0);
        EXPECT_NEAR(angleOf(p), c.angle, 1e-9);
        EXPECT_NEAR(std::hypot(p.Point[0], p.Point[1]), c.length, 1e-9);
        EXPECT_EQ(p.Point[2], 1.5);
        EXPECT_EQ(p.LinkObjId, -1);
    }

    // Straight junction: branch arms at main arm 0's angle fan out after it.
    Junc g;
    const int w = g.add(0), e = g.add(180);
    g.mains(w, e);
    const int b1 = g.add(0), b2 = g.add(0);
    g.update();
    ASSERT_EQ(RoadBuilderFinish(g.r), 0);
    ASSERT_EQ(g.rec()->Kind, JK_Straight);
    tRoadJunctionPOI all{};
    ASSERT_EQ(RoadGetJunctionPOI(g.r, g.junc, &all), 0);
    EXPECT_EQ(all.nArms, 4);
    for (const Case& c : {Case{w, 0, 7.5}, Case{b1, 10, 7.0}, Case{b2, 20, 7.0},
                          Case{e, 180, 7.5}}) {
        ASSERT_EQ(RoadGetJunctionArmPOI(g.r, c.arm, &p), 0);
        EXPECT_NEAR(angleOf(p), c.angle, 1e-9);
        EXPECT_NEAR(std::hypot(p.Point[0], p.Point[1]), c.length, 1e-9);
    }
}

TEST(RoadJuncPOI, GeneralJunctionsAndRefusals)
{
    Junc f(0.5);
    const int w = f.add(180, 10), e = f.add(0, 10), n = f.add(90, 0);
    f.mains(w, e);
    f.update();
    ASSERT_EQ(RoadBuilderFinish(f.r), 0);
    ASSERT_EQ(f.rec()->Kind, JK_General);
    tRoadJunctionArmPOI p{};
    ASSERT_EQ(RoadGetJunctionArmPOI(f.r, n, &p), 0);   // no extent: 7 m out
    expectPoint(p.Point, 0, 7, 0.5);
    ASSERT_EQ(RoadGetJunctionArmPOI(f.r, w, &p), 0);   // middle of the central patch's start
    expectPoint(p.Point, -10, 0, 0.5);
    ASSERT_EQ(RoadGetJunctionArmPOI(f.r, e, &p), 0);
    expectPoint(p.Point, 10, 0, 0.5);

    // An arm with a distance but no patch (a two-arm junction's side) gets the junction point.
    Junc g(0.5);
    const int a = g.add(0, 12), b = g.add(90, 12), c = g.add(200, 12);
    g.mains(a, b);
    g.update();
    roadPatchFree(&g.arm(c)->Patch);
    ASSERT_EQ(RoadBuilderFinish(g.r), 0);
    ASSERT_EQ(RoadGetJunctionArmPOI(g.r, c, &p), 0);
    expectPoint(p.Point, 0, 0, 0.5);

    EXPECT_EQ(RoadGetJunctionArmPOI(g.r, g.junc, &p), -1);   // not an arm
    tRoadJunctionPOI all{};
    EXPECT_EQ(RoadGetJunctionPOI(g.r, a, &all), -1);
    tRoadJunctionParam jp{};
    const int lone = RoadAddJunction(g.r, &jp);
    ASSERT_EQ(RoadBuilderFinish(g.r), 0);
    EXPECT_EQ(RoadGetJunctionPOI(g.r, lone, &all), -13);
    EXPECT_STREQ(g.r->Msgs[g.r->nMsgs - 1].Text,
                 "Getting junction points of interest - no junction arms defined");
}

} // namespace

namespace {

/* A junction at the origin with arms west and east 10 m long and a third to the north; links
 * of 60 m run out of the junction at the west (arriving, node 1) and the east (node 0). */
struct Crossing : Junc {
    int w = -1, e = -1, n = -1, le = -1, lw = -1;

    Crossing()
    {
        w = add(180, 10);
        e = add(0, 10);
        n = add(90, 10);
        mains(w, e);
        tRoadLinkParam lp = linkParam(10, 0, 0, 60, 0);
        lp.Junc0 = rec()->JuncId;
        lp.Arm0 = arm(e)->ArmIdx;
        le = RoadAddLink(r, &lp);
        lp = linkParam(-60, 0, 0, -10, 0);
        lp.Junc1 = rec()->JuncId;
        lp.Arm1 = arm(w)->ArmIdx;
        lw = RoadAddLink(r, &lp);
        for (int l : {le, lw}) {
            tRoadSegmentParam straight = segParam(ST_Straight, 50);
            RoadAddSegment(r, refLineId(r, l), &straight, -1, -1, -1);
        }
        update();
    }
    int profile(int link, int kind) const { return linkRec(r, link)->ZProfile[kind]->ObjId; }
    void setNode(int link, int kind, double value)
    {
        tRoadNodeParam node[1] = {{0, value, U, U, U, 0, NI_Linear}};
        tRoadZProfileParam p = {1, node, 1, 0};
        ASSERT_EQ(RoadSetZProfile(r, profile(link, kind), &p), 0);
    }
};

TEST(RoadJuncPatch, LinkedMainArmsGiveTheCentralPatchTheirCrossSections)
{
    Crossing f;
    ASSERT_GE(f.le, 0);
    ASSERT_GE(f.lw, 0);
    // The east link's cross slope: 0.02 up to its left (north).
    f.setNode(f.le, ROAD_ZP_SLOPE, 0.02);
    f.update();
    const tRoadPatch& c = f.rec()->CentralPatch;
    ASSERT_EQ(c.State, 1);
    double P[3];
    // v = 1 is the east link's end at its junction-area boundary (s 10 from the junction).
    roadPatchEval(&c, 0, 1, P, nullptr);
    expectPoint(P, 10, 3.5, 0.07);
    roadPatchEval(&c, 1, 1, P, nullptr);
    expectPoint(P, 10, -3.5, -0.07);
    for (double u : {0.25, 0.5, 0.75}) {
        roadPatchEval(&c, u, 1, P, nullptr);
        double z = 0;
        ASSERT_EQ(roadLinkCalcZ(linkRec(f.r, f.le), 10, P[1], &z, nullptr, nullptr), 0);
        EXPECT_NEAR(P[2], z, 1e-9) << u;
        EXPECT_NEAR(P[0], 10, 1e-9);
    }
    roadPatchEval(&c, 0, 0, P, nullptr);
    expectPoint(P, -10, 3.5, 0);
    // Edges point out along the arm, A on the left looking out; gaps between linked neighbours.
    const tRoadJunctionArm* e = f.arm(f.e);
    const tRoadJunctionArm* w = f.arm(f.w);
    expectPoint(e->Edges[0].Pos, 10, 3.5, 0);
    expectPoint(e->Edges[2].Pos, 10, -3.5, 0);
    expectPoint(e->Edges[1].Dir, 1, 0, 0);
    expectPoint(w->Edges[0].Pos, -10, -3.5, 0);
    expectPoint(w->Edges[1].Dir, -1, 0, 0);
    EXPECT_NEAR(w->GapNext, 20, 1e-9);   // west's A to east's B, across the south side
    EXPECT_NEAR(e->GapPrev, 20, 1e-9);
    // The north arm's patch still joins the central patch; the point of interest of a linked
    // arm is its link at the boundary, with the lanes leading in listed first.
    EXPECT_EQ(RoadCheckJunctionArea(f.r, f.junc), 1);
    ASSERT_EQ(RoadBuilderFinish(f.r), 0);
    tRoadJunctionArmPOI poi{};
    ASSERT_EQ(RoadGetJunctionArmPOI(f.r, f.w, &poi), 0);
    EXPECT_EQ(poi.LinkObjId, f.lw);
    expectPoint(poi.Point, -10, 0, 0);
    // Right-hand traffic, the west link arrives (node 1): its right lanes lead in.
    const tRoadLaneSection* ls = linkRec(f.r, f.lw)->LastLaneSection;
    ASSERT_EQ(poi.nIn, ls->nLanes[1]);
    ASSERT_EQ(poi.nOut, ls->nLanes[0]);
    ASSERT_GE(poi.nIn, 1);
    EXPECT_EQ(poi.InLaneIds[0], ls->Lanes[1][0]->ObjId);
    EXPECT_NEAR(poi.InCentre[0][1], -1.75, 1e-9);
    EXPECT_NEAR(poi.InBorder[0][1], -3.5, 1e-9);
    EXPECT_NEAR(poi.OutBorder[0][1], 3.5, 1e-9);
}

TEST(RoadJuncPatch, ForkTakesItsHeightsFromTheLinkAtMainArm0)
{
    Junc f(0.0);
    const int m0 = f.add(0, 0), m1 = f.add(0, 0), side = f.add(180, 0);
    f.mains(m0, m1);
    f.update();
    ASSERT_EQ(f.rec()->Kind, JK_Fork);
    tRoadLinkParam lp = linkParam(0, 0, 0, 50, 0);
    lp.Junc0 = f.rec()->JuncId;
    lp.Arm0 = f.arm(m0)->ArmIdx;
    const int link = RoadAddLink(f.r, &lp);
    ASSERT_GE(link, 0);
    tRoadSegmentParam straight = segParam(ST_Straight, 50);
    ASSERT_GE(RoadAddSegment(f.r, refLineId(f.r, link), &straight, -1, -1, -1), 0);
    f.update();
    tRoadLink* L = linkRec(f.r, link);
    tRoadNodeParam elev[1] = {{0, 4.0, 0.1, U, U, 0, NI_Linear}};
    tRoadZProfileParam p = {1, elev, 1, 0};
    ASSERT_EQ(RoadSetZProfile(f.r, L->ZProfile[ROAD_ZP_ELEV]->ObjId, &p), 0);
    tRoadNodeParam slope[1] = {{0, 0.03, U, U, U, 0, NI_Linear}};
    p = {1, slope, 1, 0};
    ASSERT_EQ(RoadSetZProfile(f.r, L->ZProfile[ROAD_ZP_SLOPE]->ObjId, &p), 0);
    ASSERT_EQ(roadJunctionTakeLinkHeightArm(f.r, m0), 0);
    const tRoadJunction* j = f.rec();
    EXPECT_EQ(j->z, 4.0);
    EXPECT_EQ(j->LatSlope, 0.03);
    EXPECT_EQ(j->Camber, 0);
    EXPECT_EQ(j->NodeVal[0], 0.1);
    EXPECT_EQ(j->NodeVal[1], U);
    EXPECT_EQ(j->NodeVal[2], U);
    tRoadJuncHeight h{};
    ASSERT_EQ(roadJunctionEndHeight(f.r, L, 0, &h), 0);
    EXPECT_EQ(h.Kind, JK_Fork);
    EXPECT_EQ(h.SameAngleAsMain, 1);
    EXPECT_EQ(h.z, 4.0);
    EXPECT_EQ(h.Slope, 0.1);
    EXPECT_EQ(roadJunctionEndHeight(f.r, L, 1, &h), -1);   // open end
    int end = -1;
    EXPECT_EQ(RoadGetJunctionPrevMainLink(f.r, j->JuncId, &end), L);   // main arm 0's link
    EXPECT_EQ(end, 0);
    EXPECT_EQ(RoadGetJunctionNextMainLink(f.r, j->JuncId, &end), nullptr);   // no link at 1
    EXPECT_EQ(RoadGetJunctionSideLink(f.r, j->JuncId, &end), nullptr);
    (void)side;
}

} // namespace

namespace {

TEST(RoadJuncPatch, AutomaticBoundaryRefitsAFoldedSidePatchOnce)
{
    // An arm at 30 degrees whose virtual end reaches into the central patch folds with the
    // default boundary angles; the automatic option fits new end angles once and keeps them in
    // the arm and the patch's link record.
    double fitted = 0;
    for (int autoOn : {0, 1}) {
        Junc f;
        const int w = f.add(180, 10), e = f.add(0, 10), n = f.add(30, 10);
        f.mains(w, e);
        RoadSetJunctionAutoBoundary(f.r, autoOn);
        f.update();
        const tRoadJunctionArm* a = f.arm(n);
        ASSERT_NE(a->Patch, nullptr);
        EXPECT_EQ(a->Patch->State, 0);
        EXPECT_EQ(RoadCheckJunctionArea(f.r, f.junc), 0);
        EXPECT_EQ(a->Patch->Link->VAngle[0], a->VBoundAngle[1]);
        EXPECT_EQ(a->Patch->Link->VAngle[1], a->VBoundAngle[3]);
        if (autoOn == 0)
            EXPECT_NEAR(a->VBoundAngle[1], -10 * M_PI / 180, 1e-12);
        else
            fitted = a->VBoundAngle[1];
        ASSERT_EQ(RoadBuilderFinish(f.r), 0);
        EXPECT_EQ(RoadGetJunctionPatchCount(f.r), 2);
        EXPECT_EQ(RoadGetJunctionBadPatchCount(f.r), 1);   // built, not regular, still counted
        double P[3];
        EXPECT_EQ(RoadEvalJunctionArm(f.r, n, 0.5, 0.5, P, nullptr), 0);   // still evaluated
    }
    EXPECT_LT(fitted, -90 * M_PI / 180);   // turned well past the default -10 degrees
}

TEST(RoadJuncPatch, TwoArmsOnOneSideOfAStretchedStraightJunctionShareItsBoundary)
{
    Junc f;
    const int w = f.add(180, 10), e = f.add(0, 10);
    f.mains(w, e);
    const int b1 = f.add(0, 5), b2 = f.add(0, 5);
    f.update();
    ASSERT_EQ(f.rec()->Kind, JK_StraightExt);
    ASSERT_EQ(f.rec()->nSideArms[0], 2);
    const tRoadPatch* p1 = f.arm(b1)->Patch;
    const tRoadPatch* p2 = f.arm(b2)->Patch;
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    for (const tRoadPatch* p : {p1, p2}) {
        EXPECT_EQ(p->Link->PrevArm, f.arm(e));   // both join the central patch
        EXPECT_EQ(p->Link->Neighbour, &f.rec()->CentralPatch);
        EXPECT_NEAR(p->Link->VAngle[0], -1 * M_PI / 180, 1e-12);   // a tenth of the defaults
        EXPECT_NEAR(p->Link->VAngle[1], 1 * M_PI / 180, 1e-12);
    }
    // The first arm takes the start of the shared boundary, the second its end; neither half
    // is regular here, so both end at the shortest split, 0.26.
    double a[3], c[3];
    roadPatchEval(p1, 0, 1, a, nullptr);
    roadPatchEval(&f.rec()->CentralPatch, 0, 1, c, nullptr);
    expectPoint(a, c[0], c[1], c[2]);
    roadPatchEval(p1, 1, 1, a, nullptr);
    roadPatchEval(&f.rec()->CentralPatch, 0, 1 - 0.26, c, nullptr);
    expectPoint(a, c[0], c[1], c[2]);
    roadPatchEval(p2, 1, 1, a, nullptr);
    roadPatchEval(&f.rec()->CentralPatch, 0, 0, c, nullptr);
    expectPoint(a, c[0], c[1], c[2]);
}

} // namespace

namespace {

TEST(RoadJunction, ReferenceLinesBetweenArms)
{
    // One line per pair of arms, made as the arms come; none when the road option says so.
    for (bool off : {false, true}) {
        Junc f;
        if (off)
            f.r->StateFlags |= ROAD_SF_NO_AUTO_JREFS;
        const int a = f.add(0), b = f.add(90), c = f.add(200);
        f.update();
        const int n = off ? 0 : 3;
        EXPECT_EQ(f.rec()->nRefLines, n);
        for (auto [x, y] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
            EXPECT_EQ(roadJunctionGetRefLine(f.r, f.junc, y, x) >= 0, !off);
        if (!off) {
            const int id = roadJunctionGetRefLine(f.r, f.junc, a, b);
            const auto* rl = static_cast<tRoadRefLine*>(roadObjEntry(f.r, id)->Record);
            EXPECT_EQ(rl->StartRef, b);   // from the arm just added
            EXPECT_EQ(rl->EndRef, a);
        }
    }
}

} // namespace
