/* Learning of the acceleration characteristics: the envelopes and fills of each pass against the
 * oracle's fixture (driver/tests/oracle_learnaero.py), a failed fit, the release of the learned
 * slots and the storing of characteristics into the knowledge table. */
#include "driver/learn/learnInt.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/ZORDrvThread.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct OracleCase {
    std::string name;
    int mode = 0, n = 0, mi = 0, ma = 0, vclass = 0;
    std::map<std::string, std::vector<double>> col;
};

std::vector<OracleCase> readAeroOracle()
{
    std::vector<OracleCase> out;
    std::ifstream f(std::string(KS_DRIVER_DATA_DIR) + "/learnaero_oracle.txt");
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream is(line);
        std::string tag;
        is >> tag;
        if (tag == "case") {
            OracleCase c;
            is >> c.name >> c.mode >> c.n >> c.mi >> c.ma >> c.vclass;
            out.push_back(c);
        } else if (!out.empty()) {
            double x;
            auto& v = out.back().col[tag];
            while (is >> x)
                v.push_back(x);
        }
    }
    return out;
}

tZORDrvSpline* flat(const std::vector<double>& v, double y)
{
    std::vector<float> x(v.begin(), v.end()), yy(v.size(), (float)y);
    return ZORDrv_ApproxSplineNew((int)x.size(), x.data(), yy.data(), 0);
}

double at(tZORDrvSpline* sp, double x)
{
    double y = 0, dy, ddy;
    ZORDrv_SplineEval(sp, nullptr, x, &y, &dy, &ddy);
    return y;
}

struct LearnAeroT : ::testing::Test {
    DrvLogCapture log;
    tZORDrvInst* d = nullptr;
    void SetUp() override
    {
        d = ZORDrv_New();
        d->Long.axMax = 2;
        d->Long.axMin = -4;
    }
    void TearDown() override { ZORDrv_Finish(d); }
    void setMap(const OracleCase& c)
    {
        auto& M = d->Lod.AccMap;
        M.nop = c.n;
        for (int i = 0; i < c.n; ++i) {
            M.v[i] = (float)c.col.at("v")[i];
            M.axAccel[i] = (float)c.col.at("A")[i];
            M.axBrake[i] = (float)c.col.at("B")[i];
            M.ay[i] = (float)c.col.at("Y")[i];
        }
        d->Lod.MapBinMin = c.mi;
        d->Lod.MapBinMax = c.ma;
        d->VehicleClass = c.vclass;
        d->Learn.VehicleLimits = c.mode != 0;
        d->LearnBlk.AccLearnMode = c.mode;
    }
    /* The fitted spline follows the values it was given at every bin. */
    void expectFit(tZORDrvSpline* sp, const std::vector<double>& v, const std::vector<double>& r, const char* what)
    {
        ASSERT_NE(sp, nullptr) << what;
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR(at(sp, v[i]), r[i], 0.02 * std::fabs(r[i]) + 1e-3) << what << " bin " << i;
    }
};

TEST_F(LearnAeroT, PassesAgreeWithTheOracle)
{
    const auto cases = readAeroOracle();
    ASSERT_EQ(cases.size(), 10u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZORDrv_LongDynDelete(d);
        setMap(c);
        const auto& v = c.col.at("v");
        if (c.mode == 0) {
            d->Lod.SpaxBrake = flat(v, -6.0);
            d->Lod.Spay_vx = flat(v, 7.0);
        }
        LearnAero(d);
        EXPECT_EQ(d->ErrState, 0);
        const auto& M = d->Lod.AccMap;
        switch (c.mode) {
        case 1:
            expectFit(d->Lod.SpaxAccelLearn, v, c.col.at("r"), "axAccel");
            for (int i = 0; i < c.n; ++i)
                EXPECT_FLOAT_EQ(M.axAccel[i], (float)at(d->Lod.SpaxAccelLearn, v[i]));
            break;
        case 2:
            expectFit(d->Lod.SpaxBrakeLearn, v, c.col.at("r"), "axBrake");
            break;
        case 3:
            expectFit(d->Lod.Spay_vxLearn, v, c.col.at("r"), "ay");
            /* not evaluated back: the map keeps the filled samples */
            for (int i = 0; i < c.n; ++i)
                EXPECT_FLOAT_EQ(M.ay[i], (float)c.col.at("fill")[i]) << i;
            break;
        default:
            expectFit(d->Lod.SpaxAccelLearn, v, c.col.at("rA"), "race axAccel");
            expectFit(d->Lod.SpaxBrakeLearn, v, c.col.at("rB"), "race axBrake");
            expectFit(d->Lod.Spay_vxLearn, v, c.col.at("rY"), "race ay");
            ASSERT_NE(d->Lod.SpayCurvLearn, nullptr);
            EXPECT_EQ(d->Lod.SpaxAccel, nullptr);   /* the active slots are only read */
            break;
        }
    }
}

