/*
 * Vehicle configuration: which model computes the ego vehicle (the data set's FileIdent gives
 * the kind), which built-in components the data set switches off, the configuration summary of
 * Vehicle (defaults, a Vehicle-class model's data set, the powertrain keys; then the start speeds
 * of records/VehicleState.h), the reconfiguration of a running vehicle, and the services a
 * Vehicle-class model gets.
 *
 * Threads: see Vehicle.h. The Vehicle-class model's two pointers are written by the start thread
 * (New) and the end or start thread (Delete) while no cycle runs.
 */
#include "vehicle/Vehicle.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "core/VhclHelpers.h"
#include "records/DrivManRecord.h"
#include "records/EnvRecord.h"
#include "route/EnvRoute.h"
#include "records/VehicleControlRecord.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "road/Road.h"
#include "tire/Tire.h"
#include "vehicle/BodyFrame.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>


namespace {

constexpr const char* CfgPrefix = "Get VehicleCfg parameters: ";
// One revolution per minute is 2 pi / 60 rad/s: 800 rpm become 83.775804 rad/s, the idle speed
// that VehicleCfg_SetDefaults writes directly.
constexpr double RpmToRadS = 0.104719755;
constexpr double KmhToMS = 0.2777777777777778;

// The pair describes the running model. VhclModel_New sets the descriptor before it creates the
// instance, so a descriptor without an instance is possible after a failed start; that is why
// VhclModel_Calc and VhclModel_Delete test both.
const tModelClassDescr* vmDescr = nullptr;
void* vmInst = nullptr;

// Without a test-run object the answer is false. When true, the two VehicleCfg read functions
// return success without changing the summary, and UserVehicle builds its tire from an empty file
// name.
bool dummyTestRun(void)
{
    return SimCore.TestRunInf && iGetIntDef(SimCore.TestRunInf, "~SimCore.DummyTestRun", 0) != 0;
}

// The word that VhclModel_New hands to the FileIdent check. An unknown class gives a non-null
// text, because the caller builds a std::string from the result.
const char* classWord(int vhclClass)
{
    switch (vhclClass) {
    case VhclClass_Car: return "Car";
    case VhclClass_MCycle: return "Motorcycle";
    case VhclClass_Truck: return "Truck";
    default: return "INVALID_CLASS";
    }
}

// Indexed by the logical wheel number, like WheelCfg and WhlIyy. The second front axle comes last,
// so a six-wheeled vehicle reads the keys up to rr2 and has no fl2 or fr2.
const char* const WheelKeyNames[VEHICLE_NWHEELS] = {"fl", "fr", "rl", "rr", "rl2", "rr2", "fl2", "fr2"};

/* Exactly n numbers of key into v: 0, else -1 (no message). */
int readVec(tInfo* vhcl, const char* key, double* v, int n)
{
    // The numbers go through a local buffer, so v keeps its old content on failure.
    // VehicleCfg_Read relies on this for its default wheel inertia.
    double buf[8];
    int rows = 0;
    // The test of n comes first, so the buffer cannot be overrun. A missing key, a read error and
    // a wrong count all give the same result; a position with two numbers is refused like an
    // absent one.
    if (n > 8 || iGetTableBufOpt(vhcl, key, buf, n, 1, &rows) != 0 || rows != n)
        return -1;
    for (int i = 0; i < n; i++)
        v[i] = buf[i];
    return 0;
}

// These sizes equal the fallbacks in VehicleCfg_Read for absent wheel keys; a change in one place
// needs the same change in the other.
void setWheelCfgSizes(tVehicleWheelCfg& w)
{
    w.NomRadius = 0.31;
    w.RimRadius = 0.22;
    w.NomWidth = 0.18;
    w.FLoadMax = 10000;
}

/* The roll, pitch and yaw of a frame given by its axes (columns of Rz Ry Rx). */
void frameAngles(const double ex[3], const double ey[3], const double ez[3], double rot[3])
{
    // The order in rot is roll, yaw, pitch and not the usual roll, pitch, yaw. Vehicle_Reconfigure
    // fills StartRot in the same order.
    rot[0] = std::atan2(ey[2], ez[2]);                        /* roll */
    rot[1] = std::atan2(ex[1], ex[0]);                        /* yaw */
    // Rounding can push a component of a unit axis slightly beyond 1, for which asin would give
    // NaN, hence the clamp. A nose-up axis with ex[2] = 0.1 gives a pitch of about -0.1 rad.
    rot[2] = -std::asin(std::fmax(-1.0, std::fmin(1.0, ex[2])));   /* pitch */
}

} // namespace

/* ---------------- Kinds and components ---------------- */

