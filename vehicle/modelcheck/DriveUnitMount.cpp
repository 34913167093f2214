/*
 * The drive-unit mount check of the car's model check: reads the excitation grid (frequency and
 * amplitude ranges with point counts, or two explicit lists), checks and corrects it, and hands
 * it to the engine mount's dynamic-stiffness simulation, which writes the result files.
 *
 * Test-run start thread (ModelCheckInt.h).
 */
#include "vehicle/modelcheck/ModelCheckInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "vehicle/Mount.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Turns the drive-unit mount settings into a list of frequencies and a list of amplitudes and
// passes both to Mount_DynStiffSim. ModelCheck_DriveUnitGrid does the reading and checking, and
// the simulation starts only if it succeeds. The lists are either copied from explicit tables or
// spaced evenly over ranges. Contradictory ranges end the check with an error, while frequencies
// and point counts outside their limits are corrected with a warning.
constexpr const char* Check = "ModelCheck Drive Unit Mount";
constexpr double FreqMin = 1.0, FreqMax = 50.0;   /* Hz */
constexpr double FreqStep = 2.5;                  /* Hz, of the default frequency count */
// Limits only the generated amplitudes; an explicit list may be longer.
constexpr int MaxAmpl = 8;

struct FreeDeleter {
    void operator()(double* p) const { std::free(p); }
};
using tTable = std::unique_ptr<double, FreeDeleter>;

/* A required range key of exactly one row of two numbers. */
bool readRange(tInfo* inf, const char* key, const char* name, double out[2])
{
    int rows = 0;
    if (iGetTableBuf(inf, key, out, 2, 2, &rows) != 0 || rows != 1) {
        LogErrF(EC_Init, "%s: Error reading Key %s", Check, name);
        return false;
    }
    return true;
}

