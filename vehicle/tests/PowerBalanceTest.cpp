/* The power balance: group sums, stored and lost parts. */
#include "vehicle/PowerBalance.h"
#include "core/SimCore.h"
#include "quantities/DDict.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class PowerBalance : public ::testing::Test {
protected:
    void SetUp() override
    {
        Vehicle_Init();
        Vehicle.nWheels = 4;
        Vehicle.PTPresent = 1;   /* it writes the drive line's part anew every cycle */
        car.TwinTiresOn[0] = car.TwinTiresOn[1] = 0;
        std::memset(&PowerDelta, 0, sizeof PowerDelta);
        std::memset(&PowerStore, 0, sizeof PowerStore);
        std::memset(&PowerLoss, 0, sizeof PowerLoss);
        PowerCalcOn = 1;
    }
    void TearDown() override
    {
        PowerCalcOn = 0;
        car.TwinTiresOn[0] = car.TwinTiresOn[1] = 0;
        Vehicle_Init();
    }
};

TEST_F(PowerBalance, SwitchedOffChangesNothing)
{
    PowerCalcOn = 0;
    Vehicle.Wheel[0]->rotv = -10.0;
    Vehicle.Wheel[0]->Trq_B2WC = 50.0;
    PowerDelta.PT.Engine = 3.0;
    const tPowerDelta before = PowerDelta;
    PowerBalance_Calc();
    EXPECT_EQ(std::memcmp(&before, &PowerDelta, sizeof before), 0);
    EXPECT_EQ(PowerLoss.Total, 0.0);
}

TEST_F(PowerBalance, BrakeSignedBearingAbsolute)
{
    /* FL brakes while turning backwards; FR has bearing friction against its rotation */
    Vehicle.Wheel[0]->rotv = -10.0;
    Vehicle.Wheel[0]->Trq_B2WC = 50.0;
    Vehicle.Wheel[1]->rotv = -10.0;
    Vehicle.Wheel[1]->Trq_WhlBearing = -2.0;
    PowerDelta.PT.DriveLine = 7.0;
    PowerBalance_Calc();
    EXPECT_DOUBLE_EQ(PowerDelta.Brake.Whl[0], -500.0);
    EXPECT_DOUBLE_EQ(PowerDelta.Brake.Total, -500.0);
    EXPECT_DOUBLE_EQ(PowerLoss.Brake, PowerDelta.Brake.Total);
    EXPECT_EQ(PowerStore.Brake, 0.0);
    EXPECT_DOUBLE_EQ(PowerDelta.PT.DriveLine, 27.0);
    /* a bearing moment along the rotation is still a loss */
    Vehicle.Wheel[1]->Trq_WhlBearing = 2.0;
    PowerDelta.PT.DriveLine = 0.0;
    PowerBalance_Calc();
    EXPECT_DOUBLE_EQ(PowerDelta.PT.DriveLine, 20.0);
}

/* The program's internal first run makes no powertrain: nothing writes the drive line's part,
 * so each cycle's balance holds that cycle's bearing losses, not the sum of all cycles. */
TEST_F(PowerBalance, WithoutAPowertrainEachCycleHoldsItsOwnBearingLoss)
{
    Vehicle.PTPresent = 0;
    PowerDelta.PT.DriveLine = 99.0;   /* left over from before */
    Vehicle.Wheel[0]->rotv = 10.0;
    Vehicle.Wheel[0]->Trq_WhlBearing = -2.0;
    Vehicle.Wheel[3]->rotv = -4.0;
    Vehicle.Wheel[3]->Trq_WhlBearing = 0.5;
    for (int k = 0; k < 3; k++) {
        PowerBalance_Calc();
        EXPECT_EQ(PowerDelta.PT.DriveLine, 22.0) << k;
        EXPECT_EQ(PowerDelta.PT.Total, 22.0) << k;
        EXPECT_EQ(PowerLoss.PT, 22.0) << k;
        EXPECT_EQ(PowerLoss.Total, 22.0) << k;
        EXPECT_EQ(PowerDelta.Total, 22.0) << k;
    }
    Vehicle.Wheel[0]->Trq_WhlBearing = 0.0;
    PowerBalance_Calc();
    EXPECT_EQ(PowerDelta.PT.DriveLine, 2.0);
    EXPECT_EQ(PowerLoss.Total, 2.0);
}

