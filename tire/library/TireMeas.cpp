/*
 * Tyre measurement files: the measured-point records st_XForce (longitudinal force) and
 * st_YForce (lateral force, aligning and overturning torque), the reading of measurement files
 * block by block ("**MEASURCHANNELS" then "**MEASURDATA"), the mapping of channels to the
 * record's variables, the transformation of lateral points into the contact axes and the
 * diagnostic printers.
 *
 * A block is only ever appended: its points get the indices behind the record's points. A
 * block that cannot give every point its slip, load and force is refused (ZORTIRE_ErrInd 101);
 * a variable some blocks of a record lack is left out of the characteristics rather than filled
 * with values nobody measured. A file that cannot be opened, or a block naming neither FX nor
 * FY, ends the whole process (TireFatalEnd).
 *
 * Threads: runs in the test-run start thread while a tyre file enters the pool; works only on
 * the caller's records.
 */
#include "core/SimCore.h"
#include "tire/library/tireLibInt.h"
#include "platform/Platform.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void defaultFatalEnd(int code)
{
    SimCore_FatalExit(code);
}

void* growZeroed(void* p, size_t oldCount, size_t newCount, size_t elem)
{
    void* q = std::realloc(p, newCount * elem);
    if (q == nullptr)
        std::abort();
    if (newCount > oldCount)
        std::memset(static_cast<char*>(q) + oldCount * elem, 0, (newCount - oldCount) * elem);
    return q;
}

struct ChanListFree {
    void operator()(tTydexChanList* l) const { chanListFree(l); }
};
struct MeasDataFree {
    void operator()(tMeasData* d) const { measDataFree(d); }
};
struct LineListFree {
    void operator()(tLineList* l) const { lineListFree(l); }
};
struct FileClose {
    void operator()(FILE* f) const { std::fclose(f); }
};

const char* const VarName[MEAS_NVAR] = {"slip", "inclination", "load", "force",
                                         "aligning torque", "overturning torque"};

bool nameIs(const char* name, const char* word)
{
    return strCaseCmp(name, word) == 0;
}

bool nameBegins(const char* name, const char* prefix)
{
    return strNCaseCmp(name, prefix, static_cast<int>(std::strlen(prefix))) == 0
           && std::strlen(name) >= std::strlen(prefix);
}

int axisOf(const char* name)
{
    switch (name[2] == '\0' ? '\0' : name[2]) {
    case 'C': case 'c': return 1;
    case 'H': case 'h': return 2;
    case 'W': case 'w': return 3;
    default:  return 0;
    }
}

void widen(tMeasForce* m, int k, double v)
{
    if (v < m->min[k])
        m->min[k] = v;
    if (v > m->max[k])
        m->max[k] = v;
}

/* Extremes of variable k over its values, started afresh. */
void recompute(tMeasForce* m, int k)
{
    m->min[k] = 1e10;
    m->max[k] = -1e10;
    const double* v = measVar(m, k);
    for (int i = 0; i < m->count[k]; i++)
        widen(m, k, v[i]);
}

} // namespace

tTireFatalEnd TireFatalEnd = defaultFatalEnd;

void tireFatalEnd(void)
{
    if (TireFatalEnd != nullptr)
        TireFatalEnd(1);
    ZORTIRE_ErrInd = 101;
}

/* ---- Records ---- */

tMeasForce* measForceNew(void)
{
    auto* m = static_cast<tMeasForce*>(std::calloc(1, sizeof(tMeasForce)));
    if (m == nullptr)
        std::abort();
    m->nalloc = 1;
    m->third = MEAS_THIRD_NONE;
    for (int k = 0; k < MEAS_NVAR; k++) {
        m->min[k] = 1e10;
        m->max[k] = -1e10;
        measVar(m, k) = static_cast<double*>(growZeroed(nullptr, 0, 1, sizeof(double)));
    }
    return m;
}

void measForceFree(tMeasForce* m)
{
    if (m == nullptr)
        return;
    for (int k = 0; k < MEAS_NVAR; k++)
        std::free(measVar(m, k));
    std::free(m);
}

tMeasData* measDataNew(void)
{
    auto* d = static_cast<tMeasData*>(std::calloc(1, sizeof(tMeasData)));
    if (d == nullptr)
        std::abort();
    d->columns = -1;
    d->capacity = 3;
    d->values = static_cast<double*>(growZeroed(nullptr, 0, 3, sizeof(double)));
    return d;
}

void measDataPrint(const tMeasData* d)
{
    for (int r = 0; r < d->rows; r++) {
        std::printf("%d   ", r);
        for (int c = 0; c < d->columns; c++)
            std::printf("%8.2f   ", d->values[static_cast<long>(r) * d->columns + c]);
        std::printf("\n");
    }
}

