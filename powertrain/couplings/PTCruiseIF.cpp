/*
 * The kinds of the class PTCruiseIF, one per CRUISE interface module that the program knows:
 * "ZOR_IF_Kestrion", the main port (driver commands and wheel loads to the CRUISE model; wheel
 * speeds and torques, engine, operation state, gear, support torques, consumption and charge
 * back), and "KS-DVA", a port whose signals become quantities for direct variable access.
 *
 * Threads: New and DeclQuants run in the start thread and write the state below; the steps run
 * in the main thread. The "KS-DVA" value arrays and their "declared" marks live for the whole
 * program run, so a quantity keeps pointing at the same element in later test runs.
 */
#include "powertrain/couplings/PTCouplings.h"
#include "powertrain/couplings/ptCruiseInt.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "powertrain/control/PTControl.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kCruise = "AVL_Cruise";
// This text is both the name the kind is registered under and part of its log messages, so
// changing it also changes how the port is found.
constexpr const char* kMain = "ZOR_IF_Kestrion";
constexpr const char* kIFComp = "ZOR_IF_KS";

/* ======================= "ZOR_IF_Kestrion" ======================= */

struct tMainState {
    // Only the value 1 has an effect: outside SCState_Simulate the step then replaces the
    // operation state that came from CRUISE.
    int UsePseudoOpState = 0;
    int HV = 0;   /* PTKind other than 0: the charge goes to the high-voltage battery */
};
// One state for the whole program, written by PTCruiseIF_Main_New and read by the steps, so it
// describes the port created last.
tMainState M;

/* The first component number of a component name; -1 (with the code in *rc) when the library
 * has none. */
int firstComponent(const char* comp, int* rc)
{
    // The library allocates the block, and it goes back through ptCruise_ReleaseMemory, not
    // through delete or free.
    double* nums = nullptr;
    int rows = 0, cols = 0;
    *rc = ptCruise_GetMap(0, comp, "{component numbers}", nullptr, &nums, &rows, &cols);
    // The start value -1 stays when the map is empty, which the check below turns into an error
    // code.
    int first = -1;
    if (*rc == 0 && nums && rows > 0)
        first = static_cast<int>(nums[0]);
    // The block may be set even when the call failed, so the release depends on the pointer and
    // not on *rc. The first number has been copied before this.
    if (nums)
        ptCruise_ReleaseMemory(nums);
    // A successful call without a usable number counts as a failure, so callers need to test only
    // *rc.
    if (*rc == 0 && first < 0)
        *rc = -1;
    return first;
}

// Reads one value of the interface component, which is looked up anew with each call. On failure
// it logs an error and returns def, so the caller goes on with a usable number, while
// PTCruiseIF_Main_New notices the error at its end.
double GetCruiseIFValue(const char* name, double def)
{
    int rc = 0;
    const int comp = firstComponent(kIFComp, &rc);
    if (rc != 0) {
        LogErrF(EC_Init, "PT %s/%s: 'GetMap(0,'%s','{component numbers}',...)' for %s failed (returned %d)\n%s", kCruise,
                kMain, kIFComp, name, rc, ptCruise_ErrText(rc));
        return def;
    }
    double v = def;
    const int r = ptCruise_GetValue(comp, name, &v);
    if (r != 0) {
        LogErrF(EC_Init, "PT %s/%s: 'GetValue(%d, NULL, NULL, %s, &value, NULL,0)' failed (returned %d)\n%s", kCruise,
                kMain, comp, name, r, ptCruise_ErrText(r));
        return def;
    }
    return v;
}

/* CRUISE numbers its hubs 1 FL, 4 FR, 2 RL, 3 RR. */
int wheelOfHub(double pos)
{
    // The exact comparison is meant: small whole numbers have exact double values, and anything
    // else, such as 1.5 or 5, ends at -1. Hub 4 gives index 1, the FR wheel in the order FL, FR,
    // RL, RR.
    if (pos == 1.0)
        return 0;
    if (pos == 4.0)
        return 1;
    if (pos == 2.0)
        return 2;
    if (pos == 3.0)
        return 3;
    return -1;
}

