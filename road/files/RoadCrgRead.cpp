/*
 * OpenCRG reader: the text header with its sections, options, modifiers, includes and channel
 * definitions, then the data rows as fixed-width text fields or big-endian binary values.
 *
 * A line of the header is looked at only in the state its section left; a line beginning with
 * "$" closes a section. Included files are read by this reader into the same record, one level
 * deeper; what they leave behind besides header values and the two tables is put back, so an
 * include never changes the layout of the including file's rows. Depth and path are per read.
 */
#include "road/files/roadCrg.h"
#include "road/files/roadFilesInt.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <string>
#include <utility>

namespace {

// Line buffers are grown by roadReadLineAlloc and released with free, so the default delete of
// unique_ptr would not fit them.
struct FreeDeleter {
    void operator()(char* p) const { free(p); }
};
using LineBuf = std::unique_ptr<char, FreeDeleter>;
struct FileCloser {
    void operator()(FILE* fp) const { fclose(fp); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

constexpr const char* TokSeps = " \t\r\n";


// Only the prefix has to match, so a longer word is accepted too. In tables searched with this, a
// name that begins another must come later.
bool startsWithNoCase(const char* s, const char* prefix)
{
    return strncasecmp(s, prefix, strlen(prefix)) == 0;
}

/* Case-insensitive search of needle in text, up to the end or a "!". */
const char* findNoCase(const char* text, const char* needle)
{
    const size_t n = strlen(needle);
    // Text after "!" is a comment, so a word that occurs only there is not found.
    for (const char* p = text; *p != '\0' && *p != '!'; ++p) {
        if (strncasecmp(p, needle, n) == 0)
            return p;
    }
    return nullptr;
}

/* ---------------- Keys of $ROAD_CRG ---------------- */

struct RoadKey {
    // One header key: the member of tRoadCRG it fills, and the flag recording that the file gave
    // it. A flag of 0 means that nobody asks later whether the key was present.
    const char* Name;
    double tRoadCRG::*Field;
    int Flag;
};
// No name in this table begins another one, so their order is free.
constexpr RoadKey RoadKeys[] = {
    {"reference_line_start_u", &tRoadCRG::uStart, 0},
    {"reference_line_start_x", &tRoadCRG::xStart, 0},
    {"reference_line_start_y", &tRoadCRG::yStart, 0},
    {"reference_line_start_z", &tRoadCRG::zStart, CRG_DEF_START_Z},
    {"reference_line_start_phi", &tRoadCRG::phiStart, CRG_DEF_START_PHI},
    {"reference_line_start_b", &tRoadCRG::bankStart, 0},
    {"reference_line_start_s", &tRoadCRG::slopeStart, 0},
    {"reference_line_end_u", &tRoadCRG::uEnd, 0},
    {"reference_line_end_x", &tRoadCRG::xEnd, CRG_DEF_END_X},
    {"reference_line_end_y", &tRoadCRG::yEnd, CRG_DEF_END_Y},
    {"reference_line_end_z", &tRoadCRG::zEnd, CRG_DEF_END_Z},
    {"reference_line_end_phi", &tRoadCRG::phiEnd, CRG_DEF_END_PHI},
    {"reference_line_end_b", &tRoadCRG::bankEnd, CRG_DEF_END_BANK},
    {"reference_line_end_s", &tRoadCRG::slopeEnd, CRG_DEF_END_SLOPE},
    {"reference_line_increment", &tRoadCRG::uInc, 0},
    {"long_section_v_right", &tRoadCRG::vRight, 0},
    {"long_section_v_left", &tRoadCRG::vLeft, 0},
    {"long_section_v_increment", &tRoadCRG::vInc, 0},
};

/* ---------------- Options and modifiers ---------------- */

struct ParamKey {
    const char* Name;
    int Id;
};
/* Options first, then modifiers; a key that begins another key comes after it, so that
 * refpoint_u_fraction is not taken for refpoint_u. */
constexpr ParamKey ParamKeys[] = {
    {"border_mode_u", 1}, {"border_mode_v", 2}, {"border_offset_u", 5}, {"border_offset_v", 6},
    {"border_smooth_ubeg", 7}, {"border_smooth_uend", 8}, {"refline_search_ufrac", 10},
    {"refline_search_u", 9}, {"refline_search_close", 11}, {"refline_search_far", 12},
    {"refline_continuation", 13},
    {"scale_z_grid", 21}, {"scale_slope", 22}, {"scale_banking", 23}, {"scale_length", 24},
    {"scale_width", 25}, {"scale_curvature", 26}, {"grid_nan_mode", 27},
    {"grid_nan_offset", 28}, {"refpoint_v_fraction", 30}, {"refpoint_v_offset", 31},
    {"refpoint_v", 29}, {"refpoint_u_fraction", 33}, {"refpoint_u_offset", 34},
    {"refpoint_u", 32}, {"refpoint_x", 35}, {"refpoint_y", 36}, {"refpoint_z", 37},
    {"refpoint_phi", 38}, {"refline_offset_x", 39}, {"refline_offset_y", 40},
    {"refline_offset_z", 41}, {"refline_offset_phi", 42},
};

// The tables are indexed by parameter id and grow on demand: setting id 24 in a table of 4 entries
// makes it 25 long. The pointer holds only until the table grows again.
tRoadCRGParam* paramSlot(std::vector<tRoadCRGParam>& table, int id)
{
    if (static_cast<int>(table.size()) <= id)
        table.resize(static_cast<size_t>(id) + 1, tRoadCRGParam{});
    return &table[static_cast<size_t>(id)];
}

/* ---------------- Channel definitions ---------------- */

/* A "D:" line; true when it is counted (its column exists in the data). */
bool defineChannel(tRoadCRG* crg, const char* text)
{
    // The next free column. The caller raises the count only when this function returns true, so a
    // refused line takes no column.
    const int col = crg->nChannels;
    if (const char* ls = findNoCase(text, "long section")) {
        const char* p = ls + strlen("long section");
        const char* q = p;
        while (*q == ' ' || *q == '\t')
            ++q;
        double key = 0;
        int flag = CRG_DEF_LS_BY_NUM;
        // Two forms are known: "long section 3,m" gives a number, "long section at v = -1.5,m" a
        // position. The flag records which was used, and checkHeader refuses a mixture of them.
        if (strncasecmp(q, "at v ", 5) == 0) {
            const char* eq = strchr(q, '=');
            if (eq == nullptr)
                return false;
            key = strtod(eq + 1, nullptr);
            flag = CRG_DEF_LS_BY_POS;
        } else {
            key = strtod(p, nullptr);
        }
        // The unit has to follow the comma directly, and anything but one starting with m is
        // refused.
        const char* comma = strchr(p, ',');
        if (comma == nullptr || (comma[1] != 'm' && comma[1] != 'M'))
            return false;
        crg->DefFlags |= flag;
        if (!std::isfinite(key))
            key = 0;
        // Sections are kept in rising key order while Col remembers the column in the file:
        // numbers 2 and 1 in columns 0 and 1 are stored as key 1, column 1, then key 2, column 0.
        // Equal keys are let in here and refused by checkHeader.
        auto at = crg->LongSecs.begin();
        while (at != crg->LongSecs.end() && at->Key <= key)
            ++at;
        tRoadCRGLongSec ls2{};
        ls2.Key = key;
        ls2.Col = col;
        crg->LongSecs.insert(at, std::move(ls2));
        crg->nLongSec = static_cast<int>(crg->LongSecs.size());
        return true;
    }
    // Skips the "D:" that the caller has already matched.
    const char* body = text + 2;
    while (*body == ' ' || *body == '\t')
        ++body;
    if (!startsWithNoCase(body, "reference line"))
        return true;   /* another channel: it has a column, nothing uses it */
    body += strlen("reference line");
    static constexpr struct {
        const char* Word;
        const char* Unit;
        int Ch;
    } Names[] = {{"x", "m", CRG_CH_X},         {"y", "m", CRG_CH_Y},
                 {"u", "m", CRG_CH_U},         {"phi", "rad", CRG_CH_PHI},
                 {"banking", "m/m", CRG_CH_BANK}, {"slope", "m/m", CRG_CH_SLOPE}};
    // The word is looked for anywhere in the rest of the line, single letters first. That works
    // because phi, banking and slope contain none of x, y and u.
    for (const auto& n : Names) {
        if (roadCRGFindWord(body, n.Word) == nullptr)
            continue;
        const char* comma = strchr(body, ',');
        if (comma == nullptr || findNoCase(comma + 1, n.Unit) == nullptr)
            return false;
        tRoadCRGChannel& ch = crg->Ref[n.Ch];
        ch.Defined = ch.Present = 1;
        ch.Col = col;
        return true;
    }
    return false;
}

/* ---------------- Header checks ---------------- */

int checkHeader(tRoad* road, tRoadCRG* crg)
{
    if (crg->Ref[CRG_CH_X].Present != crg->Ref[CRG_CH_Y].Present)
        return roadCRGFail(road, "Adding CRG file - CRG reference line error: x and y must be both "
                          "(un)defined");
    const int n = crg->nLongSec;
    // Two sections are the least that span a width. Each of them has a column, so the record
    // length readData divides by is above zero as well.
    if (n < 2)
        return roadCRGFail(road, "Adding CRG file - no or insufficient long section data available");
    if ((crg->DefFlags & CRG_DEF_LS_BY_POS) != 0 && (crg->DefFlags & CRG_DEF_LS_BY_NUM) != 0)
        return roadCRGFail(road, "Adding CRG file - inconsistent long section definition");
    auto& ls = crg->LongSecs;
    if ((crg->DefFlags & CRG_DEF_LS_BY_POS) != 0) {
        double gMin = 0, gMax = 0;
        for (int i = 1; i < n; ++i) {
            const double g = ls[i].Key - ls[i - 1].Key;
            gMin = i == 1 ? g : std::fmin(gMin, g);
            gMax = i == 1 ? g : std::fmax(gMax, g);
        }
        // Duplicate positions have a gap of 0 and end here.
        if (!(gMin >= 1e-6))
            return roadCRGFail(road, "Adding CRG file - long section definition spacing too small %g",
                        gMin);
        for (auto& l : ls)
            l.v = l.Key;
        // Nearly even spacing is also recorded as a start and a mean step. Gaps of 0.5 and 0.5004
        // differ by 0.0008 of the smaller one and still count as even.
        if ((gMax - gMin) / gMin < 0.001) {
            crg->vRight = ls[0].Key;
            crg->vInc = (ls[n - 1].Key - ls[0].Key) / (n - 1);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            // After sorting, the numbers must be exactly 1 to n, so a missing or repeated one is
            // refused. The position follows from the header: right edge -2 and increment 0.5 put
            // number 3 at -1.
            if (ls[i].Key != i + 1)
                return roadCRGFail(road, "Adding CRG file - inconsistent long section numbers");
            ls[i].v = crg->vRight + i * crg->vInc;
        }
    }
    return 0;
}

/* ---------------- Data ---------------- */

double bigEndianValue(const unsigned char* p, bool dbl)
{
    if (dbl) {
        // Built up by shifts, so the result does not depend on the byte order of the machine.
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k)
            bits = bits << 8 | p[k];
        // The upper half is compared as a signed number: quiet NaNs with a clear sign bit lie
        // above the limit, while negative values turn negative and pass on to the plain copy.
        if (static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)) > 0x7FF7FFFF)
            return NAN;
        double d;
        memcpy(&d, &bits, sizeof d);
        return d;
    }
    uint32_t bits = 0;
    for (int k = 0; k < 4; ++k)
        bits = bits << 8 | p[k];
    // All exponent bits and the top mantissa bit set mean NaN, whatever the sign. An infinity is
    // not caught here; checkRow or takeRow deals with it.
    if ((bits & 0x7FC00000u) == 0x7FC00000u)
        return NAN;
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

/* One fixed-width text field: a number, 0 for "**unused**", else NaN. */
double fieldValue(const char* f, int width)
{
    if (width == 10 && memcmp(f, "**unused**", 10) == 0)
        return 0;
    // Has room for the two field widths in use, 10 and 20, and the terminator.
    char buf[24];
    for (int k = 0; k < width; ++k) {
        const char c = f[k];
        // strchr also finds the terminating zero of its list, hence the separate test for it.
        if (strchr("0123456789+-.eEdD ", c) == nullptr || c == '\0')
            return NAN;
        // Fortran-style exponents are turned into the form strtod reads: 1.5D+02 becomes 1.5e+02,
        // which is 150.
        buf[k] = c == 'd' || c == 'D' ? 'e' : c;
    }
    buf[width] = '\0';
    return strtod(buf, nullptr);
}

// Keeps the smallest, largest and summed row gap while rows arrive, for the spacing checks at the
// end of readData.
void trackGap(tRoadCRG* crg, double g)
{
    // fmin and fmax pass over a NaN, so without this flag a bad gap would not show in the limits.
    if (!std::isfinite(g))
        crg->gapBad = true;
    crg->gapMin = crg->nGaps == 0 ? g : std::fmin(crg->gapMin, g);
    crg->gapMax = crg->nGaps == 0 ? g : std::fmax(crg->gapMax, g);
    crg->gapSum += g;
    ++crg->nGaps;
}

/* The reference-line values of the row being read are finite; the heights may hold NaN,
 * which the conversion fills. 0, or the error naming the file and where (line or record). */
int checkRow(tRoad* road, const tRoadCRG* crg, const char* where, int at)
{
    static constexpr const char* Names[CRG_CH_N] = {"x", "y", "u", "phi", "slope", "banking"};
    for (int c = 0; c < CRG_CH_N; ++c) {
        const tRoadCRGChannel& ch = crg->Ref[c];
        // The heading of the first row is not tested because takeRow replaces it with the start
        // heading from the header.
        if (ch.Defined == 0 || (c == CRG_CH_PHI && crg->nRows == 0))
            continue;
        if (!std::isfinite(crg->Row[ch.Col]))
            return roadCRGFail(road, "Reading data - '%s', %s %d: reference line %s is not a "
                               "finite number", crg->FileName.c_str(), where, at, Names[c]);
    }
    return 0;
}

/* Stores one complete row. */
void takeRow(tRoadCRG* crg)
{
    const int r = crg->nRows;
    const double* row = crg->Row.data();
    // Memory is reserved once, with the row estimate made from the size of the file.
    if (r == 0) {
        for (auto& l : crg->LongSecs)
            l.Data.reserve(static_cast<size_t>(crg->nRowsCap));
        for (auto& ch : crg->Ref) {
            if (ch.Defined != 0)
                ch.Data.reserve(static_cast<size_t>(crg->nRowsCap));
        }
    }
    for (auto& l : crg->LongSecs) {
        double z = row[l.Col];
        // Infinities are turned into NaN too, so the conversion has one kind of missing height to
        // fill.
        if (!std::isfinite(z)) {
            z = NAN;
            ++crg->nNaN;
        }
        l.Data.push_back(z);
    }
    for (int c = 0; c < CRG_CH_N; ++c) {
        tRoadCRGChannel& ch = crg->Ref[c];
        if (ch.Defined == 0)
            continue;
        ch.Data.push_back(c == CRG_CH_PHI && r == 0 ? crg->phiStart : row[ch.Col]);
    }
    const tRoadCRGChannel& X = crg->Ref[CRG_CH_X];
    const tRoadCRGChannel& Y = crg->Ref[CRG_CH_Y];
    const tRoadCRGChannel& U = crg->Ref[CRG_CH_U];
    // A u channel overrides the start the header gave.
    if (U.Defined != 0 && r == 0)
        crg->uStart = U.Data[0];
    // The first row has no gap before it. Distances between x, y points take precedence over
    // differences in u, and readData judges them in the same order.
    if (r > 0) {
        if (X.Defined != 0 && Y.Defined != 0)
            trackGap(crg, std::hypot(X.Data[r] - X.Data[r - 1], Y.Data[r] - Y.Data[r - 1]));
        else if (U.Defined != 0)
            trackGap(crg, U.Data[r] - U.Data[r - 1]);
    }
    crg->nRows = r + 1;
    if (crg->nRows + 1 >= crg->nRowsCap)
        crg->nRowsCap *= 2;
}

int readData(tRoad* road, FILE* fp, tRoadCRG* crg, LineBuf& line)
{
    const bool dbl = (crg->FmtFlags & CRG_FMT_DOUBLE) != 0;
    const bool binary = (crg->FmtFlags & CRG_FMT_BINARY) != 0;
    const int nc = crg->nChannels;
    // Text fields are 10 or 20 characters wide, binary ones 4 or 8 bytes: 8 channels of
    // single-precision text make 80.
    crg->RecLen = nc * (binary ? (dbl ? 8 : 4) : (dbl ? 20 : 10));
    crg->Row.assign(static_cast<size_t>(nc), 0.0);

    long bytes = 0;
    const long here = ftell(fp);
    // Measures what is left of the file and goes back. If that fails, the estimate is one row, and
    // reading still works.
    if (here >= 0 && fseek(fp, 0, SEEK_END) == 0) {
        bytes = ftell(fp) - here;
        fseek(fp, here, SEEK_SET);
    }
    // An estimate for reserving memory, not a limit: 800 bytes at 80 per row give 11.
    crg->nRowsCap = static_cast<int>(std::max(0L, bytes) / crg->RecLen + 1);
    crg->nRows = 0;

    if (binary) {
        crg->BinRow.assign(static_cast<size_t>(crg->RecLen), 0);
        const int w = dbl ? 8 : 4;
        // An incomplete record at the end stops the loop and is dropped.
        while (fread(crg->BinRow.data(), 1, crg->BinRow.size(), fp) == crg->BinRow.size()) {
            for (int c = 0; c < nc; ++c)
                crg->Row[c] = bigEndianValue(&crg->BinRow[static_cast<size_t>(c) * w], dbl);
            // Checked before it is stored, so a refused row does not enter the tables. Records are
            // counted from 1 in the message.
            if (const int rc = checkRow(road, crg, "data record", crg->nRows + 1); rc != 0)
                return rc;
            takeRow(crg);
        }
    } else {
        const int w = dbl ? 20 : 10;
        int filled = 0;
        // Reading may move the buffer, so the owner lets go of it during the loop and must get it
        // back on every way out.
        char* raw = line.release();
        int rv;
        while ((rv = roadReadLineAlloc(fp, &raw)) == 0) {
            ++crg->LineNo;
            const char* p = raw;
            while (*p == '\r' || *p == '\n')
                ++p;
            const size_t len = strlen(p);
            // A row may run over several lines, since filled is kept from line to line: 10
            // channels of width 10 in lines of 80 take 8 fields from one and 2 from the next. Once
            // a row is complete the rest of its line is skipped, and the next row starts on a new
            // line.
            for (size_t at = 0; at + w < len; at += w) {
                crg->Row[filled++] = fieldValue(p + at, w);
                if (filled == nc) {
                    if (const int rc = checkRow(road, crg, "line", crg->LineNo); rc != 0) {
                        line.reset(raw);
                        return rc;
                    }
                    takeRow(crg);
                    filled = 0;
                    break;
                }
            }
        }
        // Also reached after a failed read, so the buffer is released by its owner then as well.
        line.reset(raw);
        if (rv < 0)
            return roadCRGFail(road, "Reading data - out of memory");
    }

    const int n = crg->nRows;
    const bool xy = crg->Ref[CRG_CH_X].Defined != 0 && crg->Ref[CRG_CH_Y].Defined != 0;
    const bool u = crg->Ref[CRG_CH_U].Defined != 0;
    /* A single row has no spacing; the conversion refuses it when it needs one. */
    if ((xy || u) && n >= 2) {
        // May divide by zero; the result is not looked at until the smallest gap has passed its
        // own test.
        const double spread = (crg->gapMax - crg->gapMin) / crg->gapMin;
        if (xy) {
            if (crg->gapBad || !(crg->gapMin >= 1e-6))
                return roadCRGFail(road, "Reading data - reference line s spacing too small: %g",
                            crg->gapMin);
            // Gaps may differ by 3 percent of the smallest: 0.100 to 0.102 is accepted, 0.100 to
            // 0.104 refused. The negated form refuses NaN too.
            if (!(spread <= 0.03))
                return roadCRGFail(road, "Reading data - non-constant reference line s spacing");
            crg->uEnd = crg->gapSum;
            // The mean gap replaces the header's increment, and this is the step the conversion
            // integrates with.
            crg->uInc = crg->gapSum / (n - 1);
        } else {
            if (crg->gapBad || !(crg->gapMin >= 1e-6))
                return roadCRGFail(road, "Reading data - reference line u spacing too small %g",
                            crg->gapMin);
            if (!(spread <= 0.03))
                return roadCRGFail(road, "Reading data - non-constant reference line u spacing");
            const auto& U = crg->Ref[CRG_CH_U].Data;
            crg->uEnd = U[n - 1];
            crg->uInc = (U[n - 1] - U[0]) / (n - 1);
        }
    } else if (!xy && !u) {
        /* The step comes from the header alone: without a positive one the line has no
         * length and the rows no places. */
        if (!(crg->uInc > 1e-9))
            return roadCRGFail(road, "Reading data - reference line u spacing too small %g", crg->uInc);
        // n rows have n - 1 steps: 101 rows at 0.1 from a start of 0 end at 10.
        crg->uEnd = (n - 1) * crg->uInc + crg->uStart;
    }
    if (crg->nNaN > 0)
        roadMsgAdd(road, 0, ROAD_MSG_INFO, "Reading data - replaced %d NAN in Z channel of CRG",
                   crg->nNaN);
    return 0;
}

/* ---------------- Includes ---------------- */

/* What an included file must not change of the including file. */
struct Layout {
    // Everything listed here returns to its old value after an include. Header values and the
    // options and modifiers are left out on purpose, since those are what an include hands over.
    int32_t FmtFlags, RecLen, DefFlags, State, nRows, nRowsCap, nLongSec, nChannels;
    std::vector<double> Row;
    std::vector<unsigned char> BinRow;
    tRoadCRGChannel Ref[CRG_CH_N];
    std::vector<tRoadCRGLongSec> LongSecs;
    double gapMin, gapMax, gapSum;
    int32_t nGaps;
    bool gapBad;
    int32_t nNaN;
};

Layout saveLayout(tRoadCRG* c)
{
    // Filled by position, so the order must follow the fields of Layout. The tables are moved, not
    // copied.
    Layout l{c->FmtFlags, c->RecLen, c->DefFlags, c->State, c->nRows, c->nRowsCap, c->nLongSec,
             c->nChannels, std::move(c->Row), std::move(c->BinRow), {}, std::move(c->LongSecs),
             c->gapMin, c->gapMax, c->gapSum, c->nGaps, c->gapBad, c->nNaN};
    for (int k = 0; k < CRG_CH_N; ++k)
        l.Ref[k] = std::move(c->Ref[k]);
    // A moved-from vector has no promised content; clearing makes sure the included file starts
    // with empty ones.
    c->Row.clear();
    c->BinRow.clear();
    c->LongSecs.clear();
    return l;
}

// Moves the tables back, so a saved layout can be used only once.
void restoreLayout(tRoadCRG* c, Layout& l)
{
    c->FmtFlags = l.FmtFlags;
    c->RecLen = l.RecLen;
    c->DefFlags = l.DefFlags;
    c->State = l.State;
    c->nRows = l.nRows;
    c->nRowsCap = l.nRowsCap;
    c->nLongSec = l.nLongSec;
    c->nChannels = l.nChannels;
    c->Row = std::move(l.Row);
    c->BinRow = std::move(l.BinRow);
    c->LongSecs = std::move(l.LongSecs);
    for (int k = 0; k < CRG_CH_N; ++k)
        c->Ref[k] = std::move(l.Ref[k]);
    c->gapMin = l.gapMin;
    c->gapMax = l.gapMax;
    c->gapSum = l.gapSum;
    c->nGaps = l.nGaps;
    c->gapBad = l.gapBad;
    c->nNaN = l.nNaN;
}

/* Reads the collected include path one level deeper; reading of this file goes on whatever
 * happens there. */
void includeFile(tRoad* road, tRoadCRG* crg)
{
    // Copied and cleared first, because an included file collects its own include paths in the
    // same field.
    const std::string path = crg->IncPath;
    const bool tooLong = crg->IncPathTooLong;
    crg->IncPath.clear();
    crg->IncPathTooLong = false;
    if (path.empty() && !tooLong)
        return;   /* nothing collected: its lines have reported their own failures */
    char* found = nullptr;
    bool ok = false;
    // The depth limit also ends a chain of files that include each other, or one that includes
    // itself.
    if (!tooLong && crg->IncDepth < CRG_INCLUDE_DEPTH_MAX &&
        roadFindDataFile(path.c_str(), &found) != 0 && found != nullptr) {
        FilePtr fp(Plat_OpenRegular(found, PLAT_INPUT_FILE_MAX, nullptr));
        if (fp) {
            Layout saved = saveLayout(crg);
            // Messages raised during the nested read then name the included file. The nested read
            // also starts LineNo again from 0, so both are put back afterwards.
            std::string name = std::exchange(crg->FileName, found);
            const int32_t lineNo = crg->LineNo;
            ++crg->IncDepth;
            ok = roadCRGRead(road, fp.get(), crg) == 0;
            --crg->IncDepth;
            crg->FileName = std::move(name);
            crg->LineNo = lineNo;
            restoreLayout(crg, saved);
        }
    }
    // The found path belongs to this function and is released on success and failure alike.
    free(found);
    if (!ok)
        roadCRGFail(road, "Reading CRG header - failed to include file '%s'", path.c_str());
}

/* Opening an options or modifiers section: whether its keys are taken, resetting the table
 * when this read owns it. The top-level file always owns it; an included file only when no
 * table of that kind was reset before in this read. */
void openTable(tRoadCRG* crg, bool mods)
{
    // The owner is the depth that opened the table, or -1 for none. If an include at depth 1 opens
    // the options first, it owns them; when the top-level file opens its own section later, the
    // table is reset and the owner becomes 0.
    int32_t& owner = mods ? crg->ModsOwner : crg->OptsOwner;
    if (crg->IncDepth == 0 || owner < 0) {
        roadCRGParamReset(mods ? &crg->Mods : &crg->Opts);
        owner = crg->IncDepth;
    }
}

bool tableTaken(const tRoadCRG* crg, int state)
{
    const int32_t owner = state == CRG_SEC_MODS ? crg->ModsOwner : crg->OptsOwner;
    // The lines of a section that is not owned are read but have no effect.
    return owner == crg->IncDepth;
}

/* Key and value of a line; NULL value when there is none. */
char* splitKey(char* line, const char* keySeps, const char* valueSeps, char** value)
{
    // Splits in place, so key and value point into the line and live no longer than its buffer.
    char* pos = nullptr;
    char* key = roadStrTok(line, keySeps, &pos);
    *value = key != nullptr ? roadStrTok(nullptr, valueSeps, &pos) : nullptr;
    return key;
}

int headerLine(tRoad* road, tRoadCRG* crg, char* line, bool* data)
{
    // Between sections only a line that names a section or starts the data has an effect.
    if (crg->State == CRG_SEC_NONE) {
        char* pos = nullptr;
        const char* tok = roadStrTok(line, TokSeps, &pos);
        if (tok == nullptr)
            return 0;
        static constexpr struct {
            const char* Name;
            int State;
        } Sections[] = {{"$ROAD_CRG_MODS", CRG_SEC_MODS}, {"$ROAD_CRG_OPTS", CRG_SEC_OPTS},
                        {"$ROAD_CRG_FILE", CRG_SEC_FILE}, {"$ROAD_CRG", CRG_SEC_ROAD},
                        {"$CT", CRG_SEC_CT},              {"$KD_DEFINITION", CRG_SEC_KD},
                        {"$$$$", CRG_SEC_DATA}};
        int state = 0;
        // Names match as prefixes, so $ROAD_CRG must stand after the three longer names that begin
        // with it.
        for (const auto& s : Sections) {
            if (startsWithNoCase(tok, s.Name)) {
                state = s.State;
                break;
            }
        }
        if (state == CRG_SEC_DATA) {
            *data = true;
            return 0;
        }
        // The state stays as it was, so the lines below an unknown section are judged one by one
        // as possible section names.
        if (state == 0)
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "Reading CRG header - invalid section '%s' ignored",
                       tok);
        if (tok[0] == '$' && tok[1] != '\0')
            roadMsgAdd(road, 0, ROAD_MSG_INFO, "Reading CRG header - section '%s'", tok + 1);
        if (state == CRG_SEC_OPTS || state == CRG_SEC_MODS)
            openTable(crg, state == CRG_SEC_MODS);
        if (state != 0)
            crg->State = state;
        return 0;
    }
    if (crg->State == CRG_SEC_FILE) {
        if (line[0] == '$') {
            // A line with "$" may be a path starting with an environment variable, so it is tried
            // as one first. Only when it cannot be resolved does it close the section.
            if (roadCRGInclude(road, crg, line, 0) == 0)
                return 0;
            // Set before the include is read, since the state is saved and restored around it.
            crg->State = CRG_SEC_NONE;
            includeFile(road, crg);
            return 0;
        }
        // A failed line is reported and skipped; the section stays open and later lines can still
        // add to the path.
        if (roadCRGInclude(road, crg, line, 0) != 0) {
            char text[CRG_INCLUDE_PATH_MAX + 1];
            size_t n = strcspn(line, " \t!\r\n");
            // Cutting is harmless to the include itself, as this copy serves only the message.
            n = std::min(n, sizeof text - 1);
            memcpy(text, line, n);
            text[n] = '\0';
            roadCRGFail(road, "Reading CRG header - failed to include file '%s'", text);
        }
        return 0;
    }
    // The closing line is used up here: a section name written on it does not open that section.
    if (line[0] == '$') {
        crg->State = CRG_SEC_NONE;
        return 0;
    }
    switch (crg->State) {
    case CRG_SEC_ROAD: {
        char* value = nullptr;
        // A newline does not separate values, so a key followed only by blanks yields a value
        // starting with a newline, which is tested below. Key and value may be parted by blanks,
        // ":" or "=".
        const char* key = splitKey(line, " \t\r\n:=", " :=", &value);
        if (key == nullptr || value == nullptr || value[0] == '\n')
            return 0;
        for (const RoadKey& k : RoadKeys) {
            if (startsWithNoCase(key, k.Name)) {
                const double v = strtod(value, nullptr);
                // Refused at the source, because these numbers feed positions and lengths that
                // later checks rely on.
                if (!std::isfinite(v))
                    return roadCRGFail(road, "Reading CRG header - '%s', line %d: value of '%s' "
                                       "is not a finite number", crg->FileName.c_str(),
                                       crg->LineNo, k.Name);
                crg->*k.Field = v;
                // The flag tells the conversion that an end value was given, not merely left at
                // zero.
                crg->DefFlags |= k.Flag;
                break;
            }
        }
        return 0;
    }
    case CRG_SEC_KD:
        if (strncmp(line, "#:", 2) == 0) {
            // Five zeroed characters of which four at most are copied, so the text stays
            // terminated. Capital letters decide: "#:LDFI" gives little-endian, double and text,
            // "#:KRBI" big-endian, single and binary.
            char letters[5] = {};
            strncpy(letters, line + 2, 4);
            crg->FmtFlags = (strchr(letters, 'L') != nullptr ? CRG_FMT_LITTLE : CRG_FMT_BIGEND) |
                            (strchr(letters, 'D') != nullptr ? CRG_FMT_DOUBLE : CRG_FMT_SINGLE) |
                            (strchr(letters, 'F') != nullptr ? CRG_FMT_TEXT : CRG_FMT_BINARY);
        } else if (strncmp(line, "D:", 2) == 0) {
            if (defineChannel(crg, line))
                ++crg->nChannels;
        }
        return 0;
    case CRG_SEC_OPTS:
    case CRG_SEC_MODS: {
        if (!tableTaken(crg, crg->State))
            return 0;
        char* value = nullptr;
        const char* key = splitKey(line, " \t\r\n=", " =", &value);
        if (key == nullptr || value == nullptr || value[0] == '\n')
            return 0;
        for (const ParamKey& k : ParamKeys) {
            if (startsWithNoCase(key, k.Name)) {
                // The result is not looked at: a value outside its range is dropped, and the entry
                // keeps what it had.
                roadCRGParamSet(crg, k.Id, value);
                break;
            }
        }
        return 0;
    }
    default:
        return 0;   /* $CT: comments */
    }
}

} // namespace

