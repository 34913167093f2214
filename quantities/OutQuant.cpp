/*
 * Output quantities (see OutQuant.h). The file is written under a temporary name and renamed at
 * OutQuant_Cleanup, so a result file of a model check appears whole or not at all; its ".info"
 * is written the same way.
 */
#include "quantities/OutQuant.h"

#include "core/Core.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "quantities/DStoreInt.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// One registered quantity. Addr is read anew at each sample or log call, so the variable must stay
// valid until OutQuant_Cleanup drops the column.
struct tOQColumn {
    std::string Name, Unit;
    int         SrcType;     /* tDDictType of the variable */
    const void* Addr;
    int         OutType;     /* DDT_Double, DDT_Float or DDT_Int */
    double      Factor;
    bool        LogOn = false;
    // Values as read from the variable, without Factor; filled only while LogOn is set.
    std::vector<double> Log;
};

// The single output session. Active spans OutQuant_Init to OutQuant_Cleanup, and Out is set while
// a file is open. Cols and InfoLines outlive a file, so a second file opened in the same session
// gets them again. Layout and Rec are rebuilt from Cols at each open.
struct {
    bool Active = false;
    std::vector<tOQColumn> Cols;
    std::vector<std::string> InfoLines;
    std::unique_ptr<tDSOut> Out;
    std::vector<tDSColumn> Layout;
    std::vector<uint8_t> Rec;
} oq;

// Multipliers from the variable's value to the stored one: 0.002 with unit "mm" is stored as 2,
// and 10 with "km/h" as 36. "min" is 60 times the "deg" factor, so it means minutes of arc, not of
// time.
const struct {
    const char* Unit;
    double      Factor;
} unitFactors[] = {
    {"mm", 1000},          {"deg", 57.29577951},     {"deg/s", 57.29577951}, {"min", 3437.7467706},
    {"rpm", 9.549296586},  {"%", 100},               {"kW", 0.001},          {"km/h", 3.6},
    {"deg/mm", 0.05729577951}, {"mm/deg", 17.453292520882222},
};

std::string fullName(const tDDictPrefix* pfx, const char* name)
{
    return std::string(pfx && pfx->Text ? pfx->Text : "") + (name ? name : "");
}

int define(const tDDictPrefix* pfx, const char* name, const char* unit, int srcType, const void* addr, int outType)
{
    // No column may be added while a file is open: OutQuant_WriteSample walks Cols but fills Rec,
    // whose size was fixed at open, so an extra column would be written past its end.
    if (!oq.Active || oq.Out || !addr || !name)
        return -1;
    tOQColumn c;
    c.Name = fullName(pfx, name);
    c.Unit = unit ? unit : "";
    c.SrcType = srcType;
    c.Addr = addr;
    c.OutType = outType;
    c.Factor = OutQuant_UnitFactor(unit);
    oq.Cols.push_back(std::move(c));
    return 0;
}

// Registers three consecutive doubles as separate float columns. When one is refused the result is
// -1, but those already accepted stay registered.
int defVec(tDDictPrefix* pfx, const char* name, const char* unit, double* addr, const char* const sfx[3])
{
    int rv = 0;
    for (int i = 0; i < 3; i++) {
        std::string n = std::string(name ? name : "") + sfx[i];
        if (define(pfx, n.c_str(), unit, DDT_Double, addr ? addr + i : nullptr, DDT_Float) != 0)
            rv = -1;
    }
    return rv;
}

// Names are not checked for duplicates when defined; the first match in order of definition is the
// one found.
tOQColumn* findColumn(const char* name)
{
    for (tOQColumn& c : oq.Cols)
        if (name && c.Name == name)
            return &c;
    return nullptr;
}

/* The ".info" of the file: the column keys, then the added lines. */
int writeInfo(const std::string& path)
{
    tInfo* inf = InfoCreate();
    if (!inf)
        return -1;
    DStoreInfo_SetLayout(inf, oq.Out->Fmt, oq.Layout);
    for (const std::string& line : oq.InfoLines) {
        // Splits at the first '=', so the value may contain more of them: "A = b=c" gives key A
        // and value "b=c". A line without '=' or with nothing before it is kept as a comment.
        size_t eq = line.find('=');
        std::string key = line.substr(0, eq == std::string::npos ? 0 : eq);
        char* k = Str_Dup(key.c_str());
        Str_Trim(k);
        if (eq == std::string::npos || !*k) {
            InfoAddCommentAfter(inf, nullptr, line.c_str());
        } else {
            char* v = Str_Dup(line.c_str() + eq + 1);
            InfoSetString(inf, k, Str_Trim(v));
            free(v);
        }
        free(k);
    }
    int rv = InfoWrite(inf, path.c_str());
    InfoDestroy(inf);
    return rv;
}

