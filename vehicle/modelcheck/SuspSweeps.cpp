/*
 * The suspension sweeps of the car's model check: six kinematics-and-compliance variations
 * (travel in and against phase, steering, brake, drive and side forces) and three force-element
 * variations (element forces over travel in and against phase, damper forces over travel speed).
 * Each variation starts from the check's copy of car, moves the standing car's suspensions
 * through the ranges the selection gives (SweepTable.cpp) and writes one sample per step into
 * its result file through the output-quantity writer, which completes a file under its name only
 * when it is whole.
 *
 * The body is held where the check placed it: a sub-step runs steering, corner kinematics and
 * force elements but no body equations. States outside car (the kinematics models' own states,
 * Steering, VehicleControl, DrivMan's SteerBy) carry over from one variation to the next.
 * Test-run start thread (ModelCheckInt.h).
 */
#include "vehicle/modelcheck/ModelCheckInt.h"

#include "brake_steer/Steering.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "records/DrivManRecord.h"
#include "records/VehicleControlRecord.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"
#include "quantities/OutQuant.h"
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int DefaultSteps = 101;
constexpr int SettleCalls = 100;       /* corner kinematics calls that settle the models at rest */
constexpr int ForcePreSteps = 1000;    /* sub-steps that build up the compression speed */

struct tKnCVariation {
    const char* key;
    const char* baseName;
    int kind;               /* set-up kind of ModelCheck_SweepSetup */
    bool noCompliance;
    bool steerByAngle;
};

constexpr tKnCVariation KnCVariations[6] = {
    {"SuspKnC.Parallel", "SuspKnC_Parallel", 2, true, false},
    {"SuspKnC.AntiParallel", "SuspKnC_AntiParallel", 3, true, false},
    {"SuspKnC.Steering", "SuspKnC_Steering", 1, true, true},
    {"SuspKnC.Brake", "SuspKnC_Brake", 1, false, false},
    {"SuspKnC.Accel", "SuspKnC_Accel", 1, false, false},
    {"SuspKnC.Side", "SuspKnC_Side", 1, false, false},
};

struct tFrcVariation {
    const char* key;
    const char* baseName;
    bool velocity;          /* false: the dampers are off; true: spring, buffers and stabiliser */
};

constexpr tFrcVariation FrcVariations[3] = {
    {"SuspForceEl.LengthForce.Parallel", "SuspForceEl_LengthForce_Parallel", false},
    {"SuspForceEl.LengthForce.AntiParallel", "SuspForceEl_LengthForce_AntiParallel", false},
    {"SuspForceEl.VelForce", "SuspForceEl_VelForce", true},
};

int nWheels(void)
{
    return std::clamp<int>(Vehicle.nWheels, 0, CAR_NWHEELS);
}

void restoreCar(void)
{
    if (carModelCheck.carCopy != nullptr)
        std::memcpy(&car, carModelCheck.carCopy, sizeof car);
}

/* The switch of the external suspension-force model in the sub-steps, from the selection. */
int extForceSwitch(tInfo* inf)
{
    if (car.ExtFrcs == nullptr)
        return 0;
    const int E = iGetIntDef(inf, "Susp.WithExtSuspFrc", 0);
    if (E != 0)
        Log("    Be patient. Check with external force model needs time!\n");
    return E;
}

const char* baseNameOf(tInfo* inf, const char* V, const char* def)
{
    return iGetStringDef(inf, (std::string(V) + ".OutFName").c_str(), def);
}

/* One sub-step with the simulation clock and the file's time advanced. */
void subStep(double dt)
{
    carModelCheck.time += dt;
    SimCore.Time += dt;
}

void setStepSize(double dt)
{
    car.dt = dt;
    Car.dt = dt;
}

using tPrefix = std::unique_ptr<tDDictPrefix, void (*)(tDDictPrefix*)>;

tPrefix newPrefix(void)
{
    return tPrefix(DDictPrefixNew("%s", ""), DDictPrefixDelete);
}

