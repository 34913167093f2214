// The frame of the tire-library kinds: a run-time library loaded by the first tire and unloaded
// by the last (also after a failed first New), load and entry-point failures, the kind and
// version check, the twin torque, the wheel-inertia correction, quantities that survive the
// instance, the property-file path and the road callback.
#include "tire/adapters/TireAdapter.h"

#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "records/VehicleRecord.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>

using namespace roadeval;

namespace {

const char* const kEntries[] = {"kstest_tirelib_answer"};
// The first name is one the library does export, so a failure with this list comes from the second
// and happens after the library itself was opened.
const char* const kMissing[] = {"kstest_tirelib_answer", "kstest_no_such_entry"};

bool loadedInProcess(const char* path)
{
    // RTLD_NOLOAD yields a handle only when the library is already in the process, so asking does
    // not load it. A handle obtained this way still counts as a reference; without the dlclose the
    // library would stay loaded and the later unload checks would fail.
    void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr)
        dlclose(h);
    return h != nullptr;
}

/* Simulation parameters with the library path of the test kind, restored afterwards. */
struct SimParams {
    // Member initializers run before the constructor body, so this holds the caller's parameters
    // and not the replacement.
    tInfo* saved = SimCore.SimParam;
    tInfo* inf = InfoCreate();
    SimParams() { SimCore.SimParam = inf; }
    ~SimParams()
    {
        // The global pointer is put back before inf is destroyed, so it does not point at freed
        // parameters in between.
        SimCore.SimParam = saved;
        InfoDestroy(inf);
    }
};

} // namespace

TEST(TireAdapterLib, LoadedOnceForAllTiresOfAKindAndUnloadedWithTheLast)
{
    SimParams sp;
    InfoSetString(sp.inf, "KsTest.LibPath", KS_TIRE_TESTLIB);
    void* procs[1] = {};
    // The count after the entry list must match both kEntries and the size of procs, which
    // receives one address per entry name.
    tTireAdapterLib lib{"KsTest", "KsTest", "kstest", kEntries, 1, procs, nullptr, 0, nullptr};
    // The later checks mean something only if nothing else has already brought the library into
    // the process.
    ASSERT_FALSE(loadedInProcess(KS_TIRE_TESTLIB));

    // Four acquisitions stand for four tires sharing one record: the handle stays set and Count
    // goes from 0 to 4.
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(TireAdapterLib_Acquire(&lib, 0), 0);
        ASSERT_NE(lib.Handle, nullptr);
    }
    EXPECT_EQ(lib.Count, 4);
    // Calling through the resolved pointer shows that procs[0] is a usable entry and not just
    // non-null; the cast must match the entry's real signature.
    EXPECT_EQ(reinterpret_cast<int (*)()>(procs[0])(), 42);
    // Three of the four releases bring the count down to 1, and the library has to survive each of
    // them.
    for (int i = 0; i < 3; i++) {
        TireAdapterLib_Release(&lib, 0);
        EXPECT_TRUE(loadedInProcess(KS_TIRE_TESTLIB));
    }
    // The fourth release drops the last reference: handle and entry pointers are cleared with the
    // unload, since the addresses would otherwise point into unmapped code.
    TireAdapterLib_Release(&lib, 0);
    EXPECT_EQ(lib.Handle, nullptr);
    EXPECT_EQ(procs[0], nullptr);
    EXPECT_FALSE(loadedInProcess(KS_TIRE_TESTLIB));

    /* A first New that fails after taking the library gives it back through its Delete path. */
    {
        LogCatcher log;
        // The same record is used again after its count returned to zero, so this also covers a
        // reload after a full unload.
        ASSERT_EQ(TireAdapterLib_Acquire(&lib, 1), 0);
        EXPECT_TRUE(loadedInProcess(KS_TIRE_TESTLIB));
        TireAdapterLib_Release(&lib, 1);
        EXPECT_FALSE(loadedInProcess(KS_TIRE_TESTLIB));
        EXPECT_TRUE(log.has("::: *** Load Library '" KS_TIRE_TESTLIB "'"));
    }
}

