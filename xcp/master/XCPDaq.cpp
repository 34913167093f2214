/*
 * DAQ lists of the XCP master: made from a DAQParameters file or a front-end message, checked
 * against the ASAP2 database, decoded from the received data packets into the ASAP2
 * variables and their mappings, copied into the measurement file; the value converters of
 * the mappings and the stimulation packets. Lists are made by the start thread or the front
 * end while acquisition is stopped; decoding runs on the main thread without allocation.
 */
#include "core/Core.h"
#include "params/Params.h"
#include "quantities/DDict.h"
#include "quantities/DStore.h"
#include "quantities/Mdf.h"
#include "xcp/master/xcpMasterInt.h"
#include "xcp/protocol/XCPStore.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <bit>
#include <array>
#include <limits>
#include <type_traits>
#include <memory>
#include <string>

namespace {

/* Largest sample a list may announce: 255 ODTs of the largest data packet. */
constexpr uint32_t kMaxSample = 255u * 65536u;
/* DAQ lists of an ECU: XCP numbers them with a WORD, and the ECU record counts them in 16 bits.
 * "nDAQLists = 2000000000 1 0" asked for 800 GB of lists. */
constexpr long kMaxDaqLists = 65535;

/* The DAQ list parameters of a DAQParameters file (tXCPECU::DAQParams.Lists). */
struct ParamOdt {
    // Outside block mode nVars equals nEntries, because each entry is then itself a variable. In
    // block mode it is the third number of the ODT line.
    int                               nEntries = 0, second = 0, nVars = 0;
    // Rows hold address, extension, size, module and measurement. Block mode reads only the first
    // three, and the other two stay 0.
    std::vector<std::array<long, 5>>  Entries;
    std::vector<std::array<long, 5>>  Vars;
};
struct ParamList {
    // DataBytes does not count the four time stamp bytes; startList adds them.
    int                   Prescaler = 0, Event = 0, nOdt = 0, DataBytes = 0;
    std::vector<ParamOdt> Odts;
};
struct ParamSet {
    // May hold fewer lists than announced, as reading stops at the first missing key.
    // XCP_PrepareDAQLists reports code 10 when it reaches such an index.
    std::vector<ParamList> L;
};

ParamSet* params(tXCPECU& e)
{
    return static_cast<ParamSet*>(e.DAQParams.Lists);
}

void freeParams(tXCPECU& e)
{
    // The set hangs on a void pointer, so it must get its type back before it is deleted;
    // otherwise the nested vectors would not be destroyed.
    std::unique_ptr<ParamSet> p(params(e));
    e.DAQParams.Lists = nullptr;
    e.DAQParams.nDaq = e.DAQParams.nDyn = e.DAQParams.nStim = 0;
}

/* Up to want numbers separated by blanks or tabs with automatic base; how many were read.
 * A field that is not a number counts 0. */
int readNums(const char* s, long* out, int want)
{
    int n = 0;
    while (s && *s && n < want) {
        while (*s == ' ' || *s == '\t')
            s++;
        if (!*s)
            break;
        char* end = nullptr;
        // Base 0 accepts the C prefixes: "0x10" reads as 16 and "010" as 8.
        long  v = strtol(s, &end, 0);
        // Nothing was converted: the word is skipped up to the next blank and counts 0, so "abc 5"
        // yields 0 and 5. Without the skip the loop would stay on the same character.
        if (end == s) {
            v = 0;
            while (*end && *end != ' ' && *end != '\t')
                end++;
        }
        out[n++] = v;
        s = end;
    }
    return n;
}

// Appends one row per text line to out. The result is false when the key is missing or a line has
// too few numbers; rows read before the bad line stay in out, so callers must drop it on failure.
bool readLines(tInfo* inf, const std::string& key, int fields, std::vector<std::array<long, 5>>& out)
{
    const char** lines = iGetTextOpt(inf, key.c_str());
    if (!lines)
        return false;
    bool ok = true;
    for (int i = 0; lines[i]; i++) {
        const char* l = lines[i];
        while (*l == ' ' || *l == '\t')
            l++;
        // Blank lines and lines starting with # do not count, so callers compare the number of
        // rows, not of text lines.
        if (!*l || *l == '#')
            continue;
        // Cleared first, so columns beyond the requested fields read as 0.
        std::array<long, 5> v{};
        if (readNums(l, v.data(), fields) < fields) {
            ok = false;
            break;
        }
        out.push_back(v);
    }
    // The rows are copied numbers, so the text can go here, on the failing path too.
    free(lines);
    return ok;
}

// Seconds per step of an event's time unit code: 0 is 1 ns, 6 is 1 ms, 9 is 1 s. Other codes give
// infinity, which in listTimeout turns into a time-out that never expires.
double unitOfCode(int code)
{
    static const double u[10] = {1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1.0};
    return code >= 0 && code <= 9 ? u[code] : std::numeric_limits<double>::infinity();
}

double tsUnit(const tXCPProtocol* p)
{
    // Without ECU time stamps the microsecond clock of the host stands in, hence 1e-6.
    if (!p || !(p->DaqFlags & 0x10))
        return 1e-6;
    // The unit sits above the three size bits. A mode of 0x34 gives 0x34 >> 3 = 6, that is 1 ms,
    // with a stamp size of 4 bytes. Code 3 is the microsecond and takes the default.
    switch ((p->TimestampMode >> 3) & 15) {
    case 0: return 1e-9;
    case 1: return 1e-8;
    case 2: return 1e-7;
    case 4: return 1e-5;
    case 5: return 1e-4;
    case 6: return 1e-3;
    case 7: return 1e-2;
    case 8: return 1e-1;
    case 9: return 1.0;
    default: return 1e-6;
    }
}

// Builds the two measurement and conversion records that describe a list's raw time stamp and its
// time axis in the result file. It copies TsUnit, so that must be set before.
void makeTsRecords(xcpm::DaqList& l, int idx)
{
    char name[64];
    snprintf(name, sizeof name, "DAQ.%d.Timestamp", idx);
    // The old records are freed before they are overwritten, because startList can run again on a
    // list that already has some.
    A2L_FreeMeasurement(&l.TsMeas);
    A2L_FreeCompuMethod(&l.TsConv);
    l.TsMeas = tA2LMeasurement{};
    l.TsConv = tA2LCompuMethod{};
    l.TsMeas.Name = strdup(name);
    l.TsMeas.DataType = A2L_DT_ULONG;
    /* the sample's first four bytes hold the time stamp most significant byte first, whatever
       the ECU's byte order: the channel must say so */
    l.TsMeas.ByteOrder = A2L_MSB_FIRST;
    // There is no index into the database's conversion methods; the storage code passes TsConv
    // along with the measurement instead.
    l.TsMeas.Conversion = -1;
    l.TsMeas.ArraySize = 1;
    std::string cn = std::string(name) + "_conv";
    l.TsConv.Name = strdup(cn.c_str());
    l.TsConv.Unit = strdup("s");
    l.TsConv.ConversionType = A2L_CT_LINEAR;
    l.TsConv.Kind = A2L_Straight;
    // Seconds are the raw stamp times the unit: 2500 ticks of 1e-6 s show as 0.0025 s.
    l.TsConv.a = l.TsConv.Factor = l.TsUnit;
    l.TsConv.b = l.TsConv.Offset = 0;

    A2L_FreeMeasurement(&l.TimeMeas);
    A2L_FreeCompuMethod(&l.TimeConv);
    l.TimeMeas = tA2LMeasurement{};
    l.TimeConv = tA2LCompuMethod{};
    snprintf(name, sizeof name, "DAQ.%d.Time", idx);
    l.TimeMeas.Name = strdup(name);
    l.TimeMeas.DataType = A2L_DT_FLOAT64_IEEE;
    // writeSample copies the time in as a native double, so this channel follows the byte order of
    // the host, unlike the raw stamp above.
    l.TimeMeas.ByteOrder = std::endian::native == std::endian::big ? A2L_MSB_FIRST : A2L_MSB_LAST;
    l.TimeMeas.Conversion = -1;
    l.TimeMeas.ArraySize = 1;
    /* only the unit: the value is in s already */
    cn = std::string(name) + "_conv";
    l.TimeConv.Name = strdup(cn.c_str());
    l.TimeConv.Unit = strdup("s");
    l.TimeConv.ConversionType = A2L_CT_None;
    l.TimeConv.Kind = A2L_Hyperbolic;
}

/* The stored record's layout: the time axis at off, after the list's bytes; the buffer holds it. */
void placeTime(xcpm::DaqList& l, uint32_t off)
{
    l.TimeOff = off;
    l.TimeMeas.Address = off;
    // Eight bytes for the double: with off = 20 the time takes bytes 20 to 27 and the record is 28
    // bytes long.
    l.RecSize = off + 8;
    // off may be smaller than BufSize, since dstorePrepare puts the time right behind the last
    // measurement. With off = 12 and BufSize = 20 the record has 20 bytes, and the buffer must
    // still cover the whole received sample.
    const size_t need = std::max<size_t>(l.BufSize, l.RecSize);
    if (l.Buf.size() < need)
        l.Buf.assign(need, 0);
    // Restarts the unwrapping, so the time axis of a newly prepared storage begins with the first
    // stamp it sees.
    l.TicksHave = false;
}

/* Starts a list: number, event, buffer and its share of the DTO time-out. */
void startList(tXCPECU& e, xcpm::DaqList& l, int idx, int number, int prescaler, int event, int dir,
               uint32_t dataBytes, int nOdt)
{
    l.Number = (uint16_t)number;
    l.Prescaler = (uint8_t)prescaler;
    l.Event = (uint16_t)event;
    l.Dir = (uint8_t)dir;
    // A negative channel means the list has no stream in a result file; storing and closing skip
    // it.
    l.Channel = -1;
    l.TsUnit = tsUnit(e.Prot);
    // The four extra bytes at the front hold the raw time stamp, which is why data positions start
    // at 4.
    l.BufSize = dataBytes + 4;
    l.Buf.assign(l.BufSize, 0);
    l.Fill = 0;
    // listTimeout reads Event and Prescaler, so both must be set above. The ECU's time-out is only
    // ever raised here and ends up as the longest one of its lists.
    double t = xcpm::listTimeout(e, l);
    if (t > e.DTOTimeout)
        e.DTOTimeout = t;
    // Fresh ODTs also drop the entries and variables of an earlier configuration.
    l.Odts.assign(nOdt > 0 ? (size_t)nOdt : 0, xcpm::Odt{});
    makeTsRecords(l, idx);
}

tA2LMeasurement* measOf(tXCPECU& e, int mod, int meas)
{
    return e.ASAP2 ? A2L_GetMeasurement(e.ASAP2, mod, meas) : nullptr;
}

int trailingZeros(uint32_t m)
{
    // A mask of 0 has no set bit and would keep the loop below running forever.
    if (!m)
        return 0;
    // For 0x30 the loop shifts four times and returns 4.
    int n = 0;
    while (!(m & 1u)) {
        m >>= 1;
        n++;
    }
    return n;
}

} // namespace

