/*
 * A small UDP library for SimNet over Ethernet: receivers (bound sockets with a callback for
 * every datagram) and senders (sockets with a resolved destination). Used by the main thread
 * only. It reports no errors itself: a NULL endpoint is its caller's to judge.
 *
 * Only datagrams whose source address is the address of one of the open senders (the
 * configured partners) reach a callback; anything else on the port is dropped and counted (the
 * first ten are logged), and it never ends the wait of a blocking receiver: that one waits
 * until its time-out for the first partner datagram, and no longer. The sockets stay
 * non-blocking. A stranger's flood costs only its reading: the receive queue is large enough
 * that the partners' datagrams are not pushed out of it, and one receive reads a bounded
 * number of strangers' datagrams.
 */
#ifndef KS_COSIM_SIMNET_SIMNETUDP_H
#define KS_COSIM_SIMNET_SIMNETUDP_H

#include <cstddef>

enum { UDP_RECV_BUF_SIZE = 120000, UDP_DEF_RECV_PORT = 9123, UDP_DEF_SEND_PORT = 9124 };
/* The socket's receive queue asked for, bytes (the system may grant less). */
enum { UDP_SOCK_RCVBUF = 4 * 1024 * 1024 };

struct tUDPReceiver;
struct tUDPSender;
typedef void (*tUDPRecvFunc)(const void* data, int len);

int           udp_Init(void);
tUDPReceiver* udp_OpenReceiver(const char* host, int port, tUDPRecvFunc fn, int noSocket);
tUDPSender*   udp_OpenSender(const char* host, int port);
int           udp_ReceiveAll(void);             /* bytes handed to the callbacks */
int           udp_Send(tUDPSender* s, const void* data, int len);
void          udp_SetBlocking(tUDPReceiver* r, int sec, int usec);
void          udp_SetNonBlocking(tUDPReceiver* r);
int           udp_IsBlocking(const tUDPReceiver* r);
int           udp_GetSocket(const tUDPReceiver* r);
int           udp_GetSenderSocket(const tUDPSender* s);
int           udp_GetPort(const tUDPReceiver* r);
int           udp_GetSenderPort(const tUDPSender* s);
int           udp_Drain(int n);
long          udp_DroppedCount(void);          /* strangers' datagrams since udp_Init */
int           udp_CloseAll(void);
int           udp_Cleanup(void);

#endif
