// Benchmarks of junctions: the builder update of a four-arm crossing whose arms carry 60 m
// links (edges, gaps, central and two side patches), the same without links (virtual ends),
// and the junction height under a moving point, which runs per cycle.
// Run: build/release/bench/bench_road_junction --benchmark_min_time=1
#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Builds a road with one junction and four arms, then times calls on that finished model. The
// constructor adds the junction, its arms and, on request, one straight link per arm, and runs the
// builder last, so the timed loops start from an updated road. The two update benchmarks differ
// just in the constructor flag, and the height benchmark uses the variant with links. J is the
// record registered under the id Junc and is used until the destructor deletes the road.
struct Crossing {
    tRoad* R = RoadNew();
    int Junc = -1;
    tRoadJunction* J = nullptr;

    explicit Crossing(bool links)
    {
        tRoadJunctionParam jp{};
        jp.Friction = 1;
        jp.SpeedType = 7;
        Junc = RoadAddJunction(R, &jp);
        J = static_cast<tRoadJunction*>(roadObjEntry(R, Junc)->Record);
        int arms[4];
        // In degrees. The first two directions are opposite each other and become the main arms.
        const double angles[4] = {180, 0, 90, 270};
        for (int i = 0; i < 4; ++i) {
            tRoadJunctionArmParam ap{};
            ap.Angle = angles[i];
            ap.Dist = 12;
            ap.LinkId = -1;
            arms[i] = RoadAddJunctionArm(R, Junc, &ap);
        }
        RoadSetJunctionMainArms(R, Junc, arms[0], arms[1]);
        for (int i = 0; links && i < 4; ++i) {
            const auto* arm = static_cast<tRoadJunctionArm*>(roadObjEntry(R, arms[i])->Record);
            const double a = angles[i] * M_PI / 180;
            tRoadLinkParam lp{};
            // The link starts at the arm's Dist of 12 and ends 60 farther out, matching the
            // straight segment added below: the arm at 90 degrees runs from about (0, 12) to (0,
            // 72).
            lp.Node0[0] = 12 * std::cos(a);
            lp.Node0[1] = 12 * std::sin(a);
            lp.Node1[0] = 72 * std::cos(a);
            lp.Node1[1] = 72 * std::sin(a);
            lp.Heading0 = lp.Heading1 = angles[i];
            lp.Friction = 1;
            lp.SpeedType = 7;
            // The link refers to its junction and arm by JuncId and ArmIdx, not by the object ids
            // that the other calls here take.
            lp.Junc0 = J->JuncId;
            lp.Arm0 = arm->ArmIdx;
            lp.Junc1 = lp.Arm1 = -1;
            const int link = RoadAddLink(R, &lp);
            tRoadSegmentParam seg{};
            seg.Kind = ST_Straight;
            seg.P[0] = 60;
            RoadAddSegment(R, static_cast<tRoadLink*>(roadObjEntry(R, link)->Record)->RefLine.ObjId,
                           &seg, -1, -1, -1);
        }
        RoadSetJunctionAutoBoundary(R, 1);
        RoadBuilderUpdate(R, MAX_PHASES);
    }
    ~Crossing() { RoadDelete(R); }
};

void BM_JunctionUpdateLinked(benchmark::State& state)
{
    Crossing c(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(roadJunctionUpdate(c.R, c.J));
    state.counters["regular"] = RoadCheckJunctionArea(c.R, c.Junc);
}
BENCHMARK(BM_JunctionUpdateLinked)->Unit(benchmark::kMicrosecond);

void BM_JunctionUpdateVirtual(benchmark::State& state)
{
    Crossing c(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(roadJunctionUpdate(c.R, c.J));
    state.counters["regular"] = RoadCheckJunctionArea(c.R, c.Junc);
}
BENCHMARK(BM_JunctionUpdateVirtual)->Unit(benchmark::kMicrosecond);

void BM_JunctionGetZ(benchmark::State& state)
{
    Crossing c(true);
    double t = 0;
    for (auto _ : state) {
        // The point circles at radius 6, half the arm distance, and moves 6 * 0.01 = 0.06 per
        // call, so a full turn takes about 628 calls.
        double p[3] = {6 * std::cos(t), 6 * std::sin(t), 0}, n[3];
        benchmark::DoNotOptimize(roadJunctionGetZ(c.R, c.Junc, p, n));
        t += 0.01;
    }
}
BENCHMARK(BM_JunctionGetZ);

} // namespace
