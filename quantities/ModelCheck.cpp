/*
 * Model-check helpers (see ModelCheck.h). The report is written under the process's own temporary name and
 * renamed by ModelCheck_Close, so a broken check never leaves half a report under its name.
 */
#include "quantities/ModelCheck.h"

#include "core/Core.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"
#include "quantities/OutQuant.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Open from a successful ModelCheck_Begin until ModelCheck_Close. The stream writes to the
// temporary sibling of reportPath, which itself holds the final name.
FILE* report = nullptr;
std::string reportPath;
int totalWeight = 0;
// Atomic, so another thread can poll the progress and take the request while the checks are adding
// to them.
std::atomic<int> progress{0};
std::atomic<int> statusRequest{0};

/* Weights of the selectable checks, counted when their ".DoIt" is non-zero. */
const struct {
    const char* Key;
    int         Weight;
} weights[] = {
    {"Driver.DoIt", 2},      {"VehicleChar_BeforePre.DoIt", 1}, {"Aero.DoIt", 1},   {"Tire.DoIt", 3},
    {"SuspForceEl.DoIt", 1}, {"SuspKnC.DoIt", 1},               {"SPMM.DoIt", 170}, {"Brake.DoIt", 3},
    {"VehicleChar_AfterPre.DoIt", 1},
};

/* The selection's output directory in SimCore.Dir.ModelCheck, or NULL after the message. */
const char* outputDir(void)
{
    // On failure the directory is emptied, because ModelCheck_OpenData takes a non-empty one as
    // already settled and would not ask again.
    if (ModelCheck_DirOf(SimCore.ModelCheckInf, SimCore.Dir.ModelCheck, sizeof SimCore.Dir.ModelCheck) != 0) {
        SimCore.Dir.ModelCheck[0] = '\0';
        return nullptr;
    }
    return SimCore.Dir.ModelCheck;
}

} // namespace

// A missing selection or an empty "OutputDir" both give the default name. buf holds a usable path
// only when the result is 0.
int ModelCheck_DirOf(tInfo* sel, char* buf, size_t size)
{
    const char* od = sel ? iGetStringDef(sel, "OutputDir", "ModelCheck") : "ModelCheck";
    if (!od || !*od)
        od = "ModelCheck";
    /* The results stay where the run's results are kept: a relative name below the output
     * folder, an absolute one only inside the output or the project folder. */
    if (!EnvUtils_IsAbsPath(od)) {
        EnvUtils_MkDirP(SimCore.Dir.Output);   /* the check may be the run's first output */
        if (EnvUtils_PathInside(SimCore.Dir.Output, od, buf, size) == 0)
            return 0;
    } else {
        for (const char* base : {SimCore.Dir.Output, SimCore.Dir.Project}) {
            const size_t n = strlen(base);
            // A plain prefix match is not enough, the match must end at a path separator. With
            // base "/out", "/out/mc" passes because od[4] is '/', while "/output2" is skipped
            // because od[4] is 'p'. A base that itself ends in '/' needs no further separator.
            if (n == 0 || strncmp(od, base, n) != 0 || !(od[n] == '/' || od[n] == '\0' || base[n - 1] == '/'))
                continue;
            // Only the part behind the base is handed on, without its leading slash: "/out/mc"
            // becomes "mc". It therefore goes through the same check as a relative name.
            if (EnvUtils_PathInside(base, od + n + (od[n] == '/'), buf, size) == 0)
                return 0;
        }
    }
    LogErrF(EC_Init, "ModelCheck: OutputDir '%s' leaves the output folder '%s'", od, SimCore.Dir.Output);
    return -1;
}

int ModelCheck_ReadSelection(void)
{
    const char* fname = iGetStringDef(SimCore.SimParam, "ModelCheck.FName", "ModelCheck");
    std::string path = EnvUtils_IsAbsPath(fname) ? std::string(fname)
                                                 : std::string(EnvUtils_PathJoin(3, SimCore.Dir.Data, "Misc", fname));
    // An existing selection object is read into again. A new one is stored in SimCore only after
    // the file was read, so the failure path destroys just the object created here.
    tInfo* inf = SimCore.ModelCheckInf ? SimCore.ModelCheckInf : InfoCreate();
    if (!inf || iReadFile(nullptr, inf, path.c_str(), "ModelCheck") < 0) {
        if (inf != SimCore.ModelCheckInf)
            InfoDestroy(inf);
        return -1;
    }
    SimCore.ModelCheckInf = inf;
    int sum = 0;
    for (const auto& w : weights)
        if (iGetIntDef(inf, w.Key, 0) != 0)
            sum += w.Weight;
    // The power train check defaults to the engine torque setting. EngineTrq.DoIt = 1 without a
    // PowerTrain.DoIt key thus counts 1 + 10 = 11, a value of 2 counts only the 10, and an
    // explicit PowerTrain.DoIt = 0 removes the 10.
    int engineTrq = iGetIntDef(inf, "EngineTrq.DoIt", 0);
    if (engineTrq == 1)
        sum += 1;
    if (iGetIntDef(inf, "PowerTrain.DoIt", engineTrq) != 0)
        sum += 10;
    totalWeight = sum;
    progress = 0;
    return sum;
}

