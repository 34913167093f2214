/*
 * Protocol settings of one ECU: what its A2L description gives, overridden by the ECU's keys
 * in the XCPParameters file (OverrideASAP2, default 1), then the transport's own keys. Also
 * the return of the DAQ-list table to its predefined part before lists are programmed again.
 *
 * Runs in the test-run start thread before the ECU is connected, while the cycle does not use
 * the protocol instance. Parameter-file values are outside data: every line is scanned with a
 * bounded format, counts and indices are checked before a table is touched.
 */
#include "xcp/protocol/XCPProt.h"

#include "xcp/a2l/A2L.h"
#include "xcp/a2l/XCPData.h"

#include "core/Core.h"
#include "params/Params.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

/* Commands whose supported flag stays set whatever the description or the keys say. */
bool mandatory(int c)
{
    return (c >= 0xFC && c <= 0xFF) || c == 0xF0 || c == 0xEA || c == 0xEB || (c >= 0xDD && c <= 0xE3) ||
           (c >= 0xCF && c <= 0xD2);
}

void setMandatory(tXCPProtocol* p)
{
    for (int c = 0; c < 256; c++)
        if (mandatory(c))
            p->CmdSupported[c] = 1;
}

void freeOdts(tXCPDaqList& l)
{
    for (int k = 0; l.Odts && k < l.nOdts; k++)
        free(l.Odts[k].Entries);
    free(l.Odts);
    l.Odts = nullptr;
    l.nOdts = 0;
}

void freeDaqLists(tXCPProtocol* p)
{
    for (int i = 0; p->DaqLists && i < p->nDaqLists; i++)
        freeOdts(p->DaqLists[i]);
    free(p->DaqLists);
    p->DaqLists = nullptr;
    p->nDaqLists = 0;
}

/* Grows an array of zero-initialised records to n entries; false (array unchanged) when out
 * of memory. */
template <typename T, typename N>
bool growTo(T*& arr, N& count, long n)
{
    if (n <= (long)count)
        return true;
    T* a = static_cast<T*>(realloc(arr, (size_t)n * sizeof(T)));
    if (!a)
        return false;
    memset(a + count, 0, (size_t)(n - (long)count) * sizeof(T));
    arr = a;
    count = (N)n;
    return true;
}

int granularityCode(uint32_t bytes)
{
    return bytes == 4 ? 2 : bytes == 2 ? 1 : 0;
}

/* ---------------- from the description ---------------- */

int takeDaqLists(tXCPProtocol* p, const tXCPDaqOptions* o)
{
    long n = o->nDaqLists;
    for (uint32_t i = 0; i < o->nDaqLists; i++)
        n = std::max(n, (long)o->DaqLists[i].Number + 1);
    auto* lists = static_cast<tXCPDaqList*>(calloc((size_t)n, sizeof(tXCPDaqList)));
    if (!lists) {
        LogErrF(EC_General, "Alloc DAQ lists: %s", strerror(errno));
        return -1;
    }
    freeDaqLists(p);
    p->DaqLists = lists;
    p->nDaqLists = (int)n;
    for (uint32_t i = 0; i < o->nDaqLists; i++) {
        const tXCPDaqListRef&   ref = o->DaqLists[i];
        tXCPDaqList&            l = lists[ref.Number];
        const tXCPDaqListDescr* d = ref.Descr;
        freeOdts(l);
        l = tXCPDaqList{};
        l.Number = ref.Number;
        if (!d)
            continue;
        l.Properties = (uint8_t)((d->ListType & 3) << 2);
        l.MaxOdt = d->MaxOdt;
        l.MaxOdtEntries = d->MaxOdtEntries;
        l.FirstPid = d->FirstPid;
        if (d->EventFixed) {
            l.Properties |= 2;
            l.FixedEvent = d->FixedEvent;
        }
        if (d->nOdts == 0)
            continue;
        l.Properties |= 1;
        long nOdt = d->nOdts;
        for (uint32_t k = 0; k < d->nOdts; k++)
            nOdt = std::max(nOdt, (long)d->Odts[k].Number + 1);
        l.Odts = static_cast<tXCPOdt*>(calloc((size_t)nOdt, sizeof(tXCPOdt)));
        if (!l.Odts) {
            LogErrF(EC_General, "Alloc ODT lists: %s", strerror(errno));
            return -1;
        }
        l.nOdts = (int)nOdt;
        for (uint32_t k = 0; k < d->nOdts; k++) {
            const tXCPOdtDescr& od = d->Odts[k];
            tXCPOdt&            odt = l.Odts[od.Number];
            free(odt.Entries);
            odt = tXCPOdt{};
            odt.Number = od.Number;
            long nEnt = od.nEntries;
            for (uint32_t e = 0; e < od.nEntries; e++)
                nEnt = std::max(nEnt, (long)od.Entries[e].Number + 1);
            if (nEnt == 0)
                continue;
            odt.Entries = static_cast<tXCPOdtEntry*>(calloc((size_t)nEnt, sizeof(tXCPOdtEntry)));
            if (!odt.Entries) {
                LogErrF(EC_General, "Alloc ODT entries: %s", strerror(errno));
                return -1;
            }
            odt.nEntries = (uint32_t)nEnt;
            for (uint32_t e = 0; e < od.nEntries; e++) {
                const tXCPOdtEntryDescr& ed = od.Entries[e];
                odt.Entries[ed.Number] = {ed.Number, ed.AddrExt, ed.Size, ed.BitOffset, ed.Address};
            }
        }
    }
    return 0;
}

