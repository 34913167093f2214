/*
 * GPU result buffers come from outside processes: any bytes handed to FSpaceSensor_Result touch
 * no memory beyond the received bytes and no sensor the instance does not serve. Three FSpace
 * Plus sensors share instance 0 (records of 8, 16 and 4 bytes).
 */
#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/FSpaceSensor.h"
#include "sensors/fspaceInt.h"
#include "sensors/testing/GPUSensorDouble.h"
#include "traffic/Traffic.h"
#include "vehicle/BodyFrame.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

tBodyFrame fr1;

struct Sim {
    Sim()
    {
        DDict_Init();
        BodyFrame_Init();
        fr1.Tr2Fr0[0] = fr1.Tr2Fr0[4] = fr1.Tr2Fr0[8] = 1;
        BodyFrame_Register("Vehicle_Fr1A", &fr1);
        Traffic_Init();
        FSpaceSensor_Init();
        SimCore.CycPerSec = 1000;
        SimCore.TestRun.GPUSensorAllowed = 1;
        tInfo* inf = InfoCreate();
        auto set = [&](const char* k, const char* v) { InfoSetString(inf, k, v); };
        set("Sensor.FSpace.N", "3");
        set("Sensor.FSpace.Plus.Latency", "0 1");
        set("Sensor.FSpace.Plus.Quantities", "0");
        set("Sensor.FSpace.Plus.CycleOffsetIgnore", "0");
        const char* add[3] = {"RadialVel", "ObjectId MaterialId CosIncid", ""};
        for (int i = 0; i < 3; i++) {
            char k[64];
            auto key = [&](const char* s) {
                std::snprintf(k, sizeof k, "Sensor.FSpace.%d%s", i, s);
                return k;
            };
            char name[8];
            std::snprintf(name, sizeof name, "FS%d", i);
            set(key(".name"), name);
            set(key(".pos"), "0 0 0");
            set(key(".rot"), "0 0 0");
            set(key(".range"), "50");
            set(key(".alpha"), "60");
            set(key(".theta"), "10");
            set(key(".nHorSegm"), "3");
            set(key(".nCycleOffset"), "0");
            set(key(".Plus.Active"), "1");
            set(key(".Plus.AddQuants"), add[i]);
        }
        GPUSensorDouble_Reset(1);
        SimCore.VehicleInf = inf;
        FSpaceSensor_New();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    /* every refusal is logged: swallowed, so that the output stays bounded */
    static const bool quiet = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return true;
    }();
    (void)quiet;
    static Sim sim;
    tGPUSensor* g = GPUSensorDouble_Get(0);
    if (!g)
        return 0;
    GPUSensorDouble_SetResult(g, std::vector<unsigned char>(data, data + size));
    FSpaceSensor_Result(g);
    Log_Reset();   /* which drops the hook too: set it again for the next input */
    Log_SetHook([](int, const char*) { return 1; });
    return 0;
}
