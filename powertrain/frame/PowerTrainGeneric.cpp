/*
 * The powertrain kind "Generic": a conventional powertrain of engine with engine control unit,
 * start clutch, gearbox with transmission control unit, the ISG on the crankshaft with the motor
 * control unit, drive line, battery control unit and power supply under the control unit, with
 * an optional retarder on the gearbox.
 *
 * One cycle: the control unit once with the cycle time, then n sub-steps of dt/n in the order
 * ECU, engine, MCU, ISG, TCU, clutch (reaction booked), gearbox (reaction booked), drive line,
 * retarder, BCU, power supply, stability test. A component stepped before its neighbour reads
 * the neighbour's value of the previous sub-step; the retarder's torque acts in the next one.
 * Only in Simulate and EndIdleGet is n adapted for the next cycle. The support torques and power
 * terms are cleared or overwritten in each sub-step and read after the cycle: the sub-steps
 * before the last leave them out (powerTrain.EarlySubStep), and so do the wheel outputs handed to
 * the vehicle; the sub-steps after the first find the drive line's copies of the cycle's wheel
 * inputs in place (powerTrain.LaterSubStep); what is read only in the next sub-step and after
 * the cycle is left out before the last two (powerTrain.EarlierSubStep).
 *
 * One instance at a time (MyPTGeneric, cleared at every New); New in the start thread, Calc in
 * the main thread, Delete in the end thread.
 */
#include "powertrain/frame/ptFrameInt.h"
#include "powertrain/kinds/ptHybridKindInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "numerics/MData.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

tPTGeneric MyPTGeneric;

