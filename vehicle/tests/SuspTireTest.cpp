// Tire coupling of the car corners: calc modes, the no-load rule, kinds with their own road
// contact, the tire-to-wheel torque, twin tires, power terms and deleting the tires.
#include "tire/Tire.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/tests/suspTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

/* A kind with its own road contact whose Calc writes the outputs the test scripted and keeps a
 * copy of the interface it was handed. */
struct Script {
    tTireIF out {};       /* output fields copied into the interface */
    tTireIF seen {};      /* the interface as the Calc found it */
    int calls = 0;
};
Script script;

void* scriptedNew(tInfo*, const char*, int tireNo, int side, int twin)
{
    auto tc = std::make_unique<tTireCommon>();
    TireCommon_Init(tc.get());
    tc->TireNo = tireNo;
    tc->Side = side;
    tc->Twin = twin;
    return tc.release();
}

int scriptedCalc(void*, void* vIF, double)
{
    auto* IF = static_cast<tTireIF*>(vIF);
    script.seen = *IF;
    script.calls++;
    const tTireIF& o = script.out;
    for (int k = 0; k < 3; k++) {
        IF->P_v0_W[k] = o.P_v0_W[k];
        IF->Frc_W[k] = o.Frc_W[k];
        IF->Trq_W[k] = o.Trq_W[k];
        IF->Frc_C[k] = o.Frc_C[k];
        IF->Trq_C[k] = o.Trq_C[k];
        IF->P_t_0[k] = o.P_t_0[k];
        IF->WC2P_0[k] = o.WC2P_0[k];
        IF->Nev_0[k] = o.Nev_0[k];
    }
    for (int k = 0; k < 9; k++)
        IF->W_Tr2Fr0[k] = o.W_Tr2Fr0[k];
    IF->rBelt_eff = o.rBelt_eff;
    IF->rLoaded = o.rLoaded;
    IF->vBelt = o.vBelt;
    IF->onRoad = o.onRoad;
    return 0;
}

void scriptedDelete(void* inst)
{
    std::unique_ptr<tTireCommon>(static_cast<tTireCommon*>(inst));
}

void identity(double* M)
{
    for (int k = 0; k < 9; k++)
        M[k] = k % 4 == 0 ? 1.0 : 0.0;
}

/* Row-major rotation about z by a, then about x by b: R = Rz(a) Rx(b). */
void rotZX(double a, double b, double* R)
{
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const double M[9] = {ca, -sa * cb, sa * sb, sa, ca * cb, -ca * sb, 0, sb, cb};
    std::copy(M, M + 9, R);
}

class CornerTire : public SuspCar {
protected:
    tTire tire {}, twin {};
    void SetUp() override
    {
        SuspCar::SetUp();
        Tire_RegisterAll();
        tModelClassDescr d {};
        Model_SetSlot(&d, MODEL_SLOT_NEW, scriptedNew);
        Model_SetSlot(&d, MODEL_SLOT_CALC, scriptedCalc);
        Model_SetSlot(&d, MODEL_SLOT_DELETE, scriptedDelete);
        Model_SetSlotInt(&d, TIRE_SLOT_OWNROADCONTACT, 1);
        ASSERT_EQ(Model_RegisterStd(ModelClass_Tire, "Scripted", &d), 0);
        script = Script {};
        identity(script.out.W_Tr2Fr0);
        Vehicle.TireFlatRoad = 1;
        Car.SimPhase = SP_Sim;
        car.TrqT2W_withEffRollRadius = 1;
        PowerCalcOn = 0;
        PowerDelta = tPowerDelta {};
        for (int i = 0; i < CAR_NWHEELS; i++) {
            identity(C(i).frame.Tr2Fr0);
            identity(C(i).rotRel);
        }
    }
    void TearDown() override
    {
        Tire_Delete(&tire);
        Tire_Delete(&twin);
        for (tTire& t : car.TireObj)
            Tire_Delete(&t);
        PowerCalcOn = 0;
        SuspCar::TearDown();
    }
    /* A tire of the built-in Dummy data set (no file: 0.31 m, 200 kN/m). */
    static void makeDummy(tTire& t, int wheel, int isTwin)
    {
        LogCatcher quiet;
        ASSERT_EQ(Tire_New(&t, "", wheel, wheel % 2 ? -1 : 1, isTwin), -1);
        ASSERT_NE(t.instance, nullptr);
    }
    static void makeScripted(tTire& t, int wheel, int isTwin)
    {
        const tModelClassDescr* D = Model_Lookup(ModelClass_Tire, "Scripted");
        ASSERT_NE(D, nullptr);
        t.Descr = *D;
        t.instance = scriptedNew(nullptr, "", wheel, wheel % 2 ? -1 : 1, isTwin);
    }
    static void place(tSuspCorner& c, double x, double y, double h)
    {
        c.frame.t_0[0] = x;
        c.frame.t_0[1] = y;
        c.frame.t_0[2] = h;
    }
};

