/*
 * The communication dictionary, subscriptions and data messages.
 *
 * The dictionary is a copy of the quantities the program offers: name, unit, how the variable
 * is stored and how its value travels, and a reference to the pointer to the variable. Values are
 * read through that reference at every sample, so a quantity its owner moved (parked before
 * freeing its memory) is followed without a new publication.
 *
 * A subscription is kept by name: every publication resolves the names again against the new
 * dictionary and sends the client a fresh SUBACK describing the layout of its data messages.
 */
#include "comm/yuxInt.h"
#include "base/Log.h"
#include "base/NameIndex.h"

#include <bit>
#include <new>
#include <string_view>
#include <utility>

namespace {

/* Values travel big-endian. */
inline uint16_t big(uint16_t v) { return std::endian::native == std::endian::big ? v : __builtin_bswap16(v); }
inline uint32_t big(uint32_t v) { return std::endian::native == std::endian::big ? v : __builtin_bswap32(v); }
inline uint64_t big(uint64_t v) { return std::endian::native == std::endian::big ? v : __builtin_bswap64(v); }

/* Look-ups by name: positions in yuxS.Dict, of a name given twice its first entry; the texts
 * of its names and units. The dictionary being built (yuxS.DictNext) has its own, kept up to
 * date entry by entry; a publication swaps them with the published ones. */
ksbase::NameIndex dictIndex, nextIndex;
ksbase::StrBlocks dictText, nextText;
tYuxSubscribeHook subscribeHook = nullptr;

std::string_view dictName(int i)
{
    return yuxS.Dict[(size_t)i].Name;
}

std::string_view nextName(int i)
{
    return yuxS.DictNext[(size_t)i].Name;
}

void nextClear(void)
{
    yuxS.DictNext.clear();
    nextIndex.clear();
    nextText.clear();
}

/* The position of a name in yuxS.Dict, -1 none. */
int dictFind(std::string_view name)
{
    return dictIndex.find(name, dictName);
}

bool typeOk(int src, int wire)
{
    if (src < 0 || src >= YUXT_nTypes || wire < 0 || wire >= YUXT_nTypes)
        return false;
    return src == wire || (src == YUXT_Double && wire == YUXT_Float);
}

void putEntry(YuxWriter& w, uint32_t idx, const tYuxDictEntry& e)
{
    w.u32(idx);
    w.u8((uint8_t)e.Wire);
    w.u8(0);
    w.u16(0);
    w.i32(e.nStates);
    w.i32(e.FirstState);
    w.str16(e.Name);
    w.str16(e.Unit);
}

/* The body of a DATA frame: subscription sequence, time, the values. */
void putDataBody(uint8_t* p, const tYuxSub& s, double t)
{
    uint32_t seq = big(s.Seq);
    memcpy(p, &seq, 4);
    uint64_t tu;
    memcpy(&tu, &t, 8);
    tu = big(tu);
    memcpy(p + 4, &tu, 8);
    p += 12;
    for (const tYuxSubItem& it : s.Items)
        p = yuxEncodeValue(p, it);
}

} // namespace

int yuxWireSize(int type)
{
    switch (type) {
    case YUXT_Double:
    case YUXT_LLong:
    case YUXT_ULLong: return 8;
    case YUXT_Float:
    case YUXT_Long:
    case YUXT_ULong:
    case YUXT_Int:
    case YUXT_UInt: return 4;
    case YUXT_Short:
    case YUXT_UShort: return 2;
    default: return 1;
    }
}

