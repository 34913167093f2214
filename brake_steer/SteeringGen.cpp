/*
 * The simple steering kinds: Dummy (computes nothing), GenAngle (also "Classic": kinematic, the
 * steering-wheel angle sets the rack) and GenTorque (one rack mass driven by hand torque or angle,
 * with proportional assistance).
 *
 * Threads: New and Delete run in the test-run start and end threads; Calc, SaveState and
 * RestoreState in the main thread. Instances are owned by the class.
 */
#include "brake_steer/Steering.h"
#include "brake_steer/SteeringGen.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "records/CarRecord.h"
#include "records/VehicleRecord.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* RatioKey = "Steering.Rack2StWhl";

struct tRatioMaps {
    LinMap* pos = nullptr;
    LinMap* ratio = nullptr;
    LinMap* inv = nullptr;
    ~tRatioMaps()
    {
        LinMap_Delete(pos);
        LinMap_Delete(ratio);
        LinMap_Delete(inv);
    }
};

struct tGenAngle {
    int        kind = 0;   /* 0 constant ratio, 1 Variable, 2 Mapping */
    double     iSteer2q = 0;
    int        warned = 0;
    tRatioMaps maps;
};

struct tGenTorque {
    int        kind = 0;
    double     x = 0, v = 0, a = 0;
    double     iSteer2q = 0;
    double     r = 0;
    tRatioMaps maps;
    double     travelMin = 0, travelMax = 0;
    double     m_eq = 0;
    double     assist = 0;
    double     d_w = 0;
    double     d_r = 0;
    double     xs = 0, vs = 0, as = 0;
};

bool errorCountsChanged(int nErr0, int nLog0)
{
    return iGetErrorCount() != nErr0 || Log_nError.load() != nLog0;
}

/* Reads the ratio key: 0 missing or odd, 1 single value in *single, 2 table (maps built or an
 * error logged). */
int readRatio(tInfo* inf, const char* name, double* single, tRatioMaps* maps, int* kind, double posSign)
{
    int n = 0;
    float* v = iGetTableFloatDef(inf, RatioKey, nullptr, 1, &n);
    const bool present = v != nullptr && n > 0;
    free(v);
    if (!present) {
        LogErrF(EC_Init, "%s: Missing steering ratio, key '%s'", name, RatioKey);
        return 0;
    }
    if (n == 1) {
        *single = iGetDoubleDef(inf, RatioKey, 0);
        *kind = 0;
        return 1;
    }
    if (n % 2 != 0) {
        LogErrF(EC_Init, "%s: Missing steering ratio, key '%s'", name, RatioKey);
        return 0;
    }
    if (Steering_RatioCharNew(inf, RatioKey, name, &maps->pos, &maps->ratio, &maps->inv, kind, posSign) < 0)
        LogErrF(EC_Init, "%s: Can't create steer ratio characteristic, key '%s'", name, RatioKey);
    return 2;
}

/* ---------------- Dummy ---------------- */

int dummyInstance;

void* Dummy_New(tInfo*, tSteeringCfgIF*, const char*)
{
    return &dummyInstance;
}

int Dummy_Calc(void*, tSteeringIF*, double)
{
    return 0;
}

/* ---------------- GenAngle ---------------- */

void GenAngle_Delete(void* inst)
{
    delete static_cast<tGenAngle*>(inst);
}

/* ---------------- GenTorque ---------------- */

void GenTorque_Delete(void* inst)
{
    delete static_cast<tGenTorque*>(inst);
}

void GenTorque_SaveState(void* inst)
{
    auto* g = static_cast<tGenTorque*>(inst);
    g->xs = g->x;
    g->vs = g->v;
    g->as = g->a;
}

void GenTorque_RestoreState(void* inst)
{
    auto* g = static_cast<tGenTorque*>(inst);
    g->x = g->xs;
    g->v = g->vs;
    g->a = g->as;
}

} // namespace

