/*
 * The CCP protocol of one ECU against scripted replies: DAQ programming entry by entry and
 * byte by byte, time-outs and error classes with their repeats, the transmit step's states,
 * DTO evaluation into the quantities, and the DTO time-out.
 */
#include "xcp/ccp/tests/ccpTestUtil.h"

#include "xcp/ccp/ccpInt.h"

#include <cmath>
#include <fstream>
#include <sstream>

using namespace ccptest;

namespace {

// Drives the master's state machine by hand: front-end messages go in through Out, replies and
// DTOs are injected as received CAN frames, and cycle() moves the test clock before it runs the in
// phase, so nothing depends on real time. Results show in E().State, in the frames kept by sent()
// and in the messages kept by fe(). toConfig() and configure() lead an ECU to the start of
// programming, and program() answers the commands from there. A test that loops over cases
// restarts the master for each one; sent() keeps the earlier frames, so counts are taken from a
// remembered size.
class CCPProtocol : public CCPFixture {
protected:
    /* Brings the ECU from 0 to 18 with list 0 of nOdt ODTs at PID 0. */
    void toConfig(int nOdt = 2)
    {
        ASSERT_EQ(Out(0x0001).u32(0).send(), 0);
        cycle();
        ok();
        ASSERT_EQ(E().State, 2);
        ASSERT_EQ(Out(0x4200).u32(0).send(), 0);
        cycle();                              /* GET_DAQ_SIZE list 0 */
        ok({(uint8_t)nOdt, 0});               /* -> 16, then list 1 sent */
        ok({0, 0});                           /* -> 18 */
        ASSERT_EQ(E().State, 18);
    }
    /* Fills ODT pid with entries of the given sizes at addresses 0x1000, 0x1010, ... */
    void configure(int pid, std::vector<int> sizes)
    {
        tCCP_ODT& o = E().ODT[pid];
        int       start = 0;
        for (size_t k = 0; k < 7; k++) {
            o.Entry[k] = tCCP_ODTEntry{};
            // Entries past the given sizes keep -1 here, since 0 is a valid module and measurement
            // index in these tests.
            o.Entry[k].Mod = o.Entry[k].Meas = -1;
            if (k < sizes.size()) {
                // Start is the running sum of the sizes before it: sizes {4, 2} give starts 0 and
                // 4, at addresses 0x1000 and 0x1010.
                o.Entry[k] = {start, (int)(0x1000 + 0x10 * k), 0, A2L_DT_UBYTE, 0, 0, 0, (uint8_t)sizes[k], 0};
                start += sizes[k];
            }
        }
        o.Status = 1;
        o.CurEntry = o.BytePos = 0;
        E().DAQ[0].Status = 1;
        E().DAQ[0].NextODT = 0;
        // Setting state 19 directly takes the place of the 0x4400 message, so the ODT layout can
        // be chosen without measurements in the A2L.
        E().State = 19;
    }
    /* Answers every command until the state leaves programming; the WRITE_DAQ frames sent. */
    std::vector<tCCP_CANFrame> program()
    {
        const size_t first = sent().size();
        size_t       answered = first;
        // The limit of 200 cycles turns a state machine that gets stuck into a failed state check
        // in the caller instead of an endless loop.
        for (int i = 0; i < 200 && E().State >= 19 && E().State < 25; i++) {
            // Each frame is answered once, with the command counter from its own byte 1. The cycle
            // after it takes the reply and may send the next command, which the next pass answers.
            for (; answered < sent().size(); answered++)
                reply(sent()[answered].Data[1], 0);
            cycle();
        }
        std::vector<tCCP_CANFrame> writes;
        for (size_t i = first; i < sent().size(); i++)
            if (sent()[i].Data[0] == CCP_CMD_WRITE_DAQ)
                writes.push_back(sent()[i]);
        return writes;
    }
};

TEST_F(CCPProtocol, ODTsFillAsTheirEntriesAreWritten)
{
    const struct {
        std::vector<int> Sizes;
        bool             OnlyByte;
        size_t           Writes;
        std::vector<uint32_t> Addr;   /* of the writes, when checked */
    } cases[] = {
        {{4, 2}, false, 2, {0x1000, 0x1010}},
        {{1, 1, 1, 1, 1, 1, 1}, false, 7, {}},
        {{4}, true, 4, {0x1000, 0x1001, 0x1002, 0x1003}},
    };
    for (const auto& c : cases) {
        CCP_End();
        CCP_Cleanup();
        CCP_Init_First(okHook);
        // oneEcu() also clears fe(), so the single 0x4400 message expected below belongs to this
        // case alone.
        oneEcu(c.OnlyByte ? "ECU.0.OnlyByteODT = 1\n" : "");
        toConfig(1);
        configure(0, c.Sizes);
        std::vector<tCCP_CANFrame> w = program();
        EXPECT_EQ(w.size(), c.Writes) << c.Sizes.size();
        EXPECT_EQ(E().ODT[0].Status, 2) << "the ODT is full and programmed";
        EXPECT_EQ(E().State, 25) << "prepared after START_STOP";
        for (size_t i = 0; i < c.Addr.size() && i < w.size(); i++) {
            // The address is read least significant byte first: bytes 00 10 00 00 give 0x1000. The
            // cast keeps a high top byte from being shifted into the sign bit of an int.
            uint32_t a = w[i].Data[4] | w[i].Data[5] << 8 | w[i].Data[6] << 16 | (uint32_t)w[i].Data[7] << 24;
            EXPECT_EQ(a, c.Addr[i]) << i;
            if (c.OnlyByte) {
                EXPECT_EQ(w[i].Data[2], 1) << "size 1 per byte";
            }
        }
        auto prep = feOf(0x4400);
        ASSERT_EQ(prep.size(), 1u);
        EXPECT_EQ(prep[0].i(12), 0);
    }
}

TEST_F(CCPProtocol, SecondTimeoutEndsConnectRepeats)
{
    oneEcu();
    ASSERT_EQ(Out(0x0001).u32(0).send(), 0);
    EXPECT_EQ(E().State, 1);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].Data[0], CCP_CMD_CONNECT);
    EXPECT_EQ(sent()[0].Data[2], 0x39) << "station address, least significant byte first";
    // A step of 30 ms is longer than the default command time-out of 25 ms, so one cycle is enough
    // to expire the command.
    cycle(0.03);
    EXPECT_EQ(sent().size(), 2u) << "first time-out: CONNECT again";
    EXPECT_EQ(E().State, 0) << "and the state falls from 1 to 0";
    cycle(0.03);
    EXPECT_EQ(sent().size(), 2u) << "second time-out: no more repeats";
    EXPECT_EQ(E().State, 0);
}

