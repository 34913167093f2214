/* Suspension force elements and wheel bearing: readers, buffer combinations, per-step forces. */
#include "vehicle/tests/suspTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include "numerics/LinMap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Fixture for the force-element tests. The helpers write keys into the info data and let the
// readers fill a corner's characteristics; the tests then either check what was read, or set the
// corner's lengths and velocities by hand and run one calculation step on them. The expected
// forces are worked out from stiffness, offset and deflection, so a changed sign or unit shows up
// as a wrong number.
class SuspForce : public SuspCar {
protected:
    /* Front axle on Linear kinematics: tz = q0, lBuf = 0.35 - q0. */
    void linearFront()
    {
        set("SuspF.Kin.Kind", "Linear");
        set("SuspF.Kin.L.lBuf", "0.35 -1");
        set("SuspF.Com.N", "0");
        // A fatal assertion returns from this helper only, so the calling test runs on even if the
        // axle could not be built.
        ASSERT_EQ(SuspKnC_New(inf, car.Axle[0]), 0);
    }
    // Force at a deflection counted from the offset, positive when the buffer is pressed. A table,
    // where there is one, takes the place of the constant stiffness, and the amplification scales
    // either.
    double bufFrc(const tSuspFrcChar& b, double defl)
    {
        return (b.map ? LinMap_Eval(b.map, defl) : b.coef * defl) * b.amplify;
    }
    // Reads the push buffer again from the current keys, so one test can go through several
    // settings. It needs a corner whose kinematics are set up, because tz0 is turned into a length
    // by a search over the wheel travel.
    void readPushBuffer()
    {
        tSuspCorner& fl = C(0);
        // Free comes before the reset, because the reset overwrites the pointer to the table of
        // the previous reading.
        SuspFrcEl_Free(&fl);
        fl.bufPush = tSuspFrcChar {};
        SuspFrcEl_ReadBuffer(inf, &fl.bufPush, &fl, "SuspF.Buf_Push", 1);
    }
};

// Two buffers that start at the same length combine into one constant stiffness; with different
// starts the result must be a table. The two halves of the test cover these cases.
TEST_F(SuspForce, BufferCombinations)
{
    linearFront();
    set("SuspF.Buf_Push", "100000");
    set("SuspF.Buf_Push.tz0", "0.15");
    set("SuspF.Buf_Push.1", "300000");
    set("SuspF.Buf_Push.1.tz0", "0.15");
    // A reference into the corner, so it shows the result of each later reading.
    const tSuspFrcChar& b = C(0).bufPush;

    // Parallel adds the stiffnesses, 1e5 + 3e5 = 4e5. Series adds the compliances, 1 / (1/1e5 +
    // 1/3e5) = 75000. The mode is case-sensitive: "parallel" acts like "none" and leaves the first
    // buffer alone.
    struct { const char* mode; double coef; } equal[] = {
        {"Parallel", 4e5}, {"Series", 75000}, {"parallel", 1e5}, {"none", 1e5}};
    for (const auto& t : equal) {
        set("SuspF.Buf_Push.1.Mode", t.mode);
        readPushBuffer();
        EXPECT_EQ(b.map, nullptr) << t.mode;
        EXPECT_DOUBLE_EQ(b.coef * b.amplify, t.coef) << t.mode;
        EXPECT_NEAR(b.offset, 0.2, 1e-4) << t.mode;   /* lBuf where tz reaches 0.15 */
    }
    EXPECT_EQ(C(0).q[0], 0.0);   /* the search leaves the corner at rest */

    /* offsets 0.10 (tz 0.25) and 0.12 (tz 0.23): the later buffer joins 0.02 further in */
    set("SuspF.Buf_Push.tz0", "0.25");
    set("SuspF.Buf_Push.1.tz0", "0.23");
    set("SuspF.Buf_Push.1.Mode", "Parallel");
    readPushBuffer();
    ASSERT_NE(b.map, nullptr);
    // In parallel the combined offset is the greater length, since a shrinking lBuf reaches 0.12
    // first.
    EXPECT_NEAR(b.offset, 0.12, 1e-4);
    // At 0.01 past the offset only the second buffer is touched: 3e5 * 0.01 = 3000.
    EXPECT_NEAR(bufFrc(b, 0.01), 3000.0, 1.0);
    // At 0.03 the first buffer has been pressed for 0.03 - 0.02 = 0.01 and adds 1e5 * 0.01 = 1000
    // to the 9000 of the second.
    EXPECT_NEAR(bufFrc(b, 0.03), 9000.0 + 1000.0, 1.0);

    /* a series table pair keeps the first offset */
    set("SuspF.Buf_Push.1.Mode", "Series");
    readPushBuffer();
    ASSERT_NE(b.map, nullptr);
    EXPECT_NEAR(b.offset, 0.10, 1e-4);
    EXPECT_NEAR(bufFrc(b, 0.04), 75000.0 * 0.04, 1.0);
}