void measDataFree(tMeasData* d)
{
    if (d == nullptr)
        return;
    std::free(d->values);
    std::free(d);
}

/* ---- Reading ---- */

void measReadRow(FILE*, const char* line, int len, tMeasData* d, const tTydexChanList* chans)
{
    const int cols = d->columns > 0 ? d->columns : 0;
    const long need = static_cast<long>(cols) * (d->rows + 1);
    if (need > INT_MAX / 2) {
        /* The capacity is an int: a block this large cannot be held, and no rig writes one. */
        if (d->valuesPerLine >= 0)   /* once per block */
            tireReport(TIRE_MSG_FATAL, "Measurement block too large (%d channels, %d rows)", cols,
                       d->rows);
        d->valuesPerLine = -1;
        ZORTIRE_ErrInd = 101;
        return;
    }
    if (need >= d->capacity) {
        const long cap = 2 * need;
        d->values = static_cast<double*>(growZeroed(d->values, static_cast<size_t>(d->capacity),
                                                    static_cast<size_t>(cap), sizeof(double)));
        d->capacity = static_cast<int>(cap);
    }
    len = static_cast<int>(strnlen(line, len > 0 ? static_cast<size_t>(len) : 0));
    double* row = d->values + static_cast<long>(cols) * d->rows;
    char word[TYDEX_LINE_SIZE];
    int pos = 0;
    for (int c = 0; c < cols; c++) {
        /* A word missing from the line counts like one without a number. */
        const int step = pos < len ? strNextWord(word, line + pos, len - pos) : 0;
        pos = step > 0 ? pos + step : len;
        const double raw = step > 0 ? std::strtod(word, nullptr) : 0.0;
        row[c] = c < chans->count ? ((raw + chans->offsetBefore[c]) * chans->factor[c]
                                     + chans->offsetAfter[c]) * chans->unitFactor[c]
                                  : raw;
    }
    d->rows++;
}

int measStoreBlock(char* kind, const tTydexChanList* chans, const tMeasData* d, tMeasForce* x,
                   tMeasForce* y)
{
    const int nch = chans != nullptr ? chans->count : 0;
    const int rows = d->rows;
    if (nch == 0) {
        std::strcpy(kind, " ");
        if (rows > 0) {
            tireReport(TIRE_MSG_FATAL, "Measurement data without channels, please correct the "
                                       "**MEASURCHANNELS");
            ZORTIRE_ErrInd = 101;
            return -1;
        }
        return 0;
    }
    std::strcpy(kind, "NoM");
    for (int c = 0; c < nch; c++) {
        if (nameBegins(chans->names[c], "FX"))
            std::strcpy(kind, "FX");
        else if (nameBegins(chans->names[c], "FY"))
            std::strcpy(kind, "FY");
    }
    if (std::strcmp(kind, "NoM") == 0) {
        tireReport(TIRE_MSG_FATAL, "Either FX nor FY specified, please correct the **MEASURCHANNELS");
        tireFatalEnd();
        return -1;
    }
    const bool lon = std::strcmp(kind, "FX") == 0;
    tMeasForce* m = lon ? x : y;

    /* Column of each variable; the last channel mapping to one wins. */
    int col[MEAS_NVAR] = {-1, -1, -1, -1, -1, -1};
    int third = -2, axis = -1;
    const int usable = d->columns < nch ? (d->columns > 0 ? d->columns : 0) : nch;
    for (int c = 0; c < usable; c++) {
        const char* n = chans->names[c];
        if (nameIs(n, lon ? "LONGSLIP" : "SLIPANGL")) {
            col[MEAS_SLIP] = c;
        } else if (nameIs(n, "INCLANGL") || nameIs(n, "ADDPARAM")) {
            col[MEAS_INCL] = c;
            third = nameIs(n, "INCLANGL") ? MEAS_THIRD_INCL : MEAS_THIRD_ADDPARAM;
        } else if (nameBegins(n, "FZ")) {
            col[MEAS_LOAD] = c;
        } else if (nameBegins(n, lon ? "FX" : "FY")) {
            col[MEAS_FORCE] = c;
            axis = axisOf(n);
        } else if (!lon && nameBegins(n, "MZ")) {
            col[MEAS_MZ] = c;
        } else if (!lon && nameBegins(n, "MX")) {
            col[MEAS_MX] = c;
        }
    }
    if (rows == 0)
        return 0;
    for (int k : {MEAS_SLIP, MEAS_LOAD, MEAS_FORCE}) {
        if (col[k] < 0) {
            /* Its points would have no value to fit: the tyre is refused. */
            tireReport(TIRE_MSG_FATAL, "Measurement block (%s) without %s channel, please correct "
                                       "the **MEASURCHANNELS", kind, VarName[k]);
            ZORTIRE_ErrInd = 101;
            return -1;
        }
    }
    if (third != -2)
        m->third = third;
    m->axisSystem = axis;

    const int first = m->nalloc - 1;
    const int oldAlloc = m->nalloc;
    m->nalloc += rows;
    for (int k = 0; k < MEAS_NVAR; k++)
        measVar(m, k) = static_cast<double*>(growZeroed(measVar(m, k), static_cast<size_t>(oldAlloc),
                                                        static_cast<size_t>(m->nalloc),
                                                        sizeof(double)));
    bool use[MEAS_NVAR] = {};
    for (int k = 0; k < MEAS_NVAR; k++) {
        const bool has = col[k] >= 0;
        if (m->leftOut[k])
            continue;
        const bool hadBefore = first == 0 ? has : m->count[k] == first;
        if (has != hadBefore) {
            tireReport(TIRE_MSG_WARNING, "Measured %s of the %s force not in every block: "
                                         "left out of the characteristics",
                       VarName[k], lon ? "longitudinal" : "lateral");
            m->leftOut[k] = 1;
            m->count[k] = 0;
            continue;
        }
        if (has) {
            m->count[k] = m->nalloc - 1;
            use[k] = true;
        }
    }
    for (int r = 0; r < rows; r++) {
        const double* row = d->values + static_cast<long>(d->columns) * r;
        for (int k = 0; k < MEAS_NVAR; k++) {
            if (!use[k])
                continue;
            measVar(m, k)[first + r] = row[col[k]];
            widen(m, k, row[col[k]]);
        }
    }
    return 0;
}

