/*
 * SimNet's shared-memory transport (see simnetShm.h).
 *
 * Region layout (bytes from its start, int32 unless said):
 *   0 uint16 ready marker (0x0700 once the primary wrote the header), 4 total size,
 *   16.. names of SMSemCfg, SMSemPQ, SMSemPA, SMSemPR, SMSemSQ, SMSemSA, SMSemSR,
 *   1872 / 1876 reader counts of the share area / the elements, 1880 uint8 configuration
 *   changed, 1881 char[64] region name, 1952 registered count, 1956 int32[128] registry slot
 *   of each registration order, 2472 registry (128 slots of 96 bytes), 14760 barrier mode,
 *   14764 barrier count, 14768 barrier size, 14784.. names of SMSemSLV, SMSemSL1, SMSemSL2,
 *   15568 share size, 15572 element-area size, 15576 element size, 15580 allocated elements,
 *   15584 number of elements, 15588 share offset (4 x elements), 15592 data area: the element
 *   offsets, the share area, the elements.
 *
 * Barrier: two turnstiles SL1 (closed) and SL2 (open) under the mutex SLV. The last to enter
 * closes SL2 and opens SL1; the last to leave closes SL1 and opens SL2. So no participant leaves
 * the first phase before all entered, and none enters the next pass before all left.
 */
#include "cosim/simnet/simnetShm.h"

#include "platform/Platform.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Lets processes share one mapped region and ten named semaphores, created by a primary and
// attached to by secondaries. SM_Open maps the region, registers the caller under S_Cfg and
// reserves a run of elements; the other calls work on its handle. Copies of the share area and of
// the elements are guarded by one readers-writer lock each, and the SM_Sync calls form a barrier
// sized by the registered participants. A per-process table of open handles serves SM_Close and
// the signal handler. Closing runs through release, which deregisters while mapping and semaphores
// still exist.
enum { S_Cfg, S_PQ, S_PA, S_PR, S_SQ, S_SA, S_SR, S_SLV, S_SL1, S_SL2, S_N };
// This table and the three after it are indexed by the enum above, so their order must change
// together.
constexpr const char* SemSuffix[S_N] = {"SMSemCfg", "SMSemPQ", "SMSemPA", "SMSemPR", "SMSemSQ",
                                        "SMSemSA",  "SMSemSR", "SMSemSLV", "SMSemSL1", "SMSemSL2"};
// The single 0 is S_SL1, the turnstile that starts closed; the mutexes and S_SL2 start at 1.
constexpr unsigned SemInit[S_N] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
constexpr int SemNameOff[S_N] = {16, 280, 544, 808, 1080, 1344, 1608, 14784, 15048, 15312};
// Each room reaches up to the next field of the header, for example 808 + 272 = 1080 and 15312 +
// 256 = 15568.
constexpr int SemNameRoom[S_N] = {264, 264, 264, 272, 264, 264, 264, 264, 264, 256};

enum : int {
    O_READY = 0, O_TOTAL = 4, O_PRCOUNT = 1872, O_SRCOUNT = 1876, O_CFGCHG = 1880, O_REGNAME = 1881,
    O_NREG = 1952, O_ORDER = 1956, O_REG = 2472, O_BMODE = 14760, O_BCOUNT = 14764, O_BSIZE = 14768,
    O_SHARESIZE = 15568, O_ELMAREA = 15572, O_ELMSIZE = 15576, O_ALLOC = 15580, O_NELMS = 15584,
    O_SHAREOFF = 15588
};
// Byte offsets inside one registry slot. The id has the 68 bytes from 12 to 80, the process id 8
// bytes, and the first element's index fills the last four of the 96.
enum { R_MODE = 0, R_USED = 4, R_ORDER = 8, R_ID = 12, R_PID = 80, R_NREQ = 88, R_FIRST = 92 };
constexpr uint16_t READY_MARKER = 0x0700;
constexpr size_t PATH_ROOM = 300;

// 2472 + 128 * 96 = 14760: the registry ends exactly where the barrier fields begin, so neither
// constant can grow alone.
static_assert(O_REG + SM_MAX_PARTICIPANTS * SM_REG_SLOT_SIZE == O_BMODE);
static_assert(O_ORDER + 4 * SM_MAX_PARTICIPANTS <= O_REG);

} // namespace

