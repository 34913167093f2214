/*
 * The manoeuvre records, the module's quantities, the user driver model's class and the small
 * program-lifetime operations (init, quantities, clean-up, key request, history text, laps).
 */
#include "maneuver/DrivMan.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "fmu/FMU.h"
#include "driver/Driver.h"
#include "maneuver/VehicleControl.h"
#include "params/FileIdent.h"
#include "quantities/DDict.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Holds the module's private state and the exchange record of the user driver model, and ties both
// to the rest of the program. UserDriver_Init resets the records, registers the FMU proxy and
// allocates the history, which DrivMan_Hist2Str later renders as text. UserDriver_DeclQuants
// publishes addresses inside the global records, so these are reset by assignment and never moved.
// During a run the three adapters at the end create, step and delete the FMU, with UserDriver as
// the memory its ports refer to. UserDriver_Cleanup releases what is left at program end.
tUserDriver UserDriver{};
// Zeroed from the start, so the history pointer is NULL and the first freeHistory in
// UserDriver_Init has nothing to release.
tDrivManPriv drivMan{};

namespace {

/* Room of the history at program start; the step doubles it when full. */
constexpr int HistInitialRanges = 3;

bool isMCycle()
{
    return SimCore.VhclClass == VhclClass_MCycle;
}

// n is the number of states and first the lowest value: the indicator's 3 states from -1 are -1, 0
// and 1, while 4 states from the default 0 end at 3.
tDDictEntry* states(tDDictEntry* e, int n, int first = 0)
{
    return DDefStates(e, n, first);
}

// offsetof yields a size_t, whereas the port calls are given the offset as an int.
int off(size_t o)
{
    return static_cast<int>(o);
}

// Makes an FMU usable as a user driver model. The adapters are registered for the class first,
// then each port is added with a null address and its offset in tUserDriver. UserDriver_FMU_Calc
// supplies the base address at every step.
void registerUserDriverProxy()
{
    const int c = ModelClass_UserDriver;
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &UserDriver_FMU_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &UserDriver_FMU_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &UserDriver_FMU_Delete);
    FMU_Register_Proxy(c, &d);

    struct Port {
        const char* name;
        const char* unit;
        unsigned    type;
        size_t      offset;
    };
    // A port's type has to agree with the field at its offset, because only the offset is passed
    // on and the compiler cannot check the pair. A new field of tUserDriver becomes visible to an
    // FMU only through a row here or in outputs.
    static const Port inputs[] = {
        {"Active", "", DDT_Int, offsetof(tUserDriver, Active)},
        {"SST", "", DDT_Int, offsetof(tUserDriver, SST)},
        {"Key", "", DDT_UInt, offsetof(tUserDriver, Key)},
        {"GearNo", "", DDT_Int, offsetof(tUserDriver, GearNo)},
        {"SelectorCtrl", "", DDT_Int, offsetof(tUserDriver, SelectorCtrl)},
        {"Brake", "", DDT_Double, offsetof(tUserDriver, Brake)},
        {"BrakeLever", "", DDT_Double, offsetof(tUserDriver, BrakeLever)},
        {"BrakePark", "", DDT_Double, offsetof(tUserDriver, BrakePark)},
        {"Clutch", "", DDT_Double, offsetof(tUserDriver, Clutch)},
        {"Gas", "", DDT_Double, offsetof(tUserDriver, Gas)},
        {"Rider_RollAng", "rad", DDT_Double, offsetof(tUserDriver, Rider_RollAng)},
        {"Rider_RollAngVel", "rad/s", DDT_Double, offsetof(tUserDriver, Rider_RollAngVel)},
    };
    static const Port outputs[] = {
        {"SST_out", "", DDT_Int, offsetof(tUserDriver, SST_out)},
        {"Key_out", "", DDT_UInt, offsetof(tUserDriver, Key_out)},
        {"SelectorCtrl_out", "", DDT_Int, offsetof(tUserDriver, SelectorCtrl_out)},
        {"GearNo_out", "", DDT_Int, offsetof(tUserDriver, GearNo_out)},
        {"Brake_out", "", DDT_Double, offsetof(tUserDriver, Brake_out)},
        {"BrakeLever_out", "", DDT_Double, offsetof(tUserDriver, BrakeLever_out)},
        {"BrakePark_out", "", DDT_Double, offsetof(tUserDriver, BrakePark_out)},
        {"Clutch_out", "", DDT_Double, offsetof(tUserDriver, Clutch_out)},
        {"Gas_out", "", DDT_Double, offsetof(tUserDriver, Gas_out)},
        {"Rider_RollAng_out", "rad", DDT_Double, offsetof(tUserDriver, Rider_RollAng_out)},
        {"Rider_RollAngVel_out", "rad/s", DDT_Double, offsetof(tUserDriver, Rider_RollAngVel_out)},
    };
    for (const Port& p : inputs)
        FMU_AddInput(c, p.name, p.unit, p.type, nullptr, off(p.offset));
    for (const Port& p : outputs)
        FMU_AddOutput(c, p.name, p.unit, p.type, nullptr, off(p.offset));
}

