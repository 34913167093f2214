// Received ADTF datagrams: any bytes from the framework must be dropped or taken without
// reading past the datagram, also into a stream whose dynamic array follows a received count.
#include "base/Log.h"
#include "cosim/adtf/adtfInt.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static bool settingUp = true;

static int quiet(int kind, const char* line)
{
    if (settingUp && kind == 2)
        fputs(line, stderr);   /* a set-up error is the target's own fault */
    return 1;
}

static const char* ddl =
    "<stream name=\"S\" type=\"T\"/>"
    "<struct name=\"E\"><element name=\"x\" type=\"tUInt16\" bytepos=\"0\" alignment=\"2\" arraysize=\"1\"/>"
    "<element name=\"y\" type=\"tFloat64\" bytepos=\"2\" alignment=\"8\" arraysize=\"2\"/></struct>"
    "<struct name=\"T\"><element name=\"n\" type=\"tUInt8\" bytepos=\"0\" alignment=\"1\" arraysize=\"1\"/>"
    "<element name=\"d\" type=\"E\" bytepos=\"1\" alignment=\"8\" arraysize=\"n\"/>"
    "<element name=\"t\" type=\"tUInt32\" bytepos=\"-1\" alignment=\"4\" arraysize=\"1\"/></struct>";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool init = false;
    if (!init) {
        Log_SetHook(quiet);
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        ErrClass_SetWarnLimit(EC_Sim, 1 << 30, 1.0);
        for (const char* name : {"Dyn", "Fix"}) {
            auto s = std::make_unique<tADTFStream>();
            strcpy(s->Name, name);
            strcpy(s->DDLName, "S");
            adtf.InStreams.push_back(std::move(s));
        }
        if (ADTF_ReadDDLString(ddl) != 0)
            abort();
        init = true;
        settingUp = false;
    }
    adtf.SubState = 2;
    /* an exact copy, so that a read past the datagram is a sanitizer report */
    std::vector<uint8_t> d(data, data + size);
    ADTF_ProcessDatagram(d.empty() ? nullptr : d.data(), (int)d.size());
    for (auto& s : adtf.InStreams)
        if (s->Buf.size() != s->MemSize)
            abort();
    return 0;
}
