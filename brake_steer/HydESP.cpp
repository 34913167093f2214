/*
 * HydESP set-up: registration, reading every parameter of the system into one instance, the
 * static pedal characteristics handed to the control unit, and Delete.
 *
 * Every bad parameter gets a usable fallback and reading goes on, so that one New reports every
 * fault of a data set; New then fails when anything logged an error or a required read failed.
 * Keys are read from the system's parameter object under their plain names (units of the file:
 * cm2, cm3, cm3/s, bar, N, mm for the compensation bore; converted here).
 */
#include "brake_steer/HydESP.h"

#include "base/Log.h"
#include "base/Model.h"
#include "numerics/LinMap.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "records/VehicleRecord.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

/* From HydESPValve.cpp (its declaration belongs in HydESP.h). */
double HydESP_ReadOrificeCoef(tInfo* inf, const char* key);

namespace {

const char* const kSys = "Brake.System";
const char* const kMapName = "Brake.System HydESP";
// This order is also the wheel index of the arrays in tHydESP: the front axle is 0 and 1, the rear
// axle 2 and 3.
const char* const kWheelSuffix[HYDESP_NWHEELS] = {"fl", "fr", "rl", "rr"};

// Shared by all instances. New copies both pointers when the data set selects the external
// booster, so setting them later does not change an existing instance.
tHydESPBoosterFunc extBoosterFn = nullptr;
void* extBoosterPar = nullptr;

// Lets a constant be used where a map is expected. The caller owns the result.
LinMap* constMap(double value)
{
    const float x[2] = {0.0f, 1.0f}, y[2] = {(float)value, (float)value};
    return LinMap_NewFlt(x, y, 2, 0);
}

// Frees the maps and valve dynamics the instance owns, but not the instance itself. Cyl[i].pv is
// left out because it only refers to an entry of CylMapOwned. The configuration's Trq_stat and
// Ped2pMC borrow StatTrq and StatPMC, so they must not be used after this.
void freeAll(tHydESP* E)
{
    for (LinMap*& m : E->StatTrq) {
        LinMap_Delete(m);
        m = nullptr;
    }
    LinMap_Delete(E->StatPMC);
    for (int i = 0; i < HYDESP_NWHEELS; i++) {
        HydESP_ValveDynFree(&E->InDyn[i]);
        HydESP_ValveDynFree(&E->OutDyn[i]);
        LinMap_Delete(E->CylMapOwned[i]);
        LinMap_Delete(E->Wheel[i].Ratio);
    }
    HydESP_ValveDynFree(&E->SVDyn);
    HydESP_ValveDynFree(&E->PVDyn);
    LinMap2D_Delete(E->PumpMap);
    LinMap_Delete(E->Booster.GradMap);
}

/* An orifice in series with a pipe: orifice required, pipe optional, a pipe not above 0 is 1. */
void readOrifice(tInfo* inf, const char* name, double* qOri, double* qPipe, double* qPipeRef)
{
    *qOri = HydESP_ReadOrificeCoef(inf, (std::string(name) + ".qOri").c_str());
    double pipe = iGetDoubleDef(inf, (std::string(name) + ".qPipe").c_str(), 0) * 1e-6;
    // The negated comparison catches a missing key, zero, negative values and NaN alike.
    if (!(pipe > 0))
        pipe = 1;
    *qPipe = *qPipeRef = pipe;
}

/* An axle value for both wheels, else each wheel's own key (each missing one an error). */
void readAxleOrWheels(tInfo* inf, const char* axleKey, const char* keyA, const char* keyB, double* a, double* b)
{
    /* read through the access layer, which refuses a value that is no finite number */
    auto read = [inf](const char* key, double* v) {
        // Tests only for presence, so that a missing key leaves the target unchanged and can be
        // told apart from a value of 0.
        const char* s;
        if (InfoGetString(&s, inf, key) != 0)
            return false;
        *v = iGetDoubleDef(inf, key, 0.0);
        return true;
    };
    double v = 0;
    // The axle key wins; the wheel keys are not even looked at when it exists.
    if (read(axleKey, &v)) {
        *a = *b = v;
        return;
    }
    if (!read(keyA, a))
        LogErrF(EC_Init, "Brake: No '%s' found", keyA);
    if (!read(keyB, b))
        LogErrF(EC_Init, "Brake: No '%s' found", keyB);
}

/* The volume-to-pressure characteristic of one wheel cylinder; NULL when the table cannot be
 * read (the caller then stops reading cylinders). */
bool readCylinder(tInfo* inf, const char* key, LinMap** map)
{
    // The table comes column by column: with 3 rows, t[0..2] are the pressures and t[3..5] the
    // volumes.
    int rows = 0;
    float* t = iGetTableFloat(inf, key, 2, &rows);
    if (!t) {
        LogErrF(EC_Init, "Brake: Reading parameters, key '%s'", key);
        return false;
    }
    float* p = t;
    float* v = t + rows;
    if (rows < 2)
        LogErrF(EC_Init, "Brake: Too few points, key '%s'", key);
    if (rows >= 1 && (p[0] != 0 || v[0] != 0))
        LogErrF(EC_Init, "Brake: First row has to be all zero, key '%s'", key);
    // Stops at the first violation so that one bad table gives one message. The negated comparison
    // also rejects NaN.
    for (int r = 1; r < rows; r++)
        if (!(p[r] > p[r - 1])) {
            LogErrF(EC_Init, "Brake: Pressure values must increase strictly monotonic, key '%s'", key);
            break;
        }
    // From cm3 to m3. The map then takes volume as its input and gives pressure, the reverse of
    // the column order in the file.
    for (int r = 0; r < rows; r++)
        v[r] *= 1e-6f;
    *map = rows >= 2 ? LinMap_NewFlt(v, p, rows, 0) : nullptr;
    if (rows >= 2 && !*map)
        LogErrF(EC_Init, "Brake: Bad characteristic (check values), key '%s'", key);
    free(t);
    // True means only that the table could be read. For faulty contents the logged error makes New
    // fail later, while the reading of the other cylinders goes on.
    return true;
}

void readValvePair(tInfo* inf, const char* axle, const char* nameA, const char* nameB, tHydESPValve* A,
                   tHydESPValve* B, tHydESPValveDyn* dynA, tHydESPValveDyn* dynB)
{
    const std::string a = axle;
    // Either orifice key under the axle name selects common data for both wheels. The copy takes
    // over the Dyn pointer too, so both valves then use dynA, and dynB keeps its default contents.
    if (InfoGetKeyKind(inf, (a + ".qOri").c_str()) != 0 || InfoGetKeyKind(inf, (a + ".qOriGr").c_str()) != 0) {
        HydESP_ReadValveDyn(inf, axle, dynA);
        HydESP_ReadValve(inf, axle, A);
        *B = *A;   /* shares A's dynamics */
        return;
    }
    HydESP_ReadValveDyn(inf, nameA, dynA);
    HydESP_ReadValve(inf, nameA, A);
    HydESP_ReadValveDyn(inf, nameB, dynB);
    HydESP_ReadValve(inf, nameB, B);
}

// Needs x > 1, since the inner logarithm must be positive. Example: 100 gives lg 2 = 0.301.
double lglg(double x)
{
    return std::log10(std::log10(x));
}

// Fits lg(lg nu) as a straight line over the temperature in K through two points, then evaluates
// it at the reference temperature. The temperature and viscosity checks are independent, so
// several faults are reported in one pass.
void readFluid(tInfo* inf, tHydESP* E)
{
    const double Tref = iGetDouble(inf, "Fluid.Ref.Temp");
    double nu1 = iGetDouble(inf, "Fluid.P1.nue"), T1 = iGetDouble(inf, "Fluid.P1.Temp");
    double nu2 = iGetDouble(inf, "Fluid.P2.nue"), T2 = iGetDouble(inf, "Fluid.P2.Temp");
    bool fallback = false;
    if (T1 == T2) {
        LogErrF(EC_Init, "Brake: Fluid.P1.Temp must be != Fluid.P2.Temp ");
        fallback = true;
    } else if (T1 < 0 || T2 < 0) {
        LogErrF(EC_Init, "Brake: Fluid.Px.Temp must be > 0 (unit [K]) ");
        fallback = true;
    } else {
        if (T1 < 213 || T2 < 213)
            LogWarnF(EC_Init, "Brake: Fluid.Px.Temp is very low (Attention: unit [K] requested)");
    }
    /* lg(lg nu) needs nu > 1: a viscosity unit in which the fluid's values are above 1. */
    if (!(nu1 > 1)) {
        LogErrF(EC_Init, "Brake: Viscosity must be greater than 1 (use a unit such as mm2/s), key '%s'",
                "Fluid.P1.nue");
        fallback = true;
    }
    if (!(nu2 > 1)) {
        LogErrF(EC_Init, "Brake: Viscosity must be greater than 1 (use a unit such as mm2/s), key '%s'",
                "Fluid.P2.nue");
        fallback = true;
    }
    if (fallback) {
        // Replaces all four values together, because mixing a replaced point with a given one
        // could still yield an unusable line.
        T1 = 233, nu1 = 1800, T2 = 373, nu2 = 1.5;
    } else if (T1 > T2) {
        std::swap(T1, T2);
        std::swap(nu1, nu2);
    }
    // With the fallback points, lglg(1800) = 0.513 and lglg(1.5) = -0.754, so the slope is -1.267
    // / 140 = -0.00905 per K and the offset about 2.62. At 293 K this gives a viscosity of about
    // 8.6.
    E->ViscSlope = (lglg(nu2) - lglg(nu1)) / (T2 - T1);
    E->ViscOffset = lglg(nu1) - T1 * E->ViscSlope;
    E->TempApplied = Tref;
    E->nu_ref = std::pow(10.0, std::pow(10.0, E->ViscOffset + E->ViscSlope * Tref));
}

// Needs Area, SpringLoad and FBore of the master cylinder, so New must read those first. The
// standard booster function is set beforehand and remains in place for every type that does not
// replace it.
void readBooster(tInfo* inf, tHydESP* E)
{
    tHydESPBooster& B = E->Booster;
    B = tHydESPBooster{};
    B.ampli = B.ampliOpt = 1;
    E->BoosterFunc = &HydESP_BoosterStd;
    E->BoosterPar = &E->Booster;
    const std::string type = iGetStringDef(inf, "Boo.type", "") ? iGetStringDef(inf, "Boo.type", "") : "";
    if (type.empty() || type == "none")
        return;
    if (type == "Mechanical") {
        HydESP_ReadBoosterMech(inf, E);
    } else if (type == "TargetPressure") {
        HydESP_ReadBoosterMech(inf, E);
        B.Delay = iGetDouble(inf, "Boo.delay");
        // Turns bar per signal unit into N per signal unit. Example: 100 bar on 5e-4 m2 is 100 *
        // 5e-4 * 1e5 = 5000 N.
        B.ForcePerSignal = iGetDouble(inf, "Boo.sign2press") * E->Area * 1e5;
        B.F0 = E->SpringLoad;
        B.RelF = iGetDouble(inf, "Boo.relF");
        const double t63 = iGetDouble(inf, "Boo.63Prcnt");
        if (!(t63 > 0)) {
            LogWarnF(EC_Init, "Boo.63Prcnt must be > 0");
            // Stands for a time of 10 s and avoids the division by zero.
            B.Rate63 = 0.1;
        } else {
            B.Rate63 = 1 / t63;
        }
    } else if (type == "PressureGradient") {
        E->BoosterFunc = &HydESP_BoosterPGrad;
        HydESP_ReadBoosterMech(inf, E);
        // The force for the maximum pressure plus the spring preload: 200 bar on 5e-4 m2 with 50 N
        // preload gives 10050 N.
        B.FMax = iGetDouble(inf, "Boo.pMax") * E->Area * 1e5 + E->SpringLoad;
        /* Without a gradient map the booster would never build force: refuse the data set. */
        const char* key = "Boo.pGrad.mapping";
        // An absent key and an unusable table both leave GradMap null and end in the same error
        // below.
        if (InfoGetKeyKind(inf, key) != 0) {
            int rows = 0;
            float* t = iGetTableFloatDef(inf, key, nullptr, 2, &rows);
            B.GradMap = t && rows >= 2 ? LinMap_NewFlt(t, t + rows, rows, 0) : nullptr;
            free(t);
        }
        if (!B.GradMap)
            LogErrF(EC_Init, "%s: Can't create mapping, key '%s'", kMapName, key);
    } else if (type == "external") {
        if (extBoosterFn) {
            // Function and parameter belong together: the external function must not receive the
            // built-in booster record.
            E->BoosterFunc = extBoosterFn;
            E->BoosterPar = extBoosterPar;
        } else {
            LogErrF(EC_Init, "Brake: No external booster model available");
        }
    } else {
        LogErrF(EC_Init, "Brake: Bad booster model selected; using standard model");
    }
}

/* 100 pedal levels of 2000 fixed steps each, then back to the released pedal. */
void staticChar(tHydESP* E, tHydBrakeCfgIF* cfg)
{
    // Measures the characteristic by running the real model on a local interface record. The state
    // in E carries over from level to level, so each level settles from the one before it.
    enum { nLevels = 100, nSteps = 2000 };
    tHydBrakeSystemIF S{};
    S.CfgIF = cfg;
    S.BooSignal = 1;
    /* With a fluid model the run keeps the reference conductances. */
    S.T_env = E->TempApplied;
    // A negative wheel count becomes 0, and the count is limited to the size of trq.
    const int n = cfg->nWheels < HYDESP_NWHEELS ? (cfg->nWheels < 0 ? 0 : cfg->nWheels) : HYDESP_NWHEELS;
    float pedal[nLevels], pMC[nLevels], trq[HYDESP_NWHEELS][nLevels];
    for (int k = 0; k < nLevels; k++) {
        for (int s = 0; s < nSteps; s++)
            HydESP_CalcFixedStep(E, &S);
        pedal[k] = (float)S.Pedal;
        pMC[k] = (float)S.pMC;
        for (int i = 0; i < n; i++)
            trq[i][k] = (float)S.Trq_WB[i];
        // This is 1/99, so the 100 levels run from 0 to 1, both ends included.
        S.Pedal += 0.010101010101010102;
    }
    for (int i = 0; i < n; i++) {
        E->StatTrq[i] = LinMap_NewFlt(pedal, trq[i], nLevels, 1);
        // The configuration gets a borrowed pointer; E stays the owner. HydBasic's New needs these
        // maps for its controller, so the brake system has to be created before the control unit.
        cfg->Trq_stat[i] = E->StatTrq[i];
    }
    E->StatPMC = LinMap_NewFlt(pedal, pMC, nLevels, 1);
    cfg->Ped2pMC = E->StatPMC;
    // The same instance is used for the simulation afterwards, so the pressure built up here has
    // to be let out first.
    S.Pedal = 0;
    for (int s = 0; s < nSteps; s++)
        HydESP_CalcFixedStep(E, &S);
}

} // namespace

