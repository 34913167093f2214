// SimNet at the test-run start and end: the master's synchronisation parameters and their
// limits, the role mapping, the traffic counts, the key values and named values handed to the
// secondaries (and those that do not fit their blocks), the role-specific test run of a
// secondary, its storage mode, and the result information.
#include "cosim/tests/SimNetRecord.h"
#include "cosim/tests/SimNetTestSupport.h"
#include "params/Params.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

/* The value of a key-value override, or "" when there is none. */
std::string override(const std::string& key)
{
    for (int i = 0; i < InfoGetKeyValueCount(); i++) {
        const char *k = nullptr, *v = nullptr;
        char** lines = nullptr;
        InfoGetKeyValueByIndex(i, &k, &v, &lines);
        // The lines belong to the caller and are freed before the comparison, so returning early
        // from the loop leaves nothing behind.
        StrVec_Free(lines);
        if (k && key == k)
            return v ? v : "";
    }
    return "";
}

const char kHead[] = "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-TestRun 9\n";

} // namespace

// The fixture plays the master of two applications by default, with test runs written into a
// temporary data folder. start() puts a test run's name where the core would and calls
// SimNet_TestRun_Start; tests of the secondary rebuild the record with handRecord and application
// 1.
class SimNetTestRun : public sntest::LogCapture {
protected:
    fs::path dir;

    void SetUp() override
    {
        sntest::LogCapture::SetUp();
        dir = fs::temp_directory_path() / ("ks_simnet_tr_" + std::to_string(getpid()));
        // The folder name holds only the process id and is therefore the same for each test in
        // this process, so what an earlier one left has to go first.
        fs::remove_all(dir);
        fs::create_directories(dir / "Config");
        fs::create_directories(dir / "TestRun");
        snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dir.c_str());
        SimCore.Dir.ConfigExt[0] = '\0';
        SimCore.State = SimCore.NextState = SCState_Idle;   /* as a run starts, whichever test ran before */
        // Key values and named values are held outside the SimNet record, so rebuilding the record
        // does not remove them.
        InfoClearKeyValues();
        InfoClearNamedValues();
        master(2);
        params("");
        // Two of the three traffic objects bear the role names that base() assigns; the third,
        // Lead, belongs to no role and is the one counted as ordinary traffic.
        sntest::trafficObjs(3, 1.5, 0.2);
        snprintf(Traffic_GetByIdx(0)->Name, TRAFFIC_NAME_LEN, "Ego0");
        snprintf(Traffic_GetByIdx(1)->Name, TRAFFIC_NAME_LEN, "Ego1");
        snprintf(Traffic_GetByIdx(2)->Name, TRAFFIC_NAME_LEN, "Lead");
    }
    void TearDown() override
    {
        // Learning and the storage mode are changed by single tests and put back here, so that a
        // test which fails halfway doesn't pass them on to the next.
        SimNet_Clear();
        Traffic_Cleanup();
        InfoClearKeyValues();
        InfoClearNamedValues();
        SimCore.Learning = 0;
        SimCore.DStore.Mode = 0;
        SimCore.TestRun.Name[0] = SimCore.TestRun.FName[0] = '\0';
        std::error_code ec;
        fs::remove_all(dir, ec);
        sntest::LogCapture::TearDown();
    }
    // Gives each partner the idle core state, which counts as having been heard from; a start with
    // more roles than such applications is refused.
    void master(int nAlloc)
    {
        sntest::handRecord(nAlloc, 0, SimNet_Mode_UDP);
        for (int i = 0; i < nAlloc; i++)
            SimNet.App[(size_t)i].Basic.SCState = i == 0 ? SCState_Start : SCState_Idle;
        SimNet.CfgState = SimNet_State_Idle;
    }
    void params(const std::string& body)
    {
        std::ofstream(dir / "Config/SimNetParameters") << "#QUORVANT1 - Do not remove this line!\nMode = 2\n"
                                                       << "nEgoVhcls = 2\n" << body;
    }
    void testRun(const std::string& name, const std::string& body)
    {
        std::ofstream(dir / "TestRun" / name) << kHead << body;
    }
    // Returns what SimNet_TestRun_Start gives: 1 for a coupled run, 0 for a run without SimNet and
    // -1 for a refused one.
    int start(const std::string& name)
    {
        snprintf(SimCore.TestRun.Name, sizeof SimCore.TestRun.Name, "%s", name.c_str());
        snprintf(SimCore.TestRun.FName, sizeof SimCore.TestRun.FName, "%s", name.c_str());
        return SimNet_TestRun_Start();
    }
    // Maps application i to role Ego i. base(2) gives SimNet00 the role Ego0 and SimNet01 the role
    // Ego1. The number is put after a fixed "0", so it has to be a single digit.
    static std::string base(int roles)
    {
        std::string s = "SimNet.TestRun.Cfg = 3\nSimNet.TestRun.FName = SNBase\nSimNet.Map:\n";
        for (int i = 0; i < roles; i++)
            s += "\tSimNet0" + std::to_string(i) + "\tEgo" + std::to_string(i) + "\tx\n";
        return s;
    }
};

