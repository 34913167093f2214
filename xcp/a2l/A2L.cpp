/*
 * ASAP2 database: keyword tables, freeing, accessors, value conversion, effective data types,
 * the name index, typed access to declared values, and the MDF writer's adapter.
 *
 * Freed quantities: the data dictionary keeps every quantity a database declared; freeing the
 * database parks each one on a dummy variable of its type owned by this file, so the
 * dictionary never points into freed storage.
 */
#include "xcp/a2l/A2L.h"
#include "xcp/a2l/a2lInt.h"

#include "base/Log.h"
#include "quantities/DDict.h"
#include "quantities/Mdf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

bool initialised = false;

/* The dummies behind detached quantities: one per dictionary type, 8 bytes suit each. */
union Dummy {
    double   D;
    uint64_t U;
};
// Indexed by the dictionary type. Detached quantities of the same type share one slot, so a value
// written through one shows up in the others.
Dummy dummies[DDT_nTypes];

struct Kw {
    const char* Name;
    int         Value;
};

// Exact, case-sensitive match in table order. A null or unlisted keyword yields def, so callers
// can't tell it from a keyword that has that value.
int lookup(const Kw* t, size_t n, const char* kw, int def)
{
    if (!kw)
        return def;
    for (size_t i = 0; i < n; i++)
        if (strcmp(t[i].Name, kw) == 0)
            return t[i].Value;
    return def;
}

// Reverse of lookup; where several keywords share a value, the first in the table is the one
// returned.
const char* nameOf(const Kw* t, size_t n, int v, const char* def)
{
    for (size_t i = 0; i < n; i++)
        if (t[i].Value == v)
            return t[i].Name;
    return def;
}

// These numbers also index the MDF type map in A2L_Init and select the cases in A2L_DataTypeSize,
// so the three must change together. 0 is left free for an unknown type.
constexpr Kw dataTypes[] = {{"UBYTE", 1}, {"SBYTE", 2}, {"UWORD", 3}, {"SWORD", 4},          {"ULONG", 5},
                            {"SLONG", 6}, {"FLOAT32_IEEE", 7}, {"FLOAT64_IEEE", 8}, {"BIT", 9}};
constexpr Kw convTypes[] = {{"TAB_INTP", 1}, {"TAB_NOINTP", 2}, {"TAB_VERB", 3},
                            {"RAT_FUNC", 4}, {"FORM", 5},       {"LINEAR", 6}};
// Here the little-endian keywords mean most significant byte first, the reverse of ordinary usage,
// as ASAP2 defines them. Keywords not listed fall back to A2L_MSB_LAST in A2L_ByteOrder.
constexpr Kw msbFirst[] = {{"LITTLE_ENDIAN", 1}, {"BYTE_ORDER_LITTLE_ENDIAN", 1}, {"MSB_FIRST", 1},
                           {"BYTE_ORDER_MSB_FIRST", 1}};
constexpr Kw indexModes[] = {{"COLUMN_DIR", 0}, {"ROW_DIR", 1}};
constexpr Kw addrTypes[] = {{"PBYTE", 0}, {"PWORD", 1}, {"PLONG", 2}};
constexpr Kw compuKinds[] = {{"Hyperbolic", 0}, {"Straight", 1}, {"Const", 2}};
constexpr Kw blockModes[] = {{"NoBlockMode", 0}, {"BLOCK", 1}, {"INTERLEAVED", 2}};

#define A2L_N(t) (sizeof(t) / sizeof((t)[0]))

// Takes both by reference and clears them, so freeing the same record twice does no harm.
void freeEvents(int32_t& n, uint16_t*& list)
{
    free(list);
    list = nullptr;
    n = 0;
}

} // namespace

/* ---------------- keyword tables ---------------- */

