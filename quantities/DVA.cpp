/*
 * Direct variable access (see DVA.h). Jobs live in one fixed table so that applying them never
 * allocates; each place keeps the indices of its jobs.
 */
#include "quantities/DVA.h"
#include "core/Log.h"
#include "core/SimCore.h"
#include "quantities/DDict.h"
#include "quantities/RTExpr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int maxJobs = 4096;

struct Job {
    tDDictEntry* E;
    int    Mode;
    double Duration;    /* s; < 0 endless */
    double Ramp;        /* s */
    double Factor;
    double Value;       /* offset or value */
    UDF*   Expr;
    double TStart;      /* TimeGlobal at the first application */
    int    Started;
    int    OneShot;
};

Job jobs[maxJobs];
int nJobs = 0;

int findJob(const tDDictEntry* e)
{
    for (int i = 0; i < nJobs; i++)
        if (jobs[i].E == e)
            return i;
    return -1;
}

void removeJob(int i)
{
    UDF_Delete(jobs[i].Expr);
    jobs[i] = jobs[--nJobs];
    jobs[nJobs] = Job{};
}

/* The value the job writes over the model value v at time t. */
double jobValue(Job& j, double v, double t)
{
    double target;
    int base = j.Mode & 3;
    double val = j.Value;
    if (j.Expr) {
        double x = 0;
        if (UDF_Eval(j.Expr, &x) == 0)
            val = x;
    }
    switch (base) {
    case DVAMode_Abs: target = val; break;
    case DVAMode_Off: target = v + val; break;
    case DVAMode_Fac: target = v * j.Factor; break;
    default: target = v * j.Factor + val; break;
    }
    if (j.Mode >= DVAMode_AbsRamp && j.Ramp > 0) {
        double w = (t - j.TStart) / j.Ramp;
        if (w < 1)
            target = v + (target - v) * (w < 0 ? 0 : w);
    }
    return target;
}

/* true when the job is over and has been removed */
bool expired(int i, double t)
{
    Job& j = jobs[i];
    if (j.Duration >= 0 && j.Started && t - j.TStart > j.Duration + 1e-12) {
        removeJob(i);
        return true;
    }
    return false;
}

int addJob(tDDictEntry* e, const Job& proto)
{
    int i = findJob(e);
    if (i < 0) {
        if (nJobs >= maxJobs) {
            LogErrF(EC_General, "DVA: too many write jobs (%d), '%s' refused", maxJobs, e->Name);
            return -1;
        }
        i = nJobs++;
    } else {
        UDF_Delete(jobs[i].Expr);
    }
    jobs[i] = proto;
    jobs[i].E = e;
    return 0;
}

} // namespace

int WriteRequest_helper(const char* name, int mode, double duration, double ramp, double factor,
                        double offsetOrValue, const char* expr)
{
    tDDictEntry* e = DDictFind(name);
    if (!e) {
        LogErrF(EC_General, "DVA: Unknown quantity '%s', write request refused", name ? name : "");
        return -1;
    }
    if (e->Flags & DDICT_FLAG_RDONLY) {
        LogErrF(EC_General, "DVA: Quantity '%s' is read-only, write request refused", e->Name);
        return -1;
    }
    if (mode < 0 || mode >= DVAMode_nModes) {
        LogErrF(EC_General, "DVA: Unknown mode %d for quantity '%s'", mode, e->Name);
        return -1;
    }
    Job j{};
    j.Mode = mode;
    j.Duration = duration;
    j.Ramp = ramp > 0 ? ramp : 0;
    j.Factor = factor;
    j.Value = offsetOrValue;
    if (expr && *expr) {
        if (UDF_Compile(&j.Expr, expr, name) < 0 || !j.Expr)
            return -1;
    }
    if (addJob(e, j) != 0) {
        UDF_Delete(j.Expr);
        return -1;
    }
    return 0;
}

int DVA_ReleaseQuant(const char* name)
{
    tDDictEntry* e = DDictFind(name);
    int i = e ? findJob(e) : -1;
    if (i < 0)
        return -1;
    removeJob(i);
    return 0;
}

int DVA_WriteQuantValue(tDDictEntry* e, double value)
{
    if (!e || DDictIsPlaceholder(e))
        return -1;
    Job j{};
    j.Mode = DVAMode_Abs;
    j.Duration = -1;
    j.Value = value;
    j.OneShot = 1;
    return addJob(e, j);
}

void DVA_ApplyAtPlace(int place)
{
    if (place <= DVA_None || place >= DVA_Private)
        return;
    const double t = TimeGlobal;
    for (int i = 0; i < nJobs;) {
        Job& j = jobs[i];
        if (j.E->Place != place) {
            i++;
            continue;
        }
        if (!j.Started) {
            j.Started = 1;
            j.TStart = t;
        }
        if (expired(i, t))
            continue;   /* the last job moved into slot i */
        DDictWrite(j.E, jobValue(j, DDictRead(j.E), t));
        if (j.OneShot) {
            removeJob(i);
            continue;
        }
        i++;
    }
}

double DVA_ApplyToValue(tDDictEntry* e, double value)
{
    int i = e ? findJob(e) : -1;
    if (i < 0)
        return value;
    const double t = TimeGlobal;
    Job& j = jobs[i];
    if (!j.Started) {
        j.Started = 1;
        j.TStart = t;
    }
    if (expired(i, t))
        return value;
    double v = jobValue(j, value, t);
    if (j.OneShot)
        removeJob(i);
    return v;
}

int DVA_nJobs(void)
{
    return nJobs;
}

void DVA_ReleaseAll(void)
{
    while (nJobs > 0)
        removeJob(nJobs - 1);
}
