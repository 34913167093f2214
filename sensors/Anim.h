/*
 * The animation link's publishing side: the animation messages of the current test run (road,
 * vehicle, sensors, traffic, environment), kept so that a viewer connecting later gets the whole
 * scene, and the instruments message. Every published message is also recorded in the info of
 * the current result file ("Anim.Msg.<n>.*"), so the animation can be rebuilt from the results.
 *
 * An animation message is a byte string beginning with its id, 2 bytes big-endian. Ids 18 and
 * 48 are sent and recorded but never stored; vehicle ids (11, 12, 15, 16, 19, 23, 40 to 43, 90)
 * are stored in the main store and in the vehicle store, which a test run that does not reload
 * the vehicle publishes again (Anim_PublishVhclMsgs).
 *
 * Threads: the publishers and the invalidations run in the test-run start ("sim_start"), the
 * clean-up at program end in the main thread. The main thread does not touch the stores while
 * the start thread runs; the module takes no lock of its own.
 */
#ifndef KS_SENSORS_ANIM_H
#define KS_SENSORS_ANIM_H

enum { ANIM_MAX_MSGS = 100 };        /* slots of the main and of the vehicle store */
enum { ANIM_CHANNEL = 1, ANIM_INSTR_CHANNEL = 5 };

/* Sends a message to every client subscribed to the channel. */
typedef void (*tAnimSendFunc)(int channel, const void* data, int size);
void Anim_SetSendHook(tAnimSendFunc fn);   /* NULL: nothing is sent */
/* Sends a message to one client (0: every client). */
typedef void (*tAnimSendToFunc)(int channel, const void* data, int size, int client);
void Anim_SetSendToHook(tAnimSendToFunc fn);   /* NULL: nothing is sent to single clients */

/* Publishes a message (data begins with the id): stored, sent and recorded as its id says. A
 * full main store refuses it with "Maximal number of movie messages reached (1)" (class 0). */
void Anim_PublishMsg(unsigned msgId, const void* data, int size);
/* Publishes the vehicle store again, in its order, into the main store. */
void Anim_PublishVhclMsgs(void);
/* The instruments message: only id 0 is known; a new one replaces the held one. */
void Anim_PublishInstrMsg(unsigned msgId, const void* data, int size);

void Anim_InvalidateMsgs(void);      /* main store empty (buffers kept); record counter 0 */
void Anim_InvalidateMsgsVhcl(void);  /* vehicle store empty (buffers kept) */
void Anim_InvalidateInstrMsg(void);  /* no instruments message; record counter 0 */
void Anim_FreeInstrMsg(void);
void Anim_Cleanup(void);             /* frees the buffers of both stores */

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

/* Writes "Anim.Msg.<n>.Time", ".Class", ".Id" and ".Data" into the current result file's info,
 * then counts n. */
void Anim_RecordMsg(const char* cls, unsigned msgId, const void* data, int size);

#endif