TEST(TireAdapterLib, LoadFailuresLeaveNothingLoaded)
{
    SimParams sp;
    void* procs[2] = {};
    {
        LogCatcher log;
        InfoSetString(sp.inf, "KsTest.LibPath", KS_TIRE_TESTLIB);
        // Two entries are requested here, so procs needs two places; the second block uses the
        // same array with a count of 1.
        tTireAdapterLib lib{"KsTest", "KsTest", "kstest", kMissing, 2, procs, nullptr, 0, nullptr};
        EXPECT_EQ(TireAdapterLib_Acquire(&lib, 0), -1);
        EXPECT_EQ(lib.Handle, nullptr);
        EXPECT_EQ(lib.Count, 0);
        // Null is expected even for the entry the library has: a failed acquisition must not leave
        // a pointer into a library that is closed again.
        EXPECT_EQ(procs[0], nullptr);
        EXPECT_FALSE(loadedInProcess(KS_TIRE_TESTLIB));
        EXPECT_TRUE(log.has("kstest_no_such_entry")) << LogCatcher::text();
    }
    {
        LogCatcher log;
        // Without the LibPath key the path is built from the home directory, "/lib/", the record's
        // "kstest" and ".so", which here names a file that does not exist.
        InfoRemoveKey(sp.inf, "KsTest.LibPath");
        std::strcpy(SimCore.Dir.Home, "/nonexistent/home");
        tTireAdapterLib lib{"KsTest", "KsTest", "kstest", kEntries, 1, procs, nullptr, 0, nullptr};
        EXPECT_EQ(TireAdapterLib_Path(&lib), "/nonexistent/home/lib/kstest.so");
        EXPECT_EQ(TireAdapterLib_Acquire(&lib, 0), -1);
        EXPECT_EQ(lib.Count, 0);
        EXPECT_TRUE(log.has("KsTest: Could not load library '/nonexistent/home/lib/kstest.so': "
                            "LoadLibrary() failed (error code"))
            << LogCatcher::text();
        // SimParams restores the parameter pointer but not this process-wide directory, so the
        // test resets it for those that follow.
        SimCore.Dir.Home[0] = '\0';
    }
}

TEST(TireAdapter, KindAndVersionOfTheTireFile)
{
    // A null error marks the accepted identity. The second case keeps the kind and changes the
    // version, the third changes the kind, and the two are reported with different messages.
    const struct { const char* ident; const char* error; } cases[] = {
        {"Kestrion-Tire-TameTire 1", nullptr},
        {"Kestrion-Tire-TameTire 2", "Tire 3 'TameTire': Wrong version (got 2, expected 1)"},
        {"Kestrion-Tire-FTire 1", "Tire 3: Wrong Kind (got 'FTire', expected 'TameTire 1')"},
    };
    for (const auto& c : cases) {
        LogCatcher log;
        tInfo* inf = InfoCreate();
        InfoSetString(inf, "FileIdent", c.ident);
        EXPECT_EQ(TireAdapter_CheckKind(inf, 3, "TameTire"), c.error ? -1 : 0);
        if (c.error) {
            EXPECT_TRUE(log.has(c.error)) << LogCatcher::text();
        }
        InfoDestroy(inf);
    }
}