namespace xcpm {

// Creates the set on first use and keeps it on a void pointer until XCP_DAQListFree deletes it.
// Code that only wants to look tests e.DaqLists first, so that no empty set is made.
DaqSet& lists(tXCPECU& e)
{
    if (!e.DaqLists)
        e.DaqLists = std::make_unique<DaqSet>().release();
    return *static_cast<DaqSet*>(e.DaqLists);
}

// Leaves the element in its vector, reset to a default list; removing it is up to the caller.
void freeList(tXCPECU& e, DaqList& l)
{
    // With save control 2 the handle is the ASAP2 database and not a tXCPStore, so the cast is
    // allowed only for the other values.
    if (l.Channel >= 0 && e.Storage && e.Storage->SaveCtrl != 2 && e.Storage->Handle)
        XCPStore_CloseStream(static_cast<tXCPStore*>(e.Storage->Handle), l.Channel, l.SampleTime);
    A2L_FreeMeasurement(&l.TsMeas);
    A2L_FreeCompuMethod(&l.TsConv);
    A2L_FreeMeasurement(&l.TimeMeas);
    A2L_FreeCompuMethod(&l.TimeConv);
    l = DaqList{};
}

// Seconds without data after which the list counts as silent. A cycle of 10 with unit code 6 is
// 0.01 s; with prescaler 2 and factor 5 the result is 0.1 s. A list whose event the ECU does not
// know gives 0 and so never raises the ECU's time-out.
double listTimeout(const tXCPECU& e, const DaqList& l)
{
    if (!e.Prot)
        return 0;
    for (int k = 0; k < e.Prot->nEvents; k++) {
        const tXCPEvent& ev = e.Prot->Events[k];
        if (ev.Channel != l.Event)
            continue;
        const double inf = std::numeric_limits<double>::infinity();
        // An event without a cycle time has no expected rate, so silence must not end the
        // acquisition.
        double cyc = ev.TimeCycle == 0 ? inf : ev.TimeCycle * unitOfCode(ev.TimeUnit);
        cyc *= l.Prescaler;
        // A factor of 0 or less switches supervision off: the comparison with infinity in
        // XCP_DTO_Process can never be true.
        return e.DAQTimeoutFactor <= 0 ? inf : cyc * e.DAQTimeoutFactor;
    }
    return 0;
}

} // namespace xcpm

void XCP_DAQListFree(int ecu)
{
    if (ecu < 0 || ecu >= XCPMod.nECU)
        return;
    tXCPECU& e = XCPMod.ECU[ecu];
    if (e.DaqLists) {
        // Each list is released while the ECU and its storage are still at hand, because freeList
        // may have to close a stream.
        for (auto& l : xcpm::lists(e).L)
            xcpm::freeList(e, l);
        std::unique_ptr<xcpm::DaqSet> d(static_cast<xcpm::DaqSet*>(e.DaqLists));
        e.DaqLists = nullptr;
    }
    e.nDaqLists = 0;
    freeParams(e);
}

// Returns 0 or an error code that XCP_PrepareDAQLists passes to XCP_GUI_SendError. Lists below
// count keep their content; startList sets them up anew.
int XCP_DAQListsResize(int ecu, int count, int nDyn)
{
    if (ecu < 0 || ecu >= XCPMod.nECU || count < 0)
        return 6;
    tXCPECU& e = XCPMod.ECU[ecu];
    auto&    L = xcpm::lists(e).L;
    // Lists that fall away pass through freeList first, which closes their streams and releases
    // their records.
    for (size_t k = (size_t)count; k < L.size(); k++)
        xcpm::freeList(e, L[k]);
    // A large count can exhaust memory; the exception becomes code 6 here, so it does not reach
    // the caller.
    try {
        L.resize((size_t)count);
    } catch (...) {
        return 6;
    }
    e.nDaqLists = (uint16_t)count;
    e.nDynDaq = (uint16_t)nDyn;
    return 0;
}

// Reads nDAQLists (DAQ, dynamic, stimulation), then per list the key DAQList.i with prescaler,
// event, ODT count and data bytes, and below it the ODT, Entries and Vars keys. The set is
// attached to the ECU only once everything was read, so after a failure the ECU has no parameters
// at all, not half of them.
int XCP_ReadDAQParams(int ecu, tInfo* inf)
{
    if (ecu < 0 || ecu >= XCPMod.nECU || !inf)
        return -1;
    tXCPECU& e = XCPMod.ECU[ecu];
    freeParams(e);
    long        c[3];
    const char* v = iGetStringDef(inf, "nDAQLists", nullptr);
    if (!v || readNums(v, c, 3) < 3)
        return -1;
    // Each count is tested by itself before the sum is formed, so the addition below cannot
    // overflow.
    const bool each = c[0] <= kMaxDaqLists && c[1] <= kMaxDaqLists && c[2] <= kMaxDaqLists;
    // Only DAQ and stimulation lists are described in the file; dynamic ones are not added. "3 0
    // 2" gives 5 lists, and a negative count adds 0. A count that is too large by itself becomes
    // limit + 1, so the one check below catches both cases.
    const long lists = each ? (c[0] > 0 ? c[0] : 0) + (c[2] > 0 ? c[2] : 0) : kMaxDaqLists + 1;
    if (lists > kMaxDaqLists) {
        LogErrF(EC_Init, "XCP: ECU #%d - nDAQLists = %s exceeds the limit of %ld DAQ lists", ecu, v, kMaxDaqLists);
        return -1;
    }
    const bool block = e.Storage && e.Storage->BlockMode;
    auto       ps = std::make_unique<ParamSet>();
    int        total = (int)lists;
    for (int i = 0; i < total; i++) {
        std::string k = "DAQList." + std::to_string(i);
        // A missing list key ends the loop without an error; the shorter set is noticed when the
        // lists are prepared.
        const char* lv = iGetStringDef(inf, k.c_str(), nullptr);
        if (!lv)
            break;
        long lp[4];
        if (readNums(lv, lp, 4) < 4) {
            LogWarnF(EC_General, "XCP: Reading DAQ List information #%d failed!\n", i);
            return -1;
        }
        // A list needs at least one ODT; this also keeps the loop over j from being skipped.
        if (lp[2] < 1)
            return -1;
        ParamList pl;
        pl.Prescaler = (int)lp[0];
        pl.Event = (int)lp[1];
        pl.nOdt = (int)lp[2];
        pl.DataBytes = (int)lp[3];
        for (int j = 0; j < pl.nOdt; j++) {
            std::string ko = k + ".ODT." + std::to_string(j);
            const char* ov = iGetStringDef(inf, ko.c_str(), nullptr);
            if (!ov)
                return -1;
            long op[3] = {0, 0, 0};
            int  got = readNums(ov, op, 3);
            // The third number is the count of variables, and only block mode needs it. An ODT
            // without entries is refused as well.
            if (got < (block ? 3 : 2) || op[0] < 1) {
                LogWarnF(EC_General, "XCP: Reading DAQ List information #%d failed!\nNo valid ODT information.\n", i);
                return -1;
            }
            ParamOdt po;
            po.nEntries = (int)op[0];
            po.second = (int)op[1];
            po.nVars = block ? (int)op[2] : po.nEntries;
            // The number of rows must match the announced count exactly, so later code can rely on
            // either. Block mode rows have three fields, since they name memory ranges and not
            // measurements.
            if (!readLines(inf, ko + ".Entries", block ? 3 : 5, po.Entries) || (int)po.Entries.size() != po.nEntries) {
                LogWarnF(EC_General, "XCP: Reading DAQ List information #%d failed! (No valid ODT Entry information #%d)\n",
                         i, j);
                return -1;
            }
            // In block mode the variables inside the ranges have a table of their own with all
            // five fields.
            if (block && (!readLines(inf, ko + ".Vars", 5, po.Vars) || (int)po.Vars.size() != po.nVars)) {
                LogWarnF(EC_General,
                         "XCP: Reading DAQ List information #%d failed!\nNo valid Variable information (Block Mode)", i);
                return -1;
            }
            pl.Odts.push_back(std::move(po));
        }
        ps->L.push_back(std::move(pl));
    }
    /* a negative count means none; one below INT_MIN must not wrap to a large one */
    e.DAQParams.nDaq = (int)std::max(c[0], -1L);
    e.DAQParams.nDyn = (int)std::max(c[1], -1L);
    e.DAQParams.nStim = (int)std::max(c[2], -1L);
    // Ownership passes to the ECU's void pointer; freeParams takes it back.
    e.DAQParams.Lists = ps.release();
    return 0;
}

