/*
 * The MAC primitives against published vectors: FIPS 197 appendix C, RFC 4493, and RFC 4231 and
 * FIPS 180-4 digests through the fixture that tests/oracle_crypto.py writes with hashlib.
 */
#include "bus/crypto/Crypto.h"
#include "bus/tests/rbsTestUtil.h"

#include <fstream>
#include <sstream>

using rbstest::fromHex;

namespace {

// Runs the AES, CMAC, SHA-2 and HMAC functions on known input and compares the results as
// lowercase hex text, so a mismatch prints readable bytes. The AES and CMAC expectations and one
// SHA-256 digest stand in the code; the other digests and tags come from a text file with one case
// per line. The last test needs no reference values: it takes the one-shot result as the reference
// and requires the init, update and final calls to give the same bytes.
std::string toHex(const unsigned char* p, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; i++) {
        // The width 02 keeps leading zeros, so 0x0a gives "0a"; without it the text would be
        // shorter than two digits per byte and miss the expected strings.
        snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

const std::string kCmacKey = "2b7e151628aed2a6abf7158809cf4f3c";
const std::string kCmacMsg = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                             "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

} // namespace

TEST(Crypto, AesEncryptBlockReproducesFips197AppendixC)
{
    const auto pt = fromHex("00112233445566778899aabbccddeeff");
    // The keys of the three published vectors are prefixes of one another, so this 32-byte key
    // serves every size.
    const auto key = fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    // The size may be given in bytes or in bits: 16 and 128 expect the same ciphertext, as do 24
    // and 192, and 32 and 256.
    struct Case { int size; const char* ct; } cases[] = {
        {16, "69c4e0d86a7b0430d8cdb78070b4c55a"}, {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {32, "8ea2b7ca516745bfeafc49904b496089"}, {128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {192, "dda97ca4864cdfe06eaf70a0ec0d7191"}, {256, "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const Case& c : cases) {
        tCryptoAesKey k;
        ASSERT_EQ(Crypto_AesExpandKey(key.data(), c.size, &k), 0) << c.size;
        unsigned char out[16];
        ASSERT_EQ(Crypto_AesEncryptBlock(pt.data(), out, &k), 0);
        EXPECT_EQ(toHex(out, 16), c.ct) << c.size;
    }
}

TEST(Crypto, AesKeyOfSize20FailsAndSoDoesEncryption)
{
    const auto key = fromHex("000102030405060708090a0b0c0d0e0f10111213");
    tCryptoAesKey k;
    EXPECT_EQ(Crypto_AesExpandKey(key.data(), 20, &k), -1);
    // k is not initialised above, so this 0 must have been written by the failing call. Encryption
    // with such a key is then refused too.
    EXPECT_EQ(k.rounds, 0);
    unsigned char in[16] = {}, out[16];
    EXPECT_EQ(Crypto_AesEncryptBlock(in, out, &k), -1);
}

TEST(Crypto, AesCmacReproducesRfc4493Examples)
{
    const auto key = fromHex(kCmacKey);
    const auto msg = fromHex(kCmacMsg);
    // Each case takes a prefix of the 64-byte message. 16 and 64 end on a full AES block, while 0
    // and 40 (two blocks and 8 bytes) need a padded last block.
    struct Case { int len; const char* tag; } cases[] = {
        {0, "bb1d6929e95937287fa37d129b756746"}, {16, "070a16b46b4d4144f79bdd9dd04a287c"},
        {40, "dfa66747de9ae63030ca32611497c827"}, {64, "51f0bebf7e3b9d92fc49741779363cfe"},
    };
    for (const Case& c : cases) {
        unsigned char tag[16];
        Crypto_AesCmac(key.data(), c.len ? msg.data() : nullptr, c.len, tag);
        EXPECT_EQ(toHex(tag, 16), c.tag) << c.len;
    }
}

TEST(Crypto, HmacAndShaMatchTheRfc4231AndFips180Fixture)
{
    std::ifstream in(KS_TEST_DATA_DIR "/crypto_cases.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string kind, keyHex, msgHex, want;
        unsigned tagLen = 0;
        // Extraction skips white space, so a blank field in the file would not read as empty but
        // would shift the later fields by one.
        ls >> kind >> keyHex >> msgHex >> tagLen >> want;
        const auto key = fromHex(keyHex), msg = fromHex(msgHex);
        const auto* m = msg.empty() ? nullptr : msg.data();
        const auto mlen = static_cast<unsigned>(msg.size());
        // 64 bytes hold the longest digest, SHA-512. A tagLen in the file must not exceed this.
        unsigned char out[64] = {};
        std::string got;
        if (kind == "hmac_sha256") {
            Crypto_HmacSha256(key.data(), static_cast<unsigned>(key.size()), m, mlen, out, tagLen);
            got = toHex(out, tagLen);
        } else if (kind == "hmac_sha512") {
            Crypto_HmacSha512(key.data(), static_cast<unsigned>(key.size()), m, mlen, out, tagLen);
            got = toHex(out, tagLen);
        } else if (kind == "sha256") {
            Crypto_Sha256(m, mlen, out);
            got = toHex(out, 32);
        } else {
            // Whatever kind was not matched above is hashed as SHA-512, so a new kind needs its
            // own branch before this one.
            Crypto_Sha512(m, mlen, out);
            got = toHex(out, 64);
        }
        EXPECT_EQ(got, want) << line;
        n++;
    }
    // Catches a file that was cut short; adding or removing a case means changing this number.
    EXPECT_EQ(n, 22);
    unsigned char d[32];
    Crypto_Sha256(reinterpret_cast<const unsigned char*>("abc"), 3, d);
    EXPECT_EQ(toHex(d, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Crypto, SeveralUpdatesEqualOneAndReinitRestartsWithTheKey)
{
    std::vector<unsigned char> msg(300);
    for (size_t i = 0; i < msg.size(); i++)
        msg[i] = static_cast<unsigned char>(i * 7 + 3);
    const unsigned total = static_cast<unsigned>(msg.size());
    // Pieces that cross block borders at odd places, and a whole-block Transform.
    const unsigned cuts[] = {0, 1, 63, 64, 130, 255, total};

    unsigned char one[64], many[64];
    Crypto_Sha256(msg.data(), total, one);
    tCryptoSha256 c256;
    Crypto_Sha256Init(&c256);
    // The last argument counts 64-byte blocks, so Update continues at offset 64. Transform must
    // also count these 64 bytes, because Final puts the total length into the padding.
    Crypto_Sha256Transform(&c256, msg.data(), 1);
    Crypto_Sha256Update(&c256, msg.data() + 64, total - 64);
    Crypto_Sha256Final(&c256, many);
    EXPECT_EQ(toHex(one, 32), toHex(many, 32));

    Crypto_Sha512(msg.data(), total, one);
    tCryptoSha512 c512;
    Crypto_Sha512Init(&c512);
    for (size_t i = 0; i + 1 < std::size(cuts); i++)
        Crypto_Sha512Update(&c512, msg.data() + cuts[i], cuts[i + 1] - cuts[i]);
    Crypto_Sha512Final(&c512, many);
    EXPECT_EQ(toHex(one, 64), toHex(many, 64));

    // The array has six bytes with its NUL; the length 5 passed below leaves the NUL out of the
    // key.
    const unsigned char key[] = "a key";
    Crypto_HmacSha256(key, 5, msg.data(), total, one, 32);
    tCryptoHmacSha256 h;
    Crypto_HmacSha256Init(&h, key, 5);
    Crypto_HmacSha256Update(&h, msg.data(), 17);   // abandoned: Reinit starts over
    Crypto_HmacSha256Reinit(&h);
    for (size_t i = 0; i + 1 < std::size(cuts); i++)
        Crypto_HmacSha256Update(&h, msg.data() + cuts[i], cuts[i + 1] - cuts[i]);
    Crypto_HmacSha256Final(&h, many, 32);
    EXPECT_EQ(toHex(one, 32), toHex(many, 32));

    Crypto_HmacSha512(key, 5, msg.data(), total, one, 64);
    tCryptoHmacSha512 h5;
    Crypto_HmacSha512Init(&h5, key, 5);
    // 200 bytes are one 128-byte block and 72 left over, so the next Update must first complete
    // the block begun here.
    Crypto_HmacSha512Update(&h5, msg.data(), 200);
    Crypto_HmacSha512Update(&h5, msg.data() + 200, total - 200);
    Crypto_HmacSha512Final(&h5, many, 64);
    EXPECT_EQ(toHex(one, 64), toHex(many, 64));
}
