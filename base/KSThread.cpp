/*
 * The thread table.
 *
 * A kind's slot is changed only by the thread that creates, joins or cancels it (the main or
 * start thread); the started thread itself only clears the running flag of its own generation,
 * so a thread given up by KSTh_Cancel can never clear the flag of a later thread of its kind.
 */
#include "base/KSThread.h"
#include "base/Log.h"
#include "platform/Platform.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

struct Kind {
    char        Name[32];
    int64_t     Stack;
    int64_t     Prio;
    int64_t     Prio2;
    int         Threaded;
    int         Used;
    tPlatThread Thread;
    std::atomic<int> Tid{0};
    std::atomic<unsigned> Gen{0};
};

Kind kinds[KSTh_nKinds];
/* The kinds whose thread runs, one bit each: the cycle asks every pass whether the start or end
 * thread runs, and one word answers for both. */
std::atomic<uint64_t> runningMask{0};
static_assert(KSTh_nKinds <= 64, "one bit per kind");

uint64_t kindBit(int kind)
{
    return uint64_t(1) << kind;
}

bool running(int kind)
{
    return (runningMask.load() & kindBit(kind)) != 0;
}

void setRunning(int kind, bool on)
{
    if (on)
        runningMask.fetch_or(kindBit(kind));
    else
        runningMask.fetch_and(~kindBit(kind));
}
std::mutex tableLock;

struct FixedKind {
    const char* Name;
    int64_t     Stack;
    int         Threaded;
};

constexpr FixedKind fixedKinds[8] = {
    {"main", 10240, 0},      {"logging", 51200, 0},    {"dstore", 102400, 0},
    {"driver", 102400, 0},   {"sim_start", 972800, 1}, {"sim_stop", 972800, 1},
    {"oversample", 102400, 0}, {"xcp", 102400, 0},
};

std::once_flag initOnce;
/* set once the table is filled: the cycle asks for running threads every pass, and call_once
 * alone costs several times the question */
std::atomic<bool> initDone{false};

/* The module's set-up, once. */
void initFirst(void)
{
    std::call_once(initOnce, [] {
        KSTh_Init();
        initDone.store(true, std::memory_order_release);
    });
}

bool validKind(int kind)
{
    if (!initDone.load(std::memory_order_acquire)) [[unlikely]]
        initFirst();
    return kind >= 0 && kind < KSTh_nKinds && kinds[kind].Used;
}

size_t stackFor(int64_t wanted)
{
    size_t s = wanted > 0 ? (size_t)wanted : 0;
#ifdef KS_SANITIZED
    /* The sanitizers' instrumentation needs far deeper stacks than the table's sizes. */
    if (s < 4u * 1024 * 1024)
        s = 4u * 1024 * 1024;
#endif
    size_t min = Plat_ThreadStackMin();
    return s < min ? min : s;
}

/* Windows-style priorities (-15 .. 15, 0 normal) as nice values; higher priority, lower nice. */
int niceFor(int64_t prio)
{
    int64_t n = -prio * 4;
    return (int)(n < -20 ? -20 : n > 19 ? 19 : n);
}

struct StartRec {
    int       Kind;
    unsigned  Gen;
    tKSThFunc Fn;
    void*     Arg;
    int64_t   Prio;
};

void* trampoline(void* p)
{
    std::unique_ptr<StartRec> rec(static_cast<StartRec*>(p));
    Kind& k = kinds[rec->Kind];
    k.Tid = Plat_ThreadIdSelf();
    if (rec->Prio != 0) {
        int rv = Plat_ThreadSetNice(niceFor(rec->Prio));
        if (rv != 0)
            Log("Thread '%s': priority %d not applied (%s)\n", k.Name, (int)rec->Prio, strerror(rv));
    }
    rec->Fn(rec->Arg);
    if (k.Gen.load() == rec->Gen)
        setRunning(rec->Kind, false);
    return nullptr;
}

} // namespace

void KSTh_Init(void)
{
    std::lock_guard<std::mutex> g(tableLock);
    for (int i = 0; i < KSTh_nKinds; i++) {
        Kind& k = kinds[i];
        k.Name[0] = '\0';
        k.Stack = 0;
        k.Prio = k.Prio2 = 0;
        k.Threaded = 0;
        k.Used = 0;
        if (i < 8) {
            snprintf(k.Name, sizeof k.Name, "%s", fixedKinds[i].Name);
            k.Stack = fixedKinds[i].Stack;
            k.Threaded = fixedKinds[i].Threaded;
            k.Used = 1;
        }
    }
}

