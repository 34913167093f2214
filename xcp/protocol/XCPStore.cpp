/*
 * XCP measurement storage (see XCPStore.h for modes, states and locks).
 *
 * Design notes.
 * - Ring buffers: a buffer of k vectors of the stream's record size holds at most k - 1
 *   records (one vector stays free: equal positions mean empty). Positions advance by whole
 *   records, so a record never straddles the wrap. The acquisition thread is the only
 *   producer of a ring, the storage thread its only consumer.
 * - Jobs (thread mode): a posting operation copies what the job needs into the job (strings
 *   as heap copies, measurement records by value) so the caller's data may go at once; the
 *   storage thread frees them. The pending count says how many jobs are not done yet.
 * - Release: in thread mode Delete only marks the slot (status 4); the thread releases marked
 *   slots after each job that succeeded, so jobs queued before the Delete still find it.
 * - Files are written in place, as the data storage writes its MDF files: the MDF writer links
 *   each data block only once it is whole, so a killed process leaves a file that readers of
 *   unfinished files read up to its last linked block. The buffered records become such a block
 *   every FLUSH_INTERVAL of wall time (by the writing call in direct mode, by the storage thread
 *   in thread mode), so a kill loses at most the records of that last interval.
 */
#include "xcp/protocol/XCPStore.h"
#include "xcp/protocol/xcpStoreInt.h"

#include "xcp/a2l/A2L.h"

#include "core/Core.h"
#include "platform/Platform.h"
#include "quantities/Mdf.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

const char* const TOOL = "Kestrion XCP module";
const char* const TOOL_VERSION = "2.0";
constexpr double  FLUSH_INTERVAL = 0.2;   /* s of wall time between data blocks of a file */

struct Buffer {
    int        Size;
    uint8_t*   Mem;
    int        VecSize;
    int        ReqSize;
    int        Usable;
    int        nVecs;
    tKSThMutex Lock;
    int        Wr, Rd;
};

} // namespace

struct tXCPStore {
    char*            FName;   /* malloc */
    char*            Path;    /* malloc */
    const char*      Tool;
    const char*      ToolVersion;
    std::atomic<int> Status;
    int              FileCounter;
    tMdfWriter*      Mdf;
    tA2LProject*     Project;   /* not owned */
    double           StartTime; /* s, SysGetTime clock */
    tMdfStream*      Streams[XCPSTORE_STREAMS];
    int              nStreams;
    tKSThMutex       Lock;
    Buffer           Bufs[XCPSTORE_STREAMS];
    int              FileOpen;
    double           LastFlush;   /* s, SysGetTime: the records so far became a data block */
    std::atomic<int> Deleting;   /* thread mode: Delete posted, no more records */
};

