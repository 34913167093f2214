/*
 * Securing and verification of secured PDUs: the data to authenticate, freshness values of the
 * four modes, the truncated MAC and the message link, against the AES-CMAC fixture that
 * oracle_secoc.py computes with python3-cryptography.
 */
#include "bus/rbs/RBS.h"
#include "bus/secoc/SecOC.h"
#include "bus/tests/rbsTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using rbstest::fromHex;

namespace secocrun {

struct SecCase {
    uint32_t dataId;
    std::vector<unsigned char> authentic, key, input, cmac;
    int A, F, V;
    uint64_t fv;
};

std::map<std::string, SecCase> loadCases()
{
    std::map<std::string, SecCase> out;
    std::ifstream in(KS_TEST_DATA_DIR "/secoc_cases.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string name, id, auth, fv, key, inp, mac;
        SecCase c;
        ls >> name >> id >> auth >> c.A >> c.F >> c.V >> fv >> key >> inp >> mac;
        c.dataId = static_cast<uint32_t>(std::stoul(id, nullptr, 16));
        c.authentic = fromHex(auth);
        c.fv = std::stoull(fv, nullptr, 16);
        c.key = fromHex(key);
        c.input = fromHex(inp);
        c.cmac = fromHex(mac);
        out[name] = c;
    }
    return out;
}

/* A CSM over the built-in AES-CMAC that keeps every data to authenticate it is given. */
std::vector<std::vector<unsigned char>> generated;
int nVerify = 0;
int captureGenerate(const unsigned char* key, int keyLen, const unsigned char* in, int inLen, unsigned char* mac,
                    int* macLen, void* d)
{
    generated.emplace_back(in, in + inLen);
    return SecOC_CMAC_Generate(key, keyLen, in, inLen, mac, macLen, d);
}
int countVerify(const unsigned char* key, int keyLen, const unsigned char* in, int inLen, const unsigned char* mac,
                int bits, void* d)
{
    nVerify++;
    generated.emplace_back(in, in + inLen);
    return SecOC_CMAC_Verify(key, keyLen, in, inLen, mac, bits, d);
}

} // namespace secocrun

using namespace secocrun;

struct SecOCRun : ::testing::Test {
    std::map<std::string, SecCase> cases = loadCases();
    tSecOCCSM csm{};
    tSecOC    cfg{};
    tRBSPDU   sec{}, auth{};
    tRBSECU   ecu{};
    tSecOCPDU rec{};
    std::vector<unsigned char> key;

    void SetUp() override
    {
        generated.clear();
        nVerify = 0;
        csm.Generate = captureGenerate;
        csm.Verify = countVerify;
        sec.kind = RBS_PDU_Secured;
        sec.partner = &auth;
        sec.ecu = &ecu;
        auth.partner = &sec;
    }
    /* A data PDU of the fixture: secured PDU of 8 bytes, FV at bit 39 (8 bits), MAC at bit 47 (24 bits). */
    void use(const SecCase& c)
    {
        key = c.key;
        rec.key = key.data();
        rec.keyLen = static_cast<int>(key.size());
        rec.csm = &csm;
        rec.dataId = static_cast<int>(c.dataId);
        rec.authenticLen = c.A;
        rec.fvLen = c.F;
        rec.truncFVLen = 8;
        rec.truncFVPos = 39;
        rec.authLen = 24;
        rec.authPos = 47;
        rec.pdu = &sec;
        auth.length = static_cast<uint8_t>(c.authentic.size());
        if (!c.authentic.empty())
            memcpy(auth.data, c.authentic.data(), c.authentic.size());
    }
};

TEST_F(SecOCRun, DataPDUsOfModeZeroMatchTheCMACFixture)
{
    for (const char* name : {"demo", "a12", "id20"}) {
        SCOPED_TRACE(name);
        const SecCase& c = cases.at(name);
        use(c);
        generated.clear();
        rec.fvValue = 0;
        memset(sec.data, 0, sizeof sec.data);
        ASSERT_EQ(SecOC_TxPDU(&cfg, &rec, sec.data), 0);
        ASSERT_EQ(generated.size(), 1u);
        EXPECT_EQ(generated[0], c.input);   // mode 0: ceil(F/8) zero bytes of freshness
        EXPECT_EQ(sec.data[4], 1);          // the first FV sent is 1
        // The first 24 bits of the 16-byte MAC, most significant first, at bit 47: bytes 5 to 7.
        EXPECT_EQ(std::vector<unsigned char>(sec.data + 5, sec.data + 8),
                  std::vector<unsigned char>(c.cmac.begin(), c.cmac.begin() + 3));
    }
    // The demo's secured PDU: SpeedAuth 10 27 00 00 (100 km/h) under the RFC 4493 key.
    use(cases.at("demo"));
    rec.fvValue = 0;
    memset(sec.data, 0, sizeof sec.data);
    memcpy(sec.data, auth.data, 4);
    SecOC_TxPDU(&cfg, &rec, sec.data);
    EXPECT_EQ(std::vector<unsigned char>(sec.data, sec.data + 8), fromHex("10270000015f721f"));
}

