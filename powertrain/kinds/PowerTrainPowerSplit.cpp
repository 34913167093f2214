/*
 * The powertrain kind "HEV_PowerSplit": one planetary set with the engine on the carrier, the
 * ISG on the sun and the ring on drive-line input 0 together with traction motor 0. There is no
 * clutch and no gearbox: the crankshaft speed follows from the sun and ring speeds, and the
 * control sets it by speed-controlling the ISG. The crankshaft state lives in the clutch
 * interface's input side, where the engine reads it in every kind.
 *
 * One cycle: motor 0's ratios to the wheels, the control unit once, then n sub-steps of dt/n:
 * ECU, engine, MCU, ISG, motor 0, the planetary step (carrier speed from sun and ring, the
 * sun's acceleration from the carrier torque share, the ring's share into the drive line), the
 * carrier's inertia reaction booked, drive line, BCU, power supply. The inertia torque of
 * engine and carrier is taken from the previous cycle's speed change (0 in the first). The
 * adaptive oversampling is never set up.
 *
 * One instance at a time (MyPTGeneric with the planetary record beside it, both cleared at
 * every New); New in the start thread, Calc and the start conditions in the main thread, Delete
 * in the end thread.
 */
#include "powertrain/kinds/PTHybridKinds.h"
#include "powertrain/kinds/ptHybridKindInt.h"
#include "powertrain/kinds/ptPowerSplitInt.h"

#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"
#include "vehicle/PowerBalance.h"

#include <cmath>
#include <cstdio>

namespace {

using namespace pthybkind;
using namespace ptpsplit;

tPlanetGear PG;   /* of the current instance */

void declPsQuants(void)
{
    DDefInt(nullptr, "PT.OSRate", "", &MyPTGeneric.DynOSRate.OSRate, DVA_None);
    PTEngineCU_DeclQuants();
    PTEngine_DeclQuants();
    PTDriveLine_DeclQuants();
}

void addBody(tPowerTrainCfgIF* cfg, const tPTBody& b)
{
    PT_AddBody(cfg, &b.Body, b.Mount);
}

/* One planetary step of h. */
void planetStep(double h)
{
    tPowerTrain& PT = PowerTrain;
    tPTMotorIF& isg = PT.ISGIF;
    tPTMotorIF& mot = PT.MotorIF[0];
    const auto& dout = PT.DriveLineIF.DriveOut[0];
    const double c = PG.Ratio;
    double ws = isg.rotv;
    const double f = etaFactor(PG, ws - PT.ClutchIF.rotv_in);
    mot.rot = dout.rot_in;
    mot.rotv = dout.rotv_in;
    const double wr = mot.rotv;
    const double wc = carrierSpeed(c, wr, ws);
    PT.ClutchIF.rotv_in = wc;
    PT.ClutchIF.rot_in += h * wc;
    const double Tin = PT.EngineIF.Trq + PT.Engine.Trq_Ext2E - PG.Trq_CageInert;
    const double Isun = isg.Inert + PG.I_sun;
    const double as = (Tin * sunShare(c, f) + isg.Trq) / Isun;
    ws += h * as;
    isg.rotv = ws;
    isg.rot += h * ws;
    auto& din = PT.DriveLineIF.DriveIn[0];
    din.Trq_in = ringShare(c, f) * Tin + mot.Trq;
    din.Inert_in = mot.Inert + PG.I_ring;
    if (PT_FormsPowerTerms()) {
        PowerDelta.PT.Inert += Isun * as * ws + wc * PG.Trq_CageInert;
        PowerDelta.PT.PlanetGear = (wc - ringShare(c, f) * wr - ws * sunShare(c, f)) * Tin + PowerDelta.PT.Inert;
    }
}

} // namespace

void* PowerTrain_HEV_PowerSplit_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char*)
{
    const int err0 = PT_ErrCount();
    clear(cfg);
    PG = tPlanetGear{};
    tPTGeneric& G = MyPTGeneric;
    cfg->PTKind = PTKind_HEV_PowerSplit;
    tPowerTrainPriv& P = powerTrain;
    auto fail = [] {
        PowerTrain_HEV_PowerSplit_Delete(&MyPTGeneric);
        return nullptr;
    };
    PG.Ratio = std::fabs(iGetDoubleDef(inf, "PowerTrain.PlanetGear.Ratio", 2.6));
    setEta(PG, iGetDoubleDef(inf, "PowerTrain.PlanetGear.Eta", 1.0));
    PG.I_ring = std::fabs(iGetDoubleDef(inf, "PowerTrain.PlanetGear.I_ring", 0.01));
    PG.I_sun = std::fabs(iGetDoubleDef(inf, "PowerTrain.PlanetGear.I_sun", 0.002));
    PG.I_cage = std::fabs(iGetDoubleDef(inf, "PowerTrain.PlanetGear.I_cage", 0.005));

    if (newSupply(inf, cfg) < 0)
        return fail();
    cfg->GBKind = GBKind_NoGearBox;
    cfg->nFGears = cfg->nBGears = 0;
    if (PTEngine_New(inf) < 0)
        return fail();
    addBody(cfg, P.Engine.CfgIF.Bdy);
    addBody(cfg, P.Engine.CfgIF.Tank);
    if (PTEngineCU_New(inf) < 0 || PTMotor_New(inf, -1) < 0 || PTMotor_New(inf, 0) < 0)
        return fail();
    addBody(cfg, P.Motor[0].CfgIF.Bdy);
    P.MotorCU.CfgIF.nMotor = 1;
    if (PTMotorCU_New(inf) < 0)
        return fail();
    P.Control.CfgIF.nPlanetGear = 1;
    P.Control.CfgIF.PlanetGear.Ratio = PG.Ratio;
    if (PTControl_New(inf) < 0)
        return fail();
    cfg->Velocity_max = P.Control.CfgIF.Velocity_max;
    cfg->StartEngineWithSST = P.Control.CfgIF.StartEngineWithSST;

    declPsQuants();
    if (PT_ErrCount() != err0)
        return fail();
    return &G;
}

