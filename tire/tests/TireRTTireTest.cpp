// The real-time table tire: table files of both byte orders and their refusals, the centring of
// the lateral table, the steady-state forces against the python oracle (oracle_rttire.py), side
// mirroring, friction similarity, relaxation, turn slip of the model check, spline tables and the
// check for a changed table file.
#include "tire/TireRTTire.h"

#include "base/Log.h"
#include "base/Model.h"
#include "base/Utils.h"
#include "records/EnvRecord.h"
#include "numerics/LinMap.h"
#include "numerics/SplineMap.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "records/VehicleRecord.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes readFixture(const std::string& name)
{
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void put32(Bytes& b, size_t off, uint32_t v, bool bigEndian)
{
    for (int i = 0; i < 4; i++)
        b[off + (size_t)i] = (unsigned char)(v >> (bigEndian ? 8 * (3 - i) : 8 * i));
}

/* A table file of this machine's byte order from maps of one format. */
template <typename Map>
Bytes tableFile(int format, const std::vector<const Map*>& maps,
                void (*write)(FILE*, const Map*))
{
    Bytes b(180, 0);
    put32(b, 0, 0x88223303u, false);
    std::memcpy(&b[4], "ZOR-TIRE/RT", 12);
    put32(b, 84, 2, false);
    put32(b, 168, (uint32_t)format, false);
    char* buf = nullptr;
    size_t len = 0;
    FILE* mem = open_memstream(&buf, &len);
    for (size_t i = 0; i < maps.size(); i++) {
        b[172 + i] = maps[i] ? 1 : 0;
        if (maps[i])
            write(mem, maps[i]);
    }
    std::fclose(mem);
    b.insert(b.end(), buf, buf + len);
    std::free(buf);
    return b;
}

struct InstFree {
    void operator()(tTireRTTire* rt) const
    {
        Model_DeleteFunc(Model_Lookup(ModelClass_Tire, "RTTire"))(static_cast<tTireCommon*>(rt));
    }
};
using InstPtr = std::unique_ptr<tTireRTTire, InstFree>;

using Keys = std::map<std::string, std::string>;

struct RTTire : ::testing::Test {
    roadeval::RoadPtr road{RoadNew()};
    std::string dir;

    static void SetUpTestSuite()
    {
        if (!Model_Lookup(ModelClass_Tire, "RTTire")) {
            Model_Init();
            Tire_RegisterAll();
        }
    }
    void SetUp() override
    {
        Env.Road = road.get();
        char tmpl[] = "/tmp/ks_rttire_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        Env.Road = nullptr;
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    std::string write(const std::string& name, const Bytes& b)
    {
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
        return dir + "/" + name;
    }

    /* The data set of the oracle, with changes; a value "" removes a key. */
    static Keys keys(const Keys& changes = {})
    {
        Keys k = {{"FileIdent", "Kestrion-Tire-RTTire 3"},
                  {"muRoad", "1.0"},
                  {"BinFName", "rttire_le.bin"},
                  {"FLoadMax", "6000"},
                  {"KinRollRadius", "0.3"},
                  {"InclinAngle2Alpha", "0.1"},
                  {"InclinAngle2Trq_x", "0.02"},
                  {"InclinAngle2OffsetFy", "10"},
                  {"InclinAngle2OffsetMz", "0.5"},
                  {"TurnSlip.MzMax", "50"},
                  {"TurnSlip.cMz", "2000"},
                  {"TurnSlip.Alpha2Mz", "2"},
                  {"RollResist.Kind", "TrqLoad"},
                  {"RollResist.Factor", "0.01"},
                  {"SideFrc.Stiffness", "0.9"},
                  {"AlignTrq.Stiffness", "1.1"}};
        for (const auto& [key, value] : changes) {
            if (value.empty())
                k.erase(key);
            else
                k[key] = value;
        }
        return k;
    }

    /* The kind's New on a data set in memory, with the table fixtures beside it. */
    InstPtr make(const Keys& k, int side = 1)
    {
        for (const char* f : {"rttire_le.bin", "rttire_be.bin"})
            if (!EnvUtils_IsFile((dir + "/" + f).c_str()))
                write(f, readFixture(f));
        tInfo* inf = InfoCreate();
        for (const auto& [key, value] : k)
            InfoSetString(inf, key.c_str(), value.c_str());
        auto newFn = Model_SlotFunc<void*(tInfo*, const char*, int, int, int)>(
            Model_Lookup(ModelClass_Tire, "RTTire"), MODEL_SLOT_NEW);
        void* inst = newFn(inf, dir.c_str(), side == 1 ? 0 : 1, side, 0);
        InfoDestroy(inf);
        return InstPtr(static_cast<tTireRTTire*>(static_cast<tTireCommon*>(inst)));
    }
};

/* An interface rolling at vx with the slip ratio and slip angle given, wheel load Fz. */
tTireIF rolling(double Fz, double vx, double slipRatio, double alpha, double mu = 1)
{
    tTireIF IF{};
    IF.Nev_0[2] = 1;
    IF.TireCalcMode = TireCalcSim;
    IF.Frc_W[2] = Fz;
    IF.P_v0_W[0] = vx;
    IF.P_v0_W[1] = std::fabs(vx) * std::tan(alpha);
    IF.Rim_rotv = vx * (1 + slipRatio) / 0.3;
    IF.muRoad = mu;
    IF.rLoaded = 0.29;
    return IF;
}

int calc(tTireRTTire* rt, tTireIF& IF, double dt)
{
    return Model_CalcFunc(Model_Lookup(ModelClass_Tire, "RTTire"))(static_cast<tTireCommon*>(rt),
                                                                   &IF, dt);
}

/* ---- table files ---- */

TEST_F(RTTire, BothByteOrdersReadAlike)
{
    InstPtr le = make(keys());
    InstPtr be = make(keys({{"BinFName", "rttire_be.bin"}}));
    ASSERT_TRUE(le && be);
    EXPECT_EQ(le->Tab.Format, 1);
    EXPECT_EQ(be->Tab.Format, 1);
    for (int t = 0; t < RTTIRE_NTABLES; t++) {
        ASSERT_TRUE(le->Tab.Lin[t] && be->Tab.Lin[t]) << t;
        for (double fz : {0.0, 1800.0, 3333.0, 8192.0})
            for (double x : {-0.9, -0.1, 0.0, 0.013, 0.5})
                EXPECT_EQ(LinMap2D_Eval(le->Tab.Lin[t], fz, x),
                          LinMap2D_Eval(be->Tab.Lin[t], fz, x)) << t << " " << fz << " " << x;
    }
    EXPECT_EQ(le->Alpha0, be->Alpha0);
    EXPECT_EQ(le->FyOff, be->FyOff);
    EXPECT_EQ(LinMap2D_Eval(le->Tab.Lin[0], 100, 1), 7.0f);   /* table 0 is read along */

    /* the swapped magic as it was long given also marks the other byte order */
    Bytes old = readFixture("rttire_be.bin");
    put32(old, 0, 0x03322888u, false);
    write("old.bin", old);
    InstPtr oldBe = make(keys({{"BinFName", "old.bin"}}));
    ASSERT_TRUE(oldBe);
    EXPECT_EQ(oldBe->FyOff, le->FyOff);
}

/* Every refusal of a table file fails New with its own message and no class message. */
TEST_F(RTTire, BrokenTableFilesFailNew)
{
    const Bytes le = readFixture("rttire_le.bin"), be = readFixture("rttire_be.bin");
    ASSERT_EQ(le.size(), be.size());
    struct Case {
        const char* what;
        std::function<Bytes()> bytes;
        const char* message;   /* followed by " ('<file>')" or " (file '<file>')" */
        int errors = 1;
    } cases[] = {
        {"version 1", [&] { Bytes b = le; put32(b, 84, 1, false); return b; },
         "Wrong RTTire version: 1 instead of 2"},
        {"version 1, other byte order", [&] { Bytes b = be; put32(b, 84, 1, true); return b; },
         "Wrong RTTire version: 1 instead of 2"},
        {"magic", [&] { Bytes b = le; b[0] ^= 1; return b; }, "Not a RTTire file"},
        {"identification", [&] { Bytes b = le; b[15] = 'X'; return b; }, "Not a RTTire file"},
        {"short header", [&] { return Bytes(le.begin(), le.begin() + 179); },
         "Can't read RTTire bh"},
        {"lateral absent", [&] { Bytes b = le; b[173] = 0; return b; },
         "Missing lateral parameters"},
        {"accelerating absent", [&] { Bytes b = be; b[174] = 0; return b; },
         "Missing longitudinal accelerating parameters"},
        {"braking cut", [&] { return Bytes(le.begin(), le.end() - 4000); },
         "Missing longitudinal braking parameters", 2},
        {"aligning cut", [&] { return Bytes(le.begin(), le.end() - 1); },
         "Missing aligning torque parameters"},
        /* table 1 (at 260, after the header and table 0) claims two values per point */
        {"lateral of vector size 2", [&] { Bytes b = le; put32(b, 260 + 36, 2, false); return b; },
         "Missing lateral parameters", 4},
    };
    for (const Case& c : cases) {
        const std::string path = write("broken.bin", c.bytes());
        LogCatcher log;
        const int nErr = Log_nError;
        InstPtr rt = make(keys({{"BinFName", "broken.bin"}}));
        Log_Flush();
        EXPECT_FALSE(rt) << c.what;
        EXPECT_TRUE(log.has(std::string(c.message))) << c.what << ": " << LogCatcher::text();
        EXPECT_TRUE(log.has(path + "'")) << c.what << ": " << LogCatcher::text();
        EXPECT_FALSE(log.has("Initialization failed")) << c.what;
        EXPECT_EQ(Log_nError, nErr + c.errors) << c.what << ": " << LogCatcher::text();
    }

    LogCatcher log2;
    EXPECT_FALSE(make(keys({{"BinFName", "nothing.bin"}})));
    Log_Flush();
    EXPECT_TRUE(log2.has("Can't open RTTire BinFile ('" + dir + "/nothing.bin')"));
}

/* A table format the kind does not know fails without a message of its own: the class says
 * "Tire initialisation failed" with axle and side. */
TEST_F(RTTire, UnknownTableFormatGetsTheClassMessage)
{
    Bytes b = readFixture("rttire_le.bin");
    put32(b, 168, 3, false);
    write("fmt3.bin", b);
    std::string text;
    for (const auto& [key, value] : keys({{"BinFName", "fmt3.bin"}}))
        text += key + " = " + value + "\n";
    std::ofstream(dir + "/Tire") << "#QUORVANT1 - Do not remove this line!\n" << text;
    tTire tire{};
    LogCatcher log;
    EXPECT_EQ(Tire_New(&tire, (dir + "/Tire").c_str(), 3, -1, 1), -3);
    Log_Flush();
    EXPECT_TRUE(log.has("Tire initialisation failed, file '" + dir + "/Tire' (rear right)"))
        << LogCatcher::text();
    Tire_Delete(&tire);
}

TEST_F(RTTire, DataSetErrorsFailNew)
{
    const struct {
        Keys changes;
        const char* message;
    } cases[] = {
        {{{"FileIdent", "Kestrion-Tire-"}},
         "Tire 0 RTTire: Wrong syntax in tire kind information (FileIdent=Kestrion-Tire-, "
         "file '(unknown)')"},
        {{{"FileIdent", "Kestrion-Tire-MF52 3"}},
         "Tire 0 RTTire: Tire with wrong Kind (got 'Kestrion-Tire-MF52 3', expected 'RTTire 3'"},
        {{{"FileIdent", "Kestrion-Tire-RTTire 2"}},
         "Tire 0 RTTire: Tire model 'RTTire' with wrong version (got 2, expected 3"},
        {{{"RollResist.Kind", "FLoad"}}, "Roll resist kind 'FLoad' not supported anymore"},
        {{{"muRoad", ""}}, "Tire 0 RTTire: Initialization failed, file '(unknown)'"},
        {{{"BinFName", ""}}, "Tire 0 RTTire: Initialization failed"},
        {{{"muRoad", "0"}}, "muRoad must be positive"},
        {{{"StandStill.DampSide", "0"}}, "Damping of the standstill model must be positive."},
    };
    for (const auto& c : cases) {
        LogCatcher log;
        EXPECT_FALSE(make(keys(c.changes))) << c.message;
        Log_Flush();
        EXPECT_TRUE(log.has(c.message)) << LogCatcher::text();
    }
}

TEST_F(RTTire, ChangedTableFileAsksForReload)
{
    InstPtr rt = make(keys());
    ASSERT_TRUE(rt);
    auto changed = Model_SlotFunc<int(void*)>(Model_Lookup(ModelClass_Tire, "RTTire"), 8);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed(static_cast<tTireCommon*>(rt.get())), 0);
    const utimbuf later{rt->BinModTime + 10, rt->BinModTime + 10};
    ASSERT_EQ(utime((dir + "/rttire_le.bin").c_str(), &later), 0);
    EXPECT_EQ(changed(static_cast<tTireCommon*>(rt.get())), 1);
    rt->BinFName.clear();
    EXPECT_EQ(changed(static_cast<tTireCommon*>(rt.get())), 1);
}

/* ---- centring of the lateral table ---- */

std::vector<std::vector<std::string>> oracleRows(const char* tag)
{
    std::vector<std::vector<std::string>> rows;
    for (auto& r : fixtureRows("rttire_oracle.txt"))
        if (!r.empty() && r[0] == tag)
            rows.push_back(r);
    return rows;
}

TEST_F(RTTire, LateralTableIsCentredAtTheCrossingOfTheLoadCurves)
{
    InstPtr rt = make(keys());
    ASSERT_TRUE(rt);
    const auto cross = oracleRows("crossing"), calib = oracleRows("calib");
    ASSERT_EQ(cross.size(), 1u);
    ASSERT_EQ(calib.size(), 1u);
    EXPECT_NEAR(std::atof(cross[0][1].c_str()), 0.01, 1e-12);   /* the fixture is what it says */
    EXPECT_NEAR(rt->Alpha0, 0.01, 1e-4);
    EXPECT_NEAR(rt->FyOff, -200, 2);
    EXPECT_NEAR(rt->Alpha0, std::atof(calib[0][1].c_str()), 1e-10);
    EXPECT_NEAR(rt->FyOff, std::atof(calib[0][2].c_str()), 1e-6);
    EXPECT_NEAR(rt->MzOff, std::atof(calib[0][3].c_str()), 1e-6);
    for (double load : {1800.0, 4800.0})
        EXPECT_NEAR(LinMap2D_Eval(rt->Tab.Lin[1], load, 0), 0, 1) << load;
    EXPECT_NEAR(LinMap2D_Eval(rt->Tab.Lin[4], 1800, 0), 0, 0.05);
}

/* A table that already passes zero at zero slip angle is left as it was. */
TEST_F(RTTire, CentredLateralTableIsLeftAlone)
{
    const double fz[] = {0, 8000}, a[] = {-0.2, 0.2};
    const float fy[] = {-100, -3000, 100, 3000}, fx[] = {0, 0, 3000, 9000};
    LinMap2D* lat = LinMap2D_NewDbl(fz, 2, a, 2, fy, 1, 1);
    LinMap2D* lon = LinMap2D_NewDbl(fz, 2, a, 2, fx, 1, 1);
    write("plain.bin", tableFile<LinMap2D>(1, {nullptr, lat, lon, lon, lat}, LinMap2D_WriteBin));
    InstPtr rt = make(keys({{"BinFName", "plain.bin"}}));
    ASSERT_TRUE(rt);
    EXPECT_EQ(rt->Alpha0, 0);
    EXPECT_EQ(rt->FyOff, 0);
    EXPECT_NEAR(LinMap2D_Eval(rt->Tab.Lin[1], 3000, 0.1), LinMap2D_Eval(lat, 3000, 0.1), 1e-3);
    LinMap2D_Delete(lat);
    LinMap2D_Delete(lon);
}

/* ---- forces ---- */

/* The steady state (dt 0) of the model check's mode against the oracle, and the same points
 * on a wheel of the other side with a data set marked for this side: Fy, Mz and the turn slip
 * change sign, Fx stays. */
TEST_F(RTTire, SteadyForcesMatchTheOracleAndMirror)
{
    InstPtr rt = make(keys());
    InstPtr mirrored = make(keys({{"Side", "left"}}), -1);
    ASSERT_TRUE(rt && mirrored);
    EXPECT_EQ(rt->Mirror, 0);
    EXPECT_EQ(mirrored->Mirror, 1);
    const auto rows = oracleRows("point");
    ASSERT_GE(rows.size(), 5u);
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 15u);
        double v[14];
        for (int i = 0; i < 14; i++)
            v[i] = std::atof(r[i + 1].c_str());
        tTireIF IF = rolling(v[0], v[1], v[2], v[3], v[5]);
        IF.InclinAngle = v[4];
        IF.Rim_turnv = v[6];
        IF.rLoaded = v[7];
        IF.TireCalcMode = TireCalcModelCheck;
        ASSERT_EQ(calc(rt.get(), IF, 0), 0);
        const double got[6] = {IF.Frc_W[0], IF.Frc_W[1], IF.Trq_W[2],
                               IF.Trq_W[0], IF.Trq_W[1], IF.TurnSlp};
        for (int i = 0; i < 6; i++)
            EXPECT_NEAR(got[i], v[8 + i], 1e-7 * std::max(1.0, std::fabs(v[8 + i])))
                << r[1] << " " << r[4] << " output " << i;
        EXPECT_EQ(IF.Frc_W[2], v[0]);
        EXPECT_EQ(IF.rBelt_eff, 0.3);

        if (v[4] != 0)
            continue;   /* the inclination's own sign convention is the corner's business */
        tTireIF M = rolling(v[0], v[1], v[2], -v[3], v[5]);
        M.Rim_turnv = -v[6];
        M.rLoaded = v[7];
        M.TireCalcMode = TireCalcModelCheck;
        ASSERT_EQ(calc(mirrored.get(), M, 0), 0);
        EXPECT_NEAR(M.Frc_W[0], got[0], 1e-6) << r[1];
        EXPECT_NEAR(M.Frc_W[1], -got[1], 1e-6) << r[1];
        EXPECT_NEAR(M.Trq_W[2], -got[2], 1e-6) << r[1];
        EXPECT_NEAR(M.TurnSlp, -got[5], 1e-12) << r[1];
    }
}

