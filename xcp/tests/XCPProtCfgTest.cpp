/*
 * Protocol settings of an ECU from its description and its XCPParameters keys, and the
 * return of the DAQ-list table to its predefined part. The protocol instance sits on the
 * scripted loopback transport, which records what its Config was given.
 */
#include "xcp/a2l/XCPData.h"
#include "xcp/protocol/XCPProt.h"
#include "xcp/testing/XCPLoopback.h"
#include "xcp/tests/xcpTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace xcptest;

namespace {

// Fixture with one protocol instance P on the loopback transport. A test passes key text and
// perhaps a description to configure() and then reads the result from P. Inf and Prefix are
// members because they must outlive the call: tests look at Prefix afterwards, and Inf is released
// by the next configure() or TearDown.
class XCPProtCfg : public ::testing::Test {
protected:
    tXCPProtocol* P = nullptr;
    tInfo*        Inf = nullptr;
    char          Prefix[XCP_KEY_PREFIX_SIZE] = "";

    void SetUp() override
    {
        Log_Reset();
        // Both variables are set before XCPTL_Init, so that the loopback table registered below is
        // the one that answers to "Ethernet". TearDown removes them, as the environment is shared
        // by the whole process.
        setenv("NO_XCPoe", "1", 1);
        setenv("NO_XCPoCAN", "1", 1);
        ASSERT_EQ(XCPTL_Init(), 0);
        tXCPTransportLayer tl = LoopbackTable(2);
        ASSERT_EQ(XCPTL_Register(&tl), 0);
        P = XCPProt_New(2);
        ASSERT_NE(P, nullptr);
    }
    void TearDown() override
    {
        XCPProt_Delete(P);
        InfoDestroy(Inf);
        unsetenv("NO_XCPoe");
        unsetenv("NO_XCPoCAN");
        Log_Reset();
    }
    // Can be called repeatedly on the same P, which lets a test see what a second configuration
    // replaces. Prefix is written anew because XCPProt_Configure extends it in place. The
    // description stays with the caller, who frees it.
    int configure(const std::string& keys, tXCPData* d = nullptr)
    {
        InfoDestroy(Inf);
        Inf = infoFromText(keys);
        snprintf(Prefix, sizeof Prefix, "ECU.0.");
        return XCPProt_Configure(P, Inf, Prefix, "Ethernet", d);
    }
    static tXCPData* description()
    {
        auto* d = static_cast<tXCPData*>(calloc(1, sizeof(tXCPData)));
        // A version other than 0 marks the protocol layer as read; with 0 the description's values
        // are passed over in favour of the keys.
        d->ProtocolLayer.Version = 0x100;
        // Distinct values per index, so that a shift shows up: T[0] here is T1 of the protocol and
        // arrives in P->T[1] as 100, T[6] in P->T[7] as 106.
        for (int i = 0; i < 7; i++)
            d->ProtocolLayer.T[i] = (uint16_t)(100 + i);
        d->ProtocolLayer.MaxCto = 8;
        d->ProtocolLayer.MaxDto = 8;
        d->ProtocolLayer.ByteOrder = 0;
        d->ProtocolLayer.AddrGranularity = 1;
        d->ProtocolLayer.OptionalCmd[0xF4] = 1;
        d->ProtocolLayer.OptionalCmd[0xFC] = 0;   /* mandatory: stays supported */
        return d;
    }
};

TEST_F(XCPProtCfg, DescriptionTakenThenTransportGetsItsPrefix)
{
    tXCPData* d = description();
    // With OverrideASAP2 = 0 and a protocol layer that was read, the Timings key is ignored: T1
    // stays at 100 instead of 1.
    ASSERT_EQ(configure("ECU.0.OverrideASAP2 = 0\nECU.0.Protocol.Timings = 1 2 3\n", d), 0);
    EXPECT_EQ(P->T[1], 100);
    EXPECT_EQ(P->T[7], 106);
    EXPECT_EQ(P->MaxCto, 8);
    // Bit 4 of CommMode holds the byte order, bits 5 and 6 the address granularity; the mask 0x70
    // covers both.
    EXPECT_EQ(P->CommMode & 0x70, 0x00);   /* MSB_LAST, byte granularity */
    EXPECT_EQ(P->CmdSupported[0xF4], 1);
    EXPECT_EQ(P->CmdSupported[0xFC], 1);
    Loopback* lb = LoopbackOf(P);
    EXPECT_EQ(lb->ConfigCalls, 1);
    EXPECT_EQ(lb->ConfigPrefix, "ECU.0.TransportLayer.Ethernet.");
    // The caller's buffer itself was extended from "ECU.0.", so it needs room for the longer text,
    // and a caller that goes on reading ECU keys has to restore it.
    EXPECT_STREQ(Prefix, "ECU.0.TransportLayer.Ethernet.");
    EXPECT_EQ(lb->ConfigOverride, 0);
    EXPECT_EQ(lb->ConfigDescr, d);
    /* without a read protocol layer the keys count even with OverrideASAP2 0 */
    d->ProtocolLayer.Version = 0;
    ASSERT_EQ(configure("ECU.0.OverrideASAP2 = 0\nECU.0.Protocol.Timings = 1 2 3\n", d), 0);
    EXPECT_EQ(P->T[1], 1);
    A2L_FreeXCPData(d);
    /* no description at all: keys are read too */
    ASSERT_EQ(configure("ECU.0.OverrideASAP2 = 0\nECU.0.Protocol.Timings = 7\n"), 0);
    EXPECT_EQ(P->T[1], 7);
}

TEST_F(XCPProtCfg, ProtocolKeys)
{
    tXCPData* d = description();
    // There is no OverrideASAP2 key, and the keys win over the description, so overriding is the
    // default. Three timings replace T1 to T3 alone.
    ASSERT_EQ(configure("ECU.0.Protocol.Timings = 1 2 3\n"
                        "ECU.0.Protocol.Params = 0x108 300 BYTE_ORDER_MSB_FIRST ADDRESS_GRANULARITY_DWORD\n",
                        d),
              0);
    EXPECT_EQ(P->T[1], 1);
    EXPECT_EQ(P->T[3], 3);
    EXPECT_EQ(P->T[4], 103) << "T4 to T7 kept";
    EXPECT_EQ(P->T[7], 106);
    // 0x108 is 264, of which the low byte 8 remains; MaxDto is wider and keeps its 300.
    EXPECT_EQ(P->MaxCto, 8) << "low 8 bits";
    EXPECT_EQ(P->MaxDto, 300);
    EXPECT_EQ(P->CommMode & 0x10, 0x10);
    // The granularity is stored as an exponent: byte is 0, word 1 and dword 2, which stands for
    // four bytes.
    EXPECT_EQ((P->CommMode >> 5) & 3, 2);
    A2L_FreeXCPData(d);

    // The word after BLOCK is skipped whatever it says, so "BLOCK SLAVE" sets nothing while "BLOCK
    // x SLAVE" would count. After MASTER come MaxBs and MinSt, and a number left out is 0.
    struct Case {
        const char* Value;
        int         Slave, Master, MaxBs, MinSt, Queue;
    } cases[] = {{"BLOCK x SLAVE MASTER 8 2", 1, 1, 8, 2, 0},
                 {"BLOCK SLAVE", 0, 0, 0, 0, 0},
                 {"BLOCK x MASTER 4", 0, 1, 4, 0, 0},
                 {"INTERLEAVED 6", 1, 1, 0, 0, 6}};
    for (const Case& c : cases) {
        // A new instance per case, since a mode that leaves some fields alone would otherwise show
        // the values of the case before.
        XCPProt_Delete(P);
        P = XCPProt_New(2);
        ASSERT_EQ(configure(std::string("ECU.0.Protocol.CommMode = ") + c.Value + "\n"), 0);
        EXPECT_EQ((P->CommMode >> 7) & 1, c.Slave) << c.Value;
        EXPECT_EQ(P->MasterBlockMode, c.Master) << c.Value;
        EXPECT_EQ(P->MaxBs, c.MaxBs) << c.Value;
        EXPECT_EQ(P->MinSt, c.MinSt) << c.Value;
        EXPECT_EQ(P->QueueSize, c.Queue) << c.Value;
    }
}

TEST_F(XCPProtCfg, OptionalCommandsByNameOrNumber)
{
    // Three spellings of one command: 0xF4 is 244. The last line, 300, is no valid command code
    // and must be passed over without failing the configuration.
    for (const char* line : {"0xF4", "SHORT_UPLOAD", "244"}) {
        ASSERT_EQ(configure(std::string("ECU.0.Protocol.OptCmd:\n\t") + line + "\n\tGET_SEED\n\t300\n"), 0);
        EXPECT_EQ(P->CmdSupported[0xF4], 1) << line;
        EXPECT_EQ(P->CmdSupported[0xF8], 1) << line;
        EXPECT_EQ(P->CmdSupported[0xFF], 1) << "mandatory";
        EXPECT_EQ(P->CmdSupported[0xF3], 0) << line;
    }
    /* the key's list replaces what the description marked */
    tXCPData* d = description();
    // The description marks 0xF4 as supported and the key list does not name it, so it is cleared:
    // the list replaces the marks and does not add to them.
    ASSERT_EQ(configure("ECU.0.Protocol.OptCmd:\n\tGET_SEED\n", d), 0);
    EXPECT_EQ(P->CmdSupported[0xF4], 0);
    A2L_FreeXCPData(d);
}

TEST_F(XCPProtCfg, DaqKeys)
{
    // Most of these keys are read by position. In DAQ.Settings the second word is checked for
    // PRESCALER, the third for RESUME and the fourth for PID_OFF; PID_OFF_SUPPORTED is repeated so
    // that it stands in the fourth place as well as in the third, where it must have no effect.
    ASSERT_EQ(configure("ECU.0.DAQ.Config = DYNAMIC 4 3 2\n"
                        "ECU.0.DAQ.Opt = OPTIMISATION_TYPE_ODT_TYPE_32 ADDRESS_EXTENSION_DAQ "
                        "IDENTIFICATION_FIELD_TYPE_RELATIVE_WORD\n"
                        "ECU.0.DAQ.Settings = OVERLOAD_INDICATION_EVENT PRESCALER_SUPPORTED PID_OFF_SUPPORTED "
                        "PID_OFF_SUPPORTED\n"
                        "ECU.0.DAQ.OptODT = GRANULARITY_ODT_ENTRY_SIZE_DAQ_DWORD 16\n"
                        "ECU.0.DAQ.Timestamp = 10 SIZE_DWORD UNIT_1MS TIMESTAMP_FIXED\n"
                        "ECU.0.DAQ.STIM = GRANULARITY_ODT_ENTRY_SIZE_STIM_WORD 6\n"),
              0);
    EXPECT_EQ(P->DaqFlags & 1, 1);
    EXPECT_EQ(P->MaxDaq, 4);
    EXPECT_EQ(P->MaxEventChannel, 3);
    EXPECT_EQ(P->MinDaq, 2);
    // Type 2, address extension 3 from bit 4 and identification field 2 from bit 6: 2 + 48 + 128 =
    // 178.
    EXPECT_EQ(P->DaqOptions, 2 | (3 << 4) | (2 << 6));
    // The overload kind sits in the top two bits of DaqFlags, above the single flags tested below.
    EXPECT_EQ(P->DaqFlags >> 6, 2);
    EXPECT_EQ(P->DaqFlags & 0x02, 0x02) << "PRESCALER second";
    EXPECT_EQ(P->DaqFlags & 0x04, 0) << "RESUME only third";
    EXPECT_EQ(P->DaqFlags & 0x20, 0x20) << "PID_OFF fourth";
    EXPECT_EQ(P->GranularityDaq, 4);
    EXPECT_EQ(P->MaxOdtEntrySizeDaq, 16);
    EXPECT_EQ(P->TimestampTicks, 10);
    // Size 4, unit 6 from bit 3 and the top bit: 4 + 48 + 128 = 180.
    EXPECT_EQ(P->TimestampMode, 4 | (6 << 3) | 0x80);
    EXPECT_EQ(P->DaqFlags & 0x10, 0x10);
    EXPECT_EQ(P->DaqFlags & 0x08, 0x08);
    EXPECT_EQ(P->GranularityStim, 2);
    EXPECT_EQ(P->MaxOdtEntrySizeStim, 6);
}

TEST_F(XCPProtCfg, EventsFromKeys)
{
    ASSERT_EQ(configure("ECU.0.DAQ.Events:\n"
                        "\tten_milliseconds_task 2 DAQ 1 10 6 0\n"
                        "\tsix_fields 4 DAQ 1 10 6\n"
                        "\tnegative -1 DAQ 1 10 6 0\n"
                        "\tfirst 0 DAQ_STIM 2 1 7 3\n"),
              0);
    // The table is indexed by channel, so channel 4 needs five slots even though its line is then
    // dropped; the negative channel neither adds a slot nor writes to one.
    ASSERT_EQ(P->nEvents, 5) << "grown to the highest channel + 1, the six-field line's too";
    EXPECT_STREQ(P->Events[2].Name, "ten_milliseconds_task");
    // The keys carry no separate short name; it is the first eight characters of the name.
    EXPECT_STREQ(P->Events[2].ShortName, "ten_mill");
    EXPECT_EQ(P->Events[2].TimeCycle, 10);
    // DAQ_STIM is both directions, DAQ 1 and STIM 2 together.
    EXPECT_EQ(P->Events[0].Direction, 3u);
    EXPECT_EQ(P->Events[0].Priority, 3);
    EXPECT_STREQ(P->Events[4].Name, "") << "six fields: ignored";
}

TEST_F(XCPProtCfg, PredefinedListFromKeysAndReset)
{
    // The number in a key such as PreDefDAQList.0 is the position of the line in PreDefDAQLists
    // and not the list's own number, which is 5 here. An address may carry its extension after a
    // colon: 0x1000:1 is address 0x1000 with extension 1.
    ASSERT_EQ(configure("ECU.0.DAQ.Config = STATIC 6 1 2\n"
                        "ECU.0.DAQ.PreDefDAQLists:\n\t5 DAQ 2 4 0 1 2\n"
                        "ECU.0.DAQ.PreDefDAQList.0.ODTs:\n\t0 4\n\t1 4\n"
                        "ECU.0.DAQ.PreDefDAQList.0.ODT.0.Entries:\n\t0 0x1000:0 2 0\n\t# comment\n\t1 0x1004 4 0\n"
                        "\t2 0 0 0\n\t3 0x1000:1 4 0\n"
                        "ECU.0.DAQ.PreDefDAQList.0.ODT.1.Entries:\n\t0 1 1 0\n\t4 0x2000 1 7\n"),
              0);
    // The count comes from MAX_DAQ 6 in DAQ.Config, so five further lists exist beside the one
    // that is described.
    ASSERT_EQ(P->nDaqLists, 6);
    const tXCPDaqList& l = P->DaqLists[0];
    EXPECT_EQ(l.Number, 5);
    // Bit 0 marks the list as predefined, bit 1 says that it has a fixed event, and the direction
    // DAQ starts at bit 2: 1 + 2 + 4 = 7.
    EXPECT_EQ(l.Properties, 1 | 2 | (1 << 2));
    EXPECT_EQ(l.FixedEvent, 1);
    ASSERT_EQ(l.nOdts, 2);
    ASSERT_EQ(l.Odts[0].nEntries, 4u);
    const tXCPOdtEntry& e = l.Odts[0].Entries[3];
    EXPECT_EQ(e.Number, 3);
    EXPECT_EQ(e.Address, 0x1000u);
    EXPECT_EQ(e.AddrExt, 1);
    EXPECT_EQ(e.Size, 4);
    EXPECT_EQ(l.Odts[0].Entries[1].Address, 0x1004u);
    ASSERT_EQ(l.Odts[1].nEntries, 5u) << "entry number 4 widens the declared 4";
    EXPECT_EQ(l.Odts[1].Entries[4].BitOffset, 7);
    EXPECT_FALSE(logHas("Reading Predefined DAQ List"));

    XCPProt_ResetDaqLists(P);
    ASSERT_EQ(P->nDaqLists, 2) << "MIN_DAQ 2 keeps lists 0 and 1";
    // Read through P again and not through the references taken above, because the reset has
    // shrunk the table and may have moved it. The structure of a predefined list survives; the
    // addresses and sizes assigned to its entries are cleared.
    EXPECT_EQ(P->DaqLists[0].Odts[0].Entries[3].Address, 0u);
    EXPECT_EQ(P->DaqLists[0].Odts[0].Entries[3].Size, 0);
    EXPECT_EQ(P->DaqLists[0].Odts[0].Entries[3].Number, 3) << "numbers stay";
    // With no predefined lists left to keep, the reset releases the whole table and sets the
    // pointer to null.
    P->MinDaq = 0;
    XCPProt_ResetDaqLists(P);
    EXPECT_EQ(P->nDaqLists, 0);
    EXPECT_EQ(P->DaqLists, nullptr);
}

TEST_F(XCPProtCfg, MissingEntriesWarnAndMoreLinesThanListsStayInside)
{
    // Three list lines meet a table of one list, so the surplus lines must not be written behind
    // it. The ODT is declared but has no Entries key, which is logged while the configuration
    // still returns 0.
    ASSERT_EQ(configure("ECU.0.DAQ.PreDefDAQLists:\n\t0 DAQ 1 1 0 -1 1\n\t0 DAQ 1 1 0 -1 1\n\t0 DAQ 1 1 0 -1 1\n"
                        "ECU.0.DAQ.PreDefDAQList.0.ODTs:\n\t0 1\n"),
              0);
    EXPECT_EQ(P->nDaqLists, 1);
    EXPECT_EQ(P->DaqLists[0].Properties & 2, 0) << "negative fixed event: none";
    EXPECT_TRUE(logHas("XCP: Reading Predefined DAQ List information #0 failed! \nNo valid ODT Entry information."));
    // Cleared so that the message checked next must come from the second configuration.
    Log_Reset();
    // The entry line stops after the address: size and bit offset are absent, and the line is
    // treated like no entry at all.
    ASSERT_EQ(configure("ECU.0.DAQ.PreDefDAQLists:\n\t0 DAQ 1 1 0 -1 1\n"
                        "ECU.0.DAQ.PreDefDAQList.0.ODTs:\n\t0 1\n"
                        "ECU.0.DAQ.PreDefDAQList.0.ODT.0.Entries:\n\t0 0x10\n"),
              0);
    EXPECT_TRUE(logHas("#0 failed!")) << "a line that runs out of tokens";
}

TEST_F(XCPProtCfg, DescriptionTablesByNumber)
{
    tXCPData* d = description();
    // Built by hand with calloc and strdup because A2L_FreeXCPData releases the whole tree at the
    // end.
    auto*     o = static_cast<tXCPDaqOptions*>(calloc(1, sizeof(tXCPDaqOptions)));
    d->Daq.Options = o;
    d->Daq.MinDaq = 1;
    o->Flags = 0x10 | 0x20;
    o->TimestampSize = 2;
    o->TimestampUnit = 3;
    o->nDaqLists = 1;
    o->DaqLists = static_cast<tXCPDaqListRef*>(calloc(1, sizeof(tXCPDaqListRef)));
    // The number and not the position decides the slot: the single list numbered 3 ends up in
    // P->DaqLists[3], which makes four lists. In the same way ODT 1 gives two ODTs, entry 2 three
    // entries and event channel 2 three events.
    o->DaqLists[0].Number = 3;
    auto* l = static_cast<tXCPDaqListDescr*>(calloc(1, sizeof(tXCPDaqListDescr)));
    o->DaqLists[0].Descr = l;
    l->ListType = 1;
    l->EventFixed = 1;
    l->FixedEvent = 2;
    l->nOdts = 1;
    l->Odts = static_cast<tXCPOdtDescr*>(calloc(1, sizeof(tXCPOdtDescr)));
    l->Odts[0].Number = 1;
    l->Odts[0].nEntries = 1;
    l->Odts[0].Entries = static_cast<tXCPOdtEntryDescr*>(calloc(1, sizeof(tXCPOdtEntryDescr)));
    l->Odts[0].Entries[0] = {2, 0, 0, 4, 0x1008};
    o->nEvents = 1;
    o->Events = static_cast<tXCPEventDescr*>(calloc(1, sizeof(tXCPEventDescr)));
    o->Events[0].Name = strdup("a_name_longer_than_eight");
    o->Events[0].ShortName = strdup("short");
    o->Events[0].Channel = 2;
    ASSERT_EQ(configure("ECU.0.OverrideASAP2 = 0\n", d), 0);
    ASSERT_EQ(P->nDaqLists, 4);
    const tXCPDaqList& dl = P->DaqLists[3];
    EXPECT_EQ(dl.Number, 3);
    EXPECT_EQ(dl.Properties, 1 | 2 | 4);
    ASSERT_EQ(dl.nOdts, 2);
    ASSERT_EQ(dl.Odts[1].nEntries, 3u);
    EXPECT_EQ(dl.Odts[1].Entries[2].Address, 0x1008u);
    ASSERT_EQ(P->nEvents, 3);
    // The description brings its own short name, which is used as it is, unlike the one cut from
    // the name when events come from keys.
    EXPECT_STREQ(P->Events[2].ShortName, "short");
    // Size 2, unit 3 from bit 3 and the top bit: 2 + 24 + 128 = 154, the same layout as from the
    // keys.
    EXPECT_EQ(P->TimestampMode, 2 | (3 << 3) | 0x80);
    EXPECT_EQ(P->DaqFlags & 0x10, 0x10);
    A2L_FreeXCPData(d);
}

} // namespace
