/*
 * The vehicle operator: the class frame (New, Delete, Calc), the built-in kind ZOROperator and
 * the FMU adapters of the class. The frame's state lives in drivMan.Operator.
 *
 * Ownership: the kind's instance from New to Delete; an FMU instance's user data (the two
 * configuration ints its parameters are bound to) is freed by the Delete adapter.
 */
#include "maneuver/VhclOperator.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "maneuver/DrivMan.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace {

// Leads every parameter key of this class, such as "DrivMan.VhclOperator.Absent.Gas", and names
// the class in log messages.
constexpr const char* Prefix = "DrivMan.VhclOperator";
// Compared with exact equality in apply(). A parameter file may also write -99999 to leave a
// control as it is.
constexpr double Keep = -99999;   /* a set value that leaves its control alone */
constexpr int KeepInt = -99999;

// slot() casts the stored function pointers to these types without any check, so a changed
// signature here must be followed by ZOROperator and the FMU adapters. tInstFunc serves both
// Delete and DeclQuants.
typedef int (*tInitStateFunc)(void* inst, tVhclOperatorInit* init, tVhclOperatorIF* io);
typedef int (*tCalcFunc)(void* inst, tVhclOperatorIF* io, double dt);
typedef void (*tInstFunc)(void* inst);
typedef void* (*tNewFunc)(tInfo* inf, tVhclOperatorCfg* cfg, const char* key);

/* ---------------- ZOROperator ---------------- */

struct tZOROperatorSet {
    int    Key;
    int    GearNo;
    int    SelectorCtrl;
    double Gas;
    double Clutch;
    double Brake;
    double BrakePark;
    double BrakeLever;
    double SteerAng;   /* rad */
    double SteerTrq;   /* Nm */
};

// One instance per ZOROperator_New. The sets, limits and gradients are fixed there; Phase, Timer,
// SavedBrake and the Last fields change while a transition runs.
struct tZOROperator {
    int    GearBoxKind;
    int    StartEngineWithSST;
    // 0 waits, 1 is due to act. In step() 2 means done; in stopSeq() 2 steers and brakes, 3
    // switches off and 4 means done.
    int    Phase;          /* step within the current transition */
    int    LastState;
    int    LastTarget;
    double tWaitForNextState;   /* s */
    double Timer;               /* s */
    tZOROperatorSet Absent, PowerOff, PowerAcc, PowerOn, Starting, Driving, Stand2Off;
    struct {
        double v_lim;      /* m/s */
        double v_BrakeEnd; /* m/s */
        double Grad;       /* 1/s */
        double Brake;
    } Brake2Stand;
    // Pedal position when stopSeq() began to slow the vehicle, put back once the speed is below
    // v_BrakeEnd.
    double SavedBrake;
    struct {
        double Grad;       /* rad/s */
    } Steer2Zero;
};

// The values already in s serve as defaults, so the built-in table must be filled in before this
// is called. withKey is false for Stand2Off, whose key position stopSeq() chooses itself.
void readSet(tInfo* inf, const char* name, tZOROperatorSet& s, bool withKey)
{
    char base[64];
    std::snprintf(base, sizeof(base), "%s.%s.", Prefix, name);
    char key[96];
    // Returns the shared buffer, so each result is good only until the next call; every use below
    // consumes it within its own statement.
    auto k = [&](const char* field) {
        std::snprintf(key, sizeof(key), "%s%s", base, field);
        return key;
    };
    if (withKey)
        s.Key = iGetIntDef(inf, k("Key"), s.Key);
    s.GearNo = iGetIntDef(inf, k("GearNo"), s.GearNo);
    s.SelectorCtrl = iGetIntDef(inf, k("SelectorCtrl"), s.SelectorCtrl);
    s.Gas = iGetDoubleDef(inf, k("Gas"), s.Gas);
    s.Clutch = iGetDoubleDef(inf, k("Clutch"), s.Clutch);
    s.Brake = iGetDoubleDef(inf, k("Brake"), s.Brake);
    s.BrakePark = iGetDoubleDef(inf, k("BrakePark"), s.BrakePark);
    s.BrakeLever = iGetDoubleDef(inf, k("BrakeLever"), s.BrakeLever);
    s.SteerAng = iGetDoubleDef(inf, k("SteerAng"), s.SteerAng);
    s.SteerTrq = iGetDoubleDef(inf, k("SteerTrq"), s.SteerTrq);
}

bool inSimOrIdleGet()
{
    return SimCore.State == SCState_Simulate || SimCore.State == SCState_EndIdleGet;
}

