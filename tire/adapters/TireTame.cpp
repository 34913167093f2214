/*
 * Tire kind TameTire (see TireTame.h). The library is loaded by the first TameTire tire and
 * unloaded by the Delete of the last one. The property file belongs to the library; the adapter
 * only scans it for the solver settings it must refuse and for the dimensions it publishes to
 * the tire class. Errors of that scan are logged (they fail the test-run start through the error
 * count) but New goes on, so that every error of the file shows in one start.
 */
#include "tire/adapters/TireTame.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "records/EnvRecord.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"
#include "quantities/DDict.h"
#include "tire/adapters/TireAdapter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The same string registers the kind, is checked against the tire's parameters, names the library
// record and prefixes the quantities, so these uses have to change together.
constexpr const char* KindName = "TameTire";

// The order must match kEntries: the enumerators index both kEntries and procs, and bindEntries
// casts each slot to the signature its index implies.
enum { EP_Init, EP_Reinit, EP_Use, EP_End, EP_Version, EP_ErrStr, EP_N };
const char* const kEntries[EP_N] = {"tametire_init",    "tametire_reinit",  "tametire_use",
                                    "tametire_end",     "tametire_version", "tametire_errstr"};
void* procs[EP_N];
// One record serves all tires of this kind. Every successful acquire in New is paired with one
// release in Delete, and a null Handle means that the library is not loaded.
tTireAdapterLib tameLib{KindName, KindName, "tametire", kEntries, EP_N, procs, nullptr, 0,
                        "TameTire: can't get symbols from given library."};
// Read again by each New, so Calc-independent logging in Delete follows the setting found by the
// latest New.
int debugOn;
tTireTame storage;   /* what the quantities of deleted tires read */

}   // namespace

/* The entry points under the names other code and tests know them by. */
tTameInitFunc    p_tametire_init;
tTameReinitFunc  p_tametire_reinit;
tTameUseFunc     p_tametire_use;
tTameEndFunc     p_tametire_end;
tTameVersionFunc p_tametire_version;
tTameErrStrFunc  p_tametire_errstr;

namespace {

// Runs after each acquire and again once the library is unloaded, so that the typed pointers
// follow the procs table.
void bindEntries()
{
    p_tametire_init = reinterpret_cast<tTameInitFunc>(procs[EP_Init]);
    p_tametire_reinit = reinterpret_cast<tTameReinitFunc>(procs[EP_Reinit]);
    p_tametire_use = reinterpret_cast<tTameUseFunc>(procs[EP_Use]);
    p_tametire_end = reinterpret_cast<tTameEndFunc>(procs[EP_End]);
    p_tametire_version = reinterpret_cast<tTameVersionFunc>(procs[EP_Version]);
    p_tametire_errstr = reinterpret_cast<tTameErrStrFunc>(procs[EP_ErrStr]);
}

// Never returns null, because the result goes straight into a %s of the error messages.
const char* libError()
{
    const char* s = p_tametire_errstr != nullptr ? p_tametire_errstr() : nullptr;
    return s != nullptr ? s : "";
}

double ambientDegC()
{
    // Env.Temperature is in kelvin while the library's temperatures are handled in degC: 293.15
    // becomes 20.
    return Env.Temperature - 273.15;
}

// Used for a live tire and, when it is deleted, for the static storage record. Both calls must
// declare the same names, or some entries would keep pointing into freed memory.
void declQuants(tDDictPrefix* pfx, void* rec)
{
    auto* t = static_cast<tTireTame*>(rec);
    DDefDouble4(pfx, "TempCore", "degC", &t->TempCore, DVA_None);
    DDefDouble4(pfx, "TempCoreAvg", "degC", &t->TempCoreAvg, DVA_None);
    DDefDouble4(pfx, "TempSurf", "degC", &t->TempSurf, DVA_None);
    DDefDouble4(pfx, "Press", "bar", &t->Press, DVA_None);
    // Calc passes these two to the library but never overwrites them, so a value set from outside
    // stays in effect for the following calls.
    DDefDouble4(pfx, "TempRim", "degC", &t->TempRim, DVA_IO_Out);
    DDefDouble4(pfx, "TempTrack", "degC", &t->TempTrack, DVA_IO_Out);
}

/* A line counts for a key when it begins with the key's name. */
bool lineIs(const char* line, const char* key)
{
    return std::strncmp(line, key, std::strlen(key)) == 0;
}

}   // namespace

