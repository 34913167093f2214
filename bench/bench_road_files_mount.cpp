// Benchmarks of the road-file sections of road markings, traffic barriers and mounts: reading
// 10,000 of them (a third each; the markings with a point list, the barriers with two materials,
// every mount with a sign and a light) below one reference line of a 20 km link, and writing
// them back. Target: at most 200 ms each way.
// Run: build/release/bench/bench_road_files_mount --benchmark_min_time=1 --benchmark_repetitions=5
#include "road/core/roadInt.h"
#include "road/files/roadFileTrfScene.h"
#include "road/files/fuzz/roadFromKeys.h"
#include "params/Info.h"
#include "params/StrVec.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Index i runs from 0 to 9999 and i % 3 picks the kind, so there are 3334 markings and 3333 each
// of barriers and mounts.
constexpr int NObjects = 10000;

/* A road of one straight link (object 1) with reference line 2, read from keys. */
tRoad* baseRoad()
{
    static const char* const keys[][2] = {
        {"FileIdent", "ZORRoad 9.0"},
        {"Link.0.ID", "1"},
        {"Link.0.Junctions", "-1 -1 -1 -1"},
        {"Link.0.Node0", "0 0 0 0"},
        {"Link.0.RL.ID", "2"},
        {"Link.0.Seg.0.ID", "3"},
        {"Link.0.Seg.0.Type", "Straight"},
        {"Link.0.Seg.0.Param", "20000 0 0 0 0 0 0 0"},
        {"Link.0.LaneSection.0.ID", "4"},
        {"Link.0.LaneSection.0.Start", "0"},
        {"Link.0.LaneSection.0.LaneL.0.ID", "5"},
        {"Link.0.LaneSection.0.LaneL.0", "0 3.5 3.5 0 0 0 0"},
        {"Link.0.LaneSection.0.LaneR.0.ID", "6"},
        {"Link.0.LaneSection.0.LaneR.0", "0 3.5 3.5 0 0 0 0"},
        {"Control.TrfLight.0", "50 CtrlMain \"\" 0 10 3 10 2 0"},
        {"MaxUsedObjId", "100"},
    };
    return roadFromKeys(keys);
}

/* The sections of NObjects objects below "RL.2". */
tInfo* sections()
{
    tInfo* info = InfoCreate();
    const char* const points[] = {"0 0", "5 0.2", "10 0", nullptr};
    for (int i = 0; i < NObjects; ++i) {
        // The three kinds take turns, so i / 3 numbers each kind from 0 without gaps. For i = 7, k
        // is 2 and 7 % 3 is 1, which gives "RL.2.TrafficBarrier.2" from s = 14.3 to 24.3.
        const int k = i / 3;
        const double s = 1 + 1.9 * i;
        const std::string sv = std::to_string(s), se = std::to_string(s + 10);
        switch (i % 3) {
        case 0: {
            const std::string S = "RL.2.RoadMarking." + std::to_string(k);
            // The second number is the id of the reference line. The first is -1 in all of these
            // sections, so it does not tell the objects apart.
            InfoSetString(info, (S + ".ID").c_str(), "-1 2");
            InfoSetString(info, S.c_str(),
                          (sv + " 0 " + se + " 0 1.75 0 0.12 0 1 2 0 3 6 0 0 0 white").c_str());
            InfoSetString(info, (S + ".Material.0").c_str(), "white 0 0 0 0 0 0 1 1 0 0 0");
            InfoSetString(info, (S + ".Tag").c_str(), "line");
            InfoSetText(info, (S + ".PointList").c_str(), points);
            break;
        }
        case 1: {
            const std::string S = "RL.2.TrafficBarrier." + std::to_string(k);
            InfoSetString(info, (S + ".ID").c_str(), "-1 2");
            InfoSetString(info, S.c_str(),
                          (sv + " 0 " + se + " 0 -4 0 0.3 0.8 1 0 4 0 0 0 0 0 0").c_str());
            InfoSetString(info, (S + ".Material.0").c_str(), "grey 0 0 0 0 0 0 1 1 0 0 0");
            InfoSetString(info, (S + ".Material.1").c_str(), "red 0 0 0 0 0 0 1 1 0 0 0");
            break;
        }
        default: {
            const std::string S = "RL.2.Mount." + std::to_string(k);
            InfoSetString(info, (S + ".ID").c_str(), "-1 2");
            InfoSetString(info, S.c_str(), (sv + " 0 -6 0 2 6 0 0 0 5 6").c_str());
            // The sub-keys .0 and .1 hang two parts on the same mount, so one pass through this
            // case gives one mount section with two entries below it.
            InfoSetString(info, (S + ".0").c_str(),
                          "0 5.5 -1 0 0 0 0 0 1 0 Limit Default 50 0.6 0.6 0 - - - 0 0 0 - - - "
                          "0 0 0");
            InfoSetString(info, (S + ".0.Size").c_str(), "0.6 0.6");
            InfoSetString(info, (S + ".1").c_str(), "1 50 3 -2 0 0 0 0 0 1 0");
            break;
        }
        }
    }
    return info;
}

