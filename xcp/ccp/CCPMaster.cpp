/*
 * The CCP master's frame: module state, ECU records, the phases the application frame calls,
 * the CCPParameters and DAQParameters files, the ECU set-up of a test-run start and the
 * operations offered to application code (see CCP.h for threads and the module lock).
 *
 * Design notes: life of an ECU record.
 * - Records are allocated one by one and keep their address until CCP_Cleanup: the quantity
 *   "CCP.Time.DAQ" points into one, so a table that shrinks frees the dropped records'
 *   contents (database, names, transport) but keeps their memory for a later growth.
 * - They live across test runs with their transport, protocol state and database; an ASAP2
 *   file is imported again only when its modification time changed.
 * - The set-up rebuilds the table under the exclusive module lock; the main thread's phases
 *   only try the lock and skip a cycle while it is held, the front-end handler and the CAN
 *   driver entry wait for it.
 * - An ECU whose transport could not be made keeps its record: its protocol and DAQ steps are
 *   skipped, its commands refused with the notice 0x1300 (-3).
 */
#include "xcp/ccp/ccpInt.h"

#include "core/Core.h"
#include "params/Params.h"
#include "quantities/DDict.h"
#include "xcp/master/XCP.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <atomic>
#include <shared_mutex>
#include <string>
#include <vector>

tCCPModule CCPMod = {0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, 0, -1, 0, -1};

