/*
 * What the hybrid powertrain kinds share: the first components every one of them creates (power
 * supply, battery control unit, drive line, main gearbox), the quantities, the deletion, the model
 * check, the start-element ratios and the stability watch of a sub-step. Start thread (set-up) and main thread (the
 * step helpers); no state of its own.
 */
#ifndef KS_POWERTRAIN_KINDS_PTHYBRIDKINDINT_H
#define KS_POWERTRAIN_KINDS_PTHYBRIDKINDINT_H

#include "powertrain/frame/ptFrameInt.h"

#include <algorithm>

namespace pthybkind {

/* Clears MyPTGeneric (freeing what the previous run left) and sets nWheels. */
void clear(const tPowerTrainCfgIF* cfg);
/* The start of a kind's New: the error count so far (for finishNew), then MyPTGeneric cleared
 * and the kind set in cfg. */
int  beginNew(tPowerTrainCfgIF* cfg, int kind);
/* Power supply with its battery bodies, battery control unit, drive line and main gearbox, the
 * drive-line and gearbox values copied into cfg; -1 at the first failure. */
int  newBase(tInfo* inf, tPowerTrainCfgIF* cfg);
/* newBase without the main gearbox (the electric and serial kinds have none). */
int  newSupply(tInfo* inf, tPowerTrainCfgIF* cfg);
/* Gear counts, ratio tables and GBKind of gb into cfg. */
void gearsToCfg(tPowerTrainCfgIF* cfg, const tPTGearBoxCfgIF& gb);
/* Clutch and engine with the engine's speeds and bodies into cfg; -1 at the first failure. */
int  newEngine(tInfo* inf, tPowerTrainCfgIF* cfg);
/* Warns when the ISG cannot generate up to the engine's maximum speed. */
void warnIsgSpeed(const char* kind);
/* "PT.OSRate" and the quantities of ECU, engine, clutch, gearbox and drive line. */
void declQuants(void);
/* The DynOSRate record of MyPTGeneric. */
void deleteOSRate(void* inst);
/* Deletes the control, engine and machine components, then machines() for the kind's own
 * machines, then the rest and the DynOSRate record of inst. */
void deleteAll(void* inst, void (*machines)(void));
/* The model check of a hybrid kind into the check file: the heading for kind, engine, clutch
 * and gearbox, machines(mcInf) for the kind's own, then the drive line; -1 without a file. */
int  modelCheck(tInfo* mcInf, const char* kind, void (*machines)(tInfo*));

/* The transmission control unit, then the GBKind rule of the Generic kind (AutoWithManual
 * without manual selection is AutoNoManual): 0, or -1 when the unit failed. */
int  newTransmCUKind(tInfo* inf, tPowerTrainCfgIF* cfg);
/* The last steps of a kind's New: motor control unit and control unit (their speed limit and
 * start flag into cfg), the kind's quantities by declare(), and no error reported since err0.
 * 0, or -1 (the caller deletes what was made). */
int  finishNew(tInfo* inf, tPowerTrainCfgIF* cfg, int err0, void (*declare)(void));

/* The slots of a powertrain kind, registered under its name. */
inline void registerKind(const char* kind, void* (*newFn)(tInfo*, tPowerTrainCfgIF*, const char*),
                         int (*calc)(void*, tPowerTrainIF*, double), void (*del)(void*), void (*declQuants)(void*),
                         int (*modelCheck)(void*, tInfo*), int (*startCond)(void*, tPTStartCond*, tPowerTrainIF*))
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, newFn);
    Model_SetSlot(&d, MODEL_SLOT_CALC, calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, del);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, declQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, modelCheck);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, startCond);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PowerTrain, kind, &d);
}

/* Ratio of a start element: 0 open, the converter's torque ratio, else 1. */
inline double startElementRatio(int clKind, double iConverter)
{
    return clKind == ClKind_Open ? 0.0 : clKind == ClKind_Converter ? iConverter : 1.0;
}

inline int wheels(const tPTGeneric& G)
{
    return std::clamp(G.nWheels, 0, static_cast<int>(PT_NWHEELS));
}

/* The watched states of one sub-step into the stability test (Simulate and EndIdleGet only). */
void checkStab(tPTGeneric& G);
/* Whether the sub-step count may adapt in the current simulation state. */
bool adaptState(void);

/* The start of a sub-step with an engine: the support and drive torques cleared, then ECU,
 * engine, MCU and ISG. */
inline void engineSubStep(double h)
{
    PT_ResetSuppTrq();
    PTDriveLine_ClearDriveTrq();
    PTEngineCU_Calc(h);
    PTEngine_Calc(h);
    PTMotorCU_Calc(h);
    PTMotor_Calc(h, -1);
}

/* TCU and clutch; the clutch's inertia reaction acts at the engine's mount. */
inline void clutchSubStep(double h, const tPTEngineCfgIF& eng)
{
    PTTransmCU_Calc(h);
    PTClutch_Calc(h);
    PT_AddSuppTrq(eng.Bdy.Mount, eng.CrankAxis, PowerTrain.ClutchIF.Trq_SuppInert);
}

/* The n sub-steps of dt/n of one cycle: step(h) each, with the stability watch; then the count
 * of the next cycle and the current one published. */
template <class Step>
void subSteps(tPTGeneric& G, double dt, Step step)
{
    const int n = G.DynOSRate.OSRate < 1 ? 1 : G.DynOSRate.OSRate;
    const double h = dt / n;
    const bool adapt = adaptState();
    for (int s = 0; s < n; s++) {
        step(h);
        if (adapt)
            checkStab(G);
    }
    if (adapt)
        DynOSRate_Adapt(&G.DynOSRate);
    PowerTrain.OSRate = n;
}

} // namespace pthybkind

#endif
