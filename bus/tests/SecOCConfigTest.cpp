/*
 * SecOC configuration and secured-PDU records: key lines, DataIds, CSM uses, freshness-value
 * sources, the settings of a PDU, their limits, and that no key byte reaches a message.
 */
#include "bus/secoc/SecOC.h"
#include "bus/secoc/secocInt.h"
#include "bus/tests/rbsTestUtil.h"

using rbstest::infoFromText;
using rbstest::LogCapture;

namespace {

constexpr const char* kKey16 = "2b 7e 15 16 28 ae d2 a6 ab f7 15 88 09 cf 4f 3c";

// Joins n copies with single blanks between them and none at the ends: repeat("11", 3) gives "11
// 11 11", and n = 0 gives an empty string.
std::string repeat(const char* tok, int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += std::string(i ? " " : "") + tok;
    return s;
}

/* A user CSM with every operation; NewData hands out a marker, Cleanup frees nothing. */
int gFakeData = 0;
void* fakeNew(tInfo*, const char*) { return &gFakeData; }
int fakeCleanup(tSecOCCSM*, void*) { return 0; }
int fakeGen(const unsigned char*, int, const unsigned char*, int, unsigned char*, int* n, void*) { *n = 16; return 0; }
int fakeVerify(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int, void*) { return 0; }

} // namespace

// The fixture owns whatever its helpers create and releases it in TearDown, so the tests can leave
// at any ASSERT. The registry refers to the CSM and FVM members by address, which is why it is
// emptied before they go away.
struct SecOCConfig : ::testing::Test {
    tSecOCCSM hmac{const_cast<char*>("HMAC"), fakeNew, nullptr, fakeCleanup, fakeGen, fakeVerify};
    // This CSM can generate but has no verify function; naming it in a configuration must make the
    // reading fail.
    tSecOCCSM noVerify{const_cast<char*>("NoVerify"), fakeNew, nullptr, fakeCleanup, fakeGen, nullptr};
    // Registered only so that the name "MyFVM" can be found and selected. The callbacks do nothing
    // and report success, and its data pointer is null.
    tSecOCFVM fvm{"MyFVM", [](tInfo*, const char*) -> void* { return nullptr; }, nullptr, nullptr,
                  [](void*, uint16_t, uint64_t, int, unsigned char*, int, int, uint64_t*, int*) { return 0; },
                  [](void*, uint16_t, uint64_t*, int*) { return 0; }, nullptr,
                  [](tSecOCFVM*, void*) { return 0; }};
    std::vector<tInfo*> infos;
    std::vector<tRBSPDU*> pdus;
    std::vector<tSecOC*> configs;

    void SetUp() override
    {
        // Starts from an empty registry, so that what another test registered cannot be found by
        // name here.
        secocRegClearAll();
        SecOC_CSM_Register(&hmac);
        SecOC_CSM_Register(&noVerify);
        SecOC_FVM_Register(&fvm);
    }
    void TearDown() override
    {
        // The configurations go first, then the PDUs, whose secoc pointers lead to records of a
        // configuration, and the Infos last.
        for (tSecOC* s : configs)
            SecOC_Delete(s);
        for (tRBSPDU* p : pdus)
            RBS_PDU_Delete(p);
        for (tInfo* i : infos)
            InfoDestroy(i);
        // The built-in CSM leaves the registry with its last user. If it is still registered at
        // this point, it is cleaned up before the registry is emptied.
        if (tSecOCCSM* b = SecOC_CSM_Find("KS_CMAC_AES128"))
            SecOC_CMAC_Cleanup(b, nullptr);
        secocRegClearAll();
    }
    tSecOC* read(const std::string& text, const char* prefix = "RBS.0.")
    {
        infos.push_back(infoFromText(text));
        // Returns null for a refused configuration. Only a real one is noted for deletion, while
        // the Info is kept until TearDown in either case.
        tSecOC* s = iRead_SecOCParameters(infos.back(), prefix);
        if (s)
            configs.push_back(s);
        return s;
    }
    tRBSPDU* pdu(const char* name, int len)
    {
        tRBSPDU* p = rbstest::newPDU(name);
        p->length = static_cast<uint8_t>(len);
        pdus.push_back(p);
        return p;
    }
    tSecOCPDU* secure(tSecOC* s, tRBSPDU* p, const std::string& descText)
    {
        infos.push_back(infoFromText(descText));
        // The result goes into p->secoc even when it is null, as it is for a refused or unsecured
        // PDU. SecOC_LinkPDUs and the tests reach the record from the PDU through this pointer.
        tSecOCPDU* r = iRead_SecOCPDUNew(s, infos.back(), p, nullptr);
        p->secoc = r;
        return r;
    }
};


