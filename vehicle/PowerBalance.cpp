/*
 * The power balance. The drive line's own power is written by the powertrain every cycle
 * before this step, so adding the bearing losses to it does not accumulate across cycles;
 * without a powertrain (the program's internal first run) the balance clears it itself.
 * Differentials, shafts, hang-on and inertias are part of the drive-line value and stay out of
 * the powertrain total; the brake power is signed, the bearing power is a loss and counts
 * absolute.
 */
#include "vehicle/PowerBalance.h"

#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"

#include "core/SimCore.h"
#include "quantities/DDict.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

tPowerBalancePriv powerBalance = {0, -1, -1};

namespace {

/* The names of the balance's quantities as the dictionary holds them. They are taken from the
 * dictionary outside the simulation phase (a lock and a copy), again in the start phases of the
 * test run after every stretch of it and whenever the count of quantities changed (entries are
 * only ever added, so an equal count means the same names); in the simulation phase only the
 * read marks of these names are asked, once per read generation. A count that changed since the names were
 * taken forms the balance until they are taken again. The simulation phase's answer is asked
 * again once per cycle, so that the terms of a cycle and its balance follow one answer. */
struct BalanceReads {
    std::vector<std::string> Names;
    bool     Taken = false;
    bool     SawSim = false;
    int      Count = 0;
    tDDictReadCheck Check;
    bool     Read = true;
};
BalanceReads balanceReads;

bool isBalanceName(const char* n)
{
    return std::strncmp(n, "PwrD.", 5) == 0 || std::strncmp(n, "PwrS.", 5) == 0
        || std::strncmp(n, "PwrL.", 5) == 0;
}

void takeNames(BalanceReads& r, int count)
{
    r.Names.clear();
    /* Any order serves (only whether one of them is read is asked): the walk in the order of
     * definition needs no sorted dictionary, which would be sorted anew after every stretch of
     * definitions at the vehicle's start. */
    DDict_Walk(0, [](tDDictEntry* e, void* arg) {
        /* a placeholder too: its reader holds it before the owner declares it */
        if (e->Name[0] == 'P' && isBalanceName(e->Name))
            static_cast<std::vector<std::string>*>(arg)->emplace_back(e->Name);
        return 0;
    }, &r.Names);
    r.Count = count;
    r.Taken = true;
    r.SawSim = false;
    r.Check.Valid = false;
    powerBalance.KeptForms = -1;
}

/* In the simulation phase: whether a reader takes one of the names taken. */
int formsInSim(BalanceReads& r, int count)
{
    if (!r.Taken || r.Count != count)
        return 1;
    if (!DDictReadCheckDue(&r.Check))
        return r.Read ? 1 : 0;
    /* no name taken: nobody can say, so it is formed */
    bool read = r.Names.empty();
    for (const std::string& n : r.Names)
        if (DDictIsRead(n.c_str())) {
            read = true;
            break;
        }
    r.Read = read;
    return read ? 1 : 0;
}

} // namespace

namespace {

/* The main thread counts cycles while the start thread's last output step (at the simulation
 * phase already) asks too: read as the counter is written. */
uint32_t cycleNo()
{
    return std::atomic_ref<uint32_t>(SimCore.CycleNo).load(std::memory_order_relaxed);
}

/* Every case but the cycle's answer already taken in the simulation phase. */
int formsAsk(void)
{
    BalanceReads& r = balanceReads;
    if (Car.SimPhase != SP_Sim || AppStartInfo.ModelCheck != 0 || SimCore.ModelCheckInf != nullptr
        || Vehicle.RigMode != 0 || SimCore.LogVerbose > 2) {
        if (Car.SimPhase != SP_Sim) {
            /* after a stretch of the simulation phase, in the start phases of the next test run
             * (the start thread, outside the cycle), not in the cycles that end this one */
            const int count = DDict_Count();
            if (!r.Taken || r.Count != count || (r.SawSim && Car.SimPhase < SP_Sim))
                takeNames(r, count);
        }
        return 1;
    }
    r.SawSim = true;
    const int forms = formsInSim(r, DDict_Count());
    powerBalance.KeptCycle = cycleNo();
    powerBalance.KeptForms = forms;
    return forms;
}

} // namespace

