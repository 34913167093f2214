/*
 * The powertrain kind "HEV_Serial": the engine only drives the ISG, which generates; one to four
 * traction motors, each behind its own motor gearbox, are the drive sources 0..3 of the drive
 * line. The powertrain clutch is forced open (the engine never reaches the wheels) and there is
 * no main gearbox: the configuration's gears and GBKind are those of motor gearbox 0, and a
 * manual gearbox there is accepted only as the single forward gear it then is (NoGearBox).
 *
 * One cycle: the motor-to-wheel ratios for the control unit, the control unit once, then n
 * sub-steps of dt/n: ECU, engine, MCU, ISG, motors, TCU, the open clutch (reaction booked),
 * motor gearboxes, the drive line uncoupled from a main gearbox, BCU, power supply. The
 * adaptive oversampling stays inactive.
 *
 * One instance at a time (MyPTGeneric, cleared at every New); New in the start thread, Calc and
 * the start conditions in the main thread, Delete in the end thread.
 */
#include "powertrain/kinds/PTHybridKinds.h"
#include "powertrain/kinds/ptElecKindInt.h"

#include "base/Log.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"

#include <cstdio>

namespace {

using namespace pthybkind;
using namespace ptelec;

constexpr const char* kKind = "HEV_Serial";
int nMotors = 1;   /* of the current instance */

void declSerialQuants(void)
{
    DDefInt(nullptr, "PT.OSRate", "", &MyPTGeneric.DynOSRate.OSRate, DVA_None);
    PTEngineCU_DeclQuants();
    PTEngine_DeclQuants();
    PTDriveLine_DeclQuants();
}

} // namespace

void* PowerTrain_HEV_Serial_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char*)
{
    const int err0 = beginNew(cfg, PTKind_HEV_Serial);
    tPTGeneric& G = MyPTGeneric;
    tPowerTrainPriv& P = powerTrain;
    auto fail = [] {
        PowerTrain_HEV_Serial_Delete(&MyPTGeneric);
        return nullptr;
    };
    nMotors = motorCount(inf);

    if (newSupply(inf, cfg) < 0 || newGearBoxes(inf, cfg, nMotors) < 0)
        return fail();
    if (cfg->GBKind == GBKind_Manual) {
        if (cfg->nFGears != 1 || cfg->nBGears != 0) {
            LogErrF(EC_Init, "%s: manual gearbox only with one forward gear supported", kKind);
            return fail();
        }
        cfg->GBKind = GBKind_NoGearBox;
    }
    /* the engine works on the generator alone */
    InfoSetString(inf, "PowerTrain.Clutch.Kind", "Open 1");
    if (newEngine(inf, cfg) < 0 || PTMotor_New(inf, -1) < 0)
        return fail();
    warnIsgSpeed("Serial");
    if (newMotors(inf, cfg, nMotors) < 0 || newTransmCU(inf, cfg, nMotors) < 0 || PTEngineCU_New(inf) < 0)
        return fail();
    P.MotorCU.CfgIF.nMotor = nMotors;
    if (finishNew(inf, cfg, err0, declSerialQuants) < 0)
        return fail();
    return &G;
}

int PowerTrain_HEV_Serial_Calc(void* inst, tPowerTrainIF*, double dt)
{
    tPTGeneric& G = *static_cast<tPTGeneric*>(inst);
    motorRatios(G, nMotors);
    PTControl_Calc(dt);

    const tPTEngineCfgIF& eng = powerTrain.Engine.CfgIF;
    const int n = nMotors;
    subSteps(G, dt, [&](double h) {
        engineSubStep(h);
        for (int k = 0; k < n; k++)
            PTMotor_Calc(h, k);
        clutchSubStep(h, eng);
        driveStep(h, n);
    });
    return 0;
}

void PowerTrain_HEV_Serial_Delete(void* inst)
{
    PTControl_Delete();
    PTEngineCU_Delete();
    PTEngine_Delete();
    PTTransmCU_Delete();
    PTClutch_Delete();
    PTMotorCU_Delete();
    PTMotor_Delete(-1);
    deleteMotors();
    PTDriveLine_Delete();
    PTBatteryCU_Delete();
    PTPowerSupply_Delete();
    deleteOSRate(inst);
}

void PowerTrain_HEV_Serial_DeclQuants(void* inst)
{
    if (inst)
        declSerialQuants();
}

int PowerTrain_HEV_Serial_ModelCheck(void*, tInfo* mcInf)
{
    FILE* f = ModelCheck_GetFile();
    if (!f)
        return -1;
    std::fprintf(f, "\n### PowerTrain.Kind = Serial\n\n");
    PTEngine_ModelCheck(mcInf);
    gearBoxChecks(mcInf, nMotors);
    return PTDriveLine_ModelCheck(mcInf);
}

int PowerTrain_HEV_Serial_StartCond(void* inst, tPTStartCond* sc, tPowerTrainIF* IF)
{
    return startCond(*static_cast<const tPTGeneric*>(inst), sc, IF, nMotors);
}

void PowerTrain_HEV_Serial_Register(void)
{
    registerKind(kKind, &PowerTrain_HEV_Serial_New, &PowerTrain_HEV_Serial_Calc,
                 &PowerTrain_HEV_Serial_Delete, &PowerTrain_HEV_Serial_DeclQuants,
                 &PowerTrain_HEV_Serial_ModelCheck, &PowerTrain_HEV_Serial_StartCond);
}
