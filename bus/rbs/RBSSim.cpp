/*
 * RBSSim: the table of up to 16 rest-bus simulations, the reading of the rest-bus parameter
 * file into it, and the lifecycle around the cycle: (re)reading on simulation-parameter
 * changes, preparing and starting the buses, resolving mappings and triggers, the state API and
 * tear-down.
 *
 * Design notes. The state byte of a simulation is 0 after creation, 1 after a stop, 2 after a
 * start; prevState is what the bus layer last acted on, so a start or stop is skipped when it
 * already holds the target (RBS_Bus_StartAll, RBS_Bus_StopAll, RBS_Param_Get, RBS_Init). The
 * table is filled only by RBS_Config_Read (user code); RBS_Param_Get tears the simulations down
 * when the parameter file was (re)read and leaves the count. RBS_Param_Get and RBS_Config_Read
 * each keep their own record of the file they read last (name, path, st_ctime): the simulation
 * parameters are read before the user's initialisation, and a shared record would let the
 * user's reading skip a file that only RBS_Param_Get had seen.
 *
 * Threads: the reading and the tear-down run in the thread that reads the simulation
 * parameters (main thread at program start, test-run start thread later), while the main
 * thread runs only simulations in state 2. No lock is taken; the count is atomic, so the state
 * API (RBS_GetCount) may be read meanwhile.
 */
#include "bus/rbs/RBS.h"
#include "bus/rbs/rbsInt.h"

#include "bus/can/RBSCanIf.h"
#include "bus/can/RBSFiles.h"
#include "bus/secoc/SecOC.h"
#include "core/SimCore.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "params/Params.h"
#include "params/StrVec.h"
#include "quantities/DDict.h"
#include "quantities/RTExpr.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

tRBS sims[RBS_MAX_SIM];
/* atomic: the cycle's send returns the count also while a start thread rebuilds the table */
std::atomic<int> nSims{0};

/* The top-level file a reader saw last. */
struct FileRecord {
    std::string given, path;
    time_t      ctime = 0;
    tInfo*      inf = nullptr;
    void clear()
    {
        given.clear();
        path.clear();
        ctime = 0;
        InfoDestroy(inf);
        inf = nullptr;
    }
};
FileRecord configFile;   /* RBS_Config_Read */
FileRecord paramFile;    /* RBS_Param_Get */
int initPending = 0;

bool isCAN(const tRBS* r)
{
    return r->kind == RBS_BUS_CAN || r->kind == RBS_BUS_CANFD;
}

time_t fileCTime(const char* path)
{
    struct stat st{};
    return stat(path, &st) == 0 ? st.st_ctime : 0;
}

/* Finds and (re)reads a top-level file into rec: 0 read, 1 unchanged, -1 not found, -2 no object,
 * -3 unreadable. */
int loadTop(FileRecord& rec, const char* name)
{
    const char* found = RBS_FindFile(name, R_OK, nullptr);
    if (found == nullptr) {
        LogErrF(EC_Init, "RBS: Config file '%s' not found", name);
        return -1;
    }
    const std::string path = found;
    const time_t ct = fileCTime(path.c_str());
    if (rec.inf != nullptr && path == rec.path && ct == rec.ctime)
        return 1;
    rec.clear();
    if ((rec.inf = InfoCreate()) == nullptr)
        return -2;
    if (RBS_ReadFile(rec.inf, path.c_str(), "RBSParameters", 1, 2, nullptr) < 0)
        return -3;
    rec.given = name;
    rec.path = path;
    rec.ctime = ct;
    return 0;
}

/* The listing goes to the run's output folder under the description's file name with its
 * extension replaced: the description may lie anywhere (a path leading out of the project, a
 * link), and the program writes nothing outside the project. A dot in a folder name is no
 * extension, and a leading dot names a hidden file, not an extension. */
