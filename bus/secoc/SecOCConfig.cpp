/*
 * SecOC configuration of one rest-bus simulation: secret keys, the DataId table, the CSMs to
 * use, structured freshness values or an outside FVM, read from the keys below "RBS.<n>." of
 * the rest-bus parameter file; and its release.
 *
 * Secrets: no message carries a key byte or the text of a key line, and every key buffer is
 * wiped before it is freed. Values are split on private copies; the parameter object is only
 * read.
 */
#include "bus/secoc/SecOC.h"
#include "bus/secoc/secocInt.h"

#include "bus/rbs/RBS.h"
#include "base/Log.h"
#include "params/Params.h"

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace secoc {

std::vector<std::string> tokens(std::string_view s, std::string_view seps)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && seps.find(s[i]) != std::string_view::npos)
            i++;
        const size_t b = i;
        while (i < s.size() && seps.find(s[i]) == std::string_view::npos)
            i++;
        if (i > b)
            out.emplace_back(s.substr(b, i - b));
    }
    return out;
}

bool toLong(const std::string& t, int base, long long* out)
{
    if (t.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = strtoll(t.c_str(), &end, base);
    if (errno != 0 || end == t.c_str() || *end != '\0')
        return false;
    *out = v;
    return true;
}

bool toULong(const std::string& t, int base, unsigned long long* out)
{
    if (t.empty() || t[0] == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = strtoull(t.c_str(), &end, base);
    if (errno != 0 || end == t.c_str() || *end != '\0')
        return false;
    *out = v;
    return true;
}

void wipeFree(unsigned char* p, int len)
{
    if (p != nullptr && len > 0)
        explicit_bzero(p, static_cast<size_t>(len));
    free(p);
}

} // namespace secoc

using secoc::tokens;

namespace {

constexpr const char* kFunc = "iRead_SecOCParameters";
constexpr const char* kCmacName = "KS_CMAC_AES128";

/* Configurations holding a use of the built-in CSM. Its Cleanup frees the registration, so it
 * runs only when the last of them goes: simulations side by side would otherwise keep
 * pointers to a freed registration. */
int builtinUsers = 0;

const char* fileOf(const tInfo* inf)
{
    return InfoGetFileName(inf);
}

template <typename T>
bool append(T**& arr, int& n, T* item)
{
    void* p = realloc(arr, sizeof(T*) * static_cast<size_t>(n + 1));
    if (p == nullptr)
        return false;
    arr = static_cast<T**>(p);
    arr[n++] = item;
    return true;
}

/* The lines of a text key (a string key is one line); empty when missing. */
std::vector<std::string> textLines(tInfo* inf, const std::string& key)
{
    std::vector<std::string> out;
    const char** lines = iGetTextOpt(inf, key.c_str());
    if (lines != nullptr)
        for (int i = 0; lines[i] != nullptr; i++)
            out.emplace_back(lines[i]);
    free(lines);
    return out;
}

bool isComment(const std::string& l)
{
    return !l.empty() && l[0] == '#';
}

/* Hexadecimal bytes without prefix; the low 8 bits of each. true, or false after the message
 * naming the key and the word's place: an unchecked reading made a key of zeros from any word. */
bool hexBytes(const std::vector<std::string>& t, size_t from, unsigned char* dst, const std::string& key)
{
    for (size_t i = from; i < t.size(); i++) {
        const std::string& w = t[i];
        bool ok = !w.empty() && w.size() <= 16;
        for (char ch : w)
            ok = ok && isxdigit(static_cast<unsigned char>(ch));
        if (!ok) {
            /* the position, never the word: it may be part of a secret */
            LogErrF(EC_Init, "%s(): word %d of a line of key %s is no hexadecimal number", kFunc, (int)(i + 1),
                    key.c_str());
            return false;
        }
        dst[i - from] = static_cast<unsigned char>(strtoul(w.c_str(), nullptr, 16));
    }
    return true;
}

void keyTooLong()
{
    LogErrF(EC_Init, "Error reading Secret Key(s). Only a key size of up to %d bytes is supported", SECOC_MAX_KEY);
}

tSecOCDataId* findDataId(tSecOC* s, uint32_t id)
{
    for (int i = 0; i < s->nDataIds; i++)
        if (s->dataIds[i]->dataId == id)
            return s->dataIds[i];
    return nullptr;
}

int readSecretKeys(tSecOC* s, tInfo* inf, const std::string& key)
{
    const std::vector<std::string> lines = textLines(inf, key);
    if (lines.empty()) {
        LogErrF(EC_Init, "%s(): Error reading key %s of quorvant %s.", kFunc, key.c_str(), fileOf(inf));
        return -1;
    }
    for (const std::string& line : lines) {
        if (isComment(line))
            continue;
        std::vector<std::string> t = tokens(line);
        // A line without tokens names no key at all.
        if (t.empty())
            continue;
        if (t.size() > SECOC_MAX_KEY + 1) {
            keyTooLong();
            return -1;
        }
        const size_t n = t.size();
        const bool labelled = t[0].back() == ':';
        if (n == 16 && !labelled) {
            auto* b = static_cast<unsigned char*>(malloc(16));
            if (b == nullptr) {
                LogErrF(EC_Init, "%s(): Failed to realloc secret keys (key %s of quorvant %s).", kFunc, key.c_str(),
                        fileOf(inf));
                return -1;
            }
            if (!hexBytes(t, 0, b, key)) {
                secoc::wipeFree(b, 16);
                return -1;
            }
            secoc::wipeFree(s->defKey, s->defKeyLen);
            s->defKey = b;
            s->defKeyLen = 16;
            continue;
        }
        auto* k = static_cast<tSecOCKey*>(calloc(1, sizeof(tSecOCKey)));
        // A labelled line without bytes gives a 0-byte key, which no CSM accepts.
        k->length = static_cast<int>(n - 1);
        k->bytes = static_cast<unsigned char*>(calloc(n > 1 ? n - 1 : 1, 1));
        if (k->bytes == nullptr || !append(s->keys, s->nKeys, k)) {
            if (k)
                free(k->bytes);
            free(k);
            LogErrF(EC_Init, "%s(): Failed to realloc secret keys (key %s of quorvant %s).", kFunc, key.c_str(),
                    fileOf(inf));
            return -1;
        }
        if (labelled) {
            t[0].pop_back();
            k->id = static_cast<int>(strtol(t[0].c_str(), nullptr, 0));
            if (!hexBytes(t, 1, k->bytes, key))
                return -1;
        } else if (n == 17) {
            t.pop_back();
            if (!hexBytes(t, 0, k->bytes, key))
                return -1;
            for (const std::string& d : tokens(tokens(line).back(), ",")) {
                unsigned long long v;
                if (!secoc::toULong(d, 0, &v) || v > UINT32_MAX) {
                    LogErrF(EC_Init, "%s(): Conversion of '%s' to unsigned integer failed (key %s of quorvant %s).",
                            kFunc, d.c_str(), key.c_str(), fileOf(inf));
                    return -1;
                }
                if (findDataId(s, static_cast<uint32_t>(v)) != nullptr) {
                    LogErrF(EC_Init, "%s(): DataId %u already exists in table (key %s of quorvant %s).", kFunc,
                            static_cast<unsigned>(v), key.c_str(), fileOf(inf));
                    return -1;
                }
                auto* e = static_cast<tSecOCDataId*>(calloc(1, sizeof(tSecOCDataId)));
                if (e == nullptr || !append(s->dataIds, s->nDataIds, e)) {
                    free(e);
                    LogErrF(EC_Init, "%s(): Failed to realloc DataIDs (key %s of quorvant %s).", kFunc, key.c_str(),
                            fileOf(inf));
                    return -1;
                }
                e->dataId = static_cast<uint32_t>(v);
                e->key = k;
            }
        }
    }
    return 0;
}

bool csmComplete(const tSecOCCSM* r, const char* name)
{
    const char* missing = !r->Generate ? "to generate the MAC"
                        : !r->Verify   ? "to verify the MAC"
                        : !r->NewData  ? "to generate a new CSMData struct"
                        : !r->Cleanup  ? "for cleanup"
                                       : nullptr;
    if (missing)
        LogWarnF(EC_General, "SecOC: CSM '%s' has no registered function %s", name, missing);
    return missing == nullptr;
}

bool hasUse(const tSecOC* s, const char* name)
{
    for (unsigned i = 0; i < s->nCSMs; i++)
        if (s->csms[i]->reg && s->csms[i]->reg->name && strcmp(s->csms[i]->reg->name, name) == 0)
            return true;
    return false;
}

int addUse(tSecOC* s, tInfo* inf, const std::string& pfx, tSecOCCSM* reg, bool callNewData)
{
    auto* u = static_cast<tSecOCCSMUse*>(calloc(1, sizeof(tSecOCCSMUse)));
    if (u == nullptr)
        return -1;
    const std::string base = pfx + "SecOC.CSM." + reg->name;
    u->reg = reg;
    u->slot = SecOC_CSM_Slot(reg);
    int n = static_cast<int>(s->nCSMs);
    if (!append(s->csms, n, u)) {
        free(u);
        return -1;
    }
    s->nCSMs = static_cast<unsigned>(n);
    if (reg->Cleanup == SecOC_CMAC_Cleanup)
        builtinUsers++;
    if (callNewData)
        u->csmData = reg->NewData(inf, base.c_str());
    return SecOC_ReadDefKey(inf, base.c_str(), &u->defKey, &u->defKeyLen) < 0 ? -1 : 0;
}

int readCSMs(tSecOC* s, tInfo* inf, const std::string& pfx)
{
    for (const std::string& line : textLines(inf, pfx + "SecOC.CSM")) {
        if (isComment(line))
            continue;
        const std::vector<std::string> t = tokens(line);
        if (t.empty())
            continue;
        const char* name = t[0].c_str();
        if (hasUse(s, name))
            continue;
        tSecOCCSM* reg = SecOC_CSM_Find(name);
        if (reg == nullptr) {
            LogWarnF(EC_General, "SecOC: CSM '%s' not registered", name);
            return -1;
        }
        if (!csmComplete(reg, name) || addUse(s, inf, pfx, reg, true) != 0)
            return -1;
    }
    if (!hasUse(s, kCmacName)) {
        tSecOCCSM* reg = SecOC_CSM_Find(kCmacName);
        if (reg == nullptr || addUse(s, inf, pfx, reg, false) != 0)
            return -1;
    }
    return 0;
}

void setPart(tSecOCFVPart& p, int pos, int len)
{
    p.pos = pos;
    p.len = len;
    p.max = (uint64_t{1} << len) - 1;
}

tSecOCSync* findSync(tSecOC* s, int dataId)
{
    for (int i = 0; i < s->nSyncs; i++)
        if (s->syncs[i]->dataId == dataId)
            return s->syncs[i];
    return nullptr;
}

int readFVStructs(tSecOC* s, tInfo* inf, const std::string& key)
{
    for (const std::string& line : textLines(inf, key)) {
        if (isComment(line))
            continue;
        const std::vector<std::string> t = tokens(line);
        long long v[7];
        bool ok = t.size() >= 7;
        for (int i = 0; ok && i < 7; i++)
            ok = secoc::toLong(t[i], 0, &v[i]) && v[i] >= INT32_MIN && v[i] <= INT32_MAX;
        // The part lengths make 64-bit masks, and together they fit one 64-bit value.
        for (int i = 2; ok && i < 6; i++)
            ok = v[i] >= 0 && v[i] <= 63;
        ok = ok && v[2] + v[3] + v[4] + v[5] <= SECOC_MAX_FV_BITS;
        if (!ok) {
            LogErrF(EC_Init, "%s(): Error reading key %s of quorvant %s.", kFunc, key.c_str(), fileOf(inf));
            return -1;
        }
        const int fvId = static_cast<int>(v[0]), dataId = static_cast<int>(v[1]);
        const int L0 = static_cast<int>(v[2]), L1 = static_cast<int>(v[3]);
        const int L2 = static_cast<int>(v[4]), L3 = static_cast<int>(v[5]);
        tSecOCFVStruct* fv = SecOC_FindFVStruct(s, fvId);
        if (fv == nullptr) {
            fv = static_cast<tSecOCFVStruct*>(calloc(1, sizeof(tSecOCFVStruct)));
            if (fv == nullptr || !append(s->fvStructs, s->nFVStructs, fv)) {
                free(fv);
                return -1;
            }
            fv->fvId = fvId;
        }
        setPart(fv->resetFlag, 0, L0);
        setPart(fv->msgCounter, L0, L1);
        setPart(fv->resetCounter, L0 + L1, L2);
        setPart(fv->tripCounter, L0 + L1 + L2, L3);
        if (dataId >= 0) {
            tSecOCSync* sy = findSync(s, dataId);
            if (sy == nullptr) {
                sy = static_cast<tSecOCSync*>(calloc(1, sizeof(tSecOCSync)));
                if (sy == nullptr || !append(s->syncs, s->nSyncs, sy)) {
                    free(sy);
                    return -1;
                }
                sy->dataId = dataId;
            }
            sy->fvId = fvId;
            sy->period = static_cast<double>(v[6]);
            setPart(sy->resetCounter, 0, L2);
            setPart(sy->tripCounter, L2, L3);
            fv->sync = sy;
        }
    }
    return 0;
}

int readFVM(tSecOC* s, tInfo* inf, const std::string& pfx)
{
    const std::string key = pfx + "SecOC.FVM";
    const int kind = InfoGetKeyKind(inf, key.c_str());
    if (kind == 2)
        return readFVStructs(s, inf, key);
    if (kind != 1)
        return 0;
    const std::vector<std::string> t = tokens(iGetStringDef(inf, key.c_str(), ""));
    const std::string name = t.empty() ? "" : t[0];
    tSecOCFVM* reg = SecOC_FVM_Find(name.c_str());
    if (reg == nullptr) {
        LogWarnF(EC_General, "SecOC: FVM %s not registered", name.c_str());
        return -1;
    }
    const char* missing = (!reg->TxAcquire && !reg->TxAcquireExt) ? "to acquire a FV for Tx"
                        : (!reg->RxAcquire && !reg->RxAcquireExt) ? "to acquire a FV for Rx"
                        : !reg->NewData                           ? "to generate a new FVMData struct"
                        : !reg->Cleanup                           ? "for cleanup"
                                                                  : nullptr;
    if (missing) {
        LogWarnF(EC_General, "SecOC: FVM %s has no registered function %s", name.c_str(), missing);
        return -1;
    }
    s->fvm = reg;
    s->fvmData = reg->NewData(inf, (key + "." + name).c_str());
    return 0;
}

} // namespace

/* A buffer given in *buf holds at least 64 bytes. */
int SecOC_ReadDefKey(tInfo* inf, const char* prefix, unsigned char** buf, int* len)
{
    if (inf == nullptr || buf == nullptr || len == nullptr)
        return -1;
    const std::string key = std::string(prefix ? prefix : "") + ".DefSecretKey";
    const char* val = iGetStringDef(inf, key.c_str(), nullptr);
    if (val == nullptr)
        return 0;
    const std::vector<std::string> t = tokens(val);
    if (t.size() > SECOC_MAX_KEY) {
        keyTooLong();
        *len = 0;
        return -1;
    }
    if (*buf == nullptr && (*buf = static_cast<unsigned char*>(malloc(t.empty() ? 1 : t.size()))) == nullptr) {
        *len = 0;
        return -1;
    }
    if (!hexBytes(t, 0, *buf, key)) {
        *len = 0;
        return -1;
    }
    *len = static_cast<int>(t.size());
    return 0;
}

tSecOC* iRead_SecOCParameters(tInfo* inf, const char* prefix)
{
    if (inf == nullptr)
        return nullptr;
    SecOC_CMAC_EnsureRegistered();
    const std::string pfx = prefix ? prefix : "";
    const char* name = iGetStringDef(inf, (pfx + "SecOC").c_str(), nullptr);
    if (name == nullptr)
        return nullptr;
    auto* s = static_cast<tSecOC*>(calloc(1, sizeof(tSecOC)));
    if (s == nullptr || (s->name = strdup(name)) == nullptr) {
        free(s);
        return nullptr;
    }
    if (readSecretKeys(s, inf, pfx + "SecOC.SecretKeys") != 0 || readCSMs(s, inf, pfx) != 0 ||
        readFVM(s, inf, pfx) != 0) {
        SecOC_Delete(s);
        return nullptr;
    }
    return s;
}

tSecOCFVStruct* SecOC_FindFVStruct(tSecOC* s, int fvId)
{
    for (int i = 0; s && i < s->nFVStructs; i++)
        if (s->fvStructs[i]->fvId == fvId)
            return s->fvStructs[i];
    return nullptr;
}

void* SecOC_GetFVMData(const tRBS* rbs)
{
    const auto* s = rbs ? static_cast<const tSecOC*>(rbs->secoc) : nullptr;
    return s ? s->fvmData : nullptr;
}

void* SecOC_GetCSMData(const tRBS* rbs, const char* csmName)
{
    const auto* s = rbs ? static_cast<const tSecOC*>(rbs->secoc) : nullptr;
    if (s == nullptr || s->nCSMs == 0)
        return nullptr;
    if (csmName == nullptr)
        return s->csms[0]->csmData;
    for (unsigned i = 0; i < s->nCSMs; i++)
        if (s->csms[i]->reg && s->csms[i]->reg->name && strcmp(s->csms[i]->reg->name, csmName) == 0)
            return s->csms[i]->csmData;
    return nullptr;
}

int SecOC_Delete(tSecOC* s)
{
    if (s == nullptr)
        return 0;
    free(s->name);
    for (int i = 0; i < s->nDataIds; i++)
        free(s->dataIds[i]);
    free(s->dataIds);
    secoc::wipeFree(s->defKey, s->defKeyLen);
    for (int i = 0; i < s->nKeys; i++) {
        secoc::wipeFree(s->keys[i]->bytes, s->keys[i]->length);
        free(s->keys[i]);
    }
    free(s->keys);
    if (s->fvm != nullptr && SecOC_FVM_Slot(s->fvm) >= 0 && s->fvm->Cleanup)
        s->fvm->Cleanup(s->fvm, s->fvmData);
    for (int i = 0; i < s->nFVStructs; i++)
        free(s->fvStructs[i]);
    free(s->fvStructs);
    for (int i = 0; i < s->nSyncs; i++)
        free(s->syncs[i]);
    free(s->syncs);
    for (int i = 0; i < s->nPDUs; i++) {
        free(s->pdus[i]->name);
        free(s->pdus[i]->algName);
        free(s->pdus[i]);
    }
    free(s->pdus);
    for (unsigned i = 0; i < s->nCSMs; i++) {
        tSecOCCSMUse* u = s->csms[i];
        const bool builtin = u->reg != nullptr && SecOC_CSM_Slot(u->reg) >= 0 &&
                             u->reg->Cleanup == SecOC_CMAC_Cleanup;
        if (builtin && --builtinUsers > 0)
            free(u->csmData);
        else if (u->reg != nullptr && SecOC_CSM_Slot(u->reg) >= 0 && u->reg->Cleanup)
            u->reg->Cleanup(u->reg, u->csmData);
        secoc::wipeFree(u->defKey, u->defKeyLen);
        free(u);
    }
    free(s->csms);
    free(s);
    return 0;
}
