// Result files of whole runs of the program.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/* The "key = value" lines and the lines of text keys ("key:" then tab-indented lines). */
std::map<std::string, std::string> readKeys(const fs::path& p)
{
    std::map<std::string, std::string> keys;
    std::istringstream in(readText(p));
    std::string line, text;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '\t' && !text.empty()) {
            keys[text] += line.substr(1) + "\n";
            continue;
        }
        text.clear();
        size_t eq = line.find(" =");
        if (eq != std::string::npos) {
            std::string v = line.substr(eq + 2);
            keys[line.substr(0, eq)] = v.empty() ? v : v.substr(1);
        } else if (!line.empty() && line.back() == ':') {
            text = line.substr(0, line.size() - 1);
            keys[text] = "";
        }
    }
    return keys;
}

class StorageRun : public ::testing::Test {
protected:
    fs::path root, proj, out;

    void SetUp() override
    {
        root = fs::temp_directory_path() / ("ks_store_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        proj = root / "demo";
        fs::create_directories(root);
        fs::copy(KS_EXAMPLES "/demo", proj, fs::copy_options::recursive);
        out = root / "stdout.txt";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    /* A batch run of DemoRun with a SimEnd file "END" (the "+" form); the exit code. */
    int run(std::vector<std::string> extra)
    {
        fs::remove_all(proj / "SimOutput");
        fs::remove(root / "END");
        std::string cmd = "cd '" + root.string() + "' && YUXPORT=0 exec '" KS_EXE "' -projectdir '" + proj.string() +
                          "' -kv SimParam.TAccel=1000 -tstop 1";
        for (const auto& a : extra)
            cmd += " '" + a + "'";
        cmd += " +DemoRun > '" + out.string() + "' 2>&1";
        const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(Plat_Spawn(argv, &pid), 0);
        int code = -1;
        EXPECT_EQ(Plat_WaitProcess(pid, 60, &code), 0);
        return code;
    }
    /* The files of the host folder with this extension. */
    std::vector<fs::path> results(const std::string& ext)
    {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
            for (const auto& e : fs::directory_iterator(host.path(), ec))
                if (e.path().extension() == ext)
                    found.push_back(e.path());
        return found;
    }
    std::string logText()
    {
        std::error_code ec;
        for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
            for (const auto& f : fs::directory_iterator(host.path() / "Log", ec))
                return readText(f.path());
        return "";
    }
};

TEST_F(StorageRun, EveryFormatWritesAResultFileWithItsInfo)
{
    const struct {
        const char* Format;
        const char* Ext;
    } formats[] = {{"erg", ".erg"}, {"fortran", ".bin"}, {"ascii", ".dat"}, {"mdf", ".mf4"}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.Format);
        ASSERT_EQ(run({"-kv", std::string("DStore.Format=") + f.Format}), 0) << readText(out);
        std::vector<fs::path> files = results(f.Ext);
        ASSERT_EQ(files.size(), 1u) << logText();
        fs::path file = files[0];

        auto info = readKeys(file.string() + ".info");
        EXPECT_EQ(info["File.Format"], f.Format);
        EXPECT_EQ(info["File.At.1.Name"], "Time");
        EXPECT_EQ(info["File.At.1.Type"], "double");
        EXPECT_EQ(info["File.At.1.Unit"], "s");
        EXPECT_EQ(info["Testrun"], "DemoRun");

        /* the SimEnd file names the result file */
        auto end = readKeys(root / "END");
        EXPECT_EQ(end["nErgfiles"], "1");
        EXPECT_EQ(end["Ergfiles"], file.string() + "\n");
        EXPECT_EQ(end["EndState"], "SIM_END");

        if (strcmp(f.Format, "erg") == 0) {
            /* the record size from the stored types, the records from the simulated second */
            const std::map<std::string, int> size = {{"double", 8}, {"float", 4}, {"int", 4}, {"uint", 4},
                                                     {"short", 2}, {"ushort", 2}, {"char", 1}, {"uchar", 1}};
            int rec = 0;
            for (int n = 1; info.count("File.At." + std::to_string(n) + ".Type"); n++)
                rec += size.at(info["File.At." + std::to_string(n) + ".Type"]);
            ASSERT_EQ(rec, 8 + 4 + 8 + 8);   /* Time, SC.CycleNo, UserOut_00, UserOut_01 */
            std::string data = readText(file);
            EXPECT_EQ(data.size(), 1000u * (size_t)rec);
            double first, last;
            memcpy(&first, data.data(), 8);
            memcpy(&last, data.data() + data.size() - rec, 8);
            EXPECT_EQ(first, 0.0);
            EXPECT_DOUBLE_EQ(last, 0.999);
        }
    }
}

TEST_F(StorageRun, UnwritableResultFolderLeavesTheRunGoing)
{
    /* a folder below the host folder's "config.info" file cannot be made */
    ASSERT_EQ(run({"-kv", "DStore.OutPath=config.info/%t"}), 0) << readText(out);
    std::string log = logText();
    EXPECT_NE(log.find("DataStorage: Can't create result file '"), std::string::npos) << log;
    EXPECT_NE(log.find("config.info/DemoRun.erg'"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_END"), std::string::npos);
    auto end = readKeys(root / "END");
    EXPECT_EQ(end["nErgfiles"], "0");
    EXPECT_EQ(end["Ergfiles"], "");
    EXPECT_EQ(end["nErrors"], "0");
}

} // namespace
