/* The CAN interface table: its parameter file, module selection, callbacks, polling, and the
 * virtual test bus. */
#include "bus/can/CANIf.h"
#include "bus/testing/CANLoopback.h"
#include "bus/tests/rbsTestUtil.h"

#include <gtest/gtest.h>

#include <utime.h>

using namespace rbstest;

namespace {

// The identity line a readable parameter file must carry; the same line ending in 2 is refused, as
// WrongIdentityOrNoInterfacesFail checks.
const char* kCanIfIdent = "FileIdent = Kestrion-CANIfParameters 1\n";



} // namespace

// Collects what the interface table delivers. The callbacks are static because the table takes
// plain function pointers, and the recorder itself arrives as the user pointer. Both callbacks
// append to the same index list, so it follows the order of arrival across the two kinds of frame.
struct CANIfRecorder {
    std::vector<tCANMsg>   classic;
    std::vector<tCANFDMsg> fd;
    std::vector<int>       index;
    static int onClassic(int idx, int, tCANMsg* m, void* d)
    {
        static_cast<CANIfRecorder*>(d)->classic.push_back(*m);
        static_cast<CANIfRecorder*>(d)->index.push_back(idx);
        return 0;
    }
    static int onFD(int idx, int, tCANFDMsg* m, void* d)
    {
        static_cast<CANIfRecorder*>(d)->fd.push_back(*m);
        static_cast<CANIfRecorder*>(d)->index.push_back(idx);
        return 0;
    }
};

// The interface table and the loopback bus are global to the process, so the fixture undoes them
// after each test; otherwise interfaces, module 9 or a hook would carry over into the next one.
struct CANIfFile : ::testing::Test {
    TempProject proj;
    LogCapture  log;
    void TearDown() override
    {
        CANIf_Cleanup();
        CANIf_RegisterModule(9, nullptr);
        CANLoopback_Reset();
    }
    int read(const std::string& body)
    {
        // Writes the marker line and the identity in front of body, so tests give only the keys
        // they are about, then returns the result of reading the file.
        proj.write("CANIfParameters", std::string("#QUORVANT1 - Do not remove this line!\n") + kCanIfIdent + body);
        return CANIf_Param_Get(nullptr, nullptr);
    }
    void setTime(long t)
    {
        const std::string p = proj.dir + "/CANIfParameters";
        // Sets the modification time explicitly, so that a changed or unchanged file does not
        // depend on how fast the test runs.
        utimbuf tb{t, t};
        utime(p.c_str(), &tb);
    }
};


TEST(CANIfTable, NoFileReadNothingOpens)
{
    LogCapture log;
    TempProject proj;
    // Starts from an empty table whichever test ran before.
    CANIf_Cleanup();
    EXPECT_EQ(CANIf_Open("PT_CAN"), -1);
    EXPECT_EQ(log.count(1, "CANIf: cannot open interface 'PT_CAN', CAN Interface does not exists"), 1);
    tCANMsg m{};
    tCANFDMsg fm{};
    // An index without an interface gives -2; an existing interface without a known module gives
    // -1, as the end of the next test shows.
    EXPECT_EQ(CANIf_Send(0, 0, &m), -2);
    EXPECT_EQ(CANIf_SendFD(0, 0, &fm), -2);
    EXPECT_EQ(CANIf_AddCallback(0, CANIfRecorder::onClassic, nullptr), -1);
    EXPECT_EQ(log.count(1, "CANIf_AddCallback: cannot add callback function, CAN Interface 0 does not exist"), 1);
    EXPECT_EQ(CANIf_GetSlot("x"), -1);
    EXPECT_EQ(CANIf_GetChannel("x"), -1);
    EXPECT_EQ(CANIf_Param_Get(nullptr, nullptr), -1);
    EXPECT_EQ(log.count(2, "CAN Interface Parameters file 'CANIfParameters' not found"), 1);
}

