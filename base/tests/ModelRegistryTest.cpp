/*
 * Drives the model registry through its whole life: descriptors are registered under a class
 * number and a name, then found again by a value string holding the name and an optional version.
 * The fixture starts each test with an initialised registry and a log hook that collects error
 * lines, so a test can check both the return code and the message of a refusal. Descriptors carry
 * an integer mark, which tells a lookup's caller which registration was found. The registry, the
 * log and the FMU hooks are shared by the process, so TearDown takes them back in a fixed order.
 */
#include "base/Model.h"

#include "base/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gErrors;

// Lines of kind 2 are kept for the tests. The 1 returned swallows every line, whatever its kind,
// so nothing is left in the log itself.
int captureErrors(int kind, const char* line)
{
    if (kind == 2)
        gErrors.emplace_back(line);
    return 1;
}

int gDeclCalls;
void* gDeclArg;
void countDecl(void* inst)
{
    gDeclCalls++;
    gDeclArg = inst;
}

/* Kinds are told apart by the integer in slot 10. */
tModelClassDescr makeDescr(int version, int compat, intptr_t mark)
{
    // Starting from an empty descriptor matters: a slot no test sets must read as null, as the
    // check of Model_NewFunc() further down expects.
    tModelClassDescr d{};
    d.Version = version;
    d.CompatVersion = compat;
    Model_SetSlotInt(&d, 10, mark);
    return d;
}

// -1 stands for "nothing found", so lookup tables can hold a plain number for a miss. No
// descriptor may use -1 as its mark.
intptr_t markOf(const tModelClassDescr* d)
{
    return d ? Model_SlotInt(d, 10) : -1;
}

tModelClassDescr gProxy;
std::vector<std::pair<int, std::string>> gFmuAsked;
// Notes each question in order before answering, so a test can check which names were passed on
// and which were not. Only "FmuKind" has an answer, in whatever class it is asked for.
const tModelClassDescr* fmuLookup(int cls, const char* kind)
{
    gFmuAsked.emplace_back(cls, kind);
    return std::string(kind) == "FmuKind" ? &gProxy : nullptr;
}

class ModelRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log_Reset();
        Log_SetHook(captureErrors);
        gErrors.clear();
        gDeclCalls = 0;
        // A non-null start value: when a test later finds null here, countDecl() must really have
        // been called with null.
        gDeclArg = &gDeclCalls;
        gFmuAsked.clear();
        Model_Init();
    }
    void TearDown() override
    {
        // The FMU functions are taken out before Model_Cleanup(), so the cleanup here doesn't run
        // a function that a test installed.
        Model_SetFMULookup(nullptr);
        Model_SetFMUInitCleanup(nullptr, nullptr);
        Model_Cleanup();
        Log_SetHook(nullptr);
        Log_Reset();
    }
};

TEST_F(ModelRegistryTest, UnsupportedClassIsRefusedWithItsMessage)
{
    const tModelClassDescr d = makeDescr(1, 1, 1);
    struct Case {
        int cls;
        const char* msg;
    };
    // 0 and 46 lie just outside the range at either end. The number is printed as unsigned 32 bit,
    // so -1 appears as 4294967295.
    const Case cases[] = {
        {0, "Model_Register(): Unsupported model class 'ModelClass_0'/0 for model 'K'"},
        {46, "Model_Register(): Unsupported model class 'ModelClass_46'/46 for model 'K'"},
        {-1, "Model_Register(): Unsupported model class 'ModelClass_4294967295'/4294967295 for model 'K'"},
    };
    for (const auto& c : cases) {
        gErrors.clear();
        EXPECT_EQ(Model_RegisterStd(c.cls, "K", &d), -2) << c.cls;
        ASSERT_EQ(gErrors.size(), 1u) << c.cls;
        // The message is searched for, not compared, because an error line also carries its prefix
        // and newline.
        EXPECT_NE(gErrors[0].find(c.msg), std::string::npos) << gErrors[0];
        EXPECT_EQ(Model_Lookup(c.cls, "K"), nullptr);
    }
    // Both ends of the range are themselves valid, and one name can be registered in both classes.
    EXPECT_EQ(Model_RegisterStd(ModelClass_First, "K", &d), 0);
    EXPECT_EQ(Model_RegisterStd(ModelClass_Last, "K", &d), 0);
}

