/* The car's status and comments reports on a car filled in code. */
#include "vehicle/CarReport.h"

#include "brake_steer/Brake.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "powertrain/PowerTrain.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"
#include "vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

tTireIF Tires[CAR_NWHEELS], Twins[CAR_NWHEELS];

class CarReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&car, 0, sizeof car);
        std::memset(&Car, 0, sizeof Car);
        std::memset(Tires, 0, sizeof Tires);
        std::memset(Twins, 0, sizeof Twins);
        CarGeom = {};
        Vehicle.nWheels = 4;
        Vehicle_nAxle = 0;
        VehicleModelId = 0;
        tSuspCorner* corners[CAR_NWHEELS] = {&car.AxleF.Main, &car.AxleF.Opp, &car.AxleR.Main,
            &car.AxleR.Opp, &car.AxleR2.Main, &car.AxleR2.Opp, &car.AxleF2.Main, &car.AxleF2.Opp};
        for (int i = 0; i < CAR_NWHEELS; i++) {
            car.Corner[i] = corners[i];
            car.Tire[i] = &Tires[i];
            if (i >= 2 && i <= 5)
                car.TireTwin[i] = &Twins[i];
        }
    }
    void TearDown() override
    {
        std::memset(&car, 0, sizeof car);
        std::memset(&PowerTrain, 0, sizeof PowerTrain);
        CarGeom = {};
        Vehicle.nWheels = 0;
        Vehicle_nAxle = 0;
        VehicleModelId = 0;
        SimCore.TestRunInf = nullptr;
        InfoDestroy(inf);
        InfoDestroy(SimCore.VehicleInf);
        SimCore.VehicleInf = nullptr;
    }
    /* The log lines without their leading tabs and line ends. */
    static std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        std::string t = LogCatcher::text();
        for (size_t at; (at = t.find('\n')) != std::string::npos; t.erase(0, at + 1)) {
            std::string l = t.substr(0, at);
            l.erase(0, l.find_first_not_of('\t') == std::string::npos ? l.size()
                                                                       : l.find_first_not_of('\t'));
            out.push_back(l);
        }
        return out;
    }
    static bool hasLine(const std::vector<std::string>& ls, const std::string& l)
    {
        return std::find(ls.begin(), ls.end(), l) != ls.end();
    }
    static bool hasPrefix(const std::vector<std::string>& ls, const std::string& p)
    {
        return std::any_of(ls.begin(), ls.end(), [&](const std::string& l) {
            return l.compare(0, p.size(), p) == 0;
        });
    }
    tInfo* inf = nullptr;
};