// Returns 0 when the solver settings are acceptable, otherwise -1 after logging. An unsupported
// value ends the scan at once, and no dimensions are published on any failure.
int TireTame_ScanPropertyFile(tInfo* inf, FILE* fp, const char* path, int tireNo)
{
    int solverMode = 0, calcFrame = 0;
    bool calcFrameGiven = false;
    // Only the stiffness has a fallback other than 0, so it is published even if the file has no
    // such key.
    float stiffness = 55000.0f, r0 = 0, width = 0, aspect = 0, rim = 0;
    struct { const char* key; float* value; } const numbers[] = {
        {"VERTICAL_STIFFNESS", &stiffness}, {"UNLOADED_RADIUS", &r0}, {"WIDTH", &width},
        {"ASPECT_RATIO", &aspect},          {"RIM_RADIUS", &rim},
    };
    char line[256], w1[256], w2[256];
    // A repeated key overwrites the earlier value, so the last readable one counts.
    while (std::fgets(line, sizeof line, fp) != nullptr) {
        if (lineIs(line, "SolverMode")) {
            int v = 0;
            if (std::sscanf(line, "%255s %255s %d", w1, w2, &v) != 3)
                continue;
            /* Only 1 and 2 exist; 0 is the same as no line. */
            if (v > 2 || v < 0) {
                LogErrF(EC_Init, "Tire %d '%s': supports only solvermode 1 and 2", tireNo, KindName);
                return -1;
            }
            solverMode = v;
        } else if (lineIs(line, "CalcFrame")) {
            if (std::sscanf(line, "%255s %255s %d", w1, w2, &calcFrame) != 3)
                continue;
            if (calcFrame != 1) {
                LogErrF(EC_Init, "Tire %d '%s': supports only the calculation frame 1", tireNo,
                        KindName);
                return -1;
            }
            calcFrameGiven = true;
        } else {
            // The three conversions need blanks around the separator: "WIDTH = 205" yields 205,
            // while "WIDTH=205" is a single word and leaves the value as it was. Keys must start
            // in the first column.
            for (const auto& n : numbers) {
                if (!lineIs(line, n.key))
                    continue;
                float v = 0;
                if (std::sscanf(line, "%255s %255s %g", w1, w2, &v) == 3)
                    *n.value = v;
                break;
            }
        }
    }
    // Tested after the whole file is read, so both missing settings are reported in the same
    // start.
    if (solverMode == 0 || !calcFrameGiven) {
        if (solverMode == 0)
            LogErrF(EC_Init, "Tire %d '%s': SolverMode not specified in Tire Property File '%s'.",
                    tireNo, KindName, path);
        if (!calcFrameGiven)
            LogErrF(EC_Init, "Tire %d '%s': CalcFrame not specified in Tire Property File '%s'.",
                    tireNo, KindName, path);
        return -1;
    }
    /* Values that stayed 0 (no key) are not written, so the tire file's keys stay. */
    TireAdapter_PublishDims(inf, 0.98 * r0, stiffness, width, r0, aspect, rim);
    return 0;
}

int TireTame_ReadPropertyFile(tInfo* inf, const char* path, int tireNo)
{
    int err = 0;
    FILE* fp = Plat_OpenRegular(path, PLAT_INPUT_FILE_MAX, &err);
    if (fp == nullptr) {
        LogErrF(EC_Init, "Tire %d '%s': Can't read Tire Property File '%s'.", tireNo, KindName, path);
        // A file that does not exist is fully explained by the first message; the reason is added
        // only for other failures.
        if (err != ENOENT)
            LogErrF(EC_Init, "Tire %d '%s': '%s': %s", tireNo, KindName, path, Plat_OpenRegularWhy(err));
        return -1;
    }
    const int rv = TireTame_ScanPropertyFile(inf, fp, path, tireNo);
    std::fclose(fp);
    return rv;
}

