/* The shared parts of the rest-bus tests that need the CAN layer. */
#include "bus/tests/rbsTestUtil.h"
#include "bus/testing/RBSTestSim.h"

namespace rbstest {

void freeSim(tRBS* r)
{
    RBSTest_FreeSimContents(r);
    free(r);
}

} // namespace rbstest
