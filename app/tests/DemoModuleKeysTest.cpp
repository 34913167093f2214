// Files the modules read into objects of their own (the XCP and CCP masters' parameter, DAQ and
// ASAP2 parameter files, the rest bus's configuration, descriptions and CAN interfaces, the ADTF
// coupling's file, SimNet's start): a misspelt key in one of them is named with the key it was
// probably meant as, once, in the run's log.
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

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

/* A change of one file below Data/Config: from NULL writes the whole file, "" appends, else the
 * first "from" is replaced. */
struct Edit {
    const char* file;
    const char* from;
    const char* to;
};

struct Case {
    const char*                name;
    std::vector<Edit>          edits;
    std::vector<std::string>   options;   /* before the test run's name */
    const char*                warning;
};

#define HEADER "#QUORVANT1 - Do not remove this line!\n"
const char* const kCCP = HEADER "nECU = 1\nECU.0.Name = E\nECU.0.ASAP2_File = DemoECU.a2l\n"
                                "ECU.0.CAN_ID_CRO = 0x700\nECU.0.CAN_ID_DTO = 0x701\n";
#define A2P HEADER "FileIdent = Kestrion-ASAP2Parameters 1\nProject = Demo\nModules = Engine\n"
const Edit        kUseCCP{"ECUParameters", "", "CCP.CCPParameters = CCPParameters\n"};

const Case kCases[] = {
    {"XCPParameters", {{"XCPParameters", "ECU.0.SaveMode", "ECU.0.SaveMod"}}, {},
     "Key 'ECU.0.SaveMod' in 'Data/Config/XCPParameters' is not used; did you mean 'ECU.0.SaveMode'?"},
    {"XCPDAQParameters", {{"DAQParameters", "ECU.0.ASAP2_Mapping", "ECU.0.ASAP2_Maping"}}, {},
     "Key 'ECU.0.ASAP2_Maping' in 'Data/Config/DAQParameters' is not used; did you mean 'ECU.0.ASAP2_Mapping'?"},
    /* an ECU described by parameter files: its database, then its own DAQ lists */
    {"ASAP2Parameters",
     {{"XCPParameters", "", "ECU.0.ASAP2Parameters = DemoA2P\n"},
      {"DemoA2P", nullptr, A2P "Engine.Measurments:\n\tCounter UWORD 0x1000 0 NO_COMPU_METHOD\n"}},
     {},
     "Key 'Engine.Measurments' in 'Data/Config/DemoA2P' is not used; did you mean 'Engine.Measurements'?"},
    {"ECUDAQParameters",
     {{"XCPParameters", "", "ECU.0.ASAP2Parameters = DemoA2P\nECU.0.DAQParameters = DemoECUDAQ\n"},
      {"DemoA2P", nullptr, A2P},
      {"DemoECUDAQ", nullptr, HEADER "FileIdent = Kestrion-DAQParameters 2\nnDAQList = 1 0 0\n"}},
     {},
     "Key 'nDAQList' in 'Data/Config/DemoECUDAQ' is not used; did you mean 'nDAQLists'?"},
    {"CCPParameters", {{"CCPParameters", nullptr, kCCP}, {"CCPParameters", "", "ECU.0.SampleRateMn = 2\n"}, kUseCCP},
     {}, "Key 'ECU.0.SampleRateMn' in 'Data/Config/CCPParameters' is not used; did you mean 'ECU.0.SampleRateMin'?"},
    {"CCPDAQParameters",
     {{"CCPParameters", nullptr, kCCP},
      {"CCPParameters", "", "DAQParameters = CCPDAQ\n"},
      {"CCPDAQ", nullptr, HEADER "FileIdent = Kestrion-DAQParameters 1\nECU.0.ASAP2_Maping:\n\tCounter\tUserOut_00\n"},
      kUseCCP},
     {},
     "Key 'ECU.0.ASAP2_Maping' in 'Data/Config/CCPDAQ' is not used; did you mean 'ECU.0.ASAP2_Mapping'?"},
    {"RestBusConfig", {{"DemoRBS", "RBS.0.Prefix", "RBS.0.Prefx"}}, {"-configext", "rbs"},
     "Key 'RBS.0.Prefx' in 'Data/Config/DemoRBS' is not used; did you mean 'RBS.0.Prefix'?"},
    {"RestBusDescription", {{"DemoBus", "TxFrame.0.TxMode", "TxFrame.0.TxMod"}}, {"-configext", "rbs"},
     "Key 'TxFrame.0.TxMod' in 'Data/Config/DemoBus' is not used; did you mean 'TxFrame.0.TxMode'?"},
    {"CANInterfaces",
     {{"SimParameters.rbs", "", "CANIfParameters = DemoCANIf\n"},
      {"DemoCANIf", nullptr, HEADER "FileIdent = Kestrion-CANIfParameters 1\nCAN.PT = 0 M3\nCAN.PT.Channel.0 = Bus0\n"
                             "CAN.PT.Channel.0.IdFiltr:\n\t256 2047\n"}},
     {"-configext", "rbs"},
     "Key 'CAN.PT.Channel.0.IdFiltr' in 'Data/Config/DemoCANIf' is not used; did you mean "
     "'CAN.PT.Channel.0.IdFilter'?"},
    /* a settings key the coupling gives up at: named although the interface stays inactive */
    {"ADTF",
     {{"SimParameters", "", "ADTFParam.FName = ADTFParams\n"},
      {"ADTFParams", nullptr, HEADER "ADTF.active = 1\nADTF.hostnme = localhost\n"}},
     {},
     "Key 'ADTF.hostnme' in 'Data/Config/ADTFParams' is not used; did you mean 'ADTF.hostname'?"},
    /* a key only the program's start reads (one application: nothing to couple) */
    {"SimNetStart", {{"SimNetParameters", nullptr, HEADER "Mode = 1\nnEgoVhcls = 1\nEgoTrf.Visble = 1\n"}},
     {"-SimNet", "0"},
     "Key 'EgoTrf.Visble' in 'Data/Config/SimNetParameters' is not used; did you mean 'EgoTrf.Visible'?"},
};
#undef A2P
#undef HEADER

