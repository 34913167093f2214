/* The free-space sensor on hand-placed traffic: segment correction, occlusion behind a truck's
 * side, the face limit, aperture limits with and without FSpace Plus, the model-check start,
 * segments against the geometry oracle (oracle_fspace.py), and FSpace Plus on the GPU link's
 * test double: record layouts, routing by index, corrupted blocks, job latencies, message 44. */
#include "sensors/FSpaceSensor.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "sensors/fspaceInt.h"
#include "sensors/testing/GPUSensorDouble.h"
#include "records/EnvRecord.h"
#include "sensors/tests/sensorTrafficTestUtil.h"
#include "traffic/Contour.h"
#include "traffic/Traffic.h"
#include "vehicle/BodyFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<uint8_t>> fsMsgs;
std::vector<int> fsErrClasses;
tBodyFrame fsFr1;

class FSpaceSensorTest : public ::testing::Test {
protected:
    tInfo* vhcl = nullptr;
    int offset0 = 0;
    void SetUp() override
    {
        Log_Reset();
        DDict_Init();
        SimCore.VehicleInf = vhcl = InfoCreate();
        SimCore.CycPerSec = 1000;
        SimCore.Time = 0;
        SimCore.TestRun.GPUSensorAllowed = 0;
        AppStartInfo.ModelCheck = 0;
        ASSERT_EQ(BodyFrame_Init(), 0);
        fsFr1 = tBodyFrame{};
        ASSERT_NE(BodyFrame_Register("Vehicle_Fr1A", &fsFr1), nullptr);
        fsFr1.Tr2Fr0[0] = fsFr1.Tr2Fr0[4] = fsFr1.Tr2Fr0[8] = 1;
        ASSERT_EQ(Traffic_Init(), 0);
        Traffic.nObjs = 0;
        offset0 = ObjId_Offset[3];
        ObjId_Offset[3] = 16000000;
        ASSERT_EQ(FSpaceSensor_Init(), 0);
        GPUSensorDouble_Reset(0);
        fspace::SendClientData = [](int, double) { return 1; };
        fsMsgs.clear();
        fsErrClasses.clear();
        ErrClass_SetActionHook([](int ec, int) { fsErrClasses.push_back(ec); });
        Anim_InvalidateMsgs();
        Anim_SetSendHook([](int, const void* data, int size) {
            const auto* p = static_cast<const uint8_t*>(data);
            fsMsgs.emplace_back(p, p + size);
        });
        SimCore.State = SCState_Idle;
    }
    void TearDown() override
    {
        SimCore.State = SCState_Idle;
        FSpaceSensor_Cleanup();
        sensortest::freeTrafficObjects();
        ObjId_Offset[3] = offset0;
        ErrClass_SetActionHook(nullptr);
        Anim_SetSendHook(nullptr);
        Anim_InvalidateMsgs();
        BodyFrame_Cleanup();
        InfoDestroy(vhcl);
        SimCore.VehicleInf = nullptr;
        SimCore.TestRun.GPUSensorAllowed = 0;
        AppStartInfo.ModelCheck = 0;
        DDict_Cleanup();
    }
    void set(const std::string& k, const std::string& v) { InfoSetString(vhcl, k.c_str(), v.c_str()); }
    /* Sensor i "FS<i>" at the frame origin looking along x. */
    void sensor(int i = 0, const std::string& alpha = "60", const std::string& nHor = "6")
    {
        const std::string p = "Sensor.FSpace." + std::to_string(i);
        set("Sensor.FSpace.N", std::to_string(i + 1));
        set(p + ".name", "FS" + std::to_string(i));
        set(p + ".pos", "0 0 0");
        set(p + ".rot", "0 0 0");
        set(p + ".range", "100");
        set(p + ".alpha", alpha);
        set(p + ".theta", "20");
        set(p + ".nHorSegm", nHor);
        set(p + ".nCycleOffset", "0");
    }
    void plus(int i, const std::string& addQuants)
    {
        const std::string p = "Sensor.FSpace." + std::to_string(i);
        SimCore.TestRun.GPUSensorAllowed = 1;
        set(p + ".Plus.Active", "1");
        set(p + ".Plus.AddQuants", addQuants);
        set("Sensor.FSpace.Plus.Latency", "0.5 1");
        set("Sensor.FSpace.Plus.Quantities", "1");
        set("Sensor.FSpace.Plus.CycleOffsetIgnore", "0");
    }
    /* A box of length l, width w, height h with its rear end's centre at (x, y, 0), along x. */
    tTrafficObj* box(int i, double x, double y, double l, double w, double h)
    {
        return sensortest::putBox(i, x, y, l, w, h);
    }
    void cycles(int n)
    {
        SimCore.State = SCState_Simulate;
        for (int i = 0; i < n; i++) {
            SimCore.CycleNo++;
            fsFr1.CycleNo = -1;
            FSpaceSensor_Calc();
            SimCore.Time += 0.001;
        }
    }
    std::string log() const { return Log_MemoryText(); }
    bool logHas(const std::string& s) const { return log().find(s) != std::string::npos; }
};