int A2L_DataType(const char* kw)
{
    return lookup(dataTypes, A2L_N(dataTypes), kw, 0);
}
const char* A2L_DataTypeName(int v)
{
    return nameOf(dataTypes, A2L_N(dataTypes), v, "unknown");
}
int A2L_ConversionType(const char* kw)
{
    return lookup(convTypes, A2L_N(convTypes), kw, 0);
}
const char* A2L_ConversionTypeName(int v)
{
    return nameOf(convTypes, A2L_N(convTypes), v, "NO_CONV_TYPE");
}
int A2L_ByteOrder(const char* kw)
{
    return lookup(msbFirst, A2L_N(msbFirst), kw, A2L_MSB_LAST);
}
const char* A2L_ByteOrderName(int v)
{
    return v == 0 ? "MSB_LAST" : v == 1 ? "MSB_FIRST" : "unknown";
}
int A2L_IndexMode(const char* kw)
{
    return lookup(indexModes, A2L_N(indexModes), kw, 0);
}
const char* A2L_IndexModeName(int v)
{
    return nameOf(indexModes, A2L_N(indexModes), v, "unknown");
}
int A2L_AddressType(const char* kw)
{
    return lookup(addrTypes, A2L_N(addrTypes), kw, A2L_DIRECT);
}
int A2L_CompuKind(const char* kw)
{
    return lookup(compuKinds, A2L_N(compuKinds), kw, A2L_Const);
}
const char* A2L_CompuKindName(int v)
{
    return nameOf(compuKinds, A2L_N(compuKinds), v, "unknown");
}
int A2L_BlockMode(const char* kw)
{
    return lookup(blockModes, A2L_N(blockModes), kw, 0);
}
const char* A2L_BlockModeName(int v)
{
    return v == 1 ? "BLOCK" : v == 2 ? "INTERLEAVED" : "NoBlockMode";
}
const char* A2L_DaqPropertyName(int group, int supported)
{
    // The group code sits in the upper digit and the support flag in bit 0: group 0x30 with
    // supported 1 gives 0x31, PID_OFF_SUPPORTED. A flag other than 0 or 1 can land on UNKNOWN.
    switch ((group | supported) & 0xFF) {
    case 0x10: return "PRESCALER_NOT_SUPPORTED";
    case 0x11: return "PRESCALER_SUPPORTED";
    case 0x20: return "RESUME_NOT_SUPPORTED";
    case 0x21: return "RESUME_SUPPORTED";
    case 0x30: return "PID_OFF_NOT_SUPPORTED";
    case 0x31: return "PID_OFF_SUPPORTED";
    case 0x40: return "TIMESTAMP_NOT_FIXED";
    case 0x41: return "TIMESTAMP_FIXED";
    default: return "UNKNOWN";
    }
}

const char* a2l::addressTypeText(int at)
{
    return nameOf(addrTypes, A2L_N(addrTypes), at, "unknown");
}

/* ---------------- helpers ---------------- */

uint32_t A2L_Swap32(int flag, uint32_t v)
{
    return flag ? __builtin_bswap32(v) : v;
}
uint16_t A2L_Swap16(int flag, uint16_t v)
{
    return flag ? __builtin_bswap16(v) : v;
}
void A2L_CopyBytes(int flag, const void* src, void* dst, int n)
{
    if (!src || !dst || n <= 0)
        return;
    auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    if (!flag) {
        // memmove lets the plain copy overlap.
        memmove(d, s, (size_t)n);
        return;
    }
    // The reversing copy needs separate buffers. In place, the bytes 1 2 3 4 would end as 4 3 3 4,
    // because the front is overwritten before the back has read it.
    for (int i = 0; i < n; i++)
        d[i] = s[n - 1 - i];
}
int A2L_IsMsbFirst(int byteOrder)
{
    return byteOrder == 1;
}

int32_t A2L_RefreshPeriod(int scalingUnit, int rate)
{
    static constexpr int32_t factor[9] = {1000, 10000, 100000, 1, 10, 100, 60000, 360000, 8640000};
    // An unknown unit gives period 0 and keeps the table index in range.
    if (scalingUnit < 0 || scalingUnit > 8)
        return 0;
    /* wraps like the 32-bit product it is, without the undefined overflow */
    return (int32_t)((uint32_t)rate * (uint32_t)factor[scalingUnit]);
}

