/*
 * Shared pieces of the XCP transport, storage and master tests: parameter objects from text,
 * a temporary folder per test, the memory log, and a python3 peer run as a child process.
 */
#ifndef KS_XCP_TESTS_XCPTESTUTIL_H
#define KS_XCP_TESTS_XCPTESTUTIL_H

#include "core/Core.h"
#include "params/Params.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace xcptest {

/* A folder of this test, emptied first. */
inline std::string tmpDir()
{
    std::string d = std::filesystem::temp_directory_path().string() + "/ks_xcp_" + std::to_string(getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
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

} // namespace xcptest

#endif
