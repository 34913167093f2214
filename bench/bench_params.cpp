/*
 * Parameter files: reading a 10 MB file (target: 100 MB/s or more) and iGetDouble on a
 * 100 000-key object (target: at most 200 ns a call), names it does not hold, and the heap an
 * object holds a key once read.
 *
 * Figures on the shared 15-core machine of 2026-12-31 (load about 14), medians of three, two
 * rounds interleaved, 8387022c / after the store's keys became 32 bytes (lines 16, index at
 * most three quarters full, names outside brackets checked by length):
 *   BM_InfoRead10MB                28.5, 28.7 / 24.2, 30.9 ms; heap_B_a_key 321.2 / 290.5
 *   BM_iGetDouble100k in order     68.7, 67.2 / 70.0, 67.1 ns
 *   BM_iGetDouble100k scattered    490, 583 / 213, 594 ns (cache misses: mostly above the target)
 *   BM_iGetDoubleDefAbsent100k     22.3, 22.5 / 19.9, 21.1 ns
 * On 2027-01-01 (load about 8), medians of three, 4c43bb3b / after the index's buckets became
 * cache lines of twelve keys, built once a file is read, and the keys 24 bytes:
 *   BM_InfoRead10MB                23.7 / 19.0 ms; heap_B_a_key 290.5 / 267.9
 *   BM_iGetDouble100k in order     72.8 / 68.3 ns
 *   BM_iGetDouble100k scattered    396 / 215 ns
 *   BM_iGetDoubleDefAbsent100k     19.7 / 20.4 ns
 * The times move by a fifth between runs on the shared machine; the heap figure is exact. It
 * includes the file's text (115 B a key); three keys in four are tables, whose lines sit in a
 * part of the key of its own.
 */
#include "params/Params.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

/* 100 000 keys, most of them tables of two or three rows: about 10 MB. */
std::string makeFile()
{
    std::string path = "/tmp/ks_bench_params_" + std::to_string(getpid()) + ".par";
    std::string text = INFO_HEADER_LINE "\nFileIdent = Kestrion-Vehicle 9\n";
    char line[256];
    for (int i = 0; i < 100000; i++) {
        if (i % 4 == 0) {
            snprintf(line, sizeof line, "Body%03d.Mass.Component%05d = %.6f\n", i % 500, i, i * 0.25);
            text += line;
            continue;
        }
        snprintf(line, sizeof line, "Susp%03d.Kin.Table%05d:\n", i % 500, i);
        text += line;
        for (int r = 0; r < 2 + i % 2; r++) {
            snprintf(line, sizeof line, "\t%.6f %.6f %.6f %.6f\n", r * 0.5, i * 1e-3 + r, -1.0 * r / (i + 1), 1e4 + r);
            text += line;
        }
    }
    FILE* fp = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), fp);
    fclose(fp);
    return path;
}

/* Heap bytes in use (glibc). */
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_InfoRead10MB(benchmark::State& state)
{
    std::string path = makeFile();
    const size_t heap0 = heapInUse();
    int64_t size = 0;
    {
        FILE* fp = fopen(path.c_str(), "rb");
        fseek(fp, 0, SEEK_END);
        size = ftell(fp);
        fclose(fp);
    }
    tInfo* inf = InfoCreate();
    for (auto _ : state) {
        int rv = InfoRead(nullptr, inf, path.c_str());
        if (rv != 0)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(rv);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["MB"] = (double)size / 1e6;
    /* What the object holds once read (the file's text included), a key: a reader keeps it
     * alive as long as it uses it. */
    state.counters["heap_B_a_key"] = double(heapInUse() - heap0) / 100000;
    InfoDestroy(inf);
    remove(path.c_str());
}
BENCHMARK(BM_InfoRead10MB)->Unit(benchmark::kMillisecond);

/* A 100 000-key object as a model file would be. */
tInfo* makeObject100k(std::vector<std::string>& keys)
{
    std::string path = "/tmp/ks_bench_params_get_" + std::to_string(getpid()) + ".par";
    std::string text = INFO_HEADER_LINE "\n";
    char line[128];
    for (int i = 0; i < 100000; i++) {
        snprintf(line, sizeof line, "Group%03d.Sub%02d.Param%05d", i % 997, i % 13, i);
        keys.push_back(line);
        text += keys.back();
        snprintf(line, sizeof line, " = %.9g\n", i * 1.25);
        text += line;
    }
    FILE* fp = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), fp);
    fclose(fp);
    tInfo* inf = InfoCreate();
    if (InfoRead(nullptr, inf, path.c_str()) != 0) {
        InfoDestroy(inf);
        inf = nullptr;
    }
    remove(path.c_str());
    return inf;
}

void BM_iGetDouble100k(benchmark::State& state)
{
    std::vector<std::string> keys;
    tInfo* inf = makeObject100k(keys);
    if (!inf) {
        state.SkipWithError("read failed");
        return;
    }

    /* The keys in file order (arg 0: as a model reads its block) or scattered over the whole
     * object (arg 1), laid out one after the other as a caller's key texts would be at hand: the
     * cost measured is the lookup, not fetching the caller's string. */
    bool scattered = state.range(0) != 0;
    std::string names;
    std::vector<size_t> at;
    for (size_t i = 0; i < keys.size(); i++) {
        at.push_back(names.size());
        names += keys[scattered ? (i * 7919) % keys.size() : i];
        names += '\0';
    }
    size_t n = 0;
    double sum = 0;
    for (auto _ : state) {
        sum += iGetDouble(inf, names.c_str() + at[n]);
        if (++n == at.size())
            n = 0;
    }
    benchmark::DoNotOptimize(sum);
    InfoDestroy(inf);
}
BENCHMARK(BM_iGetDouble100k)->ArgName("scattered")->Arg(0)->Arg(1);

/* Optional keys the object does not hold, asked for in the object's order (a reader asks for
 * them beside the keys it finds): most are answered by the index's filter. */
void BM_iGetDoubleDefAbsent100k(benchmark::State& state)
{
    std::vector<std::string> keys;
    tInfo* inf = makeObject100k(keys);
    if (!inf) {
        state.SkipWithError("read failed");
        return;
    }
    InfoSetMissNotesOf(inf, 0);   /* as the road reader: no near-miss notes of its optional keys */
    std::string names;
    std::vector<size_t> at;
    for (const std::string& k : keys) {
        at.push_back(names.size());
        names += k + ".Tag";
        names += '\0';
    }
    size_t n = 0;
    double sum = 0;
    for (auto _ : state) {
        sum += iGetDoubleDef(inf, names.c_str() + at[n], 1.0);
        if (++n == at.size())
            n = 0;
    }
    benchmark::DoNotOptimize(sum);
    InfoDestroy(inf);
}
BENCHMARK(BM_iGetDoubleDefAbsent100k);

} // namespace
