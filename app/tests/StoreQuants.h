/* Quantities added to what a test run of a project copy stores: the names go first on the first
 * line of its "DStore.Quantities" text key, which the run must have. */
#ifndef KS_APP_TESTS_STOREQUANTS_H
#define KS_APP_TESTS_STOREQUANTS_H

#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kstest {

inline void storeToo(const std::filesystem::path& testRun, const std::string& names)
{
    std::string tr = readFile(testRun);
    const std::string key = "DStore.Quantities:\n\t";
    const size_t at = tr.find(key);
    ASSERT_NE(at, std::string::npos) << testRun;
    tr.insert(at + key.size(), names + " ");
    std::ofstream(testRun, std::ios::binary) << tr;
}

} // namespace kstest

#endif
