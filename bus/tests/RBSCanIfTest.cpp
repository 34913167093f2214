/* The rest bus's CAN interface layer: slot binding, description settings, sending with its
 * trace, receiving by identifier and format, the hook registry, gateway routing, and frames
 * travelling between two simulations over the virtual test bus. */
#include "bus/can/RBSCanIf.h"
#include "bus/testing/CANLoopback.h"
#include "bus/tests/rbsTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace rbstest;

namespace {

// Builds simulations from parameter and description text held in memory, puts recording functions
// in place of some slots' send and receive functions, and checks return values, the simulation's
// tables and the captured log. Layer owns one simulation with its two texts, Receive adds three
// slots and three receive frames to it, and OverTheBus joins two simulations through a loopback
// module. Trace switches, hook registry and interface table are shared by the whole process, so
// they have to be reset between tests. EnvScope does this for the trace: it sets CAN_RBS first and
// then calls CAN_If_Init, which reads it.
struct EnvScope {
    EnvScope(const char* v)
    {
        if (v)
            setenv("CAN_RBS", v, 1);
        else
            unsetenv("CAN_RBS");
        // CAN_If_Init also empties the hook registry, so a test that needs registered hooks must
        // register them after this.
        CAN_If_Init();
    }
    ~EnvScope()
    {
        // Unset before the second CAN_If_Init, so that later tests start with all trace switches
        // off.
        unsetenv("CAN_RBS");
        CAN_If_Init();
    }
};


std::vector<std::string> sentLog;

// Logs "slot/channel id length", with the identifier in decimal. The length is in bits 2 to 5 of
// flags: 1 | (8 << 2) is 33 and logs 8. Bit 0, the extended format, does not appear in the text.
int recordSend(int slot, int channel, tCANMsg* m)
{
    sentLog.push_back(std::to_string(slot) + "/" + std::to_string(channel) + " " + std::to_string(m->id) + " " +
                      std::to_string((m->flags >> 2) & 15));
    return 0;
}

// Serves as a second function address, distinct from recordSend. The tests register both as hooks
// but only compare the pointers; their signatures are not those of a hook, so they must not be
// called as one.
int failSend(int, int, tCANMsg*)
{
    return -2;
}

// Logs the identifier and the flags word unmasked, so the extended bit, which CAN FD messages
// carry in the identifier, shows in the expected text.
int recordSendFD(int slot, int channel, tCANFDMsg* m)
{
    sentLog.push_back("FD " + std::to_string(slot) + "/" + std::to_string(channel) + " " + std::to_string(m->id) + " " +
                      std::to_string(m->flags));
    return 0;
}

} // namespace

/* A CAN simulation configured from parameter text and description text. */
struct Layer : ::testing::Test {
    LogCapture log;
    tInfo*     par = nullptr;
    tInfo*     desc = nullptr;
    tRBS*      rbs = nullptr;
    void TearDown() override
    {
        // The simulation was built with desc, so it goes before the texts do.
        freeSim(rbs);
        InfoDestroy(par);
        InfoDestroy(desc);
        CANIf_Cleanup();
    }
    // Returns the result of CAN_If_Config for the caller to check. Call it once per test: a second
    // call would overwrite the three pointers that TearDown releases.
    int config(const std::string& p, const std::string& d, int kind = RBS_BUS_CAN, uint32_t flags = 0)
    {
        par = infoFromText(p);
        desc = infoFromText(d);
        rbs = newSim(kind, flags, desc);
        // Set before the configuration, so that the transmit frames it creates start out filled
        // with 0x5A. The trace tests look for these bytes.
        rbs->initTxDataValue = 0x5A;
        return CAN_If_Config(rbs, par, "RBS.0");
    }
};


TEST(CANLayerTrace, SwitchesFromTheEnvironment)
{
    // T and R choose the direction but take effect only together with l, so "TR" switches nothing
    // on.
    struct { const char* env; int on, tx, rx; } rows[] = {
        {nullptr, 0, 0, 0}, {"lT", 1, 1, 0}, {"TR", 0, 0, 0}, {"lTR", 1, 1, 1}, {"lR", 1, 0, 1}};
    for (auto& r : rows) {
        EnvScope e(r.env);
        SCOPED_TRACE(r.env ? r.env : "unset");
        EXPECT_EQ(CAN_If_TraceOn, r.on);
        EXPECT_EQ(CAN_If_TraceTx, r.tx);
        EXPECT_EQ(CAN_If_TraceRx, r.rx);
    }
}

