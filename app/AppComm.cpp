/*
 * The application's use of the communication library: the link at start-up, the poll and the
 * message pump of the out phase, the cyclic status messages, the end.
 */
#include "app/App.h"
#include "app/AppInt.h"

int AppComm_Init(void)
{
    return 0;
}

void AppComm_Poll(void)
{
}

int App_YuxMsgEval(void)
{
    return 0;
}

void AppComm_SendStatus(void)
{
}

void App_WaitForGUI(void)
{
    /* Waits (at most 5 s, pumping messages) for outside sensor processes; none are built yet. */
}

void AppComm_Cleanup(void)
{
}
