/*
 * The engine kind "Mapping" of class PTEngine: torque from a map over engine speed and load,
 * behind a first-order load build-up, with an optional turbo lag that caps the torque rise after
 * a quick pedal step, an optional power correction for ambient pressure and temperature, an
 * optional intake-manifold model (quantities only) and the fuel flow from a consumption map. New
 * derives the full-load, drag and best-consumption curves and writes them into the engine
 * configuration for the control units and strategies.
 *
 * Turbo phases (Calc, only while the engine runs above Rotv_tol_fac x idle; below, it is held
 * ready): 3 ready -> 0 reaction (torque held) on a sampled pedal slope >= Pedal_slope4TI unless a
 * torque intervention of the transmission began within Time_lim; 0 -> 1 first ramp after
 * tPhase_0; 1 -> 2 second ramp after tPhase_1; 1, 2 -> 3 when the ramp would exceed the map
 * torque on a sample step; 0, 1 -> 4 finished when the pedal slope falls or the ramp overtakes
 * the map after its time; 4 waits for the low-speed hold to make it 3. Samples of the pedal slope
 * are taken on even cycles only (the time does not advance between sub-steps).
 *
 * State: the instance on the heap owns every map, also the three curves it puts into the engine
 * configuration (cleared there again at Delete). New, DeclQuants and Delete run in the start and
 * end threads, Calc in the main thread, which alone writes the instance during the cycle
 * ("PT.Engine.Mapping.tBuildUp" also by direct variable access at VC in that thread). Env and
 * the control unit's drive-source torque target are read only.
 */
#include "powertrain/components/PTEngineKinds.h"
#include "powertrain/components/ptEngineMappingInt.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "numerics/MData.h"
#include "numerics/NumUtil.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>

namespace {

constexpr double RadSToRpm = 9.549296586;
constexpr double StandstillRamp = 0.20943951;   /* 2 rpm */
constexpr double GasConst = 287.058;            /* J/(kg K), air */
constexpr double RhoAir0 = 1.2922476553778017;  /* kg/m^3 at 0 degC and 1013.25 hPa */
constexpr double NoConsumption = 1e99;
constexpr double NotSet = PT_NOTSET;

struct tEngine_Mapping {
    int      MapKind;          /* 1 once TrqMap exists */
    double   TrqKl15Off;       /* Nm, negative */
    tPTMap2D TrqMap;           /* Nm over (rad/s, load), fixed from New on */
    /* the last look-up of TrqMap in a step, by the arguments' bits: an idling or steady engine
     * asks again for the same point in many sub-steps */
    struct {
        uint64_t x1, x2;
        double   T;
    } TrqLast;                 /* set in New at the map's lowest speed and no load */
    tPTMap2D FuelMap;          /* g/kWh or g/s over (rad/s, Nm), or none */
    int      FuelAbsolute;     /* FuelMap in g/s */
    tPTMap   TrqFull, TrqDrag, TrqOpt;   /* Nm over rad/s */
    double   I;                /* kgm2 */
    double   tBuildUp;         /* s */
    double   Load;             /* built-up load 0..1 */
    double   rotv_idle, rotv_off;        /* rad/s */
    double   rotv_MapMin, rotv_MapMax;   /* rad/s */
    double   be;               /* g/kWh */
    double   FuelDensity;      /* kg/l */

    struct {
        int     TurboActive;
        int32_t Phase;         /* 0 reaction, 1 ramp 1, 2 ramp 2, 3 ready, 4 finished */
        double  Pedal_slope4TI;   /* 1/s */
        double  Rotv_tol_fac;
        double  Load_slope;       /* 1/s */
        double  LoadLast, TimeLast;   /* -, s */
        double  Trq0;             /* Nm */
        double  tPhase;           /* s */
        tPTMap  tPhase_0, tPhase_1, TrqGrad_1, TrqGrad_2, Curvature_2;   /* s, s, Nm/s, Nm/s, Nm/s^2 */
        int     InOff;
        double  Time_active, Time_lim;   /* s */
    } Turbo;

    struct {
        int    IMPActive, IMPDynamic;
        double Vol_im, VolRev;    /* m^3 */
        double Temp_im_off;       /* K */
        double Area_thr;          /* m^2 */
        double PresRatioCrit, PsiCrit;
        double pres_im, dpres_im; /* Pa, Pa/s */
        double psi, alpha, lambda;
        double dm_thr, dm_cyl;    /* kg/s */
        double relrho_im;
        tPTMap   AlphaMap;
        tPTMap2D LambdaMap, RelRhoMap;
    } IMP;

    struct {
        int    PwrCorrActive;
        double Pres_ref, Temp_ref;   /* Pa, K */
        double cPres, cTemp;
        double PwrCorrFac;
    } PwrCorr;

