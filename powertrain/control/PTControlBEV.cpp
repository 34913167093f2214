/*
 * The control kinds "BEV" and "BEV_Auto_AMT" (one slot set under both names): the operating
 * strategy of the battery-electric powertrain. The driver's wheel torque demand is split among
 * the traction motors 0..3 by fixed shares; the only modes are regenerative braking (1),
 * regenerative drag (2) and electric driving (4), switched at once. A start sets ElecDrive,
 * and from there the mode never leaves these three. No start can be skipped.
 *
 * New in the start thread, Calc in the main thread, Delete in the end thread; the instance and
 * the library record are written only there.
 */
#include "powertrain/control/PTControl.h"
#include "powertrain/control/ptElecCtlInt.h"

#include "params/InfoAccess.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace ptelecctl;

constexpr const char* kName = "PowerTrain.Control BEV";
constexpr const char* kPrefix = "PowerTrain.Control.";

struct tPTControl_BEV {
    tPTElecMotors M;
};

void bevDelete(void* inst)
{
    auto* c = static_cast<tPTControl_BEV*>(inst);
    if (!c)
        return;
    deleteMotorBlocks(c->M);
    delete c;
}

int checkLayout(const tPTControlCfgIF* cfg, int* twoAxle)
{
    if (checkElecLayout(cfg, PTKind_BEV, "electric", kName, twoAxle) < 0)
        return -1;
    const int n = std::min(cfg->nMotor, kMaxMotors);
    for (int k = 0; k < n; k++) {
        if (cfg->Motor[k].Level != 1) {
            LogErrF(EC_Init, "%s: supports only motor %d on high voltage 1", kName, k);
            return -1;
        }
        const tPTControlGearBoxCfg& g = cfg->GearBoxM[k];
        const bool amt = g.GBKind == GBKind_AutoWithManual && g.ClKind == ClKind_Friction;
        if (g.GBKind != GBKind_NoGearBox && !amt) {
            LogErrF(EC_Init, "%s: supports only AMT gearbox or no gearbox for motor %d", kName, k);
            return -1;
        }
    }
    return 0;
}

void* bevNew(tInfo* inf, tPTControlCfgIF* cfg, const char*)
{
    int twoAxle = 0;
    if (checkLayout(cfg, &twoAxle) < 0)
        return nullptr;
    auto* c = newElecRecord<tPTControl_BEV>(kName);
    if (!c)
        return nullptr;
    auto fail = [c] {
        bevDelete(c);
        return nullptr;
    };
    copyLayout(c->M, cfg, twoAxle);
    if (osmNew(inf, cfg, cfg->GearBox.GBKind, kPrefix, kName, false) < 0 ||
        newMotorBlocks(c->M, inf, cfg, kPrefix, kName) < 0 ||
        !(c->M.BattMan = PTStrat_BattMan_New(inf, cfg, "PowerTrain.Control", 0, 0, 1, 0)) ||
        PTConsump_New(&ptControl.Consump, inf, kPrefix, kName, cfg, 0, 1) < 0)
        return fail();
    reportElecCfg(cfg, c->M);
    return c;
}

bool electric(int mode)
{
    return mode == StratMode_RegBrake || mode == StratMode_RegDrag || mode == StratMode_ElecDrive;
}

void drive(tPTControl_BEV& c, tPTControlIF* IF, double dt)
{
    tPTElecMotors& m = c.M;
    int& mode = ptControl.StrategyMode;
    ratioTable(m, IF);
    for (int k = 0; k < m.nMotor; k++)
        m.Open[k] = m.GBM_ClKind[k] == ClKind_Friction && IF->GearBoxM_In[k].Clutch.Pos >= 0.01;
    PTStrat_GasInterpret_Calc(&ptControl.GasInterpret, IF);
    const double W = ptControl.GasInterpret.Trq_trg;
    torqueShares(m);
    motorDemands(m, IF, W);

    /* the other loads on HV1 unfiltered; the battery's power shared by torque share */
    double Pmot = 0.0;
    for (int k = 0; k < m.nMotor; k++)
        Pmot += IF->MotorIn[k].PwrElec;
    const double Pother = IF->PwrSupplyIn.Pwr_HV1 - Pmot;
    const double P = IF->BattHVIn.Pwr_max - 50.0;
    batteryLimits(m, IF, std::max(0.0, P - Pother), std::min(0.0, -P - Pother));

    if (!ptControl.SetManual) {
        int t = StratMode_ElecDrive;
        if (PTStrat_RegBrake_Check(m.RegBrake[0], IF, mode, W, 0))
            t = StratMode_RegBrake;
        else if (PTStrat_RegDrag_Check(m.RegDrag[0], IF, mode, W, 0))
            t = StratMode_RegDrag;
        ptControl.StrategyMode_trg = t;
    }
    ptControl.StrategyMode_sel = ptControl.StrategyMode_trg;
    if (electric(mode) && electric(ptControl.StrategyMode_trg))
        mode = ptControl.StrategyMode_trg;

    electricMode(m, IF, mode, W);
    driveSourceRequests(m, IF);
    brakeTorques(m, IF, mode, W);
    PTStrat_BattMan_Calc(m.BattMan, IF, mode, dt);
    IF->StrategyMode = mode;
}

struct BevParts {
    tPTControl_BEV& c;
    void off(tPTControlIF* IF) const
    {
        IF->Ignition = 0;
        motorsOff(c.M, IF);
    }
    void start(tPTControlIF* IF) const { motorsStart(c.M, IF); }
    void drive(tPTControlIF* IF, double dt) const { ::drive(c, IF, dt); }
};

} // namespace

void PTControl_BEV_Register(void)
{
    registerElecKind<tPTControl_BEV, BevParts>(&bevNew, &bevDelete, "BEV_Auto_AMT", "BEV");
}
