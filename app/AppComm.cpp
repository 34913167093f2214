/*
 * The application's use of the communication library: the link at start-up, the poll and the
 * message pump of the out phase, the cyclic status messages, the end.
 *
 * Two locks: the communication lock, installed as the library's lock hooks, serialises every
 * library call; the pump lock serialises the message pump, which the main thread runs in its out
 * phase and the test-run start thread while it waits for sensor processes. The handlers
 * ("simstart", "reco", "quit", ...) are not reentrant.
 */
#include "app/App.h"
#include "app/AppInt.h"
#include "app/User.h"
#include "comm/Yux.h"
#include "core/Core.h"
#include "cosim/adtf/ADTF.h"
#include "maneuver/DrivMan.h"
#include "quantities/DDict.h"
#include "xcp/ccp/CCP.h"
#include "xcp/master/XCP.h"

#include <cctype>
#include <cstdio>
#include <mutex>

namespace {

std::recursive_mutex commLock;
std::recursive_mutex pumpLock;
bool linkUp = false;

/* The pump's buffer: bigger messages are cut here and read whole with YuxsMtGetLastAppMsgBuf. */
char pumpBuf[16 * 1024];

void lockComm(void)
{
    commLock.lock();
}

void unlockComm(void)
{
    commLock.unlock();
}

typedef int (*tMsgEval)(int channel, char* msg, int len, int who);

int drivManMsgEval(int, char* msg, int len, int)
{
    return DrivMan_HandleMsg(msg, len);
}

/* The handlers in the order they are offered a message; CCP and ADTF are the call points of
 * subsystems built later. */
const tMsgEval msgHandlers[] = {
    XCP_YuxMsgEval,
    CCP_YuxMsgEval,
    ADTF_YuxMsgEval,
    User_YuxMsgEval,
    drivManMsgEval,
    SimCore_YuxMsgEval,
};

void logUnknown(int ch, const char* msg, int len)
{
    /* the tag as text and as hex: tags are short ASCII, ids are binary */
    char text[9] = {}, hex[17] = {};
    int k = len < 8 ? len : 8;
    for (int i = 0; i < k; i++) {
        unsigned char c = (unsigned char)msg[i];
        text[i] = c == 0 ? ' ' : isprint(c) ? (char)c : '.';
        snprintf(hex + 2 * i, 3, "%02x", c);
    }
    for (int i = k - 1; i >= 0 && text[i] == ' '; i--)
        text[i] = '\0';
    YuxLogRefused("Unknown YUX msg %s ('%s'), len=%d, ch=%d", text, hex, len, ch);
}

} // namespace

int AppComm_Init(void)
{
    if (SimCore_NoYux())
        return 0;
    YuxsSetLockHooks(lockComm, unlockComm);
    /* a batch run needs no front end: a taken port only costs the link */
    const int rv = YuxsInitEx(SimCore_IsBatch());
    if (rv < 0)
        return -1;
    if (rv > 0)
        return 0;
    /* Without a broker the program works as before, only undiscoverable: a note, not a warning. */
    if (YuxsBrokerRegister() != 0)
        Log("YUX: no broker in reach; clients must connect to port %d directly\n", YuxsGetPort());
    SimCoreHooks.StatusText = SimCore_YuxStatusText;
    DDictSetPublishHook(SimCore_YuxPublishDict);
    DDictSetRepublishHook(SimCore_YuxRepublishEntry);
    SimCore_YuxStatusText("Application is starting ...");
    linkUp = true;
    return 0;
}

int AppComm_LinkUp(void)
{
    return linkUp ? 1 : 0;
}

void AppComm_Poll(void)
{
    if (!linkUp)
        return;
    /* While the start or end thread defines or frees quantities, nothing is sampled; new clients
     * are still taken (a render process the start asked for registers during that start). */
    YuxsMtPollWith(SimCore.Time, SimCore_ThreadsBusy() ? 1 : 0, 0);
}

int App_YuxMsgEval(void)
{
    /* nothing waiting (every cycle without a client): neither lock is taken */
    if (!linkUp || !YuxsMtHasAppMsg())
        return 0;
    std::lock_guard<std::recursive_mutex> g(pumpLock);
    int n = 0;
    /* bounded: the main thread may keep filling the queue while the start thread pumps */
    for (; n < 1000; n++) {
        int ch = 0, who = 0;
        int len = YuxsMtGetAppMsg(&ch, &who, pumpBuf, (int)sizeof pumpBuf);
        if (len <= 0)
            break;
        if (len > (int)sizeof pumpBuf)
            len = (int)sizeof pumpBuf;
        bool taken = false;
        for (tMsgEval h : msgHandlers)
            if (h && h(ch, pumpBuf, len, who) >= 0) {
                taken = true;
                break;
            }
        if (!taken)
            logUnknown(ch, pumpBuf, len);
    }
    return n;
}

void AppComm_PumpLock(void)
{
    pumpLock.lock();
}

void AppComm_PumpUnlock(void)
{
    pumpLock.unlock();
}

void AppComm_SendStatus(void)
{
    /* the clock read at the pass's begin: against status intervals of a tenth of a second and
     * more, the pass's own work since then does not count */
    if (linkUp)
        SimCore_YuxSendStatusAt(SimCore.TCycleBegin);
}

void App_WaitForGUI(void)
{
    /* Waits (at most 5 s, pumping messages) for outside sensor processes, when a sensor
     * subsystem asks for it. */
    if (!linkUp || !SimCoreYuxHooks.GUIReady)
        return;
    /* a process that connects meanwhile may be registered by the main thread's pump: the
     * table is looked at under the pump's lock */
    auto ready = [] {
        std::lock_guard<std::recursive_mutex> g(pumpLock);
        return SimCoreYuxHooks.GUIReady() != 0;
    };
    double until = SysGetTime() + 5.0;
    while (!ready() && SysGetTime() < until) {
        App_YuxMsgEval();
        SysSleep(0.01);
    }
}

void AppComm_Cleanup(void)
{
    if (!linkUp)
        return;
    /* the last statuses go out; the quantities are gone by now, so nothing is sampled */
    SimCore_YuxSendStatus();
    YuxsMtSetOption(YUXOPT_ClientMsgsOnly, 1);
    YuxsMtPoll(SimCore.Time);
    YuxsCleanup(0.5);
    SimCoreHooks.StatusText = nullptr;
    DDictSetPublishHook(nullptr);
    DDictSetRepublishHook(nullptr);
    YuxsSetLockHooks(nullptr, nullptr);
    linkUp = false;
}
