/*
 * Keyword tables of the XCP IF_DATA grammar, the IPv4 helpers and the release of a
 * description.
 */
#include "xcp/a2l/XCPData.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Translates XCP keywords to numbers and back through small constant tables, reads and writes IPv4
// addresses, and releases a complete description. parse() and name() scan a table from its start;
// the public functions are thin wrappers that choose the table and the fallback. Command names
// work differently: their position in an array gives the code. A2L_FreeXCPData() walks the record
// from the inside out, with freeDaq() and freeNested() doing the parts that recur for each
// transport.
struct Kw {
    const char* Name;
    int         Value;
};

// The comparison is exact, including case. NULL and unknown words both give def, so a caller
// cannot tell them from a keyword that has the same value.
template <size_t N>
int parse(const Kw (&t)[N], const char* kw, int def)
{
    if (!kw)
        return def;
    for (const Kw& k : t)
        if (strcmp(k.Name, kw) == 0)
            return k.Value;
    return def;
}

// The first entry with the value wins, so where two keywords share a value their order in the
// table decides which one is written.
template <size_t N>
const char* name(const Kw (&t)[N], int v, const char* other = "unknown")
{
    for (const Kw& k : t)
        if (k.Value == v)
            return k.Name;
    return other;
}

constexpr Kw daqConfig[] = {{"STATIC", 0}, {"DYNAMIC", 1}};
// Each value has a long and a short spelling. Both are read; the long one stands first and is the
// one name() returns, so 1 gives "OPTIMISATION_TYPE_ODT_TYPE_16".
constexpr Kw optimisation[] = {
    {"OPTIMISATION_TYPE_DEFAULT", 0},          {"OM_DEFAULT", 0},
    {"OPTIMISATION_TYPE_ODT_TYPE_16", 1},      {"OM_ODT_TYPE_16", 1},
    {"OPTIMISATION_TYPE_ODT_TYPE_32", 2},      {"OM_ODT_TYPE_32", 2},
    {"OPTIMISATION_TYPE_ODT_TYPE_64", 3},      {"OM_ODT_TYPE_64", 3},
    {"OPTIMISATION_TYPE_ODT_TYPE_ALIGNMENT", 4}, {"OM_ODT_TYPE_ALIGNMENT", 4},
    {"OPTIMISATION_TYPE_MAX_ENTRY_SIZE", 5},   {"OM_MAX_ENTRY_SIZE", 5}};
// The value 2 is not assigned: name() answers "unknown" for it.
constexpr Kw addrExt[] = {{"ADDRESS_EXTENSION_FREE", 0}, {"ADDRESS_EXTENSION_ODT", 1}, {"ADDRESS_EXTENSION_DAQ", 3}};
constexpr Kw idField[] = {{"IDENTIFICATION_FIELD_TYPE_ABSOLUTE", 0},
                          {"IDENTIFICATION_FIELD_TYPE_RELATIVE_BYTE", 1},
                          {"IDENTIFICATION_FIELD_TYPE_RELATIVE_WORD", 2},
                          {"IDENTIFICATION_FIELD_TYPE_RELATIVE_WORD_ALIGNED", 3}};
// The values are sizes in bytes, not running numbers; the same holds for the STIM table.
constexpr Kw granDaq[] = {{"GRANULARITY_ODT_ENTRY_SIZE_DAQ_BYTE", 1}, {"GRANULARITY_ODT_ENTRY_SIZE_DAQ_WORD", 2},
                          {"GRANULARITY_ODT_ENTRY_SIZE_DAQ_DWORD", 4}, {"GRANULARITY_ODT_ENTRY_SIZE_DAQ_DLONG", 8}};
constexpr Kw granStim[] = {{"GRANULARITY_ODT_ENTRY_SIZE_STIM_BYTE", 1}, {"GRANULARITY_ODT_ENTRY_SIZE_STIM_WORD", 2},
                           {"GRANULARITY_ODT_ENTRY_SIZE_STIM_DWORD", 4}, {"GRANULARITY_ODT_ENTRY_SIZE_STIM_DLONG", 8}};
