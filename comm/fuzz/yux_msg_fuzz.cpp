// Feeds arbitrary bytes to the server as one client's stream, then offers every application
// message it produced, and the raw bytes themselves, to the front-end decoders and handler.
#include "comm/Yux.h"
#include "comm/frontEndInt.h"
#include "comm/yuxInt.h"
#include "core/Core.h"

#include <cstdint>
#include <vector>

namespace {

void offer(const char* msg, int len)
{
    tFESimStart s;
    tFEReco r;
    tFERestart rs;
    tFEGPURegister g;
    tFEStartSync ss;
    double d;
    feParseSimStart(msg, len, &s);
    feParseTAccel(msg, len, &d);
    feParseReco(msg, len, &r);
    feParseRestart(msg, len, &rs);
    feCheckStartup(msg, len);
    feParseGPURegister(msg, len, &g);
    feParseStartSync(msg, len, &ss);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        SimCore_Init();
        return true;
    }();
    (void)once;
    Log_Reset();
    yuxResetServer();
    int id = yuxAddTestClient();
    /* the first byte picks the chunking, so frames split at every place get tried */
    size_t chunk = size ? 1 + data[0] % 64 : 1;
    for (size_t o = 0; o < size; o += chunk) {
        tYuxClient* c = yuxFindClient(id);
        if (!c)
            break;
        yuxClientFeed(*c, data + o, size - o < chunk ? size - o : chunk);
    }
    std::vector<char> buf(16384);
    int ch, who, len;
    while ((len = YuxsMtGetAppMsg(&ch, &who, buf.data(), (int)buf.size())) > 0) {
        int n = len < (int)buf.size() ? len : (int)buf.size();
        offer(buf.data(), n);
        /* the handler with the core idle: it may request a start, nothing runs */
        SimCore.State = SimCore.NextState = SCState_Idle;
        if (ch != 2 || !feTagIs(buf.data(), n, "quit"))
            SimCore_YuxMsgEval(ch, buf.data(), n, who);
    }
    offer((const char*)data, (int)size);
    yuxResetServer();
    return 0;
}
