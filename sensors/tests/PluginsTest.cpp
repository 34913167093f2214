/*
 * Generic plug-ins with test kinds of the class GenericPlugin: definitions and their refusals,
 * the order around an access point, the reload rules over several test-run starts (files on
 * disk, their times set by hand), the failure path, an FMU plug-in through the catalogue double
 * and the start thread rebuilding while the main thread walks IO_In.
 */
#include "fmu/Plugins.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "fmu/testing/FMUTestDouble.h"
#include "params/Info.h"
#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

// Checks how generic plug-ins are defined, ordered, reloaded and removed, using small test kinds
// that leave traces. A test writes plug-in keys into a file, reads it into the test run or vehicle
// slot, calls Plugins_New and then walks access points with Plugins_CalcBefore and
// Plugins_CalcAfter. The order of calls is read from plTrace, a renewed instance from its serial,
// and leftover instances from plLive. These globals are reset in SetUp, and TearDown expects
// plLive to be back at 0 after Plugins_Cleanup.
std::vector<std::string> plTrace;
int plLive = 0;
// Only grows during a test and supplies the serials. Equal serials prove the same instance, which
// an address would not, as the allocator may hand it out again.
int plMade = 0;
bool plFailNew = false;

struct TestInst {
    std::string name;
    int serial;
};

void* kindNew(tInfo*, const char* name)
{
    // Fails before anything is counted or allocated, so plLive stays right. Only the kind "Bad" is
    // affected, and only while the flag is set.
    if (plFailNew && std::string(name) == "Bad")
        return nullptr;
    plLive++;
    return new TestInst{name, ++plMade};
}

int kindCalc(void* inst, double)
{
    plTrace.push_back(static_cast<TestInst*>(inst)->name);
    return 0;
}

void kindDelete(void* inst)
{
    plLive--;
    // The cast back to the real type is needed: deleting through a void pointer would not run the
    // destructor of the name string.
    delete static_cast<TestInst*>(inst);
}

/* A lock-free kind for the thread test: the walk itself is what is checked. */
std::atomic<int> plIOCalls{0};
int kindCalcCount(void*, double)
{
    // Leaves plTrace alone, as a vector may not be read and appended to by two threads at once;
    // the atomic counter may.
    plIOCalls++;
    return 0;
}

// Fills the new, calc and delete slots of an empty descriptor and registers it. A failed ASSERT
// here leaves only this helper; the calling SetUp goes on.
void registerKind(const char* name, bool counting = false)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &kindNew);
    if (counting)
        Model_SetSlot(&d, MODEL_SLOT_CALC, &kindCalcCount);
    else
        Model_SetSlot(&d, MODEL_SLOT_CALC, &kindCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &kindDelete);
    ASSERT_EQ(Model_RegisterUser(ModelClass_GenericPlugin, name, &d), 0);
}

std::vector<std::string> plErrors;
int catchErrors(int kind, const char* line)
{
    // Only lines of kind 2 are kept, so a message logged under another kind does not satisfy
    // pluginError().
    if (kind == 2)
        plErrors.emplace_back(line);
    return 0;
}

bool pluginError(const std::string& part)
{
    for (const auto& e : plErrors)
        if (e.find(part) != std::string::npos)
            return true;
    return false;
}

