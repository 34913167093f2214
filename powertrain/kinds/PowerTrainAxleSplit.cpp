/*
 * The powertrain kind "HEV_AxleSplit": drive source 0 is the engine with the ISG on its shaft,
 * driving one axle through the clutch, the main gearbox and that axle's differential; one or
 * two traction motors, each behind its own motor gearbox, drive the other axle (drive sources
 * 1 and 2). Machine slot 0 stands for the ISG, slots 1 and 2 for motors 1 and 2; the slot count
 * is also the motor control unit's motor count and the transmission control unit's gearbox
 * count.
 *
 * One cycle: the machine-to-wheel ratios for the control unit, the control unit once with the
 * cycle time, then n sub-steps of dt/n in the order ECU, engine, MCU, ISG, motors, TCU, clutch
 * (reaction booked), main gearbox (reaction booked), motor gearboxes, drive line, BCU, power
 * supply. The sub-step count stays at the powertrain's OSRate: this kind leaves the adaptive
 * oversampling inactive.
 *
 * One instance at a time (MyPTGeneric, cleared at every New); New in the start thread, Calc and
 * the start conditions in the main thread, Delete in the end thread.
 */
#include "powertrain/kinds/PTHybridKinds.h"
#include "powertrain/kinds/ptHybridKindInt.h"

#include "params/InfoAccess.h"
#include "powertrain/components/PTTransmKinds.h"

#include <algorithm>

namespace {

using namespace pthybkind;

constexpr int kMaxSlots = 3;
int nMotorSlots = 1;   /* of the current instance: 1 + traction motors */

void addBody(tPowerTrainCfgIF* cfg, const tPTBody& b)
{
    PT_AddBody(cfg, &b.Body, b.Mount);
}

} // namespace

void* PowerTrain_HEV_AxleSplit_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char*)
{
    const int err0 = beginNew(cfg, PTKind_HEV_AxleSplit);
    tPTGeneric& G = MyPTGeneric;
    tPowerTrainPriv& P = powerTrain;
    auto fail = [] {
        PowerTrain_HEV_AxleSplit_Delete(&MyPTGeneric);
        return nullptr;
    };
    const int nMotor = iGetIntDef(inf, "PowerTrain.nMotor", 1);
    nMotorSlots = nMotor < 0 ? 1 : std::min(nMotor, kMaxSlots - 1) + 1;

    if (newBase(inf, cfg) < 0)
        return fail();
    for (int k = 1; k < nMotorSlots; k++) {
        if (PTGearBoxM_New(inf, k) < 0)
            return fail();
        addBody(cfg, P.GearBoxM[k].CfgIF.Bdy);
    }
    if (newEngine(inf, cfg) < 0 || PTMotor_New(inf, -1) < 0)
        return fail();
    warnIsgSpeed("AxleSplit");
    for (int k = 1; k < nMotorSlots; k++) {
        if (PTMotor_New(inf, k) < 0)
            return fail();
        addBody(cfg, P.Motor[k].CfgIF.Bdy);
    }

    P.TransmCU.CfgIF.nGearBoxM = nMotorSlots;
    if (newTransmCUKind(inf, cfg) < 0)
        return fail();
    if (PTEngineCU_New(inf) < 0)
        return fail();
    P.MotorCU.CfgIF.nMotor = nMotorSlots;
    if (finishNew(inf, cfg, err0, declQuants) < 0)
        return fail();
    return &G;
}

