/*
 * The IF_DATA XCP block parsers, fed token by token as the readers feed them.
 */
#include "xcp/a2l/XCPData.h"
#include "xcp/tests/a2lTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits at white space and knows nothing of quotes, so a quoted text with blanks arrives in
// pieces: "ten  ms" becomes two tokens and the parser has to join them.
std::vector<std::string> splitTokens(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> v;
    for (std::string t; in >> t;)
        v.push_back(t);
    return v;
}

/* Feeds the tokens; the results of all calls, the last one first in importance. */
template <typename F>
std::vector<int> feedTokens(const std::string& text, F parse)
{
    // One result per token, so a call can be picked by its distance from the end: back() is the
    // name after /end, and size() - 3 is the token before /end.
    std::vector<int> rs;
    for (const std::string& t : splitTokens(text))
        rs.push_back(parse(t.c_str()));
    return rs;
}

// The parsers take one token per call and keep their place in the block between calls, outside the
// struct they fill. The reset on both sides stops a block left open by one test from swallowing
// the first tokens of the next.
class XCPParse : public ::testing::Test {
protected:
    void SetUp() override { A2L_XCPParseReset(); }
    void TearDown() override { A2L_XCPParseReset(); }
};

// The twelve positional values of the block: the version, T[0] to T[6], MaxCto, MaxDto, byte order
// and granularity. What a test appends is therefore read as optional tags.
const char* const plHead = "256 10 20 30 40 50 60 70 8 255 BYTE_ORDER_MSB_FIRST ADDRESS_GRANULARITY_WORD ";