// Checks one ODT entry against the database and fills v with all that decoding needs. pos is the
// entry's place in the sample, counted from the start of the buffer. Returns -1 with a warning
// when the measurement is unknown or does not match, and v is then untouched. The ECU index is not
// checked here, so callers must have done that.
int XCP_MapODTVariable(int ecu, int mod, int meas, xcpm::OdtVar* v, uint32_t addr, int ext, int size, int pos)
{
    tXCPECU&         e = XCPMod.ECU[ecu];
    tA2LMeasurement* m = measOf(e, mod, meas);
    if (!m) {
        LogWarnF(EC_General, "ASAP2 variable (Id=%d) does not exist (ASAP2 data might be out of date)", meas);
        return -1;
    }
    int      msize = 0;
    int      dt = A2L_MeasurementType(e.ASAP2, mod, meas, &msize);
    if (msize <= 0)
        msize = A2L_DataTypeSize(dt);
    // A granularity of 0 would divide by zero below, so it counts as 1.
    uint32_t g = e.Prot && e.Prot->GranularityDaq ? e.Prot->GranularityDaq : 1;
    bool     ok = ext == m->AddressExtension;
    // The other size accepted for an entry: the whole granules in the measurement's size plus one
    // more. With granularity 4, a 2-byte measurement may come as 4 * (2 / 4 + 1) = 4 bytes.
    uint32_t alt = g * ((uint32_t)msize / g + 1);
    // The extension must agree in every case. A bit needs an aligned address and at least one
    // granule. Other types may start at their own address or at the granule below it: with
    // granularity 4, a measurement at 0x1002 may be fetched from 0x1000. The masking assumes a
    // granularity that is a power of two.
    if (ok) {
        if (dt == A2L_DT_BIT)
            ok = (uint32_t)size >= g && addr % g == 0;
        else if (addr == m->Address)
            ok = size == msize || (uint32_t)size == alt;
        else
            ok = (size == msize || (uint32_t)size == alt) && addr == (m->Address & ~(g - 1));
    }
    if (!ok) {
        LogWarnF(EC_General, "ASAP2 variable %s mismatch (RT: 0x%x:%d/%d, GUI: 0x%x:%d/%d)", m->Name ? m->Name : "",
                 m->Address, m->AddressExtension, msize, addr, ext, size);
        return -1;
    }
    v->Mod = mod;
    v->Meas = meas;
    v->DataType = dt;
    // The size from the database and not that of the entry, which may be padded to a granule.
    v->Size = (uint8_t)msize;
    // The variable's own place in the sample: for address 0x1002 fetched from 0x1000 at position
    // 12 this is 14.
    v->Offset = (int)(m->Address + (uint32_t)pos - addr);
    // The mask is stored already shifted down: a BitMask of 0xF0 gives Shift 4 and Mask 0xF.
    // Decoding shifts first and masks afterwards.
    v->Shift = (uint8_t)trailingZeros(m->BitMask);
    v->Mask = m->BitMask >> v->Shift;
    // Points into the database, which spares decodeVars a lookup per packet. The lists must
    // therefore not outlive the database they were built from.
    v->M = m;
    v->Cm = nullptr;
    // ASAP2 reserves the name NO_COMPU_METHOD for "no conversion"; Cm then stays null and the raw
    // value is taken as it is.
    if (m->Conversion >= 0) {
        tA2LCompuMethod* cm = A2L_GetCompuMethod(e.ASAP2, mod, m->Conversion);
        if (cm && (!cm->Name || strcmp(cm->Name, "NO_COMPU_METHOD") != 0))
            v->Cm = cm;
    }
    return 0;
}

namespace {

/* One ODT from its entries (address, extension, size, module, measurement). */
void buildOdt(int ecu, xcpm::Odt& o, uint32_t& pos, const std::vector<std::array<long, 5>>& ent,
              const std::vector<std::array<long, 5>>* vars)
{
    // The ODT's start in the sample. XCP_DTO_Process places the packet there, and decodeVars
    // subtracts it to get back to packet positions.
    o.Offset = pos;
    o.Entries.assign(ent.size(), xcpm::OdtEntry{});
    o.Vars.clear();
    const uint32_t start = pos;
    for (size_t k = 0; k < ent.size(); k++) {
        uint32_t addr = (uint32_t)ent[k][0];
        int      ext = (int)ent[k][1], size = (int)ent[k][2];
        // Block mode: the entry is only a memory range, and its variables are placed by the second
        // loop.
        if (vars) {
            o.Entries[k] = {addr, (uint8_t)size, 0, (uint8_t)ext, 0};
            pos += (uint32_t)size;
            continue;
        }
        xcpm::OdtVar v;
        // An entry that fails the check stays zeroed and pos does not advance, so the next
        // variable takes its place in the sample.
        if (XCP_MapODTVariable(ecu, (int)ent[k][3], (int)ent[k][4], &v, addr, ext, size, (int)pos) == 0) {
            o.Entries[k] = {addr, (uint8_t)size, v.Shift, (uint8_t)ext, 0};
            o.Vars.push_back(v);
            pos += (uint32_t)size;
        }
    }
    if (vars)
        for (auto& vl : *vars) {
            // Finds the range that holds the variable and sums the sizes of the ranges passed on
            // the way. With ranges 0x100 (4 bytes) and 0x200 (8 bytes), a variable at 0x204 has
            // below = 4 and inEntry = 4; with start = 4 its position is 12. The sum relies on
            // ranges in ascending address order.
            uint32_t a = (uint32_t)vl[0], below = 0;
            long     inEntry = -1;
            for (auto& en : o.Entries) {
                if (a >= en.Addr && a < en.Addr + en.Size) {
                    inEntry = (long)(a - en.Addr);
                    break;
                }
                if (en.Addr + en.Size <= a)
                    below += en.Size;
            }
            // A variable outside all ranges is not transferred, so it is left out.
            if (inEntry < 0)
                continue;
            xcpm::OdtVar v;
            if (XCP_MapODTVariable(ecu, (int)vl[3], (int)vl[4], &v, a, (int)vl[1], (int)vl[2],
                                   (int)(start + below + (uint32_t)inEntry)) == 0)
                o.Vars.push_back(v);
        }
    // Built, but not yet decoded: XCP_DTO_Process takes packets only for ODTs in state 2.
    o.State = 1;
}

} // namespace

