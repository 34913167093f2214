/*
 * The powertrain kind "HEV_Parallel": engine with the ISG on its shaft, engine clutch K0, an
 * automatic gearbox, drive line, batteries, battery control unit and power supply; with
 * "PowerTrain.Parallel_P2" 1 also traction motor 0 between K0 and the gearbox input (P2), else
 * the ISG is the hybrid machine (P1).
 *
 * One cycle: the machine-to-wheel ratios for the control unit, the control unit once with the
 * cycle time, then n sub-steps of dt/n in the order ECU, engine, MCU, ISG (and motor 0), TCU,
 * K0 (reaction booked), gearbox with motor 0 on its input (reaction booked), drive line, BCU,
 * power supply, stability test. Motor 0 turns with the gearbox input of the previous sub-step.
 *
 * One instance at a time (MyPTGeneric, cleared at every New); New in the start thread, Calc in
 * the main thread, Delete in the end thread.
 */
#include "powertrain/kinds/PTHybridKinds.h"
#include "powertrain/kinds/ptHybridKindInt.h"

#include "params/InfoAccess.h"

namespace {

using namespace pthybkind;

int P2;   /* the layout of the current instance: 1 P2, 0 P1 */

/* The gearbox step of this kind: motor 0 on the input, no ratio target from the TCU. */
int gearBoxStep(double dt)
{
    tPowerTrain& PT = PowerTrain;
    tPTGearBoxIF& IF = PT.GearBoxIF;
    const tPTTransmCUGearBoxOut& go = PT.TransmCUIF.GearBoxOut;
    IF.GearNoTrg = go.GearNoTrg;
    IF.GearNoTrg_dis = go.GearNoTrg_dis;
    IF.set_parkBrake = go.set_ParkBrake;
    IF.ClutchIn.Pos = go.Clutch.Pos;
    IF.Clutch_dis_In.Pos = go.Clutch_dis.Pos;
    tPTMotorIF& m0 = PT.MotorIF[0];
    IF.Inert_in = PT.ClutchIF.Inert_out + PT.GearBox.Inert_ExtIn + (P2 ? m0.Inert : 0.0);
    IF.Trq_in = PT.ClutchIF.Trq_out + PT.GearBox.Trq_Ext2GB_In + (P2 ? m0.Trq : 0.0);
    const tPTClassSlot& K = powerTrain.GearBox.K;
    auto calc = PT_Slot<int(void*, tPTGearBoxIF*, double)>(K, MODEL_SLOT_CALC);
    const int rv = calc ? calc(K.Inst, &IF, dt) : 0;
    PT.IF.GearNo = IF.GearNo;
    if (P2) {
        m0.rot = IF.rot_in;
        m0.rotv = IF.rotv_in;
    }
    return rv;
}

} // namespace

void* PowerTrain_HEV_Parallel_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char*)
{
    const int err0 = PT_ErrCount();
    clear(cfg);
    tPTGeneric& G = MyPTGeneric;
    P2 = iGetIntDef(inf, "PowerTrain.Parallel_P2", 0) != 0;
    cfg->PTKind = P2 ? PTKind_HEV_Parallel_P2 : PTKind_HEV_Parallel_P1;
    tPowerTrainPriv& P = powerTrain;
    auto fail = [] {
        PowerTrain_HEV_Parallel_Delete(&MyPTGeneric);
        return nullptr;
    };

    if (newBase(inf, cfg) < 0 || newEngine(inf, cfg) < 0 || PTMotor_New(inf, -1) < 0)
        return fail();
    if (P2) {
        if (PTMotor_New(inf, 0) < 0)
            return fail();
        PT_AddBody(cfg, &P.Motor[0].CfgIF.Bdy.Body, P.Motor[0].CfgIF.Bdy.Mount);
    } else {
        warnIsgSpeed("Parallel");
    }

    if (newTransmCUKind(inf, cfg) < 0)
        return fail();
    if (PTEngineCU_New(inf) < 0)
        return fail();
    P.MotorCU.CfgIF.nMotor = P2 ? 1 : 0;
    if (finishNew(inf, cfg, err0, declQuants) < 0)
        return fail();
    return &G;
}

int PowerTrain_HEV_Parallel_Calc(void* inst, tPowerTrainIF*, double dt)
{
    tPTGeneric& G = *static_cast<tPTGeneric*>(inst);
    tPowerTrain& PT = PowerTrain;
    const tPowerTrainPriv& P = powerTrain;

    /* machine-to-wheel ratios for the control unit */
    const double k0 = startElementRatio(P.Clutch.CfgIF.ClKind, PT.ClutchIF.i_TrqIn2Out);
    const double kg = startElementRatio(P.GearBox.CfgIF.ClKind, PT.GearBoxIF.ClutchOut.i_TrqIn2Out);
    const double ig = PT.GearBoxIF.i_TrqIn2Out;
    const int nw = wheels(G);
    for (int w = 0; w < nw; w++) {
        const double d = PT.DriveLineIF.DriveOut[0].i_D2W[w];
        PT.ControlIF.ISGIn.i_M2W[w] = k0 * kg * ig * d;
        if (P2)
            PT.ControlIF.MotorIn[0].i_M2W[w] = kg * ig * d;
    }

    PTControl_Calc(dt);

    const tPTEngineCfgIF& eng = P.Engine.CfgIF;
    subSteps(G, dt, [&](double h) {
        engineSubStep(h);
        if (P2)
            PTMotor_Calc(h, 0);
        clutchSubStep(h, eng);
        gearBoxStep(h);
        PT_AddSuppTrq(P.GearBox.CfgIF.Bdy.Mount, eng.CrankAxis, PT.GearBoxIF.Trq_SuppInert);
        PTDriveLine_Calc(h);
        PTBatteryCU_Calc(h);
        PTPowerSupply_Calc(h);
    });
    return 0;
}

void PowerTrain_HEV_Parallel_Delete(void* inst)
{
    deleteAll(inst, [] {
        if (P2)
            PTMotor_Delete(0);
    });
}

void PowerTrain_HEV_Parallel_DeclQuants(void* inst)
{
    if (inst)
        declQuants();
}

int PowerTrain_HEV_Parallel_ModelCheck(void*, tInfo* mcInf)
{
    return modelCheck(mcInf, "Parallel", [](tInfo*) {});
}

void PowerTrain_HEV_Parallel_Register(void)
{
    registerKind("HEV_Parallel", &PowerTrain_HEV_Parallel_New, &PowerTrain_HEV_Parallel_Calc,
                 &PowerTrain_HEV_Parallel_Delete, &PowerTrain_HEV_Parallel_DeclQuants,
                 &PowerTrain_HEV_Parallel_ModelCheck, &PowerTrain_Generic_StartCond);
}