int Vehicle_GetFileIdentKind(tInfo* vhcl)
{
    const char* fi = vhcl ? iGetStringDef(vhcl, "FileIdent", nullptr) : nullptr;
    if (!fi || !*fi || !std::strstr(fi, "Kestrion-"))
        return VhclKind_Unknown;
    const std::string_view all(fi);
    constexpr size_t wordAt = 9;   /* after "Kestrion-" */
    if (all.size() < wordAt)
        return VhclKind_Unknown;
    std::string_view rest = all.substr(wordAt);
    std::string_view word;
    // None of the three words is the beginning of another, so their order in the list does not
    // matter.
    for (std::string_view w : {"Car", "Motorcycle", "Truck"}) {
        if (rest.substr(0, w.size()) == w) {
            word = w;
            break;
        }
    }
    if (word.empty())
        return VhclKind_Unknown;
    rest = rest.substr(word.size());
    // The suffix reaches to the first blank, or to a tab if there is no blank, or else to the end
    // of the text. After "Kestrion-", "Car 12" has an empty suffix and is built in, "Car-Abc 3"
    // has "-Abc" and is a model, and "Cargo" has "go" and is unknown.
    size_t end = rest.find(' ');
    if (end == std::string_view::npos)
        end = rest.find('\t');
    const std::string_view suffix = rest.substr(0, end);
    if (suffix.empty())
        return VhclKind_BuiltIn;
    // This has to be tested before the general case below, which would take every suffix beginning
    // with a hyphen as a model kind.
    if (suffix == "-KS4SL")
        return VhclKind_KS4SL;
    if (suffix[0] == '-')
        return VhclKind_Model;
    return VhclKind_Unknown;
}

tInfo* Vehicle_ReadExtraData(tInfo* vhcl)
{
    tInfo* extra = InfoCreate();
    const char* name = vhcl ? iGetStringDef(vhcl, "VehicleModel.ExtraData", "") : "";
    // Without a file name the fresh, empty object is the result, so callers can read defaults from
    // it as from a real file. The caller owns the returned object in both cases.
    if (!extra || !name || !*name)
        return extra;
    const std::string path = EnvUtils_PathJoin(3, SimCore.Dir.Data, "Misc", name);
    // The half-filled object is destroyed here because the null result leaves the caller nothing
    // to release.
    if (iReadFile(nullptr, extra, path.c_str(), "Extra vehicle data") != 0) {
        InfoDestroy(extra);
        return nullptr;
    }
    return extra;
}

int Vehicle_CompDisabled(tInfo* vhcl, const char* comp)
{
    // With no data set or no component name there is nothing to simulate, which counts as
    // disabled.
    if (!vhcl || !comp)
        return 1;
    char key[128];
    std::snprintf(key, sizeof key, "%s.Kind", comp);
    const char* v = iGetStringDef(vhcl, key, nullptr);
    // "Kind" has precedence and "FName" is consulted only when that key is absent. A "Kind" that
    // is present but empty therefore does not fall back and means disabled.
    if (!v) {
        std::snprintf(key, sizeof key, "%s.FName", comp);
        v = iGetStringDef(vhcl, key, nullptr);
    }
    if (!v || !*v)
        return 1;
    tIdentifiedParams ip{};
    tInfo* inf = Vehicle_IdentifyParams(&ip, vhcl, ModelClass_FromName(comp), comp, nullptr);
    int disabled = 0;
    // Only the kinds "KS4SL" and "none" switch the component off. If the parameters cannot be
    // identified, the result stays 0, that is, not disabled.
    if (inf && ip.KindName)
        disabled = !std::strcmp(ip.KindName, "KS4SL") || !std::strcmp(ip.KindName, "none") ? 1 : 0;
    // Parameters from a separate file come in an object of their own, which is released here,
    // after KindName has been compared. Otherwise inf is left alone.
    if (inf && ip.SeparateFile)
        InfoDestroy(inf);
    return disabled;
}

/* ---------------- Configuration summary ---------------- */