// The private side of one attachment; what the participants share lives in the region itself. It
// is owned by the caller of SM_Open until release deletes it.
struct tSMHandle {
    int         Mode = 0;
    std::string Name;            /* "/<base>" */
    std::string Id;
    tPlatShm    Shm{nullptr, 0, -1};
    std::array<tPlatSem, S_N> Sem{};
    int         Order = -1, Slot = -1;
    int         SyncCount = 0;
    int         ShareSize = 0, ElmSize = 0, NElms = 0;
    // Set once the registry entry is complete and cleared by deregister, so a detach followed by a
    // close gives the entry back once.
    int         Registered = 0;
    double      Timeout = 999;   /* s, every semaphore wait */
    /* For the signal handler of a primary: removal with unlink() alone. */
    char        ShmPath[PATH_ROOM] = {};
    // Filled before anything is created, because the signal handler must not build strings.
    char        SemPath[S_N][PATH_ROOM] = {};
    // Atomic, since the signal handler and a normal close can both try to remove the names; the
    // first exchange wins.
    std::atomic<int> Unlinked{0};
};

namespace {

/* The open handles, for SM_Close and the signal handler (which may only read them). */
constexpr int MAX_OPEN = SM_MAX_PARTICIPANTS + 2;
std::array<std::atomic<tSMHandle*>, MAX_OPEN> openHandles{};
// Makes SM_Cleanup run once; a successful SM_Open sets it back to 0.
int cleanupDone = 0;

constexpr int Signals[] = {SIGINT, SIGFPE, SIGSEGV, SIGTERM};
// Entry i belongs to Signals[i].
struct sigaction prevAction[4];
int handlersInstalled = 0;

unsigned char* base(tSMHandle* h)
{
    return static_cast<unsigned char*>(h->Shm.Addr);
}

// Takes no lock. Where a value must fit together with others, the caller holds the semaphore that
// guards them.
int32_t get32(tSMHandle* h, int off)
{
    int32_t v;
    memcpy(&v, base(h) + off, 4);
    return v;
}

void put32(tSMHandle* h, int off, int32_t v)
{
    memcpy(base(h) + off, &v, 4);
}

// A timeout of zero or less means the handle's own, 999 s unless SM_SetTimeout changed it. Any
// failure of the wait comes back as -1, and the semaphore is then not held.
int wait(tSMHandle* h, int s, double timeout = 0)
{
    return Plat_SemWait(h->Sem[s], timeout > 0 ? timeout : h->Timeout) == 0 ? 0 : -1;
}

void post(tSMHandle* h, int s)
{
    Plat_SemPost(h->Sem[s]);
}

/* Removes the primary's named objects with unlink() alone: safe in a signal handler. */
void unlinkNames(tSMHandle* h)
{
    // A secondary leaves the names alone, since the primary and other partners still depend on
    // them.
    if (h->Mode != SM_PRIMARY || h->Unlinked.exchange(1))
        return;
    Plat_UnlinkPath(h->ShmPath);
    for (int i = 0; i < S_N; i++)
        Plat_UnlinkPath(h->SemPath[i]);
}

int sigIndex(int sig)
{
    for (int i = 0; i < 4; i++)
        if (Signals[i] == sig)
            return i;
    return -1;
}

/* Only async-signal-safe work: the primary's names go (the partners keep their mappings and
 * time out), then the handler installed before ours decides what the signal does. */
void onSignal(int sig, siginfo_t* info, void* ctx)
{
    for (auto& a : openHandles) {
        tSMHandle* h = a.load();
        if (h)
            unlinkNames(h);
    }
    int i = sigIndex(sig);
    if (i < 0)
        return;
    const struct sigaction& old = prevAction[i];
    // The flag tells which member of the handler union is valid, so it has to be looked at before
    // either is used.
    if (old.sa_flags & SA_SIGINFO) {
        if (old.sa_sigaction)
            old.sa_sigaction(sig, info, ctx);
    } else if (old.sa_handler == SIG_IGN) {
        return;
    } else if (old.sa_handler == SIG_DFL) {
        // The default action is reinstated and the signal raised again, so the process ends as it
        // would have without this handler. The signal is blocked while the handler runs, so it
        // takes effect after the return.
        struct sigaction dfl{};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(sig, &dfl, nullptr);
        raise(sig);
    } else if (old.sa_handler) {
        old.sa_handler(sig);
    }
}

void installHandlers(void)
{
    // A second handle must not install again: prevAction would then hold onSignal itself, and
    // chaining would call it without end.
    if (handlersInstalled)
        return;
    for (int i = 0; i < 4; i++) {
        struct sigaction sa{};
        sa.sa_sigaction = onSignal;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        sigaction(Signals[i], &sa, &prevAction[i]);
    }
    handlersInstalled = 1;
}

/* Gives the signals back to whoever had them, unless someone replaced ours meanwhile. */
void restoreHandlers(void)
{
    if (!handlersInstalled)
        return;
    for (int i = 0; i < 4; i++) {
        struct sigaction cur{};
        sigaction(Signals[i], nullptr, &cur);
        if ((cur.sa_flags & SA_SIGINFO) && cur.sa_sigaction == onSignal)
            sigaction(Signals[i], &prevAction[i], nullptr);
    }
    handlersInstalled = 0;
}

// Claims a free entry by compare-and-exchange; false means that all 130 are taken.
bool addOpen(tSMHandle* h)
{
    for (auto& a : openHandles) {
        tSMHandle* expected = nullptr;
        if (a.compare_exchange_strong(expected, h))
            return true;
    }
    return false;
}

// Takes h out and tells whether other handles remain, which release uses to decide if the signal
// handlers can go.
bool removeOpen(tSMHandle* h)
{
    bool any = false;
    for (auto& a : openHandles) {
        tSMHandle* expected = h;
        a.compare_exchange_strong(expected, nullptr);
        if (a.load())
            any = true;
    }
    return any;
}

/* Deregistration of a secondary, under the configuration mutex. */
void deregister(tSMHandle* h)
{
    if (!h->Registered || h->Mode != SM_SECONDARY || !h->Shm.Addr)
        return;
    if (wait(h, S_Cfg) != 0)
        return;   /* the region is stuck; the primary's clean-up removes it */
    unsigned char* slot = base(h) + O_REG + h->Slot * SM_REG_SLOT_SIZE;
    int32_t first, nreq;
    // Read before the slot is wiped, because the element range is needed at the end.
    memcpy(&first, slot + R_FIRST, 4);
    memcpy(&nreq, slot + R_NREQ, 4);
    memset(slot, 0, SM_REG_SLOT_SIZE);
    int n = get32(h, O_NREG);
    /* The order table stays dense, so that a later registration never overwrites a live one. */
    int at = -1;
    // Searched by slot instead of using h->Order, which goes stale when an earlier participant
    // leaves and the table moves up.
    for (int i = 0; i < n && i < SM_MAX_PARTICIPANTS; i++)
        if (get32(h, O_ORDER + 4 * i) == h->Slot)
            at = i;
    if (at >= 0) {
        // With the order table 5, 2, 7 and slot 2 leaving, 7 moves to position 1 and its slot
        // records order 1; the freed last entry is then zeroed.
        for (int i = at; i + 1 < n; i++) {
            int s = get32(h, O_ORDER + 4 * (i + 1));
            put32(h, O_ORDER + 4 * i, s);
            if (s >= 0 && s < SM_MAX_PARTICIPANTS)
                memcpy(base(h) + O_REG + s * SM_REG_SLOT_SIZE + R_ORDER, &i, 4);
        }
        put32(h, O_ORDER + 4 * (n - 1), 0);
    }
    put32(h, O_NREG, n > 0 ? n - 1 : 0);
    // The barrier expects one participant fewer from here on.
    int bs = get32(h, O_BSIZE);
    put32(h, O_BSIZE, bs > 0 ? bs - 1 : 0);
    /* Elements at the end of the allocation go back, so a restarted partner finds room. */
    if (nreq > 0 && first + nreq == get32(h, O_ALLOC))
        put32(h, O_ALLOC, first);
    post(h, S_Cfg);
    h->Registered = 0;
}

// Takes ownership of the handle and accepts null. It leaves the handle table before the memory is
// freed, or the signal handler could follow a dangling pointer.
void release(tSMHandle* h)
{
    if (!h)
        return;
    deregister(h);
    if (h->Mode == SM_PRIMARY) {
        unlinkNames(h);
    }
    Plat_ShmClose(&h->Shm);
    for (auto& s : h->Sem)
        Plat_SemClose(&s);
    if (!removeOpen(h))
        restoreHandlers();
    std::unique_ptr<tSMHandle> owned(h);
}

/* Readers-writer lock: set 0 the share area (PA, PR, count at 1872), 1 the elements. */
struct tRW {
    int A, R, Count;
};
constexpr tRW RW[2] = {{S_PA, S_PR, O_PRCOUNT}, {S_SA, S_SR, O_SRCOUNT}};

// The first reader takes the area semaphore for the whole group; later ones just raise the count.
// It waits for that semaphore while holding the count's mutex, so further readers queue behind it
// until the writer is done.
int readLock(tSMHandle* h, const tRW& rw)
{
    if (wait(h, rw.R) != 0)
        return -1;
    int c = get32(h, rw.Count);
    put32(h, rw.Count, c + 1);
    if (c == 0 && wait(h, rw.A) != 0) {
        // The count goes back, otherwise the next reader would believe that the area is already
        // held.
        put32(h, rw.Count, c);
        post(h, rw.R);
        return -1;
    }
    post(h, rw.R);
    return 0;
}

void readUnlock(tSMHandle* h, const tRW& rw)
{
    if (wait(h, rw.R) != 0)
        return;
    int c = get32(h, rw.Count) - 1;
    put32(h, rw.Count, c < 0 ? 0 : c);
    // The last reader lets writers in: from 2 to 1 nothing happens, from 1 to 0 the area is
    // released.
    if (c <= 0)
        post(h, rw.A);
    post(h, rw.R);
}

// The table of element offsets, 4 bytes per element, stands between the header and the share area;
// with 3 elements it takes 12 bytes.
unsigned char* shareArea(tSMHandle* h)
{
    return base(h) + SM_HEADER_SIZE + 4 * h->NElms;
}

unsigned char* element(tSMHandle* h, int i)
{
    // Widened to size_t so that index times element size is not computed in int.
    return shareArea(h) + h->ShareSize + (size_t)i * h->ElmSize;
}

bool usable(tSMHandle* h)
{
    return h && h->Shm.Addr;
}

} // namespace