    tPTEngineCfgIF* Cfg;       /* holds our curves */
    int AddQuants;             /* the optional quantities were declared */
    int Plain;                 /* no turbo lag, power correction, manifold or fuel map (set in New) */
};

/* Where the quantities point while no instance lives. */
tEngine_Mapping Spare;

/* The instance's quantities (as declared by e) on the fields of at. */
void declare(const tEngine_Mapping& e, tEngine_Mapping& at)
{
    PTPrefix p("PT.Engine.");
    DDefDouble4(p.get(), "be", "g/kWh", &at.be, DVA_None);
    if (e.PwrCorr.PwrCorrActive)
        DDefDouble4(p.get(), "Mapping.PwrCorr.Fac", "", &at.PwrCorr.PwrCorrFac, DVA_None);
    if (e.IMP.IMPActive) {
        p.set("PT.Engine.Mapping.IMP.");
        DDefDouble4(p.get(), "pres_im", "Pa", &at.IMP.pres_im, DVA_None);
        if (e.IMP.IMPDynamic) {
            DDefDouble4(p.get(), "dpres_im", "Pa/s", &at.IMP.dpres_im, DVA_None);
            DDefDouble4(p.get(), "alpha", "", &at.IMP.alpha, DVA_None);
            DDefDouble4(p.get(), "lambda", "", &at.IMP.lambda, DVA_None);
            DDefDouble4(p.get(), "psi", "", &at.IMP.psi, DVA_None);
            DDefDouble4(p.get(), "dm_thr", "kg/s", &at.IMP.dm_thr, DVA_None);
            DDefDouble4(p.get(), "dm_cyl", "kg/s", &at.IMP.dm_cyl, DVA_None);
        } else {
            DDefDouble4(p.get(), "relrho_im", "", &at.IMP.relrho_im, DVA_None);
        }
    }
    if (!e.AddQuants)
        return;
    p.set("PT.Engine.Mapping.");
    DDefDouble4(p.get(), "tBuildUp", "s", &at.tBuildUp, DVA_VC);
    if (e.Turbo.TurboActive) {
        /* phase 4 (finished) is a state of its own */
        DDefStates(DDefInt(p.get(), "Turbo.Phase", "", &at.Turbo.Phase, DVA_None), 5, 0);
        DDefDouble4(p.get(), "Turbo.Load_slope", "1/s", &at.Turbo.Load_slope, DVA_None);
        DDefDouble4(p.get(), "Turbo.Trq_in_off.Time_active", "s", &at.Turbo.Time_active, DVA_None);
    }
}

/* The configuration's curve fields no longer point into e. */
void releaseCfg(tEngine_Mapping& e)
{
    tPTEngineCfgIF* c = e.Cfg;
    if (!c)
        return;
    if (c->TrqFull == e.TrqFull.get())
        c->TrqFull = nullptr;
    if (c->TrqDrag == e.TrqDrag.get())
        c->TrqDrag = nullptr;
    if (c->TrqOpt == e.TrqOpt.get())
        c->TrqOpt = nullptr;
    e.Cfg = nullptr;
}

/* Specific consumption (g/kWh) at n rad/s and T Nm. */
double specific(const tEngine_Mapping& e, double n, double T)
{
    const double v = LinMap2D_Eval(e.FuelMap.get(), n, T);
    if (!e.FuelAbsolute)
        return v;
    const double P = n * T;   /* W */
    return P != 0.0 ? v * 3600.0 / (P * 0.001) : NoConsumption;
}

/* A two-column table (x scaled by sx, value) as a listed curve; NULL when missing or unusable. */
tPTMap readCurve(tInfo* inf, const std::string& key, double sx, std::vector<double>* xs = nullptr)
{
    int rows = 0;
    double* t = iGetTable(inf, key.c_str(), 2, &rows);
    if (!t)
        return nullptr;
    std::vector<double> x(rows);
    std::vector<float> y(rows);
    for (int k = 0; k < rows; k++) {
        x[k] = t[k] * sx;
        y[k] = static_cast<float>(t[rows + k]);
    }
    std::free(t);
    if (xs)
        *xs = x;
    return tPTMap(rows > 0 ? LinMap_NewDbl(x.data(), y.data(), rows, 0) : nullptr);
}

/* A text block of "x y z" lines as an equidistant 2-D map. 0 with *out set; -1 after
 * "<what> '<key>'" of the read, initialise or generate step that failed. */
int readXYZ(tInfo* inf, const std::string& key, const char* name, const char* title, const char* yName,
            double sy, const char* what, tPTMap2D* out)
{
    const char** lines = iGetText(inf, key.c_str());
    if (!lines) {
        LogErrF(EC_Init, "%s: Can't read look-up table '%s' for %s", name, key.c_str(), what);
        return -1;
    }
    const double amp = iGetDoubleDef(inf, (key + ".Amplify").c_str(), 1.0);
    MData* md = MData_NewFromXYZLines(lines, title, "engine rotation", yName, 0, PT_RpmToRadS, sy, amp, 0.01);
    std::free(lines);
    if (!md) {
        LogErrF(EC_Init, "%s: Can't initialize look-up table '%s' for %s", name, key.c_str(), what);
        return -1;
    }
    out->reset(LinMap2D_NewFromMData(md, 1, 1));
    MData_Delete(md);
    if (!*out) {
        LogErrF(EC_Init, "%s: Can't generate look-up table '%s' for %s", name, key.c_str(), what);
        return -1;
    }
    return 0;
}

bool hasDataLine(const char* const* lines)
{
    for (int i = 0; lines && lines[i]; i++) {
        const char* s = lines[i];
        while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
            s++;
        if (*s != '\0' && *s != '#')
            return true;
    }
    return false;
}

int readFuel(tInfo* inf, const std::string& pre, tEngine_Mapping& e, const tPTEngineCfgIF& cfg)
{
    e.FuelDensity = cfg.FuelDensity;
    const std::string key = pre + "FuelMap.Data";
    const char** lines = iGetTextOpt(inf, key.c_str());
    if (!hasDataLine(lines)) {
        std::free(lines);
        return 0;
    }
    const double amp = iGetDoubleDef(inf, (pre + "FuelMap.Amplify").c_str(), 1.0);
    MData* md = MData_NewFromXYZLines(lines, "Fuel consumption mapping", "engine rotation", "engine torque", 0,
                                      PT_RpmToRadS, 1.0, amp, 0.01);
    std::free(lines);
    if (md)
        e.FuelMap.reset(LinMap2D_NewFromMData(md, 1, 1));
    MData_Delete(md);
    /* the engine runs on without consumption */
    if (!e.FuelMap)
        LogErrF(EC_Init, "%sCan't generate %s", PTEngMap_Prefix, key.c_str());
    const char* kind = iGetStringDef(inf, (pre + "FuelMap.Kind").c_str(), "Specific");
    e.FuelAbsolute = kind && std::strcmp(kind, "Absolute") == 0;
    return 0;
}

/* Full-load and drag curves over the map's speeds; with a fuel map also the best-consumption
 * curve and the speed of least consumption. */
int buildCurves(tEngine_Mapping& e, tPTEngineCfgIF* cfg)
{
    const LinMap2D* m = e.TrqMap.get();
    const int S = LinMap2D_GetX1Count(m);
    std::vector<double> x(S);
    std::vector<float> full(S), drag(S);
    for (int i = 0; i < S; i++) {
        x[i] = LinMap2D_GetX1Value(m, i);
        full[i] = static_cast<float>(LinMap2D_Eval(m, x[i], 1.0));
        drag[i] = static_cast<float>(LinMap2D_Eval(m, x[i], 0.0));
    }
    e.TrqFull.reset(LinMap_NewDbl(x.data(), full.data(), S, 1));
    if (!e.TrqFull) {
        LogErrF(EC_Init, "%s: Can't initialize full load look-up table", PTEngMap_Name);
        return -1;
    }
    e.TrqDrag.reset(LinMap_NewDbl(x.data(), drag.data(), S, 1));
    if (!e.TrqDrag) {
        LogErrF(EC_Init, "%s: Can't initialize drag load look-up table", PTEngMap_Name);
        return -1;
    }
    if (!e.FuelMap)
        return 0;

    std::vector<float> opt(S);
    for (int i = 0; i < S; i++) {
        const double tf = LinMap_Eval(e.TrqFull.get(), x[i]);
        double best = NoConsumption, bestT = 0.0;
        for (int j = 0; j < 50; j++) {
            const double T = j * tf / 49.0;
            const double c = specific(e, x[i], T);
            if (c < best) {
                best = c;
                bestT = T;
            }
        }
        opt[i] = static_cast<float>(bestT);
    }
    e.TrqOpt.reset(LinMap_NewDbl(x.data(), opt.data(), S, 1));
    if (!e.TrqOpt) {
        LogErrF(EC_Init, "%s: Can't initialize optimal torque look-up table", PTEngMap_Name);
        return -1;
    }

    /* speeds within 0.5 % of the best consumption are averaged */
    double best = NoConsumption, nOpt = e.rotv_idle;
    int count = 0;
    for (int i = 0; i < 1000; i++) {
        const double n = e.rotv_idle + i * (e.rotv_MapMax - e.rotv_idle) / 999.0;
        const double tf = LinMap_Eval(e.TrqFull.get(), n);
        for (int j = 0; j < 100; j++) {
            const double c = specific(e, n, j * tf / 99.0);
            if (c < best) {
                best = c;
                nOpt = n;
                count = 1;
            } else if (c < best * 1.005) {
                nOpt = (nOpt * count + n) / (count + 1);
                count++;
            }
        }
    }
    cfg->rotv_opt = nOpt;
    return 0;
}

int readTurbo(tInfo* inf, const std::string& pre, tEngine_Mapping& e)
{
    auto& t = e.Turbo;
    const std::string tp = pre + "Turbo.";
    t.TurboActive = iGetIntDef(inf, (tp + "Active").c_str(), 0);
    if (!t.TurboActive)
        return 0;
    t.Pedal_slope4TI = iGetDoubleDef(inf, (tp + "Pedal_slope4TI").c_str(), 3.0);
    t.Rotv_tol_fac = iGetDoubleDef(inf, (tp + "Rotv_tol_fac").c_str(), 1.1);
    t.Time_lim = iGetDoubleDef(inf, (tp + "Trq_in_off.Time_lim").c_str(), 1.0);
    const std::string name = std::string(PTEngMap_Name) + " Turbo";
    struct {
        const char* key;
        tPTMap* map;
        const char* msg;
    } const tabs[] = {
        {"TrqGrad_1", &t.TrqGrad_1, "%s: Can't initialize look-up table '%s' for torque gradient in phase 1"},
        {"TrqGrad_2", &t.TrqGrad_2, "%s: Can't initialize look-up table '%s' for torque gradient in phase 2"},
        {"tPhase_1", &t.tPhase_1, "%s: Can't initialize look-up table '%s' for delay time in phase 1"},
        {"Curvature_2", &t.Curvature_2, "%s: Can't initialize look-up table '%s' for torque curvature in phase 2"},
        {"tPhase_0", &t.tPhase_0, "%s: Can't initialize look-up table '%s' for reaction time"},
    };
    int rv = 0;
    for (const auto& tab : tabs) {
        const std::string key = tp + tab.key;
        *tab.map = readCurve(inf, key, PT_RpmToRadS);
        if (!*tab.map) {
            LogErrF(EC_Init, tab.msg, name.c_str(), key.c_str());
            rv = -1;
        }
    }
    t.Phase = 3;
    t.Time_active = -1.0;
    return rv;
}

int readIMP(tInfo* inf, const std::string& pre, tEngine_Mapping& e)
{
    auto& m = e.IMP;
    const std::string ip = pre + "IMP.";
    m.IMPActive = iGetIntDef(inf, (ip + "Active").c_str(), 0);
    if (!m.IMPActive)
        return 0;
    const std::string name = std::string(PTEngMap_Name) + " IMP";
    const char* kind = iGetStringDef(inf, (ip + "Kind").c_str(), "Linear2D");
    m.IMPDynamic = kind && std::strcmp(kind, "Dynamic") == 0;
    m.Temp_im_off = iGetDoubleDef(inf, (ip + "Temp_im_off").c_str(), 5.0);
    m.PresRatioCrit = 0.5282817877171742;
    m.PsiCrit = 0.48417825609610865;
    m.pres_im = Env.AirPressure * 1e5;
    if (!m.IMPDynamic)
        return readXYZ(inf, ip + "RelRho_im.Data", name.c_str(), "Intake manifold pressure", "engine load", 1.0,
                       "relative density", &m.RelRhoMap);

    m.Vol_im = iGetDoubleDef(inf, (ip + "Vol_im").c_str(), 2.9) * 0.001;
    m.VolRev = iGetDoubleDef(inf, (ip + "Vol_eng").c_str(), 1.8) * iGetDoubleDef(inf, (ip + "i_rev").c_str(), 0.5) *
               0.001;
    m.Area_thr = iGetDoubleDef(inf, (ip + "Area_thr").c_str(), 14.0) * 0.0001;
    int rv = 0;
    const std::string aKey = ip + "Alpha";
    std::vector<double> loads;
    m.AlphaMap = readCurve(inf, aKey, 1.0, &loads);
    if (!loads.empty() && loads.front() != 0.0) {
        LogErrF(EC_Init, "%s: First throttle value in look-up table '%s' must be 0", name.c_str(), aKey.c_str());
        rv = -1;
    }
    if (!loads.empty() && loads.back() != 1.0) {
        LogErrF(EC_Init, "%s: Last throttle value in look-up table '%s' must be 1", name.c_str(), aKey.c_str());
        rv = -1;
    }
    if (!m.AlphaMap) {
        LogErrF(EC_Init, "%s: Can't initialize look-up table '%s' for alpha", name.c_str(), aKey.c_str());
        rv = -1;
    }
    if (readXYZ(inf, ip + "Lambda.Data", name.c_str(), "Intake manifold pressure", "intake manifold pressure", 100.0,
                "lambda", &m.LambdaMap) < 0)
        rv = -1;
    return rv;
}

int readCrankAxis(tInfo* inf, const std::string& pre, tPTEngineCfgIF* cfg)
{
    const char* ori = iGetString(inf, (pre + "Crankshaft.Orientation").c_str());
    if (!ori)
        return -1;
    static const char* const Axes[3] = {"x-axis", "y-axis", "z-axis"};
    int col = -1;
    for (int k = 0; k < 3; k++)
        if (std::strcmp(ori, Axes[k]) == 0)
            col = k;
    if (col < 0) {
        LogErrF(EC_Init, "%s: %s is not a valid crankshaft orientation", pre.c_str(), ori);
        return 0;
    }
    double R[3][3];
    PT_MountRotation(cfg->Bdy.Angles, R);
    for (int k = 0; k < 3; k++)
        cfg->CrankAxis[k] = R[k][col];
    return 0;
}

void* mappingNew(tInfo* inf, tPTEngineCfgIF* cfg, const char* suffix)
{
    const std::string pre = std::string("PowerTrain.Engine") + (suffix ? suffix : "") + ".";
    const char* P = PTEngMap_Prefix;
    std::unique_ptr<tEngine_Mapping> e(new (std::nothrow) tEngine_Mapping{});
    if (!e) {
        LogErrF(EC_Init, "%s: Out of memory.", PTEngMap_Name);
        return nullptr;
    }
    e->I = iGetDoubleDef(inf, (pre + "I").c_str(), iGetDoubleDef(inf, "PowerTrain.Engine.I", 0.1));
    if (!(e->I > 0.0)) {
        LogErrF(EC_Init, "%s isn't allowed to be zero or negative", "Engine inertia");
        e->I = 0.1;
    }
    e->tBuildUp = iGetDoubleDef(inf, (pre + "tBuildUp").c_str(), 0.0);
    e->rotv_idle = iGetDoubleDef(inf, (pre + "nIdle").c_str(), 800.0) * PT_RpmToRadS;
    const std::string kl15Key = pre + "TrqKl15Off";
    e->TrqKl15Off = iGetDoubleDef(inf, kl15Key.c_str(), -80.0);
    if (!(e->TrqKl15Off < 0.0)) {
        LogErrF(EC_Init, "%sEngine torque for Kl15 off must be negative ('%s')", P, kl15Key.c_str());
        e->TrqKl15Off = -80.0;
    }

    const std::string kindKey = pre + "Mapping.Kind";
    const char* kind = iGetString(inf, kindKey.c_str());
    if (!kind)
        return nullptr;
    if (std::strcmp(kind, "Linear2D") == 0 || std::strcmp(kind, "linear2D") == 0) {
        const std::string key = pre + "Mapping.Data";
        const char** lines = iGetText(inf, key.c_str());
        if (!lines)
            return nullptr;
        const double amp = iGetDoubleDef(inf, (pre + "Mapping.Amplify").c_str(), 1.0);
        const int rc = PTEngMap_FromText(lines, key, amp, &e->TrqMap);
        std::free(lines);
        if (rc < 0)
            return nullptr;
    } else if (std::strcmp(kind, "DragFullLoad") == 0) {
        if (PTEngMap_Generate(inf, pre, &e->TrqMap) < 0)
            return nullptr;
    } else {
        LogErrF(EC_Init, "%sUnknown engine mapping kind '%s' ('%s')", P, kind, kindKey.c_str());
        return nullptr;
    }
    e->MapKind = 1;

    const LinMap2D* m = e->TrqMap.get();
    const int S = LinMap2D_GetX1Count(m);
    e->rotv_MapMin = LinMap2D_GetX1Value(m, 0);
    e->rotv_MapMax = LinMap2D_GetX1Value(m, S - 2);
    if (LinMap2D_Eval(m, LinMap2D_GetX1Value(m, S - 1), 1.0) > 0.01)
        LogWarnF(EC_Init, "%sEngine FullLoad torque at maximum engine speed should be zero", P);

    e->rotv_off = iGetDoubleDef(inf, (pre + "rotvOff").c_str(), e->rotv_MapMin * RadSToRpm) * PT_RpmToRadS;
    bool bad = false;
    if (!(e->rotv_off > 0.0)) {
        LogErrF(EC_Init, "No positive engine stalling velocity (%8.3frpm)", e->rotv_off * RadSToRpm);
        bad = true;
    }
    if (!(e->rotv_off < e->rotv_idle)) {
        LogErrF(EC_Init, "Engine stalling velocity must be smaller than the idle velocity");
        bad = true;
    }
    if (bad)
        return nullptr;

    if (iGetIntDef(inf, (pre + "FuelConsume").c_str(), 0))
        readFuel(inf, pre, *e, *cfg);
    const double optBefore = cfg->rotv_opt;
    if (buildCurves(*e, cfg) < 0) {
        cfg->rotv_opt = optBefore;
        return nullptr;
    }
    if (readTurbo(inf, pre, *e) < 0 || readIMP(inf, pre, *e) < 0) {
        cfg->rotv_opt = optBefore;
        return nullptr;
    }

    auto& pc = e->PwrCorr;
    const std::string cp = pre + "PwrCorr.";
    pc.PwrCorrActive = iGetIntDef(inf, (cp + "Active").c_str(), 0);
    pc.Pres_ref = iGetDoubleDef(inf, (cp + "Pres_ref").c_str(), 1013.25) * 100.0;
    pc.Temp_ref = iGetDoubleDef(inf, (cp + "Temp_ref").c_str(), 20.0) + 273.15;
    pc.cPres = iGetDoubleDef(inf, (cp + "cPres").c_str(), 1.0);
    pc.cTemp = iGetDoubleDef(inf, (cp + "cTemp").c_str(), 0.5);
    pc.PwrCorrFac = 1.0;

    /* the curves are the instance's from here on, not the engine class's */
    if (cfg->OwnsMaps) {
        LinMap_Delete(cfg->TrqFull);
        LinMap_Delete(cfg->TrqDrag);
        LinMap_Delete(cfg->TrqOpt);
        cfg->OwnsMaps = 0;
    }
    cfg->rotv_off = e->rotv_off;
    cfg->rotv_idle = e->rotv_idle;
    cfg->rotv_max = e->rotv_MapMax;
    cfg->TrqFull = e->TrqFull.get();
    cfg->TrqDrag = e->TrqDrag.get();
    cfg->TrqOpt = e->TrqOpt.get();
    e->Cfg = cfg;
    e->Plain = !e->Turbo.TurboActive && !e->PwrCorr.PwrCorrActive && !e->IMP.IMPActive && !e->FuelMap;
    if (e->TrqMap)
        e->TrqLast = {std::bit_cast<uint64_t>(e->rotv_MapMin), std::bit_cast<uint64_t>(0.0),
                      LinMap2D_Eval(e->TrqMap.get(), e->rotv_MapMin, 0.0)};
    if (readCrankAxis(inf, pre, cfg) < 0 || PT_ReadBodyInto(inf, (pre + "Bdy").c_str(), &cfg->Bdy, 1) < 0) {
        releaseCfg(*e);
        return nullptr;
    }
    return e.release();
}

int modelCheckReport(double I)
{
    FILE* f = ModelCheck_GetFile();
    if (!f)
        return 0;
    std::fprintf(f, "### Engine.Kind = %s\n", "Mapping");
    std::fprintf(f, "Engine.I =                %10.7f\n", I);
    std::fprintf(f, "\n");
    return 0;
}

/* One step of the turbo lag on the map torque T at speed n for the pedal demand. */
double turbo(tEngine_Mapping& e, const tPTEngineIF* IF, double n, double demand, double T, double dt)
{
    auto& t = e.Turbo;
    const double trg = PowerTrain.ControlIF.GearBoxIn.Trq_DriveSrc_trg;
    const bool intervention = trg != NotSet && trg < 10.0;
    const double now = SimCore.Time;
    if (n < e.rotv_idle * t.Rotv_tol_fac) {
        t.Phase = 3;
        t.LoadLast = demand;
        t.TimeLast = now;
        return T;
    }
    bool sample = false;
    if (now - t.TimeLast > 1e-6 && ((SimCore.CycleNo - SimCore.CycleNoStart) & 1u) == 0) {
        t.Load_slope = (demand - t.LoadLast) / (now - t.TimeLast);
        t.LoadLast = demand;
        t.TimeLast = now;
        sample = true;
    }
    t.tPhase += dt;
    auto enter = [&](int p) {
        t.Phase = p;
        t.tPhase = 0.0;
        t.Trq0 = IF->Trq;
    };
    switch (t.Phase) {
    case 0:
        T = t.Trq0;
        if (sample && t.Load_slope < 0.0) {
            t.Phase = 3;
            if (t.tPhase >= LinMap_Eval(t.tPhase_0.get(), n))
                enter(4);
        } else if (sample && t.tPhase >= LinMap_Eval(t.tPhase_0.get(), n)) {
            enter(1);
        }
        break;
    case 1: {
        const double Tp = t.Trq0 + LinMap_Eval(t.TrqGrad_1.get(), n) * t.tPhase;
        if (Tp <= T) {
            T = Tp;
            if (sample && t.tPhase >= LinMap_Eval(t.tPhase_1.get(), n))
                enter(2);
        } else if (sample) {
            t.Phase = 3;
            if (t.tPhase >= LinMap_Eval(t.tPhase_1.get(), n))
                enter(4);
        } else {
            T = Tp;
        }
        break;
    }
    case 2: {
        const double tp = t.tPhase;
        const double Tp = t.Trq0 + LinMap_Eval(t.TrqGrad_2.get(), n) * tp + LinMap_Eval(t.Curvature_2.get(), n) * tp * tp;
        if (sample && Tp > T)
            t.Phase = 3;
        else
            T = Tp;
        break;
    }
    case 3:
        if (intervention && !t.InOff)
            t.Time_active = now;
        t.InOff = intervention;
        if (t.Time_active > 0.0 && now - t.Time_active < t.Time_lim)
            break;
        if (sample && t.Load_slope >= t.Pedal_slope4TI) {
            enter(0);
            t.InOff = 0;
            t.Time_active = -1.0;
        }
        break;
    default:
        break;
    }
    return T;
}

void manifold(tEngine_Mapping& e, double n, double demand, double p, double Ta, double dt)
{
    auto& m = e.IMP;
    const double Tim = Ta + m.Temp_im_off;
    if (!m.IMPDynamic) {
        m.relrho_im = LinMap2D_Eval(m.RelRhoMap.get(), n, demand);
        m.pres_im = m.relrho_im * p * Tim / Ta;
        return;
    }
    double r = m.pres_im / p;
    if (r > 1.0)
        r = 1.0 / r;
    m.psi = r >= m.PresRatioCrit ? std::sqrt(3.5 * (std::pow(r, 1.4285714285714286) - std::pow(r, 1.7142857142857144)))
                                 : m.PsiCrit;
    m.alpha = LinMap_Eval(m.AlphaMap.get(), demand);
    m.dm_thr = m.Area_thr * m.alpha * m.psi * p * std::sqrt(2.0 / (GasConst * Ta));
    m.lambda = LinMap2D_Eval(m.LambdaMap.get(), n, m.pres_im);
    m.dm_cyl = m.lambda * m.VolRev * n / (2.0 * std::numbers::pi) * RhoAir0;
    m.dpres_im = (m.dm_thr - m.dm_cyl) * GasConst * Tim / m.Vol_im;
    m.pres_im = std::max(1e-8, m.pres_im + m.dpres_im * dt);
}

} // namespace

