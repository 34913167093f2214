// Communication library: the cost in the simulation thread of one cycle's poll that streams 1000
// subscribed quantities to one or two clients (unpacked and packed), and of queueing a small
// application message. Clients are loopback sockets drained by their own threads.
#include "comm/Yux.h"
#include "comm/yuxInt.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::recursive_mutex commLock;
void lockIt() { commLock.lock(); }
void unlockIt() { commLock.unlock(); }

void sendFrame(int fd, uint8_t type, uint16_t aux, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> f;
    yuxPutHdr(f, type, 0, aux, (uint32_t)body.size());
    f.insert(f.end(), body.begin(), body.end());
    send(fd, f.data(), f.size(), MSG_NOSIGNAL);
}

/* A client that subscribes and then reads everything the server sends. */
struct Drain {
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread th;

    Drain(int port, uint32_t mask, bool pack, const std::vector<std::string>& names)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, (sockaddr*)&a, sizeof a);
        std::vector<uint8_t> b;
        b.reserve(256);   /* grown from empty, GCC 12 takes the first inserts for overflows */
        YuxWriter w(b);
        w.u16(YUX_PROTO_VERSION);
        w.u16(pack ? YUXHF_Pack : 0);
        w.u32(mask);
        w.i32(0);
        w.u8(YUXCK_Data);
        w.u8(0);
        w.str16("bench");
        w.str16("");
        sendFrame(fd, YUXF_Hello, 0, b);
        if (!names.empty()) {
            b.clear();
            w.u8(YUXSM_Cyclic);
            w.u8(0);
            w.u16(1);
            w.u32((uint32_t)names.size());
            for (const auto& n : names)
                w.str16(n);
            sendFrame(fd, YUXF_Subscribe, 0, b);
        }
        th = std::thread([this] {
            std::vector<char> buf(1 << 16);
            timeval tv{0, 50000};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            while (!stop)
                recv(fd, buf.data(), buf.size(), 0);
        });
    }
    ~Drain()
    {
        stop = true;
        th.join();
        close(fd);
    }
};

struct Server {
    std::vector<double> vals;
    std::vector<void*> refs;
    std::vector<std::string> names;

    explicit Server(int nQuants)
    {
        setenv("YUXPORT", "0", 1);
        YuxsSetLockHooks(lockIt, unlockIt);
        YuxsInit();
        vals.resize((size_t)nQuants);
        refs.resize(vals.size());
        YuxsMtDictBegin();
        for (size_t i = 0; i < vals.size(); i++) {
            vals[i] = 0.001 * (double)i;
            refs[i] = &vals[i];
            names.push_back("Bench.q" + std::to_string(i));
            YuxsMtDictAdd(names.back().c_str(), "m", YUXT_Double, YUXT_Double, &refs[i], 0, 0);
        }
        YuxsMtDictPublish();
    }
    ~Server()
    {
        YuxsCleanup(0);
        YuxsSetLockHooks(nullptr, nullptr);
    }
    /* polls until every client is up and subscribed */
    void settle()
    {
        for (int i = 0; i < 200; i++) {
            YuxsMtPoll(0);
            usleep(1000);
        }
    }
};

/* Paced like the program's cycle (1 ms): each iteration is one poll, timed alone. A tight loop
 * would outrun the sockets and only measure dropped samples. */
void BM_StreamCycle(benchmark::State& state)
{
    const bool pack = state.range(0) != 0;
    const int nClients = (int)state.range(1);
    Server s(1000);
    std::vector<std::unique_ptr<Drain>> clients;
    for (int i = 0; i < nClients; i++)
        clients.push_back(std::make_unique<Drain>(YuxsGetPort(), 0, pack, s.names));
    s.settle();
    double t = 0;
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
        t += 0.001;
        for (size_t i = 0; i < s.vals.size(); i += 97)
            s.vals[i] = t;   /* values change as in a running model */
        auto t0 = std::chrono::steady_clock::now();
        YuxsMtPoll(t);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    uint64_t dropped = 0;
    for (auto& c : yuxS.Clients)
        dropped += c->DataDropped;
    state.counters["dropped"] = (double)dropped;
    state.SetLabel("1000 quantities, " + std::to_string(nClients) + (nClients == 1 ? " client, " : " clients, ") +
                   (pack ? "packed" : "unpacked"));
}
BENCHMARK(BM_StreamCycle)
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->UseManualTime()
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

void BM_SendAppMsgSmall(benchmark::State& state)
{
    Server s(0);
    Drain a(YuxsGetPort(), 1u << 2, false, {});
    s.settle();
    char msg[32] = "ss2";
    int n = 0;
    for (auto _ : state) {
        YuxsMtSendAppMsg(2, msg, sizeof msg);
        if (++n % 256 == 0)
            YuxsMtPoll(0);   /* the cycle's poll sends what was queued */
    }
}
BENCHMARK(BM_SendAppMsgSmall);

/* The share of encoding in the stream: one client's 1000 values, no socket. */
void BM_EncodeOnly(benchmark::State& state)
{
    Server s(1000);
    int id = yuxAddTestClient();
    tYuxClient* c = yuxFindClient(id);
    c->Status = YUXCS_Up;
    c->Sub.Names = s.names;
    yuxResolveSub(*c);
    double t = 0;
    for (auto _ : state) {
        yuxSendData(*c, t += 0.001);
        c->Out.Consume(c->Out.Pending());
    }
}
BENCHMARK(BM_EncodeOnly);

} // namespace
