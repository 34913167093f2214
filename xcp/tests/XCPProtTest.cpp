/*
 * The XCP protocol layer over the scripted loopback transport, with the layer's clock set by
 * the test so that time-outs do not depend on the machine's load.
 */
#include "xcp/protocol/XCPProt.h"
#include "xcp/testing/XCPLoopback.h"

#include "core/Core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

double protNow = 100.0;
double protClock()
{
    return protNow;
}

using Bytes = std::vector<uint8_t>;

class XCPProt : public ::testing::Test {
protected:
    tXCPProtocol*      P = nullptr;
    xcptest::Loopback* Lb = nullptr;
    std::unique_ptr<tXCPDto> Dto = std::make_unique<tXCPDto>();

    void SetUp() override
    {
        Log_Reset();
        setenv("NO_XCPoe", "1", 1);
        setenv("NO_XCPoCAN", "1", 1);
        ASSERT_EQ(XCPTL_Init(), 0);
        tXCPTransportLayer tl = xcptest::LoopbackTable(2);
        ASSERT_EQ(XCPTL_Register(&tl), 0);
        protNow = 100.0;
        XCPProt_SetTimeSource(protClock);
        P = XCPProt_New(2);
        ASSERT_NE(P, nullptr);
        Lb = xcptest::LoopbackOf(P);
    }
    void TearDown() override
    {
        XCPProt_Delete(P);
        XCPProt_SetTimeSource(nullptr);
        unsetenv("NO_XCPoe");
        unsetenv("NO_XCPoCAN");
        unsetenv("XCP");
        XCPTL_Init();
        Log_Reset();
    }
    static bool logHas(const std::string& s) { return std::string(Log_MemoryText()).find(s) != std::string::npos; }
    void reply(Bytes b) { Lb->Replies.push_back(std::move(b)); }
    /* The time-out of an unanswered command: -3 just before, 65536 once just after. */
    void expectTimeout(int cmd, Bytes params, double seconds)
    {
        XCPProt_ResetQueues(P);
        double t0 = protNow;
        ASSERT_EQ(SendCmd(P, 42, cmd, params.data(), (int)params.size()), 0);
        int tag = 0;
        tXCPPacket res{}, c{};
        protNow = t0 + seconds - 1e-4;
        EXPECT_EQ(GetResponse(P, &tag, &res, &c), -3) << cmd;
        protNow = t0 + seconds + 1e-4;
        EXPECT_EQ(GetResponse(P, &tag, &res, &c), 65536) << cmd;
        EXPECT_EQ(tag, 42);
        EXPECT_EQ(c.Pid, cmd);
        EXPECT_EQ(res.Count, 1);
        EXPECT_EQ(res.Pid, 0xFE);
        EXPECT_EQ(res.Data[0], 0x01);
        EXPECT_EQ(GetResponse(P, &tag, &res, &c), -3) << "only once";
    }
};

TEST_F(XCPProt, ConnectGoesOutAndDefaults)
{
    uint8_t mode = 0;
    ASSERT_EQ(SendCmd(P, 1, 0xFF, &mode, 1), 0);
    ASSERT_EQ(Lb->Sent.size(), 1u);
    EXPECT_EQ(Lb->Sent[0], (Bytes{0xFF, 0x00}));
    EXPECT_EQ(P->Version, 0x0100);
    EXPECT_EQ(P->CommMode, 0x30);
    EXPECT_EQ(P->TimestampMode, 0x18);
    EXPECT_EQ(P->MaxCto, 255);
    EXPECT_EQ(P->MaxDto, 65535);
    EXPECT_EQ(P->CmdSupported[0xFC], 1);
    EXPECT_EQ(P->CmdSupported[0xF0], 1);
    EXPECT_EQ(P->CmdSupported[0xF5], 0);
    EXPECT_EQ(P->CmdSupported[0xDD], 1);
    EXPECT_EQ(P->CmdSupported[0xD2], 1);
    Lb->FailSend = true;
    EXPECT_EQ(SendCmd(P, 1, 0xFD, nullptr, 0), -2);
}

