/*
 * Two simulations over the virtual CAN bus, configured from files as the program does: the
 * first sends the secured speed frame on interface A, the second receives and verifies it on B.
 * And the cycle's entry points while a test-run start thread rebuilds the simulations.
 */
#include "bus/can/CANIf.h"
#include "bus/rbs/rbsInt.h"
#include "bus/testing/CANLoopback.h"
#include "bus/tests/rbsTestUtil.h"
#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using rbstest::LogCapture;
using rbstest::TempProject;

namespace {

using rbstest::kHead;

// The argument, Tx or Rx, is put before the frame keys, so both simulations describe the same
// frame and differ just in direction. Speed takes the first 16 bits at 0.01 km/h per step.
std::string bus(const char* dir)
{
    std::string d = dir;
    return std::string(kHead) + "FileIdent = Kestrion-CANParameters 1\n" + d +
           "Frame.0 = SecSpeedFr 0x124 0 8 0 0 VCU\n" + d +
           "Frame.0.TxMode = Cyclic 10000\n" + d + "Frame.0.PDUs:\n\tSpeedSec 0 LSB\n"
           "PDU.SpeedSec = 8\nPDU.SpeedSec.TxMode = Cyclic 10000\nPDU.SpeedSec.AuthenticPDU = SpeedAuth\n"
           "PDU.SpeedSec.SecOC = 24 47 292 0 64 8 39 0\nPDU.SpeedAuth = 4\nPDU.SpeedAuth.Signals:\n"
           "\tSpeed 16 0 LSB \"km/h\" A_UINT16 LINEAR 0\nPDU.SpeedAuth.Signal.0.Coding. = [0, 65535] 0 0.01\n";
}

const char* kSecOC = ".SecOC = Demo\n";
// Both simulations get the same key text, since the receiver can verify only what was
// authenticated with a matching key.
const char* kKey = ".SecOC.SecretKeys:\n\t2b 7e 15 16 28 ae d2 a6 ab f7 15 88 09 cf 4f 3c 0x124\n";

// Simulation 0 sends on A and simulation 1 receives on B. Only the sender has a mapping: the
// factor 3.6 turns m/s into km/h, so Loop.v = 20 becomes 72 km/h and the raw value 7200.
std::string params()
{
    return std::string(kHead) + "FileIdent = Kestrion-RBSParameters 1\n"
           "RBS.0.BusType = CAN\nRBS.0.ConfigFile = tx.CANParameters\nRBS.0.Prefix = TxBus\nRBS.0.CAN_If.0 = A\n"
           "RBS.0" + kSecOC + "RBS.0" + kKey + "RBS.0.TxMap.VCU:\n\tSpeedAuth.Speed Loop.v 3.6\n"
           "RBS.1.BusType = CAN\nRBS.1.ConfigFile = rx.CANParameters\nRBS.1.Prefix = RxBus\nRBS.1.CAN_If.0 = B\n"
           "RBS.1" + kSecOC + "RBS.1" + kKey;
}

struct InFlight {
    int  sent = 0;
    // Stays -1 until a frame has been seen, so the test can tell that there is nothing to compare
    // yet.
    int  raw = -1;        /* the speed field of the last frame sent */
    bool corrupt = false;
};

// Sees the frames on their way through the virtual bus and ignores other identifiers. The speed is
// put together low byte first: 0x20 and 0x1C give 0x1C20, which is 7200.
void watch(tCANFDMsg* m, void* d)
{
    auto* w = static_cast<InFlight*>(d);
    if ((m->id & CANIF_ID_MASK) != 0x124)
        return;
    w->sent++;
    w->raw = m->data[0] | (m->data[1] << 8);
    // Byte 2 lies outside the 16-bit speed field, so the transmitted speed itself is intact and
    // the rejection can come only from the check.
    if (w->corrupt)
        m->data[2] ^= 0x01;   // an authentic byte the MAC covers
}

} // namespace

struct RBSLoop : ::testing::Test {
    TempProject proj;
    LogCapture  log;
    double      v = 0;
    // Taken when the fixture is constructed, before SetUp changes the global step, so that
    // TearDown can put it back.
    double      savedDeltaT = DeltaT;
    tInfo*      sp = nullptr;
    void SetUp() override
    {
        DeltaT = 0.001;
        SimCore.State = SCState_Idle;
        DDict_Init();
        // The dictionary refers to the member v, so a test changes the speed to be sent by
        // assigning to v. The dictionary is cleaned up in TearDown, while v still exists.
        DDefDouble(nullptr, "Loop.v", "m/s", &v, DVA_None);
        // The number 9 is the M9 of the interface parameters written next, and TearDown
        // unregisters the same number.
        ASSERT_EQ(CANLoopback_Register(9), 0);
        proj.write("CANIfParameters", std::string(kHead) + "FileIdent = Kestrion-CANIfParameters 1\n"
                                      "CAN.Bus = 0 M9\nCAN.Bus.Channel.0 = A\nCAN.Bus.Channel.1 = B\n");
        ASSERT_EQ(CANIf_Param_Get(nullptr, nullptr), 0);
        ASSERT_EQ(CANIf_Init(), 0);
        proj.write("tx.CANParameters", bus("Tx"));
        proj.write("rx.CANParameters", bus("Rx"));
        proj.write("Rbs", params());
        RBS_ModuleInit();
        sp = rbstest::infoFromText("RBSParameters = Rbs\n");
        ASSERT_EQ(RBS_Config_Read(sp, nullptr), 0);
        ASSERT_EQ(RBS_GetCount(), 2);
        RBS_Bus_PrepareAll();
        RBS_Bus_StartAll();
        // Mapping looks up quantities by name, so the simulations declare theirs first. Loop.v has
        // been in the dictionary since the start of SetUp.
        RBS_DeclQuants();
        ASSERT_EQ(RBS_MapQuants(), 0);
    }
    void TearDown() override
    {
        // Taken down against the order of setup: the simulations go before the CAN interface they
        // use, and the dictionary goes last.
        RBS_Cleanup();
        CANIf_Cleanup();
        CANIf_RegisterModule(9, nullptr);
        CANLoopback_Reset();
        InfoDestroy(sp);
        DDict_Cleanup();
        DeltaT = savedDeltaT;
        SimCore.State = SCState_Idle;
    }
    /* One cycle as the application runs it: in phase, then out phase. */
    void cycle(uint32_t pass)
    {
        SimCore.CycleNo = pass;
        SimCore.TCycleBegin = 1000.0 + pass * DeltaT;
        CANIf_Poll(0);
        RBS_In(pass);
        RBS_Out(pass);
        RBS_Send(pass);
    }
    // Gives the secured PDU of the receiving simulation, or null unless it has exactly one receive
    // frame. The cast relies on the description listing PDUs, not signals, in the frame.
    tRBSPDU* received() const
    {
        tRBS* r = RBS_GetInstance(1);
        return (r && r->nRxFrames == 1) ? static_cast<tRBSPDU*>(r->RxFrames[0]->items[0]) : nullptr;
    }
    // Reads the first signal of the authentic PDU, converted from its stored type to double.
    static double value(const tRBSPDU* auth)
    {
        const auto* s = static_cast<const tRBSSignal*>(auth->items[0]);
        return rbsReadDouble(&s->value->value, s->value->type);
    }
};

