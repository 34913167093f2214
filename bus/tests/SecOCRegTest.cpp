/*
 * SecOC registries and the built-in CSM: replacement of namesakes, slot choice, lookups, the
 * truncated-MAC check and the key-length checks.
 */
#include "bus/crypto/Crypto.h"
#include "bus/secoc/SecOC.h"
#include "bus/secoc/secocInt.h"
#include "bus/tests/rbsTestUtil.h"

namespace {

// Exercises two registries of heap records and the AES-CMAC callbacks behind the built-in
// KS_CMAC_AES128 entry. Tests build zeroed records, register them and look them up by name or
// slot. The registries outlive a single test, so the fixture clears them before and after each
// one. Records still registered at the end are freed there; one that was refused or unregistered
// stays with the test, which frees it itself.
tSecOCCSM* heapCSM(const char* name)
{
    auto* r = static_cast<tSecOCCSM*>(calloc(1, sizeof(tSecOCCSM)));
    r->name = const_cast<char*>(name);
    return r;
}

tSecOCFVM* heapFVM(const char* name)
{
    auto* r = static_cast<tSecOCFVM*>(calloc(1, sizeof(tSecOCFVM)));
    r->name = name;
    return r;
}

} // namespace

/* Starts and ends with empty registries; records left registered are freed. */
struct SecOCReg : ::testing::Test {
    void SetUp() override { secocRegClearAll(); }
    void TearDown() override
    {
        // The built-in entry goes first and through its own cleanup, which also unregisters it, so
        // the loop below never passes it to free(). Comparing the Cleanup pointer keeps a test
        // record of the same name out of this branch.
        if (tSecOCCSM* b = SecOC_CSM_Find("KS_CMAC_AES128"); b && b->Cleanup == SecOC_CMAC_Cleanup)
            SecOC_CMAC_Cleanup(b, nullptr);
        // A lookup without a name returns the lowest used slot, so this drains the registry
        // whatever the names. Unregistering comes before free(), otherwise the next lookup would
        // return the freed record.
        while (tSecOCCSM* r = SecOC_CSM_Find(nullptr)) {
            SecOC_CSM_Unregister(r->name);
            free(r);
        }
        while (tSecOCFVM* r = SecOC_FVM_Find(nullptr)) {
            SecOC_FVM_Unregister(r->name);
            free(r);
        }
        secocRegClearAll();
    }
};


TEST_F(SecOCReg, NamesakeIsReplacedAndTheGapBeforeItIsFilledFirst)
{
    tSecOCCSM* a = heapCSM("A");
    ASSERT_EQ(SecOC_CSM_Register(a), 0);
    tSecOCCSM* a2 = heapCSM("A");
    ASSERT_EQ(SecOC_CSM_Register(a2), 0);   // the first record is freed (the leak check sees it)
    EXPECT_EQ(SecOC_CSM_Find("A"), a2);
    EXPECT_EQ(SecOC_CSM_Slot(a2), 0);

    // Slots 0 and 2 used, 1 empty: the name of slot 2 goes into slot 1, both stay registered.
    tSecOCCSM* b = heapCSM("B");
    tSecOCCSM* c = heapCSM("C");
    ASSERT_EQ(SecOC_CSM_Register(b), 0);
    ASSERT_EQ(SecOC_CSM_Register(c), 0);
    // Unregistering only empties the slot; unlike replacement by a namesake it does not free the
    // record, hence the free() that follows.
    ASSERT_EQ(SecOC_CSM_Unregister("B"), 0);
    free(b);
    tSecOCCSM* c2 = heapCSM("C");
    ASSERT_EQ(SecOC_CSM_Register(c2), 0);
    // The empty slot 1 lies before the namesake in slot 2, so c2 settles there and c is neither
    // replaced nor freed. Lookup by name then gives the lower of the two.
    EXPECT_EQ(SecOC_CSM_Slot(c2), 1);
    EXPECT_EQ(SecOC_CSM_Slot(c), 2);
    EXPECT_EQ(SecOC_CSM_Find("C"), c2);
    EXPECT_EQ(SecOC_CSM_Unregister("nothing"), -1);
}

TEST_F(SecOCReg, FullRegistryRefusesAndFindWithoutNameGivesTheLowestSlot)
{
    // The registrations point at these names until the fixture frees them.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (int i = 0; i < SECOC_REG_SIZE; i++)
            v.push_back("F" + std::to_string(i));
        return v;
    }();
    std::vector<tSecOCFVM*> regs;
    for (auto& n : names) {
        // The vector of names is complete before the first c_str() is taken, so no later growth
        // can move the strings.
        regs.push_back(heapFVM(n.c_str()));
        ASSERT_EQ(SecOC_FVM_Register(regs.back()), 0);
    }
    tSecOCFVM* extra = heapFVM("extra");
    // With all SECOC_REG_SIZE slots taken and no namesake to replace, the record is refused and
    // still belongs to the caller.
    EXPECT_EQ(SecOC_FVM_Register(extra), -1);
    free(extra);
    ASSERT_EQ(SecOC_FVM_Unregister("F0"), 0);
    free(regs[0]);
    EXPECT_EQ(SecOC_FVM_Find(nullptr), regs[1]);
    EXPECT_EQ(SecOC_FVM_Find("F7"), regs[7]);
}