void copyName(char* dst, size_t cap, const char* src)
{
    snprintf(dst, cap, "%s", src ? src : "");
}

int takeEvents(tXCPProtocol* p, const tXCPDaqOptions* o)
{
    long n = o->nEvents;
    for (uint32_t i = 0; i < o->nEvents; i++)
        n = std::max(n, (long)o->Events[i].Channel + 1);
    auto* ev = static_cast<tXCPEvent*>(calloc((size_t)n, sizeof(tXCPEvent)));
    if (!ev) {
        LogErrF(EC_General, "Alloc Event lists: %s", strerror(errno));
        return -1;
    }
    free(p->Events);
    p->Events = ev;
    p->nEvents = (int)n;
    for (uint32_t i = 0; i < o->nEvents; i++) {
        const tXCPEventDescr& d = o->Events[i];
        tXCPEvent&            e = ev[d.Channel];
        e.Channel = d.Channel;
        copyName(e.Name, sizeof e.Name, d.Name);
        copyName(e.ShortName, sizeof e.ShortName, d.ShortName);
        e.Direction = d.Direction & 3;
        e.MaxDaqList = d.MaxDaqList;
        e.TimeCycle = d.TimeCycle;
        e.TimeUnit = d.TimeUnit;
        e.Priority = d.Priority;
    }
    return 0;
}