int A2L_Init(void)
{
    // Static, so the pointer handed to mdf_SetA2LAdapter stays valid for the rest of the run. The
    // first function describes one measurement as an MDF channel, the second hands the
    // measurements of an address range to a callback.
    static const tMdfA2LAdapter adapter = {
        [](const tA2LMeasurement* m, const tA2LCompuMethod* cm, int64_t base, tMdfChannel* out) -> int {
            // Indexed by the data type number; the first and last entries only keep the numbering
            // aligned and are ruled out by the range check on dt.
            static constexpr struct {
                int Dt, Bits;
            } map[10] = {{-1, 0},
                         {MDF_DT_UINT_LE, 8}, {MDF_DT_INT_LE, 8}, {MDF_DT_UINT_LE, 16}, {MDF_DT_INT_LE, 16},
                         {MDF_DT_UINT_LE, 32}, {MDF_DT_INT_LE, 32}, {MDF_DT_REAL_LE, 32}, {MDF_DT_REAL_LE, 64},
                         {-1, 0}};
            // The conversion method may be null; the channel then gets an empty unit and no
            // scaling.
            if (!m || !out)
                return -1;
            int dt = m->DataType;
            if (dt == A2L_DT_Unknown && m->ElementSize > 0)   /* parameter form: the size decides */
                dt = m->ElementSize == 1 ? A2L_DT_UBYTE : m->ElementSize == 2 ? A2L_DT_UWORD
                   : m->ElementSize == 4 ? A2L_DT_ULONG : A2L_DT_Unknown;
            // Unknown and BIT types are refused before out is touched, so the caller's channel
            // keeps its contents.
            if (dt < 1 || dt > 8)
                return -1;
            *out = tMdfChannel{};
            out->Name = m->Name ? m->Name : "";
            out->Unit = cm && cm->Unit ? cm->Unit : "";
            out->Comment = m->LongIdentifier;
            /* the big-endian variant of each MDF data type follows its little-endian one */
            out->DataType = map[dt].Dt + (A2L_IsMsbFirst(m->ByteOrder) ? 1 : 0);
            out->BitCount = (uint32_t)map[dt].Bits;
            // Subtracted in 64 bits and then cut to 32, so the address should not lie below base.
            out->ByteOffset = (uint32_t)((int64_t)m->Address - base);
            if (m->BitMask != 0 && dt <= A2L_DT_SLONG) {
                /* a bit field: read from the byte holding its lowest bit (little-endian) or its
                 * highest bit (big-endian), shifted by the rest */
                int tz = std::countr_zero(m->BitMask);
                // Width runs from the lowest to the highest set bit, gaps included: mask 0x5 gives
                // 3. For a 16-bit element with mask 0x0300, tz = 8, width = 2 and hi = 9.
                // Little-endian adds 8 / 8 = 1 byte, big-endian 2 - 1 - 9 / 8 = 0, and both read
                // two bits at bit offset 0.
                int width = 32 - std::countl_zero(m->BitMask >> tz);
                int bytes = map[dt].Bits / 8;
                int hi = tz + width - 1;
                // A mask that reaches past the element is ignored and the channel keeps its full
                // width; on a UBYTE, mask 0x1FF has hi = 8 and fails here.
                if (hi < map[dt].Bits) {
                    out->ByteOffset += (uint32_t)(A2L_IsMsbFirst(m->ByteOrder) ? bytes - 1 - hi / 8 : tz / 8);
                    out->BitOffset = tz % 8;
                    out->BitCount = (uint32_t)width;
                }
            }
            // The name NO_COMPU_METHOD stands for no conversion, as in A2L_MeasPhys. LINEAR is
            // tested first because its factor and offset are in a and b, while the other types use
            // the reduced Factor and Offset. Hyperbolic and constant conversions can't be written
            // as a linear channel, so such a channel carries raw values.
            if (cm && !(cm->Name && strcmp(cm->Name, "NO_COMPU_METHOD") == 0)) {
                if (cm->ConversionType == A2L_CT_LINEAR) {
                    out->Linear = 1;
                    out->Factor = cm->a;
                    out->Offset = cm->b;
                } else if (cm->Kind == A2L_Straight) {
                    out->Linear = 1;
                    out->Factor = cm->Factor;
                    out->Offset = cm->Offset;
                }
            }
            return 0;
        },
        [](const tA2LProject* p, uint32_t first, uint32_t end, int ext,
           int (*add)(void*, const tA2LMeasurement*, const tA2LCompuMethod*), void* ctx) -> int {
            if (!p || p->nModules <= 0 || !add)
                return -1;
            for (int mi = 0; mi < p->nModules; mi++) {
                const tA2LModule& mod = p->Modules[mi];
                for (int i = 0; i < mod.nMeasurements; i++) {
                    const tA2LMeasurement& m = mod.Measurements[i];
                    // The range includes first and excludes end, and only the start address is
                    // tested. A negative ext accepts every address extension.
                    if (m.Address < first || m.Address >= end || (ext >= 0 && ext != m.AddressExtension))
                        continue;
                    // A conversion index outside the module's table is passed on as a null method,
                    // which the channel function accepts.
                    const tA2LCompuMethod* cm = m.Conversion >= 0 && m.Conversion < mod.nCompuMethods
                                                    ? &mod.CompuMethods[m.Conversion] : nullptr;
                    add(ctx, &m, cm);
                }
            }
            return 0;
        }};
    mdf_SetA2LAdapter(&adapter);
    initialised = true;
    return 0;
}

/* ---------------- freeing ---------------- */