/* One case in a copy of the demo (a failed check ends the case, not the table). */
void runCase(const Case& c)
{
    fs::path root, proj, out;
    kstest::copyDemo(std::string("ks_demokeys_") + c.name + "_", root, proj, out);
    const fs::path cfg = proj / "Data" / "Config";
    for (const Edit& e : c.edits) {
        if (!e.from)
            std::ofstream(cfg / e.file) << e.to;
        else if (!*e.from)
            std::ofstream(cfg / e.file, std::ios::app) << e.to;
        else
            ASSERT_TRUE(replaceIn(cfg / e.file, e.from, e.to)) << e.file << ": " << e.from;
    }
    std::vector<std::string> args{"-noyux", "-projectdir", proj.string(), "-tstop", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.emplace_back("DemoRun");
    /* a shared-memory region of its own */
    const pid_t pid = kstest::spawnProgram(root, out, args, "USER=ksdemokeys" + std::to_string(getpid()));
    int code = -1;
    ASSERT_EQ(Plat_WaitProcess(pid, 120, &code), 0);
    kstest::reap(pid);
    const std::string log = kstest::firstLog(proj);
    const size_t at = log.find(c.warning);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("did you mean"), at + std::string(c.warning).find("did you mean"))
        << "no other warning: " << log;
    EXPECT_EQ(log.find("did you mean", at + strlen(c.warning)), std::string::npos) << "one warning, once: " << log;
    std::error_code ec;
    if (!::testing::Test::HasFailure())
        fs::remove_all(root, ec);
}

TEST(DemoModuleKeys, AMisspeltKeyInAModulesFileIsNamed)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        runCase(c);
    }
}

}  // namespace
