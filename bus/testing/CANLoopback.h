/*
 * CANLoopback: an in-process virtual CAN bus for tests, registered with the CAN interface table
 * as a bus module. The interfaces of one slot form one bus: a frame sent on one channel is queued
 * for every other channel of that slot that the table holds and arrives there at the next
 * CANIf_Poll, never on the sender. Classic and CAN FD frames travel alike; a classic interface
 * does not see CAN FD format frames. A hook may change a frame in flight.
 *
 * Queues are fixed rings (no allocation while sending or polling); a full ring drops the frame
 * and counts it. Single-threaded, like the table.
 */
#ifndef KS_BUS_TESTING_CANLOOPBACK_H
#define KS_BUS_TESTING_CANLOOPBACK_H

#include "bus/can/CANIf.h"

enum { CANLB_MAX_SLOTS = 8, CANLB_MAX_CHANNELS = 8, CANLB_QUEUE = 64 };

typedef void (*tCANLoopbackHook)(tCANFDMsg* msg, void* data);

/* Registers the bus as module number `module` (call before CANIf_Init) and empties it. 0 or -1. */
int  CANLoopback_Register(int module);
/* Empties every queue, removes the hook and zeroes the counters. */
void CANLoopback_Reset(void);
void CANLoopback_SetHook(tCANLoopbackHook hook, void* data);
/* Frames sent so far, and frames dropped because a queue was full. */
int  CANLoopback_SentCount(void);
int  CANLoopback_DropCount(void);

#endif
