/*
 * SecOC registries: 100 slots each for crypto service managers and freshness value managers,
 * the built-in CSM KS_CMAC_AES128 (AES-128 CMAC) and the MAC adapters for user CSMs.
 *
 * Registering walks the slots from the first: a namesake is replaced (its record freed), else
 * the first empty slot takes the new one, whichever comes first. The built-in registration is
 * made here on demand and freed by its own Cleanup, which also empties its slot, so deleting a
 * configuration that used it removes it and the next reading registers a new one.
 */
#include "bus/secoc/SecOC.h"
#include "bus/secoc/secocInt.h"

#include "bus/crypto/Crypto.h"

#include <nettle/memops.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

std::array<tSecOCCSM*, SECOC_REG_SIZE> csmReg{};
std::array<tSecOCFVM*, SECOC_REG_SIZE> fvmReg{};

bool sameName(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

/* The registration record freed when a namesake replaces it; the built-in one owns its name. */
void freeCSMRecord(tSecOCCSM* r)
{
    if (r->Cleanup == SecOC_CMAC_Cleanup)
        free(r->name);
    free(r);
}

template <typename Reg, typename Rec, typename FreeFn>
int registerIn(Reg& reg, Rec* rec, FreeFn freeRec)
{
    if (rec == nullptr)
        return -1;
    for (auto& slot : reg) {
        if (slot == nullptr) {
            slot = rec;
            return 0;
        }
        if (slot != rec && sameName(slot->name, rec->name)) {
            freeRec(slot);
            slot = rec;
            return 0;
        }
        if (slot == rec)
            return 0;
    }
    return -1;
}

template <typename Reg>
int findIn(const Reg& reg, const char* name)
{
    for (size_t i = 0; i < reg.size(); i++)
        if (reg[i] != nullptr && (name == nullptr ? reg[i]->name != nullptr : sameName(reg[i]->name, name)))
            return static_cast<int>(i);
    return -1;
}

constexpr const char* kCmacName = "KS_CMAC_AES128";

} // namespace

int SecOC_CSM_Register(tSecOCCSM* reg)
{
    return registerIn(csmReg, reg, freeCSMRecord);
}

tSecOCCSM* SecOC_CSM_Find(const char* name)
{
    const int i = findIn(csmReg, name);
    return i < 0 ? nullptr : csmReg[i];
}

int SecOC_CSM_Unregister(const char* name)
{
    const int i = findIn(csmReg, name);
    if (i < 0)
        return -1;
    csmReg[i] = nullptr;
    return 0;
}

int SecOC_CSM_Slot(const tSecOCCSM* reg)
{
    for (size_t i = 0; reg && i < csmReg.size(); i++)
        if (csmReg[i] == reg)
            return static_cast<int>(i);
    return -1;
}

int SecOC_FVM_Register(tSecOCFVM* reg)
{
    return registerIn(fvmReg, reg, [](tSecOCFVM* r) { free(r); });
}

tSecOCFVM* SecOC_FVM_Find(const char* name)
{
    // Every FVM has a name, so without one the lowest used slot is the answer.
    for (tSecOCFVM* r : fvmReg)
        if (r != nullptr && (name == nullptr || sameName(r->name, name)))
            return r;
    return nullptr;
}

int SecOC_FVM_Unregister(const char* name)
{
    for (auto& r : fvmReg)
        if (r != nullptr && (name == nullptr || sameName(r->name, name))) {
            r = nullptr;
            return 0;
        }
    return -1;
}

int SecOC_FVM_Slot(const tSecOCFVM* reg)
{
    for (size_t i = 0; reg && i < fvmReg.size(); i++)
        if (fvmReg[i] == reg)
            return static_cast<int>(i);
    return -1;
}

void secocRegClearAll()
{
    /* the built-in registration is the registry's own (a user's record stays its owner's) */
    for (tSecOCCSM* r : csmReg)
        if (r != nullptr && r->Cleanup == SecOC_CMAC_Cleanup)
            freeCSMRecord(r);
    csmReg.fill(nullptr);
    fvmReg.fill(nullptr);
}

