/*
 * HydESP solenoid valves: the readers of their orifice parameters and of their transfer and
 * dynamics mappings, the built-in mappings, the rewriting of version-3 parameter sets and the
 * per-step valve law (an orifice, optionally two-stage, in series with a laminar pipe).
 *
 * The mappings belong to the dynamics records of the instance (freed by HydESP_Delete); the
 * readers run in the test-run start thread, the valve step in the cycle and allocates nothing.
 */
#include "brake_steer/HydESP.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "params/StrVec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kMapName = "Brake.System HydESP";

std::string keyOf(const char* name, const char* suffix)
{
    return std::string(name) + suffix;
}

// Two points with the same value make a rate that does not depend on the pressure difference, so
// the valve step can evaluate a map in either case. The caller owns the map.
LinMap* constRateMap(double rate)
{
    const float x[2] = {0.0f, 200.0f}, y[2] = {(float)rate, (float)rate};
    return LinMap_NewFlt(x, y, 2, 1);
}

} // namespace

// Axis 1 is the pressure difference, axis 2 the control. The pressure has no influence: a normally
// open valve has opening 1 at control 0 and 0 at control 1, a normally closed one the reverse. The
// caller owns the result.
LinMap2D* HydESP_ValveMapDefault(int normallyOpen)
{
    const double x1[2] = {0, 200}, x2[2] = {0, 1};
    const float open = normallyOpen ? 1.0f : 0.0f, shut = normallyOpen ? 0.0f : 1.0f;
    /* x1 fastest: (0,0) (200,0) (0,1) (200,1) */
    const float v[4] = {open, open, shut, shut};
    return LinMap2D_NewDbl(x1, 2, x2, 2, v, 1, 1);
}

// Control 0 delivers nothing at either pressure. At control 1 the delivery falls linearly with
// pressure: qMax 10 and cLoss 0.01 give 10 at pressure 0 and 10 - 200 * 0.01 = 8 at 200.
LinMap2D* HydESP_PumpMapDefault(double qMax, double cLoss)
{
    const double x1[2] = {0, 200}, x2[2] = {0, 1};
    const float v[4] = {0.0f, 0.0f, (float)qMax, (float)(qMax - 200 * cLoss)};
    return LinMap2D_NewDbl(x1, 2, x2, 2, v, 1, 1);
}

// Overwrites the three pointers without deleting what they held, so the record must not own maps
// yet. HydESP_ReadValveDyn relies on these defaults being present and replaces them where the
// parameters give something else.
void HydESP_ValveDynDefault(tHydESPValveDyn* dyn, int normallyOpen)
{
    dyn->Transfer = HydESP_ValveMapDefault(normallyOpen);
    dyn->OpenRate = constRateMap(2000);
    dyn->CloseRate = constRateMap(2000);
}

// The record is cleared after the deletes so that no pointer to a freed map stays behind in it.
void HydESP_ValveDynFree(tHydESPValveDyn* dyn)
{
    LinMap2D_Delete(dyn->Transfer);
    LinMap_Delete(dyn->OpenRate);
    LinMap_Delete(dyn->CloseRate);
    *dyn = tHydESPValveDyn{};
}

double HydESP_ReadOrificeCoef(tInfo* inf, const char* key)
{
    // The count taken before the read tells a key that failed to read from one that holds a bad
    // number, so that one mistake gives one message.
    const int nErr0 = iGetErrorCount();
    const double v = iGetDouble(inf, key);
    /* The flow law divides by the coefficient: 0 would be a valve that never passes fluid, a
     * negative value would flow like its absolute value. A missing key is already reported. */
    if (iGetErrorCount() == nErr0 && !(v > 0))
        LogErrF(EC_Init, "Brake: Orifice coefficient must be greater than zero, key '%s' (%g)", key, v);
    // The scaled value is returned even after an error; the caller learns of the failure only
    // through the error count. An entry of 12 becomes 1.2e-5.
    return v * 1e-6;
}

