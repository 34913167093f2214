/* The kind "AVL_CRUISE" and its interface-module kinds against the stand-in CRUISE library: the
 * version check, the project path, the scan of the ports with the checks of what the library's
 * memory says, the configuration from the CRUISE model, the cycle and the unload. */
#include "powertrain/couplings/PTCouplings.h"
#include "powertrain/couplings/ptCruiseInt.h"
#include "powertrain/control/PTControl.h"
#include "powertrain/tests/ptTestKinds.h"
#include "powertrain/tests/stubs_so/ptStubs.h"

#include "base/Utils.h"
#include "quantities/DDict.h"

#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <unistd.h>

namespace {

// Clears the whole record first, so IsInt has to be set after this call. The number is the index
// under which the signal's value is exchanged: signal 9 of an input list is InVals[9] of its port.
void setSignal(tCruiseStubSignal& s, int num, const char* name, const char* unit, int active = 1)
{
    s = tCruiseStubSignal{};
    s.Num = num;
    s.Active = active;
    std::snprintf(s.Name, sizeof s.Name, "%s", name);
    std::strncpy(s.Unit, unit, sizeof s.Unit);
}

class PTCruise : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        DDict_Init();
        ptCruise_Debug = 0;   /* as at program start, whichever test switched it on */
        SimParameters = InfoCreate();
        // The library path is looked up under a key that ends in the platform name.
        InfoSetString(SimParameters, "Cruise.LibraryPath." KS_PLATFORM, KS_STUB_CRUISE);
        PowerTrain_AVL_CRUISE_Register();
        // Opening the same library twice in one process yields the same image with a higher
        // reference count. The kind's own load therefore sees the script that is filled here.
        lib_ = dlopen(KS_STUB_CRUISE, RTLD_NOW);
        ASSERT_NE(lib_, nullptr) << dlerror();
        auto fn = reinterpret_cast<tCruiseStubScript* (*)()>(dlsym(lib_, "CruiseStub_Script"));
        ASSERT_NE(fn, nullptr);
        // The pointer is valid only while the library stays loaded.
        S = fn();
        *S = tCruiseStubScript{};
        std::snprintf(S->Version, sizeof S->Version, "2019.2 build 7");
        // Success is not the same value for each call: Initialize has to return 2 and Operate 1,
        // with 0 a failure for both. The return codes left at 0 by the clearing above mean
        // success.
        S->RcInitialize = 2;
        S->RcOperate = 1;
        S->nPorts = 1;
        mainPort(S->Ports[0]);
        // The order of these calls matters, because tests reach into the list by index:
        // IFValues[0] is GB_KIND and IFValues[1] is PT_KIND.
        addIF("GB_KIND", 2);
        addIF("PT_KIND", 0);
        addIF("TRANS_RATIO", 3);
        // 83.775804 rad/s are 800 rpm; the maximum below is ten times that, 8000 rpm.
        addIF("ENG_IDLE_SPEED", 83.775804);
        addIF("ENG_MAX_SPEED", 837.75804);
        addIF("SST_START", 0);
        S->nGearRows = 3;
        // Each row holds a gear number and its ratio. Negative numbers are reverse gears, so this
        // table gives two forward gears and one backward gear.
        const double rows[3][2] = {{1, 3.5}, {2, 2.1}, {-1, 3.2}};
        std::memcpy(S->GearRows, rows, sizeof rows);
        S->nHubs = 4;
        // The codes are 1 front left, 4 front right, 2 rear left and 3 rear right. Listed in this
        // order, they make hub i belong to wheel i of the vehicle record.
        const double pos[4] = {1, 4, 2, 3};
        std::memcpy(S->HubPos, pos, sizeof pos);
        // -1 marks a charge that was not written, which a real state of charge of 0 to 100 can't
        // be mistaken for.
        S->InitialCharge[0] = S->InitialCharge[1] = -1;
        S->nGroups = 1;
        // The process id in the name keeps test processes running side by side from sharing or
        // deleting each other's project file.
        project_ = (std::filesystem::temp_directory_path() / ("ks_cruise_" + std::to_string(::getpid()) + ".cru")).string();
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before New checks that it can be accessed.
        std::ofstream(project_) << "project\n";
        p_.set("PowerTrain.Kind", "AVL_CRUISE 1").set("PowerTrain.Cruise.Project", project_.c_str());
    }
    void TearDown() override
    {
        PTFixture::TearDown();
        DDict_Cleanup();
        InfoDestroy(SimParameters);
        SimParameters = nullptr;
        // Null if the test has closed the handle itself, as QuantitiesReadZeroAfterTheUnload does.
        if (lib_)
            dlclose(lib_);
        std::filesystem::remove(project_);
    }
    // A main port with few listed signals. Their units come in different bracket styles, so that
    // the stripping can be checked: <rad/s> becomes rad/s, while <nil> and <(int)> become empty.
    static void mainPort(tCruiseStubPort& p)
    {
        p = tCruiseStubPort{};
        std::snprintf(p.Name, sizeof p.Name, "ZOR_IF_Kestrion");
        p.nIn = 3;
        setSignal(p.In[0], 9, "Engine speed", "<rad/s>");
        setSignal(p.In[1], 8, "Ignition", "<nil>");
        // Set after setSignal, which clears the record. It makes Ignition the only integer among
        // the port's signals.
        p.In[1].IsInt = 1;
        setSignal(p.In[2], 15, "Trq FL", "Nm");
        p.nOut = 1;
        setSignal(p.Out[0], 5, "Gas", "<(int)>");
    }
    // Replaces the value if the name is already listed and appends it otherwise. A test can thus
    // change a preset from SetUp without moving the other entries, whose positions are used as
    // fixed indexes.
    void addIF(const char* name, double v, int rc = 0)
    {
        int i = 0;
        while (i < S->nIFValues && std::strcmp(S->IFValues[i].Name, name) != 0)
            i++;
        if (i == S->nIFValues)
            S->nIFValues++;
        tCruiseStubNamedValue& n = S->IFValues[i];
        std::snprintf(n.Name, sizeof n.Name, "%s", name);
        n.Value = v;
        n.Rc = rc;
    }
    void sim(const char* key, const char* value) { InfoSetString(SimParameters, key, value); }
    // Calls the calc slot of the loaded kind directly, so the result is the kind's own return
    // code. It needs a PowerTrain_New that has succeeded before.
    static int step(double dt = 0.001)
    {
        const tPTClassSlot& K = powerTrain.PT.K;
        return Model_SlotFunc<int(void*, tPowerTrainIF*, double)>(&K.Descr, MODEL_SLOT_CALC)(K.Inst, &PowerTrain.IF, dt);
    }
    // Returns -12345 for an unknown name, so a missing quantity can't pass for one that reads 0.
    static double value(const char* name)
    {
        const tDDictEntry* e = DDictFind(name);
        return e ? e->Read(e->Addr) : -12345.0;
    }
    void* lib_ = nullptr;
    tCruiseStubScript* S = nullptr;
    std::string project_;
    PTParams p_;
};

