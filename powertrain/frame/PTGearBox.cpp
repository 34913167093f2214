/*
 * The main gearbox class frame (class PTGearBox, file id 46, key "PowerTrain.GearBox"): each
 * sub-step after the clutch it takes the transmission control unit's gear targets, the clutch
 * output, the external torque and inertia and the retarder's torque on its input; its output
 * speed is the drive line's of the previous sub-step. The motor gearboxes of the hybrid kinds
 * use the same interface and configuration records.
 *
 * State: the interface and the external fields in PowerTrain, the kind and configuration in
 * powerTrain.GearBox; New and Delete in the start and end threads, Calc in the main thread.
 */
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "numerics/NumUtil.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/* The index of s in names, -1 when it is not there. */
int indexOf(const char* s, const char* const* names, int n)
{
    for (int k = 0; k < n; k++)
        if (s && std::strcmp(s, names[k]) == 0)
            return k;
    return -1;
}

/* A required one-column ratio table into tab[1..] (at most 42 taken); the count taken. */
int readRatios(tInfo* inf, const std::string& key, double* tab, const std::string& name, bool forward)
{
    int rows = 0;
    double* v = iGetTable(inf, key.c_str(), 1, &rows);
    if (!v)
        return 0;
    // Rows beyond the table's size are dropped without a message and are not checked either.
    const int n = std::min(rows, PT_NGEARS - 1);
    if (!PT_GearRatiosOk(name.c_str(), key.c_str(), v, n, forward)) {   /* the message fails the New */
        std::free(v);
        return 0;
    }
    // Gear k stands at index k: a table of 3.5 and 2.1 fills tab[1] and tab[2] and returns 2.
    // tab[0] and the entries above the count keep their old values, so readers must go by the
    // count.
    for (int k = 0; k < n; k++)
        tab[k + 1] = v[k];
    std::free(v);
    return n;
}

} // namespace

// The ratio is set after the clearing, which would otherwise leave it at 0. The external torques
// and inertias are cleared as well, so values set before a reset are lost.
void PTGearBox_Reset(void)
{
    std::memset(&PowerTrain.GearBoxIF, 0, sizeof PowerTrain.GearBoxIF);
    std::memset(&PowerTrain.GearBox, 0, sizeof PowerTrain.GearBox);
    PowerTrain.GearBoxIF.i = 1.0;
}

// The interface gets its configuration pointer and the slot its instance only once the kind's New
// has succeeded; on failure the slot is cleared, so that later calls find no function to run.
int PTGearBox_New(tInfo* vhcl)
{
    tPTGearBoxCfgIF& cfg = powerTrain.GearBox.CfgIF;
    PTKindRef ref;
    if (ref.find(vhcl, ModelClass_PTGearBox, "PowerTrain.GearBox", nullptr, InfoParamId_PTGearBox) != 0) {
        PT_SlotClear(&powerTrain.GearBox.K);
        return -1;
    }
    void* inst;
    if (PT_KindNew(ref, &inst, &cfg, "") < 0) {
        PT_SlotClear(&powerTrain.GearBox.K);
        return -1;
    }
    PowerTrain.GearBoxIF.CfgIF = &cfg;
    PT_SlotKeep(&powerTrain.GearBox.K, ref, InfoParamId_PTGearBox, inst);
    return 0;
}

namespace {

// Used for the real step and for the trial of PTGearBox_Repeats, which must see equal inputs. The
// output angle and speed are missing here because the drive line writes them straight into the
// interface after its own step.
inline void takeInputs(tPTGearBoxIF& IF)
{
    const tPowerTrain& PT = PowerTrain;
    const tPTTransmCUGearBoxOut& go = PT.TransmCUIF.GearBoxOut;
    IF.GearNoTrg = go.GearNoTrg;
    IF.GearNoTrg_dis = go.GearNoTrg_dis;
    IF.set_parkBrake = go.set_ParkBrake;
    IF.i_trg = go.i_trg;
    IF.ClutchIn.Pos = go.Clutch.Pos;
    IF.Clutch_dis_In.Pos = go.Clutch_dis.Pos;
    IF.Inert_in = PT.ClutchIF.Inert_out + PT.GearBox.Inert_ExtIn;
    // The three parts are simply added with their signs: 200 Nm from the clutch, 10 Nm external
    // and -50 Nm from the retarder give 160 Nm.
    IF.Trq_in = PT.ClutchIF.Trq_out + PT.GearBox.Trq_Ext2GB_In + PT.Retarder.Trq_R2GB_In;
}

} // namespace

