#include "quantities/DDict.h"
#include "core/Core.h"
#include "params/Info.h"
#include "params/InfoAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class DDictTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log_Reset();
        DDict_Init();
    }
    void TearDown() override
    {
        DDict_Cleanup();
        Log_Reset();
    }
};

TEST_F(DDictTest, DefineFindAndPrefixes)
{
    double v = 1.5, v2 = 2.5;
    int32_t i = 7;
    tDDictPrefix* p = DDictPrefixNew("Car.%s.", "FL");
    tDDictEntry* e = DDefDouble(p, "rotv", "rad/s", &v, DVA_VC);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->Name, "Car.FL.rotv");
    EXPECT_STREQ(e->Unit, "rad/s");
    EXPECT_EQ(e->Place, DVA_VC);
    EXPECT_EQ(DDictFind("Car.FL.rotv"), e);
    EXPECT_EQ(DDictFind("Car.FL"), nullptr);
    DDictPrefixSet(p, "Car.%s.", "FR");
    tDDictEntry* e2 = DDefInt(p, "n", "", &i, DVA_None);
    EXPECT_STREQ(e2->Name, "Car.FR.n");
    DDictPrefixDelete(p);
    EXPECT_EQ(DDictFind("Car.FR.n"), e2);   /* definitions outlive the prefix */

    /* the same name and type again moves the address; the entry stays */
    EXPECT_EQ(DDefDouble(nullptr, "Car.FL.rotv", "rad/s", &v2, DVA_DM), e);
    EXPECT_EQ(e->Addr, &v2);
    EXPECT_EQ(e->Place, DVA_DM);
    EXPECT_DOUBLE_EQ(DDictRead(e), 2.5);

    /* a type change is refused */
    int32_t other = 0;
    EXPECT_EQ(DDefInt(nullptr, "Car.FL.rotv", "", &other, DVA_None), nullptr);
    EXPECT_EQ(Log_nError.load(), 1);
    EXPECT_NE(std::string(Log_MemoryText()).find(
                  "DDictDefXXX(\"Car.FL.rotv\", ...): Type change from 'double' to 'int' not permitted"),
              std::string::npos);

    int type = -1;
    tDDictReadFunc rd = nullptr;
    tDDictWriteFunc wr = nullptr;
    EXPECT_EQ(DDictLookup("Car.FR.n", &type, &rd, &wr), &i);
    EXPECT_EQ(type, DDT_Int);
    wr(&i, 41.6);
    EXPECT_EQ(i, 42);
    EXPECT_DOUBLE_EQ(rd(&i), 42.0);
    EXPECT_EQ(DDictLookup("nothing", &type, nullptr, nullptr), nullptr);
}

/* A quantity counts as read from the first lookup by name on, and stays so; the generation
 * changes exactly when an answer may have changed, so a module may keep its answer between. */
