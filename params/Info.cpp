/*
 * Info: the `tInfo` object, its keys and the object-layer getters and setters.
 * The layout and its invariants are described in infoInt.h.
 */
#include "infoInt.h"
#include "params/StrVec.h"

#include "base/Utils.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

std::mutex liveLock;
/* Never destroyed: objects may still be destroyed while the program exits. */
std::unordered_set<const tInfo*>& liveSet()
{
    static auto* s = new std::unordered_set<const tInfo*>;
    return *s;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool hasLineBreak(std::string_view s)
{
    /* A plain loop: find_first_of calls memchr for every character. */
    return std::any_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; });
}

/* A live key of that name, created (at the end of the file, "FileIdent" at its top) when
 * missing; the caller fills it. */
tInfoKey* keyForSet(tInfo* inf, std::string_view name)
{
    const uint64_t h = infoHash(name);
    uint32_t num = inf->Index.findNum(name, h);
    if (num == tInfoKeys::NoKey) {
        num = uint32_t(inf->Keys.size());
        infoNameKey(&inf->Keys.emplace_back(), name, true);
        inf->Index.insert(num, h);
    }
    tInfoKey* k = &inf->Keys[num];
    if (!k->Listed) {
        tInfoLine ln{nullptr, 0, num};
        if (k->name() == "FileIdent")
            inf->Lines.insert(inf->Lines.begin(), ln);
        else
            inf->Lines.push_back(ln);
        k->Listed = true;
        k->Foreign = false;
    }
    k->Dirty = true;
    return k;
}

/* [first, last) of the key's lines in inf->Lines; empty when it has none. */
std::pair<size_t, size_t> keyLineRange(const tInfo* inf, const tInfoKey* k)
{
    const uint32_t num = infoKeyNum(inf, k);
    size_t n = inf->Lines.size(), i = 0;
    while (i < n && inf->Lines[i].Key != num)
        i++;
    size_t j = i;
    while (j < n && inf->Lines[j].Key == num)
        j++;
    return {i, j};
}

char* dupString(const char* s)
{
    size_t n = strlen(s) + 1;
    char* d = (char*)malloc(n);
    if (d)
        memcpy(d, s, n);
    return d;
}

/* A new NULL-terminated array of the given strings (borrowed). */
const char** newArray(const std::vector<const char*>& v)
{
    auto** a = (const char**)malloc((v.size() + 1) * sizeof(char*));
    if (!a)
        return nullptr;
    for (size_t i = 0; i < v.size(); i++)
        a[i] = v[i];
    a[v.size()] = nullptr;
    return a;
}

} // namespace

/* ---------------- Internals shared by the library ---------------- */

std::unique_ptr<char[]> infoCopyText(std::string_view s)
{
    if (s.size() > (size_t)INT32_MAX)
        return nullptr;
    std::unique_ptr<char[]> c(new char[s.size() + 1]);
    memcpy(c.get(), s.data(), s.size());
    c[s.size()] = '\0';
    return c;
}

void infoNameKey(tInfoKey* k, std::string_view name, bool copy)
{
    if (!copy) {
        if (k->Ext)
            k->Ext->NameStore.reset();
        k->setName(name);
        return;
    }
    auto store = infoCopyText(name);   /* names are short: checked by the callers' limits */
    k->setName(std::string_view(store.get(), name.size()));
    k->ext().NameStore = std::move(store);
}

void infoResetValue(tInfoKey* k)
{
    k->setValue("");
    if (k->Ext && !k->Ext->NameStore)
        k->Ext.reset();
    else if (k->Ext) {
        k->Ext->Lines.clear();
        k->Ext->Store.reset();
        k->Ext->Cache.reset();
    }
    k->HasDollar = false;
}

tInfoKey* infoFind(const tInfo* inf, std::string_view name)
{
    return inf->Index.find(name);
}

uint32_t infoKeyNum(const tInfo* inf, const tInfoKey* k)
{
    return inf->Index.findNum(k->name(), infoHash(k->name()));
}

namespace {
std::atomic<bool> missNotes{true};
}

void InfoSetMissNotes(int on)
{
    missNotes = on != 0;
}

int InfoSetMissNotesOf(tInfo* inf, int mode)
{
    if (!inf)
        return -1;
    if (mode != INFO_MISS_OFF && mode != INFO_MISS_PATTERNS)
        mode = INFO_MISS_NAMES;
    return inf->NoteMisses.exchange(mode);
}

void infoMissPattern(std::string_view name, std::string& out)
{
    out.assign(name);
    /* one pass: a component of digits alone shrinks to "#" in place */
    size_t w = 0, start = 0;
    bool digits = true;
    for (size_t r = 0; r <= name.size(); r++) {
        const char c = r < name.size() ? name[r] : '.';
        if (c == '.') {
            if (digits && r > start) {
                out[w++] = '#';
            } else {
                for (size_t i = start; i < r; i++)
                    out[w++] = name[i];
            }
            if (r < name.size())
                out[w++] = '.';
            start = r + 1;
            digits = true;
        } else if (c < '0' || c > '9') {
            digits = false;
        }
    }
    out.resize(w);
}

