/*
 * Fuzz target of what the CCP master reads from outside: byte 0 even, the rest is a
 * front-end message (its first four bytes made "CCPx", with bit 1 of byte 0 its ECU number
 * 0); byte 0 odd, the rest is cut into CAN frames of 9 bytes (flags, 8 data bytes) on the
 * ECU's DTO identifier, delivered while the protocol waits in a state picked by byte 1 and
 * the ODTs of list 0 are programmed, then one in phase runs. Nothing may be read or written
 * out of bounds.
 */
#include "quantities/DDict.h"
#include "xcp/ccp/CCP.h"
#include "xcp/fuzz/fuzzA2L.h"

#include "params/Params.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* kText = "ASAP2_VERSION 1 61\n/begin PROJECT P \"\"\n/begin MODULE M \"\"\n"
                    "/begin MEASUREMENT C \"\" UWORD NO_COMPU_METHOD 0 0 0 65535 ECU_ADDRESS 0x1000 /end MEASUREMENT\n"
                    "/begin MEASUREMENT F \"\" UBYTE NO_COMPU_METHOD 0 0 0 255 ECU_ADDRESS 0x1002 BIT_MASK 0x30 "
                    "/end MEASUREMENT\n/end MODULE\n/end PROJECT\n";

int quiet(int, const void*, int)
{
    return 1;
}

int sink(int, int, const tCCP_CANFrame*)
{
    return 0;
}

std::string writeTemp(const char* text)
{
    char path[] = "/tmp/ks_ccp_fuzz_XXXXXX";
    int  fd = mkstemp(path);
    if (fd < 0)
        return "";
    FILE* f = fdopen(fd, "w");
    fputs(text, f);
    fclose(f);
    return path;
}

bool setUp()
{
    DDict_Init();
    CCP_GUI_SetSendHook(quiet);
    CCP_Init_First(sink);
    atexit([] {
        CCP_End();
        CCP_Cleanup();
    });
    std::string a2l = writeTemp(kText);
    std::string par = writeTemp(("#QUORVANT1 - Do not remove this line!\nnECU = 1\nECU.0.ASAP2_File = " + a2l +
                                 "\nECU.0.CAN_ID_CRO = 0x100\nECU.0.CAN_ID_DTO = 0x101\n")
                                    .c_str());
    tInfo*              inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    bool ok = !a2l.empty() && !par.empty() && iReadFile(&msgs, inf, par.c_str(), "fuzz") >= 0 && CCP_ECU_Setup(inf) == 0;
    unlink(par.c_str());
    unlink(a2l.c_str());
    InfoDestroy(inf);
    return ok && CCP_GetECU(0) && CCP_GetECU(0)->ASAP2 && CCP_GetECU(0)->CAN;
}

void program(tCCP_ECU& e)
{
    for (int pid = 0; pid < 4; pid++) {
        tCCP_ODT& o = e.ODT[pid];
        o.Status = 2;
        for (int k = 0; k < 7; k++)
            o.Entry[k] = {k, 0x1000, 0, k % 2 ? 9 : 3, 0, k % 3 == 2 ? 5 : k % 2, k % 2 ? 3 : 0, (uint8_t)(k % 2 ? 1 : 2),
                          (uint8_t)(k % 2 ? 4 : 0)};
    }
    e.DAQ[0] = {4, 0, 1, 1, 1, 0};
    e.nDAQ = 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzA2LInit();
    static bool ok = setUp();
    if (!ok || size < 2)
        return 0;
    tCCP_ECU& e = *CCP_GetECU(0);
    CCPMod.FEChannel = -1;
    CCP_CAN_Reset(e.CAN);
    static const int states[] = {-1, 0, 1, 2, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 32, 7};
    e.State = states[data[1] % (sizeof states / sizeof states[0])];
    if (!(data[0] & 1)) {
        std::vector<char> m(data + 1, data + size);
        if (m.size() >= 4)
            memcpy(m.data(), "CCPx", 4);
        if ((data[0] & 2) && m.size() >= 12)
            memset(m.data() + 8, 0, 4);
        CCP_YuxMsgEval(2, m.data(), (int)m.size(), 0);
        return 0;
    }
    program(e);
    for (size_t i = 2; i + 9 <= size; i += 9) {
        tCCP_CANFrame f{};
        f.Id = 0x101;
        f.Flags = (uint8_t)(data[i] & ~1);
        memcpy(f.Data, data + i + 1, 8);
        CCP_CAN_Recv(&f);
    }
    CCP_In();
    return 0;
}
