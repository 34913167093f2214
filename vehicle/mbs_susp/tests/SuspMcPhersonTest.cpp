/* The McPherson multibody axle on its frame: keys, registration, the demo axle's maps,
 * compliance, steps, the generalised carrier and the animation message against the python
 * check of the file's geometry (mcpherson_check.py). */
#include "vehicle/mbs_susp/SuspMBSFrame.h"
#include "vehicle/mbs_susp/SuspMBS_McPherson.h"
#include "AxleEnv.h"

#include "comm/AnimPublish.h"
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "numerics/MassBody.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kMcPhDemo = std::string(KS_TEST_DATA_DIR) + "/demo_axles_2m/DemoMcPhersonF";
const std::string kMcPhCheck = std::string(KS_TEST_DATA_DIR) + "/../../mbs_susp/tests/data/mcpherson_check.txt";

/* The wheels, carriers and tires of DemoCar's front axle. */
struct McPhEnv {
    tMassBody wheel[2] {}, carrier[2] {};
    tInfo* tire = nullptr;
    tSuspKnCCfg cfg {};
    McPhEnv()
    {
        for (int s = 0; s < 2; s++) {
            wheel[s].mass = 20;
            wheel[s].I[0][0] = 0.4, wheel[s].I[1][1] = 1.0, wheel[s].I[2][2] = 0.4;
            wheel[s].pos[0] = 1.9, wheel[s].pos[1] = s ? -1.0 : 1.0, wheel[s].pos[2] = 0.298;
            carrier[s] = wheel[s];
            carrier[s].mass = 20;
            carrier[s].I[0][0] = 0.716, carrier[s].I[1][1] = 0.514, carrier[s].I[2][2] = 0.314;
        }
        tire = InfoCreate();
        InfoSetString(tire, "NomRadius", "0.3135");
        InfoSetString(tire, "RimRadius", "0.2032");
        InfoSetString(tire, "Radial.Stiffness", "210000");
        cfg.SuspNo = 0;
        cfg.WheelBdy = &wheel[0], cfg.WheelBdyOpp = &wheel[1];
        cfg.WCBdy = &carrier[0], cfg.WCBdyOpp = &carrier[1];
        cfg.TireInf = cfg.TireInfOpp = tire;
        /* no corners of a car built before: see AxleEnv */
        for (int i = 0; i < CAR_NWHEELS; i++)
            carCorners[i] = car.Corner[i], car.Corner[i] = nullptr;
    }
    ~McPhEnv()
    {
        for (int i = 0; i < CAR_NWHEELS; i++)
            car.Corner[i] = carCorners[i];
        InfoDestroy(tire);
    }
    tSuspCorner* carCorners[CAR_NWHEELS] {};
};

tInfo* mcphReadDemo()
{
    tInfo* inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    InfoRead(&msgs, inf, kMcPhDemo.c_str());
    return inf;
}

std::string mcphCheckValue(const std::string& key)
{
    std::ifstream in(kMcPhCheck);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    return "";
}

void mcphClearIF(tSuspKnCIF* r) { std::memset(r, 0, sizeof *r); }

/* One demo axle for the whole suite: its New runs the sweeps once. */
class McPhDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SimCore.DeltaT = 0.001;
        SimCore.State = SCState_Idle;
        env = new McPhEnv();
        inf = mcphReadDemo();
        inst = SuspKnC_McPherson_New(inf, &env->cfg, nullptr, nullptr);
    }
    static void TearDownTestSuite()
    {
        SuspKnC_McPherson_Delete(inst);
        InfoDestroy(inf);
        delete env;
    }
    static McPhEnv* env;
    static tInfo* inf;
    static void* inst;
    tSuspMBSFrame* fr() { return SuspMBS_InstFrame(inst); }
    void evalMap(int side, double q, double s, double* v, double* d1, double* d2)
    {
        SuspMBS_EvalMap2D(fr()->KinMap[side], q, s, v, d1, d2);
    }
};
McPhEnv* McPhDemo::env = nullptr;
tInfo* McPhDemo::inf = nullptr;
void* McPhDemo::inst = nullptr;

TEST(McPhKeys, RegistrationSlots)
{
    Model_Init();
    SuspKnC_RegisterAll();
    susp_test::expectKindSlots("McPherson");
    Model_Cleanup();
}