int ModelCheck_Begin(void)
{
    // A selection whose weight is 0 looks the same as one that was not read, so it is read again
    // here.
    if (totalWeight <= 0 && ModelCheck_ReadSelection() < 0)
        return -1;
    if (report)
        ModelCheck_Close();
    const char* dir = outputDir();
    if (!dir)
        return -1;
    EnvUtils_MkDirP(dir);
    reportPath = EnvUtils_PathJoin(2, dir, "ModelCheck.txt");
    std::string tmp = Plat_TempSibling(reportPath.c_str());
    report = fopen(tmp.c_str(), "w");
    if (!report) {
        LogErrF(EC_Init, "Can't open file '%s' for writing", reportPath.c_str());
        return -1;
    }
    return 0;
}

// The selection and the counters are reset even when no report is open. The report's final name is
// touched only after flush, sync and close have all succeeded; otherwise the temporary file is
// removed.
void ModelCheck_Close(void)
{
    if (report) {
        // Must give the same name as in ModelCheck_Begin, so reportPath may not change while the
        // report is open.
        std::string tmp = Plat_TempSibling(reportPath.c_str());
        bool ok = fflush(report) == 0 && Plat_FSync(fileno(report)) == 0;
        // fclose stands first in the condition so that the stream is closed even after a failed
        // flush or sync.
        ok = fclose(report) == 0 && ok;
        report = nullptr;
        if (!ok || Plat_Rename(tmp.c_str(), reportPath.c_str()) != 0) {
            LogErrF(EC_Init, "Can't write file '%s': %s", reportPath.c_str(), strerror(errno));
            Plat_Remove(tmp.c_str());
        }
    }
    InfoDestroy(SimCore.ModelCheckInf);
    SimCore.ModelCheckInf = nullptr;
    totalWeight = 0;
    progress = 0;
}

FILE* ModelCheck_GetFile(void)
{
    return report;
}

int ModelCheck_OpenData(const char* name)
{
    if (!name || !*name)
        return -1;
    // The simulation parameter wins over the selection as soon as it exists. If it is empty, the
    // selection is not consulted and the format is ascii.
    const char* fmt = iGetStringDef(SimCore.SimParam, "ModelCheck.Format", nullptr);
    if (!fmt && SimCore.ModelCheckInf)
        fmt = iGetStringDef(SimCore.ModelCheckInf, "Format", nullptr);
    bool ascii = !fmt || !*fmt || Str_CaseCmp(fmt, "ascii") == 0;
    const char* dir = SimCore.Dir.ModelCheck[0] ? SimCore.Dir.ModelCheck : outputDir();
    if (!dir)
        return -1;
    std::string path = std::string(EnvUtils_PathJoin(2, dir, name)) + (ascii ? ".dat" : ".erg");
    return OutQuant_OpenFile(path.c_str(), ascii ? "ascii" : "erg") == 0 ? 0 : -1;
}

// Call it between OutQuant_Init and the closing of the data file: without an active session the
// lines are refused, and they reach the ".info" only when the file is closed.
void ModelCheck_WriteHeader(void)
{
    OutQuant_AddInfoLine("Kestrion.Version = %s", SimCoreInfo.Version);
    OutQuant_AddInfoLine("App.Version = %s", SimCoreInfo.Version);
    OutQuant_AddInfoLine("App.BuildVersion = %s", SimCoreInfo.BuildStamp);
    tInfo* tr = SimCore.TestRunInf;
    OutQuant_AddInfoLine("TestRun.Vehicle = %s", tr ? iGetStringDef(tr, "Vehicle", "") : "");
    char key[32];
    // Stops at the first missing index, so with Tire.0, Tire.1 and Tire.3 only the first two are
    // listed.
    for (int i = 0; tr; i++) {
        snprintf(key, sizeof key, "Tire.%d", i);
        if (!iKeyExists(tr, key))
            break;
        OutQuant_AddInfoLine("TestRun.%s =\t%s", key, iGetStringDef(tr, key, ""));
    }
}

void ModelCheck_AddProgress(int weight)
{
    // The progress is raised before the request is set, so whoever takes the request already sees
    // the new value.
    progress += weight;
    statusRequest = 1;
}

int ModelCheck_Progress(void)
{
    if (totalWeight <= 0)
        return -1;
    // Integer percent, rounded down: 2 of a total weight of 3 gives 66. The clamp keeps the result
    // within 0 to 100 if the checks report more than was counted.
    int p = progress.load() * 100 / totalWeight;
    return p < 0 ? 0 : p > 100 ? 100 : p;
}

int ModelCheck_TakeStatusRequest(void)
{
    // Reads and clears in one step, so no request is lost between the two. Several additions
    // before one call give a single 1.
    return statusRequest.exchange(0);
}
