/*
 * Fuzz target of the real-time table tire's table file: the input is the file. The kind's New
 * reads it beside a fixed data set (header checks, tables of either format and byte order, the
 * centring of the lateral table), then a tire that was made runs a few steps and is freed.
 * Nothing may crash, leak or read outside a table whatever the header and the tables say. The log
 * is swallowed.
 */
#include "base/Log.h"
#include "base/Model.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "road/Road.h"
#include "tire/TireRTTire.h"
#include "platform/fuzz/fuzzTempDir.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int quiet(int, const char*)
{
    return 1;
}

std::string tablePath;

bool setUp(void)
{
    Log_SetHook(quiet);
    Model_Init();
    Tire_RegisterAll();
    Env.Road = RoadNew();   /* the tire's road handle; the road is never evaluated here */
    tablePath = ksFuzzTempDir("ks_fuzz_rttire") + "/table";
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = setUp();
    (void)ready;
    FILE* fp = std::fopen(tablePath.c_str(), "wb");
    if (!fp)
        abort();
    if (size > 0)
        std::fwrite(data, 1, size, fp);
    std::fclose(fp);

    const tModelClassDescr* d = Model_Lookup(ModelClass_Tire, "RTTire");
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "FileIdent", "Kestrion-Tire-RTTire 3");
    InfoSetString(inf, "muRoad", "1.0");
    InfoSetString(inf, "BinFName", tablePath.c_str());
    InfoSetString(inf, "TurnSlip.MzMax", "50");
    InfoSetString(inf, "TurnSlip.cMz", "2000");
    InfoSetString(inf, "Side", "left");
    auto newFn = Model_SlotFunc<void*(tInfo*, const char*, int, int, int)>(d, MODEL_SLOT_NEW);
    void* inst = newFn(inf, "/", 1, -1, 0);
    InfoDestroy(inf);
    if (!inst)
        return 0;
    const double probes[][4] = {// Fz, vx, vy, Rim_rotv
                                {4000, 20, 1, 70},  {-300, 5, -2, 0},   {1e9, -3, 0.5, -20},
                                {0, 0, 0, 0},       {2500, 40, 30, 200}, {NAN, 10, 0, 30}};
    for (int mode : {TireCalcSim, TireCalcModelCheck}) {
        for (const auto& p : probes) {
            tTireIF IF{};
            IF.Nev_0[2] = 1;
            IF.TireCalcMode = mode;
            IF.Frc_W[2] = p[0];
            IF.P_v0_W[0] = p[1];
            IF.P_v0_W[1] = p[2];
            IF.Rim_rotv = p[3];
            IF.muRoad = 0.8;
            IF.rLoaded = 0.3;
            Model_CalcFunc(d)(inst, &IF, 0.001);
        }
    }
    Model_DeleteFunc(d)(inst);
    return 0;
}
