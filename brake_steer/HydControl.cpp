/*
 * Brake control units: HydBasic (regenerative blending with a PI torque controller per wheel
 * acting on the inlet and outlet valves; the default), HydHIL (the unit is outside the program;
 * its commands arrive by direct variable access) and the air-brake unit AirBasic, which only
 * user code registers.
 */
#include "brake_steer/Brake.h"
#include "brake_steer/BrakeKinds.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Parallel sends a fixed share of the demanded torque to the regenerative brake; Serial asks it
// for the whole demand and holds the friction brake back while that suffices. NoController makes
// Calc return at once.
enum { Mode_NoController = 0, Mode_Parallel = 1, Mode_Serial = 2 };

// The vectors get their size once, in New, and must not be resized later, because the declared
// quantities point at their elements. An instance in Mode_NoController has nWheels 0 and empty
// vectors.
struct tHydBasic {
    int nWheels = 0;
    int Mode = Mode_NoController;
    int VehicleClassId = 0;
    std::vector<double> regCover;     /* 0..1 */
    std::vector<double> desiredTrq;   /* Nm */
    std::vector<double> dTrq;         /* Nm */
    std::vector<double> integ;        /* Nm, controller state */
    double Ratio = 0.5;
    double Margin = 10;               /* Nm */
    double TrqCtrl_p = 0.01;          /* 1/Nm */
    double TrqCtrl_i = 0.01;
    const LinMap* Trq_stat[BRAKE_NWHEELS] = {};   /* the configuration's, not owned */
    bool Declared = false;
};

/* Where the quantities of a deleted unit point until the next one declares them again. */
double parkedQuants[3 * BRAKE_NWHEELS];

// Its address serves as the HydHIL instance: non-null, so New counts as successful, with nothing
// to allocate or free.
char hilMarker;

// Declares the same names in both cases and only switches the targets: the instance's vectors, or
// three fixed slots per wheel in parkedQuants (wheel 2 uses slots 6 to 8). The clamp of nWheels in
// New keeps these indices inside the array.
void declBasicQuants(tHydBasic* b, bool park)
{
    tDDictPrefix* pfx = DDictPrefixNew("%sBrake.Hyd.CU.Basic.", Brake_UnitPrefix(b->VehicleClassId));
    for (int i = 0; i < b->nWheels; i++) {
        const std::string w = Vehicle_WheelName(i);
        DDefDouble4(pfx, ("regCover_" + w).c_str(), "", park ? &parkedQuants[3 * i] : &b->regCover[i], DVA_None);
        DDefDouble4(pfx, ("desiredTrq_" + w).c_str(), "Nm", park ? &parkedQuants[3 * i + 1] : &b->desiredTrq[i],
                    DVA_None);
        DDefDouble4(pfx, ("dTrq_" + w).c_str(), "Nm", park ? &parkedQuants[3 * i + 2] : &b->dTrq[i], DVA_None);
    }
    DDictPrefixDelete(pfx);
}

// Logs the error itself, so callers just return nullptr. A null cfg is treated as kind 0.
bool wrongKind(const tHydBrakeCfgIF* cfg, int want, const char* kind)
{
    const int got = cfg ? cfg->BrakeKind : 0;
    if (got == want)
        return false;
    LogErrF(EC_Init, "%s: Wrong Brake kind '%d', '%s' can only be used with '%s'", "Brake.Control", got, kind,
            want == BrakeKind_Hyd ? "HydBrake" : "AirBrake");
    return true;
}

} // namespace

/* ---------------- HydBasic ---------------- */

