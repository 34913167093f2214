/* The transmission control unit class: "null" passes the control unit's targets and declares
 * nothing, a kind gets the gear layout and the class quantities, the failures of New, the
 * drive-source torque target the class step never touches, the configuration reader and the
 * user's shift-avoidance setters. */
#include "powertrain/tests/ptTestKinds.h"

#include "quantities/DDict.h"

namespace {

// Registers stub kinds under the transmission control class, runs them through PTTransmCU_New,
// PTTransmCU_Calc and PTTransmCU_Delete, and compares the global records and the dictionary with
// what should have been copied or declared. The stubs keep their state at namespace scope:
// NoCalcInst serves both as an instance address and as a count of deletes, SeenCfg holds the
// configuration the last cfgNew received. The fixture registers the kinds after the base set-up,
// and targets() fills the records that the class step copies from.
int NoCalcInst = 0;
void* noCalcNew(tInfo*, tPTTransmCUCfgIF*, const char*)
{
    return &NoCalcInst;
}
void noCalcDelete(void*)
{
    NoCalcInst++;
}
void* nullNew(tInfo*, tPTTransmCUCfgIF*, const char*)
{
    // A null instance is how a kind reports that its New failed; PTTransmCU_New then returns -1.
    return nullptr;
}
tPTTransmCUCfgIF SeenCfg;
void* cfgNew(tInfo*, tPTTransmCUCfgIF* cfg, const char*)
{
    // Copied by value, so the test sees the configuration as it stood at the call, whatever is
    // written to it afterwards.
    SeenCfg = *cfg;
    return &SeenCfg;
}
int kindCalc(void*, tPTTransmCUIF* IF, double)
{
    // A marker value: the class step does not write this field, so 42.0 can only come from the
    // kind's own Calc.
    IF->GearBoxOut.Trq_DriveSrc_trg = 42.0;
    return 0;
}
// The instances of these kinds are a static object or null, so there is nothing to free.
void noDelete(void*)
{
}

// avoidA and avoidNew only lend their addresses to the setter test; nothing here calls them.
int avoidA(void)
{
    return 1;
}
void avoidNew(void)
{
}

class PTTransmCUT : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        DDict_Init();
        // Zeroed, so the Calc slot, which is not set below, stays empty and makes this kind
        // incomplete.
        tModelClassDescr d{};
        Model_SetSlot(&d, MODEL_SLOT_NEW, &noCalcNew);
        Model_SetSlot(&d, MODEL_SLOT_DELETE, &noCalcDelete);
        Model_RegisterStd(ModelClass_PTTransmCU, "NoCalc", &d);
        tModelClassDescr n{};
        Model_SetSlot(&n, MODEL_SLOT_NEW, &nullNew);
        // Calc is present here, which leaves the null instance as the only reason for this kind to
        // fail.
        Model_SetSlot(&n, MODEL_SLOT_CALC, &kindCalc);
        Model_SetSlot(&n, MODEL_SLOT_DELETE, &noDelete);
        Model_RegisterStd(ModelClass_PTTransmCU, "NullNew", &n);
        tModelClassDescr c{};
        Model_SetSlot(&c, MODEL_SLOT_NEW, &cfgNew);
        Model_SetSlot(&c, MODEL_SLOT_CALC, &kindCalc);
        Model_SetSlot(&c, MODEL_SLOT_DELETE, &noDelete);
        Model_RegisterStd(ModelClass_PTTransmCU, "Cfg", &c);
    }
    void TearDown() override
    {
        // Also runs after tests that deleted the unit themselves or whose New failed, so the
        // delete has to accept an empty instance.
        PTTransmCU_Delete();
        DDict_Cleanup();
        PTFixture::TearDown();
    }
    /* Targets of the control unit for the main gearbox and motor gearbox 0. */
    static void targets()
    {
        tPTControlIF& C = PowerTrain.ControlIF;
        C.Ignition = 1;
        C.SelectorCtrl = 2;
        C.Gas = 0.6;
        // The positions 0.4, 0.2 and 0.9 differ, so a mix-up among the three clutches shows.
        C.ClutchOut.Pos = 0.4;
        C.GearBoxOut.GearNoTrg = 3;
        C.GearBoxOut.set_ParkBrake = 1;
        C.GearBoxOut.i_trg = 1.7;
        C.GearBoxOut.Clutch.Pos = 0.2;
        C.GearBoxM_Out[0].GearNoTrg = 2;
        C.GearBoxM_Out[0].Clutch.Pos = 0.9;
        PowerTrain.GearBoxIF.GearNo = 2;
        PowerTrain.GearBoxIF.rotv_in = 123.0;
        PowerTrain.ClutchIF.Trq_out = 77.0;
    }
};