// Turns the parameters read by XCP_ReadDAQParams into lists. Any failure is sent to the front end
// as a code, and DAQListsPrepared is set only when all lists were built.
int XCP_PrepareDAQLists(int ecu)
{
    if (ecu < 0 || ecu >= XCPMod.nECU)
        return -1;
    tXCPECU&  e = XCPMod.ECU[ecu];
    ParamSet* ps = params(e);
    int       n = e.DAQParams.nDaq, d = e.DAQParams.nDyn, s = e.DAQParams.nStim;
    int       code = 0;
    // Code 9: there is nothing to measure, either because all counts are 0 or less or because no
    // parameters were read.
    if ((n <= 0 && d <= 0 && s <= 0) || !ps) {
        code = 9;
    } else {
        if (n < 0)
            n = 0;
        if (s < 0)
            s = 0;
        if ((code = XCP_DAQListsResize(ecu, n + s, d)) == 0) {
            // The floor of the time-out. It must be set before the loop, in which startList raises
            // it for slow lists.
            e.DTOTimeout = 1.0;
            auto& L = xcpm::lists(e).L;
            for (int i = 0; i < n + s && !code; i++) {
                // Code 10: fewer lists were described than nDAQLists announced.
                if (i >= (int)ps->L.size()) {
                    code = 10;
                    break;
                }
                const ParamList& pl = ps->L[i];
                xcpm::DaqList&   l = L[i];
                if (pl.DataBytes < 0 || (uint32_t)pl.DataBytes > kMaxSample) {
                    code = 6;
                    break;
                }
                // DAQ lists come first and stimulation lists behind them, so the index alone tells
                // the direction: with n = 3 and s = 2, lists 3 and 4 are for stimulation.
                startList(e, l, i, i, pl.Prescaler, pl.Event, i < n ? 0 : 1, (uint32_t)pl.DataBytes, pl.nOdt);
                if (l.Odts.empty())
                    code = 10;
                // Data starts behind the four stamp bytes; buildOdt moves pos on from one ODT to
                // the next.
                uint32_t pos = 4;
                for (size_t j = 0; j < l.Odts.size() && !code; j++) {
                    if (pl.Odts[j].Entries.empty()) {
                        code = 11;
                        break;
                    }
                    buildOdt(ecu, l.Odts[j], pos, pl.Odts[j].Entries,
                             e.Storage && e.Storage->BlockMode ? &pl.Odts[j].Vars : nullptr);
                }
                l.State = 1;
                l.CurOdt = 0;
            }
        }
    }
    if (code) {
        XCP_GUI_SendError(ecu, 0, code);
        return -1;
    }
    e.DAQListsPrepared = 1;
    return 0;
}

namespace {

// Takes big-endian numbers off a message: the bytes 01 02 give 258. Once a read goes past the end,
// ok stays false and later reads return 0, so callers may take a group of fields and test ok once.
struct Reader {
    const uint8_t* p;
    int            left;
    bool           ok = true;
    uint32_t       take(int n)
    {
        if (left < n) {
            ok = false;
            left = 0;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < n; i++)
            v = v << 8 | p[i];
        p += n;
        left -= n;
        return v;
    }
};

/* A measurement item of a data-storage channel: its bytes lie at its address minus base. */
tDStoreMeasItem measItem(tA2LMeasurement* m, tA2LCompuMethod* cm, int64_t base)
{
    tDStoreMeasItem it{};
    /* the base travels modulo 2^32, as the record offset (address - base) does */
    it.KindBase = 2u | ((uint64_t)(uint32_t)base << 32);
    int sz = A2L_DataTypeSize(m->DataType);
    // Types without a fixed size give 0 or less here and use the element size of the measurement.
    it.Size = sz > 0 ? sz : m->ElementSize;
    it.CompuMethod = cm;
    it.Meas = m;
    return it;
}

/* The ASAP2 measurements whose address lies in an entry's range [address, address + size). */
void rangeMeas(tXCPECU& e, const xcpm::OdtEntry& en, int64_t base, std::vector<tDStoreMeasItem>& out)
{
    if (!e.ASAP2)
        return;
    // Goes through every measurement of every module for each range, so it belongs to preparation
    // and not to decoding.
    for (int mi = 0; mi < e.ASAP2->nModules; mi++) {
        tA2LModule& mod = e.ASAP2->Modules[mi];
        for (int i = 0; i < mod.nMeasurements; i++) {
            tA2LMeasurement& m = mod.Measurements[i];
            // Only the start address has to lie in the range; a measurement may reach past its
            // end. dstorePrepare therefore computes the record size from the items themselves.
            if (m.Address < en.Addr || m.Address >= en.Addr + en.Size || m.AddressExtension != en.AddrExt)
                continue;
            tA2LCompuMethod* cm =
                m.Conversion >= 0 && m.Conversion < mod.nCompuMethods ? &mod.CompuMethods[m.Conversion] : nullptr;
            out.push_back(measItem(&m, cm, base));
        }
    }
}

/* The storage settings' measurement list becomes items (malloc, as the ECU frees it). */
bool setMeasList(tXCPStorageSettings& s, const std::vector<tDStoreMeasItem>& items)
{
    // The new block is allocated before the old one is freed, so the settings keep their previous
    // list when memory runs out. An empty list becomes null with count 0.
    void* p = items.empty() ? nullptr : malloc(items.size() * sizeof(tDStoreMeasItem));
    if (!items.empty() && !p)
        return false;
    if (p)
        memcpy(p, items.data(), items.size() * sizeof(tDStoreMeasItem));
    free(s.MeasList);
    s.MeasList = p;
    s.nMeas = (int)items.size();
    return true;
}

} // namespace

// Fills the last nLists lists of the set from a message and returns the number of bytes used, or
// -1. The set must have been resized before. Per list come number, prescaler, event and ODT count,
// then the data size unless the message is 0x4400; each ODT follows with its entries and, in block
// mode, its variables.
int XCP_DAQListsFromMsg(int ecu, int msgId, const uint8_t* data, int len, int nLists, int dir)
{
    if (ecu < 0 || ecu >= XCPMod.nECU)
        return -1;
    tXCPECU& e = XCPMod.ECU[ecu];
    auto&    L = xcpm::lists(e).L;
    Reader   r{data, len};
    int      code = 0;
    // With 5 lists in the set and 2 in the message, lists 3 and 4 are filled. A set that is too
    // small is refused.
    int      first = (int)L.size() - nLists;
    if (first < 0)
        return -1;
    const bool block = msgId == 0x4402;
    /* block mode in save control "dstore": the ranges' measurements go to the storage settings */
    tXCPStorageSettings* st = e.Storage;
    const bool toStore = block && st && st->SaveMode != 0 && st->SaveCtrl == 2;
    std::vector<tDStoreMeasItem> storeMeas;
    // storeMeas is still empty at this point, so the call just releases the old list.
    if (dir == 0 && st && st->MeasList)   /* a new configuration replaces the last one's */
        setMeasList(*st, storeMeas);
    // Stimulation lists add to the measurements which the DAQ lists left in the settings, so those
    // are copied over first.
    if (toStore && dir == 1 && st->MeasList)
        storeMeas.assign(static_cast<tDStoreMeasItem*>(st->MeasList),
                         static_cast<tDStoreMeasItem*>(st->MeasList) + st->nMeas);
    for (int i = 0; i < nLists && !code; i++) {
        int number = (int)r.take(2), presc = (int)r.take(1), ev = (int)r.take(2), nOdt = (int)r.take(1);
        uint32_t dataBytes = msgId != 0x4400 ? r.take(4) : 0;
        // Tested before the values are used, because after a short read they are just zeros; the
        // error code is set behind the loop.
        if (!r.ok)
            break;
        if (nOdt == 0) {
            code = 10;
            break;
        }
        // The size comes from the message and decides an allocation, so it is limited before
        // startList uses it.
        if (dataBytes > kMaxSample) {
            code = 6;
            break;
        }
        xcpm::DaqList& l = L[first + i];
        startList(e, l, i, number, presc, ev, dir, dataBytes, nOdt);
        uint32_t pos = 4;
        for (int j = 0; j < nOdt && !code && r.ok; j++) {
            int nEnt = (int)r.take(1);
            if (msgId != 0x4400)
                r.take(4);
            int nVar = block ? (int)r.take(4) : 0;
            if (!r.ok)
                break;
            if (nEnt == 0) {
                code = 11;
                break;
            }
            std::vector<std::array<long, 5>> ent, vars;
            for (int k = 0; k < nEnt && r.ok; k++) {
                std::array<long, 5> a{};
                a[0] = (long)r.take(4);
                a[1] = (long)r.take(1);
                a[2] = (long)r.take(block ? 4 : 1);
                if (!block) {
                    // The step over int32_t keeps the sign where long has 64 bits: 0xFFFFFFFF
                    // becomes -1 and not 4294967295.
                    a[3] = (long)(int32_t)r.take(4);
                    a[4] = (long)(int32_t)r.take(4);
                }
                ent.push_back(a);
            }
            for (int k = 0; k < nVar && r.ok; k++) {
                std::array<long, 5> a{};
                a[0] = (long)r.take(4);
                a[1] = (long)r.take(1);
                a[2] = (long)r.take(1);
                a[3] = (long)(int32_t)r.take(4);
                a[4] = (long)(int32_t)r.take(4);
                vars.push_back(a);
            }
            // An ODT cut off in the middle is not built.
            if (!r.ok)
                break;
            buildOdt(ecu, l.Odts[j], pos, ent, block ? &vars : nullptr);
            // Base DAQ_MinAddr - 4 leaves room for the stamp: with a minimum of 0x1000, the
            // measurement at 0x1010 lies at offset 0x10 + 4 = 20.
            if (toStore)
                for (auto& en : l.Odts[j].Entries)
                    rangeMeas(e, en, (int64_t)st->DAQ_MinAddr - 4, storeMeas);
        }
        // This message carries no data size, so the buffer gets its length only now. pos already
        // includes the four stamp bytes.
        if (msgId == 0x4400)
            l.BufSize = pos, l.Buf.assign(pos, 0);
        l.State = 1;
        l.CurOdt = 0;
    }
    // Code 8 for a message that ended early; an error found before keeps its own code.
    if (!code && !r.ok)
        code = 8;
    if (!code && toStore && !setMeasList(*st, storeMeas))
        code = 6;
    if (code) {
        XCP_GUI_SendError(ecu, msgId, code);
        return -1;
    }
    return (int)(len - r.left);
}

