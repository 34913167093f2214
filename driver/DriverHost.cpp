/*
 * The program's side of the driver library: one full and two lite instances per test run, the
 * driver quantities "Driver.*" and the learned results; see Driver.h.
 *
 * Life of a run: Driver_New (start thread) builds the instance in 16 steps and leaves both its
 * parts passive; the manoeuvre step activates them and calls Driver_Calc every cycle (main
 * thread); Driver_Delete (end thread) finishes the instance, writes the results file through a
 * ".tmp" file renamed over the old one, and clears the record. A failed New leaves whatever it
 * created in the record for Delete.
 */
#include "driver/Driver.h"

#include "comm/Yux.h"
#include "base/KSThread.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "core/VhclHelpers.h"
#include "driver/DriverParam.h"
#include "driver/driverInt.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCourse.h"
#include "driver/lib/ZORDrvInit.h"
#include "driver/lib/ZORDrvLog.h"
#include "records/DrivManRecord.h"
#include "records/EnvRecord.h"
#include "numerics/LinMap.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// The one record that the whole host works on. It owns the full instance, the two lite instances,
// the gas maps, the road handle and the results, and the quantities are declared with the
// addresses of its fields. So it is always overwritten in place, and whoever clears a pointer in
// it must have released the object first.
tDriver driver{};