void a2l::detachQuants(int32_t& declared, void*& storage, char*& quantName)
{
    // Must run while quantName is intact, since the dictionary is searched by names built from it.
    // A single value is stored under the plain name and an array under one name per element: "T"
    // with count 3 gives T[0], T[1] and T[2].
    char name[352];
    for (int i = 0; i < declared && quantName; i++) {
        if (declared != 1)
            snprintf(name, sizeof name, "%s[%d]", quantName, i);
        else
            snprintf(name, sizeof name, "%s", quantName);
        tDDictEntry* e = DDictFind(name);
        // A missing entry has no address to redirect, so a warning is enough and the remaining
        // elements are still handled.
        if (!e) {
            LogWarnF(EC_General, "Deleting DDict Entry %s failed (%d)", name, -1);
            continue;
        }
        // The range check protects the index into dummies; an entry with a type outside it keeps
        // its address.
        if (e->Type >= 0 && e->Type < DDT_nTypes)
            e->Addr = &dummies[e->Type];
    }
    // Storage goes only after the loop has moved the dictionary addresses away from it. The zero
    // count and null pointers make a second call a no-op and make usable() reject later references
    // to this measurement.
    declared = 0;
    free(storage);
    storage = nullptr;
    free(quantName);
    quantName = nullptr;
}

// Frees what the record owns but not the record itself, which is an element of the module's array.
// The pointers are cleared, so a second call is harmless. The measurement, compu method and record
// layout versions work the same way.
void A2L_FreeCharacteristic(tA2LCharacteristic* c)
{
    if (!c)
        return;
    free(c->Name);
    free(c->LongIdentifier);
    free(c->Deposit);
    c->Name = c->LongIdentifier = c->Deposit = nullptr;
    a2l::detachQuants(c->DeclaredCount, c->ValueStorage, c->QuantName);
}

void A2L_FreeMeasurement(tA2LMeasurement* m)
{
    if (!m)
        return;
    free(m->Name);
    free(m->LongIdentifier);
    m->Name = m->LongIdentifier = nullptr;
    a2l::detachQuants(m->DeclaredCount, m->ValueStorage, m->QuantName);
    freeEvents(m->nFixedEvents, m->FixedEvents);
    freeEvents(m->nAvailableEvents, m->AvailableEvents);
    freeEvents(m->nDefaultEvents, m->DefaultEvents);
    // Each mapping is an allocation of its own reached through a pointer table, and entries may be
    // null.
    for (int i = 0; i < m->nMappings && m->Mappings; i++) {
        tA2LMapping* mp = m->Mappings[i];
        if (!mp)
            continue;
        free(mp->VarName);
        free(mp->QuantName);
        free(mp);
    }
    free(m->Mappings);
    m->Mappings = nullptr;
    m->nMappings = 0;
}

void A2L_FreeCompuMethod(tA2LCompuMethod* cm)
{
    if (!cm)
        return;
    free(cm->Name);
    free(cm->LongIdentifier);
    free(cm->Format);
    free(cm->Unit);
    free(cm->Formula);
    cm->Name = cm->LongIdentifier = cm->Format = cm->Unit = cm->Formula = nullptr;
}

void A2L_FreeRecordLayout(tA2LRecordLayout* rl)
{
    if (!rl)
        return;
    free(rl->Name);
    rl->Name = nullptr;
}

void A2L_FreeProject(tA2LProject* p)
{
    if (!p)
        return;
    free(p->Name);
    free(p->LongIdentifier);
    free(p->HeaderComment);
    free(p->Version);
    free(p->ProjectNo);
    // The contents of every record go before the array that holds them. Freeing measurements and
    // characteristics also redirects their dictionary entries, so the dictionary must still exist
    // when this runs.
    for (int mi = 0; mi < p->nModules && p->Modules; mi++) {
        tA2LModule& mod = p->Modules[mi];
        free(mod.Name);
        free(mod.LongIdentifier);
        free(mod.ModCommon.Comment);
        free(mod.ModPar.Comment);
        for (int i = 0; i < mod.ModPar.nSysConst; i++)
            free(mod.ModPar.SysConst[i].Name);
        free(mod.ModPar.SysConst);
        for (int i = 0; i < mod.nCharacteristics; i++)
            A2L_FreeCharacteristic(&mod.Characteristics[i]);
        free(mod.Characteristics);
        for (int i = 0; i < mod.nMeasurements; i++)
            A2L_FreeMeasurement(&mod.Measurements[i]);
        free(mod.Measurements);
        for (int i = 0; i < mod.nCompuMethods; i++)
            A2L_FreeCompuMethod(&mod.CompuMethods[i]);
        free(mod.CompuMethods);
        for (int i = 0; i < mod.nRecordLayouts; i++)
            A2L_FreeRecordLayout(&mod.RecordLayouts[i]);
        free(mod.RecordLayouts);
        // The index may go after the records it points to, because A2L_IndexFree releases only the
        // pointer tables and never follows them.
        A2L_IndexFree(mod.Index);
    }
    free(p->Modules);
    free(p);
}

/* ---------------- accessors ---------------- */

