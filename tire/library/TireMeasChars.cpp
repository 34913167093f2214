/*
 * Characteristics from tyre measurements: reads an overview file (a "**DATA" table naming the
 * measurement files) or a single measurement file, reads every measurement into the two
 * measured-point records, prepares them and fits one characteristic per force and moment.
 *
 * The section line lists of the last read file (HEADER, CONSTANTS, MODELPARAMETERS,
 * MODELPARAMETERS2D) are module globals: replaced by each reading and freed with the fits
 * (TireCharFreeFits). Threads: written in the test-run start thread only.
 */
#include "tire/library/tireLibInt.h"
#include "platform/Platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

tLineList* HeaderLines = nullptr;
tLineList* ConstantLines = nullptr;
tLineList* ParamLines = nullptr;
tLineList* Param2DLines = nullptr;

struct ChanListFree {
    void operator()(tTydexChanList* l) const { chanListFree(l); }
};
struct DataTableFree {
    void operator()(tTydexDataTable* t) const { dataTableFree(t); }
};
struct MeasForceFree {
    void operator()(tMeasForce* m) const { measForceFree(m); }
};
struct FileClose {
    void operator()(FILE* f) const { std::fclose(f); }
};

/* The file itself as the one row of the table. */
void selfAsOnlyRow(const char* fname, tTydexDataTable* table)
{
    const long cells = table->columns > 0 ? static_cast<long>(table->columns) * table->rows : 0;
    for (long i = 0; i < cells; i++)
        std::free(table->cells[i]);
    table->rows = 0;
    table->columns = 1;
    const int len = static_cast<int>(std::strlen(fname));
    if (len == 0 || std::strchr(fname, ' ') != nullptr) {
        /* A name the word splitter would cut is stored whole. */
        table->cells[0] = strdup(fname);
        if (table->cells[0] == nullptr)
            std::abort();
        table->rows = 1;
        return;
    }
    StoreData(fname, len, table);
}

/* An overview names its measurements relative to its own folder, wherever the program was
 * started: a relative name that does not exist as given is taken beside the overview when it
 * exists there. A name that exists as given keeps meaning that file. */
void namesBesideOverview(const char* fname, tTydexDataTable* table)
{
    const char* slash = std::strrchr(fname, '/');
    if (slash == nullptr || table->columns <= 0)
        return;
    const std::string dir(fname, static_cast<size_t>(slash - fname) + 1);
    const long cells = static_cast<long>(table->columns) * table->rows;
    std::error_code ec;
    for (long i = 0; i < cells; i++) {
        const char* name = table->cells[i];
        if (name == nullptr || name[0] == '\0' || name[0] == '/' ||
            std::filesystem::exists(name, ec))
            continue;
        const std::string beside = dir + name;
        if (!std::filesystem::exists(beside, ec))
            continue;
        char* copy = strdup(beside.c_str());
        if (copy == nullptr)
            std::abort();
        std::free(table->cells[i]);
        table->cells[i] = copy;
    }
}

int iaddparamOf(const tMeasForce* x, const tMeasForce* y)
{
    if (x->third == MEAS_THIRD_ADDPARAM && y->third == MEAS_THIRD_ADDPARAM)
        return 1;
    if (y->third == MEAS_THIRD_INCL)
        return 0;
    if (y->third == MEAS_THIRD_NONE)
        return -1;
    tireReport(TIRE_MSG_FATAL, "\n\n Wrong dimensions of the characteristics:\n"
                               "          Longitudinal force: %d\n"
                               "          Lateral force     : %d\n",
               x->third, y->third);
    return 0;
}

} // namespace

void tireMeasListsFree(void)
{
    for (tLineList** l : {&HeaderLines, &ConstantLines, &ParamLines, &Param2DLines}) {
        lineListFree(*l);
        *l = nullptr;
    }
}