namespace {

void declQuants(void)
{
    tPTGeneric& G = MyPTGeneric;
    DDefInt(nullptr, "PT.OSRate", "", &G.DynOSRate.OSRate, DVA_None);
    PTEngineCU_DeclQuants();
    PTEngine_DeclQuants();
    PTClutch_DeclQuants();
    PTGearBox_DeclQuants();
    PTDriveLine_DeclQuants();
    if (G.Retarder.Active) {
        PTPrefix p("PT.Retarder.");
        DDefInt(p.get(), "Stage", "", &PowerTrain.Retarder.Stage, DVA_VC);
        DDefDouble4(p.get(), "Trq_R2GB_In", "Nm", &PowerTrain.Retarder.Trq_R2GB_In, DVA_None);
        DDefDouble4(p.get(), "Trq_R2GB_Out", "Nm", &PowerTrain.Retarder.Trq_R2GB_Out, DVA_None);
    }
}

/* The retarder, keys below "PowerTrain.Retarder": 0, or -1 with the map missing or unusable. */
int readRetarder(tInfo* inf)
{
    auto& R = MyPTGeneric.Retarder;
    R.Active = iGetIntDef(inf, "PowerTrain.Retarder.Active", 0);
    if (!R.Active)
        return 0;
    const char* mount = iGetStringDef(inf, "PowerTrain.Retarder.Mounting", "Secondary");
    R.Secondary = mount && std::strcmp(mount, "Secondary") == 0;
    R.Ratio = iGetDoubleDef(inf, "PowerTrain.Retarder.Ratio", 1.0);
    const double amplify = iGetDoubleDef(inf, "PowerTrain.Retarder.Amplify", 1.0);
    const char* key = "PowerTrain.Retarder.Data";
    const char** lines = iGetText(inf, key);
    if (!lines)
        return -1;
    std::unique_ptr<const char*, decltype(&std::free)> own(lines, &std::free);
    MData* md = MData_NewFromXYZLines(lines, "Retarder map", "shaft speed", "stage", 0, PT_RpmToRadS, 1.0,
                                      amplify, 0.001);
    if (md) {
        R.Map = LinMap2D_NewFromMData(md, 1, 1);
        MData_Delete(md);
    }
    if (!R.Map) {
        LogErrF(EC_Init, "Retarder: can't initialize map '%s'", "PowerTrain.Retarder");
        return -1;
    }
    return 0;
}

void addBody(tPowerTrainCfgIF* cfg, const tPTBody& b)
{
    PT_AddBody(cfg, &b.Body, b.Mount);
}

/* Ratio of a start element: 0 open, the converter's torque ratio, else 1. */
double startElementRatio(int clKind, double iConverter)
{
    return clKind == ClKind_Open ? 0.0 : clKind == ClKind_Converter ? iConverter : 1.0;
}

/* Step 6 of a sub-step: the retarder's torque for the next sub-step. */
void retarderStep(void)
{
    const auto& R = MyPTGeneric.Retarder;
    auto& out = PowerTrain.Retarder;
    double T = 0.0;
    const double w = R.Secondary ? PowerTrain.GearBoxIF.rotv_out : PowerTrain.GearBoxIF.rotv_in;
    if (out.Stage > 0 && R.Map) {
        const double s = w < 0.0 ? 1.0 : -1.0;
        T = LinMap2D_Eval(R.Map, std::fabs(R.Ratio * w), out.Stage) * s * R.Ratio;
    }
    if (R.Secondary)
        out.Trq_R2GB_Out = T;
    else
        out.Trq_R2GB_In = T;
}

/* Whether the early sub-steps after the first may repeat the engine side's steps from the
 * ECU to the gearbox: asked at the end of a cycle's first sub-step, as the next would see it.
 * Each class's step must write what it wrote, in order, so that the next one's inputs stay too:
 * the motor control unit steady (its frame leaves it out then), the ISG's step a repeat, no
 * transmission control unit kind (without one its frame copies nothing in these sub-steps), no
 * retarder (its torque follows the drive line into the gearbox input). */
bool engineSideMayRepeat(const tPTGeneric& G)
{
    return !G.Retarder.Active && !PT_Slot<int(void*, tPTTransmCUIF*, double)>(powerTrain.TransmCU.K, MODEL_SLOT_CALC);
}

bool engineSideRepeats(const tPTGeneric& G, double h)
{
    if (!engineSideMayRepeat(G))
        return false;
    powerTrain.LaterSubStep = 1;
    const bool r = PTEngineCU_Repeats(h) && PTEngine_Repeats(h) && powerTrain.MotorCU.EarlySteady &&
                   PTMotor_Repeats(-1) && PTClutch_Repeats(h) && PTGearBox_Repeats(h);
    powerTrain.LaterSubStep = 0;
    return r;
}

/* An early sub-step after the first that repeats the engine side: with the inputs in place
 * the class frames integrate the angles and hand them on; the support torques are not booked
 * in it. */
void engineSideRepeat(double h)
{
    PTDriveLine_ClearDriveTrq();
    PTEngineCU_Repeat(h);
    PTEngine_Repeat(h);
    PTMotorCU_Calc(h);
    PTMotor_RepeatISG();
    PTTransmCU_Calc(h);
    PTClutch_Repeat(h);
    PTGearBox_Repeat(h);
}

/* The engine side of a cycle's first (early) sub-step after a cycle that repeated it: each class
 * is asked right before its step, on the inputs that step would take, whether it would write
 * what it wrote, and repeats then; the first that would not and all after it step. True when
 * all repeated, the motor control unit stayed steady and the ISG's step would repeat: the
 * inputs the test after a first sub-step would find are then the ones asked here, and the
 * early sub-steps after the first repeat without it. */
bool engineSideFirst(double h)
{
    PTDriveLine_ClearDriveTrq();
    bool same = PTEngineCU_Repeats(h);
    if (same)
        PTEngineCU_Repeat(h);
    else
        PTEngineCU_Calc(h);
    same = same && PTEngine_Repeats(h);
    if (same)
        PTEngine_Repeat(h);
    else
        PTEngine_Calc(h);
    PTMotorCU_Calc(h);
    PTMotor_Calc(h, -1);
    same = same && powerTrain.MotorCU.EarlySteady && PTMotor_Repeats(-1);
    PTTransmCU_Calc(h);
    same = same && PTClutch_Repeats(h);
    if (same)
        PTClutch_Repeat(h);
    else
        PTClutch_Calc(h);
    same = same && PTGearBox_Repeats(h);
    if (same)
        PTGearBox_Repeat(h);
    else
        PTGearBox_Calc(h);
    return same;
}

} // namespace

