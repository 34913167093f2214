/* The helper car of vehicle/tests/carBuild.h as a test fixture. */
#ifndef KS_VEHICLE_TESTS_CARTESTUTIL_H
#define KS_VEHICLE_TESTS_CARTESTUTIL_H

#include "vehicle/tests/carBuild.h"

#include <gtest/gtest.h>

namespace cartest {

class HelperCar : public ::testing::Test, public CarBuild {
protected:
    void TearDown() override { teardown(); }
    void build(bool withRoute = true, double above = 0.0) { ASSERT_EQ(make(withRoute, above), 0); }
};

} // namespace cartest

#endif