TEST_F(SimNetTestRun, SynchronisationParametersAndTheirLimits)
{
    testRun("Plain", "SimNet.TestRun.Cfg = 0\n");
    // dt and tStart are the values expected after limiting, and a null warning means that none may
    // be logged. With dt = 250 the result is 100; with dt = 10 and tStart = 15 the start value is
    // brought down to 10, as it may not exceed dt.
    struct Row {
        const char* keys;
        uint64_t dt, tStart;
        const char* warning;
    } rows[] = {
        {"Sync.dt = 0\n", 1, 1, "'Sync.dt' less than '1' is not valid! Parameter value has been set to '1' internally."},
        {"Sync.dt = 250\n", 100, 1,
         "'Sync.dt' greater than '100' is not valid! Parameter value has been set to '100' internally."},
        {"Sync.dt = 10\nSync.tStart = 15\n", 10, 10,
         "'Sync.dt' less than 'Sync.tStart' is not valid! Value of 'Sync.tStart' has been set to '10' internally."},
        {"Sync.dt = 10\nSync.tStart = 0\n", 10, 1,
         "'Sync.tStart' less than '1' is not valid! Parameter value has been set to '1' internally."},
        {"Sync.dt = 10\nSync.K_pos = 0.1\nSync.K_vel = 0.5\n", 10, 1, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.keys);
        Log_Reset();   /* the warnings of a class are limited per run */
        Log_SetHook(sntest::capture);
        sntest::lines().clear();
        params(r.keys);
        // The parameters are read and limited even though the run goes on without SimNet, so the
        // table needs no coupled run.
        EXPECT_EQ(start("Plain"), 0);   /* Cfg 0: SimNet sits this run out */
        EXPECT_TRUE(sntest::logged("SimNet00: SimNet is disabled for current TestRun. Specific parameters not set.")) << sntest::allLines();
        // The unary plus hands the macro a plain value instead of a reference to the record's
        // member.
        EXPECT_EQ(+SimNet.SimParams.dt, r.dt);
        EXPECT_EQ(+SimNet.SimParams.tStart, r.tStart);
        if (r.warning) {
            EXPECT_TRUE(sntest::logged(std::string("SimNet00: Disagreement in synchronization parameters detected: ") +
                                       r.warning))
                << sntest::allLines();
        } else {
            EXPECT_FALSE(sntest::logged("Disagreement")) << sntest::allLines();
            EXPECT_NEAR(+SimNet.SimParams.K_pos, 2000.0, 1e-9);   /* 2 K_pos / (0.01 s)^2 */
            EXPECT_NEAR(+SimNet.SimParams.K_vel, 50.0, 1e-12);    /* K_vel / 0.01 s */
        }
    }
}

