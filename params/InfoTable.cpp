/*
 * Tables: the numbers (or words) of a string or text key, arranged by columns.
 *
 * A table is written row by row: the values of a row follow each other, rows follow each
 * other (one per line, or all on one line). The getters hand it out column after column (row r,
 * column c at c*rows+r) for ncols > 0 and in the written order for ncols < 0. A text key may
 * begin with "#MATRIX1 <rows> <cols>", which the reader checks and the getters skip; the other
 * lines of a text key that begin with "#" are comments (column names) and hold no values.
 */
#include "infoInt.h"
#include "params/InfoAccess.h"
#include "params/StrVec.h"

#include "base/Log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The words are views into s, nothing is copied, so they last only as long as the text they came
// from. The list is appended to and not cleared, which lets callers gather the words of several
// lines into one list.
void splitWords(const char* s, std::vector<std::string_view>& out)
{
    for (;;) {
        while (*s == ' ' || *s == '\t')
            s++;
        if (!*s)
            return;
        const char* w = s;
        while (*s && *s != ' ' && *s != '\t')
            s++;
        out.emplace_back(w, (size_t)(s - w));
    }
}

/* The word as a number; the word is followed by a blank or the end of its line. */
bool number(std::string_view w, double& v)
{
    char* end;
    // strtod stops at the first character it can't use, so comparing end with the word's end
    // refuses "12x" (it stops after "12"). It does accept "nan" and "inf", and turns "1e999" into
    // an infinity, so callers that need finite values must test for that themselves.
    v = strtod(w.data(), &end);
    return end == w.data() + w.size();
}

bool isMatrixHeader(const char* line)
{
    return strncmp(line, INFO_MATRIX_TAG, strlen(INFO_MATRIX_TAG)) == 0;
}

// Turns the written row order into column order. With ncols 3 the values 1 2 3 4 5 6 make 2 rows
// and come out as 1 4 2 5 3 6; with ncols -3 they stay as written. ncols must not be 0, as it
// divides here, and out needs room for all of v.
template <typename T>
void arrange(const std::vector<double>& v, int ncols, T* out)
{
    size_t n = v.size();
    if (ncols < 0) {
        for (size_t i = 0; i < n; i++)
            out[i] = (T)v[i];
        return;
    }
    size_t nc = (size_t)ncols, rows = n / nc;
    for (size_t r = 0; r < rows; r++)
        for (size_t c = 0; c < nc; c++)
            out[c * rows + r] = (T)v[r * nc + c];
}

// The number of values in a row, whatever the order asked for: -3 gives 3, and 0 counts as one
// column, so callers can divide by the result.
int colCount(int ncols)
{
    return ncols == 0 ? 1 : abs(ncols);
}

// Keeps the sign, by which arrange picks the order, and replaces only the 0 it can't divide by.
int signedCols(int ncols)
{
    return ncols == 0 ? 1 : ncols;
}

/* The values of a present key as a table of ncols columns: 0, or TAB_SYNTAX. */
int tableOf(tInfo* inf, const char* key, int ncols, std::vector<double>& v)
{
    int st = infoTableValues(inf, key, v);
    if (st != TAB_OK)
        return st;
    // An empty table is a syntax error here, as is an incomplete last row: 7 values in 3 columns
    // leave a remainder of 1. Callers may thus rely on at least one full row after TAB_OK.
    return v.empty() || v.size() % (size_t)colCount(ncols) ? TAB_SYNTAX : TAB_OK;
}

/* Logs and counts a table holding NaN or an infinity, naming its first such word. */
void nonFinite(tInfo* inf, const char* key)
{
    std::vector<std::string_view> words;
    // The values no longer hold their spelling, so the words are fetched again to quote the one at
    // fault.
    infoTableWords(inf, key, words);
    std::string_view bad;
    for (auto w : words) {
        double v;
        if (number(w, v) && !std::isfinite(v)) {
            bad = w;
            break;
        }
    }
    // The word is a view with no NUL at its end, so its length must be passed; at most 64
    // characters are printed.
    LogErrF(EC_Init, "Not a finite number '%.*s' in '%s', file '%s'", (int)(bad.size() < 64 ? bad.size() : 64),
            bad.data(), key, InfoGetFileName(inf));
    infoCountErrors(1);
}

// The block comes from malloc and belongs to the caller. rows is set only once the block is
// filled, so a failed allocation leaves it as it was.
template <typename T>
T* newTable(const std::vector<double>& v, int ncols, int* rows)
{
    T* t = (T*)malloc(v.size() * sizeof(T));
    if (!t)
        return nullptr;
    arrange(v, signedCols(ncols), t);
    if (rows)
        *rows = (int)(v.size() / (size_t)colCount(ncols));
    return t;
}

