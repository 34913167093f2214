// Height maps from synthetic 5 degree tiles: samples come back at grid nodes, voids as 0, the
// edge rule of the lookup, a fill across four tiles, and refused headers.
#include "road/core/roadGCS.h"
#include "road/core/roadInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Appends the low bytes of v, most significant first: 11 in 4 bytes becomes 00 00 00 0B. Shifting
// makes the result independent of the host's byte order.
void putBE(std::vector<unsigned char>& b, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; i--)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// Copying the bits with memcpy avoids reading a double through an integer pointer, which the
// aliasing rules forbid.
void putDouble(std::vector<unsigned char>& b, double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    putBE(b, u, 8);
}

// Builds a tile: two 4-byte counts and three 8-byte doubles, 32 bytes, padded with zeros to 64,
// then 2-byte samples row by row from the origin. An 11 by 11 tile has 64 + 242 = 306 bytes. With
// samples false, or a count of 0, only the header is written, so a huge count can be tried without
// its data.
std::vector<unsigned char> tileBytes(int n, int rows, double lon, double lat, double cell,
                                     const std::function<int(int c, int r)>& h,
                                     bool samples = true)
{
    std::vector<unsigned char> b;
    putBE(b, uint32_t(n), 4);
    putBE(b, uint32_t(rows), 4);
    putDouble(b, lon);
    putDouble(b, lat);
    putDouble(b, cell);
    b.resize(64, 0);
    if (samples && n > 0 && rows > 0)
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < n; c++)
                putBE(b, uint16_t(int16_t(h(c, r))), 2);
    return b;
}

