/*
 * A stand-in for a GPU sensor render process, for the program tests: it takes the program's
 * connect request on 127.0.0.1, connects to the program as a viewer, registers (1003), answers
 * busy when a sensor kind's configuration arrives and ready at GeoComplete (1001), takes the data
 * vector in manual data mode and answers every one with a scripted result of its sensor kind,
 * then sends scripted log messages once.
 *
 * It speaks the protocol from comm/PROTOCOL.md through the tests' own client (comm/tests), not
 * through the program's library. The result layouts are rows of a table per sensor kind; a kind
 * is a configuration id, a result id and a builder.
 *
 * Options:
 *   --port-file F         where the listening port is written (a line, the file appears whole)
 *   --server-port-file F  where the test writes the program's port; polled after the request
 *   --out F               the report: "connect <text>" (the request without its line feed),
 *                         "data <time>" per data vector, "results <n>" at the end
 *   --kind NAME           sensor kind of the results (default USonicRSI)
 *   --id N                sensor id announced at registration (default 0)
 *   --echo RX:TX:LEN[:SPA[:NREFL]]  one echo of every ultrasonic result (repeatable)
 *   --speed V             propagation speed of the ultrasonic results, m/s (default 343)
 *   --points N            detections (RadarRSI, output type 0 or 1), channels (RadarRSILeg) or
 *                         scan points (LidarRSI) of sensor 0 in every result (default 1)
 *   --log CODE:TEXT       a log message sent after the first result (repeatable)
 *   --timeout S           the longest the process runs, s (default 120)
 *   --answer-delay S      waits S seconds before it answers its kind's configuration (a process
 *                         slow to set up: its busy comes after the start has ended)
 */
#include "comm/tests/YuxClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Echo {
    int32_t Rx = 0, Tx = 0, nRefl = 0;
    float Length = 0, SPA = 0.1f;
};

struct LogMsg {
    int16_t Code = 0;
    std::string Text;
};

struct Script {
    std::string portFile, serverPortFile, out, kind = "USonicRSI";
    int id = 0;
    std::vector<Echo> echoes;
    float speed = 343.0f;
    int points = 1;
    std::vector<LogMsg> logs;
    double timeout = 120;
    double answerDelay = 0;   // s
};

