/* The animation link to viewers (see sensors/Anim.h): commands, test-run and road geometry
 * information, and the replay of the stores to a viewer that connects late. */
#include "sensors/Anim.h"
#include "comm/animPublishInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/InfoAccess.h"
#include "sensors/gpu/GPUSensor.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {
/* The front end's messages wait here from their arrival (main thread) to the next test-run
 * start (start thread); the lock is taken only by these two, never in the cycle. */
std::mutex feLock;
// Each entry is a complete message: two id bytes, high byte first, then the body.
// Anim_PublishFrontEndMsgs reads the id back from those bytes, so both functions must keep the
// same layout.
std::vector<std::string> feQueue;
} // namespace

void Anim_QueueFrontEndMsg(int id, const void* body, int len)
{
    // An empty body is accepted even with a null pointer; a null pointer with a positive length is
    // not. Rejected messages are dropped without a log line.
    if (id < 50 || id > 52 || len < 0 || (len > 0 && body == nullptr))
        return;
    std::string m;
    m.push_back(static_cast<char>((id >> 8) & 0xff));
    m.push_back(static_cast<char>(id & 0xff));
    m.append(static_cast<const char*>(body), static_cast<size_t>(len));
    std::lock_guard<std::mutex> g(feLock);
    // A full queue drops the newcomer and keeps the older messages in their order of arrival.
    if (feQueue.size() >= ANIM_MAX_MSGS) {
        LogWarnF(EC_General, "Anim: front-end message %d dropped, %d are already waiting", id, ANIM_MAX_MSGS);
        return;
    }
    feQueue.push_back(std::move(m));
}

void Anim_PublishFrontEndMsgs(void)
{
    std::vector<std::string> q;
    {
        // Swapping under the lock empties the queue in one step, so a message is published once,
        // and publishing, which may take longer, runs without holding up Anim_QueueFrontEndMsg.
        std::lock_guard<std::mutex> g(feLock);
        q.swap(feQueue);
    }
    for (const std::string& m : q)
        Anim_PublishMsg((static_cast<unsigned char>(m[0]) << 8) | static_cast<unsigned char>(m[1]), m.data(),
                        static_cast<int>(m.size()));
}


void Anim_SendMsgs(int client)
{
    if (simCore.LogAnim)
        Log("Anim: SendMsgs(who=%d)\n", client);
    // The stored messages go out in index order, as whole buffers with their id bytes; empty
    // entries are skipped.
    for (int i = 0; i < Anim_nMsgs(); i++) {
        int size = 0;
        const void* m = Anim_GetMsg(i, nullptr, &size);
        if (m && size > 0)
            Anim_Send(ANIM_CHANNEL, m, size, client);
    }
}

void Anim_SendCmd(int cmd, int client)
{
    // The position in this table is the command number, so its order must follow the command
    // values. A number outside 0 to 3 is logged as unknown but still sent.
    static const char* const names[] = {"SimStopped", "SimStarted", "GeoComplete", "SuppressAnim"};
    if (simCore.LogAnim)
        Log("Anim: SendCmd(%s, who=%d)\n", cmd >= 0 && cmd <= 3 ? names[cmd] : "(unknown cmd)", client);
    const unsigned char m[3] = {0, 10, static_cast<unsigned char>(cmd)};
    Anim_Send(ANIM_CHANNEL, m, 3, client);
}

void Anim_SendTestRunInfo(int client)
{
    if (simCore.LogAnim)
        Log("Anim: SendTestRunInfo(who=%d)\n", client);
    // The explicit length is needed because the first byte is zero and would end an ordinary C
    // string. The second byte, 0x12, is the id 18 given to Anim_RecordMsg below.
    std::string m("\0\x12", 2);
    // A null text still adds its terminator, so the fields after it keep their place in the
    // message.
    auto text = [&m](const char* t) {
        m += t ? t : "";
        m.push_back('\0');
    };
    text(SimCoreInfo.Platform);
    text("Offline");
    text(SimCoreInfo.Version);
    text(simCore.WorkDir);
    text(SimCore.TestRun.Name);
    text(SimCore.TestRun.FName[0] ? SimCore.TestRun.FName : SimCore.TestRun.Name);
    // The version follows the texts as four bytes, highest first: 0x01020304 is sent as 1, 2, 3,
    // 4.
    const uint32_t v = static_cast<uint32_t>(SimCoreInfo.VersionNum);
    for (int sh = 24; sh >= 0; sh -= 8)
        m.push_back(static_cast<char>((v >> sh) & 0xff));
    Anim_Send(ANIM_CHANNEL, m.data(), static_cast<int>(m.size()), client);
    if (client == 0)
        Anim_RecordMsg("Anim", 18, m.data(), static_cast<int>(m.size()));
}

void Anim_SendRoadGeoInfo(int client)
{
    if (simCore.LogAnim)
        Log("Anim: SendRoadGeoInfo(who=%d)\n", client);
    tInfo* inf = SimCore_GPUSensor_GetInfo();
    if (inf == nullptr)
        return;
    // A missing key sends nothing, whereas a key with an empty value asks for the name built
    // below.
    const char* geo = iGetStringDef(inf, "GeoFName", nullptr);
    if (geo == nullptr)
        return;
    std::string name = geo;
    if (name.empty()) {
        const char* tr = SimCore.TestRun.Name;
        const char* base = std::strrchr(tr, '/');
        // Both kinds of separator are searched and the later one wins, so "a/b\c" gives "c"; a
        // name without any is used whole.
        const char* base2 = std::strrchr(tr, '\\');
        if (base2 && (!base || base2 > base))
            base = base2;
        char buf[SC_NAME_SIZE * 2 + 32];
        std::snprintf(buf, sizeof buf, "%s_%s_%d.roadgeo", SimCore.HostName, base ? base + 1 : tr,
                      iGetIntDef(inf, "KSInstance", 0));
        name = buf;
    }
    const int port = iGetIntDef(inf, "MasterPort", -1);
    if (port == -1)
        return;
    std::string m("\0\x0e", 2);
    m += name;
    m.push_back('\0');
    m += std::to_string(port);
    m.push_back('\0');
    Anim_Send(ANIM_CHANNEL, m.data(), static_cast<int>(m.size()), client);
}

void Anim_SendInstrMsg(int client)
{
    int size = 0;
    const void* m = Anim_GetInstrMsg(&size);
    if (m && size > 0)
        Anim_Send(ANIM_INSTR_CHANNEL, m, size, client);
}

void Anim_ViewerRequest(int client)
{
    if (SimCore.TestRun.Name[0] == '\0')
        return;
    const tSCState st = SimCore.State;
    /* While a start rebuilds the stores the viewer gets the messages as they are published. */
    if (st != SCState_Start && st != SCState_StartWait && st != SCState_StartWaitAnim) {
        // The stores are replayed between the suppress and the geometry-complete commands; the run
        // state follows last, so the viewer learns it after it has the content.
        Anim_SendCmd(ANIM_CMD_SuppressAnim, client);
        Anim_SendTestRunInfo(client);
        Anim_SendMsgs(client);
        Anim_SendCmd(ANIM_CMD_GeoComplete, client);
    }
    Anim_SendCmd(st == SCState_Simulate ? ANIM_CMD_SimStarted : ANIM_CMD_SimStopped, client);
}