TEST_F(CANIfFile, ModulesChannelsAndAliases)
{
    ASSERT_EQ(read("CAN.PT = 1 M3\n"
                   "CAN.PT.Channel.0 = PT_A extra\n"
                   "CAN.PT.Channel.01 = PT_B\n"
                   "CAN.PT.Channel.1 = PT_B1\n"
                   "CAN.PT.Channel.x1 = bad\n"
                   "CAN.PT.Channel.-1 = bad\n"
                   "CAN.Bad = nonsense\n"
                   "CAN.Bad.Channel.0 = B0\n"
                   "CAN.Body = -1 M2\n"
                   "CAN.Body.Channel.2.Config = x\n"),
              0);
    /* 0, 01 (channel 1, named by key 1), 1 again, and Body's channel 2 without an alias. */
    ASSERT_EQ(CANIf_Count, 4);
    // The table ends with a null pointer, which CANLoopback's delivery loop also uses as its stop.
    EXPECT_EQ(CANIf_Table[4], nullptr);
    // Keys 01 and 1 both mean channel 1 and yield two entries, each with the alias of key 1. The
    // last alias comes from the table index 3, not from channel 2.
    struct { const char* alias; int module, slot, channel; } want[] = {
        {"PT_A", 3, 1, 0}, {"PT_B1", 3, 1, 1}, {"PT_B1", 3, 1, 1}, {"can_3", 2, -1, 2}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(CANIf_Table[i]->alias, want[i].alias);
        EXPECT_EQ(CANIf_Table[i]->index, i);
        EXPECT_EQ(CANIf_Table[i]->module, want[i].module);
        EXPECT_EQ(CANIf_Table[i]->slot, want[i].slot);
        EXPECT_EQ(CANIf_Table[i]->channel, want[i].channel);
        // The file sets no bus parameters, so these are the defaults.
        EXPECT_EQ(CANIf_Table[i]->settings[0], 500000);
        EXPECT_EQ(CANIf_Table[i]->expert[3], 16);
    }
    EXPECT_EQ(log.count(1, "CANIf_Param_Get: Cannot add CAN interface. Quorvant key 'CAN.Bad = nonsense'"), 1);
    EXPECT_EQ(log.count(1, "CANIf: No alias defined for interface 3(module M2, slot -1, channel 2). Setting alias to "
                           "can_3"),
              1);
    // Two entries share this alias, and the lookup returns the first one.
    EXPECT_EQ(CANIf_Open("PT_B1"), 1);
    EXPECT_EQ(CANIf_GetSlot("PT_A"), 1);
    EXPECT_EQ(CANIf_GetChannel("PT_B1"), 1);

    /* No module is known: the slotted ones warn, the absent one is skipped; sends refuse. */
    EXPECT_EQ(CANIf_Init(), 0);
    EXPECT_EQ(log.count(1, "CANIf: Unknown can module on interface 'PT_A'"), 1);
    EXPECT_EQ(log.count(1, "Unknown can module on interface 'can_3'"), 0);
    tCANMsg m{};
    EXPECT_EQ(CANIf_Send(0, 0, &m), -1);
}

TEST_F(CANIfFile, AliasCan4AndGrowthPastTen)
{
    std::string body = "CAN.M = 0 M9\n";
    // Eleven channels take the table past ten entries. Channel 4 has only a ConfigFD key, which is
    // enough to create the interface but gives it no name.
    for (int c = 0; c < 11; c++)
        body += c == 4 ? "CAN.M.Channel.4.ConfigFD = 1\n" : "CAN.M.Channel." + std::to_string(c) + " = a" + std::to_string(c) + "\n";
    body += "CAN.M.Channel.3.Config.Expert = 1 2 3 4\n";
    ASSERT_EQ(read(body), 0);
    ASSERT_EQ(CANIf_Count, 11);
    EXPECT_EQ(CANIf_Table[11], nullptr);
    EXPECT_STREQ(CANIf_Table[4]->alias, "can_4");
    EXPECT_EQ(CANIf_Table[4]->isFD, 1);
    EXPECT_EQ(CANIf_Table[3]->isFD, 0);
    EXPECT_EQ(log.count(1, "Setting alias to can_4"), 1);
    EXPECT_EQ(CANIf_Table[3]->expert[0], 1);
    EXPECT_EQ(CANIf_Table[3]->expert[3], 4);
    EXPECT_STREQ(CANIf_Table[10]->alias, "a10");
}

TEST_F(CANIfFile, IdentifierFilters)
{
    // Of the four lines, the one with a single number is dropped. Without kinds a filter covers
    // standard, extended and classic CAN. Kind names ignore case, and the unknown word foo is
    // skipped.
    ASSERT_EQ(read("CAN.M = 0 M9\nCAN.M.Channel.0 = A\nCAN.M.Channel.0.IdFilter:\n"
                   "\t256 2047\n\t256 2047 CANFD\n\t256\n\t1 2 Ext,std foo\n"),
              0);
    std::vector<tCANIfIdFilter> got;
    for (tCANIfIdFilter* f = CANIf_Table[0]->filters; f; f = f->next)
        got.push_back(*f);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, 256);
    EXPECT_EQ(got[0].second, 2047);
    EXPECT_EQ(got[0].kinds, CANIF_FK_Std | CANIF_FK_Ext | CANIF_FK_Can);
    EXPECT_EQ(got[1].kinds, CANIF_FK_CanFD);
    EXPECT_EQ(got[2].kinds, CANIF_FK_Std | CANIF_FK_Ext);
}

