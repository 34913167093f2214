/*
 * Tire kind TASS_MF (see TireMFSwift.h). The library and its process-wide simulation object
 * live from the first TASS_MF tire to the Delete of the last. The library reads the property
 * file itself; the adapter reads it too (into the tire file) for the vertical law it uses in
 * the preparation modes and for the dimensions it publishes to the tire class.
 */
#include "tire/adapters/TireMFSwift.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "tire/TirFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* KindName = "TASS_MF";
constexpr const char* Msg = "MF-Tyre/MF-Swift";

// Indices into both kEntries and procs. The two lists must keep the same order, and E_N must stay
// last because it gives their length.
enum {
    E_Major, E_Minor, E_Patch, E_SimCreate, E_SimLog, E_SimVarinf, E_SimTerm, E_TireCreate,
    E_Solver, E_RoadType, E_Callback, E_Side, E_Contact, E_Dyn, E_MF, E_PropFile, E_TireInit,
    E_GetProp, E_SetInput, E_Update, E_GetOutput, E_TireTerm, E_SimMode, E_N
};
const char* const kEntries[E_N] = {
    "mfs_api_get_major_version",
    "mfs_api_get_minor_version",
    "mfs_api_get_patch_version",
    "mfs_api_simulation_create",
    "mfs_api_simulation_set_log_handler",
    "mfs_api_simulation_get_varinf_size",
    "mfs_api_simulation_terminate",
    "mfs_api_tire_create",
    "mfs_api_tire_initialize_solver_mode",
    "mfs_api_tire_initialize_road_type",
    "mfs_api_tire_initialize_external_road_callback",
    "mfs_api_tire_initialize_tire_side",
    "mfs_api_tire_initialize_contact_mode",
    "mfs_api_tire_initialize_dynamics_mode",
    "mfs_api_tire_initialize_magic_formula_mode",
    "mfs_api_tire_initialize_tire_property_file",
    "mfs_api_tire_init",
    "mfs_api_tire_get_property_value",
    "mfs_api_tire_set_input",
    "mfs_api_tire_update",
    "mfs_api_tire_get_output",
    "mfs_api_tire_terminate",
    "mfs_api_tire_initialize_simulation_mode",
};
void* procs[E_N];
// Ties the names to the table they are resolved into. Its count and handle tell releaseLib whether
// the caller holds the last tire.
tTireAdapterLib mfsLib{KindName, Msg, "mfswift_tire_interface", kEntries, E_N, procs, nullptr, 0,
                       "MF-Tyre/MF-Swift: Problem loading MF-Tire/MF-Swift library API."};
// One object shared by the tires: created by the first New, null again once releaseLib has ended
// it.
void* simObj;
int debugOn;
int logGenMsg = 1;
char msgBuf[1024];

/* What the quantities of deleted tires read. Its array never moves, so the quantities of every
 * deleted tire stay valid however many tires go. */
tTireMFSwift storage;
// Nothing here writes results into it, so it does not preserve the last values of a deleted tire.
double storageOut[MFSOut_MinLen];

/* An entry point in its own type. */
template <class F>
F ep(int i)
{
    // The table holds untyped pointers, so the type given must match the entry. It may be called
    // only while the library is loaded.
    return reinterpret_cast<F>(procs[i]);
}

// Codes are 0 or above, which leaves -1 free for a word that is not in the list.
struct tWord { const char* word; int code; };
constexpr tWord kRoadMethods[] = {{"default_flat", 1}, {"internal", 2}, {"external", 3}};
constexpr tWord kSides[] = {{"left", 1}, {"right", 2}, {"symmetric", 3}, {"mirror", 4}};
constexpr tWord kContacts[] = {{"smooth_road", 1}, {"moving_road", 3}, {"3D", 5}};
constexpr tWord kDynamics[] = {{"steady_state", 0}, {"linear", 1}, {"non_linear", 2},
                               {"rigid_ring", 3}};
constexpr tWord kSlipForces[] = {{"no_MagicFormular", 0}, {"long_only", 1}, {"lat_only", 2},
                                 {"uncombined", 3},       {"combined", 4},  {"combined_turnslip", 5}};