// Has to be called before New of a data set with booster type "external"; otherwise that New logs
// an error and fails.
void HydESP_SetExternalBooster(tHydESPBoosterFunc fn, void* par)
{
    extBoosterFn = fn;
    extBoosterPar = par;
}

// Computes the input and output forces at which the booster's stages end. The run-out pressures in
// bar become forces on the master cylinder piston, with the bore force FBore added.
void HydESP_ReadBoosterMech(tInfo* inf, tHydESP* E)
{
    tHydESPBooster& B = E->Booster;
    B.ampli = iGetDouble(inf, "Boo.ampli");
    if (!(B.ampli > 0)) {
        LogWarnF(EC_Init, "Boo.ampli <= 0. Must be positive");
        B.ampli = 1;
    }
    // Without the optional key both stages have the same amplification.
    B.ampliOpt = iGetDoubleDef(inf, "Boo.ampliOpt", B.ampli);
    if (!(B.ampliOpt > 0)) {
        LogWarnF(EC_Init, "Boo.ampliOpt < 0. Must be positive, Optional Booster Parameters will be ignored");
        B.ampliOpt = B.ampli;
    }
    const double runOut = iGetDouble(inf, "Boo.runOut");
    const double runOutOpt = iGetDoubleDef(inf, "Boo.runOutOpt", runOut);
    // Equal values mean that there is no second stage, either because the optional key is missing
    // or because it repeats runOut.
    if (runOutOpt != runOut) {
        if (runOutOpt > runOut || !(runOutOpt > 0)) {
            LogWarnF(EC_Init, "Boo.runOutOpt must be positive and lower then Boo.runOut, Optional Booster "
                              "Parameters will be ignored");
        } else {
            // Example: area 5e-4 m2, FBore 50 N, runOutOpt 40, runOut 100, ampliOpt 8, ampli 5.
            // Stage one ends at 2050 / 8 = 256.25 N in and 2050 N out; the remaining 60 bar add
            // 3000 N, so stage two ends at 856.25 N in and 5050 N out.
            B.F1in = (E->Area * runOutOpt * 1e5 + E->FBore) / B.ampliOpt;
            B.F1out = B.ampliOpt * B.F1in;
            const double dF = (runOut - runOutOpt) * E->Area * 1e5;
            B.F2in = B.F1in + dF / B.ampli;
            B.F2out = dF + B.F1out;
            return;
        }
    }
    // Single stage: both end points coincide. With the numbers above and ampli 5 they lie at 1010
    // N in and 5050 N out.
    B.ampliOpt = B.ampli;
    B.F1in = B.F2in = (runOut * E->Area * 1e5 + E->FBore) / B.ampli;
    B.F1out = B.F2out = B.ampli * B.F1in;
}