namespace {

/* The end of an item in the record. */
uint32_t itemEnd(const tDStoreMeasItem& it)
{
    // The subtraction is cut to 32 bits, which makes a wrapped base come out right: with base -4
    // stored as 0xFFFFFFFC, address 0 gives offset 4.
    const uint32_t off = (uint32_t)((int64_t)it.Meas->Address - (int64_t)(it.KindBase >> 32));
    return off + (uint32_t)(it.Size > 0 ? it.Size : 0);
}

/* Save control "dstore": one measurement channel of the data storage's result file per DAQ
 * list, the ASAP2 database as the storage handle. */
int dstorePrepare(tXCPECU& e, tXCPStorageSettings& s)
{
    s.Handle = e.ASAP2;
    // A file set in the storage settings wins; the simulation's own file is the fallback.
    if (!s.DSFile)
        s.DSFile = SimCore.DStore.File;
    tDStoreFile* f = s.DSFile;
    if (!f)
        return 12;
    // No lists is no error: there is just nothing to store.
    if (!e.DaqLists || xcpm::lists(e).L.empty()) {
        s.State = 0;
        return 0;
    }
    const int comp = s.SaveMode == 2 ? 1 : s.SaveMode == 3 ? 3 : 0;
    std::vector<tDStoreMeasItem> items;
    for (auto& l : xcpm::lists(e).L) {
        l.Channel = DStoreAddChannel(f, 0, comp);
        if (l.Channel < 0)
            return 13;
        DStoreChannelSetSourceInfo(f, l.Channel, 1, e.ASAP2FileGiven, e.ASAP2FilePath, nullptr);
        DStoreChannelSetVecSize(f, l.Channel, (int)l.BufSize);
        DStoreSelectionComplete(f);
        items.clear();
        /* the time axis and the raw stamp lead; the axis's place is known once the rest is */
        items.push_back(measItem(&l.TimeMeas, &l.TimeConv, 0));
        items.push_back(measItem(&l.TsMeas, &l.TsConv, 0));
        const int64_t blockBase = (int64_t)s.DAQ_MinAddr - 4;
        for (auto& o : l.Odts) {
            // In block mode the ranges decide, so every measurement inside them is stored, not
            // only the selected ones.
            if (s.BlockMode) {
                for (auto& en : o.Entries)
                    rangeMeas(e, en, blockBase, items);
                continue;
            }
            for (auto& v : o.Vars) {
                tA2LMeasurement* m = measOf(e, v.Mod, v.Meas);
                if (!m)
                    continue;
                tA2LCompuMethod* cm = m->Conversion >= 0 ? A2L_GetCompuMethod(e.ASAP2, v.Mod, m->Conversion) : nullptr;
                // With this base, address minus base is exactly v.Offset, the variable's place in
                // the sample.
                items.push_back(measItem(m, cm, (int64_t)m->Address - v.Offset));
            }
        }
        uint32_t end = 4;
        // Starts at 1 because item 0 is the time axis, whose address is not set until placeTime
        // has run.
        for (size_t k = 1; k < items.size(); k++)
            end = std::max(end, itemEnd(items[k]));
        /* the records carry the bytes up to the last measurement, then the time axis */
        if (l.BufSize < end)
            l.BufSize = end;
        // The items point to the list's records, so the time axis already in items gets its
        // address from here. The call must come before the measurements are handed to the channel.
        placeTime(l, end);
        DStoreChannelAddMeasurements(f, l.Channel, items.data(), (int)items.size());
        // Replaces the provisional size from above, now that the record also holds the time axis.
        DStoreChannelSetVecSize(f, l.Channel, (int)l.RecSize);
    }
    s.State = 0;
    return 0;
}

} // namespace

// Gives the lists new channels in the data storage's current file, if they had channels before.
// closeStorage sets the channels to -1, and from then on this does nothing until the storage is
// prepared again.
int xcpm::dstoreNextRun(tXCPECU& e)
{
    tXCPStorageSettings* s = e.Storage;
    if (!s || s->SaveMode == 0 || s->SaveCtrl != 2 || !e.DaqLists)
        return 0;
    bool measured = false;
    for (auto& l : lists(e).L)
        measured = measured || l.Channel >= 0;
    if (!measured)
        return 0;
    // dstorePrepare keeps a file that is already set, so the new one must be put in before the
    // call.
    s->DSFile = SimCore.DStore.File;
    return dstorePrepare(e, *s);
}

// Returns 0, also when nothing is to be stored, 12 when there is no usable file, or 13 when a list
// gets no channel.
int XCP_StoragePrepare(int ecu)
{
    if (ecu < 0 || ecu >= XCPMod.nECU)
        return 12;
    tXCPECU&             e = XCPMod.ECU[ecu];
    tXCPStorageSettings* s = e.Storage;
    if (!s || s->SaveMode == 0)
        return 0;
    if (s->SaveCtrl == 2)
        return dstorePrepare(e, *s);
    auto* st = static_cast<tXCPStore*>(s->Handle);
    if (!st || XCPStore_Open(st) < 0)
        return 12;
    const int comp = s->SaveMode == 2 ? 1 : s->SaveMode == 3 ? 3 : 0;
    if (e.DaqLists)
        for (auto& l : xcpm::lists(e).L) {
            // Here the whole received sample is stored, with the time axis behind its last byte.
            placeTime(l, l.BufSize);
            l.Channel = XCPStore_AddStream(st, (int)l.RecSize, comp, e.ASAP2FileGiven, e.ASAP2FilePath);
            if (l.Channel < 0)
                return 13;
            /* the unwrapped time stamps are the stream's time axis, the raw one a channel beside */
            XCPStore_AddChannel(st, l.Channel, &l.TimeMeas, &l.TimeConv, 0, MDF_CH_MASTER, MDF_SYNC_TIME, 0);
            XCPStore_AddChannel(st, l.Channel, &l.TsMeas, &l.TsConv, 0, MDF_CH_VALUE, MDF_SYNC_NONE, 0);
            for (auto& o : l.Odts) {
                // The store is given address ranges instead of single variables, with the same
                // base as in dstorePrepare.
                if (s->BlockMode) {
                    for (auto& en : o.Entries)
                        XCPStore_AddChannelList(st, l.Channel, en.Addr, en.Addr + en.Size, (int64_t)s->DAQ_MinAddr - 4,
                                                en.AddrExt);
                    continue;
                }
                for (auto& v : o.Vars) {
                    tA2LMeasurement* m = measOf(e, v.Mod, v.Meas);
                    if (!m)
                        continue;
                    tA2LCompuMethod* cm = m->Conversion >= 0 ? A2L_GetCompuMethod(e.ASAP2, v.Mod, m->Conversion) : nullptr;
                    XCPStore_AddChannel(st, l.Channel, m, cm, (int64_t)m->Address - v.Offset, 0, 0, 0);
                }
            }
        }
    // Save control 1 begins paused with state 1; otherwise writing starts at once with state 0.
    if (s->SaveCtrl == 1) {
        XCPStore_Pause(st);
        s->State = 1;
    } else {
        XCPStore_Start(st);
        s->State = 0;
    }
    return 0;
}