tInfoKey* infoLookup(tInfo* inf, std::string_view name)
{
    tInfoKey* k = inf->Index.findNear(name);
    if (k) {
        if (!k->Used.load(std::memory_order_relaxed)) {
            k->Used.store(true, std::memory_order_relaxed);
            /* in the cycles (notes off) no lock: the overrides were judged at the start */
            if (k->FromKv && missNotes.load(std::memory_order_relaxed))
                infoNoteKeyValueRead(k->name());
        }
        return k;
    }
    const int mode = inf->NoteMisses.load(std::memory_order_relaxed);
    if (!missNotes.load(std::memory_order_relaxed) || mode == INFO_MISS_OFF)
        return nullptr;
    if (mode == INFO_MISS_PATTERNS) {
        /* a reader of many numbered objects asks for a few kinds of name: kept once each, with
         * no allocation for a kind already kept */
        thread_local std::string pattern;
        infoMissPattern(name, pattern);
        std::lock_guard<std::mutex> lock(inf->MissLock);
        if (inf->Misses.find(std::string_view(pattern)) == inf->Misses.end())
            inf->Misses.emplace(pattern);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(inf->MissLock);
    if (inf->Misses.find(name) == inf->Misses.end())
        inf->Misses.emplace(name);
    return nullptr;
}

bool infoValidKeyName(std::string_view name)
{
    if (name.empty() || name.size() > INFO_MAX_NAME || name[0] == '#' || name[0] == '!' || name[0] == '[')
        return false;
    /* The characters no name holds, by a table: every key set or read passes here. */
    static constexpr auto refused = [] {
        std::array<bool, 256> t{};
        for (unsigned char c : {' ', '\t', '\r', '\n', '=', '\0'})
            t[c] = true;
        return t;
    }();
    for (char c : name)
        if (refused[static_cast<unsigned char>(c)])
            return false;
    return true;
}

bool infoMissingText(const char* v)
{
    while (isBlank(*v))
        v++;
    return *v == '\0' || *v == '#';
}

bool infoSetValue(tInfo* inf, std::string_view name, std::string_view value)
{
    if (!infoValidKeyName(name) || hasLineBreak(value) || value.find('\0') != std::string_view::npos)
        return false;
    tInfoKey* k = infoFind(inf, name);
    if (k && k->Kind == INFO_KEY_STRING && value == k->value())
        return true;   /* unchanged: its lines stay as they are */
    /* The value may be the key's own text: copy it before the old one goes. */
    auto store = infoCopyText(value);
    if (!store)
        return false;
    bool dollar = value.find('$') != std::string_view::npos;
    k = keyForSet(inf, name);
    infoResetValue(k);
    k->ext().Store = std::move(store);
    k->setValue(k->Ext->Store.get());
    k->Kind = INFO_KEY_STRING;
    k->HasDollar = dollar;
    return true;
}

bool infoSetLines(tInfo* inf, std::string_view name, const std::vector<std::string_view>& lines)
{
    if (!infoValidKeyName(name))
        return false;
    size_t total = 0;
    for (auto l : lines) {
        if (hasLineBreak(l) || l.find('\0') != std::string_view::npos)
            return false;
        total += l.size() + 1;
    }
    if (total > (size_t)INT32_MAX)
        return false;
    tInfoKey* k = infoFind(inf, name);
    if (k && k->Kind == INFO_KEY_TEXT && k->lines().size() == lines.size()) {
        bool same = true;
        for (size_t i = 0; same && i < lines.size(); i++)
            same = lines[i] == k->lines()[i];
        if (same)
            return true;
    }
    /* The lines may be the key's own: copy them before the old ones go. */
    std::unique_ptr<char[]> store(new char[total + 1]);
    std::vector<const char*> ptrs;
    ptrs.reserve(lines.size());
    bool dollar = false;
    char* p = store.get();
    for (auto l : lines) {
        memcpy(p, l.data(), l.size());
        p[l.size()] = '\0';
        ptrs.push_back(p);
        dollar = dollar || l.find('$') != std::string_view::npos;
        p += l.size() + 1;
    }
    k = keyForSet(inf, name);
    infoResetValue(k);
    k->Kind = INFO_KEY_TEXT;
    k->ext().Store = std::move(store);
    k->Ext->Lines = std::move(ptrs);
    k->HasDollar = dollar;
    return true;
}

void infoRemove(tInfo* inf, tInfoKey* k)
{
    auto& L = inf->Lines;
    if (const uint32_t num = inf->Index.erase(k); num != tInfoKeys::NoKey)
        L.erase(std::remove_if(L.begin(), L.end(), [num](const tInfoLine& l) { return l.Key == num; }), L.end());
    infoResetValue(k);
    k->Kind = INFO_KEY_NONE;
    k->Listed = k->Dirty = k->Foreign = false;
}

void infoClear(tInfo* inf)
{
    inf->Index.clear();
    inf->Keys.clear();
    inf->Lines.clear();
    inf->Texts.clear();
    inf->Buffers.clear();
    inf->Header.clear();
    inf->FileName.clear();
    inf->MsgRecs.clear();
    inf->SrcFiles.clear();
    {
        std::lock_guard<std::mutex> lock(inf->MissLock);
        inf->Misses.clear();
    }
    infoPublishMsgs(inf);
}

bool infoHasTag(const tInfo* inf, std::string_view tag)
{
    return std::binary_search(inf->Tags.begin(), inf->Tags.end(), tag,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

const char* infoKeyValue(tInfoKey* k)
{
    if (!k->HasDollar || !infoExpansionOn())
        return k->value();
    return infoKeyLine(k, (size_t)-1);
}

/* i == (size_t)-1 stands for the value of a string key. */
const char* infoKeyLine(tInfoKey* k, size_t i)
{
    const char* src = i == (size_t)-1 ? k->value() : k->lines()[i];
    if (!k->HasDollar || !infoExpansionOn() || !strchr(src, '$'))
        return src;
    size_t slot = i + 1;   /* -1 wraps to 0 */
    unsigned gen = infoNamedGen();
    tInfoKeyExt& x = k->ext();
    if (!x.Cache)
        x.Cache = std::make_unique<tInfoKeyCache>();
    tInfoKeyCache& c = *x.Cache;
    if (c.Gen != gen) {
        for (auto& p : c.Cur)
            if (p)
                c.Old.push_back(std::move(p));
        c.Cur.clear();
        c.Gen = gen;
    }
    if (c.Cur.size() <= slot)
        c.Cur.resize(x.Lines.size() + 1);
    if (!c.Cur[slot]) {
        std::string e = infoExpand(src);
        c.Cur[slot] = std::make_unique<char[]>(e.size() + 1);
        memcpy(c.Cur[slot].get(), e.c_str(), e.size() + 1);
    }
    return c.Cur[slot].get();
}

void infoAddMsg(tInfo* inf, const std::string& file, int line, std::string text, const char* src,
                size_t srcLen)
{
    tInfoMsgRec m;
    m.File = file;
    m.Line = line;
    m.Text = std::move(text);
    m.HasSrc = src != nullptr;
    if (src)
        m.Src.assign(src, srcLen);
    inf->MsgRecs.push_back(std::move(m));
}

void infoPublishMsgs(tInfo* inf)
{
    inf->MsgView.clear();
    for (auto& m : inf->MsgRecs)
        inf->MsgView.push_back({m.Line, m.File.c_str(), m.Text.c_str(), m.HasSrc ? m.Src.c_str() : nullptr});
    inf->Msgs.Count = (int)inf->MsgView.size();
    inf->Msgs.Msg = inf->MsgView.empty() ? nullptr : inf->MsgView.data();
}

bool infoIsLive(const tInfo* inf)
{
    std::lock_guard<std::mutex> g(liveLock);
    return liveSet().count(inf) != 0;
}

/* ---------------- Objects ---------------- */

tInfo* InfoCreate(void)
{
    auto inf = std::make_unique<tInfo>();
    infoPublishMsgs(inf.get());
    std::lock_guard<std::mutex> g(liveLock);
    liveSet().insert(inf.get());
    return inf.release();
}

int InfoDestroy(tInfo* inf)
{
    if (!inf)
        return 0;
    {
        std::lock_guard<std::mutex> g(liveLock);
        liveSet().erase(inf);
    }
    infoParamForget(inf);
    delete inf;
    return 0;
}

const char* InfoGetFileName(const tInfo* inf)
{
    return inf && !inf->FileName.empty() ? inf->FileName.c_str() : "(no associated file)";
}

/* ---------------- Keys ---------------- */

int InfoGetKeyKind(tInfo* inf, const char* key)
{
    if (!inf || !key)
        return INFO_KEY_NONE;
    tInfoKey* k = infoLookup(inf, key);
    return k ? (int)k->Kind : (int)INFO_KEY_NONE;
}

char** InfoGetKeyList(tInfo* inf, const char* prefix, int mode)
{
    if (!inf || (mode != INFO_KEYLIST_CHILDREN && mode != INFO_KEYLIST_CHILDNAMES && mode != INFO_KEYLIST_ALL))
        return nullptr;
    std::string pre = prefix ? prefix : "";
    if (!pre.empty() && pre.back() != '.')
        pre += '.';
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const tInfoKey& k : inf->Keys) {
        if (k.Kind == INFO_KEY_NONE || k.name().size() <= pre.size() || k.name().compare(0, pre.size(), pre) != 0)
            continue;
        if (mode == INFO_KEYLIST_ALL) {
            names.emplace_back(k.name());
            continue;
        }
        std::string child(k.name().substr(pre.size(), k.name().find('.', pre.size()) - pre.size()));
        if (child.empty() || !seen.insert(child).second)
            continue;
        names.push_back(mode == INFO_KEYLIST_CHILDREN ? pre + child : child);
    }
    if (names.empty())
        return nullptr;
    char** list = (char**)calloc(names.size() + 1, sizeof(char*));
    if (!list)
        return nullptr;
    for (size_t i = 0; i < names.size(); i++)
        if (!(list[i] = dupString(names[i].c_str()))) {
            StrVec_Free(list);
            return nullptr;
        }
    return list;
}

int InfoGetString(const char** out, tInfo* inf, const char* key)
{
    tInfoKey* k = inf && key ? infoLookup(inf, key) : nullptr;
    if (!k || k->Kind != INFO_KEY_STRING)
        return -1;
    *out = infoKeyValue(k);
    return 0;
}

int InfoGetStringDef(const char** out, tInfo* inf, const char* key, const char* def)
{
    tInfoKey* k = inf && key ? infoLookup(inf, key) : nullptr;
    if (!k) {
        *out = def;
        return 1;
    }
    if (k->Kind != INFO_KEY_STRING)
        return -1;
    *out = infoKeyValue(k);
    return 0;
}

int InfoGetText(const char*** out, tInfo* inf, const char* key)
{
    tInfoKey* k = inf && key ? infoLookup(inf, key) : nullptr;
    if (!k || k->Kind != INFO_KEY_TEXT)
        return -1;
    std::vector<const char*> v;
    v.reserve(k->lines().size());
    for (size_t i = 0; i < k->lines().size(); i++)
        v.push_back(infoKeyLine(k, i));
    const char** a = newArray(v);
    if (!a)
        return -1;
    *out = a;
    return 0;
}

int InfoGetInt(int* out, tInfo* inf, const char* key)
{
    const char* s;
    if (InfoGetString(&s, inf, key) != 0)
        return -1;
    *out = (int)strtol(s, nullptr, 10);
    return 0;
}

int InfoGetIntDef(int* out, tInfo* inf, const char* key, int def)
{
    tInfoKey* k = inf && key ? infoLookup(inf, key) : nullptr;
    if (!k) {
        *out = def;
        return 1;
    }
    return InfoGetInt(out, inf, key);
}

int InfoGetLong(int32_t* out, tInfo* inf, const char* key)
{
    const char* s;
    if (InfoGetString(&s, inf, key) != 0)
        return -1;
    *out = (int32_t)strtol(s, nullptr, 10);
    return 0;
}

int InfoGetDouble(double* out, tInfo* inf, const char* key)
{
    const char* s;
    if (InfoGetString(&s, inf, key) != 0)
        return -1;
    *out = atof(s);
    return 0;
}

int InfoGetDoubleDef(double* out, tInfo* inf, const char* key, double def)
{
    tInfoKey* k = inf && key ? infoLookup(inf, key) : nullptr;
    if (!k) {
        *out = def;
        return 1;
    }
    return InfoGetDouble(out, inf, key);
}

/* ---------------- Setters ---------------- */

int InfoSetString(tInfo* inf, const char* key, const char* value)
{
    if (!inf || !key)
        return -1;
    return infoSetValue(inf, key, value ? value : "") ? 0 : -1;
}

int InfoSetStringsIfAbsent(tInfo* inf, const char* const* keys, const char* const* values, int n)
{
    if (!inf || n < 0 || (n > 0 && (!keys || !values)))
        return -1;
    /* The pairs InfoSetString would take, and the bytes of their names and values. */
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    pairs.reserve((size_t)n);
    size_t bytes = 0;
    for (int i = 0; i < n; i++) {
        if (!keys[i])
            continue;
        const std::string_view name = keys[i], value = values[i] ? values[i] : "";
        if (!infoValidKeyName(name) || hasLineBreak(value) || value.size() > (size_t)INT32_MAX)
            continue;
        pairs.emplace_back(name, value);
        bytes += name.size() + value.size() + 2;
    }
    if (pairs.empty())
        return 0;
    /* Like the keys of a file, these name and value bytes in a buffer of the object. */
    tInfoBuf block = infoBufMake(bytes);
    char* p = block.get();
    inf->Index.reserve(pairs.size());
    inf->Lines.reserve(inf->Lines.size() + pairs.size());
    int set = 0;
    for (const auto& [name, value] : pairs) {
        const uint64_t h = infoHash(name);
        if (inf->Index.find(name, h))
            continue;
        char* nameAt = p;
        memcpy(p, name.data(), name.size());
        p[name.size()] = '\0';
        p += name.size() + 1;
        char* valueAt = p;
        memcpy(p, value.data(), value.size());
        p[value.size()] = '\0';
        p += value.size() + 1;

        const uint32_t num = uint32_t(inf->Keys.size());
        tInfoKey* k = &inf->Keys.emplace_back();
        infoNameKey(k, std::string_view(nameAt, name.size()), false);
        k->setValue(valueAt);
        k->Kind = INFO_KEY_STRING;
        k->HasDollar = value.find('$') != std::string_view::npos;
        k->Dirty = k->Listed = true;
        inf->Index.insert(num, h);
        const tInfoLine ln{nullptr, 0, num};
        if (k->name() == "FileIdent")
            inf->Lines.insert(inf->Lines.begin(), ln);
        else
            inf->Lines.push_back(ln);
        set++;
    }
    if (set > 0)
        inf->Buffers.push_back(std::move(block));
    return set;
}

int InfoSetStringF(tInfo* inf, const char* key, const char* fmt, ...)
{
    if (!fmt)
        return -1;
    va_list ap, ap2;
    va_start(ap, fmt);
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return -1;
    }
    std::string s((size_t)n, '\0');
    vsnprintf(s.data(), (size_t)n + 1, fmt, ap2);
    va_end(ap2);
    return InfoSetString(inf, key, s.c_str());
}

int InfoSetInt(tInfo* inf, const char* key, int value)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%d", value);
    return InfoSetString(inf, key, buf);
}

