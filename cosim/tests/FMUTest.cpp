#include "fmu/FMU.h"
#include "cosim/SimNet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/Log.h"
#include "params/StrVec.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> gLines;
int capture(int kind, const char* line)
{
    if (kind != 0)
        gLines.emplace_back(line);
    return 1;
}

bool logged(const std::string& text)
{
    for (const auto& l : gLines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

tModelClassDescr descr(intptr_t mark)
{
    tModelClassDescr d{};
    Model_SetSlotInt(&d, 1, mark);
    return d;
}

class FMUTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log_Reset();
        Log_SetHook(capture);
        gLines.clear();
        ErrClass_SetWarnLimit(EC_Init, 1000, 1);   /* every warning of a test is looked at */
        FMU_Init();
    }
    void TearDown() override
    {
        FMU_Cleanup();
        ErrClass_ResetDefaults();
        Log_SetHook(nullptr);
        Log_Reset();
    }
};

TEST_F(FMUTest, VariablesOfOneNameMergeOrAreRefused)
{
    const tModelClassDescr d = descr(7);
    FMU_Register_Proxy(ModelClass_Brake, &d);
    double global = 0;

    EXPECT_EQ(FMU_AddInput(ModelClass_Brake, "Pedal", "", DDT_Double, nullptr, 8), 0);
    EXPECT_EQ(FMU_AddOutput(ModelClass_Brake, "Pedal", "", DDT_Double, nullptr, 8), 0);
    tFMU_Proxy* p = FMU_GetProxy(ModelClass_Brake);
    ASSERT_EQ(p->nVar, 1);
    EXPECT_EQ(p->Var[0].Flags, 3);
    EXPECT_EQ(p->Var[0].Read, DDTypeInfo[DDT_Double].Read);

    gLines.clear();
    EXPECT_EQ(FMU_AddOutput(ModelClass_Brake, "Pedal", "", DDT_Double, nullptr, 16), -1);
    EXPECT_TRUE(logged("FMU_AddOutput(Brake::Pedal): Invalid redefinition"));
    EXPECT_EQ(FMU_AddParam(ModelClass_Brake, "Pedal", "", DDT_Double, nullptr, 8), -1);
    EXPECT_EQ(FMU_AddInput(ModelClass_Brake, "Trq", "Nm", DDT_Double, &global, 8), -1);
    EXPECT_TRUE(logged("FMU_AddInput(Brake::Trq): Either addr or offset must be null"));
    EXPECT_EQ(FMU_AddInput(ModelClass_Brake, "Bad", "", DDT_nTypes, nullptr, 0), -1);
    EXPECT_EQ(p->nVar, 1);

    /* Both forms that are legal: an absolute address, and neither (bound per instance). */
    EXPECT_EQ(FMU_AddInput(ModelClass_Brake, "Trq", "Nm", DDT_Float, &global, 0), 0);
    EXPECT_EQ(FMU_AddParam(ModelClass_Brake, "CfgIF.nWheels", "", DDT_Int, nullptr, 0), 0);
    EXPECT_EQ(FMU_FindIFVar(p->Var, "CfgIF.nWheels", FMU_IFVAR_IN), nullptr);
    tFMU_IFVar* v = FMU_FindIFVar(p->Var, "CfgIF.nWheels", 7);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Flags, FMU_IFVAR_PARAM);
    EXPECT_EQ(FMU_FindIFVar(p->Var, "Trq", FMU_IFVAR_IN)->Addr, &global);

    /* The lists grow by doubling and keep what they hold. */
    for (int i = p->nVar; i < 10; i++)
        ASSERT_EQ(FMU_AddOutput(ModelClass_Brake, ("V" + std::to_string(i)).c_str(), "", DDT_Int, nullptr, 4 * i), 0);
    EXPECT_EQ(p->VarCap, 18);
    EXPECT_STREQ(p->Var[0].Name, "Pedal");
    EXPECT_NE(FMU_FindIFVar(p->Var, "V9", FMU_IFVAR_OUT), nullptr);
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(FMU_AddConfigStr(ModelClass_Brake, ("Cfg" + std::to_string(i)).c_str(), "doc a", "doc b", nullptr), 0);
    EXPECT_EQ(p->CfgCap, 6);
    EXPECT_EQ(p->Cfg[3].Doc->Count, 2);
    EXPECT_EQ(FMU_AddConfigTxt(ModelClass_Brake, "Cfg1", nullptr), -1);
    EXPECT_TRUE(logged("FMU_AddConfigTxt(Brake::Cfg1): Invalid redefinition"));

    /* A second registration replaces the proxy. */
    const tModelClassDescr d2 = descr(8);
    gLines.clear();
    FMU_Register_Proxy(ModelClass_Brake, &d2);
    EXPECT_TRUE(logged("FMU_Register_Proxy(): redefine already-registered Brake-proxy"));
    EXPECT_EQ(p->nVar, 0);
    EXPECT_EQ(p->VarCap, 9);
    EXPECT_EQ(Model_SlotInt(&p->Descr, 1), 8);
}