TEST_F(PTCruise, LibraryVersions)
{
    // A null devel or unsupported entry means that the key is absent. The developer key accepts
    // the otherwise refused 2016.1 but also warns for the supported 2019.2, while the other key
    // has to name the version it lets through.
    struct Case {
        const char* version;
        const char* devel;
        const char* unsupported;
        bool ok;
        const char* message;
    } const cases[] = {
        {"2019.2 build 7", nullptr, nullptr, true, nullptr},
        {"2016.1", nullptr, nullptr, false, "PT AVL_CRUISE: Unsupported Cruise library version '2016.1'"},
        {"2016.1", "1", nullptr, true, "Developer Mode: No official support."},
        {"2019.2", "1", nullptr, true, "Developer Mode: No official support."},
        {"2016.1", nullptr, "2016.1", true, "Warning: Caution AVL Cruise 2016.1 is currently not officially supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.devel ? " devel" : "") + (c.unsupported ? " unsupported" : ""));
        std::snprintf(S->Version, sizeof S->Version, "%s", c.version);
        // SimParameters lives through the whole loop, so the keys of the previous case are removed
        // first.
        InfoRemoveKey(SimParameters, "Cruise.DevelVer");
        InfoRemoveKey(SimParameters, "Cruise.UnsupportedRelease");
        if (c.devel)
            sim("Cruise.DevelVer", c.devel);
        if (c.unsupported)
            sim("Cruise.UnsupportedRelease", c.unsupported);
        PTLog log;
        // Remembered to show that a supported version without extra keys adds no warning at all.
        const int nWarn = Log_nWarn;
        EXPECT_EQ(PowerTrain_New(p_.inf, {}), c.ok ? 0 : -1) << log.all();
        if (c.message)
            EXPECT_TRUE(log.has(c.message)) << log.all();
        else
            EXPECT_EQ(Log_nWarn, nWarn) << log.all();
        // The hook for the end of a test run is set exactly when New succeeds, and Delete clears
        // it, so it does not outlive the loaded library.
        EXPECT_EQ(PT_Cruise_TestRun_End_Func != nullptr, c.ok);
        PowerTrain_Delete();
        EXPECT_EQ(PT_Cruise_TestRun_End_Func, nullptr);
    }
}

TEST_F(PTCruise, ProjectPaths)
{
    // The first case has its prefix replaced, /net/proj/x.cru becoming P:/proj/x.cru, and then
    // fails because no such file exists. A path starting with two slashes is left as it is. A path
    // without the configured prefix is refused, and so is an empty one.
    struct Case {
        const char* project;
        const char* other;
        const char* win32;
        const char* message;
    } const cases[] = {
        {"/net/proj/x.cru", "/net/", "P:/", "PT AVL_CRUISE: Error accessing 'P:/proj/x.cru', No such file or directory"},
        {"//srv/x.cru", "/net/", "P:/", "PT AVL_CRUISE: Error accessing '//srv/x.cru', "},
        {"/tmp/none.cru", "/net/", "P:/", "PT AVL_CRUISE: Directory <Cruise.ProjectPath_other> not recognized in /tmp/none.cru"},
        {"", "", "", "PT AVL_CRUISE: Missing vehicle key 'PowerTrain.Cruise.Project'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        sim("Cruise.ProjectPath_other", c.other);
        sim("Cruise.ProjectPath_win32", c.win32);
        p_.set("PowerTrain.Cruise.Project", c.project);
        PTLog log;
        EXPECT_EQ(PowerTrain_New(p_.inf, {}), -1);
        EXPECT_TRUE(log.has(c.message)) << log.all();
        // A bad path is refused before the library's StartUp is called.
        EXPECT_EQ(S->nStartUp, 0);
        PowerTrain_Delete();
    }
    /* the platform's own key wins; the other prefix is replaced in a path that exists */
    const std::filesystem::path dir = std::filesystem::path(project_).parent_path();
    // Both prefixes are the same directory, so the replacement runs but gives back the path of the
    // existing project file.
    sim("Cruise.ProjectPath_other", (dir.string() + "/").c_str());
    sim("Cruise.ProjectPath_win32", (dir.string() + "/").c_str());
    p_.set("PowerTrain.Cruise.Project", "/elsewhere/none.cru");
    // The general key names a file that does not exist, so New can succeed only by preferring the
    // key with the platform suffix.
    p_.set("PowerTrain.Cruise.Project." KS_PLATFORM, project_.c_str());
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0) << log.all();
    EXPECT_EQ(std::string(S->Project), project_);
}

TEST_F(PTCruise, PortScanRefusals)
{
    // Each script breaks one thing in an otherwise working setup, so the message can be tied to
    // that one change.
    struct Case {
        const char* name;
        std::function<void(tCruiseStubScript*)> script;
        const char* message;
    } const cases[] = {
        {"17 known ports",
         [](tCruiseStubScript* s) {
             // The main port plus 16 known ones makes 17, one more than the limit. The loop starts
             // at 1 to keep the main port, whose absence would be a different error.
             s->nPorts = 17;
             for (int i = 1; i < 17; i++) {
                 s->Ports[i] = tCruiseStubPort{};
                 std::snprintf(s->Ports[i].Name, sizeof s->Ports[i].Name, "KS-DVA");
             }
         },
         "PT AVL_CRUISE: Too many Cruise interface modules (max. 16)"},
        {"no main port",
         [](tCruiseStubScript* s) { std::snprintf(s->Ports[0].Name, sizeof s->Ports[0].Name, "KS-DVA"); },
         "PT AVL_CRUISE: Cruise interface module 'ZOR_IF_Kestrion' not found"},
        {"old port",
         [](tCruiseStubScript* s) {
             s->nPorts = 2;
             std::snprintf(s->Ports[1].Name, sizeof s->Ports[1].Name, "Kestrion");
         },
         "PT AVL_CRUISE: Old/incompatible interface module 'Kestrion' found"},
        {"unknown port",
         [](tCruiseStubScript* s) {
             s->nPorts = 2;
             std::snprintf(s->Ports[1].Name, sizeof s->Ports[1].Name, "ZOR_IF_Other");
         },
         "PT AVL_CRUISE: Unknown Cruise interface module 'ZOR_IF_Other'"},
        /* counts of the library's memory that would index past the signal tables */
        {"input list too long", [](tCruiseStubScript* s) { s->Ports[0].nIn = 101; },
         "PT AVL_CRUISE: Cruise interface module 'ZOR_IF_Kestrion': input signal list missing or longer than 100"},
        {"negative output list", [](tCruiseStubScript* s) { s->Ports[0].nOut = -3; },
         "PT AVL_CRUISE: Cruise interface module 'ZOR_IF_Kestrion': output signal list missing or longer than 100"},
        {"negative groups", [](tCruiseStubScript* s) { s->nGroups = -1; },
         "PT AVL_CRUISE: Invalid number of Energy Flow Graphics groups -1"},
        {"StartUp", [](tCruiseStubScript* s) { s->RcStartUp = 3; }, "PT AVL_CRUISE: Cruise->StartUp() failed (returned 3)"},
        {"Initialize", [](tCruiseStubScript* s) { s->RcInitialize = 0; },
         "PT AVL_CRUISE: Cruise->Initialize() failed (returned 0)"},
        {"SetIniValue", [](tCruiseStubScript* s) { s->RcSetIni = 1; },
         "PT AVL_CRUISE: Cruise->SetIniValue() failed (returned 15)"},
        {"LoadInterface", [](tCruiseStubScript* s) { s->NoLoadInterface = 1; },
         "PT AVL_CRUISE: LoadInterface(NULL, 4) failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies the whole script, counters included. It is written back after the Delete, so each
        // case starts from the state that SetUp made.
        const tCruiseStubScript saved = *S;
        c.script(S);
        // The script's counters are not cleared by New, so the exits of this case are taken as a
        // difference.
        const int exits = S->nExit;
        PTLog log;
        EXPECT_EQ(PowerTrain_New(p_.inf, {}), -1);
        EXPECT_TRUE(log.has(c.message)) << log.all();
        EXPECT_EQ(PT_Cruise_TestRun_End_Func, nullptr);
        /* a library that was initialised is exited when unloaded */
        const bool initialised = S->nInitialize > saved.nInitialize && S->RcInitialize == 2;
        EXPECT_EQ(S->nExit - exits, initialised ? 1 : 0);
        PowerTrain_Delete();
        *S = saved;
    }
}

TEST_F(PTCruise, SkipRegisterLeavesTheKindsOut)
{
    // SetUp has already registered the kinds, so the registry is emptied and only the dummy kind
    // is put back before the call under test.
    Model_Cleanup();
    Model_Init();
    PowerTrain_Dummy_Register();
    setenv("KS_CRUISE_SKIPREGISTER", "", 1);
    // Skipping is not an error: the call returns 0, and the missing kind shows up only when a
    // power train asks for it.
    EXPECT_EQ(PowerTrain_AVL_CRUISE_Register(), 0);
    // Removed straight after the call, since the environment belongs to the process and would
    // affect the registration in later tests.
    unsetenv("KS_CRUISE_SKIPREGISTER");
    EXPECT_EQ(Model_Lookup(ModelClass_PowerTrain, "AVL_CRUISE"), nullptr);
    EXPECT_EQ(Model_Lookup(ModelClass_PTCruiseIF, "ZOR_IF_Kestrion"), nullptr);
    EXPECT_EQ(Model_Lookup(ModelClass_PTCruiseIF, "KS-DVA"), nullptr);
    PTLog log;
    EXPECT_EQ(PowerTrain_New(p_.inf, {}), -1);
    EXPECT_TRUE(log.has("PowerTrain: Unknown kind 'AVL_CRUISE', version 1")) << log.all();
}

TEST_F(PTCruise, ConfigurationFromTheCruiseModel)
{
    // Four different inertias, 1.1 to 1.4, so that a swapped wheel would be noticed.
    for (int i = 0; i < 4; i++)
        Vehicle.WhlIyy[i] = 1.1 + 0.1 * i;
    p_.set("PowerTrain.PowerSupply.BattLV.SOC", "120").set("PowerTrain.PowerSupply.BattHV.SOC", "80");
    // Both calls replace presets from SetUp: the axle ratio 3 becomes 4.1 and SST_START becomes 1.
    addIF("TRANS_RATIO", 4.1);
    addIF("SST_START", 1);
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0) << log.all();
    const tPowerTrainCfgIF& c = powerTrain.PT.CfgIF;
    // Rows 1 and 2 of the gear table count as forward gears. The row with gear -1 goes to index 1
    // of the backward gears, its ratio staying positive.
    EXPECT_EQ(c.nFGears, 2);
    EXPECT_EQ(c.iForwardGears[1], 3.5);
    EXPECT_EQ(c.iForwardGears[2], 2.1);
    EXPECT_EQ(c.nBGears, 1);
    EXPECT_EQ(c.iBackwardGears[1], 3.2);
    EXPECT_EQ(c.GBKind, 2);
    EXPECT_EQ(c.DL_iDiff_mean, 4.1);
    EXPECT_NEAR(c.Engine_rotv_idle, 83.775804, 1e-9);
    EXPECT_NEAR(c.Engine_rotv_max, 837.75804, 1e-9);
    EXPECT_EQ(c.StartEngineWithSST, 0);
    // Neither the script nor the keys set here give a top speed, so this is the default of 260
    // km/h, about 72.2 m/s.
    EXPECT_NEAR(c.Velocity_max, 260 / 3.6, 1e-12);
    /* hubs 1 FL, 4 FR, 2 RL, 3 RR get the inertias of their wheels */
    EXPECT_DOUBLE_EQ(S->HubInertia[0], 1.1);
    // Hub 1 carries position code 4, front right, and so receives the inertia of wheel 1, which is
    // 1.2.
    EXPECT_DOUBLE_EQ(S->HubInertia[1], 1.2);
    EXPECT_DOUBLE_EQ(S->HubInertia[2], 1.3);
    EXPECT_DOUBLE_EQ(S->HubInertia[3], 1.4);
    EXPECT_EQ(S->InitialCharge[0], -1);   /* 120 % lies outside 0..100: the model keeps its own */
    EXPECT_EQ(S->InitialCharge[1], 80);
    EXPECT_EQ(S->nUnreleased, 0);
    EXPECT_EQ(S->nIniSet, 15);
    /* the library's own messages are informational lines */
    EXPECT_TRUE(log.has("stub: error callback installed")) << log.all();
    EXPECT_FALSE(log.has("ERROR")) << log.all();
    // Lines with three colons are traces, which appear only with the Cruise.Debug key.
    EXPECT_FALSE(log.has(":::")) << log.all();
}

TEST_F(PTCruise, ConfigurationRefusals)
{
    // These errors come from the main port's interface module, hence the longer prefix in the
    // messages. The indexes 0 and 1 into IFValues are GB_KIND and PT_KIND, as added in SetUp.
    struct Case {
        const char* name;
        std::function<void(tCruiseStubScript*)> script;
        const char* message;
    } const cases[] = {
        {"gear out of range", [](tCruiseStubScript* s) { s->GearRows[0][0] = 43; },
         "PT AVL_Cruise/ZOR_IF_Kestrion: gear 43 of 'GB_RATIO_TABLE_KS' out of range (max. 42)"},
        {"gear table", [](tCruiseStubScript* s) { s->nGearRows = -1; },
         "PT AVL_Cruise/ZOR_IF_Kestrion: 'GetMap(...,'GB_RATIO_TABLE_KS',...)' failed (returned 6)"},
        {"hub position", [](tCruiseStubScript* s) { s->HubPos[2] = 7; },
         "PT AVL_Cruise/ZOR_IF_Kestrion: 'SetHubInertias()': hub 2 has invalid wheel number 7"},
        {"IF component", [](tCruiseStubScript* s) { s->RcIFComponents = 9; },
         "PT AVL_Cruise/ZOR_IF_Kestrion: 'GetMap(0,'ZOR_IF_KS','{component numbers}',...)' for GB_KIND failed (returned 9)"},
        {"GB_KIND", [](tCruiseStubScript* s) { s->IFValues[0].Value = 4; },
         "PT AVL_Cruise/ZOR_IF_Kestrion: unknown state 4 for 'GBKind'"},
        {"GetValue", [](tCruiseStubScript* s) { s->IFValues[1].Rc = 8; },
         "PT AVL_Cruise/ZOR_IF_Kestrion: 'GetValue(7, NULL, NULL, PT_KIND, &value, NULL,0)' failed (returned 8)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept so that one broken entry does not reach the next case; it is written back only
        // after Delete has finished with the library.
        const tCruiseStubScript saved = *S;
        c.script(S);
        PTLog log;
        EXPECT_EQ(PowerTrain_New(p_.inf, {}), -1);
        EXPECT_TRUE(log.has(c.message)) << log.all();
        PowerTrain_Delete();
        *S = saved;
    }
}

TEST_F(PTCruise, PowerTrainKinds)
{
    // Kind 0 burns fuel only, 3 counts both fuel and electric energy, and 6 is electric only.
    // Value 7 from the model is taken over as kind 6. The last column tells which battery the
    // state of charge belongs to.
    struct Case {
        double value;
        int ptKind, fuel, elec;
        bool hv;
    } const cases[] = {
        {0, 0, 1, 0, false},
        {3, 3, 1, 1, true},
        {6, 6, 0, 1, true},
        {7, 6, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        S->IFValues[1].Value = c.value;
        PTLog log;
        ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0) << log.all();
        EXPECT_EQ(powerTrain.PT.CfgIF.PTKind, c.ptKind);
        EXPECT_EQ(ptControl.Consump.Fuel.On, c.fuel);
        EXPECT_EQ(ptControl.Consump.Elec.On, c.elec);
        // Input 98 is not in the port's signal list, yet it is read: the main port's inputs are
        // taken by fixed number. The same 55 goes to the high or the low voltage battery depending
        // on the kind, and the other one stays 0.
        S->Ports[0].InVals[98] = 55.0;
        ASSERT_EQ(step(), 0);
        EXPECT_EQ(PowerTrain.BatteryCUIF.SOC_HV, c.hv ? 55.0 : 0.0);
        EXPECT_EQ(PowerTrain.BatteryCUIF.SOC_LV, c.hv ? 0.0 : 55.0);
        EXPECT_EQ(value("PT.BCU.SOC_HV"), c.hv ? 55.0 : 0.0);
        PowerTrain_Delete();
    }
    // The first value above the known range is refused instead of being mapped to a kind.
    S->IFValues[1].Value = 8;
    PTLog log;
    EXPECT_EQ(PowerTrain_New(p_.inf, {}), -1);
    EXPECT_TRUE(log.has("PT AVL_Cruise/ZOR_IF_Kestrion: unknown state 8 for 'PTKind'")) << log.all();
}

TEST_F(PTCruise, CycleThroughTheMainPort)
{
    // Any state but Idle serves here: New then makes the first Operate call itself.
    SimCore.State = SCState_StartLastCycle;
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0) << log.all();
    EXPECT_EQ(S->nOperate, 1);   /* a run started outside Idle is stepped in New already */
    EXPECT_EQ(S->LastOperateArg, -1.0);

    tPowerTrainIF& IF = PowerTrain.IF;
    IF.Gas = 0.4;
    IF.Key = 2;
    IF.WheelIn[3].Trq_Brake = 33.0;
    IF.UserSignal[4] = 9;
    tCruiseStubPort& P = S->Ports[0];
    // The library's brake torque is positive, whereas the wheel output counts it with the opposite
    // sign: 100 becomes -100.
    P.InVals[15] = 100.0;   /* brake torque FL */
    P.InVals[9] = 210.0;
    P.InVals[11] = 4.0;
    P.InVals[14] = -1.0;
    P.InVals[82] = 7.0;
    // One call does the whole exchange: the values set above have reached the library, and the
    // library's inputs are in the interface, with no cycle of delay in either direction.
    ASSERT_EQ(step(), 0);
    // Output 0 carries the step width, here the default 0.001 of step().
    EXPECT_EQ(P.OutSeen[0], 0.001);
    EXPECT_EQ(P.OutSeen[5], 0.4);
    EXPECT_EQ(P.OutSeen[18], 2.0);
    EXPECT_EQ(P.OutSeen[23], 33.0);
    EXPECT_EQ(P.OutSeen[74], 9.0);
    EXPECT_EQ(IF.WheelOut[0].Trq_B2W, -100.0);
    EXPECT_EQ(IF.Engine_rotv, 210.0);
    EXPECT_EQ(IF.OperationState, 4);
    EXPECT_EQ(IF.GearNo, -1);
    EXPECT_EQ(IF.WheelOut[2].Trq_BrakeReg_max, 7.0);
    /* the library's signals as quantities, units without brackets */
    const tDDictEntry* e = DDictFind("AVL_Cruise._IF_Kestrion.in09.Engine_speed");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->Unit, "rad/s");
    EXPECT_EQ(e->Read(e->Addr), 210.0);
    ASSERT_NE(e = DDictFind("AVL_Cruise._IF_Kestrion.in08.Ignition"), nullptr);
    EXPECT_STREQ(e->Unit, "");
    EXPECT_EQ(e->Type, DDT_Int);
    ASSERT_NE(e = DDictFind("AVL_Cruise._IF_Kestrion.out05.Gas"), nullptr);
    EXPECT_STREQ(e->Unit, "");
    EXPECT_EQ(e->Read(e->Addr), 0.4);
    // Exists because the script announces one energy flow group.
    ASSERT_NE(e = DDictFind("AVL_Cruise.efg.Group_0.0.1"), nullptr);
    EXPECT_STREQ(e->Unit, "kW");
    EXPECT_EQ(e->Read(e->Addr), 2.0);

    /* Publish only after a step in Simulate */
    ASSERT_NE(PT_Cruise_TestRun_End_Func, nullptr);
    // So far only steps in StartLastCycle have run, so the end of the test run has nothing to
    // publish.
    PT_Cruise_TestRun_End_Func();
    EXPECT_EQ(S->nPublish, 0);
    SimCore.State = SCState_Idle;
    ASSERT_EQ(step(), 0);
    // One call came from New and one from the first step; the idle step returned 0 without adding
    // another.
    EXPECT_EQ(S->nOperate, 2);   /* not stepped while idle */
    SimCore.State = SCState_Simulate;
    ASSERT_EQ(step(), 0);
    S->RcPublish = 3;
    // The hook returns nothing to the caller, so the failed Publish can be seen only in the log.
    PT_Cruise_TestRun_End_Func();
    EXPECT_EQ(S->nPublish, 1);
    EXPECT_TRUE(log.has("PT AVL_CRUISE: Cruise->Publish() failed (returned 3)")) << log.all();

    // 0 is the failure code of Operate. The step hands it on as -1 and logs the library's value.
    S->RcOperate = 0;
    EXPECT_EQ(step(), -1);
    EXPECT_TRUE(log.has("PT AVL_CRUISE: Cruise->Operate(-1) failed (0)")) << log.all();
    PowerTrain_Delete();
    // Readable after the Delete only because the fixture still holds its own handle to the
    // library.
    EXPECT_EQ(S->nExit, 1);
    EXPECT_EQ(PT_Cruise_TestRun_End_Func, nullptr);
}

