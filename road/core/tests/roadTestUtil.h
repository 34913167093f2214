/* Helpers the road tests share: a road, a parameter set, a spline and a malloc'ed string that free
 * themselves, the road's last message, a file of the test data. One definition, so that test files
 * compiled together do not define them twice. */
#ifndef KS_ROAD_CORE_TESTS_ROADTESTUTIL_H
#define KS_ROAD_CORE_TESTS_ROADTESTUTIL_H

#include "params/Info.h"
#include "road/core/RoadSpline.h"
#include "road/core/roadInt.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace roadtest {

struct RoadFree {
    void operator()(tRoad* road) const { RoadDelete(road); }
};
using RoadPtr = std::unique_ptr<tRoad, RoadFree>;

struct InfoFree {
    void operator()(tInfo* i) const { InfoDestroy(i); }
};
using InfoPtr = std::unique_ptr<tInfo, InfoFree>;

struct CFree {
    void operator()(void* p) const { free(p); }
};
using CStr = std::unique_ptr<char, CFree>;

struct SplineFree {
    void operator()(tRoadSpline* sp) const { roadSplineDelete(&sp); }
};
using SplinePtr = std::unique_ptr<tRoadSpline, SplineFree>;

inline std::string lastMsg(const tRoad* road)
{
    return road->nMsgs > 0 ? road->Msgs[road->nMsgs - 1].Text : "";
}

#ifdef KS_TEST_DATA_DIR   /* test binaries; the benchmarks share the rest */
/* The whole of a file in the test binary's data folder; empty when it cannot be read. */
inline std::string fixture(const std::string& name)
{
    std::ifstream f(std::string(KS_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}
#endif

} // namespace roadtest

#endif