TEST(McPhKeys, FrameKeysTable)
{
    static const tSuspMBSKind kind = [] {
        tSuspMBSKind k {};
        k.Name = "McPherson", k.LowName = "mcpherson";
        k.nQ = k.nPre = 30, k.nMapVal = 22, k.OSRateDefault = 2, k.NegateForces = 1;
        return k;
    }();
    struct Case {
        const char* key;
        const char* value;
        double dt;
        int ok;
        int mode;
        int osRate;
        const char* msg;
    } cases[] = {
        {"CalcMode", "map", 0.001, 1, SUSPMBS_CALC_DYN, 2, nullptr},
        {"CalcMode", "Map ", 0.001, 1, SUSPMBS_CALC_DYN, 2, nullptr},
        {"CalcMode", "Map", 0.001, 1, SUSPMBS_CALC_MAP, 2, nullptr},
        {"CalcMode", "Stat", 0.001, 1, SUSPMBS_CALC_STAT, 2, nullptr},
        {"OSRate", "2", 0.001, 1, SUSPMBS_CALC_DYN, 2, nullptr},
        {"OSRate", "3", 0.0005, 1, SUSPMBS_CALC_DYN, 2, nullptr},
        {"OSRate", "100", 0.001, 1, SUSPMBS_CALC_DYN, 100, nullptr},
        /* a rate in kHz, the sub-steps rounded up: a fraction is taken, with a warning */
        {"OSRate", "1.5", 0.001, 1, SUSPMBS_CALC_DYN, 2,
         "McPherson axle: 'OSRate' = 1.5 in '(no associated file)' is no whole number: taken as 1.5 kHz, 2 sub-steps "
         "a cycle of 0.001 s (1.5 rounded up)"},
        {"OSRate", "2.5", 0.002, 1, SUSPMBS_CALC_DYN, 5, "'OSRate' = 2.5 in"},
        {"OSRate", "0.5", 0.001, 1, SUSPMBS_CALC_DYN, 1, "'OSRate' = 0.5 in"},
        /* a rate that would keep the start busy for minutes or for ever, or none at all */
        {"OSRate", "1e9", 0.001, 0, 0, 0,
         "McPherson axle: 'OSRate' = 1e9 in '(no associated file)' is invalid: a sub-step rate above 0 and at most "
         "100 kHz is needed"},
        {"OSRate", "100000", 0.001, 0, 0, 0, "'OSRate' = 100000 in"},
        {"OSRate", "101", 0.001, 0, 0, 0, "'OSRate' = 101 in"},
        {"OSRate", "0", 0.001, 0, 0, 0, "'OSRate' = 0 in"},
        {"OSRate", "-4", 0.001, 0, 0, 0, "'OSRate' = -4 in"},
        {"Integrator", "leif", 0.001, 0, 0, 0, "Integrator leif is not supported for McPherson model"},
        {"Cfg.nSteps_qComp", "16", 0.001, 0, 0, 0, "McPherson: Cfg.nSteps_qComp must be odd and at least 3 (got 16)"},
        {"Cfg.nSteps_Frc", "1", 0.001, 0, 0, 0, "McPherson: Cfg.nSteps_Frc must be odd and at least 3 (got 1)"},
    };
    for (const Case& c : cases) {
        tInfo* inf = InfoCreate();
        InfoSetString(inf, c.key, c.value);
        SimCore.DeltaT = c.dt;
        tSuspMBSFrame f {};
        f.Kind = &kind;
        LogCatcher log;
        const int rv = SuspMBS_FrameReadKeys(&f, inf);
        EXPECT_EQ(rv == 0, c.ok != 0) << c.key << "=" << c.value;
        if (c.ok) {
            EXPECT_EQ(f.CalcMode, c.mode) << c.value;
            EXPECT_EQ(f.OSRate, c.osRate) << c.value;
            EXPECT_EQ(f.nSteps_qComp, 17);
            EXPECT_DOUBLE_EQ(f.qSteer_max, 0.08);
            if (c.msg) {   /* taken with a warning */
                EXPECT_TRUE(log.has(c.msg) && log.has("WARNING\t\t")) << LogCatcher::text();
            }
        } else {
            EXPECT_TRUE(log.has(c.msg)) << LogCatcher::text();
        }
        InfoDestroy(inf);
    }
    SimCore.DeltaT = 0.001;
}

TEST(McPhKeys, BushingReadFailureAndStaticAngles)
{
    SimCore.DeltaT = 0.001;
    McPhEnv env;
    {
        /* a negative stiffness is reported by the reader; New reads on, then fails */
        tInfo* inf = mcphReadDemo();
        InfoSetString(inf, "WishLowL.BushF2Sub.c_y", "-5");
        LogCatcher log;
        EXPECT_EQ(SuspKnC_McPherson_New(inf, &env.cfg, nullptr, nullptr), nullptr);
        EXPECT_TRUE(log.has("Negative stiffness is set for 'WishLowL.BushF2Sub.c_y'"));
        InfoDestroy(inf);
    }
    {
        /* a missing right point fails after the left side was read */
        tInfo* inf = mcphReadDemo();
        InfoRemoveKey(inf, "DamperFrcR_Low.pos");
        LogCatcher log;
        EXPECT_EQ(SuspKnC_McPherson_New(inf, &env.cfg, nullptr, nullptr), nullptr);
        EXPECT_TRUE(log.has("DamperFrcR_Low.pos")) << LogCatcher::text();
        InfoDestroy(inf);
    }
}