TEST_F(CCPProtocol, FrontEndCommandNotices)
{
    oneEcu();
    /* a raw command of origin 1: time-out, repeat (0x1400), final time-out (0x1500) */
    ASSERT_EQ(Out(0x1200).u32(0).bytes({0x05, 0xAA}).send(), 0);
    cycle(0.03);
    ASSERT_EQ(feOf(0x1400).size(), 1u);
    EXPECT_EQ(feOf(0x1400)[0].i(16), 1) << "the new counter";
    EXPECT_EQ(feOf(0x1400)[0].i(20), 0) << "time-outs carry error code 0";
    cycle(0.03);
    ASSERT_EQ(feOf(0x1500).size(), 1u);
    EXPECT_EQ(feOf(0x1500)[0].B[24], 0xAA);
    /* positive reply: 0x1100 with the reply data; C3: state -1 and 0x2400 */
    ASSERT_EQ(Out(0x1200).u32(0).bytes({0x05}).send(), 0);
    // The reply has to carry the counter of the command just sent, which is why it is taken from
    // the last frame and not written as a constant.
    reply(sent().back().Data[1], 0, {9, 8, 7, 6, 5});
    cycle();
    ASSERT_EQ(feOf(0x1100).size(), 1u);
    EXPECT_EQ(feOf(0x1100)[0].B[24], 9);
    ASSERT_EQ(Out(0x1200).u32(0).bytes({0x05}).send(), 0);
    reply(sent().back().Data[1], 0x30);
    cycle();
    EXPECT_EQ(feOf(0x2400).size(), 1u);
    EXPECT_EQ(E().State, -1);
    cycle(0.1);
    EXPECT_EQ(E().State, -1) << "the error state stays until the front end connects";
    EXPECT_EQ(CCP_Calc(), -1);
    EXPECT_EQ(xcptest::logCount("CCP Error ECU 0"), 1);
    // The first CCP_Calc() in the error state wrote the log line; this second call shows that the
    // state is remembered as reported.
    CCP_Calc();
    EXPECT_EQ(xcptest::logCount("CCP Error ECU 0"), 1) << "once per error state, not every cycle";
}

