/*
 * roadFilesInt.h: what the road-file code shares: value texts with NamedValue names.
 *
 * A value text is a plain value, "$name=value" or "$(name=value)"; the name publishes the value
 * so it can be set from outside the road file, and is carried unchanged through reading, editing
 * and writing. Every formatted text is at most 1023 characters (longer ones are cut there).
 */
#ifndef KS_ROAD_FILES_ROADFILESINT_H
#define KS_ROAD_FILES_ROADFILESINT_H

#include "road/core/roadInt.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

enum tRoadValueKind { RVK_Double = 1, RVK_Float = 2, RVK_Int = 3, RVK_String = 4, RVK_Raw = 5 };
enum tRoadFmtFlags { RFF_Paren = 1, RFF_Quote = 2, RFF_Escape = 4, RFF_Write = 7 };

char* roadValueToken(char* text, int restMode);
char* roadNamedValueName(const char* text);

namespace roadvalue {
/* The characters of a plain decimal token and those that end one, by a look-up: the finite
 * check reads every number text of a road file. */
enum : uint8_t { CharOther, CharPlain, CharEnd };
inline constexpr auto PlainClass = [] {
    std::array<uint8_t, 256> t{};
    for (char c = '0'; c <= '9'; ++c)
        t[static_cast<unsigned char>(c)] = CharPlain;
    t['.'] = t['+'] = t['-'] = CharPlain;
    t[' '] = t['\n'] = t['\0'] = CharEnd;
    return t;
}();
} // namespace roadvalue

/* roadValueTextFinite for a text that is not a plain decimal: its token converted. */
bool  roadValueTextFiniteOther(const char* text);
/* false when the value of the text (plain or a NamedValue) is a number that is not finite: inf,
 * nan or one beyond the range of double. Inline, as the readers check every number text before
 * the add: most are plain decimals, and without an exponent and with fewer than 300 characters
 * such a number cannot overflow, so neither a copy nor a conversion is needed. */
inline bool roadValueTextFinite(const char* text)
{
    using namespace roadvalue;
    if (text == nullptr)
        return true;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '\0')
        return true;
    /* The token, as roadValueToken cuts it, ends at a blank or newline after its first
     * character: plain when all of it is digits, points and signs. The run of plain characters
     * ends at the terminator at the latest, so only its length is tested. */
    size_t n = 0;
    while (PlainClass[static_cast<unsigned char>(p[n])] == CharPlain)
        ++n;
    if (n > 0 && n < 300 && PlainClass[static_cast<unsigned char>(p[n])] == CharEnd)
        return true;
    return roadValueTextFiniteOther(text);
}
int   roadNamedValueParse(char* text, char** name, void* value, int kind, int* length);
int   roadValueParse(const char* text, void* value, int kind);

/* roadParTxtNonFinite and roadReadFinite over the slots whose bits are set (a sub-array by its
 * array slot): a reader that fills a record key by key checks what each key filled, and the
 * error names that key. */
const char* roadParTxtNonFiniteIn(int type, const tRoadParTxt* parTxt, uint32_t slots);
bool roadReadFiniteIn(tRoad* road, const char* key, int type, const tRoadParTxt* parTxt,
                      uint32_t slots);

int roadParTxtTakeDbl(char** slot, double* value);
int roadParTxtTakeFloat(unsigned flags, char** slot, float* value);   /* bit 0: free old text */
int roadParTxtTakeInt(char** slot, int* value);
int roadParTxtTakeStr(char** slot, char** value);
int roadParTxtTakeRaw(char** slot, char** value);

int  roadNamedValueFormat(unsigned flags, const char* name, const void* value, int kind,
                          char** out);
/* roadNamedValueFormat into buf (ROAD_VALUE_FMT_BUF bytes) instead of a new text: its length. */
enum { ROAD_VALUE_FMT_BUF = 1024 + 32 };
size_t roadNamedValueFormatIn(unsigned flags, const char* name, const void* value, int kind,
                              char* buf);
void roadFmtStrValue(unsigned flags, const char* name, const char* value, char buf[1024]);
int  roadFmtDbl(unsigned flags, const char* name, const double* value, char** out);
int  roadFmtInt(unsigned flags, const char* name, const int* value, char** out);
int  roadFmtStr(unsigned flags, const char* name, const char* value, char** out);
/* Slot formatters: the road's state flags select write mode; the slot's old text is freed. */
int  roadObjFmtDbl(unsigned roadFlags, const char* name, const double* value, char** slot);
int  roadObjFmtInt(unsigned roadFlags, const char* name, const int* value, char** slot);
int  roadObjFmtStr(unsigned roadFlags, const char* name, const char* value, char** slot);
int  roadObjNamedValueFormat(unsigned roadFlags, const char* name, const void* value, int kind,
                             char** slot);

/* strtod: the same value, end and accepted forms (leading white space, a sign, hex, inf, nan,
 * trailing text). A plain decimal, nearly every number of a road file, is converted by
 * std::from_chars, which rounds as strtod does; every other text, and a range error, goes
 * through strtod itself. */
