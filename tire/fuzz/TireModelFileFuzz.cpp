/*
 * Fuzz target of the model-file reader: the input is written to a temporary file and read with
 * TireReadChars, which also generates the splines; a result is evaluated once at the middle of
 * its ranges and written out again. Whatever the counts, ranges and value lists say, nothing may
 * crash, leak or allocate beyond what the file can fill.
 */
#include "tire/library/TireLib.h"
#include "platform/fuzz/fuzzTempDir.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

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

std::string tempPath()
{
    return ksFuzzTempDir("ks_tire_model_fuzz") + "/model";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TireErrorHandler = quiet;
    ZORTIRE_ErrInd = 0;
    const std::string path = tempPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    tTireChars* c = TireReadChars(path.c_str());
    if (c == nullptr)
        return 0;
    int flags[4] = {0, 0, 0, 0};
    double timers[4] = {999, 999, 999, 999};
    double fx, fy, mz, mx;
    const double fz = (c->RangeMin[3] + c->RangeMax[3]) / 2;
    TireCharEvalGrid(c, 0, 1, 0.001, flags, timers, 0.01, 0.01, 0.0, fz, &fx, &fy, &mz, &mx);
    FILE* out = std::fopen("/dev/null", "w");
    if (out != nullptr) {
        TireWriteModelCoeffs(out, c);
        std::fclose(out);
    }
    TireCharFree(c);
    return 0;
}