TEST_F(LearnAeroT, EnvelopeRulesExactly)
{
    /* every case's envelope rule alone, on the values the oracle filled */
    for (const auto& c : readAeroOracle()) {
        if (c.mode == 0)
            continue;
        SCOPED_TRACE(c.name);
        const auto& in = c.col.at("fill");
        std::vector<double> r(c.n);
        (c.mode == 1 ? ZORDrv_AeroEnvAccel : c.mode == 2 ? ZORDrv_AeroEnvBrake : ZORDrv_AeroEnvLat)(in.data(), c.n,
                                                                                            r.data());
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR(r[i], c.col.at("r")[i], 1e-5) << i;
    }
    const double A[] = {1.5, 2.5, 2.2, 3.0, 2.8, 2.0, 2.3, 1.5};
    const double want[] = {1.5, 2.5, 2.5, 3.0, 2.8, 2.55, 2.3, 1.5};
    double r[8];
    ZORDrv_AeroEnvAccel(A, 8, r);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(r[i], want[i], 1e-12) << i;
    /* weaker braking never raises the curve: it is bridged to the next stronger sample */
    const double B[] = {-8, -7, -9, -8.5, -8.5, -10};
    const double wantB[] = {-8, -8.5, -9, -9 - 1.0 / 3, -9 - 2.0 / 3, -10};
    double rb[6];
    ZORDrv_AeroEnvBrake(B, 6, rb);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(rb[i], wantB[i], 1e-12) << i;
}

TEST_F(LearnAeroT, StartOfPassRaisesTheDriverLimitsUpToTheHighestSpeed)
{
    auto& M = d->Lod.AccMap;
    M.nop = 6;
    for (int i = 0; i < 6; ++i) {
        M.v[i] = 5.0f * (i + 1);
        M.axAccel[i] = 2.5f + i;
        M.axBrake[i] = -5.0f - i;
        M.ay[i] = 6;
    }
    d->Lod.vMaxReached = 15;   /* bins 0..2 */
    d->LearnBlk.AccLearnMode = 9;   /* no characteristic */
    d->Learn.VehicleLimits = 1;
    LearnAero(d);
    EXPECT_DOUBLE_EQ(d->Long.axMax, 4.5);
    EXPECT_DOUBLE_EQ(d->Long.axMin, -7.0);
}

