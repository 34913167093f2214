/*
 * The torque map of the Mapping engine: read from a text block of measured points or generated
 * from a drag and a full-load line. Either way it ends as one equidistant grid over engine speed
 * (rad/s) and load (0..1) whose load-0 line must be negative at both ends of the speed range, so
 * that a released pedal always brakes the engine.
 *
 * The text block comes from the user's data set: every line is checked before its numbers are
 * used, and every refusal names the key and the line (counted from 1, comments and blank lines
 * included). Start thread only.
 */
#include "powertrain/components/ptEngineMappingInt.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "params/InfoAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double RadSToRpm = 9.549296586;
constexpr double SameSpeed = 0.01;       /* rad/s: lines this close belong to one speed */
constexpr int MaxDragSpeeds = 200;
constexpr int GenSpeeds = 60, GenLoads = 30;
constexpr int MaxTableNumbers = 200;     /* of each generator table: 100 rows of two */

bool skipLine(const char* s)
{
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
        s++;
    return *s == '\0' || *s == '#';
}

/* Three finite numbers from the first 255 characters of a line. */
bool parseLine(const char* line, double v[3])
{
    char buf[256];
    const size_t len = strnlen(line, sizeof buf - 1);
    std::memcpy(buf, line, len);
    buf[len] = '\0';
    const char* p = buf;
    for (int k = 0; k < 3; k++) {
        char* end = nullptr;
        v[k] = std::strtod(p, &end);
        if (end == p || !std::isfinite(v[k]))
            return false;
        p = end;
    }
    return true;
}

struct Group {
    double speed;                 /* rad/s, of its first line */
    std::vector<double> gas;
    std::vector<float> trq;
};

/* A torque beyond the float range overflows on the way into the table. */
bool allFinite(const std::vector<float>& table)
{
    return std::all_of(table.begin(), table.end(), [](float t) { return std::isfinite(t); });
}

/* The grid of S speeds from n0 to n1 and G loads from 0 to 1 into a map. */
tPTMap2D gridMap(const std::vector<float>& table, int S, int G, double n0, double n1)
{
    std::vector<double> x(S), g(G);
    for (int i = 0; i < S; i++)
        x[i] = n0 + i * (n1 - n0) / (S - 1);
    for (int j = 0; j < G; j++)
        g[j] = static_cast<double>(j) / (G - 1);
    return tPTMap2D(LinMap2D_NewDbl(x.data(), S, g.data(), G, table.data(), 1, 1));
}

/* One generator table (speed rpm, torque Nm) as a curve over rad/s; 1 when it is not given. */
int readLine(tInfo* inf, const std::string& key, const char* what, tPTMap* out, double* nFirst,
             double* nLast)
{
    double buf[MaxTableNumbers];
    int rows = 0;
    const int rc = iGetTableBufOpt(inf, key.c_str(), buf, MaxTableNumbers, 2, &rows);
    if (rc == 1) {
        LogErrF(EC_Init, "%sNo %s characteristic %s", PTEngMap_Prefix, what, key.c_str());
        return 1;
    }
    if (rc != 0)
        return -1;
    const double amp = iGetDoubleDef(inf, (key + ".Amplify").c_str(), 1.0);
    std::vector<double> x(rows);
    std::vector<float> y(rows);
    for (int k = 0; k < rows; k++) {
        x[k] = buf[k] * PT_RpmToRadS;
        y[k] = static_cast<float>(buf[rows + k] * amp);
    }
    out->reset(rows > 0 ? LinMap_NewDbl(x.data(), y.data(), rows, 0) : nullptr);
    if (!*out) {
        LogErrF(EC_Init, "%sCan't generate %s characteristic", PTEngMap_Prefix, what);
        return -1;
    }
    *nFirst = x.front();
    *nLast = x.back();
    return 0;
}

} // namespace

