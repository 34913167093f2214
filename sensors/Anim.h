/*
 * The animation link to viewers: the main thread's message dispatch and the test-run start and
 * end send what the publishing side (comm/AnimPublish.h, included here) stores.
 *
 * Threads: as comm/AnimPublish.h; the senders run in the main thread.
 */
#ifndef KS_SENSORS_ANIM_H
#define KS_SENSORS_ANIM_H

#include "comm/AnimPublish.h"

/* The link to viewers: the main thread's message dispatch and the test-run start and end. */
enum { ANIM_CMD_SimStopped = 0, ANIM_CMD_SimStarted, ANIM_CMD_GeoComplete, ANIM_CMD_SuppressAnim };
void Anim_SendMsgs(int client);                /* every stored message, in slot order */
void Anim_SendCmd(int cmd, int client);        /* client 0: every client */
/* Test-run information (id 18); with client 0 sent to all and recorded with class "Anim". */
void Anim_SendTestRunInfo(int client);
/* Road geometry information (id 14) from the front end's start-up parameters. */
void Anim_SendRoadGeoInfo(int client);
void Anim_SendInstrMsg(int client);            /* the held instruments message, channel 5 */
/* A viewer's request for the animation (id 1000 on channel 1), as the dispatch routes it. */
void Anim_ViewerRequest(int client);
/* The front end's "ifnval", "ifkval" and "ifkvalt" (ids 50, 51, 52): queued as they arrive
 * (main thread) and published, the id before the body, at the next test-run start (start
 * thread, Anim_PublishFrontEndMsgs). The queue holds at most ANIM_MAX_MSGS messages. */
void Anim_QueueFrontEndMsg(int id, const void* body, int len);
void Anim_PublishFrontEndMsgs(void);

#endif