/* Thousands of variables with names from one byte to longer than any block of the proxy's string
 * store and many distinct units: every name and unit reads back whole, each is
 * found (and merges) by name, and the array stays closed. A replaced proxy and a second start
 * forget the names of the first. */
TEST_F(FMUTest, ManyVariablesLongNamesAndASecondStart)
{
    const tModelClassDescr d = descr(3);
    auto nameOf = [](int i) {
        switch (i % 500) {
        case 7: return std::string(70000, 'a' + i % 26) + std::to_string(i);   /* longer than a block */
        case 8: return std::string(1, 'a' + i / 500);
        default: return "Grp" + std::to_string(i % 13) + ".Var" + std::to_string(i);
        }
    };
    auto unitOf = [](int i) { return i % 3 ? "u" + std::to_string(i % 70) : std::string(); };
    const int n = 3000;
    for (int start = 0; start < 2; start++) {
        SCOPED_TRACE(start);
        FMU_Register_Proxy(ModelClass_PowerTrain, &d);
        tFMU_Proxy* p = FMU_GetProxy(ModelClass_PowerTrain);
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(FMU_AddInput(ModelClass_PowerTrain, nameOf(i).c_str(), unitOf(i).c_str(), DDT_Double, nullptr,
                                   8 * i + start),
                      0)
                << i;
            ASSERT_EQ(p->Var[p->nVar].Name, nullptr) << i;
        }
        ASSERT_EQ(p->nVar, n);
        for (int i = 0; i < n; i++) {
            const std::string name = nameOf(i);
            SCOPED_TRACE(name.substr(0, 20));
            EXPECT_EQ(p->Var[i].Name, name);
            EXPECT_EQ(p->Var[i].Unit, unitOf(i));
            ASSERT_EQ(FMU_AddOutput(ModelClass_PowerTrain, name.c_str(), "", DDT_Double, nullptr, 8 * i + start),
                      0);
            EXPECT_EQ(FMU_FindIFVar(p->Var, name.c_str(), FMU_IFVAR_OUT), &p->Var[i]);
        }
        EXPECT_EQ(p->nVar, n);
        EXPECT_EQ(p->Var[n - 1].Flags, FMU_IFVAR_IN | FMU_IFVAR_OUT);
        EXPECT_EQ(FMU_FindIFVar(p->Var, "Grp0.Var13x", FMU_IFVAR_IN), nullptr);
        ASSERT_EQ(FMU_AddConfigStr(ModelClass_PowerTrain, "Doc", "line", nullptr), 0);
        EXPECT_EQ(FMU_AddConfigStr(ModelClass_PowerTrain, "Doc", nullptr), -1);
        EXPECT_STREQ(p->Cfg[0].Name, "Doc");

        /* the replaced proxy's names are gone: another offset is no redefinition */
        gLines.clear();
        FMU_Register_Proxy(ModelClass_PowerTrain, &d);
        EXPECT_EQ(FMU_AddInput(ModelClass_PowerTrain, nameOf(5).c_str(), "", DDT_Double, nullptr, 4), 0);
        EXPECT_EQ(FMU_AddConfigTxt(ModelClass_PowerTrain, "Doc", nullptr), 0);
        EXPECT_FALSE(logged("Invalid redefinition"));
        EXPECT_EQ(p->nVar, 1);
        FMU_Cleanup();
        EXPECT_EQ(p->Registered, 0);
        EXPECT_EQ(p->Var, nullptr);
        FMU_Init();
    }
}

TEST_F(FMUTest, ClassesWithoutProxyAndOutsideTheTable)
{
    const tModelClassDescr d = descr(1);
    for (int cls : {0, 46, -1, 1000}) {
        SCOPED_TRACE(cls);
        gLines.clear();
        FMU_Register_Proxy(cls, &d);
        EXPECT_TRUE(logged("FMU_Register_Proxy(): invalid model class " + std::to_string(cls)));
        EXPECT_EQ(FMU_AddInput(cls, "x", "", DDT_Double, nullptr, 0), -1);
        EXPECT_EQ(FMU_AddConfigStr(cls, "c", nullptr), -1);
        EXPECT_TRUE(logged("Modelclass proxy not registered"));
        EXPECT_EQ(FMU_GetProxy(cls), nullptr);
        EXPECT_EQ(FMU_ModelLookup(cls, "Kind"), nullptr);
    }
    gLines.clear();
    EXPECT_EQ(FMU_AddOutput(ModelClass_Tire, "Fz", "N", DDT_Double, nullptr, 0), -1);
    EXPECT_TRUE(logged("FMU_AddOutput(Tire::Fz): Modelclass proxy not registered"));
    EXPECT_EQ(FMU_AddParam(ModelClass_Tire, "p", "", DDT_Double, nullptr, 0), -1);

    /* Without a catalogue no kind is an FMU, not even of a class with a proxy. */
    FMU_Register_Proxy(ModelClass_Tire, &d);
    EXPECT_EQ(FMU_ModelLookup(ModelClass_Tire, "Kind"), nullptr);
    Model_Init();
    Model_SetFMULookup(FMU_ModelLookup);
    EXPECT_EQ(Model_Lookup(ModelClass_Tire, "Unknown 1"), nullptr);
    Model_SetFMULookup(nullptr);
    Model_Cleanup();
}

