/*
 * The communication library ("YUX") and the front-end link.
 *
 * The library is a TCP server for the program's clients: the front end, data clients, viewers,
 * sensor processes and instruments. It carries application messages on channels 0..31 (each
 * client receives the channels of its channel mask), mirrors the quantity dictionary, streams
 * the quantities a client subscribed, and registers the program with a broker over UDP. The wire
 * protocol is documented in comm/PROTOCOL.md.
 *
 * Threads: every Yuxs* call takes the process-wide communication lock installed with
 * YuxsSetLockHooks (the application installs one recursive mutex at start-up), so any thread may
 * send (YuxsIsInit and YuxsMtHasAppMsg read a flag instead, YuxsMtGetAppMsg takes the lock
 * only when a message waits, and YuxsMtPollWith not while the communication thread runs without
 * a client and its options stay). Sending functions only queue. With the lock installed, the library's communication
 * thread reads and writes the sockets (outside the lock) and hands over only valid application
 * messages; YuxsMtPoll (the main thread's out phase) samples the subscribed quantities, and
 * YuxsMtGetAppMsg hands out at most a bounded share of the received messages per poll cycle.
 * Without the lock everything happens inside YuxsMtPoll. Blocking waits (YuxsMtWaitIO) are made
 * without the lock.
 *
 * Listening address: 127.0.0.1 unless YUXLISTENIP names another; the port from YUXPORT (see
 * PROTOCOL.md).
 */
#ifndef KS_COMM_YUX_H
#define KS_COMM_YUX_H

#include <cstdint>

enum {
    YUX_NCHANNELS = 32,
    YUX_MAX_APPMSG = 16384      /* largest message of YuxsMtSendAppMsg and the default receive limit */
};

/* Error codes 0..-28 (yuxStrError gives their texts). */
enum tYuxErr {
    YUXERR_Ok = 0,
    YUXERR_General = -1,
    YUXERR_NoMem = -2,
    YUXERR_SockLib = -3,
    YUXERR_Socket = -4,
    YUXERR_Bind = -5,
    YUXERR_Listen = -6,
    YUXERR_Accept = -7,
    YUXERR_Closed = -8,
    YUXERR_Send = -9,
    YUXERR_Recv = -10,
    YUXERR_InvalidArg = -11,
    YUXERR_InvalidChannel = -12,
    YUXERR_TooLong = -13,
    YUXERR_Malformed = -14,
    YUXERR_Truncated = -15,
    YUXERR_Version = -16,
    YUXERR_QueueFull = -17,
    YUXERR_NotInit = -18,
    YUXERR_AlreadyInit = -19,
    YUXERR_UnknownQuant = -20,
    YUXERR_NoDict = -21,
    YUXERR_Pack = -22,
    YUXERR_Unpack = -23,
    YUXERR_ZlibVersion = -24,
    YUXERR_NoBroker = -25,
    YUXERR_Option = -26,
    YUXERR_UnknownClient = -27,
    YUXERR_Timeout = -28
};

/* Client status codes (YuxsMtClientStatus). */
enum tYuxClientStatus {
    YUXCS_Down = 16,          /* being closed */
    YUXCS_Accepted = 32,      /* connected, handshake pending */
    YUXCS_Up = 48,            /* handshake done, no subscription */
    YUXCS_UpData = 64,        /* up with a cyclic data subscription */
    YUXCS_UpManual = 66,      /* up with a subscription in manual (on-demand) data mode */
    YUXCS_UpDictChanged = 68  /* up; a new dictionary is not yet delivered to it */
};

/* Client kinds a client announces in its handshake. */
enum tYuxClientKind { YUXCK_Other = 0, YUXCK_FrontEnd = 1, YUXCK_Data = 2, YUXCK_Viewer = 3, YUXCK_Instrument = 4 };

/* Options of YuxsMtSetOption. */
enum {
    YUXOPT_ClientMsgsOnly = -26,  /* 1: the poll reads client messages only (no data to clients, no new clients) */
    YUXOPT_NoData = -27           /* 1: no data to clients, new clients still accepted (quantities in flux) */
};

/* Wire types of dictionary entries and data values (the data dictionary's type numbers). */
enum tYuxType {
    YUXT_Double = 0, YUXT_Float, YUXT_LLong, YUXT_ULLong, YUXT_Long, YUXT_ULong,
    YUXT_Int, YUXT_UInt, YUXT_Short, YUXT_UShort, YUXT_Char, YUXT_UChar, YUXT_nTypes
};

/* ---------------- set-up ---------------- */

typedef void (*tYuxLockFunc)(void);
/* The process-wide lock taken around every Yuxs* call (NULL, NULL: none); it must be recursive.
 * Install it before YuxsInit: only with it does the library send from its own thread and may
 * other threads call it. */