tTireChars* TireReadMeasChars(const char* fname, const char* chanText, int readFlag)
{
    if (fname == nullptr)
        fname = "";
    int err = 0;
    std::unique_ptr<FILE, FileClose> fp(Plat_OpenRegular(fname, PLAT_INPUT_FILE_MAX, &err));
    if (fp == nullptr) {
        tireReport(TIRE_MSG_FATAL, "Could not open file %s: %s\n", fname, Plat_OpenRegularWhy(err));
        tireFatalEnd();
        return nullptr;
    }
    TireBanner();

    tireMeasListsFree();
    HeaderLines = lineListNew();
    ConstantLines = lineListNew();
    ParamLines = lineListNew();
    Param2DLines = lineListNew();
    std::unique_ptr<tTydexChanList, ChanListFree> chans(chanListNew());
    std::unique_ptr<tTydexDataTable, DataTableFree> table(dataTableNew());
    tTireParams* params = TireParamsNew(fname);
    if (params == nullptr)
        return nullptr;
    if (chanText != nullptr) {
        /* The caller's first channel name; a blank leaves the slot empty. */
        const int len = static_cast<int>(strnlen(chanText, TYDEX_LINE_SIZE - 1));
        char word[TYDEX_LINE_SIZE];
        if (strNextWord(word, chanText, len) > 0)
            strFieldCopy(chans->names[0], word, TYDEX_CHAN_NAME - 1);
    }

    char line[TYDEX_LINE_SIZE];
    int len, section = -1;
    bool selfRow = false;
    while ((len = tydexReadLine(line, sizeof line, fp.get())) > 0) {
        const int head = tydexHeadSection(line);
        if (head >= 0) {
            section = head;
            if (section == TYDEX_SEC_END)
                break;
            continue;
        }
        switch (section) {
        case TYDEX_SEC_HEADER:
            lineListAppend(line, HeaderLines);
            break;
        case TYDEX_SEC_CONSTANTS:
            lineListAppend(line, ConstantLines);
            break;
        case TYDEX_SEC_CHANNELS:
            StoreChan(line, len, chans.get());
            break;
        case TYDEX_SEC_MEASURDATA:
            if (!selfRow)
                selfAsOnlyRow(fname, table.get());
            selfRow = true;
            break;
        case TYDEX_SEC_DATA:
            /* One word per channel; a table the file's own data made keeps its one column. */
            if (table->columns < 0)
                table->columns = chans->count;
            StoreData(line, len, table.get());
            break;
        case TYDEX_SEC_MODELPARAMETERS:
            lineListAppend(line, ParamLines);
            break;
        case TYDEX_SEC_MODELPARAMETERS2D:
            lineListAppend(line, Param2DLines);
            break;
        default:
            break;
        }
    }
    fp.reset();
    TireParamsRead(ConstantLines, params);
    TireParamsRead(ParamLines, params);
    TireParamsRead2D(Param2DLines, params);

    auto* c = static_cast<tTireChars*>(std::calloc(1, sizeof(tTireChars)));
    if (c == nullptr) {
        TireParamsFree(params);
        return nullptr;
    }
    c->Params = params;
    std::unique_ptr<tMeasForce, MeasForceFree> x(measForceNew());
    std::unique_ptr<tMeasForce, MeasForceFree> y(measForceNew());
    namesBesideOverview(fname, table.get());
    for (int r = 0; r < table->rows; r++)
        TireReadMeasFiles(params, chans.get(), readFlag, r, table.get(), x.get(), y.get());

    tireReport(TIRE_MSG_LINE, "Longitudinal force (measured points): %d\n"
                              "Lateral force (measured points):      %d\n",
               x->count[MEAS_FORCE], y->count[MEAS_FORCE]);
    c->iaddparam = iaddparamOf(x.get(), y.get());
    if (params->CorrSwitch)
        CurvTrsfCorr(params, y.get());
    measAddSupportPoints(x.get());
    measAddSupportPoints(y.get());

    const struct {
        int kind;
        const tMeasForce* m;
        int count;
    } fits[4] = {
        {1, x.get(), x->count[MEAS_FORCE]},
        {2, y.get(), y->count[MEAS_FORCE]},
        {3, y.get(), y->count[MEAS_MZ]},
        {4, y.get(), y->count[MEAS_MX]},
    };
    for (int k = 0; k < 4; k++) {
        if (GetMeasKind != 0 && GetMeasKind != k + 1)
            continue;
        tSmoothSpline* s = TireFitChar(fits[k].kind, params, fits[k].m);
        if (s == nullptr)
            continue;
        c->Fit[k] = s;
        c->Present[k] = fits[k].count;
        c->Dim[k] = s->n;
        for (int a = 0; a < 3; a++) {
            c->RangeMin[3 * k + a] = a < s->n ? s->Min[a] : 0.0;
            c->RangeMax[3 * k + a] = a < s->n ? s->Max[a] : 0.0;
        }
    }
    return c;
}
