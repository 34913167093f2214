// Benchmark of the link surface evaluation that wheels, sensors and traffic call every cycle: a
// 10 km link of 1000 pieces, point with height and normal at random (s, t).
// Run: build/release/bench/bench_road_link --benchmark_min_time=1
#include "road/core/roadNodeList.h"
#include "road/geometry/roadLink.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr size_t kSamples = 4096; // power of two: the index wraps with a mask

struct Link {
    tRoad* Road = RoadNew();
    tRoadLink* Rec = nullptr;
    Link()
    {
        tRoadLinkParam p = {};
        p.Heading0 = p.Heading1 = 30;
        p.Junc0 = p.Junc1 = p.Arm0 = p.Arm1 = -1;
        const int id = RoadAddLink(Road, &p);
        Rec = static_cast<tRoadLink*>(roadObjEntry(Road, id)->Record);
        tRoadRefLine& rl = Rec->RefLine;
        roadNodeListClear(Road, &rl.Pieces);
        rl.Pieces.Kind = NK_RefLinePoint;
        rl.Pieces.OwnerId = -1;
        // Gently curving cubic pieces of 10 m, as the update leaves them.
        double x = 0, y = 0, h = 0;
        for (int i = 0; i <= 1000; ++i) {
            tRoadRefLinePiece q = {};
            q.id = -1;
            q.x[0] = x;
            q.y[0] = y;
            q.x[1] = std::cos(h);
            q.y[1] = std::sin(h);
            q.x[2] = -0.0005 * std::sin(h);
            q.y[2] = 0.0005 * std::cos(h);
            q.nx[0] = -q.y[1];
            q.nx[1] = -2 * q.y[2];
            q.ny[0] = q.x[1];
            q.ny[1] = 2 * q.x[2];
            roadNodeListInsert(Road, &rl.Pieces, 10.0 * i, &q, -1);
            x += 10 * q.x[1] + 100 * q.x[2];
            y += 10 * q.y[1] + 100 * q.y[2];
            h += 0.01;
        }
        rl.Length = 10000;
    }
    ~Link() { RoadDelete(Road); }
};

void BM_LinkCalcXYZ(benchmark::State& state)
{
    static Link link;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ds(0, 10000), dt(-5, 5);
    std::vector<double> st(2 * kSamples);
    for (double& v : st)
        v = (&v - st.data()) % 2 == 0 ? ds(rng) : dt(rng);
    double xyz[3], dir[2], n[3];
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(roadLinkCalcXYZ(link.Rec, &st[2 * k], xyz, dir, n));
        benchmark::DoNotOptimize(xyz[2]);
        k = (k + 1) & (kSamples - 1);
    }
}
BENCHMARK(BM_LinkCalcXYZ);

} // namespace