/* muRoad 0.5 on a road against 1.0 of the data set: half the force, read at double the slip. */
TEST_F(RTTire, FrictionScalesForceAndSlip)
{
    const double fz[] = {0, 8000}, a[] = {-0.4, 0.4}, s[] = {0, 1};
    const float fy[] = {-100, -3000, 100, 3000};
    const float fx[] = {0, 0, 3000, 9000};
    LinMap2D* lat = LinMap2D_NewDbl(fz, 2, a, 2, fy, 1, 1);
    LinMap2D* lon = LinMap2D_NewDbl(fz, 2, s, 2, fx, 1, 1);
    write("plain.bin", tableFile<LinMap2D>(1, {nullptr, lat, lon, lon, lat}, LinMap2D_WriteBin));
    InstPtr rt = make(keys({{"BinFName", "plain.bin"}}));
    ASSERT_TRUE(rt);
    for (double slip : {0.02, 0.1}) {
        tTireIF half = rolling(4000, 20, slip, 0, 0.5), full = rolling(4000, 20, 2 * slip, 0);
        calc(rt.get(), half, 0);
        calc(rt.get(), full, 0);
        EXPECT_NEAR(half.Frc_W[0], 0.5 * full.Frc_W[0], 1e-9) << slip;
        EXPECT_GT(half.Frc_W[0], 0);
    }
    for (double alpha : {0.02, 0.1}) {
        tTireIF half = rolling(4000, 20, 0, alpha, 0.5), full = rolling(4000, 20, 0, 2 * alpha);
        calc(rt.get(), half, 0);
        calc(rt.get(), full, 0);
        EXPECT_NEAR(half.Frc_W[1], 0.5 * full.Frc_W[1], 1e-6) << alpha;
        EXPECT_LT(half.Frc_W[1], 0);
    }
    LinMap2D_Delete(lat);
    LinMap2D_Delete(lon);
}

