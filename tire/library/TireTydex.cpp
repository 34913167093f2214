/*
 * TYDEX text syntax shared by the tyre model, measurement description and measurement data
 * readers: significant lines, section heads, fixed-column fields, the unit table, channel
 * definition lines and "**DATA" rows.
 *
 * Columns count from 1. Lines reach at most 1023 characters (longer ones arrive in pieces).
 * Fatal reading errors set ZORTIRE_ErrInd to 101, which the tyre creation tests afterwards.
 */
#include "tire/library/tireLibInt.h"

#include <cstdlib>
#include <cstring>

namespace {

// Only the space counts as blank; tydexReadLine refuses lines with tabs.
bool isBlank(char c)
{
    return c == ' ';
}

/* Numeric value of a field; an empty or non-numeric field gives 0. */
double fieldNumber(const char* s)
{
    return std::strtod(s, nullptr);
}

/* Field of columns [from, from + width) of a line of length len, or "" when the line is not
 * longer than from - 1 characters. dst holds width + 1 bytes. */
void columnField(char* dst, const char* line, int len, int from, int width)
{
    dst[0] = '\0';
    if (len > from - 1)
        strFieldCopy(dst, line + from - 1, width);
}

// Keeps the first oldCount elements and zeroes the new ones, so newCount must not be smaller. It
// aborts when memory runs out, which is why the callers do not test the result. The array may
// move, so older pointers into it become invalid.
void* growArray(void* p, size_t oldCount, size_t newCount, size_t elem)
{
    void* q = std::realloc(p, newCount * elem);
    if (q == nullptr)
        std::abort();
    std::memset(static_cast<char*>(q) + oldCount * elem, 0, (newCount - oldCount) * elem);
    return q;
}

// Copies exactly n bytes and adds the terminator; the caller owns the copy.
char* heapCopy(const char* s, size_t n)
{
    auto* c = static_cast<char*>(std::malloc(n + 1));
    if (c == nullptr)
        std::abort();
    std::memcpy(c, s, n);
    c[n] = '\0';
    return c;
}

// Only a factor is held, no offset: "deg C" has the factor 1 here, and tydexParamValue adds the
// shift to kelvin.
struct tUnit {
    const char* name;
    double factor;
};

/* First match wins, compared without regard to case. */
constexpr tUnit Units[] = {
    {"m/s2", 1}, {"rad/s2", 1}, {"1/m", 1}, {"N", 1}, {"Nm", 1}, {"N/m", 1}, {"kg", 1},
    {"kgm2", 1}, {"K", 1}, {"Pa", 1}, {"-", 1},
    {"min", 60},
    {"kN", 1000}, {"kNm", 1000},
    {"daNm", 10},
    {"in*lbf", 0.112985},
    {"ft*lbf", 1.355818},
    {"N/mm", 1000},
    {"lbf/in", 175.12598},
    {"lbf/ft", 14.593832},
    {"km/h", 0.2777777777777778},
    {"mph", 0.44704},
    {"ft/s", 0.3048},
    {"in/s", 0.0254},
    {"mm", 0.001},
    {"km", 1000},
    {"in", 0.0254}, {"inch", 0.0254},
    {"yd", 0.9144}, {"yard", 0.9144},
    {"mile", 1609.34},
    {"deg", 0.017453292}, {"deg/s", 0.017453292}, {"deg/s2", 0.017453292},
    {"deg C", 1},
    {"lb", 0.4535924},
    {"bar", 100000},
    {"hPa", 100},
    {"kPa", 1000},
    {"MPa", 1000000},
    {"lbf/in2", 6894.76}, {"psi", 6894.76},
    {"%", 0.01},
    {"1/s", 6.28318530718},
    {"1/min", 0.10471975511966666},
    {"Hz", 6.28318530718},
};

// The position determines the section code: "header" is 1, "data" is 7 and "end" is 15. Inserting
// or reordering entries changes the codes that tydexSectionCode returns.
constexpr const char* SectionKeys[] = {
    "header", "comments", "constants", "measurchannels", "channels", "measurdata", "data",
    "modeldefinition", "modelparameters", "modelparameters2d", "modelcoefficients",
    "modelchannels", "modeloutputs", "modelend", "end",
};

} // namespace

