// Files the data sets name that have no end: a pipe without a writer (a plain open would wait for
// one for ever) or /dev/zero (a read would never end). Copies of DemoRun whose road file, road data
// file, kinematics map or tire property file is one of them end at once with exit code 1 and an
// error naming the file and why it is refused.
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using kstest::readFile;

class NamedFileRun : public kstest::DemoProjectTest {
protected:
    NamedFileRun() : DemoProjectTest("ks_namedfile_") {}

    /* A file of Data/<dir> under another name with its own text changed by edit. */
    void copyWith(const std::string& dir, const std::string& from, const std::string& to,
                  const std::string& tail, const std::string& pattern = "", const std::string& repl = "")
    {
        std::string text = readFile(proj / "Data" / dir / from);
        if (!pattern.empty())
            text = std::regex_replace(text, std::regex(pattern), repl);
        std::ofstream(proj / "Data" / dir / to, std::ios::binary) << text << tail;
    }
};

/* Each data set names its file in the folder it is looked up in, once as a pipe and once as a
 * link to /dev/zero. */
TEST_F(NamedFileRun, FileWithoutEndEndsTheStartWithAnError)
{
    const struct {
        const char* What;
        const char* Dir;    /* where the named file is looked up */
        const char* Keys;   /* test run keys; %s: the file's name */
    } cases[] = {
        {"road file", "Road", "Road.FName = %s\n"},
        {"road data file", "Road", "Road.FName = DemoRoadFileSeg\n"},
        {"kinematics file", "Chassis", "Vehicle = DemoCarKinFile\n"},
        {"tire property file", "Tire", "Vehicle = DemoCarTirFile\n"},
        {"tire model file", "Tire", "Vehicle = DemoCarItfFile\n"},
    };
    for (const char* kind : {"pipe", "zero"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.What) + " " + kind);
            const std::string name = std::string("endless_") + kind;
            const fs::path file = proj / "Data" / c.Dir / name;
            fs::create_directories(file.parent_path());
            fs::remove(file);
            if (std::string(kind) == "pipe")
                ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
            else
                fs::create_symlink("/dev/zero", file);

            /* the data sets naming it */
            copyWith("Road", "DemoRoad", "DemoRoadFileSeg", "",
                     "Link\\.0\\.Seg\\.0\\.Type = Straight\nLink\\.0\\.Seg\\.0\\.Param = [^\n]*\n",
                     "Link.0.Seg.0.Type = File\nLink.0.Seg.0.File = " + name +
                         "\nLink.0.Seg.0.Param = 0 0 0 0 0 0 0 0\n");
            copyWith("Vehicle", "DemoCar", "DemoCarKinFile", "SuspF.Kin.FName = " + name + "\n");
            copyWith("Tire", "DemoTire", "DemoTireTirFile", "AdamsPropertyFile = " + name + "\n");
            copyWith("Tire", "DemoTire_ZOR", "DemoTireItfFile", "ITFName = " + name + "\n");
            std::string tires, itfTires;
            for (int i = 0; i < 4; i++) {
                tires += "Tire." + std::to_string(i) + " = DemoTireTirFile\n";
                itfTires += "Tire." + std::to_string(i) + " = DemoTireItfFile\n";
            }
            copyWith("Vehicle", "DemoCar", "DemoCarTirFile", tires);
            copyWith("Vehicle", "DemoCarZOR", "DemoCarItfFile", itfTires);
            char keys[256];
            snprintf(keys, sizeof keys, c.Keys, name.c_str());
            copyWith("TestRun", "DemoRun", "NamedFileRun", keys);

            fs::remove_all(proj / "SimOutput");
            const int64_t t0 = Plat_MonoTimeNs();
            pid_t pid = kstest::spawnProgram(root, out, {"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000",
                                                         "-tstop", "0.2", "NamedFileRun"});
            int code = -1;
            EXPECT_EQ(Plat_WaitProcess(pid, 10, &code), 0) << "still starting after 10 s";
            kstest::reap(pid);
            EXPECT_LT((Plat_MonoTimeNs() - t0) * 1e-9, 10.0);
            const std::string text = readFile(out) + kstest::firstLog(proj);
            EXPECT_EQ(code, 1) << text;
            EXPECT_TRUE(std::regex_search(text, std::regex("ERROR[^\n]*" + name + "[^\n]*not a regular file")))
                << text;
            fs::remove(file);
        }
    }
}

} // namespace