int takeDescription(tXCPProtocol* p, const tXCPData* d)
{
    const tXCPProtocolLayer& pl = d->ProtocolLayer;
    for (int i = 0; i < 7; i++)
        p->T[i + 1] = pl.T[i];
    p->MaxCto = pl.MaxCto;
    p->MaxDto = pl.MaxDto;
    p->CommMode = (uint8_t)((p->CommMode & 0x0F) | (pl.ByteOrder == 1 ? 0x10 : 0) |
                            (granularityCode(pl.AddrGranularity) << 5));
    p->MasterBlockMode = 0;
    if (pl.CommMode == 1) {
        if (pl.BlockFlags & 1)
            p->CommMode |= 0x80;
        if (pl.BlockFlags & 2) {
            p->MasterBlockMode = 1;
            p->MaxBs = pl.MaxBs;
            p->MinSt = pl.MinSt;
        }
    } else if (pl.CommMode == 2) {
        p->CommMode |= 0x80;
        p->MasterBlockMode = 1;
        p->QueueSize = pl.BlockFlags;
    }
    for (int c = 0xC8; c <= 0xFB; c++)
        if (!mandatory(c))
            p->CmdSupported[c] = pl.OptionalCmd[c] ? 1 : 0;

    const tXCPDaqDescr& q = d->Daq;
    p->DaqFlags = (uint8_t)((q.ConfigType == 1 ? 1 : 0) | ((q.Overload & 3) << 6));
    p->MaxDaq = q.MaxDaq;
    p->MaxEventChannel = q.MaxEventChannel;
    p->MinDaq = q.MinDaq;
    p->GranularityDaq = (uint8_t)(q.GranularityDaq ? q.GranularityDaq : 1);
    p->MaxOdtEntrySizeDaq = q.MaxOdtEntrySizeDaq;
    p->DaqOptions = (uint8_t)((q.Optimisation & 0x0F) | ((q.AddrExtension & 3) << 4) | ((q.IdFieldType & 3) << 6));
    const tXCPDaqOptions* o = q.Options;
    if (!o)
        return 0;
    if (o->Flags & 0x01)
        p->DaqFlags |= 0x02;
    if (o->Flags & 0x02)
        p->DaqFlags |= 0x04;
    if (o->Flags & 0x04)
        p->DaqFlags |= 0x20;
    if (o->Flags & 0x08) {
        p->DaqFlags |= 0x08;
        p->GranularityStim = (uint8_t)o->GranularityStim;
        p->MaxOdtEntrySizeStim = o->MaxOdtEntrySizeStim;
    }
    if (o->Flags & 0x10) {
        p->DaqFlags |= 0x10;
        p->TimestampTicks = o->TimestampTicks;
        p->TimestampMode = (uint8_t)((p->TimestampMode & 0x80) | (o->TimestampSize & 7) | ((o->TimestampUnit & 0x0F) << 3));
    }
    if (o->Flags & 0x20)
        p->TimestampMode |= 0x80;
    if (o->nDaqLists > 0 && takeDaqLists(p, o) < 0)
        return -1;
    if (o->nEvents > 0 && takeEvents(p, o) < 0)
        return -1;
    return 0;
}

/* ---------------- from the keys ---------------- */

struct Keys {
    tInfo*      Inf;
    std::string Prefix;
    std::string K;
    const char* key(const char* name)
    {
        K = Prefix;
        K += name;
        return K.c_str();
    }
    const char* str(const char* name) { return iGetStringDef(Inf, key(name), nullptr); }
};

std::vector<std::string> tokens(const char* s)
{
    std::vector<std::string> out;
    std::string              cur;
    for (const char* c = s; c && *c; c++) {
        if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') {
            if (!cur.empty())
                out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += *c;
        }
    }
    if (!cur.empty())
        out.push_back(std::move(cur));
    return out;
}

long num(const std::string& s)
{
    return strtol(s.c_str(), nullptr, 0);
}

void readTimings(tXCPProtocol* p, const char* v)
{
    short t[7];
    int   n = sscanf(v, "%hi %hi %hi %hi %hi %hi %hi", &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6]);
    for (int i = 0; i < n; i++)
        p->T[i + 1] = (uint16_t)t[i];
}

void readParams(tXCPProtocol* p, const char* v)
{
    int   cto = 0;
    short dto = 0;
    char  bo[64] = "", ag[64] = "";
    int   n = sscanf(v, "%i %hi %63s %63s", &cto, &dto, bo, ag);
    if (n >= 1)
        p->MaxCto = (uint8_t)cto;
    if (n >= 2)
        p->MaxDto = (uint16_t)dto;
    if (n >= 3)
        p->CommMode = (uint8_t)((p->CommMode & ~0x10) | (A2L_ByteOrder(bo) == 1 ? 0x10 : 0));
    if (n >= 4)
        p->CommMode = (uint8_t)((p->CommMode & ~0x60) | (granularityCode((uint32_t)A2L_AddressGranularity(ag)) << 5));
}

void readCommMode(tXCPProtocol* p, const char* v)
{
    std::vector<std::string> t = tokens(v);
    p->CommMode &= (uint8_t)~0x80;
    p->MasterBlockMode = 0;
    if (t.empty())
        return;
    if (t[0] == "INTERLEAVED") {
        p->CommMode |= 0x80;
        p->MasterBlockMode = 1;
        if (t.size() > 1)
            p->QueueSize = (uint8_t)num(t[1]);
    } else if (t[0] == "BLOCK") {
        /* the token after BLOCK is the block's own name and carries nothing */
        for (size_t i = 2; i < t.size(); i++) {
            if (t[i] == "SLAVE") {
                p->CommMode |= 0x80;
            } else if (t[i] == "MASTER") {
                p->MasterBlockMode = 1;
                if (i + 1 < t.size())
                    p->MaxBs = (uint8_t)num(t[++i]);
                if (i + 1 < t.size())
                    p->MinSt = (uint8_t)num(t[++i]);
            }
        }
    }
}