void* PTEngine_Mapping_New(tInfo* inf, tPTEngineCfgIF* cfg, const char*, const char* suffix)
{
    try {
        return mappingNew(inf, cfg, suffix);
    } catch (const std::bad_alloc&) {
        LogErrF(EC_Init, "%s: Out of memory.", PTEngMap_Name);
        return nullptr;
    }
}

namespace {

/* Plain: set up without turbo lag, power correction, manifold and fuel map, so that their
 * branches fold away. */
/* The built-up load of a step from the last one. */
inline double loadStep(const tEngine_Mapping& e, const tPTEngineIF* IF, double dt)
{
    const double demand = IF->FuelLevel == 0.0 ? 0.0 : IF->Load;
    if (!IF->Ignition)
        return demand;
    /* a zero time constant (or step) takes the demand at once */
    const double f = e.tBuildUp + dt > 0.0 ? dt / (e.tBuildUp + dt) : 1.0;
    return std::clamp(e.Load + f * (demand - e.Load), 0.0, 1.0);
}

/* The crank torque from the torque before the standstill ramp. */
inline double crankTrq(double T, double n)
{
    if (n < 0.0)
        T = -T;
    return T * Num_CosRamp(n, StandstillRamp);
}

template <bool Plain>
inline int mappingCalc(tEngine_Mapping& e, tPTEngineIF* IF, double dt)
{
    const double n = IF->rotv;
    const double demand = IF->FuelLevel == 0.0 ? 0.0 : IF->Load;
    e.Load = loadStep(e, IF, dt);

    double T;
    if (!IF->Ignition) {
        T = e.TrqKl15Off;
    } else {
        const double x1 = std::max(n, e.rotv_MapMin);
        auto& last = e.TrqLast;
        if (std::bit_cast<uint64_t>(x1) != last.x1 || std::bit_cast<uint64_t>(e.Load) != last.x2) {
            last.x1 = std::bit_cast<uint64_t>(x1);
            last.x2 = std::bit_cast<uint64_t>(e.Load);
            last.T = LinMap2D_Eval(e.TrqMap.get(), x1, e.Load);
        }
        T = last.T;
        if (!Plain && dt > 0.0 && e.Turbo.TurboActive)
            T = turbo(e, IF, n, demand, T, dt);
        const double p = Env.AirPressure * 1e5, Ta = Env.Temperature;
        auto& pc = e.PwrCorr;
        if (!Plain && pc.PwrCorrActive) {
            pc.PwrCorrFac = 1.0 / (std::pow(pc.Pres_ref / p, pc.cPres) * std::pow(Ta / pc.Temp_ref, pc.cTemp));
            T *= pc.PwrCorrFac;
        } else {
            pc.PwrCorrFac = 1.0;
        }
        if (!Plain && e.IMP.IMPActive)
            manifold(e, n, demand, p, Ta, dt);
    }

    IF->Trq = crankTrq(T, n);
    IF->Inert = e.I;

    if (Plain || !e.FuelMap)
        return 0;
    if (IF->Ignition && n >= e.rotv_off && IF->FuelCutOff != 1) {
        const double trq = IF->Trq;
        if (e.FuelAbsolute) {
            IF->FuelFlow = std::fabs(LinMap2D_Eval(e.FuelMap.get(), n, trq)) * 0.001 / e.FuelDensity;
            e.be = 0.0;
        } else {
            e.be = LinMap2D_Eval(e.FuelMap.get(), n, std::max(trq, 0.0));
            if (trq < 0.0) {
                /* nothing burnt at or below the drag line */
                const double drag = LinMap2D_Eval(e.TrqMap.get(), n, 0.0);
                e.be *= drag < 0.0 ? 1.0 - trq / drag : 0.0;
            }
            IF->FuelFlow = std::fabs(e.be * trq * n * 1e-6 / (3600.0 * e.FuelDensity));
        }
    } else {
        IF->FuelFlow = 0.0;
        e.be = 0.0;
    }
    return 0;
}

} // namespace