// Returns the length of the next significant line, or 0 at the end of the file, on bad arguments
// and on a tab. Only ZORTIRE_ErrInd tells the tab error from a normal end.
int tydexReadLine(char* buf, int size, FILE* fp)
{
    if (buf == nullptr || size < 2 || fp == nullptr)
        return 0;
    for (;;) {
        if (std::fgets(buf, size, fp) == nullptr || std::feof(fp))
            return 0;
        int len = static_cast<int>(std::strlen(buf));
        // Trailing blanks go before the length test, so a line of blanks only counts as empty.
        // Leading blanks stay, because the fields are found by column.
        while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r' || buf[len - 1] == ' '))
            buf[--len] = '\0';
        if (len == 0)
            continue;
        // Comment marks count only in column 1. Testing them before the tab check leaves tabs in
        // comment lines without consequence.
        if (buf[0] == '$' || buf[0] == '!')
            continue;
        if (std::memchr(buf, '\t', static_cast<size_t>(len)) != nullptr) {
            tireReport(TIRE_MSG_FATAL,
                       "Tabs found in line: \n       %s\n   TYDEX file format do not allow tabs,\n"
                       "   please convert all tabs to blanks but keep the column oriented format.\n",
                       buf);
            ZORTIRE_ErrInd = 101;
            return 0;
        }
        return len;
    }
}

// The whole keyword must match; text after it makes the section unknown.
int tydexSectionCode(const char* keyword)
{
    if (keyword == nullptr)
        return TYDEX_SEC_UNKNOWN;
    for (int i = 0; i < static_cast<int>(sizeof SectionKeys / sizeof SectionKeys[0]); i++)
        if (strCaseCmp(keyword, SectionKeys[i]) == 0)
            return i + 1;
    return TYDEX_SEC_UNKNOWN;
}

// Tells apart -1, a line that is no section head, and TYDEX_SEC_UNKNOWN, a head with an unlisted
// keyword. Blanks before the stars are accepted: "  **DATA" gives 7.
int tydexHeadSection(const char* line)
{
    while (isBlank(*line))
        line++;
    if (line[0] != '*' || line[1] != '*')
        return -1;
    return tydexSectionCode(line + 2);
}

// Trims blanks at both ends of at most n characters; dst needs n + 1 bytes. The result is the
// offset in text just behind the last character copied, or 0 for a blank field: "  ab  " with n =
// 6 stores "ab" and returns 4.
int strFieldCopy(char* dst, const char* text, int n)
{
    int end = 0;
    while (end < n && text[end] != '\0')
        end++;
    int from = 0;
    while (from < end && isBlank(text[from]))
        from++;
    while (end > from && isBlank(text[end - 1]))
        end--;
    std::memcpy(dst, text + from, static_cast<size_t>(end - from));
    dst[end - from] = '\0';
    return end > from ? end : 0;
}

// Returns the characters consumed, leading blanks included, so callers add it to their position:
// in "  12 7" the first call stores "12" and returns 4, the next starts there and returns 2. A
// result of 0 means no word is left. dst must hold len + 1 bytes.
int strNextWord(char* dst, const char* text, int len)
{
    int i = 0;
    while (i < len && text[i] != '\0' && isBlank(text[i]))
        i++;
    int n = 0;
    while (i < len && text[i] != '\0' && !isBlank(text[i]))
        dst[n++] = text[i++];
    dst[n] = '\0';
    return n > 0 ? i : 0;
}

double unit2si(const char* unit)
{
    for (const tUnit& u : Units)
        if (strCaseCmp(unit, u.name) == 0)
            return u.factor;
    // An unknown unit does not stop the caller: it goes on with the factor 1.0, and the failure is
    // carried by ZORTIRE_ErrInd.
    tireReport(TIRE_MSG_FATAL, "unknown unit:  %s (function unit2si)\n", unit);
    ZORTIRE_ErrInd = 101;
    return 1.0;
}

double tydexChanUnitFactor(const char* unit)
{
    // These base units are missing from the Units table, so unit2si would report them as unknown.
    // An empty unit means the value is taken as it is.
    if (unit[0] == '\0' || strCaseCmp(unit, "m") == 0 || strCaseCmp(unit, "rad") == 0
        || strCaseCmp(unit, "m/s") == 0 || strCaseCmp(unit, "rad/s") == 0)
        return 1.0;
    return unit2si(unit);
}

// An empty factor counts as 1, not as 0. Example: "20" in "deg C" without a factor gives 1 * 20 *
// 1 + 273.15 = 293.15.
double tydexParamValue(const char* unit, const char* value, const char* factor)
{
    const double f = factor[0] == '\0' ? 1.0 : fieldNumber(factor);
    const double v = fieldNumber(value);
    double r = f * v * tydexChanUnitFactor(unit);
    // The shift comes last, so that the factor scales the Celsius value and not the offset.
    if (strCaseCmp(unit, "deg C") == 0)
        r += 273.15;
    return r;
}

/* ---- Line lists ---- */

