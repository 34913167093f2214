/*
 * The drive-line class frame (class PTDriveLine, file id 55, key "PowerTrain.DL"): up to eight
 * drive sources (the main gearbox's output as source 0 when coupled, motors and motor gearboxes
 * of the hybrid kinds) carried to up to eight wheels. The sources' input torques are rebuilt
 * every sub-step: cleared, then added to by the components and the external torques.
 *
 * State: the interface and the external torques in PowerTrain, the kind and configuration in
 * powerTrain.DriveLine; New and Delete in the start and end threads, Calc in the main thread.
 */
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int dlWheels(void)
{
    return std::clamp(powerTrain.DriveLine.CfgIF.nWheels, 0, static_cast<int>(PT_NWHEELS));
}

} // namespace

void PTDriveLine_Reset(void)
{
    std::memset(&PowerTrain.DriveLineIF, 0, sizeof PowerTrain.DriveLineIF);
    std::memset(&PowerTrain.DL, 0, sizeof PowerTrain.DL);
}

int PTDriveLine_New(tInfo* vhcl)
{
    tPTDriveLineCfgIF& cfg = powerTrain.DriveLine.CfgIF;
    PTKindRef ref;
    if (ref.find(vhcl, ModelClass_PTDriveLine, "PowerTrain.DL", nullptr, InfoParamId_PTDriveLine) != 0) {
        PT_SlotClear(&powerTrain.DriveLine.K);
        return -1;
    }
    void* inst;
    if (PT_KindNew(ref, &inst, &cfg) < 0) {
        PT_SlotClear(&powerTrain.DriveLine.K);
        return -1;
    }
    for (int k = PT_NDRIVESRC - 1; k >= 0; k--)
        if (cfg.DriveSourcePos[k] != DSrcPos_NoPosition) {
            cfg.nDriveSource = k + 1;
            break;
        }
    PowerTrain.DriveLineIF.CfgIF = &cfg;
    /* Kinds of a fixed ratio write it only into the configuration; the interface's value, which
     * every step passes on to the vehicle, starts from it (a kind whose ratio changes writes it
     * each step). */
    PowerTrain.DriveLineIF.iDiff_mean = cfg.iDiff_mean;
    PT_SlotKeep(&powerTrain.DriveLine.K, ref, InfoParamId_PTDriveLine, inst);
    return 0;
}

namespace {

/* The step, of PTDriveLine_Calc with the main gearbox coupled and of PTDriveLine_CalcStep. */
inline int calcStep(double dt, bool coupled)
{
    tPowerTrain& PT = PowerTrain;
    tPTDriveLineIF& IF = PT.DriveLineIF;
    const int n = dlWheels();
    /* the powertrain's wheel inputs are set once a cycle, before its sub-steps */
    if (!PT_CycleInputsInPlace())
        for (int i = 0; i < n; i++) {
            IF.WheelIn[i].Trq_Brake = PT.IF.WheelIn[i].Trq_Brake;
            IF.WheelIn[i].Trq_T2W = PT.IF.WheelIn[i].Trq_T2W;
            IF.WheelIn[i].Trq_WhlBearing = PT.IF.WheelIn[i].Trq_WhlBearing;
        }
    if (coupled) {
        IF.DriveIn[0].Trq_in = PT.GearBoxIF.Trq_out + PT.GearBox.Trq_Ext2GB_Out + PT.Retarder.Trq_R2GB_Out;
        IF.DriveIn[0].Inert_in = PT.GearBoxIF.Inert_out + PT.GearBox.Inert_ExtOut;
    }
    /* the external torques are set before the cycle (see PTDriveLine_ClearDriveTrq) */
    if (PT_CycleInputsInPlace())
        IF.DriveIn[0].Trq_in += PT.DL.Trq_ext[0];
    else
        for (int k = 0; k < PT_NDRIVESRC; k++)
            IF.DriveIn[k].Trq_in += PT.DL.Trq_ext[k];

    const tPTClassSlot& K = powerTrain.DriveLine.K;
    auto calc = PT_Slot<int(void*, tPTDriveLineIF*, double)>(K, MODEL_SLOT_CALC);
    const int rv = calc ? calc(K.Inst, &IF, dt) : 0;

    if (coupled) {
        PT.GearBoxIF.rot_out = IF.DriveOut[0].rot_in;
        PT.GearBoxIF.rotv_out = IF.DriveOut[0].rotv_in;
    }
    tPowerTrainIF& P = PT.IF;
    if (PT_BooksSubStep()) {
        for (int k = 0; k < 3; k++) {
            P.Trq_Supp2Bdy1[k] += IF.Trq_Supp2Bdy1[k];
            P.Trq_Supp2Bdy1B[k] += IF.Trq_Supp2Bdy1B[k];
        }
        P.Trq_Supp2BdyEng[0] += IF.Trq_Supp2BdyEng[0];
        P.Trq_Supp2BdyEng[1] += IF.Trq_Supp2BdyEng[1];
    }
    /* read only after the cycle, like the support torques */
    if (!PT_BooksSubStep())
        return rv;
    P.DL_iDiff_mean = IF.iDiff_mean;
    for (int i = 0; i < n; i++) {
        P.WheelOut[i].rot = IF.WheelOut[i].rot;
        P.WheelOut[i].rotv = IF.WheelOut[i].rotv;
        P.WheelOut[i].Trq_B2W = IF.WheelOut[i].Trq_B2W;
        P.WheelOut[i].Trq_Drive = IF.WheelOut[i].Trq_Drive;
        P.WheelOut[i].Trq_Supp2WC = IF.WheelOut[i].Trq_Supp2WC;
    }
    return rv;
}

} // namespace