int PTEngine_Mapping_Calc(void* inst, tPTEngineIF* IF, double dt)
{
    auto& e = *static_cast<tEngine_Mapping*>(inst);
    return e.Plain ? mappingCalc<true>(e, IF, dt) : mappingCalc<false>(e, IF, dt);
}

/* Only the plain set-up repeats: the state a step changes is the built-up load, the look-up
 * kept by its arguments and the power correction factor (1 without a correction). */
int PTEngine_Mapping_Repeats(void* inst, tPTEngineIF* trial, double dt)
{
    const auto& e = *static_cast<const tEngine_Mapping*>(inst);
    if (!e.Plain)
        return 0;
    const double load = loadStep(e, trial, dt);
    if (std::bit_cast<uint64_t>(load) != std::bit_cast<uint64_t>(e.Load))
        return 0;
    const double n = trial->rotv;
    double T = e.TrqKl15Off;
    if (trial->Ignition) {
        if (std::bit_cast<uint64_t>(std::max(n, e.rotv_MapMin)) != e.TrqLast.x1 ||
            std::bit_cast<uint64_t>(load) != e.TrqLast.x2 || e.PwrCorr.PwrCorrFac != 1.0)
            return 0;
        T = e.TrqLast.T;
    }
    trial->Trq = crankTrq(T, n);
    trial->Inert = e.I;
    return 1;
}

void PTEngine_Mapping_Delete(void* inst)
{
    std::unique_ptr<tEngine_Mapping> e(static_cast<tEngine_Mapping*>(inst));
    if (!e)
        return;
    declare(*e, Spare);
    releaseCfg(*e);
}

void PTEngine_Mapping_DeclQuants(void* inst)
{
    if (!inst)
        return;
    auto& e = *static_cast<tEngine_Mapping*>(inst);
    e.AddQuants = SimParam_IsAddQuant("Engine-Mapping");
    declare(e, e);
}

int PTEngine_Mapping_ModelCheck(void* inst, tInfo*)
{
    return modelCheckReport(static_cast<tEngine_Mapping*>(inst)->I);
}

void PTEngine_Mapping_Register(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &PTEngine_Mapping_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &PTEngine_Mapping_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &PTEngine_Mapping_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &PTEngine_Mapping_DeclQuants);
    Model_SetSlot(&d, PT_SLOT_MODELCHECK, &PTEngine_Mapping_ModelCheck);
    Model_SetSlot(&d, PT_SLOT_REPEATS, &PTEngine_Mapping_Repeats);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTEngine, "Mapping", &d);
}