TEST_F(CarReportTest, StatusOfATwoAxleCar)
{
    Tires[0].Slp = 0.05;
    Tires[2].Slp = -0.025;
    Twins[2].Slp = 0.01;
    Tires[1].Alpha = 0.01;
    car.AxleF.Main.AxleFrc = 4000;
    car.AxleR.Opp.AxleFrc = 3500.5;
    car.AxleF.Opp.tire.Frc_W[2] = 4100;
    Brake.Trq_tot[3] = -250;
    PowerTrain.EngineIF.rotv = 100;
    PowerTrain.GearBoxIF.GearNo = 3;
    PowerTrain.GearBoxIF.i = 1.25;
    car.Fr1.r_zyx[2] = 0.1;
    SimCore.Time = 1.5;
    SimCore.CycleNo = 1500;

    {
        LogCatcher log;
        CarCorner_PrintTireStatus(nullptr);
        const auto ls = lines();
        ASSERT_FALSE(ls.empty());
        EXPECT_EQ(ls[0], "*** t = 1.5 s, n = 1500");
        const char* expected[] = {
            "Slip                  5.0000 %        0.0000 %       -2.5000 %        0.0000 %  ",
            "SlipTwin              1.0000 %        0.0000 %  ",
            "SideSlipAng           0.0000 deg        0.5730 deg        0.0000 deg        0.0000 deg  ",
            "SideSlipAngTwin       0.0000 deg        0.0000 deg  ",
            "         FrW.z:       0.0000 N     4100.0000 N        0.0000 N        0.0000 N  ",
            "AxleFrc     Fz:    4000.0000 N        0.0000 N        0.0000 N     3500.5000 N  ",
            "Brake  Trq_tot:       0.0000 Nm        0.0000 Nm        0.0000 Nm     -250.0000 Nm  ",
            "         rz:       5.7296 deg       0.0000 deg/s        0.0000 deg/s^2",
            "PT Engine  :       0.0000 deg     954.9297 rpm         0.0000 Nm",
            "PT Gear    :        3      1.25000000",
            "SuspRR   q0:       0.0000 m         0.0000 m/s          0.0000 m/s^2",
            "         q1:       0.0000 m         0.0000 m/s          0.0000 m/s^2",
            "DM   Ctrls : Key=0 SST=0 Selector= 0",
            "DM    GBCG : 0.000 0.000 0.000  0",
        };
        for (const char* e : expected)
            EXPECT_TRUE(hasLine(ls, e)) << e << "\n" << LogCatcher::text();
        /* rigid frame, nothing mounted: no flexible-frame and no mounted-body lines */
        for (const char* p : {"A/B Trq_B2A", "Fr1B     rx", "Cab ", "FrCab", "SuspRL2"})
            EXPECT_FALSE(hasPrefix(ls, p)) << p;
        EXPECT_EQ(ls.back(), "");
    }
    {   /* with a title; flexible frame and mounted bodies add their lines */
        VehicleModelId = 1;
        car.FlexJoint.Trq_B2A[1] = 12;
        car.Mount[MOUNT_CAB].Active = 1;
        car.Mount[MOUNT_CAB].JointKind = MountJoint_GenFrc;
        car.Mount[MOUNT_CAB].GenFrcEl[2].El.Frc = 4903;
        car.Mount[MOUNT_ENG].Active = 1;
        car.Mount[MOUNT_ENG].JointKind = MountJoint_3xFrc;
        car.Mount[MOUNT_ENG].FrcOnBody[1].Frc[2] = 300;
        car.Mount[MOUNT_ENG].t[2] = 0.01;
        LogCatcher log;
        CarCorner_PrintTireStatus("Vehicle after starting conditions calculation");
        const auto ls = lines();
        EXPECT_EQ(ls[0], "*** Vehicle after starting conditions calculation");
        const char* expected[] = {
            "A/B Trq_B2A:       0.0000 Nm       12.0000 Nm FrB",
            "Cab Joint Frc: x=      0.0000 y=      0.0000 z=   4903.0000 N  Trq: x=      0.0000 "
            "y=      0.0000 Nm",
            "Eng FreeFrc: ",
            "Frc_0 x=      0.0000 y=      0.0000 z=      0.0000 N  Frc_1 x=      0.0000 y=      "
            "0.0000 z=    300.0000 N  Frc_2 x=      0.0000 y=      0.0000 z=      0.0000 N  ",
            "Fr1B     rx:       0.0000 deg       0.0000 deg/s        0.0000 deg/s^2",
            "FrEng      tx:       0.0000 m         0.0000 m/s          0.0000 m/s^2",
            "          tz:       0.0100 m         0.0000 m/s          0.0000 m/s^2",
        };
        for (const char* e : expected)
            EXPECT_TRUE(hasLine(ls, e)) << e << "\n" << LogCatcher::text();
        EXPECT_FALSE(hasPrefix(ls, "FrPlf"));
    }
}

TEST_F(CarReportTest, CommentsOfATwoAxleCar)
{
    inf = InfoCreate();
    InfoSetString(inf, "Vehicle", "Examples/DemoCar");
    InfoSetString(inf, "Tire.0", "Tires/Demo_205_55R16");
    SimCore.TestRunInf = inf;
    /* a tire the test run does not name is the vehicle data set's, as the car reads it */
    tInfo* vhcl = InfoCreate();
    InfoSetString(vhcl, "Tire.0", "Tires/NotThisOne");
    InfoSetString(vhcl, "Tire.1", "Tires/Demo_205_55R16_R");
    SimCore.VehicleInf = vhcl;
    CarGeom = {2.7, 1.2, 1.5, {1.5, 1.48, 0, 0}};
    car.GenBdy1.mass = 1500;
    car.GenBdy1.weight = -1500 * 9.806;
    car.GenBdy1.I[1][1] = 2500;

    LogCatcher log;
    EXPECT_EQ(Car_PrintComments("first run"), 0);
    const auto ls = lines();
    ASSERT_FALSE(ls.empty());
    EXPECT_EQ(ls[0], "--- Comments --------------------------------------------------- Start ---");
    const char* expected[] = {
        "Vehicle          :  Examples/DemoCar",
        "Tire front left  :  Tires/Demo_205_55R16",
        "Tire front right :  Tires/Demo_205_55R16_R",
        "Tire rear  right :  - unknown -",
        "Comment: first run",
        "RefPo.Inp.System:               0 m               0 m               0 m  FrD",
        "B.TrimLoad:                     0 m               0 m               0 m  Fr1B",
        "CRR+Wheel:                      0 m               0 m               0 m  Fr0",
        "Load:             not defined",
        "TrimLoad:         not defined",
        "WheelBase:               2.7 m",
        "TrackWidth:    F:        1.5 m",
        "               R:       1.48 m",
        "Length:        F:        1.2 m   F/(F+R): 0.444444",
        "AxleFz   :    FW:    4085.83 N     RW:    3268.67 N      (total 7354.5 N)",
        "              FA:    8171.67 N     RA:    6537.33 N      (total 14709 N)",
        "AxleMass :     F:    833.333 kg     R:    666.667 kg     (total 1500 kg)",
        "Red.Masses :   F:    771.605 kg     R:    617.284 kg     C:    111.111 kg    (total 1500 kg)",
        "--- Masses (kg) and Inertias (kgm^2/s): Fr0",
        " CRR+Wheel          :         0 kg           0 m             0 m             0 m",
        "--- PowerTrain:",
    };
    for (const char* e : expected)
        EXPECT_TRUE(hasLine(ls, e)) << e << "\n" << LogCatcher::text();
    for (const char* p : {"Tire front2", "Tire rear2", "              F2:", "              R2:",
                          " CRL2+Wheel", "JointFr1FrCab", "   Cab.Bdy"})
        EXPECT_FALSE(hasPrefix(ls, p)) << p;
}

