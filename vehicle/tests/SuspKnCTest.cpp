/* Kinematics-and-compliance manager and the simple kinematics kinds on hand-built axles. */
#include "vehicle/SuspKnC.h"
#include "vehicle/Suspension.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/MassBody.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

/* A double-sided kind that records its calls. */
struct tCall {
    const tSuspKnCIF* own;
    const tSuspKnCIF* opp;
};
std::vector<tCall> calls;

void* twinNew(tInfo*, tSuspKnCCfg* cfg, const char*, const char*)
{
    cfg->DoubleSided = 1;
    cfg->Use_qSteer = 1;
    static int token;
    return &token;
}
int twinCalc(void*, tSuspKnCIF* own, tSuspKnCIF* opp, double)
{
    calls.push_back({own, opp});
    for (tSuspKnCIF* r : {own, opp}) {
        r->Kin[SUSP_TZ] = r->qComp;
        r->dqComp[SUSP_TZ] = 1.0;
        r->dqComp[SUSP_LSPRING] = -1.0;
        r->dqSteer[SUSP_RZ] = 2.0;
    }
    return 0;
}

class SuspKnC : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model_Init();
        SuspKnC_RegisterAll();
        tModelClassDescr d {};
        Model_SetSlot(&d, MODEL_SLOT_NEW, &twinNew);
        Model_SetSlot(&d, MODEL_SLOT_CALC, &twinCalc);
        Model_RegisterStd(ModelClass_SuspKnC, "TestTwin", &d);
        calls.clear();
        axle = static_cast<tSuspAxle*>(std::calloc(1, sizeof(tSuspAxle)));
        setIndex(0);
        inf = InfoCreate();
        AppStartInfo.ModelCheck = 0;
        savedSimParam = SimCore.SimParam;
        SimCore.SimParam = nullptr;
        std::snprintf(savedData, sizeof savedData, "%s", SimCore.Dir.Data);
    }
    void TearDown() override
    {
        SuspKnC_Delete(axle);
        std::free(axle);
        InfoDestroy(inf);
        for (int id : {11, 12})
            InfoParam_Bind(id, nullptr);
        AppStartInfo.ModelCheck = 0;
        SimCore.SimParam = savedSimParam;
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", savedData);
        if (!dataDir.empty())
            std::filesystem::remove_all(dataDir);
        Model_Cleanup();
    }
    void setIndex(int main)
    {
        axle->Main.index = main;
        axle->Opp.index = main + 1;
        axle->Main.mirror = &axle->Opp;
        axle->Opp.mirror = &axle->Main;
        axle->Main.kinIF.SuspNo = main;
        axle->Opp.kinIF.SuspNo = main + 1;
        axle->Main.knc.Cfg = &axle->Main.kinIF;
        axle->Opp.knc.Cfg = &axle->Opp.kinIF;
    }
    void set(const char* key, const char* value) { InfoSetString(inf, key, value); }
    /* A data directory with Chassis/<name> holding text. */
    void chassisFile(const char* name, const std::string& text)
    {
        if (dataDir.empty()) {
            char tmpl[] = "/tmp/kncXXXXXX";
            ASSERT_NE(mkdtemp(tmpl), nullptr);
            dataDir = tmpl;
            std::filesystem::create_directory(dataDir + "/Chassis");
            std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dataDir.c_str());
        }
        std::ofstream(dataDir + "/Chassis/" + name)
            << "#QUORVANT1 - Do not remove this line!\n" << text;
    }
    tSuspAxle* axle = nullptr;
    tInfo* inf = nullptr;
    tInfo* savedSimParam = nullptr;
    char savedData[sizeof SimCore.Dir.Data] = "";
    std::string dataDir;
};

TEST_F(SuspKnC, LinearFrontAxle)
{
    set("SuspF.Kin.Kind", "Linear");
    set("SuspF.Kin.L.tz", "0.01 1.2");
    set("SuspF.Kin.L.ty", "0.02");
    set("SuspF.Com.N", "0");
    ASSERT_EQ(SuspKnC_New(inf, axle), 0);
    ASSERT_EQ(axle->KinModels.count, 1);
    const tSuspKnCModel& m = axle->KinModels.entries[0];
    EXPECT_EQ(m.DoubleSided, 0);
    EXPECT_NE(m.HandleA, nullptr);
    EXPECT_NE(m.HandleB, nullptr);
    EXPECT_NE(m.HandleA, m.HandleB);
    EXPECT_EQ(axle->Main.coordFlags, SUSP_COORD_Q0);

    axle->Main.q[0] = 0.05;
    axle->Main.q[1] = 0.5;
    axle->Opp.q[0] = -0.02;
    ASSERT_EQ(SuspKnC_Calc(axle, 0.001), 0);
    const tSuspCorner& L = axle->Main;
    EXPECT_NEAR(L.kin[SUSP_TZ], 0.07, 1e-12);
    for (int k : {SUSP_LSPRING, SUSP_LDAMP, SUSP_LBUF})
        EXPECT_NEAR(L.kin[k], -0.05, 1e-12) << k;
    EXPECT_NEAR(L.kin[SUSP_LSTABI], 0.07, 1e-12);
    EXPECT_EQ(L.dq[0][SUSP_TZ], 1.2);
    EXPECT_NEAR(L.tot[SUSP_TY], 0.02, 1e-15);
    EXPECT_NEAR(L.vel[SUSP_TZ], 0.6, 1e-12);
    EXPECT_NEAR(L.velTot[SUSP_LSPRING], -0.6, 1e-12);
    /* the right corner mirrors the left data and runs on its own compression */
    EXPECT_NEAR(axle->Opp.tot[SUSP_TY], -0.02, 1e-15);
    EXPECT_NEAR(axle->Opp.kin[SUSP_TZ], 0.01 - 1.2 * 0.02, 1e-12);
}