void KSTh_Cleanup(void)
{
    /* A thread whose work has returned is still on its way out (its thread-local destructors,
     * the runtime's own bookkeeping): wait for it, so that nothing of it runs beside the
     * program's own exit. Only a thread still at work is detached. */
    for (int i = 0; i < KSTh_nKinds; i++) {
        Kind& k = kinds[i];
        if (!k.Used || !k.Thread.Valid)
            continue;
        if (running(i) || Plat_ThreadJoin(&k.Thread, 5.0) != 0)
            Plat_ThreadDetach(&k.Thread);
    }
    std::lock_guard<std::mutex> g(tableLock);
    for (int i = KSTh_FirstNamed; i < KSTh_nKinds; i++)
        kinds[i].Used = 0;
}

int KSTh_FindKind(const char* name)
{
    if (!name)
        return -1;
    validKind(0);
    std::lock_guard<std::mutex> g(tableLock);
    for (int i = 0; i < KSTh_nKinds; i++)
        if (kinds[i].Used && strcmp(kinds[i].Name, name) == 0)
            return i;
    return -1;
}

int KSTh_AddKind(const char* name)
{
    if (!name || !*name)
        return -1;
    int found = KSTh_FindKind(name);
    if (found >= 0)
        return found;
    std::lock_guard<std::mutex> g(tableLock);
    for (int i = KSTh_FirstNamed; i < KSTh_nKinds; i++) {
        Kind& k = kinds[i];
        if (k.Used)
            continue;
        snprintf(k.Name, sizeof k.Name, "%s", name);
        k.Stack = 102400;
        k.Prio = k.Prio2 = 0;
        k.Threaded = 1;
        k.Used = 1;
        return i;
    }
    return -1;
}

const char* KSTh_GetName(int kind)
{
    return validKind(kind) ? kinds[kind].Name : nullptr;
}

int KSTh_Create(int kind, tKSThFunc fn, void* arg)
{
    if (!validKind(kind) || !fn)
        return -1;
    Kind& k = kinds[kind];
    if (!k.Threaded) {
        fn(arg);
        return 0;
    }
    if (running(kind)) {
        LogErrF(EC_General, "Thread '%s' is already running", k.Name);
        return -1;
    }
    if (k.Thread.Valid)
        Plat_ThreadJoin(&k.Thread, -1);   /* ended before: collect it */
    unsigned gen = k.Gen.fetch_add(1) + 1;
    auto rec = std::make_unique<StartRec>(StartRec{kind, gen, fn, arg, k.Prio});
    setRunning(kind, true);
    int rv = Plat_ThreadCreate(&k.Thread, stackFor(k.Stack), trampoline, rec.get());
    if (rv != 0) {
        setRunning(kind, false);
        LogErrF(EC_General, "Can't create thread '%s': %s", k.Name, strerror(rv));
        return -1;
    }
    rec.release();
    return 0;
}

void KSTh_Exit(int kind)
{
    /* Returning from the work does the bookkeeping; a thread that wants to stop early returns. */
    if (validKind(kind) && Plat_IsThread(&kinds[kind].Thread))
        setRunning(kind, false);
}

int KSTh_IsRunning(int kind)
{
    /* no table filled yet: no kind is in use, so none runs (the question fills nothing) */
    return kind >= 0 && kind < KSTh_nKinds && kinds[kind].Used && running(kind);
}

int KSTh_AnyRunning(uint64_t kindBits)
{
    return (runningMask.load() & kindBits) != 0;
}

int KSTh_Join(int kind, double timeout)
{
    if (!validKind(kind))
        return 0;
    Kind& k = kinds[kind];
    if (!k.Thread.Valid)
        return 0;
    return Plat_ThreadJoin(&k.Thread, timeout) == 0 ? 0 : -1;
}

void KSTh_Cancel(int kind)
{
    if (!validKind(kind))
        return;
    Kind& k = kinds[kind];
    k.Gen.fetch_add(1);
    Plat_ThreadDetach(&k.Thread);
    setRunning(kind, false);
    k.Tid = 0;
}

