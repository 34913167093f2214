/*
 * Shared pieces of the XCP transport, storage and master tests: parameter objects from text,
 * a temporary folder per test, the memory log, and a python3 peer run as a child process.
 */
#ifndef KS_XCP_TESTS_XCPTESTUTIL_H
#define KS_XCP_TESTS_XCPTESTUTIL_H

#include "core/Core.h"
#include "params/Params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace xcptest {

/* Removes the folder when the test process ends (the tests read their files until their end,
 * some after the fixture's). */
inline void removeAtExit(const std::string& d)
{
    static std::vector<std::string> dirs;
    /* registered after dirs is made, so it runs before dirs is destroyed */
    static const int registered = std::atexit([] {
        std::error_code ec;
        for (const std::string& x : dirs)
            std::filesystem::remove_all(x, ec);
    });
    (void)registered;
    dirs.push_back(d);
}

/* A folder of this test, emptied first, removed when the process ends. */
inline std::string tmpDir()
{
    /* a parameterised test's name ends in "/<n>": one folder, not a folder in a folder */
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    std::string d = std::filesystem::temp_directory_path().string() + "/ks_xcp_" + std::to_string(getpid()) + "_" + name;
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    removeAtExit(d);
    return d;
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

/* A parameter object read from text (the header line is added). */
inline tInfo* infoFromText(const std::string& text)
{
    char tmpl[] = "/tmp/ks_xcp_info_XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0)
        close(fd);
    std::ofstream(tmpl) << "#QUORVANT1 - Do not remove this line!\n" << text;
    tInfo*              inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    EXPECT_GE(iReadFile(&msgs, inf, tmpl, "test"), 0);
    unlink(tmpl);
    return inf;
}

inline bool logHas(const std::string& s)
{
    return std::string(Log_MemoryText()).find(s) != std::string::npos;
}

inline int logCount(const std::string& text)
{
    std::string log = Log_MemoryText();
    int         n = 0;
    for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1))
        n++;
    return n;
}

/* A python3 peer script beside the tests as a child process, driven line by line over two
 * pipes; with readsPort its first line is the port it listens on. */
class PyPeer {
public:
    PyPeer(const char* script, std::vector<std::string> args, bool readsPort = true)
    {
        /* a peer that ended on its own (the CAN slave after DISCONNECT) must not kill the test
         * when "quit" is written to it */
        signal(SIGPIPE, SIG_IGN);
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        Pid = fork();
        if (Pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::string              path = std::string(KS_TEST_DATA_DIR) + "/../" + script;
            std::vector<const char*> argv = {"python3", path.c_str()};
            for (const std::string& a : args)
                argv.push_back(a.c_str());
            argv.push_back(nullptr);
            execv("/usr/bin/python3", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        To = fdopen(in[1], "w");
        From = fdopen(out[0], "r");
        if (readsPort)
            Port = atoi(line().c_str());
    }
    ~PyPeer()
    {
        if (To) {
            fputs("quit\n", To);
            fflush(To);
            fclose(To);
        }
        if (From)
            fclose(From);
        if (Pid > 0) {
            int st = 0;
            waitpid(Pid, &st, 0);
        }
    }
    std::string cmd(const std::string& c)
    {
        fprintf(To, "%s\n", c.c_str());
        fflush(To);
        return line();
    }
    int Port = 0;

private:
    std::string line()
    {
        char buf[300000];
        if (!From || !fgets(buf, sizeof buf, From))
            return "";
        std::string s = buf;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s;
    }
    pid_t Pid = -1;
    FILE* To = nullptr;
    FILE* From = nullptr;
};

} // namespace xcptest

#endif