void readOptCmd(tXCPProtocol* p, const char** lines)
{
    memset(p->CmdSupported, 0, sizeof p->CmdSupported);
    setMandatory(p);
    for (int i = 0; lines[i]; i++) {
        std::vector<std::string> t = tokens(lines[i]);
        if (t.empty())
            continue;
        int code = A2L_XCPCommandCode(t[0].c_str());
        if (code == 0) {
            char*  end = nullptr;
            long   v = strtol(t[0].c_str(), &end, 0);
            if (end == t[0].c_str() || v < 0 || v >= 256)
                continue;
            code = (int)v;
        }
        p->CmdSupported[code] = 1;
    }
}

void readDaqConfig(tXCPProtocol* p, const char* v)
{
    char  type[64] = "";
    short maxDaq = 0, maxEv = 0;
    int   minDaq = 0;
    int   n = sscanf(v, "%63s %hi %hi %i", type, &maxDaq, &maxEv, &minDaq);
    if (n >= 1)
        p->DaqFlags = (uint8_t)((p->DaqFlags & ~1) | (strcmp(type, "STATIC") == 0 ? 0 : 1));
    if (n >= 2)
        p->MaxDaq = (uint16_t)maxDaq;
    if (n >= 3)
        p->MaxEventChannel = (uint16_t)maxEv;
    if (n >= 4)
        p->MinDaq = (uint8_t)minDaq;
}

void readDaqOpt(tXCPProtocol* p, const char* v)
{
    char a[96] = "", b[96] = "", c[96] = "";
    int  n = sscanf(v, "%95s %95s %95s", a, b, c);
    if (n >= 1)
        p->DaqOptions = (uint8_t)((p->DaqOptions & ~0x0F) | (A2L_OptimisationType(a) & 0x0F));
    if (n >= 2)
        p->DaqOptions = (uint8_t)((p->DaqOptions & ~0x30) | ((A2L_AddressExtension(b) & 3) << 4));
    if (n >= 3)
        p->DaqOptions = (uint8_t)((p->DaqOptions & ~0xC0) | ((A2L_IdentificationFieldType(c) & 3) << 6));
}

void readDaqSettings(tXCPProtocol* p, const char* v)
{
    char w[4][96] = {"", "", "", ""};
    int  n = sscanf(v, "%95s %95s %95s %95s", w[0], w[1], w[2], w[3]);
    if (n >= 1)
        p->DaqFlags = (uint8_t)((p->DaqFlags & ~0xC0) | ((A2L_OverloadIndication(w[0]) & 3) << 6));
    static const struct {
        const char* Kw;
        uint8_t     Bit;
    } flags[3] = {{"PRESCALER_SUPPORTED", 0x02}, {"RESUME_SUPPORTED", 0x04}, {"PID_OFF_SUPPORTED", 0x20}};
    for (int i = 0; i < 3; i++) {
        if (n < i + 2)
            break;
        if (strcmp(w[i + 1], flags[i].Kw) == 0)
            p->DaqFlags |= flags[i].Bit;
        else
            p->DaqFlags &= (uint8_t)~flags[i].Bit;
    }
}

void readOptOdt(tXCPProtocol* p, const char* v)
{
    char g[96] = "";
    int  size = 0;
    int  n = sscanf(v, "%95s %i", g, &size);
    if (n >= 1)
        p->GranularityDaq = (uint8_t)A2L_GranularityDaq(g);
    if (n >= 2)
        p->MaxOdtEntrySizeDaq = (uint8_t)size;
}

