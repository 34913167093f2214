/*
 * Fuzz target of a tyre measurement file: the input is read as a measurement file into the
 * longitudinal and lateral records (with the contact-axes transformation), read a second time
 * into the same records, prepared, and, when few points came, fitted. Nothing may crash, leak
 * or read outside the records whatever the blocks, channels, counts and values say. The ends
 * of the process are replaced by a return, as the library allows for this.
 */
#include "tire/library/tireLibInt.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

int quiet(int, const char* fmt, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return 0;
}

void keepRunning(int)
{
}

void readOnce(const std::vector<char>& text, size_t size, tTireParams* p, tMeasForce* x,
              tMeasForce* y)
{
    FILE* f = fmemopen(const_cast<char*>(text.data()), size > 0 ? size : 1, "r");
    if (f == nullptr)
        return;
    char kind[4];
    TireReadMeasFile(p, f, kind, 1, x, y);
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TireErrorHandler = quiet;
    TireFatalEnd = keepRunning;
    ZORTIRE_ErrInd = 0;
    rho_input = 0;
    std::vector<char> text(data, data + size);
    text.push_back('\0');

    tTireParams* p = TireParamsNew("fuzz");
    tMeasForce* x = measForceNew();
    tMeasForce* y = measForceNew();
    readOnce(text, size, p, x, y);
    readOnce(text, size, p, x, y);
    p->CorrSwitch = 1;
    CurvTrsfCorr(p, y);
    measAddSupportPoints(x);
    measAddSupportPoints(y);
    /* A fit solves a dense system of its points, so its work grows with their cube: only small
     * records, to keep inputs quick (the reading above takes records of any size). */
    for (int idx = 1; idx <= 4; idx++) {
        const tMeasForce* m = idx == 1 ? x : y;
        if (m->count[MEAS_FORCE] > 40)
            continue;
        SmoothSplineFree(TireFitChar(idx, p, m));
    }
    measForceFree(x);
    measForceFree(y);
    TireParamsFree(p);
    return 0;
}