std::string varInfoName(const char* path)
{
    std::string s = path;
    const size_t slash = s.find_last_of("/\\");
    if (slash != std::string::npos)
        s.erase(0, slash + 1);
    const size_t dot = s.rfind('.');
    if (dot != std::string::npos && dot > 0)
        s.erase(dot);
    const char* out = SimCore.Dir.Output[0] ? SimCore.Dir.Output : SimCore.Dir.SimOutput;
    return EnvUtils_PathJoin(2, out, (s + ".varinfo").c_str());
}

struct FlagKey {
    const char* key;
    uint32_t    bit;
    int         def;
};
constexpr FlagKey kFlagKeys[] = {
    {"DictDefMapped", RBS_F_DictDefMapped, 1},     {"DictDefUnMapped", RBS_F_DictDefUnMapped, 1},
    {"DictDefTx", RBS_F_DictDefTx, 1},             {"DictDefRx", RBS_F_DictDefRx, 1},
    {"DictDefTxRaw", RBS_F_DictDefTxRaw, 0},       {"DictDefRxRaw", RBS_F_DictDefRxRaw, 0},
    {"DictDefTxState", RBS_F_DictDefTxState, 0},   {"DictDefRxState", RBS_F_DictDefRxState, 0},
    {"DictDefPrefixFrameId", RBS_F_DictDefPrefixFrameId, 0}, {"DictHexIds", RBS_F_DictHexIds, 0},
    {"DictDefPrefixECU", RBS_F_DictDefPrefixECU, 1}, {"DictDefPrefixTx", RBS_F_DictDefPrefixTx, 0},
    {"DictDefPrefixRx", RBS_F_DictDefPrefixRx, 0}, {"DictDefPrefixGw", RBS_F_DictDefPrefixGw, 0},
    {"DictDefGw", RBS_F_DictDefGw, 1},             {"DictDefGwRaw", RBS_F_DictDefGwRaw, 0},
    {"DictDefGwState", RBS_F_DictDefGwState, 0},   {"WarnDictErrors", RBS_F_WarnDictErrors, 1},
    {"AutoStart", RBS_F_AutoStart, 0},             {"AutoConfig", RBS_F_AutoConfig, 1},
    {"GwRouteUnknown", RBS_F_GwRouteUnknown, 0},   {"SupportECUDeactivation", RBS_F_SupportECUDeactivation, 0},
};
constexpr const char* kStateNames[RBS_SS_nStates] = {"None", "Valid", "Invalid", "Unavailable",
                                                     "Undefined", "Error", "NoUpdate"};

uint32_t readFlags(tInfo* par, const std::string& P)
{
    uint32_t f = RBS_FLAGS_DEFAULT;
    for (const FlagKey& k : kFlagKeys) {
        const int v = iGetIntDef(par, (P + k.key).c_str(), k.def);
        if (k.def == 1 && v < 1)
            f &= ~k.bit;
        else if (k.def == 0 && v != 0)
            f |= k.bit;
    }
    return f | RBS_F_Always;
}

void setHeap(char*& cell, const char* value)
{
    free(cell);
    cell = value ? strdup(value) : nullptr;
}

/* Mapping texts of one direction: per ECU (child keys) with the ECU prefix switch, else one. */
void readMappings(tInfo* par, tRBS* r, const std::string& key, int dir, tRBSSignalFunc**& list, int& n)
{
    RBS_SignalFuncList_Delete(list, n);
    list = nullptr;
    n = 0;
    if (r->flags & RBS_F_DictDefPrefixECU) {
        char** ecus = InfoGetKeyList(par, key.c_str(), INFO_KEYLIST_CHILDNAMES);
        for (int i = 0; ecus && ecus[i]; i++)
            RBS_ReadSignalMapping(par, (key + "." + ecus[i]).c_str(), ecus[i], r, dir);
        StrVec_Free(ecus);
    } else {
        RBS_ReadSignalMapping(par, key.c_str(), nullptr, r, dir);
    }
}