int PowerTrain_HEV_AxleSplit_Calc(void* inst, tPowerTrainIF*, double dt)
{
    tPTGeneric& G = *static_cast<tPTGeneric*>(inst);
    tPowerTrain& PT = PowerTrain;
    const tPowerTrainPriv& P = powerTrain;
    const int nw = wheels(G);

    /* machine-to-wheel ratios for the control unit */
    const double c1 = startElementRatio(P.Clutch.CfgIF.ClKind, PT.ClutchIF.i_TrqIn2Out);
    const double c2 = startElementRatio(P.GearBox.CfgIF.ClKind, PT.GearBoxIF.ClutchOut.i_TrqIn2Out);
    const double e = c1 * c2 * PT.GearBoxIF.i_TrqIn2Out;
    for (int w = 0; w < nw; w++)
        PT.ControlIF.ISGIn.i_M2W[w] = e * PT.DriveLineIF.DriveOut[0].i_D2W[w];
    for (int k = 1; k < nMotorSlots; k++) {
        const tPTGearBoxIF& gm = PT.GearBoxMIF[k];
        const double m = startElementRatio(P.GearBoxM[k].CfgIF.ClKind, gm.ClutchOut.i_TrqIn2Out) * gm.i_TrqIn2Out;
        for (int w = 0; w < nw; w++)
            PT.ControlIF.MotorIn[k].i_M2W[w] = m * PT.DriveLineIF.DriveOut[k].i_D2W[w];
    }

    PTControl_Calc(dt);

    const tPTEngineCfgIF& eng = P.Engine.CfgIF;
    subSteps(G, dt, [&](double h) {
        engineSubStep(h);
        for (int k = 1; k < nMotorSlots; k++)
            PTMotor_Calc(h, k);
        clutchSubStep(h, eng);
        PTGearBox_Calc(h);
        PT_AddSuppTrq(P.GearBox.CfgIF.Bdy.Mount, eng.CrankAxis, PT.GearBoxIF.Trq_SuppInert);
        for (int k = 1; k < nMotorSlots; k++)
            PTGearBoxM_Calc(h, k, k);
        PTDriveLine_Calc(h);
        PTBatteryCU_Calc(h);
        PTPowerSupply_Calc(h);
    });
    return 0;
}

void PowerTrain_HEV_AxleSplit_Delete(void* inst)
{
    deleteAll(inst, [] {
        for (int k = 1; k < kMaxSlots; k++) {
            PTMotor_Delete(k);
            PTGearBoxM_Delete(k);
        }
    });
}

void PowerTrain_HEV_AxleSplit_DeclQuants(void* inst)
{
    if (inst)
        declQuants();
}

int PowerTrain_HEV_AxleSplit_ModelCheck(void*, tInfo* mcInf)
{
    return modelCheck(mcInf, "AxleSplit", [](tInfo* inf) {
        for (int k = 1; k < nMotorSlots; k++)
            PT_SlotModelCheck(powerTrain.GearBoxM[k].K, inf);
    });
}

int PowerTrain_HEV_AxleSplit_StartCond(void* inst, tPTStartCond* sc, tPowerTrainIF* IF)
{
    const int nw = wheels(*static_cast<const tPTGeneric*>(inst));
    for (int i = 0; i < nw; i++)
        IF->WheelOut[i].rotv = sc->Wheel_rotv[i];
    if (PTDriveLine_StartCond(sc->Wheel_rotv) < 0)
        return -1;
    const tPTClutchStartCond cl{powerTrain.PT.CfgIF.GBKind == GBKind_Manual ? sc->Clutch : 1.0, sc->Engine_rotv};
    if (PTClutch_StartCond(&cl) < 0)
        return -1;
    const tPTGearBoxStartCond gb{sc->GearNo, sc->GearBoxOut_rotv, 1.0, sc->Engine_rotv};
    if (PTGearBox_StartCond(&gb) < 0)
        return -1;
    const tPTGearBoxStartCond gm{0, sc->GearBoxOut_rotv, 1.0, 0.0};
    for (int k = 1; k < nMotorSlots; k++) {
        const tPTClassSlot& K = powerTrain.GearBoxM[k].K;
        auto start = PT_Slot<int(void*, const tPTGearBoxStartCond*, tPTGearBoxIF*)>(K, PT_SLOT_STARTCOND);
        if (start && start(K.Inst, &gm, &PowerTrain.GearBoxMIF[k]) < 0)
            return -1;
    }
    int gears[1 + PT_NGEARBOXM] = {sc->GearNo};
    return PTTransmCU_StartCond(gears) < 0 ? -1 : 0;
}

void PowerTrain_HEV_AxleSplit_Register(void)
{
    registerKind("HEV_AxleSplit", &PowerTrain_HEV_AxleSplit_New, &PowerTrain_HEV_AxleSplit_Calc,
                 &PowerTrain_HEV_AxleSplit_Delete, &PowerTrain_HEV_AxleSplit_DeclQuants,
                 &PowerTrain_HEV_AxleSplit_ModelCheck, &PowerTrain_HEV_AxleSplit_StartCond);
}