int InfoSetLong(tInfo* inf, const char* key, int32_t value)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%d", (int)value);
    return InfoSetString(inf, key, buf);
}

int InfoSetDouble(tInfo* inf, const char* key, double value)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%g", value);
    return InfoSetString(inf, key, buf);
}

int InfoSetText(tInfo* inf, const char* key, const char* const* lines)
{
    if (!inf || !key)
        return -1;
    std::vector<std::string_view> v;
    for (int i = 0; lines && lines[i]; i++)
        v.emplace_back(lines[i]);
    return infoSetLines(inf, key, v) ? 0 : -1;
}

int InfoSetBinary(tInfo* inf, const char* key, const void* data, int size)
{
    if (!inf || !key || (size > 0 && !data))
        return -1;
    std::vector<std::string> lines;
    if (size > 0 && !infoBinaryEncode(data, (size_t)size, lines))
        return -1;
    std::vector<std::string_view> v(lines.begin(), lines.end());
    return infoSetLines(inf, key, v) ? 0 : -1;
}

int InfoRemoveKey(tInfo* inf, const char* key)
{
    tInfoKey* k = inf && key ? infoFind(inf, key) : nullptr;
    if (!k)
        return -1;
    infoRemove(inf, k);
    return 0;
}

int InfoMoveKeyBefore(tInfo* inf, const char* a, const char* b)
{
    tInfoKey* kb = inf && b ? infoFind(inf, b) : nullptr;
    tInfoKey* ka = inf && a ? infoFind(inf, a) : nullptr;
    if (!kb || (a && !ka))
        return -1;
    if (ka == kb)
        return 0;
    if (!kb->Listed) {   /* from an include: it becomes this file's own */
        kb->Listed = true;
        kb->Foreign = false;
        kb->Dirty = true;
        inf->Lines.push_back({nullptr, 0, infoKeyNum(inf, kb)});
    }
    auto [b0, b1] = keyLineRange(inf, kb);
    std::vector<tInfoLine> moved(inf->Lines.begin() + (long)b0, inf->Lines.begin() + (long)b1);
    inf->Lines.erase(inf->Lines.begin() + (long)b0, inf->Lines.begin() + (long)b1);
    size_t at = 0;
    if (ka) {
        if (!ka->Listed) {
            ka->Listed = true;
            ka->Foreign = false;
            ka->Dirty = true;
            inf->Lines.push_back({nullptr, 0, infoKeyNum(inf, ka)});
        }
        at = keyLineRange(inf, ka).first;
    }
    inf->Lines.insert(inf->Lines.begin() + (long)at, moved.begin(), moved.end());
    return 0;
}

