// The wheels of a test run that share one property file: each wheel's data set keeps the
// coefficients it holds itself, whichever wheel read the file first.
#include "tire/Tire.h"
#include "tire/TireMF.h"

#include "base/Model.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "road/eval/tests/roadEvalTestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using namespace roadeval;

namespace {

const std::string kDemoTire = std::string(KS_TEST_DATA_DIR) + "/../../../examples/demo/Data/Tire/";

TEST(TireWheels, EachWheelKeepsItsOwnKeysOverTheSharedPropertyFile)
{
    if (!Model_Lookup(ModelClass_Tire, "MF52")) {   /* as the other tests of the kinds do */
        Tire_MF52_Register();
        Tire_MF61_Register();
    }
    RoadPtr road(RoadNew());
    ASSERT_GE(addLink(road.get(), slopedStraight()).ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    Env.Road = road.get();

    char tmpl[] = "/tmp/ks-tire-wheels-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    std::ifstream in(kDemoTire + "DemoTire.tir", std::ios::binary);
    std::ofstream(dir + "/DemoTire.tir", std::ios::binary)
        << std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    /* Wheels 0 and 3 name a data set with coefficients of its own, 1 and 2 the bare one. */
    const std::string head = INFO_HEADER_LINE "\nFileIdent = Kestrion-Tire-MF52 3\n"
                                              "AdamsPropertyFile = DemoTire.tir\nSide = left\n";
    std::ofstream(dir + "/Bare") << head;
    std::ofstream(dir + "/Own") << head << "Long.PDX1 = 1.05\nLat.PCY1 = 1.25\n";

    struct Wheel {
        const char* file;
        const char *pdx1, *pcy1, *pkx1;
    };
    /* The property file's values: PDX1 1.2, PCY1 1.3, PKX1 21.7 (DemoTire.tir). */
    const Wheel wheels[4] = {{"/Own", "1.05", "1.25", "21.7"},
                             {"/Bare", "1.2", "1.3", "21.7"},
                             {"/Bare", "1.2", "1.3", "21.7"},
                             {"/Own", "1.05", "1.25", "21.7"}};
    std::array<tTire, 4> tires{};
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        ASSERT_EQ(Tire_New(&tires[k], (dir + wheels[k].file).c_str(), k, k % 2 ? -1 : 1, 0), 0);
        const auto value = [&](const char* key) {
            const char* v = nullptr;
            return std::string(InfoGetString(&v, tires[k].tireFile, key) == 0 && v ? v : "-");
        };
        EXPECT_EQ(value("Long.PDX1"), wheels[k].pdx1);
        EXPECT_EQ(value("Lat.PCY1"), wheels[k].pcy1);
        EXPECT_EQ(value("Long.PKX1"), wheels[k].pkx1);
        EXPECT_EQ(value("AdamsPropertyFile"), "DemoTire.tir");
    }
    for (int k = 0; k < 4; k++)
        Tire_DeleteInstance(k);
    Env.Road = nullptr;
    for (const char* f : {"/DemoTire.tir", "/Bare", "/Own"})
        std::remove((dir + f).c_str());
    rmdir(dir.c_str());
}

} // namespace