namespace {
/* ECUs of one parameter file: "nECU" sizes the ECU table. */
constexpr int kMaxECU = 256;

std::shared_mutex                        modLock;
std::vector<std::unique_ptr<tCCP_ECU>>   ecuPool;   /* records by number; [0, nECU) in use */
std::vector<std::unique_ptr<tCCP_ASAP2Map>> mapKeys;
int                                      calcResult = 0;
/* no ECU and no announcement due since the table was last emptied: the cycle phases pass
 * without the lock (a run without CCP). Cleared under the lock by the first set-up that takes
 * it; set again only where the table is emptied. */
std::atomic<bool>                        tableIdle{true};

int noCanDriver(int, int, const tCCP_CANFrame*)
{
    return -1;
}

void setStr(char*& dst, const char* v)
{
    free(dst);
    dst = v ? Str_Dup(v) : nullptr;
}

bool sameStr(const char* a, const char* b)
{
    return (!a && !b) || (a && b && strcmp(a, b) == 0);
}

std::string key(const char* prefix, const std::string& name)
{
    return (prefix && prefix[0]) ? std::string(prefix) + "." + name : name;
}

void freeFrames(int32_t& n, char**& req, char**& rep)
{
    StrVec_Free(req);
    StrVec_Free(rep);
    req = rep = nullptr;
    n = 0;
}

void readFrames(tInfo* inf, const std::string& base, const char* kind, int32_t& n, char**& req, char**& rep)
{
    freeFrames(n, req, rep);
    int cnt = iGetIntDef(inf, (base + "n" + kind).c_str(), 0);
    /* a table and a look-up per frame: bounded as the XCP master's */
    if (cnt > 1024) {
        LogErrF(EC_Init, "CCP: %sn%s = %d exceeds the limit of %d frames", base.c_str(), kind, cnt, 1024);
        return;
    }
    if (cnt <= 0)
        return;
    std::vector<const char*> a((size_t)cnt + 1, nullptr), b((size_t)cnt + 1, nullptr);
    for (int k = 0; k < cnt; k++) {
        std::string f = base + kind + "." + std::to_string(k) + ".";
        a[(size_t)k] = iGetStringDef(inf, (f + "Request").c_str(), "");
        b[(size_t)k] = iGetStringDef(inf, (f + "ExpReply").c_str(), "");
    }
    req = StrVec_Dup(a.data());
    rep = StrVec_Dup(b.data());
    n = req && rep ? cnt : 0;
}

/* A parameter file into a new object; NULL on failure with *rv -2 (no object) or -3. */
tInfo* readInfo(const char* path, const char* label, bool quiet, int* rv)
{
    tInfo* inf = InfoCreate();
    if (!inf) {
        *rv = -2;
        return nullptr;
    }
    const tInfoMsgList* msgs = nullptr;
    int                 r = iReadFile(quiet ? &msgs : nullptr, inf, path, label);
    if (r < 0) {
        InfoDestroy(inf);
        *rv = -3;
        return nullptr;
    }
    *rv = 0;
    return inf;
}

void freeTable(void)
{
    for (int n = CCPMod.nECU - 1; n >= 0; n--)
        CCP_ECU_Free(n);
    CCPMod.nECU = 0;
}

/* An identifier with bit 31 for an extended one: above the range of a signed int key. */
uint32_t canId(tInfo* inf, const std::string& k)
{
    const char* v = iGetStringDef(inf, k.c_str(), nullptr);
    return v ? (uint32_t)strtoull(v, nullptr, 0) : 0;
}

/* Step 5 of the set-up for ECU n. */
void readEcu(int n, tInfo* inf, const char* prefix)
{
    tCCP_ECU&         e = *ecuPool[(size_t)n];
    const std::string b = key(prefix, "ECU." + std::to_string(n) + ".");
    auto              k = [&](const char* name) { return b + name; };
    setStr(e.Name, iGetStringDef(inf, k("Name").c_str(), "(null)"));
    e.Addr = iGetIntDef(inf, k("Addr").c_str(), 0);

    const char* given = iGetString(inf, k("ASAP2_File").c_str());
    char*       found = CCP_FindDataFile(given);
    if (!found) {
        CCP_ECU_FreeASAP2(n);
        setStr(e.ASAP2File, given);
    } else if (!(sameStr(found, e.ASAP2Path) && EnvUtils_FileModTime(found) == e.ASAP2Time)) {
        CCP_ECU_FreeASAP2(n);
        setStr(e.ASAP2File, given);
        setStr(e.ASAP2Path, found);
    }
    free(found);

    const int      slot = iGetIntDef(inf, k("CAN_Slot").c_str(), 0);
    const int      ch = iGetIntDef(inf, k("CAN_Ch").c_str(), 0);
    const uint32_t cro = canId(inf, k("CAN_ID_CRO"));
    const uint32_t dto = canId(inf, k("CAN_ID_DTO"));
    bool           made = false;
    if (e.CAN) {
        e.CAN->Slot = slot;
        e.CAN->Channel = ch;
        e.CAN->CroId = cro;
        e.CAN->DtoId = dto;
    } else {
        e.CAN = CCP_CAN_New(cro, dto, 0, CCPMod.SendHook, slot, ch);
        if (!e.CAN) {
            LogErrF(EC_General, "CCP: Init failed for ECU %d (Addr=0x%x, Name=%s)", n, (unsigned)e.Addr, e.Name);
            return;
        }
        made = true;
    }
    e.CAN->Flags = iGetIntDef(inf, k("OnlyByteODT").c_str(), 0) != 0 ? 1u : 0u;
    e.CAN->SampleRateMin = iGetIntDef(inf, k("SampleRateMin").c_str(), 1);
    e.CAN->EventChannel = iGetIntDef(inf, k("EventChannel").c_str(), 1);
    e.DAQTimeoutFactor = XCP_DAQTimeoutValue(iGetStringDef(inf, k("DAQ_Timeout").c_str(), "enabled"));
    readFrames(inf, b, "InitFrame", e.nInitFrame, e.InitReq, e.InitRep);
    readFrames(inf, b, "ResetFrame", e.nResetFrame, e.ResetReq, e.ResetRep);
    if (made) {
        e.State = e.ReportedState = 0;
        ccpClearDAQ(e);
        e.RepeatMax[0] = 2;
        e.RepeatMax[1] = 2;
        e.RepeatMax[2] = 1;
    }
}

/* Step 4: the table resized to want records. */
void resize(int want)
{
    for (int n = CCPMod.nECU - 1; n >= want; n--)
        CCP_ECU_Free(n);
    while ((int)ecuPool.size() < want) {
        auto e = std::make_unique<tCCP_ECU>();
        ecuPool.push_back(std::move(e));
    }
    for (int n = CCPMod.nECU; n < want; n++) {
        *ecuPool[(size_t)n] = tCCP_ECU{};
        ccpClearDAQ(*ecuPool[(size_t)n]);
    }
    CCPMod.nECU = want;
}

/* Step 7.1: a changed ASAP2 file into a new database; true when imported. */
bool importASAP2(int n)
{
    tCCP_ECU& e = *ecuPool[(size_t)n];
    if (!e.ASAP2Path)
        return false;
    const int64_t t = EnvUtils_FileModTime(e.ASAP2Path);
    if (t == e.ASAP2Time && e.ASAP2)
        return false;
    setenv("ASAP1B", "a", 1);
    A2L_FreeProject(e.ASAP2);
    e.ASAP2 = A2L_ReadFile(e.ASAP2Path, nullptr);
    if (!e.ASAP2) {
        LogErrF(EC_General, "CCP: Importing ASAP2 file failed");
        return false;
    }
    A2L_DeclQuantsOf(e.ASAP2, 0, nullptr);
    DDefDouble(nullptr, "CCP.Time.DAQ", "s", &e.DAQTime, DVA_None);
    e.ASAP2Time = t;
    e.ASAP2Announce = 1;
    return true;
}

} // namespace

