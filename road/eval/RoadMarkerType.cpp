/*
 * User marker types: every marker kind is an entry of the road's table with a name and a values
 * format that lays out its values block. A road file may register formats of its own, so the
 * format reader refuses counts that would overflow the 16-bit member offsets.
 *
 * Each member is copied, formatted and freed by the letter recorded for it when the format was
 * read (not by the format text's j-th character, which differs once counts, blanks or "x"
 * appear). Members may sit at unaligned offsets: they are read and written with memcpy.
 */
#include "road/eval/roadEvalInt.h"
#include "road/files/roadFilesInt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Held as doubles so that the reader compares sizes and counts before narrowing them to an
// integer.
constexpr double MaxSize = ROAD_UMT_MAX_SIZE;
constexpr double MaxMembers = ROAD_UMT_MAX_MEMBERS;

/* Reads a format into `type` (size, members); false for an invalid one. */
bool parseFormat(const char* format, tRoadUserMarkerType* type)
{
    // Both fields are cleared first and `size` is set only on success, so after a false return the
    // type is half filled and must be dropped, as RoadAddUserMarkerType does with its local copy.
    type->size = 0;
    type->nMembers = 0;
    // Kept as a double: a large count in the format can then be added and compared without integer
    // overflow.
    double offset = 0;
    for (const char* p = format; *p != '\0';) {
        if (*p == ' ' || *p == '\t') {
            ++p;
            continue;
        }
        // The count follows its letter, so "x4" is letter x with count 4; a letter without digits
        // counts as 1.
        char letter = *p++;
        double count = 1;
        if (*p >= '0' && *p <= '9') {
            char* end = nullptr;
            // strtod also takes fractions and exponents, and trunc drops the fraction: "x2.7"
            // skips 2 bytes. Digits too large for a double come back as infinity and fail the
            // isfinite test below.
            count = std::trunc(strtod(p, &end));
            p = end;
        }
        if (!std::isfinite(count) || count > MaxSize)
            return false;
        if (letter == 'x') {
            // Skipped bytes move the offset without taking a member slot, so "ix4d" has two
            // members, at offsets 0 and 8, and a size of 16.
            offset += count;
        } else {
            /* A zero count still takes a member slot. */
            if (type->nMembers >= ROAD_UMT_MAX_MEMBERS || type->nMembers + count > MaxMembers)
                return false;
            // Strings take the 8 bytes of a pointer, since the block holds the address and not the
            // characters. Letters not named here take one byte.
            double bytes = letter == 'd' || letter == 'S' || letter == 's' ? 8
                         : letter == 'f' || letter == 'i'                   ? 4
                                                                            : 1;
            // Only doubles are aligned: "id" puts the double at 8, while "iS" puts the string
            // pointer at 4, which is why members are reached with memcpy.
            if (letter == 'd')
                offset = std::ceil(offset / 8) * 8;
            // Rounding up for a double can pass the limit by itself, so the offset is checked
            // again before it is cast to 16 bits.
            if (offset > MaxSize)
                return false;
            auto& m = type->members[type->nMembers++];
            m.Letter = letter;
            m.Offset = static_cast<int16_t>(offset);
            /* A member holds at least one value: the values text fills every member slot. */
            offset += bytes * std::max(count, 1.0);
        }
        if (offset > MaxSize)
            return false;
    }
    // The size ends right after the last member, with no padding behind it: "di" gives 12, not 16.
    type->size = static_cast<int>(offset);
    return true;
}

tRoadUserMarkerType* typeAt(const tRoad* road, int index)
{
    // A road without a table and an index outside the used entries both give null, so callers can
    // pass a marker kind straight from a record.
    if (road == nullptr || road->UserMarkerTypes == nullptr || index < 0 ||
        index >= road->nUserMarkerTypes)
        return nullptr;
    return &road->UserMarkerTypes[index];
}

bool isStringLetter(char c)
{
    // These are the members whose bytes are a pointer to a heap string that the block owns;
    // filling, copying and freeing all depend on this test.
    return c == 's' || c == 'S';
}

char* memberString(const void* block, int offset)
{
    // Returns the stored pointer itself, not a copy: the string still belongs to the block.
    char* s = nullptr;
    memcpy(&s, static_cast<const char*>(block) + offset, sizeof s);
    return s;
}

void setMemberString(void* block, int offset, char* s)
{
    // The pointer is stored as it is, and one already there is overwritten without being freed, so
    // this is for freshly zeroed blocks.
    memcpy(static_cast<char*>(block) + offset, &s, sizeof s);
}

