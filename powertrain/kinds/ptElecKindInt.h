/*
 * What the kinds whose wheels are driven by traction motors only (the serial hybrid and the
 * battery-electric kind) share: motors 0..n-1, each behind its own motor gearbox k and driving
 * drive source k, the machine-to-wheel ratios for the control unit, the start conditions of the
 * motor gearboxes and the electric part of a sub-step. Start thread (set-up) and main thread
 * (the step helpers); the motor count lives in the kind's own file.
 */
#ifndef KS_POWERTRAIN_KINDS_PTELECKINDINT_H
#define KS_POWERTRAIN_KINDS_PTELECKINDINT_H

#include "powertrain/kinds/ptHybridKindInt.h"

#include "powertrain/components/PTTransmKinds.h"
#include "params/Info.h"
#include "params/InfoAccess.h"

namespace ptelec {

constexpr int kMaxMotors = 4;

inline int motorCount(tInfo* inf)
{
    return std::clamp(iGetIntDef(inf, "PowerTrain.nMotor", 1), 1, kMaxMotors);
}

/* Motor gearboxes 0..n-1 with their bodies, gearbox 0's gears and kind into cfg. */
inline int newGearBoxes(tInfo* inf, tPowerTrainCfgIF* cfg, int n)
{
    for (int k = 0; k < n; k++) {
        if (PTGearBoxM_New(inf, k) < 0)
            return -1;
        const tPTBody& b = powerTrain.GearBoxM[k].CfgIF.Bdy;
        PT_AddBody(cfg, &b.Body, b.Mount);
    }
    pthybkind::gearsToCfg(cfg, powerTrain.GearBoxM[0].CfgIF);
    return 0;
}

/* Traction motors 0..n-1 with their bodies. */
inline int newMotors(tInfo* inf, tPowerTrainCfgIF* cfg, int n)
{
    for (int k = 0; k < n; k++) {
        if (PTMotor_New(inf, k) < 0)
            return -1;
        const tPTBody& b = powerTrain.Motor[k].CfgIF.Bdy;
        PT_AddBody(cfg, &b.Body, b.Mount);
    }
    return 0;
}

/* The transmission control unit for n motor gearboxes, the GBKind rule of the Generic kind
 * (AutoWithManual without manual selection is AutoNoManual). */
inline int newTransmCU(tInfo* inf, tPowerTrainCfgIF* cfg, int n)
{
    powerTrain.TransmCU.CfgIF.nGearBoxM = n;
    return pthybkind::newTransmCUKind(inf, cfg);
}

/* Motor k's ratios to the wheels: the start element of its gearbox, the gearbox ratio and the
 * drive line's ratio of drive source k. */
inline void motorRatios(const tPTGeneric& G, int n)
{
    tPowerTrain& PT = PowerTrain;
    const int nw = pthybkind::wheels(G);
    for (int k = 0; k < n; k++) {
        const tPTGearBoxIF& gm = PT.GearBoxMIF[k];
        const double m = pthybkind::startElementRatio(powerTrain.GearBoxM[k].CfgIF.ClKind, gm.ClutchOut.i_TrqIn2Out) *
                         gm.i_TrqIn2Out;
        for (int w = 0; w < nw; w++)
            PT.ControlIF.MotorIn[k].i_M2W[w] = m * PT.DriveLineIF.DriveOut[k].i_D2W[w];
    }
}

/* Motor gearboxes, the drive line without a main gearbox, battery control unit, power supply. */
inline void driveStep(double h, int n)
{
    for (int k = 0; k < n; k++)
        PTGearBoxM_Calc(h, k, k);
    PTDriveLine_CalcStep(h, 0);
    PTBatteryCU_Calc(h);
    PTPowerSupply_Calc(h);
}

/* Wheel speeds, drive line, every motor gearbox in the start gear, then the transmission
 * control unit (gear 0 for the missing main gearbox): 0 or -1. */
inline int startCond(const tPTGeneric& G, tPTStartCond* sc, tPowerTrainIF* IF, int n)
{
    const int nw = pthybkind::wheels(G);
    for (int i = 0; i < nw; i++)
        IF->WheelOut[i].rotv = sc->Wheel_rotv[i];
    if (PTDriveLine_StartCond(sc->Wheel_rotv) < 0)
        return -1;
    const tPTGearBoxStartCond gm{sc->GearNo, sc->GearBoxOut_rotv, 1.0, 0.0};
    for (int k = 0; k < n; k++) {
        const tPTClassSlot& K = powerTrain.GearBoxM[k].K;
        auto start = PT_Slot<int(void*, const tPTGearBoxStartCond*, tPTGearBoxIF*)>(K, PT_SLOT_STARTCOND);
        if (start && start(K.Inst, &gm, &PowerTrain.GearBoxMIF[k]) < 0)
            return -1;
    }
    int gears[1 + PT_NGEARBOXM] = {0};
    for (int k = 0; k < n; k++)
        gears[1 + k] = sc->GearNo;
    return PTTransmCU_StartCond(gears) < 0 ? -1 : 0;
}

/* Model checks of motor gearboxes 0..n-1. */
inline void gearBoxChecks(tInfo* mcInf, int n)
{
    for (int k = 0; k < n; k++)
        PT_SlotModelCheck(powerTrain.GearBoxM[k].K, mcInf);
}

inline void deleteMotors(void)
{
    for (int k = 0; k < kMaxMotors; k++) {
        PTMotor_Delete(k);
        PTGearBoxM_Delete(k);
    }
}

} // namespace ptelec

#endif
