/*
 * The steps the hybrid powertrain kinds share with each other and with the Generic kind: the
 * first components, the engine, the quantities, the deletion, the model check and the stability
 * watch of a sub-step.
 */
#include "powertrain/kinds/ptHybridKindInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"

#include <cstdio>
#include <cstring>

namespace pthybkind {

namespace {

// Builds, declares, checks and deletes the components the powertrain kinds have in common, working
// on the global records powerTrain and MyPTGeneric. A kind's New starts with beginNew, runs the
// component steps and ends with finishNew, which compares the error count beginNew returned. The
// steps copy component results into cfg, where later steps read them, so their order matters. A
// step returning -1 leaves earlier components in place; deleteAll takes the whole set down.
void addBody(tPowerTrainCfgIF* cfg, const tPTBody& b)
{
    PT_AddBody(cfg, &b.Body, b.Mount);
}

constexpr double kRadS2Rpm = 9.549296586;

} // namespace

// The rate object and the retarder map are released before the memset, which would otherwise lose
// their pointers. Zeroing also keeps a second call from releasing them twice.
void clear(const tPowerTrainCfgIF* cfg)
{
    tPTGeneric& G = MyPTGeneric;
    DynOSRate_Delete(&G.DynOSRate);
    LinMap2D_Delete(G.Retarder.Map);
    std::memset(&G, 0, sizeof G);
    G.nWheels = cfg->nWheels;
}

// The count is taken before anything else, so every error logged from here on makes finishNew
// fail: with 3 at the start and 4 at the end, New is refused.
int beginNew(tPowerTrainCfgIF* cfg, int kind)
{
    const int err0 = PT_ErrCount();
    clear(cfg);
    cfg->PTKind = kind;
    return err0;
}

int newSupply(tInfo* inf, tPowerTrainCfgIF* cfg)
{
    tPowerTrainPriv& P = powerTrain;
    if (PTPowerSupply_New(inf) < 0)
        return -1;
    for (const tPTBody* b : {&P.PowerSupply.Cfg.BattLV.Bdy[0], &P.PowerSupply.Cfg.BattLV.Bdy[1],
                             &P.PowerSupply.Cfg.BattHV.Bdy[0], &P.PowerSupply.Cfg.BattHV.Bdy[1]})
        addBody(cfg, *b);
    if (PTBatteryCU_New(inf) < 0)
        return -1;

    // Has to follow clear, which zeroes the rate along with the rest of the record.
    MyPTGeneric.DynOSRate.OSRate = PowerTrain.OSRate;
    tPTDriveLineCfgIF& dl = P.DriveLine.CfgIF;
    // The driveline's New takes no cfg, so wheel count and inertias must be in its interface
    // record before the call; iDiff_mean is read back only afterwards.
    dl.nWheels = cfg->nWheels;
    for (int i = 0; i < PT_NWHEELS; i++)
        dl.Wheel_Iyy[i] = cfg->Iyy[i];
    if (PTDriveLine_New(inf) < 0)
        return -1;
    cfg->DL_iDiff_mean = dl.iDiff_mean;
    return 0;
}

// Index 0 is copied too, and entries above the gear count become 0 so that no old ratio remains.
// With nFGears = 6, entries 0 to 6 are copied and the rest zeroed.
void gearsToCfg(tPowerTrainCfgIF* cfg, const tPTGearBoxCfgIF& gb)
{
    cfg->nFGears = gb.nFGears;
    cfg->nBGears = gb.nBGears;
    for (int k = 0; k < PT_NGEARS; k++) {
        cfg->iForwardGears[k] = k <= gb.nFGears ? gb.iForwardGears[k] : 0.0;
        cfg->iBackwardGears[k] = k <= gb.nBGears ? gb.iBackwardGears[k] : 0.0;
    }
    cfg->GBKind = gb.GBKind;
}

int newBase(tInfo* inf, tPowerTrainCfgIF* cfg)
{
    if (newSupply(inf, cfg) < 0 || PTGearBox_New(inf) < 0)
        return -1;
    gearsToCfg(cfg, powerTrain.GearBox.CfgIF);
    addBody(cfg, powerTrain.GearBox.CfgIF.Bdy);
    return 0;
}

int newEngine(tInfo* inf, tPowerTrainCfgIF* cfg)
{
    if (PTClutch_New(inf) < 0 || PTEngine_New(inf) < 0)
        return -1;
    const tPTEngineCfgIF& eng = powerTrain.Engine.CfgIF;
    cfg->Engine_rotv_max = eng.rotv_max;
    cfg->Engine_rotv_idle = eng.rotv_idle;
    addBody(cfg, eng.Bdy);
    // The tank is a body of its own beside the engine, so each can have its own mount.
    addBody(cfg, eng.Tank);
    return 0;
}

int newTransmCUKind(tInfo* inf, tPowerTrainCfgIF* cfg)
{
    if (PTTransmCU_New(inf) < 0)
        return -1;
    // Needs the GBKind that gearsToCfg stored; running gearsToCfg later would undo the change.
    // Only cfg is altered, the gearbox's own record keeps its kind.
    if (cfg->GBKind == GBKind_AutoWithManual && powerTrain.TransmCU.CfgIF.AutoWithMan == 0)
        cfg->GBKind = GBKind_AutoNoManual;
    return 0;
}

// Control values are copied once its New has succeeded, and the quantities are declared after all
// components exist. The final comparison catches errors that were logged without a step returning
// -1.
int finishNew(tInfo* inf, tPowerTrainCfgIF* cfg, int err0, void (*declare)(void))
{
    const tPowerTrainPriv& P = powerTrain;
    if (PTMotorCU_New(inf) < 0 || PTControl_New(inf) < 0)
        return -1;
    cfg->Velocity_max = P.Control.CfgIF.Velocity_max;
    cfg->StartEngineWithSST = P.Control.CfgIF.StartEngineWithSST;
    declare();
    return PT_ErrCount() != err0 ? -1 : 0;
}

// Speeds are compared in rad/s and converted for the message only: 600 against 700 rad/s is
// reported as 5729.58 < 6684.51 rpm. New is not stopped by it.
void warnIsgSpeed(const char* kind)
{
    const double isg = powerTrain.ISG.CfgIF.rotv_Gen_max, eng = powerTrain.Engine.CfgIF.rotv_max;
    if (eng > isg)
        LogWarnF(EC_Init,
                 "PowerTrain '%s': maximum possible generator speed of ISG motor is less than the maximum possible "
                 "engine speed (%g < %g rpm)",
                 kind, isg * kRadS2Rpm, eng * kRadS2Rpm);
}

void declQuants(void)
{
    DDefInt(nullptr, "PT.OSRate", "", &MyPTGeneric.DynOSRate.OSRate, DVA_None);
    PTEngineCU_DeclQuants();
    PTEngine_DeclQuants();
    PTClutch_DeclQuants();
    PTGearBox_DeclQuants();
    PTDriveLine_DeclQuants();
}

void deleteOSRate(void* inst)
{
    if (inst)
        DynOSRate_Delete(&static_cast<tPTGeneric*>(inst)->DynOSRate);
}

void deleteAll(void* inst, void (*machines)(void))
{
    PTControl_Delete();
    PTEngineCU_Delete();
    PTEngine_Delete();
    PTMotorCU_Delete();
    // Index -1 is the ISG; the kind's own machines follow through the callback.
    PTMotor_Delete(-1);
    machines();
    PTTransmCU_Delete();
    PTClutch_Delete();
    PTGearBox_Delete();
    PTDriveLine_Delete();
    PTBatteryCU_Delete();
    PTPowerSupply_Delete();
    deleteOSRate(inst);
}

// Without an open report file nothing is checked and the result is -1. Otherwise the sections are
// written in call order and the driveline's result is returned.
int modelCheck(tInfo* mcInf, const char* kind, void (*machines)(tInfo*))
{
    FILE* f = ModelCheck_GetFile();
    if (!f)
        return -1;
    std::fprintf(f, "\n### PowerTrain.Kind = %s\n\n", kind);
    PTEngine_ModelCheck(mcInf);
    PTClutch_ModelCheck(mcInf);
    PTGearBox_ModelCheck(mcInf);
    machines(mcInf);
    return PTDriveLine_ModelCheck(mcInf);
}

bool adaptState(void)
{
    return SimCore.State == SCState_Simulate || SimCore.State == SCState_EndIdleGet;
}

void checkStab(tPTGeneric& G)
{
    // The limit keeps the loop inside vals. A state without a pointer counts as 0 rather than
    // being skipped, so the others keep their positions: three states with the second unset give
    // {a, 0, c}.
    const int n = std::clamp(G.nStabStates, 0, static_cast<int>(PT_NSTABSTATES));
    if (n == 0)
        return;
    double vals[PT_NSTABSTATES];
    for (int k = 0; k < n; k++)
        vals[k] = G.StabStates[k] ? *G.StabStates[k] : 0.0;
    DynOSRate_CheckStab(&G.DynOSRate, vals);
}

} // namespace pthybkind