/* Little-endian writers: the sensor result bodies are little-endian, unlike the frames. */
void putI32(std::vector<uint8_t>& b, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
void putF32(std::vector<uint8_t>& b, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    putI32(b, static_cast<int32_t>(u));
}

/* Ultrasonic result: the id word and two unused bytes, the echo count, the speed, then the
 * arrays of transmitters, receivers, lengths of flight, amplitudes and reflection counts. */
void buildUSonic(const Script& s, std::vector<uint8_t>& b)
{
    const int32_t a = static_cast<int32_t>(s.echoes.size());
    putI32(b, a);
    putF32(b, s.speed);
    for (const Echo& e : s.echoes)
        putI32(b, e.Tx);
    for (const Echo& e : s.echoes)
        putI32(b, e.Rx);
    for (const Echo& e : s.echoes)
        putF32(b, e.Length);
    for (const Echo& e : s.echoes)
        putF32(b, e.SPA);
    for (const Echo& e : s.echoes)
        putI32(b, e.nRefl);
}

/* Radar result: the block count, an unused word, the blocks' total size, then one block of
 * sensor 0 (output types 0 and 1): n, unused, -1, the index, five values per detection. */
void buildRadar(const Script& s, std::vector<uint8_t>& b)
{
    const int32_t n = s.points;
    putI32(b, 1);
    putI32(b, 0);
    putI32(b, 16 + 20 * n);
    putI32(b, n);
    putI32(b, 0);
    putI32(b, -1);
    putI32(b, 0);
    for (int i = 0; i < 5 * n; i++)
        putF32(b, 10.0f + static_cast<float>(i));
}

/* Legacy radar result: the channel count and the arrays of receivers, lengths, amplitudes,
 * departure and arrival directions, Doppler shifts (doubles) and reflection counts. */
void buildRadarLeg(const Script& s, std::vector<uint8_t>& b)
{
    const int32_t a = s.points;
    putI32(b, a);
    for (int i = 0; i < a; i++)
        putI32(b, 0);
    for (int i = 0; i < a; i++)
        putF32(b, 20.0f + static_cast<float>(i));
    for (int i = 0; i < 8 * a; i++)
        putF32(b, 0.5f);
    for (int i = 0; i < a; i++) {
        const double d = 100.0;
        uint64_t u;
        std::memcpy(&u, &d, 8);
        putI32(b, static_cast<int32_t>(u & 0xffffffffu));
        putI32(b, static_cast<int32_t>(u >> 32));
    }
    for (int i = 0; i < a; i++)
        putI32(b, 1);
}

/* Lidar result: the point count and the arrays of sensor indexes, A, B, lengths, D, E (three
 * per point), F and G. */
void buildLidar(const Script& s, std::vector<uint8_t>& b)
{
    const int32_t a = s.points;
    putI32(b, a);
    for (int i = 0; i < a; i++)
        putI32(b, 0);
    for (int i = 0; i < a; i++)
        putI32(b, i);
    for (int i = 0; i < a; i++)
        putI32(b, 0);
    for (int i = 0; i < a; i++)
        putF32(b, 5.0f + static_cast<float>(i));
    for (int i = 0; i < a; i++)
        putF32(b, 0.5f);
    for (int i = 0; i < 3 * a; i++)
        putF32(b, 0.0f);
    for (int i = 0; i < a; i++)
        putF32(b, 1.0f);
    for (int i = 0; i < a; i++)
        putI32(b, 1);
}

struct Kind {
    const char* Name;
    int ConfigId;   /* animation id of the kind's configuration message */
    int ResultId;   /* 1004, 1005, 1007, 1009 or 1011 */
    int LogId;      /* 1006, 1008, 1010, 1012 or 1013 */
    void (*Build)(const Script&, std::vector<uint8_t>&);
};
const Kind Kinds[] = {
    {"USonicRSI", 45, 1004, 1006, buildUSonic},
    {"RadarRSI", 46, 1005, 1008, buildRadar},
    {"LidarRSI", 47, 1007, 1010, buildLidar},
    {"RadarRSILeg", 55, 1011, 1013, buildRadarLeg},
};

const Kind* findKind(const std::string& name)
{
    for (const Kind& k : Kinds)
        if (name == k.Name)
            return &k;
    return nullptr;
}

bool parseArgs(int argc, char** argv, Script& s)
{
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return false;
        const char* v = argv[++i];
        if (a == "--port-file")
            s.portFile = v;
        else if (a == "--server-port-file")
            s.serverPortFile = v;
        else if (a == "--out")
            s.out = v;
        else if (a == "--kind")
            s.kind = v;
        else if (a == "--id")
            s.id = std::atoi(v);
        else if (a == "--points")
            s.points = std::atoi(v);
        else if (a == "--speed")
            s.speed = std::strtof(v, nullptr);
        else if (a == "--timeout")
            s.timeout = std::strtod(v, nullptr);
        else if (a == "--answer-delay")
            s.answerDelay = std::strtod(v, nullptr);
        else if (a == "--echo") {
            Echo e;
            double len = 0, spa = 0.1;
            const int n = std::sscanf(v, "%d:%d:%lf:%lf:%d", &e.Rx, &e.Tx, &len, &spa, &e.nRefl);
            if (n < 3)
                return false;
            e.Length = static_cast<float>(len);
            e.SPA = static_cast<float>(spa);
            s.echoes.push_back(e);
        } else if (a == "--log") {
            const char* colon = std::strchr(v, ':');
            if (colon == nullptr)
                return false;
            s.logs.push_back({static_cast<int16_t>(std::atoi(v)), colon + 1});
        } else
            return false;
    }
    return !s.portFile.empty() && !s.serverPortFile.empty() && !s.out.empty() && findKind(s.kind) != nullptr;
}

/* Writes text to path so that a reader sees all of it or nothing. */
bool writeWhole(const std::string& path, const std::string& text)
{
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary);
        f << text;
        if (!f)
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

/* The listening socket on 127.0.0.1 with a port of the system's choice; -1 on failure. */
int listenLoopback(int* port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

/* Takes one connect request: the text up to and with its line feed, "" after the deadline. */
std::string takeRequest(int lfd, double until)
{
    pollfd p{lfd, POLLIN, 0};
    while (yt::Now() < until) {
        if (poll(&p, 1, 100) <= 0)
            continue;
        const int c = accept(lfd, nullptr, nullptr);
        if (c < 0)
            continue;
        std::string text;
        char buf[256];
        pollfd q{c, POLLIN, 0};
        while (text.find('\n') == std::string::npos && yt::Now() < until && poll(&q, 1, 100) >= 0) {
            if (!(q.revents & POLLIN))
                continue;
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            text.append(buf, static_cast<size_t>(n));
        }
        close(c);
        if (!text.empty())
            return text;
    }
    return "";
}

int readServerPort(const std::string& path, double until)
{
    while (yt::Now() < until) {
        std::ifstream f(path);
        int port = 0;
        if (f >> port && port > 0)
            return port;
        usleep(20000);
    }
    return 0;
}

std::vector<uint8_t> idMsg(int id)
{
    return yt::Bytes().u16(static_cast<uint16_t>(id)).b;
}

} // namespace