int PowerTrain_HEV_PowerSplit_Calc(void* inst, tPowerTrainIF*, double dt)
{
    tPTGeneric& G = *static_cast<tPTGeneric*>(inst);
    tPowerTrain& PT = PowerTrain;
    const int nw = wheels(G);
    for (int w = 0; w < nw; w++)
        PT.ControlIF.MotorIn[0].i_M2W[w] = PT.DriveLineIF.DriveOut[0].i_D2W[w];
    PTControl_Calc(dt);

    const double wc0 = PT.ClutchIF.rotv_in;
    const tPTEngineCfgIF& eng = powerTrain.Engine.CfgIF;
    subSteps(G, dt, [&](double h) {
        PTEngineCU_Calc(h);
        PTEngine_Calc(h);
        PTMotorCU_Calc(h);
        PTMotor_Calc(h, -1);
        PTMotor_Calc(h, 0);
        PT_ResetSuppTrq();
        PTDriveLine_ClearDriveTrq();
        planetStep(h);
        PT_AddSuppTrq(eng.Bdy.Mount, eng.CrankAxis, PG.Trq_CageInert);
        PTDriveLine_CalcStep(h, 0);
        PTBatteryCU_Calc(h);
        PTPowerSupply_Calc(h);
    });
    PG.Trq_CageInert = dt > 0.0 ? (PT.EngineIF.Inert + PG.I_cage) * (PT.ClutchIF.rotv_in - wc0) / dt : 0.0;
    return 0;
}

void PowerTrain_HEV_PowerSplit_Delete(void* inst)
{
    PTControl_Delete();
    PTEngineCU_Delete();
    PTEngine_Delete();
    PTMotorCU_Delete();
    PTMotor_Delete(-1);
    PTMotor_Delete(0);
    PTDriveLine_Delete();
    PTBatteryCU_Delete();
    PTPowerSupply_Delete();
    deleteOSRate(inst);
    /* the planetary set belongs to this kind's runs only */
    powerTrain.Control.CfgIF.nPlanetGear = 0;
    powerTrain.Control.CfgIF.PlanetGear.Ratio = 0.0;
}

void PowerTrain_HEV_PowerSplit_DeclQuants(void* inst)
{
    if (inst)
        declPsQuants();
}

int PowerTrain_HEV_PowerSplit_ModelCheck(void*, tInfo* mcInf)
{
    FILE* f = ModelCheck_GetFile();
    if (!f)
        return -1;
    std::fprintf(f, "\n### PowerTrain.Kind = PowerSplit\n\n");
    PTEngine_ModelCheck(mcInf);
    return PTDriveLine_ModelCheck(mcInf);
}

int PowerTrain_HEV_PowerSplit_StartCond(void* inst, tPTStartCond* sc, tPowerTrainIF* IF)
{
    tPowerTrain& PT = PowerTrain;
    PT.MotorIF[0].rotv = PT.DriveLineIF.DriveOut[0].rotv_in = sc->GearBoxOut_rotv;
    PT.ISGIF.rotv = 0.0;
    const int nw = wheels(*static_cast<const tPTGeneric*>(inst));
    for (int i = 0; i < nw; i++)
        IF->WheelOut[i].rotv = sc->Wheel_rotv[i];
    /* the crankshaft keeps its speed */
    return PTDriveLine_StartCond(sc->Wheel_rotv) < 0 ? -1 : 0;
}

const ptpsplit::tPlanetGear& ptpsplit::state(void)
{
    return PG;
}

void PowerTrain_HEV_PowerSplit_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PowerTrain_HEV_PowerSplit_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PowerTrain_HEV_PowerSplit_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PowerTrain_HEV_PowerSplit_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PowerTrain_HEV_PowerSplit_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PowerTrain_HEV_PowerSplit_ModelCheck);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &PowerTrain_HEV_PowerSplit_StartCond);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PowerTrain, "HEV_PowerSplit", &d);
}