TEST_F(SimNetTestRun, RolesAndTrafficCounts)
{
    /* three roles, only two applications heard from */
    testRun("SNBase", base(3));
    // The mapping names three applications while the record holds two, so the run is refused
    // before it is coupled.
    EXPECT_EQ(start("SNBase"), -1);
    EXPECT_TRUE(sntest::logged("SimNet00: Number of running applications is not sufficient for a SimNet simulation "
                               "with current mapping!"))
        << sntest::allLines();

    /* two roles: the run is coupled, the secondary gets its flag */
    master(2);
    testRun("SNBase", base(2));
    ASSERT_EQ(start("SNBase"), 1) << sntest::allLines();
    EXPECT_STREQ(SimNet.RoleName, "Ego0");
    EXPECT_STREQ(SimNet.App[1].RoleName, "Ego1");
    EXPECT_EQ(SimNet.Role[0], 1);
    EXPECT_EQ(SimNet.Role[1], 1);
    // 1 means that the run is prepared but the core is still starting. SimNet_RampUpReady below
    // raises it to 2, and only when StartCompleted is set.
    EXPECT_EQ(SimNet.SimStart, 1);
    // The file says 3, but the parameters meant for the secondaries carry 2.
    EXPECT_EQ(+SimNet.SimParams.TestRun.Cfg, 2);
    EXPECT_STREQ(SimNet.SimParams.TestRun.FName, "SNBase");
    EXPECT_EQ(SimNet_TestRun_Map(), 1);
    EXPECT_EQ(+SimNet.SimParams.nTrfObjs, 1);   /* Lead */
    // The index is that of the traffic object with the role's name; Ego0 is the first of the
    // three.
    EXPECT_EQ(+sntest::vd(0).Vhcl.TrfIdx, 0);
    SimNet_RampUpReady();
    EXPECT_EQ(SimNet.SimStart, 0);   /* the core's start has not completed */
    SimCore.TestRun.StartCompleted = 1;
    SimNet.SimStart = 1;
    SimNet_RampUpReady();
    EXPECT_EQ(SimNet.SimStart, 2);
    SimCore.TestRun.StartCompleted = 0;

    /* 310 traffic objects with two roles */
    Traffic.nObjs = 310;
    // Two of the 310 objects belong to roles, which leaves 308 for ordinary traffic. The reported
    // maximum of 302 is 300 such objects plus the two roles.
    EXPECT_EQ(SimNet_TestRun_Map(), -1);
    EXPECT_TRUE(sntest::logged("SimNet00: TestRun has too many unassigned traffic objects!")) << sntest::allLines();
    EXPECT_TRUE(sntest::logged("Please reduce the total number of traffic objects to '302' or less"));
    // Only three objects really exist, so the count is corrected before anything walks through
    // them again.
    Traffic.nObjs = 3;

    /* a learning run goes without SimNet */
    SimNet.SimStart = 0;
    SimNet.CfgState = SimNet_State_Idle;
    ASSERT_EQ(start("SNBase"), 1) << sntest::allLines();
    // Set after the start has already coupled the run, so it is SimNet_TestRun_Map that has to
    // take SimNet out again and reset RunOn and SimStart.
    SimCore.Learning = 1;
    EXPECT_EQ(SimNet_TestRun_Map(), 0);
    EXPECT_EQ(SimNet.RunOn, 0);
    EXPECT_EQ(SimNet.SimStart, 0);
}

