/*
 * The shared frame of the tire-library kinds (see TireAdapter.h). A library is loaded by the
 * first tire of its kind and unloaded by the Delete that brings its tire count back to 0, also
 * when the first New fails half-way; the next test run loads it again.
 */
#include "tire/adapters/TireAdapter.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "road/Road.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Supplies the steps that library-based tire kinds have in common, from reading the tire file to
// handing results back to the vehicle. Setup checks the kind, resolves the property file and takes
// a counted hold on the run-time library, with -1 telling the caller to give up. During
// calculation, road queries are answered from a road record whose mode, flat-road flag and height
// hint must be set beforehand, and contact results are copied out with the twin moment added. The
// library record is shared by the tires of a kind, while a road record carries one tire's handle
// and attachment.
const char* const TireAdapter_LibSuffix = ".so";

// Fills only the slot chosen by Twin. The other slot, TireCalcMode, FlatRoad and ZHint keep their
// old values, so the caller has to set the last three before the first query.
void TireLibRoadCtx_Init(tTireLibRoadCtx* rc, const tTireCommon* tc)
{
    const int slot = tc->Twin ? 1 : 0;
    rc->Twin = tc->Twin ? 1 : 0;
    rc->RoadHandle[slot] = tc->RoadHandle;
    rc->CPMod[slot] = tc->CPMod;
    rc->MuRoadQuant = tc->MuRoadQuant;
    rc->onRoad = 0;
    rc->MuModelCheck = 0.0;
}

int TireLibRoad_Eval(tTireLibRoadCtx* rc, double x, double y, double* z, double* mu)
{
    // The model check returns before any road handle is touched, so it works on a plane at height
    // 0 even without a road.
    if (rc->TireCalcMode == TireCalcModelCheck) {
        rc->onRoad = 1;
        *z = 0.0;
        *mu = rc->MuModelCheck;
        return 1;
    }
    const int slot = rc->Twin ? 1 : 0;
    const int mode = rc->TireCalcMode;
    // The preset is a level road at height 0 with friction 1. Modes not listed below, and
    // flat-road tires, keep it; the nonzero class matters because 0 means off the road.
    tRoadGeoEvalOut road{};
    road.x = x;
    road.y = y;
    road.Normal[2] = 1.0;
    road.Class = 1;
    road.Friction = 1.0;
    if ((mode == TireCalcPrepOrientation || mode == TireCalcPrepWhlRoad || mode == TireCalcSim) &&
        !rc->FlatRoad) {
        const double q[3] = {x, y, rc->ZHint};
        if (RoadGeoEval(rc->RoadHandle[slot], nullptr, q, &road) != 0) {
            // A failed evaluation may leave the record partly filled, so it is rebuilt; class 0
            // then leads to the error branch below.
            road = tRoadGeoEvalOut{};
            road.x = x;
            road.y = y;
            road.z = rc->ZHint;
            road.Normal[2] = 1.0;
            road.Class = 0;
            road.Friction = 1.0;
        } else {
            double vel[3] = {0.0, 0.0, 0.0};
            // The attachment has the last word on the class: a 0 from it also counts as leaving
            // the road, even where the road itself was found.
            road.Class = TireCPMod_Calc(rc->CPMod[slot], &road, 0.0, vel);
        }
    }
    double f = road.Friction;
    // Applied after road and attachment, and to the flat preset too, but not to the model-check
    // friction, which has already returned.
    if (rc->MuRoadQuant != nullptr)
        f = DVA_ApplyToValue(rc->MuRoadQuant, f);
    rc->onRoad = road.Class;
    if (road.Class == 0) {
        LogErrF(EC_Sim, "Vehicle leaves road at about x=%g, y=%g z=%g", x, y, rc->ZHint);
        *z = rc->ZHint;
        *mu = f;
        return 0;
    }
    *z = road.z;
    *mu = f;
    return road.Class;
}

int TireAdapter_DebugSwitch(const char* key)
{
    return SimCore.SimParam != nullptr ? iGetLongDef(SimCore.SimParam, key, 0) : 0;
}

