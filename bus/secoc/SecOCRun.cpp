/*
 * Securing a PDU before it is sent and verifying a received one: the freshness value, the data
 * to authenticate, the truncated MAC and the message link.
 *
 * Runs in the cycle: the data to authenticate lives on the stack (at most 2 + 256 + 8 bytes), no
 * allocation. Field positions come from descriptions; every field read or written here is kept
 * inside the buffer it belongs to.
 *
 * Freshness modes 0, 2 and 3 put a zero freshness field into the receive-side MAC input and check
 * no counter, so a replayed PDU verifies: these modes authenticate data, not freshness.
 */
#include "bus/rbs/RBS.h"
#include "bus/rbs/rbsInt.h"
#include "bus/secoc/SecOC.h"
#include "base/Utils.h"
#include "quantities/DDict.h"

#include <cstring>

namespace {

// Size of every MAC buffer here. It holds the longest tag the adapters in SecOCReg.cpp produce, 64
// bytes of HMAC-SHA512, and writeMac refuses a longer macLen.
constexpr int kMacMax = 64;
/* DataId, 256 authentic bytes and 8 FV bytes. */
constexpr int kInMax = 2 + RBS_PDU_DATA_SIZE + 8;

/* Bytes a field needs from the start of its buffer (its last byte + 1), 0 for a field that
 * begins before byte 0. */
int fieldEnd(int startBit, int len, bool bigEndian)
{
    if (startBit < 0 || len <= 0)
        return 0;
    // Little endian counts upwards from startBit: start 6 with length 4 covers bits 6 to 9, so (6
    // + 4 - 1) / 8 + 1 = 2 bytes.
    if (!bigEndian)
        return (startBit + len - 1) / 8 + 1;
    // Big endian starts at the field's most significant bit and runs down to bit 0 of that byte,
    // then on from the top of the next. Start 23 with length 12 has first = 2 and inFirst = 8. The
    // 4 bits left over need one more byte, which gives 2 + 1 + 1 = 4.
    const int first = startBit / 8, inFirst = startBit % 8 + 1;
    return len <= inFirst ? first + 1 : first + 1 + (len - inFirst + 7) / 8;
}

/* Field access limited to bufLen bytes: a field that does not fit is not touched (reads 0). */
void putBits(unsigned char* buf, int bufLen, const void* value, int startBit, int len, bool be)
{
    const int end = fieldEnd(startBit, len, be);
    if (buf == nullptr || value == nullptr || end == 0 || end > bufLen)
        return;
    RBS_Bits_Set(buf, end, static_cast<const unsigned char*>(value), startBit, len, be ? 1 : 0);
}

void getBits(void* value, const unsigned char* buf, int bufLen, int startBit, int len, bool be)
{
    if (value == nullptr || len <= 0)
        return;
    // The destination must hold len rounded up to whole bytes. It is cleared before the range
    // check, so a field outside the buffer reads as 0 rather than as old stack contents.
    const int n = (len + 7) / 8;
    memset(value, 0, n);
    const int end = fieldEnd(startBit, len, be);
    if (buf == nullptr || end == 0 || end > bufLen)
        return;
    RBS_Bits_Get(static_cast<unsigned char*>(value), buf, end, startBit, len, be ? 1 : 0);
}

uint64_t getU64(const unsigned char* buf, int bufLen, int startBit, int len, bool be)
{
    if (len <= 0 || len > 64)
        return 0;
    unsigned char v[8] = {};
    getBits(v, buf, bufLen, startBit, len, be);
    // The eight bytes are taken over as they lie, least significant first, so the number is right
    // on a little-endian host. putU64 relies on the same order.
    uint64_t r;
    memcpy(&r, v, 8);
    return r;
}

void putU64(unsigned char* buf, int bufLen, uint64_t value, int startBit, int len, bool be)
{
    if (len <= 0 || len > 64)
        return;
    unsigned char v[8];
    memcpy(v, &value, 8);
    putBits(buf, bufLen, v, startBit, len, be);
}

bool hasKey(const tSecOCPDU* r)
{
    // A length of 0 passes as long as the pointer is set. Whether the length suits the algorithm
    // is left to the CSM; SecOC_CMAC_Generate, for one, insists on 16.
    return r->key != nullptr && r->keyLen >= 0;
}

/* The data to authenticate of a data PDU: DataId, the first A authentic bits, then V bits of
 * freshness value in a zeroed field of ceil(F/8) bytes. Its size, or -1 when A or F are out of
 * the data model's range. */
int buildInput(unsigned char* in, const tSecOCPDU* r, const unsigned char* auth, int authLen, uint64_t fv, int V)
{
    const int A = r->authenticLen, F = r->fvLen;
    if (A < 0 || A > 8 * RBS_PDU_DATA_SIZE || F < 0 || F > SECOC_MAX_FV_BITS)
        return -1;
    // Both fields are rounded up to whole bytes: A = 12 and F = 12 give 2 + 2 + 2 = 6 bytes. The
    // caller's buffer must have kInMax bytes, which the range check above relies on.
    const int aBytes = (A + 7) / 8, fBytes = (F + 7) / 8;
    const int size = 2 + aBytes + fBytes;
    memset(in, 0, size);
    in[0] = static_cast<unsigned char>(r->dataId >> 8);
    in[1] = static_cast<unsigned char>(r->dataId);
    // When fewer authentic bytes are available than A asks for, the remainder stays zero from the
    // memset and the size does not shrink.
    const int have = authLen < aBytes ? authLen : aBytes;
    if (auth != nullptr && have > 0)
        memcpy(in + 2, auth, have);
    // The last authentic byte is at index 2 + aBytes - 1. With A = 12 the mask is 0x0F, so only
    // its low four bits enter the MAC and both sides agree whatever the unused bits hold.
    if (A % 8 && aBytes > 0)
        in[1 + aBytes] &= static_cast<unsigned char>((1u << (A % 8)) - 1);
    // Without the limit a wider value could reach past size, and putBits would then drop the whole
    // field instead of shortening it.
    if (V > F)
        V = F;   /* the field holds F bits of freshness value */
    // The start bit is the top bit of the first freshness byte. With A = 16 that is 8 * 4 + 7 =
    // 39, in byte 4, and a 12-bit value fills byte 4 and the upper half of byte 5.
    if (V > 0)
        putU64(in, size, fv, 8 * (2 + aBytes) + 7, V, true);
    return size;
}

/* The first M bits of a MAC of m bytes as an M-bit value, least significant byte first. */
void truncateMac(unsigned char* out, const unsigned char* mac, int m, int M)
{
    // Reversing the tag turns it into a little-endian number, so keeping its first M bits becomes
    // a right shift by 8 * m - M. The caller must ensure m <= kMacMax and 0 < M <= 8 * m, as
    // writeMac does.
    unsigned char le[kMacMax] = {};
    for (int i = 0; i < m; i++)
        le[i] = mac[m - 1 - i];
    // For m = 16 and M = 28 the shift is 100, so byteShift = 12 and bitShift = 4. out[0] then
    // joins the upper half of mac[3] with the lower half of mac[2], and out[3] is the upper half
    // of mac[0].
    const int shift = 8 * m - M, byteShift = shift / 8, bitShift = shift % 8;
    memset(out, 0, kMacMax);
    for (int i = 0; i + byteShift < m; i++) {
        unsigned v = le[i + byteShift] >> bitShift;
        if (bitShift && i + byteShift + 1 < m)
            v |= static_cast<unsigned>(le[i + byteShift + 1]) << (8 - bitShift);
        out[i] = static_cast<unsigned char>(v);
    }
}

/* The truncated MAC when the CSM produced a usable one. */
void writeMac(const tSecOCPDU* r, unsigned char* data, int res, const unsigned char* mac, int macLen)
{
    // An unusable result leaves the authenticator field as it was. The tag must supply at least M
    // bits, so a 16-byte tag serves lengths up to 128.
    const int M = r->authLen;
    if (res < 0 || macLen < 1 || macLen > kMacMax || 8 * macLen < M || M <= 0 || M > SECOC_MAX_MAC_BITS)
        return;
    unsigned char t[kMacMax];
    truncateMac(t, mac, macLen, M);
    putBits(data, RBS_PDU_DATA_SIZE, t, r->authPos, M, true);
}

int generate(const tSecOCPDU* r, const unsigned char* in, int inLen, unsigned char* mac, int* macLen)
{
    // Clearing both outputs first means that a refusal, or a CSM that never sets the length,
    // leaves macLen at 0, which writeMac rejects.
    memset(mac, 0, kMacMax);
    *macLen = 0;
    if (!hasKey(r) || r->csm == nullptr || r->csm->Generate == nullptr || inLen < 0)
        return -1;
    return r->csm->Generate(r->key, r->keyLen, in, inLen, mac, macLen, r->csmData);
}

/* The bits of a message-link signal's variable width (data-dictionary type). */
int typeWidth(int type)
{
    // The width decides which value counts as all ones in writeMsgLink; a type not listed is
    // treated as 32 bits wide.
    switch (type) {
    case DDT_Double:
    case DDT_LLong:
    case DDT_ULLong: return 64;
    case DDT_Short:
    case DDT_UShort: return 16;
    case DDT_Char:
    case DDT_UChar: return 8;
    default: return 32;
    }
}

void writeMsgLink(const tSecOCPDU* r, unsigned char* data)
{
    const int ML = r->msgLinkLen;
    if (ML <= 0 || ML > 64 || r->pdu == nullptr)
        return;
    // With a partner the authentic data is in a PDU of its own, and the link is copied from there.
    // Without one, source and destination are the same buffer. The authentic PDU's byte order
    // governs the read, while the write is always big endian.
    const tRBSPDU* auth = r->pdu->partner ? r->pdu->partner : r->pdu;
    const unsigned char* src = r->pdu->partner ? auth->data : data;
    uint64_t v = getU64(src, RBS_PDU_DATA_SIZE, r->msgLinkPosAuth, ML, auth->byteOrder == 1);
    const tRBSSignal* sig = r->msgLinkSignal;
    if (sig != nullptr && sig->value != nullptr) {
        const int32_t s = rbsReadInt(&sig->value->value, sig->value->type);
        const int w = typeWidth(sig->value->type);
        // The value is sign-extended to 64 bits, so the comparison with all ones has to be cut to
        // the signal's width. An unsigned char of 255 and a short of -1 both count as not set and
        // keep the link read from the PDU; a value of 5 replaces it.
        const uint64_t sv = static_cast<uint64_t>(static_cast<int64_t>(s));
        const uint64_t mask = w >= 64 ? ~0ull : (1ull << w) - 1;
        /* All ones is the "not set" value the receive housekeeping leaves there. */
        if (sv != v && (sv & mask) != mask)
            v = sv;
    }
    putU64(data, RBS_PDU_DATA_SIZE, v, r->msgLinkPosSec, ML, true);
}

void fvModeSync(tSecOCPDU* r, unsigned char* data)
{
    tSecOCSync* t = r->sync;
    if (t == nullptr)
        return;
    const double now = SysGetTime();
    // lastStep is in seconds and period in milliseconds. A call advances the reset counter by one
    // at most: after 0.25 s with a period of 100 it steps once, and timing restarts from now.
    if ((now - t->lastStep) * 1000.0 >= t->period) {
        // The reset counter stops at its maximum instead of wrapping; it starts again at 1 when
        // SecOC_TxPDU sees the ECU go from state 1 to 2.
        if (t->resetCounter.value < t->resetCounter.max)
            t->resetCounter.value++;
        t->lastStep = now;
        unsigned char mv[8];
        memcpy(mv, &t->msgValue, 8);
        // The message value is rebuilt only in this step, so calls within the same period send the
        // value already stored. Bits outside the two counters are kept.
        putU64(mv, 8, t->tripCounter.value, t->tripCounter.pos, t->tripCounter.len, false);
        putU64(mv, 8, t->resetCounter.value, 0, t->resetCounter.len, false);
        memcpy(&t->msgValue, mv, 8);
    }
    const int L = t->resetCounter.len + t->tripCounter.len;
    unsigned char in[2 + 8 + 8] = {};
    in[0] = static_cast<unsigned char>(r->dataId >> 8);
    in[1] = static_cast<unsigned char>(r->dataId);
    const int size = 2 + (L + 7) / 8;
    // Bit 23 is the top bit of byte 2, directly behind the DataId. For L = 20 the size is 2 + 3 =
    // 5, and the last byte carries four value bits and four zeros.
    if (L > 0 && L <= 64)
        putU64(in, size, t->msgValue, 23, L, true);
    unsigned char mac[kMacMax];
    int macLen = 0;
    const int res = generate(r, in, size, mac, &macLen);
    // The MAC covers the complete value, while the PDU carries only truncFVLen bits of it. These
    // are written even when no MAC could be generated.
    if (r->truncFVLen != 0)
        putU64(data, RBS_PDU_DATA_SIZE, t->msgValue, r->truncFVPos, r->truncFVLen, true);
    writeMac(r, data, res, mac, macLen);
    // explicit_bzero is used because a plain memset on a buffer about to go out of scope may be
    // optimised away.
    explicit_bzero(mac, sizeof mac);
}

void fvModeStruct(tSecOCPDU* r)
{
    tSecOCFVStruct& f = r->fvStruct;
    const tSecOCSync* t = f.sync;
    // While both counters match the sync message, or there is none, only the message counter
    // moves. A change in either takes over both and restarts the message counter at 1.
    if (t == nullptr || (t->tripCounter.value == f.tripCounter.value && t->resetCounter.value == f.resetCounter.value)) {
        f.msgCounter.value++;
    } else {
        f.tripCounter.value = t->tripCounter.value;
        f.resetCounter.value = t->resetCounter.value;
        // The flag is the low bits of the reset counter: with a length of 2 and a counter of 7 it
        // is 3. A shift by 64 is undefined in C++, hence the separate case.
        const uint64_t m = f.resetFlag.len >= 64 ? ~0ull : (1ull << f.resetFlag.len) - 1;
        f.resetFlag.value = t->resetCounter.value & m;
        f.msgCounter.value = 1;
    }
    unsigned char v[8];
    memcpy(v, &f.fvValue, 8);
    for (const tSecOCFVPart* p : {&f.resetFlag, &f.msgCounter, &f.resetCounter, &f.tripCounter})
        putU64(v, 8, p->value, p->pos, p->len, false);
    memcpy(&f.fvValue, v, 8);
}

} // namespace