/* ---------------- The built-in CSM ---------------- */

void* SecOC_CMAC_NewData(tInfo*, const char*)
{
    return nullptr;
}

int SecOC_CMAC_Cleanup(tSecOCCSM* reg, void* csmData)
{
    if (reg != nullptr) {
        const int i = findIn(csmReg, reg->name);
        if (i >= 0) {
            csmReg[i] = nullptr;
            free(reg->name);
            free(reg);
        }
    }
    free(csmData);
    return 0;
}

int SecOC_CMAC_Generate(const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                        unsigned char* mac, int* macLen, void*)
{
    if (key == nullptr || keyLen != 16 || in == nullptr || mac == nullptr)
        return -1;
    Crypto_AesCmac(key, in, inLen, mac);
    if (macLen)
        *macLen = 16;
    return 0;
}

int SecOC_CMAC_Verify(const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                      const unsigned char* mac, int macBits, void*)
{
    // Zero bits would verify anything: refused like an over-long authenticator.
    if (key == nullptr || keyLen != 16 || in == nullptr || mac == nullptr || macBits <= 0 || macBits > 128)
        return -1;
    unsigned char tag[16];
    Crypto_AesCmac(key, in, inLen, tag);
    // The first M bits of the tag as an M-bit value, least significant byte first.
    unsigned __int128 v = 0;
    for (unsigned char b : tag)
        v = (v << 8) | b;
    v >>= (128 - macBits);
    const int n = (macBits + 7) / 8;
    unsigned char want[16], got[16];
    for (int i = 0; i < n; i++) {
        want[i] = static_cast<unsigned char>(v >> (8 * i));
        got[i] = mac[i];
    }
    if (macBits % 8) {
        const unsigned char mask = static_cast<unsigned char>((1u << (macBits % 8)) - 1);
        want[n - 1] &= mask;
        got[n - 1] &= mask;
    }
    const int eq = memeql_sec(want, got, static_cast<size_t>(n));
    explicit_bzero(tag, sizeof tag);
    explicit_bzero(want, sizeof want);
    return eq ? 0 : -1;
}

int SecOC_CMAC_EnsureRegistered(void)
{
    if (SecOC_CSM_Find(kCmacName) != nullptr)
        return 0;
    auto* r = static_cast<tSecOCCSM*>(calloc(1, sizeof(tSecOCCSM)));
    if (r == nullptr || (r->name = strdup(kCmacName)) == nullptr) {
        free(r);
        return -1;
    }
    r->NewData = SecOC_CMAC_NewData;
    r->Cleanup = SecOC_CMAC_Cleanup;
    r->Generate = SecOC_CMAC_Generate;
    r->Verify = SecOC_CMAC_Verify;
    if (SecOC_CSM_Register(r) != 0) {
        free(r->name);
        free(r);
        return -1;
    }
    return 0;
}

/* ---------------- MAC adapters ---------------- */

int SecOC_MAC_CmacAes128(const unsigned char* key, int, const unsigned char* in, int inLen, unsigned char* mac,
                         int* macLen)
{
    Crypto_AesCmac(key, in, inLen, mac);
    *macLen = 16;
    return 0;
}

int SecOC_MAC_HmacSha256(const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                         unsigned char* mac, int* macLen)
{
    Crypto_HmacSha256(key, static_cast<unsigned>(keyLen < 0 ? 0 : keyLen), in,
                      static_cast<unsigned>(inLen < 0 ? 0 : inLen), mac, 32);
    *macLen = 32;
    return 0;
}

int SecOC_MAC_HmacSha512(const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                         unsigned char* mac, int* macLen)
{
    Crypto_HmacSha512(key, static_cast<unsigned>(keyLen < 0 ? 0 : keyLen), in,
                      static_cast<unsigned>(inLen < 0 ? 0 : inLen), mac, 64);
    *macLen = 64;
    return 0;
}