// Returns the index of the first element reserved for the caller, or an SM_ERR code. On success
// *hp receives a handle that the caller must close. For a primary the size arguments are input;
// for a secondary they are filled from the region and may be null.
int SM_Open(tSMHandle** hp, const char* baseName, const char* partId, int mode, int* shareSize,
            int* elmAreaSize, int* elmSize, int* nElms, int nReq, int* firstElm)
{
    char idBuf[32];
    if (!partId || !*partId) {
        snprintf(idBuf, sizeof idBuf, "PID%d", Plat_GetPid());
        partId = idBuf;
    }
    std::string name = std::string("/") + (baseName && *baseName ? baseName : "MySharedMemory");
    // The length includes the leading slash, and a further slash is refused because the name
    // serves as one object name.
    if (name.size() > SM_MAX_NAME || strchr(name.c_str() + 1, '/'))
        return SM_ERR_NAME;
    if (!hp)
        return SM_ERR_NOHANDLE;
    *hp = nullptr;
    if (mode != SM_PRIMARY && mode != SM_SECONDARY)
        return SM_ERR_MODE;
    if (nReq < 0)
        return SM_ERR_SIZE;
    /* only for an open that goes ahead: a refused one leaves the handlers as they were, and a
     * failure from here on restores them with its handle (release) */
    installHandlers();

    auto h = std::make_unique<tSMHandle>();
    h->Mode = mode;
    h->Name = name;
    h->Id = partId;
    // Hands the handle over to release, which closes whatever has been opened so far and deletes
    // it.
    auto fail = [&](int code) {
        release(h.release());
        return code;
    };
    if (!addOpen(h.get()))
        return SM_ERR_OPEN;
    std::string semNames[S_N];
    for (int i = 0; i < S_N; i++)
        semNames[i] = name + "_" + SemSuffix[i];

    if (mode == SM_PRIMARY) {
        if (!shareSize || !elmSize || !nElms || *shareSize < 0 || *elmSize < 0 || *nElms < 0 ||
            *nElms > (1 << 20))
            return fail(SM_ERR_SIZE);
        // Computed in 64 bits and then limited, as the header stores sizes as int32. An element
        // costs its size plus a 4-byte offset entry: 4 elements of 100 bytes add 416.
        const int64_t total = SM_HEADER_SIZE + (int64_t)*shareSize + (int64_t)*nElms * (*elmSize + 4);
        if (total > INT32_MAX)
            return fail(SM_ERR_SIZE);
        // The paths are known before the first object exists, so a signal in the middle of the
        // creation can still remove them.
        Plat_ShmPath(name.c_str(), h->ShmPath, PATH_ROOM);
        for (int i = 0; i < S_N; i++)
            Plat_SemPath(semNames[i].c_str(), h->SemPath[i], PATH_ROOM);
        const int64_t t0 = Plat_MonoTimeNs();
        if (Plat_ShmCreate(&h->Shm, name.c_str(), (size_t)total) != 0)
            return fail(SM_ERR_OPEN);
        for (int i = 0; i < S_N; i++)
            if (Plat_SemCreate(&h->Sem[i], semNames[i].c_str(), SemInit[i]) != 0)
                return fail(SM_ERR_OPEN);
        // 3 s is also as long as a secondary waits for the ready marker, so a slower creation is
        // given up.
        if (Plat_MonoTimeNs() - t0 > 3000000000LL || wait(h.get(), S_Cfg) != 0)
            return fail(SM_ERR_OPEN);
        unsigned char* b = base(h.get());
        b[O_CFGCHG] = 1;
        // Secondaries open the semaphores by the names stored here, not by building them again.
        for (int i = 0; i < S_N; i++)
            snprintf(reinterpret_cast<char*>(b + SemNameOff[i]), SemNameRoom[i], "%s", semNames[i].c_str());
        snprintf(reinterpret_cast<char*>(b + O_REGNAME), 64, "%s", name.c_str());
        put32(h.get(), O_TOTAL, (int32_t)total);
        put32(h.get(), O_BMODE, 1);
        put32(h.get(), O_NELMS, *nElms);
        put32(h.get(), O_ELMSIZE, *elmSize);
        put32(h.get(), O_SHARESIZE, *shareSize);
        put32(h.get(), O_ELMAREA, *nElms * *elmSize);
        put32(h.get(), O_SHAREOFF, 4 * *nElms);
        // Offsets count from the start of the data area. Two elements of 50 bytes behind a share
        // area of 100 get 8 + 100 = 108 and 158.
        for (int i = 0; i < *nElms; i++)
            put32(h.get(), SM_HEADER_SIZE + 4 * i, 4 * *nElms + *shareSize + i * *elmSize);
        // Written last and with release order; a secondary that sees the marker through its
        // acquire load also sees the header fields stored before it.
        __atomic_store_n(reinterpret_cast<uint16_t*>(b + O_READY), READY_MARKER, __ATOMIC_RELEASE);
        post(h.get(), S_Cfg);
    } else {
        int e = Plat_ShmOpen(&h->Shm, name.c_str(), 0);
        if (e == ENOENT)
            return fail(SM_ERR_OPEN);   /* no primary yet */
        /* The primary may be between creating the object and writing its header: 3 s. */
        const int64_t t0 = Plat_MonoTimeNs();
        // Each round closes and reopens the object, because an early mapping may have been made
        // before it had its full size. If it has disappeared meanwhile, the open fails at once.
        for (;;) {
            if (e == 0 && h->Shm.Size >= SM_HEADER_SIZE &&
                __atomic_load_n(reinterpret_cast<uint16_t*>(base(h.get()) + O_READY), __ATOMIC_ACQUIRE) != 0)
                break;
            if (Plat_MonoTimeNs() - t0 > 3000000000LL)
                return fail(SM_ERR_OPEN);
            Plat_SleepNs(1000000);
            Plat_ShmClose(&h->Shm);
            e = Plat_ShmOpen(&h->Shm, name.c_str(), 0);
            if (e == ENOENT)
                return fail(SM_ERR_OPEN);
        }
        unsigned char* b = base(h.get());
        for (int i = 0; i < S_N; i++) {
            const char* n = reinterpret_cast<const char*>(b + SemNameOff[i]);
            // The terminator is checked within the name's room before the text is used as a
            // string.
            if (!memchr(n, 0, SemNameRoom[i]) || Plat_SemOpen(&h->Sem[i], n) != 0)
                return fail(SM_ERR_OPEN);
        }
        // The primary posts this mutex after setting the marker, so holding it means that the
        // header is finished.
        if (wait(h.get(), S_Cfg) != 0)
            return fail(SM_ERR_OPEN);
        const int32_t total = get32(h.get(), O_TOTAL), ne = get32(h.get(), O_NELMS),
                      es = get32(h.get(), O_ELMSIZE), ss = get32(h.get(), O_SHARESIZE);
        post(h.get(), S_Cfg);
        /* A header that does not describe the object would map beyond its end. */
        if (ne < 0 || es < 0 || ss < 0 ||
            total != SM_HEADER_SIZE + (int64_t)ss + (int64_t)ne * (es + 4) ||
            Plat_ShmRemap(&h->Shm, (size_t)total) != 0)
            return fail(SM_ERR_MAP);
    }
    tSMHandle* H = h.get();
    // Private copies: the range checks of later calls use these and not the header, which other
    // processes can write.
    H->NElms = get32(H, O_NELMS);
    H->ElmSize = get32(H, O_ELMSIZE);
    H->ShareSize = get32(H, O_SHARESIZE);

    if (wait(H, S_Cfg) != 0)
        return fail(SM_ERR_OPEN);
    const int nreg = get32(H, O_NREG), alloc = get32(H, O_ALLOC);
    int slot = -1;
    for (int i = 0; i < SM_MAX_PARTICIPANTS && slot < 0; i++)
        if (get32(H, O_REG + i * SM_REG_SLOT_SIZE + R_USED) == 0)
            slot = i;
    // Fails when the registry is full or too few elements are left: of 4 with 3 taken, a request
    // for 2 would need 5. Nothing has been written yet, so giving back the mutex is enough.
    if (nreg >= SM_MAX_PARTICIPANTS || slot < 0 || (int64_t)alloc + nReq > H->NElms) {
        post(H, S_Cfg);
        if (firstElm)
            *firstElm = -1;
        return fail(SM_ERR_NOROOM);
    }
    unsigned char* s = base(H) + O_REG + slot * SM_REG_SLOT_SIZE;
    memset(s, 0, SM_REG_SLOT_SIZE);
    const int32_t one = 1;
    const int64_t pid = Plat_GetPid();
    memcpy(s + R_MODE, &mode, 4);
    memcpy(s + R_USED, &one, 4);
    memcpy(s + R_ORDER, &nreg, 4);
    // The id is cut to 67 characters so that it ends before the process id.
    snprintf(reinterpret_cast<char*>(s + R_ID), 68, "%s", partId);
    memcpy(s + R_PID, &pid, 8);
    memcpy(s + R_NREQ, &nReq, 4);
    memcpy(s + R_FIRST, &alloc, 4);
    put32(H, O_ORDER + 4 * nreg, slot);
    put32(H, O_NREG, nreg + 1);
    // Each registration, the primary's included, raises the number that the barrier waits for.
    put32(H, O_BSIZE, get32(H, O_BSIZE) + 1);
    put32(H, O_ALLOC, alloc + nReq);
    H->SyncCount = get32(H, O_BSIZE);
    post(H, S_Cfg);
    H->Order = nreg;
    H->Slot = slot;
    H->Registered = 1;
    cleanupDone = 0;

    if (shareSize)
        *shareSize = H->ShareSize;
    if (elmAreaSize)
        *elmAreaSize = get32(H, O_ELMAREA);
    if (elmSize)
        *elmSize = H->ElmSize;
    if (nElms)
        *nElms = H->NElms;
    if (firstElm)
        *firstElm = alloc;
    *hp = h.release();
    return alloc;
}

