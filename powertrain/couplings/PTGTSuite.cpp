/*
 * The PowerTrain kind "GT_SUITE": an outside GT model computes the powertrain. The GT link
 * library is loaded at New, opens a connection, checks and starts the model file; every cycle
 * one vector of inputs goes in and one vector of outputs comes back. Inputs and outputs 1 to 100
 * are the fixed interface with tPowerTrainIF; from 101 on they are free: extra inputs come from
 * quantities that the GT model names, and all extra values are published as "GT.Input.<n>" and
 * "GT.Output.<n>".
 *
 * Connection: none -> library loaded -> initialised (connection id) -> file verified -> started
 * (gtStartup_2) -> active, advanced every cycle -> terminated (final advance, close, unload) in
 * the first step of a state numbered above 10, or at Delete -> none. The error state decides
 * whether terminate closes the connection (0 and 1) or only unloads the library (2).
 *
 * Threads: New and Delete run in the start and end threads and write the instance; GT_Calc runs
 * in the main thread. The link options and the captured environment are module state of the
 * start thread.
 */
#include "powertrain/couplings/PTCouplings.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "powertrain/PowerTrain.h"
#include "powertrain/control/PTControl.h"
#include "quantities/DDict.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kKind = "GT_SUITE";
/* The fixed interface: inputs 1..23 and outputs 1..98 must exist in the GT model. */
constexpr int kFixedIn = 23, kFixedOut = 98, kFirstExtra = 101;
// Lengths of the final link options, of the captured environment text and of the buffers for
// library texts.
constexpr size_t kOptMax = 63, kEnvMax = 64, kTextSize = 256;

// These types must match the functions of the link library exactly. The addresses are fetched by
// name at run time, so neither compiler nor linker notices a difference.
typedef int (*tInitialize)(int* conn);
typedef int (*tFileCheck)(int conn, const char* path, const char* product, const char* version);
typedef int (*tStartup)(int conn, const char* base, const char* product, int gtCase, double sldur, int client,
                        const char* params, double dt, int nParams);
typedef int (*tSlOpen)(int conn);
typedef int (*tSlClose)(int conn, int mode);
typedef int (*tAdvance)(int conn, double dt, double* in, int nIn, int control, int* kept);
typedef int (*tUpdate)(int conn, double* out, int nOut);
typedef int (*tConnFunc)(int conn);
typedef int (*tGetInteger)(int conn, int code, int idx, int z, int* value);
typedef int (*tGetReal)(int conn, int code, int idx, int z, double* value);
typedef int (*tGetString)(int conn, int code, int idx, int z, char* value);
typedef int (*tSetString)(int conn, int code, int idx, int z, const char* value);

// Entry points of the loaded library. They are null before LoadGT and again after terminate, and
// are valid only while tGT::Lib is set.
struct tGTLib {
    tInitialize Initialize = nullptr;
    tFileCheck  FileCheck = nullptr;
    tStartup    Startup = nullptr;
    tSlOpen     SlOpen = nullptr;
    tSlClose    SlClose = nullptr;
    tAdvance    Advance = nullptr;
    tUpdate     Update = nullptr;
    tConnFunc   CheckBack = nullptr;
    tConnFunc   ShutDown = nullptr;
    tGetInteger GetInteger = nullptr;
    tGetReal    GetReal = nullptr;
    tGetString  GetString = nullptr;
    tSetString  SetString = nullptr;
};

struct tGTExtraIn {
    std::string  Name;
    // Null when the model gives no name or the dictionary does not know it; the input then keeps
    // its start value 0.
    tDDictEntry* Entry = nullptr;
};

// One coupled model from GT_New to GT_Delete. Lib tells whether there is a library to unload,
// ErrorState how to leave it, and Active whether the model is running.
struct tGT {
    int         Slave = 0;
    void*       Lib = nullptr;
    tGTLib      F;
    // The value 1 means that the library opened a connection.
    int         InitResult = 0;
    int         Kept = 0;          /* read and updated by every advance */
    int         ErrorState = 0;    /* 0 none, 1 connection open but the start failed, 2 unusable */
    int         ConnID = -1;
    int         nIn = 0, nOut = 0;
    // The dictionary and the extra quantities rely on the place of these elements, so the vectors
    // must not be resized once GT_DeclQuants has run.
    std::vector<double> In, Out;   /* index = number - 1 */
    std::vector<tGTExtraIn> Extra; /* inputs 101 and up */
    // Names that GT_DeclQuants published, kept so that GT_Delete can point them away from the
    // vectors above.
    std::vector<std::string> Declared;
    std::string ModelPath, BaseName, Version, Params;
    int         nParams = 0;
    int         Client = 1, Case = -1;
    double      dt = 0.001, sldur = -1.0;
    int         UsePseudoOpState = 0;
    int         Active = 0;
};

