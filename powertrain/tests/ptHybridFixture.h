/*
 * What the tests of the hybrid control kinds (Micro, parallel, axle split) share: a fixture
 * that creates a control kind on hand-set powertrain records (batteries, engine limits, no
 * outside torque requests), steps PTControl_Calc until a condition holds and takes the
 * key-operated start into Drive with the engine running; and for the powertrain-kind tests an
 * engine kind of 6000 rpm and an ISG kind on high voltage 1 that generates up to 5000 rpm.
 */
#ifndef KS_POWERTRAIN_TESTS_PTHYBRIDFIXTURE_H
#define KS_POWERTRAIN_TESTS_PTHYBRIDFIXTURE_H

#include "ptTestKinds.h"

#include "powertrain/control/PTControl.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"

class PTHybridCtlFixture : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PTControlOSM_Generic_Register();
        DDict_Init();
    }
    void TearDown() override
    {
        PTControl_Delete();
        InfoParam_Bind(InfoParamId_PTControlOSM, nullptr);
        DVA_ReleaseAll();
        DDict_Cleanup();
        PTFixture::TearDown();
    }
    /* The control kind with a linear pedal from -40 Nm to trqFull, batteries at 80 %, the layout
     * set by the caller. */
    int newCtl(PTParams& p, const char* kind, const char* trqFull = "300")
    {
        p.set("PowerTrain.Control.Kind", kind)
            .set("PowerTrain.Control.StartEngineWithSST", "0")
            .set("PowerTrain.Control.GasInterpret.Mode", "Linear")
            .set("PowerTrain.Control.GasInterpret.TrqFull", trqFull)
            .set("PowerTrain.Control.GasInterpret.TrqZero", "-40");
        powerTrain.PT.CfgIF.nWheels = 4;
        powerTrain.BatteryCU.Cfg.BattLV = powerTrain.BatteryCU.Cfg.BattHV = {10.0, 90.0, 10.0, 12.0};
        tPowerTrain& PT = PowerTrain;
        PT.TransmCUIF.GearBoxOut.Trq_DriveSrc_trg = PT_NOTSET;
        PT.TransmCUIF.GearBoxOut.GearNoTrg = PT_NOTSET;
        for (auto& g : PT.TransmCUIF.GearBoxM_Out)
            g.Trq_DriveSrc_trg = PT_NOTSET;
        for (auto& d : PT.IF.DriveSrcIn)
            d.Trq_trg = PT_NOTSET;
        PT.BatteryCUIF.SOC_LV = PT.BatteryCUIF.SOC_HV = 80.0;
        PT.BatteryCUIF.BattHV.Pwr_max = PT.BatteryCUIF.BattLV.Pwr_max = 1e6;
        PT.EngineCUIF.TrqFull = 300.0;
        PT.EngineCUIF.TrqDrag = -40.0;
        return PTControl_New(p.inf);
    }
    static tPTControlIF& C() { return PowerTrain.ControlIF; }
    static tPowerTrainIF& In() { return PowerTrain.IF; }
    static int mode() { return ptControl.StrategyMode; }
    template <class P>
    int until(P pred, int n = 20000)
    {
        for (int k = 1; k <= n; k++) {
            PTControl_Calc(0.001);
            if (pred())
                return k;
        }
        return -1;
    }
    /* Key mode: from Absent through the start (brake and clutch pressed) into Drive, engine
     * running at 80 rad/s, mode EngDrive, pedals released. */
    void toDrive()
    {
        In().Key = 1;
        ASSERT_GT(until([] { return C().OperationState == PTOperState_PowerOff; }), 0);
        In().Key = 4;
        In().Brake = 1.0;
        In().Clutch = 1.0;
        In().SelectorCtrl = 0;
        PowerTrain.EngineCUIF.Engine_on = 1;
        PowerTrain.EngineCUIF.rotv = 80.0;
        ASSERT_GT(until([] { return C().OperationState == PTOperState_Drive; }), 0);
        In().Key = 3;
        In().Brake = 0.0;
        In().Clutch = 0.0;
        In().SelectorCtrl = 1;
        ASSERT_EQ(mode(), StratMode_EngDrive);
    }
};

/* Engine "TEng6000" and ISG "TIsg5000" besides the test kinds of ptTestKinds.h. */
namespace pthybtest {
inline void* engNew6000(tInfo*, tPTEngineCfgIF* cfg, const char*, const char*)
{
    cfg->rotv_max = 6000.0 * 0.104719755;
    return &Tk;
}
inline void* isgNew5000(tInfo*, tPTMotorCfgIF* cfg, const char*, const char*)
{
    cfg->rotv_Gen_max = 5000.0 * 0.104719755;
    cfg->Level = 1;
    return &Tk;
}
inline int calcNop(void*, void*, double)
{
    return 0;
}
inline void noDelete(void*)
{
}
inline void reg(int cls, const char* name, void* fnNew)
{
    tModelClassDescr d{};
    d.Slot[MODEL_SLOT_NEW - 1].Func = reinterpret_cast<tModelFunc>(fnNew);
    d.Slot[MODEL_SLOT_CALC - 1].Func = reinterpret_cast<tModelFunc>(&calcNop);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &noDelete);
    Model_RegisterStd(cls, name, &d);
}
inline void registerSpeedKinds()
{
    reg(ModelClass_PTEngine, "TEng6000", reinterpret_cast<void*>(&engNew6000));
    reg(ModelClass_PTMotor, "TIsg5000", reinterpret_cast<void*>(&isgNew5000));
}
} // namespace pthybtest

#endif
