#include "powertrain/PowerTrain.h"

#include <gtest/gtest.h>

TEST(DynOSRate, Placeholder) {}
