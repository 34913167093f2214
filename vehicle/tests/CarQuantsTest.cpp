/* The car's quantities: which groups exist for which vehicle and AddQuants list, shared
 * variables, and the friction entry that the tire reads through. */
#include "vehicle/CarQuants.h"

#include "params/FileIdent.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/tests/carTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CarQuants : public cartest::HelperCar {
protected:
    void SetUp() override
    {
        DDict_Init();
        build(false);
        simParam = InfoCreate();
        SimParameters = simParam;
        PowerCalcOn = 0;
    }
    void TearDown() override
    {
        DVA_ReleaseAll();
        SimParameters = nullptr;
        InfoDestroy(simParam);
        PowerCalcOn = 0;
        cartest::HelperCar::TearDown();
        DDict_Cleanup();
    }
    /* A fresh dictionary declared for the car as it is now. */
    void declare(const char* addQuants)
    {
        DDict_Cleanup();
        DDict_Init();
        if (addQuants)
            InfoSetString(simParam, "DataDict.AddQuants", addQuants);
        ASSERT_EQ(Car_DeclQuants(), 0);
    }
    static bool has(const char* name) { return DDictFind(name) != nullptr; }
    /* A quantity's variable, to compare two names. */
    static void* addr(const char* name)
    {
        const tDDictEntry* e = DDictFind(name);
        return e ? e->Addr : nullptr;
    }
    tInfo* simParam = nullptr;
};

TEST_F(CarQuants, GroupsFollowAddQuantsAndVehicle)
{
    using Names = std::vector<const char*>;
    const Names always = {"Car.vx", "Car.CFL.Trq_T2W", "Car.CRR.Tire.FrcC.z", "Car.Road.sRoad",
                          "Car.Aero.Frc_1.x", "Car.Jack.FzRR", "Car.Load.3.tz", "Car.WRR.Radius",
                          "Car.CFL.C.a_0.y", "Car.CRL.rz", "Car.ConA.Pitch_X", "Car.KinPitchCenter_R.z_1",
                          "Car.Road.Lane.OnRight.tMidLane", "Car.muRoadRR"};
    const Names optional = {"car.Fr1.t_0.x", "car.ConBdy1.a_1.z", "car.GenBdy1.t_1.x", "car.CFL.CP_0.x",
                            "car.CRR.onRoad", "car.TFL.IF.rBelt_eff", "PwrD.Total", "PwrL.Inert_Chassis",
                            "PwrD.Susp.TotalRR", "PwrD.Tire.ToeSlipFL"};
    const Names flex = {"Car.Fr1B.rx", "Car.Fr1B.Trq_B2A.y_ext", "Car.VirtualB.Trq_0.z", "Car.ConB.Roll_X"};
    const Names never = {"Car.muRoadRL2", "Car.CFL2.Trq_T2W", "Car.muRoadTwinRL", "Car.CRL2.Bogie.q",
                         "Car.Road.Path.CurveXY", "Car.Road.Route.CurveZ"};
    auto expect = [](const Names& names, bool exists) {
        for (const char* n : names)
            EXPECT_EQ(has(n), exists) << n;
    };

    declare(nullptr);
    expect(always, true);
    expect(optional, false);
    expect(flex, false);
    expect(never, false);

    PowerCalcOn = 1;
    declare("*");
    expect(always, true);
    expect(optional, true);
    expect(flex, false);
    expect(never, false);

    /* Only the keywords listed; the flexible frame and the curvature switches add theirs. */
    PowerCalcOn = 0;
    VehicleModelId = 1;
    car.Road.WithCurveXY = 1;
    declare("Tire Fr1");
    expect({"car.Fr1.alpha_1.z", "car.CRR.Tire.Trq_W.x", "car.TRR.IF.Slp", "Car.Road.Path.CurveXY",
            "Car.Road.Route.CurveXY"},
           true);
    expect(flex, true);
    expect({"car.ConBdy1.t_0.x", "car.CFL.CP_0.x", "PwrD.Total", "Car.Road.Path.CurveZ"}, false);
    VehicleModelId = 0;
}