int PTEngMap_CheckDrag(const std::vector<float>& table, int nSpeed, int nLoad, double n0, double n1)
{
    if (nSpeed > MaxDragSpeeds) {
        LogErrF(EC_Init, "%sToo many different rot. speeds in engine mapping (%d > %d)", PTEngMap_Prefix, nSpeed,
                MaxDragSpeeds);
        return -1;
    }
    if (nSpeed < 1 || nLoad < 1 || table.size() < static_cast<size_t>(nSpeed) * nLoad)
        return -1;
    int rv = 0;
    if (!(table[0] < 0.0f)) {
        LogErrF(EC_Init, "%sEngine torque must be negative for low rot. speeds (%8.2frpm, gas=0: T=%6.2f)",
                PTEngMap_Prefix, n0 * RadSToRpm, table[0]);
        rv = -1;
    }
    if (!(table[nSpeed - 1] < 0.0f)) {
        LogErrF(EC_Init, "%sEngine torque must be negative for high rot. speeds (%8.2frpm gas=0: T=%6.2f)",
                PTEngMap_Prefix, n1 * RadSToRpm, table[nSpeed - 1]);
        rv = -1;
    }
    return rv;
}

int PTEngMap_FromText(const char* const* lines, const std::string& key, double amplify, tPTMap2D* out)
{
    const char* pre = PTEngMap_Prefix;
    std::vector<Group> groups;
    double prev = 0.0;
    for (int i = 0; lines && lines[i]; i++) {
        const int ln = i + 1;
        if (skipLine(lines[i]))
            continue;
        double v[3];
        if (!parseLine(lines[i], v)) {
            LogErrF(EC_Init, "%sExpected three numbers in '%s' (trq mapping line %d)", pre, key.c_str(), ln);
            return -1;
        }
        const double n = v[0] * PT_RpmToRadS;
        if (!groups.empty() && n < prev - SameSpeed) {
            LogErrF(EC_Init, "%sEngine rotation speed don't increase (%grmp < %grpm, trq mapping line %d)", pre, v[0],
                    prev * RadSToRpm, ln);
            return -1;
        }
        if (groups.empty() || n > prev + SameSpeed) {
            if (static_cast<int>(groups.size()) == PTEngMap_MaxSpeeds) {
                LogErrF(EC_Init, "%sToo many engine rotation speeds in '%s' (more than %d, trq mapping line %d)", pre,
                        key.c_str(), PTEngMap_MaxSpeeds, ln);
                return -1;
            }
            groups.push_back(Group{n, {}, {}});
        } else if (static_cast<int>(groups.back().gas.size()) == PTEngMap_MaxGas) {
            LogErrF(EC_Init, "%sEngine Torque mapping with too many gas points (%d, line %d)", pre,
                    PTEngMap_MaxGas + 1, ln);
            return -1;
        }
        groups.back().gas.push_back(v[1]);
        groups.back().trq.push_back(static_cast<float>(v[2]));
        prev = n;
    }

    int G = 0;
    double gMin = 0.0, gMax = 0.0;
    for (const Group& g : groups) {
        G = std::max(G, static_cast<int>(g.gas.size()));
        const auto [lo, hi] = std::minmax_element(g.gas.begin(), g.gas.end());
        gMin = &g == &groups.front() ? *lo : std::min(gMin, *lo);
        gMax = &g == &groups.front() ? *hi : std::max(gMax, *hi);
    }
    /* one gas value in the whole block cannot span the load axis */
    if (G < 2 || !(gMax > gMin)) {
        LogErrF(EC_Init, "%sCan't generate %s", pre, key.c_str());
        return -1;
    }

    /* every speed's torque over the normalised gas, sampled at G loads */
    const int nG = static_cast<int>(groups.size());
    std::vector<float> onGas(static_cast<size_t>(nG) * G);   /* group-major */
    for (int k = 0; k < nG; k++) {
        Group& g = groups[k];
        for (double& x : g.gas)
            x = (x - gMin) / (gMax - gMin);
        bool rising = true;
        for (size_t m = 1; m < g.gas.size(); m++)
            rising = rising && g.gas[m] > g.gas[m - 1];
        tPTMap curve(rising ? LinMap_NewDbl(g.gas.data(), g.trq.data(), static_cast<int>(g.gas.size()), 0) : nullptr);
        if (!curve) {
            LogErrF(EC_Init, "%sProblem in engine torque mapping (%grpm)", pre, g.speed * RadSToRpm);
            return -1;
        }
        for (int j = 0; j < G; j++)
            onGas[static_cast<size_t>(k) * G + j] = static_cast<float>(LinMap_Eval(curve.get(), double(j) / (G - 1)));
    }

    /* every load line over the speeds, sampled at S equidistant speeds */
    const int S = std::min(3 * nG, PTEngMap_MaxSpeeds);
    const double n0 = groups.front().speed, n1 = groups.back().speed;
    std::vector<double> gx(nG);
    for (int k = 0; k < nG; k++)
        gx[k] = groups[k].speed;
    std::vector<float> table(static_cast<size_t>(S) * G), across(nG);
    for (int j = 0; j < G; j++) {
        for (int k = 0; k < nG; k++)
            across[k] = onGas[static_cast<size_t>(k) * G + j];
        tPTMap curve(nG >= 2 ? LinMap_NewDbl(gx.data(), across.data(), nG, 0) : nullptr);
        if (!curve) {
            LogErrF(EC_Init, "%sProblem in engine torque mapping (rotation speeds for gas %g)", pre,
                    double(j) / (G - 1));
            return -1;
        }
        for (int i = 0; i < S; i++)
            table[i + static_cast<size_t>(S) * j] =
                static_cast<float>(LinMap_Eval(curve.get(), n0 + i * (n1 - n0) / (S - 1)));
    }

    if (!allFinite(table)) {
        LogErrF(EC_Init, "%sCan't generate %s", pre, key.c_str());
        return -1;
    }
    if (PTEngMap_CheckDrag(table, S, G, n0, n1) < 0)
        return -1;
    for (float& t : table)
        t = static_cast<float>(t * amplify);
    if (allFinite(table))
        *out = gridMap(table, S, G, n0, n1);
    if (!*out) {
        LogErrF(EC_Init, "%sCan't generate %s", pre, key.c_str());
        return -1;
    }
    return 0;
}

