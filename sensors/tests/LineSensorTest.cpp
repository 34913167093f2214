/* The line sensor: its footprint on the road plane against the geometry oracle
 * (oracle_linefootprint.py), the split and order of returned lines, and on the demo road with
 * its dashed centre line: parameter limits, the mode without aperture, a sensor below the road,
 * the line-detection selection and the viewer message. */
#include "sensors/LineSensor.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "maneuver/Env.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "sensors/Anim.h"
#include "sensors/lineSensorInt.h"
#include "vehicle/BodyFrame.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the line sensor on three levels. The footprint and the sorting of lines are called
// directly with private data filled in by hand; the fixture's tests run whole sensors on the demo
// road through LineSensor_New and LineSensor_Calc; the last test looks at what LineSensor_Delete
// leaves in memory. The vehicle does not drive: a fixed frame gives the pose, and cycles() moves
// the time on. Viewer messages are collected in this list. Sensors, line detection and vehicle are
// global, so the fixture resets them after each test.
std::vector<std::vector<uint8_t>> lnMsgs;
tBodyFrame lnFr1;

// The data file holds one line of input for each case, ending in the number of corners, and then
// that many lines with one corner each. The inner loop has to use up exactly these lines, or the
// next "case" tag would not be met.
TEST(LineSensorFootprint, MatchesGeometryOracle)
{
    std::ifstream in(KS_TEST_DATA_DIR "/line_footprint.txt");
    ASSERT_TRUE(in) << "fixture missing";
    std::string line;
    int nCases = 0, nEmpty = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        ASSERT_EQ(tag, "case");
        double a, c, R, P[3], Q[3], n[3];
        int count;
        auto p = std::make_unique<tLineSensorPriv>();
        s >> a >> c >> R;
        for (double& x : P) s >> x;
        for (double& x : Q) s >> x;
        for (double& x : n) s >> x;
        for (double& x : p->G) s >> x;
        s >> count;
        for (int k = 0; k < 5; k++) {
            // Spreads five beams evenly from left to right: a, a/2, 0, -a/2, -a for k = 0 to 4.
            const double psi = a * (1 - k / 2.0);
            tLineSensorBeam& B = p->Beam[k];
            const double h[3] = {std::cos(psi), std::sin(psi), 0};
            // Unit vectors of the same heading: this one is raised by the angle c, the next one
            // lowered by it.
            const double u[3] = {std::cos(psi) * std::cos(c), std::sin(psi) * std::cos(c), std::sin(c)};
            const double d[3] = {u[0], u[1], -u[2]};
            std::memcpy(B.HDir, h, sizeof h);
            std::memcpy(B.UDir, u, sizeof u);
            std::memcpy(B.DDir, d, sizeof d);
        }
        double poly[7][2];
        const int got = LineSensor_Footprint(*p, R, P, Q, n, poly);
        // Stops on a wrong count, since the loop below compares corner by corner.
        ASSERT_EQ(got, count) << "case " << nCases;
        for (int j = 0; j < count; j++) {
            ASSERT_TRUE(std::getline(in, line));
            std::istringstream r(line);
            double x, y;
            r >> tag >> x >> y;
            EXPECT_NEAR(poly[j][0], x, 1e-9) << "case " << nCases << " point " << j;
            EXPECT_NEAR(poly[j][1], y, 1e-9) << "case " << nCases << " point " << j;
        }
        nEmpty += count == 0;
        nCases++;
    }
    // A file that is cut short would otherwise pass with fewer cases.
    EXPECT_EQ(nCases, 60);
    EXPECT_GT(nEmpty, 0);   /* ranges too short to reach the road are among them */
}