TEST_F(ModelRegistryTest, OverlappingVersionRangesAreRefused)
{
    tModelClassDescr d = makeDescr(4, 3, 1);
    ASSERT_EQ(Model_RegisterStd(ModelClass_Tire, "MF", &d), 0);

    struct Case {
        int version, compat;
        int expect;
        const char* msg;   /* for -4 */
    };
    // A descriptor covers the versions from compat up to version, so 4/3 holds 3 and 4. 5/4 is
    // refused because both hold 4, while 2/1 and 6/5 only touch the range. The order matters: the
    // last case, read as 1/1, clashes with the 2/1 accepted two cases earlier.
    const Case cases[] = {
        {5, 4, -4, "Model_Register(): Tire model 'MF' already registered, tried to register version 5/4, found 4/3"},
        {3, 0, -4, "tried to register version 3/3, found 4/3"},   /* compat 0 becomes the version */
        {9, 1, -4, "tried to register version 9/1, found 4/3"},   /* encloses the range */
        {2, 1, 0, nullptr},
        {6, 5, 0, nullptr},
        {0, 0, -4, "tried to register version 1/1, found 2/1"},   /* version 0 becomes 1/1 */
    };
    for (const auto& c : cases) {
        gErrors.clear();
        d = makeDescr(c.version, c.compat, 2);
        EXPECT_EQ(Model_RegisterStd(ModelClass_Tire, "MF", &d), c.expect) << c.version << "/" << c.compat;
        if (c.msg) {
            ASSERT_EQ(gErrors.size(), 1u);
            EXPECT_NE(gErrors[0].find(c.msg), std::string::npos) << gErrors[0];
        } else {
            EXPECT_TRUE(gErrors.empty());
        }
    }
    /* The same name in another class, or another name, is a different kind. */
    d = makeDescr(4, 3, 3);
    // This is the same 4/3 as the first registration. It is accepted because class and name
    // together make the key.
    EXPECT_EQ(Model_RegisterStd(ModelClass_Brake, "MF", &d), 0);
    EXPECT_EQ(Model_RegisterStd(ModelClass_Tire, "MF2", &d), 0);
}