TEST_F(FSpaceSensorTest, SegmentsCorrectedAndAperturesLimited)
{
    sensor(0, "120", "20");
    set("Sensor.FSpace.0.alpha_sgm", "5");
    ASSERT_EQ(FSpaceSensor_New(), 0);
    EXPECT_EQ(FSpaceSensor[0].nHorSegm, 24);
    EXPECT_EQ(FSpaceSensor[0].nSegm, 24);
    EXPECT_TRUE(logHas("Vehicle FSpaceSensor 0: maximum horizontal segment angle is set to 5, number of horizontal segments corrected to 24"))
        << log();
    /* the viewer message: header, one 44-byte entry, the name */
    ASSERT_EQ(fsMsgs.size(), 1u);
    EXPECT_EQ(fsMsgs[0][1], 27);
    EXPECT_EQ(fsMsgs[0][3], 1);
    EXPECT_EQ(fsMsgs[0].size(), 4u + 44 + 4);
    EXPECT_EQ((fsMsgs[0][4] << 8) | fsMsgs[0][5], 24);

    const struct { const char* alpha; bool withPlus; int result; double half; const char* msg; } rows[] = {
        {"200", false, 0, 1.57079628, "Vehicle FSpaceSensor 0: max. horizontal field of view is 180deg. Value is limited to 180deg"},
        {"200", true, 0, 200 * 0.008726646, nullptr},
        {"300", true, 0, 2.35619442, "Vehicle FSpaceSensor 0: max. horizontal field of view for FSpace Sensor+ is 270deg. Value is limited to 270deg"},
        {"0", false, -1, 0, "Vehicle FSpaceSensor 0: horizontal field of view must have a positive non-zero value"},
    };
    for (const auto& r : rows) {
        Log_Reset();
        GPUSensorDouble_Reset(1);
        InfoDestroy(vhcl);
        SimCore.VehicleInf = vhcl = InfoCreate();
        SimCore.TestRun.GPUSensorAllowed = 0;
        sensor(0, r.alpha, "6");
        if (r.withPlus)
            plus(0, "");
        ASSERT_EQ(FSpaceSensor_New(), r.result) << r.alpha;
        if (r.msg) {
            EXPECT_TRUE(logHas(r.msg)) << log();
        }
        if (r.result == 0) {
            EXPECT_NEAR(FSpaceSensor[0].alpha, r.half, 1e-12) << r.alpha;
            EXPECT_EQ(FSpaceSensor[0].PlusActive, r.withPlus ? 1 : 0);
        } else {
            EXPECT_EQ(FSpaceSensorCount, 0);
        }
    }
}

/* Segment counts that would overflow the view's tables are refused with the bound. */
TEST_F(FSpaceSensorTest, SegmentCountsBeyondTheirBoundsAreRefused)
{
    for (const auto& [hor, ver] : {std::pair{"2000000000", "1"}, {"1000", "2000"}, {"6", "10001"}}) {
        SCOPED_TRACE(std::string(hor) + " x " + ver);
        Log_Reset();
        InfoDestroy(vhcl);
        SimCore.VehicleInf = vhcl = InfoCreate();
        sensor(0, "60", hor);
        set("Sensor.FSpace.0.nVerSegm", ver);
        EXPECT_EQ(FSpaceSensor_New(), -1);
        EXPECT_TRUE(logHas(std::string("Vehicle FSpaceSensor 0: nHorSegm x nVerSegm = ") + hor + " x " + ver +
                           " exceeds the limit of 10000 segments a side and 1000000 in all"))
            << log();
        EXPECT_EQ(FSpaceSensorCount, 0);
    }
}

