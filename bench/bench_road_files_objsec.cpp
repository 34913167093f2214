// Benchmarks of the object sections of road files: a 10 km link with 10,000 objects of every
// bump, marker and scene-object kind below its reference line, read from a parameter-file object
// into a road whose network is read already, and written from the built road into a new one.
// Run: build/release/bench/bench_road_files_objsec --benchmark_min_time=1 --benchmark_repetitions=5
#include "road/files/roadFileObjSec.h"
#include "road/core/roadInt.h"
#include "params/Info.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Object i sits at s = i metres, so the last one starts at 9999 m and its stretch, where it has
// one, ends at 9999.5 m, just inside the 10000 m link. More objects need a longer straight in
// Network.
constexpr int NObjects = 10000;

// MaxUsedObjId lies above the object ids, which run from 10000 to 19999, and the network itself
// uses 1 to 6. The RMT.0 entry names MyMarker, the marker type that addObject uses in one of its
// cases.
const char* const Network =
    "FileIdent = ZORRoad 9.0\n"
    "MaxUsedObjId = 99999\n"
    "RMT.0 = MyMarker ds\n"
    "Link.0.ID = 1\nLink.0.Junctions = -1 -1 -1 -1\nLink.0.Node0 = 0 0 0 0\n"
    "Link.0.RL.ID = 2\nLink.0.Seg.0.ID = 3\nLink.0.Seg.0.Type = Straight\n"
    "Link.0.Seg.0.Param = 10000 0 0 0 0 0 0 0\n"
    "Link.0.LaneSection.0.ID = 4\nLink.0.LaneSection.0.Start = 0\n"
    "Link.0.LaneSection.0.LaneL.0.ID = 5\nLink.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
    "Link.0.LaneSection.0.LaneR.0.ID = 6\nLink.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n";