// Writes a set's pedals, gear and steering, but not its key: the caller decides between turning
// the key and pressing the start button.
void apply(const tZOROperator* z, const tZOROperatorSet& s, tVhclOperatorIF* io)
{
    // Gearbox kind 1 is driven by gear number and clutch, the others by the selector alone. For
    // those a set's Clutch value has no effect.
    if (z->GearBoxKind == 1) {
        if (s.GearNo != KeepInt)
            io->GearNo = s.GearNo;
        if (s.Clutch != Keep)
            io->Clutch = s.Clutch;
    } else if (s.SelectorCtrl != KeepInt) {
        io->SelectorCtrl = s.SelectorCtrl;
    }
    if (s.Gas != Keep)
        io->Gas = s.Gas;
    if (s.Brake != Keep)
        io->Brake = s.Brake;
    if (s.BrakePark != Keep)
        io->BrakePark = s.BrakePark;
    if (s.BrakeLever != Keep)
        io->BrakeLever = s.BrakeLever;
    if (s.SteerAng != Keep)
        io->Steering.Ang = s.SteerAng;
    if (s.SteerTrq != Keep)
        io->Steering.Trq = s.SteerTrq;
    // The angle is set as a jump or left standing, so no steering rate or acceleration from an
    // earlier steerToTarget() may remain.
    io->Steering.AngVel = io->Steering.AngAcc = 0;
}

// For a state that is already the target: holds its controls, releases the start button and
// reports finished. Phase and Timer go back to 0, so the next transition waits anew.
void direct(tZOROperator* z, const tZOROperatorSet& s, tVhclOperatorIF* io)
{
    io->SST = 0;
    io->Key = s.Key;
    apply(z, s, io);
    io->OperatorFinished = 1;
    z->Phase = 0;
    z->Timer = 0;
}

// Takes effect at once, with no waiting time and no start button. ZOROperator_Calc uses it only to
// leave Absent.
void enter(tZOROperator* z, const tZOROperatorSet& s, tVhclOperatorIF* io)
{
    io->Key = s.Key;
    apply(z, s, io);
    io->OperatorFinished = 0;
}

/* Phase 0 of a transition: in Simulate and EndIdleGet wait tWaitForNextState first. True when
 * the wait is over. */
bool waitDone(tZOROperator* z, double dt)
{
    // The wait is served once per transition. Phase returns to 0 only in direct() or when the
    // state or target changes in ZOROperator_Calc.
    if (z->Phase != 0)
        return true;
    // In the other simulation states the transition acts in its first call. With the default 0.5 s
    // and a cycle of 0.001 s, the wait here takes about 500 calls.
    if (inSimOrIdleGet()) {
        z->Timer += dt;
        if (z->Timer < z->tWaitForNextState)
            return false;
    }
    z->Phase = 1;
    return true;
}

/* keyAlways: the way from PowerOff to Absent, which turns the key even with a start button. */
void step(tZOROperator* z, const tZOROperatorSet& s, tVhclOperatorIF* io, double dt, bool keyAlways = false)
{
    io->OperatorFinished = 0;
    // After the wait Phase is 1 and the action follows in the same call. From Phase 2 on nothing
    // is written: the controls last set come back through DrivMan each cycle until the vehicle
    // changes its state.
    if (!waitDone(z, dt) || z->Phase != 1)
        return;
    if (z->StartEngineWithSST && !keyAlways)
        io->SST = 1;
    else
        io->Key = s.Key;
    apply(z, s, io);
    z->Phase = 2;
}

/* Moves the steering wheel toward PowerOff's angle. True when it stands there. */
bool steerToTarget(const tZOROperator* z, tVhclOperatorIF* io, double dt)
{
    // PowerOff's angle is the target for every use, also when the sequence ends at accessory.
    const double target = z->PowerOff.SteerAng;
    if (target == Keep)
        return true;
    const double grad = z->Steer2Zero.Grad;
    // The band is a little wider than one step, so a step never passes the target. At 30 deg/s and
    // 0.001 s a step is 0.03 deg and the band 0.033 deg: from 0.04 deg the wheel moves to 0.01
    // deg, and the next call sets it on the target.
    const double band = 1.1 * grad * dt;
    double& ang = io->Steering.Ang;
    if (ang > target + band || ang < target - band) {
        const double dir = ang > target ? -1.0 : 1.0;
        io->Steering.AngVel = dir * grad;
        io->Steering.AngAcc = 0;
        io->Steering.Trq = 0;
        ang += dir * grad * dt;
        return false;
    }
    // The remaining distance is at most 1.1 steps, so the jump is small. Setting the exact value
    // also makes later calls return true at once.
    ang = target;
    io->Steering.AngVel = io->Steering.AngAcc = io->Steering.Trq = 0;
    return true;
}

