/* Object envelopes: the box faces, reading user contours (mirroring, limits and every refusal)
 * and the global faces against the oracle's random poses. */
#include "traffic/Contour.h"

#include "params/Info.h"
#include "trafficTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using trftest::LogLines;

// Owns the parameter set and the contour and releases both when it goes out of scope, so a copy
// would free them twice. The length and width start at 4.1 and 1.7, which no contour in these
// tests yields, so a test can tell a value that was kept from one that was replaced.
struct Reader {
    tInfo* inf = InfoCreate();
    tContour c{};
    double len = 4.1, wid = 1.7;
    ~Reader()
    {
        Contour_Free(&c);
        InfoDestroy(inf);
    }
    // Stores the rows under the same "P." prefix that Contour_Read gets. It passes the addresses
    // of len and wid, because a contour that is accepted overwrites them with its own extents.
    int read(const std::vector<std::string>& rows, int mirror = 1, double height = 1.2)
    {
        trftest::setRows(inf, "P.Contour", rows);
        InfoSetString(inf, "P.Contour.Mirror", mirror ? "1" : "0");
        return Contour_Read(inf, &c, "Obj", "P.", &len, &wid, height);
    }
};

TEST(Contour, MirroredRectangleGivesSixPointsAndTheExtents)
{
    Reader e;
    LogLines log;
    ASSERT_EQ(e.read({"0 0", "0 0.8", "4 0.8", "4 0"}), 0) << log.text();
    EXPECT_EQ(e.c.Kind, ContourKind_User);
    ASSERT_EQ(e.c.nFaces, 6);
    // Mirroring appends the points in reverse order with y negated. The first and last points lie
    // on the axis and are not doubled, so four rows give 2 * 4 - 2 = 6 points and as many faces.
    const double pts[6][2] = {{0, 0}, {0, 0.8}, {4, 0.8}, {4, 0}, {4, -0.8}, {0, -0.8}};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(e.c.Faces[i].No, i);
        EXPECT_DOUBLE_EQ(e.c.Faces[i].p[0], pts[i][0]) << i;
        EXPECT_DOUBLE_EQ(e.c.Faces[i].p[1], pts[i][1]) << i;
        // Half of the default height of 1.2.
        EXPECT_DOUBLE_EQ(e.c.Faces[i].HalfExt, 0.6);
        EXPECT_DOUBLE_EQ(e.c.Faces[i].v[2], -1);
    }
    /* the left normals point outward: rear face backwards, left face to the left */
    EXPECT_DOUBLE_EQ(e.c.Faces[0].n[0], -1);
    // Face 1 runs along +x and its v points down, so u x v = (1, 0, 0) x (0, 0, -1) = (0, 1, 0).
    EXPECT_DOUBLE_EQ(e.c.Faces[1].n[1], 1);
    EXPECT_DOUBLE_EQ(e.c.Faces[1].Len, 4);
    EXPECT_DOUBLE_EQ(e.len, 4);
    // The extent in y runs from the mirrored -0.8 to 0.8.
    EXPECT_DOUBLE_EQ(e.wid, 1.6);
    EXPECT_EQ(log.count("", 2), 0);
}

TEST(Contour, WithoutMirroringTheClosedRectangleHasFiveFaces)
{
    Reader e;
    // The last row only closes the outline, so six rows give five faces. The rear side counts
    // twice because the origin splits it.
    ASSERT_EQ(e.read({"0 0", "0 0.8", "4 0.8", "4 -0.8", "0 -0.8", "0 0"}, 0), 0);
    EXPECT_EQ(e.c.nFaces, 5);
    EXPECT_DOUBLE_EQ(e.wid, 1.6);
}

TEST(Contour, WithoutTheKeyNothingChanges)
{
    Reader e;
    // Called directly because read() would always set the key. A missing key is no error, and no
    // box faces are built here either.
    EXPECT_EQ(Contour_Read(e.inf, &e.c, "Obj", "P.", &e.len, &e.wid, 1.2), 0);
    EXPECT_EQ(e.c.Kind, ContourKind_Cuboid);
    EXPECT_EQ(e.c.nFaces, 0);
    EXPECT_DOUBLE_EQ(e.len, 4.1);
}