/* A misspelt key is named at each read of the file: not again for the unchanged file. */
TEST_F(CANIfFile, UnchangedFileKeepsCallbacksTouchedFileRebuilds)
{
    const std::string body = "CAN.M = 0 M9\nCAN.M.Channel.0 = A\nCAN.M.Channel.0.IdFiltr:\n\t1 2\n";
    const char* misspelt = "Key 'CAN.M.Channel.0.IdFiltr' in 'CANIfParameters' is not used; did you mean "
                           "'CAN.M.Channel.0.IdFilter'?";
    ASSERT_EQ(read(body), 0);
    EXPECT_EQ(log.count(1, misspelt), 1);
    setTime(1000000);
    // The clean-up forces a fresh read, so the table remembers the time just set and the next call
    // can find the file unchanged.
    CANIf_Cleanup();
    ASSERT_EQ(CANIf_Param_Get(nullptr, nullptr), 0);
    CANIfRecorder r;
    ASSERT_EQ(CANIf_AddCallback(0, CANIfRecorder::onClassic, &r), 0);
    // Adding the same function and pointer again is not merged: the call returns the next
    // position, 1, and the count becomes 2.
    ASSERT_EQ(CANIf_AddCallback(0, CANIfRecorder::onClassic, &r), 1);
    tCANIf* before = CANIf_Table[0];
    EXPECT_EQ(CANIf_Param_Get(nullptr, nullptr), 0);
    // The same pointer shows that the entry was kept, not rebuilt with equal contents.
    EXPECT_EQ(CANIf_Table[0], before);
    EXPECT_EQ(CANIf_Table[0]->callbacks.count, 2);
    EXPECT_EQ(log.count(1, misspelt), 2);   /* the read after the clean-up, not the one after it */
    setTime(2000000);
    EXPECT_EQ(CANIf_Param_Get(nullptr, nullptr), 0);
    ASSERT_EQ(CANIf_Count, 1);
    // A rebuild drops the callbacks, so users have to add theirs again after a changed file has
    // been read.
    EXPECT_EQ(CANIf_Table[0]->callbacks.count, 0);
    EXPECT_EQ(log.count(1, misspelt), 3);
}

TEST_F(CANIfFile, WrongIdentityOrNoInterfacesFail)
{
    proj.write("CANIfParameters", "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-CANIfParameters 2\n");
    EXPECT_EQ(CANIf_Param_Get(nullptr, nullptr), -1);
    // Here the identity is right but no interface is defined, which fails as well.
    EXPECT_EQ(read("Other = 1\n"), -1);
    /* The file name comes from the given object's key. */
    proj.write("Data/Config/MyIf", std::string("#QUORVANT1 - Do not remove this line!\n") + kCanIfIdent +
                                       "CAN.M = 0 M9\nCAN.M.Channel.0 = A\n");
    tInfo* inf = infoFromText("Sim.CANIfParameters = MyIf\n");
    EXPECT_EQ(CANIf_Param_Get(inf, "Sim"), 0);
    EXPECT_EQ(CANIf_Count, 1);
    InfoDestroy(inf);
}

/* Two CAN FD interfaces A and B and a classic C on the loopback bus (module 9, slot 0). */
struct Loopback : CANIfFile {
    CANIfRecorder a, b, c, bClassic;
    void SetUp() override
    {
        // The bus is registered before CANIf_Init, which looks up the modules of the interfaces. A
        // and B listen on both the FD and the classic list, C only on the classic one.
        ASSERT_EQ(CANLoopback_Register(9), 0);
        ASSERT_EQ(read("CAN.Bus = 0 M9\n"
                       "CAN.Bus.Channel.0 = A\nCAN.Bus.Channel.0.ConfigFD = 1\n"
                       "CAN.Bus.Channel.1 = B\nCAN.Bus.Channel.1.ConfigFD = 1\n"
                       "CAN.Bus.Channel.2 = C\n"),
                  0);
        ASSERT_EQ(CANIf_Init(), 0);
        CANIf_AddCallbackFD(0, CANIfRecorder::onFD, &a);
        CANIf_AddCallback(0, CANIfRecorder::onClassic, &a);
        CANIf_AddCallbackFD(1, CANIfRecorder::onFD, &b);
        CANIf_AddCallback(1, CANIfRecorder::onClassic, &bClassic);
        CANIf_AddCallback(2, CANIfRecorder::onClassic, &c);
    }
};

