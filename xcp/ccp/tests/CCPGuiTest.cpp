/*
 * The "CCPx" front-end messages: the channel, refusals, the ECU list, the variable-list
 * pieces, the DAQ configuration with its checks, and malformed messages that must change
 * nothing.
 */
#include "xcp/ccp/tests/ccpTestUtil.h"

#include "xcp/ccp/ccpInt.h"

using namespace ccptest;

namespace {

// Sends messages built with Out through the front-end entry and reads the answers back with fe()
// and feOf(). In those answers the ECU stands at offset 8 and the first value at offset 12.
class CCPGui : public CCPFixture {
protected:
    /* list 0 of one ODT at PID 0, in state 18 */
    void toConfig()
    {
        // The set-up comes first, as the state and list sizes written below belong to the ECU
        // record it fills. State 18 is the one in which these tests see a configuration accepted.
        oneEcu();
        E().State = 18;
        E().nDAQ = 1;
        E().DAQ[0].nODT = 1;
    }
    // Builds a 0x4400 message for ECU 0: file name, list count 1, four words starting with the
    // list number, the entry count, then the entries. An entry has five words: address, extension,
    // size, module and measurement index.
    static Out config(const char* file, std::vector<std::vector<uint32_t>> entries, uint32_t list = 0)
    {
        Out m(0x4400);
        m.u32(0).str(file).u32(1).u32(list).u32(1).u32(1).u32(1).u32((uint32_t)entries.size());
        for (const auto& e : entries)
            for (uint32_t v : e)
                m.u32(v);
        return m;
    }
};

TEST_F(CCPGui, FirstChannelIsKept)
{
    oneEcu();
    EXPECT_EQ(Out(0x0200).u32(0).send(6), 0);
    // send() takes the channel as its argument. The first accepted message fixes it, and later
    // messages on another channel are turned away with -1.
    EXPECT_EQ(Out(0x0200).u32(0).send(2), -1) << "channel 6 was fixed first";
    ASSERT_EQ(feOf(0x0200).size(), 1u);
    EXPECT_EQ(feOf(0x0200)[0].Ch, 6);
    const char xcp[] = "XCPx\0\0\0\1";
    // Right channel and length, wrong signature. The next call has three bytes, too few for the
    // four-character signature.
    EXPECT_EQ(CCP_YuxMsgEval(6, const_cast<char*>(xcp), 8, 0), -1);
    EXPECT_EQ(CCP_YuxMsgEval(6, const_cast<char*>("CCP"), 3, 0), -1);
}

TEST_F(CCPGui, ConfigurationForAnotherFileIsRefused)
{
    toConfig();
    // A value other than 1.0, so that the reset checked below can be seen.
    E().DTOTimeout = 7.0f;
    ASSERT_EQ(config("Other.a2l", {{0x1000, 0, 2, 0, 0}}).send(), 0);
    auto r = feOf(0x0400);
    ASSERT_EQ(r.size(), 1u);
    // Reason 3 stands for a configuration made for another ASAP2 file.
    EXPECT_EQ(r[0].i(12), 3);
    EXPECT_FLOAT_EQ(E().DTOTimeout, 1.0f) << "the refused configuration still resets the DTO time-out";
    EXPECT_EQ(E().ODT[0].Status, 0);
    EXPECT_EQ(E().State, 18);
}

TEST_F(CCPGui, ConfigurationWritesMatchingEntries)
{
    toConfig();
    /* the second entry's size does not match: slot 1 unwritten, slot 2 starts after slot 0 */
    ASSERT_EQ(config("ECU.a2l", {{0x1000, 0, 2, 0, 0}, {0x1002, 0, 4, 0, 1}, {0x1003, 0, 1, 0, 2}}).send(), 0);
    EXPECT_TRUE(xcptest::logHas("ASAP2 variable Flags mismatch (RT: 0x1002:0/1, GUI: 0x1002:0/4)")) << Log_MemoryText();
    const tCCP_ODT& o = E().ODT[0];
    EXPECT_EQ(o.Status, 1);
    EXPECT_EQ(o.Entry[0].Size, 2);
    EXPECT_EQ(o.Entry[1].Mod, -1);
    // Slot 0 takes two bytes and the mismatched slot 1 takes none, so slot 2 starts at byte 2.
    EXPECT_EQ(o.Entry[2].Start, 2);
    EXPECT_EQ(o.Entry[2].Meas, 2);
    EXPECT_EQ(E().State, 19);
    EXPECT_DOUBLE_EQ(E().DTOTimeout, 1.0) << "prescaler 1 x 10 ms x 3 is below 1 s";
    ASSERT_EQ(config("ECU.a2l", {{0x1000, 0, 2, 0, 9}}).send(), 0);
    ASSERT_EQ(feOf(0x0400).size(), 1u);
    EXPECT_EQ(feOf(0x0400)[0].i(12), 4) << "programming runs: DAQ set-up busy";
    // Set back by hand, as the accepted configuration moved the state to 19, where a further one
    // is refused with reason 4.
    E().State = 18;
    ASSERT_EQ(config("ECU.a2l", {{0x1000, 0, 2, 0, 9}}).send(), 0);
    EXPECT_TRUE(xcptest::logHas("ASAP2 variable (Id=9) does not exist (ASAP2 data might be out of date)"));
}

TEST_F(CCPGui, StartAndStopByState)
{
    oneEcu();
    // A Reply of 0 means that no message is checked for that row. Value is the word at offset 12:
    // a refusal reason for 0x0400, the state for 0x0200.
    const struct {
        uint32_t Id;
        int      State;
        uint32_t Reply;
        int      Value, After;
    } cases[] = {
        {0x4600, 25, 0x4600, 0, 25},   /* stop while prepared: 0x4600 with 0, then the state */
        {0x4500, 2, 0x0200, 2, 2},     /* start while connected only reports the state */
        {0x4500, 32, 0x0400, 5, 32},
        {0x4500, 0, 0x0400, 1, 0},
        {0x4500, 25, 0, 0, 26},
        {0x4200, 1, 0x0400, 1, 1},
        {0x4200, 2, 0, 0, 16},
    };
    for (const auto& c : cases) {
        fe().clear();
        // Written directly, so a row does not depend on the state the row before it left behind.
        E().State = c.State;
        ASSERT_EQ(Out(c.Id).u32(0).send(), 0);
        EXPECT_EQ(E().State, c.After) << std::hex << c.Id << " " << std::dec << c.State;
        if (c.Reply) {
            ASSERT_FALSE(fe().empty()) << std::hex << c.Id;
            EXPECT_EQ(fe()[0].Id(), c.Reply);
            EXPECT_EQ(fe()[0].i(12), c.Value);
        }
        if (c.Id == 0x4600) {
            ASSERT_EQ(fe().size(), 2u);
            EXPECT_EQ(fe()[1].Id(), 0x0200u);
            EXPECT_EQ(fe()[1].i(12), 25);
        }
    }
}

TEST_F(CCPGui, ConnectWhileConnectedOnlyReports)
{
    oneEcu();
    E().State = 2;
    ASSERT_EQ(Out(0x0001).u32(0).send(), 0);
    // The command goes out even though the ECU is connected, while the state stays at 2.
    EXPECT_EQ(sent().back().Data[0], CCP_CMD_CONNECT);
    EXPECT_EQ(E().State, 2);
    EXPECT_EQ(feOf(0x0200).size(), 1u);
    ASSERT_EQ(Out(0x0300).u32(0).send(), 0);
    EXPECT_EQ(sent().back().Data[0], CCP_CMD_DISCONNECT);
    EXPECT_EQ(sent().back().Data[2], 1);
    // The ECU address stands at byte 4 here, while CONNECT carries it at byte 2.
    EXPECT_EQ(sent().back().Data[4], 0x39);
    // No reply has been fed in, so the state drops to 0 on sending.
    EXPECT_EQ(E().State, 0);
}

TEST_F(CCPGui, EcuListCarriesEventChannelAndRate)
{
    oneEcu("ECU.0.OnlyByteODT = 1\n");
    ASSERT_EQ(Out(0x0100).u32(0).send(), 0);
    auto l = feOf(0x0100);
    ASSERT_EQ(l.size(), 1u);
    const FeMsg& m = l[0];
    EXPECT_EQ(m.i(8), 1);
    EXPECT_EQ(m.i(12), 0x39);
    // The names are packed with their end zeros, so later offsets depend on their lengths: 3 bytes
    // for "E0", 8 for "ECU.a2l". The fields behind them take 24 bytes.
    size_t p = 16;
    EXPECT_STREQ(reinterpret_cast<const char*>(&m.B[p]), "E0");
    p += 3;
    EXPECT_STREQ(reinterpret_cast<const char*>(&m.B[p]), "ECU.a2l");
    p += 8;
    EXPECT_EQ(m.at(p), CRO);
    EXPECT_EQ(m.at(p + 4), DTO);
    EXPECT_EQ(m.at(p + 8), 1u);
    EXPECT_EQ(m.at(p + 12), 0x0001000Au) << "EventChannel 1 above, SampleRateMin 10 below";
    EXPECT_EQ(m.B.size(), p + 24);
}

TEST_F(CCPGui, VariableListPiecesFitTheMessageSize)
{
    /* two modules of 300 measurements with long names */
    std::string a2l = "ASAP2_VERSION 1 61\n/begin PROJECT P \"\"\n";
    for (int mod = 0; mod < 2; mod++) {
        a2l += "/begin MODULE M" + std::to_string(mod) + " \"\"\n";
        for (int i = 0; i < 300; i++)
            a2l += "/begin MEASUREMENT Variable_with_a_long_name_" + std::string(40, 'x') + std::to_string(i) +
                   " \"a long identifier that takes room\" UBYTE NO_COMPU_METHOD 0 0 0 255 ECU_ADDRESS " +
                   std::to_string(0x1000 + i) + " /end MEASUREMENT\n";
        a2l += "/end MODULE\n";
    }
    a2l += "/end PROJECT\n";
    xcptest::writeFile(Dir + "/Data/Config/Big.a2l", a2l);
    params("nECU = 1\n" + ecu(0, "ECU.0.ASAP2_File = Big.a2l\n"));
    ASSERT_EQ(start(), 0);
    ASSERT_NE(E().ASAP2, nullptr);
    fe().clear();
    ASSERT_EQ(Out(0x3100).u32(0).send(), 0);
    ASSERT_EQ(feOf(0x3100).size(), 1u);
    auto pieces = feOf(0x3200);
    // Two messages could be one for each module. More than two proves that a module was split.
    ASSERT_GT(pieces.size(), 2u);
    int entries[2] = {0, 0}, last[2] = {0, 0};
    for (size_t i = 0; i < pieces.size(); i++) {
        const FeMsg& m = pieces[i];
        EXPECT_LE(m.B.size(), 16384u);
        const int mod = m.i(12), piece = m.i(16);
        ASSERT_TRUE(mod == 0 || mod == 1);
        entries[mod] += m.i(20);
        // -1 marks the closing piece of a module. Other pieces carry their index in the whole
        // reply, which runs on across modules and does not restart at 0.
        if (piece == -1)
            last[mod]++;
        else
            EXPECT_EQ(piece, (int)i) << "pieces count the messages of the reply";
    }
    EXPECT_EQ(entries[0], 300);
    EXPECT_EQ(entries[1], 300);
    EXPECT_EQ(last[0], 1);
    EXPECT_EQ(last[1], 1);
    EXPECT_EQ(pieces.back().i(16), -1);
}

TEST_F(CCPGui, UnknownIdAndInvalidEcu)
{
    oneEcu();
    // An unknown id or ECU is logged and still returns 0. In these tests -1 is for messages on a
    // wrong channel or with a bad signature.
    EXPECT_EQ(Out(0x7777).u32(0).send(), 0);
    EXPECT_TRUE(xcptest::logHas("Unknown CCP Yux message (Id=0x7777)"));
    EXPECT_EQ(Out(0x0001).u32(4).send(), 0);
    EXPECT_TRUE(xcptest::logHas("CCP: invalid ECU #4"));
    EXPECT_TRUE(sent().empty());
}

TEST_F(CCPGui, MalformedMessagesChangeNothing)
{
    toConfig();
    auto cut = [](Out m, size_t n) {
        m.B.resize(n);
        return m;
    };
    Out raw7(0x1200);
    // Code 0x05 with seven parameters. A command frame has eight bytes, and code and counter leave
    // six.
    raw7.u32(0).bytes({0x05, 1, 2, 3, 4, 5, 6, 7});
    Out list256 = config("ECU.a2l", {{0x1000, 0, 2, 0, 0}}, 256);
    // Eight one-byte entries need eight bytes, but an ODT has seven beside its PID.
    Out eight = config("ECU.a2l", std::vector<std::vector<uint32_t>>(8, {0x1003, 0, 1, 0, 2}));
    // Cuts inside the second entry: 12 bytes up to the ECU, 8 for the name, 4 for the list count,
    // 16 for the list's words, 4 for the entry count, 20 for the first entry and 8 of the second's
    // 20.
    Out past = cut(config("ECU.a2l", {{0x1000, 0, 2, 0, 0}, {0x1003, 0, 1, 0, 2}}), 12 + 8 + 4 + 16 + 4 + 20 + 8);
    Out noName(0x4400);
    noName.u32(0).bytes({'E', 'C', 'U', 1, 2});
    Out hugeCount(0x4400);
    hugeCount.u32(0).str("ECU.a2l").u32(0x7FFFFFFF);
    const struct {
        const char* What;
        Out         M;
    } cases[] = {
        {"shorter than 12 bytes", cut(Out(0x4500).u32(0), 10)},
        {"raw command with seven parameter bytes", raw7},
        {"DAQ list 256", list256},
        {"eight entries in an ODT", eight},
        {"entries past the end", past},
        {"file name without its end", noName},
        {"list count past the end", hugeCount},
        {"shorter than a raw command", cut(Out(0x1200).u32(0), 12)},
    };
    for (const auto& c : cases) {
        Log_Reset();
        fe().clear();
        sent().clear();
        // A well-formed configuration for the wrong file does reset this value, so an unchanged
        // 9.0 shows that the message was rejected before that point.
        E().DTOTimeout = 9.0f;
        Out m = c.M;
        EXPECT_EQ(m.send(), 0) << c.What;
        EXPECT_EQ(E().State, 18) << c.What;
        EXPECT_FLOAT_EQ(E().DTOTimeout, 9.0f) << c.What;
        EXPECT_EQ(E().ODT[0].Status, 0) << c.What;
        EXPECT_TRUE(fe().empty()) << c.What;
        EXPECT_TRUE(sent().empty()) << c.What;
        EXPECT_GT(Log_nError.load(), 0) << c.What << " is logged";
    }
}

TEST_F(CCPGui, EcuWithoutTransportRefusesCommands)
{
    // Cleared before start(), because the hook is handed over when the transport is made, and
    // CCP_CAN_New returns null without one. The start itself still succeeds.
    CCPMod.SendHook = nullptr;   /* the transport cannot be made */
    params("nECU = 1\n" + ecu(0));
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(E().CAN, nullptr);
    EXPECT_TRUE(xcptest::logHas("CCP: Init failed for ECU 0 (Addr=0x39, Name=E0)"));
    fe().clear();
    ASSERT_EQ(Out(0x0001).u32(0).send(), 0);
    auto n = feOf(0x1300);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].i(12), CCP_CMD_CONNECT);
    EXPECT_EQ(n[0].i(20), -3);
    EXPECT_EQ(E().State, 0);
    EXPECT_EQ(CCP_SendCmd(0, 0, 0x01, nullptr, 0, 0), -1);
    CCP_In();   /* no protocol or DAQ step without a transport */
    tCCP_CANFrame f = frame(DTO, {0xFF, 0, 0});
    EXPECT_EQ(CCP_CAN_Recv(&f), -1);
}

TEST_F(CCPGui, NoDriverAnswersRawCommandsWith1300)
{
    oneEcu();
    // Swapped after the set-up, so the transport exists and the send itself fails with -3.
    E().CAN->Send = failHook;
    ASSERT_EQ(Out(0x1200).u32(0).bytes({0x05, 0x11, 0x22}).send(), 0);
    auto n = feOf(0x1300);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].i(12), 0x05);
    EXPECT_EQ(n[0].i(16), 0);
    EXPECT_EQ(n[0].i(20), -3);
    // 8 header bytes, four words for ECU, command, counter and error, then the two parameters: 8 +
    // 16 + 2 = 26.
    ASSERT_EQ(n[0].B.size(), 26u);
    EXPECT_EQ(n[0].B[25], 0x22);
}

} // namespace
