/*
 * Fuzz target of the start-condition keys ("VhclStartCond.", from the test run, the vehicle data
 * set or a snapshot): the first byte chooses the number of wheels (0 to 8), the rest is read as
 * the keys' file. Every setting taken is a finite number, whatever the text; nothing may crash
 * or read beyond the corners. The log is swallowed, so that the output stays bounded.
 */
#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/fuzz/fuzzInfo.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"
#include "vehicle/startcond/VhclStartCond.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void allFinite(const double* v, int n)
{
    for (int i = 0; i < n; i++)
        if (!std::isfinite(v[i]))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = [] {
        Log_SetHook([](int, const char*) { return 1; });
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        SimCore.TestRunInf = SimCore.VehicleInf = nullptr;
        return true;
    }();
    (void)init;
    if (size < 1)
        return 0;
    Vehicle.nWheels = data[0] % (CAR_NWHEELS + 1);
    tInfo* inf = fuzzInfoFromBytes(data + 1, size - 1, "startcond");
    if (inf == nullptr)
        return 0;
    (void)VhclStartCond_Read(inf);
    const tVhclStartCond& S = car.vhclStartCond;
    if (S.Kind < VSC_Default || S.Kind > VSC_KinCfg)
        std::abort();
    allFinite(S.Fr1_v_0, 3);
    allFinite(S.Fr1_t_0, 3);
    allFinite(S.Fr1_r_zyx, 3);
    allFinite(S.Fr1B_r, 3);
    for (const auto& b : S.Body) {
        allFinite(b.t, 3);
        allFinite(b.r_xy, 2);
    }
    for (const tVhclStartCondCorner& c : S.Corner) {
        allFinite(c.q, 3);
        const double more[] = {c.Spring_l0, c.Frc_l0, c.Frc_c, c.rotv};
        allFinite(more, 4);
    }
    InfoDestroy(inf);
    return 0;
}
