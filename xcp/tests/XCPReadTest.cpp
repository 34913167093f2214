/*
 * The XCP data reader on hand-written A2L files.
 */
#include "xcp/a2l/XCPData.h"
#include "xcp/tests/a2lTestUtil.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class XCPRead : public a2ltest::A2LFixture {
protected:
    std::string Dir;
    void SetUp() override
    {
        A2LFixture::SetUp();
        Dir = tmpDir();
    }
    std::string write(const std::string& name, const std::string& text)
    {
        std::string path = Dir + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
        return path;
    }
    /* A file with one project and module holding the given module body. */
    std::string module(const std::string& body, const std::string& name = "ecu.a2l")
    {
        return write(name, "ASAP2_VERSION 1 61\n/begin PROJECT P \"project\"\n/begin MODULE M \"module\"\n" + body +
                               "\n/end MODULE\n/end PROJECT\n");
    }
};

const char* const plBlock = "/begin PROTOCOL_LAYER 0x100 25 25 25 25 25 5 200 8 8 BYTE_ORDER_MSB_LAST "
                            "ADDRESS_GRANULARITY_BYTE /end PROTOCOL_LAYER\n";

bool allZero(const tXCPData* d)
{
    const auto* b = reinterpret_cast<const unsigned char*>(d);
    for (size_t i = 0; i < sizeof(tXCPData); i++)
        if (b[i])
            return false;
    return true;
}