/* The way out of Drive; toAcc: end with the key at accessory instead of off. */
void stopSeq(tZOROperator* z, tVhclOperatorIF* io, double dt, bool toAcc)
{
    io->OperatorFinished = 0;
    if (!waitDone(z, dt))
        return;
    if (z->Phase == 1) {
        // After the run the vehicle is always brought to a stand first. During Simulate this
        // happens only below v_lim; a faster vehicle is switched off while it rolls, going
        // straight to Phase 3.
        const bool slow = SimCore.State == SCState_EndIdleGet ||
                          (SimCore.State == SCState_Simulate && io->Velocity < z->Brake2Stand.v_lim);
        if (slow) {
            // Drive is taken away before braking: no gas, and neutral with the clutch pressed or
            // the selector at 0.
            io->Gas = io->BrakePark = io->BrakeLever = 0;
            if (z->GearBoxKind == 1) {
                io->GearNo = 0;
                io->Clutch = 1;
            } else {
                io->SelectorCtrl = 0;
            }
            z->SavedBrake = io->Brake;
            z->Phase = 2;
        } else {
            z->Phase = 3;
        }
    }
    // A plain if, not an else, so the Phase 1 call that chose slowing down already starts to
    // steer.
    if (z->Phase == 2) {
        // The wheel goes first. Until it has reached its angle the brake pedal keeps the position
        // it had.
        if (!steerToTarget(z, io, dt))
            return;
        // The pedal rises by Grad per second up to the limit. With the defaults 500 and 0.7 and a
        // cycle of 0.001 s it goes 0, 0.5, 0.7. A pedal already above the limit is brought down to
        // it.
        io->Brake = std::min(z->Brake2Stand.Brake, std::max(0.0, io->Brake + z->Brake2Stand.Grad * dt));
        if (io->Velocity < z->Brake2Stand.v_BrakeEnd) {
            io->Brake = z->SavedBrake;
            z->Phase = 3;
        }
        // Phase 3 therefore starts in the next cycle, and the restored brake value is in effect
        // for one cycle before Stand2Off is applied.
        return;
    }
    if (z->Phase == 3) {
        // The key positions are fixed here, 2 for accessory and 1 for off; a Key given for the
        // PowerAcc or PowerOff set does not change them. With a start button toAcc plays no part.
        if (z->StartEngineWithSST)
            io->SST = 1;
        else
            io->Key = toAcc ? 2 : 1;
        apply(z, z->Stand2Off, io);
        z->Phase = 4;
    }
}

// Drive is reached and wanted. In the two idle states after a run, finished is also held back
// until the wheel stands at PowerOff's angle, so direct()'s result is overwritten.
void driveDirect(tZOROperator* z, tVhclOperatorIF* io, double dt)
{
    direct(z, z->Driving, io);
    if (SimCore.State == SCState_EndIdleGet || SimCore.State == SCState_EndIdleSet)
        io->OperatorFinished = steerToTarget(z, io, dt) ? 1 : 0;
}

/* ---------------- frame ---------------- */

auto& op()
{
    return drivMan.Operator;
}

// Slot numbers count from 1, the array from 0. An emptied descriptor gives a null function, which
// the callers take as "not offered".
template <class F>
F slot(int n)
{
    return reinterpret_cast<F>(op().Descr.Slot[n - 1].Func);
}

// Builds the kind's view of the cycle from DrivMan and Vehicle. A new field of the interface needs
// a line here, and one in copyBack() if the kind may change it.
void fillIF(tVhclOperatorIF& io)
{
    const tDrivMan& d = DrivMan;
    io.Cfg = &op().Cfg;
    io.OperationState_trg = static_cast<int>(d.OperationState_trg);
    io.OperationState = Vehicle.OperationState;
    io.OperationError = Vehicle.OperationError;
    io.Velocity = Vehicle.v;
    // A kind that does not touch the flag thereby counts as not finished.
    io.OperatorFinished = 0;
    io.Key = static_cast<int>(d.Key);
    io.SST = d.SST;
    io.Gas = d.Gas;
    io.Brake = d.Brake;
    io.BrakeLever = d.BrakeLever;
    io.BrakePark = d.BrakePark;
    io.Clutch = d.Clutch;
    io.SelectorCtrl = d.SelectorCtrl;
    io.GearNo = d.GearNo;
    io.Steering.Ang = d.Steer.Ang;
    io.Steering.AngVel = d.Steer.AngVel;
    io.Steering.AngAcc = d.Steer.AngAcc;
    io.Steering.Trq = d.Steer.Trq;
    for (int i = 0; i < 5; i++)
        io.UserSignal[i] = d.UserSignal[i];
}