TEST_F(PTCruise, IdleStartAndTraces)
{
    // In Idle New does not call Operate, in contrast to CycleThroughTheMainPort.
    SimCore.State = SCState_Idle;
    sim("Cruise.Debug", "1");
    sim("Cruise.SkipExit", "1");
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0) << log.all();
    EXPECT_EQ(S->nOperate, 0);
    EXPECT_TRUE(log.has("::: Version() = \"2019.2 build 7\"")) << log.all();
    // The four signals of the main port contribute three D and the one I, which is Ignition.
    EXPECT_TRUE(log.has("::: Total number of Cruise quantities: 5*D + 1*I = 6")) << log.all();
    EXPECT_TRUE(log.has(":::     FGearNo 2 GearRatio 2.100000")) << log.all();
    PowerTrain_Delete();
    // With Cruise.SkipExit the kind is deleted without calling the library's Exit.
    EXPECT_EQ(S->nExit, 0);
}

TEST_F(PTCruise, StartedAtRegistration)
{
    // The registration in SetUp ran without the startup key, so the registry is emptied and the
    // registration repeated with it.
    Model_Cleanup();
    Model_Init();
    PowerTrain_Dummy_Register();
    sim("Cruise.InitAtStartup", "1");
    // At registration no power train has been created yet, so the project path has to come from
    // the global vehicle record.
    SimCore.VehicleInf = p_.inf;
    PTLog log;
    EXPECT_EQ(PowerTrain_AVL_CRUISE_Register(), 0);
    EXPECT_EQ(S->nStartUp, 1);
    EXPECT_NE(DDictFind("AVL_Cruise._IF_Kestrion.in09.Engine_speed"), nullptr);   /* from program start */
    /* each test run starts the library afresh */
    ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0) << log.all();
    SimCore.VehicleInf = nullptr;
    // New has closed the instance started at registration and loaded the library again, hence one
    // exit and two loads.
    EXPECT_EQ(S->nExit, 1);
    EXPECT_EQ(S->nLoads, 2);
    S->Ports[0].InVals[9] = 5.0;
    ASSERT_EQ(step(), 0);
    // The quantity was declared by the first instance; reading 5 shows that it now follows the
    // second one.
    EXPECT_EQ(value("AVL_Cruise._IF_Kestrion.in09.Engine_speed"), 5.0);
}

