/*
 * ASAP2 measurements as data-dictionary quantities: the narrowest quantity type that holds a
 * measurement's physical values, the declaration with its value storage and name index, and
 * the resolution of user-written variable names ("XCP.M.v[2]") to one element.
 *
 * Declaring a database again moves the quantities onto the new storage: the old quantities
 * are parked on the module's dummies first, so none points into freed storage, and the
 * quantity name kept for freeing is always that of the current quantities.
 */
#include "xcp/a2l/A2L.h"
#include "xcp/a2l/a2lInt.h"

#include "base/Log.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

enum { NAME_SIZE = 320 };
/* Arrays beyond this are refused: the size comes from outside data and each element is a
 * quantity. */
enum { MAX_ARRAY_SIZE = 65536 };

char nameBuf[NAME_SIZE];

bool integral(double v)
{
    return std::fmod(v, 1.0) == 0.0;
}

/* Step 6: the integer type of the data type, double for the others. */
int typeByDataType(int dt, int* size, int* nStates)
{
    switch (dt) {
    case A2L_DT_UBYTE: *size = 1; return DDT_UChar;
    case A2L_DT_SBYTE: *size = 1; return DDT_Char;
    case A2L_DT_UWORD: *size = 2; return DDT_UShort;
    case A2L_DT_SWORD: *size = 2; return DDT_Short;
    case A2L_DT_ULONG: *size = 4; return DDT_UInt;
    case A2L_DT_SLONG: *size = 4; return DDT_Int;
    default:
        *size = 8;
        *nStates = 0;
        return DDT_Double;
    }
}

/* Step 7: the narrowest type of the converted raw range. */
int typeByRange(int dt, double (*conv)(const tA2LCompuMethod&, double), const tA2LCompuMethod& cm, int* size)
{
    double lo, hi;
    switch (dt) {
    case A2L_DT_UBYTE: lo = 0, hi = 255; break;
    case A2L_DT_SBYTE: lo = -128, hi = 127; break;
    case A2L_DT_UWORD: lo = 0, hi = 65535; break;
    case A2L_DT_SWORD: lo = -32768, hi = 32767; break;
    case A2L_DT_ULONG: lo = 0, hi = 4294967295.0; break;
    default: lo = -2147483648.0, hi = 2147483647.0; break;
    }
    double a = conv(cm, lo), b = conv(cm, hi);
    double pl = std::fmin(a, b), ph = std::fmax(a, b);
    if (pl >= 0) {
        if (ph <= 255) {
            *size = 1;
            return DDT_UChar;
        }
        if (ph <= 65535) {
            *size = 2;
            return DDT_UShort;
        }
        if (ph <= 4294967295.0) {
            *size = 4;
            return DDT_UInt;
        }
    } else {
        if (pl >= -128 && ph <= 127) {
            *size = 1;
            return DDT_Char;
        }
        if (pl >= -32768 && ph <= 32767) {
            *size = 2;
            return DDT_Short;
        }
        if (pl >= -2147483648.0 && ph <= 2147483647.0) {
            *size = 4;
            return DDT_Int;
        }
    }
    *size = 8;
    return DDT_Double;
}

double convLinear(const tA2LCompuMethod& cm, double x)
{
    return cm.a * x + cm.b;
}
double convKind(const tA2LCompuMethod& cm, double x)
{
    return cm.Kind == A2L_Straight ? cm.Factor * x + cm.Offset : cm.Offset;
}

int typeSize(int qt)
{
    return qt >= 0 && qt < DDT_nTypes ? DDTypeInfo[qt].Size : 0;
}

void define(const char* name, const char* unit, int qt, void* addr, int nStates)
{
    tDDictEntry* e = nullptr;
    switch (qt) {
    case DDT_Float: DDefFloat(nullptr, name, unit, static_cast<float*>(addr), DVA_IO_In); return;
    case DDT_Long:
    case DDT_Int: e = DDefInt(nullptr, name, unit, static_cast<int32_t*>(addr), DVA_IO_In); break;
    case DDT_ULong:
    case DDT_UInt: e = DDefUInt(nullptr, name, unit, static_cast<uint32_t*>(addr), DVA_IO_In); break;
    case DDT_Short: e = DDefShort(nullptr, name, unit, static_cast<int16_t*>(addr), DVA_IO_In); break;
    case DDT_UShort: e = DDefUShort(nullptr, name, unit, static_cast<uint16_t*>(addr), DVA_IO_In); break;
    case DDT_Char: e = DDefChar(nullptr, name, unit, static_cast<signed char*>(addr), DVA_IO_In); break;
    case DDT_UChar: e = DDefUChar(nullptr, name, unit, static_cast<unsigned char*>(addr), DVA_IO_In); break;
    default: DDefDouble(nullptr, name, unit, static_cast<double*>(addr), DVA_IO_In); return;
    }
    DDefStates(e, nStates, 0);
}