void measToCAxes(const tTireParams* p, tMeasForce* y, int first)
{
    const int n = y->count[MEAS_FORCE];
    if (y->count[MEAS_INCL] != n || y->third == MEAS_THIRD_ADDPARAM || first < 0)
        return;
    const int sys = y->axisSystem;
    if (sys != 2 && sys != 3)
        return;
    const double* g = y->inclangl;
    double* mz = y->Ztorque;
    double* mx = y->Xtorque;
    for (int i = first; i < n; i++) {
        if (i >= y->count[MEAS_MZ])
            continue;
        const double c = std::cos(g[i]);
        /* The rebuilt overturning torque has a place only where one was measured. */
        if (sys == 3 && i < y->count[MEAS_MX]) {
            mx[i] = (y->force[i] * c + y->load[i] * std::sin(g[i])) * p->RollRadius + mz[i];
            widen(y, MEAS_MX, mx[i]);
        }
        if (c != 0.0)
            mz[i] /= c;
    }
    recompute(y, MEAS_MZ);
    for (int i = first; i < n; i++) {
        const double c = std::cos(g[i]), s = std::sin(g[i]);
        const double fz = y->load[i], fy = y->force[i];
        y->load[i] = c * fz - s * fy;
        y->force[i] = c * fy + s * fz;
        widen(y, MEAS_FORCE, y->force[i]);
    }
    recompute(y, MEAS_LOAD);
}

void TireReadMeasFile(tTireParams* p, FILE* fp, char* kind, int transform, tMeasForce* x,
                      tMeasForce* y)
{
    std::unique_ptr<tTydexChanList, ChanListFree> chans(chanListNew());
    std::unique_ptr<tMeasData, MeasDataFree> data(measDataNew());
    std::unique_ptr<tLineList, LineListFree> header(lineListNew());
    std::unique_ptr<tLineList, LineListFree> constants(lineListNew());
    const int first = y->count[MEAS_FORCE];
    std::strcpy(kind, " ");

    char line[TYDEX_LINE_SIZE];
    int len, section = -1;
    bool dataLines = false, stopped = false;
    while ((len = tydexReadLine(line, sizeof line, fp)) > 0) {
        const int head = tydexHeadSection(line);
        if (head >= 0) {
            if (dataLines) {
                /* Only a block naming no force ends the reading (when the end returns). */
                stopped = measStoreBlock(kind, chans.get(), data.get(), x, y) != 0
                          && std::strcmp(kind, "NoM") == 0;
                chans.reset(chanListNew());
                data.reset(measDataNew());
                dataLines = false;
                if (stopped)
                    break;
            }
            section = head;
            if (section == TYDEX_SEC_MEASURDATA)
                data->columns = data->valuesPerLine = chans->count;
            if (section == TYDEX_SEC_END)
                break;
            continue;
        }
        switch (section) {
        case TYDEX_SEC_HEADER:
            lineListAppend(line, header.get());
            break;
        case TYDEX_SEC_CONSTANTS:
            lineListAppend(line, constants.get());
            break;
        case TYDEX_SEC_MEASURCHANNELS:
            StoreChan(line, len, chans.get());
            break;
        case TYDEX_SEC_MEASURDATA:
            measReadRow(fp, line, len, data.get(), chans.get());
            dataLines = true;
            break;
        default:
            break;
        }
    }
    if (!stopped && (chans->count > 0 || data->rows > 0))
        measStoreBlock(kind, chans.get(), data.get(), x, y);
    if (transform)
        measToCAxes(p, y, first);
}

