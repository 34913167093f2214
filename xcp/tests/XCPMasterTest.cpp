/*
 * The XCP master's frame: XCPParameters reading and keeping, the ECU set-up with its keys,
 * ECU table changes, the parameter-file search beside the project, and its messages.
 */
#include "xcp/master/XCP.h"
#include "xcp/master/xcpMasterInt.h"
#include "xcp/protocol/XCPStore.h"
#include "xcp/tests/xcpTestUtil.h"

#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utime.h>

using namespace xcptest;

namespace {

// Smallest description the set-up accepts here: two measurements and an IF_DATA block with a UDP
// transport on port 5555. The tests look up names built from it, such as XCP.E0.Engine.Counter, so
// renaming the module or a measurement breaks them. Setpoint's limits follow from its type and
// factor: -32768 * 0.1 = -3276.8.
const char* kA2L = "ASAP2_VERSION 1 61\n/begin PROJECT P \"\"\n/begin MODULE Engine \"\"\n"
                   "/begin COMPU_METHOD Lin \"\" LINEAR \"%6.2\" \"\" COEFFS_LINEAR 0.1 0 /end COMPU_METHOD\n"
                   "/begin MEASUREMENT Counter \"\" UWORD NO_COMPU_METHOD 0 0 0 65535 ECU_ADDRESS 0x1000 /end MEASUREMENT\n"
                   "/begin MEASUREMENT Setpoint \"\" SWORD Lin 0 0 -3276.8 3276.7 ECU_ADDRESS 0x1008 /end MEASUREMENT\n"
                   "/begin IF_DATA XCP\n"
                   "/begin PROTOCOL_LAYER 0x100 25 25 25 25 25 5 200 8 8 BYTE_ORDER_MSB_LAST ADDRESS_GRANULARITY_BYTE "
                   "/end PROTOCOL_LAYER\n"
                   "/begin XCP_ON_UDP_IP 0x100 5555 ADDRESS \"127.0.0.1\" /end XCP_ON_UDP_IP\n"
                   "/end IF_DATA\n/end MODULE\n/end PROJECT\n";

// Fixture around process-wide state: the log, the thread kinds, the dictionary,
// SimCore.Dir.Project and XCPMod outlive a test, so SetUp builds them anew and TearDown undoes
// them. A test writes an XCPParameters file with params(), usually from ecu() blocks, runs start()
// and then inspects XCPMod.
class XCPMaster : public ::testing::Test {
protected:
    std::string Dir, SavedProject;
    tInfo*      EcuParam = nullptr;