TEST_F(SecOCConfig, WithoutTheKeySecOCThereIsNoneAndNoMessage)
{
    LogCapture log;
    // The key "SecOC" itself turns the function on; key bytes alone are ignored, without a
    // message.
    EXPECT_EQ(read("RBS.0.SecOC.SecretKeys = " + std::string(kKey16) + "\n"), nullptr);
    EXPECT_TRUE(log.own.empty());
    // A simulation without configuration secures no PDU.
    tRBSPDU* p = pdu("P", 8);
    EXPECT_EQ(secure(nullptr, p, "PDU.P.SecOC = 24 47 292 0 64 8 39 0\n"), nullptr);
    EXPECT_EQ(p->kind, RBS_PDU_Signal);
}

TEST_F(SecOCConfig, KeyLinesMakeDefaultKeyKeyEntriesAndDataIds)
{
    // An unlabelled 16-byte line without DataIds becomes the default key and no table entry. With
    // a DataId list it makes an entry with id 0, and a label such as "0x2:" sets the id instead.
    // 64 bytes is the longest key allowed.
    tSecOC* s = read("RBS.0.SecOC = on\nRBS.0.SecOC.SecretKeys:\n"
                     "\t# a comment line\n"
                     "\t" + std::string(kKey16) + "\n"
                     "\t" + repeat("11", 16) + " 0x10,20,0x7\n"
                     "\t0x2: " + repeat("ab", 64) + "\n"
                     "\t   \n"
                     "\t5:\n"
                     "\t" + repeat("01", 5) + "\n");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "on");
    ASSERT_EQ(s->defKeyLen, 16);
    EXPECT_EQ(s->defKey[0], 0x2b);
    EXPECT_EQ(s->defKey[15], 0x3c);
    // The blank line makes no key; the others one each.
    ASSERT_EQ(s->nKeys, 4);
    EXPECT_EQ(s->keys[0]->id, 0);
    EXPECT_EQ(s->keys[0]->length, 16);
    EXPECT_EQ(s->keys[0]->bytes[15], 0x11);
    ASSERT_EQ(s->nDataIds, 3);
    EXPECT_EQ(s->dataIds[0]->dataId, 0x10u);
    EXPECT_EQ(s->dataIds[1]->dataId, 20u);
    // The DataId entry points at the key in the table and does not hold a copy, so several DataIds
    // share one key.
    EXPECT_EQ(s->dataIds[2]->key, s->keys[0]);
    EXPECT_EQ(s->keys[1]->id, 2);
    EXPECT_EQ(s->keys[1]->length, 64);
    EXPECT_EQ(s->keys[1]->bytes[63], 0xab);
    // A label without bytes: a 0-byte key that the built-in CSM refuses.
    EXPECT_EQ(s->keys[2]->id, 5);
    EXPECT_EQ(s->keys[2]->length, 0);
    unsigned char mac[64];
    int n = 0;
    const unsigned char in[2] = {};
    EXPECT_EQ(SecOC_CMAC_Generate(s->keys[2]->bytes, s->keys[2]->length, in, 2, mac, &n, nullptr), -1);
    // An unlabelled line of another length stays zero-filled.
    EXPECT_EQ(s->keys[3]->length, 4);
    EXPECT_EQ(s->keys[3]->bytes[0], 0);
    // The built-in CSM is added as the last use, without CSMData.
    ASSERT_EQ(s->nCSMs, 1u);
    EXPECT_STREQ(s->csms[0]->reg->name, "KS_CMAC_AES128");
    EXPECT_EQ(s->csms[0]->csmData, nullptr);
}

