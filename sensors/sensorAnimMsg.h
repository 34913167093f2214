/*
 * The viewer's messages of the cone-shaped sensors (line, traffic sign, object and free-space
 * sensors): a head of four bytes (0, the message id, 0, the count), then per sensor its range,
 * both full apertures, its mount position and rotation as big-endian floats with the kind's own
 * bytes around them, then the sensors' names. Included by the sensors' files only.
 *
 * Threads: the test-run start thread, as the sensors' New.
 */
#ifndef KS_SENSORS_SENSORANIMMSG_H
#define KS_SENSORS_SENSORANIMMSG_H

#include "core/BodyFrameRecord.h"
#include "base/Log.h"
#include "sensors/Anim.h"
#include "vehicle/BodySensor.h"

#include <cstdint>
#include <cstring>
#include <vector>

class tSensorAnimMsg {
public:
    /* Room for n sensors, each with the cone, extra bytes of its kind and its name. */
    tSensorAnimMsg(int msgId, int n, int extra = 0)
        : buf_(static_cast<size_t>(4 + n * (40 + extra + BODYSENSOR_NAME_MAX + 1)), 0)
    {
        buf_[1] = static_cast<uint8_t>(msgId);
    }
    void putByte(int v) { buf_[at_++] = static_cast<uint8_t>(v); }
    void put16(int v)
    {
        putByte(v >> 8);
        putByte(v);
    }
    void putF(double d)
    {
        const float f = static_cast<float>(d);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int b = 3; b >= 0; b--)
            putByte(static_cast<int>(u >> (8 * b)));
    }
    /* range, 2 alpha, 2 theta (the full apertures), the mount's position and the rotation */
    template <class S>
    void putCone(const S& s)
    {
        putF(s.range);
        putF(2 * s.alpha);
        putF(2 * s.theta);
        for (int q = 0; q < 3; q++)
            putF(s.mount.pos[q]);
        for (int q = 0; q < 3; q++)
            putF(s.rot[q]);
    }
    /* the id of the mount's frame; the vehicle's own frame 29 is 0 */
    void putFrame(const tBodySensor& mount)
    {
        const int id = mount.Frame ? mount.Frame->Id : 0;
        putByte(id == 29 ? 0 : id);
    }
    void putName(const char* name)
    {
        const size_t len = std::strlen(name) + 1;
        std::memcpy(&buf_[at_], name, len);
        at_ += len;
    }
    /* The count into the head, and the message to the viewer. */
    void publish(int count)
    {
        buf_[3] = static_cast<uint8_t>(count);
        Anim_PublishMsg(buf_[1], buf_.data(), static_cast<int>(at_));
    }

private:
    std::vector<uint8_t> buf_;
    size_t at_ = 4;
};

/* The size the viewer allows for n cone sensors; an error in the module's name when it is
 * exceeded (the message is sent all the same). */
inline void SensorAnim_CheckSize(const char* module, int n, int maxSize)
{
    const int size = n < 2 ? 44 + 20 * n : 60 * n + 4;
    if (size > maxSize)
        LogErrF(EC_Init, "%s: Maximal MsgSize is greater than allowed (%d > %d)", module, size, maxSize);
}

/* The message of the line and traffic sign sensors: every sensor's cone, frame and
 * external-motion flag (ext(i)), two bytes free. */
template <class S, class Ext>
void SensorAnim_PublishCones(int msgId, const char* module, int maxSize, const S* sens, int n, Ext ext)
{
    SensorAnim_CheckSize(module, n, maxSize);
    tSensorAnimMsg m(msgId, n);
    for (int i = 0; i < n; i++) {
        m.putCone(sens[i]);
        m.putFrame(sens[i].mount);
        m.putByte(ext(i));
        m.putByte(0);
        m.putByte(0);
    }
    for (int i = 0; i < n; i++)
        m.putName(sens[i].mount.name);
    m.publish(n);
}

#endif