void* Brake_HdyESP_New(tInfo* inf, tHydBrakeCfgIF* cfg, const char* key)
{
    // Failed reads and logged errors are counted separately, so both counts are saved here and
    // compared after the last read.
    const int nErr0 = iGetErrorCount();
    const int nLog0 = Log_nError.load();
    int version = 0;
    const char* kind = FileIdent_CheckModelclass(inf, ModelClass_HydBrakeSystem, key, 3, 4, &version);
    if (!kind || !cfg)
        return nullptr;
    const std::string kindName = kind;
    if (cfg->nWheels > HYDESP_NWHEELS) {
        LogErrF(EC_Init, "%s '%s' supports only 2-Axle-Vehicle", kSys, kindName.c_str());
        return nullptr;
    }
    if (cfg->BrakeKind != BrakeKind_Hyd) {
        LogErrF(EC_Init, "%s: Wrong Brake kind '%s', 'HydESP' can only be used with 'HydBrake'", kSys,
                cfg->KindName ? cfg->KindName : "");
        return nullptr;
    }
    Vehicle.HasESP = 1;

    auto own = std::make_unique<tHydESP>();
    tHydESP* E = own.get();
    *E = tHydESP{};
    /* Defaults that survive the reading. */
    const int32_t circX[4] = {1, 2, 0, 3};
    // Read in pairs as wheel indices, this joins fr with rl and fl with rr, a diagonal split. The
    // "II" layout further down pairs the two front wheels and the two rear wheels.
    std::memcpy(E->Circuit, circX, sizeof circX);
    // By default the park brake acts on the rear wheels only.
    const double park[HYDESP_NWHEELS] = {0, 0, 1000, 1000};
    std::memcpy(E->TrqParkMax, park, sizeof park);
    // The valves refer to dynamics records inside the same instance, so the instance must stay at
    // its address; New hands out the heap object itself. Inlet and PV valves start with alpha 1,
    // outlet and SV valves with 0.
    for (int i = 0; i < HYDESP_NWHEELS; i++) {
        E->Wheel[i].Ratio = constMap(0.8);
        HydESP_ValveDynDefault(&E->InDyn[i], 1);
        HydESP_ValveDynDefault(&E->OutDyn[i], 0);
        E->Valve[HydESPValve_In + i].Dyn = &E->InDyn[i];
        E->Valve[HydESPValve_In + i].alpha = 1;
        E->Valve[HydESPValve_Out + i].Dyn = &E->OutDyn[i];
    }
    HydESP_ValveDynDefault(&E->PVDyn, 1);
    HydESP_ValveDynDefault(&E->SVDyn, 0);
    for (int c = 0; c < 2; c++) {
        E->Valve[HydESPValve_PV + c].Dyn = &E->PVDyn;
        E->Valve[HydESPValve_PV + c].alpha = 1;
        E->Valve[HydESPValve_SV + c].Dyn = &E->SVDyn;
    }
    E->BoosterFunc = &HydESP_BoosterStd;
    E->BoosterPar = &E->Booster;

    // The conversion works on the parameter object, so it has to come before the reads below.
    if (version == 3)
        HydESP_ConvertVersion3(inf);

    /* Park brake */
    const int nw = cfg->nWheels < 0 ? 0 : cfg->nWheels;
    int rows = 0;
    // The wheel count checked above is at most 4, so nw fits the buffer.
    const int parkRc = iGetTableBufOpt(inf, "Park.Torque_max", E->TrqParkMax, nw, 1, &rows);
    /* More values than wheels fails the reading (a counted failed read): say which key. */
    if (parkRc < 0)
        LogErrF(EC_Init, "Too many points for table '%s', file '%s'", "Park.Torque_max", InfoGetFileName(inf));
    else if (rows < nw)
        LogWarnF(EC_Init, "%s '%s' missing key 'Park.Torque_max', using default values for park brake. Please "
                          "edit your brake parameter file!",
                 kSys, kindName.c_str());

    /* Circuits */
    const char* circ = iGetStringDef(inf, "CircuitConfig", "X");
    if (circ && strcmp(circ, "II") == 0) {
        const int32_t ii[4] = {0, 1, 2, 3};
        std::memcpy(E->Circuit, ii, sizeof ii);
    } else if (!circ || strcmp(circ, "X") != 0) {
        LogErrF(EC_Init, "%s: Bad kind of brake circuit configuration", kSys);
    }

    /* Master cylinder */
    E->Area = iGetDouble(inf, "MC.area") * 1e-4;
    if (!(E->Area > 0)) {
        LogErrF(EC_Init, "%s: Master cylinder piston area <= 0", kSys);
        // Keeps the reciprocal and the booster forces finite while the remaining parameters are
        // read.
        E->Area = 5e-4;
    }
    E->InvArea = 1 / E->Area;
    E->xCompBore = iGetDouble(inf, "MC.xCompBore") * 0.001;
    E->SpringConst = iGetDouble(inf, "MC.springConst");
    E->SpringLoad = iGetDouble(inf, "MC.springLoad");
    // The force at which the piston has travelled as far as the compensation bore: 50 N preload
    // and 1 mm at 5000 N/m give 55 N. With no travel the preload alone remains.
    E->FBore = E->xCompBore > 0 ? E->SpringLoad + E->xCompBore * E->SpringConst : E->SpringLoad;

    /* Pedal */
    E->Pedal2PedalFrc = iGetDoubleDef(inf, "Pedal2PedalFrc", iGetDoubleDef(inf, "Brake.Pedal2PedalFrc", 300));
    if (E->Pedal2PedalFrc < 0)
        E->Pedal2PedalFrc = 0;
    E->PedalRatio = iGetDouble(inf, "Pedal.ratio");

    readBooster(inf, E);

    /* Wheel brakes */
    double a[4] = {}, r[4] = {};
    readAxleOrWheels(inf, "Pist_f.area", "Pist_fl.area", "Pist_fr.area", &a[0], &a[1]);
    readAxleOrWheels(inf, "Pist_r.area", "Pist_rl.area", "Pist_rr.area", &a[2], &a[3]);
    readAxleOrWheels(inf, "Pist_f.rBrake", "Pist_fl.rBrake", "Pist_fr.rBrake", &r[0], &r[1]);
    readAxleOrWheels(inf, "Pist_r.rBrake", "Pist_rl.rBrake", "Pist_rr.rBrake", &r[2], &r[3]);
    for (int i = 0; i < HYDESP_NWHEELS; i++) {
        E->Wheel[i].Area = a[i] * 1e-4;
        E->Wheel[i].rBrake = r[i];
        const std::string rk = std::string("Pist_") + kWheelSuffix[i] + ".ratio";
        // The value -1 marks a missing key. A constant ratio takes precedence over a mapping, and
        // with neither the default map of 0.8 stays.
        const double ratio = iGetDoubleDef(inf, rk.c_str(), -1);
        const std::string mk = rk + ".mapping";
        LinMap* m = nullptr;
        if (ratio != -1) {
            m = constMap(ratio);
        } else if (InfoGetKeyKind(inf, mk.c_str()) != 0) {
            int n = 0;
            float* t = iGetTableFloatDef(inf, mk.c_str(), nullptr, 2, &n);
            m = t && n >= 2 ? LinMap_NewFlt(t, t + n, n, 0) : nullptr;
            free(t);
            if (!m)
                LogErrF(EC_Init, "%s: Can't create mapping, key '%s'", kMapName, mk.c_str());
        }
        if (m) {
            // The old map is freed only once a replacement exists, so a failed mapping leaves the
            // default in place.
            LinMap_Delete(E->Wheel[i].Ratio);
            E->Wheel[i].Ratio = m;
        }
    }

    /* Wheel cylinders */
    for (int i = 0; i < HYDESP_NWHEELS; i++) {
        const char* axleKey = i < 2 ? "Cyl_f.pv.mapping" : "Cyl_r.pv.mapping";
        const bool axle = iKeyExists(inf, axleKey);
        // The second wheel of an axle borrows the map of the first. Its CylMapOwned entry stays
        // null, so that freeAll frees the shared map once.
        if (axle && (i & 1)) {
            E->Cyl[i].pv = E->Cyl[i - 1].pv;
            continue;
        }
        const std::string key = axle ? axleKey : std::string("Cyl_") + kWheelSuffix[i] + ".pv.mapping";
        if (!readCylinder(inf, key.c_str(), &E->CylMapOwned[i]))
            break;
        E->Cyl[i].pv = E->CylMapOwned[i];
    }

    /* Pump */
    E->qMax = iGetDoubleDef(inf, "Pump.qMax", -1) * 1e-6;
    // A missing Pump.qMax becomes negative here and selects the flow table instead. A given value
    // of 5 cm3/s becomes 5e-6 m3/s and builds the default map.
    if (E->qMax > 0) {
        const double cLoss = iGetDouble(inf, "Pump.cLoss") * 1e-6;
        E->PumpMap = HydESP_PumpMapDefault(E->qMax, cLoss);
    } else {
        E->PumpMap = HydESP_ReadTransferMap(inf, "Pump.Flow.mapping", 1e-6);
        // Evaluates at zero pressure and a control value far beyond any real one, to get the flow
        // at full control.
        E->qMax = LinMap2D_Eval(E->PumpMap, 0, 1e9);
        /* The pump's relative speed divides by qMax: a map without flow at full control would
         * turn every pressure into NaN. */
        if (!(E->qMax > 0)) {
            LogErrF(EC_Init, "Brake: Pump delivers no flow at full control and 0 bar, key '%s'", "Pump.Flow.mapping");
            E->qMax = 1e-6;
        }
    }
    const double tFull = iGetDouble(inf, "Pump.Full");
    if (tFull > 0) {
        // A time becomes a rate: 0.2 s gives 5 per second. The fallback in the other branch is a
        // very fast but finite change.
        E->RateFull = 1 / tFull;
    } else {
        LogErrF(EC_Init, "Brake: Pump.Full must be greater than zero");
        E->RateFull = 1e6;
    }
    const double tZero = iGetDouble(inf, "Pump.Zero");
    if (tZero > 0) {
        E->RateZero = 1 / tZero;
    } else {
        LogErrF(EC_Init, "Brake: Pump.Zero must be greater than zero");
        E->RateZero = 1e6;
    }
    E->pEdge = iGetDouble(inf, "Pump.pEdge");
    E->p63 = iGetDouble(inf, "Pump.p63Prcnt");
    E->genVmax = iGetDoubleDef(inf, "Pump.genVmax", 8);
    E->nPump = 0;
    if (!(E->pEdge < E->p63))
        LogErrF(EC_Init, "Brake: Pump.p63Prcnt must be superior to Pump.pEdge");

    /* Accumulators */
    tHydESPLPA L{};
    L.vMax = iGetDouble(inf, "LPA.vMax") * 1e-6;
    L.pMin = iGetDouble(inf, "LPA.pMin");
    L.pMax = iGetDouble(inf, "LPA.pMax");
    if (!(L.pMax > L.pMin)) {
        LogErrF(EC_Init, "Brake: LPA.pMin must be lower than LPA.pMax");
        L.pMin = 2, L.pMax = 5, L.vStart = 2e-8;
    } else {
        // Below vStart the accumulator is stiff: pMin is reached within 1e-8 m3 per bar, so a pMin
        // of 2 gives 2e-8 m3, or 0.02 cm3.
        L.vStart = 1e-8 * L.pMin;
    }
    if (!(L.vMax > L.vStart)) {
        /* The working range would have no volume: an infinite or negative slope. */
        LogErrF(EC_Init, "Brake: LPA.vMax must be greater than %g cm3 (end of the stiff range), key '%s'",
                L.vStart * 1e6, "LPA.vMax");
        L.vMax = L.vStart + 1e-6;
    }
    // Both corrections above guarantee a positive divisor. Example: pMin 2, pMax 5 and vMax 3 cm3
    // give 3 / 2.98e-6, about 1.007e6 bar per m3.
    L.slope = (L.pMax - L.pMin) / (L.vMax - L.vStart);
    E->LPA[0] = E->LPA[1] = L;

    // The factor is 1e6 and not 1e-6 because the volume stands in the denominator: 1 bar per cm3
    // is 1e6 bar per m3.
    const double suppl = iGetDouble(inf, "SuppL.dp2dv") * 1e6;
    const double att = iGetDouble(inf, "Att.dp2dv") * 1e6;
    for (int c = 0; c < 2; c++) {
        E->SuppL[c].dp2dv = suppl;
        E->Att[c].dp2dv = att;
    }

    /* Solenoid valves */
    tHydESPValve* V = E->Valve;
    readValvePair(inf, "Inlet_f", "Inlet_fl", "Inlet_fr", &V[HydESPValve_In + 0], &V[HydESPValve_In + 1],
                  &E->InDyn[0], &E->InDyn[1]);
    readValvePair(inf, "Inlet_r", "Inlet_rl", "Inlet_rr", &V[HydESPValve_In + 2], &V[HydESPValve_In + 3],
                  &E->InDyn[2], &E->InDyn[3]);
    readValvePair(inf, "Outlet_f", "Outlet_fl", "Outlet_fr", &V[HydESPValve_Out + 0], &V[HydESPValve_Out + 1],
                  &E->OutDyn[0], &E->OutDyn[1]);
    readValvePair(inf, "Outlet_r", "Outlet_rl", "Outlet_rr", &V[HydESPValve_Out + 2], &V[HydESPValve_Out + 3],
                  &E->OutDyn[2], &E->OutDyn[3]);
    HydESP_ReadValveDyn(inf, "PV", &E->PVDyn);
    HydESP_ReadValve(inf, "PV", &V[HydESPValve_PV]);
    // The copy includes the Dyn pointer, so both circuits use the one PVDyn record; the SV valves
    // do the same with SVDyn.
    V[HydESPValve_PV + 1] = V[HydESPValve_PV];
    HydESP_ReadValveDyn(inf, "SV", &E->SVDyn);
    HydESP_ReadValve(inf, "SV", &V[HydESPValve_SV]);
    V[HydESPValve_SV + 1] = V[HydESPValve_SV];

    /* Pressure limitation and check valves, both circuits alike */
    tHydESPPLim P{};
    P.pOpen = iGetDouble(inf, "PLim.pOpen");
    P.pOpenGrad = iGetDoubleDef(inf, "PLim.pOpenGrad", 0);
    readOrifice(inf, "PLim", &P.qOri, &P.qPipe, &P.qPipeRef);
    E->PLim[0] = E->PLim[1] = P;
    tHydESPOrifice o{};
    readOrifice(inf, "LPAcheckV", &o.qOri, &o.qPipe, &o.qPipeRef);
    E->LPAcheckV[0] = E->LPAcheckV[1] = o;
    // Starts again from an empty record, so nothing of the LPA check valve carries over.
    o = tHydESPOrifice{};
    readOrifice(inf, "PVcheckV", &o.qOri, &o.qPipe, &o.qPipeRef);
    E->PVcheckV[0] = E->PVcheckV[1] = o;
    for (int ax = 0; ax < 2; ax++) {
        const char* axle = ax ? "InCheckV_r" : "InCheckV_f";
        tHydESPOrifice* A = &E->InCheckV[2 * ax];
        tHydESPOrifice* B = &E->InCheckV[2 * ax + 1];
        // The axle's orifice key decides for both wheels. Without it each wheel needs its own key,
        // and each missing one is reported.
        if (iKeyExists(inf, (std::string(axle) + ".qOri").c_str())) {
            readOrifice(inf, axle, &A->qOri, &A->qPipe, &A->qPipeRef);
            *B = *A;
            continue;
        }
        for (int k = 0; k < 2; k++) {
            const std::string name = std::string("InCheckV_") + kWheelSuffix[2 * ax + k];
            tHydESPOrifice* W = k ? B : A;
            if (iKeyExists(inf, (name + ".qOri").c_str()))
                readOrifice(inf, name.c_str(), &W->qOri, &W->qPipe, &W->qPipeRef);
            else
                LogErrF(EC_Init, "Brake: No '%s.qOri' found", name.c_str());
        }
    }

    if (iKeyExists(inf, "Fluid.Ref.Temp"))
        readFluid(inf, E);

    // Decides only after all reads, so that every fault has been logged. The unique_ptr frees just
    // the structure, hence the explicit freeAll. The characteristic run comes after this test, so
    // it never works with fallback values from a faulty data set.
    if (iGetErrorCount() != nErr0 || Log_nError.load() != nLog0) {
        freeAll(E);
        return nullptr;
    }
    staticChar(E, cfg);
    return own.release();
}

void HydESP_Delete(void* inst)
{
    if (!inst)
        return;
    std::unique_ptr<tHydESP> own(static_cast<tHydESP*>(inst));
    /* The dictionary keeps the names after the run: they must not point into freed memory. */
    if (own->Declared)
        HydESP_ParkQuants();
    // Frees the members first; the unique_ptr then frees the structure when it goes out of scope.
    freeAll(own.get());
}

int HydBrakeSystem_HydESP_Register(void)
{
    tModelClassDescr d{};
    // These match the range 3 to 4 that New accepts; a version 3 data set is converted there.
    d.Version = 4;
    d.CompatVersion = 3;
    Model_SetSlot(&d, MODEL_SLOT_NEW, &Brake_HdyESP_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &HydESP_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &HydESP_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &HydESP_DeclQuants);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStdAnyVer(ModelClass_HydBrakeSystem, "HydESP", &d);
}
