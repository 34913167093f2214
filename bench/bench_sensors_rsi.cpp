// The raw-signal sensors' per-cycle paths: the wait at cycle begin with no GPU sensor process
// in use, one tick of a sensor's update cycle, and entering an ultrasonic result of 64 echoes
// spread over 12 sensors that share one process, a radar result of 2000 detections and a lidar
// result of 10000 scan points. A step that allocates fails its benchmark.
#include "bench/allocCounter.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "sensors/SensorCycle.h"
#include "sensors/gpu/GPUSensor.h"
#include "sensors/rsi/RSI.h"
#include "sensors/rsi/USonicRSI.h"
#include "sensors/rsi/LidarRSI.h"
#include "sensors/rsi/RadarRSI.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_GPUSensorWaitNoneInUse(benchmark::State& state)
{
    SimCore_GPUSensor_Init();
    SimCore.State = SimCore.NextState = SCState_Simulate;
    const long a0 = nAllocs;
    for (auto _ : state)
        SimCore_GPUSensor_WaitResults(nullptr);
    if (nAllocs != a0)
        state.SkipWithError("the wait allocated");
    SimCore.State = SimCore.NextState = SCState_Idle;
}
BENCHMARK(BM_GPUSensorWaitNoneInUse);

void BM_SensorCycleTick(benchmark::State& state)
{
    tSensorCycle c{};
    if (SensorCycle_Init(&c, 40, 3, 40, 0, 0) != 0) {
        state.SkipWithError("set-up failed");
        return;
    }
    int due = 0;
    for (auto _ : state) {
        due += SensorCycle_Tick(&c);
        benchmark::DoNotOptimize(due);
    }
}
BENCHMARK(BM_SensorCycleTick);

void BM_USonicResultIn(benchmark::State& state)
{
    GPUSensorComm.SetBigAppMsgSize = [](int, int) { return 0; };
    SimCore_GPUSensor_Init();
    SimCore_GPUSensor_Register("bench", 1, 0, 7, -1);
    tGPUSensor* g = SimCore_GPUSensor_Assign(40, 0, GPUType_USonicRSI);
    const int nSens = 12, a = 64;
    if (g == nullptr) {
        state.SkipWithError("no instance");
        return;
    }
    SimCore_GPUSensor_SetResultSize(g, static_cast<size_t>(nSens) * (10 * 48 + 4));
    if (SimCore_GPUSensor_AllocResults() != 0) {
        state.SkipWithError("no result buffer");
        return;
    }
    std::vector<std::string> names;
    std::vector<tUSonicRSISetup> s;
    for (int i = 0; i < nSens; i++)
        names.push_back("US" + std::to_string(i));
    for (int i = 0; i < nSens; i++)
        s.push_back({names[i].c_str(), 10, g, 5.0});
    USonicRSI_Init();
    if (USonicRSI_SetUp(s.data(), nSens) != 0) {
        state.SkipWithError("sensor set-up failed");
        return;
    }
    unsigned char* b = g->ResultBuf;
    RSI_PutI32(b + 4, a);
    RSI_PutF32(b + 8, 343.0f);
    for (int i = 0; i < a; i++) {
        RSI_PutI32(b + 12 + 4 * i, (i * 5) % nSens);
        RSI_PutI32(b + 12 + 4 * a + 4 * i, i % nSens);
        RSI_PutF32(b + 12 + 8 * a + 4 * i, 0.3f + 0.05f * static_cast<float>(i % 17));
        RSI_PutF32(b + 12 + 12 * a + 4 * i, 0.01f);
        RSI_PutI32(b + 12 + 16 * a + 4 * i, 1);
    }
    const int len = 12 + 20 * a;
    SimCore.Time = 1.0;
    const long a0 = nAllocs;
    int rc = 0;
    for (auto _ : state) {
        g->ResultEnd = g->ResultBuf + len;
        g->State = GPUState_Buffering;
        rc |= USonicRSI_ResultIn(g);
    }
    if (rc != 0)
        state.SkipWithError("result refused");
    else if (nAllocs != a0)
        state.SkipWithError("the result entry allocated");
    USonicRSI_Cleanup();
    SimCore_GPUSensor_Cleanup();
    SimCore.Time = 0;
}
BENCHMARK(BM_USonicResultIn);