// Hands the wheel inertias of the vehicle to the hubs of the CRUISE model, so both sides turn the
// same masses. A model without hubs is no error here; a hub with an unknown position is reported
// and skipped, and the others are still set.
void SetHubInertias(const tPowerTrainCfgIF* cfg)
{
    double* hubs = nullptr;
    int n = 0, cols = 0;
    if (ptCruise_GetMap(0, "NABE", "{component numbers}", nullptr, &hubs, &n, &cols) != 0 || !hubs) {
        // A failed call may still have delivered a block, which must go back before the early
        // return.
        if (hubs)
            ptCruise_ReleaseMemory(hubs);
        return;
    }
    static const char* const names[] = {"FL", "FR", "RL", "RR"};
    for (int h = 0; h < n; h++) {
        const int comp = static_cast<int>(hubs[h]);
        double pos = 0.0;
        if (ptCruise_GetValue(comp, "EINBAUORT", &pos) != 0)
            continue;
        const int w = wheelOfHub(pos);
        if (w < 0) {
            LogErrF(EC_Init, "PT %s/%s: 'SetHubInertias()': hub %d has invalid wheel number %g \n %s", kCruise, kMain, h,
                    pos, "");
            continue;
        }
        const int r = ptCruise_SetValue(comp, "TRAEGHEITSMOMENT", cfg->Iyy[w], "kg*m^2");
        // A refused inertia is written to the log with Log, not LogErrF, and the loop goes on with
        // the next hub.
        if (r != 0)
            Log("PT %s/%s: 'SetHubInertias()': SetValue() of hub %d failed (returned %d)\n %s\n", kCruise, kMain, h, r,
                ptCruise_ErrText(r));
        // The value is read back so that the trace shows what the model really holds, not what was
        // sent.
        if (ptCruise_Debug) {
            double back = 0.0;
            ptCruise_GetValue(comp, "TRAEGHEITSMOMENT", &back);
            Log(":::     Hubmodul %d CruiseWhl %1.0f KSWhl %d  Inertia %s: %f\n", h, pos, w, names[w], back);
        }
    }
    ptCruise_ReleaseMemory(hubs);
}

// Sets the same start charge, in percent, in each battery found under the component name. traceFmt
// is used as a format string and must take exactly one double.
void setInitialCharge(const char* comp, double soc, const char* label, const char* traceFmt)
{
    double* batts = nullptr;
    int n = 0, cols = 0;
    // A model without this battery is normal, so the function returns without a message.
    if (ptCruise_GetMap(0, comp, "{component numbers}", nullptr, &batts, &n, &cols) != 0 || !batts) {
        if (batts)
            ptCruise_ReleaseMemory(batts);
        return;
    }
    for (int b = 0; b < n; b++) {
        const int c = static_cast<int>(batts[b]);
        // Both limits are allowed. The callers pass -1.0 when the parameter is missing, which
        // fails this test and leaves the model's own start charge in place.
        if (soc >= 0.0 && soc <= 100.0) {
            const int r = ptCruise_SetValue(c, "ANFANGSLADUNG", soc, "%");
            if (r != 0)
                Log("PT %s/%s: 'SetInitialValues()': SetValue() of %s failed (returned %d)\n %s\n", kCruise, kMain, label,
                    r, ptCruise_ErrText(r));
        }
        // This runs even when nothing was set, and then shows the charge the model brought along.
        if (ptCruise_Debug) {
            double back = 0.0;
            ptCruise_GetValue(c, "ANFANGSLADUNG", &back);
            Log(traceFmt, back);
        }
    }
    ptCruise_ReleaseMemory(batts);
}

