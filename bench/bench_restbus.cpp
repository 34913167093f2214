/*
 * Rest-bus signal values: RBS_Bits_Get plus RBS_Bits_Set of a byte-aligned 16-bit signal
 * (target: at most 10 ns) and of a 12-bit MSB signal at bit offset 3 (at most 15 ns);
 * RBS_Signal_Decode with LINEAR (at most 20 ns); RBS_GetCRC_J1850 over 8 bytes (at most 20 ns).
 */
#include "bus/can/RBSFiles.h"
#include "bus/rbs/RBS.h"
#include "quantities/DDict.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

/* Get the signal, change it, set it back: what one receive and one transmit do per signal. */
void bitsRoundTrip(benchmark::State& state, int startBit, int size, int order)
{
    unsigned char pdu[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    unsigned char raw[8] = {};
    for (auto _ : state) {
        RBS_Bits_Get(raw, pdu, 8, startBit, size, order);
        raw[0] ^= 1;
        benchmark::DoNotOptimize(RBS_Bits_Set(pdu, 8, raw, startBit, size, order));
        benchmark::ClobberMemory();
    }
    unsigned char check[8] = {};
    RBS_Bits_Get(check, pdu, 8, startBit, size, order);
    if (memcmp(check, raw, 8) != 0)
        state.SkipWithError("the value read back differs from the one written");
}

void BM_RBSBits_Aligned16(benchmark::State& state)
{
    bitsRoundTrip(state, 16, 16, 0);
}
BENCHMARK(BM_RBSBits_Aligned16)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RBSBits_MSB12At3(benchmark::State& state)
{
    bitsRoundTrip(state, 3, 12, 1);
}
BENCHMARK(BM_RBSBits_MSB12At3)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RBSSignal_DecodeLinear(benchmark::State& state)
{
    tRBSCoding coding{};
    coding.factor = 0.01;
    coding.offset = -40;
    coding.rawMin = 0;
    coding.rawMax = 65535;
    coding.physMin = coding.physMax = NAN;
    tRBSSignal sig{};
    sig.dataType = RBS_DT_UINT16;
    sig.bitSize = 16;
    sig.compuMethod = RBS_CM_LINEAR;
    sig.coding = &coding;
    sig.nCoding = 1;
    tRBSNameEntry* var = RBS_NameReg_Add(nullptr, "Speed", "km/h", DDT_Double);
    if (var == nullptr) {
        state.SkipWithError("no RBS variable");
        return;
    }
    uint16_t raw = 12345;
    for (auto _ : state) {
        memcpy(sig.raw, &raw, 2);
        raw = static_cast<uint16_t>(raw + 1);
        benchmark::DoNotOptimize(RBS_Signal_Decode(1, 2, &sig, var));
    }
    if (sig.state != 1 || !(var->value.d > -40))
        state.SkipWithError("decoding gave no valid value");
    RBS_NameReg_Delete(var);
}
BENCHMARK(BM_RBSSignal_DecodeLinear)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RBSGetCRC_J1850_8Bytes(benchmark::State& state)
{
    unsigned char data[8] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    int par[2] = {0, 8};
    if (RBS_GetCRC_J1850(data, 8, 2, par) < 0) {
        state.SkipWithError("no CRC");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(data);
        benchmark::DoNotOptimize(RBS_GetCRC_J1850(data, 8, 2, par));
    }
}
BENCHMARK(BM_RBSGetCRC_J1850_8Bytes)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