TEST_F(XCPProt, TimeoutsOfCommands)
{
    expectTimeout(0xFD, {}, 0.025);           /* GET_STATUS: T1 */
    expectTimeout(0xFF, {1}, 0.005);          /* CONNECT mode 1: T6 through entry 0 */
    expectTimeout(0xFF, {0}, 0.025);          /* CONNECT mode 0: T1 */
    expectTimeout(0xF3, {0, 0, 0, 4}, 0.025); /* BUILD_CHECKSUM: T2 */
    P->T[2] = 70;
    P->T[4] = 90;
    expectTimeout(0xF3, {0, 0, 0, 4}, 0.070);
    expectTimeout(0xD1, {0}, 0.090);          /* PROGRAM_CLEAR: T4 */
    EXPECT_DOUBLE_EQ(XCPProt_Timeout(P, 12), 0.2);   /* above 7: T7 */
}

TEST_F(XCPProt, PendingRingFillsAndResponsesPairInOrder)
{
    uint8_t mta[7] = {0, 0, 0, 0, 0, 0x10, 0};
    for (int i = 0; i < 85; i++)
        ASSERT_EQ(SendCmd(P, i + 1, 0xF6, mta, 7), 0) << i;
    EXPECT_EQ(SendCmd(P, 86, 0xF6, mta, 7), -4);
    EXPECT_EQ(Lb->Sent.size(), 85u);
    XCPProt_ResetQueues(P);

    ASSERT_EQ(SendCmd(P, 7, 0xFD, nullptr, 0), 0);
    ASSERT_EQ(SendCmd(P, 8, 0xFC, nullptr, 0), 0);
    reply({0xFF, 0x01, 0x02});
    reply({0xFD, 0x05});        /* event: dropped */
    reply({});                  /* empty packet: dropped, not read */
    reply({0xFE, 0x20});
    reply({0xFF, 0x09});
    ASSERT_EQ(ReceivePackets(P), 0);
    int tag = -1;
    tXCPPacket res{}, cmd{};
    ASSERT_EQ(GetResponse(P, &tag, &res, &cmd), 0);
    EXPECT_EQ(tag, 7);
    EXPECT_EQ(cmd.Pid, 0xFD);
    EXPECT_EQ(res.Pid, 0xFF);
    EXPECT_EQ(res.Count, 2);
    ASSERT_EQ(GetResponse(P, &tag, &res, &cmd), 0);
    EXPECT_EQ(tag, 8);
    EXPECT_EQ(res.Pid, 0xFE);
    cmd.Pid = 0x55;
    ASSERT_EQ(GetResponse(P, &tag, &res, &cmd), 0);   /* no command: tag 0, command untouched */
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(cmd.Pid, 0x55);
    EXPECT_EQ(res.Data[0], 0x09);
    EXPECT_EQ(GetResponse(P, &tag, &res, &cmd), -3);
}

TEST_F(XCPProt, ResponseRingOverflowAndOverlongResponse)
{
    reply(Bytes(600, 0xFF));   /* longer than a packet out can hold: cut at 255 more bytes */
    for (int i = 0; i < 3; i++)
        reply(Bytes(600, 0xFF));
    EXPECT_EQ(ReceivePackets(P), -4);   /* the fourth does not fit */
    int tag = 0;
    tXCPPacket res{}, cmd{};
    ASSERT_EQ(GetResponse(P, &tag, &res, &cmd), 0);
    EXPECT_EQ(res.Count, 255);
}