/* The gear table of the CRUISE model: rows (gear number, ratio). */
void gearRatios(tPowerTrainCfgIF* cfg)
{
    int rc = 0;
    const int comp = firstComponent(kIFComp, &rc);
    if (rc != 0) {
        LogErrF(EC_Init, "PT %s/%s: 'GetMap(0,'%s','{component numbers}',...)' failed (returned %d)\n%s", kCruise, kMain,
                kIFComp, rc, ptCruise_ErrText(rc));
        return;
    }
    double* tab = nullptr;
    int rows = 0, cols = 0;
    const int r = ptCruise_GetMap(comp, nullptr, nullptr, "GB_RATIO_TABLE_KS", &tab, &rows, &cols);
    if (r != 0 || !tab) {
        LogErrF(EC_Init, "PT %s/%s: 'GetMap(...,'%s',...)' failed (returned %d)\n%s", kCruise, kMain,
                "GB_RATIO_TABLE_KS", r, ptCruise_ErrText(r));
        if (tab)
            ptCruise_ReleaseMemory(tab);
        return;
    }
    /* the gear numbers index the configuration's ratio tables */
    int nF = 0, nB = 0;
    // With fewer than two columns there is no ratio to read, so the loop must not start.
    bool bad = cols < 2 || rows < 0;
    // The table lies row by row in one block: with 2 columns, row 3 has its gear number at tab[6]
    // and its ratio at tab[7].
    for (int i = 0; !bad && i < rows; i++) {
        const int g = static_cast<int>(tab[i * cols]);
        const double ratio = tab[i * cols + 1];
        // Both signs are checked before any write, because the gear number or its negative becomes
        // an array index. The highest usable index is PT_NGEARS - 1.
        if (g >= PT_NGEARS || -g >= PT_NGEARS) {
            LogErrF(EC_Init, "PT %s/%s: gear %d of '%s' out of range (max. %d)", kCruise, kMain, g, "GB_RATIO_TABLE_KS",
                    PT_NGEARS - 1);
            // This ends the loop. Ratios of earlier rows stay in the configuration, but the gear
            // counts below are not taken over.
            bad = true;
        } else if (g > 0) {
            cfg->iForwardGears[g] = ratio;
            nF++;
            if (ptCruise_Debug)
                Log(":::     FGearNo %d GearRatio %f\n", g, ratio);
        } else if (g < 0) {
            // Backward gears have negative numbers in the table and positive indices in the
            // configuration: gear -1 goes to iBackwardGears[1]. A row with gear 0 matches no
            // branch and is not counted.
            cfg->iBackwardGears[-g] = ratio;
            nB++;
            if (ptCruise_Debug)
                Log(":::     BGearNo %d GearRatio %f\n", -g, ratio);
        }
    }
    if (cols < 2 && rows > 0)
        LogErrF(EC_Init, "PT %s/%s: '%s' has %d columns, 2 needed", kCruise, kMain, "GB_RATIO_TABLE_KS", cols);
    if (!bad) {
        // The counts are numbers of rows: gears 1, 2, 3 and -1 give 3 forward and 1 backward. They
        // equal the highest gear numbers only if the table lists the gears without gaps or
        // repeats.
        cfg->nFGears = nF;
        cfg->nBGears = nB;
    }
    // The table is released on the good and the bad path alike, after its last use. A failure here
    // is only a warning.
    const int rm = ptCruise_ReleaseMemory(tab);
    if (rm != 0)
        LogWarnF(EC_Init, "ReleaseMemory failed (returned %d)", rm);
}

