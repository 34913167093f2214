/* File identities, model-class parameters, bindings and the simulation parameters. */
#include "params/Params.h"
#include "params/infoInt.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Checks how parameter objects are identified, found and bound. A FileIdent or Kind value is split
// into kind and version, a part's parameters are located in a separate file or inside the object
// at hand, and objects are tied to file ids that may own them. infoWith builds an object in
// memory, and the test that asked for it destroys it. A LogCatcher collects the messages, so
// result, version and error text are compared together. Search directories, key-value overrides
// and SimParameters outlive a single object, so a test that sets them clears them again.
tInfo* infoWith(std::initializer_list<std::pair<const char*, const char*>> keys)
{
    tInfo* inf = InfoCreate();
    for (auto& [k, v] : keys)
        InfoSetString(inf, k, v);
    return inf;
}

// Tells a 0 that the callback returned from a 0 given without calling it. It only counts up, so a
// test sets it to 0 before the call it measures.
int changedCalls = 0;
// Answers 1 only for a non-null instance, so a 1 also shows that the recorded instance pointer
// reached the callback.
int paramsChangedYes(void* inst)
{
    changedCalls++;
    return inst ? 1 : 0;
}

} // namespace

TEST(FileIdent, CheckKindAndVersionRange)
{
    struct Case {
        const char* ident;   /* NULL: no FileIdent key */
        const char* kind;
        int lo, hi;
        // ver is expected even after a failure: 'Kestrion-TestRun 4' against 1..3 gives rv -1 but
        // ver 4, and an identity without a number gives 0. Where the kind is missing or wrong it
        // is -1.
        int rv, ver;
        const char* msg;
    } cases[] = {
        {"Kestrion-TestRun 9", "TestRun", 9, 9, 0, 9, ""},
        {"Kestrion-TestRun 9", "TestRun", -1, -1, 0, 9, ""},
        {"Kestrion-SimParameters 3", "SimParameters", 1, 3, 0, 3, ""},
        {"Kestrion-SuspKnC-McPherson 9", "SuspKnC-*", 9, 9, 0, 9, ""},
        {nullptr, "TestRun", 9, 9, -1, -1, "(no associated file): Missing FileIdent"},
        {"", "TestRun", 9, 9, -1, -1, ": Missing FileIdent"},
        {"\v\f", "TestRun", 9, 9, -1, -1, ": Missing FileIdent"},
        {"Kestrion-Vehicle 9", "TestRun", 9, 9, -1, -1,
         ": Unsupported file format (got 'Kestrion-Vehicle', expected 'Kestrion-TestRun')"},
        {"Kestrion-TestRun 8", "TestRun", 9, 9, -1, 8, ": Unsupported version (got 8, expected 9)"},
        {"Kestrion-TestRun 4", "TestRun", 1, 3, -1, 4, ": Unsupported version (got 4, expected 1..3)"},
        {"Kestrion-TestRun", "TestRun", 9, 9, -1, 0, ": Unsupported version (got 0, expected 9)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.ident ? c.ident : "(none)");
        // A null ident leaves the key out altogether, while the empty string creates it without a
        // value; both must be reported as missing.
        tInfo* inf = c.ident ? infoWith({{"FileIdent", c.ident}}) : InfoCreate();
        LogCatcher log;
        int ver = -1;
        EXPECT_EQ(FileIdent_Check(inf, c.kind, c.lo, c.hi, &ver), c.rv);
        EXPECT_EQ(ver, c.ver);
        if (*c.msg) {
            EXPECT_NE(log.errors().find(c.msg), std::string::npos) << log.all();
        } else {
            EXPECT_EQ(log.nErrors(), 0);
        }
        InfoDestroy(inf);
    }
}

// One object carries a FileIdent and a Tire.Kind that name different kinds, MF52 version 3 and
// RTTire version 2, so a result shows which key the call has read.
TEST(FileIdent, ModelClassKindAndVariant)
{
    LogCatcher log;
    tInfo* inf = infoWith({{"FileIdent", "Kestrion-Tire-MF52 3"}, {"Tire.Kind", "RTTire 2"}, {"Plain", "Dummy"}});
    int ver = -1;
    EXPECT_STREQ(FileIdent_CheckModelclass(inf, ModelClass_Tire, "FileIdent", 2, 3, &ver), "MF52");
    EXPECT_EQ(ver, 3);
    EXPECT_STREQ(FileIdent_CheckModelclass(inf, ModelClass_Tire, nullptr, -1, -1, nullptr), "MF52");
    EXPECT_STREQ(FileIdent_CheckModelclass(inf, ModelClass_Tire, "Tire.Kind", -1, -1, &ver), "RTTire");
    EXPECT_EQ(ver, 2);
    EXPECT_STREQ(FileIdent_CheckModelclass(inf, ModelClass_Tire, "Tire", -1, -1, &ver), "RTTire");
    EXPECT_STREQ(FileIdent_CheckKind(inf, "Tire", nullptr, 1, 2, &ver), "RTTire");
    // The key 'Plain' holds 'Dummy' but does not stand in for the missing one: the result is null,
    // and this is the single error counted below.
    EXPECT_STREQ(FileIdent_CheckKind(inf, "Plain", nullptr, 9, 9, &ver), nullptr);   /* no Plain.Kind */
    // No Brake.Kind exists, so the default is split like a stored value: 'Dummy 1' is kind Dummy
    // with version 1, inside 1..1.
    EXPECT_STREQ(FileIdent_CheckKind(inf, "Brake", "Dummy 1", 1, 1, &ver), "Dummy");
    // The variant is taken from the FileIdent; Tire.Kind would have given RTTire.
    EXPECT_STREQ(FileIdent_CheckVariant(inf, "Tire", -1, -1, nullptr), "MF52");
    EXPECT_EQ(log.nErrors(), 1);
    EXPECT_NE(log.errors().find("Missing parameter 'Plain.Kind'"), std::string::npos);

    /* A version mismatch gives its message. */
    log.clear();
    EXPECT_EQ(FileIdent_CheckModelclass(inf, ModelClass_Tire, "FileIdent", 4, 4, &ver), nullptr);
    EXPECT_NE(log.errors().find("Unsupported version (got 3, expected 4)"), std::string::npos) << log.all();
    EXPECT_EQ(FileIdent_CheckKind(inf, "Tire", nullptr, 3, 5, &ver), nullptr);
    EXPECT_NE(log.errors().find("Unsupported version (got 2, expected 3..5)"), std::string::npos) << log.all();
    EXPECT_EQ(FileIdent_CheckModelclass(inf, ModelClass_Brake, "FileIdent", -1, -1, &ver), nullptr);
    EXPECT_NE(log.errors().find("(got 'Kestrion-Tire-MF52', expected 'Kestrion-Brake-<kind>')"), std::string::npos)
        << log.all();
    // The word after the kind must be a version number, so 'x' is rejected even with the range
    // check turned off by -1.
    InfoSetString(inf, "Bad.Kind", "RTTire x");
    EXPECT_EQ(FileIdent_CheckKind(inf, "Bad", nullptr, -1, -1, &ver), nullptr);
    EXPECT_NE(log.errors().find("Illegal value for key 'Bad.Kind'"), std::string::npos);
    InfoDestroy(inf);
}

// Prepares a data folder and two registered brake kinds for tests that follow an FName key to a
// separate file. Each test runs on a fresh fixture object.
class IdentifyTest : public testing::Test {
protected:
    void SetUp() override
    {
        Model_Init();
        tModelClassDescr d{};
        Model_RegisterStd(ModelClass_Brake, "HydStd", &d);
        Model_RegisterStdAnyVer(ModelClass_Brake, "HydAny", &d);
        // Version 8 must fail for HydStd and 4 must pass for HydAny, while brake_ok.par has the 9
        // that HydStd needs.
        writeText(dir / "Data/Misc/brake_std.par", INFO_HEADER_LINE "\nFileIdent = Kestrion-Brake-HydStd 8\n");
        writeText(dir / "Data/Misc/brake_any.par", INFO_HEADER_LINE "\nFileIdent = Kestrion-Brake-HydAny 4\n");
        writeText(dir / "Data/Misc/brake_ok.par", INFO_HEADER_LINE "\nFileIdent = Kestrion-Brake-HydStd 9\n");
        writeText(dir / "Data/VehicleControl/vc.par", INFO_HEADER_LINE "\nFileIdent = Kestrion-VehicleControl-Gen 1\n");
        // A named string keeps the characters alive while dirs points to them; the list ends with
        // a null pointer.
        std::string data = dir / "Data";
        const char* dirs[] = {data.c_str(), nullptr};
        InfoSetSearchDirs(dirs);
    }
    void TearDown() override
    {
        // The search list is global and would otherwise still name this test's folder when the
        // next test runs.
        InfoSetSearchDirs(nullptr);
        Model_Cleanup();
    }
    ScratchDir dir;
};

TEST_F(IdentifyTest, SeparateFileKindValueOrDefault)
{
    LogCatcher log;
    tInfo* vhcl = infoWith({{"Brake.FName", "brake_ok.par"}, {"Steer.Kind", "Pfeffer 2"}, {"Empty.Kind", ""},
                            {"VehicleControl.FName", "vc.par"}});
    tIdentifiedParams ip;

    tInfo* p = Vehicle_IdentifyParams(&ip, vhcl, ModelClass_Brake, "Brake", nullptr);
    ASSERT_NE(p, nullptr);
    // Parameters from a separate file come in an object of their own, which the caller destroys;
    // SeparateFile tells the two cases apart.
    EXPECT_NE(p, vhcl);
    EXPECT_EQ(ip.Info, p);
    EXPECT_EQ(ip.SeparateFile, 1);
    EXPECT_EQ(ip.Version, 9);
    EXPECT_STREQ(ip.KindName, "HydStd");
    InfoDestroy(p);

    p = Testrun_IdentifyParams(&ip, vhcl, ModelClass_VehicleControl, "VehicleControl", nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(ip.KindName, "Gen");
    InfoDestroy(p);

    // With the kind given inside vhcl the result is vhcl itself, so it must not be destroyed a
    // second time through the returned pointer.
    EXPECT_EQ(Vehicle_IdentifyParams(&ip, vhcl, ModelClass_Steering, "Steer", nullptr), vhcl);
    EXPECT_EQ(ip.SeparateFile, 0);
    EXPECT_EQ(ip.Version, 2);
    EXPECT_STREQ(ip.KindName, "Pfeffer");
    // Held across the next call, which fills the same record with another name.
    const char* kept = ip.KindName;

    EXPECT_EQ(Vehicle_IdentifyParams(&ip, vhcl, ModelClass_Aero, "Empty", "Coeff6x1 1"), vhcl);
    EXPECT_STREQ(ip.KindName, "Coeff6x1");
    EXPECT_STREQ(kept, "Pfeffer");   /* an earlier record keeps its name */
    EXPECT_EQ(log.nErrors(), 0) << log.all();

    // With neither kind nor default the result is still vhcl, so a caller has to test KindName to
    // notice the failure.
    EXPECT_EQ(Vehicle_IdentifyParams(&ip, vhcl, ModelClass_Aero, "Aero", nullptr), vhcl);
    EXPECT_EQ(ip.KindName, nullptr);
    EXPECT_NE(log.errors().find(": Missing parameter 'Aero.Kind'"), std::string::npos) << log.all();
    InfoDestroy(vhcl);
}

TEST_F(IdentifyTest, SeparateFileVersionRuleAndFailures)
{
    LogCatcher log;
    tIdentifiedParams ip;
    /* A kind registered "Std" must have version 9 in its separate file; "AnyVer" takes any. */
    tInfo* vhcl = infoWith({{"Brake.FName", "brake_std.par"}});
    // The file was read, so an object comes back and must be destroyed although its version is
    // refused; the null KindName marks the failure.
    tInfo* p = Vehicle_IdentifyParams(&ip, vhcl, ModelClass_Brake, "Brake", nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ip.KindName, nullptr);
    EXPECT_NE(log.errors().find("brake_std.par: Unsupported version (got 8, expected 9)"), std::string::npos)
        << log.all();
    InfoDestroy(p);
    InfoDestroy(vhcl);

    log.clear();
    vhcl = infoWith({{"Brake.FName", "brake_any.par"}});
    p = Vehicle_IdentifyParams(&ip, vhcl, ModelClass_Brake, "Brake", nullptr);
    EXPECT_STREQ(ip.KindName, "HydAny");
    EXPECT_EQ(ip.Version, 4);
    EXPECT_EQ(log.nErrors(), 0) << log.all();
    InfoDestroy(p);
    InfoDestroy(vhcl);

    vhcl = infoWith({{"Brake.FName", "brake_ok.par"}, {"Brake.Kind", "HydStd"}});
    EXPECT_EQ(Vehicle_IdentifyParams(&ip, vhcl, ModelClass_Brake, "Brake", nullptr), nullptr);
    EXPECT_NE(log.errors().find(": It's not allowed to use keys 'Brake.FName' and 'Brake.Kind' together"),
              std::string::npos);
    InfoDestroy(vhcl);

    vhcl = infoWith({{"Brake.FName", "missing.par"}});
    EXPECT_EQ(Vehicle_IdentifyParams(&ip, vhcl, ModelClass_Brake, "Brake", nullptr), nullptr);
    EXPECT_NE(log.errors().find("Brake: Can't read file 'Misc/missing.par'"), std::string::npos) << log.all();
    EXPECT_EQ(FileIdent_FindSeparateFile(vhcl, "Other"), vhcl);
    InfoDestroy(vhcl);
}

TEST(InfoParam, BindOwnershipAndChecks)
{
    LogCatcher log;
    EXPECT_EQ(InfoParam_Bind(114, nullptr), -1);
    EXPECT_NE(log.errors().find("InfoParam_Bind(): Invalid file id 114"), std::string::npos);
    EXPECT_EQ(InfoParam_Bind(-1, nullptr), 0);

    /* Tagging: the id's name, so its "Tag:key" overrides apply. */
    InfoSetKeyValue("TireFL:Radius", "0.3");
    // This object has no keys of its own, so the 0.3 can only come from the override.
    tInfo* a = InfoCreate();
    EXPECT_EQ(InfoParam_Bind(InfoParamId_TireFL, a), 0);
    EXPECT_STREQ(iGetString(a, "Radius"), "0.3");
    InfoClearKeyValues();

    /* An owned object shared with another id survives the rebind and is owned there. */
    EXPECT_EQ(InfoParam_Bind(InfoParamId_TireFR, a), 0);
    // Makes the TireFL binding the owner while TireFR holds the same object; unbinding TireFL must
    // hand the ownership over instead of destroying it.
    EXPECT_EQ(InfoParam_MarkForDeletion(InfoParamId_TireFL), 0);
    EXPECT_EQ(InfoParam_Bind(InfoParamId_TireFL, nullptr), 0);
    EXPECT_EQ(infoParamBound(InfoParamId_TireFR), a);
    EXPECT_TRUE(infoIsLive(a));
    /* ... and is destroyed when that id is rebound. */
    tInfo* b = InfoCreate();
    EXPECT_EQ(InfoParam_Bind(InfoParamId_TireFR, b), 0);
    EXPECT_FALSE(infoIsLive(a));
    /* Not owned: the caller keeps it; destroying it clears the binding. */
    EXPECT_EQ(InfoParam_Bind(InfoParamId_TireFR, nullptr), 0);
    EXPECT_TRUE(infoIsLive(b));
    EXPECT_EQ(InfoParam_Bind(InfoParamId_Road, b), 0);
    InfoDestroy(b);
    EXPECT_EQ(infoParamBound(InfoParamId_Road), nullptr);

    /* Parameters-changed: slot 8 for tires, 10 for the steering. */
    tModelClassDescr d{};
    // Only slot 8 is filled, so this descriptor answers for a tire but has nothing for the
    // steering.
    Model_SetSlot(&d, 8, paramsChangedYes);
    int inst = 0;
    tInfo* c = InfoCreate();
    InfoParam_Bind(InfoParamId_TireRL, c);
    EXPECT_EQ(InfoParam_CheckParamsChanged(InfoParamId_TireRL), 0);   /* no kind recorded */
    InfoParam_GetModelDescr(InfoParamId_TireRL, &d, &inst);
    EXPECT_EQ(InfoParam_CheckParamsChanged(InfoParamId_TireRL), 1);
    InfoParam_Bind(InfoParamId_Steering, c);
    InfoParam_GetModelDescr(InfoParamId_Steering, &d, &inst);
    // The tire check has already raised the counter; starting from 0 shows that an empty slot
    // leads to no call.
    changedCalls = 0;
    EXPECT_EQ(InfoParam_CheckParamsChanged(InfoParamId_Steering), 0);
    EXPECT_EQ(changedCalls, 0);
    tModelClassDescr s{};
    Model_SetSlot(&s, 10, paramsChangedYes);
    InfoParam_GetModelDescr(InfoParamId_Steering, &s, &inst);
    EXPECT_EQ(InfoParam_CheckParamsChanged(InfoParamId_Steering), 1);
    InfoDestroy(c);
    // The descriptor with its callback was recorded, but the bound object is gone, so the answer
    // falls back to 0.
    EXPECT_EQ(InfoParam_CheckParamsChanged(InfoParamId_Steering), 0);

    /* InfoParam_Read: the binding owns what it read. */
    ScratchDir dir;
    writeText(dir / "r.par", INFO_HEADER_LINE "\nX = 1\n");
    tInfo* r = InfoParam_Read(InfoParamId_Aero, (dir / "r.par").c_str(), "Aero");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(iGetInt(r, "X"), 1);
    // A failed read gives null. The test does not destroy r itself: it must be gone once the id is
    // unbound.
    EXPECT_EQ(InfoParam_Read(InfoParamId_Aero, (dir / "none.par").c_str(), "Aero"), nullptr);
    EXPECT_EQ(InfoParam_Bind(InfoParamId_Aero, nullptr), 0);
    EXPECT_FALSE(infoIsLive(r));
}

// Names are compared as whole words: 'DriveLine' is not found although 'DriveLine-Gen' is listed.
// Tabs and repeated blanks separate the words, and a lone * stands for any name.
TEST(SimParam, IsAddQuant)
{
    EXPECT_EQ(SimParam_IsAddQuant("DriveLine-Gen"), 0);
    SimParameters = infoWith({{"DataDict.AddQuants", "Brake\tDriveLine-Gen  Susp"}});
    EXPECT_EQ(SimParam_IsAddQuant("DriveLine-Gen"), 1);
    EXPECT_EQ(SimParam_IsAddQuant("Susp"), 1);
    EXPECT_EQ(SimParam_IsAddQuant("DriveLine"), 0);
    InfoSetString(SimParameters, "DataDict.AddQuants", "*");
    EXPECT_EQ(SimParam_IsAddQuant("Anything"), 1);
    InfoDestroy(SimParameters);
    // Destroying the object also clears the global pointer, so the next query finds no parameters
    // instead of a dangling pointer.
    EXPECT_EQ(SimParameters, nullptr);
    EXPECT_EQ(SimParam_IsAddQuant("Anything"), 0);
}