/* ---------------- records ---------------- */

tCCP_ECU* CCP_GetECU(int n)
{
    return n >= 0 && n < CCPMod.nECU ? ecuPool[(size_t)n].get() : nullptr;
}

void ccpLockShared(void)
{
    modLock.lock_shared();
}

void ccpUnlockShared(void)
{
    modLock.unlock_shared();
}

void CCP_ECU_FreeASAP2(int n)
{
    tCCP_ECU* e = CCP_GetECU(n);
    if (!e)
        return;
    A2L_FreeProject(e->ASAP2);
    e->ASAP2 = nullptr;
    setStr(e->ASAP2File, nullptr);
    setStr(e->ASAP2Path, nullptr);
    e->ASAP2Time = 0;
    e->ASAP2Announce = 1;
}

void CCP_ECU_Free(int n)
{
    tCCP_ECU* e = CCP_GetECU(n);
    if (!e)
        return;
    CCP_ECU_FreeASAP2(n);
    CCP_CAN_Delete(e->CAN);
    e->CAN = nullptr;
    setStr(e->Name, nullptr);
    freeFrames(e->nInitFrame, e->InitReq, e->InitRep);
    freeFrames(e->nResetFrame, e->ResetReq, e->ResetRep);
}

/* ---------------- files ---------------- */

char* CCP_FindDataFile(const char* name)
{
    /* the same search as the XCP master's, from the project folder */
    return XCP_FindParamFile(name);
}

