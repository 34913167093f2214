/*
 * The virtual CAN bus of the tests. Every frame is kept in the CAN FD layout; a classic
 * interface takes classic-format frames converted back to tCANMsg.
 */
#include "bus/testing/CANLoopback.h"

#include <cstring>

namespace {

// head is the oldest frame and the next free place is (head + count) % CANLB_QUEUE. Keeping a
// count instead of a tail index tells a full ring from an empty one.
struct Ring {
    tCANFDMsg msgs[CANLB_QUEUE];
    int       head = 0, count = 0;
};

Ring             rings[CANLB_MAX_SLOTS][CANLB_MAX_CHANNELS];
// With -1 no valid module number matches until CANLoopback_Register has succeeded.
int              moduleNr = -1;
tCANLoopbackHook hookFn = nullptr;
void*            hookData = nullptr;
int              nSent = 0, nDropped = 0;

bool inRange(int slot, int channel)
{
    return slot >= 0 && slot < CANLB_MAX_SLOTS && channel >= 0 && channel < CANLB_MAX_CHANNELS;
}

/* Queues the frame for every other channel of the sender's bus that has an interface. */
int deliver(int slot, int channel, const tCANFDMsg& in)
{
    if (!inRange(slot, channel))
        return -1;
    // The hook works on a copy and runs once per send, so the sender's frame is unchanged and all
    // receivers get the same altered frame.
    tCANFDMsg m = in;
    if (hookFn)
        hookFn(&m, hookData);
    nSent++;
    // The table can hold several interfaces for one channel. Marking the channel keeps the frame
    // from being queued, or counted as dropped, more than once there.
    bool done[CANLB_MAX_CHANNELS] = {};
    for (int i = 0; i < CANIf_Count && CANIf_Table[i] != nullptr; i++) {
        const tCANIf* r = CANIf_Table[i];
        if (r->module != moduleNr || r->slot != slot || r->channel == channel || !inRange(slot, r->channel) ||
            done[r->channel])
            continue;
        done[r->channel] = true;
        Ring& q = rings[slot][r->channel];
        if (q.count == CANLB_QUEUE) {
            nDropped++;
            continue;
        }
        // With head = 60 and count = 10 the frame goes to index 70 % 64 = 6.
        q.msgs[(q.head + q.count) % CANLB_QUEUE] = m;
        q.count++;
    }
    return 0;
}

bool take(int slot, int channel, tCANFDMsg* out, bool classicOnly)
{
    if (!inRange(slot, channel))
        return false;
    Ring& q = rings[slot][channel];
    while (q.count > 0) {
        const tCANFDMsg& m = q.msgs[q.head];
        q.head = (q.head + 1) % CANLB_QUEUE;
        q.count--;
        // A CAN FD format frame is already off the ring at this point, so a classic reader
        // discards it and goes on to the next.
        if (classicOnly && (m.flags & CANIF_FD_EDL))
            continue;
        *out = m;
        return true;
    }
    return false;
}

int sendClassic(int slot, int channel, tCANMsg* msg)
{
    tCANFDMsg m{};
    // The length sits above the two format bits: flags of 1 | (8 << 2) = 33 give 8. Up to 8 the
    // DLC code equals the length, so n can be stored directly.
    int n = (msg->flags >> 2) & 0x0F;
    if (n > 8)
        n = 8;
    m.id = (msg->id & CANIF_ID_MASK) | ((msg->flags & 1) ? CANIF_ID_EXT : 0) | ((msg->flags & 2) ? CANIF_ID_B30 : 0);
    m.flags = static_cast<uint8_t>(n);
    memcpy(m.data, msg->data, n);
    return deliver(slot, channel, m);
}

int recvClassic(int slot, int channel, tCANMsg* msg)
{
    tCANFDMsg m;
    if (!take(slot, channel, &m, true))
        return -1;
    // A classic-format frame may still carry a longer code: 12 stands for 24 bytes and is cut to
    // the 8 that tCANMsg holds.
    int n = CANIf_DLC2Len(m.flags & 0x0F);
    if (n > 8)
        n = 8;
    msg->id = m.id & CANIF_ID_MASK;
    msg->flags = static_cast<uint8_t>(((m.id & CANIF_ID_EXT) ? 1 : 0) | ((m.id & CANIF_ID_B30) ? 2 : 0) | (n << 2));
    memset(msg->data, 0, sizeof msg->data);
    memcpy(msg->data, m.data, n);
    return 0;
}

int sendFD(int slot, int channel, tCANFDMsg* msg)
{
    return deliver(slot, channel, *msg);
}

int recvFD(int slot, int channel, tCANFDMsg* msg)
{
    return take(slot, channel, msg, false) ? 0 : -1;
}

} // namespace

void CANLoopback_Reset(void)
{
    for (auto& s : rings)
        for (Ring& q : s)
            q.head = q.count = 0;
    // The module number is kept, so the bus stays registered and usable after a reset.
    hookFn = nullptr;
    hookData = nullptr;
    nSent = nDropped = 0;
}

int CANLoopback_Register(int module)
{
    const tCANIfModule funcs{sendClassic, recvClassic, sendFD, recvFD};
    if (CANIf_RegisterModule(module, &funcs) != 0)
        return -1;
    moduleNr = module;
    // This also removes the hook, so a test must set its hook after registering.
    CANLoopback_Reset();
    return 0;
}

void CANLoopback_SetHook(tCANLoopbackHook hook, void* data)
{
    hookFn = hook;
    hookData = data;
}

int CANLoopback_SentCount(void)
{
    return nSent;
}

int CANLoopback_DropCount(void)
{
    return nDropped;
}