// Can be called repeatedly: free accepts NULL, and the pointer and both counts are cleared
// together so that no later reader sees a count without an array. The array comes from calloc and
// must therefore not be released with delete.
void freeHistory()
{
    std::free(drivMan.Hist.Range);
    drivMan.Hist.Range = nullptr;
    drivMan.Hist.n = drivMan.Hist.nAlloc = 0;
}

} // namespace

// Returns 0, or -1 when the history cannot be allocated. In that case the vehicle operator and the
// jump hook are not set up, although the records are already reset and the FMU proxy is
// registered.
int UserDriver_Init(void)
{
    DrivMan = tDrivMan{};
    UserDriver = tUserDriver{};
    /* no manoeuvre has started yet */
    DrivMan.ManNo = -2;
    Driver_Reset();
    if (SimCore.LogVerbose)
        Log("UserDriver_Init()\n");
    // Drops the descriptor and the instance pointer without deleting an instance, so none may
    // exist when this runs.
    drivMan.UserModel = {};
    registerUserDriverProxy();

    freeHistory();
    drivMan.Hist.Range = static_cast<tDrivManRange*>(std::calloc(HistInitialRanges, sizeof(tDrivManRange)));
    if (!drivMan.Hist.Range) {
        LogErrF(EC_Init, "DrivMan: Out of memory.");
        return -1;
    }
    // Set only after the allocation succeeded; after a failure freeHistory's zero still matches
    // the NULL array.
    drivMan.Hist.nAlloc = HistInitialRanges;

    VhclOperator_Init();
    // Gives run-time expressions their way to request a jump, by manoeuvre number or by text
    // target.
    RTExpr_SetManJumpHook(DrivMan_JumpToMan, DrivMan_Jump);
    return 0;
}