// Returns only the controls. Target, state, error and velocity are inputs, so a kind's changes to
// them are dropped; OperatorFinished is evaluated by VhclOperator_Calc.
void copyBack(const tVhclOperatorIF& io)
{
    tDrivMan& d = DrivMan;
    d.Key = static_cast<uint32_t>(io.Key);
    d.SST = io.SST;
    d.Gas = io.Gas;
    d.Brake = io.Brake;
    d.BrakeLever = io.BrakeLever;
    d.BrakePark = io.BrakePark;
    d.Clutch = io.Clutch;
    d.SelectorCtrl = io.SelectorCtrl;
    d.GearNo = io.GearNo;
    d.Steer.Ang = io.Steering.Ang;
    d.Steer.AngVel = io.Steering.AngVel;
    d.Steer.AngAcc = io.Steering.AngAcc;
    d.Steer.Trq = io.Steering.Trq;
    for (int i = 0; i < 5; i++)
        d.UserSignal[i] = io.UserSignal[i];
}

void markSeparate(const tIdentifiedParams& ip)
{
    if (ip.SeparateFile)
        InfoParam_MarkForDeletion(InfoParamId_VhclOperator);
}

/* User data of an FMU instance: what its "CfgIF." parameters are bound to. */
struct tFMUCfg {
    int GearBoxKind;
    int StartEngineWithSST;
};

} // namespace

void VhclOperator_Init(void)
{
    const int c = ModelClass_VhclOperator;
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &VhclOperator_FMU_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &VhclOperator_FMU_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &VhclOperator_FMU_Delete);
    FMU_Register_Proxy(c, &d);

    // No address yet: VhclOperator_FMU_New binds both parameters to the instance's own tFMUCfg.
    FMU_AddParam(c, "CfgIF.GearBoxKind", "", DDT_Int, nullptr, 0);
    FMU_AddParam(c, "CfgIF.StartEngineWithSST", "", DDT_Int, nullptr, 0);

    struct Port {
        const char* name;
        const char* unit;
        unsigned    type;
        size_t      offset;
    };
    // Ports are given as offsets into tVhclOperatorIF, since the interface is a local variable of
    // each cycle; VhclOperator_FMU_Calc hands over its address.
    static const Port controls[] = {
        {"Key", "", DDT_Int, offsetof(tVhclOperatorIF, Key)},
        {"SST", "", DDT_Int, offsetof(tVhclOperatorIF, SST)},
        {"Gas", "", DDT_Double, offsetof(tVhclOperatorIF, Gas)},
        {"Brake", "", DDT_Double, offsetof(tVhclOperatorIF, Brake)},
        {"BrakeLever", "", DDT_Double, offsetof(tVhclOperatorIF, BrakeLever)},
        {"BrakePark", "", DDT_Double, offsetof(tVhclOperatorIF, BrakePark)},
        {"Clutch", "", DDT_Double, offsetof(tVhclOperatorIF, Clutch)},
        {"SelectorCtrl", "", DDT_Int, offsetof(tVhclOperatorIF, SelectorCtrl)},
        {"GearNo", "", DDT_Int, offsetof(tVhclOperatorIF, GearNo)},
        {"Steering.Ang", "rad", DDT_Double, offsetof(tVhclOperatorIF, Steering.Ang)},
        {"Steering.AngVel", "rad/s", DDT_Double, offsetof(tVhclOperatorIF, Steering.AngVel)},
        {"Steering.AngAcc", "rad/s^2", DDT_Double, offsetof(tVhclOperatorIF, Steering.AngAcc)},
        {"Steering.Trq", "Nm", DDT_Double, offsetof(tVhclOperatorIF, Steering.Trq)},
    };
    auto at = [](size_t o) { return static_cast<int>(o); };
    FMU_AddInput(c, "OperationState_trg", "", DDT_Int, nullptr, at(offsetof(tVhclOperatorIF, OperationState_trg)));
    FMU_AddInput(c, "OperationState", "", DDT_Int, nullptr, at(offsetof(tVhclOperatorIF, OperationState)));
    FMU_AddInput(c, "OperationError", "", DDT_Int, nullptr, at(offsetof(tVhclOperatorIF, OperationError)));
    FMU_AddInput(c, "Velocity", "m/s", DDT_Double, nullptr, at(offsetof(tVhclOperatorIF, Velocity)));
    char name[32];
    // The same table makes the inputs here and the outputs below, so an FMU sees the present value
    // of each control it can set.
    for (const Port& p : controls)
        FMU_AddInput(c, p.name, p.unit, p.type, nullptr, at(p.offset));
    for (int i = 0; i < 5; i++) {
        std::snprintf(name, sizeof(name), "UserSignal.s%i", i);
        FMU_AddInput(c, name, "", DDT_Int, nullptr, at(offsetof(tVhclOperatorIF, UserSignal) + i * sizeof(int)));
    }
    FMU_AddOutput(c, "OperatorFinished", "", DDT_Char, nullptr, at(offsetof(tVhclOperatorIF, OperatorFinished)));
    for (const Port& p : controls)
        FMU_AddOutput(c, p.name, p.unit, p.type, nullptr, at(p.offset));
    for (int i = 0; i < 5; i++) {
        std::snprintf(name, sizeof(name), "UserSignal.s%i", i);
        FMU_AddOutput(c, name, "", DDT_Int, nullptr, at(offsetof(tVhclOperatorIF, UserSignal) + i * sizeof(int)));
    }
}