TEST_F(SuspKnC, LengthRatesOfTheNonKinematicPart)
{
    set("SuspF.Kin.Kind", "Linear");
    set("SuspF.Com.N", "0");
    axle->Main.shiftOut = 0.01;
    ASSERT_EQ(SuspKnC_New(inf, axle), 0);
    EXPECT_NEAR(axle->Main.kin[SUSP_TY], 0.01, 1e-15);
    axle->Main.ext[SUSP_LDAMP] = 0.002;
    ASSERT_EQ(SuspKnC_Calc(axle, 0.01), 0);
    EXPECT_NEAR(axle->Main.velExt[SUSP_LDAMP], 0.2, 1e-12);
    EXPECT_NEAR(axle->Main.velTot[SUSP_LDAMP], 0.2, 1e-12);
    axle->Main.ext[SUSP_LDAMP] = 0.004;
    ASSERT_EQ(SuspKnC_Calc(axle, 0.0), 0);   /* dt 0 keeps the last rate */
    EXPECT_NEAR(axle->Main.velExt[SUSP_LDAMP], 0.2, 1e-12);
    ASSERT_EQ(SuspKnC_Calc(axle, 0.01), 0);
    EXPECT_EQ(axle->Main.velExt[SUSP_LDAMP], 0.0);
}

TEST_F(SuspKnC, Linear2DAnd3DCoordinates)
{
    struct Case {
        int corner;
        const char* kind;
        const char* arg;
        int flags;
    } cases[] = {
        {0, "Linear2D", nullptr, SUSP_COORD_Q0 | SUSP_COORD_Q2},
        {2, "Linear2D", nullptr, SUSP_COORD_Q0 | SUSP_COORD_Q1},
        {6, "Linear2D", nullptr, SUSP_COORD_Q0 | SUSP_COORD_Q2},
        {0, "Linear2D", "comp", SUSP_COORD_Q0 | SUSP_COORD_Q1},
        {2, "Linear2D", "qsteer", SUSP_COORD_Q0 | SUSP_COORD_Q2},
        {2, "Linear3D", nullptr, SUSP_COORD_Q0 | SUSP_COORD_Q1 | SUSP_COORD_Q2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " corner " + std::to_string(c.corner));
        SuspKnC_Delete(axle);
        std::memset(axle, 0, sizeof *axle);
        setIndex(c.corner);
        InfoDestroy(inf);
        inf = InfoCreate();
        const std::string S = SuspCorner_Name(c.corner);
        set((S + ".Kin.Kind").c_str(), c.kind);
        if (c.arg)
            set((S + ".Kin.Arg").c_str(), c.arg);
        set((S + ".Kin.L.rz").c_str(), c.kind[6] == '3' ? "0 0 0 0.5" : "0 0 0.5");
        set((S + ".Com.N").c_str(), "0");
        EXPECT_EQ(SuspKnC_New(inf, axle), 0);
        EXPECT_EQ(axle->Main.coordFlags, c.flags);
        EXPECT_EQ(axle->Opp.coordFlags, c.flags);
    }
}

TEST_F(SuspKnC, MirroredSteerSlopeAndSingleConstant)
{
    set("SuspF.Kin.Kind", "Linear2D");
    set("SuspF.Kin.L.tz", "0 1 0.1");
    set("SuspF.Kin.L.rz", "0 0 1");
    set("SuspF.Com.N", "0");
    ASSERT_EQ(SuspKnC_New(inf, axle), 0);
    EXPECT_EQ(axle->Main.dq[2][SUSP_TZ], 0.1);
    EXPECT_EQ(axle->Opp.dq[2][SUSP_TZ], -0.1);
    EXPECT_EQ(axle->Opp.dq[2][SUSP_RZ], 1.0);   /* rz keeps its sign in the steering row */
    EXPECT_EQ(axle->Opp.dq[2][SUSP_LSPRING], 0.1);

    tSuspKnCCfg cfg {};
    cfg.SuspNo = 2;
    tInfo* f = InfoCreate();
    InfoSetString(f, "S.L.tx", "0.3");
    InfoSetString(f, "S.L.tz", "0.1 2");
    auto* rec = static_cast<tSuspKnCLinear*>(SuspKnC_Kin_Linear3D_New(f, &cfg, "S."));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->Const[SUSP_TX], 0.3);
    EXPECT_EQ(rec->Comp[SUSP_TX], 0.0);
    EXPECT_EQ(rec->Comp[SUSP_TZ], 2.0);
    EXPECT_EQ(rec->Const[SUSP_LBUF], 0.1);
    EXPECT_EQ(rec->Comp[SUSP_LBUF], -2.0);
    EXPECT_EQ(rec->Comp[SUSP_LSTABI], 2.0);
    SuspKnC_Kin_Linear_Delete(rec);
    InfoDestroy(f);
}

TEST_F(SuspKnC, FailuresOfNew)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> keys;
        const char* message;
    } cases[] = {
        {{{"SuspF.Kin.Kind", "Linear"}, {"SuspF.Kin.L.tz", "0 1 2"}, {"SuspF.Com.N", "0"}},
         "Suspension KnC front left: Wrong entry for 'SuspF.Kin.L.tz'"},
        {{{"SuspF.Kin.Kind", "Dummy"}, {"SuspF.Com.N", "0"}},
         "Suspension KnC front left: No compression kinematics defined, dtz/dq0=0 < 1e-08"},
        {{{"SuspF.Kin.N", "2"}, {"SuspF.Kin.0.Kind", "Linear"}},
         "Suspension KnC SuspF: No multiple kinematic models supported. Please contact "
         "Kestrion Service Team."},
        {{{"SuspF.Kin.Kind", "Linear"}},
         "Suspension KnC SuspF: No compliance selected, model number 0"},
        {{{"SuspF.Kin.N", "0"}}, "Suspension KnC SuspF: No kinematics selected"},
        /* a count far beyond any file: one message, not one per missing model */
        {{{"SuspF.Kin.Kind", "Linear"}, {"SuspF.Com.N", "88888888888888888888"}},
         "Suspension KnC SuspF: Too many compliance models (2147483647)"},
        {{{"SuspF.Kin.Kind", "Spiral 2"}}, "Suspension KnC SuspF: Unknown kinematics kind "
         "'Spiral', model number 0"},
        {{{"SuspF.Kin.Kind", "Linear"}, {"SuspF.Kin.L.lSpring", "0.3 0.5"}, {"SuspF.Com.N", "0"}},
         "Suspension KnC front left force element with inverse compression gradient (q0=0.000, "
         "q1=0.000, d/dq0 spring,ddamp,buf: 0.500, -1.000, -1.000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SuspKnC_Delete(axle);
        std::memset(axle, 0, sizeof *axle);
        setIndex(0);
        InfoDestroy(inf);
        inf = InfoCreate();
        for (const auto& kv : c.keys)
            set(kv.first, kv.second);
        LogCatcher log;
        EXPECT_EQ(SuspKnC_New(inf, axle), -1);
        EXPECT_TRUE(log.has(c.message)) << LogCatcher::text();
    }
    /* the multiple-models refusal comes before any model exists */
    EXPECT_EQ(axle->KinModels.count, 1);   /* the last case */
}