TEST_F(DDictTest, ReadersMarkWhatTheyRead)
{
    double a = 1, b = 2, c = 3, d = 4;
    DDefDouble(nullptr, "Q.a", "", &a, DVA_None);
    DDefDouble(nullptr, "Q.b", "", &b, DVA_None);
    DDefDouble(nullptr, "Q.c", "", &c, DVA_None);
    tDDictEntry* ed = DDefDouble(nullptr, "Q.d", "", &d, DVA_None);
    for (const char* n : {"Q.a", "Q.b", "Q.c", "Q.d"})
        EXPECT_EQ(DDictIsRead(n), 0) << n;   /* a definition and the question itself are no reads */
    EXPECT_EQ(DDictIsRead("Q.none"), 1);     /* unknown: someone else may hold it */
    EXPECT_EQ(DDictIsRead(nullptr), 1);

    struct Step {
        const char* what;
        void (*act)(tDDictEntry* ed);
        const char* nowRead;
    };
    const Step steps[] = {
        {"find", [](tDDictEntry*) { DDictFind("Q.a"); }, "Q.a"},
        {"lookup", [](tDDictEntry*) { DDictLookup("Q.b", nullptr, nullptr, nullptr); }, "Q.b"},
        {"placeholder call", [](tDDictEntry*) { DDictGetOrPlaceholder("Q.c"); }, "Q.c"},
        {"mark", [](tDDictEntry* e) { DDictMarkRead(e); }, "Q.d"},
    };
    for (const Step& st : steps) {
        const unsigned g0 = DDictReadGen();
        st.act(ed);
        EXPECT_EQ(DDictIsRead(st.nowRead), 1) << st.what;
        const unsigned g1 = DDictReadGen();
        EXPECT_NE(g1, g0) << st.what;
        st.act(ed);   /* read again: nothing new */
        EXPECT_EQ(DDictReadGen(), g1) << st.what;
    }
    DDictMarkRead(nullptr);

    /* a name an expression took before its declaration stays read once declared */
    DDictGetOrPlaceholder("Q.late");
    double late = 0;
    unsigned g = DDictReadGen();
    DDefDouble(nullptr, "Q.late", "", &late, DVA_None);
    EXPECT_EQ(DDictIsRead("Q.late"), 1);
    /* a new entry changes the generation: a name unknown a moment ago may now be unread */
    double e = 0;
    EXPECT_EQ(DDictIsRead("Q.e"), 1);
    g = DDictReadGen();
    DDefDouble(nullptr, "Q.e", "", &e, DVA_None);
    EXPECT_NE(DDictReadGen(), g);
    EXPECT_EQ(DDictIsRead("Q.e"), 0);

    /* readers of every value are counted */
    g = DDictReadGen();
    DDictReadAllBegin();
    DDictReadAllBegin();
    EXPECT_NE(DDictReadGen(), g);
    EXPECT_EQ(DDictIsRead("Q.e"), 1);
    DDictReadAllEnd();
    EXPECT_EQ(DDictIsRead("Q.e"), 1);
    g = DDictReadGen();
    DDictReadAllEnd();
    EXPECT_NE(DDictReadGen(), g);
    EXPECT_EQ(DDictIsRead("Q.e"), 0);
    DDictReadAllEnd();   /* one end too many changes nothing */
    EXPECT_EQ(DDictIsRead("Q.e"), 0);

    /* a cleanup forgets the marks, and a module's kept answer with them */
    g = DDictReadGen();
    DDict_Cleanup();
    EXPECT_NE(DDictReadGen(), g);
    EXPECT_EQ(DDictIsRead("Q.a"), 1);   /* no dictionary: nothing can be ruled out */
    DDict_Init();
    DDefDouble(nullptr, "Q.a", "", &a, DVA_None);
    EXPECT_EQ(DDictIsRead("Q.a"), 0);
}

TEST_F(DDictTest, EveryTypeReadsAndWritesWithinItsRange)
{
    struct Case {
        int type;
        double in, out;
    };
    const Case cases[] = {
        {DDT_Double, 1e300, 1e300}, {DDT_Float, 0.5, 0.5},       {DDT_LLong, -3e12, -3e12},
        {DDT_ULLong, -1, 0},        {DDT_Int, 2.5e9, 2147483647}, {DDT_UInt, 4e9, 4e9},
        {DDT_Short, -40000, -32768}, {DDT_UShort, 70000, 65535}, {DDT_Char, 127.4, 127},
        {DDT_UChar, 255.6, 255},    {DDT_Int, NAN, 0},           {DDT_Char, -2.5, -2},
    };
    alignas(8) unsigned char buf[8] = {};
    for (const Case& c : cases) {
        DDTypeInfo[c.type].Write(buf, c.in);
        EXPECT_DOUBLE_EQ(DDTypeInfo[c.type].Read(buf), c.out) << DDictTypeName(c.type) << " " << c.in;
    }
}