/* One implicit step of dt from y0 towards y: y1 = y0 + (y - y0) dt / (tau + dt). */
TEST_F(RTTire, SideForceRelaxesWithLengthOverSpeed)
{
    InstPtr rt = make(keys({{"SideFrc.Length", "0.1"}, {"TurnSlip.MzMax", ""}}));
    ASSERT_TRUE(rt);
    const struct {
        double vx, tau;
    } cases[] = {{5, 0.01}, {10, 0.01}, {20, 0.005}, {-20, 0.005}};
    for (const auto& c : cases) {
        tTireIF IF = rolling(4000, c.vx, 0, 0.05);
        calc(rt.get(), IF, 0);
        const double target = IF.Frc_W[1];
        IF = rolling(4000, c.vx, 0, 0);
        calc(rt.get(), IF, 0);
        const double y0 = IF.Frc_W[1];
        IF = rolling(4000, c.vx, 0, 0.05);
        const double dt = 0.001;
        calc(rt.get(), IF, dt);
        const double y1 = IF.Frc_W[1];
        ASSERT_GT(std::fabs(target - y0), 100) << c.vx;
        EXPECT_NEAR(dt * (target - y1) / (y1 - y0), c.tau, 1e-9) << c.vx;
    }
}

/* The model check's steady turn slip, the phases where only the radial force acts, the
 * stand-still model's refusal of a wall, and a lifted wheel under the load-and-speed rolling
 * law. */