TEST_F(PowerBalance, TotalsAndSplit)
{
    tPowerDelta& D = PowerDelta;
    D.PT.Engine = 1000.0;
    D.PT.ISG = 1.0;
    D.PT.Motor[7] = 2.0;
    D.PT.GearBoxM[3] = 4.0;
    D.PT.Clutch = 8.0;
    D.PT.GearBox = 16.0;
    D.PT.PlanetGear = 32.0;
    D.PT.Battery_LV = 64.0;
    D.PT.Battery_HV = 128.0;
    D.PT.PowerSupply = 256.0;
    /* held in the drive-line value: not summed again */
    D.PT.FDiff = D.PT.RDiff = D.PT.CDiff = D.PT.HangOn = D.PT.Shafts = 1e6;
    D.PT.Inert = 0.5;
    D.PT.Inert_DL = 0.25;
    D.PT.Spring_DL = 0.125;
    for (int w = 0; w < 4; w++) {
        D.Susp.Whl[w] = {1.0, 10.0, 2.0, 4.0, 17.0};
        D.Tire.Whl[w].Total = 3.0;
    }
    D.Susp.Whl[5].Total = 1e6;   /* beyond the wheel count */
    D.Aero.Total = 11.0;
    D.Hitch.Total = 13.0;
    D.Grvt = -5.0;
    D.Inert_Chassis = 6.0;
    PowerBalance_Calc();

    const double pt = 1000 + 1 + 2 + 4 + 8 + 16 + 32 + 64 + 128 + 256;
    EXPECT_DOUBLE_EQ(D.PT.Total, pt);
    EXPECT_DOUBLE_EQ(D.Susp.Total, 68.0);
    EXPECT_DOUBLE_EQ(D.Tire.Total, 12.0);
    EXPECT_DOUBLE_EQ(PowerStore.PT, 128 + 64 + 0.5 + 0.25 + 0.125);
    EXPECT_DOUBLE_EQ(PowerStore.Susp, 28.0);
    EXPECT_DOUBLE_EQ(PowerLoss.Susp, 40.0);
    EXPECT_DOUBLE_EQ(PowerLoss.PT, pt - PowerStore.PT - 1000.0);
    EXPECT_DOUBLE_EQ(D.Total, pt + 12.0 + 68.0 + 0.0 + 11.0 + 6.0 + 13.0 - 5.0);
    EXPECT_DOUBLE_EQ(PowerStore.Total, 28.0 + PowerStore.PT - 5.0 + 6.0);
    EXPECT_EQ(PowerLoss.Grvt, 0.0);
    EXPECT_EQ(PowerLoss.Inert_Chassis, 0.0);
    EXPECT_DOUBLE_EQ(PowerLoss.Aero, 11.0);
    EXPECT_DOUBLE_EQ(PowerLoss.Hitch, 13.0);
    EXPECT_DOUBLE_EQ(PowerLoss.Total, PowerLoss.PT + 0.0 + 12.0 + 40.0 + 11.0 + 13.0);
}

TEST_F(PowerBalance, TwinTireCountsOnlyWithItsAxleFlag)
{
    Vehicle.nWheels = 6;
    PowerDelta.Tire.Twin[1].Total = 5.0;   /* RR */
    PowerDelta.Tire.Twin[2].Total = 7.0;   /* RL2 */
    PowerBalance_Calc();
    EXPECT_EQ(PowerDelta.Tire.Total, 0.0);
    car.TwinTiresOn[1] = 1;
    PowerBalance_Calc();
    EXPECT_EQ(PowerDelta.Tire.Total, 7.0);
    car.TwinTiresOn[0] = 1;
    PowerBalance_Calc();
    EXPECT_EQ(PowerDelta.Tire.Total, 12.0);
    Vehicle.nWheels = 4;                   /* RL2 is not a wheel of this vehicle */
    PowerBalance_Calc();
    EXPECT_EQ(PowerDelta.Tire.Total, 5.0);
}

/* In the simulation phase the balance is formed only while a reader takes one of its
 * quantities. One taken again after a pause equals the one formed every cycle, bit for bit:
 * the powertrain writes its drive-line value anew every cycle, so the bearing losses added to
 * it do not pile up while nobody reads. */
