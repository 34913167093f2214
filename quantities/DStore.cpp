/*
 * Data storage: result files, their channels and rings, the sampling, the saves and the writer.
 *
 * Design notes
 * ------------
 * A file slot (one of DSTORE_MAX_FILES) moves through three states:
 *
 *     Idle --DStoreStart--> Open --overflow, write error--> Stopped
 *       ^                     |                                |
 *       +-----DStoreStop------+--------------------------------+
 *
 *   Idle     channels, quantities, path and info keys are being collected.
 *   Open     DStore_Sample fills the rings every cycle, the writer empties them.
 *   Stopped  nothing more is accepted; what was accepted before is still written.
 *   DStoreStop completes the file and its ".info" and forgets the run (back to Idle).
 *
 * Each stored channel has two rings under its own lock:
 *   Save  records waiting for the writer. Only the writer moves its tail, after the records are
 *         in the file, so the sampler never overwrites a record being written. A full Save ring
 *         is the overflow: "DataStorage: SaveBuffer overflow. Storage is stopped."
 *   Hist  the history of the collect modes, overwritten oldest first, with each record's time.
 *         DStoreSaveBegin moves the last histMs of it into Save; samples then go to Save until
 *         the follow-up time has passed or DStoreSaveEnd.
 * In mode SaveAll saving starts with the file and no history is kept.
 *
 * Locks: the channel lock guards the rings and the save state (sampler, DStoreWrite, saves,
 * writer). The file's IO lock keeps the writer, the announcing of late channels, DStoreStart and
 * DStoreStop apart; the sampler never takes it. The sampler itself does no allocation and no
 * formatting: it copies the flat list of (address, size) into the ring slot.
 *
 * The storing call of a run without the "dstore" thread (DStore_WriterCycle) passes at most every
 * PASS_CYCLES cycles: the locks, the clock and the call per record of a pass cost more than the
 * records. A Save ring half full, a measurement record or an error's stop make the next cycle's
 * pass due; DStoreSaveBegin, DStoreSaveEnd and DStoreGetStatus first write what the skipped
 * passes would have written, so a save finds the rings, and the status the counts, as after a
 * pass in every cycle. Only the file on disk lags by those cycles (its flushes lag anyway).
 */
#include "quantities/DStoreInt.h"

#include "core/Core.h"
#include "params/Info.h"
#include "platform/Platform.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <span>