// Reads one file, header and rows, and is called again by includeFile for each include. Returns 0
// or the code of roadCRGFail. A record for a new top-level read must come with IncDepth 0.
int roadCRGRead(tRoad* road, FILE* fp, tRoadCRG* crg)
{
    if (fp == nullptr || crg == nullptr)
        return roadCRGFail(road, "Reading CRG header - invalid file pointer");
    // Table owners and the collected path belong to the whole read, so only the top-level call
    // resets them.
    if (crg->IncDepth == 0) {
        crg->OptsOwner = crg->ModsOwner = -1;
        crg->IncPath.clear();
        crg->IncPathTooLong = false;
    }
    // Used when the file has no "#:" line; an include starts from the same defaults, not from its
    // parent's format.
    crg->FmtFlags = CRG_FMT_BIGEND | CRG_FMT_SINGLE | CRG_FMT_TEXT;
    crg->State = CRG_SEC_NONE;
    crg->LineNo = 0;
    LineBuf line;
    for (;;) {
        char* raw = line.release();
        const int rv = roadReadLineAlloc(fp, &raw);
        line.reset(raw);
        ++crg->LineNo;
        // The header has to end with the data line, so reaching the end of the file before it is
        // an error.
        if (rv != 0)
            return roadCRGFail(road, "Reading CRG header - unknown error");
        char* p = raw;
        while (*p == ' ' || *p == '\t')
            ++p;
        // Blank lines and lines starting with "*" are skipped in every section.
        if (*p == '\0' || *p == '\r' || *p == '\n' || *p == '*')
            continue;
        bool data = false;
        if (const int rc = headerLine(road, crg, p, &data); rc != 0)
            return rc;
        if (!data)
            continue;
        crg->State = CRG_SEC_DATA;
        // Must precede the rows: it makes sure there are enough columns and gives each section its
        // position.
        if (const int rc = checkHeader(road, crg); rc != 0)
            return rc;
        return readData(road, fp, crg, line);
    }
}