TEST_F(SimNetTestRun, KeyValuesReachEveryApplication)
{
    testRun("SNBase", base(2));
    // The part after the prefix says who the value is for: Global means each application,
    // otherwise it is an application or role name, and the rest is the real key. The last two keys
    // are wrong on purpose, one with an unknown name and one without a key.
    InfoSetKeyValue("SimNet.KeyValue.Global.DrivMan.Init.Velocity", "50");
    InfoSetKeyValue("SimNet.KeyValue.Ego1.Vehicle", "Other");
    InfoSetKeyValue("SimNet.KeyValue.Nobody.X", "1");
    InfoSetKeyValue("SimNet.KeyValue.NoDot", "1");
    InfoSetNamedValue("Speed", "72");
    ASSERT_EQ(start("SNBase"), 1) << sntest::allLines();
    EXPECT_EQ(override("DrivMan.Init.Velocity"), "50");
    // The long form is replaced by the plain key and doesn't stay beside it.
    EXPECT_EQ(override("SimNet.KeyValue.Global.DrivMan.Init.Velocity"), "");
    EXPECT_EQ(override("Vehicle"), "");   /* Ego1's, not the master's */
    EXPECT_TRUE(sntest::logged("SimNet00: KeyValue with Name 'SimNet.KeyValue.Nobody.X' is not valid for SimNet!"))
        << sntest::allLines();
    EXPECT_TRUE(sntest::logged("'Nobody' is no assigned Application or Role in the current SimNet scenario."));
    EXPECT_TRUE(sntest::logged("SimNet00: KeyValue with Name 'SimNet.KeyValue.NoDot' is not valid for SimNet!"));
    EXPECT_TRUE(sntest::logged("SimNet.KeyValue.<AppName or RoleName>.<Key>"));

    /* the secondary playing Ego1 with the master's blocks */
    const tSimNet_SimParams sp = SimNet.SimParams;
    InfoClearKeyValues();
    // A value left from an earlier run of the secondary; it must disappear when the master's
    // values are taken over.
    InfoSetKeyValue("Stale", "1");
    InfoClearNamedValues();
    // This rebuilds the record as application 1, which is why the parameters were copied
    // beforehand. Putting the copy back takes the place of receiving them from the master.
    sntest::handRecord(2, 1, SimNet_Mode_UDP);
    SimNet.SimParams = sp;
    // The secondary picks its values by role name, so the name has to be set before
    // simnet_KeyValues runs.
    snprintf(SimNet.App[1].RoleName, sizeof SimNet.App[1].RoleName, "Ego1");
    sntest::lines().clear();
    simnet_NamedValues();
    simnet_KeyValues();
    EXPECT_EQ(override("DrivMan.Init.Velocity"), "50");
    EXPECT_EQ(override("Vehicle"), "Other");
    EXPECT_EQ(override("Stale"), "");
    EXPECT_FALSE(sntest::logged("not valid"));   /* only the master warns */
    const char *n = nullptr, *v = nullptr;
    ASSERT_EQ(InfoGetNamedValueCount(), 1);
    InfoGetNamedValueByIndex(0, &n, &v);
    EXPECT_STREQ(n, "Speed");
    EXPECT_STREQ(v, "72");
}

TEST_F(SimNetTestRun, PairsBeyondTheirBlockAreLeftOut)
{
    testRun("SNBase", base(2));
    // Each block holds at most 1028 bytes. Two values of 400 characters fit together with their
    // names, but three need 1200 for the values alone, so the third of each kind is left out.
    const std::string big(400, 'x');
    for (const char* k : {"SimNet.KeyValue.Global.A", "SimNet.KeyValue.Global.B", "SimNet.KeyValue.Global.C"})
        InfoSetKeyValue(k, big.c_str());
    for (const char* k : {"NA", "NB", "NC"})
        InfoSetNamedValue(k, big.c_str());
    ASSERT_EQ(start("SNBase"), 1) << sntest::allLines();
    EXPECT_LE(+SimNet.SimParams.KVal.Len, 1028u);
    EXPECT_LE(+SimNet.SimParams.NVal.Len, 1028u);
    EXPECT_TRUE(sntest::logged("SimNet00: KeyValue 'SimNet.KeyValue.Global.C' does not fit")) << sntest::allLines();
    EXPECT_TRUE(sntest::logged("SimNet00: Named value 'NC' does not fit")) << sntest::allLines();
    /* the two that fit are there, whole */
    int pairs = 0;
    const tSimNet_SimParams& sp = SimNet.SimParams;
    // Name and value each end with a zero byte, so two whole pairs give four of them. A pair cut
    // off in the middle would change the count.
    for (uint32_t p = 0; p < sp.KVal.Len; p++)
        pairs += sp.KValBytes[p] == '\0';
    EXPECT_EQ(pairs, 4);
    EXPECT_EQ(override("A"), big);
}