namespace {

std::array<tDStoreFile, DSTORE_MAX_FILES> files;
std::mutex slotLock;                       /* creating and deleting files, adding channels */
/* 1 + the highest slot in use (written under slotLock): the loops of every cycle stop there
 * instead of looking at every slot */
std::atomic<int> nSlots{0};

/* The slots that may be in use. */
std::span<tDStoreFile> usedSlots(void)
{
    return std::span<tDStoreFile>(files.data(), (size_t)nSlots.load(std::memory_order_acquire));
}
int64_t bufSize = DSTORE_BUFSIZE_DEFAULT;

std::mutex resultsLock;
std::vector<std::string> results;          /* result files closed since the last reset */
std::atomic<int> nClosed{0};

/* the "dstore" thread */
std::mutex thrLock;
std::condition_variable thrCv;
bool thrStop = false;
std::atomic<bool> thrRunning{false};

constexpr double FLUSH_INTERVAL = 0.2;     /* s of wall time between flushes of the file */
constexpr int PASS_CYCLES = 16;            /* cycles between the passes of DStore_WriterCycle */
constexpr const char* DEFAULT_SPEC = "%t_%D_%T%?";

bool valid(const tDStoreFile* f)
{
    return f && f >= &files[0] && f < &files[0] + DSTORE_MAX_FILES && f->InUse;
}

tDSChannel* chan(tDStoreFile* f, int ch)
{
    if (!valid(f) || ch < 0 || ch >= f->nCh.load(std::memory_order_acquire))
        return nullptr;
    return f->Ch[(size_t)ch].get();
}

double cycleTime(void)
{
    return SimCore.DeltaT > 0 ? SimCore.DeltaT : 0.001;
}

/* ---------------- the rings ---------------- */

void fill(const tDSChannel* c, uint8_t* d)
{
    /* most quantities are doubles: their copies need no test of the size, and four at a time
     * share the loop's step */
    for (const tDSMove& m : c->Moves8)
        memcpy(d + m.Off, m.Src, 8);
    for (const tDSMove& m : c->MovesOther) {
        switch (m.Size) {
        case 4: memcpy(d + m.Off, m.Src, 4); break;
        case 2: memcpy(d + m.Off, m.Src, 2); break;
        default: d[m.Off] = *static_cast<const uint8_t*>(m.Src); break;
        }
    }
}

/* One record at time t into the ring its save state selects (channel lock held); true on an
 * overflow of the Save ring. src NULL: sample the flat list. */
bool pushRecord(tDSChannel* c, const uint8_t* src, double t)
{
    if (c->Saving && t > c->SaveUntil)
        c->Saving = false;
    tDSRing* r;
    if (c->Saving) {
        r = &c->Save;
        if (r->full())
            return true;
    } else {
        r = &c->Hist;
        if (!r->Cap)
            return false;
        if (r->full())
            r->Tail++;
        r->T[(size_t)(r->Head % r->Cap)] = t;
    }
    uint8_t* d = r->slot(r->Head);
    if (src)
        memcpy(d, src, r->Rec);
    else
        fill(c, d);
    r->Head++;
    return false;
}

/* Starts or changes a save (channel lock held); true on an overflow. */
bool beginSave(tDSChannel* c, int32_t histMs, int32_t followMs, double t)
{
    double until = followMs < 0 ? INFINITY : t + followMs / 1000.0 - 0.5 * c->dtSample;
    if (c->Saving) {
        /* a begin never shortens a running save */
        if (until > c->SaveUntil)
            c->SaveUntil = until;
        return false;
    }
    if (c->Hist.Cap && c->Hist.count()) {
        tDSRing& h = c->Hist;
        uint64_t n = h.count();
        if (histMs >= 0) {
            /* the records younger than histMs, counted back from the newest */
            double newest = h.T[(size_t)((h.Head - 1) % h.Cap)];
            double lim = histMs / 1000.0 - 0.5 * c->dtSample;
            uint64_t k = 0;
            while (k < n && newest - h.T[(size_t)((h.Head - 1 - k) % h.Cap)] < lim)
                k++;
            n = k;
        }
        if (c->Save.Cap - c->Save.count() < n)
            return true;
        for (uint64_t i = h.Head - n; i < h.Head; i++)
            memcpy(c->Save.slot(c->Save.Head++), h.slot(i), h.Rec);
        h.Tail = h.Head;
    }
    c->Saving = followMs != 0;
    c->SaveUntil = until;
    return false;
}

void overflow(tDStoreFile* f)
{
    int open = DSF_Open;
    if (f->State.compare_exchange_strong(open, DSF_Stopped) && !f->OverflowSaid++)
        LogWarnText(EC_General, "DataStorage: SaveBuffer overflow. Storage is stopped.");
}

/* ---------------- channels ---------------- */

void resolve(tDSChannel* c)
{
    c->Items.clear();
    c->Moves8.clear();
    c->MovesOther.clear();
    c->Cols.clear();
    c->RecSize = 0;
    for (tDDictEntry* e : c->Entries) {
        uint32_t size = (uint32_t)DDTypeInfo[e->Type].Size;
        c->Items.push_back({e->Addr, size});
        (size == 8 ? c->Moves8 : c->MovesOther).push_back({e->Addr, (uint32_t)c->RecSize, size});
        c->Cols.push_back({e->Name, e->Unit ? e->Unit : "", e->Type});
        c->RecSize += (int)size;
    }
    c->Resolved = true;
}

/* Rings and save state of a channel that is to be stored. */
void setupChannel(const tDStoreFile* f, tDSChannel* c)
{
    double dt = cycleTime();
    if (c->Kind == DSCH_Sampled) {
        c->Interval = std::max(1, (int)std::lround(1.0 / (c->Rate * dt)));
        c->dtSample = c->Interval * dt;
        c->Phase = c->Interval - 1;   /* the first cycle samples */
    } else {
        c->dtSample = dt;
    }
    uint32_t rec = (uint32_t)c->RecSize;
    uint32_t cap = (uint32_t)std::min<int64_t>(std::max<int64_t>(2, bufSize / rec), INT32_MAX / (int64_t)rec);
    bool collect = f->Mode != DSM_SaveAll;
    std::lock_guard<tDSLock> lk(c->Lock);
    c->Save.init(rec, cap, false);
    if (collect)
        c->Hist.init(rec, cap, true);
    else
        c->Hist = tDSRing();
    c->Saving = !collect;
    c->SaveUntil = INFINITY;
    c->Discard = 0;
    c->nWritten = 0;
    c->InFile = false;
    c->Stored = true;
}

tDSChanLayout layoutOf(const tDSChannel* c)
{
    tDSChanLayout lay;
    lay.RecSize = c->RecSize;
    lay.Compress = c->Compress;
    if (c->Kind == DSCH_Sampled)
        lay.Cols = &c->Cols;
    else
        lay.Meas = &c->Meas;
    lay.HasSource = c->HasSource;
    lay.SrcType = c->SrcType;
    lay.SrcName = c->SrcName.c_str();
    lay.SrcPath = c->SrcPath.c_str();
    lay.SrcComment = c->SrcComment.c_str();
    return lay;
}

/* ---------------- the file ---------------- */

void ioError(tDStoreFile* f)
{
    f->State.store(DSF_Stopped);
    if (!f->ErrSaid++)
        LogWarnF(EC_General, "DataStorage: Can't write result file '%s': %s. Storage is stopped.", f->FName.c_str(),
                 strerror(f->Out && f->Out->Err ? f->Out->Err : EIO));
}

std::vector<tDSColumn> storedColumns(tDStoreFile* f)
{
    std::vector<tDSColumn> cols;
    int n = f->nCh.load();
    for (int i = 0; i < n; i++) {
        tDSChannel* c = f->Ch[(size_t)i].get();
        if (c->Stored && c->Kind == DSCH_Sampled)
            cols.insert(cols.end(), c->Cols.begin(), c->Cols.end());
    }
    return cols;
}

/* The ".info" of the result file: written whole when the file opens and again at its close.
 * false when it could not be written (the one warning of the file names it). Neither copy waits
 * for the disk: each is written whole under a temporary name and renamed, so a reader finds the
 * old description or the new one, never a torn one, and the result file beside it is written in
 * place without waiting either. */
bool writeInfo(tDStoreFile* f)
{
    tInfo* inf = f->Info;
    DStoreInfo_SetLayout(inf, f->Fmt, storedColumns(f));
    if (SimCore.TestRun.Name[0])
        InfoSetString(inf, "Testrun", SimCore.TestRun.Name);
    InfoSetDouble(inf, "SimParam.DeltaT", SimCore.DeltaT);
    if (SimCore.RandomSeedUsed)
        InfoSetInt(inf, "RandomSeed", SimCore.RandomSeed);
    if (f->Hook)
        f->Hook(f, inf);
    std::string path = f->FName + ".info";
    if (InfoWriteNoSync(inf, path.c_str()) == 0) {
        f->InfoOnDisk = true;
        return true;
    }
    if (!f->ErrSaid++)
        LogWarnF(EC_General, "DataStorage: Can't write '%s': %s", path.c_str(), strerror(errno));
    return false;
}

void announce(tDStoreFile* f, int i, tDSChannel* c)
{
    tDSChanLayout lay = layoutOf(c);
    if (f->Fmt->AddChannel(f->Out.get(), i, &lay) == 0) {
        c->InFile = true;
        return;
    }
    c->Stored = false;
    if (f->Out->Err)
        ioError(f);   /* its descriptions did not fit */
    else
        LogWarnF(EC_General, "DataStorage: channel %d can't be stored in '%s'", i, f->FName.c_str());
}

/* Writes what the channel's Save ring holds; false after a write error. */
bool drain(tDStoreFile* f, int i, tDSChannel* c)
{
    tDSOut* o = f->Out.get();
    /* the lock that books a write also looks for more: an empty ring costs no lock of its own */
    std::unique_lock<tDSLock> lk(c->Lock);
    for (;;) {
        tDSRing& r = c->Save;
        if (c->Discard > r.Tail)
            r.Tail = std::min(c->Discard, r.Head);
        if (!r.count())
            return true;
        const uint64_t at = r.Tail;
        const uint32_t k = (uint32_t)std::min<uint64_t>(r.count(), r.Cap - at % r.Cap);
        lk.unlock();
        /* the sampler writes only past Head and the records [at, at+k) stay until Tail moves */
        bool ok = !o->Err && f->Fmt->Write(o, i, c->Save.slot(at), (int)k) == 0;
        lk.lock();
        if (!ok) {
            r.Tail = r.Head;
            return false;
        }
        if (r.Tail < at + k)
            r.Tail = at + k;
        c->nWritten += k;
    }
}

void passFile(tDStoreFile& f)
{
    /* cleared first: a record announced meanwhile keeps its pass due */
    f.PassDue.store(false, std::memory_order_relaxed);
    f.Waiting.store(0, std::memory_order_relaxed);
    std::lock_guard<std::mutex> io(f.IO);
    dstoreWriteFile(&f, false);
}

void passAll(void)
{
    for (tDStoreFile& f : usedSlots()) {
        if (f.State.load(std::memory_order_acquire) == DSF_Idle)
            continue;
        passFile(f);
    }
}

/* The passes DStore_WriterCycle let go by, before their absence could be seen. */
void catchUp(tDStoreFile* f)
{
    if (!thrRunning && f->Waiting.load(std::memory_order_relaxed) > 0
        && f->State.load(std::memory_order_acquire) != DSF_Idle)
        passFile(*f);
}

void writerMain(void*)
{
    std::unique_lock<std::mutex> lk(thrLock);
    while (!thrStop) {
        lk.unlock();
        passAll();
        lk.lock();
        thrCv.wait_for(lk, std::chrono::milliseconds(5), [] { return thrStop; });
    }
}

void startWriter(void)
{
    if (thrRunning || !KSTh_GetAttr(KSTh_DStore, KSTH_ATTR_THREADED))
        return;
    {
        std::lock_guard<std::mutex> lk(thrLock);
        thrStop = false;
    }
    thrRunning = true;
    if (KSTh_Create(KSTh_DStore, writerMain) != 0)
        thrRunning = false;
}

void stopWriter(void)
{
    if (!thrRunning)
        return;
    {
        std::lock_guard<std::mutex> lk(thrLock);
        thrStop = true;
    }
    thrCv.notify_all();
    if (KSTh_Join(KSTh_DStore, 10) != 0) {
        LogWarnText(EC_General, "DataStorage: writer thread won't stop");
        KSTh_Cancel(KSTh_DStore);
    }
    thrRunning = false;
}

void resetFile(tDStoreFile* f)
{
    int n = f->nCh.load();
    f->nCh.store(0);
    for (int i = 0; i < n; i++)
        f->Ch[(size_t)i].reset();
    if (f->Info)
        InfoDestroy(f->Info);
    f->Info = InfoCreate();
    f->Path.clear();
    f->DefaultSpec.clear();
    f->Fmt = &DStoreFmt_Erg;
    f->Out.reset();
    f->PassDue.store(false);
    f->Waiting.store(0);
    f->State.store(DSF_Idle);
}

} // namespace

