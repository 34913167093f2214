/*
 * Animation message stores. Slot buffers are reused across test runs and only replaced when a
 * message does not fit, so a run that publishes the same scene again allocates nothing.
 */
#include "comm/AnimPublish.h"
#include "comm/animPublishInt.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DStore.h"


namespace {

struct Slot {
    std::unique_ptr<char[]> Buf;
    int      Cap = 0;
    int      Size = 0;    /* 0: empty */
    unsigned Id = 0;
};

struct Store {
    std::array<Slot, ANIM_MAX_MSGS> Slots;
    int n = 0;
};

Store         mainStore, vhclStore;
Slot          instr;
int           recNo = 0;
tAnimSendFunc sendHook = nullptr;
tAnimSendToFunc sendToHook = nullptr;

constexpr unsigned vhclIds[] = {11, 12, 15, 16, 19, 23, 40, 41, 42, 43, 90};

bool isVhclId(unsigned id)
{
    for (unsigned v : vhclIds)
        if (v == id)
            return true;
    return false;
}

/* Copies the message into the slot, enlarging its buffer when needed. false when out of memory:
 * the slot is then empty and without buffer. */
bool fill(Slot& s, unsigned id, const void* data, int size)
{
    if (s.Cap < size) {
        s.Buf.reset(new (std::nothrow) char[(size_t)size]);
        s.Cap = s.Buf ? size : 0;
        if (!s.Buf) {
            s.Size = 0;
            return false;
        }
    }
    if (size > 0)
        std::memcpy(s.Buf.get(), data, (size_t)size);
    s.Size = size;
    s.Id = id;
    return true;
}

void send(int channel, const void* data, int size)
{
    if (sendHook)
        sendHook(channel, data, size);
}

void emptyStore(Store& st)
{
    for (Slot& s : st.Slots)
        s.Size = 0;
    st.n = 0;
}

void freeStore(Store& st)
{
    for (Slot& s : st.Slots) {
        s.Buf.reset();
        s.Cap = s.Size = 0;
    }
    st.n = 0;
}

}  // namespace

void Anim_SetSendHook(tAnimSendFunc fn)
{
    sendHook = fn;
}

void Anim_SetSendToHook(tAnimSendToFunc fn)
{
    sendToHook = fn;
}

void Anim_Send(int channel, const void* data, int size, int client)
{
    if (client == 0)
        send(channel, data, size);
    else if (sendToHook)
        sendToHook(channel, data, size, client);
}

void Anim_RecordMsg(const char* cls, unsigned msgId, const void* data, int size)
{
    tInfo* inf = DStoreGetInfo(SimCore.DStore.File);
    if (!inf)
        return;
    char key[64];
    int n = recNo++;
    std::snprintf(key, sizeof key, "Anim.Msg.%d.Time", n);
    InfoSetStringF(inf, key, "%.6g", SimCore.Time);
    std::snprintf(key, sizeof key, "Anim.Msg.%d.Class", n);
    InfoSetString(inf, key, cls);
    std::snprintf(key, sizeof key, "Anim.Msg.%d.Id", n);
    InfoSetStringF(inf, key, "%u", msgId);
    std::snprintf(key, sizeof key, "Anim.Msg.%d.Data", n);
    /* A key written again after an invalidation keeps its place and the empty line after it. */
    bool isNew = !iKeyHasValue(inf, key);
    InfoSetBinary(inf, key, data, size);
    if (isNew)
        InfoAddCommentAfter(inf, key, "");
}

