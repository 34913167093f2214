/* The McPhersonExtend multibody axle on its frame: registration, the centres of mass and the
 * bar halves from the keys, the bar pivot's key, the generalised carrier, the animation
 * message, quantities beside a McPherson axle, the demo axle's maps and compliance, the start
 * condition's iteration lines, and a zero pivot reported in the step it occurs in. */
#include "vehicle/mbs_susp/SuspMBSFrame.h"
#include "vehicle/mbs_susp/SuspMBS_McPherson.h"
#include "vehicle/mbs_susp/SuspMBS_McPhersonExtend.h"
#include "AxleEnv.h"

#include "comm/AnimPublish.h"
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "numerics/MassBody.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kDemoDir = std::string(KS_TEST_DATA_DIR) + "/demo_axles_2m/";
const std::string kMpxDemo = kDemoDir + "DemoMcPhersonExtF";
const std::string kMcPhCheck = std::string(KS_TEST_DATA_DIR) + "/../../mbs_susp/tests/data/mcpherson_check.txt";
constexpr int NQ = SUSP_MCPHEXT_NQ;

/* DemoCar's front wheels, carriers and tires. */
struct MpxEnv {
    tMassBody wheel[2] {}, carrier[2] {};
    tInfo* tire = nullptr;
    tSuspKnCCfg cfg {};
    explicit MpxEnv(int suspNo = 0)
    {
        for (int s = 0; s < 2; s++) {
            wheel[s].mass = 20;
            wheel[s].I[0][0] = 0.4, wheel[s].I[1][1] = 1.0, wheel[s].I[2][2] = 0.4;
            wheel[s].pos[0] = 1.9, wheel[s].pos[1] = s ? -1.0 : 1.0, wheel[s].pos[2] = 0.298;
            carrier[s] = wheel[s];
            carrier[s].I[0][0] = 0.716, carrier[s].I[1][1] = 0.514, carrier[s].I[2][2] = 0.314;
        }
        tire = InfoCreate();
        InfoSetString(tire, "NomRadius", "0.3135");
        InfoSetString(tire, "RimRadius", "0.2032");
        InfoSetString(tire, "Radial.Stiffness", "210000");
        cfg.SuspNo = suspNo;
        cfg.WheelBdy = &wheel[0], cfg.WheelBdyOpp = &wheel[1];
        cfg.WCBdy = &carrier[0], cfg.WCBdyOpp = &carrier[1];
        cfg.TireInf = cfg.TireInfOpp = tire;
    }
    ~MpxEnv() { InfoDestroy(tire); }
};

tInfo* readFile(const std::string& path)
{
    tInfo* inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    InfoRead(&msgs, inf, path.c_str());
    return inf;
}

void clearIF(tSuspKnCIF* r) { std::memset(r, 0, sizeof *r); }

using Keys = std::vector<std::pair<const char*, const char*>>;

/* The demo axle on small grids with changed (nullptr: removed) keys. */
tInfo* smallKeys(const Keys& keys, const std::string& file = kMpxDemo)
{
    tInfo* inf = readFile(file);
    InfoSetString(inf, "Cfg.nSteps_qComp", "3");
    InfoSetString(inf, "Cfg.nSteps_qSteer", "3");
    InfoSetString(inf, "Cfg.nSteps_Frc", "3");
    /* a grid of three: the step to the steering's end from the centre stays within reach */
    if (file == kMpxDemo)
        InfoSetString(inf, "Cfg.qSteer_max", "0.03");
    for (const auto& k : keys) {
        if (k.second == nullptr)
            InfoRemoveKey(inf, k.first);
        else
            InfoSetString(inf, k.first, k.second);
    }
    return inf;
}

void* smallAxle(MpxEnv& env, const Keys& keys)
{
    tInfo* inf = smallKeys(keys);
    void* p = SuspKnC_McPhersonExtend_New(inf, &env.cfg, nullptr, nullptr);
    InfoDestroy(inf);
    return p;
}

