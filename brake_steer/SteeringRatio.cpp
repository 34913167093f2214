/*
 * Steering ratio characteristics: from a "Steering.Rack2StWhl" table the position, ratio and
 * inverse maps the table-driven kinds evaluate every step. Built once at New.
 */
#include "brake_steer/Steering.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double Deg2Rad = 0.017453292;
constexpr double Rad2Deg = 57.29577951;
constexpr int NHalf = 2000;   /* integration steps each side of the centre */

/* Integrates the ratio map outward from angle 0 over [a, b]; 0, or -1/-2/-3 for the map that
 * failed. */
int ratioCharIntegrate(const LinMap* ratio, int s, float a, float b, LinMap** posMap, LinMap** invMap,
                       LinMap** ratioMap)
{
    const int n = 2 * NHalf + 1;
    std::vector<float> x(n), p(n);
    x[NHalf] = 0;
    p[NHalf] = 0;
    const float hb = b / NHalf, ha = a / NHalf;
    for (int i = 1; i <= NHalf; i++) {
        x[NHalf + i] = (float)i * hb;
        p[NHalf + i] = p[NHalf + i - 1] + (float)s * (float)LinMap_Eval(ratio, x[NHalf + i]) * hb;
        x[NHalf - i] = (float)i * ha;
        p[NHalf - i] = p[NHalf - i + 1] + (float)s * (float)LinMap_Eval(ratio, x[NHalf - i]) * ha;
    }
    /* a table symmetric about the centre integrates on one step: an equidistant axis then
       spares the per-step lookup its search */
    const int axisMode = hb == -ha ? 1 : 0;
    *posMap = LinMap_NewFlt(x.data(), p.data(), n, axisMode);
    if (!*posMap)
        return -1;
    std::vector<float> px = p, ax = x;
    if (n > 1 && px[1] < px[0]) {
        std::reverse(px.begin(), px.end());
        std::reverse(ax.begin(), ax.end());
    }
    *invMap = LinMap_NewFlt(px.data(), ax.data(), n, 0);
    if (!*invMap)
        return -2;
    /* the ratio at a knot is the slope of the position map's segment that starts there */
    std::vector<float> slope(n);
    for (int i = 0; i + 1 < n; i++)
        slope[i] = (float)(((double)p[i + 1] - p[i]) / ((double)x[i + 1] - x[i]));
    slope[n - 1] = slope[n - 2];
    *ratioMap = LinMap_NewFlt(x.data(), slope.data(), n, axisMode);
    if (!*ratioMap)
        return -3;
    return 0;
}

} // namespace

int Steering_RatioCharNew(tInfo* inf, const char* key, const char* name, LinMap** posMap,
                          LinMap** ratioMap, LinMap** invMap, int* kind, double posSign)
{
    *posMap = *ratioMap = *invMap = nullptr;
    int rows = 0;
    float* t = iGetTableFloatDef(inf, key, nullptr, 2, &rows);
    if (!t || rows <= 0) {
        free(t);
        return -1;
    }
    const char* k = iGetStringDef(inf, "Steering.Ratio.Kind", "Variable");
    *kind = 1;
    if (std::strcmp(k, "Mapping") == 0)
        *kind = 2;
    else if (std::strcmp(k, "Variable") != 0)
        LogErrF(EC_Init, "%s: the kind '%s' not supported", name, k);

    std::vector<float> x(rows), y(rows);
    for (int i = 0; i < rows; i++) {
        x[i] = (float)(t[i] * Deg2Rad);
        y[i] = t[rows + i];
    }
    free(t);

    if (*kind == 2) {
        int32_t count = 2000;
        LinMap_NewCubicResample(x.data(), y.data(), rows, posSign, &count, 0, 0, posMap, nullptr, ratioMap);
        count = 2000;
        LinMap_NewCubicResample(y.data(), x.data(), rows, posSign, &count, 0, 0, invMap, nullptr, nullptr);
        const int code = (*posMap ? 0 : 1) + (*ratioMap ? 0 : 2) + (*invMap ? 0 : 4);
        if (code) {
            LogErrF(EC_Init, "Can't create steer ratio characteristic (%d)", code);
            for (LinMap** m : {posMap, ratioMap, invMap}) {
                LinMap_Delete(*m);
                *m = nullptr;
            }
            return -1;
        }
        return 0;
    }

    for (int i = 0; i < rows; i++) {
        if (y[i] == 0) {
            LogErrF(EC_Init, "%s: Wrong steering ratio, angle=%8.3fdeg, key '%s'", name, x[i] * Rad2Deg, key);
            return -1;
        }
        y[i] = 1.0f / y[i];
        if (i > 0 && x[i] < x[i - 1]) {
            LogErrF(EC_Init, "%s: Steering angle not increasing, angle=%8.3fdeg, key '%s'", name,
                    x[i] * Rad2Deg, key);
            return -1;
        }
    }
    /* Cover a full lock of any steering: +-1000 deg. */
    if (!(x.front() < -17.453292f)) {
        x.insert(x.begin(), -17.4532928f);
        y.insert(y.begin(), y.front());
    }
    if (!(x.back() > 17.453292f)) {
        x.push_back(17.4532928f);
        y.push_back(y.back());
    }
    bool hasZero = false;
    for (float v : x)
        hasZero = hasZero || v == 0;
    if (!hasZero) {
        LogErrF(EC_Init, "%s: Missing steer angle=0.0, key '%s'", name, key);
        return -1;
    }
    LinMap* ratio = LinMap_NewFlt(x.data(), y.data(), (int32_t)x.size(), 0);
    int rc = ratio ? ratioCharIntegrate(ratio, posSign < 0 ? -1 : 1, x.front(), x.back(), posMap, invMap, ratioMap)
                   : -1;
    LinMap_Delete(ratio);
    if (rc < 0) {
        LogErrF(EC_Init, "Can't create steer ratio characteristic");
        for (LinMap** m : {posMap, ratioMap, invMap}) {
            LinMap_Delete(*m);
            *m = nullptr;
        }
        return -1;
    }
    return 0;
}