int PTGearBox_Calc(double dt)
{
    tPowerTrain& PT = PowerTrain;
    tPTGearBoxIF& IF = PT.GearBoxIF;
    takeInputs(IF);
    const tPTClassSlot& K = powerTrain.GearBox.K;
    auto calc = PT_Slot<int(void*, tPTGearBoxIF*, double)>(K, MODEL_SLOT_CALC);
    const int rv = calc ? calc(K.Inst, &IF, dt) : 0;
    // Passes the gear the kind reports, not the target gear, on to the powertrain's interface.
    PT.IF.GearNo = IF.GearNo;
    return rv;
}

bool PTGearBox_Repeats(double dt)
{
    const tPTGearBoxIF& IF = PowerTrain.GearBoxIF;
    tPTGearBoxIF trial;
    if (!PT_TrialRepeats(powerTrain.GearBox.K, IF, trial, dt, [](auto& t) { takeInputs(t); }))
        return false;
    // Only the input angle is excused from the comparison, as it grows whenever the shaft turns. A
    // change in any other field, even in the last bit, means the step has to be calculated.
    trial.rot_in = IF.rot_in;
    return Num_SameBits(&trial, &IF, sizeof trial);
}

// A kind without a start function leaves the interface untouched, and that counts as success.
int PTGearBox_StartCond(const tPTGearBoxStartCond* sc)
{
    const tPTClassSlot& K = powerTrain.GearBox.K;
    auto start = PT_Slot<int(void*, const tPTGearBoxStartCond*, tPTGearBoxIF*)>(K, PT_SLOT_STARTCOND);
    return start ? start(K.Inst, sc, &PowerTrain.GearBoxIF) : 0;
}

// The slot is emptied before the interface is cleared, so the kind's Delete still finds the
// interface as the last step left it.
int PTGearBox_Delete(void)
{
    PT_SlotDelete(&powerTrain.GearBox.K);
    PTGearBox_Reset();
    return 0;
}

// The entries point into the global records, not into the instance. DVA_VC marks the values this
// frame receives from outside, such as the external torques and the output angle and speed; those
// the kind calculates get DVA_None.
void PTGearBox_DeclQuants(void)
{
    tPTGearBoxIF& IF = PowerTrain.GearBoxIF;
    auto& X = PowerTrain.GearBox;
    PTPrefix p("PT.GearBox.");
    tDDictPrefix* q = p.get();
    DDefInt(q, "GearNo_dis", "", &IF.GearNo_dis, DVA_None);
    DDefDouble4(q, "i", "", &IF.i, DVA_None);
    DDefDouble4(q, "Trq_in", "Nm", &IF.Trq_in, DVA_None);
    DDefDouble4(q, "Trq_out", "Nm", &IF.Trq_out, DVA_None);
    DDefDouble4(q, "rot_in", "rad", &IF.rot_in, DVA_None);
    DDefDouble4(q, "rot_out", "rad", &IF.rot_out, DVA_VC);
    DDefDouble4(q, "rotv_in", "rad/s", &IF.rotv_in, DVA_None);
    DDefDouble4(q, "rotv_out", "rad/s", &IF.rotv_out, DVA_VC);
    DDefDouble4(q, "Inert_out", "kgm^2", &IF.Inert_out, DVA_None);
    DDefDouble4(q, "i_TrqIn2Out", "", &IF.i_TrqIn2Out, DVA_None);
    // Both clutches have the same set of quantities and differ only in the prefix, as in
    // "Clutch.Trq_in" and "Clutch_dis.Trq_in".
    struct {
        const char* pre;
        tPTGearBoxClutchOut* c;
    } const clutches[] = {{"Clutch.", &IF.ClutchOut}, {"Clutch_dis.", &IF.Clutch_dis_Out}};
    for (const auto& c : clutches) {
        const std::string pre = c.pre;
        DDefDouble4(q, (pre + "Trq_in").c_str(), "Nm", &c.c->Trq_in, DVA_None);
        DDefDouble4(q, (pre + "Trq_out").c_str(), "Nm", &c.c->Trq_out, DVA_None);
        DDefDouble4(q, (pre + "rotv_in").c_str(), "rad/s", &c.c->rotv_in, DVA_None);
        DDefDouble4(q, (pre + "rotv_out").c_str(), "rad/s", &c.c->rotv_out, DVA_None);
        DDefDouble4(q, (pre + "i_TrqIn2Out").c_str(), "", &c.c->i_TrqIn2Out, DVA_None);
    }
    DDefDouble4(q, "i_Ext", "", &X.i_Ext, DVA_VC);
    DDefDouble4(q, "Inert_ExtIn", "kgm^2", &X.Inert_ExtIn, DVA_VC);
    DDefDouble4(q, "Inert_ExtOut", "kgm^2", &X.Inert_ExtOut, DVA_VC);
    DDefDouble4(q, "Trq_Ext2GB_In", "Nm", &X.Trq_Ext2GB_In, DVA_VC);
    DDefDouble4(q, "Trq_Ext2GB_Out", "Nm", &X.Trq_Ext2GB_Out, DVA_VC);
    DDefDouble4(q, "PwrI", "W", &powerTrain.PwrI_GearBox, DVA_None);
    DDefDouble4(q, "PwrO", "W", &powerTrain.PwrO_GearBox, DVA_None);
}

