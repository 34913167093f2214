/*
 * The XCP master's frame: module state, ECU records, phase functions, the XCPParameters file
 * and the ECU set-up of a test-run start (see XCP.h for threads and the module lock).
 *
 * Design notes: life of an ECU record.
 * - Records are made zeroed by the set-up when nECU grows and freed (XCP_ECU_Free) when it
 *   shrinks, at XCP_End and XCP_Cleanup. They live across test runs: a connected ECU stays
 *   connected, its protocol session, ASAP2 database and storage slot are only rebuilt when
 *   their inputs changed (ASAP2 file path or time, key list, ASAP2Parameters file).
 * - An unchanged XCPParameters file (same key value, path, not newer) is not read again and
 *   the ECU keys are not read again; the per-ECU import, storage and start steps still run.
 * - Parameter files are looked for beside the project, not beside the working directory:
 *   the program never changes into the project folder.
 */
#include "xcp/master/XCP.h"
#include "xcp/master/xcpMasterInt.h"

#include "xcp/a2l/A2L.h"
#include "xcp/a2l/XCPData.h"
#include "xcp/protocol/XCPStore.h"

#include "core/Core.h"
#include "params/Params.h"
#include "platform/Platform.h"
#include "quantities/DDict.h"

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Everything here works on this one module object. XCP_TestRun_Start loads the parameter file,
// XCP_ECU_Setup turns its keys into ECU records, imports their databases and prepares storage, and
// from then on XCP_In receives and decodes, XCP_Calc answers front-end requests and XCP_Out
// reports changed states. The set-up and the phases meet through the module lock and PhaseGuard:
// above 2 the phases stay out, and 1 asks XCP_Calc to send the ECU list. Slow storage preparation
// can be handed to a worker through a job ring. XCP_End frees the records, XCP_Cleanup the table
// and parameter objects too.
tXCPModule XCPMod;