/* Negative masses, inertias and bushing damping were taken or ended in a model instability that
 * named no key: each is refused at New with its key. */
TEST(McPhKeys, NegativeMassInertiaAndDampingAreRefusedWithTheKey)
{
    SimCore.DeltaT = 0.001;
    McPhEnv env;
    const struct {
        const char* key;
        const char* value;
        const char* msg;
    } cases[] = {
        {"WishLowL.mass", "-3", "Suspension: 'WishLowL.mass' = -3 must not be negative"},
        {"CarrierL.I", "0.05 -0.05 0.04", "Suspension: 'CarrierL.I' has the negative value -0.05 on its diagonal"},
        {"SteerRodL.I", "0.01 0.0002 -0.01", "Suspension: 'SteerRodL.I' has the negative value -0.01 on its diagonal"},
        {"WishLowL.BushF2Sub.k", "10 -20 30", "Negative value -20 is set for 'WishLowL.BushF2Sub.k'"},
        {"WishLowL.BushF2Sub.kT", "-1 0 0", "Negative value -1 is set for 'WishLowL.BushF2Sub.kT'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        tInfo* inf = mcphReadDemo();
        InfoSetString(inf, c.key, c.value);
        LogCatcher log;
        EXPECT_EQ(SuspKnC_McPherson_New(inf, &env.cfg, nullptr, nullptr), nullptr);
        EXPECT_TRUE(log.has(c.msg)) << LogCatcher::text();
        InfoDestroy(inf);
    }
}

/* A missing bushing characteristic (the getter names the key) failed only after the solves, which
 * took over a minute on what was read instead: New now stops before them. */
TEST(McPhKeys, MissingBushingKeyFailsBeforeTheSolves)
{
    SimCore.DeltaT = 0.001;
    McPhEnv env;
    tInfo* inf = mcphReadDemo();
    InfoRemoveKey(inf, "SteerRodR.Bush2StrRack.c_x");
    LogCatcher log;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(SuspKnC_McPherson_New(inf, &env.cfg, nullptr, nullptr), nullptr);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0);
    EXPECT_TRUE(log.has("SteerRodR.Bush2StrRack.c_x")) << LogCatcher::text();
    InfoDestroy(inf);
}

/* A tie-rod bushing of 5 N/m (a fuzzed file) left the sweeps' Newton steps stalling point after
 * point for over a minute: New gives up once the work exceeds its budget, with the reason. */
