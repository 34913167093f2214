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
 * carrier's inertia reaction booked, drive line, BCU, power supply. The adaptive oversampling is
 * never set up.
 *
 * The inertia of engine and carrier is coupled within the sub-step: its share on the sun
 * (through the sun's own acceleration) is solved with the sun's equation, its share on the ring
 * goes to the drive line with the ring's inertia, and only the cross term takes the ring's
 * acceleration of the previous sub-step. Taken wholly from the previous cycle, as a torque, the
 * coupling diverged whenever (1 + c)^2 (I_ISG + I_sun) < I_engine + I_cage, which plausible
 * data meet (a generator of 0.005 kgm2 on an engine of 0.15 kgm2); the lagged cross term alone
 * is stable for all positive inertias, since the set's mass matrix is positive definite.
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
#include "records/PowerBalanceRecord.h"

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

/* One planetary step of h. Kinematics w_c = k w_s + kc w_r with k = 1/(1+c), kc = c/(1+c); the
 * engine and carrier inertia J_c turns with a_c = k a_s + kc a_r. */
void planetStep(double h)
{
    tPowerTrain& PT = PowerTrain;
    tPTMotorIF& isg = PT.ISGIF;
    tPTMotorIF& mot = PT.MotorIF[0];
    const auto& dout = PT.DriveLineIF.DriveOut[0];
    const double c = PG.Ratio;
    const double k = 1.0 / (1.0 + c), kc = c / (1.0 + c);
    double ws = isg.rotv;
    const double f = etaFactor(PG, ws - PT.ClutchIF.rotv_in);
    const double rs = ringShare(c, f), ss = sunShare(c, f);
    const double wm = mot.rotv;   /* the motor's speed in its own step */
    mot.rot = dout.rot_in;
    mot.rotv = dout.rotv_in;
    const double wr = mot.rotv;
    /* the ring's acceleration in the drive line's last step */
    const double ar = PG.RingKnown && h > 0.0 ? (wr - PG.RingRotv) / h : 0.0;
    PG.RingRotv = wr;
    PG.RingKnown = 1;
    const double wc = carrierSpeed(c, wr, ws);
    PT.ClutchIF.rotv_in = wc;
    PT.ClutchIF.rot_in += h * wc;
    const double Jc = PT.EngineIF.Inert + PG.I_cage;
    const double Te = PT.EngineIF.Trq + PT.Engine.Trq_Ext2E;
    const double Isun = isg.Inert + PG.I_sun;
    /* the sun: Isun a_s = ss (Te - Jc (k a_s + kc a_r)) + T_isg */
    const double as = (ss * (Te - Jc * kc * ar) + isg.Trq) / (Isun + ss * Jc * k);
    const double ws0 = ws;
    ws += h * as;
    isg.rotv = ws;
    isg.rot += h * ws;
    PG.Trq_CageInert = Jc * (k * as + kc * ar);
    /* the ring: its share without the carrier's own ring term, which rides on its inertia */
    auto& din = PT.DriveLineIF.DriveIn[0];
    din.Trq_in = rs * (Te - Jc * k * as) + mot.Trq;
    din.Inert_in = mot.Inert + PG.I_ring + rs * Jc * kc;
    if (PT_FormsPowerTerms()) {
        /* the drive line books the carrier's ring term with the ring's inertia; the set's
         * delta is what engine, ISG and motor gave at the speeds they booked it with, less
         * what the drive line took */
        const double cageInert = wc * PG.Trq_CageInert - rs * Jc * kc * ar * wr;
        PowerDelta.PT.Inert += Isun * as * ws0 + cageInert;
        PowerDelta.PT.PlanetGear = Te * PT.EngineIF.rotv + isg.Trq * ws0 + mot.Trq * wm - din.Trq_in * wr;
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
    PG.RingKnown = 0;   /* the ring's speed was set, not stepped */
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