void bindFuncs(tInfo* par, tRBS* r, const std::string& key, int dir)
{
    if (r->flags & RBS_F_DictDefPrefixECU) {
        char** ecus = InfoGetKeyList(par, key.c_str(), INFO_KEYLIST_CHILDNAMES);
        RBS_BindFuncs(par, key.c_str(), ecus, r, dir);
        StrVec_Free(ecus);
    } else {
        RBS_BindFuncs(par, key.c_str(), nullptr, r, dir);
    }
}

/* One instance from the keys below "RBS.<n>.": false ends the reading. */
bool readInstance(tInfo* par, int n)
{
    tRBS* r = &sims[n];
    const std::string P = "RBS." + std::to_string(n) + ".";
    const char* bus = iGetStringDef(par, (P + "BusType").c_str(), "FlexRay");
    const int kind = !strcasecmp(bus, "CAN") ? RBS_BUS_CAN : !strcasecmp(bus, "CANFD") ? RBS_BUS_CANFD : RBS_BUS_FlexRay;
    const char* cfg = iGetStringDef(par, (P + "ConfigFile").c_str(), nullptr);
    if (cfg == nullptr)
        return false;
    const char* found = RBS_FindFile(cfg, R_OK, nullptr);
    if (found == nullptr) {
        LogErrF(EC_Init, "RBS %d: Config file '%s' not found", n, cfg);
        return false;
    }
    const std::string path = found;
    // A simulation read before is replaced as a whole: its frames and ECUs came from the old
    // description.
    RBS_Delete(r);
    r->kind = kind;
    r->nr = n;
    r->descFName = strdup(path.c_str());
    if (r->descFName == nullptr || (r->desc = InfoCreate()) == nullptr) {
        free(r->descFName);
        r->descFName = nullptr;
        return false;
    }
    if (RBS_ReadFile(r->desc, path.c_str(), isCAN(r) ? "CANParameters" : "FlexRayParameters", 1, 3,
                     &BusInfoVersion) < 0) {
        InfoDestroy(r->desc);
        r->desc = nullptr;
        free(r->descFName);
        r->descFName = nullptr;
        return false;
    }
    r->varInfoFName = strdup(varInfoName(path.c_str()).c_str());
    RBS_Func_BindParam(par, r, P.c_str(), "RxHook", RBS_REG_Hook, RBS_HK_RxHook, &r->RxHook.func, &r->RxHook.bind,
                       nullptr, nullptr);
    RBS_Func_BindParam(par, r, P.c_str(), "TxHook", RBS_REG_Hook, RBS_HK_TxHook, &r->TxHook.func, &r->TxHook.bind,
                       nullptr, nullptr);
    setHeap(r->prefix, iGetStringDef(par, (P + "Prefix").c_str(), nullptr));
    setHeap(r->gwPrefix, iGetStringDef(par, (P + "GwPrefix").c_str(), nullptr));
    r->flags = readFlags(par, P);
    r->initTxDataValue = iGetIntDef(par, (P + "InitTxDataValue").c_str(), 0);
    for (int s = 0; s < RBS_SS_nStates; s++)
        r->sigStateCode[s] = static_cast<uint8_t>(iGetIntDef(par, (P + "SigState." + kStateNames[s]).c_str(), s));
    r->secoc = iRead_SecOCParameters(par, P.c_str());
    if (isCAN(r))
        CAN_If_Config(r, par, ("RBS." + std::to_string(n)).c_str());
    else
        FR_If_Config();
    if (r->secoc)
        SecOC_LinkPDUs(static_cast<tSecOC*>(r->secoc));
    readMappings(par, r, P + "TxMap", 1, r->TxMap, r->nTxMap);
    readMappings(par, r, P + "RxMap", 0, r->RxMap, r->nRxMap);
    readMappings(par, r, P + "GwMap", 2, r->GwMap, r->nGwMap);
    bindFuncs(par, r, P + "Tx", 1);
    bindFuncs(par, r, P + "Rx", 0);
    return true;
}

} // namespace

/* ---------------- Instances ---------------- */

int RBS_ModuleInit(void)
{
    for (tRBS& r : sims)
        r = tRBS{};
    RBS_HookFunc_Clear();
    CAN_If_Init();
    FR_If_Init();
    return 0;
}

