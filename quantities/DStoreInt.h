/* The data storage's own records and its format writers (quantities internal). */
#ifndef KS_QUANTITIES_DSTOREINT_H
#define KS_QUANTITIES_DSTOREINT_H

#include "quantities/DDict.h"
#include "quantities/DStore.h"
#include "quantities/Mdf.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

/* ---------------- format writers ---------------- */

/* A stored quantity as the writers and the ".info" see it. */
struct tDSColumn {
    std::string Name, Unit;
    int         Type;      /* tDDictType */
};

/* A channel as its format writer sees it. */
struct tDSChanLayout {
    int RecSize = 0;
    int Compress = 0;
    const std::vector<tDSColumn>*       Cols = nullptr;   /* sampled: in record order */
    const std::vector<tDStoreMeasItem>* Meas = nullptr;   /* measurement channel */
    bool HasSource = false;
    int  SrcType = 0;
    const char* SrcName = "";
    const char* SrcPath = "";
    const char* SrcComment = "";
};

struct tDSFormat;

/* The writers' buffer allocator: a resize leaves the new bytes unset (the text writer makes
 * room for the longest lines and fills what it keeps; zeroing the room would cost more than
 * the text). */
template <class T>
struct tDSNoInitAlloc : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = tDSNoInitAlloc<U>;
    };
    tDSNoInitAlloc() = default;
    template <class U>
    tDSNoInitAlloc(const tDSNoInitAlloc<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new ((void*)p) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a)
    {
        ::new ((void*)p) U(std::forward<A>(a)...);
    }
};

/* One open file of a format writer. */
struct tDSKeeper;   /* DStoreWriter.cpp: the process that cuts a killed writer's text table */

struct tDSOut {
    const tDSFormat* Fmt = nullptr;
    std::string Path;                /* the data file */
    std::string TmpPath;             /* written here and renamed at close; "" for in place */
    FILE* Fp = nullptr;
    std::vector<uint8_t, tDSNoInitAlloc<uint8_t>> Buf;   /* bytes not yet handed to the file */
    int64_t Confirmed = 0;           /* bytes known to be in the file (record boundary) */
    int64_t HeaderBytes = 0;         /* what a file of its kind holds at least (the text header) */
    std::unique_ptr<tDSKeeper> Keeper;   /* a text table written in place: told of each whole write */
    int64_t nRec = 0;                /* records accepted */
    int RecSize = 0;
    int nChan = 0;
    std::vector<tDSColumn> Cols;     /* the text writer's columns */
    /* The text writer's columns as runs of one type, read in a loop each: the record's layout
     * without the names. */
    struct tRun {
        int      Type;               /* tDDictType */
        uint32_t n;
    };
    std::vector<tRun> Runs;
    /* The text writer's last text of each floating-point column: a value that repeats in every
     * bit (a quantity written at a lower rate) is copied, not converted again. It starts as the
     * text of the zero bits, +0 as a double and as a float alike, so no first value is special. */
    struct tText {
        uint64_t Bits = 0;
        uint8_t  Len = 2;            /* of the text and its tab */
        char     Txt[55] = "0\t";    /* the text, the tab after it and the room its conversion writes past it (64 bytes in all) */
    };
    std::vector<tText> LastText;
    int Err = 0;                     /* errno of the first failure */
    tMdfWriter* Mdf = nullptr;
    std::vector<tMdfStream*> Streams;   /* by channel number */
    std::vector<int> StreamRec;         /* their record sizes */
    double T0 = 0;                   /* SysGetTime at the open */

    tDSOut();
    tDSOut(const tDSOut&) = delete;
    tDSOut& operator=(const tDSOut&) = delete;
    ~tDSOut();
};

/* The table of formats: each row one file kind. */
struct tDSFormat {
    const char* Name;          /* "erg" */
    const char* Ext;           /* ".erg" */
    const char* Info;          /* "File.Format" value */
    int  MultiChannel;         /* holds more than one channel */
    int  Binary;               /* records in their stored types */
    /* Creates the file (via a ".tmp" when tmp is set). 0 or -1 with errno. */
    int  (*Open)(tDSOut* o, const char* path, int tmp);
    int  (*AddChannel)(tDSOut* o, int ch, const tDSChanLayout* lay);
    int  (*Write)(tDSOut* o, int ch, const uint8_t* recs, int n);
    int  (*Flush)(tDSOut* o);
    /* Completes the file. 0 or -1 with errno. */
    int  (*Close)(tDSOut* o);
};

const tDSFormat* DStoreFormat_Find(const char* name);   /* NULL when unknown */
extern const tDSFormat DStoreFmt_Erg;
extern const tDSFormat DStoreFmt_Ascii;

/* The column keys of a ".info": File.Format, File.ByteOrder, File.At.<n>.Name/Type/Unit. */
void DStoreInfo_SetLayout(tInfo* inf, const tDSFormat* fmt, const std::vector<tDSColumn>& cols);

/* ---------------- files and channels ---------------- */