namespace {

// Writes the sample collected so far. It is called when the next sample begins and once more on
// closing, since only then is it known that no further ODT will arrive.
void writeSample(tXCPECU& e, xcpm::DaqList& l)
{
    if (l.Fill == 0)
        return;
    // Bytes of ODTs that did not arrive are zeroed, so no values of the sample before are stored.
    // This must happen before the time is copied in, as TimeOff can lie inside this area.
    if (l.Fill < l.BufSize)
        memset(l.Buf.data() + l.Fill, 0, l.BufSize - l.Fill);
    if (l.RecSize < l.TimeOff + 8 || l.Buf.size() < l.RecSize) {
        l.Fill = 0;   /* not prepared for storage */
        return;
    }
    memcpy(l.Buf.data() + l.TimeOff, &l.SampleTime, sizeof l.SampleTime);
    const int want = (int)l.RecSize;
    int       took = 0;
    if (e.Storage->SaveCtrl == 2) {
        took = e.Storage->DSFile ? DStoreWrite(e.Storage->DSFile, l.Channel, l.Buf.data(), want, 1) : 0;
    } else if (auto* st = static_cast<tXCPStore*>(e.Storage->Handle)) {
        took = XCPStore_Write(st, l.Channel, l.Buf.data(), want);
    }
    // State 3 records that data was lost, and closeStorage warns about it. State 1, the paused
    // store, is left alone, so samples refused during the pause do not count as an overflow.
    if (took < want && e.Storage->State < 1)
        e.Storage->State = 3;
    l.Fill = 0;
}

void closeStorage(tXCPECU& e)
{
    tXCPStorageSettings* s = e.Storage;
    if (!s || s->SaveMode == 0)
        return;
    auto* st = s->SaveCtrl != 2 ? static_cast<tXCPStore*>(s->Handle) : nullptr;
    if (e.DaqLists)
        for (auto& l : xcpm::lists(e).L) {
            if (l.Channel < 0)
                continue;
            // The last sample is still in the buffer; it must be written before its stream is
            // closed.
            writeSample(e, l);
            if (st)
                XCPStore_CloseStream(st, l.Channel, l.SampleTime);
            // Makes a second call skip the list, and keeps XCP_DTO_Process from storing into a
            // closed stream.
            l.Channel = -1;
        }
    if (st)
        XCPStore_CloseFile(st, e.AcqStartTime);
    if (s->State == 3)
        LogWarnF(EC_Sim, "XCP: Buffer overflow detected in storage module. Result file (MDF data file) is incomplete!");
    s->State = 0;
}

/* Bits of the time stamps of a packet: the ECU's stamp size where the ECU sent one, else the
 * 32 bits of the microsecond clock that stands in for it. */
int stampBits(const tXCPProtocol* p, int tsBytes, bool ownRead)
{
    // ownRead means that XCP_DTO_Process took the stamp from the packet itself, so its byte count
    // is known; 0 bytes means that the host clock was used.
    if (ownRead)
        return tsBytes > 0 ? 8 * tsBytes : 32;
    const int sz = p->TimestampMode & 7;
    return (p->DaqFlags & 0x10) && (sz == 1 || sz == 2) ? 8 * sz : 32;
}

/* The list's stamps counted on past their wraps: each step is the stamp's advance modulo its
 * range, so the count never runs back. */
uint64_t unwrap(xcpm::DaqList& l, uint32_t ts, int bits)
{
    // A shift by 32 would be undefined for a 32-bit value, so the full mask is given directly.
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    ts &= mask;
    if (!l.TicksHave) {
        l.Ticks = ts;
        l.TicksHave = true;
    } else {
        // With 16 bits, a step from 65530 to 4 adds (4 - 65530) & 0xFFFF = 10. The count is right
        // as long as less than one full range passes between two stamps.
        l.Ticks += (uint32_t)(ts - l.TicksPrev) & mask;
    }
    l.TicksPrev = ts;
    return l.Ticks;
}

int32_t roundI(double v)
{
    return (int32_t)std::lround(v);
}

/* A decoded value into the measurement's quantity. */
void storeQuant(tA2LMeasurement* m, double v)
{
    // The caller has made sure that the storage exists. Values are rounded to the nearest integer,
    // not cut off.
    void* q = m->ValueStorage;
    switch (m->QuantType) {
    case DDT_Float: *static_cast<float*>(q) = (float)v; break;
    case DDT_Long: case DDT_Int: *static_cast<int32_t*>(q) = roundI(v); break;
    // Goes through 64 bits, as the upper half of the range does not fit a signed 32-bit number.
    case DDT_ULong: case DDT_UInt: *static_cast<uint32_t*>(q) = (uint32_t)std::llround(v); break;
    case DDT_Short: *static_cast<int16_t*>(q) = (int16_t)roundI(v); break;
    case DDT_UShort: *static_cast<uint16_t*>(q) = (uint16_t)roundI(v); break;
    case DDT_Char: *static_cast<int8_t*>(q) = (int8_t)roundI(v); break;
    case DDT_UChar: *static_cast<uint8_t*>(q) = (uint8_t)roundI(v); break;
    case DDT_LLong: *static_cast<int64_t*>(q) = std::llround(v); break;
    // From 2^63 on llround has no valid result, so these values are cast directly; a double of
    // that size has no fraction anyway.
    case DDT_ULLong: *static_cast<uint64_t*>(q) = v >= 9.2233720368547758e18 ? (uint64_t)v : (uint64_t)std::llround(v); break;
    default: *static_cast<double*>(q) = v; break;
    }
}

// Writes a constant, cutting off the fraction: 2.7 becomes 2, where storeQuant would store 3.
// Unsigned targets go through a signed type first, so -1 in 16 bits becomes 65535.
void constInto(void* t, int type, double c)
{
    switch (type) {
    case DDT_Float: *static_cast<float*>(t) = (float)c; break;
    case DDT_LLong: *static_cast<int64_t*>(t) = (int64_t)c; break;
    case DDT_ULLong: *static_cast<uint64_t*>(t) = c >= 9.2233720368547758e18 ? (uint64_t)c : (uint64_t)(int64_t)c; break;
    case DDT_Long: case DDT_Int: *static_cast<int32_t*>(t) = (int32_t)c; break;
    case DDT_ULong: case DDT_UInt: *static_cast<uint32_t*>(t) = (uint32_t)(int64_t)c; break;
    case DDT_Short: *static_cast<int16_t*>(t) = (int16_t)c; break;
    case DDT_UShort: *static_cast<uint16_t*>(t) = (uint16_t)(int32_t)c; break;
    case DDT_Char: *static_cast<int8_t*>(t) = (int8_t)c; break;
    case DDT_UChar: *static_cast<uint8_t*>(t) = (uint8_t)(int32_t)c; break;
    default: *static_cast<double*>(t) = c; break;
    }
}

void applyMappings(tA2LMeasurement* m)
{
    for (int i = 0; i < m->nMappings; i++) {
        tA2LMapping* mp = m->Mappings[i];
        if (!mp || !mp->Target)
            continue;
        // Kind 2 passes the measurement's value on through the converter of the target's type, so
        // the quantity must have been stored before.
        if (mp->Kind == 2) {
            double v = A2L_VarGet(&mp->Ref);
            XCP_ConvOf(mp->QuantType)(mp->Target, &v, DDT_Double, mp->Flags, mp->Factor, mp->Offset, mp->Min, mp->Max);
        } else if (mp->Kind == 3) {
            constInto(mp->Target, mp->QuantType, mp->Factor);
        }
    }
}

// Decodes the variables of one ODT from the packet, whether or not the sample is being stored.
// data begins with the tsBytes stamp bytes, if the packet has any.
void decodeVars(tXCPECU& e, xcpm::Odt& o, const uint8_t* data, int len, int tsBytes)
{
    const uint32_t g = e.Prot->GranularityDaq ? e.Prot->GranularityDaq : 1;
    for (auto& v : o.Vars) {
        tA2LMeasurement* m = v.M;
        if (!m || !m->ValueStorage)
            continue;
        // From sample position to packet position: a variable at 14 in an ODT that starts at 12,
        // behind a 2-byte stamp, lies at byte 4.
        int at = tsBytes + v.Offset - (int)o.Offset;
        int sz = v.Size > 8 ? 8 : v.Size;
        // A short packet leaves the variable at its last value; the other variables are still
        // tried.
        if (at < 0 || at + sz > len)
            continue;
        // Cleared, so bytes that a short variable does not fill are 0 when the eight bytes are
        // read as one number.
        uint8_t raw[8] = {};
        A2L_CopyBytes(A2L_IsMsbFirst(m->ByteOrder), data + at, raw, sz);
        uint64_t u;
        memcpy(&u, raw, 8);
        double val;
        if (v.DataType == A2L_DT_BIT) {
            // The shift count is reduced to the width in use, because shifting by the full width
            // or more is undefined.
            uint64_t r = sz >= 8 ? u >> (v.Shift % 64) : (uint32_t)u >> (v.Shift % 32);
            val = (double)(r & v.Mask);
        } else {
            if ((uint32_t)v.Offset % g)
                u >>= v.Shift;
            memcpy(raw, &u, 8);
            val = XCP_RawValue(v.DataType, raw);
            // The frequent linear case is computed in place; other conversions go through the
            // database code.
            if (const tA2LCompuMethod* cm = v.Cm)
                val = cm->ConversionType == A2L_CT_LINEAR ? val * cm->a + cm->b : A2L_CompuPhys(cm, val);
        }
        storeQuant(m, val);
        if (m->nMappings)
            applyMappings(m);
    }
}

} // namespace