/* A linear-only axle checks its constant gradients once a record, yet an inverse one is refused
 * in every step outside a model check and run in every step of one. */
TEST_F(SuspKnC, LinearInverseGradientIsRefusedInEveryStep)
{
    set("SuspF.Kin.Kind", "Linear");
    set("SuspF.Kin.L.lDamp", "0.3 0.5");
    set("SuspF.Com.N", "0");
    AppStartInfo.ModelCheck = 1;
    ASSERT_EQ(SuspKnC_New(inf, axle), 0);
    for (int n = 0; n < 6; n++) {
        SCOPED_TRACE(n);
        AppStartInfo.ModelCheck = n == 2 || n == 3 ? 0 : 1;
        axle->Main.q[0] = 0.01 * n;
        LogCatcher log;
        EXPECT_EQ(SuspKnC_Calc(axle, 0.001), AppStartInfo.ModelCheck ? 0 : -1);
        EXPECT_EQ(log.has("Suspension KnC front left force element with inverse compression gradient"),
                  AppStartInfo.ModelCheck == 0) << LogCatcher::text();
        EXPECT_EQ(axle->Main.tot[SUSP_LDAMP], 0.3 + 0.5 * (0.01 * n));
    }
}

TEST_F(SuspKnC, MultipleModelsAndModelCheck)
{
    set("SuspF.Kin.N", "2");
    set("SuspF.Kin.0.Kind", "Linear");
    set("SuspF.Kin.1.Kind", "Dummy");
    {
        LogCatcher log;
        EXPECT_EQ(SuspKnC_New(inf, axle), -1);
        EXPECT_EQ(axle->KinModels.count, 0);
    }
    tInfo* sim = InfoCreate();
    InfoSetString(sim, "MultipKin", "1");
    SimCore.SimParam = sim;
    set("SuspF.Com.N", "0");
    set("SuspF.Kin.0.L.lSpring", "0.3 0.5");
    AppStartInfo.ModelCheck = 1;   /* a model check runs the inverse gradient */
    EXPECT_EQ(SuspKnC_New(inf, axle), 0);
    EXPECT_EQ(axle->KinModels.count, 2);
    EXPECT_NEAR(axle->Main.kin[SUSP_LSPRING], 0.3, 1e-15);
    SimCore.SimParam = nullptr;
    InfoDestroy(sim);
}

TEST_F(SuspKnC, DoubleSidedKindIsCalledOncePerStep)
{
    set("SuspF.Kin.Kind", "TestTwin");
    set("SuspF.Com.N", "0");
    ASSERT_EQ(SuspKnC_New(inf, axle), 0);
    ASSERT_EQ(axle->KinModels.count, 1);
    EXPECT_EQ(axle->KinModels.entries[0].DoubleSided, 1);
    EXPECT_EQ(axle->KinModels.entries[0].HandleB, nullptr);
    EXPECT_EQ(axle->Opp.coordFlags, SUSP_COORD_Q0 | SUSP_COORD_Q2);
    calls.clear();
    axle->Opp.q[0] = 0.04;
    ASSERT_EQ(SuspKnC_Calc(axle, 0.001), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].own, &axle->Main.knc);
    EXPECT_EQ(calls[0].opp, &axle->Opp.knc);
    EXPECT_EQ(axle->Opp.kin[SUSP_TZ], 0.04);
}

TEST_F(SuspKnC, SeparateFileInChassis)
{
    chassisFile("Axle.skc", "FileIdent = Kestrion-SuspKnC-Linear 1\n"
                            "Susp.Kin.L.tz = 0 2\n"
                            "SuspF.Kin.FName = Nowhere.skc\n"
                            "Susp.Com.N = 0\n");
    set("SuspF.Kin.FName", "Axle.skc");
    LogCatcher log;
    ASSERT_EQ(SuspKnC_New(inf, axle), 0) << LogCatcher::text();
    EXPECT_EQ(axle->Main.dq[0][SUSP_TZ], 2.0);
    EXPECT_EQ(axle->Opp.dq[0][SUSP_TZ], 2.0);

    chassisFile("Bad.skc", "FileIdent = Kestrion-SuspKnC-Linear\n");
    SuspKnC_Delete(axle);
    std::memset(axle, 0, sizeof *axle);
    setIndex(0);
    set("SuspF.Kin.FName", "Bad.skc");
    EXPECT_EQ(SuspKnC_New(inf, axle), -1);
    EXPECT_TRUE(log.has("Suspension KnC SuspF: Wrong KnC FileIdent 'Kestrion-SuspKnC-Linear', "
                        "file '" + dataDir + "/Chassis/Bad.skc'")) << LogCatcher::text();
    /* no FileIdent: a mapping file */
    chassisFile("Map.skc", "Susp.Kin.Kind = Linear\n");
    EXPECT_EQ(SuspKnC_CheckFileIdent(inf, axle, "Map.skc", "L"), -1);
}

TEST_F(SuspKnC, SeparateKindFileNeedsNoComplianceCount)
{
    /* the kind of the file's FileIdent serves the compliance as well */
    chassisFile("Twin.skc", "FileIdent = Kestrion-SuspKnC-TestTwin 1\n");
    set("SuspF.Kin.FName", "Twin.skc");
    LogCatcher log;
    ASSERT_EQ(SuspKnC_New(inf, axle), 0) << LogCatcher::text();
    EXPECT_EQ(axle->KinModels.count, 1);
    EXPECT_EQ(axle->ComModels.count, 0);
    EXPECT_FALSE(log.has("No compliance selected")) << LogCatcher::text();
}