/* A lone origin point: a user contour without faces that keeps the box's length and width. */
TEST(Contour, OneRowKeepsTheDimensions)
{
    // A single origin point satisfies the end rule of both modes: y=0 with mirroring, x=0/y=0
    // without.
    for (int mirror : {1, 0}) {
        Reader e;
        ASSERT_EQ(e.read({"0 0"}, mirror), 0);
        EXPECT_EQ(e.c.Kind, ContourKind_User);
        EXPECT_EQ(e.c.nFaces, 0);
        EXPECT_DOUBLE_EQ(e.len, 4.1);
        EXPECT_DOUBLE_EQ(e.wid, 1.7);
    }
}

// Half an ellipse from (0, 0) over (2, 0.8) to (4, 0), clockwise as the reader demands. It needs
// at least two rows, since the angle step divides by rows - 1.
std::vector<std::string> arc(int rows)
{
    std::vector<std::string> r;
    for (int k = 0; k < rows; k++) {
        const double a = M_PI * k / (rows - 1);
        std::ostringstream s;
        // 17 significant digits bring a double back unchanged from its text.
        s.precision(17);
        // The sine of M_PI is not exactly zero, so the last y is written as 0 to meet the rule for
        // the end point under mirroring.
        s << 2 - 2 * std::cos(a) << " " << (k == rows - 1 ? 0.0 : 0.8 * std::sin(a));
        r.push_back(s.str());
    }
    return r;
}

TEST(Contour, AtMostTwoHundredPoints)
{
    Reader ok;
    // 101 rows mirror to 2 * 101 - 2 = 200 points, exactly the limit; one more row gives 202.
    ASSERT_EQ(ok.read(arc(101)), 0);
    EXPECT_EQ(ok.c.nFaces, 200);
    Reader tooMany;
    LogLines log;
    EXPECT_EQ(tooMany.read(arc(102)), -1);
    EXPECT_TRUE(log.has("Obj: Maximum number of possible contour points (=200) exceeded", 2)) << log.text();
    EXPECT_EQ(tooMany.c.nFaces, 0);
}

TEST(Contour, RefusedContoursNameTheirFault)
{
    // Each message is matched as a part of the logged text. In the overlap case, area 1 runs from
    // x=0 to 4 at y=0.8 and area 2 returns from 4 to 2 on the same line.
    struct Case {
        std::vector<std::string> rows;
        int mirror;
        const char* msg;
    } cases[] = {
        {{"0 0", "4 0.8", "0 0.8", "0 0"}, 0, "must be defined in a clockwise direction"},
        {{"0 0", "0 -0.8", "4 -0.8", "4 0.8", "0 0.8", "0 0"}, 0, "must be defined in a clockwise direction"},
        {{"0 0", "0 0.8", "0 0.8", "4 0.8", "4 0"}, 1, "Obj: identical contour points detected"},
        {{"0 0", "0 0.8", "4 0.8", "2 0.8", "4 0.4", "4 0"}, 1, "Obj: areas 1 and 2 lie on each other"},
        {{"0.1 0", "0 0.8", "4 0.8", "4 0"}, 1, "Obj: First contour point must be x=0/y=0"},
        {{"0 0", "0 0.8", "4 0.8", "4 0.1"}, 1, "Obj: Last contour point must be y=0 if mirroring is active"},
        {{"0 0", "0 0.8", "4 -0.8", "4 0"}, 1, "Obj: y position of contour points must be positive if mirroring is active"},
        {{"0 0", "0 0.8", "4 0.8", "4 0"}, 0, "Obj: Last contour point must be x=0/y=0 if mirroring is disactive"},
    };
    for (const Case& c : cases) {
        // A new reader for each case keeps rows, faces and dimensions of the previous one out of
        // the result.
        Reader e;
        LogLines log;
        EXPECT_EQ(e.read(c.rows, c.mirror), -1) << c.msg;
        EXPECT_EQ(log.count(c.msg, 2), 1) << log.text();
        EXPECT_EQ(e.c.nFaces, 0);
        EXPECT_DOUBLE_EQ(e.len, 4.1);
    }
}