void readTimestamp(tXCPProtocol* p, const char* v)
{
    short ticks = 0;
    char  size[64] = "", unit[64] = "", fixed[64] = "";
    int   n = sscanf(v, "%hi %63s %63s %63s", &ticks, size, unit, fixed);
    if (n >= 1)
        p->TimestampTicks = (uint16_t)ticks;
    if (n >= 2) {
        int s = A2L_TimestampSize(size);
        p->TimestampMode = (uint8_t)((p->TimestampMode & ~7) | (s & 7));
        if (s != 0)
            p->DaqFlags |= 0x10;
        else
            p->DaqFlags &= (uint8_t)~0x10;
    }
    if (n >= 3)
        p->TimestampMode = (uint8_t)((p->TimestampMode & ~0x78) | ((A2L_TimestampUnit(unit) & 0x0F) << 3));
    if (n >= 4)
        p->TimestampMode = (uint8_t)((p->TimestampMode & ~0x80) | (strcmp(fixed, "TIMESTAMP_FIXED") == 0 ? 0x80 : 0));
}

void readStim(tXCPProtocol* p, const char* v)
{
    p->DaqFlags |= 0x08;
    char     g[96] = "";
    unsigned size = 0;
    if (sscanf(v, "%95s %u", g, &size) == 2) {
        p->GranularityStim = (uint8_t)A2L_GranularityStim(g);
        p->MaxOdtEntrySizeStim = (uint8_t)size;
    }
}

int readEvents(tXCPProtocol* p, const char** lines)
{
    long n = p->nEvents;
    for (int i = 0; lines[i]; i++) {
        int ch = -1;
        if (sscanf(lines[i], "%*s %i", &ch) == 1 && ch >= 0 && ch < 65536)
            n = std::max(n, (long)ch + 1);
    }
    if (!growTo(p->Events, p->nEvents, n)) {
        LogErrF(EC_General, "Alloc Event lists: %s", strerror(errno));
        return -1;
    }
    for (int i = 0; lines[i]; i++) {
        char name[256] = "", dir[64] = "";
        int  ch = -1, maxDaq = 0, cycle = 0, unit = 0, prio = 0;
        if (sscanf(lines[i], "%255s %i %63s %i %i %i %i", name, &ch, dir, &maxDaq, &cycle, &unit, &prio) != 7)
            continue;
        if (ch < 0 || ch >= p->nEvents)
            continue;
        tXCPEvent& e = p->Events[ch];
        e.Channel = (uint16_t)ch;
        copyName(e.Name, sizeof e.Name, name);
        copyName(e.ShortName, sizeof e.ShortName, name);
        e.Direction = (unsigned)A2L_DaqDirection(dir) & 3;
        e.MaxDaqList = (uint8_t)maxDaq;
        e.TimeCycle = (uint8_t)cycle;
        e.TimeUnit = (uint8_t)unit;
        e.Priority = (uint8_t)prio;
    }
    return 0;
}

struct EntryLine {
    uint32_t Number, Address, AddrExt, Size, BitOffset;
};

/* The ODT entries of one ODT: false when the key is missing or a line runs short. */
bool readEntries(Keys& k, int list, int odtIdx, tXCPOdt& odt, uint32_t declared)
{
    char name[96];
    snprintf(name, sizeof name, "DAQ.PreDefDAQList.%d.ODT.%d.Entries", list, odtIdx);
    const char** lines = iGetTextOpt(k.Inf, k.key(name));
    if (!lines)
        return false;
    std::vector<EntryLine> got;
    bool                   ok = true;
    for (int i = 0; lines[i]; i++) {
        if (Str_IsBlankOrComment(lines[i]))
            continue;
        std::vector<std::string> t = tokens(lines[i]);
        if (t.size() < 4) {
            ok = false;
            break;
        }
        EntryLine e{};
        e.Number = (uint32_t)strtoul(t[0].c_str(), nullptr, 0);
        const char* colon = strchr(t[1].c_str(), ':');
        e.Address = (uint32_t)strtoul(t[1].c_str(), nullptr, 0);
        e.AddrExt = colon ? (uint32_t)strtoul(colon + 1, nullptr, 0) : 0;
        e.Size = (uint32_t)strtoul(t[2].c_str(), nullptr, 0);
        e.BitOffset = (uint32_t)strtoul(t[3].c_str(), nullptr, 0);
        if (e.Number > 255)   /* an entry number is one byte on the wire */
            continue;
        got.push_back(e);
    }
    free(lines);
    uint32_t n = declared;
    for (const EntryLine& e : got)
        n = std::max(n, e.Number + 1);
    n = std::min<uint32_t>(n, 256);
    if (n > odt.nEntries) {
        auto* a = static_cast<tXCPOdtEntry*>(realloc(odt.Entries, n * sizeof(tXCPOdtEntry)));
        if (!a) {
            LogErrF(EC_General, "Alloc ODT entries: %s", strerror(errno));
            return ok;
        }
        memset(a + odt.nEntries, 0, (n - odt.nEntries) * sizeof(tXCPOdtEntry));
        odt.Entries = a;
        odt.nEntries = n;
    }
    for (const EntryLine& e : got)
        odt.Entries[e.Number] = {(uint8_t)e.Number, (uint8_t)e.AddrExt, (uint8_t)e.Size, (uint8_t)e.BitOffset,
                                 e.Address};
    return ok;
}