/* A kinematics whose wheel travel never moves. */
int frozenCalc(void*, tSuspKnCIF* own, tSuspKnCIF* opp, double)
{
    // Both sides get the same constant length, so no value of the compression coordinate changes
    // the result.
    for (tSuspKnCIF* r : {own, opp})
        r->Kin[SUSP_LBUF] = 0.3;
    return 0;
}

TEST_F(SuspForce, Tz0SearchWithoutTravelFails)
{
    tSuspKnCModel m {};
    // The slot constants count from one, the array from zero. The cast only fits the function to
    // the slot's general type; its real signature must remain the one the kinematics call uses.
    m.A.Slot[MODEL_SLOT_CALC - 1].Func = reinterpret_cast<tModelFunc>(&frozenCalc);
    m.DoubleSided = 1;
    SuspKnC_AddModel(car.Axle[0], &m, 1);
    set("SuspF.Buf_Push", "100000");
    set("SuspF.Buf_Push.tz0", "0.15");
    LogCatcher log;
    readPushBuffer();
    // The literal is split after \xA0 because a hex escape takes in every hex digit that follows,
    // and the C of "Can't" is one.
    EXPECT_TRUE(log.has("Suspension KnC front left:\xA0" "Can't detect for tz=0.15 the compression "
                        "SuspF.Buf_Push.tz0"));
    // A failed search leaves the offset at the 0 that readPushBuffer put there.
    EXPECT_EQ(C(0).bufPush.offset, 0.0);
}

TEST_F(SuspForce, ReadersRefuseBadCharacteristics)
{
    set("SuspF.Spring", "30000");
    set("SuspF.Stabi", "0");
    EXPECT_EQ(SuspFrcEl_ReadSpringStabi(inf, &C(0), "SuspF"), 0);
    // No l0 key was given, so the free length is marked as still open instead of being an error.
    EXPECT_EQ(C(0).spring.l0Free, 1);
    EXPECT_EQ(C(0).spring.coef, 30000.0);
    // An offset of -1e99 lies below any real length, so a push buffer that was not configured can
    // never be touched.
    EXPECT_EQ(C(0).bufPush.offset, -1e99);

    // An amplification of 0 is not refused as negative but fails over the missing l0. In the table
    // case the force falls from 1000 to -1000 over 0.2 m, a slope of -10000 N/m.
    struct { const char* key; const char* value; const char* msg; } bad[] = {
        {"SuspF.Spring.Amplify", "0", "No entry 'SuspF.Spring.l0'"},
        {"SuspF.Spring.Amplify", "-1", "Negative amplification is set for 'SuspF.Spring'"},
        {"SuspF.Spring", "-5", "Negative stiffness is set for 'SuspF.Spring'"},
        {"SuspF.Spring", "-0.1 1000|0.0 0|0.1 -1000",
         "Characteristic 'SuspF.Spring' with negative stiffness dF/-dl(0.0)=-10000 N/m)"},
    };
    for (const auto& t : bad) {
        tInfo* saved = inf;
        // Each case gets its own info data, otherwise the bad key of one case would still be set
        // in the next. The checks below do not return early, so the fixture's data is put back on
        // every pass.
        inf = InfoCreate();
        set("SuspF.Spring", "30000");
        set("SuspF.Stabi", "0");
        // A bar separates table rows, so its presence tells a table from a single value.
        if (std::strchr(t.value, '|'))
            table(t.key, t.value);
        else
            set(t.key, t.value);
        C(0) = tSuspCorner {};
        LogCatcher log;
        EXPECT_EQ(SuspFrcEl_ReadSpringStabi(inf, &C(0), "SuspF"), -1) << t.msg;
        EXPECT_TRUE(log.has(t.msg)) << log.text();
        EXPECT_EQ(C(0).spring.map, nullptr);
        InfoDestroy(inf);
        inf = saved;
    }
}