void VehicleCfg_SetDefaults(int vhclClass)
{
    // A reconfiguration must keep the summary of the running vehicle, so nothing is reset while it
    // is active. Motorcycles and classes above the truck are left untouched as well.
    if (vhclClass == VhclClass_MCycle || vhclClass > VhclClass_Truck || SimCore.Reco.Active)
        return;
    VehicleModelId = 0;
    Vehicle_nAxle = 0;
    tVehicle& v = Vehicle;
    /* The summary runs from CfgValid to SlotCarPos_x; it owns no memory. */
    std::memset(&v.CfgValid, 0,
                reinterpret_cast<char*>(&v.SlotCarPos_x + 1) - reinterpret_cast<char*>(&v.CfgValid));
    // CfgValid is the first field of the block just cleared, so it can only be set after the
    // memset. The same holds for the other summary values below.
    v.CfgValid = 1;
    v.nWheels = 4;
    v.WhlRadius = 0.31;
    v.iDiff = 4.0;
    static const double fGears[] = {3.4, 1.9, 1.35, 1.05, 0.8};
    v.nFGears = 5;
    // Gears count from 1, so the first ratio 3.4 goes to iFGear[1] and index 0 stays unused;
    // VehicleCfg_ReadPowerTrain stores its ratios the same way.
    for (int g = 0; g < 5; g++)
        v.iFGear[g + 1] = fGears[g];
    v.nBGears = 1;
    v.iBGear[1] = -4.0;
    // Kind 1 is what VehicleCfg_ReadPowerTrain stores for "Manual".
    v.GBKind = 1;
    for (int i = 0; i < 4; i++)
        v.WhlIyy[i] = 1.0;
    // These three are 800 rpm, 8000 rpm and 260 km/h in SI units, the same fallbacks
    // VehicleCfg_ReadPowerTrain uses for absent keys.
    v.EngRotvIdle = 83.775804;
    v.EngRotvMax = 837.75804;
    v.vMax = 72.22222222222223;
    static const double skin[6] = {0.1, -0.8, 0.25, 4.0, 0.8, 1.2};
    std::memcpy(v.OuterSkin, skin, sizeof skin);
    static const double body[3] = {2.0, 0.0, 0.6};
    std::memcpy(v.BodyPos, body, sizeof body);
    std::memcpy(v.BodyPosCopy, body, sizeof body);
    v.BodyMass = v.BodyMassCopy = 1000;
    v.BodyIyy = 2000;
    v.BodyI[0][0] = 1000;
    v.BodyI[1][1] = 2000;
    v.BodyI[2][2] = 2000;
    v.HitchPos[2] = 0.4;
    // Axle positions are relative to the body: wheels at x = 3.2 and 0.8 with the body at 2.0 give
    // 1.2 and -1.2. Nothing here computes them, so a changed wheel or body position needs these
    // and the wheel base changed by hand.
    v.AxleXFront = v.AxleXFrontCopy = 1.2;
    v.AxleXRear = v.AxleXRearCopy = -1.2;
    v.SkinY[0] = 0.8;
    v.SkinY[1] = -0.8;
    v.WheelBaseCfg = 2.4;
    v.TrackCfg = 1.5;
    v.OverhangFront = v.OverhangRear = 0.8;
    static const double pos[4][3] = {{3.2, -0.75, 0.31}, {3.2, 0.75, 0.31}, {0.8, -0.75, 0.31}, {0.8, 0.75, 0.31}};
    for (int i = 0; i < 4; i++) {
        std::memcpy(v.WheelCfg[i].pos, pos[i], sizeof pos[i]);
        setWheelCfgSizes(v.WheelCfg[i]);
    }
}

