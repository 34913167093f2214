#include "road/files/roadSegDef.h"

#include <gtest/gtest.h>