int RBS_Config_Read(tInfo* par, const char* prefix)
{
    tInfo* src = par;
    if (par != nullptr) {
        const std::string key = std::string(prefix ? prefix : "") + (prefix ? "." : "") + "RBSParameters";
        if (const char* name = iGetStringDef(par, key.c_str(), nullptr)) {
            const int rv = loadTop(configFile, name);
            if (rv < 0 || rv == 1)
                return rv < 0 ? rv : 0;
            src = configFile.inf;
        }
    } else {
        const int rv = loadTop(configFile, "RBSParameters");
        if (rv < 0 || rv == 1)
            return rv < 0 ? rv : 0;
        src = configFile.inf;
    }
    int n = 0;
    while (n < RBS_MAX_SIM && readInstance(src, n))
        n++;
    // Slots of an earlier, longer reading are no longer configured.
    for (int i = n; i < nSims; i++)
        RBS_Delete(&sims[i]);
    nSims = n;
    // A simulation beyond the table was dropped without a word.
    const std::string more = "RBS." + std::to_string(RBS_MAX_SIM) + ".ConfigFile";
    if (n == RBS_MAX_SIM && iGetStringDef(src, more.c_str(), nullptr) != nullptr) {
        LogErrF(EC_Init, "RBS: more than %d simulations configured ('%s' and beyond are not run)", RBS_MAX_SIM,
                more.c_str());
        return -1;
    }
    /* the files read now, read whole: their misspelt keys are named once */
    if (src == configFile.inf)
        iWarnNearMisses(src, SimCore.Dir.Project);
    for (int i = 0; i < n; i++)
        if (sims[i].desc)
            iWarnNearMisses(sims[i].desc, SimCore.Dir.Project);
    return 0;
}

tRBS* RBS_GetInstance(int index)
{
    return index >= 0 && index < nSims ? &sims[index] : nullptr;
}

int RBS_GetCount(void)
{
    return nSims;
}

int RBS_Bus_PrepareAll(void)
{
    int rv = 0;
    for (int i = 0; i < nSims; i++)
        rv = isCAN(&sims[i]) ? CAN_If_Prepare() : FR_If_Prepare();
    return rv;
}

namespace {

int moveAll(uint8_t to)
{
    int rv = 0;
    for (int i = 0; i < nSims; i++) {
        tRBS* r = &sims[i];
        if (r->prevState == to) {
            rv = 0;
            continue;
        }
        r->state = r->prevState = to;
        if (to == RBS_STATE_Running)
            rv = isCAN(r) ? CAN_If_Start() : FR_If_Start();
        else
            rv = isCAN(r) ? CAN_If_Stop() : FR_If_Stop();
    }
    return rv;
}

} // namespace

int RBS_Bus_StartAll(void)
{
    return moveAll(RBS_STATE_Running);
}

int RBS_Bus_StopAll(void)
{
    return moveAll(RBS_STATE_Stopped);
}

/* ---------------- Lifecycle ---------------- */

int RBS_Param_Get(tInfo* par, const char* prefix)
{
    std::string name = "RBSParameters";
    if (par != nullptr) {
        const std::string key = std::string(prefix ? prefix : "") + (prefix ? "." : "") + "RBSParameters";
        const char* v = iGetStringDef(par, key.c_str(), nullptr);
        if (v == nullptr)
            return 0;
        name = v;
    }
    const int rv = loadTop(paramFile, name.c_str());
    if (rv < 0)
        return rv;
    if (rv == 1)
        return 0;
    int result = 0;
    for (int i = 0; i < nSims; i++) {
        tRBS* r = &sims[i];
        if (r->prevState != RBS_STATE_Stopped) {
            r->state = r->prevState = RBS_STATE_Stopped;
            if ((isCAN(r) ? CAN_If_Stop() : FR_If_Stop()) != 0)
                result = -4;
        }
    }
    initPending = 1;
    for (int i = 0; i < nSims; i++) {
        if (isCAN(&sims[i]))
            CAN_If_TearDown();
        else
            FR_If_TearDown();
        RBS_Delete(&sims[i]);
    }
    if (result != 0)
        return result;
    bool cardInit = false;
    for (int n = 0; n < RBS_MAX_SIM && !cardInit; n++) {
        const std::string key = "RBS." + std::to_string(n) + ".BusType";
        const char* bus = iGetStringDef(paramFile.inf, key.c_str(), "FlexRay");
        if (strcasecmp(bus, "CAN") != 0 && strcasecmp(bus, "CANFD") != 0) {
            cardInit = true;
            if (FR_If_CardInit() != 0)
                return -5;
        }
    }
    return 0;
}