/* A line of n points from (x0, y0) to (x1, y1) in the sensor's own axes (sensor at the origin). */
void straightLine(tRoadLineSensorDet& d, int id, double x0, double y0, double x1, double y1, int n = 5)
{
    // Clears the whole entry first, so nothing of an earlier line stays in it.
    d = tRoadLineSensorDet{};
    d.lineId = id;
    d.nPt = n;
    d.type = 1;
    d.width = 0.12f;
    for (int j = 0; j < n; j++) {
        // f runs from 0 to 1, with n = 5 in steps of 0.25. A line of one point would divide by
        // zero and takes f = 0, its start.
        const double f = n > 1 ? double(j) / (n - 1) : 0;
        d.pt[j][0] = x0 + f * (x1 - x0);
        d.pt[j][1] = y0 + f * (y1 - y0);
    }
}

// Six lines are handed over in an order that is not the result's, so the test sees both the split
// by the sign of the offset and the sorting by its size.
TEST(LineSensorOrder, SplitByOffsetNearestFirst)
{
    ASSERT_EQ(LineSensor_Init(), 0);
    auto ls = std::make_unique<tLineSensor>();
    auto p = std::make_unique<tLineSensorPriv>();
    // With unit axes and the sensor at the origin, the road's coordinates are also the sensor's.
    p->G[0] = p->G[4] = p->G[8] = 1;
    std::vector<tRoadLineSensorDet> det(6);
    straightLine(det[0], 10, 5, 1.8005, 30, 1.8005);    /* wholly ahead: y at the smallest x */
    straightLine(det[1], 11, 3, 1.8, 30, 1.8);          /* 0.0005 m nearer: same rank, smaller x first */
    straightLine(det[2], 12, -10, 4, 10, 2);            /* crosses x = 0: interpolated 3 */
    straightLine(det[3], 13, -30, -1.7, -5, -1.7);      /* wholly behind: y at the largest x */
    straightLine(det[4], 14, -4, -5, 20, -3.8);         /* crossing at -4.8 */
    straightLine(det[5], 15, 0, 0, 0, 0, 0);            /* no points: offset 0, a left line */
    const double P[3] = {0, 0, 0};
    LineSensor_TakeLines(*ls, *p, P, det.data(), 6);
    ASSERT_EQ(ls->nLine_Left, 4);
    ASSERT_EQ(ls->nLine_Right, 2);
    // The left offsets are 0, 1.8, 1.8005 and 3. On the right the size counts without its sign, so
    // -1.7 comes before -4.8.
    const int left[4] = {15, 11, 10, 12}, right[2] = {13, 14};
    for (int j = 0; j < 4; j++)
        EXPECT_EQ(ls->LLines[j].Id, left[j]) << j;
    for (int j = 0; j < 2; j++)
        EXPECT_EQ(ls->RLines[j].Id, right[j]) << j;
    EXPECT_NEAR(ls->LLines[3].tPos, 3, 1e-12);
    // The line rises 1.2 over 24 m, 0.05 a metre, and x = 0 is 4 m from its start: -5 + 4 * 0.05 =
    // -4.8.
    EXPECT_NEAR(ls->RLines[1].tPos, -4.8, 1e-12);
    EXPECT_EQ(ls->LLines[1].nP, 5);
    EXPECT_DOUBLE_EQ(ls->LLines[1].Ps[4][0], 30);
    LineSensor_Cleanup();
}

