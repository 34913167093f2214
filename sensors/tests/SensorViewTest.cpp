/* The sensor view: segment correction and row elevations, the face checks, faces across the
 * whole view and behind it, occlusion of parallel faces, and every cell against the exact
 * geometry of oracle_view.py. */
#include "sensors/SensorView.h"

#include "base/Log.h"
#include "traffic/Contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double Deg = M_PI / 180;

// p is the middle of the start edge, u runs along the length and v across it, so the face spans L
// along u and 2 H along v. The normal is u x v without any scaling, so u and v must be
// perpendicular unit vectors. For u (0, -1, 0) and v (0, 0, -1) it is (1, 0, 0).
tContourFace makeFace(const double p[3], const double u[3], const double v[3], double L, double H)
{
    tContourFace f{};
    for (int k = 0; k < 3; k++) {
        f.p[k] = p[k];
        f.u[k] = u[k];
        f.v[k] = v[k];
    }
    f.n[0] = u[1] * v[2] - u[2] * v[1];
    f.n[1] = u[2] * v[0] - u[0] * v[2];
    f.n[2] = u[0] * v[1] - u[1] * v[0];
    f.Len = L;
    f.HalfExt = H;
    for (int k = 0; k < 3; k++) {
        const double end = p[k] + L * u[k];
        f.CornerEndP[k] = end + H * v[k];
        f.CornerStartP[k] = p[k] + H * v[k];
        f.CornerStartM[k] = p[k] - H * v[k];
        f.CornerEndM[k] = end - H * v[k];
    }
    return f;
}

// planeDist is the signed distance from the view position to the plane of the face along n; for a
// wall at x = 10 with normal (1, 0, 0), seen from the origin, it is 10. It is fixed at this call,
// while the face is held by pointer and so must outlive the record.
tSensorViewFace faceRecord(const tSensorView& view, const tContourFace& f, int id)
{
    tSensorViewFace r{};
    r.id = id;
    r.face = &f;
    for (int k = 0; k < 3; k++)
        r.planeDist += (f.p[k] - view.pos[k]) * f.n[k];
    return r;
}

// Puts the cells into their state before the first face: no object, and the squared range as
// distance. Call it once per scene and not between faces, or the nearer hits found so far are
// lost.
void prepareCells(tSensorView& view, double range)
{
    for (int i = 0; i < view.nCells; i++) {
        view.cells[i].objId = -1;
        view.cells[i].dist2 = range * range;
    }
}

/* A view at the origin with identity pose. */
struct ViewFixture {
    tSensorView view{};
    ViewFixture(double a, double c, int nHor, int nVer)
    {
        // nHor and nVer go in by address because the setup may correct them. The segment limit of
        // M_PI is wider than the apertures used here, so the column counts the tests ask for stay
        // as they are.
        const double rot[3] = {0, 0, 0};
        SensorView_Setup(&view, a, M_PI, c, rot, &nHor, &nVer, 0, "T");
        // Only the diagonals are written. The poses must be in place before
        // SensorView_UpdateGlobal, which is why the setup comes first and the update last.
        for (double* m : {view.rot, view.frameRot, view.extRot, view.mountExtRot})
            m[0] = m[4] = m[8] = 1;
        SensorView_UpdateGlobal(&view);
    }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early.
    ~ViewFixture() { SensorView_Free(&view); }
};

TEST(SensorViewTest, SegmentAngleCorrectsTheColumns)
{
    // The expected count is the smallest one that keeps each column within maxSeg, but not below
    // the requested one: 60 / 20 needs 3 columns, while 60 / 30 with 2 requested already fits and
    // stays at 2.
    const struct { double fullAperture, maxSeg; int nHor, expect; } rows[] = {
        {60, 30, 1, 2}, {60, 20, 1, 3}, {60, 60, 1, 1}, {60, 30, 2, 2}, {90, 30, 3, 3}};
    Log_Reset();
    for (const auto& r : rows) {
        tSensorView view{};
        int nHor = r.nHor, nVer = 1;
        const double rot[3] = {0, 0, 0};
        SensorView_Setup(&view, r.fullAperture / 2 * Deg, r.maxSeg * Deg, 10 * Deg, rot, &nHor, &nVer, 1, "S");
        EXPECT_EQ(nHor, r.expect) << r.fullAperture << " / " << r.maxSeg;
        EXPECT_EQ(view.nHor, r.expect);
        EXPECT_EQ(view.nCells, r.expect);
        // With a single row, each column has two horizontal planes, its upper and its lower
        // boundary.
        EXPECT_EQ(view.nHPlanes, 2 * r.expect);
        /* the leftmost and rightmost rays lie at +-a */
        const tSensorViewVertex& left = view.vertices[0];
        EXPECT_NEAR(std::atan2(left.dir[1], left.dir[0]), r.fullAperture / 2 * Deg, 1e-12);
        SensorView_Free(&view);
    }
    // The log was reset once before the loop, so the message of the 20 degree row is still in the
    // text here.
    EXPECT_NE(std::string(Log_MemoryText()).find(
                  "S: maximum horizontal segment angle is set to 20, number of horizontal segments corrected to 3"),
              std::string::npos);
}