TEST(CANLayerHooks, RegistryFindsReplacesAndFills)
{
    CAN_If_Init();
    auto f1 = reinterpret_cast<tRBSFunc>(&recordSend);
    auto f2 = reinterpret_cast<tRBSFunc>(&failSend);
    EXPECT_EQ(RBS_HookFuncCAN_Find(nullptr, 1), nullptr);
    EXPECT_EQ(RBS_HookFuncCAN_Register("H", 1, f1), 0);
    EXPECT_EQ(RBS_HookFuncCAN_Register("H", 2, f2), 0);
    EXPECT_EQ(RBS_HookFuncCAN_Find("H", 1), f1);
    // A null name matches by hook kind alone, while a given name must match as well.
    EXPECT_EQ(RBS_HookFuncCAN_Find(nullptr, 2), f2);
    // The same name and kind again replaces the function and takes no new entry.
    EXPECT_EQ(RBS_HookFuncCAN_Register("H", 1, f2), 0);
    EXPECT_EQ(RBS_HookFuncCAN_Find("H", 1), f2);
    // H is in the table twice, once for each kind, so starting at 2 fills it exactly. Had the
    // replacement above used an entry, the last registration in this loop would already fail.
    for (int i = 2; i < RBS_FUNCREG_SIZE; i++)
        ASSERT_EQ(RBS_HookFuncCAN_Register(("X" + std::to_string(i)).c_str(), 1, f1), 0);
    EXPECT_EQ(RBS_HookFuncCAN_Register("Full", 1, f1), -1);
    CAN_If_Init();
    EXPECT_EQ(RBS_HookFuncCAN_Find("H", 1), nullptr);
}

TEST_F(Layer, SlotFormsAndDescriptionSettings)
{
    CAN_If_Init();
    RBS_HookFuncCAN_Register("RxH", RBS_CANHK_Rx, reinterpret_cast<tRBSFunc>(&recordSend));
    // A slot value is name, module, slot number and channel, with an optional fifth word for
    // reserve, which is -1 when left out. Slot 2 has only three words, so slot 3 is not read
    // although its own line is complete.
    ASSERT_EQ(config("RBS.0.CAN_If.0 = X M7 2 1\nRBS.0.CAN_If.1 = Y M0 3 0 9\nRBS.0.CAN_If.2 = Z M0 1\n"
                     "RBS.0.CAN_If.3 = W M0 1 1\n",
                     "Config.CAN_If.0.Prefix = Q\nConfig.CAN_If.1.Prefix = Y\nCAN_If.1.Config.Prefix = PY\n"
                     "CAN_If.1.Config.RxHook = RxH 5\nCAN_If.0.Config.TxHook = Nope\nConfig.Container = msb\n"),
              0);
    /* The three-word value ends the list. */
    ASSERT_EQ(rbs->nCCs, 2);
    const tRBSIfSlot& x = rbs->CCs.can[0];
    EXPECT_STREQ(x.name, "X");
    EXPECT_EQ(x.module, 7);
    EXPECT_EQ(x.slot, 2);
    EXPECT_EQ(x.channel, 1);
    EXPECT_EQ(x.reserve, -1);
    // Module 7 gets the send function that only writes trace lines; the module 0 slot below sends
    // through the interface table.
    EXPECT_EQ(x.send, &CAN_If_TraceSend);
    EXPECT_EQ(x.receive, &CAN_If_DefaultReceive);
    EXPECT_EQ(x.descIndex, 0);   /* no prefix X: its own index */
    const tRBSIfSlot& y = rbs->CCs.can[1];
    EXPECT_EQ(y.reserve, 9);
    EXPECT_EQ(y.send, &CANIf_Send);
    EXPECT_EQ(y.descIndex, 1);
    // The slot keeps the prefix from CAN_If.1.Config.Prefix, not the Y of Config.CAN_If.1.Prefix.
    EXPECT_STREQ(y.prefix, "PY");
    EXPECT_EQ(rbs->cardRxHook.func, reinterpret_cast<tRBSFunc>(&recordSend));
    // The words after the hook's name become its arguments, here the single 5. A name that is not
    // registered leaves the hook empty and logs a line, but the configuration still succeeds.
    EXPECT_EQ(rbs->cardRxHook.bind.nArgs, 1);
    EXPECT_EQ(rbs->cardTxHook.func, nullptr);
    EXPECT_EQ(log.count(1, "RBS 0: Hook function Nope not registered"), 1);
    EXPECT_EQ(rbs->containerMSB, 1u);
    /* No "PDUMode" key: PDU mode. */
    EXPECT_NE(rbs->flags & RBS_F_PDUMode, 0u);
    EXPECT_EQ(rbs->flags & RBS_F_GatewayMode, 0u);
}

// A parameter text without any slot is no error: the result is 0 with an empty slot list.
TEST_F(Layer, NoSlotKeyLeavesTheContainerOrder)
{
    par = infoFromText("x = 1\n");
    desc = infoFromText("Config.Container = MSB\nPDUMode = 0\n");
    rbs = newSim(RBS_BUS_CAN, 0, desc);
    // 7 is neither of the usual 0 and 1, so finding it again shows that the MSB setting in the
    // description was not applied.
    rbs->containerMSB = 7;
    ASSERT_EQ(CAN_If_Config(rbs, par, "RBS.0"), 0);
    EXPECT_EQ(rbs->nCCs, 0);
    EXPECT_EQ(rbs->containerMSB, 7u);
    EXPECT_EQ(rbs->flags & RBS_F_PDUMode, 0u);
}