TEST_F(SecOCRun, ModeZeroCountsAndWithoutKeyWritesOnlyTheFV)
{
    use(cases.at("demo"));
    for (int i = 1; i <= 3; i++) {
        SecOC_TxPDU(&cfg, &rec, sec.data);
        EXPECT_EQ(sec.data[4], i);
    }
    rec.key = nullptr;
    rec.keyLen = -1;
    memset(sec.data, 0xEE, 8);
    generated.clear();
    EXPECT_EQ(SecOC_TxPDU(&cfg, &rec, sec.data), 0);
    EXPECT_TRUE(generated.empty());
    EXPECT_EQ(sec.data[4], 4);
    EXPECT_EQ(std::vector<unsigned char>(sec.data + 5, sec.data + 8), fromHex("eeeeee"));
    EXPECT_EQ(SecOC_TxPDU(&cfg, nullptr, sec.data), -1);
    EXPECT_EQ(SecOC_TxPDU(&cfg, &rec, nullptr), -1);
}

TEST_F(SecOCRun, StructuredFVCountsMessagesAndRestartsOnANewResetCounter)
{
    use(cases.at("struct1"));
    tSecOCSync t{};
    t.resetCounter.value = 5;
    t.tripCounter.value = 3;
    rec.fvMode = SECOC_FV_Struct;
    rec.fvStruct.resetFlag = {0, 2, 0, 3};
    rec.fvStruct.msgCounter = {2, 6, 0, 63};
    rec.fvStruct.resetCounter = {8, 4, 0, 15};
    rec.fvStruct.tripCounter = {12, 4, 0, 15};
    rec.fvStruct.sync = &t;
    SecOC_TxPDU(&cfg, &rec, sec.data);
    SecOC_TxPDU(&cfg, &rec, sec.data);
    ASSERT_EQ(generated.size(), 2u);
    EXPECT_EQ(generated[0], cases.at("struct1").input);   // message counter 1
    EXPECT_EQ(generated[1], cases.at("struct2").input);   // message counter 2
    EXPECT_EQ(sec.data[4], 0x09);                          // the low 8 bits of the FV
    t.resetCounter.value = 6;
    SecOC_TxPDU(&cfg, &rec, sec.data);
    EXPECT_EQ(rec.fvStruct.msgCounter.value, 1u);
    EXPECT_EQ(rec.fvStruct.resetFlag.value, 2u);   // 6 masked to two bits
}

TEST_F(SecOCRun, SynchronisationMessageStepsStopsAndWraps)
{
    const SecCase& c = cases.at("sync");
    use(c);
    tSecOCSync t{};
    t.resetCounter = {0, 4, 0, 15};
    t.tripCounter = {4, 4, 1, 15};
    t.period = 0;
    t.sender = &rec;
    tRBSTrigger trg{};
    sec.trigger = &trg;
    rec.fvMode = SECOC_FV_Sync;
    rec.sync = &t;
    SecOC_TxPDU(&cfg, &rec, sec.data);
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_EQ(generated[0], c.input);   // DataId and the message value, no authentic data
    EXPECT_EQ(sec.data[4], 0x11);
    EXPECT_EQ(std::vector<unsigned char>(sec.data + 5, sec.data + 8),
              std::vector<unsigned char>(c.cmac.begin(), c.cmac.begin() + 3));
    t.resetCounter.value = 14;
    SecOC_TxPDU(&cfg, &rec, sec.data);
    SecOC_TxPDU(&cfg, &rec, sec.data);
    EXPECT_EQ(t.resetCounter.value, 15u);   // stops at 2^4 - 1
    // The sending ECU comes back (state 1, then 2): the trip counter wraps from its maximum to 1.
    t.tripCounter.value = 15;
    rec.lastEcuState = 1;
    ecu.state = 2;
    SecOC_TxPDU(&cfg, &rec, sec.data);
    EXPECT_EQ(t.tripCounter.value, 1u);
    EXPECT_EQ(trg.pending, 1);
    sec.trigger = nullptr;
}

