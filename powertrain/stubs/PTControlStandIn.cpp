/*
 * Stand-in for the class glue of the powertrain control unit (class PTControl, key
 * "PowerTrain.Control", default kind "Generic 1") until the control unit issue builds the class
 * frame and deletes this file. It copies the configuration the kinds need, steps a registered
 * kind once per cycle with the driver inputs and copies its state outputs back; the measurement
 * copy, the class quantities, the output presets and direct variable access at point PTC come
 * with that issue.
 */
#include "powertrain/stubs/ptStandIn.h"

#include "params/InfoAccess.h"

#include <algorithm>

int PTControl_New(tInfo* vhcl)
{
    auto& S = powerTrain.Control;
    PT_SlotClear(&S.K);
    tPTControlCfgIF& c = S.CfgIF;
    const tPowerTrainCfgIF& pc = powerTrain.PT.CfgIF;
    const tPTEngineCfgIF& eng = powerTrain.Engine.CfgIF;
    const tPTGearBoxCfgIF& gb = powerTrain.GearBox.CfgIF;
    c.PTKind = pc.PTKind;
    c.ClKind = powerTrain.Clutch.CfgIF.ClKind;
    c.nWheels = pc.nWheels;
    c.WheelRadius = pc.WheelRadius;
    c.Aero_Frcx = pc.Aero_Frcx;
    c.DL_iDiff_mean = pc.DL_iDiff_mean;
    for (int k = 0; k < PT_NDRIVESRC; k++)
        c.DriveSource[k].Pos = powerTrain.DriveLine.CfgIF.DriveSourcePos[k];
    c.Engine.rotv_max = eng.rotv_max;
    c.Engine.rotv_idle = eng.rotv_idle;
    c.Engine.rotv_opt = eng.rotv_opt;
    c.Engine.TrqFull = eng.TrqFull;
    c.Engine.TrqDrag = eng.TrqDrag;
    c.Engine.TrqOpt = eng.TrqOpt;
    c.GearBox.GBKind = gb.GBKind;
    c.GearBox.ClKind = gb.ClKind;
    c.GearBox.nFGears = std::clamp(gb.nFGears, 0, PT_NGEARS - 1);
    c.GearBox.nBGears = std::clamp(gb.nBGears, 0, PT_NGEARS - 1);
    for (int k = 0; k <= c.GearBox.nFGears; k++)
        c.GearBox.iForwardGears[k] = gb.iForwardGears[k];
    for (int k = 0; k <= c.GearBox.nBGears; k++)
        c.GearBox.iBackwardGears[k] = gb.iBackwardGears[k];
    c.StartEngineWithSST = iGetIntDef(vhcl, "PowerTrain.Control.StartEngineWithSST", 0);
    c.Velocity_max = iGetIntDef(vhcl, "PowerTrain.Control.Velocity_max", 260) * PT_KmhToMS;
    PowerTrain.ControlIF.CfgIF = &c;
    PowerTrain.ControlIF.StrategyMode = -1;

    PTKindRef ref;
    if (!PT_StandInFind(ref, vhcl, ModelClass_PTControl, "PowerTrain.Control", "Generic 1", InfoParamId_PTControl))
        return 0;
    void* inst;
    if (PT_KindNew(ref, &inst, &c) < 0)
        return -1;
    PT_SlotKeep(&S.K, ref, InfoParamId_PTControl, inst);
    return 0;
}

int PTControl_Calc(double dt)
{
    tPTControlIF& C = PowerTrain.ControlIF;
    tPowerTrainIF& IF = PowerTrain.IF;
    C.Key = IF.Key;
    C.SST = IF.SST;
    C.SelectorCtrl = IF.SelectorCtrl;
    C.GearNoTrg = IF.GearNoTrg;
    C.Clutch = IF.Clutch;
    C.Gas = IF.Gas;
    C.Brake = IF.Brake;
    C.Velocity = IF.Velocity;
    for (int k = 0; k < 5; k++)
        C.UserSignal[k] = IF.UserSignal[k];
    const int n = std::clamp(powerTrain.Control.CfgIF.nWheels, 0, static_cast<int>(PT_NWHEELS));
    for (int i = 0; i < n; i++) {
        C.WheelIn[i].Trq_BrakeReg_trg = IF.WheelIn[i].Trq_BrakeReg_trg;
        C.DriveSrcIn[i].Trq_trg = IF.DriveSrcIn[i].Trq_trg;
    }
    const tPTClassSlot& K = powerTrain.Control.K;
    auto calc = PT_Slot<int(void*, tPTControlIF*, double)>(K, MODEL_SLOT_CALC);
    const int rv = calc ? calc(K.Inst, &C, dt) : 0;
    IF.Ignition = C.Ignition;
    IF.OperationState = C.OperationState;
    IF.OperationError = C.OperationError;
    for (int i = 0; i < n; i++) {
        IF.WheelOut[i].Trq_BrakeReg = C.WheelOut[i].Trq_BrakeReg;
        IF.WheelOut[i].Trq_BrakeReg_max = C.WheelOut[i].Trq_BrakeReg_max;
    }
    return rv;
}

void PTControl_Delete(void)
{
    PT_SlotDelete(&powerTrain.Control.K);
}
