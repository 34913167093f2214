/*
 * Fuzz target of the axle's kinematics-and-compliance reading: the input is a vehicle data file
 * from which the front axle's models are read (kinds, counts, linear coefficient tables, side
 * words), then one step is calculated and the axle released. Nothing may crash or leak whatever
 * the counts and tables say. Separate files are looked for in a data folder without "Chassis",
 * so they are all refused. The log is swallowed.
 */
#include "params/fuzz/fuzzInfo.h"
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/Params.h"
#include "vehicle/SuspKnC.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

int quiet(int, const char*)
{
    return 1;
}

bool setUp(void)
{
    Log_SetHook(quiet);
    Model_Init();
    SuspKnC_RegisterAll();
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "/nonexistent-ks-fuzz");
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool init = setUp();
    (void)init;

    tInfo* inf = fuzzInfoFromBytes(data, size, "knc");
    if (inf == nullptr)
        return 0;

    auto* axle = static_cast<tSuspAxle*>(std::calloc(1, sizeof(tSuspAxle)));
    axle->Opp.index = 1;
    axle->Opp.kinIF.SuspNo = 1;
    if (SuspKnC_New(inf, axle) == 0) {
        axle->Main.q[0] = 0.01;
        SuspKnC_Calc(axle, 0.001);
    }
    SuspKnC_Delete(axle);
    std::free(axle);
    InfoParam_Bind(11, nullptr);
    InfoDestroy(inf);
    return 0;
}
