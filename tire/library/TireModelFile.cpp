/*
 * Tire model files: TYDEX text whose MODELCOEFFICIENTS blocks hold the characteristics as values
 * over equidistant grids, read into grid splines, and the writer of such blocks. A file that
 * turns out to hold measurements goes to the measurement reader instead.
 *
 * Counts from the file (ndim, n_val) are checked before anything is allocated from them: a
 * block may ask for no more values than the file has characters.
 */
#include "tire/library/tireLibInt.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

struct LineListFree {
    void operator()(tLineList* l) const { lineListFree(l); }
};
using LineListPtr = std::unique_ptr<tLineList, LineListFree>;

struct CharsFree {
    void operator()(tTireChars* c) const { TireCharFree(c); }
};
using CharsPtr = std::unique_ptr<tTireChars, CharsFree>;

/* Field of the given 1-based columns, blanks trimmed. */
std::string columns(const char* line, int from, int width)
{
    const int len = static_cast<int>(std::strlen(line));
    if (len < from)
        return {};
    char buf[TYDEX_LINE_SIZE];
    strFieldCopy(buf, line + from - 1, std::min(width, len - from + 1));
    return buf;
}

bool startsWith(const char* line, const char* word)
{
    return strNCaseCmp(line, word, static_cast<int>(std::strlen(word))) == 0
           && std::strlen(line) >= std::strlen(word);
}

/* Up to n numbers from line[from..] into v; returns how many were read. */
int numbersFrom(const char* line, int from, double* v, int n)
{
    const int len = static_cast<int>(std::strlen(line));
    int pos = from, got = 0;
    char word[TYDEX_LINE_SIZE];
    while (got < n && pos < len) {
        const int next = strNextWord(word, line + pos, len - pos);
        if (next == 0)
            break;
        v[got++] = std::atof(word);
        pos += next;
    }
    return got;
}

/* One MODELCOEFFICIENTS block as it is read line by line. */
struct tCoeffBlock {
    int    targets[3];  /* characteristics the value lists fill, in order */
    int    nTargets;
    int    named;       /* characteristic named by the last channel */
    int    ndim;
    int    nval[3];
    double xmin[3];
    double xmax[3];
    int    list;        /* current value list, -1 before the first "f_values" */
    int    filled;      /* values of the current list read */
};

bool blockTargets(const char* chan, tCoeffBlock* b)
{
    b->nTargets = 0;
    if (strNCaseCmp(chan, "FX", 2) == 0) {
        b->targets[b->nTargets++] = TIRE_FX;
        b->named = TIRE_FX;
    } else if (strNCaseCmp(chan, "FY", 2) == 0 || strNCaseCmp(chan, "MZ", 2) == 0
               || strNCaseCmp(chan, "MX", 2) == 0) {
        b->targets[b->nTargets++] = TIRE_FY;
        b->targets[b->nTargets++] = TIRE_MZ;
        b->named = strNCaseCmp(chan, "FY", 2) == 0 ? TIRE_FY : TIRE_MZ;
        if (strNCaseCmp(chan, "MX", 2) == 0) {
            b->targets[b->nTargets++] = TIRE_MX;
            b->named = TIRE_MX;
        }
    }
    return b->nTargets > 0;
}

class ModelReader {
public:
    ModelReader(const char* fname, long fileSize) : fname_(fname), fileSize_(fileSize) {}