void readPreDefOdts(Keys& k, int i, tXCPDaqList& l)
{
    char name[64];
    snprintf(name, sizeof name, "DAQ.PreDefDAQList.%d.ODTs", i);
    const char** lines = iGetTextOpt(k.Inf, k.key(name));
    if (!lines)
        return;
    for (int j = 0; lines[j]; j++) {
        int odtNo = 0, nEnt = 0;
        if (sscanf(lines[j], "%i %i", &odtNo, &nEnt) != 2)
            continue;
        if (j >= l.nOdts && !growTo(l.Odts, l.nOdts, (long)j + 1)) {
            LogErrF(EC_General, "Alloc ODT lists: %s", strerror(errno));
            break;
        }
        tXCPOdt& odt = l.Odts[j];
        odt.Number = (uint8_t)odtNo;
        if (!readEntries(k, i, j, odt, nEnt > 0 ? (uint32_t)std::min(nEnt, 256) : 0)) {
            LogWarnF(EC_General, "XCP: Reading Predefined DAQ List information #%d failed! \nNo valid ODT Entry "
                                 "information.\n", i);
            break;
        }
    }
    free(lines);
}

int readPreDefLists(tXCPProtocol* p, Keys& k, const char** lines)
{
    long n = p->nDaqLists;
    for (int i = 0; lines[i]; i++) {
        int no = -1;
        if (sscanf(lines[i], "%i", &no) == 1 && no >= 0 && no < 65536)
            n = std::max(n, (long)no + 1);
    }
    if (!growTo(p->DaqLists, p->nDaqLists, n)) {
        LogErrF(EC_General, "Alloc DAQ lists: %s", strerror(errno));
        return -1;
    }
    for (int i = 0; lines[i]; i++) {
        char type[64] = "";
        int  no = -1, maxOdt = 0, maxEnt = 0, pid = 0, ev = -1, nOdt = 0;
        if (sscanf(lines[i], "%i %63s %i %i %i %i %i", &no, type, &maxOdt, &maxEnt, &pid, &ev, &nOdt) != 7)
            continue;
        /* line i fills entry i; more lines than entries would write past the table */
        if (no < 0 || no >= p->nDaqLists || i >= p->nDaqLists)
            continue;
        tXCPDaqList& l = p->DaqLists[i];
        freeOdts(l);
        l = tXCPDaqList{};
        l.Number = (uint16_t)no;
        l.Properties = (uint8_t)((A2L_DaqDirection(type) & 3) << 2);
        l.MaxOdt = (uint8_t)maxOdt;
        l.MaxOdtEntries = (uint8_t)maxEnt;
        l.FirstPid = (uint8_t)pid;
        if (ev >= 0) {
            l.Properties |= 2;
            l.FixedEvent = (uint16_t)ev;
        }
        if (nOdt > 0) {
            l.Properties |= 1;
            nOdt = std::min(nOdt, 256);
            l.Odts = static_cast<tXCPOdt*>(calloc((size_t)nOdt, sizeof(tXCPOdt)));
            if (!l.Odts)
                LogErrF(EC_General, "Alloc ODT lists: %s", strerror(errno));
            else
                l.nOdts = nOdt;
        }
        readPreDefOdts(k, i, l);
    }
    return 0;
}

