/* Trailer wheel helpers: the tire evaluation of a corner (twin offset, calc modes, wheels off
 * the ground, the torque correction) and the wheel rotation step with the brake. */
#include "vehicle/tests/trailerTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <cstdlib>
#include <memory>

namespace {

// Text that holds no number becomes 0.0, because strtod reports no error here, so a mistyped
// fixture cell is compared as zero.
double wnum(const std::string& s)
{
    return std::strtod(s.c_str(), nullptr);
}

/* A tire kind with its own road contact that writes the scripted outputs and keeps what it saw. */
struct TrScript {
    // The values the next call writes into the interface; a test changes single entries between
    // calls.
    tTireIF out {};
    // A copy of the whole interface as it stood on entry of the last call, before any output was
    // written.
    tTireIF seen {};
    int calls = 0;
};
TrScript trScript;

// Plays the tire model's part behind the calc slot. The copy into seen has to come before the
// writes below, otherwise the tests would read the scripted outputs instead of what the corner
// code had set.
int trScriptedCalc(void*, void* vIF, double)
{
    auto* IF = static_cast<tTireIF*>(vIF);
    trScript.seen = *IF;
    trScript.calls++;
    const tTireIF& o = trScript.out;
    for (int k = 0; k < 3; k++) {
        IF->Frc_W[k] = o.Frc_W[k];
        IF->Trq_W[k] = o.Trq_W[k];
        IF->Frc_C[k] = o.Frc_C[k];
        IF->Trq_C[k] = o.Trq_C[k];
        IF->P_t_0[k] = o.P_t_0[k];
    }
    IF->rBelt_eff = o.rBelt_eff;
    IF->rLoaded = o.rLoaded;
    IF->vBelt = o.vBelt;
    IF->onRoad = o.onRoad;
    return 0;
}

class TrailerWheel : public TrailerTest {
protected:
    tTire tire {};
    // Owns the memory that tire.instance points to; the tire only borrows it.
    std::unique_ptr<tTireCommon> common = std::make_unique<tTireCommon>();
    void SetUp() override
    {
        TrailerTest::SetUp();
        TireCommon_Init(common.get());
        Model_SetSlot(&tire.Descr, MODEL_SLOT_CALC, trScriptedCalc);
        Model_SetSlotInt(&tire.Descr, TIRE_SLOT_OWNROADCONTACT, 1);
        tire.instance = common.get();
        // The script is a global shared by the tests of this file, so the call count and changed
        // forces of an earlier test must be cleared before the new values go in.
        trScript = TrScript {};
        for (int k = 0; k < 3; k++) {
            trScript.out.Frc_W[k] = 1000.0 * (k + 1);   /* Fz 3000: on the ground */
            trScript.out.Trq_W[k] = 10.0 * (k + 1);
            trScript.out.Frc_C[k] = 100.0 * (k + 1);
            trScript.out.Trq_C[k] = 20.0 * (k + 1);
            trScript.out.P_t_0[k] = k + 0.5;
        }
        trScript.out.rBelt_eff = 0.31;
        trScript.out.rLoaded = 0.30;
        trScript.out.vBelt = 12.0;
        trScript.out.onRoad = 1;
    }
    void TearDown() override
    {
        // Drops the borrowed pointer before the base class cleans up; the unique_ptr frees the
        // object later, when the fixture is destroyed.
        tire.instance = nullptr;
        TrailerTest::TearDown();
    }
};

// Columns of a twin row: 1 to 3 the angles, 4 the offset, 5 to 7 the position, 8 to 10 the
// velocity, 11 to 13 the rotation speed, then the expected wheel centre position (14 to 16) and
// velocity (17 to 19).
TEST_F(TrailerWheel, TwinTireIsEvaluatedAtItsOffsetAlongTheWheelAxisAgainstTheOracle)
{
    tSuspCorner& c = *trailer.Corner[2];
    common->Twin = 1;
    int n = 0;
    for (const auto& r : fixtureRows("trailer_mech.txt")) {
        if (r[0] != "twin")
            continue;
        n++;
        const double rx = wnum(r[1]), ry = wnum(r[2]), rz = wnum(r[3]);
        const double cx = std::cos(rx), sx = std::sin(rx), cy = std::cos(ry), sy = std::sin(ry),
                     cz = std::cos(rz), sz = std::sin(rz);
        // Row-major product Rz * Ry * Rx. With rx = ry = 0 and rz = 90 degrees the rows are (0 -1
        // 0), (1 0 0), (0 0 1), so an offset of 0.3 along the wheel's y axis becomes -0.3 along x.
        const double R[9] = {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx,
                             sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx,
                             -sy,     cy * sx,                cy * cx};
        for (int k = 0; k < 9; k++)
            c.frame.Tr2Fr0[k] = R[k];
        tire.IF.TwinOffset_C[1] = wnum(r[4]);
        for (int k = 0; k < 3; k++) {
            c.frame.t_0[k] = wnum(r[5 + k]);
            c.frame.v_1[k] = wnum(r[8 + k]);
            c.frame.omega_1[k] = wnum(r[11 + k]);
        }
        TrCorner_TireCalc(0.001, &c, &tire, SP_Sim);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(trScript.seen.WC_t_0[k], wnum(r[14 + k]), 1e-12) << k;
            EXPECT_NEAR(trScript.seen.WC_v_C[k], wnum(r[17 + k]), 1e-12) << k;
        }
    }
    // Without this count a fixture with no twin rows would pass, as the loop would check nothing.
    EXPECT_EQ(n, 4);
    /* the twin's results, not the main tire's */
    EXPECT_EQ(c.tireTwin.Frc_W[2], 3000.0);
    // Stays zero although the script delivers 3000: with Twin set, the results go to the twin's
    // slot alone.
    EXPECT_EQ(c.tire.Frc_W[2], 0.0);
}

