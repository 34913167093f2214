/*
 * Shared pieces of the CCP master tests: a clock the test moves, a send hook that records the
 * frames, the front-end messages caught on their way out, and a project with the test ECU's
 * A2L and a CCPParameters file.
 */
#ifndef KS_XCP_CCP_TESTS_CCPTESTUTIL_H
#define KS_XCP_CCP_TESTS_CCPTESTUTIL_H

#include "xcp/ccp/CCP.h"
#include "xcp/tests/xcpTestUtil.h"

#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace ccptest {

inline double& now()
{
    static double t = 100.0;
    return t;
}
inline double testClock()
{
    return now();
}

inline std::vector<tCCP_CANFrame>& sent()
{
    static std::vector<tCCP_CANFrame> f;
    return f;
}
inline int okHook(int, int, const tCCP_CANFrame* f)
{
    sent().push_back(*f);
    return 0;
}
inline int failHook(int, int, const tCCP_CANFrame*)
{
    return -1;
}

struct FeMsg {
    int                  Ch;
    std::vector<uint8_t> B;
    uint32_t Id() const { return at(4); }
    uint32_t at(size_t off) const
    {
        return off + 4 <= B.size() ? (uint32_t)B[off] << 24 | (uint32_t)B[off + 1] << 16 | (uint32_t)B[off + 2] << 8 | B[off + 3] : 0xDEADBEEF;
    }
    int i(size_t off) const { return (int)at(off); }
};
inline std::vector<FeMsg>& fe()
{
    static std::vector<FeMsg> m;
    return m;
}
inline int feHook(int ch, const void* d, int n)
{
    const auto* p = static_cast<const uint8_t*>(d);
    fe().push_back({ch, std::vector<uint8_t>(p, p + n)});
    return 0;
}
/* The messages of one id sent so far. */
inline std::vector<FeMsg> feOf(uint32_t id)
{
    std::vector<FeMsg> r;
    for (const FeMsg& m : fe())
        if (m.Id() == id)
            r.push_back(m);
    return r;
}

/* A front-end message: tag, id, ECU, then payload ints or bytes. */
struct Out {
    std::vector<uint8_t> B;
    explicit Out(uint32_t id)
    {
        B = {'C', 'C', 'P', 'x'};
        u32(id);
    }
    Out& u32(uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            B.push_back((uint8_t)(v >> s));
        return *this;
    }
    Out& str(const char* s)
    {
        B.insert(B.end(), s, s + strlen(s) + 1);
        return *this;
    }
    Out& bytes(std::vector<uint8_t> v)
    {
        B.insert(B.end(), v.begin(), v.end());
        return *this;
    }
    int send(int ch = 2) { return CCP_YuxMsgEval(ch, reinterpret_cast<char*>(B.data()), (int)B.size(), 0); }
};

constexpr uint32_t CRO = 0x80000100u, DTO = 0x80000101u;

/* A frame of identifier id (bit 31: extended) with these data bytes; dlc < 0: their count. */
inline tCCP_CANFrame canFrame(uint32_t id, std::vector<uint8_t> d, int dlc = -1)
{
    tCCP_CANFrame f{};
    f.Id = id & CCP_CAN_ID_MASK;
    f.Flags = (uint8_t)(((id & CCP_CAN_EXT) ? 1 : 0) | ((dlc < 0 ? (int)d.size() : dlc) << 2));
    memcpy(f.Data, d.data(), d.size() < 8 ? d.size() : 8);
    return f;
}

class CCPFixture : public ::testing::Test {
protected:
    std::string Dir, SavedProject;
    tInfo*      EcuParam = nullptr;

    void SetUp() override
    {
        Log_Reset();
        unsetenv("CCP");
        DDict_Init();
        Dir = xcptest::tmpDir();
        SavedProject = SimCore.Dir.Project;
        snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", Dir.c_str());
        std::filesystem::create_directories(Dir + "/Data/Config");
        std::filesystem::copy_file(std::string(KS_TEST_DATA_DIR) + "/ccp/ECU.a2l", Dir + "/Data/Config/ECU.a2l");
        now() = 100.0;
        sent().clear();
        fe().clear();
        CCP_SetClock(testClock);
        CCP_GUI_SetSendHook(feHook);
        ASSERT_EQ(CCP_Init_First(okHook), 0);
        EcuParam = xcptest::infoFromText("CCP.CCPParameters = CCPParameters\n");
    }
    void TearDown() override
    {
        CCP_End();
        CCP_Cleanup();
        CCP_SetClock(nullptr);
        CCP_GUI_SetSendHook(nullptr);
        InfoDestroy(EcuParam);
        DDict_Cleanup();
        snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", SavedProject.c_str());
        unsetenv("CCP");
        Log_Reset();
    }
    void params(const std::string& body, const char* name = "CCPParameters")
    {
        xcptest::writeFile(Dir + "/Data/Config/" + name, "#QUORVANT1 - Do not remove this line!\n" + body);
    }
    static std::string ecu(int n, const std::string& extra = "")
    {
        std::string k = "ECU." + std::to_string(n) + ".";
        return k + "Name = E" + std::to_string(n) + "\n" + k + "Addr = 0x39\n" + k + "ASAP2_File = ECU.a2l\n" + k +
               "CAN_ID_CRO = 0x80000100\n" + k + "CAN_ID_DTO = 0x80000101\n" + k + "SampleRateMin = 10\n" + extra;
    }
    int start()
    {
        int rv = CCP_TestRun_Start(EcuParam, "CCP");
        return rv != 0 ? rv : CCP_ECU_Setup();
    }
    /* One ECU set up from the test A2L; the announcements of the first calc are sent. */
    void oneEcu(const std::string& extra = "")
    {
        params("nECU = 1\n" + ecu(0, extra));
        ASSERT_EQ(start(), 0);
        ASSERT_NE(CCP_GetECU(0), nullptr);
        ASSERT_NE(CCP_GetECU(0)->ASAP2, nullptr);
        CCP_Calc();
        fe().clear();
    }
    tCCP_ECU& E(int n = 0) { return *CCP_GetECU(n); }
    static tCCP_CANFrame frame(uint32_t id, std::vector<uint8_t> d, int dlc = -1) { return canFrame(id, d, dlc); }
    /* A CRM for command counter ctr. */
    static int reply(int ctr, int err, std::vector<uint8_t> data = {})
    {
        std::vector<uint8_t> d = {0xFF, (uint8_t)err, (uint8_t)ctr};
        d.insert(d.end(), data.begin(), data.end());
        d.resize(8);
        tCCP_CANFrame f = frame(DTO, d);
        return CCP_CAN_Recv(&f);
    }
    static int dto(std::vector<uint8_t> d)
    {
        tCCP_CANFrame f = frame(DTO, d);
        return CCP_CAN_Recv(&f);
    }
    /* Moves the clock and runs the in phase. */
    static void cycle(double dt = 0.001)
    {
        now() += dt;
        CCP_In();
    }
    /* Answers the last sent command positively (with data) and runs a cycle. */
    static void ok(std::vector<uint8_t> data = {})
    {
        ASSERT_FALSE(sent().empty());
        reply(sent().back().Data[1], 0, data);
        cycle();
    }
};

} // namespace ccptest

#endif
