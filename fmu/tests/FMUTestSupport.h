// What the FMU import's tests share: a project folder of their own with the test FMUs imported
// into its Plugins folder (built by CMake under KS_TEST_FMU_DIR), the data dictionary, the FMU
// module started, a proxy of a test interface registered for the brake class, and the log lines.
#ifndef KS_COSIM_FMU_TESTS_FMUTESTSUPPORT_H
#define KS_COSIM_FMU_TESTS_FMUTESTSUPPORT_H

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "fmu/fmuInt.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fmutest {

namespace fs = std::filesystem;

/* The interface record of the test class's proxy. */
struct IO {
    double In;     /* handed to the FMU */
    double Out;    /* taken back */
    double Out2;
    int32_t N;     /* an int output */
};

inline std::vector<std::string>& lines()
{
    static std::vector<std::string> l;
    return l;
}

inline int keep(int, const char* line)
{
    lines().emplace_back(line);
    return 1;
}

inline std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Fixture : public ::testing::Test {
protected:
    static constexpr int Cls = ModelClass_Brake;
    fs::path proj;
    tInfo* params = nullptr;   /* the kind's parameter file */
    tLogHook prevHook = nullptr;
    tInfo* prevSimParam = nullptr;
    int global = 0;            /* an int IF variable by address */

    void SetUp() override
    {
        Log_Reset();
        lines().clear();
        prevHook = Log_SetHook(keep);
        proj = fs::temp_directory_path() /
               ("ks_fmu_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(proj);
        fs::create_directories(proj / "Plugins");
        std::snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", proj.c_str());
        SimCore.TestRun.StartNo = 1;
        SimCore.Time = 0;
        SimCore.State = SCState_Start;
        prevSimParam = SimCore.SimParam;
        SimCore.SimParam = InfoCreate();
        DDict_Init();
        FMU_Init();
        tModelClassDescr d{};
        FMU_Register_Proxy(Cls, &d);
        FMU_AddInput(Cls, "In", "", DDT_Double, nullptr, (int)offsetof(IO, In));
        FMU_AddOutput(Cls, "Out", "", DDT_Double, nullptr, (int)offsetof(IO, Out));
        FMU_AddOutput(Cls, "Out2", "", DDT_Double, nullptr, (int)offsetof(IO, Out2));
        FMU_AddOutput(Cls, "N", "", DDT_Int, nullptr, (int)offsetof(IO, N));
        FMU_AddOutput(Cls, "Global", "", DDT_Int, &global, 0);
        params = InfoCreate();
    }
    void TearDown() override
    {
        FMU_Cleanup();
        DVA_ReleaseAll();
        DDict_Cleanup();
        InfoDestroy(params);
        InfoDestroy(SimCore.SimParam);
        SimCore.SimParam = prevSimParam;
        Log_SetHook(prevHook);
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(proj, ec);
    }

    /* Imports a built test FMU under the name (its own name by default) with this pluginfo. */
    void import(const std::string& fmu, const std::string& pluginfo, const std::string& as = "")
    {
        const std::string name = as.empty() ? fmu : as;
        const fs::path src = fs::path(KS_TEST_FMU_DIR) / fmu;
        fs::copy(src, proj / "Plugins" / name, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy_file(fs::path(KS_TEST_FMU_DIR) / (fmu + ".fmu"), proj / "Plugins" / (name + ".fmu"),
                      fs::copy_options::overwrite_existing);
        writePluginfo(name, pluginfo);
    }
    void writePluginfo(const std::string& name, const std::string& body)
    {
        std::ofstream(proj / "Plugins" / (name + ".pluginfo"), std::ios::binary)
            << "#QUORVANT1 - Do not remove this line!\n" << body;
    }
    void writeDescription(const std::string& name, const std::string& xml)
    {
        std::ofstream(proj / "Plugins" / name / "modelDescription.xml", std::ios::binary) << xml;
    }
    /* Moves a file's time by dt seconds. */
    void shiftTime(const fs::path& p, int dt)
    {
        fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(dt));
    }
    tFMU_Descr* lookup(const std::string& name, int cls = Cls)
    {
        return fmucat_get_entry(cls, name.c_str());
    }
    static bool logged(const std::string& text)
    {
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    static int count(const std::string& text)
    {
        int n = 0;
        for (const auto& l : lines())
            n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    static std::string all()
    {
        std::string s;
        for (const auto& l : lines())
            s += l;
        return s;
    }
    /* The slot of a variable of an instance. */
    static tFMU_VarSlot* slot(tFMU_Inst* fi, const char* name)
    {
        for (int g = 0; g < FMUVar_nGroups; g++)
            for (int i = 0; i < fi->nSlot[g]; i++)
                if (std::strcmp(fi->Slot[g][i].Var->Name, name) == 0)
                    return &fi->Slot[g][i];
        return nullptr;
    }
};

/* A model description of FMI 2.0 (or 1.0) with the given ScalarVariable elements. */
inline std::string description(const std::string& vars, const std::string& version = "2.0",
                               const std::string& mi = "Dahlquist", const std::string& extra = "")
{
    std::string s = "<?xml version=\"1.0\"?>\n<fmiModelDescription fmiVersion=\"" + version +
                    "\" modelName=\"t\" guid=\"{g}\"";
    if (version == "1.0")
        s += " modelIdentifier=\"" + mi + "\">\n<Implementation><CoSimulation_StandAlone/></Implementation>\n";
    else
        s += ">\n<CoSimulation modelIdentifier=\"" + mi + "\"/>\n";
    s += extra + "<ModelVariables>\n" + vars + "</ModelVariables>\n</fmiModelDescription>\n";
    return s;
}

}  // namespace fmutest

#endif
