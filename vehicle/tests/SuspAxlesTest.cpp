/* Wheel carrier, wheel and axle set-up of the car. */
#include "vehicle/tests/suspTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include "base/Log.h"

#include <cstdio>
#include <string>

namespace {

// Builds vehicle data sets key by key, runs them through the reading of wheel carriers, wheels,
// tires and axles, and compares the corners of the global car and the caught log with values
// worked out by hand. The fixture's helpers write into inf; WheelCarrier_Read or CarSusp_ReadAxles
// then carries the keys into the corners that C(i) returns. CarSusp_NewExtFrcs comes after the
// axles, and its result is released before the next reading. Settings in Vehicle and car, such as
// the wheel count, twin tires and tire files, have to be in place before a read.
class SuspAxles : public SuspCar {
protected:
    // Masses go through std::to_string, which prints six decimals (40 becomes 40.000000), while
    // position and inertia are passed on as text, so a test can choose their spacing and
    // precision.
    void body(const char* prefix, const char* n, double mass, const char* pos, const char* I)
    {
        // One buffer serves the three keys in turn; a long key such as WheelCarrier.fl2.mass has
        // 21 characters, and snprintf would silently cut one at 63.
        char k[64];
        std::snprintf(k, sizeof k, "%s.%s.mass", prefix, n);
        set(k, std::to_string(mass).c_str());
        std::snprintf(k, sizeof k, "%s.%s.pos", prefix, n);
        set(k, pos);
        std::snprintf(k, sizeof k, "%s.%s.I", prefix, n);
        set(k, I);
    }
    /* Carriers and wheels of n corners: x 3.0 front, 0.5 rear, -0.8 second rear, 1.8 second
     * front; y +-0.8; the wheels 0.1 outboard unless moved. */
    void corners(int n)
    {
        static const char* const sn[8] = {"fl", "fr", "rl", "rr", "rl2", "rr2", "fl2", "fr2"};
        static const double x[4] = {3.0, 0.5, -0.8, 1.8};
        // Corners come in pairs per axle: i / 2 picks x and an odd i means right. Corner 5 is rr2
        // at x[2] = -0.8, y = -0.8. The tables hold four axles, so n may be 8 at most.
        for (int i = 0; i < n; i++) {
            const double y = i & 1 ? -0.8 : 0.8;
            char pos[64];
            std::snprintf(pos, sizeof pos, "%g %g 0.3", x[i / 2], y);
            body("WheelCarrier", sn[i], 40, pos, "1 1 1");
            body("Wheel", sn[i], 20, pos, "0.5 1.2 0.5");
        }
    }
    void kinematics(const char* S)
    {
        set((std::string(S) + ".Kin.Kind").c_str(), "Linear");
        set((std::string(S) + ".Com.N").c_str(), "0");
        set((std::string(S) + ".Spring").c_str(), "30000");
        set((std::string(S) + ".Stabi").c_str(), "0");
        set((std::string(S) + ".Damp_Push").c_str(), "2500");
        set((std::string(S) + ".Damp_Pull").c_str(), "4000");
    }
};

TEST_F(SuspAxles, TwinWheels)
{
    // Goes first because the two position keys set below replace what it writes.
    corners(4);
    car.TwinTiresOn[0] = 1;
    set("Wheel.rl.pos", "0.502 0.95 0.3");     /* 0.002 off in x, 0.15 outboard */
    set("Wheel.rr.pos", "0.5 -0.95 0.3");
    // One tire file serves a twin corner, rear left, and a single one, front right, to show that
    // the outward shift counts for the single wheel only. It has to live until TireInf has been
    // checked.
    tInfo* tireFile = InfoCreate();
    InfoSetString(tireFile, "Wheel.ShiftOutwards", "0.05");
    car.TireObj[2].tireFile = tireFile;
    car.TireObj[1].tireFile = tireFile;
    LogCatcher log;
    for (int i = 0; i < 4; i++) {
        // Twin tires sit behind the CAR_NWHEELS main ones in TireObj: corner 2 takes CAR_NWHEELS +
        // 0, corner 3 takes CAR_NWHEELS + 1. Front corners have none.
        tTire* T2 = i >= 2 ? &car.TireObj[CAR_NWHEELS + i - 2] : nullptr;
        WheelCarrier_Read(inf, &C(i), &car.TireObj[i], T2, i >= 2, car.RefPointInputSystem);
    }
    const std::string& t = log.text();
    const std::string w = "Suspension rear left: Wheel and carrier must have the same x- and z-position";
    EXPECT_NE(t.find(w), std::string::npos) << t;
    // A second search from one past the first hit proves that the message came once. Rear right
    // has the x and z of its carrier and must stay silent.
    EXPECT_EQ(t.find(w, t.find(w) + 1), std::string::npos);
    EXPECT_EQ(t.find("rear right: Wheel"), std::string::npos);

    const tSuspCorner& rl = C(2);
    // The carrier's x wins over the wheel's 0.502, for the twin too. In y the wheel is 0.95 - 0.8
    // = 0.15 outboard of the carrier and the twin lies as far inboard: 0.8 - 0.15 = 0.65.
    EXPECT_EQ(rl.wheel.pos[0], 0.5);
    EXPECT_EQ(rl.wheelTwin.pos[0], 0.5);
    EXPECT_NEAR(rl.wheelTwin.pos[1], 0.65, 1e-12);
    EXPECT_NEAR(car.TireObj[2].IF.TwinOffset_C[1], 0.15, 1e-12);
    EXPECT_NEAR(car.TireObj[CAR_NWHEELS].IF.TwinOffset_C[1], -0.15, 1e-12);
    EXPECT_NEAR(car.TireObj[3].IF.TwinOffset_C[1], -0.15, 1e-12);   /* right: outboard is -y */
    EXPECT_NEAR(car.TireObj[CAR_NWHEELS + 1].IF.TwinOffset_C[1], 0.15, 1e-12);
    EXPECT_NEAR(rl.twinOffset[1], 0.15, 1e-12);
    EXPECT_EQ(rl.shiftOut, 0.0);                   /* whatever the tire file says */
    EXPECT_EQ(C(1).shiftOut, -0.05);                /* a single wheel on the right */
    // The carrier takes in both wheels: 40 + 2 * 20 = 80. The wheel body keeps the spin inertia
    // about y, 1.2, but not the 0.5 about x.
    EXPECT_EQ(rl.carrier.mass, 80.0);
    EXPECT_EQ(rl.wheel.I[1][1], 1.2);
    EXPECT_EQ(rl.wheel.I[0][0], 0.0);
    EXPECT_EQ(rl.kinWheel.pos[1], 0.95);            /* the models see the bodies as given */
    EXPECT_EQ(rl.knc.Cfg, &rl.kinIF);
    EXPECT_EQ(rl.kinIF.TireInf, tireFile);
    EXPECT_NEAR(CarCorner_WheelSpinInertia(2), 2.4, 1e-12);
    InfoDestroy(tireFile);
}

// A tire file's wheel keys take the place of the vehicle's 20 and 1.2 on rear left. Trim loads are
// listed by number and go to the corner named in mounted; rear right, with neither load nor tire
// file, is the control.
TEST_F(SuspAxles, TireFileMassesAndTrimLoads)
{
    corners(4);
    tInfo* tireFile = InfoCreate();
    InfoSetString(tireFile, "Wheel.mass", "25");
    InfoSetString(tireFile, "Wheel.I", "0.6 1.5 0.6");
    car.TireObj[2].tireFile = tireFile;
    set("TrimLoad.0.mass", "10");
    set("TrimLoad.0.pos", "2 2 2");
    set("TrimLoad.0.mounted", "Fr2RL");
    set("TrimLoad.1.mass", "0");
    set("TrimLoad.2.mass", "99");
    set("TrimLoad.2.mounted", "Fr2RL");
    WheelCarrier_Read(inf, &C(2), &car.TireObj[2], nullptr, 0, car.RefPointInputSystem);
    WheelCarrier_Read(inf, &C(3), &car.TireObj[3], nullptr, 0, car.RefPointInputSystem);
    // Load 1 has mass 0 and adds nothing, but its key keeps the list going to load 2: 10 + 99 =
    // 109. The carrier then holds 40 + 25 + 109 = 174.
    EXPECT_EQ(C(2).trimLoad.mass, 10.0 + 99.0);
    EXPECT_EQ(C(2).carrier.mass, 40.0 + 25.0 + 109.0);
    EXPECT_EQ(C(2).wheel.I[1][1], 1.5);
    EXPECT_EQ(C(2).carrierPos[0], 0.5);             /* loads sit at the carrier */
    EXPECT_EQ(C(3).trimLoad.mass, 0.0);

    /* without a mass key of load 1 the list stops there */
    InfoDestroy(inf);
    // The old set still holds TrimLoad.1.mass, so a fresh one is needed and the corners are
    // written again. The tire file stays attached to its tire and is therefore destroyed only
    // after this second read.
    inf = InfoCreate();
    corners(4);
    set("TrimLoad.0.mass", "10");
    set("TrimLoad.0.mounted", "Fr2RL");
    set("TrimLoad.2.mass", "99");
    set("TrimLoad.2.mounted", "Fr2RL");
    WheelCarrier_Read(inf, &C(2), &car.TireObj[2], nullptr, 0, car.RefPointInputSystem);
    EXPECT_EQ(C(2).trimLoad.mass, 10.0);
    InfoDestroy(tireFile);
}

TEST_F(SuspAxles, ReadAxlesOfAFourAxleCar)
{
    Vehicle.nWheels = 8;
    Vehicle_nAxle = 2;
    corners(8);
    set("WheelCarrier.fl2.pos", "0.2 0.8 0.3");     /* second front behind the rear axle */
    set("WheelCarrier.fr2.pos", "0.2 -0.8 0.3");
    set("Wheel.fl2.pos", "0.2 0.8 0.3");
    set("Wheel.fr2.pos", "0.2 -0.8 0.3");
    for (const char* S : {"SuspF", "SuspR", "SuspR2", "SuspF2"})
        kinematics(S);
    LogCatcher log;
    ASSERT_EQ(CarSusp_ReadAxles(inf), 0) << log.text();
    const std::string& t = log.text();
    const std::string m = "The x-position of the second front axle must be behind the first front axle";
    EXPECT_NE(t.find(m), std::string::npos) << t;
    EXPECT_EQ(t.find(m, t.find(m) + 1), std::string::npos);
    EXPECT_EQ(t.find("second rear axle"), std::string::npos);
    EXPECT_EQ(car.SteerRatioF2, 0.8);
    // Reading the axles also enters the corner frames under names, here the second front right
    // one. That registry outlives the read, so it is emptied before the next one.
    EXPECT_EQ(BodyFrame_Find("Vehicle_Fr2FR2", 0, 0), &C(7).frame);
    EXPECT_EQ(C(0).spring.l0Free, 1);

    ASSERT_EQ(CarSusp_NewExtFrcs(inf), 0);
    EXPECT_EQ(car.ExtFrcs, nullptr);
    // Without SuspExtFrcs.Kind there is no model: creation still succeeds with 0, the pointer
    // stays null and the per-cycle input call reports 1.
    EXPECT_EQ(SuspExtFrcs_In(), 1);
    // Half the distance between the two rear axles: (0.5 + 0.8) / 2 = 0.65.
    EXPECT_NEAR(car.AxleR2.Bogie.lever1, 0.65, 1e-12);
    EXPECT_EQ(C(0).bufPush.offset, -1e99);

    /* a missing spring stops the reading with -2 */
    CarSusp_DeleteExtFrcs();
    BodyFrame_DeleteAll();   /* as at the start of every run */
    // The other keys stay as they were for the successful read, so this one alone decides the
    // result.
    InfoRemoveKey(inf, "SuspR.Spring");
    EXPECT_EQ(CarSusp_ReadAxles(inf), -2);
}

} // namespace