void Anim_PublishMsg(unsigned msgId, const void* data, int size)
{
    if (size < 0 || (size > 0 && !data))
        return;
    if (msgId == 18 || msgId == 48) {
        send(ANIM_CHANNEL, data, size);
        Anim_RecordMsg(msgId == 18 ? "Anim" : "Sensor", msgId, data, size);
        return;
    }
    if (mainStore.n >= ANIM_MAX_MSGS) {
        LogErrF(EC_General, "Maximal number of movie messages reached (1)");
        return;
    }
    int idx = mainStore.n;
    if (!fill(mainStore.Slots[(size_t)idx], msgId, data, size)) {
        LogErrF(EC_General, "Can't allocate animation message, out of memory");
        return;
    }
    mainStore.n++;
    if (simCore.LogAnim)
        Log("Anim: PublishMsg(msgid=%d --> msgidx=%d)\n", (int)msgId, idx);
    send(ANIM_CHANNEL, data, size);
    Anim_RecordMsg("Anim", msgId, data, size);

    /* A further vehicle message beyond the vehicle store's room is left out of it: the main
     * store already holds it for this run. */
    if (!isVhclId(msgId) || vhclStore.n >= ANIM_MAX_MSGS)
        return;
    int vidx = vhclStore.n;
    if (!fill(vhclStore.Slots[(size_t)vidx], msgId, data, size)) {
        LogErrF(EC_General, "Can't allocate animation message, out of memory");
        return;
    }
    vhclStore.n++;
    if (simCore.LogAnim)
        Log("Anim: StoreMsg in vehicle buffer (msgid=%d --> msgidxVhcl=%d)\n", (int)msgId, vidx);
}

void Anim_PublishVhclMsgs(void)
{
    for (int v = 0; v < vhclStore.n; v++) {
        const Slot& src = vhclStore.Slots[(size_t)v];
        if (mainStore.n >= ANIM_MAX_MSGS) {
            LogErrF(EC_General, "Maximal number of movie messages reached (2)");
            return;
        }
        int idx = mainStore.n;
        Slot& dst = mainStore.Slots[(size_t)idx];
        if (!fill(dst, src.Id, src.Buf.get(), src.Size)) {
            LogErrF(EC_General, "Can't allocate animation message, out of memory");
            return;
        }
        mainStore.n++;
        if (simCore.LogAnim)
            Log("Anim: PublishMsg from stored vehicle buffer (msgid=%d --> msgidx=%d)\n", (int)src.Id, idx);
        send(ANIM_CHANNEL, dst.Buf.get(), dst.Size);
        Anim_RecordMsg("Anim", dst.Id, dst.Buf.get(), dst.Size);
    }
}

void Anim_PublishInstrMsg(unsigned msgId, const void* data, int size)
{
    if (msgId != 0) {
        LogErrF(EC_General, "Unknown instruments message id %d", (int)msgId);
        return;
    }
    if (size < 0 || (size > 0 && !data))
        return;
    if (!fill(instr, msgId, data, size)) {
        LogErrF(EC_General, "Can't allocate instruments message, out of memory");
        return;
    }
    send(ANIM_INSTR_CHANNEL, data, size);
    Anim_RecordMsg("Instr", 0, data, size);
}

void Anim_InvalidateMsgs(void)
{
    if (simCore.LogAnim)
        Log("Anim: InvalidateMsgs()\n");
    emptyStore(mainStore);
    recNo = 0;
}

void Anim_InvalidateMsgsVhcl(void)
{
    if (simCore.LogAnim)
        Log("Anim: InvalidateMsgs Vhcl()\n");
    emptyStore(vhclStore);
}

void Anim_InvalidateInstrMsg(void)
{
    instr.Size = 0;
    recNo = 0;
}

void Anim_FreeInstrMsg(void)
{
    instr.Buf.reset();
    instr.Cap = instr.Size = 0;
}

void Anim_Cleanup(void)
{
    if (simCore.LogAnim)
        Log("Anim: Cleanup()\n");
    freeStore(mainStore);
    freeStore(vhclStore);
}

int Anim_nMsgs(void)
{
    return mainStore.n;
}

int Anim_nMsgsVhcl(void)
{
    return vhclStore.n;
}

const void* Anim_GetMsg(int i, unsigned* msgId, int* size)
{
    if (i < 0 || i >= mainStore.n)
        return nullptr;
    const Slot& s = mainStore.Slots[(size_t)i];
    if (msgId)
        *msgId = s.Id;
    if (size)
        *size = s.Size;
    return s.Buf.get();
}

const void* Anim_GetInstrMsg(int* size)
{
    if (instr.Size == 0)
        return nullptr;
    if (size)
        *size = instr.Size;
    return instr.Buf.get();
}
