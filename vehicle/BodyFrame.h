/*
 * Body frames: the registry of named frames fixed to the moving bodies of the vehicle
 * combination, and the values derived from each frame's state for the sensors.
 *
 * The vehicle model that owns a body writes t_0, v_0, a_0, omega_0, alpha_0 and Tr2Fr0 every
 * cycle (and v_1, omega_1 for the names of the frame-name table); BodyFrame_Update derives the
 * rest at most once per cycle, stamped by the core's cycle number.
 *
 * Threads: registration, find, attach and delete run in the test-run start thread while the
 * model cycle is not running; BodyFrame_Calc and BodyFrame_Update run in the simulation thread.
 * The main thread reads none of this state. No locks.
 */
#ifndef KS_VEHICLE_BODYFRAME_H
#define KS_VEHICLE_BODYFRAME_H

#include "core/BodyFrameRecord.h"

#include <cstdint>

enum { BODYFRAME_ID_OTHER = 29 };   /* id of every name outside the frame-name table */

/* One entry of a request table: a name followed by the record it registers. A table ends at
 * the entry whose name is NULL. */
struct tBodyFrameReq {
    const char* name;
    tBodyFrame  Frame;
};

/* The registry: frames in registration order. Read-only outside this module. */
struct tBodyFrameRegistry {
    int          nFrames;
    int          capacity;   /* room in List; 10 at start, doubled when full */
    tBodyFrame** List;
};
extern tBodyFrameRegistry BodyFrames;

int         BodyFrame_Init(void);
const char* BodyFrame_Name(unsigned id);
tBodyFrame* BodyFrame_Register(const char* name, tBodyFrame* frame);
tBodyFrame* BodyFrame_Find(const char* name, int fallback, int verbose);
void        BodyFrame_Update(tBodyFrame* frame);
/* BodyFrame_Update of a named frame that often moves with another (a rigid body's rear part):
 * when its Tr2Fr0, a_0, alpha_0, omega_0 and omega_1 equal like's in every bit, like's derived
 * values are copied, like derived first if it is not yet in this cycle. A frame already derived
 * in this cycle is left as it is, as a sensor's on-demand update leaves it. */
void        BodyFrame_UpdateLike(tBodyFrame* frame, tBodyFrame* like);
int         BodyFrame_Calc(void);
tBodyFrame* BodyFrame_TableFind(tBodyFrameReq* table, const char* name);
void        BodyFrame_AddRequests(tBodyFrameReq* table);
int         BodyFrame_RegisterRequested(void);
void        BodyFrame_DeleteAll(void);
void        BodyFrame_Cleanup(void);

#endif