/* A value of a values text: a number or a string. */
struct Value {
    // Text is filled for numbers too, but fillBlock looks at IsNumber first and uses only the
    // matching field.
    bool        IsNumber = false;
    double      Number = 0;
    std::string Text;
};

void classify(const char* raw, bool forceString, Value* v)
{
    size_t n = strlen(raw);
    // Quotes settle the kind: a quoted 12 stays a string. The first and last characters are
    // dropped, and a lone quote gives an empty text because the length is held at 0.
    if (raw[0] == '"') {
        v->Text.assign(raw + 1, n >= 2 ? n - 2 : 0);
        return;
    }
    v->Text = raw;
    // Text with a blank inside and empty text stay strings. The empty case has to be caught here,
    // because strtod would stop at the terminator and make it the number 0.
    if (forceString || strchr(raw, ' ') != nullptr || n == 0)
        return;
    char* end = nullptr;
    double d = strtod(raw, &end);
    // The whole text must be consumed to count as a number: "12.5" is one, "12m" is a string.
    // Words that strtod knows, such as "nan" and "inf", become numbers too.
    if (end != nullptr && *end == '\0') {
        v->IsNumber = true;
        v->Number = d;
    }
}

void freeNames(char*** names, int n)
{
    if (names == nullptr || *names == nullptr)
        return;
    // Frees the first n strings and then the array, so n must cover the filled entries; unused
    // ones are null, which free accepts.
    for (int i = 0; i < n; ++i)
        free((*names)[i]);
    free(*names);
    *names = nullptr;
}

/* Fills a new values block of `type` from the values; false for a value that does not suit its
 * member. */
bool fillBlock(const tRoadUserMarkerType& type, const std::vector<Value>& values, void** block)
{
    *block = nullptr;
    // There must be exactly one value per member; neither missing nor surplus values are
    // tolerated.
    if (static_cast<int>(values.size()) != type.nMembers)
        return false;
    // Zeroed memory gives skipped and alignment bytes a fixed content. A type without members
    // still gets one byte, so that a null block means failure and not an empty type.
    auto* b = static_cast<char*>(calloc(1, type.size > 0 ? static_cast<size_t>(type.size) : 1));
    if (b == nullptr)
        return false;
    for (int j = 0; j < type.nMembers; ++j) {
        const Value& v = values[static_cast<size_t>(j)];
        char letter = type.members[j].Letter;
        char* at = b + type.members[j].Offset;
        bool ok = true;
        // A string member refuses an unquoted number, except in the last possible slot, where
        // classify was told to keep the text as a string.
        if (isStringLetter(letter) && !v.IsNumber) {
            setMemberString(b, type.members[j].Offset, strdup(v.Text.c_str()));
        } else if (letter == 'd' && v.IsNumber) {
            memcpy(at, &v.Number, sizeof(double));
        } else if (letter == 'f' && v.IsNumber &&
                   !(std::isfinite(v.Number) && std::fabs(v.Number) > std::numeric_limits<float>::max())) {
            // Only finite values beyond the float range were refused above; infinity and NaN have
            // float forms and pass.
            auto f = static_cast<float>(v.Number);
            memcpy(at, &f, sizeof f);
        } else if (letter == 'i' && v.IsNumber && v.Number > std::numeric_limits<int>::min() - 1.0 &&
                   v.Number < std::numeric_limits<int>::max() + 1.0) {
            /* a value no int can hold is refused like one of the wrong kind */
            auto i = static_cast<int>(v.Number);
            // The cast cuts toward zero, so 3.9 is stored as 3. NaN does not get here, since it
            // fails both range comparisons.
            memcpy(at, &i, sizeof i);
        } else {
            // Also reached for letters other than s, S, d, f and i: parseFormat accepts them as
            // one-byte members, but no value can be put into them.
            ok = false;
        }
        if (!ok) {
            void* partial = b;
            tRoadUserMarkerType t = type;
            t.nMembers = j;
            // Only the members before j have been filled, so only their strings are freed, and
            // this must come before the block that holds the pointers.
            for (int k = 0; k < j; ++k) {
                if (isStringLetter(t.members[k].Letter))
                    free(memberString(partial, t.members[k].Offset));
            }
            free(b);
            return false;
        }
    }
    *block = b;
    return true;
}

void freeBlockStrings(const tRoadUserMarkerType& type, void* block)
{
    // Frees the strings but leaves their addresses in the block, so the callers free the block
    // right afterwards.
    for (int j = 0; j < type.nMembers; ++j) {
        if (isStringLetter(type.members[j].Letter))
            free(memberString(block, type.members[j].Offset));
    }
}

} // namespace

