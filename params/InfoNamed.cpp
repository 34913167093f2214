/*
 * Library-wide values of the parameter files: named values with their expansion, and the
 * key-value overrides.
 *
 * A value may carry named values: "$name=value" (the value runs to the next blank outside double
 * quotes) or "$(name=value)" (to the closing parenthesis, blanks included). Double quotes are
 * dropped, a backslash keeps the quote after it. "$name" and "$(name)" refer to a global named
 * value only. A global named value beats the value written in the file; a reference to an
 * undefined name stays as written.
 *
 * Expansions are cached per key and generation: every change of the named values or of the
 * switch starts a new generation, so a cached text is never reused after such a change.
 */
#include "infoInt.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// With IsText set the content is in Lines and Value stays empty; otherwise it is in Value alone.
// InfoSetKeyValue replaces the whole record, so setting a key again also resets what the
// misspelt-key check has noted about it.
struct tOverride {
    bool IsText = false;
    std::string Value;
    std::vector<std::string> Lines;
    /* the misspelt-key check: read by an object; the name a slip away (of the fewest slips) in
     * an object that held the key unread; named */
    bool Read = false;
    std::string Meant;
    int MeantSlips = 0;
    bool Named = false;
};

// The part behind the first colon, or the whole key without one: "T:a" gives "a", "T:a:b" gives
// "a:b". The result is a view into key, so key must outlive it.
std::string_view overrideName(const std::string& key)
{
    const size_t colon = key.find(':');
    return std::string_view(key).substr(colon == std::string::npos ? 0 : colon + 1);
}

// Not recursive: a function here that holds it must not call another one that takes it.
std::mutex namedLock;        /* named values and overrides */
std::atomic<bool> expansionOn{true};
// Counts up under every change, even one that leaves the values as they were. Readers compare it
// for equality with the generation they cached.
std::atomic<unsigned> namedGen{1};

/* Never destroyed, so files read while the program exits still see them. */
std::map<std::string, std::string, std::less<>>& namedValues()
{
    // std::less<> lets globalValue search with a string_view without building a std::string first.
    static auto* m = new std::map<std::string, std::string, std::less<>>;
    return *m;
}

std::map<std::string, tOverride>& overrides()
{
    static auto* m = new std::map<std::string, tOverride>;
    return *m;
}

bool nameStart(char c)
{
    return std::isalpha((unsigned char)c) || c == '_';
}

bool nameChar(char c)
{
    return std::isalnum((unsigned char)c) || c == '_' || c == '.';
}

/* Drops double quotes; a backslash keeps the quote after it. */
std::string unquote(std::string_view s)
{
    std::string r;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '"') {
            r += '"';
            i++;
        } else if (s[i] != '"')
            r += s[i];
    }
    return r;
}

// Copies the text out while the lock is held, since another thread may replace or erase the entry
// right after. On a miss out stays untouched.
bool globalValue(std::string_view name, std::string& out)
{
    std::lock_guard<std::mutex> g(namedLock);
    auto& m = namedValues();
    auto it = m.find(name);
    if (it == m.end())
        return false;
    out = it->second;
    return true;
}

/* One named-value form at s[i] == '$'; appends its text to out and returns the index behind it. */
size_t expandOne(const char* s, size_t i, std::string& out)
{
    size_t start = i;
    std::string_view name, inner;
    bool hasValue = false;
    size_t end;
    // Example: "$(a = x y )z" has the body "a = x y ", so name is "a", inner is "x y" and end is
    // 11, the index of the z. Without a closing parenthesis the body runs to the end of the
    // string.
    if (s[i + 1] == '(') {
        const char* close = strchr(s + i + 2, ')');
        end = close ? (size_t)(close - s) + 1 : strlen(s);
        std::string_view body(s + i + 2, (close ? (size_t)(close - s) : end) - (i + 2));
        size_t eq = body.find('=');
        // Without '=' eq is npos and substr takes the whole body as the name.
        name = body.substr(0, eq);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        if (eq != std::string_view::npos) {
            hasValue = true;
            inner = body.substr(eq + 1);
            while (!inner.empty() && (inner.front() == ' ' || inner.front() == '\t'))
                inner.remove_prefix(1);
            while (!inner.empty() && (inner.back() == ' ' || inner.back() == '\t'))
                inner.remove_suffix(1);
        }
    } else {
        size_t j = i + 1;
        while (nameChar(s[j]))
            j++;
        name = std::string_view(s + i + 1, j - i - 1);
        end = j;
        // Example: in "$n=a b" the value stops at the blank, so inner is "a", end is 4 and the
        // caller copies " b" as plain text. In "$n=\"a b\" c" the quotes carry the scan over the
        // first blank, and unquote later drops them.
        if (s[j] == '=') {
            hasValue = true;
            size_t k = j + 1;
            bool quoted = false;
            while (s[k] && (quoted || (s[k] != ' ' && s[k] != '\t'))) {
                // An escaped quote is skipped as a pair, so it does not toggle quoted; unquote
                // applies the same rule when it builds the text.
                if (s[k] == '\\' && s[k + 1] == '"')
                    k++;
                else if (s[k] == '"')
                    quoted = !quoted;
                k++;
            }
            inner = std::string_view(s + j + 1, k - j - 1);
            end = k;
        }
    }
    // Order of choice: the global value, then the value written here, then the form copied
    // unchanged. The global text goes in as it is, without unquote. An empty name, as in "$(=5)",
    // skips the lookup and yields "5".
    std::string g;
    if (!name.empty() && globalValue(name, g))
        out += g;
    else if (hasValue)
        out += unquote(inner);
    else
        out.append(s + start, end - start);
    return end;
}

} // namespace