TEST_F(FSpaceSensorTest, ModelCheckAndMissingGPUInstanceMakeNoSensor)
{
    sensor();
    AppStartInfo.ModelCheck = 1;
    EXPECT_EQ(FSpaceSensor_New(), 0);
    EXPECT_EQ(FSpaceSensorCount, 0);
    EXPECT_TRUE(fsMsgs.empty());
    AppStartInfo.ModelCheck = 0;

    const struct { const char* latency; const char* msg; } lats[] = {
        {"-0.5 1", "Vehicle FSpaceSensor 0: Latency must have a positive non-zero value"},
        {"0.5", "Vehicle FSpaceSensor 0: 'Sensor.FSpace.Plus.Latency' needs two values"},
    };
    for (const auto& l : lats) {
        Log_Reset();
        GPUSensorDouble_Reset(1);
        plus(0, "");
        set("Sensor.FSpace.Plus.Latency", l.latency);
        EXPECT_EQ(FSpaceSensor_New(), -1) << l.latency;
        EXPECT_TRUE(logHas(l.msg)) << log();
        EXPECT_EQ(FSpaceSensorCount, 0);
    }

    Log_Reset();
    plus(0, "");
    GPUSensorDouble_Reset(0);   /* no instance free */
    EXPECT_EQ(FSpaceSensor_New(), -1);
    EXPECT_TRUE(logHas("Vehicle FSpaceSensor 0 Plus: Not enough free GPUSensors available")) << log();
    EXPECT_EQ(FSpaceSensorCount, 0);
}

TEST_F(FSpaceSensorTest, TruckSideHidesWhatLiesBehind)
{
    /* 6 segments of 10 degrees over +-30 (column 0 leftmost); the truck stands across the view,
     * its 12 m side facing the sensor at x 20 from y 2 to 14: angles 5.7 to 35 degrees, the
     * segments 0, 1 and part of 2 */
    sensor(0, "60", "6");
    set("Sensor.FSpace.0.pos", "0 0 0.5");
    set("Sensor.FSpace.0.theta", "10");
    box(0, 20, 8, 1, 12, 3);
    box(1, 40, 8, 1, 1, 1);           /* small box wholly behind the side */
    ASSERT_EQ(FSpaceSensor_New(), 0);
    cycles(1);
    const int hidden[6] = {16000000, 16000000, 16000000, -1, -1, -1};
    for (int j = 0; j < 6; j++)
        EXPECT_EQ(FSpaceSensor[0].segm[j].ObjId, hidden[j]) << j;

    /* a wide box from y -2 to 6: its left part lies behind the side, its right part in segment 3 */
    box(1, 40, 2, 1, 8, 1);
    cycles(1);
    const int half[6] = {16000000, 16000000, 16000000, 16000001, -1, -1};
    for (int j = 0; j < 6; j++) {
        const tFSpaceSegm& sg = FSpaceSensor[0].segm[j];
        EXPECT_EQ(sg.ObjId, half[j]) << j;
        if (sg.ObjId == -1) {
            EXPECT_EQ(sg.ds, 0) << j;
        }
    }
    EXPECT_NEAR(FSpaceSensor[0].segm[3].ds, std::hypot(40.0, 0.0), 0.5);
}

