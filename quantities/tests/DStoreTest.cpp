// Result files of the data storage: formats, saves and history, overflow, failing disks, paths.
#include "quantities/DStore.h"
#include "core/Core.h"
#include "quantities/DStoreInt.h"
#include "params/Params.h"
#include "quantities/DDict.h"
#include "quantities/Mdf.h"
#include "quantities/tests/MdfWalker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int count(const std::string& hay, const std::string& needle)
{
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        n++;
    return n;
}

/* Record of the test quantities in their selection order Time, n (int), a (float), c (uchar). */
struct Rec {
    double  t;
    float   a;
    int32_t n;
    uint8_t c;
};
constexpr int REC = 17;

Rec decode(const uint8_t* p)
{
    Rec r;
    memcpy(&r.t, p, 8);
    memcpy(&r.n, p + 8, 4);
    memcpy(&r.a, p + 12, 4);
    r.c = p[16];
    return r;
}

class DStoreTest : public ::testing::Test {
protected:
    fs::path dir;
    double time = 0;
    float a = 0;
    int32_t n = 0;
    unsigned char c = 0;
    double hidden = 0;
    tDStoreFile* f = nullptr;
    tInfo* tr = nullptr;
    int64_t cycle = 0;
    bool batched = false;   /* the storing call as the application makes it: DStore_WriterCycle */

    void SetUp() override
    {
        Log_Reset();
        DDict_Init();
        DDefDouble(nullptr, "Time", "s", &time, DVA_None);
        DDefFloat(nullptr, "a", "m", &a, DVA_None);
        DDefInt(nullptr, "n", "", &n, DVA_None);
        DDefUChar(nullptr, "c", "", &c, DVA_None);
        DDefFlags(DDefDouble(nullptr, "hidden", "", &hidden, DVA_None), DDICT_FLAG_NOSTORE);
        dir = fs::temp_directory_path() /
              ("ks_dstore_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        SimCore.DeltaT = 0.001;
        SimCore.Time = 0;
        snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "%s", dir.c_str());
        snprintf(SimCore.TestRun.ResultName, sizeof SimCore.TestRun.ResultName, "Res");
        DStore_Init();
        DStore_SetBufSize(1 << 16);   /* 3855 records */
        f = DStoreCreate();
        tr = InfoCreate();
        InfoSetString(tr, "DStore.Quantities", "n a c");
    }
    void TearDown() override
    {
        DStore_Cleanup();
        InfoDestroy(tr);
        DDict_Cleanup();
        KSTh_SetAttr(KSTh_DStore, KSTH_ATTR_THREADED, 0);
        fs::remove_all(dir);
        Log_Reset();
    }

    /* k model cycles of the out phase; writer: also the storing call */
    void cycles(int k, bool writer = true)
    {
        for (int i = 0; i < k; i++, cycle++) {
            time = SimCore.Time = cycle * 0.001;
            a = (float)(cycle * 0.5);
            n = (int32_t)(cycle - 10);
            c = (unsigned char)cycle;
            DStore_Sample(time);
            if (writer && batched)
                DStore_WriterCycle();
            else if (writer)
                DStore_WriterPass();
        }
    }
    int start(const char* format, int mode = DSM_SaveAll, int32_t hist = 0)
    {
        InfoSetString(tr, "DStore.Format", format);
        EXPECT_EQ(DStoreSetup_FromParams(f, tr, nullptr), 0);
        return DStoreStart(f, mode, hist);
    }
    std::string resultFile()
    {
        const char* names[4];
        return DStore_GetResultFiles(names, 4) == 1 ? names[0] : "";
    }
    /* The records of an erg result file; they must continue one another cycle by cycle. */
    std::vector<Rec> ergRecords(const std::string& path)
    {
        std::string d = slurp(path);
        EXPECT_EQ(d.size() % REC, 0u);
        std::vector<Rec> out;
        for (size_t i = 0; i + REC <= d.size(); i += REC)
            out.push_back(decode((const uint8_t*)d.data() + i));
        return out;
    }
    void expectCycles(const std::vector<Rec>& r, int64_t first, size_t nRec)
    {
        ASSERT_EQ(r.size(), nRec);
        for (size_t i = 0; i < r.size(); i++) {
            int64_t k = first + (int64_t)i;
            ASSERT_EQ(r[i].t, k * 0.001) << i;
            ASSERT_EQ(r[i].a, (float)(k * 0.5));
            ASSERT_EQ(r[i].n, (int32_t)(k - 10));
            ASSERT_EQ(r[i].c, (uint8_t)k);
        }
    }
};

TEST_F(DStoreTest, EveryFormatStoresTheSelectionAndDescribesIt)
{
    const char* formats[] = {"erg", "fortran", "ascii", "mdf"};
    for (const char* fmt : formats) {
        SCOPED_TRACE(fmt);
        cycle = 0;
        DStore_ResetResultFiles();
        InfoSetString(tr, "DStore.Compress", "3");
        ASSERT_EQ(start(fmt), 0);
        tDStoreStatus st;
        ASSERT_EQ(DStoreGetStatus(f, &st), 0);
        EXPECT_EQ(st.State, DSS_Save);
        std::string path = st.FName;
        const char* ext = !strcmp(fmt, "erg") ? ".erg" : !strcmp(fmt, "fortran") ? ".bin" : !strcmp(fmt, "ascii") ? ".dat" : ".mf4";
        EXPECT_EQ(path, (dir / DStoreSetup_GetCurrentPath()).string() + ext);
        EXPECT_EQ(std::string(DStoreSetup_GetCurrentPath()).substr(0, 4), "Res_");

        /* the ".info" is complete while the file is open */
        for (int pass = 0; pass < 2; pass++) {
            tInfo* info = InfoCreate();
            ASSERT_EQ(iReadFile(nullptr, info, (path + ".info").c_str(), "info"), 0);
            EXPECT_STREQ(iGetString(info, "File.Format"), fmt);
            EXPECT_STREQ(iGetString(info, "File.At.1.Name"), "Time");
            EXPECT_STREQ(iGetString(info, "File.At.1.Type"), "double");
            EXPECT_STREQ(iGetString(info, "File.At.1.Unit"), "s");
            EXPECT_STREQ(iGetString(info, "File.At.2.Name"), "n");
            EXPECT_STREQ(iGetString(info, "File.At.3.Type"), "float");
            EXPECT_STREQ(iGetString(info, "File.At.3.Unit"), "m");
            EXPECT_STREQ(iGetString(info, "File.At.4.Type"), "uchar");
            EXPECT_FALSE(iKeyExists(info, "File.At.5.Name"));
            InfoDestroy(info);
            if (pass == 0) {
                cycles(50);
                SimCore.Time = 0.0505;   /* the run ends after the last sample */
                ASSERT_EQ(DStoreStop(f, 0), 0);
            }
        }
        EXPECT_EQ(resultFile(), path);

        std::string d = slurp(path);
        auto rec = decode;
        std::vector<Rec> got;
        if (!strcmp(fmt, "erg")) {
            ASSERT_EQ(d.size(), 50u * REC);
            for (size_t i = 0; i < d.size(); i += REC)
                got.push_back(rec((const uint8_t*)d.data() + i));
        } else if (!strcmp(fmt, "fortran")) {
            ASSERT_EQ(d.size(), 50u * (REC + 8));
            for (size_t i = 0; i < d.size(); i += REC + 8) {
                uint32_t lead, trail;
                memcpy(&lead, d.data() + i, 4);
                memcpy(&trail, d.data() + i + 4 + REC, 4);
                EXPECT_EQ(lead, (uint32_t)REC);
                EXPECT_EQ(trail, (uint32_t)REC);
                got.push_back(rec((const uint8_t*)d.data() + i + 4));
            }
        } else if (!strcmp(fmt, "ascii")) {
            std::istringstream in(d);
            std::string line;
            std::getline(in, line);
            EXPECT_EQ(line, "Time\tn\ta\tc");
            std::getline(in, line);
            EXPECT_EQ(line, "s\t-\tm\t-");
            while (std::getline(in, line)) {
                Rec r;
                std::istringstream row(line);
                int cc;
                row >> r.t >> r.n >> r.a >> cc;
                r.c = (uint8_t)cc;
                got.push_back(r);
            }
        } else {
            mdfwalk::File m = mdfwalk::walkFile(path);
            ASSERT_TRUE(m.Errors.empty()) << m.Errors[0];
            EXPECT_EQ(m.Ident, "MDF     ");
            ASSERT_EQ(m.Groups.size(), 1u);
            EXPECT_TRUE(m.Groups[0].Transposed);
            ASSERT_EQ(m.Groups[0].Channels.size(), 4u);
            EXPECT_EQ(m.Groups[0].Channels[0].Type, 2);
            EXPECT_EQ(m.Groups[0].Channels[0].RangeMin, 0.0);
            EXPECT_EQ(m.Groups[0].Channels[0].RangeMax, 0.049);
            EXPECT_EQ(m.Groups[0].Channels[2].Name, "a");
            EXPECT_EQ(m.Groups[0].Channels[2].Unit, "m");
            EXPECT_EQ(m.Groups[0].SourceName, "Kestrion");
            for (size_t i = 0; i < m.Groups[0].Records.size(); i += REC)
                got.push_back(rec(m.Groups[0].Records.data() + i));
        }
        ASSERT_EQ(got.size(), 50u);
        for (int k = 0; k < 50; k++) {
            EXPECT_EQ(got[(size_t)k].t, k * 0.001);
            EXPECT_EQ(got[(size_t)k].n, k - 10);
            EXPECT_EQ(got[(size_t)k].a, (float)(k * 0.5));
            EXPECT_EQ(got[(size_t)k].c, (uint8_t)k);
        }
    }
    EXPECT_EQ(Log_nWarn.load(), 0) << Log_MemoryText();
}