bool infoExpansionOn(void)
{
    return expansionOn.load(std::memory_order_relaxed);
}

unsigned infoNamedGen(void)
{
    return namedGen.load(std::memory_order_relaxed);
}

// Goes from '$' to '$', copying the text between and leaving each form to expandOne. Inserted text
// is not scanned again, so a named value that itself contains "$x" keeps it literally and cannot
// cause endless expansion. The switch is not consulted here; that is up to the caller.
std::string infoExpand(const char* s)
{
    std::string out;
    size_t i = 0;
    while (s[i]) {
        const char* d = strchr(s + i, '$');
        if (!d) {
            out.append(s + i);
            break;
        }
        size_t at = (size_t)(d - s);
        out.append(s + i, at - i);
        // A '$' that starts no form is ordinary text: "$5" comes out as "$5". Stepping just one
        // character lets the second '$' of "$$x" still start a form.
        if (s[at + 1] == '(' || nameStart(s[at + 1]))
            i = expandOne(s, at, out);
        else {
            out += '$';
            i = at + 1;
        }
    }
    return out;
}

void InfoSetNamedValueExpansion(int on)
{
    expansionOn = on != 0;
    namedGen++;
}

int InfoGetNamedValueExpansion(void)
{
    return infoExpansionOn() ? 1 : 0;
}

void InfoClearNamedValues(void)
{
    std::lock_guard<std::mutex> g(namedLock);
    namedValues().clear();
    namedGen++;
}

// A null value removes the name, and removing an unknown name succeeds too. Names start with a
// letter or '_' and go on with letters, digits, '_' or '.', the same characters expandOne accepts;
// an empty name fails the first test. Returns -1 for a bad name, before anything is changed.
int InfoSetNamedValue(const char* name, const char* value)
{
    if (!name || !nameStart(*name))
        return -1;
    for (const char* p = name; *p; p++)
        if (!nameChar(*p))
            return -1;
    std::lock_guard<std::mutex> g(namedLock);
    if (value)
        namedValues()[name] = value;
    else
        namedValues().erase(name);
    namedGen++;
    return 0;
}

int InfoGetNamedValueCount(void)
{
    std::lock_guard<std::mutex> g(namedLock);
    return (int)namedValues().size();
}

// The index follows the sorted order of the names, so adding or removing a name may shift the
// others. The pointers lead into the map's own strings and hold only until that entry is changed
// or erased.
int InfoGetNamedValueByIndex(int idx, const char** name, const char** value)
{
    std::lock_guard<std::mutex> g(namedLock);
    auto& m = namedValues();
    if (idx < 0 || (size_t)idx >= m.size())
        return -1;
    auto it = std::next(m.begin(), idx);
    if (name)
        *name = it->first.c_str();
    if (value)
        *value = it->second.c_str();
    return 0;
}

/* ---------------- Key-value overrides ---------------- */

void InfoClearKeyValues(void)
{
    std::lock_guard<std::mutex> g(namedLock);
    overrides().clear();
}

// The key must match in full, tag included: "a" does not remove "T:a". Objects that already took
// the value keep it.
int InfoRemoveKeyValue(const char* key)
{
    if (!key)
        return -1;
    std::lock_guard<std::mutex> g(namedLock);
    return overrides().erase(key) ? 0 : -1;
}

// Only the part behind the first colon has to be a valid key name; the tag before it is not
// checked. A null value counts as an empty one. A newline anywhere makes the override a text of
// several lines.
int InfoSetKeyValue(const char* key, const char* value)
{
    if (!key || !*key)
        return -1;
    const char* name = strchr(key, ':');
    name = name ? name + 1 : key;
    if (!infoValidKeyName(name))
        return -1;
    tOverride ov;
    std::string_view v = value ? value : "";
    if (v.find('\n') != std::string_view::npos) {
        ov.IsText = true;
        // A final newline ends the last line and opens no further one: "a\nb" and "a\nb\n" both
        // give two lines, while "\n" gives one empty line. One '\r' before each newline is
        // dropped, so CRLF text gives the same lines.
        while (!v.empty()) {
            size_t nl = v.find('\n');
            std::string_view l = v.substr(0, nl);
            if (!l.empty() && l.back() == '\r')
                l.remove_suffix(1);
            ov.Lines.emplace_back(l);
            v = nl == std::string_view::npos ? std::string_view() : v.substr(nl + 1);
        }
    } else {
        // A single value must fit on one line, so a lone '\r' is refused.
        if (v.find('\r') != std::string_view::npos)
            return -1;
        ov.Value.assign(v);
    }
    std::lock_guard<std::mutex> g(namedLock);
    overrides()[key] = std::move(ov);
    return 0;
}