constexpr Kw overload[] = {{"NO_OVERLOAD_INDICATION", 0}, {"OVERLOAD_INDICATION_PID", 1}, {"OVERLOAD_INDICATION_EVENT", 2}};
constexpr Kw addrGran[] = {{"ADDRESS_GRANULARITY_BYTE", 1}, {"ADDRESS_GRANULARITY_WORD", 2}, {"ADDRESS_GRANULARITY_DWORD", 4}};
constexpr Kw tsSize[] = {{"NO_TIME_STAMP", 0}, {"SIZE_BYTE", 1}, {"SIZE_WORD", 2}, {"SIZE_DWORD", 4}};
// The value is the power of ten in nanoseconds: UNIT_10US is 4, as 10^4 ns are 10 us.
constexpr Kw tsUnit[] = {{"UNIT_1NS", 0},  {"UNIT_10NS", 1}, {"UNIT_100NS", 2}, {"UNIT_1US", 3},   {"UNIT_10US", 4},
                         {"UNIT_100US", 5}, {"UNIT_1MS", 6},  {"UNIT_10MS", 7},  {"UNIT_100MS", 8}, {"UNIT_1S", 9}};
// The values work as bits: DAQ 1 and STIM 2 together make DAQ_STIM 3.
constexpr Kw direction[] = {{"DAQ", 1}, {"STIM", 2}, {"DAQ_STIM", 3}};
constexpr Kw canSample[] = {{"SINGLE", 1}, {"DUAL", 2}, {"TRIPLE", 3}};
constexpr Kw sxiMode[] = {{"ASYNCH_FULL_DUPLEX_MODE", 0},      {"SYNCH_FULL_DUPLEX_MODE_BYTE", 1},
                          {"SYNCH_FULL_DUPLEX_MODE_WORD", 2},  {"SYNCH_FULL_DUPLEX_MODE_DWORD", 3},
                          {"SYNCH_MASTER_SLAVE_MODE_BYTE", 4}, {"SYNCH_MASTER_SLAVE_MODE_WORD", 5},
                          {"SYNCH_MASTER_SLAVE_MODE_DWORD", 6}};
constexpr Kw parity[] = {{"PARITY_NONE", 0}, {"PARITY_ODD", 1}, {"PARITY_EVEN", 2}};
constexpr Kw stopBits[] = {{"ONE_STOP_BIT", 1}, {"TWO_STOP_BITS", 2}};
constexpr Kw headerLen[] = {{"HEADER_LEN_BYTE", 0}, {"HEADER_LEN_CTR_BYTE", 1},  {"HEADER_LEN_FILL_BYTE", 2},
                            {"HEADER_LEN_WORD", 3}, {"HEADER_LEN_CTR_WORD", 4}, {"HEADER_LEN_FILL_WORD", 5}};
constexpr Kw checksum[] = {{"NO_CHECKSUM", 0}, {"CHECKSUM_BYTE", 1}, {"CHECKSUM_WORD", 2}};
constexpr Kw headerNax[] = {{"HEADER_NAX", 0},          {"HEADER_NAX_FILL", 1},     {"HEADER_NAX_CTR", 2},
                            {"HEADER_NAX_FILL3", 3},    {"HEADER_NAX_CTR_FILL2", 4}, {"HEADER_NAX_LEN", 5},
                            {"HEADER_NAX_CTR_LEN", 6},  {"HEADER_NAX_FILL2_LEN", 7}, {"HEADER_NAX_CTR_FILL_LEN", 8}};
// A value v stands for 8 << v bits, so 2 is 32 bits. Both spellings are read, and the PACKET_ form
// is written.
constexpr Kw alignment[] = {{"PACKET_ALIGNMENT_8", 0},  {"ALIGNMENT_8_BIT", 0},  {"PACKET_ALIGNMENT_16", 1},
                            {"ALIGNMENT_16_BIT", 1},    {"PACKET_ALIGNMENT_32", 2}, {"ALIGNMENT_32_BIT", 2},
                            {"PACKET_ALIGNMENT_64", 3}, {"ALIGNMENT_64_BIT", 3}};
