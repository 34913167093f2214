/*
 * SecOC records of secured PDUs: reading a PDU's SecOC keys from its bus description while it
 * is parsed, and linking every secured PDU to its freshness-value source afterwards.
 *
 * Positions and lengths come from the description, so a record is made only when its freshness
 * value, MAC and message-link fields lie inside the PDU's bytes and fit the 64-bit freshness
 * values and the 512-bit MAC values of the securing path.
 */
#include "bus/secoc/SecOC.h"
#include "bus/secoc/secocInt.h"

#include "bus/rbs/RBS.h"
#include "base/Log.h"
#include "params/Params.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

using secoc::tokens;

namespace {

constexpr const char* kCmacName = "KS_CMAC_AES128";

void keyError(const char* func, const std::string& key, const tInfo* desc)
{
    LogErrF(EC_Init, "%s(): Error reading key %s of quorvant %s.", func, key.c_str(), InfoGetFileName(desc));
}

/* The first n tokens of a key's value as decimal ints; false when fewer convert. */
bool decimals(const char* val, int n, int* out)
{
    const std::vector<std::string> t = tokens(val ? val : "");
    if (static_cast<int>(t.size()) < n)
        return false;
    for (int i = 0; i < n; i++) {
        long long v;
        if (!secoc::toLong(t[i], 10, &v) || v < INT32_MIN || v > INT32_MAX)
            return false;
        out[i] = static_cast<int>(v);
    }
    return true;
}

bool isSep(char c)
{
    return c == ',' || c == ' ' || c == '\t';
}

/* "M, pos, name": two C-notation numbers, then the rest after the one separator that ends the
 * second number. */
bool parseMAC(const char* val, int* len, int* pos, std::string* name, bool* hasName)
{
    const char* p = val;
    long v[2];
    for (int i = 0; i < 2; i++) {
        while (*p && isSep(*p))
            p++;
        char* end = nullptr;
        v[i] = strtol(p, &end, 0);
        if (end == p || v[i] < INT32_MIN || v[i] > INT32_MAX)
            return false;
        p = end;
        if (i == 0 && *p && !isSep(*p))
            return false;
    }
    *len = static_cast<int>(v[0]);
    *pos = static_cast<int>(v[1]);
    *hasName = false;
    if (*p == '\0')
        return true;
    if (!isSep(*p))
        return false;
    p++;
    *hasName = true;
    *name = p;
    return true;
}

/* Last byte of a big-endian field of n bits from start bit s (its most significant bit). */
int lastByteBE(int s, int n)
{
    const int inFirst = s % 8 + 1;
    return n <= inFirst ? s / 8 : s / 8 + (n - inFirst + 7) / 8;
}

bool fieldFits(int s, int n, int len, bool bigEndian)
{
    if (n < 0 || s < 0)
        return false;
    if (n == 0)
        return true;
    const long last = bigEndian ? lastByteBE(s, n) : (static_cast<long>(s) + n - 1) / 8;
    return last < len;
}

tSecOCCSMUse* useNamed(tSecOC* s, const char* name)
{
    for (unsigned i = 0; i < s->nCSMs; i++)
        if (s->csms[i]->reg && s->csms[i]->reg->name && strcmp(s->csms[i]->reg->name, name) == 0)
            return s->csms[i];
    return nullptr;
}

int algorithmKind(const char* name)
{
    if (name == nullptr || *name == '\0')
        return SECOC_ALG_None;
    std::string lc(name);
    std::transform(lc.begin(), lc.end(), lc.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
    for (const char* w : {"cmac/aes-128", "cmac", "aes-128", "aes128"})
        if (lc.find(w) != std::string::npos)
            return SECOC_ALG_CMAC;
    return SECOC_ALG_Other;
}

} // namespace

tSecOCPDU* iRead_SecOCPDUNew(tSecOC* s, tInfo* desc, tRBSPDU* pdu, const char* prefix)
{
    if (s == nullptr || desc == nullptr || pdu == nullptr || pdu->name == nullptr)
        return nullptr;
    const std::string K = std::string(prefix ? prefix : "PDU.") + pdu->name + ".SecOC";
    int keyId = -1, dataId = 0, fvId = 0, F = 0, T = 0, tPos = 0, M = 0, aPos = 0;
    int ml[3] = {0, 0, 0};
    bool msgLink = false, hasName = false;
    std::string algName;
    std::string badKey;   // the key whose values a record may not use

    if (const char* compact = iGetStringDef(desc, K.c_str(), nullptr)) {
        int v[8];
        if (!decimals(compact, 8, v)) {
            keyError("iRead_SecOCPDU", K, desc);
            return nullptr;
        }
        M = v[0]; aPos = v[1]; dataId = v[2]; fvId = v[3]; F = v[4]; T = v[5]; tPos = v[6];
        badKey = K;
    } else {
        const std::string kId = K + ".Id", kMAC = K + ".MAC", kFV = K + ".FV", kML = K + ".MsgLink";
        const char* id = iGetStringDef(desc, kId.c_str(), nullptr);
        if (id == nullptr)
            return nullptr;
        int v[4];
        if (!decimals(id, 4, v)) {
            keyError("iRead_SecOCPDUNew", kId, desc);
            return nullptr;
        }
        dataId = v[0]; keyId = v[1]; fvId = v[2];
        const char* mac = iGetStringDef(desc, kMAC.c_str(), nullptr);
        if (mac == nullptr)
            return nullptr;
        if (!parseMAC(mac, &M, &aPos, &algName, &hasName)) {
            keyError("iRead_SecOCPDUNew", kMAC, desc);
            return nullptr;
        }
        const char* fv = iGetStringDef(desc, kFV.c_str(), nullptr);
        if (fv == nullptr)
            return nullptr;
        if (!decimals(fv, 4, v)) {
            keyError("iRead_SecOCPDUNew", kFV, desc);
            return nullptr;
        }
        F = v[0]; T = v[1]; tPos = v[2];
        if (const char* l = iGetStringDef(desc, kML.c_str(), nullptr)) {
            if (!decimals(l, 3, ml)) {
                keyError("iRead_SecOCPDUNew", kML, desc);
                return nullptr;
            }
            msgLink = true;
        }
        badKey = kMAC;
    }

    if (tSecOCPDU* old = SecOC_FindPDU(s, pdu->name))
        return old;

    // The securing path writes and reads these fields in the PDU's bytes and builds a MAC input
    // with room for F bits of freshness value.
    const tRBSPDU* auth = pdu->partner ? pdu->partner : pdu;
    const int authentic = pdu->partner ? 8 * pdu->partner->length : 8 * pdu->length - M - T;
    const bool ok = M >= 0 && M <= SECOC_MAX_MAC_BITS && F >= 0 && F <= SECOC_MAX_FV_BITS && T <= SECOC_MAX_FV_BITS &&
                    ml[0] <= SECOC_MAX_FV_BITS && authentic >= 0 && fieldFits(tPos, T, pdu->length, true) &&
                    fieldFits(aPos, M, pdu->length, true) &&
                    (!msgLink || (fieldFits(ml[2], ml[0], pdu->length, true) &&
                                  fieldFits(ml[1], ml[0], auth->length, auth->byteOrder == 1)));
    if (!ok) {
        keyError("iRead_SecOCPDUNew", badKey, desc);
        return nullptr;
    }

    auto* r = static_cast<tSecOCPDU*>(calloc(1, sizeof(tSecOCPDU)));
    if (r == nullptr || (r->name = strdup(pdu->name)) == nullptr) {
        free(r);
        return nullptr;
    }
    void* grown = realloc(s->pdus, sizeof(tSecOCPDU*) * static_cast<size_t>(s->nPDUs + 1));
    if (grown == nullptr) {
        free(r->name);
        free(r);
        return nullptr;
    }
    s->pdus = static_cast<tSecOCPDU**>(grown);
    s->pdus[s->nPDUs++] = r;
    r->keyId = keyId;
    if (hasName)
        r->algName = strdup(algName.c_str());
    r->algKind = algorithmKind(r->algName);

    tSecOCCSMUse* use = nullptr;
    if (r->algKind == SECOC_ALG_CMAC) {
        use = useNamed(s, kCmacName);
        r->csm = use ? use->reg : nullptr;
    } else {
        use = r->algKind == SECOC_ALG_None ? (s->nCSMs > 0 ? s->csms[0] : nullptr) : useNamed(s, r->algName);
        r->csm = use ? use->reg : nullptr;
        r->csmData = use ? use->csmData : nullptr;
    }
    if (r->csm == nullptr)
        LogWarnF(EC_General, "SecOC: No authentication algorithm found for PDU '%s'", pdu->name);

    r->keyLen = -1;
    if (keyId != -1)
        for (int i = 0; i < s->nKeys; i++)
            if (s->keys[i]->id == keyId) {
                r->key = s->keys[i]->bytes;
                r->keyLen = s->keys[i]->length;
                break;
            }
    if (r->keyLen < 0)
        for (int i = 0; i < s->nDataIds; i++)
            if (s->dataIds[i]->dataId == static_cast<uint32_t>(dataId)) {
                r->key = s->dataIds[i]->key->bytes;
                r->keyLen = s->dataIds[i]->key->length;
                break;
            }
    if (r->keyLen < 0 && use != nullptr && use->defKey != nullptr) {
        r->key = use->defKey;
        r->keyLen = use->defKeyLen;
        if (r->algKind == SECOC_ALG_CMAC) {
            free(r->algName);
            r->algName = strdup(kCmacName);
        }
    }
    if (r->keyLen < 0 && s->defKey != nullptr) {
        r->key = s->defKey;
        r->keyLen = s->defKeyLen;
    }
    if (r->keyLen < 0)
        LogWarnF(EC_General, "SecOC: No secret key found for PDU '%s'", pdu->name);

    r->dataId = dataId;
    r->fvId = fvId;
    r->fvLen = F;
    r->truncFVLen = T;
    r->truncFVPos = tPos;
    r->authLen = M;
    r->authPos = aPos;
    r->msgLinkLen = ml[0];
    r->msgLinkPosAuth = ml[1];
    r->msgLinkPosSec = ml[2];
    r->msgLinkFlag = msgLink ? 1 : 0;
    r->pdu = pdu;
    if (pdu->partner == nullptr)
        pdu->partner = pdu;
    r->authenticLen = authentic;
    pdu->kind = RBS_PDU_Secured;
    return r;
}

tSecOCPDU* SecOC_FindPDU(tSecOC* s, const char* name)
{
    for (int i = 0; s && name && i < s->nPDUs; i++)
        if (strcmp(s->pdus[i]->name, name) == 0)
            return s->pdus[i];
    return nullptr;
}

int SecOC_GetDataId(const tRBSPDU* pdu)
{
    const auto* r = pdu ? static_cast<const tSecOCPDU*>(pdu->secoc) : nullptr;
    return r ? r->dataId : -1;
}

namespace {

/* The synchronisation message sends on its own trigger, which the securing path sets pending. */
void ownTrigger(tRBSPDU* pdu)
{
    auto* t = static_cast<tRBSTrigger*>(calloc(1, sizeof(tRBSTrigger)));
    auto** targets = static_cast<void**>(calloc(2, sizeof(void*)));
    char* name = strdup(pdu->name);
    char* cond = strdup("0");
    if (t == nullptr || targets == nullptr || name == nullptr || cond == nullptr) {
        free(t);
        free(targets);
        free(name);
        free(cond);
        LogErrF(EC_Init, "RBS: SecOC: out of memory for the trigger of PDU '%s'", pdu->name);
        return;
    }
    RBS_Trigger_Release(pdu->trigger);
    targets[0] = pdu;
    t->name = name;
    t->condition = cond;
    t->targets = targets;
    t->kind = 0;
    t->nUsers = 1;
    pdu->trigger = t;
}

int fvStructBits(const tSecOCFVStruct& f)
{
    return f.resetFlag.len + f.msgCounter.len + f.resetCounter.len + f.tripCounter.len;
}

} // namespace

void SecOC_LinkPDUs(tSecOC* s)
{
    for (int i = 0; s && i < s->nPDUs; i++) {
        tSecOCPDU* r = s->pdus[i];
        r->fvMode = s->fvm ? SECOC_FV_FVM : SECOC_FV_Counter;
        if (r->pdu && r->pdu->ecu)
            r->lastEcuState = r->pdu->ecu->state;
        for (int k = 0; k < s->nSyncs; k++) {
            tSecOCSync* sy = s->syncs[k];
            if (sy->dataId == r->dataId) {
                r->fvMode = SECOC_FV_Sync;
                r->sync = sy;
                sy->sender = r;
                sy->resetCounter.value = 1;
                sy->tripCounter.value = 1;
                if (r->pdu)
                    ownTrigger(r->pdu);
                break;
            }
            if (sy->fvId == r->fvId) {
                const tSecOCFVStruct* f = SecOC_FindFVStruct(s, r->fvId);
                if (f != nullptr && fvStructBits(*f) > r->fvLen) {
                    // The MAC input has room for F bits of freshness value only.
                    LogWarnF(EC_General, "SecOC: FV structure %d is longer than the FV length of PDU '%s'", f->fvId,
                             r->name);
                    r->fvMode = SECOC_FV_Counter;
                } else {
                    r->fvMode = SECOC_FV_Struct;
                    if (f != nullptr)
                        r->fvStruct = *f;
                }
                break;
            }
        }
    }
}
