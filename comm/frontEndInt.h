/*
 * Decoders of the front-end link's application messages (comm internal; the tests and the fuzz
 * target use them too). Each checks the message length before it reads a field; strings must end
 * inside the message. 0 when the message is well formed, -1 otherwise. The string views point
 * into the message.
 */
#ifndef KS_COMM_FRONTENDINT_H
#define KS_COMM_FRONTENDINT_H

#include <cstdint>
#include <string_view>
#include <vector>

enum { FE_TAG_SIZE = 8 };

/* The first 8 bytes of msg are the NUL-padded tag t. */
bool feTagIs(const char* msg, int len, const char* t);

struct tFESimStart {
    uint8_t StorageMode = 0;
    uint8_t Mode = 0;
    int32_t msHistory = 0;           /* ms; negative: unlimited */
    std::string_view SubFolder, User, TestRun, TrFile, Variation;
};
int feParseSimStart(const char* msg, int len, tFESimStart* out);

int feParseTAccel(const char* msg, int len, double* taccel);

struct tFEReco {
    double dx = 0, dy = 0;           /* m, start offsets in vehicle axes */
    std::string_view Vehicle;        /* "" keeps the vehicle data set */
};
int feParseReco(const char* msg, int len, tFEReco* out);

struct tFERestart {
    int32_t Argc = -1;               /* -1: the arguments of this run */
    std::string_view WorkDir, Program;
    std::vector<std::string_view> Args;
};
int feParseRestart(const char* msg, int len, tFERestart* out);

/* "startup": NUL-terminated key/value pairs after the tag, ended by an empty key. */
int feCheckStartup(const char* msg, int len);

/* Channel 1 id 1003: a sensor process registers. */
struct tFEGPURegister {
    int Port = 0, Id = 0, Type = 0;
    std::string_view Host;
};
int feParseGPURegister(const char* msg, int len, tFEGPURegister* out);

/* Channel 1 id 1001: start synchronisation (0 ready, 1 busy) with a duration in tenths of a second. */
struct tFEStartSync {
    int Cmd = 0, Tenths = 0;
};
int feParseStartSync(const char* msg, int len, tFEStartSync* out);

/* The front-end link back to its state at program start (tests). */
void SimCore_YuxReset(void);

#endif