// First writes inertias and start charges into the CRUISE model, then reads the powertrain
// configuration back from it. The helpers return no status; they report through the log, and the
// error count decides the result at the end.
void* PTCruiseIF_Main_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char*, const char*, int)
{
    // Sum of parameter errors and logged errors before the work starts. A different sum at the end
    // means that some step below failed.
    const int ref = iGetErrorCount() + Log_nError;
    M.UsePseudoOpState = iGetIntDef(inf, "PowerTrain.Idle.UsePseudoOpState", 0);
    SetHubInertias(cfg);
    setInitialCharge("BATTERIE", iGetDoubleDef(inf, "PowerTrain.PowerSupply.BattLV.SOC", -1.0), "BattLV.SOC",
                     ":::     Initial state of charge for low volt battery: %g\n");
    setInitialCharge("BATTERIE_1", iGetDoubleDef(inf, "PowerTrain.PowerSupply.BattHV.SOC", -1.0), "BattHV.SOC",
                     ":::     Initial state of charge for high volt battery: %g\n");

    const double gb = GetCruiseIFValue("GB_KIND", 1);
    // Whole numbers 0 to 3 are accepted; a value such as 2.5 is reported and GBKind keeps what it
    // had.
    if (gb == 0 || gb == 1 || gb == 2 || gb == 3)
        cfg->GBKind = static_cast<int>(gb);
    else
        LogErrF(EC_Init, "PT %s/%s: unknown state %g for 'GBKind'", kCruise, kMain, gb);
    if (ptCruise_Debug)
        Log(":::     GearBox Kind %g\n", gb);

    // Kind 0 burns fuel only, 1 to 5 are taken over unchanged and use fuel and electricity, and 6
    // and 7 both become PTKind_BEV with electricity only.
    const double pt = GetCruiseIFValue("PT_KIND", 0);
    int fuel = 0, elec = 0;
    bool known = true;
    if (pt == 0) {
        cfg->PTKind = PTKind_Generic;
        // The range is tested before the cast, so the cast sees only values from 1 to 5; 3.5 fails
        // the last comparison and ends as unknown.
        fuel = 1;
    } else if (pt >= 1 && pt <= 5 && pt == static_cast<int>(pt)) {
        cfg->PTKind = static_cast<int>(pt);
        fuel = elec = 1;
    } else if (pt == 6 || pt == 7) {
        cfg->PTKind = PTKind_BEV;
        elec = 1;
    } else {
        LogErrF(EC_Init, "PT %s/%s: unknown state %g for 'PTKind'", kCruise, kMain, pt);
        // Without a known kind it is not clear which consumptions to count, so PTConsump_New is
        // left out below.
        known = false;
    }
    // Must follow the choice of PTKind above, since it decides in each step which battery gets the
    // charge of the model.
    M.HV = cfg->PTKind != PTKind_Generic;
    if (ptCruise_Debug)
        Log(":::     PowerTrain Kind %g\n", pt);

    gearRatios(cfg);
    cfg->DL_iDiff_mean = GetCruiseIFValue("TRANS_RATIO", 3);
    cfg->Engine_rotv_idle = GetCruiseIFValue("ENG_IDLE_SPEED", 83.775804);
    cfg->Engine_rotv_max = GetCruiseIFValue("ENG_MAX_SPEED", 837.75804);

    if (known) {
        char name[64];
        std::snprintf(name, sizeof name, "PTControl %s", kCruise);
        PTConsump_New(&ptControl.Consump, inf, "PTControl.", name, &powerTrain.Control.CfgIF, fuel, elec);
    }
    // The meaning is reversed: a model value of 1 gives 0, and any other value, including the
    // default 0 after a failed read, gives 1.
    cfg->StartEngineWithSST = GetCruiseIFValue("SST_START", 0) == 1 ? 0 : 1;
    cfg->Velocity_max = 72.22222222222223;   /* 260 km/h */
    // The state lives in M, so the pointer 1 only says "created" and must never be dereferenced;
    // the other functions of this kind ignore it. Null reports the failure.
    return iGetErrorCount() + Log_nError == ref ? reinterpret_cast<void*>(1) : nullptr;
}

