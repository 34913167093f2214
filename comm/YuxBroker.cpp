/*
 * Registration with the broker: one UDP datagram tells it where this program's server listens,
 * the broker answers with an acknowledgement (layout in PROTOCOL.md). Without an answer and with
 * YUXBROKER naming a broker program, that program is started once and asked again.
 *
 * Called at start-up and at the end, not per cycle, so the waits here (at most 0.3 s, or 2 s
 * after starting a broker) are acceptable.
 */
#include "comm/yuxInt.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "platform/Platform.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum { kindRegister = 1, kindUnregister = 2, kindAck = 3 };

struct BrokerState {
    bool Registered = false;
    sockaddr_in Addr{};
    pid_t Pid = -1;          /* a broker we started */
};
BrokerState broker;

std::vector<uint8_t> datagram(int kind)
{
    std::vector<uint8_t> b;
    b.reserve(64);
    YuxWriter w(b);
    w.bytes("YUXB", 4);
    w.u16(1);
    w.u16((uint16_t)kind);
    YuxLock g;
    w.u16((uint16_t)yuxS.Port);
    w.u16(0);
    w.i32(YuxsGetPid());
    w.str16(yuxS.Subsys);
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    w.str16(host);
    w.str16(yuxS.ListenIp);
    w.str16("kestrion");
    return b;
}

/* Sends the registration and waits up to ms for the acknowledgement. */
bool askOnce(int fd, const std::vector<uint8_t>& dg, int ms)
{
    if (send(fd, dg.data(), dg.size(), MSG_NOSIGNAL) < 0)
        return false;
    int64_t until = Plat_MonoTimeNs() + (int64_t)ms * 1000000;
    for (;;) {
        int left = (int)((until - Plat_MonoTimeNs()) / 1000000);
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            continue;
        uint8_t ack[64];
        ssize_t k = recv(fd, ack, sizeof ack, MSG_DONTWAIT);
        if (k < 0)
            return false;   /* ECONNREFUSED: nobody listens there */
        YuxReader r(ack, (size_t)k);
        uint16_t ver, kind;
        if (k >= 8 && memcmp(ack, "YUXB", 4) == 0 && r.skip(4) && r.u16(&ver) && r.u16(&kind) && kind == kindAck)
            return true;
    }
}

bool startBroker(void)
{
    const char* prog = getenv("YUXBROKER");
    if (!prog || !*prog)
        return false;
    const char* dir = getenv("YUXBROKERDIR");
    std::string path = prog;
    if (!EnvUtils_IsAbsPath(prog) && dir && *dir)
        path = EnvUtils_PathJoin(2, dir, prog);
    const char* argv[] = {path.c_str(), nullptr};
    pid_t pid;
    int rv = Plat_Spawn(argv, &pid);
    if (rv != 0) {
        Log("YUX: can't start the broker '%s': %s\n", path.c_str(), strerror(rv));
        return false;
    }
    Log("YUX: broker '%s' started (pid %d)\n", path.c_str(), (int)pid);
    broker.Pid = pid;
    return true;
}

} // namespace

int YuxsBrokerRegister(void)
{
    if (!YuxsIsInit())
        return YUXERR_NotInit;
    const char* ip = getenv("YUXBROKERIP");
    const char* ps = getenv("YUXBROKERPORT");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (inet_pton(AF_INET, ip && *ip ? ip : "127.0.0.1", &a.sin_addr) != 1) {
        Log("YUX: YUXBROKERIP = '%s' is no IPv4 address\n", ip);
        return YUXERR_NoBroker;
    }
    long port = 12345;
    if (ps && *ps) {
        char* end;
        port = strtol(ps, &end, 10);
        if (*end || port < 1 || port > 65535) {
            Log("YUX: YUXBROKERPORT = '%s' is no port number\n", ps);
            return YUXERR_NoBroker;
        }
    }
    a.sin_port = htons((uint16_t)port);

    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return YUXERR_Socket;
    bool ok = false;
    if (connect(fd, (sockaddr*)&a, sizeof a) == 0) {
        std::vector<uint8_t> dg = datagram(kindRegister);
        ok = askOnce(fd, dg, 300);
        if (!ok && broker.Pid < 0 && startBroker())
            for (int i = 0; i < 10 && !ok; i++) {
                SysSleep(0.1);
                ok = askOnce(fd, dg, 100);
            }
    }
    close(fd);
    broker.Registered = ok;
    broker.Addr = a;
    if (ok) {
        char s[INET_ADDRSTRLEN];
        Log("YUX: registered with the broker at %s:%ld\n", inet_ntop(AF_INET, &a.sin_addr, s, sizeof s), port);
    }
    return ok ? 0 : YUXERR_NoBroker;
}

void yuxBrokerUnregister(void)
{
    if (broker.Registered) {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            std::vector<uint8_t> dg = datagram(kindUnregister);
            sendto(fd, dg.data(), dg.size(), MSG_NOSIGNAL, (sockaddr*)&broker.Addr, sizeof broker.Addr);
            close(fd);
        }
    }
    if (broker.Pid > 0) {
        int code;
        Plat_WaitProcess(broker.Pid, 0, &code);   /* reaps it when it has ended; it may serve others */
    }
    broker = BrokerState{};
}