TEST(SensorViewTest, RowsUseTheCorrectedElevation)
{
    const double a = 30 * Deg, c = 10 * Deg;
    ViewFixture fx(a, c, 2, 2);
    // Two columns share the 60 degree aperture, so s is 30 degrees. A flat plane through two
    // border rays rises towards the middle of the column: rays at 10 degrees would give about
    // 10.35 there. X takes that excess off the border rays, 20 - 10.35 = 9.65 degrees.
    const double s = 2 * a / 2;
    const double X = 2 * c - std::atan(std::tan(c) / std::cos(s / 2));
    for (int i = 0; i <= 2; i++) {
        const double el = i * X - X;   /* i 2X / nVer - X */
        // Two columns have three border rays per row, so i * 3 + 1 picks the middle ray, at
        // azimuth 0. The rows run from top to bottom, hence the minus sign on the elevation below.
        const double* d = fx.view.vertices[i * 3 + 1].dir;
        EXPECT_NEAR(-std::asin(d[2]), el, 1e-12) << i;
    }
    /* the top boundary plane of a column lies above the middle of its column's upper edge at c */
    const double mid[3] = {std::cos(c) * std::cos(a / 2), std::cos(c) * std::sin(a / 2), std::sin(c)};
    // Plane 0 bounds the left column, whose middle lies at azimuth a / 2. The correction is an
    // approximation: border rays at 9.65 degrees give about 9.99 in the middle instead of 10,
    // which the tolerance of 1e-3 allows for.
    const double* n = fx.view.hPlanes[0].normalGlobal;
    EXPECT_NEAR(n[0] * mid[0] + n[1] * mid[1] + n[2] * mid[2], 0, 1e-3);
    /* a point just inside the view is not outside as a sphere; one far left is */
    const double ahead[3] = {10, 0, 0}, left[3] = {0, 10, 0};
    EXPECT_EQ(SensorView_SphereOutside(&fx.view, ahead, 0.1), 0);
    EXPECT_EQ(SensorView_SphereOutside(&fx.view, left, 0.1), 1);
}

TEST(SensorViewTest, FacesBehindAndAcrossTheView)
{
    ViewFixture fx(30 * Deg, 10 * Deg, 4, 1);
    const double range = 50;
    const double u[3] = {0, -1, 0}, v[3] = {0, 0, -1};
    /* behind the sensor, facing it, within range */
    const double pb[3] = {-5, 2, 0};
    tContourFace behind = makeFace(pb, u, v, 4, 1);
    tSensorViewFace rb = faceRecord(fx.view, behind, 1);
    for (int k = 0; k < 3; k++)
        behind.n[k] = -behind.n[k];
    EXPECT_EQ(SensorView_FaceCheck(&fx.view, &rb, range), 1);

    /* a wall 10 m ahead from y = +40 to -40: corners far outside left and right */
    const double pw[3] = {10, 40, 0};
    // The ends lie at azimuths of about +-76 degrees, far outside the +-30 of the view, yet the
    // wall crosses it completely. A check that looked only for corners inside the view would drop
    // it. The corners are about 41 m away, within the range of 50.
    tContourFace wall = makeFace(pw, u, v, 80, 1);
    tSensorViewFace rw = faceRecord(fx.view, wall, 7);
    ASSERT_EQ(SensorView_FaceCheck(&fx.view, &rw, range), 0);
    prepareCells(fx.view, range);
    EXPECT_EQ(SensorView_FaceToCells(&fx.view, &rw), 1);
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(fx.view.cells[c].objId, 7) << c;
        /* each column's nearest point of the wall is its ray nearest the axis, at x = 10 */
        const double az = 30 * Deg - (c < 2 ? c + 1 : c) * 15 * Deg;
        EXPECT_NEAR(std::sqrt(fx.view.cells[c].dist2), 10 / std::cos(az), 1e-9) << c;
    }
    /* the wall beyond the range: not visible */
    EXPECT_EQ(SensorView_FaceCheck(&fx.view, &rw, 9.5), 1);
}