int InfoAddCommentAfter(tInfo* inf, const char* key, const char* text)
{
    if (!inf)
        return -1;
    size_t at = inf->Lines.size();
    if (key) {
        tInfoKey* k = infoFind(inf, key);
        if (!k)
            return -1;
        if (k->Listed)
            at = keyLineRange(inf, k).second;
    }
    std::vector<tInfoLine> add;
    std::string_view t = text ? text : "";
    do {
        size_t nl = t.find('\n');
        std::string_view piece = t.substr(0, nl);
        if (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        std::string line;
        if (!piece.empty() && piece[0] != '#')
            line = "# ";
        line.append(piece);
        inf->Texts.push_back(std::move(line));
        add.push_back({inf->Texts.back().c_str(), (uint32_t)inf->Texts.back().size(), tInfoKeys::NoKey});
        t = nl == std::string_view::npos ? std::string_view() : t.substr(nl + 1);
    } while (!t.empty());
    inf->Lines.insert(inf->Lines.begin() + (long)at, add.begin(), add.end());
    return 0;
}

int InfoAddTag(tInfo* inf, const char* tag)
{
    if (!inf || !tag || !*tag)
        return -1;
    auto it = std::lower_bound(inf->Tags.begin(), inf->Tags.end(), std::string_view(tag),
                               [](const std::string& a, std::string_view b) { return a < b; });
    if (it != inf->Tags.end() && *it == tag)
        return 0;
    inf->Tags.insert(it, tag);
    infoApplyOverrides(inf, tag);
    return 0;
}

/* ---------------- Misspelt keys ---------------- */

namespace {

std::vector<std::string_view> components(std::string_view s)
{
    std::vector<std::string_view> c;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        c.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            return c;
        start = dot + 1;
    }
}

bool lowerChar(char c)
{
    return c >= 'a' && c <= 'z';
}

/* A slip of the keyboard: a small letter left out, doubled or mistyped, two neighbours swapped,
 * or a letter in the wrong case. Capitals and digits are not slipped: they tell names apart
 * (SuspF and SuspR, ECU and BCU, GearBox and GearBoxM, Tire1 and Tire2). */
int slipCostSub(char a, char b)
{
    if (a == b)
        return 0;
    if ((lowerChar(a) && lowerChar(b)) || (a ^ b) == 0x20)
        return (lowerChar(a) || lowerChar(b)) ? 1 : 99;
    return 99;
}

/* Slips between a and b, or limit + 1 when more. Every cell of the table is held at most at
 * limit + 1, which changes no answer (the costs only add), so a cell more than limit places off
 * the diagonal is limit + 1 without being computed: only a band of the rows is, three rows at a
 * time. The near-miss notes compare every key no getter read with every name meant. */
int slipDistance(std::string_view a, std::string_view b, int limit)
{
    const size_t n = a.size(), m = b.size();
    if ((n > m ? n - m : m - n) > (size_t)limit)
        return limit + 1;
    const int cap = limit + 1;
    const size_t band = size_t(limit);
    auto indel = [cap](char c) { return lowerChar(c) ? 1 : cap; };
    int small[3 * 64];
    std::vector<int> large;
    int* rows = small;
    if (m + 1 > 64) {
        large.resize(3 * (m + 1));
        rows = large.data();
    }
    /* Rows i - 2, i - 1 and i, turned round for each row. */
    int* before = rows;
    int* above = rows + (m + 1);
    int* cur = rows + 2 * (m + 1);
    auto at = [band, cap](const int* r, size_t i, size_t j) { return (i > j ? i - j : j - i) > band ? cap : r[j]; };
    above[0] = 0;
    for (size_t j = 1; j <= m && j <= band; j++)
        above[j] = std::min(cap, above[j - 1] + indel(b[j - 1]));
    /* A row at the limit everywhere after another one so: no later row comes below it (a
     * cell takes from the two rows before it only). */
    bool aboveAtCap = false;
    for (size_t i = 1; i <= n; i++) {
        int least = cap;
        if (i <= band)
            least = cur[0] = std::min(cap, at(above, i - 1, 0) + indel(a[i - 1]));
        const size_t last = std::min(m, i + band);
        for (size_t j = i > band ? i - band : 1; j <= last; j++) {
            int v = std::min({at(above, i - 1, j) + indel(a[i - 1]), at(cur, i, j - 1) + indel(b[j - 1]),
                              at(above, i - 1, j - 1) + slipCostSub(a[i - 1], b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] && a[i - 1] != a[i - 2])
                v = std::min(v, at(before, i - 2, j - 2) + 1);
            cur[j] = std::min(v, cap);
            least = std::min(least, cur[j]);
        }
        if (least == cap && aboveAtCap)
            return cap;
        aboveAtCap = least == cap;
        int* freed = before;
        before = above;
        above = cur;
        cur = freed;
    }
    return at(above, n, m);
}

bool capitalsWord(std::string_view w)
{
    bool capital = false;
    for (char c : w) {
        if (c >= 'A' && c <= 'Z')
            capital = true;
        else if (c < '0' || c > '9')
            return false;
    }
    return capital;
}

/* In a word of capitals and digits ("LMUX", "PCX1") every letter tells names apart, and only a
 * capital written twice or left out of a pair, or two neighbours swapped, is a slip: 1, else
 * limit + 1. */
int capitalsSlip(std::string_view a, std::string_view b, int limit)
{
    if (a.size() < b.size())
        std::swap(a, b);
    if (a.size() == b.size() + 1) {
        for (size_t i = 0; i < a.size(); i++)
            if (i + 1 < a.size() && a[i] == a[i + 1] && a[i] >= 'A' && a[i] <= 'Z' &&
                a.substr(0, i).compare(b.substr(0, i)) == 0 && a.substr(i + 1) == b.substr(i))
                return 1;
        return limit + 1;
    }
    if (a.size() == b.size()) {
        size_t i = 0;
        while (i < a.size() && a[i] == b[i])
            i++;
        if (i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2))
            return 1;
    }
    return limit + 1;
}

/* The parts of a name between separators, one at a time, with no list made: the near-miss
 * notes split names by the thousand. */
class tParts {
public:
    tParts(std::string_view s, char sep) : S(s), Sep(sep) {}
    /* The next part; false once the last one was given. */
    bool next(std::string_view& part)
    {
        if (Done)
            return false;
        const size_t at = S.find(Sep, Start);
        part = S.substr(Start, at == std::string_view::npos ? std::string_view::npos : at - Start);
        Done = at == std::string_view::npos;
        Start = at + 1;
        return true;
    }

private:
    std::string_view S;
    char Sep;
    size_t Start = 0;
    bool Done = false;
};

} // namespace

