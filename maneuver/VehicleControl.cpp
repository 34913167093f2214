/*
 * The vehicle-control chain: the record VehicleControl, the ten chain slots, the brake and
 * reverse lamp logic and the ego vehicle's lighting record.
 *
 * A slot holds a copy of its kind's descriptor (the registry may be cleaned up before the chain
 * is deleted at program end), the kind's handle, and the parameter file that was read for the
 * slot when that file belongs to nobody else (slots 1 to 9; slot 0's file belongs to the
 * parameter binding "VehicleControl").
 */
#include "maneuver/VehicleControl.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "maneuver/DrivMan.h"
#include "traffic/Lights.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cstdio>
#include <string>


namespace {

constexpr int Cls = ModelClass_VehicleControl;
constexpr double BrakeLampThreshold = 0.01;   /* pedal travel above which the brake lamp is lit */

struct tVehicleControlSlot {
    bool             Used;
    tModelClassDescr Descr;
    void*            Handle;
    tInfo*           OwnedInfo;   /* separate parameter file of slots 1 to 9 */
};

struct tVehicleControlPriv {
    tVehicleControlSlot Slot[VEHICLECONTROL_NSLOTS];
    struct {
        struct { int SetManual; } Brake, Reverse;
    } Lights;
    tLights* EgoLights;
    int SlotEnd;   /* one past the last slot filled since the last delete: the cycle looks no further */
} vehicleControl{};

void copyCommands(void)
{
    tVehicleControl& vc = VehicleControl;
    const tDrivMan& dm = DrivMan;
    vc.SST = dm.SST;
    vc.Key = static_cast<int32_t>(dm.Key);
    for (int i = 0; i < 5; i++)
        vc.UserSignal[i] = dm.UserSignal[i];
    vc.GearNo = dm.GearNo;
    vc.SelectorCtrl = dm.SelectorCtrl;
    vc.Brake = dm.Brake;
    vc.BrakePark = dm.BrakePark;
    vc.BrakeLever = dm.BrakeLever;
    vc.Clutch = dm.Clutch;
    vc.Gas = dm.Gas;
    vc.Steering.Ang = dm.Steer.Ang;
    vc.Steering.AngVel = dm.Steer.AngVel;
    vc.Steering.AngAcc = dm.Steer.AngAcc;
    vc.Steering.Trq = dm.Steer.Trq;
    vc.Rider.RollAng = dm.Rider.RollAng;
    vc.Rider.RollAngVel = dm.Rider.RollVel;
}

void emptySlot(tVehicleControlSlot& s)
{
    if (s.Used && s.Handle)
        if (auto del = Model_SlotFunc<void(void*)>(&s.Descr, MODEL_SLOT_DELETE))
            del(s.Handle);
    InfoDestroy(s.OwnedInfo);
    s = tVehicleControlSlot{};
}

/* Whether inf names a kind under prefix: a non-empty ".Kind" or ".FName". A file without them
 * leaves the choice to the next source. */
bool namesKind(tInfo* inf, const std::string& prefix)
{
    return inf && (iKeyHasValue(inf, (prefix + ".Kind").c_str()) || iKeyHasValue(inf, (prefix + ".FName").c_str()));
}

/* The parameters of slot n: the vehicle data set, else the test run, else (slot 0 only) the
 * vehicle data set's unnumbered keys. NULL when none of them names a kind. */
tInfo* identifySlot(int n, tInfo* testRun, tIdentifiedParams* ip, std::string& prefix)
{
    static constexpr const char* NullKind = "null 1";
    char buf[32];
    std::snprintf(buf, sizeof buf, "VehicleControl.%d", n);
    tInfo* vhcl = SimCore.VehicleInf;
    prefix = buf;
    if (namesKind(vhcl, prefix))
        return Vehicle_IdentifyParams(ip, vhcl, Cls, prefix.c_str(), NullKind);
    if (namesKind(testRun, prefix))
        return Testrun_IdentifyParams(ip, testRun, Cls, prefix.c_str(), NullKind);
    /* the single controller of older vehicle data sets: one slot, not ten copies of it */
    prefix = "VehicleControl";
    if (n == 0 && namesKind(vhcl, prefix))
        return Vehicle_IdentifyParams(ip, vhcl, Cls, prefix.c_str(), NullKind);
    *ip = tIdentifiedParams{nullptr, 0, -1, nullptr};
    return nullptr;
}

/* Steps 4 to 6 for one identified slot: 0, or -1 with the slot empty. */
int fillSlot(int n, tInfo* inf, const tIdentifiedParams& ip, const std::string& prefix)
{
    tVehicleControlSlot& slot = vehicleControl.Slot[n];
    if (!ip.KindName)
        return -1;
    if (std::string(ip.KindName) == "null")
        return 0;
    const int version = ip.Version < 0 ? 0 : ip.Version;
    const std::string value = std::string(ip.KindName) + " " + std::to_string(version);
    const tModelClassDescr* d = Model_Lookup(Cls, value.c_str());
    if (!d) {
        LogErrF(EC_Init, "VehicleControl: Unknown kind '%s', version %d", ip.KindName, version);
        return -1;
    }
    slot.Used = true;
    vehicleControl.SlotEnd = std::max(vehicleControl.SlotEnd, n + 1);
    slot.Descr = *d;
    if (auto newFn = Model_SlotFunc<void*(tInfo*, const char*)>(d, MODEL_SLOT_NEW)) {
        const std::string key = ip.SeparateFile ? std::string("FileIdent") : prefix + ".Kind";
        slot.Handle = newFn(inf, key.c_str());
        if (!slot.Handle) {
            slot = tVehicleControlSlot{};
            return -1;
        }
        if (n == 0)
            InfoParam_GetModelDescr(InfoParamId_VehicleControl, d, slot.Handle);
    }
    if (auto decl = Model_SlotFunc<void(void*)>(d, MODEL_SLOT_DECLQUANTS))
        decl(slot.Handle);
    return 0;
}

int readSetManual(tInfo* testRun, const char* key)
{
    const int vhcl = iGetIntDef(SimCore.VehicleInf, key, 0);
    return iGetIntDef(testRun, key, vhcl);
}

/* The FMU ports: every field of the record, in its order. */
void declarePorts(void)
{
    tVehicleControl& vc = VehicleControl;
    const struct { const char* name; const char* unit; unsigned type; void* addr; } ports[] = {
        {"SST", "", DDT_Int, &vc.SST},
        {"Key", "", DDT_UInt, &vc.Key},
        {"UserSignal_0", "", DDT_Int, &vc.UserSignal[0]},
        {"UserSignal_1", "", DDT_Int, &vc.UserSignal[1]},
        {"UserSignal_2", "", DDT_Int, &vc.UserSignal[2]},
        {"UserSignal_3", "", DDT_Int, &vc.UserSignal[3]},
        {"UserSignal_4", "", DDT_Int, &vc.UserSignal[4]},
        {"GearNo", "", DDT_Int, &vc.GearNo},
        {"SelectorCtrl", "", DDT_Int, &vc.SelectorCtrl},
        {"Brake", "", DDT_Double, &vc.Brake},
        {"BrakePark", "", DDT_Double, &vc.BrakePark},
        {"BrakeLever", "", DDT_Double, &vc.BrakeLever},
        {"Clutch", "", DDT_Double, &vc.Clutch},
        {"Gas", "", DDT_Double, &vc.Gas},
        {"Steering.Ang", "rad", DDT_Double, &vc.Steering.Ang},
        {"Steering.AngVel", "rad/s", DDT_Double, &vc.Steering.AngVel},
        {"Steering.AngAcc", "rad/s^2", DDT_Double, &vc.Steering.AngAcc},
        {"Steering.Trq", "Nm", DDT_Double, &vc.Steering.Trq},
        {"Rider.RollAng", "rad", DDT_Double, &vc.Rider.RollAng},
        {"Rider.RollAngVel", "rad/s", DDT_Double, &vc.Rider.RollAngVel},
        {"Lights.LowBeam", "", DDT_Int, &vc.Lights.LowBeam},
        {"Lights.HighBeam", "", DDT_Int, &vc.Lights.HighBeam},
        {"Lights.Daytime", "", DDT_Int, &vc.Lights.Daytime},
        {"Lights.ParkL", "", DDT_Int, &vc.Lights.ParkL},
        {"Lights.ParkR", "", DDT_Int, &vc.Lights.ParkR},
        {"Lights.IndL", "", DDT_Int, &vc.Lights.IndL},
        {"Lights.IndR", "", DDT_Int, &vc.Lights.IndR},
        {"Lights.FogFrontL", "", DDT_Int, &vc.Lights.FogFrontL},
        {"Lights.FogFrontR", "", DDT_Int, &vc.Lights.FogFrontR},
        {"Lights.FogRear", "", DDT_Int, &vc.Lights.FogRear},
        {"Lights.Brake", "", DDT_Int, &vc.Lights.Brake},
        {"Lights.Reverse", "", DDT_Int, &vc.Lights.Reverse},
    };
    for (const auto& p : ports)
        FMU_AddInput(Cls, p.name, p.unit, p.type, p.addr, 0);
    for (const auto& p : ports)
        FMU_AddOutput(Cls, p.name, p.unit, p.type, p.addr, 0);
}

/* Whether a reader takes the lamp mask "VC.Lights.bm", asked again when DDictReadGen changes.
 * Nothing in the cycle reads the mask or the lamps the ego lights get for it (their next Calc
 * sets the lamps anew); the mask depends on the lamps of its cycle alone, so one made after
 * skipped cycles equals one made every cycle. */
struct tMaskRead {
    tDDictReadCheck Check;
    bool     Read = true;
};
tMaskRead maskRead;

bool maskWanted()
{
    tMaskRead& r = maskRead;
    if (DDictReadCheckDue(&r.Check)) {
        r.Read = DDictIsRead("VC.Lights.bm") != 0;
    }
    return r.Read;
}

} // namespace