class PluginsTest : public ::testing::Test {
protected:
    std::string dir;
    // File times are counted from here instead of taken from the clock, which keeps them different
    // however fast a test runs.
    long stamp = 1700000000;
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char tmpl[] = "/tmp/ks_plugins_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        Log_Reset();
        DDict_Init();
        Model_Init();
        fmu_double::Reset();
        Model_SetFMULookup(FMU_ModelLookup);
        // "Nobody" and "Fmu1" are left out on purpose: the tests need one as an unknown model and
        // the other as one found only through the FMU lookup.
        for (const char* k : {"A", "B", "C", "Bad", "Skipper", "Auto1"})
            registerKind(k);
        registerKind("Counter", true);
        plTrace.clear();
        plErrors.clear();
        plLive = plMade = 0;
        plFailNew = false;
        SimCore.SimParam = InfoCreate();
        SimCore.TestRunInf = InfoCreate();
        SimCore.VehicleInf = InfoCreate();
        SimCore.State = SCState_Idle;
        Log_SetHook(catchErrors);
        ASSERT_EQ(Plugins_Init(), 0);
    }
    void TearDown() override
    {
        // Has to come before the check of plLive, as it deletes the instances still in use.
        Plugins_Cleanup();
        Log_SetHook(nullptr);
        EXPECT_EQ(plLive, 0) << "instances left";
        InfoDestroy(SimCore.SimParam);
        InfoDestroy(SimCore.TestRunInf);
        InfoDestroy(SimCore.VehicleInf);
        SimCore.SimParam = SimCore.TestRunInf = SimCore.VehicleInf = nullptr;
        SimCore.State = SCState_Idle;
        Model_SetFMULookup(nullptr);
        fmu_double::Reset();
        Model_Cleanup();
        DDict_Cleanup();
        std::system(("rm -rf " + dir).c_str());
    }
    /* Writes a parameter file with the given keys, gives it a new modification time and reads
     * it into the slot. */
    void writeFile(tInfo* inf, const char* leaf, const std::string& ident, const std::string& keys)
    {
        const std::string path = dir + "/" + leaf;
        {
            // The inner block closes the stream before utime() runs. Data flushed later would set
            // the modification time to the present again.
            std::ofstream f(path);
            f << "#INFOFILE1.1 - Do not remove this line!\nFileIdent = " << ident << "\n" << keys;
        }
        // utimbuf holds whole seconds, so each file gets a time 10 s later than the one before:
        // 1700000010, 1700000020 and so on.
        stamp += 10;
        utimbuf t{stamp, stamp};
        ASSERT_EQ(utime(path.c_str(), &t), 0);
        ASSERT_GE(InfoRead(nullptr, inf, path.c_str()), 0);
    }
    void testRun(const std::string& keys) { writeFile(SimCore.TestRunInf, "TestRun", "Kestrion-TestRun 9", keys); }
    // Returns the key lines of one plug-in, to be joined with others by +. Text in more must bring
    // its own line ends.
    static std::string plugin(const std::string& name, const std::string& place, const std::string& more = "")
    {
        return "GenericPlugin." + name + ".AbsPlace = " + place + "\n" + more;
    }
    static void applyAt(int place)
    {
        Plugins_CalcBefore(place, 0.001);
        // Marks the moment between the two calls at which the direct writes of the access point
        // take place, so the trace shows who ran before and who after.
        plTrace.push_back("DVA");
        Plugins_CalcAfter(place, 0.001);
    }
};

TEST_F(PluginsTest, RefusedDefinitionsFailTheStartAndNameTheReason)
{
    struct Case {
        const char* what;
        std::string keys;
        const char* msg;
    } cases[] = {
        {"Private", plugin("A", "Private"), "Model A: GenericPlugin.A.AbsPlace = Private is not a valid position in quorvant '"},
        {"None", plugin("A", "None"), "GenericPlugin.A.AbsPlace = None is not a valid position"},
        {"no place name", plugin("A", "Garage"), "GenericPlugin.A.AbsPlace = Garage is not a valid position"},
        {"missing", "GenericPlugin.A.LocalPos = 1\n", "Model A: Missing parameter GenericPlugin.A.AbsPlace in quorvant '"},
        {"reload", plugin("A", "DM", "GenericPlugin.A.Reload = skip\n"),
         "Model A: GenericPlugin.A.Reload = skip is not a valid option in"},
        {"unknown kind", plugin("Nobody", "DM"), "GenericPlugin: Unknown model 'Nobody'"},
    };
    for (const Case& c : cases) {
        plErrors.clear();
        testRun(c.keys);
        EXPECT_EQ(Plugins_New(), -1) << c.what;
        EXPECT_TRUE(pluginError(c.msg)) << c.what;
        // A refused start leaves no definition behind, so the next case begins with an empty list.
        EXPECT_EQ(Plugins_Count(), 0) << c.what;
        EXPECT_EQ(Plugins_ActiveCount(), 0) << c.what;
    }
    /* every place from IO_In to IO_Out is taken, BC too */
    testRun(plugin("A", "BC") + plugin("B", "IO_In") + plugin("C", "PTC"));
    ASSERT_EQ(Plugins_New(), 0);
    EXPECT_EQ(Plugins_ActiveCount(), 3);
    // The index follows the access points and not the file: B is written second but sits at IO_In
    // and comes first.
    EXPECT_EQ(Plugins_Place(0), DVA_IO_In);
    EXPECT_EQ(Plugins_Place(1), DVA_BC);
    EXPECT_EQ(Plugins_Place(2), DVA_PTC);
}