/* One instance with a result buffer of size bytes; nullptr after the skip. */
tGPUSensor* benchInstance(benchmark::State& state, int type, size_t size)
{
    GPUSensorComm.SetBigAppMsgSize = [](int, int) { return 0; };
    SimCore_GPUSensor_Init();
    SimCore_GPUSensor_Register("bench", 1, 0, 7, -1);
    tGPUSensor* g = SimCore_GPUSensor_Assign(50, 0, type);
    if (g == nullptr) {
        state.SkipWithError("no instance");
        return nullptr;
    }
    SimCore_GPUSensor_SetResultSize(g, size);
    if (SimCore_GPUSensor_AllocResults() != 0) {
        state.SkipWithError("no result buffer");
        return nullptr;
    }
    return g;
}

void BM_RadarRSIResultIn(benchmark::State& state)
{
    const int n = 2000;
    tGPUSensor* g = benchInstance(state, GPUType_RadarRSI, static_cast<size_t>(RadarRSI_ResultSize(0, n, 0)) + 16);
    if (g == nullptr)
        return;
    RadarRSI_Init();
    const tRadarRSISetup s[1] = {{"RR", 0, n, 0, g}};
    if (RadarRSI_SetUp(s, 1) != 0) {
        state.SkipWithError("sensor set-up failed");
        return;
    }
    unsigned char* b = g->ResultBuf;
    const int block = 16 + 20 * n;
    RSI_PutI32(b + 4, 1);
    RSI_PutI32(b + 12, block);
    RSI_PutI32(b + 16, n);
    RSI_PutI32(b + 24, -1);
    RSI_PutI32(b + 28, 0);
    for (int i = 0; i < 5 * n; i++)
        RSI_PutF32(b + 32 + 4 * i, 0.001f * static_cast<float>(i));
    const long a0 = nAllocs;
    int rc = 0;
    for (auto _ : state) {
        g->ResultEnd = g->ResultBuf + 16 + block;
        g->State = GPUState_Buffering;
        rc |= RadarRSI_ResultIn(g);
    }
    if (rc != 0 || RadarRSI[0].nDetections != n)
        state.SkipWithError("result refused");
    else if (nAllocs != a0)
        state.SkipWithError("the result entry allocated");
    RadarRSI_Cleanup();
    SimCore_GPUSensor_Cleanup();
}
BENCHMARK(BM_RadarRSIResultIn);

void BM_LidarRSIResultIn(benchmark::State& state)
{
    const int a = 10000;
    tGPUSensor* g = benchInstance(state, GPUType_LidarRSI, static_cast<size_t>(a) * 72 + 4);
    if (g == nullptr)
        return;
    LidarRSI_Init();
    const tLidarRSISetup s[1] = {{"LI", a, g}};
    if (LidarRSI_SetUp(s, 1) != 0) {
        state.SkipWithError("sensor set-up failed");
        return;
    }
    unsigned char* b = g->ResultBuf;
    RSI_PutI32(b + 4, a);
    for (int i = 0; i < a; i++) {
        RSI_PutI32(b + 8 + 4 * i, 0);
        RSI_PutI32(b + 8 + 4 * a + 4 * i, i);
        RSI_PutF32(b + 8 + 12 * a + 4 * i, 1.0f + 0.01f * static_cast<float>(i % 1000));
    }
    const long a0 = nAllocs;
    int rc = 0;
    for (auto _ : state) {
        g->ResultEnd = g->ResultBuf + 8 + 40 * a;
        g->State = GPUState_Buffering;
        rc |= LidarRSI_ResultIn(g);
    }
    if (rc != 0 || LidarRSI[0].nScanPoints != a)
        state.SkipWithError("result refused");
    else if (nAllocs != a0)
        state.SkipWithError("the result entry allocated");
    LidarRSI_Cleanup();
    SimCore_GPUSensor_Cleanup();
}
BENCHMARK(BM_LidarRSIResultIn);

} // namespace