constexpr Kw usbTransfer[] = {{"BULK_TRANSFER", 2}, {"INTERRUPT_TANSFER", 3}};
constexpr Kw packing[] = {{"MESSAGE_PACKING_SINGLE", 0}, {"MESSAGE_PACKING_MULTIPLE", 1}, {"MESSAGE_PACKING_STREAMING", 2}};
constexpr Kw assignment[] = {{"NOT_ALLOWED", 0}, {"FIXED", 1}, {"VARIABLE_INITIALISED", 2}, {"VARIABLE_INITIALIZED", 2},
                             {"VARIABLE", 3}};
constexpr Kw flxChannel[] = {{"A", 1}, {"B", 2}, {"AB", 3}};
constexpr Kw addrTypes[] = {{"PBYTE", 0}, {"PWORD", 1}, {"PLONG", 2}, {"DIRECT", 3}};

/* Codes run without gap from 255 (CONNECT) down to 200 (PROGRAM_VERIFY). */
constexpr const char* commands[] = {
    "CONNECT", "DISCONNECT", "GET_STATUS", "SYNCH", "GET_COMM_MODE_INFO", "GET_ID", "SET_REQUEST", "GET_SEED",
    "UNLOCK", "SET_MTA", "UPLOAD", "SHORT_UPLOAD", "BUILD_CHECKSUM", "TRANSPORT_LAYER_COMMAND", "USER_COMMAND",
    "DOWNLOAD", "DOWNLOAD_NEXT", "DOWNLOAD_MAX", "SHORT_DOWNLOAD", "MODIFY_BITS", "SET_CAL_PAGE", "GET_CAL_PAGE",
    "GET_PAG_PROCESSOR_INFO", "GET_SEGMENT_INFO", "GET_PAGE_INFO", "SET_SEGMENT_MODE", "GET_SEGMENT_MODE",
    "COPY_CAL_PAGE", "CLEAR_DAQ_LIST", "SET_DAQ_PTR", "WRITE_DAQ", "SET_DAQ_LIST_MODE", "GET_DAQ_LIST_MODE",
    "START_STOP_DAQ_LIST", "START_STOP_SYNCH", "GET_DAQ_CLOCK", "READ_DAQ", "GET_DAQ_PROCESSOR_INFO",
    "GET_DAQ_RESOLUTION_INFO", "GET_DAQ_LIST_INFO", "GET_DAQ_EVENT_INFO", "FREE_DAQ", "ALLOC_DAQ", "ALLOC_ODT",
    "ALLOC_ODT_ENTRY", "PROGRAM_START", "PROGRAM_CLEAR", "PROGRAM", "PROGRAM_RESET", "GET_PGM_PROCESSOR_INFO",
    "GET_SECTOR_INFO", "PROGRAM_PREPARE", "PROGRAM_FORMAT", "PROGRAM_NEXT", "PROGRAM_MAX", "PROGRAM_VERIFY"};
constexpr int N_COMMANDS = sizeof commands / sizeof commands[0];
// Codes 200 to 255 are 56 values. The check catches an entry added or lost, also one lost to a
// missing comma that joins two names; either would shift the codes behind it or break the index
// range. It does not notice two names swapped.
static_assert(N_COMMANDS == 56);

// Releases what hangs below the record but not the record itself, because the one in tXCPData is
// embedded and not a heap block of its own.
void freeDaq(tXCPDaqDescr* daq)
{
    if (!daq || !daq->Options)
        return;
    tXCPDaqOptions* o = daq->Options;
    // Testing the array pointer as well as the count covers a record whose count is set while its
    // array is NULL.
    for (uint32_t i = 0; o->DaqLists && i < o->nDaqLists; i++) {
        tXCPDaqListDescr* l = o->DaqLists[i].Descr;
        if (!l)
            continue;
        // The entries go first: their pointers are stored in the ODT array that is freed after the
        // loop.
        for (uint32_t k = 0; l->Odts && k < l->nOdts; k++)
            free(l->Odts[k].Entries);
        free(l->Odts);
        free(l);
    }
    free(o->DaqLists);
    for (uint32_t i = 0; o->Events && i < o->nEvents; i++) {
        free(o->Events[i].Name);
        free(o->Events[i].ShortName);
    }
    free(o->Events);
    free(o);
    // Makes a second call on the same record do nothing.
    daq->Options = nullptr;
}