/* ---------------- Table ---------------- */

int roadUserMarkerTypesNew(tRoad* road, int nSlots)
{
    // The table pointer is overwritten, so this is meant for a road that has no table yet. On
    // failure the slot and entry counts are not touched.
    road->UserMarkerTypes = static_cast<tRoadUserMarkerType*>(
        roadCalloc(nSlots, sizeof(tRoadUserMarkerType)));
    if (road->UserMarkerTypes == nullptr)
        return -4;
    road->nUserMarkerTypeSlots = nSlots;
    road->nUserMarkerTypes = 0;
    return 0;
}

void roadUserMarkerTypesFree(tRoad* road)
{
    if (road->UserMarkerTypes != nullptr) {
        // Only used entries own a name and a format; the spare slots behind them hold nothing to
        // free.
        for (int i = 0; i < road->nUserMarkerTypes; ++i) {
            free(road->UserMarkerTypes[i].name);
            free(road->UserMarkerTypes[i].format);
        }
        free(road->UserMarkerTypes);
    }
    // With pointer and counts reset, a second call does nothing and RoadAddUserMarkerType can
    // start a new table.
    road->UserMarkerTypes = nullptr;
    road->nUserMarkerTypes = 0;
    road->nUserMarkerTypeSlots = 0;
}

int RoadAddUserMarkerType(tRoad* road, const char* name, const char* format)
{
    if (road == nullptr || name == nullptr || name[0] == '\0' ||
        road->nUserMarkerTypes >= ROAD_UMT_MAX_TYPES)
        return -18;
    // From here on the format is a string, as parseFormat, strcmp and strdup need.
    if (format == nullptr)
        format = "";
    tRoadUserMarkerType type{};
    // Parsed before the name is looked up, so an invalid format is refused even when the type
    // exists, and the table is still unchanged at this point.
    if (!parseFormat(format, &type))
        return -18;
    // Adding a known name with the same format returns its index, so repeated definitions are
    // harmless. The texts must match exactly: "d" and "d1" have the same layout but count as
    // different.
    if (const tRoadUserMarkerType* old = RoadFindUserMarkerType(road, name); old != nullptr)
        return strcmp(old->format, format) == 0 ? old->idx : -18;

    // One slot is kept spare: with 8 slots the table grows to 16 when the eighth type is added.
    // Growing can move the table, so type pointers obtained earlier must not be kept across an
    // add.
    if (road->UserMarkerTypes == nullptr || road->nUserMarkerTypes + 1 >= road->nUserMarkerTypeSlots) {
        int slots = road->nUserMarkerTypeSlots > 0 ? road->nUserMarkerTypeSlots * 2 : 8;
        void* grown = roadReallocZero(road->UserMarkerTypes, road->nUserMarkerTypeSlots, slots,
                                      sizeof(tRoadUserMarkerType));
        if (grown == nullptr)
            return -18;
        // Stored at once, so the road owns the grown table even if copying the strings fails
        // below.
        road->UserMarkerTypes = static_cast<tRoadUserMarkerType*>(grown);
        road->nUserMarkerTypeSlots = slots;
    }
    type.name = strdup(name);
    type.format = strdup(format);
    if (type.name == nullptr || type.format == nullptr) {
        free(type.name);
        free(type.format);
        return -18;
    }
    // The index is the entry's position. Types are not removed singly here, so a marker kind stays
    // valid until the whole table is freed.
    type.idx = road->nUserMarkerTypes;
    road->UserMarkerTypes[road->nUserMarkerTypes++] = type;
    return type.idx;
}

const tRoadUserMarkerType* RoadGetUserMarkerType(const tRoad* road, int index)
{
    return typeAt(road, index);
}

const tRoadUserMarkerType* RoadFindUserMarkerType(const tRoad* road, const char* name)
{
    if (road == nullptr || name == nullptr)
        return nullptr;
    // A linear search with exact, case-sensitive comparison; RoadAddUserMarkerType keeps names
    // unique, so the first hit is the only one.
    for (int i = 0; i < road->nUserMarkerTypes; ++i) {
        if (strcmp(road->UserMarkerTypes[i].name, name) == 0)
            return &road->UserMarkerTypes[i];
    }
    return nullptr;
}

int RoadFindUserMarkerTypeIdx(const tRoad* road, const char* name)
{
    const tRoadUserMarkerType* type = RoadFindUserMarkerType(road, name);
    return type != nullptr ? type->idx : -18;
}