/* The code of a word: 0 for a missing key (the getter reported it); -1 after the error for a
 * word not in the list. */
template <size_t N>
int wordCode(const char* value, const tWord (&words)[N], const char* what)
{
    if (value == nullptr)
        return 0;
    // The comparison is exact, capitals included: "external" gives 3, "External" gives -1 and an
    // error.
    for (const tWord& w : words)
        if (std::strcmp(value, w.word) == 0)
            return w.code;
    LogErrF(EC_Init, "%s: %s = %s is not valid", Msg, what, value);
    return -1;
}

struct tQuant { int index; const char* name; const char* unit; };
// Indices 24 to 29 have no quantity. Keep the highest index in the last entry, because the check
// below the table looks only at that one.
constexpr tQuant kQuants[] = {
    {0, "contact_point_force_longitudinal", "N"},  {1, "contact_point_force_lateral", "N"},
    {2, "contact_point_force_vertical", "N"},      {3, "contact_point_moment_roll", "Nm"},
    {4, "contact_point_moment_pitch", "Nm"},       {5, "contact_point_moment_yaw", "Nm"},
    {6, "slip_ratio_longitudinal", ""},            {7, "slip_angle_lateral", "rad"},
    {8, "inclination_angle", "rad"},               {9, "turn_slip", "1/m"},
    {10, "contact_point_velocity_longitudinal", "m/s"}, {11, "loaded_radius", "m"},
    {12, "effective_rolling_radius", "m"},         {13, "deflection_vertical", "m"},
    {14, "contact_patch_length", "m"},             {15, "pneumatic_trail", "m"},
    {16, "peak_friction_longitudinal", ""},        {17, "peak_friction_lateral", ""},
    {18, "relaxation_length_longitudinal", "m"},   {19, "relaxation_length_lateral", "m"},
    {20, "slip_velocity_longitudinal", "m/s"},     {21, "slip_velocity_lateral", "m/s"},
    {22, "compression_velocity_vertical", "m/s"},  {23, "angular_velocity_yaw", "m/s"},
    {30, "contact_point_coordinate_x", "m"},       {31, "contact_point_coordinate_y", "m"},
    {32, "contact_point_coordinate_z", "m"},       {33, "road_normal_component_x", ""},
    {34, "road_normal_component_y", ""},           {35, "road_normal_component_z", ""},
    {36, "effective_road_height", "m"},            {37, "effective_road_slope", "rad"},
    {38, "effective_road_curvature", "1/m"},       {39, "effective_road_banking", "rad"},
};
static_assert(kQuants[sizeof kQuants / sizeof kQuants[0] - 1].index < MFSOut_MinLen);

// Here rec is the output array itself, not the tire. It must hold at least MFSOut_MinLen values
// and outlive the quantities.
void declQuants(tDDictPrefix* pfx, void* rec)
{
    double* out = static_cast<double*>(rec);
    for (const tQuant& q : kQuants)
        DDefDouble4(pfx, q.name, q.unit, &out[q.index], DVA_None);
}

/* Ends the simulation object when no tire is left, then gives the library back. */
void releaseLib()
{
    // Count still includes the caller at this point, so 1 means that the last tire is going. The
    // object has to end before the release below, as ending it needs a library entry point.
    if (mfsLib.Count <= 1 && mfsLib.Handle != nullptr) {
        if (debugOn)
            Log("::: ** MF-Tire/MF-Swift Closing Simulation Object\n");
        if (simObj != nullptr && ep<tMFSObjFunc>(E_SimTerm)(simObj) == 0 && debugOn)
            Log("::: MF-Tyre/MF-Swift: Error terminating simulation object\n");
        // Cleared even if the termination failed, so the next first tire creates a new object.
        simObj = nullptr;
        if (debugOn)
            Log("::: ** Unload Library\n");
    }
    TireAdapterLib_Release(&mfsLib, 0);
}

