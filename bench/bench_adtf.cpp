/*
 * ADTF and ADAS-RP couplings: reading one received fragment of a 1000-element stream into its
 * buffer (target: at most 20 us), delivering its 1000 mapped elements to their quantities (at
 * most 20 us), and one ADAS-RP out phase that sends a vehicle state (at most 2 us; the send
 * call itself costs about that on the loopback interface), also averaged over the cycles of
 * the default send interval.
 */
#include "core/Core.h"
#include "core/SimCore.h"
#include "cosim/adasrp/ADASRP.h"
#include "cosim/adtf/adtfInt.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

enum { N_ELEM = 1000 };

/* 1000 elements: 250 structs of a double, a float, a 16-bit and an 8-bit integer */
tADTFStream* stream1000(void)
{
    static tADTFStream* s = [] {
        DDict_Init();
        auto st = std::make_unique<tADTFStream>();
        strcpy(st->Name, "Big");
        strcpy(st->DDLName, "S");
        st->Input = 1;
        adtf.InStreams.push_back(std::move(st));
        const char* ddl =
            "<stream name=\"S\" type=\"T\"/>"
            "<struct name=\"E\" alignment=\"8\">"
            "<element name=\"d\" type=\"tFloat64\" bytepos=\"0\" alignment=\"8\" arraysize=\"1\"/>"
            "<element name=\"f\" type=\"tFloat32\" bytepos=\"8\" alignment=\"4\" arraysize=\"1\"/>"
            "<element name=\"s\" type=\"tInt16\" bytepos=\"12\" alignment=\"2\" arraysize=\"1\"/>"
            "<element name=\"c\" type=\"tUInt8\" bytepos=\"14\" alignment=\"1\" arraysize=\"1\"/></struct>"
            "<struct name=\"T\"><element name=\"e\" type=\"E\" bytepos=\"0\" alignment=\"8\" arraysize=\"250\"/></struct>";
        if (ADTF_ReadDDLString(ddl) != 0)
            return (tADTFStream*)nullptr;
        return adtf.InStreams.back().get();
    }();
    return s;
}

void BM_ADTF_DeserializeFragment1000(benchmark::State& state)
{
    tADTFStream* s = stream1000();
    if (!s || s->nElem != N_ELEM || s->nFrag != 1) {
        state.SkipWithError("the 1000-element stream was not built");
        return;
    }
    std::vector<unsigned char> payload(s->FragSize[0]);
    for (size_t i = 0; i < payload.size(); i++)
        payload[i] = (unsigned char)i;
    for (auto _ : state) {
        ADTF_DeserializeFragment(payload.data(), (uint32_t)payload.size(), s, 0);
        benchmark::DoNotOptimize(s->Buf.data());
        benchmark::ClobberMemory();
    }
    if (s->Elems[N_ELEM - 1]->Data[0] != payload[s->Elems[N_ELEM - 1]->SerOff])
        state.SkipWithError("the last element was not read");
}
BENCHMARK(BM_ADTF_DeserializeFragment1000)->Unit(benchmark::kMicrosecond);

/* every element mapped to a double quantity of its own, written directly (ADTF.useDVA 0) or as
 * direct-variable-access writes */
std::vector<double>& quantValues(void)
{
    static std::vector<double> v(N_ELEM);
    return v;
}

bool mapAll(tADTFStream* s)
{
    static bool done = false;
    if (done)
        return true;
    for (uint32_t i = 0; i < s->nElem; i++) {
        const std::string q = "BenchQ." + std::to_string(i);
        if (!DDefDouble(nullptr, q.c_str(), "", &quantValues()[i], DVA_IO_In))
            return false;
        s->Elems[i]->QuantName = q;
        s->Elems[i]->Factor = 2.0f;
    }
    ADTF_LinkQuants();
    done = true;
    return s->Elems[0]->QuantVar != nullptr;
}

void BM_ADTF_Deliver1000(benchmark::State& state)
{
    tADTFStream* s = stream1000();
    if (!s || !mapAll(s)) {
        state.SkipWithError("the elements were not mapped");
        return;
    }
    adtf.UseDVA = (int)state.range(0);
    for (auto _ : state) {
        ADTF_DeliverStream(s);
        if (adtf.UseDVA) {
            /* the jobs are applied at IO_In as every cycle does, outside the figure */
            state.PauseTiming();
            DVA_ApplyAtPlace(DVA_IO_In);
            state.ResumeTiming();
        }
        benchmark::ClobberMemory();
    }
    const double want = DDTypeInfo[s->Elems[5]->ElemType].Read(s->Elems[5]->Data) * 2.0;
    if (quantValues()[5] != want)
        state.SkipWithError("the quantity did not take the element's value");
}
BENCHMARK(BM_ADTF_Deliver1000)->Arg(0)->Arg(1)->ArgName("useDVA")->Unit(benchmark::kMicrosecond);

void BM_ADASRP_Out(benchmark::State& state)
{
    /* the framework's socket takes the datagrams and is drained now and then */
    const int fw = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t l = sizeof a;
    if (fw < 0 || bind(fw, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fw, reinterpret_cast<sockaddr*>(&a), &l) != 0) {
        state.SkipWithError("no framework socket");
        return;
    }
    DDict_Init();
    SimCore.SimParam = InfoCreate();
    InfoSetString(SimCore.SimParam, "ADASRP.Host", "127.0.0.1");
    InfoSetStringF(SimCore.SimParam, "ADASRP.Port", "%d", ntohs(a.sin_port));
    /* every call sends (range 0), or the default interval of 0.1 s: one send in 100 cycles */
    InfoSetString(SimCore.SimParam, "ADASRP.SendInterval", state.range(0) ? "0.1" : "0.0005");
    SimCore.DeltaT = 0.001;
    SimCore.State = SCState_StartWait;
    if (ADASRP_TestRun_Start() != 0 || !ADASRP_GetInfo().Open) {
        state.SkipWithError("the coupling did not open");
        close(fw);
        return;
    }
    SimCore.State = SCState_Simulate;
    unsigned char buf[512];
    int n = 0, failed = 0;
    for (auto _ : state) {
        failed += ADASRP_Out() != 0;
        if (++n % 64 == 0) {
            state.PauseTiming();
            while (recv(fw, buf, sizeof buf, MSG_DONTWAIT) > 0) {
            }
            state.ResumeTiming();
        }
    }
    ADASRP_TestRun_End();
    close(fw);
    InfoDestroy(SimCore.SimParam);
    SimCore.SimParam = nullptr;
    if (failed)
        state.SkipWithError("a vehicle state was not sent");
}
BENCHMARK(BM_ADASRP_Out)->Arg(0)->Arg(1)->ArgName("defaultInterval")->Unit(benchmark::kMicrosecond);

} // namespace
