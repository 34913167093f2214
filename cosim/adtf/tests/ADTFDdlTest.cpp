// DDL descriptions: the two layouts, the reader's refusals, arrays, fragments and dynamic arrays.
#include "cosim/adtf/tests/ADTFTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace adtftest;

namespace {

class ADTFDdl : public Fixture {};

std::string streamOf(const std::string& structs, const std::string& type = "S0")
{
    return "<stream name=\"S\" type=\"" + type + "\"/>\n" + structs;
}

std::string member(const char* name, const char* type, const char* bytepos, const char* align = "1",
                   const char* arraysize = "1")
{
    return std::string("<element name=\"") + name + "\" type=\"" + type + "\" bytepos=\"" + bytepos +
           "\" alignment=\"" + align + "\" arraysize=\"" + arraysize + "\"/>\n";
}

std::string structOf(const std::string& members, const char* name = "S0", const char* align = "1")
{
    return std::string("<struct name=\"") + name + "\" alignment=\"" + align + "\">\n" + members + "</struct>\n";
}

TEST_F(ADTFDdl, SerializedAndInMemoryLayoutsDiffer)
{
    tADTFStream* s = nullptr;
    ASSERT_EQ(build(streamOf(structOf(member("a", "tUInt8", "0") + member("b", "tFloat64", "1", "8"))), &s), 0);
    EXPECT_EQ(s->SerSize, 9u);
    EXPECT_EQ(s->MemSize, 16u);
    ASSERT_EQ(s->nElem, 2u);
    EXPECT_EQ(s->Elems[0]->Name, "In.a");
    EXPECT_EQ(s->Elems[1]->Data - s->Elems[0]->Data, 8);
    EXPECT_EQ(s->Elems[1]->SerOff, 1u);
    EXPECT_EQ(s->Elems[1]->ElemType, (uint32_t)DDT_Double);

    /* a gap before a later bytepos is zero on the wire */
    ASSERT_EQ(build(streamOf(structOf(member("x", "tInt32", "4") + member("y", "tUInt8", "10")))), 0);
    tADTFStream* g = adtf.InStreams.back().get();
    EXPECT_EQ(g->SerSize, 11u);
    memset(g->Buf.data(), 0xAB, g->Buf.size());
    std::vector<unsigned char> wire(g->SerSize, 0x55);
    ADTF_SerializeFragment(wire.data(), g, 0);
    EXPECT_EQ(wire[8], 0);
    EXPECT_EQ(wire[9], 0);
    EXPECT_EQ(wire[10], 0xAB);
}

TEST_F(ADTFDdl, RefusalsNameTheirCause)
{
    const std::string dyn = member("n", "tUInt16", "0") + member("d", "tUInt8", "2", "1", "n");
    struct {
        std::string ddl;
        std::string msg;
    } cases[] = {
        {structOf(member("x", "tInt32", "4") + member("y", "tInt32", "6")),
         "ADTF: 'y' within 'S0' has invalid bytepos 6 (should be at least 8)"},
        {structOf(member("x", "tInt32", "4") + member("y", "tInt32", "-1")),
         "ADTF: 'y' within 'S0' has invalid bytepos -1 (should be at least 8)"},
        {structOf(dyn + member("z", "tUInt8", "3")), "ADTF: 'z' within 'S0' has invalid bytepos 3 (must be -1)"},
        {structOf(member("n", "tInt16", "0") + member("d", "tUInt8", "2", "1", "n")),
         "ADTF: Invalid arraysize 'n' within element 'd' of struct 'S0'"},
        {structOf(member("b", "tBit", "0")), "ADTF: datatype 'tBit' is not supported!"},
        {structOf(member("b", "tQuux", "0")), "ADTF: Undefined structure or data type 'tQuux'"},
        {structOf(member("b", "tUInt8", "0"), "S0", "0"), "ADTF: struct 'S0' has invalid alignment"},
        {structOf(member("b", "tUInt8", "0", "0")), "ADTF: Element 'tUInt8' of struct 'S0' has invalid alignment"},
        {structOf(member("b", "tUInt8", "zz")), "ADTF: Element 'tUInt8' of struct 'S0' has invalid bytepos"},
        {structOf("<element name=\"b\" type=\"tUInt8\" bytepos=\"0\" alignment=\"1\"/>"),
         "ADTF: Element 'tUInt8' without attribute arraysize within struct 'S0'"},
        {structOf(member("b", "Missing", "0"), "S0") + "", "ADTF: Undefined structure or data type 'Missing'"},
        {"", "ADTF: Missing definition of struct 'S0'"},
    };
    for (const auto& c : cases) {
        lines().clear();
        adtf.InStreams.clear();
        EXPECT_EQ(build(streamOf(c.ddl)), -1) << c.msg;
        EXPECT_TRUE(logged(c.msg)) << c.msg << "\n" << all();
    }
    lines().clear();
    adtf.InStreams.clear();
    EXPECT_EQ(build("<struct name=\"S0\"/>"), -1);
    EXPECT_TRUE(logged("ADTF: Can't find definition of 'S' in ddl file"));
}

TEST_F(ADTFDdl, StaticArraysAndTypePrefixes)
{
    tADTFStream* s = nullptr;
    ASSERT_EQ(build(streamOf(structOf(member("v", "tInt16", "0", "1", "3") + member("w", "tInt16", "6") +
                                      member("none", "tInt16", "8", "1", "0") + member("f", "tBoolean", "8"))),
                    &s),
              0);
    ASSERT_EQ(s->nElem, 5u);
    const char* names[] = {"In.v.0", "In.v.1", "In.v.2", "In.w", "In.f"};
    const uint32_t ser[] = {0, 2, 4, 6, 8};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(s->Elems[(size_t)i]->Name, names[i]);
        EXPECT_EQ(s->Elems[(size_t)i]->SerOff, ser[i]);
    }
    EXPECT_EQ(s->Elems[4]->ElemType, (uint32_t)DDT_Char);   /* tBoolean is tBool */
    EXPECT_EQ(s->Elems[4]->Size, 1u);
    /* inside the array node the members sit at bytepos 0, 2, 4 */
    const tDDLNode* arr = s->Tree->Children[0]->Children[0].get();
    ASSERT_EQ(arr->Children.size(), 3u);
    EXPECT_EQ(arr->Children[2]->BytePos, 4);
}