TEST(SensorViewTest, ParallelFacesKeepTheNearerPerCell)
{
    ViewFixture fx(30 * Deg, 10 * Deg, 6, 1);
    const double range = 100;
    const double u[3] = {0, -1, 0}, v[3] = {0, 0, -1};
    /* the far face spans the view, the near one only its left half */
    const double pFar[3] = {30, 30, 0}, pNear[3] = {20, 12, 0};  /* near: y 12 .. 0.5 */
    // The near face runs from azimuth 31 degrees to 1.4 degrees, the far one from 45 to -45. The
    // third column spans 10 to 0 degrees, so the near face covers it only in part and still takes
    // it with its nearer point.
    tContourFace far = makeFace(pFar, u, v, 60, 2), nearF = makeFace(pNear, u, v, 11.5, 2);
    prepareCells(fx.view, range);
    // The near face goes first, so the far one, coming later, must leave the nearer cells alone
    // and fill just the remaining three.
    for (auto [f, id] : {std::pair{&nearF, 1}, std::pair{&far, 2}}) {
        tSensorViewFace r = faceRecord(fx.view, *f, id);
        ASSERT_EQ(SensorView_FaceCheck(&fx.view, &r, range), 0);
        SensorView_FaceToCells(&fx.view, &r);
    }
    int nNear = 0;
    for (int c = 0; c < 6; c++) {
        const tSensorViewCell& cell = fx.view.cells[c];
        ASSERT_NE(cell.objId, -1) << c;
        if (cell.objId == 1) {
            nNear++;
            EXPECT_NEAR(cell.nearest[0], 20, 1e-9);
        } else {
            EXPECT_NEAR(cell.nearest[0], 30, 1e-9);
        }
    }
    EXPECT_EQ(nNear, 3);   /* the near face reaches from y 12 to 0.5: the three left columns */
}

struct OracleFace {
    tContourFace face;
    int id;
    int visible;
};

TEST(SensorViewTest, CellsMeetTheExactGeometry)
{
    std::ifstream in(KS_TEST_DATA_DIR "/view_cells.txt");
    ASSERT_TRUE(in) << "fixture missing";
    std::string line;
    int nCases = 0, nCells = 0;
    tSensorView view{};
    double range = 0;
    std::vector<OracleFace> faces;
    std::vector<int> seen;
    // Each line starts with a tag, and the order matters: a case line sets up the view and empties
    // the cells, its face lines fill them, cell lines compare, and the end line closes the case.
    // Lines with another tag or none are passed over.
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        if (tag == "case") {
            double a, b, c, pos[3], G[9];
            int nHor, nVer;
            ls >> a >> b >> c >> nHor >> nVer >> range;
            for (double& x : pos)
                ls >> x;
            for (double& x : G)
                ls >> x;
            const double rot[3] = {0, 0, 0};
            SensorView_Setup(&view, a, b, c, rot, &nHor, &nVer, 0, "O");
            for (int k = 0; k < 3; k++)
                view.pos[k] = pos[k];
            for (int k = 0; k < 9; k++)
                view.rot[k] = G[k];
            SensorView_UpdateGlobal(&view);
            prepareCells(view, range);
            faces.clear();
            nCases++;
        } else if (tag == "face") {
            double p[3], u[3], v[3], L, H;
            OracleFace of{};
            ls >> of.id;
            for (double* w : {p, u, v})
                for (int k = 0; k < 3; k++)
                    ls >> w[k];
            ls >> L >> H >> of.visible;
            of.face = makeFace(p, u, v, L, H);
            faces.push_back(of);
            OracleFace& f = faces.back();
            // r points into the vector, whose elements a later push_back may move, so it is made
            // and used up within this one line of the file.
            tSensorViewFace r = faceRecord(view, f.face, f.id);
            const int invisible = SensorView_FaceCheck(&view, &r, range);
            // The file gives 1 for visible, while the check returns 1 for invisible, hence the
            // swap.
            EXPECT_EQ(invisible, f.visible ? 0 : 1) << "case " << nCases << " face " << faces.size();
            if (!invisible)
                SensorView_FaceToCells(&view, &r);
            // Sizes and clears the marks at each face, so the cell lines must follow the last face
            // of their case; a mark set earlier would be lost.
            seen.assign(static_cast<size_t>(view.nCells), 0);
        } else if (tag == "cell") {
            int idx, oid;
            double dist, q[3];
            ls >> idx >> oid >> dist >> q[0] >> q[1] >> q[2];
            ASSERT_LT(idx, view.nCells);
            const tSensorViewCell& cell = view.cells[idx];
            EXPECT_EQ(cell.objId, oid) << "case " << nCases << " cell " << idx;
            EXPECT_NEAR(std::sqrt(cell.dist2), dist, 1e-9) << "case " << nCases << " cell " << idx;
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(cell.nearest[k], q[k], 1e-6) << "case " << nCases << " cell " << idx;
            seen[static_cast<size_t>(idx)] = 1;
            nCells++;
        } else if (tag == "end") {
            // A cell the file does not list must have stayed empty, so an object spilling into a
            // wrong cell is caught too. Without a face line the marks are empty and all cells are
            // checked.
            for (int i = 0; i < view.nCells; i++)
                if (seen.empty() || !seen[static_cast<size_t>(i)]) {
                    EXPECT_EQ(view.cells[i].objId, -1) << "case " << nCases << " cell " << i << " d " << std::sqrt(view.cells[i].dist2) << " " << view.cells[i].nearest[0] << " " << view.cells[i].nearest[1] << " " << view.cells[i].nearest[2];
                }
            seen.clear();
        }
    }
    SensorView_Free(&view);
    // The lower bounds keep an empty or cut-off data file from passing with nothing compared.
    EXPECT_GE(nCases, 50);
    EXPECT_GE(nCells, 100);
}

} // namespace
