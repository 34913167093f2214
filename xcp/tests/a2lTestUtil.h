/*
 * Shared pieces of the ASAP2 tests: a fixture with a fresh log and data dictionary, the
 * fixture folder, and a builder of small databases by hand.
 */
#ifndef KS_XCP_TESTS_A2LTESTUTIL_H
#define KS_XCP_TESTS_A2LTESTUTIL_H

#include "xcp/a2l/A2L.h"
#include "xcp/a2l/a2lInt.h"

#include "core/Core.h"
#include "quantities/DDict.h"
#include "xcp/tests/xcpTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace a2ltest {

// Gives a test an empty log and a freshly initialised dictionary, and builds A2L projects in
// memory without parsing a file. SetUp initialises the dictionary before A2L_Init, and TearDown
// cleans it up again. Builder does not depend on the fixture: it owns a project and appends
// records to its single module. Most of its adding methods return the new record's index, and an
// index from compu or linear can be passed to meas as its conversion.
class A2LFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log_Reset();
        DDict_Init();
        A2L_Init();
        unsetenv("ASAP1B");
    }
    void TearDown() override
    {
        unsetenv("ASAP1B");
        DDict_Cleanup();
        Log_Reset();
    }
    static std::string data(const char* name) { return std::string(KS_TEST_DATA_DIR) + "/" + name; }
    static bool logHas(const std::string& text)
    {
        return std::string(Log_MemoryText()).find(text) != std::string::npos;
    }
    static int logCount(const std::string& text)
    {
        std::string log = Log_MemoryText();
        int n = 0;
        // The search resumes one character after each hit, so overlapping matches count: "aa" is
        // found twice in "aaa".
        for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1))
            n++;
        return n;
    }
    /* A folder of this test, removed when the process ends. */
    static std::string tmpDir()
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test's name contains a slash, which would otherwise make a nested
        // folder.
        std::replace(name.begin(), name.end(), '/', '_');
        std::string d = std::filesystem::temp_directory_path().string() + "/ks_a2l_" + std::to_string(getpid()) + "_" + name;
        // A second call in the same test gets the same path and empties it again.
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        xcptest::removeAtExit(d);
        return d;
    }
};

/* One project with one module "M", records added by hand. */
struct Builder {
    tA2LProject* P;
    // One capacity for each array that append fills; the matching counts live in the project and
    // its module.
    int32_t      capMod = 0, capCompu = 0, capMeas = 0, capLayout = 0, capChar = 0;
    Builder()
    {
        P = static_cast<tA2LProject*>(calloc(1, sizeof(tA2LProject)));
        tA2LModule* m = a2l::append(P->Modules, P->nModules, capMod, 1);
        m->Name = a2l::dup("M");
    }
    ~Builder() { A2L_FreeProject(P); }
    tA2LModule& mod() { return P->Modules[0]; }
    int compu(const char* name, int ct, int kind = A2L_Straight, double factor = 1, double offset = 0)
    {
        tA2LCompuMethod* cm = a2l::append(mod().CompuMethods, mod().nCompuMethods, capCompu, 64);
        // The defaults come first, since they would overwrite fields set before them.
        A2L_CompuMethodDefaults(cm);
        cm->Name = a2l::dup(name);
        cm->Unit = a2l::dup("u");
        cm->ConversionType = ct;
        cm->Kind = kind;
        cm->Factor = factor;
        cm->Offset = offset;
        // append has already raised the count, so the new record is the last one; the first call
        // returns 0.
        return mod().nCompuMethods - 1;
    }
    int linear(const char* name, double a, double b)
    {
        int i = compu(name, A2L_CT_LINEAR);
        mod().CompuMethods[i].a = a;
        mod().CompuMethods[i].b = b;
        return i;
    }
    // This returns a reference, not an index. Do not hold it across another meas call, because
    // append may move the array as it grows.
    tA2LMeasurement& meas(const char* name, int dt, int conv = -1, int arraySize = 1)
    {
        tA2LMeasurement* m = a2l::append(mod().Measurements, mod().nMeasurements, capMeas, 64);
        m->Name = a2l::dup(name);
        m->DataType = dt;
        m->Conversion = conv;
        m->ArraySize = arraySize;
        m->RefreshScalingUnit = -1;
        m->RefreshRate = 1;
        // -1 stands for no reference, since 0 is a valid index.
        m->Characteristic = -1;
        return *m;
    }
    int layout(const char* name, int dt, int at)
    {
        tA2LRecordLayout* rl = a2l::append(mod().RecordLayouts, mod().nRecordLayouts, capLayout, 8);
        rl->Name = a2l::dup(name);
        rl->DataType = dt;
        rl->AddressType = at;
        return mod().nRecordLayouts - 1;
    }
    int characteristic(const char* name, const char* deposit)
    {
        tA2LCharacteristic* c = a2l::append(mod().Characteristics, mod().nCharacteristics, capChar, 64);
        c->Name = a2l::dup(name);
        // The layout is referenced by name here, so pass the name given to layout, not the index
        // it returned.
        c->Deposit = a2l::dup(deposit);
        c->Conversion = -1;
        return mod().nCharacteristics - 1;
    }
};

} // namespace a2ltest

#endif
