/* The kind "GT_SUITE" against the stand-in GT link library: the parameters and link options, the
 * model file, the checks of the GT model's interface, the fixed inputs and outputs, the extra
 * quantities and the end of the connection. */
#include "powertrain/couplings/PTCouplings.h"
#include "powertrain/control/PTControl.h"
#include "powertrain/tests/ptTestKinds.h"
#include "powertrain/tests/stubs_so/ptStubs.h"

#include "base/Utils.h"
#include "quantities/DDict.h"

#include <dlfcn.h>
#include <functional>

namespace {

class PTGT : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        DDict_Init();
        SimParameters = InfoCreate();
        InfoSetString(SimParameters, "GT.Lib." KS_PLATFORM, KS_STUB_GT);
        PowerTrain_GT_SUITE_Register();
        lib_ = dlopen(KS_STUB_GT, RTLD_NOW);
        ASSERT_NE(lib_, nullptr) << dlerror();
        auto fn = reinterpret_cast<tGTStubScript* (*)()>(dlsym(lib_, "GTStub_Script"));
        ASSERT_NE(fn, nullptr);
        S = fn();
        *S = tGTStubScript{};
        std::snprintf(S->Version, sizeof S->Version, "v2020 build 1 ");
        S->RcInitialize = 1;
        S->RcFileCheck = 1;
        S->nIn = 23;
        S->nOut = 98;
        S->BrakeLoc = 2;
        S->DriverLoc = 2;
        S->PTKind = 0;
        S->GBKind = 1;
        S->nFGears = 2;
        S->FGears[0] = 3.5;
        S->FGears[1] = 2.0;
        S->BGear = 3.2;
        S->iDiff = 3.1;
        S->RotvMax = 600;
        S->RotvIdle = 80;
        S->VMax = 50;
        p_.set("PowerTrain.Kind", "GT_SUITE").set("PowerTrain.GT.ModelName", "model.gtm");
    }
    void TearDown() override
    {
        PTFixture::TearDown();
        DDict_Cleanup();
        InfoDestroy(SimParameters);
        SimParameters = nullptr;
        dlclose(lib_);
    }
    static int step(double dt = 0.001)
    {
        const tPTClassSlot& K = powerTrain.PT.K;
        return Model_SlotFunc<int(void*, tPowerTrainIF*, double)>(&K.Descr, MODEL_SLOT_CALC)(K.Inst, &PowerTrain.IF, dt);
    }
    void* lib_ = nullptr;
    tGTStubScript* S = nullptr;
    PTParams p_;
};

TEST_F(PTGT, ParameterString)
{
    struct Case {
        const char* names;
        const char* values;
        bool ok;
        const char* params;
        int n;
    } const cases[] = {
        {nullptr, nullptr, true, "ign;ign", 1},
        {"", "", true, "", 0},
        {"a\tb", "1 2", true, "a\tb;1 2", 2},
        {"a b", "1", false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names ? c.names : "defaults");
        if (c.names) {
            p_.set("PowerTrain.GT.ParamNames", c.names).set("PowerTrain.GT.ParamValues", c.values);
        }
        PTLog log;
        EXPECT_EQ(PowerTrain_New(p_.inf, {}), c.ok ? 0 : -1) << log.all();
        EXPECT_FALSE(log.has(":::")) << log.all();
        if (c.ok) {
            EXPECT_STREQ(S->Params, c.params);
            EXPECT_EQ(S->nParams, c.n);
        } else {
            EXPECT_TRUE(log.has("GT_SUITE: Number of parameters 'GT.ParamName' doesn't match number of values "
                                "'GT.ParamValues' given."))
                << log.all();
        }
        PowerTrain_Delete();
    }
    /* the trace lines only with "GT.Debug" */
    InfoSetString(SimParameters, "GT.Debug", "1");
    p_.set("PowerTrain.GT.ParamNames", "ign").set("PowerTrain.GT.ParamValues", "ign");
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0) << log.all();
    EXPECT_TRUE(log.has(":::     Params: 'ign;ign' nParams: 1")) << log.all();
    PowerTrain_Delete();
    EXPECT_TRUE(log.has("::: *** terminate()")) << log.all();
    InfoSetString(SimParameters, "GT.Debug", "0");
}