TEST_F(FSpaceSensorTest, FaceLimitLogsAndStops)
{
    /* 10 objects of 360 plates each facing the sensor: 3600 faces turned toward it */
    sensor(0, "60", "6");
    Traffic.nObjs = 10;
    for (int i = 0; i < 10; i++) {
        tTrafficObj* t = Traffic_GetByIdx(i);
        ASSERT_NE(t, nullptr);
        t->ObjId = 16000000 + i;
        t->State = 1;
        t->DetectMask = TRAFFIC_DETECT_SENSORS;
        t->t[0] = 20 + i;
        t->Envelope.nFaces = 360;
        t->Envelope.Radius = 10;
        t->EnvGlobal = Contour_NewFaces(360);
        for (int k = 0; k < 360; k++) {
            tContourFace& f = t->EnvGlobal[k];
            const double x = 20 + i + 0.002 * k, y0 = -1;
            const double p[3] = {x, y0, 0}, u[3] = {0, 1, 0}, v[3] = {0, 0, -1}, n[3] = {-1, 0, 0};
            std::memcpy(f.p, p, sizeof p);
            std::memcpy(f.u, u, sizeof u);
            std::memcpy(f.v, v, sizeof v);
            std::memcpy(f.n, n, sizeof n);
            f.Len = 2;
            f.HalfExt = 1;
            const double ep[3] = {x, y0 + 2, -1}, sp[3] = {x, y0, -1}, sm[3] = {x, y0, 1}, em[3] = {x, y0 + 2, 1};
            std::memcpy(f.CornerEndP, ep, sizeof ep);
            std::memcpy(f.CornerStartP, sp, sizeof sp);
            std::memcpy(f.CornerStartM, sm, sizeof sm);
            std::memcpy(f.CornerEndM, em, sizeof em);
        }
    }
    ASSERT_EQ(FSpaceSensor_New(), 0);
    cycles(1);
    EXPECT_TRUE(logHas("FSpaceSensor 0: memory limit for traffic areas reached. Some areas could be ignored.\n")) << log();
    EXPECT_EQ(FSpaceSensor_GetPrivByIdx(0)->nObsAreas, FSPACE_MAX_FACES);
    /* the nearest plate of the first object is what the middle segments see */
    EXPECT_EQ(FSpaceSensor[0].segm[2].ObjId, 16000000);
    EXPECT_NEAR(FSpaceSensor[0].segm[2].ds, 20, 0.2);
}