int CCP_ReadDAQParameters(tInfo* params, const char* k)
{
    const char* name = params && k ? iGetStringDef(params, k, nullptr) : nullptr;
    if (!name || !name[0])
        return 0;
    char* path = CCP_FindDataFile(name);
    if (!path) {
        LogWarnF(EC_Init, "CCP: Unable to find DAQParameters file '%s'", name);
        return -1;
    }
    const int64_t t = EnvUtils_FileModTime(path);
    if (CCPMod.DAQParamInf && t == CCPMod.DAQParamTime && sameStr(path, CCPMod.DAQParamPath)) {
        free(path);
        return 0;
    }
    tInfo* inf = InfoCreate();
    if (!inf) {
        free(path);
        return -2;
    }
    const tInfoMsgList* msgs = nullptr;
    int                 r = iReadFile(&msgs, inf, path, "DAQParameters");
    int                 rv = 0;
    if (r < 0) {
        LogErrF(EC_Init, "CCP: Could not read %s: %s", path, msgs && msgs->Count > 0 ? msgs->Msg[0].Text : "");
        rv = -3;
    } else if (r > 0) {
        LogWarnF(EC_General, "CCP: %d Errors while reading %s:", msgs ? msgs->Count : r, path);
        if (msgs)
            iPrintErrors(msgs);
        rv = -4;
    } else if (FileIdent_Check(inf, "DAQParameters", 1, 1, nullptr) < 0) {
        LogErrF(EC_Init, "DAQParameters: Illegal DAQParameters file '%s'", path);
        InfoDestroy(CCPMod.DAQParamInf);
        CCPMod.DAQParamInf = nullptr;
        rv = -5;
    }
    if (rv < 0) {
        InfoDestroy(inf);
        free(path);
        return rv;
    }
    InfoDestroy(CCPMod.DAQParamInf);
    CCPMod.DAQParamInf = inf;
    setStr(CCPMod.DAQParamPath, path);
    CCPMod.DAQParamTime = t;
    CCPMod.MapPending = 1;
    free(path);
    return 0;
}

/* ---------------- phases ---------------- */

int CCP_Init_First(tCCP_CANSendFunc sendHook)
{
    if (CCPMod.nECU > 0)
        return 0;
    CCPMod.SendHook = sendHook ? sendHook : noCanDriver;
    setStr(CCPMod.ParamKey, nullptr);
    setStr(CCPMod.ParamPath, nullptr);
    CCPMod.ParamTime = 0;
    InfoDestroy(CCPMod.ParamInf);
    CCPMod.ParamInf = nullptr;
    CCPMod.Reload = 0;
    InfoDestroy(CCPMod.DAQParamInf);
    CCPMod.DAQParamInf = nullptr;
    setStr(CCPMod.DAQParamPath, nullptr);
    CCPMod.DAQParamTime = 0;
    CCPMod.MapPending = 0;
    CCPMod.AnnounceECUs = 0;
    CCPMod.PendingWaitECU = -1;
    calcResult = 0;
    tableIdle.store(true, std::memory_order_release);
    if (CCP_CAN_Init() < 0)
        return -1;
    if (A2L_Init() < 0)
        return -2;
    return 0;
}

int CCP_Init(void)
{
    return 0;
}

int CCP_DeclQuants(void)
{
    return 0;
}

int CCP_TestRun_Start(tInfo* ecuParams, const char* prefix)
{
    const std::string k = key(prefix, "CCPParameters");
    const char*       value = ecuParams ? iGetStringDef(ecuParams, k.c_str(), nullptr) : nullptr;
    if (!value) {
        setStr(CCPMod.ParamKey, nullptr);
        setStr(CCPMod.ParamPath, nullptr);
        CCPMod.ParamTime = 0;
        return 0;
    }
    char* path = CCP_FindDataFile(value);
    if (!path) {
        LogErrF(EC_Init, "Unable to find CCPParameters file %s", value);
        return -1;
    }
    if (!SimCore_HasModuleName("ccp"))
        SimCore_AddModuleName("ccp");
    const int64_t t = EnvUtils_FileModTime(path);
    if (!sameStr(value, CCPMod.ParamKey) || !sameStr(path, CCPMod.ParamPath) || t > CCPMod.ParamTime ||
        !CCPMod.ParamInf) {
        int    rv = 0;
        tInfo* inf = readInfo(path, "CCPParameters", false, &rv);
        if (!inf) {
            free(path);
            return rv;
        }
        {
            /* the front-end handler may read the old object meanwhile */
            std::unique_lock<std::shared_mutex> lock(modLock);
            InfoDestroy(CCPMod.ParamInf);
            CCPMod.ParamInf = inf;
            CCPMod.Reload = 1;
        }
        CCP_ReadDAQParameters(ecuParams, "DAQParameters");
    }
    setStr(CCPMod.ParamKey, value);
    setStr(CCPMod.ParamPath, path);
    CCPMod.ParamTime = t;
    free(path);
    return 0;
}

