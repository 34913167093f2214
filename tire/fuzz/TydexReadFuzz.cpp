/*
 * Fuzz target of the TYDEX syntax: the input is a tyre file text that goes through the line
 * reader and the section heads; channel sections feed the channel list, "**DATA" rows the data
 * table, parameter sections both parameter readers, and the record is written out again.
 * Nothing may crash or leak whatever the columns, units, counts and contours say. Messages are
 * formatted (to check their arguments) and dropped.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TireErrorHandler = quiet;
    ZORTIRE_ErrInd = 0;
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    FILE* f = fmemopen(text.data(), size > 0 ? size : 1, "r");
    if (f == nullptr)
        return 0;

    tLineList* params = lineListNew();
    tLineList* params2d = lineListNew();
    tTydexChanList* chans = chanListNew();
    tTydexDataTable* table = dataTableNew();
    int section = -1;
    char line[TYDEX_LINE_SIZE];
    int len;
    while ((len = tydexReadLine(line, sizeof line, f)) > 0) {
        const int head = tydexHeadSection(line);
        if (head == TYDEX_SEC_END)
            break;
        if (head >= 0) {
            section = head;
            if (section == TYDEX_SEC_DATA && table->columns < 0 && chans->count > 0)
                table->columns = chans->count;
            continue;
        }
        switch (section) {
        case TYDEX_SEC_CONSTANTS:
        case TYDEX_SEC_MODELPARAMETERS:
            lineListAppend(line, params);
            break;
        case TYDEX_SEC_MODELPARAMETERS2D:
            lineListAppend(line, params2d);
            break;
        case TYDEX_SEC_CHANNELS:
        case TYDEX_SEC_MEASURCHANNELS:
        case TYDEX_SEC_MODELDEFINITION:
            StoreChan(line, len, chans);
            break;
        case TYDEX_SEC_DATA:
            StoreData(line, len, table);
            break;
        default:
            break;
        }
    }
    std::fclose(f);

    const double rho = rho_input;
    tTireParams* p = TireParamsNew("fuzz.tdx");
    TireParamsRead(params, p);
    TireParamsRead2D(params2d, p);
    FILE* out = std::fopen("/dev/null", "w");
    if (out != nullptr) {
        TireParamsWrite(out, p);
        std::fclose(out);
    }
    TireParamsFree(p);
    rho_input = rho;

    lineListFree(params);
    lineListFree(params2d);
    chanListFree(chans);
    dataTableFree(table);
    return 0;
}
