// Animation messages published during a test-run start of the program in this process: the stores
// are emptied before the models' New steps and every message reaches the result file's info.
#include "app/App.h"
#include "app/tests/ProgramTestSupport.h"
#include "app/Modules.h"
#include "core/SimCore.h"
#include "sensors/Anim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

int gPublished;

/* Stands in for a sensor model that publishes its geometry in its New. */
int publishingNew(void)
{
    const unsigned char msg[] = {0, 31, 's', 'e', 'n'};
    Anim_PublishMsg(31, msg, sizeof msg);
    gPublished++;
    return 0;
}

TEST(AnimRun, MessagesOfATestRunStartAreInTheResultInfo)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_animrun_", root, proj, out);
    int code = -1;
    ASSERT_EQ(kstest::startInProcess({"kestrion", "-noyux", "-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "0.05"},
                                     &code),
              0)
        << code;
    /* the table is the program's own: later tests in this process start the real sensors, also
     * when an assertion below ends this one early */
    struct tRestoreSensorsNew {
        int (*prev)(void) = AppModules[AM_Sensors].New;
        ~tRestoreSensorsNew() { AppModules[AM_Sensors].New = prev; }
    } restore;
    AppModules[AM_Sensors].New = publishingNew;
    gPublished = 0; // a repeated test counts its own starts only

    /* a front-end message that arrived in Idle goes out with the next start only */
    Anim_QueueFrontEndMsg(50, "k\0v", 3);

    using kstest::runUntil;
    /* Two runs: the second one's keys start at 0 again and the first one's message is gone. */
    for (int run = 0; run < 2; run++) {
        ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", "DemoRun", nullptr, nullptr), 0);
        ASSERT_TRUE(runUntil([] { return SimCore.State == SCState_Simulate; }));
        ASSERT_TRUE(runUntil([] { return SimCore.State == SCState_Idle; }));
    }
    EXPECT_EQ(gPublished, 2);

    std::vector<fs::path> infos;
    for (const auto& e : fs::recursive_directory_iterator(root / "demo/SimOutput"))
        if (e.path().extension() == ".info" && e.path().stem().extension() == ".erg")
            infos.push_back(e.path());
    ASSERT_FALSE(infos.empty());
    int withFrontEnd = 0;
    for (const auto& p : infos) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        /* the car's own messages come first; the sensor's comes once, with its data */
        EXPECT_NE(text.find("Anim.Msg.0.Time = 0\n"), std::string::npos) << p;
        EXPECT_NE(text.find("Anim.Msg.0.Class = Anim\n"), std::string::npos);
        size_t id = text.find(".Id = 31\n");
        ASSERT_NE(id, std::string::npos);
        EXPECT_EQ(text.find(".Id = 31\n", id + 1), std::string::npos);
        size_t key = text.rfind("Anim.Msg.", id);
        std::string prefix = text.substr(key, id - key);
        EXPECT_NE(text.find(prefix + ".Data:\n\t#BINARY1 5 "), std::string::npos) << prefix;
        withFrontEnd += text.find(".Id = 50\n") != std::string::npos;
        /* no sensor process served DemoRun */
        EXPECT_NE(text.find("\nGPUSensors.Count = 0\n"), std::string::npos) << p;
    }
    EXPECT_EQ(withFrontEnd, 1);

    SimCore_RequestShutdown();
    runUntil([] { return false; });
    EXPECT_EQ(App_ShutDown(), 0);
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
