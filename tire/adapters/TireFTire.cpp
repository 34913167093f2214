/*
 * Tire kind FTire (see TireFTire.h). The library is started by the first FTire tire and closed
 * and unloaded by the Delete of the last. Its road callback gets only the tire number, so the
 * road records live in a module table by tire number, which Calc updates before each step.
 */
#include "tire/adapters/TireFTire.h"
#include "tire/adapters/ftireLoader.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "records/EnvRecord.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* KindName = "FTire";
// Stands for no pressure given, both before and after the TirePressure key is read. The value is
// stored and compared unchanged, so the exact != tests on it hold.
constexpr double NotSet = -99999.0;
// Limit for two tests: the road callback leaves queries with an argument this large unanswered,
// and Calc takes an output signal this large as not delivered.
constexpr double NotServed = 1e60;

// Tires between New and Delete, including one still being built. New raises it before any step
// that can end in failNew, because Delete lowers it again.
int count;
// Set only at the end of a complete start, so a start that fails part way is tried again by the
// next New.
bool started;
int debugOn;
int dummyRoad;
// Calc and the road callback reach the same entry by tire number, which is how the calculation
// mode and the road state get across the library call.
tTireLibRoadCtx roads[FTireNRoads];
// One list for the module, not one per tire. Entry i of the names and of the numbers belongs to
// AddOut[i] of an instance, so the three must keep the same order.
char outNames[FTireMaxOut][FTireOutName];
int outNumbers[FTireMaxOut];
// Delete copies only the tire number, the twin and nAddOut into it, not the last results of the
// tire.
tTireFTire storage;   /* what the quantities of deleted tires read */

double ambientDegC()
{
    // Env holds kelvin while the library is given Celsius: 293.15 becomes 20.
    return Env.Temperature - 273.15;
}

/* The quantity name of an output signal: blanks become "_", trailing ones are dropped. */
std::string outQuantName(const char* signal)
{
    std::string s = signal;
    for (char& c : s)
        if (c == ' ')
            c = '_';
    // Runs after the blanks are replaced, so trailing blanks and trailing underscores go alike:
    // "slip x_ " first becomes "slip_x__" and then "slip_x".
    while (!s.empty() && s.back() == '_')
        s.pop_back();
    return s;
}

// Registers addresses inside rec, not values, so rec must live as long as the quantities. Delete
// therefore calls it again with the module's storage before it frees the instance.
void declQuants(tDDictPrefix* pfx, void* rec)
{
    auto* t = static_cast<tTireFTire*>(rec);
    DDefDouble4(pfx, "RoadTemp", "K", &t->RoadTemp, DVA_None);
    // The one quantity declared as input. Calc hands the current value to the library in each
    // call, so a pressure written from outside takes effect at the next Calc.
    DDefDouble4(pfx, "PressureSetFromExt", "bar", &t->TirePressure, DVA_IO_In);
    DDefDouble4(pfx, "P_x", "m", &t->P[0], DVA_None);
    DDefDouble4(pfx, "P_y", "m", &t->P[1], DVA_None);
    DDefDouble4(pfx, "P_z", "m", &t->P[2], DVA_None);
    DDefDouble4(pfx, "tire_defelction", "m", &t->Deflection, DVA_None);
    DDefDouble4(pfx, "C_v_y", "m/s", &t->Sig44to49[0], DVA_None);
    DDefDouble4(pfx, "P_v_longslip", "m/s", &t->Sig44to49[1], DVA_None);
    DDefDouble4(pfx, "P_v_latslip", "m/s", &t->Sig44to49[2], DVA_None);
    DDefDouble4(pfx, "C_v_x", "m/s", &t->Sig44to49[3], DVA_None);
    DDefDouble4(pfx, "belt_rmax_inflation", "m", &t->Sig44to49[4], DVA_None);
    DDefDouble4(pfx, "rim_rotv_2WC", "rad/s", &t->Sig44to49[5], DVA_None);
    DDefDouble4(pfx, "friction", "", &t->Friction, DVA_None);
    DDefVecDouble4(pfx, "Frc_C", "N", t->FrcC, DVA_None);
    DDefVecDouble4(pfx, "Trq_C", "Nm", t->TrqC, DVA_None);
    DDefDouble4(pfx, "rollingloss", "N", &t->RollingLoss, DVA_None);
    DDefDouble4(pfx, "belt2rim_intrusion", "m", &t->Belt2Rim, DVA_None);
    DDefDouble4(pfx, "dynradius", "m", &t->DynRadius, DVA_None);
    DDefVecDouble4(pfx, "Frc_ISO", "N", t->FrcISO, DVA_None);
    DDefVecDouble4(pfx, "Trq_ISO", "Nm", t->TrqISO, DVA_None);
    // The names are read from the module list, so this must run before Delete clears that list.
    for (int i = 0; i < t->nAddOut; i++)
        DDefDouble4(pfx, outQuantName(outNames[i]).c_str(), "", &t->AddOut[i], DVA_None);
}

