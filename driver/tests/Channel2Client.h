// A python3 client script on channel 2 of a server the test starts (sdr_client.py,
// spad_client.py): the server with its poll thread, the client connected, the test's own steps
// while it listens, then the client's output lines and exit code and the server taken down.
#ifndef KS_DRIVER_TESTS_CHANNEL2CLIENT_H
#define KS_DRIVER_TESTS_CHANNEL2CLIENT_H

#include "comm/Yux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace drvtest {

/* *rc: the client's exit status as pclose gives it (-1 when it did not run); *got: its lines
 * without the line ends. Use under ASSERT_NO_FATAL_FAILURE. */
inline void runChannel2Client(const char* script, void (*lock)(void), void (*unlock)(void),
                              const std::function<void()>& act, std::vector<std::string>* got, int* rc)
{
    *rc = -1;
    setenv("YUXPORT", "0", 1);
    YuxsSetLockHooks(lock, unlock);
    ASSERT_EQ(YuxsInit(), 0);
    const int port = YuxsGetPort();
    std::atomic<bool> stop{false};
    std::thread poller([&stop] {
        while (!stop) {
            YuxsMtPoll(0);
            YuxsMtWaitIO(1);
        }
    });
    const auto down = [&] {
        stop = true;
        poller.join();
        YuxsCleanup(0.2);
        YuxsSetLockHooks(nullptr, nullptr);
        unsetenv("YUXPORT");
    };
    const std::string cmd = std::string("python3 '") + script + "' " + std::to_string(port);
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        down();
        FAIL() << "cannot start " << cmd;
    }
    bool up = false;
    for (int k = 0; k < 3000 && !up; k++) {
        up = YuxsMtFindClient(YUXCK_Other, nullptr) != 0;
        if (!up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(up) << "the client did not connect";

    act();

    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        got->push_back(s);
    }
    *rc = pclose(p);
    down();
}

} // namespace drvtest

#endif