const char* RoadGetUserMarkerTypeName(const tRoad* road, int index)
{
    const tRoadUserMarkerType* type = typeAt(road, index);
    return type != nullptr ? type->name : nullptr;
}

/* ---------------- Values blocks ---------------- */

int roadUserMarkerDefine(tRoad* road, char*** names, const char* typeName,
                         const char* valuesText, void** block)
{
    // Cleared before anything can fail, so the caller does not find a stale block after an error.
    if (block != nullptr)
        *block = nullptr;
    // Without values only the type is registered: the call succeeds with a null block and leaves
    // the names alone. It fails if the type already exists with another format.
    if (valuesText == nullptr || valuesText[0] == '\0' || strncmp(valuesText, "\"\"", 2) == 0) {
        if (RoadAddUserMarkerType(road, typeName, "") >= 0)
            return 0;
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Adding/Setting user marker - failed to define new type '%s' without format",
                   typeName);
        return -1;
    }
    // With values, both results are handed to the caller, so both places must be given.
    if (names == nullptr || block == nullptr)
        return -1;
    if (*names == nullptr) {
        *names = static_cast<char**>(calloc(ROAD_UMT_MAX_MEMBERS, sizeof(char*)));
        if (*names == nullptr)
            return -1;
    } else {
        // An array passed in must have the full ROAD_UMT_MAX_MEMBERS entries, because all of them
        // are cleared for reuse.
        for (int i = 0; i < ROAD_UMT_MAX_MEMBERS; ++i) {
            free((*names)[i]);
            (*names)[i] = nullptr;
        }
    }

    std::vector<Value> values;
    // Gathers one letter per value, the format for a type that is still unknown: a number followed
    // by a string gives "dS".
    std::string derived;
    std::string rest = valuesText;
    size_t pos = 0;
    while (values.size() < ROAD_UMT_MAX_MEMBERS) {
        pos = rest.find_first_not_of(" \t;\n", pos);
        if (pos == std::string::npos)
            break;
        // The parser gets a writable copy of the remaining text; the length it reports counts from
        // `pos`.
        std::string piece = rest.substr(pos);
        char* raw = nullptr;
        char* name = nullptr;
        int length = 0;
        // Text that cannot be parsed ends the reading without an error of its own; the values read
        // so far are still used.
        if (roadNamedValueParse(piece.data(), &name, &raw, RVK_String, &length) != 0)
            break;
        Value v;
        // The value for the last possible slot is taken as a string, even if it looks like a
        // number.
        bool last = values.size() + 1 == ROAD_UMT_MAX_MEMBERS;
        classify(raw, last, &v);
        // classify has copied the text, so it can go. The name is not freed but moves into the
        // array, at the index its value gets from the push_back below.
        free(raw);
        (*names)[values.size()] = name;
        derived += v.IsNumber ? 'd' : 'S';
        values.push_back(std::move(v));
        if (last)
            break;
        // Moves on by at least one character, so the loop ends even if the parser reports a length
        // of 0.
        pos += static_cast<size_t>(length > 0 ? length : 1);
    }

    const tRoadUserMarkerType* type = RoadFindUserMarkerType(road, typeName);
    bool ok = false;
    if (type != nullptr) {
        void* filled = nullptr;
        // The values are tested against the members of the existing type, not against the derived
        // format: a type "iS" accepts a number and a string although they derive as "dS".
        ok = fillBlock(*type, values, &filled);
        if (!ok) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Adding/Setting user marker - marker '%s' with different format '%s' vs. "
                       "'%s' already exists",
                       typeName, type->format, derived.c_str());
        } else {
            // The caller gets a deep copy with its own strings, so the working block and its
            // strings are freed here whether or not the copy worked.
            ok = roadUserMarkerCopyParams(type, filled, block) == 0;
            freeBlockStrings(*type, filled);
            free(filled);
        }
    } else {
        int idx = RoadAddUserMarkerType(road, typeName, derived.c_str());
        if (idx < 0) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Adding/Setting user marker - failed to define new type '%s' with format "
                       "'%s'",
                       typeName, derived.c_str());
        } else {
            // Fetched by index after the add, since the add may have moved the table.
            type = typeAt(road, idx);
            void* filled = nullptr;
            ok = fillBlock(*type, values, &filled) &&
                 roadUserMarkerCopyParams(type, filled, block) == 0;
            if (filled != nullptr) {
                freeBlockStrings(*type, filled);
                free(filled);
            }
        }
    }
    if (!ok) {
        // A failed call leaves no names behind, not even in an array the caller passed in; the
        // caller's pointer becomes null.
        freeNames(names, ROAD_UMT_MAX_MEMBERS);
        return -1;
    }
    return 0;
}