/* Starts the library for the first tire: 0, or -1 after the error. */
int startLibrary()
{
    char folder[256] = "";
    int err = 0;
    ctidlGetInstallFolder(folder, sizeof folder, &err);
    if (err == 1) {
        LogErrF(EC_Init, "FTire: Could not find FTire Home folder");
        return -1;
    }
    if (err != 0) {
        LogErrF(EC_Init, "FTire: Error in ctidlGetInstallFolder (error-code = %d)", err);
        return -1;
    }
    if (debugOn)
        Log("::: *** FTire install folder: %s\n", folder);
    // A folder in the parameters replaces the one found, but does not replace the search: without
    // an installation folder the function has already returned.
    const char* given = SimCore.SimParam != nullptr
                            ? iGetStringPlatformDef(SimCore.SimParam, "FTire.InstallationDir", "")
                            : "";
    if (given != nullptr && given[0] != '\0') {
        /* Cut to the loader's field rather than run past it. */
        std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(sizeof folder - 1), given);
        if (debugOn)
            Log("::: *** Use FTire install folder from SimParameter instead: %s\n", folder);
    }

    tCtidlRecord rec{};
    rec.Msg = TireFTire_Message;
    // A library that is still loaded is dropped and loaded afresh, so the folder chosen above is
    // the one in effect.
    rec.Reload = 1;
    // Both arrays have the same size, and the text in folder is terminated, so the copy is
    // terminated too.
    std::memcpy(rec.Folder, folder, sizeof rec.Folder);
    if (debugOn)
        Log("::: *** Load Library '%s/lib/cti%s'\n", rec.Folder, TireAdapter_LibSuffix);
    ctidlInit(&rec, &err);
    if (err == 1) {
        LogErrF(EC_Init, "FTire: Could not open FTire shared library");
        return -1;
    }
    if (err != 0) {
        LogErrF(EC_Init, "FTire: Error in ctidlInit (error-code = %d)", err);
        return -1;
    }

    char text[256] = "";
    cti<tCtiInfoFunc>(CTI_GetInstallationInfo)(0, text, sizeof text);
    // Ends the text even if the library filled the buffer to its last byte; strcmp and the log
    // below rely on it.
    text[sizeof text - 1] = '\0';
    if (debugOn)
        Log("::: *** FTire major version: %s\n", text);
    // Another version only brings a warning, and the start goes on.
    if (std::strcmp(text, "2019") != 0 && std::strcmp(text, "2020-1") != 0)
        LogWarnF(EC_General,
                 "This version (%s) of the FTire library is not officially supported by Kestrion.",
                 text);
    text[0] = '\0';
    cti<tCtiInfoFunc>(CTI_GetInstallationInfo)(1, text, sizeof text);
    text[sizeof text - 1] = '\0';
    if (debugOn)
        Log("::: *** FTire revision version: %s\n", text);

    /* The start record: the message function first, the int 71 at byte 328. */
    alignas(8) unsigned char init[864] = {};
    const tCtiMsgFunc msg = TireFTire_Message;
    // The record is a plain byte array, so its fields are placed with memcpy. Bytes not written
    // here stay zero.
    std::memcpy(init, &msg, sizeof msg);
    const int32_t tag = 71;
    std::memcpy(init + 328, &tag, sizeof tag);
    cti<tCtiInitFunc>(CTI_Init)(init);
    cti<tCtiTireFunc>(CTI_SetMultiThreadedCallFlag)(0);
    started = true;
    return 0;
}