struct tGTModule {
    int         Debug = 0;
    std::string LibPath;
    std::string Options;           /* at most 63 characters */
    // Set at the first capture and not reset, because linkOptions later overwrites the variable it
    // read.
    bool        EnvCaptured = false;
    std::string Env;               /* GTSUITE_ARGS_GTLINK as the program found it */
    // Target for the published quantities after their instance is gone.
    double      Spare = 0.0;
};
tGTModule G;

void trace(const char* fmt, ...) KS_PRINTF(1, 2);
void trace(const char* fmt, ...)
{
    if (!G.Debug)
        return;
    va_list ap;
    va_start(ap, fmt);
    LogV(fmt, ap);
    va_end(ap);
}

/* Blanks become "_", trailing "_" go. */
std::string gtName(const char* s)
{
    // Reads at most 255 characters, and a null pointer gives an empty name. "Eng Speed  " becomes
    // "Eng_Speed"; a name of blanks alone becomes empty, which callers treat as no name.
    std::string n(s ? s : "", s ? strnlen(s, kTextSize - 1) : 0);
    for (char& c : n)
        if (c == ' ')
            c = '_';
    while (!n.empty() && n.back() == '_')
        n.pop_back();
    return n;
}

int countWords(const char* s)
{
    int n = 0;
    const char *b, *e;
    // Each search starts at the end of the word found before, so the text itself stays unchanged.
    for (const char* p = s; (p = Str_NextWord(p, &b, &e)) != nullptr; p = e)
        n++;
    return n;
}

tInfo* sim()
{
    // May be null, so callers test it before reading a parameter and fall back to the defaults.
    return SimParameters;
}

void ReadGTSimParams(tGT* g)
{
    // Read first, because trace looks at it; the messages below already follow the new setting.
    G.Debug = sim() ? iGetIntDef(sim(), "GT.Debug", 0) : 0;
    trace("::: *** ReadGTSimParams()\n");
    const char* home = sim() ? iGetStringPlatformDef(sim(), "GT.HomeDir", nullptr) : nullptr;
    // Must happen before defaultLib runs, which takes the home directory from this variable. An
    // empty or missing parameter leaves the environment as it is.
    if (home && *home)
        EnvUtils_SetEnv("GTIHOME", home);
    g->Client = sim() ? iGetIntDef(sim(), "GT.client", 1) : 1;
    g->dt = sim() ? iGetDoubleDef(sim(), "GT.dt", 0.001) : 0.001;
    g->sldur = sim() ? iGetDoubleDef(sim(), "GT.sldur", -1.0) : -1.0;
}

// Builds the library path used when GT.Lib is not given. With GTIHOME set and version "2016" it
// goes through the folder "v2016" under that home; otherwise it is "lib/gtlink_dp.so".
std::string defaultLib(const std::string& gtVersion)
{
    const char* home = std::getenv("GTIHOME");
    if (home && *home) {
        const std::string v = "v" + gtVersion;
        return EnvUtils_PathJoin(6, home, v.c_str(), "GTsuite/bin", KS_PLATFORM, "coupling", "gtlink_dp.so");
    }
    return EnvUtils_PathJoin(2, "lib", "gtlink_dp.so");
}

/* The link options with the monitor switch and the words of the environment's options, cut to
 * 63 characters; handed to the library through the environment. */
void linkOptions(tInfo* inf)
{
    // The variable is captured only once in the program run. Its content is replaced at the end of
    // this function, so a second test run would otherwise read its own options back and append
    // them again.
    if (!G.EnvCaptured) {
        const char* e = std::getenv("GTSUITE_ARGS_GTLINK");
        G.Env = e ? std::string(e, strnlen(e, kEnvMax)) : "";
        G.EnvCaptured = true;
    }
    std::string o = iGetStringDef(inf, "PowerTrain.GT.GTLinkOptions", "");
    o += iGetIntDef(inf, "PowerTrain.GT.MonitorVisible", 0) == 1 ? " -m:on" : " -m:off";
    const char *b, *e;
    for (const char* p = G.Env.c_str(); (p = Str_NextWord(p, &b, &e)) != nullptr; p = e) {
        const std::string w(b, e);
        // A monitor switch from the environment is dropped, so the parameter MonitorVisible
        // decides. Options "-a" with the environment "-m:on -b" and no MonitorVisible give "-a
        // -m:off -b".
        if (w.compare(0, 3, "-m:") != 0)
            o += " " + w;
    }
    // The parameter's options stand first and the environment's words last, so the latter are the
    // first to be lost when the text is too long.
    if (o.size() > kOptMax)
        o.resize(kOptMax);
    G.Options = o;
    trace(":::     GTLink Options from EnvVariable: '%s'\n", G.Env.c_str());
    trace(":::     GTLink Options: '%s'\n", G.Options.c_str());
    // GT_New calls this function before LoadGT, so the variable is in place when the library is
    // loaded.
    EnvUtils_SetEnv("GTSUITE_ARGS_GTLINK", G.Options.c_str());
}