TEST_F(PluginsTest, LocalPositionSplitsAroundTheWritesAndEqualOnesRunByName)
{
    testRun(plugin("C", "DM") + plugin("B", "DM", "GenericPlugin.B.LocalPos = -1\n") + plugin("A", "DM")
            + plugin("Auto1", "VC"));
    ASSERT_EQ(Plugins_New(), 0);
    applyAt(DVA_DM);
    // B has LocalPos -1 and runs before the writes. A and C have none, run after them and are
    // sorted by name although C is written first. Auto1 belongs to VC and stays out.
    EXPECT_EQ(plTrace, (std::vector<std::string>{"B", "DVA", "A", "C"}));
    plTrace.clear();
    applyAt(DVA_IO_Out);
    EXPECT_EQ(plTrace, (std::vector<std::string>{"DVA"}));
}

TEST_F(PluginsTest, OutsideSimulateTheyRunOnlyWhenAskedFor)
{
    for (int all : {1, 0}) {
        // The plug-ins are shut down and set up again, so that each pass starts with its own value
        // of the setting.
        Plugins_Cleanup();
        InfoSetString(SimCore.SimParam, "GenPlugins.InAllSimStates", all ? "1" : "0");
        ASSERT_EQ(Plugins_Init(), 0);
        testRun(plugin("A", "IO_In"));
        ASSERT_EQ(Plugins_New(), 0);
        plTrace.clear();
        SimCore.State = SCState_Idle;
        Plugins_CalcAfter(DVA_IO_In, 0.001);
        EXPECT_EQ(plTrace.size(), all ? 1u : 0u) << all;
        SimCore.State = SCState_Simulate;
        Plugins_CalcAfter(DVA_IO_In, 0.001);
        // The trace is not cleared between the two states, so the counts add up: 1 then 2 with the
        // setting on, 0 then 1 with it off.
        EXPECT_EQ(plTrace.size(), all ? 2u : 1u) << all;
        SimCore.State = SCState_Idle;
    }
}

TEST_F(PluginsTest, ReloadRulesOverTestRunStarts)
{
    // Each test run here has a single plug-in, so index 0 is the one under test.
    auto serial = [](int idx) { return static_cast<TestInst*>(Plugins_Instance(idx))->serial; };
    /* Skip keeps its instance although the file changes */
    testRun(plugin("Skipper", "VC", "GenericPlugin.Skipper.Reload = Skip\n"));
    ASSERT_EQ(Plugins_New(), 0);
    const int first = serial(0);
    testRun(plugin("Skipper", "VC", "GenericPlugin.Skipper.Reload = Skip\nOther = 1\n"));
    ASSERT_EQ(Plugins_New(), 0);
    EXPECT_EQ(serial(0), first);
    // A start with an unchanged file must keep the instance as well.
    ASSERT_EQ(Plugins_New(), 0);
    EXPECT_EQ(serial(0), first);

    /* Always renews at every start, changed file or not */
    testRun(plugin("A", "VC"));
    ASSERT_EQ(Plugins_New(), 0);
    const int a1 = serial(0);
    // A has no Reload key, so this shows the default: a new instance although the file was not
    // touched.
    ASSERT_EQ(Plugins_New(), 0);
    EXPECT_NE(serial(0), a1);
    // Both the kept Skipper, no longer in the test run, and the first A must have been deleted.
    EXPECT_EQ(plLive, 1);

    /* Auto only after its file changed */
    testRun(plugin("Auto1", "VC", "GenericPlugin.Auto1.Reload = Auto\n"));
    ASSERT_EQ(Plugins_New(), 0);
    const int u1 = serial(0);
    ASSERT_EQ(Plugins_New(), 0);
    EXPECT_EQ(serial(0), u1);
    testRun(plugin("Auto1", "VC", "GenericPlugin.Auto1.Reload = Auto\nOther = 2\n"));
    ASSERT_EQ(Plugins_New(), 0);
    // The rewritten file has a later time, and that alone makes Auto renew; the plug-in's own keys
    // are the same.
    EXPECT_NE(serial(0), u1);

    /* a test run without plug-in keys removes the test run's plug-ins */
    testRun("Other = 3\n");
    ASSERT_EQ(Plugins_New(), 0);
    EXPECT_EQ(Plugins_Count(), 0);
    EXPECT_EQ(plLive, 0);
}

TEST_F(PluginsTest, OneNameInTwoFilesIsRefused)
{
    testRun(plugin("A", "DM"));
    writeFile(SimCore.VehicleInf, "Vehicle", "Kestrion-Vehicle 9", plugin("A", "VC"));
    EXPECT_EQ(Plugins_New(), -1);
    // Either order of the two file names is accepted, so the test does not depend on which file is
    // read first.
    EXPECT_TRUE(pluginError("Model A: Can only be included once. Included in quorvant 'TestRun' and 'Vehicle'.")
                || pluginError("Model A: Can only be included once. Included in quorvant 'Vehicle' and 'TestRun'."));
    EXPECT_EQ(Plugins_ActiveCount(), 0);
    EXPECT_EQ(plLive, 0);
}