int VehicleCfg_Read(tInfo* vhcl, int vhclClass)
{
    if (vhclClass == VhclClass_MCycle || vhclClass > VhclClass_Truck) {
        LogErrF(EC_Init, "%sunsupported vehicle class", CfgPrefix);
        return -1;
    }
    // A dummy run reports success with the summary as it stands, so a data set without wheel or
    // body keys is accepted.
    if (dummyTestRun())
        return 0;
    tVehicle& v = Vehicle;
    double ref[3] = {0, 0, 0};
    // The reference point is subtracted from the wheel, hitch and body positions once each has
    // been read, so the geometry computed further down is already relative to it.
    RefPointInputSystem_Read(vhcl, ref);
    auto subRef = [&ref](double p[3]) {
        for (int k = 0; k < 3; k++)
            p[k] -= ref[k];
    };
    VehicleModelId = 0;
    // A name other than these three is not an error: the wheel count and Vehicle_nAxle then stay
    // as they were. Vehicle_nAxle counts the axles beyond two, so the four-axle model has 2.
    const std::string model = iGetStringDef(vhcl, "VehicleModel", "Vhcl_2Axle");
    if (model == "Vhcl_2Axle") {
        Vehicle_nAxle = 0;
        v.nWheels = 4;
    } else if (model == "Vhcl_3Axle") {
        Vehicle_nAxle = 1;
        v.nWheels = 6;
    } else if (model == "Vhcl_4Axle") {
        Vehicle_nAxle = 2;
        v.nWheels = 8;
    }
    // The bounded copy protects the fixed arrays in the loops below; v.nWheels itself is not
    // changed.
    const int n = v.nWheels < 0 ? 0 : v.nWheels > VEHICLE_NWHEELS ? VEHICLE_NWHEELS : v.nWheels;
    char key[64];
    for (int i = 0; i < n; i++) {
        std::snprintf(key, sizeof key, "Wheel.%s.pos", WheelKeyNames[i]);
        if (readVec(vhcl, key, v.WheelCfg[i].pos, 3) != 0) {
            LogErrF(EC_Init, "%sreading wheel %s position failed", CfgPrefix, WheelKeyNames[i]);
            return -1;
        }
        subRef(v.WheelCfg[i].pos);
    }
    for (int i = 0; i < n; i++) {
        double I[3] = {0.5, 1.0, 0.5};
        std::snprintf(key, sizeof key, "Wheel.%s.I", WheelKeyNames[i]);
        if (iKeyExists(vhcl, key))
            readVec(vhcl, key, I, 3);
        v.WhlIyy[i] = I[1];
    }
    if (readVec(vhcl, "Hitch.pos", v.HitchPos, 3) != 0) {
        LogErrF(EC_Init, "%sreading hitch position failed", CfgPrefix);
        return -1;
    }
    subRef(v.HitchPos);

    /* A box around the wheels unless the data set gives the skin. */
    double xMin = 100000, yMin = 100000, xMax = 0, yMax = 0;
    for (int i = 0; i < n; i++) {
        const double* p = v.WheelCfg[i].pos;
        xMin = std::fmin(xMin, p[0]);
        yMin = std::fmin(yMin, p[1]);
        xMax = std::fmax(xMax, p[0]);
        yMax = std::fmax(yMax, p[1]);
    }
    // The order is rear x, left y, lower z, then front x, right y, upper z. Wheels at x 0.8 and
    // 3.2, y -0.75 and 0.75 and z 0.31 give x from -0.2 to 4.4, y from 0.87 to -0.87 and z from
    // 0.26 to 1.51.
    const double defSkin[6] = {xMin - 1.0, yMax + 0.12, v.WheelCfg[2].pos[2] - 0.05,
                               xMax + 1.2, yMin - 0.12, v.WheelCfg[1].pos[2] + 1.2};
    std::memcpy(v.OuterSkin, defSkin, sizeof defSkin);
    {
        double buf[6];
        int rows = 0;
        // A negative code is an error and ends the read, while a positive one means no usable key
        // and keeps the box computed above. With 0, only the rows read replace their entries.
        const int rc = iGetTableBufOpt(vhcl, "Vehicle.OuterSkin", buf, 6, 1, &rows);
        if (rc < 0) {
            LogErrF(EC_Init, "%sreading outerskin failed", CfgPrefix);
            return -1;
        }
        for (int k = 0; rc == 0 && k < rows; k++)
            v.OuterSkin[k] = buf[k];
    }

    if (readVec(vhcl, "Body.pos", v.BodyPos, 3) != 0) {
        LogErrF(EC_Init, "%sreading body position failed", CfgPrefix);
        return -1;
    }
    subRef(v.BodyPos);
    // The copy is taken after the shift to the reference point, so both fields hold the same
    // position.
    std::memcpy(v.BodyPosCopy, v.BodyPos, sizeof v.BodyPos);
    // iGetDouble has no failure result of its own here, so a failed read shows as a raised error
    // count. Comparing with the count taken just before keeps earlier errors from being blamed on
    // the mass.
    const int nParErr = iGetErrorCount();
    v.BodyMass = v.BodyMassCopy = iGetDouble(vhcl, "Body.mass");
    if (iGetErrorCount() != nParErr)
        return -1;
    double bodyI[3];
    if (readVec(vhcl, "Body.I", bodyI, 3) != 0) {
        LogErrF(EC_Init, "%sreading body inertia failed", CfgPrefix);
        return -1;
    }
    // Only the diagonal is written; the other elements of the inertia matrix keep their values.
    for (int k = 0; k < 3; k++)
        v.BodyI[k][k] = bodyI[k];
    v.BodyIyy = bodyI[1];

    /* Geometry of the axles present. */
    auto dist = [](int a, int b) {
        // The distance is taken in all three dimensions, so a difference in height or x between
        // two wheels also lengthens the track.
        double s = 0;
        for (int k = 0; k < 3; k++) {
            const double d = v.WheelCfg[a].pos[k] - v.WheelCfg[b].pos[k];
            s += d * d;
        }
        return std::sqrt(s);
    };
    // The track is the mean over the axles, with wheels paired as 0/1, 2/3 and so on: tracks of
    // 1.5 and 1.6 give 1.55.
    double tracks = 0;
    for (int i = 0; i + 1 < n; i += 2)
        tracks += dist(i, i + 1);
    v.TrackCfg = n >= 2 ? tracks / (n / 2) : 0.0;
    v.WheelBaseCfg = n >= 3 ? dist(0, 2) : 0.0;
    auto meanX = [](int a, int b) { return 0.5 * (v.WheelCfg[a].pos[0] + v.WheelCfg[b].pos[0]); };
    // Measured from the front axle to the front of the final skin. With the default box and wheels
    // at x = 3.2, this is 4.4 - 3.2 = 1.2; a skin that ends behind the axle gives a warning and 0.
    v.OverhangFront = v.OuterSkin[3] - meanX(0, 1);
    if (v.OverhangFront < 0) {
        LogWarnF(EC_Init, "%sThe x-position of the outerskin front upper point is smaller than the one of front axle",
                 CfgPrefix);
        v.OverhangFront = 0;
    }
    // With more than two axles the rearmost one is rl2/rr2, wheels 4 and 5. This holds for eight
    // wheels too, because wheels 6 and 7 are the second front axle.
    v.OverhangRear = (Vehicle_nAxle == 0 ? meanX(2, 3) : meanX(4, 5)) - v.OuterSkin[0];
    if (v.OverhangRear < 0) {
        LogWarnF(EC_Init, "%sThe x-position of the outerskin rear lower point is greater than the one of the rear axle",
                 CfgPrefix);
        v.OverhangRear = 0;
    }
    // The rear value uses wheels 2 and 3, the first rear axle, whatever the number of axles.
    // BodyPos must already be read and shifted here.
    v.AxleXFront = v.AxleXFrontCopy = meanX(0, 1) - v.BodyPos[0];
    v.AxleXRear = v.AxleXRearCopy = meanX(2, 3) - v.BodyPos[0];
    v.SkinY[0] = v.OuterSkin[1] - v.BodyPos[1];
    v.SkinY[1] = v.OuterSkin[4] - v.BodyPos[1];

    double sumR = 0;
    for (int i = 0; i < n; i++) {
        tVehicleWheelCfg& w = v.WheelCfg[i];
        auto def = [&](const char* what, double d) {
            std::snprintf(key, sizeof key, "Wheel.%s.%s", WheelKeyNames[i], what);
            return iGetDoubleDef(vhcl, key, d);
        };
        // Absent keys fall back one by one, so a data set may give just some sizes. UserVehicle
        // replaces the four values with those of the loaded tire but leaves the mean radius
        // WhlRadius alone.
        w.NomRadius = def("NomRadius", 0.31);
        w.RimRadius = def("RimRadius", 0.22);
        w.NomWidth = def("NomWidth", 0.18);
        w.FLoadMax = def("FLoadMax", 10000);
        sumR += w.NomRadius;
    }
    if (n > 0)
        v.WhlRadius = sumR / n;

    // Without a road the start position and rotation keep their values and the read still
    // succeeds.
    if (Env.Road) {
        double pos[3], ex[3], ey[3], ez[3];
        if (Env_GetStartPos(CfgPrefix, 0.0, DrivMan.Init.LaneOffset, pos, ex, ey, ez) < 0)
            return -1;
        std::memcpy(v.StartPos, pos, sizeof pos);
        frameAngles(ex, ey, ez, v.StartRot);
    }
    return 0;
}