TEST_F(PTGT, ModelFileAndLinkOptions)
{
    struct Case {
        const char* model;
        bool ok;
        const char* message;
    } const cases[] = {
        {"m.dat", true, nullptr},
        {"dir.x/model", true, "No extension given, using .dat file for simulation"},
        {"model.txt", false, "GT_SUITE: 'GT.ModelName'=model.txt  has wrong file extension: '.txt'."},
        {"", false, "No entry 'PowerTrain.GT.ModelName'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        p_.set("PowerTrain.GT.ModelName", c.model);
        PTLog log;
        EXPECT_EQ(PowerTrain_New(p_.inf, {}), c.ok ? 0 : -1) << log.all();
        if (c.message) {
            EXPECT_TRUE(log.has(c.message)) << log.all();
        }
        PowerTrain_Delete();
    }
    /* the options with the monitor switch, cut to 63 characters */
    p_.set("PowerTrain.GT.ModelName", "m.gtm").set("PowerTrain.GT.MonitorVisible", "1");
    p_.set("PowerTrain.GT.GTLinkOptions", "-a");
    ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0);
    EXPECT_EQ(std::string(S->LinkEnv).rfind("-a -m:on", 0), 0u) << S->LinkEnv;
    PowerTrain_Delete();
    const std::string longOpt(80, 'o');
    p_.set("PowerTrain.GT.GTLinkOptions", longOpt.c_str());
    ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0);
    EXPECT_EQ(std::string(S->LinkEnv), longOpt.substr(0, 63));
}

TEST_F(PTGT, InterfaceChecksAtNew)
{
    struct Case {
        const char* name;
        std::function<void(tGTStubScript*)> script;
        bool ok;
        const char* message;
    } const cases[] = {
        {"driver in GT, brake here", [](tGTStubScript* s) { s->DriverLoc = 1; }, false,
         "GT_SUITE: Not possible to use GT driver model together with Kestrion brake model."},
        {"driver and brake in GT",
         [](tGTStubScript* s) {
             s->DriverLoc = 1;
             s->BrakeLoc = 1;
         },
         true, "GT_SUITE: GT-Suite driver is used."},
        {"no interface", [](tGTStubScript* s) { s->BrakeLoc = 3; }, false,
         "GT_SUITE: No Kestrion Interface included in GT-Suite model."},
        /* the fixed positions need 23 inputs and 98 outputs */
        {"20 inputs", [](tGTStubScript* s) { s->nIn = 20; }, false,
         "GT_SUITE: The GT model has 20 inputs and 98 outputs; at least 23 inputs and 98 outputs are needed."},
        {"97 outputs", [](tGTStubScript* s) { s->nOut = 97; }, false,
         "GT_SUITE: The GT model has 23 inputs and 97 outputs; at least 23 inputs and 98 outputs are needed."},
        {"forward gears", [](tGTStubScript* s) { s->nFGears = 50; }, false,
         "PowerTrain GT_SUITE: Wrong number of forward gears, got 50 (0 .. 42)"},
        {"engine speeds", [](tGTStubScript* s) { s->RotvIdle = 700; }, false,
         "GT_SUITE: Engine idle velocity must be smaller than the engine maximum velocity"},
        {"initialize", [](tGTStubScript* s) { s->RcInitialize = 0; }, false, "GT_SUITE: Initializing failed."},
        {"version", [](tGTStubScript* s) { s->Version[0] = '\0'; }, false,
         "GT_SUITE: Error trying to get library version. (Error:1, Name:'')"},
        {"file check", [](tGTStubScript* s) { s->RcFileCheck = -2; }, false,
         "GT_SUITE: Specified GT data file has not been created by a GT-Suite vv2020_build_1 product."},
        {"startup", [](tGTStubScript* s) { s->RcStartup = -2; }, false,
         "GT_SUITE: An error has occurred in the GT-SUITE application during Initialization."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tGTStubScript saved = *S;
        c.script(S);
        PTLog log;
        EXPECT_EQ(PowerTrain_New(p_.inf, {}), c.ok ? 0 : -1) << log.all();
        EXPECT_TRUE(log.has(c.message)) << log.all();
        PowerTrain_Delete();
        *S = saved;
    }
    /* a start refused after the connection was opened closes it; one whose GT side failed does not */
    S->nIn = 20;
    EXPECT_EQ(PowerTrain_New(p_.inf, {}), -1);
    EXPECT_EQ(S->nShutDown, 1);
    S->nIn = 23;
    S->RcStartup = -3;
    EXPECT_EQ(PowerTrain_New(p_.inf, {}), -1);
    EXPECT_EQ(S->nShutDown, 1);
    EXPECT_EQ(S->nFinalAdvance, 0);
}

TEST_F(PTGT, ConfigurationFromTheGTModel)
{
    struct Case {
        int ptKind, gbKind;
        double rotvMax;
        int wantPT, wantGB;
    } const cases[] = {
        {0, 1, 600, 0, 1},
        {9, 5, 600, 2, 0},   /* GBKind 0: the model's gear ratios are not read */
        {6, 1, 0, 6, 1},     /* no engine speed checks for a BEV */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ptKind);
        S->PTKind = c.ptKind;
        S->GBKind = c.gbKind;
        S->RotvMax = c.rotvMax;
        PTLog log;
        ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0) << log.all();
        const tPowerTrainCfgIF& cfg = powerTrain.PT.CfgIF;
        EXPECT_EQ(cfg.PTKind, c.wantPT);
        EXPECT_EQ(cfg.GBKind, c.wantGB);
        if (c.wantGB != 0) {
            EXPECT_EQ(cfg.nFGears, 2);
            EXPECT_EQ(cfg.iForwardGears[2], 2.0);
            EXPECT_EQ(cfg.iBackwardGears[1], 3.2);
            EXPECT_EQ(cfg.nBGears, 1);
        } else {
            EXPECT_NE(cfg.iForwardGears[1], 3.5);
        }
        EXPECT_EQ(cfg.DL_iDiff_mean, 3.1);
        EXPECT_EQ(cfg.Velocity_max, 50.0);
        EXPECT_EQ(ptControl.Consump.Fuel.On, c.wantPT != 6);
        EXPECT_EQ(ptControl.Consump.Elec.On, c.wantPT != 0);
        PowerTrain_Delete();
    }
}