uint8_t* yuxEncodeValue(uint8_t* p, const tYuxSubItem& it)
{
    const uint8_t* a = it.AddrRef ? (const uint8_t*)*it.AddrRef : nullptr;
    if (!a) {
        int size = yuxWireSize(it.Wire);
        memset(p, 0, (size_t)size);
        return p + size;
    }
    switch (it.Src) {
    case YUXT_Double:
        if (it.Wire == YUXT_Float) {
            double d;
            memcpy(&d, a, 8);
            float f = (float)d;
            uint32_t v;
            memcpy(&v, &f, 4);
            v = big(v);
            memcpy(p, &v, 4);
            return p + 4;
        }
        [[fallthrough]];
    case YUXT_LLong:
    case YUXT_ULLong: {
        uint64_t v;
        memcpy(&v, a, 8);
        v = big(v);
        memcpy(p, &v, 8);
        return p + 8;
    }
    case YUXT_Float:
    case YUXT_Long:
    case YUXT_ULong:
    case YUXT_Int:
    case YUXT_UInt: {
        uint32_t v;
        memcpy(&v, a, 4);
        v = big(v);
        memcpy(p, &v, 4);
        return p + 4;
    }
    case YUXT_Short:
    case YUXT_UShort: {
        uint16_t v;
        memcpy(&v, a, 2);
        v = big(v);
        memcpy(p, &v, 2);
        return p + 2;
    }
    default:
        *p = *a;
        return p + 1;
    }
}

void yuxSendDict(tYuxClient& c)
{
    /* encoded (and packed) once per generation: every client gets the same bytes */
    if (yuxS.DictCacheGen != yuxS.DictGen || yuxS.DictRaw.empty()) {
        std::vector<uint8_t>& raw = yuxS.DictRaw;
        raw.clear();
        YuxWriter w(raw);
        w.u32(yuxS.DictGen);
        w.u32((uint32_t)yuxS.Dict.size());
        for (size_t i = 0; i < yuxS.Dict.size(); i++)
            putEntry(w, (uint32_t)i, yuxS.Dict[i]);
        yuxS.DictPacked.clear();
        yuxS.DictCacheGen = yuxS.DictGen;
    }
    if (c.Pack && yuxS.DictPacked.empty()) {
        tYuxPacker* p = yuxPackerNew();
        if (!p || yuxPack(p, yuxS.DictRaw.data(), yuxS.DictRaw.size(), yuxS.DictPacked) != 0)
            yuxS.DictPacked.clear();
        yuxPackerDelete(p);
    }
    if (c.Pack && !yuxS.DictPacked.empty())
        yuxQueueFrame(c, false, YUXF_Dict, YUX_FLAG_PACKED, 0, yuxS.DictPacked.data(), yuxS.DictPacked.size());
    else
        yuxQueueFrame(c, false, YUXF_Dict, 0, 0, yuxS.DictRaw.data(), yuxS.DictRaw.size());
    c.DictMark = c.OutQueued;
    c.DictMarkGen = yuxS.DictGen;
}

void yuxResolveSub(tYuxClient& c)
{
    tYuxSub& s = c.Sub;
    s.Items.clear();
    s.Index.assign(s.Names.size(), -1);
    s.RecSize = 0;
    for (size_t i = 0; i < s.Names.size(); i++) {
        const int idx = dictFind(s.Names[i]);
        if (idx < 0)
            continue;
        const tYuxDictEntry& e = yuxS.Dict[(size_t)idx];
        s.Index[i] = idx;
        s.Items.push_back(tYuxSubItem{e.AddrRef, (uint8_t)e.Src, (uint8_t)e.Wire});
        s.RecSize += (size_t)yuxWireSize(e.Wire);
        if (subscribeHook)
            subscribeHook(e.AddrRef);
    }
}

void YuxsSetSubscribeHook(tYuxSubscribeHook hook)
{
    YuxLock g;
    subscribeHook = hook;
}