TEST_F(Loopback, ClassicFrameReachesEveryOtherChannel)
{
    EXPECT_EQ(log.count(1, "Unknown can module"), 0);
    // Flags of 1 | (8 << 2) = 33 mean an extended identifier and 8 data bytes.
    tCANMsg m{0x1ABCDEF, 1 | (8 << 2), {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_EQ(CANIf_Send(0, 0, &m), 0);
    CANIf_Poll(7);
    // The sender's channel is left out of the delivery, so A stays empty on both lists.
    EXPECT_TRUE(a.classic.empty());
    EXPECT_TRUE(a.fd.empty());
    /* B, a CAN FD interface, gets the classic frame on both lists. */
    ASSERT_EQ(b.fd.size(), 1u);
    EXPECT_EQ(b.fd[0].id, 0x1ABCDEFu | CANIF_ID_EXT);
    // On the FD list the flags hold just the DLC code 8; the extended mark has moved into the
    // identifier.
    EXPECT_EQ(b.fd[0].flags, 8);
    ASSERT_EQ(bClassic.classic.size(), 1u);
    ASSERT_EQ(c.classic.size(), 1u);
    for (const tCANMsg& got : {bClassic.classic[0], c.classic[0]}) {
        EXPECT_EQ(got.id, 0x1ABCDEFu);
        EXPECT_EQ(got.flags, m.flags);
        EXPECT_EQ(memcmp(got.data, m.data, 8), 0);
    }
    EXPECT_EQ(b.index[0], 1);
    EXPECT_EQ(c.index[0], 2);
    // A second poll brings nothing more, because the first one took the frame off the ring.
    CANIf_Poll(7);
    EXPECT_EQ(b.fd.size(), 1u);
}

TEST_F(Loopback, FDFrameOnlyToFDCallbacksAndHookInFlight)
{
    // A lambda without captures converts to the plain function pointer the hook needs. It inverts
    // the last byte, so 63 arrives as 192, while byte 62 shows that the rest is untouched.
    CANLoopback_SetHook([](tCANFDMsg* m, void*) { m->data[63] ^= 0xFF; }, nullptr);
    tCANFDMsg m{};
    m.id = 0x123;
    m.flags = 15 | CANIF_FD_EDL | CANIF_FD_BRS;
    for (int i = 0; i < 64; i++)
        m.data[i] = static_cast<uint8_t>(i);
    // Sent from B, so only A can receive it: C is classic and does not see FD format frames, and
    // A's classic list stays empty for the same reason.
    ASSERT_EQ(CANIf_SendFD(1, 0, &m), 0);
    CANIf_Poll(0);
    ASSERT_EQ(a.fd.size(), 1u);
    EXPECT_TRUE(a.classic.empty());
    EXPECT_TRUE(c.classic.empty());
    EXPECT_TRUE(b.fd.empty());
    EXPECT_EQ(a.fd[0].flags & 0x0F, 15);
    EXPECT_EQ(a.fd[0].data[62], 62);
    EXPECT_EQ(a.fd[0].data[63], 63 ^ 0xFF);
}

TEST_F(Loopback, ClassicFormatWithLongDLCConvertsWithEightBytes)
{
    tCANFDMsg m{};
    m.id = 0x55 | CANIF_ID_B30;
    m.flags = 12;   /* no FD format bit, yet a DLC code of 24 bytes */
    for (int i = 0; i < 24; i++)
        m.data[i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_EQ(CANIf_SendFD(0, 0, &m), 0);
    CANIf_Poll(0);
    ASSERT_EQ(bClassic.classic.size(), 1u);
    const tCANMsg& got = bClassic.classic[0];
    EXPECT_EQ(got.id, 0x55u);
    // The B30 bit of the identifier becomes flag bit 1, and the 24 bytes are cut to 8, giving 2 +
    // 32 = 34. The last byte kept is 0xA0 + 7.
    EXPECT_EQ(got.flags, 2 | (8 << 2));
    EXPECT_EQ(got.data[7], 0xA7);
    ASSERT_EQ(b.fd.size(), 1u);
    // The FD list gets the frame unconverted, with the original code 12.
    EXPECT_EQ(b.fd[0].flags, 12);
}

TEST(CANIfDLC, CodesAndLengths)
{
    const int lens[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
    for (int c = 0; c < 16; c++)
        EXPECT_EQ(CANIf_DLC2Len(c), lens[c]);
    // A length between two steps rounds up to the next code: 9 needs the 12-byte code 9, and 33
    // the 48-byte code 14. Lengths above 64 stay at code 15.
    struct { int len, code; } rows[] = {{0, 0}, {8, 8}, {9, 9}, {12, 9}, {13, 10}, {33, 14}, {49, 15}, {64, 15}, {99, 15}};
    for (auto& r : rows)
        EXPECT_EQ(CANIf_Len2DLC(r.len), r.code) << r.len;
}