TEST_F(XCPProt, ErrorActionTable)
{
    struct Case {
        int Err, Cmd, Param, Pre, Act;
    } cases[] = {
        {0x01, 0xE1, 0, 5, 6},    {0x01, 0xFF, 1, 1, 7},  {0x01, 0xFF, 0, 0, 7},  {0x01, 0xF5, 0, 3, 6},
        {0x01, 0xCA, 0, 6, 6},    {0x01, 0xEF, 0, 4, 6},  {0x01, 0xFD, 0, 2, 6},  {0x10, 0xFD, 0, 1, 7},
        {0x10, 0xC8, 0, 1, 7},    {0x29, 0xD5, 0, 11, 6}, {0x29, 0xFD, 0, 0, 6},  {0x29, 0xD1, 0, 8, 6},
        {0x20, 0xD8, 0, 0, 4},    {0x20, 0xFC, 0, 0, 8},  {0x20, 0xEE, 0, 8, 5},  {0x20, 0xED, 0, 0, 5},
        {0x25, 0xF7, 0, 0, 8},    {0x25, 0xF5, 0, 7, 6},  {0x31, 0xFD, 0, 0, 8},  {0x99, 0xFD, 0, 0, 1},
        {0x11, 0xE2, 0, 0, 6},    {0x11, 0xE1, 0, 10, 6}, {0x12, 0xCF, 0, 0, 6},  {0x30, 0xD3, 0, 11, 6},
        {0x30, 0xFD, 0, 0, 1},    {0x22, 0xFD, 0, 0, 3},  {0x21, 0xFD, 0, 0, 2},  {0x00, 0xFD, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int act = -1;
        EXPECT_EQ(XCPProt_ErrorAction(P, c.Err, c.Cmd, c.Param, &act), c.Pre) << c.Err << " " << c.Cmd;
        EXPECT_EQ(act, c.Act) << c.Err << " " << c.Cmd;
    }
    EXPECT_STREQ(XCP_ErrorText(0x29), "sequence error");
    EXPECT_STREQ(XCP_ErrorText(0x77), "error #119");
}

TEST_F(XCPProt, SendDtoIdentificationAndTimestamps)
{
    P->CommMode = 0x10;          /* MSB first */
    P->DaqOptions = 1 << 6;      /* relative ODT with DAQ byte */
    P->DaqFlags = 0x10;          /* time stamps */
    P->TimestampMode = 0x18 | 2; /* 2 bytes */
    const uint8_t data[3] = {0xA1, 0xA2, 0xA3};
    ASSERT_EQ(SendDTO(P, 0, 3, data, 3, 0x1234), 0);
    ASSERT_EQ(SendDTO(P, 1, 3, data, 3, 0x1234), 0);
    ASSERT_EQ(Lb->Sent.size(), 2u);
    EXPECT_EQ(Lb->Sent[0], (Bytes{0x00, 0x03, 0x12, 0x34, 0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(Lb->Sent[1], (Bytes{0x01, 0x03, 0xA1, 0xA2, 0xA3}));
    /* aligned word, Intel order */
    P->CommMode = 0;
    P->DaqOptions = 3 << 6;
    ASSERT_EQ(SendDTO(P, 2, 0x0102, data, 1, 0), 0);
    EXPECT_EQ(Lb->Sent[2], (Bytes{0x02, 0x00, 0x02, 0x01, 0xA1}));
    /* no data: the header alone, with the message; too long: nothing */
    ASSERT_EQ(SendDTO(P, 2, 1, nullptr, 0, 0), 0);
    EXPECT_EQ(Lb->Sent[3].size(), 4u);
    EXPECT_TRUE(logHas("Data Length out of DTO range! Len=0, fdb=4, MAX_DTO_Size=65536"));
    std::vector<uint8_t> big(65533);
    EXPECT_EQ(SendDTO(P, 2, 1, big.data(), (int)big.size(), 0), -1);
    EXPECT_EQ(Lb->Sent.size(), 4u);
    Lb->FailSend = true;
    EXPECT_EQ(SendDTO(P, 2, 1, data, 1, 0), -1);
    EXPECT_TRUE(logHas("SendDTO: send data failed"));
    Lb->FailSend = false;
    /* slave order in memory */
    P->CommMode = 0x10;
    uint16_t w = XCPProt_Swap16(P, 0x1234);
    uint32_t l = XCPProt_Swap32(P, 0x12345678);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&w)[0], 0x12);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&l)[3], 0x78);
    P->CommMode = 0;
    w = XCPProt_Swap16(P, 0x1234);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&w)[0], 0x34);
    /* absolute identification: nothing sent */
    P->DaqOptions = 0;
    EXPECT_EQ(SendDTO(P, 0, 1, data, 3, 0), 0);
    EXPECT_EQ(Lb->Sent.size(), 4u);
}

