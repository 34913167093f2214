/*
 * The scratchpad: note types in a table sorted by name, note slots per type, the note texts and
 * their messages to the front end.
 *
 * A note's text is its message: "asyndata" and the type name, the stamp line, one line per value.
 * While the note is filled the text grows at Len and FieldStart marks where each value begins;
 * finishing sends the text, then turns the line feeds before the stamp and after each value into
 * NULs so that the readers get plain strings. An overflowed note (Len -1) is never sent nor split:
 * the reader never sees a note whose text is cut.
 */
#include "comm/SPad.h"

#include "comm/Yux.h"
#include "params/InfoAccess.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

struct tSPadNote {
    tSPadType* Type;
    int32_t    Finished;
    int32_t    Len;                           /* text length without NUL; -1 overflowed */
    int32_t    nFields;
    char*      FieldStart[SPAD_MAX_FIELDS + 1];
    char*      Body;                          /* the type name inside Text */
    char*      Stamp;                         /* the second line of Text */
    char       Text[SPAD_TEXT_SIZE];
};

struct tSPadType {
    char       Name[SPAD_NAME_MAX + 1];
    int32_t    No;                            /* low 16 bits of the number given */
    char       NumFmt[SPAD_NUMFMT_MAX + 1];
    int32_t    Mark;
    int32_t    nFields;
    char*      FieldNames[SPAD_MAX_FIELDS + 1];
    char       NameBuf[SPAD_MAX_FIELDS * (SPAD_FIELDNAME_MAX + 1)];
    int32_t    nNotes;
    int32_t    MaxNotes;
    int32_t    NoteOverflow;
    std::vector<tSPadNote> Notes;
    std::mutex Lock;                          /* nNotes, NumFmt */
};