TEST_F(TrailerWheel, ResultsOfAWheelOnAndOffTheGround)
{
    tSuspCorner& c = *trailer.Corner[0];
    TrCorner_TireCalc(0.001, &c, &tire, SP_Sim);
    EXPECT_EQ(c.tire.Frc_W[0], 1000.0);
    EXPECT_EQ(c.tire.FrcC[1], 200.0);
    EXPECT_EQ(c.tire.TrqC[0], 20.0);
    EXPECT_EQ(c.tire.TrqC[1], 0.0);        /* the spin-axis torque goes to the wheel */
    EXPECT_EQ(c.tire.TrqC[2], 60.0);
    EXPECT_EQ(c.tire.Trq_W[2], 30.0);
    EXPECT_EQ(c.tire.vBelt, 12.0);
    EXPECT_EQ(c.tire.CP_dist, 0.30);
    EXPECT_EQ(c.tire.P_t_0[2], 2.5);
    // This is the scripted Trq_C[1], 20 * 2 = 40, which was taken out of TrqC[1] above.
    EXPECT_EQ(c.tire.Trq_T2W, 40.0);       /* no correction */

    /* in the air: kept while the start places the trailer, zero in the simulation */
    trScript.out.Frc_W[2] = -1.0;
    trScript.out.Frc_C[0] = 555.0;
    for (int phase : {SP_PrepModelKO, SP_PrepModel, SP_PrepOrientation}) {
        TrCorner_TireCalc(0.001, &c, &tire, phase);
        EXPECT_EQ(c.tire.FrcC[0], 555.0) << phase;
        EXPECT_EQ(c.tire.Trq_T2W, 40.0) << phase;
    }
    TrCorner_TireCalc(0.001, &c, &tire, SP_Sim);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(c.tire.FrcC[k], 0.0);
        EXPECT_EQ(c.tire.TrqC[k], 0.0);
        EXPECT_EQ(c.tire.Frc_W[k], 0.0);
        EXPECT_EQ(c.tire.Trq_W[k], 0.0);
    }
    EXPECT_EQ(c.tire.Trq_T2W, 0.0);
    EXPECT_EQ(c.tire.vBelt, 12.0);   /* the rest is not touched */
}

// The correction takes the radius difference times the longitudinal force Frc_W[0] off the spin
// torque: 40 - 0.01 * 1000 = 30. Both trailers get it while only the first one's switch is set.
TEST_F(TrailerWheel, TorqueCorrectionSwitchOfTheFirstTrailerServesBoth)
{
    trailer.TrqT2W_withEffRollRadius = 1;
    trailer2.TrqT2W_withEffRollRadius = 0;
    for (tTrailerModel* tr : {&trailer, &trailer2}) {
        tSuspCorner& c = *tr->Corner[1];
        TrCorner_TireCalc(0.001, &c, &tire, SP_Sim);
        EXPECT_NEAR(c.tire.Trq_T2W, 40.0 - 10.0, 1e-9) << tr->Index;   /* (0.31 - 0.30) * 1000 */
    }
    // The reverse setting: the second trailer's own switch is on, yet its torque stays at 40.
    trailer.TrqT2W_withEffRollRadius = 0;
    trailer2.TrqT2W_withEffRollRadius = 1;
    TrCorner_TireCalc(0.001, trailer2.Corner[1], &tire, SP_Sim);
    EXPECT_EQ(trailer2.Corner[1]->tire.Trq_T2W, 40.0);
}