int TireAdapter_CheckKind(tInfo* inf, int tireNo, const char* ownKind)
{
    // Starts at -1 so that a version left unset fails the comparison with 1.
    int ver = -1;
    const char* v = FileIdent_CheckVariant(inf, "Tire", -1, -1, &ver);
    if (v == nullptr)
        return -1;
    if (std::strcmp(v, ownKind) != 0) {
        LogErrF(EC_Init, "Tire %d: Wrong Kind (got '%s', expected '%s %d')", tireNo, v, ownKind, 1);
        return -1;
    }
    if (ver != 1) {
        LogErrF(EC_Init, "Tire %d '%s': Wrong version (got %d, expected %d)", tireNo, ownKind, ver, 1);
        return -1;
    }
    return 0;
}

int TireAdapter_PropertyPath(tInfo* inf, const char* dir, const char* key, std::string& path)
{
    const char* name = iGetString(inf, key);
    if (name == nullptr || name[0] == '\0')
        return -1;
    const std::string joined = EnvUtils_PathJoin(2, dir != nullptr ? dir : "", name);
    char* found = InfoFindFile(joined.c_str(), 0);
    // If the search finds nothing, the joined name is still returned with 0, so success does not
    // prove that the file exists. The name is copied before the found string is freed.
    path = found != nullptr ? found : joined;
    std::free(found);
    return 0;
}

std::string TireAdapterLib_Path(const tTireAdapterLib* lib)
{
    const std::string key = std::string(lib->Kind) + ".LibPath";
    const char* given = SimCore.SimParam != nullptr
                            ? iGetStringPlatformDef(SimCore.SimParam, key.c_str(), "")
                            : "";
    if (given != nullptr && given[0] != '\0')
        return EnvUtils_PathJoin(2, SimCore.Dir.Project, given);
    const std::string file = std::string(lib->DefaultBase) + TireAdapter_LibSuffix;
    return EnvUtils_PathJoin(3, SimCore.Dir.Home, "lib", file.c_str());
}

int TireAdapterLib_Acquire(tTireAdapterLib* lib, int debug)
{
    if (lib->Handle == nullptr) {
        const std::string path = TireAdapterLib_Path(lib);
        if (debug)
            Log("::: *** Load Library '%s'\n", path.c_str());
        void* h = EnvUtils_LoadLibrary(path.c_str());
        if (h == nullptr) {
            const char* err = EnvUtils_LoadError();
            LogErrF(EC_Init, "%s: Could not load library '%s': %s", lib->MsgName, path.c_str(),
                    err != nullptr ? err : "");
            return -1;
        }
        bool missing = false;
        // Without MissingMsg the loop stops at the first missing entry and names it. With
        // MissingMsg it runs on, so the debug log lists every missing entry before the single
        // error.
        for (int i = 0; i < lib->nEntries; i++) {
            lib->Procs[i] = EnvUtils_GetProcAddress(h, lib->Entries[i]);
            if (lib->Procs[i] != nullptr)
                continue;
            missing = true;
            if (lib->MissingMsg == nullptr) {
                LogErrF(EC_Init, "%s: Entry point '%s' missing in library '%s'", lib->MsgName,
                        lib->Entries[i], path.c_str());
                break;
            }
            if (debug)
                Log(":::     Can't get symbol %s from lib\n", lib->Entries[i]);
        }
        if (missing) {
            if (lib->MissingMsg != nullptr)
                LogErrF(EC_Init, "%s", lib->MissingMsg);
            // Entries resolved before the failure are cleared too, as they would point into
            // unloaded code. Handle is still NULL, so the next tire tries the load again.
            for (int k = 0; k < lib->nEntries; k++)
                lib->Procs[k] = nullptr;
            EnvUtils_FreeLibrary(h);
            return -1;
        }
        lib->Handle = h;
    }
    // Counted only on success, so each successful call needs one release.
    lib->Count++;
    return 0;
}

void TireAdapterLib_Release(tTireAdapterLib* lib, int debug)
{
    // With two tires, the first release goes from 2 to 1 and keeps the library, the second reaches
    // 0 and unloads it. The guard keeps the count from going negative.
    if (lib->Count > 0)
        lib->Count--;
    if (lib->Count > 0 || lib->Handle == nullptr)
        return;
    if (debug)
        Log("::: *** Unload Library\n");
    for (int k = 0; k < lib->nEntries; k++)
        lib->Procs[k] = nullptr;
    EnvUtils_FreeLibrary(lib->Handle);
    lib->Handle = nullptr;
}