TEST_F(PTGT, CycleExchangesTheFixedAndExtraValues)
{
    S->nIn = 102;
    S->nOut = 101;
    std::snprintf(S->InName[0], sizeof S->InName[0], "Engine speed ");
    std::snprintf(S->InName[1], sizeof S->InName[1], "Not there");
    std::snprintf(S->OutName[0], sizeof S->OutName[0], "Out A");
    double engineSpeed = 123.0;
    DDefDouble(nullptr, "Engine_speed", "rad/s", &engineSpeed, DVA_None);
    for (int i = 0; i < 101; i++)
        S->OutVals[i] = 1000 + i;
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0) << log.all();
    tPowerTrainIF& IF = PowerTrain.IF;
    IF.Gas = 0.3;
    IF.WheelIn[3].Trq_WhlBearing = -4.0;
    ASSERT_EQ(step(), 0);
    EXPECT_EQ(S->LastIn[0], 0.3);
    EXPECT_EQ(S->LastIn[22], -4.0);
    EXPECT_EQ(S->LastIn[100], 123.0);
    EXPECT_EQ(S->LastIn[101], 0.0);
    EXPECT_EQ(IF.Engine_rotv, 1000.0);
    EXPECT_EQ(IF.WheelOut[0].Trq_B2W, 1013.0);   /* FR before FL in the GT model */
    EXPECT_EQ(IF.WheelOut[1].Trq_B2W, 1012.0);
    EXPECT_EQ(IF.WheelOut[2].Trq_B2W, 1014.0);
    EXPECT_EQ(IF.Trq_Supp2BdyEng[1], 1039.0);
    EXPECT_EQ(PowerTrain.ControlIF.StrategyMode, 1042);
    EXPECT_EQ(PowerTrain.BatteryCUIF.SOC_HV, 1097.0);
    const tDDictEntry* e = DDictFind("GT.Output.101.Out_A");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Read(e->Addr), 1100.0);
    EXPECT_EQ(e->Place, DVA_IO_Out);
    ASSERT_NE(e = DDictFind("GT.Input.101.Engine_speed"), nullptr);
    EXPECT_EQ(e->Read(e->Addr), 123.0);
    PowerTrain_Delete();
    EXPECT_EQ(e->Read(e->Addr), 0.0);   /* parked before the arrays go */
}

TEST_F(PTGT, StepFailureAndEndOfTheConnection)
{
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0) << log.all();
    S->RcAdvance = 1;
    EXPECT_EQ(step(), -1);
    EXPECT_TRUE(log.has("Encountered an error while running the GT model (gtAdvance())")) << log.all();
    const int n = S->nAdvance;
    SimCore.State = SCState_Idle;
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(S->nAdvance, n);   /* inactive: nothing while idle */
    PowerTrain_Delete();

    S->RcAdvance = 0;
    S->nFinalAdvance = S->nSlClose = S->nCheckBack = S->nShutDown = 0;
    SimCore.State = SCState_Simulate;
    ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0) << log.all();
    ASSERT_EQ(step(), 0);
    S->RcUpdate = 2;
    EXPECT_EQ(step(), -1);
    EXPECT_TRUE(log.has("Encountered an error while running the GT model (gtUpdate())")) << log.all();
    S->RcUpdate = 0;
    const int advances = S->nAdvance;
    for (tSCState st : {SCState_EndIdleSet, SCState_EndIdleSet, SCState_EndClean}) {
        SimCore.State = st;
        EXPECT_EQ(step(), 0);
    }
    EXPECT_EQ(S->nAdvance, advances);
    EXPECT_EQ(S->nFinalAdvance, 1);
    EXPECT_EQ(S->nSlClose, 1);
    EXPECT_EQ(S->nCheckBack, 1);
    EXPECT_EQ(S->nShutDown, 1);
    PowerTrain_Delete();
    EXPECT_EQ(S->nShutDown, 1);
    EXPECT_EQ(S->nFinalAdvance, 1);
}

} // namespace
