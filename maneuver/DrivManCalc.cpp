/*
 * The manoeuvre step (UserDriver_Calc). It runs once per cycle in the main thread, in every
 * simulation state; it switches between the manoeuvres of drivMan.List, runs the current
 * manoeuvre's laws (DrivManLat.cpp, DrivManLong.cpp), the driver model, a user driver model, the
 * command sets and commands, the road markers and the vehicle operator, and leaves its commands
 * for the vehicle in DrivMan.
 *
 * Manoeuvre sequencing (drivMan.List.ManState and the record's State):
 *
 *   pending jump ──(start of the next Simulate step)──> ManState 1, record State 0
 *   record State 0 ──(startManeuver)──> ManState 2, State 1
 *   State 1 ──(time/distance limit or end condition, runManeuver)──> State 2, ManState 4
 *   ManState 4 ──(not the last record, maneuverStep)──> ManState 1, next record pending
 *   ManState 4 on the last record ──> result 1 (the core ends the run)
 *
 * So the first manoeuvre starts in the first Simulate cycle, a manoeuvre's laws run from the
 * cycle after its start, and a jump requested anywhere acts at the start of the next step. A
 * last manoeuvre with TimeLimit 0 is a closing manoeuvre: when the run stops (states End to
 * EndLastCycle) while another one is current, it is entered once, so that its start actions
 * and time-0 commands run.
 *
 * The step allocates only when the manoeuvre history is full and doubles; it formats only when
 * a command fires or an error is logged. Everything it needs was prepared by the set-up.
 */
#include "maneuver/drivManInt.h"

#include "base/Log.h"
#include "driver/Driver.h"
#include "maneuver/Env.h"
#include "numerics/LinMap.h"
#include "quantities/ExtInp.h"
#include "quantities/RTExpr.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

using namespace dmint;

