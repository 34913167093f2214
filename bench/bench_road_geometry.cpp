// Benchmarks of reference-line geometry: the Fresnel integrals of clothoids, the projection of a
// point on one piece from the last u, the s/t search on a line of 1000 pieces with a start s,
// the update of a 10 km line of 100 segments and the evaluation of a point on it.
// Run: build/release/bench/bench_road_geometry --benchmark_min_time=1
#include "road/eval/roadProject.h"
#include "road/geometry/roadLink.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr size_t kSamples = 4096;   // power of two: the index wraps with a mask

/* A cubic near a quarter circle of radius 10. */
tRoadRefLinePiece arcPiece(double s, const double P0[2], double heading)
{
    tRoadRefLinePiece pc{};
    pc.id = -1;
    pc.s = s;
    const double c = std::cos(heading), sn = std::sin(heading);
    double P1[2] = {P0[0] + 10 * c - 10 * sn * 0.4, P0[1] + 10 * sn + 10 * c * 0.4};
    double T0[2] = {c, sn};
    const double h1 = heading + 0.8;
    double T1[2] = {std::cos(h1), std::sin(h1)};
    roadHermiteCurve2D(P0, P1, T0, T1, 1, 1, &pc);
    pc.tBound[0] = -1e9;
    pc.tBound[1] = 1e9;
    return pc;
}

void BM_FresnelCS(benchmark::State& state)
{
    std::vector<double> x(kSamples);
    for (size_t i = 0; i < kSamples; ++i)
        x[i] = 1.0 + 400.0 * static_cast<double>(i) / kSamples;
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(roadFresnelC(x[k], 60.0) + roadFresnelS(x[k], 60.0));
        k = (k + 1) & (kSamples - 1);
    }
}
BENCHMARK(BM_FresnelCS);

/* A point moving 1 cm per call beside one piece, projected from the last u. */
void BM_SegProjectPointFromLastU(benchmark::State& state)
{
    const double P0[2] = {0, 0};
    const tRoadRefLinePiece pc = arcPiece(0, P0, 0);
    std::vector<double> pts(2 * kSamples);
    for (size_t i = 0; i < kSamples; ++i) {
        double xy[2], tan[2];
        const double u = 0.01 * static_cast<double>(i % 1000) * pc.ds / 10.0;
        roadSegCalcXY(&pc, u, 1.5, xy, tan);
        pts[2 * i] = xy[0];
        pts[2 * i + 1] = xy[1];
    }
    size_t k = 0;
    double u = 0, t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(roadSegProjectPoint(&pc, 15, 1e-6, nullptr, u, &pts[2 * k], &u, &t));
        k = (k + 1) & (kSamples - 1);
        if (k % 1000 == 0)
            u = 0;
    }
}
BENCHMARK(BM_SegProjectPointFromLastU);

/* s/t of points on a line of 1000 curved pieces, each search started at the last s. */
void BM_RefLineCalcSTWithStartS(benchmark::State& state)
{
    tRoadRefLine rl{};
    rl.Pieces = {0, 1024, NK_RefLinePoint, -1, nullptr};
    double pos[2] = {0, 0}, heading = 0, s = 0;
    for (int i = 0; i < 1000; ++i) {
        tRoadRefLinePiece pc = arcPiece(s, pos, heading);
        roadNodeListInsert(nullptr, &rl.Pieces, s, &pc, -1);
        double xy[2], tan[2];
        roadSegCalcXY(&pc, pc.ds, 0, xy, tan);
        pos[0] = xy[0];
        pos[1] = xy[1];
        heading = std::atan2(tan[1], tan[0]) - (i % 2 == 0 ? 1.6 : 0.0);
        s += pc.ds;
    }
    tRoadRefLinePiece end{};
    end.id = -1;
    roadNodeListInsert(nullptr, &rl.Pieces, s, &end, -1);
    rl.Length = s;

    std::vector<double> pts(2 * kSamples);
    for (size_t i = 0; i < kSamples; ++i) {
        const double si = s * static_cast<double>(i) / kSamples;
        const auto* pc = static_cast<const tRoadRefLinePiece*>(
            roadNodeListGet(&rl.Pieces, roadNodeListFind(&rl.Pieces, si, -1, nullptr)));
        double tan[2];
        roadSegCalcXY(pc, si - pc->s, 0.8, &pts[2 * i], tan);
    }
    size_t k = 0;
    double ss = 0, t = 0, hint = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(roadRefLineCalcST(&rl, &pts[2 * k], &ss, &t, -1, 15, 1e-6, &hint,
                                                   nullptr, nullptr, nullptr));
        hint = ss;
        k = (k + 1) & (kSamples - 1);
        if (k == 0)
            hint = 0;
    }
    roadNodeListClear(nullptr, &rl.Pieces);
}
BENCHMARK(BM_RefLineCalcSTWithStartS);

/* A link whose line is 100 segments of 100 m: straights, turns and clothoids, about 10 km. */
struct LongLine {
    tRoad* road = RoadNew();
    tRoadRefLine* rl = nullptr;
    LongLine()
    {
        tRoadLinkParam lp = {};
        lp.Heading0 = lp.Heading1 = 0;
        lp.Friction = 1;
        lp.Junc0 = -1;
        lp.Junc1 = 5;   /* a free end */
        lp.Arm0 = lp.Arm1 = -1;
        lp.SpeedType = 7;
        const int link = RoadAddLink(road, &lp);
        rl = &static_cast<tRoadLink*>(roadObjEntry(road, link)->Record)->RefLine;
        for (int i = 0; i < 100; ++i) {
            tRoadSegmentParam p = {};
            switch (i % 4) {
            case 0: p.Kind = ST_Straight; p.P[0] = 100; break;
            case 1: p.Kind = ST_TurnLeft; p.P[0] = 500; p.P[1] = 100.0 / 500 * 180 / M_PI; break;
            case 2: p.Kind = ST_ClothRight; p.P[0] = ROAD_INF_RADIUS; p.P[1] = 500;
                    p.P[2] = 100.0 / 1000 * 180 / M_PI; break;
            default: p.Kind = ST_TurnRight; p.P[0] = 800; p.P[1] = 100.0 / 800 * 180 / M_PI; break;
            }
            RoadAddSegment(road, rl->ObjId, &p, -1, -1, -1);
        }
        roadRefLineUpdate(road, rl);
    }
    ~LongLine() { RoadDelete(road); }
};

void BM_RefLineUpdate10km(benchmark::State& state)
{
    LongLine line;
    for (auto _ : state)
        benchmark::DoNotOptimize(roadRefLineUpdate(line.road, line.rl));
    state.counters["pieces"] = line.rl->Pieces.Count;
    state.counters["length_m"] = line.rl->Length;
}
BENCHMARK(BM_RefLineUpdate10km)->Unit(benchmark::kMicrosecond);

void BM_RefLineCalcXY10km(benchmark::State& state)
{
    static LongLine line;
    std::vector<double> s(kSamples);
    for (size_t i = 0; i < kSamples; ++i)
        s[i] = line.rl->Length * static_cast<double>((i * 2654435761u) % kSamples) / kSamples;
    size_t k = 0;
    double xy[2], dir[2];
    for (auto _ : state) {
        benchmark::DoNotOptimize(roadRefLineCalcXY(line.road, line.rl, s[k], 1.5, xy, dir, 0));
        k = (k + 1) & (kSamples - 1);
    }
}
BENCHMARK(BM_RefLineCalcXY10km);

} // namespace