TEST_F(PTTransmCUT, NullPassesTargetsAndDeclaresNothing)
{
    // A missing key, "null 1" and "null" without a version must all select the same kind. The cast
    // gives the list one element type, without which it could not be deduced from nullptr and
    // string literals.
    for (const char* kind : {static_cast<const char*>(nullptr), "null 1", "null"}) {
        PTParams p;
        if (kind)
            p.set("PowerTrain.TCU.Kind", kind);
        powerTrain.TransmCU.CfgIF.nGearBoxM = 1;
        ASSERT_EQ(PTTransmCU_New(p.inf), 0) << (kind ? kind : "default");
        EXPECT_EQ(DDictFind("PT.TCU.Status"), nullptr);
        EXPECT_EQ(DDictFind("PT.TCU.GB.GearNoTrg"), nullptr);
        const tPTTransmCUIF& IF = PowerTrain.TransmCUIF;
        // The loop below also covers entries of GearBoxM_Out beyond the single motor gearbox
        // configured.
        EXPECT_EQ(IF.GearBoxOut.Trq_DriveSrc_trg, PT_NOTSET);
        for (const auto& o : IF.GearBoxM_Out)
            EXPECT_EQ(o.Trq_DriveSrc_trg, PT_NOTSET);
        targets();
        ASSERT_EQ(PTTransmCU_Calc(0.001), 0);
        EXPECT_EQ(IF.Ignition, 1);
        EXPECT_EQ(IF.SelectorCtrl, 2);
        // Load takes its value from the control unit's Gas.
        EXPECT_EQ(IF.Load, 0.6);
        EXPECT_EQ(IF.ClutchOut.Pos, 0.4);
        EXPECT_EQ(IF.GearBoxOut.GearNoTrg, 3);
        EXPECT_EQ(IF.GearBoxOut.set_ParkBrake, 1);
        EXPECT_EQ(IF.GearBoxOut.i_trg, 1.7);
        EXPECT_EQ(IF.GearBoxOut.Clutch.Pos, 0.2);
        EXPECT_EQ(IF.GearBoxM_Out[0].GearNoTrg, 2);
        EXPECT_EQ(IF.GearBoxM_Out[0].Clutch.Pos, 0.9);
        // The actual gear 2 arrives in GearBoxIn, while the target 3 went to GearBoxOut.
        EXPECT_EQ(IF.GearBoxIn.GearNo, 2);
        EXPECT_EQ(IF.GearBoxIn.rotv_in, 123.0);
        EXPECT_EQ(IF.ClutchIn.Trq_out, 77.0);
        EXPECT_EQ(IF.GearBoxOut.Trq_DriveSrc_trg, PT_NOTSET) << "the class step leaves it alone";
        PTTransmCU_Delete();
    }
}