TEST_F(DDictTest, VectorsStatesFlagsAndPlaces)
{
    double vec[3] = {1, 2, 3};
    DDefVecDouble4(nullptr, "Fr1.v", "m/s", vec, DVA_None);
    DDefVecDoubleNoDot(nullptr, "Fr1.a", "m/s^2", vec, DVA_None);
    ASSERT_NE(DDictFind("Fr1.v.y"), nullptr);
    EXPECT_EQ(DDictFind("Fr1.v.y")->Addr, &vec[1]);
    EXPECT_TRUE(DDictFind("Fr1.v.z")->Flags & DDICT_FLAG_DOUBLE4);
    EXPECT_EQ(DDictFind("Fr1.az")->Addr, &vec[2]);

    int32_t s = 0;
    tDDictEntry* e = DDefInt(nullptr, "Sensor.Flag", "", &s, DVA_IO_Out);
    EXPECT_EQ(DDefStates(e, 2, 0), e);
    EXPECT_EQ(e->nStates, 2);
    const char* ov[] = {"Sensor.Flag 13 1", nullptr};
    EXPECT_EQ(DDictOverride(ov), 0);
    DDefStates(e, 2, 0);   /* the override wins */
    EXPECT_EQ(e->nStates, 13);
    EXPECT_EQ(e->FirstState, 1);
    EXPECT_EQ(DDefStates(nullptr, 2, 0), nullptr);
    EXPECT_EQ(DDefStates(DDictFind("Fr1.v.x"), 2, 0)->nStates, 0);   /* not for doubles */
    EXPECT_EQ(DDefFlags(e, 2)->Flags, 2);

    EXPECT_EQ(DDictDVAPlaceFromName("PTC"), DVA_PTC);
    EXPECT_EQ(DDictDVAPlaceFromName("Nowhere"), -1);
    EXPECT_STREQ(DDictDVAPlaceName(DVA_Private), "Private");
    EXPECT_STREQ(DDictDVAPlaceName(8), "unknown");
}

TEST_F(DDictTest, PlaceholdersBecomeQuantities)
{
    tDDictEntry* ph = DDictGetOrPlaceholder("Traffic.T00.sRoad");
    ASSERT_NE(ph, nullptr);
    EXPECT_TRUE(DDictIsPlaceholder(ph));
    EXPECT_EQ(DDictFind("Traffic.T00.sRoad"), nullptr);
    DDictWrite(ph, 4.0);
    EXPECT_DOUBLE_EQ(DDictRead(ph), 4.0);
    float f = 9.0f;
    EXPECT_EQ(DDefFloat(nullptr, "Traffic.T00.sRoad", "m", &f, DVA_None), ph);
    EXPECT_FALSE(DDictIsPlaceholder(ph));
    EXPECT_EQ(ph->Type, DDT_Float);
    EXPECT_DOUBLE_EQ(DDictRead(ph), 9.0);
    EXPECT_EQ(DDictGetOrPlaceholder("Traffic.T00.sRoad"), ph);
}

/* The sorted walk is kept up as definitions come in stretches between walks: after each
 * stretch it holds every name once, in strcmp order, placeholders and redefinitions included;
 * the one-lock walk gives the same order. The names share long prefixes, are shorter than eight
 * bytes or prefixes of each other, or hold bytes above 0x7f (strcmp compares them unsigned). */
