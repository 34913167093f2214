// What the SimNet tests share: the log lines of a test, and a user name of this test process
// so that shared-memory regions of tests running side by side never meet.
#ifndef KS_COSIM_TESTS_SIMNETTESTSUPPORT_H
#define KS_COSIM_TESTS_SIMNETTESTSUPPORT_H

#include "base/Log.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace sntest {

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

inline bool logged(const std::string& text)
{
    for (const auto& l : lines())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

inline std::string allLines()
{
    std::string s;
    for (const auto& l : lines())
        s += l;
    return s;
}

inline double seconds(int64_t t0)
{
    return (double)(Plat_MonoTimeNs() - t0) * 1e-9;
}

/* USER of this process: the region's name is "KS_SimNet-" and it. */
inline std::string testUser()
{
    return "kstest" + std::to_string(getpid());
}

inline void setTestUser()
{
    setenv("USER", testUser().c_str(), 1);
}

/* Files in /dev/shm whose name holds this process's region name. */
inline std::vector<std::string> shmLeftovers()
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator("/dev/shm", ec))
        if (f.path().filename().string().find("KS_SimNet-" + testUser()) != std::string::npos)
            out.push_back(f.path().filename().string());
    return out;
}

class LogCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log_Reset();
        Log_SetHook(capture);
        lines().clear();
        setTestUser();
    }
    void TearDown() override
    {
        Log_SetHook(nullptr);
        Log_Reset();
        EXPECT_TRUE(shmLeftovers().empty()) << shmLeftovers().front();
    }
};

}  // namespace sntest

#endif