TEST_F(SecOCConfig, RefusedConfigurationsAndTheirMessages)
{
    // "kind" is the log kind of the message and "msg" a part of its text; both kinds refuse the
    // configuration. The word numbers in the messages count from 1 and include the label: in "3:
    // cd -1 cd" the "3:" is word 1, so the -1 is word 3.
    struct Case { std::string text; int kind; std::string msg; } cases[] = {
        {"RBS.0.SecOC = x\n", 2, "iRead_SecOCParameters(): Error reading key RBS.0.SecOC.SecretKeys of quorvant "},
        {"RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys:\n\t1: " + repeat("cd", 65) + "\n", 2,
         "Error reading Secret Key(s). Only a key size of up to 64 bytes is supported"},
        {"RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys:\n\t" + repeat("cd", 16) + " 7,8\n\t" + repeat("ef", 16) + " 9,7\n", 2,
         "iRead_SecOCParameters(): DataId 7 already exists in table (key RBS.0.SecOC.SecretKeys of quorvant "},
        {"RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys:\n\t" + repeat("cd", 16) + " 7,zz\n", 2,
         "iRead_SecOCParameters(): Conversion of 'zz' to unsigned integer failed (key RBS.0.SecOC.SecretKeys"},
        /* words that are no hexadecimal number gave an all-zero key */
        {"RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys:\n\t" + repeat("cd", 15) + " xy\n", 2,
         "iRead_SecOCParameters(): word 16 of a line of key RBS.0.SecOC.SecretKeys is no hexadecimal number"},
        {"RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys:\n\t3: cd -1 cd\n", 2,
         "iRead_SecOCParameters(): word 3 of a line of key RBS.0.SecOC.SecretKeys is no hexadecimal number"},
        {"RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys = " + std::string(kKey16) + "\nRBS.0.SecOC.CSM = Missing\n", 1,
         "SecOC: CSM 'Missing' not registered"},
        {"RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys = " + std::string(kKey16) + "\nRBS.0.SecOC.CSM = NoVerify\n", 1,
         "SecOC: CSM 'NoVerify' has no registered function to verify the MAC"},
        {"RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys = " + std::string(kKey16) + "\nRBS.0.SecOC.FVM = Other\n", 1,
         "SecOC: FVM Other not registered"},
        {"RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys = " + std::string(kKey16) + "\nRBS.0.SecOC.FVM:\n\t1 2 3 4 5\n", 2,
         "iRead_SecOCParameters(): Error reading key RBS.0.SecOC.FVM of quorvant "},
        {"RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys = " + std::string(kKey16) + "\nRBS.0.SecOC.FVM:\n\t1 2 3 64 5 6 100\n", 2,
         "iRead_SecOCParameters(): Error reading key RBS.0.SecOC.FVM of quorvant "},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the count of exactly 1 cannot include a message from the
        // case before.
        LogCapture log;
        EXPECT_EQ(read(c.text), nullptr) << c.msg;
        EXPECT_EQ(log.count(c.kind, c.msg), 1) << c.msg;
        // Messages about key lines name the key, never its bytes.
        EXPECT_EQ(log.count(2, "cd cd"), 0);
    }
}