TEST_F(XCPParse, ProtocolLayerTable)
{
    // Flags adds 1 for SLAVE and 2 for MASTER, so both give 3, and the two numbers after MASTER
    // are MaxBs and MinSt. In the last row the mode word is not known: the mode stays 0, and the
    // tag after it does not upset the rest of the block.
    struct Case {
        const char* Tags;
        uint32_t    Mode;
        uint8_t     Flags, MaxBs, MinSt;
    } cases[] = {
        {"COMMUNICATION_MODE_SUPPORTED BLOCK SLAVE MASTER 8 0", 1, 3, 8, 0},
        {"COMMUNICATION_MODE_SUPPORTED BLOCK SLAVE", 1, 1, 0, 0},
        {"COMMUNICATION_MODE_SUPPORTED INTERLEAVED 4", 2, 4, 0, 0},
        {"COMMUNICATION_MODE_SUPPORTED SOMETHING MAX_DTO_STIM 7", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The struct is new for each case but the parser's state is not reset, so the loop also
        // shows that a closed block leaves the parser ready for the next.
        tXCPProtocolLayer pl{};
        std::string text = std::string(plHead) + c.Tags + " /end PROTOCOL_LAYER";
        std::vector<int> rs = feedTokens(text, [&](const char* t) { return A2L_XCPProtocolLayer(&pl, t); });
        EXPECT_EQ(rs.back(), 1) << c.Tags;
        EXPECT_EQ(pl.CommMode, c.Mode) << c.Tags;
        EXPECT_EQ(pl.BlockFlags, c.Flags) << c.Tags;
        EXPECT_EQ(pl.MaxBs, c.MaxBs) << c.Tags;
        EXPECT_EQ(pl.MinSt, c.MinSt) << c.Tags;
        EXPECT_EQ(pl.Version, 256);
        EXPECT_EQ(pl.T[0], 10);
        EXPECT_EQ(pl.T[6], 70);
        EXPECT_EQ(pl.MaxCto, 8);
        EXPECT_EQ(pl.MaxDto, 255);
        EXPECT_EQ(pl.ByteOrder, 1u);
        EXPECT_EQ(pl.AddrGranularity, 2u);
    }
}

TEST_F(XCPParse, OptionalCommandsAndWrongEnd)
{
    tXCPProtocolLayer pl{};
    // In the foreign block "/end Y" does not match the open X and must not close anything; "/end
    // X" and "/end FOREIGN" then end the skipping. If the depth were miscounted, MAX_DTO_STIM
    // would be skipped as well or the block would end too soon.
    std::string text = std::string(plHead) +
                       "OPTIONAL_CMD GET_SEED OPTIONAL_CMD CONNECT OPTIONAL_CMD NO_SUCH "
                       "/begin FOREIGN /begin X /end Y /end X /end FOREIGN MAX_DTO_STIM 0x20 /end DAQ";
    std::vector<int> rs = feedTokens(text, [&](const char* t) { return A2L_XCPProtocolLayer(&pl, t); });
    // The name after /end is DAQ, not PROTOCOL_LAYER: the block ends with -1, yet the values read
    // so far stay in the struct.
    EXPECT_EQ(rs.back(), -1);
    int set = 0;
    for (int c = 0; c < 256; c++)
        set += pl.OptionalCmd[c];
    // Three commands are named and one is stored: GET_SEED at its code 248. CONNECT is a mandatory
    // command and is not recorded as optional, and NO_SUCH has no code.
    EXPECT_EQ(set, 1);
    EXPECT_EQ(pl.OptionalCmd[248], 1);
    EXPECT_EQ(pl.MaxDtoStim, 0x20);   /* the foreign block was skipped whole */
    /* ready for a new block */
    tXCPProtocolLayer pl2{};
    rs = feedTokens(std::string(plHead) + "/end PROTOCOL_LAYER", [&](const char* t) { return A2L_XCPProtocolLayer(&pl2, t); });
    EXPECT_EQ(rs.back(), 1);
    EXPECT_EQ(pl2.Version, 256);
    // The same token gives 2 in the tag section of other blocks; here the parser is at the first
    // position and takes it as a value, hence 0.
    EXPECT_EQ(A2L_XCPProtocolLayer(&pl2, "/include"), 0);   /* positional: a version token */
}

// Positional part of a DAQ block. Among the values checked below, OM_ODT_TYPE_32 gives 2,
// ADDRESS_EXTENSION_DAQ 3, the relative byte field 1 and the entry size 7.
const char* const daqHead = "DYNAMIC 3 2 0 OM_ODT_TYPE_32 ADDRESS_EXTENSION_DAQ IDENTIFICATION_FIELD_TYPE_RELATIVE_BYTE "
                            "GRANULARITY_ODT_ENTRY_SIZE_DAQ_BYTE 7 OVERLOAD_INDICATION_PID ";

TEST_F(XCPParse, DaqOptionsOnlyWhenTagged)
{
    tXCPDaqDescr d{};
    auto rs = feedTokens(std::string(daqHead) + "/end DAQ", [&](const char* t) { return A2L_XCPDaq(&d, t); });
    EXPECT_EQ(rs.back(), 1);
    // The options struct is allocated when the first optional tag turns up, so users of the
    // description must expect null here.
    EXPECT_EQ(d.Options, nullptr);
    EXPECT_EQ(d.Optimisation, 2u);
    EXPECT_EQ(d.AddrExtension, 3u);
    EXPECT_EQ(d.IdFieldType, 1u);
    EXPECT_EQ(d.MaxOdtEntrySizeDaq, 7);
    EXPECT_EQ(d.Overload, 1u);

    tXCPDaqDescr d2{};
    rs = feedTokens(std::string(daqHead) + "PRESCALER_SUPPORTED /end DAQ", [&](const char* t) { return A2L_XCPDaq(&d2, t); });
    EXPECT_EQ(rs.back(), 1);
    ASSERT_NE(d2.Options, nullptr);
    EXPECT_EQ(d2.Options->Flags, 1);
    EXPECT_EQ(d2.Options->nDaqLists, 0u);
    EXPECT_EQ(d2.Options->DaqLists, nullptr);
    // The descriptor lives on the stack and its options hold no lists, so a single free() is
    // enough; A2L_FreeXCPData would also free the outer struct.
    free(d2.Options);
}

TEST_F(XCPParse, DaqListsEventsOdtEntries)
{
    // Allocated with calloc because A2L_FreeXCPData releases the struct along with what hangs from
    // it, and the zeroed pointers mean that nothing has been read yet.
    auto* data = static_cast<tXCPData*>(calloc(1, sizeof(tXCPData)));
    tXCPDaqDescr& d = data->Daq;
    std::string text = std::string(daqHead) +
                       "/begin STIM GRANULARITY_ODT_ENTRY_SIZE_STIM_WORD 4 BIT_STIM_SUPPORTED /end STIM "
                       "/begin TIMESTAMP_SUPPORTED 1 SIZE_WORD UNIT_10US TIMESTAMP_FIXED /end TIMESTAMP_SUPPORTED "
                       "/begin DAQ_LIST 0 DAQ_LIST_TYPE STIM MAX_ODT 2 FIRST_PID 5 EVENT_FIXED 3 "
                       "  /begin PREDEFINED /begin ODT 0 /begin ODT_ENTRY 0 0x1000 0 4 255 /end ODT_ENTRY "
                       "  /begin ODT_ENTRY 1 0x2000 1 2 0 /end ODT_ENTRY ODT_ENTRY 9 9 9 9 9 /end ODT /end PREDEFINED "
                       "/end DAQ_LIST "
                       "/begin DAQ_LIST 1 /end DAQ_LIST /begin DAQ_LIST 2 MAX_ODT 1 /end DAQ_LIST "
                       "/begin EVENT \"ten  ms\" \"t10\" 1 DAQ 4 10 6 0 /end EVENT "
                       "/begin EVENT \"b\" \"b\" 2 STIM 1 1 1 1 /end EVENT /end DAQ";
    auto rs = feedTokens(text, [&](const char* t) { return A2L_XCPDaq(&d, t); });
    EXPECT_EQ(rs.back(), 1);
    tXCPDaqOptions* o = d.Options;
    ASSERT_NE(o, nullptr);
    // The bits come from BIT_STIM_SUPPORTED, the timestamp block and TIMESTAMP_FIXED. Bit 0, which
    // PRESCALER_SUPPORTED sets in the test above, stays clear.
    EXPECT_EQ(o->Flags, (1 << 3) | (1 << 4) | (1 << 5));
    EXPECT_EQ(o->GranularityStim, 2u);
    EXPECT_EQ(o->MaxOdtEntrySizeStim, 4);
    EXPECT_EQ(o->TimestampSize, 2u);
    EXPECT_EQ(o->TimestampUnit, 4u);
    ASSERT_EQ(o->nDaqLists, 3u);
    EXPECT_EQ(o->DaqLists[1].Number, 1);
    // A list without tags gets no description, so Descr may be null even for a list that was
    // declared; list 2 has one because of its MAX_ODT.
    EXPECT_EQ(o->DaqLists[1].Descr, nullptr);
    EXPECT_EQ(o->DaqLists[2].Descr->MaxOdt, 1);
    tXCPDaqListDescr* l = o->DaqLists[0].Descr;
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->ListType, 2u);
    EXPECT_EQ(l->FirstPid, 5);
    EXPECT_EQ(l->EventFixed, 1);
    EXPECT_EQ(l->FixedEvent, 3);
    ASSERT_EQ(l->nOdts, 1u);
    ASSERT_EQ(l->Odts[0].nEntries, 2u);   /* the bare ODT_ENTRY tag is ignored */
    // Traced from "0 0x1000 0 4 255": number, address, address extension, size and bit offset.
    const tXCPOdtEntryDescr& e = l->Odts[0].Entries[0];
    EXPECT_EQ(e.Number, 0);
    EXPECT_EQ(e.Address, 4096u);
    EXPECT_EQ(e.AddrExt, 0);
    EXPECT_EQ(e.Size, 4);
    EXPECT_EQ(e.BitOffset, 255);
    ASSERT_EQ(o->nEvents, 2u);
    // The quotes are removed and the two blanks have become one, since the name was joined from
    // two tokens.
    EXPECT_STREQ(o->Events[0].Name, "ten ms");
    EXPECT_STREQ(o->Events[0].ShortName, "t10");
    EXPECT_EQ(o->Events[0].TimeCycle, 10);
    EXPECT_EQ(o->Events[1].Direction, 2u);
    /* a second DAQ block adds to the same arrays */
    rs = feedTokens(std::string(daqHead) + "/begin DAQ_LIST 7 /end DAQ_LIST /end DAQ", [&](const char* t) { return A2L_XCPDaq(&d, t); });
    EXPECT_EQ(rs.back(), 1);
    // The options struct of the first block is reused and the new list goes behind the three old
    // ones, at index 3.
    ASSERT_EQ(d.Options->nDaqLists, 4u);
    EXPECT_EQ(d.Options->DaqLists[3].Number, 7);
    A2L_FreeXCPData(data);
}

