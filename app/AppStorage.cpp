/*
 * The application's use of the data storage: the core's storage hooks, the sampling and writing
 * in the out phase of Simulate, the end.
 *
 * The main result file object lives as long as the program (SimCore.DStore.File): modules add
 * channels and info keys to it during a test-run start; storing starts when that start is
 * complete (hook StorageStart, start thread) and stops in the state End (hook StorageStop, main
 * thread), before the end thread writes the SimEnd file with the result files (hook ErgFiles).
 */
#include "app/AppInt.h"
#include "core/Core.h"
#include "quantities/DStore.h"
#include "quantities/OutQuant.h"

namespace {

int storageStart(void)
{
    tDStoreFile* f = SimCore.DStore.File;
    int nErr = Log_nError;
    /* an error in the keys ("Too many warnings" among them) fails the start before a file exists */
    if (DStoreSetup_FromParams(f, SimCore.TestRunInf, SimCore.SimParam) != 0 || Log_nError != nErr)
        return -1;
    int mode = SimCore.DStore.Mode;
    if (mode == DSM_SaveAll && SimCore.DStore.SaveCmdUsed)
        mode = DSM_Collect;   /* the manoeuvres' save commands say what is saved */
    /* a result file that cannot be made is reported and the run goes on without it */
    DStoreStart(f, mode, SimCore.DStore.msHistory);
    return 0;
}

void storageStop(int saveHistory)
{
    DStore_ResetResultFiles();
    DStoreStop(SimCore.DStore.File, saveHistory);
    SimCore.DStore.SaveCmdUsed = 0;
}

int ergFiles(const char** names, int max)
{
    return DStore_GetResultFiles(names, max);
}

} // namespace

int AppStorage_Init(void)
{
    DStore_Init();
    DStore_SetBufSize(SimCore_DStoreBufSize());
    SimCore.DStore.File = DStoreCreate();
    SimCoreHooks.StorageStart = storageStart;
    SimCoreHooks.StorageStop = storageStop;
    SimCoreHooks.ErgFiles = ergFiles;
    return SimCore.DStore.File ? 0 : -1;
}

void AppStorage_Out(void)
{
    DStore_Sample(SimCore.Time);
    DStore_WriterCycle();
}

void AppStorage_Cleanup(void)
{
    OutQuant_Cleanup();
    DStore_Cleanup();
    SimCore.DStore.File = nullptr;
}