int UserDriver_DeclQuants(void)
{
    tDrivMan& d = DrivMan;
    // The vehicle class is read once here. A class chosen after this call neither adds nor removes
    // the rider and brake lever quantities.
    const bool mc = isMCycle();

    DDefInt(nullptr, "DM.ManNo", "", &d.ManNo, DVA_None);
    states(DDefUInt(nullptr, "DM.SteerBy", "", &d.SteerBy, DVA_None), 3, 0);

    DDefDouble4(nullptr, "DM.Steer.Ang", "rad", &d.Steer.Ang, DVA_DM);
    DDefDouble4(nullptr, "DM.Steer.AngVel", "rad/s", &d.Steer.AngVel, DVA_DM);
    DDefDouble4(nullptr, "DM.Steer.AngAcc", "rad/s^2", &d.Steer.AngAcc, DVA_DM);
    DDefDouble4(nullptr, "DM.Steer.Trq", "Nm", &d.Steer.Trq, DVA_DM);
    DDefDouble4(nullptr, "DM.Steer.SinusFreq", "Hz", &drivMan.Cmds.SinusFreq, DVA_None);
    if (mc) {
        DDefDouble4(nullptr, "DM.Rider.RollAng", "rad", &d.Rider.RollAng, DVA_DM);
        DDefDouble4(nullptr, "DM.Rider.RollVel", "rad/s", &d.Rider.RollVel, DVA_DM);
    }

    states(DDefInt(nullptr, "DM.OperatorActive", "", &d.OperatorActive, DVA_DM), 2);
    states(DDefUInt(nullptr, "DM.OperationState_trg", "", &d.OperationState_trg, DVA_DM), 5);
    states(DDefUInt(nullptr, "DM.Key", "", &d.Key, DVA_DM), 5);
    states(DDefInt(nullptr, "DM.SST", "", &d.SST, DVA_DM), 2);
    DDefInt(nullptr, "DM.SelectorCtrl", "", &d.SelectorCtrl, DVA_DM);
    char name[32];
    // Gives the names DM.UserSignal_0 to DM.UserSignal_4, each with the two states 0 and 1.
    for (int i = 0; i < 5; i++) {
        std::snprintf(name, sizeof(name), "DM.UserSignal_%d", i);
        states(DDefInt(nullptr, name, "", &d.UserSignal[i], DVA_DM), 2);
    }
    DDefInt(nullptr, "DM.Shifting", "", &d.Shifting, DVA_DM);
    DDefInt(nullptr, "DM.GearNo", "", &d.GearNo, DVA_DM);
    DDefInt(nullptr, "DM.GearNo.Trgt", "", &d.GearNo_Trgt, DVA_DM);
    DDefDouble4(nullptr, "DM.Gas", "", &d.Gas, DVA_DM);
    DDefDouble4(nullptr, "DM.Brake", "", &d.Brake, DVA_DM);
    if (mc)
        DDefDouble4(nullptr, "DM.BrakeLever", "", &d.BrakeLever, DVA_DM);
    DDefDouble4(nullptr, "DM.BrakePark", "", &d.BrakePark, DVA_DM);
    // A second name for the same field: a value written through DM.Handbrake also appears in
    // DM.BrakePark, and the other way round.
    DDefDouble4(nullptr, "DM.Handbrake", "", &d.BrakePark, DVA_DM);
    DDefDouble4(nullptr, "DM.Clutch", "", &d.Clutch, DVA_DM);

    DDefDouble4(nullptr, "DM.LaneOffset", "m", &d.LaneOffset, DVA_DM);
    DDefDouble4(nullptr, "DM.SpeedOffset", "m/s", &d.SpeedOffset, DVA_DM);
    DDefDouble4(nullptr, "DM.ManTime", "s", &d.ManTime, DVA_None);
    DDefDouble4(nullptr, "DM.ManDist", "m", &d.ManDist, DVA_None);
    DDefDouble4(nullptr, "DM.Lap.Time", "s", &drivMan.Lap.Time, DVA_None);
    DDefInt(nullptr, "DM.Lap.No", "", &drivMan.Lap.No, DVA_None);
    DDefDouble4(nullptr, "DM.TriggerPoint.Time", "s", &drivMan.Stop.TriggerPointTime, DVA_None);
    DDefDouble4(nullptr, "DM.TriggerPoint.Dist", "m", &drivMan.Stop.TriggerPointDist, DVA_None);
    DDefInt(nullptr, "DM.TriggerPoint.Id", "", &drivMan.Stop.TriggerPointId, DVA_None);

    DDefDouble4(nullptr, "DM.v.Trgt", "m/s", &drivMan.Trgt.v, DVA_IO_In);
    DDefDouble4(nullptr, "DM.v.Trgt_LimitLo", "m/s", &drivMan.Trgt.v_LimitLo, DVA_IO_In);
    DDefDouble4(nullptr, "DM.v.Trgt_LimitHi", "m/s", &drivMan.Trgt.v_LimitHi, DVA_IO_In);
    DDefDouble4(nullptr, "DM.vdelta.Trgt", "m/s", &drivMan.Trgt.vdelta, DVA_None);
    DDefDouble4(nullptr, "DM.ax.Trgt", "m/s^2", &drivMan.Trgt.ax, DVA_None);
    DDefDouble4(nullptr, "DM.StopTime", "s", &d.StopTime, DVA_None);
    DDefDouble4(nullptr, "DM.StopDist", "m", &d.StopDist, DVA_None);
    DDefDouble4(nullptr, "DM.SpeedLimit", "m/s", &d.SpeedLimit, DVA_None);

    states(DDefInt(nullptr, "DM.Lights.MainLight", "", &d.Lights.MainLight, DVA_DM), 4);
    states(DDefInt(nullptr, "DM.Lights.HighBeam", "", &d.Lights.HighBeam, DVA_DM), 3);
    states(DDefInt(nullptr, "DM.Lights.Indicator", "", &d.Lights.Indicator, DVA_DM), 3, -1);
    states(DDefInt(nullptr, "DM.Lights.FogFront", "", &d.Lights.FogFront, DVA_DM), 2);
    states(DDefInt(nullptr, "DM.Lights.FogRear", "", &d.Lights.FogRear, DVA_DM), 2);
    states(DDefInt(nullptr, "DM.Lights.Hazard", "", &d.Lights.Hazard, DVA_DM), 2);

    Driver_DeclQuants();
    Driver_PutVersionInfo();
    if (SimCore.LogVerbose)
        Log("UserDriver_DeclQuants()\n");

    // Only driver values handed to the user model are published here, under names ending in
    // _UDrvIn, plus its Active flag. The _out fields get no quantity in this function.
    tUserDriver& u = UserDriver;
    DDefDouble4(nullptr, "Driver.Brake_UDrvIn", "", &u.Brake, DVA_None);
    DDefDouble4(nullptr, "Driver.BrakeLever_UDrvIn", "", &u.BrakeLever, DVA_None);
    DDefDouble4(nullptr, "Driver.BrakePark_UDrvIn", "", &u.BrakePark, DVA_None);
    DDefDouble4(nullptr, "Driver.Clutch_UDrvIn", "", &u.Clutch, DVA_None);
    DDefDouble4(nullptr, "Driver.Gas_UDrvIn", "", &u.Gas, DVA_None);
    DDefInt(nullptr, "Driver.GearNo_UDrvIn", "", &u.GearNo, DVA_None);
    states(DDefInt(nullptr, "Driver.UDrv.Active", "", &u.Active, DVA_None), 1);
    return 0;
}

