/*
 * Fuzz target of the ECU parameter files of the XCP and CCP masters: the input is an
 * XCPParameters file, and after a line "##DAQParameters##", "##ASAP2Parameters##" or
 * "##CCPParameters##" the file of that kind. They are written to a temporary project folder (as
 * daq.par, a2p.par and ccp.par, the names the other parts may use, beside small ASAP2 files),
 * found and read as a test-run start finds and reads them. The XCP ECU keys go through the
 * set-up's key check, which opens no transport and makes no storage slot; the mappings and DAQ
 * lists of the first ECUs are then read from the DAQParameters part and the lists made, on a
 * database that declares no quantities. A CCPParameters part goes through the CCP set-up,
 * whose CAN frames go to a hook that drops them. Nothing is written outside the folder, no
 * socket is opened, the log is swallowed.
 */
#include "xcp/ccp/CCP.h"
#include "xcp/fuzz/fuzzA2L.h"
#include "xcp/master/XCP.h"
#include "xcp/master/xcpMasterInt.h"

#include "core/Core.h"
#include "core/SimCore.h"
#include "params/Params.h"
#include "params/fuzz/fuzzInfo.h"
#include "quantities/DDict.h"
#include "platform/fuzz/fuzzTempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

const char* kA2L = "ASAP2_VERSION 1 61\n/begin PROJECT P \"\"\n/begin MODULE Engine \"\"\n"
                   "/begin COMPU_METHOD Lin \"\" LINEAR \"%6.2\" \"\" COEFFS_LINEAR 0.1 0 /end COMPU_METHOD\n"
                   "/begin MEASUREMENT Counter \"\" UWORD NO_COMPU_METHOD 0 0 0 65535 ECU_ADDRESS 0x1000 /end MEASUREMENT\n"
                   "/begin MEASUREMENT Setpoint \"\" SWORD Lin 0 0 -3276.8 3276.7 ECU_ADDRESS 0x1008 /end MEASUREMENT\n"
                   "/begin IF_DATA XCP\n"
                   "/begin PROTOCOL_LAYER 0x100 25 25 25 25 25 5 200 8 8 BYTE_ORDER_MSB_LAST ADDRESS_GRANULARITY_BYTE "
                   "/end PROTOCOL_LAYER\n"
                   "/begin DAQ DYNAMIC 0 4 0 OPTIMISATION_TYPE_DEFAULT ADDRESS_EXTENSION_FREE IDENTIFICATION_FIELD_TYPE_ABSOLUTE "
                   "GRANULARITY_ODT_ENTRY_SIZE_DAQ_BYTE 8 NO_OVERLOAD_INDICATION "
                   "/begin EVENT \"10ms\" \"10ms\" 0 DAQ 255 10 6 0 /end EVENT /end DAQ\n"
                   "/begin XCP_ON_UDP_IP 0x100 5555 ADDRESS \"127.0.0.1\" /end XCP_ON_UDP_IP\n"
                   "/begin XCP_ON_CAN 0x100 CAN_ID_MASTER 0x7E0 CAN_ID_SLAVE 0x7E1 BAUDRATE 500000 /end XCP_ON_CAN\n"
                   "/end IF_DATA\n/end MODULE\n/end PROJECT\n";

std::string dir;

void writeFile(const std::string& name, std::string_view text)
{
    FILE* f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f)
        std::abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

int quiet(int, const void*, int)
{
    return 1;
}

int dropFrame(int, int, const tCCP_CANFrame*)
{
    return 0;
}

bool setUp()
{
    fuzzA2LInit();
    dir = ksFuzzTempDir("ks_xcpparams_fuzz");   /* removed with all in it at the end */
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", dir.c_str());
    // the names of the demo's and the tests' ECUs
    for (const char* n : {"DemoECU.a2l", "E.a2l", "ecu.a2l", "ECU.a2l"})
        writeFile(n, kA2L);
    atexit([] {
        XCP_End();
        XCP_Cleanup();
        CCP_End();
        CCP_Cleanup();
    });
    KSTh_Init();
    DDict_Init();
    XCP_GUI_SetSendHook(quiet);
    CCP_GUI_SetSendHook(quiet);
    return XCP_Init_First(nullptr) == 0 && XCP_Init() == 0 && CCP_Init_First(dropFrame) == 0;
}

