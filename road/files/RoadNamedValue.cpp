/*
 * Named values: parsing value texts with their NamedValue names, formatting values under a name,
 * and the slot parsers that turn a record of value texts into a record of names.
 */
#include "road/files/roadFiles.h"
#include "road/files/roadFilesInt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

char* skipBlanks(char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

const char* skipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

constexpr size_t TextMax = 1023;

/* A number that is not finite never reaches the road: the field keeps 0 and the take fails. */
template <class T>
bool takeNumber(const char* text, T* value)
{
    const double d = roadStrToD(text, nullptr);
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max())) {
        *value = 0;
        return false;
    }
    *value = static_cast<T>(d);
    return true;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/* isspace, asked only of what is not a digit: nearly every number text starts with one. */
template <class C>
C* skipSpace(C* p)
{
    while (!isDigit(*p) && isspace(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

/* strtol(s, end, 10). A sign and at most 18 digits cannot leave a long: summed here; every
 * other form and a longer number through strtol itself. */
long decimalLong(const char* s, const char** end)
{
    const char* p = skipSpace(s);
    const bool minus = *p == '-';
    const char* q = *p == '+' || *p == '-' ? p + 1 : p;
    const char* e = q;
    long v = 0;
    while (isDigit(*e) && e - q < 18)
        v = v * 10 + (*e++ - '0');
    if (e > q && !isDigit(*e)) {
        *end = e;
        return minus ? -v : v;
    }
    char* stop = nullptr;
    v = strtol(s, &stop, 10);
    *end = stop;
    return v;
}

/* roadStrToD of a text the direct conversion does not take; first: s from its number's first
 * sign or digit on, without a '+'. Apart, so that the direct conversion keeps no registers
 * for it. */
[[gnu::noinline]] double strToDOther(const char* s, const char* first, char** end)
{
    double v = 0;
    const auto [ptr, ec] = std::from_chars(first, first + strlen(first), v);
    if (ec == std::errc()) {
        if (end != nullptr)
            *end = const_cast<char*>(ptr);
        return v;
    }
    return strtod(s, end);
}

} // namespace

double roadStrToD(const char* s, char** end)
{
    const char* p = skipSpace(s);
    /* from_chars takes no '+' and no "0x"; after the sign a digit, or a point and a digit. */
    const char* first = *p == '+' ? p + 1 : p;
    const char* q = *p == '+' || *p == '-' ? p + 1 : p;
    const bool plain = (isDigit(q[0]) && !(q[0] == '0' && (q[1] == 'x' || q[1] == 'X'))) ||
                       (q[0] == '.' && isDigit(q[1]));
    if (!plain)
        return strtod(s, end);
    /* Digits with a point and no exponent, read once: with a mantissa m of at most 2^53 and at
     * most 22 digits after the point, m and 10^k are exact doubles and their quotient, rounded
     * once by the division, is the correctly rounded value that from_chars and strtod give.
     * Any other plain text (an exponent, more digits) goes to from_chars. */
    static constexpr double Pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t m = 0;
    const char* c = q;
    while (*c == '0')
        ++c;
    const char* lead = c;   /* the digits from the first one that is not 0: at most 19 fit */
    for (; isDigit(*c); ++c)
        m = m * 10 + static_cast<unsigned>(*c - '0');
    ptrdiff_t digits = c - lead, frac = 0;
    if (*c == '.') {
        const char* point = ++c;
        if (digits == 0)
            while (*c == '0')
                ++c;
        lead = c;
        for (; isDigit(*c); ++c)
            m = m * 10 + static_cast<unsigned>(*c - '0');
        digits += c - lead;
        frac = c - point;
    }
    if (digits <= 19 && m <= (uint64_t(1) << 53) && frac <= 22 && *c != 'e' && *c != 'E') {
        const double v = frac == 0 ? static_cast<double>(m) : static_cast<double>(m) / Pow10[frac];
        if (end != nullptr)
            *end = const_cast<char*>(c);
        return *p == '-' ? -v : v;
    }
    return strToDOther(s, first, end);
}

bool roadDecimalKeepsValue(const char* text)
{
    const char* c = *text == '+' || *text == '-' ? text + 1 : text;
    int significant = 0, digits = 0;
    bool point = false;
    for (; *c != '\0'; ++c) {
        if (*c == '.' && !point) {
            point = true;
            continue;
        }
        if (!isDigit(*c))
            return false;
        ++digits;
        if (significant > 0 || *c != '0')
            ++significant;
    }
    return digits > 0 && significant <= 15;
}

int roadTextToInt(const char* s)
{
    const char* end = nullptr;
    return static_cast<int>(decimalLong(s, &end));   /* as atoi stores strtol's long */
}

int roadScanInts(const char* text, int* out, int n)
{
    if (text == nullptr)
        return -1;
    const char* p = text;
    int got = 0;
    for (; got < n; ++got) {
        p = skipSpace(p);
        if (*p == '\0')
            return got == 0 ? -1 : got;
        const char* end = nullptr;
        const long v = decimalLong(p, &end);
        if (end == p)
            break;
        out[got] = static_cast<int>(v);   /* as sscanf's %d stores it */
        p = end;
    }
    return got;
}

char* roadValueToken(char* text, int restMode)
{
    if (text == nullptr)
        return nullptr;
    char* p = skipBlanks(text);
    if (*p == '\0')
        return nullptr;
    char* v = p;
    if (*p == '$') {
        char* eq = strchr(p, '=');
        if (eq == nullptr)
            return nullptr;
        if (p[1] == '(') {
            /* The value has at least one character: the search for ')' starts behind it. */
            if (eq[1] == '\0' || eq[1] == '\n')
                return nullptr;
            for (char* c = eq + 2;; ++c) {
                if (*c == '\0' || *c == '\n')
                    return nullptr;
                if (*c == ')') {
                    *c = '\0';
                    return eq + 1;
                }
            }
        }
        v = eq + 1;
    }
    if (*v == '"') {
        for (char* c = v + 1;; ++c) {
            if (*c == '\0' || *c == '\n')
                return nullptr;
            if (*c == '"') {
                c[1] = '\0';   /* c[1] is at most the terminator */
                return v;
            }
        }
    }
    if (!restMode && *v != '\0') {
        /* The first character always belongs to the value: "$v= 3" reads as " 3", which
         * converts to 3. */
        char* end = v + 1;
        while (*end != '\0' && *end != ' ' && *end != '\n')
            ++end;
        *end = '\0';
    }
    return v;
}

bool roadValueTextFiniteOther(const char* text)
{
    std::string copy = text;
    const char* v = roadValueToken(copy.data(), 0);
    if (v == nullptr)
        return true;
    char* end = nullptr;
    const double d = roadStrToD(v, &end);
    return end == v || std::isfinite(d);
}

char* roadNamedValueName(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const char* p = skipBlanks(text);
    if (*p != '$')
        return nullptr;
    const char* start = p[1] == '(' ? p + 2 : p + 1;
    return strndup(start, strcspn(start, "="));
}

int roadNamedValueParse(char* text, char** name, void* value, int kind, int* length)
{
    if (name != nullptr)
        *name = nullptr;
    if (text == nullptr) {
        if (kind == RVK_String && value != nullptr)
            *static_cast<char**>(value) = nullptr;
        return -1;
    }
    if (kind == RVK_Raw) {
        if (value != nullptr)
            *static_cast<char**>(value) = strdup(text);
        return 0;
    }
    const char* p = skipBlanks(text);
    bool named = *p == '$' && strchr(p, '=') != nullptr;
    bool paren = named && p[1] == '(';
    char* nm = named ? roadNamedValueName(text) : nullptr;
    char* tok = roadValueToken(text, 0);
    if (tok == nullptr) {
        free(nm);
        if (kind == RVK_String && value != nullptr)
            *static_cast<char**>(value) = nullptr;
        return -1;
    }
    if (length != nullptr) {
        size_t n = strlen(tok);
        if (named)
            n += strlen(nm != nullptr ? nm : "") + 2 + (paren ? 2 : 0);
        *length = static_cast<int>(n);
    }
    if (name != nullptr)
        *name = nm;
    else
        free(nm);
    if (value == nullptr)
        return 0;
    switch (kind) {
    case RVK_Double: return takeNumber(tok, static_cast<double*>(value)) ? 0 : -1;
    case RVK_Float: return takeNumber(tok, static_cast<float*>(value)) ? 0 : -1;
    case RVK_Int: *static_cast<int*>(value) = roadTextToInt(tok); break;
    case RVK_String: *static_cast<char**>(value) = strdup(tok); break;
    default: break;
    }
    return 0;
}

namespace {

/* The common steps of the slot parsers: 1 for an empty slot; else the value (if any) goes to
 * `take`, and the slot is replaced by the name of its text. */
template <class Take>
int takeSlot(char** slot, bool freeOld, int restMode, Take take)
{
    if (slot == nullptr || *slot == nullptr)
        return 1;
    char* old = *slot;
    /* A value without a name or quotes whose first character is not white space, nearly every
     * number of a road file: its number ends before the blank or line end where its token
     * would be cut, so it is read where it stands, with no name to look for and no cut. */
    const char* text = skipBlanks(old);
    const unsigned char first = static_cast<unsigned char>(*text);
    if (restMode == 0 && (isDigit(static_cast<char>(first)) ||
                          (first != '\0' && first != '$' && first != '"' && isspace(first) == 0))) {
        *slot = nullptr;
        const bool ok = take(text);
        if (freeOld)
            roadTextFree(old);
        return ok ? 0 : -1;
    }
    *slot = roadNamedValueName(old);
    /* A text that goes is cut into its token in place: one allocation less a value. */
    char* buf = freeOld ? old : strdup(old);
    char* tok = buf != nullptr ? roadValueToken(buf, restMode) : nullptr;
    const bool ok = tok != nullptr && take(tok);
    roadTextFree(buf);
    return ok ? 0 : -1;
}

} // namespace

int roadParTxtTakeDbl(char** slot, double* value)
{
    return takeSlot(slot, true, 0, [&](const char* t) { return takeNumber(t, value); });
}

int roadParTxtTakeFloat(unsigned flags, char** slot, float* value)
{
    return takeSlot(slot, (flags & 1u) != 0, 0,
                    [&](const char* t) { return takeNumber(t, value); });
}

int roadParTxtTakeInt(char** slot, int* value)
{
    return takeSlot(slot, true, 0, [&](const char* t) {
        *value = roadTextToInt(t);
        return true;
    });
}

int roadParTxtTakeStr(char** slot, char** value)
{
    if (slot != nullptr && *slot != nullptr && (*slot)[0] == '\0') {
        *value = nullptr;
        roadTextFree(*slot);
        *slot = nullptr;
        return 0;
    }
    return takeSlot(slot, true, 1, [&](const char* t) {
        *value = strdup(t);
        return true;
    });
}

int roadParTxtTakeRaw(char** slot, char** value)
{
    if (slot == nullptr || *slot == nullptr)
        return 1;
    *value = strdup(*slot);
    roadTextFree(*slot);
    *slot = nullptr;
    return 0;
}

int roadValueParse(const char* text, void* value, int kind)
{
    if (text == nullptr || value == nullptr)
        return -1;
    if (kind == RVK_String || kind == RVK_Raw) {
        *static_cast<char**>(value) = strdup(text);
        return 0;
    }
    /* The text as a slot that is not freed: a plain number is read where it stands, any other
     * text is cut in a copy (the readers ask for a number of a record's text several times a
     * link). */
    char* slot = const_cast<char*>(text);
    int rv = 0;
    switch (kind) {
    case RVK_Double:
        rv = takeSlot(&slot, false, 0,
                      [&](const char* t) { return takeNumber(t, static_cast<double*>(value)); });
        break;
    case RVK_Float: rv = roadParTxtTakeFloat(0, &slot, static_cast<float*>(value)); break;
    case RVK_Int:
        rv = takeSlot(&slot, false, 0, [&](const char* t) {
            *static_cast<int*>(value) = roadTextToInt(t);
            return true;
        });
        break;
    default: return 0;
    }
    free(slot);   /* the name that replaced the text */
    return rv == 0 ? 0 : -1;
}

/* ---------------- Formatting ---------------- */

void roadFmtStrValue(unsigned flags, const char* name, const char* value, char buf[1024])
{
    if (value == nullptr)
        return;
    bool named = name != nullptr && name[0] != '\0';
    bool paren = (flags & 7u) != 0;
    bool quote = (flags & RFF_Quote) != 0 && strchr(value, ' ') != nullptr;
    bool escape = (flags & RFF_Escape) != 0 && strchr(value, '"') != nullptr;
    std::string s;
    if (value[0] == '\0') {
        if (named)
            s = (paren ? "$(" : "$") + std::string(name) + "=" + (paren ? ")" : "");
    } else {
        std::string v;
        if (escape) {
            for (const char* c = value; *c != '\0'; ++c) {
                if (*c == '"')
                    v += '\\';
                v += *c;
            }
        } else {
            v = value;
        }
        if (named && paren)
            s = "$(" + std::string(name) + "=" + (escape ? "\"" + v + "\"" : v) + ")";
        else if (named)
            s = "$" + std::string(name) + "=" + (quote ? "\"" + v + "\"" : v);
        else
            s = quote ? "\"" + v + "\"" : v;
    }
    size_t n = std::min(s.size(), TextMax);
    memcpy(buf, s.data(), n);
    buf[n] = '\0';
}

namespace {

/* A number's text as printf writes it with "%.15g" (doubles), "%.6g" (floats) or "%d", without
 * the printf machinery: a road file's reader formats nearly every number it reads once. At
 * most NumberMax characters, written at p; returns the end. */
constexpr size_t NumberMax = 32;

char* numberText(const void* value, int kind, char* p)
{
    if (kind == RVK_Int)
        return std::to_chars(p, p + NumberMax, *static_cast<const int*>(value)).ptr;
    const double v = kind == RVK_Double ? *static_cast<const double*>(value)
                                        : static_cast<double>(*static_cast<const float*>(value));
    const int precision = kind == RVK_Double ? 15 : 6;
    /* A whole number of at most that many digits is written by the general form as its digits
     * alone (its exponent is below the precision, no digit is rounded and the point goes with
     * the zeros after it): as the integer it is, nearly every number a segment has. -0 keeps
     * its sign through the general form. */
    if (std::fabs(v) < (kind == RVK_Double ? 1e15 : 1e6)) {
        const auto whole = static_cast<int64_t>(v);
        if (static_cast<double>(whole) == v && (whole != 0 || !std::signbit(v)))
            return std::to_chars(p, p + NumberMax, whole).ptr;
    }
    /* 15 digits round the largest doubles (above 1.79769313486231e308) up beyond the range, so
     * that the text would read back as an infinity: those keep their shortest exact text. */
    if (kind == RVK_Double && std::fabs(v) > 1.79769313486231e308 && std::isfinite(v))
        return std::to_chars(p, p + NumberMax, v).ptr;
    return std::to_chars(p, p + NumberMax, v, std::chars_format::general, precision).ptr;
}

} // namespace

size_t roadNamedValueFormatIn(unsigned flags, const char* name, const void* value, int kind,
                              char* buf)
{
    static_assert(ROAD_VALUE_FMT_BUF >= TextMax + 1 + NumberMax,
                  "room for a number after the longest name");
    bool named = name != nullptr && name[0] != '\0';
    buf[0] = '\0';
    size_t len = std::string::npos;   /* known for a number */
    switch (kind) {
    case RVK_Double:
    case RVK_Float:
    case RVK_Int: {
        /* "$name=number", cut at TextMax as snprintf cuts it. */
        size_t n = 0;
        if (named) {
            const std::string_view parts[] = {"$", name, "="};
            for (const std::string_view s : parts) {
                const size_t k = std::min(s.size(), TextMax - n);
                memcpy(buf + n, s.data(), k);
                n += k;
            }
        }
        n = std::min(static_cast<size_t>(numberText(value, kind, buf + n) - buf), TextMax);
        buf[n] = '\0';
        len = n;
        break;
    }
    case RVK_String:
        roadFmtStrValue(flags, name, static_cast<const char*>(value), buf);   /* NULL: "" */
        break;
    case RVK_Raw:
        snprintf(buf, TextMax + 1, "%s", value != nullptr ? static_cast<const char*>(value) : "");
        break;
    default:
        break;
    }
    if (len == std::string::npos)
        len = strlen(buf);
    return len;
}

int roadNamedValueFormat(unsigned flags, const char* name, const void* value, int kind,
                         char** out)
{
    if (out == nullptr || (value == nullptr && kind < RVK_String))
        return -1;
    char buf[ROAD_VALUE_FMT_BUF];
    const size_t len = roadNamedValueFormatIn(flags, name, value, kind, buf);
    *out = static_cast<char*>(malloc(len + 1));
    if (*out == nullptr)
        return -1;
    memcpy(*out, buf, len + 1);
    return 0;
}

int roadFmtDbl(unsigned flags, const char* name, const double* value, char** out)
{
    return roadNamedValueFormat(flags, name, value, RVK_Double, out);
}

int roadFmtInt(unsigned flags, const char* name, const int* value, char** out)
{
    return roadNamedValueFormat(flags, name, value, RVK_Int, out);
}

int roadFmtStr(unsigned flags, const char* name, const char* value, char** out)
{
    return roadNamedValueFormat(flags, name, value, RVK_String, out);
}

int roadObjNamedValueFormat(unsigned roadFlags, const char* name, const void* value, int kind,
                            char** slot)
{
    if (slot == nullptr)
        return -1;
    roadTextFree(*slot);
    *slot = nullptr;
    unsigned flags = (roadFlags & ROAD_SF_WRITING) != 0 ? RFF_Write : 0;
    return roadNamedValueFormat(flags, name, value, kind, slot);
}

int roadObjFmtDbl(unsigned roadFlags, const char* name, const double* value, char** slot)
{
    return roadObjNamedValueFormat(roadFlags, name, value, RVK_Double, slot);
}

int roadObjFmtInt(unsigned roadFlags, const char* name, const int* value, char** slot)
{
    return roadObjNamedValueFormat(roadFlags, name, value, RVK_Int, slot);
}

int roadObjFmtStr(unsigned roadFlags, const char* name, const char* value, char** slot)
{
    return roadObjNamedValueFormat(roadFlags, name, value, RVK_String, slot);
}

/* ---------------- Scanning ---------------- */

char* roadStrTok(char* s, const char* separators, char** position)
{
    if (s == nullptr) {
        if (position == nullptr || *position == nullptr)
            return nullptr;
        s = *position;
    }
    s += strspn(s, separators);
    if (*s == '\0') {
        if (position != nullptr)
            *position = nullptr;
        return nullptr;
    }
    char* end = s + strcspn(s, separators);
    if (*end != '\0') {
        *end = '\0';
        if (position != nullptr)
            *position = end + 1;
    } else if (position != nullptr) {
        *position = nullptr;
    }
    return s;
}

int roadStrSpn(const char* s, const char* set)
{
    if (s == nullptr || s[0] == '\0')
        return 0;
    return static_cast<int>(strspn(s, set != nullptr ? set : ""));
}
