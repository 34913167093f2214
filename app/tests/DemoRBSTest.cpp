// The rest-bus demo (DemoRBS with the bus DemoBus, selected by "-configext rbs"): its quantities
// exist only with the extension, a run with it ends cleanly, and no byte of its SecOC key appears
// in the log, the dictionary or the variable listing.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string dumpDict(const fs::path& root, const fs::path& proj, const fs::path& out, bool rbs)
{
    std::vector<std::string> args = {"-noyux", "-projectdir", proj.string(), "-dump-dict"};
    if (rbs) {
        args.push_back("-configext");
        args.push_back("rbs");
    }
    const pid_t pid = kstest::spawnProgram(root, out, args);
    int code = -1;
    EXPECT_EQ(Plat_WaitProcess(pid, 120, &code), 0);
    EXPECT_EQ(code, 0) << kstest::readFile(out);
    std::string dict;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput"))
        dict = kstest::readFile(host.path() / "DataDict");
    return dict;
}

/* The key of DemoRBS as hexadecimal text in either case, with and without blanks. */
void expectNoKey(const std::string& text, const char* what)
{
    for (const char* k : {"5a a5 c3 3c", "5aa5c33c", "5AA5C33C", "5A A5 C3 3C", "0f f0 96 69", "0ff09669"})
        EXPECT_EQ(text.find(k), std::string::npos) << what << ": " << k;
}

TEST(DemoRBS, QuantitiesExistOnlyWithTheConfigExtension)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demorbs_", root, proj, out);
    const std::string plain = dumpDict(root, proj, out, false);
    EXPECT_NE(plain.find("FileIdent = Kestrion-DataDict 1"), std::string::npos);
    EXPECT_EQ(plain.find(" = DemoBus."), std::string::npos);
    const std::string dict = dumpDict(root, proj, out, true);
    for (const char* n : {" = DemoBus.State char", " = DemoBus.VCU.VehSpeed.Speed double km/h",
                          " = DemoBus.VCU.SpeedAuth.Speed ", " = DemoBus.VCU.VehSpeedFr_CycleTime int ms"})
        EXPECT_NE(dict.find(n), std::string::npos) << n;
    const std::string listing = kstest::readFile(proj / "Data/Config/DemoBus.varinfo");
    EXPECT_EQ(listing.rfind("Kestrion RBS variable info:\n===========================\n", 0), 0u) << listing;
    EXPECT_NE(listing.find("PDU VehSpeed, Sender VCU:"), std::string::npos) << listing;
    expectNoKey(listing, "listing");
    expectNoKey(dict, "dictionary");
    std::error_code ec;
    if (!::testing::Test::HasFailure())
        fs::remove_all(root, ec);
}

TEST(DemoRBS, ARunWithTheRestBusEndsCleanlyAndKeepsTheKeySecret)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demorbs_", root, proj, out);
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoRun", 1, {"-noyux", "-configext", "rbs"});
    EXPECT_GT(e.n, 100u);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("SIM_END\t\tTest run 'DemoRun' finished"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    expectNoKey(log, "log");
    expectNoKey(kstest::readFile(out), "output");
    std::error_code ec;
    if (!::testing::Test::HasFailure())
        fs::remove_all(root, ec);
}

} // namespace
