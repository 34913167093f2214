// Files the XCP and CCP masters and the rest bus read into objects of their own: a misspelt key
// in one of them is named with the key it was probably meant as, in the run's log.
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace {

/* Replaces the first "from" in the file by "to"; false when it is not there. */
bool replaceIn(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string text = kstest::readFile(file);
    const size_t at = text.find(from);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::trunc) << text;
    return true;
}

struct Case {
    const char* name;
    const char* file;     /* below Data/Config */
    const char* from;     /* a key of the demo's file, or "" to write the file */
    const char* to;       /* the misspelt key, or the whole file */
    const char* warning;
    const char* configExt;
};

const Case kCases[] = {
    {"XCPParameters", "XCPParameters", "ECU.0.SaveMode", "ECU.0.SaveMod",
     "Key 'ECU.0.SaveMod' in 'Data/Config/XCPParameters' is not used; did you mean 'ECU.0.SaveMode'?", nullptr},
    {"CCPParameters", "CCPParameters", "",
     "#QUORVANT1 - Do not remove this line!\nnECU = 1\nECU.0.Name = E\nECU.0.ASAP2_File = DemoECU.a2l\n"
     "ECU.0.CAN_ID_CRO = 0x700\nECU.0.CAN_ID_DTO = 0x701\nECU.0.SampleRateMn = 2\n",
     "Key 'ECU.0.SampleRateMn' in 'Data/Config/CCPParameters' is not used; did you mean 'ECU.0.SampleRateMin'?",
     nullptr},
    {"RestBusConfig", "DemoRBS", "RBS.0.Prefix", "RBS.0.Prefx",
     "Key 'RBS.0.Prefx' in 'Data/Config/DemoRBS' is not used; did you mean 'RBS.0.Prefix'?", "rbs"},
    {"RestBusDescription", "DemoBus", "TxFrame.0.TxMode", "TxFrame.0.TxMod",
     "Key 'TxFrame.0.TxMod' in 'Data/Config/DemoBus' is not used; did you mean 'TxFrame.0.TxMode'?", "rbs"},
};

TEST(DemoModuleKeys, AMisspeltKeyInAModulesFileIsNamed)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::path root, proj, out;
        kstest::copyDemo(std::string("ks_demokeys_") + c.name + "_", root, proj, out);
        const fs::path cfg = proj / "Data" / "Config";
        if (*c.from) {
            ASSERT_TRUE(replaceIn(cfg / c.file, c.from, c.to)) << c.from;
        } else {
            std::ofstream(cfg / c.file) << c.to;
            std::ofstream(cfg / "ECUParameters", std::ios::app) << "CCP.CCPParameters = " << c.file << "\n";
        }
        std::vector<std::string> args{"-noyux", "-projectdir", proj.string(), "-tstop", "1"};
        if (c.configExt)
            args.insert(args.end(), {"-configext", c.configExt});
        args.emplace_back("DemoRun");
        const pid_t pid = kstest::spawnProgram(root, out, args);
        int code = -1;
        ASSERT_EQ(Plat_WaitProcess(pid, 120, &code), 0);
        kstest::reap(pid);
        const std::string log = kstest::firstLog(proj);
        const size_t at = log.find(c.warning);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find("did you mean", at + strlen(c.warning)), std::string::npos) << "one warning, once: " << log;
        std::error_code ec;
        if (!::testing::Test::HasFailure())
            fs::remove_all(root, ec);
    }
}

}  // namespace