TEST_F(CornerTire, CalcModeFollowsThePhase)
{
    makeScripted(tire, 0, 0);
    const int mode[12] = {0, 1, 2, 2, 4, 3, 5, 6, 7, 0, 0, 0};
    for (int ph = 0; ph < 12; ph++) {
        Car.SimPhase = static_cast<uint32_t>(ph);
        tire.IF.TireCalcMode = -1;
        CarCorner_TireIn(&C(0), &tire);
        EXPECT_EQ(tire.IF.TireCalcMode, mode[ph]) << "phase " << ph;
    }
}

/* A Dummy tire on the flat road: the class finds the contact and moves the force to the centre. */
TEST_F(CornerTire, LoadedDummyTireFillsTheBlock)
{
    tSuspCorner& c = C(0);
    makeDummy(tire, 0, 0);
    place(c, 1.2, 0.8, 0.30);
    c.tire.reserved = 7;
    CarCorner_TireStatic(0.001, &c, &tire);

    EXPECT_EQ(tire.IF.TireCalcMode, TireCalcSim);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(c.tire.FrcC[k], k == 2 ? 2000 : 0, 1e-6) << k;
        EXPECT_NEAR(c.tire.TrqC[k], 0, 1e-9) << k;
    }
    EXPECT_NEAR(c.tire.Frc_W[2], 2000, 1e-6);
    EXPECT_NEAR(c.tire.P_t_0[0], 1.2, 1e-12);
    EXPECT_NEAR(c.tire.P_t_0[1], 0.8, 1e-12);
    EXPECT_NEAR(c.tire.P_t_0[2], 0.0, 1e-12);
    EXPECT_NEAR(c.tire.CP_0[2], -0.30, 1e-12);
    EXPECT_NEAR(c.tire.CP_dist, 0.30, 1e-12);
    EXPECT_NEAR(c.tire.Z_W_0[2], 1.0, 1e-12);
    EXPECT_NEAR(c.tire.Tr_W2Fr0[8], 1.0, 1e-12);
    EXPECT_EQ(c.tire.onRoad, 1);
    EXPECT_EQ(c.tire.Trq_T2W, 0);
    EXPECT_EQ(c.tire.reserved, 7);      /* a loaded tire leaves it */
    EXPECT_EQ(c.tireTwin.FrcC[2], 0);   /* not a twin corner */
}