TEST_F(DStoreTest, RateAndSelectionKeys)
{
    /* DStore.Rate 250 Hz: every 4th cycle; patterns; unknown and unstorable names warn */
    InfoSetString(tr, "DStore.Rate", "250");
    const char* q[] = {"# the stored quantities", "n nothere", "hid* ?", nullptr};
    InfoSetText(tr, "DStore.Quantities", q);
    ASSERT_EQ(start("erg"), 0);
    cycles(10);
    ASSERT_EQ(DStoreStop(f, 0), 0);
    std::string d = slurp(resultFile());
    ASSERT_EQ(d.size(), 3u * REC);   /* cycles 0, 4 and 8 of Time, n, then a and c matched by "?" */
    double t;
    memcpy(&t, d.data() + REC, 8);
    EXPECT_EQ(t, 0.004);
    EXPECT_EQ(count(Log_MemoryText(), "quantities 'nothere', 'hid*' can't be stored"), 1);
    EXPECT_EQ(Log_nWarn.load(), 1);

    InfoSetString(tr, "DStore.Format", "xls");
    EXPECT_EQ(DStoreSetup_FromParams(f, tr, nullptr), -1);
    EXPECT_NE(std::string(Log_MemoryText()).find("unknown result format 'xls'"), std::string::npos);
}

/* A bad value of a storage key is named in one warning and the default is used. */
TEST_F(DStoreTest, BadRateOrCompressionWarnsAndFallsBackToTheDefault)
{
    const struct {
        const char* key;
        const char* value;
    } cases[] = {{"DStore.Rate", "abc"},     {"DStore.Rate", "0"},      {"DStore.Rate", "-5"},
                 {"DStore.Rate", "1e999"},   {"DStore.Rate", "250 Hz"}, {"DStore.Compress", "2"},
                 {"DStore.Compress", "1.5"}, {"DStore.Compress", "x"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.key) + "=" + k.value);
        Log_Reset();
        cycle = 0;
        DStore_ResetResultFiles();
        tInfo* t = InfoCreate();
        InfoSetString(t, "DStore.Quantities", "n a c");
        InfoSetString(t, k.key, k.value);
        InfoSetString(t, "DStore.Format", "mdf");
        ASSERT_EQ(DStoreSetup_FromParams(f, t, nullptr), 0);
        InfoDestroy(t);
        ASSERT_EQ(DStoreStart(f, DSM_SaveAll, 0), 0);
        cycles(10);
        ASSERT_EQ(DStoreStop(f, 0), 0);
        EXPECT_EQ(Log_nWarn.load(), 1);
        EXPECT_EQ(Log_nError.load(), 0);
        EXPECT_EQ(count(Log_MemoryText(), std::string(k.key) + ": '" + k.value + "'"), 1) << Log_MemoryText();
        mdfwalk::File m = mdfwalk::walkFile(resultFile());
        ASSERT_TRUE(m.Errors.empty()) << m.Errors[0];
        EXPECT_EQ(m.Groups[0].Cycles, 10u);   /* every cycle */
        EXPECT_FALSE(m.Groups[0].Zipped);
    }
}

/* Many names that give nothing are reported in one line, all of them, without an error. */
TEST_F(DStoreTest, UnknownNamesAreReportedTogether)
{
    const char* q[] = {"u1 n u2", "u3 u4 # u6", "x?y* u5", nullptr};
    InfoSetText(tr, "DStore.Quantities", q);
    ASSERT_EQ(start("erg"), 0);
    EXPECT_EQ(Log_nWarn.load(), 1);
    EXPECT_EQ(Log_nError.load(), 0);
    EXPECT_EQ(count(Log_MemoryText(), "quantities 'u1', 'u2', 'u3', 'u4', 'x?y*', 'u5' can't be stored"), 1)
        << Log_MemoryText();
    ASSERT_EQ(DStoreStop(f, 0), 0);

    /* a list too long for one log line says how many more */
    std::string many;
    for (int i = 0; i < 400; i++)
        many += "unknown_" + std::to_string(i) + " ";
    InfoSetString(tr, "DStore.Quantities", many.c_str());
    Log_Reset();
    ASSERT_EQ(start("erg"), 0);
    EXPECT_EQ(Log_nWarn.load(), 1);
    EXPECT_EQ(count(Log_MemoryText(), "'unknown_0', "), 1);
    EXPECT_NE(std::string(Log_MemoryText()).find(" more can't be stored"), std::string::npos) << Log_MemoryText();
    ASSERT_EQ(DStoreStop(f, 0), 0);
}

/* An MDF file read while the run goes on, as a killed process would leave it: the channels
 * from the start, then every record up to the last flush (every 0.2 s of wall time). */