TEST_F(SimNetTestRun, SecondaryLoadsItsRoleTestRun)
{
    testRun("SNBase", base(2));
    testRun("SNBase_Ego1", "SimNet.TestRun.Cfg = 2\n");
    sntest::handRecord(2, 1, SimNet_Mode_UDP);
    SimNet.App[0].Basic.SCState = SCState_StartSim;   /* heard from */
    // The secondary takes these from the master and not from its own parameter file, so the test
    // enters them by hand.
    sntest::syncParams(10, 1);
    SimNet.SimParams.TestRun.Cfg = 2;
    SimNet.SimParams.DStoreSlaves = 0;
    SimNet.SimParams.TestRun.DStoreMode = 2;
    /* the role's test run is found when the master's start is followed (main thread) and the
     * core starts it under its own names; the start thread only checks it */
    std::string roleF, roleN;
    ASSERT_TRUE(simnet_RoleTestRun("SNBase", "SNBase", &roleF, &roleN)) << sntest::allLines();
    // The name is the base test run's FName, an underscore and the role: SNBase and Ego1 give
    // SNBase_Ego1.
    EXPECT_EQ(roleF, "./SNBase_Ego1");
    EXPECT_EQ(roleN, "SNBase_Ego1");
    snprintf(SimCore.TestRun.Name, sizeof SimCore.TestRun.Name, "%s", roleN.c_str());
    snprintf(SimCore.TestRun.FName, sizeof SimCore.TestRun.FName, "%s", roleF.c_str());
    ASSERT_EQ(SimNet_TestRun_Start(), 1) << sntest::allLines();
    EXPECT_STREQ(SimNet.RoleName, "Ego1");
    EXPECT_STREQ(SimCore.TestRun.FName, "./SNBase_Ego1");   /* left as the core has them */
    EXPECT_STREQ(SimCore.TestRun.Name, "SNBase_Ego1");
    // The core begins with the mode that the master's parameters also carry; the mapping then
    // lowers it because DStoreSlaves is 0.
    SimCore.DStore.Mode = 2;
    EXPECT_EQ(SimNet_TestRun_Map(), 1);
    EXPECT_EQ(SimCore.DStore.Mode, 1);   /* without DStoreSlaves: mode 1 */
    EXPECT_EQ(+sntest::vd(1).Vhcl.TrfIdx, 1);
    SimNet.SimParams.DStoreSlaves = 1;
    EXPECT_EQ(SimNet_TestRun_Map(), 1);
    // The core's mode had gone down to 1 in the first call, so this 2 can only come from the
    // master's parameters.
    EXPECT_EQ(SimCore.DStore.Mode, 2);   /* the master's */

    /* a role whose test run is missing fails the start */
    testRun("SNBase2", "SimNet.TestRun.Cfg = 3\nSimNet.TestRun.FName = Missing\nSimNet.Map:\n\tSimNet00\tEgo0\tx\n"
                       "\tSimNet01\tEgo1\tx\n");
    // The map names the role, but no file Missing_Ego1 was written, so the lookup gives false and
    // the start afterwards fails too.
    EXPECT_FALSE(simnet_RoleTestRun("SNBase2", "SNBase2", &roleF, &roleN));
    EXPECT_EQ(start("SNBase2"), -1);
    EXPECT_TRUE(sntest::logged("SimNet01: Cannot read TestRun './Missing_Ego1'!")) << sntest::allLines();
    /* a base test run started without the role's (not through the master's start) is refused,
     * not renamed from the start thread */
    EXPECT_EQ(start("SNBase"), -1);
    EXPECT_TRUE(sntest::logged("SimNet01: TestRun 'SNBase' is not the role-specific TestRun './SNBase_Ego1' of role "
                               "'Ego1'!")) << sntest::allLines();
    // The refused start leaves the name as start() set it.
    EXPECT_STREQ(SimCore.TestRun.Name, "SNBase");
    sntest::freeJobs();
}

TEST_F(SimNetTestRun, ResultInfoNamesTheRoles)
{
    testRun("SNBase", base(2));
    ASSERT_EQ(start("SNBase"), 1) << sntest::allLines();
    tInfo* inf = InfoCreate();
    // The hook adds its keys to the Info given as the second argument; this test created it and
    // destroys it again below.
    simnet_DStoreInfoHook(nullptr, inf);
    EXPECT_STREQ(iGetStringDef(inf, "SimNet.Result.AppID", ""), "00");
    EXPECT_STREQ(iGetStringDef(inf, "SimNet.Result.Role", ""), "Ego0");
    // The roles are listed in application order, separated by a blank.
    EXPECT_STREQ(iGetStringDef(inf, "SimNet.Result.Roles", ""), "Ego0 Ego1");
    EXPECT_TRUE(iKeyExists(inf, "SimNet.Result.Ego0.FPath"));
    InfoDestroy(inf);
    /* the end without partners to wait for clears the run's data */
    SimNet.State = SimNet_State_End;
    // Ego1 never reports a result file here, so this time-out is what ends the wait.
    SimNet.TestRunEndTimeout = 0.05;
    SimNet.RunOn = 1;
    // The run counts as ended although the wait timed out, and the role names and flags are
    // cleared so that the next start begins without them.
    EXPECT_EQ(SimNet_TestRun_End(), 1);
    EXPECT_STREQ(SimNet.RoleName, "");
    EXPECT_EQ(SimNet.Role[1], 0);
}