// Loads the library and fetches its entry points. After a failure Lib may still be set; the caller
// then goes through fail with error state 2, which unloads the library without calling any of its
// functions.
int LoadGT(tGT* g)
{
    if (g->Slave)
        trace(":::     TestRun started from GT-SUITE (running as GTslave)\n");
    trace(":::     Loading GT-SUITE interface library '%s' ...\n", G.LibPath.c_str());
    trace("::: *** LoadGT()\n");
    Log("PT %s: GT-SUITE library '%s'\n", kKind, G.LibPath.c_str());
    g->Lib = EnvUtils_LoadLibrary(G.LibPath.c_str());
    if (!g->Lib) {
        const char* why = EnvUtils_LoadError();
        LogErrF(EC_Init, "PT %s: Could not load GT-SUITE library '%s': %s", kKind, G.LibPath.c_str(), why ? why : "");
        return -1;
    }
    trace(":::     Reading procedure addresses...\n");
    int missing = 0;
    // The type of each pointer comes from the table entry passed in. A missing function is counted
    // and the search goes on, so one attempt reports all missing names.
    auto get = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(EnvUtils_GetProcAddress(g->Lib, name));
        if (!fn) {
            LogErrF(EC_Init, "PT %s: Unable to obtain address of \"%s\"", kKind, name);
            missing++;
        }
    };
    tGTLib& F = g->F;
    get(F.Initialize, "initialize");
    get(F.FileCheck, "gtFileCheck_1");
    get(F.Startup, "gtStartup_2");
    get(F.SlOpen, "slOpen");
    get(F.SlClose, "slClose");
    get(F.Advance, "gtAdvance");
    get(F.Update, "gtUpdate");
    get(F.CheckBack, "gtCheckBack");
    get(F.ShutDown, "gtLinkShutDownConnection");
    get(F.GetInteger, "gtGetInteger");
    get(F.GetReal, "gtGetReal");
    get(F.GetString, "gtGetString");
    get(F.SetString, "gtSetString");
    return missing ? -1 : 0;
}

/* A text of the library into a buffer of ours, terminated whatever it wrote. */
int getString(tGT* g, int code, int idx, std::string& out)
{
    // Zeroed first, so a call that writes nothing gives an empty text.
    char buf[kTextSize] = {};
    const int r = g->F.GetString(g->ConnID, code, idx, 0, buf);
    buf[kTextSize - 1] = '\0';
    out = buf;
    return r;
}

// Ends the connection and unloads the library. It needs a loaded library, so callers check Lib
// first; clearing Lib at the end keeps it from running twice.
void terminate(tGT* g)
{
    trace("::: *** terminate()\n");
    g->Active = 0;
    if (g->ErrorState == 0) {
        // The control value 2 marks the last advance, where GT_Calc passes 0. If it fails, the
        // state changes to 2 and the close calls below are skipped.
        if (g->F.Advance(g->ConnID, g->dt, g->In.data(), g->nIn, 2, &g->Kept) != 0)
            g->ErrorState = 2;
        trace(":::     The GT simulation has completed.\n");
    }
    if (g->ErrorState == 2) {
        // The hint to the output files makes sense only if a connection had been made.
        if (g->InitResult == 1) {
            trace(":::     An error has occurred in the GT-SUITE application.\n");
            trace(":::     Examine the screen.gt and the output (*.out) file for error messages.\n");
        }
    } else {
        trace(":::     Close model and shutdown connection to GT-Suite.\n");
        // A failed close call is only traced, and the next one is still tried, so the library is
        // unloaded in any case.
        if (g->F.SlClose(g->ConnID, 0) != 0)
            trace(":::     Encountered an error when trying to shut down connection (slClose())\n");
        if (g->F.CheckBack(g->ConnID) != 0)
            trace(":::     Encountered an error when trying to shut down connection (gtCheckBack())\n");
        if (g->F.ShutDown(g->ConnID) != 0)
            trace(":::     Encountered an error when trying to shut down connection (gtLinkShutDownConnection())\n");
    }
    trace("::: *** Unload GT Library\n");
    EnvUtils_FreeLibrary(g->Lib);
    g->Lib = nullptr;
    // After the unload the old addresses point to code that is gone. GT_Calc, GT_Delete and
    // GT_DeclQuants test Lib before they use any of them.
    g->F = tGTLib{};
    g->ConnID = -1;
}

