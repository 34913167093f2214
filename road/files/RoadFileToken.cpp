/*
 * Road-file values: the tokenizer of multi-value keys, the writer's value formatter and key
 * helpers, and the words the file uses for enumerations.
 */
#include "road/files/roadFiles.h"
#include "road/files/roadFilesInt.h"
#include "params/Info.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/* The separators of tokens and the end of the text, by a look-up: the tokenizer reads every
 * value of a road file. */
enum : uint8_t { TokChar, TokSep, TokEnd };
constexpr auto TokClass = [] {
    std::array<uint8_t, 256> t{};
    t[' '] = t['\t'] = t[';'] = TokSep;
    t['\0'] = TokEnd;
    return t;
}();

uint8_t tokClass(char c)
{
    return TokClass[static_cast<unsigned char>(c)];
}

bool isSep(char c)
{
    return tokClass(c) == TokSep;
}

} // namespace

namespace {

/* A token that needs a text of its own, at p: a NamedValue "$(...)" (named), which runs to its
 * closing parenthesis, blanks included, or a quoted text with its escapes resolved (none for
 * ""). The cursor goes behind it. */
int copiedToken(const tRoadParTxt* owner, char** out, const char* p, const char** cursor,
                bool named)
{
    std::string tok;
    const char* q = p;
    if (named) {
        for (; *q != '\0'; ++q) {
            if (*q == '\\' && q[1] == '"') {
                tok += '"';
                ++q;
                continue;
            }
            if (*q == '"')
                continue;
            tok += *q;
            if (*q == ')') {
                ++q;
                break;
            }
        }
        *cursor = q;
    } else {
        for (++q; *q != '\0' && *q != '"'; ++q) {
            const auto next = static_cast<unsigned char>(q[1]);
            if (*q == '\\' && next >= 32 && next <= 127) {
                tok += q[1];
                ++q;
            } else {
                tok += *q;
            }
        }
        *cursor = *q == '"' ? q + 1 : q;
        if (tok.empty())
            return 0;
    }
    *out = roadPoolText(owner, tok.data(), tok.size());
    return *out != nullptr ? 0 : -1;
}

} // namespace

namespace {

/* owner: the record the token is made for (roadPoolText); NULL, a malloc'ed token. The texts
 * that need a copy of their own (a NamedValue, a quoted text) are made apart, so a plain token,
 * nearly every one of a file, is cut without their set-up. p: *cursor, checked by the caller and
 * read once, so the cursor is written only where the token ends. */
inline int tokenAt(const tRoadParTxt* owner, char** out, const char* p, const char** cursor)
{
    *out = nullptr;
    /* "-" keeps the default of this position. */
    if (p[0] == '-' && (p[1] == ' ' || p[1] == '\0')) {
        *cursor = p + 1;
        return 1;
    }
    if (p[0] == '$' && p[1] == '(')
        return copiedToken(owner, out, p, cursor, true);
    while (isSep(*p))
        ++p;
    if (*p == '\0') {
        *cursor = p;
        return -1;
    }
    if (*p == '"')
        return copiedToken(owner, out, p, cursor, false);
    /* A plain token is the text as it stands (never empty here): no string to build, and it
     * is copied as it is read. */
    char* tok = roadPoolTextUntil(owner, p, TokClass.data(), cursor);
    *out = tok;
    return tok != nullptr ? 0 : -1;
}

} // namespace

int roadTokenNextFor(const tRoadParTxt* owner, char** out, const char** cursor)
{
    if (out == nullptr || cursor == nullptr || *cursor == nullptr) {
        if (out != nullptr)
            *out = nullptr;
        return -1;
    }
    return tokenAt(owner, out, *cursor, cursor);
}

int roadTokenNextAfterEqFor(const tRoadParTxt* owner, char** out, const char** cursor)
{
    if (cursor == nullptr || *cursor == nullptr) {
        if (out != nullptr)
            *out = nullptr;
        return -1;
    }
    const char* p = *cursor;
    while (*p == ' ' || *p == '=')
        ++p;
    if (out == nullptr) {
        *cursor = p;   /* past the blanks and '=' all the same */
        return -1;
    }
    return tokenAt(owner, out, p, cursor);
}

int roadTokenNext(char** out, const char** cursor)
{
    return roadTokenNextFor(nullptr, out, cursor);
}

int roadTokenNextAfterEq(char** out, const char** cursor)
{
    return roadTokenNextAfterEqFor(nullptr, out, cursor);
}

void roadStrCopyN(char* buf, int capacity, const char* text)
{
    if (buf == nullptr || capacity <= 0)
        return;
    if (text == nullptr)
        text = "";
    const size_t n = strnlen(text, static_cast<size_t>(capacity - 1));
    memcpy(buf, text, n);
    buf[n] = '\0';
}

