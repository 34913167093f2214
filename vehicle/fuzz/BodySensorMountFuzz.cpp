/*
 * Fuzz target of the body-sensor mount readers: the input is a parameter file whose sensor "S"
 * is read by all three readers against a registry of the car's frames, then calculated. A
 * reader must never hand out a head without a frame, nor a name longer than its field. The log
 * is swallowed. The parameter reader takes files only, so each input passes through a scratch
 * file of this process.
 */
#include "params/fuzz/fuzzInfo.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Params.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/BodySensor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    BodyFrame_Init();
    for (unsigned id = 0; id < 13; ++id) {
        tBodyFrame* fr = BodyFrame_Register(BodyFrame_Name(id), nullptr);
        for (int i = 0; i < 9; ++i)
            fr->Tr2Fr0[i] = i % 4 == 0 ? 1 : 0;
    }
    return true;
}

void check(int rc, tBodySensor* bs)
{
    if (rc != 0)
        return;
    if (bs->Frame == nullptr || std::memchr(bs->name, 0, sizeof bs->name) == nullptr)
        std::abort();
    BodySensor_SetCalcFlags(bs, 0);
    BodySensor_CalcKin(bs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool init = setUp();
    (void)init;

    tInfo* inf = fuzzInfoFromBytes(data, size, "bodysensor");
    if (inf == nullptr)
        return 0;

    tBodySensor bs{};
    check(BodySensor_ReadMount(inf, "S", &bs), &bs);
    check(BodySensor_ReadMountNamed(inf, "S", &bs), &bs);
    check(BodySensor_ReadMountDef(inf, "S", &bs, "Vehicle_Fr1B"), &bs);
    InfoDestroy(inf);
    return 0;
}