void tDSRing::init(uint32_t rec, uint32_t cap, bool times)
{
    Rec = rec;
    Cap = cap;
    Head = Tail = 0;
    Mem = std::make_unique_for_overwrite<uint8_t[]>((size_t)rec * cap);
    if (times)
        T = std::make_unique_for_overwrite<double[]>(cap);
    else
        T.reset();
}

void dstoreWriteFile(tDStoreFile* f, bool final)
{
    if (!f->Out || f->State.load() == DSF_Idle)
        return;
    bool ok = !f->Out->Err;
    int n = f->nCh.load(std::memory_order_acquire);
    for (int i = 0; i < n; i++) {
        tDSChannel* c = f->Ch[(size_t)i].get();
        if (!c->Stored)
            continue;
        if (!c->InFile)
            announce(f, i, c);
        if (c->InFile && !drain(f, i, c))
            ok = false;
    }
    double now = SysGetTime();
    if (ok && (final || now - f->LastFlush >= FLUSH_INTERVAL)) {
        f->LastFlush = now;
        ok = f->Fmt->Flush(f->Out.get()) == 0;
    }
    if (!ok)
        ioError(f);
}

/* ---------------- the interface ---------------- */

int DStore_Init(void)
{
    return 0;
}

void DStore_Cleanup(void)
{
    for (tDStoreFile& f : files)
        if (f.InUse)
            DStoreDelete(&f);
    stopWriter();
    std::lock_guard<std::mutex> lk(resultsLock);
    results.clear();
}