/* ---------------- Bit operations ---------------- */

void SecOC_PutBitsLE(unsigned char* buf, const void* value, int startBit, int len)
{
    // The buffer size is not known here, so the field's own end is passed as the limit. The caller
    // must guarantee that buf reaches that far; the same goes for the three functions below.
    putBits(buf, fieldEnd(startBit, len, false), value, startBit, len, false);
}

void SecOC_PutBitsBE(unsigned char* buf, const void* value, int startBit, int len)
{
    putBits(buf, fieldEnd(startBit, len, true), value, startBit, len, true);
}

void SecOC_GetBitsLE(void* value, const unsigned char* buf, int startBit, int len)
{
    getBits(value, buf, fieldEnd(startBit, len, false), startBit, len, false);
}

void SecOC_GetBits(void* value, const unsigned char* buf, int startBit, int len, int bigEndian)
{
    getBits(value, buf, fieldEnd(startBit, len, bigEndian != 0), startBit, len, bigEndian != 0);
}

/* ---------------- Transmit ---------------- */

void SecOC_Authenticate(tSecOCPDU* r, unsigned char* data)
{
    if (r == nullptr || data == nullptr)
        return;
    // In modes other than Struct and FVM, V stays 0 and buildInput leaves the freshness field
    // zeroed.
    uint64_t fv = 0;
    int V = 0;
    if (r->fvMode == SECOC_FV_Struct) {
        fv = r->fvStruct.fvValue;
        V = r->fvStruct.resetFlag.len + r->fvStruct.msgCounter.len + r->fvStruct.resetCounter.len +
            r->fvStruct.tripCounter.len;
    } else if (r->fvMode == SECOC_FV_FVM) {
        fv = r->fvValue;
        V = r->fvmFVLen;
    }
    const unsigned char* auth = (r->pdu && r->pdu->partner) ? r->pdu->partner->data : data;
    unsigned char in[kInMax];
    // The authentic bytes are copied here, before the freshness, MAC and link fields are written
    // to data, so those writes cannot change what the MAC covers.
    const int size = buildInput(in, r, auth, RBS_PDU_DATA_SIZE, fv, V);
    unsigned char mac[kMacMax];
    int macLen = 0;
    const int res = size < 0 ? -1 : generate(r, in, size, mac, &macLen);
    if (r->truncFVLen != 0) {
        uint64_t t = r->fvMode == SECOC_FV_Struct ? r->fvStruct.fvValue : r->fvValue;
        // fvmTruncLen is non-zero when the manager was asked through TxAcquireExt and delivered
        // its own truncated value, which then takes precedence over the full one.
        if (r->fvmTruncLen != 0)
            t = r->fvmTruncFV;
        putU64(data, RBS_PDU_DATA_SIZE, t, r->truncFVPos, r->truncFVLen, true);
    }
    // The link is tied to a usable MAC: after a failed generation, neither the authenticator nor
    // the link in data is touched.
    if (res >= 0 && macLen >= 1 && macLen <= kMacMax && 8 * macLen >= r->authLen) {
        writeMac(r, data, res, mac, macLen);
        writeMsgLink(r, data);
    }
    explicit_bzero(mac, sizeof mac);
}