TEST_F(SuspKnC, FourLinkStartsOnItsEquations)
{
    /* the demo rear axle in a file of its own, on wheels and tires of the corners */
    std::ifstream demo(std::string(KS_TEST_DATA_DIR) + "/demo_axles_2m/DemoFourLinkR");
    std::string text((std::istreambuf_iterator<char>(demo)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    chassisFile("FourLink.skc", text);
    setIndex(2);
    tMassBody wheel[2] {};
    tInfo* tire = InfoCreate();
    InfoSetString(tire, "NomRadius", "0.3135");
    InfoSetString(tire, "RimRadius", "0.2032");
    InfoSetString(tire, "Radial.Stiffness", "210000");
    for (int s = 0; s < 2; s++) {
        wheel[s].mass = 20;
        wheel[s].pos[0] = 0.1, wheel[s].pos[1] = s ? -1.0 : 1.0, wheel[s].pos[2] = 0.298;
        tSuspKnCCfg& c = s ? axle->Opp.kinIF : axle->Main.kinIF;
        c.WheelBdy = &wheel[s];
        c.TireInf = tire;
    }
    set("SuspR.Kin.FName", "FourLink.skc");
    LogCatcher log;
    EXPECT_EQ(SuspKnC_New(inf, axle), 0) << LogCatcher::text();
    EXPECT_FALSE(log.has("not available")) << LogCatcher::text();
    EXPECT_EQ(LogCatcher::text().find("ERROR"), std::string::npos) << LogCatcher::text();
    SuspKnC_Delete(axle);
    std::memset(axle, 0, sizeof *axle);
    setIndex(0);
    InfoDestroy(tire);
}

TEST_F(SuspKnC, SeparateFileOfTheComplianceBelongsToTheAxle)
{
    chassisFile("Com.skc", "FileIdent = Kestrion-SuspKnC-Dummy 1\nSusp.Com.N = 0\n");
    set("SuspF.Kin.Kind", "Linear");
    set("SuspF.Com.N", "2");
    set("SuspF.Com.0.FName", "Com.skc");
    EXPECT_EQ(SuspKnC_New(inf, axle), 0);
    /* released by SuspKnC_Delete in TearDown; the sanitizer build reports a leak otherwise */
}

TEST_F(SuspKnC, SendAnimAsksTheKinematicsModels)
{
    static int animCalls;
    animCalls = 0;
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &twinNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &twinCalc);
    auto anim = +[](void*, int, int) { animCalls++; };
    Model_SetSlot(&d, SUSPKNC_SLOT_ANIM, anim);
    Model_RegisterStd(ModelClass_SuspKnC, "TestAnim", &d);
    set("SuspF.Kin.Kind", "TestAnim");
    set("SuspF.Com.N", "0");
    ASSERT_EQ(SuspKnC_New(inf, axle), 0);
    SuspKnC_SendAnim(axle);
    EXPECT_EQ(animCalls, 1);
}

TEST(SuspKnCSide, ReadSideCfg)
{
    tInfo* inf = InfoCreate();
    tSuspKnCSideCfg c;
    EXPECT_EQ(SuspKnC_ReadSideCfg(inf, &c, 1, "P."), 0);
    EXPECT_EQ(c.Prefix, "P.L.");
    EXPECT_EQ(c.Mirror, 1);
    EXPECT_EQ(c.RotOrder, SUSP_ROT_ZXY);
    EXPECT_EQ(c.Sign[1][0], -1);
    EXPECT_EQ(c.Sign[1][1], 1);
    EXPECT_EQ(c.Sign[5][3], 1);
    EXPECT_EQ(c.Sign[6][5], -1);
    SuspKnC_ReadSideCfg(inf, &c, 0, "P.");
    EXPECT_EQ(c.Mirror, 0);

    InfoSetString(inf, "P.InputSide", "left+right");
    InfoSetString(inf, "P.ValidSide", "left");
    InfoSetString(inf, "P.RotOrder", "xyz");
    EXPECT_EQ(SuspKnC_ReadSideCfg(inf, &c, 3, "P."), 1);
    EXPECT_EQ(c.Prefix, "P.R.");
    EXPECT_EQ(c.Mirror, 0);
    EXPECT_EQ(c.RotOrder, SUSP_ROT_REFUSED);
    EXPECT_EQ(SuspKnC_ReadSideCfg(inf, &c, 2, "P."), 0);

    InfoSetString(inf, "P.InputSide", "");   /* acts as "right" */
    SuspKnC_ReadSideCfg(inf, &c, 2, "P.");
    EXPECT_EQ(c.Prefix, "P.R.");
    EXPECT_EQ(c.Mirror, 1);
    const std::string longPrefix(100, 'x');
    SuspKnC_ReadSideCfg(inf, &c, 0, longPrefix.c_str());
    EXPECT_EQ(c.Prefix, longPrefix + "L.");   /* no length limit */
    InfoDestroy(inf);
}

} // namespace