TEST_F(XCPParse, OnIPHostAddressAndNestedLayer)
{
    auto* data = static_cast<tXCPData*>(calloc(1, sizeof(tXCPData)));
    tXCPOnIP& ip = data->UDP;
    std::string text = "0x100 5555 HOST_NAME \"ecu\" /begin PROTOCOL_LAYER " + std::string(plHead) +
                       "/end PROTOCOL_LAYER /include /end XCP_ON_UDP_IP";
    auto rs = feedTokens(text, [&](const char* t) { return A2L_XCPOnIP(&ip, t); });
    EXPECT_EQ(rs.back(), 1);
    EXPECT_EQ(rs[rs.size() - 3], 2);   /* "/include" in the tag section */
    EXPECT_EQ(ip.Version, 0x100);
    EXPECT_EQ(ip.Port, 5555);
    EXPECT_EQ(ip.AddrKind, 0u);
    // Unlike the event names, the host name keeps its quotes.
    EXPECT_STREQ(ip.Address.HostName, "\"ecu\"");
    // A protocol layer inside the transport block gets its own struct; the common one in data
    // stays untouched, with version 0.
    ASSERT_NE(ip.ProtocolLayer, nullptr);
    EXPECT_EQ(ip.ProtocolLayer->Version, 256);
    EXPECT_EQ(data->ProtocolLayer.Version, 0);
    /* ADDRESS replaces the host name (freed) by a number */
    rs = feedTokens("1 2 ADDRESS \"192.168.0.10\" /end XCP_ON_TCP_IP", [&](const char* t) { return A2L_XCPOnIP(&ip, t); });
    EXPECT_EQ(rs.back(), -1);   /* TCP flag 0: the UDP name was expected */
    EXPECT_EQ(ip.AddrKind, 1u);
    // The first number of the dotted address ends up in the highest byte: 192 is 0xC0. The value
    // is stored although the block was closed under the wrong name.
    EXPECT_EQ(ip.Address.Addr, 0xC0A8000Au);
    A2L_FreeXCPData(data);
}

