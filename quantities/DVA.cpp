/*
 * Direct variable access (see DVA.h). Jobs live in one fixed table so that applying them never
 * allocates; a place walks the table for its jobs.
 *
 * The model value: a job must not work on its own output. After writing, a job remembers the
 * value it left in the variable (read back, so integer rounding counts). At the next application
 * a different value means a model wrote the quantity this cycle, and that value is the new model
 * value; the same value means nobody did, and the job keeps the model value it has. A model that
 * happens to write exactly the job's last output is taken as not having written.
 */
#include "quantities/DVA.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "quantities/DDict.h"
#include "quantities/RTExpr.h"
#include "quantities/rtexprInt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int DVA_JobCount = 0;

namespace {

int& nJobs = DVA_JobCount;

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
    int    HaveWritten; /* Written and Model are valid */
    double Written;     /* what the last application left in the variable */
    double Model;       /* the model value the job works on */
};

Job jobs[maxJobs];

/* The job of a quantity by its entry: an open-addressed table of job index + 1 (0 empty), twice
 * the jobs' capacity. A coupling that writes a thousand quantities a cycle searched the job list
 * a thousand times. */
constexpr size_t hashSize = 2 * maxJobs;
static_assert((hashSize & (hashSize - 1)) == 0, "a power of two");
int hashSlot[hashSize];

size_t hashOf(const tDDictEntry* e)
{
    uint64_t p = reinterpret_cast<uintptr_t>(e);
    p ^= p >> 29;
    p *= 0x9E3779B97F4A7C15ull;
    return (size_t)(p >> 40) & (hashSize - 1);
}

/* The table position that holds e's job, or of the empty slot where the search ended. */
size_t hashPos(const tDDictEntry* e)
{
    size_t h = hashOf(e);
    while (hashSlot[h] != 0 && jobs[hashSlot[h] - 1].E != e)
        h = (h + 1) & (hashSize - 1);
    return h;
}

int findJob(const tDDictEntry* e)
{
    const int s = hashSlot[hashPos(e)];
    return s - 1;
}

/* Empties e's position and moves later members of its probe run back, so that no search stops
 * early at the hole. */
void hashErase(const tDDictEntry* e)
{
    size_t h = hashPos(e);
    if (hashSlot[h] == 0)
        return;
    hashSlot[h] = 0;
    for (size_t j = (h + 1) & (hashSize - 1); hashSlot[j] != 0; j = (j + 1) & (hashSize - 1)) {
        const size_t k = hashOf(jobs[hashSlot[j] - 1].E);
        /* j's member may fill the hole when its home k does not lie cyclically in (h, j] */
        const bool stays = h <= j ? (h < k && k <= j) : (h < k || k <= j);
        if (!stays) {
            hashSlot[h] = hashSlot[j];
            hashSlot[j] = 0;
            h = j;
        }
    }
}

void removeJob(int i)
{
    hashErase(jobs[i].E);
    UDF_Delete(jobs[i].Expr);
    const int last = --nJobs;
    if (i != last) {
        jobs[i] = jobs[last];
        hashSlot[hashPos(jobs[i].E)] = i + 1;
    }
    jobs[last] = Job{};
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

/* Starts the job's clock at its first application; true when its duration is over (the job is
 * then removed). The end is exclusive: a job of d seconds writes in the cycles within [0, d) of
 * its start, d/DeltaT cycles, and at least in its first cycle. The tolerance absorbs the rounding
 * of the summed cycle clock. */
bool startOrExpire(int i, double t)
{
    Job& j = jobs[i];
    if (!j.Started) {
        j.Started = 1;
        j.TStart = t;
        return false;
    }
    const double tol = std::max(1e-9, 1e-3 * SimCore.DeltaT);
    if (j.Duration >= 0 && t - j.TStart >= j.Duration - tol) {
        removeJob(i);
        return true;
    }
    return false;
}

int addJob(tDDictEntry* e, const Job& proto)
{
    int i = findJob(e);
    Job next = proto;
    next.E = e;
    if (i < 0) {
        if (nJobs >= maxJobs) {
            LogWarnF(EC_General, "DVA: too many write jobs (%d), '%s' refused", maxJobs, e->Name);
            return -1;
        }
        i = nJobs++;
        hashSlot[hashPos(e)] = i + 1;
    } else {
        /* The variable may still hold the old job's output: the new job goes on from the model
         * value the old one saw, not from that output. */
        next.HaveWritten = jobs[i].HaveWritten;
        next.Written = jobs[i].Written;
        next.Model = jobs[i].Model;
        UDF_Delete(jobs[i].Expr);
    }
    jobs[i] = next;
    return 0;
}

/* A quantity a job may be posted for; a warning names the reason otherwise. Refusals are
 * warnings: a mistyped request must not end the user's run. */
bool writable(const tDDictEntry* e, const char* name)
{
    if (!e || DDictIsPlaceholder(e)) {
        LogWarnF(EC_General, "DVA: Unknown quantity '%s', write request refused", name ? name : "");
        return false;
    }
    if (e->Flags & DDICT_FLAG_RDONLY) {
        LogWarnF(EC_General, "DVA: Quantity '%s' is read-only, write request refused", e->Name);
        return false;
    }
    if (e->Place <= DVA_None || e->Place >= DVA_nPlaces) {
        LogWarnF(EC_General, "DVA: Quantity '%s' is not writable by direct variable access, write request refused",
                 e->Name);
        return false;
    }
    return true;
}

} // namespace

