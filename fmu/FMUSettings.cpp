/*
 * Module-wide settings of the FMU import (read from the simulation parameters at each test-run
 * start but the internal first one), the loggers handed to the FMUs with their per-FMU start
 * time and category filter, the expansion of "#r12#" variable references in FMU messages, and
 * the parameter mappings of an instance.
 *
 * Threads: FMU_ReadSettings runs in the test-run start thread; the loggers run wherever an FMU
 * calls them (start thread during New, main thread during Calc), one call at a time.
 */
#include "fmu/fmuInt.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/InfoAccess.h"
#include "params/StrVec.h"

int _FMUDebug = 0;
int FMU_UseDVA = 1;
double FMU_LoggingStart = 0;
// Owned here and replaced at each FMU_ReadSettings. fmu_log_message uses it only when the message
// has no FMU entry of its own.
tTxtObj* FMU_LoggingCategs = nullptr;
int FMU_SuppressedLogCount = 0;
FILE* FMU_LogFp = nullptr;
tFMU_LogFilterHook FMU_LoggingFilterHook = nullptr;

namespace {

// A private copy made with StrVec_Dup. The pointer given out by fmu_location_formats is valid only
// until the next read, init or clean-up of the settings.
char** locationFormats = nullptr;

void closeLog()
{
    if (FMU_LogFp)
        fclose(FMU_LogFp);
    FMU_LogFp = nullptr;
}

}  // namespace

// Merges base and the NULL-terminated extra list into a new object that the caller must delete;
// either may be NULL. Example: base {"b", "a"} with extra {"#x", "b", ""} gives {"a", "b"}.
tTxtObj* fmu_make_categs(const tTxtObj* base, const char* const* extra)
{
    std::vector<std::string> lines;
    if (base)
        for (int i = 0; i < base->Count; i++)
            lines.emplace_back(base->Lines[i]);
    for (const char* const* l = extra; l && *l; l++)
        lines.emplace_back(*l);
    // Empty lines and lines starting with '#' are dropped, so they can't act as category names.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& s) { return s.empty() || s[0] == '#'; }),
                lines.end());
    // The sort is needed by std::unique, which removes only neighbouring duplicates.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    tTxtObj* t = TxtObj_New(lines.empty() ? 1 : (int)lines.size());
    for (const std::string& s : lines)
        TxtObj_Insert(t, -1, s.c_str());
    return t;
}

const char* const* fmu_location_formats(void)
{
    return locationFormats;
}

void FMU_ReadSettings(void)
{
    tInfo* sp = SimCore.SimParam;
    if (!sp)
        return;   /* no simulation parameters yet: the initial values stay */
    _FMUDebug = iGetBoolDef(sp, "FMU.Debug", 0);
    FMU_UseDVA = iGetBoolDef(sp, "FMU.UseDVA", 1);
    FMU_LoggingStart = iGetDoubleDef(sp, "FMU.Logging.Start", 0);
    if (_FMUDebug)
        Log("FMU: Global: FMU Logging will start at Time = %g\n", FMU_LoggingStart);

    // fmu_make_categs copies the strings, so the array can be freed right after it. The old list
    // is deleted first, as this function replaces it at each test run.
    const char** ex = iGetTextOpt(sp, "FMU.Logging.ExcludeCategs");
    TxtObj_Delete(FMU_LoggingCategs);
    FMU_LoggingCategs = fmu_make_categs(nullptr, ex);
    free(ex);
    if (_FMUDebug)
        for (int i = 0; i < FMU_LoggingCategs->Count; i++)
            Log("FMU: Global: Exclude log category '%s'\n", FMU_LoggingCategs->Lines[i]);

    if (iGetBoolDef(sp, "FMU.Logging.ToFile", 0)) {
        const std::string path = EnvUtils_PathJoin(2, SimCore.Dir.Project, "FMU.log");
        // The file is opened with "w" only while none is open, so later test runs continue the
        // same file and are set apart by the banner. Switching the option off closes it; switching
        // it on again starts an empty file.
        if (!FMU_LogFp) {
            FMU_LogFp = fopen(path.c_str(), "w");
            if (!FMU_LogFp)
                LogWarnF(EC_Init, "FMU: Unable to create logfile '%s': %s\n", path.c_str(), strerror(errno));
        }
        if (FMU_LogFp) {
            LogWarnF(EC_Init, "FMU: Sending all FMU log output to file '%s'\n", path.c_str());
            fputs("\n==================== NEW TESTRUN ====================\n\n", FMU_LogFp);
            if (FMU_LoggingStart != 0)
                fprintf(FMU_LogFp, "Global: FMU Logging will start at Time = %g\n\n", FMU_LoggingStart);
            fflush(FMU_LogFp);
        }
    } else {
        closeLog();
    }

    // The old copy goes even when the parameter is no longer given, which leaves NULL for "no
    // formats".
    StrVec_Free(locationFormats);
    locationFormats = nullptr;
    if (const char** lf = iGetTextOpt(sp, "FMU.LocationFormat")) {
        locationFormats = StrVec_Dup(lf);
        free(lf);
    }
}

