// Streams: maps with factors, bound receive and send parts, pointer bindings.
#include "cosim/adtf/tests/ADTFTestSupport.h"

#include "params/InfoAccess.h"

#include <gtest/gtest.h>

using namespace adtftest;

namespace {

/* a: 3 x tFloat32 (12 bytes), b: 2 x tInt32 (8 bytes), c: tInt32 */
const char* partsDDL = "<stream name=\"S\" type=\"T\"/><struct name=\"T\">"
                       "<element name=\"a\" type=\"tFloat32\" bytepos=\"0\" alignment=\"4\" arraysize=\"3\"/>"
                       "<element name=\"b\" type=\"tInt32\" bytepos=\"12\" alignment=\"4\" arraysize=\"2\"/>"
                       "<element name=\"c\" type=\"tInt32\" bytepos=\"20\" alignment=\"4\" arraysize=\"1\"/></struct>";

class ADTFStreams : public Fixture {};

// One map serves an input and an output stream, and the factor works in opposite directions:
// delivery multiplies the stream value by it (21 * 2 = 42), filling divides the quantity by it (10
// / 2 = 5).
TEST_F(ADTFStreams, MapsScaleBothWays)
{
    tADTFStream *in = nullptr, *out = nullptr;
    ASSERT_EQ(build(partsDDL, &in), 0);
    ASSERT_EQ(build(partsDDL, &out, false), 0);
    tInfo* inf = InfoCreate();
    // An entry is a stream part, a quantity and an optional factor. "nope" names no part of the
    // DDL and "lonely" gives no quantity; the valid entries beside them must still take effect.
    const char* map[] = {"b.0 Q.b 2", "a.0 Q.a", "c Q.c 0", "nope Q.x 3", "lonely", nullptr};
    InfoSetText(inf, "ADTF.In.StreamMap", map);
    InfoSetText(inf, "ADTF.Out.StreamMap", map);
    ADTF_ReadStreamMap(inf, in);
    ADTF_ReadStreamMap(inf, out);
    InfoDestroy(inf);
    double qa = 0, qb = 0;
    int32_t qc = 0;
    DDefDouble(nullptr, "Q.a", "", &qa, DVA_IO_In);
    DDefDouble(nullptr, "Q.b", "", &qb, DVA_IO_In);
    DDefInt(nullptr, "Q.c", "", &qc, DVA_IO_In);
    // Elems is flat, with one entry per array member: a fills 0 to 2, b fills 3 and 4, c is 5.
    EXPECT_FLOAT_EQ(in->Elems[3]->Factor, 2.0f);
    EXPECT_FLOAT_EQ(in->Elems[0]->Factor, 1.0f);   /* two fields */
    EXPECT_FLOAT_EQ(in->Elems[5]->Factor, 1.0f);   /* factor 0 */
    EXPECT_TRUE(in->Elems[1]->QuantName.empty());
    ADTF_LinkQuants();

    adtf.UseDVA = 0;
    const float a0 = 1.5f;
    const int32_t b = 21, c = -4;
    memcpy(in->Elems[0]->Data, &a0, 4);
    memcpy(in->Elems[3]->Data, &b, 4);
    memcpy(in->Elems[5]->Data, &c, 4);
    ADTF_DeliverStream(in);
    EXPECT_DOUBLE_EQ(qa, 1.5);
    EXPECT_DOUBLE_EQ(qb, 42.0);
    EXPECT_EQ(qc, -4);

    qb = 10.0;
    ADTF_FillStream(out);
    int32_t sent;
    memcpy(&sent, out->Elems[3]->Data, 4);
    EXPECT_EQ(sent, 5);   /* half the quantity */
}

TEST_F(ADTFStreams, BoundPartsCopyAsFarAsBothReach)
{
    tADTFStream *in = nullptr, *out = nullptr;
    ASSERT_EQ(build(partsDDL, &in), 0);
    ASSERT_EQ(build(partsDDL, &out, false), 0);
    unsigned char rx[12];
    // A value that is neither 0 nor part of the data, so the checks can tell a zeroed tail from
    // one left alone.
    memset(rx, 0xEE, sizeof rx);
    unsigned char tx[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char never[4] = {9, 9, 9, 9};
    const int r = ADTF_BindVar("In.b", rx, 12, 'r');    /* an 8-byte part */
    const int r2 = ADTF_BindVar("In.b", rx, 12, 'R');   /* same name: one record */
    EXPECT_EQ(r, r2);
    ADTF_BindVar("Out.a", tx, 8, 'S');                    /* 12-byte part */
    // The letter 'x' must not lead to a copy. In.c holds 0 at delivery, so a copy would turn the 9
    // into 0.
    ADTF_BindVar("In.c", never, 4, 'x');
    EXPECT_EQ(ADTF_BindVar(nullptr, rx, 1, 'r'), -1);
    EXPECT_EQ(ADTF_BindVar("In.b", nullptr, 1, 'r'), -1);
    ADTF_BindParts();
    EXPECT_TRUE(logged("ADTF: Requested element In.b is smaller than the C-code-data (Stream = 8, C-Code = 12)"));
    EXPECT_TRUE(logged("ADTF: Requested element Out.a is bigger than the C-code-data (Stream = 12, C-Code = 8)"));

    const int32_t bv[2] = {7, -7};
    memcpy(in->Elems[3]->Data, bv, 8);
    ADTF_DeliverStream(in);
    EXPECT_EQ(memcmp(rx, bv, 8), 0);
    for (int i = 8; i < 12; i++)
        EXPECT_EQ(rx[i], 0) << i;

    memset(out->Buf.data(), 0xCC, out->Buf.size());
    ADTF_CopySendParts();
    EXPECT_EQ(memcmp(out->Buf.data(), tx, 8), 0);
    for (int i = 8; i < 12; i++)
        EXPECT_EQ(out->Buf[(size_t)i], 0) << i;
    EXPECT_EQ(out->Buf[12], 0xCC);   /* beyond the part: untouched */
    EXPECT_EQ(never[0], 9);
}

// The count n sets how many members d has, so copying the variable also rebuilds the element list:
// n = 2 gives 1 + 2 = 3 elements and 1 + 2 * 2 = 5 serialized bytes.
TEST_F(ADTFStreams, SendVariableSizesADynamicArray)
{
    tADTFStream* out = nullptr;
    ASSERT_EQ(build("<stream name=\"S\" type=\"T\"/><struct name=\"T\">"
                    "<element name=\"n\" type=\"tUInt8\" bytepos=\"0\" alignment=\"1\" arraysize=\"1\"/>"
                    "<element name=\"d\" type=\"tUInt16\" bytepos=\"1\" alignment=\"2\" arraysize=\"n\"/></struct>",
                    &out, false),
              0);
    /* the variable in the stream's in-memory layout: the count, then its members */
    const unsigned char var[6] = {2, 0, 7, 0, 9, 0};
    // A tUInt16 is aligned to 2 in memory, so a padding byte follows the count and the members
    // start at offset 2, one byte later than their bytepos in the DDL.
    ADTF_BindVar("Out", const_cast<unsigned char*>(var), sizeof var, 's');
    ADTF_BindParts();
    ADTF_CopySendParts();
    ASSERT_EQ(out->nElem, 3u);
    uint16_t v;
    memcpy(&v, out->Elems[2]->Data, 2);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(out->SerSize, 5u);
    /* a variable too short for the last member leaves it alone */
    EXPECT_EQ(ADTF_CopyDynSendPart(&adtf.Parts[0]), 0);
    // Four bytes cover the count, the padding and the first member; the second, at offsets 4 and
    // 5, no longer fits.
    adtf.Parts[0].VarSize = 4;
    EXPECT_EQ(ADTF_CopyDynSendPart(&adtf.Parts[0]), -1);
}

// A successful pointer binding returns the byte size of the part and points p at the stream's own
// data, with no copy. The binding keeps the address of p, so unbinding can set p back to null.
TEST_F(ADTFStreams, PointerBindings)
{
    ASSERT_EQ(build(partsDDL), 0);
    // Not dereferenced; a non-null start value lets the check below see that a failed binding
    // clears p.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(ADTF_BindPointer("No.such", &p), -3);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(logged("ADTF: Can't find ADTF stream part 'No.such' (Recv & Send)"));
    EXPECT_EQ(ADTF_BindPointer(nullptr, &p), -2);
    EXPECT_EQ(ADTF_BindPointer("In.a", &p), 12);
    EXPECT_EQ(p, adtf.InStreams[0]->Elems[0]->Data);
    // A name ending in the dot means the whole stream: 12 + 8 + 4 = 24 bytes.
    EXPECT_EQ(ADTF_BindPointer("In.", &p), 24);
    EXPECT_EQ(ADTF_UnbindVar("In."), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(ADTF_UnbindVar("In."), -1);
    EXPECT_EQ(ADTF_UnbindIdx(99), -1);
    /* the clean-up writes through every binding still held: p lives only in this test */
    EXPECT_EQ(ADTF_UnbindVar("In.a"), 0);
}

}  // namespace
