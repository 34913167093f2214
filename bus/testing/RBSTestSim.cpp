/* Releasing a simulation's records after a test. */
#include "bus/testing/RBSTestSim.h"
#include "bus/can/RBSCanIf.h"

#include <cstdlib>

void RBSTest_FreeSimContents(tRBS* r)
{
    if (r == nullptr)
        return;
    // Frames are deleted while the arrays holding their pointers still exist.
    for (int i = 0; i < r->nRxFrames; i++)
        RBS_Frame_Delete(r, r->RxFrames[i]);
    for (int i = 0; i < r->nTxFrames; i++)
        RBS_Frame_Delete(r, r->TxFrames[i]);
    free(r->RxFrames);
    free(r->TxFrames);
    // Each pointer and count is reset along with its release, so r holds no dangling lists and a
    // second call finds no frames, maps or routes left to free.
    r->RxFrames = r->TxFrames = nullptr;
    r->nRxFrames = r->nTxFrames = 0;
    RBS_SignalFuncList_Delete(r->TxMap, r->nTxMap);
    RBS_SignalFuncList_Delete(r->RxMap, r->nRxMap);
    RBS_SignalFuncList_Delete(r->GwMap, r->nGwMap);
    r->TxMap = r->RxMap = r->GwMap = nullptr;
    r->nTxMap = r->nRxMap = r->nGwMap = 0;
    RBS_ECUs_Delete(r);
    FR_If_FreeRoutes(r->frRoutes, r->nFrRoutes);
    r->frRoutes = nullptr;
    r->nFrRoutes = 0;
    CAN_If_Cleanup(r);
}
