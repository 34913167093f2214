/*
 * Crypto: thin wrappers over nettle (see Crypto.h). The HMAC wrappers keep a copy of the keyed
 * context for Reinit; nettle's digest already restarts with the same key, the copy makes the
 * restart explicit and independent of that behaviour.
 */
#include "bus/crypto/Crypto.h"

#include <nettle/cmac.h>

#include <algorithm>
#include <cstring>

// The rounds value tells Crypto_AesEncryptBlock which union member is filled. It is cleared first,
// so a failed expansion leaves a key that the block function refuses, even if out held a usable
// one before.
int Crypto_AesExpandKey(const unsigned char* key, int size, tCryptoAesKey* out)
{
    if (out == nullptr)
        return -1;
    out->rounds = 0;
    if (key == nullptr)
        return -1;
    switch (size) {
    // Bytes and bits can share one switch because the accepted values do not overlap: 16 counts
    // bytes, 128 counts bits.
    case 16: case 128:
        aes128_set_encrypt_key(&out->ctx.k128, key);
        out->rounds = 10;
        return 0;
    case 24: case 192:
        aes192_set_encrypt_key(&out->ctx.k192, key);
        out->rounds = 12;
        return 0;
    case 32: case 256:
        aes256_set_encrypt_key(&out->ctx.k256, key);
        out->rounds = 14;
        return 0;
    default:
        return -1;
    }
}

int Crypto_AesEncryptBlock(const unsigned char in[16], unsigned char out[16], const tCryptoAesKey* key)
{
    if (key == nullptr || in == nullptr || out == nullptr)
        return -1;
    // nettle takes the destination before the source; the length 16 makes this a single block
    // without chaining.
    switch (key->rounds) {
    case 10: aes128_encrypt(&key->ctx.k128, 16, out, in); return 0;
    case 12: aes192_encrypt(&key->ctx.k192, 16, out, in); return 0;
    case 14: aes256_encrypt(&key->ctx.k256, 16, out, in); return 0;
    default: return -1;
    }
}

void Crypto_AesCmac(const unsigned char key[16], const unsigned char* msg, int len, unsigned char tag[16])
{
    cmac_aes128_ctx c;
    cmac_aes128_set_key(&c, key);
    // A null message or a length of 0 or less adds nothing, and the tag is then that of the empty
    // message. key and tag are not checked and must be valid.
    if (msg != nullptr && len > 0)
        cmac_aes128_update(&c, static_cast<size_t>(len), msg);
    cmac_aes128_digest(&c, 16, tag);
    // The context holds the expanded key and the subkeys.
    explicit_bzero(&c, sizeof c);
}

void Crypto_Sha256Init(tCryptoSha256* c) { sha256_init(&c->ctx); }
void Crypto_Sha256Update(tCryptoSha256* c, const unsigned char* msg, unsigned len)
{
    // With nothing to add, msg may be null.
    if (len > 0)
        sha256_update(&c->ctx, len, msg);
}
// nettle restarts the context after the digest, so it can take a new message without another Init.
void Crypto_Sha256Final(tCryptoSha256* c, unsigned char digest[32]) { sha256_digest(&c->ctx, 32, digest); }
void Crypto_Sha256(const unsigned char* msg, unsigned len, unsigned char digest[32])
{
    tCryptoSha256 c;
    Crypto_Sha256Init(&c);
    Crypto_Sha256Update(&c, msg, len);
    Crypto_Sha256Final(&c, digest);
}
// Goes through Update, so it can be mixed with calls of other lengths. The byte count is a 32-bit
// product: 3 blocks are 192 bytes, and nBlocks must stay below 67108864 or it wraps.
void Crypto_Sha256Transform(tCryptoSha256* c, const unsigned char* msg, unsigned nBlocks)
{
    Crypto_Sha256Update(c, msg, nBlocks * 64u);
}