// Replaces "#r12#" by the name of the Real variable with reference 12 and "##" by "#"; anything
// that is no known reference is copied unchanged. out must hold 2048 bytes: at most 2047
// characters and the terminator are written, and the rest is cut off.
void FMU_ExpandLogRefs(char* out, const tFMU_Descr* e, const char* text)
{
    enum { OUT_MAX = 2047 };
    size_t o = 0;
    auto put = [&](char c) {
        if (o < OUT_MAX)
            out[o++] = c;
    };
    auto puts = [&](const char* s, size_t n) {
        for (size_t i = 0; i < n; i++)
            put(s[i]);
    };
    const char* p = text ? text : "";
    while (*p) {
        if (*p != '#') {
            put(*p++);
            continue;
        }
        // Without a closing '#' no reference can follow, so the remaining text is copied as it is
        // and the loop ends.
        const char* close = std::strchr(p + 1, '#');
        if (!close) {
            puts(p, std::strlen(p));
            break;
        }
        if (close == p + 1) {   /* "##" */
            put('#');
            p += 2;
            continue;
        }
        const size_t len = (size_t)(close - p) + 1;
        // "#r#" has no room for a number between type letter and closing mark, so it stays as
        // text.
        if (close == p + 2) {
            puts(p, len);
            p = close + 1;
            continue;
        }
        int type = 0;
        switch (p[1]) {
        case 'r': type = FMUT_Real; break;
        case 'i': type = FMUT_Integer; break;
        case 'b': type = FMUT_Boolean; break;
        case 's': type = FMUT_String; break;
        default: break;
        }
        // An unknown type letter leaves type 0 and skips the number scan, so "#x12#" is copied
        // unchanged.
        bool digits = type != 0;
        uint64_t vr = 0;
        // The test before each multiplication keeps vr from overflowing 64 bits. 4294967296 passes
        // the loop, since the limit is exceeded only by its last digit; the test after the loop
        // rejects it.
        for (const char* d = p + 2; digits && d < close; d++) {
            if (*d < '0' || *d > '9' || vr > 0xffffffffULL)
                digits = false;
            else
                vr = vr * 10 + (uint64_t)(*d - '0');
        }
        const tFMU_ScalarVar* v = digits && vr <= 0xffffffffULL ? FMU_FindVarByRef(e, type, (uint32_t)vr) : nullptr;
        if (v)
            puts(v->Name, std::strlen(v->Name));
        else
            puts(p, len);
        // Continues behind the closing '#', which therefore never opens another reference. In
        // "#b#r1#" the part "#b#" is copied, and the last '#' then finds no partner.
        p = close + 1;
    }
    out[o] = '\0';
}

// e selects the settings (start time, counter, excluded categories), with the global ones used
// when it is NULL; refs is the FMU whose variables the text refers to. ap is consumed here, and
// the caller ends it.
void fmu_log_message(tFMU_Descr* e, const tFMU_Descr* refs, const char* instName, int status, const char* category,
                     const char* fmt, va_list ap)
{
    if (!instName)
        instName = "";
    if (!category)
        category = "";
    double start = e ? e->LoggingStart : FMU_LoggingStart;
    // A reference, so counting and resetting below change the counter of the FMU or the global one
    // directly.
    int& suppressed = e ? e->SuppressedCount : FMU_SuppressedLogCount;
    const tTxtObj* categs = e ? e->ExclCategs : FMU_LoggingCategs;
    // This test comes before the one on the start time, so messages of excluded categories are not
    // counted as suppressed.
    if (categs) {
        for (int i = 0; i < categs->Count; i++)
            if (std::strcmp(categs->Lines[i], category) == 0)
                return;
    }
    if (start > SimCore.Time) {
        suppressed++;
        return;
    }
    // The first message after the start time reports how many were held back, then resets the
    // counter. Example: start 5 and three messages before it give one notice with 3 ahead of the
    // next message.
    if (suppressed != 0) {
        if (FMU_LogFp)
            fprintf(FMU_LogFp, "FMU '%s': %i suppressed log messages,\nbecause logging started at Time = %g\n",
                    instName, suppressed, start);
        else
            Log("FMU '%s': %i suppressed log messages,\nbecause logging started at Time = %g\n", instName,
                suppressed, start);
        suppressed = 0;
    }
    char raw[2048], text[2048];
    // The FMU's format is expanded first and the references after it, so references that come in
    // through arguments are replaced too. Text beyond 2047 characters is cut off.
    vsnprintf(raw, sizeof raw, fmt ? fmt : "", ap);
    FMU_ExpandLogRefs(text, refs, raw);
    // The hook sees the expanded text; a return of 0 drops the message from both file and log.
    if (FMU_LoggingFilterHook && FMU_LoggingFilterHook(instName, category, text) == 0)
        return;
    if (FMU_LogFp) {
        if (status == 1 || status == 3 || status == 4)
            fprintf(FMU_LogFp, "FMU '%s': %s: %s", instName, category, text);
        else
            fprintf(FMU_LogFp, "FMU '%s': %s: %s\n", instName, category, text);
        fflush(FMU_LogFp);
        return;
    }
    // Messages sent during the start phase are reported as initialization errors or warnings,
    // those at other times as simulation ones.
    const int ec = SimCore.State >= SCState_Start && SimCore.State <= SCState_StartLastCycle ? EC_Init : EC_Sim;
    if (status == 1)
        LogWarnF(ec, "FMU '%s': %s: %s", instName, category, text);
    else if (status == 3 || status == 4)
        LogErrF(ec, "FMU '%s': %s: %s", instName, category, text);
    else
        Log("FMU '%s': %s: %s\n", instName, category, text);
}

