/*
 * The power balance's answer whether it is formed: always outside the simulation phase; in it,
 * once a cycle, whether a reader takes one of the balance's quantities.
 */
#include "records/PowerBalanceForms.h"

#include "core/SimCore.h"
#include "quantities/DDict.h"
#include "records/CarRecord.h"
#include "records/VehicleRecord.h"

#include <atomic>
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