// Passes the inputs, computes, then fetches the results. The library returns 0 on failure, which
// skips the remaining calls, so after false the output arrays may still hold an earlier step.
bool step(tTireMFSwift* t)
{
    void* tire = t->Tire;
    return ep<tMFSTireInputFunc>(E_SetInput)(tire, t->Input) != 0 &&
           ep<tMFSObjFunc>(E_Update)(tire) != 0 &&
           ep<tMFSTireOutputFunc>(E_GetOutput)(tire, t->Frc, t->Trq, t->Out, t->OutLen) != 0;
}

/* The matrix of frame C given by rows, into the library's column order. */
void columns(const double* rows, double* cols)
{
    // Element rows[1], row 0 and column 1, goes to cols[3].
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            cols[3 * j + i] = rows[3 * i + j];
}

// Copies the library's outputs into IF and builds the contact frame from them. It relies on a
// successful step just before.
void results(tTireMFSwift* t, tTireIF* IF, bool modelCheck)
{
    const double* o = t->Out;
    TireAdapter_OwnContactResults(IF, t->Road.onRoad, t->Frc, t->Trq, o + MFSOut_Px,
                                  o[MFSOut_rEff], true);
    // In the model check the load and the friction are what the caller asked for, so they are kept
    // and not overwritten by the computed ones.
    if (!modelCheck) {
        IF->Frc_W[2] = o[MFSOut_Fz];
        IF->muRoad = o[MFSOut_MuX];
    }
    IF->Frc_W[0] = o[MFSOut_Fx];
    IF->Frc_W[1] = o[MFSOut_Fy];
    for (int i = 0; i < 3; i++) {
        IF->Trq_W[i] = o[MFSOut_Mx + i];
        IF->Nev_0[i] = o[MFSOut_Nx + i];
    }
    IF->Slp = o[MFSOut_Slip];
    IF->Alpha = o[MFSOut_Alpha];
    IF->InclinAngle = o[MFSOut_Inclin];
    IF->TurnSlp = o[MFSOut_TurnSlip];
    IF->P_v0_W[0] = o[MFSOut_Vx];
    IF->P_v0_W[1] = o[MFSOut_VSlipY];
    IF->P_v0_W[2] = o[MFSOut_VCompress];
    IF->rLoaded = o[MFSOut_rLoaded];
    IF->Rim_turnv = o[MFSOut_YawRate];

    /* Contact frame: x along the wheel heading in the road plane, z the road normal. A spin
     * axis along the normal has no heading: the previous frame stays. */
    const double a[3] = {IF->C_Tr2Fr0[1], IF->C_Tr2Fr0[4], IF->C_Tr2Fr0[7]};
    const double* n = IF->Nev_0;
    // Cross product of the spin axis and the normal. An upright wheel on a flat road, a = (0, 1,
    // 0) and n = (0, 0, 1), gives x = (1, 0, 0), and n cross x below gives y = (0, 1, 0).
    double x[3] = {a[1] * n[2] - a[2] * n[1], a[2] * n[0] - a[0] * n[2], a[0] * n[1] - a[1] * n[0]};
    const double len = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    // Written as a negation so that a length that is not a number returns here too.
    if (!(len > 1e-12))
        return;
    // Needed because a tilted axis is not square to the normal: with 10 degrees of inclination the
    // length is about 0.985.
    for (double& v : x)
        v /= len;
    const double y[3] = {n[1] * x[2] - n[2] * x[1], n[2] * x[0] - n[0] * x[2], n[0] * x[1] - n[1] * x[0]};
    // The axes become the columns of the matrix, which is stored by rows.
    for (int i = 0; i < 3; i++) {
        IF->W_Tr2Fr0[3 * i] = x[i];
        IF->W_Tr2Fr0[3 * i + 1] = y[i];
        IF->W_Tr2Fr0[3 * i + 2] = n[i];
    }
}

/* The model check: a static wheel at the origin at the asked load, found by moving its height
 * until the library's vertical force matches. */