// Also the way out for a failed GT_New, so it must cope with an instance that is only partly set
// up. Quantities are redirected first, then the library is left, and the instance is freed on
// return.
void GT_Delete(void* inst)
{
    trace("::: *** GT_Delete\n");
    // Takes over the instance, which frees it on each return path below.
    std::unique_ptr<tGT> own(static_cast<tGT*>(inst));
    tGT* g = own.get();
    if (!g)
        return;
    /* the dictionary must keep no address of the value arrays */
    G.Spare = 0.0;
    // Declaring a name again with a new address moves the quantity to G.Spare. This must happen
    // while the instance still exists, since its vectors die with it.
    for (const std::string& n : g->Declared)
        DDefDouble4(nullptr, n.c_str(), "", &G.Spare, DVA_IO_Out);
    // Lib is already null when GT_Calc ended the connection in an earlier step.
    if (g->Lib)
        terminate(g);
    G.LibPath.clear();
}

// Common end of GT_New after an error. Use 2 while no connection is open and 1 once it is, so that
// terminate closes it; a state already set wins. The owner is empty afterwards and the result is
// always null.
void* fail(std::unique_ptr<tGT>& g, int errorState)
{
    if (g->ErrorState == 0)
        g->ErrorState = errorState;
    GT_Delete(g.release());
    return nullptr;
}

// Replaces configuration values by those of the model. What was in cfg before serves as the
// default, so a value that the library leaves unwritten stays as it was. Returns -1 after logging
// when gears or engine speeds are not usable.
int checkConfig(tGT* g, tPowerTrainCfgIF* cfg)
{
    auto geti = [&](int code, int def) {
        int v = def;
        g->F.GetInteger(g->ConnID, code, 0, 0, &v);
        return v;
    };
    auto getr = [&](int code, int idx, double def) {
        double v = def;
        g->F.GetReal(g->ConnID, code, idx, 0, &v);
        return v;
    };
    // Integers and reals have separate code lists: code 11 is this switch when read as an integer
    // and the mean differential ratio when read as a real.
    cfg->StartEngineWithSST = geti(11, cfg->StartEngineWithSST);
    int ptKind = geti(12, cfg->PTKind);
    // Kinds numbered above PTKind_HEV_Any are treated as a parallel P2 hybrid.
    cfg->PTKind = ptKind > PTKind_HEV_Any ? PTKind_HEV_Parallel_P2 : ptKind;
    int gbKind = geti(13, cfg->GBKind);
    cfg->GBKind = gbKind > GBKind_AutoNoManual ? GBKind_NoGearBox : gbKind;
    // Without a gearbox the gear counts and ratio tables stay untouched.
    if (cfg->GBKind != GBKind_NoGearBox) {
        const int nF = geti(15, cfg->nFGears);
        // Checked before the loop, because gear numbers index the table from 1 and PT_NGEARS - 1
        // is its last place.
        if (nF < 0 || nF > PT_NGEARS - 1) {
            char name[64];
            std::snprintf(name, sizeof name, "%s %s", "PowerTrain", kKind);
            LogErrF(EC_Init, "%s: Wrong number of forward gears, got %d (%d .. %d)", name, nF, 0, PT_NGEARS - 1);
            return -1;
        }
        cfg->nFGears = nF;
        for (int i = 1; i <= nF; i++)
            cfg->iForwardGears[i] = getr(16, i, cfg->iForwardGears[i]);
        const double b = getr(12, 0, 0.0);
        cfg->iBackwardGears[1] = b;
        // The interface carries a single backward ratio, and 0 means that there is none.
        cfg->nBGears = b != 0.0 ? 1 : 0;
    }
    cfg->DL_iDiff_mean = getr(11, 0, cfg->DL_iDiff_mean);
    // A purely electric powertrain has no engine speeds to check, so its old values remain.
    if (cfg->PTKind != PTKind_BEV) {
        cfg->Engine_rotv_max = getr(13, 0, cfg->Engine_rotv_max);
        cfg->Engine_rotv_idle = getr(14, 0, cfg->Engine_rotv_idle);
        if (cfg->Engine_rotv_max <= 0.0) {
            LogErrF(EC_Init, "%s: Engine maximum velocity isn't allowed to be zero or negative", kKind);
            return -1;
        }
        if (cfg->Engine_rotv_idle <= 0.0) {
            LogErrF(EC_Init, "%s: Engine idle velocity isn't allowed to be zero or negative", kKind);
            return -1;
        }
        // Equal idle and maximum speeds pass this test.
        if (cfg->Engine_rotv_max < cfg->Engine_rotv_idle) {
            LogErrF(EC_Init, "%s: Engine idle velocity must be smaller than the engine maximum velocity", kKind);
            return -1;
        }
    }
    cfg->Velocity_max = getr(15, 0, cfg->Velocity_max);
    return 0;
}

