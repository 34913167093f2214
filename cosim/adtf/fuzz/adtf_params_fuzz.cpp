// The coupling's parameter file, named by ADTFParam.FName and found in the project's Data/Config
// folder: its settings, streams, DDL (a small one beside it, Car.description, or another file the
// input names), stream maps, quantities and sync signals are read as the start reads them, and
// taken or refused with a message, without a crash, a leak or a hang. The start's two sockets are
// a local socket pair made here beforehand and a host other than "localhost" is read as that
// one, so that no host name is looked up, no port bound and no datagram leaves the process,
// whatever the file says. The log and the front-end messages
// are swallowed.
#include "base/Log.h"
#include "core/SimCore.h"
#include "cosim/adtf/adtfInt.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "platform/fuzz/fuzzTempDir.h"
#include "quantities/DDict.h"

#include <mxml.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const char* kDDL = "<?xml version=\"1.0\"?>\n<adtf:ddl>\n"
                   "<stream name=\"CarS\" type=\"Car\"/><stream name=\"SyncS\" type=\"Sync\"/>"
                   "<struct name=\"Car\"><element name=\"vx\" type=\"tFloat64\" bytepos=\"0\" alignment=\"8\" arraysize=\"1\"/>"
                   "<element name=\"brake\" type=\"tFloat64\" bytepos=\"8\" alignment=\"8\" arraysize=\"1\"/></struct>"
                   "<struct name=\"Sync\"><element name=\"cnt\" type=\"tUInt32\" bytepos=\"0\" alignment=\"4\" arraysize=\"1\"/>"
                   "<element name=\"w\" type=\"tUInt16\" bytepos=\"4\" alignment=\"2\" arraysize=\"1\"/></struct>\n"
                   "</adtf:ddl>\n";

int dropAppMsg(int, const void*, int)
{
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        Log_SetHook([](int, const char*) { return 1; });   /* refusals only: bounded output */
        mxmlSetErrorCallback([](const char*) {});           /* the XML library writes to stderr itself */
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        adtf_SendAppMsg = dropAppMsg;
        SimCore.State = SCState_Idle;
        SimCore.DeltaT = 0.001;
        const std::string d = ksFuzzTempDir("ks_fuzz_adtfparams");
        std::filesystem::create_directories(d + "/Data/Config");
        ksFuzzWriteFile(d + "/Data/Config/Car.description", kDDL, std::char_traits<char>::length(kDDL));
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s/Data", d.c_str());
        SimCore.Dir.ConfigExt[0] = '\0';
        SimCore.SimParam = InfoCreate();
        InfoSetString(SimCore.SimParam, "ADTFParam.FName", "ADTFParam");
        return d;
    }();
    ksFuzzWriteFile(dir + "/Data/Config/ADTFParam", data, size);
    DDict_Init();
    adtf.Inf = ADTF_ReadParamFile();
    adtf.Active = iGetBoolDef(adtf.Inf, "ADTF.active", 0);
    if (adtf.Active) {
        /* a host other than this one would be looked up: the file's reading does not depend on it */
        const char* host = iGetStringDef(adtf.Inf, "ADTF.hostname", nullptr);
        if (host && host[0] && std::strcmp(host, "localhost") != 0)
            InfoSetString(adtf.Inf, "ADTF.hostname", "localhost");
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0, sv) != 0)
            std::abort();
        adtf.SendSock = sv[0];
        adtf.RecvSock = sv[1];
        (void)ADTF_ReadSettings();
    }
    SimCore.State = SCState_ShutDown;   /* the clean-up lets go of the file's object as well */
    ADTF_Disconnect();
    ADTF_Cleanup();
    adtf = tADTF{};
    SimCore.State = SCState_Idle;
    DDict_Cleanup();
    return 0;
}