// Fills the orifice part of the valve; pressure difference, opening and dynamics pointer are not
// touched here. Errors are only logged, and reading goes on so that one start shows them all.
void HydESP_ReadValve(tInfo* inf, const char* name, tHydESPValve* V)
{
    /* The stages of a two-stage valve are optional (0: none), but never negative. */
    auto stage = [inf, name](const char* suffix) {
        const std::string key = keyOf(name, suffix);
        const double v = iGetDoubleDef(inf, key.c_str(), 0);
        if (v < 0)
            LogErrF(EC_Init, "Brake: Orifice coefficient must not be negative, key '%s' (%g)", key.c_str(), v);
        return v * 1e-6;
    };
    V->qOri = stage(".qOriGr");
    V->qOriSm = stage(".qOriSm");
    const std::string pipeKey = keyOf(name, ".qPipe");
    const double pipe = iGetDoubleDef(inf, pipeKey.c_str(), 0);
    V->qPipe = V->qPipeRef = pipe * 1e-6;
    // The key defaults to 0, so leaving it out also ends here. The substitute 1 is set after the
    // scaling by 1e-6 and is therefore huge beside usual values: the pipe term q/qPipe nearly
    // vanishes, and HydESP_OrificeVolume never divides by 0.
    if (!(V->qPipe > 0)) {
        LogWarnF(EC_Init, "Brake: Invalid Value for %s (%f)", pipeKey.c_str(), pipe);
        V->qPipe = V->qPipeRef = 1;
    }
    V->pSm2Gr = iGetDoubleDef(inf, keyOf(name, ".pSm2Gr").c_str(), 0);
    V->pGr2Sm = iGetDoubleDef(inf, keyOf(name, ".pGr2Sm").c_str(), 0);
    // A large-stage coefficient makes the valve two-stage, starting in the large stage (state 1),
    // and the key qOri is then not read. Otherwise state 0 marks a single orifice for good, and
    // qOri becomes mandatory and must be positive.
    if (V->qOri != 0) {
        V->state = 1;
    } else {
        V->state = 0;
        V->qOri = HydESP_ReadOrificeCoef(inf, keyOf(name, ".qOri").c_str());
    }
}

// Both mappings are optional and replace what the record already holds, so the defaults must have
// been set before. Without a key the present map stays.
void HydESP_ReadValveDyn(tInfo* inf, const char* name, tHydESPValveDyn* dyn)
{
    const std::string dtKey = keyOf(name, ".deltaT.mapping");
    int rows = 0;
    float* t = iGetTableFloatDef(inf, dtKey.c_str(), nullptr, 3, &rows);
    if (t) {
        bool bad = false;
        // The table lies column after column: with 5 rows the pressure differences are t[0..4],
        // the opening times t[5..9] and the closing times t[10..14].
        float* dpCol = t;
        float* openCol = t + rows;
        float* closeCol = t + 2 * rows;
        for (int r = 0; r < rows; r++) {
            // The file gives times for the full stroke, the valve step needs opening per second,
            // so each time is inverted in place: 0.0005 s becomes 2000, the default rate. The
            // negated test also refuses NaN.
            if (!(openCol[r] > 0)) {
                LogErrF(EC_Init, "Brake: Valve dynamics deltaT open <= 0, key '%s'", dtKey.c_str());
                bad = true;
            } else {
                openCol[r] = 1.0f / openCol[r];
            }
            if (!(closeCol[r] > 0)) {
                LogErrF(EC_Init, "Brake: Valve dynamics deltaT close <= 0, key '%s'", dtKey.c_str());
                bad = true;
            } else {
                closeCol[r] = 1.0f / closeCol[r];
            }
        }
        if (!bad) {
            LinMap* open = rows >= 2 ? LinMap_NewFlt(dpCol, openCol, rows, 0) : nullptr;
            LinMap* close = rows >= 2 ? LinMap_NewFlt(dpCol, closeCol, rows, 0) : nullptr;
            // The old maps are deleted only once both new ones exist, so a failure leaves the
            // record with a matching and usable pair.
            if (open && close) {
                LinMap_Delete(dyn->OpenRate);
                LinMap_Delete(dyn->CloseRate);
                dyn->OpenRate = open;
                dyn->CloseRate = close;
            } else {
                LinMap_Delete(open);
                LinMap_Delete(close);
                LogErrF(EC_Init, "%s: Can't create mapping, key '%s'", kMapName, name);
            }
        }
        free(t);
    }
    const std::string trKey = keyOf(name, ".transfer.mapping");
    if (InfoGetKeyKind(inf, trKey.c_str()) != 0) {
        // The old map can go first because the reader returns its default map when the table is
        // bad.
        LinMap2D_Delete(dyn->Transfer);
        dyn->Transfer = HydESP_ReadTransferMap(inf, trKey.c_str(), 1);
    }
}

