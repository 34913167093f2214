/* Captures what the animation link sends and decodes the big-endian fields of the vehicle's
 * viewer messages. */
#ifndef KS_VEHICLE_TESTS_VHCLMSGTESTUTIL_H
#define KS_VEHICLE_TESTS_VHCLMSGTESTUTIL_H

#include "base/Log.h"
#include "core/SimCore.h"
#include "quantities/DStore.h"
#include "sensors/Anim.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vhclmsgtest {

struct Sent {
    int channel;
    std::vector<uint8_t> data;
    int id() const { return data.size() >= 2 ? (data[0] << 8) | data[1] : -1; }
    int i16(size_t off) const { return static_cast<int16_t>((data[off] << 8) | data[off + 1]); }
    int i8(size_t off) const { return static_cast<int8_t>(data[off]); }
    double f32(size_t off) const
    {
        const uint32_t u = (uint32_t(data[off]) << 24) | (uint32_t(data[off + 1]) << 16)
                           | (uint32_t(data[off + 2]) << 8) | data[off + 3];
        float f;
        std::memcpy(&f, &u, sizeof f);
        return f;
    }
};

inline std::vector<Sent> gSent;
inline std::vector<std::string> gLog;   /* errors and warnings */

inline void captureSend(int channel, const void* data, int size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    gSent.push_back({channel, std::vector<uint8_t>(p, p + size)});
}

inline int captureLog(int kind, const char* line)
{
    if (kind == 1 || kind == 2)
        gLog.emplace_back(line);
    return 1;
}

inline bool logged(const std::string& text)
{
    for (const std::string& l : gLog)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

/* The sent message of this id on the animation channel; nullptr when none. */
inline const Sent* sentMsg(int id, int channel = ANIM_CHANNEL)
{
    for (const Sent& s : gSent)
        if (s.channel == channel && s.id() == id)
            return &s;
    return nullptr;
}

/* Animation stores, a result file's info and the log, fresh for one test. */
struct AnimCapture {
    AnimCapture()
    {
        Log_Reset();
        Log_SetHook(captureLog);
        gSent.clear();
        gLog.clear();
        DStore_Init();
        SimCore.DStore.File = DStoreCreate();
        Anim_SetSendHook(captureSend);
        Anim_InvalidateMsgs();
        Anim_InvalidateMsgsVhcl();
        Anim_InvalidateInstrMsg();
    }
    ~AnimCapture()
    {
        Anim_SetSendHook(nullptr);
        Anim_Cleanup();
        Anim_FreeInstrMsg();
        DStore_Cleanup();
        SimCore.DStore.File = nullptr;
        Log_SetHook(nullptr);
        Log_Reset();
    }
    AnimCapture(const AnimCapture&) = delete;
    AnimCapture& operator=(const AnimCapture&) = delete;
};

} // namespace vhclmsgtest

#endif