/* No load: copied while the start conditions place the car (phases 2, 3, 5), zeroed elsewhere. */
TEST_F(CornerTire, UnloadedTireIsZeroedOutsideThePlacingPhases)
{
    tSuspCorner& c = C(1);
    makeScripted(tire, 1, 0);
    PowerCalcOn = 1;
    script.out.Frc_C[0] = 11;
    script.out.Frc_C[2] = 22;
    script.out.Trq_C[0] = 33;
    script.out.Trq_C[1] = 44;
    script.out.Frc_W[0] = 55;
    script.out.Trq_W[2] = 66;
    script.out.rLoaded = 0.31;
    script.out.vBelt = 3;
    script.out.P_t_0[0] = 5;
    for (uint32_t ph : {SP_PrepModelKO, SP_PrepModel, SP_PrepOrientation}) {
        Car.SimPhase = ph;
        c.tire = tCornerTireOut {};
        CarCorner_TireStatic(0.001, &c, &tire);
        EXPECT_EQ(c.tire.FrcC[0], 11) << ph;
        EXPECT_EQ(c.tire.FrcC[2], 22) << ph;
        EXPECT_EQ(c.tire.TrqC[0], 33) << ph;
        EXPECT_EQ(c.tire.TrqC[1], 0) << ph;
        EXPECT_EQ(c.tire.Frc_W[0], 55) << ph;
        EXPECT_EQ(c.tire.Trq_W[2], 66) << ph;
        EXPECT_EQ(c.tire.CP_dist, 0.31) << ph;
    }
    EXPECT_NE(PowerDelta.Tire.Whl[1].LongSlip, 0);   /* loaded-or-placing writes power */

    for (uint32_t ph : {SP_Init, SP_PrepWhlPlane, SP_PrepWhlRoad, SP_Sim, SP_End}) {
        Car.SimPhase = ph;
        CarCorner_TireStatic(0.001, &c, &tire);   /* copy once in a placing phase first */
        Car.SimPhase = SP_PrepModel;
        CarCorner_TireStatic(0.001, &c, &tire);
        c.tire.Trq_T2W = 1;
        c.tire.reserved = 1;
        PowerDelta.Tire.Whl[1] = tPowerTire {-1, -1, -1, -1, -1, -1, -1};
        Car.SimPhase = ph;
        CarCorner_TireStatic(0.001, &c, &tire);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(c.tire.FrcC[k], 0) << ph << " " << k;
            EXPECT_EQ(c.tire.TrqC[k], 0) << ph << " " << k;
            EXPECT_EQ(c.tire.Frc_W[k], 0) << ph << " " << k;
            EXPECT_EQ(c.tire.Trq_W[k], 0) << ph << " " << k;
        }
        EXPECT_EQ(c.tire.Trq_T2W, 0) << ph;
        EXPECT_EQ(c.tire.reserved, 0) << ph;
        EXPECT_EQ(c.tire.CP_dist, 0.31) << ph;     /* the rest keeps its last values */
        EXPECT_EQ(c.tire.vBelt, 3) << ph;
        EXPECT_EQ(c.tire.P_t_0[0], 5) << ph;
        EXPECT_EQ(PowerDelta.Tire.Whl[1].Total, -1) << ph;   /* no power terms */
    }
}

/* A kind with its own road contact is only called: no contact point, no force transformation. */
TEST_F(CornerTire, OwnRoadContactKindIsOnlyCalled)
{
    tSuspCorner& c = C(0);
    makeScripted(tire, 0, 0);
    place(c, 2.0, 0.7, 0.5);
    c.frame.v_1[0] = 12;
    c.frame.omega_1[1] = 40;
    script.out.Frc_W[2] = 3000;
    script.out.Frc_C[2] = 1234;      /* a transformation would give 3000 */
    script.out.WC2P_0[2] = -0.25;
    CarCorner_TireIn(&c, &tire);
    CarCorner_TireCalc(0.001, &c, &tire);

    EXPECT_EQ(script.calls, 1);
    EXPECT_EQ(script.seen.WC_t_0[0], 2.0);
    EXPECT_EQ(script.seen.WC_v_C[0], 12);
    EXPECT_EQ(script.seen.C_omega_C[1], 40);
    EXPECT_EQ(script.seen.TireCalcMode, TireCalcSim);
    EXPECT_EQ(script.seen.Frc_W[2], 0);   /* no contact ran before the Calc */
    EXPECT_EQ(script.seen.rLoaded, 0);
    EXPECT_EQ(c.tire.FrcC[2], 1234);
    EXPECT_EQ(c.tire.CP_0[2], -0.25);
}

TEST_F(CornerTire, TireToWheelTorqueWithAndWithoutTheEffectiveRadius)
{
    tSuspCorner& c = C(0);
    makeScripted(tire, 0, 0);
    script.out.Trq_C[1] = 100;
    script.out.rBelt_eff = 0.30;
    script.out.rLoaded = 0.29;
    script.out.Frc_W[0] = 1000;
    script.out.Frc_W[2] = 3000;
    struct { int on; double trq; } const cases[] = {{1, 90}, {0, 100}};
    for (const auto& k : cases) {
        car.TrqT2W_withEffRollRadius = k.on;
        CarCorner_TireStatic(0.001, &c, &tire);
        EXPECT_NEAR(c.tire.Trq_T2W, k.trq, 1e-9) << k.on;
        EXPECT_EQ(c.tire.TrqC[1], 0) << k.on;
    }
}

