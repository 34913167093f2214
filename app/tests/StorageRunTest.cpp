// Result files of whole runs of the program.
#include "app/tests/ProgramTestSupport.h"
#include "comm/Yux.h"
#include "comm/tests/YuxClient.h"
#include "platform/Platform.h"
#include "quantities/tests/MdfWalker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kstest::readFile;

/* The "key = value" lines and the lines of text keys ("key:" then tab-indented lines). */
int countOf(const std::string& hay, const std::string& needle)
{
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        n++;
    return n;
}

/* The warnings of the storage (other modules may warn about the machine they run on). */
int storageWarnings(const std::string& log)
{
    return countOf(log, "WARNING\t\tDataStorage") + countOf(log, "WARNING\t\tDStore.");
}

/* Bytes of one DemoRun record: Time, DM.ManNo, DM.Gas, DM.Brake, SC.CycleNo, UserOut_00,
 * UserOut_01 and the car's seven (four wheel loads, Fr1.tz, Fr1.vz, Road.sRoad). */
constexpr size_t REC = 8 + 4 + 8 + 8 + 4 + 8 + 8 + 7 * 8;

/* The master value ("Time", first in the record) of record i of a group. */
double timeAt(const mdfwalk::Group& g, size_t i)
{
    double t;
    memcpy(&t, g.Records.data() + i * (g.DataBytes + g.InvalBytes), 8);
    return t;
}

std::map<std::string, std::string> readKeys(const fs::path& p)
{
    std::map<std::string, std::string> keys;
    std::istringstream in(readFile(p));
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
        kstest::copyDemo("ks_store_", root, proj, out);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    /* Starts a batch run of DemoRun with a SimEnd file "END" (the "+" form); shell is put before
     * the program's start (limits). The process id. */
    pid_t spawn(std::vector<std::string> extra, double taccel = 1000, double tstop = 1, const std::string& shell = "")
    {
        fs::remove_all(proj / "SimOutput");
        fs::remove(root / "END");
        std::vector<std::string> args = {"-projectdir", proj.string(), "-kv", "SimParam.TAccel=" + std::to_string(taccel),
                                         "-tstop", std::to_string(tstop)};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("+DemoRun");
        return kstest::spawnProgram(root, out, args, shell);
    }
    /* A whole run: its exit code. */
    int run(std::vector<std::string> extra, double taccel = 1000, double tstop = 1, const std::string& shell = "")
    {
        pid_t pid = spawn(std::move(extra), taccel, tstop, shell);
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
    std::string logText() { return kstest::firstLog(proj); }
};

TEST_F(StorageRun, EveryFormatWritesAResultFileWithItsInfo)
{
    const struct {
        const char* Format;
        const char* Ext;
    } formats[] = {{"erg", ".erg"}, {"fortran", ".bin"}, {"ascii", ".dat"}, {"mdf", ".mf4"}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.Format);
        ASSERT_EQ(run({"-kv", std::string("DStore.Format=") + f.Format}), 0) << readFile(out);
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
            /* the record size from the stored types, the records from the simulated second: 0 to
             * 1 s, the cycle at -tstop the last */
            const std::map<std::string, int> size = {{"double", 8}, {"float", 4}, {"int", 4}, {"uint", 4},
                                                     {"short", 2}, {"ushort", 2}, {"char", 1}, {"uchar", 1}};
            int rec = 0;
            for (int n = 1; info.count("File.At." + std::to_string(n) + ".Type"); n++)
                rec += size.at(info["File.At." + std::to_string(n) + ".Type"]);
            ASSERT_EQ((size_t)rec, REC);
            std::string data = readFile(file);
            EXPECT_EQ(data.size(), 1001u * (size_t)rec);
            double first, last;
            memcpy(&first, data.data(), 8);
            memcpy(&last, data.data() + data.size() - rec, 8);
            EXPECT_EQ(first, 0.0);
            EXPECT_DOUBLE_EQ(last, 1.0);
        }
    }
}