// Ends the operator and hands DrivMan over to its idle settings. A second call finds no instance
// and an empty descriptor, so it frees nothing twice. VhclOperator_New also uses it to clean up
// after a failure.
void VhclOperator_Delete(void)
{
    auto& o = op();
    tInstFunc del = slot<tInstFunc>(MODEL_SLOT_DELETE);
    if (del && o.Inst)
        del(o.Inst);
    // Must follow the Delete call, which is found through this descriptor. Idle is not cleared, as
    // it is read just below and again after later runs.
    o.Descr = {};
    o.Inst = nullptr;
    o.Cfg = {};
    o.Finished = 0;
    o.LastSimState = 0;

    tDrivMan& d = DrivMan;
    d.OperatorActive = o.Idle.OperatorActive;
    // -1 means that the idle settings name no state, and the present target stays.
    if (o.Idle.OperatorState != -1)
        d.OperationState_trg = static_cast<uint32_t>(o.Idle.OperatorState);
    // The wheel keeps its angle but stops moving, as no operator continues the motion.
    d.Steer.AngVel = d.Steer.AngAcc = 0;
    if (SimCore.VhclReloaded) {
        /* a new vehicle starts from neutral controls */
        d.SST = 0;
        d.Key = 0;
        d.GearNo = d.SelectorCtrl = 0;
        for (int32_t& s : d.UserSignal)
            s = 0;
        d.Brake = d.BrakeLever = d.BrakePark = d.Clutch = d.Gas = 0;
        d.Steer.Ang = d.Steer.Trq = 0;
    }
}

// Overwrites descriptor and instance without freeing them, so VhclOperator_Delete must have run
// since the last successful call.
int VhclOperator_New(tInfo* testRun)
{
    tIdentifiedParams ip{};
    tInfo* inf = Testrun_IdentifyParams(&ip, testRun, ModelClass_VhclOperator, Prefix, "ZOROperator 1");
    if (!inf)
        return -1;

    auto& o = op();
    auto fail = [&]() {
        VhclOperator_Delete();
        markSeparate(ip);
        return -1;
    };
    if (!ip.KindName)
        return fail();
    InfoParam_Bind(InfoParamId_VhclOperator, inf);

    const std::string kind = ip.KindName;
    // A kind without a version is looked up as version 0, so "Abc" becomes "Abc 0".
    const int version = ip.Version < 0 ? 0 : ip.Version;
    const std::string value = kind + " " + std::to_string(version);
    const tModelClassDescr* d = Model_Lookup(ModelClass_VhclOperator, value.c_str());
    if (!d) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", Prefix, kind.c_str(), version);
        return fail();
    }

    // From here on slot() works on the new kind; all checks below depend on this copy.
    o.Descr = *d;
    if (tNewFunc newFn = slot<tNewFunc>(MODEL_SLOT_NEW)) {
        // The settings are kept in the frame rather than on the stack because io.Cfg points to
        // them in every cycle.
        o.Cfg.GearBoxKind = Vehicle.GBKind;
        o.Cfg.StartEngineWithSST = Vehicle.StartEngineWithSST;
        o.Inst = newFn(inf, &o.Cfg, ip.SeparateFile ? "FileIdent" : "DrivMan.VhclOperator.Kind");
        // A kind that creates an instance must also be able to delete it. One without New is
        // accepted and runs with a null instance.
        if (!o.Inst || !slot<tInstFunc>(MODEL_SLOT_DELETE))
            return fail();
        InfoParam_GetModelDescr(InfoParamId_VhclOperator, d, o.Inst);
    }
    if (!slot<tCalcFunc>(MODEL_SLOT_CALC))
        return fail();
    if (tInstFunc declQuants = slot<tInstFunc>(MODEL_SLOT_DECLQUANTS))
        declQuants(o.Inst);
    markSeparate(ip);
    return 0;
}

