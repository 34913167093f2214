// Benchmark of the point-list step of the reference-line update: a refit of 1000 absolute
// points along a winding course (interpolating and smoothing), and the transfer of an unchanged
// fit; and the reading of a road file whose one link is a point list of 10^4 to 10^6 nodes,
// which must grow about linearly (10^6 nodes in a few seconds).
// Run: build/release/bench/bench_road_pointlist --benchmark_min_time=1
#include "road/core/RoadSpline.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadRefLine.h"
#include "params/Info.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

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

namespace {

/* The longest list measured; the unoptimised build runs every benchmark once as a test and stops
 * a size earlier. */
#ifdef NDEBUG
constexpr int MaxNodes = 1000000;
#else
constexpr int MaxNodes = 100000;
#endif

/* A road file with one link along a gentle wave of n point-list nodes 0.5 m apart (10^6 nodes
 * stay below the road length limit). */
std::string writePointListRoad(int n)
{
    char name[] = "/tmp/ks-bench-pointlist-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return "";
    FILE* f = fdopen(fd, "w");
    fprintf(f, "%s\nFileIdent = ZORRoad 9.0\nLink.0.ID = 1\nLink.0.Node0 = 0 0 0 0\n"
               "Link.0.Seg.0.Type = PointList\nLink.0.Seg.0.Param = 1 0 0 0 2 0 0 0\n"
               "Link.0.Seg.0.PointList:\n",
            INFO_HEADER_LINE);
    for (int i = 0; i < n; ++i)
        fprintf(f, "\t-1 -1 %.3f %.6f\n", 0.5 * i, 5.0 * std::sin(i * 0.001));
    fclose(f);
    return name;
}

void BM_ReadPointListRoad(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    const std::string path = writePointListRoad(n);
    double length = 0;
    for (auto _ : state) {
        tRoad* road = RoadNew();
        if (RoadReadFile(road, path.c_str()) != 0 || RoadGetTotalLength(road) <= 0)
            state.SkipWithError("reading failed");
        length = RoadGetTotalLength(road);
        RoadDelete(road);
    }
    unlink(path.c_str());
    state.counters["length_m"] = length;
    state.SetComplexityN(n);
}

} // namespace

BENCHMARK(BM_ReadPointListRoad)
    ->RangeMultiplier(10)
    ->Range(10000, MaxNodes)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
