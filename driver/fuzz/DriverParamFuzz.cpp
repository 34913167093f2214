/*
 * Fuzz target of the driver's parameter keys: the input is a test run's parameter text; its
 * "Driver." keys are read into a record holding the library defaults, as the parameter callback
 * does, and the record's counts must stay within their tables. The knowledge of that record is
 * then written back. The log is swallowed.
 */
#include "base/Log.h"
#include "driver/DriverParam.h"
#include "driver/lib/ZORDrvParam.h"
#include "params/fuzz/fuzzInfo.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

int quiet(int, const char*)
{
    return 1;
}

bool within(int n, int max)
{
    return n >= 0 && n <= max;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        Log_SetHook(quiet);
        return true;
    }();
    (void)once;
    tInfo* inf = fuzzInfoFromBytes(data, size, "driver_param");
    if (inf == nullptr)
        return 0;
    auto par = std::make_unique<tZORDrvParam>();
    ZORDrv_ParamDefaults(nullptr, par.get());
    Driver_ParamFileRead(inf, par.get());
    const tZORDrvParam& p = *par;
    if (!within(p.DecShift.nFGears, ZORDrv_nGearMax) || !within(p.DecShift.nBGears, ZORDrv_nGearMax)
        || !within(p.Learn.nLearn, ZORDrv_nGearMax) || !within(p.Junction.No, ZORDrv_nJunctionMax)
        || !within(p.Long.nGGExp, ZORDrv_nGGExpMax) || !within(p.Knowl.Long.nSlipMax, ZORDrv_nSlipMax)
        || !within(p.Knowl.Vehicle.Aero.n, ZORDrv_nAeroMax) || !within(p.Knowl.Vehicle.nFGear, ZORDrv_nGearMax)
        || !within(p.Knowl.Vehicle.nBGear, ZORDrv_nGearMax) || p.DrvFName[ZORDrv_TextLen - 1] != '\0'
        || p.LuaIF.FName[ZORDrv_TextLen - 1] != '\0')
        std::abort();
    tInfo* out = InfoCreate();
    Driver_KnowledgeWrite(out, "DriverResult.0.", nullptr, par.get(), 1);
    Driver_LearnRequested(inf);
    InfoDestroy(out);
    InfoDestroy(inf);
    return 0;
}