int InfoGetKeyValueCount(void)
{
    std::lock_guard<std::mutex> g(namedLock);
    return (int)overrides().size();
}

// A text override gives a null value and its lines, a plain one its value and null lines. The key
// and value pointers belong to the map, but the lines are copies that the caller has to free, each
// string and then the array.
int InfoGetKeyValueByIndex(int idx, const char** key, const char** value, char*** lines)
{
    std::lock_guard<std::mutex> g(namedLock);
    auto& m = overrides();
    if (idx < 0 || (size_t)idx >= m.size())
        return -1;
    auto it = std::next(m.begin(), idx);
    if (key)
        *key = it->first.c_str();
    if (value)
        *value = it->second.IsText ? nullptr : it->second.Value.c_str();
    if (lines) {
        *lines = nullptr;
        if (it->second.IsText) {
            auto& L = it->second.Lines;
            // One element more than there are lines: calloc leaves it null, which marks the end of
            // the array.
            char** a = (char**)calloc(L.size() + 1, sizeof(char*));
            for (size_t i = 0; a && i < L.size(); i++)
                a[i] = strdup(L[i].c_str());
            *lines = a;
        }
    }
    return 0;
}

// Tags are ignored: "T:a" counts as an override of "a" for every object.
bool infoOverridesKey(std::string_view name)
{
    std::lock_guard<std::mutex> g(namedLock);
    for (auto& [key, ov] : overrides()) {
        size_t colon = key.find(':');
        if (std::string_view(key).substr(colon == std::string::npos ? 0 : colon + 1) == name)
            return true;
    }
    return false;
}

// Works in two steps: copies the matching overrides under the lock, then sets them without it. The
// second step calls infoNoteKeyValueRead, which takes namedLock itself and would deadlock
// otherwise.
void infoApplyOverrides(tInfo* inf, std::string_view tag)
{
    std::vector<std::pair<std::string, tOverride>> todo;
    {
        std::lock_guard<std::mutex> g(namedLock);
        for (auto& [key, ov] : overrides()) {
            size_t colon = key.find(':');
            std::string_view t = colon == std::string::npos ? std::string_view() : std::string_view(key).substr(0, colon);
            // With an empty tag, the overrides without a tag apply and those whose tag the object
            // already carries. With a tag given, only overrides of exactly that tag apply, so a
            // newly added tag does not bring in the untagged ones again.
            bool match = tag.empty() ? (t.empty() || infoHasTag(inf, t)) : t == tag;
            if (match)
                todo.emplace_back(colon == std::string::npos ? key : key.substr(colon + 1), ov);
        }
    }
    for (auto& [name, ov] : todo) {
        bool set;
        if (ov.IsText) {
            std::vector<std::string_view> v(ov.Lines.begin(), ov.Lines.end());
            set = infoSetLines(inf, name, v);
        } else
            set = infoSetValue(inf, name, ov.Value);
        tInfoKey* k = set ? infoFind(inf, name) : nullptr;
        if (!k)
            continue;
        k->FromKv = true;
        // The key may have been read before this override arrived; it then counts as read at once,
        // so the misspelt-key check does not report it.
        if (k->Used.load(std::memory_order_relaxed))
            infoNoteKeyValueRead(name);
    }
}

void infoNoteKeyValueRead(std::string_view name)
{
    std::lock_guard<std::mutex> g(namedLock);
    for (auto& [key, ov] : overrides())
        if (overrideName(key) == name)
            ov.Read = true;
}

// Keeps the candidate with the fewest slips: after one with 2 slips, one with 1 replaces it, and a
// further one with 1 does not. An empty Meant stands for no candidate yet.
void infoNoteKeyValueMiss(std::string_view name, const std::string& meant, int slips)
{
    std::lock_guard<std::mutex> g(namedLock);
    for (auto& [key, ov] : overrides())
        if (overrideName(key) == name && (ov.Meant.empty() || slips < ov.MeantSlips)) {
            ov.Meant = meant;
            ov.MeantSlips = slips;
        }
}

// Reports each override at most once, as Named is set when it is collected, even if fn is null.
// The callbacks run on copies and without the lock, so fn may call the override functions; its
// strings last only for the call. Returns the number of newly collected misses.
int InfoForEachKeyValueMiss(void (*fn)(void* ctx, const char* key, const char* meant), void* ctx)
{
    std::vector<std::pair<std::string, std::string>> named;
    {
        std::lock_guard<std::mutex> g(namedLock);
        for (auto& [key, ov] : overrides())
            if (!ov.Read && !ov.Named && !ov.Meant.empty()) {
                ov.Named = true;
                named.emplace_back(key, ov.Meant);
            }
    }
    if (fn)
        for (const auto& [key, meant] : named)
            fn(ctx, key.c_str(), meant.c_str());
    return (int)named.size();
}