TEST_F(CCPProtocol, ErrorClassesInStatePrepared)
{
    /* C2 0x20 reconnects (2); 0x22 asks for the DAQ lists again: 16, whose GET_DAQ_SIZE goes out
     * in the same step (17); C1 is repeated once */
    const struct {
        int    Err, State;
        size_t Sent;
        int    Last;
    } cases[] = {{0x20, 2, 1, 0x08}, {0x22, 17, 2, 0x14}, {0x10, 25, 2, 0x08}};
    for (const auto& c : cases) {
        CCP_End();
        CCP_Cleanup();
        CCP_Init_First(okHook);
        oneEcu();
        E().State = 25;
        // Taken before the command goes out, so Sent includes the command itself: 1 means nothing
        // followed it, 2 means a repeat or a new GET_DAQ_SIZE, told apart by Last.
        const size_t before = sent().size();
        ASSERT_GE(CCP_SendCmd(0, 0, 0x08, nullptr, 1, 0), 0);
        reply(sent().back().Data[1], c.Err);
        cycle();
        EXPECT_EQ(E().State, c.State) << std::hex << c.Err;
        EXPECT_EQ(sent().size() - before, c.Sent) << std::hex << c.Err;
        EXPECT_EQ(sent().back().Data[0], c.Last) << std::hex << c.Err;
    }
}

TEST_F(CCPProtocol, TransmitStepSendsCommandsThatFailStillMoveOn)
{
    oneEcu();
    E().CAN->Send = failHook;
    E().State = 16;
    cycle();
    EXPECT_EQ(E().State, 17) << "a command the transmit step cannot send is not repeated";
    // State 5 has no transmit action, so it stands for a corrupt state: the step logs it and falls
    // back to 0.
    E().State = 5;
    cycle();
    EXPECT_EQ(E().State, 0);
    EXPECT_TRUE(xcptest::logHas("CCP Tx Protocol state error (0x5)"));
}

TEST_F(CCPProtocol, DTOsBecomeQuantitiesAndTimeOut)
{
    oneEcu();
    toConfig(1);
    /* Counter UWORD at start 0, Flags UBYTE (mask 0x30) at start 2, Temp at start 3 */
    Out cfg(0x4400);
    // After the ECU number and file name, the last of the six numbers is the entry count, 3. Each
    // entry line then gives address, 0, size in bytes, module index and measurement index.
    cfg.u32(0).str("ECU.a2l").u32(1).u32(0).u32(1).u32(1).u32(1).u32(3);
    cfg.u32(0x1000).u32(0).u32(2).u32(0).u32(0);
    cfg.u32(0x1002).u32(0).u32(1).u32(0).u32(1);
    cfg.u32(0x1003).u32(0).u32(1).u32(0).u32(2);
    ASSERT_EQ(cfg.send(), 0);
    EXPECT_EQ(E().State, 19);
    program();
    ASSERT_EQ(E().State, 25);
    ASSERT_EQ(Out(0x4500).u32(0).send(), 0);
    EXPECT_EQ(E().State, 26);
    ok();
    ASSERT_EQ(E().State, 32);
    tDDictEntry* counter = DDictFind("CCP.Engine.Counter");
    tDDictEntry* flags = DDictFind("CCP.Engine.Flags");
    tDDictEntry* temp = DDictFind("CCP.Engine.Temp");
    ASSERT_TRUE(counter && flags && temp);
    dto({1, 0xFF, 0xFF});   /* a PID whose ODT was not programmed: ignored */
    cycle();
    EXPECT_EQ(DDictRead(counter), 0);
    EXPECT_EQ(E().DAQTime, 0);
    // Byte 0 is the PID and the entry starts count from byte 1. Counter is 0x34, 0x12 read as
    // 0x1234; Flags is 0x25 & 0x30 = 0x20, shifted down by the mask's four low zero bits to 2.
    dto({0, 0x34, 0x12, 0x25, 130});
    cycle();
    EXPECT_EQ(DDictRead(counter), 0x1234);
    EXPECT_EQ(DDictRead(flags), 2);
    EXPECT_DOUBLE_EQ(DDictRead(temp), 25.0);
    // Two cycles of 1 ms have passed since state 32 was reached; the ignored DTO left DAQTime at
    // 0, but its cycle still counts.
    EXPECT_NEAR(E().DAQTime, 0.002, 1e-9);
    cycle(0.5);
    EXPECT_EQ(E().State, 32);
    // The waits add up to 1.1 s since the last valid DTO; the first 0.5 s alone must not end the
    // acquisition.
    cycle(0.6);
    EXPECT_EQ(E().State, 2) << "no DTO for more than the 1 s time-out";
    EXPECT_TRUE(xcptest::logHas("CCP: DTO Timeout -> Data Acquisition aborted!"));
}