int VehicleControl_Init(void)
{
    for (tVehicleControlSlot& s : vehicleControl.Slot)
        s = tVehicleControlSlot{};
    VehicleControl = tVehicleControl{};
    copyCommands();

    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, VehicleControl_FMU_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, VehicleControl_FMU_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, VehicleControl_FMU_Delete);
    FMU_Register_Proxy(Cls, &d);
    declarePorts();
    return 0;
}

int VehicleControl_DeclQuants(void)
{
    tVehicleControl& vc = VehicleControl;
    DDefStates(DDefInt(nullptr, "VC.Key", "", &vc.Key, DVA_VC), 5, 0);
    DDefStates(DDefInt(nullptr, "VC.SST", "", &vc.SST, DVA_VC), 2, 0);
    DDefInt(nullptr, "VC.SelectorCtrl", "", &vc.SelectorCtrl, DVA_VC);
    DDefInt(nullptr, "VC.GearNo", "", &vc.GearNo, DVA_VC);
    char name[32];
    for (int i = 0; i < 5; i++) {
        std::snprintf(name, sizeof name, "VC.UserSignal_%d", i);
        DDefStates(DDefInt(nullptr, name, "", &vc.UserSignal[i], DVA_VC), 2, 0);
    }
    DDefDouble4(nullptr, "VC.Brake", "", &vc.Brake, DVA_VC);
    DDefDouble4(nullptr, "VC.BrakePark", "", &vc.BrakePark, DVA_VC);
    DDefDouble4(nullptr, "VC.Clutch", "", &vc.Clutch, DVA_VC);
    DDefDouble4(nullptr, "VC.Gas", "", &vc.Gas, DVA_VC);
    DDefDouble4(nullptr, "VC.Steer.Ang", "rad", &vc.Steering.Ang, DVA_VC);
    DDefDouble4(nullptr, "VC.Steer.AngVel", "rad/s", &vc.Steering.AngVel, DVA_VC);
    DDefDouble4(nullptr, "VC.Steer.AngAcc", "rad/s^2", &vc.Steering.AngAcc, DVA_VC);
    DDefDouble4(nullptr, "VC.Steer.Trq", "Nm", &vc.Steering.Trq, DVA_VC);
    if (SimCore.VhclClass == 2) {   /* motorcycle */
        DDefDouble4(nullptr, "VC.BrakeLever", "", &vc.BrakeLever, DVA_VC);
        DDefDouble4(nullptr, "VC.Rider.RollAng", "rad", &vc.Rider.RollAng, DVA_VC);
        DDefDouble4(nullptr, "VC.Rider.RollVel", "rad/s", &vc.Rider.RollAngVel, DVA_VC);
    }
    const struct { const char* name; int32_t* addr; int states; } lamps[] = {
        {"VC.Lights.LowBeam", &vc.Lights.LowBeam, 2},     {"VC.Lights.HighBeam", &vc.Lights.HighBeam, 2},
        {"VC.Lights.Daytime", &vc.Lights.Daytime, 2},     {"VC.Lights.ParkL", &vc.Lights.ParkL, 2},
        {"VC.Lights.ParkR", &vc.Lights.ParkR, 2},         {"VC.Lights.IndL", &vc.Lights.IndL, 3},
        {"VC.Lights.IndR", &vc.Lights.IndR, 3},           {"VC.Lights.FogFrontL", &vc.Lights.FogFrontL, 2},
        {"VC.Lights.FogFrontR", &vc.Lights.FogFrontR, 2}, {"VC.Lights.FogRear", &vc.Lights.FogRear, 2},
        {"VC.Lights.Brake", &vc.Lights.Brake, 2},         {"VC.Lights.Reverse", &vc.Lights.Reverse, 2},
    };
    for (const auto& l : lamps)
        DDefStates(DDefInt(nullptr, l.name, "", l.addr, DVA_VC), l.states, 0);
    /* the mask's name exists from the start; each test run's lights re-point it */
    Lights_DeclMask(vehicleControl.EgoLights, "VC.", vehicleControl.EgoLights == nullptr, DVA_VC);
    return 0;
}