namespace {
/* ECUs of one parameter file: "nECU" sizes the ECU table. */
constexpr int kMaxECU = 256;
/* Init and reset frames of an ECU ("nInitFrame", "nResetFrame"). */
constexpr int kMaxFrames = 1024;

/* The module lock. The main thread's phases only try it, every pass: a flag, so that a pass
 * costs no mutex pair. Whoever waits for it (the set-up, the front-end handler, the end) takes
 * the recursive mutex first, which queues the waiters and lets a holder lock again, then the
 * flag, which a phase holds for one call only. */
std::recursive_mutex modWait;
// Counts nested XCP_Lock calls of the owning thread. The flag is taken on the step from 0 to 1 and
// given back on the step to 0.
int                  modDepth = 0;   /* under modWait */
std::atomic<bool>    modHeld{false};
bool                 modLockMade = false;   /* the module is initialised: the phases may run */

// Fails at once when the flag is held, even by the calling thread, so a phase must not be called
// from code that holds the module lock. A true result obliges the caller to call modUnlock on
// every way out.
bool tryModLock()
{
    return modLockMade && !modHeld.exchange(true, std::memory_order_acquire);
}

void modUnlock()
{
    modHeld.store(false, std::memory_order_release);
}

/* The "xcpdaq" worker's job ring: kind in the low, ECU in the high 32 bits. The worker sleeps
 * on daqCv until a job is put or it is told to stop, so its end is joined at once. */
enum { DAQ_RING = 64 };
uint64_t                daqRing[DAQ_RING];
// Read and write positions, both under daqLock. Equal positions mean an empty ring, so one slot
// stays unused and at most 63 of the 64 slots hold jobs.
int                     daqRd = 0, daqWr = 0;
std::mutex               daqLock;
std::condition_variable  daqCv;
bool                     daqLockMade = false;
// Cleared under daqLock once the worker exists, because the worker tests it in its wait condition.
// A change outside the lock could fall between that test and the sleep, and the wake-up would be
// lost.
std::atomic<int> daqRun{0};
int              daqKind = -1;
bool             daqThreaded = false;

// Stands in when XCP_Init_First gets no send function: a send then fails with -1 instead of
// calling through NULL.
int noCanDriver(int, int, const tXCPCanMsg*)
{
    return -1;
}

void ensureModLock()
{
    if (!modLockMade)   /* written once, at the first init: the phases read it unlocked */
        modLockMade = true;
}

// The old string is freed before the new one is copied, so v must not point into dst. A NULL v
// just clears the field.
void setStr(char*& dst, const char* v)
{
    free(dst);
    dst = v ? Str_Dup(v) : nullptr;
}

// Two NULLs count as equal, a NULL and an empty string do not.
bool sameStr(const char* a, const char* b)
{
    return (!a && !b) || (a && b && strcmp(a, b) == 0);
}

bool readable(const std::string& p)
{
    return !p.empty() && EnvUtils_IsFile(p.c_str()) && access(p.c_str(), R_OK) == 0;
}

std::string hostName()
{
    char buf[256] = "";
    if (Plat_HostName(buf, sizeof buf) != 0)
        buf[0] = '\0';
    return buf;
}

/* Keys below the ECU: "[prefix.]ECU.<n>.<name>". */
struct EcuKeys {
    // Base holds the fixed part with its final dot. Prefix "Car" and n = 2 give "Car.ECU.2.", and
    // no prefix gives "ECU.2.".
    std::string Base;
    std::string K;
    EcuKeys(const char* prefix, int n)
    {
        if (prefix && prefix[0])
            Base = std::string(prefix) + ".";
        Base += "ECU." + std::to_string(n) + ".";
    }
    // The returned text lives in K and is overwritten by the next call, so two keys from the same
    // object cannot be used side by side in one expression.
    const char* operator()(const char* name)
    {
        K = Base + name;
        return K.c_str();
    }
};

std::string modKey(const char* prefix, const char* name)
{
    return (prefix && prefix[0]) ? std::string(prefix) + "." + name : std::string(name);
}

void freeFrames(int& n, char**& req, char**& rep)
{
    StrVec_Free(req);
    StrVec_Free(rep);
    req = rep = nullptr;
    n = 0;
}

// With either list NULL the result is true only if both are. An absent key list therefore differs
// from an empty one, as ownedLines returns them, and a change between the two rebuilds the ECU's
// database.
bool sameList(char** a, char** b)
{
    if (!a || !b)
        return a == b;
    int i = 0;
    for (; a[i] && b[i]; i++)
        if (strcmp(a[i], b[i]) != 0)
            return false;
    return !a[i] && !b[i];
}

/* The lines of a text key as an owned list: empty when the key has no lines, NULL when absent. */
char** ownedLines(tInfo* inf, const char* key)
{
    if (!iKeyExists(inf, key))
        return nullptr;
    // The pointer array is this function's to free, but only after StrVec_Dup has walked it.
    const char** lines = iGetTextOpt(inf, key);
    static const char* none[] = {nullptr};
    char** copy = StrVec_Dup(lines ? const_cast<char**>(lines) : const_cast<char**>(none));
    free(lines);
    return copy;
}

/* Reads a parameter file into a new object: the object, or NULL with *rv set as the Parts
 * number the failures (-2 creation, -3 read failure). Read messages are logged. */
tInfo* readParamFile(const char* path, const char* label, int* rv)
{
    tInfo* inf = InfoCreate();
    if (!inf) {
        *rv = -2;
        return nullptr;
    }
    const tInfoMsgList* msgs = nullptr;
    int                 r = iReadFile(&msgs, inf, path, label);
    if (r < 0) {
        InfoDestroy(inf);
        *rv = -3;
        return nullptr;
    }
    // A positive result counts read errors: they are printed and the object is kept all the same.
    // XCP_ReadASAP2Params is stricter and rejects such a file.
    if (r > 0 && msgs)
        iPrintErrors(msgs);
    *rv = 0;
    return inf;
}

int readXCPParameters(const char* path)
{
    int    rv = 0;
    tInfo* inf = readParamFile(path, "XCPParameters", &rv);
    if (!inf)
        return rv;
    // A second file named after the host is merged over the first, so "XCPParams" on host "rig1"
    // is combined with "XCPParams.rig1". Without a host name this step is left out.
    std::string host = std::string(path) + "." + hostName();
    const tInfoMsgList* msgs = nullptr;
    if (!hostName().empty() && iMergeFile(&msgs, inf, host.c_str(), "XCPParameters") < 0) {
        InfoDestroy(inf);
        return -3;
    }
    if (FileIdent_Check(inf, "XCPParameters", 1, 2, nullptr) < 0) {
        LogErrF(EC_Init, "XCPParameters: Illegal XCPParameters file '%s'", path);
        InfoDestroy(inf);
        return -4;
    }
    // The old object goes only after the new one was read, merged and identified, so a failure in
    // here leaves XCPMod.ParamInf untouched. Pointers to values of the old object end here.
    // ParamsChanged makes the next set-up read the ECU table again.
    InfoDestroy(XCPMod.ParamInf);
    XCPMod.ParamInf = inf;
    XCPMod.ParamsChanged = 1;
    return 0;
}

/* A DAQParameters file: found, and read again only when its path or time changed. Fills path,
 * time and object; true when it was read now. */
bool readDAQFile(const char* name, int hi, char*& pathOut, int64_t& timeOut, tInfo*& infOut, int* ver)
{
    if (!name || !name[0])
        return false;
    char* path = XCP_FindParamFile(name);
    if (!path) {
        LogWarnF(EC_Init, "XCP: Unable to find DAQParameters file '%s'", name);
        return false;
    }
    int64_t t = EnvUtils_FileModTime(path);
    // The times are compared for equality, so a file replaced by an older copy is read again too.
    if (infOut && sameStr(path, pathOut) && t == timeOut) {
        free(path);
        return false;
    }
    tInfo*              d = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    int                 r = d ? iReadFile(&msgs, d, path, "DAQParameters") : -1;
    bool                ok = r >= 0;
    if (!ok)
        LogErrF(EC_Init, "XCP: Could not read %s: %s", path, strerror(errno));
    if (r > 0 && msgs) {
        LogWarnF(EC_General, "XCP: %d Errors while reading %s:", r, path);
        iPrintErrors(msgs);
    }
    if (ok) {
        // A file that cannot be read leaves the old object in place. Once the read worked, the old
        // object is dropped even if the identification then fails, and with infOut NULL the next
        // call tries the file again although path and time may match.
        InfoDestroy(infOut);
        infOut = nullptr;
        if (FileIdent_Check(d, "DAQParameters", 1, hi, ver) < 0) {
            LogErrF(EC_Init, "DAQParameters: Illegal DAQParameters file '%s'", path);
            ok = false;
        }
    }
    if (!ok) {
        InfoDestroy(d);
        free(path);
        return false;
    }
    infOut = d;
    setStr(pathOut, path);
    timeOut = t;
    free(path);
    return true;
}

void readGlobalDAQParams(tInfo* inf, const char* prefix)
{
    const char* name = iGetStringDef(inf, modKey(prefix, "DAQParameters").c_str(), nullptr);
    // The flag stays set until the end of XCP_ECU_Setup, which applies the ECUs' mapping lines
    // from this file while it is set.
    if (readDAQFile(name, 1, XCPMod.DAQParamPath, XCPMod.DAQParamTime, XCPMod.DAQParamInf, nullptr))
        XCPMod.DAQParamJustRead = 1;
}

/* The ECU's own DAQParameters file (configuration source 3): re-read only when it changed. */
void readEcuDAQParams(int n, tInfo* inf, const char* prefix)
{
    tXCPECU&    e = XCPMod.ECU[n];
    EcuKeys     k(prefix, n);
    // A name set in FEDAQParamName takes precedence over the key. With configuration source 3,
    // XCP_TestRun_End drops it, so it lasts for one test run.
    const char* name = e.FEDAQParamName ? e.FEDAQParamName : iGetStringDef(inf, k("DAQParameters"), nullptr);
    if (readDAQFile(name, 2, e.DAQPPath, e.DAQPTime, e.DAQPInf, &e.DAQPVersion))
        e.DAQPRead = 1;
}

void readStorageKeys(tXCPECU& e, tInfo* inf, EcuKeys& k)
{
    tXCPStorageSettings& s = *e.Storage;
    s.SaveMode = XCP_SaveModeValue(iGetStringDef(inf, k("SaveMode"), "off"));
    if (s.SaveCtrl != 2)
        setStr(s.File, iGetStringDef(inf, k("SaveFile"), nullptr));
    s.SaveCtrl = XCP_SaveCtrlValue(iGetStringDef(inf, k("SaveCtrl"), "auto"));
    const char* mode = iGetStringDef(inf, k("DAQ_Mode"), "normal");
    s.BlockMode = strcmp(mode, "block") == 0;
    s.DAQ_MinAddr = iGetIntDef(inf, k("DAQ_MinAddr"), 0);
    // The default end lies 4096 above the start, so DAQ_MinAddr = 256 alone gives 4352.
    s.DAQ_MaxAddr = iGetIntDef(inf, k("DAQ_MaxAddr"), s.DAQ_MinAddr + 4096);
    s.DAQ_BufCapacity = iGetIntDef(inf, k("DAQ_BufCapacity"), 20);
    // Without this key the ranges of the last reading stay as they were.
    if (iKeyExists(inf, k("DAQ_AddrRange"))) {
        for (auto& r : s.AddrRange)
            r[0] = r[1] = 0;
        const char** lines = iGetTextOpt(inf, k("DAQ_AddrRange"));
        for (int i = 0; lines && lines[i]; i++) {
            int idx = -1, a = 0, b = 0, c = -1;
            // "%i" takes decimal, 0x and octal numbers. "1 0x100 0x1FF" converts three values and
            // sets range 1 to 256, 511 and -1, the last being the mark for an absent fourth
            // number. Lines with fewer than three numbers or an index outside the table are
            // skipped.
            int got = sscanf(lines[i], "%i %i %i %i", &idx, &a, &b, &c);
            if (got < 3 || idx < 0 || idx >= XCP_MAX_ADDR_RANGES)
                continue;
            s.AddrRange[idx][0] = a;
            s.AddrRange[idx][1] = b;
            s.AddrRange[idx][2] = got >= 4 ? c : -1;
        }
        free(lines);
    }
}

void readFrames(tInfo* inf, EcuKeys& k, const char* countKey, const char* kind, int& n, char**& req, char**& rep)
{
    // The old frames go first and n is set last, so every early return leaves a count of 0 with
    // both lists NULL.
    freeFrames(n, req, rep);
    int cnt = iGetIntDef(inf, k(countKey), 0);
    if (cnt > kMaxFrames) {
        /* a table and a look-up per frame: 2e9 asked for 32 GB */
        LogErrF(EC_Init, "XCP: %s = %d exceeds the limit of %d frames", k(countKey), cnt, kMaxFrames);
        return;
    }
    if (cnt <= 0)
        return;
    // The extra zeroed element ends each list with NULL.
    req = static_cast<char**>(calloc((size_t)cnt + 1, sizeof(char*)));
    rep = static_cast<char**>(calloc((size_t)cnt + 1, sizeof(char*)));
    if (!req || !rep) {
        free(req);
        free(rep);
        req = rep = nullptr;
        return;
    }
    for (int i = 0; i < cnt; i++) {
        std::string base = std::string(kind) + "." + std::to_string(i) + ".";
        // An absent key yields an empty string, which keeps request i and its expected reply at
        // the same index. For i = 0 and kind "InitFrame" the key below the ECU is
        // "InitFrame.0.Request".
        req[i] = Str_Dup(iGetStringDef(inf, k((base + "Request").c_str()), ""));
        rep[i] = Str_Dup(iGetStringDef(inf, k((base + "ExpReply").c_str()), ""));
    }
    n = cnt;
}

// Sets e.TransportKind as a side effect and returns the name to configure with. A missing or
// unknown layer is logged and gives XCP_TK_UNSUPPORTED with the text "NULL", so the caller never
// gets a NULL pointer.
const char* transportName(tXCPECU& e, int n, const char* tl)
{
    static const struct {
        const char* Name;
        int         Kind;
    } kinds[] = {{"CAN", XCP_TL_CAN}, {"Ethernet", XCP_TL_ETH}, {"FlexRay", XCP_TL_FLX}, {"USB", XCP_TL_USB}};
    if (!tl || !tl[0]) {
        LogErrF(EC_General, "XCP: No Transport Layer specified for ECU #%d (%s)", n, e.Name ? e.Name : "");
        e.TransportKind = XCP_TK_UNSUPPORTED;
        return "NULL";
    }
    if (strcmp(tl, "SxI") == 0) {
        LogErrF(EC_General, "XCP on SxI n.y.i. (ECU #%d)", n);
        e.TransportKind = XCP_TL_SXI;
        return tl;
    }
    for (const auto& t : kinds)
        if (strcmp(tl, t.Name) == 0) {
            e.TransportKind = t.Kind;
            return tl;
        }
    LogErrF(EC_General, "XCP: Unsupported Transport Layer %s (ECU #%d)", tl, n);
    e.TransportKind = XCP_TK_UNSUPPORTED;
    return "NULL";
}

// Disconnects before deleting, and clears the pointer so that a second call does nothing. The
// other functions take a NULL Prot as an ECU without a session.
void closeSession(tXCPECU& e)
{
    if (e.Prot) {
        XCPProt_Disconnect(e.Prot);
        XCPProt_Delete(e.Prot);
        e.Prot = nullptr;
    }
}

/* Steps 1 to 6 of an ECU's parameter reading; -1 ends the set-up. Without connect (the key
 * check) the transport of a newly configured ECU is configured but not opened. */
int readEcu(int n, tInfo* inf, const char* prefix, bool connect)
{
    tXCPECU& e = XCPMod.ECU[n];
    EcuKeys  k(prefix, n);
    // Both blocks are made once and kept with the record across test runs. XCP_ECU_Free releases
    // them.
    if (!e.Wait)
        e.Wait = static_cast<tXCPWait*>(calloc(1, sizeof(tXCPWait)));
    if (!e.Storage)
        e.Storage = static_cast<tXCPStorageSettings*>(calloc(1, sizeof(tXCPStorageSettings)));
    if (!e.Wait || !e.Storage) {
        LogErrF(EC_General, "XCP: %s", strerror(errno));
        return -1;
    }
    setStr(e.Name, iGetStringDef(inf, k("Name"), "(null)"));
    const char* given = iGetString(inf, k("ASAP2_File"));
    char*       found = given && given[0] ? XCP_FindParamFile(given) : nullptr;
    // An ECU with its own ASAP2Parameters file switches the whole module to configuration source
    // 3, not just this ECU.
    if (iKeyHasValue(inf, k("ASAP2Parameters"))) {
        XCPMod.ConfigSource = 3;
        if (XCP_ReadASAP2Params(n) < 0) {
            free(found);
            return -1;
        }
    }
    // The database and the session survive only if path, file time and key list are all unchanged.
    // Any difference closes the session and frees the database below.
    bool same = found && sameStr(found, e.ASAP2FilePath) && EnvUtils_FileModTime(found) == e.ASAP2FileTime;
    const char* filter = iGetStringDef(inf, k("ASAP2_Filter"), "import");
    e.KeyFilter = strcmp(filter, "ddict") == 0 ? 0 : 1;
    char** keys = ownedLines(inf, k("ASAP2_Keys"));
    if (same && sameList(keys, e.KeyList)) {
        StrVec_Free(keys);
    } else {
        closeSession(e);
        // This also sets ASAP2FileTime to 0, so the time comparison further down sees a change and
        // configures the new session.
        XCP_ECU_FreeASAP2(n);
        e.TransportState = 0;
        if (found) {
            setStr(e.ASAP2FileGiven, given);
            setStr(e.ASAP2FilePath, found);
            // The record takes over the list here. In the other branches keys is still local and
            // has to be freed.
            e.KeyList = keys;
            e.ReImport = 1;
        } else {
            setStr(e.ASAP2FileGiven, given);
            StrVec_Free(keys);
        }
    }

    e.Repeat2xMax = iGetIntDef(inf, k("ErrorHandling.Repeat2xMax"), 2);
    e.RepeatNxMax = iGetIntDef(inf, k("ErrorHandling.RepeatNxMax"), -1);
    e.DAQTimeoutFactor = XCP_DAQTimeoutValue(iGetStringDef(inf, k("ErrorHandling.DAQ_Timeout"), "enabled"));
    e.ErrTimeout = iGetDoubleDef(inf, k("ErrorHandling.Timeout"), 5.0);
    /* the waits take a negative limit as none: a key must not make the start wait for ever */
    if (!std::isfinite(e.ErrTimeout) || e.ErrTimeout < 0) {
        LogErrF(EC_Init, "XCP: %s = %g is not a time-out in seconds (finite, at or above 0)",
                k("ErrorHandling.Timeout"), e.ErrTimeout);
        e.ErrTimeout = 5.0;
    }
    const char* tl = transportName(e, n, iGetStringDef(inf, k("TransportLayer"), nullptr));
    e.AutoReset = iGetLongDef(inf, k("TransportLayer.AutoReset"), 0);

    // Prot is NULL for a new ECU and after closeSession above. If no session can be made the
    // function still returns 0, so the remaining ECUs are read, but this one's storage keys and
    // frames are not.
    if (!e.Prot) {
        e.Prot = e.TransportKind >= 0 ? XCPProt_New(e.TransportKind) : nullptr;
        if (!e.Prot) {
            LogErrF(EC_General, "XCP: Init failed for ECU %d (Name=%s)", n, e.Name);
            free(found);
            return 0;
        }
        e.SessionState = e.ReportedSessionState = e.CmdState = 0;
    }

    e.ASAP2Changed = 0;
    if (found) {
        int64_t t = EnvUtils_FileModTime(found);
        if (t != e.ASAP2FileTime) {
            e.ASAP2Changed = 1;
            e.ASAP2FileTime = t;
            A2L_FreeXCPData(e.XCPData);
            e.XCPData = A2L_ReadXCPData(found);
            if (!e.XCPData)
                LogErrF(EC_General, "XCP: Importing XCP Transport Layer Configuration from ASAP2 file failed");
            char kp[XCP_KEY_PREFIX_SIZE];
            snprintf(kp, sizeof kp, "%s", k.Base.c_str());
            XCPProt_Configure(e.Prot, inf, kp, tl, e.XCPData);
            // Without connect TransportState stays 0 for a session just made, and the loop in
            // XCP_ECU_Setup opens the transport when it sees that value.
            if (connect) {
                XCPProt_Connect(e.Prot);
                e.TransportState = 1;
            }
        }
    } else if (!e.ASAP2) {
        const std::string why = XCP_ParamFileWhy(given);
        if (!why.empty())
            LogErrF(EC_General, "XCP: ASAP2 file '%s' cannot be read: %s", given, why.c_str());
        else if (given && given[0])
            LogErrF(EC_General, "XCP: ASAP2 file '%s' not found", given);
        else
            LogErrF(EC_General, "XCP: no ASAP2 file specified");
    }
    free(found);

    readStorageKeys(e, inf, k);
    readFrames(inf, k, "nInitFrame", "InitFrame", e.nInitFrame, e.InitFrameRequest, e.InitFrameExpReply);
    readFrames(inf, k, "nResetFrame", "ResetFrame", e.nResetFrame, e.ResetFrameRequest, e.ResetFrameExpReply);
    return 0;
}

void importASAP2(int n)
{
    tXCPECU& e = XCPMod.ECU[n];
    // Without an ASAP2 path there is still a source if the ECU's ASAP2Parameters object is due for
    // import. In all other cases the function returns and leaves the present database alone.
    if (!e.ASAP2FilePath && !(XCPMod.ConfigSource == 3 && e.A2PInf && e.ReImport))
        return;
    A2L_FreeProject(e.ASAP2);
    e.ASAP2 = nullptr;
    // The parameter object is used only under source 3 and with ReImport set, otherwise the ASAP2
    // file is read. The key list takes effect only with KeyFilter 1; with 0 both the reader and
    // the declaration get NULL.
    if (XCPMod.ConfigSource < 3 || !e.A2PInf || !e.ReImport)
        e.ASAP2 = A2L_ReadFile(e.ASAP2FilePath, e.KeyFilter == 1 ? e.KeyList : nullptr);
    else
        e.ASAP2 = A2L_ReadParams(e.A2PInf, nullptr);
    if (e.ASAP2) {
        // An ECU named "Engine" gets the prefix "XCP.Engine." and the time quantity
        // "XCP.Engine.Time.DAQ", unless A2L_DeclQuants returns a prefix of its own, which then
        // replaces the first part.
        std::string pfx = std::string("XCP.") + (e.Name ? e.Name : "(null)") + ".";
        const char* got = A2L_DeclQuants(e.ASAP2, pfx.c_str(), e.KeyFilter == 1 ? e.KeyList : nullptr);
        std::string timeName = std::string(got ? got : pfx.c_str()) + "Time.DAQ";
        DDefDouble(nullptr, timeName.c_str(), "s", &e.TimeLastDTO, DVA_None);
    } else {
        LogErrF(EC_General, "XCP: Importing ASAP2 Parameters failed");
    }
    e.ASAP2Changed = 0;
}

void setupStorageLocked(int n)
{
    tXCPECU& e = XCPMod.ECU[n];
    tXCPStorageSettings* s = e.Storage;
    if (!s || s->SaveMode == 0 || !e.ASAP2FileGiven || !e.ASAP2FileGiven[0])
        return;
    if (s->SaveCtrl == 2) {
        if (!s->DSFile)
            s->DSFile = SimCore.DStore.File;
        // Under SaveCtrl 2 the handle is the ASAP2 database itself, borrowed and not a tXCPStore.
        // That is why startEcu and XCP_ECU_Free test SaveCtrl before they cast the handle, and why
        // XCP_ECU_FreeASAP2 clears it before freeing the database.
        s->Handle = e.ASAP2;
        /* a measurement that runs on from the last test run */
        if (int rv = xcpm::dstoreNextRun(e); rv != 0)
            XCP_GUI_SendError(n, 0, rv);
        return;
    }
    // In session state 80 the present store is kept, so the set-up does not replace it.
    if (s->Handle && e.SessionState == 80)
        return;
    if (s->Handle)
        XCPStore_Delete(static_cast<tXCPStore*>(s->Handle));
    // Only block mode has a computed buffer size; -1 is passed for the normal mode.
    int size = s->BlockMode ? XCP_BlockBufferSize(s->DAQ_MinAddr, s->DAQ_MaxAddr, s->DAQ_BufCapacity) : -1;
    s->Handle = XCPStore_New(s->File, e.ASAP2, size);
    s->State = s->SaveCtrl == 1 ? 1 : 0;
    if (!s->Handle)
        LogErrF(EC_General, "XCP: Failed to initialize storage");
}

/* Under the module lock: the storage settings (slot, state) it writes are read by the main
 * thread's phases (XCP_In decodes into the slot, XCP_Out reports the state). */
void setupStorage(int n)
{
    XCP_Lock();
    setupStorageLocked(n);
    XCP_Unlock();
}

/* Polls the session state every 10 ms while cond holds, at most maxSec (negative: no limit);
 * true when cond stopped holding. */
template <typename Cond>
bool waitWhile(Cond cond, double maxSec)
{
    // The condition is tested before the time, so a limit of 0 still gives it one chance. Do not
    // wait with the module lock held: XCP_In needs that lock to run XCP_Session, and the state
    // waited for might never change.
    double t0 = SysGetTime();
    while (cond()) {
        if (maxSec >= 0 && SysGetTime() - t0 >= maxSec)
            return false;
        SysSleepUs(10000);
    }
    return true;
}

void sendDisconnect(tXCPECU& e)
{
    // CmdState becomes 2 when the command was accepted for sending and 0 when it was not.
    e.CmdState = SendCmd(e.Prot, 3, 0xFE, nullptr, 0) == 0 ? 2 : 0;
}

/* Stops a running acquisition of an ECU started by the set-up. */
void stopEcu(int n)
{
    tXCPECU& e = XCPMod.ECU[n];
    XCP_GUI_SendDAQState(n, "stopped");
    // Setting 81 requests the stop, and a state of 64 or below ends the wait. A time-out is only
    // logged: the disconnect is sent and the state reset to 0 either way.
    e.SessionState = 81;
    if (!waitWhile([&] { return e.SessionState > 64; }, e.ErrTimeout))
        LogWarnF(EC_General, "XCP:  ECU #%d - Stopping DAQ failed (Timeout)", n);
    sendDisconnect(e);
    e.SessionState = 0;
    XCP_GUI_SendStatus(n);
}

// Runs in the set-up's thread and blocks until the acquisition is started or has failed. It sets
// session states and waits for them to move on, so the phases have to keep running meanwhile. Each
// failure path ends in fail(), which disconnects, resets the state to 0 and reports it.
void startEcu(int n)
{
    tXCPECU& e = XCPMod.ECU[n];
    auto     fail = [&] {
        sendDisconnect(e);
        e.SessionState = 0;
        XCP_GUI_SendStatus(n);
    };
    // An acquisition still running is stopped first. State 0 then leads into the connect branch
    // below, after a pause of 10,000,000 microseconds, that is 10 s.
    if (e.SessionState >= 80) {
        XCP_GUI_SendDAQState(n, "stopped");
        XCP_GUI_SendStatus(n);
        e.SessionState = 81;
        if (!waitWhile([&] { return e.SessionState > 64; }, e.ErrTimeout))
            LogWarnF(EC_General, "XCP:  ECU #%d - Stopping DAQ failed (Timeout)", n);
        sendDisconnect(e);
        e.SessionState = 0;
        SysSleepUs(10000000);
    }
    if (e.SessionState < 1) {
        e.StepCounter = 0;
        XCPProt_ResetQueues(e.Prot);
        uint8_t mode = 0;
        e.CmdState = SendCmd(e.Prot, 3, 0xFF, &mode, 1) == 0 ? 2 : 0;
        // The state may already have moved on between the send and this test. Writing 1 without
        // looking would throw that progress away.
        if (e.SessionState < 1)
            e.SessionState = 1;
        else
            XCP_GUI_SendStatus(n);
        if (!waitWhile([&] { return e.SessionState <= 1; }, e.ErrTimeout)) {
            LogErrF(EC_General, "XCP: Cannot connect to ECU #%d (Timeout)", n);
            fail();
            return;
        }
    }
    // State 41 is taken as ready and skips the list reset. Any other state clears the old lists
    // and closes the store's file before new lists are set up.
    if (e.SessionState == 41) {
        XCP_GUI_SendECUInfo(n);
    } else {
        XCPProt_ResetDaqLists(e.Prot);
        XCP_DAQListFree(n);
        e.nDynDaq = 0;
        if (e.Storage && e.Storage->SaveCtrl != 2 && e.Storage->Handle)
            XCPStore_CloseFile(static_cast<tXCPStore*>(e.Storage->Handle), e.AcqStartTime);
        e.StepCounter = 0;
        // An ECU that does not support command 0xD6 is not sent it and enters at state 17 instead
        // of 16.
        if (e.Prot->CmdSupported[0xD6]) {
            e.CmdState = SendCmd(e.Prot, 3, 0xD6, nullptr, 0) == 0 ? 2 : 0;
            e.SessionState = 16;
        } else {
            e.SessionState = 17;
        }
    }
    // The negative limit means no time-out here: the wait ends when the state rises above 40 or
    // falls to 2 or below. The test after it tells the two apart.
    waitWhile([&] { return e.SessionState <= 40 && e.SessionState > 2; }, -1);
    if (e.SessionState <= 2) {
        LogErrF(EC_General, "XCP: ECU #%d - DAQ Lists not ready (Timeout)", n);
        fail();
        return;
    }
    if (XCP_PrepareDAQLists(n) < 0) {
        LogErrF(EC_General, "XCP: ECU #%d - Preparing DAQ Lists failed", n);
        fail();
        return;
    }
    // The lock covers just this call. Held any longer, it would keep the phases out during the
    // polling loop that follows. A negative result is sent to the front end but does not end the
    // start.
    XCP_Lock();
    int rv = XCP_StoragePrepare(n);
    XCP_Unlock();
    if (rv < 0)
        XCP_GUI_SendError(n, 0, rv);
    if (e.SessionState == 41)
        e.SessionState = 48;
    // Polls every 10 ms without a limit of its own. States 47, 63 and those up to 2 are failures,
    // so they are tested before the exit for states above 63.
    for (;;) {
        if (e.SessionState == 47) {
            e.SessionState = 32;
            fail();
            return;
        }
        if (e.SessionState == 63) {
            e.SessionState = 2;
            fail();
            return;
        }
        if (e.SessionState <= 2) {
            fail();
            return;
        }
        if (e.SessionState > 63)
            break;
        SysSleepUs(10000);
    }
    if (e.SessionState == 64)
        e.SessionState = 65;
    XCP_GUI_SendStatus(n);
}

void freeAllEcus()
{
    // Counts down because XCP_ECU_Free refuses an index at or above nECU: record i must still be
    // inside the count while it is freed and outside it afterwards. The table itself stays
    // allocated.
    for (int i = XCPMod.nECU - 1; i >= 0; i--) {
        XCP_ECU_Free(i);
        XCPMod.nECU = i;
    }
}

bool anyMapKeys(tInfo* inf, const char* prefix, int n)
{
    EcuKeys k(prefix, n);
    // True when at least one key exists below "ECU.<n>.Map". XCP_ECU_Setup uses this to decide
    // whether the records of XCP_ASAP2Map_Add are resolved at all.
    char**  keys = InfoGetKeyList(inf, k("Map"), 0);
    bool    any = keys && keys[0];
    StrVec_Free(keys);
    return any;
}

/* Steps 5 to 9 of the set-up: the ECU table from the keys (see readEcu for connect). 0, 1 when
 * there is no ECU (the set-up ends there), or negative. */
int readEcuTable(tInfo* inf, const char* prefix, bool connect)
{
    XCP_Lock();
    XCPMod.PhaseGuard = 3;
    int rv = 0;
    if (XCPMod.ConfigSource < 3)
        readGlobalDAQParams(inf, prefix);
    int want = iGetIntDef(inf, modKey(prefix, "nECU").c_str(), 0);
    if (want > kMaxECU) {
        LogErrF(EC_Init, "XCP: nECU = %d exceeds the limit of %d ECUs", want, kMaxECU);
        XCPMod.PhaseGuard = 0;
        XCP_Unlock();
        return -1;
    }
    // A negative count gives up the table as well, so the next test returns 1. With a count of 0
    // and an existing table the records are freed but the table is kept.
    if (want < 0) {
        freeAllEcus();
        free(XCPMod.ECU);
        XCPMod.ECU = nullptr;
        want = 0;
    }
    if (want == 0 && !XCPMod.ECU) {
        XCPMod.PhaseGuard = 0;
        XCPMod.ParamsChanged = 0;
        XCP_Unlock();
        return 1;
    }
    // Surplus records are freed before the realloc, which would otherwise cut them off together
    // with the memory they own.
    for (int i = XCPMod.nECU - 1; i >= want; i--) {
        XCP_ECU_Free(i);
        XCPMod.nECU = i;
    }
    if (want > 0) {
        // On failure the old table and nECU remain valid together. On success the records may have
        // moved, so a tXCPECU reference taken earlier must not be used after this.
        auto* t = static_cast<tXCPECU*>(realloc(static_cast<void*>(XCPMod.ECU), (size_t)want * sizeof(tXCPECU)));
        if (!t) {
            LogErrF(EC_General, "XCP: %s", strerror(errno));
            XCPMod.PhaseGuard = 0;
            XCP_Unlock();
            return -1;
        }
        // Only the added records are constructed: growing from 2 to 4 makes records 2 and 3 and
        // leaves the living sessions in 0 and 1 alone.
        for (int i = XCPMod.nECU; i < want; i++)
            new (&t[i]) tXCPECU{};
        XCPMod.ECU = t;
    }
    // Set before the loop, since XCP_ReadASAP2Params and XCP_ECU_FreeASAP2, called from readEcu,
    // ignore an index at or above nECU.
    XCPMod.nECU = want;
    for (int n = 0; n < XCPMod.nECU && rv == 0; n++)
        rv = readEcu(n, inf, prefix, connect);
    XCPMod.PhaseGuard = 1;
    XCP_Unlock();
    // ParamsChanged stays set after a failure, so the next set-up reads the table again.
    if (rv < 0)
        return rv;
    XCPMod.ParamsChanged = 0;
    return 0;
}

void daqWorker(void*)
{
    // Clearing daqRun ends the loop even if jobs are still in the ring; these are not carried out.
    while (daqRun) {
        bool     got = false;
        uint64_t job = 0;
        {
            std::unique_lock<std::mutex> lk(daqLock);
            daqCv.wait(lk, [] { return daqRd != daqWr || !daqRun; });
            if (daqRd != daqWr) {
                job = daqRing[daqRd];
                daqRd = (daqRd + 1) % DAQ_RING;
                got = true;
            }
        }
        // The job runs after daqLock was released, so others can put jobs while storage is
        // prepared. Kind 1 prepares storage, kind 0 does nothing and other kinds end the worker.
        if (got) {
            int kind = (int)(uint32_t)job;
            // The cast through int32_t brings a negative number back: -1 is packed as 0xFFFFFFFF
            // in the high half and comes out as -1.
            int ecu = (int)(int32_t)(job >> 32);
            if (kind == 1) {
                /* the storage it prepares is the main thread's from then on: under the module lock */
                XCP_Lock();
                const int rv = XCP_StoragePrepare(ecu);
                XCP_Unlock();
                if (rv < 0) {
                    std::lock_guard<std::mutex> lk(daqLock);
                    daqRun = 0;
                }
            } else if (kind != 0) {
                std::lock_guard<std::mutex> lk(daqLock);
                daqRun = 0;
            }
        }
    }
    KSTh_Exit(daqKind);
}

} // namespace