// Fills the positions that the CRUISE interface module expects. The highest index is 74, so out
// needs at least 75 elements; positions not named here, such as 17, keep what the caller had
// there.
int PTCruiseIF_Main_ToCruise(void*, tPowerTrainIF* IF, double, double* out)
{
    out[0] = SimCore.DeltaT;
    out[1] = SimCore.Time;
    out[2] = IF->Velocity;
    out[3] = IF->Brake;
    out[4] = IF->Clutch;
    out[5] = IF->Gas;
    out[6] = IF->GearNoTrg;
    // Four wheels fill four separate blocks: 7 to 10, 13 to 16, 20 to 23 and 50 to 53. Positions
    // 11 and 12 between them are written after the loop.
    for (int i = 0; i < 4; i++) {
        out[7 + i] = IF->WheelIn[i].Trq_T2W;
        out[20 + i] = IF->WheelIn[i].Trq_Brake;
        out[50 + i] = IF->WheelIn[i].Trq_BrakeReg_trg;
        const tVehicleWheel* w = Vehicle.Wheel[i];
        // A wheel without a record sends zero slip instead of reading through a null pointer.
        out[13 + i] = w ? w->LongSlip : 0.0;
    }
    out[11] = Vehicle.PoI_a_1[0];
    out[12] = Vehicle.PoI_a_1[1];
    out[18] = IF->Key;
    out[19] = IF->SST;
    out[60] = IF->SelectorCtrl;
    out[61] = ptControl.SetManual;
    out[62] = ptControl.StrategyMode_trg;
    out[63] = ptControl.Consump.Reset;
    for (int i = 0; i < 5; i++)
        out[70 + i] = IF->UserSignal[i];
    return 0;
}

// Spreads the results over the interface, the PowerTrain record and the consumption data. The
// highest index read is 98, so in needs at least 99 elements.
int PTCruiseIF_Main_FromCruise(void*, tPowerTrainIF* IF, double, double* in)
{
    for (int i = 0; i < 4; i++) {
        auto& w = IF->WheelOut[i];
        w.rot = in[0 + i];
        w.rotv = in[4 + i];
        // The two sides count this torque with opposite signs: 200 from CRUISE becomes -200 here.
        w.Trq_B2W = -in[15 + i];
        w.Trq_Drive = in[19 + i];
        w.Trq_Supp2WC = in[60 + i];
        w.Trq_BrakeReg = in[70 + i];
        w.Trq_BrakeReg_max = in[80 + i];
    }
    // States arrive as doubles and the cast cuts toward zero, so the model must send whole
    // numbers; 2.9 would become 2.
    IF->Ignition = static_cast<int>(in[8]);
    IF->Engine_rotv = in[9];
    PowerTrain.EngineIF.Trq = in[10];
    IF->OperationState = static_cast<int>(in[11]);
    IF->OperationError = static_cast<int>(in[12]);
    PowerTrain.ControlIF.StrategyMode = static_cast<int>(in[13]);
    IF->GearNo = static_cast<int>(in[14]);
    for (int k = 0; k < 3; k++) {
        IF->Trq_Supp2Bdy1[k] = in[23 + k];
        IF->Trq_Supp2Bdy1B[k] = in[26 + k];
    }
    IF->Trq_Supp2BdyEng[0] = in[29];
    IF->Trq_Supp2BdyEng[1] = in[30];
    tPTConsump& C = ptControl.Consump;
    C.Fuel.Act = in[90];
    C.Fuel.Avg = in[91];
    C.Fuel.Abs = in[92];
    C.Elec.Act = in[93];
    C.Elec.Avg = in[94];
    C.Elec.Abs = in[95];
    ptControl.PwrExploited = in[96];
    PowerTrain.Engine.FuelLevel = in[97];
    (M.HV ? PowerTrain.BatteryCUIF.SOC_HV : PowerTrain.BatteryCUIF.SOC_LV) = in[98];
    // Must come after OperationState was taken from in[11], because it overwrites it. In
    // SCState_Simulate the state of the model stands.
    if (M.UsePseudoOpState == 1 && SimCore.State != SCState_Simulate)
        IF->OperationState = PowerTrain_GetOperationState();
    return 0;
}

