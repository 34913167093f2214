/*
 * XCP keyword tables, the IPv4 helpers and releasing a description.
 */
#include "xcp/a2l/XCPData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The parsers share one signature, so a single table can drive them all through a function
// pointer.
struct ParseCase {
    int (*Fn)(const char*);
    const char* Token;
    int         Value;
};

// A word that is not in a table yields that table's own default, which is not always 0: an unknown
// DAQ configuration counts as DYNAMIC (1), an unknown command as 0. Comparison is exact, so
// "connect" is no command although "CONNECT" is 255. Some keywords are accepted in a short and a
// long form with the same value.
TEST(XCPDataTables, ParseKeywordsAndDefaults)
{
    const ParseCase cases[] = {
        {A2L_OptimisationType, "OM_ODT_TYPE_32", 2},
        {A2L_OptimisationType, "OPTIMISATION_TYPE_ODT_TYPE_32", 2},
        {A2L_AddressExtension, "ADDRESS_EXTENSION_DAQ", 3},
        {A2L_DaqConfigType, "STATIC", 0},
        {A2L_DaqConfigType, "DYNAMIC", 1},
        {A2L_DaqConfigType, "whatever", 1},
        {A2L_TimestampUnit, "UNIT_1US", 3},
        {A2L_TimestampUnit, "UNIT_2US", 6},
        {A2L_GranularityDaq, "nope", 1},
        {A2L_GranularityStim, "GRANULARITY_ODT_ENTRY_SIZE_STIM_DLONG", 8},
        {A2L_DaqDirection, "nope", 1},
        {A2L_DaqDirection, "DAQ_STIM", 3},
        {A2L_ByteOrder, "MSB_FIRST", 1},
        {A2L_ByteOrder, "LITTLE_ENDIAN", 1},
        {A2L_ByteOrder, "MSB_LAST", 0},
        {A2L_ByteOrder, "BIG_ENDIAN", 0},
        {A2L_PacketAssignment, "VARIABLE_INITIALISED", 2},
        {A2L_PacketAssignment, "VARIABLE_INITIALIZED", 2},
        {A2L_UsbTransferType, "INTERRUPT_TANSFER", 3},
        {A2L_UsbTransferType, "INTERRUPT_TRANSFER", 2},
        {A2L_SxIStopBits, "x", 1},
        {A2L_CANSampleRate, "TRIPLE", 3},
        {A2L_FlxChannel, "AB", 3},
        {A2L_IsVariable, "VARIABLE", 1},
        {A2L_IsVariable, "FIXED", 0},
        {A2L_XCPCommandCode, "NO_COMMAND", 0},
        {A2L_XCPCommandCode, "connect", 0},
        {A2L_XCPCommandCode, "CONNECT", 255},
        {A2L_XCPCommandCode, "GET_SEED", 248},
        {A2L_XCPCommandCode, "PROGRAM_VERIFY", 200},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(c.Fn(c.Token), c.Value) << c.Token;
}

struct NameCase {
    const char* (*Fn)(int);
    int         Value;
    const char* Name;
};

// Names are not a strict inverse of parsing: FlexRay channels 0 and 1 both read "A", and 7 counts
// as VARIABLE like other nonzero input. Command codes have names from 200 on; 199, just below,
// gives NO_COMMAND. That name parses to 0, so the round trip at the end would also catch a code
// without a name.
TEST(XCPDataTables, NamesOfValues)
{
    const NameCase cases[] = {
        {A2L_OptimisationTypeName, 2, "OPTIMISATION_TYPE_ODT_TYPE_32"},
        {A2L_AddressExtensionName, 2, "unknown"},
        {A2L_AddressExtensionName, 3, "ADDRESS_EXTENSION_DAQ"},
        {A2L_DaqConfigTypeName, 1, "DYNAMIC"},
        {A2L_PacketAssignmentName, 2, "VARIABLE_INITIALISED"},
        {A2L_FlxChannelName, 0, "A"},
        {A2L_FlxChannelName, 1, "A"},
        {A2L_HeaderNaxName, 9, "HEADER_NAX"},
        {A2L_PacketAlignmentName, 7, "PACKET_ALIGNMENT_8"},
        {A2L_ByteOrderName, 0, "MSB_LAST"},
        {A2L_ByteOrderName, 5, "unknown"},
        {A2L_FixedVariableName, 7, "VARIABLE"},
        {A2L_FixedVariableName, 0, "FIXED"},
        {A2L_AddressTypeName, 3, "DIRECT"},
        {A2L_XCPCommandName, 199, "NO_COMMAND"},
        {A2L_XCPCommandName, 200, "PROGRAM_VERIFY"},
        {A2L_XCPCommandName, 255, "CONNECT"},
        {A2L_XCPCommandName, 0xF3, "BUILD_CHECKSUM"},
    };
    for (const NameCase& c : cases)
        EXPECT_STREQ(c.Fn(c.Value), c.Name) << c.Value;
    /* every command name reads back as its own code */
    for (int code = 200; code <= 255; code++)
        EXPECT_EQ(A2L_XCPCommandCode(A2L_XCPCommandName(code)), code);
}

TEST(XCPDataIPv4, ParseAndFormat)
{
    // The first part ends up in the highest byte: 192, 168, 0 and 10 are C0, A8, 00 and 0A.
    // Surrounding quotes make no difference.
    EXPECT_EQ(A2L_ParseIPv4("\"192.168.0.10\""), 0xC0A8000Au);
    EXPECT_EQ(A2L_ParseIPv4("192.168.0.10"), 0xC0A8000Au);
    EXPECT_EQ(A2L_ParseIPv4(""), 0u);
    EXPECT_EQ(A2L_ParseIPv4("\"...\""), 0u);
    EXPECT_EQ(A2L_ParseIPv4("10..1"), 0x0A01u);   /* empty parts are skipped */
    EXPECT_EQ(A2L_ParseIPv4("1.2.3"), 0x010203u);
    // Each part is added after the value so far is multiplied by 256: 1 * 256 + 256 = 512, which
    // is 0x200.
    EXPECT_EQ(A2L_ParseIPv4("1.256"), 0x200u);    /* a part above 255 carries */
    // Sixteen bytes hold the longest address, 15 characters, and its terminator.
    char buf[16];
    EXPECT_EQ(A2L_FormatIPv4(0xC0A8000A, buf), 0xC0A8000Au);
    EXPECT_STREQ(buf, "192.168.0.10");
}

// The test has no expectations of its own; it passes if releasing neither crashes nor is reported
// by the sanitizer.
TEST(XCPDataFree, NullNumericAddressAndOwnedParts)
{
    A2L_FreeXCPData(nullptr);
    // Zeroed memory leaves every part not set below null, so the release finds nothing there. The
    // structure and its parts come from calloc and strdup because the release takes ownership of
    // them, d included.
    auto* d = static_cast<tXCPData*>(calloc(1, sizeof(tXCPData)));
    d->UDP.AddrKind = 1;
    d->UDP.Address.Addr = 0xC0A8000A;   /* a number, not a pointer: must not be freed */
    // The address kind of TCP stays 0 here, so its address is an owned string and has to be freed,
    // unlike the numeric one of UDP.
    d->TCP.Address.HostName = strdup("\"host\"");
    d->FLX.FibexFile = strdup("f.xml");
    d->CAN.ProtocolLayer = static_cast<tXCPProtocolLayer*>(calloc(1, sizeof(tXCPProtocolLayer)));
    d->SxI.Daq = static_cast<tXCPDaqDescr*>(calloc(1, sizeof(tXCPDaqDescr)));
    // A part within a part: Options can be reached only through Daq, so it has to be released
    // before Daq is.
    d->SxI.Daq->Options = static_cast<tXCPDaqOptions*>(calloc(1, sizeof(tXCPDaqOptions)));
    A2L_FreeXCPData(d);   /* the sanitizer build reports a bad free or a leak */
}

} // namespace