int calcModelCheck(tTireMFSwift* t, tTireIF* IF)
{
    const tTireCommon& tc = t->Common;
    t->Road.MuModelCheck = IF->muRoad;
    const double g = IF->InclinAngle, cg = std::cos(g), sg = std::sin(g);
    // First guess from a linear spring: radius 0.3 m, 4000 N and 200000 N/m give 0.28 m for an
    // upright wheel. The cosine turns the loaded radius into a height.
    double h = cg * (tc.NomRadius - IF->Frc_W[2] / tc.RadialStiffness);
    double* in = t->Input;
    in[1] = in[2] = 0.0;
    in[4] = IF->P_v0_W[0];
    in[5] = IF->P_v0_W[1];
    in[6] = 0.0;
    in[7] = in[8] = in[9] = 0.0;
    // Tilts the wheel about the x axis by the inclination angle.
    const double rot[9] = {1, 0, 0, 0, cg, -sg, 0, sg, cg};
    columns(rot, in + 10);
    in[19] = 0.0;
    in[20] = IF->Rim_rotv;
    // A load of zero or below becomes 0.001 N, so the search is for a wheel that barely touches.
    // The caller finds the raised value in IF afterwards.
    if (IF->Frc_W[2] <= 0.0)
        IF->Frc_W[2] = 0.001;
    for (int round = 0; round < 1000; round++) {
        t->Road.ZHint = h;
        // Time moves on by 1 ms per round, so the library sees a new step each time and not a
        // repetition.
        in[0] += 0.001;
        in[3] = h;
        if (!step(t))
            return -1;
        const double d = IF->Frc_W[2] - t->Frc[2];
        if (std::fabs(d) <= 0.01)
            break;
        // Too little force lowers the wheel: 200 N short at 200000 N/m moves it down by 1 mm. The
        // search ends within 0.01 N, or after 1000 rounds with the last step's result.
        h -= d / tc.RadialStiffness * cg;
    }
    results(t, IF, true);
    return 0;
}

/* Frees what New made; the last tire gives the library back. */
void destroy(tTireMFSwift* t, bool finished)
{
    if (t != nullptr) {
        if (debugOn)
            Log(":::     MF-Tire/MF-Swift Terminate Tire %i\n", t->Common.TireNo);
        // Moves the quantities to the module's array before Out is freed. A tire that failed in
        // New has declared none.
        if (finished) {
            storage.Common.TireNo = t->Common.TireNo;
            storage.Common.Twin = t->Common.Twin;
            TireAdapter_DeclQuants("MFSwift", t->Common.TireNo, t->Common.Twin, declQuants,
                                   storageOut);
        }
        if (t->Tire != nullptr && ep<tMFSObjFunc>(E_TireTerm)(t->Tire) == 0 && debugOn)
            Log("::: MF-Tyre/MF-Swift: Error terminating tire object\n");
        TireCPMod_Delete(t->Common.CPMod);
        TireCommon_FreeRoad(&t->Common);
        std::free(t->PropFile);
        std::free(t->Out);
        std::free(t);
    }
    releaseLib();
}

// Error exit of New after the library was acquired; a plain return there would keep the library
// from being given back.
void* failNew(tTireMFSwift* t)
{
    if (debugOn)
        Log("::: *** Delete MF-Tire/MF-Swift Tire\n");
    destroy(t, false);
    return nullptr;
}

/* The library's output array must hold what the quantities read; a length beyond any sensible
 * array is refused. */
constexpr int64_t MaxOutLen = 1 << 20;

}   // namespace

int TireMFSwift_ParamsChanged(void*)
{
    return 1;
}

void TireMFSwift_Message(int level, const char* text)
{
    if (text == nullptr)
        return;
    // Text beyond 1023 characters is cut.
    std::snprintf(msgBuf, sizeof msgBuf, "%s", text);
    // The LogGenMsg switch silences only levels up to 2; errors are reported regardless.
    if (level > 2)
        LogErrF(EC_Sim, "%s: %s", Msg, msgBuf);
    else if (logGenMsg)
        Log("%s\n", msgBuf);
}

int TireMFSwift_RoadCallback(void*, void*, const double* xy, double* z, double* fric3, void* ctx)
{
    auto* rc = static_cast<tTireLibRoadCtx*>(ctx);
    double zr = 0.0, mu = 1.0;
    // Returning 0 tells the library that the road failed; z and fric3 are then left unwritten.
    if (TireLibRoad_Eval(rc, xy[0], xy[1], &zr, &mu) == 0)
        return 0;
    *z = zr;
    // The road has one friction value, used for both directions.
    fric3[0] = fric3[1] = mu;
    fric3[2] = 0.0;
    return 1;
}