namespace {

enum {
    J_NEXTFILE = 1,
    J_OPEN = 2,
    J_DELETE = 3,
    J_ADDSTREAM = 4,
    J_ADDCHANNEL = 5,
    J_ADDCHANNELFREE = 6,
    J_ADDCHANNELLIST = 7,
    J_SETRECSIZE = 8,
    J_WRITE = 9,
    J_CLOSESTREAM = 10,
    J_CLOSEFILE = 11,
    J_CLEANUP = 12
};

struct Job {
    int             Kind;
    tXCPStore*      Slot;
    int             I[4];
    int64_t         L;
    double          D;
    char*           S[2];          /* heap copies owned by the job */
    tA2LProject*    Project;
    tA2LMeasurement* M;            /* AddChannelFree: heap copies owned by the job */
    tA2LCompuMethod* Cm;
    const tA2LMeasurement* MRef;   /* AddChannel: records the caller keeps */
    const tA2LCompuMethod* CmRef;
};

tXCPStore        slots[XCPSTORE_SLOTS];
Job              queue[XCPSTORE_QUEUE];
int              qWr = 0, qRd = 0;
std::atomic<int> pending{0};
tKSThMutex       qLock;
bool             qLockMade = false;
bool             threadMode = false;
std::atomic<int> runFlag{0};
bool             threadStarted = false;
void* (*bufAlloc)(size_t) = malloc;

struct Guard {
    tKSThMutex* M;
    explicit Guard(tKSThMutex* m) : M(m) { KSTh_MutexLock(M); }
    ~Guard() { KSTh_MutexUnlock(M); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

bool validSlot(const tXCPStore* s)
{
    return s && s >= slots && s < slots + XCPSTORE_SLOTS && s->Status != 0;
}

/* Frees what a job owns. */
void freeOwned(Job& j)
{
    free(j.S[0]);
    free(j.S[1]);
    j.S[0] = j.S[1] = nullptr;
    if (j.M) {
        A2L_FreeMeasurement(j.M);
        free(j.M);
        j.M = nullptr;
    }
    if (j.Cm) {
        A2L_FreeCompuMethod(j.Cm);
        free(j.Cm);
        j.Cm = nullptr;
    }
}

/* -1: queue full, the job is lost (its copies are freed). */
int post(Job j)
{
    {
        Guard g(&qLock);
        int next = (qWr + 1) % XCPSTORE_QUEUE;
        if (next != qRd) {
            queue[qWr] = j;
            qWr = next;
            pending++;
            return 0;
        }
    }
    freeOwned(j);
    return -1;
}

/* ---------------- names ---------------- */

bool endsWithExt(const std::string& n, const char* ext)
{
    size_t e = strlen(ext);
    return n.size() >= e && strcasecmp(n.c_str() + n.size() - e, ext) == 0;
}

std::string stripExt(const std::string& n, const char* ext)
{
    return endsWithExt(n, ext) ? n.substr(0, n.size() - strlen(ext)) : n;
}

void complete(tXCPStore* s, std::string name)
{
    const char* ext = mdf_GetFileExt(nullptr);
    if (!endsWithExt(name, ext)) {
        size_t slash = name.find_last_of("/\\");
        size_t dot = name.find_last_of('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            name.resize(dot);
        name += ext;
    }
    free(s->FName);
    s->FName = Str_Dup(name.c_str());
    free(s->Path);
    s->Path = Str_Dup(EnvUtils_PathJoin(4, SimCore.Dir.Project, SimCore.Dir.SimOutput, SimCore.Dir.SubProject,
                                        name.c_str()));
}

std::string defaultBase(const tA2LProject* p)
{
    std::string base;
    if (p && p->Name && p->Name[0]) {
        base = std::string(p->Name) + "_";
        if (p->nModules == 1 && p->Modules && p->Modules[0].Name && p->Modules[0].Name[0])
            base += std::string(p->Modules[0].Name) + "_";
    } else {
        base = "DAQ_Data_";
    }
    char stamp[1024];
    SysStrFTime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", nullptr);
    return base + stamp;
}

void setBufferShape(Buffer& b, int recordSize)
{
    Guard g(&b.Lock);
    b.VecSize = recordSize > 0 ? recordSize : 1;
    b.nVecs = b.Size / b.VecSize;
    b.Usable = b.nVecs * b.VecSize;
    b.Wr = b.Rd = 0;
}

/* ---------------- the work (direct mode, or the storage thread) ---------------- */

int doNextFile(tXCPStore* s, const char* fname, tA2LProject* project)
{
    for (Buffer& b : s->Bufs) {
        Guard g(&b.Lock);
        b.Wr = b.Rd = b.VecSize = b.ReqSize = b.Usable = 0;
    }
    if (!s->Mdf)
        s->Mdf = mdf_Create();
    if (project)
        s->Project = project;
    int old = s->FileCounter++;
    if (!s->FName) {
        complete(s, defaultBase(s->Project));
        return 0;
    }
    std::string cur = stripExt(s->FName, mdf_GetFileExt(nullptr));
    if (fname && strncasecmp(cur.c_str(), fname, cur.size()) != 0) {
        complete(s, cur);
        return 0;
    }
    if (old >= 2) {
        size_t us = cur.find_last_of('_');
        if (us != std::string::npos)
            cur.resize(us);
    }
    if (s->FileCounter > 1 && s->FileCounter == old + 1) {
        cur += '_';
        cur += std::to_string(s->FileCounter);
    }
    complete(s, cur);
    return 0;
}

int doOpen(tXCPStore* s)
{
    s->Tool = TOOL;
    s->ToolVersion = TOOL_VERSION;
    if (!s->Mdf)
        s->Mdf = mdf_Create();
    if (!s->Path || !s->Mdf || EnvUtils_MkDirForFile(s->Path) != 0 ||
        mdf_FileOpen(s->Mdf, s->Path, s->Tool, s->ToolVersion) != 0) {
        LogErrF(EC_General, "Failed to create %s: %s", s->FName ? s->FName : "", strerror(errno));
        return -1;
    }
    s->FileOpen = 1;
    s->LastFlush = SysGetTime();
    return 0;
}

/* The records written so far become a linked data block once FLUSH_INTERVAL has passed (now:
 * the caller's SysGetTime). Only where the MDF writer works (direct mode: the writing thread). */
void flushDue(tXCPStore* s, double now)
{
    if (!s->FileOpen || !s->Mdf || now - s->LastFlush < FLUSH_INTERVAL)
        return;
    s->LastFlush = now;
    mdf_FileFlush(s->Mdf);
}

int doAddStream(tXCPStore* s, int idx, int recordSize, int flags, const char* name, const char* path)
{
    if (!s->Mdf)
        return -1;
    tMdfStream* st = mdf_StreamOpen(s->Mdf, recordSize, 0, flags);
    if (!st)
        return -1;
    {
        Guard g(&s->Lock);
        s->Streams[idx] = st;
    }
    setBufferShape(s->Bufs[idx], recordSize);
    mdf_StreamCfgSource(st, name, path, s->Project ? s->Project->HeaderComment : nullptr, 1, 0);
    return idx;
}

tMdfStream* streamOf(tXCPStore* s, int idx)
{
    if (idx < 0 || idx >= XCPSTORE_STREAMS)
        return nullptr;
    Guard g(&s->Lock);
    return s->Streams[idx];
}

int doSetRecordSize(tXCPStore* s, int idx, int size)
{
    if (idx < 0 || idx >= XCPSTORE_STREAMS)
        return -1;
    s->Bufs[idx].ReqSize = size;
    tMdfStream* st = streamOf(s, idx);
    int         rv = st ? mdf_StreamCfgRecordSize(st, size, 0) : -1;
    setBufferShape(s->Bufs[idx], size);
    return rv;
}

/* endTime NaN: none, the writer takes the last record's time. */
int doCloseStream(tXCPStore* s, int idx, double endTime)
{
    tMdfStream* st = streamOf(s, idx);
    if (!st)
        return -1;
    if (!std::isnan(endTime))
        mdf_StreamSetEndValue(st, endTime);
    int rv = mdf_StreamClose(st);
    Guard g(&s->Lock);
    s->Streams[idx] = nullptr;
    return rv;
}

int doCloseFile(tXCPStore* s, double startTime)
{
    for (int i = XCPSTORE_STREAMS - 1; i >= 0; i--)
        if (streamOf(s, i))
            doCloseStream(s, i, NAN);   /* a stream the caller left open: its records' range */
    s->StartTime = startTime;
    if (!s->FileOpen)
        return 0;
    s->FileOpen = 0;
    int rv = s->Mdf ? mdf_FileCloseAtAppTime(s->Mdf, startTime) : -1;
    return rv < 0 ? rv : 0;
}

/* Writes the buffered records of a stream, at most max of them. */
int drain(tXCPStore* s, int idx, int max)
{
    Buffer&     b = s->Bufs[idx];
    tMdfStream* st = streamOf(s, idx);
    if (!st)
        return -1;
    for (int n = 0; n < max; n++) {
        int rd, vec;
        {
            Guard g(&b.Lock);
            if (b.Usable == 0 || b.Rd == b.Wr)
                break;
            rd = b.Rd;
            vec = b.VecSize;
        }
        mdf_StreamWrite(st, b.Mem + rd, vec, 1);
        Guard g(&b.Lock);
        b.Rd = (b.Rd + vec) % b.Usable;
    }
    return 0;
}

void release(tXCPStore* s)
{
    for (int i = XCPSTORE_STREAMS - 1; i >= 0; i--)
        if (s->Streams[i])
            doCloseStream(s, i, NAN);
    doCloseFile(s, s->StartTime);
    mdf_Delete(s->Mdf);
    s->Mdf = nullptr;
    free(s->FName);
    free(s->Path);
    s->FName = s->Path = nullptr;
    for (Buffer& b : s->Bufs) {
        free(b.Mem);
        b.Mem = nullptr;
        KSTh_MutexDelete(&b.Lock);
    }
    KSTh_MutexDelete(&s->Lock);
    s->nStreams = 0;
    s->Status = 0;
}

/* 0 done, -1 failed (the thread then sleeps before the next job). */
int runJob(Job& j)
{
    tXCPStore* s = j.Slot;
    int        rv = 0;
    if (s && s->Status == 0)
        j.Kind = -j.Kind;   /* the slot went before the job: nothing to do but free its copies */
    switch (j.Kind) {
    case J_NEXTFILE:
        rv = doNextFile(s, j.S[0], j.Project);
        break;
    case J_OPEN:
        rv = doOpen(s);
        break;
    case J_DELETE:
        s->Status = 4;
        break;
    case J_ADDSTREAM:
        rv = doAddStream(s, j.I[0], j.I[1], j.I[2], j.S[0], j.S[1]) < 0 ? -1 : 0;
        break;
    case J_ADDCHANNEL: {
        tMdfStream* st = streamOf(s, j.I[0]);
        rv = st ? mdf_StreamAddChannel(st, j.MRef, j.CmRef, j.L, j.I[1], j.I[2], j.I[3]) : -1;
        break;
    }
    case J_ADDCHANNELFREE: {
        tMdfStream* st = streamOf(s, j.I[0]);
        rv = st ? mdf_StreamAddChannel(st, j.M, j.Cm, j.L, j.I[1], j.I[2], j.I[3]) : -1;
        break;
    }
    case J_ADDCHANNELLIST: {
        tMdfStream* st = streamOf(s, j.I[0]);
        rv = st ? mdf_StreamAddChannelList(st, s->Project, (uint32_t)j.I[1], (uint32_t)j.I[2], j.L, j.I[3]) : -1;
        break;
    }
    case J_SETRECSIZE:
        rv = doSetRecordSize(s, j.I[0], j.I[1]);
        break;
    case J_WRITE: {
        Buffer& b = s->Bufs[j.I[0]];
        int     vec;
        {
            Guard g(&b.Lock);
            vec = b.VecSize ? b.VecSize : (b.ReqSize ? b.ReqSize : 1);
        }
        rv = drain(s, j.I[0], j.I[1] / vec);
        break;
    }
    case J_CLOSESTREAM:
        doCloseStream(s, j.I[0], j.D);
        break;
    case J_CLOSEFILE:
        doCloseFile(s, j.D);
        break;
    case J_CLEANUP:
        rv = -1;   /* sleep: a cleared run flag then ends the thread */
        break;
    default:
        break;
    }
    freeOwned(j);
    return rv < 0 ? -1 : 0;
}

/* Thread mode: the data blocks due in every open file (the storage thread alone works on them;
 * a slot's status is read before its file, as XCPStore_New sets it last). */
void flushAll()
{
    const double now = SysGetTime();
    for (tXCPStore& s : slots) {
        const int st = s.Status;
        if (st != 0 && st != 4)
            flushDue(&s, now);
    }
}

void storageThread(void*)
{
    for (;;) {
        Job  j{};
        bool got = false;
        {
            Guard g(&qLock);
            if (qRd != qWr) {
                j = queue[qRd];
                qRd = (qRd + 1) % XCPSTORE_QUEUE;
                got = true;
            }
        }
        if (!got) {
            flushAll();
            SysSleepUs(5000);
            if (!runFlag)
                break;
            continue;
        }
        int rv = runJob(j);
        flushAll();
        if (pending > 0)
            pending--;
        if (rv == 0) {
            for (tXCPStore& s : slots)
                if (s.Status == 4)
                    release(&s);
        } else {
            SysSleepUs(5000);
            if (!runFlag)
                break;
        }
    }
    KSTh_Exit(KSTh_XCP);
}

Job jobFor(int kind, tXCPStore* s)
{
    Job j{};
    j.Kind = kind;
    j.Slot = s;
    return j;
}

} // namespace

void XCPStore_SetBufferAlloc(void* (*alloc)(size_t))
{
    bufAlloc = alloc ? alloc : malloc;
}

int XCPStore_Init(void)
{
    threadMode = KSTh_GetAttr(KSTh_XCP, KSTH_ATTR_THREADED) != 0;
    for (tXCPStore& s : slots) {
        s.FName = s.Path = nullptr;
        s.Status = 0;
        s.Mdf = nullptr;
        s.nStreams = 0;
    }
    qWr = qRd = 0;
    pending = 0;
    if (!qLockMade)
        KSTh_MutexInit(&qLock);
    qLockMade = true;
    return 0;
}

int XCPStore_DeclQuants(void)
{
    return 0;
}

void XCPStore_Cleanup(void)
{
    if (!qLockMade)
        return;
    bool stillRunning = false;
    if (threadStarted && KSTh_IsRunning(KSTh_XCP)) {
        runFlag = 0;
        post(jobFor(J_CLEANUP, nullptr));
        double t0 = SysGetTime();
        while (KSTh_IsRunning(KSTh_XCP) && SysGetTime() - t0 < 10.0)
            SysSleepUs(10000);
        if (KSTh_IsRunning(KSTh_XCP)) {
            LogErrF(EC_General, "XCP Storage: Timeout waiting for backgroundthread to terminate.");
            stillRunning = true;
        } else {
            KSTh_Join(KSTh_XCP, 1.0);
        }
    }
    runFlag = 0;
    threadStarted = false;
    if (!stillRunning) {
        /* jobs the thread did not take are dropped with what they own */
        while (qRd != qWr) {
            freeOwned(queue[qRd]);
            qRd = (qRd + 1) % XCPSTORE_QUEUE;
        }
        pending = 0;
        for (tXCPStore& s : slots)
            if (s.Status != 0)
                release(&s);
    }
    KSTh_MutexDelete(&qLock);
    qLockMade = false;
}

tXCPStore* XCPStore_New(const char* fname, tA2LProject* project, int bufSize)
{
    if (!qLockMade)
        XCPStore_Init();
    tXCPStore* s = nullptr;
    {
        Guard g(&qLock);
        for (tXCPStore& c : slots)
            if (c.Status == 0) {
                s = &c;
                break;
            }
        if (!s)
            return nullptr;
        int size = bufSize > 0 ? bufSize : XCPSTORE_BUFSIZE;
        for (int i = 0; i < XCPSTORE_STREAMS; i++) {
            s->Bufs[i] = Buffer{};
            s->Bufs[i].Size = size;
            s->Bufs[i].Mem = static_cast<uint8_t*>(bufAlloc((size_t)size));
            if (!s->Bufs[i].Mem) {
                /* a slot without its buffers could store nothing: it is not created */
                for (int k = 0; k <= i; k++) {
                    free(s->Bufs[k].Mem);
                    s->Bufs[k].Mem = nullptr;
                }
                LogErrF(EC_General, "XCP Storage: no memory for the stream buffers: %s", strerror(errno));
                return nullptr;
            }
            KSTh_MutexInit(&s->Bufs[i].Lock);
        }
        KSTh_MutexInit(&s->Lock);
        s->FName = s->Path = nullptr;
        s->Tool = TOOL;
        s->ToolVersion = TOOL_VERSION;
        s->FileCounter = 1;
        s->Mdf = mdf_Create();
        s->Project = project;
        s->StartTime = SysGetTime();
        memset(s->Streams, 0, sizeof s->Streams);
        s->nStreams = 0;
        s->FileOpen = 0;
        s->LastFlush = 0;
        s->Deleting = 0;
        s->Status = 1;
    }
    complete(s, fname ? std::string(fname) : defaultBase(project));
    if (threadMode && !threadStarted) {
        threadStarted = true;
        runFlag = 1;
        int rv = KSTh_Create(KSTh_XCP, storageThread, nullptr);
        if (rv != 0) {
            LogErrF(EC_General, "Can't create XCP storage thread (returns %d, %s)\n", rv, strerror(errno));
            runFlag = 0;
        } else if (!KSTh_IsRunning(KSTh_XCP)) {
            LogErrF(EC_General, "XCP: XCP storage thread died prematurely");
            runFlag = 0;
        }
    }
    return s;
}

int XCPStore_NextFile(tXCPStore* s, const char* fname, tA2LProject* project)
{
    if (!validSlot(s))
        return -1;
    if (threadMode) {
        Job j = jobFor(J_NEXTFILE, s);
        j.S[0] = fname ? Str_Dup(fname) : nullptr;
        j.Project = project;
        return post(j);
    }
    return doNextFile(s, fname, project);
}

int XCPStore_Open(tXCPStore* s)
{
    if (!validSlot(s))
        return -1;
    return threadMode ? post(jobFor(J_OPEN, s)) : doOpen(s);
}

int XCPStore_AddStream(tXCPStore* s, int recordSize, int flags, const char* srcName, const char* srcPath)
{
    if (!validSlot(s))
        return -1;
    int idx;
    {
        Guard g(&s->Lock);
        if (s->nStreams >= XCPSTORE_STREAMS)
            return -1;
        idx = s->nStreams++;
        s->Bufs[idx].ReqSize = recordSize;
    }
    if (threadMode) {
        Job j = jobFor(J_ADDSTREAM, s);
        j.I[0] = idx;
        j.I[1] = recordSize;
        j.I[2] = flags;
        j.S[0] = srcName ? Str_Dup(srcName) : nullptr;
        j.S[1] = srcPath ? Str_Dup(srcPath) : nullptr;
        return post(j) < 0 ? -1 : idx;
    }
    return doAddStream(s, idx, recordSize, flags, srcName, srcPath);
}

int XCPStore_AddChannel(tXCPStore* s, int stream, const tA2LMeasurement* m, const tA2LCompuMethod* cm,
                        int64_t addrBase, int chType, int syncType, int chFlags)
{
    if (!validSlot(s) || !m)
        return -1;
    if (threadMode) {
        Job j = jobFor(J_ADDCHANNEL, s);
        j.I[0] = stream;
        j.I[1] = chType;
        j.I[2] = syncType;
        j.I[3] = chFlags;
        j.L = addrBase;
        j.MRef = m;
        j.CmRef = cm;
        return post(j);
    }
    tMdfStream* st = streamOf(s, stream);
    return st ? mdf_StreamAddChannel(st, m, cm, addrBase, chType, syncType, chFlags) : -1;
}

int XCPStore_AddChannelFree(tXCPStore* s, int stream, tA2LMeasurement* m, tA2LCompuMethod* cm, int64_t addrBase,
                            int chType, int syncType, int chFlags)
{
    if (!validSlot(s) || !m)
        return -1;
    Job j = jobFor(J_ADDCHANNELFREE, s);
    j.I[0] = stream;
    j.I[1] = chType;
    j.I[2] = syncType;
    j.I[3] = chFlags;
    j.L = addrBase;
    j.M = static_cast<tA2LMeasurement*>(malloc(sizeof *m));
    j.Cm = cm ? static_cast<tA2LCompuMethod*>(malloc(sizeof *cm)) : nullptr;
    if (!j.M || (cm && !j.Cm)) {
        free(j.M);
        free(j.Cm);
        LogErrF(EC_General, "XCP Storage: %s", strerror(errno));
        return -1;
    }
    /* the contents now belong to the job */
    memcpy(static_cast<void*>(j.M), m, sizeof *m);
    memset(static_cast<void*>(m), 0, sizeof *m);
    if (cm) {
        memcpy(static_cast<void*>(j.Cm), cm, sizeof *cm);
        memset(static_cast<void*>(cm), 0, sizeof *cm);
    }
    if (threadMode)
        return post(j);
    return runJob(j);
}

int XCPStore_AddChannelList(tXCPStore* s, int stream, uint32_t first, uint32_t end, int64_t addrBase, int ext)
{
    if (!validSlot(s))
        return -1;
    if (threadMode) {
        Job j = jobFor(J_ADDCHANNELLIST, s);
        j.I[0] = stream;
        j.I[1] = (int)first;
        j.I[2] = (int)end;
        j.I[3] = ext;
        j.L = addrBase;
        return post(j);
    }
    tMdfStream* st = streamOf(s, stream);
    return st ? mdf_StreamAddChannelList(st, s->Project, first, end, addrBase, ext) : -1;
}

int XCPStore_SetRecordSize(tXCPStore* s, int stream, int recordSize)
{
    if (!validSlot(s) || stream < 0 || stream >= XCPSTORE_STREAMS)
        return -1;
    if (threadMode) {
        s->Bufs[stream].ReqSize = recordSize;
        Job j = jobFor(J_SETRECSIZE, s);
        j.I[0] = stream;
        j.I[1] = recordSize;
        return post(j);
    }
    return doSetRecordSize(s, stream, recordSize);
}

int XCPStore_Start(tXCPStore* s)
{
    int st = validSlot(s) ? s->Status.load() : 0;
    if (st >= 1 && st <= 3)
        s->Status.compare_exchange_strong(st, 3);
    return 0;
}

int XCPStore_Pause(tXCPStore* s)
{
    int st = validSlot(s) ? s->Status.load() : 0;
    if (st >= 1 && st <= 3)
        s->Status.compare_exchange_strong(st, 2);
    return 0;
}

int XCPStore_Write(tXCPStore* s, int stream, const void* data, int len)
{
    if (!s || stream < 0 || stream >= XCPSTORE_STREAMS || s->Status != 3 || s->Deleting || len <= 0 || !data)
        return 0;
    Buffer& b = s->Bufs[stream];
    if (!threadMode) {
        if (b.Usable == 0)
            return len;
        tMdfStream* st = s->Streams[stream];
        if (!st)
            return 0;
        const int rv = mdf_StreamWrite(st, data, len, 1) < 0 ? -len : len;
        flushDue(s, SysGetTime());
        return rv;
    }
    int copied = 0;
    {
        Guard g(&b.Lock);
        if (b.Usable == 0)
            return len;
        int            vec = b.VecSize ? b.VecSize : b.ReqSize;
        const uint8_t* src = static_cast<const uint8_t*>(data);
        for (int off = 0; vec > 0 && off + vec <= len; off += vec) {
            int freeBytes = ((b.Rd - b.Wr - 1) % b.Usable + b.Usable) % b.Usable;
            if (freeBytes < vec)
                break;
            memcpy(b.Mem + b.Wr, src + off, (size_t)vec);
            b.Wr = (b.Wr + vec) % b.Usable;
            copied += vec;
        }
    }
    if (copied == 0)
        return 0;
    Job j = jobFor(J_WRITE, s);
    j.I[0] = stream;
    j.I[1] = len;
    return post(j) < 0 ? 0 : copied;
}

int XCPStore_CloseStream(tXCPStore* s, int stream, double endTime)
{
    if (!validSlot(s) || stream < 0 || stream >= XCPSTORE_STREAMS)
        return -1;
    if (threadMode) {
        Job j = jobFor(J_CLOSESTREAM, s);
        j.I[0] = stream;
        j.D = endTime;
        return post(j);
    }
    return doCloseStream(s, stream, endTime);
}

int XCPStore_CloseFile(tXCPStore* s, double startTime)
{
    if (!validSlot(s))
        return -1;
    if (threadMode) {
        Job j = jobFor(J_CLOSEFILE, s);
        j.D = startTime;
        return post(j);
    }
    doCloseFile(s, startTime);
    return 0;
}

int XCPStore_WaitIdle(double maxSec)
{
    if (!threadMode)
        return 0;
    if (maxSec < 0)
        return pending;
    double t0 = SysGetTime();
    while (pending > 0 && runFlag && SysGetTime() - t0 < maxSec)
        SysSleepUs(1000);
    return pending;
}

int XCPStore_Delete(tXCPStore* s)
{
    if (!validSlot(s))
        return 0;
    if (threadMode && runFlag) {
        /* writes stop at once; the jobs queued before still find the slot */
        s->Deleting = 1;
        if (post(jobFor(J_DELETE, s)) < 0) {
            s->Deleting = 0;
            return -1;
        }
        return 0;
    }
    release(s);
    return 0;
}

const char* XCPStore_GetFName(const tXCPStore* s)
{
    return s ? s->FName : nullptr;
}

const char* XCPStore_GetPath(const tXCPStore* s)
{
    return s ? s->Path : nullptr;
}

int XCPStore_GetStatus(const tXCPStore* s)
{
    return s ? s->Status.load() : 0;
}

void XCPStore_Dump(const tXCPStore* s)
{
    if (!s)
        return;
    Log("XCP Storage:\n");
    Log("Status  = %d\n", s->Status.load());
    Log("FName   = '%s'\n", s->FName ? s->FName : "");
    for (int i = 0; i < s->nStreams && i < XCPSTORE_STREAMS; i++) {
        const Buffer& b = s->Bufs[i];
        Log("Buf[%d]     = %p\n", i, static_cast<const void*>(b.Mem));
        Log("BufSize[%d] = %d %d vecs\n", i, b.Usable, b.nVecs);
        Log("VecSize[%d] = %d (%d)\n", i, b.VecSize, b.ReqSize);
    }
}
