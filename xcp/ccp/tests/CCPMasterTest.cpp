/*
 * The CCP master's frame: CCPParameters reading and keeping, the ECU set-up with its keys,
 * table changes, ASAP2 import only when the file changed, DAQParameters mappings, mapping
 * keys, the start wait held by CCP_Calc, and the module lock against a rebuilding set-up.
 */
#include "xcp/ccp/tests/ccpTestUtil.h"

#include <atomic>
#include <thread>
#include <utime.h>

using namespace ccptest;

namespace {

// Tests go through start() for the whole path with parameter files, or call CCP_ECU_Setup
// directly. With an object the set-up reads its keys from there, without one it works on what the
// module has stored.
class CCPMaster : public CCPFixture {};

TEST_F(CCPMaster, NoCCPParametersKeyLeavesTableAndFilesAlone)
{
    params("DAQParameters = DAQ\nnECU = 1\n" + ecu(0));
    xcptest::writeFile(Dir + "/Data/Config/DAQ", "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-DAQParameters 1\n");
    // The comma expression frees the old object first and then assigns the new one, so EcuParam
    // does not keep a freed pointer.
    EcuParam = (InfoDestroy(EcuParam), xcptest::infoFromText("CCP.CCPParameters = CCPParameters\nDAQParameters = DAQ\n"));
    ASSERT_EQ(start(), 0);
    // The pointers are remembered because the checks below compare identity: an equal pointer
    // shows that the object was kept and not replaced.
    tInfo*       inf = CCPMod.ParamInf;
    tInfo*       daq = CCPMod.DAQParamInf;
    tA2LProject* db = E().ASAP2;
    ASSERT_TRUE(inf && daq && db);
    tInfo* none = xcptest::infoFromText("Other = 1\n");
    // The object has no CCPParameters key. This counts as success and leaves the loaded table in
    // use, though the stored key is dropped.
    EXPECT_EQ(CCP_TestRun_Start(none, "CCP"), 0);
    EXPECT_EQ(CCP_ECU_Setup(), 0);
    EXPECT_EQ(CCPMod.ParamKey, nullptr) << "the stored key is forgotten";
    EXPECT_EQ(CCPMod.ParamInf, inf);
    EXPECT_EQ(CCPMod.DAQParamInf, daq);
    EXPECT_EQ(CCPMod.nECU, 1);
    EXPECT_EQ(E().ASAP2, db);
    InfoDestroy(none);
}

TEST_F(CCPMaster, EcuCountChangesTheTable)
{
    params("nECU = 2\n" + ecu(0) + ecu(1));
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(CCPMod.nECU, 2);
    tCCP_ECU* first = CCP_GetECU(0);
    params("nECU = 0\n");
    ASSERT_EQ(CCP_ECU_Setup(xcptest::infoFromText("nECU = 0\n")), 0);
    EXPECT_EQ(CCPMod.nECU, 0) << "nECU 0 frees the table";
    EXPECT_EQ(CCP_GetECU(0), nullptr);
    tInfo* again = xcptest::infoFromText("nECU = 1\n" + ecu(0));
    ASSERT_EQ(CCP_ECU_Setup(again), 0);
    ASSERT_EQ(CCPMod.nECU, 1);
    // The address has to survive even a table that went down to 0 ECUs, since dictionary entries
    // point into the record.
    EXPECT_EQ(CCP_GetECU(0), first) << "records keep their address: CCP.Time.DAQ points into one";
    EXPECT_NE(E().CAN, nullptr);
    EXPECT_EQ(E().State, 0);
    InfoDestroy(again);
    InfoDestroy(CCPMod.ParamInf);
    // Set to null after the free, so that the module keeps no pointer to freed memory.
    CCPMod.ParamInf = nullptr;
}

TEST_F(CCPMaster, EcuCountBeyondTheLimitIsRefused)
{
    // The largest 32-bit int. The count sizes the ECU table, so it is checked against 256, and the
    // start fails.
    params("nECU = 2147483647\n" + ecu(0));
    Log_Reset();
    EXPECT_EQ(start(), -1);
    EXPECT_NE(std::string(Log_MemoryText()).find("CCP: nECU = 2147483647 exceeds the limit of 256 ECUs"),
              std::string::npos)
        << Log_MemoryText();
    /* an ECU's frame count sizes a table too */
    tInfo* inf = xcptest::infoFromText("nECU = 1\n" + ecu(0, "ECU.0.nResetFrame = 2000000000\n"));
    Log_Reset();
    CCP_ECU_Setup(inf);
    InfoDestroy(inf);
    EXPECT_NE(std::string(Log_MemoryText()).find("CCP: ECU.0.nResetFrame = 2000000000 exceeds the limit of 1024 frames"),
              std::string::npos)
        << Log_MemoryText();
    // The refused count becomes 0, so no frame is read or sent from a table that was never made.
    EXPECT_EQ(E().nResetFrame, 0);
}

TEST_F(CCPMaster, EcuKeys)
{
    // Numbers follow the C prefixes: 0x10 is 16 and 010 is octal, so 8. The words map to -1 for
    // disabled and 3 for enabled.
    const struct {
        const char* Value;
        int         Factor;
    } cases[] = {{"0x10", 16}, {"disabled", -1}, {"enabled", 3}, {"010", 8}};
    for (const auto& c : cases) {
        tInfo* inf = xcptest::infoFromText("nECU = 1\n" + ecu(0, std::string("ECU.0.DAQ_Timeout = ") + c.Value + "\n"));
        ASSERT_EQ(CCP_ECU_Setup(inf), 0);
        EXPECT_EQ(E().DAQTimeoutFactor, c.Factor) << c.Value;
        InfoDestroy(inf);
    }
    tInfo* inf = xcptest::infoFromText("nECU = 1\n" + ecu(0, "ECU.0.EventChannel = 3\nECU.0.OnlyByteODT = 1\n"
                                                             "ECU.0.CAN_Slot = 2\nECU.0.CAN_Ch = 5\n"
                                                             "ECU.0.nInitFrame = 1\nECU.0.InitFrame.0.Request = 01 02\n"));
    ASSERT_EQ(CCP_ECU_Setup(inf), 0);
    // The test frees the object right after the set-up, so what the ECU needs later has to be
    // copied out of it. The checks below read the record after that.
    InfoDestroy(inf);
    EXPECT_EQ(E().CAN->CroId, 0x80000100u) << "extended identifier: bit 31 and the lower 29 bits";
    EXPECT_EQ(E().CAN->Slot, 2);
    EXPECT_EQ(E().CAN->Channel, 5);
    EXPECT_EQ(E().CAN->Flags, 1u);
    EXPECT_EQ(E().CAN->EventChannel, 3);
    EXPECT_EQ(E().CAN->SampleRateMin, 10);
    ASSERT_EQ(E().nInitFrame, 1);
    EXPECT_STREQ(E().InitReq[0], "01 02") << "a copy: the object it came from is gone";
    // A request without a reply key gives an empty string, not a null pointer.
    EXPECT_STREQ(E().InitRep[0], "");
}

TEST_F(CCPMaster, UnchangedASAP2FileIsNotImportedAgain)
{
    params("nECU = 1\n" + ecu(0));
    ASSERT_EQ(start(), 0);
    tA2LProject* db = E().ASAP2;
    ASSERT_NE(db, nullptr);
    EXPECT_STREQ(getenv("ASAP1B"), "a") << "set before every import";
    ASSERT_EQ(CCP_ECU_Setup(xcptest::infoFromText("nECU = 1\n" + ecu(0))), 0);
    EXPECT_EQ(E().ASAP2, db) << "same path, same time";
    // Sets access and modification time to 1000 and leaves the content as it is, so the time alone
    // triggers the new import.
    utimbuf tb{1000, 1000};
    utime((Dir + "/Data/Config/ECU.a2l").c_str(), &tb);
    ASSERT_EQ(CCP_ECU_Setup(), 0);
    EXPECT_NE(E().ASAP2Time, 0);
    // The stored time is compared and not the project pointer, because a new project may be given
    // the address of the old one.
    EXPECT_EQ(E().ASAP2Time, 1000) << "a changed time imports it again";
    EXPECT_NE(DDictFind("CCP.Engine.Counter"), nullptr);
    EXPECT_NE(DDictFind("CCP.Time.DAQ"), nullptr);
    InfoDestroy(CCPMod.ParamInf);
    CCPMod.ParamInf = nullptr;
}

TEST_F(CCPMaster, FileMessages)
{
    // A missing CCPParameters file makes the start fail. A missing ASAP2 or DAQParameters file is
    // logged, and the start goes on with 0.
    const struct {
        const char* EcuParam;
        std::string Params;
        int         Rv;
        const char* Msg;
    } cases[] = {
        {"CCP.CCPParameters = Missing\n", "", -1, "Unable to find CCPParameters file Missing"},
        {"CCP.CCPParameters = CCPParameters\n", "nECU = 1\nECU.0.ASAP2_File = Nope.a2l\n", 0, "CCP: ASAP2 file 'Nope.a2l' not found"},
        {"CCP.CCPParameters = CCPParameters\n", "nECU = 1\nECU.0.Name = X\n", 0, "CCP: no ASAP2 file specified"},
        {"CCP.CCPParameters = CCPParameters\nDAQParameters = Gone\n", "nECU = 0\n", 0,
         "CCP: Unable to find DAQParameters file 'Gone'"},
    };
    for (const auto& c : cases) {
        Log_Reset();
        // Parameters and files are kept between starts, so the module is taken down and set up
        // anew to keep one case from living on what the last one loaded.
        CCP_End();
        CCP_Cleanup();
        CCP_Init_First(okHook);
        params(c.Params);
        InfoDestroy(EcuParam);
        EcuParam = xcptest::infoFromText(c.EcuParam);
        EXPECT_EQ(start(), c.Rv) << c.Msg;
        EXPECT_TRUE(xcptest::logHas(c.Msg)) << Log_MemoryText();
    }
    EXPECT_TRUE(SimCore_HasModuleName("ccp"));
}

TEST_F(CCPMaster, FindsFilesFromTheProjectFolder)
{
    // The file lies in Data/Misc and not beside the parameter files, so the search has to cover
    // more than Data/Config.
    xcptest::writeFile(Dir + "/Data/Misc/Only.txt", "x");
    char* p = CCP_FindDataFile("Only.txt");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), Dir + "/Data/Misc/Only.txt");
    // The path is allocated for the caller, who has to free it.
    free(p);
    EXPECT_EQ(CCP_FindDataFile("Absent.txt"), nullptr);
}