class LineSensorTest : public ::testing::Test {
protected:
    tInfo* tr = nullptr;
    tInfo* vhcl = nullptr;
    void SetUp() override
    {
        // Data folder, test run and road name have to be set before Env_New loads the road, and
        // the frame has to be registered before a sensor is mounted on it.
        Env_Init();
        Log_Reset();
        DDict_Init();
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_EXAMPLES "/demo/Data");
        SimCore.TestRunInf = tr = InfoCreate();
        // No member of the fixture points to this set; TearDown destroys it through SimCore and
        // clears the pointer after that.
        SimCore.SimParam = InfoCreate();
        SimCore.VehicleInf = vhcl = InfoCreate();
        SimCore.CycPerSec = 1000;
        InfoSetString(tr, "FileIdent", "Kestrion-TestRun 9");
        InfoSetString(tr, "Road.FName", "DemoRoad");
        ASSERT_EQ(Env_New(), 0);
        ASSERT_EQ(BodyFrame_Init(), 0);
        lnFr1 = tBodyFrame{};
        ASSERT_NE(BodyFrame_Register("Vehicle_Fr1A", &lnFr1), nullptr);
        lnFr1.Tr2Fr0[0] = lnFr1.Tr2Fr0[4] = lnFr1.Tr2Fr0[8] = 1;
        /* on the right lane of the first straight, 20 m from the start */
        lnFr1.t_0[0] = 20;
        // The centre line lies at y = 0, so from here it is 1.75 m to the left, the offset that
        // the tests expect.
        lnFr1.t_0[1] = -1.75;
        // The vehicle's own frame holds the same position as the registered one; a test that moves
        // one has to move both.
        Vehicle.Fr1.t_0[0] = 20;
        Vehicle.Fr1.t_0[1] = -1.75;
        ASSERT_EQ(LineSensor_Init(), 0);
        lnMsgs.clear();
        Anim_InvalidateMsgs();
        Anim_SetSendHook([](int, const void* data, int size) {
            const auto* p = static_cast<const uint8_t*>(data);
            lnMsgs.emplace_back(p, p + size);
        });
        SimCore.State = SCState_Idle;
    }
    void TearDown() override
    {
        SimCore.State = SCState_Idle;
        Anim_SetSendHook(nullptr);
        Anim_InvalidateMsgs();
        LineSensor_Cleanup();
        BodyFrame_Cleanup();
        Env_Cleanup();
        InfoDestroy(tr);
        InfoDestroy(vhcl);
        InfoDestroy(SimCore.SimParam);
        SimCore.TestRunInf = SimCore.SimParam = SimCore.VehicleInf = nullptr;
        SimCore.Dir.Data[0] = 0;
        Vehicle = tVehicle{};
        // The selection test changes sensor and line numbers in here, which would otherwise carry
        // over to the next test.
        LineDetect = tLineDetect{};
        DDict_Cleanup();
    }
    void set(const std::string& k, const std::string& v) { InfoSetString(vhcl, k.c_str(), v.c_str()); }
    // Sets N to i + 1, so sensors are added in rising order, and a later call with a smaller i
    // lowers the count again. It also writes the other keys back to their usual values.
    void sensor(int i, const std::string& alpha = "60", const std::string& z = "1.2")
    {
        const std::string p = "Sensor.Line." + std::to_string(i);
        set("Sensor.Line.N", std::to_string(i + 1));
        set(p + ".name", "LN" + std::to_string(i));
        set(p + ".pos", "3.1 0 " + z);
        set(p + ".rot", "0 10 0");
        set(p + ".range", "40");
        set(p + ".alpha", alpha);
        set(p + ".theta", "40");
        set(p + ".UpdRate", "1000");
    }
    // Leaves the state at simulate. One step is 0.001 s and the sensor's rate is 1000 a second, so
    // it is due in each cycle.
    void cycles(int n)
    {
        SimCore.State = SCState_Simulate;
        for (int i = 0; i < n; i++) {
            SimCore.CycleNo++;
            lnFr1.CycleNo = -1;
            LineSensor_Calc();
            SimCore.Time += 0.001;
        }
    }
    // Searches the text collected since the last Log_Reset.
    bool logHas(const std::string& s) const { return std::string(Log_MemoryText()).find(s) != std::string::npos; }
};