int PowerBalance_FormsAsk(void)
{
    if (!PowerCalcOn)
        return 0;
    const tPowerBalancePriv& p = powerBalance;
    /* shortcut (kept balance answer): the simulation phase's answer once a cycle, which asks the
     * readers of the balance's quantities */
    if (KS_SHORTCUTS && Car.SimPhase == SP_Sim && p.KeptForms >= 0 && p.KeptCycle == cycleNo()
        && AppStartInfo.ModelCheck == 0 && SimCore.ModelCheckInf == nullptr && Vehicle.RigMode == 0
        && SimCore.LogVerbose <= 2) [[likely]]
        return p.KeptForms;
    return formsAsk();
}

void PowerBalance_StepBegin(void)
{
    powerBalance.StepForms = PowerBalance_FormsAsk();
}

void PowerBalance_StepEnd(void)
{
    powerBalance.StepForms = -1;
}

void PowerBalance_Calc(void)
{
    if (!PowerBalance_Forms())
        return;
    tPowerDelta& D = PowerDelta;
    int n = Vehicle.nWheels;
    if (n > POWER_NWHEELS)
        n = POWER_NWHEELS;

    /* without a powertrain nobody writes the drive line's own part: it is none, and the sum of
     * the last cycle must not become the base of this one's */
    if (!Vehicle.PTPresent)
        D.PT.DriveLine = 0.0;
    for (int w = 0; w < n; w++) {
        const tVehicleWheel* wh = Vehicle.Wheel[w];
        D.PT.DriveLine += std::fabs(wh->Trq_WhlBearing * wh->rotv);
    }

    double pt = D.PT.Engine + D.PT.ISG;
    for (double m : D.PT.Motor)
        pt += m;
    pt += D.PT.Clutch + D.PT.GearBox;
    for (double g : D.PT.GearBoxM)
        pt += g;
    pt += D.PT.PlanetGear + D.PT.DriveLine + D.PT.Battery_LV + D.PT.Battery_HV
        + D.PT.PowerSupply;
    D.PT.Total = pt;

    for (int w = 0; w < n; w++) {
        const tVehicleWheel* wh = Vehicle.Wheel[w];
        D.Brake.Whl[w] = wh->Trq_B2WC * wh->rotv;
    }

    double brake = 0.0, susp = 0.0, tire = 0.0, suspStore = 0.0;
    for (int w = 0; w < n; w++) {
        brake += D.Brake.Whl[w];
        susp += D.Susp.Whl[w].Total;
        tire += D.Tire.Whl[w].Total;
        /* twins of RL, RR (rear axle flag) and RL2, RR2 (second rear axle flag) */
        if (w >= 2 && w <= 5 && car.TwinTiresOn[(w - 2) / 2])
            tire += D.Tire.Twin[w - 2].Total;
        suspStore += D.Susp.Whl[w].Spring + D.Susp.Whl[w].Buffer + D.Susp.Whl[w].Stabi;
    }
    D.Brake.Total = brake;
    D.Susp.Total = susp;
    D.Tire.Total = tire;

    tPowerStore& S = PowerStore;
    tPowerLoss& L = PowerLoss;
    S.PT = D.PT.Battery_HV + D.PT.Battery_LV + D.PT.Inert + D.PT.Inert_DL + D.PT.Spring_DL;
    S.Susp = suspStore;
    L.Susp = D.Susp.Total - S.Susp;
    L.PT = D.PT.Total - S.PT - D.PT.Engine;

    D.Total = D.PT.Total + D.Tire.Total + D.Susp.Total + D.Brake.Total + D.Aero.Total
        + D.Inert_Chassis + D.Hitch.Total + D.Grvt;

    S.Grvt = D.Grvt;
    S.Inert_Chassis = D.Inert_Chassis;
    S.Total = S.Susp + S.PT + S.Brake + S.Tire + S.Aero + S.Hitch + D.Grvt + D.Inert_Chassis;

    L.Brake = D.Brake.Total - S.Brake;
    L.Tire = D.Tire.Total - S.Tire;
    L.Aero = D.Aero.Total - S.Aero;
    L.Hitch = D.Hitch.Total - S.Hitch;
    L.Grvt = D.Grvt - S.Grvt;
    L.Inert_Chassis = D.Inert_Chassis - S.Inert_Chassis;
    L.Total = L.PT + L.Brake + L.Tire + L.Susp + L.Aero + L.Hitch + L.Grvt + L.Inert_Chassis;
}