int CCP_ECU_Setup(tInfo* params, const char* prefix)
{
    if (CCPMod.nECU == 0 && !CCPMod.ParamInf && !params)
        return 0;
    std::unique_lock<std::shared_mutex> lock(modLock);
    tableIdle.store(false, std::memory_order_release);
    tInfo* inf = params;
    if (inf) {
        CCPMod.Reload = 1;
    } else {
        if (CCPMod.ParamInf && CCPMod.ParamPath && EnvUtils_FileModTime(CCPMod.ParamPath) != CCPMod.ParamTime) {
            int    rv = 0;
            tInfo* again = readInfo(CCPMod.ParamPath, "CCPParameters", true, &rv);
            if (again) {
                InfoDestroy(CCPMod.ParamInf);
                CCPMod.ParamInf = again;
                CCPMod.ParamTime = EnvUtils_FileModTime(CCPMod.ParamPath);
                CCPMod.Reload = 1;
            } else if (rv == -2) {
                return -2;
            }
        }
        inf = CCPMod.ParamInf;
    }
    if (inf && CCPMod.Reload) {
        CCP_ReadDAQParameters(inf, "DAQParameters");
        int want = iGetIntDef(inf, key(prefix, "nECU").c_str(), 0);
        if (want < 0)
            want = 0;
        if (want > kMaxECU) {
            LogErrF(EC_Init, "CCP: nECU = %d exceeds the limit of %d ECUs", want, kMaxECU);
            return -1;
        }
        try {
            resize(want);
        } catch (const std::bad_alloc&) {
            LogErrF(EC_Init, "CCP: no memory for %d ECUs", want);
            return -1;
        }
        for (int n = 0; n < CCPMod.nECU; n++)
            readEcu(n, inf, prefix);
        CCPMod.AnnounceECUs = 1;
    }
    /* a file read now, not an object a caller passed: its misspelt keys are named once */
    const bool freshFile = CCPMod.Reload && inf && inf == CCPMod.ParamInf;
    CCPMod.Reload = 0;

    bool declared = false;
    bool mapsRead = false;
    for (int n = 0; n < CCPMod.nECU; n++) {
        tCCP_ECU&  e = *ecuPool[(size_t)n];
        const bool imported = importASAP2(n);
        declared = declared || imported;
        if (!e.ASAP2Path && !e.ASAP2) {
            const std::string why = XCP_ParamFileWhy(e.ASAP2File);
            if (!why.empty())
                LogErrF(EC_General, "CCP: ASAP2 file '%s' cannot be read: %s", e.ASAP2File, why.c_str());
            else if (e.ASAP2File && e.ASAP2File[0])
                LogErrF(EC_General, "CCP: ASAP2 file '%s' not found", e.ASAP2File);
            else
                LogErrF(EC_General, "CCP: no ASAP2 file specified");
        }
        if (e.StartWait != 0)
            e.StartWait = 2;
        if (n == CCPMod.PendingWaitECU) {
            e.StartWait = 1;
            CCPMod.PendingWaitECU = -1;
        }
        /* a new database has lost the mappings of the old one: apply them again as well */
        if (CCPMod.DAQParamInf && (CCPMod.MapPending || imported) && e.ASAP2) {
            const std::string mk = "ECU." + std::to_string(n) + ".ASAP2_Mapping";
            const char**      lines = iGetTextOpt(CCPMod.DAQParamInf, mk.c_str());
            if (lines && lines[0])
                XCP_MapLines(e.ASAP2, lines, "CCP", "!!!");
            free(lines);
            mapsRead = true;
        }
    }
    CCPMod.MapPending = 0;
    for (auto& m : mapKeys)
        CCP_ASAP2Map_Resolve(inf, m.get());
    if (freshFile)
        iWarnNearMisses(inf, SimCore.Dir.Project);
    /* the DAQParameters file's keys are its ECUs' mappings (each key named once per read) */
    if (mapsRead)
        iWarnNearMisses(CCPMod.DAQParamInf, SimCore.Dir.Project);
    if (declared)
        DDictReady();
    return 0;
}

