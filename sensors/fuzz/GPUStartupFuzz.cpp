/*
 * The front end's "startup" message of the GPU sensor processes (the keys a start-up file holds
 * too): any message is stored and parsed into key/value pairs without reading beyond it, and the
 * sensor count is taken only within the table (a count beyond it is refused before any sensor is
 * connected to). The message's own bytes are used; nothing may crash or leak. The log is
 * swallowed, so that the output stays bounded.
 */
#include "comm/Yux.h"
#include "base/Log.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "sensors/gpu/GPUSensor.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = [] {
        Log_SetHook([](int, const char*) { return 1; });
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        GPUSensorComm.ClientKind = [](int) { return (int)YUXCK_FrontEnd; };
        return true;
    }();
    (void)init;
    /* an exact copy, so that a read past the message is a sanitizer report */
    std::vector<char> msg(data, data + size);
    SimCore_GPUSensor_Init();
    if (SimCore_GPUSensor_StoreInfo(0, msg.empty() ? nullptr : msg.data(), (int)msg.size()) == 0) {
        tInfo* inf = SimCore_GPUSensor_ParseInfo();
        /* a count beyond the table ends New before its first connection */
        if (inf != nullptr && iGetIntDef(inf, "GPU.Sensor.N", 0) > GPUSENSOR_MAX &&
            SimCore_GPUSensor_New(inf) != -1)
            std::abort();
    }
    SimCore_GPUSensor_Cleanup();
    return 0;
}
