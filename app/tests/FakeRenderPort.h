/* The program tests against the stand-in render process (KS_FAKE_RENDER): the port it writes
 * to its port file once it listens, and the demo's start-up file pointed at that port. */
#ifndef KS_APP_TESTS_FAKERENDERPORT_H
#define KS_APP_TESTS_FAKERENDERPORT_H

#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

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

} // namespace kstest

#endif