// Empties the packet queue of one ECU, decodes and stores what has arrived, then handles the
// time-out and the end of the acquisition. Returns -1 for a bad index or a missing database, else
// 0.
int XCP_DTO_Process(int ecu)
{
    if (ecu < 0 || ecu >= XCPMod.nECU)
        return -1;
    tXCPECU& e = XCPMod.ECU[ecu];
    if (!e.Prot)
        return 0;
    /* the pass's acquisition time, read at its first use: most passes have no DTO to stamp */
    double t = 0;
    bool   haveT = false;
    auto   passTime = [&]() {
        if (!haveT) {
            t = SysGetTime() - e.AcqStartTime;
            haveT = true;
        }
        return t;
    };
    if (!e.ASAP2)
        return -1;
    tXCPProtocol*    p = e.Prot;
    static tXCPDto   dto;   /* main thread only: too large for the stack */
    xcpm::DaqSet*    set = static_cast<xcpm::DaqSet*>(e.DaqLists);
    const bool       store = e.Storage && e.Storage->SaveMode != 0;
    while (GetDTO(p, &dto) == 0) {
        // Packets are taken off the queue even when there are no lists.
        if (!set)
            continue;
        auto&    L = set->L;
        int      li = dto.DaqList, odt = dto.Odt, tsBytes = 0;
        uint32_t ts = dto.Timestamp;
        // With status 0xFF dto.Odt holds an absolute packet number, and the list is the one whose
        // range covers it: with FirstPid 10 and 3 ODTs, number 11 is ODT 1.
        if (dto.Status == 0xFF) {
            li = -1;
            for (size_t k = 0; k < L.size(); k++)
                if (odt >= L[k].FirstPid && odt < L[k].FirstPid + (int)L[k].Odts.size()) {
                    li = (int)k;
                    break;
                }
            if (li < 0)
                continue;
            odt -= L[li].FirstPid;
            if (odt == 0 && L[li].FirstPid != 0 && (p->DaqFlags & 0x10)) {
                int sz = p->TimestampMode & 7;
                // The ECU's byte order decides how the stamp is put together: the bytes 12 34 give
                // 0x1234 with the most significant byte first, else 0x3412.
                const bool msb = (p->CommMode & 0x10) != 0;
                if (sz == 1 && dto.Len >= 1) {
                    ts = dto.Data[0];
                    tsBytes = 1;
                } else if ((sz == 2 || sz == 4) && dto.Len >= sz) {
                    ts = 0;
                    for (int i = 0; i < sz; i++)
                        ts |= (uint32_t)dto.Data[i] << (msb ? 8 * (sz - 1 - i) : 8 * i);
                    tsBytes = sz;
                } else if (sz == 0) {
                    ts = (uint32_t)SysGetTimeUs();
                }
            }
        }
        if (li < 0 || li >= (int)L.size())
            continue;
        xcpm::DaqList& l = L[li];
        if (odt >= (int)l.Odts.size() || l.Odts[odt].State != 2)
            continue;
        // Kept in the list, because the later ODTs of a sample belong to the stamp of the first
        // one.
        if (odt == 0)
            l.Timestamp = ts;
        xcpm::Odt& o = l.Odts[odt];
        const int  dlen = dto.Len - tsBytes;
        if (store && l.Channel >= 0 && !l.Buf.empty()) {
            // Set once, with the first stored packet: the distance between the ECU's clock and the
            // acquisition time.
            if (l.TimeOrigin == 0)
                l.TimeOrigin = l.Timestamp * l.TsUnit - passTime();
            if (odt == 0) {
                // ODT 0 opens a new sample, so the previous one is complete. It must be written
                // before SampleTime changes, since writeSample stores that time with it.
                writeSample(e, l);
                l.SampleTime = (double)unwrap(l, l.Timestamp, stampBits(p, tsBytes, dto.Status == 0xFF)) * l.TsUnit;
                // The raw stamp goes in most significant byte first, as makeTsRecords declares it.
                l.Buf[0] = (uint8_t)(l.Timestamp >> 24);
                l.Buf[1] = (uint8_t)(l.Timestamp >> 16);
                l.Buf[2] = (uint8_t)(l.Timestamp >> 8);
                l.Buf[3] = (uint8_t)l.Timestamp;
                l.Fill = 4;
            }
            // An ODT in between was lost: its bytes become 0 and Fill moves on, so this packet
            // still lands at its own place.
            if (l.Fill < o.Offset && o.Offset <= l.BufSize) {
                memset(l.Buf.data() + l.Fill, 0, o.Offset - l.Fill);
                l.Fill = o.Offset;
            }
            if (l.Fill < l.BufSize && dlen > 0) {
                // The packet may be longer than the rest of the sample; the excess is cut off so
                // that the buffer is not overrun.
                uint32_t n = (uint32_t)dlen < l.BufSize - l.Fill ? (uint32_t)dlen : l.BufSize - l.Fill;
                memcpy(l.Buf.data() + l.Fill, dto.Data + tsBytes, n);
                l.Fill += n;
            }
        }
        decodeVars(e, o, dto.Data, dto.Len, tsBytes);
        // Only packets that matched a list in use reset the supervision time.
        e.TimeLastDTO = passTime();
    }
    // The time-out counts only in state 80, and it is tested after the queue was emptied, so
    // packets that were waiting still count.
    if (e.SessionState == 80) {
        bool none = !set || set->L.empty();
        if (none || e.DTOTimeout < passTime() - e.TimeLastDTO) {
            LogWarnF(EC_Sim, none ? "XCP: No DAQ(s) programmed -> Data Acquisition aborted!"
                                  : "XCP: DTO Timeout -> Data Acquisition aborted!");
            e.SessionState = 2;
            closeStorage(e);
        }
    } else if (e.SessionState == 83) {
        // In state 83 the file is closed after the loop above, so packets that were already queued
        // are still in it.
        closeStorage(e);
        e.SessionState = 64;
    }
    return 0;
}

/* ---------------- converters ---------------- */

namespace {

// Reads a source value of the given type as double. For unsigned 64-bit sources the exact number
// is also returned in u, because a double holds only 53 bits exactly.
double readSrc(const void* src, int type, bool& bigU, uint64_t& u)
{
    bigU = false;
    switch (type) {
    case DDT_Float: return *static_cast<const float*>(src);
    case DDT_LLong: return (double)*static_cast<const int64_t*>(src);
    case DDT_ULLong:
        u = *static_cast<const uint64_t*>(src);
        bigU = true;
        return (double)u;
    case DDT_Long: case DDT_Int: return *static_cast<const int32_t*>(src);
    case DDT_ULong: case DDT_UInt: return *static_cast<const uint32_t*>(src);
    case DDT_Short: return *static_cast<const int16_t*>(src);
    case DDT_UShort: return *static_cast<const uint16_t*>(src);
    case DDT_Char: return *static_cast<const int8_t*>(src);
    case DDT_UChar: return *static_cast<const uint8_t*>(src);
    default: return *static_cast<const double*>(src);
    }
}

/* Integer source values keep their low bytes in the plain conversion. */
bool intSource(int type)
{
    // Relies on the integer types lying next to each other in the DDT enumeration, from DDT_LLong
    // to DDT_UChar.
    return type >= DDT_LLong && type <= DDT_UChar;
}

// Cuts a double down to T. Integers lose the fraction and keep their low bytes: for uint8_t, 300
// becomes 44 and -1 becomes 255. Infinite values, NaN and values outside the signed 64-bit range
// give 0, apart from large ones for unsigned targets.
template <class T>
T truncTo(double v)
{
    if constexpr (std::is_floating_point_v<T>)
        return (T)v;
    else {
        if (!std::isfinite(v))
            return 0;
        v = std::trunc(v);
        // Unsigned targets take values from 2^63 up through uint64_t, as the signed cast below
        // could not hold them.
        if constexpr (std::is_unsigned_v<T>) {
            if (v >= 9.2233720368547758e18)
                return (T)(uint64_t)v;
        }
        if (v >= 9.2233720368547758e18 || v < -9.2233720368547758e18)
            return 0;
        return (T)(int64_t)v;   /* wraps to the low bytes */
    }
}

// The body shared by all converters. Bits 0 and 1 of flags select factor and offset; bits 2 and 3
// switch on the lower and upper limit. For int16_t with flags 7, value 10, factor 0.5 and offset
// -8 the result is -3, which a lower limit of 0 raises to 0. The limits are compared with the
// value already converted to T.
template <class T>
int conv(void* dst, const void* src, int type, int flags, double f, double o, double mn, double mx)
{
    bool     bigU;
    uint64_t u = 0;
    double   v = readSrc(src, type, bigU, u);
    T        r;
    int      mode = flags & 3;
    if (mode == 0) {
        if constexpr (!std::is_floating_point_v<T>) {
            // The exact integer is used and not the double, so all 64 bits survive.
            if (bigU)
                r = (T)u;
            else if (intSource(type))
                r = (T)(int64_t)v;
            else
                r = truncTo<T>(v);
        } else {
            r = (T)v;
        }
    } else {
        double w = mode == 1 ? v * f : mode == 2 ? v + o : v * f + o;
        r = truncTo<T>(w);
    }
    if ((flags & 4) && mn > (double)r)
        r = truncTo<T>(mn);
    else if ((flags & 8) && (double)r > mx)
        r = truncTo<T>(mx);
    // Copied bytewise, so dst needs no particular alignment.
    memcpy(dst, &r, sizeof r);
    return 0;
}

} // namespace