int infoSlipDistance(std::string_view a, std::string_view b)
{
    constexpr int none = -1;
    if (a == b)
        return none;
    /* The components both names begin or end with, up to a dot, are the same ones: left out. */
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        head++;
    const size_t from = head == 0 ? 0 : a.substr(0, head).rfind('.') + 1;   /* npos + 1: 0 */
    a.remove_prefix(from);
    b.remove_prefix(from);
    size_t tail = 0;
    while (tail < a.size() && tail < b.size() && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        tail++;
    if (const size_t dot = a.substr(a.size() - tail).find('.'); dot != std::string_view::npos) {
        a.remove_suffix(tail - dot);
        b.remove_suffix(tail - dot);
    }
    /* The names' components pair by pair, and within two that differ their words ("Frc_x" is
     * "Frc" and "x"): as many of each, else no slip makes one name of the other. */
    tParts ca(a, '.'), cb(b, '.');
    std::string_view pa, pb;
    int total = 0;
    for (;;) {
        const bool ha = ca.next(pa), hb = cb.next(pb);
        if (ha != hb)
            return none;
        if (!ha)
            break;
        if (pa == pb)
            continue;
        tParts wa(pa, '_'), wb(pb, '_');
        std::string_view xa, xb;
        for (;;) {
            const bool ga = wa.next(xa), gb = wb.next(xb);
            if (ga != gb)
                return none;
            if (!ga)
                break;
            if (xa == xb)
                continue;
            const int len = (int)std::max(xa.size(), xb.size());
            const int limit = len >= 6 ? 2 : 1;
            const int d = capitalsWord(xa) && capitalsWord(xb) ? capitalsSlip(xa, xb, limit)
                                                               : slipDistance(xa, xb, limit);
            /* one slip in a word of two letters (tx, ty) makes another word */
            if (d > limit || 3 * d > len)
                return none;
            if ((total += d) > 2)
                return none;
        }
    }
    return total;
}

void InfoForEachKeyName(const tInfo* inf, void (*fn)(void* ctx, const char* name, size_t len), void* ctx)
{
    if (!inf || !fn)
        return;
    for (const tInfoKey& k : inf->Keys)
        if (k.Kind != INFO_KEY_NONE)
            fn(ctx, k.name().data(), k.name().size());
}

namespace {

/* The pattern's "#" components with the numbers of name, which has the pattern's form. */
std::string fillPattern(std::string_view pattern, std::string_view name)
{
    const auto p = components(pattern), c = components(name);
    std::string out;
    for (size_t i = 0; i < p.size(); i++) {
        if (i)
            out += '.';
        out.append(p[i] == "#" && i < c.size() ? c[i] : p[i]);
    }
    return out;
}

} // namespace

int InfoForEachNearMiss(tInfo* inf, void (*fn)(void* ctx, const char* key, const char* file, const char* meant),
                        void* ctx)
{
    if (!inf)
        return 0;
    auto candidate = [inf](const tInfoKey& k) {
        return k.Kind != INFO_KEY_NONE && (k.Src < inf->SrcFiles.size() || k.FromKv) && !k.Warned &&
               !k.Used.load(std::memory_order_relaxed);
    };
    /* a file all of whose keys were read (the common case) needs no list of names meant */
    bool any = false;
    for (const tInfoKey& k : inf->Keys)
        if ((any = candidate(k)))
            break;
    if (!any)
        return 0;
    /* What was meant: a name asked for in vain (with patterns: a kind of name, its numbers those
     * of the misspelt key), or a key that was read (the misspelt key written beside it). */
    struct tMeant {
        std::string Name;
        long        Dots;      /* -1: a name below any key ("*.Friction") */
        bool        Pattern;
    };
    auto dots = [](std::string_view s) { return std::count(s.begin(), s.end(), '.'); };
    std::vector<tMeant> meant;
    bool patterns = false;
    {
        std::lock_guard<std::mutex> lock(inf->MissLock);
        for (const std::string& m : inf->Misses) {
            if (m.compare(0, 2, "*.") == 0) {   /* InfoNoteMissNames */
                meant.push_back({m, -1, false});
                continue;
            }
            const bool pattern = m.find('#') != std::string::npos;   /* no valid name asked for has one */
            patterns = patterns || pattern;
            if (pattern || !infoFind(inf, m))   /* not set in memory since */
                meant.push_back({m, dots(m), pattern});
        }
    }
    std::string kp;
    /* With patterns the kinds asked for in vain and the names below any key stand for the keys
     * read as well: a reader of numbered objects asks for each name of each object, and the
     * names it leaves out are those of InfoNoteMissNames (a road of 1000 links reads 27 000
     * keys, whose kinds cost a twentieth of the read). */
    if (!patterns)
        for (const tInfoKey& k : inf->Keys)
            if (k.Kind != INFO_KEY_NONE && k.Used.load(std::memory_order_relaxed))
                meant.push_back({std::string(k.name()), dots(k.name()), false});
    std::sort(meant.begin(), meant.end(), [](const tMeant& x, const tMeant& y) { return x.Name < y.Name; });

    /* The nearest name meant, by the fewest slips (the first in order of the equally near). */
    auto nearest = [&meant, &dots](std::string_view name, std::string_view form, int* slips) -> const tMeant* {
        const long kd = dots(name);
        const size_t lastDot = name.rfind('.');
        const tMeant* best = nullptr;
        for (const tMeant& m : meant) {
            int d;
            if (m.Dots < 0) {
                if (lastDot == std::string_view::npos)
                    continue;
                d = infoSlipDistance(name.substr(lastDot + 1), std::string_view(m.Name).substr(2));
            } else {
                const std::string_view key = m.Pattern ? form : name;
                if (m.Dots != kd || m.Name.size() + 2 < key.size() || key.size() + 2 < m.Name.size())
                    continue;
                d = infoSlipDistance(key, m.Name);
            }
            if (d > 0 && (!best || d < *slips)) {
                best = &m;
                *slips = d;
            }
        }
        return best;
    };
    /* with patterns the keys of one kind have one answer: asked once */
    std::unordered_map<std::string, std::pair<const tMeant*, int>> byKind;
    int n = 0;
    for (tInfoKey& k : inf->Keys) {
        if (!candidate(k))
            continue;
        const std::string_view name = k.name();
        const tMeant* best = nullptr;
        int bestD = 0;
        if (patterns) {
            infoMissPattern(name, kp);
            auto it = byKind.find(kp);
            if (it == byKind.end()) {
                int d = 0;
                const tMeant* m = nearest(kp, kp, &d);
                it = byKind.emplace(kp, std::make_pair(m, d)).first;
            }
            best = it->second.first;
            bestD = it->second.second;
        } else {
            best = nearest(name, name, &bestD);
        }
        if (!best)
            continue;
        k.Warned = true;
        const size_t lastDot = name.rfind('.');
        const std::string meantName = best->Dots < 0 ? std::string(name.substr(0, lastDot)) + best->Name.substr(1)
                                      : best->Pattern ? fillPattern(best->Name, name)
                                                      : best->Name;
        if (k.FromKv)
            infoNoteKeyValueMiss(name, meantName, bestD);
        if (k.Src >= inf->SrcFiles.size())
            continue;
        n++;
        if (fn) {
            const std::string keyName(name);
            fn(ctx, keyName.c_str(), inf->SrcFiles[k.Src].c_str(), meantName.c_str());
        }
    }
    return n;
}

int InfoNoteMissNames(tInfo* inf, const char* const* names, int n)
{
    if (!inf || (n > 0 && !names))
        return -1;
    std::lock_guard<std::mutex> lock(inf->MissLock);
    for (int i = 0; i < n; i++)
        if (names[i] && *names[i] && !strchr(names[i], '.'))
            inf->Misses.emplace(std::string("*.") + names[i]);
    return 0;
}

int InfoSetKeySource(tInfo* inf, const char* key, const char* file)
{
    if (!inf || !key || !file)
        return -1;
    tInfoKey* k = infoFind(inf, key);
    if (!k || k->Kind == INFO_KEY_NONE)
        return -1;
    if (k->Src != INFO_NO_SRC)
        return 0;   /* a file's key stays that file's */
    size_t i = 0;
    while (i < inf->SrcFiles.size() && inf->SrcFiles[i] != file)
        i++;
    if (i == inf->SrcFiles.size()) {
        if (i >= INFO_MAX_SRC)
            return -1;
        inf->SrcFiles.emplace_back(file);
    }
    k->Src = uint16_t(i);
    return 0;
}
