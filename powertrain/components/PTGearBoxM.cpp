/*
 * The motor gearboxes: a gearbox of the PTGearBox class behind each electric motor of the
 * electrified powertrain kinds, addressed by the motor index 0..7. Gearbox k reads the keys
 * "PowerTrain.GearBoxM" (k = 0) or "PowerTrain.GearBoxM<k>", is bound to the file id
 * "PTGearBoxM" or "PTGearBoxM<k>" and shows its state below "PT.GearBoxM." or "PT.GearBoxM<k>.".
 *
 * State: the interfaces in PowerTrain.GearBoxMIF, kind, instance and configuration in
 * powerTrain.GearBoxM. New and Delete run in the test-run start and end threads, Calc in the
 * main thread, which alone writes them during the cycle.
 */
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "quantities/DDict.h"
#include "records/PowerBalanceRecord.h"

#include <string>

namespace {

constexpr int FileIds[PT_NGEARBOXM] = {InfoParamId_PTGearBoxM,  InfoParamId_PTGearBoxM1, InfoParamId_PTGearBoxM2,
                                       InfoParamId_PTGearBoxM3, InfoParamId_PTGearBoxM4, InfoParamId_PTGearBoxM5,
                                       InfoParamId_PTGearBoxM6, InfoParamId_PTGearBoxM7};

bool validIdx(int idx)
{
    return idx >= 0 && idx < PT_NGEARBOXM;
}

std::string suffixOf(int idx)
{
    std::string s = "M";
    if (idx != 0)
        s += std::to_string(idx);
    return s;
}

void declQuants(int idx, const std::string& suffix)
{
    tPTGearBoxIF& IF = PowerTrain.GearBoxMIF[idx];
    PTPrefix p(("PT.GearBox" + suffix + ".").c_str());
    tDDictPrefix* q = p.get();
    DDefInt(q, "GearNo", "", &IF.GearNo, DVA_None);
    DDefDouble4(q, "i", "", &IF.i, DVA_None);
    DDefDouble4(q, "i_TrqIn2Out", "", &IF.i_TrqIn2Out, DVA_None);
    DDefDouble4(q, "Trq_in", "Nm", &IF.Trq_in, DVA_None);
    DDefDouble4(q, "Trq_out", "Nm", &IF.Trq_out, DVA_None);
    DDefDouble4(q, "rot_in", "rad", &IF.rot_in, DVA_None);
    DDefDouble4(q, "rotv_in", "rad/s", &IF.rotv_in, DVA_None);
    DDefDouble4(q, "Clutch.Trq_in", "Nm", &IF.ClutchOut.Trq_in, DVA_None);
    DDefDouble4(q, "Clutch.Trq_out", "Nm", &IF.ClutchOut.Trq_out, DVA_None);
    DDefDouble4(q, "Clutch.rotv_in", "rad/s", &IF.ClutchOut.rotv_in, DVA_None);
    DDefDouble4(q, "Clutch.rotv_out", "rad/s", &IF.ClutchOut.rotv_out, DVA_None);
    DDefDouble4(q, "Clutch.i_TrqIn2Out", "", &IF.ClutchOut.i_TrqIn2Out, DVA_None);
    const int place = idx == 0 ? DVA_VC : DVA_None;
    DDefDouble4(q, "rot_out", "rad", &IF.rot_out, place);
    DDefDouble4(q, "rotv_out", "rad/s", &IF.rotv_out, place);
}

} // namespace

int PTGearBoxM_New(tInfo* inf, int idx)
{
    if (!validIdx(idx)) {
        LogErrF(EC_Init, "PowerTrain.GearBoxM: Invalid motor gearbox index %d", idx);
        return -1;
    }
    auto& S = powerTrain.GearBoxM[idx];
    PT_SlotClear(&S.K);
    const std::string suffix = suffixOf(idx);
    const std::string key = "PowerTrain.GearBox" + suffix;
    PTKindRef ref;
    /* the reference releases a separate file's binding on every way out */
    if (ref.find(inf, ModelClass_PTGearBox, key.c_str(), nullptr, FileIds[idx]) != 0)
        return -1;
    void* inst = nullptr;
    auto fail = [&] {
        if (auto del = Model_DeleteFunc(ref.descr); del && inst)
            del(inst);
        PT_SlotClear(&S.K);
        return -1;
    };
    if (Model_NewFunc(ref.descr)) {
        if (PT_KindNew(ref, &inst, &S.CfgIF, suffix.c_str()) < 0 || !Model_DeleteFunc(ref.descr))
            return fail();
    }
    if (!Model_CalcFunc(ref.descr))
        return fail();
    PowerTrain.GearBoxMIF[idx].CfgIF = &S.CfgIF;
    PT_SlotKeep(&S.K, ref, FileIds[idx], inst);
    declQuants(idx, suffix);
    return 0;
}

int PTGearBoxM_Calc(double dt, int idx, int ds)
{
    if (!validIdx(idx) || ds < 0 || ds >= PT_NDRIVESRC || idx >= PT_NMOTORS)
        return -1;
    tPowerTrain& PT = PowerTrain;
    tPTGearBoxIF& IF = PT.GearBoxMIF[idx];
    const tPTTransmCUGearBoxOut& go = PT.TransmCUIF.GearBoxM_Out[idx];
    tPTMotorIF& mot = PT.MotorIF[idx];
    auto& drive = PT.DriveLineIF;
    /* Without a gear target (a transmission control unit that is not there passes on "not set")
     * the gearbox keeps its gear, and one in neutral takes the first forward gear: a motor
     * drives backwards by its torque, not by a gear. */
    IF.GearNoTrg = go.GearNoTrg != PT_NOTSET ? go.GearNoTrg : IF.GearNo != 0 ? IF.GearNo : 1;
    IF.set_parkBrake = go.set_ParkBrake;
    IF.ClutchIn.Pos = go.Clutch.Pos;
    IF.Inert_in = mot.Inert;
    IF.Trq_in = mot.Trq;
    IF.rot_out = drive.DriveOut[ds].rot_in;
    IF.rotv_out = drive.DriveOut[ds].rotv_in;
    const tPTClassSlot& K = powerTrain.GearBoxM[idx].K;
    auto calc = PT_Slot<int(void*, tPTGearBoxIF*, double)>(K, MODEL_SLOT_CALC);
    const int rv = calc ? calc(K.Inst, &IF, dt) : 0;
    mot.rot = IF.rot_in;
    mot.rotv = IF.rotv_in;
    drive.DriveIn[ds].Trq_in = IF.Trq_out;
    drive.DriveIn[ds].Inert_in = IF.Inert_out;
    if (PT_FormsPowerTerms() && PT_BooksSubStep()) {
        PowerDelta.PT.GearBoxM[idx] = IF.Trq_in * IF.rotv_in - IF.Trq_out * IF.rotv_out;
        PowerDelta.PT.Inert += IF.rotv_in * IF.Trq_SuppInert;
    }
    return rv;
}

void PTGearBoxM_Delete(int idx)
{
    if (validIdx(idx))
        PT_SlotDelete(&powerTrain.GearBoxM[idx].K);
}