int VehicleControl_New(tInfo* inf)
{
    VehicleControl_Delete();
    copyCommands();

    for (int n = 0; n < VEHICLECONTROL_NSLOTS; n++) {
        const int nErr0 = iGetErrorCount();
        tIdentifiedParams ip{};
        std::string prefix;
        tInfo* pinf = identifySlot(n, inf, &ip, prefix);
        if (n == 0)
            InfoParam_Bind(InfoParamId_VehicleControl, pinf);   /* NULL forgets the previous run's */
        if (!pinf)
            continue;
        const int rv = fillSlot(n, pinf, ip, prefix);
        if (ip.SeparateFile) {
            if (n == 0)
                InfoParam_MarkForDeletion(InfoParamId_VehicleControl);
            else if (vehicleControl.Slot[n].Used)
                vehicleControl.Slot[n].OwnedInfo = pinf;
            else
                InfoDestroy(pinf);
        }
        if (rv < 0 || iGetErrorCount() != nErr0)
            return -1;
    }

    const char* brakeKey = "VehicleControl.Lights.Brake.SetManual";
    const char* reverseKey = "VehicleControl.Lights.Reverse.SetManual";
    vehicleControl.Lights.Reverse.SetManual = readSetManual(inf, reverseKey);
    vehicleControl.Lights.Brake.SetManual = readSetManual(inf, brakeKey);

    vehicleControl.EgoLights = Lights_New("VehicleControl");
    maskRead.Check.Valid = false;
    if (!vehicleControl.EgoLights)
        return -1;
    Lights_DeclMask(vehicleControl.EgoLights, "VC.", 0, DVA_VC);
    return 0;
}