void YuxsSetLockHooks(tYuxLockFunc lock, tYuxLockFunc unlock);
/* Told each dictionary item a subscription resolves to (the reference given to YuxsMtDictAdd),
 * under the lock on the thread that applies the subscription, before its first sample; NULL none. */
typedef void (*tYuxSubscribeHook)(void* const* addrRef);
void YuxsSetSubscribeHook(tYuxSubscribeHook hook);

/* Starts the server (YUXLISTENIP, YUXPORT, YUXDEBUG, YUXSUBSYS): 0, or -1 after a logged error. */
int  YuxsInit(void);
/* As YuxsInit; with optional set a port that cannot be listened on is a warning (a batch run
 * needs no front end): 1, and the server is not started. Other failures stay errors. */
int  YuxsInitEx(int optional);
/* Registers with the broker (YUXBROKERIP, YUXBROKERPORT; YUXBROKER/YUXBROKERDIR start one when
 * none answers): 0, or YUXERR_NoBroker when none is in reach (not logged: the caller decides). */
int  YuxsBrokerRegister(void);
/* Sends the last queued messages (waiting at most maxWait s), says goodbye to the broker and
 * closes every socket. */
void YuxsCleanup(double maxWait);
int  YuxsIsInit(void);
int  YuxsGetPort(void);              /* the TCP port listened on; 0 before YuxsInit */
int  YuxsGetPid(void);

/* ---------------- the thread-safe layer ---------------- */

/* To every client whose channel mask includes ch; at most YUX_MAX_APPMSG bytes. The number of
 * clients it was queued for, or a negative error. */
int  YuxsMtSendAppMsg(int ch, const void* data, int len);
/* Through the bulk queue, without the size limit (sent when the client's normal queue is empty). */
int  YuxsMtSendSafelyAppMsg(int ch, const void* data, int len);
/* The same to one client (0: every client of the channel). A named client gets it whatever its
 * channel mask. */
int  YuxsMtSendSafelyAppMsgTo(int ch, const void* data, int len, int client);
/* Takes the oldest application message received from a client: its whole length (0 when none,
 * or when this poll cycle's share is used up: 32 messages, or 20 µs since the first take),
 * with at most size bytes copied into buf; *ch and *client tell where it came from. The whole
 * message stays available through YuxsMtGetLastAppMsgBuf in this thread until its next take. */
int  YuxsMtGetAppMsg(int* ch, int* client, void* buf, int size);
const void* YuxsMtGetLastAppMsgBuf(int* len);
/* Manual data mode: the current values of the client's subscription, stamped with t. > 0 sent,
 * 0 not (not in manual mode, no subscription, sending suspended, backlog), negative error. */
int  YuxsMtSendClientData(int client, double t);
int  YuxsMtClientStatus(int client);           /* tYuxClientStatus, or YUXERR_UnknownClient */
int  YuxsIsClientUp(int client);
int  YuxsMtSetOption(int opt, int val);        /* 0 or YUXERR_Option */
/* Waits up to ms for socket activity (without holding the lock): > 0 after activity, 0 after the
 * timeout, negative on error. */
int  YuxsMtWaitIO(int ms);
/* Accepts clients, reads and handles their messages, sends the cyclic data (stamped with t) and
 * whatever is queued. 0 or negative. */
int  YuxsMtPoll(double t);
/* YuxsMtPoll with both options set first (YUXOPT_NoData, YUXOPT_ClientMsgsOnly), all under one
 * hold of the lock. */
int  YuxsMtPollWith(double t, int noData, int clientMsgsOnly);
/* 1 while a received application message waits to be taken (no lock taken), else 0. */
int  YuxsMtHasAppMsg(void);
/* Receive limit for application messages of that client (at least YUX_MAX_APPMSG). */
int  YuxsMtSetBigAppMsgSize(int client, int size);
const char* yuxStrError(int code);
/* The warning for a refused or malformed message, said by a handler of the message taken last
 * (YuxsMtGetAppMsg) in this thread: counted for its client, and logged at most once per client
 * per 5 s (later lines carry the count); at most two per 5 s are warnings (a flood would
 * otherwise become the "Too many warnings" error that ends a run), the rest informational. A
 * client with more than 1000 refusals within 5 s is disconnected. Outside a message (no message
 * taken) every call writes its line. */
