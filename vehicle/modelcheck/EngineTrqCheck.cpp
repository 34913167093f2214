/*
 * The engine torque check of the car's model check: the powertrain's engine model alone,
 * driven point by point over a grid of engine speed and load demand with steps of 100 s so
 * that it settles at each point. Three families of result files: the whole grid ("<base>"),
 * one file per pedal value over the speeds ("<base>_Gas%02d") and one per speed over the pedal
 * ("<base>_n%02d"), each with the engine torque and power and, per gear, the drive force,
 * drive power and vehicle speed.
 *
 * The fuel level is held at 50 % during the check; the engine is brought to rest and the tank
 * refilled afterwards. Test-run start thread (ModelCheckInt.h).
 */
#include "vehicle/modelcheck/ModelCheckInt.h"

#include "base/Log.h"
#include "base/Model.h"
#include "params/InfoAccess.h"
#include "powertrain/PowerTrain.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"
#include "quantities/OutQuant.h"
#include "vehicle/Car.h"
#include "vehicle/Trailer.h"
#include "vehicle/Vehicle.h"

#include <cstring>

tEngineTrqGear ModelCheck_EngineTrqGears[ENGINETRQ_NGEARS];

namespace {

constexpr double RpmToRads = 0.104719755;
constexpr double EngineStep = 100.0;    /* s, one engine step */
constexpr double FuelHeld = 50.0;       /* %, the tank level of the check */
constexpr double RefuelFlow = 20.0;     /* l/s, into the tank at rest */
constexpr int RestSteps = 100;
constexpr int SpeedFiles = 5;           /* per-speed files over the speed range */
constexpr int PedalSamples = 101;       /* samples of a per-speed file */

tModelCalcFunc engineCalc(void)
{
    return Model_CalcFunc(&powerTrain.Engine.K.Descr);
}

constexpr int MaxGears = ENGINETRQ_NGEARS / 2;   /* of each direction (ratio tables 1..42) */

int forwardGears(void)
{
    return Vehicle.nFGears < 0 ? 0 : (Vehicle.nFGears > MaxGears ? MaxGears : Vehicle.nFGears);
}

/* The gears of the vehicle configuration, forward first. */
int gearCount(void)
{
    const int nB = Vehicle.nBGears < 0 ? 0 : (Vehicle.nBGears > MaxGears ? MaxGears : Vehicle.nBGears);
    return forwardGears() + nB;
}

void engineStep(tEngineTrqSample* s, double g, double n)
{
    PowerTrain.EngineCUIF.Load = g;
    PowerTrain.ClutchIF.rotv_in = n;
    PowerTrain.Engine.FuelLevel = FuelHeld;
    s->Time += EngineStep;
    PTEngine_Calc(EngineStep);
    s->Torque = PowerTrain.EngineIF.Trq;
    s->Power = s->Torque * n;
    if (!Vehicle.CfgValid)
        return;
    tEngineTrqGear* G = ModelCheck_EngineTrqGears;
    const int nF = forwardGears();
    for (int k = 0; k < gearCount(); k++) {
        tEngineTrqGear& gr = G[k];
        gr.iDriveLine = k < nF ? Vehicle.iFGear[k + 1] * Vehicle.iDiff
                               : Vehicle.iBGear[k - nF + 1] * -Vehicle.iDiff;
        gr.kappa = gr.iDriveLine / Vehicle.WhlRadius;
        gr.vVehicle = n / gr.kappa;
        gr.Frc_drive = gr.kappa * s->Torque;
        gr.Pwr_drive = gr.Frc_drive * gr.vVehicle;
    }
}

bool newError(void)
{
    return Log_nError != carModelCheck.nErrorStart;
}

int openFile(tEngineTrqSample* s, const char* name)
{
    if (OutQuant_Init(0) != 0 || ModelCheck_EngineTrqQuants(ModelCheck_EngineTrqGears, s) != 0 ||
        ModelCheck_OpenData(name) != 0) {
        OutQuant_Cleanup();
        return -1;
    }
    return 0;
}

void restore(int phase)
{
    if (carModelCheck.carCopy != nullptr)
        std::memcpy(&car, carModelCheck.carCopy, sizeof car);
    Car_SetSimPhase(phase);
}

} // namespace