    /* Handles one line of a MODELCOEFFICIENTS section; false refuses the file. */
    bool coeffLine(const char* line, const char* chan, tTireChars* c)
    {
        if (!inBlock_) {
            if (chan[0] == '\0') {
                tireReport(TIRE_MSG_FATAL, "Read input file: No channel defined in MODELDEFINITION");
                return false;
            }
            block_ = tCoeffBlock{};
            block_.list = -1;
            if (!blockTargets(chan, &block_)) {
                tireReport(TIRE_MSG_FATAL,
                           "Read input file: Channel %s in MODELDEFINITION names no "
                           "characteristic (FX, FY, MZ or MX)", chan);
                return false;
            }
            inBlock_ = true;
        }
        tCoeffBlock& b = block_;
        if (startsWith(line, "iaddparam")) {
            c->iaddparam = std::atoi(columns(line, 13, 10).c_str());
        } else if (startsWith(line, "rho")) {
        } else if (startsWith(line, "ndim")) {
            b.ndim = std::atoi(columns(line, 9, 10).c_str());
            if (b.ndim < 2 || b.ndim > 3) {
                tireReport(TIRE_MSG_FATAL, "Read input file: %s\n     ndim = %d, 2 or 3 expected.\n",
                           fname_, b.ndim);
                return false;
            }
        } else if (startsWith(line, "n_val")) {
            double v[3] = {0, 0, 0};
            numbersFrom(line, 8, v, b.ndim);
            for (int k = 0; k < b.ndim; k++)
                b.nval[k] = v[k] >= 1 && v[k] <= 1e9 ? static_cast<int>(v[k]) : 0;
        } else if (startsWith(line, "x_val_min")) {
            if (b.ndim > 0)
                numbersFrom(line, 28, b.xmin, b.ndim);
        } else if (startsWith(line, "x_val_max")) {
            if (b.ndim > 0)
                numbersFrom(line, 28, b.xmax, b.ndim);
        } else if (startsWith(line, "f_values")) {
            return startList(c);
        } else if (std::strlen(line) > 5 && b.list >= 0 && b.list < b.nTargets) {
            valueLine(line, c->Grid[b.targets[b.list]]);
        }
        return true;
    }

    void endSection() { inBlock_ = false; }

private:
    bool startList(tTireChars* c)
    {
        tCoeffBlock& b = block_;
        b.list++;
        b.filled = 0;
        if (b.list >= b.nTargets)
            return true;
        if (b.ndim < 2 || b.ndim > 3) {
            tireReport(TIRE_MSG_FATAL, "Read input file: %s\n     ndim = %d, 2 or 3 expected.\n",
                       fname_, b.ndim);
            return false;
        }
        double count = 1;
        for (int k = 0; k < b.ndim; k++)
            count *= b.nval[k];
        if (count < 1 || count > static_cast<double>(fileSize_)) {
            tireReport(TIRE_MSG_FATAL, "Read input file: %s\n     n_val asks for %.0f values, "
                                       "more than the file can hold.\n", fname_, count);
            return false;
        }
        tGridSpline* g = GridSplineNew(b.ndim, b.nval);
        if (g == nullptr) {
            tireReport(TIRE_MSG_FATAL, "Read input file: %s\n     no memory for %.0f values.\n",
                       fname_, count);
            return false;
        }
        for (int k = 0; k < b.ndim; k++)
            for (int j = 0; j < b.nval[k]; j++)
                g->Axis[k][j] = b.nval[k] > 1
                                    ? b.xmin[k] + j * (b.xmax[k] - b.xmin[k]) / (b.nval[k] - 1)
                                    : b.xmin[k];
        const int k = b.targets[b.list];
        GridSplineFree(c->Grid[k]);
        c->Grid[k] = g;
        c->Dim[k] = b.ndim;
        for (int a = 0; a < 3; a++) {
            c->RangeMin[3 * k + a] = a < b.ndim ? b.xmin[a] : 0.0;
            c->RangeMax[3 * k + a] = a < b.ndim ? b.xmax[a] : 0.0;
        }
        /* Only the characteristic the last channel names gets the count. */
        c->Present[b.named] = static_cast<int>(count);
        return true;
    }

    void valueLine(const char* line, tGridSpline* g)
    {
        tCoeffBlock& b = block_;
        const int len = static_cast<int>(std::strlen(line));
        int pos = 0;
        char word[TYDEX_LINE_SIZE];
        while (b.filled < g->nPoints && pos < len) {
            const int next = strNextWord(word, line + pos, len - pos);
            if (next == 0)
                break;
            g->Coef[b.filled++][0] = static_cast<float>(std::atof(word));
            pos += next;
        }
    }

    const char* fname_;
    long fileSize_;
    bool inBlock_ = false;
    tCoeffBlock block_{};
};

} // namespace