TEST_F(DStoreTest, MdfFileIsReadableUpToTheLastFlushWhileOpen)
{
    for (const char* compress : {"0", "3"}) {
        SCOPED_TRACE(compress);
        cycle = 0;
        DStore_ResetResultFiles();
        InfoSetString(tr, "DStore.Compress", compress);
        ASSERT_EQ(start("mdf"), 0);
        tDStoreStatus st;
        DStoreGetStatus(f, &st);
        std::string path = st.FName;
        mdfwalk::File m = mdfwalk::walkFile(path, mdfwalk::Lenient);
        ASSERT_TRUE(m.Errors.empty()) << m.Errors[0];
        ASSERT_EQ(m.Groups.size(), 1u);
        EXPECT_EQ(m.Groups[0].Channels.size(), 4u);
        EXPECT_EQ(m.Groups[0].Cycles, 0u);

        SysSleep(0.25);
        cycles(100);   /* the first pass flushes its record */
        m = mdfwalk::walkFile(path, mdfwalk::Lenient);
        ASSERT_TRUE(m.Errors.empty()) << m.Errors[0];
        EXPECT_GE(m.Groups[0].Cycles, 1u);
        SysSleep(0.25);
        cycles(1);
        m = mdfwalk::walkFile(path, mdfwalk::Lenient);
        ASSERT_TRUE(m.Errors.empty()) << m.Errors[0];
        ASSERT_EQ(m.Groups[0].Cycles, 101u);
        EXPECT_EQ(m.Ident, "UnFinMF ");
        double last;
        memcpy(&last, m.Groups[0].Records.data() + 100 * REC, 8);
        EXPECT_EQ(last, 0.1);
        ASSERT_EQ(DStoreStop(f, 0), 0);
        EXPECT_EQ(mdfwalk::walkFile(path).Groups[0].Cycles, 101u);
    }
}

/* A file that never got its description or its header is removed and not listed. The disk is
 * full from the start: the data files are links to /dev/full; an ".info" that cannot be written
 * at all stands where a folder of its name is. */
TEST_F(DStoreTest, ResultFilesWithoutHeaderOrInfoAreRemoved)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const struct {
        const char* fmt;
        const char* ext;
        bool infoFull;   /* the ".info" cannot be written either */
        bool kept;
    } cases[] = {{"erg", ".erg", true, false},
                 {"erg", ".erg", false, true},   /* no header: a valid file of no records */
                 {"ascii", ".dat", false, false},
                 {"mdf", ".mf4", false, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.fmt) + (k.infoFull ? " info full" : ""));
        Log_Reset();
        DStore_ResetResultFiles();
        fs::path file = dir / (std::string("Full") + k.ext);
        fs::create_symlink("/dev/full", file);
        if (k.infoFull)
            fs::create_directory(file.string() + ".info");
        DStoreSetPath(f, "Full");
        start(k.fmt);
        cycles(10);
        DStoreStop(f, 0);
        EXPECT_EQ(resultFile(), k.kept ? file.string() : "");
        EXPECT_EQ(fs::is_symlink(file), k.kept);
        EXPECT_EQ(fs::is_directory(file.string() + ".info"), k.infoFull);   /* not ours: it stays */
        EXPECT_EQ(fs::is_regular_file(file.string() + ".info"), k.kept);
        EXPECT_EQ(Log_nWarn.load(), 1) << Log_MemoryText();
        EXPECT_EQ(Log_nError.load(), 0);
        fs::remove(file);
        fs::remove(file.string() + ".info");
    }
}

TEST_F(DStoreTest, StalledWriterOverflowsOnceAndTheRunGoesOn)
{
    DStore_SetBufSize(5 * REC);
    ASSERT_EQ(start("erg"), 0);
    int err0 = Log_nError;
    cycles(20, false);   /* nobody writes */
    EXPECT_EQ(Log_nError, err0);
    EXPECT_EQ(count(Log_MemoryText(), "DataStorage: SaveBuffer overflow. Storage is stopped."), 1);
    tDStoreStatus st;
    DStoreGetStatus(f, &st);
    EXPECT_EQ(st.State, DSS_Stopped);
    EXPECT_EQ(DStoreSaveBegin(f, 0, -1), -1);
    cycles(5);
    ASSERT_EQ(DStoreStop(f, 0), 0);
    expectCycles(ergRecords(resultFile()), 0, 5);   /* what fit before the overflow */
    EXPECT_EQ(count(Log_MemoryText(), "overflow"), 1);
}

TEST_F(DStoreTest, SaveBeginStoresExactlyTheHistoryAndTheFollowUp)
{
    ASSERT_EQ(start("erg", DSM_Collect, 300), 0);
    cycles(5000);
    SimCore.Time = 5.0;   /* a save command in the model cycle of 5.0 s */
    ASSERT_EQ(DStoreSaveBegin(f, 2000, 500), 0);
    cycles(1000);          /* to 5.999 s */
    SimCore.Time = 6.0;
    ASSERT_EQ(DStoreSaveBegin(f, 100, 0), 0);   /* history only */
    cycles(10);
    ASSERT_EQ(DStoreSaveBegin(f, 0, -1), 0);    /* until the end of the save */
    cycles(10);
    ASSERT_EQ(DStoreSaveEnd(f, 0), 0);
    cycles(10, false);
    ASSERT_EQ(DStoreSaveBegin(f, 0, -1), 0);
    cycles(10, false);
    ASSERT_EQ(DStoreSaveEnd(f, 1), 0);          /* aborted before the writer came */
    cycles(5);
    ASSERT_EQ(DStoreStop(f, 0), 0);
    std::vector<Rec> r = ergRecords(resultFile());
    ASSERT_EQ(r.size(), 2500u + 100 + 10);
    expectCycles(std::vector<Rec>(r.begin(), r.begin() + 2500), 3000, 2500);
    expectCycles(std::vector<Rec>(r.begin() + 2500, r.begin() + 2600), 5900, 100);
    expectCycles(std::vector<Rec>(r.begin() + 2600, r.end()), 6010, 10);
}

/* The storing call that passes only every few cycles leaves the same files, warnings and status
 * counts as a pass in every cycle: saves that begin and end (also aborted) between its passes, a
 * history that fills the Save ring, rings so small that half of one is a few records. */