// Does nothing when no file is open. The ".info" is written only after the data file was closed
// successfully, and Out is released in either case, which allows new columns again.
int closeFile(void)
{
    if (!oq.Out)
        return 0;
    int rv = 0;
    // Copied because the path is still needed for the ".info" name and the messages after the
    // format's Close.
    std::string path = oq.Out->Path;
    if (oq.Out->Fmt->Close(oq.Out.get()) != 0) {
        LogErrF(EC_Init, "Can't write file '%s': %s", path.c_str(), strerror(errno));
        rv = -1;
    } else if (writeInfo(path + ".info") != 0) {
        LogErrF(EC_Init, "Can't write file '%s.info'", path.c_str());
        rv = -1;
    }
    oq.Out.reset();
    return rv;
}

} // namespace

// Units are compared exactly, including case. Unknown units and NULL leave the value unscaled.
double OutQuant_UnitFactor(const char* unit)
{
    for (const auto& u : unitFactors)
        if (unit && strcmp(unit, u.Unit) == 0)
            return u.Factor;
    return 1.0;
}

int OutQuant_Init(int)
{
    // Ends a session still running, closing its file and dropping its columns, before the new one
    // starts empty.
    OutQuant_Cleanup();
    oq.Active = true;
    return 0;
}

int OutQuant_OpenFile(const char* name, const char* fmt)
{
    if (!oq.Active || !name || !*name) {
        LogErrF(EC_Init, "Can't open file '%s' for writing", name ? name : "");
        return -1;
    }
    // Must come before Layout is cleared, because the previous file's ".info" is written from the
    // old layout.
    closeFile();
    const tDSFormat* f = fmt && Str_CaseCmp(fmt, "ascii") == 0 ? &DStoreFmt_Ascii : &DStoreFmt_Erg;
    oq.Layout.clear();
    int recSize = 0;
    for (const tOQColumn& c : oq.Cols) {
        oq.Layout.push_back({c.Name, c.Unit, c.OutType});
        // Columns are packed without padding: a double, a float and an int make 8 + 4 + 4 = 16
        // bytes. These sizes must agree with the bytes OutQuant_WriteSample copies for each type.
        recSize += DDTypeInfo[c.OutType].Size;
    }
    oq.Rec.assign((size_t)recSize, 0);
    EnvUtils_MkDirForFile(name);
    oq.Out = std::make_unique<tDSOut>();
    oq.Out->Fmt = f;
    tDSChanLayout lay;
    lay.RecSize = recSize;
    lay.Cols = &oq.Layout;
    if (f->Open(oq.Out.get(), name, 1) != 0 || f->AddChannel(oq.Out.get(), 0, &lay) != 0) {
        // With Out released, later OutQuant_WriteSample calls do nothing and return 0, and columns
        // can be defined again.
        oq.Out.reset();
        LogErrF(EC_Init, "Can't open file '%s' for writing", name);
        return -1;
    }
    return 0;
}

int OutQuant_DefDouble(tDDictPrefix* pfx, const char* name, const char* unit, double* addr)
{
    return define(pfx, name, unit, DDT_Double, addr, DDT_Double);
}

// The variable is a double; only its stored form is reduced to a 4-byte float.
int OutQuant_DefDouble4(tDDictPrefix* pfx, const char* name, const char* unit, double* addr)
{
    return define(pfx, name, unit, DDT_Double, addr, DDT_Float);
}

int OutQuant_DefInt(tDDictPrefix* pfx, const char* name, const char* unit, int32_t* addr)
{
    return define(pfx, name, unit, DDT_Int, addr, DDT_Int);
}

int OutQuant_DefVecDouble4(tDDictPrefix* pfx, const char* name, const char* unit, double* addr)
{
    static const char* const sfx[3] = {".x", ".y", ".z"};
    return defVec(pfx, name, unit, addr, sfx);
}

int OutQuant_DefVecDouble4NoDot(tDDictPrefix* pfx, const char* name, const char* unit, double* addr)
{
    static const char* const sfx[3] = {"x", "y", "z"};
    return defVec(pfx, name, unit, addr, sfx);
}