TEST_F(LearnAeroT, FailedFitIsReportedAndKeepsTheEarlierError)
{
    auto& M = d->Lod.AccMap;
    M.nop = 4;   /* too few bins for a spline */
    for (int i = 0; i < 4; ++i)
        M.v[i] = 5.0f * i, M.axAccel[i] = 2, M.axBrake[i] = -6, M.ay[i] = 5;
    d->Lod.MapBinMin = 0, d->Lod.MapBinMax = 3;
    d->Learn.VehicleLimits = 1;
    struct {
        int mode, code;
        const char* text;
    } cases[] = {{1, 303, "Can't generate axAccel-characteristic."},
                 {2, 305, "Can't generate axBrake-characteristic."},
                 {3, 307, "Can't generate ay-characteristic (Spay_vx)."}};
    for (const auto& c : cases) {
        log.clear();
        d->ErrState = 0;
        d->LearnBlk.AccLearnMode = c.mode;
        LearnAero(d);
        EXPECT_EQ(d->ErrState, c.code);
        ASSERT_GE(log.lines().size(), 2u);
        EXPECT_EQ(log.lines()[0], (DrvLogLine{c.code, c.text}));
        EXPECT_EQ(log.lines()[1], (DrvLogLine{10, "Function: LearnAeroVeli"}));
    }
    EXPECT_EQ(d->Lod.SpaxAccelLearn, nullptr);
    d->ErrState = 489;
    d->LearnBlk.AccLearnMode = 1;
    LearnAero(d);
    EXPECT_EQ(d->ErrState, 489);
    /* race: each characteristic fails on its own, the curvature one is not reached */
    log.clear();
    d->ErrState = 0;
    d->Learn.VehicleLimits = 0;
    LearnAero(d);
    EXPECT_EQ(d->ErrState, 303);
    std::vector<int> codes;
    for (const auto& l : log.lines())
        if (l.level >= 300)
            codes.push_back(l.level);
    EXPECT_EQ(codes, (std::vector<int>{303, 305, 307}));
    EXPECT_EQ(log.lines().back(), (DrvLogLine{10, "Function: LearnAeroRace"}));
}

/* A braking pass whose bins hold no deceleration (every sample of the stop left out, a locked
 * wheel pair or a slide) fails with its reason instead of fitting a car that cannot brake: no
 * learned slot, so no table of 0 is stored, and the error ends the learning. One bin with a
 * deceleration is enough to fit. */
TEST_F(LearnAeroT, BrakingPassWithoutAMeasuredDecelerationFails)
{
    auto& M = d->Lod.AccMap;
    M.nop = 10;
    d->Learn.VehicleLimits = 1;
    d->LearnBlk.AccLearnMode = 2;
    const struct {
        float brake, oneBin;   /* every visited bin, and bin 5 */
        bool fails;
    } cases[] = {{0, 0, true}, {-0.2f, -0.2f, true}, {0, -9.5f, false}, {-10, -10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.brake) + " " + std::to_string(c.oneBin));
        for (int i = 0; i < 10; ++i)
            M.v[i] = 5.0f * i, M.axBrake[i] = c.brake;
        M.axBrake[5] = c.oneBin;
        d->Lod.MapBinMin = 2, d->Lod.MapBinMax = 8;
        ZORDrv_SplineDelete(d->Lod.SpaxBrakeLearn);
        d->Lod.SpaxBrakeLearn = flat({0, 5, 10, 15, 20, 25, 30, 35, 40, 45}, -8);   /* an older result */
        log.clear();
        d->ErrState = 0;
        LearnAero(d);
        if (c.fails) {
            EXPECT_EQ(d->ErrState, 305);
            EXPECT_EQ(d->Lod.SpaxBrakeLearn, nullptr);
            ASSERT_EQ(log.lines().size(), 3u);
            EXPECT_EQ(log.lines()[0], (DrvLogLine{305, "Can't generate axBrake-characteristic."}));
            EXPECT_EQ(log.lines()[1], (DrvLogLine{10, "\tno braking deceleration was measured in the stop from top speed"}));
            EXPECT_EQ(log.lines()[2], (DrvLogLine{10, "Function: LearnAeroVeli"}));
        } else {
            EXPECT_EQ(d->ErrState, 0);
            ASSERT_NE(d->Lod.SpaxBrakeLearn, nullptr);
            EXPECT_LT(at(d->Lod.SpaxBrakeLearn, 25), -9);
        }
    }
}

