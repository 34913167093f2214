/* Signal mappings, send triggers and function keys of the rest-bus parameters. */
#include "bus/can/RBSCanIf.h"
#include "bus/can/RBSFiles.h"
#include "bus/tests/rbsTestUtil.h"

#include <gtest/gtest.h>

using namespace rbstest;

namespace {

/* Frames F0 and F1 of ECU E; in PDU mode F0 carries P (signals A, B) and container C0 with X,
 * F1 carries container C1 with another X. */
const char* kPDUDesc = "TxFrame.0 = F0 0x10 0 16 0 0 E\nTxFrame.0.PDUs:\n\tP 0 LSB\n\tC0 64 LSB\n"
                       "TxFrame.1 = F1 0x11 0 16 0 0 E\nTxFrame.1.PDUs:\n\tC1 0 LSB\n"
                       "PDU.P = 8\nPDU.P.Signals:\n\tA 8 0 LSB \"\" UINT8 IDENTICAL 0\n\tB 8 8 LSB \"\" UINT8 IDENTICAL 0\n"
                       "PDU.C0 = 8\nPDU.C0.Container = 0\nPDU.C0.ContainedPdus:\n\tX 2 1 0 0 0\n"
                       "PDU.C1 = 8\nPDU.C1.Container = 0\nPDU.C1.ContainedPdus:\n\tX 2 2 0 0 0\n"
                       "PDU.X = 2\n";

// Here the frames hold signals directly, without PDUs. F0 is sent by E, and R0 is received from X.
const char* kFrameDesc = "TxFrame.0 = F0 0x10 0 8 0 0 E\nTxFrame.0.Signals:\n\tA 8 0 LSB \"\" UINT8 IDENTICAL 0\n"
                         "\tB 8 8 LSB \"\" UINT8 IDENTICAL 0\n"
                         "RxFrame.0 = R0 0x20 0 8 0 0 X\nRxFrame.0.Signals:\n\tS 8 0 LSB \"\" UINT8 IDENTICAL 0\n";

// Serves as an address to register and compare. Its result plays no part in the tests.
int hookFn(tRBS*, void*, tRBSBinding*)
{
    return 0;
}

// Valid for frames that hold signals directly. In PDU mode the items are PDUs, and this cast would
// be wrong.
const tRBSSignal* sigOf(const tRBSFrame* f, int i)
{
    return static_cast<const tRBSSignal*>(f->items[i]);
}

} // namespace

// Each test calls load once, since a second call would overwrite the three pointers without
// releasing what they hold.
struct Mapping : ::testing::Test {
    LogCapture log;
    tInfo*     desc = nullptr;
    tInfo*     par = nullptr;
    tRBS*      rbs = nullptr;
    void TearDown() override
    {
        freeSim(rbs);
        InfoDestroy(desc);
        InfoDestroy(par);
    }
    // The frames are read first because mapping lines are resolved by name against existing
    // records. A failed assertion here leaves just this function, not the test that called it.
    void load(const char* d, uint32_t flags, const std::string& p)
    {
        desc = infoFromText(d);
        par = infoFromText(p);
        rbs = newSim(RBS_BUS_CAN, flags, desc);
        ASSERT_EQ(RBS_ReadFrames(desc, rbs, "", nullptr), 0);
    }
    // Finds the nth PDU of that name in the first ECU. The counter goes down only on a name match,
    // because && skips it otherwise: for X and 1 the first X lowers it to 0 and the second is
    // returned.
    tRBSPDU* pdu(const char* name, int nth = 0)
    {
        tRBSECU* e = rbs->ECUs[0];
        for (int i = 0; i < e->nPDUs; i++)
            if (strcmp(e->PDUs[i]->name, name) == 0 && nth-- == 0)
                return e->PDUs[i];
        return nullptr;
    }
};