// While inactive it leaves DrivMan alone. Otherwise it fills the interface, runs the kind and
// copies the controls back, also when the kind reports an error.
int VhclOperator_Calc(double dt)
{
    auto& o = op();
    if (!DrivMan.OperatorActive)
        return 0;
    tCalcFunc calc = slot<tCalcFunc>(MODEL_SLOT_CALC);
    if (!calc)
        return 0;

    const int state = SimCore.State;
    tVhclOperatorIF io;
    // The last start cycle does not run the kind's Calc: InitState may put the test run's initial
    // gear, clutch and steering angle into the controls.
    if (state == SCState_StartLastCycle) {
        const tDrivManInit& di = DrivMan.Init;
        // Positional, so the order must match the fields of tVhclOperatorInit.
        tVhclOperatorInit init{di.GearNo, di.SelectorCtrl, di.Clutch, di.SteerAng, di.Velocity};
        fillIF(io);
        int rv = 0;
        if (tInitStateFunc initState = slot<tInitStateFunc>(VHCLOPERATOR_SLOT_INITSTATE))
            rv = initState(o.Inst, &init, &io);
        copyBack(io);
        o.LastSimState = state;
        return rv;
    }

    const int trg = static_cast<int>(DrivMan.OperationState_trg);
    const int cur = Vehicle.OperationState;
    // A finished result lapses when the target is no longer met or the simulation state changes.
    // The change out of StartLastCycle is exempt, otherwise the first Simulate cycle would
    // overwrite what InitState has just set.
    if (trg != cur || (o.LastSimState != SCState_StartLastCycle && o.LastSimState != state))
        o.Finished = 0;
    // Target reached and reported: the controls in DrivMan are left to whoever else sets them.
    if (trg == cur && o.Finished)
        return 0;
    o.LastSimState = state;

    fillIF(io);
    const int rv = calc(o.Inst, &io, dt);
    copyBack(io);
    o.Finished = io.OperatorFinished ? 1 : 0;
    DrivMan.SteerBy = 1;

    /* the run does not leave StartSim before the vehicle is where the test run wants it */
    if (state == SCState_StartSim && !o.Finished)
        SimStartReady = 0;
    return rv;
}

/* ---------------- ZOROperator ---------------- */