int ModelCheck_EngineTrqQuants(tEngineTrqGear* gears, tEngineTrqSample* s)
{
    OutQuant_DefDouble4(nullptr, "Time", "s", &s->Time);
    OutQuant_DefInt(nullptr, "iRot", "", &s->iRot);
    OutQuant_DefInt(nullptr, "iGas", "", &s->iGas);
    OutQuant_DefDouble4(nullptr, "nRot", "rpm", &s->nRot);
    OutQuant_DefDouble4(nullptr, "Gas", "", &s->Gas);
    OutQuant_DefDouble4(nullptr, "Torque", "Nm", &s->Torque);
    OutQuant_DefDouble4(nullptr, "Power", "kW", &s->Power);
    if (auto decl = Model_DeclQuantsFunc(&powerTrain.Engine.K.Descr)) {
        DDictSetDefineHook(OutQuant_DDictDef);
        decl(powerTrain.Engine.K.Inst);
        DDictSetDefineHook(nullptr);
    }
    ModelCheck_WriteHeader();
    if (!Vehicle.CfgValid)
        return 0;
    if (!(Vehicle.WhlRadius > 0.0)) {
        LogErrF(EC_General, "Vehicle config struct: Incorrect wheel radius Vehicle.Cfg.WhlRadius=%g",
                Vehicle.WhlRadius);
        Vehicle.WhlRadius = 0.3;
        return -1;
    }
    double mass = car.GenBdy1.mass;
    if (Vehicle_nTrailer >= 1)
        mass += Trailer.MassTotal;
    if (Vehicle_nTrailer >= 2)
        mass += Trailer2.MassTotal;
    OutQuant_AddInfoLine("PT.GB.nFGears =   %d", Vehicle.nFGears);
    OutQuant_AddInfoLine("PT.GB.nBGears =   %d", Vehicle.nBGears);
    OutQuant_AddInfoLine("PT.iDiff =        %g", Vehicle.iDiff);
    OutQuant_AddInfoLine("PT.WhlRadius =    %g", Vehicle.WhlRadius);
    OutQuant_AddInfoLine("PT.Gas =          %g", s->Gas);
    OutQuant_AddInfoLine("PT.Engine.rotv =  %g", s->nRot);
    OutQuant_AddInfoLine("Vehicle.MassTotal =  %g", mass);

    const int nF = forwardGears();
    tDDictPrefix* p = DDictPrefixNew("%s", "");
    for (int k = 0; k < gearCount(); k++) {
        const bool fwd = k < nF;
        DDictPrefixSet(p, "%s.%d.", fwd ? "FGear" : "BGear", fwd ? k + 1 : k - nF + 1);
        tEngineTrqGear& g = gears[k];
        OutQuant_DefDouble4(p, "iDriveLine", "", &g.iDriveLine);
        OutQuant_DefDouble4(p, "vVehicle", "km/h", &g.vVehicle);
        OutQuant_DefDouble4(p, "kappa", "1/m", &g.kappa);
        OutQuant_DefDouble4(p, "Frc_drive", "N", &g.Frc_drive);
        OutQuant_DefDouble4(p, "Pwr_drive", "kW", &g.Pwr_drive);
    }
    DDictPrefixDelete(p);
    return 0;
}