int SecOC_TxPDU(tSecOC* s, tSecOCPDU* r, unsigned char* data)
{
    if (r == nullptr || data == nullptr)
        return -1;
    const uint8_t ecuState = (r->pdu && r->pdu->ecu) ? r->pdu->ecu->state : 0;
    if (r->lastEcuState == 1 && ecuState == 2 && r->fvMode == SECOC_FV_Sync && r->sync != nullptr) {
        tSecOCSync* t = r->sync;
        // The trip counter wraps to 1, not 0: with a maximum of 255, 255 is followed by 1.
        t->tripCounter.value = t->tripCounter.value + 1 > t->tripCounter.max ? 1 : t->tripCounter.value + 1;
        t->resetCounter.value = 1;
        if (t->sender && t->sender->pdu && t->sender->pdu->trigger)
            t->sender->pdu->trigger->pending = 1;
        // This path returns early, so the state must be stored here as well. Otherwise the next
        // call would see the same transition and raise the trip counter again.
        r->lastEcuState = 2;
        fvModeSync(r, data);
        return 0;
    }
    r->lastEcuState = ecuState;
    switch (r->fvMode) {
    case SECOC_FV_Sync: fvModeSync(r, data); return 0;
    case SECOC_FV_Struct: fvModeStruct(r); break;
    case SECOC_FV_FVM: {
        r->fvmTruncLen = 0;
        // The length goes in as the configured width and may come back changed; SecOC_Authenticate
        // uses the result as the number of freshness bits.
        r->fvmFVLen = r->fvLen;
        tSecOCFVM* fvm = s ? s->fvm : nullptr;
        if (r->fvLen != 0 && fvm != nullptr) {
            int rv = 0;
            if (fvm->TxAcquire) {
                rv = fvm->TxAcquire(s->fvmData, static_cast<uint16_t>(r->fvId), &r->fvValue, &r->fvmFVLen);
            } else if (fvm->TxAcquireExt) {
                r->fvmTruncLen = r->truncFVLen;
                rv = fvm->TxAcquireExt(s->fvmData, static_cast<uint16_t>(r->fvId), &r->fvValue, &r->fvmFVLen,
                                       &r->fvmTruncFV, &r->fvmTruncLen);
            }
            // A refusal by the manager ends the call before SecOC_Authenticate, so data stays
            // unchanged and the caller gets the manager's code.
            if (rv < 0)
                return rv;
        }
        break;
    }
    default: r->fvValue++; break;
    }
    SecOC_Authenticate(r, data);
    return 0;
}