// Error exit of New once count is raised. Delete frees what exists so far, lowers count and closes
// the library if no tire is left; with null it does only the last two.
void* failNew(tTireFTire* t)
{
    TireFTire_Delete(t);
    return nullptr;
}

/* c = a b for 3x3 matrices by rows. */
void mulMM(const double* a, const double* b, double* c)
{
    // c is written while a and b are still being read, so it must not be the same array as either.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            c[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
}

}   // namespace

tTireLibRoadCtx* TireFTire_RoadCtx(int tireNo)
{
    return tireNo >= 0 && tireNo < FTireNRoads ? &roads[tireNo] : nullptr;
}

int TireFTire_ParamsChanged(void*)
{
    return 1;
}

void TireFTire_Message(int level, const char* text)
{
    if (text == nullptr)
        text = "";
    if (level < 2)
        Log("FTire: %s\n", text);
    else
        LogErrF(EC_General, "FTire: %s", text);
}

void TireFTire_RoadCallback(int tireNo, double arg, double x, double y, double* z, double* d1,
                            double* d2, double* d3, double* mu, int* err)
{
    // Returns with all outputs as the library passed them, *err included.
    if (arg >= NotServed)
        return;
    tTireLibRoadCtx* rc = TireFTire_RoadCtx(tireNo);
    if (rc == nullptr) {   /* a tire number the adapter never gave out */
        *err = 1;
        return;
    }
    // Reset for each query, so nothing left here by an earlier evaluation carries over.
    rc->ZHint = 0.0;
    double zr = *z, f = 1.0;
    // Success does not touch *err. After a failure the remaining outputs are still filled, so the
    // library gets defined slopes and friction along with the error.
    if (TireLibRoad_Eval(rc, x, y, &zr, &f) == 0) {
        zr = *z;   /* failed evaluation: the library keeps its height */
        *err = 1;
    }
    *z = zr;
    *d1 = *d2 = *d3 = 0.0;
    *mu = f;
}

// A plane at height 0 with friction 1. It uses neither the tire number nor the road record, so a
// tire can be run without any road.
void TireFTire_DummyRoad(int, double, double, double, double* z, double* d1, double* d2,
                         double* d3, double* mu, int*)
{
    *z = 0.0;
    *d1 = *d2 = *d3 = 0.0;
    *mu = 1.0;
}