TEST_F(SuspForce, DamperTablesMustBeForceFreeAtRest)
{
    // The push table gives 0.02 N at zero speed and the pull table exactly 0; one side alone is
    // enough for the refusal.
    table("SuspF.Damp_Push", "0 0.02|1 3000");
    table("SuspF.Damp_Pull", "0 0|1 5000");
    LogCatcher log;
    EXPECT_EQ(SuspFrcEl_ReadOthers(inf, &C(0), "SuspF"), -1);
    EXPECT_TRUE(log.has("Damp 'front left': Non zero force for zero speed (Fpush=  +0.020N, "
                        "Fpull=  +0.000N)")) << log.text();
}

TEST_F(SuspForce, ElementForcesOfOneStep)
{
    tSuspCorner& fl = C(0);
    tSuspCorner& fr = C(1);
    // Spring of 30000 N/m with free length 0.4 and an external force of 10. At length 0.35 it
    // gives 30000 * 0.05 = 1500, and 1510 in total.
    fl.spring = {0, 0, nullptr, 30000, 0.4, 1, 0, 10, 0, {}};
    fl.dampPush.coef = 2000;
    fl.dampPush.amplify = 1;
    fl.dampPull.coef = 4000;
    fl.dampPull.amplify = 1;
    fl.bufPush = {0, 0, nullptr, 1e5, 0.3, 1, 0, 0, 0, {}};
    fl.bufPull = {0, 0, nullptr, 2e5, 0.5, 1, 0, 0, 0, {}};
    fl.stabi = {0, 0, nullptr, 20000, 0, 1, 0, 0, 0, {}};
    fl.tot[SUSP_LSPRING] = 0.35;
    fl.tot[SUSP_LBUF] = 0.29;
    // Negative damper velocity is compression and takes the push side: 2000 * 0.1 = 200. The later
    // +0.1 takes the pull side and gives -400.
    fl.velTot[SUSP_LDAMP] = -0.1;
    fl.tot[SUSP_LSTABI] = 0.01;
    fr.tot[SUSP_LSTABI] = 0.03;
    // These offsets keep both buffers of the right corner out of contact whatever its length is.
    fr.bufPush.offset = -1e99;
    fr.bufPull.offset = 1e99;
    ASSERT_EQ(CarCorner_CalcFrcElems(0.001), 0);
    EXPECT_NEAR(fl.spring.frc, 1500.0, 1e-9);
    EXPECT_NEAR(fl.spring.frcTot, 1510.0, 1e-9);
    EXPECT_DOUBLE_EQ(fl.damp.frc, 200.0);
    // The push buffer acts below its offset: (0.3 - 0.29) * 1e5 = 1000. At 0.52 the pull buffer
    // acts instead, (0.52 - 0.5) * 2e5 = 4000 with the opposite sign.
    EXPECT_NEAR(fl.buf.frc, 1000.0, 1e-9);
    // 20000 * (0.03 - 0.01) = 400, and the right corner gets the same force reversed.
    EXPECT_NEAR(fl.stabi.frc, 400.0, 1e-9);   /* the left corner's characteristic */
    EXPECT_NEAR(fr.stabi.frc, -400.0, 1e-9);
    fl.velTot[SUSP_LDAMP] = 0.1;
    fl.tot[SUSP_LBUF] = 0.52;
    CarCorner_CalcFrcElems(0.001);
    EXPECT_DOUBLE_EQ(fl.damp.frc, -400.0);
    EXPECT_NEAR(fl.buf.frc, -4000.0, 1e-9);

    /* the start conditions' substitute, before the run only */
    car.StartSpring[0] = {1, 0.45, 10000};
    // In this phase the substitute spring replaces the real one: 10000 * (0.45 - 0.35) = 1000. In
    // SP_Sim the same entry is ignored.
    Car.SimPhase = SP_PrepWhlRoad;
    CarCorner_CalcFrcElems(0.001);
    EXPECT_DOUBLE_EQ(fl.spring.frc, 1000.0);
    Car.SimPhase = SP_Sim;
    CarCorner_CalcFrcElems(0.001);
    EXPECT_NEAR(fl.spring.frc, 1500.0, 1e-9);

    /* by index: no substitute, no external force; equal stabiliser deflections give 0 */
    double f = 0, fm = 0;
    fl.spring.l0Free = 1;
    EXPECT_EQ(SuspCorner_SpringFrc(0, 0.38, &f), 1);
    // 30000 * (0.4 - 0.38) = 600, without the external 10.
    EXPECT_NEAR(f, 600.0, 1e-9);
    EXPECT_EQ(SuspCorner_StabiFrc(0, 0.02, 0.02, &f, &fm), 0);
    EXPECT_EQ(f, 0.0);
    // The last full step left -400 here, so the query by index also updates the force stored in
    // the corner.
    EXPECT_EQ(fr.stabi.frc, 0.0);
    // A value other than 0 beforehand proves that the refused call writes its output.
    f = 7;
    EXPECT_EQ(SuspCorner_SpringFrc(12, 0.38, &f), 0);   /* a trailer corner: none yet */
    EXPECT_EQ(f, 0.0);
}