/* The segments of the geometry oracle: nearest visible point, distance, angles, range rate. */
TEST_F(FSpaceSensorTest, SegmentsMatchGeometryOracle)
{
    std::ifstream in(KS_TEST_DATA_DIR "/fspace_segments.txt");
    ASSERT_TRUE(in) << "fixture missing";
    std::string line;
    int nCases = 0, nSegs = 0;
    struct Seg { int idx, obj; double ds, alpha, theta, dv, q[3]; };
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag != "case")
            continue;
        double a, c, range, pos[3], G[9], vs[3], ws[3];
        int nHor, nVer;
        s >> a >> c >> nHor >> nVer >> range;
        for (double& x : pos) s >> x;
        for (double& x : G) s >> x;
        for (double& x : vs) s >> x;
        for (double& x : ws) s >> x;
        std::vector<Seg> segs;
        int nObj = 0;
        FSpaceSensor_Cleanup();
        for (int k = 0; k < Traffic.nObjs; k++) {
            tTrafficObj* t = Traffic_GetByIdx(k);
            Contour_FreeFaces(t->EnvGlobal);
            t->EnvGlobal = nullptr;
            Contour_Free(&t->Envelope);
        }
        Traffic.nObjs = 0;
        ASSERT_EQ(FSpaceSensor_Init(), 0);
        while (std::getline(in, line) && line != "end") {
            std::istringstream r(line);
            r >> tag;
            if (tag == "obj") {
                Traffic.nObjs = ++nObj;
                tTrafficObj* t = Traffic_GetByIdx(nObj - 1);
                r >> t->ObjId;
                for (double& x : t->t) r >> x;
                for (double& x : t->v_0) r >> x;
                for (double& x : t->omega_0) r >> x;
                r >> t->Envelope.Radius;
                t->State = 1;
                t->DetectMask = TRAFFIC_DETECT_SENSORS;
                t->Envelope.nFaces = 6;
                t->EnvGlobal = Contour_NewFaces(6);
                t->Envelope.nFaces = 0;
            } else if (tag == "face") {
                tTrafficObj* t = Traffic_GetByIdx(nObj - 1);
                tContourFace& f = t->EnvGlobal[t->Envelope.nFaces++];
                for (double& x : f.p) r >> x;
                for (double& x : f.u) r >> x;
                for (double& x : f.v) r >> x;
                r >> f.Len >> f.HalfExt;
                f.n[0] = f.u[1] * f.v[2] - f.u[2] * f.v[1];
                f.n[1] = f.u[2] * f.v[0] - f.u[0] * f.v[2];
                f.n[2] = f.u[0] * f.v[1] - f.u[1] * f.v[0];
                for (int k = 0; k < 3; k++) {
                    const double e = f.p[k] + f.Len * f.u[k];
                    f.CornerEndP[k] = e + f.HalfExt * f.v[k];
                    f.CornerStartP[k] = f.p[k] + f.HalfExt * f.v[k];
                    f.CornerStartM[k] = f.p[k] - f.HalfExt * f.v[k];
                    f.CornerEndM[k] = e - f.HalfExt * f.v[k];
                }
            } else if (tag == "seg") {
                Seg g{};
                r >> g.idx >> g.obj >> g.ds >> g.alpha >> g.theta >> g.dv >> g.q[0] >> g.q[1] >> g.q[2];
                segs.push_back(g);
            }
        }
        InfoDestroy(vhcl);
        SimCore.VehicleInf = vhcl = InfoCreate();
        sensor(0, std::to_string(0), std::to_string(nHor));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", a / 0.008726646);
        set("Sensor.FSpace.0.alpha", buf);
        std::snprintf(buf, sizeof buf, "%.17g", c / 0.008726646);
        set("Sensor.FSpace.0.theta", buf);
        std::snprintf(buf, sizeof buf, "%.17g", range);
        set("Sensor.FSpace.0.range", buf);
        set("Sensor.FSpace.0.nVerSegm", std::to_string(nVer));
        set("Sensor.FSpace.0.alpha_sgm", "179");
        ASSERT_EQ(FSpaceSensor_New(), 0);
        ASSERT_EQ(FSpaceSensor[0].nSegm, nHor * nVer);
        std::memcpy(fsFr1.Tr2Fr0, G, sizeof G);
        std::memcpy(fsFr1.t_0, pos, sizeof pos);
        std::memcpy(fsFr1.v_0, vs, sizeof vs);
        std::memcpy(fsFr1.omega_0, ws, sizeof ws);
        cycles(1);
        std::vector<int> want(nHor * nVer, -1);
        for (const Seg& g : segs) {
            want[g.idx] = g.obj;
            const tFSpaceSegm& o = FSpaceSensor[0].segm[g.idx];
            ASSERT_EQ(o.ObjId, g.obj) << "case " << nCases << " segment " << g.idx;
            EXPECT_NEAR(o.ds, g.ds, 1e-9) << "case " << nCases << " segment " << g.idx;
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(o.point[k], g.q[k], 1e-9);
            EXPECT_NEAR(o.alpha, g.alpha, 1e-9);
            EXPECT_NEAR(o.theta, g.theta, 1e-9);
            EXPECT_NEAR(o.dv, g.dv, 1e-8);
            nSegs++;
        }
        for (int j = 0; j < nHor * nVer; j++)
            if (want[j] == -1) {
                EXPECT_EQ(FSpaceSensor[0].segm[j].ObjId, -1) << "case " << nCases << " segment " << j;
            }
        nCases++;
    }
    EXPECT_EQ(nCases, 40);
    EXPECT_GT(nSegs, 100);
}

std::vector<unsigned char> block(int idx, double stamp, int nSegm, const std::vector<std::vector<float>>& fields,
                                 const std::vector<std::vector<int32_t>>& ints = {})
{
    std::vector<unsigned char> b(11, 0);
    b[2] = static_cast<unsigned char>(idx);
    std::memcpy(&b[3], &stamp, 8);
    for (int j = 0; j < nSegm; j++) {
        auto put = [&](const void* p) {
            const auto* c = static_cast<const unsigned char*>(p);
            b.insert(b.end(), c, c + 4);
        };
        put(&fields[0][j]);
        for (const auto& col : ints)
            put(&col[j]);
        for (size_t f = 1; f < fields.size(); f++)
            put(&fields[f][j]);
    }
    return b;
}