TEST_F(Layer, OneWordSlotOnCANFDBindsTheFDInterface)
{
    TempProject proj;
    // The interface starts at number 0 and its channels count up from there, so PT_CAN, channel 1,
    // becomes interface 1. A slot given by name alone takes that number, with module 1 and channel
    // 0.
    proj.write("CANIfParameters", "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-CANIfParameters 1\n"
                                  "CAN.M = 0 M9\nCAN.M.Channel.0 = Other\nCAN.M.Channel.1 = PT_CAN\n");
    ASSERT_EQ(CANIf_Param_Get(nullptr, nullptr), 0);
    ASSERT_EQ(config("RBS.0.CAN_If.0 = PT_CAN\nRBS.0.CAN_If.1 = Gone\n", "PDUMode = 0\n", RBS_BUS_CANFD), 0);
    ASSERT_EQ(rbs->nCCs, 2);
    EXPECT_EQ(rbs->CCs.can[0].module, 1);
    EXPECT_EQ(rbs->CCs.can[0].slot, 1);
    EXPECT_EQ(rbs->CCs.can[0].channel, 0);
    EXPECT_EQ(rbs->CCs.can[0].sendFD, &CANIf_SendFD);
    // A CAN FD simulation registers only the FD callback. With both registered, a message could
    // reach the simulation twice.
    EXPECT_EQ(CANIf_Table[1]->callbacksFD.count, 1);
    EXPECT_EQ(CANIf_Table[1]->callbacks.count, 0);
    // A name that is not found keeps its place in the list with slot number -1, so the indices of
    // the slots after it do not move.
    EXPECT_EQ(rbs->CCs.can[1].slot, -1);
    EXPECT_EQ(log.count(1, "CANIf: cannot open interface 'Gone'"), 1);
    EXPECT_EQ(log.count(1, "CANIf_AddCallbackFD: cannot add callback function, CAN Interface -1 does not exist"), 1);
}

TEST_F(Layer, CyclicFramesSpreadOverTheirCycle)
{
    // Needed before config, which turns cycle times into steps: 2000 microseconds at 1 ms per step
    // give a cycle of 2.
    DeltaT = 0.001;
    std::string d = "PDUMode = 0\n";
    for (int j = 0; j < 6; j++)
        d += "TxFrame." + std::to_string(j) + " = F" + std::to_string(j) + " " + std::to_string(0x100 + j) +
             " 0 8 0 0 E\nTxFrame." + std::to_string(j) + ".TxMode = " + (j < 5 ? "Cyclic 2000" : "OnEvent 2000") + "\n";
    ASSERT_EQ(config("RBS.0.CAN_If.0 = X M0 0 0\n", d), 0);
    ASSERT_EQ(rbs->nTxFrames, 6);
    // The five cyclic frames take the offsets 0 and 1 in turn, so about half of them fall on each
    // step. The last frame is OnEvent and stays at 0; if it took part in the turn it would get 1.
    const int want[6] = {0, 1, 0, 1, 0, 0};
    for (int j = 0; j < 6; j++) {
        EXPECT_EQ(rbs->TxFrames[j]->cycleTime, 2);
        EXPECT_EQ(rbs->TxFrames[j]->cycleOffset, want[j]) << j;
    }
}

/* Sending through a module-7 slot (the trace-only send) and the trace lines. */
TEST_F(Layer, TraceOnlyModuleWritesEveryMessageAndCountsItSent)
{
    // With CAN_RBS unset the general trace is off, so the lines found below come from the slot's
    // own send function.
    EnvScope env(nullptr);
    DeltaT = 0.001;
    ASSERT_EQ(config("RBS.0.CAN_If.0 = X M7 2 1\n",
                     "PDUMode = 0\nTxFrame.0 = F 0x123 0 8 0 0 E\nTxFrame.0.TxMode = Cyclic 2000\n"
                     "TxFrame.1 = G 0x124 0 3 0 0 E\n"),
              0);
    tRBSFrame* f = rbs->TxFrames[0];
    tRBSFrame* g = rbs->TxFrames[1];
    EXPECT_EQ(CAN_If_SendFrame(0, rbs, f, &rbs->CCs.can[0]), -1);   /* not pending */
    // Update marks the cyclic frame F as pending. G has no TxMode and is not due by itself.
    ASSERT_EQ(CAN_If_Update(0, rbs), 0);
    EXPECT_EQ(f->pending, 1);
    EXPECT_EQ(g->pending, 0);
    // A call in the wrong pass must leave the frame pending, or the call for pass 2 would have
    // nothing to send.
    EXPECT_EQ(CAN_If_SendFrame(1, rbs, f, &rbs->CCs.can[0]), -1);   /* not its pass */
    EXPECT_EQ(CAN_If_SendFrame(2, rbs, f, &rbs->CCs.can[0]), 0);
    EXPECT_EQ(log.count(0, "Tx[2/1] 0x123 at Time = "), 1);
    EXPECT_EQ(log.count(0, "; Length=8"), 1);
    EXPECT_EQ(log.count(0, "Data: 5a 5a 5a 5a 5a 5a 5a 5a"), 1);
    EXPECT_GT(f->lastSend, 0.0);
    EXPECT_EQ(CAN_If_SendFrame(2, rbs, f, nullptr), -1);
    // The interface table is still empty: a module 7 slot sends without any interface behind it.
    EXPECT_EQ(CANIf_Count, 0);
}