TEST_F(RBSLoop, SecuredSpeedArrivesVerifiedAndAChangedByteIsInvalid)
{
    InFlight w;
    CANLoopback_SetHook(watch, &w);
    tRBSPDU* sec = received();
    ASSERT_NE(sec, nullptr);
    ASSERT_NE(sec->partner, nullptr);
    int checked = 0, lastSent = 0;
    // One pass is 1 ms and the frame is due every 10 ms. The speed changes only after a frame went
    // out, and that pass is skipped because the receiver still holds the frame before. The
    // comparison takes the raw value seen on the bus, not v.
    for (uint32_t pass = 0; pass < 10000; pass++) {
        cycle(pass);
        if (w.sent != lastSent) {
            // Sent in this out phase, received at the next in phase.
            lastSent = w.sent;
            v = 20.0 + 5.0 * std::sin(pass * 1e-3);
            continue;
        }
        if (w.raw >= 0 && pass % 10 == 2) {
            EXPECT_EQ(sec->state, RBS_SS_Valid) << pass;
            EXPECT_NEAR(value(sec->partner), w.raw * 0.01, 1e-9) << pass;
            checked++;
        }
    }
    // At most 1000 passes end in 2. The lower bound makes sure that the comparison really ran and
    // was not skipped throughout.
    EXPECT_GE(checked, 900);
    EXPECT_EQ(log.count(2, ""), 0);
    // A byte changed in flight: Invalid, and the speed keeps its last verified value.
    const double kept = value(sec->partner);
    w.corrupt = true;
    // 30 m/s are 108 km/h, while the sine kept the speed between 54 and 90. An accepted frame
    // would therefore show in the value.
    v = 30.0;
    // Twelve passes are more than one send period, so at least one changed frame is sent and also
    // received.
    for (uint32_t pass = 10000; pass < 10012; pass++)
        cycle(pass);
    EXPECT_EQ(sec->state, RBS_SS_Invalid);
    EXPECT_EQ(value(sec->partner), kept);
    // A frame that stops arriving keeps its values and states.
    ASSERT_EQ(RBS_SetState(0, RBS_STATE_Stopped), 0);
    const int sent = w.sent;
    // In 88 passes a running sender would have sent several frames, so an unchanged count shows
    // that it has stopped.
    for (uint32_t pass = 10012; pass < 10100; pass++)
        cycle(pass);
    EXPECT_EQ(w.sent, sent);
    EXPECT_EQ(sec->state, RBS_SS_Invalid);
    EXPECT_EQ(value(sec->partner), kept);
}

// The main thread keeps calling the cycle while another thread deletes and creates the
// simulations. In the state StartWait the cycle functions must not touch the records being
// replaced.
TEST_F(RBSLoop, CycleLeavesTheSimulationsAloneWhileTheStartThreadRebuildsThem)
{
    SimCore.State = SCState_StartWait;
    std::atomic<bool> done{false};
    std::thread start([&] {
        // Re-reading changed parameters tears every simulation down and builds it anew.
        for (int k = 0; k < 5; k++) {
            // The text is the same in each round and just the file name differs.
            const std::string name = "Rbs" + std::to_string(k);
            proj.write(name, params());
            tInfo* p = rbstest::infoFromText("RBSParameters = " + name + "\n");
            RBS_Config_Read(p, nullptr);
            InfoDestroy(p);
        }
        done = true;
    });
    uint32_t pass = 0;
    while (!done)
        cycle(pass++);
    start.join();
    // From here on one thread is left. The rebuilt simulations have to be started and their
    // quantities declared and mapped again, as in SetUp.
    SimCore.State = SCState_Simulate;
    RBS_Bus_StartAll();
    RBS_DeclQuants();
    RBS_MapQuants();
    InFlight w;
    CANLoopback_SetHook(watch, &w);
    for (uint32_t p = 0; p < 30; p++)
        cycle(p);
    // Thirty passes hold three send periods. Two frames are enough because the phase of the first
    // one is left open.
    EXPECT_GE(w.sent, 2);
}