void* PowerTrain_Generic_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char*)
{
    const int err0 = PT_ErrCount();
    tPTGeneric& G = MyPTGeneric;
    DynOSRate_Delete(&G.DynOSRate);
    LinMap2D_Delete(G.Retarder.Map);
    std::memset(&G, 0, sizeof G);
    G.nWheels = cfg->nWheels;
    cfg->PTKind = PTKind_Generic;
    tPowerTrainPriv& P = powerTrain;
    auto fail = [] {
        PowerTrain_Generic_Delete(&MyPTGeneric);
        return nullptr;
    };

    if (PTPowerSupply_New(inf) < 0)
        return fail();
    for (const tPTBody* b : {&P.PowerSupply.Cfg.BattLV.Bdy[0], &P.PowerSupply.Cfg.BattLV.Bdy[1],
                             &P.PowerSupply.Cfg.BattHV.Bdy[0], &P.PowerSupply.Cfg.BattHV.Bdy[1]})
        addBody(cfg, *b);
    if (PTBatteryCU_New(inf) < 0)
        return fail();

    G.DynOSRate.OSRate = PowerTrain.OSRate;
    tPTDriveLineCfgIF& dl = P.DriveLine.CfgIF;
    dl.nWheels = cfg->nWheels;
    for (int i = 0; i < PT_NWHEELS; i++)
        dl.Wheel_Iyy[i] = cfg->Iyy[i];
    if (PTDriveLine_New(inf) < 0)
        return fail();
    cfg->DL_iDiff_mean = dl.iDiff_mean;

    if (readRetarder(inf) < 0)
        return fail();

    if (PTGearBox_New(inf) < 0)
        return fail();
    const tPTGearBoxCfgIF& gb = P.GearBox.CfgIF;
    cfg->nFGears = gb.nFGears;
    cfg->nBGears = gb.nBGears;
    for (int k = 0; k < PT_NGEARS; k++) {
        cfg->iForwardGears[k] = k <= gb.nFGears ? gb.iForwardGears[k] : 0.0;
        cfg->iBackwardGears[k] = k <= gb.nBGears ? gb.iBackwardGears[k] : 0.0;
    }
    cfg->GBKind = gb.GBKind;
    addBody(cfg, gb.Bdy);

    if (PTClutch_New(inf) < 0 || PTEngine_New(inf) < 0)
        return fail();
    const tPTEngineCfgIF& eng = P.Engine.CfgIF;
    cfg->Engine_rotv_max = eng.rotv_max;
    cfg->Engine_rotv_idle = eng.rotv_idle;
    addBody(cfg, eng.Bdy);
    addBody(cfg, eng.Tank);

    if (PTMotor_New(inf, -1) < 0 || pthybkind::newTransmCUKind(inf, cfg) < 0)
        return fail();

    if (PTEngineCU_New(inf) < 0 || pthybkind::finishNew(inf, cfg, err0, declQuants) < 0)
        return fail();
    return &G;
}