TEST_F(SuspForce, TopMount)
{
    tSuspCorner& fl = C(0);
    fl.dampPush.coef = 2000;
    fl.dampPush.amplify = 1;
    fl.dampPull.coef = 4000;
    fl.dampPull.amplify = 1;
    fl.topMount = {1, 1e5, 500, 0.01, 0.2, 0};
    // 5 s in steps of 1 ms without damper speed, long enough for the mount to come to rest.
    for (int i = 0; i < 5000; i++)
        SuspFrcEl_Calc(&fl, 0.001);
    EXPECT_NEAR(fl.topMount.l, 0.0, 1e-9);
    EXPECT_NEAR(fl.topMount.v, 0.0, 1e-9);

    /* past its knee the extension table is flat and the mount has no damping: the mount takes
     * its steady state instead of turning non-finite */
    const float x[3] = {0.0f, 0.1f, 1.0f}, y[3] = {0.0f, 100.0f, 100.0f};
    fl.dampPull.map = LinMap_NewFlt(x, y, 3, 0);
    fl.topMount = {1, 1e5, 0, 0.01, 0.0, 0};
    fl.velTot[SUSP_LDAMP] = 0.3;
    SuspFrcEl_Calc(&fl, 0.001);
    // At 0.3 m/s the table gives 100 N, where the constant 4000 would give 1200. The mount's
    // spring carries that force at 100 / 1e5 = 0.001 m.
    EXPECT_DOUBLE_EQ(fl.topMount.l, 100.0 / 1e5);
    EXPECT_EQ(fl.topMount.v, 0.0);
    EXPECT_DOUBLE_EQ(fl.damp.frc, -100.0);
    // Without stiffness the steady deflection would be a division by zero; it is taken as 0 and
    // the damper force stays.
    fl.topMount.k = 0;
    SuspFrcEl_Calc(&fl, 0.001);
    EXPECT_EQ(fl.topMount.l, 0.0);
    EXPECT_DOUBLE_EQ(fl.damp.frc, -100.0);
}

TEST_F(SuspForce, WheelBearing)
{
    set("SuspF.WhlBearing.On", "1");
    tWhlBearing b {};
    WhlBearing_Read(inf, &b, "SuspF");
    // The defaults that apply when only the On key is given.
    EXPECT_EQ(b.Coeff, 0.003);
    EXPECT_EQ(b.Radius, 0.03);
    EXPECT_EQ(b.Amplify, 1.0);
    WhlBearing_Calc(&b, 5000, 0.0);
    // 0.003 * 0.03 * 5000 = 0.45, against the rotation. A speed of exactly 0 counts as forward,
    // and the load enters by its magnitude, as the negative load below shows.
    EXPECT_NEAR(b.trq, -0.45, 1e-12);
    WhlBearing_Calc(&b, -5000, -1.0);
    EXPECT_NEAR(b.trq, 0.45, 1e-12);
}

/* The corner loads in carrier axes, formed in full: each external load rotated in. */
void fullCornerLoads(const tSuspCorner& c, int twin, double F2[3], double T2[3], double F1[3],
                     double T1[3])
{
    // Q turns wheel-carrier axes into carrier axes and R turns them into global axes, both stored
    // row by row. mulMtV applies the transpose and so brings a load back into wheel-carrier axes.
    const double* Q = c.rotRel;
    const double* R = c.frame.Tr2Fr0;
    const auto mulMtV = [](const double* M, const double* v, double* r) {
        for (int i = 0; i < 3; i++)
            r[i] = M[i] * v[0] + M[3 + i] * v[1] + M[6 + i] * v[2];
    };
    double a[3], b[3], t[3];
    mulMtV(Q, c.Frc2CExt_1, a);
    mulMtV(R, c.Frc2CExt_0, b);
    mulMtV(Q, c.Trq2CExt_1, t);
    for (int k = 0; k < 3; k++) {
        // The order of the additions matters: floating-point sums are not associative, and the
        // result is compared bit by bit.
        F2[k] = c.Frc2CExt_2[k] + c.tire.FrcC[k] + a[k] + b[k];
        T2[k] = c.Trq2CExt_2[k] + c.tire.TrqC[k] + t[k] + c.TrqGyro_2[k];
    }
    T2[1] += c.trqB2WC + c.trqDL2WC - c.bearing.trq;
    if (twin)
        for (int k = 0; k < 3; k++) {
            // The twin tire is added after the complete sum of the single one, again to fix the
            // rounding.
            F2[k] += c.tireTwin.FrcC[k];
            T2[k] += c.tireTwin.TrqC[k];
        }
    for (int i = 0; i < 3; i++) {
        F1[i] = Q[3 * i] * F2[0] + Q[3 * i + 1] * F2[1] + Q[3 * i + 2] * F2[2];
        T1[i] = Q[3 * i] * T2[0] + Q[3 * i + 1] * T2[1] + Q[3 * i + 2] * T2[2];
    }
}