void* Steering_GenAngle_New(tInfo* inf, tSteeringCfgIF* cfg, const char*)
{
    const int nErr0 = iGetErrorCount(), nLog0 = Log_nError.load();
    char name[64];
    std::snprintf(name, sizeof name, "%s %s", "Steering", "GenAngle");
    auto g = std::make_unique<tGenAngle>();
    double v = 0;
    const int got = readRatio(inf, name, &v, &g->maps, &g->kind, cfg->PosSign);
    if (got == 1) {
        if (v == 0) {
            LogErrF(EC_Init, "%s: Steering rack/wheel ratio '%s' not defined or zero. No steering possible!", name,
                    RatioKey);
            g->iSteer2q = 0.01 * cfg->PosSign;
        } else {
            g->iSteer2q = cfg->PosSign / v;
        }
    } else if (got == 2 && g->maps.ratio) {
        g->iSteer2q = LinMap_Eval(g->maps.ratio, 0);
    }
    tSteeringIF& S = Steering;
    S.WhlAng = cfg->Ang;
    S.L.iSteer2q = S.R.iSteer2q = g->iSteer2q;
    S.L.q = S.R.q = cfg->Ang * g->iSteer2q;
    cfg->SInputKind = SteerInput_Angle;
    cfg->PrefByDriver = 0;
    if (errorCountsChanged(nErr0, nLog0))
        return nullptr;
    return g.release();
}

int Steering_GenAngle_Calc(void* inst, tSteeringIF* IF, double)
{
    auto* g = static_cast<tGenAngle*>(inst);
    if (IF->SteerBy == SteerBy_Unknown)
        return 0;
    if (IF->SteerBy != SteerBy_Angle) {
        if (!g->warned) {
            g->warned = 1;
            LogErrF(EC_General, "Steering System only support SteerBy_Angle maneuver");
        }
        return -1;
    }
    double q;
    if (g->kind != 0) {
        q = LinMap_Eval(g->maps.pos, IF->WhlAng);
        g->iSteer2q = LinMap_Eval(g->maps.ratio, IF->WhlAng);
    } else {
        q = IF->WhlAng * g->iSteer2q;
    }
    const double i = g->iSteer2q;
    IF->L.q = IF->R.q = q;
    IF->L.iSteer2q = IF->R.iSteer2q = i;
    IF->L.qp = IF->R.qp = IF->WhlAngVel * i;
    IF->L.qpp = IF->R.qpp = IF->WhlAngAcc * i;
    IF->WhlTrqStatic = i * (IF->L.Frc + IF->R.Frc);
    IF->WhlTrq = -IF->WhlTrqStatic;
    return 0;
}

void* Steering_GenTorque_New(tInfo* inf, tSteeringCfgIF* cfg, const char*)
{
    const int nErr0 = iGetErrorCount(), nLog0 = Log_nError.load();
    char name[64];
    std::snprintf(name, sizeof name, "%s %s", "Steering", "GenTorque");
    auto g = std::make_unique<tGenTorque>();
    double v = 0;
    const int got = readRatio(inf, name, &v, &g->maps, &g->kind, cfg->PosSign);
    if (got == 1) {
        if (v == 0) {
            LogErrF(EC_Init, "Steering ratio rack/wheel '%s' not defined or zero.", RatioKey);
            g->r = 100 * cfg->PosSign;
        } else {
            g->r = v * cfg->PosSign;
        }
        g->iSteer2q = 1.0 / g->r;
    } else if (got == 2 && g->maps.ratio) {
        g->r = 1.0 / LinMap_Eval(g->maps.ratio, 0);
        g->iSteer2q = 1.0 / g->r;
    }
    const double travel = iGetDoubleDef(inf, "Steering.Rack.travel", 0.08);
    g->travelMin = -travel;
    g->travelMax = travel;
    g->assist = iGetDoubleDef(inf, "Steering.Amplify", 3) - 1;
    const double rackMass = iGetDoubleDef(inf, "Steering.Rack.mass", 10);
    const double wheelI = iGetDoubleDef(inf, "Steering.Wheel.I", 0.001);
    /* the rack's equation of motion divides by the sum */
    if (!(rackMass >= 0) || !(wheelI >= 0) || !(rackMass + wheelI > 0))
        LogErrF(EC_Init, "%s: Illegal value for keys '%s' and '%s': mass %g and inertia %g, both 0 or more and "
                "not both 0", name, "Steering.Rack.mass", "Steering.Wheel.I", rackMass, wheelI);
    g->m_eq = rackMass + wheelI * g->r * g->r;
    g->d_w = iGetDoubleDef(inf, "Steering.Wheel.d", 1);
    g->d_r = iGetDoubleDef(inf, "Steering.Rack.d", 50);

    tSteeringIF& S = Steering;
    S.WhlAng = cfg->Ang;
    S.L.q = S.R.q = g->kind != 0 && g->maps.pos ? LinMap_Eval(g->maps.pos, cfg->Ang) : cfg->Ang * g->iSteer2q;
    cfg->SInputKind = SteerInput_AngleAndTorque;
    cfg->PrefByDriver = iGetIntDef(inf, "Steering.SteerByTorque", 1);
    if (errorCountsChanged(nErr0, nLog0))
        return nullptr;
    return g.release();
}

