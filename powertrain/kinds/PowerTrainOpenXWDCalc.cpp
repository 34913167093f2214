/*
 * The cycle of the powertrain kind "OpenXWD": the control unit once per cycle, then OSRate
 * sub-steps of the variant's components and outside model, each followed by the wheel step that
 * integrates the wheels from the outside model's drive torques and wheel-side inertias plus the
 * brake, tire and bearing torques (semi-implicit Euler: speed first, then the angle).
 *
 * What links the sub-steps is interface data: the gearbox reads the output speed the drive line
 * returned in the previous sub-step, the outside models the previous sub-step's wheel speeds.
 * "Inert" and "Inert_DL" of the power balance are cleared every sub-step, so a cycle leaves the
 * last sub-step's values. Main thread only; nothing is allocated and the step never fails.
 */
#include "powertrain/PowerTrainXWD.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/PowerBalanceRecord.h"

#include <cmath>

namespace {

void addSupp(tPowerTrainIF* IF, const tPTXWDTrq3& b1, const tPTXWDTrq3& b1b, const tPTXWDTrq2& eng, bool assign)
{
    const double s1[3] = {b1.rx, b1.ry, b1.rz}, s1b[3] = {b1b.rx, b1b.ry, b1b.rz};
    for (int k = 0; k < 3; k++) {
        IF->Trq_Supp2Bdy1[k] = (assign ? 0.0 : IF->Trq_Supp2Bdy1[k]) + s1[k];
        IF->Trq_Supp2Bdy1B[k] = (assign ? 0.0 : IF->Trq_Supp2Bdy1B[k]) + s1b[k];
    }
    IF->Trq_Supp2BdyEng[0] = (assign ? 0.0 : IF->Trq_Supp2BdyEng[0]) + eng.rx;
    IF->Trq_Supp2BdyEng[1] = (assign ? 0.0 : IF->Trq_Supp2BdyEng[1]) + eng.ry;
}

void subStepWithEngine(tPTOpenXWD& R, tPowerTrainIF* IF, double h)
{
    tPowerTrain& PT = PowerTrain;
    const tPowerTrainPriv& P = powerTrain;
    PT_ResetSuppTrq();
    PTDriveLine_ClearDriveTrq();
    PTEngineCU_Calc(h);
    PTEngine_Calc(h);
    PTMotorCU_Calc(h);
    PTMotor_Calc(h, -1);
    PTTransmCU_Calc(h);
    PTClutch_Calc(h);
    const double* axis = P.Engine.CfgIF.CrankAxis;
    PT_AddSuppTrq(P.GearBox.CfgIF.Bdy.Mount, axis, PT.ClutchIF.Trq_SuppInert);
    PTGearBox_Calc(h);
    PT_AddSuppTrq(P.GearBox.CfgIF.Bdy.Mount, axis, PT.GearBoxIF.Trq_SuppInert);
    PowerTrain_OpenXWD_DLStep(&R, IF, h, -1);
    PTBatteryCU_Calc(h);
    PTPowerSupply_Calc(h);
}

void subStepWithMotor(tPTOpenXWD& R, tPowerTrainIF* IF, double h)
{
    tPowerTrain& PT = PowerTrain;
    PT_ResetSuppTrq();
    PTDriveLine_ClearDriveTrq();
    PTMotorCU_Calc(h);
    PTMotor_Calc(h, 0);
    PTTransmCU_Calc(h);
    tPTGearBoxIF& G = PT.GearBoxMIF[0];
    const tPTTransmCUGearBoxOut& go = PT.TransmCUIF.GearBoxM_Out[0];
    tPTMotorIF& mot = PT.MotorIF[0];
    G.GearNoTrg = go.GearNoTrg;
    G.set_parkBrake = go.set_ParkBrake;
    G.ClutchIn.Pos = go.Clutch.Pos;
    G.Inert_in = mot.Inert;
    G.Trq_in = mot.Trq;
    const tPTClassSlot& K = powerTrain.GearBoxM[0].K;
    if (auto calc = PT_Slot<int(void*, tPTGearBoxIF*, double)>(K, MODEL_SLOT_CALC))
        calc(K.Inst, &G, h);
    mot.rot = G.rot_in;
    mot.rotv = G.rotv_in;
    if (PT_FormsPowerTerms()) {
        PowerDelta.PT.GearBoxM[0] = G.Trq_in * G.rotv_in - G.Trq_out * G.rotv_out;
        PowerDelta.PT.Inert += G.rotv_in * G.Trq_SuppInert;
    }
    PowerTrain_OpenXWD_DLStep(&R, IF, h, 0);
    IF->Trq_Supp2BdyEng[0] = 0.0;
    IF->Trq_Supp2BdyEng[1] = 0.0;
    PTBatteryCU_Calc(h);
    PTPowerSupply_Calc(h);
}

void gearBoxTrg(tPTXWDGearBoxIn& d, const tPTControlGearBoxOut& s, bool withRatio)
{
    d.GearNoTrg = s.GearNoTrg;
    d.GearNoTrg_dis = s.GearNoTrg_dis;
    d.set_ParkBrake = s.set_ParkBrake;
    if (withRatio)
        d.i_trg = s.i_trg;
    d.rotv_in_trg = s.rotv_in_trg;
    d.Trq_out_trg = s.Trq_out_trg;
    d.Clutch = {s.Clutch.Pos, s.Clutch.rotv_out_trg, s.Clutch.Trq_out_trg};
    d.Clutch_dis = {s.Clutch_dis.Pos, s.Clutch_dis.rotv_out_trg, s.Clutch_dis.Trq_out_trg};
}

/* Variant 2, step 2.1: the targets of the built-in control units into the outside interface. */
void targetsToOutside(tPTOpenXWD& R, const tPowerTrainIF* IF)
{
    const tPowerTrain& PT = PowerTrain;
    const tPTControlIF& C = PT.ControlIF;
    tPowerTrainXWDIF& X = R.PTIF;
    X.Ignition = IF->Ignition;
    X.Gas = IF->Gas;
    X.SelectorCtrl = IF->SelectorCtrl;
    X.Velocity = IF->Velocity;
    if (R.ECU_used) {
        X.EngineIn.FuelCutOff = PT.EngineCUIF.FuelCutOff;
        X.EngineIn.Load = PT.EngineCUIF.Load;
    } else {
        X.EngineIn.set_ISC = C.EngineOut.set_ISC;
        X.EngineIn.FuelCutOff = C.EngineOut.FuelCutOff;
        X.EngineIn.Load = C.EngineOut.Load;
        X.EngineIn.Trq_trg = C.EngineOut.Trq_trg;
        X.EngineIn.rotv_trg = C.EngineOut.rotv_trg;
    }
    auto machine = [&](tPTXWDMachineIn& d, const tPTMotorCUMachineOut& cu, const tPTControlMachineOut& c) {
        if (R.MCU_used)
            d.Load = cu.Load;
        else
            d = {c.Load, c.Trq_trg, c.rotv_trg};
    };
    machine(X.ISGIn, PT.MotorCUIF.ISGOut, C.ISGOut);
    for (int i = 0; i < R.nMotor; i++)
        machine(X.MotorIn.m[i], PT.MotorCUIF.MotorOut[i], C.MotorOut[i]);
    if (R.TCU_used) {
        const tPTTransmCUIF& T = PT.TransmCUIF;
        X.ClutchIn.Pos = T.ClutchOut.Pos;
        auto gb = [](tPTXWDGearBoxIn& d, const tPTTransmCUGearBoxOut& s, bool withRatio) {
            d.GearNoTrg = s.GearNoTrg;
            d.GearNoTrg_dis = s.GearNoTrg_dis;
            d.set_ParkBrake = s.set_ParkBrake;
            if (withRatio)
                d.i_trg = s.i_trg;
            d.Clutch.Pos = s.Clutch.Pos;
            d.Clutch_dis.Pos = s.Clutch_dis.Pos;
        };
        gb(X.GearBoxIn, T.GearBoxOut, true);
        for (int i = 0; i < R.nGearBoxM; i++)
            gb(X.GearBoxM_In.GB_m[i], T.GearBoxM_Out[i], false);
    } else {
        X.ClutchIn = {C.ClutchOut.Pos, C.ClutchOut.rotv_out_trg, C.ClutchOut.Trq_out_trg};
        gearBoxTrg(X.GearBoxIn, C.GearBoxOut, true);
        for (int i = 0; i < R.nGearBoxM; i++)
            gearBoxTrg(X.GearBoxM_In.GB_m[i], C.GearBoxM_Out[i], false);
    }
    X.PwrSupplyIn.Pwr_HV1toLV_trg = R.BCU_used ? PT.BatteryCUIF.Pwr_HV1toLV_trg : C.PwrSupplyOut.Pwr_HV1toLV_trg;
}

/* A clutch's measured speeds, torques and ratio into the transmission control unit's, the
 * clutch's or the gearbox's record (all name them alike). */
template <class Dst, class Src>
void clutchState(Dst& d, const Src& s)
{
    d.rotv_in = s.rotv_in;
    d.rotv_out = s.rotv_out;
    d.Trq_in = s.Trq_in;
    d.Trq_out = s.Trq_out;
    d.i_TrqIn2Out = s.i_TrqIn2Out;
}

/* One gearbox's measurements: into the gearbox interface with a transmission control unit in
 * use, otherwise into that unit's input and output blocks. */
void gearBoxMeas(bool tcuUsed, const tPTXWDGearBoxOut& s, int gearNo, tPTGearBoxIF& gb, tPTTransmCUGearBoxIn& in,
                 tPTTransmCUGearBoxOut& out)
{
    if (tcuUsed) {
        gb.GearNo = gearNo;
        gb.GearNo_dis = s.GearNo_dis;
        gb.i = s.i;
        gb.rotv_in = s.rotv_in;
        gb.rotv_out = s.rotv_out;
        gb.Trq_in = s.Trq_in;
        gb.Trq_out = s.Trq_out;
        clutchState(gb.ClutchOut, s.Clutch);
        clutchState(gb.Clutch_dis_Out, s.Clutch_dis);
        return;
    }
    in.GearNo = gearNo;
    in.GearNo_dis = s.GearNo_dis;
    in.i = s.i;
    in.rotv_in = s.rotv_in;
    in.rotv_out = s.rotv_out;
    in.Trq_in = s.Trq_in;
    in.Trq_out = s.Trq_out;
    clutchState(in.Clutch, s.Clutch);
    clutchState(in.Clutch_dis, s.Clutch_dis);
    out.Trq_DriveSrc_trg = s.Trq_DriveSrc_trg;
    out.Clutch.Pos = s.Clutch.Pos;
    out.Clutch_dis.Pos = s.Clutch_dis.Pos;
}

/* Variant 2, step 3: the outside model's measurements to the built-in components or, where a
 * control unit is not in use, into that unit's interface in its place. */
void measurementsFromOutside(tPTOpenXWD& R, const tPowerTrainIF* IF)
{
    tPowerTrain& PT = PowerTrain;
    const tPowerTrainXWDIF& X = R.PTIF;
    const int nw = R.nWheels;
    if (R.ECU_used) {
        PT.EngineIF.rotv = IF->Engine_rotv;
        PT.EngineIF.Trq = X.EngineOut.Trq;
        PT.EngineIF.FuelFlow = X.EngineOut.FuelFlow;
    } else {
        tPTEngineCUIF& E = PT.EngineCUIF;
        E.rotv = IF->Engine_rotv;
        E.Trq = X.EngineOut.Trq;
        E.FuelFlow = X.EngineOut.FuelFlow;
        E.Status = X.ECU_Status;
        if (!R.DVAMode)   /* in DVA mode the quantity writes the flag itself */
            E.Engine_on = static_cast<signed char>(X.EngineOut.EngineOn);
        E.TrqDrag = X.EngineOut.TrqDrag;
        E.TrqFull = X.EngineOut.TrqFull;
        E.TrqOpt = X.EngineOut.TrqOpt;
    }
    auto machine = [&](const tPTXWDMachineOut& s, tPTMotorIF* mot, tPTMotorCUMachineIn& in, tPTMotorCUMachineOut& out) {
        if (R.MCU_used) {
            mot->rotv = s.rotv;
            mot->Trq = s.Trq;
            mot->PwrElec = s.PwrElec;
        } else {
            in.rotv = s.rotv;
            in.Trq = s.Trq;
            in.PwrElec = s.PwrElec;
            out.TrqMot_max = s.TrqMot_max;
            out.TrqGen_max = s.TrqGen_max;
        }
    };
    machine(X.ISGOut, &PT.ISGIF, PT.MotorCUIF.ISGIn, PT.MotorCUIF.ISGOut);
    for (int i = 0; i < R.nMotor; i++)
        machine(X.MotorOut.m[i], &PT.MotorIF[i], PT.MotorCUIF.MotorIn[i], PT.MotorCUIF.MotorOut[i]);
    if (!R.MCU_used)
        PT.MotorCUIF.Status = X.MCU_Status;

    tPTTransmCUIF& T = PT.TransmCUIF;
    if (R.TCU_used) {
        clutchState(PT.ClutchIF, X.ClutchOut);
    } else {
        clutchState(T.ClutchIn, X.ClutchOut);
        T.Status = X.TCU_Status;
        T.ClutchOut.Pos = X.ClutchOut.Pos;
    }
    gearBoxMeas(R.TCU_used, X.GearBoxOut, IF->GearNo, PT.GearBoxIF, T.GearBoxIn, T.GearBoxOut);
    for (int i = 0; i < R.nGearBoxM; i++)
        gearBoxMeas(R.TCU_used, X.GearBoxM_Out.GB_m[i], X.GearBoxM_Out.GB_m[i].GearNo, PT.GearBoxMIF[i],
                    T.GearBoxM_In[i], T.GearBoxM_Out[i]);

    auto put = [](const tPTXWDBattOut& s, auto& d) {
        d.Current = s.Current;
        d.AOC = s.AOC;
        d.Energy = s.Energy;
        d.Temp = s.Temp;
        d.Pwr_max = s.Pwr_max;
    };
    auto batt = [&](const tPTXWDBattOut& s, auto& ps, auto& bcu) {
        if (R.BCU_used)
            put(s, ps);
        else
            put(s, bcu);
    };
    batt(X.BattLVOut, PT.PowerSupplyIF.BattLV, PT.BatteryCUIF.BattLV);
    batt(X.BattHVOut, PT.PowerSupplyIF.BattHV, PT.BatteryCUIF.BattHV);
    if (!R.BCU_used) {
        tPTBatteryCUIF& B = PT.BatteryCUIF;
        B.Status = X.BCU_Status;
        B.SOC_LV = X.BattLVOut.SOC;
        B.SOH_LV = X.BattLVOut.SOH;
        B.SOC_HV = X.BattHVOut.SOC;
        B.SOH_HV = X.BattHVOut.SOH;
    }

    tPTControlIF& C = PT.ControlIF;
    for (int k = 0; k < nw; k++) {
        C.ISGIn.i_M2W[k] = X.ISGOut.i_M2W[k];
        for (int i = 0; i < R.nMotor; i++)
            C.MotorIn[i].i_M2W[k] = X.MotorOut.m[i].i_M2W[k];
    }
    tPTPowerSupplyIF& S = PT.PowerSupplyIF;
    const auto& o = X.PwrSupplyOut;
    PT_CopyPowerSupply(S, o);
}

void powerBalanceOutside(const tPTOpenXWD& R)
{
    auto& D = PowerDelta.PT;
    const tPowerTrainXWDIF& X = R.PTIF;
    const auto& pd = X.PowerDelta;
    D.CDiff = pd.Diffs;
    D.Shafts = pd.Shafts;
    D.Spring_DL = pd.Spring_DL;
    D.PlanetGear = pd.PlanetGear;
    D.PowerSupply = pd.PowerSupply;
    D.Inert_DL += pd.Inert_DL;
    D.Inert += pd.Inert;
    D.ISG = X.ISGOut.PwrElec - X.ISGOut.Trq * X.ISGOut.rotv;
    const tPTBatteryCUIF& B = PowerTrain.BatteryCUIF;
    D.Battery_LV = -B.BattLV.Current * X.PwrSupplyOut.Voltage_LV;
    D.Battery_HV = -B.BattHV.Current * X.PwrSupplyOut.Voltage_HV1;
    for (int k = 0; k < R.nMotor; k++) {
        const tPTXWDMachineOut& m = X.MotorOut.m[k];
        D.Motor[k] = m.PwrElec - m.Trq * m.rotv;
    }
    for (int k = 0; k < R.nGearBoxM; k++) {
        const tPTXWDGearBoxOut& g = X.GearBoxM_Out.GB_m[k];
        D.GearBoxM[k] = g.Trq_in * g.rotv_in - g.Trq_out * g.rotv_out;
    }
}

void subStepOutside(tPTOpenXWD& R, tPowerTrainIF* IF, double h)
{
    if (R.ECU_used)
        PTEngineCU_Calc(h);
    if (R.TCU_used)
        PTTransmCU_Calc(h);
    if (R.MCU_used)
        PTMotorCU_Calc(h);
    if (R.BCU_used)
        PTBatteryCU_Calc(h);
    tPowerTrainXWDIF& X = R.PTIF;
    if (!R.DVAMode) {
        targetsToOutside(R, IF);
        for (int i = 0; i < R.nWheels; i++)
            X.WheelIn[i] = {IF->WheelOut[i].rot, IF->WheelOut[i].rotv};
        if (auto calc = PT_Slot<int(void*, tPowerTrainXWDIF*, double)>(R.PT, MODEL_SLOT_CALC))
            calc(R.PT.Inst, &X, h);
        IF->DL_iDiff_mean = X.DL_iDiff_mean;
        addSupp(IF, X.Trq_Supp2Bdy1, X.Trq_Supp2Bdy1B, X.Trq_Supp2BdyEng, true);
        for (int i = 0; i < R.nWheels; i++) {
            IF->WheelOut[i].Trq_Drive = X.WheelOut[i].Trq_Drive;
            IF->WheelOut[i].Trq_Supp2WC = X.WheelOut[i].Trq_Supp2WC;
            R.Inert_in[i] = X.WheelOut[i].Inert_in;
        }
        IF->GearNo = X.GearBoxOut.GearNo;
        IF->Engine_rotv = X.EngineOut.rotv;
    }
    measurementsFromOutside(R, IF);
    if (PT_FormsPowerTerms())
        powerBalanceOutside(R);
    if (R.DVAMode) {
        const tSCState st = SimCore.State;
        if (st == SCState_StartSim || st == SCState_StartLastCycle)
            IF->OperationState = PTOperState_Drive;
        else if (st >= SCState_End && st <= SCState_EndLastCycle)
            IF->OperationState = PTOperState_Absent;
    }
}

void wheelStep(tPTOpenXWD& R, tPowerTrainIF* IF, double h)
{
    double Iyy[PT_NWHEELS], I[PT_NWHEELS], T[PT_NWHEELS];
    for (int i = 0; i < PT_NWHEELS; i++)
        Iyy[i] = R.Wheel[i].Iyy;
    PT_WheelLoads(h, Iyy, I, T);
    const tSCState st = SimCore.State;
    const bool integrate = st == SCState_Simulate || st == SCState_EndIdleGet;
    double inertDL = 0.0;
    for (int i = 0; i < R.nWheels; i++) {
        auto& w = IF->WheelOut[i];
        const double J = I[i] + R.Inert_in[i];
        double rota = 0.0;
        if (J > 0.0) {
            rota = (w.Trq_Drive + T[i]) / J;
        } else if (!R.WarnedInert) {
            /* a wheel without inertia cannot be integrated: it is held instead of turning the
             * run's speeds into non-finite numbers */
            R.WarnedInert = 1;
            LogWarnF(EC_Sim, "PowerTrain OpenXWD: wheel %d has no positive inertia (%g kgm2); its acceleration is "
                             "set to 0", i, J);
        }
        if (integrate) {
            w.rotv += rota * h;
            w.rot += w.rotv * h;
        } else if (st == SCState_EndIdleSet) {
            rota = 0.0;
            w.rotv = 0.0;
        } else {
            rota = 0.0;
            w.rot += w.rotv * h;
        }
        R.Wheel[i].rota = rota;
        inertDL += J > 0.0 ? rota * J * w.rotv : 0.0;
    }
    if (PT_FormsPowerTerms())
        PowerDelta.PT.Inert_DL += inertDL;
}

} // namespace