// Checks the parameters first, then loads the library, opens the connection, checks the file,
// sizes the vectors and starts the model. Each failure leaves through fail, with the state that
// fits how far the steps had come.
void* GT_New(tInfo* inf, tPowerTrainCfgIF* cfg, const char*)
{
    /* the instance goes to the class slot on success; GT_Delete frees it */
    auto owner = std::make_unique<tGT>();
    tGT* g = owner.get();
    Log("starting GT Interface ...\n");
    // The presence of the variable is enough; its value does not matter.
    g->Slave = std::getenv("KS_GTSLAVE") != nullptr;
    const std::string gtVersion = iGetStringDef(inf, "PowerTrain.GT.GTVersion", "2016");
    ReadGTSimParams(g);
    {
        const char* lib = sim() ? iGetStringPlatformDef(sim(), "GT.Lib", nullptr) : nullptr;
        const std::string given = lib && *lib ? std::string(lib) : defaultLib(gtVersion);
        G.LibPath = EnvUtils_PathJoin(2, SimCore.Dir.Project, given.c_str());
    }

    // A parameter error inside the next call shows only in the count, so it is compared before and
    // after. An empty name gets its own message below.
    const int err0 = iGetErrorCount();
    const char* model = iGetStringPlatform(inf, "PowerTrain.GT.ModelName");
    if (iGetErrorCount() != err0)
        return fail(owner, 2);
    if (!model || !*model) {
        LogErrF(EC_Init, "%s: Missing model file.", kKind);
        return fail(owner, 2);
    }
    if (char* found = InfoFindFile(model, 0)) {
        g->ModelPath = found;
        // The found path is a malloc block owned by the caller, and it has been copied into
        // ModelPath before.
        std::free(found);
    } else {
        g->ModelPath = model;
    }
    g->BaseName = EnvUtils_BaseName(g->ModelPath.c_str());
    g->Case = iGetIntDef(inf, "PowerTrain.GT.Case", -1);

    const char* names = iGetStringDef(inf, "PowerTrain.GT.ParamNames", "ign");
    const char* values = iGetStringDef(inf, "PowerTrain.GT.ParamValues", "ign");
    const int nNames = countWords(names), nValues = countWords(values);
    // Names and values belong together by position. "a b" with "1 2" gives the text "a b;1 2" and
    // a count of 2; the two defaults are one word each and so match.
    if (nNames != nValues) {
        LogErrF(EC_Init, "%s: Number of parameters 'GT.ParamName' doesn't match number of values 'GT.ParamValues' given.",
                kKind);
        return fail(owner, 2);
    }
    g->nParams = nNames;
    g->Params = nNames > 0 ? std::string(names) + ";" + values : std::string();
    trace(":::     Params: '%s' nParams: %i\n", g->Params.c_str(), g->nParams);

    linkOptions(inf);

    // The last dot counts: "car.v2.gtm" has the extension ".gtm". A name without any dot is
    // accepted. Checking this before the load avoids starting the library for a wrong file.
    const size_t dot = g->BaseName.rfind('.');
    if (dot == std::string::npos) {
        Log("No extension given, using .dat file for simulation\n");
    } else {
        const std::string ext = g->BaseName.substr(dot);
        if (Str_CaseCmp(ext.c_str(), ".gtm") != 0 && Str_CaseCmp(ext.c_str(), ".dat") != 0) {
            LogErrF(EC_Init, "%s: 'GT.ModelName'=%s  has wrong file extension: '%s'.", kKind, model, ext.c_str());
            return fail(owner, 2);
        }
    }

    // No connection exists yet, so state 2 is right here: terminate only unloads, and does nothing
    // with entry points that may be null.
    if (LoadGT(g) < 0)
        return fail(owner, 2);

    g->UsePseudoOpState = iGetIntDef(inf, "PowerTrain.Idle.UsePseudoOpState", 0);
    Log("Starting initialization of GT-Suite model ...\n");
    g->InitResult = g->F.Initialize(&g->ConnID);
    if (g->InitResult != 1) {
        LogErrF(EC_Init, "%s: Initializing failed.", kKind);
        return fail(owner, 2);
    }
    trace(":::     Initializing was succesful.\n");
    trace(":::     Init = %d: ConnID = %d\n", g->InitResult, g->ConnID);

    /* the connection is open from here */
    const int rv = getString(g, 3, 0, g->Version);
    // Cut to 15 characters and cleaned, because the same text is passed to the file check as the
    // expected version.
    g->Version = gtName(g->Version.substr(0, 15).c_str());
    if (rv != 0 || g->Version.empty()) {
        LogErrF(EC_Init, "%s: Error trying to get library version. (Error:%i, Name:'%s')", kKind, rv, g->Version.c_str());
        return fail(owner, 1);
    }
    trace(":::     Library version: %s\n", g->Version.c_str());

    const int fc = g->F.FileCheck(g->ConnID, g->ModelPath.c_str(), "GT-SUITE", g->Version.c_str());
    // Only 1 means that the file fits; the other results differ just in the message.
    if (fc != 1) {
        if (fc == 0)
            LogErrF(EC_Init, "%s: Specified GT data file does not exist in the working folder.", kKind);
        else if (fc == -1)
            LogErrF(EC_Init,
                    "%s: Specified product code does not match with the one that was used to create the specified GT "
                    "data file.",
                    kKind);
        else if (fc == -2)
            LogErrF(EC_Init,
                    "%s: Specified GT data file has not been created by a GT-Suite v%s product. This component "
                    "supports only v%s GT data files.",
                    kKind, g->Version.c_str(), g->Version.c_str());
        else
            LogErrF(EC_Init,
                    "%s: There is a problem with your GT-SUITE model. Please start a  'Preprocess' run with the model "
                    "in GT-SUITE. (gtFileCheck_1() -> %i)",
                    kKind, fc);
        return fail(owner, 1);
    }
    trace(":::     File '%s' found and checked.\n", g->ModelPath.c_str());

    g->F.SetString(g->ConnID, 1, 0, 0, g->BaseName.c_str());
    // The start value -1 makes a count that was not written fail the test below, even if the call
    // reported success.
    int nIn = -1, nOut = -1;
    const int ri = g->F.GetInteger(g->ConnID, 1, 0, 0, &nIn);
    const int ro = g->F.GetInteger(g->ConnID, 2, 0, 0, &nOut);
    if (ri != 0 || ro != 0 || nIn < 0 || nOut < 0) {
        LogErrF(EC_Init, "%s: Error trying to get the number of In (%i) or Outputs (%i).", kKind, nIn, nOut);
        return fail(owner, 1);
    }
    /* the fixed positions of the interface must lie inside the model's vectors */
    if (nIn < kFixedIn || nOut < kFixedOut) {
        LogErrF(EC_Init, "%s: The GT model has %d inputs and %d outputs; at least %d inputs and %d outputs are needed.",
                kKind, nIn, nOut, kFixedIn, kFixedOut);
        return fail(owner, 1);
    }
    g->nIn = nIn;
    g->nOut = nOut;
    // Sized here once, with zeros as start values, so inputs without a source send 0.
    g->In.assign(nIn, 0.0);
    g->Out.assign(nOut, 0.0);

    trace("::: *** get_inputs_from_ddict()\n");
    // Input 101 becomes Extra[0] and so on. A model with 100 or fewer inputs has no extras.
    for (int i = kFirstExtra; i <= nIn; i++) {
        std::string raw;
        getString(g, 1, i, raw);
        tGTExtraIn x;
        x.Name = gtName(raw.c_str());
        // The lookup happens once, here, so the quantity must already be in the dictionary;
        // GT_Calc only follows the stored entry.
        x.Entry = x.Name.empty() ? nullptr : DDictFind(x.Name.c_str());
        g->Extra.push_back(std::move(x));
    }
    trace(":::     Number Inputs: %i Number Outputs: %i\n", nIn, nOut);
    trace(":::     GT-Suite file given %s\n", g->ModelPath.c_str());

    // The value 0 is neither 1 nor 2, so an answer that is not written ends in the error branch.
    int brake = 0, driver = 0;
    g->F.GetInteger(g->ConnID, 16, 0, 0, &brake);
    g->F.GetInteger(g->ConnID, 14, 0, 0, &driver);
    if (brake == 2) {
        trace(":::     Brake on Kestrion side.\n");
    } else if (brake == 1) {
        trace(":::     Brake included in GT model.\n");
    } else {
        LogErrF(EC_Init, "%s: No Kestrion Interface included in GT-Suite model.", kKind);
        return fail(owner, 1);
    }
    if (driver == 2) {
        trace(":::     Driver on Kestrion side.\n");
    } else if (driver == 1) {
        trace(":::     Driver included in GT model.\n");
        LogWarnF(EC_Init,
                 "%s: GT-Suite driver is used. Longitudinal dynamics are defined by the GT-Suite driver within the "
                 "GT-Suite powertrain model",
                 kKind);
    } else {
        LogErrF(EC_Init, "%s: No Kestrion Interface included in GT-Suite model.", kKind);
        return fail(owner, 1);
    }
    // A driver in the GT model needs the brake there as well. Allowed are both on the Kestrion
    // side, both in GT, or the brake in GT with the driver on the Kestrion side.
    if (brake == 2 && driver == 1) {
        LogErrF(EC_Init, "%s: Not possible to use GT driver model together with Kestrion brake model.", kKind);
        return fail(owner, 1);
    }

    // Must come before PTConsump_New, which needs the final PTKind to choose the consumptions.
    if (checkConfig(g, cfg) < 0)
        return fail(owner, 1);

    char cname[64];
    std::snprintf(cname, sizeof cname, "PTControl %s", kKind);
    // Fuel is counted unless the kind is BEV, electricity unless it is generic, so a hybrid counts
    // both.
    PTConsump_New(&ptControl.Consump, inf, "PTControl.", cname, &powerTrain.Control.CfgIF,
                  cfg->PTKind != PTKind_BEV, cfg->PTKind != PTKind_Generic);

    trace(":::     gtStartup_2 %i %s %s %i %g %i %s %g %i\n", g->ConnID, g->BaseName.c_str(), "GT-SUITE", g->Case,
          g->sldur, g->Client, g->Params.c_str(), g->dt, g->nParams);
    const int rs = g->F.Startup(g->ConnID, g->BaseName.c_str(), "GT-SUITE", g->Case, g->sldur, g->Client,
                                g->Params.c_str(), g->dt, g->nParams);
    // Results of -2 and below are failures; -1 and above count as started.
    if (rs <= -2) {
        LogErrF(EC_Init,
                "%s: An error has occurred in the GT-SUITE application during Initialization. Examine the output "
                "(*.out) file for error messages (%f)",
                kKind, static_cast<double>(rs));
        // After a failed start the connection is unusable, so terminate must only unload the
        // library and skip the close calls.
        g->ErrorState = 2;
        return fail(owner, 2);
    }
    g->Active = 1;
    // The caller now owns the instance and gives it back through GT_Delete.
    return owner.release();
}