void YuxLogRefused(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
/* The same for a message carried out in part (a value clamped): counted and logged with the
 * client's refusals (so a flood of them costs a few lines), but informational, no warning. */
void YuxLogRefusedInfo(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
/* Refusals that got no warning line of their own; the warning count for the front end adds them. */
int  YuxsRefusedNotWarned(void);

/* Client information: its peer address "ip:port" and announced name into buf; "" when unknown. */
const char* YuxsMtClientPeer(int client, char* buf, int size);
int  YuxsMtClientKind(int client);             /* tYuxClientKind, or YUXERR_UnknownClient */
/* The first up client of a kind whose session name equals session (NULL: any); 0 when none. */
int  YuxsMtFindClient(int kind, const char* session);

/* ---------------- the communication dictionary ---------------- */

/* A new dictionary is built with Begin, Add for every entry, and Publish, which replaces the
 * previous one, sends it to the clients that want it and renews their subscriptions. */
int  YuxsMtDictBegin(void);
/* addrRef points to the pointer to the variable (it is read at every sample, so an owner may
 * move its variable); srcType is how the variable is stored, wireType how it travels. */
int  YuxsMtDictAdd(const char* name, const char* unit, int srcType, int wireType, void* const* addrRef,
                   int nStates, int firstState);
int  YuxsMtDictPublish(void);
/* New states of one published entry, sent to the clients at once; YUXERR_UnknownQuant when the
 * name is not in the published dictionary. */
int  YuxsMtDictUpdate(const char* name, int nStates, int firstState);
/* Sends the published dictionary to one client again. */
int  YuxsMtResendDict(int client);
int  YuxsMtDictCount(void);

/* ---------------- the front-end link (simulation core side) ---------------- */

struct tDDictEntry;

/* The application-message handler of the core: "simstart", "Stop", "tacc", "reco", "quit",
 * "restart", "dpools", "startup" on channel 2 and the routes of channels 1 and 5. >= 0 taken,
 * < 0 not. msg holds len bytes (the pump's buffer). */
int  SimCore_YuxMsgEval(int channel, char* msg, int len, int who);

/* Status messages to the front end (channel 2). */
int  SimCore_YuxSend_DMMarker(const char* id, double pos, double t, double dist);   /* "dst" */
int  SimCore_YuxSend_DriverPhase(const char* text);                                 /* "das" */
/* "dsse": a result file is closed. Any thread; path may be NULL or "". The link sends it itself
 * for the files the data storage reports closed (DStoreGetStatus), so the storage does not. */
int  SimCore_YuxSend_DStoreEnd(const char* path);
/* The cyclic statuses ("ss2", "ss3", "dss", "dsse") and the front-end watchdog; once per cycle. */
void SimCore_YuxSendStatus(void);
/* The same with the clock (SysGetTime, s) the caller read already: the cycle's own. */
void SimCore_YuxSendStatusAt(double now);
/* The core's status-text hook (SimCoreHooks.StatusText): any thread. */
void SimCore_YuxStatusText(const char* text);
/* The data dictionary's publish and republish hooks: mirror it into the communication dictionary. */
int  SimCore_YuxPublishDict(void);
void SimCore_YuxRepublishEntry(tDDictEntry* e);

/* Routes to subsystems built later; an unset hook leaves its messages untaken (not "startup"). */
struct tSimCoreYuxHooks {
    /* channel 1 */
    void (*Anim_ViewerRequest)(int client);                               /* id 1000 */
    int  (*GPUSensor_RecvResult)(int client, const char* msg, int len);   /* 1004, 1005, 1007, 1009, 1011 */
    int  (*GPUSensor_RecvLog)(int client, const char* msg, int len);      /* 1006, 1008, 1010, 1012, 1013 */
    int  (*GPUSensor_Register)(const char* host, int port, int id, int client, int type);   /* 1003 */
    int  (*GPUSensor_IgnoreMsg)(int client);                              /* 1001 from a process not Assigned */
    /* channel 5 */
    void (*Anim_SendInstrMsg)(int client, const char* msg, int len);      /* id 1000 */
    /* channel 2 "startup": the whole message (tag, then the key/value pairs) */
    void (*GPUSensor_StoreInfo)(int client, const char* msg, int len);
    /* channel 2 "ifnval", "ifkval", "ifkvalt": the animation id (50, 51, 52) and the body after
     * the tag, queued for the next test-run start */
    void (*Anim_FrontEndMsg)(int id, const char* body, int len);
    /* App_WaitForGUI: 1 when the outside sensor processes are ready; NULL: nothing to wait for */
    int  (*GUIReady)(void);
    /* "das": the driver state; NULL gives 0 */
    int  (*DriverState)(void);
    /* the driver's identity (learn-phase enumeration, parameter version) and its last learning
     * phase, for the front end's driver requests */
    void (*DriverIdentInfo)(int reply[2]);
    int  (*DriverAdaptPhase)(void);
};
extern tSimCoreYuxHooks SimCoreYuxHooks;

#endif