/* Records in a ring; Head and Tail count records since the start. The memory is not cleared:
 * a slot is read only after it was written, and untouched pages of a large ring cost nothing
 * until the sampler reaches them, so a test run's start does not pay for the whole ring. */
struct tDSRing {
    std::unique_ptr<uint8_t[]> Mem;
    std::unique_ptr<double[]>  T;    /* sample times (s), only in the history ring */
    uint32_t Cap = 0;            /* records */
    uint32_t Rec = 0;            /* bytes per record */
    uint64_t Head = 0, Tail = 0;

    void     init(uint32_t rec, uint32_t cap, bool times);
    uint64_t count() const { return Head - Tail; }
    bool     full() const { return Head - Tail >= Cap; }
    uint8_t* slot(uint64_t i) { return &Mem[(size_t)(i % Cap) * Rec]; }
};

/* One quantity of the flat sampling list. */
struct tDSItem {
    const void* Src;
    uint32_t    Size;
};

/* A quantity's place in the record: the sampler copies the 8-byte ones in a loop of their own. */
struct tDSMove {
    const void* Src;
    uint32_t    Off;    /* bytes from the record's start */
    uint32_t    Size;
};

enum { DSCH_Sampled = 0, DSCH_Meas = 1 };

/* The channel lock. The sampler takes it for every record, where a mutex's calls cost more than
 * the record's copy: free, it is one atomic exchange each way. Held (the writer booking a write,
 * a save's start copying the history), the taker sleeps on the word as on a mutex.
 * State: 0 free, 1 held, 2 held and maybe slept on. */
class tDSLock {
public:
    void lock()
    {
        int expected = 0;
        if (!State.compare_exchange_strong(expected, 1, std::memory_order_acquire)) [[unlikely]]
            lockSlow();
    }
    void unlock()
    {
        if (State.exchange(0, std::memory_order_release) == 2)
            State.notify_one();
    }

private:
    void lockSlow()
    {
        while (State.exchange(2, std::memory_order_acquire) != 0)
            State.wait(2, std::memory_order_relaxed);
    }
    std::atomic<int> State{0};
};

struct tDSChannel {
    int    Kind = DSCH_Sampled;
    double Rate = 0;                       /* 1/s */
    int    Compress = 0;
    std::vector<tDDictEntry*> Entries;     /* the selection */
    std::vector<tDSItem>     Items;        /* resolved at DStoreSelectionComplete */
    std::vector<tDSMove>     Moves8, MovesOther;   /* Items by size, with their offsets */
    std::vector<tDSColumn>   Cols;
    bool   Resolved = false;
    int    RecSize = 0;
    int    Interval = 1, Phase = 0;        /* cycles between samples */
    double dtSample = 0;                   /* s */
    std::vector<tDStoreMeasItem> Meas;
    bool   HasSource = false;
    int    SrcType = 0;
    std::string SrcName, SrcPath, SrcComment;
    bool   Stored = false;                 /* part of the open file */
    bool   InFile = false;                 /* the writer has announced it to the format */
    int    WarnedSize = 0;

    tDSLock Lock;                          /* the rings and the save state */
    tDSRing Save;                          /* records to be written */
    tDSRing Hist;                          /* the history of the collect modes */
    bool    Saving = false;
    double  SaveUntil = 0;                 /* s; sampling past it ends the save */
    uint64_t Discard = 0;                  /* the writer skips Save records below this */
    int64_t nWritten = 0;
};

enum { DSF_Idle = 0, DSF_Open, DSF_Stopped };

struct tDStoreFile {
    bool InUse = false;
    std::string Path;                      /* DStoreSetPath */
    std::string DefaultSpec;               /* DStore.OutPath */
    const tDSFormat* Fmt = nullptr;
    tInfo* Info = nullptr;
    tDStoreInfoHook Hook = nullptr;
    std::array<std::unique_ptr<tDSChannel>, DSTORE_MAX_CHANNELS> Ch;
    std::atomic<int> nCh{0};
    std::atomic<int> State{DSF_Idle};
    int     Mode = DSM_SaveAll;
    int32_t msHistory = 0;
    std::mutex IO;                         /* the writer against open and close */
    std::unique_ptr<tDSOut> Out;           /* while a result file is open */
    std::string FName;                     /* the result file, with extension */
    std::mutex NameLock;                   /* FName's change against the status copy */
    int     OverflowSaid = 0;
    int     ErrSaid = 0;                   /* one warning per file for failing writes */
    bool    InfoOnDisk = false;            /* its ".info" was written at least once */
    double  LastFlush = 0;
    /* DStore_WriterCycle: a pass is due in the next cycle (a ring half full, a measurement
     * record), and the cycles it let go by without one (the storing call's thread writes them,
     * a catch-up of any thread resets them) */
    std::atomic<bool> PassDue{false};
    std::atomic<int>  Waiting{0};
};

/* The writer's work on one file (the caller holds f->IO). */
void dstoreWriteFile(tDStoreFile* f, bool final);

#endif
