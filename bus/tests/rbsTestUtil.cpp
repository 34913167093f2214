/* The shared parts of the rest-bus tests that need the CAN layer. */
#include "bus/tests/rbsTestUtil.h"
#include "bus/can/RBSCanIf.h"

namespace rbstest {

void freeSim(tRBS* r)
{
    if (r == nullptr)
        return;
    for (int i = 0; i < r->nRxFrames; i++)
        RBS_Frame_Delete(r, r->RxFrames[i]);
    for (int i = 0; i < r->nTxFrames; i++)
        RBS_Frame_Delete(r, r->TxFrames[i]);
    free(r->RxFrames);
    free(r->TxFrames);
    RBS_SignalFuncList_Delete(r->TxMap, r->nTxMap);
    RBS_SignalFuncList_Delete(r->RxMap, r->nRxMap);
    RBS_SignalFuncList_Delete(r->GwMap, r->nGwMap);
    RBS_ECUs_Delete(r);
    FR_If_FreeRoutes(r->frRoutes, r->nFrRoutes);
    CAN_If_Cleanup(r);
    free(r);
}

} // namespace rbstest