TEST_F(Layer, TransmitTraceOfAClassicSlot)
{
    ASSERT_EQ(config("RBS.0.CAN_If.0 = X M0 0 0\n", "PDUMode = 0\nTxFrame.0 = F 0x123 0 8 0 0 E\n"), 0);
    tRBSFrame* f = rbs->TxFrames[0];
    struct { const char* env; int lines; } rows[] = {{"lT", 1}, {"TR", 0}, {"lR", 0}};
    for (auto& r : rows) {
        EnvScope env(r.env);
        // The log grows over all rows, so each row counts only the lines it adds.
        const int before = log.count(0, "Tx[0/0] 0x123");
        // Set again in each row, because a frame that was sent is no longer pending and the next
        // send would return -1.
        f->pending = 1;
        /* No interface 0 in the table: -2, ignored, the frame counts as sent. */
        EXPECT_EQ(CAN_If_SendFrame(0, rbs, f, &rbs->CCs.can[0]), 0);
        EXPECT_EQ(log.count(0, "Tx[0/0] 0x123") - before, r.lines) << r.env;
    }
    EXPECT_EQ(log.count(0, "Data: 5a 5a 5a 5a 5a 5a 5a 5a"), 1);
}

/* Receiving: frames by identifier and format, lengths cut to the message, hooks, routing. */
struct Receive : Layer {
    // Static because the hook lambda captures nothing and can reach only static data. The values
    // outlive the fixture object, so SetUp resets them for each test.
    static inline int rxCalls = 0;
    static inline int hookResult = 0;
    void SetUp() override
    {
        sentLog.clear();
        rxCalls = 0;
        hookResult = 0;
        // All three frames have identifier 0x123. Std and Fd differ in format, while Dup equals
        // Std in both and shows which of two equal frames is taken. The route leads from slot A to
        // slot C for 0x300 only.
        ASSERT_EQ(config("RBS.0.CAN_If.0 = A M7 0 0\nRBS.0.CAN_If.1 = B M7 1 0\nRBS.0.CAN_If.2 = C M1 2 0\n"
                         "RBS.0.GwRoute:\n\t0x300 0 1 1 A C\n",
                         "GatewayMode = 1\nPDUMode = 0\nFrame.0 = Std 0x123 0 8 0 0 E\nFrame.0.RecvIf = 0\n"
                         "Frame.1 = Fd 0x123 0 64 1 1 E\nFrame.1.RecvIf = 2\nFrame.2 = Dup 0x123 0 8 0 0 E\n"
                         "Frame.2.RecvIf = 1\n"),
                  0);
        // Replaced after config, which installs send functions of its own. Slot C is recorded
        // through sendFD, so its log entries begin with "FD".
        for (int i = 0; i < 2; i++)
            rbs->CCs.can[i].send = recordSend;
        rbs->CCs.can[2].sendFD = recordSendFD;
        // The unary plus turns the lambda into a plain function pointer, which reinterpret_cast
        // needs.
        rbs->RxHook.func = reinterpret_cast<tRBSFunc>(+[](tRBS*, void*, tRBSBinding*) {
            rxCalls++;
            return hookResult;
        });
    }
};

TEST_F(Receive, ClassicAndFDFramesByFormat)
{
    ASSERT_EQ(rbs->nRxFrames, 3);
    tRBSFrame* std0 = rbs->RxFrames[0];
    tRBSFrame* fd = rbs->RxFrames[1];
    tCANMsg m{0x123, 15 << 2, {1, 2, 3, 4, 5, 6, 7, 8}};
    /* A length field of 15 takes the 8 bytes the message holds; the first of two equal frames. */
    EXPECT_EQ(CAN_If_RxCallback(0, 0, &m, &rbs->CCs.can[0]), 0);
    EXPECT_EQ(std0->xferLen, 8);
    EXPECT_EQ(std0->data[7], 8);
    EXPECT_EQ(rxCalls, 1);
    tCANFDMsg fm{};
    fm.id = 0x123;
    // The low bits hold the length code, and 15 means 64 bytes in CAN FD.
    fm.flags = 15 | CANIF_FD_EDL | CANIF_FD_BRS;
    fm.data[63] = 0xEE;
    EXPECT_EQ(CAN_If_RxCallbackFD(2, 0, &fm, &rbs->CCs.can[2]), 0);
    EXPECT_EQ(fd->xferLen, 64);
    EXPECT_EQ(fd->data[63], 0xEE);
    /* Invalid calls: index other than the slot's number, a slot of no simulation, no message. */
    EXPECT_EQ(CAN_If_RxCallback(1, 0, &m, &rbs->CCs.can[0]), -1);
    // This slot points to the simulation and its number 0 fits the index, so the call is refused
    // only because the slot is not an element of CCs.
    tRBSIfSlot stray{};
    stray.sim = rbs;
    EXPECT_EQ(CAN_If_RxCallback(0, 0, &m, &stray), -1);
    EXPECT_EQ(CAN_If_RxCallback(0, 0, nullptr, &rbs->CCs.can[0]), -1);
    /* A hook that refuses stops the frame after its bytes are taken. */
    hookResult = -1;
    // The result tells the cases apart: 0 for a frame taken, 1 for one not taken, -1 for an
    // invalid call.
    EXPECT_EQ(CAN_If_RxCallback(0, 0, &m, &rbs->CCs.can[0]), 1);
    EXPECT_TRUE(sentLog.empty());
}