namespace {

std::vector<double> numbers(const std::vector<std::string>& row)
{
    std::vector<double> v;
    for (size_t i = 1; i < row.size(); i++)
        v.push_back(std::stod(row[i]));
    return v;
}

struct Centres : public ::testing::Test {
    void SetUp() override
    {
        axle = static_cast<tSuspAxle*>(std::calloc(1, sizeof(tSuspAxle)));
        std::memset(&body, 0, sizeof body);
        for (int i = 0; i < 9; i++)
            body.Tr2Fr0[i] = i % 4 == 0 ? 1.0 : 0.0;
        axle->Main.body = &body;
        axle->Opp.body = &body;
    }
    void TearDown() override { std::free(axle); }
    tSuspAxle* axle = nullptr;
    tBodyFrame body;
};

TEST_F(Centres, AgainstTheOracle)
{
    int n[3] = {0, 0, 0};
    for (const auto& row : fixtureRows("knc_centres.txt")) {
        const std::vector<double> v = numbers(row);
        SCOPED_TRACE(row[0] + " " + row[1]);
        if (row[0] == "roll" || row[0] == "pitch") {
            tSuspCorner& A = axle->Main;
            tSuspCorner& B = axle->Opp;
            std::memcpy(A.tire.P_t_0, &v[0], 3 * sizeof(double));
            std::memcpy(B.tire.P_t_0, &v[3], 3 * sizeof(double));
            std::memcpy(A.axisDir, &v[6], 3 * sizeof(double));
            std::memcpy(A.axisPnt, &v[9], 3 * sizeof(double));
            std::memcpy(B.axisDir, &v[12], 3 * sizeof(double));
            std::memcpy(B.axisPnt, &v[15], 3 * sizeof(double));
            if (row[0] == "roll") {
                SuspKnC_CalcRollCenter(axle, &v[18]);
                EXPECT_NEAR(axle->RollCenter_y, v[21], 1e-10);
                EXPECT_NEAR(axle->RollCenter_z, v[22], 1e-10);
                for (int i = 0; i < 3; i++) {
                    EXPECT_NEAR(axle->RollCenter_0[i], v[23 + i], 1e-10);
                    EXPECT_NEAR(axle->RollCenter_1[i], v[23 + i], 1e-10);   /* body at the origin */
                }
                n[0]++;
            } else {
                double out[8];
                SuspKnC_CalcPitchCenter(&A, &B, out, &v[18]);
                EXPECT_NEAR(out[6], v[21], 1e-10);
                EXPECT_NEAR(out[7], v[22], 1e-10);
                for (int i = 0; i < 3; i++)
                    EXPECT_NEAR(out[i], v[23 + i], 1e-10);
                n[1]++;
            }
        } else if (row[0] == "steer") {
            const bool left = v[0] < 0;
            tSuspCorner& C = left ? axle->Main : axle->Opp;
            C.coordFlags = SUSP_COORD_Q0 | SUSP_COORD_Q2;
            std::memcpy(C.omegaDq[2], &v[1], 3 * sizeof(double));
            std::memcpy(C.transDq[2], &v[4], 3 * sizeof(double));
            std::memcpy(body.Tr2Fr0, &v[7], 9 * sizeof(double));
            std::memcpy(C.frame.t_0, &v[16], 3 * sizeof(double));
            std::memcpy(C.tire.P_t_0, &v[19], 3 * sizeof(double));
            std::memcpy(C.tire.Tr_W2Fr0, &v[22], 9 * sizeof(double));
            SuspKnC_CalcKinValues(axle, &v[31]);
            EXPECT_NEAR(C.CastorAng, v[40], 1e-10);
            EXPECT_NEAR(C.KingpinAng, v[41], 1e-10);
            EXPECT_NEAR(C.CastorOffset, v[42], 1e-10);
            EXPECT_NEAR(C.KingpinOffset, v[43], 1e-10);
            C.coordFlags = 0;
            n[2]++;
        }
    }
    EXPECT_EQ(n[0], 4);
    EXPECT_EQ(n[1], 3);
    EXPECT_EQ(n[2], 5);
}

TEST_F(Centres, DegenerateConstructions)
{
    tSuspCorner& L = axle->Main;
    tSuspCorner& R = axle->Opp;
    const double up[3] = {0, 0, 1};
    /* contact points 1e-10 apart: their midpoint, no offsets */
    L.tire.P_t_0[1] = 0.5 + 1e-10;
    R.tire.P_t_0[1] = 0.5;
    L.axisDir[0] = R.axisDir[0] = 1.0;
    SuspKnC_CalcRollCenter(axle, up);
    EXPECT_NEAR(axle->RollCenter_0[1], 0.5 + 0.5e-10, 1e-15);
    EXPECT_EQ(axle->RollCenter_y, 0.0);
    EXPECT_EQ(axle->RollCenter_z, 0.0);
    /* parallel instant-centre lines: the midpoint (roll), the rear contact point (pitch) */
    L.tire.P_t_0[1] = 0.8;
    R.tire.P_t_0[1] = -0.8;
    L.axisPnt[2] = R.axisPnt[2] = 0.3;
    L.axisPnt[1] = 0.8;
    R.axisPnt[1] = -0.8;
    SuspKnC_CalcRollCenter(axle, up);
    EXPECT_NEAR(axle->RollCenter_y, 0.0, 1e-15);
    EXPECT_NEAR(axle->RollCenter_z, 0.0, 1e-15);
    double out[8];
    L.tire.P_t_0[0] = 1.5;
    L.tire.P_t_0[1] = R.tire.P_t_0[1] = 0.8;
    /* axes along x never meet the side plane: the rear contact point */
    SuspKnC_CalcPitchCenter(&L, &R, out, up);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.8);
    EXPECT_EQ(out[2], 0.0);
    EXPECT_EQ(out[6], 0.0);
    EXPECT_EQ(out[7], 0.0);
    /* axes along y through points at equal height: parallel lines, again the rear point */
    L.axisDir[0] = R.axisDir[0] = 0.0;
    L.axisDir[1] = R.axisDir[1] = 1.0;
    L.axisPnt[0] = 3.0;
    R.axisPnt[0] = 1.5;
    L.axisPnt[2] = 0.3;
    R.axisPnt[2] = 0.3;
    SuspKnC_CalcPitchCenter(&L, &R, out, up);
    EXPECT_NEAR(out[6], 0.0, 1e-15);
    EXPECT_NEAR(out[7], 0.0, 1e-15);
    /* without a steering coordinate the values stay */
    L.CastorAng = 0.25;
    L.omegaDq[2][2] = 1.0;
    const double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    SuspKnC_CalcKinValues(axle, M);
    EXPECT_EQ(L.CastorAng, 0.25);
}

} // namespace

