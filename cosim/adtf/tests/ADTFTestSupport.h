// What the ADTF tests share: the log lines and front-end messages of a test, a scratch folder
// with DDL and parameter files, and a fake framework socket on the loopback interface.
#ifndef KS_COSIM_ADTF_TESTS_ADTFTESTSUPPORT_H
#define KS_COSIM_ADTF_TESTS_ADTFTESTSUPPORT_H

#include "base/Log.h"
#include "core/SimCore.h"
#include "cosim/adtf/adtfInt.h"
#include "params/Info.h"
#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace adtftest {

// A static inside an inline function is one object for the whole program, so test sources that
// include this header and are linked together share the same log.
inline std::vector<std::string>& lines()
{
    static std::vector<std::string> l;
    return l;
}

inline int capture(int, const char* line)
{
    lines().emplace_back(line);
    return 1;
}

// Counts lines, not occurrences: a line holding the text twice adds 1.
inline int count(const std::string& text)
{
    int n = 0;
    for (const auto& l : lines())
        n += l.find(text) != std::string::npos;
    return n;
}

inline bool logged(const std::string& text)
{
    return count(text) > 0;
}

inline std::string all()
{
    std::string s;
    for (const auto& l : lines())
        s += l;
    return s;
}

/* front-end messages sent through adtf_SendAppMsg */
inline std::vector<std::string>& appMsgs()
{
    static std::vector<std::string> m;
    return m;
}

// Stands in for the real sender. The length is used because the messages are binary and may hold
// NUL bytes; a message on a channel other than 2 is accepted and dropped.
inline int fakeSend(int ch, const void* d, int len)
{
    if (ch == 2)
        appMsgs().emplace_back(static_cast<const char*>(d), (size_t)len);
    return 1;
}

// Searches from the newest message back. The status is the raw byte after the 8-character tag, not
// a digit; -1 means that none was sent since the list was cleared.
inline int lastStatus()
{
    for (auto it = appMsgs().rbegin(); it != appMsgs().rend(); ++it)
        if (it->compare(0, 8, "ADTFstat") == 0)
            return (unsigned char)(*it)[8];
    return -1;
}

inline std::string ddlDoc(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<adtf:ddl>\n" + body + "\n</adtf:ddl>\n";
}

/* A fixture with a scratch folder, captured log and messages, a dictionary and a clean module. */
class Fixture : public ::testing::Test {
protected:
    std::filesystem::path dir;
    tLogHook oldHook = nullptr;