TEST_F(DStoreTest, WriterCycleLeavesWhatAPassInEveryCycleLeaves)
{
    struct Outcome {
        std::string collect, saveAll, log;
        std::vector<uint64_t> counts;
    };
    auto status = [&](Outcome& o) {
        tDStoreStatus st;
        ASSERT_EQ(DStoreGetStatus(f, &st), 0);
        o.counts.push_back(st.nRecords);
        o.counts.push_back((uint64_t)st.State);
    };
    auto run = [&](bool cyc) {
        Outcome o;
        batched = cyc;
        Log_Reset();
        DStore_ResetResultFiles();
        DStore_SetBufSize(40 * REC);
        cycle = 0;
        DStoreSetPath(f, cyc ? "cyc_collect" : "pass_collect");
        EXPECT_EQ(start("erg", DSM_Collect, 300), 0);
        cycles(100);
        EXPECT_EQ(DStoreSaveBegin(f, 20, 30), 0);
        cycles(50);
        status(o);
        EXPECT_EQ(DStoreSaveBegin(f, 0, -1), 0);
        cycles(25);
        status(o);
        EXPECT_EQ(DStoreSaveEnd(f, 0), 0);
        cycles(7);
        EXPECT_EQ(DStoreSaveBegin(f, 10, -1), 0);
        cycles(9);
        EXPECT_EQ(DStoreSaveEnd(f, 1), 0);   /* aborted: what waits since the last cycle goes */
        cycles(45);
        EXPECT_EQ(DStoreSaveBegin(f, 60, -1), 0);   /* the whole history: the Save ring full */
        cycles(5);
        status(o);
        EXPECT_EQ(DStoreStop(f, 0), 0);
        o.collect = slurp(resultFile());

        DStore_ResetResultFiles();
        DStore_SetBufSize(5 * REC);   /* half of the ring: three records */
        cycle = 0;
        DStoreSetPath(f, cyc ? "cyc_all" : "pass_all");
        EXPECT_EQ(start("erg"), 0);
        cycles(23);
        status(o);
        cycles(17);
        EXPECT_EQ(DStoreStop(f, 0), 0);
        o.saveAll = slurp(resultFile());
        o.log = Log_MemoryText();
        return o;
    };
    const Outcome every = run(false);
    const Outcome cyc = run(true);
    EXPECT_EQ(count(every.log, "DataStorage: SaveBuffer overflow. Storage is stopped."), 1) << every.log;
    EXPECT_EQ(cyc.log, every.log);
    EXPECT_EQ(cyc.counts, every.counts);
    EXPECT_GT(every.collect.size(), 40u * REC);
    EXPECT_TRUE(cyc.collect == every.collect);
    EXPECT_EQ(every.saveAll.size(), 40u * REC);
    EXPECT_TRUE(cyc.saveAll == every.saveAll);
}

/* The cycle's loops stop after the highest slot in use: a file in a slot above freed ones is
 * still sampled and written, also after the slots below were freed and taken again. */
TEST_F(DStoreTest, FilesAboveFreedSlotsAreSampled)
{
    tDStoreFile* g = DStoreCreate();
    tDStoreFile* h = DStoreCreate();
    ASSERT_TRUE(g && h);
    DStoreDelete(f);
    DStoreDelete(g);
    f = h;   /* the fixture's helpers and its end take this one */
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        DStore_ResetResultFiles();
        cycle = 0;
        batched = round == 1;
        ASSERT_EQ(start("erg"), 0);
        cycles(40);
        ASSERT_EQ(DStoreStop(f, 0), 0);
        expectCycles(ergRecords(resultFile()), 0, 40);
        /* the freed slots taken again below it */
        if (round == 0) {
            ASSERT_TRUE(DStoreCreate() && DStoreCreate());
        }
    }
    DStoreDelete(h);
    f = DStoreCreate();   /* the freed top slot taken again */
    ASSERT_TRUE(f);
    DStore_ResetResultFiles();
    cycle = 0;
    ASSERT_EQ(start("erg"), 0);
    cycles(5);
    ASSERT_EQ(DStoreStop(f, 0), 0);
    expectCycles(ergRecords(resultFile()), 0, 5);
}

/* Records of 1 to 9 doubles (with the time): each value in its own place, whatever the count. */
TEST_F(DStoreTest, RecordsOfManyDoublesKeepEachInItsPlace)
{
    double d[8] = {};
    for (int j = 0; j < 8; j++)
        DDefDouble(nullptr, ("d" + std::to_string(j)).c_str(), "", &d[j], DVA_None);
    for (int k = 0; k <= 8; k++) {
        SCOPED_TRACE(k);
        std::string sel;
        for (int j = 0; j < k; j++)
            sel += " d" + std::to_string(j);
        InfoSetString(tr, "DStore.Quantities", k ? sel.c_str() : "Time");
        DStore_ResetResultFiles();
        ASSERT_EQ(start("erg"), 0);
        for (int i = 0; i < 6; i++) {
            time = SimCore.Time = i * 0.001;
            for (int j = 0; j < 8; j++)
                d[j] = 100.0 * i + j;
            DStore_Sample(time);
            DStore_WriterPass();
        }
        ASSERT_EQ(DStoreStop(f, 0), 0);
        const std::string data = slurp(resultFile());
        const size_t rec = 8 * (size_t)(1 + k);
        ASSERT_EQ(data.size(), 6 * rec);
        for (int i = 0; i < 6; i++) {
            double v[9];
            memcpy(v, data.data() + i * rec, rec);
            EXPECT_EQ(v[0], i * 0.001) << i;
            for (int j = 0; j < k; j++)
                EXPECT_EQ(v[1 + j], 100.0 * i + j) << i << " d" << j;
        }
    }
}

TEST_F(DStoreTest, EndOfRunSavesTheHistoryWhenAsked)
{
    struct Case {
        int  mode, save;
        size_t want;   /* the last records saved at the end */
    };
    const Case cases[] = {{DSM_Collect, 0, 0}, {DSM_Collect, 1, 300}, {DSM_CollectSave, 0, 300}, {DSM_SaveAll, 1, 1000}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode * 10 + k.save);
        cycle = 0;
        DStore_ResetResultFiles();
        ASSERT_EQ(start("erg", k.mode, 300), 0);
        cycles(1000);
        ASSERT_EQ(DStoreStop(f, k.save), 0);
        expectCycles(ergRecords(resultFile()), 1000 - (int64_t)k.want, k.want);
    }
}

TEST_F(DStoreTest, ThreadedWriterKeepsEveryRecordInOrder)
{
    KSTh_SetAttr(KSTh_DStore, KSTH_ATTR_THREADED, 1);
    ASSERT_EQ(start("mdf"), 0);
    for (int i = 0; i < 20; i++) {
        cycles(200);
        SysSleep(0.002);
    }
    ASSERT_EQ(DStoreStop(f, 0), 0);
    EXPECT_FALSE(KSTh_IsRunning(KSTh_DStore));
    mdfwalk::File m = mdfwalk::walkFile(resultFile());
    ASSERT_TRUE(m.Errors.empty()) << m.Errors[0];
    ASSERT_EQ(m.Groups.size(), 1u);
    ASSERT_EQ(m.Groups[0].Cycles, 4000u);
    for (size_t i = 0; i < 4000; i++) {
        double t;
        memcpy(&t, m.Groups[0].Records.data() + i * REC, 8);
        ASSERT_EQ(t, (double)i * 0.001);
    }
}

TEST_F(DStoreTest, UnwritableFolderAndFullDiskStopStoringWithAMessage)
{
    /* a folder that cannot exist: below a file */
    std::ofstream(dir / "plain") << "x";
    DStoreSetPath(f, "plain/run");
    EXPECT_STREQ(DStoreGetPath(f), "plain/run");
    int err0 = Log_nError;
    EXPECT_EQ(start("erg"), -1);
    EXPECT_NE(std::string(Log_MemoryText()).find("Can't create result file '" + (dir / "plain/run.erg").string()),
              std::string::npos)
        << Log_MemoryText();
    cycles(10);
    EXPECT_EQ(DStoreStop(f, 0), 0);
    EXPECT_EQ(resultFile(), "");
    EXPECT_EQ(DStoreGetPath(f), nullptr);   /* forgotten with the run */

    /* a disk that fills up: the file keeps the records written before, whole */
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldSig = signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = 100 * REC + 7;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    cycle = 0;
    ASSERT_EQ(start("erg"), 0);
    cycles(100);
    SysSleep(0.25);
    cycles(1);           /* this pass flushes the first 101 records: over the limit */
    cycles(50);
    EXPECT_EQ(DStoreStop(f, 0), -1);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldSig);
    EXPECT_EQ(Log_nError, err0);
    std::string log = Log_MemoryText();
    EXPECT_EQ(count(log, "DataStorage: Can't write result file '" + resultFile() + "'"), 1) << log;
    std::vector<Rec> r = ergRecords(resultFile());
    EXPECT_EQ(r.size(), 0u);   /* cut back to the last whole flush: none */
    EXPECT_TRUE(fs::exists(resultFile() + ".info"));
}