// Returns the new instance or null after an error. The checks before count is raised may return
// null directly; behind that line each error must leave through failNew, or the last Delete would
// not close the library.
void* TireFTire_New(tInfo* inf, const char* dir, int tireNo, int side, int twin)
{
    debugOn = TireAdapter_DebugSwitch("FTire.Debug");
    dummyRoad = TireAdapter_DebugSwitch("FTire.DummyRoad");
    if (debugOn)
        Log("::: *** FTire Tire %i New\n", tireNo);
    if (TireAdapter_CheckKind(inf, tireNo, KindName) != 0)
        return nullptr;
    if (TireFTire_RoadCtx(tireNo) == nullptr) {
        LogErrF(EC_Init, "FTire: tire number %d out of range", tireNo);
        return nullptr;
    }
    // Runs before count is raised, so a failed start leaves no tire to be counted down.
    if (count == 0 && !started && startLibrary() != 0)
        return nullptr;

    count++;
    auto* t = static_cast<tTireFTire*>(std::calloc(1, sizeof(tTireFTire)));
    if (t == nullptr)
        return failNew(nullptr);
    TireCommon_Init(&t->Common);
    // Set this early because failNew leads to Delete, which closes the tire in the library by this
    // number.
    t->Common.TireNo = tireNo;
    t->Common.Twin = twin;
    t->TirePressure = NotSet;

    std::string path;
    if (TireAdapter_PropertyPath(inf, dir, "TirePropertyFile", path) != 0)
        return failNew(t);
    t->PropFile = strdup(path.c_str());
    t->PropFileTime = static_cast<int>(EnvUtils_FileModTime(path.c_str()));
    if (debugOn)
        Log("::: *** Used Tire file: %s\n", t->PropFile);

    int err = 0;
    // The library files the tire under its number, which the later calls for this tire and the
    // closing in Delete pass again.
    cti<tCtiLoadFunc>(CTI_LoadTireData)(tireNo, &err, t->PropFile);
    if (err != 0) {
        LogErrF(EC_Init, "FTire: Error occurred when loading data file %s", t->PropFile);
        return failNew(t);
    }

    // Codes passed unchanged to CTI_ComputeForces; Calc picks one of the five by its calculation
    // mode.
    t->ModePrepNoRoad = iGetIntDef(inf, "PrepNoRoad", 2);
    t->ModePrepWithRoad = iGetIntDef(inf, "PrepWithRoad", 2);
    t->ModePrepWhlNoRoad = iGetIntDef(inf, "PrepWhlNoRoad", 2);
    t->ModePrepWhlWithRoad = iGetIntDef(inf, "PrepWhlWithRoad", 12);
    t->ModeSimulate = iGetIntDef(inf, "Simulate", 1);

    if (dummyRoad && debugOn)
        Log("::: *** Using Dummy Road\n");
    // The road is chosen here once per tire. A later change of the switch affects only tires made
    // after it.
    cti<tCtiURMFunc>(CTI_SetURM)(tireNo, &err,
                                 dummyRoad ? TireFTire_DummyRoad : TireFTire_RoadCallback, "void");

    t->Verbose = iGetIntDef(inf, "Verbose", -1);
    t->Animation = iGetIntDef(inf, "Animation", -1);
    t->AdditionalOutput = iGetIntDef(inf, "AdditionalOutput", 0);
    cti<tCtiTireIntFunc>(CTI_Verbose)(tireNo, t->Verbose);
    cti<tCtiTireIntFunc>(CTI_Animate)(tireNo, t->Animation);
    cti<tCtiTireIntFunc>(CTI_WriteAdditionalOutput)(tireNo, t->AdditionalOutput);
    cti<tCtiIntFunc>(CTI_SetRunTimeMode)(-9);
    if (debugOn)
        Log("::: *** Tire %i, Verbose %i, Animation %i, AdditionalOutput %i\n", tireNo, t->Verbose,
            t->Animation, t->AdditionalOutput);

    double r0 = 0, rDyn = 0, rLoaded = 0, mRim = 0, iRim1 = 0, iRim2 = 0, mFree = 0, iFree1 = 0,
           iFree2 = 0, c1 = 0, c2 = 0;
    // Cleared before the call, so a code left by an earlier call cannot pass for a failure of this
    // one.
    err = 0;
    cti<tCtiKeyDataFunc>(CTI_GetTireKeyData)(tireNo, &r0, &rDyn, &rLoaded, &mRim, &iRim1, &iRim2,
                                             &mFree, &iFree1, &iFree2, &c1, &c2, &err);
    if (err != 0) {
        LogErrF(EC_Init, "FTire: Tire key data not okay, tire data can not be used.");
        return failNew(t);
    }
    if (debugOn)
        Log("::: *** FTire Tire %i unloaded rad %g, dynamic rad %g, loaded rad %g,\n"
            " mass fixed to rim %g, inertia fixed to rim %g %g, mass free %g, inertia free %g %g,\n"
            " coeff stiff %g %g\n",
            tireNo, r0, rDyn, rLoaded, mRim, iRim1, iRim2, mFree, iFree1, iFree2, c1, c2);

    static const char* const dimNames[16] = {
        "section width", "aspect ratio", "rim diameter", "rim width", "load index",
        "numerically coded speed symbol", "tire load class", "reference inflation pressure",
        "2nd inflation pressure", "actual inflation pressure", "LI Load", "rated maximum velocity",
        "13", "14", "15", "16"};
    double dims[16] = {};
    for (int i = 0; i < 16; i++) {
        // The library counts the dimensions from 1 and the array from 0, so dims[0] holds index 1.
        cti<tCtiDimFunc>(CTI_GetTireDimensionData)(tireNo, i + 1, &dims[i]);
        if (debugOn)
            Log("::: *** FTire Tire %i %s %g\n", tireNo, dimNames[i], dims[i]);
    }

    double rimRadius = 0, rimInertia = 0;
    err = 0;
    cti<tCtiRimFunc>(CTI_GetRimProperties)(tireNo, &rimRadius, &rimInertia, &err);
    if (err != 0) {
        LogErrF(EC_Init, "FTire: Tire data can not be used");
        return failNew(t);
    }
    if (debugOn)
        Log("::: *** FTire Tire %i rim radius %g rim inertia %g\n", tireNo, rimRadius, rimInertia);

    // Scales to the units published below: a section width of 205 becomes 0.205, an aspect ratio
    // of 55 becomes 0.55.
    const double width = dims[0] / 1000, aspect = dims[1] / 100;
    t->UnloadedRadius = r0;
    t->RimRadius = rimRadius;
    if (debugOn)
        Log("::: *** FTire Tire %i Romega %g\n", tireNo, rimRadius);
    t->C1 = c1;
    t->C2 = c2;
    t->MassFree = mFree;

    TireCommon_Init(&t->Common);
    // Puts the library's dimensions into inf before TireCommon_Read reads the tire from the same
    // inf.
    TireAdapter_PublishDims(inf, rDyn, c1, width, r0, aspect, rimRadius);
    if (TireCommon_Read(&t->Common, inf, tireNo, side, twin) != 0) {
        LogErrF(EC_Init, "FTire: Failed to initialize the tire %i header struct.", tireNo);
        return failNew(t);
    }
    TireLibRoadCtx_Init(&roads[tireNo], &t->Common);

    // Axes x, y, z. The wheel turns about y, so iFree1 stands in the middle and the other two axes
    // share iFree2.
    const double I[3] = {iFree2, iFree1, iFree2};
    TireAdapter_WheelInertia(inf, mFree, I);

    const double amb = ambientDegC();
    cti<tCtiTireDblFunc>(CTI_SetInitialTemperature)(tireNo, iGetDoubleDef(inf, "InitialTireTemp", amb));
    // The key is in Celsius and the field in kelvin: 20 is stored as 293.15. Without the key the
    // road has the ambient temperature.
    t->RoadTemp = iGetDoubleDef(inf, "RoadTemp", amb) + 273.15;
    cti<tCtiTireDblFunc>(CTI_SetRoadTemperature)(tireNo, t->RoadTemp - 273.15);
    cti<tCtiTireDblFunc>(CTI_SetAmbientTemperature)(tireNo, amb);
    t->TirePressure = iGetDoubleDef(inf, "TirePressure", NotSet);
    // Without a given pressure the call is left out, and the library keeps the one from its data
    // file.
    if (t->TirePressure != NotSet)
        cti<tCtiTireDblFunc>(CTI_SetInflationPressure)(tireNo, t->TirePressure);

    if (const char** lines = iGetTextOpt(inf, "AdditionalOutputNames")) {
        int n = 0;
        // Names beyond the tenth are ignored, and a name longer than 127 characters is cut. A name
        // that is not found keeps its place with number 0, so names, numbers and AddOut stay in
        // step.
        for (; n < FTireMaxOut && lines[n] != nullptr; n++) {
            std::snprintf(outNames[n], FTireOutName, "%s", lines[n]);
            outNumbers[n] = 0;
            cti<tCtiFindSigFunc>(CTI_FindOutputSignalNumber)(tireNo, &outNumbers[n], outNames[n]);
            if (outNumbers[n] == 0)
                LogErrF(EC_Sim, "FTire: Outputsignal '%s' not found.", outNames[n]);
        }
        t->nAddOut = n;
        // The names have been copied into outNames, so the list is no longer needed.
        std::free(lines);
    }
    // Set last: a Delete that comes from failNew then declares no quantities for a tire that never
    // had any.
    t->Finished = 1;
    return t;
}

