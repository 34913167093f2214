// A small client of the YUX protocol for the tests, written from comm/PROTOCOL.md alone (it does
// not use the library's own encoders), and a stand-in broker.
#ifndef KS_COMM_TESTS_YUXCLIENT_H
#define KS_COMM_TESTS_YUXCLIENT_H

#include <cstdint>
#include <string>
#include <vector>

namespace yt {

/* Big-endian message building. */
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint8_t v);
    Bytes& u16(uint16_t v);
    Bytes& u32(uint32_t v);
    Bytes& i32(int32_t v) { return u32((uint32_t)v); }
    Bytes& f64(double v);
    Bytes& tag(const char* t);              /* 8 bytes, NUL-padded */
    Bytes& cstr(const std::string& s);      /* with its NUL */
    Bytes& str16(const std::string& s);
    Bytes& raw(const void* p, size_t n);
};

uint16_t getU16(const uint8_t* p);
uint32_t getU32(const uint8_t* p);
double   getF64(const uint8_t* p);

/* Front-end messages of channel 2. */
std::vector<uint8_t> SimStartMsg(int storageMode, int mode, int32_t msHistory, const std::string& testRun,
                                 const std::string& user = "tester", const std::string& subFolder = "",
                                 const std::string& trFile = "", const std::string& variation = "");
std::vector<uint8_t> TagMsg(const char* tag);

enum { F_Hello = 1, F_ChanMask = 2, F_AppMsg = 3, F_Subscribe = 4, F_DictReq = 5,
       F_Welcome = 0x81, F_AppMsgS = 0x82, F_Dict = 0x83, F_DictEntry = 0x84, F_SubAck = 0x85, F_Data = 0x86,
       F_Error = 0x87 };

struct Msg {
    uint8_t Type = 0, Flags = 0;
    uint16_t Aux = 0;
    std::vector<uint8_t> Body;   /* unpacked */
    std::string Tag() const;     /* channel-2 tag of an application message */
};

struct DictEntry {
    uint32_t Index;
    int Type, nStates, FirstState;
    std::string Name, Unit;
};

class Client {
public:
    ~Client();
    int  Connect(int port);                      /* 0 or -1 */
    /* HELLO, then waits for WELCOME: 0 or -1. */
    int  Hello(int kind, uint32_t mask, bool pack, bool wantDict, const std::string& name,
               const std::string& session = "");
    void Frame(uint8_t type, uint16_t aux, const std::vector<uint8_t>& body, uint8_t flags = 0);
    void Raw(const void* p, size_t n);
    void AppMsg(int ch, const std::vector<uint8_t>& payload) { Frame(F_AppMsg, (uint16_t)ch, payload); }
    void AppMsgPacked(int ch, const std::vector<uint8_t>& payload);
    void Subscribe(const std::vector<std::string>& names, int mode = 0, int interval = 1);
    void Close();

    /* The next message within timeout s (false on timeout or when the connection ended). The
     * client's dictionary and subscription follow DICT, DICTENTRY and SUBACK as they pass. */
    bool Next(Msg& m, double timeout);
    /* Messages until one satisfies pred, within timeout s. */
    template <class P>
    bool WaitFor(Msg& m, double timeout, P pred);
    bool IsClosed() const { return closed; }

    /* The values of a DATA message in the order subscribed (NaN for names not found). */
    bool DecodeData(const Msg& m, double* t, std::vector<double>& values) const;

    int Id = 0;
    int Fd = -1;
    uint16_t ServerFlags = 0;
    uint32_t DictGen = 0;
    std::vector<DictEntry> Dict;
    uint32_t SubSeq = 0;
    std::vector<int32_t> SubIndex;
    std::vector<int> SubTypes;
    uint32_t RecSize = 0;

private:
    bool readMsg(Msg& m, double timeout);
    void track(const Msg& m);
    std::vector<uint8_t> in;
    bool closed = false;
};

double Now();

template <class P>
bool Client::WaitFor(Msg& m, double timeout, P pred)
{
    double until = Now() + timeout;
    while (Now() < until)
        if (Next(m, until - Now()) && pred(m))
            return true;
    return false;
}

/* A broker on a loopback UDP port: acknowledges registrations and keeps the last one. */
class Broker {
public:
    Broker();
    ~Broker();
    int Port = 0;
    /* Waits for a registration datagram: its TCP port, or 0 after the timeout. */
    int WaitRegistration(double timeout, std::string* subsys = nullptr, int* kind = nullptr);
private:
    int fd = -1;
};

} // namespace yt

#endif