double Steering_GenTorque_StopForce(const void* inst)
{
    const auto* g = static_cast<const tGenTorque*>(inst);
    if (g->x > g->travelMax)
        return -1e6 * (g->x - g->travelMax) - 1e4 * g->v;
    if (g->x < g->travelMin)
        return -1e6 * (g->x - g->travelMin) - 1e4 * g->v;
    return 0;
}

void Steering_GenTorque_SetRack(void* inst, double x, double v)
{
    auto* g = static_cast<tGenTorque*>(inst);
    g->x = x;
    g->v = v;
}

int Steering_GenTorque_Calc(void* inst, tSteeringIF* IF, double dt)
{
    auto* g = static_cast<tGenTorque*>(inst);
    if (g->kind != 0) {
        g->iSteer2q = LinMap_Eval(g->maps.ratio, IF->WhlAng);
        g->r = 1.0 / g->iSteer2q;
    }
    IF->L.iSteer2q = IF->R.iSteer2q = g->iSteer2q;

    const bool modelCheck = SimCore.ModelCheckInf != nullptr;
    if ((modelCheck && Vehicle.PASMode == 0) || (!modelCheck && Car.SimPhase == SP_Idle)) {
        g->x = g->kind != 0 ? LinMap_Eval(g->maps.pos, IF->WhlAng) : IF->WhlAng * g->iSteer2q;
        g->v = g->a = 0;
        IF->L.q = IF->R.q = g->x;
        IF->L.qp = IF->R.qp = IF->L.qpp = IF->R.qpp = 0;
        return 0;
    }
    if (IF->SteerBy == SteerBy_Unknown)
        return 0;

    const double fStop = Steering_GenTorque_StopForce(g);
    const double mTot = g->m_eq + IF->L.Inert + IF->R.Inert;
    IF->AssistTrqCol = g->assist * IF->WhlTrq;
    const double tCol = IF->AssistTrqCol + IF->AssistTrqCol_Ext;
    const double tPin = IF->AssistTrqPin + IF->AssistTrqPin_Ext;
    const double fAss = IF->CfgIF->PosSign * (IF->AssistFrc + IF->AssistFrc_Ext);
    const double fW = IF->L.Frc + IF->R.Frc;

    if (IF->SteerBy == SteerBy_Torque) {
        g->a = (g->r * (IF->WhlTrq + tCol + tPin - g->d_w * IF->WhlAngVel) + fW + fStop - g->d_r * g->v + fAss) / mTot;
        if (!Vehicle.RackLock) {
            g->v += g->a * dt;
            g->x += g->v * dt;
        }
        IF->WhlAng = g->kind != 0 ? LinMap_Eval(g->maps.inv, g->x) : g->r * g->x;
        IF->WhlAngVel = g->r * g->v;
        IF->WhlAngAcc = g->r * g->a;
    } else {
        const double i = g->iSteer2q;
        g->x = g->kind != 0 ? LinMap_Eval(g->maps.pos, IF->WhlAng) : IF->WhlAng * i;
        g->a = IF->WhlAngAcc * i;
        g->v = IF->WhlAngVel * i;
        IF->WhlTrq = i * (mTot * g->a - fAss - fStop - fW + g->d_r * g->v) + g->d_w * IF->WhlAngVel - tCol - tPin;
    }
    IF->L.q = IF->R.q = g->x;
    IF->L.qp = IF->R.qp = g->v;
    IF->L.qpp = IF->R.qpp = g->a;
    IF->WhlTrqStatic = IF->L.iSteer2q * IF->L.Frc + IF->R.iSteer2q * IF->R.Frc;
    return 0;
}

void Steering_Dummy_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &Dummy_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &Dummy_Calc);
    Model_RegisterStd(ModelClass_Steering, "Dummy", &d);
}

void Steering_GenAngle_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &Steering_GenAngle_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &Steering_GenAngle_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &GenAngle_Delete);
    Model_RegisterStd(ModelClass_Steering, "GenAngle", &d);
    Model_RegisterStd(ModelClass_Steering, "Classic", &d);
}

void Steering_GenTorque_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &Steering_GenTorque_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &Steering_GenTorque_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &GenTorque_Delete);
    Model_SetSlot(&d, 5, &GenTorque_SaveState);
    Model_SetSlot(&d, 6, &GenTorque_RestoreState);
    Model_RegisterStd(ModelClass_Steering, "GenTorque", &d);
}