TEST_F(CCPMaster, DAQParametersMappings)
{
    // Static, because the dictionary is given its address and the entry may outlast this function.
    static double target = 0;
    DDefDouble(nullptr, "Test.Target", "", &target, DVA_None);
    // Three mappings: one that fits, one whose variable is not in the ASAP2 file, and one to a
    // constant. The bad line is logged and does not stop the others.
    xcptest::writeFile(Dir + "/Data/Config/DAQ",
                       "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-DAQParameters 1\n"
                       "ECU.0.ASAP2_Mapping:\n\tEngine.Counter\tTest.Target\t2\n\tEngine.Nope\tTest.Target\n"
                       "\tEngine.Flags\tConst\t5\n");
    params("DAQParameters = DAQ\nnECU = 1\n" + ecu(0));
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(xcptest::logHas("CCP: ASAP2 variable Engine.Nope not found!!!")) << Log_MemoryText();
    tA2LMeasurement* m = A2L_FindVariable(E().ASAP2, "Engine.Counter", nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->nMappings, 1);
    EXPECT_EQ(m->Mappings[0]->Target, &target);
    CCP_ECU_Setup();
    // Applying the file a second time would add a second mapping to the same measurement.
    EXPECT_EQ(m->nMappings, 1) << "an unchanged DAQParameters file is not applied again";
}

