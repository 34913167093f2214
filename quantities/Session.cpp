/*
 * Session command scripts and quantity audits (see Session.h).
 */
#include "quantities/Session.h"
#include "base/KSThread.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/RTExpr.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

tKSThMutex sessionLock;
bool lockReady = false;
/* the commands of each phase, owned here and changed under the lock */
std::vector<UDF*> cmds[2];
/* The phase's copy the main thread runs, taken under the lock when the commands changed since
 * (set under it): an unchanged phase (every cycle but those after a command came) is run
 * without the lock. The commands are freed only while no phase runs them. */
std::vector<UDF*> running[2];
std::atomic<bool> changed[2];

struct Audit {
    UDF*        Cond;
    std::string Text;
    int         Failed;
};
std::vector<Audit> audits;
bool bigAudit = false;            /* KS_BIGAUDIT was set at the test-run start */
bool readsAll = false;            /* this run reads every quantity: the big audit, the SimEnd dump */
std::vector<char> bigAuditSaid;   /* by entry id (never changes, unlike the sorted position): reported */
int nFailed = 0;

/* the commands of a phase that changed */
void takeChanged(int phase)
{
    KSTh_MutexLock(&sessionLock);
    running[phase] = cmds[phase];
    changed[phase].store(false, std::memory_order_relaxed);
    KSTh_MutexUnlock(&sessionLock);
}

void runCmds(int phase)
{
    if (!lockReady)
        return;
    if (changed[phase].load(std::memory_order_acquire)) [[unlikely]]
        takeChanged(phase);
    for (UDF* u : running[phase])
        UDF_Eval(u, nullptr);
}

int compileKey(tInfo* tr, const char* key, int phase)
{
    const char** lines = iGetTextOpt(tr, key);
    if (!lines)
        return 0;
    UDF* u = nullptr;
    int rv = UDF_CompileLines(&u, lines, key);
    free(lines);
    if (rv < 0)
        return -1;
    if (u) {
        cmds[phase].push_back(u);
        changed[phase].store(true, std::memory_order_release);
    }
    return 0;
}

void freeCmds(void)
{
    for (int phase = 0; phase < 2; phase++) {
        changed[phase].store(true, std::memory_order_release);
        for (UDF* u : cmds[phase])
            UDF_Delete(u);
        cmds[phase].clear();
    }
}

} // namespace

int Session_Init(void)
{
    if (!lockReady) {
        KSTh_MutexInit(&sessionLock);
        lockReady = true;
    }
    return 0;
}

int Session_New(tInfo* tr)
{
    Session_Init();
    KSTh_MutexLock(&sessionLock);
    freeCmds();
    int rv = 0;
    if (tr && (compileKey(tr, "Session.In", SESSION_IN) < 0 || compileKey(tr, "Session.Out", SESSION_OUT) < 0))
        rv = -1;
    KSTh_MutexUnlock(&sessionLock);
    return rv;
}

void Session_In(void)
{
    runCmds(SESSION_IN);
}

void Session_Out(void)
{
    runCmds(SESSION_OUT);
}

int Session_AddCmd(int phase, const char* text)
{
    if (phase != SESSION_IN && phase != SESSION_OUT)
        return -1;
    UDF* u = nullptr;
    if (UDF_Compile(&u, text, "Session command") < 0)
        return -1;
    if (!u)
        return 0;
    Session_Init();
    KSTh_MutexLock(&sessionLock);
    cmds[phase].push_back(u);
    changed[phase].store(true, std::memory_order_release);
    KSTh_MutexUnlock(&sessionLock);
    return 0;
}

void Session_Delete(void)
{
    if (!lockReady)
        return;
    KSTh_MutexLock(&sessionLock);
    freeCmds();
    KSTh_MutexUnlock(&sessionLock);
}

void Session_Cleanup(void)
{
    Session_Delete();
    if (lockReady) {
        KSTh_MutexDelete(&sessionLock);
        lockReady = false;
    }
}

/* ---------------- audits ---------------- */

int Audit_New(tInfo* tr)
{
    Audit_Delete();
    int rv = 0;
    for (int i = 0; tr; i++) {
        char key[64];
        snprintf(key, sizeof key, "Audit.%d.Cond", i);
        const char* cond = iGetStringDef(tr, key, nullptr);
        if (!cond)
            break;
        Audit a{};
        if (UDF_Compile(&a.Cond, cond, key) < 0) {
            rv = -1;
            continue;
        }
        snprintf(key, sizeof key, "Audit.%d.Text", i);
        a.Text = iGetStringDef(tr, key, cond);
        audits.push_back(std::move(a));
    }
    bigAudit = getenv("KS_BIGAUDIT") != nullptr;
    bigAuditSaid.assign(bigAudit ? (size_t)DDict_Count() : 0, 0);
    readsAll = bigAudit || (SimCore.StartupInf && iGetBoolDef(SimCore.StartupInf, "DumpDDict", 0));
    if (readsAll)
        DDictReadAllBegin();
    return rv;
}

void Audit_Out(void)
{
    for (Audit& a : audits) {
        double v = 0;
        if (a.Failed || !a.Cond || UDF_Eval(a.Cond, &v) != 0 || v != 0)
            continue;
        a.Failed = 1;
        nFailed++;
        LogWarnF(EC_Sim, "Audit failed at T=%g: %s", SimCore.Time, a.Text.c_str());
    }
    /* The big audit: no double or float quantity may hold a value that is not finite, including
     * quantities declared after the test-run start. */
    if (!bigAudit)
        return;
    int n = DDict_Count();
    for (int i = 0; i < n; i++) {
        tDDictEntry* e = DDict_GetSorted(i);
        if (!e || (e->Type != DDT_Double && e->Type != DDT_Float) || e->Placeholder || e->Id < 0)
            continue;
        if ((size_t)e->Id >= bigAuditSaid.size())
            bigAuditSaid.resize((size_t)e->Id + 1, 0);   /* only when a quantity was declared since */
        if (bigAuditSaid[(size_t)e->Id])
            continue;
        double v = DDictRead(e);
        if (!std::isfinite(v)) {
            bigAuditSaid[(size_t)e->Id] = 1;
            nFailed++;
            LogWarnF(EC_Sim, "Audit failed at T=%g: quantity '%s' is %g", SimCore.Time, e->Name, v);
        }
    }
}

int Audit_nFailed(void)
{
    return nFailed;
}

void Audit_Delete(void)
{
    for (Audit& a : audits)
        UDF_Delete(a.Cond);
    audits.clear();
    bigAudit = false;
    bigAuditSaid.clear();
    if (readsAll)
        DDictReadAllEnd();
    readsAll = false;
    nFailed = 0;
}
