/*
 * Data storage set-up: result paths with their specifiers, the "%t" result name, and the
 * storage keys of a test run (STORAGE.md lists them).
 */
#include "quantities/DStoreInt.h"

#include "core/Core.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

std::mutex pathLock;
std::string currentPath;   /* DStoreSetup_GetCurrentPath */

/* '*' any run of characters, '?' one character. */
bool globMatch(const char* pat, const char* s)
{
    const char *star = nullptr, *resume = nullptr;
    while (*s) {
        if (*pat == '*') {
            star = pat++;
            resume = s;
        } else if (*pat == '?' || *pat == *s) {
            pat++;
            s++;
        } else if (star) {
            pat = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (*pat == '*')
        pat++;
    return *pat == '\0';
}

bool storable(const tDDictEntry* e)
{
    return e && !e->Placeholder && !(e->Flags & DDICT_FLAG_NOSTORE) && e->Type != DDT_Long && e->Type != DDT_ULong;
}

/* The test run's key when it has it, else the simulation parameters'. */
tInfo* keyOwner(tInfo* testRun, tInfo* simParam, const char* key)
{
    if (testRun && iKeyExists(testRun, key))
        return testRun;
    if (simParam && iKeyExists(simParam, key))
        return simParam;
    return nullptr;
}

/* Adds a name or the quantities a pattern matches; false when it gives nothing. */
bool addPattern(tDStoreFile* f, int ch, const char* word)
{
    if (!strpbrk(word, "*?"))
        return DStoreChannelAddQuant(f, ch, word) == 0;
    int n = 0, count = DDict_Count();
    for (int i = 0; i < count; i++) {
        tDDictEntry* e = DDict_GetSorted(i);
        if (storable(e) && globMatch(word, e->Name) && DStoreChannelAddQuant(f, ch, e->Name) == 0)
            n++;
    }
    return n > 0;
}

/* A key's value as written (the test run's, else the simulation parameters'); NULL without it. */
const char* keyValue(tInfo* testRun, tInfo* simParam, const char* key)
{
    tInfo* inf = keyOwner(testRun, simParam, key);
    const char* v = inf ? iGetStringDef(inf, key, nullptr) : nullptr;
    return v && !Str_IsBlankOrComment(v) ? v : nullptr;
}

/* The whole text is one number. */
bool parseNumber(const char* s, double* v)
{
    char* end = nullptr;
    errno = 0;
    *v = strtod(s, &end);
    if (end == s || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t')
        end++;
    return *end == '\0';
}

/* DStore.Rate: samples per second; 0 means every cycle (the default). */
double readRate(tInfo* testRun, tInfo* simParam)
{
    const char* v = keyValue(testRun, simParam, "DStore.Rate");
    double rate;
    if (!v)
        return 0;
    if (!parseNumber(v, &rate) || !(rate > 0) || !std::isfinite(rate)) {
        LogWarnF(EC_General, "DStore.Rate: '%s' is not a positive number, every cycle is stored", v);
        return 0;
    }
    return rate;
}

/* DStore.Compress: 0 none, 1 deflate, 3 deflate with transposition. */
int readCompress(tInfo* testRun, tInfo* simParam)
{
    const char* v = keyValue(testRun, simParam, "DStore.Compress");
    double c;
    if (!v)
        return 0;
    if (!parseNumber(v, &c) || (c != 0 && c != 1 && c != 3)) {
        LogWarnF(EC_General, "DStore.Compress: '%s' is not 0, 1 or 3, nothing is compressed", v);
        return 0;
    }
    return (int)c;
}

} // namespace

const char* DStoreSetup_GetCurrentPath(void)
{
    std::lock_guard<std::mutex> lk(pathLock);
    return currentPath.c_str();
}

void DStoreSetup_SetResultName(const char* name)
{
    std::string s;
    for (const char* p = name ? name : ""; *p; p++) {
        if (*p == ':')
            continue;
        s += *p == '/' || *p == '\\' ? '_' : *p;
    }
    snprintf(SimCore.TestRun.ResultName, sizeof SimCore.TestRun.ResultName, "%s", s.c_str());
}

char* DStoreSetup_ExpandPath(const char* spec, const char* ext, char* buf, int size)
{
    if (!spec || !buf || size <= 0)
        return nullptr;
    time_t t = SimCore.TestRun.WCStart > 0 ? (time_t)SimCore.TestRun.WCStart : time(nullptr);
    char date[32], clock[32];
    SysStrFTime(date, sizeof date, "%Y%m%d", &t);
    SysStrFTime(clock, sizeof clock, "%H%M%S", &t);

    std::string out;
    size_t mark = std::string::npos;   /* where "%?" stood */
    for (const char* p = spec; *p; p++) {
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        switch (*++p) {
        case 'o': out += SimCore.Dir.Output; break;
        case 'r': out += SimCore.HostName; break;
        case 'D': out += date; break;
        case 'T': out += clock; break;
        case 't': out += SimCore.TestRun.ResultName[0] ? SimCore.TestRun.ResultName : "Result"; break;
        case 'f': out += EnvUtils_BaseName(SimCore.TestRun.FName); break;
        case '?': mark = out.size(); break;
        case '%': out += '%'; break;
        default:
            out += '%';
            out += *p;
            break;
        }
    }
    std::string base;
    if (!EnvUtils_IsAbsPath(out.c_str()) && SimCore.Dir.Output[0])
        base = std::string(SimCore.Dir.Output) + "/";
    std::string full = base + out;
    if (mark != std::string::npos) {
        mark += base.size();
        std::string e = ext ? ext : "";
        for (int k = 0; k < 100000; k++) {
            std::string cand = full;
            if (k)
                cand.insert(mark, '_' + std::to_string(k));
            if (EnvUtils_IsFile((cand + e + ".info").c_str()))
                continue;
            /* the name is claimed by creating the file: test runs started side by side in one
             * project would otherwise all take the first free one (a folder not made yet claims
             * nothing; the file is made there later) */
            if ((int)cand.size() >= size)
                break;
            const int rv = Plat_CreateNew((cand + e).c_str());
            if (rv == 0 || (rv != EEXIST && !EnvUtils_IsFile((cand + e).c_str()))) {
                out = cand.substr(base.size());
                full = cand;
                break;
            }
        }
    }
    if ((int)full.size() >= size)
        return nullptr;
    memcpy(buf, full.c_str(), full.size() + 1);
    std::lock_guard<std::mutex> lk(pathLock);
    currentPath = out;
    return buf;
}

int DStoreSetup_FromParams(tDStoreFile* f, tInfo* testRun, tInfo* simParam)
{
    if (!DStoreGetInfo(f))
        return -1;
    if (tInfo* inf = keyOwner(testRun, simParam, "DStore.Format")) {
        const char* fmt = iGetStringDef(inf, "DStore.Format", "");
        if (*fmt && DStoreSetFormat(f, fmt) != 0) {
            LogErrF(EC_Init, "DStore.Format: unknown result format '%s' (erg, fortran, ascii or mdf)", fmt);
            return -1;
        }
    }
    if (simParam)
        f->DefaultSpec = iGetStringDef(simParam, "DStore.OutPath", "");

    tInfo* qinf = keyOwner(testRun, simParam, "DStore.Quantities");
    const char** lines = qinf ? iGetTextOpt(qinf, "DStore.Quantities") : nullptr;
    if (!lines)
        return 0;
    double rate = readRate(testRun, simParam);
    if (rate <= 0)
        rate = 1.0 / (SimCore.DeltaT > 0 ? SimCore.DeltaT : 0.001);
    int compress = readCompress(testRun, simParam);

    int ch = DStoreAddChannel(f, rate, compress & (MDF_ZIP | MDF_TRANSPOSE));
    if (ch < 0) {
        free(lines);
        LogErrF(EC_Init, "DataStorage: no more channels");
        return -1;
    }
    DStoreChannelAddQuant(f, ch, "Time");   /* the master of every result file */
    /* every name that gives nothing in one warning, so a long list neither hides names behind
     * the warning limit nor turns into "Too many warnings" */
    std::string missing;
    int nMissing = 0, nMore = 0;
    for (int i = 0; lines[i]; i++) {
        if (Str_IsBlankOrComment(lines[i]))
            continue;
        const char *p = lines[i], *b, *e;
        while ((p = Str_NextWord(p, &b, &e)) != nullptr) {
            std::string word(b, e);
            p = e;
            if (word[0] == '#')
                break;
            if (addPattern(f, ch, word.c_str()))
                continue;
            nMissing++;
            if (missing.size() < 1500)   /* the line stays within the log's line size */
                missing += (missing.empty() ? "'" : ", '") + word + "'";
            else
                nMore++;
        }
    }
    if (nMore)
        missing += ", and " + std::to_string(nMore) + " more";
    if (nMissing)
        LogWarnF(EC_General, "DataStorage: %s %s can't be stored (unknown, not storable or matching nothing)",
                 nMissing == 1 ? "quantity" : "quantities", missing.c_str());
    free(lines);
    return DStoreSelectionComplete(f);
}