void* ZOROperator_New(tInfo* inf, tVhclOperatorCfg* cfg, const char*)
{
    // make_unique zeroes the structure, so Phase and Timer start at 0.
    auto z = std::make_unique<tZOROperator>();
    z->GearBoxKind = cfg->GearBoxKind;
    z->StartEngineWithSST = cfg->StartEngineWithSST;
    // -1 equals no state from 0 to 4, so the first Calc with such a state starts a fresh
    // transition.
    z->LastState = z->LastTarget = -1;
    char key[96];
    std::snprintf(key, sizeof(key), "%s.tWaitForNextState", Prefix);
    z->tWaitForNextState = iGetDoubleDef(inf, key, 0.5);

    const double K = Keep;
    /*                Key GearNo Selector Gas Clutch Brake BrakePark BrakeLever SteerAng SteerTrq */
    z->Absent =    {0, 0, -9, 0, 0, 0, 1, 0, 0, 0};
    z->PowerOff =  {1, 0, -9, 0, 0, 0, 1, 0, 0, 0};
    z->PowerAcc =  {2, 0, -9, 0, 0, 0, 1, 0, K, 0};
    z->PowerOn =   {3, 0, -9, 0, 0, 0, 1, 0, K, 0};
    z->Starting =  {4, 0, 0, 0, 1, 1, 0, 1, K, 0};
    z->Driving =   {3, 1, 1, 0, 1, 0, 0, 0, K, 0};
    z->Stand2Off = {KeepInt, 0, 0, 0, 1, 0.7, 0, 0, K, 0};
    // Must come after the table: keys that are absent keep the values above.
    readSet(inf, "Absent", z->Absent, true);
    readSet(inf, "PowerOff", z->PowerOff, true);
    readSet(inf, "PowerAcc", z->PowerAcc, true);
    readSet(inf, "PowerOn", z->PowerOn, true);
    readSet(inf, "Starting", z->Starting, true);
    readSet(inf, "Driving", z->Driving, true);
    readSet(inf, "Stand2Off", z->Stand2Off, false);

    auto get = [&](const char* k, double def) {
        std::snprintf(key, sizeof(key), "%s.%s", Prefix, k);
        return iGetDoubleDef(inf, key, def);
    };
    // Speeds are given in km/h and kept in m/s: 5 becomes about 1.39 and 0.1 about 0.028.
    z->Brake2Stand.v_lim = get("Brake2Stand.v_lim", 5) / 3.6;
    z->Brake2Stand.v_BrakeEnd = get("Brake2Stand.v_BrakeEnd", 0.1) / 3.6;
    z->Brake2Stand.Grad = get("Brake2Stand.Grad", 500);
    z->Brake2Stand.Brake = get("Brake2Stand.Brake", 0.7);
    // Given in deg/s, kept in rad/s: 30 becomes about 0.524.
    z->Steer2Zero.Grad = get("Steer2Zero.Grad", 30) * 0.017453292519943295;
    // Ownership passes to the caller and ends in ZOROperator_Delete.
    return z.release();
}

// Goes one state at a time and relies on the vehicle to follow. From PowerOff to Drive with a key,
// the default positions are 2, 3 and 4 as the vehicle passes PowerAcc and PowerOn; in Drive the
// Driving set follows and finished is reported.
int ZOROperator_Calc(void* model, tVhclOperatorIF* io, double dt)
{
    auto* z = static_cast<tZOROperator*>(model);
    const int cur = io->OperationState;
    const int trg = io->OperationState_trg;
    // Each state the vehicle passes on the way counts as a new transition, with its own waiting
    // time.
    if (cur != z->LastState || trg != z->LastTarget) {
        z->Phase = 0;
        z->Timer = 0;
    }
    z->LastState = cur;
    z->LastTarget = trg;

    if (cur < 0 || cur > 4 || trg < 0 || trg > 4) {
        /* user states are not ours: never report them reached */
        io->OperatorFinished = 0;
        return 0;
    }
    const bool sst = z->StartEngineWithSST != 0;
    // Whatever the target, the way out of Absent leads through PowerOff; the remaining steps
    // follow from there.
    if (cur == OperState_Absent) {
        if (trg == OperState_Absent)
            direct(z, z->Absent, io);
        else
            enter(z, z->PowerOff, io);
        return 0;
    }
    if (cur == OperState_Drive) {
        switch (trg) {
        case OperState_Absent:
        case OperState_PowerOff: stopSeq(z, io, dt, false); break;
        case OperState_PowerAcc:
        case OperState_PowerOn: stopSeq(z, io, dt, !sst); break;
        default: driveDirect(z, io, dt); break;
        }
        return 0;
    }
    // Only PowerOff, PowerAcc and PowerOn remain as present states. With a start button the sets
    // follow the ring PowerOff, PowerAcc, PowerOn, PowerOff: getting from PowerOn back to PowerAcc
    // goes by way of PowerOff.
    switch (trg) {
    case OperState_Absent:
        if (cur == OperState_PowerOff)
            step(z, z->Absent, io, dt, true);
        else
            step(z, cur == OperState_PowerAcc ? z->PowerOn : z->PowerOff, io, dt);
        break;
    case OperState_PowerOff:
        if (cur == OperState_PowerOff)
            direct(z, z->PowerOff, io);
        else if (cur == OperState_PowerAcc)
            step(z, sst ? z->PowerOn : z->PowerOff, io, dt);
        else
            step(z, z->PowerOff, io, dt);
        break;
    case OperState_PowerAcc:
        if (cur == OperState_PowerAcc)
            direct(z, z->PowerAcc, io);
        else if (cur == OperState_PowerOn)
            step(z, sst ? z->PowerOff : z->PowerAcc, io, dt);
        else
            step(z, z->PowerAcc, io, dt);
        break;
    case OperState_PowerOn:
        if (cur == OperState_PowerOn)
            direct(z, z->PowerOn, io);
        else
            step(z, cur == OperState_PowerOff ? z->PowerAcc : z->PowerOn, io, dt);
        break;
    // With a start button the Starting set, brake and clutch pressed by default, applies from any
    // of the three states. With a key, PowerAcc and PowerOn come first.
    default:   /* Drive */
        if (cur == OperState_PowerOn)
            step(z, z->Starting, io, dt);
        else if (sst)
            step(z, z->Starting, io, dt);
        else
            step(z, cur == OperState_PowerOff ? z->PowerAcc : z->PowerOn, io, dt);
        break;
    }
    return 0;
}