// One cycle: collect the inputs, advance the model, fetch the outputs and spread them. The
// interface is written only after both library calls succeeded, so a failed step leaves the
// previous values there.
int GT_Calc(void* inst, tPowerTrainIF* IF, double dt)
{
    auto* g = static_cast<tGT*>(inst);
    const tSCState st = SimCore.State;
    // A model that is not running needs no work while the simulation is idle.
    if (!g->Active && st == SCState_Idle)
        return 0;
    // The first such step ends the connection and clears Lib; later ones find it null and do
    // nothing.
    if (st > SCState_EndIdleGet) {
        if (g->Lib)
            terminate(g);
        return 0;
    }
    if (!g->Lib)
        return 0;
    double* in = g->In.data();
    // Extra[0] goes to in[100], which is input 101. The list has one entry for each input from 101
    // to nIn, so the index stays inside the vector.
    for (size_t k = 0; k < g->Extra.size(); k++) {
        const tDDictEntry* e = g->Extra[k].Entry;
        if (e)
            in[kFirstExtra - 1 + k] = e->Read(e->Addr);
    }
    in[0] = IF->Gas;
    in[1] = IF->Brake;
    in[2] = IF->Clutch;
    in[3] = IF->GearNoTrg;
    in[4] = IF->SelectorCtrl;
    in[5] = IF->Key;
    in[6] = IF->SST;
    for (int i = 0; i < 4; i++) {
        in[7 + i] = IF->WheelIn[i].Trq_T2W;
        in[11 + i] = IF->WheelIn[i].Trq_Brake;
        in[15 + i] = IF->WheelIn[i].Trq_BrakeReg_trg;
        in[19 + i] = IF->WheelIn[i].Trq_WhlBearing;
    }
    // The library changes a copy, which is stored only at the end of a complete step; after an
    // error the instance keeps the value of the last good one.
    int kept = g->Kept;
    // The control value 0 asks for a normal step, in contrast to the 2 in terminate.
    if (g->F.Advance(g->ConnID, dt, in, g->nIn, 0, &kept) != 0) {
        LogErrText(EC_Sim, "Encountered an error while running the GT model (gtAdvance())");
        g->Active = 0;
        return -1;
    }
    double* out = g->Out.data();
    if (g->F.Update(g->ConnID, out, g->nOut) != 0) {
        LogErrText(EC_Sim, "Encountered an error while running the GT model (gtUpdate())");
        g->Active = 0;
        return -1;
    }
    IF->Engine_rotv = out[0];
    IF->GearNo = static_cast<int>(out[1]);
    IF->Ignition = static_cast<int>(out[2]);
    IF->OperationState = static_cast<int>(out[3]);
    /* the coupled model's interface gives the brake torques FR before FL */
    static constexpr int kB2W[4] = {1, 0, 2, 3};
    for (int i = 0; i < 4; i++) {
        auto& w = IF->WheelOut[i];
        w.rotv = out[4 + i];
        w.rot = out[8 + i];
        w.Trq_B2W = out[12 + kB2W[i]];
        w.Trq_Supp2WC = out[16 + i];
        w.Trq_Drive = out[20 + i];
        w.Trq_BrakeReg = out[24 + i];
        w.Trq_BrakeReg_max = out[28 + i];
    }
    // Positions 32 to 34 go to the first body and 35 to 37 to the second.
    for (int k = 0; k < 3; k++) {
        IF->Trq_Supp2Bdy1[k] = out[32 + k];
        IF->Trq_Supp2Bdy1B[k] = out[35 + k];
    }
    IF->Trq_Supp2BdyEng[0] = out[38];
    IF->Trq_Supp2BdyEng[1] = out[39];
    IF->DL_iDiff_mean = out[40];
    IF->OperationError = static_cast<int>(out[41]);
    PowerTrain.ControlIF.StrategyMode = static_cast<int>(out[42]);
    tPTConsump& C = ptControl.Consump;
    C.Fuel.Act = out[90];
    C.Fuel.Avg = out[91];
    C.Fuel.Abs = out[92];
    C.Elec.Act = out[93];
    C.Elec.Avg = out[94];
    C.Elec.Abs = out[95];
    PowerTrain.BatteryCUIF.SOC_LV = out[96];
    // The highest fixed position read. Index 97 is output 98, which is why GT_New insists on
    // kFixedOut outputs.
    PowerTrain.BatteryCUIF.SOC_HV = out[97];
    g->Kept = kept;
    // Comes after out[3] was taken over, since it replaces that operation state outside
    // SCState_Simulate.
    if (g->UsePseudoOpState == 1 && st != SCState_Simulate)
        IF->OperationState = PowerTrain_GetOperationState();
    return 0;
}