void DStore_SetBufSize(int64_t bytes)
{
    bufSize = bytes > 0 ? bytes : (int64_t)DSTORE_BUFSIZE_DEFAULT;
}

tDStoreFile* DStoreCreate(void)
{
    std::lock_guard<std::mutex> lk(slotLock);
    for (tDStoreFile& f : files) {
        if (f.InUse)
            continue;
        f.InUse = true;
        f.Hook = nullptr;
        resetFile(&f);
        const int slot = (int)(&f - files.data()) + 1;
        if (slot > nSlots.load(std::memory_order_relaxed))
            nSlots.store(slot, std::memory_order_release);
        return &f;
    }
    return nullptr;
}

void DStoreDelete(tDStoreFile* f)
{
    if (!valid(f))
        return;
    DStoreStop(f, 0);
    std::lock_guard<std::mutex> lk(slotLock);
    InfoDestroy(f->Info);
    f->Info = nullptr;
    f->InUse = false;
    int n = nSlots.load(std::memory_order_relaxed);
    while (n > 0 && !files[(size_t)(n - 1)].InUse)
        n--;
    nSlots.store(n, std::memory_order_release);
}

int DStoreAddChannel(tDStoreFile* f, double rate, int compress)
{
    if (!valid(f) || !(rate >= 0) || !std::isfinite(rate))
        return -1;
    std::lock_guard<std::mutex> lk(slotLock);
    int n = f->nCh.load();
    if (n >= DSTORE_MAX_CHANNELS)
        return -1;
    auto c = std::make_unique<tDSChannel>();
    c->Kind = rate > 0 ? DSCH_Sampled : DSCH_Meas;
    c->Rate = rate;
    c->Compress = compress;
    f->Ch[(size_t)n] = std::move(c);
    f->nCh.store(n + 1, std::memory_order_release);
    return n;
}