void* HydBrakeControl_HydBasic_New(tInfo* inf, tHydBrakeCfgIF* cfg, const char*)
{
    if (wrongKind(cfg, BrakeKind_Hyd, "HydBasic"))
        return nullptr;
    auto b = std::make_unique<tHydBasic>();
    const char* mode = iGetStringDef(inf, "Brake.Control.Mode", "NoController");
    b->Mode = mode && !strcmp(mode, "Parallel") ? Mode_Parallel
              : mode && !strcmp(mode, "Serial") ? Mode_Serial : Mode_NoController;
    if (b->Mode == Mode_NoController)
        return b.release();

    b->nWheels = cfg->nWheels < 0 ? 0 : cfg->nWheels > BRAKE_NWHEELS ? BRAKE_NWHEELS : cfg->nWheels;
    b->VehicleClassId = cfg->VehicleClassId;
    for (int i = 0; i < b->nWheels; i++) {
        // Without a static map there is no demand to control to, so one missing map turns the
        // whole unit off. The instance is still valid; nWheels goes back to 0 because the vectors
        // have no elements yet.
        if (!cfg->Trq_stat[i]) {
            LogWarnF(EC_Init, "%s %s: Brake static torque map of wheel %d is not defined; controller is disabled",
                     "Brake.Control", "HydBasic", i);
            b->Mode = Mode_NoController;
            b->nWheels = 0;
            return b.release();
        }
        b->Trq_stat[i] = cfg->Trq_stat[i];
    }
    b->regCover.assign(b->nWheels, 0.0);
    b->desiredTrq.assign(b->nWheels, 0.0);
    b->dTrq.assign(b->nWheels, 0.0);
    b->integ.assign(b->nWheels, 0.0);
    b->Ratio = iGetDoubleDef(inf, "Brake.Control.Ratio", 0.5);
    b->Margin = iGetDoubleDef(inf, "Brake.Control.Margin", 10);
    b->TrqCtrl_p = iGetDoubleDef(inf, "Brake.Control.TrqCtrl.p", 0.01);
    b->TrqCtrl_i = iGetDoubleDef(inf, "Brake.Control.TrqCtrl.i", 0.01);
    // Serial overrides whatever Brake.Control.Ratio says.
    if (b->Mode == Mode_Serial)
        b->Ratio = 1;
    return b.release();
}

// For each wheel the pedal gives a desired torque through the static map; a share of it becomes
// the regenerative target, and the deviation of the actual total from the desired torque drives a
// PI controller whose output u is split into inlet and outlet commands.
int HydBrakeControl_HydBasic_Calc(void* inst, tHydBrakeControlIF* C, double dt)
{
    tHydBasic& b = *static_cast<tHydBasic*>(inst);
    // Outside the simulate state the targets, valves, pump command and integrators keep their last
    // values.
    if (b.Mode == Mode_NoController || SimCore.State != SCState_Simulate)
        return 0;
    bool releasing = false;
    for (int i = 0; i < b.nWheels; i++) {
        const double sum = C->Trq_Reg[i] + C->Trq_WB[i];
        b.desiredTrq[i] = LinMap_Eval(b.Trq_stat[i], C->Pedal);
        // Example: a demand of 1000 Nm with Ratio 0.5 asks for 500 Nm; if Trq_Reg_max is 400, the
        // target is 400. The deviation below uses the torque actually delivered, so the friction
        // brake makes up the missing part.
        double reg = b.Ratio * b.desiredTrq[i];
        C->Trq_Reg_trg[i] = reg > C->Trq_Reg_max[i] ? C->Trq_Reg_max[i] : reg;
        b.dTrq[i] = b.desiredTrq[i] - sum;
        // With the pedal released and no friction torque left, the integrator is cleared, so that
        // the next braking does not start with an old sum.
        if (C->Pedal <= 1e-6 && C->Trq_WB[i] < 1e-6) {
            b.dTrq[i] = 0;
            b.integ[i] = 0;
        }
        double h = b.integ[i];
        // Example with Margin 10: demand 300 Nm and regenerative torque 295 Nm leave 5 Nm, so u
        // becomes 0 and the friction brake stays out. Once the wheel has friction torque, this
        // branch no longer applies and the controller runs normally.
        if (b.Mode == Mode_Serial && b.desiredTrq[i] - C->Trq_Reg[i] < b.Margin && C->Trq_WB[i] < 1e-6) {
            /* The regenerative torque covers the demand and no pressure is built up. */
            b.dTrq[i] = 0;
            b.integ[i] = 0;
            h = 0;
        }
        // The state is a plain sum of deviations; dt enters only in the next line, which uses the
        // sum before this step. With the default gains, h = 2000, dTrq = 50 and dt = 0.001, u =
        // 0.02 + 0.5 = 0.52, giving inlet 0.48 and outlet 0.
        b.integ[i] = b.dTrq[i] + h;
        const double u = b.TrqCtrl_i * h * dt + b.TrqCtrl_p * b.dTrq[i];
        /* Only the first four wheels have valves in the interface; further wheels get none. */
        if (i < 4) {
            double& inlet = C->Valve[BrakeValve_FL_Inlet + i];
            double& outlet = C->Valve[BrakeValve_FL_Outlet + i];
            // Positive u lowers the inlet command to build torque, negative u raises the outlet
            // command to release it. At u = 0 the inlet is 1 and the outlet 0, which holds the
            // pressure. Both commands stay within 0 to 1.
            if (u > 0) {
                inlet = u <= 1 ? 1 - u : 0;
                outlet = 0;
            } else {
                inlet = 1;
                outlet = u < -1 ? 1 : -u;
            }
        }
        // One wheel that wants to release is enough to switch the pump on for the whole unit.
        if (u < 0)
            releasing = true;
        double cover = 0;
        // A total near zero would make the quotient meaningless, so the cover stays 0; the clamp
        // handles torques of opposite sign.
        if (sum > 1e-6) {
            cover = C->Trq_Reg[i] / sum;
            cover = cover < 0 ? 0 : cover > 1 ? 1 : cover;
        }
        b.regCover[i] = cover;
    }
    C->PumpCtrl = releasing ? 1.0 : 0.0;
    return 0;
}