/* The sections of object i at s, numbered per kind. */
void addObject(std::string& t, int i, int* counts)
{
    const std::string s = std::to_string(i);
    const std::string id = std::to_string(10000 + i);
    // Building the key also advances the counter of its slot, so call this once per object. Types
    // of one kind share a slot: the six bump types of i = 0 to 5 take Bump.0 to Bump.5, and i = 22
    // continues with Bump.6.
    const auto sec = [&](const char* kind, int slot) {
        return std::string("RL.2.") + kind + "." + std::to_string(counts[slot]++);
    };
    // Adds the keys the kinds have in common. The id is followed by 2, the reference line's id,
    // and the material is written just for the kinds that ask for it.
    const auto common = [&](const std::string& k, bool material) {
        t += k + ".ID = " + id + " 2\n" + k + ".Tag = T" + s + "\n";
        if (material)
            t += k + ".Material.0 = red 0 0 0 0 0 0 1 1 0 0 0\n";
    };
    // The modulus must match the number of cases: 0 to 5 are bumps, 6 to 13 markers, 14 to 21
    // scene objects, with 21 falling to default. As 10000 = 454 * 22 + 12, cases 0 to 11 occur 455
    // times and the others 454 times.
    switch (i % 22) {
    case 0: { auto k = sec("Bump", 0); t += k + ".Type = Beam\n" + k + ".Param = " + s + " 0 1 0 0 0.8 5 0.1 0.5 1 0.5 3\n" + k + ".Options = o\n"; common(k, true); break; }
    case 1: { auto k = sec("Bump", 0); t += k + ".Type = Cone\n" + k + ".Param = " + s + " 0 0 0 1 0 10 0.2 1.5 0.7 1 0.5\n"; common(k, true); break; }
    case 2: { auto k = sec("Bump", 0); t += k + ".Type = Friction\n" + k + ".Param = " + s + " 0 0.5 0 0 0 0 0.5 0 3\n"; common(k, true); break; }
    case 3: { auto k = sec("Bump", 0); t += k + ".Type = Wave\n" + k + ".Param = " + s + " 0 0.5 0 0 0 0.9 0 0.05 3 2 0.5 0.5 0.1 0.1\n"; common(k, false); break; }
    // A key ending in a colon opens a text block whose lines start with a tab. The next key must
    // start without one.
    case 4: { auto k = sec("Bump", 0); t += k + ".Type = LatProfile\n" + k + ".Param = " + s + " 0 0.5 0 0 1 0 0.1 0 0.1 0 0\n" + k + ".Profile:\n\t0 0\n\t1 0.05\n\t1 0\n"; common(k, true); break; }
    // The tables have to fit together: 3 and 2 in Param go with two elevation rows of three
    // values, while DeltaU and DeltaV hold one number more, four and three.
    case 5: { auto k = sec("Bump", 0); t += k + ".Type = Mesh\n" + k + ".Param = " + s + " 0 0 0 0 0.7 0 3 2 1 1 1 1\n" + k + ".DeltaU:\n\t0 0.1 0.1 0.1\n" + k + ".DeltaV:\n\t-0.1 0.1 0.1\n" + k + ".Elevation:\n\t0 0.01 0.02\n\t0.03 0.04 0.05\n"; common(k, true); break; }
    case 6: { auto k = sec("Marker", 1); t += k + ".Type = DrvSpeed\n" + k + ".Param = " + s + " 0 1 50 kmh\n" + k + ".Options = o\n"; common(k, false); break; }
    case 7: { auto k = sec("Marker", 1); t += k + ".Type = DrvStop\n" + k + ".Param = " + s + " 0 1 -1 2 3\n"; common(k, false); break; }
    case 8: { auto k = sec("Marker", 1); t += k + ".Type = DrvPylon\n" + k + ".Param = " + s + " 0 1 0 1 2.5\n"; common(k, false); break; }
    case 9: { auto k = sec("Marker", 1); t += k + ".Type = EnvWind\n" + k + ".Param = " + s + " 0 1 10 90 ms\n"; common(k, false); break; }
    case 10: { auto k = sec("Marker", 1); t += k + ".Type = DrivManTrigger\n" + k + ".Param = " + s + " 0 1 3 4\n"; common(k, false); break; }
    case 11: { auto k = sec("Marker", 1); t += k + ".Type = DrivManCmd\n" + k + ".Param = " + s + " 0 1 DoIt\n"; common(k, false); break; }
    case 12: { auto k = sec("Marker", 1); t += k + ".Type = DrivManJump\n" + k + ".Param = " + s + " 0 1 Target\n"; common(k, false); break; }
    case 13: { auto k = sec("Marker", 1); t += k + ".Type = MyMarker\n" + k + ".Param = " + s + " 0 1 1 2.5 abc\n"; common(k, false); break; }
    // The end position is made by appending ".5" to the digits of i, so object 14 reaches from 14
    // to 14.5. This works because s is a whole number.
    case 14: { auto k = sec("RoadBridge", 2); t += k + " = " + s + " 0 " + s + ".5 0 1 2 2 0 0 Standard grey Type1 Type2\n"; common(k, true); break; }
    case 15: { auto k = sec("RoadTunnel", 3); t += k + " = " + s + " 0 " + s + ".5 0 1 2 2 0 0 Standard grey\n"; common(k, true); break; }
    case 16: { auto k = sec("GuidePost", 4); t += k + " = " + s + " 0 " + s + ".5 0 5 0 50\n" + k + ".Options = o\n"; common(k, false); break; }
    case 17: { auto k = sec("GeoObject", 5); t += k + " = " + s + " 0 " + s + " 0 5 0 0 0 0 0 0 1 1 1 0 Post.obj\n" + k + ".SensorBBox = 1 -1 1 -1 1 0 2\n"; common(k, false); break; }
    case 18: { auto k = sec("RoadPainting", 6); t += k + " = " + s + " 0 2 0 3 1 0 arrow.png\n"; common(k, true); break; }
    case 19: { auto k = sec("RoadSurface", 7); t += k + " = " + s + " 0 " + s + ".5 0 0 0 3 3 0 0 0\n"; common(k, true); break; }
    case 20: { auto k = sec("SignPlate", 8); t += k + " = " + s + " 0 5 0 1 2 0 0 0 plate.png\n"; common(k, true); break; }
    default: { auto k = sec("TreeStrip", 9); t += k + " = " + s + " 0 " + s + ".5 0 10 0 1 20 5 1 1 0\n" + k + ".Options = Trees/Oak\n"; common(k, false); break; }
    }
}