namespace {

/* Directives that take an argument. */
int countDirectives(const char* fmt)
{
    int n = 0;
    for (const char* p = fmt; *p != '\0'; ++p) {
        if (*p != '%' || p[1] == '\0')
            continue;
        ++p;
        if (strchr("sSigfdD", *p) != nullptr)
            ++n;
    }
    return n;
}

std::string fmtDouble(const char* f, double v)
{
    char b[512];
    snprintf(b, sizeof b, f, v);
    return b;
}

/* Copies text into the caller's growing buffer; the buffer starts at the writer's usual size
 * and doubles until the text fits. */
int storeInBuf(char** buf, int* capacity, const std::string& text)
{
    const int need = static_cast<int>(text.size()) + 1;
    if (*buf == nullptr || *capacity < need) {
        int cap = *capacity > 0 ? *capacity : ROAD_FMT_BUF;
        while (cap < need)
            cap *= 2;
        auto* nb = static_cast<char*>(realloc(*buf, static_cast<size_t>(cap)));
        if (nb == nullptr)
            return -1;
        *buf = nb;
        *capacity = cap;
    }
    roadStrCopyN(*buf, *capacity, text.c_str());
    return 0;
}

} // namespace

int roadValueFormatV(char** buf, int* capacity, const char* format, va_list ap)
{
    if (buf == nullptr || capacity == nullptr || format == nullptr)
        return -1;
    const int nDir = countDirectives(format);
    std::string out;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%' || p[1] == '\0') {
            out += *p;
            continue;
        }
        ++p;
        switch (*p) {
        case 's': {
            const char* s = va_arg(ap, const char*);
            if (s == nullptr || *s == '\0')
                out += nDir > 1 ? "\"\"" : "";
            else
                out += s;
            break;
        }
        case 'S': {
            const char* s = va_arg(ap, const char*);
            if (nDir != 1)
                return -1;
            if (s != nullptr && *s != '\0') {
                size_t b = 0, e = strlen(s);
                if (s[0] == '"')
                    b = 1;
                if (e > b && s[e - 1] == '"')
                    --e;
                out.append(s + b, e - b);
            }
            break;
        }
        case 'i': out += std::to_string(va_arg(ap, int)); break;
        case 'g': {
            const double v = va_arg(ap, double);
            out += std::fabs(v) < 1e-9 ? "0" : fmtDouble("%.15g", v);
            break;
        }
        case 'f': {
            const double v = va_arg(ap, double);
            out += std::fabs(v) < 1e-9 ? "0" : fmtDouble("%.6g", v);
            break;
        }
        case 'd': out += fmtDouble("%.15f", va_arg(ap, double)); break;
        case 'D': out += fmtDouble("%.3f", va_arg(ap, double)); break;
        case '%': out += '%'; break;
        default:
            out += '%';
            out += *p;
            break;
        }
    }
    return storeInBuf(buf, capacity, out);
}

int roadValueFormat(char** buf, int* capacity, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int rc = roadValueFormatV(buf, capacity, format, ap);
    va_end(ap);
    return rc;
}

char* roadFmtNew(const char* format, ...)
{
    char* buf = nullptr;
    int cap = 0;
    va_list ap;
    va_start(ap, format);
    const int rc = roadValueFormatV(&buf, &cap, format, ap);
    va_end(ap);
    if (rc != 0) {
        free(buf);
        return nullptr;
    }
    return buf;
}

int roadFmtAppend(char** buf, int* capacity, int replace, const char* format, ...)
{
    if (buf == nullptr || capacity == nullptr)
        return -1;
    char* one = nullptr;
    int oneCap = 0;
    va_list ap;
    va_start(ap, format);
    const int rc = roadValueFormatV(&one, &oneCap, format, ap);
    va_end(ap);
    if (rc != 0) {
        free(one);
        return -1;
    }
    std::string s = replace != 0 || *buf == nullptr || (*buf)[0] == '\0'
                         ? std::string(one)
                         : std::string(*buf) + " " + one;
    free(one);
    return storeInBuf(buf, capacity, s);
}

namespace {

std::string joinKey(const char* prefix, const char* name)
{
    const bool hasP = prefix != nullptr && *prefix != '\0';
    const bool hasN = name != nullptr && *name != '\0';
    if (hasP && hasN)
        return std::string(prefix) + "." + name;
    return hasP ? prefix : (hasN ? name : "");
}

int infoSetFmtV(tInfo* info, const char* prefix, const char* name, const char* format,
                va_list ap)
{
    char* buf = nullptr;
    int cap = 0;
    if (roadValueFormatV(&buf, &cap, format, ap) != 0) {
        free(buf);
        return -1;
    }
    const int rc = InfoSetString(info, joinKey(prefix, name).c_str(), buf);
    free(buf);
    return rc;
}

} // namespace

int roadInfoSetFmt(tInfo* info, const char* prefix, const char* name, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int rc = infoSetFmtV(info, prefix, name, format, ap);
    va_end(ap);
    return rc;
}

int roadInfoSetFmt2(tInfo* info, const char* prefix, const char* name, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int rc = infoSetFmtV(info, prefix, name, format, ap);
    va_end(ap);
    return rc;
}