void* TireMFSwift_New(tInfo* inf, const char* dir, int tireNo, int side, int twin)
{
    debugOn = TireAdapter_DebugSwitch("TASS_MF.Debug");
    logGenMsg = SimCore.SimParam != nullptr ? iGetLongDef(SimCore.SimParam, "TASS_MF.LogGenMsg", 1)
                                            : 1;
    if (debugOn)
        Log("::: *** MF-Tire/MF-Swift Tire %i New\n", tireNo);
    if (TireAdapter_CheckKind(inf, tireNo, KindName) != 0)
        return nullptr;

    if (mfsLib.Handle == nullptr && debugOn)
        Log(":::     Loading MF-Tire/MF-Swift library\n");
    // From here on the tire counts as a user of the library, so each later error must pass through
    // releaseLib, directly or through failNew.
    if (TireAdapterLib_Acquire(&mfsLib, debugOn) != 0)
        return nullptr;
    // Only when no tire has made the object yet. If the message handler is refused, releaseLib
    // also ends the new object.
    if (simObj == nullptr) {
        if (debugOn)
            Log("::: Using MF-Tire/MF-Swift %i.%i.%i\n", ep<tMFSVersionFunc>(E_Major)(),
                ep<tMFSVersionFunc>(E_Minor)(), ep<tMFSVersionFunc>(E_Patch)());
        simObj = ep<tMFSSimCreateFunc>(E_SimCreate)();
        const char* err = nullptr;
        if (simObj == nullptr)
            err = "Error creating global simulation object";
        else if (ep<tMFSSimLogFunc>(E_SimLog)(simObj, TireMFSwift_Message) == 0)
            err = "Error creating MessageHandler_Wrap";
        if (err != nullptr) {
            LogErrF(EC_Init, "%s: %s", Msg, err);
            releaseLib();
            return nullptr;
        }
    }

    auto* t = static_cast<tTireMFSwift*>(std::calloc(1, sizeof(tTireMFSwift)));
    if (t == nullptr) {
        LogErrF(EC_Init, "%s: Out of memory", Msg);
        return failNew(nullptr);
    }
    TireCommon_Init(&t->Common);
    t->Common.TireNo = tireNo;
    t->Common.Twin = twin;
    // No mode has been run yet, so the first Calc counts as a change of mode.
    t->LastMode = -1;

    std::string path;
    if (TireAdapter_PropertyPath(inf, dir, "AdamsPropertyFile", path) != 0) {
        if (debugOn)
            Log(":::     Error when trying to read quorvant\n");
        return failNew(t);
    }
    t->PropFile = strdup(path.c_str());
    t->PropFileTime = static_cast<int>(EnvUtils_FileModTime(path.c_str()));

    t->RoadMethod = wordCode(iGetStringDef(inf, "RoadMethod", "external"), kRoadMethods, "road_method");
    // An unknown road method does not stop the tire, unlike the words below: it continues with 0,
    // which also brings the warning further down.
    if (t->RoadMethod < 0)
        t->RoadMethod = 0;
    const char* sideWord = iGetString(inf, "TyreSide");
    // Even tire numbers are left and odd ones right: 0 and 2 give 1, while 1 and 3 give 2.
    if (sideWord != nullptr && std::strcmp(sideWord, "auto") == 0)
        t->TireSide = tireNo % 2 == 0 ? 1 : 2;
    else
        t->TireSide = wordCode(sideWord, kSides, "tire_side");
    // The chain stops at the first invalid word, so only that one is reported. A missing key gives
    // 0 and passes.
    if (t->TireSide < 0 ||
        (t->ContactMethod = wordCode(iGetString(inf, "ContactMethod"), kContacts, "contact_method")) < 0 ||
        (t->Dynamics = wordCode(iGetString(inf, "Dynamics"), kDynamics, "dynamics")) < 0 ||
        (t->SlipForces = wordCode(iGetString(inf, "SlipForces"), kSlipForces, "slip_forces")) < 0) {
        if (debugOn)
            Log(":::     Error when trying to read quorvant\n");
        return failNew(t);
    }
    if (t->RoadMethod != MFSRoad_External)
        LogWarnF(EC_Init, "Road Method not set to external Road");

    /* The reader stamps the Magic Formula identity on the object; the tire file stays ours. */
    const std::string ident = iGetStringDef(inf, "FileIdent", "");
    const int tirRead = TirFile_Read(inf, t->PropFile);
    // Comes before the result is tested, so the identity is put back after a failed read as well.
    InfoSetString(inf, "FileIdent", ident.c_str());
    if (tirRead != 0) {
        if (debugOn)
            Log(":::     Error when trying to read quorvant\n");
        return failNew(t);
    }
    if (debugOn)
        Log(":::     Initialisation of Tire %i\n", tireNo);

    int64_t len = 0;
    if (ep<tMFSSimVarinfFunc>(E_SimVarinf)(simObj, &len) == 0 || len <= 0 || len > MaxOutLen) {
        LogErrF(EC_Init, "%s: Error in mfs_api_simulation_get_varinf_size", Msg);
        return failNew(t);
    }
    t->OutLen = len;
    // The library is told its own length while the array may be longer. If it reports fewer values
    // than the quantities need, the rest exists and stays 0.
    t->OutAlloc = std::max<int64_t>(len, MFSOut_MinLen);
    t->Out = static_cast<double*>(std::calloc(static_cast<size_t>(t->OutAlloc), sizeof(double)));
    if (t->Out == nullptr) {
        LogErrF(EC_Init, "%s: Out of memory", Msg);
        return failNew(t);
    }
    t->Tire = ep<tMFSTireCreateFunc>(E_TireCreate)(simObj);
    if (t->Tire == nullptr) {
        LogErrF(EC_Init, "%s: Error creating tire object", Msg);
        return failNew(t);
    }

    /* Set-up failures are reported; the library refuses the tire at its init if they matter. */
    void* tire = t->Tire;
    const auto setInt = [tire](int e, int value, const char* what) {
        if (ep<tMFSTireIntFunc>(e)(tire, value) == 0)
            LogErrF(EC_Init, "%s: Error in %s", Msg, what);
    };
    setInt(E_Solver, 0, kEntries[E_Solver]);
    setInt(E_RoadType, t->RoadMethod, kEntries[E_RoadType]);
    // The library keeps the address of Road and hands it back as ctx, so the instance must not
    // move or be freed while its tire exists.
    if (t->RoadMethod == MFSRoad_External &&
        ep<tMFSTireCallbackFunc>(E_Callback)(tire, TireMFSwift_RoadCallback, 1, &t->Road) == 0)
        LogErrF(EC_Init, "%s: Error creating MessageHandler_Wrap", Msg);
    setInt(E_Side, t->TireSide, kEntries[E_Side]);
    setInt(E_Contact, t->ContactMethod, kEntries[E_Contact]);
    setInt(E_Dyn, t->Dynamics, kEntries[E_Dyn]);
    setInt(E_MF, t->SlipForces, kEntries[E_MF]);
    if (ep<tMFSTireTextFunc>(E_PropFile)(tire, t->PropFile) == 0) {
        LogErrF(EC_Init, "%s: Error in mfs_api_tire_initialize_tire_property_file", Msg);
        return failNew(t);
    }
    if (ep<tMFSObjFunc>(E_TireInit)(tire) == 0) {
        LogErrF(EC_Init, "%s: Error initializing tire", Msg);
        ep<tMFSObjFunc>(E_TireTerm)(tire);
        // Already terminated on the line before; null keeps destroy from doing it a second time.
        t->Tire = nullptr;
        return failNew(t);
    }

    t->Input[0] = 0.0;
    const auto prop = [tire](const char* name) {
        // Stands as the result if the library writes nothing for the name.
        double v = 0.0;
        ep<tMFSTirePropFunc>(E_GetProp)(tire, name, &v);
        return v;
    };
    t->R0 = prop("tire_properties/DIMENSION/UNLOADED_RADIUS");
    const double width = prop("tire_properties/DIMENSION/WIDTH");
    const double rim = prop("tire_properties/DIMENSION/RIM_RADIUS");
    const double aspect = prop("tire_properties/DIMENSION/ASPECT_RATIO");
    TireCommon_Init(&t->Common);

    t->REff = iGetDouble(inf, "Vertical.Q_RE0") * t->R0;
    t->FNomin = iGetDouble(inf, "Vertical.FNOMIN");
    double c = iGetDouble(inf, "Vertical.VERTICAL_STIFFNESS");
    t->QFz2 = iGetDouble(inf, "Vertical.Q_FZ2");
    // q is the stiffness at nominal load in units of FNomin / R0. The law q1 * rho + q2 * rho^2
    // has the slope sqrt(q1^2 + 4 * q2) where it reaches 1, so q1 = sqrt(q^2 - 4 * q2). With
    // 200000 N/m, 0.3 m and 4000 N, q is 15; Q_FZ2 = 14 then gives sqrt(225 - 56) = 13.
    const double q = c * t->R0 / t->FNomin;
    const double radicand = q * q - 4 * t->QFz2;
    // A Q_FZ1 in the file wins over the derived one. If the root does not exist, or FNomin = 0
    // made q infinite, the default is 0.
    t->QFz1 = iGetDoubleDef(inf, "Vertical.Q_FZ1",
                            std::isfinite(radicand) && radicand >= 0 ? std::sqrt(radicand) : 0.0);

    const double inflRaw = iGetDoubleDef(inf, "OperCond.INFLPRES", -1);
    const double nomRaw = iGetDoubleDef(inf, "OperCond.NOMPRES", -1);
    const double pfz1 = iGetDoubleDef(inf, "Vertical.PFZ1", -1);
    t->FNom = t->FNomin;
    // -1 marks a missing key; all three are needed, and nomRaw is a divisor. With 2.5 bar, nominal
    // 2.0 bar and PFZ1 = 0.8, f is 1.2 and 200000 N/m becomes 240000.
    if (inflRaw != -1 && nomRaw != -1 && pfz1 != -1 && nomRaw != 0) {
        const double infl = inflRaw * 1e-5, nom = nomRaw * 1e-5;
        const double f = 1 + pfz1 * (infl - nom) / nom;
        c *= f;
        // Calc multiplies the law by FNom, so the load grows by the same factor. QFz1 was derived
        // from the uncorrected stiffness above; after the correction the pressure would count
        // twice.
        t->FNom = f * t->FNomin;
    }
    t->VertStiffness = c;

    TireCommon_Init(&t->Common);
    // The first radius is an estimate of 0.98 times the unloaded one, 0.3136 m for 0.32 m.
    // Publishing precedes TireCommon_Read, which reads the same inf.
    TireAdapter_PublishDims(inf, 0.98 * t->R0, c, width, t->R0, aspect, rim);
    if (TireCommon_Read(&t->Common, inf, tireNo, side, twin) != 0)
        return failNew(t);
    TireLibRoadCtx_Init(&t->Road, &t->Common);

    // Belt mass and inertia are reported only for the rigid ring. The x and z axes share one
    // value, as the wheel turns about y.
    if (t->Dynamics == MFSDyn_RigidRing) {
        const double ixx = prop("tire_properties/INERTIA/BELT_IXX");
        const double I[3] = {ixx, prop("tire_properties/INERTIA/BELT_IYY"), ixx};
        TireAdapter_WheelInertia(inf, prop("tire_properties/INERTIA/BELT_MASS"), I);
    }
    return t;
}