void yuxSendSubAck(tYuxClient& c)
{
    tYuxSub& s = c.Sub;
    s.Seq++;
    s.Countdown = 0;
    std::vector<uint8_t> b;
    YuxWriter w(b);
    w.u32(s.Seq);
    w.u32(yuxS.DictGen);
    w.u8((uint8_t)s.Mode);
    w.u8(0);
    w.u16((uint16_t)s.Interval);
    w.u32((uint32_t)s.Names.size());
    for (size_t i = 0; i < s.Names.size(); i++) {
        w.i32(s.Index[i]);
        w.u8(s.Index[i] >= 0 ? (uint8_t)yuxS.Dict[(size_t)s.Index[i]].Wire : 0xff);
    }
    w.u32((uint32_t)s.RecSize);
    yuxQueueFrame(c, false, YUXF_SubAck, 0, 0, b.data(), b.size());
}

namespace {

/* Drops the oldest DATA frames waiting in the client's normal queue until at least want bytes
 * are freed; the other frames keep their order. Only bytes not yet handed to the sender are
 * touched. The dropped bytes count as sent, so the queue's marks stay true. */
size_t dropOldestData(tYuxClient& c, size_t want)
{
    std::vector<uint8_t>& q = c.Out.Buf;
    size_t r = c.Out.Head, w = c.Out.Head, freed = 0;
    while (r + YUX_HDR_SIZE <= q.size()) {
        size_t n = YUX_HDR_SIZE + yuxDecodeHdr(q.data() + r).Len;
        if (q[r + 4] == YUXF_Data && freed < want) {
            freed += n;
            c.DataDropped++;
        } else {
            if (w != r)
                memmove(q.data() + w, q.data() + r, n);
            w += n;
        }
        r += n;
    }
    q.resize(w);
    c.OutSent += freed;
    return freed;
}

} // namespace

int yuxSendData(tYuxClient& c, double t)
{
    const tYuxSub& s = c.Sub;
    if (c.Out.Pending() > YUX_DATA_BACKLOG) {
        /* The client reads too slowly: its oldest samples go, down to three quarters of the
         * backlog, so that what it gets when it reads again is recent; other messages stay. */
        if (!c.DropLogged) {
            c.DropLogged = true;
            Log("YUX: client %d reads too slowly; its oldest data messages are dropped until it catches up\n", c.Id);
        }
        dropOldestData(c, c.Out.Pending() - YUX_DATA_BACKLOG * 3 / 4);
        if (c.Out.Pending() > YUX_DATA_BACKLOG) {
            c.DataDropped++;   /* nothing but other messages wait: this sample goes */
            return 0;
        }
    }
    const size_t body = 4 + 8 + s.RecSize;
    if (c.Pack) {
        std::vector<uint8_t>& raw = yuxS.Scratch;
        raw.resize(body);
        putDataBody(raw.data(), s, t);
        if (yuxPack(c.Packer, raw.data(), raw.size(), yuxS.Packed) != 0)
            return 0;
        return yuxQueueFrame(c, false, YUXF_Data, YUX_FLAG_PACKED, 0, yuxS.Packed.data(), yuxS.Packed.size()) == 0
                   ? (int)(YUX_HDR_SIZE + yuxS.Packed.size())
                   : 0;
    }
    /* unpacked: written straight into the queue */
    std::vector<uint8_t>& q = c.Out.Buf;
    size_t start = q.size();
    q.resize(start + YUX_HDR_SIZE + body);
    uint8_t* p = q.data() + start;
    uint32_t len = big((uint32_t)body);
    memcpy(p, &len, 4);
    p[4] = YUXF_Data;
    p[5] = p[6] = p[7] = 0;
    putDataBody(p + YUX_HDR_SIZE, s, t);
    c.OutQueued += YUX_HDR_SIZE + body;
    if (c.DropLogged && c.Out.Pending() < YUX_DATA_BACKLOG / 4) {
        Log("YUX: client %d caught up; %llu data messages were dropped\n", c.Id, (unsigned long long)c.DataDropped);
        c.DropLogged = false;
    }
    return (int)(YUX_HDR_SIZE + body);
}

/* ---------------- public ---------------- */

int YuxsMtDictBegin(void)
{
    YuxLock g;
    nextClear();
    yuxS.DictBuilding = true;
    return 0;
}

