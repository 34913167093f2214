/*
 * Fuzz target of the car's parameter reader: the input is the vehicle data set and the test run
 * at once, read by Car_ReadParams after the car's reset (a flexible frame when it names a joint
 * kind), then the reset again, which frees what the reader made. The reciprocal of every finite
 * track must be finite, and a joint left without kind must hold no map. The log is swallowed.
 */
#include "params/fuzz/fuzzInfo.h"
#include "base/Log.h"
#include "params/InfoAccess.h"
#include "vehicle/tests/carParamsData.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

int quiet(int, const char*)
{
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tLogHook old = Log_SetHook(quiet);
    (void)old;

    tInfo* inf = fuzzInfoFromBytes(data, size, "carparams");
    if (inf == nullptr)
        return 0;
    {
        carparams::ReadEnv env;
        VehicleModelId = iKeyExists(inf, "Flex.JointFr1Fr1B.Kind") ? 1 : 0;
        SimCore.TestRunInf = inf;
        Car_ReadParams(inf);
        SimCore.TestRunInf = env.tr;
        for (int a = 0; a < CAR_NAXLES; a++)
            if (std::isfinite(car.track[a]) && !std::isfinite(car.trackInv[a]))
                std::abort();
        if (car.FlexJoint.Kind == 0)
            for (const LinMap* m : car.FlexJoint.kMap)
                if (m != nullptr)
                    std::abort();
    }
    InfoDestroy(inf);
    return 0;
}
