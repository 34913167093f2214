/* The radar's physics against the oracle fixture of oracle_radar.py: attenuation, noise power,
 * radar equation, clutter map, detection probability, aspect average and the visible box with
 * the clipping nudges; and the reference figures at 76.5 GHz besides. */
#include "sensors/radar/radarInt.h"

#include "numerics/LinMap.h"
#include "sensors/Surrounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads one "name value" pair per line into the map; a line whose value does not parse is skipped,
// and a repeated name keeps its last value. A file that cannot be opened gives an empty map, so
// the failure shows up later, in the size check or when at() throws for a missing name.
std::map<std::string, double> loadOracle()
{
    std::map<std::string, double> m;
    std::ifstream in(KS_RADAR_DATA "/radar_oracle.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        std::string k;
        double v;
        if (ls >> k >> v)
            m[k] = v;
    }
    return m;
}

// The tolerance is relative above magnitude 1 and absolute below it: a want of -108 with rel 1e-9
// allows 1.08e-7, while a want of 0.0039 still allows 1e-9.
void expectRel(double got, double want, double rel, const std::string& what)
{
    EXPECT_NEAR(got, want, rel * std::max(1.0, std::fabs(want))) << what;
}

constexpr double D2R = M_PI / 180;

/* a sensor at the origin looking along x with a flat 25 dB antenna over +-30 x +-10 deg */
struct Bench {
    tRadarSensor s{};
    tRadarSensorPriv p{};
    // p.AspectBuf points into this vector, so it must keep its size for the life of the bench, and
    // a Bench must not be copied.
    std::vector<double> buf = std::vector<double>(4000);
    Bench()
    {
        const float az[2] = {static_cast<float>(-30 * D2R), static_cast<float>(30 * D2R)};
        const float el[2] = {static_cast<float>(-10 * D2R), static_cast<float>(10 * D2R)};
        const float g[4] = {25, 25, 25, 25};
        // Elevation is the first axis and azimuth the second; with four equal values the order of
        // g does not matter.
        s.GainMap = LinMap2D_NewFlt(el, 2, az, 2, g, 1, 1);
        s.Frequency = 76.5e9;
        p.Lambda = 299792458.0 / s.Frequency;
        s.TransmitPower = 10;
        s.SystemLosses = 0;
        s.Range_min = 0.5;
        s.Range_max = 150;
        s.FoVAzim = 20 * D2R;
        s.FoVElev = 10 * D2R;
        s.ResolutionDistance = 0.5;
        s.ResolutionAzimuth = 2 * D2R;
        s.AccuracyAzimuth = 0.1 * D2R;
        s.Mount.pos[2] = 0.5;
        // With the identity here the sensor's axes are the global ones, so the tests can give
        // positions directly in sensor coordinates.
        for (int i = 0; i < 3; i++)
            s.Tr2Glob[i][i] = 1;
        p.AspectBuf = buf.data();
        p.nAspectBuf = static_cast<int32_t>(buf.size());
        // Comes after the field of view, ranges and axes are filled in, because the two structs
        // are its whole input.
        Radar_SetPlanes(&s, &p);
    }
    // Frees the clutter map that Radar_ClutterMap leaves in p as well, so a test must not delete
    // it itself.
    ~Bench()
    {
        LinMap2D_Delete(s.GainMap);
        LinMap_Delete(p.ClutterMap);
    }
};