void declareKnCQuants(void)
{
    OutQuant_DefDouble4(nullptr, "Time", "s", &carModelCheck.time);
    tPrefix pfx = newPrefix();
    tDDictPrefix* p = pfx.get();
    const int n = std::min(nWheels(), carModelCheck.sweepTable.n);
    for (int i = 0; p != nullptr && i < n; i++) {
        tSuspCorner* c = car.Corner[i];
        if (c == nullptr)
            continue;
        tKnCSweepCorner& R = carModelCheck.sweepTable.row[i];
        const std::string W = ModelCheck_WheelName(i);
        DDictPrefixSet(p, "Susp%s.", W.c_str());
        OutQuant_DefDouble4(p, "q0", "mm", &R.q0.value);
        OutQuant_DefDouble4(p, "q0p", "m/s", &c->q[1]);
        OutQuant_DefDouble4(p, "q1", "mm", &R.q1.value);
        OutQuant_DefDouble4(p, "q2", "mm", &R.q2.value);
        OutQuant_DefDouble4(nullptr, ("Toe" + W).c_str(), "min", &Car.Carrier[i].Toe);
        OutQuant_DefDouble4(nullptr, ("SteerAngle" + W).c_str(), "min", &Car.Carrier[i].SteerAngle);
        OutQuant_DefDouble4(nullptr, ("Camber" + W).c_str(), "deg", &Car.Wheel[i].Camber);
        OutQuant_DefDouble4(nullptr, ("SpinAngle" + W).c_str(), "deg", &Car.Carrier[i].r[1]);
        OutQuant_DefDouble4(nullptr, ("InclinAngle" + W).c_str(), "min", &Car.Wheel[i].InclinAngle);
        OutQuant_DefDouble4(nullptr, ("AxleForce" + W).c_str(), "N", &c->AxleFrc);
    }
    tCarModelCheck& M = carModelCheck;
    OutQuant_DefDouble4(nullptr, "Steer.txRack", "mm", &M.rackPos);
    if (n >= 2) {
        OutQuant_DefDouble4(nullptr, "Steer.SuspFL.drz_dqSteer", "deg/mm", &M.sweepTable.row[0].dDisp_dqSteer[SUSP_RZ]);
        OutQuant_DefDouble4(nullptr, "Steer.SuspFR.drz_dqSteer", "deg/mm", &M.sweepTable.row[1].dDisp_dqSteer[SUSP_RZ]);
        OutQuant_DefDouble4(nullptr, "Steer.SuspFL.drz_dSteerAng", "deg/deg",
                            &M.sweepTable.row[0].dDisp_dSteerAng[SUSP_RZ]);
        OutQuant_DefDouble4(nullptr, "Steer.SuspFR.drz_dSteerAng", "deg/deg",
                            &M.sweepTable.row[1].dDisp_dSteerAng[SUSP_RZ]);
    }
    OutQuant_DefDouble4(nullptr, "Steer.i_qSteer2rz", "mm/deg", &M.iqSteer2rz);
    OutQuant_DefDouble4(nullptr, "Steer.i_StAng2rz", "deg/deg", &M.iStAng2rz);
    OutQuant_DefDouble4(nullptr, "Steer.dqSteer_dSteerAng", "deg/mm", &M.dSteerAng_dq);
    OutQuant_DefDouble4(nullptr, "Steer.drz", "deg", &M.drz);
    OutQuant_DefDouble4(nullptr, "Steer.q", "mm", &M.rackPos);
    OutQuant_DefDouble4(nullptr, "Steer.SteerAng", "deg", &M.steerAng);
}

/* Length, its derivative by the wheel travel, force, external and total force of an element
 * under "<prefix><wheel>."; the damper adds its speed after the derivative. */
void declareElement(tDDictPrefix* p, const char* prefix, const char* W, double* l, double* dldz, double* v,
                    double* frc, double* extTot)
{
    DDictPrefixSet(p, "%s%s.", prefix, W);
    OutQuant_DefDouble4(p, "l", "mm", l);
    OutQuant_DefDouble4(p, "dldz", "mm/mm", dldz);
    if (v != nullptr)
        OutQuant_DefDouble4(p, "v", "m/s", v);
    OutQuant_DefDouble4(p, "Frc", "N", frc);
    OutQuant_DefDouble4(p, "Frc_ext", "N", &extTot[0]);
    OutQuant_DefDouble4(p, "Frc_tot", "N", &extTot[1]);
}

void declareFrcQuants(void)
{
    OutQuant_DefDouble4(nullptr, "Time", "s", &carModelCheck.time);
    tPrefix pfx = newPrefix();
    tDDictPrefix* p = pfx.get();
    const int n = std::min(nWheels(), carModelCheck.sweepTable.n);
    for (int i = 0; p != nullptr && i < n; i++) {
        tSuspCorner* c = car.Corner[i];
        if (c == nullptr)
            continue;
        tKnCSweepCorner& R = carModelCheck.sweepTable.row[i];
        const char* W = ModelCheck_WheelName(i);
        DDictPrefixSet(p, "Susp%s.", W);
        OutQuant_DefDouble4(p, "q0", "mm", &R.q0.value);
        OutQuant_DefDouble4(p, "q0p", "m/s", &R.q0p.value);
        OutQuant_DefDouble4(p, "GenFrc0", "N", &c->GenFrc[0]);
        OutQuant_DefDouble4(p, "GenFrc1", "N", &c->GenFrc[1]);
        OutQuant_DefDouble4(nullptr, (std::string("AxleFrc") + W).c_str(), "N", &R.axleFrc);
        OutQuant_DefDouble4(p, "SecSpringFrc0", "N", &c->secSpring.genFrc[0]);
        declareElement(p, "Spring", W, &R.spring[0], &R.spring[2], nullptr, &R.spring[1], &R.frcExtTot[0]);
        declareElement(p, "Damp", W, &R.damper[0], &R.damper[3], &R.damper[1], &R.damper[2], &R.frcExtTot[4]);
        declareElement(p, "Buffer", W, &R.buffer[0], &R.buffer[2], nullptr, &R.buffer[1], &R.frcExtTot[2]);
        declareElement(p, "Stabi", W, &R.stabi[0], &R.stabi[2], nullptr, &R.stabi[1], &R.frcExtTot[6]);
    }
}