TEST_F(ModelRegistryTest, LookupMatchesVersionsAndPrefersTheLatestRegistration)
{
    /* Registered in this order: v5, then v1..3, then v7 (compat 7). */
    tModelClassDescr d = makeDescr(5, 5, 50);
    ASSERT_EQ(Model_RegisterStd(ModelClass_Brake, "Hyd", &d), 0);
    // Covers versions 1 to 3 and so leaves a gap at 4 before the 5 registered above.
    d = makeDescr(3, 1, 31);
    ASSERT_EQ(Model_RegisterStd(ModelClass_Brake, "Hyd", &d), 0);
    d = makeDescr(7, 0, 70);
    ASSERT_EQ(Model_RegisterStd(ModelClass_Brake, "Hyd", &d), 0);
    d = makeDescr(1, 1, 99);
    ASSERT_EQ(Model_RegisterStd(ModelClass_Brake, "Other", &d), 0);

    struct Case {
        const char* value;
        intptr_t mark;   /* -1: none */
    };
    // A version has to lie inside a registered range; there is no rounding to a near one. 2 is
    // found in 1..3, but 4 and 6 fall in the gaps. 7 with compat 0 counts as 7/7. Version 0 acts
    // like no version, whereas -1 is read as a number and matches nothing.
    const Case cases[] = {
        {"Hyd", 70},          /* no version: the latest registration, not the highest version */
        {"Hyd 0", 70},
        {"  Hyd   1  ", 31},
        {"Hyd 2", 31},
        {"Hyd 3", 31},
        {"Hyd 4", -1},
        {"Hyd 5", 50},
        {"Hyd 6", -1},
        {"Hyd 7", 70},
        {"Hyd -1", -1},
        {"Hyd x", 70},        /* an unreadable version counts as none */
        {"hyd", -1},          /* names are case-sensitive */
        {"Hy", -1},
        {"Other 1", 99},
        {"", -1},
        {"   ", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(markOf(Model_Lookup(ModelClass_Brake, c.value)), c.mark) << "'" << c.value << "'";

    EXPECT_EQ(Model_Lookup(ModelClass_Tire, "Hyd"), nullptr);
    EXPECT_EQ(Model_Lookup(ModelClass_Brake, nullptr), nullptr);
    EXPECT_EQ(Model_Lookup(0, "Hyd"), nullptr);

    /* A name longer than the scan width is cut, never overrun. */
    const std::string longName(300, 'x');
    EXPECT_EQ(Model_Lookup(ModelClass_Brake, (longName + " 1").c_str()), nullptr);
}

TEST_F(ModelRegistryTest, LookupFlagsGivesTheRegistrationFlags)
{
    const tModelClassDescr d = makeDescr(1, 1, 1);
    ASSERT_EQ(Model_RegisterStd(ModelClass_PTEngine, "Std", &d), 0);
    ASSERT_EQ(Model_RegisterStdAnyVer(ModelClass_PTEngine, "Any", &d), 0);
    ASSERT_EQ(Model_RegisterUser(ModelClass_PTEngine, "User", &d), 0);
    ASSERT_EQ(Model_Register(ModelClass_PTEngine, "Own", &d, 7), 0);

    // The first three calls set the flags themselves (1, 3 and 0); Model_Register() stores the 7
    // it is given unchanged.
    const std::pair<const char*, int> cases[] = {{"Std", 1}, {"Any 1", 3}, {"User", 0}, {"Own", 7}};
    for (const auto& [value, flags] : cases) {
        // -5 is none of the expected flags, so a lookup that forgot to write its result would be
        // noticed.
        int f = -5;
        EXPECT_NE(Model_LookupFlags(ModelClass_PTEngine, value, &f), nullptr) << value;
        EXPECT_EQ(f, flags) << value;
    }
    int f = -5;
    EXPECT_EQ(Model_LookupFlags(ModelClass_PTEngine, "Std 2", &f), nullptr);
    EXPECT_EQ(f, -5);   /* untouched without a match */
}

TEST_F(ModelRegistryTest, UnmatchedKindsFallBackToTheFMULookup)
{
    const tModelClassDescr d = makeDescr(2, 2, 20);
    ASSERT_EQ(Model_RegisterStd(ModelClass_UserDriver, "Compiled", &d), 0);
    // The proxy is never registered. The lookup must hand out this very address, which is why
    // pointers are compared below and not marks.
    gProxy = makeDescr(0, 0, 777);

    /* Not installed: no fallback. */
    EXPECT_EQ(Model_Lookup(ModelClass_UserDriver, "FmuKind 1"), nullptr);

    Model_SetFMULookup(fmuLookup);
    int flags = -5;
    EXPECT_EQ(Model_LookupFlags(ModelClass_UserDriver, "FmuKind 3", &flags), &gProxy);
    // A kind from the FMU lookup has no registration of its own, and its flags are reported as 0.
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(Model_Lookup(ModelClass_UserDriver, "Unknown"), nullptr);
    /* A compiled kind that matches never reaches the FMU lookup; one whose version does not
     * match does, with the name alone. */
    EXPECT_EQ(markOf(Model_Lookup(ModelClass_UserDriver, "Compiled 2")), 20);
    EXPECT_EQ(Model_Lookup(ModelClass_UserDriver, "Compiled 9"), nullptr);
    EXPECT_EQ(Model_Lookup(ModelClass_UserDriver, ""), nullptr);

    // The query before the lookup was installed, the matching "Compiled 2" and the empty value are
    // absent. "FmuKind 3" and "Compiled 9" arrive without their version.
    const std::vector<std::pair<int, std::string>> asked = {
        {ModelClass_UserDriver, "FmuKind"},
        {ModelClass_UserDriver, "Unknown"},
        {ModelClass_UserDriver, "Compiled"},
    };
    EXPECT_EQ(gFmuAsked, asked);
    EXPECT_TRUE(gErrors.empty());   /* lookups never log */
}

TEST_F(ModelRegistryTest, DescriptorIsCopiedAndStaysPut)
{
    tModelClassDescr d = makeDescr(0, 0, 5);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, countDecl);
    Model_SetSlot(&d, 8, ParamsChanged_IgnoreCheck);
    Model_SetSlotInt(&d, 9, 1);   /* the tire's OwnRoadContact */
    ASSERT_EQ(Model_RegisterStd(ModelClass_Tire, "A", &d), 0);
    ASSERT_EQ(Model_RegisterStd(ModelClass_Tire, "B", &d), 0);   /* one descriptor, two kinds */

    /* DeclQuants once per registration, without an instance. */
    EXPECT_EQ(gDeclCalls, 2);
    EXPECT_EQ(gDeclArg, nullptr);

    /* The caller's descriptor is neither kept nor changed. */
    Model_SetSlotInt(&d, 10, 6);
    Model_SetSlotInt(&d, 9, 0);
    const tModelClassDescr* a = Model_Lookup(ModelClass_Tire, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, &d);
    EXPECT_EQ(d.Version, 0);
    // The version 0/0 was raised to 1/1 in the copy only; the caller's descriptor still says 0.
    EXPECT_EQ(a->Version, 1);
    EXPECT_EQ(a->CompatVersion, 1);
    EXPECT_EQ(markOf(a), 5);
    EXPECT_EQ(Model_SlotInt(a, 9), 1);
    EXPECT_EQ(Model_DeclQuantsFunc(a), &countDecl);
    // The caller names the function's type, here int(void*). It must match the function put into
    // the slot, since calling through another type is undefined.
    auto changed = Model_SlotFunc<int(void*)>(a, 8);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed(nullptr), 0);
    EXPECT_EQ(Model_NewFunc(a), nullptr);

    /* Later registrations do not move what a lookup handed out. */
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(Model_RegisterStd(ModelClass_Aero, ("K" + std::to_string(i)).c_str(), &d), 0);
    EXPECT_EQ(Model_Lookup(ModelClass_Tire, "A"), a);
    EXPECT_EQ(markOf(a), 5);

    /* A refused registration does not declare anything. */
    gDeclCalls = 0;
    EXPECT_EQ(Model_RegisterStd(ModelClass_Tire, "A", &d), -4);
    EXPECT_EQ(gDeclCalls, 0);
}