namespace {

/* The suspension part of the default vehicle data set, and the demo car that carries it. */
TEST_F(SuspAxles, DefaultDataSetAndDemoCarReadTheirAxles)
{
    static const char* const sn[4] = {"fl", "fr", "rl", "rr"};
    static const char* const pos[4] = {"  1.9  1.0  0.298", "  1.9 -1.0  0.298",
                                       "  0.1  1.0  0.298", "  0.1 -1.0  0.298"};
    for (int i = 0; i < 4; i++) {
        body("WheelCarrier", sn[i], 20, pos[i], "  0.3  0.3  0.3");
        body("Wheel", sn[i], 20, pos[i], "  0.4  1.0  0.4");
    }
    // Rows are parted by a bar, columns by a tab: 0 at 0 and 24000 at 1, one straight line shared
    // by springs, buffers and dampers.
    const std::string two = "0.0\t0.0|1.0\t24000.0";
    for (const std::string S : {"SuspF.", "SuspR."}) {
        // k returns a temporary, so its c_str() is good only to the end of the call it is passed
        // to and must not be kept.
        auto k = [&](const char* s) { return S + s; };
        set(k("Kin.N").c_str(), "1");
        set(k("Kin.0.Kind").c_str(), "Linear2D");
        set(k("Kin.0.L.InputSide").c_str(), "left");
        set(S == "SuspF." ? "SuspF.Kin.0.L.tx" : "SuspR.Kin.0.L.dtx", "0     0     0");
        set(k("Kin.0.L.ty").c_str(), "0     0     0");
        set(k("Kin.0.L.tz").c_str(), "0     1     0");
        set(k("Kin.0.L.rx").c_str(), "0.01  0     0");
        set(k("Kin.0.L.ry").c_str(), "0     0     0");
        set(k("Kin.0.L.rz").c_str(), S == "SuspF." ? "0.003 0.035 5" : "0.003 0.035 0");
        for (const char* l : {"Kin.0.L.lSpring", "Kin.0.L.lDamp", "Kin.0.L.lBuf", "Kin.0.L.lStabi"})
            set(k(l).c_str(), "0.15 -1.0 0.0");
        set(k("Com.N").c_str(), "0");
        set(k("Com.0.Kind").c_str(), "");
        set(k("Spring.Amplify").c_str(), "1");
        set(k("Spring.l0").c_str(), "0.1");
        table(k("Spring").c_str(), two);
        for (const char* e : {"Buf_Pull", "Buf_Push", "Damp_Pull", "Damp_Push"}) {
            set(k((std::string(e) + ".Amplify").c_str()).c_str(), "1");
            table(k(e).c_str(), two);
        }
        set(k("Buf_Pull.tz0").c_str(), "-0.02");
        set(k("Buf_Push.tz0").c_str(), "0.02");
        set(k("Stabi.Amplify").c_str(), "1");
        set(k("Stabi").c_str(), "10000");
    }
    LogCatcher log;
    ASSERT_EQ(CarSusp_ReadAxles(inf), 0) << log.text();
    ASSERT_EQ(CarSusp_NewExtFrcs(inf), 0) << log.text();
    // The offset is the buffer's length at tz0, with length 0.15 - tz: push at 0.02 gives 0.13,
    // pull at -0.02 gives 0.17.
    EXPECT_NEAR(C(0).bufPush.offset, 0.15 - 0.02, 1e-4);
    EXPECT_NEAR(C(3).bufPull.offset, 0.15 + 0.02, 1e-4);
    EXPECT_EQ(C(0).coordFlags, SUSP_COORD_Q0 | SUSP_COORD_Q2);
    // External forces and body frames live outside inf, so they have to go before the second car
    // is read.
    CarSusp_DeleteExtFrcs();
    BodyFrame_DeleteAll();

    // Replaced, not added to: keys left from the set above could hide one that the demo car lacks.
    InfoDestroy(inf);
    inf = InfoCreate();
    ASSERT_EQ(InfoRead(nullptr, inf, KS_TEST_DATA_DIR "/../../../examples/demo/Data/Vehicle/DemoCar"),
              0);
    ASSERT_EQ(CarSusp_ReadAxles(inf), 0) << log.text();
    ASSERT_EQ(CarSusp_NewExtFrcs(inf), 0) << log.text();
    // The catcher has been running since before the first read, so this covers both cars.
    EXPECT_EQ(log.text().find("Suspension"), std::string::npos) << log.text();
    /* the demo car has its own springs and buffers on the default data set's linear kinematics
     * (buffer length 0.15 m - tz): buffers 65 mm above and 100 mm below the design position,
     * springs with a free length */
    EXPECT_NEAR(C(0).bufPush.offset, 0.15 - 0.065, 1e-4);
    EXPECT_NEAR(C(3).bufPull.offset, 0.15 + 0.10, 1e-4);
    EXPECT_EQ(C(0).spring.l0Free, 0);
    EXPECT_EQ(C(0).coordFlags, SUSP_COORD_Q0 | SUSP_COORD_Q2);
    EXPECT_EQ(C(2).coordFlags, SUSP_COORD_Q0 | SUSP_COORD_Q1);
}

/* The demo tires leave the wheels' mass and spin inertia to the demo car: a tire file's wheel
 * keys replace the vehicle's, and a wheel without spin inertia is thrown off its spin within a
 * few cycles. */
TEST_F(SuspAxles, DemoTiresKeepTheDemoCarsWheels)
{
    const std::string data = KS_TEST_DATA_DIR "/../../../examples/demo/Data/";
    ASSERT_EQ(InfoRead(nullptr, inf, (data + "Vehicle/DemoCar").c_str()), 0);
    // The empty name is the run without a tire file, the reference for the two demo tires.
    for (const char* tire : {"", "DemoTire", "DemoTire_ZOR"}) {
        SCOPED_TRACE(tire);
        tInfo* tireFile = nullptr;
        if (*tire) {
            tireFile = InfoCreate();
            ASSERT_EQ(InfoRead(nullptr, tireFile, (data + "Tire/" + tire).c_str()), 0);
        }
        for (int i = 0; i < 4; i++) {
            car.TireObj[i].tireFile = tireFile;
            WheelCarrier_Read(inf, &C(i), &car.TireObj[i], nullptr, 0, car.RefPointInputSystem);
            /* DemoCar's Wheel.*.mass and the spin inertia of its Wheel.*.I */
            EXPECT_EQ(C(i).wheel.mass, 18.5) << i;
            EXPECT_EQ(C(i).wheel.I[1][1], 0.85) << i;
            // Detached before the tire file is destroyed below, so the car keeps no pointer to
            // freed data.
            car.TireObj[i].tireFile = nullptr;
        }
        InfoDestroy(tireFile);
    }
}

} // namespace