TEST_F(XCPParse, UsbEndpointAndFlexRayBuffer)
{
    // The closing name is an argument, because one parser serves endpoint blocks of different
    // names. The transfer keyword is matched in the spelling used here and gives 3.
    tXCPUsbEndpoint ep{};
    auto rs = feedTokens("2 INTERRUPT_TANSFER 64 1 MESSAGE_PACKING_MULTIPLE ALIGNMENT_32_BIT RECOMMENDED_HOST_BUFSIZE 512 "
                         "/end OUT_EP_CMD_STIM",
                         [&](const char* t) { return A2L_XCPUsbEndpoint(&ep, t, "OUT_EP_CMD_STIM"); });
    EXPECT_EQ(rs.back(), 1);
    EXPECT_EQ(ep.Number, 2);
    EXPECT_EQ(ep.TransferType, 3u);
    EXPECT_EQ(ep.MaxPacketSize, 64);
    EXPECT_EQ(ep.MessagePacking, 1u);
    EXPECT_EQ(ep.Alignment, 2u);
    EXPECT_EQ(ep.HostBufSize, 512);

    tXCPFlxBuffer b{};
    // The word "junk" between the tag and its kind is passed over, and VARIABLE 254 still sets
    // MaxLenKind to 1 and MaxLen to 254. For the slot the number follows INITIAL_VALUE.
    rs = feedTokens("3 MAX_FLX_LEN_BUF junk VARIABLE 254 /begin LPDU_ID FLX_SLOT_ID VARIABLE INITIAL_VALUE 17 "
                    "OFFSET FIXED 2 CYCLE_REPETITION FIXED 4 CHANNEL FIXED B /end LPDU_ID "
                    "/begin XCP_PACKET CMD FIXED RES_ERR VARIABLE_INITIALIZED DAQ VARIABLE /end XCP_PACKET /end POOL_BUFFER",
                    [&](const char* t) { return A2L_XCPFlxBuffer(&b, t, "POOL_BUFFER"); });
    EXPECT_EQ(rs.back(), 1);
    EXPECT_EQ(b.BufNo, 3);
    EXPECT_EQ(b.MaxLenKind, 1);
    EXPECT_EQ(b.MaxLen, 254);
    EXPECT_EQ(b.SlotKind, 1);
    EXPECT_EQ(b.SlotId, 17);
    EXPECT_EQ(b.Offset, 2);
    EXPECT_EQ(b.CycleRep, 4);
    EXPECT_EQ(b.Channel, 2u);
    // Assign is indexed by packet type: CMD is 0, RES_ERR 1 and DAQ 3. The values are 1 for FIXED,
    // 2 for VARIABLE_INITIALIZED and 3 for VARIABLE.
    EXPECT_EQ(b.Assign[0], 1u);
    EXPECT_EQ(b.Assign[1], 2u);
    EXPECT_EQ(b.Assign[3], 3u);
}