// For the copies a transport holds by pointer, so here the DAQ record is freed too. The protocol
// layer owns no further memory. Either pointer may be NULL.
void freeNested(tXCPProtocolLayer* pl, tXCPDaqDescr* daq)
{
    free(pl);
    freeDaq(daq);
    free(daq);
}

} // namespace

// Makes a pair from one table: fn() reads a keyword, fnName() writes it. Names made this way fall
// back to "unknown", which is no keyword; pairs that need another fallback are written out below.
#define KS_XCP_TABLE(fn, table, def)                                                                                  \
    int fn(const char* kw) { return parse(table, kw, def); }                                                          \
    const char* fn##Name(int v) { return name(table, v); }

// The last argument is the value for a missing or unknown keyword. It is itself a table value: 6
// for the timestamp unit means UNIT_1MS, 1 for the granularities means BYTE.
KS_XCP_TABLE(A2L_OptimisationType, optimisation, 0)
KS_XCP_TABLE(A2L_AddressExtension, addrExt, 0)
KS_XCP_TABLE(A2L_IdentificationFieldType, idField, 0)
KS_XCP_TABLE(A2L_GranularityDaq, granDaq, 1)
KS_XCP_TABLE(A2L_GranularityStim, granStim, 1)
KS_XCP_TABLE(A2L_OverloadIndication, overload, 0)
KS_XCP_TABLE(A2L_AddressGranularity, addrGran, 1)
KS_XCP_TABLE(A2L_TimestampSize, tsSize, 0)
KS_XCP_TABLE(A2L_TimestampUnit, tsUnit, 6)
KS_XCP_TABLE(A2L_DaqDirection, direction, 1)
KS_XCP_TABLE(A2L_CANSampleRate, canSample, 1)
KS_XCP_TABLE(A2L_SxIMode, sxiMode, 0)
KS_XCP_TABLE(A2L_SxIParity, parity, 0)
KS_XCP_TABLE(A2L_SxIStopBits, stopBits, 1)
KS_XCP_TABLE(A2L_HeaderLen, headerLen, 0)
KS_XCP_TABLE(A2L_SxIChecksum, checksum, 0)

/* "DYNAMIC" is the default, not a keyword of its own: any token but "STATIC" reads as 1 */
int A2L_DaqConfigType(const char* kw)
{
    return parse(daqConfig, kw, 1);
}
const char* A2L_DaqConfigTypeName(int v)
{
    return name(daqConfig, v);
}
int A2L_HeaderNax(const char* kw)
{
    return parse(headerNax, kw, 0);
}
const char* A2L_HeaderNaxName(int v)
{
    // Falls back to a real keyword instead of "unknown", so the result is in the table whatever v
    // is. The name functions for alignment, USB transfer, packing, assignment and channel do the
    // same.
    return name(headerNax, v, "HEADER_NAX");
}
int A2L_PacketAlignment(const char* kw)
{
    return parse(alignment, kw, 0);
}
const char* A2L_PacketAlignmentName(int v)
{
    return name(alignment, v, "PACKET_ALIGNMENT_8");
}
int A2L_UsbTransferType(const char* kw)
{
    return parse(usbTransfer, kw, 2);
}
const char* A2L_UsbTransferTypeName(int v)
{
    return name(usbTransfer, v, "BULK_TRANSFER");
}
int A2L_MessagePacking(const char* kw)
{
    return parse(packing, kw, 0);
}
const char* A2L_MessagePackingName(int v)
{
    return name(packing, v, "MESSAGE_PACKING_SINGLE");
}
int A2L_PacketAssignment(const char* kw)
{
    return parse(assignment, kw, 0);
}
const char* A2L_PacketAssignmentName(int v)
{
    return name(assignment, v, "NOT_ALLOWED");
}
int A2L_FlxChannel(const char* kw)
{
    // 0 is not in the table and marks a missing or unknown channel; A2L_FlxChannelName() still
    // writes it as "A".
    return parse(flxChannel, kw, 0);
}
const char* A2L_FlxChannelName(int v)
{
    return name(flxChannel, v, "A");
}
int A2L_IsVariable(const char* kw)
{
    // Anything but the exact word, NULL included, counts as fixed.
    return kw && strcmp(kw, "VARIABLE") == 0 ? 1 : 0;
}
const char* A2L_FixedVariableName(int v)
{
    return v ? "VARIABLE" : "FIXED";
}
const char* A2L_AddressTypeName(int v)
{
    return name(addrTypes, v);
}