TEST(RadarOracle, SignalModel)
{
    const auto o = loadOracle();
    ASSERT_GT(o.size(), 30u);
    Bench b;
    const double att = Radar_Attenuation(76.5, 0, 1000);
    expectRel(b.p.Lambda, o.at("Lambda"), 1e-9, "Lambda");
    expectRel(att, o.at("Attenuation"), 1e-9, "fog");
    expectRel(Radar_Attenuation(76.5, 10, 1000), o.at("AttenuationRain10"), 1e-9, "rain");
    expectRel(Radar_Attenuation(24, 2.5, 300), o.at("Attenuation24"), 1e-9, "24 GHz");
    expectRel(Radar_NoisePower(293.15, 1e5, 10), o.at("NoisePower"), 1e-9, "noise");
    // The clutter map gets the attenuation through the sensor, whereas P below passes its loss
    // explicitly.
    b.s.Attenuation = att;
    // The last argument is the loss there and back: dB per km times 2 * r / 1000. At 46.9 m that
    // is 0.4689 * 46.9 * 0.002 = 0.044 dB.
    const auto P = [&](double r) { return Radar_Power(&b.s, &b.p, 25, 10, r, -att * r * 0.002); };
    expectRel(P(46.9), o.at("Power46.9"), 1e-9, "radar equation");
    expectRel(P(25) - P(100), o.at("Loss25to100"), 1e-9, "25 to 100 m");
    ASSERT_EQ(Radar_ClutterMap(&b.s, &b.p), 0);
    expectRel(LinMap_Eval(b.p.ClutterMap, 46.9), o.at("ClutterMap46.9"), 1e-9, "clutter map");
    for (int snr : {0, 10, 13, 20})
        expectRel(Radar_ProbDetect(RadarThreshold[6], snr), o.at("ProbDetect" + std::to_string(snr)), 1e-9, "Pd");
    expectRel(Radar_ProbDetect(RadarThreshold[0], -3), o.at("ProbDetectIdx0"), 1e-9, "Pd idx 0");

    /* the reference figures at 76.5 GHz, to the digits they are known */
    EXPECT_NEAR(b.p.Lambda, 0.0039189, 1e-7);
    EXPECT_NEAR(att, 0.4689, 1e-4);
    EXPECT_NEAR(Radar_Attenuation(76.5, 10, 1000) - att, 5.990, 1e-3);
    // 10 * log10(k * 293.15 K * 1e5 Hz) is -153.93 dBW, and the noise figure of 10 dB lifts it to
    // -143.93.
    EXPECT_NEAR(Radar_NoisePower(293.15, 1e5, 10), -143.93, 0.005);
    EXPECT_NEAR(P(46.9), -108.00, 0.005);
    // The fourth power of the distance gives 40 * log10(100 / 25) = 24.08 dB, and the attenuation
    // over the 75 m more, both ways, adds 0.07 dB.
    EXPECT_NEAR(P(25) - P(100), 24.15, 0.005);
    EXPECT_NEAR(LinMap_Eval(b.p.ClutterMap, 46.9), -140.39, 0.005);
    EXPECT_NEAR(Radar_ProbDetect(RadarThreshold[6], 10), 0.0558, 5e-5);
    EXPECT_NEAR(Radar_ProbDetect(RadarThreshold[6], 20), 1.0000, 5e-5);
}

TEST(RadarOracle, ClutterMapWithoutClutter)
{
    /* below about 75 GHz (wavelength 0.004 m and more) and without range: no clutter at all */
    for (double f : {24e9, 74.9e9}) {
        Bench b;
        // Only the wavelength changes; s.Frequency stays at 76.5 GHz. 74.9 GHz gives 0.0040026 m,
        // just over the limit, and the call still returns 0 with no map built.
        b.p.Lambda = 299792458.0 / f;
        ASSERT_EQ(Radar_ClutterMap(&b.s, &b.p), 0);
        EXPECT_EQ(b.p.ClutterMap, nullptr) << f;
    }
    Bench b;
    b.s.Range_max = 0;
    ASSERT_EQ(Radar_ClutterMap(&b.s, &b.p), 0);
    EXPECT_EQ(b.p.ClutterMap, nullptr);
    /* a mounting higher than the nearest distance stays finite (the angle is straight down) */
    Bench h;
    // At the evaluated distance of 1 m the ratio of height to distance is 3, which has no real
    // arcsine.
    h.s.Mount.pos[2] = 3;
    ASSERT_EQ(Radar_ClutterMap(&h.s, &h.p), 0);
    EXPECT_TRUE(std::isfinite(LinMap_Eval(h.p.ClutterMap, 1)));
}