TEST_F(PTTransmCUT, KindGetsLayoutAndClassQuantities)
{
    tPTGearBoxCfgIF& gb = powerTrain.GearBox.CfgIF;
    gb.GBKind = GBKind_Manual;
    gb.nFGears = 2;
    // Gears count from 1: with nFGears = 2 the ratios stand at indices 1 and 2.
    gb.iForwardGears[1] = 3.5;
    gb.iForwardGears[2] = 2.0;
    gb.nBGears = 1;
    gb.iBackwardGears[1] = -3.2;
    powerTrain.Clutch.CfgIF.ClKind = ClKind_Friction;
    powerTrain.GearBoxM[1].CfgIF.nFGears = 1;
    powerTrain.GearBoxM[1].CfgIF.iForwardGears[1] = 9.0;
    powerTrain.TransmCU.CfgIF.nGearBoxM = 2;
    PTParams p;
    p.set("PowerTrain.TCU.Kind", "Cfg");
    ASSERT_EQ(PTTransmCU_New(p.inf), 0);
    // New must gather the clutch and gearbox configurations before it calls the kind's New,
    // because SeenCfg was filled inside that call.
    EXPECT_EQ(SeenCfg.ClKind, ClKind_Friction);
    EXPECT_EQ(SeenCfg.GearBox.nFGears, 2);
    EXPECT_EQ(SeenCfg.GearBox.iForwardGears[2], 2.0);
    EXPECT_EQ(SeenCfg.GearBox.iBackwardGears[1], -3.2);
    EXPECT_EQ(SeenCfg.GearBoxM[1].iForwardGears[1], 9.0);
    EXPECT_EQ(PowerTrain.TransmCUIF.CfgIF, &powerTrain.TransmCU.CfgIF);
    for (const char* q : {"PT.TCU.Status", "PT.TCU.Clutch.Pos", "PT.TCU.GB.Clutch_dis.Pos", "PT.TCU.GB.GearNoTrg_dis",
                          "PT.TCU.GB.i_trg", "PT.TCU.GB.set_ParkBrake", "PT.TCU.GB.Trq_DriveSrc_trg",
                          "PT.TCU.GB_M.GearNoTrg", "PT.TCU.GB_M1.Trq_DriveSrc_trg", "PT.TCU.GB_M1.set_ParkBrake"})
        EXPECT_NE(DDictFind(q), nullptr) << q;
    // Motor gearbox 0 is named GB_M without a number and gearbox 1 is GB_M1. With two gearboxes
    // GB_M2 is past the end, and GB_M0 is not a name at all.
    EXPECT_EQ(DDictFind("PT.TCU.GB_M2.GearNoTrg"), nullptr);
    EXPECT_EQ(DDictFind("PT.TCU.GB_M0.GearNoTrg"), nullptr);

    /* the kind's drive-source target outlives the next class step's copying */
    targets();
    PTTransmCU_Calc(0.001);
    EXPECT_EQ(PowerTrain.TransmCUIF.GearBoxOut.Trq_DriveSrc_trg, 42.0);
    // Going from 3 to 1 between two steps shows that the targets are copied anew in the step, not
    // just once after New.
    PowerTrain.ControlIF.GearBoxOut.GearNoTrg = 1;
    PTTransmCU_Calc(0.001);
    EXPECT_EQ(PowerTrain.TransmCUIF.GearBoxOut.GearNoTrg, 1);
}

TEST_F(PTTransmCUT, FailuresOfNew)
{
    struct Case {
        const char* kind;
        const char* msg;
    } const cases[] = {
        {"Foo 1", "PowerTrain.TCU: Unknown kind 'Foo', version 1"},
        {"NullNew", nullptr},
        {"NoCalc", nullptr},
    };
    for (const Case& c : cases) {
        PTLog log;
        PTParams p;
        p.set("PowerTrain.TCU.Kind", c.kind);
        // The counter is not reset between tests, so only its increase by one is checked.
        const int deleted = NoCalcInst;
        EXPECT_EQ(PTTransmCU_New(p.inf), -1) << c.kind;
        if (c.msg) {
            EXPECT_TRUE(log.has(c.msg)) << log.all();
        }
        EXPECT_EQ(powerTrain.TransmCU.K.Inst, nullptr) << c.kind;
        // The descriptor is emptied together with the instance, and the step below then returns 0
        // without a unit.
        EXPECT_EQ(Model_CalcFunc(&powerTrain.TransmCU.K.Descr), nullptr);
        EXPECT_EQ(DDictFind("PT.TCU.Status"), nullptr);
        if (std::strcmp(c.kind, "NoCalc") == 0) {
            EXPECT_EQ(NoCalcInst, deleted + 1) << "the instance made is deleted";
        }
        EXPECT_EQ(PTTransmCU_Calc(0.001), 0);
    }
}

TEST_F(PTTransmCUT, ReadCfgIFAndUserHooks)
{
    // Zeroed first, so the 1 read below is the reader's default and not a leftover.
    tPTTransmCUCfgIF cfg{};
    PTParams p;
    EXPECT_EQ(PTTransmCU_ReadCfgIF(p.inf, &cfg, "FMU"), 0);
    EXPECT_EQ(cfg.AutoWithMan, 1);
    p.set("PowerTrain.TCU.AutoWithMan", "no");
    EXPECT_EQ(PTTransmCU_ReadCfgIF(p.inf, &cfg, "FMU"), 0);
    EXPECT_EQ(cfg.AutoWithMan, 0);

    PTTransmCU_SetUserShiftAvoidFunc(&avoidA);
    // Null is ignored and the function set before stays. The setters therefore cannot clear the
    // hooks, and the test ends by assigning the globals directly.
    PTTransmCU_SetUserShiftAvoidFunc(nullptr);
    EXPECT_EQ(User_ShiftAvoidFunc, &avoidA);
    PTTransmCU_SetUserShiftAvoidNew(&avoidNew);
    PTTransmCU_SetUserShiftAvoidNew(nullptr);
    EXPECT_EQ(User_ShiftAvoid_New, &avoidNew);
    User_ShiftAvoidFunc = nullptr;
    User_ShiftAvoid_New = nullptr;
}

} // namespace
