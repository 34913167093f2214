/*
 * MDF 4.10 writer: measurement files (".mf4") that any standard MDF 4 reader opens.
 *
 * A writer holds at most one open file. A file holds streams; each stream is one data group
 * with one channel group of fixed-length records (sorted, no record id). Channels are described
 * by the neutral descriptor tMdfChannel; the calibration subsystem's measurement records
 * (tA2LMeasurement, tA2LCompuMethod, tA2LProject) are only declared here, and the calls taking
 * them work through an adapter that subsystem installs (mdf_SetA2LAdapter).
 *
 * File life and what a killed process leaves behind (every write goes straight to the file, so
 * a killed process leaves exactly what was written):
 *   mdf_FileOpen       writes the identification "UnFinMF " (unfinalized flags: cycle counters
 *                      need an update), the header HD and the file history FH with its XML
 *                      comment. A file whose header could not be written is removed.
 *   mdf_StreamCfgComplete (or the first write) freezes the stream: its DG, CG, SI, CN, CC and
 *                      TX blocks are written, then the DG is linked into the HD's chain, so a
 *                      file killed before its first data block shows the channel group with 0
 *                      records. Channels cannot be added after.
 *   every block        records are buffered and written as a DT (or DZ: deflate, optionally
 *                      transposed) block when MDF_CHUNK_BYTES are buffered or at mdf_FileFlush /
 *                      mdf_StreamFlush. Each block is written whole before one 8-byte link
 *                      makes it reachable, then the cycle count is updated, so the file is
 *                      readable up to the last linked block at any moment. The first block hangs
 *                      directly at the DG; the second turns that into a DL (behind an HL when
 *                      compressed); later blocks get one-link DLs chained through dl_dl_next.
 *   mdf_StreamClose    writes the rest and the master channel's value range (the first and the
 *                      last linked record's master value, unless mdf_StreamSetEndValue set the
 *                      end).
 *   mdf_FileCloseAtAppTime  closes every stream, writes the start time into the HD and, last,
 *                      the identification "MDF     " with the unfinalized flags cleared.
 *
 * Full disk: a block that does not fit is cut off again (the file ends where the last linked
 * block ends) and its records are tried again in halves, down to single records, so the disk
 * fills up to less than a record and a few block headers; after that nothing more is appended.
 * Closing still finishes the file in place (value range, start time, identification), so what
 * was linked stays readable by strict readers. The
 * failure is reported by the call that hit it and again by the close (-1, errno kept). Only a
 * failed write in place leaves the file unfinished.
 *
 * Threads: a writer and its streams are used by one thread at a time.
 * Results: 0 or a pointer on success; -1 or NULL on failure with errno kept from the failing
 * system call where there was one. The writer does not log: its callers name the file.
 */
#ifndef KS_QUANTITIES_MDF_H
#define KS_QUANTITIES_MDF_H

#include <cstdint>

struct tMdfWriter;
struct tMdfStream;
/* Records of the calibration subsystem (ASAP2 database), built later. */
struct tA2LMeasurement;
struct tA2LCompuMethod;
struct tA2LProject;

enum { MDF_CHUNK_BYTES = 1 << 20 };      /* data bytes per DT/DZ block */

/* Compression flags of mdf_StreamOpen. */
enum { MDF_ZIP = 1, MDF_TRANSPOSE = 2 };

/* Channel data types (cn_data_type). */
enum {
    MDF_DT_UINT_LE = 0,
    MDF_DT_INT_LE = 2,
    MDF_DT_REAL_LE = 4
};

/* Channel and sync types (cn_type, cn_sync_type). */
enum { MDF_CH_VALUE = 0, MDF_CH_MASTER = 2 };
enum { MDF_SYNC_NONE = 0, MDF_SYNC_TIME = 1 };

/* One channel: where its value lies in the record and how to read it. */
struct tMdfChannel {
    const char* Name;
    const char* Unit;        /* NULL or "": none */
    const char* Comment;     /* NULL or "": none */
    int         DataType;    /* MDF_DT_* */
    uint32_t    ByteOffset;  /* in the record */
    int         BitOffset;   /* 0..7 */
    uint32_t    BitCount;
    int         ChType;      /* MDF_CH_* */
    int         SyncType;    /* MDF_SYNC_* */
    uint32_t    Flags;       /* cn_flags */
    int         Linear;      /* 1: physical value = raw * Factor + Offset */
    double      Factor, Offset;
};

/* Fills a descriptor for a dictionary type (tDDictType) at a record offset. 0, or -1 for a
 * type that is never stored (long, ulong). */
int mdf_ChannelForType(tMdfChannel* ch, const char* name, const char* unit, int ddictType, uint32_t offset);

/* What the calibration subsystem provides so that its measurement records can be stored. */
struct tMdfA2LAdapter {
    /* A descriptor of the measurement, its byte offset being its address minus base. 0 or -1. */
    int (*Describe)(const tA2LMeasurement* m, const tA2LCompuMethod* cm, int64_t base, tMdfChannel* out);
    /* Calls add for every measurement with first <= address < end whose address extension
     * matches (ext -1: any); -1 when the project has no module. */
    int (*ForEach)(const tA2LProject* p, uint32_t first, uint32_t end, int ext,
                   int (*add)(void* ctx, const tA2LMeasurement* m, const tA2LCompuMethod* cm), void* ctx);
};
void mdf_SetA2LAdapter(const tMdfA2LAdapter* adapter);   /* NULL removes it */

tMdfWriter* mdf_Create(void);
/* ".mf4" for NULL or a "4." version, ".mdf" for others. */
const char* mdf_GetFileExt(const char* version);
int  mdf_FileOpen(tMdfWriter* w, const char* path, const char* toolId, const char* toolVersion);

tMdfStream* mdf_StreamOpen(tMdfWriter* w, int dataBytes, int invalBytes, int flags);
int  mdf_StreamCfgRecordSize(tMdfStream* s, int dataBytes, int invalBytes);
int  mdf_StreamCfgSource(tMdfStream* s, const char* name, const char* path, const char* comment, int srcType,
                         int busType);
int  mdf_StreamAddChannelDesc(tMdfStream* s, const tMdfChannel* ch);
/* chType 2 with syncType 1 marks the master time channel. */
int  mdf_StreamAddChannel(tMdfStream* s, const tA2LMeasurement* m, const tA2LCompuMethod* cm, int64_t base,
                          int chType, int syncType, int flags);
int  mdf_StreamAddChannelList(tMdfStream* s, const tA2LProject* p, uint32_t first, uint32_t end, int64_t base,
                              int ext);
/* The channels are complete: the stream's descriptions are written and linked now. */
int  mdf_StreamCfgComplete(tMdfStream* s);
/* The value written as the upper end of the master channel's value range at close instead of
 * the last record's (only for a master channel without conversion, whose raw and physical
 * values agree). */
int  mdf_StreamSetEndValue(tMdfStream* s, double value);
/* count records of recLen bytes (the stream's record size): count, or -1. Buffered. */
int  mdf_StreamWrite(tMdfStream* s, const void* records, int recLen, int count);
/* The records buffered so far become a linked data block (of one stream, of every stream). */
int  mdf_StreamFlush(tMdfStream* s);
int  mdf_FileFlush(tMdfWriter* w);
int  mdf_StreamClose(tMdfStream* s);

/* Closes the open streams and the file; t0 is the start of the measurement on the SysGetTime
 * clock, written as wall-clock time. The writer can open the next file. */
int  mdf_FileCloseAtAppTime(tMdfWriter* w, double t0);
void mdf_Delete(tMdfWriter* w);

#endif