TEST_F(XCPRead, NoIfDataGivesZeroDescriptionAndMissingFileNull)
{
    tXCPData* d = A2L_ReadXCPData(module("/begin MEASUREMENT m \"\" UBYTE NO_COMPU_METHOD 0 0 0 1 /end MEASUREMENT").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(allZero(d));
    A2L_FreeXCPData(d);
    EXPECT_EQ(A2L_ReadXCPData((Dir + "/none.a2l").c_str()), nullptr);
    EXPECT_TRUE(logHas("open ASAP2 file "));
}

/* Files that passed without a word: half a file, a NUL byte, a coefficient that is not a number,
 * an unclosed string, a port beyond 16 bits. Each is reported with the file or the block. */
TEST_F(XCPRead, BrokenFilesAreReported)
{
    const std::string whole = "ASAP2_VERSION 1 61\n/begin PROJECT P \"project\"\n/begin MODULE M \"module\"\n"
                              "/begin COMPU_METHOD c \"\" RAT_FUNC \"%6.2\" \"\" COEFFS 0 1 0 0 0 1 /end COMPU_METHOD\n"
                              "/end MODULE\n/end PROJECT\n";
    std::string nul = whole;
    nul[whole.find("module")] = '\0';
    std::string nanCoeff = whole;
    nanCoeff.replace(nanCoeff.find("COEFFS 0 1"), 10, "COEFFS 0 nan");
    struct Case {
        const char* name;
        std::string text;
        std::string msg;
    } cases[] = {
        {"half.a2l", whole.substr(0, whole.size() / 2), "ends inside a block (cut off?)"},
        {"string.a2l", whole.substr(0, whole.find("module") + 2), "ends inside a string (cut off?)"},
        {"comment.a2l", whole + "/* no end\n", "ends inside a comment (cut off?)"},
        {"nul.a2l", nul, "line 3: NUL byte, no text file"},
        {"nan.a2l", nanCoeff, "ASAP2: COMPU_METHOD c: coefficient 2 'nan' is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log_Reset();
        const std::string path = write(c.name, c.text);
        tA2LProject* p = A2L_ReadFile(path.c_str(), nullptr);
        EXPECT_TRUE(logHas(c.msg)) << Log_MemoryText();
        EXPECT_GT(Log_nError.load(), 0);
        A2L_FreeProject(p);
    }
    /* a device as the file: refused at once, never read for ever */
    Log_Reset();
    EXPECT_EQ(A2L_ReadFile("/dev/zero", nullptr), nullptr);
    EXPECT_TRUE(logHas("open ASAP2 file /dev/zero: not a regular file")) << Log_MemoryText();
    Log_Reset();
    tXCPData* d = A2L_ReadXCPData(
        module("/begin IF_DATA XCP\n/begin XCP_ON_UDP_IP 0x100 70000 ADDRESS 127.0.0.1 /end XCP_ON_UDP_IP\n/end IF_DATA").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(logHas("ASAP2: XCP_ON_UDP_IP: port '70000' is not in 0..65535")) << Log_MemoryText();
    EXPECT_EQ(d->UDP.Port, 0);
    A2L_FreeXCPData(d);
}

TEST_F(XCPRead, InterfaceNamesAndForeignBlocks)
{
    struct Case {
        const char* IfName;
        uint16_t    Plus;
        uint16_t    PlVersion;
    } cases[] = {{"XCPplus 258", 258, 0x100}, {"XCP", 0, 0x100}, {"VENDOR", 0, 0}};
    for (const Case& c : cases) {
        tXCPData* d = A2L_ReadXCPData(module(std::string("/begin IF_DATA ") + c.IfName + "\n" + plBlock + "/end IF_DATA").c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->XCPplusVersion, c.Plus) << c.IfName;
        EXPECT_EQ(d->ProtocolLayer.Version, c.PlVersion) << c.IfName;
        A2L_FreeXCPData(d);
    }
}

TEST_F(XCPRead, MeasurementIfDataOnlyThroughTheAsap2Reader)
{
    std::string path = module("/begin MEASUREMENT m \"\" UBYTE NO_COMPU_METHOD 0 0 0 1 ECU_ADDRESS 0x10\n"
                              "/begin IF_DATA XCP " + std::string(plBlock) +
                              "/begin DAQ_EVENT VARIABLE /begin AVAILABLE_EVENT_LIST EVENT 1 EVENT 2 /end AVAILABLE_EVENT_LIST\n"
                              "/begin DEFAULT_EVENT_LIST EVENT 2 /end DEFAULT_EVENT_LIST EVENT 7 /end DAQ_EVENT\n"
                              "/end IF_DATA /end MEASUREMENT\n"
                              "/begin MEASUREMENT n \"\" UBYTE NO_COMPU_METHOD 0 0 0 1\n"
                              "/begin IF_DATA XCP /begin DAQ_EVENT FIXED_EVENT_LIST EVENT 3 /end DAQ_EVENT /end IF_DATA\n"
                              "/end MEASUREMENT");
    tXCPData* d = A2L_ReadXCPData(path.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(allZero(d));
    A2L_FreeXCPData(d);
    tA2LProject* p = A2L_ReadFile(path.c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Modules[0].nMeasurements, 2);
    const tA2LMeasurement& m = p->Modules[0].Measurements[0];
    ASSERT_EQ(m.nAvailableEvents, 2);
    EXPECT_EQ(m.AvailableEvents[1], 2);
    ASSERT_EQ(m.nDefaultEvents, 1);
    ASSERT_EQ(m.nFixedEvents, 1);
    EXPECT_EQ(m.FixedEvents[0], 7);
    EXPECT_EQ(m.Address, 0x10u);
    const tA2LMeasurement& n = p->Modules[0].Measurements[1];
    ASSERT_EQ(n.nFixedEvents, 1);
    EXPECT_EQ(n.FixedEvents[0], 3);
    A2L_FreeProject(p);
}

TEST_F(XCPRead, SecondModuleOnlyWithoutProtocolLayer)
{
    auto twoModules = [&](const std::string& first) {
        return write("two.a2l", "/begin PROJECT P \"\"\n/begin MODULE A \"\" " + first +
                                    " /end MODULE\n/begin MODULE B \"\" /begin IF_DATA XCP /begin XCP_ON_CAN 0x100 "
                                    "CAN_ID_MASTER 0x80000123 /end XCP_ON_CAN /end IF_DATA /end MODULE\n/end PROJECT\n");
    };
    tXCPData* d = A2L_ReadXCPData(twoModules(std::string("/begin IF_DATA XCP ") + plBlock + " /end IF_DATA").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ProtocolLayer.Version, 0x100);
    EXPECT_EQ(d->CAN.IdMaster, 0u);
    A2L_FreeXCPData(d);
    d = A2L_ReadXCPData(twoModules("").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->CAN.Version, 0x100);
    EXPECT_EQ(d->CAN.IdMaster, 0x80000123u);
    A2L_FreeXCPData(d);
}

TEST_F(XCPRead, IfDataBlocksFillOneDescription)
{
    const std::string pl = "/begin PROTOCOL_LAYER 0x100 25 25 25 25 25 5 200 8 8 MSB_FIRST ADDRESS_GRANULARITY_BYTE ";
    tXCPData* d = A2L_ReadXCPData(module(
        "/begin IF_DATA XCP " + pl + "OPTIONAL_CMD GET_SEED /end PROTOCOL_LAYER\n"
        "/begin DAQ STATIC 1 1 0 OM_DEFAULT ADDRESS_EXTENSION_FREE IDENTIFICATION_FIELD_TYPE_ABSOLUTE "
        "GRANULARITY_ODT_ENTRY_SIZE_DAQ_BYTE 7 NO_OVERLOAD_INDICATION PRESCALER_SUPPORTED /begin DAQ_LIST 0 /end DAQ_LIST /end DAQ\n"
        "/end IF_DATA\n/begin IF_DATA XCP " + pl + "OPTIONAL_CMD UNLOCK MAX_DTO_STIM 3 /end PROTOCOL_LAYER\n"
        "/begin DAQ DYNAMIC 2 1 0 OM_DEFAULT ADDRESS_EXTENSION_FREE IDENTIFICATION_FIELD_TYPE_ABSOLUTE "
        "GRANULARITY_ODT_ENTRY_SIZE_DAQ_BYTE 7 NO_OVERLOAD_INDICATION RESUME_SUPPORTED /begin DAQ_LIST 1 /end DAQ_LIST /end DAQ\n"
        "/end IF_DATA").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ProtocolLayer.OptionalCmd[248], 1);
    EXPECT_EQ(d->ProtocolLayer.OptionalCmd[247], 1);
    EXPECT_EQ(d->ProtocolLayer.MaxDtoStim, 3);
    EXPECT_EQ(d->Daq.ConfigType, 1u);
    EXPECT_EQ(d->Daq.MaxDaq, 2);
    ASSERT_NE(d->Daq.Options, nullptr);
    EXPECT_EQ(d->Daq.Options->Flags, 3);
    ASSERT_EQ(d->Daq.Options->nDaqLists, 2u);
    EXPECT_EQ(d->Daq.Options->DaqLists[1].Number, 1);
    A2L_FreeXCPData(d);
}

TEST_F(XCPRead, CanBlockWithIdsNestedLayerAndBareTag)
{
    tXCPData* d = A2L_ReadXCPData(module(
        "/begin IF_DATA XCP /begin XCP_ON_CAN 0x0100 CAN_ID_BROADCAST 0x100 CAN_ID_MASTER 0x200 CAN_ID_SLAVE 0x201 "
        "BAUDRATE 500000 SAMPLE_POINT 80 SAMPLE_RATE TRIPLE BTL_CYCLES 10 SJW 2 SYNC_EDGE DUAL MAX_DLC_REQUIRED\n"
        "DAQ_LIST_CAN_ID 5 FIXED 0x333\n"
        "/begin DAQ_LIST_CAN_ID 1 VARIABLE /end DAQ_LIST_CAN_ID /begin DAQ_LIST_CAN_ID 2 FIXED 0x300 /end DAQ_LIST_CAN_ID\n" +
        std::string(plBlock) + "/end XCP_ON_CAN\n"
        "/begin XCP_ON_CAN 0x0101 /begin DAQ_LIST_CAN_ID 3 FIXED 0x310 /end DAQ_LIST_CAN_ID /end XCP_ON_CAN /end IF_DATA").c_str());
    ASSERT_NE(d, nullptr);
    const tXCPOnCAN& c = d->CAN;
    EXPECT_EQ(c.Version, 0x101);
    EXPECT_EQ(c.IdBroadcast, 0x100u);
    EXPECT_EQ(c.IdSlave, 0x201u);
    EXPECT_EQ(c.Baudrate, 500000u);
    EXPECT_EQ(c.SamplePoint, 80);
    EXPECT_EQ(c.SampleRate, 3u);
    EXPECT_EQ(c.SyncEdge, 2u);
    EXPECT_EQ(c.Sjw, 2);
    EXPECT_EQ(c.MaxDlcRequired, 1);
    ASSERT_EQ(c.nDaqListCanIds, 3u);   /* the bare tag appended nothing */
    EXPECT_EQ(c.DaqListCanIds[0].DaqList, 1);
    EXPECT_EQ(c.DaqListCanIds[0].CanId, 0u);
    EXPECT_EQ(c.DaqListCanIds[1].CanId, 0x300u);
    EXPECT_EQ(c.DaqListCanIds[2].DaqList, 3);
    ASSERT_NE(c.ProtocolLayer, nullptr);
    EXPECT_EQ(c.ProtocolLayer->T[5], 5);
    EXPECT_EQ(d->ProtocolLayer.Version, 0);
    A2L_FreeXCPData(d);
}

TEST_F(XCPRead, UsbAlternateSettingEndsAtItsEventEndpoint)
{
    tXCPData* d = A2L_ReadXCPData(module(
        "/begin IF_DATA XCP /begin XCP_ON_USB 0x0100 0x1234 0x5678 1 HEADER_LEN_WORD\n"
        "/begin OUT_EP_CMD_STIM 1 BULK_TRANSFER 64 0 MESSAGE_PACKING_SINGLE ALIGNMENT_8_BIT /end OUT_EP_CMD_STIM\n"
        "ALTERNATE_SETTING_NO 2 INTERFACE_STRING_DESCRIPTOR \"alt\" junk\n"
        "/begin OUT_EP_ONLY_STIM 3 BULK_TRANSFER 64 0 MESSAGE_PACKING_SINGLE ALIGNMENT_8_BIT /end OUT_EP_ONLY_STIM\n"
        "/begin OUT_EP_ONLY_STIM 4 BULK_TRANSFER 64 0 MESSAGE_PACKING_SINGLE ALIGNMENT_8_BIT /end OUT_EP_ONLY_STIM\n"
        "/begin DAQ_LIST_USB_ENDPOINT 7 FIXED_IN 5 /end DAQ_LIST_USB_ENDPOINT\n"
        "/begin IN_EP_ONLY_EVSERV 6 INTERRUPT_TANSFER 8 1 MESSAGE_PACKING_SINGLE ALIGNMENT_8_BIT /end IN_EP_ONLY_EVSERV\n"
        "/end XCP_ON_USB\n" + std::string(plBlock) + "/end IF_DATA").c_str());
    ASSERT_NE(d, nullptr);
    const tXCPOnUSB& u = d->USB;
    EXPECT_EQ(u.VendorId, 0x1234);
    EXPECT_EQ(u.HeaderLen, 3u);
    EXPECT_EQ(u.CmdEP.Number, 1);
    ASSERT_NE(u.AltSetting, nullptr);
    EXPECT_EQ(u.AltSetting->Number, 2);
    EXPECT_STREQ(u.AltSetting->InterfaceString, "\"alt\"");
    ASSERT_EQ(u.AltSetting->nOutStim, 2u);
    EXPECT_EQ(u.AltSetting->OutStim[1].Number, 4);
    ASSERT_EQ(u.AltSetting->nDaqListEPs, 1u);
    EXPECT_EQ(u.AltSetting->DaqListEPs[0].FixedIn, 5);
    EXPECT_EQ(u.AltSetting->DaqListEPs[0].FixedInGiven, 1);
    EXPECT_EQ(u.AltSetting->InEvServ.TransferType, 3u);
    /* the USB block was closed by its own "/end": the protocol layer after it was read */
    EXPECT_EQ(d->ProtocolLayer.Version, 0x100);
    A2L_FreeXCPData(d);
}

TEST_F(XCPRead, SxIModesFlexRayAndUdpLayer)
{
    tXCPData* d = A2L_ReadXCPData(module(
        "/begin IF_DATA XCP /begin XCP_ON_SXI 0x100 115200 HEADER_LEN_CTR_WORD NO_CHECKSUM TWO_STOP_BITS HEADER_LEN_FILL_BYTE CHECKSUM_WORD "
        "/begin PROTOCOL_LAYER 7 1 2 3 4 5 6 7 8 9 MSB_FIRST ADDRESS_GRANULARITY_BYTE /end PROTOCOL_LAYER /end XCP_ON_SXI\n"
        "/begin XCP_ON_FLX 0x100 30 fibex.xml cluster1 4 HEADER_NAX_CTR PACKET_ALIGNMENT_16\n"
        "/begin INITIAL_CMD_BUFFER 1 MAX_FLX_LEN_BUF FIXED 20 /end INITIAL_CMD_BUFFER\n"
        "/begin POOL_BUFFER 2 /end POOL_BUFFER /begin POOL_BUFFER 3 /end POOL_BUFFER /end XCP_ON_FLX\n"
        "/begin XCP_ON_UDP_IP 0x100 5555 ADDRESS 10.0.0.1 " + std::string(plBlock) + "/end XCP_ON_UDP_IP /end IF_DATA").c_str());
    ASSERT_NE(d, nullptr);
    /* no mode keyword: the header-length keyword is read as the mode, and so on */
    EXPECT_EQ(d->SxI.Mode, 0u);
    EXPECT_EQ(d->SxI.Parity, 0u);
    EXPECT_EQ(d->SxI.StopBits, 2u);
    EXPECT_EQ(d->SxI.HeaderLen, 2u);
    EXPECT_EQ(d->SxI.Checksum, 2u);
    ASSERT_NE(d->SxI.ProtocolLayer, nullptr);
    EXPECT_EQ(d->SxI.ProtocolLayer->Version, 7);
    EXPECT_EQ(d->FLX.T1Flx, 30);
    EXPECT_STREQ(d->FLX.FibexFile, "fibex.xml");
    EXPECT_STREQ(d->FLX.ClusterId, "cluster1");
    EXPECT_EQ(d->FLX.HeaderType, 2u);
    EXPECT_EQ(d->FLX.PacketAlignment, 1u);
    EXPECT_EQ(d->FLX.InitialCmd.MaxLen, 20);
    ASSERT_EQ(d->FLX.nPoolBuffers, 2u);
    EXPECT_EQ(d->FLX.PoolBuffers[1].BufNo, 3);
    EXPECT_EQ(d->UDP.Address.Addr, 0x0A000001u);
    ASSERT_NE(d->UDP.ProtocolLayer, nullptr);
    EXPECT_EQ(d->ProtocolLayer.Version, 0);
    A2L_FreeXCPData(d);
}

TEST_F(XCPRead, CommentsIncludesAndRefusedIncludes)
{
    write("part.a2l", "/begin XCP_ON_TCP_IP 0x100 80 HOST_NAME \"h\" /end XCP_ON_TCP_IP\n");
    write("sub/inner.a2l", "/include \"part.a2l\"\n");   /* beside the main file */
    write("self.a2l", "/include \"self.a2l\"\n");
    std::string path = module(
        "/begin IF_DATA XCP /begin PROTOCOL_LAYER 0x100 /* three\nline\ncomment */ 1 2 3 4 5 6 7 8 9 "
        "MSB_FIRST ADDRESS_GRANULARITY_BYTE MAX_DTO/*x*/_STIM 12\n// /end PROTOCOL_LAYER\n"
        "/end PROTOCOL_LAYER\n/include sub/inner.a2l /include \"missing file.a2l\"\n/end IF_DATA");
    tXCPData* d = A2L_ReadXCPData(path.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ProtocolLayer.T[0], 1);
    EXPECT_EQ(d->ProtocolLayer.MaxDtoStim, 12);
    EXPECT_STREQ(d->TCP.Address.HostName, "\"h\"");
    EXPECT_EQ(d->TCP.IsTCP, 1);
    EXPECT_EQ(logCount("INCLUDE failed for ASAP2 file"), 1);
    EXPECT_TRUE(logHas("missing file.a2l"));
    A2L_FreeXCPData(d);

    Log_Reset();
    d = A2L_ReadXCPData(module("/begin IF_DATA XCP /include self.a2l /include ecu.a2l /end IF_DATA", "ecu.a2l").c_str());
    ASSERT_NE(d, nullptr);   /* a file already being read is refused, once per attempt */
    EXPECT_EQ(logCount("INCLUDE failed for ASAP2 file"), 2);
    A2L_FreeXCPData(d);
}

TEST_F(XCPRead, IncludeChainBeyondTenFilesIsRefused)
{
    for (int i = 1; i <= 12; i++)
        write("c" + std::to_string(i) + ".a2l", i < 12 ? "/include c" + std::to_string(i + 1) + ".a2l\n" : "");
    tXCPData* d = A2L_ReadXCPData(module("/begin IF_DATA XCP /include c1.a2l /end IF_DATA").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(logCount("INCLUDE failed for ASAP2 file"), 1);   /* c10 is the tenth open file */
    A2L_FreeXCPData(d);
}

} // namespace