TEST_F(SecOCRun, VerificationOutcomes)
{
    use(cases.at("demo"));
    const auto good = fromHex("10270000015f721f");
    auto arrive = [&](const std::vector<unsigned char>& s, bool authPresent) {
        memset(rec.rxSecured, 0, sizeof rec.rxSecured);
        memcpy(rec.rxSecured, s.data(), s.size());
        memcpy(rec.rxAuthentic, s.data(), 4);
        rec.rxSecuredPresent = 1;
        rec.rxAuthenticPresent = authPresent;
    };
    const unsigned char any = 0;
    arrive(good, false);
    EXPECT_EQ(SecOC_RxPDU(&cfg, &rec, &any), 1);   // the authentic part has not arrived: kept
    EXPECT_EQ(rec.rxSecuredPresent, 1);
    rec.rxAuthenticPresent = 1;
    EXPECT_EQ(SecOC_RxPDU(&cfg, &rec, &any), 0);
    EXPECT_EQ(generated.back(), cases.at("demo").input);   // receive: zero FV in the MAC input
    EXPECT_EQ(rec.rxSecuredPresent + rec.rxAuthenticPresent, 0);
    // Mode 0 checks no freshness: the same PDU again verifies.
    arrive(good, true);
    EXPECT_EQ(SecOC_RxPDU(&cfg, &rec, &any), 0);
    auto bad = good;
    bad[6] ^= 0x01;
    arrive(bad, true);
    EXPECT_EQ(SecOC_RxPDU(&cfg, &rec, &any), -1);
    EXPECT_EQ(rec.rxSecuredPresent + rec.rxAuthenticPresent, 0);
    EXPECT_EQ(SecOC_RxPDU(&cfg, &rec, nullptr), -1);
    EXPECT_EQ(SecOC_RxPDU(&cfg, nullptr, &any), -1);
}

TEST_F(SecOCRun, MessageLinkAndSynchronisationFailBeforeAnyMAC)
{
    use(cases.at("demo"));
    const unsigned char any = 0;
    // A 4-bit message link at bit 3 of the authentic part and at bit 39 of the secured PDU.
    rec.msgLinkLen = 4;
    rec.msgLinkPosAuth = 3;
    rec.msgLinkPosSec = 39;
    rec.rxAuthentic[0] = 0x05;
    rec.rxSecured[4] = 0x60;
    rec.rxSecuredPresent = rec.rxAuthenticPresent = 1;
    EXPECT_EQ(SecOC_RxPDU(&cfg, &rec, &any), -1);
    EXPECT_EQ(nVerify, 0);
    rec.msgLinkLen = 0;
    tSecOCSync t{};
    t.msgValue = 0x11;
    rec.fvMode = SECOC_FV_Sync;
    rec.sync = &t;
    rec.rxSecured[4] = 0x11;
    rec.rxSecuredPresent = rec.rxAuthenticPresent = 1;
    EXPECT_EQ(SecOC_RxPDU(&cfg, &rec, &any), -1);
    EXPECT_EQ(nVerify, 0);
}

TEST(SecOCBits, FieldsInBothByteOrders)
{
    unsigned char buf[4] = {};
    const uint16_t v = 0xABC;
    SecOC_PutBitsLE(buf, &v, 4, 12);
    EXPECT_EQ(buf[0], 0xC0);
    EXPECT_EQ(buf[1], 0xAB);
    uint16_t back = 0;
    SecOC_GetBitsLE(&back, buf, 4, 12);
    EXPECT_EQ(back, 0xABC);
    memset(buf, 0, sizeof buf);
    SecOC_PutBitsBE(buf, &v, 7, 12);   // most significant bit first from bit 7 of byte 0
    EXPECT_EQ(buf[0], 0xAB);
    EXPECT_EQ(buf[1], 0xC0);
    back = 0;
    SecOC_GetBits(&back, buf, 7, 12, 1);
    EXPECT_EQ(back, 0xABC);
}