tTireChars* TireReadModelFile(const char* fname)
{
    if (fname == nullptr)
        fname = "";
    auto* raw = static_cast<tTireChars*>(std::calloc(1, sizeof(tTireChars)));
    if (raw == nullptr)
        return nullptr;
    CharsPtr c(raw);
    c->Params = TireParamsNew(fname);
    c->Kind = 2;
    int err = 0;
    FilePtr fp(Plat_OpenRegular(fname, PLAT_INPUT_FILE_MAX, &err));
    if (fp == nullptr) {
        tireReport(TIRE_MSG_FATAL, "Could not open file %s: %s", fname, Plat_OpenRegularWhy(err));
        return nullptr;
    }
    struct stat st {};
    const long fileSize = fstat(fileno(fp.get()), &st) == 0 ? static_cast<long>(st.st_size) : 0;

    LineListPtr params(lineListNew());
    LineListPtr params2d(lineListNew());
    ModelReader reader(fname, fileSize);
    char chan[TYDEX_LINE_SIZE] = "";
    char line[TYDEX_LINE_SIZE];
    int section = -1;
    while (tydexReadLine(line, sizeof line, fp.get()) > 0) {
        const int head = tydexHeadSection(line);
        if (head >= 0) {
            reader.endSection();
            section = head;
            if (section == TYDEX_SEC_END) {
                tydexReadLine(line, sizeof line, fp.get());
                break;
            }
            continue;
        }
        switch (section) {
        case TYDEX_SEC_CHANNELS:
        case TYDEX_SEC_MEASURDATA:
        case TYDEX_SEC_DATA: {
            fp.reset();
            c.reset();
            tTireChars* m = TireReadMeasChars(fname, " ", 1);
            if (m != nullptr)
                m->Kind = 1;
            return m;
        }
        case TYDEX_SEC_MODELDEFINITION:
            strFieldCopy(chan, line, 10);
            if (strCaseCmp(chan, "MODELREF") == 0)
                TireCheckModelRef(line);
            break;
        case TYDEX_SEC_MODELPARAMETERS:
            lineListAppend(line, params.get());
            break;
        case TYDEX_SEC_MODELPARAMETERS2D:
            lineListAppend(line, params2d.get());
            break;
        case TYDEX_SEC_MODELCOEFFICIENTS:
            if (!reader.coeffLine(line, chan, c.get()))
                return nullptr;
            break;
        default:
            break;
        }
    }
    fp.reset();
    TireParamsRead(params.get(), c->Params);
    TireParamsRead2D(params2d.get(), c->Params);
    return c.release();
}

void TireCheckModelRef(const char* line)
{
    const bool long_enough = std::strlen(line) > 50;
    const std::string model = long_enough ? columns(line, 11, 10) : std::string();
    if (model != "ZOR-TIRE")
        tireReport(TIRE_MSG_FATAL,
                   "Read input file:\n     Wrong tiremodel identified in MODELREF\n"
                   "     (used model = ZOR-TIRE, read model = %s)",
                   model.c_str());
    const std::string version = columns(line, 51, 10);
    if (version != "4.3")
        tireReport(TIRE_MSG_ERROR,
                   "Read input file:\n     Wrong version identified in MODELREF\n"
                   "     (used version = %s, read version = %s)",
                   "4.3", version.c_str());
}

const char* TireModelRefLine(void)
{
    static const char line[] = "MODELREF  ZOR-TIRE                                4.3       ZOR";
    static_assert(sizeof line == 64);
    return line;
}

