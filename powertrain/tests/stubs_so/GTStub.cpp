/*
 * A stand-in of the GT link library for the coupling tests: the thirteen entry points, answering
 * from the script record (ptStubs.h) and recording what they were given.
 */
#include "powertrain/tests/stubs_so/ptStubs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
tGTStubScript Script;
}

STUB_EXPORT tGTStubScript* GTStub_Script(void)
{
    return &Script;
}

STUB_EXPORT int initialize(int* conn)
{
    *conn = 5;
    return Script.RcInitialize;
}

STUB_EXPORT int gtFileCheck_1(int, const char*, const char*, const char*)
{
    return Script.RcFileCheck;
}

STUB_EXPORT int gtStartup_2(int, const char*, const char*, int, double, int, const char* params, double, int nParams)
{
    std::snprintf(Script.Params, sizeof Script.Params, "%s", params ? params : "");
    Script.nParams = nParams;
    const char* e = std::getenv("GTSUITE_ARGS_GTLINK");
    std::snprintf(Script.LinkEnv, sizeof Script.LinkEnv, "%s", e ? e : "");
    return Script.RcStartup;
}

STUB_EXPORT int slOpen(int)
{
    return 0;
}

STUB_EXPORT int slClose(int, int)
{
    Script.nSlClose++;
    return 0;
}

STUB_EXPORT int gtAdvance(int, double, double* in, int nIn, int control, int* kept)
{
    if (control == 2) {
        Script.nFinalAdvance++;
        return 0;
    }
    Script.nAdvance++;
    for (int i = 0; i < nIn && i < 128; i++)
        Script.LastIn[i] = in[i];
    (*kept)++;
    return Script.RcAdvance;
}

STUB_EXPORT int gtUpdate(int, double* out, int nOut)
{
    Script.nUpdate++;
    for (int i = 0; i < nOut && i < 128; i++)
        out[i] = Script.OutVals[i];
    return Script.RcUpdate;
}

STUB_EXPORT int gtCheckBack(int)
{
    Script.nCheckBack++;
    return 0;
}

STUB_EXPORT int gtLinkShutDownConnection(int)
{
    Script.nShutDown++;
    return 0;
}

STUB_EXPORT int gtGetInteger(int, int code, int, int, int* v)
{
    switch (code) {
    case 1: *v = Script.nIn; return 0;
    case 2: *v = Script.nOut; return 0;
    case 11: *v = Script.StartWithSST; return 0;
    case 12: *v = Script.PTKind; return 0;
    case 13: *v = Script.GBKind; return 0;
    case 14: *v = Script.DriverLoc; return 0;
    case 15: *v = Script.nFGears; return 0;
    case 16: *v = Script.BrakeLoc; return 0;
    default: return 1;
    }
}

STUB_EXPORT int gtGetReal(int, int code, int idx, int, double* v)
{
    switch (code) {
    case 11: *v = Script.iDiff; return 0;
    case 12: *v = Script.BGear; return 0;
    case 13: *v = Script.RotvMax; return 0;
    case 14: *v = Script.RotvIdle; return 0;
    case 15: *v = Script.VMax; return 0;
    case 16:
        if (idx < 1 || idx > 8)
            return 1;
        *v = Script.FGears[idx - 1];
        return 0;
    default: return 1;
    }
}

STUB_EXPORT int gtGetString(int, int code, int idx, int, char* v)
{
    const char* s = "";
    if (code == 3)
        s = Script.Version;
    else if ((code == 1 || code == 2) && idx >= 101 && idx < 109)
        s = code == 1 ? Script.InName[idx - 101] : Script.OutName[idx - 101];
    std::snprintf(v, 32, "%s", s);
    return code == 3 && !*s ? 1 : 0;
}

STUB_EXPORT int gtSetString(int, int, int, int, const char*)
{
    return 0;
}