/* Without external loads their terms are left out: the sums must keep every bit of the full
 * ones, signed zeros of the tire, a carrier or frame rotation that is not finite and loads given
 * (of either zero) included. */
TEST(SuspGenFrcBody, LoadsLeftOutKeepEveryBit)
{
    const double nan = std::nan(""), inf = INFINITY;
    struct Case {
        const char* what;
        double frcC[3], trqC[3];
        double q0;            /* first entry of the carrier's rotation */
        double ext1[3];       /* force in carrier axes */
        double ext2z;         /* force in wheel-carrier axes, z */
        int twin;
        // A case that stops before this entry carries a global load of -25; the cases meant to
        // have none must give a zero here.
        double ext0y = -25.0; /* force in global axes, y */
        double r0 = 0.98;     /* first entry of the frame's rotation */
    } cases[] = {
        {"plain", {120.5, -3400.25, 4100.0}, {-12.5, 300.0, 7.25}, 0.999, {0, 0, 0}, 0.0, 0, 0.0},
        {"plain with a global load", {120.5, -3400.25, 4100.0}, {-12.5, 300.0, 7.25}, 0.999, {0, 0, 0}, 0.0, 0},
        {"-0 global load", {-0.0, -0.0, 0.0}, {-0.0, 0.0, -0.0}, 0.999, {0, 0, 0}, 0.0, 0, -0.0},
        {"tire out of contact, -0", {-0.0, -0.0, 0.0}, {-0.0, 0.0, -0.0}, 0.999, {0, 0, 0}, 0.0, 0, 0.0},
        {"twin tires", {1.0, -0.0, 2.0}, {-0.0, 3.0, 0.0}, 0.999, {0, 0, 0}, 0.0, 1, 0.0},
        {"NaN rotation", {1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}, nan, {0, 0, 0}, 0.0, 0},
        {"infinite rotation", {-0.0, -0.0, -0.0}, {-0.0, -0.0, -0.0}, inf, {0, 0, 0}, 0.0, 0, 0.0},
        {"NaN frame rotation", {1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}, 0.999, {0, 0, 0}, 0.0, 0, 0.0, nan},
        {"infinite frame rotation", {-0.0, -0.0, -0.0}, {-0.0, -0.0, -0.0}, 0.999, {0, 0, 0}, 0.0, 1, 0.0, -inf},
        {"load in carrier axes", {-0.0, 1.0, 2.0}, {0.0, 0.0, 0.0}, 0.999, {5.0, -0.0, 0.0}, 0.0, 0},
        {"-0 load in wheel-carrier axes", {-0.0, -0.0, -0.0}, {-0.0, -0.0, -0.0}, 0.999, {0, 0, 0},
         -0.0, 0, 0.0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // Zeroed memory makes every number not set below +0.0, so the only negative zeros are
        // those placed on purpose.
        auto* c = static_cast<tSuspCorner*>(std::calloc(1, sizeof(tSuspCorner)));
        const double Q[9] = {t.q0, -0.04, 0.02, 0.04, 0.999, -0.0, -0.02, 0.001, 0.9998};
        const double R[9] = {t.r0, -0.2, 0.0, 0.2, 0.98, -0.0, 0.0, 0.0, 1.0};
        std::memcpy(c->rotRel, Q, sizeof Q);
        std::memcpy(c->frame.Tr2Fr0, R, sizeof R);
        c->frame.omega_1[0] = 0.3;
        c->frame.omega_1[2] = -0.2;
        c->wheel.I[1][1] = 0.9;
        c->wheelTwin.I[1][1] = 0.8;
        c->trqB2WC = -150.0;
        c->bearing.trq = 0.5;
        std::memcpy(c->tire.FrcC, t.frcC, sizeof t.frcC);
        std::memcpy(c->tire.TrqC, t.trqC, sizeof t.trqC);
        // The twin tire takes the torque values as forces and the forces as torques, so mixing up
        // the two tires changes the sums.
        std::memcpy(c->tireTwin.FrcC, t.trqC, sizeof t.trqC);
        std::memcpy(c->tireTwin.TrqC, t.frcC, sizeof t.frcC);
        std::memcpy(c->Frc2CExt_1, t.ext1, sizeof t.ext1);
        c->Frc2CExt_2[2] = t.ext2z;
        c->Frc2CExt_0[1] = t.ext0y;
        SuspCorner_CalcGenFrcBody(c, t.twin, 12.0);
        double F2[3], T2[3], F1[3], T1[3];
        // Has to follow the calculation, as it reads TrqGyro_2 from the corner.
        fullCornerLoads(*c, t.twin, F2, T2, F1, T1);
        // Bytes are compared because == would accept -0 for +0 and would reject a NaN that
        // matches.
        EXPECT_EQ(std::memcmp(c->Frc2C_2, F2, sizeof F2), 0);
        EXPECT_EQ(std::memcmp(c->Trq2C_2, T2, sizeof T2), 0);
        EXPECT_EQ(std::memcmp(c->Frc2C_1, F1, sizeof F1), 0);
        EXPECT_EQ(std::memcmp(c->Trq2C_1, T1, sizeof T1), 0);
        std::free(c);
    }
}

/* A diagonal carrier inertia leaves the zero products out: the generalized inertia must keep
 * every bit of the full sum (signed zeros of the rotation, off-diagonal -0, a rotation or
 * translation that is not finite, a mass of 0 that takes the full sum). */
TEST(SuspGenFrcBody, DiagonalInertiaKeepsEveryBit)
{
    const double nan = std::nan(""), inf = INFINITY;
    struct Case {
        const char* what;
        double w[3], t[3];
        double offDiag, mass;
    } cases[] = {
        {"demo front", {-0.0, 0.0, -0.035}, {0.0, -0.0, 1.0}, 0.0, 40.0},
        {"all zero, signs mixed", {-0.0, 0.0, -0.0}, {-0.0, 0.0, -0.0}, -0.0, 40.0},
        {"rotation only", {-0.0, 0.5, -0.0}, {0.0, 0.0, 0.0}, 0.0, 40.0},
        {"infinite rotation", {inf, 0.0, 0.0}, {0.0, 0.0, 1.0}, 0.0, 40.0},
        {"NaN translation", {0.1, 0.0, 0.0}, {nan, 0.0, 1.0}, 0.0, 40.0},
        {"massless", {-0.0, 0.0, -0.0}, {-0.0, 0.0, 1.0}, 0.0, 0.0},
        {"off-diagonal inertia", {0.2, -0.0, 0.3}, {0.0, 0.1, 1.0}, 0.05, 40.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto* c = static_cast<tSuspCorner*>(std::calloc(1, sizeof(tSuspCorner)));
        c->coordFlags = SUSP_COORD_Q0;
        c->carrier.mass = k.mass;
        // The diagonal is 0.3, 0.5, 0.7; the other entries are zero of either sign, or 0.05 in the
        // case that needs the full product.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                c->carrier.I[i][j] = i == j ? 0.3 + 0.2 * i : k.offDiag;
        std::memcpy(c->omegaDq[0], k.w, sizeof k.w);
        std::memcpy(c->transDq[0], k.t, sizeof k.t);
        SuspCorner_CalcFrcElemGen(c);
        double Jw[3];
        for (int i = 0; i < 3; i++)
            Jw[i] = c->carrier.I[i][0] * k.w[0] + c->carrier.I[i][1] * k.w[1] + c->carrier.I[i][2] * k.w[2];
        // For "demo front" the rotation gives 0.035 * 0.035 * 0.7 = 0.0008575 and the translation
        // 40 * 1, about 40.0008575 together. The brackets fix the order of rounding and must stay
        // as they are.
        const double full = (k.w[0] * Jw[0] + k.w[1] * Jw[1] + k.w[2] * Jw[2])
                            + k.mass * (k.t[0] * k.t[0] + k.t[1] * k.t[1] + k.t[2] * k.t[2]);
        EXPECT_EQ(std::memcmp(&c->GenInert[0], &full, sizeof full), 0) << c->GenInert[0] << " " << full;
        std::free(c);
    }
}

} // namespace