int TireMFSwift_Calc(void* inst, void* vIF, double dt)
{
    auto* t = static_cast<tTireMFSwift*>(inst);
    auto* IF = static_cast<tTireIF*>(vIF);
    const int mode = IF->TireCalcMode;
    // Must be worked out before LastMode is overwritten.
    const bool changed = mode != t->LastMode;
    t->LastMode = mode;
    t->Road.TireCalcMode = mode;
    t->Road.FlatRoad = IF->FlatRoad;
    if (mode == TireCalcModelCheck)
        return calcModelCheck(t, IF);

    double* in = t->Input;
    // Saved because the branches below overwrite in[0].
    const double prevTime = in[0];
    // Input layout: 0 time, 1 to 3 position in frame 0, 4 to 6 velocity and 7 to 9 rotation in the
    // carrier frame, 10 to 18 the matrix, 19 rim angle, 20 rim speed. The spin is passed
    // separately, not added to the rotation.
    for (int i = 0; i < 3; i++) {
        in[1 + i] = IF->WC_t_0[i];
        in[4 + i] = IF->WC_v_C[i];
        in[7 + i] = IF->C_omega_C[i];
    }
    columns(IF->C_Tr2Fr0, in + 10);
    in[19] = IF->Rim_rot;
    in[20] = IF->Rim_rotv;

    switch (mode) {
    case TireCalcPrepModel:
    case TireCalcPrepOrientation:
        // Clears the carrier's velocity and rotation, so the wheel is computed at rest.
        for (int i = 4; i < 10; i++)
            in[i] = 0.0;
        t->Road.MuRoadQuant = t->Common.MuRoadQuant;
        in[0] = -1.0;
        break;
    case TireCalcPrepWhlPlane:
    case TireCalcPrepWhlRoad:
        in[0] = -1.0;
        break;
    case TireCalcSim:
        // Time counts from the start of the simulation mode, not from the program's clock: with dt
        // = 0.001 the steps get 0.001, 0.002, 0.003. Coming from another mode it starts over.
        in[0] = (changed ? 0.0 : prevTime) + dt;
        break;
    default:   /* off, init, end: the library is not asked */
        in[0] = -1.0;
        return 0;
    }

    // The road callback runs inside step, so the hint has to be set before it.
    t->Road.ZHint = IF->WC_t_0[2];
    if (!step(t))
        return -1;   /* the library reported it through the message function */
    results(t, IF, false);

    if (mode == TireCalcPrepModel || mode == TireCalcPrepOrientation) {
        /* The preparation takes the load from the vertical law, lifted wheels pulling down. */
        const double rho = (t->REff - IF->rLoaded) / t->R0;
        IF->Frc_W[2] = rho > 0 ? (t->QFz1 * rho + t->QFz2 * rho * rho) * t->FNom
                               : t->QFz1 * rho * t->FNom;
        IF->Frc_W[0] = IF->Frc_W[1] = 0.0;
        IF->Trq_W[0] = IF->Trq_W[1] = IF->Trq_W[2] = 0.0;
        // Follows the changes above, so that the transformed forces belong to the new load.
        Tire_TransformForces(&t->Common, IF);
    }
    return 0;
}