// Reads the common keys of the main gearbox and, with a suffix, of others: suffix "X" turns
// "PowerTrain.GearBox.ClKind" into "PowerTrain.GearBoxX.ClKind". cfg->GBKind must hold the
// caller's preset on entry, since it decides what a missing key means.
int PTGearBox_ReadCommon(tInfo* inf, tPTGearBoxCfgIF* cfg, const char* label, const char* suffix)
{
    const int err0 = PT_ErrCount();
    const std::string pre = std::string("PowerTrain.GearBox") + (suffix ? suffix : "") + ".";
    const std::string name = std::string("PowerTrain.GearBox") + (suffix ? suffix : "") + " " + (label ? label : "");
    bool bodyOnly = false;
    const std::string gbKey = pre + "GBKind";
    // With the preset NoGearBox the key may be left out, and then just the body is read. With
    // another preset the key is asked for, and if it gives no text the preset stays in force.
    if (!iKeyExists(inf, gbKey.c_str()) && cfg->GBKind == GBKind_NoGearBox) {
        bodyOnly = true;
    } else if (const char* s = iGetString(inf, gbKey.c_str())) {
        static const char* const GB[] = {"NoGearBox", "Manual", "AutoWithManual", "AutoNoManual"};
        // The index is stored directly as the kind, so the order of the names must match the
        // GBKind constants. The clutch names below are tied to ClKind in the same way.
        const int k = indexOf(s, GB, 4);
        if (k < 0) {
            LogErrF(EC_Init, "%s: %s = %s is not a valid Gearbox kind.", name.c_str(), gbKey.c_str(), s);
            return -1;
        }
        cfg->GBKind = k;
        bodyOnly = k == GBKind_NoGearBox;
    }
    if (!bodyOnly) {
        const std::string clKey = pre + "ClKind";
        if (const char* s = iGetString(inf, clKey.c_str())) {
            static const char* const CL[] = {"Closed", "Open", "Friction", "Converter", "DualFriction"};
            const int k = indexOf(s, CL, 5);
            if (k < 0) {
                LogErrF(EC_Init, "%s: %s = %s is not a valid Clutch kind.", name.c_str(), clKey.c_str(), s);
                return -1;
            }
            cfg->ClKind = k;
        }
        // Both tables are read even if the first is bad, so that both get their message. Forward
        // ratios must be above 0, while backward ones may have either sign but not be 0.
        cfg->nFGears = readRatios(inf, pre + "iForwardGears", cfg->iForwardGears, name, true);
        cfg->nBGears = readRatios(inf, pre + "iBackwardGears", cfg->iBackwardGears, name, false);
    }
    if (PT_ReadBodyInto(inf, (pre + "Bdy").c_str(), &cfg->Bdy, 1) < 0)
        return -1;
    // Catches the errors that did not return at once, such as an invalid ratio, which above shows
    // only as a gear count of 0.
    return PT_ErrCount() != err0 ? -1 : 0;
}

int PTGearBox_ModelCheck(tInfo* mcInf)
{
    return PT_SlotModelCheck(powerTrain.GearBox.K, mcInf);
}
