/*
 * The hydraulic system PresDistrib: master-cylinder pressure from the pedal through a constant
 * gain, the same pressure at every wheel after a response delay and a second-order build-up lag,
 * torque per wheel from a constant gain; the park brake a torque proportional to its lever.
 * Valve, pump and booster commands are ignored. New runs the model to steady state at ten pedal
 * positions to give the control unit its static torque and pressure maps.
 */
#include "brake_steer/Brake.h"
#include "brake_steer/BrakeKinds.h"

#include "base/Log.h"
#include "base/Model.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "quantities/ExtInp.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

struct tPresDistrib {
    int    nWheels;
    double PedFrcGain;               /* N per unit pedal */
    int    Mode;                     /* 0 none, 1 from pedal force, 2 from pedal position */
    double ActGain;                  /* bar per unit pedal */
    double FrcGain;                  /* bar/N */
    double TrqGain[BRAKE_NWHEELS];   /* Nm/bar */
    double pFilt, pFiltDot;          /* bar, bar/s: the lag's state */
    double tResp;                    /* s */
    double T1, T2;                   /* s */
    double tSincePress;              /* s */
    double ParkTrq[BRAKE_NWHEELS];   /* Nm at full lever */
    LinMap* StatTrq[BRAKE_NWHEELS];  /* owned */
    LinMap* StatPMC;                 /* owned */
};

struct tStepOut {
    double PedFrc;                   /* N */
    double pMC;                      /* bar */
    double pWB[BRAKE_NWHEELS];       /* bar */
    double Trq[BRAKE_NWHEELS];       /* Nm */
};

/* The master-cylinder pressure and the lag of one step; the pressure at the wheels before the
 * outside channels. pPrev: the master-cylinder pressure of the previous step; pMCIn: the given
 * pressure, or NULL. */
double pressureLag(tPresDistrib& P, double pedal, double pPrev, const double* pMCIn, double dt, tStepOut& o)
{
    P.tSincePress += dt;
    if (pPrev <= 1e-6 && pedal > 1e-6)
        P.tSincePress = 0;
    o.PedFrc = P.PedFrcGain * pedal;
    double pMC = pPrev;
    if (P.Mode == 1)
        pMC = o.PedFrc * P.FrcGain;
    else if (P.Mode == 2)
        pMC = pedal * P.ActGain;
    if (pMCIn)
        pMC = *pMCIn;
    o.pMC = pMC;

    double p = 0;
    if (P.tSincePress >= P.tResp) {
        if (P.T1 == 0 || P.T2 == 0) {
            p = pMC;
        } else {
            p = P.pFilt + P.pFiltDot * dt;
            P.pFiltDot += (pMC - P.pFilt - (P.T1 + P.T2) * P.pFiltDot) * dt / (P.T1 * P.T2 + dt);
            P.pFilt = p;
        }
    }
    return p;
}

/* Wheel pressures pWB (BRAKE_NWHEELS) and torques trq (nWheels) from the lag's pressure p. */
void wheelStep(const tPresDistrib& P, double p, double* __restrict pWB, double* __restrict trq)
{
    /* Wheels 5 and 6 exist from six wheels on, 7 and 8 with eight; with 5 or 7 wheels the odd
     * one keeps pressure 0. */
    const int nSet = P.nWheels >= 8 ? 8 : P.nWheels >= 6 ? 6 : 4;
    for (int i = 0; i < BRAKE_NWHEELS; i++) {
        if (i >= nSet) {
            pWB[i] = 0;
            continue;
        }
        const tExtInpChannel& ch = ExtInp_IF[EXTINP_CH_PBRAKE0 - 1 + i];
        pWB[i] = ch.Active ? ch.Value : p;
    }
    for (int i = 0; i < P.nWheels; i++)
        trq[i] = P.TrqGain[i] * pWB[i];
}

/* One pressure step: lag, then wheels. */
void pressureStep(tPresDistrib& P, double pedal, double pPrev, const double* pMCIn, double dt, tStepOut& o)
{
    wheelStep(P, pressureLag(P, pedal, pPrev, pMCIn, dt, o), o.pWB, o.Trq);
}

void freeMaps(tPresDistrib* P)
{
    for (LinMap*& m : P->StatTrq) {
        LinMap_Delete(m);
        m = nullptr;
    }
    LinMap_Delete(P->StatPMC);
    P->StatPMC = nullptr;
}

} // namespace