TEST_F(ModelRegistryTest, ClassNames)
{
    // A number without a name gets "ModelClass_" and its unsigned value, inside the valid range
    // (29, 38, 45) as well as outside it.
    const std::pair<int, const char*> cases[] = {
        {1, "Environment"},      {2, "PTEngineCU"},   {20, "Tire"},          {22, "Aero"},
        {24, "SuspEF_Spring"},   {28, "GenericPlugin"}, {30, "UserDriver"}, {31, "TrfFollow"},
        {32, "VehicleControl"},  {33, "VhclOperator"}, {40, "SuspKnC"},   {43, "Vehicle"},
        {0, "ModelClass_0"},     {29, "ModelClass_29"}, {38, "ModelClass_38"}, {45, "ModelClass_45"},
        {46, "ModelClass_46"},   {-2, "ModelClass_4294967294"},
    };
    for (const auto& [cls, name] : cases)
        EXPECT_STREQ(ModelClass_Name(cls), name) << cls;

    /* Every named class maps back to its number. */
    int named = 0;
    for (int cls = ModelClass_First; cls <= ModelClass_Last; cls++) {
        std::string name = ModelClass_Name(cls);
        // rfind() with position 0 tests for a prefix. Such made-up names don't map back:
        // ModelClass_FromName() gives 0, which is no valid class and so can mean "unknown".
        if (name.rfind("ModelClass_", 0) == 0) {
            EXPECT_EQ(ModelClass_FromName(name.c_str()), 0) << name;
            continue;
        }
        named++;
        EXPECT_EQ(ModelClass_FromName(name.c_str()), cls) << name;
    }
    // Pins the number of named classes, so adding or removing a name needs a change here too.
    EXPECT_EQ(named, 41);
    EXPECT_EQ(ModelClass_FromName("tire"), 0);
    EXPECT_EQ(ModelClass_FromName(""), 0);
    EXPECT_EQ(ModelClass_FromName(nullptr), 0);
}

int gFmuInit, gFmuCleanup;

TEST_F(ModelRegistryTest, InitAndCleanupEmptyTheRegistryAndCallTheFMUHooks)
{
    gFmuInit = gFmuCleanup = 0;
    // Installed after SetUp() has already called Model_Init(), so the counters see only the two
    // calls made in this test.
    Model_SetFMUInitCleanup([] { gFmuInit++; }, [] { gFmuCleanup++; });
    const tModelClassDescr d = makeDescr(1, 1, 1);
    ASSERT_EQ(Model_RegisterStd(ModelClass_Steering, "K", &d), 0);

    Model_Cleanup();
    EXPECT_EQ(gFmuCleanup, 1);
    EXPECT_EQ(Model_Lookup(ModelClass_Steering, "K"), nullptr);

    Model_Init();
    EXPECT_EQ(gFmuInit, 1);
    // Same name and version as before: an entry that survived the cleanup would give -4.
    EXPECT_EQ(Model_RegisterStd(ModelClass_Steering, "K", &d), 0);   /* no leftover to clash with */
}

} // namespace