// The history is freed separately because it belongs to UserDriver_Init rather than to a test run.
// As freeHistory leaves an empty state, a later UserDriver_Init can allocate it anew.
void UserDriver_Cleanup(void)
{
    UserDriver_Delete();
    Driver_Cleanup();
    VhclOperator_Delete();
    freeHistory();
}

void DrivMan_SetKey(int on)
{
    // Both targets take the same code, 3 for on and 1 for off. Just one of them is written, so the
    // other keeps its previous value.
    const uint32_t v = on ? 3 : 1;
    if (DrivMan.OperatorActive)
        DrivMan.OperationState_trg = v;
    else
        DrivMan.Key = v;
}

// The first character is reserved: a space when the history is complete, an asterisk when it was
// cut. The result counts the NUL, so " 0-2,5,3" returns 9 and an empty history gives a single
// space and 2.
int DrivMan_Hist2Str(char* buf, int size)
{
    if (size < 2) {
        LogErrF(EC_Sim, "DrivMan_Hist2Str(): Buffer too small");
        return 0;
    }
    // There is room for one character and the NUL, too little for any run, so the text is marked
    // as cut even if the history is empty.
    if (size == 2) {
        buf[0] = '*';
        buf[1] = '\0';
        return 2;
    }
    buf[0] = ' ';
    int len = 1;
    for (int i = 0; i < drivMan.Hist.n; i++) {
        const tDrivManRange& r = drivMan.Hist.Range[i];
        char piece[32];
        const char* sep = i > 0 ? "," : "";
        // A run of one manoeuvre prints as a single number. Even two 11-character numbers with
        // comma and dash make 24 characters, so piece is never truncated and n is its true length.
        const int n = r.First == r.Last ? std::snprintf(piece, sizeof(piece), "%s%d", sep, r.First)
                                        : std::snprintf(piece, sizeof(piece), "%s%d-%d", sep, r.First, r.Last);
        /* a piece must not reach the last byte, which the NUL needs */
        if (len + n >= size) {
            // With size 8, " 0-2,5" has length 6 and ",3" would reach 8, so the result is
            // "*0-2,5". Stopping here keeps the oldest runs without a gap; continuing could let a
            // shorter later run slip in after a skipped one.
            buf[0] = '*';
            break;
        }
        std::memcpy(buf + len, piece, static_cast<size_t>(n));
        len += n;
    }
    buf[len] = '\0';
    return len + 1;
}