TEST_F(DStoreTest, FullDiskAfterAGoodFlushKeepsTheFlushedRecords)
{
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldSig = signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = 150 * REC;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    ASSERT_EQ(start("erg"), 0);
    cycles(99);
    SysSleep(0.25);
    cycles(1);           /* flushes 100 records */
    cycles(100);         /* the final flush fails half way */
    EXPECT_EQ(DStoreStop(f, 0), -1);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldSig);
    expectCycles(ergRecords(resultFile()), 0, 100);
}

/* A 1 MiB disk at a thousand times real time: far more than an MDF data block gathers between
 * two flushes, and the block that does not fit is not lost whole. The MDF file keeps about what
 * the erg file keeps (which hands its records over every 256 KiB), from the start, finished. */
TEST_F(DStoreTest, FullDiskFasterThanRealTimeKeepsAsMuchInMdfAsInErg)
{
    constexpr rlim_t DISK = 1 << 20;
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldSig = signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = DISK;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    size_t kept[2] = {};
    for (int mdf = 0; mdf < 2; mdf++) {
        SCOPED_TRACE(mdf ? "mdf" : "erg");
        cycle = 0;
        DStore_ResetResultFiles();
        ASSERT_EQ(start(mdf ? "mdf" : "erg"), 0);
        cycles(80000);   /* 1.36 MB of records, with no pause for the wall clock's flushes */
        EXPECT_EQ(DStoreStop(f, 0), -1);
        if (!mdf) {
            std::vector<Rec> r = ergRecords(resultFile());
            kept[0] = r.size();
            expectCycles(r, 0, r.size());
            continue;
        }
        mdfwalk::File m = mdfwalk::walkFile(resultFile());
        ASSERT_TRUE(m.Errors.empty()) << m.Errors[0];
        EXPECT_EQ(m.Ident, "MDF     ");
        ASSERT_EQ(m.Groups.size(), 1u);
        std::vector<Rec> r;
        for (size_t i = 0; i + REC <= m.Groups[0].Records.size(); i += REC)
            r.push_back(decode(m.Groups[0].Records.data() + i));
        kept[1] = r.size();
        expectCycles(r, 0, m.Groups[0].Cycles);
        /* the disk is used up to its descriptions and a few block headers */
        EXPECT_GT(kept[1] * REC, DISK - 8192);
    }
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldSig);
    EXPECT_GT(kept[0], 0u);
    EXPECT_GE(kept[1], kept[0] / 2);
}

TEST_F(DStoreTest, InfoKeysOfModulesAndTheHookReachTheInfoFile)
{
    static int hookCalls;
    hookCalls = 0;
    InfoSetString(DStoreGetInfo(f), "Anim.VehicleClass", "Car");
    tDStoreInfoHook hook = [](tDStoreFile*, tInfo* inf) {
        hookCalls++;
        InfoSetInt(inf, "Hook.Calls", hookCalls);
    };
    EXPECT_EQ(DStoreSetInfoHook(f, hook), nullptr);
    SimCore.RandomSeed = 42;
    SimCore.RandomSeedUsed = 1;
    ASSERT_EQ(start("ascii"), 0);
    cycles(3);
    ASSERT_EQ(DStoreStop(f, 0), 0);
    SimCore.RandomSeedUsed = 0;
    EXPECT_EQ(hookCalls, 2);   /* at the open and at the close */
    tInfo* info = InfoCreate();
    ASSERT_EQ(iReadFile(nullptr, info, (resultFile() + ".info").c_str(), "info"), 0);
    EXPECT_STREQ(iGetString(info, "Anim.VehicleClass"), "Car");
    EXPECT_EQ(iGetInt(info, "Hook.Calls"), 2);
    EXPECT_EQ(iGetInt(info, "RandomSeed"), 42);
    InfoDestroy(info);
    /* the next run starts with a fresh info object, the hook stays */
    EXPECT_FALSE(iKeyExists(DStoreGetInfo(f), "Anim.VehicleClass"));
    EXPECT_EQ(DStoreSetInfoHook(f, nullptr), hook);
}

TEST_F(DStoreTest, PathSpecifiersAndResultName)
{
    DStoreSetup_SetResultName("sub/run\\x:y");
    EXPECT_STREQ(SimCore.TestRun.ResultName, "sub_run_xy");
    snprintf(SimCore.HostName, sizeof SimCore.HostName, "host");
    snprintf(SimCore.TestRun.FName, sizeof SimCore.TestRun.FName, "Folder/TrFile");
    SimCore.TestRun.WCStart = 0;
    char buf[ENVUTILS_PATH_SIZE];
    ASSERT_NE(DStoreSetup_ExpandPath("%r-%t-%f-%%-%q-%D_%T", ".erg", buf, sizeof buf), nullptr);
    std::string s = buf, rel = DStoreSetup_GetCurrentPath();
    EXPECT_EQ(s, (dir / rel).string());
    const std::string lead = "host-sub_run_xy-TrFile-%-%q-";
    ASSERT_EQ(rel.size(), lead.size() + 15);
    EXPECT_EQ(rel.substr(0, lead.size()), lead);
    EXPECT_EQ(rel[lead.size() + 8], '_');

    /* "%?" makes the name new: the file or its info may exist */
    std::ofstream(dir / "u.erg") << "";
    std::ofstream(dir / "u_1.erg.info") << "";
    ASSERT_NE(DStoreSetup_ExpandPath("%o/u%?", ".erg", buf, sizeof buf), nullptr);
    EXPECT_EQ(std::string(buf), (dir / "u_2").string());
    ASSERT_NE(DStoreSetup_ExpandPath("/abs/u%?", ".erg", buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "/abs/u");
    EXPECT_EQ(DStoreSetup_ExpandPath("x", ".erg", buf, 4), nullptr);
}

/* Measurement records of the calibration subsystem: opaque here, described by an adapter. */
struct FakeMeas {
    const char* Name;
    uint32_t    Addr;
};

int describe(const tA2LMeasurement* m, const tA2LCompuMethod*, int64_t base, tMdfChannel* out)
{
    auto* fm = reinterpret_cast<const FakeMeas*>(m);
    return mdf_ChannelForType(out, fm->Name, "", fm->Addr == 0 ? DDT_UInt : DDT_Short, (uint32_t)(fm->Addr - base));
}

TEST_F(DStoreTest, MeasurementChannelsGoIntoMdfFilesOnly)
{
    tMdfA2LAdapter ad{describe, nullptr};
    mdf_SetA2LAdapter(&ad);
    FakeMeas ts{"ts", 0}, v{"v", 4};
    tDStoreMeasItem items[2] = {{2, 4, nullptr, reinterpret_cast<tA2LMeasurement*>(&ts)},
                                {2, 2, nullptr, reinterpret_cast<tA2LMeasurement*>(&v)}};
    for (const char* fmt : {"erg", "mdf"}) {
        SCOPED_TRACE(fmt);
        DStore_ResetResultFiles();
        int ch = DStoreAddChannel(f, 0, 0);
        ASSERT_EQ(ch, 0);
        ASSERT_EQ(DStoreChannelSetSourceInfo(f, ch, 1, "ECU", "ecu.a2l", "comment"), 0);
        ASSERT_EQ(DStoreChannelSetVecSize(f, ch, 6), 0);
        tDStoreMeasItem other{1, 4, nullptr, reinterpret_cast<tA2LMeasurement*>(&ts)};
        EXPECT_EQ(DStoreChannelAddMeasurements(f, ch, &other, 1), -1);
        ASSERT_EQ(DStoreChannelAddMeasurements(f, ch, items, 2), 0);
        EXPECT_EQ(DStoreChannelAddQuant(f, ch, "n"), -1);   /* not a sampled channel */
        uint8_t rec[12] = {1, 0, 0, 0, 5, 0, 2, 0, 0, 0, 6, 0};
        EXPECT_EQ(DStoreWrite(f, ch, rec, 6, 2), 12);       /* nothing stored yet: all taken */
        ASSERT_EQ(start(fmt), 0);
        EXPECT_EQ(DStoreWrite(f, ch, rec, 6, 2), 12);
        EXPECT_EQ(DStoreWrite(f, ch, rec, 4, 1), strcmp(fmt, "erg") == 0 ? 4 : 0);   /* wrong size */
        cycles(3);
        ASSERT_EQ(DStoreStop(f, 0), 0);
        if (!strcmp(fmt, "erg")) {
            EXPECT_EQ(ergRecords(resultFile()).size(), 3u);
            EXPECT_NE(std::string(Log_MemoryText()).find("format 'erg' holds no measurement channels"),
                      std::string::npos);
            continue;
        }
        mdfwalk::File m = mdfwalk::walkFile(resultFile());
        ASSERT_TRUE(m.Errors.empty()) << m.Errors[0];
        ASSERT_EQ(m.Groups.size(), 2u);
        const mdfwalk::Group& g = m.Groups[0];
        EXPECT_EQ(g.SourceName, "ECU");
        EXPECT_EQ(g.SourcePath, "ecu.a2l");
        EXPECT_EQ(g.SourceType, 1);
        ASSERT_EQ(g.Channels.size(), 2u);
        EXPECT_EQ(g.Channels[0].Type, 2);
        EXPECT_EQ(g.Channels[1].Name, "v");
        EXPECT_EQ(g.Records, std::vector<uint8_t>(rec, rec + 12));
        EXPECT_EQ(m.Groups[1].Cycles, 3u);
    }
    mdf_SetA2LAdapter(nullptr);
}

} // namespace

