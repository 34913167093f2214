/*
 * SecOC and the rest bus's declarations: Crypto_AesCmac over the 14 bytes of a typical MAC
 * input (target: at most 1 us), the built-in CSM's SecOC_CMAC_Verify of a 24-bit truncated MAC
 * (at most 1.5 us), and RBS_DeclQuants of a simulation of 100 frames of 8 signals with its
 * variable listing (at most 20 ms).
 */
#include "bus/crypto/Crypto.h"
#include "bus/rbs/RBS.h"
#include "bus/secoc/SecOC.h"
#include "core/SimCore.h"
#include "params/Params.h"
#include "quantities/DDict.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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

void BM_RBS_DeclQuants100x8(benchmark::State& state)
{
    char tmpl[] = "/tmp/ks_bench_rbs_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (dir == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", dir);
    const std::string head = "#QUORVANT1 - Do not remove this line!\n";
    std::ofstream(std::string(dir) + "/RBSParameters")
        << head << "FileIdent = Kestrion-RBSParameters 1\nRBS.0.BusType = CAN\nRBS.0.ConfigFile = Bus\n"
        << "RBS.0.Prefix = B\n";
    std::ofstream d(std::string(dir) + "/Bus");
    d << head << "FileIdent = Kestrion-CANParameters 1\n";
    for (int f = 0; f < 100; f++) {
        d << "TxFrame." << f << " = F" << f << " " << 0x100 + f << " 0 8 0 0 E" << f % 10 << "\n";
        d << "TxFrame." << f << ".TxMode = Cyclic 10000\nTxFrame." << f << ".PDUs:\n\tP" << f << " 0 LSB\n";
        d << "PDU.P" << f << " = 8\nPDU.P" << f << ".TxMode = Cyclic 10000\nPDU.P" << f << ".Signals:\n";
        for (int s = 0; s < 8; s++)
            d << "\tS" << s << " 8 " << 8 * s << " LSB \"km/h\" A_UINT8 LINEAR 0\n";
        for (int s = 0; s < 8; s++)
            d << "PDU.P" << f << ".Signal." << s << ".Coding. = [0, 255] 0 0.5\n";
    }
    d.close();
    DDict_Init();
    RBS_ModuleInit();
    tRBS* r = nullptr;
    if (RBS_Config_Read(nullptr, nullptr) != 0 || (r = RBS_GetInstance(0)) == nullptr || r->nTxFrames != 100) {
        state.SkipWithError("the simulation could not be configured");
    } else {
        for (auto _ : state) {
            // Every pass declares anew: the names of the last pass leave the registry.
            state.PauseTiming();
            RBS_NameReg_Delete(r->nameReg);
            r->nameReg = nullptr;
            r->nNames = 0;
            state.ResumeTiming();
            RBS_DeclQuants();
        }
        if (DDictFind("B.E9.P99.S7") == nullptr)
            state.SkipWithError("the signal quantities were not declared");
    }
    RBS_Cleanup();
    const std::string cmd = std::string("rm -rf '") + dir + "'";
    if (system(cmd.c_str()) != 0)
        state.SkipWithError("the temporary directory stayed");
}
BENCHMARK(BM_RBS_DeclQuants100x8)->Unit(benchmark::kMillisecond);

} // namespace