namespace {

void* addOneNew(tInfo*, tSuspKnCCfg*, const char*, const char*)
{
    static int token;
    return &token;
}
int addOneCalc(void*, tSuspKnCIF* own, tSuspKnCIF*, double)
{
    for (double& v : own->Com)
        v += 1.0;
    return 0;
}

TEST_F(SuspKnC, SetZeroClearsWhatTheModelsBeforeItAdded)
{
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &addOneNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &addOneCalc);
    Model_RegisterStd(ModelClass_SuspKnC_Com, "TestAddOne", &d);
    set("SuspF.Kin.Kind", "Linear");
    set("SuspF.Com.N", "4");
    set("SuspF.Com.0.Kind", "TestAddOne");
    set("SuspF.Com.1.Kind", "SetZero");
    set("SuspF.Com.1.Data.Names", "tz ~lShock rz tz");
    set("SuspF.Com.2.Kind", "TestAddOne");
    set("SuspF.Com.3.Kind", "Dummy");
    ASSERT_EQ(SuspKnC_New(inf, axle), 0);
    ASSERT_EQ(SuspKnC_Calc(axle, 0.001), 0);
    for (const tSuspCorner* c : {&axle->Main, &axle->Opp})
        for (int k = 0; k < SUSP_NKIN; k++)
            EXPECT_EQ(c->com[k], k == SUSP_TZ || k == SUSP_RZ ? 1.0 : 2.0) << k;
}

TEST_F(SuspKnC, SetZeroNameLists)
{
    tSuspKnCCfg cfg {};
    const std::string longWord = std::string("lSpring") + std::string(73, 'x');
    struct {
        const char* key;
        std::string names;
        int n;
        std::string msg;
    } cases[] = {
        {nullptr, "", 0, ""},
        {"S.Data.Names", "", 0, ""},
        {"S.Data.Names", "tx ty tz rx ry rz lSpring lDamp lBuf lStabi", 10, ""},
        {"S..Data.Names", "lBuf", 1, ""},   /* the doubled dot when the other is missing */
        {"S.Data.Names", "tx ty tz rx ry rz lSpring lDamp lBuf lStabi tz", -1,
         "Suspension KnC 'SetZero' front left 'SetZero': Too many quantity defined"},
        {"S.Data.Names", "tz lShock", -1,
         "Suspension KnC 'SetZero' front left 'SetZero': Unknown quantity name 'lShock'"},
        /* compared by its first 63 characters only */
        {"S.Data.Names", longWord, -1, "Unknown quantity name '" + longWord.substr(0, 63) + "'"},
    };
    for (const auto& t : cases) {
        InfoDestroy(inf);
        inf = InfoCreate();
        if (t.key)
            set(t.key, t.names.c_str());
        LogCatcher log;
        void* m = SuspKnC_Com_SetZero_New(inf, &cfg, "S.");
        if (t.n < 0) {
            EXPECT_EQ(m, nullptr) << t.names;
            EXPECT_TRUE(log.has(t.msg)) << log.text();
            continue;
        }
        ASSERT_NE(m, nullptr) << t.names;
        EXPECT_EQ(static_cast<tSuspKnCSetZero*>(m)->n, t.n);
        delete static_cast<tSuspKnCSetZero*>(m);
    }
}

/* An axle of one Linear kinematics model per side runs it without the model table and without
 * clearing its outputs first: what the corners get must be what the table gives (here with a
 * compliance model that adds nothing), bit for bit, whatever the outputs held before. */
TEST_F(SuspKnC, LinearAloneGivesWhatTheModelTableGives)
{
    struct Result {
        double kin[SUSP_NKIN], tot[SUSP_NKIN], vel[SUSP_NKIN], dq[3][SUSP_NKIN];
    };
    const auto run = [&](bool withCom, Result out[2]) {
        SuspKnC_Delete(axle);
        std::memset(axle, 0, sizeof *axle);
        setIndex(0);
        InfoDestroy(inf);
        inf = InfoCreate();
        set("SuspF.Kin.Kind", "Linear3D");
        set("SuspF.Kin.L.tz", "0.01 1.2 -0.1 0.03");
        set("SuspF.Kin.L.rz", "-0.001 0.035 0.002 5");
        set("SuspF.Kin.L.lSpring", "0.15 -1.0 0.25 -0.5");
        set("SuspF.Kin.L.rx", "0 0 0 0");   /* zeros whose signs the right side mirrors */
        set("SuspF.Com.N", withCom ? "1" : "0");
        if (withCom)
            set("SuspF.Com.0.Kind", "Dummy");
        ASSERT_EQ(SuspKnC_New(inf, axle), 0);
        ASSERT_EQ(axle->ComModels.count, withCom ? 1 : 0);
        for (tSuspCorner* C : {&axle->Main, &axle->Opp}) {
            /* outputs left over from before: a model that assigns them all hides them */
            for (double* v : {C->knc.Kin, C->knc.dqComp, C->knc.dqSteer, C->knc.dqCompOpp})
                for (int k = 0; k < SUSP_NKIN; k++)
                    v[k] = std::nan("");
        }
        const double q[2][9] = {{0.05, 0.5, 1.0, 0, 0, 0, -0.0, 0.2, 0.0},
                                {-0.02, -0.3, 0.0, 0, 0, 0, 0.01, -0.1, 0.0}};
        for (int s = 0; s < 2; s++) {
            tSuspCorner& C = s == 0 ? axle->Main : axle->Opp;
            std::memcpy(C.q, q[s], sizeof q[s]);
        }
        ASSERT_EQ(SuspKnC_Calc(axle, 0.001), 0);
        for (int s = 0; s < 2; s++) {
            const tSuspCorner& C = s == 0 ? axle->Main : axle->Opp;
            std::memcpy(out[s].kin, C.kin, sizeof C.kin);
            std::memcpy(out[s].tot, C.tot, sizeof C.tot);
            std::memcpy(out[s].vel, C.vel, sizeof C.vel);
            std::memcpy(out[s].dq, C.dq, sizeof C.dq);
        }
    };
    Result alone[2], table[2];
    run(false, alone);
    run(true, table);
    for (int s = 0; s < 2; s++) {
        EXPECT_EQ(std::memcmp(&alone[s], &table[s], sizeof alone[s]), 0) << "side " << s;
        for (int k = 0; k < SUSP_NKIN; k++)
            EXPECT_FALSE(std::isnan(alone[s].tot[k])) << "side " << s << " k " << k;
    }
    EXPECT_EQ(alone[0].kin[SUSP_TZ], 0.01 + 1.2 * 0.05 + -0.1 * -0.02 + 0.03 * -0.0);
}