void* HydBrakeSystem_PresDistrib_New(tInfo* inf, tHydBrakeCfgIF* cfg, const char*)
{
    const int nErr0 = iGetErrorCount();
    if (!cfg || cfg->BrakeKind != BrakeKind_Hyd) {
        LogErrF(EC_Init, "%s: Wrong Brake kind ''%d', 'PresDistrib' can only be used with 'HydBrake'",
                "HydBrakeSystem", cfg ? cfg->BrakeKind : 0);
        return nullptr;
    }
    auto own = std::make_unique<tPresDistrib>();
    tPresDistrib& P = *own;
    P = tPresDistrib{};
    P.nWheels = cfg->nWheels < 0 ? 0 : cfg->nWheels > BRAKE_NWHEELS ? BRAKE_NWHEELS : cfg->nWheels;

    P.PedFrcGain = iGetDoubleDef(inf, "Brake.System.Pedal2PedalFrc", 300);
    if (P.PedFrcGain < 0)
        P.PedFrcGain = 0;
    const char* basedOn = iGetStringDef(inf, "Brake.System.pMC_based_on", "");
    if (!basedOn || !*basedOn || !strcmp(basedOn, "PedalAct")) {
        P.Mode = 2;
        P.ActGain = iGetDouble(inf, "Brake.System.PedalAct2pMC");
    } else if (!strcmp(basedOn, "PedalForce")) {
        P.Mode = 1;
        P.FrcGain = iGetDouble(inf, "Brake.System.PedalForce2pMC");
    } else {
        LogErrF(EC_Init, "Unsupported argument for '%s'", "Brake.System.pMC_based_on");
    }
    int rows = 0;
    /* one gain per wheel: with fewer the other wheels would brake with none */
    const bool shortGains =
        iGetTableBuf(inf, "Brake.System.pWB2Trq", P.TrqGain, P.nWheels, 1, &rows) == 0 && rows != P.nWheels;
    if (shortGains)
        LogErrF(EC_Init, "%s '%s': key '%s' needs %d values, one per wheel, got %d", "HydBrakeSystem", "PresDistrib",
                "Brake.System.pWB2Trq", P.nWheels, rows);
    P.tResp = std::fabs(iGetDoubleDef(inf, "Brake.System.tResp", 0.005));
    double tBuildUp = std::fabs(iGetDoubleDef(inf, "Brake.System.tBuildUp", 0.08));
    if (tBuildUp > 0 && tBuildUp < 0.08) {
        LogWarnF(EC_Init, "%s '%s': build-up time can only be zero or greater than 80ms. Time is corrected to 80ms",
                 "HydBrakeSystem", "PresDistrib");
        tBuildUp = 0.08;
    }
    /* No build-up time: the pressure reaches the wheels at once, without the response delay. */
    if (tBuildUp == 0)
        P.tResp = 0;
    P.T1 = tBuildUp * 0.005 * 1.148;
    P.T2 = tBuildUp * 0.625 * 1.148;

    const double parkDef[BRAKE_NWHEELS] = {0, 0, 1000, 1000, 1000, 1000, 0, 0};
    std::memcpy(P.ParkTrq, parkDef, sizeof parkDef);
    rows = 0;
    iGetTableBufOpt(inf, "Brake.System.Park.Torque_max", P.ParkTrq, P.nWheels, 1, &rows);
    if (rows != P.nWheels)
        LogWarnF(EC_Init, "%s '%s': missing key '%s'; using default values for park brake.", "HydBrakeSystem",
                 "PresDistrib", "Brake.System.Park.Torque_max");

    /* Static characteristics: the model at steady state after 2 s at each of ten pedal
     * positions, the state carried from one to the next. */
    enum { nPts = 10, nSteps = 2000 };
    const double dt = 0.001;
    float pedalAxis[nPts], pMCVal[nPts], trqVal[BRAKE_NWHEELS][nPts];
    tStepOut o{};
    double pedal = 0;
    /* only the lag carries state from step to step: the wheels are needed at each point's end */
    for (int k = 0; k < nPts; k++) {
        for (int s = 0; s < nSteps - 1; s++)
            pressureLag(P, pedal, o.pMC, nullptr, dt, o);
        pressureStep(P, pedal, o.pMC, nullptr, dt, o);
        pedalAxis[k] = (float)pedal;
        pMCVal[k] = (float)o.pMC;
        for (int i = 0; i < P.nWheels; i++)
            trqVal[i][k] = (float)o.Trq[i];
        pedal += 0.1111111111111111;
    }
    for (int i = 0; i < P.nWheels; i++) {
        P.StatTrq[i] = LinMap_NewFlt(pedalAxis, trqVal[i], nPts, 1);
        cfg->Trq_stat[i] = P.StatTrq[i];
    }
    P.StatPMC = LinMap_NewFlt(pedalAxis, pMCVal, nPts, 1);
    cfg->Ped2pMC = P.StatPMC;
    /* Let the lag decay before the first cycle, then put it at rest: 2 s leave a slow lag's
     * remainder on the wheels (1e-3 bar for a build-up of 0.25 s), which the first cycle would
     * start from, and a brake made twice would not start alike. */
    for (int s = 0; s < nSteps; s++)
        pressureLag(P, 0, o.pMC, nullptr, dt, o);
    P.pFilt = P.pFiltDot = 0;

    if (iGetErrorCount() > nErr0 || shortGains) {
        for (int i = 0; i < BRAKE_NWHEELS; i++)
            cfg->Trq_stat[i] = nullptr;
        cfg->Ped2pMC = nullptr;
        freeMaps(&P);
        return nullptr;
    }
    return own.release();
}

int HydBrakeSystem_PresDistrib_Calc(void* inst, tHydBrakeSystemIF* S, double dt)
{
    tPresDistrib& P = *static_cast<tPresDistrib*>(inst);
    tStepOut o;
    const double p = pressureLag(P, S->Pedal, S->pMC, S->Use_pMCInput ? &S->pMC_in : nullptr, dt, o);
    S->PedFrc = o.PedFrc;
    S->pMC = o.pMC;
    /* the wheels straight into the interface, not through the step's record */
    wheelStep(P, p, S->pWB, S->Trq_WB);
    for (int i = 0; i < P.nWheels; i++)
        S->Trq_PB[i] = P.ParkTrq[i] * S->Park;
    return 0;
}

void HydBrakeSystem_PresDistrib_Delete(void* inst)
{
    if (!inst)
        return;
    std::unique_ptr<tPresDistrib> own(static_cast<tPresDistrib*>(inst));
    freeMaps(own.get());
}

int HydBrakeSystem_PresDistrib_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &HydBrakeSystem_PresDistrib_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &HydBrakeSystem_PresDistrib_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &HydBrakeSystem_PresDistrib_Delete);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_HydBrakeSystem, "PresDistrib", &d);
}