/* A parameter-file object read from the text (through a file of a fresh directory). */
tInfo* infoOf(const std::string& text)
{
    // mkdtemp writes the real name into this array, so it must be writable, and the later path and
    // rmdir use the changed text. If the directory or the file cannot be created, the caller gets
    // an empty tInfo, which it still has to destroy.
    char tmpl[] = "/tmp/ks-bench-objsec-XXXXXX";
    tInfo* info = InfoCreate();
    if (mkdtemp(tmpl) == nullptr)
        return info;
    const std::string path = std::string(tmpl) + "/Road";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        // The identification line comes first, ahead of the keys. The text goes in as an argument
        // and not as the format, so a percent sign in it would be written unchanged.
        std::fprintf(f, "#QUORVANT1 - Do not remove this line!\n%s", text.c_str());
        std::fclose(f);
        InfoRead(nullptr, info, path.c_str());
    }
    // The file has to go before the directory, because rmdir removes only empty ones.
    std::remove(path.c_str());
    rmdir(tmpl);
    return info;
}

tInfo* objectsInfo()
{
    std::string t = Network;
    // One counter per slot used in addObject, ten in all, kept across the whole loop so that
    // section numbers go on from object to object. A new kind needs a larger array.
    int counts[10] = {};
    for (int i = 0; i < NObjects; ++i)
        addObject(t, i, counts);
    return infoOf(t);
}

/* A road with the network of the info read, objects not yet. */
tRoad* networkRoad(tInfo* network)
{
    tRoad* road = RoadNew();
    RoadReadInfo(road, network);
    // Set after RoadReadInfo has returned, to put the finished network back into the reading state
    // for roadReadKeyObjects. The flags stay set until the road is deleted.
    road->StateFlags |= ROAD_SF_READING | ROAD_SF_READ_RUNNING;
    return road;
}

void BM_ReadObjectSections(benchmark::State& state)
{
    tInfo* info = objectsInfo();
    // Two inputs keep the parts separate: the network alone builds the road outside the timing,
    // and the full text supplies the object sections for the timed call.
    tInfo* network = infoOf(Network);
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tRoad* road = networkRoad(network);
        state.ResumeTiming();
        roadReadKeyObjects(road, info, "RL.2", 2);
        state.PauseTiming();
        // The whole object count, with the network's own objects included, so it is somewhat above
        // the number of sections read.
        made = road->nObjs;
        RoadDelete(road);
        state.ResumeTiming();
    }
    state.counters["objects"] = made;
    InfoDestroy(network);
    InfoDestroy(info);
}
BENCHMARK(BM_ReadObjectSections)->Unit(benchmark::kMillisecond);

void BM_WriteObjectSections(benchmark::State& state)
{
    tInfo* info = objectsInfo();
    tRoad* road = RoadNew();
    // Here the full text is read in one go, network and objects together, and the finished road is
    // reused by all iterations because each pass writes to a new tInfo.
    RoadReadInfo(road, info);
    // Set once for the whole loop, which leaves the write call alone inside the timing, and
    // cleared again before the road is deleted.
    road->StateFlags |= ROAD_SF_WRITING;
    for (auto _ : state) {
        state.PauseTiming();
        tInfo* out = InfoCreate();
        tRoadWriteState ws{};
        state.ResumeTiming();
        roadWriteRefLineObjects(road, out, nullptr, &ws);
        state.PauseTiming();
        InfoDestroy(out);
        state.ResumeTiming();
    }
    road->StateFlags &= ~ROAD_SF_WRITING;
    RoadDelete(road);
    InfoDestroy(info);
}
BENCHMARK(BM_WriteObjectSections)->Unit(benchmark::kMillisecond);

} // namespace