// The id alone decides the type, the range and the table. Returns -1, changing nothing, for an id
// that belongs to neither table or a whole number out of range.
int roadCRGParamSet(tRoadCRG* crg, int id, const char* value)
{
    if (crg == nullptr || value == nullptr)
        return -1;
    const bool isInt = id == 1 || id == 2 || id == 13 || id == 27;
    if (isInt) {
        const int v = atoi(value);
        // Upper limits: 1 for id 13, 2 for id 27 and 4 for ids 1 and 2. So a value of 3 is
        // accepted for id 1 and refused for id 27.
        const int hi = id == 13 ? 1 : id == 27 ? 2 : 4;
        if (v < 0 || v > hi)
            return -1;
        // Of the whole-number parameters only id 27 is a modifier.
        tRoadCRGParam* p = paramSlot(id == 27 ? crg->Mods : crg->Opts, id);
        *p = tRoadCRGParam{id, 0, 0.0, v, 1};
        return 0;
    }
    std::vector<tRoadCRGParam>* table = nullptr;
    if (id >= 5 && id <= 12)
        table = &crg->Opts;
    else if ((id >= 21 && id <= 26) || (id >= 28 && id <= 42))
        table = &crg->Mods;
    if (table == nullptr)
        return -1;
    *paramSlot(*table, id) = tRoadCRGParam{id, 1, strtod(value, nullptr), 0, 1};
    return 0;
}