/* The demo axle with the default grids, once for the suite. */
class MpxDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SimCore.DeltaT = 0.001;
        SimCore.State = SCState_Idle;
        env = new MpxEnv();
        inf = readFile(kMpxDemo);
        inst = SuspKnC_McPhersonExtend_New(inf, &env->cfg, nullptr, nullptr);
    }
    static void TearDownTestSuite()
    {
        SuspKnC_McPhersonExtend_Delete(inst);
        InfoDestroy(inf);
        delete env;
    }
    static MpxEnv* env;
    static tInfo* inf;
    static void* inst;
    tSuspMBSFrame* fr() { return SuspMBS_InstFrame(inst); }
    tSuspMBS_McPhersonExtend* rec() { return SuspKnC_McPhersonExtend_Model(inst); }
    void evalMap(int side, double q, double s, double* v, double* d1, double* d2)
    {
        SuspMBS_EvalMap2D(fr()->KinMap[side], q, s, v, d1, d2);
    }
    void zeroState()
    {
        for (int i = 0; i < NQ; i++)
            *fr()->qRef[i] = *fr()->qpRef[i] = 0.0;
    }
};
MpxEnv* MpxDemo::env = nullptr;
tInfo* MpxDemo::inf = nullptr;
void* MpxDemo::inst = nullptr;

TEST(MpxKeys, RegistrationSlots)
{
    Model_Init();
    SuspKnC_RegisterAll();
    susp_test::expectKindSlots("McPhersonExtend");
    Model_Cleanup();
}

TEST(MpxKeys, CentresOfMassFromTheMountsAndBarHalves)
{
    SimCore.DeltaT = 0.001;
    MpxEnv env;
    Keys keys;
    std::vector<std::string> own;   /* the key texts live while New reads them */
    const struct { const char* name; double x, y, z; } pts[] = {
        {"Subframe.BushFL2Vhcl", 0.3, 0.5, 0.2}, {"Subframe.BushFR2Vhcl", 0.3, -0.5, 0.2},
        {"Subframe.BushRL2Vhcl", -0.3, 0.5, 0.2}, {"Subframe.BushRR2Vhcl", -0.3, -0.5, 0.2},
        {"Subframe.BushL2StrBox", 0.1, 0.3, 0.25}, {"Subframe.BushR2StrBox", 0.1, -0.3, 0.25}};
    for (const auto& p : pts) {
        const double off[3][3] = {{0, 0, 0}, {0.1, 0, 0}, {0, 0.1, 0}};
        const char* suffix[3] = {".pos", ".pntaxis", ".pntplane"};
        for (int k = 0; k < 3; k++) {
            char v[96];
            std::snprintf(v, sizeof v, "%g %g %g", p.x + off[k][0], p.y + off[k][1], p.z + off[k][2]);
            own.push_back(std::string(p.name) + suffix[k]);
            own.push_back(v);
        }
    }
    own.push_back("StabiBar.I"), own.push_back("0.2 0.01 0.3 0.003 0.004 0.005");
    /* mounts far from the axle: the compliance sweeps in smaller load steps */
    own.push_back("Cfg.Frc_max"), own.push_back("1000");
    own.push_back("Cfg.Trq_max"), own.push_back("300");
    for (size_t i = 0; i < own.size(); i += 2)
        keys.push_back({own[i].c_str(), own[i + 1].c_str()});
    void* p = smallAxle(env, keys);
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    const tSuspMBS_McPhersonExtend* m = SuspKnC_McPhersonExtend_Model(p);
    const double sub[3] = {0, 0, 0.2}, box[3] = {0.1, 0, 0.25};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(m->Vhcl2Sub[k], sub[k], 1e-15) << k;
        EXPECT_NEAR(m->Subframe.pos[k], sub[k], 1e-15) << k;
        EXPECT_NEAR(m->Vhcl2StrBox[k], box[k], 1e-15) << k;
    }
    /* 4 kg bar: 2 kg halves, the diagonal halved, the products as given */
    for (const tMassBody* b : {&m->StabiBarL, &m->StabiBarR}) {
        EXPECT_EQ(b->mass, 2.0);
        EXPECT_EQ(b->I[0][0], 0.1);
        EXPECT_EQ(b->I[1][1], 0.005);
        EXPECT_EQ(b->I[2][2], 0.15);
        EXPECT_EQ(b->I[1][2], 0.003);
        EXPECT_EQ(b->I[0][2], 0.004);
        EXPECT_EQ(b->I[0][1], 0.005);
    }
    SuspKnC_McPhersonExtend_Delete(p);
}