TEST_F(LearnAeroT, ReleaseMovesOnlyFilledSlots)
{
    const std::vector<double> v{0, 10, 20, 30, 40, 50};
    auto& L = d->Lod;
    L.SpaxAccel = flat(v, 2);
    L.SpaxBrake = flat(v, -6);
    L.Spay_vx = flat(v, 7);
    tZORDrvSpline* keepBrake = L.SpaxBrake;
    L.SpaxAccelLearn = flat(v, 3);
    L.Spay_vxLearn = flat(v, 8);
    d->ThState[ZORDrv_Job_LearnAero] = 2;
    ZORDrv_Th_Detach_LearnAero(d);
    EXPECT_NEAR(at(L.SpaxAccel, 25), 3, 1e-5);
    EXPECT_NEAR(at(L.Spay_vx, 25), 8, 1e-5);
    EXPECT_EQ(L.SpaxBrake, keepBrake);
    EXPECT_EQ(L.SpayCurv, nullptr);
    EXPECT_EQ(L.SpaxAccelLearn, nullptr);
    EXPECT_EQ(L.Spay_vxLearn, nullptr);
    EXPECT_EQ(d->ThState[ZORDrv_Job_LearnAero], 0);
}

/* The job in a thread of its own while the stepping thread keeps evaluating the active
 * characteristics (as the controller step does): the active slots change only at the release, in
 * the stepping thread. Run under ThreadSanitizer (KS_TSAN) this also shows the job and the step
 * share no unguarded data. */
std::thread aeroWorker;
int aeroStart(int* tid, int, tZORDrvJobFunc func, tZORDrvInst* inst)
{
    *tid = 7;
    aeroWorker = std::thread([func, inst] { func(inst); });
    return 0;
}
int aeroJoin(int*)
{
    if (aeroWorker.joinable())
        aeroWorker.join();
    return 0;
}

TEST_F(LearnAeroT, JobInItsOwnThreadReplacesTheActiveSlotsOnlyAtTheRelease)
{
    const auto cases = readAeroOracle();
    const OracleCase& c = cases.at(6);   /* the race case: four characteristics */
    ASSERT_EQ(c.mode, 0);
    setMap(c);
    const auto& v = c.col.at("v");
    auto& L = d->Lod;
    L.SpaxAccel = flat(v, 2.0);
    L.SpaxBrake = flat(v, -6.0);
    L.Spay_vx = flat(v, 7.0);
    const tZORDrvSpline* before[] = {L.SpaxAccel, L.SpaxBrake, L.Spay_vx};
    ZORDrv_Thread_Multi = 1;
    ASSERT_EQ(ZORDrv_ThreadInit(d, aeroStart, aeroJoin, aeroJoin), 0);
    ZORDrv_Th_Create_LearnAero(d);
    double sum = 0;
    int evaluations = 0;
    auto state = [&] { return std::atomic_ref<int32_t>(d->ThState[ZORDrv_Job_LearnAero]).load(std::memory_order_acquire); };
    while (state() != 2) {
        /* the step's reads: always the characteristics from before the job */
        EXPECT_EQ(L.SpaxBrake, before[1]);
        sum += at(L.SpaxBrake, 12.5) + at(L.Spay_vx, 12.5) + at(L.SpaxAccel, 12.5);
        ++evaluations;
    }
    EXPECT_NEAR(sum, evaluations * 3.0, 1e-3 * (evaluations + 1));
    ZORDrv_Th_Detach_LearnAero(d);
    aeroJoin(nullptr);
    ZORDrv_Thread_Multi = 0;
    ZORDrv_thread = tZORDrvThreadFuncs{};
    EXPECT_EQ(d->ThState[ZORDrv_Job_LearnAero], 0);
    for (const tZORDrvSpline* b : before)
        EXPECT_TRUE(b != L.SpaxAccel && b != L.SpaxBrake && b != L.Spay_vx);
    EXPECT_NE(L.SpayCurv, nullptr);
    EXPECT_EQ(L.SpaxAccelLearn, nullptr);
    expectFit(L.SpaxAccel, v, c.col.at("rA"), "released axAccel");
}

