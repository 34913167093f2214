/*
 * The loader of the FTire library (see TireFTire.h): finds the installation through
 * KS_FTIRE_HOME and loads "cti" with the platform's suffix from its "lib" folder, resolving
 * every entry point the adapter calls. Used only by the FTire kind's New and Delete.
 */
#include "tire/adapters/TireFTire.h"
#include "tire/adapters/ftireLoader.h"

#include "base/Utils.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Filled by ctidlInit, cleared by ctidlUnload. Its entries can be called only between the two.
void* ctiProcs[CTI_N];

namespace {

// Name i is resolved into ctiProcs[i], so the order must follow the CTI_ indices; a new entry
// point needs both at the same place.
const char* const kCtiEntries[CTI_N] = {
    "ctiGetInstallationInfo", "ctiInit", "ctiSetMultiThreadedCallFlag", "ctiLoadTireData",
    "ctiSetURM", "ctiVerbose", "ctiAnimate", "ctiWriteAdditionalOutput", "ctiSetRunTimeMode",
    "ctiGetTireKeyData", "ctiGetTireDimensionData", "ctiGetRimProperties",
    "ctiSetInitialTemperature", "ctiSetRoadTemperature", "ctiSetAmbientTemperature",
    "ctiSetInflationPressure", "ctiFindOutputSignalNumber", "ctiComputeForces",
    "ctiGetTydexSignals", "ctiGetOutputSignalNumber", "ctiCloseTire", "ctiClose",
};
// Null as long as no library is completely loaded.
void* ctiHandle;

void report(const tCtidlRecord* rec, const std::string& text)
{
    if (rec->Msg != nullptr)
        rec->Msg(3, text.c_str());
}

}   // namespace

void ctidlGetInstallFolder(char* buf, int size, int* err)
{
    const char* home = std::getenv(KS_FTIRE_HOME_ENV);
    if (home == nullptr || home[0] == '\0') {
        *err = 1;
        return;
    }
    // With a size of 256, a path of 255 characters fits and one of 256 gives error 2.
    const int n = std::snprintf(buf, static_cast<size_t>(size), "%s", home);
    *err = n < 0 || n >= size ? 2 : 0;
}

void ctidlInit(tCtidlRecord* rec, int* err)
{
    // Without Reload a loaded library is kept, and the call succeeds without looking at the
    // folder.
    if (ctiHandle != nullptr && rec->Reload)
        ctidlUnload();
    if (ctiHandle != nullptr) {
        *err = 0;
        return;
    }
    // One byte longer than the field, since Folder may be filled to its last byte with no end
    // mark.
    char folder[sizeof rec->Folder + 1];
    std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(sizeof rec->Folder), rec->Folder);
    const std::string path = std::string(folder) + "/lib/cti" + TireAdapter_LibSuffix;
    void* h = EnvUtils_LoadLibrary(path.c_str());
    if (h == nullptr) {
        const char* e = EnvUtils_LoadError();
        report(rec, "Could not open '" + path + "': " + (e != nullptr ? e : ""));
        *err = 1;
        return;
    }
    // All or nothing: one missing name clears the entries already resolved and unloads the
    // library. ctiHandle is set only after the loop, so it stays null then.
    for (int i = 0; i < CTI_N; i++) {
        ctiProcs[i] = EnvUtils_GetProcAddress(h, kCtiEntries[i]);
        if (ctiProcs[i] == nullptr) {
            report(rec, std::string("Entry point ") + kCtiEntries[i] + " missing in '" + path + "'");
            for (void*& p : ctiProcs)
                p = nullptr;
            EnvUtils_FreeLibrary(h);
            *err = 2;
            return;
        }
    }
    ctiHandle = h;
    *err = 0;
}

// May be called with nothing loaded. The table is cleared first, so no entry points into unloaded
// code.
void ctidlUnload(void)
{
    for (void*& p : ctiProcs)
        p = nullptr;
    if (ctiHandle != nullptr)
        EnvUtils_FreeLibrary(ctiHandle);
    ctiHandle = nullptr;
}