TEST(MpxKeys, BarPivotIsASubframeKey)
{
    SimCore.DeltaT = 0.001;
    MpxEnv env;
    LogCatcher log;
    void* p = smallAxle(env, {{"Vehicle.Joint2StBarL.pos", "2.15 0.55 0.2"},
                              {"Subframe.Joint2StBarL.pos", nullptr}});
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(log.has("Subframe.Joint2StBarL.pos")) << LogCatcher::text();
    SuspKnC_McPhersonExtend_Delete(p);
}

TEST(MpxKeys, GeneralisedCarrierAdvice)
{
    SimCore.DeltaT = 0.001;
    /* the subframe, box and rack take no part: the McPherson demo's strut geometry's advice */
    std::ifstream in(kMcPhCheck);
    std::string line, want;
    while (std::getline(in, line))
        if (line.rfind("gencarrier L ", 0) == 0)
            want = line.substr(13);
    std::istringstream words(want);
    double mass, ixx, iyy, izz;
    ASSERT_TRUE(words >> mass >> ixx >> iyy >> izz) << "run mcpherson_check.py";
    for (double extra : {0.0, 1.0}) {
        MpxEnv env;
        env.carrier[0].mass += extra;
        env.carrier[1].mass += extra;
        LogCatcher log;
        void* p = smallAxle(env, {});
        ASSERT_NE(p, nullptr) << LogCatcher::text();
        char msg[256];
        std::snprintf(msg, sizeof msg,
                      "McPhersonExtend MBS Model: Please adapt the mass/inertia of the front left "
                      "wheel carrier in the vehicle to: mass=%4.2f Ixx=%4.3f Iyy=%4.3f Izz=%4.3f",
                      mass, ixx, iyy, izz);
        EXPECT_EQ(log.has(msg), extra != 0.0) << msg << "\n" << LogCatcher::text();
        EXPECT_EQ(log.has("Please adapt"), extra != 0.0);
        SuspKnC_McPhersonExtend_Delete(p);
    }
}

TEST(MpxKeys, StartConditionLinesCarry39NumbersTheSweeps41)
{
    SimCore.DeltaT = 0.001;
    const int oldVerbose = SimCore.LogVerbose;
    SimCore.LogVerbose = 4;
    MpxEnv env;
    LogCatcher log;
    void* p = smallAxle(env, {});
    SimCore.LogVerbose = oldVerbose;
    ASSERT_NE(p, nullptr);
    std::istringstream lines(LogCatcher::text());
    std::vector<int> counts;
    for (std::string l; std::getline(lines, l);) {
        const size_t x = l.find("x:"), f = l.find("f:");
        if (x == std::string::npos || f == std::string::npos || f < x)
            continue;
        std::istringstream nums(l.substr(x + 2, f - x - 2));
        int n = 0;
        for (double v; nums >> v;)
            n++;
        counts.push_back(n);
    }
    ASSERT_GT(counts.size(), 2u);
    EXPECT_EQ(counts.front(), 39);
    EXPECT_EQ(counts.back(), 41);
    SuspKnC_McPhersonExtend_Delete(p);
}

TEST(MpxQuants, BesideAMcPhersonAxleAndTheKindsOwnAddedPair)
{
    SimCore.DeltaT = 0.001;
    tInfo* sim = InfoCreate();
    tInfo* const oldSim = SimParameters;
    SimParameters = sim;
    for (const char* words : {"McPherson", "McPhersonExtend"}) {
        DDict_Cleanup();   /* no quantities of a test before */
        DDict_Init();
        InfoSetString(sim, "DataDict.AddQuants", words);
        MpxEnv front(0), rear(2);
        tInfo* fInf = smallKeys({}, kDemoDir + "DemoMcPhersonF");
        tInfo* rInf = smallKeys({});
        LogCatcher log;
        void* f = SuspKnC_McPherson_New(fInf, &front.cfg, nullptr, nullptr);
        void* r = SuspKnC_McPhersonExtend_New(rInf, &rear.cfg, nullptr, nullptr);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(log.has("ERROR")) << LogCatcher::text();
        for (const char* q : {"McPherson.SuspF.WCL.tz", "McPherson.SuspR.WCL.tz",
                              "McPherson.SuspR.Subfrm.BushFL2Vhcl.Frc.x", "McPherson.SuspR.OSRate",
                              "McPherson.SuspR.Subfrm.r_zyx.x", "McPherson.SuspR.StrBox.tx",
                              "McPherson.SuspR.StrBox.r_zx.z", "McPherson.SuspR.StbLinkL.r_yx.y",
                              "McPherson.SuspR.WshbL.BushF2Sub.Frc.z",
                              "McPherson.SuspR.Subfrm.BushL2StrBox.Trq.x",
                              "McPherson.SuspR.PlungR.Frc2Wheel", "McPherson.SuspR.StabiBar.Trq_y"})
            EXPECT_NE(DDictFind(q), nullptr) << q;
        /* the optional pair follows each kind's own name */
        const bool ext = std::string(words) == "McPhersonExtend";
        EXPECT_EQ(DDictFind("McPherson.SuspR.tz_RefWheel2WishLowL") != nullptr, ext) << words;
        EXPECT_EQ(DDictFind("McPherson.SuspR.tz_RefWheel2WishLowR") != nullptr, ext) << words;
        EXPECT_EQ(DDictFind("McPherson.SuspF.tz_RefWheel2WishLowL") != nullptr, !ext) << words;
        SuspKnC_McPhersonExtend_Delete(r);
        SuspKnC_McPherson_Delete(f);
        InfoDestroy(rInf);
        InfoDestroy(fInf);
        DDict_Cleanup();
    }
    SimParameters = oldSim;
    InfoDestroy(sim);
}