int ModelCheck_EngineTrq(tInfo* inf)
{
    if (iGetIntDef(inf, "EngineTrq.DoIt", 1) != 1)
        return 1;
    tEngineTrqSample s{};
    std::memset(ModelCheck_EngineTrqGears, 0, sizeof ModelCheck_EngineTrqGears);
    const int phase = static_cast<int>(Car.SimPhase);
    Car_SetSimPhase(SP_Sim);
    carModelCheck.nErrorStart = Log_nError;
    const char* base = iGetStringDef(inf, "EngineTrq.OutFName", "EngineTrq");
    carModelCheck.baseName = base ? base : "EngineTrq";

    double rot[2] = {0.0, 8000.0}, gas[2] = {0.0, 1.0};
    int rows = 0;
    iGetTableBufOpt(inf, "EngineTrq.RotSpeed", rot, 2, 1, &rows);
    iGetTableBufOpt(inf, "EngineTrq.GasPedal", gas, 2, 1, &rows);
    const int nRot = iGetIntDef(inf, "EngineTrq.RotSpeed.Steps", 101);
    const int nGas = iGetIntDef(inf, "EngineTrq.GasPedal.Steps", 11);
    rot[0] *= RpmToRads;
    rot[1] *= RpmToRads;
    const double dn = nRot > 1 ? (rot[1] - rot[0]) / (nRot - 1) : rot[1] - rot[0];
    const double dg = nGas > 1 ? (gas[1] - gas[0]) / (nGas - 1) : gas[1] - gas[0];

    if (engineCalc() == nullptr) {
        ModelCheck_AddProgress(1);
        restore(phase);
        return 0;
    }

    /* the grid */
    PowerTrain.EngineCUIF.Ignition = 1;
    s.Time = 0.0;
    if (openFile(&s, carModelCheck.baseName) != 0)
        return -1;
    for (s.iGas = 0; s.iGas < nGas && !newError(); s.iGas++) {
        s.Gas = gas[0] + s.iGas * dg;
        for (s.iRot = 0; s.iRot < nRot && !newError(); s.iRot++) {
            s.nRot = rot[0] + s.iRot * dn;
            engineStep(&s, s.Gas, s.nRot);
            OutQuant_WriteSample();
        }
    }
    OutQuant_Cleanup();

    /* one file per pedal value */
    s.Time = 0.0;
    for (s.iGas = 0; s.iGas < nGas && !newError(); s.iGas++) {
        s.Gas = gas[0] + s.iGas * dg;
        ModelCheck_FNamePrintf(carModelCheck.fileName, "%s_Gas%02d", carModelCheck.baseName, s.iGas);
        if (openFile(&s, carModelCheck.fileName) != 0)
            return -1;
        for (s.iRot = 0; s.iRot < nRot; s.iRot++) {
            s.nRot = rot[0] + s.iRot * dn;
            engineStep(&s, s.Gas, s.nRot);
            OutQuant_WriteSample();
        }
        OutQuant_Cleanup();
    }

    /* one file per speed */
    s.Time = 0.0;
    for (int j = 0; j < SpeedFiles && !newError(); j++) {
        s.iRot = j;
        s.nRot = rot[0] + j * (rot[1] - rot[0]) / (SpeedFiles - 1);
        ModelCheck_FNamePrintf(carModelCheck.fileName, "%s_n%02d", carModelCheck.baseName, j);
        if (openFile(&s, carModelCheck.fileName) != 0)
            return -1;
        for (s.iGas = 0; s.iGas < PedalSamples; s.iGas++) {
            s.Gas = gas[0] + s.iGas * (gas[1] - gas[0]) / (PedalSamples - 1);
            for (int k = 0; k < RestSteps; k++)
                engineStep(&s, s.Gas, s.nRot);
            OutQuant_WriteSample();
        }
        OutQuant_Cleanup();
    }

    /* the engine back to rest, the tank refilled */
    PowerTrain.ClutchIF.rotv_in = 0.0;
    PowerTrain.EngineCUIF.Load = 0.0;
    PowerTrain.EngineCUIF.Ignition = 0;
    PowerTrain.Engine.FuelFlow_ext = RefuelFlow;
    for (int k = 0; k < RestSteps; k++)
        PTEngine_Calc(EngineStep);
    PowerTrain.Engine.FuelFlow_ext = 0.0;

    ModelCheck_AddProgress(1);
    restore(phase);
    return newError() ? -1 : 0;
}