double roadStrToD(const char* s, char** end);
/* Whether the text is a decimal (a sign, digits with at most one point, no exponent) of at most
 * 15 significant digits: its double's "%.15g" text then stands for the same decimal, so that
 * value, formatted and read again, comes back bit for bit. */
bool roadDecimalKeepsValue(const char* text);

/* Notes of the read under way, per thread as a read is, cleared by RoadReadInfo: the first lane
 * without ".ID" (it took a free id) and the lane-path list cut short at a lane path that names
 * no lane. A route that names one of the lane paths not read tells that cause. */
struct tRoadReadNotes {
    std::string LaneNoIdKey;           /* "" when every lane had its id */
    int LaneNoIdId = -1;
    std::string CutKey, CutValue;      /* the lane path that ended the list, "" when none */
    int CutLaneId = -1;
    std::vector<int> UnreadPathIds;    /* the path ids of that and the following lane paths */
};
tRoadReadNotes& roadReadNotes(void);
/* The cause, for a message: why the lane paths were cut short. */
std::string roadReadCutCause(const tRoadReadNotes& n);
/* atoi: the same value for every text (a sign and up to 18 digits summed directly, every other
 * form and a longer number through strtol, whose long atoi stores as an int). */
int roadTextToInt(const char* s);
/* sscanf(text, "%d %d ...") for up to n ints: the number read, -1 when the text holds nothing
 * but white space; a value read is stored as sscanf stores it. */
int roadScanInts(const char* text, int* out, int n);

/* A whole integer in C notation (decimal, octal, hexadecimal) that fits an int, the whole text
 * consumed. */
bool roadWholeInt(const char* s, int* out);

/* The key "<key>.<name>" (or "<key>" alone without a name) for a look-up in the parameter
 * store. The readers build one for nearly every look-up, most longer than a string keeps
 * without an allocation: it is built in a buffer of its own, and only a key too long for it
 * goes to a string. */
class tRoadSubKey {
public:
    tRoadSubKey(std::string_view key, std::string_view name)
    {
        const size_t n = key.size() + (name.empty() ? 0 : 1 + name.size());
        char* p = buf_;
        if (n >= sizeof buf_) {
            long_.resize(n);
            p = long_.data();
        }
        memcpy(p, key.data(), key.size());
        if (!name.empty()) {
            p[key.size()] = '.';
            memcpy(p + key.size() + 1, name.data(), name.size());
        }
        if (p == buf_)
            buf_[n] = '\0';
        size_ = n;
    }
    tRoadSubKey(const tRoadSubKey&) = delete;
    tRoadSubKey& operator=(const tRoadSubKey&) = delete;
    const char* c_str() const { return long_.empty() ? buf_ : long_.c_str(); }
    std::string str() const { return std::string(c_str(), size_); }

private:
    char buf_[128];
    size_t size_ = 0;
    std::string long_;
};

/* The key "<base><n>" of a list's element n in out, whose room stays from one element to the
 * next: a reader builds one for each element and one for the probe that ends the list. */
inline void roadNumberedKey(std::string& out, std::string_view base, int n)
{
    char digits[12];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    out.assign(base).append(digits, r.ptr);
}

/* A key a reader builds again and again ("<a><b>", "<base><n>"), or its copy of a value, in a
 * buffer of its own like tRoadSubKey's: only a text too long for it goes to a string. */
class tRoadKeyBuf {
public:
    tRoadKeyBuf() = default;
    tRoadKeyBuf(std::string_view a, std::string_view b) { set(a, b); }
    tRoadKeyBuf(const tRoadKeyBuf&) = delete;
    tRoadKeyBuf& operator=(const tRoadKeyBuf&) = delete;
    void set(std::string_view a, std::string_view b)
    {
        char* p = room(a.size() + b.size());
        memcpy(p, a.data(), a.size());
        memcpy(p + a.size(), b.data(), b.size());
    }
    void assign(std::string_view text)
    {
        char* p = room(text.size());
        if (!text.empty())
            memcpy(p, text.data(), text.size());
    }
    void setNumbered(std::string_view base, int n)
    {
        char digits[12];
        const auto r = std::to_chars(digits, digits + sizeof digits, n);
        set(base, std::string_view(digits, size_t(r.ptr - digits)));
    }
    const char* c_str() const { return long_.empty() ? buf_ : long_.c_str(); }
    std::string_view view() const { return std::string_view(c_str(), size_); }
    operator std::string_view() const { return view(); }

private:
    /* Room for n characters and the NUL, which is set. */
    char* room(size_t n)
    {
        size_ = n;
        if (n < sizeof buf_) {
            long_.clear();
            buf_[n] = '\0';
            return buf_;
        }
        long_.assign(n, '\0');
        return long_.data();
    }
    char buf_[256];
    size_t size_ = 0;
    std::string long_;
};

/* The ids of all reference lines of the road, ascending. */
std::vector<int> roadRefLineIds(const tRoad* road);

char* roadStrTok(char* s, const char* separators, char** position);
int   roadStrSpn(const char* s, const char* set);

#endif