int VehicleCfg_ReadPowerTrain(tInfo* vhcl)
{
    // This returns before Vehicle_SetStartSpeeds too, so a dummy run does not set start speeds
    // here.
    if (dummyTestRun())
        return 0;
    tVehicle& v = Vehicle;
    static const struct {
        const char* a;
        const char* b;
        int kind;
    } ptKinds[] = {{"Parallel_P1", "HEV_Parallel_P1", 1}, {"Parallel_P2", "HEV_Parallel_P2", 2},
                   {"AxleSplit", "HEV_AxleSplit", 3},     {"PowerSplit", "HEV_PowerSplit", 4},
                   {"Serial", "HEV_Serial", 5},           {"BEV", nullptr, 6},
                   {"Any", "HEV_Any", 7}};
    const std::string pt = iGetStringDef(vhcl, "PowerTrain.PTKind", "Generic");
    v.PTKind = 0;
    // Most kinds have a short and a long spelling. "BEV" has one, so its null second name must be
    // tested before the comparison. "Generic" and unlisted names match nothing and leave 0.
    for (const auto& k : ptKinds)
        if (pt == k.a || (k.b && pt == k.b))
            v.PTKind = k.kind;
    v.StartEngineWithSST = iGetIntDef(vhcl, "PowerTrain.Control.StartEngineWithSST", 0);

    // The older-style switch only chooses the default; an explicit GBKind wins over AutomaticUsed.
    const char* gbDef = iGetIntDef(vhcl, "PowerTrain.GearBox.AutomaticUsed", 0) ? "AutoWithManual" : "Manual";
    const std::string gb = iGetStringDef(vhcl, "PowerTrain.GearBox.GBKind", gbDef);
    v.GBKind = gb == "Manual" ? 1 : gb == "AutoWithManual" ? 2 : gb == "AutoNoManual" ? 3 : 0;
    // An unlisted gearbox kind is accepted as one without gears. Only the counts are set to 0; the
    // ratio arrays are not cleared.
    if (v.GBKind == 0) {
        v.nFGears = v.nBGears = 0;
    } else {
        const int nParErr = iGetErrorCount();
        // One element shorter than the gear arrays because the ratios are stored from index 1: the
        // last buffer element still lands on the last array element.
        double buf[VEHICLE_NGEARS - 1];
        int rows = 0;
        const int rc = iGetTableBufOpt(vhcl, "PowerTrain.GearBox.iForwardGears", buf, VEHICLE_NGEARS - 1, 1, &rows);
        if (rc < 0) {
            LogErrF(EC_Init, "%sInvalid number of forward gears", CfgPrefix);
            return -1;
        }
        if (rc > 0) {   /* required: the access layer's own message */
            iGetString(vhcl, "PowerTrain.GearBox.iForwardGears");
            return -1;
        }
        v.nFGears = rows;
        for (int g = 0; g < rows; g++)
            v.iFGear[g + 1] = buf[g];
        // Reset so that the forward count cannot carry over when the backward gears are absent.
        // Unlike the forward list, this one is optional, and only a negative code fails.
        rows = 0;
        if (iGetTableBufOpt(vhcl, "PowerTrain.GearBox.iBackwardGears", buf, VEHICLE_NGEARS - 1, 1, &rows) < 0) {
            LogErrF(EC_Init, "%sInvalid number of backward gears", CfgPrefix);
            return -1;
        }
        v.nBGears = rows;
        for (int g = 0; g < rows; g++)
            v.iBGear[g + 1] = buf[g];
        if (iGetErrorCount() != nParErr)
            return -1;
    }
    const int nParErr = iGetErrorCount();
    // A motorcycle takes its ratio from a key of its own. The ratio has no default, so an absent
    // one raises the error count and ends the read.
    v.iDiff = iGetDouble(vhcl, SimCore.VhclClass == VhclClass_MCycle ? "PowerTrain.iWheel2GearBox" : "PowerTrain.DL.iDiff");
    if (iGetErrorCount() != nParErr)
        return -1;
    v.EngRotvIdle = iGetDoubleDef(vhcl, "PowerTrain.Engine.nIdle", 800) * RpmToRadS;
    v.EngRotvMax = iGetDoubleDef(vhcl, "PowerTrain.Engine.nMax", 8000) * RpmToRadS;
    v.vMax = iGetDoubleDef(vhcl, "PowerTrain.Control.Velocity_max", 260) * KmhToMS;
    // Done last, when gears, final ratio and engine limits are stored; its result becomes the
    // result of the whole read.
    return Vehicle_SetStartSpeeds();
}

