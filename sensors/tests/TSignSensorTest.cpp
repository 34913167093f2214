/* The traffic-sign sensor on a straight road built by the test with signs on poles: selection
 * keys, aperture and rate limits, the frame check, range and sensor-plane edges, facing of one-
 * and two-sided signs, the per-type blocks, and the distance against the geometry. */
#include "sensors/TSignSensor.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "road/tools/roadToolUtil.h"
#include "sensors/Anim.h"
#include "sensors/tsignSensorInt.h"
#include "vehicle/BodyFrame.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies of the messages given to the send hook. It stands at namespace scope so that the hook, a
// lambda without captures, can reach it.
std::vector<std::vector<uint8_t>> tsMsgs;
// Registered by address, so a test moves the sensor by writing t_0 after the start. The second
// frame serves as a mounting that exists but is refused.
tBodyFrame tsFr[2];

// The fixture supplies a straight road without signs. A test first places its signs with sign(),
// then calls finish() to build the road and publish it in Env.Road, then sets the keys with
// sensor(), starts with TSignSensor_New and runs cycles().
class TSignSensorTest : public ::testing::Test {
protected:
    tInfo* vhcl = nullptr;
    tRoad* road = nullptr;
    int refLine = -1;
    void SetUp() override
    {
        Log_Reset();
        DDict_Init();
        vhcl = InfoCreate();
        SimCore.CycPerSec = 1000;
        SimCore.Time = 0;
        ASSERT_EQ(BodyFrame_Init(), 0);
        tsFr[0] = tsFr[1] = tBodyFrame{};
        ASSERT_NE(BodyFrame_Register("Vehicle_Fr1A", &tsFr[0]), nullptr);
        ASSERT_NE(BodyFrame_Register("Vehicle_Fr2FL", &tsFr[1]), nullptr);
        // The frames were zeroed above; the ones on the diagonal make the rotation the identity,
        // so sensor axes and road axes agree.
        for (tBodyFrame& f : tsFr)
            f.Tr2Fr0[0] = f.Tr2Fr0[4] = f.Tr2Fr0[8] = 1;
        ASSERT_EQ(TSignSensor_Init(), 0);
        road = RoadNew();
        RoadSetDrivingSide(road, -1);
        const int link = roadToolAddLink(road, 400, 0, 0, &refLine);
        ASSERT_GE(link, 0);
        tRoadSegmentParam sp = {};
        sp.Kind = ST_Straight;
        sp.P[0] = 400;
        ASSERT_GE(RoadAddSegment(road, refLine, &sp, -1, -1, -1), 0);
        const tRoadLaneSectionParam ls = {0};
        ASSERT_GE(RoadAddLaneSection(road, link, &ls), 0);
        tsMsgs.clear();
        Anim_InvalidateMsgs();
        Anim_SetSendHook([](int, const void* data, int size) {
            const auto* p = static_cast<const uint8_t*>(data);
            tsMsgs.emplace_back(p, p + size);
        });
        SimCore.State = SCState_Idle;
    }
    void TearDown() override
    {
        SimCore.State = SCState_Idle;
        TSignSensor_Cleanup();
        // Env.Road is cleared before the road is deleted, so the global does not keep a pointer to
        // freed memory.
        Env.Road = nullptr;
        RoadDelete(road);
        Anim_SetSendHook(nullptr);
        Anim_InvalidateMsgs();
        BodyFrame_Cleanup();
        InfoDestroy(vhcl);
        DDict_Cleanup();
    }
    void set(const std::string& k, const std::string& v) { InfoSetString(vhcl, k.c_str(), v.c_str()); }
    /* A sign on its own pole at (s, t), 2 m up, facing the traffic along s (or its back). */
    int sign(double s, double t, const char* type = "SpeedLimit", int twoSided = 0, bool facingTraffic = true)
    {
        tRoadMountParam mp = {};
        mp.s = s;
        mp.t = t;
        mp.height = 3;
        mp.kind = 1;
        // The sign hangs on the pole, so the pole is added first and its id is the parent of the
        // sign.
        const int pole = RoadAddSensorObject(road, refLine, OT_Mount, &mp, -1);
        EXPECT_GE(pole, 0);
        // RangePlaneAndFacing finds these values again in the sensor's output: attr as Value,
        // width and height as Main.val0 and Main.val1, and value as Main.Text. Change them
        // together.
        tRoadTrfSignParam p = {};
        p.type = const_cast<char*>(type);
        p.value = const_cast<char*>("50");
        p.width = 0.6;
        p.height = 0.7;
        p.flag = twoSided;
        p.attr = 7;
        p.slotHeight = 2;
        p.direction = facingTraffic ? 1 : -1;
        const int id = RoadAddSensorObject(road, pole, OT_TrfSign, &p, -1);
        EXPECT_GE(id, 0);
        return id;
    }
    void finish()
    {
        // An ASSERT here ends only finish(), not the calling test. Env.Road is set last, so it is
        // not pointed at a road whose build failed.
        ASSERT_GE(RoadBuilderUpdate(road, MAX_PHASES), 0);
        ASSERT_EQ(RoadBuilderFinish(road), 0);
        Env.Road = road;
    }
    // The apertures are full angles in degrees, so alpha 40 looks 20 to each side. An update rate
    // of 1000 equals SimCore.CycPerSec, so a single cycle is enough to get a result.
    void sensor(const std::string& sel = "All", const std::string& range = "120")
    {
        set("Sensor.TSign.N", "1");
        set("Sensor.TSign.0.name", "TS");
        set("Sensor.TSign.0.pos", "0 0 1.2");
        set("Sensor.TSign.0.rot", "0 0 0");
        set("Sensor.TSign.0.range", range);
        set("Sensor.TSign.0.alpha", "40");
        set("Sensor.TSign.0.theta", "20");
        set("Sensor.TSign.0.UpdRate", "1000");
        // The selection key is left as it is, not removed. An empty selection therefore means "no
        // key" only before the first call that sets one.
        if (sel.empty())
            return;
        std::vector<std::string> lines;
        size_t at = 0;
        // Splits at the line breaks and keeps empty lines: "T0\nNoSuchType\n\nT1\nT0" becomes five
        // lines, the third one empty. The piece after the last break is added behind the loop.
        for (size_t nl; (nl = sel.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(sel.substr(at, nl - at));
        lines.push_back(sel.substr(at));
        // The pointers are taken once all lines are in place, since a growing vector would move
        // the strings. The null pointer marks the end of the text.
        std::vector<const char*> ptrs;
        for (const auto& l : lines)
            ptrs.push_back(l.c_str());
        ptrs.push_back(nullptr);
        InfoSetText(vhcl, "Sensor.TSign.0.SignSelection", ptrs.data());
    }
    void cycles(int n)
    {
        SimCore.State = SCState_Simulate;
        for (int i = 0; i < n; i++) {
            SimCore.CycleNo++;
            // Puts the frames' cycle stamps back each time, so none from an earlier cycle counts
            // as current after a test has moved a frame.
            tsFr[0].CycleNo = tsFr[1].CycleNo = -1;
            TSignSensor_Calc();
            // One millisecond per cycle, matching the 1000 cycles per second of SetUp.
            SimCore.Time += 0.001;
        }
    }
    bool logHas(const std::string& s) const { return std::string(Log_MemoryText()).find(s) != std::string::npos; }
};

TEST_F(TSignSensorTest, SelectionKeys)
{
    for (int k = 0; k < 12; k++)
        sign(20 + 5 * k, -4.5, ("T" + std::to_string(k)).c_str());
    finish();

    sensor("");   /* no selection: nothing to detect */
    ASSERT_EQ(TSignSensor_New(vhcl), 0);
    cycles(3);
    EXPECT_EQ(TSignSensor[0].nSign, 0);
    TSignSensor_Delete();

    // The limit of 10 counts lines, not known types: "# more" as the eleventh line brings the
    // warning too. Unknown types, empty lines and repeats are dropped silently, so the fourth row
    // keeps T0 and T1. When no type is left, NoSigns is set.
    const struct { const char* sel; int nSel; bool warn; int noSigns; } rows[] = {
        {"T0\nT1\nT2\nT3\nT4\nT5\nT6\nT7\nT8\nT9\nT10", 10, true, 0},
        {"T0\nT1\nT2\nT3\nT4\nT5\nT6\nT7\nT8\nT9\n# more", 10, true, 0},
        {"T0\nT1\nT2\nT3\nT4\nT5\nT6\nT7\nT8\nT9", 10, false, 0},
        {"T0\nNoSuchType\n\nT1\nT0", 2, false, 0},
        {"NoSuchType\nOther", 0, false, 1},
    };
    for (const auto& r : rows) {
        // Without the reset, the warning of an earlier row would still be found in the rows that
        // expect none.
        Log_Reset();
        sensor(r.sel);
        ASSERT_EQ(TSignSensor_New(vhcl), 0) << r.sel;
        const tTSignSensorPriv* p = TSignSensor_GetPrivByIdx(0);
        EXPECT_EQ(p->SelMode, 1);
        EXPECT_EQ(p->nSelType, r.nSel) << r.sel;
        EXPECT_EQ(p->NoSigns, r.noSigns) << r.sel;
        EXPECT_EQ(logHas("TSignSensor 0: maximum number for sign selection=10 exceeded"), r.warn) << r.sel;
        EXPECT_FALSE(logHas("NoSuchType"));
        // Only the fourth row gets here. Its types keep the order of their first mention, and each
        // has quantities under its own name.
        if (r.nSel == 2) {
            EXPECT_STREQ(p->SelType[0].TypeName, "T0");
            EXPECT_STREQ(p->SelType[1].TypeName, "T1");
            cycles(1);
            EXPECT_EQ(TSignSensor[0].nSign, 2);
            EXPECT_NE(DDictFind("Sensor.TSign.TS.T1.0.ObjId"), nullptr);
            EXPECT_EQ(p->SelType[1].nSign, 1);
        }
        TSignSensor_Delete();
    }
}

TEST_F(TSignSensorTest, ParameterLimits)
{
    sign(50, -4.5);
    finish();
    sensor();
    set("Sensor.TSign.0.alpha", "120");
    set("Sensor.TSign.0.UpdRate", "0.5");
    ASSERT_EQ(TSignSensor_New(vhcl), 0);
    EXPECT_TRUE(logHas("TSignSensor 0: max. horizontal aperture is 90deg. Value is limited to 90deg"));
    // alpha is held as half the aperture in radians, so 90 degrees become about pi / 4. The
    // literal differs from M_PI / 4 in the eighth decimal, which EXPECT_DOUBLE_EQ would not
    // accept.
    EXPECT_DOUBLE_EQ(TSignSensor[0].alpha, 0.78539814);
    // The rate of 0.5 is raised to 1 per second, and 1000 cycles per second / 1 gives an update
    // every 1000 cycles.
    EXPECT_EQ(TSignSensor[0].UpdRate, 1);
    EXPECT_EQ(TSignSensor_GetPrivByIdx(0)->nCycles, 1000);
    TSignSensor_Delete();

    // One bad key per row. sensor() restores alpha and range for the next row but does not touch
    // Mounting, so the Mounting row has to stay last.
    const struct { const char* key; const char* value; const char* msg; } errs[] = {
        {"alpha", "0", "TSignSensor 0: horizontal aperture must have a positive non-zero value"},
        {"range", "-1", "TSignSensor 0: sensor range must have a positive non-zero value"},
        {"Mounting", "Vehicle_Fr2FL", "TSignSensor 0: supports actually only the vehicle frames Fr1A and Fr1B"},
    };
    for (const auto& e : errs) {
        Log_Reset();
        tsMsgs.clear();
        sensor();
        set(std::string("Sensor.TSign.0.") + e.key, e.value);
        EXPECT_EQ(TSignSensor_New(vhcl), -1) << e.key;
        EXPECT_TRUE(logHas(e.msg)) << Log_MemoryText();
        EXPECT_EQ(TSignSensorCount, 0);
        EXPECT_TRUE(tsMsgs.empty());
    }
}

TEST_F(TSignSensorTest, RangePlaneAndFacing)
{
    const int ahead = sign(60, -4.5);
    const int back = sign(70, -4.5, "SpeedLimit", 0, false);       /* one-sided, seen from behind */
    const int twoBack = sign(80, -4.5, "SpeedLimit", 1, false);    /* two-sided, seen from behind */
    finish();
    sensor();
    ASSERT_EQ(TSignSensor_New(vhcl), 0);
    cycles(1);
    const tTSignSensor& ts = TSignSensor[0];
    // The sign at 70 m is missing because it shows its back and has one side only. The others come
    // nearest first.
    ASSERT_EQ(ts.nSign, 2);
    EXPECT_EQ(ts.Sign[0].ObjId, ahead);
    EXPECT_EQ(ts.Sign[0].FacesSensor, 1);
    EXPECT_EQ(ts.Sign[1].ObjId, twoBack);
    EXPECT_EQ(ts.Sign[1].FacesSensor, 0);
    (void)back;
    /* distance and axes from the geometry: sensor at (0, 0, 1.2) */
    const double P[3] = {ts.Sign[0].Pos[0], ts.Sign[0].Pos[1], ts.Sign[0].Pos[2]};
    EXPECT_NEAR(ts.Sign[0].dist, std::sqrt(P[0] * P[0] + P[1] * P[1] + (P[2] - 1.2) * (P[2] - 1.2)), 1e-9);
    // The frame sits at the origin without rotation, so the x and y of the offset equal those of
    // the sign; only z differs, by the mounting height of 1.2.
    EXPECT_NEAR(ts.Sign[0].ds[0], P[0], 1e-9);
    EXPECT_NEAR(ts.Sign[0].ds[1], P[1], 1e-9);
    EXPECT_EQ(ts.Sign[0].Value, 7);
    EXPECT_FLOAT_EQ(ts.Sign[0].Main.val0, 0.6f);
    EXPECT_FLOAT_EQ(ts.Sign[0].Main.val1, 0.7f);
    EXPECT_STREQ(ts.Sign[0].Main.Text, "50");
    EXPECT_EQ(ts.Sign[0].Suppl0.TypeId, -1);

    /* exactly at range counts; the sensor moved so that the sign is 0.0005 m before its plane
     * does not */
    const double d = ts.Sign[0].dist;
    TSignSensor_Delete();
    char buf[40];
    // 17 significant digits bring a double back exactly, so the range read from the key equals the
    // distance to the last bit.
    std::snprintf(buf, sizeof buf, "%.17g", d);
    sensor("All", buf);
    ASSERT_EQ(TSignSensor_New(vhcl), 0);
    cycles(1);
    EXPECT_GE(TSignSensor[0].nSign, 1);
    EXPECT_EQ(TSignSensor[0].Sign[0].ObjId, ahead);
    // The next smaller double is the tightest range that must lose the sign, which pins the limit
    // as inclusive.
    std::snprintf(buf, sizeof buf, "%.17g", std::nextafter(d, 0.0));
    TSignSensor_Delete();
    sensor("All", buf);
    ASSERT_EQ(TSignSensor_New(vhcl), 0);
    cycles(1);
    EXPECT_NE(TSignSensor[0].Sign[0].ObjId, ahead);

    TSignSensor_Delete();
    sensor();
    set("Sensor.TSign.0.alpha", "90");
    ASSERT_EQ(TSignSensor_New(vhcl), 0);
    tsFr[0].t_0[0] = P[0] - 0.0005;
    cycles(1);
    // The farther signs may still be listed, so each entry is compared instead of expecting an
    // empty list.
    for (int j = 0; j < TSignSensor[0].nSign; j++)
        EXPECT_NE(TSignSensor[0].Sign[j].ObjId, ahead);
}

TEST_F(TSignSensorTest, TypeBlockHoldsNearestFour)
{
    std::vector<int> ids;
    // Placed from far to near, so the order of the ids is the reverse of the order by distance. A
    // block filled in id order would fail below.
    for (int k = 0; k < 5; k++)
        ids.push_back(sign(100 - 10 * k, -4.5, "SpeedLimit"));
    sign(45, -4.5, "Stop");
    finish();
    sensor("SpeedLimit\nStop");
    ASSERT_EQ(TSignSensor_New(vhcl), 0);
    cycles(1);
    const tTSignSensorPriv* p = TSignSensor_GetPrivByIdx(0);
    // The overall list holds all six signs, while a type block ends at four: the SpeedLimit sign
    // at 100 m is left out of its block only.
    EXPECT_EQ(TSignSensor[0].nSign, 6);
    ASSERT_EQ(p->SelType[0].nSign, 4);
    for (int j = 0; j < 4; j++)
        EXPECT_EQ(p->SelType[0].Sign[j].ObjId, ids[4 - j]) << j;   /* 60, 70, 80, 90 m */
    EXPECT_EQ(p->SelType[1].nSign, 1);
    ASSERT_EQ(tsMsgs.size(), 1u);
    EXPECT_EQ(tsMsgs[0][1], 28);
    // 4 bytes of header, 40 for the one sensor, and 3 for the name "TS" with its closing zero.
    EXPECT_EQ(tsMsgs[0].size(), 4u + 40 + 3);
}

} // namespace

namespace tsignsensor_delete_test {
namespace {

// Compares raw bytes, padding included, so a record passes only if its whole memory was zeroed,
// not just its members reset.
bool allZero(const void* p, size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

/* The end, and a start that fails on its sensor, zero what the start read into. */
TEST_F(TSignSensorTest, DeleteZeroesWhatAStartReadInto)
{
    sign(50, -4.5);
    finish();
    sensor();
    ASSERT_EQ(TSignSensor_New(vhcl), 0);
    cycles(1);
    // Shows that the run did fill the record; otherwise the zero check after the delete would
    // prove nothing.
    EXPECT_FALSE(allZero(&TSignSensor[0], sizeof TSignSensor[0]));
    TSignSensor_Delete();
    EXPECT_TRUE(allZero(&TSignSensor[0], sizeof TSignSensor[0]));

    set("Sensor.TSign.0.range", "-1");
    EXPECT_EQ(TSignSensor_New(vhcl), -1);
    EXPECT_TRUE(allZero(&TSignSensor[0], sizeof TSignSensor[0]));
    // Only one sensor was configured, so this relies on the array having room for at least five
    // records, even after a failed start.
    for (int i = 1; i < 5; i++)
        EXPECT_TRUE(allZero(&TSignSensor[i], sizeof TSignSensor[i])) << i;
}

} // namespace
} // namespace tsignsensor_delete_test