TEST_F(CarReportTest, CommentsEdgeCases)
{
    car.GenBdy1.mass = 1500;
    car.GenBdy1.I[1][1] = 2500;
    {   /* F = 0: no front and no coupling reduced mass */
        CarGeom = {1.5, 0, 1.5, {}};
        LogCatcher log;
        Car_PrintComments(nullptr);
        const auto ls = lines();
        EXPECT_TRUE(hasLine(ls, "Red.Masses :   F:          0 kg     R:    1111.11 kg     C:          "
                                "0 kg    (total 1111.11 kg)")) << LogCatcher::text();
        EXPECT_FALSE(hasPrefix(ls, "Comment:"));
        EXPECT_TRUE(hasLine(ls, "Tire front left  :  - unknown -"));
    }
    {   /* F + R = 0 prints F/(F+R) as F */
        CarGeom = {0, -0.5, 0.5, {}};
        LogCatcher log;
        Car_PrintComments(nullptr);
        EXPECT_TRUE(hasLine(lines(), "Length:        F:       -0.5 m   F/(F+R): -0.5"));
    }
    {   /* loads on the cab, a four-axle car */
        CarGeom = {3, 1, 2, {1.5, 1.6, 1.7, 1.8}};
        Vehicle_nAxle = 2;
        Vehicle.nWheels = 8;
        car.Mount[MOUNT_CAB].Active = 1;
        car.MountLoads[MOUNT_CAB].VhclLoads.mass = 80;
        car.MountLoads[MOUNT_CAB].VhclLoads.pos[0] = 2.5;
        car.MountLoads[MOUNT_CAB].VhclLoad[1].mass = 80;
        car.MountLoads[MOUNT_CAB].VhclLoad[1].pos[0] = 2.5;
        LogCatcher log;
        Car_PrintComments(nullptr);
        const auto ls = lines();
        const char* expected[] = {
            "Tire front2  left  :  - unknown -",
            "Tire rear2  right :  - unknown -",
            "A.Load:                      0 m             0 m             0 m  Fr1",
            "Cab.Load:                    2.5 m             0 m             0 m  Fr1",
            "  Cab.Load1:                 2.5 m             0 m             0 m  Fr1",
            "TrimLoad:         not defined",
            "              F2:        1.8 m",
            "              R2:        1.7 m",
            "   Cab.Bdy          :         0 kg           0 m             0 m             0 m",
            "    Cab.Load1       :        80 kg         2.5 m             0 m             0 m",
        };
        for (const char* e : expected)
            EXPECT_TRUE(hasLine(ls, e)) << e << "\n" << LogCatcher::text();
        EXPECT_FALSE(hasPrefix(ls, "  Cab.Load0"));
        EXPECT_FALSE(hasPrefix(ls, "Load:             not defined"));
        /* carriers by axle: front, second front, rear, second rear */
        std::vector<std::string> carriers;
        for (const auto& l : ls)
            if (l.size() > 7 && l[0] == ' ' && l[1] == 'C' && l.find("+Wheel") != std::string::npos)
                carriers.push_back(l.substr(1, l.find("+Wheel") - 1));
        EXPECT_EQ(carriers, (std::vector<std::string>{"CFL", "CFR", "CFL2", "CFR2", "CRL", "CRR",
                                                     "CRL2", "CRR2"}));
    }
}

} // namespace
