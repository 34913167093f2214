/*
 * Fuzz target of a trailer's data file: the input is read as the first trailer's data set
 * (with the demo's tires below the data folder) and Trailer New takes it or refuses it with a
 * message; a taken trailer has a body mass above 0 and no negative inertia. Nothing may crash,
 * leak or hang. The log and the animation messages go nowhere, so that the output stays bounded.
 */
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "params/fuzz/fuzzInfo.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "sensors/Anim.h"
#include "tire/Tire.h"
#include "vehicle/Aero.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Trailer.h"
#include "vehicle/Vehicle.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifndef KS_FUZZ_DEMO_DATA
#error "KS_FUZZ_DEMO_DATA: the demo project's data folder (its tires)"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = [] {
        Log_SetHook([](int, const char*) { return 1; });
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        Anim_SetSendHook([](int, const void*, int) {});
        Model_Init();
        SuspKnC_RegisterAll();
        Tire_RegisterAll();
        Aero_Dummy_Register();
        Aero_Coeff6x1_Register();
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_FUZZ_DEMO_DATA);
        SimCore.TestRunInf = nullptr;
        SimCore.VhclReloaded = 1;
        return true;
    }();
    /* the tires take their road handles at New: an empty road gives them */
    static tRoad* road = [] {
        tRoad* r = RoadNew();
        if (r == nullptr)
            std::abort();
        return r;
    }();
    (void)init;
    tInfo* inf = fuzzInfoFromBytes(data, size, "trailer");
    if (inf == nullptr)
        return 0;
    Env = Env_Template;
    Env.Road = road;
    DDict_Init();
    if (BodyFrame_Init() == 0) {
        Vehicle_Init();
        Trailer_Init();
        Vehicle_nTrailer = SimCore.nTrailer = 1;
        Vehicle.BodyMassCopy = 1160;
        SimCore.TrailerInf[0] = inf;
        if (Trailer_NewOne(inf, &Trailer, &trailer, 0) == 0) {
            if (!(trailer.Body.mass > 0))
                std::abort();
            for (int a = 0; a < 3; a++)
                if (trailer.Body.I[a][a] < 0)
                    std::abort();
        }
        Trailer_Delete();
        SimCore.TrailerInf[0] = nullptr;
        Vehicle_nTrailer = SimCore.nTrailer = 0;
        BodyFrame_Cleanup();
    }
    DDict_Cleanup();
    InfoDestroy(inf);
    return 0;
}