namespace {

constexpr int MaxValueLen = SPAD_TEXT_SIZE - 2;   /* text length a value may bring it to */
constexpr char Prefix[] = "asyndata";
constexpr size_t PrefixLen = sizeof Prefix - 1;

struct tSPad {
    std::mutex Lock;                          /* the table */
    std::vector<std::unique_ptr<tSPadType>> Types;   /* sorted by name, byte-wise */
    int  MaxTypes = 0;
    int  Channel = 2;
    tSPadTimeFunc TimeFunc = nullptr;
    bool TypeOverflow = false;
    bool Ready = false;
} spad;

std::string_view cutName(const char* name)
{
    std::string_view s = name ? name : "";
    return s.substr(0, std::min<size_t>(s.size(), SPAD_NAME_MAX));
}

/* Binary search: the position of the name, or where it belongs; found tells which. */
size_t findPos(std::string_view name, bool& found)
{
    auto it = std::lower_bound(spad.Types.begin(), spad.Types.end(), name,
                               [](const std::unique_ptr<tSPadType>& t, std::string_view n) { return std::string_view(t->Name) < n; });
    found = it != spad.Types.end() && std::string_view((*it)->Name) == name;
    return static_cast<size_t>(it - spad.Types.begin());
}

void initType(tSPadType& t, std::string_view name, int maxNotes, int no, const char* const* fields)
{
    std::memcpy(t.Name, name.data(), name.size());
    t.Name[name.size()] = '\0';
    t.No = no & 0xFFFF;
    std::strcpy(t.NumFmt, "%g");
    t.Mark = 0;
    t.nFields = 0;
    char* buf = t.NameBuf;
    for (int k = 0; fields && fields[k] && k < SPAD_MAX_FIELDS; k++) {
        const size_t n = std::min<size_t>(std::strlen(fields[k]), SPAD_FIELDNAME_MAX);
        std::memcpy(buf, fields[k], n);
        buf[n] = '\0';
        t.FieldNames[t.nFields++] = buf;
        buf += n + 1;
    }
    t.FieldNames[t.nFields] = nullptr;
    t.nNotes = 0;
    t.MaxNotes = std::max(maxNotes, 0);
    t.NoteOverflow = 0;
    t.Notes.assign(static_cast<size_t>(t.MaxNotes), tSPadNote{});
}

/* Looks up or creates the type under the table lock; NULL when the table is full. */
tSPadType* allocateType(std::string_view name, int maxNotes, int no, const char* const* fields, bool& isNew)
{
    isNew = false;
    bool found = false;
    const size_t pos = findPos(name, found);
    if (found)
        return spad.Types[pos].get();
    if (static_cast<int>(spad.Types.size()) >= spad.MaxTypes) {
        if (!spad.TypeOverflow) {
            spad.TypeOverflow = true;
            LogWarnF(EC_General, "SPad_StartNote(%.*s): Max. number of note types exceeded!", static_cast<int>(name.size()),
                     name.data());
        }
        return nullptr;
    }
    auto t = std::make_unique<tSPadType>();
    initType(*t, name, maxNotes, no, fields);
    isNew = true;
    return spad.Types.insert(spad.Types.begin() + static_cast<long>(pos), std::move(t))->get();
}

void sendTypeDefinition(const tSPadType& t)
{
    char msg[SPAD_TEXT_SIZE];
    int len = std::snprintf(msg, sizeof msg, "%s%s\nDEF\n", Prefix, t.Name);
    if (len < 0 || len >= static_cast<int>(sizeof msg))
        return;
    for (int k = 0; k < t.nFields; k++) {
        const int n = static_cast<int>(std::strlen(t.FieldNames[k]));
        if (len + n + 1 > SPAD_TEXT_SIZE)
            break;   /* this name and all after it are left out */
        std::memcpy(msg + len, t.FieldNames[k], static_cast<size_t>(n));
        msg[len + n] = '\n';
        len += n + 1;
    }
    YuxsMtSendAppMsg(spad.Channel, msg, len);
}

tSPadNote* allocateNote(tSPadType& t)
{
    std::lock_guard<std::mutex> lock(t.Lock);
    if (t.nNotes >= t.MaxNotes) {
        if (!t.NoteOverflow) {
            t.NoteOverflow = 1;
            LogWarnF(EC_General, "SPad_StartNote(%s): Max. number of notes exceeded!", t.Name);
        }
        return nullptr;
    }
    tSPadNote* note = &t.Notes[static_cast<size_t>(t.nNotes++)];
    note->Type = &t;
    note->Finished = 0;
    return note;
}

/* A double in fmt into buf: the default "%g" and the stamp's "%f" through to_chars, which gives
 * printf's text at a fraction of its cost; other formats through snprintf. The length, or -1. */
int formatDouble(char* buf, size_t size, const char* fmt, double v)
{
    if (std::strcmp(fmt, "%g") == 0 && std::isfinite(v)) {
        const auto r = std::to_chars(buf, buf + size - 1, v, std::chars_format::general, 6);
        if (r.ec == std::errc()) {
            *r.ptr = '\0';
            return static_cast<int>(r.ptr - buf);
        }
    }
    const int n = std::snprintf(buf, size, fmt, v);
    return n >= 0 && static_cast<size_t>(n) < size ? n : -1;
}

/* "%f" of v at p, within end; the new end, or NULL when it does not fit. */
char* putFixed(char* p, char* end, double v)
{
    if (std::isfinite(v)) {
        const auto r = std::to_chars(p, end, v, std::chars_format::fixed, 6);
        return r.ec == std::errc() ? r.ptr : nullptr;
    }
    const int n = std::snprintf(p, static_cast<size_t>(end - p), "%f", v);
    return n >= 0 && n < end - p ? p + n : nullptr;
}

bool usable(const tSPadNote* note)
{
    return note && !note->Finished && note->Len >= 0;
}

void setOverflow(tSPadNote* note)
{
    note->Len = -1;
}

/* Appends one value and a line feed; every line of the value becomes a field. */
void append(tSPadNote* note, const char* value, size_t len)
{
    if (!usable(note))
        return;
    if (note->Len + len > static_cast<size_t>(MaxValueLen)) {
        setOverflow(note);
        return;
    }
    const int lines = 1 + static_cast<int>(std::count(value, value + len, '\n'));
    if (note->nFields + lines > SPAD_MAX_FIELDS) {
        setOverflow(note);
        return;
    }
    char* start = note->Text + note->Len;
    std::memcpy(start, value, len);
    start[len] = '\n';
    start[len + 1] = '\0';
    note->Len += static_cast<int32_t>(len + 1);
    note->FieldStart[note->nFields++] = start;
    for (size_t k = 0; k < len; k++)
        if (start[k] == '\n')
            note->FieldStart[note->nFields++] = start + k + 1;
    note->FieldStart[note->nFields] = nullptr;
}

void appendText(tSPadNote* note, const char* text)
{
    append(note, text, std::strlen(text));
}

void numFmtOf(tSPadNote* note, char fmt[SPAD_NUMFMT_MAX + 1])
{
    std::lock_guard<std::mutex> lock(note->Type->Lock);
    std::memcpy(fmt, note->Type->NumFmt, SPAD_NUMFMT_MAX + 1);
}

/* Whether fmt holds exactly one floating conversion and otherwise plain text: anything else
 * would make the value's printf read arguments it was not given. */
bool isFloatFormat(const char* fmt)
{
    int conversions = 0;
    for (const char* p = fmt; *p; p++) {
        if (*p != '%')
            continue;
        if (p[1] == '%') {
            p++;
            continue;
        }
        p++;
        while (*p && std::strchr("-+ #0", *p))
            p++;
        while (*p >= '0' && *p <= '9')
            p++;
        if (*p == '.') {
            p++;
            while (*p >= '0' && *p <= '9')
                p++;
        }
        if (!*p || !std::strchr("efgEG", *p))
            return false;
        conversions++;
    }
    return conversions == 1;
}

template <class T, class F>
void addVec(tSPadNote* note, const T* values, int n, F format)
{
    if (!usable(note))
        return;
    char buf[SPAD_TEXT_SIZE];
    size_t len = 0;
    for (int k = 0; values && k < n; k++) {
        char one[SPAD_TEXT_SIZE];
        const int m = format(one, sizeof one, values[k]);
        const size_t need = (k > 0 ? 1 : 0) + static_cast<size_t>(std::max(m, 0));
        if (m < 0 || note->Len + len + need > static_cast<size_t>(MaxValueLen)) {
            setOverflow(note);
            return;
        }
        if (k > 0)
            buf[len++] = ' ';
        std::memcpy(buf + len, one, static_cast<size_t>(m));
        len += static_cast<size_t>(m);
    }
    append(note, buf, len);
}

} // namespace