TEST(RadarOracle, AspectAverage)
{
    const auto o = loadOracle();
    Bench b;
    // The axis from -4 to 4 rad covers the full turn of +-pi. The ramp is 5 + 3 * angle, so a
    // wrong aspect angle changes the result, which the constant map cannot show.
    const float cx[2] = {-4, 4}, cv[2] = {10, 10}, rv[2] = {-7, 17};
    tRCSMap constM2{LinMap_NewFlt(cx, cv, 2, 1), 0};
    tRCSMap ramp{LinMap_NewFlt(cx, rv, 2, 1), 1};
    const double acc = 0.1 * D2R;
    // lo and hi are aspect angles, acc the step and res the cell width, in rad. From 0 to 20 * acc
    // there are 21 steps, as both ends count. In AspectRampWrap the ends lie 6.05 rad apart
    // directly but just 0.233 rad across +-pi.
    struct Case {
        const char* name;
        const tRCSMap* m;
        double lo, hi, acc, res;
    } cases[] = {
        {"AspectConst21in4", &constM2, 0, 20 * acc, acc, 6 * acc},
        {"AspectOneStep", &constM2, 0.3, 0.3, acc, 6 * acc},
        {"AspectRamp", &ramp, -0.2, 0.35, 1 * D2R, 4 * D2R},
        {"AspectRampWrap", &ramp, -3.0, 3.05, 0.5 * D2R, 2 * D2R},
        {"AspectRampFew", &ramp, 0.1, 0.16, 1 * D2R, 2 * D2R},
    };
    for (const Case& c : cases) {
        b.s.AccuracyAzimuth = c.acc;
        b.s.ResolutionAzimuth = c.res;
        expectRel(Radar_AspectAvg(&b.s, &b.p, c.m, c.lo, c.hi), o.at(c.name), 1e-9, c.name);
    }
    /* the reference figures: 21 steps of a constant 10 m^2 in 4 cells, and a single step */
    EXPECT_NEAR(o.at("AspectConst21in4"), 14.77, 0.005);
    EXPECT_DOUBLE_EQ(o.at("AspectOneStep"), 10);
    LinMap_Delete(constM2.Map);
    LinMap_Delete(ramp.Map);
}

TEST(RadarOracle, VisibleBoxWithClippingNudges)
{
    const auto o = loadOracle();
    Bench b;
    // Kind 3 puts the origin at the rear end, so VisRangeMax spans 147.5 to 152 m and is cut at
    // 150, and VisRangeMin spans 0.2 to 1.2 m and is cut at 0.5. VisInside is cut nowhere.
    struct Case {
        const char* name;
        double x, y, yaw, L, W, H;
    } cases[] = {
        {"VisRightEdge", 20, -4, 0, 4.5, 1.8, 1.5},
        {"VisLeftEdgeTurned", 30, 4.5, 30 * D2R, 4.5, 1.8, 1.5},
        {"VisRangeMax", 147.5, 0, 0, 4.5, 1.8, 1.5},
        {"VisRangeMin", 0.2, 0, 0, 1.0, 0.4, 0.4},
        {"VisInside", 40, 0, 0.2, 4.5, 1.8, 1.5},
    };
    for (const Case& c : cases) {
        // Pos[2] stays 0, which puts the box evenly about the sensor's height; the check of the
        // centre's height relies on it.
        tSurroundingObj it{};
        it.Kind = 3;
        it.Length = c.L;
        it.Width = c.W;
        it.Height = c.H;
        it.Pos[0] = c.x;
        it.Pos[1] = c.y;
        const double cy = std::cos(c.yaw), sy = std::sin(c.yaw);
        const double R[9] = {cy, -sy, 0, sy, cy, 0, 0, 0, 1};
        std::copy(R, R + 9, it.Rot);
        tRadarObj obj{};
        const int vis = Radar_Visibility(&b.s, &b.p, &it, &obj);
        const std::string n = c.name;
        ASSERT_EQ(vis, static_cast<int>(o.at(n + ".Visible"))) << n;
        /* corner 0 is (x0, y0), corner 2 (x1, y1) in the object's axes */
        const auto local = [&](const tRadarPt& p, int k) {
            // Turns the global offset back by the yaw: k = 0 gives the coordinate along the
            // object, k = 1 the one across it.
            const double d[2] = {p.g[0] - c.x, p.g[1] - c.y};
            return k == 0 ? cy * d[0] + sy * d[1] : -sy * d[0] + cy * d[1];
        };
        // The tolerance is finer than the nudge at a cut: 0.9999 of a crossing 2.5 m along an edge
        // moves it by 0.25 mm, so a changed nudge fails here.
        EXPECT_NEAR(local(obj.Pt[0], 0), o.at(n + ".x0"), 1e-6) << n;
        EXPECT_NEAR(local(obj.Pt[2], 0), o.at(n + ".x1"), 1e-6) << n;
        EXPECT_NEAR(local(obj.Pt[0], 1), o.at(n + ".y0"), 1e-6) << n;
        EXPECT_NEAR(local(obj.Pt[2], 1), o.at(n + ".y1"), 1e-6) << n;
        EXPECT_NEAR(obj.VisLength, o.at(n + ".x1") - o.at(n + ".x0"), 1e-6) << n;
        EXPECT_NEAR(obj.VisWidth, o.at(n + ".y1") - o.at(n + ".y0"), 1e-6) << n;
        /* the centre lies in the middle of the visible box, at mid height */
        EXPECT_NEAR(obj.Centre.g[2], 0, 1e-12) << n;
    }
}

} // namespace
