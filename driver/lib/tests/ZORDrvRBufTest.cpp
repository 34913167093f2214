/*
 * Checks the ring buffer of time-stamped samples and the numeric helpers tested beside it. Samples
 * enter in rising time order, and the buffer answers reads at times between or outside them, from
 * which moving average, delay and minimum-since are obtained. The remaining tests cover time to a
 * distance, the combined limits of longitudinal and lateral acceleration, and the smoothing of an
 * array. Expected values come from closed formulas, and many tests also require that no message
 * was logged.
 */
#include "driver/lib/ZORDrvRBuf.h"

#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

/* The record is large (16 kB): one per test on the heap. */
std::unique_ptr<tZORDrvRBuf> newBuf()
{
    auto b = std::make_unique<tZORDrvRBuf>();
    ZORDrv_RBufClear(b.get());
    return b;
}

std::vector<double> times(const tZORDrvRBuf& b)
{
    std::vector<double> t;
    // Tail is the oldest sample and Head the slot after the newest. Equal indices mean empty, so
    // one slot has to stay free even in a full buffer.
    for (int k = b.Tail; k != b.Head; k = (k + 1) % ZORDrvRBuf_Size)
        t.push_back(b.t[k]);
    return t;
}

/* A constant spline or table, as the learned limits over speed are. */
struct Curve {
    explicit Curve(double value, bool table)
    {
        if (table) {
            const float x[] = {0, 100};
            const float y[] = {(float)value, (float)value};
            sp = ZORDrv_TableNew(2, x, y);
            isTable = true;
        } else {
            // Only the constant term is written; the curve is flat because the other coefficients
            // are expected to be zero after the allocation.
            sp = ZORDrv_SplineAlloc(1);
            sp->a[0] = (float)value;
        }
    }
    // The two kinds have separate delete functions, so isTable has to agree with the way the
    // constructor made sp.
    ~Curve()
    {
        if (isTable)
            ZORDrv_TableDelete(sp);
        else
            ZORDrv_SplineDelete(sp);
    }
    // Owned by this object and freed in the destructor, so a Curve must not be copied.
    tZORDrvSpline* sp;
    bool isTable = false;
};

// Answers 0 for whatever size is asked. Installed as the second memory hook, it makes the
// smoothing fail for want of work memory.
int probeNothing(size_t)
{
    return 0;
}

}  // namespace

/* Outside the anonymous namespace: the tests derive from it. */
class ZORDrvRBufTest : public testing::Test {
protected:
    DrvLogCapture log;
};

TEST_F(ZORDrvRBufTest, InitPutAndCapacity)
{
    auto b = newBuf();
    EXPECT_EQ(ZORDrv_RBufLastTime(b.get()), 0);
    // Five samples of the value 3 are laid down backwards from t = 10 in steps of 0.1, giving 9.6
    // to 10.0. A first read thus finds enough history.
    EXPECT_EQ(ZORDrv_RBufInit(b.get(), 7, 10, 0.1, 3), 0);
    const std::vector<double> t = times(*b);
    ASSERT_EQ(t.size(), 5u);
    for (int i = 0; i < 5; i++)
        EXPECT_NEAR(t[i], 9.6 + 0.1 * i, 1e-12);
    EXPECT_EQ(b->Tag, 7);
    EXPECT_EQ(b->CandT, 10);
    EXPECT_EQ(b->CandV, 3);

    /* A sample not later than the newest one changes nothing. */
    ZORDrv_RBufPut(b.get(), 10.0, 99);
    ZORDrv_RBufPut(b.get(), 9.7, 99);
    EXPECT_EQ(times(*b).size(), 5u);
    EXPECT_EQ(b->v[(b->Head - 1) % ZORDrvRBuf_Size], 3);

    ZORDrv_RBufClear(b.get());
    EXPECT_EQ(b->Tag, 7);
    // One sample more than the buffer can hold: times 0 to 1023 are put, 1023 samples remain, and
    // the one at time 0 is overwritten.
    for (int i = 0; i < 1024; i++)
        ZORDrv_RBufPut(b.get(), i, i);
    EXPECT_EQ(ZORDrv_RBufCount(b.get()), 1023);
    EXPECT_EQ(times(*b).front(), 1);   /* the oldest sample went */
    EXPECT_EQ(ZORDrv_RBufLastTime(b.get()), 1023);

    auto c = newBuf();
    ZORDrv_RBufCopy(c.get(), b.get());
    EXPECT_EQ(times(*c), times(*b));
}

