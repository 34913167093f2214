/*
 * SecOC: Crypto_AesCmac over the 14 bytes of a typical MAC input (target: at most 1 us) and the
 * built-in CSM's SecOC_CMAC_Verify of a 24-bit truncated MAC (at most 1.5 us).
 */
#include "bus/crypto/Crypto.h"
#include "bus/secoc/SecOC.h"

#include <benchmark/benchmark.h>

namespace {

const unsigned char kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
/* DataId, eight authentic bytes, a 32-bit freshness value. */
const unsigned char kInput[14] = {0x01, 0x24, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 9};

void BM_Crypto_AesCmac14(benchmark::State& state)
{
    unsigned char tag[16];
    for (auto _ : state) {
        Crypto_AesCmac(kKey, kInput, sizeof kInput, tag);
        benchmark::DoNotOptimize(tag);
    }
}
BENCHMARK(BM_Crypto_AesCmac14);

void BM_SecOC_CMAC_Verify24(benchmark::State& state)
{
    unsigned char tag[16];
    Crypto_AesCmac(kKey, kInput, sizeof kInput, tag);
    // The first 24 bits of the tag, least significant byte first.
    const unsigned char rx[3] = {tag[2], tag[1], tag[0]};
    if (SecOC_CMAC_Verify(kKey, 16, kInput, sizeof kInput, rx, 24, nullptr) != 0) {
        state.SkipWithError("the truncated MAC does not verify");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(SecOC_CMAC_Verify(kKey, 16, kInput, sizeof kInput, rx, 24, nullptr));
}
BENCHMARK(BM_SecOC_CMAC_Verify24);

} // namespace