#include "quantities/DStoreInt.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace dstore_ascii_text {

/* The ASCII writer keeps the last text of each floating-point column: a value written again
 * must give the text of its own bits (a sign of zero, a NaN, one ulp), on each column alone; in
 * records of doubles only (their own loop) and with a float among them. */
TEST(DStoreAscii, RepeatedValuesKeepTheirOwnText)
{
    for (const bool withFloat : {true, false}) {
        const fs::path path = fs::temp_directory_path() / ("ks_ascii_text_" + std::to_string(getpid()) + ".dat");
        std::vector<tDSColumn> cols = {{"Time", "s", DDT_Double}, {"x", "m", DDT_Double}};
        if (withFloat)
            cols.push_back({"f", "-", DDT_Float});
        tDSChanLayout lay;
        lay.RecSize = withFloat ? 8 + 8 + 4 : 8 + 8;
        lay.Cols = &cols;
        tDSOut o;
        ASSERT_EQ(DStoreFmt_Ascii.Open(&o, path.c_str(), 0), 0);
        ASSERT_EQ(DStoreFmt_Ascii.AddChannel(&o, 0, &lay), 0);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double xs[] = {1.5, 1.5, -0.0, 0.0, 0.0, -0.0, nan, -nan, -nan, 0.1, std::nextafter(0.1, 1.0), 1e300, 1e300};
        const float fs_[] = {0.0f, -0.0f, -0.0f, 2.5f, 2.5f, 2.5f, 1e-40f, 1e-40f, 3.0f, 3.0f, 3.0f, -0.0f, 0.0f};
        std::string want = withFloat ? "Time\tx\tf\ns\tm\t-\n" : "Time\tx\ns\tm\n";
        auto text = [](auto v) {
            char b[64];
            return std::string(b, std::to_chars(b, b + sizeof b, v).ptr);
        };
        for (size_t r = 0; r < std::size(xs); r++) {
            uint8_t rec[20];
            const double t = 0.001 * (double)(r / 2), x = xs[r];   /* the time repeats too */
            const float f = fs_[r];
            memcpy(rec, &t, 8);
            memcpy(rec + 8, &x, 8);
            memcpy(rec + 16, &f, 4);
            ASSERT_EQ(DStoreFmt_Ascii.Write(&o, 0, rec, 1), 0);
            want += text(t) + "\t" + text(x) + (withFloat ? "\t" + text(f) : "") + "\n";
        }
        ASSERT_EQ(DStoreFmt_Ascii.Close(&o), 0);
        EXPECT_EQ(slurp(path), want) << withFloat;
        fs::remove(path);
    }
}

/* The integer columns: each type's own text of its ends, -1 and zero, values written again and
 * changed, in runs of one type broken by a double (the columns are read a run at a time). */
TEST(DStoreAscii, IntegersInRunsAsTheLibrary)
{
    const fs::path path = fs::temp_directory_path() / ("ks_ascii_ints_" + std::to_string(getpid()) + ".dat");
    const std::vector<tDSColumn> cols = {{"Time", "s", DDT_Double}, {"c", "-", DDT_Char},  {"u", "-", DDT_UShort},
                                         {"i", "-", DDT_Int},       {"j", "-", DDT_Int},   {"x", "m", DDT_Double},
                                         {"k", "-", DDT_Int},       {"l", "-", DDT_LLong}, {"g", "-", DDT_ULLong}};
    tDSChanLayout lay;
    lay.RecSize = 8 + 1 + 2 + 4 + 4 + 8 + 4 + 8 + 8;
    lay.Cols = &cols;
    tDSOut o;
    ASSERT_EQ(DStoreFmt_Ascii.Open(&o, path.c_str(), 0), 0);
    ASSERT_EQ(DStoreFmt_Ascii.AddChannel(&o, 0, &lay), 0);
    const int8_t cs[] = {0, -128, -128, 127, -1, -1, 0};
    const uint16_t us[] = {65535, 65535, 0, 0, 1, 1, 65535};
    const int32_t is[] = {-1, -1, INT32_MIN, INT32_MIN, 0, 2, 2};
    const int64_t ls[] = {INT64_MIN, INT64_MIN, -1, 0, 0, INT64_MAX, -1};
    const uint64_t gs[] = {UINT64_MAX, UINT64_MAX, 0, 10, 10, 0, UINT64_MAX};
    std::string want = "Time\tc\tu\ti\tj\tx\tk\tl\tg\ns\t-\t-\t-\t-\tm\t-\t-\t-\n";
    auto text = [](auto v) {
        char b[64];
        return std::string(b, std::to_chars(b, b + sizeof b, v).ptr);
    };
    for (size_t r = 0; r < std::size(cs); r++) {
        uint8_t rec[47];
        uint8_t* q = rec;
        auto put = [&q](auto v) {
            memcpy(q, &v, sizeof v);
            q += sizeof v;
        };
        const double t = 0.001 * (double)r, x = 0.25;
        const int32_t j = is[std::size(is) - 1 - r], k = -(is[r] / 2);   /* INT32_MIN halved before the sign, which it could not take */
        put(t), put(cs[r]), put(us[r]), put(is[r]), put(j), put(x), put(k), put(ls[r]), put(gs[r]);
        ASSERT_EQ(q - rec, lay.RecSize);
        ASSERT_EQ(DStoreFmt_Ascii.Write(&o, 0, rec, 1), 0);
        want += text(t) + "\t" + text((int)cs[r]) + "\t" + text(us[r]) + "\t" + text(is[r]) + "\t" + text(j) + "\t" +
                text(x) + "\t" + text(k) + "\t" + text(ls[r]) + "\t" + text(gs[r]) + "\n";
    }
    ASSERT_EQ(DStoreFmt_Ascii.Close(&o), 0);
    EXPECT_EQ(slurp(path), want);
    fs::remove(path);
}

