/*
 * The scripted loopback transport (see XCPLoopback.h).
 */
#include "xcp/testing/XCPLoopback.h"

#include <cstring>

namespace xcptest {
namespace {

// Plays a transport whose traffic a test scripts through the Loopback object behind the protocol.
// LoopbackTable stores its type number in this one variable and lbNew copies it into each new
// instance, so the latest LoopbackTable call decides the type of instances made afterwards, also
// of those made from an earlier table.
int lbType = 2;

void* lbNew(tXCPProtocol* owner)
{
    auto* lb = new Loopback();
    lb->Type = lbType;
    lb->Owner = owner;
    return lb;
}
int lbConfig(void* inst, tInfo*, const char* prefix, tXCPData* descr, int override_)
{
    auto* lb = static_cast<Loopback*>(inst);
    lb->ConfigCalls++;
    lb->ConfigPrefix = prefix ? prefix : "";
    lb->ConfigOverride = override_;
    lb->ConfigDescr = descr;
    return 0;
}
int lbConnect(void*)
{
    return 0;
}
void lbDelete(void* inst)
{
    delete static_cast<Loopback*>(inst);
}
int lbRecv(void* inst, uint8_t* buf, int* len)
{
    auto* lb = static_cast<Loopback*>(inst);
    // The repeated packet goes before queued replies. It is copied without a length limit, so it
    // must fit the caller's buffer.
    if (lb->Repeat > 0) {
        lb->Repeat--;
        memcpy(buf, lb->RepeatPacket.data(), lb->RepeatPacket.size());
        *len = (int)lb->RepeatPacket.size();
        return 0;
    }
    // 1 means nothing is waiting, unlike an empty reply, which returns 0 with length 0.
    if (lb->Replies.empty())
        return 1;
    const std::vector<uint8_t>& r = lb->Replies.front();
    // A reply longer than XCP_RECV_SIZE is cut to that size.
    size_t n = r.size() < (size_t)XCP_RECV_SIZE ? r.size() : (size_t)XCP_RECV_SIZE;
    if (n > 0)
        memcpy(buf, r.data(), n);
    *len = (int)n;
    // Only now, since r refers to the element being removed.
    lb->Replies.pop_front();
    return 0;
}
int lbSend(void* inst, const uint8_t* data, int len)
{
    auto* lb = static_cast<Loopback*>(inst);
    if (lb->FailSend)
        return -1;
    if (lb->RecordSent)
        lb->Sent.emplace_back(data, data + len);
    return len;
}

} // namespace

tXCPTransportLayer LoopbackTable(int type)
{
    lbType = type;
    return tXCPTransportLayer{type, nullptr, nullptr, lbNew, lbConfig, lbConnect, lbConnect, lbDelete, nullptr, lbRecv, lbSend};
}

Loopback* LoopbackOf(tXCPProtocol* p)
{
    return p ? static_cast<Loopback*>(p->Transport) : nullptr;
}

} // namespace xcptest