int CCP_In(void)
{
    if (tableIdle.load(std::memory_order_acquire))
        return 0;
    std::shared_lock<std::shared_mutex> lock(modLock, std::try_to_lock);
    if (!lock.owns_lock())
        return 0;
    for (int n = 0; n < CCPMod.nECU; n++) {
        tCCP_ECU& e = *ecuPool[(size_t)n];
        if (!e.CAN)
            continue;
        CCP_CAN_Process(e.CAN);
        CCP_Protocol_Step(n);
        CCP_DAQ_Step(n);
    }
    return 0;
}

int CCP_Calc(void)
{
    if (tableIdle.load(std::memory_order_acquire)) {
        calcResult = 0;   /* what the pass over no ECU would leave */
        return 0;
    }
    std::shared_lock<std::shared_mutex> lock(modLock, std::try_to_lock);
    if (!lock.owns_lock())
        return calcResult;
    if (CCPMod.AnnounceECUs == 1) {
        if (CCPMod.nECU > 0)
            CCP_GUI_SendECUList();
        CCPMod.AnnounceECUs = 2;
    }
    int rv = 0;
    for (int n = 0; n < CCPMod.nECU; n++) {
        tCCP_ECU& e = *ecuPool[(size_t)n];
        if (e.ASAP2Announce == 1) {
            CCP_GUI_SendASAP2File(n);
            CCP_GUI_SendVarList(n);
            e.ASAP2Announce = 2;
        }
        if (e.StartWait == 1 || e.StartWait == 2) {
            CCP_GUI_SendStartWait(n);
            e.StartWait = 3;
        } else if (e.StartWait == 3) {
            if (e.State >= CCP_ST_DAQ_RUNNING)
                e.StartWait = 4;
        } else if (e.StartWait == 4) {
            e.StartWait = 0;
        }
        if (e.State == CCP_ST_ERROR) {
            /* once per error state: the calc phase runs every cycle */
            if (!e.ErrorLogged)
                LogErrF(EC_General, "CCP Error ECU %d", n);
            e.ErrorLogged = 1;
            rv = -1;
        } else {
            e.ErrorLogged = 0;
            if (e.StartWait != 0)
                rv = 1;
        }
    }
    calcResult = rv;
    return rv;
}

int CCP_Out(void)
{
    if (tableIdle.load(std::memory_order_acquire))
        return 0;
    std::shared_lock<std::shared_mutex> lock(modLock, std::try_to_lock);
    if (!lock.owns_lock())
        return 0;
    for (int n = 0; n < CCPMod.nECU; n++)
        if (ecuPool[(size_t)n]->State != ecuPool[(size_t)n]->ReportedState)
            CCP_GUI_SendState(n);
    return 0;
}

void CCP_End(void)
{
    std::unique_lock<std::shared_mutex> lock(modLock);
    for (int n = 0; n < CCPMod.nECU; n++)
        CCP_ECU_Free(n);
}

void CCP_Cleanup(void)
{
    {
        std::unique_lock<std::shared_mutex> lock(modLock);
        freeTable();
        ecuPool.clear();
        mapKeys.clear();
        CCPMod.SendHook = nullptr;
    }
    InfoDestroy(CCPMod.ParamInf);
    CCPMod.ParamInf = nullptr;
    InfoDestroy(CCPMod.DAQParamInf);
    CCPMod.DAQParamInf = nullptr;
    setStr(CCPMod.ParamKey, nullptr);
    setStr(CCPMod.ParamPath, nullptr);
    setStr(CCPMod.DAQParamPath, nullptr);
    CCPMod.ParamTime = CCPMod.DAQParamTime = 0;
    CCPMod.AnnounceECUs = 0;
    CCPMod.PendingWaitECU = -1;
    CCPMod.FEChannel = -1;
    calcResult = 0;
    tableIdle.store(true, std::memory_order_release);
}