TEST_F(FSpaceSensorTest, PlusRecordLayoutsAndRouting)
{
    GPUSensorDouble_Reset(1);
    sensor(0, "60", "3");
    plus(0, "RadialVel");
    sensor(1, "60", "2");
    plus(1, "ObjectId MaterialId CosIncid");
    tTrafficObj* t = box(0, 30, 0, 4, 2, 1.5);
    t->v_0[0] = 5;
    ASSERT_EQ(FSpaceSensor_New(), 0);
    tGPUSensor* g = GPUSensorDouble_Get(0);
    EXPECT_EQ(FSpaceSensor_GetPrivByIdx(0)->resultSize, 3 * 8 + 11);
    EXPECT_EQ(FSpaceSensor_GetPrivByIdx(1)->resultSize, 2 * 16 + 11);
    EXPECT_EQ(g->resultSize, size_t(3 * 8 + 11 + 2 * 16 + 11));
    EXPECT_EQ(g->dataSize, size_t(2 * 16 + 11));
    EXPECT_NE(DDictFind("Sensor.FSpace.FS0.Segm.0.dv"), nullptr);
    EXPECT_EQ(DDictFind("Sensor.FSpace.FS0.Segm.0.ObjId"), nullptr);
    EXPECT_NE(DDictFind("Sensor.FSpace.FS1.Segm.1.CosIncid"), nullptr);

    cycles(1);                        /* the pose of the update that started the job */
    /* sensor 1's block first: routing goes by the index in each block */
    std::vector<unsigned char> buf = block(1, 2.5, 2, {{11, 12}, {0.25f, 0.5f}}, {{16000000, -1}, {7, 8}});
    const std::vector<unsigned char> b0 = block(0, 2.0, 3, {{30, 31, 32}}, {{-1, 16000000, -1}});
    buf.insert(buf.end(), b0.begin(), b0.end());
    GPUSensorDouble_SetResult(g, buf);
    ASSERT_EQ(FSpaceSensor_Result(g), 0);
    EXPECT_EQ(g->nDone, 1);
    const tFSpaceSensor& s0 = FSpaceSensor[0];
    const tFSpaceSensor& s1 = FSpaceSensor[1];
    EXPECT_EQ(s0.TimeStamp, 2.0);
    EXPECT_EQ(s1.TimeStamp, 2.5);
    EXPECT_EQ(s0.segm[1].ds, 31);
    EXPECT_EQ(s0.segm[1].ObjId, 16000000);
    EXPECT_EQ(s1.segm[0].ObjId, 16000000);
    EXPECT_EQ(s1.segm[0].MatId, 7);
    EXPECT_EQ(s1.segm[1].MatId, 8);
    EXPECT_FLOAT_EQ(s1.segm[1].CosIncid, 0.5);
    EXPECT_EQ(s1.segm[1].ds, 12);
    /* the middle segment looks straight ahead: the object's 5 m/s along x is its range rate */
    EXPECT_NEAR(s0.segm[1].alpha, 0, 1e-12);
    EXPECT_NEAR(s0.segm[1].dv, 5, 1e-9);
    EXPECT_NEAR(s0.segm[1].point[0], 31, 1e-9);
    EXPECT_NEAR(s0.segm[0].dv, 0, 1e-12);   /* no object: the sensor stands still */
}