/* The part of the input after the line "##<name>##", up to the next such line. */
std::string_view part(std::string_view in, std::string_view name, bool* found)
{
    const std::string mark = "\n##" + std::string(name) + "##\n";
    const size_t at = in.find(mark);
    *found = at != std::string_view::npos;
    if (!*found)
        return {};
    std::string_view rest = in.substr(at + mark.size());
    return rest.substr(0, rest.find("\n##"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ok = setUp();
    if (!ok)
        return 0;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    bool hasDaq = false, hasA2P = false, hasCCP = false;   // an absent part leaves its file empty
    const std::string_view daq = part(in, "DAQParameters", &hasDaq);
    const std::string_view a2p = part(in, "ASAP2Parameters", &hasA2P);
    const std::string_view ccp = part(in, "CCPParameters", &hasCCP);
    writeFile("xcp.par", in.substr(0, in.find("\n##")));
    writeFile("daq.par", daq);
    writeFile("a2p.par", a2p);
    writeFile("ccp.par", ccp);

    // read anew every time: the files keep their names and may keep their times
    free(XCPMod.ParamKeyValue);
    XCPMod.ParamKeyValue = nullptr;
    free(XCPMod.DAQParamPath);
    XCPMod.DAQParamPath = nullptr;
    tInfo* ecuParam = InfoCreate();
    InfoSetString(ecuParam, "XCP.XCPParameters", "xcp.par");
    const bool read = XCP_TestRun_Start(ecuParam, "XCP") == 0 && XCPMod.ParamInf &&
                      XCP_ECU_ReadParams(XCPMod.ParamInf, nullptr) == 0;
    // the key check opened no transport and made no storage slot, whatever the keys
    for (int k = 0; k < XCPMod.nECU; k++)
        if (XCPMod.ECU[k].TransportState != 0 || (XCPMod.ECU[k].Storage && XCPMod.ECU[k].Storage->Handle))
            std::abort();
    if (XCPMod.nECU > 256)
        std::abort();
    if (read && hasDaq) {
        tInfo* d = fuzzInfoFromBytes(reinterpret_cast<const uint8_t*>(daq.data()), daq.size(), "xcpdaq");
        for (int k = 0; d && k < XCPMod.nECU && k < 4; k++) {
            // the database as the set-up imports it, without declaring its quantities
            tXCPECU&   e = XCPMod.ECU[k];
            const bool own = XCPMod.ConfigSource == 3;
            if (!e.ASAP2)
                e.ASAP2 = own && e.A2PInf ? A2L_ReadParams(e.A2PInf, nullptr)
                                          : A2L_ReadFile((dir + "/E.a2l").c_str(), nullptr);
            // an ECU's own file maps with "ASAP2_Mapping", the global one per ECU
            const std::string mk = own ? "ASAP2_Mapping" : "ECU." + std::to_string(k) + ".ASAP2_Mapping";
            const char** lines = iGetTextOpt(d, mk.c_str());
            if (lines)
                XCP_ReadASAP2Mapping(k, lines);
            free(lines);
            if (XCP_ReadDAQParams(k, d) == 0)
                XCP_PrepareDAQLists(k);
        }
        InfoDestroy(d);
    }
    XCP_End();

    if (hasCCP) {
        free(CCPMod.ParamKey);
        CCPMod.ParamKey = nullptr;
        free(CCPMod.DAQParamPath);
        CCPMod.DAQParamPath = nullptr;
        InfoSetString(ecuParam, "CCP.CCPParameters", "ccp.par");
        if (CCP_TestRun_Start(ecuParam, "CCP") == 0)
            CCP_ECU_Setup(nullptr, nullptr);
        CCP_End();
        // the set-up declared the databases' quantities under names from the input
        DDict_Cleanup();
        DDict_Init();
    }
    InfoDestroy(ecuParam);
    return 0;
}