// Faulty lines are logged and passed over without failing the call. Of the fourteen lines seven
// yield an entry, in the order of the text.
TEST_F(Mapping, PDUMappingLines)
{
    load(kPDUDesc, RBS_F_PDUMode,
         "TxMap.E:\n"
         "\tP.A\n"
         "\tP.A CRC E2E_P1 5 x 7\n"
         "\tP.B RollCnt Std 1 15\n"
         "\tP.B Speed 0.5 -3 0\n"
         "\tP.A Const 2.5 left\n"
         "\tP.B None\n"
         "\tP.A E2E_P2 CRC 1 2 0x10\n"
         "\tP.A CRC MyCRC 1 2\n"
         "\tP.Z Const 1\n"
         "\tQ.A Const 1\n"
         "\tX Trigger RisingEdge Speed > 3\n"
         "\tP Trigger levelhigh 1\n"
         "\tP Map x\n"
         "\tP.A E2E_P2\n");
    ASSERT_EQ(RBS_ReadSignalMapping(par, "TxMap.E", "E", rbs, 1), 0);
    EXPECT_EQ(log.count(1, "RBS 0: Invalid signal mapping for key TxMap.E"), 1);
    EXPECT_EQ(log.count(1, "\t\tP.A"), 1);
    ASSERT_EQ(rbs->nTxMap, 7);
    tRBSSignalFunc** m = rbs->TxMap;

    // The kinds expected below are 0 for None, 1 for a quantity, 2 for a constant, 3 for CRC, 4
    // for RollCnt and 5 for E2E_P2.
    EXPECT_EQ(m[0]->kind, 3);
    EXPECT_EQ(m[0]->u1.func, &RBS_GetCRC_E2E_P1A);
    EXPECT_EQ(m[0]->u2.nArgs, 3);
    EXPECT_EQ(m[0]->args.iargs[0], 5);
    EXPECT_EQ(m[0]->args.iargs[1], 1);
    EXPECT_EQ(m[0]->args.iargs[2], -1);
    // The last word of the line is kept as text and does not become an integer argument.
    EXPECT_STREQ(m[0]->text, "7");
    EXPECT_STREQ(m[0]->key, "A");

    EXPECT_EQ(m[1]->kind, 4);
    EXPECT_EQ(m[1]->u1.func, &RBS_CalcRollCnt_Std);
    /* count, then counter, minimum, maximum, step */
    EXPECT_EQ(m[1]->args.iargs[1], 0);
    EXPECT_EQ(m[1]->args.iargs[2], 1);
    EXPECT_EQ(m[1]->args.iargs[3], 15);
    // The line gives just 1 and 15, so the step takes its default of 1.
    EXPECT_EQ(m[1]->args.iargs[4], 1);

    // A word that is no known function is taken as the name of a quantity. The numbers after it
    // begin with the factor 0.5, followed by the lower limit -3.
    EXPECT_EQ(m[2]->kind, 1);
    EXPECT_STREQ(m[2]->text, "Speed");
    EXPECT_EQ(m[2]->u1.presence, 7u);
    EXPECT_DOUBLE_EQ(m[2]->u2.factor, 0.5);
    EXPECT_DOUBLE_EQ(m[2]->args.lim[0], -3);

    EXPECT_EQ(m[3]->kind, 2);
    EXPECT_DOUBLE_EQ(m[3]->u2.constant, 2.5);
    // What follows the number of a constant is kept as text and is no error.
    EXPECT_STREQ(m[3]->text, "left");
    EXPECT_EQ(m[4]->kind, 0);

    EXPECT_EQ(m[5]->kind, 5);
    EXPECT_EQ(m[5]->u1.isCRC & 1, 1);
    // The numbers of the line are stored as bytes from index 4 on, so the third, 0x10, is at index
    // 6.
    EXPECT_EQ(m[5]->args.bytes[4], 1);
    EXPECT_EQ(m[5]->args.bytes[6], 0x10);

    // An unregistered CRC function still gets its entry, but with a null function pointer, which
    // whoever calls it has to expect.
    EXPECT_EQ(m[6]->u1.func, nullptr);
    EXPECT_EQ(log.count(1, "RBS: CRC function MyCRC for signal A in PDU P not registered"), 1);
    EXPECT_EQ(log.count(1, "RBS 0: ECU E - Signal Z not available"), 1);
    EXPECT_EQ(log.count(1, "RBS 0: ECU E - PDU Q not available"), 1);
    EXPECT_EQ(log.count(1, "RBS: Unknown Trigger type levelhigh"), 1);
    EXPECT_EQ(log.count(1, "RBS 0: ECU E - Parse Error on Trigger for PDU P"), 1);
    EXPECT_EQ(log.count(1, "RBS 0: ECU E - Unknown Mapping Map for PDU P"), 1);
    EXPECT_EQ(log.count(1, "RBS 0: ECU E - Failed to parse mapping for Signal A"), 1);

    /* Signal A carries its four accepted functions, B three. */
    EXPECT_EQ(static_cast<tRBSSignal*>(pdu("P")->items[0])->nFuncs, 4);
    EXPECT_EQ(static_cast<tRBSSignal*>(pdu("P")->items[1])->nFuncs, 3);
    // Neither the unknown trigger type nor the unknown word Map may leave a trigger behind on P.
    EXPECT_EQ(pdu("P")->trigger, nullptr);

    /* One trigger for the two contained PDUs X of the two frames. */
    tRBSPDU* x0 = pdu("X", 0);
    tRBSPDU* x1 = pdu("X", 1);
    ASSERT_NE(x1, nullptr);
    ASSERT_NE(x0->trigger, nullptr);
    // Both PDUs point to the same trigger record, and nUsers counts them. Code that releases one
    // PDU must not free a trigger that the other still uses.
    EXPECT_EQ(x0->trigger, x1->trigger);
    EXPECT_EQ(x0->trigger->nUsers, 2);
    EXPECT_EQ(x0->trigger->kind, 1);
    EXPECT_STREQ(x0->trigger->condition, "Speed > 3");
}