tA2LModule* A2L_GetModule(tA2LProject* p, int modIdx)
{
    return p && p->Modules && modIdx >= 0 && modIdx < p->nModules ? &p->Modules[modIdx] : nullptr;
}

// Generates one bounds-checked accessor per record kind. A bad module or record index, or a
// missing array, gives null; otherwise the pointer leads into the project's own array and is valid
// until that is freed.
#define A2L_GETTER(fn, T, arr, cnt)                                   \
    T* fn(tA2LProject* p, int modIdx, int idx)                        \
    {                                                                 \
        tA2LModule* m = A2L_GetModule(p, modIdx);                     \
        return m && m->arr && idx >= 0 && idx < m->cnt ? &m->arr[idx] : nullptr; \
    }
A2L_GETTER(A2L_GetCharacteristic, tA2LCharacteristic, Characteristics, nCharacteristics)
A2L_GETTER(A2L_GetMeasurement, tA2LMeasurement, Measurements, nMeasurements)
A2L_GETTER(A2L_GetCompuMethod, tA2LCompuMethod, CompuMethods, nCompuMethods)
A2L_GETTER(A2L_GetRecordLayout, tA2LRecordLayout, RecordLayouts, nRecordLayouts)
#undef A2L_GETTER

tA2LSysConst* A2L_GetSysConst(tA2LModPar* mp, int idx)
{
    return mp && mp->SysConst && idx >= 0 && idx < mp->nSysConst ? &mp->SysConst[idx] : nullptr;
}

/* ---------------- conversion ---------------- */

void A2L_CompuMethodDefaults(tA2LCompuMethod* cm)
{
    // Both forms start out as the identity: (0x² + 1x + 0) / (0x² + 0x + 1) = x, and Factor 1 with
    // Offset 0.
    cm->a = 0;
    cm->b = 1;
    cm->c = 0;
    cm->d = 0;
    cm->e = 0;
    cm->f = 1;
    cm->Kind = A2L_Straight;
    cm->Factor = 1;
    cm->Offset = 0;
}

double A2L_CompuPhys(const tA2LCompuMethod* cm, double raw)
{
    // Works on the reduced form, so a rational function must have been through A2L_ReduceRatFunc
    // first. A constant ignores raw. The hyperbolic case divides by raw without testing for zero,
    // which gives an infinity or NaN in IEEE arithmetic.
    switch (cm->Kind) {
    case A2L_Hyperbolic: return cm->Offset + cm->Factor / raw;
    case A2L_Straight: return cm->Offset + cm->Factor * raw;
    default: return cm->Offset;
    }
}

double A2L_RatFunc(const tA2LCompuMethod* cm, double x)
{
    // Runs from physical to raw, the opposite direction to A2L_CompuPhys; the caller must keep the
    // denominator away from zero.
    return (cm->a * x * x + cm->b * x + cm->c) / (cm->d * x * x + cm->e * x + cm->f);
}

double A2L_MeasPhys(const tA2LModule* mod, const tA2LMeasurement* m, double raw)
{
    // Without a usable conversion the raw value counts as physical.
    if (!mod || !m || m->Conversion < 0 || m->Conversion >= mod->nCompuMethods)
        return raw;
    const tA2LCompuMethod& cm = mod->CompuMethods[m->Conversion];
    if (cm.Name && strcmp(cm.Name, "NO_COMPU_METHOD") == 0)
        return raw;
    // LINEAR carries its coefficients from raw to physical already, so they apply without
    // inversion: a = 0.5 and b = -40 turn raw 100 into 10. This is the opposite direction to the
    // rational coefficients, hence the test before A2L_CompuPhys.
    if (cm.ConversionType == A2L_CT_LINEAR)
        return cm.a * raw + cm.b;
    return A2L_CompuPhys(&cm, raw);
}

// The six coefficients give raw from physical, while A2L_CompuPhys needs the way back. Only the
// forms without quadratic terms are inverted here, in three cases; the result goes into Kind,
// Factor and Offset, and a to f stay as they are.
void A2L_ReduceRatFunc(tA2LCompuMethod* cm)
{
    if (cm->a == 0 && cm->d == 0) {
        // raw = (b·p + c) / f solved for p. With b = 10, c = 400 and f = 1, Factor is 0.1 and
        // Offset -40, so raw 500 gives 10, and 10·10 + 400 is 500 again.
        if (cm->b != 0 && cm->e == 0) {
            cm->Kind = A2L_Straight;
            cm->Factor = cm->f / cm->b;
            cm->Offset = -cm->c / cm->b;
            return;
        }
        // raw = c / (e·p + f) solved for p. With c = 100, e = 2 and f = 4, Factor is 50 and Offset
        // -2, so raw 10 gives 50 / 10 - 2 = 3.
        if (cm->b == 0 && cm->e != 0) {
            cm->Kind = A2L_Hyperbolic;
            cm->Factor = cm->c / cm->e;
            cm->Offset = -cm->f / cm->e;
            return;
        }
        // Raw does not depend on the physical value, so there is nothing to invert and the
        // constant itself is kept. Factor is left alone, since this kind never reads it.
        if (cm->b == 0 && cm->e == 0) {
            cm->Kind = A2L_Const;
            cm->Offset = cm->c / cm->f;
            return;
        }
    }
    // Reached with a quadratic term, or with both b and e set. After the warning the method falls
    // back to the identity, so values appear unscaled.
    LogWarnF(EC_General, "ASAP2 conversion function %s too complex", cm->Name ? cm->Name : "");
    cm->Kind = A2L_Straight;
    cm->Factor = 1;
    cm->Offset = 0;
}