/* Corner 2 carries a twin only with AxleR.TwinTiresOn; each tire then sits at its own offset,
 * turned with the carrier, and moves with only the lateral part of it. */
TEST_F(CornerTire, TwinTiresOfTheRearCorner)
{
    tSuspCorner& c = C(2);
    tTire& main = car.TireObj[2];
    tTire& tw = car.TireObj[CAR_NWHEELS];
    makeScripted(main, 2, 0);
    makeScripted(tw, 2, 1);
    const double oMain[3] = {0.01, 0.15, 0.02}, oTwin[3] = {-0.01, -0.15, 0.03};
    std::copy(oMain, oMain + 3, main.IF.TwinOffset_C);
    std::copy(oTwin, oTwin + 3, tw.IF.TwinOffset_C);
    rotZX(0.3, 0.1, c.frame.Tr2Fr0);
    place(c, -1.5, 0.8, 0.30);
    const double v[3] = {10, 0.1, 0.2}, w[3] = {0.5, 30, 0.2};
    std::copy(v, v + 3, c.frame.v_1);
    std::copy(w, w + 3, c.frame.omega_1);
    script.out.Frc_W[2] = 3000;
    PowerCalcOn = 1;

    /* flag off: no offset, and the twin tire is not evaluated */
    CarCorner_TireStaticIdx(0.001, 2, 0);
    CarCorner_TireStaticIdx(0.001, 2, 1);
    EXPECT_EQ(script.calls, 1);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(main.IF.WC_t_0[k], c.frame.t_0[k]) << k;
        EXPECT_EQ(main.IF.WC_v_C[k], v[k]) << k;
    }
    EXPECT_EQ(c.tireTwin.Frc_W[2], 0);

    car.TwinTiresOn[0] = 1;
    const double* R = c.frame.Tr2Fr0;
    for (int t = 0; t < 2; t++) {
        tTire& T = t == 0 ? main : tw;
        const double* o = t == 0 ? oMain : oTwin;
        script.out.Frc_W[2] = t == 0 ? 3000 : 2500;
        script.out.Frc_W[0] = t == 0 ? 100 : 200;
        script.out.vBelt = 11;
        CarCorner_TireStaticIdx(0.001, 2, t);
        for (int k = 0; k < 3; k++) {
            const double d = R[3 * k] * o[0] + R[3 * k + 1] * o[1] + R[3 * k + 2] * o[2];
            EXPECT_NEAR(T.IF.TwinOffset_0[k], d, 1e-15) << t << " " << k;
            EXPECT_NEAR(T.IF.WC_t_0[k], c.frame.t_0[k] + d, 1e-15) << t << " " << k;
        }
        EXPECT_NEAR(T.IF.WC_v_C[0], v[0] - w[2] * o[1], 1e-15) << t;
        EXPECT_EQ(T.IF.WC_v_C[1], v[1]) << t;
        EXPECT_NEAR(T.IF.WC_v_C[2], v[2] + w[0] * o[1], 1e-15) << t;
    }
    EXPECT_EQ(c.tire.Frc_W[2], 3000);
    EXPECT_EQ(c.tireTwin.Frc_W[2], 2500);
    EXPECT_NEAR(PowerDelta.Tire.Whl[2].LongSlip, 100 * 11, 1e-12);
    EXPECT_NEAR(PowerDelta.Tire.Twin[0].LongSlip, 200 * 11, 1e-12);
}

