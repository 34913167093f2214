/*
 * Crypto: the MAC primitives behind the SecOC crypto service managers: AES block encryption,
 * AES-128 CMAC, SHA-256, SHA-512 and HMAC over both hashes.
 *
 * Every operation runs over Debian's nettle; the context records hold nettle's contexts, so no
 * cipher or hash code lives here. All functions work on caller-owned memory: none allocates,
 * logs or keeps state outside its context argument, so they may run in the per-cycle path of
 * any thread. Only encryption is offered (no AES decryption, no SHA-224 or SHA-384).
 */
#ifndef KS_BUS_CRYPTO_CRYPTO_H
#define KS_BUS_CRYPTO_CRYPTO_H

#include <cstdint>

#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/sha2.h>

/* An expanded AES key; rounds 10, 12 or 14, 0 after a failed expansion. */
struct tCryptoAesKey {
    union {
        aes128_ctx k128;
        aes192_ctx k192;
        aes256_ctx k256;
    } ctx;
    uint8_t rounds;
};

struct tCryptoSha256 {
    sha256_ctx ctx;
};
struct tCryptoSha512 {
    sha512_ctx ctx;
};

/* hmac holds the running MAC; start is its state right after the padded key was absorbed, the
 * restart point of Reinit. */
struct tCryptoHmacSha256 {
    hmac_sha256_ctx hmac;
    hmac_sha256_ctx start;
};
struct tCryptoHmacSha512 {
    hmac_sha512_ctx hmac;
    hmac_sha512_ctx start;
};

/* size: 16, 24 or 32 bytes, or 128, 192 or 256 bits. 0; -1 for any other size (rounds 0). */
int Crypto_AesExpandKey(const unsigned char* key, int size, tCryptoAesKey* out);
/* 0; -1 when the key's rounds are 0. */
int Crypto_AesEncryptBlock(const unsigned char in[16], unsigned char out[16], const tCryptoAesKey* key);
/* RFC 4493 with a 16-byte key; the whole 16-byte tag. */
void Crypto_AesCmac(const unsigned char key[16], const unsigned char* msg, int len, unsigned char tag[16]);

void Crypto_Sha256Init(tCryptoSha256* c);
void Crypto_Sha256Update(tCryptoSha256* c, const unsigned char* msg, unsigned len);
void Crypto_Sha256Final(tCryptoSha256* c, unsigned char digest[32]);
void Crypto_Sha256(const unsigned char* msg, unsigned len, unsigned char digest[32]);
/* Absorbs nBlocks whole 64-byte blocks. */
void Crypto_Sha256Transform(tCryptoSha256* c, const unsigned char* msg, unsigned nBlocks);

void Crypto_Sha512Init(tCryptoSha512* c);
void Crypto_Sha512Update(tCryptoSha512* c, const unsigned char* msg, unsigned len);
void Crypto_Sha512Final(tCryptoSha512* c, unsigned char digest[64]);
void Crypto_Sha512(const unsigned char* msg, unsigned len, unsigned char digest[64]);
void Crypto_Sha512Transform(tCryptoSha512* c, const unsigned char* msg, unsigned nBlocks);

/* Tag sizes above the digest size give the whole digest. */
void Crypto_HmacSha256Init(tCryptoHmacSha256* c, const unsigned char* key, unsigned keySize);
void Crypto_HmacSha256Reinit(tCryptoHmacSha256* c);
void Crypto_HmacSha256Update(tCryptoHmacSha256* c, const unsigned char* msg, unsigned len);
void Crypto_HmacSha256Final(tCryptoHmacSha256* c, unsigned char* tag, unsigned tagSize);
void Crypto_HmacSha256(const unsigned char* key, unsigned keySize, const unsigned char* msg, unsigned len,
                       unsigned char* tag, unsigned tagSize);

void Crypto_HmacSha512Init(tCryptoHmacSha512* c, const unsigned char* key, unsigned keySize);
void Crypto_HmacSha512Reinit(tCryptoHmacSha512* c);
void Crypto_HmacSha512Update(tCryptoHmacSha512* c, const unsigned char* msg, unsigned len);
void Crypto_HmacSha512Final(tCryptoHmacSha512* c, unsigned char* tag, unsigned tagSize);
void Crypto_HmacSha512(const unsigned char* key, unsigned keySize, const unsigned char* msg, unsigned len,
                       unsigned char* tag, unsigned tagSize);

/* Constant-time comparison of MACs: nettle's memeql_sec (nettle/memops.h). */

#endif