int SPad_Init(tInfo* simParam, int channel, tSPadTimeFunc timeFunc)
{
    std::lock_guard<std::mutex> lock(spad.Lock);
    spad.Types.clear();
    spad.Channel = channel;
    spad.TimeFunc = timeFunc;
    const int def = std::getenv("KS_BIGAUDIT") ? 10000 : 128;
    const int n = simParam ? iGetIntDef(simParam, "Scratchpad.MaxTypes", def) : def;
    spad.MaxTypes = n > 0 ? n : def;
    spad.Types.reserve(static_cast<size_t>(std::min(spad.MaxTypes, 10000)));
    spad.TypeOverflow = false;
    spad.Ready = true;
    return 0;
}

void SPad_Clear(void)
{
    std::lock_guard<std::mutex> lock(spad.Lock);
    while (!spad.Types.empty())
        spad.Types.pop_back();   /* from the last to the first */
}

void SPad_Cleanup(void)
{
    SPad_Clear();
    std::lock_guard<std::mutex> lock(spad.Lock);
    spad.Types.shrink_to_fit();
    spad.Ready = false;
}

tSPadNote* SPad_StartNote(const char* type, int maxNotes, int typeNo, const char* const* fields, double t1, double t2)
{
    const std::string_view name = cutName(type);
    tSPadType* t = nullptr;
    bool isNew = false;
    {
        std::lock_guard<std::mutex> lock(spad.Lock);
        if (!spad.Ready)
            return nullptr;
        t = allocateType(name, maxNotes, typeNo, fields, isNew);
    }
    if (!t)
        return nullptr;
    if (isNew && std::strncmp(t->Name, "QuantAudit-", 11) != 0)
        sendTypeDefinition(*t);
    tSPadNote* note = allocateNote(*t);
    if (!note)
        return nullptr;
    note->nFields = 0;
    note->FieldStart[0] = nullptr;
    /* "asyndata%s\n%f %f %u\n" */
    const unsigned idx = static_cast<unsigned>(note - t->Notes.data());
    const size_t nameLen = std::strlen(t->Name);
    char* p = note->Text;
    char* const end = note->Text + MaxValueLen;
    std::memcpy(p, Prefix, PrefixLen);
    p += PrefixLen;
    note->Body = p;
    std::memcpy(p, t->Name, nameLen);   /* at most 63 characters: fits */
    p += nameLen;
    *p++ = '\n';
    note->Stamp = p;
    /* a stamp of huge times that does not fit leaves no room for values: overflowed */
    p = putFixed(p, end, t1);
    if (p && p < end)
        *p++ = ' ';
    p = p && p < end ? putFixed(p, end, t2) : nullptr;
    if (p && p < end)
        *p++ = ' ';
    if (p && p < end) {
        const auto r = std::to_chars(p, end, idx);
        p = r.ec == std::errc() ? r.ptr : nullptr;
    }
    if (p && p < end) {
        *p++ = '\n';
        *p = '\0';
        note->Len = static_cast<int32_t>(p - note->Text);
    } else {
        note->Len = -1;
    }
    return note;
}