TEST_F(SecOCConfig, CSMUsesDefaultKeysAndTheDefKeyReader)
{
    // HMAC is listed twice but gives one use, and the line starting with "#" gives none. The
    // built-in CSM is still added as the last use, and it reads the default key stored under its
    // own name.
    tSecOC* s = read("RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys = " + std::string(kKey16) +
                     "\nRBS.0.SecOC.CSM:\n\tHMAC\n\t#KS_CMAC_AES128\n\tHMAC\n"
                     "RBS.0.SecOC.CSM.HMAC.DefSecretKey = 01 02 03\n"
                     "RBS.0.SecOC.CSM.KS_CMAC_AES128.DefSecretKey = " + repeat("0f", 16) + "\n");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->nCSMs, 2u);
    EXPECT_EQ(s->csms[0]->reg, &hmac);
    EXPECT_EQ(s->csms[0]->csmData, &gFakeData);
    EXPECT_EQ(s->csms[0]->slot, 0);
    ASSERT_EQ(s->csms[0]->defKeyLen, 3);
    EXPECT_EQ(s->csms[0]->defKey[2], 3);
    EXPECT_STREQ(s->csms[1]->reg->name, "KS_CMAC_AES128");
    EXPECT_EQ(s->csms[1]->defKeyLen, 16);
    tRBS rbs{};
    rbs.secoc = s;
    // Without a name the data of the first use is returned. The built-in CSM has no data and no
    // FVM is configured, so the next two calls give null.
    EXPECT_EQ(SecOC_GetCSMData(&rbs, nullptr), &gFakeData);
    EXPECT_EQ(SecOC_GetCSMData(&rbs, "KS_CMAC_AES128"), nullptr);
    EXPECT_EQ(SecOC_GetFVMData(&rbs), nullptr);

    tInfo* inf = infoFromText("A.DefSecretKey = " + repeat("77", 65) + "\nB.DefSecretKey = \nC.DefSecretKey = 1ff 2\n");
    infos.push_back(inf);
    unsigned char* buf = nullptr;
    // Starts at 5 so that the 0 after the refused 65-byte key is seen to come from the reader. A
    // missing key is no error: it returns 0 and leaves the buffer null.
    int len = 5;
    LogCapture log;
    EXPECT_EQ(SecOC_ReadDefKey(inf, "A", &buf, &len), -1);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(log.count(2, "Only a key size of up to 64 bytes"), 1);
    EXPECT_EQ(SecOC_ReadDefKey(inf, "Missing", &buf, &len), 0);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(SecOC_ReadDefKey(inf, "C", &buf, &len), 0);
    ASSERT_EQ(len, 2);
    // A word with more than eight bits keeps its low byte, so "1ff" becomes 0xff.
    EXPECT_EQ(buf[0], 0xff);
    // The buffer made by SecOC_ReadDefKey belongs to the caller.
    free(buf);
}

TEST_F(SecOCConfig, PDUSettingsAlgorithmsAndKeyPrecedence)
{
    tSecOC* s = read("RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys:\n\t" + std::string(kKey16) +
                     "\n\t" + repeat("22", 16) + " 300\n\t4: " + repeat("44", 16) + "\n"
                     "RBS.0.SecOC.CSM = HMAC\nRBS.0.SecOC.CSM.HMAC.DefSecretKey = 33 33\n");
    ASSERT_NE(s, nullptr);
    // These are the addresses inside the configuration. The records are compared with them by
    // pointer, because a record refers to the chosen key without copying it; the key must
    // therefore live as long as the record.
    const unsigned char* defKey = s->defKey;
    const unsigned char* dataIdKey = s->keys[0]->bytes;
    const unsigned char* key4 = s->keys[1]->bytes;
    const unsigned char* hmacKey = s->csms[0]->defKey;

    struct Case { const char* mac; const char* id; const char* csm; const unsigned char* key; int kind; const char* alg; };
    // "id" begins with the DataId and the key id, where -1 stands for no key id. DataId 300 is in
    // the key table and 301 is not, so 301 falls through to the default key of the CSM, and to the
    // general default key where the CSM has none or was not found.
    const Case cases[] = {
        {"24,47,HMAC", "300 4 0 0", "HMAC", key4, 2, "HMAC"},                      // key id wins
        {"24,47,HMAC", "300 -1 0 0", "HMAC", dataIdKey, 2, "HMAC"},                // then the DataId table
        {"24,47,HMAC", "301 -1 0 0", "HMAC", hmacKey, 2, "HMAC"},                  // then the CSM default key
        {"24,47", "301 -1 0 0", "HMAC", hmacKey, 0, nullptr},                      // no name: the first use
        {"24, 47, AES128-cmac", "301 -1 0 0", "KS_CMAC_AES128", defKey, 1, " AES128-cmac"},
        {"24,47, HMAC", "301 -1 0 0", nullptr, defKey, 2, " HMAC"},                // the blank belongs to the name
    };
    int i = 0;
    for (const Case& c : cases) {
        // Each case needs a PDU name of its own, since a name that is already known returns the
        // existing record and ignores the new settings.
        const std::string name = "P" + std::to_string(i++);
        tRBSPDU* p = pdu(name.c_str(), 8);
        LogCapture log;
        tSecOCPDU* r = secure(s, p, "PDU." + name + ".SecOC.Id = " + c.id + "\nPDU." + name + ".SecOC.MAC = " + c.mac +
                                        "\nPDU." + name + ".SecOC.FV = 64 8 39 0\n");
        ASSERT_NE(r, nullptr) << name;
        EXPECT_EQ(r->key, c.key) << name;
        EXPECT_EQ(r->algKind, c.kind) << name;
        EXPECT_STREQ(r->algName, c.alg) << name;
        if (c.csm)
            EXPECT_STREQ(r->csm ? r->csm->name : "", c.csm) << name;
        else
            EXPECT_EQ(log.count(1, "SecOC: No authentication algorithm found for PDU '" + name + "'"), 1);
        EXPECT_EQ(r->authLen, 24);
        EXPECT_EQ(r->authPos, 47);
    }
    // A second PDU of a known name shares its record; without Id or without MAC there is none.
    tRBSPDU* again = pdu("P0", 8);
    EXPECT_EQ(secure(s, again, "PDU.P0.SecOC.Id = 1 1 1 1\nPDU.P0.SecOC.MAC = 8,0\nPDU.P0.SecOC.FV = 0 0 0 0\n"),
              s->pdus[0]);
    LogCapture log;
    EXPECT_EQ(secure(s, pdu("Q", 8), "PDU.Q.SecOC.Id = 1 1 1 1\nPDU.Q.SecOC.FV = 0 0 0 0\n"), nullptr);
    EXPECT_EQ(secure(s, pdu("Q", 8), "PDU.Q.Signals:\n"), nullptr);
    EXPECT_TRUE(log.own.empty());
}

