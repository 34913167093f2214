/* The Mapping engine's text torque map comes from the user's data set: any block of lines must
 * give a map or a refusal, without a crash, an access beyond the lines or a map whose values are
 * not finite (a torque beyond the float range is refused). */
#include "powertrain/components/ptEngineMappingInt.h"

#include "base/Log.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (Log_SetHook([](int, const char*) { return 1; }), true);
    (void)quiet;
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n')
            lines.emplace_back();
        else if (data[i] != '\0')
            lines.back().push_back(static_cast<char>(data[i]));
    }
    std::vector<const char*> ptrs;
    for (const auto& l : lines)
        ptrs.push_back(l.c_str());
    ptrs.push_back(nullptr);
    tPTMap2D map;
    if (PTEngMap_FromText(ptrs.data(), "PowerTrain.Engine.Mapping.Data", 1.0, &map) == 0) {
        if (!map)
            std::abort();
        const int n1 = LinMap2D_GetX1Count(map.get()), n2 = LinMap2D_GetX2Count(map.get());
        if (n1 < 2 || n1 > PTEngMap_MaxSpeeds || n2 < 2 || n2 > PTEngMap_MaxGas)
            std::abort();
        for (double g : {0.0, 0.5, 1.0}) {
            const double x = LinMap2D_GetX1Value(map.get(), 0) + 0.5;
            if (!std::isfinite(LinMap2D_Eval(map.get(), x, g)))
                std::abort();
        }
    }
    return 0;
}