/* Appends text at len, cut to the buffer; the new length. */
size_t put(size_t len, const char* text)
{
    if (len >= NAME_SIZE - 1 || !text)
        return len;
    size_t n = strnlen(text, NAME_SIZE - 1 - len);
    memcpy(nameBuf + len, text, n);
    nameBuf[len + n] = '\0';
    return len + n;
}

void declare(tA2LProject* p, int mi, int i, size_t modLen)
{
    tA2LModule& mod = p->Modules[mi];
    tA2LMeasurement& m = mod.Measurements[i];
    const tA2LCompuMethod* cm =
        m.Conversion >= 0 && m.Conversion < mod.nCompuMethods ? &mod.CompuMethods[m.Conversion] : nullptr;
    size_t len = put(modLen, m.Name);
    if (m.DeclaredCount > 0 || m.ValueStorage || (m.QuantName && strcmp(m.QuantName, nameBuf) != 0))
        a2l::detachQuants(m.DeclaredCount, m.ValueStorage, m.QuantName);
    if (!m.QuantName)
        m.QuantName = a2l::dup(nameBuf);
    if (m.ArraySize < 1 || m.ArraySize > MAX_ARRAY_SIZE)
        return;
    int size = 8, nStates = 0;
    int qt = A2L_MeasurementQuantType(p, mi, i, &size, &nStates);
    m.QuantType = qt;
    void* storage = calloc((size_t)m.ArraySize, (size_t)typeSize(qt));
    if (!storage)
        return;
    m.ValueStorage = storage;
    m.DeclaredCount = m.ArraySize;
    const char* unit = cm && cm->Unit ? cm->Unit : "";
    char idx[16];
    for (int k = 0; k < m.DeclaredCount; k++) {
        if (m.DeclaredCount != 1) {
            snprintf(idx, sizeof idx, "[%d]", k);
            put(len, idx);
        }
        define(nameBuf, unit, qt, static_cast<char*>(storage) + (size_t)k * (size_t)typeSize(qt), nStates);
    }
}

} // namespace

int A2L_MeasurementQuantType(tA2LProject* p, int modIdx, int idx, int* sizeOut, int* statesOut)
{
    int size = 8, nStates = 0, qt = DDT_Double;
    tA2LModule* mod = A2L_GetModule(p, modIdx);
    tA2LMeasurement* m = A2L_GetMeasurement(p, modIdx, idx);
    if (m) {
        int dt = a2l::measurementDataType(mod, m);
        uint32_t mask = m->BitMask;
        uint32_t shifted = mask ? mask >> std::countr_zero(mask) : 0;
        const tA2LCompuMethod* cm =
            m->Conversion >= 0 && m->Conversion < mod->nCompuMethods ? &mod->CompuMethods[m->Conversion] : nullptr;
        if (cm && cm->Name && strcmp(cm->Name, "NO_COMPU_METHOD") == 0)
            cm = nullptr;
        if (mask != 0 && shifted < 64) {
            nStates = (int)shifted + 1 > 16 ? 0 : (int)shifted + 1;
            qt = typeByDataType(dt, &size, &nStates);
        } else if (dt == A2L_DT_FLOAT64_IEEE || dt == A2L_DT_BIT) {
            qt = DDT_Double;
        } else if (dt == A2L_DT_FLOAT32_IEEE) {
            qt = DDT_Float;
            size = 4;
        } else if (!cm) {
            qt = typeByDataType(dt, &size, &nStates);
        } else if (cm->ConversionType == A2L_CT_RAT_FUNC) {
            bool rangeStep = (cm->Kind == A2L_Straight && integral(cm->Factor)) || cm->Kind == A2L_Const;
            if (rangeStep && integral(cm->Offset))
                qt = typeByRange(dt, convKind, *cm, &size);
        } else if (cm->ConversionType == A2L_CT_LINEAR) {
            if (integral(cm->a) && integral(cm->b))
                qt = typeByRange(dt, convLinear, *cm, &size);
        } else {
            qt = typeByDataType(dt, &size, &nStates);
        }
    }
    if (sizeOut)
        *sizeOut = size;
    if (statesOut)
        *statesOut = nStates;
    return qt;
}

int A2L_NameFilter(const char* name, const char* modName, const char* const* patterns)
{
    if (!patterns || !*patterns)
        return 1;
    if (!name)
        return 0;
    char full[264];
    if (modName)
        snprintf(full, sizeof full, "%s.%s", modName, name);
    for (const char* const* pt = patterns; *pt; pt++)
        if ((modName && A2L_WildcardMatch(full, *pt)) || A2L_WildcardMatch(name, *pt))
            return 1;
    return 0;
}

