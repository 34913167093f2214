// The rest-bus demo (DemoRBS with the bus DemoBus, selected by "-configext rbs"): its quantities
// exist only with the extension, a run with it ends cleanly, no byte of its SecOC key appears
// in the log, the dictionary or the variable listing, and the frames it traces decode with the
// outside description DemoBus.dbc (bus/tests/decode_demo_trace.py).
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the program with -dump-dict, waits up to 120 s for it and returns the text of DataDict from
// the host folder under SimOutput. With several host folders the last one visited wins; with none
// the result is empty. The checks are EXPECT because gtest's ASSERT needs a void function, so a
// failed dump still returns whatever text was found.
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
    // The search is case-sensitive and matches anywhere, so each spelling is listed, and four
    // consecutive bytes of the key are enough to fail, even inside longer text.
    for (const char* k : {"2b 7e 15 16", "2b7e1516", "2B7E1516", "2B 7E 15 16", "09 cf 4f 3c", "09cf4f3c"})
        EXPECT_EQ(text.find(k), std::string::npos) << what << ": " << k;
}

TEST(DemoRBS, QuantitiesExistOnlyWithTheConfigExtension)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demorbs_", root, proj, out);
    const std::string plain = dumpDict(root, proj, out, false);
    // An empty text would pass the absence check that follows; finding the header first proves
    // that a dictionary was really read.
    EXPECT_NE(plain.find("FileIdent = Kestrion-DataDict 1"), std::string::npos);
    EXPECT_EQ(plain.find(" = DemoBus."), std::string::npos);
    const std::string dict = dumpDict(root, proj, out, true);
    // The patterns pin type and unit along with the name. The one for SpeedAuth ends in a blank,
    // so a longer name does not match, and leaves the type open.
    for (const char* n : {" = DemoBus.State char", " = DemoBus.VCU.VehSpeed.Speed double km/h",
                          " = DemoBus.VCU.SpeedAuth.Speed ", " = DemoBus.VCU.VehSpeedFr_CycleTime int ms"})
        EXPECT_NE(dict.find(n), std::string::npos) << n;
    /* the listing goes to the output folder, not beside the description */
    EXPECT_FALSE(fs::exists(proj / "Data/Config/DemoBus.varinfo"));
    std::string listing;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput"))
        listing = kstest::readFile(host.path() / "DemoBus.varinfo");
    // rfind from position 0 can match only at the start, so this is a prefix test: the heading
    // must open the listing.
    EXPECT_EQ(listing.rfind("Kestrion RBS variable info:\n===========================\n", 0), 0u) << listing;
    EXPECT_NE(listing.find("PDU VehSpeed, Sender VCU:"), std::string::npos) << listing;
    expectNoKey(listing, "listing");
    expectNoKey(dict, "dictionary");
    std::error_code ec;
    // A failed test keeps its project folder for inspection. With ec given, an error while
    // deleting does not throw.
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
    // The program's captured output is searched as well as the log, as the key could appear in
    // either.
    expectNoKey(kstest::readFile(out), "output");
    std::error_code ec;
    if (!::testing::Test::HasFailure())
        fs::remove_all(root, ec);
}

TEST(DemoRBS, BrakeStopTracesFramesThatDecodeWithTheOutsideDescription)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demorbs_", root, proj, out);
    const pid_t pid = kstest::spawnProgram(
        root, out, {"-noyux", "-projectdir", proj.string(), "-configext", "rbs", "-tstop", "7", "BrakeStop"});
    int code = -1;
    EXPECT_EQ(Plat_WaitProcess(pid, 120, &code), 0);
    kstest::reap(pid);
    EXPECT_EQ(code, 0) << kstest::readFile(out);
    const std::string log = kstest::firstLog(proj);
    // Both frames must be in the trace before it is decoded.
    EXPECT_NE(log.find("Tx[0/0] 0x123"), std::string::npos);
    EXPECT_NE(log.find("Tx[0/0] 0x124"), std::string::npos);
    expectNoKey(log, "log");
    const fs::path logFile = root / "run.log";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // script reads it.
    std::ofstream(logFile) << log;
    // The quotes keep paths with blanks in one piece. The error stream joins decode.txt, which
    // becomes the failure message.
    const std::string cmd = "/usr/bin/python3 " KS_EXAMPLES "/../bus/tests/decode_demo_trace.py '" + logFile.string() +
                            "' " KS_EXAMPLES "/demo/Data/Config/DemoBus.dbc > '" + (root / "decode.txt").string() +
                            "' 2>&1";
    // The script's exit status is the verdict: 0 means it accepted the trace.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << kstest::readFile(root / "decode.txt");
    std::error_code ec;
    if (!::testing::Test::HasFailure())
        fs::remove_all(root, ec);
}

} // namespace