/* Reads the sections as the road-file reader does, with the handle in its reading state. */
void readSections(tRoad* road, tInfo* info)
{
    // The flag is set just around the call and cleared afterwards, so the road goes back to its
    // ordinary state before it is counted, written or deleted.
    road->StateFlags |= ROAD_SF_READING;
    roadReadTrfSceneObjects(road, info, "RL.2", 2);
    road->StateFlags &= ~ROAD_SF_READING;
}

void BM_RoadFileMountRead(benchmark::State& state)
{
    tInfo* info = sections();
    int objects = 0;
    for (auto _ : state) {
        // Each iteration needs a new road, because reading adds objects and a reused one would
        // grow. Building and deleting it stay outside the timing, while the one tInfo serves all
        // iterations.
        state.PauseTiming();
        tRoad* road = baseRoad();
        // The base road has objects of its own, such as its link and lanes. Subtracting them
        // leaves what the sections added.
        const int before = roadGetObjCount(road);
        state.ResumeTiming();
        readSections(road, info);
        state.PauseTiming();
        objects = roadGetObjCount(road) - before;
        RoadDelete(road);
        state.ResumeTiming();
    }
    state.counters["objects"] = objects;
    InfoDestroy(info);
}
BENCHMARK(BM_RoadFileMountRead)->Unit(benchmark::kMillisecond);

void BM_RoadFileMountWrite(benchmark::State& state)
{
    tInfo* in = sections();
    tRoad* road = baseRoad();
    readSections(road, in);
    // The keys can go before the loop starts, since the writer is given just the road and an empty
    // output.
    InfoDestroy(in);
    int keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tInfo* out = InfoCreate();
        state.ResumeTiming();
        // The write state starts zeroed for each pass, so nothing carries over from the previous
        // one.
        tRoadWriteState ws{};
        road->StateFlags |= ROAD_SF_WRITING;
        roadWriteTrfSceneObjects(road, out, "RL.2", 2, &ws);
        road->StateFlags &= ~ROAD_SF_WRITING;
        state.PauseTiming();
        char** list = InfoGetKeyList(out, "RL.2", INFO_KEYLIST_ALL);
        // Reset in each iteration, so the counter shows the keys of one written road and not a sum
        // over iterations. The list ends with a null pointer, and a null list counts as zero keys.
        keys = 0;
        for (char** k = list; k != nullptr && *k != nullptr; ++k)
            ++keys;
        StrVec_Free(list);
        InfoDestroy(out);
        state.ResumeTiming();
    }
    state.counters["keys"] = keys;
    RoadDelete(road);
}
BENCHMARK(BM_RoadFileMountWrite)->Unit(benchmark::kMillisecond);

} // namespace
