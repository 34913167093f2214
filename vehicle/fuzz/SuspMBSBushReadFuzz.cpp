/*
 * Fuzz target of the bushing reader: the input is a parameter file read by SuspMBS_ReadBush for
 * body B and bushing 1, then one force evaluation with and one without time step, the reduced
 * parts and the release. A successful read must leave an orthonormal frame and finite forces.
 * The log is swallowed.
 */
#include "params/fuzz/fuzzInfo.h"
#include "base/Log.h"
#include "vehicle/SuspMBSBush.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

    tInfo* inf = fuzzInfoFromBytes(data, size, "bush");
    if (inf == nullptr)
        return 0;
    tSuspMBS_Bush b;
    std::memset(&b, 0, sizeof b);
    const int rc = SuspMBS_ReadBush(inf, "B", "1", &b);
    if (rc == 0) {
        const double* M = b.TrFrBush2Bdy;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                const double d = M[i] * M[j] + M[3 + i] * M[3 + j] + M[6 + i] * M[6 + j];
                if (std::fabs(d - (i == j ? 1.0 : 0.0)) > 1e-9)
                    std::abort();
            }
        static const double Id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        static const double Rz[9] = {0.8, -0.6, 0, 0.6, 0.8, 0, 0, 0, 1};
        tSuspMBS_Pnt A{}, B{};
        A.Tr2Fr0 = Id;
        B.Tr2Fr0 = Rz;
        B.t_0[0] = 0.003;
        B.v_0[2] = -0.2;
        SuspMBS_BushFrc(&b, &A, &B, 0.001);
        SuspMBS_BushFrc(&b, &A, &B, 0.0);
        for (double r : b.r)
            if (!std::isfinite(r))
                std::abort();
        const double u[3] = {1, 0.5, -1};
        SuspMBS_BushSetState(&b, 1, b.t, u);
        SuspMBS_RotFromAngles(&b, 1, b.r, u);
    }
    SuspMBS_FreeBushMaps(&b);
    InfoDestroy(inf);
    return 0;
}