/* ---------------- Vehicle-class model ---------------- */

int VhclModel_New(tInfo* vhcl)
{
    // The pointers are cleared without deleting anything, so a model that still runs must first go
    // through VhclModel_Delete or its instance is lost.
    vmDescr = nullptr;
    vmInst = nullptr;
    const std::string word = classWord(SimCore.VhclClass);
    int ver = -1;
    // The first check is for learning kind and version from the data set. The accepted range is
    // known only once the descriptor is found, so a second check follows.
    const char* k = FileIdent_CheckVariant(vhcl, word.c_str(), -1, -1, &ver);
    if (!k)
        return -1;
    const std::string kind = k;
    char value[256];
    // Models are looked up by kind and version in one text, such as "Abc 3".
    std::snprintf(value, sizeof value, "%s %d", kind.c_str(), ver);
    const tModelClassDescr* d = Model_Lookup(ModelClass_Vehicle, value);
    if (!d) {
        LogErrF(EC_Init, "%s: Unknown vehicle kind '%s', version %d", word.c_str(), kind.c_str(), ver);
        return -1;
    }
    // Stored before the version check and the creation, so a failure after this line leaves the
    // descriptor set and the instance null until VhclModel_Delete clears both.
    vmDescr = d;
    // Without a CompatVersion only the model's own version is passed as the range. Version 5 with
    // CompatVersion 3 gives the range 3 to 5.
    const int lo = d->CompatVersion > 0 ? d->CompatVersion : d->Version;
    if (!FileIdent_CheckVariant(vhcl, word.c_str(), lo, d->Version, nullptr))
        return -1;
    tModelNewFunc fnew = Model_NewFunc(d);
    vmInst = fnew ? fnew(vhcl, nullptr, nullptr) : nullptr;
    return vmInst ? 0 : -1;
}

int VhclModel_Calc(double dt)
{
    // No running model is a normal case and counts as success, so the cycle can call this for
    // every kind of vehicle.
    if (!vmDescr || !vmInst)
        return 0;
    tModelCalcFunc calc = Model_CalcFunc(vmDescr);
    return calc ? calc(vmInst, nullptr, dt) : 0;
}

void VhclModel_Delete(void)
{
    // The model's own delete function, if it has one, must run before the pointers are cleared. A
    // second call finds both null and does nothing.
    if (vmDescr && vmInst) {
        if (tModelDeleteFunc del = Model_DeleteFunc(vmDescr))
            del(vmInst);
    }
    vmDescr = nullptr;
    vmInst = nullptr;
}