// Fills the road record first, since the library calls back for the road inside CTI_ComputeForces.
// Then come the wheel motion, temperatures and pressure, the step itself, and the signals back
// into IF and the instance. Returns 0, or -1 after an error.
int TireFTire_Calc(void* inst, void* vIF, double dt)
{
    auto* t = static_cast<tTireFTire*>(inst);
    auto* IF = static_cast<tTireIF*>(vIF);
    const int no = t->Common.TireNo;
    tTireLibRoadCtx& rc = roads[no];
    const int mode = IF->TireCalcMode;
    rc.TireCalcMode = mode;
    rc.FlatRoad = IF->FlatRoad;
    if (mode == TireCalcModelCheck) {
        LogErrF(EC_General, "Model Check not possible for FTire tires, please refer to the analyze "
                            "tab of the cosin/tools dialog for information about the used tires.");
        return -1;
    }

    /* The wheel in frame 0; the rim turns with its angle only while simulating. */
    const double* R = IF->C_Tr2Fr0;
    double pos[3], vel[3], omega[3], rot[9], rotRows[9];
    // The spin is added about the wheel's y axis: a carrier rate of 0.1 and a rim speed of 50 give
    // 50.1. The loop then turns velocity and rotation from the carrier frame into frame 0.
    const double w[3] = {IF->C_omega_C[0], IF->C_omega_C[1] + IF->Rim_rotv, IF->C_omega_C[2]};
    for (int i = 0; i < 3; i++) {
        pos[i] = IF->WC_t_0[i];
        vel[i] = R[3 * i] * IF->WC_v_C[0] + R[3 * i + 1] * IF->WC_v_C[1] + R[3 * i + 2] * IF->WC_v_C[2];
        omega[i] = R[3 * i] * w[0] + R[3 * i + 1] * w[1] + R[3 * i + 2] * w[2];
    }
    if (mode == TireCalcSim) {
        const double c = std::cos(IF->Rim_rot), s = std::sin(IF->Rim_rot);
        const double Ry[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
        // The spin is the right factor, so it acts in the wheel's own frame before R takes it to
        // frame 0. After a quarter turn of an upright wheel, c = 0 and s = 1, the rim's x axis
        // points straight down.
        mulMM(R, Ry, rotRows);
    } else {
        std::memcpy(rotRows, R, sizeof rotRows);
    }
    // The library gets the matrix by columns: row 0, column 1 goes from rotRows[1] to rot[3].
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            rot[3 * j + i] = rotRows[3 * i + j];

    const double amb = ambientDegC();
    cti<tCtiTireDblFunc>(CTI_SetRoadTemperature)(no, t->RoadTemp - 273.15);
    cti<tCtiTireDblFunc>(CTI_SetAmbientTemperature)(no, amb);
    // Repeated in each call because the pressure quantity can be changed from outside after New.
    if (t->TirePressure != NotSet)
        cti<tCtiTireDblFunc>(CTI_SetInflationPressure)(no, t->TirePressure);

    int code = 0;
    // Stays 0 in the preparation modes; only the simulation passes its running time.
    double time = 0.0;
    switch (mode) {
    case TireCalcPrepModel:
        code = t->ModePrepNoRoad;
        rc.MuRoadQuant = t->Common.MuRoadQuant;
        break;
    case TireCalcPrepOrientation:
        code = t->ModePrepWithRoad;
        break;
    case TireCalcPrepWhlPlane:
        code = t->ModePrepWhlNoRoad;
        break;
    case TireCalcPrepWhlRoad:
        code = t->ModePrepWhlWithRoad;
        if (debugOn)
            Log("::: *** FTire Tire %i Preperation\n", no);
        break;
    case TireCalcSim:
        code = t->ModeSimulate;
        time = SimCore.Time;
        break;
    default:   /* off, init, end: temperatures and pressure only */
        return 0;
    }

    double frc[3] = {}, trq[3] = {};
    int err = 0;
    cti<tCtiForcesFunc>(CTI_ComputeForces)(no, time, pos, rot, vel, omega, code, frc, trq, &err);
    if (err != 0) {
        LogErrF(EC_Sim, "Error in Calculation of FTire (mode %i, error code %i)", code, err);
        return -1;
    }
    double* s = t->Tydex;
    cti<tCtiTydexFunc>(CTI_GetTydexSignals)(no, FTireNTydex, s);

    double frcC[3], trqC[3];
    // The library's forces are in frame 0. Multiplying by the transpose of R brings them into the
    // carrier frame, which does not turn with the rim, so R is used here and not rotRows.
    for (int j = 0; j < 3; j++) {
        frcC[j] = R[j] * frc[0] + R[3 + j] * frc[1] + R[6 + j] * frc[2];
        trqC[j] = R[j] * trq[0] + R[3 + j] * trq[1] + R[6 + j] * trq[2];
    }
    TireAdapter_OwnContactResults(IF, rc.onRoad, frcC, trqC, s + FTSig_P, t->Common.KinRollRadius,
                                  false);
    for (int i = 0; i < t->nAddOut; i++) {
        double v = 0.0;
        cti<tCtiGetSigFunc>(CTI_GetOutputSignalNumber)(no, &v, outNumbers[i]);
        // A signal the library does not deliver is stored as 0, so the huge marker value never
        // reaches the quantity.
        if (v >= NotServed) {
            v = 0.0;
            LogErrF(EC_Sim, "FTire: Outputsignal '%s' not found by Number.", outNames[i]);
        }
        t->AddOut[i] = v;
    }

    IF->muRoad = s[FTSig_Mu];
    IF->Frc_W[2] = s[FTSig_Fz];
    IF->Frc_W[0] = s[FTSig_Fx];
    IF->Frc_W[1] = s[FTSig_Fx + 1];
    IF->TurnSlp = 0.0;
    for (int i = 0; i < 3; i++)
        IF->Trq_W[i] = s[FTSig_Mx + i];
    IF->Alpha = s[FTSig_Alpha];
    IF->Slp = s[FTSig_Slip];
    IF->InclinAngle = s[FTSig_Inclin];
    // Deflection counts from the unloaded radius: 0.32 m with 0.02 m of deflection leaves 0.30 m.
    IF->rLoaded = t->UnloadedRadius - s[FTSig_Deflection];
    IF->P_v0_W[2] = 0.0;
    // The signal is only the slip part, so the belt speed is added: 20 m/s with -0.5 m/s gives
    // 19.5 m/s.
    IF->P_v0_W[0] = IF->vBelt + s[FTSig_LongSlip];
    IF->P_v0_W[1] = s[FTSig_LatSlip];
    // The signals hold the contact frame by columns and IF wants it by rows, so W_Tr2Fr0[1] comes
    // from signal 31.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            IF->W_Tr2Fr0[3 * i + j] = s[FTSig_W + 3 * j + i];
    // Copies for the quantities, which point into the instance and not into IF. The highest signal
    // read is 95, inside the 100 requested.
    for (int i = 0; i < 3; i++) {
        t->P[i] = s[FTSig_P + i];
        t->FrcC[i] = s[FTSig_FrcC + i];
        t->TrqC[i] = s[FTSig_FrcC + 3 + i];
        t->FrcISO[i] = s[90 + i];
        t->TrqISO[i] = s[93 + i];
    }
    t->Deflection = s[FTSig_Deflection];
    for (int i = 0; i < 6; i++)
        t->Sig44to49[i] = s[FTSig_Cvy + i];
    t->Friction = s[FTSig_Mu];
    t->RollingLoss = s[87];
    t->Belt2Rim = s[88];
    t->DynRadius = s[89];

    // These modes replace the library's forces written above. Tire_RoadContact comes first because
    // the deflection below is taken from rLoaded after it.
    if (mode == TireCalcPrepModel || mode == TireCalcPrepOrientation) {
        /* The preparation takes the load from the tire's radial characteristic. */
        Tire_RoadContact(&t->Common, IF, 0.0);
        const double d = t->UnloadedRadius - IF->rLoaded;
        // With d = 0.02, C1 = 200000, C2 = 1000000 and 10 kg free mass the load is 4000 + 400 +
        // 98.06 = 4498.06 N. For a lifted wheel only the linear part remains, which makes the load
        // negative.
        IF->Frc_W[2] = d > 0 ? t->C1 * d + t->C2 * d * d + 9.806 * t->MassFree : t->C1 * d;
        IF->Frc_W[0] = IF->Frc_W[1] = 0.0;
        IF->Trq_W[0] = IF->Trq_W[1] = IF->Trq_W[2] = 0.0;
        // Must follow the changes to Frc_W and Trq_W, so that the forces derived from them match.
        Tire_TransformForces(&t->Common, IF);
    }
    (void)dt;
    return 0;
}

// Serves both the regular end of a tire and failNew, so inst may be null or half built. Results
// are moved to storage and the tire is closed before anything is freed; the library goes last.
void TireFTire_Delete(void* inst)
{
    auto* t = static_cast<tTireFTire*>(inst);
    if (debugOn)
        Log("::: *** FTire Delete\n");
    if (count > 0)
        count--;
    if (t != nullptr) {
        cti<tCtiTireFunc>(CTI_CloseTire)(t->Common.TireNo);
        if (t->Finished) {
            storage.Common.TireNo = t->Common.TireNo;
            storage.Common.Twin = t->Common.Twin;
            storage.nAddOut = t->nAddOut;
            // Declares the same quantities again, now on storage, so that they no longer point
            // into the memory freed below.
            TireAdapter_DeclQuants(KindName, t->Common.TireNo, t->Common.Twin, declQuants, &storage);
        }
        TireCPMod_Delete(t->Common.CPMod);
        TireCommon_FreeRoad(&t->Common);
        std::free(t->PropFile);
        std::free(t);
    }
    // An instance that failed while others live only lowers count; the library stays open for
    // them.
    if (count == 0 && started) {
        for (auto& n : outNames)
            n[0] = '\0';
        // Must come before ctidlUnload, which clears the entry points and unloads the code they
        // lead to.
        cti<tCtiVoidFunc>(CTI_Close)();
        ctidlUnload();
        started = false;
    }
}

void TireFTire_DeclQuants(void* inst)
{
    auto* t = static_cast<tTireFTire*>(inst);
    if (t == nullptr)
        return;
    // Kind, number and twin are the same as in Delete, which lets the later declaration there take
    // over these quantities.
    TireAdapter_DeclQuants(KindName, t->Common.TireNo, t->Common.Twin, declQuants, t);
}

void Tire_FTire_Register(void)
{
    tModelClassDescr d{};
    d.Version = 1;
    Model_SetSlot(&d, MODEL_SLOT_NEW, TireFTire_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, TireFTire_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, TireFTire_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, TireFTire_DeclQuants);
    Model_SetSlot(&d, 8, TireFTire_ParamsChanged);
    // Declares that the kind computes its own road contact, which Calc does through the road
    // callback.
    Model_SetSlotInt(&d, TIRE_SLOT_OWNROADCONTACT, 1);
    Model_RegisterStd(ModelClass_Tire, KindName, &d);
}