/* ---------------- effective data types ---------------- */

int A2L_DataTypeSize(int dt)
{
    switch (dt) {
    case 1:
    case 2: return 1;
    case 3:
    case 4: return 2;
    case 5:
    case 6:
    case 7: return 4;
    case 8: return 8;
    // BIT and unknown types have no byte size of their own and give 0.
    default: return 0;
    }
}

namespace {

// Linear search that needs no index; the first layout with the name wins. mod must not be null.
const tA2LRecordLayout* layoutOf(const tA2LModule* mod, const char* deposit)
{
    if (!deposit || !mod->RecordLayouts)
        return nullptr;
    for (int i = 0; i < mod->nRecordLayouts; i++)
        if (mod->RecordLayouts[i].Name && strcmp(mod->RecordLayouts[i].Name, deposit) == 0)
            return &mod->RecordLayouts[i];
    return nullptr;
}

/* Step 3: a mask that leaves fewer than 7 bits is a bit field. */
int bitField(uint32_t mask, int dt)
{
    // Must come first: for a zero mask the shift count would be 32, which is undefined on a 32-bit
    // value.
    if (mask == 0)
        return dt;
    // Trailing zeros are dropped, so only the span of the mask counts: 0x70 becomes 7 and is a bit
    // field, 0xFF00 becomes 255 and keeps the type.
    return (mask >> std::countr_zero(mask)) < 64 ? A2L_DT_BIT : dt;
}

} // namespace

int a2l::measurementDataType(tA2LModule* mod, tA2LMeasurement* m)
{
    // Only a measurement tied to a characteristic and still without a type is resolved, through
    // the record layout that the characteristic names.
    if (m->Characteristic < 0 || m->DataType != 0)
        return m->DataType;
    // The fallback is stored before the lookups, so a missing characteristic, missing layout or
    // unsupported address type leaves a double. As the result is kept in the record, later calls
    // return it without searching or logging again.
    m->DataType = A2L_DT_FLOAT64_IEEE;
    if (m->Characteristic >= mod->nCharacteristics)
        return m->DataType;
    const tA2LRecordLayout* rl = layoutOf(mod, mod->Characteristics[m->Characteristic].Deposit);
    if (!rl)
        return m->DataType;
    if (rl->AddressType == A2L_DIRECT)
        m->DataType = rl->DataType;
    else
        LogErrF(EC_General, "ASAP2: Record Layout %s has unsupported address type %s", rl->Name,
                addressTypeText(rl->AddressType));
    return m->DataType;
}

int A2L_MeasurementType(tA2LProject* p, int modIdx, int idx, int* size)
{
    tA2LModule* mod = A2L_GetModule(p, modIdx);
    tA2LMeasurement* m = A2L_GetMeasurement(p, modIdx, idx);
    // A measurement found implies a valid module, so mod needs no test of its own.
    if (!m)
        return 0;
    int dt = a2l::measurementDataType(mod, m);
    // The size belongs to the underlying type, even where the function returns BIT for a narrow
    // mask.
    if (size)
        *size = A2L_DataTypeSize(dt);
    return bitField(m->BitMask, dt);
}

int A2L_CharacteristicType(tA2LProject* p, int modIdx, int idx, int* size)
{
    tA2LModule* mod = A2L_GetModule(p, modIdx);
    tA2LCharacteristic* c = A2L_GetCharacteristic(p, modIdx, idx);
    if (!c)
        return 0;
    // Double is the default when the characteristic names no known layout. Nothing is stored in
    // the record, so the layout is searched on every call and an unsupported address type is
    // logged each time.
    int dt = A2L_DT_FLOAT64_IEEE;
    if (const tA2LRecordLayout* rl = layoutOf(mod, c->Deposit)) {
        if (rl->AddressType != A2L_DIRECT)
            LogErrF(EC_General, "ASAP2: Record Layout %s has unsupported address type %s", rl->Name,
                    a2l::addressTypeText(rl->AddressType));
        dt = rl->DataType;
    }
    if (size)
        *size = A2L_DataTypeSize(dt);
    return bitField(c->BitMask, dt);
}