void yuxDictReserve(size_t n)
{
    YuxLock g;
    if (yuxS.DictBuilding)
        yuxS.DictNext.reserve(n);
}

int YuxsMtDictAdd(const char* name, const char* unit, int srcType, int wireType, void* const* addrRef, int nStates,
                  int firstState)
{
    if (!name || !*name || !addrRef || !typeOk(srcType, wireType))
        return YUXERR_InvalidArg;
    YuxLock g;
    if (!yuxS.DictBuilding)
        return YUXERR_NoDict;
    const std::string_view n(name), u(unit ? unit : "");
    const char* nameText = nextText.add(n);
    const char* unitText = u.empty() ? "" : nextText.add(u);
    if (!nameText || !unitText)
        throw std::bad_alloc();
    const int pos = (int)yuxS.DictNext.size();
    if (nextIndex.find(n, nextName) < 0 && !nextIndex.add(pos, n))
        throw std::bad_alloc();
    tYuxDictEntry e;
    e.Name = std::string_view(nameText, n.size());
    e.Unit = std::string_view(unitText, u.size());
    e.Src = srcType;
    e.Wire = wireType;
    e.AddrRef = addrRef;
    e.nStates = nStates;
    e.FirstState = firstState;
    yuxS.DictCacheGen = 0;   /* the encoded dictionary is stale */
    yuxS.DictNext.push_back(e);
    return 0;
}

int YuxsMtDictPublish(void)
{
    YuxLock g;
    if (!yuxS.DictBuilding)
        return YUXERR_NoDict;
    yuxS.DictBuilding = false;
    yuxS.Dict.swap(yuxS.DictNext);
    std::swap(dictIndex, nextIndex);
    std::swap(dictText, nextText);
    nextClear();   /* the old dictionary: nothing refers to its names any more */
    yuxS.DictGen++;
    for (auto& cp : yuxS.Clients) {
        tYuxClient& c = *cp;
        if (c.Dead || c.Status == YUXCS_Accepted)
            continue;
        if (c.WantDict)
            yuxSendDict(c);
        if (!c.Sub.Names.empty()) {
            yuxResolveSub(c);
            yuxSendSubAck(c);
        }
        c.ChangeMark = c.OutQueued;
    }
    return 0;
}

int YuxsMtDictUpdate(const char* name, int nStates, int firstState)
{
    if (!name)
        return YUXERR_InvalidArg;
    YuxLock g;
    const int idx = dictFind(name);
    if (idx < 0)
        return YUXERR_UnknownQuant;
    tYuxDictEntry& e = yuxS.Dict[(size_t)idx];
    if (e.nStates == nStates && e.FirstState == firstState)
        return 0;
    e.nStates = nStates;
    e.FirstState = firstState;
    std::vector<uint8_t> b;
    b.reserve(64);
    YuxWriter w(b);
    w.u32(yuxS.DictGen);
    putEntry(w, (uint32_t)idx, e);
    for (auto& c : yuxS.Clients)
        if (!c->Dead && c->Status != YUXCS_Accepted && c->WantDict)
            yuxQueueFrame(*c, false, YUXF_DictEntry, 0, 0, b.data(), b.size());
    return 0;
}

int YuxsMtResendDict(int client)
{
    YuxLock g;
    tYuxClient* c = yuxFindClient(client);
    if (!c)
        return YUXERR_UnknownClient;
    /* answered by the communication thread */
    c->DictRequested = true;
    yuxDictRequested();
    return 0;
}

int YuxsMtDictCount(void)
{
    YuxLock g;
    return (int)yuxS.Dict.size();
}

void yuxDictClear(void)
{
    yuxS.Dict.clear();
    dictIndex.clear();
    dictText.clear();
    nextClear();
    yuxS.DictBuilding = false;
    yuxS.DictRaw.clear();
    yuxS.DictPacked.clear();
    yuxS.DictCacheGen = 0;
}
