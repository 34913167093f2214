/* End-to-end checksums against the crcmod fixture, the rolling counter, and the file search. */
#include "bus/can/RBSFiles.h"
#include "bus/can/rbsCanInt.h"
#include "bus/tests/rbsTestUtil.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/Params.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

using namespace rbstest;

TEST(RBSE2E, ChecksumsEqualCrcmod)
{
    std::ifstream in(KS_TEST_DATA_DIR "/e2e_cases.txt");
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        std::string name, func, data, params, expected, after;
        ls >> name >> func >> data >> params >> expected >> after;
        /* An exact-size heap copy: ASan sees any byte read past the length. */
        std::vector<unsigned char> bytes = fromHex(data);
        auto* buf = static_cast<unsigned char*>(malloc(bytes.size()));
        memcpy(buf, bytes.data(), bytes.size());
        const int len = static_cast<int>(bytes.size());
        int par[8] = {};
        if (func == "P2") {
            std::vector<unsigned char> ids = fromHex(params);
            memcpy(par, ids.data(), 16);
        } else if (params != "-") {
            std::istringstream ps(params);
            std::string p;
            for (int k = 0; std::getline(ps, p, ','); k++)
                par[k] = std::stoi(p);
        }
        int got = -1;
        if (func == "J1850")
            got = RBS_GetCRC_J1850(buf, len, 2, par);
        else if (func == "P1A")
            got = RBS_GetCRC_E2E_P1A(buf, len, 3, par);
        else if (func == "P1C")
            got = RBS_GetCRC_E2E_P1C(buf, len, 3, par);
        else if (func == "P2")
            got = RBS_GetCRC_E2E_P2(buf, len, 4, par);
        else if (func == "H2F")
            got = rbsCrc8H2F(0xFF, buf, len) ^ 0xFF;
        EXPECT_EQ(got, std::stoi(expected, nullptr, 16)) << name;
        EXPECT_EQ(std::vector<unsigned char>(buf, buf + len), fromHex(after)) << name;
        free(buf);
        rows++;
    }
    EXPECT_EQ(rows, 11);
    /* No bytes: J1850 gives 0. */
    int par[2] = {0, 9};
    EXPECT_EQ(RBS_GetCRC_J1850(nullptr, 0, 2, par), 0);
}

TEST(RBSE2E, RollingCounter)
{
    struct { int cur, min, max, step, want; } rows[] = {
        {14, 0, 14, 1, 0}, {0, 0, 14, -1, 14}, {5, 0, 14, 1, 6}, {2147483647, 0, 2147483647, 1, 0}};
    for (auto& r : rows) {
        int par[4] = {r.cur, r.min, r.max, r.step};
        EXPECT_EQ(RBS_CalcRollCnt_Std(nullptr, 0, 4, par), r.want) << r.cur << " step " << r.step;
    }
}

/* A project folder of its own, with SimCore's project directory pointing at it. */
struct ProjectDir : ::testing::Test {
    std::string dir;
    std::string savedProj;
    void SetUp() override
    {
        char tmpl[] = "/tmp/ks_rbs_files_XXXXXX";
        const char* made = mkdtemp(tmpl);
        dir = made ? made : "";
        if (!made)
            ADD_FAILURE() << "no temporary folder";
        savedProj = SimCore.Dir.Project;
        snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", dir.c_str());
    }
    void TearDown() override
    {
        snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", savedProj.c_str());
        if (dir.empty())
            return;
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void write(const std::string& rel, const std::string& text)
    {
        EnvUtils_MkDirForFile((dir + "/" + rel).c_str());
        std::ofstream(dir + "/" + rel) << text;
    }
};

TEST_F(ProjectDir, FindFileInTheHostFolderOfTheProject)
{
    char host[256] = "";
    ASSERT_EQ(Plat_HostName(host, sizeof host), 0);
    write(std::string("Data/Config/") + host + "/RBSParameters", "x = 1\n");
    const char* p = RBS_FindFile("RBSParameters", R_OK, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), dir + "/Data/Config/" + host + "/RBSParameters");

    /* Data/Config wins over the host folder; a reference file's folder over both. */
    write("Data/Config/RBSParameters", "x = 2\n");
    EXPECT_EQ(std::string(RBS_FindFile("RBSParameters", R_OK, nullptr)), dir + "/Data/Config/RBSParameters");
    write("Bus/RBSParameters", "x = 3\n");
    EXPECT_EQ(std::string(RBS_FindFile("RBSParameters", R_OK, "Bus/CANParameters")), dir + "/Bus/RBSParameters");
    EXPECT_EQ(RBS_FindFile("Missing", R_OK, nullptr), nullptr);
}

TEST_F(ProjectDir, ReadFileResults)
{
    LogCapture log;
    tInfo* inf = InfoCreate();
    EXPECT_LT(RBS_ReadFile(inf, (dir + "/none").c_str(), "RBSParameters", 1, 2, nullptr), 0);
    EXPECT_EQ(log.count(2, "RBS: Could not read RBSParameters"), 1);
    InfoDestroy(inf);

    write("ok", std::string(INFO_HEADER_LINE) + "\nFileIdent = Kestrion-RBSParameters 2\n");
    write("other", std::string(INFO_HEADER_LINE) + "\nFileIdent = Kestrion-CANParameters 1\n");
    inf = InfoCreate();
    EXPECT_EQ(RBS_ReadFile(inf, (dir + "/ok").c_str(), "RBSParameters", 1, 2, nullptr), 0);
    InfoDestroy(inf);
    inf = InfoCreate();
    /* A failed identity check adds 1 and the object is still read. */
    EXPECT_EQ(RBS_ReadFile(inf, (dir + "/other").c_str(), "RBSParameters", 1, 2, nullptr), 1);
    EXPECT_STREQ(iGetStringDef(inf, "FileIdent", ""), "Kestrion-CANParameters 1");
    InfoDestroy(inf);
}