TEST_F(Receive, OwnReceiveFunctionsOfOtherModules)
{
    // Static so that the lambda below can use it without a capture, as the receive pointer needs a
    // plain function. It is assigned separately so that a repeated run starts at 2 again.
    static int left;
    left = 2;
    // Hands out one message per call with result 0, and 1 once there are no more. The first has
    // length 2 + 6 = 8 and data byte 2, the second length 7 and data byte 1, so the frame ends
    // with the values of the second.
    rbs->CCs.can[1].receive = [](int, int, tCANMsg* m) {
        if (left == 0)
            return 1;
        *m = tCANMsg{0x123, static_cast<uint8_t>((left + 6) << 2), {static_cast<uint8_t>(left)}};
        left--;
        return 0;
    };
    rbs->flags |= RBS_F_SupportECUDeactivation;
    tRBSECU* e = rbs->RxFrames[0]->ecu;
    // state and prevState differ at first, so the check below can see that CAN_If_Receive brings
    // prevState up to state.
    e->simulated = 1;
    e->state = 1;
    e->prevState = 0;
    rbs->RxFrames[0]->forward = 1;
    rbs->RxFrames[0]->lastSend = SysGetTime();
    CAN_If_Receive(rbs);
    /* Both messages reach the first frame of that identifier; slot 0 keeps the default receive,
     * which delivers nothing, and slot 2 (module 1) is left to the table's poll. */
    EXPECT_EQ(rxCalls, 2);
    EXPECT_EQ(rbs->RxFrames[0]->xferLen, 7);
    EXPECT_EQ(rbs->RxFrames[0]->data[0], 1);
    EXPECT_EQ(e->prevState, 1);
    EXPECT_EQ(rbs->RxFrames[0]->forward, 0);   /* sent less than a cycle ago */
}

TEST_F(Receive, ReceiveTraceOnlyWithR)
{
    // The message holds two bytes, and the trace prints just these: "ab cd" and no zeros from the
    // rest of the array.
    tCANMsg m{0x123, 2 << 2, {0xAB, 0xCD}};
    struct { const char* env; int lines; } rows[] = {{"lT", 0}, {"R", 0}, {"lR", 1}};
    for (auto& r : rows) {
        EnvScope env(r.env);
        const int before = log.count(0, "Rx[0/0] 0x123 at Time = ");
        CAN_If_RxCallback(0, 0, &m, &rbs->CCs.can[0]);
        EXPECT_EQ(log.count(0, "Rx[0/0] 0x123 at Time = ") - before, r.lines) << r.env;
    }
    EXPECT_EQ(log.count(0, "Data: ab cd"), 1);
}

TEST_F(Receive, UnknownFramesAreRoutedOnlyByTheirFormat)
{
    /* Extended 0x123 is not the standard receive frame: no route, no GwRouteUnknown, dropped. */
    tCANMsg ext{0x123, 1 | (8 << 2), {}};
    EXPECT_EQ(CAN_If_RxCallback(0, 0, &ext, &rbs->CCs.can[0]), 1);
    EXPECT_EQ(rxCalls, 0);
    EXPECT_TRUE(sentLog.empty());
    rbs->flags |= RBS_F_GwRouteUnknown;
    EXPECT_EQ(CAN_If_RxCallback(0, 0, &ext, &rbs->CCs.can[0]), 1);
    // The frame goes to every slot but the one it came from, so A is not in the log.
    ASSERT_EQ(sentLog.size(), 2u);
    // 291 is 0x123. The classic message keeps the extended format in its flags, while the FD
    // message below carries it in the identifier; its flags are 8 alone, the length without an FD
    // flag.
    EXPECT_EQ(sentLog[0], "1/0 291 8");
    EXPECT_EQ(sentLog[1], "FD 2/0 " + std::to_string(0x123 | CANIF_ID_EXT) + " 8");
}

TEST_F(Receive, RouteTakesOnlyItsFormat)
{
    ASSERT_EQ(rbs->nRoutes, 1);
    /* Every flag word but "1" sets its flag: "0 1 1" is IDE alone. */
    EXPECT_EQ(rbs->routes[0].flags, 1);
    // Standard format with the identifier of the route: the IDE flag alone keeps it from matching.
    tCANMsg classic{0x300, 8 << 2, {}};
    EXPECT_EQ(CAN_If_RxCallback(0, 0, &classic, &rbs->CCs.can[0]), 1);
    EXPECT_TRUE(sentLog.empty());
    tCANMsg ext{0x300, 1 | (3 << 2), {9, 8, 7}};
    EXPECT_EQ(CAN_If_RxCallback(0, 0, &ext, &rbs->CCs.can[0]), 1);
    ASSERT_EQ(sentLog.size(), 1u);
    EXPECT_EQ(sentLog[0], "FD 2/0 " + std::to_string(0x300 | CANIF_ID_EXT) + " 3");
}