struct StoreAero : LearnAeroT {
    void table(int n, double dv)
    {
        auto& K = d->Knowl.Vehicle;
        K.nAero = n;
        for (int i = 0; i < n; ++i) {
            K.Aero_v[i] = (float)(dv * i);
            K.Aero_axAccel[i] = K.Aero_axDecel[i] = K.Aero_ay[i] = 99;
        }
        K.Factor_axAccel = 2;
        K.Factor_axDecel = 4;
        K.Factor_ay = 0.5;
    }
    void splines(int source)
    {
        const std::vector<double> v{0, 10, 20, 30, 40, 50};
        auto& L = d->Lod;
        (source == 1 ? L.SpaxAccelLearn : L.SpaxAccel) = flat(v, 3);
        (source == 1 ? L.SpaxBrakeLearn : L.SpaxBrake) = flat(v, -8);
        (source == 1 ? L.Spay_vxLearn : L.Spay_vx) = flat(v, 6);
    }
};

TEST_F(StoreAero, TrimAndExtendTheSpeedColumn)
{
    struct {
        int n;
        double dv, vMax;
        int want;
    } cases[] = {
        {8, 5, 27, 6},     /* the last two speeds (30, 35) lie above vMax */
        {8, 5, 100, 21},   /* grows in steps of 5 to the first speed at or above 100 */
        {6, 5, 1, 5},      /* never below five rows */
        {49, 1, 100, 49},  /* 49 and 50 rows are never extended */
        {50, 1, 100, 50},
        {10, 1, 500, 49},  /* extension stops at 49 rows */
        {1, 5, 100, 1},    /* one row: no speed step, nothing changes */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        table(c.n, c.dv);
        d->Learn.vMax = c.vMax;
        splines(2);
        ZORDrv_StoreSpAero(d, 2);
        const auto& K = d->Knowl.Vehicle;
        EXPECT_EQ(K.nAero, c.want);
        for (int i = 1; i < K.nAero; ++i)
            EXPECT_FLOAT_EQ(K.Aero_v[i] - K.Aero_v[i - 1], (float)c.dv);
        if (c.n >= 2)
            EXPECT_FLOAT_EQ(K.Aero_axAccel[K.nAero - 1], 1.5f);
        else
            EXPECT_FLOAT_EQ(K.Aero_axAccel[0], 99.0f);
        ZORDrv_LongDynDelete(d);
    }
}

TEST_F(StoreAero, FactorsSourcesAndMissingSplines)
{
    struct {
        int source, vehicleLimits, noLaDy;
        float a, b, y;
    } cases[] = {
        {2, 0, 0, 1.5f, -2.0f, 12.0f},   /* race results go back divided by the factors */
        {1, 1, 0, 3.0f, -8.0f, 6.0f},    /* vehicle-limit learning stores them as they are */
        {1, 0, 1, 1.5f, -2.0f, 99.0f},   /* without lateral learning the ay column stays */
    };
    for (const auto& c : cases) {
        table(8, 5);
        d->Learn.vMax = 35;
        d->Learn.VehicleLimits = c.vehicleLimits;
        d->Learn.NoLaDy = c.noLaDy;
        splines(c.source);
        ZORDrv_StoreSpAero(d, c.source);
        const auto& K = d->Knowl.Vehicle;
        EXPECT_FLOAT_EQ(K.Aero_axAccel[3], c.a);
        EXPECT_FLOAT_EQ(K.Aero_axDecel[3], c.b);
        EXPECT_FLOAT_EQ(K.Aero_ay[3], c.y);
        ZORDrv_LongDynDelete(d);
    }
    /* one spline missing, or an unknown source: the table stays */
    table(8, 5);
    d->Learn.vMax = 10;
    splines(1);
    ZORDrv_SplineDelete(d->Lod.SpaxBrakeLearn);
    d->Lod.SpaxBrakeLearn = nullptr;
    ZORDrv_StoreSpAero(d, 1);
    ZORDrv_StoreSpAero(d, 3);
    EXPECT_EQ(d->Knowl.Vehicle.nAero, 8);
    EXPECT_FLOAT_EQ(d->Knowl.Vehicle.Aero_axAccel[0], 99.0f);
}

}   // namespace