// Without an ECU name a PDU cannot be found, so both lines are refused with a message and yet the
// call returns 0. A key that does not exist, here RxMap, gives -1 instead.
TEST_F(Mapping, PDUModeNeedsTheECU)
{
    load(kPDUDesc, RBS_F_PDUMode, "TxMap:\n\tP.A Const 1\n\tP.B Const 2\n");
    ASSERT_EQ(RBS_ReadSignalMapping(par, "TxMap", nullptr, rbs, 1), 0);
    EXPECT_EQ(log.count(1, "RBS 0: ECU (null) not available"), 2);
    EXPECT_EQ(rbs->nTxMap, 0);
    EXPECT_EQ(RBS_ReadSignalMapping(par, "RxMap", nullptr, rbs, 0), -1);
}

TEST_F(Mapping, FrameMappingLinesAndTriggers)
{
    // The same function is registered under a name of the test's own, so a match proves that the
    // parser asks the registry for names it does not know itself.
    RBS_MapFunc_Register("Cnt", RBS_MK_RollCnt, reinterpret_cast<tRBSFunc>(&RBS_CalcRollCnt_Std));
    load(kFrameDesc, 0,
         "TxMap:\n\tF0.A RollCnt Cnt 3 4 w\n\tF0.Q Const 1\n\tF0 Trigger LevelLow\n\tF9 Trigger LevelLow\n"
         "\tF0 Speed\n\t.A Const 1\n\tF0.B RollCnt E2E_P1 9\nRxMap:\n\tR0.S Rx.S\n");
    ASSERT_EQ(RBS_ReadSignalMapping(par, "TxMap", nullptr, rbs, 1), 0);
    ASSERT_EQ(RBS_ReadSignalMapping(par, "RxMap", nullptr, rbs, 0), 0);
    // Just the two RollCnt lines make entries. The trigger line is accepted too, but it is stored
    // at the frame and not in the map.
    ASSERT_EQ(rbs->nTxMap, 2);
    EXPECT_EQ(rbs->TxMap[0]->u1.func, reinterpret_cast<tRBSMapFunc>(&RBS_CalcRollCnt_Std));
    // Two numbers were read before w ended the list. The count is at index 0, so 3 goes to index 1
    // and 4 to index 2.
    EXPECT_EQ(rbs->TxMap[0]->args.iargs[0], 2);
    EXPECT_EQ(rbs->TxMap[0]->args.iargs[2], 4);
    EXPECT_STREQ(rbs->TxMap[0]->text, "w");
    /* The fixed profile-1 counter: 0, 0, 14, 1, whatever follows. */
    EXPECT_EQ(rbs->TxMap[1]->args.iargs[3], 14);
    EXPECT_EQ(log.count(1, "RBS 0:  ECU (null) - Signal Q not available"), 1);
    EXPECT_EQ(log.count(1, "RBS 0: ECU (null) - Frame F9 not available"), 1);
    EXPECT_EQ(log.count(1, "RBS 0:  ECU (null) - Unknown Mapping Speed for Frame F0"), 1);
    EXPECT_EQ(log.count(1, "RBS 0: Parse Error on Signal .A"), 1);
    ASSERT_NE(rbs->TxFrames[0]->trigger, nullptr);
    EXPECT_EQ(rbs->TxFrames[0]->trigger->kind, 4);
    // The line gives no condition, and the trigger then gets the text 0.
    EXPECT_STREQ(rbs->TxFrames[0]->trigger->condition, "0");
    ASSERT_EQ(rbs->nRxMap, 1);
    // The signal and the simulation's map refer to the same record, so it must be freed through
    // one of them only.
    EXPECT_EQ(sigOf(rbs->RxFrames[0], 0)->funcs[0], rbs->RxMap[0]);
    RBS_FuncReg_Cleanup();
}