int RBS_Init(void)
{
    if (!initPending)
        return 0;
    initPending = 0;
    if (nSims == 0) {
        RBS_DeclQuants();
        return 0;
    }
    bool fr = false;
    for (int i = 0; i < nSims; i++)
        fr = fr || !isCAN(&sims[i]);
    if (fr && FR_If_Open() != 0)
        return -1;
    int rv = 0;
    for (int i = 0; i < nSims; i++)
        if ((isCAN(&sims[i]) ? CAN_If_Prepare() : FR_If_Prepare()) != 0)
            rv = -2;
    if (rv != 0)
        return rv;
    RBS_DeclQuants();
    if (fr && FR_If_CardStart() != 0)
        return -3;
    for (int i = 0; i < nSims; i++) {
        tRBS* r = &sims[i];
        if (r->prevState == RBS_STATE_Running)
            continue;
        r->state = r->prevState = RBS_STATE_Running;
        if ((isCAN(r) ? CAN_If_Start() : FR_If_Start()) != 0)
            rv = -4;
    }
    return rv;
}

namespace {

int mapList(tRBS* r, tRBSSignalFunc** list, int n)
{
    int rv = 0;
    for (int i = 0; i < n; i++) {
        tRBSSignalFunc* sf = list[i];
        if (sf == nullptr || sf->kind != 1 || sf->text == nullptr)
            continue;
        int type = 0;
        sf->qAddr = DDictLookup(sf->text, &type, nullptr, nullptr);
        sf->qType = type;
        if (sf->qAddr == nullptr) {
            rv = -1;
            if (r->flags & RBS_F_WarnDictErrors)
                LogWarnF(EC_General, "RBS: Failed to map signal %s to quantity %s%s", sf->key, sf->text, "");
            else
                Log("RBS: Failed to map signal %s to quantity %s%s", sf->key, sf->text, "\n");
        }
    }
    return rv;
}

/* Compiles a trigger once and takes its first value as the previous one, so no edge fires in
 * the first cycle. */
void prepareTrigger(tRBS* r, tRBSTrigger* t, const char* what, const char* name)
{
    if (t == nullptr || t->condition == nullptr)
        return;
    if (t->compiled == nullptr && UDF_Compile(&t->compiled, t->condition, nullptr) < 0) {
        t->compiled = nullptr;
        LogWarnF(EC_General, "RBS %d: Failed to create Trigger for %s %s", r->nr, what, name);
        return;
    }
    double v = 0;
    t->value = (t->compiled && UDF_Eval(t->compiled, &v) == 0 && v != 0) ? 1 : 0;
    t->prevValue = t->value;
}

} // namespace

int RBS_MapQuants(void)
{
    int rv = 0;
    for (int i = 0; i < nSims; i++) {
        tRBS* r = &sims[i];
        if (mapList(r, r->TxMap, r->nTxMap) < 0)
            rv = -1;
        if (mapList(r, r->RxMap, r->nRxMap) < 0)
            rv = -1;
        if (mapList(r, r->GwMap, r->nGwMap) < 0)
            rv = -1;
        if (r->flags & RBS_F_PDUMode) {
            for (int e = 0; e < r->nECUs; e++) {
                tRBSECU* ecu = r->ECUs[e];
                if (ecu == nullptr || !ecu->simulated)
                    continue;
                // The gateway array keeps one slot per PDU, NULL where there is no copy.
                for (int k = 0; ecu->PDUs && k < ecu->nPDUs; k++) {
                    tRBSPDU* p = ecu->gwPDUs && ecu->gwPDUs[k] ? ecu->gwPDUs[k] : ecu->PDUs[k];
                    if (p)
                        prepareTrigger(r, p->trigger, "PDU", p->name);
                }
            }
        } else {
            for (int f = 0; f < r->nTxFrames; f++)
                if (r->TxFrames[f])
                    prepareTrigger(r, r->TxFrames[f]->trigger, "frame", r->TxFrames[f]->name);
        }
    }
    return rv;
}