/* One recorded or settling step: the step's values, S sub-steps, the results read back. 0, or
 * -1 when a sample cannot be written. */
int sweepStep(int m, int S, double dt, bool setOnce)
{
    if (setOnce)
        ModelCheck_SweepSetStep(m);
    for (int s = 0; s < S; s++) {
        subStep(dt);
        if (!setOnce)
            ModelCheck_SweepSetStep(m);
        setStepSize(dt);
        ModelCheck_SweepSubStep(dt);
    }
    Vhcl_MV_Out();
    ModelCheck_SweepEval();
    return m >= 0 && OutQuant_WriteSample() != 0 ? -1 : 0;
}

/* The file of a variation after its quantities: info lines and the file itself. 0 or -1. */
int openFile(void)
{
    ModelCheck_SweepInfoLines();
    if (ModelCheck_OpenData(carModelCheck.baseName) != 0) {
        OutQuant_Cleanup();
        return -1;
    }
    return 0;
}

/* The compliance models off on every axle the car has: front with more than one wheel, rear
 * with more than three, second rear with more than five, second front with eight; the copy of
 * car brings them back. */
void complianceOff(void)
{
    const int n = nWheels();
    for (int a = 0; a < CAR_NAXLES; a++)
        if (n > 2 * a + 1 && car.Axle[a] != nullptr)
            car.Axle[a]->ComModels.count = 0;
}

void clearCorners(void)
{
    for (int i = 0, n = nWheels(); i < n; i++) {
        tSuspCorner* c = car.Corner[i];
        if (c == nullptr)
            continue;
        for (int k : {0, 1, 3, 4, 6, 7})
            c->q[k] = 0.0;
        for (double* v : {c->tire.FrcC, c->tire.TrqC, c->Frc2C_1, c->Frc2C_2, c->Trq2C_1, c->Trq2C_2, c->Frc2CExt_1,
                          c->Trq2CExt_1})
            v[0] = v[1] = v[2] = 0.0;
    }
}

int knCVariation(tInfo* inf, const tKnCVariation& v, int E)
{
    restoreCar();
    car.ExtFrcsInModelCheck = E;
    clearCorners();
    CarCorner_CalcKin(0.0);
    Vhcl_MV_Kin_Calc();
    if (v.noCompliance)
        complianceOff();
    if (v.steerByAngle)
        DrivMan.SteerBy = SteerBy_Angle;

    carModelCheck.baseName = baseNameOf(inf, v.key, v.baseName);
    const int N = std::max(1, iGetIntDef(inf, (std::string(v.key) + ".Steps").c_str(), DefaultSteps));
    ModelCheck_SweepSetup(inf, v.key, N, v.kind);
    for (int i = 0, n = std::min(nWheels(), carModelCheck.sweepTable.n); i < n; i++) {
        ModelCheck_SweepContactPoint(i);
        tKnCSweepCorner& R = carModelCheck.sweepTable.row[i];
        std::memcpy(R.Mount2P_1Ref, R.Mount2P_1, sizeof R.Mount2P_1);
    }

    if (OutQuant_Init(0) != 0)
        return -1;
    declareKnCQuants();
    ModelCheck_SweepQuants();
    if (openFile() != 0)
        return -1;

    const bool ext = car.ExtFrcs != nullptr;
    const double dt = ext ? 0.001 : 0.2;
    const int S = ext ? 1000 : 5;
    carModelCheck.time = 0;
    int rv = 0;
    for (int m = -3; m < N; m++)
        if (sweepStep(m, S, dt, false) != 0)
            rv = -1;
    /* a file that could not be completed is a failed check, not a result */
    if (OutQuant_Cleanup() != 0)
        rv = -1;
    return rv;
}

