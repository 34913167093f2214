/*
 * The powertrain kind "BEV": one to four traction motors, each behind its own motor gearbox or
 * without one, are the drive sources 0..3 of the drive line; there is no engine, ISG, clutch or
 * main gearbox. The configuration's gears and GBKind are those of motor gearbox 0; a manual
 * gearbox there is refused (nobody would shift it).
 *
 * One cycle: the motor-to-wheel ratios for the control unit, the control unit once, then n
 * sub-steps of dt/n: MCU, motors, TCU, motor gearboxes, the drive line uncoupled from a main
 * gearbox, BCU, power supply. The adaptive oversampling stays inactive. The model check names
 * the kind "Electric".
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

constexpr const char* kKind = "BEV";
int nMotors = 1;   /* of the current instance */

void declBevQuants(void)
{
    DDefInt(nullptr, "PT.OSRate", "", &MyPTGeneric.DynOSRate.OSRate, DVA_None);
    PTDriveLine_DeclQuants();
}

} // namespace

void* PowerTrain_BEV_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char*)
{
    const int err0 = beginNew(cfg, PTKind_BEV);
    tPTGeneric& G = MyPTGeneric;
    tPowerTrainPriv& P = powerTrain;
    auto fail = [] {
        PowerTrain_BEV_Delete(&MyPTGeneric);
        return nullptr;
    };
    nMotors = motorCount(inf);

    if (newSupply(inf, cfg) < 0 || newGearBoxes(inf, cfg, nMotors) < 0)
        return fail();
    if (cfg->GBKind == GBKind_Manual) {
        LogErrF(EC_Init, "%s: manual gearbox not supported", kKind);
        return fail();
    }
    if (newMotors(inf, cfg, nMotors) < 0 || newTransmCU(inf, cfg, nMotors) < 0)
        return fail();
    P.MotorCU.CfgIF.nMotor = nMotors;
    if (finishNew(inf, cfg, err0, declBevQuants) < 0)
        return fail();
    return &G;
}

int PowerTrain_BEV_Calc(void* inst, tPowerTrainIF*, double dt)
{
    tPTGeneric& G = *static_cast<tPTGeneric*>(inst);
    motorRatios(G, nMotors);
    PTControl_Calc(dt);
    const int n = nMotors;
    subSteps(G, dt, [n](double h) {
        PT_ResetSuppTrq();
        PTDriveLine_ClearDriveTrq();
        PTMotorCU_Calc(h);
        for (int k = 0; k < n; k++)
            PTMotor_Calc(h, k);
        PTTransmCU_Calc(h);
        driveStep(h, n);
    });
    return 0;
}

void PowerTrain_BEV_Delete(void* inst)
{
    PTControl_Delete();
    PTMotorCU_Delete();
    PTTransmCU_Delete();
    deleteMotors();
    PTDriveLine_Delete();
    PTBatteryCU_Delete();
    PTPowerSupply_Delete();
    deleteOSRate(inst);
}

void PowerTrain_BEV_DeclQuants(void* inst)
{
    if (inst)
        declBevQuants();
}

int PowerTrain_BEV_ModelCheck(void*, tInfo* mcInf)
{
    FILE* f = ModelCheck_GetFile();
    if (!f)
        return -1;
    std::fprintf(f, "\n### PowerTrain.Kind = Electric\n\n");
    gearBoxChecks(mcInf, nMotors);
    return PTDriveLine_ModelCheck(mcInf);
}

int PowerTrain_BEV_StartCond(void* inst, tPTStartCond* sc, tPowerTrainIF* IF)
{
    return startCond(*static_cast<const tPTGeneric*>(inst), sc, IF, nMotors);
}

void PowerTrain_BEV_Register(void)
{
    registerKind(kKind, &PowerTrain_BEV_New, &PowerTrain_BEV_Calc,
                 &PowerTrain_BEV_Delete, &PowerTrain_BEV_DeclQuants,
                 &PowerTrain_BEV_ModelCheck, &PowerTrain_BEV_StartCond);
}