TEST_F(CCPMaster, MappingKeys)
{
    params("nECU = 3\n" + ecu(0) + ecu(1) + ecu(2) + "ECU.0.Map.Cnt = Engine.Counter\nECU.1.Map.None = \n");
    // Adding checks no more than that the key has an ECU number, so k3 is accepted and Map.X is
    // not. With nECU = 3 the valid numbers are 0 to 2, which is known at start(), where ECU 3 is
    // reported. The empty value of k1 is treated like a missing key.
    static const char k0[] = "ECU.0.Map.Cnt", k3[] = "ECU.3.Map.X", k1[] = "ECU.1.Map.None", bad[] = "Map.X";
    tCCP_ASAP2Map* m0 = CCP_ASAP2Map_Add(k0);
    ASSERT_NE(m0, nullptr);
    ASSERT_NE(CCP_ASAP2Map_Add(k3), nullptr);
    ASSERT_NE(CCP_ASAP2Map_Add(k1), nullptr);
    EXPECT_EQ(CCP_ASAP2Map_Add(bad), nullptr);
    EXPECT_TRUE(xcptest::logHas("Missing ECU number in ASAP2 mapping 'Map.X'"));
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(xcptest::logHas("ASAP2 mapping 'ECU.3.Map.X' refers to invalid ECU"));
    EXPECT_TRUE(xcptest::logHas("No ASAP2 mapping for key 'ECU.1.Map.None'"));
    CCP_ASAP2Map_Set(m0, 321);
    EXPECT_EQ(CCP_ASAP2Map_Get(m0), 321);
}

