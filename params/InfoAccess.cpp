/*
 * The access layer: typed getters with their "No entry" messages and the count of failed
 * required reads, reading and writing files with messages, and small setters.
 *
 * The count is one counter for the whole process, as callers compare it before and after a
 * block of reads on their own thread.
 */
#include "infoInt.h"
#include "params/InfoAccess.h"

#include "base/Log.h"
#include "base/Utils.h"
#include "platform/Platform.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <strings.h>

namespace {

std::atomic<int> errorCount{0};

/* The value of a string key, or NULL when the key is missing in the required getters' sense. */
const char* presentValue(tInfo* inf, const char* key)
{
    tInfoKey* k = inf && key ? infoLookup(inf, key) : nullptr;
    if (!k || k->Kind != INFO_KEY_STRING)
        return nullptr;
    const char* v = infoKeyValue(k);
    return infoMissingText(v) ? nullptr : v;
}

const char* required(tInfo* inf, const char* key)
{
    const char* v = presentValue(inf, key);
    if (!v) {
        LogErrF(EC_Init, "No entry '%s', file '%s'", key ? key : "", InfoGetFileName(inf));
        errorCount++;
    }
    return v;
}

int32_t toLong(const char* s)
{
    long v = strtol(s, nullptr, 0);
    /* As strtol with a 32-bit long would give it. */
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

/* The integer of a present value. A value that does not start with one ("nan", "inf", a word)
 * is refused with a counted error naming the key and value, as the number getters refuse
 * non-finite numbers: strtol would make it 0, a count or switch nobody gave. */
bool intValue(tInfo* inf, const char* key, const char* v, int32_t* out)
{
    char* end = nullptr;
    (void)strtol(v, &end, 0);
    if (end != v) {
        *out = toLong(v);
        return true;
    }
    LogErrF(EC_Init, "Not an integer '%.64s' in '%s', file '%s'", v, key, InfoGetFileName(inf));
    errorCount++;
    return false;
}

int toBool(const char* s)
{
    while (*s == ' ' || *s == '\t')
        s++;
    size_t n = strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t'))
        n--;
    if ((n == 1 && strncasecmp(s, "y", 1) == 0) || (n == 3 && strncasecmp(s, "yes", 3) == 0) ||
        (n == 2 && strncasecmp(s, "on", 2) == 0))
        return 1;
    return strtod(s, nullptr) != 0.0;
}

/* The lines of a key for iGetText: a text key's lines, or a string key's value as one line.
 * NULL when missing. */
const char** textOf(tInfo* inf, const char* key)
{
    tInfoKey* k = inf && key ? infoLookup(inf, key) : nullptr;
    if (!k)
        return nullptr;
    size_t n = k->Kind == INFO_KEY_TEXT ? k->lines().size() : 1;
    if (k->Kind == INFO_KEY_TEXT ? n == 0 : infoMissingText(infoKeyValue(k)))
        return nullptr;
    auto** a = (const char**)malloc((n + 1) * sizeof(char*));
    if (!a)
        return nullptr;
    if (k->Kind == INFO_KEY_TEXT)
        for (size_t i = 0; i < n; i++)
            a[i] = infoKeyLine(k, i);
    else
        a[0] = infoKeyValue(k);
    a[n] = nullptr;
    return a;
}

/* The number of a present value. NaN and infinities (also a value too large for a double) are
 * refused with a counted error naming the key and value: the models would divide by them and
 * run to the end on non-finite results. */
bool finiteValue(tInfo* inf, const char* key, const char* v, double* out)
{
    double d = atof(v);
    if (std::isfinite(d)) {
        *out = d;
        return true;
    }
    LogErrF(EC_Init, "Not a finite number '%.64s' in '%s', file '%s'", v, key, InfoGetFileName(inf));
    errorCount++;
    return false;
}

std::string platformKey(const char* key)
{
    std::string k(key);
    k += "." KS_PLATFORM;
    return k;
}

} // namespace

void infoCountErrors(int n)
{
    errorCount += n;
}

int iGetErrorCount(void)
{
    return errorCount.load();
}

/* ---------------- Values ---------------- */

const char* iGetString(tInfo* inf, const char* key)
{
    return required(inf, key);
}

const char* iGetStringDef(tInfo* inf, const char* key, const char* def)
{
    const char* v;
    return InfoGetString(&v, inf, key) == 0 ? v : def;
}

const char* iGetStringPlatform(tInfo* inf, const char* key)
{
    if (key && iKeyExists(inf, platformKey(key).c_str()))
        return iGetString(inf, platformKey(key).c_str());
    return iGetString(inf, key);
}

const char* iGetStringPlatformDef(tInfo* inf, const char* key, const char* def)
{
    if (key && iKeyExists(inf, platformKey(key).c_str()))
        return iGetStringDef(inf, platformKey(key).c_str(), def);
    return iGetStringDef(inf, key, def);
}

int iGetInt(tInfo* inf, const char* key)
{
    const char* v = required(inf, key);
    int32_t i = 0;
    return v && intValue(inf, key, v, &i) ? i : 0;
}

int iGetIntDef(tInfo* inf, const char* key, int def)
{
    const char* v = presentValue(inf, key);
    int32_t i = def;
    return v && intValue(inf, key, v, &i) ? i : def;
}

int32_t iGetLong(tInfo* inf, const char* key)
{
    return iGetInt(inf, key);
}

int32_t iGetLongDef(tInfo* inf, const char* key, int32_t def)
{
    return iGetIntDef(inf, key, def);
}

int iGetBool(tInfo* inf, const char* key)
{
    const char* v = required(inf, key);
    return v ? toBool(v) : 0;
}

int iGetBoolDef(tInfo* inf, const char* key, int def)
{
    const char* v = presentValue(inf, key);
    return v ? toBool(v) : def;
}

double iGetDouble(tInfo* inf, const char* key)
{
    const char* v = required(inf, key);
    double d = 0.0;
    return v && finiteValue(inf, key, v, &d) ? d : 0.0;
}

double iGetDoubleDef(tInfo* inf, const char* key, double def)
{
    const char* v = presentValue(inf, key);
    double d = def;
    return v && finiteValue(inf, key, v, &d) ? d : def;
}

const char** iGetText(tInfo* inf, const char* key)
{
    const char** a = textOf(inf, key);
    if (!a) {
        LogErrF(EC_Init, "No entry '%s', file '%s'", key ? key : "", InfoGetFileName(inf));
        errorCount++;
    }
    return a;
}

const char** iGetTextOpt(tInfo* inf, const char* key)
{
    return textOf(inf, key);
}

int iKeyExists(tInfo* inf, const char* key)
{
    return InfoGetKeyKind(inf, key) != INFO_KEY_NONE;
}

int iKeyHasValue(tInfo* inf, const char* key)
{
    tInfoKey* k = inf && key ? infoLookup(inf, key) : nullptr;
    if (!k)
        return 0;
    return k->Kind == INFO_KEY_TEXT ? !k->lines().empty() : *k->value() != '\0';
}

namespace {

struct tMissNames {
    std::string Base;
    std::set<std::pair<std::string, std::string>> Named;   /* file and key, for a list of objects */
    bool Once = false;
};

void nameMiss(void* c, const char* key, const char* file, const char* meant)
{
    auto* ctx = static_cast<tMissNames*>(c);
    const std::string& b = ctx->Base;
    /* an include's name as the including file formed it: "Data/TestRun/../Vehicle/x" */
    const std::string f = std::filesystem::path(file).lexically_normal().string();
    const char* rel = !b.empty() && f.compare(0, b.size(), b) == 0 ? f.c_str() + b.size() : f.c_str();
    if (ctx->Once && !ctx->Named.emplace(rel, key).second)
        return;
    LogWarnNoteF(EC_Init, "Key '%s' in '%s' is not used; did you mean '%s'?", key, rel, meant);
}

tMissNames missNames(const char* base)
{
    tMissNames ctx;
    ctx.Base = base && *base ? std::filesystem::path(base).lexically_normal().string() : std::string();   /* "demo/." */
    if (!ctx.Base.empty() && ctx.Base.back() != '/')
        ctx.Base += '/';
    return ctx;
}

} // namespace

int iWarnNearMisses(tInfo* inf, const char* base)
{
    tMissNames ctx = missNames(base);
    return InfoForEachNearMiss(inf, nameMiss, &ctx);
}

int iWarnNearMissesOf(tInfo* const* list, int n, const char* base)
{
    tMissNames ctx = missNames(base);
    ctx.Once = true;
    std::set<const tInfo*> seen;
    int count = 0;
    for (int i = 0; list && i < n; i++)
        if (list[i] && seen.insert(list[i]).second)
            count += InfoForEachNearMiss(list[i], nameMiss, &ctx);
    return count;
}

int iWarnKeyValueMisses(void)
{
    return InfoForEachKeyValueMiss(
        [](void*, const char* key, const char* meant) {
            LogWarnNoteF(EC_Init, "Key '%s' given by -kv is not used; did you mean '%s'?", key, meant);
        },
        nullptr);
}

/* ---------------- Files ---------------- */

int iReadFile(const tInfoMsgList** msgs, tInfo* inf, const char* path, const char* label)
{
    const char* lab = label ? label : "";
    const char* sep = *lab ? ": " : "";
    const tInfoMsgList* list = nullptr;
    int rv = InfoRead(&list, inf, path);
    if (msgs)
        *msgs = list;
    if (rv < 0) {
        LogErrF(EC_Init, "%s%sCan't read file '%s': %s", lab, sep, path ? path : "", Plat_OpenRegularWhy(-rv));
        return -1;
    }
    if (rv == 0)
        return 0;
    if (!msgs) {
        LogErrF(EC_Init, "%s%sSyntax errors in file '%s'", lab, sep, path);
        iPrintErrors(list);
    }
    return 1;
}

int iMergeFile(const tInfoMsgList** msgs, tInfo* inf, const char* path, const char* label)
{
    if (msgs)
        *msgs = nullptr;
    if (!inf)
        return -1;
    if (!path || !EnvUtils_IsFile(path))
        return 0;
    tInfo* tmp = InfoCreate();
    if (!tmp)
        return -1;
    for (auto& t : inf->Tags)
        tmp->Tags.push_back(t);
    const tInfoMsgList* tmpMsgs = nullptr;
    int rv = iReadFile(msgs ? &tmpMsgs : nullptr, tmp, path, label);
    if (rv >= 0) {
        for (tInfoKey& k : tmp->Keys) {
            if (k.Kind == INFO_KEY_STRING)
                infoSetValue(inf, k.name(), k.value());
            else if (k.Kind == INFO_KEY_TEXT)
                infoSetLines(inf, k.name(), std::vector<std::string_view>(k.lines().begin(), k.lines().end()));
        }
        for (auto& m : tmp->MsgRecs)
            inf->MsgRecs.push_back(m);
        infoPublishMsgs(inf);
        if (msgs)
            *msgs = &inf->Msgs;
    }
    InfoDestroy(tmp);
    return rv;
}

void iPrintErrors(const tInfoMsgList* msgs)
{
    if (!msgs)
        return;
    for (int i = 0; i < msgs->Count; i++) {
        const tInfoMsg& m = msgs->Msg[i];
        if (m.Line <= 0)
            Log("\t%s\n", m.Text);
        else
            Log("\tline %d: %s\n", m.Line, m.Text);
        if (m.Src)
            Log("\t  \"%s\"\n", m.Src);
    }
}

int iWriteFile(tInfo* inf, const char* path)
{
    if (InfoWrite(inf, path) == 0)
        return 0;
    LogErrF(EC_Init, "Can't write file '%s': %s", path ? path : "", strerror(errno));
    return -1;
}

/* ---------------- Setters ---------------- */

int iSetStringF(tInfo* inf, const char* key, const char* fmt, ...)
{
    if (!fmt)
        return -1;
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return InfoSetString(inf, key, buf);
}

int iSetStringIfAbsent(tInfo* inf, const char* key, const char* value)
{
    if (iKeyExists(inf, key))
        return 1;
    return InfoSetString(inf, key, value);
}

int iSetTextIfAbsent(tInfo* inf, const char* key, const char* const* lines)
{
    if (iKeyExists(inf, key))
        return 1;
    return InfoSetText(inf, key, lines);
}

int iRenameKey(tInfo* inf, const char* oldKey, const char* newKey)
{
    tInfoKey* k = inf && oldKey ? infoFind(inf, oldKey) : nullptr;
    if (!k || !newKey || !infoValidKeyName(newKey))
        return -1;
    if (strcmp(oldKey, newKey) == 0)
        return 0;
    if (tInfoKey* other = infoFind(inf, newKey))
        infoRemove(inf, other);
    const uint32_t num = inf->Index.erase(k);
    infoNameKey(k, newKey, true);
    inf->Index.insert(num);
    k->Dirty = true;
    if (!k->Listed) {
        k->Listed = true;
        k->Foreign = false;
        inf->Lines.push_back({nullptr, 0, num});
    }
    return 0;
}

tInfo* iListFindKey(tInfo* const* list, const char* key, tInfo* fallback)
{
    tInfo* last = nullptr;
    for (int i = 0; list && list[i]; i++) {
        if (iKeyHasValue(list[i], key))
            return list[i];
        last = list[i];
    }
    return fallback ? fallback : last;
}

const char* iListGetStringDef(tInfo* const* list, const char* key, const char* def)
{
    for (int i = 0; list && list[i]; i++) {
        const char* v;
        if (InfoGetString(&v, list[i], key) == 0)
            return v;
    }
    return def;
}