tSPadNote* SPad_StartNoteNow(const char* type, int maxNotes, int typeNo, const char* const* fields)
{
    double t1 = 0, t2 = 0;
    if (tSPadTimeFunc f = spad.TimeFunc)
        f(&t1, &t2);
    return SPad_StartNote(type, maxNotes, typeNo, fields, t1, t2);
}

void SPad_AddInt(tSPadNote* note, int value)
{
    if (!usable(note))
        return;
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    append(note, buf, static_cast<size_t>(r.ptr - buf));
}

void SPad_AddDouble(tSPadNote* note, double value)
{
    if (!usable(note))
        return;
    char fmt[SPAD_NUMFMT_MAX + 1];
    numFmtOf(note, fmt);
    char buf[SPAD_TEXT_SIZE];
    const int n = formatDouble(buf, sizeof buf, fmt, value);
    if (n < 0) {
        setOverflow(note);
        return;
    }
    append(note, buf, static_cast<size_t>(n));
}

void SPad_AddString(tSPadNote* note, const char* value)
{
    if (usable(note))
        appendText(note, value ? value : "");
}

void SPad_AddF(tSPadNote* note, const char* fmt, ...)
{
    if (!usable(note) || !fmt)
        return;
    char buf[SPAD_TEXT_SIZE];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0 || n >= static_cast<int>(sizeof buf)) {
        setOverflow(note);
        return;
    }
    append(note, buf, static_cast<size_t>(n));
}

void SPad_AddIntVec(tSPadNote* note, const int* values, int n)
{
    addVec(note, values, n, [](char* b, size_t size, int v) {
        const auto r = std::to_chars(b, b + size, v);
        return static_cast<int>(r.ptr - b);
    });
}

void SPad_AddFloatVec(tSPadNote* note, const float* values, int n)
{
    if (!usable(note))
        return;
    char fmt[SPAD_NUMFMT_MAX + 1];
    numFmtOf(note, fmt);
    addVec(note, values, n, [&fmt](char* b, size_t size, float v) { return formatDouble(b, size, fmt, double(v)); });
}

void SPad_AddDoubleVec(tSPadNote* note, const double* values, int n)
{
    if (!usable(note))
        return;
    char fmt[SPAD_NUMFMT_MAX + 1];
    numFmtOf(note, fmt);
    addVec(note, values, n, [&fmt](char* b, size_t size, double v) { return formatDouble(b, size, fmt, v); });
}