namespace {

enum { ManState_Entered = 1, ManState_Running = 2, ManState_Ended = 4 };

constexpr double MinReplayDt = 1e-4;                 /* s */

tDrivMan& DM = DrivMan;

bool hasStartRoute()
{
    return Env.Road != nullptr && Env.Route.ObjId >= 0;
}

/* A pedal limited to 0..1; a value that is not a number counts as released. */
double pedal(double v)
{
    if (!(v > 0))
        return 0;
    return v > 1 ? 1 : v;
}

/* ---------------- Driver passivity bookkeeping ---------------- */

/* One part of the driver as the step makes it passive: the step's own flag, the driver's flag as
 * it was before, and the driver's operations. */
struct tDriverPart {
    int32_t& Mine;
    int32_t& Saved;
    int (*Is)(void);
    void (*Set)(void);
    void (*Clr)(void);
};

tDriverPart longPart()
{
    auto& l = drivMan.Lite;
    return {l.LongPassive, l.SavedLongPassive, Driver_IsLongPassive, Driver_SetLongPassive, Driver_ClrLongPassive};
}

tDriverPart latPart()
{
    auto& l = drivMan.Lite;
    return {l.LatPassive, l.SavedLatPassive, Driver_IsLatPassive, Driver_SetLatPassive, Driver_ClrLatPassive};
}

/* Passive here: the driver's own flag is remembered and set only when it was clear. */
void makePassive(const tDriverPart& p)
{
    if (p.Mine)
        return;
    p.Saved = p.Is();
    if (!p.Saved)
        p.Set();
    p.Mine = 1;
}

/* Withdrawn: cleared only when it was clear before. */
void withdrawPassive(const tDriverPart& p)
{
    if (!p.Mine)
        return;
    if (!p.Saved)
        p.Clr();
    p.Mine = 0;
}

/* The laws that work the controls wait while the vehicle operator is at them. */
bool lawsOn()
{
    return DM.OperatorActive == 0 || drivMan.Operator.Finished != 0;
}

/* The manoeuvre that runs: its time and distance, the lane offset, its laws, its end. */
void runManeuver(tDrivManManeuver& man, double dt, bool laws)
{
    man.Time += dt;
    man.Dist = Vehicle.Distance - drivMan.Pos.ManStartDist;

    auto& lo = drivMan.LaneOffset;
    if (lo.Trgt != lo.Cur) {
        double p = 0;
        if (man.DistLimit < DBL_MAX)
            p = man.DistLimit > 0 ? man.Dist / man.DistLimit : 1;
        else if (man.TimeLimit < DBL_MAX)
            p = man.TimeLimit > 0 ? man.Time / man.TimeLimit : 1;
        p = std::min(p, 1.0);
        lo.Cur = lo.Start + p * (lo.Trgt - lo.Start);
    }

    drivMan_LatCalc(man, dt, laws);
    drivMan_LongCalc(man, dt, laws);

    bool end = !(man.TimeLimit > man.Time + 1.5 * dt && man.DistLimit > man.Dist);
    if (!end && man.EndCondition) {
        double v = 0;
        end = UDF_Eval(man.EndCondition, &v) == 0 && v != 0;
    }
    if (end) {
        man.State = 2;
        drivMan.List.ManState = ManState_Ended;
    }
}

/* Entering the manoeuvre: its start values and the start of its kinds. */
void startManeuver(tDrivManManeuver& man, double dt, bool laws)
{
    auto& l = drivMan.List;
    DM.ManStartDist = Vehicle.Distance;
    DM.ManNo = man.No;
    l.ManState = ManState_Entered;
    DM.ManStartTime = SimCore.Time;
    if (DM.DriverOn)
        Driver_SetPassive();
    drivMan.Pos.ManStartDist = Vehicle.Distance;
    man.Time = man.Dist = 0;
    drivMan.LaneOffset.Start = drivMan.LaneOffset.Trgt = drivMan.LaneOffset.Cur;

    drivMan_LatStart(man, dt);
    drivMan_LongStart(man, dt);

    if (man.ExtInpMode == 3)
        DM.ExtInpState = 2;
    else if (man.ExtInpMode == 2)
        DM.ExtInpState = 1;

    drivMan.Cmds.SinusFreq = 0;
    if (man.LatKind != Lat_Driver)
        drivMan_ClearDriverIndicator();
    l.ManState = ManState_Running;
    man.State = 1;
    if (laws && man.LatKind == Lat_Sinus)
        DrivMan_SinusCalc(&man, dt);
    else if (laws && man.LatKind == Lat_SinusSweep)
        DrivMan_SinusSweepCalc(&man, dt);
}

/* The manoeuvre numbers run so far, as ranges. */
void addToHistory(int no)
{
    auto& h = drivMan.Hist;
    const int n = std::max(no, 0);
    if (h.n > 0) {
        tDrivManRange& last = h.Range[h.n - 1];
        if (last.Last == n)
            return;
        if (last.Last == n - 1) {
            last.Last = n;
            return;
        }
    }
    if (h.n >= h.nAlloc) {
        const int cap = h.nAlloc > 0 ? 2 * h.nAlloc : 3;
        void* p = std::realloc(h.Range, static_cast<size_t>(cap) * sizeof(tDrivManRange));
        if (!p) {
            LogErrF(EC_Sim, "DrivMan: Out of memory.");
            return;
        }
        h.Range = static_cast<tDrivManRange*>(p);
        h.nAlloc = cap;
    }
    h.Range[h.n++] = {n, n};
}

/* The snapshot limits and leaving the route end the list too: why, or nullptr. */
const char* listEndsHere()
{
    if (SimCore.Time >= drivManSnapshot.TimeLimit)
        return "the snapshot's time limit";
    if (Vehicle.Distance >= drivManSnapshot.DistLimit)
        return "the snapshot's distance limit";
    if (!hasStartRoute() || drivMan.Lap.DriveLaps)
        return nullptr;
    const double len = drivMan.Lap.RouteLen > 0 ? drivMan.Lap.RouteLen : Env.Route.Length;
    if (!(len > 0))
        return nullptr;
    const double front = drivMan.Pos.sFront, rear = drivMan.Pos.sRear;
    const bool forward = gearBoxKind() == GB_Manual ? DM.GearNo >= 0 : DM.SelectorCtrl != -1;
    if (forward)
        return (gearBoxKind() == GB_Manual || DM.SelectorCtrl >= 0) && front > len ? "the vehicle passed the end of its route"
                                                                                   : nullptr;
    /* The rear starts behind the route's start (the front stands at it): backing out is the
     * crossing, not a rear below 0. */
    return rear < 0 && drivMan.Pos.sRearPrev >= 0 ? "the vehicle backed out of the start of its route" : nullptr;
}

void evalCmdSet(UDF*& set)
{
    if (!set)
        return;
    if (UDF_Eval(set, nullptr) != 0) {
        /* a failing set runs no more */
        UDF_Delete(set);
        set = nullptr;
    }
}

void idleOperatorSettings()
{
    const auto& idle = drivMan.Operator.Idle;
    DM.OperatorActive = idle.OperatorActive;
    if (idle.OperatorState != -1)
        DM.OperationState_trg = static_cast<uint32_t>(idle.OperatorState);
}

/* The driver model and the user driver model, whose outputs replace the driver's while the
 * manoeuvre's kind is "UserDriver". */
int driverStep(tDrivManManeuver& man)
{
    int rv = 0;
    if (Driver_Calc(&man) != 0)
        rv = -1;
    tUserDriver& u = UserDriver;
    u.Active = man.LongKind == Long_Driver && man.Long.Driver.IsUserDriver;
    u.SST = DM.SST;
    u.Key = static_cast<int32_t>(DM.Key);
    u.GearNo = driver.GearNo;
    u.SelectorCtrl = driver.SelectorCtrl;
    u.Brake = driver.Brake;
    u.BrakeLever = driver.BrakeLever;
    u.BrakePark = driver.BrakePark;
    u.Clutch = driver.Clutch;
    u.Gas = driver.Gas;
    u.Rider_RollAng = driver.RiderQ;
    u.Rider_RollAngVel = driver.RiderQp;
    u.SST_out = u.SST;
    u.Key_out = u.Key;
    u.GearNo_out = u.GearNo;
    u.SelectorCtrl_out = u.SelectorCtrl;
    u.Brake_out = u.Brake;
    u.BrakeLever_out = u.BrakeLever;
    u.BrakePark_out = u.BrakePark;
    u.Clutch_out = u.Clutch;
    u.Gas_out = u.Gas;
    u.Rider_RollAng_out = u.Rider_RollAng;
    u.Rider_RollAngVel_out = u.Rider_RollAngVel;

    auto& um = drivMan.UserModel;
    using tUserCalc = int(void*, double);
    if (tUserCalc* calc = um.Inst ? Model_SlotFunc<tUserCalc>(&um.Descr, MODEL_SLOT_CALC) : nullptr) {
        if (calc(um.Inst, SimCore.DeltaT) != 0 && rv == 0)
            rv = -2;
    }
    if (u.Active) {
        driver.GearNo = u.GearNo_out;
        driver.SelectorCtrl = u.SelectorCtrl_out;
        driver.Brake = u.Brake_out;
        driver.BrakeLever = u.BrakeLever_out;
        driver.BrakePark = u.BrakePark_out;
        driver.Clutch = u.Clutch_out;
        driver.Gas = u.Gas_out;
        driver.RiderQ = u.Rider_RollAng_out;
        driver.RiderQp = u.Rider_RollAngVel_out;
        DM.SST = u.SST_out;
        DM.Key = static_cast<uint32_t>(u.Key_out);
    }
    return rv;
}

/* Who drives while the operator works the controls: the driver parts are made passive, and
 * given back as they were. */
void driverPassivity()
{
    if (lawsOn()) {
        if (Vehicle.OperationState == OperState_Drive)
            withdrawPassive(longPart());
        else
            makePassive(longPart());
        withdrawPassive(latPart());
    } else {
        makePassive(longPart());
        makePassive(latPart());
    }
}

/* The replayed measurement overrides the commands of its active channels. */
void externalInput(double dt, double steerAng0, double steerVel0)
{
    const auto ch = [](int c) -> const tExtInpChannel& { return ExtInp_IF[c - 1]; };
    const double h = std::max(dt, MinReplayDt);
    const tExtInpChannel& ang = ch(EXTINP_CH_STEERANG);
    const tExtInpChannel& trq = ch(EXTINP_CH_STEERTRQ);
    if (ang.Active) {
        DM.Steer.Ang = ang.Value;
        DM.Steer.AngVel = (DM.Steer.Ang - steerAng0) / h;
        DM.Steer.AngAcc = (DM.Steer.AngVel - steerVel0) / h;
        DM.SteerBy = 1;
    }
    if (trq.Active) {
        DM.Steer.Trq = trq.Value;
        DM.SteerBy = 2;
    }
    if ((ang.Active || trq.Active) && DM.DriverOn) {
        if (DM.ExtInpState == 2)
            Driver_SetLatPassive();
        else if (DM.ExtInpState == 3)
            Driver_ClrLatPassive();
    }
    if (ch(EXTINP_CH_GAS).Active)
        DM.Gas = ch(EXTINP_CH_GAS).Value;
    if (ch(EXTINP_CH_BRAKELEVER).Active)
        DM.BrakeLever = ch(EXTINP_CH_BRAKELEVER).Value;
    if (ch(EXTINP_CH_PARKBRAKE).Active)
        DM.BrakePark = ch(EXTINP_CH_PARKBRAKE).Value;
    const tExtInpChannel& pmc = ch(EXTINP_CH_PMC);
    if (ch(EXTINP_CH_BRAKE).Active)
        DM.Brake = ch(EXTINP_CH_BRAKE).Value;
    else if (ExtInp_File_BrakePedalFromPres && pmc.Active && Brake_HydSys_Ped2pMC)
        DM.Brake = LinMap_EvalInverse(static_cast<const LinMap*>(Brake_HydSys_Ped2pMC), pmc.Value);

    const tExtInpChannel& clutch = ch(EXTINP_CH_CLUTCH);
    const tExtInpChannel& gear = ch(EXTINP_CH_GEAR);
    const tExtInpChannel& sel = ch(EXTINP_CH_SELECTOR);
    /* a measured gear is a whole number; the nearest one survives the interpolation */
    const int gearNo = gear.Active ? intPart(std::round(gear.Value)) : 0;
    const int gb = gearBoxKind();
    if (gb == GB_Manual) {
        if (clutch.Active)
            DM.Clutch = clutch.Value;
        if (gear.Active) {
            if (clutch.Active) {
                DM.GearNo = gearNo;
                driver.SetGearNo = -99;
            } else {
                driver.SetGearNo = gearNo;
            }
        }
    } else {
        if (sel.Active)
            DM.SelectorCtrl = intPart(sel.Value);
        if (gb == GB_AutoWithManual && gear.Active) {
            DM.SelectorCtrl = 2;
            DM.GearNo = gearNo;
        }
    }

    if (ExtInp_File_RefCh == EXTINP_CH_DISTREF) {
        auto& trg = drivMan.Trgt;
        const tExtInpChannel& v = ch(EXTINP_CH_VEL);
        trg.v = v.Active ? v.Value : -1;
        trg.vdelta = v.Active ? vx() - trg.v : 0;
        trg.v_LimitLo = ch(EXTINP_CH_VELLO).Active ? ch(EXTINP_CH_VELLO).Value : -1;
        trg.v_LimitHi = ch(EXTINP_CH_VELHI).Active ? ch(EXTINP_CH_VELHI).Value : -1;
    }
}

/* The manoeuvre list: jump, markers, driver, command sets, the current manoeuvre, history,
 * commands and the end of the list; in Simulate, or once for the closing manoeuvre. */
int maneuverStep(double dt, int state)
{
    auto& l = drivMan.List;
    int rv = 0;

    l.iManPrev = l.iMan;
    if (l.iJump >= 0) {
        l.iMan = std::min(l.iJump, l.nMan - 1);
        l.iJump = -1;
        l.ManState = ManState_Entered;
        tDrivManManeuver& m = l.Man[l.iMan];
        m.State = 0;
        for (int i = 0; i < m.nCmds; i++)
            m.Cmds[i].Done = 0;
    }
    if (l.iMan < 0 || l.iMan >= l.nMan)
        l.iMan = 0;
    tDrivManManeuver& man = l.Man[l.iMan];

    if (hasStartRoute()) {
        DrivMan_RouteLaps();
        DrivMan_RoadMarkers();
    }

    if (DM.DriverOn && state < SCState_End)
        rv = driverStep(man);

    if (state == SCState_Simulate && !SimCore.TestMgr) {
        evalCmdSet(drivMan.Cmds.TestrunCmds);
        evalCmdSet(drivMan.Cmds.ManeuverCmds);
    }

    const bool laws = lawsOn();
    bool active = false;
    if (man.State == 1 && l.ManState == ManState_Running) {
        runManeuver(man, dt, laws);
        active = true;
    }
    if (man.State == 2) {
        l.ManState = ManState_Ended;
    } else if (man.State == 0) {
        startManeuver(man, dt, laws);
        active = true;
    }

    if (man.SteerMode != 0)
        DM.SteerBy = static_cast<uint32_t>(man.SteerMode);
    DM.LaneOffset = drivMan.LaneOffset.Cur;
    DM.ManNo = man.No;
    DM.ManTime = SimCore.Time - DM.ManStartTime;
    DM.ManDist = Vehicle.Distance - DM.ManStartDist;
    RTExpr_SetCycleState(DM.ManNo, SimCore.Time, Vehicle.Distance);

    addToHistory(DM.ManNo);

    if (active)
        DrivMan_CmdsCalc(&man);

    /* a jump asked for in this cycle wins over the end of the list */
    if (l.ManState == ManState_Ended && (l.iJump >= 0 || l.iMan < l.nMan - 1)) {
        l.ManState = ManState_Entered;
        if (l.iJump < 0)
            l.iJump = l.iMan + 1;
    }
    if (const char* why = listEndsHere()) {
        /* the run ends with the list: say why once, where no manoeuvre's limit did */
        if (l.ManState != ManState_Ended)
            Log("DrivMan: the manoeuvres end at T=%.3f s (distance %.1f m): %s\n", SimCore.Time, Vehicle.Distance, why);
        l.ManState = ManState_Ended;
    }
    if (rv == 0 && l.ManState == ManState_Ended)
        rv = 1;
    return rv;
}

} // namespace