/* ---------------- module lock ---------------- */

void XCP_Lock(void)
{
    // The first lock also marks the module as initialised, and from then on the phases no longer
    // turn back for that reason.
    ensureModLock();
    modWait.lock();
    if (modDepth++ == 0)
        while (modHeld.exchange(true, std::memory_order_acquire))
            std::this_thread::yield();   /* a phase of the main thread is inside: one call */
}

void XCP_Unlock(void)
{
    // The flag is released before the mutex, so the next waiter finds it free unless a phase was
    // quicker. modDepth may only be touched while modWait is held.
    if (--modDepth == 0)
        modUnlock();
    modWait.unlock();
}

/* ---------------- key values ---------------- */

int XCP_DAQTimeoutValue(const char* v)
{
    // NULL and "enabled" give 3, "disabled" gives -1. Other text is read as a number in C
    // notation, so "0x10" is 16, and text without a number gives 0.
    if (!v || strcmp(v, "enabled") == 0)
        return 3;
    if (strcmp(v, "disabled") == 0)
        return -1;
    return (int)strtol(v, nullptr, 0);
}

int XCP_SaveModeValue(const char* v)
{
    if (!v || strcmp(v, "off") == 0)
        return 0;
    // "unzip" contains "zip" and has to be tested first. After it, "zip" gives 2, a text with both
    // "zip" and "transpose" gives 3, and any other text except "off" gives 1.
    if (strstr(v, "unzip"))
        return 1;
    if (strstr(v, "zip"))
        return strstr(v, "transpose") ? 3 : 2;
    return 1;
}

