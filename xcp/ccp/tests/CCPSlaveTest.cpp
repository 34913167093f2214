/*
 * The CCP master against ccp_slave.py on the test bus's UDP bridge, in real time: connect,
 * DAQ size query, configuration and programming, start, DTOs into quantities, and the DTO
 * time-out of a slave that sends none. Bridged frames reach CCP_CAN_Recv in the main thread;
 * the front-end messages go to CCP_YuxMsgEval.
 */
#include "xcp/ccp/tests/ccpTestUtil.h"

#include "xcp/testing/XCPCanBus.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <unistd.h>

using namespace ccptest;

namespace {

xcptest::CanBus* theBus = nullptr;

int busSend(int, int, const tCCP_CANFrame* f)
{
    tXCPCanMsg m{};
    m.Id = f->Id;
    m.Flags = f->Flags;
    memcpy(m.Data, f->Data, 8);
    return theBus->MasterSend(m);
}

int busRecv(const tXCPCanMsg& m, void*)
{
    tCCP_CANFrame f{};
    f.Id = m.Id;
    f.Flags = m.Flags;
    memcpy(f.Data, m.Data, 8);
    return CCP_CAN_Recv(&f);
}

class CCPSlave : public CCPFixture {
protected:
    xcptest::CanBus                   Bus;
    std::unique_ptr<xcptest::PyPeer>  Slave;
    std::set<int>                     States;

    void SetUp() override
    {
        CCPFixture::SetUp();
        CCP_SetClock(nullptr);   /* the slave runs in real time */
        ASSERT_EQ(Bus.Open(), 0);
        /* the bus made its own project folder for its interfaces; the ECU files are in ours */
        snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", Dir.c_str());
        theBus = &Bus;
        Bus.MasterRx = busRecv;
        ASSERT_EQ(CCP_Init_First(busSend), 0);
    }
    void TearDown() override
    {
        Slave.reset();
        CCP_End();
        CCP_Cleanup();
        Bus.Close();
        theBus = nullptr;
        CCPFixture::TearDown();
    }
    void startSlave(std::vector<std::string> extra = {})
    {
        int port = Bus.OpenBridge();
        ASSERT_GT(port, 0);
        std::vector<std::string> args = {std::to_string(port), "0x80000100", "0x80000101", "--station", "0x39"};
        args.insert(args.end(), extra.begin(), extra.end());
        Slave = std::make_unique<xcptest::PyPeer>("../tools/ccp_slave.py", args, false);
        double t0 = SysGetTime();
        while (!Bus.BridgePeerKnown && SysGetTime() - t0 < 10.0) {
            Bus.Poll();
            SysSleepUs(1000);
        }
        ASSERT_TRUE(Bus.BridgePeerKnown);
        oneEcu();
        /* The slave is a script in another process: on a loaded machine it can miss the 25 ms
         * of a command's default time-out three times running, and the master then waits in
         * its programming state for good. The time-outs of these tests are the slave's switches
         * (no answer, busy), not its speed. */
        for (double& t : E().CAN->Timeout)
            t = std::max(t, 1.0);
    }
    /* Cycles of about 0.5 ms until cond holds (or maxSec); every state seen is kept. The
     * default wait is long: a loaded machine (a sanitizer build beside other builds) can take
     * seconds to start the slave's answers, and a wait that holds costs nothing. */
    template <typename F>
    bool pump(F cond, double maxSec = 30.0)
    {
        double t0 = SysGetTime();
        while (!cond()) {
            if (SysGetTime() - t0 > maxSec)
                return false;
            Bus.Poll();
            CCP_In();
            States.insert(E().State);
            CCP_Calc();
            CCP_Out();
            SysSleepUs(500);
        }
        return true;
    }
    void connectAndConfigure()
    {
        ASSERT_EQ(Out(0x0001).u32(0).send(), 0);
        ASSERT_TRUE(pump([&] { return E().State == 2; })) << E().State;
        ASSERT_EQ(Out(0x4200).u32(0).send(), 0);
        ASSERT_TRUE(pump([&] { return E().State == 18; })) << E().State;
        auto sizes = feOf(0x4300);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(sizes[0].i(12), 2) << "two lists";
        EXPECT_EQ(sizes[0].i(16), 2);
        EXPECT_EQ(sizes[0].i(20), 0);
        EXPECT_EQ(sizes[0].i(24), 2);
        EXPECT_EQ(sizes[0].i(28), 2);
        /* list 0: prescaler 1, event 1, one ODT of Counter (UWORD) and Flags (UBYTE, mask 0x30) */
        Out cfg(0x4400);
        cfg.u32(0).str("ECU.a2l").u32(1).u32(0).u32(1).u32(1).u32(1).u32(2);
        cfg.u32(0x1000).u32(0).u32(2).u32(0).u32(0);
        cfg.u32(0x1002).u32(0).u32(1).u32(0).u32(1);
        States.clear();
        ASSERT_EQ(cfg.send(), 0);
        EXPECT_EQ(E().State, 19);
        ASSERT_TRUE(pump([&] { return E().State == 25; })) << E().State;
        /* 21 and 23 send in the cycle they are reached: the waits after them show them */
        for (int s : {20, 22, 24})
            EXPECT_TRUE(States.count(s)) << "programming passes state " << s;
        auto prepared = feOf(0x4400);
        ASSERT_EQ(prepared.size(), 1u);
        EXPECT_EQ(prepared[0].i(12), 0);
        States.clear();
        ASSERT_EQ(Out(0x4500).u32(0).send(), 0);
        EXPECT_EQ(E().State, 26);
        ASSERT_TRUE(pump([&] { return E().State == 32; })) << E().State;
        auto started = feOf(0x4500);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].i(12), 1);
    }
};