    void SetUp() override
    {
        // Process id and test name keep overlapping test runs out of each other's files.
        dir = std::filesystem::temp_directory_path() /
              ("ks_adtf_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        lines().clear();
        appMsgs().clear();
        oldHook = Log_SetHook(capture);
        // Limits this high keep repeated messages from being held back, which matters to tests
        // that count log lines.
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        ErrClass_SetWarnLimit(EC_Sim, 1 << 30, 1.0);
        adtf_SendAppMsg = fakeSend;
        DDict_Init();
        SimCore.State = SCState_Idle;
        SimCore.DeltaT = 0.001;
        /* the module's clocks (status, subscribe) outlive a test: time only moves on */
        static double wc = 0;
        // The first test starts at 100 s, the next at 200 s. The step must stay larger than the
        // time a test adds by itself (30.1 s in SubscriptionDeadline), or the clock would run
        // backwards between tests.
        wc += 100.0;
        SimCore.TimeWC = wc;
        SimCore.CycleNo = 0;
    }

    void TearDown() override
    {
        SimCore.State = SCState_ShutDown;
        // Disconnecting and cleaning up work on the sockets, streams and bindings held in adtf, so
        // its reset to a fresh tADTF has to come after both.
        ADTF_Disconnect();
        ADTF_Cleanup();
        adtf = tADTF{};
        SimCore.State = SCState_Idle;
        InfoDestroy(SimCore.SimParam);
        // params() destroys whatever this pointer holds; null keeps the next test from destroying
        // the same object twice.
        SimCore.SimParam = nullptr;
        DDict_Cleanup();
        Log_SetHook(oldHook);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string write(const std::string& name, const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the text is written out
        // before a caller opens the file. A file of the same name is replaced.
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }

    /* One input stream "In" of DDL stream "S" built from the DDL body; 0 or -1. */
    int build(const std::string& body, tADTFStream** out = nullptr, bool input = true)
    {
        // The stream has to be in the module's list before the DDL is read, as reading fills in
        // the configured streams. Streams of earlier calls stay in the list, which is how a test
        // gets both an "In" and an "Out".
        auto s = std::make_unique<tADTFStream>();
        strcpy(s->Name, input ? "In" : "Out");
        strcpy(s->DDLName, "S");
        s->Input = input;
        // The module owns the stream from the push on. This plain pointer stays valid when the
        // vector grows, since only the unique_ptr moves, and it dangles after the reset in
        // TearDown.
        tADTFStream* p = s.get();
        (input ? adtf.InStreams : adtf.OutStreams).push_back(std::move(s));
        if (out)
            *out = p;
        return ADTF_ReadDDLFile(write("t.description", ddlDoc(body)).c_str());
    }

    /* Writes the ADTF parameter file and names it in fresh simulation parameters. */
    void params(const std::string& text, const std::string& simExtra = "")
    {
        const std::string p = write("ADTFParams", std::string(INFO_HEADER_LINE) + "\n" + text);
        const std::string sp = write("SimParameters", std::string(INFO_HEADER_LINE) + "\nADTFParam.FName = " + p +
                                                          "\n" + simExtra);
        InfoDestroy(SimCore.SimParam);
        SimCore.SimParam = InfoCreate();
        InfoRead(nullptr, SimCore.SimParam, sp.c_str());
    }
};

/* The framework's side: a UDP socket bound on the loopback interface. */
struct Peer {
    int sock = -1;
    uint16_t port = 0;
    // Port 0 lets the system choose a free port, which is read back into the member after the
    // bind. If the bind fails, sock stays at -1 for the tests to check.
    explicit Peer(uint16_t p = 0, const char* ip = "127.0.0.1")
    {
        sock = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(p);
        inet_pton(AF_INET, ip, &a.sin_addr);
        if (bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(sock);
            sock = -1;
            return;
        }
        socklen_t l = sizeof a;
        getsockname(sock, reinterpret_cast<sockaddr*>(&a), &l);
        port = ntohs(a.sin_port);
        timeval tv{0, 200000};
        // Without a time-out, a datagram that does not come would block the test for good.
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Peer()
    {
        if (sock >= 0)
            close(sock);
    }
    void sendTo(uint16_t p, const std::vector<unsigned char>& d) const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(p);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(sock, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    /* one datagram already waiting, or none */
    std::vector<unsigned char> poll() const
    {
        // Larger than a UDP datagram can be, so nothing is cut off. The :: below is needed because
        // the member recv hides the socket call.
        std::vector<unsigned char> b(65536);
        const ssize_t n = ::recv(sock, b.data(), b.size(), MSG_DONTWAIT);
        b.resize(n > 0 ? (size_t)n : 0);
        return b;
    }
    /* one datagram, empty after 0.2 s */
    std::vector<unsigned char> recv() const
    {
        std::vector<unsigned char> b(65536);
        const ssize_t n = ::recv(sock, b.data(), b.size(), 0);
        b.resize(n > 0 ? (size_t)n : 0);
        return b;
    }
};

/* A datagram of the wire format: header (little-endian) and payload. */
inline std::vector<unsigned char> dgram(const std::string& name, const std::vector<unsigned char>& payload = {},
                                        uint64_t ts = 1000000, uint32_t total = 0, int idx = 0, int cnt = 1,
                                        uint32_t magic = ADTF_MAGIC)
{
    // Fields not set below stay 0. The fragment size follows from the payload, while total, idx
    // and cnt are taken as given, so a test can build datagrams that contradict themselves.
    std::vector<unsigned char> d(ADTF_HDR_SIZE + payload.size(), 0);
    for (int i = 0; i < 4; i++)
        d[(size_t)i] = (unsigned char)(magic >> (8 * i));
    d[4] = 1;
    d[5] = 0xFF;
    d[6] = 1;
    for (int i = 0; i < 8; i++)
        d[9 + (size_t)i] = (unsigned char)(ts >> (8 * i));
    const uint32_t fs = (uint32_t)payload.size();
    for (int i = 0; i < 4; i++) {
        d[17 + (size_t)i] = (unsigned char)(fs >> (8 * i));
        d[162 + (size_t)i] = (unsigned char)(total >> (8 * i));
    }
    // The cap of 127 characters leaves byte 159 at 0, which ends the name for dgName.
    memcpy(d.data() + 32, name.c_str(), std::min<size_t>(name.size(), 127));
    d[166] = (unsigned char)idx;
    d[167] = (unsigned char)cnt;
    if (!payload.empty())
        memcpy(d.data() + ADTF_HDR_SIZE, payload.data(), payload.size());
    return d;
}

inline std::string dgName(const std::vector<unsigned char>& d)
{
    return d.size() >= ADTF_HDR_SIZE ? std::string(reinterpret_cast<const char*>(d.data() + 32)) : "";
}

// Needs o + 3 < d.size(). The bytes are widened before the shift because 0x80 or more shifted by
// 24 does not fit a signed 32-bit int.
inline uint32_t le32(const std::vector<unsigned char>& d, size_t o)
{
    return (uint32_t)d[o] | (uint32_t)d[o + 1] << 8 | (uint32_t)d[o + 2] << 16 | (uint32_t)d[o + 3] << 24;
}

} // namespace adtftest

#endif