int PTEngMap_Generate(tInfo* inf, const std::string& pre, tPTMap2D* out)
{
    const int err0 = PT_ErrCount();
    const std::string expKey = pre + "Exponent";
    const double expo = iGetDouble(inf, expKey.c_str());
    tPTMap drag, full;
    double d0 = 0, d1 = 0, f0 = 0, f1 = 0;
    const int rd = readLine(inf, pre + "DragPower", "DragPower", &drag, &d0, &d1);
    const int rf = readLine(inf, pre + "FullLoadPower", "FullLoadPower", &full, &f0, &f1);
    if (rd != 0 || rf != 0 || PT_ErrCount() != err0)
        return -1;
    /* g^Exponent must run from 0 at no load to 1 at full load */
    if (!(expo > 0.0)) {
        LogErrF(EC_Init, "%sExponent must be positive ('%s')", PTEngMap_Prefix, expKey.c_str());
        return -1;
    }
    const double n0 = std::max(std::min(d0, f0), 0.0), n1 = std::max(d1, f1);
    if (!(n1 > n0)) {
        LogErrF(EC_Init, "%sCan't generate %s", PTEngMap_Prefix, (pre + "FullLoadPower").c_str());
        return -1;
    }
    std::vector<float> table(static_cast<size_t>(GenSpeeds) * GenLoads);
    for (int i = 0; i < GenSpeeds; i++) {
        const double n = n0 + i * (n1 - n0) / (GenSpeeds - 1);
        const double tf = LinMap_Eval(full.get(), n), td = LinMap_Eval(drag.get(), n);
        for (int j = 0; j < GenLoads; j++) {
            const double w = std::pow(double(j) / (GenLoads - 1), expo);
            table[i + static_cast<size_t>(GenSpeeds) * j] = static_cast<float>(w * tf + (1.0 - w) * td);
        }
    }
    if (!allFinite(table)) {
        LogErrF(EC_Init, "%sCan't generate %s", PTEngMap_Prefix, (pre + "Mapping.Kind").c_str());
        return -1;
    }
    if (PTEngMap_CheckDrag(table, GenSpeeds, GenLoads, n0, n1) < 0)
        return -1;
    *out = gridMap(table, GenSpeeds, GenLoads, n0, n1);
    if (!*out) {
        LogErrF(EC_Init, "%sCan't generate %s", PTEngMap_Prefix, (pre + "Mapping.Kind").c_str());
        return -1;
    }
    return 0;
}