    void SetUp() override
    {
        Log_Reset();
        // Has to be unset before XCP_Init, which leaves the DAQ worker out when the variable is
        // set; a value inherited from the caller's shell would change the outcome.
        unsetenv("SIMNETPRIO_RT");
        KSTh_Init();
        DDict_Init();
        Dir = tmpDir();
        // Kept before the next line overwrites it, so that TearDown can hand the real project
        // directory back to tests that run later in the same process.
        SavedProject = SimCore.Dir.Project;
        snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", Dir.c_str());
        writeFile(Dir + "/Data/Config/E.a2l", kA2L);
        // XCP_Init_First comes before XCP_Init, the same order in which the last test brings the
        // module up again.
        ASSERT_EQ(XCP_Init_First(nullptr), 0);
        ASSERT_EQ(XCP_Init(), 0);
        // The key is the prefix "XCP", which start() passes on, plus ".XCPParameters". The value
        // is a bare file name, so the file must be found by the search under Dir, where params()
        // puts it.
        EcuParam = infoFromText("XCP.XCPParameters = XCPParameters\n");
    }
    void TearDown() override
    {
        XCP_End();
        XCP_Cleanup();
        InfoDestroy(EcuParam);
        DDict_Cleanup();
        unsetenv("SIMNETPRIO_RT");
        snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", SavedProject.c_str());
        Log_Reset();
    }
    // Writes the parameter file with the two header lines in front of body. With mtime 0 the file
    // keeps the current time; another value is set as its modification time, so a test decides
    // without sleeping whether the file looks newer than the one read before.
    void params(const std::string& body, long mtime = 0)
    {
        std::string p = Dir + "/Data/Config/XCPParameters";
        writeFile(p, "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-XCPParameters 2\n" + body);
        if (mtime) {
            utimbuf tb{mtime, mtime};
            utime(p.c_str(), &tb);
        }
    }
    // Builds the basic keys of ECU n, named "E" plus n. The text in extra must spell out its full
    // keys and end with a newline if another block follows. Because it comes last, a key repeated
    // there replaces the basic one: the message cases override ASAP2_File that way.
    static std::string ecu(int n, const std::string& extra = "", const char* tl = "Ethernet")
    {
        std::string k = "ECU." + std::to_string(n) + ".";
        return k + "Name = E" + std::to_string(n) + "\n" + k + "ASAP2_File = E.a2l\n" + k + "ASAP2_Filter = ddict\n" +
               k + "TransportLayer = " + tl + "\n" + extra;
    }
    int start()
    {
        // A failed start returns at once and the set-up is not run, so a non-zero result of
        // start() may stem from either step.
        int rv = XCP_TestRun_Start(EcuParam, "XCP");
        return rv != 0 ? rv : XCP_ECU_Setup();
    }
};

TEST(XCPMasterValues, KeyWords)
{
    // "enabled" and a null value give the same 3, the default factor; "disabled" maps to -1, and
    // numbers may be written in hexadecimal.
    struct {
        const char* V;
        int         Want;
    } timeouts[] = {{"disabled", -1}, {"7", 7}, {"0x10", 16}, {"enabled", 3}, {nullptr, 3}};
    // The message text replaces a null value with a word, since streaming a null char pointer is
    // undefined.
    for (auto& c : timeouts)
        EXPECT_EQ(XCP_DAQTimeoutValue(c.V), c.Want) << (c.V ? c.V : "missing");
    // "unzip" must give 1 and not the 2 of "zip", so a plain substring search would fail here. A
    // word that is not known counts as switched on.
    struct {
        const char* V;
        int         Want;
    } modes[] = {{"zip transpose", 3}, {"zip", 2}, {"unzip", 1}, {"on", 1}, {"off", 0}, {"anything", 1}};
    for (auto& c : modes)
        EXPECT_EQ(XCP_SaveModeValue(c.V), c.Want) << c.V;
    EXPECT_EQ(XCP_SaveCtrlValue("manual"), 1);
    EXPECT_EQ(XCP_SaveCtrlValue("dstore"), 2);
    EXPECT_EQ(XCP_SaveCtrlValue("sometimes"), 0);
    // The rows fit the smallest power of two above (Max - Min) * Cap. For 4096 * 20 = 81920 that
    // is 131072; 4096 * 1 is itself a power of two and still goes up to 8192; an empty range gives
    // 0 and so 1.
    struct {
        int Min, Max, Cap, Want;
    } sizes[] = {{0, 4096, 20, 131072}, {0, 4096, 1, 8192}, {100, 100, 5, 1}, {0, 3, 1, 4}};
    for (auto& c : sizes)
        EXPECT_EQ(XCP_BlockBufferSize(c.Min, c.Max, c.Cap), c.Want) << c.Max << " " << c.Cap;
}

TEST_F(XCPMaster, SetupDeclaresAndReadsEcuKeys)
{
    // A row of DAQ_AddrRange starts with its index into Storage->AddrRange, followed by two or
    // three numbers: "3 0x10 0x20" fills AddrRange[3]. The init frames are incomplete on purpose:
    // frame 0 has a request without a reply, frame 1 a reply without a request.
    params("nECU = 1\n" +
           ecu(0, "ECU.0.ErrorHandling.DAQ_Timeout = disabled\nECU.0.ErrorHandling.Timeout = 2.5\n"
                  "ECU.0.SaveMode = zip transpose\nECU.0.SaveCtrl = manual\nECU.0.DAQ_Mode = block\n"
                  "ECU.0.DAQ_AddrRange:\n\t3 0x10 0x20\n\t256 1 2 3\n\t4 5\n\t5 1 2 7\n"
                  "ECU.0.nInitFrame = 2\nECU.0.InitFrame.0.Request = FF 00\nECU.0.InitFrame.1.ExpReply = FF\n"));
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(XCPMod.nECU, 1);
    tXCPECU& e = XCPMod.ECU[0];
    EXPECT_STREQ(e.Name, "E0");
    EXPECT_EQ(e.TransportKind, XCP_TL_ETH);
    EXPECT_EQ(e.TransportState, 1);
    ASSERT_NE(e.Prot, nullptr);
    ASSERT_NE(e.ASAP2, nullptr);
    ASSERT_NE(e.XCPData, nullptr);
    // No key gives a port, so 5555 shows that the UDP block of the imported description reached
    // the ECU.
    EXPECT_EQ(e.XCPData->UDP.Port, 5555);
    EXPECT_EQ(e.DAQTimeoutFactor, -1);
    EXPECT_DOUBLE_EQ(e.ErrTimeout, 2.5);
    // Neither repeat count has a key in this file, so 2 and -1 are the defaults.
    EXPECT_EQ(e.Repeat2xMax, 2);
    EXPECT_EQ(e.RepeatNxMax, -1);
    // Dictionary names are "XCP.", the ECU name, the module and the measurement. Time.DAQ does not
    // appear in the description; the set-up declares it itself.
    EXPECT_NE(DDictFind("XCP.E0.Engine.Counter"), nullptr);
    EXPECT_NE(DDictFind("XCP.E0.Engine.Setpoint"), nullptr);
    EXPECT_NE(DDictFind("XCP.E0.Time.DAQ"), nullptr);
    ASSERT_NE(e.Storage, nullptr);
    EXPECT_EQ(e.Storage->SaveMode, 3);
    EXPECT_EQ(e.Storage->SaveCtrl, 1);
    EXPECT_EQ(e.Storage->State, 1) << "manual control starts paused";
    EXPECT_EQ(e.Storage->BlockMode, 1);
    // No key sets these two, so they are defaults. They are also the values in the first buffer
    // size row, which yields 131072.
    EXPECT_EQ(e.Storage->DAQ_MaxAddr, 4096);
    EXPECT_EQ(e.Storage->DAQ_BufCapacity, 20);
    EXPECT_NE(e.Storage->Handle, nullptr);
    EXPECT_EQ(e.Storage->AddrRange[3][0], 0x10);
    EXPECT_EQ(e.Storage->AddrRange[3][1], 0x20);
    EXPECT_EQ(e.Storage->AddrRange[3][2], -1) << "three numbers: third value -1";
    EXPECT_EQ(e.Storage->AddrRange[5][2], 7);
    EXPECT_EQ(e.Storage->AddrRange[4][0], 0) << "two numbers: skipped";
    ASSERT_EQ(e.nInitFrame, 2);
    EXPECT_STREQ(e.InitFrameRequest[0], "FF 00");
    // The absent half of a frame is an empty string rather than a null pointer; EXPECT_STREQ would
    // tell the two apart.
    EXPECT_STREQ(e.InitFrameExpReply[0], "");
    EXPECT_STREQ(e.InitFrameExpReply[1], "FF");
    // The set-up leaves the guard at 1 and the first XCP_Calc clears it. Swapping these lines
    // would lose the check of the value 1.
    EXPECT_EQ(XCPMod.PhaseGuard, 1);
    EXPECT_EQ(XCP_Calc(), 0);
    EXPECT_EQ(XCPMod.PhaseGuard, 0);
    EXPECT_EQ(XCP_In(), 0);
}

/* The key check reads the keys as the set-up does but opens no transport, makes no storage slot
 * and imports no database; the set-up then does that part from the keys read. */
TEST_F(XCPMaster, KeyCheckLeavesTransportStorageAndImportToTheSetup)
{
    params("nECU = 1\n" + ecu(0, "ECU.0.SaveMode = zip transpose\nECU.0.DAQ_Mode = block\n"
                                 "ECU.0.DAQ_AddrRange:\n\t3 0x10 0x20\nECU.0.nInitFrame = 1\n"));
    ASSERT_EQ(XCP_TestRun_Start(EcuParam, "XCP"), 0);
    ASSERT_EQ(XCP_ECU_ReadParams(XCPMod.ParamInf, nullptr), 0);
    ASSERT_EQ(XCPMod.nECU, 1);
    // This reference is used again after XCP_ECU_Setup, so the set-up must keep the ECU table in
    // place when the key check has already built it for the same count.
    tXCPECU& e = XCPMod.ECU[0];
    EXPECT_STREQ(e.Name, "E0");
    ASSERT_NE(e.Prot, nullptr);
    ASSERT_NE(e.XCPData, nullptr);
    EXPECT_EQ(e.TransportState, 0);
    EXPECT_EQ(e.ASAP2, nullptr);
    EXPECT_EQ(DDictFind("XCP.E0.Engine.Counter"), nullptr);
    ASSERT_NE(e.Storage, nullptr);
    EXPECT_EQ(e.Storage->SaveMode, 3);
    EXPECT_EQ(e.Storage->AddrRange[3][1], 0x20);
    EXPECT_EQ(e.nInitFrame, 1);
    // The storage struct exists already, because it holds the values of the keys; the handle
    // stands for the slot itself and stays null until the set-up.
    EXPECT_EQ(e.Storage->Handle, nullptr);

    ASSERT_EQ(XCP_ECU_Setup(), 0);
    EXPECT_EQ(e.TransportState, 1);
    EXPECT_NE(e.ASAP2, nullptr);
    EXPECT_NE(DDictFind("XCP.E0.Engine.Counter"), nullptr);
    EXPECT_NE(e.Storage->Handle, nullptr);
}

TEST_F(XCPMaster, UnchangedFileKeptAndEcuStaysAcrossRuns)
{
    // The fixed time makes the second start see the same file; the later params() calls use larger
    // times to force a new read.
    params("nECU = 1\n" + ecu(0), 1600000000);
    ASSERT_EQ(start(), 0);
    // Pointers are remembered because equal addresses show that the objects were kept, which equal
    // contents would not.
    tInfo*        obj = XCPMod.ParamInf;
    tXCPProtocol* prot = XCPMod.ECU[0].Prot;
    XCPMod.ECU[0].SessionState = 2;   /* as if connected */
    ASSERT_EQ(XCP_TestRun_Start(EcuParam, "XCP"), 0);
    EXPECT_EQ(XCPMod.ParamsChanged, 0) << "unchanged: not read again";
    EXPECT_EQ(XCPMod.ParamInf, obj);
    ASSERT_EQ(XCP_ECU_Setup(), 0);
    EXPECT_EQ(XCPMod.ECU[0].Prot, prot);
    EXPECT_EQ(XCPMod.ECU[0].SessionState, 2) << "a connected ECU stays connected";

    /* ECU parameters without the key keep the object read before */
    tInfo* none = infoFromText("Other = 1\n");
    EXPECT_EQ(XCP_TestRun_Start(none, "XCP"), 0);
    // Destroyed before ParamInf is looked at, so the kept object must not depend on the parameters
    // passed to the last start.
    InfoDestroy(none);
    EXPECT_EQ(XCPMod.ParamInf, obj);
    EXPECT_EQ(XCP_ECU_Setup(), 0);
    EXPECT_EQ(XCPMod.nECU, 1);

    /* a newer file is read again */
    params("nECU = 2\n" + ecu(0) + ecu(1), 1700000000);
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(XCPMod.nECU, 2);
    params("nECU = 0\n", 1710000000);
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(XCPMod.nECU, 0) << "nECU 0 frees all ECUs";
}

TEST_F(XCPMaster, Messages)
{
    // Rv is the expected result of start(). An ECU with a faulty key or file is reported in the
    // log while the start still returns 0; the rows with -1 are the absent parameter file and the
    // refused ECU count.
    struct Case {
        std::string Params;
        int         Rv;
        std::string Msg;
    } cases[] = {
        {"", -1, "Unable to find XCPParameters file XCPParameters"},
        {"nECU = 1\nECU.0.Name = X\nECU.0.TransportLayer = Ethernet\n", 0, "XCP: no ASAP2 file specified"},
        {"nECU = 1\n" + ecu(0, "", "Serial"), 0, "XCP: Unsupported Transport Layer Serial (ECU #0)"},
        {"nECU = 1\n" + ecu(0, "", "SxI"), 0, "XCP on SxI n.y.i. (ECU #0)"},
        {"nECU = 1\n" + ecu(0, "", ""), 0, "XCP: No Transport Layer specified for ECU #0 (E0)"},
        {"nECU = 1\n" + ecu(0, "ECU.0.ASAP2_File = missing.a2l\n"), 0, "XCP: ASAP2 file 'missing.a2l' not found"},
        /* a pipe is no missing file */
        {"nECU = 1\n" + ecu(0, "ECU.0.ASAP2_File = pipe.a2l\n"), 0,
         "XCP: ASAP2 file 'pipe.a2l' cannot be read: '" + Dir + "/Data/Config/pipe.a2l' is not a regular file"},
        /* the count sizes the ECU table: refused before anything is allocated */
        {"nECU = 2147483647\n" + ecu(0), -1, "XCP: nECU = 2147483647 exceeds the limit of 256 ECUs"},
        /* so do an ECU's frame counts, each a table and a look-up per frame */
        {"nECU = 1\n" + ecu(0, "ECU.0.nInitFrame = 2000000000\n"), 0,
         "XCP: ECU.0.nInitFrame = 2000000000 exceeds the limit of 1024 frames"},
        /* a time-out the connect and stop waits would take as none */
        {"nECU = 1\n" + ecu(0, "ECU.0.ErrorHandling.Timeout = -1\n"), 0,
         "XCP: ECU.0.ErrorHandling.Timeout = -1 is not a time-out in seconds (finite, at or above 0)"},
        {"nECU = 1\n" + ecu(0, "ECU.0.ErrorHandling.Timeout = nan\n"), 0,
         "Not a finite number 'nan' in 'ECU.0.ErrorHandling.Timeout'"},
    };
    // A FIFO is found by name like a normal file, but opening it for reading would block without a
    // writer, so it has to be recognised by its type before it is opened.
    ASSERT_EQ(mkfifo((Dir + "/Data/Config/pipe.a2l").c_str(), 0600), 0);
    // Grows by 10 for each case that writes a file, so the new file differs in time from the last
    // one and is read again.
    long t = 1600000000;
    for (const Case& c : cases) {
        Log_Reset();
        // The cases share one fixture. The log, the run and the old file are cleared so that
        // neither a message nor a parameter of the case before can satisfy this one.
        XCP_End();
        std::filesystem::remove(Dir + "/Data/Config/XCPParameters");
        if (!c.Params.empty())
            params(c.Params, t += 10);
        EXPECT_EQ(start(), c.Rv) << c.Msg;
        EXPECT_TRUE(logHas(c.Msg.c_str())) << c.Msg << "\n" << Log_MemoryText();
    }
}

TEST_F(XCPMaster, PhasesStandAsideWhileTheTableIsRebuilt)
{
    params("nECU = 1\n" + ecu(0));
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(XCP_In(), 0);
    // The value 3 turns both phases away with -1, whereas the 1 left by the set-up let XCP_In
    // through above.
    XCPMod.PhaseGuard = 3;
    EXPECT_EQ(XCP_In(), -1);
    EXPECT_EQ(XCP_Calc(), -1);
    XCPMod.PhaseGuard = 0;
    /* the set-up thread (or the front-end handler) holds the module lock */
    std::atomic<int> held{0}, release{0};
    // The holder has to be a second thread, since the thread that owns the lock may take it again.
    // The phases must return -1 without waiting: release is set after both calls, so a phase that
    // blocked on the lock would hang the test.
    std::thread      other([&] {
        XCP_Lock();
        held = 1;
        while (!release)
            std::this_thread::yield();
        XCP_Unlock();
    });
    while (!held)
        std::this_thread::yield();
    EXPECT_EQ(XCP_In(), -1);
    EXPECT_EQ(XCP_Calc(), -1);
    release = 1;
    other.join();
    EXPECT_EQ(XCP_Calc(), 0);
    /* a holder may lock again: the phases wait for its outer unlock */
    held = 0;
    release = 0;
    // Signals held after the inner unlock, at a depth of one. If that unlock already freed the
    // mutex, XCP_In would get through and return 0.
    std::thread nested([&] {
        XCP_Lock();
        XCP_Lock();
        XCP_Unlock();
        held = 1;
        while (release != 1)
            std::this_thread::yield();
        XCP_Unlock();
        held = 2;
    });
    while (held != 1)
        std::this_thread::yield();
    EXPECT_EQ(XCP_In(), -1);
    release = 1;
    nested.join();
    EXPECT_EQ(XCP_In(), 0);
    /* a front-end request keeps StartSim pending; a failed one is reported */
    XCPMod.ECU[0].FERequestState = 2;
    // State 2 is a request not yet taken up: XCP_Calc moves it to 3 and returns 1 for pending.
    // State 5 below is the failed one, giving -1 and a log entry.
    EXPECT_EQ(XCP_Calc(), 1);
    EXPECT_EQ(XCPMod.ECU[0].FERequestState, 3);
    XCPMod.ECU[0].FERequestState = 5;
    EXPECT_EQ(XCP_Calc(), -1);
    EXPECT_TRUE(logHas("XCP Error ECU 0"));
}

TEST_F(XCPMaster, ParamFileSearchStartsAtTheProject)
{
    std::string other = tmpDir() + "_elsewhere";
    std::filesystem::create_directories(other);
    // The working directory belongs to the whole process; it is put back before the directory is
    // removed at the end.
    std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(other);
    writeFile(other + "/Data/Config/Only.here", "x");   /* beside the working directory: not looked at */
    writeFile(Dir + "/Data/Misc/M.par", "x");
    writeFile(Dir + "/Data/Config/C.par", "x");
    writeFile(Dir + "/Data/Misc/C.par", "x");
    writeFile(Dir + "/P.par", "x");
    // C.par lies in both directories and the one in Data/Config wins. P.par shows that the project
    // directory itself is searched too.
    struct {
        const char* Name;
        std::string Want;
    } cases[] = {{"M.par", Dir + "/Data/Misc/M.par"},
                 {"C.par", Dir + "/Data/Config/C.par"},
                 {"P.par", Dir + "/P.par"},
                 {"Only.here", ""}};
    for (auto& c : cases) {
        // The result is allocated and the caller frees it. A file that is not found gives null,
        // which the comparison turns into an empty string and free() accepts.
        char* got = XCP_FindParamFile(c.Name);
        EXPECT_EQ(got ? std::string(got) : std::string(), c.Want) << c.Name;
        free(got);
    }
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(other);
}

TEST_F(XCPMaster, RealTimeSimNetStartsNothing)
{
    // SetUp has already started the module and registered its thread kinds, so both are torn down
    // first; otherwise the kind found below could be the earlier one.
    XCP_Cleanup();
    KSTh_Cleanup();
    KSTh_Init();
    setenv("SIMNETPRIO_RT", "1", 1);
    EXPECT_EQ(XCP_Init(), 0);
    // With the variable set XCP_Init still succeeds, but the kind is not registered and no worker
    // runs.
    EXPECT_EQ(KSTh_FindKind("xcpdaq"), -1);
    EXPECT_FALSE(XCP_DAQWorkerRunning());
    unsetenv("SIMNETPRIO_RT");
    XCP_Init_First(nullptr);
    EXPECT_EQ(XCP_Init(), 0);
    EXPECT_GE(KSTh_FindKind("xcpdaq"), 32);
    EXPECT_TRUE(XCP_DAQWorkerRunning()) << "named kinds run as threads by default";
    // With the worker running again, a job is accepted.
    EXPECT_EQ(XCP_DAQJobPut(0, 0), 0);
}

} // namespace