TEST_F(PluginsTest, TheFailurePathDeletesTheInstancesOfWhatItRemoves)
{
    /* a plug-in kept by Skip, then a start that fails on a new one */
    testRun(plugin("Skipper", "DM", "GenericPlugin.Skipper.Reload = Skip\n"));
    ASSERT_EQ(Plugins_New(), 0);
    EXPECT_EQ(plLive, 1);
    writeFile(SimCore.VehicleInf, "Vehicle", "Kestrion-Vehicle 9", plugin("B", "Private"));
    EXPECT_EQ(Plugins_New(), -1);
    EXPECT_EQ(Plugins_Count(), 0);
    // The fault is in the vehicle file, yet the Skipper from the test run goes too. Skip does not
    // protect an instance when a start fails.
    EXPECT_EQ(plLive, 0);
    /* a NULL instance: the ones made before it go too; no plug-in runs */
    plFailNew = true;
    writeFile(SimCore.VehicleInf, "Vehicle", "Kestrion-Vehicle 9", plugin("A", "DM") + plugin("Bad", "VC"));
    EXPECT_EQ(Plugins_New(), -1);
    EXPECT_EQ(plLive, 0);
    plTrace.clear();
    // DM is where Skipper and A would run, so a trace with nothing but the marker shows that
    // neither is left.
    applyAt(DVA_DM);
    EXPECT_EQ(plTrace, (std::vector<std::string>{"DVA"}));
    /* the next start sees every file as new and succeeds */
    plFailNew = false;
    ASSERT_EQ(Plugins_New(), 0);
    // Skipper from the test run plus A and Bad from the vehicle, though neither file was written
    // again.
    EXPECT_EQ(Plugins_Count(), 3);
}

TEST_F(PluginsTest, AnFMUPluginRunsThroughTheCatalogue)
{
    fmu_double::AddEntry(ModelClass_GenericPlugin, "Fmu1");
    testRun(plugin("Fmu1", "VC", "GenericPlugin.Fmu1.LocalPos = -2\n"));
    ASSERT_EQ(Plugins_New(), 0);
    fmu_double::Instance* fi = fmu_double::Last();
    ASSERT_NE(fi, nullptr);
    EXPECT_EQ(fi->prefix, "GenericPlugin.Fmu1");
    EXPECT_EQ(fi->paramFile, SimCore.TestRunInf);
    Plugins_CalcBefore(DVA_VC, 0.001);
    Plugins_CalcAfter(DVA_VC, 0.001);
    // LocalPos -2 puts the plug-in on one side of the writes, so the two calls together give
    // exactly one step.
    ASSERT_EQ(fi->stepDt.size(), 1u);
    EXPECT_DOUBLE_EQ(fi->stepDt[0], 0.001);
    // Called here and not left to TearDown, so that the deletion can be checked while the double
    // still keeps its record.
    Plugins_Cleanup();
    EXPECT_TRUE(fi->deleted);
    // TearDown calls Plugins_Cleanup again, so the module is set up once more for it.
    ASSERT_EQ(Plugins_Init(), 0);
}

/* The start thread rebuilds (Reload Always) while the main thread keeps walking IO_In. */
TEST_F(PluginsTest, RebuildingWhileTheMainThreadWalksIOIn)
{
    testRun(plugin("Counter", "IO_In"));
    ASSERT_EQ(Plugins_New(), 0);
    // SetUp does not reset this counter, and the wait below needs it to start at 0.
    plIOCalls = 0;
    std::atomic<bool> stop{false};
    std::thread main([&] {
        while (!stop)
            Plugins_CalcAfter(DVA_IO_In, 0.001);
    });
    // Waits for the first walk, so that the rebuilds really overlap with it. The state is Idle, so
    // the count rises only because plug-ins run in all states when the setting is absent.
    while (plIOCalls == 0)
        std::this_thread::yield();
    int ok = 0;
    for (int i = 0; i < 50; i++)
        ok += Plugins_New() == 0;
    /* the walks go on after the last rebuild */
    const int seen = plIOCalls;
    while (plIOCalls == seen)
        std::this_thread::yield();
    stop = true;
    // The thread uses stop by reference and walks the plug-in list, so it must end before this
    // test returns and TearDown cleans up.
    main.join();
    EXPECT_EQ(ok, 50);
    EXPECT_EQ(Plugins_ActiveCount(), 1);
}

}  // namespace