TEST_F(MpxDemo, MapsAtTheCentreMirroredWithPositiveSteerSlopes)
{
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(fr()->Kind->nQ, NQ);
    EXPECT_EQ(fr()->Kind->nPre, 39);
    double v[2][32], d1[2][32], d2[2][32];
    evalMap(0, 0, 0, v[0], d1[0], d2[0]);
    evalMap(1, 0, 0, v[1], d1[1], d2[1]);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(v[0][k], 0.0, 1e-6) << k;
    EXPECT_NEAR(v[0][3], rec()->StaticCamberL, 1e-6);
    EXPECT_NEAR(v[0][5], rec()->StaticToeL, 1e-6);
    /* rack travel to the left steers both wheels left */
    EXPECT_GT(d2[0][5], 0.0);
    EXPECT_GT(d2[1][5], 0.0);
    const double pts[][2] = {{0.05, 0.04}, {-0.07, 0.02}, {0.0, -0.06}, {0.1, 0.08}};
    for (const auto& p : pts) {
        evalMap(0, p[0], p[1], v[0], d1[0], d2[0]);
        evalMap(1, p[0], -p[1], v[1], d1[1], d2[1]);
        for (int k = 0; k < 10; k++) {
            const double sg = (k == 1 || k == 3 || k == 5) ? -1.0 : 1.0;
            /* each side's map point is solved to 1e-6 from the start the solver had: the two
             * agree to a few of that, whatever ran before */
            EXPECT_NEAR(v[1][k], sg * v[0][k], 5e-6) << k << " at " << p[0] << ", " << p[1];
        }
    }
}

TEST_F(MpxDemo, ComplianceZeroAtZeroLoadAndTheDesignAtRest)
{
    ASSERT_NE(inst, nullptr);
    susp_test::expectComplianceZeroAtZeroLoad(fr());
    /* the design position is the equilibrium, and a dynamic step at rest stays there */
    tSuspKnCIF L, R;
    clearIF(&L), clearIF(&R);
    std::vector<double> x(NQ, 0.0), f(NQ);
    tSuspMBSCtx ctx {fr(), &L, &R};
    SuspKnC_McPhersonExtend_EquilResidual(x.data(), f.data(), &ctx);
    double sum = 0;
    for (double v : f)
        sum += std::fabs(v) / NQ;
    EXPECT_LT(sum, 1e-3);
    clearIF(&L), clearIF(&R);
    LogCatcher log;
    ASSERT_EQ(SuspKnC_McPhersonExtend_Calc(inst, &L, &R, 0.001), 0);
    EXPECT_FALSE(log.has("Model instability"));
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(L.Com[k], 0.0, 1e-5) << k;
    zeroState();
}