/* The power terms against the frames they are defined in: W turned against the carrier. */
TEST_F(CornerTire, PowerTermsOfOneTire)
{
    tSuspCorner& c = C(3);
    makeScripted(tire, 3, 0);
    PowerCalcOn = 1;
    rotZX(0.4, -0.2, c.frame.Tr2Fr0);
    rotZX(-0.1, 0.3, script.out.W_Tr2Fr0);
    const double* W = script.out.W_Tr2Fr0;
    const double n[3] = {W[2], W[5], W[8]};
    std::copy(n, n + 3, script.out.Nev_0);
    const double v0[3] = {8, 1, -0.5}, w0[3] = {0.2, -0.3, 0.7};
    std::copy(v0, v0 + 3, c.frame.v_0);
    std::copy(w0, w0 + 3, c.frame.omega_0);
    tire.IF.Rim_rotv = 25;
    const double F[3] = {300, -200, 4000}, M[3] = {15, -40, 25}, P[3] = {7.8, 0.4, 0.05};
    std::copy(F, F + 3, script.out.Frc_W);
    std::copy(M, M + 3, script.out.Trq_W);
    std::copy(P, P + 3, script.out.P_v0_W);
    script.out.vBelt = 7.9;
    CarCorner_TireStatic(0.001, &c, &tire);

    /* e_x = (cos -0.1, sin -0.1, 0); z_W = (sin -0.1 sin 0.3, -cos -0.1 sin 0.3, cos 0.3);
     * s = the carrier's y column (-sin 0.4 cos -0.2, cos 0.4 cos -0.2, sin -0.2) */
    const double ex[3] = {std::cos(-0.1), std::sin(-0.1), 0};
    const double zW[3] = {std::sin(-0.1) * std::sin(0.3), -std::cos(-0.1) * std::sin(0.3),
                          std::cos(0.3)};
    const double s[3] = {-std::sin(0.4) * std::cos(-0.2), std::cos(0.4) * std::cos(-0.2),
                         std::sin(-0.2)};
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const tPowerTire& p = PowerDelta.Tire.Whl[3];
    EXPECT_NEAR(p.LongSlip, 300 * (7.9 - 7.8), 1e-9);
    EXPECT_NEAR(p.LatSlip, 200 * 0.4, 1e-9);
    EXPECT_NEAR(p.VertDefl, -4000 * dot(zW, v0), 1e-9);
    EXPECT_NEAR(p.CambDefl, -15 * dot(ex, w0), 1e-9);
    EXPECT_NEAR(p.RollResist, 40 * 25, 1e-9);
    EXPECT_NEAR(p.ToeSlip, -25 * dot(zW, w0) - 25 * 25 * dot(zW, s), 1e-9);
    EXPECT_NEAR(p.Total, p.LongSlip + p.LatSlip + p.VertDefl + p.CambDefl + p.RollResist + p.ToeSlip,
                1e-9);
    EXPECT_EQ(PowerDelta.Tire.Twin[1].Total, 0);

    PowerCalcOn = 0;
    PowerDelta = tPowerDelta {};
    CarCorner_TireStatic(0.001, &c, &tire);
    EXPECT_EQ(PowerDelta.Tire.Whl[3].Total, 0);
}

TEST_F(CornerTire, DeleteTiresFreesTwinsOfTwinCornersOnly)
{
    car.TwinTiresOn[0] = 1;
    for (int i = 0; i < 4; i++) {
        makeDummy(car.TireObj[i], i, 0);
        ASSERT_EQ(Tire_GetInstance(i, 0), nullptr);   /* the dummy data set is not stored */
        Tire_SetInstance(i, 0, &car.TireObj[i]);
    }
    for (int i = 2; i < 4; i++) {
        makeDummy(car.TireObj[CAR_NWHEELS + i - 2], i, 1);
        Tire_SetInstance(i, 1, &car.TireObj[CAR_NWHEELS + i - 2]);
    }
    Tire_SetInstance(0, 1, &twin);   /* a front wheel has no twin: its slot stays */
    CarCorner_DeleteTires();
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(car.TireObj[i].instance, nullptr) << i;
        EXPECT_EQ(Tire_GetInstance(i, 0), nullptr) << i;
    }
    for (int i = 2; i < 4; i++) {
        EXPECT_EQ(car.TireObj[CAR_NWHEELS + i - 2].instance, nullptr) << i;
        EXPECT_EQ(Tire_GetInstance(i, 1), nullptr) << i;
    }
    EXPECT_EQ(Tire_GetInstance(0, 1), &twin);
    Tire_SetInstance(0, 1, nullptr);
}

} // namespace