TEST_F(PTCruise, DVAPortPublishesItsActiveSignals)
{
    S->nPorts = 2;
    tCruiseStubPort& D = S->Ports[1];
    D = tCruiseStubPort{};
    std::snprintf(D.Name, sizeof D.Name, "KS-DVA");
    D.nIn = 5;
    // Number 0 is a valid signal, and the space in the name comes back as an underscore in a_0.
    setSignal(D.In[0], 0, "a 0", "");
    setSignal(D.In[1], 3, "b", "");
    setSignal(D.In[2], 7, "c", "");
    setSignal(D.In[3], 5, "off", "", 0);
    setSignal(D.In[4], 120, "far", "");   /* numbers above 99 are not served */
    D.nOut = 1;
    setSignal(D.Out[0], 2, "x", "");
    // Each input holds its own number plus one, so a value read from the wrong index is noticed:
    // signal 3 has to read 4 and signal 7 has to read 8.
    for (int i = 0; i < 8; i++)
        D.InVals[i] = i + 1;
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0) << log.all();
    tDDictEntry* out = DDictFind("AVL_Cruise.DVA.SI.out02.x");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Place, DVA_VC);
    // Writes through the type table to the entry's address, the way a value from outside arrives.
    // The next step then has to pass it on to the library as output 2.
    DDTypeInfo[out->Type].Write(out->Addr, 4.5);
    ASSERT_EQ(step(), 0);
    EXPECT_EQ(D.OutSeen[2], 4.5);
    EXPECT_EQ(value("AVL_Cruise.DVA.SI.in00.a_0"), 1.0);
    EXPECT_EQ(value("AVL_Cruise.DVA.SI.in03.b"), 4.0);
    EXPECT_EQ(value("AVL_Cruise.DVA.SI.in07.c"), 8.0);
    const tDDictEntry* in7 = DDictFind("AVL_Cruise.DVA.SI.in07.c");
    ASSERT_NE(in7, nullptr);
    // The two directions are open to direct access at different points of the cycle: what goes to
    // the library at DVA_VC, and what comes from it at DVA_IO_Out.
    EXPECT_EQ(in7->Place, DVA_IO_Out);
    EXPECT_EQ(DDictFind("AVL_Cruise.DVA.SI.in05.off"), nullptr);
    EXPECT_EQ(DDictFind("AVL_Cruise.DVA.SI.in120.far"), nullptr);
    /* the port's signals are not in the library's own list (SkipQuants 1 for it) */
    EXPECT_EQ(DDictFind("AVL_Cruise.DVA.in03.b"), nullptr);
    /* the same elements serve the next run */
    PowerTrain_Delete();
    // The entry found in the first run is used again below, so its pointer and address have to
    // stay valid across Delete and New.
    D.InVals[7] = 80.0;
    ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0) << log.all();
    ASSERT_EQ(step(), 0);
    EXPECT_EQ(in7->Read(in7->Addr), 80.0);
}

