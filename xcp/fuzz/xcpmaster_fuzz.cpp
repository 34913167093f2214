/*
 * Fuzz target of what the XCP master reads from outside: byte 0 even, the rest is a
 * front-end message (its first four bytes made "XCPx"); byte 0 odd, the rest is cut into
 * packets (a length byte pair, then the bytes) that the loopback transport delivers as
 * responses and data packets while the session waits in a state picked by byte 1 and one
 * DAQ list is programmed. Nothing may be read or written out of bounds.
 */
#include "quantities/DDict.h"
#include "xcp/fuzz/fuzzA2L.h"
#include "xcp/master/XCP.h"
#include "xcp/master/xcpMasterInt.h"
#include "xcp/testing/XCPLoopback.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

bool setUp()
{
    setenv("NO_XCPoe", "1", 1);
    setenv("NO_XCPoCAN", "1", 1);
    KSTh_Init();
    DDict_Init();
    XCP_Init_First(nullptr);
    XCP_Init();
    tXCPTransportLayer tl = xcptest::LoopbackTable(2);
    XCPTL_Register(&tl);
    char path[] = "/tmp/ks_xcpmaster_fuzz_XXXXXX";
    int  fd = mkstemp(path);
    if (fd < 0)
        return false;
    FILE* f = fdopen(fd, "w");
    fputs(kText, f);
    fclose(f);
    XCPMod.ECU = static_cast<tXCPECU*>(calloc(1, sizeof(tXCPECU)));
    XCPMod.nECU = 1;
    tXCPECU& e = XCPMod.ECU[0];
    e.Name = strdup("F");
    e.ASAP2FileGiven = strdup("F.a2l");
    e.ASAP2 = A2L_ReadFile(path, nullptr);
    unlink(path);
    if (!e.ASAP2)
        return false;
    A2L_DeclQuants(e.ASAP2, "XCP.F.", nullptr);
    e.Prot = XCPProt_New(2);
    e.Wait = static_cast<tXCPWait*>(calloc(1, sizeof(tXCPWait)));
    e.Storage = static_cast<tXCPStorageSettings*>(calloc(1, sizeof(tXCPStorageSettings)));
    e.Repeat2xMax = 2;
    e.RepeatNxMax = -1;
    e.DAQTimeoutFactor = 3;
    XCP_GUI_SetSendHook(quiet);
    return e.Prot != nullptr;
}

void lists()
{
    XCP_DAQListsResize(0, 1, 1);
    auto& l = xcpm::lists(XCPMod.ECU[0]).L[0];
    // A list a front-end message configured holds records of its own.
    xcpm::freeList(XCPMod.ECU[0], l);
    l.State = 2;
    l.BufSize = 8;
    l.Buf.assign(8, 0);
    l.Odts.resize(2);
    for (auto& o : l.Odts) {
        o.State = 2;
        o.Offset = 4;
        o.Entries = {{0x1000, 2, 0, 0, 0}, {0x1002, 1, 4, 0, 0}};
        xcpm::OdtVar v;
        v.Mod = 0;
        v.Meas = 0;
        v.Offset = 4;
        v.DataType = 3;
        v.Size = 2;
        o.Vars.push_back(v);
        v.Meas = 1;
        v.Offset = 6;
        v.DataType = 9;
        v.Size = 1;
        v.Shift = 4;
        v.Mask = 3;
        o.Vars.push_back(v);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzA2LInit();
    static bool ok = setUp();
    if (!ok || size < 2)
        return 0;
    tXCPECU& e = XCPMod.ECU[0];
    XCPMod.FEChannel = -1;
    XCPProt_ResetQueues(e.Prot);
    e.CmdState = 0;
    if (!(data[0] & 1)) {
        std::vector<char> m(data + 1, data + size);
        if (m.size() >= 4)
            memcpy(m.data(), "XCPx", 4);
        e.SessionState = data[1] & 1 ? 41 : 64;
        XCPMod.ConfigSource = data[0] & 2 ? 3 : 1;
        XCP_YuxMsgEval(6, m.data(), (int)m.size(), 0);
        return 0;
    }
    lists();
    static const int states[] = {1, 16, 18, 33, 35, 37, 39, 51, 52, 54, 56, 58, 60, 62, 66, 80, 82};
    e.SessionState = states[data[1] % (sizeof states / sizeof states[0])];
    e.Prot->DaqOptions = (uint8_t)(data[0] & 0xC0);
    e.Prot->DaqFlags = (data[0] & 2) ? 0x18 : 0;
    e.Prot->TimestampMode = (uint8_t)((data[0] >> 2) & 7);
    memset(e.Prot->CmdSupported, 1, sizeof e.Prot->CmdSupported);
    xcptest::Loopback* lb = xcptest::LoopbackOf(e.Prot);
    lb->RecordSent = false;
    lb->Replies.clear();
    static const uint8_t pending[] = {0xDA, 0xD9, 0xD8, 0xD7, 0xD5, 0xD4, 0xD3, 0xE2, 0xE1, 0xE0, 0xDE, 0xDD, 0xFF};
    uint8_t par[6] = {0, 0, 0, 0, 0, 0};
    SendCmd(e.Prot, 1 + (data[1] & 1), pending[data[1] % sizeof pending], par, 6);
    e.CmdState = 2;
    size_t at = 2;
    while (at + 2 <= size) {
        size_t n = (size_t)data[at] | (size_t)data[at + 1] << 8;
        at += 2;
        if (n > size - at)
            n = size - at;
        lb->Replies.emplace_back(data + at, data + at + n);
        at += n;
    }
    for (int i = 0; i < 4; i++) {
        ReceivePackets(e.Prot);
        XCP_Session(0);
        XCP_DTO_Process(0);
    }
    XCP_STIM_Send(1);
    return 0;
}