int main(int argc, char** argv)
{
    Script s;
    if (!parseArgs(argc, argv, s)) {
        std::fprintf(stderr, "FakeRenderProc: bad arguments (see the file's head comment)\n");
        return 2;
    }
    const Kind& kind = *findKind(s.kind);
    const double until = yt::Now() + s.timeout;
    std::ofstream rep(s.out, std::ios::binary);
    auto report = [&rep](const std::string& line) {
        rep << line << '\n';
        rep.flush();
    };

    int listenPort = 0;
    const int lfd = listenLoopback(&listenPort);
    if (lfd < 0 || !writeWhole(s.portFile, std::to_string(listenPort) + "\n")) {
        report("error listen");
        return 1;
    }
    std::string req = takeRequest(lfd, until);
    if (req.empty()) {
        report("error no connect request");
        return 1;
    }
    /* the request is one line: "connect" only for a text that ends with its line feed */
    if (req.back() == '\n') {
        req.pop_back();
        report("connect " + req);
    } else
        report("unterminated " + req);
    const int serverPort = readServerPort(s.serverPortFile, until);
    yt::Client cl;
    if (serverPort <= 0 || cl.Connect(serverPort) != 0 ||
        cl.Hello(3, 1u << 1, false, false, "FakeRenderProc") != 0) {
        report("error connect to program");
        return 1;
    }
    cl.Subscribe({"Time"}, 1);
    cl.AppMsg(1, yt::Bytes().u16(1003).u16(static_cast<uint16_t>(listenPort)).i32(s.id).i32(-1).cstr("localhost").b);

    bool configSeen = false, logsSent = false;
    int nResults = 0;
    yt::Msg m;
    while (yt::Now() < until && !cl.IsClosed()) {
        /* further connect requests (a later test-run start) are taken and dropped */
        pollfd p{lfd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
            const int c = accept(lfd, nullptr, nullptr);
            if (c >= 0)
                close(c);
        }
        if (!cl.Next(m, 0.1))
            continue;
        if (m.Type == yt::F_AppMsgS && m.Aux == 1 && m.Body.size() >= 2) {
            const int id = yt::getU16(m.Body.data());
            if (id == kind.ConfigId) {
                /* busy for up to 5 s, until the scene is complete */
                configSeen = true;
                if (s.answerDelay > 0)
                    std::this_thread::sleep_for(std::chrono::duration<double>(s.answerDelay));
                cl.AppMsg(1, yt::Bytes().u16(1001).u16(1).u16(50).b);
            } else if (id == 10 && m.Body.size() >= 3) {
                if (m.Body[2] == 3)
                    configSeen = false;
                else if (m.Body[2] == 2 && configSeen)
                    cl.AppMsg(1, yt::Bytes().u16(1001).u16(0).u16(0).b);
            }
        } else if (m.Type == yt::F_Data && m.Body.size() >= 12) {
            char line[64];
            std::snprintf(line, sizeof line, "data %.6f", yt::getF64(m.Body.data() + 4));
            report(line);
            std::vector<uint8_t> r = idMsg(kind.ResultId);
            r.push_back(0);
            r.push_back(0);
            kind.Build(s, r);
            cl.AppMsg(1, r);
            nResults++;
            if (!logsSent) {
                logsSent = true;
                for (const LogMsg& l : s.logs) {
                    std::vector<uint8_t> b = idMsg(kind.LogId);
                    const uint16_t u = static_cast<uint16_t>(l.Code);
                    b.push_back(static_cast<uint8_t>(u & 0xff));
                    b.push_back(static_cast<uint8_t>(u >> 8));
                    b.insert(b.end(), l.Text.begin(), l.Text.end());
                    b.push_back(0);
                    cl.AppMsg(1, b);
                }
            }
        }
    }
    report("results " + std::to_string(nResults));
    close(lfd);
    return 0;
}