TEST_F(LineSensorTest, CentreLineOnTheLeft)
{
    sensor(0);
    ASSERT_EQ(LineSensor_New(vhcl), 0);
    cycles(1);
    const tLineSensor& ls = LineSensor[0];
    ASSERT_EQ(ls.nLine_Left, 1);
    EXPECT_EQ(ls.nLine_Right, 0);
    EXPECT_GT(ls.LLines[0].nP, 0);
    EXPECT_NEAR(ls.LLines[0].tPos, 1.75, 0.05);
    for (int j = 0; j < ls.LLines[0].nP; j++) {
        // P holds the points in road coordinates, where the centre line is y = 0; Ps holds them in
        // the sensor's axes, with x pointing ahead.
        EXPECT_NEAR(ls.LLines[0].P[j][1], 0, 0.01) << j;
        EXPECT_GT(ls.LLines[0].Ps[j][0], 0) << j;   /* only ahead within the footprint */
    }
    EXPECT_GT(LineDetect.nPtsL, 0);
    EXPECT_EQ(LineDetect.nPtsR, 0);
    // Reads no further than the array pL is long, even if the count is larger.
    for (int k = 0; k < std::min(LineDetect.nPtsL, int(LINESENSOR_LDPOINTS)); k++)
        EXPECT_NEAR(LineDetect.pL[k][1], 0, 0.01) << k;   /* the centre line of the first straight */
    ASSERT_EQ(lnMsgs.size(), 1u);
    EXPECT_EQ(lnMsgs[0][1], 29);
    // 4 + 40 + 4 = 48 bytes for the one line seen.
    EXPECT_EQ(lnMsgs[0].size(), 4u + 40 + 4);
    // Quantities exist for slots without a line too: one left line was found, in slot 0, and slot
    // 1 is still defined. The same holds for the right points, of which there are none.
    EXPECT_NE(DDictFind("Sensor.Line.LN0.LLines.1.Id"), nullptr);
    EXPECT_NE(DDictFind("LineDetect.pR.29.z"), nullptr);
}

TEST_F(LineSensorTest, ParameterEdges)
{
    sensor(0, "0");
    set("Sensor.Line.0.range", "-50");
    ASSERT_EQ(LineSensor_New(vhcl), 0);
    EXPECT_TRUE(logHas("LineSensor 0: horizontal aperture set to zero: special mode without angle aperture\n"));
    EXPECT_TRUE(logHas("LineSensor 0: range must be positive"));
    // The negative range is reported, and its size is used: -50 becomes 50.
    EXPECT_EQ(LineSensor[0].range, 50);
    cycles(1);
    /* without aperture every collected line counts, behind the sensor as well */
    ASSERT_EQ(LineSensor[0].nLine_Left, 1);
    // Starts above any real distance, so the first point replaces it.
    double xMin = 1e9;
    for (int j = 0; j < LineSensor[0].LLines[0].nP; j++)
        xMin = std::min(xMin, LineSensor[0].LLines[0].Ps[j][0]);
    EXPECT_LT(xMin, 0);
    LineSensor_Delete();

    // The sensor stores half the aperture in radians: 60 * 0.008726646 is about 0.5236. The upper
    // limit is 179.82 degrees, 179.82 * 0.008726646 = 1.56922548372, so 179.9 is cut as well.
    const struct { const char* alpha; double half; } rows[] = {{"200", 1.56922548372}, {"179.9", 1.56922548372}, {"60", 60 * 0.008726646}};
    for (const auto& r : rows) {
        // Without the reset the message of the 200 degree row would still be found in the next
        // rows.
        Log_Reset();
        sensor(0, r.alpha);
        ASSERT_EQ(LineSensor_New(vhcl), 0);
        EXPECT_DOUBLE_EQ(LineSensor[0].alpha, r.half) << r.alpha;
        // The message appears for the value above 180; 179.9 is cut without it.
        EXPECT_EQ(logHas("max. horizontal aperture is 180deg"), std::string(r.alpha) == "200");
        LineSensor_Delete();
    }
    // Writes a valid aperture again, so that the zero theta is the one cause of the failure.
    sensor(0);
    set("Sensor.Line.0.theta", "0");
    EXPECT_EQ(LineSensor_New(vhcl), -1);
    EXPECT_TRUE(logHas("LineSensor 0: vertical aperture must have a positive non-zero value"));
}

