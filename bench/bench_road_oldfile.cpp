// Benchmark of reading a road file of version 5.1 with everything that brings it up to date:
// 100 links (81 of them with a point list on a circle, whose positions move to the current s)
// and 20 junctions in a row joined by the other 19 links (running from knot to knot, where links at
// a junction end), with markers and a mount per link, and 10 routes of the older model along the
// junction chain, which the read converts to driving-path routes (counter "routes": 10).
// Target: at most 1 s per read.
// Run: build/release/bench/bench_road_oldfile --benchmark_min_time=1 --benchmark_repetitions=5
#include "road/files/roadFiles.h"
#include "params/Info.h"
#include "params/infoInt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int NJunctions = 20;
constexpr int NLinks = 100;
constexpr int NRoutes = 10;

void add(std::string& s, const char* fmt, auto... args)
{
    char buf[512];
    snprintf(buf, sizeof buf, fmt, args...);
    s += buf;
}

void lanesAndObjects(std::string& s, int k, int rlId)
{
    add(s, "Link.%d.LaneSection.0.Start = 0\n", k);
    add(s, "Link.%d.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n", k);
    add(s, "Link.%d.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n", k);
    add(s, "RL.%d.Marker.0.Type = DrvSpeed\nRL.%d.Marker.0.Param = 5 0 25 0 0 0 x 1 15 ms\n", rlId,
        rlId);
    add(s, "RL.%d.Marker.1.Type = DrvPylon\nRL.%d.Marker.1.Param = 60 0 0 0 x 1 2.5\n", rlId,
        rlId);
    add(s, "RL.%d.Mount.0 = 20 0 -5 -1 1 1 0 0 0\n", rlId);
    add(s, "RL.%d.Mount.0.0 = 0 2.5 0 0 0 0 0 -1 1 0 Limit Default 50 0.6 0.6 0 - - - 0 0 0 "
           "- - - 0 0 0\nRL.%d.Mount.0.0.Size = 0.6 0.6\n",
        rlId, rlId);
}

std::string oldFile()
{
    std::string s = "#QUORVANT1 - Do not remove this line!\nFileIdent = ZORRoad 5.1\n";
    for (int j = 0; j < NJunctions; ++j) {
        add(s, "Junction.%d.ID = %d\nJunction.%d.Knot = %d 0 0\n", j, 100 + j, j, 300 * j);
        add(s, "Junction.%d.ArmAlpha = 0 180\nJunction.%d.ArmRadius = 10 10\n", j, j);
        add(s, "Junction.%d.MainArms = 0 1\n", j);
    }
    int k = 0;
    for (; k < NJunctions - 1; ++k) {
        const int rl = 1000 + k;
        add(s, "Link.%d.Junctions = %d 0 %d 1\nLink.%d.Node0 = %d 0 0 0\nLink.%d.RL.ID = %d\n", k,
            k, k + 1, k, 300 * k, k, rl);
        add(s, "Link.%d.Seg.0.Type = Straight\nLink.%d.Seg.0.Param = 300 0 0 0 0 0 0 0\n", k, k);
        lanesAndObjects(s, k, rl);
    }
    for (; k < NLinks; ++k) {
        const int rl = 1000 + k;
        add(s, "Link.%d.Junctions = -1 -1 -1 -1\nLink.%d.Node0 = 0 %d 0 0\nLink.%d.RL.ID = %d\n", k,
            k, 1000 + 60 * k, k, rl);
        add(s, "Link.%d.Seg.0.Type = Straight\nLink.%d.Seg.0.Param = 30 0 0 0 0 0 0 0\n", k, k);
        add(s, "Link.%d.Seg.1.Type = PointList\nLink.%d.Seg.1.Param = 0 1 0 0 2 0 0 0\n", k, k);
        add(s, "Link.%d.Seg.1.PointList:\n", k);
        for (int i = 0; i < 10; ++i) {
            const double a = i * 10.0 * M_PI / 180.0;
            add(s, "\t%.12f %.12f\n", 80 * std::sin(a), 80 * (1 - std::cos(a)));
        }
        lanesAndObjects(s, k, rl);
    }
    /* Routes of the older model along the chain of junction links, each over nine links, in
       the 5.x form: one column of link numbers, directions found from the junctions. */
    for (int r = 0; r < NRoutes; ++r) {
        add(s, "Route.%d:\n", r);
        for (int i = r; i < r + 9; ++i)
            add(s, "\t%d\n", i);
        add(s, "Route.%d.CreatePath = 1\n", r);
    }
    add(s, "MaxUsedObjId = %d\n", 2000);
    return s;
}

void BM_RoadReadOldFile51(benchmark::State& state)
{
    const std::string text = oldFile();
    tInfo* info = InfoCreate();
    infoReadBuffer(info, "old51.rd", text.data(), text.size());
    int failed = 0, links = 0, routes = 0;
    for (auto _ : state) {
        tRoad* road = RoadNew();
        failed += RoadReadInfo(road, info) != 0;
        links = RoadGetLinkCount(road);
        routes = RoadGetRouteCount(road);
        RoadDelete(road);
    }
    InfoDestroy(info);
    if (routes != NRoutes)
        state.SkipWithError("the routes did not come through the conversion");
    state.counters["failed"] = failed;
    state.counters["links"] = links;
    state.counters["routes"] = routes;
}
BENCHMARK(BM_RoadReadOldFile51)->Unit(benchmark::kMillisecond);

} // namespace