TEST_F(DDictTest, SortedWalkFollowsDefinitionsInStretches)
{
    static double v = 0;
    std::vector<std::string> names;
    auto walk = [] {
        std::vector<std::string> w;
        for (int i = 0; i < DDict_Count(); i++) {
            const tDDictEntry* e = DDict_GetSorted(i);
            if (e == nullptr)
                return std::vector<std::string>{"<null>"};
            w.emplace_back(e->Name);
        }
        EXPECT_EQ(DDict_GetSorted(DDict_Count()), nullptr);
        std::vector<std::string> once;
        EXPECT_EQ(DDict_Walk(1, [](tDDictEntry* e, void* arg) {
            static_cast<std::vector<std::string>*>(arg)->emplace_back(e->Name);
            return 0;
        }, &once), DDict_Count());
        EXPECT_EQ(once, w);
        return w;
    };
    auto sortedNames = [&] {
        std::vector<std::string> n(names);
        std::sort(n.begin(), n.end(), [](const std::string& a, const std::string& b) {
            return strcmp(a.c_str(), b.c_str()) < 0;
        });
        return n;
    };
    unsigned seed = 12345;
    auto nextName = [&] {
        seed = seed * 1103515245u + 12345u;
        const std::string num = std::to_string((seed >> 8) % 100000), id = std::to_string(names.size());
        switch (names.size() % 5) {
        case 0: return "Q" + num + "." + id;
        case 1: return "Car.Road." + num + "." + id;   /* the first eight bytes alike */
        case 4: return "Car.Road.Sensor." + num + "." + id;   /* the first sixteen alike */
        case 2: {   /* short; above 0x7f before and after the digits */
            const std::string hi = "\xc3\xa4";
            return ((seed >> 4) & 1 ? hi : "") + id + ((seed >> 5) & 1 ? hi : "");
        }
        default: return "Car.Road" + std::string(((seed >> 8) % 3) + 1, '.') + id;
        }
    };
    for (int stretch : {1, 40, 0, 7, 300, 2, 120}) {
        for (int k = 0; k < stretch; k++) {
            names.push_back(nextName());
            const char* n = names.back().c_str();
            const tDDictEntry* e =
                k % 5 == 4 ? DDictGetOrPlaceholder(n) : DDefDouble(nullptr, n, "", &v, DVA_None);
            ASSERT_NE(e, nullptr);
        }
        if (!names.empty()) {   /* a second definition adds no entry */
            ASSERT_NE(DDefDouble(nullptr, names.front().c_str(), "", &v, DVA_None), nullptr);
        }
        ASSERT_EQ(DDict_Count(), (int)names.size());
        ASSERT_EQ(walk(), sortedNames()) << "after a stretch of " << stretch;
    }

    DDict_Cleanup();   /* a new dictionary walks only its own names */
    DDict_Init();
    names = {"B", "A"};
    for (const std::string& n : names)
        DDefDouble(nullptr, n.c_str(), "", &v, DVA_None);
    EXPECT_EQ(walk(), sortedNames());
}

/* The walk in the order of definition needs no sort; a nonzero answer ends either walk. */
TEST_F(DDictTest, WalkInDefinitionOrderAndStop)
{
    static double v = 0;
    for (const char* n : {"C", "A", "B", "D"})
        DDefDouble(nullptr, n, "", &v, DVA_None);
    struct Seen {
        std::string names;
        size_t stopAt;
    };
    auto collect = [](tDDictEntry* e, void* arg) {
        Seen& s = *static_cast<Seen*>(arg);
        s.names += e->Name;
        return s.names.size() == s.stopAt ? 1 : 0;
    };
    const struct {
        int sorted;
        size_t stopAt;
        const char* names;
        int walked;
    } cases[] = {{0, 0, "CABD", 4}, {1, 0, "ABCD", 4}, {0, 2, "CA", 2}, {1, 3, "ABC", 3}};
    for (const auto& c : cases) {
        Seen s{"", c.stopAt};
        EXPECT_EQ(DDict_Walk(c.sorted, collect, &s), c.walked) << c.sorted << c.stopAt;
        EXPECT_EQ(s.names, c.names);
    }
    EXPECT_EQ(DDict_Walk(1, nullptr, nullptr), 0);
}

/* Names are found by name across the growths of the index and of the names' storage, a name
 * longer than a storage block included; entries keep their addresses and names. */
TEST_F(DDictTest, ManyAndLongNamesAreFoundByName)
{
    static double v[5000];
    std::vector<std::string> names;
    std::vector<tDDictEntry*> entries;
    for (int i = 0; i < 5000; i++) {
        names.push_back("Car.Part" + std::to_string(i % 7) + ".q" + std::to_string(i));
        if (i == 4000)
            names.back() = std::string(20000, 'x');
        entries.push_back(DDefDouble(nullptr, names.back().c_str(), "m", &v[i], DVA_None));
        ASSERT_NE(entries.back(), nullptr) << i;
    }
    for (size_t i = 0; i < names.size(); i++) {
        ASSERT_EQ(DDictFind(names[i].c_str()), entries[i]) << i;
        ASSERT_EQ(names[i], entries[i]->Name) << i;
        ASSERT_EQ(entries[i]->Addr, &v[i]);
    }
    for (const char* unknown : {"Car.Part0.q", "Car.Part0.q00", "car.part0.q0", "", "x"})
        EXPECT_EQ(DDictFind(unknown), nullptr) << unknown;
    EXPECT_EQ(DDictFind(std::string(19999, 'x').c_str()), nullptr);
    EXPECT_EQ(DDict_Count(), 5000);
}