void HydBrakeControl_HydBasic_Delete(void* inst)
{
    if (!inst)
        return;
    std::unique_ptr<tHydBasic> b(static_cast<tHydBasic*>(inst));
    // The names have to be redirected before the unique_ptr frees the vectors they point into.
    if (b->Declared)
        declBasicQuants(b.get(), true);
}

void HydBrakeControl_HydBasic_DeclQuants(void* inst)
{
    auto* b = static_cast<tHydBasic*>(inst);
    if (!b || b->Mode == Mode_NoController)
        return;
    declBasicQuants(b, false);
    // Tells Delete that there are names to park.
    b->Declared = true;
}

int HydBrakeControl_HydBasic_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &HydBrakeControl_HydBasic_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &HydBrakeControl_HydBasic_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &HydBrakeControl_HydBasic_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &HydBrakeControl_HydBasic_DeclQuants);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_HydBrakeControl, "HydBasic", &d);
}

/* ---------------- HydHIL ---------------- */

void* HydBrakeControl_HydHIL_New(tInfo*, tHydBrakeCfgIF* cfg, const char*)
{
    return wrongKind(cfg, BrakeKind_Hyd, "HydHIL") ? nullptr : &hilMarker;
}

int HydBrakeControl_HydHIL_Calc(void*, tHydBrakeControlIF*, double)
{
    // The interface is left untouched, so commands written from outside are not overwritten.
    return 0;
}

void HydBrakeControl_HydHIL_Delete(void*)
{
}

int HydBrakeControl_HydHIL_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &HydBrakeControl_HydHIL_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &HydBrakeControl_HydHIL_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &HydBrakeControl_HydHIL_Delete);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_HydBrakeControl, "HydHIL", &d);
}

/* ---------------- AirBasic ---------------- */

void* AirBrakeControl_AirBasic_New(tInfo*, tHydBrakeCfgIF* cfg, const char*)
{
    if (wrongKind(cfg, BrakeKind_Air, "AirBasic"))
        return nullptr;
    // The instance is a heap int, which Delete must free as an int.
    return std::make_unique<int>(cfg->nWheels).release();
}

int AirBrakeControl_AirBasic_Calc(void*, void*, double)
{
    return 0;
}

void AirBrakeControl_AirBasic_Delete(void* inst)
{
    std::unique_ptr<int> own(static_cast<int*>(inst));
}

void AirBrakeControl_AirBasic_DeclQuants(void*)
{
}

int AirBrakeControl_AirBasic_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &AirBrakeControl_AirBasic_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &AirBrakeControl_AirBasic_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &AirBrakeControl_AirBasic_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &AirBrakeControl_AirBasic_DeclQuants);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_AirBrakeControl, "AirBasic", &d);
}
