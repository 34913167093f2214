/*
 * The animation link's publishing side (below the models that publish; the link to viewers is
 * sensors/Anim.h): the animation messages of the current test run (road,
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
#ifndef KS_COMM_ANIMPUBLISH_H
#define KS_COMM_ANIMPUBLISH_H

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

/* Writes "Anim.Msg.<n>.Time", ".Class", ".Id" and ".Data" into the current result file's info,
 * then counts n. */
void Anim_RecordMsg(const char* cls, unsigned msgId, const void* data, int size);

#endif