/* ---------------- name index ---------------- */

namespace {

// Gives unnamed records an empty name, so sorting and searching can compare them without a null
// test.
inline std::string_view nameView(const char* s)
{
    return s ? std::string_view(s) : std::string_view();
}

// Builds a sorted table of pointers and leaves the records in declared order, as other code refers
// to them by number. The records must not move while the table is in use. An empty list succeeds
// with a null table; false means only that memory ran out.
template <typename T>
bool fill(T**& table, int32_t& n, T* recs, int32_t count)
{
    table = nullptr;
    n = 0;
    if (count <= 0 || !recs)
        return true;
    table = static_cast<T**>(malloc((size_t)count * sizeof(T*)));
    if (!table)
        return false;
    for (int32_t i = 0; i < count; i++)
        table[i] = &recs[i];
    // The order among records with equal names is unspecified, so a lookup returns one of them,
    // not necessarily the first declared.
    std::sort(table, table + count, [](const T* a, const T* b) { return nameView(a->Name) < nameView(b->Name); });
    n = count;
    return true;
}

// Needs the table sorted by fill with the same name comparison.
template <typename T>
T* find(T** table, int32_t n, std::string_view name)
{
    if (!table || n <= 0)
        return nullptr;
    T** it = std::lower_bound(table, table + n, name,
                              [](const T* r, std::string_view k) { return nameView(r->Name) < k; });
    // lower_bound yields the first name not less than the key, which may be a different name or
    // the end, so equality is checked here.
    return it != table + n && nameView((*it)->Name) == name ? *it : nullptr;
}

} // namespace

tA2LIndex* A2L_IndexNew(tA2LModule* mod, int flags)
{
    if (!mod)
        return nullptr;
    // Zeroed memory leaves unbuilt tables null, which lets A2L_IndexFree clean up a partly built
    // index.
    auto* idx = static_cast<tA2LIndex*>(calloc(1, sizeof(tA2LIndex)));
    if (!idx)
        return nullptr;
    idx->Module = mod;
    // Kept because each find function checks its own flag; a kind that was not requested is
    // reported as not found.
    idx->Flags = flags;
    bool ok = true;
    // After one table fails, ok keeps the following ones from being built, and the whole index is
    // discarded below.
    if (flags & A2L_IDX_CHARACTERISTICS)
        ok = ok && fill(idx->Characteristics, idx->nCharacteristics, mod->Characteristics, mod->nCharacteristics);
    if (flags & A2L_IDX_MEASUREMENTS)
        ok = ok && fill(idx->Measurements, idx->nMeasurements, mod->Measurements, mod->nMeasurements);
    if (flags & A2L_IDX_COMPUMETHODS)
        ok = ok && fill(idx->CompuMethods, idx->nCompuMethods, mod->CompuMethods, mod->nCompuMethods);
    if (flags & A2L_IDX_RECORDLAYOUTS)
        ok = ok && fill(idx->RecordLayouts, idx->nRecordLayouts, mod->RecordLayouts, mod->nRecordLayouts);
    if (!ok) {
        A2L_IndexFree(idx);
        return nullptr;
    }
    return idx;
}

void A2L_IndexFree(tA2LIndex* idx)
{
    if (!idx)
        return;
    // The module and its records are only borrowed and stay untouched.
    free(idx->Characteristics);
    free(idx->Measurements);
    free(idx->CompuMethods);
    free(idx->RecordLayouts);
    free(idx);
}

tA2LCharacteristic* A2L_IndexFindCharacteristic(tA2LIndex* idx, const char* name)
{
    return idx && name && (idx->Flags & A2L_IDX_CHARACTERISTICS)
               ? find(idx->Characteristics, idx->nCharacteristics, name) : nullptr;
}
tA2LMeasurement* A2L_IndexFindMeasurement(tA2LIndex* idx, const char* name)
{
    return idx && name && (idx->Flags & A2L_IDX_MEASUREMENTS) ? find(idx->Measurements, idx->nMeasurements, name)
                                                              : nullptr;
}
tA2LCompuMethod* A2L_IndexFindCompuMethod(tA2LIndex* idx, const char* name)
{
    return idx && name && (idx->Flags & A2L_IDX_COMPUMETHODS) ? find(idx->CompuMethods, idx->nCompuMethods, name)
                                                              : nullptr;
}
tA2LRecordLayout* A2L_IndexFindRecordLayout(tA2LIndex* idx, const char* name)
{
    return idx && name && (idx->Flags & A2L_IDX_RECORDLAYOUTS)
               ? find(idx->RecordLayouts, idx->nRecordLayouts, name) : nullptr;
}