void TireAdapter_PublishDims(tInfo* inf, double kinRollRadius, double radialStiffness,
                             double nomWidth, double nomRadius, double aspectRatio,
                             double rimRadius)
{
    TireCommon_WriteDims(inf, kinRollRadius, radialStiffness, 0.0, 0.0, nomWidth, nomRadius,
                         aspectRatio, rimRadius);
}

void TireAdapter_TwinTorque(tTireIF* IF)
{
    // The negated comparison also returns for a NaN offset; an offset to either side counts.
    if (!(std::fabs(IF->TwinOffset_C[1]) > 0.01))
        return;
    const double* o = IF->TwinOffset_C;
    const double* f = IF->Frc_C;
    // With offset (0, 0.15, 0) and force (100, 0, 4000), x gains 600 and z loses 15. The terms
    // accumulate, so Trq_C must be freshly set before each call.
    IF->Trq_C[0] += o[1] * f[2] - o[2] * f[1];
    IF->Trq_C[1] += o[2] * f[0] - o[0] * f[2];
    IF->Trq_C[2] += o[0] * f[1] - o[1] * f[0];
}

void TireAdapter_OwnContactResults(tTireIF* IF, int onRoad, const double frcC[3],
                                   const double trqC[3], const double pt0[3], double rBeltEff,
                                   bool wc2p)
{
    IF->onRoad = onRoad;
    for (int i = 0; i < 3; i++) {
        IF->Frc_C[i] = frcC[i];
        IF->Trq_C[i] = trqC[i];
        IF->P_t_0[i] = pt0[i];
        if (wc2p)
            IF->WC2P_0[i] = pt0[i] - IF->WC_t_0[i];
    }
    // Must follow the loop, which overwrites Trq_C and supplies the Frc_C used for the moment.
    TireAdapter_TwinTorque(IF);
    IF->rBelt_eff = rBeltEff;
    IF->vBelt = rBeltEff * IF->Rim_rotv;
}

void TireAdapter_QuantPrefix(tDDictPrefix* pfx, const char* kind, int tireNo, int twin)
{
    // Tire 12 of kind "FTire" as a twin gives "FTire.Tr.", the wheel name, then ".Twin.".
    const char* tr = tireNo >= 20 ? "Tr2." : tireNo >= 10 ? "Tr." : "";
    DDictPrefixSet(pfx, "%s.%s%s%s.", kind, tr, Tire_WheelName(tireNo), twin ? ".Twin" : "");
}

void TireAdapter_DeclQuants(const char* kind, int tireNo, int twin,
                            void (*decl)(tDDictPrefix* pfx, void* rec), void* rec)
{
    // The prefix exists only for the duration of decl, which must not keep the pointer.
    tDDictPrefix* pfx = DDictPrefixNew(nullptr);
    if (pfx == nullptr)
        return;
    TireAdapter_QuantPrefix(pfx, kind, tireNo, twin);
    decl(pfx, rec);
    DDictPrefixDelete(pfx);
}

void TireAdapter_WheelInertia(tInfo* inf, double libMass, const double libI[3])
{
    /* Without wheel data of its own the tire file leaves the wheel to the vehicle data set;
     * writing the difference to nothing would give the car a wheel of negative mass and
     * inertia in place of its own. */
    if (!iKeyExists(inf, "Wheel.mass"))
        return;
    // The result replaces the input, so a second call would subtract again: 20 with a library part
    // of 8 gives 12, then 4.
    InfoSetDouble(inf, "Wheel.mass", iGetDoubleDef(inf, "Wheel.mass", 0.0) - libMass);
    int rows = 0;
    double* I = iGetTableDef(inf, "Wheel.I", nullptr, 1, &rows);
    double w[3] = {0.0, 0.0, 0.0};
    if (I != nullptr && rows == 3)
        for (int i = 0; i < 3; i++)
            w[i] = I[i];
    std::free(I);
    // Values are stored with four decimals, so 0.73456 becomes 0.7346.
    InfoSetStringF(inf, "Wheel.I", "%.4f %.4f %.4f", w[0] - libI[0], w[1] - libI[1],
                   w[2] - libI[2]);
}