TEST_F(LineSensorTest, SensorBelowTheRoadSeesNothing)
{
    sensor(0, "60", "-0.5");
    ASSERT_EQ(LineSensor_New(vhcl), 0);
    cycles(1);
    EXPECT_EQ(LineSensor[0].nLine_Left, 0);
    EXPECT_EQ(LineSensor[0].nLine_Right, 0);
    // A slot without a line carries the number -1.
    EXPECT_EQ(LineSensor[0].LLines[0].Id, -1);
}

TEST_F(LineSensorTest, LineDetectSelection)
{
    sensor(0);
    sensor(1);
    ASSERT_EQ(LineSensor_New(vhcl), 0);
    cycles(1);
    ASSERT_GT(LineSensor[0].LLines[0].nP, 0);
    EXPECT_GT(LineDetect.nPtsL, 0);
    // The tolerance is 0 because the point is expected to be passed on unchanged from sensor 0,
    // the selection that applies when nothing has been chosen.
    EXPECT_NEAR(LineDetect.pL[0][1], LineSensor[0].LLines[0].P[0][1], 0);

    // There are two sensors, so number 5 does not exist. Both counts go to 0 and do not keep the
    // values of the cycle before.
    LineDetect.LDSensorId = 5;
    cycles(1);
    EXPECT_EQ(LineDetect.nPtsL, 0);
    EXPECT_EQ(LineDetect.nPtsR, 0);

    LineDetect.LDSensorId = 1;
    LineDetect.LineIdxL = 150;
    LineDetect.LineIdxR = -3;
    cycles(1);
    EXPECT_EQ(LineDetect.LineIdxL, 0);   /* 99 first, then down to the highest slot with points */
    EXPECT_EQ(LineDetect.LineIdxR, 0);
    EXPECT_EQ(LineDetect.nPtsL, LineSensor[1].LLines[0].nP);

    /* a stale slot with points above the centre line: 150 stops there */
    LineSensor[1].LLines[7].nP = 3;
    // The cycle before wrote 0 back into the index, so the request has to be made again.
    LineDetect.LineIdxL = 150;
    cycles(1);
    EXPECT_EQ(LineDetect.LineIdxL, 7);
    EXPECT_EQ(LineDetect.nPtsL, 3);
}

} // namespace

namespace linesensor_delete_test {
namespace {

// Looks at the raw bytes, the gaps between fields included, so an entry passes when its whole
// memory is zero.
bool allZero(const tLineSensor& ls)
{
    const auto* b = reinterpret_cast<const unsigned char*>(&ls);
    return std::all_of(b, b + sizeof ls, [](unsigned char c) { return c == 0; });
}

/* The end zeroes the entries a start read into, also those of a start that failed halfway or
 * of an earlier run with more sensors; a run with fewer sensors finds the others zero. */
TEST_F(LineSensorTest, DeleteZeroesEveryEntryAStartReadInto)
{
    sensor(0);
    sensor(1);
    sensor(2);
    ASSERT_EQ(LineSensor_New(vhcl), 0);
    cycles(1);
    LineSensor_Delete();
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(allZero(LineSensor[i])) << i;

    set("Sensor.Line.1.theta", "0");   /* the second sensor fails after the first was read */
    EXPECT_EQ(LineSensor_New(vhcl), -1);
    // The failed start leaves what it had read of the first sensor; clearing it is the job of the
    // LineSensor_Delete that follows.
    EXPECT_FALSE(allZero(LineSensor[0]));
    LineSensor_Delete();
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(allZero(LineSensor[i])) << i;

    set("Sensor.Line.1.theta", "40");
    // Also sets N back from 3 to 2, so the next start leaves the third entry alone.
    sensor(1);   /* two sensors now */
    ASSERT_EQ(LineSensor_New(vhcl), 0);
    EXPECT_TRUE(allZero(LineSensor[2]));
    LineSensor_Delete();
    EXPECT_TRUE(allZero(LineSensor[0]) && allZero(LineSensor[1]));
}

} // namespace
} // namespace linesensor_delete_test
