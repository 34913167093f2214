/*
 * Data storage: the result files of test runs, and the writers the output-quantity module
 * shares (see STORAGE.md for the file layouts and the keys).
 *
 * A result file (tDStoreFile, at most DSTORE_MAX_FILES at a time) has channels. A sampled
 * channel takes dictionary quantities at its rate: the out phase of Simulate samples them
 * (DStore_Sample) from a flat list of addresses resolved when the selection is made. A
 * measurement channel (rate 0) takes records its owner hands over with DStoreWrite. Each
 * channel has its own ring buffers under its own lock; the writer empties them into the file:
 * the storing call itself (DStore_WriterPass, the default, since the "dstore" thread kind does
 * not run as a thread unless its flag is set) or the "dstore" thread.
 *
 * Per test run: the application's storage hooks call DStoreSetup_FromParams and DStoreStart at
 * the end of the test-run start, DStore_Sample and DStore_WriterCycle every cycle in Simulate,
 * and DStoreStop at the end; the file object then forgets its channels, path and info keys and
 * is ready for the next run.
 *
 * Threads: the definitions (channels, info) come from the start thread, the sampling, the save
 * commands and DStoreStop from the main thread, the writing from the main or the "dstore" thread.
 */
#ifndef KS_QUANTITIES_DSTORE_H
#define KS_QUANTITIES_DSTORE_H

#include <cstddef>
#include <cstdint>

struct tInfo;
struct tDStoreFile;
/* Records of the calibration subsystem (ASAP2 database), built later. */
struct tA2LMeasurement;
struct tA2LCompuMethod;

enum { DSTORE_MAX_FILES = 16, DSTORE_MAX_CHANNELS = 64 };
enum { DSTORE_BUFSIZE_DEFAULT = 8 << 20 };   /* bytes per channel ring ("-dstorebufsize") */

/* Storage modes of a test-run start. */
enum tDStoreMode {
    DSM_SaveAll = 0,      /* everything from the start of Simulate to the end */
    DSM_Collect = 1,      /* a history is kept; only saves write (DStoreSaveBegin, error end) */
    DSM_CollectSave = 2   /* as 1, and the last msHistory ms are saved at every end */
};

/* An item of a measurement channel. */
struct tDStoreMeasItem {
    uint64_t         KindBase;      /* low 32 bits: kind (2); high 32 bits: base offset */
    int              Size;          /* bytes */
    tA2LCompuMethod* CompuMethod;
    tA2LMeasurement* Meas;
};

typedef void (*tDStoreInfoHook)(tDStoreFile* f, tInfo* info);

int  DStore_Init(void);
void DStore_Cleanup(void);   /* closes what is still open */
/* Bytes of each channel's ring; 0 or less: the default. Takes effect at the next start. */
void DStore_SetBufSize(int64_t bytes);

tDStoreFile* DStoreCreate(void);      /* NULL when DSTORE_MAX_FILES exist */
void DStoreDelete(tDStoreFile* f);    /* closes it first */

/* A channel: rate in samples per second of simulated time for a sampled channel, 0 for a
 * measurement channel; compress bit 0 deflate, bit 1 transposition (MDF only). The channel
 * number, or -1. */
int  DStoreAddChannel(tDStoreFile* f, double rate, int compress);
/* A quantity of a sampled channel (in record order; a name given twice counts once). 0, or -1
 * when the quantity does not exist or cannot be stored. */
int  DStoreChannelAddQuant(tDStoreFile* f, int ch, const char* name);
int  DStoreChannelSetSourceInfo(tDStoreFile* f, int ch, int type, const char* name, const char* path,
                                const char* comment);
int  DStoreChannelSetVecSize(tDStoreFile* f, int ch, int bytes);
int  DStoreChannelAddMeasurements(tDStoreFile* f, int ch, const tDStoreMeasItem* items, int n);
/* The selection of quantities is complete: the flat sampling lists are resolved. */
int  DStoreSelectionComplete(tDStoreFile* f);
/* n records of `bytes` bytes for a measurement channel: the bytes taken; fewer than offered is
 * an overflow. Everything counts as taken while the file stores nothing. */
int  DStoreWrite(tDStoreFile* f, int ch, const void* data, int bytes, int n);

