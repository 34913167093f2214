/*
 * Adaptive sub-step count of stiff models: while the watched state derivatives behave, the count
 * is lowered one step after StabCountReq calm cycles; a derivative that reverses its sign with
 * growing magnitude more than three times in a row (a numerical instability) raises it by two at
 * once, and the lowest count allowed to one above the unstable one. The owner keeps the record in
 * its own state, sets it up in its New, checks every sub-step and adapts once per cycle.
 */
#include "powertrain/PowerTrain.h"

#include "params/InfoAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr int MaxReversals = 3;   /* more reversals in a row are an instability */

void clearCounters(tDynOSRate* r)
{
    for (int k = 0; k < r->nValues; k++) {
        if (r->RevCount)
            r->RevCount[k] = 0;
        if (r->Prev)
            r->Prev[k] = 0.0;
    }
    r->StableCount = 0;
}

} // namespace

void DynOSRate_New(tInfo* inf, const char* prefix, tDynOSRate* r, int defActive, int nValues, int defOSRateInit)
{
    /* the owner's record is cleared or freed before: nothing is taken over from it */
    *r = tDynOSRate{};
    const std::string pre = std::string(prefix ? prefix : "") + "DynOSRate.";
    auto key = [&](const char* k) { return pre + k; };
    r->Active = iGetIntDef(inf, key("Active").c_str(), defActive);
    if (!r->Active) {
        r->OSRate = defOSRateInit;
        return;
    }
    r->OSRate = iGetIntDef(inf, key("OSRateInit").c_str(), defOSRateInit);
    r->OSRateMin = iGetIntDef(inf, key("OSRateMin").c_str(), 1);
    if (r->OSRateMin <= 0)
        r->OSRateMin = 1;
    r->OSRateMax = iGetIntDef(inf, key("OSRateMax").c_str(), 100);
    r->StabCountReq = iGetIntDef(inf, key("StabCountReq").c_str(), 5);
    r->nValues = nValues > 0 ? nValues : 0;
    if (r->nValues > 0) {
        r->RevCount = static_cast<int*>(std::calloc(r->nValues, sizeof(int)));
        r->Prev = static_cast<double*>(std::calloc(r->nValues, sizeof(double)));
        if (!r->RevCount || !r->Prev) {
            DynOSRate_Delete(r);
            r->nValues = 0;
        }
    }
}

void DynOSRate_Reset(tDynOSRate* r)
{
    clearCounters(r);
}

void DynOSRate_Delete(tDynOSRate* r)
{
    std::free(r->RevCount);
    std::free(r->Prev);
    r->RevCount = nullptr;
    r->Prev = nullptr;
}

int DynOSRate_CheckStab(tDynOSRate* r, const double* values)
{
    if (!r->Active || r->nValues <= 0 || !r->RevCount || !r->Prev)
        return 0;
    bool unstable = false;
    for (int k = 0; k < r->nValues; k++) {
        const double a = r->Prev[k], b = values[k];
        /* b / a < -1 without the division: opposite signs and b the larger (with |b| > 1 the
         * product cannot underflow to 0) */
        const bool reversal = a * b < 0.0 && std::fabs(b) > std::fabs(a) && std::fabs(b) > 1.0;
        r->RevCount[k] = reversal ? r->RevCount[k] + 1 : 0;
        r->Prev[k] = b;
        unstable = unstable || r->RevCount[k] > MaxReversals;
    }
    return unstable ? 1 : 0;
}

int DynOSRate_Adapt(tDynOSRate* r)
{
    if (!r->Active)
        return 0;
    bool unstable = false;
    for (int k = 0; k < r->nValues && r->RevCount; k++)
        unstable = unstable || r->RevCount[k] > MaxReversals;
    const int n = r->OSRate;
    if (unstable) {
        r->OSRateMin = std::min(r->OSRateMax, n + 1);
        r->OSRate = std::min(r->OSRateMax, n + 2);
        clearCounters(r);
        return 0;
    }
    if (++r->StableCount > r->StabCountReq) {
        r->OSRate = std::max(r->OSRateMin, n - 1);
        clearCounters(r);
    }
    return 0;
}