TEST_F(ADTFDdl, FragmentsOfLargeStreams)
{
    struct {
        const char* n;
        int rv, frags;
        uint32_t last;
    } cases[] = {{"64832", 0, 1, 64832}, {"64833", 0, 2, 1}, {"518656", 0, 8, 64832}, {"518657", -1, 0, 0}};
    for (const auto& c : cases) {
        lines().clear();
        adtf.InStreams.clear();
        tADTFStream* s = nullptr;
        ASSERT_EQ(build(streamOf(structOf(member("b", "tUInt8", "0", "1", c.n))), &s), c.rv) << c.n;
        if (c.rv < 0) {
            EXPECT_TRUE(logged("Maximum stream size reached (518656)"));
            continue;
        }
        EXPECT_EQ(s->nFrag, c.frags) << c.n;
        EXPECT_EQ(s->FragSize[c.frags - 1], c.last) << c.n;
    }
}

/* a count n, then a dynamic array of structs {x: tUInt16} */
const std::string dynDDL = streamOf(structOf(member("n", "tUInt8", "0") + member("d", "E", "1", "1", "n") +
                                             member("tail", "tUInt8", "-1")) +
                                    structOf(member("x", "tUInt16", "0"), "E"));

TEST_F(ADTFDdl, DynamicArrayFollowsItsCount)
{
    tADTFStream* s = nullptr;
    ASSERT_EQ(build(dynDDL, &s), 0);
    EXPECT_TRUE(s->Dynamic);
    ASSERT_EQ(s->nElem, 3u);   /* n, the template member, tail */
    /* three members arrive: n = 3, then 3 x 2 bytes, then tail */
    const std::vector<unsigned char> p = {3, 1, 0, 2, 0, 3, 0, 9};
    ADTF_DeserializeFragment(p.data(), (uint32_t)p.size(), s, 0);
    ASSERT_EQ(s->nElem, 5u);
    EXPECT_EQ(s->SerSize, 8u);
    for (int i = 1; i <= 3; i++) {
        EXPECT_EQ(s->Elems[(size_t)i]->Name, "In.d.0.x");   /* all carry member 0's names */
        uint16_t v;
        memcpy(&v, s->Elems[(size_t)i]->Data, 2);
        EXPECT_EQ(v, i);
    }
    EXPECT_EQ(*s->Elems[4]->Data, 9);
    /* a count of 0 empties the array and shrinks the stream */
    const std::vector<unsigned char> z = {0, 7};
    ADTF_DeserializeFragment(z.data(), (uint32_t)z.size(), s, 0);
    EXPECT_EQ(s->nElem, 2u);
    EXPECT_EQ(s->SerSize, 2u);
    EXPECT_EQ(*s->Elems[1]->Data, 7);
}