void ZOROperator_Delete(void* model)
{
    delete static_cast<tZOROperator*>(model);
}

void ZOROperator_DeclQuants(void* model)
{
    auto* z = static_cast<tZOROperator*>(model);
    // The quantity points into the instance, so without one there is nothing to declare.
    if (!z || !SimParam_IsAddQuant("VhclOperator-ZOROperator"))
        return;
    // Five states, for Phase 0 to 4.
    DDefStates(DDefInt(nullptr, "DM.VhclOperator.ZOROperator.Phase", "", &z->Phase, DVA_None), 5, 0);
}

int ZOROperator_InitState(void* model, tVhclOperatorInit* init, tVhclOperatorIF* io)
{
    auto* z = static_cast<tZOROperator*>(model);
    // In any other state the controls the operator has set stay, as gear and clutch of a moving
    // vehicle would not suit them.
    if (io->OperationState != OperState_Drive)
        return 0;
    if (z->GearBoxKind == 1) {
        io->GearNo = init->GearNo;
        io->Clutch = init->Clutch;
    } else {
        io->SelectorCtrl = init->SelectorCtrl;
    }
    io->Steering.Ang = init->SteerAng;
    return 0;
}

int VhclOperator_Register_ZOROperator(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &ZOROperator_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &ZOROperator_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &ZOROperator_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &ZOROperator_DeclQuants);
    Model_SetSlot(&d, VHCLOPERATOR_SLOT_INITSTATE, &ZOROperator_InitState);
    Model_SetSlot(&d, VHCLOPERATOR_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_VhclOperator, "ZOROperator", &d);
}

/* ---------------- FMU adapters ---------------- */

void* VhclOperator_FMU_New(tInfo* inf, tVhclOperatorCfg* cfg, const char* key)
{
    const char* k = FileIdent_CheckModelclass(inf, ModelClass_VhclOperator, key, -1, -1, nullptr);
    if (!k)
        return nullptr;
    const std::string kind = k;   /* the check's buffer is reused */
    tFMU_Descr* entry = FMU_Find(ModelClass_VhclOperator, kind.c_str());
    if (!entry) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", Prefix, kind.c_str());
        return nullptr;
    }
    tFMU_Inst* fi = FMU_New(entry, nullptr, Prefix, inf, SimCore.DeltaT);
    // Nothing else has been allocated yet, so there is nothing to free.
    if (!fi)
        return nullptr;
    // A copy for each instance, so the bound addresses stay valid as long as the instance,
    // whatever happens to the caller's cfg.
    auto* ucfg = new (std::nothrow) tFMUCfg{cfg->GearBoxKind, cfg->StartEngineWithSST};
    if (!ucfg) {
        LogErrF(EC_Init, "DrivMan: Out of memory.");
        return fi;
    }
    FMU_SetUserData(fi, ucfg);
    FMU_SetAddr(fi, "CfgIF.GearBoxKind", &ucfg->GearBoxKind);
    FMU_SetAddr(fi, "CfgIF.StartEngineWithSST", &ucfg->StartEngineWithSST);
    return fi;
}

// io is the base address for the port offsets registered in VhclOperator_Init. Any nonzero FMU
// result becomes -1, the failure value.
int VhclOperator_FMU_Calc(void* inst, tVhclOperatorIF* io, double dt)
{
    return FMU_Calc(static_cast<tFMU_Inst*>(inst), dt, io) != 0 ? -1 : 0;
}

void VhclOperator_FMU_Delete(void* inst)
{
    auto* fi = static_cast<tFMU_Inst*>(inst);
    /* the instance owns its configuration ints: they go with it */
    std::unique_ptr<tFMUCfg> ucfg(static_cast<tFMUCfg*>(FMU_GetUserData(fi)));
    // Detached before the instance goes. ucfg itself is freed on leaving the function, after
    // FMU_Delete, so the bound parameters still have valid addresses during the deletion.
    FMU_SetUserData(fi, nullptr);
    FMU_Delete(fi);
}