void roadCRGParamReset(std::vector<tRoadCRGParam>* table)
{
    if (table == nullptr)
        return;
    // Drops every earlier setting and leaves entries 0 to 3, of which 1 to 3 get defaults. Higher
    // ids come back when they are set.
    table->assign(4, tRoadCRGParam{});
    (*table)[1] = {1, 0, 0.0, 2, 1};
    (*table)[2] = {2, 0, 0.0, 2, 1};
    (*table)[3] = {3, 0, 0.0, 0, 1};
}

// Adds one line to the collected path, so a long path can be spread over several lines. Returns -1
// and adds nothing when a variable is not set or the path gets too long.
int roadCRGInclude(tRoad*, tRoadCRG* crg, const char* text, int)
{
    if (crg == nullptr || text == nullptr)
        return -1;
    while (*text == ' ' || *text == '\t')
        ++text;
    // The path ends at the first blank, "!" or line end, so it cannot contain spaces.
    const size_t n = strcspn(text, " !\r\n");
    const std::string in(text, n);
    std::string out;
    size_t at = 0;
    while (at < in.size()) {
        const size_t dollar = in.find('$', at);
        out.append(in, at, dollar == std::string::npos ? std::string::npos : dollar - at);
        if (dollar == std::string::npos)
            break;
        // A variable name reaches to the next slash or the end. If DATA holds /roads,
        // "$DATA/a.crg" becomes "/roads/a.crg"; the slash itself is copied in the next round.
        const size_t end = std::min(in.find('/', dollar + 1), in.size());
        const std::string name = in.substr(dollar + 1, end - dollar - 1);
        const char* value = name.empty() ? nullptr : getenv(name.c_str());
        if (value == nullptr)
            return -1;
        // The value goes in as it is; a "$" inside it is not expanded again.
        out += value;
        at = end;
    }
    /* A path that does not fit is not cut: a cut path would name another file. */
    if (crg->IncPath.size() + out.size() > CRG_INCLUDE_PATH_MAX) {
        // Remembered so that includeFile refuses the whole include instead of opening the shorter
        // path collected so far.
        crg->IncPathTooLong = true;
        return -1;
    }
    crg->IncPath += out;
    return 0;
}