void VhclModel_DeclQuants(void)
{
    if (!vmDescr)
        return;
    // A model without a declare function is skipped. Only the descriptor is required, and vmInst
    // is passed on as it stands.
    if (tModelDeclQuantsFunc decl = Model_DeclQuantsFunc(vmDescr))
        decl(vmInst);
}

const tModelClassDescr* VhclModel_Descr(void)
{
    return vmDescr;
}

/* ---------------- Tires of a Vehicle-class model ---------------- */

int UserVehicle(tTire* tire, tInfo* vhcl, int tireNo, int newArg, int twin)
{
    if (twin) {
        LogErrF(EC_Init, "UserVehicle: twin tire for tire=%d not supported", tireNo);
        return -1;
    }
    if (!tire)
        return -1;
    // In a dummy run the tire is created without a data file and registered under its number, and
    // no tire key is read.
    if (dummyTestRun()) {
        Tire_New(tire, "", tireNo, newArg, 0);
        Tire_SetInstance(tireNo, 0, tire);
        return 0;
    }
    // The old entry is removed before anything can fail, so that an early return leaves no former
    // tire registered under this number.
    Tire_SetInstance(tireNo, 0, nullptr);
    char key[32];
    std::snprintf(key, sizeof key, "Tire.%d", tireNo);
    // A "Tire.n" key in the test run overrides the same key of the vehicle data set. If neither
    // names a tire, the result is still 0, but no instance has been made and the number stays
    // unregistered.
    const char* name = SimCore.TestRunInf ? iGetStringDef(SimCore.TestRunInf, key, "") : "";
    if (!name || !*name)
        name = vhcl ? iGetStringDef(vhcl, key, "") : "";
    if (!name || !*name)
        return 0;
    const std::string path = EnvUtils_PathJoin(3, SimCore.Dir.Data, "Tire", name);
    if (Tire_New(tire, path.c_str(), tireNo, newArg, 0) != 0 || !tire->instance)
        return -1;
    // The cast relies on the instance beginning with the common tire block, from which the sizes
    // for the summary are taken.
    const auto* tc = static_cast<const tTireCommon*>(tire->instance);
    // A motorcycle numbers its tires 0 and 1 but uses wheels 0 and 2, so tire 1 fills WheelCfg[2].
    // Tires whose wheel index is outside the array, such as 10, leave the summary unchanged.
    const int w = SimCore.VhclClass == VhclClass_MCycle ? 2 * tireNo : tireNo;
    if (w >= 0 && w < VEHICLE_NWHEELS) {
        tVehicleWheelCfg& c = Vehicle.WheelCfg[w];
        c.NomRadius = tc->NomRadius;
        c.RimRadius = tc->RimRadius;
        c.NomWidth = tc->NomWidth;
        c.FLoadMax = tc->FLoadMax;
    }
    if (tireNo <= 25)
        Tire_SetInstance(tireNo, 0, tire);
    return 0;
}

int Tire_CalcSim(double dt, tTire* tire)
{
    if (!tire || !tire->instance)
        return 0;
    // Mode and flat-road switch are written on every call because the calculation sees them only
    // through IF. A tire without an instance returns 0 before this.
    tire->IF.TireCalcMode = TireCalcSim;
    tire->IF.FlatRoad = Vehicle.TireFlatRoad;
    tModelCalcFunc calc = Model_CalcFunc(&tire->Descr);
    return calc ? calc(tire->instance, &tire->IF, dt) : 0;
}

int Tire_CalcSimByIndex(double dt, int tireNo)
{
    // The number is checked before the table is read; one out of range and an empty place both
    // give 0, as if the tire had been calculated.
    if (tireNo < 0 || tireNo >= TIRE_NINSTANCES)
        return 0;
    tTire* t = Tire_GetInstance(tireNo, 0);
    return t ? Tire_CalcSim(dt, t) : 0;
}

int Tire_CheckIF(int tireNo, int wantSTI)
{
    const char* wheel = Vehicle_WheelName(tireNo);
    // These checks serve only a vehicle computed by a Vehicle-class model; every other kind fails
    // here, before the tire is looked at.
    if (Vehicle.KindUsed != VhclKind_Model) {
        LogErrF(EC_Init, "Tire %s: Unsupported vehicle kind", wheel);
        return -1;
    }
    const tTire* t = Tire_Get(tireNo);
    if (!t || !t->instance) {
        LogErrF(EC_Init, "Tire %s: No tire data", wheel);
        return -1;
    }
    /* A standard-interface tire evaluates the road itself. */
    const bool sti = Model_SlotInt(&t->Descr, TIRE_SLOT_OWNROADCONTACT) != 0;
    // The two tests refuse a mismatch in either direction, so 0 means the tire has just the
    // interface the model asked for.
    if (wantSTI && !sti) {
        LogErrF(EC_Init, "Tire %s: Not a Standard Tire Interface (STI) tire", wheel);
        return -1;
    }
    if (!wantSTI && sti) {
        LogErrF(EC_Init, "Tire %s: Not a Contact Point Interface (CPI) tire", wheel);
        return -1;
    }
    return 0;
}