// Function keys are built from direction, ECU, frame and, where given, signal. The flag
// DictDefPrefixECU goes with the ECU part of these keys.
TEST_F(Mapping, FunctionKeys)
{
    // The registry is shared by all tests of the process, so this one clears it before and after
    // use.
    RBS_HookFunc_Clear();
    RBS_HookFunc_Register("Crc", RBS_HK_CRCFunc, reinterpret_cast<tRBSFunc>(&hookFn));
    RBS_HookFunc_Register("Hook", RBS_HK_HookFunc, reinterpret_cast<tRBSFunc>(&hookFn));
    RBS_HookFunc_Register("Frm", RBS_HK_FrameFunc, reinterpret_cast<tRBSFunc>(&hookFn));
    load(kFrameDesc, RBS_F_DictDefPrefixECU,
         "Tx.E.F0.CRCFunc = Crc 1 2\nTx.E.F0.B.HookFunc = Hook 7\nRx.*.R0.FrameFunc = Frm\nRx.*.R0.S.HookFunc = Nope\n");
    // The ECU lists end with a null pointer. The star is an ordinary element that appears
    // literally in the receive keys.
    const char* const ecusTx[] = {"E", nullptr};
    const char* const ecusRx[] = {"*", nullptr};
    EXPECT_EQ(RBS_BindFuncs(par, "Tx", ecusTx, rbs, 1), 0);
    EXPECT_EQ(RBS_BindFuncs(par, "Rx", ecusRx, rbs, 0), 0);
    const tRBSFrame* f0 = rbs->TxFrames[0];
    // CRCFunc here and FrameFunc on the receive side both fill the frameFunc cell of their frame.
    EXPECT_EQ(f0->frameFunc.func, reinterpret_cast<tRBSFunc>(&hookFn));
    EXPECT_EQ(f0->frameFunc.bind.nArgs, 2);
    EXPECT_EQ(sigOf(f0, 1)->hookFunc.bind.args[0], 7);
    // Signal A has no key of its own, so its cell stays empty without a message.
    EXPECT_EQ(sigOf(f0, 0)->hookFunc.func, nullptr);
    EXPECT_EQ(rbs->RxFrames[0]->frameFunc.func, reinterpret_cast<tRBSFunc>(&hookFn));
    // The name Nope is reported, but the binding call above still returned 0.
    EXPECT_EQ(log.count(1, "RBS 0: Hook function Nope not registered"), 1);
    RBS_HookFunc_Clear();
}

TEST_F(Mapping, PDUFunctionKeys)
{
    RBS_HookFunc_Clear();
    RBS_HookFunc_Register("Crc", RBS_HK_CRCFunc, reinterpret_cast<tRBSFunc>(&hookFn));
    load(kPDUDesc, RBS_F_PDUMode | RBS_F_DictDefPrefixECU, "Tx.E.P.A.CRCFunc = Crc 4\n");
    const char* const ecus[] = {"E", nullptr};
    EXPECT_EQ(RBS_BindFuncs(par, "Tx", ecus, rbs, 1), 0);
    // The key names the signal A, yet the function is stored at the PDU that contains it. The
    // signal is passed on as the second owner of the binding.
    EXPECT_EQ(pdu("P")->pduFunc.func, reinterpret_cast<tRBSFunc>(&hookFn));
    EXPECT_EQ(pdu("P")->pduFunc.bind.owner2, pdu("P")->items[0]);
    RBS_HookFunc_Clear();
}

// A frame name may carry a suffix of identifier, base cycle, repetition and channel, which is
// removed before the lookup. The name F_x has an underscore of its own, so cutting at the first
// one would fail. The numbers need not match the frame: its identifier is 16, and the suffixes 12
// and 0 are accepted as well.
TEST_F(Mapping, FrameIdentifierSuffixesOfQuantityNames)
{
    load("TxFrame.0 = F_x 0x10 0 8 0 0 E\nTxFrame.0.Signals:\n\tA 8 0 LSB \"\" UINT8 IDENTICAL 0\n", RBS_F_DictDefPrefixFrameId,
         "TxMap:\n\tF_x_12_0_1_A.A Const 1\n\tF_x_12_63_64_AB.A Const 2\n\tF_x_16.A Const 3\n\tF_x_12_0_65.A Const 4\n"
         "\tF_x_0.A Const 5\n\tF_x_3000.A Const 7\n\tF_x.A Const 6\n");
    ASSERT_EQ(RBS_ReadSignalMapping(par, "TxMap", nullptr, rbs, 1), 0);
    /* The last number is taken as a repetition first: 65 and 3000 are none, and stay. */
    ASSERT_EQ(rbs->nTxMap, 5);
    // The constants 4 and 7 are absent because their lines name no existing frame, which gives the
    // two messages counted below.
    const double want[5] = {1, 2, 3, 5, 6};
    for (int i = 0; i < 5; i++)
        EXPECT_DOUBLE_EQ(rbs->TxMap[i]->u2.constant, want[i]);
    EXPECT_EQ(log.count(1, "Signal A not available"), 2);
}