tTireChars* TireReadChars(const char* fname)
{
    tTireChars* c = TireReadModelFile(fname);
    if (c == nullptr) {
        tireReport(TIRE_MSG_FATAL, "Read input file:\n     No tiredata initialized.\n");
        return nullptr;
    }
    if (c->Kind == 1)
        return c;
    static const char* const Missing[3] = {
        "Read input file:\n     No longitudinal force found.\n",
        "Read input file:\n     No lateral force found.\n",
        "Read input file:\n     No aligning torque found.\n",
    };
    for (int k = TIRE_FX; k <= TIRE_MZ; k++)
        if (c->Grid[k] == nullptr) {
            tireReport(TIRE_MSG_FATAL, Missing[k]);
            TireCharFree(c);
            return nullptr;
        }
    static const char* const Failed[4] = {
        "Generating of longitudinal force spline failed (%d)\n",
        "Generating of lateral force spline failed (%d)\n",
        "Generating of aligning torque spline failed (%d)\n",
        "Generating of camber torque spline failed (%d)\n",
    };
    for (int k = TIRE_FX; k <= TIRE_MX; k++) {
        if (c->Grid[k] == nullptr)
            continue;
        const int r = GridSplineGenerate(c->Grid[k]);
        if (r != 0)
            tireReport(TIRE_MSG_FATAL, Failed[k], r);
    }
    for (int k = TIRE_FY; k <= TIRE_MX; k++)
        if (c->Grid[k] != nullptr)
            GridSplineGenerate(c->Grid[k]);
    return c;
}

namespace {

void writeValues(FILE* fp, const tGridSpline* g)
{
    std::fprintf(fp, "f_values\n\n");
    for (int p = 0; p < g->nPoints; p++) {
        std::fprintf(fp, "%e ", static_cast<double>(g->Coef[p][0]));
        if ((p + 1) % 5 == 0 || p + 1 == g->nPoints)
            std::fprintf(fp, "\n");
    }
    std::fprintf(fp, "\n");
}

void writeGroup(FILE* fp, const tTireChars* c, const char* const* chans, int nChans,
                const tGridSpline* const* grids, int nGrids)
{
    std::fprintf(fp, "\n**MODELDEFINITION\n\n%s\n", TireModelRefLine());
    for (int i = 0; i < nChans; i++)
        std::fputs(chans[i], fp);
    std::fprintf(fp, "\n**MODELCOEFFICIENTS\n\n");
    const tGridSpline* g = grids[0];
    std::fprintf(fp, "iaddparam  = %d\n", c->iaddparam);
    std::fprintf(fp, "rho   = %10.3e\n", rho_input);
    std::fprintf(fp, "ndim  = %d\n", g->d);
    std::fprintf(fp, "n_val =");
    for (int k = 0; k < g->d; k++)
        std::fprintf(fp, "   %d", g->Size[k]);
    std::fprintf(fp, "\n\n");
    std::fprintf(fp, "x_val_min    [1 ... ndim] = ");
    for (int k = 0; k < g->d; k++)
        std::fprintf(fp, "%e ", g->Axis[k][0]);
    std::fprintf(fp, "\n");
    std::fprintf(fp, "x_val_max    [1 ... ndim] = ");
    for (int k = 0; k < g->d; k++)
        std::fprintf(fp, "%e ", g->Axis[k][g->Size[k] - 1]);
    std::fprintf(fp, "\n\n");
    for (int i = 0; i < nGrids; i++)
        writeValues(fp, grids[i]);
}

} // namespace

void TireWriteModelCoeffs(FILE* fp, const tTireChars* c)
{
    if (fp == nullptr || c == nullptr || c->Grid[TIRE_FX] == nullptr || c->Grid[TIRE_FY] == nullptr
        || c->Grid[TIRE_MZ] == nullptr)
        return;
    static const char* const LongChans[1] = {"FXC       Longitudinal Force            N\n"};
    static const char* const LatChans[3] = {"FYC       Lateral Force                 N\n",
                                            "MZC       Aligning Torque               N\n",
                                            "MXC       Camber Torque                 N\n"};
    const tGridSpline* longGrids[1] = {c->Grid[TIRE_FX]};
    writeGroup(fp, c, LongChans, 1, longGrids, 1);
    const int n = c->Grid[TIRE_MX] != nullptr ? 3 : 2;
    const tGridSpline* latGrids[3] = {c->Grid[TIRE_FY], c->Grid[TIRE_MZ], c->Grid[TIRE_MX]};
    writeGroup(fp, c, LatChans, n, latGrids, n);
}
