// The satellite navigation sensor's update: all 32 satellites of the demo navigation file in
// view (synthesis with the error processes, the models and noise, 16 channels, the receiver
// fix). An update that allocates fails its benchmark.
#include "allocCounter.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "sensors/GNavSensor.h"
#include "sensors/gnavInt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

void BM_GNavUpdate32(benchmark::State& state)
{
    GNavSensor_Init();
    WGS84 = {299792458.0, 7.2921151467e-05, 6378137.0, 6356752.3142, 0.006694380004260827,
             0.006739496756586903, 3.986005e14};
    const std::string nav = std::string(KS_SOURCE_DIR)
                          + "/examples/demo/Data/Sensor/EphemRinex/rinex_2014/brdc0010.14n";
    if (GNav_ReadRinexNav(nav.c_str(), 1773, 302416, &gnavSensor) != 0) {
        state.SkipWithError("navigation file not read");
        return;
    }
    tGNavSensor& gs = GNavSensor;
    tGNavSensorPriv& gp = gnavSensor;
    const double lat = 48.78 * M_PI / 180, lon = 9.18 * M_PI / 180, h = 250;
    double N = WGS84.a / std::sqrt(1 - WGS84.e2 * std::sin(lat) * std::sin(lat));
    gs.LLH[0] = lat;
    gs.LLH[1] = lon;
    gs.LLH[2] = h;
    gs.ECEF[0] = (N + h) * std::cos(lat) * std::cos(lon);
    gs.ECEF[1] = (N + h) * std::cos(lat) * std::sin(lon);
    gs.ECEF[2] = (N * (1 - WGS84.e2) + h) * std::sin(lat);
    gs.ElevationMask = -90;
    gs.UpdRate = 10;
    gs.SecOfWeek = 302416;
    gp.CommonModeOn = gp.IonoModelOn = gp.TropoModelOn = gp.RcvNoiseOn = 1;
    gp.EphErrStd = 3;
    gp.EphErrCorrTime = 1800;
    gp.NoiseStdPsr = 0.1;
    gp.NoiseStdRr = 0.05;
    gp.Rng.seed = 1;
    double t = 302421;
    GNav_UpdateSatellites(t);
    if (gs.SatNoDirectView != 32) {
        state.SkipWithError("not all 32 satellites in view");
        return;
    }
    long before = nAllocs.load();
    for (auto _ : state) {
        t += 0.1;
        GNav_UpdateSatellites(t);
        benchmark::DoNotOptimize(gs.ECEF_fromPsr[0]);
    }
    if (nAllocs.load() != before)
        state.SkipWithError("the update allocated");
    GNavSensor_Cleanup();
}
BENCHMARK(BM_GNavUpdate32);

} // namespace