TEST_F(ZORDrvRBufTest, InterpolationModesAndOffset)
{
    auto b = newBuf();
    // A cubic, because mode 1 lays a cubic through four samples and must then reproduce it to
    // rounding error.
    auto f = [](double t) { return t * t * t - t; };
    for (int i = 0; i <= 10; i++)
        ZORDrv_RBufPut(b.get(), 0.1 * i, f(0.1 * i));
    // Shifting after the puts raises all the values read by 2, without new samples.
    ZORDrv_RBufShift(b.get(), 2);
    // Mode 2 is linear: at 0.55 the mean of -0.375 and -0.384 plus 2 gives 1.6205. At 1.05, past
    // the newest sample, the last slope continues: 0 + 0.5 * 0.171 + 2 = 2.0855.
    struct Case {
        double t;
        int mode;
        double expected;
    } cases[] = {
        {0.55, 1, f(0.55) + 2},                              /* the cubic through four samples */
        {0.55, 2, 0.5 * (f(0.5) + f(0.6)) + 2},
        {0.55, 3, f(0.6) + 2},                               /* the later sample */
        {0.61, 3, f(0.7) + 2},
        {1.05, 2, f(1.0) + 0.5 * (f(1.0) - f(0.9)) + 2},    /* beyond: the last interval */
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ZORDrv_RBufGet(b.get(), c.t, c.mode), c.expected, 1e-12) << c.t << " mode " << c.mode;
    EXPECT_TRUE(log.lines().empty());

    // An unknown mode is reported and returns the offset alone, here 2.
    EXPECT_EQ(ZORDrv_RBufGet(b.get(), 0.55, 4), 2);
    EXPECT_EQ(log.lines(), (std::vector<DrvLogLine>{{400, "Wrong IntPolFlag 4 (tget=0.55)!\n"},
                                                    {10, "Function: ZORDrv_RBufGet"}}));
}

