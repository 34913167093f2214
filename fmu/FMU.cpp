/*
 * The proxy table and the plug-interfaces file. Records are C-shaped because FMU instances copy
 * the variable array as it is; the strings and arrays are owned here. The variables' names and
 * units live in blocks owned by their proxy (some 1800 variables are declared at every program
 * start, and a string each made the declarations and the cleanup a heap call per string).
 */
#include "fmu/FMU.h"

#include <mxml.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "base/NameIndex.h"
#include "base/Utils.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "params/StrVec.h"
#include "fmu/fmuInt.h"

namespace {

enum { VAR_CAP0 = 9, CFG_CAP0 = 3 };

tFMU_Proxy proxies[FMU_NPROXIES];

/* Where a proxy's names and units live and how its names are found. */
struct ProxyStore {
    ksbase::StrBlocks strings;
    ksbase::NameIndex names;
    ksbase::NameIndex cfgNames;

    void clear()
    {
        strings.clear();
        names.clear();
        cfgNames.clear();
    }
};
ProxyStore stores[FMU_NPROXIES];

bool validClass(int cls)
{
    return cls >= ModelClass_First && cls <= ModelClass_Last;
}

/* The class's proxy when it is registered, else NULL. */
tFMU_Proxy* registered(int cls)
{
    return validClass(cls) && proxies[cls].Registered ? &proxies[cls] : nullptr;
}

void freeProxy(tFMU_Proxy& p)
{
    free(p.Var);
    for (int i = 0; i < p.nCfg; i++)
        TxtObj_Delete(p.Cfg[i].Doc);
    free(p.Cfg);
    p = tFMU_Proxy{};
    const ptrdiff_t cls = &p - proxies;
    if (cls >= 0 && cls < FMU_NPROXIES)
        stores[cls].clear();
}

/* Room for one more variable (and the closing zeroed entry). The entries after the closing one
 * are left as they are: each is written, and the one after it zeroed, when it is added. */
bool growVars(tFMU_Proxy& p)
{
    if (p.nVar < p.VarCap)
        return true;
    int cap = p.VarCap * 2;
    auto* v = static_cast<tFMU_IFVar*>(realloc(p.Var, sizeof(tFMU_IFVar) * (size_t)(cap + 1)));
    if (!v)
        return false;
    p.Var = v;
    p.VarCap = cap;
    return true;
}

int addVar(const char* func, int cls, const char* name, const char* unit, unsigned type, void* addr, int offset,
           int flag)
{
    tFMU_Proxy* p = registered(cls);
    if (!p) {
        LogErrF(EC_Init, "%s(%s::%s): Modelclass proxy not registered", func, ModelClass_Name(cls), name);
        return -1;
    }
    if (flag != FMU_IFVAR_PARAM && addr && offset != 0) {
        LogErrF(EC_Init, "%s(%s::%s): Either addr or offset must be null", func, ModelClass_Name(cls), name);
        return -1;
    }
    if (!name || type >= DDT_nTypes) {
        LogErrF(EC_Init, "%s(%s::%s): Invalid name or type %u", func, ModelClass_Name(cls), name ? name : "",
                type);
        return -1;
    }
    ProxyStore& store = stores[cls];
    const std::string_view nameView(name);
    const int at = store.names.find(nameView, [p](int i) { return p->Var[i].Name; });
    if (at >= 0) {
        tFMU_IFVar* v = &p->Var[at];
        if (flag != FMU_IFVAR_PARAM && v->Type == type && v->Addr == addr && v->Offset == offset) {
            v->Flags |= flag;
            return 0;
        }
        LogWarnF(EC_Init, "%s(%s::%s): Invalid redefinition", func, ModelClass_Name(cls), name);
        return -1;
    }
    /* what a failure has taken stays with the proxy and goes with it */
    char* nameCopy = nullptr;
    char* unitCopy = nullptr;
    if (!growVars(*p) || !(nameCopy = store.strings.add(nameView)) || !(unitCopy = store.strings.add(unit ? unit : "")) ||
        !store.names.add(p->nVar, nameView)) {
        LogErrF(EC_Init, "%s(%s::%s): out of memory", func, ModelClass_Name(cls), name);
        return -1;
    }
    tFMU_IFVar& v = p->Var[p->nVar];
    v.Name = nameCopy;
    v.Unit = unitCopy;
    v.Flags = flag;
    v.Type = type;
    v.Read = DDTypeInfo[type].Read;
    v.Write = DDTypeInfo[type].Write;
    v.Addr = addr;
    v.Offset = offset;
    p->nVar++;
    p->Var[p->nVar] = tFMU_IFVar{};
    return 0;
}

int addConfig(const char* func, int cls, const char* name, int kind, va_list ap)
{
    tFMU_Proxy* p = registered(cls);
    if (!p) {
        LogErrF(EC_Init, "%s(%s::%s): Modelclass proxy not registered", func, ModelClass_Name(cls),
                name ? name : "");
        return -1;
    }
    if (!name)
        name = "";
    ProxyStore& store = stores[cls];
    const std::string_view nameView(name);
    if (store.cfgNames.find(nameView, [p](int i) { return p->Cfg[i].Name; }) >= 0) {
        LogWarnF(EC_Init, "%s(%s::%s): Invalid redefinition", func, ModelClass_Name(cls), name);
        return -1;
    }
    if (p->nCfg >= p->CfgCap) {
        int cap = p->CfgCap * 2;
        auto* c = static_cast<tFMU_CfgItem*>(realloc(p->Cfg, sizeof(tFMU_CfgItem) * (size_t)cap));
        if (!c) {
            LogErrF(EC_Init, "%s(%s::%s): out of memory", func, ModelClass_Name(cls), name);
            return -1;
        }
        p->Cfg = c;
        p->CfgCap = cap;
    }
    char* nameCopy = store.strings.add(nameView);
    if (!nameCopy || !store.cfgNames.add(p->nCfg, nameView)) {
        LogErrF(EC_Init, "%s(%s::%s): out of memory", func, ModelClass_Name(cls), name);
        return -1;
    }
    tFMU_CfgItem& item = p->Cfg[p->nCfg];
    item.Name = nameCopy;
    item.Kind = kind;
    item.Doc = TxtObj_New(5);
    while (const char* line = va_arg(ap, const char*))
        TxtObj_Insert(item.Doc, -1, line);
    p->nCfg++;
    return 0;
}

/* The "name "unit"" lines of the variables with one of the flags, sorted. */
std::vector<std::string> portLines(const tFMU_Proxy& p, int mask)
{
    std::vector<std::string> lines;
    lines.reserve((size_t)p.nVar);
    for (int i = 0; i < p.nVar; i++) {
        if (!(p.Var[i].Flags & mask))
            continue;
        /* some two thousand lines at a first start: built directly, not formatted; a name of
         * any length is written whole */
        std::string& l = lines.emplace_back(p.Var[i].Name);
        l.append(" \"").append(p.Var[i].Unit).append("\"");
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

void setText(tInfo* inf, const std::string& key, const std::vector<std::string>& lines)
{
    std::vector<const char*> ptrs;
    for (const auto& l : lines)
        ptrs.push_back(l.c_str());
    ptrs.push_back(nullptr);
    InfoSetText(inf, key.c_str(), ptrs.data());
}

}  // namespace

void FMU_Register_Proxy(int cls, const tModelClassDescr* descr)
{
    /* The table has one entry per class: another number would index outside it. */
    if (!validClass(cls)) {
        LogErrF(EC_Init, "FMU_Register_Proxy(): invalid model class %d", cls);
        return;
    }
    tFMU_Proxy& p = proxies[cls];
    if (p.Registered) {
        LogWarnF(EC_Init, "FMU_Register_Proxy(): redefine already-registered %s-proxy", ModelClass_Name(cls));
        freeProxy(p);
    }
    p.Descr = descr ? *descr : tModelClassDescr{};
    p.Var = static_cast<tFMU_IFVar*>(calloc(VAR_CAP0 + 1, sizeof(tFMU_IFVar)));
    p.Cfg = static_cast<tFMU_CfgItem*>(calloc(CFG_CAP0, sizeof(tFMU_CfgItem)));
    if (!p.Var || !p.Cfg) {
        LogErrF(EC_Init, "FMU_Register_Proxy(): out of memory for the %s-proxy", ModelClass_Name(cls));
        freeProxy(p);
        return;
    }
    p.VarCap = VAR_CAP0;
    p.CfgCap = CFG_CAP0;
    p.Registered = 1;
}

int FMU_AddInput(int cls, const char* name, const char* unit, unsigned type, void* addr, int offset)
{
    return addVar("FMU_AddInput", cls, name, unit, type, addr, offset, FMU_IFVAR_IN);
}

int FMU_AddOutput(int cls, const char* name, const char* unit, unsigned type, void* addr, int offset)
{
    return addVar("FMU_AddOutput", cls, name, unit, type, addr, offset, FMU_IFVAR_OUT);
}

int FMU_AddParam(int cls, const char* name, const char* unit, unsigned type, void* addr, int offset)
{
    return addVar("FMU_AddParam", cls, name, unit, type, addr, offset, FMU_IFVAR_PARAM);
}

int FMU_AddConfigStr(int cls, const char* name, ...)
{
    va_list ap;
    va_start(ap, name);
    int rv = addConfig("FMU_AddConfigStr", cls, name, FMU_CFG_STRING, ap);
    va_end(ap);
    return rv;
}

int FMU_AddConfigTxt(int cls, const char* name, ...)
{
    va_list ap;
    va_start(ap, name);
    int rv = addConfig("FMU_AddConfigTxt", cls, name, FMU_CFG_TEXT, ap);
    va_end(ap);
    return rv;
}

tFMU_Proxy* FMU_GetProxy(int cls)
{
    return validClass(cls) ? &proxies[cls] : nullptr;
}

tFMU_IFVar* FMU_FindIFVar(tFMU_IFVar* vars, const char* name, int mask)
{
    if (!vars || !name)
        return nullptr;
    for (tFMU_IFVar* v = vars; v->Name; v++)
        if ((v->Flags & mask) && std::strcmp(v->Name, name) == 0)
            return v;
    return nullptr;
}

const tModelClassDescr* FMU_ModelLookup(int cls, const char* kind)
{
    tFMU_Proxy* p = registered(cls);
    if (!p || !kind)
        return nullptr;
    /* Only a catalogued FMU of that kind makes the proxy answer; the catalogue has logged why
     * when there is none. */
    return fmucat_get_entry(cls, kind) ? &p->Descr : nullptr;
}

int FMU_WritePlugInterfaces(const char* path, const char* creator)
{
    tInfo* inf = InfoCreate();
    if (!inf) {
        LogWarnF(EC_General, "Failed to write file '%s': %s", path, strerror(ENOMEM));
        return -1;
    }
    InfoAddCommentAfter(inf, nullptr, "");
    InfoAddCommentAfter(inf, nullptr, "# !!! Automatically generated file, do not edit !!!");
    InfoAddCommentAfter(inf, nullptr, "");
    InfoSetString(inf, "FileIdent", "Kestrion-PlugInterfaces 1");
    InfoSetStringF(inf, "FileCreator", "Kestrion %s", creator ? creator : "");
    InfoSetInt(inf, "FileVersion", 90101);
    InfoAddCommentAfter(inf, nullptr, "");

    std::vector<std::string> names;
    for (int cls = ModelClass_First; cls <= ModelClass_Last; cls++)
        names.emplace_back(ModelClass_Name(cls));
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    setText(inf, "Modelclasses", names);
    InfoAddCommentAfter(inf, nullptr, "");

    for (int cls = ModelClass_First; cls <= ModelClass_Last; cls++) {
        const tFMU_Proxy& p = proxies[cls];
        if (!p.Registered)
            continue;
        std::string mc = std::string("Modelclass.") + ModelClass_Name(cls);
        auto from = portLines(p, FMU_IFVAR_IN | FMU_IFVAR_PARAM);
        if (!from.empty())
            setText(inf, mc + ".FromKS", from);
        auto to = portLines(p, FMU_IFVAR_OUT);
        if (!to.empty())
            setText(inf, mc + ".ToKS", to);
        for (int j = 0; j < p.nCfg; j++) {
            const tFMU_CfgItem& c = p.Cfg[j];
            std::string k = mc + ".Param." + std::to_string(j);
            InfoSetString(inf, (k + ".Name").c_str(), c.Name);
            InfoSetString(inf, (k + ".Kind").c_str(), c.Kind == FMU_CFG_STRING ? "string" : "text");
            InfoSetText(inf, (k + ".Doc").c_str(), c.Doc->Lines);
            InfoAddCommentAfter(inf, nullptr, "");
        }
    }

    int rv = -1;
    errno = 0;
    /* Made from the program alone: a file a crash leaves short is outdated at the next start
     * and written again, so no wait for the disk. */
    if (EnvUtils_MkDirForFile(path) == 0)
        rv = InfoWriteNoSync(inf, path);
    if (rv != 0) {
        int err = errno ? errno : EIO;
        LogWarnF(EC_General, "Failed to write file '%s': %s", path, strerror(err));
    }
    InfoDestroy(inf);
    return rv != 0 ? -1 : 0;
}

int FMU_PlugInterfacesOutdated(const char* path)
{
    /* The file is written by the program and runs to thousands of lines: its version line is
     * found by a scan, and only an edited form of it needs the parser. */
    int version = 0;
    int scanned = InfoScanIntKey(path, "FileVersion", &version);
    if (scanned < 0)
        return 1;
    if (scanned > 0)
        return version < 90101;
    tInfo* inf = InfoCreate();
    if (!inf)
        return 1;
    int outdated = 1;
    if (InfoRead(nullptr, inf, path) >= 0 && iKeyHasValue(inf, "FileVersion"))
        outdated = iGetIntDef(inf, "FileVersion", 0) < 90101;
    InfoDestroy(inf);
    return outdated;
}

namespace {

void mxmlError(const char* msg)
{
    LogErrF(EC_Init, "FMU: '%s'", msg ? msg : "");
}

}  // namespace

void FMU_Init(void)
{
    mxmlSetErrorCallback(mxmlError);
    fmucat_init();
    fmuinst_init();
    fmu_settings_init();
    /* a second start of the registry must not lose what the first one held */
    for (tFMU_Proxy& p : proxies)
        freeProxy(p);
    FMU_OSMP_Init();
}

void FMU_Cleanup(void)
{
    for (tFMU_Proxy& p : proxies)
        freeProxy(p);
    fmu_settings_cleanup();
    fmuinst_cleanup();
    fmucat_cleanup();
    FMU_OSMP_Cleanup();
}