TEST_F(Layer, RoutingTableLines)
{
    // Three of the seven lines give a route. 0x125 has no valid destination, 0x126 no valid
    // source, 0x127 is too short and zz is not a number.
    ASSERT_EQ(config("RBS.0.CAN_If.0 = A M7 0 0\nRBS.0.CAN_If.1 = B M7 1 0\nRBS.0.CAN_If.2 = C M7 2 0\n"
                     "RBS.0.GwRoute:\n"
                     "\t0x123 IDE EDL BRS A B\n"
                     "\t0x124 IDE 1 - A\n"
                     "\t0x125 IDE EDL BRS A Nope\n"
                     "\t0x126 IDE EDL BRS Nope B\n"
                     "\t0x127\n"
                     "\tzz IDE EDL BRS A B\n"
                     "\t0x128 1 1 1 B Nope C\n",
                     "GatewayMode = 1\nPDUMode = 0\n"),
              0);
    ASSERT_EQ(rbs->nRoutes, 3);
    const tRBSRoute& r0 = rbs->routes[0];
    EXPECT_EQ(r0.id, 0x123);
    EXPECT_EQ(r0.flags, 7);
    EXPECT_EQ(r0.source, &rbs->CCs.can[0]);
    ASSERT_EQ(r0.nDest, 1);
    EXPECT_EQ(r0.dest[0], &rbs->CCs.can[1]);
    const tRBSRoute& r1 = rbs->routes[1];
    // "IDE 1 -" sets IDE (1), clears EDL because of the "1" and sets BRS (4), as any other word
    // counts as set: 5 in all.
    EXPECT_EQ(r1.flags, 1 | 4);
    // A line that ends after its source means all other slots, here B and C.
    ASSERT_EQ(r1.nDest, 2);
    EXPECT_EQ(r1.dest[0], &rbs->CCs.can[1]);
    EXPECT_EQ(r1.dest[1], &rbs->CCs.can[2]);
    const tRBSRoute& r2 = rbs->routes[2];
    EXPECT_EQ(r2.flags, 0);
    // An unknown destination is skipped and the valid one after it is kept.
    ASSERT_EQ(r2.nDest, 1);
    EXPECT_EQ(r2.dest[0], &rbs->CCs.can[2]);
    // Once for 0x125 and once for 0x128. Only 0x125 is left without a destination, and the next
    // message, which names its source A, is for that.
    EXPECT_EQ(log.count(1, "RBS 0: Invalid Destination CANIf Nope in routing table RBS.0.GwRoute:"), 2);
    EXPECT_EQ(log.count(1, "RBS 0: Invalid Destination CANif definition A in routing table RBS.0.GwRoute:"), 1);
    EXPECT_EQ(log.count(1, "RBS 0: Invalid Source CANIf Nope in routing table"), 1);
    EXPECT_EQ(log.count(1, "RBS 0: Invalid Route definition in routing table RBS.0.GwRoute:"), 2);
    EXPECT_GE(log.count(1, "0x125 IDE EDL BRS A Nope"), 1);
    /* A missing key leaves the table. */
    EXPECT_EQ(CAN_If_ReadRoutes(par, "RBS.0.None", rbs), -1);
    EXPECT_EQ(rbs->nRoutes, 3);
}

TEST_F(Layer, RouteMatchesSourceIdentifierAndAllThreeFlags)
{
    // A single route may stand on the key's own line instead of in a table below it.
    ASSERT_EQ(config("RBS.0.CAN_If.0 = A M7 0 0\nRBS.0.CAN_If.1 = B M7 1 0\n"
                     "RBS.0.GwRoute = 0x123 IDE EDL BRS A B\n",
                     "GatewayMode = 1\nPDUMode = 0\n"),
              0);
    sentLog.clear();
    rbs->CCs.can[0].send = recordSend;
    rbs->CCs.can[1].send = recordSend;
    const unsigned char data[8] = {};
    // Each row that is not routed departs from the first: all flags clear, only BRS clear, only
    // IDE clear, another source slot, another identifier.
    struct { int from, ide, edl, brs; uint32_t id; bool routed; } rows[] = {
        {0, 1, 1, 1, 0x123, true}, {0, 0, 0, 0, 0x123, false}, {0, 1, 1, 0, 0x123, false},
        {0, 0, 1, 1, 0x123, false}, {1, 1, 1, 1, 0x123, false}, {0, 1, 1, 1, 0x124, false}};
    for (auto& r : rows) {
        sentLog.clear();
        CAN_If_Route(rbs, r.from, r.id, r.ide, r.edl, r.brs, data, 8);
        EXPECT_EQ(sentLog.size(), r.routed ? 1u : 0u) << r.from << r.ide << r.edl << r.brs;
    }
}