TEST(McPhKeys, StallingSweepsFailWithinTheirBudget)
{
    SimCore.DeltaT = 0.001;
    McPhEnv env;
    tInfo* inf = mcphReadDemo();
    InfoSetString(inf, "SteerRodR.Bush2StrRack.c_x", "5");
    LogCatcher log;
    /* the budget's message shows the work was cut short (its time depends on the machine) */
    EXPECT_EQ(SuspKnC_McPherson_New(inf, &env.cfg, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.has("McPherson: the axle's equations were evaluated")) << LogCatcher::text();
    EXPECT_TRUE(log.has("check the data set for implausible stiffnesses")) << LogCatcher::text();
    InfoDestroy(inf);
}

TEST_F(McPhDemo, NewSetsConfigAndStaticAngles)
{
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(env->cfg.DoubleSided, 1);
    EXPECT_EQ(env->cfg.FrcFrame, 2);
    EXPECT_EQ(env->cfg.Use_qSteer, 1);
    EXPECT_EQ(fr()->OSRate, 2);
    const tSuspMBS_McPherson* m = SuspKnC_McPherson_Model(inst);
    /* the demo: camber -0.5 deg, toe 3.4 minutes; the left wheel negated */
    EXPECT_NEAR(m->StaticCamberR, -0.5 * 0.017453292, 1e-12);
    EXPECT_NEAR(m->StaticCamberL, 0.5 * 0.017453292, 1e-12);
    EXPECT_NEAR(m->StaticToeR, 3.4 / 60 * 0.017453292, 1e-12);
    EXPECT_NEAR(m->StaticToeL, -3.4 / 60 * 0.017453292, 1e-12);
    /* the bar halves share the bar: 4 kg */
    EXPECT_DOUBLE_EQ(m->StabiBarL.mass, 2.0);
    EXPECT_DOUBLE_EQ(m->StabiBarR.mass, 2.0);
    EXPECT_DOUBLE_EQ(m->StabiBarL.I[0][0], 0.1);
}

TEST(McPhKeys, StaticToeMinutes)
{
    SimCore.DeltaT = 0.001;
    McPhEnv env;
    tInfo* inf = mcphReadDemo();
    InfoSetString(inf, "CarrierL.StaticToe", "30");
    InfoSetString(inf, "CarrierR.StaticToe", "30");
    InfoSetString(inf, "Cfg.nSteps_qComp", "3");
    InfoSetString(inf, "Cfg.nSteps_qSteer", "3");
    InfoSetString(inf, "Cfg.nSteps_Frc", "3");
    void* p = SuspKnC_McPherson_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(SuspKnC_McPherson_Model(p)->StaticToeR, 0.008726646, 1e-9);
    EXPECT_NEAR(SuspKnC_McPherson_Model(p)->StaticToeL, -0.008726646, 1e-9);
    SuspKnC_McPherson_Delete(p);
    InfoDestroy(inf);
}

TEST(McPhKeys, GeneralisedCarrierAdvice)
{
    SimCore.DeltaT = 0.001;
    std::istringstream words(mcphCheckValue("gencarrier L "));
    double m, ixx, iyy, izz;
    ASSERT_TRUE(words >> m >> ixx >> iyy >> izz) << "run mcpherson_check.py";
    for (double extra : {0.0, 1.0}) {
        McPhEnv env;
        env.carrier[0].mass += extra;
        env.carrier[1].mass += extra;
        tInfo* inf = mcphReadDemo();
        InfoSetString(inf, "Cfg.nSteps_qComp", "3");
        InfoSetString(inf, "Cfg.nSteps_qSteer", "3");
        InfoSetString(inf, "Cfg.nSteps_Frc", "3");
        LogCatcher log;
        void* p = SuspKnC_McPherson_New(inf, &env.cfg, nullptr, nullptr);
        ASSERT_NE(p, nullptr);
        char want[256];
        std::snprintf(want, sizeof want,
                      "McPherson MBS Model: Please adapt the mass/inertia of the front left wheel "
                      "carrier in the vehicle to: mass=%4.2f Ixx=%4.3f Iyy=%4.3f Izz=%4.3f",
                      m, ixx, iyy, izz);
        EXPECT_EQ(log.has(want), extra != 0.0) << want << "\n" << LogCatcher::text();
        EXPECT_EQ(log.has("Please adapt"), extra != 0.0);
        SuspKnC_McPherson_Delete(p);
        InfoDestroy(inf);
    }
}

TEST_F(McPhDemo, KinematicsMapsAtDesignAndMirrored)
{
    ASSERT_NE(inst, nullptr);
    double v[2][32], d1[2][32], d2[2][32];
    evalMap(0, 0, 0, v[0], d1[0], d2[0]);
    const tSuspMBS_McPherson* m = SuspKnC_McPherson_Model(inst);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(v[0][k], 0.0, 1e-6) << k;
    EXPECT_NEAR(v[0][3], m->StaticCamberL, 1e-6);
    EXPECT_NEAR(v[0][5], m->StaticToeL, 1e-6);
    /* both steer slopes positive: rack travel to the left steers both wheels left */
    evalMap(1, 0, 0, v[1], d1[1], d2[1]);
    EXPECT_GT(d2[0][5], 0.0);
    /* DemoCarMcPherson's rack ratio gives an overall steering ratio near 16 */
    {
        tInfo* car = InfoCreate();
        const tInfoMsgList* msgs = nullptr;
        InfoRead(&msgs, car, (std::string(KS_TEST_DATA_DIR) + "/../../../examples/demo/Data/Vehicle/DemoCarMcPherson").c_str());
        const double rack2StWhl = iGetDoubleDef(car, "Steering.Rack2StWhl", 0.0);
        EXPECT_NEAR(rack2StWhl / d2[0][5], 16.0, 0.8) << "steer slope " << d2[0][5] << " rad/m";
        InfoDestroy(car);
    }
    EXPECT_GT(d2[1][5], 0.0);
    const double pts[][2] = {{0.05, 0.04}, {-0.07, 0.02}, {0.0, -0.06}, {0.1, 0.08}};
    for (const auto& p : pts) {
        evalMap(0, p[0], p[1], v[0], d1[0], d2[0]);
        evalMap(1, p[0], -p[1], v[1], d1[1], d2[1]);
        for (int k = 0; k < 10; k++) {
            const double sg = (k == 1 || k == 3 || k == 5) ? -1.0 : 1.0;
            EXPECT_NEAR(v[1][k], sg * v[0][k], 1e-6) << k << " at " << p[0] << ", " << p[1];
        }
    }
    /* the grid: 17 x 17 over +-0.1 m and +-0.08 m */
    const SplineMap2D* km = fr()->KinMap[0];
    ASSERT_NE(km, nullptr);
    EXPECT_EQ(fr()->nSteps_qComp, 17);
    EXPECT_EQ(fr()->nSteps_qSteer, 17);
}

TEST_F(McPhDemo, ComplianceZeroAtZeroLoadAndWheelLoads)
{
    ASSERT_NE(inst, nullptr);
    susp_test::expectComplianceZeroAtZeroLoad(fr());
    /* map mode (dt 0): Frc2WC z changes nothing, x, y and the torques change Com */
    tSuspKnCIF L0, R0;
    mcphClearIF(&L0), mcphClearIF(&R0);
    ASSERT_EQ(SuspKnC_McPherson_Calc(inst, &L0, &R0, 0.0), 0);
    for (int k = 6; k < 10; k++)
        EXPECT_EQ(L0.Com[k], 0.0);
    for (int comp = 0; comp < 6; comp++) {
        tSuspKnCIF L, R;
        mcphClearIF(&L), mcphClearIF(&R);
        (comp < 3 ? L.Frc2WC[comp] : L.Trq2WC[comp - 3]) = 500.0;
        ASSERT_EQ(SuspKnC_McPherson_Calc(inst, &L, &R, 0.0), 0);
        double diff = 0;
        for (int k = 0; k < 6; k++)
            diff += std::fabs(L.Com[k] - L0.Com[k]);
        if (comp == 2)
            EXPECT_EQ(diff, 0.0);
        else
            EXPECT_GT(diff, 1e-9) << comp;
    }
}

TEST_F(McPhDemo, DesignIsEquilibriumAndDynStepsStayThere)
{
    ASSERT_NE(inst, nullptr);
    tSuspKnCIF L, R;
    mcphClearIF(&L), mcphClearIF(&R);
    std::vector<double> x(30, 0.0), f(30);
    tSuspMBSCtx ctx {fr(), &L, &R};
    SuspKnC_McPherson_EquilResidual(x.data(), f.data(), &ctx);
    double sum = 0;
    for (double v : f)
        sum += std::fabs(v) / 30;
    EXPECT_LT(sum, 1e-3);   /* the solver's sqrt(1e-6) on the mean residual */
    /* a dynamic step at rest in Idle leaves the wheels at the map values */
    mcphClearIF(&L), mcphClearIF(&R);
    ASSERT_EQ(SuspKnC_McPherson_Calc(inst, &L, &R, 0.001), 0);
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(L.Com[k], 0.0, 1e-5) << k;
}

TEST_F(McPhDemo, NaNAnywhereIsReported)
{
    ASSERT_NE(inst, nullptr);
    tSuspMBS_McPherson* m = SuspKnC_McPherson_Model(inst);
    /* q12 (left tie rod), and q27 and qp28 of the right carrier, which leave the left strut's
     * row B[0] a number: only testing every coordinate, rate and residual sees them */
    struct Case { int i; bool rate; } cases[] = {{12, false}, {27, false}, {28, true}};
    for (const Case& c : cases) {
        (c.rate ? *m->qpRef[c.i] : *m->qRef[c.i]) = std::nan("");
        tSuspKnCIF L, R;
        mcphClearIF(&L), mcphClearIF(&R);
        LogCatcher log;
        EXPECT_EQ(SuspKnC_McPherson_Calc(inst, &L, &R, 0.001), 0);
        EXPECT_TRUE(log.has("Model instability detected at T=")) << c.i;
        for (int i = 0; i < 30; i++)
            *m->qRef[i] = *m->qpRef[i] = 0.0;
        /* a static evaluation renews the bushings' angle history */
        std::vector<double> x(30, 0.0), f(30);
        tSuspMBSCtx ctx {fr(), &L, &R};
        SuspKnC_McPherson_EquilResidual(x.data(), f.data(), &ctx);
    }
    /* and a sound state logs nothing */
    tSuspKnCIF L, R;
    mcphClearIF(&L), mcphClearIF(&R);
    LogCatcher log;
    EXPECT_EQ(SuspKnC_McPherson_Calc(inst, &L, &R, 0.001), 0);
    EXPECT_FALSE(log.has("Model instability"));
    for (int i = 0; i < 30; i++)
        *m->qRef[i] = *m->qpRef[i] = 0.0;
}

TEST_F(McPhDemo, AnimationMessageMatchesTheGeometry)
{
    ASSERT_NE(inst, nullptr);
    const std::string hex = mcphCheckValue("anim ");
    ASSERT_EQ(hex.size(), 632u) << "run mcpherson_check.py";
    static std::vector<unsigned char> got;
    Anim_SetSendHook(nullptr);
    /* the message as the store receives it */
    struct Hook {
        static void send(int, const void* data, int size)
        {
            got.assign(static_cast<const unsigned char*>(data),
                       static_cast<const unsigned char*>(data) + size);
        }
    };
    for (int call = 0; call < 2; call++) {   /* the same at every call */
        got.clear();
        Anim_SetSendHook(Hook::send);
        SuspKnC_McPherson_SendAnim(inst, 0, 0);
        Anim_SetSendHook(nullptr);
        ASSERT_EQ(got.size(), 316u);
        EXPECT_EQ(got[0], 0x00);
        EXPECT_EQ(got[1], 0x28);
        auto byteAt = [&](size_t i) { return std::stoi(hex.substr(2 * i, 2), nullptr, 16); };
        EXPECT_EQ(got[2], byteAt(2));
        EXPECT_EQ(got[3], byteAt(3));
        for (size_t i = 4; i < 316; i += 4) {
            uint32_t a = 0, b = 0;
            for (size_t k = 0; k < 4; k++) {
                a = a << 8 | got[i + k];
                b = b << 8 | static_cast<uint32_t>(byteAt(i + k));
            }
            float fa, fb;
            std::memcpy(&fa, &a, 4);
            std::memcpy(&fb, &b, 4);
            EXPECT_NEAR(fa, fb, 1e-6) << "float " << (i - 4) / 4;
        }
    }
}

/* A small-grid instance of the demo axle with changed keys. */
void* smallAxle(McPhEnv& env, const std::vector<std::pair<const char*, const char*>>& keys)
{
    tInfo* inf = mcphReadDemo();
    InfoSetString(inf, "Cfg.nSteps_qComp", "3");
    InfoSetString(inf, "Cfg.nSteps_qSteer", "3");
    InfoSetString(inf, "Cfg.nSteps_Frc", "3");
    for (const auto& k : keys)
        InfoSetString(inf, k.first, k.second);
    void* p = SuspKnC_McPherson_New(inf, &env.cfg, nullptr, nullptr);
    InfoDestroy(inf);
    return p;
}

TEST(McPhKeys, VerticalStrutWholeHorizontalWishboneHalf)
{
    SimCore.DeltaT = 0.001;
    McPhEnv env;
    /* the left strut upright, the left wishbone's bushings level with its ball joint (0.14) */
    void* p = smallAxle(env, {{"DamperFrcL_Upp.pos", "1.9 0.88 0.80"},
                              {"WishLowL.BushF2Sub.pos", "2.10 0.45 0.14"},
                              {"WishLowL.BushF2Sub.pntaxis", "2.20 0.44 0.14"},
                              {"WishLowL.BushF2Sub.pntplane", "2.10 0.55 0.14"},
                              {"WishLowL.BushR2Sub.pos", "1.75 0.48 0.14"},
                              {"WishLowL.BushR2Sub.pntaxis", "1.85 0.47 0.14"},
                              {"WishLowL.BushR2Sub.pntplane", "1.75 0.58 0.14"}});
    ASSERT_NE(p, nullptr);
    tSuspMBSFrame* f = SuspMBS_InstFrame(p);
    double L[4], R[4];
    f->Kind->GenCarrier(f, L, R);
    /* carrier 13.566, link 0.5 whole, strut 4 whole, the level tie rod and wishbone half */
    EXPECT_NEAR(L[0], 13.566 + 0.5 + 4.0 + 0.5 * 1.0 + 0.5 * 3.0, 1e-9);
    /* the upright strut's axes: y up, z = -y of the vehicle, x = x */
    const double* C = SuspKnC_McPherson_Model(p)->DampFrameL;
    const double want[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    for (int k = 0; k < 9; k++)
        EXPECT_NEAR(C[k], want[k], 1e-12) << k;
    SuspKnC_McPherson_Delete(p);
}

TEST(McPhKeys, StaticStepSolvesAndReportsItsFailure)
{
    SimCore.DeltaT = 0.001;
    McPhEnv env;
    void* p = smallAxle(env, {{"CalcMode", "Stat"}});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(SuspMBS_InstFrame(p)->CalcMode, SUSPMBS_CALC_STAT);
    tSuspKnCIF L, R;
    mcphClearIF(&L), mcphClearIF(&R);
    L.Frc2WC[0] = 1000.0;
    ASSERT_EQ(SuspKnC_McPherson_Calc(p, &L, &R, 0.001), 0);
    /* the static answer to a longitudinal force is its compliance: the map's within the
     * map's linear interpolation over the force */
    tSuspKnCIF Lm, Rm;
    mcphClearIF(&Lm), mcphClearIF(&Rm);
    Lm.Frc2WC[0] = 1000.0;
    ASSERT_EQ(SuspKnC_McPherson_Calc(p, &Lm, &Rm, 0.0), 0);
    EXPECT_GT(std::fabs(L.Com[0]), 1e-6);
    EXPECT_NEAR(L.Com[0], Lm.Com[0], 0.05 * std::fabs(Lm.Com[0]));
    /* the start values of the static step are this instance's own: a second axle's step
     * leaves them alone */
    std::vector<double> base(SuspMBS_InstFrame(p)->base.begin(),
                             SuspMBS_InstFrame(p)->base.begin() + 30);
    McPhEnv env2;
    void* p2 = smallAxle(env2, {{"CalcMode", "Stat"}});
    ASSERT_NE(p2, nullptr);
    tSuspKnCIF L2, R2;
    mcphClearIF(&L2), mcphClearIF(&R2);
    L2.Frc2WC[1] = -3000.0;
    ASSERT_EQ(SuspKnC_McPherson_Calc(p2, &L2, &R2, 0.001), 0);
    for (int i = 0; i < 30; i++)
        EXPECT_EQ(SuspMBS_InstFrame(p)->base[i], base[i]) << i;
    SuspKnC_McPherson_Delete(p2);
    /* a load that is no number leaves the solver without an equilibrium */
    mcphClearIF(&L), mcphClearIF(&R);
    L.Frc2WC[1] = std::nan("");
    LogCatcher log;
    EXPECT_EQ(SuspKnC_McPherson_Calc(p, &L, &R, 0.001), -1);
    EXPECT_TRUE(log.has("Calculating mcpherson simulation step failed(nIter=")) << LogCatcher::text();
    SuspKnC_McPherson_Delete(p);
}

TEST_F(McPhDemo, MapModeLeavesTheStateAndDynComparesAllTen)
{
    ASSERT_NE(inst, nullptr);
    tSuspMBS_McPherson* m = SuspKnC_McPherson_Model(inst);
    for (int i = 0; i < 30; i++)
        *m->qRef[i] = 1e-4 * (i + 1), *m->qpRef[i] = 0.0;
    std::vector<double> q(30);
    for (int i = 0; i < 30; i++)
        q[i] = *m->qRef[i];
    tSuspKnCIF L, R;
    mcphClearIF(&L), mcphClearIF(&R);
    L.qComp = R.qComp = 0.02;
    ASSERT_EQ(SuspKnC_McPherson_Calc(inst, &L, &R, 0.0), 0);
    for (int i = 0; i < 30; i++)
        EXPECT_EQ(*m->qRef[i], q[i]) << i;
    /* a dynamic step: Com is model minus map for all ten values, Kin the map's */
    double v[32], d1[32], d2[32];
    SuspMBS_EvalMap2D(fr()->KinMap[0], 0.02, 0.0, v, d1, d2);
    mcphClearIF(&L), mcphClearIF(&R);
    L.qComp = R.qComp = 0.02;
    ASSERT_EQ(SuspKnC_McPherson_Calc(inst, &L, &R, 0.001), 0);
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(L.Kin[k], v[k]) << k;
    EXPECT_NE(L.Com[6], 0.0);   /* the model starts away from the map's spring length */
    EXPECT_NE(L.dqComp[2], 0.0);
    for (int i = 0; i < 30; i++)
        *m->qRef[i] = *m->qpRef[i] = 0.0;
}

/* The quasi-static mode as a running car drives it: in the state Simulate the residual is the
 * accelerations and the forces come from the side records. Under the design loads with the
 * wheels compressed the step must find the loaded state in a few Newton iterations, and the
 * next step, with the same inputs, starts at its solution and is done at once. */
TEST_F(McPhDemo, StaticStepUnderTheDesignLoadsConvergesAndContinues)
{
    ASSERT_NE(inst, nullptr);
    tSuspMBSFrame* f = fr();
    tSuspKnCIF L, R;
    mcphClearIF(&L), mcphClearIF(&R);
    /* the spring and stabiliser forces of the start condition, from the corner's characteristics */
    SuspMBS_FrameEval(f, &L, &R, 0.0);
    const double lever = f->StabiLever[0];
    ASSERT_NE(lever, 0.0);
    const double frcSpring[2] = {f->FrcSpring[0] / f->FrcSign, f->FrcSpring[1] / f->FrcSign};
    const double frcStabi = f->TrqStabi / lever;
    f->CalcMode = SUSPMBS_CALC_STAT;
    SimCore.State = SCState_Simulate;
    struct Case {
        double qComp;
        int maxCalls;
    };
    /* 1.7 cm is where the demo car stands on this axle */
    for (Case c : {Case {0.0173, 1500}, Case {0.05, 3000}}) {
        for (int step = 0; step < 2; step++) {
            mcphClearIF(&L), mcphClearIF(&R);
            L.qComp = R.qComp = c.qComp;
            L.FrcSpring = frcSpring[0], R.FrcSpring = frcSpring[1];
            L.FrcStabi = R.FrcStabi = frcStabi;
            LogCatcher log;
            ASSERT_EQ(SuspKnC_McPherson_Calc(inst, &L, &R, 0.001), 0)
                << c.qComp << " " << LogCatcher::text();
            if (step == 0)
                EXPECT_LE(f->nIter, c.maxCalls) << c.qComp;
            else
                EXPECT_LE(f->nIter, 2 + 31) << c.qComp;   /* one more Newton step at most */
            /* the wheel centre went up with the road, less the tire's extra deflection */
            EXPECT_NEAR(L.Com[2] + L.Kin[2], c.qComp, 0.01) << c.qComp;
            EXPECT_NEAR(L.Com[2] + L.Kin[2], R.Com[2] + R.Kin[2], 1e-6) << c.qComp;
            /* rates from the positions' change: zero to the rounding of the solved positions */
            for (int i = 0; i < f->Kind->nQ; i++)
                EXPECT_NEAR(*f->qpRef[i], 0.0, 1e-9) << i;
        }
    }
    /* the damper force stays out of the static equilibrium (fed back through its rate it
     * diverges): the same step with one gives the same answer */
    tSuspKnCIF Ld, Rd;
    mcphClearIF(&Ld), mcphClearIF(&Rd);
    Ld.qComp = Rd.qComp = 0.05;
    Ld.FrcSpring = frcSpring[0], Rd.FrcSpring = frcSpring[1];
    Ld.FrcStabi = Rd.FrcStabi = frcStabi;
    Ld.FrcDamp = 3000.0, Rd.FrcDamp = -3000.0;
    ASSERT_EQ(SuspKnC_McPherson_Calc(inst, &Ld, &Rd, 0.001), 0);
    for (int k = 0; k < 10; k++)
        EXPECT_NEAR(Ld.Com[k], L.Com[k], 1e-9) << k;
    SimCore.State = SCState_Idle;
    f->CalcMode = SUSPMBS_CALC_DYN;
    std::fill(f->base.begin(), f->base.end(), 0.0);
    for (int i = 0; i < f->Kind->nQ; i++)
        *f->qRef[i] = 0.0;
}

} // namespace

/* A steer rod bushing twenty times the demo's rate (1e8 N/m along the rod) turned the sweep's
 * Newton step from the neighbouring grid point into one that left for a state of hundreds of kN,
 * and New failed at the first steered point. That point is walked to again from the design
 * position in parts of its travel and rack: the sweeps finish, and the stiffer rod steers the
 * wheel as the demo's does, within 2 %. */
TEST(McPhKeys, AStiffSteerRodSweepsByWalkingFromTheDesignPosition)
{
    SimCore.DeltaT = 0.001;
    McPhEnv env;
    double rz[2] = {};
    const char* const rates[2] = {nullptr, "1e8"};
    for (int v = 0; v < 2; v++) {
        tInfo* inf = mcphReadDemo();
        if (rates[v] != nullptr)
            InfoSetString(inf, "SteerRodL.Bush2StrRack.c_x", rates[v]);
        LogCatcher log;
        void* p = SuspKnC_McPherson_New(inf, &env.cfg, nullptr, nullptr);
        ASSERT_NE(p, nullptr) << v << LogCatcher::text();
        tSuspKnCIF L, R;
        mcphClearIF(&L), mcphClearIF(&R);
        L.qSteer = 0.04;
        ASSERT_EQ(SuspKnC_McPherson_Calc(p, &L, &R, 0.0), 0);
        rz[v] = L.Kin[5];
        SuspKnC_McPherson_Delete(p);
        InfoDestroy(inf);
    }
    EXPECT_GT(std::fabs(rz[0]), 0.05);
    EXPECT_NEAR(rz[1] / rz[0], 1.0, 0.02);
}
