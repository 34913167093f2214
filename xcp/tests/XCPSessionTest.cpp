/*
 * The XCP session, acquisition, mappings and front-end messages of the master over the
 * scripted loopback transport: a small responder plays the ECU, answering each command as
 * the XCP standard lays its responses out, so that the whole sequence runs within one test.
 */
#include "core/Core.h"
#include "quantities/DDict.h"
#include "quantities/DStore.h"
#include "xcp/a2l/A2L.h"
#include "xcp/master/XCP.h"
#include "xcp/master/xcpMasterInt.h"
#include "xcp/protocol/XCPStore.h"
#include "xcp/testing/XCPLoopback.h"
#include "quantities/tests/MdfWalker.h"
#include "xcpTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include <sys/wait.h>

using namespace xcptest;

namespace {

using Bytes = std::vector<uint8_t>;

// The order of the measurements is part of the tests: Counter is index 0, Ramp 1, Setpoint 2 and
// Flags 3, and the last column of the ODT entries below refers to these indices. Setpoint is the
// one with a conversion (0.1 * raw + 0), so raw 16 reads as 1.6. The addresses leave gaps: Counter
// 0x1000, Setpoint 0x1008, Ramp 0x1010 to 0x1017, Flags 0x1020; the block-mode tests count on
// Flags lying behind the others.
const char* kSessA2L = "ASAP2_VERSION 1 61\n/begin PROJECT P \"\"\n/begin MODULE Engine \"\"\n"
                   "/begin COMPU_METHOD Lin \"\" LINEAR \"%6.2\" \"\" COEFFS_LINEAR 0.1 0 /end COMPU_METHOD\n"
                   "/begin MEASUREMENT Counter \"\" UWORD NO_COMPU_METHOD 0 0 0 65535 ECU_ADDRESS 0x1000 /end MEASUREMENT\n"
                   "/begin MEASUREMENT Ramp \"\" FLOAT64_IEEE NO_COMPU_METHOD 0 0 -1e9 1e9 ECU_ADDRESS 0x1010 /end MEASUREMENT\n"
                   "/begin MEASUREMENT Setpoint \"\" SWORD Lin 0 0 -3276.8 3276.7 ECU_ADDRESS 0x1008 /end MEASUREMENT\n"
                   "/begin MEASUREMENT Flags \"\" UBYTE NO_COMPU_METHOD 0 0 0 255 ECU_ADDRESS 0x1020 BIT_MASK 0x30 "
                   "/end MEASUREMENT\n"
                   "/end MODULE\n/end PROJECT\n";

// Command codes as they stand in byte 0 of a command. The responder switches on them and Cmds
// records them, so a test can compare whole command sequences.
enum {
    CONNECT = 0xFF, DISCONNECT = 0xFE, SYNCH = 0xFC, SET_DAQ_PTR = 0xE2, WRITE_DAQ = 0xE1, SET_DAQ_LIST_MODE = 0xE0,
    START_STOP_DAQ_LIST = 0xDE, START_STOP_SYNCH = 0xDD, GET_DAQ_PROCESSOR_INFO = 0xDA,
    GET_DAQ_RESOLUTION_INFO = 0xD9, FREE_DAQ = 0xD6, ALLOC_DAQ = 0xD5, ALLOC_ODT = 0xD4, ALLOC_ODT_ENTRY = 0xD3
};

// Messages to the front end in the order they were sent, each with its channel number put in front
// as one extra byte. All offsets the tests use count that byte: tag at 1, message id at 5, body
// from 9.
std::vector<Bytes> sentMsgs;
// Send hook installed by SetUp. It copies the data, so a captured message outlives the sender's
// buffer.
int captureMsg(int ch, const void* d, int len)
{
    auto* b = static_cast<const uint8_t*>(d);
    Bytes m(b, b + len);
    m.insert(m.begin(), (uint8_t)ch);
    sentMsgs.push_back(m);
    return 1;
}

// Front-end messages carry their numbers with the high byte first, unlike the little-endian ECU
// data in this test. The casts come before the shifts so that a top byte of 0x80 or more does not
// shift into the sign bit of an int.
uint32_t be32(const uint8_t* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Builds a front-end message: the four tag characters, the id with its high byte first, then the
// body. msg(0x4400) gives 'X' 'C' 'P' 'x' 00 00 44 00. No channel byte is added here; eval passes
// the channel separately.
Bytes msg(uint32_t id, Bytes body = {})
{
    Bytes m = {'X', 'C', 'P', 'x', (uint8_t)(id >> 24), (uint8_t)(id >> 16), (uint8_t)(id >> 8), (uint8_t)id};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// Appends v with the high byte first, the form be32 reads back. The shift count is signed because
// the loop ends when it drops from 0 to -8.
void put32(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back((uint8_t)(v >> s));
}

// Fixture with one ECU, number 0, on the loopback transport. A test puts a start value into
// SessionState and lets cycle() drive the session machine; the values used here are 1 to 2 for
// connecting, 16 or 32 to 41 for reading the DAQ properties, 48 to 64 for programming the lists,
// 65 to 80 for starting, and 81 or 83 back to 64 for stopping. Failures fall back to 2.
class XCPSession : public ::testing::Test {
protected:
    std::string       Dir;
    Loopback*         Lb = nullptr;
    // Index of the first command in Lb->Sent that has no answer yet. It moves forward with the
    // answers, so each command is answered at most once while Sent itself stays complete for later
    // checks.
    size_t            Seen = 0;
    std::map<int, Bytes> Override;   /* command code -> reply */
    // Largest ODT entry size the responder reports for DAQ. The session takes it over while it
    // reads the properties, so a test has to change it before readProperties().
    uint8_t           MaxEntry = 8;
    bool              DropOnce = true;   /* an empty override swallows one command */
    // Codes of the commands the responder saw, in order, including those it left unanswered. Tests
    // clear it just before the sequence they want to look at.
    std::vector<int>  Cmds;
    // Storage behind the quantity UserOut_00, the target of the measurement mappings.
    double            UserOut = 0;
    // Storage behind the quantity UserOut_01, despite the member's name; the stimulation test
    // feeds its value in here.
    double            UserIn = 0;

    void SetUp() override
    {
        Log_Reset();
        // Set before the XCP init calls, so that the loopback is the transport at work.
        // XCPSessionEth::start takes NO_XCPoe back before it initializes the transports again.
        setenv("NO_XCPoe", "1", 1);
        setenv("NO_XCPoCAN", "1", 1);
        KSTh_Init();
        DDict_Init();
        ASSERT_EQ(XCP_Init_First(nullptr), 0);
        ASSERT_EQ(XCP_Init(), 0);
        // The number 2 ties the pieces together: the loopback is registered under it and
        // XCPProt_New(2) below asks for it, so the registration has to come first.
        tXCPTransportLayer tl = LoopbackTable(2);
        ASSERT_EQ(XCPTL_Register(&tl), 0);
        Dir = tmpDir();
        writeFile(Dir + "/E.a2l", kSessA2L);
        // The dictionary gets the addresses of fixture members. TearDown clears the dictionary
        // while the fixture still exists, so no entry outlives its variable.
        DDefDouble(nullptr, "UserOut_00", "", &UserOut, 0);
        DDefDouble(nullptr, "UserOut_01", "", &UserIn, 0);
        // The ECU and its parts come from calloc and strdup because TearDown releases them with
        // free. Fields not set below start at zero, among them SessionState and CmdState.
        XCPMod.ECU = static_cast<tXCPECU*>(calloc(1, sizeof(tXCPECU)));
        XCPMod.nECU = 1;
        tXCPECU& e = XCPMod.ECU[0];
        e.Name = strdup("DemoECU");
        e.ASAP2FileGiven = strdup("E.a2l");
        e.ASAP2 = A2L_ReadFile((Dir + "/E.a2l").c_str(), nullptr);
        ASSERT_NE(e.ASAP2, nullptr);
        // The prefix is what makes the variables known as XCP.DemoECU.Engine.Counter and so on,
        // the names the tests look up with DDictFind.
        A2L_DeclQuants(e.ASAP2, "XCP.DemoECU.", nullptr);
        e.Prot = XCPProt_New(2);
        ASSERT_NE(e.Prot, nullptr);
        e.Wait = static_cast<tXCPWait*>(calloc(1, sizeof(tXCPWait)));
        e.Storage = static_cast<tXCPStorageSettings*>(calloc(1, sizeof(tXCPStorageSettings)));
        // Limits for repeating a failed command. The -1 for the unlimited kind means no repeat at
        // all, which RepeatInfiniteWithLimitMinusOneGivesUpAtOnce depends on.
        e.Repeat2xMax = 2;
        e.RepeatNxMax = -1;
        e.DAQTimeoutFactor = 3;
        e.DTOTimeout = 1.0;
        e.Prot->DaqOptions = 0;   /* absolute ODT numbers */
        // Each command counts as supported at the start. An answer from the ECU can take that
        // back, as UnknownProcessorInfoIsNotAskedAgain shows.
        memset(e.Prot->CmdSupported, 1, sizeof e.Prot->CmdSupported);
        Lb = LoopbackOf(e.Prot);
        XCPMod.ConfigSource = 1;
        // No front-end channel is fixed yet; the first XCP message evaluated sets it.
        XCPMod.FEChannel = -1;
        sentMsgs.clear();
        XCP_GUI_SetSendHook(captureMsg);
    }
    // Undoes SetUp from the inside out: the DAQ lists go while their ECU still exists, the
    // protocol goes before XCP_Cleanup, and the dictionary goes last. The Storage record is
    // released as plain memory, so a test that opened a store through its Handle has to delete
    // that store itself.
    void TearDown() override
    {
        XCP_GUI_SetSendHook(nullptr);
        XCP_DAQListFree(0);
        tXCPECU& e = XCPMod.ECU[0];
        XCPProt_Delete(e.Prot);
        A2L_FreeProject(e.ASAP2);
        free(e.Name);
        free(e.ASAP2FileGiven);
        free(e.Wait);
        free(e.Storage);
        free(XCPMod.ECU);
        // The table is emptied before the general clean-up, so that no pointer to the ECU freed
        // above is left for it to follow.
        XCPMod.ECU = nullptr;
        XCPMod.nECU = 0;
        XCP_ASAP2Map_Free();
        XCP_Cleanup();
        DDict_Cleanup();
        unsetenv("NO_XCPoe");
        unsetenv("NO_XCPoCAN");
        Log_Reset();
    }
    tXCPECU& E() { return XCPMod.ECU[0]; }

    /* The ECU's answer to a command, laid out as the standard gives it (little-endian ECU). */
    Bytes answer(const Bytes& c)
    {
        int code = c[0];
        // Recorded before the override is looked up, so a command that gets no answer still
        // counts. The time-out test needs this to see the swallowed command at the head of the
        // sequence.
        Cmds.push_back(code);
        auto o = Override.find(code);
        if (o != Override.end()) {
            // Copied first, because erasing the map entry destroys the stored reply. A reply that
            // is not empty stays in the map and is given to each later command with that code.
            Bytes r = o->second;
            if (DropOnce && r.empty())
                Override.erase(o);
            return r;
        }
        switch (code) {
        // Byte 3 is the largest command size, 8. The two bytes behind it are the largest DTO size
        // with the low byte first: 00 01 is 256.
        case CONNECT: return {0xFF, 0x15, 0x00, 8, 0x00, 0x01, 1, 1};
        // Reports 4 DAQ lists and 1 event channel, both words with the low byte first. The last
        // byte, 0, keeps absolute ODT numbers, so a DTO begins with one byte of packet id.
        case GET_DAQ_PROCESSOR_INFO: return {0xFF, 0x19, 4, 0, 1, 0, 0, 0x00};
        // The low three bits of the time stamp mode 0x64 give the stamp's size: 0x64 & 7 = 4
        // bytes.
        case GET_DAQ_RESOLUTION_INFO: return {0xFF, 1, MaxEntry, 1, 8, 0x64, 1, 0};
        // Byte 1 of the answer is the list's first packet id. Two ids are set aside per list: list
        // 0 starts at 0 and list 1 at 2. The length check covers a command too short to name a
        // list.
        case START_STOP_DAQ_LIST: return {0xFF, (uint8_t)(c.size() > 2 ? c[2] * 2 : 0)};
        // The standard answers SYNCH with an error packet of code 0, so this is the regular reply
        // and not a failure.
        case SYNCH: return {0xFE, 0x00};
        default: return {0xFF};
        }
    }
    /* One cycle: receive, session, decode; the responder answers what went out. */
    void cycle()
    {
        // Replies queued at the end of one cycle are picked up here in the next, so a command and
        // the handling of its answer take two cycles.
        ReceivePackets(E().Prot);
        XCP_Session(0);
        XCP_DTO_Process(0);
        // Without a loopback a real slave answers over the network. The pause gives it time and
        // makes the cycle count of runTo a rough measure of milliseconds.
        if (!Lb) {
            SysSleepUs(1000);
            return;
        }
        for (; Seen < Lb->Sent.size(); Seen++)
            if (Bytes r = answer(Lb->Sent[Seen]); !r.empty())
                Lb->Replies.push_back(r);
    }
    // Cycles until the session is in the given state with no command outstanding. The check stands
    // before the cycle, so a state already reached costs nothing. Once the cycles are used up the
    // state alone decides. Against a real slave the default of 3000 cycles lasts at least about 3
    // s.
    bool runTo(int state, int maxCycles = 3000)
    {
        for (int i = 0; i < maxCycles; i++) {
            if (E().SessionState == state && E().CmdState == 0)
                return true;
            cycle();
        }
        return E().SessionState == state;
    }
    // Sends CONNECT by hand and then puts the session into the state that waits for its answer.
    // The 3 is the command's origin; commands sent with it are not forwarded to the front end.
    void connect()
    {
        ASSERT_EQ(XCP_SendCommand(0, 3, CONNECT, Bytes{0}.data(), 1), 0);
        E().SessionState = 1;
        ASSERT_TRUE(runTo(2));
    }
    // Starts with FREE_DAQ and waits in state 16; from there the session asks for the processor
    // and resolution info on its own and comes to rest in 41, the state in which a DAQ
    // configuration is accepted.
    void readProperties()
    {
        ASSERT_EQ(XCP_SendCommand(0, 3, FREE_DAQ, nullptr, 0), 0);
        E().SessionState = 16;
        ASSERT_TRUE(runTo(41)) << E().SessionState;
    }
    /* DAQ lists of a DAQParameters file. */
    void lists(const std::string& text)
    {
        tInfo* inf = infoFromText(text);
        ASSERT_EQ(XCP_ReadDAQParams(0, inf), 0);
        // Destroyed before the lists are prepared: XCP_PrepareDAQLists gets just the ECU number
        // and has to work from what the reading step left in the ECU.
        InfoDestroy(inf);
        ASSERT_EQ(XCP_PrepareDAQLists(0), 0);
    }
    // Counts from the last Cmds.clear(). It sees what the loopback responder answered; the network
    // tests use logged() instead.
    int count(int code) const
    {
        int n = 0;
        for (int c : Cmds)
            n += c == code;
        return n;
    }
    // Searches from the newest message back, so a repeated id gives the latest one. Nine bytes are
    // the channel, the tag and the id. The pointer leads into sentMsgs and is invalid after the
    // next captured message or a clear. Callers read the value at offset 13, which follows the
    // first four bytes of the body.
    const Bytes* lastMsg(uint32_t id) const
    {
        for (auto it = sentMsgs.rbegin(); it != sentMsgs.rend(); ++it)
            if (it->size() >= 9 && be32(it->data() + 5) == id)
                return &*it;
        return nullptr;
    }
    // Takes the message by value, since the evaluation wants a writable buffer.
    int eval(int ch, Bytes m) { return XCP_YuxMsgEval(ch, reinterpret_cast<char*>(m.data()), (int)m.size(), 0); }
};

// One list with prescaler 1, event 0, one ODT and 10 data bytes, made of Counter (2 bytes at
// 0x1000) and Ramp (8 bytes at 0x1010). The 10 has to match the entries' sum: a list that
// announces two entries and gives one is refused in DAQParameterFailures.
const char* kOneList = "nDAQLists = 1 1 0\nDAQList.0 = 1 0 1 10\nDAQList.0.ODT.0 = 2 0\n"
                       "DAQList.0.ODT.0.Entries:\n\t0x1000 0 2 0 0\n\t0x1010 0 8 0 1\n";

TEST_F(XCPSession, ConnectPropertiesProgrammingAndStartReachRunning)
{
    connect();
    EXPECT_EQ(E().Prot->MaxCto, 8);
    readProperties();
    EXPECT_EQ(E().Prot->MaxOdtEntrySizeDaq, 8);
    EXPECT_EQ(E().Prot->TimestampMode & 7, 4);
    lists(kOneList);
    Cmds.clear();
    // Set by hand here; a DAQ configuration from the front end puts the session into the same
    // state.
    E().SessionState = 48;
    ASSERT_TRUE(runTo(64)) << E().SessionState;
    // A single SET_DAQ_PTR is enough for two WRITE_DAQ, because the ECU moves its pointer on by
    // one entry after each write.
    std::vector<int> want = {ALLOC_DAQ, ALLOC_ODT, ALLOC_ODT_ENTRY, SET_DAQ_PTR, WRITE_DAQ, WRITE_DAQ,
                             SET_DAQ_LIST_MODE, START_STOP_DAQ_LIST};
    EXPECT_EQ(Cmds, want);
    const Bytes* prog = lastMsg(0x4400);
    ASSERT_NE(prog, nullptr);
    // 0 reports that programming succeeded; ProgrammingFailureFallsBackToIdle finds -1 in the same
    // place.
    EXPECT_EQ(be32(prog->data() + 13), 0u);
    E().SessionState = 65;
    ASSERT_TRUE(runTo(80));
    EXPECT_EQ(Cmds.back(), START_STOP_SYNCH);
    EXPECT_NE(lastMsg(0x4500), nullptr);

    /* a sample of ODT 0 (absolute PID 0): timestamp read by the protocol layer, then data */
    Bytes dto = {0x00, 0x10, 0x00, 0x00, 0x00, 0x2A, 0x00};
    double ramp = 12.5;
    uint8_t rb[8];
    memcpy(rb, &ramp, 8);
    dto.insert(dto.end(), rb, rb + 8);
    Lb->Replies.push_back(dto);
    cycle();
    // Counter has no conversion and keeps its 16-bit type in the dictionary. A variable with a
    // linear conversion, such as Setpoint, is read as a double elsewhere in these tests.
    EXPECT_EQ(*static_cast<uint16_t*>(DDictFind("XCP.DemoECU.Engine.Counter")->Addr), 42);
    EXPECT_DOUBLE_EQ(*static_cast<double*>(DDictFind("XCP.DemoECU.Engine.Ramp")->Addr), 12.5);
    EXPECT_EQ(E().SessionState, 80);
}

TEST_F(XCPSession, UnknownProcessorInfoIsNotAskedAgain)
{
    // Error code 0x20 is the standard's "unknown command". The session has to carry on without the
    // processor info and still reach state 41.
    Override[GET_DAQ_PROCESSOR_INFO] = {0xFE, 0x20};
    connect();
    readProperties();
    EXPECT_EQ(count(GET_DAQ_PROCESSOR_INFO), 1);
    EXPECT_EQ(count(GET_DAQ_RESOLUTION_INFO), 1);
    Cmds.clear();
    // State 32 enters the property reading behind FREE_DAQ. The second round goes straight to the
    // resolution info, because the processor info was refused before.
    E().SessionState = 32;
    ASSERT_TRUE(runTo(41));
    EXPECT_EQ(count(GET_DAQ_PROCESSOR_INFO), 0);
    EXPECT_EQ(count(GET_DAQ_RESOLUTION_INFO), 1);
}

TEST_F(XCPSession, EntrySizeOneWritesByteByByte)
{
    // With one byte per entry the 8-byte Ramp has to be split into eight entries, for addresses
    // 0x1010 to 0x1017.
    MaxEntry = 1;
    connect();
    readProperties();
    lists("nDAQLists = 1 1 0\nDAQList.0 = 1 0 1 8\nDAQList.0.ODT.0 = 1 0\n"
          "DAQList.0.ODT.0.Entries:\n\t0x1010 0 8 0 1\n");
    Cmds.clear();
    E().SessionState = 48;
    ASSERT_TRUE(runTo(64));
    EXPECT_EQ(count(WRITE_DAQ), 8);
    for (size_t k = 0; k < Lb->Sent.size(); k++)
        if (Lb->Sent[k][0] == ALLOC_ODT_ENTRY) {
            // Byte 5 is the number of entries to allocate. It has to count the split entries and
            // not the single one of the configuration.
            EXPECT_EQ(Lb->Sent[k][5], 8);
        }
    int n = 0;
    for (auto& s : Lb->Sent)
        if (s[0] == WRITE_DAQ) {
            // Byte 2 is the entry's size and bytes 4 to 7 are its address. n counts the writes, so
            // the addresses also have to come in ascending order without a gap.
            EXPECT_EQ(s[2], 1);
            uint32_t a;
            memcpy(&a, &s[4], 4);
            EXPECT_EQ(a, 0x1010u + (uint32_t)n++);
        }
}

// Clock under the test's control. It lives outside the fixture because the protocol layer takes a
// plain function as its time source.
double sessClock = 0;
double sessNow()
{
    return sessClock;
}

TEST_F(XCPSession, TimeoutSynchThenTheFailedCommandAgain)
{
    connect();
    readProperties();
    // Replaced after the connection stands, so that the set-up still runs on real time. Passing
    // nullptr further down gives the normal clock back.
    XCPProt_SetTimeSource(sessNow);
    sessClock = 100;
    // An empty reply works once: answer() erases it after the first command, so the repeated
    // command gets the regular answer and the session can reach 41.
    Override[GET_DAQ_PROCESSOR_INFO] = {};   /* the first one is never answered */
    Cmds.clear();
    sentMsgs.clear();
    E().SessionState = 32;
    // This cycle sends the command while the clock stands still; it cannot time out before the
    // clock is moved.
    cycle();
    sessClock += 10;   /* past its time-out: code 0x01, pre-action SYNCH, action repeat */
    ASSERT_TRUE(runTo(41));
    XCPProt_SetTimeSource(nullptr);
    std::vector<int> head(Cmds.begin(), Cmds.begin() + 3);
    EXPECT_EQ(head, (std::vector<int>{GET_DAQ_PROCESSOR_INFO, SYNCH, GET_DAQ_PROCESSOR_INFO}));
    EXPECT_EQ(E().ErrCounters[2], 0) << "counters cleared once the handling ended";
}

TEST_F(XCPSession, RepeatInfiniteWithLimitMinusOneGivesUpAtOnce)
{
    connect();
    // Shortens the wait that the busy error asks for to 5 ms, so that the loop below, with at
    // least 1 ms per turn for up to 200 turns, covers it easily.
    E().Prot->T[7] = 5;
    Override[GET_DAQ_PROCESSOR_INFO] = {0xFE, 0x10};   /* busy: wait T7, repeat infinite */
    DropOnce = false;
    Cmds.clear();
    ASSERT_EQ(XCP_SendCommand(0, 3, GET_DAQ_PROCESSOR_INFO, nullptr, 0), 0);
    // 33 is the state that waits for the processor info, so the answer to the command sent by hand
    // is handled as one of the session's own.
    E().SessionState = 33;
    // Waits for CmdState to become 0, the end of the error handling, and not for a session state.
    // A session that went on repeating would run all 200 turns and show up in the count below.
    for (int i = 0; i < 200 && E().CmdState != 0; i++) {
        cycle();
        SysSleepUs(1000);
    }
    EXPECT_EQ(count(GET_DAQ_PROCESSOR_INFO), 1) << "not repeated";
    EXPECT_EQ(E().SessionState, 2) << "fell back";
    const Bytes* rep = lastMsg(0x1300);
    ASSERT_NE(rep, nullptr) << "origin 3 reports the exhausted repeat";
    EXPECT_EQ(be32(rep->data() + 13), (uint32_t)GET_DAQ_PROCESSOR_INFO);
}

TEST_F(XCPSession, ProgrammingFailureFallsBackToIdle)
{
    // ALLOC_ODT is the second programming step, so the failure meets a session that already has
    // its lists allocated. The override has no effect on connecting or reading the properties,
    // which do not send this command.
    Override[ALLOC_ODT] = {0xFE, 0x30};   /* memory overflow */
    connect();
    readProperties();
    lists(kOneList);
    E().SessionState = 48;
    ASSERT_TRUE(runTo(2));
    const Bytes* prog = lastMsg(0x4400);
    ASSERT_NE(prog, nullptr);
    // The report carries -1 as four bytes, hence the cast back to a signed number.
    EXPECT_EQ((int32_t)be32(prog->data() + 13), -1);
}

TEST_F(XCPSession, ASendThatCannotBeQueuedRunsTheErrorHandling)
{
    connect();
    /* fill the pending ring: the next command cannot be queued and counts as timed out */
    while (SendCmd(E().Prot, 1, 0xF5, nullptr, 0) == 0) {
    }
    // Clears what filling the ring left behind, so that the session sees no outstanding command
    // and tries to send its own.
    E().CmdState = 0;
    E().SessionState = 32;
    // Called directly and not through cycle(), which would also receive and answer and could make
    // room in the ring.
    XCP_Session(0);
    EXPECT_NE(E().SessionState, 33) << "not left waiting for an answer that never comes";
    EXPECT_EQ(E().CmdState, 0);
}

TEST_F(XCPSession, SilentEcuAbortsAcquisitionAfterTheDTOTimeout)
{
    lists(kOneList);
    E().SessionState = 80;
    E().DTOTimeout = 1.0;
    // With no DTO received yet the time-out counts from the start of the acquisition. 0.9 s is
    // within the limit of 1.0 s and 1.1 s is past it; the start time is moved back so that the
    // test need not wait.
    E().TimeLastDTO = 0;
    E().AcqStartTime = SysGetTime() - 0.9;
    XCP_DTO_Process(0);
    EXPECT_EQ(E().SessionState, 80);
    E().AcqStartTime = SysGetTime() - 1.1;
    XCP_DTO_Process(0);
    EXPECT_EQ(E().SessionState, 2);
    EXPECT_TRUE(logHas("XCP: DTO Timeout -> Data Acquisition aborted!"));
}

TEST_F(XCPSession, ListTimeoutFromEventCycle)
{
    free(E().Prot->Events);
    // The table belongs to the protocol from here on and goes with it in TearDown, hence calloc.
    E().Prot->Events = static_cast<tXCPEvent*>(calloc(1, sizeof(tXCPEvent)));
    E().Prot->nEvents = 1;
    E().Prot->Events[0].Channel = 0;
    E().Prot->Events[0].TimeCycle = 10;
    E().Prot->Events[0].TimeUnit = 6;
    xcpm::DaqList l;
    l.Event = 0;
    l.Prescaler = 2;
    E().DAQTimeoutFactor = 3;
    // Event cycle 10 in unit 6, which is 1 ms, gives 10 ms. Times prescaler 2 and factor 3 that is
    // 60 ms.
    EXPECT_NEAR(xcpm::listTimeout(E(), l), 0.06, 1e-12);
    // A negative factor switches the supervision off, expressed as an infinite time-out.
    E().DAQTimeoutFactor = -1;
    EXPECT_TRUE(std::isinf(xcpm::listTimeout(E(), l)));
    l.Event = 5;   /* not in the table: the time-out stays */
    EXPECT_EQ(xcpm::listTimeout(E(), l), 0);
    E().DAQTimeoutFactor = 3;
    // A cycle of 0 describes an event without a fixed period, so no time-out can be derived from
    // it and the result is infinite again, even with a valid factor.
    E().Prot->Events[0].TimeCycle = 0;
    l.Event = 0;
    EXPECT_TRUE(std::isinf(xcpm::listTimeout(E(), l)));
}

TEST_F(XCPSession, BitVariableShiftAndMask)
{
    xcpm::OdtVar v;
    // The mask 0x30 covers bits 4 and 5. It is split into a shift by 4 and the mask 3 that applies
    // after the shift.
    ASSERT_EQ(XCP_MapODTVariable(0, 0, 3, &v, 0x1020, 0, 1, 4), 0);
    EXPECT_EQ(v.Shift, 4);
    EXPECT_EQ(v.Mask, 3u);
    /* decoded through a programmed list */
    lists("nDAQLists = 1 1 0\nDAQList.0 = 1 0 1 1\nDAQList.0.ODT.0 = 1 0\nDAQList.0.ODT.0.Entries:\n\t0x1020 0 1 0 3\n");
    // Set by hand because the list was not programmed through the session; together with DaqFlags
    // = 0, which means no time stamp, it lets the short DTO below be decoded.
    xcpm::lists(E()).L[0].Odts[0].State = 2;
    E().Prot->DaqFlags = 0;
    // Packet id 0, then the raw byte 0x2F. 0x2F >> 4 = 2, and 2 & 3 = 2; the four low bits belong
    // to other signals and must drop out.
    Lb->Replies.push_back({0x00, 0x2F});
    ReceivePackets(E().Prot);
    XCP_DTO_Process(0);
    EXPECT_EQ(*static_cast<uint8_t*>(DDictFind("XCP.DemoECU.Engine.Flags")->Addr), 2);
    /* a size that fits neither the variable nor the granularity is refused */
    EXPECT_EQ(XCP_MapODTVariable(0, 0, 0, &v, 0x1000, 0, 5, 4), -1);
    EXPECT_TRUE(logHas("ASAP2 variable Counter mismatch"));
    // Index 99 is beyond the four measurements of the module and has to be refused before it is
    // used.
    EXPECT_EQ(XCP_MapODTVariable(0, 0, 99, &v, 0x1000, 0, 2, 4), -1);
}

TEST_F(XCPSession, DAQParameterFailures)
{
    // Texts that XCP_ReadDAQParams has to refuse. A log of nullptr means that the return value
    // alone is checked. The large counts are there for the arithmetic: 40000 and 30000 are each
    // within 65535 but not their sum 70000, and 2147483647 twice would overflow an int if it were
    // added as one.
    struct Case {
        const char* text;
        const char* log;
    } cases[] = {
        {"nDAQLists = 1 1\n", nullptr},
        {"nDAQLists = 1 1 0\nDAQList.0 = 1 0 1\n", "XCP: Reading DAQ List information #0 failed!"},
        {"nDAQLists = 1 1 0\nDAQList.0 = 1 0 0 4\n", nullptr},
        {"nDAQLists = 1 1 0\nDAQList.0 = 1 0 1 4\nDAQList.0.ODT.0 = 0 0\n", "No valid ODT information."},
        {"nDAQLists = 1 1 0\nDAQList.0 = 1 0 1 4\nDAQList.0.ODT.0 = 2 0\nDAQList.0.ODT.0.Entries:\n\t0x1000 0 2 0 0\n",
         "(No valid ODT Entry information #0)"},
        /* counts beyond what XCP numbers, alone or together */
        {"nDAQLists = 2000000000 1 0\n", "XCP: ECU #0 - nDAQLists = 2000000000 1 0 exceeds the limit of 65535 DAQ lists"},
        {"nDAQLists = 1 70000 0\n", "exceeds the limit of 65535 DAQ lists"},
        {"nDAQLists = 40000 0 30000\n", "exceeds the limit of 65535 DAQ lists"},
        {"nDAQLists = 2147483647 0 2147483647\n", "exceeds the limit of 65535 DAQ lists"},
        {"nDAQLists = 9223372036854775807 0 9223372036854775807\n", "exceeds the limit of 65535 DAQ lists"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, since several cases expect the same text and an earlier message
        // would satisfy a later check.
        Log_Reset();
        tInfo* inf = infoFromText(c.text);
        EXPECT_EQ(XCP_ReadDAQParams(0, inf), -1) << c.text;
        InfoDestroy(inf);
        if (c.log) {
            EXPECT_TRUE(logHas(c.log)) << c.text;
        }
        // A refused file leaves no half-read lists behind, whichever line the reading stopped at.
        EXPECT_EQ(E().DAQParams.Lists, nullptr);
    }
    // Nothing was read successfully, so preparing fails too and tells the front end with error
    // code 9.
    EXPECT_EQ(XCP_PrepareDAQLists(0), -1);
    const Bytes* err = lastMsg(0x0400);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(be32(err->data() + 13), 9u);
    /* a count below INT_MIN means none, not the large one it wrapped to */
    tInfo* inf = infoFromText("nDAQLists = -2147483649 0 -4294967295\n");
    EXPECT_EQ(XCP_ReadDAQParams(0, inf), 0);
    InfoDestroy(inf);
    EXPECT_EQ(E().DAQParams.nDaq, -1);
    EXPECT_EQ(E().DAQParams.nStim, -1);
    EXPECT_EQ(XCP_PrepareDAQLists(0), -1);
}

// Checks the conversion functions with one source value per row. The flag bits say which
// parameters count: 1 factor, 2 offset, 4 minimum, 8 maximum.
TEST(XCPConvert, AsATable)
{
    struct Case {
        int (*fn)(void*, const void*, int, int, double, double, double, double);
        double src;
        int    srcType, flags;
        // A parameter whose flag is missing has to be ignored: the first row has factor 0 without
        // flag 1 and still yields 44. That 44 is 300.7 cut to 300 and wrapped to 8 bits, 300 -
        // 256. With flag 8 and a maximum of 40 the limit acts before the wrap and gives 40. Factor
        // and offset come before the limits: 10 * 3.6 + 1 = 37, and 5 - 10 = -5 is raised to the
        // minimum 0.
        double f, o, mn, mx;
        double want;
    } cases[] = {
        {XCP_ConvToInt8, 300.7, DDT_Double, 0, 0, 0, 0, 0, 44},
        {XCP_ConvToInt8, 300.7, DDT_Double, 4, 0, 0, 0, 0, 44},
        {XCP_ConvToInt8, 300.7, DDT_Double, 8, 0, 0, 0, 40, 40},
        {XCP_ConvToUInt16, -1, DDT_Int, 0, 0, 0, 0, 0, 65535},
        {XCP_ConvToUInt16, -1, DDT_Int, 1, 0.5, 0, 0, 0, 0},
        {XCP_ConvToInt32, 10, DDT_Double, 3, 3.6, 1, 0, 0, 37},
        {XCP_ConvToInt16, -7.9, DDT_Double, 0, 0, 0, 0, 0, -7},
        {XCP_ConvToInt16, 5, DDT_Double, 2 | 4, 0, -10, 0, 0, 0},
        {XCP_ConvToUInt8, 256 + 3, DDT_Int, 0, 0, 0, 0, 0, 3},
        {XCP_ConvToDouble, 2.5, DDT_Float, 1, 2, 0, 0, 0, 5},
        {XCP_ConvToFloat, 1.25, DDT_Double, 0, 0, 0, 0, 0, 1.25},
    };
    for (const Case& c : cases) {
        // Eight bytes hold the widest type in the table. Source and target are raw memory, as the
        // functions take untyped pointers.
        uint8_t src[8] = {}, dst[8] = {};
        // The table keeps each source as a double; it is stored here in the type the function is
        // told to expect.
        if (c.srcType == DDT_Int) {
            int32_t v = (int32_t)c.src;
            memcpy(src, &v, 4);
        } else if (c.srcType == DDT_Float) {
            float v = (float)c.src;
            memcpy(src, &v, 4);
        } else {
            memcpy(src, &c.src, 8);
        }
        EXPECT_EQ(c.fn(dst, src, c.srcType, c.flags, c.f, c.o, c.mn, c.mx), 0);
        double got;
        // The target type follows from the function, so the result is read back through the
        // matching pointer before it is compared as a double.
        if (c.fn == XCP_ConvToInt8) got = *(int8_t*)dst;
        else if (c.fn == XCP_ConvToUInt8) got = *(uint8_t*)dst;
        else if (c.fn == XCP_ConvToInt16) got = *(int16_t*)dst;
        else if (c.fn == XCP_ConvToUInt16) got = *(uint16_t*)dst;
        else if (c.fn == XCP_ConvToInt32) got = *(int32_t*)dst;
        else if (c.fn == XCP_ConvToFloat) got = *(float*)dst;
        else got = *(double*)dst;
        EXPECT_EQ(got, c.want) << c.src << " flags " << c.flags;
    }
    /* unsigned 64-bit above 2^63 in both directions */
    uint64_t big = (1ull << 63) + 4096, out = 0;
    XCP_ConvToUInt64(&out, &big, DDT_ULLong, 0, 0, 0, 0, 0);
    EXPECT_EQ(out, big);
    double d = 1.5e19;
    XCP_ConvToUInt64(&out, &d, DDT_Double, 1, 1.0, 0, 0, 0);
    EXPECT_EQ(out, (uint64_t)1.5e19);
}

TEST_F(XCPSession, JobRingTakesSixtyThree)
{
    /* A running worker takes the jobs as they come, so that the ring never fills: stop it (the
     * stop job is the last it takes) before counting the ring's room. */
    if (XCP_DAQWorkerRunning()) {
        // The ring is worked off in order, so the wait of up to 5 s covers jobs put in earlier as
        // well.
        ASSERT_EQ(XCP_DAQJobPut(2, -1), 0);
        for (int i = 0; i < 5000 && XCP_DAQWorkerRunning(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(XCP_DAQWorkerRunning());
    }
    int ok = 0;
    // The limit of 100 ends the loop should the ring accept jobs without end. With the worker
    // stopped, 63 jobs fit and the next one is refused with -1.
    while (XCP_DAQJobPut(0, 0) == 0 && ok < 100)
        ok++;
    EXPECT_EQ(ok, 63);
    EXPECT_EQ(XCP_DAQJobPut(0, 0), -1);
}

TEST_F(XCPSession, Mappings)
{
    // The columns are variable, quantity, factor, offset, minimum and maximum, separated by tabs;
    // nullptr ends the array. Faulty lines are logged and skipped, and the reading still returns
    // 0.
    const char* lines[] = {"Engine.Counter\tUserOut_00\t3.6",
                           "Engine.Counter\tUserOut_00\t1\t0\t0\t50",
                           "Engine.Setpoint\tConst\t7",
                           "Engine.Ramp UserOut_00",
                           "Engine.Nothing\tUserOut_00",
                           "Engine.Ramp\tNoSuchQuantity",
                           "# a comment",
                           nullptr};
    ASSERT_EQ(XCP_ReadASAP2Mapping(0, lines), 0);
    tA2LModule* mod = A2L_GetModule(E().ASAP2, 0);
    tA2LMeasurement& cnt = mod->Measurements[0];
    tA2LMeasurement& ramp = mod->Measurements[1];
    tA2LMeasurement& sp = mod->Measurements[2];
    ASSERT_EQ(cnt.nMappings, 2);
    // The flags record which columns were given: a factor alone is 1, and factor, offset, minimum
    // and maximum together are 1 + 2 + 4 + 8 = 15. They are the flags the conversion functions
    // take.
    EXPECT_EQ(cnt.Mappings[0]->Flags, 1);
    EXPECT_DOUBLE_EQ(cnt.Mappings[0]->Factor, 3.6);
    EXPECT_EQ(cnt.Mappings[1]->Flags, 15);
    EXPECT_DOUBLE_EQ(cnt.Mappings[1]->Max, 50);
    EXPECT_EQ(ramp.nMappings, 0) << "a blank is no column separator";
    ASSERT_EQ(sp.nMappings, 1);
    // Kind 3 is the constant. It has no quantity behind it, so Target stays null and has to be
    // told apart by the kind.
    EXPECT_EQ(sp.Mappings[0]->Kind, 3);
    EXPECT_EQ(sp.Mappings[0]->Target, nullptr);
    EXPECT_TRUE(logHas("XCP: ASAP2 variable Engine.Nothing not found!"));
    EXPECT_TRUE(logHas("XCP: Failed to map ASAP2 variable Engine.Ramp to quantity NoSuchQuantity"));

    /* measuring: the first mapping gives 3.6 x, the second 1 x limited to 50, in line order */
    const char* one[] = {"Engine.Counter\tUserOut_00\t3.6", "Engine.Setpoint\tConst\t7", nullptr};
    ASSERT_EQ(XCP_ReadASAP2Mapping(0, one), 0);
    EXPECT_EQ(cnt.nMappings, 1) << "reading again frees the earlier records";
    lists("nDAQLists = 1 1 0\nDAQList.0 = 1 0 1 4\nDAQList.0.ODT.0 = 2 0\nDAQList.0.ODT.0.Entries:\n"
          "\t0x1000 0 2 0 0\n\t0x1008 0 2 0 2\n");
    // Takes the place of programming through the session, as in BitVariableShiftAndMask.
    xcpm::lists(E()).L[0].Odts[0].State = 2;
    E().Prot->DaqFlags = 0;
    // Packet id 0, Counter = 10, Setpoint raw 0x0010 = 16. The mapping turns Counter into 10 * 3.6
    // = 36, and the variable's own conversion turns 16 into 1.6.
    Lb->Replies.push_back({0x00, 10, 0, 0x10, 0x00});
    ReceivePackets(E().Prot);
    UserIn = 0;
    XCP_DTO_Process(0);
    EXPECT_DOUBLE_EQ(UserOut, 36.0);
    EXPECT_NEAR(*static_cast<double*>(DDictFind("XCP.DemoECU.Engine.Setpoint")->Addr), 1.6, 1e-9)
        << "a constant mapping changes nothing while measuring";

    /* stimulating writes the constant into the variable */
    E().Prot->DaqFlags = 0x08;
    E().Prot->DaqOptions = 0x40;
    auto& L = xcpm::lists(E()).L;
    // The measuring list is turned into a stimulating one that is running and due on each cycle,
    // so that one call of XCP_STIM_Send sends it.
    L[0].Dir = 1;
    L[0].State = 2;
    L[0].Prescaler = 1;
    XCP_STIM_Send(1);
    EXPECT_NEAR(*static_cast<double*>(DDictFind("XCP.DemoECU.Engine.Setpoint")->Addr), 7.0, 1e-9);
    ASSERT_FALSE(Lb->Sent.empty());
    const Bytes& stim = Lb->Sent.back();
    ASSERT_GE(stim.size(), 6u);
    int16_t raw;
    // Setpoint is the last entry of the ODT, so its two bytes close the packet whatever the length
    // of the header in front. The inverse conversion gives 7 / 0.1 = 70.
    memcpy(&raw, &stim[stim.size() - 2], 2);
    EXPECT_EQ(raw, 70) << "7 through the inverse of the linear conversion";
}

TEST_F(XCPSession, RegisteredKeys)
{
    EXPECT_EQ(XCP_ASAP2Map_Add("ECU.x.A"), nullptr);
    EXPECT_TRUE(logHas("Missing ECU number in ASAP2 mapping 'ECU.x.A'"));
    tXCPMapEntry* m = XCP_ASAP2Map_Add("ECU.0.Map.Sp");
    // A well-formed key for an ECU that does not exist. Adding it is not refused; the ECU number
    // is checked when the key is resolved, further down.
    tXCPMapEntry* bad = XCP_ASAP2Map_Add("ECU.3.Map.Sp");
    ASSERT_NE(m, nullptr);
    // The entries m and bad are used after these calls, so a pointer handed out by
    // XCP_ASAP2Map_Add has to stay valid while more keys are added.
    for (int i = 0; i < 40; i++)
        XCP_ASAP2Map_Add("ECU.0.Map.Other");
    XCPMod.ParamInf = infoFromText("ECU.0.Map.Sp = Engine.Ramp\n");
    // Before it is resolved an entry has no variable behind it and reads as 0.
    EXPECT_EQ(XCP_ASAP2Map_Get(m), 0.0);
    EXPECT_EQ(XCP_ASAP2Map_ResolveOne(m), 0);
    EXPECT_EQ(XCP_ASAP2Map_ResolveOne(bad), -1);
    EXPECT_TRUE(logHas("ASAP2 mapping 'ECU.3.Map.Sp' refers to invalid ECU"));
    XCP_ASAP2Map_Set(m, 4.25);
    EXPECT_EQ(XCP_ASAP2Map_Get(m), 4.25);
    // The test owns this info. The pointer is cleared so that the clean-up in TearDown does not
    // meet a destroyed one.
    InfoDestroy(XCPMod.ParamInf);
    XCPMod.ParamInf = nullptr;
}

TEST_F(XCPSession, FrontEndMessages)
{
    /* the first message fixes channel 6; channel 2 is then not XCP's */
    EXPECT_EQ(eval(6, msg(0x0200, {0, 0, 0, 0})), 0);
    EXPECT_EQ(XCPMod.FEChannel, 6);
    EXPECT_EQ(eval(2, msg(0x0200, {0, 0, 0, 0})), -1);
    // A message with another tag is not XCP's and is turned down with -1, even on the fixed
    // channel. An unknown id under the right tag is taken and logged, as shown below.
    EXPECT_EQ(eval(6, Bytes{'C', 'C', 'P', 'x', 0, 0, 2, 0}), -1);
    const Bytes* st = lastMsg(0x0200);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ((*st)[0], 6);
    // 1 byte of channel, 8 of tag and id, and 12 of body.
    EXPECT_EQ(st->size(), 21u);

    EXPECT_EQ(eval(6, msg(0x9999)), 0);
    EXPECT_TRUE(logHas("Unknown XCP Yux message (Id=0x9999)"));
    Bytes b = {1};
    put32(b, 2);
    EXPECT_EQ(eval(6, msg(0x0102, b)), 0);
    EXPECT_TRUE(logHas("XCP: invalid Number of ECU's (expected 1, got 2)"));
    EXPECT_EQ(XCPMod.RestartAtStart, 1);

    // What a start request does in each session state. Only from 64, with the lists programmed,
    // does it move the session; in the other states the session stays and a reply goes out. A
    // reply of 0 stands for no message, a code of -1 for a code that is not compared.
    struct { int state; int next; uint32_t reply; int code; } start[] = {
        {64, 65, 0, 0}, {2, 2, 0x0200, -1}, {0, 0, 0x0400, 1}, {80, 80, 0x0400, 5}};
    for (auto& c : start) {
        sentMsgs.clear();
        E().SessionState = c.state;
        eval(6, msg(0x4500, {0, 0, 0, 0}));
        EXPECT_EQ(E().SessionState, c.next);
        if (c.reply) {
            const Bytes* r = lastMsg(c.reply);
            ASSERT_NE(r, nullptr) << c.state;
            if (c.code >= 0) {
                EXPECT_EQ(be32(r->data() + 13), (uint32_t)c.code);
            }
        } else {
            EXPECT_TRUE(sentMsgs.empty());
        }
    }

    /* a request result with status 0 and two texts, the second empty: one warning */
    Log_Reset();
    // Four bytes, then the status in four bytes with the high byte first, then the two texts with
    // their terminating zeros. rr[7] is therefore the status's low byte, which is changed below.
    Bytes rr = {0, 0, 0, 0, 0, 0, 0, 0, 'c', 'h', 'e', 'c', 'k', 'e', 'd', 0, 0};
    eval(6, msg(0x5200, rr));
    EXPECT_EQ(E().FERequestState, 4);
    EXPECT_EQ(logCount("checked"), 1);
    rr[7] = 1;
    eval(6, msg(0x5200, rr));
    EXPECT_EQ(E().FERequestState, 5);

    /* DAQ configuration naming another ASAP2 file */
    E().SessionState = 41;
    Bytes cfg = {0, 0, 0, 0};
    for (char ch : std::string("Other.a2l"))
        cfg.push_back((uint8_t)ch);
    // The first zero ends the file name; the counts follow. The name is compared first, and the
    // configuration is refused with code 3 without a state change.
    cfg.insert(cfg.end(), {0, 0, 1, 0, 0});
    sentMsgs.clear();
    eval(6, msg(0x4400, cfg));
    ASSERT_NE(lastMsg(0x0400), nullptr);
    EXPECT_EQ(be32(lastMsg(0x0400)->data() + 13), 3u);
    EXPECT_EQ(E().SessionState, 41);

    /* a message shorter than its fixed fields is taken and changes nothing */
    sentMsgs.clear();
    Log_Reset();
    EXPECT_EQ(eval(6, msg(0x4400, {0, 0})), 0);
    EXPECT_TRUE(sentMsgs.empty());
    EXPECT_EQ(E().SessionState, 41);
    EXPECT_EQ(logCount("Id=0x4400"), 1);
    /* counts that run past the end: refused without reading past it */
    Bytes cut = {0, 0, 0, 0, 'E', '.', 'a', '2', 'l', 0, 0, 5, 0, 0, 0, 0, 1, 0, 0, 3};
    eval(6, msg(0x4400, cut));
    EXPECT_EQ(E().SessionState, 41);
    EXPECT_EQ(be32(lastMsg(0x0400)->data() + 13), 8u);
}

TEST_F(XCPSession, FrontEndConfigurationProgramsTheLists)
{
    connect();
    readProperties();
    Bytes cfg = {0, 0, 0, 0, 'E', '.', 'a', '2', 'l', 0, 0, 1, 0, 0};
    /* list 0, prescaler 1, event 0, one ODT of Counter and Ramp */
    cfg.insert(cfg.end(), {0, 0, 1, 0, 0, 1, 2});
    // Address 0x1000 with the high byte first, address extension 0, size 2; the last byte is the
    // measurement's index, 0 for Counter. The second entry is Ramp, 8 bytes at 0x1010 with index
    // 1.
    Bytes en1 = {0, 0, 0x10, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes en2 = {0, 0, 0x10, 0x10, 0, 8, 0, 0, 0, 0, 0, 0, 0, 1};
    cfg.insert(cfg.end(), en1.begin(), en1.end());
    cfg.insert(cfg.end(), en2.begin(), en2.end());
    eval(6, msg(0x4400, cfg));
    EXPECT_EQ(E().SessionState, 48);
    ASSERT_TRUE(runTo(64));
    EXPECT_EQ(count(WRITE_DAQ), 2);
    // 4 bytes of time stamp, 2 of Counter and 8 of Ramp.
    EXPECT_EQ(xcpm::lists(E()).L[0].BufSize, 14u);
}

TEST_F(XCPSession, OnlyFrontEndCommandsForwardTheirResponses)
{
    connect();
    readProperties();
    EXPECT_EQ(lastMsg(0x1100), nullptr) << "the session's and the set-up's commands are not forwarded";
    Override[0xF4] = {0xFF, 0x2A, 0x00};
    // After four bytes for the ECU comes the raw command: a read of 2 bytes at 0x1000, its address
    // with the low byte first as the ECU expects it. The channel can be 2 here because no earlier
    // message has fixed another.
    eval(2, msg(0x1200, {0, 0, 0, 0, 0xF4, 2, 0, 0, 0x00, 0x10, 0, 0}));
    // The first cycle brings the answer, the second receives and forwards it.
    cycle();
    cycle();
    const Bytes* r = lastMsg(0x1100);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(be32(r->data() + 13), 0xF4u);
    // The ECU's response begins at 21, behind the channel, tag and id (9 bytes) and three 32-bit
    // values; it is passed on unchanged with its leading 0xFF.
    EXPECT_EQ(Bytes(r->begin() + 21, r->end()), (Bytes{0xFF, 0x2A, 0x00}));
    EXPECT_EQ(E().SessionState, 41) << "a raw command does not move the session";
}

TEST_F(XCPSession, EcuInfoLimitsTheEvents)
{
    /* with 10 lists at most (12800 - 157) / 8 = 1580 events fit; fewer are all sent */
    tXCPProtocol* p = E().Prot;
    // Replaced with a table of known size, since the number of lists decides how much room is left
    // for events.
    free(p->DaqLists);
    p->DaqLists = static_cast<tXCPDaqList*>(calloc(10, sizeof(tXCPDaqList)));
    p->nDaqLists = 10;
    struct { int events, sent, warnings; } cases[] = {{1000, 1000, 0}, {2000, 1580, 1}, {1580, 1580, 1}};
    for (auto& c : cases) {
        Log_Reset();
        // Cleared for each case because the warning is given once. The message is then sent twice,
        // and the count of 1 shows that the second send stays quiet. At exactly 1580 events all
        // are sent and the warning comes nonetheless.
        E().EventLimitWarned = 0;
        free(p->Events);
        p->Events = static_cast<tXCPEvent*>(calloc((size_t)c.events, sizeof(tXCPEvent)));
        p->nEvents = c.events;
        for (int k = 0; k < 2; k++)
            XCP_GUI_SendECUInfo(0);
        const Bytes* m = lastMsg(0x4300);
        ASSERT_NE(m, nullptr);
        // The event count stands behind 27 bytes and the list records of 13 bytes each; the extra
        // 1 is the channel byte. Each event then adds 8 bytes to the size.
        EXPECT_EQ(be32(m->data() + 1 + 27 + 13 * 10), (uint32_t)c.sent);
        EXPECT_EQ(m->size(), 1u + 31 + 13 * 10 + 8 * (size_t)c.sent);
        EXPECT_EQ(logCount("Events with Event Channel Number >= 1580 not available"), c.warnings) << c.events;
    }
}

/* The same sequences against the python3 slave over UDP and TCP, in real time. */
/* Save control "dstore": the measurement goes into a channel of the data storage's result file. */
struct DStoreRun {
    tDStoreFile* F = nullptr;
    // Output directory as it was before the test; the destructor puts it back because SimCore is
    // shared by all tests of the program.
    std::string  SavedOut;
    explicit DStoreRun(const std::string& dir)
    {
        SavedOut = SimCore.Dir.Output;
        snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "%s", dir.c_str());
        snprintf(SimCore.TestRun.ResultName, sizeof SimCore.TestRun.ResultName, "XCPRes");
        DStore_Init();
        DStore_ResetResultFiles();
        F = DStoreCreate();
        DStoreSetFormat(F, "mdf");
        DStoreSetPath(F, "xcpds");
        // Makes the file known to the XCP storage, which takes the result file from here. With
        // nullptr in this place preparing fails, see DStoreControlWithoutAResultFileCannotPrepare.
        SimCore.DStore.File = F;
    }
    ~DStoreRun()
    {
        // Taken out of SimCore before the data storage is cleaned up, so that no pointer to a
        // released file remains there.
        SimCore.DStore.File = nullptr;
        DStore_Cleanup();
        snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "%s", SavedOut.c_str());
    }
    // Gives the path when there is exactly one result file and an empty string otherwise. Room for
    // two names is needed to notice a second file.
    std::string result()
    {
        const char* names[2];
        return DStore_GetResultFiles(names, 2) == 1 ? names[0] : "";
    }
};

// The pointer leads into the group and holds as long as the group does; a missing channel gives
// nullptr.
const mdfwalk::Channel* chanOf(const mdfwalk::Group& g, const std::string& name)
{
    for (auto& c : g.Channels)
        if (c.Name == name)
            return &c;
    return nullptr;
}


TEST_F(XCPSession, DStoreControlBlockModeAddsTheMeasurementsOfTheRange)
{
    DStoreRun ds(Dir);
    tXCPStorageSettings& s = *E().Storage;
    s.SaveMode = 2;
    s.SaveCtrl = 2;
    s.BlockMode = 1;
    // Start of the block. Offsets in a record count from DAQ_MinAddr - 4, because the 4-byte stamp
    // stands in front of the data.
    s.DAQ_MinAddr = 0x1000;
    /* one entry over Counter, Setpoint and Ramp (0x1000..0x1018); Flags at 0x1020 lies outside */
    lists("nDAQLists = 1 1 0\nDAQList.0 = 1 0 1 28\nDAQList.0.ODT.0 = 1 0 1\nDAQList.0.ODT.0.Entries:\n\t0x1000 0 24\n"
          "DAQList.0.ODT.0.Vars:\n\t0x1000 0 2 0 0\n");
    // Declares the channel in the data storage, so it has to happen before DStoreStart.
    ASSERT_EQ(XCP_StoragePrepare(0), 0);
    auto& l = xcpm::lists(E()).L.at(0);
    EXPECT_GE(l.Channel, 0);
    EXPECT_EQ(l.RecSize, 36u) << "Ramp ends at 0x1010 - (0x1000 - 4) + 8, then the 8 bytes of the time axis";
    ASSERT_EQ(DStoreStart(ds.F, DSM_SaveAll, 0), 0);
    {
        /* the ECU list names the data storage's result file */
        tDStoreStatus st{};
        ASSERT_EQ(DStoreGetStatus(ds.F, &st), 0);
        ASSERT_NE(st.FName[0], 0);
        XCPMod.ConfigSource = 2;
        XCP_GUI_SendECUList();
        const Bytes* m = lastMsg(0x0101);
        ASSERT_NE(m, nullptr);
        const std::string body(m->begin(), m->end());
        // The zeros are part of the search text: they show that the file name is a field of its
        // own directly after the storage text.
        EXPECT_NE(body.find(std::string("zip ctrl=dstore") + '\0' + st.FName + '\0'), std::string::npos);
    }
    /* one sample as the DTOs leave it: timestamp, then the block from DAQ_MinAddr */
    ASSERT_GE(l.Buf.size(), 28u);
    // Each byte holds its own index, so a byte found in the file tells where in the block it came
    // from. Record byte 27 is the last one of Ramp.
    for (size_t i = 0; i < 28; i++)
        l.Buf[i] = (uint8_t)i;
    l.Fill = 28;
    E().SessionState = 83;   /* stopping: the last sample goes out, the storage closes */
    XCP_DTO_Process(0);
    EXPECT_EQ(E().SessionState, 64);
    /* freeing the ECU leaves the data storage's file alone */
    XCP_ECU_Free(0);
    EXPECT_NE(DStoreGetInfo(ds.F), nullptr);
    // The test runs the writer itself, so the sample gets to the file before the storage is
    // stopped.
    DStore_WriterPass();
    ASSERT_EQ(DStoreStop(ds.F, 0), 0);
    mdfwalk::File f = mdfwalk::walkFile(ds.result());
    ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
    ASSERT_EQ(f.Groups.size(), 1u);
    const mdfwalk::Group& g = f.Groups[0];
    EXPECT_TRUE(g.Zipped) << "save mode zip";
    EXPECT_EQ(g.DataBytes, 36u);
    EXPECT_EQ(g.Cycles, 1u);
    // The time axis, the raw time stamp and the three measurements.
    ASSERT_EQ(g.Channels.size(), 5u);
    const mdfwalk::Channel* cnt = chanOf(g, "Counter");
    const mdfwalk::Channel* sp = chanOf(g, "Setpoint");
    const mdfwalk::Channel* ramp = chanOf(g, "Ramp");
    ASSERT_TRUE(cnt && sp && ramp);
    // Address minus 0xFFC: Counter 0x1000 gives 4, Setpoint 0x1008 gives 12, Ramp 0x1010 gives 20.
    EXPECT_EQ(cnt->ByteOffset, 4u);
    EXPECT_EQ(sp->ByteOffset, 12u);
    EXPECT_EQ(ramp->ByteOffset, 20u);
    EXPECT_EQ(chanOf(g, "Flags"), nullptr);
    ASSERT_EQ(g.Records.size(), 36u);
    EXPECT_EQ(g.Records[27], 27);
}

/* A measurement that runs on into the next test run: the data storage forgot the last run's
 * channels at its end, so the lists measure into fresh channels of the new run's file. */
TEST_F(XCPSession, DStoreControlMeasurementRunsOnIntoTheNextTestRun)
{
    DStoreRun ds(Dir);
    tXCPStorageSettings& s = *E().Storage;
    s.SaveMode = 1;
    s.SaveCtrl = 2;
    lists(kOneList);
    EXPECT_EQ(xcpm::dstoreNextRun(E()), 0) << "nothing measured yet: nothing to renew";
    ASSERT_EQ(XCP_StoragePrepare(0), 0);
    auto& l = xcpm::lists(E()).L.at(0);
    /* the first run ends while the measurement runs on */
    ASSERT_EQ(DStoreStart(ds.F, DSM_SaveAll, 0), 0);
    DStore_WriterPass();
    ASSERT_EQ(DStoreStop(ds.F, 0), 0);

    // From here the next run is set up in the order the data storage needs: result files reset,
    // new name, format and path, fresh channels through dstoreNextRun, and the start last, since
    // channels have to exist by then.
    DStore_ResetResultFiles();
    snprintf(SimCore.TestRun.ResultName, sizeof SimCore.TestRun.ResultName, "XCPRes2");
    DStoreSetFormat(ds.F, "mdf");   /* the next run's storage set-up */
    DStoreSetPath(ds.F, "xcpds2");
    ASSERT_EQ(xcpm::dstoreNextRun(E()), 0);
    ASSERT_EQ(DStoreStart(ds.F, DSM_SaveAll, 0), 0);
    // A pattern that no sample of the first run had. A full Fill marks the sample as complete.
    std::fill(l.Buf.begin(), l.Buf.end(), 2);
    l.Fill = (uint32_t)l.Buf.size();
    E().SessionState = 83;   /* stopping: the last sample goes out */
    XCP_DTO_Process(0);
    DStore_WriterPass();
    ASSERT_EQ(DStoreStop(ds.F, 0), 0);
    const std::string res = ds.result();
    mdfwalk::File f = mdfwalk::walkFile(res);
    ASSERT_TRUE(f.Errors.empty()) << res << ": " << f.Errors[0];
    ASSERT_EQ(f.Groups.size(), 1u) << "one channel in the new run's file";
    const mdfwalk::Group& g = f.Groups[0];
    EXPECT_EQ(g.Cycles, 1u);
    ASSERT_GE(g.Records.size(), 8u);
    // Byte 4 is the first one behind the raw stamp.
    EXPECT_EQ(g.Records[4], 2) << "the second run's sample";
    ASSERT_NE(chanOf(g, "Counter"), nullptr);
}

/* A block-mode configuration in save control "dstore": the ASAP2 measurements of each entry's
 * range go to the storage settings' measurement list, placed from DAQ_MinAddr - 4. */
TEST_F(XCPSession, BlockConfigurationListsTheRangesMeasurementsForTheDataStorage)
{
    DStoreRun ds(Dir);
    connect();
    readProperties();
    tXCPStorageSettings& s = *E().Storage;
    s.DAQ_MinAddr = 0x1000;
    // Builds a message 0x4402. It differs from 0x4400 in that the list record carries its data
    // size in four bytes and the ODT has its entries and its variables in separate tables.
    auto blockCfg = [] {
        Bytes cfg = {0, 0, 0, 0, 'E', '.', 'a', '2', 'l', 0, 0, 1, 0, 0};
        /* list 0, prescaler 1, event 0, one ODT, 28 data bytes; the ODT: one entry, one variable */
        cfg.insert(cfg.end(), {0, 0, 1, 0, 0, 1, 0, 0, 0, 28});
        cfg.insert(cfg.end(), {1, 0, 0, 0, 0, 0, 0, 0, 1});
        // The length takes four bytes here, since a block can be longer than one ODT entry. 24
        // bytes from 0x1000 end before 0x1018, which takes in the whole of Ramp and stops short of
        // Flags.
        Bytes en = {0, 0, 0x10, 0, 0, 0, 0, 0, 24};   /* 0x1000..0x1018: Counter, Setpoint, Ramp */
        Bytes var = {0, 0, 0x10, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
        cfg.insert(cfg.end(), en.begin(), en.end());
        cfg.insert(cfg.end(), var.begin(), var.end());
        return cfg;
    };
    struct Case {
        int saveMode, saveCtrl;
        size_t nMeas;
    };
    // The measurement list is built when something is saved and the data storage does the saving.
    // Save mode 0 and save control 0 each leave it empty.
    for (const Case c : {Case{1, 2, 3}, Case{0, 2, 0}, Case{1, 0, 0}}) {
        SCOPED_TRACE(c.saveCtrl);
        s.SaveMode = c.saveMode;
        s.SaveCtrl = c.saveCtrl;
        // An accepted configuration moves the session on, so each case starts again from the state
        // that accepts one.
        E().SessionState = 41;
        eval(6, msg(0x4402, blockCfg()));
        ASSERT_EQ((size_t)s.nMeas, c.nMeas);
        std::set<std::string> names;
        for (int i = 0; i < s.nMeas; i++) {
            const tDStoreMeasItem& it = static_cast<const tDStoreMeasItem*>(s.MeasList)[i];
            names.insert(it.Meas->Name);
            // The upper 32 bits hold the base address, 0x1000 - 4 = 0xFFC, from which the record
            // offsets are counted.
            EXPECT_EQ(it.KindBase >> 32, 0xFFCu);
        }
        if (c.nMeas) {
            EXPECT_EQ(names, (std::set<std::string>{"Counter", "Ramp", "Setpoint"})) << "Flags lies outside";
        }
        XCP_DAQListFree(0);
        // Under this save control the handle is the ECU's ASAP2 project, which TearDown releases,
        // so it is just forgotten here.
        s.Handle = nullptr;
    }
    /* a configuration that is not block mode leaves no list behind */
    s.SaveMode = 1;
    s.SaveCtrl = 2;
    E().SessionState = 41;
    eval(6, msg(0x4402, blockCfg()));
    ASSERT_EQ(s.nMeas, 3);
    XCP_DAQListFree(0);
    E().SessionState = 41;
    Bytes cfg = {0, 0, 0, 0, 'E', '.', 'a', '2', 'l', 0, 0, 1, 0, 0};
    cfg.insert(cfg.end(), {0, 0, 1, 0, 0, 1, 1});
    Bytes en1 = {0, 0, 0x10, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    cfg.insert(cfg.end(), en1.begin(), en1.end());
    eval(6, msg(0x4400, cfg));
    EXPECT_EQ(s.nMeas, 0);
    EXPECT_EQ(s.MeasList, nullptr);
}

TEST_F(XCPSession, DStoreControlWithoutAResultFileCannotPrepare)
{
    SimCore.DStore.File = nullptr;
    E().Storage->SaveMode = 1;
    E().Storage->SaveCtrl = 2;
    lists(kOneList);
    // Code 12 reports the missing result file at the preparation, before any measurement starts.
    EXPECT_EQ(XCP_StoragePrepare(0), 12);
}

// The fixture again, but with a python slave in its own process as the ECU. The parameter, "udp"
// or "tcp", selects the transport.
class XCPSessionEth : public XCPSession, public ::testing::WithParamInterface<const char*> {
protected:
    std::string LogPath;
    std::unique_ptr<PyPeer> Slave;

    // Starts a slave with the given options and swaps the loopback protocol for an Ethernet one.
    // It can be called again within a test: the previous protocol is deleted each time and the new
    // slave takes the old one's place.
    void start(std::vector<std::string> opts)
    {
        LogPath = Dir + "/slave.log";
        opts.insert(opts.end(), {"--log", LogPath});
        if (std::string(GetParam()) == "tcp")
            opts.push_back("--tcp");
        Slave = std::make_unique<PyPeer>("../tools/xcp_slave.py", opts);
        ASSERT_GT(Slave->Port, 0);
        /* the loopback protocol goes before its transport leaves the registry */
        XCPProt_Delete(E().Prot);
        E().Prot = nullptr;
        unsetenv("NO_XCPoe");
        ASSERT_EQ(XCPTL_Init(), 0);
        E().Prot = XCPProt_New(XCP_TL_ETH);
        ASSERT_NE(E().Prot, nullptr);
        // The loopback went with its protocol. The null also switches cycle() from answering to
        // waiting.
        Lb = nullptr;
        tInfo* inf = infoFromText(std::string("ECU.0.TransportLayer.Ethernet.Preferred = ") + GetParam() +
                                  "\nECU.0.TransportLayer.Ethernet.IP = 127.0.0.1\nECU.0.TransportLayer.Ethernet.Port = " +
                                  std::to_string(Slave->Port) + "\n");
        // A writable buffer of the full key size, not a literal, since the parameter is not const.
        char prefix[XCP_KEY_PREFIX_SIZE] = "ECU.0.";
        ASSERT_EQ(XCPProt_Configure(E().Prot, inf, prefix, "Ethernet", nullptr), 0);
        InfoDestroy(inf);
        // The new protocol starts without the settings SetUp gave the first one, so they are
        // repeated.
        memset(E().Prot->CmdSupported, 1, sizeof E().Prot->CmdSupported);
        E().Prot->DaqOptions = 0;
        /* the python peer may answer late on a loaded machine: command time-outs of 0.5 s
         * instead of the protocol's 25 ms keep a slow answer from ending the session */
        for (int i = 1; i <= 5; i++)
            E().Prot->T[i] = 500;
        // Opens the transport; the XCP CONNECT follows separately through connect().
        ASSERT_EQ(XCPProt_Connect(E().Prot), 0);
    }
    void TearDown() override
    {
        // The slave goes first, then the base class releases the protocol and the ECU.
        Slave.reset();
        XCPSession::TearDown();
    }
    // Reads the whole log anew on each call, one command name per line, so the result is a
    // snapshot of what the slave has written so far.
    std::vector<std::string> slaveLog()
    {
        std::vector<std::string> v;
        std::ifstream f(LogPath);
        for (std::string l; std::getline(f, l);)
            v.push_back(l);
        return v;
    }
    // Counts over the slave's whole life. Unlike count() it cannot be reset between two sequences.
    int logged(const std::string& name)
    {
        int n = 0;
        for (auto& l : slaveLog())
            n += l == name;
        return n;
    }
    /* One session against a fresh slave per save mode, and in save control "dstore": its file
     * and the slave's record. The slave counts its 4-byte time stamps in nanoseconds from half a
     * second before they wrap at the acquisition's start, as an ECU that counts in 1 ns wraps every 4.295 s: the time axis
     * must run on across the wrap. */
    void storeAndReadBack(const char* reader)
    {
        tXCPECU& e = XCPMod.ECU[0];
        const std::string mdfCheck = std::string(KS_TEST_DATA_DIR) + "/../mdf4_check.py";
        // 2^32 - 500000000 = 3794967296. The stamp thus wraps 0.5 s into the run, well inside the
        // 1.2 s measured below.
        const std::string nsFrom = std::to_string((1ull << 32) - 500000000ull);
        struct Case {
            int mode, ctrl;
        };
        for (const Case c : {Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{1, 2}}) {
            const std::string tag = std::to_string(c.mode) + (c.ctrl == 2 ? "dstore" : "");
            SCOPED_TRACE("SaveMode " + tag);
            const std::string dumpPath = Dir + "/sent" + tag + ".txt";
            std::unique_ptr<DStoreRun> ds;
            start({"--dump", dumpPath, "--ns-from", nsFrom});
            connect();
            readProperties();
            lists(kOneList);
            e.Storage->SaveMode = c.mode;
            e.Storage->SaveCtrl = c.ctrl;
            if (c.ctrl == 2) {
                // Created after the lists are read and before XCP_StoragePrepare, which looks for
                // the result file. DSFile is left null for the preparation to fill in.
                ds = std::make_unique<DStoreRun>(Dir);
                e.Storage->DSFile = nullptr;
            } else {
                e.Storage->Handle = XCPStore_New(("xcprun" + tag + ".dat").c_str(), e.ASAP2, -1);
                ASSERT_NE(e.Storage->Handle, nullptr);
            }
            ASSERT_EQ(XCP_StoragePrepare(0), 0);
            if (ds) {
                ASSERT_EQ(DStoreStart(ds->F, DSM_SaveAll, 0), 0);
            }
            e.SessionState = 48;
            ASSERT_TRUE(runTo(64));
            e.SessionState = 65;
            ASSERT_TRUE(runTo(80));
            double t0 = SysGetTime();
            // At one event per 10 ms this gives about 120 samples, some before and some after the
            // wrap.
            while (SysGetTime() - t0 < 1.2) {
                cycle();
                if (ds)
                    DStore_WriterPass();
            }
            e.SessionState = 81;
            ASSERT_TRUE(runTo(64)) << "stopped, the storage closed";
            std::string path;
            if (ds) {
                DStore_WriterPass();
                ASSERT_EQ(DStoreStop(ds->F, 0), 0);
                path = ds->result();
                // The lists go and the borrowed handle is cleared while the data storage still
                // exists; ds ends with this turn of the loop. The save control is reset as well.
                XCP_DAQListFree(0);
                e.Storage->Handle = nullptr;
                e.Storage->DSFile = nullptr;
                e.Storage->SaveCtrl = 0;
            } else {
                // The store writes in the background. It is waited for before the path is taken
                // and again after the deletion, so that the file is complete when the checker
                // opens it.
                XCPStore_WaitIdle(5.0);
                path = XCPStore_GetPath(static_cast<tXCPStore*>(e.Storage->Handle));
                XCPStore_Delete(static_cast<tXCPStore*>(e.Storage->Handle));
                XCPStore_WaitIdle(5.0);
                e.Storage->Handle = nullptr;
            }
            char cmd[4096];
            // The checker's error output is merged into its normal output, so a failed expectation
            // can show all of it.
            snprintf(cmd, sizeof cmd, "python3 '%s' --reader %s '%s' '%s' --period 0.01 --unit 1e-9 2>&1",
                     mdfCheck.c_str(), reader, path.c_str(), dumpPath.c_str());
            std::string out;
            FILE* p = popen(cmd, "r");
            ASSERT_NE(p, nullptr);
            char line[512];
            while (fgets(line, sizeof line, p))
                out += line;
            const int st = pclose(p);
            // An exit status exists only if the process ended by itself; one killed by a signal
            // gives -1 and fails the check.
            const int rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            // 77 is the checker's way of saying that it cannot run here. The skip leaves this
            // helper, and with it the remaining cases, but the caller still restores its project
            // directory.
            if (rc == 77)
                GTEST_SKIP() << out;
            EXPECT_EQ(rc, 0) << out;
            // The leading blank keeps a count such as "10 wraps" from matching.
            EXPECT_EQ(out.find(" 0 wraps"), std::string::npos) << "the run crosses the stamp's wrap: " << out;
            std::printf("SaveMode %s: %s", tag.c_str(), out.c_str());
        }
    }
};

TEST_P(XCPSessionEth, DynamicDAQSequenceAndMeasurement)
{
    start({});
    connect();
    readProperties();
    lists(kOneList);
    E().SessionState = 48;
    ASSERT_TRUE(runTo(64)) << E().SessionState;
    E().SessionState = 65;
    ASSERT_TRUE(runTo(80));
    std::vector<std::string> want = {"ALLOC_DAQ", "ALLOC_ODT", "ALLOC_ODT_ENTRY", "SET_DAQ_PTR", "WRITE_DAQ",
                                     "WRITE_DAQ", "SET_DAQ_LIST_MODE", "START_STOP_DAQ_LIST", "START_STOP_SYNCH"};
    std::vector<std::string> got = slaveLog();
    // The log also holds the connection and the property reading, so the comparison starts at the
    // first ALLOC_DAQ and runs to the last command logged.
    auto first = std::find(got.begin(), got.end(), "ALLOC_DAQ");
    ASSERT_NE(first, got.end());
    EXPECT_EQ(std::vector<std::string>(first, got.end()), want);
    /* the counter rises by one per 10 ms event */
    for (int i = 0; i < 300; i++)
        cycle();
    auto* cnt = static_cast<uint16_t*>(DDictFind("XCP.DemoECU.Engine.Counter")->Addr);
    uint16_t c0 = *cnt;
    double   t0 = SysGetTime();
    while (SysGetTime() - t0 < 0.5)
        cycle();
    // The cast to 16 bits keeps the difference right across the counter's wrap: from 65530 to 10
    // gives 16. Half a second at 10 ms per event is about 50, and the limits leave 20 either way
    // for a busy machine.
    int rise = (uint16_t)(*cnt - c0);
    EXPECT_GT(rise, 30);
    EXPECT_LT(rise, 70);
    EXPECT_EQ(E().SessionState, 80);
    EXPECT_GT(E().TimeLastDTO, 0);
}

TEST_P(XCPSessionEth, UnknownProcessorInfoAndEntrySizeOne)
{
    start({"--unknown-procinfo", "--entry-size-1"});
    connect();
    readProperties();
    E().SessionState = 32;
    ASSERT_TRUE(runTo(41));
    EXPECT_EQ(logged("GET_DAQ_PROCESSOR_INFO"), 1);
    // Asked once in readProperties() and once in the second round. The processor info was refused
    // the first time and is not asked again.
    EXPECT_EQ(logged("GET_DAQ_RESOLUTION_INFO"), 2);
    /* the second entry fails its check (6 of 8 bytes) and is not written */
    lists("nDAQLists = 1 1 0\nDAQList.0 = 1 0 1 8\nDAQList.0.ODT.0 = 2 0\n"
          "DAQList.0.ODT.0.Entries:\n\t0x1010 0 8 0 1\n\t0x1010 0 6 0 1\n");
    E().SessionState = 48;
    ASSERT_TRUE(runTo(64)) << E().SessionState;
    // All eight writes belong to the first entry, whose 8 bytes are split one by one.
    EXPECT_EQ(logged("WRITE_DAQ"), 8);
}

TEST_P(XCPSessionEth, SilentSlaveAbortsAfterOneSecond)
{
    start({"--silent-after", "30"});
    connect();
    readProperties();
    lists(kOneList);
    E().SessionState = 48;
    ASSERT_TRUE(runTo(64));
    E().SessionState = 65;
    ASSERT_TRUE(runTo(80));
    /* on a busy machine the slave's last data can come before this loop: the time-out then
     * counts from before t0 */
    double t0 = SysGetTime(), last = t0;
    // last is moved on each time TimeLastDTO changes, so the final check measures from the last
    // sample received and not from the start. The 5 s bound ends the loop if the time-out does not
    // come.
    while (E().SessionState == 80 && SysGetTime() - t0 < 5) {
        double before = E().TimeLastDTO;
        cycle();
        if (E().TimeLastDTO != before)
            last = SysGetTime();
    }
    EXPECT_EQ(E().SessionState, 2);
    EXPECT_TRUE(logHas("XCP: DTO Timeout -> Data Acquisition aborted!"));
    EXPECT_NEAR(SysGetTime() - last, 1.0, 0.15);
}

TEST_P(XCPSessionEth, StimulationComesBackInTheMeasurement)
{
    start({"--relative"});
    connect();
    readProperties();
    // The upper two bits of DaqOptions hold the form of the packet id. 1 stands for relative ODT
    // numbers, with the list number in a byte of its own.
    EXPECT_EQ(E().Prot->DaqOptions >> 6, 1);
    /* list 0 measures the Setpoint, list 1 stimulates it from UserOut_01 */
    const char* map[] = {"Engine.Setpoint\tUserOut_01", nullptr};
    ASSERT_EQ(XCP_ReadASAP2Mapping(0, map), 0);
    lists("nDAQLists = 1 2 1\nDAQList.0 = 1 0 1 2\nDAQList.0.ODT.0 = 1 0\nDAQList.0.ODT.0.Entries:\n\t0x1008 0 2 0 2\n"
          "DAQList.1 = 1 0 1 2\nDAQList.1.ODT.0 = 1 0\nDAQList.1.ODT.0.Entries:\n\t0x1008 0 2 0 2\n");
    E().SessionState = 48;
    ASSERT_TRUE(runTo(64)) << E().SessionState;
    E().SessionState = 65;
    ASSERT_TRUE(runTo(80));
    auto* sp = static_cast<double*>(DDictFind("XCP.DemoECU.Engine.Setpoint")->Addr);
    double t0 = SysGetTime();
    int    cyc = 0;
    while (SysGetTime() - t0 < 2 && std::fabs(*sp - 12.5) > 1e-9) {
        // Written again in each turn, because the mapping works both ways: the measuring list puts
        // the Setpoint it received into the same quantity and would replace the value to be sent.
        UserIn = 12.5;
        XCP_STIM_Send(++cyc);
        cycle();
    }
    // On the way out 12.5 becomes raw 125 and on the way back 12.5 again, so the round trip loses
    // nothing to the conversion.
    EXPECT_NEAR(*sp, 12.5, 1e-9);
    EXPECT_EQ(E().SessionState, 80);
}

/* The measurement files of every save mode (plain, zip, zip with transposition) and of save
 * control "dstore" against the slave's own record of what it sent, across a wrap of its time
 * stamp, read back by an MDF 4 reader written from the standard (reader "own") or by asammdf. */
TEST_P(XCPSessionEth, EverySaveModeReadsBackWithATimeAxisAndTheSamplesSent)
{
    // The stores are written below the project directory, which is moved to the test's own for the
    // duration and put back afterwards.
    std::string saved = SimCore.Dir.Project;
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", Dir.c_str());
    storeAndReadBack("own");
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", saved.c_str());
}

TEST_P(XCPSessionEth, EverySaveModeReadsBackInAsammdf)
{
    // A failing import means that this reader is missing, which is a reason to skip and not an
    // error.
    if (std::system("python3 -c 'import asammdf' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "asammdf is not installed";
    std::string saved = SimCore.Dir.Project;
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", Dir.c_str());
    storeAndReadBack("asammdf");
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", saved.c_str());
}

TEST_P(XCPSessionEth, StorageOnWritesOneGroupOfTheSamples)
{
    std::string saved = SimCore.Dir.Project;
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", Dir.c_str());
    start({});
    connect();
    readProperties();
    E().Storage->SaveMode = 1;
    // The store is created before XCP_StoragePrepare, which describes the lists in it.
    E().Storage->Handle = XCPStore_New("xcprun.dat", E().ASAP2, -1);
    ASSERT_NE(E().Storage->Handle, nullptr);
    lists(kOneList);
    ASSERT_EQ(XCP_StoragePrepare(0), 0);
    E().SessionState = 48;
    ASSERT_TRUE(runTo(64));
    E().SessionState = 65;
    ASSERT_TRUE(runTo(80));
    double t0 = SysGetTime();
    while (SysGetTime() - t0 < 1.0)
        cycle();
    E().SessionState = 81;
    ASSERT_TRUE(runTo(64)) << "stopped, the storage closed";
    XCPStore_WaitIdle(5.0);
    std::string path = XCPStore_GetPath(static_cast<tXCPStore*>(E().Storage->Handle));
    mdfwalk::File f = mdfwalk::walkFile(path);
    ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
    ASSERT_EQ(f.Groups.size(), 1u);
    // One second at 10 ms per event. The margin of 12 allows for the time the start and the stop
    // take.
    EXPECT_NEAR((double)f.Groups[0].Cycles, 100, 12);
    EXPECT_EQ(f.Groups[0].DataBytes, 22u) << "raw stamp, 10 bytes of the list, the time axis";
    XCPStore_Delete(static_cast<tXCPStore*>(E().Storage->Handle));
    XCPStore_WaitIdle(5.0);
    E().Storage->Handle = nullptr;
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", saved.c_str());
}


TEST_P(XCPSessionEth, DStoreControlWritesAChannelOfTheResultFile)
{
    DStoreRun ds(Dir);
    start({});
    connect();
    readProperties();
    E().Storage->SaveMode = 1;
    E().Storage->SaveCtrl = 2;
    lists(kOneList);
    ASSERT_EQ(XCP_StoragePrepare(0), 0);
    EXPECT_EQ(E().Storage->DSFile, ds.F) << "the running test run's result file";
    // The handle is the project itself and not a store of its own, so this test has nothing to
    // delete at the end.
    EXPECT_EQ(E().Storage->Handle, E().ASAP2);
    ASSERT_EQ(DStoreStart(ds.F, DSM_SaveAll, 0), 0);
    E().SessionState = 48;
    ASSERT_TRUE(runTo(64));
    E().SessionState = 65;
    ASSERT_TRUE(runTo(80));
    double t0 = SysGetTime();
    while (SysGetTime() - t0 < 1.0) {
        cycle();
        DStore_WriterPass();
    }
    E().SessionState = 81;
    ASSERT_TRUE(runTo(64));
    DStore_WriterPass();
    ASSERT_EQ(DStoreStop(ds.F, 0), 0);
    mdfwalk::File f = mdfwalk::walkFile(ds.result());
    ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
    ASSERT_EQ(f.Groups.size(), 1u);
    const mdfwalk::Group& g = f.Groups[0];
    EXPECT_NEAR((double)g.Cycles, 100, 12);
    EXPECT_EQ(g.DataBytes, 22u);
    EXPECT_EQ(g.SourceType, 1);
    EXPECT_EQ(g.SourceName, "E.a2l");
    ASSERT_EQ(g.Channels.size(), 4u);
    // The order of the channels differs from the order in the record. A record of 22 bytes holds
    // the stamp at 0, Counter at 4, Ramp at 6 and the time axis at 14.
    EXPECT_EQ(g.Channels[0].Name, "DAQ.0.Time") << "the time axis leads";
    EXPECT_EQ(g.Channels[0].Type, 2);
    EXPECT_EQ(g.Channels[0].ByteOffset, 14u) << "after the list's bytes";
    EXPECT_EQ(g.Channels[1].Name, "DAQ.0.Timestamp");
    EXPECT_EQ(g.Channels[1].ByteOffset, 0u) << "the raw stamp begins the record";
    const mdfwalk::Channel* cnt = chanOf(g, "Counter");
    const mdfwalk::Channel* ramp = chanOf(g, "Ramp");
    ASSERT_TRUE(cnt && ramp);
    EXPECT_EQ(cnt->ByteOffset, 4u);
    EXPECT_EQ(ramp->ByteOffset, 6u);
    /* the Counter rises by one per event in the stored records */
    ASSERT_GE(g.Records.size(), 22u * 3);
    // Puts the Counter of record r together from bytes 4 and 5, low byte first; the shift binds
    // tighter than the or.
    auto counterAt = [&](size_t r) { return (int)(g.Records[r * 22 + 4] | g.Records[r * 22 + 5] << 8); };
    // The mask keeps the difference at 1 even when the Counter wraps from 65535 to 0 between the
    // two records.
    EXPECT_EQ((counterAt(2) - counterAt(1)) & 0xFFFF, 1);
}

// Each TEST_P above runs once per transport, with the name handed to start() through GetParam().
INSTANTIATE_TEST_SUITE_P(Transports, XCPSessionEth, ::testing::Values("udp", "tcp"));

} // namespace
