// The driver library hands its traffic request and answer to the host's object-by-lane function
// through void pointers: both sides must agree on sizes and on where counts and arrays lie, or
// the host writes past the driver's records.
#include "driver/driverInt.h"
#include "driver/traffic/ZORDrvTrf.h"

#include <gtest/gtest.h>

#include <cstddef>

TEST(DriverTrafficLayout, HostRecordsMatchTheDriversRecords)
{
    static_assert(sizeof(tZORDrvTrfIn) == sizeof(tDriverOBLSRequest));
    static_assert(offsetof(tZORDrvTrfIn, Range) == offsetof(tDriverOBLSRequest, Range));
    static_assert(sizeof(tZORDrvTrfOut) == sizeof(tDriverOBLSOut));
    static_assert(offsetof(tZORDrvTrfOut, nLanes) == offsetof(tDriverOBLSOut, nLanes));
    static_assert(offsetof(tZORDrvTrfOut, Lanes) == offsetof(tDriverOBLSOut, Lane));
    static_assert(sizeof(tZORDrvTrfLane) == sizeof(tDriverOBLSLane));
    static_assert(offsetof(tZORDrvTrfLane, nObjF) == offsetof(tDriverOBLSLane, nFront));
    static_assert(offsetof(tZORDrvTrfLane, ObjF) == offsetof(tDriverOBLSLane, Front));
    static_assert(offsetof(tZORDrvTrfLane, ObjR) == offsetof(tDriverOBLSLane, Rear));
    static_assert(sizeof(tZORDrvTrfObj) == sizeof(tDriverOBLSObj));
    static_assert(offsetof(tZORDrvTrfObj, smin) == offsetof(tDriverOBLSObj, dsNear));
    static_assert(offsetof(tZORDrvTrfObj, dSpeed) == offsetof(tDriverOBLSObj, dSpeed));
    SUCCEED();
}