TEST_F(DDictTest, DefineHookTakesDefinitions)
{
    static int calls = 0;
    calls = 0;
    DDictSetDefineHook([](const char* name, const char*, int type, void*, int, int) {
        EXPECT_STREQ(name, "Hooked");
        EXPECT_EQ(type, DDT_Double);
        calls++;
    });
    double v = 0;
    EXPECT_EQ(DDefDouble(nullptr, "Hooked", "", &v, 0), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(DDictFind("Hooked"), nullptr);
    DDictSetDefineHook(nullptr);
    EXPECT_NE(DDefDouble(nullptr, "Hooked", "", &v, 0), nullptr);

    DDict_Cleanup();   /* no dictionary: nothing is defined */
    EXPECT_EQ(DDefDouble(nullptr, "Late", "", &v, 0), nullptr);
    DDict_Init();
}

TEST_F(DDictTest, DumpAndQuantList)
{
    auto dir = std::filesystem::temp_directory_path() / ("ks_ddict_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string list = (dir / "quants").string();
    FILE* fp = fopen(list.c_str(), "w");
    fputs("# pseudo quantities\nPseudo.A m\n\nPseudo.B\n", fp);
    fclose(fp);
    ASSERT_EQ(DDict_ReadQuantList(list.c_str()), 0);
    ASSERT_NE(DDictFind("Pseudo.A"), nullptr);
    EXPECT_STREQ(DDictFind("Pseudo.A")->Unit, "m");
    double t = 0;
    DDefDouble(nullptr, "Time", "s", &t, DVA_None);

    std::string out = (dir / "dict").string();
    ASSERT_EQ(DumpDDict(out.c_str()), 0);
    tInfo* inf = InfoCreate();
    ASSERT_EQ(InfoRead(nullptr, inf, out.c_str()), 0);
    EXPECT_STREQ(iGetString(inf, "FileIdent"), "Kestrion-DataDict 1");
    EXPECT_EQ(iGetInt(inf, "nQuant"), 3);
    EXPECT_STREQ(iGetString(inf, "Quant.0"), "Pseudo.A double m IO_In 0 0");
    EXPECT_STREQ(iGetString(inf, "Quant.2"), "Time double s None 0 0");
    InfoDestroy(inf);
    std::filesystem::remove_all(dir);
}

TEST_F(DDictTest, BadQuantListsAreRefused)
{
    auto dir = std::filesystem::temp_directory_path() / ("ks_ddict_bad_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "folder");
    struct Case {
        const char* what;
        std::string path, text;   /* text written to path unless empty */
        const char* message;
    };
    const Case cases[] = {
        {"device", "/dev/zero", "", "not a regular file"},
        {"folder", (dir / "folder").string(), "", "a folder, not a file"},
        {"missing", (dir / "none").string(), "", "No such file"},
        {"long name", (dir / "long").string(), "Ok.A\n" + std::string(1500, 'n') + " m\nOk.B\n",
         "line 2: quantity name longer than 511"},
        {"long unit", (dir / "unit").string(), "Ok.C " + std::string(70, 'u') + "\n", "line 1: unit longer than 63"},
        {"NUL", (dir / "nul").string(), std::string("Ok.D\nX\0Y\n", 10), "line 2: the line holds a NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.text.empty())
            std::ofstream(c.path, std::ios::binary) << c.text;
        Log_Reset();
        EXPECT_EQ(DDict_ReadQuantList(c.path.c_str()), -1);
        EXPECT_NE(std::string(Log_MemoryText()).find(c.message), std::string::npos) << Log_MemoryText();
    }
    /* the good lines of a file with a bad one are still read, the over-long name is no quantity */
    EXPECT_NE(DDictFind("Ok.A"), nullptr);
    EXPECT_NE(DDictFind("Ok.B"), nullptr);
    EXPECT_EQ(DDictFind(std::string(511, 'n').c_str()), nullptr);
    std::filesystem::remove_all(dir);
}

} // namespace