// There is nothing to free, since the instance is only a marker.
void PTCruiseIF_Main_Delete(void*)
{
}

// The quantities point at program-wide records and not at an instance, so their addresses stay
// valid after Delete.
void PTCruiseIF_Main_DeclQuants(void*, const char*, int)
{
    PTStrat_DeclQuants();
    DDefDouble4(nullptr, "PT.Engine.Trq", "Nm", &PowerTrain.EngineIF.Trq, DVA_None);
    DDefInt(nullptr, "PT.Control.StrategyMode", "", &PowerTrain.ControlIF.StrategyMode, DVA_None);
    DDefDouble4(nullptr, "PT.Engine.FuelLevel", "%", &PowerTrain.Engine.FuelLevel, DVA_None);
    DDefDouble4(nullptr, "PT.BCU.SOC_LV", "%", &PowerTrain.BatteryCUIF.SOC_LV, DVA_None);
    DDefDouble4(nullptr, "PT.BCU.SOC_HV", "%", &PowerTrain.BatteryCUIF.SOC_HV, DVA_None);
}

/* ======================= "KS-DVA" ======================= */

struct tDVAState {
    int PortIdx = -1;
    // Numbers of array elements to copy in each step, not numbers of signals.
    int n_in = 0, n_out = 0;
    // The index is the signal number itself. Quantities hold addresses of these elements, so the
    // arrays must keep a fixed place and size.
    std::array<double, cruise::NSIGNALS> In{}, Out{};
    std::array<bool, cruise::NSIGNALS> DeclIn{}, DeclOut{};
};
tDVAState D;

/* One more than the last active signal number of a list; numbers above 99 are not served. */
int copyCount(const char* port, int dir)
{
    const int* nums = nullptr;
    // Without a port record the count is -1, the loop does not run and the result is 0.
    const int n = port ? cruise::SignalList(port, dir, &nums) : -1;
    int count = 0;
    for (int j = 0; j < n; j++) {
        const char* d = cruise::SignalDescr(port, dir, nums[j]);
        // Active signals 0, 3 and 7 give 8, so a plain copy reaches signal 7 and the gaps go along
        // with it.
        if (d && cruise::SignalActive(d) && nums[j] + 1 > count)
            count = nums[j] + 1;
    }
    return count;
}

// Prepares the copy ranges of this port and clears the values left from an earlier run. The
// "declared" marks are kept on purpose, since quantities outlive the run.
void* PTCruiseIF_DVA_New(tInfo*, tPowerTrainCfgIF*, const char*, const char*, int portIdx)
{
    D.PortIdx = portIdx;
    const char* port = ptCruise_PortRecord(portIdx);
    // Direction 0 is what comes from CRUISE, direction 1 what goes to it.
    D.n_in = copyCount(port, 0);
    D.n_out = copyCount(port, 1);
    D.In.fill(0.0);
    D.Out.fill(0.0);
    return reinterpret_cast<void*>(1);
}

int PTCruiseIF_DVA_ToCruise(void*, tPowerTrainIF*, double, double* out)
{
    for (int i = 0; i < D.n_out; i++)
        out[i] = D.Out[i];
    return 0;
}

int PTCruiseIF_DVA_FromCruise(void*, tPowerTrainIF*, double, double* in)
{
    for (int i = 0; i < D.n_in; i++)
        D.In[i] = in[i];
    return 0;
}

/* The values of an ended run do not stay visible once the library is gone. */
void PTCruiseIF_DVA_Delete(void*)
{
    // Only the values are reset; the quantities still point at these elements, so the arrays stay.
    D.In.fill(0.0);
    D.Out.fill(0.0);
}