TEST(TireAdapter, TwinTorqueReferredToTheMainWheelCentre)
{
    // Offsets of 0.3 and -0.3 must shift the torque with their sign, while 0.01 counts as no
    // offset and leaves it as given.
    const struct { double offsetY; bool added; } cases[] = {{0.3, true}, {-0.3, true}, {0.01, false}, {0.0, false}};
    for (const auto& c : cases) {
        tTireIF IF{};
        IF.TwinOffset_C[1] = c.offsetY;
        IF.WC_t_0[2] = 0.3;
        IF.Rim_rotv = 10;
        const double frc[3] = {100, 200, 4000}, trq[3] = {1, 2, 3}, pt[3] = {0, 0, 0.01};
        TireAdapter_OwnContactResults(&IF, 1, frc, trq, pt, 0.3, true);
        // The shift is the cross product of (0, y, 0) with the force: (y * Fz, 0, -y * Fx). For y
        // = 0.3 the torque (1, 2, 3) becomes (1201, 2, -27).
        const double y = c.added ? c.offsetY : 0.0;
        EXPECT_DOUBLE_EQ(IF.Trq_C[0], 1 + y * 4000);
        EXPECT_DOUBLE_EQ(IF.Trq_C[1], 2);
        EXPECT_DOUBLE_EQ(IF.Trq_C[2], 3 - y * 100);
        // Contact point minus wheel centre: 0.01 - 0.3 = -0.29. The belt speed below is radius
        // times rim speed, 0.3 * 10 = 3.
        EXPECT_DOUBLE_EQ(IF.WC2P_0[2], -0.29);
        EXPECT_DOUBLE_EQ(IF.vBelt, 3.0);
        EXPECT_EQ(IF.onRoad, 1);
    }
}

TEST(TireAdapter, WheelInertiaLosesTheLibrarysPart)
{
    // The library's inertia is subtracted per axis, 1.0 - 0.1 = 0.9. An entry with two numbers
    // instead of three counts as zero throughout, like a missing one, so the result goes negative.
    const struct { const char* given; const char* result; } cases[] = {
        {"1.0 2.0 3.0", "0.9000 1.8000 2.7000"},
        {"1.0 2.0", "-0.1000 -0.2000 -0.3000"},
        {nullptr, "-0.1000 -0.2000 -0.3000"},
    };
    for (const auto& c : cases) {
        tInfo* inf = InfoCreate();
        InfoSetString(inf, "Wheel.mass", "20");
        if (c.given)
            InfoSetString(inf, "Wheel.I", c.given);
        const double I[3] = {0.1, 0.2, 0.3};
        TireAdapter_WheelInertia(inf, 5, I);
        EXPECT_STREQ(iGetStringDef(inf, "Wheel.I", ""), c.result);
        // The mass is reduced in the same call: 20 - 5 = 15.
        EXPECT_EQ(iGetDoubleDef(inf, "Wheel.mass", 0), 15);
        InfoDestroy(inf);
    }
}

namespace {
struct QuantRec {
    double TempCore;
    double Frc[3];
};
void declRec(tDDictPrefix* pfx, void* rec)
{
    auto* r = static_cast<QuantRec*>(rec);
    DDefDouble4(pfx, "TempCore", "K", &r->TempCore, DVA_None);
    DDefVecDouble4(pfx, "Frc", "N", r->Frc, DVA_None);
}
} // namespace

TEST(TireAdapter, QuantitiesReadTheStorageAfterDelete)
{
    ASSERT_EQ(DDict_Init(), 0);
    // Static, because the dictionary keeps these addresses and may still hold them after the test
    // has returned.
    static QuantRec storage{};
    auto* inst = new QuantRec{350.0, {1, 2, 3}};
    TireAdapter_DeclQuants("TameTire", 0, 1, declRec, inst);
    TireAdapter_DeclQuants("FTire", 12, 0, declRec, &storage);
    tDDictEntry* e = DDictFind("TameTire.FL.Twin.TempCore");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Addr, &inst->TempCore);
    // Tire 12 belongs to a trailer, so its name carries "Tr." before the wheel name, and "Frc.y"
    // is the second vector component.
    const std::string trailer = std::string("FTire.Tr.") + Tire_WheelName(12) + ".Frc.y";
    ASSERT_NE(DDictFind(trailer.c_str()), nullptr) << trailer;

    storage.TempCore = 290.0;
    // Declaring the same names again moves the existing entries to the new address. It has to come
    // before the delete, or the dictionary would point into freed memory.
    TireAdapter_DeclQuants("TameTire", 0, 1, declRec, &storage);   /* Delete's redirection */
    delete inst;
    // The entry is looked up afresh, so the check does not depend on the pointer found before the
    // redeclaration.
    e = DDictFind("TameTire.FL.Twin.TempCore");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Addr, &storage.TempCore);
    EXPECT_EQ(DDictFind("TameTire.FL.Twin.Frc.z")->Addr, &storage.Frc[2]);
    EXPECT_EQ(*static_cast<double*>(e->Addr), 290.0);
}