TEST_F(Layer, LastSlotBindingAHookWins)
{
    CAN_If_Init();
    RBS_HookFuncCAN_Register("T1", RBS_CANHK_Tx, reinterpret_cast<tRBSFunc>(&recordSend));
    RBS_HookFuncCAN_Register("T2", RBS_CANHK_Tx, reinterpret_cast<tRBSFunc>(&failSend));
    // Slot C names no TxHook and must leave the one from slot B in place.
    ASSERT_EQ(config("RBS.0.CAN_If.0 = A M7 0 0\nRBS.0.CAN_If.1 = B M7 1 0\nRBS.0.CAN_If.2 = C M7 2 0\n",
                     "CAN_If.0.Config.TxHook = T1\nCAN_If.1.Config.TxHook = T2 3\n"),
              0);
    EXPECT_EQ(rbs->cardTxHook.func, reinterpret_cast<tRBSFunc>(&failSend));
    EXPECT_EQ(rbs->cardTxHook.bind.args[0], 3);
    // Empties the registry, so T1 and T2 are not found by later tests.
    CAN_If_Init();
}

TEST_F(Layer, RouteUnknownOverThreeSlotsAndOneFailingDestination)
{
    ASSERT_EQ(config("RBS.0.CAN_If.0 = A M7 0 0\nRBS.0.CAN_If.1 = B M7 1 0\nRBS.0.CAN_If.2 = C M0 5 0\n"
                     "RBS.0.GwRoute = 0x55 0 0 0 B\n",
                     "GatewayMode = 1\nPDUMode = 0\n"),
              0);
    sentLog.clear();
    rbs->CCs.can[0].send = recordSend;
    const unsigned char data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    /* Without GwRouteUnknown a frame without route is dropped. */
    EXPECT_EQ(CAN_If_Route(rbs, 1, 0x77, 0, 0, 0, data, 8), 0);
    EXPECT_TRUE(sentLog.empty());
    rbs->flags |= RBS_F_GwRouteUnknown;
    // The result is 0 although one of the two destinations fails: each destination is tried on its
    // own, and a failure shows only in the log.
    EXPECT_EQ(CAN_If_Route(rbs, 1, 0x77, 0, 0, 0, data, 8), 0);
    ASSERT_EQ(sentLog.size(), 1u);
    EXPECT_EQ(sentLog[0], "0/0 119 8");
    /* Slot C's interface 5 is not in the table (-2): the failure line for C only. */
    EXPECT_EQ(log.count(0, "CAN: Failed to route frame 119 from Cfrom Slot 1 Channel 0 to Slot 5 Channel 0"), 1);
    EXPECT_EQ(log.count(0, "CAN: Failed to route frame"), 1);
    /* The route 0x55 from B goes to A and C; 12 bytes do not fit a classic message. */
    sentLog.clear();
    // The words "0 0 0" of this route set all three flags, since only "1" clears one, so the frame
    // must come with 1, 1, 1 to match. 85 in the log is 0x55.
    EXPECT_EQ(CAN_If_Route(rbs, 1, 0x55, 1, 1, 1, data, 12), 0);
    EXPECT_TRUE(sentLog.empty());
    EXPECT_EQ(log.count(0, "CAN: Failed to route frame 85 from Cfrom Slot 1 Channel 0 to Slot 0 Channel 0"), 1);
}