// Builds a tire in steps: library, record, file path, temperatures, property scan, common data,
// library handle. Once the library is acquired, every failure must leave through TireTame_Delete,
// which gives the library reference back and frees what exists so far.
void* TireTame_New(tInfo* inf, const char* dir, int tireNo, int side, int twin)
{
    debugOn = TireAdapter_DebugSwitch("TameTire.Debug");
    if (debugOn)
        Log("::: *** TameTire Tire %i New\n", tireNo);
    if (TireAdapter_CheckKind(inf, tireNo, KindName) != 0)
        return nullptr;

    if (tameLib.Handle == nullptr && debugOn)
        Log(":::     Loading Michelin TameTire library\n");
    // A failed acquire returns directly, without Delete, as there is no reference to release yet.
    if (TireAdapterLib_Acquire(&tameLib, debugOn) != 0)
        return nullptr;
    bindEntries();
    if (debugOn) {
        // The extra byte keeps the text terminated even if the library fills 16 characters without
        // a terminator.
        char version[17] = {};
        p_tametire_version(version);
        version[16] = '\0';
        Log("::: TameTire Version %s\n", version);
    }

    auto* t = static_cast<tTireTame*>(std::calloc(1, sizeof(tTireTame)));
    if (t == nullptr) {
        // With a null instance, Delete does nothing but release the library.
        TireTame_Delete(nullptr);
        return nullptr;
    }
    TireCommon_Init(&t->Common);
    t->Common.TireNo = tireNo;
    t->Common.Twin = twin;

    std::string path;
    if (TireAdapter_PropertyPath(inf, dir, "PropertyFile", path) != 0) {
        if (debugOn)
            Log(":::     Error when trying to read quorvant\n");
        TireTame_Delete(t);
        return nullptr;
    }
    t->PropFile = strdup(path.c_str());
    t->PropFileTime = static_cast<int>(EnvUtils_FileModTime(path.c_str()));

    // Ambient temperature is the default for each start temperature the parameters do not give.
    const double amb = ambientDegC();
    t->TempInitAir = iGetDoubleDef(inf, "Init.TempInternalAir", amb);
    t->TempInitCore = iGetDoubleDef(inf, "Init.TempCore", amb);
    t->TempInitSurf = iGetDoubleDef(inf, "Init.TempSurf", amb);
    t->TempTrack = iGetDoubleDef(inf, "Init.TempTrack", amb);
    t->TempAmbient = amb;
    t->TempRim = amb;

    // Must come before TireCommon_Read, which reads the same parameters the scan publishes the
    // dimensions to. The result is dropped on purpose, since errors are already logged.
    TireTame_ReadPropertyFile(inf, t->PropFile, tireNo);

    TireCommon_Init(&t->Common);
    if (TireCommon_Read(&t->Common, inf, tireNo, side, twin) != 0) {
        TireTame_Delete(t);
        return nullptr;
    }

    // The second argument is 0 for even and 1 for odd tire numbers, so tire 2 passes 0 and tire 3
    // passes 1.
    const int h = p_tametire_init(t->PropFile, tireNo % 2);
    if (h < 0) {
        LogErrF(EC_Init, "TameTire %s returns error %d:\n%s", Tire_WheelName(tireNo), h, libError());
        TireTame_Delete(t);
        return nullptr;
    }
    t->Handle = h;
    // Zero is a valid handle, so a separate flag tells Delete whether there is a handle to end and
    // quantities to redirect.
    t->Initialised = 1;
    p_tametire_reinit(h, t->TempInitAir, t->TempInitCore, t->TempInitSurf);
    return t;
}