TEST_F(RTTire, ModesTurnSlipAndLiftedWheel)
{
    InstPtr rt = make(keys({{"RollResist.Kind", "TrqLoadVel"}}));
    ASSERT_TRUE(rt);
    for (double vx : {5.0, -5.0, 0.5}) {
        tTireIF IF = rolling(4000, vx, 0, 0);
        IF.Rim_turnv = 0.5;
        IF.TireCalcMode = TireCalcModelCheck;
        calc(rt.get(), IF, 0.001);
        EXPECT_NEAR(IF.TurnSlp, std::fabs(vx) > 1 ? 0.5 / std::fabs(vx) : 0.5, 1e-15) << vx;
        EXPECT_EQ(rt->TSState, IF.TurnSlp);
    }
    for (int mode : {TireCalcPrepModel, TireCalcPrepOrientation}) {
        tTireIF IF = rolling(4000, 20, 0.1, 0.05);
        IF.TireCalcMode = mode;
        IF.Frc_W[0] = 123;
        calc(rt.get(), IF, 0.001);
        EXPECT_EQ(IF.Frc_W[0], 123) << mode;
        EXPECT_EQ(IF.vBelt, 0) << mode;
    }
    /* at rest on a road normal the stand-still model refuses, the tire still gives forces */
    tTireIF wall = rolling(4000, 0.1, 0.5, 0.05);
    wall.Nev_0[0] = 1;
    wall.Nev_0[2] = 0;
    wall.Slp = 0.3;
    {
        LogCatcher log;
        EXPECT_EQ(calc(rt.get(), wall, 0.001), 0);
        Log_Flush();
        EXPECT_TRUE(log.has("Road normal vector must be positive")) << LogCatcher::text();
    }
    EXPECT_EQ(wall.Slp, 0.3);
    EXPECT_TRUE(std::isfinite(wall.Frc_W[0]) && std::isfinite(wall.Trq_W[2]));

    tTireIF IF = rolling(-500, 20, 0.1, 0.05);
    calc(rt.get(), IF, 0);
    EXPECT_EQ(IF.Trq_W[1], 0);
    IF = rolling(4000, 20, 0.1, 0.05);
    calc(rt.get(), IF, 0);
    /* p^alpha Fz^beta (a + b v + c v^2) r at v = 22 m/s = 79.2 km/h */
    const double v = 22 * 3.6;
    EXPECT_NEAR(IF.Trq_W[1],
                -std::pow(220, -0.5) * std::pow(4000, 1.04) * (0.1 + 2e-4 * v + 4e-7 * v * v) * 0.29,
                1e-9);
    EXPECT_NEAR(rt->RRvKmh, v, 1e-12);
}

