/* The car's simulation phase and the choice of its generated equations. */
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"
#include "vehicle/generated/VhclEquations.h"
#include "core/SimCore.h"
#include "vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One case pairs the five inputs of the selection with the variant expected. dyn, kin and name
// come last because V() fills them together.
struct SelectCase {
    int modelId, axleCode;
    int cab, plf, eng;           /* Active flags of the mounted bodies */
    void (*dyn)(void);           /* the variant expected, by its dynamics */
    void (*kin)(void);
    const char* name;
};

// The selection reads globals and writes global function pointers, so each test starts from zeroed
// inputs and must leave the pointers on a known variant for the tests after it.
class CarSelect : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&car, 0, sizeof car);
        VehicleModelId = 0;
        Vehicle_nAxle = 0;
    }
    void TearDown() override
    {
        VehicleModelId = 0;
        Vehicle_nAxle = 0;
        std::memset(&car, 0, sizeof car);
        // Runs after the inputs are zeroed: model 0, axle code 0 and no mounted body select the
        // plain Car variant again.
        Car_SelectEquations();
    }
    // Writes the inputs only; the pointers follow with the next Car_SelectEquations().
    static void set(int modelId, int axle, int cab, int plf, int eng)
    {
        VehicleModelId = modelId;
        Vehicle_nAxle = axle;
        car.Mount[MOUNT_CAB].Active = cab;
        car.Mount[MOUNT_PLF].Active = plf;
        car.Mount[MOUNT_ENG].Active = eng;
    }
};

// V(CarCab) gives Vhcl_CarCab_MV_Dyn_Calc, Vhcl_CarCab_MV_Kin_Calc, "CarCab", in the order of the
// last three fields of SelectCase.
#define V(name) Vhcl_##name##_MV_Dyn_Calc, Vhcl_##name##_MV_Kin_Calc, #name

TEST_F(CarSelect, TableRowsGiveTheirVariantInAllFourPointers)
{
    const SelectCase cases[] = {
        {0, 0, 1, 0, 0, V(CarCab)},
        {0, 0, 0, 1, 1, V(CarCab)},     /* a platform outranks the engine */
        {0, 0, 0, 0, 1, V(CarEng)},
        {0, 0, 0, 0, 0, V(Car)},
        {0, 1, 1, 0, 1, V(Car3Axle)},   /* more axles ignore the mounted bodies */
        {0, 2, 0, 0, 1, V(Car4Axle)},
        {1, 0, 0, 1, 0, V(CarFlexCab)},
        {1, 0, 0, 0, 1, V(CarFlexEng)},
        {1, 0, 0, 0, 0, V(CarFlex)},
        {1, 1, 0, 1, 0, V(Car3AxleFlex)},
        {1, 2, 1, 1, 1, V(Car4AxleFlex)},
    };
    for (const SelectCase& c : cases) {
        set(c.modelId, c.axleCode, c.cab, c.plf, c.eng);
        Car_SelectEquations();
        EXPECT_EQ(Vhcl_MV_Dyn_Calc, c.dyn) << c.name;
        EXPECT_EQ(Vhcl_MV_Kin_Calc, c.kin) << c.name;
    }
    set(0, 0, 0, 0, 0);
    // The cases above compare two of the four pointers; the other two are checked here on one
    // rigid and one flexible variant.
    Car_SelectEquations();
    EXPECT_EQ(Vhcl_MV_Fr1_Tr2Fr0_Calc, Vhcl_Car_MV_Fr1_Tr2Fr0_Calc);
    EXPECT_EQ(Vhcl_Log_AnB, Vhcl_Car_Log_AnB);
    set(1, 1, 0, 0, 0);
    Car_SelectEquations();
    EXPECT_EQ(Vhcl_MV_Fr1_Tr2Fr0_Calc, Vhcl_Car3AxleFlex_MV_Fr1_Tr2Fr0_Calc);
    EXPECT_EQ(Vhcl_Log_AnB, Vhcl_Car3AxleFlex_Log_AnB);
}

TEST_F(CarSelect, UnknownModelIdIsLoggedAndTakesTheRigidRow)
{
    LogCatcher log;
    // The counter is global and may already be above zero, so the test compares the increase.
    const int nErr = Log_nError;
    set(7, 1, 0, 0, 0);
    Car_SelectEquations();
    EXPECT_TRUE(log.has("Unknown VehicleModelId 7")) << LogCatcher::text();
    EXPECT_EQ(Log_nError, nErr + 1);
    // Axle code 1 still counts for the unknown model 7: the result is Car3Axle, not Car.
    EXPECT_EQ(Vhcl_MV_Dyn_Calc, Vhcl_Car3Axle_MV_Dyn_Calc);
}

TEST_F(CarSelect, AxleCodeOutsideLeavesThePointers)
{
    set(1, 0, 0, 0, 1);
    // Selects CarFlexEng first, a variant that neither a reset nor a fallback to model 0 would
    // give, so pointers left alone can be told from pointers set anew.
    Car_SelectEquations();
    set(0, 3, 0, 0, 0);
    Car_SelectEquations();
    EXPECT_EQ(Vhcl_MV_Dyn_Calc, Vhcl_CarFlexEng_MV_Dyn_Calc);
    EXPECT_EQ(Vhcl_Log_AnB, Vhcl_CarFlexEng_Log_AnB);
    Vehicle_nAxle = -1;
    Car_SelectEquations();
    EXPECT_EQ(Vhcl_MV_Kin_Calc, Vhcl_CarFlexEng_MV_Kin_Calc);
}

TEST(CarPhase, SettingStoresOnlyTheNewPhase)
{
    const tCar saved = Car;
    Car.SimPhase = SP_Unknown;
    Car_SetSimPhase(SP_PrepWhlRoad);
    EXPECT_EQ(Car.SimPhase, static_cast<uint32_t>(SP_PrepWhlRoad));
    const tCar before = Car;
    Car_SetSimPhase(SP_PrepWhlRoad);
    // Compares the whole record, so a repeated call that touched some other field would show up
    // too.
    EXPECT_EQ(std::memcmp(&before, &Car, sizeof Car), 0);
    Car_SetSimPhase(SP_Sim);
    EXPECT_EQ(Car.SimPhase, static_cast<uint32_t>(SP_Sim));
    Car = saved;
}

TEST(CarModelCheck, AfterPreSucceedsWithoutAModelCheck)
{
    EXPECT_EQ(Car_VehicleCharAfterPre(nullptr), 0);
}

} // namespace