// Sets the lap values to -1, including the published DM.Lap.Time and DM.Lap.No. DriveLaps is left
// alone, since it is a setting and not a measured value.
void DrivMan_ResetLap(void)
{
    auto& l = drivMan.Lap;
    l.No = -1;
    l.RouteLen = l.RouteLoopStart = l.LapLen = l.sFrontPrev = -1;
    l.Time = l.StartTime = l.Dist = l.StartDist = -1;
}

// When the text is cut, the result is the length it would have had: "hello" into 4 bytes stores
// "hel" and returns 5. Do not use it as an offset into buf without comparing it with size. A
// missing or empty buffer gives 0.
int DrivMan_SPrintf(char* buf, int size, const char* fmt, ...)
{
    if (!buf || size <= 0)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, static_cast<size_t>(size), fmt, ap);
    va_end(ap);
    return n;
}

// Returns the number of stored conversions, or the negative EOF when the input ends before the
// first one.
int DrivMan_SScanf(const char* str, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsscanf(str, fmt, ap);
    va_end(ap);
    return n;
}

/* ---------------- FMU adapters of the class UserDriver ---------------- */

void* UserDriver_FMU_New(tInfo* inf, void*, const char*)
{
    const char* clsName = ModelClass_Name(ModelClass_UserDriver);
    const char* variant = FileIdent_CheckVariant(inf, clsName, -1, -1, nullptr);
    // No message is written here when the variant check fails; the caller just gets NULL.
    if (!variant)
        return nullptr;
    const std::string name = variant;   /* the check's buffer is reused */
    tFMU_Descr* entry = FMU_Find(ModelClass_UserDriver, name.c_str());
    // The variant passed the check but has no entry in the FMU list, hence the wording as an
    // internal error.
    if (!entry) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", clsName, name.c_str());
        return nullptr;
    }
    // The FMU is created with the simulation's step size. The instance is released through
    // UserDriver_FMU_Delete.
    return FMU_New(entry, nullptr, clsName, inf, SimCore.DeltaT);
}

int UserDriver_FMU_Calc(void* inst, double dt)
{
    // The port offsets registered at program start count from this address. Any non-zero result of
    // the FMU's step becomes -1.
    return FMU_Calc(static_cast<tFMU_Inst*>(inst), dt, &UserDriver) != 0 ? -1 : 0;
}

void UserDriver_FMU_Delete(void* inst)
{
    FMU_Delete(static_cast<tFMU_Inst*>(inst));
}
