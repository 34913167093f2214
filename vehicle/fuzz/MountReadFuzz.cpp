/*
 * Fuzz target of the mounted bodies' reader: the input is a vehicle parameter file read by
 * Mount_ReadAll on a zeroed car whose body frames are registered, then two cycles of forces and
 * the release. An active record must have a joint kind of 2 to 5, and a successful read must
 * leave every point element of a point joint on a frame. The log is swallowed.
 */
#include "params/fuzz/fuzzInfo.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "params/Params.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/Car.h"
#include "vehicle/Mount.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

int quiet(int, const char*)
{
    return 1;
}

void identity(double* R)
{
    for (int i = 0; i < 9; ++i)
        R[i] = i % 4 == 0 ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tLogHook old = Log_SetHook(quiet);
    (void)old;

    tInfo* inf = fuzzInfoFromBytes(data, size, "mount");
    if (inf == nullptr)
        return 0;

    std::memset(&car, 0, sizeof car);
    SimCore.VhclReloaded = 1;
    BodyFrame_Init();
    BodyFrame_Register("Vehicle_Fr1A", &car.Fr1);
    BodyFrame_Register("Vehicle_Fr1B", &car.Fr1B);
    identity(car.Fr1.Tr2Fr0);
    identity(car.Fr1B.Tr2Fr0);
    RefPointInputSystem_Read(inf, car.RefPointInputSystem);

    const int rc = Mount_ReadAll(inf);
    for (const tMount& m : car.Mount) {
        if (m.Active && (m.JointKind < MountJoint_GenFrc || m.JointKind > MountJoint_5xFrc))
            std::abort();
        if (rc == 0 && m.Active && m.JointKind != MountJoint_GenFrc)
            for (int e = 0; e < m.JointKind; ++e)
                if (m.FrcPoint[e].BodyPoint.Frame == nullptr
                    || m.FrcPoint[e].CarrierPoint.Frame == nullptr)
                    std::abort();
    }
    car.dt = 0.001;
    for (int cycle = 0; cycle < 2; ++cycle) {
        SimCore.CycleNo++;
        Mount_CalcFrc();
    }
    Mount_DeleteFrcElems();
    BodyFrame_Cleanup();
    std::memset(&car, 0, sizeof car);
    InfoDestroy(inf);
    return 0;
}