int A2L_XCPCommandCode(const char* n)
{
    if (!n)
        return 0;
    // The index counts down from 255: "GET_ID" stands at index 5 and gives 250. 0 can mean "not
    // found" because no command has a code below 200.
    for (int i = 0; i < N_COMMANDS; i++)
        if (strcmp(commands[i], n) == 0)
            return 255 - i;
    return 0;
}
const char* A2L_XCPCommandName(int code)
{
    // The range test keeps the index within 0 to 55; 250 gives commands[5], "GET_ID".
    return code >= 200 && code <= 255 ? commands[255 - code] : "NO_COMMAND";
}

uint32_t A2L_ParseIPv4(const char* text)
{
    if (!text)
        return 0;
    const char* s = text;
    // Skips leading characters such as a quotation mark. Letters a to f stop the skip as well,
    // since they are hex digits. Text without any hex digit gives 0.
    while (*s && !isxdigit((unsigned char)*s))
        s++;
    uint32_t v = 0;
    while (*s) {
        if (*s == '.') {   /* empty parts between dots are skipped */
            s++;
            continue;
        }
        char* end = nullptr;
        // Base 0 follows the C prefixes: "0x10" is 16 and "010" is 8, not 10.
        unsigned long part = strtoul(s, &end, 0);
        v = v * 256u + (uint32_t)part;
        // *s is not the terminator here, so one step on stays within the text.
        if (end == s)   /* no number here: the part is 0, skip to the next dot */
            end++;
        // Ignores what follows the number up to the next dot, so "1x.2" reads like "1.2". The dot
        // itself is stepped over at the loop's start.
        s = strchr(end, '.');
        if (!s)
            break;
    }
    return v;
}

uint32_t A2L_FormatIPv4(uint32_t addr, char* buf)
{
    if (buf)
        snprintf(buf, 16, "%u.%u.%u.%u", addr >> 24, (addr >> 16) & 0xFF, (addr >> 8) & 0xFF, addr & 0xFF);
    return addr;
}

// Takes a description in any state of filling: in a zero-filled record the pointers are NULL, and
// free() ignores those. The caller's pointer is invalid afterwards.
void A2L_FreeXCPData(tXCPData* d)
{
    if (!d)
        return;
    freeDaq(&d->Daq);
    free(d->CAN.DaqListCanIds);
    // The address is a union: with kind 1 it holds a number, and freeing that as a pointer would
    // corrupt the heap. A transport that was never read has kind 0 and a NULL name.
    if (d->UDP.AddrKind == 0)
        free(d->UDP.Address.HostName);
    if (d->TCP.AddrKind == 0)
        free(d->TCP.Address.HostName);
    free(d->FLX.FibexFile);
    free(d->FLX.ClusterId);
    free(d->FLX.PoolBuffers);
    d->FLX.nPoolBuffers = 0;
    // The three arrays belong to the alternate setting and go before it; its event endpoint is
    // embedded and needs no free.
    if (tXCPUsbAltSetting* a = d->USB.AltSetting) {
        free(a->OutStim);
        free(a->InDaq);
        free(a->DaqListEPs);
        free(a);
    }
    // Each transport can own a protocol layer and DAQ description apart from the common ones in
    // tXCPData. A new transport with such pointers needs its line here.
    freeNested(d->CAN.ProtocolLayer, d->CAN.Daq);
    freeNested(d->UDP.ProtocolLayer, d->UDP.Daq);
    freeNested(d->TCP.ProtocolLayer, d->TCP.Daq);
    freeNested(d->FLX.ProtocolLayer, d->FLX.Daq);
    freeNested(d->SxI.ProtocolLayer, d->SxI.Daq);
    freeNested(d->USB.ProtocolLayer, d->USB.Daq);
    // Must be last, as the steps above read their pointers from this block. The common protocol
    // layer and DAQ record are part of it.
    free(d);
}