TEST_F(XCPParse, LongNamesAndDeepNestingStayInTheirSlots)
{
    tXCPProtocolLayer pl{};
    // The name of a skipped block is kept so that its /end can be matched. With 5000 characters it
    // must neither run over its slot nor fail to match its own end.
    std::string longName(5000, 'N');
    std::string text = std::string(plHead) + "/begin " + longName + " x /end " + longName + " ";
    /* 30 nested foreign blocks: deeper than the 19 slots */
    for (int i = 0; i < 30; i++)
        text += "/begin B" + std::to_string(i) + " ";
    // Closes the blocks from the inside out. The levels beyond the slots still have to be counted,
    // or the skipping would end early or not at all and MAX_DTO_STIM would not be read as 9.
    for (int i = 29; i >= 0; i--)
        text += "/end B" + std::to_string(i) + " ";
    text += "MAX_DTO_STIM 9 /end PROTOCOL_LAYER";
    auto rs = feedTokens(text, [&](const char* t) { return A2L_XCPProtocolLayer(&pl, t); });
    EXPECT_EQ(rs.back(), 1);
    EXPECT_EQ(pl.MaxDtoStim, 9);
}

TEST_F(XCPParse, DaqEventListsAndMissingMeasurement)
{
    a2ltest::Builder b;
    b.meas("m", A2L_DT_UBYTE);
    // Traced: 3 goes to the fixed list, 9 is skipped with its foreign block, 4 goes to the default
    // list, which "/end ANY" closes in spite of its name, and 5 joins the fixed list. That leaves
    // {3, 5} and {4}.
    const std::string text = "FIXED_EVENT_LIST EVENT 3 /begin OTHER EVENT 9 /end OTHER /begin DEFAULT_EVENT_LIST EVENT 4 "
                             "/end ANY /begin FIXED_EVENT_LIST EVENT 5 /end FIXED_EVENT_LIST /include /end DAQ_EVENT";
    auto rs = feedTokens(text, [&](const char* t) { return A2L_DaqEvent(b.P, 0, 0, t); });
    EXPECT_EQ(rs.back(), 1);
    EXPECT_EQ(rs[rs.size() - 3], 2);
    const tA2LMeasurement& m = b.mod().Measurements[0];
    ASSERT_EQ(m.nFixedEvents, 2);
    EXPECT_EQ(m.FixedEvents[0], 3);
    EXPECT_EQ(m.FixedEvents[1], 5);
    ASSERT_EQ(m.nDefaultEvents, 1);
    EXPECT_EQ(m.DefaultEvents[0], 4);
    EXPECT_EQ(m.nAvailableEvents, 0);
    /* no such measurement: the block is still read to its end */
    rs = feedTokens(text, [&](const char* t) { return A2L_DaqEvent(b.P, 0, 7, t); });
    // Index 7 lies beyond the one measurement built above. The events are dropped, but the parser
    // must consume the block, or the reader would lose its place in the file.
    EXPECT_EQ(rs.back(), 1);
    rs = feedTokens("VARIABLE EVENT 1 /end DAQ_LIST", [&](const char* t) { return A2L_DaqEvent(b.P, 0, 0, t); });
    EXPECT_EQ(rs.back(), -1);
    // The event after VARIABLE was added to the two fixed ones before the wrong closing name gave
    // -1.
    EXPECT_EQ(b.mod().Measurements[0].nFixedEvents, 3);
}

} // namespace