TEST_F(ZORDrvRBufTest, ReadsBeforeTheThirdSampleUseTheThirdInterval)
{
    auto b = newBuf();
    for (int i = 0; i <= 10; i++)
        ZORDrv_RBufPut(b.get(), 0.1 * i, 0.01 * i * i);
    /* samples 2 and 3: (0.2, 0.04) and (0.3, 0.09), slope 0.5 */
    for (double t : {0.15, -3.0}) {
        // Both times lie before the third sample at 0.2, so they are reported and continued on the
        // line through samples 2 and 3: 0.15 gives 0.04 - 0.025 = 0.015, and -3 gives 0.04 - 1.6 =
        // -1.56.
        log.clear();
        EXPECT_NEAR(ZORDrv_RBufGet(b.get(), t, 2), 0.04 + 0.5 * (t - 0.2), 1e-12) << t;
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_EQ(log.lines()[0].level, 327);
        char text[64];
        snprintf(text, sizeof text, "RBUF, Buffer too small (tget=%g)!\n", t);
        EXPECT_EQ(log.lines()[0].text, text);
        EXPECT_EQ(log.lines()[1], (DrvLogLine{10, "Function: ZORDrv_RBufGet"}));
    }
    log.clear();
    // Inside that same interval the read is regular: the mean of 0.04 and 0.09, with no message.
    EXPECT_NEAR(ZORDrv_RBufGet(b.get(), 0.25, 2), 0.065, 1e-12);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ZORDrvRBufTest, ShortBuffersGiveTheNewestValue)
{
    auto b = newBuf();
    ZORDrv_RBufShift(b.get(), 0.5);
    EXPECT_EQ(ZORDrv_RBufGet(b.get(), 1, 1), 0.5);   /* empty: the offset alone */
    ZORDrv_RBufPut(b.get(), 1, 3);
    ZORDrv_RBufPut(b.get(), 2, 4);
    ZORDrv_RBufPut(b.get(), 3, 6);
    // Three samples are too few for any interpolation, so the newest value is returned although
    // 1.5 lies between the first two. It is 6 and not 6.5: a shift made before the samples were
    // put does not add to them.
    EXPECT_EQ(ZORDrv_RBufGet(b.get(), 1.5, 1), 6);
    EXPECT_EQ(ZORDrv_RBufGet(b.get(), 1.5, 2), 6);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ZORDrvRBufTest, MovingAverageAndDelay)
{
    const double T = 1, dt = 0.01;
    auto b = newBuf();
    // Fills a whole window of history before t = 0, so the average is already settled when the
    // first value arrives.
    ZORDrv_RBufInitHist(b.get(), 1, 0, dt, T, 2.5);
    double avg = 0;
    for (int i = 1; i <= 200; i++)
        avg = ZORDrv_RBufMovAvg(b.get(), i * dt, 2.5, T);
    EXPECT_NEAR(avg, 2.5, 1e-9);

    // The same buffer starts again with a history of zeros, and the input then steps to 1. Entry k
    // of avgs belongs to time (k + 1) * dt, so entry 49 is t = 0.5 and entry 102 is t = 1.03.
    ZORDrv_RBufInitHist(b.get(), 1, 0, dt, T, 0);
    std::vector<double> avgs;
    for (int i = 1; i <= 150; i++)
        avgs.push_back(ZORDrv_RBufMovAvg(b.get(), i * dt, 1, T));
    EXPECT_NEAR(avgs[49], 0.5, 0.02);    /* half a window */
    EXPECT_NEAR(avgs[102], 1, 0.01);     /* one window (and the cubic's reach) */
    EXPECT_NEAR(avgs.back(), avgs[102], 1e-9);
    /* A repeated time returns the input unchanged. */
    EXPECT_EQ(ZORDrv_RBufMovAvg(b.get(), 1.5, 7, T), 7);
    EXPECT_TRUE(log.lines().empty());

    auto d = newBuf();
    ZORDrv_RBufInit(d.get(), 0, 0, 0.1, 0);
    double delayed = 0;
    // The input equals the time, so the delayed output at 3.0 must be 2.75, a point between two
    // stored samples.
    for (int i = 1; i <= 30; i++)
        delayed = ZORDrv_RBufDelay(d.get(), 0.1 * i, 0.1 * i, 0.25);
    EXPECT_NEAR(delayed, 3.0 - 0.25, 1e-9);
}

TEST_F(ZORDrvRBufTest, ValleysGiveTheMinimumSince)
{
    auto ext = newBuf();
    auto smp = newBuf();
    ZORDrv_RBufInit(ext.get(), 0, 0, 0.1, 5);
    ZORDrv_RBufInit(smp.get(), 0, 0, 0.1, 5);
    /* valleys of 2 at t=1.0 and of 3 at t=2.0, then a rise */
    auto signal = [](double t) {
        if (t <= 1.0)
            return 5 - 3 * t;
        if (t <= 1.5)
            return 2 + 6 * (t - 1.0);
        if (t <= 2.0)
            return 5 - 4 * (t - 1.5);
        return 3 + 2 * (t - 2.0);
    };
    for (int i = 1; i <= 30; i++) {
        const double t = 0.1 * i;
        // Fills both buffers together; the query below needs the same pair.
        EXPECT_EQ(ZORDrv_RBufPutExt(ext.get(), smp.get(), t, signal(t)), 0);
    }
    // Since 0.5 both valleys count and the lower one, 2, wins. Since 1.2 only the 3 at t = 2.0 is
    // left, and since 2.5 the signal only rises, so its value at 2.5, which is 4, is the minimum.
    EXPECT_NEAR(ZORDrv_RBufMinSince(ext.get(), smp.get(), 0.5), 2, 1e-9);
    EXPECT_NEAR(ZORDrv_RBufMinSince(ext.get(), smp.get(), 1.2), 3, 1e-9);
    EXPECT_NEAR(ZORDrv_RBufMinSince(ext.get(), smp.get(), 2.5), signal(2.5), 1e-9);
}