/* ---------------- Receive ---------------- */

int SecOC_RxPDU(tSecOC* s, tSecOCPDU* r, const unsigned char* data)
{
    if (r == nullptr || data == nullptr)
        return -1;
    // Both halves must have arrived. The 1 means still waiting, and the flags stay set for the
    // half already there. The bytes checked are those in rxAuthentic and rxSecured; data is only
    // tested for null.
    if (!r->rxAuthenticPresent || !r->rxSecuredPresent)
        return 1;
    const int L = SECOC_RXBUF_SIZE;
    int rv = -1;
    // The block runs once; each break leaves with rv still -1 and goes on to clear the flags
    // below.
    do {
        const int ML = r->msgLinkLen;
        if (ML > 64)
            break;
        // A link mismatch means that the two halves do not belong together, so they are rejected
        // before the freshness manager or the CSM is called.
        if (ML > 0 && getU64(r->rxSecured, L, r->msgLinkPosSec, ML, true) !=
                          getU64(r->rxAuthentic, L, r->msgLinkPosAuth, ML, true))
            break;
        const uint64_t truncFV = getU64(r->rxSecured, L, r->truncFVPos, r->truncFVLen, true);
        uint64_t fv = 0;
        int V = 0;
        if (r->fvMode == SECOC_FV_FVM) {
            tSecOCFVM* fvm = s ? s->fvm : nullptr;
            if (r->fvLen == 0 || fvm == nullptr)
                break;
            // res starts at -1 so that a manager offering neither function is treated as a
            // refusal.
            int fvLen = r->fvLen, res = -1;
            if (fvm->RxAcquire) {
                res = fvm->RxAcquire(s->fvmData, static_cast<uint16_t>(r->fvId), truncFV, r->truncFVLen, 0, &fv, &fvLen);
            } else if (fvm->RxAcquireExt) {
                unsigned char b8[8] = {};
                res = fvm->RxAcquireExt(s->fvmData, static_cast<uint16_t>(r->fvId), truncFV, r->truncFVLen, b8, 0, 0,
                                        &fv, &fvLen);
            }
            if (res < 0)
                break;
            V = fvLen;
        } else if (r->fvMode == SECOC_FV_Sync) {
            if (r->sync != nullptr && truncFV == r->sync->msgValue)
                break;
        }
        unsigned char in[kInMax];
        const int size = buildInput(in, r, r->rxAuthentic, L, fv, V);
        if (size < 0)
            break;
        const int M = r->authLen;
        if (M <= 0 || M > SECOC_MAX_MAC_BITS)
            break;
        unsigned char mac[kMacMax];
        getBits(mac, r->rxSecured, L, r->authPos, M, true);
        // getBits clears only the bytes the field needs. For M = 28 that is 4, and the other 60
        // are zeroed here so that Verify never reads undefined bytes.
        memset(mac + (M + 7) / 8, 0, kMacMax - (M + 7) / 8);
        if (!hasKey(r) || r->csm == nullptr || r->csm->Verify == nullptr)
            break;
        if (r->csm->Verify(r->key, r->keyLen, in, size, mac, M, r->csmData) < 0)
            break;
        rv = 0;
    } while (false);
    // Whatever the outcome, the pair is used up: the next verification needs both halves again.
    r->rxAuthenticPresent = r->rxSecuredPresent = 0;
    return rv;
}