int WriteRequest_helper(const char* name, int mode, double duration, double ramp, double factor,
                        double offsetOrValue, const char* expr)
{
    tDDictEntry* e = name ? DDictFind(name) : nullptr;
    if (!writable(e, name))
        return -1;
    if (mode < 0 || mode >= DVAMode_nModes) {
        LogWarnF(EC_General, "DVA: Unknown mode %d for quantity '%s', write request refused", mode, e->Name);
        return -1;
    }
    Job j{};
    j.Mode = mode;
    j.Duration = duration;
    j.Ramp = ramp > 0 ? ramp : 0;
    j.Factor = factor;
    j.Value = offsetOrValue;
    if (expr && *expr) {
        if (UDF_CompileWarn(&j.Expr, expr, name, EC_General) < 0 || !j.Expr)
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
    tDDictEntry* e = name ? DDictFind(name) : nullptr;
    int i = e ? findJob(e) : -1;
    if (i < 0)
        return -1;
    removeJob(i);
    return 0;
}

int DVA_WriteQuantValue(tDDictEntry* e, double value)
{
    if (!writable(e, e ? e->Name : nullptr))
        return -1;
    Job j{};
    j.Mode = DVAMode_Abs;
    j.Duration = -1;
    j.Value = value;
    j.OneShot = 1;
    return addJob(e, j);
}

namespace {

/* The jobs due at a place. */
void applyJobsAt(int place)
{
    const double t = TimeGlobal;
    for (int i = 0; i < nJobs;) {
        Job& j = jobs[i];
        if (j.E->Place != place) {
            i++;
            continue;
        }
        if (startOrExpire(i, t))
            continue;   /* the last job moved into slot i */
        double now = DDictRead(j.E);
        if (!j.HaveWritten || now != j.Written)
            j.Model = now;
        DDictWrite(j.E, jobValue(j, j.Model, t));
        j.Written = DDictRead(j.E);
        j.HaveWritten = 1;
        if (j.OneShot) {
            removeJob(i);
            continue;
        }
        i++;
    }
}

} // namespace

void DVA_ApplyJobsAtPlace(int place)
{
    if (nJobs == 0 || place <= DVA_None || place >= DVA_Private)
        return;
    applyJobsAt(place);
}

double DVA_ApplyJobToValue(tDDictEntry* e, double value)
{
    if (nJobs == 0)
        return value;
    int i = e ? findJob(e) : -1;
    if (i < 0)
        return value;
    const double t = TimeGlobal;
    if (startOrExpire(i, t))
        return value;
    /* A caller may store the result back into the variable it hands in next time: the same rule
     * as at the places keeps the job off its own output. The output is compared as the
     * quantity's type holds it. */
    Job& j = jobs[i];
    if (!j.HaveWritten || value != j.Written)
        j.Model = value;
    double v = jobValue(j, j.Model, t);
    alignas(8) unsigned char cell[8] = {};
    DDTypeInfo[e->Type].Write(cell, v);
    j.Written = DDTypeInfo[e->Type].Read(cell);
    j.HaveWritten = 1;
    if (j.OneShot)
        removeJob(i);
    return v;
}

void DVA_ReleaseAll(void)
{
    while (nJobs > 0)
        removeJob(nJobs - 1);
}