/* The same over several steps and a second set of data read into the axle after the first was
 * deleted (its records may take the old ones' addresses): every step's corner values, the
 * gradients among them, are those of the model table, bit for bit. */
TEST_F(SuspKnC, LinearAloneFollowsEveryStepAndEveryNewRecord)
{
    struct Step {
        double kin[SUSP_NKIN], com[SUSP_NKIN], tot[SUSP_NKIN], vel[SUSP_NKIN];
        double velExt[SUSP_NKIN], velTot[SUSP_NKIN], dq[3][SUSP_NKIN];
    };
    const char* const data[2][4] = {
        {"0.01 1.2 -0.1 0.03", "-0.001 0.035 0.002 5", "0.15 -1.0 0.25 -0.5", "0 0 0 0"},
        {"-0.02 0.9 0.05 -0.01", "0.003 -0.01 0 2", "0.2 -0.8 -0.1 0.4", "0.01 -0 0 -0"}};
    const double q0[5] = {0.05, -0.0, 0.0, 0.07, std::nan("")};
    const auto run = [&](bool withCom, std::vector<Step>& out) {
        for (int ds = 0; ds < 2; ds++) {
            SuspKnC_Delete(axle);
            if (ds == 0)   /* the second set is read into the corners as the first left them */
                std::memset(axle, 0, sizeof *axle);
            setIndex(0);
            InfoDestroy(inf);
            inf = InfoCreate();
            set("SuspF.Kin.Kind", "Linear3D");
            set("SuspF.Kin.L.tz", data[ds][0]);
            set("SuspF.Kin.L.rz", data[ds][1]);
            set("SuspF.Kin.L.lSpring", data[ds][2]);
            set("SuspF.Kin.L.rx", data[ds][3]);
            set("SuspF.Com.N", withCom ? "1" : "0");
            if (withCom)
                set("SuspF.Com.0.Kind", "Dummy");
            ASSERT_EQ(SuspKnC_New(inf, axle), 0);
            for (int n = 0; n < 5; n++) {
                for (int s = 0; s < 2; s++) {
                    tSuspCorner& C = s == 0 ? axle->Main : axle->Opp;
                    C.q[0] = s == 0 ? q0[n] : -0.5 * q0[(n + 1) % 4];
                    C.q[1] = 0.1 * n - 0.2;
                    C.q[6] = n % 2 ? -0.0 : 0.01 * n;
                    C.q[7] = -0.05 * n;
                    C.ext[SUSP_LSPRING] = 0.001 * n;
                }
                ASSERT_EQ(SuspKnC_Calc(axle, 0.001), 0);
                for (const tSuspCorner* C : {&axle->Main, &axle->Opp}) {
                    Step st;
                    std::memcpy(st.kin, C->kin, sizeof st.kin);
                    std::memcpy(st.com, C->com, sizeof st.com);
                    std::memcpy(st.tot, C->tot, sizeof st.tot);
                    std::memcpy(st.vel, C->vel, sizeof st.vel);
                    std::memcpy(st.velExt, C->velExt, sizeof st.velExt);
                    std::memcpy(st.velTot, C->velTot, sizeof st.velTot);
                    std::memcpy(st.dq, C->dq, sizeof st.dq);
                    out.push_back(st);
                }
            }
        }
    };
    std::vector<Step> alone, table;
    run(false, alone);
    run(true, table);
    ASSERT_EQ(alone.size(), 20u);
    ASSERT_EQ(table.size(), alone.size());
    for (size_t i = 0; i < alone.size(); i++)
        EXPECT_EQ(std::memcmp(&alone[i], &table[i], sizeof alone[i]), 0) << "entry " << i;
    /* the second set's gradients reached the corner */
    EXPECT_EQ(alone[10].dq[0][SUSP_TZ], 0.9);
    EXPECT_EQ(alone[10].dq[2][SUSP_RZ], 2.0);
}

/* Records whose opposite-compression or steering column holds zeros (of either sign, the right
 * side's mirrored ones among them) and constants of either zero: the linear-only step leaves
 * those columns out where that changes no bit, so its kinematic values must still be the model
 * table's, bit for bit, also for zeros of either sign in the coordinates and for coordinates
 * that are not finite. */
TEST_F(SuspKnC, LinearAloneWithZeroColumnsGivesWhatTheModelTableGives)
{
    struct Case {
        int main;            /* 0: front (Linear2D steers), 2: rear (Linear2D takes q1) */
        const char* kind;
        const char* tz;
        const char* rx;
        const char* rz;
    } const cases[] = {
        {0, "Linear2D", "0 1 0", "0.01 0 0", "-0.001 0.035 5"},
        {2, "Linear2D", "0 1 0", "0.01 0 0", "-0.0015 -0.01 0"},
        {2, "Linear2D", "-0 1 -0", "-0 -0 0.2", "0 -0.01 -0"},
        {0, "Linear", "-0 1", "-0 0", "0 0.035"},
    };
    const double inf_ = std::numeric_limits<double>::infinity();
    /* own compression, the other side's, steering coordinate per step */
    const double q[][3] = {{0.05, -0.02, 0.01}, {-0.0, 0.0, -0.0}, {0.0, -0.0, 0.0},
                           {-0.03, 0.04, -0.02}, {0.01, inf_, 0.0}, {0.02, 0.01, std::nan("")},
                           {-0.0, -0.0, -inf_}, {0.0, 0.0, 0.0}};
    struct Step {
        double kin[SUSP_NKIN];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " corner " + std::to_string(c.main) + " rx " + c.rx);
        const auto run = [&](bool withCom, std::vector<Step>& out) {
            SuspKnC_Delete(axle);
            std::memset(axle, 0, sizeof *axle);
            setIndex(c.main);
            InfoDestroy(inf);
            inf = InfoCreate();
            const std::string S = c.main == 0 ? "SuspF." : "SuspR.";
            set((S + "Kin.Kind").c_str(), c.kind);
            set((S + "Kin.L.tz").c_str(), c.tz);
            set((S + "Kin.L.rx").c_str(), c.rx);
            set((S + "Kin.L.rz").c_str(), c.rz);
            set((S + "Com.N").c_str(), withCom ? "1" : "0");
            if (withCom)
                set((S + "Com.0.Kind").c_str(), "Dummy");
            ASSERT_EQ(SuspKnC_New(inf, axle), 0);
            for (const auto& qs : q) {
                axle->Main.q[0] = qs[0];
                axle->Opp.q[0] = qs[1];
                axle->Main.q[6] = qs[2];
                axle->Opp.q[6] = -qs[2];
                /* a rear corner keeps the steering coordinate it was given */
                axle->Main.knc.qSteer = qs[2];
                axle->Opp.knc.qSteer = qs[2];
                SuspKnC_Calc(axle, 0.001);
                for (const tSuspCorner* C : {&axle->Main, &axle->Opp}) {
                    Step st;
                    std::memcpy(st.kin, C->kin, sizeof st.kin);
                    out.push_back(st);
                }
            }
        };
        std::vector<Step> alone, table;
        run(false, alone);
        run(true, table);
        ASSERT_EQ(alone.size(), 2 * std::size(q));
        ASSERT_EQ(table.size(), alone.size());
        for (size_t i = 0; i < alone.size(); i++)
            for (int k = 0; k < SUSP_NKIN; k++)
                EXPECT_EQ(std::bit_cast<uint64_t>(alone[i].kin[k]), std::bit_cast<uint64_t>(table[i].kin[k]))
                    << "step " << i / 2 << " side " << i % 2 << " k " << k;
    }
}