int RBS_SetState(int index, uint8_t state)
{
    tRBS* r = RBS_GetInstance(index);
    if (r == nullptr)
        return -1;
    r->state = state;
    return 0;
}

int RBS_GetState(int index, uint8_t* state)
{
    tRBS* r = RBS_GetInstance(index);
    if (r == nullptr || state == nullptr)
        return -1;
    *state = r->state;
    return 0;
}

namespace {

tRBSECU* findECU(int index, const char* name)
{
    tRBS* r = RBS_GetInstance(index);
    if (r == nullptr || r->ECUs == nullptr || name == nullptr)
        return nullptr;
    for (int i = 0; i < r->nECUs; i++)
        if (r->ECUs[i] && r->ECUs[i]->name && strcmp(r->ECUs[i]->name, name) == 0)
            return r->ECUs[i];
    return nullptr;
}

} // namespace

int RBS_SetECUState(int index, const char* ecuName, uint8_t state)
{
    tRBSECU* e = findECU(index, ecuName);
    if (e == nullptr)
        return -1;
    e->state = state;
    return 0;
}

int RBS_GetECUState(int index, const char* ecuName, uint8_t* state)
{
    tRBSECU* e = findECU(index, ecuName);
    if (e == nullptr || state == nullptr)
        return -1;
    *state = e->state;
    return 0;
}

void RBS_Delete(tRBS* r)
{
    if (r == nullptr)
        return;
    RBS_QuantsDetachRecords(r);
    free(r->descFName);
    free(r->varInfoFName);
    InfoDestroy(r->desc);
    RBS_SignalFuncList_Delete(r->TxMap, r->nTxMap);
    RBS_SignalFuncList_Delete(r->RxMap, r->nRxMap);
    RBS_SignalFuncList_Delete(r->GwMap, r->nGwMap);
    for (int i = 0; i < r->nTxFrames; i++)
        RBS_Frame_Delete(r, r->TxFrames[i]);
    for (int i = 0; i < r->nRxFrames; i++)
        RBS_Frame_Delete(r, r->RxFrames[i]);
    free(r->TxFrames);
    free(r->RxFrames);
    SecOC_Delete(static_cast<tSecOC*>(r->secoc));
    RBS_NameReg_Delete(r->nameReg);
    free(r->prefix);
    free(r->gwPrefix);
    RBS_ECUs_Delete(r);
    FR_If_FreeRoutes(r->frRoutes, r->nFrRoutes);
    // The CAN layer's own cleanup also empties its hook registry, which user code filled
    // before the descriptions were read: the simulation's routing and slots are freed here.
    for (int i = 0; i < r->nRoutes; i++)
        free(r->routes[i].dest);
    free(r->routes);
    free(r->rxIndex);
    if (isCAN(r)) {
        for (tRBSIfSlot& s : r->CCs.can) {
            free(s.name);
            free(s.prefix);
        }
    } else {
        for (tRBSCC& cc : r->CCs.fr) {
            free(cc.chiFName);
            free(cc.chiText);
            free(cc.prefix);
        }
    }
    const int nr = r->nr;
    *r = tRBS{};
    r->nr = nr;
}

void RBS_Cleanup(void)
{
    for (int i = 0; i < nSims; i++)
        RBS_Delete(&sims[i]);
    nSims = 0;
    RBS_FuncReg_Cleanup();
    configFile.clear();
    paramFile.clear();
    initPending = 0;
}