TEST_F(CarQuants, SharedVariablesTypesAndPlaces)
{
    declare(nullptr);
    const struct { const char* a; const char* b; } same[] = {
        {"Car.YawVel", "Car.YawRate"}, {"Car.vx", "Car.Con.vx_1"}, {"Car.v", "Car.Con.v"},
        {"Car.tx", "Car.Con.tx"},      {"Car.ay", "Car.Con.ay_1"}, {"Car.atHori", "Car.Con.atHori"}};
    for (const auto& s : same) {
        EXPECT_NE(addr(s.a), nullptr) << s.a;
        EXPECT_EQ(addr(s.a), addr(s.b)) << s.a << " " << s.b;
    }
    EXPECT_EQ(addr("Car.Con.ax"), &Car.Con.a_0[0]);
    EXPECT_EQ(addr("Car.Road.GCS.Long"), &car.Road.GCS[0]);

    const struct { const char* name; int type; int place; int nStates; int flags; } kinds[] = {
        {"Car.SimPhase", DDT_UInt, DVA_None, 12, 0},
        {"Car.StandbyMode", DDT_Int, DVA_VC, 3, 0},
        {"Car.SlotCar.State", DDT_Int, DVA_IO_Out, 2, 0},
        {"Car.Road.onJunction", DDT_Int, DVA_None, 2, 0},
        {"Car.Distance", DDT_Double, DVA_None, 0, DDICT_FLAG_RDONLY},
        {"Car.WFL.rot", DDT_Double, DVA_None, 0, 0},
        {"Car.Road.GCS.Lat", DDT_Double, DVA_None, 0, 0},
        {"Car.Jack.tzRL", DDT_Double, DVA_IO_Out, 0, DDICT_FLAG_DOUBLE4},
        {"Car.Load.0.mass", DDT_Double, DVA_VC, 0, DDICT_FLAG_DOUBLE4},
        {"Car.Virtual.Frc_1.x", DDT_Double, DVA_VC, 0, DDICT_FLAG_DOUBLE4},
        {"Car.muRoadFR", DDT_Double, DVA_Private, 0, DDICT_FLAG_DOUBLE4},
    };
    for (const auto& k : kinds) {
        const tDDictEntry* e = DDictFind(k.name);
        ASSERT_NE(e, nullptr) << k.name;
        EXPECT_EQ(e->Type, k.type) << k.name;
        EXPECT_EQ(e->Place, k.place) << k.name;
        EXPECT_EQ(e->nStates, k.nStates) << k.name;
        EXPECT_EQ(e->Flags, k.flags) << k.name;
    }
}

TEST_F(CarQuants, TwinTiresAndBogieOfTheSecondRearAxle)
{
    Vehicle.nWheels = 6;
    car.TwinTiresOn[1] = 1;
    for (int i = 0; i < CAR_NWHEELS; i++)
        car.Contact[i] = &car.Corner[i]->tire;
    for (int i = 2; i <= 5; i++)
        car.ContactTwin[i] = &car.Corner[i]->tireTwin;
    car.AxleR2.Bogie.Active = 1;
    PowerCalcOn = 1;
    declare(nullptr);
    for (const char* n : {"Car.muRoadTwinRL2", "Car.muRoadTwinRR2", "Car.CRL2.Twin.Trq_T2W", "Car.WRR2.Twin.Radius",
                          "PwrD.Tire.TotalTwinRR2", "Car.CRR2.Bogie.qpp", "Car.muRoadRL2", "Car.CFL.Trq_B2C"})
        EXPECT_TRUE(has(n)) << n;
    for (const char* n : {"Car.muRoadTwinRL", "Car.CRL.Twin.P.t_0.x", "PwrD.Tire.TotalTwinRL", "Car.muRoadFL2"})
        EXPECT_FALSE(has(n)) << n;
    EXPECT_EQ(addr("Car.ToeTwinRL2"), addr("Car.ToeRL2"));
    EXPECT_EQ(addr("Car.FzTwinRR2"), &Car.Wheel[11].Fz);
    EXPECT_EQ(addr("PwrD.Tire.LatSlipTwinRL2"), &PowerDelta.Tire.Twin[2].LatSlip);
    EXPECT_EQ(addr("Car.CRR2.Bogie.q"), &car.AxleR2.Bogie.R.q);
}

TEST_F(CarQuants, DVAWriteToFrictionReachesTheTire)
{
    declare(nullptr);
    auto* tc = static_cast<tTireCommon*>(car.TireObj[0].instance);
    ASSERT_NE(tc, nullptr);
    ASSERT_EQ(tc->MuRoadQuant, DDictFind("Car.muRoadFL"));
    EXPECT_EQ(static_cast<tTireCommon*>(car.TireObj[1].instance)->MuRoadQuant, DDictFind("Car.muRoadFR"));
    ASSERT_EQ(WriteRequest_helper("Car.muRoadFL", DVAMode_Abs, -1, 0, 1, 0.35, nullptr), 0);
    EXPECT_DOUBLE_EQ(DVA_ApplyToValue(tc->MuRoadQuant, 1.0), 0.35);

    /* and the road contact of the front-left tire uses it */
    run(2);
    EXPECT_DOUBLE_EQ(car.Tire[0]->muRoad, 0.35);
    EXPECT_DOUBLE_EQ(car.Tire[1]->muRoad, 1.0);
}

TEST(CarFmtName, FormatsAndTruncates)
{
    char buf[8];
    EXPECT_EQ(Car_FmtName(buf, sizeof buf, "W%s.r", "FL"), 5);
    EXPECT_STREQ(buf, "WFL.r");
    EXPECT_EQ(Car_FmtName(buf, sizeof buf, "Car.C%s.Twin", "RL2"), 7);
    EXPECT_STREQ(buf, "Car.CRL");
}

} // namespace