int DStoreChannelAddQuant(tDStoreFile* f, int ch, const char* name)
{
    tDSChannel* c = chan(f, ch);
    tDDictEntry* e = name ? DDictFind(name) : nullptr;
    if (!c || c->Kind != DSCH_Sampled || c->Stored || !e || e->Placeholder || (e->Flags & DDICT_FLAG_NOSTORE) ||
        e->Type == DDT_Long || e->Type == DDT_ULong)
        return -1;
    for (tDDictEntry* have : c->Entries)
        if (have == e)
            return 0;
    c->Entries.push_back(e);
    c->Resolved = false;
    return 0;
}

int DStoreChannelSetSourceInfo(tDStoreFile* f, int ch, int type, const char* name, const char* path,
                               const char* comment)
{
    tDSChannel* c = chan(f, ch);
    if (!c || c->InFile)
        return -1;
    c->HasSource = true;
    c->SrcType = type;
    c->SrcName = name ? name : "";
    c->SrcPath = path ? path : "";
    c->SrcComment = comment ? comment : "";
    return 0;
}

int DStoreChannelSetVecSize(tDStoreFile* f, int ch, int bytes)
{
    tDSChannel* c = chan(f, ch);
    if (!c || c->Kind != DSCH_Meas || c->Stored || bytes < 0)
        return -1;
    c->RecSize = bytes;
    return 0;
}

int DStoreChannelAddMeasurements(tDStoreFile* f, int ch, const tDStoreMeasItem* items, int n)
{
    tDSChannel* c = chan(f, ch);
    if (!c || c->Kind != DSCH_Meas || c->InFile || n < 0 || (n > 0 && !items))
        return -1;
    for (int i = 0; i < n; i++)
        if ((uint32_t)items[i].KindBase != 2 || !items[i].Meas)
            return -1;   /* only measurements (kind 2) */
    c->Meas.insert(c->Meas.end(), items, items + n);
    return 0;
}

int DStoreSelectionComplete(tDStoreFile* f)
{
    if (!valid(f))
        return -1;
    int n = f->nCh.load();
    for (int i = 0; i < n; i++) {
        tDSChannel* c = f->Ch[(size_t)i].get();
        if (c->Kind == DSCH_Sampled && !c->Stored)
            resolve(c);
    }
    return 0;
}