TEST(Contour, CuboidFacesOfTheBox)
{
    tContour c{};
    ASSERT_EQ(Contour_NewCuboid(&c, "Obj", 4, 2, 1), 0);
    EXPECT_EQ(c.Kind, ContourKind_Cuboid);
    ASSERT_EQ(c.nFaces, 6);
    // The sides come first, then top and bottom. For those two the half extent is half the width,
    // 1, instead of half the height, 0.5.
    const double len[6] = {2, 4, 2, 4, 4, 4}, half[6] = {0.5, 0.5, 0.5, 0.5, 1, 1};
    // The box starts at x=0 and is centred in y and z. Each side starts where the one before it
    // ends.
    const double p[6][3] = {{0, -1, 0}, {0, 1, 0}, {4, 1, 0}, {4, -1, 0}, {0, 0, 0.5}, {0, 0, -0.5}};
    for (int i = 0; i < 6; i++) {
        EXPECT_DOUBLE_EQ(c.Faces[i].Len, len[i]);
        EXPECT_DOUBLE_EQ(c.Faces[i].HalfExt, half[i]);
        for (int k = 0; k < 3; k++)
            EXPECT_DOUBLE_EQ(c.Faces[i].p[k], p[i][k]);
        /* n = u x v */
        const double* u = c.Faces[i].u;
        const double* v = c.Faces[i].v;
        EXPECT_DOUBLE_EQ(c.Faces[i].n[0], u[1] * v[2] - u[2] * v[1]);
        EXPECT_DOUBLE_EQ(c.Faces[i].n[2], u[0] * v[1] - u[1] * v[0]);
    }
    Contour_Free(&c);
}

/* The global faces of boxes and contours at random poses, against the oracle. */
TEST(Contour, GlobalFacesMatchTheOracle)
{
    // Each case takes one line for the shape, one for the pose and then one per face, so the face
    // count must agree with the data or the following reads go out of step.
    std::ifstream f(KS_TEST_DATA_DIR "/contour_oracle.txt");
    ASSERT_TRUE(f) << "contour_oracle.txt";
    std::string line;
    int nCases = 0;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        ASSERT_EQ(tag, "case");
        int kind = 0, nRows = 0;
        double h = 0, l = 0, w = 0;
        in >> kind >> h >> nRows;
        std::vector<std::string> rows;
        for (int k = 0; k < nRows; k++) {
            double x, y;
            in >> x >> y;
            std::ostringstream s;
            s.precision(17);
            s << x << " " << y;
            rows.push_back(s.str());
        }
        in >> l >> w;
        Reader e;
        // For a contour, l and w are read but not used, as the extents come from its rows.
        if (kind == 0)
            ASSERT_EQ(Contour_NewCuboid(&e.c, "Obj", l, w, h), 0);
        else
            ASSERT_EQ(e.read(rows, 1, h), 0);
        ASSERT_TRUE(std::getline(f, line));
        std::istringstream pose(line);
        pose >> tag;
        double R[9], t[3];
        for (double& x : R)
            pose >> x;
        for (double& x : t)
            pose >> x;
        // The caller provides the room for the global faces, one for each local face.
        std::vector<tContourFace> g(static_cast<size_t>(e.c.nFaces));
        Contour_Update(&e.c, g.data(), R, t);
        for (int i = 0; i < e.c.nFaces; i++) {
            ASSERT_TRUE(std::getline(f, line));
            std::istringstream fl(line);
            fl >> tag;
            // This order must match the columns of the data: eight vectors of three numbers per
            // face.
            const double* got[8] = {g[i].p, g[i].u, g[i].v, g[i].n, g[i].CornerEndP, g[i].CornerStartP,
                                    g[i].CornerStartM, g[i].CornerEndM};
            for (int a = 0; a < 8; a++)
                for (int k = 0; k < 3; k++) {
                    double want = 0;
                    fl >> want;
                    EXPECT_NEAR(got[a][k], want, 1e-12) << "case " << nCases << " face " << i << " vector " << a;
                }
        }
        nCases++;
    }
    // Without this count, an empty or shortened data file would pass unnoticed.
    EXPECT_EQ(nCases, 16);
}

} // namespace