// Unsupported types are skipped silently and a refused definition is not reported. Floating-point
// variables are stored as float, the accepted rest as 32-bit int.
void OutQuant_DDictDef(const char* name, const char* unit, int type, void* addr, int, int)
{
    if (type < 0 || type >= DDT_nTypes || type == DDT_Long || type == DDT_ULong)
        return;
    define(nullptr, name, unit, type, addr, type == DDT_Double || type == DDT_Float ? DDT_Float : DDT_Int);
}

int OutQuant_AddInfoLine(const char* fmt, ...)
{
    if (!oq.Active || !fmt)
        return -1;
    char line[LOG_LINE_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    // Text after the first line break is dropped, and a line longer than the buffer is cut.
    line[strcspn(line, "\r\n")] = '\0';   /* one line of the parameter file */
    oq.InfoLines.emplace_back(line);
    return 0;
}

// Without an open file this is a successful no-op, so callers can sample unconditionally.
int OutQuant_WriteSample(void)
{
    if (!oq.Active || !oq.Out)
        return 0;
    uint8_t* p = oq.Rec.data();
    for (const tOQColumn& c : oq.Cols) {
        double v = DDTypeInfo[c.SrcType].Read(c.Addr) * c.Factor;
        if (c.OutType == DDT_Double) {
            // memcpy, because the packed record does not align its fields: a double behind a
            // single float starts at offset 4.
            memcpy(p, &v, 8);
            p += 8;
        } else if (c.OutType == DDT_Float) {
            float f = (float)v;
            memcpy(p, &f, 4);
            p += 4;
        } else {
            // Rounds halves away from zero (2.5 to 3, -2.5 to -3) and limits the result before the
            // cast, since converting an out-of-range double to int32_t is undefined.
            double r = std::round(v);
            int32_t i = r >= INT32_MAX ? INT32_MAX : r <= INT32_MIN ? INT32_MIN : (int32_t)r;
            memcpy(p, &i, 4);
            p += 4;
        }
    }
    if (oq.Out->Fmt->Write(oq.Out.get(), 0, oq.Rec.data(), 1) != 0) {
        LogErrF(EC_Init, "Can't write file '%s': %s", oq.Out->Path.c_str(), strerror(errno));
        return -1;
    }
    return 0;
}

int OutQuant_Cleanup(void)
{
    if (!oq.Active)
        return 0;
    // The file is closed first because its ".info" still needs InfoLines and Layout, which are
    // cleared below.
    int rv = closeFile();
    for (const tOQColumn& c : oq.Cols)
        if (!c.Log.empty())
            LogWarnF(EC_Init, "Quantity '%s': Data was logged but never used", c.Name.c_str());
    oq.Cols.clear();
    oq.InfoLines.clear();
    oq.Layout.clear();
    oq.Rec.clear();
    oq.Active = false;
    return rv;
}

int OutQuant_EnableLog(const char* name)
{
    tOQColumn* c = oq.Active ? findColumn(name) : nullptr;
    if (!c) {
        LogErrF(EC_Init, "OutQuant_EnableLog(%s): No such quantity", name ? name : "");
        return -1;
    }
    c->LogOn = true;
    return 0;
}

// Needs no open file; it appends one value to each column enabled by OutQuant_EnableLog.
void OutQuant_LogValues(void)
{
    for (tOQColumn& c : oq.Cols)
        if (c.LogOn)
            c.Log.push_back(DDTypeInfo[c.SrcType].Read(c.Addr));
}

// Hands the logged values over as a copy that the caller releases with OutQuant_FreeLog. Logging
// stays enabled and continues with an empty log. If memory runs out, NULL is returned and the
// values are kept. An enabled column without values gives a log with n = 0, not NULL.
tOutQuantLog* OutQuant_TakeLog(const char* name)
{
    tOQColumn* c = findColumn(name);
    if (!c || !c->LogOn)
        return nullptr;
    auto* log = static_cast<tOutQuantLog*>(malloc(sizeof(tOutQuantLog)));
    if (!log)
        return nullptr;
    log->n = (int)c->Log.size();
    // At least one element is requested, because malloc(0) may return NULL, which would look like
    // a lack of memory.
    log->v = static_cast<double*>(malloc(sizeof(double) * (c->Log.empty() ? 1 : c->Log.size())));
    if (!log->v) {
        free(log);
        return nullptr;
    }
    if (!c->Log.empty())
        memcpy(log->v, c->Log.data(), sizeof(double) * c->Log.size());
    c->Log.clear();
    return log;
}

void OutQuant_FreeLog(tOutQuantLog* log)
{
    if (!log)
        return;
    free(log->v);
    free(log);
}