// Picks the converter by the target's type; the source type is passed to the converter itself.
// Unknown types count as double, as in readSrc and storeQuant.
tXCPConv XCP_ConvOf(int type)
{
    switch (type) {
    case DDT_Float: return XCP_ConvToFloat;
    case DDT_LLong: return XCP_ConvToInt64;
    case DDT_ULLong: return XCP_ConvToUInt64;
    case DDT_Long: case DDT_Int: return XCP_ConvToInt32;
    case DDT_ULong: case DDT_UInt: return XCP_ConvToUInt32;
    case DDT_Short: return XCP_ConvToInt16;
    case DDT_UShort: return XCP_ConvToUInt16;
    case DDT_Char: return XCP_ConvToInt8;
    case DDT_UChar: return XCP_ConvToUInt8;
    default: return XCP_ConvToDouble;
    }
}

// b must hold eight bytes in host order, as the default case reads all of them. Values are copied
// out with memcpy because b need not be aligned.
double XCP_RawValue(int dt, const uint8_t* b)
{
    switch (dt) {
    case A2L_DT_UBYTE: return b[0];
    case A2L_DT_SBYTE: return (int8_t)b[0];
    case A2L_DT_UWORD: { uint16_t v; memcpy(&v, b, 2); return v; }
    case A2L_DT_SWORD: { int16_t v; memcpy(&v, b, 2); return v; }
    case A2L_DT_ULONG: { uint32_t v; memcpy(&v, b, 4); return v; }
    case A2L_DT_SLONG: { int32_t v; memcpy(&v, b, 4); return v; }
    case A2L_DT_FLOAT32_IEEE: { float v; memcpy(&v, b, 4); return v; }
    case A2L_DT_FLOAT64_IEEE: { double v; memcpy(&v, b, 8); return v; }
    default: { int64_t v; memcpy(&v, b, 8); return (double)v; }
    }
}

// Plain functions around the template, all with one signature, so that XCP_ConvOf can hand them
// out as tXCPConv pointers.
int XCP_ConvToInt8(void* d, const void* s, int t, int fl, double f, double o, double mn, double mx) { return conv<int8_t>(d, s, t, fl, f, o, mn, mx); }
int XCP_ConvToUInt8(void* d, const void* s, int t, int fl, double f, double o, double mn, double mx) { return conv<uint8_t>(d, s, t, fl, f, o, mn, mx); }
int XCP_ConvToInt16(void* d, const void* s, int t, int fl, double f, double o, double mn, double mx) { return conv<int16_t>(d, s, t, fl, f, o, mn, mx); }
int XCP_ConvToUInt16(void* d, const void* s, int t, int fl, double f, double o, double mn, double mx) { return conv<uint16_t>(d, s, t, fl, f, o, mn, mx); }
int XCP_ConvToInt32(void* d, const void* s, int t, int fl, double f, double o, double mn, double mx) { return conv<int32_t>(d, s, t, fl, f, o, mn, mx); }
int XCP_ConvToUInt32(void* d, const void* s, int t, int fl, double f, double o, double mn, double mx) { return conv<uint32_t>(d, s, t, fl, f, o, mn, mx); }
int XCP_ConvToInt64(void* d, const void* s, int t, int fl, double f, double o, double mn, double mx) { return conv<int64_t>(d, s, t, fl, f, o, mn, mx); }
int XCP_ConvToUInt64(void* d, const void* s, int t, int fl, double f, double o, double mn, double mx) { return conv<uint64_t>(d, s, t, fl, f, o, mn, mx); }
int XCP_ConvToFloat(void* d, const void* s, int t, int fl, double f, double o, double mn, double mx) { return conv<float>(d, s, t, fl, f, o, mn, mx); }
int XCP_ConvToDouble(void* d, const void* s, int t, int fl, double f, double o, double mn, double mx) { return conv<double>(d, s, t, fl, f, o, mn, mx); }

/* ---------------- stimulation ---------------- */

int XCP_STIM_Send(int cycle)
{
    for (int k = 0; k < XCPMod.nECU; k++) {
        tXCPECU& e = XCPMod.ECU[k];
        // Skips ECUs without the stimulation flag; DaqLists is tested before lists() is called,
        // which would otherwise create a set.
        if (!e.Prot || !(e.Prot->DaqFlags & 0x08) || !e.DaqLists || !e.ASAP2)
            continue;
        auto& L = xcpm::lists(e).L;
        for (size_t li = 0; li < L.size(); li++) {
            xcpm::DaqList& l = L[li];
            // A prescaler of 4 sends in cycles 0, 4, 8 and so on. It is tested for 0 before the
            // modulo, which would otherwise divide by zero.
            if (l.State < 2 || l.Dir != 1 || l.Prescaler == 0 || cycle % l.Prescaler || l.Odts.empty())
                continue;
            for (size_t j = 0; j < l.Odts.size(); j++) {
                xcpm::Odt& o = l.Odts[j];
                // Variables are packed one after the other from the ODT's start; v.Offset is not
                // used here.
                uint32_t   pos = o.Offset;
                for (auto& v : o.Vars) {
                    tA2LMeasurement* m = measOf(e, v.Mod, v.Meas);
                    if (!m)
                        continue;
                    tA2LVarRef ref{e.ASAP2, A2L_GetModule(e.ASAP2, v.Mod), m, 0};
                    for (int i = 0; i < m->nMappings; i++) {
                        tA2LMapping* mp = m->Mappings[i];
                        if (!mp)
                            continue;
                        // The reverse of applyMappings: here the mapping's target is the source,
                        // and its converted value is written to the measurement.
                        if (mp->Kind == 2 && mp->Target) {
                            double d = 0;
                            XCP_ConvToDouble(&d, mp->Target, mp->QuantType, mp->Flags, mp->Factor, mp->Offset, mp->Min,
                                             mp->Max);
                            A2L_VarSet(&ref, d);
                        } else if (mp->Kind == 3) {
                            // A constant with a target is refreshed from it first, with flags 0
                            // and so without scaling; without a target the stored Factor is sent.
                            if (mp->Target)
                                XCP_ConvToDouble(&mp->Factor, mp->Target, mp->QuantType, 0, 0, 0, 0, 0);
                            A2L_VarSet(&ref, mp->Factor);
                        }
                    }
                    // Depends on the numeric order of the ASAP2 data types: codes up to 2 take one
                    // byte, 3 and 4 two, 5 to 7 four, and the rest eight.
                    int n = v.DataType <= 2 ? 1 : v.DataType <= 4 ? 2 : v.DataType <= 7 ? 4 : 8;
                    // Ends this ODT before the buffer would overflow; what was packed until then
                    // is still sent.
                    if (pos + (uint32_t)n > l.Buf.size())
                        break;
                    uint8_t raw[8] = {};
                    // Read back after the mappings have run, so a variable without mappings sends
                    // its present value.
                    double  val = A2L_VarGet(&ref);
                    /* the ECU takes raw values: undo a linear conversion */
                    if (m->Conversion >= 0 && v.DataType != A2L_DT_BIT) {
                        tA2LCompuMethod* cm = A2L_GetCompuMethod(e.ASAP2, v.Mod, m->Conversion);
                        // A factor of 0 cannot be inverted. The result is rounded to nine decimals
                        // because integers are cut off below: 0.3 / 0.1 is 2.9999999999999996 in a
                        // double and would be sent as 2 instead of 3.
                        if (cm && cm->ConversionType == A2L_CT_LINEAR && cm->a != 0 &&
                            (!cm->Name || strcmp(cm->Name, "NO_COMPU_METHOD") != 0))
                            val = std::round((val - cm->b) / cm->a * 1e9) / 1e9;
                    }
                    switch (v.DataType) {
                    case A2L_DT_UBYTE: raw[0] = (uint8_t)truncTo<uint8_t>(val); break;
                    case A2L_DT_SBYTE: raw[0] = (uint8_t)truncTo<int8_t>(val); break;
                    case A2L_DT_UWORD: { uint16_t x = truncTo<uint16_t>(val); memcpy(raw, &x, 2); break; }
                    case A2L_DT_SWORD: { int16_t x = truncTo<int16_t>(val); memcpy(raw, &x, 2); break; }
                    case A2L_DT_ULONG: { uint32_t x = truncTo<uint32_t>(val); memcpy(raw, &x, 4); break; }
                    case A2L_DT_SLONG: { int32_t x = truncTo<int32_t>(val); memcpy(raw, &x, 4); break; }
                    case A2L_DT_FLOAT32_IEEE: { float x = (float)val; memcpy(raw, &x, 4); break; }
                    case A2L_DT_FLOAT64_IEEE: memcpy(raw, &val, 8); break;
                    default: { int64_t x = truncTo<int64_t>(val); memcpy(raw, &x, 8); break; }
                    }
                    // Brings the value into the byte order of the measurement while copying it to
                    // its place in the buffer.
                    A2L_CopyBytes(A2L_IsMsbFirst(m->ByteOrder), raw, l.Buf.data() + pos, n);
                    pos += (uint32_t)n;
                }
                // Sends just the bytes packed for this ODT, which may be fewer than the ODT has
                // room for.
                SendDTO(e.Prot, (int)j, (int)li, l.Buf.data() + o.Offset, (int)(pos - o.Offset), (uint32_t)cycle);
            }
        }
    }
    return 0;
}