int PTDriveLine_CalcStep(double dt, int coupled)
{
    return calcStep(dt, coupled != 0);
}

int PTDriveLine_Calc(double dt)
{
    return calcStep(dt, true);
}

int PTDriveLine_StartCond(const double* Wheel_rotv)
{
    const tPTClassSlot& K = powerTrain.DriveLine.K;
    auto start = PT_Slot<int(void*, const double*, tPTDriveLineIF*)>(K, PT_SLOT_STARTCOND);
    return start ? start(K.Inst, Wheel_rotv, &PowerTrain.DriveLineIF) : 0;
}

int PTDriveLine_Delete(void)
{
    PT_SlotDelete(&powerTrain.DriveLine.K);
    PTDriveLine_Reset();
    return 0;
}

void PTDriveLine_DeclQuants(void)
{
    tPTDriveLineIF& IF = PowerTrain.DriveLineIF;
    const int nSrc = std::clamp(powerTrain.DriveLine.CfgIF.nDriveSource, 0, static_cast<int>(PT_NDRIVESRC));
    const int n = dlWheels();
    PTPrefix p("PT.DL.");
    for (int k = 0; k < nSrc; k++) {
        char name[64];
        auto def = [&](const char* what, const char* unit, double* addr, int place) {
            std::snprintf(name, sizeof name, "DriveSrc.%d.%s", k, what);
            DDefDouble4(p.get(), name, unit, addr, place);
        };
        def("Trq_in", "Nm", &IF.DriveIn[k].Trq_in, DVA_None);
        def("rot_in", "rad", &IF.DriveOut[k].rot_in, DVA_None);
        def("rotv_in", "rad/s", &IF.DriveOut[k].rotv_in, DVA_None);
        def("Trq_ext", "Nm", &PowerTrain.DL.Trq_ext[k], DVA_VC);
        for (int i = 0; i < n; i++) {
            char what[32];
            std::snprintf(what, sizeof what, "i_D2W%s", Vehicle_WheelName(PT_VhclWheelIdx(i)));
            def(what, "", &IF.DriveOut[k].i_D2W[i], DVA_None);
        }
    }
}

int PTDriveLine_ReadCommon(tInfo* inf, tPTDriveLineCfgIF* cfg, const char* label)
{
    const int err0 = PT_ErrCount();
    const std::string name = std::string("PowerTrain.DL ") + (label ? label : "");
    cfg->iDiff_mean = iGetDoubleDef(inf, "PowerTrain.DL.iDiff_mean", 3.0);
    const int n = iGetIntDef(inf, "PowerTrain.DL.nDriveSource", 1);
    static const struct {
        const char* name;
        int pos;
    } Positions[] = {{"NoPosition", DSrcPos_NoPosition}, {"Center", DSrcPos_Center}, {"Front", DSrcPos_Front},
                     {"Rear", DSrcPos_Rear},             {"FL", DSrcPos_FL},         {"FR", DSrcPos_FR},
                     {"RL", DSrcPos_RL},                 {"RR", DSrcPos_RR}};
    const int nTake = std::clamp(n, 0, static_cast<int>(PT_NDRIVESRC));
    for (int k = 0; k < nTake; k++) {
        char key[64];
        if (k == 0)
            std::snprintf(key, sizeof key, "PowerTrain.DL.DriveSourcePos");
        else
            std::snprintf(key, sizeof key, "PowerTrain.DL.DriveSourcePos%i", k);
        const char* s = iGetStringDef(inf, key, nullptr);
        if (!s)
            continue;
        int pos = -1;
        for (const auto& p : Positions)
            if (std::strcmp(s, p.name) == 0)
                pos = p.pos;
        if (pos < 0)
            LogErrF(EC_Init,
                    "%s: %s = %s is not a valid Drive Source Position. Following kinds are supported: NoPosition, "
                    "Center, Front, Rear, FL, FR, RL, RR",
                    name.c_str(), key, s);
        else
            cfg->DriveSourcePos[k] = pos;
    }
    cfg->nDriveSource = std::clamp(n, 1, static_cast<int>(PT_NDRIVESRC));
    return PT_ErrCount() != err0 ? -1 : 0;
}

int PTDriveLine_ModelCheck(tInfo* mcInf)
{
    return PT_SlotModelCheck(powerTrain.DriveLine.K, mcInf);
}