template <typename T>
T* getTable(tInfo* inf, const char* key, int ncols, int* rows)
{
    if (rows)
        *rows = 0;
    std::vector<double> v;
    // A null inf or key takes the same path as an absent key.
    int st = inf && key ? tableOf(inf, key, ncols, v) : TAB_MISSING;
    if (st == TAB_NONFINITE) {
        nonFinite(inf, key);
        return nullptr;
    }
    if (st != TAB_OK) {
        LogErrF(EC_Init, "%s '%s', file '%s'", st == TAB_MISSING ? "Missing entry" : "Syntax error", key ? key : "",
                InfoGetFileName(inf));
        infoCountErrors(1);
        return nullptr;
    }
    return newTable<T>(v, ncols, rows);
}

// On failure the caller gets def itself, not a copy, and rows stays 0. A caller that frees the
// result must first compare it with def. An absent key is silent, while a malformed or non-finite
// one is logged and counted before def is returned.
template <typename T>
T* getTableDef(tInfo* inf, const char* key, T* def, int ncols, int* rows)
{
    if (rows)
        *rows = 0;
    std::vector<double> v;
    int st = inf && key ? tableOf(inf, key, ncols, v) : TAB_MISSING;
    if (st == TAB_MISSING)
        return def;
    if (st == TAB_NONFINITE) {
        nonFinite(inf, key);
        return def;
    }
    if (st != TAB_OK) {
        LogErrF(EC_Init, "Wrong number of elements or syntax error in '%s', file '%s'", key, InfoGetFileName(inf));
        infoCountErrors(1);
        return def;
    }
    T* t = newTable<T>(v, ncols, rows);
    return t ? t : def;
}

} // namespace

// TAB_OK doesn't promise any words: a text key whose lines are all skipped gives an empty list, so
// callers check for that themselves.
int infoTableWords(tInfo* inf, const char* key, std::vector<std::string_view>& out)
{
    out.clear();
    tInfoKey* k = infoLookup(inf, key);
    if (!k)
        return TAB_MISSING;
    if (k->Kind == INFO_KEY_STRING) {
        const char* v = infoKeyValue(k);
        if (infoMissingText(v))
            return TAB_MISSING;
        splitWords(v, out);
        return TAB_OK;
    }
    for (size_t i = 0; i < k->lines().size(); i++) {
        const char* l = infoKeyLine(k, i);
        if (i == 0 && isMatrixHeader(l))
            continue;
        /* a line of column names, as the results files write above their tables */
        const char* c = l + strspn(l, " \t");
        // Only a '#' that comes first on the line drops it. In "1 2 # x" the "#" and "x" remain
        // words, and a numeric table then fails on them.
        if (*c == '#')
            continue;
        splitWords(l, out);
    }
    return TAB_OK;
}

int infoTableValues(tInfo* inf, const char* key, std::vector<double>& out)
{
    out.clear();
    std::vector<std::string_view> words;
    int st = infoTableWords(inf, key, words);
    if (st != TAB_OK)
        return st;
    out.resize(words.size());
    bool finite = true;
    for (size_t i = 0; i < words.size(); i++) {
        // A word that is no number wins over a non-finite one, even a later one: "nan x" gives
        // TAB_SYNTAX. After that return, out is only partly converted and must not be used.
        if (!number(words[i], out[i]))
            return TAB_SYNTAX;
        finite = finite && std::isfinite(out[i]);
    }
    return finite ? TAB_OK : TAB_NONFINITE;
}

bool infoCheckMatrix(const std::vector<const char*>& lines, std::string* why)
{
    long rows = 0, cols = 0;
    char extra;
    // The extra %c catches trailing junk: " 2 3" converts two items, " 2 3 x" three. The upper
    // limits keep rows * cols at 10^16 or less, well within a long long.
    if (lines.empty() || sscanf(lines[0] + strlen(INFO_MATRIX_TAG), " %ld %ld %c", &rows, &cols, &extra) != 2 ||
        rows <= 0 || cols <= 0 || rows > 100000000 || cols > 100000000) {
        *why = "bad header line";
        return false;
    }
    std::vector<std::string_view> words;
    for (size_t i = 1; i < lines.size(); i++)
        splitWords(lines[i], words);
    double v;
    for (auto w : words)
        if (!number(w, v)) {
            char text[96];   /* the word cut short: it may be a whole line of junk */
            snprintf(text, sizeof text, "'%.*s' is no number", (int)(w.size() < 40 ? w.size() : 40), w.data());
            *why = text;
            return false;
        }
    if ((long long)words.size() != (long long)rows * cols) {
        *why = std::to_string(words.size()) + " values for " + std::to_string(rows) + "x" + std::to_string(cols);
        return false;
    }
    return true;
}

/* ---------------- Object layer ---------------- */

double* InfoGetTable(tInfo* inf, const char* key, int ncols, int* rows)
{
    std::vector<double> v;
    if (!inf || !key || tableOf(inf, key, ncols, v) != TAB_OK)
        return nullptr;
    // rows is also an input here: a positive value on entry demands exactly that many rows, so 4
    // with 3 columns needs 12 values. Callers with no demand must set it to 0 first. Failures in
    // this layer are neither logged nor counted.
    if (rows && *rows > 0 && v.size() != (size_t)*rows * (size_t)colCount(ncols))
        return nullptr;
    return newTable<double>(v, ncols, rows);
}