/* Every start sets the search directories again: the data folder, the project, the shared data
 * pools of "Config/Project" (a relative one below the project), the installation's data. */
TEST_F(SimNetTestRun, StartSetsTheSearchDirectoriesWithTheDataPools)
{
    // The first pool is given relative to the project and the second as a full path, so both ways
    // of writing one are covered.
    const fs::path proj = dir / "proj", pool2 = dir / "pool2";
    for (const fs::path& p : {proj / "pool", pool2, dir / "home/Data"})
        fs::create_directories(p);
    std::ofstream(dir / "Config/Project") << "#QUORVANT1 - Do not remove this line!\nDataPool.Shared = pool\n"
                                          << "DataPool.Shared2 = " << pool2.string() << "\n";
    // Each file but Both exists in a single place. Both is in the data folder and in a pool, which
    // shows the order of the search: the data folder has to win.
    for (const fs::path& f : {proj / "pool/InPool", pool2 / "InPool2", dir / "home/Data/InHome", proj / "pool/Both",
                              dir / "Both"})
        std::ofstream(f) << "x\n";
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", proj.c_str());
    snprintf(SimCore.Dir.Home, sizeof SimCore.Dir.Home, "%s", (dir / "home").c_str());
    // Directories set by an earlier test are dropped, so whatever is found below is found through
    // this start.
    InfoSetSearchDirs(nullptr);
    testRun("Plain", "SimNet.TestRun.Cfg = 0\n");
    // The search directories are set even for a run that goes on without SimNet.
    EXPECT_EQ(start("Plain"), 0);
    struct Row {
        const char* name;
        fs::path where;
    } rows[] = {{"InPool", proj / "pool/InPool"}, {"InPool2", pool2 / "InPool2"},
                {"InHome", dir / "home/Data/InHome"}, {"Both", dir / "Both"}};
    for (const Row& r : rows) {
        // The returned path is allocated for the caller, hence the free at the end of each pass.
        char* found = InfoFindFile(r.name, 0);
        ASSERT_NE(found, nullptr) << r.name;
        EXPECT_EQ(fs::path(found), r.where);
        free(found);
    }
    // The directories point into the folder that TearDown deletes, so they are given up before
    // other tests look for files.
    InfoSetSearchDirs(nullptr);
    SimCore.Dir.Project[0] = SimCore.Dir.Home[0] = '\0';
}

namespace {
// The poll hook is a lambda without captures, so it has to leave its count and the last time in
// variables outside the test.
int nPolls = 0;
double polledAt = -1;
} // namespace

/* The master's wait for the partners' result files keeps polling the front end. */
TEST_F(SimNetTestRun, EndWaitPollsTheFrontEnd)
{
    testRun("SNBase", base(2));
    ASSERT_EQ(start("SNBase"), 1);
    nPolls = 0;
    SimNet_SetPollHook([](double t) {
        nPolls++;
        polledAt = t;
    });
    // The hook should be handed the current simulation time; 12.5 differs from the starting value
    // of polledAt and from a time of 0.
    SimCore.Time = 12.5;
    SimNet.State = SimNet_State_End;
    SimNet.TestRunEndTimeout = 0.1;   /* Ego1 never reports its result file */
    SimNet.RunOn = 1;
    EXPECT_EQ(SimNet_TestRun_End(), 1);
    // Several polls within a tenth of a second show that the hook is called inside the waiting
    // loop and not just once before or after it.
    EXPECT_GE(nPolls, 3);
    EXPECT_EQ(polledAt, 12.5);
    // The hook is process-wide; removed here, it no longer counts for later tests.
    SimNet_SetPollHook(nullptr);
    SimCore.Time = 0;
}