int PowerTrain_OpenXWD_DLStep(tPTOpenXWD* rec, tPowerTrainIF* IF, double h, int source)
{
    tPTOpenXWD& R = rec ? *rec : PTOpenXWD;
    tPTDriveLineXWDIF& D = R.DLIF;
    int rv = 0;
    if (!R.DVAMode) {
        tPTGearBoxIF& G = source < 0 ? PowerTrain.GearBoxIF : PowerTrain.GearBoxMIF[0];
        D.DriveIn.Trq_in = G.Trq_out;
        D.DriveIn.Inert_in = G.Inert_out;
        for (int i = 0; i < R.nWheels; i++)
            D.WheelIn[i] = {IF->WheelOut[i].rot, IF->WheelOut[i].rotv};
        if (auto calc = PT_Slot<int(void*, tPTDriveLineXWDIF*, double, int)>(R.DL, MODEL_SLOT_CALC))
            rv = calc(R.DL.Inst, &D, h, source);
        G.rot_out = D.DriveOut.rot_in;
        G.rotv_out = D.DriveOut.rotv_in;
        IF->DL_iDiff_mean = D.iDiff_mean;
        addSupp(IF, D.Trq_Supp2Bdy1, D.Trq_Supp2Bdy1B, D.Trq_Supp2BdyEng, false);
        for (int i = 0; i < R.nWheels; i++) {
            IF->WheelOut[i].Trq_Drive = D.WheelOut[i].Trq_Drive;
            IF->WheelOut[i].Trq_Supp2WC = D.WheelOut[i].Trq_Supp2WC;
            R.Inert_in[i] = D.WheelOut[i].Inert_in;
        }
    }
    if (PT_FormsPowerTerms()) {
        auto& P = PowerDelta.PT;
        P.CDiff = D.PowerDelta.Diffs;
        P.Shafts = D.PowerDelta.Shafts;
        P.Spring_DL = D.PowerDelta.Spring_DL;
        P.PlanetGear = D.PowerDelta.PlanetGear;
        P.Inert_DL += D.PowerDelta.Inert_DL;
    }
    return rv;
}

int PowerTrain_OpenXWD_Calc(void* inst, tPowerTrainIF* IF, double dt)
{
    tPTOpenXWD& R = inst ? *static_cast<tPTOpenXWD*>(inst) : PTOpenXWD;
    if (!IF)
        IF = &PowerTrain.IF;
    PTControl_Calc(dt);
    const int n = PowerTrain.OSRate;
    if (n <= 0)
        return 0;
    const double h = dt * (1.0 / n);
    for (int s = 0; s < n; s++) {
        if (PT_FormsPowerTerms()) {
            PowerDelta.PT.Inert = 0.0;
            PowerDelta.PT.Inert_DL = 0.0;
        }
        switch (R.Variant) {
        case 0:
            subStepWithEngine(R, IF, h);
            break;
        case 1:
            subStepWithMotor(R, IF, h);
            break;
        default:
            subStepOutside(R, IF, h);
            break;
        }
        wheelStep(R, IF, h);
    }
    return 0;
}
