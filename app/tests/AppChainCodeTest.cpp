// The codes a failed New step gives the test-run start: each module's own, and for the sensor
// block the code of the raw-signal sensor that failed in it.
#include "app/AppInt.h"
#include "app/Modules.h"

#include <gtest/gtest.h>

namespace {

TEST(AppChainCode, EachModuleItsOwnAndTheRawSignalSensorsTheirs)
{
    struct Case {
        int Module, Rv, Code;
    } cases[] = {
        {AM_Sensors, -1, -30},    /* any other sensor of the block */
        {AM_Sensors, -2, -30},
        {AM_Sensors, 0, -30},     /* an error logged by a step that returned 0 */
        {AM_Sensors, -31, -31},   /* the ultrasonic sensor */
        {AM_Sensors, -32, -32}, {AM_Sensors, -33, -33}, {AM_Sensors, -36, -36}, {AM_Sensors, -37, -37},
        {AM_Sensors, -34, -30},   /* not a raw-signal sensor's code */
        {AM_Vehicle, -31, -4},    /* other modules keep theirs, whatever they return */
        {AM_XCP, -1, -22},
        {AM_Environment, -37, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(App_NewChainCode(c.Module, c.Rv), c.Code) << c.Module << " " << c.Rv;
    EXPECT_EQ(App_NewChainCode(AM_nModules, -31), -1);
}

} // namespace