char** InfoGetStringTable(tInfo* inf, const char* key, int ncols, int* rows)
{
    std::vector<std::string_view> w;
    if (!inf || !key || infoTableWords(inf, key, w) != TAB_OK || w.empty())
        return nullptr;
    size_t nc = (size_t)colCount(ncols), n = w.size(), nr = n / nc;
    // This also turns away fewer words than columns, where nr is 0, before the loop below divides
    // by nr.
    if (n % nc)
        return nullptr;
    // The spare zeroed entry ends the list with a null pointer, and a half-filled list ends at its
    // first empty slot, so it can be freed when strndup fails.
    char** list = (char**)calloc(n + 1, sizeof(char*));
    if (!list)
        return nullptr;
    for (size_t i = 0; i < n; i++) {
        // For 2 rows of 3 columns, i = 1 is row 1 of column 0 and takes word 1*3 + 0 = 3; i = 2 is
        // row 0 of column 1 and takes word 1.
        size_t src = ncols < 0 ? i : (i % nr) * nc + i / nr;   /* i = c*rows + r */
        list[i] = strndup(w[src].data(), w[src].size());
        if (!list[i]) {
            StrVec_Free(list);
            return nullptr;
        }
    }
    if (rows)
        *rows = (int)nr;
    return list;
}

char** InfoGetFixedStringTable(tInfo* inf, const char* key, int ncols, int rows)
{
    if (rows <= 0)
        return nullptr;
    int got = 0;
    char** list = InfoGetStringTable(inf, key, ncols, &got);
    // The list is already allocated when the row count turns out wrong, so it must be freed here.
    if (list && got != rows) {
        StrVec_Free(list);
        return nullptr;
    }
    return list;
}

/* ---------------- Access layer ---------------- */

double* iGetTable(tInfo* inf, const char* key, int ncols, int* rows)
{
    return getTable<double>(inf, key, ncols, rows);
}

float* iGetTableFloat(tInfo* inf, const char* key, int ncols, int* rows)
{
    return getTable<float>(inf, key, ncols, rows);
}

double* iGetTableDef(tInfo* inf, const char* key, double* def, int ncols, int* rows)
{
    return getTableDef<double>(inf, key, def, ncols, rows);
}

float* iGetTableFloatDef(tInfo* inf, const char* key, float* def, int ncols, int* rows)
{
    return getTableDef<float>(inf, key, def, ncols, rows);
}

int iGetTableBuf(tInfo* inf, const char* key, double* buf, int cap, int ncols, int* rows)
{
    if (rows)
        *rows = 0;
    std::vector<double> v;
    // Read without tableOf, which would report an empty table as a syntax error; here it reaches
    // its own branch below.
    int st = inf && key ? infoTableValues(inf, key, v) : TAB_MISSING;
    if (st == TAB_OK && v.size() % (size_t)colCount(ncols))
        st = TAB_SYNTAX;
    if (st == TAB_NONFINITE) {
        nonFinite(inf, key);
        return -1;
    }
    if (st != TAB_OK) {
        LogErrF(EC_Init, "%s '%s', file '%s'", st == TAB_MISSING ? "Missing entry" : "Syntax error", key ? key : "",
                InfoGetFileName(inf));
        infoCountErrors(2);
        return -1;
    }
    if (v.empty()) {
        infoCountErrors(1);
        return -1;
    }
    // cap counts values, not rows: 4 rows of 3 columns need 12. The sign is tested before the
    // cast, which would make -1 a huge capacity. Nothing has been written to buf up to this point.
    if (!buf || cap < 0 || v.size() > (size_t)cap) {
        LogErrF(EC_Init, "Too many points for table '%s', file '%s'", key, InfoGetFileName(inf));
        infoCountErrors(1);
        return -1;
    }
    arrange(v, signedCols(ncols), buf);
    if (rows)
        *rows = (int)(v.size() / (size_t)colCount(ncols));
    return 0;
}

// Returns 0 with buf filled, 1 when the key is absent or malformed, and -1 for a non-finite value,
// an empty table or one that doesn't fit. buf is untouched unless the result is 0, so defaults
// placed there beforehand survive.
int iGetTableBufOpt(tInfo* inf, const char* key, double* buf, int cap, int ncols, int* rows)
{
    if (rows)
        *rows = 0;
    std::vector<double> v;
    int st = inf && key ? infoTableValues(inf, key, v) : TAB_MISSING;
    if (st == TAB_MISSING)
        return 1;
    // Must come before the general status test below, which would answer 1 for a non-finite value
    // too.
    if (st == TAB_NONFINITE) {
        nonFinite(inf, key);
        return -1;
    }
    if (st != TAB_OK || v.size() % (size_t)colCount(ncols)) {
        LogErrF(EC_Init, "Wrong number of elements or syntax error in '%s', file '%s'", key, InfoGetFileName(inf));
        return 1;
    }
    if (v.empty() || !buf || cap < 0 || v.size() > (size_t)cap) {
        infoCountErrors(1);
        return -1;
    }
    arrange(v, signedCols(ncols), buf);
    if (rows)
        *rows = (int)(v.size() / (size_t)colCount(ncols));
    return 0;
}