tLineList* lineListNew(void)
{
    auto* l = static_cast<tLineList*>(std::calloc(1, sizeof(tLineList)));
    l->capacity = 10;
    l->lines = static_cast<char**>(std::calloc(static_cast<size_t>(l->capacity), sizeof(char*)));
    return l;
}

void lineListAppend(const char* line, tLineList* list)
{
    // Grows one slot early, so the last slot stays null: with a capacity of 10 the tenth line
    // already doubles the list to 20.
    if (list->count >= list->capacity - 1) {
        const int cap = list->capacity * 2;
        list->lines = static_cast<char**>(growArray(list->lines, static_cast<size_t>(list->capacity),
                                                    static_cast<size_t>(cap), sizeof(char*)));
        list->capacity = cap;
    }
    // The list keeps its own copy, so the caller can reuse its line buffer for the next read.
    list->lines[list->count++] = heapCopy(line, std::strlen(line));
}

void lineListFree(tLineList* list)
{
    if (list == nullptr)
        return;
    for (int i = 0; i < list->count; i++)
        std::free(list->lines[i]);
    std::free(list->lines);
    std::free(list);
}

void lineListPrint(const tLineList* list)
{
    for (int i = 0; i < list->count; i++)
        std::printf("%s\n", list->lines[i]);
}

void lineListWrite(const tLineList* list, FILE* fp)
{
    for (int i = 0; i < list->count; i++)
        std::fprintf(fp, "%s\n", list->lines[i]);
}

/* ---- Channel lists ---- */

namespace {

void chanListGrow(tTydexChanList* l, int cap)
{
    // The five arrays share one capacity, which is updated only at the end because each growArray
    // call needs the old count. For a new list the count is 0 and the pointers are null, so
    // realloc simply allocates.
    const auto oldN = static_cast<size_t>(l->capacity);
    const auto newN = static_cast<size_t>(cap);
    l->names = static_cast<char(*)[TYDEX_CHAN_NAME]>(growArray(l->names, oldN, newN, TYDEX_CHAN_NAME));
    l->unitFactor = static_cast<double*>(growArray(l->unitFactor, oldN, newN, sizeof(double)));
    l->factor = static_cast<double*>(growArray(l->factor, oldN, newN, sizeof(double)));
    l->offsetBefore = static_cast<double*>(growArray(l->offsetBefore, oldN, newN, sizeof(double)));
    l->offsetAfter = static_cast<double*>(growArray(l->offsetAfter, oldN, newN, sizeof(double)));
    // growArray leaves zeros, right for the offsets and names; the factors need 1.0 to be neutral.
    for (size_t i = oldN; i < newN; i++)
        l->unitFactor[i] = l->factor[i] = 1.0;
    l->capacity = cap;
}

} // namespace

tTydexChanList* chanListNew(void)
{
    auto* l = static_cast<tTydexChanList*>(std::calloc(1, sizeof(tTydexChanList)));
    chanListGrow(l, 10);
    return l;
}

// Reads the name from columns 1-10, the unit from 41-50, the factor from 51-60 and the two offsets
// from 61-70 and 71-80. A line that ends before a field leaves its neutral default in place.
void StoreChan(const char* line, int len, tTydexChanList* list)
{
    // Limits len to the actual text, so that a length too large or negative cannot lead the column
    // reads past the terminator.
    len = static_cast<int>(strnlen(line, len > 0 ? static_cast<size_t>(len) : 0));
    if (list->count >= list->capacity - 1)
        chanListGrow(list, list->capacity * 2);
    const int i = list->count;
    char field[16];

    /* The name is read from a line that may end inside columns 1-10. */
    char name[16];
    std::memcpy(name, line, static_cast<size_t>(len < 10 ? len : 10));
    name[len < 10 ? len : 10] = '\0';
    strFieldCopy(list->names[i], name, 10);
    // Blanks at the ends are already trimmed, so this finds only blanks inside the name. The
    // channel is still stored; the error indicator carries the failure.
    for (const char* c = list->names[i]; *c != '\0'; c++) {
        if (isBlank(*c)) {
            tireReport(TIRE_MSG_ERROR,
                       "StoreChan: Wrong channel name (blanks in name identified): name = %s\n",
                       list->names[i]);
            ZORTIRE_ErrInd = 101;
        }
    }

    list->unitFactor[i] = 1.0;
    if (len > 40) {
        columnField(field, line, len, 41, 10);
        list->unitFactor[i] = tydexChanUnitFactor(field);
    }
    if (len > 50) {
        columnField(field, line, len, 51, 10);
        list->factor[i] = fieldNumber(field);
    }
    if (len > 60) {
        columnField(field, line, len, 61, 10);
        list->offsetBefore[i] = fieldNumber(field);
    }
    if (len > 70) {
        columnField(field, line, len, 71, 10);
        list->offsetAfter[i] = fieldNumber(field);
    }
    list->count++;
}