namespace {

// Values of a manoeuvre's LongKind. Driver_Calc takes the longitudinal outputs for 1, 3 and 4;
// kLongVelExt has no case of its own in reconUpdate and gets the default commands there.
enum { kLongDriver = 1, kLongVelExt = 2, kLongStop = 3, kLongBackward = 4 };
enum { kGBManual = 1 };

constexpr double kMinEngSpeed = 83.775804;   /* rad/s, 800 rpm */
// Size of the stack arrays in Driver_GasMapsNew; table rows beyond it are ignored.
constexpr int kGasRowsMax = 21;

/* The value-set quantities: the instance's deviations, and the private block they point at
 * while no instance exists. */
struct tValSetQuant {
    // Number of the value set as ZORDrv_GetValsAdr takes it; a negative number ends the table.
    int32_t Set;
    const char* Name;
    const char* Unit;
};
// Entry i belongs to dummy.ValSets[i] and to slot i of the address arrays in bindQuants and
// unbindQuants. All of these have two places, so a further entry here needs them enlarged as well.
constexpr tValSetQuant kValSets[] = {{1, "Driver.Lat.dy", "m"}, {2, "Driver.Long.dv", "m/s"}, {-1, nullptr, nullptr}};

// Keeps the quantities readable and writable while no instance exists. The three flag quantities
// share the one Flag, so a value written through one of them shows in the other two.
struct {
    double  ValSets[2];
    int32_t Flag;
} dummy;

bool isMoto()
{
    return SimCore.VhclClass == VhclClass_MCycle;
}

/* The value-set quantities and the three flag quantities at the given addresses. */
void declInstQuants(double* const* valSets, int32_t* wait, int32_t* longPassive, int32_t* latPassive)
{
    for (int i = 0; kValSets[i].Set >= 0; ++i)
        DDefDouble4(nullptr, kValSets[i].Name, kValSets[i].Unit, valSets[i], DVA_DM);
    DDefStates(DDefInt(nullptr, "Driver.WaitFlag", "", wait, DVA_DM), 2, 0);
    DDefStates(DDefInt(nullptr, "Driver.Long.passive", "", longPassive, DVA_DM), 2, 0);
    DDefStates(DDefInt(nullptr, "Driver.Lat.passive", "", latPassive, DVA_DM), 2, 0);
}

// Declares the same names again, at the private block. This has to happen before the instance is
// freed, since the dictionary would otherwise keep addresses inside released memory.
void unbindQuants()
{
    double* sets[] = {&dummy.ValSets[0], &dummy.ValSets[1]};
    declInstQuants(sets, &dummy.Flag, &dummy.Flag, &dummy.Flag);
    driver.QuantsDefined = 1;
}

// Points the quantities into the instance, so that reading or writing them acts on the library's
// own values without a copy per cycle. A value set the instance does not offer stays at its
// private place.
void bindQuants(tZORDrvInst* inst)
{
    double* sets[2];
    for (int i = 0; kValSets[i].Set >= 0; ++i) {
        sets[i] = ZORDrv_GetValsAdr(inst, kValSets[i].Set);
        if (sets[i] == nullptr)
            sets[i] = &dummy.ValSets[i];
    }
    declInstQuants(sets, &inst->Dr.WaitFlag, &inst->Dr.LongPassive, &inst->Dr.LatPassive);
    driver.QuantsDefined = 1;
}

/* Step 1 of New, and the end of Delete. */
void clearRunState()
{
    // This only resets values and drops pointers; nothing is released here. Driver_Delete
    // therefore calls it last, and Driver_New relies on the previous run having been deleted.
    // StepDivisor 1 means undivided steps, for which Driver_Calc keeps the phase at 0.
    tDriver& d = driver;
    d.StepDivisor = 1;
    d.Ready = 0;
    d.TimeOffset = 0;
    d.SteerBy = 0;
    d.Debug = 0;
    d.GasMap = d.GasMapInv = nullptr;
    d.LatOutput = d.LongActive = d.DrivMaxSpeed = d.CycleCount = 0;
    d.Inst = nullptr;
    d.RoadEval = nullptr;
    d.LiteLong = d.LiteLat = nullptr;
    d.ReCon = {};
    d.DriveCharIChange = 0;
    d.DriveCharCF_GGExp = d.DriveCharCF_axy = 0;
    d.ResultCount = d.AdaptPhase = d.Learning = d.LearnMaxSpeed = 0;
    d.FullOutput = 0;
    if (isMoto())
        d.RiderQ = d.RiderQp = 0;
}

void deleteGasMaps()
{
    LinMap_Delete(driver.GasMap);
    LinMap_Delete(driver.GasMapInv);
    driver.GasMap = driver.GasMapInv = nullptr;
}

// The two lite instances have different end functions, so the pointers must not be mixed up.
// Either may be null when Driver_New failed early, and both are null afterwards, which makes a
// second call do nothing.
void endLites()
{
    if (driver.LiteLong != nullptr)
        ZORDrv_EndLod(driver.LiteLong);
    if (driver.LiteLat != nullptr)
        ZORDrv_EndLad(driver.LiteLat);
    driver.LiteLong = driver.LiteLat = nullptr;
}

/* A relative name without "..": the folder it names need not exist yet. */
bool staysBelow(const char* name)
{
    if (name == nullptr || *name == '\0' || name[0] == '/' || name[0] == '\\' || EnvUtils_IsAbsPath(name))
        return false;
    // On Windows "C:name" is no absolute path, yet it leaves the folder for the current directory
    // of that drive.
    if (std::isalpha((unsigned char)name[0]) && name[1] == ':')
        return false;
    // Walks the name part by part, split at both kinds of slash, and refuses only a part that is
    // exactly "..". "sub/../x" fails at its second part, while "a..b/x" passes because its first
    // part has four characters.
    for (const char* p = name; *p;) {
        const size_t n = std::strcspn(p, "/\\");
        if (n == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p += n;
        if (*p)
            ++p;
    }
    return true;
}

/* The results file below the output folder; a name that leaves it is refused, since the file
 * is removed and replaced at the end of the run. */
} // namespace

// The old name is released and set to null first, so after a refused name Driver_Delete finds none
// and writes no file. The record owns the strdup'ed copy. A return of -1 ends Driver_New in step
// 4, before the instance exists.
int Driver_ResultFNameNew(tInfo* testRun)
{
    std::free(driver.ResultFName);
    driver.ResultFName = nullptr;
    const char* key = "Driver.Learn.ResultFName";
    const char* name = iGetStringDef(testRun, key, "DLR.info");
    const std::string base = EnvUtils_PathJoin(4, SimCore.Dir.Project, SimCore.Dir.SimOutput, SimCore.Dir.Output, "Driver");
    if (!staysBelow(name)) {
        LogErrF(EC_Init, "Driver: '%s' = '%s' must name a file below '%s'", key, name ? name : "", base.c_str());
        return -1;
    }
    driver.ResultFName = strdup(EnvUtils_PathJoin(2, base.c_str(), name));
    return driver.ResultFName ? 0 : -1;
}

/* Step 15: the gas transfer characteristic of the vehicle data set. */
int Driver_GasMapsNew(tInfo* vhcl, int errors0)
{
    const char* key = "Driver.GasTransfer";
    int rows = 0;
    // The table is optional. Without it both maps stay null and the gas passes unchanged in both
    // directions; with it, GasMap turns the driver's gas into the vehicle's in
    // Driver_TakeLongOutputs and GasMapInv turns the pedal back in Driver_HandOver.
    double* t = vhcl ? iGetTableDef(vhcl, key, nullptr, 2, &rows) : nullptr;
    if (t == nullptr)
        return 0;
    // Common exit for the failures below. A null fmt means the caller has logged its own message;
    // the general one follows only if the error count has not moved since errors0. A map already
    // stored in the record is left for Driver_Delete.
    auto failed = [&](const char* fmt) {
        if (fmt != nullptr)
            LogErrF(EC_Init, fmt, key);
        if (Log_nError == errors0)
            LogErrF(EC_Init, "ZORDriver: Initialization failed");
        std::free(t);
        return -1;
    };
    if (rows < 2) {
        LogErrF(EC_Init, "Too few points (%d < %d) for '%s'", rows, 2, key);
        return failed(nullptr);
    }
    // The table lies column after column, so the second column starts at t[rows] even when fewer
    // rows are used: with 25 rows the loop reads t[0..20] and t[25..45]. Values above 1 are cut to
    // full gas.
    const int n = std::min(rows, kGasRowsMax);
    double x[kGasRowsMax];
    float y[kGasRowsMax];
    for (int r = 0; r < n; ++r) {
        x[r] = t[r];
        y[r] = (float)std::min(t[rows + r], 1.0);
    }
    LinMap* raw = LinMap_NewDbl(x, y, n, 0);
    if (raw == nullptr)
        return failed("Can't driver gas transfer characteristic ('%s')");
    // The curve is sampled again at 19 equally spaced points, which sit at index 1 to 19 and leave
    // room for one more at each end. For a table from 0 to 1 the step is 1/18, about 0.056.
    constexpr int nRes = 19;
    const double x0 = x[0], x1 = x[n - 1], dx = (x1 - x0) / (nRes - 1);
    double gx[nRes + 2];
    float gy[nRes + 2];
    for (int i = 0; i < nRes; ++i) {
        gx[i + 1] = x0 + i * dx;
        gy[i + 1] = (float)LinMap_Eval(raw, gx[i + 1]);
    }
    LinMap_Delete(raw);
    // One extra point a step beyond each end, only 1e-5 lower or higher, keeps the map almost
    // level outside the table while its values still rise strictly, as the inverse needs.
    gx[0] = x0 - dx;
    gy[0] = gy[1] - 1e-5f;
    gx[nRes + 1] = x1 + dx;
    gy[nRes + 1] = gy[nRes] + 1e-5f;
    driver.GasMap = LinMap_NewDbl(gx, gy, nRes + 2, 0);
    if (driver.GasMap == nullptr)
        return failed("Can't driver gas transfer characteristic ('%s')");
    double ix[nRes + 2];
    float iy[nRes + 2];
    // The inverse swaps the columns, so the gas values become the abscissa and must rise strictly.
    // A table that reaches 1 at 0.9 and stays there gives equal values at the last two samples,
    // 17/18 and 1; then no inverse is built and the driver's start fails.
    bool rising = true;
    for (int i = 0; i < nRes + 2; ++i) {
        ix[i] = gy[i];
        iy[i] = (float)gx[i];
        if (i > 0 && !(ix[i] > ix[i - 1]))
            rising = false;
    }
    driver.GasMapInv = rising ? LinMap_NewDbl(ix, iy, nRes + 2, 0) : nullptr;
    if (driver.GasMapInv == nullptr)
        return failed("Can't init inverse of driver gas transfer characteristic ('%s')");
    std::free(t);
    return 0;
}

// Without simulation parameters the default applies. A limit of zero or less is logged as an error
// and replaced by the default, so the library is not handed a non-positive limit from the
// parameter.
int32_t Driver_MemSizeLimit(tInfo* simParam)
{
    long memLimit = simParam ? iGetLongDef(simParam, "Driver.MemSizeLimit", 50000000) : 50000000;
    if (memLimit <= 0) {
        LogErrF(EC_Init, "Driver MemSizeLimit (%ld) must be > 0", memLimit);
        memLimit = 50000000;
    }
    return (int32_t)memLimit;
}

namespace {

void logHostBlock(const tZORDrvInst* inst, const char* when)
{
    // Factors from rad to degrees and from rad/s to rpm: the lowest start speed of 83.775804 rad/s
    // is printed as 800 rpm.
    constexpr double deg = 57.29577951, rpm = 9.549296586;
    const tZORDrvDr& D = inst->Dr;
    Log("*** Driver %s\n", when);
    Log("t          : %12.4f s\n", D.Time);
    Log("pos        : %12.4f  %12.4f m\n", D.x, D.y);
    Log("vel        : %12.4f  %12.4f  %12.4f m/s\n", D.vx, D.vy, D.vz);
    Log("acc        : %12.4f  %12.4f m/s^2\n", D.ax, D.ay);
    Log("Yaw        : %12.4f  %12.4f  %12.4f deg\n", D.Yaw * deg, D.YawRate * deg, D.YawAcc * deg);
    Log("Roll       : %12.4f  %12.4f  %12.4f deg\n", D.Roll * deg, D.RollVel * deg, D.RollAcc * deg);
    Log("Steer      : %12.4f  %12.4f  %12.4f deg\n", D.StWhlAng * deg, D.StWhlAngVel * deg, D.StWhlAngAcc * deg);
    Log("SteerTrq   : %12.4f Nm\n", D.StWhlTrq);
    Log("Engine.rotv: %12.4f rpm\n", D.nEngine * rpm);
    Log("GearNo     : %12.4f\n", D.GearNo);
    Log("Slip       : %12.4f  %12.4f  %12.4f  %12.4f\n", D.Slip[0], D.Slip[1], D.Slip[2], D.Slip[3]);
    Log("Alpha      : %12.4f  %12.4f  %12.4f  %12.4f deg\n", D.SideSlip[0] * deg, D.SideSlip[1] * deg,
        D.SideSlip[2] * deg, D.SideSlip[3] * deg);
    Log("FzC        : %12.4f  %12.4f  %12.4f  %12.4f N\n", D.Fz[0], D.Fz[1], D.Fz[2], D.Fz[3]);
    Log("yOffset    : %12.4f\n", D.LatOffset);
    Log("Drvlite    : %d %d\n", D.LiteFlag, D.FreshSetUp);
    Log("MultiStepP : %d %s\n", D.StepPart, D.AccStep ? "accepted" : "");
    Log("Misc       : %s %s %s %s\n", D.LongRequest ? "LongDynActive" : "", D.WaitFlag ? "wait" : "",
        D.LongPassive ? "passive_long" : "", D.LatPassive ? "passive_lat" : "");
    Log("\n");
}

/* Step 10: the start state of the host block. */
void presetHostBlock(tZORDrvInst* inst)
{
    tZORDrvDr& D = inst->Dr;
    const tDrivManInit& I = DrivMan.Init;
    D.x = I.StartPos[0];
    D.y = I.StartPos[1];
    // The start speed is split along the start direction, so StartDir is taken as a unit vector;
    // another length would scale the speed.
    D.vx = I.Velocity * I.StartDir[0];
    D.vy = I.Velocity * I.StartDir[1];
    D.Yaw = std::atan2(D.vy, D.vx);
    D.SteerAngAct = 0;
    D.GearNo = 0;
    D.Selector = 0;
    // A vehicle that starts with its engine at rest still gives the driver 800 rpm to begin with;
    // a higher start speed is kept.
    D.nEngine = std::max(Vehicle.EngRotvStart, kMinEngSpeed);
    D.StWhlAng = I.SteerAng;
    // The slots of PedalFb are 0 gas, 1 brake, 2 brake lever, 3 clutch and 4 parking brake, the
    // same as in Driver_HandOver. The lever is set for motorcycles only.
    D.PedalFb[0] = 0;
    D.PedalFb[1] = DrivMan.Brake;
    D.PedalFb[4] = DrivMan.BrakePark;
    if (isMoto())
        D.PedalFb[2] = DrivMan.BrakeLever;
    D.PedalFb[3] = I.Clutch;
}

/* "ZORDriver: Initialization failed" unless the failing step logged its own error. */
int initFailed(int errors0)
{
    if (Log_nError == errors0)
        LogErrF(EC_Init, "ZORDriver: Initialization failed");
    return -1;
}

int selectRoute(tRoadEvalHandle* h)
{
    const char* owner = "ZORDriver";
    // A negative return is a failure. A positive one is a success in which the route stands in for
    // a path, so it is logged and the start goes on.
    const int rv = RoadRouteSelect(h, Env.Route.ObjId, 1);
    if (rv < 0) {
        LogErrF(EC_Init, "%s: failed to select route %d", owner, Env.Route.ObjId);
        return -1;
    }
    if (rv > 0)
        Log("%s: path not specified, route is used instead\n", owner);
    return 0;
}

} // namespace

/* ---------------- The record's operations ---------------- */

const tDrivManList* driverManList = nullptr;
const tDrivManUse*  driverManUse = nullptr;

// Keeps the two pointers and copies nothing, so both objects must live as long as the driver may
// use them. Register them before Driver_New, which warns when either is missing.
void Driver_SetManeuverList(const tDrivManList* list, const tDrivManUse* use)
{
    driverManList = list;
    driverManUse = use;
}

// Returns the record to its initial state. The assignment drops the instance, lite and road
// pointers without releasing them, so Driver_Delete must have run before if a run was built.
void Driver_Reset(void)
{
    std::free(driver.ResultFName);
    InfoDestroy(driver.Results);
    deleteGasMaps();
    driver = tDriver{};
    /* the front end asks the driver's identity and state through the core */
    SimCoreYuxHooks.DriverState = Driver_GetStatusBits;
    SimCoreYuxHooks.DriverIdentInfo = Driver_GetIdentInfo;
    SimCoreYuxHooks.DriverAdaptPhase = Driver_GetAdaptPhase;
}

// Declares the record's own fields, so a value written by the host is visible at once and a value
// written to a quantity is what the next cycle reads. The vehicle class must be known by now,
// because the rider quantities exist for motorcycles only.
int Driver_DeclQuants(void)
{
    tDriver& d = driver;
    auto dbl = [](const char* name, const char* unit, double* v, int place = DVA_DM) {
        DDefDouble4(nullptr, name, unit, v, place);
    };
    auto in = [](const char* name, int32_t* v, int place = DVA_DM) { return DDefInt(nullptr, name, "", v, place); };
    dbl("Driver.Steer.Ang", "rad", &d.SteerAng);
    dbl("Driver.Steer.AngVel", "rad/s", &d.SteerAngVel);
    dbl("Driver.Steer.AngAcc", "rad/s^2", &d.SteerAngAcc);
    dbl("Driver.Steer.Trq", "Nm", &d.SteerTrq);
    dbl("Driver.Gas", "", &d.Gas);
    dbl("Driver.Clutch", "", &d.Clutch);
    dbl("Driver.Brake", "", &d.Brake);
    dbl("Driver.BrakeLever", "", &d.BrakeLever);
    dbl("Driver.BrakePark", "", &d.BrakePark);
    in("Driver.SelectorCtrl", &d.SelectorCtrl);
    in("Driver.GearNo", &d.GearNo);
    in("Driver.GearNoTrgt", &d.GearNoTrgt);
    DDefStates(in("Driver.Shifting", &d.Shifting), 2, 0);
    in("Driver.SetGearNo", &d.SetGearNo);
    in("Driver.Adapt.Phase", &d.AdaptPhase, DVA_None);
    DDefUInt(nullptr, "Driver.ReCon.DriveMode", "", &d.ReCon.DriveMode, DVA_DM);
    dbl("Driver.ReCon.Speed", "km/h", &d.ReCon.Speed);
    dbl("Driver.ReCon.Accel", "m/s^2", &d.ReCon.Accel);
    dbl("Driver.ReCon.Decel", "m/s^2", &d.ReCon.Decel);
    dbl("Driver.ReCon.StopDist", "m", &d.ReCon.StopDist);
    dbl("Driver.ReCon.StopTime", "s", &d.ReCon.StopTime);
    in("Driver.ReCon.StopTask", &d.ReCon.StopTask);
    in("Driver.ReCon.Task", &d.ReCon.Task, DVA_None);
    in("Driver.ReCon.Task_lat", &d.ReCon.Task_lat, DVA_None);
    in("Driver.ReCon.JunDir", &d.ReCon.JunDir);
    dbl("Driver.ReCon.ADAS_LD_Coef", "", &d.ReCon.ADAS_LD_Coef);
    dbl("Driver.ReCon.ADAS_LD_T", "", &d.ReCon.ADAS_LD_T);
    in("Driver.ReCon.DriveChar.iChange", &d.DriveCharIChange);
    dbl("Driver.ReCon.DriveChar.CF_GGExp", "", &d.DriveCharCF_GGExp);
    dbl("Driver.ReCon.DriveChar.CF_axy", "", &d.DriveCharCF_axy);
    in("Driver.ReCon.AddDrivOrder_active", &d.ReCon.AddDrivOrder_active);
    if (isMoto()) {
        dbl("Driver.Rider.q", "rad", &d.RiderQ);
        dbl("Driver.Rider.qp", "rad/s", &d.RiderQp);
    }
    // The quantities that belong to the instance exist from here on too, at the private block;
    // Driver_New later moves them to the real addresses.
    unbindQuants();

    DDefStates(in("Driver.ReCon.Trf_Consider", &d.Trf.Consider), 2, 0);
    DDefStates(in("Driver.ReCon.Trf_Overtake", &d.Trf.Overtake), 2, 0);
    struct {
        const char* Name;
        decltype(d.Trf.FOL)* T;
    } targets[] = {{"FOL", &d.Trf.FOL}, {"ONC", &d.Trf.ONC}};
    // One buffer serves all the names below in turn, which relies on the dictionary keeping its
    // own copy of each name.
    char name[64];
    for (auto& tg : targets) {
        std::snprintf(name, sizeof name, "Driver.ReCon.Trf_%s.Targ_Dtct", tg.Name);
        DDefStates(in(name, &tg.T->Targ_Dtct, DVA_None), 2, 0);
        std::snprintf(name, sizeof name, "Driver.ReCon.Trf_%s.ObjId", tg.Name);
        in(name, &tg.T->ObjId, DVA_None);
        std::snprintf(name, sizeof name, "Driver.ReCon.Trf_%s.State", tg.Name);
        in(name, &tg.T->State, DVA_None);
        std::snprintf(name, sizeof name, "Driver.ReCon.Trf_%s.dDist", tg.Name);
        dbl(name, "m", &tg.T->dDist, DVA_None);
        std::snprintf(name, sizeof name, "Driver.ReCon.Trf_%s.dSpeed", tg.Name);
        dbl(name, "m/s", &tg.T->dSpeed, DVA_None);
    }
    return 0;
}

void Driver_PutVersionInfo(void)
{
    /* The core keeps no application information object yet: the library's identity goes to
     * the log once, where the front end's log view shows it. */
    if (SimCore.LogVerbose)
        Log("Driver.Version = %s, Driver.LearnPhaseId = %d, Driver.ErrorId = %d\n", ZORDrv_LibVersion,
            (int)ZORDrv_EnumID_LearnPhase, (int)ZORDrv_EnumID_Ex);
}

// Each step builds on the earlier ones: the results container and the log hook come before the
// instance, the road handle before the library reads the road, and the parameters before the lite
// instances are filled from them. A return of -1 leaves a partly filled record, and Driver_Delete
// copes with that because it tests what it finds.
int Driver_New(tInfo* testRun)
{
    tDriver& d = driver;
    /* 1, 2 */
    clearRunState();
    if (driverManList == nullptr || driverManUse == nullptr)
        LogWarnF(EC_Init, "Driver: no manoeuvre list registered (Driver_SetManeuverList): the "
                          "lite instances see no previous manoeuvre and the driver steers by angle");
    d.Trf.Consider = iGetIntDef(testRun, "Driver.ConsiderTraffic", 0);
    d.Trf.Overtake = iGetIntDef(testRun, "Driver.Traffic.Overtake", 0);
    // The test run's setting wins over the one in the simulation parameters, and without either
    // the value is 1.
    const int setInd = SimCore.SimParam ? iGetIntDef(SimCore.SimParam, "Driver.Traffic.Overtake.SetIndicator", 1) : 1;
    d.Trf.SetIndicator = iGetIntDef(testRun, "Driver.Traffic.Overtake.SetIndicator", setInd);
    if (d.Trf.Consider)
        Driver_ObjByLane_New(testRun);

    /* 3 */
    d.Debug = (int8_t)iGetIntDef(testRun, "Driver.Debug", 0);
    d.ReCon.DriveMode = 1;
    d.ReCon.Speed = 0;
    // The outputs start from the manoeuvre control's values, so the quantities show the start
    // pedals and gears before the first cycle has run.
    d.Gas = DrivMan.Gas;
    d.Brake = DrivMan.Brake;
    d.BrakeLever = DrivMan.BrakeLever;
    d.BrakePark = DrivMan.BrakePark;
    d.GearNo = d.GearNoTrgt = DrivMan.Init.GearNo;
    d.SelectorCtrl = DrivMan.Init.SelectorCtrl;
    d.Clutch = DrivMan.Init.Clutch;
    d.Shifting = 0;
    d.SetGearNo = -99;
    d.ReCon.Accel = d.ReCon.Decel = 2.0;

    /* 4 */
    d.FullOutput = (uint8_t)iGetIntDef(testRun, "Driver.Learn.FullOutput", 1);
    // A fresh container for each run: the result numbering restarts at 0 with ResultCount, and
    // entries of the last run must not be mixed in.
    InfoDestroy(d.Results);
    d.Results = InfoCreate();
    if (Driver_ResultFNameNew(testRun) < 0)
        return -1;

    /* 5, 6 */
    ZORDrv_LogInitHook(Driver_LogCallback);
    if (d.Debug)
        ZORDrv_LogBannerOn();
    else
        ZORDrv_LogBannerOff();
    // The hook is set before this call, so messages logged while the instance is being created
    // already reach the program's log.
    d.Inst = ZORDrv_New();
    if (d.Inst == nullptr)
        return -1;
    tZORDrvInst* inst = d.Inst;

    /* 7 */
    if (Env.Road != nullptr) {
        // Driver_RoadRouteEvalST and Driver_RoadGetWidth work on this handle, so it must exist and
        // have its route selected before the library asks for the road in step 9. Without a road
        // it stays null.
        d.RoadEval = RoadNewEvalHandle(Env.Road, 1, 376, "ZORDriver");
        if (d.RoadEval == nullptr) {
            LogErrF(EC_Init, "%s: failed to get road handle", "ZORDriver");
            LogErrF(EC_Init, "ZORDriver: Initialization failed");
            return -1;
        }
        if (selectRoute(d.RoadEval) < 0) {
            LogErrF(EC_Init, "ZORDriver: Initialization failed");
            return -1;
        }
    }

    /* 8 */
    tZORDrvIOFuncs io{};
    // The table through which the library calls back into the program. It starts zeroed, so an
    // entry not set here is null.
    io.MemSizeLimit = Driver_MemSizeLimit(SimCore.SimParam);
    io.InputFileRead = Driver_ParamCallback;
    io.ParamStore = Driver_ResultCallback;
    io.ModelCheck = Driver_ModelCheckCourse;
    io.Road = Env.Road;
    io.RouteEvalST = Driver_RoadRouteEvalST;
    io.RoadEnv = Driver_RoadEnv;
    io.RouteLength = Driver_RoadGetLength;
    io.RouteLoop = Driver_RoadGetLoop;
    io.RouteWidth = Driver_RoadGetWidth;
    io.ObjByLaneEval = Driver_ObjByLane_Eval;
    io.DrivingSide = Driver_RoadIsLeftHand;
    io.ThreadKind[0] = (int32_t)KSTh_GetAttr(KSTh_Driver, 1);
    io.ThreadKind[1] = (int32_t)KSTh_GetAttr(KSTh_Driver, 2);
    io.MultiThread = iGetIntDef(testRun, "Driver.MultiThread", 0);
    if (ZORDrv_IOInit(inst, &io) != 0)
        return -1;

    /* 9 */
    const int errors0 = Log_nError;
    // Codes from 300 up are errors, the same limit as in Driver_LogCallback; a lower code, such as
    // a warning in the 200s, lets the start go on. The road is fetched only once the parameters
    // have been read.
    if (ZORDrv_ParamRead(inst, "TestRun") >= 300 || ZORDrv_RoadGet(inst) >= 300)
        return initFailed(errors0);

    /* 10 to 12 */
    presetHostBlock(inst);
    if (SimCore.LogVerbose)
        logHostBlock(inst, "before driver initialization");
    // Besides the return value, the error count decides here. Driver_ModelCheckCourse returns
    // nothing, so a failed model check can stop the start only through an error logged since step
    // 9.
    const int rv = ZORDrv_Init_KS(inst, DrivMan.Init.StartS);
    if (rv != 0 || Log_nError != errors0)
        return initFailed(errors0);

    /* 13: a call runs the lateral half with MultiStep 1 always, with 2 in phase 0 only; the
     * accepted step is phase 0 (Driver_HandOver), so no call repeats a step unless whole steps
     * are divided */
    inst->Dr.AccStep = 1;
    inst->HostStepsAccepted = inst->MultiStep != 1 || d.StepDivisor <= 1;
    d.Ready = 1;
    d.ManFlag = 0;
    // The parameters are copied into the record here; the lite instances and the switches of step
    // 14 are set from this copy.
    ZORDrv_ParamGet(inst, &d.Param, 1, 1);
    Driver_LiteParamFill(&d.Lite[0]);
    Driver_LiteParamFill(&d.Lite[1]);
    d.LiteLong = ZORDrv_liteNew(nullptr, d.Param.VehicleClass);
    d.LiteLat = ZORDrv_liteNew(nullptr, d.Param.VehicleClass);
    if (d.LiteLong == nullptr || d.LiteLat == nullptr)
        return initFailed(errors0);
    // Each lite instance drives one direction only: LiteLong has its lateral part passive and
    // LiteLat its longitudinal part.
    d.LiteLong->Dr.LongPassive = 0;
    d.LiteLong->Dr.LatPassive = 1;
    d.LiteLat->Dr.LongPassive = 1;
    d.LiteLat->Dr.LatPassive = 0;
    d.LiteLong->Dr.AccStep = d.LiteLat->Dr.AccStep = 1;

    /* 14 */
    d.LatOutput = d.Param.Lat.Disabled == 0;
    d.LongActive = d.Param.Long.Active != 0;
    d.DrivMaxSpeed = d.Param.Long.DrivMaxSpeed != 0;
    // SteerByTorque 1 and 2 both give 2; every other value gives 1.
    d.SteerBy = d.Param.Lat.SteerByTorque == 1 || d.Param.Lat.SteerByTorque == 2 ? 2 : 1;

    /* 15 */
    if (Driver_GasMapsNew(SimCore.VehicleInf, errors0) < 0)
        return -1;

    /* 16 */
    Driver_SetPassive();
    // Bound last, so after a failure in an earlier step the quantities still point at the private
    // block and not into a half-built instance.
    bindQuants(inst);
    return 0;
}

// One cycle: hand the vehicle state and commands to the instance, evaluate it, then take over the
// outputs the manoeuvre wants. Without a ready instance it does nothing and returns 0; -1 reports
// a library error.
int Driver_Calc(tDrivManManeuver* man)
{
    tDriver& d = driver;
    tZORDrvInst* inst = d.Inst;
    if (inst == nullptr || !d.Ready)
        return 0;
    // The count before the increment gives the phase: with a divisor of 2 the calls run 0, 1, 0,
    // 1. After the increment the first call has count 1, which marks it as the first cycle.
    const int old = d.CycleCount++;
    const int phase = d.StepDivisor > 1 ? old % d.StepDivisor : 0;
    Driver_HandOver(inst, man, phase, d.CycleCount <= 1);

    /* 328 is the learning run's successful end, not a library error: the run goes on with the
     * stopped driver instead of being aborted */
    const int ev = ZORDrv_Eval(inst);
    const int rv = ev > 299 && ev != 328 ? -1 : 0;

    // Steering is taken over only if the lateral driver is enabled and the instance does not run
    // as a lite one.
    if (d.LatOutput && inst->Dr.LiteFlag == 0)
        Driver_TakeSteerOutputs(inst);
    // For the other kinds of manoeuvre the pedals and gears keep the values Driver_HandOver has
    // just copied from the manoeuvre control.
    if (man != nullptr && (man->LongKind == kLongDriver || man->LongKind == kLongStop || man->LongKind == kLongBackward))
        Driver_TakeLongOutputs(inst, man);

    // The front end is told about a learning phase only when it changes. A return to 0 is not
    // reported, and AdaptPhase then keeps the last phase.
    const int ph = inst->Dr.LearnPhase;
    if (ph > 0 && ph != d.AdaptPhase) {
        d.AdaptPhase = ph;
        SimCore_YuxSend_DriverPhase(Driver_PhaseName(ph));
    }
    return rv;
}

void Driver_Delete(void)
{
    tDriver& d = driver;
    // First of all the quantities leave the instance, because ZORDrv_Finish below frees the memory
    // they point into. The output set pointers are dropped for the same reason.
    if (d.QuantsDefined)
        unbindQuants();
    d.OutSet6 = d.OutSet7 = d.OutSet9 = d.OutSet8 = nullptr;
    RoadDeleteEvalHandle(d.RoadEval);
    d.RoadEval = nullptr;
    if (d.Inst != nullptr) {
        ZORDrv_Finish(d.Inst);   /* frees the instance */
        d.Inst = nullptr;
    }
    Driver_ObjByLane_Delete();

    // The instance is finished before this point, so a result it stores while finishing is still
    // written. A run without results leaves the file of an earlier run untouched.
    if (d.ResultCount > 0 && d.ResultFName != nullptr && d.Results != nullptr) {
        const char* path = d.ResultFName;
        if (EnvUtils_MkDirForFile(path) != 0)
            LogErrF(EC_General, "Can't create driver results directory '%s'", EnvUtils_DirName(path));
        // A name beside the target keeps the later rename within one folder, and a failed write
        // does not touch the old file.
        const std::string tmp = Plat_TempSibling(path);
        if (iWriteFile(d.Results, tmp.c_str()) != 0) {
            LogErrF(EC_General, "Can't write driver results '%s'", tmp.c_str());
        } else {
            // On Windows a plain rename fails when the target exists, so the old file goes first,
            // and only after the new one has been written completely.
            Plat_Remove(path);
            if (Plat_Rename(tmp.c_str(), path) != 0)
                LogErrF(EC_General, "Renaming driver results file '%s', errno=%d, %s", path, errno, std::strerror(errno));
            else
                Driver_SendResultMsg(2, d.ResultCount);
        }
    }
    std::free(d.ResultFName);
    d.ResultFName = nullptr;
    InfoDestroy(d.Results);
    d.Results = nullptr;
    endLites();
    deleteGasMaps();
    // Must stay last: it only forgets the pointers that the lines above have released.
    clearRunState();
}

// Releases what the record owns without writing the results file. Each pointer is null afterwards,
// so a second call finds nothing left to free.
void Driver_Cleanup(void)
{
    std::free(driver.ResultFName);
    driver.ResultFName = nullptr;
    InfoDestroy(driver.Results);
    driver.Results = nullptr;
    if (driver.Inst != nullptr) {
        ZORDrv_Finish(driver.Inst);
        driver.Inst = nullptr;
    }
    endLites();
    deleteGasMaps();
}

void Driver_SetPassive(void)
{
    Driver_SetLatPassive();
    Driver_SetLongPassive();
}

// The flag lives in the instance and is also the quantity "Driver.Lat.passive" while that is
// bound. Without an instance the setters do nothing, for the longitudinal part as well.
void Driver_SetLatPassive(void)
{
    if (driver.Inst)
        driver.Inst->Dr.LatPassive = 1;
}

void Driver_ClrLatPassive(void)
{
    if (driver.Inst)
        driver.Inst->Dr.LatPassive = 0;
}

// Without an instance the driver counts as passive, so callers need no test of their own.
int Driver_IsLatPassive(void)
{
    return driver.Inst ? driver.Inst->Dr.LatPassive != 0 : 1;
}

void Driver_SetLongPassive(void)
{
    if (driver.Inst)
        driver.Inst->Dr.LongPassive = 1;
}

void Driver_ClrLongPassive(void)
{
    if (driver.Inst)
        driver.Inst->Dr.LongPassive = 0;
}

int Driver_IsLongPassive(void)
{
    return driver.Inst ? driver.Inst->Dr.LongPassive != 0 : 1;
}

namespace {

// Fetches the addresses of the output sets again at each activation. They point into the current
// instance and hold until Driver_Delete; false means there is none to activate.
bool takeOutSets()
{
    tDriver& d = driver;
    if (d.Inst == nullptr) {
        d.OutSet6 = d.OutSet7 = d.OutSet9 = d.OutSet8 = nullptr;
        return false;
    }
    d.OutSet6 = ZORDrv_GetValsAdr(d.Inst, 6);
    d.OutSet7 = ZORDrv_GetValsAdr(d.Inst, 7);
    d.OutSet9 = ZORDrv_GetValsAdr(d.Inst, 9);
    d.OutSet8 = ZORDrv_GetValsAdr(d.Inst, 8);
    return true;
}

} // namespace

void Driver_LongActivate(tDrivManManeuver* man)
{
    if (!takeOutSets())
        return;
    Driver_ClrLongPassive();
    // With a manual gearbox and LongGear 0, Driver_TakeLongOutputs no longer writes Shifting, so a
    // shift still marked from an earlier manoeuvre would stay set.
    if (Vehicle.GBKind == kGBManual && man != nullptr && man->LongGear == 0)
        driver.Shifting = driver.GearNoTrgt = 0;
}

void Driver_LatActivate(void)
{
    if (takeOutSets())
        Driver_ClrLatPassive();
}

void Driver_ResetOutputs(void)
{
    // The pedals go to 0 but the clutch to 1. Steering and gears are left as they are.
    driver.Gas = driver.Brake = driver.BrakeLever = driver.BrakePark = 0;
    driver.Clutch = 1;
}

void Driver_GetIdentInfo(int reply[2])
{
    int current = 0, oldest = 0;
    Driver_GetParamVersions(&current, &oldest);
    reply[0] = ZORDrv_EnumID_LearnPhase;
    reply[1] = current;
}

int Driver_GetAdaptPhase(void)
{
    return driver.AdaptPhase;
}

int Driver_GetStatusBits(void)
{
    // Bit 0 is Learning and bit 1 is LearnMaxSpeed, so 3 means that both are set.
    return (driver.LearnMaxSpeed ? 2 : 0) | (driver.Learning ? 1 : 0);
}

tZORDrvInst* Driver_GetInst(void)
{
    return driver.Inst;
}

tZORDrvInst* Driver_GetLiteLat(void)
{
    return driver.LiteLat;
}

tZORDrvInst* Driver_GetLiteLong(void)
{
    return driver.LiteLong;
}

/* ---------------- Hand-over (shared with the lite host) ---------------- */

namespace {

/* Per-wheel values of the four slots: the second axle's wheel joins when its axle counts. */
void wheelSlots(double (&out)[4], double tVehicleWheel::*f, bool front2, bool rear2)
{
    const tVehicleWheel* W = Vehicle.WheelRec;   /* axle order FL FR FL2 FR2 RL RR RL2 RR2 */
    // With both axles in use a slot holds the mean: slips of 0.02 and 0.04 give 0.03. Otherwise
    // the first axle's wheel stands alone, so a rolling axle does not dilute the slip of the
    // driven one.
    out[0] = front2 ? 0.5 * (W[0].*f + W[2].*f) : W[0].*f;
    out[1] = front2 ? 0.5 * (W[1].*f + W[3].*f) : W[1].*f;
    out[2] = rear2 ? 0.5 * (W[4].*f + W[6].*f) : W[4].*f;
    out[3] = rear2 ? 0.5 * (W[5].*f + W[7].*f) : W[5].*f;
}

void reconUpdate(const tDrivManManeuver* man)
{
    tDriver& d = driver;
    auto& R = d.ReCon;
    // Turns the running manoeuvre into the driver's commands. No manoeuvre counts as kind 0 and
    // takes the default branch, as does kLongVelExt.
    const int kind = man ? man->LongKind : 0;
    switch (kind) {
    case kLongStop: {
        R.DriveMode = 2;
        R.Speed = 0;
        R.Accel = 2.0;
        R.Decel = man->Long.Stop.Decel;
        DrivMan.StopTime = -1;
        double rest = -1;
        // With a stop distance of 50 m and 12 m already driven in the manoeuvre, 38 m remain; in
        // state 0 it is the full 50 m. Without a given distance the rest stays at -1.
        if (man->Long.Stop.StopDist > 0) {
            /* the driver sees a manoeuvre in the cycle before its start, while the manoeuvre
             * distance is still the last one's */
            rest = man->Long.Stop.StopDist - (man->State == 0 ? 0.0 : DrivMan.ManDist);
            R.StopTime = 1;
        } else {
            R.StopTime = -1;
        }
        DrivMan.StopDist = R.StopDist = rest;
        break;
    }
    case kLongBackward:
        R.DriveMode = 3;
        // ReCon.Speed is in km/h and commandsIn divides by 3.6 again: 10 m/s becomes 36 here and
        // 10 in the instance. CruisingSpeed below is copied without a factor, so it has to be in
        // km/h already.
        R.Speed = 3.6 * man->Long.Backward.Speed;
        R.Accel = man->Long.Backward.Accel;
        R.Decel = 2.0;
        break;
    case kLongDriver:
        // A speed in the manoeuvre has priority; next, the model check or DrivMaxSpeed selects
        // mode 0 without a target speed; the cruising speed is the last choice. Accel and Decel
        // keep their earlier values in this branch.
        if (man->Long.Driver.SpeedGiven) {
            R.DriveMode = 1;
            R.Speed = 3.6 * man->Long.Driver.Speed;
        } else if (d.ModelCheckRun || d.DrivMaxSpeed) {
            R.DriveMode = 0;
            R.Speed = 0;
        } else {
            R.DriveMode = 1;
            R.Speed = d.CruisingSpeed;
        }
        break;
    default:
        R.DriveMode = 0;
        R.Speed = 0;
        R.Accel = R.Decel = 2.0;
        break;
    }
    if (kind != kLongStop) {
        R.StopTime = DrivMan.StopTime;
        R.StopDist = DrivMan.StopDist;
    }
    // Set anew in each hand-over, so a value written to these two from outside reaches the
    // instance once and is then replaced.
    R.ADAS_LD_Coef = -99.0;
    R.ADAS_LD_T = 0.5;
}

void commandsIn(tZORDrvDr& D)
{
    const tDriver& d = driver;
    D.DriveMode = (int32_t)d.ReCon.DriveMode;
    D.Speed = d.ReCon.Speed / 3.6;
    D.Accel = d.ReCon.Accel;
    D.Decel = d.ReCon.Decel;
    D.StopDist = d.ReCon.StopDist;
    D.StopTime = d.ReCon.StopTime;
    D.JunDir = d.ReCon.JunDir;
    D.ADAS_LD_Coef = d.ReCon.ADAS_LD_Coef;
    D.ADAS_LD_T = d.ReCon.ADAS_LD_T;
    D.TrfConsider = d.Trf.Consider;
    D.TrfOvertake = d.Trf.Overtake;
    D.DrivCharChange = d.DriveCharIChange;
    D.DrivCharExp = d.DriveCharCF_GGExp;
    D.DrivCharAcc = d.DriveCharCF_axy;
    D.AddDrivOrder = d.ReCon.AddDrivOrder_active;
    // Yaw of the towing vehicle minus that of the first trailer, in rad; 0 without a trailer.
    D.ArticAngle = Vehicle_nTrailer > 0 ? Vehicle.Yaw - VehicleTr[0].Yaw : 0;
}

} // namespace

// Fills the instance's input block for one call. The vehicle state is refreshed in phase 0 only,
// so all parts of a divided step work on the same time, position and wheel loads, while pedals,
// commands and, outside lite mode, steering are refreshed in each call.
void Driver_HandOver(tZORDrvInst* inst, tDrivManManeuver* man, int phase, int firstCycle)
{
    tDriver& d = driver;
    tZORDrvDr& D = inst->Dr;
    const bool moto = isMoto();
    D.AccStep = phase == 0;
    D.StepPart = phase;   /* with a split step: lateral half, then longitudinal half */

    /* 2: the second axles that drive */
    const tVehicleWheel* W = Vehicle.WheelRec;
    // An axle counts as driven when either of its wheels carries torque; the tiny threshold hides
    // rounding residue.
    const bool front2 = std::fabs(W[2].Trq_Drive) > 1e-8 || std::fabs(W[3].Trq_Drive) > 1e-8;
    const bool rear2 = std::fabs(W[6].Trq_Drive) > 1e-8 || std::fabs(W[7].Trq_Drive) > 1e-8;

    /* 3: pedals; they stand in the record also when the driver does not drive */
    d.Brake = DrivMan.Brake;
    if (moto)
        d.BrakeLever = DrivMan.BrakeLever;
    d.GearNo = DrivMan.GearNo;
    d.SelectorCtrl = DrivMan.SelectorCtrl;
    d.Gas = DrivMan.Gas;
    d.BrakePark = DrivMan.BrakePark;
    d.Clutch = DrivMan.Clutch;
    D.PedalFb[1] = DrivMan.Brake;
    if (moto)
        D.PedalFb[2] = DrivMan.BrakeLever;
    D.GearFb = DrivMan.GearNo;
    D.Selector = DrivMan.SelectorCtrl;
    // The driver thinks in its own gas scale, so the vehicle's pedal goes back through the inverse
    // map; otherwise it would see another value than the one it gave.
    D.PedalFb[0] = d.GasMapInv ? LinMap_Eval(d.GasMapInv, DrivMan.Gas) : DrivMan.Gas;
    D.PedalFb[4] = DrivMan.BrakePark;
    D.PedalFb[3] = DrivMan.Clutch;
    D.GearNo = Vehicle.GearNo;
    D.SetGearRequest = d.SetGearNo;
    D.ShiftRequest = man ? man->LongGear : 0;

    /* 4, 5: the commands as they stand reach the instance now, the new ones next cycle */
    commandsIn(D);
    // Because the record is handed over before it is recomputed, a value written to a
    // "Driver.ReCon" quantity between two cycles still reaches the instance. In the first cycle
    // the second call replaces the presets from Driver_New with the manoeuvre's commands.
    reconUpdate(man);
    if (firstCycle)
        commandsIn(D);

    /* 6 */
    if (phase == 0) {
        D.nEngine = Vehicle.Engine_rotv;
        D.EngineRef = 0;
        D.GearNo = Vehicle.GearNo;
        const bool rearAxles = Vehicle_nAxle != 0 && rear2;
        wheelSlots(D.Slip, &tVehicleWheel::LongSlip, front2, rearAxles);
        wheelSlots(D.SideSlip, &tVehicleWheel::SideSlip, front2, rearAxles);
        const bool four = Vehicle_nAxle == 2;
        // Loads are added, not averaged like the slips, since one slot stands for all wheels of
        // its side: rear wheels of 10000 N and 8000 N with equal twins give 36000 N. Whether the
        // axles are driven plays no part here.
        D.Fz[0] = W[0].Fz + (four ? W[2].Fz : 0);
        D.Fz[1] = W[1].Fz + (four ? W[3].Fz : 0);
        D.Fz[2] = W[4].Fz + W[4].FzTwin + (Vehicle_nAxle != 0 ? W[6].Fz + W[6].FzTwin : 0);
        D.Fz[3] = W[5].Fz + W[5].FzTwin + (Vehicle_nAxle != 0 ? W[7].Fz + W[7].FzTwin : 0);
        D.LatOffset = DrivMan.LaneOffset;
        D.LatOffset2 = DrivMan.SpeedOffset;
    }
    /* 7 */
    if (D.LiteFlag == 0) {
        D.StWhlAng = DrivMan.Steer.Ang;
        D.StWhlTrq = DrivMan.Steer.Trq;
        D.SteerAngAct = Vehicle.Steer.Ang;
        D.StWhlAngVel = Vehicle.Steer.Vel;
        D.StWhlAngAcc = Vehicle.Steer.Acc;
        D.SteerTrqAct = Vehicle.Steer.Trq;
    }
    /* 8 */
    if (phase == 0) {
        // The driver's clock is the simulation time less TimeOffset.
        D.Time = SimCore.Time - d.TimeOffset;
        D.x = Vehicle.PoI[0];
        D.y = Vehicle.PoI[1];
        D.vx = Vehicle.PoI_v[0];
        D.vy = Vehicle.PoI_v[1];
        D.vz = Vehicle.PoI_v[2];
        D.ax = Vehicle.PoI_a[0];
        D.ay = Vehicle.PoI_a[1];
        D.Yaw = Vehicle.Yaw;
        D.YawRate = Vehicle.YawRate;
        D.YawAcc = Vehicle.YawAcc;
        D.Roll = Vehicle.Roll;
        D.RollVel = Vehicle.RollVel;
        D.RollAcc = Vehicle.RollAcc;
    }
}

void Driver_TakeSteerOutputs(tZORDrvInst* inst)
{
    tDriver& d = driver;
    const tZORDrvDr& D = inst->Dr;
    // JunDir makes a round trip: it is stored among the commands here and commandsIn gives it back
    // in the next cycle, so the library's last choice persists unless someone overwrites it.
    // DrivCharChange and AddDrivOrder do the same on the longitudinal side.
    d.SteerAng = D.SteerAng;
    d.SteerAngVel = D.SteerAngVel;
    d.SteerAngAcc = D.SteerAngAcc;
    d.SteerTrq = D.SteerTrq;
    d.ReCon.JunDir = D.JunDir;
    d.RiderQ = D.RiderRollAng;
    d.RiderQp = D.RiderRollVel;
}

void Driver_TakeLongOutputs(tZORDrvInst* inst, const tDrivManManeuver* man)
{
    tDriver& d = driver;
    const tZORDrvDr& D = inst->Dr;
    // From the driver's gas scale to the vehicle's pedal, the opposite of the conversion in
    // Driver_HandOver.
    d.Gas = d.GasMap ? LinMap_Eval(d.GasMap, D.Gas) : D.Gas;
    d.Brake = D.Brake;
    if (isMoto())
        d.BrakeLever = D.BrakeLever;
    d.ReCon.StopTask = D.StopTask;
    d.ReCon.Task = D.Task;
    d.ReCon.Task_lat = D.LatTask;
    d.BrakePark = D.BrakePark;
    d.DriveCharIChange = D.DrivCharChange;
    d.ReCon.AddDrivOrder_active = D.AddDrivOrder;
    // Only a manual gearbox shifted by the driver reports shifting, namely while the clutch is
    // pressed by more than 0.001.
    if (Vehicle.GBKind == kGBManual && man != nullptr && man->LongGear != 0)
        d.Shifting = D.Clutch > 0.001;
    // The library gives gears as floating-point numbers, and the cast cuts towards zero.
    d.GearNo = (int32_t)D.GearNoOut;
    d.GearNoTrgt = (int32_t)D.GearNoTrgOut;
    d.Clutch = D.Clutch;
    d.SelectorCtrl = D.SelectorCtrl;
    auto take = [](decltype(d.Trf.FOL)& t, const tZORDrvTrg& s) {
        t.Targ_Dtct = s.Dtct;
        t.ObjId = s.ObjId;
        t.State = s.State;
        t.dDist = s.dDist;
        t.dSpeed = s.dSpeed;
    };
    // The first target slot of the library is FOL and the second ONC; the order must match the
    // library's.
    take(d.Trf.FOL, D.Trg[0]);
    take(d.Trf.ONC, D.Trg[1]);
}

/* ---------------- Results ---------------- */

const char* Driver_PhaseName(int phase)
{
    // The returned text may lie in this one buffer, so it holds only until the next call that
    // needs it. Copy it if it has to last, and do not call this from two threads at once.
    static char unknown[32];
    // The names below fit one numbering of the phases only. If the library reports another id, the
    // bare number is returned, for example "600", instead of a name that could be wrong.
    if (ZORDrv_EnumID_LearnPhase != 8100000) {
        std::snprintf(unknown, sizeof unknown, "%ld", (long)phase);
        return unknown;
    }
    switch (phase) {
    case 0: return "Inactive";
    case 1: return "Idle";
    case 10: return "Idle stand";
    case 20: return "Idle drive";
    case 30: return "Idle final";
    case 35: return "Idle stand gpfp";
    case 40: return "Idle prepare bpfp";
    case 45: return "Idle check bpfp";
    case 100: return "Vel max";
    case 110: return "Vel max RT";
    case 120: return "Vel max CG";
    case 130: return "Vel max brake";
    case 140: return "Vel max brake final";
    case 200: return "G2 nEngine05";
    case 210: return "G2 nEngine05 GPSp01";
    case 220: return "G2 nEngine05 GPS0";
    case 230: return "G2 nEngine05 BPKp01";
    case 240: return "G2 nEngine05 BPKm01";
    case 300: return "Preview time accelerate";
    case 310: return "Preview time brake";
    case 400: return "OLS vel init";
    case 410: return "OLS vel const";
    case 420: return "OLS vel max";
    case 500: return "YawPro time init";
    case 510: return "YawPro time vel const";
    case 520: return "YawPro time";
    case 560: return "Dyn time check";
    case 600: return "CLS";
    case 999: return "Final";
    default:
        std::snprintf(unknown, sizeof unknown, "%ld (unknown)", (long)phase);
        return unknown;
    }
}

void Driver_EncodeResultMsg(unsigned char buf[20], int kind, int count)
{
    // Bytes not set below stay 0. The kind is at byte 8 and the count at bytes 16 to 19, highest
    // byte first whatever the machine's byte order: 300 becomes 0, 0, 1, 44.
    std::memset(buf, 0, 20);
    std::memcpy(buf, "sdr", 3);
    buf[8] = (unsigned char)kind;
    const uint32_t c = (uint32_t)count;
    buf[16] = (unsigned char)(c >> 24);
    buf[17] = (unsigned char)(c >> 16);
    buf[18] = (unsigned char)(c >> 8);
    buf[19] = (unsigned char)c;
}

// Kind 1 announces a single result during the run, kind 2 the results file once it stands under
// its final name.
void Driver_SendResultMsg(int kind, int count)
{
    unsigned char buf[20];
    Driver_EncodeResultMsg(buf, kind, count);
    YuxsMtSendAppMsg(2, buf, (int)sizeof buf);
}

// The library calls this through the ParamStore entry for each result it hands over. The entries
// only gather in memory; Driver_Delete writes them to the file.
void Driver_ResultCallback(tZORDrvInst* inst, tZORDrvParam* par)
{
    tDriver& d = driver;
    if (d.Results == nullptr)
        d.Results = InfoCreate();
    if (d.Results == nullptr)
        return;
    const int n = d.ResultCount;
    char prefix[64], key[128];
    std::snprintf(prefix, sizeof prefix, "DriverResult.%d.", n);
    // Each call overwrites the same key buffer, so a key must be used before the next one is
    // formed. The first result gets keys such as "DriverResult.0.Info.Time".
    auto k = [&](const char* name) {
        std::snprintf(key, sizeof key, "%s%s", prefix, name);
        return key;
    };
    // The keys count from 0 but nResult is the number of results, so it is one above the current
    // index.
    iSetStringF(d.Results, "DriverResult.nResult", "%d", n + 1);
    iSetStringF(d.Results, k("Info.Time"), "%.2f", SimCore.Time);
    iSetStringF(d.Results, k("Info.Dist"), "%.2f", Vehicle.Distance);
    iSetStringF(d.Results, k("Info.RoadDist"), "%.2f", Vehicle.sRoad);
    iSetStringF(d.Results, k("Info.Time1970"), "%ld", (long)std::time(nullptr));
    const int phase = inst ? inst->Dr.LearnPhase : 0;
    iSetStringF(d.Results, k("Learn.Phase"), "%d", phase);
    iSetStringF(d.Results, k("Learn.PhaseTxt"), "%s", Driver_PhaseName(phase));
    Driver_KnowledgeWrite(d.Results, prefix, inst, par, d.FullOutput);
    // Raised before the message, so the result stored under index 0 is announced as event 1. Log
    // line and message are sent only while LearnMaxSpeed is set; the result is stored in either
    // case.
    d.ResultCount += 1;
    if (d.LearnMaxSpeed) {
        Log("Driver results: event %d (t=%8.3fs, s=%8.2fm)\n", d.ResultCount, SimCore.Time, Vehicle.Distance);
        Driver_SendResultMsg(1, d.ResultCount);
    }
}
