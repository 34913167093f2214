// Coordinate systems: flat earth against its closed form, Gauss-Krueger against an independent
// transverse Mercator oracle (oracle_tmerc.py), and the rules of setting a road's system.
#include "road/core/roadGCS.h"
#include "road/core/roadInt.h"
#include "road/core/tests/oracleFixture.h"
#include "road/core/tests/roadTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using roadtest::RoadPtr;

namespace {

// Checks conversions between geographic points (latitude, longitude in degrees, then height) and
// local x, y, z at two levels. The first three tests build a tRoadGCS from a matching local and
// geographic reference point, with projection 0 for flat earth or 1 for Gauss-Krueger, and convert
// points there and back. The last test works through a road, which holds its own system, so the
// order of its set, lock and delete calls matters: each step starts from the state the previous
// one left.
constexpr double kPi = 3.14159265358979323846;

// unique_ptr calls this only for a non-null pointer, so a refused RoadGCSNew never reaches
// RoadGCSDelete.
struct GCSDel {
    void operator()(tRoadGCS* g) const { RoadGCSDelete(g); }
};
using GCSPtr = std::unique_ptr<tRoadGCS, GCSDel>;

TEST(RoadGCS, FlatEarthMapsByTheRadiiOfCurvatureAndRoundTrips)
{
    const double loc0[3] = {0, 0, 0}, geo0[3] = {48.0, 9.0, 0.0};
    GCSPtr g(RoadGCSNew(loc0, geo0, 0));
    ASSERT_NE(g, nullptr);
    double local[3], back[3];
    const double above[3] = {48.0, 9.0, 100.0};
    ASSERT_EQ(RoadGCSGeoToFr0(g.get(), above, local), 0);
    EXPECT_NEAR(local[0], 0.0, 1e-9);
    EXPECT_NEAR(local[1], 0.0, 1e-9);
    EXPECT_NEAR(local[2], 100.0, 1e-12);
    const double north[3] = {48.001, 9.0, 100.0};
    ASSERT_EQ(RoadGCSGeoToFr0(g.get(), north, local), 0);
    // The northward distance is an arc: the meridian radius plus the point's height, times the
    // angle in radians. For 0.001 degrees that is about 111 m, of which the 100 m of height give
    // 1.7 mm, far more than the tolerance.
    EXPECT_NEAR(local[1], (g->M0 + 100.0) * 0.001 * kPi / 180.0, 1e-9);
    // Across the date line from the reference the longitude difference is reduced.
    const double pts[][3] = {{48.3, 9.4, 0.0}, {47.2, 8.1, 0.0}, {48.0, -170.5, 0.0}};
    for (const auto& p : pts) {
        ASSERT_EQ(RoadGCSGeoToFr0(g.get(), p, local), 0);
        ASSERT_EQ(RoadGCSFr0ToGeo(g.get(), local, back), 0);
        EXPECT_NEAR(back[0], p[0], 1e-11);
        // Longitudes are compared modulo a full turn, so 189.5 would count as equal to -170.5.
        EXPECT_NEAR(std::remainder(back[1] - p[1], 360.0), 0.0, 1e-11);
    }
}

TEST(RoadGCS, GaussKruegerZoneIsTruncatedAndTheReferenceMapsToItself)
{
    struct Case {
        double lon;
        int zone;
    } const cases[] = {{13.4, 4}, {14.6, 5}, {-3.4, -1}, {-1.6, 0}, {-4.6, -1}, {190.0, -56}};
    for (const Case& c : cases) {
        const double loc0[3] = {10, 20, 30}, geo0[3] = {50.0, c.lon, 5.0};
        GCSPtr g(RoadGCSNew(loc0, geo0, 1));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->zone, c.zone) << c.lon;
        double local[3];
        ASSERT_EQ(RoadGCSGeoToFr0(g.get(), geo0, local), 0);
        EXPECT_NEAR(local[0], 10.0, 1e-9) << c.lon;
        EXPECT_NEAR(local[1], 20.0, 1e-9) << c.lon;
        EXPECT_NEAR(local[2], 30.0, 1e-12) << c.lon;
    }
    const double loc0[3] = {0, 0, 0}, geo0[3] = {0, 0, 0};
    EXPECT_EQ(RoadGCSNew(loc0, geo0, 2), nullptr);
}