/* The result path (specifiers allowed, without extension; relative to the output folder), or
 * NULL when none is set; "" clears it. Without one, DStore.OutPath decides. */
const char* DStoreGetPath(tDStoreFile* f);
void        DStoreSetPath(tDStoreFile* f, const char* path);
/* Keys written into the result file's ".info" (modules add theirs during the test-run start). */
tInfo*          DStoreGetInfo(tDStoreFile* f);
/* Called with the info object just before the ".info" is written; returns the previous hook. */
tDStoreInfoHook DStoreSetInfoHook(tDStoreFile* f, tDStoreInfoHook hook);
/* "erg" (default), "fortran", "ascii" or "mdf". 0 or -1. */
int         DStoreSetFormat(tDStoreFile* f, const char* format);

/* Opens the result file and starts sampling. 0 when storing (or when there is nothing to
 * store), -1 when the file cannot be made (a warning names it; the run goes on). */
int  DStoreStart(tDStoreFile* f, int mode, int32_t msHistory);
/* Saving in the collect modes: the last histMs ms collected (negative: all) and then followMs
 * ms more (-1: until DStoreSaveEnd or the end). Negative when the file is not storing. */
int  DStoreSaveBegin(tDStoreFile* f, int32_t histMs, int32_t followMs);
/* Ends a save; abort 1 drops what is not written yet. */
int  DStoreSaveEnd(tDStoreFile* f, int abort);
/* Ends storing: with saveHistory (or in mode 2) the last msHistory ms are saved first; the file
 * and its ".info" are completed. 0, or -1 when the file could not be completed. */
int  DStoreStop(tDStoreFile* f, int saveHistory);

/* Every cycle in Simulate: samples every storing file's channels at time t (s). */
void DStore_Sample(double t);
/* The writer as the storing call: empties the rings into the files (nothing while the
 * "dstore" thread runs). */
void DStore_WriterPass(void);
/* The storing call once a cycle: as DStore_WriterPass, but sampled records may wait a few cycles
 * in their rings and go to the file in one pass; a ring half full or a measurement record makes
 * the pass due in the next call, and a save's begin or end and the status first write what
 * waits, so that the rings hold what a pass in every cycle would have left in them. */
void DStore_WriterCycle(void);

/* States of DStoreGetStatus. */
enum { DSS_Idle = 0, DSS_Collect, DSS_Save, DSS_Stopped };
struct tDStoreStatus {
    int         State;
    int64_t     nRecords;      /* records written so far */
    int64_t     nBytes;        /* file bytes written so far */
    char        FName[4097];   /* a copy of the result file's name, "" when none */
    int         nClosed;       /* result files closed since program start */
};
int DStoreGetStatus(tDStoreFile* f, tDStoreStatus* st);
/* Result files closed since DStore_ResetResultFiles (at most max names; valid until the next
 * reset). The number of names. */
int  DStore_GetResultFiles(const char** names, int max);
/* A copy of the i-th of those names (another thread may reset them meanwhile): the number of
 * names; buf holds "" when i is out of range. */
int  DStore_CopyResultFile(int i, char* buf, size_t size);
void DStore_ResetResultFiles(void);

/* ---- result paths ---- */

/* The result path of the latest expansion (without extension, as expanded). */
const char* DStoreSetup_GetCurrentPath(void);
/* The name of "%t": '/' and '\' become '_', ':' is dropped. */
void        DStoreSetup_SetResultName(const char* name);
/* Expands a result path pattern ("%o" output folder, "%r" host, "%D" date, "%T" time, "%t"
 * result name, "%f" test-run file, "%?" a number that makes the file new, "%%") into a full
 * path without extension; ext serves the uniquifier. Returns buf, or NULL when it does not fit. */
char*       DStoreSetup_ExpandPath(const char* spec, const char* ext, char* buf, int size);
/* The test run's storage keys (else the simulation parameters'): DStore.Format,
 * DStore.Quantities, DStore.Rate, DStore.Compress, and DStore.OutPath of the simulation
 * parameters. 0, or -1 after an error in them. */
int         DStoreSetup_FromParams(tDStoreFile* f, tInfo* testRun, tInfo* simParam);

#endif