TEST_F(ZORDrvRBufTest, TimeToDistance)
{
    // Solves s = v t + a t^2 / 2. For s = 10, v = 10, a = -2 the roots are 5 -+ sqrt(15), and the
    // first, about 1.13, counts. For s = 100 the car stops after 25, so there is no root and s / v
    // is returned.
    struct Case {
        double s, v, a, t;
    } cases[] = {
        {5, 0, 0, 50},                       /* standing, no acceleration: s / 0.1 */
        {10, 10, 0, 1},
        {10, 0, 2, std::sqrt(10.0)},
        {10, 10, -2, 5 - std::sqrt(15.0)},   /* the earlier root */
        {100, 10, -2, 10},                   /* never gets there: s / v */
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ZORDrv_TimeToDist(c.s, c.v, c.a), c.t, 1e-12) << c.s << " " << c.v << " " << c.a;
}

TEST_F(ZORDrvRBufTest, GGDiagram)
{
    // Finds n with (ax/axMax)^n + (ay/ayMax)^n = 1. The search stops at a rough tolerance, and the
    // expected value is its result, not the exact root.
    EXPECT_NEAR(ZORDrv_GGExpFromPoint(0.6, 0.6, 1, 1), 1.3586252, 1e-7);   /* exact root 1.3569154 */
    // Same ratios of 0.6 as above; the negative ax only passes its sign to the exponent.
    EXPECT_NEAR(ZORDrv_GGExpFromPoint(-1.2, 0.6, 2, 1), -1.3586252, 1e-7);
    EXPECT_EQ(ZORDrv_GGExpFromPoint(0.5, 0.5, 1, 1), 0);   /* f exactly 0 at n = 1 */
    // The root for 0.9 and 0.5 lies above 2, and the one for 0.1 and 0.5 below 1; both give 0 for
    // no result.
    EXPECT_EQ(ZORDrv_GGExpFromPoint(0.9, 0.5, 1, 1), 0);
    EXPECT_EQ(ZORDrv_GGExpFromPoint(0.1, 0.5, 1, 1), 0);

    Curve ay(5, false), axAcc(4, false), axBrake(-8, false), expAcc(2, true), expBrake(1, true);
    double ax, ayo;
    // The used share is (0.5^2 + 0.5^2)^(1/2) = 0.707. Each output is its own axis limit times
    // that share, with the sign of the request, and not the request scaled up.
    ZORDrv_GGLimit(10, 2, -2.5, &ax, &ayo, ay.sp, axAcc.sp, axBrake.sp, expAcc.sp, expBrake.sp);
    EXPECT_NEAR(ax, 4 * std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(ayo, -5 * std::sqrt(0.5), 1e-6);
    ZORDrv_GGLimit(10, -2, 2.5, &ax, &ayo, ay.sp, axAcc.sp, axBrake.sp, expAcc.sp, expBrake.sp);
    EXPECT_NEAR(ax, -8 * 0.75, 1e-6);   /* braking: |ax|/8 + |ay|/5 = 0.75 with n = 1 */
    EXPECT_NEAR(ayo, 5 * 0.75, 1e-6);
    Curve zero(0, false);
    // With a limit of 0 no share can be formed by division, so both outputs become 0, the lateral
    // one too.
    ZORDrv_GGLimit(10, 2, 1, &ax, &ayo, ay.sp, zero.sp, axBrake.sp, expAcc.sp, expBrake.sp);
    EXPECT_EQ(ax, 0);
    EXPECT_EQ(ayo, 0);

    // The result is 0 inside the limit, otherwise the sign of ax. The sums are 0.25 + 0.25 = 0.5,
    // then 0.766 + 0.36 = 1.126 with n = 2, and 0.75 + 0.5 = 1.25 for braking with n = 1.
    EXPECT_EQ(ZORDrv_GGCheck(10, 2, 2.5, 5, axAcc.sp, axBrake.sp, expAcc.sp, expBrake.sp), 0);
    EXPECT_EQ(ZORDrv_GGCheck(10, 3.5, 3, 5, axAcc.sp, axBrake.sp, expAcc.sp, expBrake.sp), 1);
    EXPECT_EQ(ZORDrv_GGCheck(10, -6, 2.5, 5, axAcc.sp, axBrake.sp, expAcc.sp, expBrake.sp), -1);
    /* Small lateral use raises an exponent below 2 towards 2: 0.9 + 0 stays inside. */
    EXPECT_EQ(ZORDrv_GGCheck(10, -7.2, 0.1, 5, axAcc.sp, axBrake.sp, expAcc.sp, expBrake.sp), 0);
}

TEST_F(ZORDrvRBufTest, SpeedProfileLimits)
{
    tZORDrvInst inst{};
    inst.Lod.AxAyScale = 1;
    inst.Lod.GGExpScale = 1;
    inst.Vehicle.Mass = 1500;
    inst.Vehicle.LenRear = 1.4;
    inst.Learn.PT_h_COG = 0.5;
    inst.VhclLength = 2.8;
    Curve ax(4, false), n2(2, true);
    int idx = 0;
    EXPECT_NEAR(ZORDrv_SDVLimits(&inst, 0, 20, 0, 5, ax.sp, n2.sp, &idx), 4, 1e-9);
    // 3 of 5 is used sideways, which leaves sqrt(1 - 0.36) = 0.8 of the 4. With 9 of 5 nothing is
    // left and the result is 0, not the root of a negative number.
    EXPECT_NEAR(ZORDrv_SDVLimits(&inst, 0, 20, 3, 5, ax.sp, n2.sp, &idx), 4 * 0.8, 1e-9);
    EXPECT_NEAR(ZORDrv_SDVLimits(&inst, 0, 20, 9, 5, ax.sp, n2.sp, &idx), 0, 1e-9);

    /* The race driver is limited by the traction of the driven axle, which accelerating loads
     * at the rear. */
    inst.Long.DrivMaxSpeed = 1;
    inst.Learn.PT_Kind = 1;
    const double rear = ZORDrv_SDVLimits(&inst, 0, 20, 0, 5, ax.sp, n2.sp, &idx);
    inst.Learn.PT_Kind = 0;
    const double front = ZORDrv_SDVLimits(&inst, 0, 20, 0, 5, ax.sp, n2.sp, &idx);
    EXPECT_GT(rear, 0);
    EXPECT_LE(rear, 4);
    EXPECT_GT(rear, front);
    // With kind 2 the traction limit does not bite and the full 4 is available again.
    inst.Learn.PT_Kind = 2;
    EXPECT_NEAR(ZORDrv_SDVLimits(&inst, 0, 20, 0, 5, ax.sp, n2.sp, &idx), 4, 1e-9);
}

TEST_F(ZORDrvRBufTest, ProportionalSmoothing)
{
    // Taken before the first call and compared at the end, so work memory left behind by any of
    // the calls, the failing one included, would show.
    const int inUse = ZORDrv_MemInUseGet();
    std::vector<float> y(50, 3.0f);
    EXPECT_EQ(ZORDrv_SmoothProportional(y.data(), 50, 2), 0);
    for (float v : y)
        EXPECT_FLOAT_EQ(v, 3.0f);
    std::vector<float> spike(21, 0.0f);
    spike[10] = 21;
    EXPECT_EQ(ZORDrv_SmoothProportional(spike.data(), 21, 0), 0);   /* no width: unchanged */
    EXPECT_EQ(spike[10], 21);
    std::vector<float> wide(21, 1.0f);
    wide[10] = 22;
    EXPECT_EQ(ZORDrv_SmoothProportional(wide.data(), 21, 1), 0);
    EXPECT_LT(wide[10], 22);
    double sum = 0;
    for (float v : wide)
        sum += v;
    // The values sum to 42 before smoothing; 21 would mean that the peak had been cut to the level
    // of its neighbours and not spread.
    EXPECT_GT(sum, 21);

    ZORDrv_MemTestHooks(nullptr, probeNothing);
    std::vector<float> kept(10, 1.0f);
    kept[3] = 5;
    EXPECT_EQ(ZORDrv_SmoothProportional(kept.data(), 10, 1), 1);
    // The hooks outlive this test, so they are removed before anything else can ask for memory.
    ZORDrv_MemTestHooks(nullptr, nullptr);
    EXPECT_EQ(kept[3], 5);
    EXPECT_EQ(ZORDrv_MemInUseGet(), inUse);
}