void TireMFSwift_Delete(void* inst)
{
    if (debugOn)
        Log("::: *** Delete MF-Tire/MF-Swift Tire\n");
    // Only New's error exit passes false; a tire that reaches Delete was completely built. Null
    // only gives the library back.
    destroy(static_cast<tTireMFSwift*>(inst), true);
}

void TireMFSwift_DeclQuants(void* inst)
{
    auto* t = static_cast<tTireMFSwift*>(inst);
    if (t == nullptr)
        return;
    // The name differs from KindName and must be the same as in destroy, which declares these
    // quantities again on storageOut.
    TireAdapter_DeclQuants("MFSwift", t->Common.TireNo, t->Common.Twin, declQuants, t->Out);
}

void Tire_TASS_MF_Register(void)
{
    tModelClassDescr d{};
    d.Version = 1;
    Model_SetSlot(&d, MODEL_SLOT_NEW, TireMFSwift_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, TireMFSwift_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, TireMFSwift_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, TireMFSwift_DeclQuants);
    Model_SetSlot(&d, 8, TireMFSwift_ParamsChanged);
    // The kind does its own road contact, through the road callback given to the library.
    Model_SetSlotInt(&d, TIRE_SLOT_OWNROADCONTACT, 1);
    Model_RegisterStd(ModelClass_Tire, KindName, &d);
}