TEST_F(SecOCReg, BuiltInVerifyComparesAllBitsAndChecksTheKey)
{
    const auto key = rbstest::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const unsigned char in[] = {0x01, 0x23, 0xAA, 0x55, 0x00, 0x07};
    unsigned char mac[64] = {};
    int macLen = 0;
    ASSERT_EQ(SecOC_CMAC_Generate(key.data(), 16, in, sizeof in, mac, &macLen, nullptr), 0);
    EXPECT_EQ(macLen, 16);
    unsigned char tag[16];
    Crypto_AesCmac(key.data(), in, sizeof in, tag);
    EXPECT_EQ(memcmp(mac, tag, 16), 0);

    // M = 28: the top 28 bits of the tag as a value, least significant byte first.
    const uint32_t v = ((uint32_t{tag[0]} << 24) | (tag[1] << 16) | (tag[2] << 8) | tag[3]) >> 4;
    // For tag bytes 12 34 56 7x, v is 0x01234567 and rx holds 67 45 23 01. The upper half of rx[3]
    // lies outside the 28 bits.
    unsigned char rx[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                           static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    EXPECT_EQ(SecOC_CMAC_Verify(key.data(), 16, in, sizeof in, rx, 28, nullptr), 0);
    // A comparison of whole bytes only would stop after 24 bits and accept this value.
    rx[3] ^= 0x0F;   // only the top four of the 28 bits differ
    EXPECT_EQ(SecOC_CMAC_Verify(key.data(), 16, in, sizeof in, rx, 28, nullptr), -1);
    // Flipping the same bits again restores the valid MAC, so the refusals below come from the
    // lengths alone.
    rx[3] ^= 0x0F;
    // The tag has 128 bits, so 129 is out of range; 0 is refused too, as it would leave nothing to
    // compare.
    EXPECT_EQ(SecOC_CMAC_Verify(key.data(), 16, in, sizeof in, rx, 129, nullptr), -1);
    EXPECT_EQ(SecOC_CMAC_Verify(key.data(), 16, in, sizeof in, rx, 0, nullptr), -1);
    EXPECT_EQ(SecOC_CMAC_Verify(key.data(), 15, in, sizeof in, rx, 28, nullptr), -1);

    const std::vector<unsigned char> key32(32, 0x11);
    unsigned char none[64] = {};
    // Cleared because the earlier call left 16 here; a refused key must leave the length
    // untouched.
    macLen = 0;
    EXPECT_EQ(SecOC_CMAC_Generate(key32.data(), 32, in, sizeof in, none, &macLen, nullptr), -1);
    EXPECT_EQ(macLen, 0);
    EXPECT_EQ(SecOC_CMAC_Generate(nullptr, 16, in, sizeof in, none, &macLen, nullptr), -1);
}

TEST_F(SecOCReg, BuiltInCleanupUnregistersAndAdaptersGiveFullTags)
{
    ASSERT_EQ(SecOC_CMAC_EnsureRegistered(), 0);
    tSecOCCSM* b = SecOC_CSM_Find("KS_CMAC_AES128");
    ASSERT_NE(b, nullptr);
    // Registering again is harmless: the same record stays in place, so pointers to it remain
    // valid.
    ASSERT_EQ(SecOC_CMAC_EnsureRegistered(), 0);
    EXPECT_EQ(SecOC_CSM_Find("KS_CMAC_AES128"), b);
    EXPECT_EQ(SecOC_CMAC_Cleanup(b, nullptr), 0);
    EXPECT_EQ(SecOC_CSM_Find("KS_CMAC_AES128"), nullptr);

    const auto key = rbstest::fromHex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b");
    const auto* msg = reinterpret_cast<const unsigned char*>("Hi There");
    // Sized for the longest of the three tags, the 64 bytes of HMAC-SHA-512.
    unsigned char mac[64];
    int len = 0;
    EXPECT_EQ(SecOC_MAC_HmacSha256(key.data(), 20, msg, 8, mac, &len), 0);
    EXPECT_EQ(len, 32);
    EXPECT_EQ(mac[0], 0xb0);
    EXPECT_EQ(SecOC_MAC_HmacSha512(key.data(), 20, msg, 8, mac, &len), 0);
    EXPECT_EQ(len, 64);
    EXPECT_EQ(mac[0], 0x87);
    EXPECT_EQ(SecOC_MAC_CmacAes128(key.data(), 20, msg, 8, mac, &len), 0);
    EXPECT_EQ(len, 16);
}