TEST_F(SecOCConfig, CompactKeyAuthenticLengthAndFieldLimits)
{
    tSecOC* s = read("RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys = " + std::string(kKey16) + "\n");
    ASSERT_NE(s, nullptr);
    tRBSPDU* p = pdu("SpeedSec", 8);
    // The compact key holds all settings in one line. The positions count bits: the MAC begins at
    // 47, in byte 5, and its 24 bits fill bytes 5 to 7. The truncated freshness value at 39 lies
    // in byte 4, which leaves bytes 0 to 3 for the 32 authentic bits.
    tSecOCPDU* r = secure(s, p, "PDU.SpeedSec.SecOC = 24 47 292 0 64 8 39 0\n");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->csm->name, "KS_CMAC_AES128");
    EXPECT_EQ(r->key, s->defKey);
    EXPECT_EQ(r->dataId, 292);
    EXPECT_EQ(r->fvLen, 64);
    EXPECT_EQ(r->truncFVLen, 8);
    EXPECT_EQ(r->truncFVPos, 39);
    EXPECT_EQ(r->keyId, -1);
    // Without AuthenticPDU the PDU is its own partner: 64 - 24 - 8 bits are authenticated.
    EXPECT_EQ(r->authenticLen, 32);
    EXPECT_EQ(p->partner, p);
    EXPECT_EQ(p->kind, RBS_PDU_Secured);

    tRBSPDU* auth = pdu("Auth", 4);
    tRBSPDU* sec = pdu("Sec", 8);
    // The partner has to be set before securing, because its length is then the authenticated one:
    // 4 bytes give 32 bits.
    sec->partner = auth;
    ASSERT_NE(secure(s, sec, "PDU.Sec.SecOC = 24 47 1 0 8 8 39 0\n"), nullptr);
    EXPECT_EQ(s->pdus[1]->authenticLen, 32);

    // Fields that leave the PDU's bytes or the value sizes of the securing path are refused.
    struct Case { const char* text; const char* key; } bad[] = {
        {"PDU.B.SecOC = 24 71 1 0 8 8 39 0\n", "PDU.B.SecOC "},      // MAC runs past byte 7
        {"PDU.B.SecOC = 24 47 1 0 8 8 71 0\n", "PDU.B.SecOC "},      // FV field past the end
        {"PDU.B.SecOC = 24 47 1 0 65 8 39 0\n", "PDU.B.SecOC "},     // F above 64
        {"PDU.B.SecOC = 24 47 1 0 8 8 -1 0\n", "PDU.B.SecOC "},
        {"PDU.B.SecOC = 24 47 1 0 8\n", "PDU.B.SecOC "},
        {"PDU.B.SecOC.Id = 1 1 1 1\nPDU.B.SecOC.MAC = 520,7\nPDU.B.SecOC.FV = 8 8 7 0\n", "PDU.B.SecOC.MAC "},
        {"PDU.B.SecOC.Id = 1 1 1\nPDU.B.SecOC.MAC = 8,7\nPDU.B.SecOC.FV = 8 8 7 0\n", "PDU.B.SecOC.Id "},
        {"PDU.B.SecOC.Id = 1 1 1 1\nPDU.B.SecOC.MAC = 8x,7\nPDU.B.SecOC.FV = 8 8 7 0\n", "PDU.B.SecOC.MAC "},
        {"PDU.B.SecOC.Id = 1 1 1 1\nPDU.B.SecOC.MAC = 8,7\nPDU.B.SecOC.FV = 8 8 7 0\nPDU.B.SecOC.MsgLink = 4 60\n",
         "PDU.B.SecOC.MsgLink "},
        {"PDU.B.SecOC.Id = 1 1 1 1\nPDU.B.SecOC.MAC = 8,7\nPDU.B.SecOC.FV = 8 8 15 0\nPDU.B.SecOC.MsgLink = 8 60 23\n",
         "PDU.B.SecOC.MAC "},                                         // link field past the authentic bytes
    };
    for (const Case& c : bad) {
        LogCapture log;
        tRBSPDU* b = pdu("B", 8);
        EXPECT_EQ(secure(s, b, c.text), nullptr) << c.text;
        EXPECT_EQ(log.count(2, std::string("(): Error reading key ") + c.key + "of quorvant "), 1) << c.text;
        // A refused PDU remains an ordinary signal PDU; its kind changes only when the settings
        // were accepted.
        EXPECT_EQ(b->kind, RBS_PDU_Signal);
    }
}