/* ---------------- The step ---------------- */

int UserDriver_Calc(double dt)
{
    const double steerAng0 = DM.Steer.Ang, steerVel0 = DM.Steer.AngVel;
    const int state = SimCore.State;
    int rv = 0;

    switch (state) {
    case SCState_StartSim:
        DM.OperatorActive = DM.Init.OperatorActive;
        if (DM.Init.OperatorState != -1)
            DM.OperationState_trg = static_cast<uint32_t>(DM.Init.OperatorState);
        break;
    case SCState_EndIdleGet:
        idleOperatorSettings();
        if (drivMan.Operator.Finished)
            rv = 2;
        break;
    case SCState_EndIdleSet:
    case SCState_EndClean:
    case SCState_EndWait:
    case SCState_EndLastCycle:
        idleOperatorSettings();
        if (DM.DriverOn)
            Driver_ResetOutputs();
        break;
    default: break;
    }

    auto& l = drivMan.List;
    bool listStep = state == SCState_Simulate;
    if (state >= SCState_End && state <= SCState_EndLastCycle && l.Man && l.nMan > 0 && l.iMan < l.nMan - 1 &&
        l.Man[l.nMan - 1].TimeLimit == 0) {
        /* the closing manoeuvre, entered once */
        l.iJump = l.nMan - 1;
        listStep = true;
    }
    if (listStep && l.Man && l.nMan > 0) {
        const int r = maneuverStep(dt, state);
        if (rv == 0)
            rv = r;
    }

    VhclOperator_Calc(dt);

    if (state == SCState_Simulate && DM.DriverOn)
        driverPassivity();

    DM.Clutch = pedal(DM.Clutch);
    DM.Gas = pedal(DM.Gas);
    DM.Brake = pedal(DM.Brake);
    DM.BrakePark = pedal(DM.BrakePark);
    if (isMCycle())
        DM.BrakeLever = pedal(DM.BrakeLever);

    if (DM.ExtInpState > 0 && state == SCState_Simulate && DM.ManNo >= 0)
        externalInput(dt, steerAng0, steerVel0);

    if (state == SCState_Simulate && SimCore.TestMgr) {
        evalCmdSet(drivMan.Cmds.TestrunCmds);
        evalCmdSet(drivMan.Cmds.ManeuverCmds);
        evalCmdSet(drivMan.Cmds.TestManagerCmds);
    }
    return rv;
}
