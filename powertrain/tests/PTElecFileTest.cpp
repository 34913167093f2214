/*
 * Power supply and battery control unit from separate parameter files: each file is bound to
 * its class's file id (which then owns it) and the kinds read their keys from it, also when a
 * second test run binds a new copy.
 */
#include "ptTestKinds.h"

#include "powertrain/components/PTElec.h"
#include "quantities/DDict.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

/* the format version of a separate file of a standard kind (FILEIDENT_STD_VERSION) */
#define FILEIDENT_V "9"

class PTElecFile : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PTBattery_Chen_Register();
        PTBatteryCU_LV_HV1_Register();
        PTPowerSupply_LV_HV1_Register();
        DDict_Init();
    }
    void TearDown() override
    {
        PTBatteryCU_Delete();
        PTPowerSupply_Delete();
        DDict_Cleanup();
        for (const auto& f : files_)
            std::filesystem::remove(f);
        PTFixture::TearDown();
    }
    std::string file(const char* name, const std::string& text)
    {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("ks_" + std::string(name) + std::to_string(::getpid()))).string();
        std::ofstream(path) << text;
        files_.push_back(path);
        return path;
    }
    std::vector<std::string> files_;
};

TEST_F(PTElecFile, SeparateFilesAreBoundAndRead)
{
    static_assert(FILEIDENT_STD_VERSION == 9);
    const std::string ps = file("ps", "#QUORVANT1 - Do not remove this line!\n"
                                      "FileIdent = Kestrion-PTPowerSupply-LV_HV1 " FILEIDENT_V "\n"
                                      "PowerTrain.PowerSupply.BattLV.Kind = Chen\n"
                                      "PowerTrain.PowerSupply.BattHV.Kind = Chen\n"
                                      "PowerTrain.PowerSupply.BattHV.Voltage_oc = 300\n"
                                      "PowerTrain.PowerSupply.BattHV.Capacity = 33\n");
    const std::string bcu = file("bcu", "#QUORVANT1 - Do not remove this line!\n"
                                        "FileIdent = Kestrion-PTBatteryCU-LV_HV1 " FILEIDENT_V "\n");
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        PTParams p;
        p.set("PowerTrain.PowerSupply.FName", ps.c_str()).set("PowerTrain.BCU.FName", bcu.c_str());
        PTLog log;
        ASSERT_EQ(PTPowerSupply_New(p.inf), 0) << log.all();
        ASSERT_EQ(PTBatteryCU_New(p.inf), 0) << log.all();
        EXPECT_NE(powerTrain.PowerSupply.K.Inst, nullptr);
        EXPECT_NE(powerTrain.BatteryCU.K.Inst, nullptr);
        EXPECT_EQ(powerTrain.PowerSupply.Cfg.BattHV.Capacity, 33.0);
        EXPECT_EQ(powerTrain.BatteryCU.Cfg.BattHV.Capacity, 33.0);
        PTBatteryCU_Delete();
        PTPowerSupply_Delete();
    }
}

} // namespace