TEST_F(PowerBalance, FormedOnlyWhileAReaderTakesIt)
{
    ASSERT_EQ(DDict_Init(), 0);
    double other = 0.0;
    DDefDouble4(nullptr, "Car.Other", "", &other, DVA_None);
    DDefDouble4(nullptr, "PwrD.Total", "W", &PowerDelta.Total, DVA_None);
    DDefDouble4(nullptr, "PwrD.Tire.TotalFL", "W", &PowerDelta.Tire.Whl[0].Total, DVA_None);
    DDefDouble4(nullptr, "PwrL.Total", "W", &PowerLoss.Total, DVA_None);
    DDefDouble4(nullptr, "PwrS.Susp", "W", &PowerStore.Susp, DVA_None);
    DDefDouble4(nullptr, "Pwr_Other", "", &other, DVA_None);

    /* the terms of cycle k as the components write them */
    auto inputs = [](int k) {
        for (int w = 0; w < 4; w++) {
            tVehicleWheel* wh = Vehicle.Wheel[w];
            wh->rotv = 10.0 + 0.37 * k - 1.1 * w;
            wh->Trq_B2WC = -3.0 * k + w;
            wh->Trq_WhlBearing = 0.013 * (k + 1) * (w % 2 ? 1 : -1);
            PowerDelta.Tire.Whl[w].Total = 0.1 * k * w - 2.0;
            PowerDelta.Susp.Whl[w] = {0.3 * k, -0.7 * w, 0.01 * k * k, -1.5, 0.3 * k - 0.7 * w};
        }
        PowerDelta.PT.Engine = -1000.0 - k;
        PowerDelta.PT.DriveLine = 3.0 + 0.25 * k;
        PowerDelta.Aero.Total = -7.0 * k;
        PowerDelta.Grvt = 0.5 * k;
    };
    const double Poison = 1234.5;
    auto cycle = [&](int k) {
        inputs(k);
        PowerDelta.Total = PowerLoss.Total = PowerStore.Total = Poison;
        SimCore.CycleNo++;
        PowerBalance_Calc();
    };
    struct Out {
        tPowerDelta D;
        tPowerStore S;
        tPowerLoss  L;
    };
    constexpr int N = 12;
    Out ref[N];
    Car.SimPhase = SP_PrepModel;   /* every cycle: also takes the names */
    for (int k = 0; k < N; k++) {
        cycle(k);
        ref[k] = {PowerDelta, PowerStore, PowerLoss};
    }
    ASSERT_NE(ref[N - 1].L.Total, Poison);

    Car.SimPhase = SP_Sim;
    for (int k = 0; k < N; k++) {
        if (k == 7)
            ASSERT_NE(DDictFind("PwrS.Susp"), nullptr);   /* a reader comes */
        else if (k == 4)
            DDictFind("Car.Other");                       /* a reader of others only */
        cycle(k);
        if (k < 7) {
            EXPECT_EQ(PowerLoss.Total, Poison) << k;
            continue;
        }
        const Out now = {PowerDelta, PowerStore, PowerLoss};
        EXPECT_EQ(std::memcmp(&now.D, &ref[k].D, sizeof now.D), 0) << k;
        EXPECT_EQ(std::memcmp(&now.S, &ref[k].S, sizeof now.S), 0) << k;
        EXPECT_EQ(std::memcmp(&now.L, &ref[k].L, sizeof now.L), 0) << k;
    }
    DDict_Cleanup();
    Car.SimPhase = 0;
}

/* What makes the balance formed in the simulation phase, step by step. */
TEST_F(PowerBalance, WhenItIsFormed)
{
    ASSERT_EQ(DDict_Init(), 0);
    double v[3] = {};
    DDefDouble4(nullptr, "Car.Other", "", &v[0], DVA_None);
    DDefDouble4(nullptr, "PwrD.PT.DriveLine", "W", &v[1], DVA_None);
    Car.SimPhase = SP_PrepModel;
    EXPECT_EQ(PowerBalance_Forms(), 1);
    Car.SimPhase = SP_Sim;
    struct Step {
        const char* what;
        void (*act)();
        int forms;
    };
    static double late = 0.0;
    const Step steps[] = {
        {"no reader", [] {}, 0},
        {"off", [] { PowerCalcOn = 0; }, 0},
        {"on again", [] { PowerCalcOn = 1; }, 0},
        {"a reader of others", [] { DDictFind("Car.Other"); }, 0},
        {"the tire report of every cycle", [] { SimCore.LogVerbose = 3; }, 1},
        {"that report off", [] { SimCore.LogVerbose = 0; }, 0},
        {"a model check", [] { AppStartInfo.ModelCheck = 1; }, 1},
        {"the model check over", [] { AppStartInfo.ModelCheck = 0; }, 0},
        {"the rig's variations", [] { Vehicle.RigMode = 1; }, 1},
        {"the rig over", [] { Vehicle.RigMode = 0; }, 0},
        {"a reader of every value", [] { DDictReadAllBegin(); }, 1},
        {"that reader gone", [] { DDictReadAllEnd(); }, 0},
        /* unknown to the names taken: formed until they are taken again */
        {"a quantity declared in the run", [] { DDefDouble4(nullptr, "PwrD.Late", "W", &late, DVA_None); }, 1},
        {"names taken again", [] { Car.SimPhase = SP_PrepModel; PowerBalance_Forms(); Car.SimPhase = SP_Sim; }, 0},
        {"a reader placed before its owner declares it", [] { DDictGetOrPlaceholder("PwrL.Total"); }, 1},
        {"after a test run, names taken again", [] { Car.SimPhase = SP_PrepModel; PowerBalance_Forms(); Car.SimPhase = SP_Sim; }, 1},
    };
    /* one answer per cycle: a reader that comes within it counts from the next one */
    SimCore.CycleNo++;
    EXPECT_EQ(PowerBalance_Forms(), 0);
    DDictReadAllBegin();
    EXPECT_EQ(PowerBalance_Forms(), 0);
    DDictReadAllEnd();
    for (const Step& st : steps) {
        st.act();
        SimCore.CycleNo++;
        EXPECT_EQ(PowerBalance_Forms(), st.forms) << st.what;
    }
    DDict_Cleanup();
    Car.SimPhase = 0;
}