int SPad_FinishNote(tSPadNote* note)
{
    if (!note)
        return 0;
    if (note->Finished || note->Len < 0)
        return -1;
    while (note->nFields < note->Type->nFields && note->Len >= 0)
        append(note, "", 0);   /* a missing field is an empty line */
    if (note->Len < 0)
        return -1;
    YuxsMtSendAppMsg(spad.Channel, note->Text, note->Len);
    note->Stamp[-1] = '\0';
    for (int k = 0; k < note->nFields; k++)
        note->FieldStart[k][-1] = '\0';
    note->Text[note->Len - 1] = '\0';
    note->Finished = 1;
    return 0;
}

int SPad_GetTypeCount(void)
{
    std::lock_guard<std::mutex> lock(spad.Lock);
    return static_cast<int>(spad.Types.size());
}

tSPadType* SPad_GetType(int idx)
{
    std::lock_guard<std::mutex> lock(spad.Lock);
    if (idx < 0 || idx >= static_cast<int>(spad.Types.size()))
        return nullptr;
    return spad.Types[static_cast<size_t>(idx)].get();
}

tSPadType* SPad_FindType(const char* name)
{
    std::lock_guard<std::mutex> lock(spad.Lock);
    bool found = false;
    const size_t pos = findPos(cutName(name), found);
    return found ? spad.Types[pos].get() : nullptr;
}

const char* SPad_TypeGetName(const tSPadType* t)
{
    return t ? t->Name : nullptr;
}

int SPad_TypeGetNo(const tSPadType* t)
{
    return t ? t->No : -1;
}

int SPad_TypeGetNFields(const tSPadType* t)
{
    return t ? t->nFields : 0;
}

int SPad_TypeGetMark(const tSPadType* t)
{
    return t ? t->Mark : 0;
}

void SPad_TypeSetMark(tSPadType* t, int mark)
{
    if (t)
        t->Mark = mark;
}

const char* const* SPad_TypeGetFields(const tSPadType* t, int* n)
{
    if (n)
        *n = t ? t->nFields : 0;
    return t ? t->FieldNames : nullptr;
}

const char* SPad_TypeGetField(const tSPadType* t, int idx)
{
    if (!t)
        return nullptr;
    if (idx == SPAD_STAMP_FIELD)
        return "Timestamp";
    return idx >= 0 && idx < t->nFields ? t->FieldNames[idx] : nullptr;
}

int SPad_TypeFieldIndex(const tSPadType* t, const char* name)
{
    if (!t || !name)
        return -1;
    for (int k = 0; k < t->nFields; k++)
        if (std::strcmp(t->FieldNames[k], name) == 0)
            return k;
    return -1;
}

void SPad_TypeSetFormat(tSPadType* t, const char* fmt)
{
    if (!t)
        return;
    const bool ok = fmt && std::strlen(fmt) <= SPAD_NUMFMT_MAX && isFloatFormat(fmt);
    std::lock_guard<std::mutex> lock(t->Lock);
    std::strcpy(t->NumFmt, ok ? fmt : "%g");
}

int SPad_TypeGetNNotes(tSPadType* t)
{
    if (!t)
        return 0;
    std::lock_guard<std::mutex> lock(t->Lock);
    return t->nNotes;
}

tSPadNote* SPad_TypeGetNote(tSPadType* t, int idx)
{
    if (!t || idx < 0 || idx >= SPad_TypeGetNNotes(t))
        return nullptr;
    tSPadNote* note = &t->Notes[static_cast<size_t>(idx)];
    return note->Finished ? note : nullptr;
}

tSPadType* SPad_NoteGetType(const tSPadNote* note)
{
    return note ? note->Type : nullptr;
}

const char* SPad_NoteGetField(const tSPadNote* note, int idx)
{
    if (!note || !note->Finished)
        return nullptr;
    if (idx == SPAD_STAMP_FIELD)
        return note->Stamp;
    return idx >= 0 && idx < note->Type->nFields ? note->FieldStart[idx] : nullptr;
}

const char* const* SPad_NoteGetFields(const tSPadNote* note, int* n)
{
    if (n)
        *n = note && note->Finished ? note->Type->nFields : 0;
    if (!note || !note->Finished)
        return nullptr;
    return note->FieldStart;
}