// Turns a failed allocation into false so that the caller can log it and end the check normally.
bool allocate(std::vector<double>& v, int n)
{
    try {
        v.assign(static_cast<size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

// Returns 0 with both lists filled, or -1 on failure, when g may be partly filled. The ranges,
// components and cycle count are read before the table switch is looked at, so they are required
// even when explicit lists are used.
int ModelCheck_DriveUnitGrid(tInfo* inf, tDriveUnitGrid* g)
{
    g->outFName = iGetStringDef(inf, "DriveUnitMount.OutFName", "DriveUnitMount");
    carModelCheck.baseName = g->outFName;
    g->force = iGetIntDef(inf, "DriveUnitMount.Force", 1);
    const int useTable = iGetIntDef(inf, "DriveUnitMount.UseDataTable", 0);

    double ampl[2] = {0, 0}, freq[2] = {0, 0};
    if (!readRange(inf, "DriveUnitMount.AmplRange", "AmplRange", ampl))
        return -1;
    if (!readRange(inf, "DriveUnitMount.FreqRange", "FreqRange", freq))
        return -1;

    const char* comps = iGetString(inf, "DriveUnitMount.Components");
    // A missing key is scanned as an empty text, which yields fewer than three numbers and so ends
    // in the same error as a malformed one.
    if (ModelCheck_Scan3Int(comps != nullptr ? comps : "", "%d %d %d", &g->comps[0], &g->comps[1], &g->comps[2])
        != 3) {
        LogErrF(EC_Init, "%s: Error reading Key Components", Check);
        return -1;
    }

    g->nSimCycles = iGetIntDef(inf, "DriveUnitMount.nSimCycles", 30);
    if (g->nSimCycles < 1) {
        LogErrF(EC_Init, "%s: nSimCycles >= 1 required", Check);
        return -1;
    }
    g->nEvalCycles = iGetIntDef(inf, "DriveUnitMount.nEvalCycles", 1);

    // Explicit lists are taken over as given: the limits on frequency and number of points below
    // apply to generated grids only. Both lists must be present.
    if (useTable != 0) {
        int nf = 0, na = 0;
        tTable fv(iGetTableDef(inf, "DriveUnitMount.FreqVec", nullptr, 1, &nf));
        tTable av(iGetTableDef(inf, "DriveUnitMount.AmplVec", nullptr, 1, &na));
        if (!fv || !av)
            return -1;
        if (!allocate(g->freqs, nf) || !allocate(g->ampls, na)) {
            LogErrF(EC_Init, "%s: Memory allocation failed", Check);
            return -1;
        }
        for (int i = 0; i < nf; i++)
            g->freqs[i] = fv.get()[i];
        for (int i = 0; i < na; i++)
            g->ampls[i] = av.get()[i];
        return 0;
    }

    double amin = ampl[0], amax = ampl[1], fmin = freq[0], fmax = freq[1];
    if (amin <= 0 || amax <= 0) {
        LogErrF(EC_Init, "%s: amplitude > 0.0mm required", Check);
        return -1;
    }
    if (amin > amax) {
        LogErrF(EC_Init, "%s: max. amplitude >= min. amplitude required", Check);
        return -1;
    }
    if (fmin > fmax) {
        LogErrF(EC_Init, "%s: max. frequency >= min. frequency required", Check);
        return -1;
    }
    // Order was checked above, and limiting both ends to 1 to 50 Hz keeps it: 0.2 to 60 becomes 1
    // to 50, and 60 to 80 collapses to 50 to 50. The later difference is therefore never negative.
    if (fmin < FreqMin) {
        fmin = FreqMin;
        LogWarnF(EC_Init, "%s: min. frequency >= 1.0Hz required. Value is set to 1.0Hz ", Check);
    }
    if (fmax < FreqMin) {
        fmax = FreqMin;
        LogWarnF(EC_Init, "%s: max. frequency >= 1.0 Hz required. Value is set to 1.0 Hz ", Check);
    }
    if (fmin > FreqMax) {
        fmin = FreqMax;
        LogWarnF(EC_Init, "%s: min. frequency <= 50.0 Hz required. Value is set to 50.0 Hz ", Check);
    }
    if (fmax > FreqMax) {
        fmax = FreqMax;
        LogWarnF(EC_Init, "%s: max. frequency <= 50.0 Hz required. Value is set to 50.0 Hz ", Check);
    }
    // Rounding up keeps the default spacing at or below 2.5 Hz. For 1 to 50 Hz, 49 / 2.5 = 19.6
    // becomes 20 intervals, thus 21 points 2.45 Hz apart; equal ends give one point.
    const int nDef = static_cast<int>(1 + std::ceil((fmax - fmin) / FreqStep));

    int nAmpl = iGetIntDef(inf, "DriveUnitMount.nAmpl", 3);
    if (nAmpl < 1) {
        nAmpl = 1;
        LogWarnF(EC_Init, "%s: number of amplitudes >= 1 required. Value is set to 1", Check);
    } else if (nAmpl > MaxAmpl) {
        nAmpl = MaxAmpl;
        LogWarnF(EC_Init, "%s: number of amplitudes <= 8 required. Value is set to 8", Check);
    }
    int nFreq = iGetIntDef(inf, "DriveUnitMount.nFreq", nDef);
    // Falls back to the default count and not to 1, unlike the amplitudes. There is no upper limit
    // here.
    if (nFreq < 1) {
        nFreq = nDef;
        LogWarnF(EC_Init, "%s: number of frequencies >= 1 required. Value is set to %d", Check, nDef);
    }
    // Both ends belong to the grid, so n points have n - 1 intervals: 0.1 to 0.5 with 3 points
    // gives 0.1, 0.3 and 0.5. A single point avoids the division and sits at the minimum; its step
    // is multiplied by index 0 and has no effect.
    const double aStep = nAmpl > 1 ? (amax - amin) / (nAmpl - 1) : 0.0;
    const double fStep = nFreq > 1 ? (fmax - fmin) / (nFreq - 1) : FreqStep;
    if (!allocate(g->freqs, nFreq) || !allocate(g->ampls, nAmpl)) {
        LogErrF(EC_Init, "%s: Memory allocation failed", Check);
        return -1;
    }
    for (int i = 0; i < nFreq; i++)
        g->freqs[i] = fmin + i * fStep;
    for (int j = 0; j < nAmpl; j++)
        g->ampls[j] = amin + j * aStep;
    return 0;
}

int ModelCheck_DriveUnitMount(tInfo* inf)
{
    tDriveUnitGrid g;
    if (ModelCheck_DriveUnitGrid(inf, &g) != 0)
        return -1;
    // The force setting counts from 1 but is passed on counting from 0, so the default 1 becomes
    // 0. The data pointers belong to g, which lives until the call has returned.
    const int rv = Mount_DynStiffSim(g.freqs.data(), static_cast<int>(g.freqs.size()), g.ampls.data(),
                                     static_cast<int>(g.ampls.size()), SimCore.DeltaT, g.nSimCycles,
                                     g.nEvalCycles, g.force - 1, g.comps, 3, g.outFName, Check);
    // Any nonzero result is mapped to -1, because runChecks recognises failure by a negative value
    // and would overlook a positive code.
    return rv != 0 ? -1 : 0;
}