// Takes load, inclination and friction from the interface and writes forces, torques and slips
// back. The two preparation modes return 0 and leave everything untouched.
int TireTame_Calc(void* inst, void* vIF, double dt)
{
    auto* t = static_cast<tTireTame*>(inst);
    auto* IF = static_cast<tTireIF*>(vIF);
    const int mode = IF->TireCalcMode;
    if (mode == TireCalcPrepModel || mode == TireCalcPrepOrientation)
        return 0;

    // Time stays 0 in the model check, and the heading is integrated only in simulation mode: a
    // turn rate of 0.5 rad/s over 0.001 s adds 0.0005 rad.
    double time = 0.0;
    if (AppStartInfo.ModelCheck == 0) {
        time = SimCore.Time;
        if (mode == TireCalcSim)
            t->Heading += IF->Rim_turnv * dt;
    }
    t->TempAmbient = ambientDegC();
    // The clamp is written to the interface itself, so the caller sees the corrected load too.
    if (IF->Frc_W[2] < 0)
        IF->Frc_W[2] = 0;

    double* out = t->Out;
    const int rv = p_tametire_use(t->Handle, dt, IF, IF->Rim_rotv, t->TempRim, IF->Frc_W[2],
                                  IF->InclinAngle, IF->muRoad, t->TempTrack, t->TempAmbient, time,
                                  t->Heading, out);
    // Returns before any output is copied, so forces and slips in the interface keep their
    // previous values.
    if (rv < 0) {
        LogErrF(EC_Sim, "TameTire %s returns error %d:\n%s", Tire_WheelName(t->Common.TireNo), rv,
                libError());
        return -1;
    }
    // Only the two horizontal forces are taken over; the vertical force is an input here and
    // remains as clamped above.
    IF->Frc_W[0] = out[TameOut_Fx];
    IF->Frc_W[1] = out[TameOut_Fy];
    IF->Trq_W[0] = out[TameOut_Mx];
    /* The library's rolling resistance does not know the direction of rolling. */
    IF->Trq_W[1] = IF->Rim_rotv < 0 ? -out[TameOut_My] : out[TameOut_My];
    IF->Trq_W[2] = out[TameOut_Mz];
    IF->Slp = out[TameOut_Slip];
    IF->Alpha = out[TameOut_Alpha];
    IF->rBelt_eff = out[TameOut_rEff];
    // Needs the effective radius just stored: 0.3 m at 100 rad/s gives 30 m/s.
    IF->vBelt = IF->rBelt_eff * IF->Rim_rotv;
    t->TempCore = out[TameOut_TempCore];
    t->TempCoreAvg = out[TameOut_TempCoreAvg];
    t->TempSurf = out[TameOut_TempSurf];
    t->Press = out[TameOut_Press];
    t->Common.RadialStiffness = out[TameOut_RadialStiffness];
    t->Common.NomRadius = out[TameOut_UnloadedRadius];
    return 0;
}

// Accepts null, a half-made tire or a finished one, and releases one library reference in each
// case.
void TireTame_Delete(void* inst)
{
    auto* t = static_cast<tTireTame*>(inst);
    if (t != nullptr) {
        if (debugOn)
            Log("::: *** TameTire Delete\n");
        /* Only a finished tire has declared its quantities. */
        if (t->Initialised) {
            // Number and twin flag select the quantity names, so storage must carry this tire's
            // values before the declaration. That redirects the entries away from the record,
            // which is freed below.
            storage.Common.TireNo = t->Common.TireNo;
            storage.Common.Twin = t->Common.Twin;
            TireAdapter_DeclQuants(KindName, t->Common.TireNo, t->Common.Twin, declQuants, &storage);
            if (p_tametire_end != nullptr)
                p_tametire_end(t->Handle);
        }
        /* A half-made tire still holds what TireCommon_Read took; the class has freed it (and
         * cleared the fields) for a finished one. */
        TireCPMod_Delete(t->Common.CPMod);
        TireCommon_FreeRoad(&t->Common);
        std::free(t->PropFile);
        std::free(t);
    }
    // Comes last because p_tametire_end lies in the library and must run while it is still loaded.
    TireAdapterLib_Release(&tameLib, debugOn);
    if (tameLib.Handle == nullptr)
        bindEntries();
}

void TireTame_DeclQuants(void* inst)
{
    auto* t = static_cast<tTireTame*>(inst);
    if (t == nullptr)
        return;
    TireAdapter_DeclQuants(KindName, t->Common.TireNo, t->Common.Twin, declQuants, t);
}

void Tire_TameTire_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, TireTame_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, TireTame_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, TireTame_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, TireTame_DeclQuants);
    Model_SetSlot(&d, 8, ParamsChanged_IgnoreCheck);
    // Zero because Calc relies on load, inclination and friction already being in the interface,
    // unlike a kind that finds its own road contact.
    Model_SetSlotInt(&d, TIRE_SLOT_OWNROADCONTACT, 0);
    Model_RegisterStd(ModelClass_Tire, KindName, &d);
}