void FMU2_Logger(fmi2ComponentEnvironment env, fmi2String instName, fmi2Status status, fmi2String category,
                 fmi2String message, ...)
{
    va_list ap;
    va_start(ap, message);
    /* The environment is NULL: the settings are the global ones. The references of the message
     * still name the variables of the instance that sent it, found by its name. */
    fmu_log_message(fmuinst_entry_of(env), fmuinst_entry_named(instName), instName, (int)status, category, message,
                    ap);
    va_end(ap);
}

// The component itself leads to the entry here, so the settings and the variable names come from
// the same FMU.
void FMU1_Logger(fmiComponent c, fmiString instName, fmiStatus status, fmiString category, fmiString message, ...)
{
    va_list ap;
    va_start(ap, message);
    tFMU_Descr* e = fmuinst_entry_of(c);
    fmu_log_message(e, e, instName, (int)status, category, message, ap);
    va_end(ap);
}

// Gives zeroed memory; the block must go back through fmu_free.
void* fmu_calloc(size_t n, size_t size)
{
    return calloc(n, size);
}

void fmu_free(void* p)
{
    free(p);
}

// Reads lines of the form "Param Key" into an array sorted by Param, which the caller releases
// with FMU_FreeParamMappings. Without usable lines or memory it returns NULL with a count of 0.
tFMU_ParamMap* FMU_ReadParamMappings(tInfo* pluginfo, int* count)
{
    *count = 0;
    const char** lines = iGetTextOpt(pluginfo, "FMU.ParameterMappings");
    if (!lines)
        return nullptr;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const char** l = lines; *l; l++) {
        const char* line = *l;
        // The first blank splits the line; a line with only a tab between the words is reported
        // and skipped. Words after the second one are ignored: "a b c" maps a to b.
        const char* blank = std::strchr(line, ' ');
        if (!blank) {
            LogWarnF(EC_Init, "FMU ParameterMappings: Invalid line: %s", line);
            continue;
        }
        auto firstWord = [](const char* b, const char* e) {
            while (b < e && (*b == ' ' || *b == '\t'))
                b++;
            const char* w = b;
            while (w < e && *w != ' ' && *w != '\t')
                w++;
            return std::string(b, w);
        };
        const char* end = line + std::strlen(line);
        pairs.emplace_back(firstWord(line, blank), firstWord(blank + 1, end));
    }
    free(lines);
    // FMU_MapParam searches by halves with strcmp, so the array must be in exactly this order.
    // List each parameter once: which of two equal entries the search meets is not fixed.
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a.first.c_str(), b.first.c_str()) < 0; });
    if (pairs.empty())
        return nullptr;
    auto* maps = static_cast<tFMU_ParamMap*>(calloc(pairs.size(), sizeof(tFMU_ParamMap)));
    if (!maps)
        return nullptr;
    for (size_t i = 0; i < pairs.size(); i++) {
        maps[i].Param = strdup(pairs[i].first.c_str());
        maps[i].Key = strdup(pairs[i].second.c_str());
    }
    *count = (int)pairs.size();
    return maps;
}

// Binary search; the result points into maps and is NULL without a match. With entries a, c, e and
// param d: mid 1 (c) is smaller, so lo = 2; mid 2 (e) is greater, so hi = 1 and the loop ends. A
// count of 0 never touches maps.
const char* FMU_MapParam(const tFMU_ParamMap* maps, int count, const char* param)
{
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = std::strcmp(maps[mid].Param, param);
        if (c == 0)
            return maps[mid].Key;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

void FMU_FreeParamMappings(tFMU_ParamMap* maps, int count)
{
    for (int i = 0; i < count; i++) {
        free(maps[i].Param);
        free(maps[i].Key);
    }
    free(maps);
}

// Leaves an empty category list instead of NULL, which stays in force until FMU_ReadSettings finds
// simulation parameters.
void fmu_settings_init(void)
{
    FMU_LogFp = nullptr;   /* set to none without closing: the clean-up closes it */
    FMU_LoggingStart = 0;
    FMU_SuppressedLogCount = 0;
    TxtObj_Delete(FMU_LoggingCategs);
    FMU_LoggingCategs = TxtObj_New(1);
    FMU_LoggingFilterHook = nullptr;
    StrVec_Free(locationFormats);
    locationFormats = nullptr;
}

// Every pointer is reset after its release, so a message that arrives later finds no category list
// and no file and goes to the normal log.
void fmu_settings_cleanup(void)
{
    TxtObj_Delete(FMU_LoggingCategs);
    FMU_LoggingCategs = nullptr;
    closeLog();
    StrVec_Free(locationFormats);
    locationFormats = nullptr;
}
