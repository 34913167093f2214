/*
 * The common New, Delete and declarations of the powertrain FMU proxies (see ptFMUInt.h).
 */
#include "powertrain/fmu/ptFMUInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "powertrain/PowerTrain.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

void* (*ptFMU_Calloc)(size_t n, size_t size) = std::calloc;

namespace {

constexpr const char* WheelNames[] = {"FL", "FR", "RL", "RR"};

/* Appends the piece of a name with element i for its "%i" or "%s" (the tables are checked at
 * compile time: at most one mark, "%s" only for four elements). Some 1800 names are formed at
 * every program start: the text around the mark is appended whole. */
void appendName(std::string& name, const char* piece, int i)
{
    while (const char* mark = std::strchr(piece, '%')) {
        name.append(piece, static_cast<size_t>(mark - piece));
        if (mark[1] == 'i') {
            char digits[16];
            const auto r = std::to_chars(digits, digits + sizeof digits, i);
            name.append(digits, r.ptr);
            piece = mark + 2;
        } else if (mark[1] == 's') {
            name.append(WheelNames[i]);
            piece = mark + 2;
        } else {
            name += '%';
            piece = mark + 1;
        }
    }
    name.append(piece);
}

/* Calls f(name, row, offset) for every parameter and port of the rows in declaration order:
 * arrays element by element, a group's rows for one element before the next. */
template <class F>
void eachVar(const tPTFMUVar* rows, int nRows, int base, std::string& name, F& f)
{
    for (int r = 0; r < nRows; r++) {
        const tPTFMUVar& v = rows[r];
        for (int i = 0; i < v.Count; i++) {
            const size_t keep = name.size();
            appendName(name, v.Name, i);
            const int off = base + v.Offset + i * v.Stride;
            if (v.Dir == PTFMU_GROUP)
                eachVar(v.Rows, v.nRows, off, name, f);
            else
                f(name.c_str(), v, off);
            name.resize(keep);
        }
    }
}

template <class F>
void eachVar(const tPTFMUClass& c, F&& f)
{
    std::string name;
    name.reserve(128);
    eachVar(c.Vars.data(), static_cast<int>(c.Vars.size()), 0, name, f);
}

void addDoc(int cls, const tPTFMUDoc& doc)
{
    /* The registry reads the lines up to the first NULL; the unused entries are NULL. */
    const char* const* l = doc.Lines;
    static_assert(PTFMU_MAXDOCLINES == 6);
    if (doc.Kind == FMU_CFG_TEXT)
        FMU_AddConfigTxt(cls, doc.Key, l[0], l[1], l[2], l[3], l[4], l[5], (const char*)nullptr);
    else
        FMU_AddConfigStr(cls, doc.Key, l[0], l[1], l[2], l[3], l[4], l[5], (const char*)nullptr);
}

} // namespace

void ptFMU_Declare(const tPTFMUClass& c, const tModelClassDescr* d)
{
    FMU_Register_Proxy(c.Cls, d);
    eachVar(c, [&](const char* name, const tPTFMUVar& v, int off) {
        if (v.Dir == PTFMU_PARAM)
            FMU_AddParam(c.Cls, name, v.Unit, v.Type, nullptr, 0);
        if (v.Dir & PTFMU_IN)
            FMU_AddInput(c.Cls, name, v.Unit, v.Type, nullptr, off);
        if (v.Dir & PTFMU_OUT)
            FMU_AddOutput(c.Cls, name, v.Unit, v.Type, nullptr, off);
    });
    for (const tPTFMUDoc& doc : c.Docs)
        addDoc(c.Cls, doc);
}

tFMU_Inst* ptFMU_New(const tPTFMUClass& c, tInfo* inf, void* cfg, const char* key, const char* suffix)
{
    char prefix[256];
    std::snprintf(prefix, sizeof prefix, "%s%s%s", c.PrefixHead, suffix ? suffix : "", c.PrefixTail);

    const char* kind = FileIdent_CheckModelclass(inf, c.Cls, key, -1, -1, nullptr);
    if (!kind)
        return nullptr;
    tFMU_Descr* entry = FMU_Find(c.Cls, kind);
    if (!entry) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", prefix, kind);
        return nullptr;
    }
    if (c.Read && c.Read(FMU_GetParamFile(entry), cfg, FMU_GetName(entry), suffix ? suffix : "") != 0)
        return nullptr;

    const double dt = c.Step == PTFMU_STEP_CYCLE ? SimCore.DeltaT : powerTrain.DeltaT_Comp;
    tFMU_Inst* inst = FMU_New(entry, nullptr, prefix, inf, dt);
    if (!inst)
        return nullptr;

    size_t nParam = 0;
    eachVar(c, [&](const char*, const tPTFMUVar& v, int) { nParam += v.Dir == PTFMU_PARAM ? 1 : 0; });
    auto* copy = static_cast<tPTFMUValue*>(ptFMU_Calloc(nParam + 1, sizeof(tPTFMUValue)));
    if (!copy) {
        /* The caller's Delete still ends the instance; without a copy nothing is bound. */
        LogErrF(EC_Init, "%s", c.OOMMsg);
        return inst;
    }
    FMU_SetUserData(inst, copy);
    if (c.PseudoOpState)
        copy[0].i = iGetIntDef(SimCore.VehicleInf, "PowerTrain.Idle.UsePseudoOpState", 0);

    /* A copy of the moment of New: later changes of the configuration do not reach the FMU. */
    const auto* base = static_cast<const unsigned char*>(cfg);
    tPTFMUValue* val = copy + 1;
    eachVar(c, [&](const char* name, const tPTFMUVar& v, int off) {
        if (v.Dir != PTFMU_PARAM)
            return;
        if (v.Type == DDT_Int)
            std::memcpy(&val->i, base + off, sizeof val->i);
        else
            std::memcpy(&val->d, base + off, sizeof val->d);
        FMU_SetAddr(inst, name, v.Type == DDT_Int ? static_cast<void*>(&val->i) : static_cast<void*>(&val->d));
        val++;
    });
    return inst;
}

void ptFMU_Delete(void* inst)
{
    auto* fi = static_cast<tFMU_Inst*>(inst);
    std::free(FMU_GetUserData(fi));
    FMU_SetUserData(fi, nullptr);
    FMU_Delete(fi);
}
