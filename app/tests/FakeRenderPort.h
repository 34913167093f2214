/* The program tests against the stand-in render process (KS_FAKE_RENDER): the port it writes
 * to its port file once it listens, the demo's start-up file pointed at that port, and the
 * process started so. */
#ifndef KS_APP_TESTS_FAKERENDERPORT_H
#define KS_APP_TESTS_FAKERENDERPORT_H

#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kstest {

/* The port in file once it holds one above 0, read every 20 ms; 0 after seconds without. */
inline int waitForFilePort(const std::filesystem::path& file, double seconds)
{
    const int64_t until = Plat_MonoTimeNs() + static_cast<int64_t>(seconds * 1e9);
    while (Plat_MonoTimeNs() < until) {
        std::ifstream f(file);
        int port = 0;
        if (f >> port && port > 0)
            return port;
        Plat_SleepNs(20000000);
    }
    return 0;
}

/* The start-up file's first sensor process "GPU.Sensor.0.Port = 0" set to port. */
inline void setSensorPort(const std::filesystem::path& startup, int port)
{
    std::string text = readFile(startup);
    const std::string portKey = "GPU.Sensor.0.Port = 0\n";
    const size_t at = text.find(portKey);
    ASSERT_NE(at, std::string::npos) << startup;
    text.replace(at, portKey.size(), "GPU.Sensor.0.Port = " + std::to_string(port) + "\n");
    std::ofstream(startup, std::ios::binary) << text;
}

/* A started stand-in: its process, the port it listens on, the file the program's own server port
 * goes to and its report. */
struct FakeRender {
    pid_t pid = -1;
    int port = 0;
    std::filesystem::path srvFile, report;
};

/* The stand-in with its files below root and the further arguments, listening within 30 s, and
 * the demo's start-up file proj/StartupUSonic pointed at its port. */
inline void startFakeRender(const std::filesystem::path& root, const std::filesystem::path& proj,
                            const std::vector<std::string>& extra, FakeRender& f)
{
    const std::filesystem::path portFile = root / "fake.port";
    f.srvFile = root / "server.port";
    f.report = root / "fake.txt";
    std::vector<std::string> args = {KS_FAKE_RENDER, "--port-file", portFile.string(), "--server-port-file",
                                     f.srvFile.string(), "--out", f.report.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    ASSERT_EQ(Plat_Spawn(argv.data(), &f.pid), 0);
    f.port = waitForFilePort(portFile, 30);
    ASSERT_GT(f.port, 0);
    ASSERT_NO_FATAL_FAILURE(setSensorPort(proj / "StartupUSonic", f.port));
}

} // namespace kstest

#endif