void SM_CloseHandle(tSMHandle* h)
{
    release(h);
}

// Closes the handles of this process, and h is invalid afterwards for whoever still keeps one.
// Each release empties its own entry, and the last one restores the signal handlers.
void SM_Close(void)
{
    for (auto& a : openHandles) {
        tSMHandle* h = a.load();
        if (h)
            release(h);
    }
}

void SM_Cleanup(void)
{
    bool any = false;
    for (auto& a : openHandles)
        any = any || a.load();
    if (!any || cleanupDone)
        return;
    cleanupDone = 1;
    SM_Close();
}

// Gives up the registry entries of secondaries but keeps their mappings and semaphores; SM_Close
// is still needed to free the handles.
int SM_Detach(void)
{
    for (auto& a : openHandles) {
        tSMHandle* h = a.load();
        if (h)
            deregister(h);
    }
    return 1;
}

void SM_SetTimeout(tSMHandle* h, double seconds)
{
    if (h && seconds > 0)
        h->Timeout = seconds;
}

// Excludes readers and other writers by holding the area semaphore during the copy. With lock 0
// the caller has to provide that exclusion. A negative len stands for the whole share area and
// sets offset to 0.
int SM_PrimarySet(tSMHandle* h, const void* data, int len, int offset, int lock)
{
    if (!usable(h) || !data)
        return SM_ERR_NOHANDLE;
    if (len < 0) {
        len = h->ShareSize;
        offset = 0;
    }
    // Added in 64 bits so that a large offset and len cannot wrap around past the check.
    if (offset < 0 || (int64_t)offset + len > h->ShareSize)
        return SM_ERR_RANGE;
    if (lock && wait(h, S_PA) != 0)
        return SM_ERR_GENERAL;
    memcpy(shareArea(h) + offset, data, (size_t)len);
    if (lock)
        post(h, S_PA);
    return 0;
}