void chanListFree(tTydexChanList* list)
{
    if (list == nullptr)
        return;
    std::free(list->names);
    std::free(list->unitFactor);
    std::free(list->factor);
    std::free(list->offsetBefore);
    std::free(list->offsetAfter);
    std::free(list);
}

void chanListPrint(const tTydexChanList* list)
{
    for (int i = 0; i < list->count; i++)
        std::printf("Var: %10s    Unit: %10f   Fak: %10f   BO: %10f   CO: %10f\n", list->names[i],
                    list->unitFactor[i], list->factor[i], list->offsetBefore[i],
                    list->offsetAfter[i]);
}

// Prints the numbers in the columns from which StoreChan reads them, with the unit's factor in the
// place of its name.
void chanListPrintCols(const tTydexChanList* list)
{
    for (int i = 0; i < list->count; i++)
        std::printf("%10s                              %10f%10f%10f%10f\n", list->names[i],
                    list->unitFactor[i], list->factor[i], list->offsetBefore[i],
                    list->offsetAfter[i]);
}

/* ---- Data tables ---- */

tTydexDataTable* dataTableNew(void)
{
    auto* t = static_cast<tTydexDataTable*>(std::calloc(1, sizeof(tTydexDataTable)));
    // -1 means that the number of columns is not known yet. The first StoreData call then sets it
    // from its row, unless it was set before.
    t->columns = -1;
    t->capacity = 3;
    t->cells = static_cast<char**>(std::calloc(3, sizeof(char*)));
    return t;
}

// Appends one row to the cells, which lie row after row in one array of strings owned by the
// table. Words beyond the column count are ignored.
void StoreData(const char* line, int len, tTydexDataTable* table)
{
    len = static_cast<int>(strnlen(line, len > 0 ? static_cast<size_t>(len) : 0));
    // One word can be as long as the whole line, hence the full length plus the terminator.
    auto* word = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
    if (table->columns < 0) {
        /* No channel count given: the first row sets it. */
        int n = 0;
        for (int pos = 0, step; pos < len && (step = strNextWord(word, line + pos, len - pos)) > 0;
             pos += step)
            n++;
        table->columns = n;
    }
    const int cols = table->columns;
    const long need = static_cast<long>(cols) * (table->rows + 1);
    // Growth goes to twice the need: with 4 columns the first row needs 4 of 3 cells and gives a
    // capacity of 8, the second needs 8 and gives 16.
    if (need >= table->capacity) {
        const long cap = 2 * need;
        table->cells = static_cast<char**>(growArray(table->cells, static_cast<size_t>(table->capacity),
                                                     static_cast<size_t>(cap), sizeof(char*)));
        table->capacity = static_cast<int>(cap);
    }
    // Taken only after the growth, which may have moved the cells.
    char** row = table->cells + static_cast<long>(cols) * table->rows;
    int pos = 0;
    for (int c = 0; c < cols; c++) {
        const int step = pos < len ? strNextWord(word, line + pos, len - pos) : 0;
        if (step > 0) {
            row[c] = heapCopy(word, std::strlen(word));
            pos += step;
            continue;
        }
        // Missing cells get an allocated empty string, so printing and freeing can treat all cells
        // alike. A missing last column alone is not reported.
        row[c] = heapCopy("", 0);
        if (c < cols - 1)
            tireReport(TIRE_MSG_ERROR, "StoreData: \n    Error during reading **DATA - inputs,\n"
                                       "    more **CHANNELS than **DATA defined.\n");
        // Keeps the remaining columns of this row empty as well.
        pos = len;
    }
    std::free(word);
    table->rows++;
}

void dataTableFree(tTydexDataTable* table)
{
    if (table == nullptr)
        return;
    // A table that never received a row may still have columns = -1, which must not enter the
    // product.
    const long n = table->columns > 0 ? static_cast<long>(table->columns) * table->rows : 0;
    for (long i = 0; i < n; i++)
        std::free(table->cells[i]);
    std::free(table->cells);
    std::free(table);
}

void dataTablePrint(const tTydexDataTable* table)
{
    std::printf("\nFiles mit Messdaten:\n");
    for (int r = 0; r < table->rows; r++) {
        for (int c = 0; c < table->columns; c++)
            std::printf("%s   ", table->cells[static_cast<long>(r) * table->columns + c]);
        std::printf("\n");
    }
    std::printf("\n");
}