/* Within one cycle the kept answer serves only while every input it came from holds: each one
 * flipped and asked again, then set back. */
TEST_F(PowerBalance, KeptAnswerFollowsEachInputWithinACycle)
{
    ASSERT_EQ(DDict_Init(), 0);
    double v = 0.0;
    DDefDouble4(nullptr, "PwrD.PT.DriveLine", "W", &v, DVA_None);
    Car.SimPhase = SP_PrepModel;
    ASSERT_EQ(PowerBalance_Forms(), 1);   /* takes the names */
    Car.SimPhase = SP_Sim;
    SimCore.CycleNo++;
    ASSERT_EQ(PowerBalance_Forms(), 0);   /* no reader: the cycle's answer kept */

    static int dummy;
    struct Flip {
        const char* what;
        void (*on)();
        void (*off)();
        int forms;
    };
    const Flip flips[] = {
        {"switched off", [] { PowerCalcOn = 0; }, [] { PowerCalcOn = 1; }, 0},
        {"the tire report", [] { SimCore.LogVerbose = 3; }, [] { SimCore.LogVerbose = 0; }, 1},
        {"a model check", [] { AppStartInfo.ModelCheck = 1; }, [] { AppStartInfo.ModelCheck = 0; }, 1},
        {"a model check's record",
         [] { SimCore.ModelCheckInf = reinterpret_cast<tInfo*>(&dummy); },
         [] { SimCore.ModelCheckInf = nullptr; }, 1},
        {"the rig", [] { Vehicle.RigMode = 1; }, [] { Vehicle.RigMode = 0; }, 1},
        {"another phase", [] { Car.SimPhase = SP_PrepModelKO; }, [] { Car.SimPhase = SP_Sim; }, 1},
        {"another phase set", [] { Car_SetSimPhase(SP_End); }, [] { Car_SetSimPhase(SP_Sim); }, 1},
    };
    for (const Flip& f : flips) {
        f.on();
        EXPECT_EQ(PowerBalance_Forms(), f.forms) << f.what;
        f.off();
        EXPECT_EQ(PowerBalance_Forms(), 0) << f.what << " over";
    }

    /* a model check leaves the simulation phase and comes back within the cycle number without
     * asking in between: a reader that came meanwhile counts */
    Car_SetSimPhase(SP_PrepModelKO);
    ASSERT_NE(DDictFind("PwrD.PT.DriveLine"), nullptr);
    Car_SetSimPhase(SP_Sim);
    EXPECT_EQ(PowerBalance_Forms(), 1);

    /* the car step's answer: one for its writers, gone with a change of phase or at its end */
    SimCore.CycleNo++;
    PowerBalance_StepBegin();
    EXPECT_EQ(PowerBalance_Forms(), 1);
    Car_SetSimPhase(SP_End);
    PowerCalcOn = 0;
    EXPECT_EQ(PowerBalance_Forms(), 0);
    PowerCalcOn = 1;
    Car_SetSimPhase(SP_Sim);
    PowerBalance_StepBegin();
    PowerBalance_StepEnd();
    PowerCalcOn = 0;
    EXPECT_EQ(PowerBalance_Forms(), 0);
    PowerCalcOn = 1;

    DDict_Cleanup();
    Car.SimPhase = 0;
}

} // namespace