int SM_PrimaryGet(tSMHandle* h, void* buf, int len, int offset, int lock)
{
    if (!usable(h) || !buf)
        return SM_ERR_NOHANDLE;
    if (len < 0) {
        len = h->ShareSize;
        offset = 0;
    }
    if (offset < 0 || (int64_t)offset + len > h->ShareSize)
        return SM_ERR_RANGE;
    if (lock && readLock(h, RW[0]) != 0)
        return SM_ERR_GENERAL;
    memcpy(buf, shareArea(h) + offset, (size_t)len);
    if (lock)
        readUnlock(h, RW[0]);
    return 0;
}

int SM_PrimarySetAll(tSMHandle* h, const void* data, int lock)
{
    return SM_PrimarySet(h, data, -1, 0, lock);
}

int SM_PrimaryGetAll(tSMHandle* h, void* buf, int lock)
{
    return SM_PrimaryGet(h, buf, -1, 0, lock);
}

// Copies a full element, so data must hold ElmSize bytes. One semaphore covers all elements, and
// writers of different elements therefore wait for each other.
int SM_SecSetElmByID(tSMHandle* h, const void* data, int index, int lock)
{
    if (!usable(h) || !data)
        return SM_ERR_NOHANDLE;
    if (index < 0 || index >= h->NElms)
        return SM_ERR_RANGE;
    if (lock && wait(h, S_SA) != 0)
        return SM_ERR_GENERAL;
    memcpy(element(h, index), data, (size_t)h->ElmSize);
    if (lock)
        post(h, S_SA);
    return 0;
}