int roadUserMarkerFormatParams(tRoad* road, char* const* names, const char* typeName,
                               const void* block, char** out)
{
    *out = nullptr;
    const tRoadUserMarkerType* type = RoadFindUserMarkerType(road, typeName);
    if (type == nullptr)
        return -1;
    unsigned flags = (road->StateFlags & ROAD_SF_WRITING) != 0 ? RFF_Write : RFF_Quote;
    // The edit form is used only if the masked state bits equal ROAD_SF_EDIT exactly; another
    // masked bit set beside it gives the one-line form.
    bool edit = (road->StateFlags & 0x50003u) == ROAD_SF_EDIT;
    std::string text;
    // A null block gives an empty text and success, not an error.
    for (int j = 0; j < type->nMembers && block != nullptr; ++j) {
        const char* at = static_cast<const char*>(block) + type->members[j].Offset;
        const char* name = names != nullptr ? names[j] : nullptr;
        char* piece = nullptr;
        switch (type->members[j].Letter) {
        case 's':
        case 'S': {
            char* s = memberString(block, type->members[j].Offset);
            // A string is passed as the pointer itself, while the numbers below are passed by the
            // address of an aligned local copy.
            roadNamedValueFormat(flags, name, s, RVK_String, &piece);
            break;
        }
        case 'f': {
            float f = 0;
            memcpy(&f, at, sizeof f);
            roadNamedValueFormat(flags, name, &f, RVK_Float, &piece);
            break;
        }
        case 'd': {
            double d = 0;
            memcpy(&d, at, sizeof d);
            roadNamedValueFormat(flags, name, &d, RVK_Double, &piece);
            break;
        }
        case 'i': {
            int i = 0;
            memcpy(&i, at, sizeof i);
            roadNamedValueFormat(flags, name, &i, RVK_Int, &piece);
            break;
        }
        default:
            // Letters without a text form are skipped before the separator is added, so they leave
            // no double blank.
            continue;
        }
        if (piece == nullptr)
            return -1;
        std::string next = text;
        // In edit form a newline ends every piece; otherwise single blanks stand between the
        // pieces and none at the ends.
        if (!edit && !next.empty())
            next += ' ';
        next += piece;
        if (edit)
            next += '\n';
        free(piece);
        // The limit includes separators. A longer text is refused as a whole, with `*out` still
        // null, and is not cut short.
        if (next.size() > 1022)
            return -1;
        text = std::move(next);
    }
    *out = strdup(text.c_str());
    return *out != nullptr ? 0 : -1;
}

int roadUserMarkerCopyParams(const tRoadUserMarkerType* type, const void* block, void** copy)
{
    *copy = nullptr;
    if (type == nullptr)
        return -1;
    auto* b = static_cast<char*>(calloc(1, type->size > 0 ? static_cast<size_t>(type->size) : 1));
    if (b == nullptr)
        return -1;
    // A null block is allowed and yields a zeroed one whose strings are null.
    for (int j = 0; j < type->nMembers && block != nullptr; ++j) {
        int off = type->members[j].Offset;
        const char* from = static_cast<const char*>(block) + off;
        switch (type->members[j].Letter) {
        case 's':
        case 'S': {
            char* s = memberString(block, off);
            // Duplicated so that the two blocks can be freed independently; a null string stays
            // null.
            setMemberString(b, off, s != nullptr ? strdup(s) : nullptr);
            break;
        }
        case 'd': memcpy(b + off, from, 8); break;
        case 'f':
        case 'i': memcpy(b + off, from, 4); break;
        default: break;
        }
    }
    *copy = b;
    return 0;
}

void roadUserMarkerFreeParams(tRoad* road, int kind, char*** names)
{
    const tRoadUserMarkerType* type = typeAt(road, kind);
    // An unknown kind frees nothing, because the number of names comes from the type. Names must
    // therefore be freed before roadUserMarkerTypesFree drops the table.
    if (type == nullptr || names == nullptr || *names == nullptr)
        return;
    freeNames(names, type->nMembers);
}

void roadUserMarkerFreeValues(tRoad* road, int kind, void** block)
{
    if (block == nullptr || *block == nullptr)
        return;
    // The strings can be found only through the type's members, so this too has to run while the
    // type table exists; without the type just the block is freed.
    if (const tRoadUserMarkerType* type = typeAt(road, kind); type != nullptr)
        freeBlockStrings(*type, *block);
    free(*block);
    *block = nullptr;
}
