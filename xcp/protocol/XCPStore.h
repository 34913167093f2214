/*
 * XCP measurement storage: the raw acquisition records of an ECU's DAQ lists in an MDF 4 file.
 * One slot (tXCPStore) per ECU with storage is one measurement file at a time; each DAQ list
 * is one stream (channel group) of the slot with its own byte ring buffer. Ten slots, ten
 * streams per slot over the slot's whole life (closing does not give an index back).
 *
 * Two modes, fixed by XCPStore_Init: thread mode when thread kind 7 "xcp" runs as a thread
 * (every operation becomes a job of a 128-entry queue and the storage thread does all MDF
 * work; Write only copies whole records into the stream's ring), direct mode otherwise (every
 * operation works at once in the caller's thread).
 *
 * Slot states: 0 free -> 1 created (New) -> 3 recording (Start) <-> 2 paused (Pause) ->
 * 4 release requested (Delete in thread mode; direct mode frees at once) -> 0. Records are
 * stored only while recording. A file is written in place and its records become a linked MDF
 * data block every 0.2 s of wall time: a killed process leaves a file that readers of unfinished
 * MDF files read up to the records of the last 0.2 s before the kill ("UnFinMF " until the
 * close finishes it).
 *
 * Threads: callers are the simulation thread, the test-run start thread and the master's DAQ
 * worker. The queue lock guards the queue and the choice of a free slot, each slot lock its
 * stream table, each buffer lock that ring's positions and sizes; no lock is held while the
 * MDF writer works, and in thread mode only the storage thread calls it.
 */
#ifndef KS_XCP_PROTOCOL_XCPSTORE_H
#define KS_XCP_PROTOCOL_XCPSTORE_H

#include <cstdint>

struct tXCPStore;
struct tA2LProject;
struct tA2LMeasurement;
struct tA2LCompuMethod;

enum { XCPSTORE_SLOTS = 10, XCPSTORE_STREAMS = 10, XCPSTORE_QUEUE = 128, XCPSTORE_BUFSIZE = 524288 };

int  XCPStore_Init(void);
int  XCPStore_DeclQuants(void);
void XCPStore_Cleanup(void);

/* A slot for the file (NULL: named from the project and the local time), or NULL when all
 * ten are in use or its buffers cannot be had. bufSize <= 0: 512 KiB per stream. */
tXCPStore* XCPStore_New(const char* fname, tA2LProject* project, int bufSize);
int  XCPStore_NextFile(tXCPStore* s, const char* fname, tA2LProject* project);
int  XCPStore_Open(tXCPStore* s);
/* The stream index 0..9, or -1. flags: bit 0 zip, bit 1 transposition. */
int  XCPStore_AddStream(tXCPStore* s, int recordSize, int flags, const char* srcName, const char* srcPath);
int  XCPStore_AddChannel(tXCPStore* s, int stream, const tA2LMeasurement* m, const tA2LCompuMethod* cm,
                         int64_t addrBase, int chType, int syncType, int chFlags);
/* As AddChannel; the records' contents pass to the storage, which frees them. */
int  XCPStore_AddChannelFree(tXCPStore* s, int stream, tA2LMeasurement* m, tA2LCompuMethod* cm, int64_t addrBase,
                             int chType, int syncType, int chFlags);
int  XCPStore_AddChannelList(tXCPStore* s, int stream, uint32_t first, uint32_t end, int64_t addrBase, int ext);
int  XCPStore_SetRecordSize(tXCPStore* s, int stream, int recordSize);
int  XCPStore_Start(tXCPStore* s);
int  XCPStore_Pause(tXCPStore* s);
/* Bytes taken: fewer than len means records were dropped (full ring). */
int  XCPStore_Write(tXCPStore* s, int stream, const void* data, int len);
/* endTime: the master channel's end value (NaN: the last record's). */
int  XCPStore_CloseStream(tXCPStore* s, int stream, double endTime);
int  XCPStore_CloseFile(tXCPStore* s, double startTime);
/* Jobs still pending after waiting up to maxSec (negative: at once); 0 in direct mode. */
int  XCPStore_WaitIdle(double maxSec);
int  XCPStore_Delete(tXCPStore* s);
const char* XCPStore_GetFName(const tXCPStore* s);
const char* XCPStore_GetPath(const tXCPStore* s);
int  XCPStore_GetStatus(const tXCPStore* s);
void XCPStore_Dump(const tXCPStore* s);

#endif