TEST_F(PTCruise, QuantitiesReadZeroAfterTheUnload)
{
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p_.inf, {}), 0) << log.all();
    S->Ports[0].InVals[9] = 300.0;
    ASSERT_EQ(step(), 0);
    EXPECT_EQ(value("AVL_Cruise._IF_Kestrion.in09.Engine_speed"), 300.0);
    /* the test's own handle goes first, so that Delete really unloads the stand-in */
    dlclose(lib_);
    // Both pointers are cleared, since TearDown would otherwise close the handle twice and S would
    // point into unloaded memory.
    lib_ = nullptr;
    S = nullptr;
    PowerTrain_Delete();
    int n = 0;
    // The entries outlive the library, so each one has to read from memory that still exists.
    // Going through the whole dictionary by prefix also covers quantities that this test does not
    // name.
    for (int i = 0; i < DDict_Count(); i++) {
        const tDDictEntry* e = DDict_GetSorted(i);
        if (std::strncmp(e->Name, "AVL_Cruise.", 11) != 0)
            continue;
        n++;
        EXPECT_EQ(e->Read(e->Addr), 0.0) << e->Name;
    }
    // At least the four signals of the main port have to be found; otherwise the loop would pass
    // without having checked anything.
    EXPECT_GE(n, 4);
}

} // namespace
