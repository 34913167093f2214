/*
 * The function registries of the rest bus and the binding of parameter texts to them.
 *
 * User code registers named functions at start-up (RBS_HookFunc: hooks, CRC, frame and PDU
 * functions; RBS_MapFunc: CRC and rolling-counter functions of signal mappings); descriptions
 * then name them in texts "name [int [int [int [int]]]]". The registries live for the whole
 * process in fixed arrays that start zeroed; the cycle only calls functions bound before it runs.
 */
#include "bus/rbs/RBS.h"
#include "base/Log.h"
#include "params/InfoAccess.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct RegEntry {
    char*    name;   /* NULL: free slot */
    int      kind;
    tRBSFunc func;
};
using Registry = RegEntry[RBS_FUNCREG_SIZE];

Registry hookReg;
Registry mapReg;

int regRegister(Registry& reg, const char* name, int kind, tRBSFunc func)
{
    if (name == nullptr)
        return -1;
    /* The same name and kind is replaced where it stands; otherwise the first free slot. */
    int freeSlot = -1;
    for (int i = 0; i < RBS_FUNCREG_SIZE; i++) {
        if (reg[i].name == nullptr) {
            if (freeSlot < 0)
                freeSlot = i;
        } else if (reg[i].kind == kind && strcmp(reg[i].name, name) == 0) {
            freeSlot = i;
            break;
        }
    }
    if (freeSlot < 0)
        return -1;
    char* copy = strdup(name);
    if (copy == nullptr)
        return -1;
    free(reg[freeSlot].name);
    reg[freeSlot] = {copy, kind, func};
    return 0;
}

tRBSFunc regFind(const Registry& reg, const char* name, int kind)
{
    for (const RegEntry& e : reg)
        if (e.name && e.kind == kind && (name == nullptr || strcmp(e.name, name) == 0))
            return e.func;
    return nullptr;
}

void regClear(Registry& reg)
{
    for (RegEntry& e : reg) {
        free(e.name);
        e = {};
    }
}

using FindFn = tRBSFunc (*)(const char*, int);

tRBSFunc hookFind(const char* name, int kind)
{
    return regFind(hookReg, name, kind);
}

/* Name first, then up to four integers in C notation; a run of blanks separates like one. */
tRBSFunc bindText(FindFn find, const char* text, int kind, tRBSBinding* bind, void* owner1, void* owner2)
{
    std::string_view rest = text ? text : "";
    auto nextToken = [&rest]() {
        size_t b = rest.find_first_not_of(' ');
        if (b == std::string_view::npos) {
            rest = {};
            return std::string_view();
        }
        size_t e = rest.find(' ', b);
        std::string_view t = rest.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
        rest = e == std::string_view::npos ? std::string_view() : rest.substr(e);
        return t;
    };
    std::string name(nextToken());
    tRBSFunc f = find(name.empty() ? nullptr : name.c_str(), kind);
    if (f == nullptr || bind == nullptr)
        return f;
    bind->nArgs = 0;
    for (std::string_view t = nextToken(); !t.empty() && bind->nArgs < RBS_BIND_MAXARGS; t = nextToken()) {
        std::string s(t);
        bind->args[bind->nArgs++] = static_cast<int>(strtol(s.c_str(), nullptr, 0));
    }
    bind->owner1 = owner1;
    bind->owner2 = owner2;
    return f;
}

} // namespace

int RBS_HookFunc_Register(const char* name, int kind, tRBSFunc func)
{
    return regRegister(hookReg, name, kind, func);
}

tRBSFunc RBS_HookFunc_Find(const char* name, int kind)
{
    return regFind(hookReg, name, kind);
}

int RBS_MapFunc_Register(const char* name, int kind, tRBSFunc func)
{
    return regRegister(mapReg, name, kind, func);
}

tRBSFunc RBS_MapFunc_Find(const char* name, int kind)
{
    return regFind(mapReg, name, kind);
}

void RBS_HookFunc_Clear(void)
{
    regClear(hookReg);
}

void RBS_FuncReg_Cleanup(void)
{
    regClear(hookReg);
    regClear(mapReg);
}

tRBSFunc RBS_HookFunc_Bind(const char* text, int kind, tRBSBinding* bind, void* owner1, void* owner2)
{
    return bindText(hookFind, text, kind, bind, owner1, owner2);
}

tRBSFunc RBS_CardFunc_Bind(const char* text, int kind, tRBSBinding* bind, void* owner1, void* owner2)
{
    return bindText(FR_If_FindHook, text, kind, bind, owner1, owner2);
}

tRBSFunc RBS_CANFunc_Bind(const char* text, int kind, tRBSBinding* bind, void* owner1, void* owner2)
{
    return bindText(RBS_HookFuncCAN_Find, text, kind, bind, owner1, owner2);
}

void RBS_Func_BindParam(tInfo* inf, const tRBS* rbs, const char* prefix, const char* name, int regSel, int kind,
                        tRBSFunc* cell, tRBSBinding* bind, void* owner1, void* owner2)
{
    std::string key = prefix ? prefix : "";
    if (name != nullptr) {
        if (key.empty() || key.back() != '.')
            key += '.';
        key += name;
    }
    const char* text = iGetStringDef(inf, key.c_str(), nullptr);
    if (text == nullptr)
        return;
    tRBSFunc f = regSel == RBS_REG_Card ? RBS_CardFunc_Bind(text, kind, bind, owner1, owner2)
                 : regSel == RBS_REG_CAN ? RBS_CANFunc_Bind(text, kind, bind, owner1, owner2)
                                         : RBS_HookFunc_Bind(text, kind, bind, owner1, owner2);
    if (cell)
        *cell = f;
    if (f == nullptr)
        LogWarnF(EC_General, "RBS %d: Hook function %s not registered", rbs ? rbs->nr : -1, text);
}