TEST_F(CCPProtocol, ParameterByteOrder)
{
    /* the DTO identifier of GET_DAQ_SIZE in the first module's byte order; the station address
     * of CONNECT always least significant byte first */
    std::string motorola;
    {
        std::ifstream in(Dir + "/Data/Config/ECU.a2l");
        std::stringstream ss;
        ss << in.rdbuf();
        motorola = ss.str();
        // Only the first match is changed, and replace() throws if the text is not found, so a
        // changed test A2L cannot go unnoticed.
        motorola.replace(motorola.find("MSB_LAST"), 8, "MSB_FIRST");
    }
    xcptest::writeFile(Dir + "/Data/Config/Moto.a2l", motorola);
    const struct {
        const char*          File;
        std::vector<uint8_t> Id;
    } cases[] = {{"ECU.a2l", {0x01, 0x01, 0x00, 0x80}}, {"Moto.a2l", {0x80, 0x00, 0x01, 0x01}}};
    for (const auto& c : cases) {
        CCP_End();
        CCP_Cleanup();
        CCP_Init_First(okHook);
        // Both keys are already written by ecu() and these lines follow them, so the case relies
        // on the later value winning.
        oneEcu(std::string("ECU.0.ASAP2_File = ") + c.File + "\nECU.0.Addr = 0x1234\n");
        ASSERT_EQ(Out(0x0001).u32(0).send(), 0);
        EXPECT_EQ(sent().back().Data[2], 0x34) << c.File;
        EXPECT_EQ(sent().back().Data[3], 0x12) << c.File;
        // Forcing state 16 gets GET_DAQ_SIZE sent without first answering the CONNECT above.
        E().State = 16;
        cycle();
        ASSERT_EQ(sent().back().Data[0], CCP_CMD_GET_DAQ_SIZE);
        EXPECT_EQ(std::vector<uint8_t>(sent().back().Data + 4, sent().back().Data + 8), c.Id) << c.File;
    }
}

TEST_F(CCPProtocol, ErrorTexts)
{
    EXPECT_STREQ(CCP_ErrorText(0x22), "DAQ list initialization requested");
    EXPECT_STREQ(CCP_ErrorText(0x36), "resource/function not available");
    // A code without a text of its own falls back to its decimal number: 0x77 is 7 x 16 + 7 = 119.
    EXPECT_STREQ(CCP_ErrorText(0x77), "error #119");
}

TEST_F(CCPProtocol, DTOTimeoutFollowsPrescalerRateAndFactor)
{
    oneEcu("ECU.0.DAQ_Timeout = enabled\n");
    EXPECT_DOUBLE_EQ(CCP_ListTimeout(E(), 50), 1.5) << "prescaler 50 x 10 ms x factor 3";
    // A negative factor switches the time-out off, expressed as an infinite limit.
    E().DAQTimeoutFactor = -1;
    EXPECT_TRUE(std::isinf(CCP_ListTimeout(E(), 50)));
}

} // namespace