int frcVariation(tInfo* inf, const tFrcVariation& v, int E)
{
    carModelCheck.nErrorStart = Log_nError;
    restoreCar();
    car.ExtFrcsInModelCheck = E;
    carModelCheck.baseName = baseNameOf(inf, v.key, v.baseName);
    for (int i = 0, n = nWheels(); i < n; i++) {
        tSuspCorner* c = car.Corner[i];
        if (c == nullptr)
            continue;
        if (v.velocity) {
            c->spring.amplify = 0.0;
            c->bufPush.amplify = c->bufPull.amplify = 0.0;
            c->stabi.amplify = 0.0;
        } else {
            c->dampPush.amplify = c->dampPull.amplify = 0.0;
        }
    }
    const int N = std::max(1, iGetIntDef(inf, "SuspForceEl.Steps", DefaultSteps));
    ModelCheck_SweepSetup(inf, v.key, N, 1);

    if (OutQuant_Init(0) != 0)
        return -1;
    declareFrcQuants();
    ModelCheck_SweepQuants();
    if (Log_nError != carModelCheck.nErrorStart) {
        OutQuant_Cleanup();
        return -1;
    }
    if (openFile() != 0)
        return -1;

    carModelCheck.time = 0;
    const bool ext = car.ExtFrcs != nullptr;
    const double dt = ext ? 0.001 : 10.0;
    const int S = ext ? 1000 : 1;
    const int n = std::min(nWheels(), carModelCheck.sweepTable.n);
    for (int i = 0; i < n; i++) {
        tKnCSweepCorner& R = carModelCheck.sweepTable.row[i];
        R.q0.inc = R.q0.start = R.q0.end = 0.0;
        R.q0p.start = R.q0p.end = 0.0;
    }
    /* the compression stays 0 while its speed grows by its increment per sub-step */
    for (int k = 0; k < ForcePreSteps; k++) {
        subStep(dt);
        ModelCheck_SweepSetStep(k);
        setStepSize(dt);
        ModelCheck_SweepSubStep(dt);
    }
    ModelCheck_SweepSetup(inf, v.key, N, 1);
    ModelCheck_SweepSetStep(0);

    int rv = 0;
    for (int m = -2; m < N; m++)
        if (sweepStep(m, S, dt, true) != 0)
            rv = -1;
    if (OutQuant_Cleanup() != 0)
        rv = -1;
    return rv;
}

} // namespace

void ModelCheck_SweepSubStep(double dt)
{
    CarCorner_SteerLoads();
    Steering_Calc(dt);
    Vhcl_MV_InSteer();
    CarCorner_CalcKin(dt);
    Vhcl_MV_Kin_Calc();
    Car_CalcBodyKin();
    if (car.ExtFrcsInModelCheck) {
        SuspExtFrcs_In();
        SuspExtFrcs_CalcCar(dt);
    }
    CarCorner_CalcFrcElems(dt);
    CarCorner_CalcGenFrc();
}

void ModelCheck_SweepInfoLines(void)
{
    ModelCheck_WriteHeader();
    tInfo* vhcl = SimCore.VehicleInf;
    auto name = [vhcl](const char* key) { return vhcl != nullptr ? iGetStringDef(vhcl, key, "") : ""; };
    OutQuant_AddInfoLine("Vehicle.SuspF.KnCName = %s", name("SuspF.Kin.0.FName"));
    if (Vehicle_nAxle == 2)
        OutQuant_AddInfoLine("Vehicle.SuspF2.KnCName = %s", name("SuspF2.Kin.0.FName"));
    OutQuant_AddInfoLine("Vehicle.SuspR.KnCName = %s", name("SuspR.Kin.0.FName"));
    if (Vehicle_nAxle >= 1)
        OutQuant_AddInfoLine("Vehicle.SuspR2.KnCName = %s", name("SuspR2.Kin.0.FName"));
    OutQuant_AddInfoLine("Vehicle.nAxle = %d", nWheels() / 2);
}

int ModelCheck_SuspKnCSweeps(tInfo* inf)
{
    Car_SetSimPhase(SP_Sim);
    carModelCheck.nErrorStart = Log_nError;
    const int E = extForceSwitch(inf);
    VehicleControl.Steering.Ang = 0;
    for (const tKnCVariation& v : KnCVariations)
        if (knCVariation(inf, v, E) != 0)
            return -1;

    VehicleControl.Steering.Ang = 0;
    for (int k = 0; k < SettleCalls; k++)
        CarCorner_CalcKin(1.0);
    ModelCheck_AddProgress(1);
    restoreCar();
    return 0;
}

int ModelCheck_SuspForceElSweeps(tInfo* inf)
{
    Car_SetSimPhase(SP_Sim);
    const int E = extForceSwitch(inf);
    for (const tFrcVariation& v : FrcVariations)
        if (frcVariation(inf, v, E) != 0)
            return -1;
    ModelCheck_AddProgress(1);
    restoreCar();
    return 0;
}
