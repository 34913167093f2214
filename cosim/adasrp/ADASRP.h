/*
 * The ADAS-RP coupling: UDP datagrams with an ADAS-RP framework. During a test run the ego
 * vehicle's state goes out every ADASRP.SendInterval of simulated time; the framework's records
 * (identifier, eight data bytes, a 16-bit value, a time stamp) are queued for application code
 * (ADASRP_GetMsg). A hello handshake at the start tells the current protocol (0x0101) from the
 * old one (0x0100), to which the coupling falls back after 1 s without an answer.
 *
 * Wire format: every integer and double most significant byte first.
 *
 * Threads: the test-run start and end threads open and close the connection (ADASRP_TestRun_Start
 * and ADASRP_TestRun_End write the whole module state); the main thread runs ADASRP_In,
 * ADASRP_Out and ADASRP_CheckHandshake, and calls the first two only while neither thread runs.
 */
#ifndef KS_COSIM_ADASRP_ADASRP_H
#define KS_COSIM_ADASRP_ADASRP_H

#include <cstdint>

struct tADASRP_Msg {
    uint32_t Id;
    uint8_t  Data[8];   /* wire order */
    uint16_t Value;
    uint64_t TStamp;    /* ms of simulated time in what this system sends */
};

int  ADASRP_TestRun_Start(void);
void ADASRP_CheckHandshake(void);
int  ADASRP_In(void);
int  ADASRP_Out(void);
int  ADASRP_TestRun_End(void);

/* For application code. */
int  ADASRP_GetMsg(uint32_t* id, uint8_t data[8], uint16_t* value);
int  ADASRP_SendMsg(uint32_t id, const uint8_t data[8], uint16_t value);
void ADASRP_DeclQuants(void);

/* What the tests look at. */
struct tADASRP_Info {
    int      Open;
    int      HandshakeDone;
    uint16_t Version;          /* 0x0101 current, 0x0100 old */
    int      QueueCapacity;
    int32_t  nReceived, nLost;
};
tADASRP_Info ADASRP_GetInfo(void);
/* Queues the records of one datagram as the in phase would (the fuzz target). */
void ADASRP_HandleDatagram(const uint8_t* d, int len);

#endif