void roadWriteNoteId(tRoadWriteState* ws, int id)
{
    if (ws != nullptr && id > ws->MaxObjId)
        ws->MaxObjId = id;
}

int roadWriteObjId(tRoadWriteState* ws, tInfo* info, const char* key, int id, int second)
{
    const std::string k = joinKey(key, "ID");
    roadWriteNoteId(ws, id);
    if (second == -1)
        return InfoSetInt(info, k.c_str(), id);
    roadWriteNoteId(ws, second);
    return roadInfoSetFmt(info, k.c_str(), nullptr, "%i %i", id, second);
}

int roadWriteOptions(tInfo* info, const char* key, const char* text)
{
    if (text == nullptr || text[0] == '\0' || strncmp(text, "\"\"", 2) == 0)
        return 0;
    return InfoSetString(info, joinKey(key, "Options").c_str(), text);
}

/* ---------------- File words of enumerations ---------------- */

namespace {

template <size_t N>
int fromWord(const char* const (&words)[N], const char* s, int other)
{
    if (s == nullptr)
        return other;
    for (size_t i = 0; i < N; ++i) {
        if (strcmp(words[i], s) == 0)
            return static_cast<int>(i);
    }
    return other;
}

template <size_t N>
const char* toWord(const char* const (&words)[N], int v, const char* other)
{
    return v >= 0 && static_cast<size_t>(v) < N ? words[v] : other;
}

const char* const GCSWords[] = {"FlatEarth", "GaussKrueger"};
const char* const SegWords[] = {"Straight", "TurnLeft", "TurnRight", "ClothLeft", "ClothRight",
                                "Polynom",  "PointList", "File",     "Connect"};
const char* const RSTWords[] = {"urban", "countryroad", "motorway", "roundabout",
                                "ramp",  "dirttrack",   "user"};
const char* const NoneStdWords[] = {"None", "Standard"};
const char* const StdTypeWords[] = {"None", "Type1", "Type2", "Type3"};
const char* const StandardWords[] = {"Standard"};

} // namespace

int roadGCSProjFromStr(const char* s) { return fromWord(GCSWords, s, 2); }
const char* roadGCSProjToStr(int v) { return toWord(GCSWords, v, ""); }
int roadSegTypeFromStr(const char* s) { return fromWord(SegWords, s, 9); }
const char* roadSegTypeToStr(int v) { return toWord(SegWords, v, ""); }
int roadSpeedTypeFromStr(const char* s) { return fromWord(RSTWords, s, 7); }
const char* roadSpeedTypeToStr(int v) { return toWord(RSTWords, v, "undefined"); }
int roadNoneStdFromStr(const char* s) { return fromWord(NoneStdWords, s, -99); }
const char* roadNoneStdToStr(int v) { return toWord(NoneStdWords, v, ""); }
int roadStdTypeFromStr(const char* s)
{
    if (s != nullptr && strcmp(s, "Standard") == 0)
        return 1;
    return fromWord(StdTypeWords, s, -99);
}
const char* roadStdTypeToStr(int v) { return toWord(StdTypeWords, v, ""); }
int roadStandardFromStr(const char* s) { return fromWord(StandardWords, s, -99); }
const char* roadStandardToStr(int v) { return toWord(StandardWords, v, ""); }

bool roadReadFinite(tRoad* road, const char* key, int type, const tRoadParTxt* parTxt)
{
    return roadReadFiniteIn(road, key, type, parTxt, ~0u);
}

bool roadReadFiniteIn(tRoad* road, const char* key, int type, const tRoadParTxt* parTxt,
                      uint32_t slots)
{
    const char* bad = roadParTxtNonFiniteIn(type, parTxt, slots);
    if (bad == nullptr)
        return true;
    roadMsgAdd(road, -14, ROAD_MSG_ERR, "%s%s '%s': value '%s' is not a finite number",
               roadGetMsgPrefix(road), roadObjTypeName(type), key != nullptr ? key : "", bad);
    return false;
}

bool roadWholeInt(const char* s, int* out)
{
    if (s == nullptr || *s == '\0')
        return false;
    /* A sign and one to nine decimal digits, the first not 0 unless it stands alone (else the
     * number is octal), fit an int: summed here; every other form through strtol. */
    const char* d = *s == '-' || *s == '+' ? s + 1 : s;
    const char* e = d;
    int sum = 0;
    while (*e >= '0' && *e <= '9' && e - d < 9)
        sum = sum * 10 + (*e++ - '0');
    if (*e == '\0' && e > d && (*d != '0' || e - d == 1)) {
        *out = *s == '-' ? -sum : sum;
        return true;
    }
    errno = 0;
    char* end = nullptr;
    const long v = strtol(s, &end, 0);
    if (errno != 0 || end == s || *end != '\0' || v < INT_MIN || v > INT_MAX)
        return false;
    *out = static_cast<int>(v);
    return true;
}