TEST_F(CCPSlave, DataAcquisitionIntoQuantities)
{
    startSlave();
    ASSERT_FALSE(HasFatalFailure());
    connectAndConfigure();
    ASSERT_FALSE(HasFatalFailure());
    tDDictEntry* counter = DDictFind("CCP.Engine.Counter");
    tDDictEntry* flags = DDictFind("CCP.Engine.Flags");
    tDDictEntry* time = DDictFind("CCP.Time.DAQ");
    ASSERT_TRUE(counter && flags && time);
    std::vector<double> values;
    double              lastTime = E().DAQTime;
    ASSERT_TRUE(pump([&] {
        if (E().DAQTime != lastTime) {
            lastTime = E().DAQTime;
            values.push_back(DDictRead(counter));
            EXPECT_DOUBLE_EQ(DDictRead(time), E().DAQTime);
        }
        return values.size() >= 30;
    }));
    int ones = 0;
    for (size_t i = 1; i < values.size(); i++) {
        EXPECT_GE(values[i] - values[i - 1], 1) << i;
        ones += values[i] - values[i - 1] == 1;
    }
    /* a cycle that comes late finds only the newer of two DTOs of its PID: a loaded machine may
     * skip values (a third of them at a load of twice the processors), never go back; taking
     * every second DTO only would leave no step of one */
    EXPECT_GE(ones, 1) << "the counter rises by 1 per DTO";
    EXPECT_EQ(DDictRead(flags), 2) << "0x25 masked with 0x30";
    EXPECT_EQ(E().State, 32);
    ASSERT_EQ(Out(0x4600).u32(0).send(), 0);
    ASSERT_TRUE(pump([&] { return E().State == 25; }));
    EXPECT_EQ(feOf(0x4600).size(), 1u);
}

TEST_F(CCPSlave, SilentSlaveTimesOut)
{
    startSlave({"--silent"});
    ASSERT_FALSE(HasFatalFailure());
    connectAndConfigure();
    ASSERT_FALSE(HasFatalFailure());
    const double t0 = SysGetTime();
    ASSERT_TRUE(pump([&] { return E().State == 2; }));
    const double took = SysGetTime() - t0;
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 3.0);
    EXPECT_TRUE(xcptest::logHas("CCP: DTO Timeout -> Data Acquisition aborted!"));
}

/* The slave's switches: no answer to CONNECT, "busy" (C1) to GET_DAQ_SIZE, "DAQ list
 * initialisation requested" (C2) to SET_DAQ_PTR. */
TEST_F(CCPSlave, ErrorAnswers)
{
    const std::string log = Dir + "/slave.log";
    auto restart = [&](std::vector<std::string> opts) {
        Slave.reset();
        if (Bus.BridgeSock >= 0)
            close(Bus.BridgeSock);
        Bus.BridgeSock = -1;
        Bus.BridgePeerKnown = false;
        CCP_End();
        CCP_Cleanup();
        ASSERT_EQ(CCP_Init_First(busSend), 0);
        fe().clear();
        std::filesystem::remove(log);
        opts.push_back("--log");
        opts.push_back(log);
        startSlave(opts);
    };
    auto commands = [&](const char* code) {
        std::ifstream in(log);
        std::string   l;
        int           n = 0;
        while (std::getline(in, l))
            n += l == code;
        return n;
    };

    restart({"--answer", "none", "--on", "0x01"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Out(0x0001).u32(0).send(), 0);
    EXPECT_TRUE(pump([&] { return E().State == 0; }));
    pump([&] { return commands("01") >= 2; });
    pump([] { return false; }, 0.3);   /* a third CONNECT would come now */
    EXPECT_EQ(States.count(2), 0u);
    EXPECT_EQ(commands("01"), 2) << "CONNECT once more after its first time-out";

    restart({"--answer", "0x10", "--on", "0x14"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Out(0x0001).u32(0).send(), 0);
    ASSERT_TRUE(pump([&] { return E().State == 2; }));
    ASSERT_EQ(Out(0x4200).u32(0).send(), 0);
    pump([&] { return commands("14") >= 2 && E().State == 17; });
    pump([] { return false; }, 0.3);   /* a third GET_DAQ_SIZE would come now */
    EXPECT_EQ(E().State, 17) << "a command of the master itself reports only through states";
    EXPECT_EQ(commands("14"), 2) << "busy: repeated once";

    restart({"--answer", "0x22", "--on", "0x15"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Out(0x0001).u32(0).send(), 0);
    ASSERT_TRUE(pump([&] { return E().State == 2; }));
    ASSERT_EQ(Out(0x4200).u32(0).send(), 0);
    ASSERT_TRUE(pump([&] { return E().State == 18; }));
    Out cfg(0x4400);
    cfg.u32(0).str("ECU.a2l").u32(1).u32(0).u32(1).u32(1).u32(1).u32(1).u32(0x1000).u32(0).u32(2).u32(0).u32(0);
    ASSERT_EQ(cfg.send(), 0);
    ASSERT_TRUE(pump([&] { return feOf(0x4300).size() == 2; }));
    EXPECT_EQ(E().State, 18) << "the DAQ lists are queried again";
    EXPECT_EQ(commands("15"), 1) << "class C2 is not repeated";
}

} // namespace