// Gives each test a temporary directory for its tiles and one map, hm, that is deleted afterwards
// even when an assertion ends the test early.
class HeightMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/ks_hm_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        RoadHMDelete(&hm);
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }
    // The name carries the tile's south-west corner in whole degrees, for example
    // srtm_lon5_lat45.bin. Writing the same corner again replaces the earlier tile.
    void write(int lon, int lat, const std::vector<unsigned char>& bytes)
    {
        char name[64];
        std::snprintf(name, sizeof name, "/srtm_lon%d_lat%d.bin", lon, lat);
        FILE* f = std::fopen((dir + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Heights of one global grid (cell 0.5 degrees), so that shared tile edges agree.
    static int globalH(double lonDeg, double latDeg)
    {
        // A node further east adds 7 and a node further north adds 3, so swapped axes would show.
        // At 5 east, 45 north: 7 * 10 + 3 * 90 = 340.
        return int(std::lround(7 * lonDeg / 0.5 + 3 * latDeg / 0.5)) % 3000;
    }
    void writeTile(int lon, int lat)
    {
        write(lon, lat, tileBytes(11, 11, lon, lat, 0.5, [&](int c, int r) {
                  return globalH(lon + 0.5 * c, lat + 0.5 * r);
              }));
    }
    // Takes degrees, latitude first. The local box, half metres to each side, must be set before
    // RoadHMLoad, because it decides which nodes are loaded.
    void newMap(double lat, double lon, double half)
    {
        const double geo[3] = {lat, lon, 0}, loc[3] = {0, 0, 0};
        hm = RoadHMNew(dir.c_str(), geo, loc);
        ASSERT_NE(hm, nullptr);
        hm->gcs->localMin[0] = hm->gcs->localMin[1] = -half;
        hm->gcs->localMax[0] = hm->gcs->localMax[1] = half;
    }
    double zAtGeo(double lat, double lon)
    {
        // The projection works in radians, while RoadHMNew is given degrees.
        double geo[3] = {lat * M_PI / 180, lon * M_PI / 180, 0}, loc[3];
        roadGCSGeoToLocal(hm->gcs, geo, loc);
        return RoadHMGetZ(hm, loc[0], loc[1]);
    }
    std::string dir;
    tRoadHM* hm = nullptr;
};

TEST_F(HeightMap, SamplesAtGridNodesVoidAsZeroAndNothingBeyondTheBox)
{
    // Column 4, row 6 is 7.0 east, 48.0 north; its -9999 marks a void.
    write(5, 45, tileBytes(11, 11, 5.0, 45.0, 0.5, [](int c, int r) {
              return c == 4 && r == 6 ? -9999 : 10 * c + 100 * r;
          }));
    newMap(47.2, 7.3, 40000);
    ASSERT_EQ(RoadHMLoad(&hm), 0);
    // At 47.2 north 40 km is about 0.53 degrees of longitude and 0.36 of latitude. The box 6.77 to
    // 7.83 east widens outward to whole nodes, 6.5 to 8.0.
    EXPECT_EQ(hm->nx, 4);   // 6.5 .. 8.0 degrees east
    EXPECT_EQ(hm->ny, 4);   // 46.5 .. 48.0 degrees north
    // The local z is the altitude: the reference height is the bilinear one of its cell.
    const double bl = (0.4 * 0.6 * 440 + 0.6 * 0.6 * 450 + 0.4 * 0.4 * 540 + 0.6 * 0.4 * 550);
    // 7.3 lies 0.6 of the way from column 4 to 5, and 47.2 lies 0.4 of the way from row 4 to 5.
    // The four weighted heights add up to 486.
    EXPECT_NEAR(hm->gcs->alt0, bl, 1e-9);
    for (int r = 3; r <= 6; r++)
        for (int c = 3; c <= 6; c++) {
            const double want = c == 4 && r == 6 ? 0.0 : 10 * c + 100 * r;
            // Tile node 3 in both directions is the grid's first, hence the offsets of 3.
            EXPECT_FLOAT_EQ(hm->grid[(r - 3) * hm->nx + c - 3], float(want));
            if (r > 3 && c > 3) {   // the box's south and west edges are rounding-close
                EXPECT_NEAR(zAtGeo(45.0 + 0.5 * r, 5.0 + 0.5 * c), want, 1e-6) << c << " " << r;
            }
        }
    // The lookup subtracts the offset, 650 - 25 = 625, and it takes effect without another load.
    hm->zOffset = 25;
    EXPECT_NEAR(zAtGeo(48.0, 7.5), 10 * 5 + 100 * 6 - 25, 1e-6);
    const double* mx = hm->gcs->localMax;
    // The maximum itself still belongs to the box. The next larger double is outside and gives
    // 2147483648.0, the answer for no height.
    EXPECT_LT(RoadHMGetZ(hm, mx[0], 0.0), 3000.0);
    EXPECT_EQ(RoadHMGetZ(hm, std::nextafter(mx[0], 1e300), 0.0), 2147483648.0);
    EXPECT_EQ(RoadHMGetZ(hm, 0.0, std::nextafter(mx[1], 1e300)), 2147483648.0);
    // A second load replaces the grid (the leak check sees the first one freed).
    ASSERT_EQ(RoadHMLoad(&hm), 0);
}

TEST_F(HeightMap, FillsAcrossFourTilesWithSharedEdges)
{
    // The tiles meet at 10 east, 50 north. Each has 11 nodes over 5 degrees, so a border node is
    // stored in both neighbours and globalH gives it the same height there.
    for (int lon : {5, 10})
        for (int lat : {45, 50})
            writeTile(lon, lat);
    newMap(49.8, 9.8, 60000);
    ASSERT_EQ(RoadHMLoad(&hm), 0);
    // 60 km is about 0.84 degrees of longitude here: 8.96 to 10.64 widens to 8.5 to 11.0, six
    // nodes on both sides of the tile border.
    EXPECT_EQ(hm->nx, 6);   // 8.5 .. 11.0 degrees east
    EXPECT_EQ(hm->ny, 4);   // 49.0 .. 50.5 degrees north
    for (int r = 0; r < hm->ny; r++)
        for (int c = 0; c < hm->nx; c++) {
            const double lat = 49.0 + 0.5 * r, lon = 8.5 + 0.5 * c;
            EXPECT_FLOAT_EQ(hm->grid[r * hm->nx + c], float(globalH(lon, lat))) << c << " " << r;
            if (r > 0 && c > 0) {
                EXPECT_NEAR(zAtGeo(lat, lon), globalH(lon, lat), 1e-6) << c << " " << r;
            }
        }
}

TEST_F(HeightMap, BadTilesAreRefused)
{
    auto flat = [](int, int) { return 1; };
    // The bad headers are chosen to slip past a weaker check. With n 0 a cell of -5 still gives (n
    // - 1) * cell = 5, so the count itself must be tested. With 6001 nodes, 6000 * 0.0008 is 4.8
    // degrees and not 5.
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    } const cases[] = {
        {"n 0", tileBytes(0, 0, 5, 45, -5.0, flat)},
        {"n 1", tileBytes(1, 1, 5, 45, 1e300, flat)},
        {"counts differ", tileBytes(11, 10, 5, 45, 0.5, flat)},
        {"cell off", tileBytes(6001, 6001, 5, 45, 0.0008, flat, false)},
        {"cell NaN", tileBytes(11, 11, 5, 45, std::nan(""), flat)},
        {"origin NaN", tileBytes(11, 11, std::nan(""), 45, 0.5, flat)},
        {"short samples", [&] {
             auto b = tileBytes(11, 11, 5, 45, 0.5, flat);
             // Keeps the header and only 5 of the 11 rows.
             b.resize(64 + 2 * 11 * 5);
             return b;
         }()},
        {"short header", std::vector<unsigned char>(20, 0)},
    };
    for (const Case& c : cases) {
        write(5, 45, c.bytes);
        // newMap overwrites hm, so the previous map has to be deleted first or it would leak.
        RoadHMDelete(&hm);
        newMap(47.2, 7.3, 40000);
        EXPECT_EQ(RoadHMLoad(&hm), -1) << c.what;
        FILE* f = std::fopen((dir + "/srtm_lon5_lat45.bin").c_str(), "rb");
        int n, rows;
        double lon, lat, cell;
        // This tile's header is valid and only its samples run out, so the header reader is not
        // expected to refuse it.
        if (std::string(c.what) != "short samples") {
            EXPECT_EQ(roadHMReadTileHeader(f, &n, &rows, &lon, &lat, &cell), -1) << c.what;
        }
        std::fclose(f);
    }
    // A reference point in the tile's last column has no cell to interpolate in.
    write(5, 45, tileBytes(11, 11, 5, 45, 0.5, flat));
    RoadHMDelete(&hm);
    newMap(47.2, 9.9999999, 100);
    EXPECT_EQ(RoadHMLoad(&hm), -1);
    // A missing reference tile.
    RoadHMDelete(&hm);
    newMap(12.0, 40.0, 100);
    // The failed load leaves the map object in place: the lookup after it is still allowed and
    // reports no height.
    EXPECT_EQ(RoadHMLoad(&hm), -1);
    EXPECT_EQ(RoadHMGetZ(hm, 0, 0), 2147483648.0);
}

TEST_F(HeightMap, NewFindsTheDataDirectory)
{
    char** saved = RoadDataDirs;
    const double geo[3] = {47, 7, 0}, loc[3] = {0, 0, 0};
    RoadDataDirs = nullptr;
    EXPECT_EQ(RoadHMNew(nullptr, geo, loc), nullptr);
    ASSERT_EQ(system(("mkdir -p '" + dir + "/b/HM'").c_str()), 0);
    std::string a = dir + "/a", b = dir + "/b";
    // A null-terminated list of writable strings. It lives on the stack, so the global must be
    // pointed back before the test returns.
    char* dirs[] = {a.data(), b.data(), nullptr};
    RoadDataDirs = dirs;
    // Without a directory argument the list is searched in order: "a" has no HM folder and is
    // passed over, and "b/HM" is taken.
    hm = RoadHMNew(nullptr, geo, loc);
    RoadDataDirs = saved;
    ASSERT_NE(hm, nullptr);
    EXPECT_EQ(std::string(hm->dir), b + "/HM");
    EXPECT_EQ(hm->gcs->projection, 0);
}

} // namespace
