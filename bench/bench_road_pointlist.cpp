// Benchmark of the point-list step of the reference-line update: a refit of 1000 absolute
// points along a winding course (interpolating and smoothing), and the transfer of an unchanged
// fit. Run: build/rel/bench/bench_road_pointlist --benchmark_min_time=1
#include "road/core/RoadSpline.h"
#include "road/geometry/roadRefLine.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

struct Line {
    tRoad* Road = RoadNew();
    tRoadRefLine Rl{};
    tRoadSegment Seg{};

    explicit Line(double smoothing)
    {
        Rl.ObjId = -1;
        Rl.Pieces = tRoadNodeList{0, 32, NK_RefLinePoint, -1, nullptr};
        Rl.FirstSeg = Rl.LastSeg = &Seg;
        Seg.Kind = ST_PointList;
        Seg.Points = tRoadNodeList{0, 1024, NK_Node2D, -1, nullptr};
        Seg.LocalPieces = tRoadNodeList{0, 1024, NK_RefLinePoint, -1, nullptr};
        Seg.P[2] = 1.0;
        Seg.P[3] = smoothing;
        Seg.P[4] = 2.0;
        for (int i = 1; i <= 1000; i++) {
            tRoadNode2D n{};
            n.Head.Id = -1;
            n.x = 5.0 * i;
            n.y = 40.0 * std::sin(i * 0.01);
            n.Position = -1.0;
            roadNodeListInsert(Road, &Seg.Points, i, &n, -1);
        }
        Seg.P[0] = 5.0; // the course's end direction
        Seg.P[1] = 0.4 * std::cos(10.0);
    }
    ~Line()
    {
        roadNodeListClear(Road, &Rl.Pieces);
        roadNodeListClear(Road, &Seg.Points);
        roadNodeListClear(Road, &Seg.LocalPieces);
        RoadDelete(Road);
    }
    void restart()
    {
        roadNodeListClear(Road, &Rl.Pieces);
        tRoadRefLinePiece p{};
        p.id = -1;
        const double len = std::hypot(5.0, 0.4);
        p.x[1] = 5.0 / len;
        p.y[1] = 0.4 / len;
        p.nx[0] = -p.y[1];
        p.ny[0] = p.x[1];
        roadNodeListInsert(Road, &Rl.Pieces, 0.0, &p, -1);
    }
};

void fit(benchmark::State& state, double smoothing)
{
    Line line(smoothing);
    for (auto _ : state) {
        line.restart();
        line.Seg.Flags |= ROAD_SEG_REFIT;
        if (roadRefLineUpdPointList(line.Road, &line.Rl, &line.Seg, nullptr) != 0)
            state.SkipWithError("fit failed");
        benchmark::DoNotOptimize(line.Rl.Pieces.Count);
    }
}

void BM_PointListFit1000(benchmark::State& state) { fit(state, 0.0); }
void BM_PointListSmoothFit1000(benchmark::State& state) { fit(state, 0.5); }

void BM_PointListTransfer1000(benchmark::State& state)
{
    Line line(0.0);
    line.restart();
    roadRefLineUpdPointList(line.Road, &line.Rl, &line.Seg, nullptr);
    for (auto _ : state) {
        line.restart();
        if (roadRefLineUpdPointList(line.Road, &line.Rl, &line.Seg, nullptr) != 0 ||
            (line.Seg.Flags & ROAD_SEG_REFIT) != 0)
            state.SkipWithError("transfer failed");
        benchmark::DoNotOptimize(line.Rl.Pieces.Count);
    }
}

} // namespace

BENCHMARK(BM_PointListFit1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointListSmoothFit1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointListTransfer1000)->Unit(benchmark::kMillisecond);