int VehicleControl_Calc(void)
{
    SimCore_SimLoad();
    copyCommands();

    tVehicleControl& vc = VehicleControl;
    if (tLights* l = vehicleControl.EgoLights) {
        const auto& cmd = DrivMan.Lights;
        Lights_SetMainLight(l, cmd.MainLight);
        Lights_SetHighBeam(l, cmd.HighBeam);
        Lights_SetIndicator(l, cmd.Indicator);
        Lights_SetFogFront(l, cmd.FogFront);
        Lights_SetFogRear(l, cmd.FogRear);
        Lights_SetHazard(l, cmd.Hazard);
        Lights_SetIgnition(l, Vehicle.Ignition);
        Lights_Calc(l);
        vc.Lights.LowBeam = l->LowBeam;
        vc.Lights.HighBeam = l->HighBeamLamp;
        vc.Lights.Daytime = l->Daytime;
        vc.Lights.ParkL = l->ParkL;
        vc.Lights.ParkR = l->ParkR;
        vc.Lights.IndL = l->IndL;
        vc.Lights.IndR = l->IndR;
        vc.Lights.FogFrontL = l->FogFrontL;
        vc.Lights.FogFrontR = l->FogFrontR;
        vc.Lights.FogRear = l->FogRearLamp;
    }

    for (int n = 0; n < vehicleControl.SlotEnd; n++) {
        tVehicleControlSlot& s = vehicleControl.Slot[n];
        if (!s.Used)
            continue;
        auto calc = Model_SlotFunc<int(void*, double)>(&s.Descr, MODEL_SLOT_CALC);
        if (calc && calc(s.Handle, SimCore.DeltaT) < 0)
            return -1;
    }

    /* ignition off: brake and reverse lamps keep what they showed */
    if (Vehicle.Ignition == 0)
        return 0;
    if (!vehicleControl.Lights.Brake.SetManual)
        vc.Lights.Brake = vc.Brake > BrakeLampThreshold;
    if (!vehicleControl.Lights.Reverse.SetManual)
        vc.Lights.Reverse = Vehicle.GBKind == 1 ? vc.GearNo < 0 : vc.SelectorCtrl == -1;
    return 0;
}