void Crypto_Sha512Init(tCryptoSha512* c) { sha512_init(&c->ctx); }
void Crypto_Sha512Update(tCryptoSha512* c, const unsigned char* msg, unsigned len)
{
    if (len > 0)
        sha512_update(&c->ctx, len, msg);
}
void Crypto_Sha512Final(tCryptoSha512* c, unsigned char digest[64]) { sha512_digest(&c->ctx, 64, digest); }
void Crypto_Sha512(const unsigned char* msg, unsigned len, unsigned char digest[64])
{
    tCryptoSha512 c;
    Crypto_Sha512Init(&c);
    Crypto_Sha512Update(&c, msg, len);
    Crypto_Sha512Final(&c, digest);
}
// Blocks are 128 bytes here, which halves the limit: nBlocks must stay below 33554432.
void Crypto_Sha512Transform(tCryptoSha512* c, const unsigned char* msg, unsigned nBlocks)
{
    Crypto_Sha512Update(c, msg, nBlocks * 128u);
}

void Crypto_HmacSha256Init(tCryptoHmacSha256* c, const unsigned char* key, unsigned keySize)
{
    static const unsigned char none = 0;
    // A null key belongs with keySize 0; none only lends it a valid address and holds a single
    // byte.
    hmac_sha256_set_key(&c->hmac, keySize, key ? key : &none);
    // Saved after the key and before any message byte, so that Reinit can return to this point
    // without the key.
    c->start = c->hmac;
}
void Crypto_HmacSha256Reinit(tCryptoHmacSha256* c) { c->hmac = c->start; }
void Crypto_HmacSha256Update(tCryptoHmacSha256* c, const unsigned char* msg, unsigned len)
{
    if (len > 0)
        hmac_sha256_update(&c->hmac, len, msg);
}
void Crypto_HmacSha256Final(tCryptoHmacSha256* c, unsigned char* tag, unsigned tagSize)
{
    // nettle does not accept a length above the digest size. A tagSize of 16 writes the first 16
    // bytes; 40 writes 32 and leaves the rest of tag untouched.
    hmac_sha256_digest(&c->hmac, std::min(tagSize, 32u), tag);
}
void Crypto_HmacSha256(const unsigned char* key, unsigned keySize, const unsigned char* msg, unsigned len,
                       unsigned char* tag, unsigned tagSize)
{
    tCryptoHmacSha256 c;
    Crypto_HmacSha256Init(&c, key, keySize);
    Crypto_HmacSha256Update(&c, msg, len);
    Crypto_HmacSha256Final(&c, tag, tagSize);
    // Both states in c derive from the key. Unlike a plain memset before the end of a lifetime,
    // explicit_bzero is not optimised away.
    explicit_bzero(&c, sizeof c);
}

void Crypto_HmacSha512Init(tCryptoHmacSha512* c, const unsigned char* key, unsigned keySize)
{
    static const unsigned char none = 0;
    hmac_sha512_set_key(&c->hmac, keySize, key ? key : &none);
    c->start = c->hmac;
}
// Needs an earlier Init, which fills start; message bytes absorbed since then are discarded.
void Crypto_HmacSha512Reinit(tCryptoHmacSha512* c) { c->hmac = c->start; }
void Crypto_HmacSha512Update(tCryptoHmacSha512* c, const unsigned char* msg, unsigned len)
{
    if (len > 0)
        hmac_sha512_update(&c->hmac, len, msg);
}
void Crypto_HmacSha512Final(tCryptoHmacSha512* c, unsigned char* tag, unsigned tagSize)
{
    // The limit is 64 here: a tagSize of 100 writes 64 bytes.
    hmac_sha512_digest(&c->hmac, std::min(tagSize, 64u), tag);
}
void Crypto_HmacSha512(const unsigned char* key, unsigned keySize, const unsigned char* msg, unsigned len,
                       unsigned char* tag, unsigned tagSize)
{
    tCryptoHmacSha512 c;
    Crypto_HmacSha512Init(&c, key, keySize);
    Crypto_HmacSha512Update(&c, msg, len);
    Crypto_HmacSha512Final(&c, tag, tagSize);
    explicit_bzero(&c, sizeof c);
}