int DStoreWrite(tDStoreFile* f, int ch, const void* data, int bytes, int n)
{
    tDSChannel* c = chan(f, ch);
    if (!c || c->Kind != DSCH_Meas || !data || bytes <= 0 || n <= 0)
        return 0;
    int offered = bytes * n;
    int st = f->State.load(std::memory_order_acquire);
    if (st == DSF_Idle)
        return offered;
    if (st == DSF_Stopped)
        return 0;
    if (!c->Stored) {
        if (!f->Fmt->MultiChannel)
            return offered;   /* this format keeps no measurement channels */
        std::lock_guard<std::mutex> io(f->IO);
        if (!c->Stored) {
            if (c->RecSize <= 0)
                c->RecSize = bytes;
            setupChannel(f, c);
        }
    }
    if (bytes != c->RecSize) {
        if (!c->WarnedSize++)
            LogWarnF(EC_General, "DataStorage: channel %d takes records of %d bytes, not %d", ch, c->RecSize, bytes);
        return 0;
    }
    double t = SimCore.Time;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    int taken = 0;
    {
        std::lock_guard<tDSLock> lk(c->Lock);
        for (; taken < n; taken++)
            if (pushRecord(c, p + (size_t)taken * (size_t)bytes, t))
                break;
    }
    f->PassDue.store(true, std::memory_order_relaxed);
    return taken * bytes;
}

const char* DStoreGetPath(tDStoreFile* f)
{
    return valid(f) && !f->Path.empty() ? f->Path.c_str() : nullptr;
}

void DStoreSetPath(tDStoreFile* f, const char* path)
{
    if (valid(f))
        f->Path = path ? path : "";
}

tInfo* DStoreGetInfo(tDStoreFile* f)
{
    return valid(f) ? f->Info : nullptr;
}

tDStoreInfoHook DStoreSetInfoHook(tDStoreFile* f, tDStoreInfoHook hook)
{
    if (!valid(f))
        return nullptr;
    tDStoreInfoHook old = f->Hook;
    f->Hook = hook;
    return old;
}

int DStoreSetFormat(tDStoreFile* f, const char* format)
{
    const tDSFormat* fmt = DStoreFormat_Find(format);
    if (!valid(f) || !fmt || f->State.load() != DSF_Idle)
        return -1;
    f->Fmt = fmt;
    return 0;
}

int DStoreStart(tDStoreFile* f, int mode, int32_t msHistory)
{
    if (!valid(f))
        return -1;
    std::unique_lock<std::mutex> io(f->IO);
    if (f->State.load() != DSF_Idle)
        return -1;
    DStoreSelectionComplete(f);
    f->Mode = mode == DSM_Collect || mode == DSM_CollectSave ? mode : DSM_SaveAll;
    f->msHistory = msHistory;

    /* which channels the format can hold */
    int n = f->nCh.load(), nStored = 0;
    bool haveSampled = false, warnedMeas = false, lateMeas = false;
    for (int i = 0; i < n; i++) {
        tDSChannel* c = f->Ch[(size_t)i].get();
        bool take;
        if (c->Kind == DSCH_Sampled) {
            take = !c->Items.empty() && (f->Fmt->MultiChannel || !haveSampled);
            if (!c->Items.empty() && !take)
                LogWarnF(EC_General, "DataStorage: format '%s' holds one channel, channel %d is not stored",
                         f->Fmt->Name, i);
            haveSampled = haveSampled || take;
        } else {
            take = f->Fmt->MultiChannel && c->RecSize > 0;
            lateMeas = lateMeas || f->Fmt->MultiChannel;   /* sized at its first record */
            if (!f->Fmt->MultiChannel && !warnedMeas) {
                warnedMeas = true;
                LogWarnF(EC_General, "DataStorage: format '%s' holds no measurement channels", f->Fmt->Name);
            }
        }
        if (take) {
            setupChannel(f, c);
            nStored++;
        }
    }
    if (nStored == 0 && !lateMeas)
        return 0;

    /* the result file */
    const char* spec = !f->Path.empty() ? f->Path.c_str() : !f->DefaultSpec.empty() ? f->DefaultSpec.c_str() : DEFAULT_SPEC;
    char path[ENVUTILS_PATH_SIZE];
    if (!DStoreSetup_ExpandPath(spec, f->Fmt->Ext, path, sizeof path)) {
        LogWarnF(EC_General, "DataStorage: result path '%s' is too long. Nothing is stored.", spec);
        for (int i = 0; i < n; i++)
            f->Ch[(size_t)i]->Stored = false;
        return -1;
    }
    {
        /* the status (main thread) copies the name meanwhile */
        std::lock_guard<std::mutex> nl(f->NameLock);
        f->FName = std::string(path) + f->Fmt->Ext;
    }
    EnvUtils_MkDirForFile(f->FName.c_str());
    f->Out = std::make_unique<tDSOut>();
    f->Out->Fmt = f->Fmt;
    if (f->Fmt->Open(f->Out.get(), f->FName.c_str(), 0) != 0) {
        LogWarnF(EC_General, "DataStorage: Can't create result file '%s': %s. Nothing is stored.", f->FName.c_str(),
                 strerror(errno));
        f->Out.reset();
        for (int i = 0; i < n; i++)
            f->Ch[(size_t)i]->Stored = false;
        return -1;
    }
    f->OverflowSaid = f->ErrSaid = 0;
    f->InfoOnDisk = false;
    f->LastFlush = SysGetTime();
    for (int i = 0; i < n; i++) {
        tDSChannel* c = f->Ch[(size_t)i].get();
        if (c->Stored)
            announce(f, i, c);
    }
    /* the header lines of a text file belong to its first readable state */
    if (f->Fmt->Flush(f->Out.get()) != 0) {
        f->State.store(DSF_Open);
        ioError(f);
    }
    writeInfo(f);
    if (f->State.load() == DSF_Idle)
        f->State.store(DSF_Open, std::memory_order_release);
    io.unlock();
    startWriter();
    return 0;
}