char* A2L_DeclQuants(tA2LProject* p, const char* prefix, const char* const* patterns)
{
    nameBuf[0] = '\0';
    size_t plen = put(0, prefix ? prefix : "");
    for (int mi = 0; p && mi < p->nModules; mi++) {
        tA2LModule& mod = p->Modules[mi];
        size_t modLen = put(put(plen, mod.Name ? mod.Name : ""), ".");
        for (int i = 0; i < mod.nMeasurements; i++)
            if (A2L_NameFilter(mod.Measurements[i].Name, mod.Name, patterns))
                declare(p, mi, i, modLen);
        A2L_IndexFree(mod.Index);
        mod.Index = A2L_IndexNew(&mod, A2L_IDX_MEASUREMENTS);
        nameBuf[plen] = '\0';
    }
    nameBuf[plen] = '\0';
    return nameBuf;
}

char* A2L_DeclQuantsOf(tA2LProject* p, int protocol, const char* const* patterns)
{
    return A2L_DeclQuants(p, protocol == 0 ? "CCP." : protocol == 1 ? "XCP." : "", patterns);
}

tA2LMeasurement* A2L_FindVariable(tA2LProject* p, const char* name, tA2LModule** modOut, int* elemOut)
{
    if (!p || !name)
        return nullptr;
    std::string_view s(name);
    auto skipDots = [&] {
        while (!s.empty() && s.front() == '.')
            s.remove_prefix(1);
    };
    auto part = [&] {
        skipDots();
        size_t d = s.find('.');
        std::string_view r = s.substr(0, d);
        s.remove_prefix(d == std::string_view::npos ? s.size() : d);
        return r;
    };
    std::string_view modName = part();
    if (modName == "XCP" || modName == "CCP")
        modName = part();
    if (modName.empty() || s.empty())
        return nullptr;
    tA2LModule* mod = nullptr;
    for (int i = 0; i < p->nModules && !mod; i++)
        if (p->Modules[i].Name && modName == p->Modules[i].Name)
            mod = &p->Modules[i];
    if (!mod)
        return nullptr;
    if (modOut)
        *modOut = mod;
    skipDots();
    if (s.empty())
        return nullptr;
    size_t br = s.find('[');
    std::string_view measName = s.substr(0, br);
    if (!mod->Index)
        return nullptr;
    auto findIn = [&](std::string_view n) -> tA2LMeasurement* {
        tA2LIndex* ix = mod->Index;
        tA2LMeasurement** lo = ix->Measurements;
        int32_t cnt = (ix->Flags & A2L_IDX_MEASUREMENTS) && lo ? ix->nMeasurements : 0;
        while (cnt > 0) {   /* lower bound by byte-wise name order */
            int32_t half = cnt / 2;
            const char* nm = lo[half]->Name ? lo[half]->Name : "";
            if (std::string_view(nm) < n) {
                lo += half + 1;
                cnt -= half + 1;
            } else {
                cnt = half;
            }
        }
        if (lo != ix->Measurements + ix->nMeasurements && ix->Measurements && n == ((*lo)->Name ? (*lo)->Name : ""))
            return *lo;
        return nullptr;
    };
    if (br == std::string_view::npos) {
        tA2LMeasurement* m = findIn(measName);
        if (m && elemOut)
            *elemOut = 0;
        return m;
    }
    /* the index: digits in automatic base up to "]" */
    char num[24];
    std::string_view in = s.substr(br + 1);
    size_t n = std::min(in.find(']'), std::min(in.size(), sizeof num - 1));
    memcpy(num, in.data(), n);
    num[n] = '\0';
    long long ei = strtoll(num, nullptr, 0);
    tA2LMeasurement* m = findIn(measName);
    if (!m && (m = findIn(s)) != nullptr)
        ei = 0;   /* the brackets belong to its own name */
    if (!m || ei < 0 || ei >= m->DeclaredCount)
        return nullptr;
    if (elemOut)
        *elemOut = (int)ei;
    return m;
}

int A2L_VarRef(tA2LProject* p, const char* name, tA2LVarRef* ref)
{
    tA2LModule* mod = nullptr;
    int ei = 0;
    tA2LMeasurement* m = A2L_FindVariable(p, name, &mod, &ei);
    if (ref) {
        ref->Project = p;
        ref->Module = mod;
        ref->Measurement = m;
        ref->ElementIndex = m ? ei : 0;
    }
    return m ? 0 : -1;
}

void* A2L_VarAddress(tA2LProject* p, const char* name, int* quantType)
{
    int ei = 0;
    tA2LMeasurement* m = A2L_FindVariable(p, name, nullptr, &ei);
    if (!m || !m->ValueStorage)
        return nullptr;
    if (quantType)
        *quantType = m->QuantType;
    return static_cast<char*>(m->ValueStorage) + (size_t)ei * (size_t)typeSize(m->QuantType);
}