// Makes one quantity per active signal. The filter is the same as in copyCount, so the elements
// behind the quantities lie inside the range that the steps copy for that port.
void PTCruiseIF_DVA_DeclQuants(void*, const char* portName, int portIdx)
{
    const char* port = ptCruise_PortRecord(portIdx);
    if (!port)
        return;
    const std::string pn = portName;
    // Drops the first three characters: "KS-DVA" gives "DVA", and a name of three or fewer gives
    // an empty text. The pointer refers to pn, which must live as long as it is used.
    const char* shortName = pn.c_str() + (pn.size() > 3 ? 3 : pn.size());
    char name[512];
    for (int dir = 0; dir < 2; dir++) {
        const int* nums = nullptr;
        const int n = cruise::SignalList(port, dir, &nums);
        for (int j = 0; j < n; j++) {
            const int num = nums[j];
            const char* d = cruise::SignalDescr(port, dir, num);
            if (!d || !cruise::SignalActive(d))
                continue;
            // A reference, so that setting the mark below changes the array and not a copy.
            bool& mark = dir == 0 ? D.DeclIn[num] : D.DeclOut[num];
            std::string sig = cruise::rdText(d, cruise::SIG_Name, cruise::SIG_NameLen);
            for (char& c : sig)
                if (c == ' ')
                    c = '_';
            // Input 5 with the signal name "Oil Temp" on port "KS-DVA" becomes
            // "AVL_Cruise.DVA.SI.in05.Oil_Temp".
            std::snprintf(name, sizeof name, "AVL_Cruise.%s.SI.%s%02d.%s", shortName, dir == 0 ? "in" : "out", num,
                          sig.c_str());
            // The signal name is already free of blanks; this pass also catches those of the port
            // name.
            for (char* c = name; *c; c++)
                if (*c == ' ')
                    *c = '_';
            /* declared once while the dictionary lasts (a dictionary made anew has none) */
            if (mark && DDictFind(name))
                continue;
            if (dir == 0)
                DDefDouble4(nullptr, name, "", &D.In[num], DVA_IO_Out);
            else
                DDefDouble4(nullptr, name, "", &D.Out[num], DVA_VC);
            mark = true;
        }
    }
}

// Both kinds fill the same five slots. The typed parameters let the compiler check each function's
// signature before it goes into a slot.
int registerKind(const char* name, void* (*fnNew)(tInfo*, tPowerTrainCfgIF*, const char*, const char*, int),
                 int (*before)(void*, tPowerTrainIF*, double, double*), int (*after)(void*, tPowerTrainIF*, double, double*),
                 void (*del)(void*), void (*decl)(void*, const char*, int))
{
    tModelClassDescr d{};
    d.Version = 1;
    d.CompatVersion = 1;
    Model_SetSlot(&d, MODEL_SLOT_NEW, fnNew);
    Model_SetSlot(&d, PTCRUISEIF_SLOT_BEFORE, before);
    Model_SetSlot(&d, PTCRUISEIF_SLOT_AFTER, after);
    Model_SetSlot(&d, PTCRUISEIF_SLOT_DELETE, del);
    Model_SetSlot(&d, PTCRUISEIF_SLOT_DECLQUANTS, decl);
    return Model_RegisterStd(ModelClass_PTCruiseIF, name, &d);
}

} // namespace

int PTCruiseIF_Main_Register(void)
{
    return registerKind(kMain, &PTCruiseIF_Main_New, &PTCruiseIF_Main_ToCruise, &PTCruiseIF_Main_FromCruise,
                        &PTCruiseIF_Main_Delete, &PTCruiseIF_Main_DeclQuants);
}

int PTCruiseIF_DVA_Register(void)
{
    return registerKind("KS-DVA", &PTCruiseIF_DVA_New, &PTCruiseIF_DVA_ToCruise, &PTCruiseIF_DVA_FromCruise,
                        &PTCruiseIF_DVA_Delete, &PTCruiseIF_DVA_DeclQuants);
}