int VehicleControl_CalcLights(void)
{
    tLights* l = vehicleControl.EgoLights;
    if (!l || !maskWanted())
        return 0;
    const tVehicleControl& vc = VehicleControl;
    Lights_SetLowBeam(l, vc.Lights.LowBeam);
    Lights_SetHighBeamLamp(l, vc.Lights.HighBeam);
    Lights_SetDaytime(l, vc.Lights.Daytime);
    Lights_SetParkL(l, vc.Lights.ParkL);
    Lights_SetParkR(l, vc.Lights.ParkR);
    Lights_SetIndL(l, vc.Lights.IndL);
    Lights_SetIndR(l, vc.Lights.IndR);
    Lights_SetFogFrontL(l, vc.Lights.FogFrontL);
    Lights_SetFogFrontR(l, vc.Lights.FogFrontR);
    Lights_SetFogRearLamp(l, vc.Lights.FogRear);
    Lights_SetBrake(l, vc.Lights.Brake);
    Lights_SetReverse(l, vc.Lights.Reverse);
    Lights_CalcMask(l);
    return 0;
}

void VehicleControl_Delete(void)
{
    for (tVehicleControlSlot& s : vehicleControl.Slot)
        emptySlot(s);
    vehicleControl.SlotEnd = 0;
    /* the binding must not check a deleted model's parameters */
    InfoParam_GetModelDescr(InfoParamId_VehicleControl, nullptr, nullptr);
    if (vehicleControl.EgoLights) {
        /* the mask's name must not point into the freed record */
        Lights_DeclMask(nullptr, "VC.", 1, DVA_VC);
        Lights_Delete(vehicleControl.EgoLights);
        vehicleControl.EgoLights = nullptr;
    }
}

/* ---- FMU adapter ---- */

void* VehicleControl_FMU_New(tInfo* inf, const char* key)
{
    const char* kind = FileIdent_CheckModelclass(inf, Cls, key, -1, -1, nullptr);
    if (!kind)
        return nullptr;
    tFMU_Descr* entry = FMU_Find(Cls, kind);
    if (!entry) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", "VehicleControl", kind);
        return nullptr;
    }
    return FMU_New(entry, nullptr, "VehicleControl", inf, SimCore.DeltaT);
}

int VehicleControl_FMU_Calc(void* inst, double dt)
{
    return FMU_Calc(static_cast<tFMU_Inst*>(inst), dt, nullptr) != 0 ? -1 : 0;
}

void VehicleControl_FMU_Delete(void* inst)
{
    FMU_Delete(static_cast<tFMU_Inst*>(inst));
}