/* ---------------- Reconfiguration ---------------- */

int Vehicle_Reconfigure(void)
{
    static const char* const prefix = "Vehicle reconfiguration: ";
    tVehicle& v = Vehicle;
    // The current state becomes the start state, so the vehicle goes on with its gear, speed,
    // steering and distance. These values are stored before the road is queried and stay changed
    // if that fails.
    DrivMan.Init.GearNo = v.GearNo;
    DrivMan.Init.Velocity = v.v;
    DrivMan.Init.SteerAng = v.Steer.Ang;
    DrivMan.Init.Clutch = VehicleControl.Clutch;
    v.EngRotvStart = v.Engine_rotv;
    v.StartDistance = v.Distance;
    v.StartRot[0] = v.Roll;
    v.StartRot[1] = v.Yaw;
    v.StartRot[2] = v.Pitch;

    const double cy = std::cos(v.Yaw), sy = std::sin(v.Yaw);
    const double cp = std::cos(v.Pitch), sp = std::sin(v.Pitch);
    const double cr = std::cos(v.Roll), sr = std::sin(v.Roll);
    /* R = Rz(yaw) Ry(pitch) Rx(roll), its first two columns times the offsets */
    const double a = SimCore.Reco.dx, b = SimCore.Reco.dy;
    // The first two columns are the vehicle's forward and sideways axes in the global frame. At a
    // yaw of 90 degrees without pitch or roll, dx = 1 moves the start by +1 in y and dy = 1 by -1
    // in x.
    const double col0[3] = {cy * cp, sy * cp, -sp};
    const double col1[3] = {cy * sp * sr - sy * cr, sy * sp * sr + cy * cr, cp * sr};
    for (int k = 0; k < 3; k++)
        v.StartPos[k] = v.Fr1.t_0[k] + col0[k] * a + col1[k] * b;

    // A missing road and a failed handle end in the same error. From here on the handle is owned
    // by this function and must be deleted on every way out.
    tRoadEvalHandle* h = Env.Road ? RoadNewEvalHandle(Env.Road, 1, 1, "Vehicle reconfiguration") : nullptr;
    if (!h) {
        LogErrF(EC_Init, "%sfailed to get road handle", prefix);
        return -1;
    }
    // A negative id means that no route is selected. The start direction is then the vehicle's own
    // forward axis and the route position is 0.
    if (Env.Route.ObjId < 0) {
        tRoadGeoEvalOut out{};
        // If the evaluation fails, the driver's start position and direction keep their former
        // values and the function still returns 0; the route branch does likewise.
        if (RoadGeoEval(h, prefix, v.StartPos, &out) == 0) {
            DrivMan.Init.StartPos[0] = out.x;
            DrivMan.Init.StartPos[1] = out.y;
            DrivMan.Init.StartPos[2] = out.z;
            DrivMan.Init.StartDir[0] = cp * cy;
            DrivMan.Init.StartDir[1] = cp * sy;
            DrivMan.Init.StartDir[2] = -sp;
            DrivMan.Init.StartS = 0.0;
        }
    } else {
        if (RoadRouteSelect(h, Env.Route.ObjId, 0) != 0) {
            LogErrF(EC_Init, "%sfailed to select route %d", prefix, Env.Route.ObjId);
            RoadDeleteEvalHandle(h);
            return -1;
        }
        tRoadRouteEvalIn in{};
        in.x = v.StartPos[0];
        in.y = v.StartPos[1];
        in.z = v.StartPos[2];
        tRoadRouteEvalOut out{};
        if (RoadRouteEval(h, prefix, 1, &in, &out) == 0) {
            DrivMan.Init.StartPos[0] = out.x;
            DrivMan.Init.StartPos[1] = out.y;
            DrivMan.Init.StartPos[2] = out.z;
            // On a route the start direction is the one the route evaluation returns, not the
            // vehicle's heading, and StartS is the route position that belongs to the point.
            std::memcpy(DrivMan.Init.StartDir, out.Long, sizeof out.Long);
            DrivMan.Init.StartS = out.s;
        }
    }
    RoadDeleteEvalHandle(h);
    return 0;
}

int BodyFrame_AnyMissing(void)
{
    // Without a register function nothing can be missing. Otherwise any nonzero result, negative
    // ones included, becomes 1.
    if (!SimCore.BodyFrameRegister)
        return 0;
    return BodyFrame_RegisterRequested() != 0 ? 1 : 0;
}