// Expects the rows (pressure difference, control, opening) sorted by the first column, then by the
// second, forming a full grid. After an error the result is the normally open default map,
// whatever the valve; the logged error marks the failure. The caller owns the map.
LinMap2D* HydESP_ReadTransferMap(tInfo* inf, const char* key, double factor)
{
    int rows = 0;
    double* t = iGetTableDef(inf, key, nullptr, 3, &rows);
    if (!t || rows <= 0) {
        free(t);
        LogErrF(EC_Init, "Brake: Bad transfer mapping (1), key '%s'", key);
        return HydESP_ValveMapDefault(1);
    }
    const double* x1 = t;
    const double* x2 = t + rows;
    const double* val = t + 2 * rows;
    // The group length is the number of leading rows that share the first column's value. Rows
    // (0,0) (0,1) (200,0) (200,1) give glen 2 and ngroups 2.
    int glen = 1;
    while (glen < rows && x1[glen] == x1[0])
        glen++;
    const int ngroups = rows / glen;
    LinMap2D* map = nullptr;
    if (glen < 2 || rows % glen != 0 || ngroups < 2) {
        LogErrF(EC_Init, "%s: Points (x y) not rectangular or incomplete mapping (min 2x2), key %s", kMapName, key);
    } else {
        std::vector<double> ax1(ngroups), ax2(glen);
        std::vector<float> grid((size_t)ngroups * glen);
        bool ok = true;
        for (int r = 0; r < rows && ok; r++) {
            const int i = r / glen, k = r % glen;
            if (r > 0 && x1[r] < x1[r - 1]) {
                LogErrF(EC_Init, "%s: 1st column values are not in a rising order, key %s, line %d", kMapName, key, r);
                ok = false;
            } else if (k > 0 && x2[r] < x2[r - 1]) {
                LogErrF(EC_Init, "%s: 2nd column values are not in a rising order, key %s, line %d", kMapName, key, r);
                ok = false;
            } else if (x2[r] != x2[k] || x1[r] != x1[i * glen]) {
                // Each group has to repeat the control values of the first group and keep one
                // pressure throughout. The comparison is exact, with no tolerance for rounded
                // entries.
                LogErrF(EC_Init, "%s: Points (x y) not rectangular, key %s, line %d", kMapName, key, r);
                ok = false;
            } else {
                ax1[i] = x1[i * glen];
                ax2[k] = x2[k];
                // The file runs through the control fastest, the map wants the pressure fastest,
                // so the grid is transposed: with two groups, row 1 (i = 0, k = 1) goes to slot 2.
                grid[(size_t)i + (size_t)ngroups * k] = (float)(val[r] * factor);
            }
        }
        if (ok) {
            map = LinMap2D_NewDbl(ax1.data(), ngroups, ax2.data(), glen, grid.data(), 0, 0);
            if (!map)
                LogErrF(EC_Init, "%s: Can't create mapping, key '%s'", kMapName, key);
        }
    }
    free(t);
    return map ? map : HydESP_ValveMapDefault(1);
}

