/* The road of an older test run: a segment-based description of 100 segments (straights, turns
 * and clothoids with changing widths, grades, slopes and friction patches), also with 50 items
 * between them, read into a new road,
 * and the whole set-up from the test-run keys (finish, routes). Target: at most 100 ms. */
#include "road/files/roadSegDef.h"
#include "params/Info.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> description()
{
    std::vector<std::string> l = {"FileIdent ZORRoad 4.5", "Origin 0 0 0 0",
                                  "Default 3.5 3.5 1.0 1.0 1 1 0 0 0 0 0 0"};
    char buf[160];
    for (int i = 0; i < 100; ++i) {
        const double w = 3.25 + 0.25 * (i % 3);
        const double grade = (i % 5) - 2.0;
        const double slope = (i % 4) - 1.5;
        switch (i % 4) {
        case 0:
            snprintf(buf, sizeof buf, "Straight %d %g %g - - %g %g 0 1 1 0.6 -1 1", 80 + i % 7, w,
                     w, grade, slope);
            break;
        case 1:
            snprintf(buf, sizeof buf, "TurnLeft %d 30 %g %g - - %g %g", 150 + 10 * (i % 5), w, w,
                     grade, slope);
            break;
        case 2:
            snprintf(buf, sizeof buf, "KlothRight 3 300 150 20 0 %g %g - - %g %g", w, w, grade,
                     slope);
            break;
        default:
            snprintf(buf, sizeof buf, "TurnRight %d 30 %g %g - - %g %g", 150 + 10 * (i % 5), w, w,
                     grade, slope);
            break;
        }
        l.push_back(buf);
    }
    return l;
}

/* The same road with 50 items between its segments: bumps, curbs and roadsides, signs,
 * barriers, markings, speed markers and guide posts. */
std::vector<std::string> descriptionWithItems()
{
    const std::vector<std::string> base = description();
    std::vector<std::string> l(base.begin(), base.begin() + 3);
    const char* const items[10] = {"+Beam 5 0.5 0 0.1 0.5 0.2 0.5 0.2 0 0",
                                  "+Cone 10 -1 0 0.1 0.5 - 0.4 - 0",
                                  "+Wave 2 0 0 0.05 3 2 10 0 1 0.5",
                                  "+Curbs 0 20 b 0.15 0.3 0.5 0 0",
                                  "+Roadside 0 -1 l 0 1.0 ; 1 0.1 ; 2 0.3 ; 3 0.2",
                                  ("+Marker TrfSign 5 0 Limit 4 r,l p Default 2.6 1 0 0 0 - "
                                   "Default 0 0 - Default 0 0"),
                                  "+Marker TrfBarrier 0 -1 1 b GuardRail 0 -1 -1 0 0",
                                  "+Marker RoadMarking 0 -1 0 C BrokenLine 0.12 3 6 0 0 0 -",
                                  "+Marker VelSign 0 -2 50 kmh",
                                  "+Marker GuidePost 0 -1 50 4 b"};
    for (size_t i = 3; i < base.size(); ++i) {
        l.push_back(base[i]);
        if (i % 2 == 1)
            l.push_back(items[(i / 2) % 10]);
    }
    return l;
}

std::vector<const char*> pointers(const std::vector<std::string>& l)
{
    std::vector<const char*> p;
    for (const std::string& s : l)
        p.push_back(s.c_str());
    p.push_back(nullptr);
    return p;
}

void BM_ReadSegDef100(benchmark::State& state)
{
    const std::vector<std::string> text = description();
    const std::vector<const char*> lines = pointers(text);
    for (auto _ : state) {
        tRoad* road = RoadNew();
        if (RoadReadSegDefLines(road, lines.data(), nullptr) != 0)
            state.SkipWithError("reading failed");
        RoadDelete(road);
    }
}
BENCHMARK(BM_ReadSegDef100)->Unit(benchmark::kMillisecond);

void BM_ReadSegDef100Items50(benchmark::State& state)
{
    const std::vector<std::string> text = descriptionWithItems();
    const std::vector<const char*> lines = pointers(text);
    {
        /* The items must really be built, or the figure says nothing. */
        tRoad* road = RoadNew();
        int bumps = 0, furniture = 0;
        if (RoadReadSegDefLines(road, lines.data(), nullptr) == 0)
            for (int id = 0; id <= roadGetHighestObjId(road); ++id) {
                const int type = RoadGetObjectType(road, id);
                bumps += type >= OT_BumpBeam && type <= OT_BumpWave && type != OT_BumpFriction;
                furniture += type == OT_Mount || type == OT_TrfBarrier ||
                             type == OT_RoadMarking || type == OT_MarkerDrvSpeed ||
                             type == OT_GuidePost;
            }
        RoadDelete(road);
        state.counters["bumps"] = bumps;
        state.counters["furniture"] = furniture;
    }
    for (auto _ : state) {
        tRoad* road = RoadNew();
        if (RoadReadSegDefLines(road, lines.data(), nullptr) != 0)
            state.SkipWithError("reading failed");
        RoadDelete(road);
    }
}
BENCHMARK(BM_ReadSegDef100Items50)->Unit(benchmark::kMillisecond);

void BM_SegDefTestRunRoad100(benchmark::State& state)
{
    const std::vector<std::string> text = description();
    const std::vector<const char*> lines = pointers(text);
    tInfo* info = InfoCreate();
    InfoSetText(info, "Road.Definition", lines.data());
    InfoSetString(info, "Road.2Movie.MStrip", "0.12 3 6");
    for (auto _ : state) {
        tRoad* road = RoadNew();
        if (roadReadSegDefInfo(road, info) != 0)
            state.SkipWithError("set-up failed");
        RoadDelete(road);
    }
    InfoDestroy(info);
}
BENCHMARK(BM_SegDefTestRunRoad100)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

/* The longest descriptions measured; the unoptimised build runs every benchmark once as a test
 * and stops a size earlier. */
#ifdef NDEBUG
constexpr int MaxLines = 100000;
#else
constexpr int MaxLines = 10000;
#endif

/* A long description of n lines "Straight 1": the reading must grow about linearly with the
 * number of lines (10^5 lines in a few seconds at most). */
void BM_ReadSegDefStraights(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    std::vector<std::string> text = {"FileIdent ZORRoad 4.5", "Origin 0 0 0 0"};
    text.insert(text.end(), static_cast<size_t>(n), "Straight 1");
    const std::vector<const char*> lines = pointers(text);
    for (auto _ : state) {
        tRoad* road = RoadNew();
        if (RoadReadSegDefLines(road, lines.data(), nullptr) != 0)
            state.SkipWithError("reading failed");
        RoadDelete(road);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ReadSegDefStraights)
    ->RangeMultiplier(10)
    ->Range(1000, MaxLines)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

/* The same through the test run's keys, with the road's finish and routes. */
void BM_SegDefTestRunStraights(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    std::vector<std::string> text = {"FileIdent ZORRoad 4.5"};
    text.insert(text.end(), static_cast<size_t>(n), "Straight 1");
    const std::vector<const char*> lines = pointers(text);
    tInfo* info = InfoCreate();
    InfoSetText(info, "Road.Definition", lines.data());
    for (auto _ : state) {
        tRoad* road = RoadNew();
        if (roadReadSegDefInfo(road, info) != 0)
            state.SkipWithError("set-up failed");
        RoadDelete(road);
    }
    InfoDestroy(info);
    state.SetComplexityN(n);
}
BENCHMARK(BM_SegDefTestRunStraights)
    ->RangeMultiplier(10)
    ->Range(1000, MaxLines)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