TEST_F(TrailerWheel, CalcModeOfEachPhase)
{
    // Indexed by the phase number: phase 4 expects mode 4, phase 5 mode 3, and phase 12 leaves the
    // 42 set before the call.
    const int modes[13] = {0, 1, 2, 2, 4, 3, 5, 6, 7, 0, 0, 0, -1};   /* -1: unchanged */
    for (int phase = 0; phase <= 12; phase++) {
        tire.IF.TireCalcMode = 42;
        TrCorner_TireCalc(0.001, trailer.Corner[0], &tire, phase);
        EXPECT_EQ(trScript.seen.TireCalcMode, modes[phase] < 0 ? 42 : modes[phase]) << phase;
    }
}

// A null instance marks a corner without a tire; the calc slot is still filled, so the zero count
// shows that the instance is tested before the call.
TEST_F(TrailerWheel, WithoutATireModelNothingHappens)
{
    tire.instance = nullptr;
    TrCorner_TireCalc(0.001, trailer.Corner[0], &tire, SP_Sim);
    EXPECT_EQ(trScript.calls, 0);
}

// Columns of a rot row: 1 inertia, 2 speed, 3 time step, 4 available friction torque, 5 tire
// torque, 6 bearing torque, 7 external torque, 8 angle, then the expected friction torque,
// acceleration, speed and angle (9 to 12).
TEST_F(TrailerWheel, RotationStepAgainstTheOracle)
{
    tSuspCorner& c = *trailer.Corner[3];
    int n = 0;
    for (const auto& r : fixtureRows("trailer_mech.txt")) {
        if (r[0] != "rot")
            continue;
        n++;
        /* the inertia and the tire torque split over wheel and twin */
        c.wheel.I[1][1] = 0.75 * wnum(r[1]);
        c.wheelTwin.I[1][1] = 0.25 * wnum(r[1]);
        c.tire.Trq_T2W = 0.5 * wnum(r[5]);
        c.tireTwin.Trq_T2W = 0.5 * wnum(r[5]);
        c.bearing.trq = wnum(r[6]);
        tTrWheelRot s {};
        s.rotv = wnum(r[2]);
        s.TrqFricAvail = wnum(r[4]);
        s.TrqExt = wnum(r[7]);
        s.rot = wnum(r[8]);
        // A leftover value that the step has to overwrite; it must not enter the result.
        s.TrqFric = 123.0;
        const double rot = TrWheel_RotStep(&c, &s, wnum(r[3]));
        // Scaled by 1 + |expected| below, so it is absolute near zero and relative for large
        // values: an expected 9999 allows 1e-5.
        const double tol = 1e-9;
        EXPECT_NEAR(s.TrqFric, wnum(r[9]), tol * (1 + std::abs(wnum(r[9])))) << n;
        EXPECT_NEAR(s.rota, wnum(r[10]), tol * (1 + std::abs(wnum(r[10])))) << n;
        EXPECT_NEAR(s.rotv, wnum(r[11]), tol * (1 + std::abs(wnum(r[11])))) << n;
        EXPECT_NEAR(s.rot, wnum(r[12]), tol * (1 + std::abs(wnum(r[12])))) << n;
        EXPECT_EQ(rot, s.rot);
    }
    EXPECT_GE(n, 8);
}

TEST_F(TrailerWheel, BrakeStopsOrSlowsTheWheel)
{
    tSuspCorner& c = *trailer.Corner[0];
    c.wheel.I[1][1] = 1.0;
    tTrWheelRot s {};
    s.rotv = 10.0;
    s.TrqFricAvail = 20000.0;
    // Stopping 10 rad/s at inertia 1 within 0.001 s takes 10 / 0.001 = 10000, half of what is
    // available. The brake uses just that much, against the rotation, and so does not turn the
    // wheel backwards.
    TrWheel_RotStep(&c, &s, 0.001);
    EXPECT_EQ(s.TrqFric, -10000.0);
    EXPECT_NEAR(s.rotv, 0.0, 1e-12);

    s = tTrWheelRot {};
    s.rotv = 10.0;
    s.TrqFricAvail = 100.0;
    // Here the brake is too weak to stop the wheel in one step and acts in full: 100 * 0.001 = 0.1
    // rad/s less per step, giving 9.9, 9.8 and 9.7.
    for (int k = 1; k <= 3; k++) {
        TrWheel_RotStep(&c, &s, 0.001);
        EXPECT_NEAR(s.rotv, 10.0 - 0.1 * k, 1e-12);
    }

    s = tTrWheelRot {};
    s.rotv = 10.0;
    s.rot = 0.7;
    s.TrqFricAvail = 100.0;
    s.TrqExt = 5.0;
    // A zero time step must not divide by zero when the stopping torque is worked out: angle and
    // speed stay, no friction is applied, and the acceleration is the external torque over the
    // inertia, 5 / 1.
    EXPECT_EQ(TrWheel_RotStep(&c, &s, 0.0), 0.7);
    EXPECT_EQ(s.rotv, 10.0);
    EXPECT_EQ(s.TrqFric, 0.0);
    EXPECT_EQ(s.rota, 5.0);   /* still computed */
}

} // namespace