TEST_F(ADTFDdl, ShowDDictQuantitiesFollowAResize)
{
    tADTFStream* s = nullptr;
    ASSERT_EQ(build(dynDDL, &s), 0);
    s->ShowDDict = 1;
    ADTF_DeclStreamQuants();
    const std::vector<unsigned char> p = {2, 1, 0, 2, 0, 5};
    ADTF_DeserializeFragment(p.data(), (uint32_t)p.size(), s, 0);
    ASSERT_EQ(s->nElem, 4u);
    /* every quantity points into the new buffer (the last member carries the shared name) */
    tDDictEntry* tail = DDictFind("In.tail");
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->Addr, s->Elems[3]->Data);
    EXPECT_EQ(DDictFind("In.d.0.x")->Addr, s->Elems[2]->Data);
    EXPECT_DOUBLE_EQ(DDictRead(tail), 5.0);
    /* without members the array's name is parked, not left in freed memory */
    const std::vector<unsigned char> z = {0, 6};
    ADTF_DeserializeFragment(z.data(), (uint32_t)z.size(), s, 0);
    EXPECT_EQ(DDictFind("In.d.0.x")->Place, (int)DVA_None);
    EXPECT_DOUBLE_EQ(DDictRead(DDictFind("In.tail")), 6.0);
}

TEST_F(ADTFDdl, CountFromTheWireNeverBeyondTheLimit)
{
    tADTFStream* s = nullptr;
    ASSERT_EQ(build(streamOf(structOf(member("n", "tUInt32", "0") + member("d", "tUInt8", "4", "1", "n"))), &s), 0);
    const std::vector<unsigned char> p = {0xFF, 0xFF, 0xFF, 0x7F, 1};
    ADTF_DeserializeFragment(p.data(), (uint32_t)p.size(), s, 0);
    EXPECT_TRUE(logged("Maximum stream size reached (518656)"));
    EXPECT_EQ(s->nElem, 1u);
}

TEST_F(ADTFDdl, RecursiveDeepOrExplodingStructsAreRefused)
{
    std::string deep;
    for (int i = 0; i < 40; i++) {
        const std::string n = "S" + std::to_string(i), next = "S" + std::to_string(i + 1);
        deep += structOf(member("m", next.c_str(), "0"), n.c_str());
    }
    deep += structOf(member("x", "tUInt8", "0"), "S40");
    struct {
        std::string ddl;
        std::string msg;
    } cases[] = {
        {structOf(member("self", "S0", "0")), "ADTF: struct 'S0' contains itself (S0 -> S0)"},
        {structOf(member("b", "S1", "0")) + structOf(member("a", "S0", "0"), "S1"),
         "ADTF: struct 'S0' contains itself (S0 -> S1 -> S0)"},
        {deep, "ADTF: struct 'S32' nested deeper than 32 structs"},
        /* 100 000 x 100 000 leaves: refused while counting, long before memory runs out */
        {structOf(member("a", "S1", "0", "1", "100000")) +
             structOf(member("b", "tUInt8", "0", "1", "100000"), "S1"),
         "Maximum stream size reached (518656)"},
    };
    for (const auto& c : cases) {
        lines().clear();
        adtf.InStreams.clear();
        EXPECT_EQ(build(streamOf(c.ddl)), -1) << c.msg;
        EXPECT_TRUE(logged(c.msg)) << c.msg << "\n" << all();
    }
}

TEST_F(ADTFDdl, DDLFileThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    const std::string fifo = write("fifo.description", "");
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ADTF_ReadDDLFile(fifo.c_str()), -1);
    EXPECT_TRUE(logged("ADTF IF: Can't open DDL file '" + fifo + "': not a regular file")) << all();
    EXPECT_EQ(ADTF_ReadDDLFile("/dev/zero"), -1);
    EXPECT_TRUE(logged("ADTF IF: Can't open DDL file '/dev/zero': not a regular file")) << all();
}

}  // namespace