// Publishes the values from number 101 on. It asks the library for the names, so it does nothing
// once the connection has ended.
void GT_DeclQuants(void* inst)
{
    auto* g = static_cast<tGT*>(inst);
    if (!g || !g->Lib)
        return;
    // A name has at most 255 characters; "GT.Output.", a number of up to 10 digits, a dot and the
    // terminator add 22, which makes 277 of the 288 places.
    char name[kTextSize + 32];
    for (int dir = 1; dir <= 2; dir++) {
        const int n = dir == 1 ? g->nIn : g->nOut;
        double* vals = dir == 1 ? g->In.data() : g->Out.data();
        const char* what = dir == 1 ? "Input" : "Output";
        for (int i = kFirstExtra; i <= n; i++) {
            std::string raw;
            // The direction is also the code for the library: 1 asks for an input name, 2 for an
            // output name.
            getString(g, dir, i, raw);
            const std::string s = gtName(raw.c_str());
            // Input 101 named "Oil Temp" becomes "GT.Input.101.Oil_Temp", and without a name
            // "GT.Input.101", so the number keeps the names distinct.
            if (!s.empty())
                std::snprintf(name, sizeof name, "GT.%s.%i.%s", what, i, s.c_str());
            else
                std::snprintf(name, sizeof name, "GT.%s.%i", what, i);
            // The address lies inside the instance, with number 101 at vals[100]. GT_Delete must
            // therefore redirect each name stored in the next line.
            DDefDouble4(nullptr, name, "", &vals[i - 1], DVA_IO_Out);
            g->Declared.emplace_back(name);
        }
    }
}

} // namespace

int PowerTrain_GT_SUITE_Register(void)
{
    // Starts with all fields zero; only the four slots below are filled.
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &GT_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &GT_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &GT_Delete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &GT_DeclQuants);
    return Model_RegisterStd(ModelClass_PowerTrain, kKind, &d);
}