/* Tables of spline maps are read and evaluated as such and are not centred. */
TEST_F(RTTire, SplineTables)
{
    const float fz[] = {0, 4000, 8000}, a[] = {-0.4, -0.1, 0.1, 0.4}, s[] = {0, 0.1, 0.5, 1};
    float fy[12], fx[12];
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 3; i++) {
            fy[i + 3 * j] = fz[i] * std::tanh(8 * a[j]) + 300;
            fx[i + 3 * j] = fz[i] * std::tanh(10 * s[j]);
        }
    SplineMap2D* lat = SplineMap2D_New(fz, 3, a, 4, fy, 0, 0);
    SplineMap2D* lon = SplineMap2D_New(fz, 3, s, 4, fx, 0, 0);
    ASSERT_TRUE(lat && lon);
    write("spline.bin",
          tableFile<SplineMap2D>(2, {nullptr, lat, lon, lon, lat}, SplineMap2D_WriteBin));
    InstPtr rt = make(keys({{"BinFName", "spline.bin"}, {"TurnSlip.MzMax", ""}}));
    ASSERT_TRUE(rt);
    EXPECT_EQ(rt->Tab.Format, 2);
    EXPECT_EQ(rt->Alpha0, 0);
    tTireIF IF = rolling(3000, 20, 0.05, 0);
    calc(rt.get(), IF, 0);
    EXPECT_NEAR(IF.Frc_W[0], SplineMap2D_Eval(lon, 3000, 0.05), 1e-3);
    IF = rolling(3000, 20, 0, -0.05);
    calc(rt.get(), IF, 0);
    /* the slip angle's sign picks the branch: -sin(beta) T1(Fz, -|phi|) */
    EXPECT_NEAR(IF.Frc_W[1], -0.9 * SplineMap2D_Eval(lat, 3000, -0.05), 1e-2);
    SplineMap2D_Delete(lat);
    SplineMap2D_Delete(lon);
}

/* Through the class: the kind is registered as version 3 and a tire of it is made and freed. */
TEST_F(RTTire, MadeByTheTireClass)
{
    const tModelClassDescr* d = Model_Lookup(ModelClass_Tire, "RTTire");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Version, 3);
    EXPECT_EQ(Model_SlotInt(d, TIRE_SLOT_OWNROADCONTACT), 0);
    write("rttire_le.bin", readFixture("rttire_le.bin"));
    std::string text;
    for (const auto& [key, value] : keys())
        text += key + " = " + value + "\n";
    std::ofstream(dir + "/Tire") << "#QUORVANT1 - Do not remove this line!\n" << text;
    tTire tire{};
    ASSERT_EQ(Tire_New(&tire, (dir + "/Tire").c_str(), 2, 1, 1), 0);
    auto* rt = static_cast<tTireRTTire*>(static_cast<tTireCommon*>(tire.instance));
    EXPECT_EQ(rt->BinFName, dir + "/rttire_le.bin");
    EXPECT_NE(rt->StandStill, nullptr);
    EXPECT_NE(rt->RoadHandle, nullptr);
    Tire_Delete(&tire);
    Tire_SetInstance(2, 1, nullptr);
}

} // namespace