int XCP_SaveCtrlValue(const char* v)
{
    if (v && strcmp(v, "manual") == 0)
        return 1;
    if (v && strcmp(v, "dstore") == 0)
        return 2;
    return 0;
}

int XCP_BlockBufferSize(int minAddr, int maxAddr, int capacity)
{
    // The default range of 4096 with capacity 20 needs 81920 and gets 131072. A product of 0 or
    // less gives 1, and growth stops at 2^30, which still fits an int.
    int64_t want = (int64_t)(maxAddr - minAddr) * capacity;
    int64_t size = 1;
    /* the smallest power of two greater than the product: an exact power is doubled */
    while (size <= want && size < ((int64_t)1 << 30))
        size <<= 1;
    return (int)size;
}

/* ---------------- files ---------------- */

/* The places the search looks at for a name, in its order. */
static std::vector<std::string> paramFileCandidates(const char* name)
{
    // An absolute path is the only candidate and is not looked for elsewhere.
    if (EnvUtils_IsAbsPath(name))
        return {name};
    std::string proj = SimCore.Dir.Project[0] ? SimCore.Dir.Project : ".";
    std::string host = hostName();
    std::vector<std::string> cand = {EnvUtils_PathJoin(2, proj.c_str(), name),
                                     EnvUtils_PathJoin(3, proj.c_str(), "..", name)};
    std::string dataDir = EnvUtils_PathJoin(2, proj.c_str(), "Data");
    // The "Data" folder is taken from the project if it has one, otherwise from the folder above.
    // In Config and in Misc the general file comes before the host's own, so the general one wins
    // when both are readable.
    std::string root = EnvUtils_IsDir(dataDir.c_str()) ? proj : EnvUtils_PathJoin(2, proj.c_str(), "..");
    cand.push_back(EnvUtils_PathJoin(4, root.c_str(), "Data", "Config", name));
    cand.push_back(EnvUtils_PathJoin(5, root.c_str(), "Data", "Config", host.c_str(), name));
    cand.push_back(EnvUtils_PathJoin(4, root.c_str(), "Data", "Misc", name));
    cand.push_back(EnvUtils_PathJoin(5, root.c_str(), "Data", "Misc", host.c_str(), name));
    return cand;
}

