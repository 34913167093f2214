/*
 * Error classes: what an error or warning of a class does. The defaults hold until a test run
 * configures a class (keys below "ErrorClass"); the core resets them for every test run.
 */
#include "base/Log.h"
#include "logInt.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

struct ClassState {
    tErrClass Cls;
    double    WinStart;       /* begin of the current warning interval (cycle clock) */
    int       WinCount;       /* warnings in it */
    int       TooManySaid;    /* "Too many warnings" already raised in it */
};

ClassState classes[EC_nClasses];
bool classesReady = false;
std::mutex classLock;
tErrActionHook actionHook = nullptr;

const char* const actionNames[EA_nActions] = {"stop", "abort", "abort1", "abort10", "abort30", "warn", "ignore"};

struct Default {
    int         Action;
    int         Save;
    int         Limit;
    const char* Text;
};

constexpr Default defaults[EC_nClasses] = {
    {EA_Abort, 1, 3, "General"},
    {EA_Abort, 0, 3, "Initialization"},
    {EA_Abort, 1, 3, "Simulation"},
    {EA_Warn, 0, 100, "CycleTime"},
    {EA_Abort, 1, 3, "Engine stalled"},
    {EA_Abort, 1, 3, "Trailer Articulation Angle"},
    {EA_Abort, 1, 3, "Hardware I/O"},
    {EA_Abort, 1, 3, "GPUSensor"},
};

void resetLocked()
{
    for (int i = 0; i < EC_nClasses; i++) {
        ClassState& c = classes[i];
        c.Cls.Action = defaults[i].Action;
        c.Cls.Save = defaults[i].Save;
        c.Cls.WarnLimit = defaults[i].Limit;
        c.Cls.WarnInterval = 5.0;
        snprintf(c.Cls.Text, sizeof c.Cls.Text, "%s", defaults[i].Text);
        c.WinStart = -1e30;
        c.WinCount = 0;
        c.TooManySaid = 0;
    }
    classesReady = true;
}

void ensureReady()
{
    if (!classesReady)
        resetLocked();
}

bool valid(int ec)
{
    return ec >= 0 && ec < EC_nClasses;
}

} // namespace

void ErrClass_ResetDefaults(void)
{
    std::lock_guard<std::mutex> g(classLock);
    resetLocked();
}

const tErrClass* ErrClass_Get(int ec)
{
    if (!valid(ec))
        return nullptr;
    std::lock_guard<std::mutex> g(classLock);
    ensureReady();
    return &classes[ec].Cls;
}

int ErrClass_GetCopy(int ec, tErrClass* out)
{
    if (!valid(ec) || !out)
        return -1;
    std::lock_guard<std::mutex> g(classLock);
    ensureReady();
    *out = classes[ec].Cls;
    return 0;
}

int ErrClass_Set(int ec, const tErrClass* cls)
{
    if (!valid(ec) || !cls || cls->Action < 0 || cls->Action >= EA_nActions)
        return -1;
    std::lock_guard<std::mutex> g(classLock);
    ensureReady();
    classes[ec].Cls = *cls;
    classes[ec].Cls.Text[sizeof classes[ec].Cls.Text - 1] = '\0';
    return 0;
}

int ErrClass_SetAction(int ec, int action)
{
    if (!valid(ec) || action < 0 || action >= EA_nActions)
        return -1;
    std::lock_guard<std::mutex> g(classLock);
    ensureReady();
    classes[ec].Cls.Action = action;
    return 0;
}

int ErrClass_SetSave(int ec, int save)
{
    if (!valid(ec))
        return -1;
    std::lock_guard<std::mutex> g(classLock);
    ensureReady();
    classes[ec].Cls.Save = save != 0;
    return 0;
}

int ErrClass_SetText(int ec, const char* text)
{
    if (!valid(ec) || !text)
        return -1;
    std::lock_guard<std::mutex> g(classLock);
    ensureReady();
    snprintf(classes[ec].Cls.Text, sizeof classes[ec].Cls.Text, "%s", text);
    return 0;
}

int ErrClass_SetWarnLimit(int ec, int count, double interval)
{
    if (!valid(ec) || !(interval > 0))
        return -1;
    std::lock_guard<std::mutex> g(classLock);
    ensureReady();
    classes[ec].Cls.WarnLimit = count;
    classes[ec].Cls.WarnInterval = interval;
    classes[ec].WinStart = -1e30;
    classes[ec].WinCount = 0;
    classes[ec].TooManySaid = 0;
    return 0;
}

const char* ErrClass_ActionName(int action)
{
    return action >= 0 && action < EA_nActions ? actionNames[action] : nullptr;
}

int ErrClass_ActionFromName(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < EA_nActions; i++)
        if (strcmp(actionNames[i], name) == 0)
            return i;
    return -1;
}

double ErrClass_ActionDelay(int action)
{
    switch (action) {
    case EA_Stop:
    case EA_Abort: return 0;
    case EA_Abort1: return 1;
    case EA_Abort10: return 10;
    case EA_Abort30: return 30;
    default: return -1;
    }
}

void ErrClass_SetActionHook(tErrActionHook hook)
{
    actionHook = hook;
}

int errClassMap(int ec)
{
    if (valid(ec))
        return ec;
    logWarnLine(EC_General, "Undefined error class %d mapped to EC_General", ec);
    return EC_General;
}

int errClassAction(int ec)
{
    std::lock_guard<std::mutex> g(classLock);
    ensureReady();
    return classes[ec].Cls.Action;
}

void errClassApply(int ec, int action)
{
    tErrActionHook hook = actionHook;
    if (hook && action <= EA_Abort30)
        hook(ec, action);
}

int errClassCountWarning(int ec, double now)
{
    std::lock_guard<std::mutex> g(classLock);
    ensureReady();
    ClassState& c = classes[ec];
    if (c.Cls.WarnLimit <= 0)
        return WARN_OK;
    if (now - c.WinStart > c.Cls.WarnInterval) {
        c.WinStart = now;
        c.WinCount = 0;
        c.TooManySaid = 0;
    }
    if (++c.WinCount <= c.Cls.WarnLimit)
        return WARN_OK;
    if (c.TooManySaid)
        return WARN_DROP;
    c.TooManySaid = 1;
    return WARN_TOO_MANY;
}