TEST(TireAdapter, PropertyFileRelativeToTheTireFile)
{
    tInfo* inf = InfoCreate();
    std::string path;
    InfoSetString(inf, "PropertyFile", "tyre.tir");
    ASSERT_EQ(TireAdapter_PropertyPath(inf, "/data/Tire", "PropertyFile", path), 0);
    EXPECT_EQ(path, "/data/Tire/tyre.tir");
    // An absolute path is taken as it stands; the directory is put in front of a relative one
    // only.
    InfoSetString(inf, "PropertyFile", "/abs/tyre.tir");
    ASSERT_EQ(TireAdapter_PropertyPath(inf, "/data/Tire", "PropertyFile", path), 0);
    EXPECT_EQ(path, "/abs/tyre.tir");
    LogCatcher log;
    EXPECT_EQ(TireAdapter_PropertyPath(inf, "/data/Tire", "TirePropertyFile", path), -1);
    EXPECT_TRUE(log.has("No entry 'TirePropertyFile'"));
    InfoDestroy(inf);
}

/* The road callback: the model check's friction, the real road only in modes 3, 5 and 6 and
 * with road evaluation on, leaving the road reported. */
TEST(TireAdapter, RoadCallbackByCalcMode)
{
    RoadPtr road{RoadNew()};
    ASSERT_GE(addLink(road.get(), slopedStraight()).ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    // The tire code finds the road through this global, so it must be set before the road handle
    // is requested.
    Env.Road = road.get();
    tTireCommon tc{};
    TireCommon_Init(&tc);
    tc.TireNo = 0;
    ASSERT_EQ(Tire_GetRoadHandle(&tc), 0);
    tTireLibRoadCtx rc{};
    TireLibRoadCtx_Init(&rc, &tc);
    rc.MuModelCheck = 0.6;
    rc.ZHint = 103;

    // Modes that do not evaluate the road expect height 0, with friction 0.6 in the model check
    // and 1.0 otherwise. The last case shows that FlatRoad overrides even the simulation mode.
    const struct { int mode; int flat; double z, mu; } cases[] = {
        {TireCalcModelCheck, 0, 0.0, 0.6}, {TireCalcSim, 0, 100 + 3 + 0.02, 0.9},
        {TireCalcPrepWhlRoad, 0, 103.02, 0.9}, {TireCalcPrepModel, 0, 0.0, 1.0},
        {TireCalcSim, 1, 0.0, 1.0},
    };
    for (const auto& c : cases) {
        rc.TireCalcMode = c.mode;
        rc.FlatRoad = c.flat;
        // Starting from -1, which no case expects, shows that both outputs were written.
        double z = -1, mu = -1;
        EXPECT_EQ(TireLibRoad_Eval(&rc, 300, 1, &z, &mu), 1);
        EXPECT_NEAR(z, c.z, 1e-9) << c.mode;
        EXPECT_NEAR(mu, c.mu, 1e-12);
        EXPECT_EQ(rc.onRoad, 1);
    }
    rc.FlatRoad = 0;
    LogCatcher log;
    rc.TireCalcMode = TireCalcSim;
    double z = 0, mu = 0;
    // At y = 60 the point lies off the road: the call returns 0, clears onRoad and gives the
    // height 103, the value set as ZHint.
    EXPECT_EQ(TireLibRoad_Eval(&rc, 300, 60, &z, &mu), 0);
    EXPECT_EQ(rc.onRoad, 0);
    EXPECT_EQ(z, 103);
    EXPECT_TRUE(log.has("Vehicle leaves road at about x=300, y=60 z=103")) << LogCatcher::text();
    TireCommon_FreeRoad(&tc);
    // The road is destroyed when its owner goes out of scope, so the global pointer is cleared
    // first; the tire's handle is given back while the road still exists.
    Env.Road = nullptr;
}
