/* Node list lookups and the update scheduler: marking objects and one builder update. */
#include "road/core/roadNodeList.h"
#include "road/core/roadObjOps.h"
#include "road/core/roadUpd.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

struct NodeList : tRoadNodeList {
    explicit NodeList(int n) : tRoadNodeList{0, 0, NK_Node2D, -1, nullptr}
    {
        for (int i = 0; i < n; ++i)
            roadNodeListInsert(nullptr, this, i * 1.0, nullptr, -1);
    }
    ~NodeList() { roadNodeListClear(nullptr, this); }
};

} // namespace

/* A caller walking forward along s in steps of a third of a node interval. */
static void BM_NodeListFindHinted(benchmark::State& state)
{
    NodeList list(10000);
    double s = 0;
    int hint = 0;
    for (auto _ : state) {
        int dir = 0;
        hint = roadNodeListFind(&list, s, hint, &dir);
        benchmark::DoNotOptimize(hint);
        s += 0.34;
        if (s > 9998) {
            s = 0;
            hint = 0;
        }
    }
}
BENCHMARK(BM_NodeListFindHinted);

static void BM_NodeListFindRandom(benchmark::State& state)
{
    NodeList list(10000);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(0, 9999);
    std::vector<double> ss(4096);
    for (double& s : ss)
        s = dist(rng);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(roadNodeListFind(&list, ss[i], -1, nullptr));
        i = (i + 1) & 4095;
    }
}
BENCHMARK(BM_NodeListFindRandom);

/* 10,000 bumps on one reference line, each followed by the line's PHASE_8 update; empty
 * update functions. One iteration marks all bumps and runs the builder update. */
static void BM_UpdMarkAndRun10k(benchmark::State& state)
{
    static int line = -1;
    static const tRoadObjOps ops = [] {
        tRoadObjOps o = {};
        o.TypeLo = OT_RefLine;
        o.TypeHi = OT_BumpWave;
        o.Update = [](tRoad*, tRoadObj*, int) { return 0; };
        o.Successors = [](tRoad*, const tRoadObj* x, int p, tRoadUpdVisit v, void* c) {
            if (x->Type == OT_BumpBeam && p == PHASE_7)
                v(c, line, PHASE_8);
        };
        return o;
    }();
    roadObjOpsSetOverride(&ops);
    static int record;
    tRoad* road = RoadNew();
    line = roadObjAdd(road, -1, OT_RefLine, &record, -1);
    std::vector<int> ids;
    for (int i = 0; i < 10000; ++i) {
        ids.push_back(roadObjAdd(road, line, OT_BumpBeam, &record, -1));
        roadUpdRegister(road, ids.back());
    }
    for (auto _ : state) {
        for (int id : ids)
            roadUpdMarkObj(road, id);
        benchmark::DoNotOptimize(RoadBuilderUpdate(road, MAX_PHASES));
    }
    RoadDelete(road);
    roadObjOpsSetOverride(nullptr);
}
BENCHMARK(BM_UpdMarkAndRun10k)->Unit(benchmark::kMillisecond);