int SM_SecGetElmByID(tSMHandle* h, void* buf, int index)
{
    if (!usable(h) || !buf)
        return SM_ERR_NOHANDLE;
    if (index < 0 || index >= h->NElms)
        return SM_ERR_RANGE;
    if (readLock(h, RW[1]) != 0)
        return SM_ERR_GENERAL;
    memcpy(buf, element(h, index), (size_t)h->ElmSize);
    readUnlock(h, RW[1]);
    return 0;
}

// Copies the allocated elements from index 0 and returns their number. The buffer should have room
// for NElms elements, since the allocation can grow up to that.
int SM_SecGetAllElms(tSMHandle* h, void* buf, int lock)
{
    if (!usable(h) || !buf)
        return SM_ERR_NOHANDLE;
    if (lock && readLock(h, RW[1]) != 0)
        return SM_ERR_GENERAL;
    int n = get32(h, O_ALLOC);
    if (n < 0 || n > h->NElms)
        n = h->NElms;
    memcpy(buf, element(h, 0), (size_t)n * h->ElmSize);
    if (lock)
        readUnlock(h, RW[1]);
    return n;
}

namespace {

/* One header value read under the elements' reader lock. */
int readElmHeader(tSMHandle* h, int off)
{
    if (!usable(h))
        return SM_ERR_NOHANDLE;
    if (readLock(h, RW[1]) != 0)
        return SM_ERR_GENERAL;
    int n = get32(h, off);
    readUnlock(h, RW[1]);
    return n;
}

} // namespace