void TireReadMeasFiles(tTireParams* p, tTydexChanList* chans, int transform, int row,
                       const tTydexDataTable* table, tMeasForce* x, tMeasForce* y)
{
    if (table == nullptr || row < 0 || row >= table->rows)
        return;
    for (int c = 0; c < table->columns; c++) {
        const char* name = table->cells[static_cast<long>(row) * table->columns + c];
        int err = 0;
        std::unique_ptr<FILE, FileClose> fp(Plat_OpenRegular(name, PLAT_INPUT_FILE_MAX, &err));
        if (fp == nullptr) {
            tireReport(TIRE_MSG_FATAL, "Could not open file %s: %s\n", name, Plat_OpenRegularWhy(err));
            tireFatalEnd();
            return;
        }
        /* The kind lands in the channel's name buffer, as the file table pairs them. */
        char own[4];
        char* kind = chans != nullptr && c < chans->capacity ? chans->names[c] : own;
        TireReadMeasFile(p, fp.get(), kind, transform, x, y);
    }
}

/* ---- Diagnostics ---- */

namespace {

struct tPrintTable {
    const tMeasForce* m;
    int value;           /* MEAS_FORCE, MEAS_MZ or MEAS_MX */
    const char* title;
    const char* titleDash;
    const char* heading;
    const char* headingDash;
    const char* prefix;  /* "st_XForce" or "st_YForce" */
    const char* valueLabel;
};

void printTable(const tPrintTable& t)
{
    const tMeasForce* m = t.m;
    const double* v = t.value == MEAS_FORCE ? m->force : t.value == MEAS_MZ ? m->Ztorque : m->Xtorque;
    std::printf("\n %s%s\n ", t.title, t.titleDash);
    std::printf("%s\n%s\n", t.heading, t.headingDash);
    const int n = m->count[t.value];
    for (int i = 0; i < n; i++) {
        std::printf("%4d   ", i);
        std::printf("%8g   %8g   %8g   ", i < m->count[MEAS_LOAD] ? m->load[i] : 0.0,
                    i < m->count[MEAS_SLIP] ? m->slip[i] : 0.0, v[i]);
        if (m->count[MEAS_INCL] > 0)
            std::printf("%8g   ", i < m->count[MEAS_INCL] ? m->inclangl[i] : 0.0);
        std::printf("\n");
    }
    std::printf("       ");
    std::printf("%8d   %8d   %8d   %8d   \n", m->count[MEAS_LOAD], m->count[MEAS_SLIP], n,
                m->count[MEAS_INCL]);
    std::printf("%s->load     MIN: %8g  Max: %8g\n", t.prefix, m->min[MEAS_LOAD], m->max[MEAS_LOAD]);
    std::printf("%s->slip     MIN: %8g  Max: %8g\n", t.prefix, m->min[MEAS_SLIP], m->max[MEAS_SLIP]);
    std::printf("%sMIN: %8g  Max: %8g\n", t.valueLabel, m->min[t.value], m->max[t.value]);
    std::printf("%s->inclangl MIN: %8g  Max: %8g\n", t.prefix, m->min[MEAS_INCL], m->max[MEAS_INCL]);
    std::printf("\n");
}

} // namespace

void measForcePrint(const tMeasForce* x, const tMeasForce* y)
{
    const tPrintTable tables[4] = {
        {x, MEAS_FORCE, "Umfangskraft  \n ", "------------  \n ",
         "i   Radlast   Schlupf   Umfangskraft  Sturz  ",
         "-------------------------------------------  ", "st_XForce", "st_XForce->force    "},
        {y, MEAS_FORCE, "Seitenkraft  \n ", "-----------  \n ",
         "i   Radlast   Schraeglaufwinkel   Seitenkraft  Sturz  ",
         "----------------------------------------------------  ", "st_YForce",
         "st_YForce->force    "},
        {y, MEAS_MZ, "Rueckstellmoment  \n ", "----------------  \n ",
         "i   Radlast   Schraeglaufwinkel   Rueckstellmoment  Sturz  ",
         "---------------------------------------------------------  ", "st_YForce",
         "st_YForce->Ztorque    "},
        {y, MEAS_MX, "Sturzmoment  \n ", "-----------  \n ",
         "i   Radlast   Schraeglaufwinkel   Sturzmoment  Sturz  ",
         "----------------------------------------------------  ", "st_YForce",
         "st_YForce->Xtorque    "},
    };
    for (const tPrintTable& t : tables)
        printTable(t);
}