TEST_F(FMUTest, PlugInterfacesFile)
{
    fs::path dir = fs::temp_directory_path() / ("ks_plugifs_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::path path = dir / "Plugins" / "PlugInterfaces";
    EXPECT_EQ(FMU_PlugInterfacesOutdated(path.c_str()), 1);   /* missing */

    const tModelClassDescr d = descr(1);
    FMU_Register_Proxy(ModelClass_GenericPlugin, &d);
    FMU_AddInput(ModelClass_GenericPlugin, "b", "m", DDT_Double, nullptr, 8);
    FMU_AddInput(ModelClass_GenericPlugin, "a", "", DDT_Double, nullptr, 0);
    FMU_AddOutput(ModelClass_GenericPlugin, "a", "", DDT_Double, nullptr, 0);
    FMU_AddParam(ModelClass_GenericPlugin, "CfgIF.n", "", DDT_Int, nullptr, 0);
    FMU_AddConfigTxt(ModelClass_GenericPlugin, "Lines", "first", "second", nullptr);
    const std::string longName(300, 'z');   /* longer than any line buffer: written whole */
    FMU_AddOutput(ModelClass_GenericPlugin, longName.c_str(), "N", DDT_Double, nullptr, 16);

    ASSERT_EQ(FMU_WritePlugInterfaces(path.c_str(), "stamp"), 0);
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    EXPECT_NE(text.find("# !!! Automatically generated file, do not edit !!!"), std::string::npos);
    EXPECT_NE(text.find("FileIdent = Kestrion-PlugInterfaces 1\n"), std::string::npos);
    EXPECT_NE(text.find("FileCreator = Kestrion stamp\n"), std::string::npos);
    EXPECT_NE(text.find("FileVersion = 90101\n"), std::string::npos);
    EXPECT_NE(text.find("Modelclass.GenericPlugin.FromKS:\n\tCfgIF.n \"\"\n\ta \"\"\n\tb \"m\"\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Modelclass.GenericPlugin.ToKS:\n\ta \"\"\n\t" + longName + " \"N\"\n"), std::string::npos);
    EXPECT_NE(text.find("Modelclass.GenericPlugin.Param.0.Name = Lines\n"), std::string::npos);
    EXPECT_NE(text.find("Modelclass.GenericPlugin.Param.0.Kind = text\n"), std::string::npos);
    EXPECT_NE(text.find("Modelclass.GenericPlugin.Param.0.Doc:\n\tfirst\n\tsecond\n"), std::string::npos);
    EXPECT_EQ(text.find("Modelclass.Tire."), std::string::npos);

    /* All 45 class names, sorted byte-wise. */
    size_t at = text.find("Modelclasses:\n");
    ASSERT_NE(at, std::string::npos);
    std::istringstream lines(text.substr(at + 14));
    std::vector<std::string> names;
    for (std::string l; std::getline(lines, l) && !l.empty() && l[0] == '\t';)
        names.push_back(l.substr(1));
    ASSERT_EQ(names.size(), 45u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.front(), "Aero");
    EXPECT_EQ(names.back(), "VhclOperator");
    EXPECT_EQ(FMU_PlugInterfacesOutdated(path.c_str()), 0);

    /* Older versions, a file without version and an unwritable place. */
    for (const char* body : {"FileVersion = 90100\n", "FileIdent = Kestrion-PlugInterfaces 1\n"}) {
        std::ofstream(path) << body;
        EXPECT_EQ(FMU_PlugInterfacesOutdated(path.c_str()), 1) << body;
    }
    std::ofstream(path) << "FileVersion = 100000\n";
    EXPECT_EQ(FMU_PlugInterfacesOutdated(path.c_str()), 0);
    gLines.clear();
    EXPECT_NE(FMU_WritePlugInterfaces("/proc/ks/PlugInterfaces", "stamp"), 0);
    EXPECT_TRUE(logged("Failed to write file '/proc/ks/PlugInterfaces'"));
    fs::remove_all(dir);
}

TEST(SimNetStub, KeepsTheDataSetHook)
{
    auto hook = [](tSimNet_VhclData*) {};
    SimNet_SetDataSetHook(hook);
    SimNet_SetDataSetHook(nullptr);
    EXPECT_EQ(SimNet_GetDataSetHook(), +hook);
}

} // namespace