TEST_F(MpxDemo, AnimationMessageCarriesTheBarPivotOnTheSubframe)
{
    ASSERT_NE(inst, nullptr);
    static std::vector<unsigned char> got;
    struct Hook {
        static void send(int, const void* data, int size)
        {
            got.assign(static_cast<const unsigned char*>(data),
                       static_cast<const unsigned char*>(data) + size);
        }
    };
    std::vector<unsigned char> first;
    for (int call = 0; call < 2; call++) {
        got.clear();
        Anim_SetSendHook(Hook::send);
        SuspKnC_McPhersonExtend_SendAnim(inst, 0, 0);
        Anim_SetSendHook(nullptr);
        ASSERT_EQ(got.size(), 316u);
        if (call == 0)
            first = got;
        else
            EXPECT_EQ(got, first);
    }
    EXPECT_EQ(got[0], 0x00);
    EXPECT_EQ(got[1], 40);
    auto floatAt = [&](int k) {   /* float k of the left side, from 1 */
        uint32_t u = 0;
        for (int b = 0; b < 4; b++)
            u = u << 8 | got[4 + 4 * (k - 1) + b];
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    };
    /* "Subframe.Joint2StBarL.pos" less the design wheel centre (1.9, 1.0, 0.298) */
    const double pivot[3] = {2.15 - 1.9, 0.55 - 1.0, 0.2 - 0.298};
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(floatAt(13 + k), pivot[k], 1e-6) << k;
    /* the top mount first, as in the McPherson layout */
    const double top[3] = {1.92 - 1.9, 0.8 - 1.0, 0.82 - 0.298};
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(floatAt(1 + k), top[k], 1e-6) << k;
}

TEST_F(MpxDemo, ParameterPrintInItsOrder)
{
    ASSERT_NE(inst, nullptr);
    LogCatcher log;
    fr()->Kind->Print(fr());
    const std::string& l = LogCatcher::text();
    /* bodies, joints, forces, bushings: first and last of each section, in order */
    const char* seq[] = {"McPhersonExtend Axle Model Parameters", "---- Bodies:", "Subframe",
                         "Wheel R", "---- CoG to Joints:", "Vhcl2Sub:         ", "StLink2StBarR:    ",
                         "---- CoG to Forces (xtof):", "SubFL2Vhcl:       ", "DampFrc2WCR:      ",
                         "---- Bushing:", "Bushing SubFL2Vhcl:", "Bushing StLinkR2WC:",
                         "---- Tire l0/tz0:", "TireR tz0:"};
    size_t at = 0;
    for (const char* s : seq) {
        const size_t next = l.find(s, at);
        ASSERT_NE(next, std::string::npos) << s << "\n" << l;
        at = next;
    }
    size_t bushings = 0;
    for (size_t b = l.find("Bushing "); b != std::string::npos; b = l.find("Bushing ", b + 1))
        bushings++;
    EXPECT_EQ(bushings, 16u);
    /* the subframe's centre of mass, the mean of its mounts */
    EXPECT_NE(l.find("Vhcl2Sub:                1.925            0          0.2 m"), std::string::npos);
}

/* A zero pivot leaves B as it was: the frame's test of every coordinate and rate after the
 * step sees the non-finite accelerations at once, not only when they reach a later B[0]. */
TEST_F(MpxDemo, ZeroPivotIsReportedInTheStepItOccursIn)
{
    ASSERT_NE(inst, nullptr);
    tSuspMBS_McPhersonExtend* m = rec();
    const tMassBody keep = m->DamperL;
    const double k0 = m->dBdq[0], d0 = m->dBdqp[0];
    /* the left strut's own pivot, A[0][0] = m·u·u − c·(c·K + D), made exactly zero */
    m->DamperL.mass = 0.0;
    m->dBdq[0] = m->dBdqp[0] = 0.0;
    tSuspKnCIF L, R;
    clearIF(&L), clearIF(&R);
    LogCatcher log;
    /* one sub-step, so that A and B after the call are those of the step that failed */
    const int os = fr()->OSRate;
    fr()->OSRate = 1;
    EXPECT_EQ(SuspKnC_McPhersonExtend_Calc(inst, &L, &R, 0.001), 0);
    fr()->OSRate = os;
    EXPECT_TRUE(log.has("Model instability detected at T=")) << LogCatcher::text();
    EXPECT_EQ(m->A[0], 0.0);
    EXPECT_TRUE(std::isfinite(m->B[0]));
    m->DamperL = keep;
    m->dBdq[0] = k0, m->dBdqp[0] = d0;
    zeroState();
    std::vector<double> x(NQ, 0.0), f(NQ);
    tSuspMBSCtx ctx {fr(), &L, &R};
    SuspKnC_McPhersonExtend_EquilResidual(x.data(), f.data(), &ctx);
}

} // namespace