/* What a linear-only axle's corners take of the record's gradients (transDq, maggi, the
 * equations' transDq0) is that record's, also after a second data set was read into the same
 * corners; and caster and kingpin values read after cycles nobody read them equal those of every
 * cycle, whether the steering axis is one known to turn in every cycle (a rotation about z per
 * q2) or not (a second component about x or y). */
TEST_F(SuspKnC, LinearCornersTakeEachRecordAndEveryReaderItsCycle)
{
    struct Data {
        const char* rx;
        const char* ry;
        const char* rz;
        int steersAlways;
    } const data[] = {
        {"0.01 0 0", "0 0 -0", "-0.001 0.035 5", 1},
        {"0.01 0.002 0.3", "0 0 0", "0.002 -0.01 2", 0},
        {"0.01 0 0", "0 0.01 -0.2", "0.002 -0.01 -3", 0},
    };
    const bool readAt[8] = {false, false, true, false, false, true, true, false};
    for (int ds = 0; ds < 3; ds++) {
        SCOPED_TRACE("data set " + std::to_string(ds));
        SuspKnC_Delete(axle);
        setIndex(0);   /* the corners as the last set left them */
        InfoDestroy(inf);
        inf = InfoCreate();
        set("SuspF.Kin.Kind", "Linear2D");
        set("SuspF.Kin.L.tz", ds == 1 ? "0 0.9 0.01" : "0 1 0");
        set("SuspF.Kin.L.tx", ds == 1 ? "0 0.02 -0.01" : "0 0 0");
        set("SuspF.Kin.L.rx", data[ds].rx);
        set("SuspF.Kin.L.ry", data[ds].ry);
        set("SuspF.Kin.L.rz", data[ds].rz);
        set("SuspF.Com.N", "0");
        ASSERT_EQ(SuspKnC_New(inf, axle), 0);
        for (int n = 0; n < 8; n++) {
            for (int s = 0; s < 2; s++) {
                tSuspCorner& C = s == 0 ? axle->Main : axle->Opp;
                C.q[0] = 0.01 * n - 0.03 * s;
                C.q[6] = 0.002 * n * (s ? -1 : 1);
                for (int i = 0; i < 3; i++) {
                    C.frame.t_0[i] = 0.1 * (i + 1) + 0.001 * n;
                    C.tire.P_t_0[i] = (i == 1 ? (s ? -0.8 : 0.8) : 0.0) + 0.002 * n;
                }
                const double T[9] = {1, -0.01 * n, 0, 0.01 * n, 1, 0, 0, 0, 1};
                std::memcpy(C.tire.Tr_W2Fr0, T, sizeof T);
            }
            ASSERT_EQ(SuspKnC_Calc(axle, 0.001), 0);
            for (tSuspCorner* C : {&axle->Main, &axle->Opp})
                SuspCorner_CalcKin(C);
            for (const tSuspCorner* C : {&axle->Main, &axle->Opp})
                for (int q : {0, 2})
                    for (int k = 0; k < 3; k++) {
                        EXPECT_EQ(std::memcmp(&C->transDq[q][k], &C->dq[q][SUSP_TX + k], 8), 0);
                        EXPECT_EQ(std::memcmp(&C->maggi[q][k], &C->dq[q][SUSP_RX + k], 8), 0);
                        if (q == 0) {
                            EXPECT_EQ(std::memcmp(&C->eqIn.transDq0[k], &C->dq[0][SUSP_TX + k], 8), 0);
                        }
                    }
            EXPECT_EQ(axle->Main.linSteers, data[ds].steersAlways);
            /* the twin takes this cycle's values as a reader in every cycle would */
            auto twin = std::make_unique<tSuspAxle>(*axle);
            const double M[9] = {1, 0, 0.001 * n, 0, 1, 0, -0.001 * n, 0, 1};
            SuspKnC_CalcKinValues(twin.get(), M);
            const int read[2] = {readAt[n], readAt[(n + 3) % 8]};
            SuspKnC_CalcKinValuesRead(axle, M, read);
            for (int s = 0; s < 2; s++) {
                if (!read[s])
                    continue;
                const tSuspCorner& C = s == 0 ? axle->Main : axle->Opp;
                const tSuspCorner& R = s == 0 ? twin->Main : twin->Opp;
                for (double tSuspCorner::*v : {&tSuspCorner::CastorAng, &tSuspCorner::KingpinAng,
                                               &tSuspCorner::CastorOffset, &tSuspCorner::KingpinOffset})
                    EXPECT_EQ(std::memcmp(&(C.*v), &(R.*v), 8), 0) << "cycle " << n << " side " << s;
                EXPECT_EQ(std::memcmp(&C.kingpin[3], &R.kingpin[3], 24), 0) << "cycle " << n;
            }
        }
    }
}

} // namespace