// Within 10 km, west of 0 (also in zone 0) and east of it, the projection agrees with the
// transverse Mercator oracle to 1 mm and the inverse returns the point.
TEST(RoadGCS, GaussKruegerAgreesWithTransverseMercatorAndRoundTrips)
{
    int n = 0;
    oracle::forEachRecord("tmerc_oracle.txt", [&](const std::string& key, std::istringstream& in) {
        if (key != "gk")
            return;
        const auto v = oracle::readValues(in);
        // A record holds the reference latitude and longitude, the zone, the point's latitude and
        // longitude, and the expected local x and y.
        ASSERT_EQ(v.size(), 7u);
        const double loc0[3] = {0, 0, 0}, geo0[3] = {v[0], v[1], 0.0};
        GCSPtr g(RoadGCSNew(loc0, geo0, 1));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->zone, int(v[2]));
        const double geo[3] = {v[3], v[4], 12.0};
        double local[3], back[3];
        ASSERT_EQ(RoadGCSGeoToFr0(g.get(), geo, local), 0);
        EXPECT_NEAR(local[0], v[5], 1e-3) << v[0] << " " << v[1] << " -> " << v[3] << " " << v[4];
        EXPECT_NEAR(local[1], v[6], 1e-3) << v[0] << " " << v[1] << " -> " << v[3] << " " << v[4];
        EXPECT_NEAR(local[2], 12.0, 1e-12);
        ASSERT_EQ(RoadGCSFr0ToGeo(g.get(), local, back), 0);
        EXPECT_NEAR(back[0], v[3], 1e-8);   // about 1 mm
        EXPECT_NEAR(back[1], v[4], 1e-8);
        EXPECT_NEAR(back[2], 12.0, 1e-12);
        n++;
    });
    // A failed ASSERT leaves only the lambda, and a file without gk records would run no checks at
    // all; the count catches both.
    EXPECT_EQ(n, 20);
}

TEST(RoadGCS, RoadSystemIsSetReadAndGuarded)
{
    RoadPtr r(RoadNew());
    const double loc0[3] = {1, 2, 3}, geo0[3] = {48.0, 190.0, 400.0};
    double loc[3], geo[3];
    // Starts at a value that is no projection, so reading 0 later proves that it was written.
    int proj = -1;
    EXPECT_EQ(RoadGetGCS(r.get(), &proj, loc, geo), ROAD_ERR_NO_GCS);
    EXPECT_EQ(RoadGCSToFr0(r.get(), geo0, loc), ROAD_ERR_NO_GCS);
    EXPECT_EQ(RoadFr0ToGCS(r.get(), loc0, geo), ROAD_ERR_NO_GCS);

    // Without a system the mode is only stored.
    EXPECT_EQ(RoadSetGCSMode(r.get(), 1), 0);
    EXPECT_EQ(RoadGetGCSMode(r.get()), 1);
    EXPECT_EQ(RoadGetGCSMode(nullptr), -1);

    ASSERT_EQ(RoadSetGCS(r.get(), 0, loc0, geo0), 0);
    ASSERT_EQ(RoadGetGCS(r.get(), &proj, loc, geo), 0);
    EXPECT_EQ(proj, 0);
    // The longitude is stored reduced, 190 - 360 = -170, yet the unreduced reference point still
    // maps to the local one below.
    EXPECT_NEAR(geo[1], -170.0, 1e-12);
    EXPECT_EQ(loc[2], 3.0);
    // The projection just set replaces the mode 1 stored earlier.
    EXPECT_EQ(RoadGetGCSMode(r.get()), 0);
    ASSERT_EQ(RoadGCSToFr0(r.get(), geo0, loc), 0);
    EXPECT_NEAR(loc[0], 1.0, 1e-9);

    // With a system present, repeating its current mode is accepted; a different one is refused
    // and logs one message.
    EXPECT_EQ(RoadSetGCSMode(r.get(), 0), 0);
    const int nMsgs = r->nMsgs;
    EXPECT_EQ(RoadSetGCSMode(r.get(), 1), -1);
    ASSERT_EQ(r->nMsgs, nMsgs + 1);
    EXPECT_STREQ(r->Msgs[nMsgs].Text, "Setting GCS mode ignored - changing GCS mode not allowed");
    EXPECT_EQ(r->Msgs[nMsgs].Code, -2);

    // Locked settings keep the old system.
    r->StateFlags = 0x2;
    EXPECT_EQ(RoadSetGCS(r.get(), 1, loc0, geo0), -1);
    EXPECT_STREQ(r->Msgs[r->nMsgs - 1].Text,
                 "Setting GCS ignored - changing GCS settings not allowed");
    EXPECT_EQ(r->GCS->projection, 0);
    // Unlocked again, as the next call would otherwise be refused with -1 before its projection
    // mattered.
    r->StateFlags = 0;

    // An invalid projection leaves none, the kind remembered.
    EXPECT_EQ(RoadSetGCS(r.get(), 2, loc0, geo0), ROAD_ERR_NO_GCS);
    EXPECT_EQ(r->GCS, nullptr);
    EXPECT_EQ(RoadGetGCSMode(r.get()), 2);

    ASSERT_EQ(RoadSetGCS(r.get(), 1, loc0, geo0), 0);
    RoadDeleteGCS(r.get());
    EXPECT_EQ(r->GCS, nullptr);
    ASSERT_EQ(RoadSetGCS(r.get(), 1, loc0, geo0), 0);   // freed by RoadDelete
}

} // namespace