TEST_F(StorageRun, UnwritableResultFolderLeavesTheRunGoing)
{
    /* a folder below the host folder's "config.info" file cannot be made */
    ASSERT_EQ(run({"-kv", "DStore.OutPath=config.info/%t"}), 0) << readFile(out);
    std::string log = logText();
    EXPECT_NE(log.find("DataStorage: Can't create result file '"), std::string::npos) << log;
    EXPECT_NE(log.find("config.info/DemoRun.erg'"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_END"), std::string::npos);
    auto end = readKeys(root / "END");
    EXPECT_EQ(end["nErgfiles"], "0");
    EXPECT_EQ(end["Ergfiles"], "");
    EXPECT_EQ(end["nErrors"], "0");
}

/* A real-time run killed with SIGKILL leaves an MDF file that reads up to at most 0.5 s before
 * the kill, record for record as a complete run. */
TEST_F(StorageRun, KilledRunKeepsItsMdfRecordsUpToTheLastFlush)
{
    for (const char* compress : {"0", "3"}) {
        SCOPED_TRACE(compress);
        std::vector<std::string> kv = {"-kv", "DStore.Format=mdf", "-kv", std::string("DStore.Compress=") + compress};
        ASSERT_EQ(run(kv, 1000, 5), 0) << readFile(out);
        std::vector<fs::path> files = results(".mf4");
        ASSERT_EQ(files.size(), 1u);
        mdfwalk::File whole = mdfwalk::walkFile(files[0].string());
        ASSERT_TRUE(whole.Errors.empty()) << whole.Errors[0];

        /* killed once a few flushes have gone into the file (the start may take long on a
         * loaded machine) */
        pid_t pid = spawn(kv, 1, 30);
        for (int i = 0; i < 600; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::vector<fs::path> now = results(".mf4");
            std::error_code ec;
            if (!now.empty() && fs::file_size(now[0], ec) > 20000 && !ec)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int code = -1;
        ASSERT_EQ(Plat_WaitProcess(pid, 10, &code), 0);
        EXPECT_EQ(code, 128 + SIGKILL);
        files = results(".mf4");
        ASSERT_EQ(files.size(), 1u);
        mdfwalk::File f = mdfwalk::walkFile(files[0].string(), mdfwalk::Lenient);
        ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
        EXPECT_EQ(f.Ident, "UnFinMF ");
        ASSERT_EQ(f.Groups.size(), 1u);
        const mdfwalk::Group& g = f.Groups[0];
        EXPECT_EQ(g.Zipped, compress[0] == '3');
        ASSERT_GT(g.Cycles, 0u);
        /* what the flushes before the kill had written, and nothing torn */
        EXPECT_GE(g.Records.size(), 10000u);
        ASSERT_LE(g.Records.size(), whole.Groups[0].Records.size());
        EXPECT_TRUE(std::equal(g.Records.begin(), g.Records.end(), whole.Groups[0].Records.begin()));
    }
}

/* Killed before any record was stored (a run that pauses at once): the channels are there. A
 * batch run refuses to start paused, so a front end starts this one. */
TEST_F(StorageRun, KilledBeforeTheFirstRecordShowsTheChannels)
{
    yt::Broker broker;
    fs::remove_all(proj / "SimOutput");
    pid_t pid = kstest::spawnProgram(root, out,
                                     {"-projectdir", proj.string(), "-kv", "SimParam.TAccel=0.001", "-kv", "DStore.Format=mdf"},
                                     "YUXBROKERIP=127.0.0.1 YUXBROKERPORT=" + std::to_string(broker.Port));
    std::vector<fs::path> files;
    {
        yt::Client fe;
        const int port = broker.WaitRegistration(30.0);
        if (port > 0 && fe.Connect(port) == 0 && fe.Hello(YUXCK_FrontEnd, 1u << 2, false, false, "test front end") == 0)
            fe.AppMsg(2, yt::SimStartMsg(0, 0, -1, "DemoRun"));
        for (int i = 0; i < 300 && files.empty(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            files = results(".mf4");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(pid, SIGKILL);
    }
    int code = -1;
    ASSERT_EQ(Plat_WaitProcess(pid, 10, &code), 0);
    ASSERT_EQ(files.size(), 1u) << readFile(out);
    mdfwalk::File f = mdfwalk::walkFile(files[0].string(), mdfwalk::Lenient);
    ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
    ASSERT_EQ(f.Groups.size(), 1u);
    EXPECT_EQ(f.Groups[0].Cycles, 0u);
    /* Time, the manoeuvre's three, the cycle number, the two user outputs, the car's seven */
    ASSERT_EQ(f.Groups[0].Channels.size(), 14u);
    EXPECT_EQ(f.Groups[0].Channels[0].Name, "Time");
    EXPECT_EQ(f.Groups[0].Channels[1].Name, "DM.ManNo");
    EXPECT_EQ(f.Groups[0].Channels[6].Name, "UserOut_01");
}

/* A disk that fills up during the run (a file size limit): the MDF file keeps about what the erg
 * file keeps, finished, without the torn block; the run goes on with one warning. */
TEST_F(StorageRun, FullDiskKeepsWhatFittedInEveryFormat)
{
    /* 64 KiB per file: the run's records fill it long before its end. In real time, so that one
     * flush (0.2 s of records, 15 KB) is well below the limit. */
    const std::string limit = "ulimit -f 128 && trap '' XFSZ && ";
    ASSERT_EQ(run({"-kv", "DStore.Format=erg"}, 1, 4, limit), 0) << readFile(out);
    std::vector<fs::path> erg = results(".erg");
    ASSERT_EQ(erg.size(), 1u);
    uintmax_t ergSize = fs::file_size(erg[0]);
    EXPECT_EQ(ergSize % REC, 0u);
    EXPECT_EQ(readKeys(root / "END")["nErgfiles"], "1");

    ASSERT_EQ(run({"-kv", "DStore.Format=mdf"}, 1, 4, limit), 0) << readFile(out);
    std::string log = logText();
    EXPECT_EQ(storageWarnings(log), 1) << log;
    EXPECT_EQ(countOf(log, "DataStorage: Can't write result file '"), 1) << log;
    EXPECT_TRUE(kstest::storageStopped(log)) << log;
    EXPECT_NE(log.find("SIM_END"), std::string::npos);
    /* only the storage stops: the run goes on to -tstop */
    EXPECT_NE(log.find(": 4.000 s simulated"), std::string::npos) << log;
    std::vector<fs::path> mdf = results(".mf4");
    ASSERT_EQ(mdf.size(), 1u);
    auto end = readKeys(root / "END");
    EXPECT_EQ(end["nErgfiles"], "1");
    EXPECT_EQ(end["Ergfiles"], mdf[0].string() + "\n");
    mdfwalk::File f = mdfwalk::walkFile(mdf[0].string());
    ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
    EXPECT_EQ(f.Ident, "MDF     ");
    EXPECT_EQ(fs::file_size(mdf[0]), f.BlocksEnd);
    ASSERT_EQ(f.Groups.size(), 1u);
    uint64_t n = f.Groups[0].Cycles;
    EXPECT_GT(ergSize, 0u);
    ASSERT_GT(n, ergSize / REC / 2);
    EXPECT_LT(n, 65536u / REC);
    EXPECT_EQ(f.Groups[0].Channels[0].RangeMax, timeAt(f.Groups[0], n - 1));
}

/* A 1 MiB disk at a thousand times real time with every quantity stored (10 KB records), so that
 * more than a whole MDF data block (1 MiB) gathers between two flushes even in a slow build: the
 * block that does not fit is not lost whole, and the MDF file keeps as much as the erg file,
 * from the start, finished. */
TEST_F(StorageRun, FullDiskFasterThanRealTimeKeepsAsMuchInMdfAsInErg)
{
    const std::string limit = "ulimit -f 2048 && trap '' XFSZ && ";   /* 512-byte blocks */
    const uintmax_t disk = 1 << 20;
    const std::vector<std::string> all = {"-kv", "DStore.Quantities=*"};
    std::vector<std::string> kv = all;
    kv.insert(kv.end(), {"-kv", "DStore.Format=erg"});
    ASSERT_EQ(run(kv, 1000, 3, limit), 0) << readFile(out);
    std::vector<fs::path> erg = results(".erg");
    ASSERT_EQ(erg.size(), 1u);
    uintmax_t ergBytes = fs::file_size(erg[0]);
    EXPECT_GT(ergBytes, 0u);

    kv = all;
    kv.insert(kv.end(), {"-kv", "DStore.Format=mdf"});
    ASSERT_EQ(run(kv, 1000, 3, limit), 0) << readFile(out);
    std::string log = logText();
    EXPECT_EQ(countOf(log, "DataStorage: Can't write result file '"), 1) << log;
    std::vector<fs::path> mdf = results(".mf4");
    ASSERT_EQ(mdf.size(), 1u);
    EXPECT_EQ(readKeys(root / "END")["nErgfiles"], "1");
    mdfwalk::File f = mdfwalk::walkFile(mdf[0].string());
    ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
    EXPECT_EQ(f.Ident, "MDF     ");
    ASSERT_EQ(f.Groups.size(), 1u);
    const mdfwalk::Group& g = f.Groups[0];
    uint64_t n = g.Cycles;
    ASSERT_GT(n, 0u);
    uintmax_t rec = g.DataBytes + g.InvalBytes;
    EXPECT_GE(n, ergBytes / rec / 2);
    /* full up to less than one more record's data block */
    EXPECT_GT(fs::file_size(mdf[0]), disk - rec - 256);
    for (size_t i = 0; i < n; i++)
        ASSERT_NEAR(timeAt(g, i), (double)i * 0.001, 1e-9);   /* from the start, none missing */
    EXPECT_EQ(g.Channels[0].RangeMax, timeAt(g, n - 1));
}

/* A disk full before the start: the files that could not be made are not listed. */
TEST_F(StorageRun, FullDiskBeforeTheStartListsNoResultFile)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    fs::path full = root / "full";
    fs::create_directories(full);
    fs::create_symlink("/dev/full", full / "Full.erg");
    fs::create_directory(full / "Full.erg.info");   /* the description cannot be written */
    fs::create_symlink("/dev/full", full / "Full.mf4");
    for (const char* fmt : {"erg", "mdf"}) {
        SCOPED_TRACE(fmt);
        ASSERT_EQ(run({"-kv", std::string("DStore.Format=") + fmt, "-kv", "DStore.OutPath=" + (full / "Full").string()}), 0)
            << readFile(out);
        auto end = readKeys(root / "END");
        EXPECT_EQ(end["nErgfiles"], "0");
        EXPECT_EQ(end["Ergfiles"], "");
        EXPECT_EQ(end["EndState"], "SIM_END");
        EXPECT_EQ(storageWarnings(logText()), 1) << logText();
    }
}

/* The master's value range is that of the stored times, not the end of the run. */
TEST_F(StorageRun, MasterRangeEndsAtTheLastStoredTime)
{
    ASSERT_EQ(run({"-kv", "DStore.Format=mdf", "-kv", "DStore.Rate=7"}, 1000, 5), 0) << readFile(out);
    std::vector<fs::path> files = results(".mf4");
    ASSERT_EQ(files.size(), 1u);
    mdfwalk::File f = mdfwalk::walkFile(files[0].string());
    ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
    const mdfwalk::Group& g = f.Groups[0];
    ASSERT_EQ(g.Cycles, 35u);   /* every 143rd cycle */
    EXPECT_EQ(g.Channels[0].RangeMin, 0.0);
    EXPECT_EQ(g.Channels[0].RangeMax, timeAt(g, 34));
    EXPECT_NEAR(g.Channels[0].RangeMax, 4.862, 1e-9);
}

/* "-dstore": the writer runs in its own thread, and a buffer too small for it overflows. */
TEST_F(StorageRun, DStoreThreadWithASmallBufferOverflowsAndKeepsWhatFitted)
{
    ASSERT_EQ(run({"-dstore", "-dstorebufsize", "100"}, 1000, 5), 0) << readFile(out);
    std::string log = logText();
    EXPECT_EQ(countOf(log, "DataStorage: SaveBuffer overflow. Storage is stopped."), 1) << log;
    std::vector<fs::path> files = results(".erg");
    ASSERT_EQ(files.size(), 1u);
    std::string data = readFile(files[0]);
    ASSERT_EQ(data.size() % REC, 0u);
    size_t n = data.size() / REC;
    EXPECT_GE(n, 1u);
    EXPECT_LT(n, 5000u);
    for (size_t i = 0; i < n; i++) {
        double t;
        memcpy(&t, data.data() + i * REC, 8);
        ASSERT_NEAR(t, (double)i * 0.001, 1e-9);   /* from the start, none missing */
    }
    EXPECT_EQ(readKeys(root / "END")["nErgfiles"], "1");
}

/* Bad storage keys: one warning naming the key, the default used. */
TEST_F(StorageRun, BadStorageKeysWarnOnce)
{
    const struct {
        const char* kv;
        const char* said;
    } cases[] = {{"DStore.Rate=abc", "DStore.Rate: 'abc'"},
                 {"DStore.Rate=0", "DStore.Rate: '0'"},
                 {"DStore.Rate=-5", "DStore.Rate: '-5'"},
                 {"DStore.Compress=2", "DStore.Compress: '2'"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kv);
        ASSERT_EQ(run({"-kv", "DStore.Format=mdf", "-kv", k.kv}), 0) << readFile(out);
        std::string log = logText();
        EXPECT_EQ(storageWarnings(log), 1) << log;
        EXPECT_EQ(countOf(log, k.said), 1) << log;
        std::vector<fs::path> files = results(".mf4");
        ASSERT_EQ(files.size(), 1u);
        mdfwalk::File f = mdfwalk::walkFile(files[0].string());
        ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
        EXPECT_EQ(f.Groups[0].Cycles, 1001u);   /* every cycle, 0 to 1 s */
        EXPECT_FALSE(f.Groups[0].Zipped);
    }
}

/* Unknown names are all reported; an error raised during the start fails it. */
TEST_F(StorageRun, UnknownNamesAreReportedAndAnErrorInTheStartFailsIt)
{
    ASSERT_EQ(run({"-kv", "DStore.Quantities=q1 q2 UserOut_00 q3 q4 q5"}), 0) << readFile(out);
    std::string log = logText();
    EXPECT_EQ(storageWarnings(log), 1) << log;
    EXPECT_EQ(countOf(log, "'q1', 'q2', 'q3', 'q4', 'q5'"), 1) << log;
    EXPECT_EQ(readKeys(root / "END")["EndState"], "SIM_END");
    auto info = readKeys(results(".erg").at(0).string() + ".info");
    EXPECT_EQ(info["File.At.2.Name"], "UserOut_00");

    /* a second warning within the limit's interval: "Too many warnings", an error of class
     * General (abort) in the start */
    EXPECT_EQ(run({"-kv", "ErrorClass.0.WarningLimit=1 5", "-kv", "DStore.Rate=abc", "-kv", "DStore.Quantities=q1"}), 1)
        << readFile(out);
    log = logText();
    EXPECT_EQ(countOf(log, "Too many warnings"), 1) << log;
    EXPECT_NE(log.find("SIM_ABORT"), std::string::npos) << log;
    EXPECT_EQ(log.find("SIMULATE"), std::string::npos) << log;
    auto end = readKeys(root / "END");
    EXPECT_EQ(end["EndState"], "SIM_ABORT");
    EXPECT_EQ(end["nErgfiles"], "0");
}

} // namespace