void* A2L_IndexFind(tA2LIndex* idx, const char* name, int* kind)
{
    void* r = nullptr;
    int k = 0;
    // The order decides when one name is used for several kinds: a characteristic hides a
    // measurement, and so on down the chain.
    if ((r = A2L_IndexFindCharacteristic(idx, name)))
        k = A2L_IDX_CHARACTERISTICS;
    else if ((r = A2L_IndexFindMeasurement(idx, name)))
        k = A2L_IDX_MEASUREMENTS;
    else if ((r = A2L_IndexFindCompuMethod(idx, name)))
        k = A2L_IDX_COMPUMETHODS;
    else if ((r = A2L_IndexFindRecordLayout(idx, name)))
        k = A2L_IDX_RECORDLAYOUTS;
    // Also written when nothing was found, with 0, so the caller never reads an old value. kind
    // may be null.
    if (kind)
        *kind = k;
    return r;
}

/* ---------------- typed access ---------------- */

namespace {

template <typename T>
T* elem(const tA2LVarRef* r)
{
    // Pure pointer arithmetic: call it only after usable(), with a T that matches the
    // measurement's QuantType.
    return static_cast<T*>(r->Measurement->ValueStorage) + r->ElementIndex;
}

bool usable(const tA2LVarRef* r)
{
    // Checked on every access, because freeing a measurement's contents clears its storage and
    // count while references to it may remain.
    return r && r->Measurement && r->Measurement->ValueStorage && r->ElementIndex >= 0 &&
           r->ElementIndex < r->Measurement->DeclaredCount;
}

} // namespace

double A2L_VarGet(const tA2LVarRef* r)
{
    // An unusable reference reads as 0.0, which can't be told from a stored zero.
    if (!usable(r))
        return 0.0;
    switch (r->Measurement->QuantType) {
    case DDT_Double: return *elem<double>(r);
    case DDT_Float: return *elem<float>(r);
    // Long and Int are both read as 4 bytes, whatever the width of long on the platform. Every
    // integer type here fits a double exactly.
    case DDT_Long:
    case DDT_Int: return *elem<int32_t>(r);
    case DDT_ULong:
    case DDT_UInt: return *elem<uint32_t>(r);
    case DDT_Short: return *elem<int16_t>(r);
    case DDT_UShort: return *elem<uint16_t>(r);
    case DDT_Char: return *elem<int8_t>(r);
    case DDT_UChar: return *elem<uint8_t>(r);
    default: return 0.0;
    }
}

namespace {
/* Truncation toward zero into an integer of the given width, keeping the low bytes. Values
 * outside the intermediate's range saturate there instead of being undefined. */
template <typename I>
I truncTo(double v)
{
    // NaN fails every comparison and would otherwise reach the cast, which is undefined for it.
    if (std::isnan(v))
        return 0;
    // The test uses >= because the largest int64_t rounds up to 2^63 as a double, a value that no
    // longer fits the type.
    if (v >= (double)std::numeric_limits<I>::max())
        return std::numeric_limits<I>::max();
    if (v <= (double)std::numeric_limits<I>::min())
        return std::numeric_limits<I>::min();
    return (I)v;
}
} // namespace

void A2L_VarSet(const tA2LVarRef* r, double v)
{
    if (!usable(r))
        return;
    switch (r->Measurement->QuantType) {
    case DDT_Double: *elem<double>(r) = v; break;
    case DDT_Float: *elem<float>(r) = (float)v; break;
    case DDT_Long:
    case DDT_Int: *elem<int32_t>(r) = truncTo<int32_t>(v); break;
    case DDT_ULong:
    // The wider intermediate keeps the upper half of the unsigned range: 3e9 is stored unchanged,
    // and -1 wraps to 4294967295.
    case DDT_UInt: *elem<uint32_t>(r) = (uint32_t)truncTo<int64_t>(v); break;
    // The narrow types wrap and do not saturate at their own limits: 70000 is stored in a short as
    // 70000 - 65536 = 4464, and 300 in an unsigned char as 44. Saturation sets in only at the
    // 32-bit limits.
    case DDT_Short: *elem<int16_t>(r) = (int16_t)truncTo<int32_t>(v); break;
    case DDT_UShort: *elem<uint16_t>(r) = (uint16_t)truncTo<int32_t>(v); break;
    case DDT_Char: *elem<int8_t>(r) = (int8_t)truncTo<int32_t>(v); break;
    case DDT_UChar: *elem<uint8_t>(r) = (uint8_t)truncTo<int32_t>(v); break;
    default: break;
    }
}