int PowerTrain_Generic_Calc(void* inst, tPowerTrainIF*, double dt)
{
    tPTGeneric& G = *static_cast<tPTGeneric*>(inst);
    tPowerTrain& PT = PowerTrain;
    const tPowerTrainPriv& P = powerTrain;

    /* crank-to-wheel ratios for the control unit */
    const double c = startElementRatio(P.Clutch.CfgIF.ClKind, PT.ClutchIF.i_TrqIn2Out);
    const double g = startElementRatio(P.GearBox.CfgIF.ClKind, PT.GearBoxIF.ClutchOut.i_TrqIn2Out);
    const int nw = G.nWheels < 0 ? 0 : G.nWheels > PT_NWHEELS ? PT_NWHEELS : G.nWheels;
    for (int i = 0; i < nw; i++)
        PT.ControlIF.ISGIn.i_M2W[i] = PT.DriveLineIF.DriveOut[0].i_D2W[i] * c * g * PT.GearBoxIF.i_TrqIn2Out;

    PTControl_Calc(dt);

    const int n = G.DynOSRate.OSRate < 1 ? 1 : G.DynOSRate.OSRate;
    const double h = dt / n;
    const bool adapt = SimCore.State == SCState_Simulate || SimCore.State == SCState_EndIdleGet;
    const tPTEngineCfgIF& eng = P.Engine.CfgIF;
    const int nStab = G.nStabStates < 0 ? 0 : G.nStabStates > PT_NSTABSTATES ? PT_NSTABSTATES : G.nStabStates;
    /* sub-step s; its engine side repeats the last one's (engineSideRepeats), asks class by
     * class (engineSideFirst: whether all repeated) or steps */
    enum Side { Step, Repeat, Ask };
    auto subStep = [&](int s, Side side) {
        powerTrain.EarlySubStep = s + 1 < n ? 1 : 0;
        powerTrain.LaterSubStep = s > 0 ? 1 : 0;
        powerTrain.EarlierSubStep = s + 2 < n ? 1 : 0;
        bool same = false;
        if (side == Repeat) {
            engineSideRepeat(h);
        } else if (side == Ask) {
            same = engineSideFirst(h);
        } else {
            pthybkind::engineSubStep(h);
            pthybkind::clutchSubStep(h, eng);
            PTGearBox_Calc(h);
            PT_AddSuppTrq(P.GearBox.CfgIF.Bdy.Mount, eng.CrankAxis, PT.GearBoxIF.Trq_SuppInert);
        }
        PTDriveLine_Calc(h);
        if (G.Retarder.Active)
            retarderStep();
        PTBatteryCU_Calc(h);
        PTPowerSupply_Calc(h);
        if (adapt && nStab > 0) {
            double vals[PT_NSTABSTATES];
            for (int k = 0; k < nStab; k++)
                vals[k] = G.StabStates[k] ? *G.StabStates[k] : 0.0;
            DynOSRate_CheckStab(&G.DynOSRate, vals);
        }
        return same;
    };
    /* an engine side whose first sub-step left the crank speed as it was may be steady: then
     * the early sub-steps after the first repeat it, the last steps in full; after a cycle that
     * repeated, the first sub-step asks before it steps */
    const uint64_t crank = std::bit_cast<uint64_t>(PT.ClutchIF.rotv_in);
    const bool ask = n > 2 && G.EngineSideRepeated && engineSideMayRepeat(G);
    bool repeat = subStep(0, ask ? Ask : Step);
    if (!repeat)
        repeat = n > 2 && std::bit_cast<uint64_t>(PT.ClutchIF.rotv_in) == crank && engineSideRepeats(G, h);
    G.EngineSideRepeated = repeat ? 1 : 0;
    int s = 1;
    if (repeat)
        for (; s + 1 < n; s++)
            subStep(s, Repeat);
    for (; s < n; s++)
        subStep(s, Step);
    powerTrain.EarlySubStep = powerTrain.LaterSubStep = powerTrain.EarlierSubStep = 0;
    if (adapt)
        DynOSRate_Adapt(&G.DynOSRate);
    PT.OSRate = n;
    return 0;
}

void PowerTrain_Generic_Delete(void* inst)
{
    tPTGeneric* G = static_cast<tPTGeneric*>(inst);
    PTControl_Delete();
    PTEngineCU_Delete();
    PTEngine_Delete();
    PTMotorCU_Delete();
    PTMotor_Delete(-1);
    PTTransmCU_Delete();
    PTClutch_Delete();
    PTGearBox_Delete();
    PTDriveLine_Delete();
    PTBatteryCU_Delete();
    PTPowerSupply_Delete();
    if (G) {
        DynOSRate_Delete(&G->DynOSRate);
        LinMap2D_Delete(G->Retarder.Map);
        G->Retarder.Map = nullptr;
    }
}

void PowerTrain_Generic_DeclQuants(void* inst)
{
    if (inst)
        declQuants();
}

int PowerTrain_Generic_ModelCheck(void*, tInfo* mcInf)
{
    FILE* f = ModelCheck_GetFile();
    if (!f)
        return -1;
    std::fprintf(f, "\n### PowerTrain.Kind = Generic\n\n");
    /* the last report's result */
    PTEngine_ModelCheck(mcInf);
    PTClutch_ModelCheck(mcInf);
    PTGearBox_ModelCheck(mcInf);
    return PTDriveLine_ModelCheck(mcInf);
}

int PowerTrain_Generic_StartCond(void* inst, tPTStartCond* sc, tPowerTrainIF* IF)
{
    const tPTGeneric& G = *static_cast<tPTGeneric*>(inst);
    const int nw = G.nWheels < 0 ? 0 : G.nWheels > PT_NWHEELS ? PT_NWHEELS : G.nWheels;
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
    int gears[1 + PT_NGEARBOXM] = {sc->GearNo};
    return PTTransmCU_StartCond(gears) < 0 ? -1 : 0;
}

void PowerTrain_Generic_Register(void)
{
    pthybkind::registerKind("Generic", &PowerTrain_Generic_New, &PowerTrain_Generic_Calc, &PowerTrain_Generic_Delete,
                            &PowerTrain_Generic_DeclQuants, &PowerTrain_Generic_ModelCheck,
                            &PowerTrain_Generic_StartCond);
}