int DStoreSaveBegin(tDStoreFile* f, int32_t histMs, int32_t followMs)
{
    if (!valid(f) || f->State.load() != DSF_Open)
        return -1;
    catchUp(f);   /* the room in the Save rings as after a pass in every cycle */
    double t = SimCore.Time;
    int n = f->nCh.load(std::memory_order_acquire);
    for (int i = 0; i < n; i++) {
        tDSChannel* c = f->Ch[(size_t)i].get();
        if (!c->Stored)
            continue;
        bool over;
        {
            std::lock_guard<tDSLock> lk(c->Lock);
            over = beginSave(c, histMs, followMs < -1 ? -1 : followMs, t);
        }
        if (over) {
            overflow(f);
            return -1;
        }
    }
    return 0;
}

int DStoreSaveEnd(tDStoreFile* f, int abort)
{
    if (!valid(f) || f->State.load() == DSF_Idle)
        return -1;
    catchUp(f);   /* an abort drops only what a pass in every cycle would not have written */
    int n = f->nCh.load(std::memory_order_acquire);
    for (int i = 0; i < n; i++) {
        tDSChannel* c = f->Ch[(size_t)i].get();
        if (!c->Stored)
            continue;
        std::lock_guard<tDSLock> lk(c->Lock);
        c->Saving = false;
        if (abort)
            c->Discard = c->Save.Head;
    }
    return 0;
}

int DStoreStop(tDStoreFile* f, int saveHistory)
{
    if (!valid(f))
        return -1;
    int rv = 0;
    if (f->State.load() == DSF_Open && f->Mode != DSM_SaveAll && (saveHistory || f->Mode == DSM_CollectSave))
        DStoreSaveBegin(f, f->msHistory, 0);
    {
        std::lock_guard<std::mutex> io(f->IO);
        if (f->Out) {
            if (f->State.load() == DSF_Open)
                f->State.store(DSF_Stopped);   /* the sampler lets go */
            dstoreWriteFile(f, true);
            if (f->Fmt->Close(f->Out.get()) != 0) {
                rv = -1;
                if (!f->ErrSaid++)
                    LogWarnF(EC_General, "DataStorage: Can't complete result file '%s': %s", f->FName.c_str(),
                             strerror(errno));
            }
            /* Listed only when it is a file of its kind with its description: a file that holds
             * not even its header, or whose ".info" was never written, goes. An ".info"
             * from the open stays when only the last rewrite failed (a disk that filled up). */
            bool described = writeInfo(f) || f->InfoOnDisk;
            if (described && f->Out->Confirmed >= f->Out->HeaderBytes) {
                std::lock_guard<std::mutex> lk(resultsLock);
                results.push_back(f->FName);
            } else {
                Plat_Remove(f->FName.c_str());
                if (f->InfoOnDisk)
                    Plat_Remove((f->FName + ".info").c_str());
                Log("DataStorage: '%s' removed: %s\n", f->FName.c_str(),
                    described ? "it holds not even its header" : "its description could not be written");
                rv = -1;
            }
            nClosed++;
        }
        resetFile(f);
    }
    bool anyOpen = false;
    for (const tDStoreFile& g : files)
        anyOpen = anyOpen || g.State.load() != DSF_Idle;
    if (!anyOpen)
        stopWriter();
    return rv;
}