int readKeys(tXCPProtocol* p, Keys& k)
{
    if (const char* v = k.str("Protocol.Timings"))
        readTimings(p, v);
    if (const char* v = k.str("Protocol.Params"))
        readParams(p, v);
    if (const char* v = k.str("Protocol.CommMode"))
        readCommMode(p, v);
    if (iKeyExists(k.Inf, k.key("Protocol.OptCmd"))) {
        const char** lines = iGetTextOpt(k.Inf, k.key("Protocol.OptCmd"));
        static const char* none[] = {nullptr};
        readOptCmd(p, lines ? lines : none);
        free(lines);
    }
    if (const char* v = k.str("DAQ.Config"))
        readDaqConfig(p, v);
    if (const char* v = k.str("DAQ.Opt"))
        readDaqOpt(p, v);
    if (const char* v = k.str("DAQ.Settings"))
        readDaqSettings(p, v);
    if (const char* v = k.str("DAQ.OptODT"))
        readOptOdt(p, v);
    if (const char* v = k.str("DAQ.Timestamp"))
        readTimestamp(p, v);
    if (iKeyExists(k.Inf, k.key("DAQ.STIM"))) {
        const char* v = k.str("DAQ.STIM");
        readStim(p, v ? v : "");
    }
    if (const char** lines = iGetTextOpt(k.Inf, k.key("DAQ.Events"))) {
        int rv = readEvents(p, lines);
        free(lines);
        if (rv < 0)
            return -1;
    }
    if (const char** lines = iGetTextOpt(k.Inf, k.key("DAQ.PreDefDAQLists"))) {
        int rv = readPreDefLists(p, k, lines);
        free(lines);
        if (rv < 0)
            return -1;
    }
    return 0;
}

} // namespace

int XCPProt_Configure(tXCPProtocol* p, tInfo* inf, char* prefix, const char* tlName, tXCPData* descr)
{
    if (!p || !prefix)
        return -1;
    Keys k{inf, prefix, {}};
    int  override_ = inf ? iGetIntDef(inf, k.key("OverrideASAP2"), 1) : 1;
    if (descr && takeDescription(p, descr) < 0)
        return -1;
    setMandatory(p);
    bool asRecord = descr && descr->ProtocolLayer.Version != 0;
    if (inf && (!asRecord || override_ != 0) && readKeys(p, k) < 0)
        return -1;
    size_t len = strlen(prefix);
    snprintf(prefix + len, len < XCP_KEY_PREFIX_SIZE ? XCP_KEY_PREFIX_SIZE - len : 0, "TransportLayer.%s.",
             tlName ? tlName : "");
    if (!p->TL || !p->TL->Config)
        return 0;
    return p->TL->Config(p->Transport, inf, prefix, descr, override_);
}

void XCPProt_ResetDaqLists(tXCPProtocol* p)
{
    if (!p)
        return;
    for (int i = 0; p->DaqLists && i < p->nDaqLists; i++) {
        tXCPDaqList& l = p->DaqLists[i];
        if (l.Properties & 1) {
            for (int o = 0; l.Odts && o < l.nOdts; o++)
                for (uint32_t e = 0; l.Odts[o].Entries && e < l.Odts[o].nEntries; e++) {
                    tXCPOdtEntry& en = l.Odts[o].Entries[e];
                    en.Address = 0;
                    en.AddrExt = 0;
                    en.Size = 0;
                }
        } else {
            freeOdts(l);
        }
    }
    int keep = std::min<int>(p->MinDaq, p->nDaqLists);
    if (keep == 0) {
        freeDaqLists(p);
        return;
    }
    for (int i = keep; i < p->nDaqLists; i++)
        freeOdts(p->DaqLists[i]);
    auto* a = static_cast<tXCPDaqList*>(realloc(p->DaqLists, (size_t)keep * sizeof(tXCPDaqList)));
    if (a)
        p->DaqLists = a;
    p->nDaqLists = keep;
}
