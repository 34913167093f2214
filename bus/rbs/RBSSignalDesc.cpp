/*
 * Signal and selector lines of bus descriptions, with the keys below a signal (its codings, its
 * invalid value and its multiplexer). Description files come from outside: every word is
 * checked before use, and a malformed line gives no signal (the caller ends its list there).
 */
#include "bus/rbs/RBS.h"
#include "bus/rbs/rbsInt.h"
#include "params/InfoAccess.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace rbsw;

namespace {

// Turns one text line of a bus description into a heap-allocated signal, then completes it from
// keys that share the signal's prefix. Both public parsers start from a zeroed record, read the
// same four leading words and hand the record to RBS_Signal_Delete when a required part is
// missing. Order matters behind that: data type, bit size and conversion method must be in the
// record before the coding and invalid-value keys are read, because those readers choose their
// format by them. Problems in these later keys do not reject the signal; it is returned without
// the part concerned.
constexpr double kNaN = NAN;


std::string_view trim(std::string_view s)
{
    while (!s.empty() && (isSep(s.front()) || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (isSep(s.back()) || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}


/* Bytes a value of the signal's type is stored in (initial and invalid values). */
int valueWidth(int dataType, int bitSize)
{
    switch (dataType) {
    case RBS_DT_INT8:
    case RBS_DT_UINT8: return 1;
    case RBS_DT_INT16:
    case RBS_DT_UINT16: return 2;
    case RBS_DT_INT32:
    case RBS_DT_UINT32: return 4;
    case RBS_DT_INT64:
    case RBS_DT_UINT64: return 8;
    default: return bitSize <= 8 ? 1 : bitSize <= 16 ? 2 : bitSize <= 32 ? 4 : 8;
    }
}

void storeInitValue(tRBSSignal* sig, double v)
{
    // The whole buffer is cleared first because fewer bytes than it holds may be written below.
    memset(sig->initValue, 0, sizeof sig->initValue);
    if (sig->dataType == RBS_DT_FLOAT32) {
        float f = static_cast<float>(v);
        memcpy(sig->initValue, &f, 4);
    } else if (sig->dataType == RBS_DT_FLOAT64) {
        memcpy(sig->initValue, &v, 8);
    } else {
        // Only integers are rounded, so 2.5 is stored as 3. The copy takes the first bytes of u,
        // which are its low bytes on a little-endian machine. Unlike the invalid value, the result
        // is not cut to bitSize.
        uint64_t u = rbsToU64(std::round(v));   /* half away from zero */
        memcpy(sig->initValue, &u, valueWidth(sig->dataType, sig->bitSize));
    }
}

std::string key(const char* prefix, const char* name)
{
    return std::string(prefix ? prefix : "") + name;
}

/* Words 1 to 4 of signal and selector lines: name, bit size, start bit, byte order. */
bool parseHead(Words& w, tRBSSignal* sig)
{
    std::string_view name = w.next();
    std::string_view size = w.next();
    std::string_view start = w.next();
    std::string_view order = w.next();
    // The byte order is the last of the four words, so an empty one also reveals a line that ends
    // early. On failure the record may be partly filled; the caller deletes it.
    if (name.empty() || order.empty() || !toInt(size, &sig->bitSize) || !toInt(start, &sig->startBit))
        return false;
    sig->name = dupView(name);
    sig->byteOrder = RBS_IsMSB(std::string(order).c_str());
    return sig->name != nullptr;
}

/* "[min, max]" at the start of a coding line; the rest of the line behind it. */
std::string_view parseRange(std::string_view line, tRBSCoding* c)
{
    line = trim(line);
    if (line.empty() || line.front() != '[')
        return line;
    size_t close = line.find(']');
    if (close == std::string_view::npos)
        return {};   /* an unterminated range leaves nothing to read */
    std::string_view in = line.substr(1, close - 1);
    size_t comma = in.find(',');
    double v;
    c->rawMin = toDouble(trim(in.substr(0, comma)), &v) ? v : kNaN;
    c->rawMax = (comma != std::string_view::npos && toDouble(trim(in.substr(comma + 1)), &v)) ? v : kNaN;
    return line.substr(close + 1);
}

// The meaning of the words behind the range depends on compuMethod. The returned record may own a
// heap text, which has to be released with RBS_Coding_FreeText.
tRBSCoding parseCoding(std::string_view line, int compuMethod)
{
    tRBSCoding c{};
    c.factor = 0;
    c.offset = 0;
    c.rawMin = c.rawMax = c.physMin = c.physMax = kNaN;
    c.spare = 0;
    std::string_view rest = parseRange(line, &c);
    switch (compuMethod) {
    case RBS_CM_LINEAR:
    case RBS_CM_SCALE_LINEAR: {
        Words w{rest};
        double n[3];
        int k = 0;
        while (k < 3 && toDouble(w.next(), &n[k]))
            k++;
        // Three numbers are offset, factor and a common divisor; two are offset and factor; one is
        // an offset with factor 1; none gives the identity. "[0, 255] 10 5 2" yields offset 5 and
        // factor 2.5, hence a physical range of 5 to 642.5. A divisor of 0 makes the results
        // non-finite, which readCoding rejects.
        c.offset = k == 3 ? n[0] / n[2] : k >= 1 ? n[0] : 0;
        c.factor = k == 3 ? n[1] / n[2] : k == 2 ? n[1] : 1;
        if (!std::isnan(c.rawMin))
            c.physMin = c.rawMin * c.factor + c.offset;
        if (!std::isnan(c.rawMax))
            c.physMax = c.rawMax * c.factor + c.offset;
        break;
    }
    case RBS_CM_TEXTTABLE:
    case RBS_CM_FORMULA:
        c.text = dupView(trim(rest));
        break;
    case RBS_CM_TAB_NOINTP: {
        Words w{rest};
        double v;
        c.factor = toDouble(w.next(), &v) ? v : 0;
        break;
    }
    default: break;
    }
    return c;
}

// Builds the table in a vector and attaches it to the signal only once every line has passed.
// Until then coding and nCoding keep the zeros from newSignal, so an early return means a signal
// without codings.
void readCoding(tInfo* desc, const char* prefix, tRBSSignal* sig)
{
    const char** lines = iGetTextOpt(desc, key(prefix, "Coding.").c_str());
    if (lines == nullptr)
        return;
    std::vector<tRBSCoding> table;
    const bool linear = sig->compuMethod == RBS_CM_LINEAR || sig->compuMethod == RBS_CM_SCALE_LINEAR;
    for (int i = 0; lines[i]; i++) {
        table.push_back(parseCoding(lines[i], sig->compuMethod));
        /* the physical value is divided by the factor when sent: 0 or a non-finite one gave
         * nonsense on the bus */
        const tRBSCoding& c = table.back();
        if (linear && !(std::isfinite(c.factor) && c.factor != 0 && std::isfinite(c.offset))) {
            LogErrF(EC_Init, "RBS: coding line %d of '%sCoding.' has factor %g and offset %g: the factor must be "
                             "finite and not 0, the offset finite",
                    i, prefix ? prefix : "", c.factor, c.offset);
            // One bad line discards the whole table, earlier good lines included. The texts are
            // raw pointers that the vector's destructor would not free.
            for (auto& t : table)
                RBS_Coding_FreeText(&t, sig->compuMethod);
            free(lines);
            return;
        }
    }
    free(lines);
    if (table.empty())
        return;
    sig->coding = static_cast<tRBSCoding*>(malloc(table.size() * sizeof(tRBSCoding)));
    if (sig->coding == nullptr) {
        for (auto& c : table)
            RBS_Coding_FreeText(&c, sig->compuMethod);
        return;
    }
    // A flat copy: the text pointers move into the signal's array, so they must not be freed
    // through the vector afterwards.
    memcpy(sig->coding, table.data(), table.size() * sizeof(tRBSCoding));
    sig->nCoding = static_cast<int>(table.size());
}

// Without the key, or with an empty one, the signal stays plain with muxValue -1.
void readMultiplexed(tInfo* desc, const char* prefix, tRBSSignal* sig)
{
    sig->role = RBS_SIG_Plain;
    sig->muxValue = -1;
    const char* v = iGetStringDef(desc, key(prefix, "Multiplexed").c_str(), nullptr);
    if (v == nullptr)
        return;
    Words w{v};
    std::string_view name = w.next();
    if (name.empty())
        return;
    // strtol needs a terminated string, which a view into the line is not. Base 0 accepts decimal,
    // 0x and leading-zero octal, so "0x10" gives 16; a missing value gives 0.
    std::string value(w.next());
    sig->muxName = dupView(name);
    sig->muxValue = static_cast<int>(strtol(value.c_str(), nullptr, 0));
    sig->role = RBS_SIG_Muxed;
}

tRBSSignal* newSignal(void* parent)
{
    // Zeroed memory leaves unset pointers null when a half-parsed signal is deleted. Update bit
    // and multiplexer value start at -1 because 0 is a value the description can give.
    auto* sig = static_cast<tRBSSignal*>(calloc(1, sizeof(tRBSSignal)));
    if (sig) {
        sig->parent = parent;
        sig->updateBit = -1;
        sig->muxValue = -1;
        sig->dictFlags = 1;
    }
    return sig;
}

} // namespace

// The caller owns the result. Null means a null line, failed allocation, an incomplete head or a
// unit without both quotes.
tRBSSignal* RBS_Signal_Parse(tInfo* desc, const char* prefix, const char* line, void* parent)
{
    if (line == nullptr)
        return nullptr;
    tRBSSignal* sig = newSignal(parent);
    if (sig == nullptr)
        return nullptr;
    Words w{line};
    if (!parseHead(w, sig)) {
        RBS_Signal_Delete(sig);
        return nullptr;
    }
    /* The unit: the text between the next two double quotes. */
    size_t open = w.rest.find('"');
    // A missing opening quote carries npos over into close, so the single test below covers both
    // quotes.
    size_t close = open == std::string_view::npos ? open : w.rest.find('"', open + 1);
    if (close == std::string_view::npos) {
        RBS_Signal_Delete(sig);
        return nullptr;
    }
    std::string_view unit = w.rest.substr(open + 1, close - open - 1);
    sig->unit = dupView(unit == "(null)" ? std::string_view() : unit);
    w.rest.remove_prefix(close + 1);
    if (!w.rest.empty() && isSep(w.rest.front()))
        w.rest.remove_prefix(1);

    sig->dataType = RBS_DataTypeFromName(std::string(w.next()).c_str());
    sig->compuMethod = RBS_CompuMethodFromName(std::string(w.next()).c_str());
    double init;
    // Needs dataType and bitSize, already set above, to choose the stored format. An unreadable
    // initial value counts as 0.
    storeInitValue(sig, toDouble(w.next(), &init) ? init : 0);
    if (!toInt(w.next(), &sig->updateBit))
        sig->updateBit = -1;
    // Words are positional: NoDict is recognised only as the fifth word behind the unit, so an
    // update bit word has to precede it.
    if (w.next() == "NoDict")
        sig->dictFlags &= ~1u;
    if (sig->unit == nullptr) {
        RBS_Signal_Delete(sig);
        return nullptr;
    }

    readCoding(desc, prefix, sig);
    RBS_ReadInvalidValue(desc, prefix, sig);
    readMultiplexed(desc, prefix, sig);
    return sig;
}

// A selector line has no unit, type, conversion or initial value; these are fixed here or stay
// zero, and its coding and multiplexer keys are not read.
tRBSSignal* RBS_Selector_Parse(tInfo* desc, const char* prefix, const char* line, void* parent)
{
    if (line == nullptr)
        return nullptr;
    tRBSSignal* sig = newSignal(parent);
    if (sig == nullptr)
        return nullptr;
    Words w{line};
    // Set before the head is parsed so that one check handles both failures.
    sig->unit = dupView("");
    if (!parseHead(w, sig) || sig->unit == nullptr) {
        RBS_Signal_Delete(sig);
        return nullptr;
    }
    if (w.next() == "NoDict")
        sig->dictFlags &= ~1u;
    sig->role = RBS_SIG_Selector;
    // Must precede the invalid value: as a byte field, that is read as unsigned with a width
    // derived from bitSize.
    sig->dataType = RBS_DT_BYTEFIELD;
    sig->compuMethod = RBS_CM_IDENTICAL;
    RBS_ReadInvalidValue(desc, prefix, sig);
    return sig;
}

// Returns -1 and leaves the signal unchanged if there is no signal or no key, otherwise 0 with bit
// 0 of invFlags set.
int RBS_ReadInvalidValue(tInfo* desc, const char* prefix, tRBSSignal* sig)
{
    if (sig == nullptr)
        return -1;
    const char* v = iGetStringDef(desc, key(prefix, "InvalidVal").c_str(), nullptr);
    if (v == nullptr)
        return -1;
    sig->invFlags |= 1;
    memset(sig->invalidValue, 0, sizeof sig->invalidValue);
    if (sig->dataType == RBS_DT_FLOAT32) {
        float f = static_cast<float>(strtod(v, nullptr));
        memcpy(sig->invalidValue, &f, 4);
        return 0;
    }
    if (sig->dataType == RBS_DT_FLOAT64) {
        double d = strtod(v, nullptr);
        memcpy(sig->invalidValue, &d, 8);
        return 0;
    }
    const bool isSigned = sig->dataType == RBS_DT_INT8 || sig->dataType == RBS_DT_INT16 ||
                          sig->dataType == RBS_DT_INT32 || sig->dataType == RBS_DT_INT64;
    // Signed types go through strtoll so that negative text becomes two's complement, cut to size
    // below: -1 in a 12-bit INT16 ends as 0x0FFF.
    uint64_t raw = isSigned ? static_cast<uint64_t>(strtoll(v, nullptr, 0)) : strtoull(v, nullptr, 0);
    const int width = valueWidth(sig->dataType, sig->bitSize);
    const int bits = 8 * width;
    /* Keep the low bitSize bits. Sizes at or above the type's width keep all of it; below 1 the
     * narrow types keep nothing and the 32- and 64-bit ones everything, as their shifts by the
     * width and by width mod width give. */
    uint64_t mask = bits == 64 ? ~0ull : (1ull << bits) - 1;
    if (sig->bitSize < 1) {
        if (bits < 32)
            mask = 0;
    } else if (sig->bitSize < bits) {
        // Drops the surplus high bits of the mask: 16 type bits and bitSize 12 turn 0xFFFF into
        // 0x0FFF.
        mask >>= bits - sig->bitSize;
    }
    raw &= mask;
    memcpy(sig->invalidValue, &raw, width);
    return 0;
}