TEST_F(CCPMaster, StartWaitHoldsTheStartUntilTheDAQRuns)
{
    /* 0x5100 before any ECU exists is remembered for the next set-up */
    ASSERT_EQ(Out(0x5100).u32(0).send(), 0);
    // 0 is the number of the waiting ECU here, not a sign for none. The set-up turns it into
    // StartWait 1.
    EXPECT_EQ(CCPMod.PendingWaitECU, 0);
    params("nECU = 1\n" + ecu(0));
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(E().StartWait, 1);
    EXPECT_EQ(CCP_Calc(), 1);
    EXPECT_EQ(feOf(0x0100).size(), 1u) << "the ECU list after the set-up";
    EXPECT_EQ(feOf(0x3300).size(), 1u);
    EXPECT_EQ(feOf(0x4100).size(), 1u);
    EXPECT_EQ(CCP_Calc(), 1);
    E().State = 32;
    // The first call after the state reaches 32 still returns 1. The wait ends with the call after
    // it, which returns 0.
    EXPECT_EQ(CCP_Calc(), 1);
    EXPECT_EQ(CCP_Calc(), 0);
    EXPECT_EQ(E().StartWait, 0);
}

TEST_F(CCPMaster, LaterEcusOverwriteTheCalcResult)
{
    params("nECU = 2\n" + ecu(0) + ecu(1));
    ASSERT_EQ(start(), 0);
    CCP_GetECU(0)->State = -1;
    CCP_GetECU(1)->StartWait = 3;
    // The ECUs are taken in index order and the last one with something to report sets the result.
    // Once ECU 1 has no wait, the -1 of ECU 0 comes through.
    EXPECT_EQ(CCP_Calc(), 1) << "ECU 1's start wait overwrites ECU 0's error";
    CCP_GetECU(1)->StartWait = 0;
    EXPECT_EQ(CCP_Calc(), -1);
}

/* The front end and a driver thread use the table while the start thread rebuilds it. */
TEST_F(CCPMaster, SetupUnderTheModuleLock)
{
    params("nECU = 2\n" + ecu(0) + ecu(1));
    ASSERT_EQ(start(), 0);
    std::atomic<bool> stop{false};
    std::thread       driver([&] {
        // Replies for ECU 0 keep arriving, also while the table is empty or being rebuilt.
        while (!stop)
            reply(0, 0);
    });
    for (int i = 0; i < 20; i++) {
        // The count runs 0, 1, 2 and round again, so the table is emptied and grown in turn while
        // the other threads use it.
        tInfo* inf = xcptest::infoFromText("nECU = " + std::to_string(i % 3) + "\n" + ecu(0) + ecu(1));
        std::thread setup([&] { CCP_ECU_Setup(inf); });
        for (int k = 0; k < 50; k++) {
            // ECU 0 does not exist while the count is 0, so the message has to be handled with and
            // without a record.
            Out(0x0200).u32(0).send();
            CCP_In();
            CCP_Out();
        }
        // The join has to come before the free, as the set-up thread reads its keys from inf.
        setup.join();
        InfoDestroy(inf);
    }
    stop = true;
    driver.join();
    // No values are compared, since the results depend on timing. The test passes when the threads
    // end without a crash or a deadlock.
    SUCCEED();
}

} // namespace