int KSTh_SetAttr(int kind, int attr, int64_t value)
{
    if (!validKind(kind))
        return -1;
    Kind& k = kinds[kind];
    switch (attr) {
    case KSTH_ATTR_STACK: k.Stack = value; return 0;
    case KSTH_ATTR_PRIO: k.Prio = value; return 0;
    case KSTH_ATTR_PRIO2: k.Prio2 = value; return 0;
    case KSTH_ATTR_THREADED: k.Threaded = value != 0; return 0;
    default: return -1;
    }
}

int64_t KSTh_GetAttr(int kind, int attr)
{
    if (!validKind(kind))
        return -1;
    const Kind& k = kinds[kind];
    switch (attr) {
    case KSTH_ATTR_STACK: return k.Stack;
    case KSTH_ATTR_PRIO: return k.Prio;
    case KSTH_ATTR_PRIO2: return k.Prio2;
    case KSTH_ATTR_TID: return k.Tid.load();
    case KSTH_ATTR_THREADED: return k.Threaded;
    default: return -1;
    }
}

void KSTh_SetSingleThread(void)
{
    for (int kind : {KSTh_Main, KSTh_Logging, KSTh_DStore, KSTh_SimStart, KSTh_SimStop})
        KSTh_SetAttr(kind, KSTH_ATTR_THREADED, 0);
}

void KSTh_ApplyPrioToCaller(int kind)
{
    if (!validKind(kind) || kinds[kind].Prio == 0)
        return;
    int rv = Plat_ThreadSetNice(niceFor(kinds[kind].Prio));
    if (rv != 0)
        Log("Thread '%s': priority %d not applied (%s)\n", kinds[kind].Name, (int)kinds[kind].Prio, strerror(rv));
}

/* ---------------- Critical sections ---------------- */

int KSTh_MutexInit(tKSThMutex* m)
{
    return Plat_MutexInitRecursive(m) == 0 ? 0 : -1;
}

void KSTh_MutexLock(tKSThMutex* m)
{
    pthread_mutex_lock(m);
}

void KSTh_MutexUnlock(tKSThMutex* m)
{
    pthread_mutex_unlock(m);
}

void KSTh_MutexDelete(tKSThMutex* m)
{
    pthread_mutex_destroy(m);
}

/* ---------------- Worker jobs of the driver library ---------------- */

namespace {

constexpr int nJobSlots = 32;

struct JobSlot {
    tPlatThread  Thread;
    int          Used;
    tKSThJobFunc Fn;
    void*        Inst;
};

JobSlot jobSlots[nJobSlots];
std::mutex jobLock;

void* jobTrampoline(void* p)
{
    JobSlot* s = static_cast<JobSlot*>(p);
    s->Fn(s->Inst);
    return nullptr;
}

JobSlot* jobSlot(const int* tid)
{
    if (!tid || *tid < 1 || *tid > nJobSlots)
        return nullptr;
    return &jobSlots[*tid - 1];
}

} // namespace

int KSTh_JobCreate(int* tid, int hint, tKSThJobFunc fn, void* inst)
{
    (void)hint;
    if (!tid || !fn)
        return 22;
    if (!kinds[KSTh_Driver].Threaded) {
        *tid = 0;
        fn(inst);
        return 0;
    }
    std::lock_guard<std::mutex> g(jobLock);
    for (int i = 0; i < nJobSlots; i++) {
        JobSlot& s = jobSlots[i];
        if (s.Used)
            continue;
        s.Fn = fn;
        s.Inst = inst;
        int rv = Plat_ThreadCreate(&s.Thread, stackFor(kinds[KSTh_Driver].Stack), jobTrampoline, &s);
        if (rv != 0)
            return rv == EAGAIN ? 11 : rv == EINVAL ? 22 : rv;
        s.Used = 1;
        *tid = i + 1;
        return 0;
    }
    return 11;
}

int KSTh_JobDetach(int* tid)
{
    JobSlot* s = jobSlot(tid);
    if (!s || !s->Used)
        return -1;
    Plat_ThreadJoin(&s->Thread, -1);
    std::lock_guard<std::mutex> g(jobLock);
    s->Used = 0;
    *tid = 0;
    return 0;
}

int KSTh_JobDelete(int* tid)
{
    /* A job cannot be killed safely; it works on the caller's instance, so wait until it ends
     * before the caller frees that instance. */
    return KSTh_JobDetach(tid);
}