/* Two simulations on the virtual bus: S sends on interface A, R receives on B. */
struct OverTheBus : ::testing::Test {
    LogCapture  log;
    TempProject proj;
    tInfo*      parS = nullptr;
    tInfo*      descS = nullptr;
    tInfo*      parR = nullptr;
    tInfo*      descR = nullptr;
    tRBS*       s = nullptr;
    tRBS*       r = nullptr;
    std::vector<tCANFDMsg> atB, atA;
    // Transmit hook that fills the frame, passed as ctx, before it goes out. It overwrites the
    // initial 0xCC, so 0x10, 0x11 and so on at the receiver show that the hook ran before the
    // bytes were copied into the message.
    static int pattern(tRBS*, void* ctx, tRBSBinding*)
    {
        auto* f = static_cast<tRBSFrame*>(ctx);
        for (int i = 0; i < f->xferLen; i++)
            f->data[i] = static_cast<unsigned char>(0x10 + i);
        return 0;
    }
    // Stores a copy of the message in the vector given as user data at registration, so the tests
    // can read it after the callback has returned.
    static int onFD(int, int, tCANFDMsg* m, void* d)
    {
        static_cast<std::vector<tCANFDMsg>*>(d)->push_back(*m);
        return 0;
    }
    void SetUp() override
    {
        // The interfaces below name module 9, so it has to be registered before CANIf_Init.
        ASSERT_EQ(CANLoopback_Register(9), 0);
        proj.write("CANIfParameters", "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-CANIfParameters 1\n"
                                      "CAN.Bus = 0 M9\nCAN.Bus.Channel.0 = A\nCAN.Bus.Channel.0.ConfigFD = 1\n"
                                      "CAN.Bus.Channel.1 = B\nCAN.Bus.Channel.1.ConfigFD = 1\n"
                                      "CAN.Bus.Channel.2 = K\n");
        ASSERT_EQ(CANIf_Param_Get(nullptr, nullptr), 0);
        ASSERT_EQ(CANIf_Init(), 0);
        const char* frames = "PDUMode = 0\n"
                             "TxFrame.0 = Ext 0x1ABCDE 1 8 0 0 E\n"
                             "TxFrame.1 = Long 0x200 0 64 1 1 E\n"
                             "TxFrame.2 = Mid 0x201 0 12 1 0 E\n";
        // A is bound by name through the table. K is written out with module 0, which makes it a
        // classic slot in a CAN FD simulation; interface 2 is channel K, the one without ConfigFD.
        parS = infoFromText("RBS.0.CAN_If.0 = A\nRBS.0.CAN_If.1 = K M0 2 0\n");
        descS = infoFromText(frames);
        s = newSim(RBS_BUS_CANFD, 0, descS);
        s->initTxDataValue = 0xCC;
        ASSERT_EQ(CAN_If_Config(s, parS, "RBS.0"), 0);
        s->TxHook.func = reinterpret_cast<tRBSFunc>(&pattern);
        parR = infoFromText("RBS.0.CAN_If.0 = B\n");
        descR = infoFromText("PDUMode = 0\nRxFrame.0 = Ext 0x1ABCDE 1 8 0 0 E\nRxFrame.1 = Long 0x200 0 64 1 1 E\n");
        r = newSim(RBS_BUS_CANFD, 0, descR);
        ASSERT_EQ(CAN_If_Config(r, parR, "RBS.0"), 0);
        CANIf_AddCallbackFD(1, onFD, &atB);
        // Also listens on the sending interface, so that a frame coming back to its sender would
        // be seen.
        CANIf_AddCallbackFD(0, onFD, &atA);
    }
    void TearDown() override
    {
        freeSim(s);
        freeSim(r);
        for (tInfo* i : {parS, descS, parR, descR})
            InfoDestroy(i);
        CANIf_Cleanup();
        // Only after CANIf_Cleanup, since the table holds interfaces of module 9 until then.
        CANIf_RegisterModule(9, nullptr);
        CANLoopback_Reset();
    }
    // Marks the frame as pending by hand, so no CAN_If_Update and no cycle time is involved, and
    // tries to send it on the given slot.
    int send(int frame, int slot)
    {
        s->TxFrames[frame]->pending = 1;
        return CAN_If_SendFrame(0, s, s->TxFrames[frame], &s->CCs.can[slot]);
    }
};

TEST_F(OverTheBus, FramesArriveUnchangedAndNeverReturn)
{
    ASSERT_EQ(send(0, 0), 0);
    ASSERT_EQ(send(1, 0), 0);
    CANIf_Poll(0);
    EXPECT_TRUE(atA.empty());
    ASSERT_EQ(atB.size(), 2u);
    /* The classic frame: identifier, extended bit, length and bytes as sent. */
    EXPECT_EQ(atB[0].id, 0x1ABCDEu | CANIF_ID_EXT);
    // A classic frame on an FD interface travels in an FD message without the EDL flag, so only
    // its length 8 is left in flags.
    EXPECT_EQ(atB[0].flags, 8);
    const tRBSFrame* ext = r->RxFrames[0];
    EXPECT_EQ(ext->xferLen, 8);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(ext->data[i], 0x10 + i);
    /* The 64-byte frame as a CAN FD message with DLC code 15. */
    EXPECT_EQ(atB[1].id, 0x200u);
    EXPECT_EQ(atB[1].flags, 15 | CANIF_FD_EDL | CANIF_FD_BRS);
    const tRBSFrame* lng = r->RxFrames[1];
    EXPECT_EQ(lng->xferLen, 64);
    EXPECT_EQ(lng->data[63], 0x10 + 63);
}

TEST_F(OverTheBus, TwelveBytesTravelAsDLC9AndAreRefusedOnAClassicSlot)
{
    ASSERT_EQ(send(2, 0), 0);
    CANIf_Poll(0);
    ASSERT_EQ(atB.size(), 1u);
    // Above 8 the length code no longer equals the byte count: 9 stands for 12 bytes. The frame is
    // described without BRS, so that flag is absent.
    EXPECT_EQ(atB[0].flags, 9 | CANIF_FD_EDL);
    EXPECT_EQ(atB[0].data[11], 0x10 + 11);
    /* Slot K is a classic (module 0) slot. */
    EXPECT_EQ(send(2, 1), -1);
    // The second attempt is refused again, but the log line appears once per frame, so a frame
    // that is retried does not flood the log.
    EXPECT_EQ(send(2, 1), -1);
    EXPECT_EQ(log.count(1, "RBS 0: Frame Mid (0x201) of 12 bytes refused: slot K carries classic CAN frames of at most 8 bytes"),
              1);
    // A refused frame stays pending, and nothing of it reached the bus: the count of 1 is the send
    // on slot A.
    EXPECT_EQ(s->TxFrames[2]->pending, 1);
    EXPECT_EQ(CANLoopback_SentCount(), 1);
}