void DStore_Sample(double t)
{
    for (tDStoreFile& f : usedSlots()) {
        if (f.State.load(std::memory_order_acquire) != DSF_Open)
            continue;
        int n = f.nCh.load(std::memory_order_acquire);
        bool due = false;
        for (int i = 0; i < n; i++) {
            tDSChannel* c = f.Ch[(size_t)i].get();
            if (!c->Stored || c->Kind != DSCH_Sampled || ++c->Phase < c->Interval)
                continue;
            c->Phase = 0;
            bool over;
            {
                std::lock_guard<tDSLock> lk(c->Lock);
                over = pushRecord(c, nullptr, t);
                /* half full: the next pass must not wait, so that a ring never holds more than
                 * half of itself when the next record comes */
                due = due || 2 * c->Save.count() >= c->Save.Cap;
            }
            if (over) {
                overflow(&f);
                due = true;
            }
        }
        if (due)
            f.PassDue.store(true, std::memory_order_relaxed);
    }
}

void DStore_WriterPass(void)
{
    if (!thrRunning)
        passAll();
}

void DStore_WriterCycle(void)
{
    if (thrRunning)
        return;
    for (tDStoreFile& f : usedSlots()) {
        if (f.State.load(std::memory_order_acquire) == DSF_Idle)
            continue;
        if (!f.PassDue.load(std::memory_order_relaxed)) {
            const int waited = f.Waiting.load(std::memory_order_relaxed) + 1;
            if (waited < PASS_CYCLES) {
                f.Waiting.store(waited, std::memory_order_relaxed);
                continue;
            }
        }
        passFile(f);
    }
}

int DStoreGetStatus(tDStoreFile* f, tDStoreStatus* st)
{
    if (!valid(f) || !st)
        return -1;
    catchUp(f);   /* the records written as after a pass in every cycle */
    *st = tDStoreStatus{};
    int s = f->State.load();
    st->State = s == DSF_Idle ? DSS_Idle : s == DSF_Stopped ? DSS_Stopped : DSS_Collect;
    int n = f->nCh.load(std::memory_order_acquire);
    for (int i = 0; i < n && s != DSF_Idle; i++) {
        tDSChannel* c = f->Ch[(size_t)i].get();
        if (!c->Stored)
            continue;
        std::lock_guard<tDSLock> lk(c->Lock);
        if (c->Saving && s == DSF_Open)
            st->State = DSS_Save;
        st->nRecords += c->nWritten;
        st->nBytes += c->nWritten * c->RecSize;
    }
    {
        std::lock_guard<std::mutex> nl(f->NameLock);
        snprintf(st->FName, sizeof st->FName, "%s", f->FName.c_str());
    }
    st->nClosed = nClosed.load();
    return 0;
}

int DStore_GetResultFiles(const char** names, int max)
{
    std::lock_guard<std::mutex> lk(resultsLock);
    int n = 0;
    for (const std::string& r : results)
        if (n < max && names)
            names[n++] = r.c_str();
    return n;
}

int DStore_CopyResultFile(int i, char* buf, size_t size)
{
    std::lock_guard<std::mutex> lk(resultsLock);
    if (buf && size > 0)
        snprintf(buf, size, "%s", i >= 0 && (size_t)i < results.size() ? results[(size_t)i].c_str() : "");
    return (int)results.size();
}

void DStore_ResetResultFiles(void)
{
    std::lock_guard<std::mutex> lk(resultsLock);
    results.clear();
}