TEST_F(XCPProt, GetDtoAbsoluteIdentification)
{
    P->nDaqLists = 2;
    P->DaqLists = static_cast<tXCPDaqList*>(calloc(2, sizeof(tXCPDaqList)));
    P->DaqLists[0].FirstPid = 0;
    P->DaqLists[0].nOdts = 2;
    P->DaqLists[1].FirstPid = 2;
    P->DaqLists[1].nOdts = 3;
    reply({3, 0xAA, 0xBB});
    reply({7, 0xCC});
    reply({5});                 /* only a PID */
    ASSERT_EQ(ReceivePackets(P), 0);
    ASSERT_EQ(GetDTO(P, Dto.get()), 0);
    EXPECT_EQ(Dto->DaqList, 1);
    EXPECT_EQ(Dto->Odt, 1);
    EXPECT_EQ(Dto->Status, 0);
    EXPECT_EQ(Dto->Len, 2);
    EXPECT_EQ(Dto->Data[1], 0xBB);
    ASSERT_EQ(GetDTO(P, Dto.get()), 0);
    EXPECT_EQ(Dto->Status, 255);
    EXPECT_EQ(Dto->Odt, 7);
    EXPECT_EQ(GetDTO(P, Dto.get()), -5);
    EXPECT_EQ(GetDTO(P, Dto.get()), -5);
}

TEST_F(XCPProt, GetDtoRelativeTimestampsAndTruncatedPackets)
{
    P->CommMode = 0x10;
    P->DaqOptions = 2 << 6;      /* DAQ word */
    P->DaqFlags = 0x10;
    P->TimestampMode = 4;        /* 4 bytes */
    P->nDaqLists = 1;
    P->DaqLists = static_cast<tXCPDaqList*>(calloc(1, sizeof(tXCPDaqList)));
    P->DaqLists[0].Mode = 2;
    P->DaqLists[0].nOdts = 2;
    reply({0, 0, 0, 0x00, 0x00, 0x12, 0x34, 0x55});   /* ODT 0 with its time stamp */
    reply({1, 0, 0, 0x66});                           /* ODT 1: the last time stamp */
    reply({0, 0, 5, 0, 0, 0, 1, 0x77});               /* list 5 outside the table: stamp read */
    ASSERT_EQ(ReceivePackets(P), 0);
    ASSERT_EQ(GetDTO(P, Dto.get()), 0);
    EXPECT_EQ(Dto->Timestamp, 0x1234u);
    EXPECT_EQ(Dto->Len, 1);
    EXPECT_EQ(Dto->Data[0], 0x55);
    ASSERT_EQ(GetDTO(P, Dto.get()), 0);
    EXPECT_EQ(Dto->Odt, 1);
    EXPECT_EQ(Dto->Timestamp, 0x1234u);
    ASSERT_EQ(GetDTO(P, Dto.get()), 0);
    EXPECT_EQ(Dto->DaqList, 5);
    EXPECT_EQ(Dto->Timestamp, 1u);

    /* nothing after the DAQ word, or after a 4-byte stamp: the whole ring is emptied */
    for (const Bytes& bad : {Bytes{1, 0, 0}, Bytes{0, 0, 0, 1, 2, 3, 4}}) {
        reply(bad);
        reply({1, 0, 0, 0x66});
        ASSERT_EQ(ReceivePackets(P), 0);
        EXPECT_EQ(GetDTO(P, Dto.get()), -5);
        EXPECT_EQ(GetDTO(P, Dto.get()), -5) << "ring emptied";
    }
    /* a 1-byte stamp without data: only that packet is consumed */
    P->TimestampMode = 1;
    reply({0, 0, 0, 9});
    reply({1, 0, 0, 0x66});
    ASSERT_EQ(ReceivePackets(P), 0);
    EXPECT_EQ(GetDTO(P, Dto.get()), -5);
    EXPECT_EQ(GetDTO(P, Dto.get()), 0);
    /* without time stamps the local clock in microseconds stands in */
    P->DaqFlags = 0;
    protNow = 2.5;
    reply({0, 0, 0, 0x42});
    ASSERT_EQ(ReceivePackets(P), 0);
    ASSERT_EQ(GetDTO(P, Dto.get()), 0);
    EXPECT_EQ(Dto->Timestamp, 2500000u);
}