int SM_SecGetNumElms(tSMHandle* h)
{
    return readElmHeader(h, O_ALLOC);
}

int SM_SecGetElmSize(tSMHandle* h)
{
    return readElmHeader(h, O_ELMSIZE);
}

// Returns 1 after passing, 0 when the barrier is off and -1 on failure or timeout. With a size of
// 3, two callers wait at SL1; the third closes SL2 and opens SL1, and each one passing reopens SL1
// for the next.
int SM_SyncEnter(tSMHandle* h, double timeout)
{
    if (!usable(h) || wait(h, S_SLV, timeout) != 0)
        return -1;
    const int mode = get32(h, O_BMODE), count = get32(h, O_BCOUNT);
    // Mode 2 is a requested switch-off that waits for the barrier to empty; with nobody inside it
    // takes effect here.
    if (mode == 0 || (mode == 2 && count == 0)) {
        put32(h, O_BMODE, 0);
        post(h, S_SLV);
        return 0;
    }
    put32(h, O_BCOUNT, count + 1);
    if (count + 1 == get32(h, O_BSIZE)) {
        if (wait(h, S_SL2, timeout) != 0) {
            // Takes the caller out of the count again, so the number inside stays true after the
            // failure.
            put32(h, O_BCOUNT, count);
            post(h, S_SLV);
            return -1;
        }
        post(h, S_SL1);
    }
    // Released before waiting at the turnstile, as the others need this mutex to enter and would
    // otherwise be locked out.
    post(h, S_SLV);
    if (wait(h, S_SL1, timeout) != 0)
        return -1;
    post(h, S_SL1);
    return 1;
}