TEST_F(SecOCConfig, LinkingGivesFreshnessModes)
{
    // The first line defines structure 7, with its sync message at DataId 100, field widths of 2,
    // 8, 4 and 6 bits, and a period of 500. The fields follow each other: the message counter
    // starts at bit 2 and the trip counter at 2 + 8 + 4 = 14, with the largest value 2^6 - 1 = 63.
    // The -1 in the other line means no sync message, so there are two structures but one sync.
    tSecOC* s = read("RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys = " + std::string(kKey16) +
                     "\nRBS.0.SecOC.FVM:\n\t7 100 2 8 4 6 500\n\t# comment\n\t9 -1 1 1 1 1 0\n");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->nFVStructs, 2);
    ASSERT_EQ(s->nSyncs, 1);
    const tSecOCFVStruct* f = SecOC_FindFVStruct(s, 7);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->msgCounter.pos, 2);
    EXPECT_EQ(f->tripCounter.pos, 14);
    EXPECT_EQ(f->tripCounter.max, 63u);
    EXPECT_EQ(s->syncs[0]->tripCounter.pos, 4);
    EXPECT_EQ(s->syncs[0]->period, 500.0);

    tRBSECU ecu{};
    ecu.state = 1;
    tRBSPDU* syncP = pdu("Sync", 8);
    tRBSPDU* data = pdu("Data", 8);
    tRBSPDU* shortF = pdu("Short", 8);
    tRBSPDU* plain = pdu("Plain", 8);
    syncP->ecu = data->ecu = &ecu;
    // The third number is the DataId and the fourth selects the structure. Sync has the DataId 100
    // named by structure 7 and so becomes its sender, while Data merely uses the structure. Plain
    // names structure 3, which does not exist, and falls back to counting.
    ASSERT_NE(secure(s, syncP, "PDU.Sync.SecOC = 24 47 100 7 20 8 39 0\n"), nullptr);
    ASSERT_NE(secure(s, data, "PDU.Data.SecOC = 24 47 5 7 20 8 39 0\n"), nullptr);
    ASSERT_NE(secure(s, shortF, "PDU.Short.SecOC = 24 47 6 7 16 8 39 0\n"), nullptr);
    ASSERT_NE(secure(s, plain, "PDU.Plain.SecOC = 24 47 8 3 16 8 39 0\n"), nullptr);
    LogCapture log;
    // Linking comes after all PDUs are secured, since it joins the records with the structures and
    // with the sender of the sync message.
    SecOC_LinkPDUs(s);
    tSecOCPDU* r = static_cast<tSecOCPDU*>(syncP->secoc);
    EXPECT_EQ(r->fvMode, SECOC_FV_Sync);
    EXPECT_EQ(r->sync, s->syncs[0]);
    EXPECT_EQ(s->syncs[0]->sender, r);
    EXPECT_EQ(s->syncs[0]->resetCounter.value, 1u);
    EXPECT_EQ(r->lastEcuState, 1);
    ASSERT_NE(syncP->trigger, nullptr);
    EXPECT_STREQ(syncP->trigger->name, "Sync");
    // The condition is the constant 0, so it never gives a rising edge by itself.
    EXPECT_STREQ(syncP->trigger->condition, "0");
    EXPECT_EQ(syncP->trigger->targets[0], syncP);
    r = static_cast<tSecOCPDU*>(data->secoc);
    EXPECT_EQ(r->fvMode, SECOC_FV_Struct);
    EXPECT_EQ(r->fvStruct.fvId, 7);
    EXPECT_EQ(r->fvStruct.sync, s->syncs[0]);
    // 20 bits of structure do not fit an F of 16: the PDU keeps counting, with a warning.
    EXPECT_EQ(static_cast<tSecOCPDU*>(shortF->secoc)->fvMode, SECOC_FV_Counter);
    EXPECT_EQ(log.count(1, "'Short'"), 1);
    EXPECT_EQ(static_cast<tSecOCPDU*>(plain->secoc)->fvMode, SECOC_FV_Counter);

    // With an outside FVM every secured PDU gets mode 4.
    tSecOC* s2 = read("RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys = " + std::string(kKey16) + "\nRBS.0.SecOC.FVM = MyFVM\n");
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(s2->fvm, &fvm);
    tRBSPDU* q = pdu("Q", 8);
    ASSERT_NE(secure(s2, q, "PDU.Q.SecOC = 24 47 5 7 20 8 39 0\n"), nullptr);
    SecOC_LinkPDUs(s2);
    EXPECT_EQ(static_cast<tSecOCPDU*>(q->secoc)->fvMode, SECOC_FV_FVM);
    EXPECT_EQ(SecOC_GetDataId(q), 5);
    EXPECT_EQ(SecOC_GetDataId(nullptr), -1);
    EXPECT_EQ(SecOC_FindPDU(s2, "Q"), q->secoc);
}

TEST_F(SecOCConfig, BuiltInCSMStaysWhileAnotherConfigurationUsesIt)
{
    const std::string text = "RBS.0.SecOC = x\nRBS.0.SecOC.SecretKeys = " + std::string(kKey16) + "\n";
    tSecOC* a = read(text);
    tSecOC* b = read(text);
    ASSERT_TRUE(a && b);
    tSecOCCSM* builtin = SecOC_CSM_Find("KS_CMAC_AES128");
    EXPECT_EQ(a->csms[0]->reg, builtin);
    EXPECT_EQ(b->csms[0]->reg, builtin);
    // The built-in CSM is registered once and shared by both configurations. Deleting the first
    // must leave it in place for the second, and only the last user takes it out of the registry.
    SecOC_Delete(a);
    // The configuration was deleted by hand, so it is taken out of the list, or TearDown would
    // delete it again. It is the first element because it was read first.
    configs.erase(configs.begin());
    EXPECT_EQ(SecOC_CSM_Find("KS_CMAC_AES128"), builtin);
    SecOC_Delete(b);
    configs.clear();
    EXPECT_EQ(SecOC_CSM_Find("KS_CMAC_AES128"), nullptr);
}