TEST_F(FSpaceSensorTest, PlusCorruptedBlocks)
{
    GPUSensorDouble_Reset(2);
    for (int i = 0; i < 5; i++) {
        sensor(i, "60", "2");
        plus(i, "");
    }
    ASSERT_EQ(FSpaceSensor_New(), 0);
    tGPUSensor* g = GPUSensorDouble_Get(0);
    const struct { const char* what; std::vector<unsigned char> bytes; } rows[] = {
        {"index 5 of 5 sensors", block(5, 1, 2, {{1, 2}})},
        {"block cut short", [] { auto b = block(0, 1, 2, {{1, 2}}); b.pop_back(); return b; }()},
        {"header cut short", std::vector<unsigned char>(7, 0)},
    };
    for (const auto& r : rows) {
        Log_Reset();
        fsErrClasses.clear();
        GPUSensorDouble_SetResult(g, r.bytes);
        EXPECT_EQ(FSpaceSensor_Result(g), -1) << r.what;
        EXPECT_TRUE(logHas("FSpaceSensor: Result msg corrupted.")) << r.what << log();
        ASSERT_EQ(fsErrClasses.size(), 1u) << r.what;
        EXPECT_EQ(fsErrClasses[0], EC_GPUSensor);
    }
    EXPECT_EQ(g->nDone, 0);

    /* a valid index of a sensor this instance does not serve would overwrite that sensor's
     * outputs with another sensor's sizes: corrupted as well */
    FSpaceSensor_GetPrivByIdx(4)->gpu = GPUSensorDouble_Get(1);
    FSpaceSensor[3].PlusActive = 0;
    for (int idx : {3, 4}) {
        Log_Reset();
        GPUSensorDouble_SetResult(g, block(idx, 9, 2, {{7, 7}}));
        EXPECT_EQ(FSpaceSensor_Result(g), -1) << idx;
        EXPECT_TRUE(logHas("FSpaceSensor: Result msg corrupted.")) << log();
        EXPECT_NE(FSpaceSensor[idx].TimeStamp, 9);
        EXPECT_NE(FSpaceSensor[idx].segm[0].ds, 7);
    }
}

TEST_F(FSpaceSensorTest, PlusJobsAndDescription)
{
    GPUSensorDouble_Reset(1);
    sensor(0, "60", "4");
    set("Sensor.FSpace.0.UpdRate", "100");   /* nCycle 10 */
    plus(0, "ObjectId");
    set("Sensor.FSpace.0.Plus.range_min", "0.5");
    sensor(1, "60", "2");
    set("Sensor.FSpace.1.UpdRate", "100");   /* in step with sensor 0, which starts the job */
    plus(1, "MaterialId");
    ASSERT_EQ(FSpaceSensor_New(), 0);
    EXPECT_EQ(FSpaceSensor_GetPrivByIdx(0)->nCycle, 10);
    ASSERT_FALSE(fsMsgs.empty());
    const std::vector<uint8_t>* m44 = nullptr;
    for (const auto& m : fsMsgs)
        if (m.size() >= 2 && m[1] == 44)
            m44 = &m;
    ASSERT_NE(m44, nullptr);
    ASSERT_EQ(m44->size(), 16u * 2 + 8);
    EXPECT_EQ((*m44)[3], 2);
    EXPECT_EQ((*m44)[4], 1);          /* PlusQuantities of the first */
    const uint8_t* e0 = m44->data() + 8;
    float rmin;
    const uint32_t u = uint32_t(e0[0]) << 24 | uint32_t(e0[1]) << 16 | uint32_t(e0[2]) << 8 | e0[3];
    std::memcpy(&rmin, &u, 4);
    EXPECT_FLOAT_EQ(rmin, 0.5f);
    EXPECT_EQ(e0[8] << 8 | e0[9], 6);   /* nSegmResVer default */
    EXPECT_EQ(e0[12], 1);             /* ObjectId */
    EXPECT_EQ(e0[14], 0);             /* sensor index */
    EXPECT_EQ(e0[16 + 11], 1);        /* second: MaterialId */
    EXPECT_EQ(e0[16 + 14], 1);

    tGPUSensor* g = GPUSensorDouble_Get(0);
    g->state = GPUSensorState_Ready;
    cycles(1);                        /* time 0: no job yet */
    EXPECT_EQ(g->nJobs, 0);
    cycles(10);
    ASSERT_GE(g->nJobs, 1);
    EXPECT_EQ(g->lastUpd, 5);
    EXPECT_EQ(g->lastRes, 10);

    /* a lost connection disables the instance and starts no job */
    g->state = GPUSensorState_Ready;
    const int jobs = g->nJobs;
    fspace::SendClientData = [](int, double) { return -27; };
    cycles(10);
    EXPECT_EQ(g->nDisabled, 1);
    EXPECT_EQ(g->nJobs, jobs);
    EXPECT_EQ(g->lastDisableText.rfind("Connection problem: ", 0), 0u) << g->lastDisableText;
}

} // namespace