// The first readable candidate wins. The result is a copy the caller frees, or NULL.
char* XCP_FindParamFile(const char* name)
{
    if (!name || !name[0])
        return nullptr;
    for (const std::string& c : paramFileCandidates(name))
        if (readable(c))
            return Str_Dup(c.c_str());
    return nullptr;
}

std::string XCP_ParamFileWhy(const char* name)
{
    if (!name || !name[0])
        return "";
    // Meant for a name XCP_FindParamFile has just failed on: a regular file met here is put down
    // to missing permission without another test. The first existing candidate decides, and an
    // empty result means that none exists.
    for (const std::string& c : paramFileCandidates(name)) {
        struct stat st;
        if (c.empty() || stat(c.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            return "'" + c + "' is a folder, not a file";
        if (!S_ISREG(st.st_mode))
            return "'" + c + "' is not a regular file";
        return "'" + c + "': " + std::strerror(EACCES);
    }
    return "";
}

// Returns 0 both for a file that is loaded and for an ECU that has none; negative values are
// failures. A new object sets ReImport, which makes the set-up rebuild the database from it.
int XCP_ReadASAP2Params(int n)
{
    if (n < 0 || n >= XCPMod.nECU || !XCPMod.ParamInf)
        return 0;
    tXCPECU&    e = XCPMod.ECU[n];
    EcuKeys     k(nullptr, n);
    const char* name = iGetStringDef(XCPMod.ParamInf, k("ASAP2Parameters"), nullptr);
    if (!name || !name[0])
        return 0;
    char* path = XCP_FindParamFile(name);
    if (!path) {
        LogWarnF(EC_Init, "XCP: ECU #%d - Unable to find ASAP2Parameters file '%s'", n, name);
        return -1;
    }
    int64_t t = EnvUtils_FileModTime(path);
    if (e.A2PInf && sameStr(path, e.A2PPath) && t == e.A2PTime) {
        free(path);
        return 0;
    }
    tInfo* inf = InfoCreate();
    if (!inf) {
        free(path);
        return -2;
    }
    const tInfoMsgList* msgs = nullptr;
    int                 r = iReadFile(&msgs, inf, path, "ASAP2Parameters");
    if (r < 0) {
        LogErrF(EC_Init, "XCP: Could not read %s: %s", path, strerror(errno));
        InfoDestroy(inf);
        free(path);
        return -3;
    }
    if (r > 0) {
        LogWarnF(EC_General, "XCP: %d Errors while reading %s:", r, path);
        if (msgs)
            iPrintErrors(msgs);
        // A file with read errors is rejected and the previous object stays in use. A failed
        // identification below drops the previous object as well.
        InfoDestroy(inf);
        free(path);
        return -4;
    }
    if (FileIdent_Check(inf, "ASAP2Parameters", 1, 1, &e.A2PVersion) < 0) {
        LogErrF(EC_Init, "ASAP2Parameters: Illegal ASAP2Parameters file '%s'", path);
        InfoDestroy(inf);
        InfoDestroy(e.A2PInf);
        e.A2PInf = nullptr;
        free(path);
        return -5;
    }
    InfoDestroy(e.A2PInf);
    e.A2PInf = inf;
    setStr(e.A2PPath, path);
    e.A2PTime = t;
    e.ReImport = 1;
    free(path);
    return 0;
}

/* ---------------- ECU records ---------------- */

void XCP_ECU_FreeASAP2(int n)
{
    if (n < 0 || n >= XCPMod.nECU)
        return;
    tXCPECU& e = XCPMod.ECU[n];
    // The storage handle may be this very database under SaveCtrl 2, so it is cleared before the
    // database goes.
    if (e.Storage && e.Storage->SaveCtrl == 2 && e.Storage->Handle == e.ASAP2)
        e.Storage->Handle = nullptr;
    A2L_FreeProject(e.ASAP2);
    e.ASAP2 = nullptr;
    A2L_FreeXCPData(e.XCPData);
    e.XCPData = nullptr;
    setStr(e.ASAP2FileGiven, nullptr);
    setStr(e.ASAP2FilePath, nullptr);
    StrVec_Free(e.KeyList);
    e.KeyList = nullptr;
    // A time of 0 makes the next reading treat the file as changed, and SendKeyList lets XCP_Calc
    // send the key list anew.
    e.ASAP2FileTime = 0;
    e.SendKeyList = 1;
}

void XCP_ECU_Free(int n)
{
    if (n < 0 || n >= XCPMod.nECU)
        return;
    tXCPECU& e = XCPMod.ECU[n];
    // The session goes first, while the rest of the record still exists.
    closeSession(e);
    XCP_ECU_FreeASAP2(n);
    XCP_DAQListFree(n);
    setStr(e.Name, nullptr);
    free(e.Wait);
    e.Wait = nullptr;
    freeFrames(e.nInitFrame, e.InitFrameRequest, e.InitFrameExpReply);
    freeFrames(e.nResetFrame, e.ResetFrameRequest, e.ResetFrameExpReply);
    e.EventLimitWarned = e.ProgFailWarned = 0;
    if (tXCPStorageSettings* s = e.Storage) {
        // Under SaveCtrl 2 there is no store to close or delete, since the handle is only
        // borrowed.
        if (s->SaveCtrl != 2) {
            if (s->Handle) {
                XCPStore_CloseFile(static_cast<tXCPStore*>(s->Handle), e.AcqStartTime);
                XCPStore_Delete(static_cast<tXCPStore*>(s->Handle));
            }
        }
        free(s->File);
        free(s->MeasList);
        free(s);
        e.Storage = nullptr;
    }
    InfoDestroy(e.A2PInf);
    InfoDestroy(e.DAQPInf);
    free(e.A2PPath);
    free(e.DAQPPath);
    free(e.FEDAQParamName);
    // Wipes the pointers just freed along with all states, so the slot can be freed again without
    // harm.
    e = tXCPECU{};
}

/* ---------------- phases ---------------- */

int XCP_Init_First(tXCPCanSendFunc canSend)
{
    // An existing table means the module is in use, and its state and send function are kept.
    // XCP_End leaves the table allocated, so only XCP_Cleanup or a negative ECU count opens this
    // way again.
    if (XCPMod.ECU)
        return 0;
    ensureModLock();
    XCP_CAN_Send = canSend ? canSend : noCanDriver;
    XCPMod.nECU = 0;
    setStr(XCPMod.ParamKeyValue, nullptr);
    setStr(XCPMod.ParamPath, nullptr);
    XCPMod.ParamTime = 0;
    InfoDestroy(XCPMod.ParamInf);
    XCPMod.ParamInf = nullptr;
    setStr(XCPMod.DAQParamPath, nullptr);
    XCPMod.DAQParamTime = 0;
    InfoDestroy(XCPMod.DAQParamInf);
    XCPMod.DAQParamInf = nullptr;
    XCPMod.DAQParamJustRead = 0;
    XCPMod.PhaseGuard = 0;
    XCPMod.ConfigSource = 0;
    XCPMod.RestartAtStart = 0;
    XCPMod.FEChannel = -1;
    XCPMod.PendingReqECU = -1;
    XCPMod.SetupCount = 0;
    return 0;
}

namespace {

/* Stops and joins the DAQ worker. Also run at exit, for a program that ends without
 * XCP_Cleanup: destroying the condition variable the worker waits on would block the exit.
 * Registered after daqLock and daqCv are made, it runs before they are destroyed. */
void daqStop()
{
    // Makes the function repeatable: after XCP_Cleanup has run it, the call at exit finds nothing
    // to do.
    if (!daqLockMade)
        return;
    {
        std::lock_guard<std::mutex> lk(daqLock);
        daqRun = 0;
    }
    daqCv.notify_one();
    if (daqKind >= 0) {
        if (KSTh_IsRunning(daqKind))
            XCP_DAQJobPut(2, -1);
        /* a worker that ended on its own (a stop job, a failed storage) is joined as well */
        if (KSTh_Join(daqKind, 10.0) != 0)
            LogErrF(EC_General, "XCP: Timeout waiting for DAQ thread to terminate.");
    }
    // Cleared last, because XCP_DAQJobPut above refuses jobs once it is false.
    daqLockMade = false;
}

} // namespace

int XCP_Init(void)
{
    // With this variable in the environment nothing is set up and no worker is started, yet the
    // result is success.
    if (getenv("SIMNETPRIO_RT"))
        return 0;
    ensureModLock();
    daqKind = KSTh_AddKind("xcpdaq");
    if (daqKind < 0)
        return -1;
    daqThreaded = KSTh_GetAttr(daqKind, KSTH_ATTR_THREADED) != 0;
    daqRd = daqWr = 0;
    daqLockMade = true;
    if (daqThreaded && !KSTh_IsRunning(daqKind)) {
        KSTh_Join(daqKind, 10.0);   /* one that ended on its own, before its successor */
        // Has to be set before the thread is created, or the worker could see 0 on its first test
        // and exit at once.
        daqRun = 1;
        int rv = KSTh_Create(daqKind, daqWorker, nullptr);
        if (rv != 0) {
            daqRun = 0;
            LogErrF(EC_Init, "XCP: Can't create DAQ thread (returns %d, %s)\n", rv, strerror(errno));
            return -1;
        }
        if (!KSTh_IsRunning(daqKind)) {
            daqRun = 0;
            LogErrF(EC_Init, "XCP: DAQ thread died prematurely");
            return -1;
        }
        // A function-local static is initialised once, so repeated inits register the exit handler
        // a single time.
        static const bool stopAtExit = std::atexit(daqStop) == 0;
        (void)stopAtExit;
    }
    XCPMod.ConfigSource = 0;
    if (XCPTL_Init() < 0)
        return -1;
    if (A2L_Init() < 0)
        return -2;
    if (XCPStore_Init() < 0)
        return -3;
    return 0;
}

int XCP_DeclQuants(void)
{
    XCPTL_DeclQuants();
    XCPStore_DeclQuants();
    return 0;
}

int XCP_DAQJobPut(int kind, int ecu)
{
    if (!daqLockMade)
        return -1;
    int rv = -1;
    {
        std::lock_guard<std::mutex> lk(daqLock);
        // The ring is full when the next write position meets the read position: with daqWr 63 the
        // next is 0, and the job is refused with -1 if daqRd is 0. Nothing waits for room.
        int next = (daqWr + 1) % DAQ_RING;
        if (next != daqRd) {
            // Kind 1 for ECU 2 is stored as 0x200000001. The inner cast to uint32_t keeps a
            // negative ECU number from filling the kind's half with ones.
            daqRing[daqWr] = (uint32_t)kind | ((uint64_t)(uint32_t)ecu << 32);
            daqWr = next;
            rv = 0;
        }
    }
    daqCv.notify_one();
    return rv;
}

int XCP_DAQWorkerRunning(void)
{
    return daqKind >= 0 && KSTh_IsRunning(daqKind);
}

int XCP_TestRun_Start(tInfo* ecuParam, const char* prefix)
{
    XCPMod.ConfigSource = 0;
    std::string key = modKey(prefix, "XCPParameters");
    const char* value = ecuParam ? iGetStringDef(ecuParam, key.c_str(), nullptr) : nullptr;
    if (!value || !value[0]) {
        setStr(XCPMod.ParamKeyValue, nullptr);
        setStr(XCPMod.ParamPath, nullptr);
        XCPMod.ParamTime = 0;
        return 0;
    }
    char* path = XCP_FindParamFile(value);
    if (!path) {
        LogErrF(EC_Init, "Unable to find XCPParameters file %s", value);
        return -1;
    }
    if (!SimCore_HasModuleName("xcp"))
        SimCore_AddModuleName("xcp");
    int64_t t = EnvUtils_FileModTime(path);
    // Reads again for a new key value or path, a newer file or a missing object. An older time
    // does not count here, unlike in XCP_ECU_Setup, which compares for inequality.
    if (!XCPMod.ParamKeyValue || !sameStr(value, XCPMod.ParamKeyValue) || !sameStr(path, XCPMod.ParamPath) ||
        XCPMod.ParamTime < t || !XCPMod.ParamInf) {
        int rv = readXCPParameters(path);
        if (rv < 0) {
            // Only a file of the wrong kind discards the parameters still in memory. After other
            // failures the earlier object, path and time stay.
            if (rv == -4) {
                InfoDestroy(XCPMod.ParamInf);
                XCPMod.ParamInf = nullptr;
            }
            free(path);
            return rv;
        }
    }
    setStr(XCPMod.ParamKeyValue, value);
    setStr(XCPMod.ParamPath, path);
    XCPMod.ParamTime = t;
    free(path);
    return 0;
}

int XCP_ECU_Setup(tInfo* infArg, const char* prefix)
{
    if (XCPMod.nECU == 0 && !XCPMod.ParamInf && !infArg)
        return 0;
    tInfo* inf = infArg;
    if (inf) {
        // A caller's own object is read in full on every call, as there is no path or time to
        // compare.
        XCPMod.ParamsChanged = 1;
    } else {
        // The file may have changed since XCP_TestRun_Start looked at it, so the time is checked
        // once more.
        if (XCPMod.ParamPath && EnvUtils_FileModTime(XCPMod.ParamPath) != XCPMod.ParamTime) {
            int rv = readXCPParameters(XCPMod.ParamPath);
            if (rv == -4) {
                InfoDestroy(XCPMod.ParamInf);
                XCPMod.ParamInf = nullptr;
                return -3;
            }
            if (rv < 0)
                return -2;
            XCPMod.ParamTime = EnvUtils_FileModTime(XCPMod.ParamPath);
        }
        inf = XCPMod.ParamInf;
    }
    if (!inf)
        return 0;

    for (int n = 0; n < XCPMod.nECU; n++) {
        tXCPECU& e = XCPMod.ECU[n];
        // An ECU with a session under way is left out, so neither a reset nor a new
        // ASAP2Parameters file reaches it here.
        if (e.SessionState >= 1)
            continue;
        if (e.AutoReset) {
            Log("XCP: Initiating Reset of Transport Layer for ECU #%d (%s)\n", n, e.Name ? e.Name : "");
            e.TransportState = 2;
        }
        if (XCPMod.ConfigSource == 3 && XCP_ReadASAP2Params(n) < 0)
            return -1;
        e.ProgFailWarned = 0;
    }

    /* a file read now, not an object a caller passed: its misspelt keys are named once */
    const bool freshFile = XCPMod.ParamsChanged && inf == XCPMod.ParamInf;
    if (XCPMod.ParamsChanged) {
        // A result of 1 means there is no ECU: the set-up ends as a success and does not count in
        // SetupCount.
        if (int rv = readEcuTable(inf, prefix, true); rv != 0)
            return rv < 0 ? rv : 0;
    }

    bool mapKeys = false;
    for (int k = 0; k < XCPMod.nECU; k++) {
        tXCPECU& e = XCPMod.ECU[k];
        bool     import;
        if (XCPMod.ConfigSource < 3) {
            import = e.ASAP2Changed;
        } else {
            // From session state 80 on the ECU's DAQ parameters are not read.
            if (e.SessionState < 80)
                readEcuDAQParams(k, inf, prefix);
            import = e.ASAP2Changed || e.ReImport;
        }
        if (import) {
            importASAP2(k);
            /* the database built from the ECU's ASAP2Parameters file: that file's keys are read */
            if (XCPMod.ConfigSource == 3 && e.A2PInf && e.ReImport)
                iWarnNearMisses(e.A2PInf, SimCore.Dir.Project);
        }
        // Opens transports that were never connected (0) and renews those marked for a reset (2).
        // Disconnecting first serves both cases.
        if (e.Prot && (e.TransportState == 0 || e.TransportState == 2)) {
            XCPProt_Disconnect(e.Prot);
            XCPProt_Connect(e.Prot);
            e.TransportState = 1;
        }
        // Follows the import, because the storage is made from the database just built.
        setupStorage(k);
        if (e.FERequestState != 0)
            e.FERequestState = 2;
        if (XCPMod.PendingReqECU == k) {
            e.FERequestState = 2;
            XCPMod.PendingReqECU = -1;
        }
        if (anyMapKeys(inf, prefix, k))
            mapKeys = true;
        if (XCPMod.ConfigSource == 3) {
            bool ok = true;
            if (e.DAQPInf && (e.DAQPRead || e.ReImport)) {
                // The mappings are attached before the DAQ parameters are read, and after the
                // import, which builds a database without them.
                const char** lines = iGetTextOpt(e.DAQPInf, "ASAP2_Mapping");
                if (lines)
                    XCP_ReadASAP2Mapping(k, lines);
                free(lines);
                ok = XCP_ReadDAQParams(k, e.DAQPInf) >= 0;
                iWarnNearMisses(e.DAQPInf, SimCore.Dir.Project);
                // The lists are prepared here only in the first completed set-up; startEcu
                // prepares them itself when it runs.
                if (XCPMod.SetupCount == 0)
                    ok = XCP_PrepareDAQLists(k) >= 0 && ok;
            } else if (!e.DAQPInf && XCPMod.SetupCount == 0) {
                ok = XCP_PrepareDAQLists(k) >= 0;
            }
            // Starting needs both the ECU's own flag and the module's, a session, and DAQ
            // parameters that were taken without error.
            if (e.RestartAtStart && XCPMod.RestartAtStart && ok && e.Prot)
                startEcu(k);
        } else if (XCPMod.DAQParamJustRead && XCPMod.DAQParamInf) {
            std::string key = "ECU." + std::to_string(k) + ".ASAP2_Mapping";
            const char** lines = iGetTextOpt(XCPMod.DAQParamInf, key.c_str());
            if (lines)
                XCP_ReadASAP2Mapping(k, lines);
            free(lines);
        }
        // Both flags are cleared once the ECU's import, mappings and DAQ parameters have used
        // them, so the next set-up does not repeat that work.
        e.ReImport = 0;
        e.DAQPRead = 0;
    }
    /* each ECU has taken its mappings from the global file just read */
    if (XCPMod.DAQParamJustRead && XCPMod.DAQParamInf && XCPMod.ConfigSource < 3)
        iWarnNearMisses(XCPMod.DAQParamInf, SimCore.Dir.Project);
    XCPMod.DAQParamJustRead = 0;
    /* the quantities declared here are published with all others at the end of the start */
    if (XCP_ASAP2Map_Count() > 0 && !mapKeys)
        LogWarnF(EC_Init, "XCP: No ASAP2 mappings found. Disabling ASAP2 mappings completely.");
    else
        XCP_ASAP2Map_Resolve();
    if (freshFile)
        iWarnNearMisses(inf, SimCore.Dir.Project);
    XCPMod.SetupCount++;
    return 0;
}

int XCP_ECU_ReadParams(tInfo* inf, const char* prefix)
{
    if (!inf)
        return 0;
    // Reads the same keys as the set-up but opens no transport for a newly configured ECU. Having
    // no ECU is reported as 0, not as an error.
    const int rv = readEcuTable(inf, prefix, false);
    return rv < 0 ? rv : 0;
}

int XCP_In(void)
{
    // A held lock costs this pass and gives -1; the next pass tries again.
    if (!tryModLock())
        return -1;
    int rv = 0;
    if (XCPMod.PhaseGuard > 2) {
        rv = -1;
    } else {
        for (int k = 0; k < XCPMod.nECU; k++) {
            tXCPECU& e = XCPMod.ECU[k];
            if (!e.Prot)
                continue;
            // Packets are taken in before the quiet test, so a disconnected ECU's transport is
            // still served. The session step then comes before the data are decoded.
            ReceivePackets(e.Prot);
            /* a configured ECU that is not connected (most passes of a run) */
            if (XCP_SessionQuiet(k))
                continue;
            XCP_Session(k);
            XCP_DTO_Process(k);
        }
    }
    modUnlock();
    return rv;
}

namespace {

/* The ECU list's requests of the front end: the keys to send, the readiness to report. Most
 * passes have none (see XCP_Calc). */
int calcRequests(void)
{
    // Set to 1 by readEcuTable once the table is complete, and back to 0 here so the list is sent
    // once.
    if (XCPMod.PhaseGuard == 1) {
        XCP_GUI_SendECUList();
        XCPMod.PhaseGuard = 0;
    }
    int rv = 0;
    for (int k = 0; k < XCPMod.nECU; k++) {
        tXCPECU& e = XCPMod.ECU[k];
        if (e.SendKeyList) {
            XCP_GUI_SendKeyList(k);
            e.SendKeyList = 0;
        }
        bool failed = false;
        // A request passes from 2, where readiness is reported, to 3, where it waits for session
        // state 80 or above, and ends at 0. While one is open the result is 1.
        switch (e.FERequestState) {
        case 2:
            XCP_GUI_SendReady(k);
            e.FERequestState = 3;
            break;
        case 3:
            if (e.SessionState >= 80)
                e.FERequestState = 0;
            break;
        case 4:
            e.FERequestState = 0;
            break;
        case 5:
            LogErrF(EC_General, "XCP Error ECU %d", k);
            e.FERequestState = 0;
            failed = true;
            break;
        default:
            break;
        }
        if (failed)
            rv = -1;
        if (e.FERequestState != 0)
            rv = 1;
    }
    return rv;
}

bool anyRequest(void)
{
    // Has to cover each condition calcRequests acts on: a new kind of request added only there
    // would not be noticed by XCP_Calc.
    if (XCPMod.PhaseGuard == 1)
        return true;
    for (int k = 0; k < XCPMod.nECU; k++)
        if (XCPMod.ECU[k].SendKeyList || XCPMod.ECU[k].FERequestState != 0)
            return true;
    return false;
}

/* The status of every ECU whose session or storage state changed since it was reported. */
void sendChangedStatus(void)
{
    for (int k = 0; k < XCPMod.nECU; k++) {
        tXCPECU& e = XCPMod.ECU[k];
        int      st = e.Storage ? e.Storage->State : 0;
        // The storage state counts as 0 for an ECU without storage settings, here as in
        // anyStatusChanged. The two tests must agree.
        if (e.SessionState != e.ReportedSessionState || st != e.ReportedStorageState)
            XCP_GUI_SendStatus(k);
    }
}

bool anyStatusChanged(void)
{
    for (int k = 0; k < XCPMod.nECU; k++) {
        const tXCPECU& e = XCPMod.ECU[k];
        if (e.SessionState != e.ReportedSessionState || (e.Storage ? e.Storage->State : 0) != e.ReportedStorageState)
            return true;
    }
    return false;
}

} // namespace

int XCP_Calc(void)
{
    if (!tryModLock())
        return -1;
    if (XCPMod.PhaseGuard > 2) {
        modUnlock();
        return -1;
    }
    const int rv = anyRequest() ? calcRequests() : 0;
    modUnlock();
    return rv;
}

int XCP_Out(int, int)
{
    // Missing the lock loses nothing: the difference from the reported state remains and is found
    // in a later pass.
    if (!tryModLock())
        return 0;
    if (XCPMod.PhaseGuard <= 2 && anyStatusChanged())
        sendChangedStatus();
    modUnlock();
    return 0;
}

void XCP_TestRun_End(void)
{
    if (XCPMod.ConfigSource == 3) {
        for (int k = 0; k < XCPMod.nECU; k++) {
            tXCPECU& e = XCPMod.ECU[k];
            free(e.FEDAQParamName);
            e.FEDAQParamName = nullptr;
            if (e.RestartAtStart && e.SessionState >= 80 && XCPMod.RestartAtStart && e.Prot)
                stopEcu(k);
        }
    }
    // Cleared after the loop, since the loop uses it to decide which acquisitions to stop.
    XCPMod.RestartAtStart = 0;
}

void XCP_End(void)
{
    XCP_Lock();
    // Frees the records but keeps the table and the parameter objects, so a later set-up can go on
    // from them.
    XCPMod.PhaseGuard = 3;
    freeAllEcus();
    XCPMod.ConfigSource = 0;
    XCPMod.PhaseGuard = 0;
    XCP_Unlock();
}

void XCP_Cleanup(void)
{
    // XCP_Lock would mark the module as initialised by itself, so it is not called for one that
    // never was.
    if (modLockMade)
        XCP_Lock();
    freeAllEcus();
    free(XCPMod.ECU);
    XCPMod.ECU = nullptr;
    if (modLockMade)
        XCP_Unlock();
    XCP_CAN_Send = nullptr;
    XCPTL_Cleanup();
    XCP_ASAP2Map_Free();
    XCPStore_Cleanup();
    // The worker takes the module lock for a storage job, so it must be joined after the lock was
    // released. Joined inside, it could wait for the lock until the time limit.
    daqStop();
    /* the parameter objects go with the module */
    InfoDestroy(XCPMod.ParamInf);
    XCPMod.ParamInf = nullptr;
    InfoDestroy(XCPMod.DAQParamInf);
    XCPMod.DAQParamInf = nullptr;
    setStr(XCPMod.ParamKeyValue, nullptr);
    setStr(XCPMod.ParamPath, nullptr);
    setStr(XCPMod.DAQParamPath, nullptr);
    XCPMod.ParamTime = XCPMod.DAQParamTime = 0;
    XCPMod.nECU = 0;
}

/* ---------------- user-code operations ---------------- */

int XCP_OfferFrame(const tXCPCanMsg* msg)
{
    if (XCPMod.PhaseGuard > 2)
        return -1;
    for (int k = 0; k < XCPMod.nECU; k++) {
        tXCPECU& e = XCPMod.ECU[k];
        if (!e.Prot)
            continue;
        // The first session that answers 0 or more takes the frame and the later ones do not see
        // it. With no taker the result is -1.
        int rv = XCPProt_CANRx(e.Prot, msg);
        if (rv >= 0)
            return rv;
    }
    return -1;
}

int XCP_SendCommand(int ecu, int origin, int cmd, const uint8_t* data, int len)
{
    if (ecu < 0 || ecu >= XCPMod.nECU || !XCPMod.ECU[ecu].Prot)
        return -1;
    tXCPECU& e = XCPMod.ECU[ecu];
    // CmdState follows the outcome as in sendDisconnect. A failure is also reported to the front
    // end when origin is 2; for other origins the caller learns of it only from the -1.
    if (SendCmd(e.Prot, origin, cmd, data, len) == 0) {
        e.CmdState = 2;
        return 0;
    }
    e.CmdState = 0;
    if (origin == 2)
        XCP_GUI_SendError(ecu, 0x1300, -1);
    return -1;
}

int XCP_TransportPoll(int ecu)
{
    if (ecu < 0 || ecu >= XCPMod.nECU || !XCPMod.ECU[ecu].Prot)
        return -1;
    // Only takes in packets: neither the session step nor the decoding of XCP_In runs here.
    return ReceivePackets(XCPMod.ECU[ecu].Prot);
}