/* The first column of records of doubles, the time, has its own text for whole milliseconds:
 * each line's first field is the library's text for time axes as sums, products and quotients,
 * their neighbours, the ends of that form (0, 1e-3, 1e5) and values it does not take (negative,
 * finer, NaN, infinite). */
TEST(DStoreAscii, TimeColumnIsTheLibrarysText)
{
    const fs::path path = fs::temp_directory_path() / ("ks_ascii_time_" + std::to_string(getpid()) + ".dat");
    const std::vector<tDSColumn> cols = {{"Time", "s", DDT_Double}, {"x", "m", DDT_Double}};
    tDSChanLayout lay;
    lay.RecSize = 16;
    lay.Cols = &cols;
    tDSOut o;
    ASSERT_EQ(DStoreFmt_Ascii.Open(&o, path.c_str(), 0), 0);
    ASSERT_EQ(DStoreFmt_Ascii.AddChannel(&o, 0, &lay), 0);
    std::vector<double> recs;
    auto add = [&recs](double t) {
        recs.push_back(t);
        recs.push_back(0.5);
    };
    double sum = 0;
    for (int k = 0; k < 120000; k++, sum += 0.001) {
        const double v = k / 1000.0;
        for (double t : {v, k * 0.001, sum, std::nextafter(v, 0.0), std::nextafter(v, 1e9)})
            add(t);
    }
    for (int k = 99999000; k <= 100001000; k += 7)
        add(k / 1000.0);
    for (double t : {0.0, -0.0, -0.001, 0.0005, 1e5, std::nextafter(1e5, 0.0), 12345.6789, 1e-320, 1e300,
                     std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        add(t);
    const int n = (int)(recs.size() / 2);
    ASSERT_EQ(DStoreFmt_Ascii.Write(&o, 0, reinterpret_cast<const uint8_t*>(recs.data()), n), 0);
    ASSERT_EQ(DStoreFmt_Ascii.Close(&o), 0);
    std::string want = "Time\tx\ns\tm\n";
    for (int r = 0; r < n; r++) {
        char b[64];
        want.append(b, std::to_chars(b, b + sizeof b, recs[2 * (size_t)r]).ptr).append("\t0.5\n");
    }
    const std::string got = slurp(path);
    const size_t at = (size_t)(std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(at, want.size()) << "got ..." << got.substr(at - std::min<size_t>(at, 30), 60) << "...";
    fs::remove(path);
}

/* Every stored type at its extremes, several records in one write: each line is the library's
 * text of each value, tab-separated, and nothing of a longer earlier line is left behind. */
TEST(DStoreAscii, EveryTypeAtItsExtremesInOneWrite)
{
    const fs::path path = fs::temp_directory_path() / ("ks_ascii_types_" + std::to_string(getpid()) + ".dat");
    const std::vector<tDSColumn> cols = {{"d", "", DDT_Double}, {"f", "", DDT_Float}, {"ll", "", DDT_LLong},
                                         {"ull", "", DDT_ULLong}, {"i", "", DDT_Int}, {"ui", "", DDT_UInt},
                                         {"s", "", DDT_Short}, {"us", "", DDT_UShort}, {"c", "", DDT_Char},
                                         {"uc", "", DDT_UChar}};
    constexpr int recSize = 8 + 4 + 8 + 8 + 4 + 4 + 2 + 2 + 1 + 1;
    tDSChanLayout lay;
    lay.RecSize = recSize;
    lay.Cols = &cols;
    tDSOut o;
    ASSERT_EQ(DStoreFmt_Ascii.Open(&o, path.c_str(), 0), 0);
    ASSERT_EQ(DStoreFmt_Ascii.AddChannel(&o, 0, &lay), 0);
    std::string want = "d\tf\tll\tull\ti\tui\ts\tus\tc\tuc\n-\t-\t-\t-\t-\t-\t-\t-\t-\t-\n";
    std::vector<uint8_t> recs;
    auto text = [](auto v) {
        char b[64];
        return std::string(b, std::to_chars(b, b + sizeof b, v).ptr);
    };
    auto add = [&](double d, float f, int64_t ll, uint64_t ull, int32_t i, uint32_t ui, int16_t sh, uint16_t us,
                   int8_t c, uint8_t uc) {
        const size_t at = recs.size();
        recs.resize(at + recSize);
        uint8_t* p = recs.data() + at;
        auto put = [&p](auto v) {
            memcpy(p, &v, sizeof v);
            p += sizeof v;
        };
        put(d), put(f), put(ll), put(ull), put(i), put(ui), put(sh), put(us), put(c), put(uc);
        want += text(d) + "\t" + text(f) + "\t" + text(ll) + "\t" + text(ull) + "\t" + text(i) + "\t" +
                text(ui) + "\t" + text(sh) + "\t" + text(us) + "\t" + text((int)c) + "\t" + text((unsigned)uc) + "\n";
    };
    using L = std::numeric_limits<int64_t>;
    add(-1.2345678901234567e-300, -1.17549435e-38f, L::min(), std::numeric_limits<uint64_t>::max(), INT32_MIN,
        UINT32_MAX, INT16_MIN, UINT16_MAX, INT8_MIN, UINT8_MAX);
    add(0.0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0);
    add(-9.876543210987654e15, 3.4028235e38f, L::max(), 1, INT32_MAX, 1, INT16_MAX, 1, INT8_MAX, 1);
    add(1.0 / 3.0, -0.0f, -1, 10, -1, 10, -1, 10, -1, 10);
    ASSERT_EQ(DStoreFmt_Ascii.Write(&o, 0, recs.data(), 4), 0);
    ASSERT_EQ(DStoreFmt_Ascii.Close(&o), 0);
    EXPECT_EQ(slurp(path), want);
    fs::remove(path);
}

/* Many wide records in one write: the lines are made a flush's worth at a time, and the file is
 * the same as from one write per record, repeated values and their kept texts included. */
TEST(DStoreAscii, ManyWideRecordsInOneWriteAsOneAtATime)
{
    constexpr int nCols = 300, nRec = 100;   /* lines of up to 9901 bytes: 26 to a flush */
    std::vector<tDSColumn> cols;
    for (int i = 0; i < nCols; i++)
        cols.push_back({"q" + std::to_string(i), "", DDT_Double});
    tDSChanLayout lay;
    lay.RecSize = 8 * nCols;
    lay.Cols = &cols;
    std::vector<double> recs((size_t)nCols * nRec);
    for (int r = 0; r < nRec; r++)
        for (int i = 0; i < nCols; i++)
            recs[(size_t)r * nCols + (size_t)i] = i % 3 == 0 ? (double)(i / 3) : -1.0 / (1.0 + r * nCols + i);
    auto write = [&](const char* tag, bool whole) {
        const fs::path path = fs::temp_directory_path() / ("ks_ascii_wide_" + std::to_string(getpid()) + tag);
        tDSOut o;
        EXPECT_EQ(DStoreFmt_Ascii.Open(&o, path.c_str(), 0), 0);
        EXPECT_EQ(DStoreFmt_Ascii.AddChannel(&o, 0, &lay), 0);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(recs.data());
        if (whole)
            EXPECT_EQ(DStoreFmt_Ascii.Write(&o, 0, p, nRec), 0);
        else
            for (int r = 0; r < nRec; r++)
                EXPECT_EQ(DStoreFmt_Ascii.Write(&o, 0, p + (size_t)r * lay.RecSize, 1), 0);
        EXPECT_EQ(DStoreFmt_Ascii.Close(&o), 0);
        std::string text = slurp(path);
        fs::remove(path);
        return text;
    };
    const std::string one = write("_one.dat", false), whole = write("_whole.dat", true);
    EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), nRec + 2);
    EXPECT_NE(one.find("\n0\t-0.5\t-0.3333333333333333\t1\t-0.2\t"), std::string::npos);
    EXPECT_TRUE(whole == one);
}

/* A writer killed at random moments leaves a table of whole lines: the header, then lines of
 * every column each, the last one ended. The lines are as long as those of a whole car's
 * quantities (1600 columns, some 30 kB: several pages each, which a kill cuts when nothing mends
 * it); the child writes as fast as it can, flushing often. This process takes in the orphaned
 * keeper, so that it can wait for the keeper's end before it reads the file. */
TEST(DStoreAscii, KilledWriterLeavesWholeLines)
{
    constexpr int nCols = 1600, nRec = 4;
    std::vector<tDSColumn> cols;
    for (int i = 0; i < nCols; i++)
        cols.push_back({"q" + std::to_string(i), "", DDT_Double});
    tDSChanLayout lay;
    lay.RecSize = 8 * nCols;
    lay.Cols = &cols;
    const fs::path path = fs::temp_directory_path() / ("ks_ascii_kill_" + std::to_string(getpid()) + ".dat");
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    unsigned seed = 12345;
    int cut = 0, killed = 0, longest = 0;
    constexpr int kills = 300;
    for (int k = 0; k < kills; k++) {
        fs::remove(path);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            tDSOut o;
            if (DStoreFmt_Ascii.Open(&o, path.c_str(), 0) != 0 || DStoreFmt_Ascii.AddChannel(&o, 0, &lay) != 0)
                _exit(2);
            std::vector<double> recs((size_t)nCols * nRec);
            for (long r = 0;; r++) {
                for (size_t i = 0; i < recs.size(); i++)
                    recs[i] = 1.0 / (1.0 + (double)r * 977 + (double)i);   /* long texts */
                DStoreFmt_Ascii.Write(&o, 0, reinterpret_cast<const uint8_t*>(recs.data()), nRec);
                if (r % 3 == 0)
                    DStoreFmt_Ascii.Flush(&o);
            }
        }
        /* from its first flush on, whatever the build's speed */
        std::error_code ec;
        for (int w = 0; w < 20000 && !(fs::file_size(path, ec) > 0 && !ec); w++)
            usleep(250);
        seed = seed * 1103515245 + 12345;
        usleep(200 + (seed >> 8) % 5000);
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        killed += WIFSIGNALED(st) ? 1 : 0;
        while (waitpid(-1, &st, 0) > 0) {   /* the keeper, when it was started */
        }
        const std::string text = slurp(path);
        bool whole = text.empty() || text.back() == '\n';
        size_t lines = 0;
        for (size_t b = 0, e; whole && b < text.size(); b = e + 1, lines++) {
            e = text.find('\n', b);
            if (e == std::string::npos)
                break;
            whole = std::count(text.begin() + (long)b, text.begin() + (long)e, '\t') == nCols - 1;
            longest = std::max(longest, (int)(e - b));
        }
        cut += whole ? 0 : 1;
        EXPECT_TRUE(whole) << "kill " << k << ": " << text.size() << " bytes, " << lines << " lines";
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_EQ(killed, kills);
    EXPECT_EQ(cut, 0);
    EXPECT_GT(longest, 8 * 4096);
    fs::remove(path);
}

/* Two tables open at once and closed in either order: each close ends its own keeper (a keeper
 * that held the other's pipe would never see it close), and none is left behind. */
TEST(DStoreAscii, KeepersOfTwoTablesEndWithTheirCloses)
{
    std::vector<tDSColumn> cols = {{"Time", "s", DDT_Double}};
    tDSChanLayout lay;
    lay.RecSize = 8;
    lay.Cols = &cols;
    const fs::path dir = fs::temp_directory_path() / ("ks_ascii_keepers_" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (bool firstFirst : {true, false}) {
        tDSOut a, b;
        ASSERT_EQ(DStoreFmt_Ascii.Open(&a, (dir / "a.dat").c_str(), 0), 0);
        ASSERT_EQ(DStoreFmt_Ascii.Open(&b, (dir / "b.dat").c_str(), 0), 0);
        for (tDSOut* o : {&a, &b}) {
            ASSERT_EQ(DStoreFmt_Ascii.AddChannel(o, 0, &lay), 0);
            const double t = 0.5;
            ASSERT_EQ(DStoreFmt_Ascii.Write(o, 0, reinterpret_cast<const uint8_t*>(&t), 1), 0);
        }
        EXPECT_EQ(DStoreFmt_Ascii.Close(firstFirst ? &a : &b), 0);
        EXPECT_EQ(DStoreFmt_Ascii.Close(firstFirst ? &b : &a), 0);
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        EXPECT_EQ(slurp(dir / "a.dat"), "Time\ns\n0.5\n");
        EXPECT_EQ(slurp(dir / "b.dat"), "Time\ns\n0.5\n");
    }
    fs::remove_all(dir);
}

} // namespace dstore_ascii_text

namespace dstore_channel_lock {

/* The channel lock under contention: four threads that take it in turns lose no increment, and
 * a taker that slept on it is woken by every unlock that hands it over. */
TEST(DStoreChannelLock, ExcludesAndWakesUnderContention)
{
    tDSLock lock;
    long counter = 0;   /* guarded by lock only */
    constexpr int nThreads = 4, nRounds = 50000;
    std::vector<std::thread> threads;
    for (int t = 0; t < nThreads; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < nRounds; i++) {
                std::lock_guard<tDSLock> g(lock);
                counter++;
                if (i % 1000 == 0)
                    std::this_thread::yield();   /* held while others queue up and sleep */
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::lock_guard<tDSLock> g(lock);   /* free again after the last unlock */
    EXPECT_EQ(counter, (long)nThreads * nRounds);
}

} // namespace dstore_channel_lock