TEST_F(XCPProt, DaqRingOverflowServiceTextAndLog)
{
    /* the log switch is read by the registry's init, which empties the registry: a new
     * instance on a new entry */
    XCPProt_Delete(P);
    setenv("XCP", "L", 1);
    ASSERT_EQ(XCPTL_Init(), 0);
    tXCPTransportLayer tl = xcptest::LoopbackTable(2);
    ASSERT_EQ(XCPTL_Register(&tl), 0);
    P = XCPProt_New(2);
    ASSERT_NE(P, nullptr);
    Lb = xcptest::LoopbackOf(P);
    reply({0xFC, 0x01, 'a', 'b', 'c'});
    reply({0xFC, 0x02, 'x'});
    for (int i = 0; i < 5; i++)
        reply(Bytes(65536, 0x01));
    EXPECT_EQ(ReceivePackets(P), -6);   /* 256 KiB hold three records of 64 KiB */
    EXPECT_TRUE(logHas("XCP Slave says: abc\n"));
    EXPECT_FALSE(logHas("XCP Slave says: x"));
    EXPECT_TRUE(logHas("Rx <--- at Time = "));
    EXPECT_TRUE(logHas("; Length=5\nData: fc 01 61 62 63\n"));
    int n = 0;
    while (GetDTO(P, Dto.get()) == 0)
        n++;
    EXPECT_EQ(n, 3);
}

TEST_F(XCPProt, Registry)
{
    /* the fixture registered the loopback after NO_XCPoe / NO_XCPoCAN left the registry empty */
    tXCPTransportLayer tl = xcptest::LoopbackTable(2);
    EXPECT_EQ(XCPTL_Register(&tl), 1);
    EXPECT_TRUE(logHas("XCP: Transport Layer Type 2 already registered"));
    for (int type : {3, 4, 5, 6})
        EXPECT_EQ(XCPTL_Register(&(tl = xcptest::LoopbackTable(type))), 0);
    EXPECT_EQ(XCPTL_Register(&(tl = xcptest::LoopbackTable(7))), -1);
    tl = xcptest::LoopbackTable(2);
    EXPECT_EQ(XCPProt_New(9), nullptr);
    EXPECT_EQ(XCPProt_Connect(nullptr), -1);
    EXPECT_EQ(ReceivePackets(nullptr), -1);
    tXCPCanMsg m{};
    EXPECT_EQ(XCPProt_CANRx(P, &m), -7);

    /* built-in tables: the CAN transport's init needs the driver's send hook; with one,
     * instances are made on both; the new init empties the entry the instance points at, so
     * it goes first */
    XCPProt_Delete(P);
    P = nullptr;
    unsetenv("NO_XCPoe");
    unsetenv("NO_XCPoCAN");
    EXPECT_EQ(XCPTL_Init(), -1);
    XCP_CAN_Send = [](int, int, const tXCPCanMsg*) { return 0; };
    EXPECT_EQ(XCPTL_Init(), 0);
    for (int type : {XCP_TL_ETH, XCP_TL_CAN}) {
        tXCPProtocol* q = XCPProt_New(type);
        EXPECT_NE(q, nullptr) << type;
        XCPProt_Delete(q);
    }
    XCPTL_Cleanup();
    XCP_CAN_Send = nullptr;
    EXPECT_EQ(XCPTL_Register(&XCP_On_CAN), 1);
}

} // namespace