int SM_SyncLeave(tSMHandle* h, double timeout)
{
    if (!usable(h) || wait(h, S_SLV, timeout) != 0)
        return -1;
    int mode = get32(h, O_BMODE);
    const int count = get32(h, O_BCOUNT);
    if (mode == 0 || (mode == 2 && count == 0)) {
        put32(h, O_BMODE, 0);
        post(h, S_SLV);
        return 0;
    }
    put32(h, O_BCOUNT, count - 1);
    if (count - 1 == 0) {
        // The last one out completes a pending switch-off while it still holds the mutex.
        if (mode == 2)
            put32(h, O_BMODE, 0);
        if (wait(h, S_SL1, timeout) != 0) {
            put32(h, O_BCOUNT, count);
            post(h, S_SLV);
            return -1;
        }
        post(h, S_SL2);
    }
    post(h, S_SLV);
    if (wait(h, S_SL2, timeout) != 0)
        return -1;
    // Read again after the turnstile, so participants leaving in the pass that switched the
    // barrier off get 0 instead of 1.
    mode = get32(h, O_BMODE);
    post(h, S_SL2);
    return mode != 0 ? 1 : 0;
}

// SM_SyncEnter tests the size for equality, so it must not be set to or below the number already
// inside: with 3 counted in and a size of 2, no further entry would match.
void SM_SyncSetCount(tSMHandle* h, int n)
{
    if (!usable(h))
        return;
    put32(h, O_BSIZE, n);
    h->SyncCount = n;
}

// Switching off while participants are inside sets mode 2, so they can still leave together;
// switching on waits for a call that finds the barrier empty.
void SM_SyncSetMode(tSMHandle* h, int on)
{
    if (!usable(h) || wait(h, S_SLV) != 0)
        return;
    const int want = on ? 1 : 0;
    if (get32(h, O_BMODE) != want) {
        if (get32(h, O_BCOUNT) == 0)
            put32(h, O_BMODE, want);
        else if (!on)
            put32(h, O_BMODE, 2);
    }
    post(h, S_SLV);
}

// Does not wait for the mutex. It returns 1 if it changed the mode, and 0 if the mode was already
// as wanted or someone is inside.
int SM_SyncTrySetMode(tSMHandle* h, int on)
{
    if (!usable(h))
        return 0;
    const int want = on ? 1 : 0;
    if (get32(h, O_BMODE) != want && get32(h, O_BCOUNT) == 0) {
        put32(h, O_BMODE, want);
        return 1;
    }
    return 0;
}

void SM_SetLocalCount(tSMHandle* h, int n)
{
    if (h)
        h->SyncCount = n;
}

void SM_GetInfo(tSMHandle* h, int* registered, int* syncSize, int* syncCount, int* allocated, int waitCfg)
{
    if (!usable(h))
        return;
    // Waits for a registration in progress to finish and gives the mutex straight back; the values
    // are read without it and may change in between. Null outputs are skipped.
    if (waitCfg && wait(h, S_Cfg) == 0)
        post(h, S_Cfg);
    if (registered)
        *registered = get32(h, O_NREG);
    if (syncSize)
        *syncSize = get32(h, O_BSIZE);
    if (syncCount)
        *syncCount = get32(h, O_BCOUNT);
    if (allocated)
        *allocated = get32(h, O_ALLOC);
}

// Goes from the order of registration to the slot through the order table. An order can refer to
// another participant after someone has left.
int SM_GetRegEntry(tSMHandle* h, unsigned char out[SM_REG_SLOT_SIZE], int order)
{
    if (!usable(h) || !out || order < 0 || order >= get32(h, O_NREG) || order >= SM_MAX_PARTICIPANTS)
        return -1;
    const int slot = get32(h, O_ORDER + 4 * order);
    if (slot < 0 || slot >= SM_MAX_PARTICIPANTS)
        return -1;
    memcpy(out, base(h) + O_REG + slot * SM_REG_SLOT_SIZE, SM_REG_SLOT_SIZE);
    return 0;
}

// Returns 2 to the first caller after a change and clears the shared flag, so later callers in any
// process get 0. With ignore set it returns 1 and leaves the flag alone.
int SM_CfgChanged(tSMHandle* h, int ignore)
{
    if (ignore)
        return 1;
    if (!usable(h) || base(h)[O_CFGCHG] == 0)
        return 0;
    base(h)[O_CFGCHG] = 0;
    return 2;
}

const char* SM_ErrorText(int code)
{
    switch (code) {
    case SM_ERR_GENERAL: return "General Error";
    case SM_ERR_NOHANDLE: return "Invalid Pointer";
    case SM_ERR_SIZE: return "Invalid Size";
    case SM_ERR_RANGE: return "Invalid Range";
    default: return "Invalid Error Code";
    }
}

int SM_GetSlot(const tSMHandle* h)
{
    return h ? h->Slot : -1;
}

// The text belongs to the handle and ends with it.
const char* SM_GetName(const tSMHandle* h)
{
    return h ? h->Name.c_str() : nullptr;
}