// Returns the position just behind the word, ignoring case and stopping at "!", or null when it is
// not there.
const char* roadCRGFindWord(const char* text, const char* word)
{
    if (text == nullptr || word == nullptr)
        return nullptr;
    while (*text == ' ' || *text == '\t')
        ++text;
    const char* at = findNoCase(text, word);
    return at != nullptr ? at + strlen(word) : nullptr;
}

void roadCRGDelete(tRoadCRG* crg)
{
    if (crg == nullptr)
        return;
    for (auto& ch : crg->Ref)
        ch = tRoadCRGChannel{};
    crg->LongSecs.clear();
    // Clearing alone would keep the memory; the empty assignments below serve the same end for the
    // other tables.
    crg->LongSecs.shrink_to_fit();
    crg->zRef = {};
    crg->Row = {};
    crg->BinRow = {};
    crg->Opts = {};
    crg->Mods = {};
    crg->nLongSec = crg->nRows = crg->nRowsCap = 0;
}

// Returns 0 for a modifier that is absent, not a real number or not above 1e-9. Callers treat 0 as
// not given, so a factor of zero or less has no effect.
double roadCRGModifier(const tRoadCRG* crg, int id)
{
    if (crg == nullptr || id < 0 || id >= static_cast<int>(crg->Mods.size()))
        return 0;
    const tRoadCRGParam& p = crg->Mods[static_cast<size_t>(id)];
    return p.Set != 0 && p.IsReal != 0 && p.dValue > 1e-9 ? p.dValue : 0;
}

// Reports and returns the same code each time, so that a caller can fail in a single return
// statement.
int roadCRGFail(tRoad* road, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    roadMsgAddV(road, ROAD_ERR_CRG, ROAD_MSG_ERR, fmt, ap);
    va_end(ap);
    return ROAD_ERR_CRG;
}