// Turns two-column tables (control, opening) into the three-column form of HydESP_ReadTransferMap,
// in the parameter set itself. It therefore has to run before the valve readers. An error ends it
// at once, leaving later valves and the key removal undone.
void HydESP_ConvertVersion3(tInfo* inf)
{
    static const char* const names[14] = {"Inlet_f", "Inlet_fl", "Inlet_fr", "Inlet_r", "Inlet_rl",
                                          "Inlet_rr", "Outlet_f", "Outlet_fl", "Outlet_fr", "Outlet_r",
                                          "Outlet_rl", "Outlet_rr", "SV", "PV"};
    for (const char* name : names) {
        const std::string kindKey = keyOf(name, ".transfer.mapping.Kind");
        const char* kind = iGetStringDef(inf, kindKey.c_str(), "");
        const bool given = kind && *kind;
        // A kind other than "Standard" is left alone. With "Standard" the table is mandatory,
        // without a kind it is converted only if present.
        if (given && strcmp(kind, "Standard") != 0)
            continue;
        const std::string key = keyOf(name, ".transfer.mapping");
        int rows = 0;
        double* t = iGetTableDef(inf, key.c_str(), nullptr, 2, &rows);
        if (!t) {
            if (given) {
                LogErrF(EC_Init, "Brake: Missing key '%s'", name);
                return;
            }
            continue;
        }
        /* The opening over the control alone: the same row at 0 and at 1000 bar. */
        tTxtObj* txt = TxtObj_New(2 * rows);
        char line[128];
        // The pressure is the outer loop because the reader expects groups of equal pressure. Rows
        // (0 1) (1 0) become (0 0 1) (0 1 0) (1000 0 1) (1000 1 0).
        for (int pass = 0; pass < 2; pass++)
            for (int r = 0; r < rows; r++) {
                snprintf(line, sizeof line, "%f %f %f", pass ? 1000.0 : 0.0, t[r], t[rows + r]);
                TxtObj_Insert(txt, -1, line);
            }
        free(t);
        const int rc = txt ? InfoSetText(inf, key.c_str(), txt->Lines) : -1;
        TxtObj_Delete(txt);
        if (rc != 0) {
            LogErrF(EC_Init, "Brake: Bad transfer mapping (2), key '%s'", name);
            return;
        }
    }
    static const char* const suffixes[4] = {"qOriGr", "qOriSm", "pSm2Gr", "pGr2Sm"};
    // Index 6 is the first outlet: outlets, SV and PV lose their two-stage keys, so
    // HydESP_ReadValve takes them as single orifices. The six inlets keep theirs.
    for (int n = 6; n < 14; n++)
        for (const char* suf : suffixes) {
            const std::string key = std::string(names[n]) + "." + suf;
            if (InfoGetKeyKind(inf, key.c_str()) != 0) {
                InfoRemoveKey(inf, key.c_str());
                LogWarnF(EC_Init, "Brake: Unsupported in model 'HydESP' version 3, key '%s'", key.c_str());
            }
        }
}

// Returns the volume of the step, signed like dp, not the flow. With k = 2, qPipe = 4, dp = 0.5: r
// = 1, k2d = 2, q = 2 / (1.5 + 0.5) = 1, and indeed 1/4 + 1/4 = 0.5. A closed valve leaves early
// because k = 0 would give 0/0.
double HydESP_OrificeVolume(double k, double qPipe, double dp, double dt)
{
    if (k == 0 || dp == 0)
        return 0;
    /* The root of dp = q^2/k^2 + q/qPipe, written without the difference of two close numbers
     * so that a small orifice behind a wide pipe keeps its digits. */
    const double r = k * k / qPipe;
    const double k2d = k * k * std::fabs(dp);
    const double q = k2d / (std::sqrt(r * r / 4 + k2d) + r / 2);
    return (dp > 0 ? q : -q) * dt;
}

// The caller sets V->dp beforehand; alpha and state carry over from step to step, so call it once
// per valve and step.
double HydESP_ValveStep(tHydESPValve* V, double u, double dt)
{
    const tHydESPValveDyn* D = V->Dyn;
    const double target = LinMap2D_Eval(D->Transfer, V->dp, u);
    // The opening follows its target at a limited rate and is cut off at the target, so it cannot
    // oscillate around it. At rate 2000 and dt 0.0001 a full stroke takes about five steps, at dt
    // 0.001 a single one.
    if (target > V->alpha) {
        V->alpha += LinMap_Eval(D->OpenRate, V->dp) * dt;
        if (V->alpha > target)
            V->alpha = target;
    } else if (target < V->alpha) {
        V->alpha -= LinMap_Eval(D->CloseRate, V->dp) * dt;
        if (V->alpha < target)
            V->alpha = target;
    }
    double ori = V->qOri;
    // The small stage needs a nearly shut valve and a pressure above pGr2Sm; the large one returns
    // below pSm2Gr. In between the stage is kept: with limits 100 and 20, a pressure of 60 changes
    // nothing. The first test wins if both hold.
    if (V->state != 0) {
        if (V->alpha <= 0.05 && V->dp > V->pGr2Sm)
            V->state = 2;
        else if (V->dp < V->pSm2Gr)
            V->state = 1;
        ori = V->state == 2 ? V->qOriSm : V->qOri;
    }
    return HydESP_OrificeVolume(V->alpha * ori, V->qPipe, V->dp, dt);
}