/* ---------------- offered to application code ---------------- */

int CCP_CAN_Recv(const tCCP_CANFrame* f)
{
    std::shared_lock<std::shared_mutex> lock(modLock);
    for (int n = 0; n < CCPMod.nECU; n++) {
        tCCP_CAN* t = ecuPool[(size_t)n]->CAN;
        if (!t)
            continue;
        int rv = CCP_CAN_Receive(t, f);
        if (rv >= 0)
            return rv;
    }
    return -1;
}

int CCP_SendCmd(int ecu, int origin, int cmd, const uint8_t* params, int len, int repeats)
{
    tCCP_ECU* e = CCP_GetECU(ecu);
    if (!e)
        return -1;
    const int plen = len < 0 || len > 6 ? 6 : len;
    const int ctr = e->CAN ? CCP_CAN_SendCmd(e->CAN, origin, cmd, params, len) : -3;
    if (ctr < 0) {
        /* an ECU without transport refuses every command the same way */
        if (origin == 1 || !e->CAN)
            CCP_GUI_SendNotice(0x1300, ecu, cmd, 0, ctr, params, params ? plen : 0);
        return -1;
    }
    e->Repeat[ctr] = repeats;
    return ctr;
}

int CCP_ECU_ProcessRx(int ecu)
{
    tCCP_ECU* e = CCP_GetECU(ecu);
    return e ? CCP_CAN_Process(e->CAN) : -1;
}

/* ---------------- mapping keys ---------------- */

tCCP_ASAP2Map* CCP_ASAP2Map_Add(const char* k)
{
    int ecu = -1, used = 0;
    if (!k || sscanf(k, "ECU.%d.%n", &ecu, &used) != 1 || used == 0) {
        LogErrF(EC_Init, "Missing ECU number in ASAP2 mapping '%s'", k ? k : "");
        return nullptr;
    }
    auto m = std::make_unique<tCCP_ASAP2Map>();
    m->ECU = ecu;
    m->Key = k;
    m->Ref = tA2LVarRef{};
    mapKeys.push_back(std::move(m));
    return mapKeys.back().get();
}

int CCP_ASAP2Map_Resolve(tInfo* params, tCCP_ASAP2Map* m)
{
    if (!m)
        return -1;
    m->Ref = tA2LVarRef{};
    tCCP_ECU* e = CCP_GetECU(m->ECU);
    if (!e) {
        LogErrF(EC_Init, "ASAP2 mapping '%s' refers to invalid ECU", m->Key);
        return -1;
    }
    tInfo*      inf = params ? params : CCPMod.ParamInf;
    const char* name = inf ? iGetStringDef(inf, m->Key, nullptr) : nullptr;
    if (!name || !name[0]) {
        LogErrF(EC_Init, "No ASAP2 mapping for key '%s'", m->Key);
        return -1;
    }
    tA2LVarRef ref{};
    if (!e->ASAP2 || A2L_VarRef(e->ASAP2, name, &ref) < 0) {
        LogErrF(EC_Init, "No such ASAP2 variable: '%s'", name);
        return -1;
    }
    m->Ref = ref;
    return 0;
}

double CCP_ASAP2Map_Get(const tCCP_ASAP2Map* m)
{
    return m && m->Ref.Project ? A2L_VarGet(&m->Ref) : 0.0;
}

void CCP_ASAP2Map_Set(const tCCP_ASAP2Map* m, double v)
{
    if (m && m->Ref.Project)
        A2L_VarSet(&m->Ref, v);
}
